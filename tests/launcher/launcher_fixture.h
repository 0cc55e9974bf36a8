// The launcher's dialogs run in a fresh working folder under the shared
// Xvfb, driven by real input.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "dialog_fixture.h"
#include "test_process.h"

class LauncherTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    if (IsSkipped()) return;
    old_ = get_current_dir_name();
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
  }
  void TearDown() override {
    if (old_ && chdir(old_) != 0) ADD_FAILURE();
    free(old_);
    DialogTest::TearDown();
  }

  std::string Config() const { return testsupport::ReadFile(dir_.File("Config.cfg")); }
  void WriteConfig(const std::string& text) { testsupport::WriteFile(dir_.File("Config.cfg"), text); }
  // A program of the build as a file of the working folder.
  void Install(const char* program, const char* name) {
    ASSERT_EQ(symlink(program, dir_.File(name).c_str()), 0) << program;
  }
  // The stand-in game's record, once it has written it.
  std::string WaitForRecord(int timeoutMs = 20000) {
    for (int waited = 0; waited < timeoutMs; waited += 20) {
      if (testsupport::FileExists(dir_.File("standin.txt"))) return testsupport::ReadFile(dir_.File("standin.txt"));
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return "";
  }

  testsupport::TempDir dir_;
  char* old_ = nullptr;
};
