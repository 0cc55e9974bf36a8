// ID3DXRenderToSurface: what is drawn lands in the surface the right way
// up, the device's target, depth-stencil surface and viewport come back,
// "no depth buffer" means neither a depth test nor writes to the device's
// buffer, and wrong calls fail leaving the device as it was.
#include <gtest/gtest.h>

#include <d3dx9.h>

#include <cstring>

#include "../../engine/offscreen_device.h"

namespace {

constexpr UINT kW = 64, kH = 32;

struct TlVertex {
  float x, y, z, rhw;
  D3DCOLOR c;
  float u, v;
};

class RenderToSurfaceTest : public SharedDeviceTest<::testing::Test> {
 protected:
  void SetUp() override {
    ASSERT_NE(dev(), nullptr);
    ASSERT_EQ(dev()->CreateTexture(kW, kH, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &target_,
                                 nullptr),
              D3D_OK);
    ASSERT_EQ(target_->GetSurfaceLevel(0, &surface_), D3D_OK);
    dev()->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer_);
    dev()->GetDepthStencilSurface(&depth_);
    dev()->SetRenderState(D3DRS_LIGHTING, FALSE);
    dev()->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    dev()->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    dev()->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    dev()->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
  }
  void TearDown() override {
    for (IUnknown* p : {static_cast<IUnknown*>(surface_), static_cast<IUnknown*>(target_),
                        static_cast<IUnknown*>(backBuffer_), static_cast<IUnknown*>(depth_)})
      if (p) p->Release();
    const D3DVIEWPORT9 full = {0, 0, 640, 480, 0, 1};
    dev()->SetViewport(&full);
  }

  static void Rect(float x0, float y0, float x1, float y1, D3DCOLOR c, float z) {
    const TlVertex q[4] = {{x0, y0, z, 1, c, 0, 0}, {x1, y0, z, 1, c, 1, 0}, {x0, y1, z, 1, c, 0, 1},
                           {x1, y1, z, 1, c, 1, 1}};
    dev()->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(TlVertex));
  }

  // Texel (x, y) of the target without its unused byte.
  D3DCOLOR Texel(UINT x, UINT y) {
    D3DLOCKED_RECT lr;
    D3DCOLOR c = 0xdeadbeef;
    if (target_->LockRect(0, &lr, nullptr, D3DLOCK_READONLY) == D3D_OK) {
      std::memcpy(&c, static_cast<const BYTE*>(lr.pBits) + y * lr.Pitch + x * 4, 4);
      target_->UnlockRect(0);
    }
    return c & 0xFFFFFF;
  }

  static bool Same(const D3DVIEWPORT9& a, const D3DVIEWPORT9& b) {
    return a.X == b.X && a.Y == b.Y && a.Width == b.Width && a.Height == b.Height && a.MinZ == b.MinZ &&
           a.MaxZ == b.MaxZ;
  }


  IDirect3DTexture9* target_ = nullptr;
  IDirect3DSurface9* surface_ = nullptr;
  IDirect3DSurface9* backBuffer_ = nullptr;
  IDirect3DSurface9* depth_ = nullptr;
};

// The top half drawn red stays the top half: in the texture's memory and
// when the texture is drawn onto the screen.
TEST_F(RenderToSurfaceTest, SceneComesOutTheRightWayUp) {
  ID3DXRenderToSurface* rts = nullptr;
  ASSERT_EQ(D3DXCreateRenderToSurface(dev(), kW, kH, D3DFMT_X8R8G8B8, FALSE, D3DFMT_UNKNOWN, &rts), D3D_OK);
  ASSERT_EQ(rts->BeginScene(surface_, nullptr), D3D_OK);
  dev()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.f, 0);
  Rect(0, 0, kW, kH / 2, 0xFFFF0000, 0.5f);
  ASSERT_EQ(rts->EndScene(0), D3D_OK);
  rts->Release();
  EXPECT_EQ(Texel(0, 0), 0xFF0000u);
  EXPECT_EQ(Texel(kW - 1, kH / 2 - 1), 0xFF0000u);
  EXPECT_EQ(Texel(0, kH / 2), 0x0000FFu);
  EXPECT_EQ(Texel(kW - 1, kH - 1), 0x0000FFu);

  device_->Clear(0xFF000000);
  dev()->SetTexture(0, target_);
  dev()->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
  dev()->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
  dev()->BeginScene();
  Rect(0, 0, kW, kH, 0xFFFFFFFF, 0.5f);
  dev()->EndScene();
  dev()->SetTexture(0, nullptr);
  EXPECT_EQ(device_->Pixel(10, 0), 0xFF0000u);
  EXPECT_EQ(device_->Pixel(10, kH / 2 - 1), 0xFF0000u);
  EXPECT_EQ(device_->Pixel(10, kH / 2), 0x0000FFu);
  EXPECT_EQ(device_->Pixel(10, kH - 1), 0x0000FFu);
}

