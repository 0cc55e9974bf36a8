// The back buffer where it lives: in its texture, or (in the in-window run)
// in the window's own framebuffer, which it leaves and enters again as the
// depth-stencil surface and the window's size ask.
#include <SDL.h>
#include <d3d9_bridge.h>
#include <platform_testing.h>
#include <win32_bridge.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "d3d9_fixture.h"
// Xlib's macros (None, Status, ...) come after the headers they would break.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

constexpr D3DCOLOR kRed = 0xffff0000, kGreen = 0xff00ff00;

// What a GetDC draws: the rectangle below in red, as a GDI fill would.
RECT g_dcRect{};
HDC FillDcRect(void* bits, INT pitch, UINT, UINT, D3DFORMAT) {
  for (LONG y = g_dcRect.top; y < g_dcRect.bottom; ++y)
    for (LONG x = g_dcRect.left; x < g_dcRect.right; ++x)
      std::memcpy(static_cast<uint8_t*>(bits) + y * pitch + x * 4, &kRed, 4);
  return reinterpret_cast<HDC>(0x5678);
}
void ReleaseDcHook(HDC) {}

bool Inside(const RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

}  // namespace

// A StretchRect into the back buffer right after its pixels were written
// outside the renderer (ColorFill, a lock of part of it, a DC) lands, and
// keeps what was written around it.
TEST_F(DeviceTest, StretchRectOntoABackBufferJustWritten) {
  IDirect3DSurface9 *green = nullptr, *back = nullptr;
  ASSERT_EQ(dev_->CreateRenderTarget(kSize, kSize, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &green, nullptr),
            D3D_OK);
  ASSERT_EQ(dev_->ColorFill(green, nullptr, kGreen), D3D_OK);
  ASSERT_EQ(dev_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
  const LONG n = static_cast<LONG>(kSize);
  // The locked and DC rectangles straddle the half the copy covers.
  const RECT whole = {0, 0, n, n}, strip = {n / 2 - 4, 0, n / 2 + 4, 4}, leftHalf = {0, 0, n / 2, n};
  struct Case {
    const char* name;
    RECT red;
    std::function<void()> write;
  } cases[] = {
      {"ColorFill", whole, [&] { ASSERT_EQ(dev_->ColorFill(back, nullptr, kRed), D3D_OK); }},
      {"a lock of part of it", strip,
       [&] {
         D3DLOCKED_RECT lr;
         ASSERT_EQ(back->LockRect(&lr, &strip, 0), D3D_OK);
         for (LONG y = 0; y < strip.bottom - strip.top; ++y)
           for (LONG x = 0; x < strip.right - strip.left; ++x)
             std::memcpy(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch + x * 4, &kRed, 4);
         ASSERT_EQ(back->UnlockRect(), D3D_OK);
       }},
      {"a DC", strip,
       [&] {
         g_dcRect = strip;
         d3d9::bridge::SetSurfaceDcHooks({FillDcRect, ReleaseDcHook});
         HDC dc = nullptr;
         ASSERT_EQ(back->GetDC(&dc), D3D_OK);
         ASSERT_EQ(back->ReleaseDC(dc), D3D_OK);
         d3d9::bridge::SetSurfaceDcHooks({});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearTo(0xff000000);
    c.write();
    ASSERT_EQ(dev_->StretchRect(green, &leftHalf, back, &leftHalf, D3DTEXF_NONE), D3D_OK);
    const std::vector<D3DCOLOR> frame = Frame();
    ASSERT_EQ(frame.size(), size_t{kSize} * kSize);
    int wrong = 0, firstX = -1, firstY = -1;
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        const D3DCOLOR want = Inside(leftHalf, x, y) ? kGreen : Inside(c.red, x, y) ? kRed : 0xff000000;
        if ((frame[static_cast<size_t>(y * n + x)] & 0xffffff) == (want & 0xffffff)) continue;
        if (wrong++ == 0) {
          firstX = x;
          firstY = y;
        }
      }
    EXPECT_EQ(wrong, 0) << "first at (" << firstX << ", " << firstY << ")";
  }
  back->Release();
  green->Release();
}

// A depth-stencil surface of the program's own, set with the back buffer:
// the back buffer's pixels are drawn with that surface's depth, and the
// automatic surface keeps its own depth for when it is set again (also
// after the next present).
TEST_F(DeviceTest, BackBufferDrawnWithItsOwnDepthSurface) {
  IDirect3DSurface9 *own = nullptr, *automatic = nullptr;
  ASSERT_EQ(dev_->CreateDepthStencilSurface(kSize, kSize, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, FALSE, &own, nullptr),
            D3D_OK);
  ASSERT_EQ(dev_->GetDepthStencilSurface(&automatic), D3D_OK);
  dev_->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
  ClearTo(0xff000000);
  TlQuad(32, 0, 64, 64, kRed, 0.4f);  // the right half 0.4 deep in the automatic surface
  ASSERT_EQ(dev_->SetDepthStencilSurface(own), D3D_OK);
  ASSERT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0, 0.3f, 0), D3D_OK);
  TlQuad(0, 0, 64, 64, 0xff0000ff, 0.5f);  // behind the own surface's depth everywhere
  TlQuad(0, 0, 32, 64, kGreen, 0.2f);
  EXPECT_EQ(Pixel(16, 32) & 0xffffff, 0x00ff00u);
  EXPECT_EQ(Pixel(48, 32) & 0xffffff, 0xff0000u);
  ASSERT_EQ(dev_->SetDepthStencilSurface(automatic), D3D_OK);
  TlQuad(0, 0, 64, 64, 0xffffffff, 0.6f);  // in front of 1 on the left, behind 0.4 on the right
  EXPECT_EQ(Pixel(16, 32) & 0xffffff, 0xffffffu);
  EXPECT_EQ(Pixel(48, 32) & 0xffffff, 0xff0000u);
  // The next frame (in the window again, where it can be) still has the
  // automatic surface's depth.
  ASSERT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  TlQuad(0, 0, 64, 64, 0xff0000ff, 0.5f);
  EXPECT_EQ(Pixel(16, 32) & 0xffffff, 0x0000ffu);
  EXPECT_NE(Pixel(48, 32) & 0xffffff, 0x0000ffu);
  own->Release();
  automatic->Release();
}

