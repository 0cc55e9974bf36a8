// Message boxes without a display: the text on standard error in UTF-8,
// the default button's answer at once. With one: a box in the dialog font
// that shows the text, driven by real keys.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>

#include "ui_support.h"

namespace {

TEST(MessageBoxes, TextGoesToStandardErrorInUtf8) {
  setenv("PLATFORM_MESSAGEBOX", "stderr", 1);
  testing::internal::CaptureStderr();
  int answer = MessageBoxA(nullptr, "请运行 Korrin.exe ", nullptr, MB_OK);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(answer, IDOK);
  EXPECT_EQ(err, u8"Error: 请运行 Korrin.exe \n");

  testing::internal::CaptureStderr();
  MessageBoxA(nullptr, "文件未找到:Planes.rul", "错误", MB_OK | MB_ICONERROR);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), u8"错误: 文件未找到:Planes.rul\n");
}

TEST(MessageBoxes, AnswersTable) {
  setenv("PLATFORM_MESSAGEBOX", "stderr", 1);
  struct Case {
    UINT type;
    int answer;
  } cases[] = {
      {MB_OK, IDOK},
      {MB_OK | MB_DEFBUTTON4, IDOK},  // no fourth button: the first
      {MB_OKCANCEL, IDOK},
      {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
      {MB_YESNO, IDYES},
      {MB_YESNO | MB_DEFBUTTON2, IDNO},
      {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY},
      {MB_RETRYCANCEL, IDRETRY},
      {MB_CANCELTRYCONTINUE | MB_DEFBUTTON3, IDCONTINUE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBoxA(nullptr, "?", "t", c.type), c.answer);
    testing::internal::GetCapturedStderr();
  }
}

}  // namespace

// ---- Boxes on a display -----------------------------------------------------

namespace {

// Closes a box that the test cannot drive (one whose loop runs no GLib
// main loop), as the window's close would, when the script has not ended
// it in time: the test then fails instead of hanging.
class BoxWatchdog {
 public:
  explicit BoxWatchdog(std::string title)
      : thread_([this, title] {
          std::unique_lock<std::mutex> lock(mutex_);
          if (done_.wait_for(lock, std::chrono::milliseconds(testsupport::UiScript::kWaitMs + 5000),
                             [this] { return ended_; }))
            return;
          testsupport::XWindowInfo info;
          const std::string& display = testsupport::SharedXvfb().Display();
          if (testsupport::FindXWindow(display, title, &info)) testsupport::RequestXWindowClose(display, info.id);
        }) {}
  ~BoxWatchdog() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ended_ = true;
    }
    done_.notify_all();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  bool ended_ = false;
  std::thread thread_;
};

// The callers' boxes: the game's launch gate (default caption), the
// engine's error text, and a box with two buttons whose second is the default.
struct ShownCase {
  const char* name;
  const char* text;
  const char* caption;
  UINT type;
  const char* key;
  int answer;
  const char* title;
  const char* shownText;
};

const ShownCase kShownCases[] = {
    {"GameGate", "请运行 Korrin.exe ", nullptr, MB_OK, "Return", IDOK, "Error", u8"请运行 Korrin.exe "},
    {"EngineError", "索引号为iNO的位置中无数据![CVantorAudio::Get()", "错误", MB_OK | MB_ICONEXCLAMATION, "Escape", IDOK,
     u8"错误", u8"索引号为iNO的位置中无数据![CVantorAudio::Get()"},
    {"SecondButtonDefault", "是否退出游戏?", "Korrin", MB_YESNO | MB_DEFBUTTON2, "Return", IDNO, "Korrin",
     u8"是否退出游戏?"},
};

void PrintTo(const ShownCase& c, std::ostream* os) { *os << c.name; }

class ShownMessageBoxes : public ::testing::TestWithParam<ShownCase> {};

TEST_P(ShownMessageBoxes, ShowTheirTextInTheDialogFont) {
  testsupport::FailOnGLibWarnings();
  ASSERT_TRUE(testsupport::SharedXvfb().Available()) << testsupport::SharedXvfb().Why();
  testsupport::XInput input;
  ASSERT_TRUE(input.Available()) << "the X server has no XTest";
  unsetenv("PLATFORM_MESSAGEBOX");
  const ShownCase& c = GetParam();

  testsupport::UiScript script;
  testsupport::ShownBox shown;
  script.Wait("the box has the keyboard", [&] { return testsupport::FindShownMessageBox(&shown) && shown.hasKeyboard; });
  script.Do("answer", [&] { input.Key(c.key); });
  script.Start();
  int answer = 0;
  {
    BoxWatchdog watchdog(c.title);
    answer = MessageBoxA(nullptr, c.text, c.caption, c.type);
  }
  EXPECT_EQ(script.Failure(), "");
  ASSERT_TRUE(script.Finished()) << "no box of ours was shown";
  EXPECT_EQ(answer, c.answer);
  EXPECT_EQ(shown.title, c.title);
  EXPECT_EQ(shown.text, c.shownText);
  EXPECT_EQ(shown.fonts, "Noto Sans CJK SC");
  EXPECT_EQ(shown.missingGlyphs, 0);
}

INSTANTIATE_TEST_SUITE_P(Callers, ShownMessageBoxes, ::testing::ValuesIn(kShownCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
