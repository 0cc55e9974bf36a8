// Korrin and Pixtune as whole programs under the shared Xvfb; the time from
// start to a visible window is printed for the log.
#include <d3d9.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "DisplayModes.h"
#include "sdl_on_xvfb.h"
#include "test_process.h"
#include "ui_support.h"

using namespace testsupport;

namespace {

using Clock = std::chrono::steady_clock;

// Polls for a shown window with the title while the program runs; the
// milliseconds it took, or -1.
long WaitForWindow(Process& program, const std::string& title, Clock::time_point start, XWindowInfo* info) {
  while (program.Running() && Clock::now() - start < std::chrono::seconds(20)) {
    if (FindShownWindow(title, info))
      return long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return -1;
}

// Polls until the program's window has the keyboard: keys sent from then on
// reach it, however long a loaded machine takes to get there.
bool WaitForKeyboard(Process& program, const std::string& title) {
  Clock::time_point start = Clock::now();
  while (program.Running() && Clock::now() - start < std::chrono::seconds(20)) {
    if (HasInputFocus(title)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// GLib and GTK say what went wrong in warnings and criticals: none may appear.
void ExpectNoGLibWarnings(const ProcessResult& r) {
  EXPECT_EQ(r.stdErr.find("-WARNING **"), std::string::npos) << r.stdErr;
  EXPECT_EQ(r.stdErr.find("-CRITICAL **"), std::string::npos) << r.stdErr;
}

class Programs : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SharedXvfb().Available()) << SharedXvfb().Why();
  }
  std::vector<std::string> Env() const { return {"DISPLAY=" + SharedXvfb().Display(), "GDK_BACKEND=x11"}; }
  TempDir dir_;
};

TEST_F(Programs, KorrinOpensItsDialogAndEnterStartsTheGame) {
  WriteFile(dir_.File("Config.cfg"), "[Game]\r\nLastStage=2\r\n[Pixtune]\r\nDevice=OpenGL Display Adapter\r\n");
  ASSERT_EQ(symlink(STANDIN_GAME_EXE, dir_.File("game").c_str()), 0);
  Clock::time_point start = Clock::now();
  Process korrin(KORRIN_EXE, dir_.path(), Env());
  ASSERT_TRUE(korrin.Started());
  XWindowInfo info;
  long visible = WaitForWindow(korrin, "Korrin", start, &info);
  ASSERT_GE(visible, 0) << korrin.Wait(1000).stdErr;
  std::printf("Korrin: start to visible dialog %ld ms\n", visible);
  EXPECT_GT(info.width, 384);

  // The dialog takes the keyboard itself; Start is its first tab stop.
  XInput input(InputTarget::OtherProgram);
  ASSERT_TRUE(WaitForKeyboard(korrin, "Korrin")) << korrin.Wait(1000).stdErr;
  SaveScreenshotOfWindow("Korrin", "korrin");
  input.Key("Return");
  ProcessResult r = korrin.Wait(20000);
  EXPECT_EQ(r.exitCode, 0) << r.stdErr;
  ExpectNoGLibWarnings(r);
  std::string record;
  for (int i = 0; i < 500 && record.empty(); ++i) {
    if (FileExists(dir_.File("standin.txt"))) record = ReadFile(dir_.File("standin.txt"));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(record.substr(0, record.find("Folder")), "Stage=2\nAccept=1\n");
}

TEST_F(Programs, KorrinWithoutADisplaySaysSo) {
  Process korrin(KORRIN_EXE, dir_.path(), {"DISPLAY=", "WAYLAND_DISPLAY="});
  ProcessResult r = korrin.Wait(20000);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.stdErr.find("No display"), std::string::npos) << r.stdErr;
  EXPECT_FALSE(FileExists(dir_.File("Config.cfg")));
}

TEST_F(Programs, PixtuneShowsItsWindowAndStoresTheChosenMode) {
  WriteFile(dir_.File("Config.cfg"), "[Game]\r\nAccept=0\r\n");
  Clock::time_point start = Clock::now();
  Process pixtune(PIXTUNE_EXE, dir_.path(), Env());
  ASSERT_TRUE(pixtune.Started());
  XWindowInfo info;
  long visible = WaitForWindow(pixtune, "Pixtune", start, &info);
  ASSERT_GE(visible, 0) << pixtune.Wait(1000).stdErr;
  std::printf("Pixtune: start to visible window %ld ms\n", visible);
  // The game's wait looks for the window the same way.
  EXPECT_NE(FindWindowA(nullptr, "Pixtune"), nullptr);

  XInput input(InputTarget::OtherProgram);
  ASSERT_TRUE(WaitForKeyboard(pixtune, "Pixtune")) << pixtune.Wait(1000).stdErr;
  SaveScreenshotOfWindow("Pixtune", "pixtune");
  input.Key("Return");
  ProcessResult r = pixtune.Wait(20000);
  EXPECT_EQ(r.exitCode, 0) << r.stdErr;
  ExpectNoGLibWarnings(r);
  EXPECT_EQ(FindWindowA(nullptr, "Pixtune"), nullptr);

  std::string config = ReadFile(dir_.File("Config.cfg"));
  EXPECT_EQ(config.substr(0, config.find("[Pixtune]")), "[Game]\r\nAccept=0\r\n");
  char device[100];
  GetPrivateProfileStringA("Pixtune", "Device", "", device, sizeof device, dir_.File("Config.cfg").c_str());
  EXPECT_STREQ(device, "OpenGL Display Adapter");
  // The screen of the test's X server: its one mode.
  std::string path = dir_.File("Config.cfg");
  EXPECT_EQ(GetPrivateProfileIntA("Pixtune", "Resolution_Width", 0, path.c_str()), 1024u);
  EXPECT_EQ(GetPrivateProfileIntA("Pixtune", "Resolution_Height", 0, path.c_str()), 768u);
  EXPECT_EQ(GetPrivateProfileIntA("Pixtune", "DeviceType", 0, path.c_str()), 1u);
  EXPECT_EQ(GetPrivateProfileIntA("Pixtune", "BackFormat", 0, path.c_str()), 22u);
  EXPECT_EQ(GetPrivateProfileIntA("Pixtune", "D/SFormat", 0, path.c_str()), 75u);
}

TEST_F(Programs, PixtuneCancelledWritesNothing) {
  std::string config = "[Game]\r\nAccept=0\r\n";
  WriteFile(dir_.File("Config.cfg"), config);
  Process pixtune(PIXTUNE_EXE, dir_.path(), Env());
  XWindowInfo info;
  ASSERT_GE(WaitForWindow(pixtune, "Pixtune", Clock::now(), &info), 0) << pixtune.Wait(1000).stdErr;
  XInput input(InputTarget::OtherProgram);
  ASSERT_TRUE(WaitForKeyboard(pixtune, "Pixtune")) << pixtune.Wait(1000).stdErr;
  input.Key("Escape");
  ProcessResult r = pixtune.Wait(20000);
  EXPECT_EQ(r.exitCode, 0) << r.stdErr;
  ExpectNoGLibWarnings(r);
  EXPECT_EQ(ReadFile(dir_.File("Config.cfg")), config);
}

// The tool speaks the launcher's Chinese; its texts are GBK like the
// launcher's and reach GTK as UTF-8.
TEST(PixtuneTexts, ModesAreDescribedInTheLaunchersLanguage) {
  pixtune::DisplayMode mode;
  mode.width = 1024, mode.height = 768, mode.refreshRate = 60, mode.format = 22;
  EXPECT_EQ(pixtune::Utf8(pixtune::Describe(mode)), u8"1024 x 768, 60 赫兹, 32 位");
  mode.width = 800, mode.height = 600, mode.refreshRate = 0, mode.format = 23;
  EXPECT_EQ(pixtune::Utf8(pixtune::Describe(mode)), u8"800 x 600, 16 位");
  EXPECT_EQ(pixtune::Utf8("显示模式:"), u8"显示模式:");
  EXPECT_EQ(pixtune::Utf8(""), "");
}

// The tool offers what a full-screen device takes on the display: the
// modes its output offers (one added through XRandR, the desktop's) and the
// common sizes that fit on its screen, largest first, each once.
TEST(PixtuneModes, AreTheDisplaysOwnAndTheCommonSizesThatFit) {
  Xvfb x(1600, 1200);
  ASSERT_TRUE(x.Available()) << x.Why();
  ASSERT_EQ(AddOutputMode(x.Display(), 1152, 864), "");
  ASSERT_EQ(SdlOnXvfb(x), "");
  std::vector<std::string> listed;
  for (const pixtune::DisplayMode& m : pixtune::ListDisplayModes())
    listed.push_back(pixtune::Utf8(pixtune::Describe(m)));
  const std::vector<std::string> want = {
      u8"1600 x 1200, 60 赫兹, 32 位", u8"1280 x 1024, 60 赫兹, 32 位", u8"1280 x 720, 60 赫兹, 32 位",
      u8"1152 x 864, 60 赫兹, 32 位",  u8"1024 x 768, 60 赫兹, 32 位",  u8"800 x 600, 60 赫兹, 32 位",
      u8"640 x 480, 60 赫兹, 32 位"};
  EXPECT_EQ(listed, want);
}

TEST(PixtuneAdapter, IsTheOneTheDirect3DLayerReports) {
  IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
  ASSERT_NE(d3d, nullptr);
  D3DADAPTER_IDENTIFIER9 id;
  ASSERT_EQ(d3d->GetAdapterIdentifier(0, 0, &id), D3D_OK);
  EXPECT_STREQ(id.Description, pixtune::kAdapterName);
  d3d->Release();
}

}  // namespace
