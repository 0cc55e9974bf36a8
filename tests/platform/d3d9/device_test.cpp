// The Direct3D object, device creation, presentation, lifetime.
#include <platform_testing.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "d3d9_fixture.h"

TEST(Direct3D, CreateChecksTheSdkVersion) {
  EXPECT_EQ(Direct3DCreate9(30), nullptr);
  IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
  ASSERT_NE(d3d, nullptr);
  EXPECT_EQ(d3d->Release(), 0u);
}

TEST(Direct3D, OneAdapterNamedAsDocumented) {
  IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
  ASSERT_EQ(d3d->GetAdapterCount(), 1u);
  D3DADAPTER_IDENTIFIER9 id;
  ASSERT_EQ(d3d->GetAdapterIdentifier(0, 0, &id), D3D_OK);
  EXPECT_STREQ(id.Description, "OpenGL Display Adapter");
  EXPECT_EQ(d3d->GetAdapterIdentifier(1, 0, &id), D3DERR_INVALIDCALL);
  d3d->Release();
}

// What the game's mode choice needs: hardware T&L, a pure device, blend
// matrices and cube textures.
TEST(Direct3D, CapsOfferWhatTheProgramsNeed) {
  IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
  D3DCAPS9 caps;
  ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
  EXPECT_TRUE(caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT);
  EXPECT_TRUE(caps.DevCaps & D3DDEVCAPS_PUREDEVICE);
  EXPECT_TRUE(caps.TextureCaps & D3DPTEXTURECAPS_CUBEMAP);
  EXPECT_GE(caps.MaxVertexBlendMatrices, 4u);
  EXPECT_GT(caps.MaxVertexBlendMatrixIndex, 0u);
  EXPECT_EQ(caps.MaxActiveLights, 8u);
  EXPECT_GE(caps.MaxPointSize, 64.f);
  EXPECT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_REF, &caps), D3DERR_NOTAVAILABLE);
  d3d->Release();
}

TEST(Direct3D, FormatChecks) {
  IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
  struct Case {
    DWORD usage;
    D3DRESOURCETYPE type;
    D3DFORMAT format;
    HRESULT want;
  } cases[] = {
      {D3DUSAGE_RENDERTARGET | D3DUSAGE_QUERY_POSTPIXELSHADER_BLENDING, D3DRTYPE_SURFACE, D3DFMT_X8R8G8B8, D3D_OK},
      {0, D3DRTYPE_TEXTURE, D3DFMT_A4R4G4B4, D3D_OK},
      {D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_A4R4G4B4, D3DERR_NOTAVAILABLE},
      {D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D24S8, D3D_OK},
      {0, D3DRTYPE_CUBETEXTURE, D3DFMT_X8R8G8B8, D3D_OK},
      {0, D3DRTYPE_TEXTURE, static_cast<D3DFORMAT>(0x31545844), D3DERR_NOTAVAILABLE},
      {D3DUSAGE_QUERY_FILTER, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8, D3D_OK},
      // Gamma-corrected reads and writes are not offered.
      {D3DUSAGE_QUERY_SRGBREAD, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8, D3DERR_NOTAVAILABLE},
      {D3DUSAGE_QUERY_SRGBREAD, D3DRTYPE_CUBETEXTURE, D3DFMT_X8R8G8B8, D3DERR_NOTAVAILABLE},
      {D3DUSAGE_QUERY_SRGBWRITE, D3DRTYPE_TEXTURE, D3DFMT_X8R8G8B8, D3DERR_NOTAVAILABLE},
      {D3DUSAGE_RENDERTARGET | D3DUSAGE_QUERY_SRGBWRITE, D3DRTYPE_SURFACE, D3DFMT_X8R8G8B8, D3DERR_NOTAVAILABLE},
  };
  for (const Case& c : cases)
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, c.usage, c.type, c.format), c.want)
        << "usage " << std::hex << c.usage << " format " << c.format;
  EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, FALSE), D3D_OK);
  d3d->Release();
}

TEST_F(DeviceTest, WindowedDeviceHasDepthAndStencil) {
  IDirect3DSurface9* ds = nullptr;
  ASSERT_EQ(dev_->GetDepthStencilSurface(&ds), D3D_OK);
  D3DSURFACE_DESC d;
  ds->GetDesc(&d);
  EXPECT_EQ(d.Format, D3DFMT_D24S8);
  EXPECT_EQ(d.Width, kSize);
  ds->Release();
  EXPECT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0, 1.f, 0), D3D_OK);
}

