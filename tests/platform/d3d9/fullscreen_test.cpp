// A full-screen device on an X server (a private Xvfb), without a window
// manager and with one: the window covers the screen and shows the whole
// back buffer scaled, whatever its size; leaving full screen puts the window
// back. Where a manager runs, the window is the manager's to place: the
// device asks it for full screen instead of moving and sizing the window.
#include <SDL.h>
#include <d3d9.h>
#include <gtest/gtest.h>
#include <windows.h>
// Xlib's macros (None, Status, ...) come after the headers they would break.
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <thread>

#include "platform_testing.h"
#include "sdl_on_xvfb.h"
#include "xvfb.h"

namespace {

constexpr int kScreenW = 1024, kScreenH = 768;
// The back buffer's quarters, clockwise from the top left.
constexpr D3DCOLOR kQuarters[4] = {0xffff0000, 0xff00ff00, 0xff0000ff, 0xffffffff};

struct Geometry {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Geometry& o) const { return x == o.x && y == o.y && width == o.width && height == o.height; }
};

// A window with this title at the top of the tree or one level down (a
// manager puts its clients into frames of its own).
Window FindTitled(Display* dpy, Window parent, const char* title, int depth) {
  Window root, up, *children = nullptr;
  unsigned int n = 0;
  if (!XQueryTree(dpy, parent, &root, &up, &children, &n)) return 0;
  Window found = 0;
  for (unsigned int i = 0; i < n && !found; ++i) {
    char* name = nullptr;
    if (XFetchName(dpy, children[i], &name) && name) {
      if (std::string(name) == title) found = children[i];
      XFree(name);
    }
    if (!found && depth < 2) found = FindTitled(dpy, children[i], title, depth + 1);
  }
  if (children) XFree(children);
  return found;
}

// Where the window with this title is on the screen, and whether its
// _NET_WM_STATE holds full screen (a manager's answer to a request).
bool WindowGeometry(Display* dpy, const char* title, Geometry* out, bool* fullScreenState = nullptr) {
  const Window w = FindTitled(dpy, DefaultRootWindow(dpy), title, 1);
  XWindowAttributes a;
  Window child;
  if (!w || !XGetWindowAttributes(dpy, w, &a) || a.map_state != IsViewable ||
      !XTranslateCoordinates(dpy, w, DefaultRootWindow(dpy), 0, 0, &out->x, &out->y, &child))
    return false;
  out->width = a.width;
  out->height = a.height;
  if (fullScreenState) {
    *fullScreenState = false;
    const Atom fullScreen = XInternAtom(dpy, "_NET_WM_STATE_FULLSCREEN", False);
    Atom type;
    int format;
    unsigned long count = 0, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(dpy, w, XInternAtom(dpy, "_NET_WM_STATE", False), 0, 64, False, XA_ATOM, &type, &format,
                           &count, &after, &data) == Success &&
        data) {
      const Atom* states = reinterpret_cast<const Atom*>(data);
      for (unsigned long i = 0; i < count && format == 32; ++i) *fullScreenState |= states[i] == fullScreen;
      XFree(data);
    }
  }
  return true;
}

// The colour of each quarter of the screen at its middle and near the
// screen's corner, as 0xRRGGBB; false when the two differ.
bool ScreenQuarters(Display* dpy, unsigned long out[4]) {
  XImage* image = XGetImage(dpy, DefaultRootWindow(dpy), 0, 0, kScreenW, kScreenH, AllPlanes, ZPixmap);
  if (!image) return false;
  const int xs[4][2] = {{kScreenW / 4, 3}, {3 * kScreenW / 4, kScreenW - 4}, {3 * kScreenW / 4, kScreenW - 4},
                        {kScreenW / 4, 3}};
  const int ys[4][2] = {{kScreenH / 4, 3}, {kScreenH / 4, 3}, {3 * kScreenH / 4, kScreenH - 4},
                        {3 * kScreenH / 4, kScreenH - 4}};
  bool same = true;
  for (int q = 0; q < 4; ++q) {
    out[q] = XGetPixel(image, xs[q][0], ys[q][0]) & 0xffffff;
    same = same && (XGetPixel(image, xs[q][1], ys[q][1]) & 0xffffff) == out[q];
  }
  XDestroyImage(image);
  return same;
}

// Waits (for what the server shows, not for a time) until done() holds;
// a loaded machine may take its time.
template <class Done>
bool WaitFor(Done done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return done();
}

struct Case {
  bool windowManager;
  LONG width, height;  // the back buffer
};
void PrintTo(const Case& c, std::ostream* os) {
  *os << (c.windowManager ? "manager, " : "no manager, ") << c.width << "x" << c.height;
}