namespace {

// The window's pixel at (x, y) of its client area as the X server shows it
// (0xRRGGBB), or -1 off X.
long long ShownPixel(SDL_Window* window, int x, int y) {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || std::strcmp(driver, "x11") != 0) return -1;
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) return -1;
  int wx = 0, wy = 0;
  SDL_GetWindowPosition(window, &wx, &wy);
  long long c = -1;
  if (XImage* image = XGetImage(dpy, DefaultRootWindow(dpy), wx + x, wy + y, 1, 1, AllPlanes, ZPixmap)) {
    c = static_cast<long long>(XGetPixel(image, 0, 0) & 0xffffff);
    XDestroyImage(image);
  }
  XCloseDisplay(dpy);
  return c;
}

}  // namespace

// A window resized while the back buffer lives in it: at the next present
// the back buffer goes back to its texture with its pixels and the
// automatic depth, is shown stretched over the window, and goes on being
// drawn; at the window's old size again it moves back in.
TEST_F(DeviceTest, BackBufferLeavesAResizedWindow) {
  SDL_Window* window = win32::SdlWindowOf(window_);
  ASSERT_NE(window, nullptr);
  const bool inWindow = platform_testing::BackBufferInWindow(dev_);
  dev_->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
  ClearTo(0xff000000);
  TlQuad(0, 0, 32, 32, kRed, 0.5f);  // the upper left quarter, 0.5 deep
  SDL_SetWindowSize(window, 96, 80);
  TlQuad(0, 0, 64, 64, kGreen, 0.7f);
  ASSERT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  EXPECT_FALSE(platform_testing::BackBufferInWindow(dev_));
  TlQuad(0, 0, 64, 64, 0xff0000ff, 0.6f);  // behind the quarter only
  EXPECT_NE(Pixel(16, 16) & 0xffffff, 0x0000ffu);
  EXPECT_EQ(Pixel(48, 16) & 0xffffff, 0x0000ffu);
  EXPECT_EQ(Pixel(16, 48) & 0xffffff, 0x0000ffu);

  // On X the window shows the frame over its whole size, the right way up.
  // The window system may take a frame or two to settle on the new size.
  const struct {
    int x, y;
    long long want;
  } shown[] = {{24, 20, 0xff0000}, {72, 20, 0x00ff00}, {24, 60, 0x00ff00}, {72, 60, 0x00ff00}};
  bool settled = false;
  for (int frame = 0; frame < 50 && !settled; ++frame) {
    ClearTo(0xff00ff00);
    TlQuad(0, 0, 32, 32, kRed);
    ASSERT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    settled = true;
    for (const auto& s : shown) {
      const long long got = ShownPixel(window, s.x, s.y);
      settled = settled && (got < 0 || got == s.want);
    }
    if (!settled) SDL_Delay(10);
  }
  EXPECT_TRUE(settled) << "the window does not show the stretched frame";

  SDL_SetWindowSize(window, kSize, kSize);
  ASSERT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  EXPECT_EQ(platform_testing::BackBufferInWindow(dev_), inWindow);
  ClearTo(0xff000000);
  TlQuad(0, 0, 32, 32, kRed);
  EXPECT_EQ(Pixel(16, 16) & 0xffffff, 0xff0000u);
  EXPECT_EQ(Pixel(48, 48) & 0xffffff, 0u);
}
