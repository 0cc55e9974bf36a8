// A fixture for tests of the layer's dialogs under the shared Xvfb: real
// input, a script of steps that runs inside the dialogs' modal loops, and a
// way out of the loops when a step fails. GLib and GTK warnings fail the test.
#pragma once

#include <afx_testing.h>
#include <afxwin.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ui_support.h"

class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::FailOnGLibWarnings();
    ASSERT_TRUE(testsupport::SharedXvfb().Available()) << testsupport::SharedXvfb().Why();
    input_ = std::make_unique<testsupport::XInput>();
    ASSERT_TRUE(input_->Available()) << "the X server has no XTest";
    script_.OnFailure([] { afx_testing::EndModalLoops(-2); });
  }
  void TearDown() override {
    EXPECT_EQ(script_.Failure(), "");
    EXPECT_TRUE(script_.Finished());
  }

  // Clicks the middle of a control, as a person would.
  void Click(CWnd* dialog, int id) {
    CWnd* control = dialog ? dialog->GetDlgItem(id) : nullptr;
    if (!control) {
      ADD_FAILURE() << "no control " << id;
      return;
    }
    CRect r;
    control->GetWindowRect(&r);
    input_->Click(r.CenterPoint().x, r.CenterPoint().y);
  }

  // Script steps: wait until the dialog can take real input.
  void WaitForKeyboard(CWnd* dialog, const std::string& name, int timeoutMs = testsupport::UiScript::kWaitMs) {
    script_.Wait(name + " has the keyboard", [dialog] { return afx_testing::HasKeyboard(dialog); }, timeoutMs);
  }
  void Key(const char* keysym) {
    script_.Do(std::string("key ") + keysym, [this, keysym] { input_->Key(keysym); });
  }
  std::string Text(CWnd* dialog, int id) {
    char buffer[256] = "";
    if (CWnd* c = dialog->GetDlgItem(id)) c->GetWindowText(buffer, sizeof buffer);
    return buffer;
  }

  std::unique_ptr<testsupport::XInput> input_;
  testsupport::UiScript script_;
};