// The engine's windowed set-up: everything zero but windowed and the swap
// effect. The back buffer takes the window's size and the display format,
// and a depth-stencil buffer exists although none was asked for.
TEST_F(DeviceTest, ZeroedWindowedParametersTakeTheWindow) {
  dev_->Release();
  dev_ = nullptr;
  D3DPRESENT_PARAMETERS pp{};
  pp.Windowed = TRUE;
  pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
  ASSERT_EQ(MakeDevice(&pp, &dev_), D3D_OK);
  EXPECT_EQ(pp.BackBufferWidth, kSize);
  EXPECT_EQ(pp.BackBufferHeight, kSize);
  EXPECT_EQ(pp.BackBufferFormat, D3DFMT_X8R8G8B8);
  DWORD z = 0;
  dev_->GetRenderState(D3DRS_ZENABLE, &z);
  EXPECT_EQ(z, static_cast<DWORD>(D3DZB_TRUE));
  EXPECT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0, 1.f, 0), D3D_OK);
}

TEST_F(DeviceTest, FullScreenReportsItsModeAsTheDisplayMode) {
  dev_->Release();
  dev_ = nullptr;
  D3DPRESENT_PARAMETERS pp = WindowedParams(D3DFMT_X8R8G8B8);
  pp.Windowed = FALSE;
  // A size listed on every display the tests run on (the in-window
  // tests' screen is 640 x 480).
  pp.BackBufferWidth = 640;
  pp.BackBufferHeight = 480;
  pp.BackBufferCount = 1;
  pp.EnableAutoDepthStencil = TRUE;
  pp.AutoDepthStencilFormat = D3DFMT_D24S8;
  ASSERT_EQ(MakeDevice(&pp, &dev_), D3D_OK);
  D3DDISPLAYMODE mode;
  ASSERT_EQ(dev_->GetDisplayMode(0, &mode), D3D_OK);
  EXPECT_EQ(mode.Width, 640u);
  EXPECT_EQ(mode.Height, 480u);
  D3DVIEWPORT9 vp;
  dev_->GetViewport(&vp);
  EXPECT_EQ(vp.Width, 640u);
  EXPECT_EQ(vp.Height, 480u);
  ClearTo(0xff102030);
  EXPECT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
}

// Full screen takes only the modes the adapter lists: their sizes, and a
// refresh rate of 0 (the default) or a listed one. Alpha back buffers show
// on the matching display format.
TEST_F(DeviceTest, FullScreenTakesOnlyListedModes) {
  dev_->Release();
  dev_ = nullptr;
  std::vector<D3DDISPLAYMODE> modes(d3d_->GetAdapterModeCount(0, D3DFMT_X8R8G8B8));
  ASSERT_FALSE(modes.empty());
  for (UINT i = 0; i < modes.size(); ++i) ASSERT_EQ(d3d_->EnumAdapterModes(0, D3DFMT_X8R8G8B8, i, &modes[i]), D3D_OK);
  EXPECT_EQ(d3d_->EnumAdapterModes(0, D3DFMT_X8R8G8B8, static_cast<UINT>(modes.size()), &modes[0]),
            D3DERR_INVALIDCALL);
  // The desktop's own mode is among them.
  D3DDISPLAYMODE desktop;
  ASSERT_EQ(d3d_->GetAdapterDisplayMode(0, &desktop), D3D_OK);
  EXPECT_TRUE(std::any_of(modes.begin(), modes.end(), [&](const D3DDISPLAYMODE& d) {
    return d.Width == desktop.Width && d.Height == desktop.Height && d.RefreshRate == desktop.RefreshRate;
  }));
  const D3DDISPLAYMODE& m = modes[0];
  struct Case {
    UINT w, h, rate;
    D3DFORMAT format;
    HRESULT want;
  } cases[] = {
      {m.Width, m.Height, 0, D3DFMT_X8R8G8B8, D3D_OK},
      {m.Width, m.Height, m.RefreshRate, D3DFMT_X8R8G8B8, D3D_OK},
      {m.Width, m.Height, 0, D3DFMT_A8R8G8B8, D3D_OK},
      {m.Width + 1, m.Height, 0, D3DFMT_X8R8G8B8, D3DERR_INVALIDCALL},
      {m.Width, m.Height - 1, 0, D3DFMT_X8R8G8B8, D3DERR_INVALIDCALL},
      {m.Width, m.Height, m.RefreshRate + 1, D3DFMT_X8R8G8B8, D3DERR_INVALIDCALL},
      {1000, 700, 0, D3DFMT_X8R8G8B8, D3DERR_INVALIDCALL},
      {desktop.Width, desktop.Height, desktop.RefreshRate, D3DFMT_X8R8G8B8, D3D_OK},
  };
  for (const Case& c : cases) {
    D3DPRESENT_PARAMETERS pp = WindowedParams(c.format);
    pp.Windowed = FALSE;
    pp.BackBufferWidth = c.w;
    pp.BackBufferHeight = c.h;
    pp.FullScreen_RefreshRateInHz = c.rate;
    IDirect3DDevice9* d = nullptr;
    EXPECT_EQ(MakeDevice(&pp, &d), c.want) << c.w << "x" << c.h << " at " << c.rate;
    EXPECT_EQ(d != nullptr, c.want == D3D_OK);
    if (d) d->Release();
  }
}

