#include <gtest/gtest.h>
#include <platform_testing.h>
#include <windows.h>

#include <climits>
#include <cstring>
#include <string>

#include "VantorError.h"

namespace {

// The quit message waiting in the queue, taken out; false when there is none.
bool TakeQuit(WPARAM* code) {
  MSG msg = {};
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      *code = msg.wParam;
      return true;
    }
  }
  return false;
}

}  // namespace

TEST(ErrorText, StoresMessageAndDetail) {
  SetErrorText(nullptr, nullptr);
  EXPECT_STREQ(GetErrorText(), "(空)");
  SetErrorText("A", "B");
  EXPECT_STREQ(GetErrorText(), "AB");
  SetErrorText("C", nullptr);
  EXPECT_STREQ(GetErrorText(), "C");
  // Readers never clear it.
  ShowErrorText(false, true);
  EXPECT_STREQ(GetErrorText(), "C");
}

// Shown off: no box and no quit, whatever bQuit says. Shown on (the box
// writes to standard error here): the text in the box, then the quit
// message with code 0 only when asked for.
TEST(ErrorText, ShowPostsTheQuitOnlyAfterTheBox) {
  platform_testing::ResetMessageQueue();
  SetErrorText("参数错误", "[Test]");
  WPARAM code = 99;
  testing::internal::CaptureStderr();
  ShowErrorText(false, true);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(TakeQuit(&code));

  testing::internal::CaptureStderr();
  ShowErrorText(true, false);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), u8"错误: 参数错误[Test]\n");
  EXPECT_FALSE(TakeQuit(&code));

  testing::internal::CaptureStderr();
  ShowErrorText(true, true);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), u8"错误: 参数错误[Test]\n");
  EXPECT_TRUE(TakeQuit(&code));
  EXPECT_EQ(code, 0u);
  platform_testing::ResetMessageQueue();
}

TEST(ErrorText, LongTextIsCutWithoutSplittingACharacter) {
  // 1022 ASCII bytes, then a GBK pair: only one byte of room is left.
  std::string msg(1022, 'x');
  SetErrorText(msg.c_str(), "错");
  EXPECT_EQ(std::strlen(GetErrorText()), 1022u);

  std::string pairs;
  for (int i = 0; i < 600; ++i) pairs += "错";
  SetErrorText(pairs.c_str(), pairs.c_str());
  size_t len = std::strlen(GetErrorText());
  EXPECT_EQ(len, 1022u);
  EXPECT_EQ(std::string(GetErrorText()), pairs.substr(0, 1022));
}

// Every code with a message of its own, and values around and between them
// that have none.
TEST(ErrorText, CodeMessages) {
  const struct {
    int code;
    const char* text;
  } cases[] = {
      {-3, "警告：设备丢失。"},
      {-1, "警告：函数直接返回。"},
      {0, "操作成功。"},
      {1, "未知错误。"},
      {2, "Vantor内部错误。"},
      {3, "内存分配错误。"},
      {4, "文件未找到。"},
      {5, "资源未找到。"},
      {6, "错误的.X文件。"},
      {7, "无可用的设备信息。"},
      {8, "传入了无效的参数。"},
      {9, "溢出。"},
      {10, "搜索失败。"},
      {11, "没有找到合适的设备。"},
      {13, "初始化未完成。"},
      {14, "对NULL指针进行操作。"},
      {-2, "无法识别的错误标识。"},
      {12, "无法识别的错误标识。"},
      {15, "无法识别的错误标识。"},
      {-4, "无法识别的错误标识。"},
      {16, "无法识别的错误标识。"},
      {100, "无法识别的错误标识。"},
      {INT_MIN, "无法识别的错误标识。"},
      {INT_MAX, "无法识别的错误标识。"},
  };
  for (const auto& c : cases) EXPECT_STREQ(ErrorCodeText(c.code), c.text) << c.code;
}
