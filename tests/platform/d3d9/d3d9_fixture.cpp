#include "d3d9_fixture.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform_testing.h"
#include "sdl_on_xvfb.h"

namespace {

LRESULT CALLBACK TestWndProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); }

// KORRIN_D3D9_IN_WINDOW=1: the devices draw on a private X server, into
// shown windows of their back buffer's size, where a back buffer lives in
// the window's own framebuffer from its first present on. Every test of the
// program then runs its frames through that path.
bool InWindow() {
  const char* v = std::getenv("KORRIN_D3D9_IN_WINDOW");
  return v && *v == '1';
}

// Why the devices cannot draw in windows on the server; "" when they can.
std::string g_noWindows;

class OnXvfb : public ::testing::Environment {
 public:
  void SetUp() override {
    server_ = std::make_unique<testsupport::Xvfb>(640, 480);
    g_noWindows = testsupport::SdlOnXvfb(*server_);
  }
  void TearDown() override { server_.reset(); }

 private:
  std::unique_ptr<testsupport::Xvfb> server_;
};

[[maybe_unused]] ::testing::Environment* const g_onXvfb =
    InWindow() ? ::testing::AddGlobalTestEnvironment(new OnXvfb) : nullptr;

HWND MakeWindow() {
  static bool registered = false;
  if (!registered) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = TestWndProc;
    wc.lpszClassName = "d3d9test";
    RegisterClassA(&wc);
    registered = true;
  }
  return CreateWindowExA(0, "d3d9test", "d3d9test", WS_POPUP | (InWindow() ? WS_VISIBLE : 0), 0, 0, DeviceTest::kSize,
                         DeviceTest::kSize, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace

::testing::AssertionResult Near(const Rgba& got, const Rgba& want, int tolerance, bool alpha) {
  const bool ok = std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
                  std::abs(got.b - want.b) <= tolerance && (!alpha || std::abs(got.a - want.a) <= tolerance);
  if (ok) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got (" << got.r << ", " << got.g << ", " << got.b << ", " << got.a
                                       << ") want (" << want.r << ", " << want.g << ", " << want.b << ", " << want.a
                                       << ") within " << tolerance;
}

D3DMATRIX Identity() {
  D3DMATRIX m;
  std::memset(&m, 0, sizeof m);
  m._11 = m._22 = m._33 = m._44 = 1.f;
  return m;
}

D3DMATRIX Translation(float x, float y, float z) {
  D3DMATRIX m = Identity();
  m._41 = x;
  m._42 = y;
  m._43 = z;
  return m;
}

D3DMATRIX Scaling(float x, float y, float z) {
  D3DMATRIX m = Identity();
  m._11 = x;
  m._22 = y;
  m._33 = z;
  return m;
}

D3DMATRIX PerspectiveFovLH(float fovy, float aspect, float zn, float zf) {
  D3DMATRIX m;
  std::memset(&m, 0, sizeof m);
  const float ys = 1.f / std::tan(fovy / 2.f);
  m._11 = ys / aspect;
  m._22 = ys;
  m._33 = zf / (zf - zn);
  m._34 = 1.f;
  m._43 = -zn * zf / (zf - zn);
  return m;
}

D3DMATRIX OrthoLH(float w, float h, float zn, float zf) {
  D3DMATRIX m = Identity();
  m._11 = 2.f / w;
  m._22 = 2.f / h;
  m._33 = 1.f / (zf - zn);
  m._43 = zn / (zn - zf);
  return m;
}

void DeviceTest::SetUp() {
  // A test meant for a window fails without one, rather than passing off
  // screen.
  ASSERT_EQ(g_noWindows, "") << "KORRIN_D3D9_IN_WINDOW: no X server for the windows";
  d3d_ = Direct3DCreate9(D3D_SDK_VERSION);
  ASSERT_NE(d3d_, nullptr);
  window_ = MakeWindow();
  ASSERT_NE(window_, nullptr);
  RecreateDevice(D3DFMT_X8R8G8B8);
}

D3DPRESENT_PARAMETERS DeviceTest::WindowedParams(D3DFORMAT format) {
  D3DPRESENT_PARAMETERS pp{};
  pp.Windowed = TRUE;
  pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
  pp.BackBufferWidth = kSize;
  pp.BackBufferHeight = kSize;
  pp.BackBufferFormat = format;
  pp.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
  return pp;
}

void DeviceTest::RecreateDevice(D3DFORMAT format) {
  if (dev_) dev_->Release();
  dev_ = nullptr;
  D3DPRESENT_PARAMETERS pp = WindowedParams(format);
  ASSERT_EQ(MakeDevice(&pp, &dev_), D3D_OK);
}

HRESULT DeviceTest::MakeDevice(D3DPRESENT_PARAMETERS* pp, IDirect3DDevice9** out) {
  pp->hDeviceWindow = window_;
  const HRESULT hr =
      d3d_->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window_, D3DCREATE_HARDWARE_VERTEXPROCESSING, pp, out);
  // In a window the back buffer moves into the window's framebuffer at the
  // first present (for the back buffers the window can hold): the tests
  // then draw and read there.
  if (SUCCEEDED(hr) && InWindow()) {
    (*out)->Present(nullptr, nullptr, nullptr, nullptr);
    const bool fits = pp->BackBufferWidth == kSize && pp->BackBufferHeight == kSize &&
                      pp->SwapEffect == D3DSWAPEFFECT_DISCARD &&
                      (pp->BackBufferFormat == D3DFMT_X8R8G8B8 || pp->BackBufferFormat == D3DFMT_A8R8G8B8) &&
                      (!pp->EnableAutoDepthStencil || pp->AutoDepthStencilFormat == D3DFMT_D24S8);
    if (fits && pp->BackBufferFormat == D3DFMT_X8R8G8B8) {
      EXPECT_TRUE(platform_testing::BackBufferInWindow(*out)) << "the back buffer stayed in its texture";
    }
  }
  return hr;
}

void DeviceTest::TearDown() {
  if (dev_) {
    EXPECT_EQ(dev_->Release(), 0u);
  }
  if (d3d_) d3d_->Release();
  if (window_) DestroyWindow(window_);
}

D3DCOLOR DeviceTest::Pixel(int x, int y) {
  IDirect3DSurface9* bb = nullptr;
  if (dev_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb) != D3D_OK) return 0xdeadbeef;
  D3DLOCKED_RECT lr;
  D3DCOLOR c = 0xdeadbeef;
  if (bb->LockRect(&lr, nullptr, D3DLOCK_READONLY) == D3D_OK) {
    std::memcpy(&c, static_cast<const uint8_t*>(lr.pBits) + y * lr.Pitch + x * 4, 4);
    bb->UnlockRect();
  }
  bb->Release();
  return c;
}