TEST_F(DeviceTest, BadPresentParametersAreRefused) {
  struct Case {
    BOOL windowed;
    UINT w, h;
    D3DFORMAT format;
    UINT count;
  } cases[] = {
      {FALSE, 0, 600, D3DFMT_X8R8G8B8, 1},
      {FALSE, 800, 600, D3DFMT_UNKNOWN, 1},
      {TRUE, 64, 64, D3DFMT_A4R4G4B4, 1},
      {TRUE, 64, 64, D3DFMT_X8R8G8B8, 3},
  };
  for (const Case& c : cases) {
    D3DPRESENT_PARAMETERS pp{};
    pp.Windowed = c.windowed;
    pp.BackBufferWidth = c.w;
    pp.BackBufferHeight = c.h;
    pp.BackBufferFormat = c.format;
    pp.BackBufferCount = c.count;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    IDirect3DDevice9* d = nullptr;
    EXPECT_TRUE(FAILED(MakeDevice(&pp, &d)));
    EXPECT_EQ(d, nullptr);
  }
  D3DPRESENT_PARAMETERS pp{};
  pp.Windowed = TRUE;
  IDirect3DDevice9* d = nullptr;
  EXPECT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &d),
            D3DERR_INVALIDCALL);
}

TEST_F(DeviceTest, SceneAndPresentSequence) {
  EXPECT_EQ(dev_->EndScene(), D3DERR_INVALIDCALL);
  EXPECT_EQ(dev_->BeginScene(), D3D_OK);
  EXPECT_EQ(dev_->BeginScene(), D3DERR_INVALIDCALL);
  EXPECT_EQ(dev_->EndScene(), D3D_OK);
  EXPECT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
}

TEST_F(DeviceTest, TestingHookLosesTheDevice) {
  EXPECT_EQ(dev_->TestCooperativeLevel(), D3D_OK);
  platform_testing::SetDeviceLost(dev_, true);
  EXPECT_EQ(dev_->TestCooperativeLevel(), D3DERR_DEVICELOST);
  EXPECT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
  platform_testing::SetDeviceLost(dev_, false);
  EXPECT_EQ(dev_->TestCooperativeLevel(), D3D_OK);
}

// The game releases the device before its fonts' textures and state
// blocks: those keep the device and its GL context alive and still work.
TEST_F(DeviceTest, ObjectsKeepTheDeviceAlive) {
  IDirect3DTexture9* tex = SolidTexture(4, 4, {0xff00ff00});
  ASSERT_NE(tex, nullptr);
  IDirect3DStateBlock9* sb = nullptr;
  dev_->BeginStateBlock();
  dev_->SetTexture(0, tex);
  dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  ASSERT_EQ(dev_->EndStateBlock(&sb), D3D_OK);
  dev_->SetTexture(0, tex);
  EXPECT_EQ(dev_->Release(), 2u);  // the texture and the block hold it
  IDirect3DDevice9* d = dev_;
  dev_ = nullptr;
  EXPECT_EQ(sb->Capture(), D3D_OK);
  D3DLOCKED_RECT lr;
  ASSERT_EQ(tex->LockRect(0, &lr, nullptr, 0), D3D_OK);
  tex->UnlockRect(0);
  IDirect3DDevice9* again = nullptr;
  tex->GetDevice(&again);
  EXPECT_EQ(again, d);
  again->Release();
  EXPECT_EQ(tex->Release(), 0u);
  EXPECT_EQ(sb->Release(), 0u);  // the last holder: the device goes with it
}

TEST_F(DeviceTest, TransformAndRecordedStateReadBack) {
  D3DMATRIX m = Translation(1, 2, 3);
  ASSERT_EQ(dev_->SetTransform(D3DTS_WORLDMATRIX(7), &m), D3D_OK);
  D3DMATRIX r;
  dev_->GetTransform(D3DTS_WORLDMATRIX(7), &r);
  EXPECT_EQ(std::memcmp(&m, &r, sizeof m), 0);
  D3DMATRIX s = Scaling(2, 2, 2);
  dev_->MultiplyTransform(D3DTS_WORLDMATRIX(7), &s);
  dev_->GetTransform(D3DTS_WORLDMATRIX(7), &r);
  EXPECT_FLOAT_EQ(r._11, 2.f);
  EXPECT_FLOAT_EQ(r._41, 1.f);  // the given matrix applies first
  EXPECT_EQ(dev_->SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(1), &m), D3DERR_INVALIDCALL);
}
