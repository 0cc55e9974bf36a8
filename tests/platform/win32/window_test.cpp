// Window classes and windows over SDL (off-screen driver).
#include <SDL.h>

#include <cstdlib>
#include <string>

#include "win32_bridge.h"
#include "window_fixture.h"

namespace {

// Windows are made through Win32 calls and then checked from the SDL side, with win32::SdlWindowOf
// leading from a handle to its SDL window. The tests share the fixture's Popup and the class
// "Vantor", and follow a window through its flags, class, title, lookup and destruction. In the
// last two, the SDL window lives on after its handle is gone.
TEST_F(WindowTest, GamePopupIsBorderlessGlWindow) {
  HWND hwnd = Popup("游戏 Korrin");
  ASSERT_NE(hwnd, nullptr);
  EXPECT_TRUE(IsWindow(hwnd));
  SDL_Window* sdl = win32::SdlWindowOf(hwnd);
  ASSERT_NE(sdl, nullptr);
  Uint32 flags = SDL_GetWindowFlags(sdl);
  EXPECT_TRUE(flags & SDL_WINDOW_BORDERLESS);
  EXPECT_TRUE(flags & SDL_WINDOW_OPENGL);
  EXPECT_TRUE(flags & SDL_WINDOW_SHOWN);
  int x = -1, y = -1, w = 0, h = 0;
  SDL_GetWindowPosition(sdl, &x, &y);
  SDL_GetWindowSize(sdl, &w, &h);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  EXPECT_EQ(w, 800);
  EXPECT_EQ(h, 600);
  // The title goes in as GBK bytes and SDL keeps UTF-8, so the u8 literal checks the conversion.
  EXPECT_STREQ(SDL_GetWindowTitle(sdl), u8"游戏 Korrin");
  RECT rc{};
  ASSERT_TRUE(GetClientRect(hwnd, &rc));
  EXPECT_EQ(rc.right - rc.left, 800);
  EXPECT_EQ(rc.bottom - rc.top, 600);
}

TEST_F(WindowTest, FramedHiddenWindow) {
  HWND hwnd = CreateWindowExA(0, "Vantor", nullptr, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 320, 200,
                              nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(hwnd, nullptr);
  Uint32 flags = SDL_GetWindowFlags(win32::SdlWindowOf(hwnd));
  EXPECT_FALSE(flags & SDL_WINDOW_BORDERLESS);
  EXPECT_TRUE(flags & SDL_WINDOW_RESIZABLE);
  EXPECT_TRUE(flags & SDL_WINDOW_HIDDEN);
  // Starts non-empty so that the empty string below proves the call wrote a terminator for the
  // null title.
  char text[8] = "x";
  EXPECT_EQ(GetWindowTextA(hwnd, text, sizeof text), 0);
  EXPECT_STREQ(text, "");
  // ShowWindow returns whether the window was visible before, not success: false here, then true
  // when it is hidden again.
  EXPECT_FALSE(ShowWindow(hwnd, SW_SHOW));
  EXPECT_TRUE(SDL_GetWindowFlags(win32::SdlWindowOf(hwnd)) & SDL_WINDOW_SHOWN);
  EXPECT_TRUE(ShowWindow(hwnd, SW_HIDE));
}

TEST_F(WindowTest, ClassRules) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = RecordingProc;
  wc.lpszClassName = "VANTOR";
  EXPECT_EQ(RegisterClassA(&wc), 0);  // names match without regard to case
  EXPECT_EQ(GetLastError(), DWORD(ERROR_CLASS_ALREADY_EXISTS));
  // One character over the 256 that a class name may have.
  std::string tooLong(257, 'c');
  wc.lpszClassName = tooLong.c_str();
  EXPECT_EQ(RegisterClassA(&wc), 0);
  EXPECT_EQ(RegisterClassA(nullptr), 0);

  EXPECT_EQ(CreateWindowExA(0, "Nothing", "t", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_CANNOT_FIND_WND_CLASS));
  HWND hwnd = CreateWindowExA(0, "vantor", "t", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(hwnd, nullptr);
  // A class stays registered while a window of it exists, so this succeeds only after the
  // DestroyWindow below.
  EXPECT_FALSE(UnregisterClassA("Vantor", nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_CLASS_HAS_WINDOWS));
  EXPECT_TRUE(DestroyWindow(hwnd));
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_FALSE(DestroyWindow(hwnd));
  EXPECT_TRUE(UnregisterClassA("Vantor", nullptr));
  EXPECT_FALSE(UnregisterClassA("Vantor", nullptr));
}

TEST_F(WindowTest, WindowText) {
  HWND hwnd = Popup("Korrin v1.0");
  char text[6];
  // Six bytes hold five characters and the terminator, which the returned count leaves out.
  EXPECT_EQ(GetWindowTextA(hwnd, text, sizeof text), 5);
  EXPECT_STREQ(text, "Korri");
  EXPECT_TRUE(SetWindowTextA(hwnd, "像素"));
  EXPECT_STREQ(SDL_GetWindowTitle(win32::SdlWindowOf(hwnd)), u8"像素");
  char all[32];
  // The count is in bytes: two characters of two GBK bytes each, where UTF-8 would give six.
  EXPECT_EQ(GetWindowTextA(hwnd, all, sizeof all), 4);
  EXPECT_STREQ(all, "像素");
  EXPECT_EQ(GetWindowTextA(reinterpret_cast<HWND>(0x1234), all, sizeof all), 0);
  // A title is kept to the platform's 32767 characters.
  std::string huge(40000, 't');
  EXPECT_TRUE(SetWindowTextA(hwnd, huge.c_str()));
  std::string back(40000, '\0');
  // The buffer is larger than the limit, so the cut comes from the stored title and not from the
  // buffer.
  EXPECT_EQ(GetWindowTextA(hwnd, &back[0], int(back.size())), 32767);
}

TEST_F(WindowTest, FindsOwnWindows) {
  // Only our own windows: no X display is asked.
  const char* display = std::getenv("DISPLAY");
  // Copied because unsetenv may invalidate the pointer getenv returned.
  std::string saved = display ? display : "";
  unsetenv("DISPLAY");
  HWND game = Popup("Korrin v1.0");
  HWND other = Popup("Pixtune");
  EXPECT_EQ(FindWindowA(nullptr, "korrin V1.0"), game);
  EXPECT_EQ(FindWindowA("VANTOR", "Pixtune"), other);
  EXPECT_EQ(FindWindowA("Vantor", "None"), nullptr);
  EXPECT_EQ(FindWindowA("Unknown", nullptr), nullptr);
  // Both popups match, so the test doesn't say which one is returned.
  EXPECT_NE(FindWindowA("Vantor", nullptr), nullptr);
  DestroyWindow(other);
  EXPECT_EQ(FindWindowA(nullptr, "Pixtune"), nullptr);
  if (display) setenv("DISPLAY", saved.c_str(), 1);
}

TEST_F(WindowTest, HeldSdlWindowOutlivesItsWindow) {
  HWND hwnd = Popup();
  SDL_Window* held = win32::HoldSdlWindow(hwnd);
  ASSERT_NE(held, nullptr);
  // Taken while the window lives: after the release the pointer must not be used, but the id can
  // still be looked up.
  Uint32 id = SDL_GetWindowID(held);
  EXPECT_TRUE(DestroyWindow(hwnd));
  EXPECT_EQ(win32::SdlWindowOf(hwnd), nullptr);
  EXPECT_EQ(SDL_GetWindowFromID(id), held);
  EXPECT_TRUE(SDL_GetWindowFlags(held) & SDL_WINDOW_HIDDEN);
  win32::ReleaseSdlWindow(held);
  EXPECT_EQ(SDL_GetWindowFromID(id), nullptr);
}

TEST_F(WindowTest, WindowWithCurrentGlContextIsKept) {
  HWND hwnd = Popup();
  SDL_Window* sdl = win32::SdlWindowOf(hwnd);
  // SDL also makes the new context current on this window, which is the state DestroyWindow meets
  // below.
  SDL_GLContext context = SDL_GL_CreateContext(sdl);
  ASSERT_NE(context, nullptr) << "no GL: " << SDL_GetError();
  Uint32 id = SDL_GetWindowID(sdl);
  EXPECT_TRUE(DestroyWindow(hwnd));
  EXPECT_EQ(SDL_GetWindowFromID(id), sdl);  // the context's owner still uses it
  EXPECT_EQ(SDL_GL_MakeCurrent(sdl, nullptr), 0);
  SDL_GL_DeleteContext(context);
  // With the context unbound and deleted, the reset destroys the window that was kept.
  platform_testing::ResetAll();
  EXPECT_EQ(SDL_GetWindowFromID(id), nullptr);
}

}  // namespace
