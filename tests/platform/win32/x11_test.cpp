// Other programs' windows on an X display, found by title (under Xvfb).
#include <SDL.h>
#include <gtest/gtest.h>
#include <windows.h>
// Xlib's macros (None, Status, ...) come after the headers they would break.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform_testing.h"
#include "sdl_on_xvfb.h"
#include "window_fixture.h"
#include "xvfb.h"

namespace {

// A top-level window of "another program", with an old-style name and,
// when given, the UTF-8 name of the window-manager conventions.
Window OpenWindow(Display* dpy, const char* latin1Name, const char* utf8Name) {
  Window w = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 100, 100, 0, 0, 0);
  XStoreName(dpy, w, latin1Name);
  if (utf8Name) {
    XChangeProperty(dpy, w, XInternAtom(dpy, "_NET_WM_NAME", False), XInternAtom(dpy, "UTF8_STRING", False), 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(utf8Name), int(std::strlen(utf8Name)));
  }
  XMapWindow(dpy, w);
  XSync(dpy, False);
  return w;
}

TEST(X11Windows, FoundByTitleWhileTheyExist) {
  testsupport::Xvfb xvfb;
  ASSERT_TRUE(xvfb.Available()) << xvfb.Why();
  Display* dpy = XOpenDisplay(xvfb.Display().c_str());
  ASSERT_NE(dpy, nullptr);
  setenv("DISPLAY", xvfb.Display().c_str(), 1);

  EXPECT_EQ(FindWindowA(nullptr, "Pixtune"), nullptr);
  Window tool = OpenWindow(dpy, "Pixtune", nullptr);
  Window other = OpenWindow(dpy, "x", u8"像素工具");
  HWND found = FindWindowA(nullptr, "pixTUNE");
  EXPECT_NE(found, nullptr);
  EXPECT_TRUE(IsWindow(found));
  EXPECT_NE(FindWindowA(nullptr, "像素工具"), nullptr);  // GBK title, UTF-8 window name
  EXPECT_EQ(FindWindowA(nullptr, "Pixtun"), nullptr);
  EXPECT_EQ(FindWindowA("SomeClass", "Pixtune"), nullptr);  // their classes are not ours

  XDestroyWindow(dpy, tool);
  XSync(dpy, False);
  EXPECT_EQ(FindWindowA(nullptr, "Pixtune"), nullptr);
  EXPECT_FALSE(IsWindow(found));

  XDestroyWindow(dpy, other);
  XCloseDisplay(dpy);
  unsetenv("DISPLAY");
  platform_testing::ResetAll();
}

// The display goes away under a kept connection: no window, no crash.
TEST(X11Windows, LostServerFindsNothing) {
  HWND found = nullptr;
  {
    testsupport::Xvfb xvfb;
    ASSERT_TRUE(xvfb.Available()) << xvfb.Why();
    Display* dpy = XOpenDisplay(xvfb.Display().c_str());
    ASSERT_NE(dpy, nullptr);
    setenv("DISPLAY", xvfb.Display().c_str(), 1);
    OpenWindow(dpy, "Pixtune", nullptr);
    found = FindWindowA(nullptr, "Pixtune");
    ASSERT_NE(found, nullptr);
    XCloseDisplay(dpy);
  }
  EXPECT_EQ(FindWindowA(nullptr, "Pixtune"), nullptr);
  EXPECT_FALSE(IsWindow(found));
  unsetenv("DISPLAY");
  platform_testing::ResetAll();
}

// Our own window on a real X server: the window manager's close request
// (WM_DELETE_WINDOW) arrives as WM_CLOSE while GetMessageA waits in SDL.
class X11OwnWindow : public WindowTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(testsupport::SdlOnXvfb(xvfb_), "");
    WindowTest::SetUp();
  }
  void TearDown() override {
    WindowTest::TearDown();
    unsetenv("DISPLAY");
  }
  testsupport::Xvfb xvfb_;
};

TEST_F(X11OwnWindow, CloseRequestBecomesWmClose) {
  HWND hwnd = Popup("Korrin v1.0");
  ASSERT_NE(hwnd, nullptr);
  EXPECT_STREQ(SDL_GetCurrentVideoDriver(), "x11");
  testsupport::XWindowInfo info;
  ASSERT_TRUE(testsupport::FindXWindow(xvfb_.Display(), "Korrin v1.0", &info));
  EXPECT_EQ(info.width, 800);
  EXPECT_EQ(info.height, 600);
  ASSERT_TRUE(testsupport::RequestXWindowClose(xvfb_.Display(), info.id));
  MSG msg;
  do {
    ASSERT_EQ(GetMessageA(&msg, nullptr, 0, 0), TRUE);
  } while (msg.message != WM_CLOSE);
  EXPECT_EQ(msg.hwnd, hwnd);
  DispatchMessageA(&msg);
  EXPECT_FALSE(IsWindow(hwnd));
}

}  // namespace