std::vector<D3DCOLOR> DeviceTest::Frame() {
  std::vector<D3DCOLOR> pixels;
  IDirect3DSurface9* bb = nullptr;
  if (dev_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb) != D3D_OK) return pixels;
  D3DSURFACE_DESC d;
  D3DLOCKED_RECT lr;
  if (bb->GetDesc(&d) == D3D_OK && bb->LockRect(&lr, nullptr, D3DLOCK_READONLY) == D3D_OK) {
    pixels.resize(static_cast<size_t>(d.Width) * d.Height);
    for (UINT y = 0; y < d.Height; ++y)
      std::memcpy(&pixels[y * d.Width], static_cast<const uint8_t*>(lr.pBits) + y * lr.Pitch, d.Width * 4);
    bb->UnlockRect();
  }
  bb->Release();
  return pixels;
}

D3DCOLOR DeviceTest::TargetPixel(IDirect3DSurface9* target, int x, int y) {
  D3DSURFACE_DESC d;
  IDirect3DSurface9* sys = nullptr;
  D3DCOLOR c = 0xdeadbeef;
  if (target->GetDesc(&d) != D3D_OK ||
      dev_->CreateOffscreenPlainSurface(d.Width, d.Height, d.Format, D3DPOOL_SYSTEMMEM, &sys, nullptr) != D3D_OK)
    return c;
  D3DLOCKED_RECT lr;
  if (dev_->GetRenderTargetData(target, sys) == D3D_OK && sys->LockRect(&lr, nullptr, D3DLOCK_READONLY) == D3D_OK) {
    std::memcpy(&c, static_cast<const uint8_t*>(lr.pBits) + y * lr.Pitch + x * 4, 4);
    sys->UnlockRect();
  }
  sys->Release();
  return c;
}

void DeviceTest::TlQuad(float x0, float y0, float x1, float y1, D3DCOLOR color, float z) {
  // Pixel centres lie on whole numbers: a quad from -0.5 covers pixel 0.
  const TlVertex v[4] = {{x0 - 0.5f, y0 - 0.5f, z, 1.f, color},
                         {x1 - 0.5f, y0 - 0.5f, z, 1.f, color},
                         {x0 - 0.5f, y1 - 0.5f, z, 1.f, color},
                         {x1 - 0.5f, y1 - 0.5f, z, 1.f, color}};
  dev_->SetFVF(kTlFvf);
  EXPECT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof v[0]), D3D_OK);
}

void DeviceTest::TlTexQuad(float x0, float y0, float x1, float y1, D3DCOLOR color, float z) {
  const TlTexVertex v[4] = {{x0 - 0.5f, y0 - 0.5f, z, 1.f, color, 0.f, 0.f},
                            {x1 - 0.5f, y0 - 0.5f, z, 1.f, color, 1.f, 0.f},
                            {x0 - 0.5f, y1 - 0.5f, z, 1.f, color, 0.f, 1.f},
                            {x1 - 0.5f, y1 - 0.5f, z, 1.f, color, 1.f, 1.f}};
  dev_->SetFVF(kTlTexFvf);
  EXPECT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof v[0]), D3D_OK);
}

void DeviceTest::ClearTo(D3DCOLOR c) {
  ASSERT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, c, 1.f, 0), D3D_OK);
}

IDirect3DTexture9* DeviceTest::SolidTexture(UINT w, UINT h, const std::vector<D3DCOLOR>& texels, D3DFORMAT format) {
  IDirect3DTexture9* t = nullptr;
  if (dev_->CreateTexture(w, h, 1, 0, format, D3DPOOL_MANAGED, &t, nullptr) != D3D_OK) return nullptr;
  D3DLOCKED_RECT lr;
  if (t->LockRect(0, &lr, nullptr, 0) == D3D_OK) {
    for (UINT y = 0; y < h; ++y)
      for (UINT x = 0; x < w; ++x) {
        const D3DCOLOR c = texels[(y * w + x) % texels.size()];
        std::memcpy(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch + x * 4, &c, 4);
      }
    t->UnlockRect(0);
  }
  return t;
}