TEST_F(RenderToSurfaceTest, RestoresTargetDepthAndViewport) {
  const D3DVIEWPORT9 mine = {3, 4, 50, 40, 0.25f, 0.75f};
  ASSERT_EQ(dev()->SetViewport(&mine), D3D_OK);
  const ULONG refsBefore = (target_->AddRef(), target_->Release());
  ID3DXRenderToSurface* rts = nullptr;
  ASSERT_EQ(D3DXCreateRenderToSurface(dev(), kW, kH, D3DFMT_X8R8G8B8, FALSE, D3DFMT_UNKNOWN, &rts), D3D_OK);

  for (const D3DVIEWPORT9* given : {static_cast<const D3DVIEWPORT9*>(nullptr), &mine}) {
    const D3DVIEWPORT9 inner = {8, 8, 16, 8, 0, 1};
    ASSERT_EQ(rts->BeginScene(surface_, given ? &inner : nullptr), D3D_OK);
    EXPECT_EQ(device_->Target(), surface_);
    EXPECT_EQ(device_->Depth(), nullptr);
    D3DVIEWPORT9 vp;
    dev()->GetViewport(&vp);
    const D3DVIEWPORT9 full = {0, 0, kW, kH, 0, 1};
    EXPECT_TRUE(Same(vp, given ? inner : full));
    ASSERT_EQ(rts->EndScene(0), D3D_OK);

    EXPECT_EQ(device_->Target(), backBuffer_);
    EXPECT_EQ(device_->Depth(), depth_);
    dev()->GetViewport(&vp);
    EXPECT_TRUE(Same(vp, mine));
  }
  rts->Release();
  EXPECT_EQ((target_->AddRef(), target_->Release()), refsBefore);
}

// Without its own buffer the scene has no depth test (later draws win) and
// leaves the device's depth buffer alone; with one, the near draw wins.
TEST_F(RenderToSurfaceTest, DepthBufferOrNone) {
  for (BOOL depth : {FALSE, TRUE}) {
    SCOPED_TRACE(depth);
    device_->Clear(0xFF000000);  // the device's depth buffer holds 1.0
    ID3DXRenderToSurface* rts = nullptr;
    ASSERT_EQ(D3DXCreateRenderToSurface(dev(), kW, kH, D3DFMT_X8R8G8B8, depth, D3DFMT_UNKNOWN, &rts), D3D_OK);
    ASSERT_EQ(rts->BeginScene(surface_, nullptr), D3D_OK);
    if (depth) {
      IDirect3DSurface9* own = nullptr;
      ASSERT_EQ(dev()->GetDepthStencilSurface(&own), D3D_OK);
      D3DSURFACE_DESC desc;
      own->GetDesc(&desc);
      EXPECT_EQ(desc.Width, kW);
      EXPECT_EQ(desc.Height, kH);
      EXPECT_EQ(desc.Format, D3DFMT_D24S8);
      own->Release();
      dev()->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.f, 0);
    }
    Rect(0, 0, kW, kH, 0xFFFF0000, 0.1f);
    Rect(0, 0, kW, kH, 0xFF00FF00, 0.9f);
    ASSERT_EQ(rts->EndScene(0), D3D_OK);
    rts->Release();
    EXPECT_EQ(Texel(5, 5), depth ? 0xFF0000u : 0x00FF00u);

    // The back buffer's depth is still 1.0 where the scene drew at 0.1.
    dev()->BeginScene();
    Rect(0, 0, kW, kH, 0xFFFFFFFF, 0.5f);
    dev()->EndScene();
    EXPECT_EQ(device_->Pixel(5, 5), 0xFFFFFFu);
  }
}