class FullScreenOnX : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    ASSERT_EQ(testsupport::SdlOnXvfb(xvfb_), "");
    if (GetParam().windowManager) {
      manager_ = std::make_unique<testsupport::WindowManager>(xvfb_.Display());
      ASSERT_TRUE(manager_->Available()) << manager_->Why();
    }
    unsetenv("PLATFORM_WINDOWED");
    platform_testing::ResetAll();
    dpy_ = XOpenDisplay(xvfb_.Display().c_str());
    ASSERT_NE(dpy_, nullptr);
  }
  void TearDown() override {
    if (dpy_) XCloseDisplay(dpy_);
    platform_testing::ResetAll();
    unsetenv("DISPLAY");
  }

  testsupport::Xvfb xvfb_{kScreenW, kScreenH};
  std::unique_ptr<testsupport::WindowManager> manager_;  // ends before the server
  Display* dpy_ = nullptr;
};

TEST_P(FullScreenOnX, CoversTheScreenWithTheWholeBackBuffer) {
  const Case size = GetParam();
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "Vantor";
  ASSERT_NE(RegisterClassA(&wc), 0);
  // The game's window: an 800 x 600 pop-up, away from the corner and at a
  // different distance from each edge, so that its place back from full
  // screen tells x from y.
  constexpr int kWindowX = 40, kWindowY = 90;
  HWND hwnd = CreateWindowExA(0, "Vantor", "Korrin v1.0", WS_POPUP | WS_VISIBLE, kWindowX, kWindowY, 800, 600,
                              nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  ASSERT_NE(hwnd, nullptr);
  ASSERT_STREQ(SDL_GetCurrentVideoDriver(), "x11");
  Geometry windowed;
  ASSERT_TRUE(WaitFor([&] {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    return WindowGeometry(dpy_, "Korrin v1.0", &windowed) && windowed.width == 800 && windowed.height == 600 &&
           windowed.x == kWindowX && windowed.y == kWindowY;
  })) << "window at " << windowed.x << "," << windowed.y << " size " << windowed.width << "x" << windowed.height;

  IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
  ASSERT_NE(d3d, nullptr);
  D3DPRESENT_PARAMETERS pp{};
  pp.BackBufferWidth = UINT(size.width);
  pp.BackBufferHeight = UINT(size.height);
  pp.BackBufferFormat = D3DFMT_X8R8G8B8;
  pp.BackBufferCount = 1;
  pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
  pp.hDeviceWindow = hwnd;
  pp.Windowed = FALSE;
  pp.EnableAutoDepthStencil = TRUE;
  pp.AutoDepthStencilFormat = D3DFMT_D24S8;
  IDirect3DDevice9* dev = nullptr;
  ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, hwnd, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &dev), D3D_OK);

  const LONG w = size.width, h = size.height;
  const D3DRECT quarters[4] = {{0, 0, w / 2, h / 2}, {w / 2, 0, w, h / 2}, {w / 2, h / 2, w, h}, {0, h / 2, w / 2, h}};
  const Geometry screen{0, 0, kScreenW, kScreenH};
  Geometry at;
  bool fullScreenState = false;
  unsigned long shown[4] = {};
  // Frames are drawn and presented until the server shows the last one (or
  // it plainly never will); a discarded back buffer is drawn anew each time.
  // With a manager the window is in full screen by the manager's hand: its
  // state says so (a window the program sized itself would not carry it).
  const bool covered = WaitFor([&] {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    for (int q = 0; q < 4; ++q) EXPECT_EQ(dev->Clear(1, &quarters[q], D3DCLEAR_TARGET, kQuarters[q], 1.f, 0), D3D_OK);
    dev->Present(nullptr, nullptr, nullptr, nullptr);
    XSync(dpy_, False);
    if (!WindowGeometry(dpy_, "Korrin v1.0", &at, &fullScreenState) || !(at == screen)) return false;
    if ((size.windowManager && !fullScreenState) || !ScreenQuarters(dpy_, shown)) return false;
    for (int q = 0; q < 4; ++q)
      if (shown[q] != (kQuarters[q] & 0xffffff)) return false;
    return true;
  });
  EXPECT_TRUE(covered) << "window at " << at.x << "," << at.y << " size " << at.width << "x" << at.height
                       << (fullScreenState ? ", full screen" : ", not full screen") << " in its state"
                       << "; screen quarters " << std::hex << shown[0] << " " << shown[1] << " " << shown[2] << " "
                       << shown[3];

  EXPECT_EQ(dev->Release(), 0u);
  EXPECT_TRUE(WaitFor([&] {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    return WindowGeometry(dpy_, "Korrin v1.0", &at, &fullScreenState) && at == windowed && !fullScreenState;
  })) << "window at " << at.x << "," << at.y << " size " << at.width << "x" << at.height << ", back from "
      << windowed.x << "," << windowed.y;
  RECT client{};
  GetClientRect(hwnd, &client);
  EXPECT_EQ(client.right, 800);
  EXPECT_EQ(client.bottom, 600);
  d3d->Release();
}

// A back buffer as large as the screen, and the game's 800 x 600 on a
// larger screen; on a bare server and under a window manager.
INSTANTIATE_TEST_SUITE_P(BackBuffers, FullScreenOnX,
                         ::testing::Values(Case{false, kScreenW, kScreenH}, Case{false, 800, 600},
                                           Case{true, kScreenW, kScreenH}, Case{true, 800, 600}),
                         [](const auto& info) {
                           return std::string(info.param.windowManager ? "Manager" : "NoManager") +
                                  std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

}  // namespace
