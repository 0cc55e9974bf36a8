// Real keys and buttons on an X server without a window manager (a private
// Xvfb, input through XTest), read as the game reads them: once per tick. A
// press let go again between two reads reads down at the next read, once.
#include <SDL.h>
#include <dinput.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <string>
#include <thread>

#include "devices.h"
#include "platform_testing.h"
#include "sdl_on_xvfb.h"
// Xlib's macros (None, Status, ...) come after the headers they would break.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

class RealInput : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(testsupport::SdlOnXvfb(xvfb_), "");
    dpy_ = XOpenDisplay(xvfb_.Display().c_str());
    ASSERT_NE(dpy_, nullptr);
    int event, error, major, minor;
    ASSERT_TRUE(XTestQueryExtension(dpy_, &event, &error, &major, &minor)) << "the X server has no XTest";
    // A release that comes late on a loaded server must not become repeats.
    XAutoRepeatOff(dpy_);

    // SDL drops a click that comes within a few milliseconds of the focus
    // (the click that gave it); here the first click comes that soon.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    platform_testing::ResetAll();
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "Vantor";
    ASSERT_NE(RegisterClassA(&wc), 0);
    hwnd_ = CreateWindowExA(0, "Vantor", "Input", WS_POPUP | WS_VISIBLE, 0, 0, 200, 200, nullptr, nullptr,
                            GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(hwnd_, nullptr);
    ASSERT_STREQ(SDL_GetCurrentVideoDriver(), "x11");
    // The pointer over the window: the buttons go there.
    XTestFakeMotionEvent(dpy_, -1, 100, 100, CurrentTime);
    XSync(dpy_, False);

    ASSERT_EQ(DirectInput8Create(GetModuleHandleA(nullptr), DIRECTINPUT_VERSION, IID_IDirectInput8A,
                                 reinterpret_cast<void**>(&di_), nullptr),
              DI_OK);
    // The game's devices and levels.
    keyboard_ = MakeDevice(di_, hwnd_, GUID_SysKeyboard, &c_dfDIKeyboard, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND);
    mouse_ = MakeDevice(di_, hwnd_, GUID_SysMouse, &c_dfDIMouse, DISCL_EXCLUSIVE | DISCL_FOREGROUND);
    // Without a window manager the shown window takes the keyboard itself.
    ASSERT_TRUE(PumpUntil([&] { return keyboard_->Acquire() == DI_OK; })) << "the window never got the focus";
    ASSERT_EQ(mouse_->Acquire(), DI_OK);
  }
  void TearDown() override {
    if (keyboard_) keyboard_->Release();
    if (mouse_) mouse_->Release();
    if (di_) di_->Release();
    if (dpy_) XCloseDisplay(dpy_);
    platform_testing::ResetAll();
  }

  // Takes the window system's events, as the game's loop does, until
  // done() holds.
  template <class Done>
  bool PumpUntil(Done done) {
    for (int i = 0; i < 4000; ++i) {
      MSG msg;
      while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  void Key(KeySym key, bool down) {
    XTestFakeKeyEvent(dpy_, XKeysymToKeycode(dpy_, key), down, CurrentTime);
    XSync(dpy_, False);
  }
  void Button(unsigned button, bool down) {
    XTestFakeButtonEvent(dpy_, button, down, CurrentTime);
    XSync(dpy_, False);
  }
  HRESULT Keys(BYTE out[256]) { return keyboard_->GetDeviceState(256, out); }
  HRESULT Mouse(DIMOUSESTATE* s) { return mouse_->GetDeviceState(sizeof *s, s); }

  testsupport::Xvfb xvfb_;
  Display* dpy_ = nullptr;
  HWND hwnd_ = nullptr;
  IDirectInput8A* di_ = nullptr;
  IDirectInputDevice8A* keyboard_ = nullptr;
  IDirectInputDevice8A* mouse_ = nullptr;
};

// Taps of the keys that act once per press, then left Shift held: once the
// window system has delivered Shift, the taps are in too.
TEST_F(RealInput, KeyTappedBetweenReadsReadsDownOnce) {
  const struct {
    KeySym key;
    SDL_Scancode sdl;
    BYTE dik;
  } taps[] = {{XK_space, SDL_SCANCODE_SPACE, DIK_SPACE},
              {XK_Escape, SDL_SCANCODE_ESCAPE, DIK_ESCAPE},
              {XK_y, SDL_SCANCODE_Y, DIK_Y},
              {XK_r, SDL_SCANCODE_R, DIK_R}};
  BYTE keys[256];
  ASSERT_EQ(Keys(keys), DI_OK);
  for (const auto& t : taps) {
    Key(t.key, true);
    Key(t.key, false);
  }
  Key(XK_Shift_L, true);
  ASSERT_TRUE(PumpUntil([] { return SDL_GetKeyboardState(nullptr)[SDL_SCANCODE_LSHIFT] != 0; }));
  for (const auto& t : taps) EXPECT_FALSE(SDL_GetKeyboardState(nullptr)[t.sdl]);  // let go again

  ASSERT_EQ(Keys(keys), DI_OK);
  for (const auto& t : taps) EXPECT_EQ(keys[t.dik], 0x80) << "key " << int(t.dik) << " at the read after its tap";
  EXPECT_EQ(keys[DIK_LSHIFT], 0x80);
  ASSERT_EQ(Keys(keys), DI_OK);
  for (const auto& t : taps) EXPECT_EQ(keys[t.dik], 0) << "key " << int(t.dik) << " at the second read";
  EXPECT_EQ(keys[DIK_LSHIFT], 0x80);  // held: down at every read

  Key(XK_Shift_L, false);
  ASSERT_TRUE(PumpUntil([] { return SDL_GetKeyboardState(nullptr)[SDL_SCANCODE_LSHIFT] == 0; }));
  ASSERT_EQ(Keys(keys), DI_OK);
  EXPECT_EQ(keys[DIK_LSHIFT], 0);  // up at the read after its release
}

// A click of the right button, then the left one held.
TEST_F(RealInput, ButtonClickedBetweenReadsReadsDownOnce) {
  DIMOUSESTATE m;
  ASSERT_EQ(Mouse(&m), DI_OK);
  Button(3, true);
  Button(3, false);
  Button(1, true);
  ASSERT_TRUE(PumpUntil([] { return (SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON_LMASK) != 0; }));
  EXPECT_FALSE(SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON_RMASK);

  ASSERT_EQ(Mouse(&m), DI_OK);
  EXPECT_EQ(m.rgbButtons[1], 0x80);
  EXPECT_EQ(m.rgbButtons[0], 0x80);
  ASSERT_EQ(Mouse(&m), DI_OK);
  EXPECT_EQ(m.rgbButtons[1], 0);
  EXPECT_EQ(m.rgbButtons[0], 0x80);

  Button(1, false);
  ASSERT_TRUE(PumpUntil([] { return (SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON_LMASK) == 0; }));
  ASSERT_EQ(Mouse(&m), DI_OK);
  EXPECT_EQ(m.rgbButtons[0], 0);
}

}  // namespace