// A mip filter at EndScene makes the lower levels from the scene, also of a
// texture without automatic generation; without one they stay as they were.
TEST_F(RenderToSurfaceTest, MipFilterMakesTheLowerLevels) {
  IDirect3DTexture9* chain = nullptr;
  ASSERT_EQ(dev()->CreateTexture(kW, kH, 2, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &chain, nullptr),
            D3D_OK);
  IDirect3DSurface9 *top = nullptr, *below = nullptr;
  chain->GetSurfaceLevel(0, &top);
  chain->GetSurfaceLevel(1, &below);
  ID3DXRenderToSurface* rts = nullptr;
  ASSERT_EQ(D3DXCreateRenderToSurface(dev(), kW, kH, D3DFMT_X8R8G8B8, FALSE, D3DFMT_UNKNOWN, &rts), D3D_OK);
  struct Case {
    DWORD filter;
    D3DCOLOR level1;
  } cases[] = {{0, 0x00FF00}, {D3DX_FILTER_NONE, 0x00FF00}, {D3DX_FILTER_BOX, 0xFF0000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    dev()->SetRenderTarget(0, below);
    dev()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.f, 0);
    dev()->SetRenderTarget(0, backBuffer_);
    ASSERT_EQ(rts->BeginScene(top, nullptr), D3D_OK);
    dev()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000, 1.f, 0);
    ASSERT_EQ(rts->EndScene(c.filter), D3D_OK);

    // Drawn at half size with point mip filtering: level 1 is sampled.
    device_->Clear(0xFF000000);
    dev()->SetTexture(0, chain);
    dev()->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_POINT);
    dev()->BeginScene();
    Rect(0, 0, kW / 2, kH / 2, 0xFFFFFFFF, 0.5f);
    dev()->EndScene();
    dev()->SetTexture(0, nullptr);
    dev()->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
    EXPECT_EQ(device_->Pixel(5, 5), c.level1);
  }
  rts->Release();
  below->Release();
  top->Release();
  chain->Release();
}

TEST_F(RenderToSurfaceTest, WrongCallsFailAndLeaveTheDevice) {
  ID3DXRenderToSurface* rts = reinterpret_cast<ID3DXRenderToSurface*>(0x1);
  EXPECT_EQ(D3DXCreateRenderToSurface(dev(), 0, kH, D3DFMT_X8R8G8B8, FALSE, D3DFMT_UNKNOWN, &rts), D3DERR_INVALIDCALL);
  EXPECT_EQ(rts, nullptr);
  EXPECT_EQ(D3DXCreateRenderToSurface(dev(), kW, kH, D3DFMT_X8R8G8B8, FALSE, D3DFMT_UNKNOWN, nullptr),
            D3DERR_INVALIDCALL);
  ASSERT_EQ(D3DXCreateRenderToSurface(dev(), kW, kH, D3DFMT_X8R8G8B8, FALSE, D3DFMT_UNKNOWN, &rts), D3D_OK);

  EXPECT_EQ(rts->EndScene(0), D3DERR_INVALIDCALL);
  EXPECT_EQ(rts->BeginScene(nullptr, nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(rts->BeginScene(backBuffer_, nullptr), D3DERR_INVALIDCALL);  // another size
  EXPECT_EQ(device_->Target(), backBuffer_);

  // The device already in a scene: its BeginScene refuses, and everything
  // set so far is put back.
  const D3DVIEWPORT9 mine = {1, 2, 30, 20, 0, 1};
  dev()->SetViewport(&mine);
  ASSERT_EQ(dev()->BeginScene(), D3D_OK);
  EXPECT_EQ(rts->BeginScene(surface_, nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(dev()->EndScene(), D3D_OK);
  EXPECT_EQ(device_->Target(), backBuffer_);
  EXPECT_EQ(device_->Depth(), depth_);
  D3DVIEWPORT9 vp;
  dev()->GetViewport(&vp);
  EXPECT_TRUE(Same(vp, mine));

  ASSERT_EQ(rts->BeginScene(surface_, nullptr), D3D_OK);
  EXPECT_EQ(rts->BeginScene(surface_, nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(rts->EndScene(0), D3D_OK);
  EXPECT_EQ(device_->Target(), backBuffer_);
  rts->Release();
}

}  // namespace
