// Rasterisation rules: pixel centres, winding and culling, depth, stencil,
// blending, alpha test, clip planes, points.
#include <cmath>
#include <cstring>
#include <functional>

#include "d3d9_fixture.h"

TEST_F(DeviceTest, ClearFillsTheViewportOnly) {
  ClearTo(0xff000000);
  D3DVIEWPORT9 vp = {8, 4, 16, 8, 0.f, 1.f};
  ASSERT_EQ(dev_->SetViewport(&vp), D3D_OK);
  ASSERT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xff3366cc, 1.f, 0), D3D_OK);
  EXPECT_EQ(Pixel(8, 4) & 0xffffff, 0x3366ccu);
  EXPECT_EQ(Pixel(23, 11) & 0xffffff, 0x3366ccu);
  EXPECT_EQ(Pixel(7, 4) & 0xffffff, 0u);
  EXPECT_EQ(Pixel(24, 11) & 0xffffff, 0u);
  EXPECT_EQ(Pixel(8, 12) & 0xffffff, 0u);
  const D3DRECT r = {0, 0, 10, 5};
  ASSERT_EQ(dev_->Clear(1, &r, D3DCLEAR_TARGET, 0xffff0000, 1.f, 0), D3D_OK);
  EXPECT_EQ(Pixel(9, 4) & 0xffffff, 0xff0000u);
  EXPECT_EQ(Pixel(10, 4) & 0xffffff, 0x3366ccu);
}

// With the scissor test on, a clear stays inside the scissor rectangle too;
// with it off the rectangle is ignored.
TEST_F(DeviceTest, ClearKeepsToTheScissorRectangle) {
  ClearTo(0xff000000);
  const RECT r = {4, 6, 10, 9};
  ASSERT_EQ(dev_->SetScissorRect(&r), D3D_OK);
  dev_->SetRenderState(D3DRS_SCISSORTESTENABLE, TRUE);
  ASSERT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xff3366cc, 1.f, 0), D3D_OK);
  const D3DRECT part = {0, 0, 6, 64};  // overlaps the scissor rectangle in columns 4 and 5
  ASSERT_EQ(dev_->Clear(1, &part, D3DCLEAR_TARGET, 0xffff0000, 1.f, 0), D3D_OK);
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 12; ++x) {
      const bool in = x >= 4 && x < 10 && y >= 6 && y < 9;
      const D3DCOLOR want = !in ? 0u : x < 6 ? 0xff0000u : 0x3366ccu;
      ASSERT_EQ(Pixel(x, y) & 0xffffff, want) << x << "," << y;
    }
  dev_->SetRenderState(D3DRS_SCISSORTESTENABLE, FALSE);
  ASSERT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xff00ff00, 1.f, 0), D3D_OK);
  EXPECT_EQ(Pixel(0, 0) & 0xffffff, 0x00ff00u);
  EXPECT_EQ(Pixel(63, 63) & 0xffffff, 0x00ff00u);
}

// Sloped edges through pixel centres: the hypotenuse is the right edge of
// the upper-left triangle and the left edge of the lower-right one, so
// each pixel on it belongs to the second only; together they cover the
// square once.
TEST_F(DeviceTest, SlopedEdgesFollowTheLeftRule) {
  const TlVertex upper[3] = {{0, 0, 0.5f, 1, 0xff0000ff}, {8, 0, 0.5f, 1, 0xff0000ff}, {0, 8, 0.5f, 1, 0xff0000ff}};
  const TlVertex lower[3] = {{8, 0, 0.5f, 1, 0xff00ff00}, {8, 8, 0.5f, 1, 0xff00ff00}, {0, 8, 0.5f, 1, 0xff00ff00}};
  // A steep left edge and a steep right edge through centres.
  const TlVertex steep[3] = {{20, 0, 0.5f, 1, 0xffff0000}, {24, 8, 0.5f, 1, 0xffff0000}, {16, 8, 0.5f, 1, 0xffff0000}};
  dev_->SetFVF(kTlFvf);
  ClearTo(0xff000000);
  dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  dev_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
  dev_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
  ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, upper, sizeof upper[0]), D3D_OK);
  ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, lower, sizeof lower[0]), D3D_OK);
  ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, steep, sizeof steep[0]), D3D_OK);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) {
      const D3DCOLOR want = x >= 8 || y >= 8 ? 0u : x + y < 8 ? 0x0000ffu : 0x00ff00u;
      ASSERT_EQ(Pixel(x, y) & 0xffffff, want) << x << "," << y;
    }
  // Row y spans 20 - y/2 <= x < 20 + y/2 (its centres on both edges at even y).
  for (int y = 0; y < 10; ++y)
    for (int x = 14; x < 26; ++x) {
      const bool in = y < 8 && 2 * x >= 40 - y && 2 * x < 40 + y;
      ASSERT_EQ(Pixel(x, y) & 0xffffff, in ? 0xff0000u : 0u) << x << "," << y;
    }
}

// Texel centres match pixel centres: a 4 x 4 texture on a 4 x 4 quad with
// point filtering shows each texel once, its first row at the top.
TEST_F(DeviceTest, TexelsMapOneToOneOntoPixels) {
  std::vector<D3DCOLOR> texels;
  for (int i = 0; i < 16; ++i) texels.push_back(0xff000000u | static_cast<D3DCOLOR>(i * 0x100f01));
  IDirect3DTexture9* tex = SolidTexture(4, 4, texels);
  ASSERT_NE(tex, nullptr);
  ClearTo(0xff000000);
  dev_->SetTexture(0, tex);
  dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  TlTexQuad(2, 3, 6, 7, 0xffffffff);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(Pixel(2 + x, 3 + y), texels[y * 4 + x]) << x << "," << y;
  dev_->SetTexture(0, nullptr);
  tex->Release();
}

namespace {

// World units are pixels: world (x, y) lands on screen (32 + x, 32 - y).
void PixelSpace(IDirect3DDevice9* dev) {
  const D3DMATRIX id = Identity(), proj = OrthoLH(64, 64, 0, 1);
  dev->SetTransform(D3DTS_WORLD, &id);
  dev->SetTransform(D3DTS_VIEW, &id);
  dev->SetTransform(D3DTS_PROJECTION, &proj);
  dev->SetRenderState(D3DRS_LIGHTING, FALSE);
}

// A quad of transformed vertices over the screen pixels [x0, x1) x [y0, y1).
void WorldQuad(IDirect3DDevice9* dev, float x0, float y0, float x1, float y1, D3DCOLOR c, float z = 0.5f) {
  auto v = [&](float sx, float sy) { return PosColor{sx - 0.5f - 32.f, 32.f - (sy - 0.5f), z, c}; };
  const PosColor q[4] = {v(x0, y0), v(x1, y0), v(x0, y1), v(x1, y1)};
  dev->SetFVF(kPosColorFvf);
  EXPECT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof q[0]), D3D_OK);
}

}  // namespace

// Pixel centres lie on whole screen coordinates, for pre-transformed and
// transformed vertices alike. With corners on half pixels every edge runs
// between centres; with corners on whole coordinates every edge runs
// through them, and the top-left rule decides: a centre on a left or top
// edge is drawn, one on a right or bottom edge is not. Either way the quad
// from (x0, y0) to (x1, y1) covers the pixels x0 <= x < x1, y0 <= y < y1,
// and a quad over the whole target fills every pixel.
TEST_F(DeviceTest, QuadCoverageAndTheTopLeftRule) {
  struct Rect {
    float x0, y0, x1, y1;
  } rects[] = {{10, 10, 20, 20}, {0, 0, 64, 64}, {0, 0, 1, 1}, {63, 63, 64, 64}, {5, 7, 6, 30}, {3, 0, 9, 1}};
  PixelSpace(dev_);
  for (const bool transformed : {false, true})
    for (const float corner : {-0.5f, 0.f})
      for (const Rect& c : rects) {
        SCOPED_TRACE(testing::Message() << (transformed ? "transformed" : "pre-transformed") << " corners at "
                                        << corner << ", quad " << c.x0 << "," << c.y0 << " " << c.x1 << ","
                                        << c.y1);
        ClearTo(0xff000000);
        // The helpers take pixel bounds and place the corners half a pixel before them.
        const float s = corner + 0.5f;
        if (transformed) WorldQuad(dev_, c.x0 + s, c.y0 + s, c.x1 + s, c.y1 + s, 0xffffffff);
        else TlQuad(c.x0 + s, c.y0 + s, c.x1 + s, c.y1 + s, 0xffffffff);
        const std::vector<D3DCOLOR> frame = Frame();
        ASSERT_EQ(frame.size(), kSize * kSize);
        for (int y = 0; y < static_cast<int>(kSize); ++y)
          for (int x = 0; x < static_cast<int>(kSize); ++x) {
            const bool in = x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1;
            ASSERT_EQ(frame[y * kSize + x] & 0xffffff, in ? 0xffffffu : 0u) << x << "," << y;
          }
      }
}

// Front faces turn clockwise on the screen; each cull mode removes the
// faces turning its way.
TEST_F(DeviceTest, CullModesAndWinding) {
  const TlVertex cw[3] = {{10, 10, 0.5f, 1, 0xffffffff}, {30, 10, 0.5f, 1, 0xffffffff}, {10, 30, 0.5f, 1, 0xffffffff}};
  const TlVertex ccw[3] = {cw[0], cw[2], cw[1]};
  struct Case {
    DWORD cull;
    bool cwShown, ccwShown;
  } cases[] = {{D3DCULL_NONE, true, true}, {D3DCULL_CW, false, true}, {D3DCULL_CCW, true, false}};
  dev_->SetFVF(kTlFvf);
  for (const Case& c : cases) {
    dev_->SetRenderState(D3DRS_CULLMODE, c.cull);
    ClearTo(0xff000000);
    dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, cw, sizeof cw[0]);
    EXPECT_EQ(Pixel(14, 14) != 0xff000000u, c.cwShown) << c.cull;
    ClearTo(0xff000000);
    dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, ccw, sizeof ccw[0]);
    EXPECT_EQ(Pixel(14, 14) != 0xff000000u, c.ccwShown) << c.cull;
  }
}

TEST_F(DeviceTest, DepthFunctions) {
  struct Case {
    DWORD func;
    float z;
    bool shown;
  } cases[] = {{D3DCMP_LESS, 0.3f, true},      {D3DCMP_LESS, 0.5f, false},     {D3DCMP_LESSEQUAL, 0.5f, true},
               {D3DCMP_GREATER, 0.7f, true},   {D3DCMP_GREATER, 0.3f, false},  {D3DCMP_EQUAL, 0.5f, true},
               {D3DCMP_NOTEQUAL, 0.5f, false}, {D3DCMP_NEVER, 0.1f, false},    {D3DCMP_ALWAYS, 0.9f, true},
               {D3DCMP_GREATEREQUAL, 0.5f, true}};
  for (const Case& c : cases) {
    ClearTo(0xff000000);
    dev_->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
    TlQuad(0, 0, 16, 16, 0xff0000ff, 0.5f);
    dev_->SetRenderState(D3DRS_ZFUNC, c.func);
    TlQuad(0, 0, 16, 16, 0xffff0000, c.z);
    EXPECT_EQ(Pixel(8, 8) & 0xffffff, c.shown ? 0xff0000u : 0x0000ffu) << c.func << " z " << c.z;
  }
  // Without depth writes the first quad leaves the buffer cleared.
  ClearTo(0xff000000);
  dev_->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
  dev_->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
  TlQuad(0, 0, 16, 16, 0xff0000ff, 0.5f);
  dev_->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
  TlQuad(0, 0, 16, 16, 0xffff0000, 0.7f);
  EXPECT_EQ(Pixel(8, 8) & 0xffffff, 0xff0000u);
}

// Each stencil operation on a pixel whose stencil starts at s0; a second
// pass that draws where the stencil equals the expected value shows it.
TEST_F(DeviceTest, StencilOperations) {
  struct Case {
    DWORD op;
    DWORD start;
    DWORD want;
  } cases[] = {
      {D3DSTENCILOP_KEEP, 7, 7},      {D3DSTENCILOP_ZERO, 7, 0},     {D3DSTENCILOP_REPLACE, 7, 42},
      {D3DSTENCILOP_INCRSAT, 255, 255}, {D3DSTENCILOP_INCRSAT, 7, 8}, {D3DSTENCILOP_DECRSAT, 0, 0},
      {D3DSTENCILOP_DECRSAT, 7, 6},   {D3DSTENCILOP_INVERT, 7, 248}, {D3DSTENCILOP_INCR, 255, 0},
      {D3DSTENCILOP_DECR, 0, 255},    {D3DSTENCILOP_INCR, 7, 8},
  };
  dev_->SetRenderState(D3DRS_STENCILENABLE, TRUE);
  for (const Case& c : cases) {
    ASSERT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xff000000, 1.f, c.start),
              D3D_OK);
    dev_->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
    dev_->SetRenderState(D3DRS_STENCILREF, 42);
    dev_->SetRenderState(D3DRS_STENCILPASS, c.op);
    dev_->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
    TlQuad(0, 0, 8, 8, 0xffffffff);
    dev_->SetRenderState(D3DRS_COLORWRITEENABLE, 0xf);
    dev_->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
    dev_->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
    dev_->SetRenderState(D3DRS_STENCILREF, c.want);
    TlQuad(0, 0, 8, 8, 0xff00ff00);
    EXPECT_EQ(Pixel(4, 4) & 0xffffff, 0x00ff00u) << "op " << c.op << " from " << c.start;
  }
}

// Depth-fail and the reference mask: the shadow volumes' kind of use.
TEST_F(DeviceTest, StencilMaskAndDepthFail) {
  dev_->SetRenderState(D3DRS_STENCILENABLE, TRUE);
  ASSERT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xff000000, 0.4f, 0x0f),
            D3D_OK);
  dev_->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
  dev_->SetRenderState(D3DRS_STENCILZFAIL, D3DSTENCILOP_REPLACE);
  dev_->SetRenderState(D3DRS_STENCILREF, 0xf3);
  dev_->SetRenderState(D3DRS_STENCILWRITEMASK, 0xf0);
  TlQuad(0, 0, 8, 8, 0xffffffff, 0.6f);  // fails depth: replaces under the write mask
  EXPECT_EQ(Pixel(4, 4) & 0xffffff, 0u);  // and draws nothing
  dev_->SetRenderState(D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP);
  dev_->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
  dev_->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
  dev_->SetRenderState(D3DRS_STENCILREF, 0xf3);  // the reference unmasked: not what was written
  TlQuad(0, 0, 8, 8, 0xffff0000);
  EXPECT_EQ(Pixel(4, 4) & 0xffffff, 0u);
  dev_->SetRenderState(D3DRS_STENCILREF, 0xff);  // 0xf0 from the reference, 0x0f kept
  TlQuad(0, 0, 8, 8, 0xff00ff00);
  EXPECT_EQ(Pixel(4, 4) & 0xffffff, 0x00ff00u);
  dev_->SetRenderState(D3DRS_STENCILREF, 0x0f);
  dev_->SetRenderState(D3DRS_STENCILMASK, 0x0f);
  TlQuad(8, 0, 16, 8, 0xff0000ff);  // untouched stencil 0x0f matches under the mask
  EXPECT_EQ(Pixel(12, 4) & 0xffffff, 0x0000ffu);
}

// result = src * F(src) + dst * G(dst), with the documented factors.
TEST_F(DeviceTest, BlendFactors) {
  const float S[4] = {0.8f, 0.6f, 0.4f, 0.5f};
  // Cleared with alpha 0, but an X8R8G8B8 target has none: it reads alpha 1.
  const float D[4] = {0.2f, 0.4f, 0.6f, 1.f};
  const float K[4] = {0.25f, 0.5f, 0.75f, 1.f};
  auto factor = [&](DWORD f, int ch) -> float {
    switch (f) {
      case D3DBLEND_ZERO: return 0.f;
      case D3DBLEND_ONE: return 1.f;
      case D3DBLEND_SRCCOLOR: return ch == 3 ? S[3] : S[ch];
      case D3DBLEND_INVSRCCOLOR: return 1.f - S[ch];
      case D3DBLEND_SRCALPHA: return S[3];
      case D3DBLEND_INVSRCALPHA: return 1.f - S[3];
      case D3DBLEND_DESTALPHA: return D[3];
      case D3DBLEND_INVDESTALPHA: return 1.f - D[3];
      case D3DBLEND_DESTCOLOR: return D[ch];
      case D3DBLEND_INVDESTCOLOR: return 1.f - D[ch];
      case D3DBLEND_SRCALPHASAT: return ch == 3 ? 1.f : std::fmin(S[3], 1.f - D[3]);
      case D3DBLEND_BLENDFACTOR: return K[ch];
      case D3DBLEND_INVBLENDFACTOR: return 1.f - K[ch];
    }
    return -1.f;
  };
  auto byte = [](float v) { return static_cast<DWORD>(std::lround(v * 255.f)); };
  const D3DCOLOR src = (byte(S[3]) << 24) | (byte(S[0]) << 16) | (byte(S[1]) << 8) | byte(S[2]);
  const D3DCOLOR dst = (byte(D[0]) << 16) | (byte(D[1]) << 8) | byte(D[2]);
  dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  dev_->SetRenderState(D3DRS_BLENDFACTOR, 0xff4080bf);
  for (DWORD f = D3DBLEND_ZERO; f <= D3DBLEND_INVBLENDFACTOR; ++f) {
    if (f == D3DBLEND_BOTHSRCALPHA || f == D3DBLEND_BOTHINVSRCALPHA) continue;
    for (int asDest = 0; asDest < 2; ++asDest) {
      if (asDest && f == D3DBLEND_SRCALPHASAT) continue;  // a source factor only
      ClearTo(dst);
      dev_->SetRenderState(D3DRS_SRCBLEND, asDest ? static_cast<DWORD>(D3DBLEND_ZERO) : f);
      dev_->SetRenderState(D3DRS_DESTBLEND, asDest ? f : static_cast<DWORD>(D3DBLEND_ZERO));
      TlQuad(0, 0, 4, 4, src);
      float want[3];
      for (int ch = 0; ch < 3; ++ch) want[ch] = asDest ? D[ch] * factor(f, ch) : S[ch] * factor(f, ch);
      EXPECT_TRUE(Near(At(1, 1), Expect(want[0], want[1], want[2]), 2)) << "factor " << f << " dest " << asDest;
    }
  }
  // BOTHSRCALPHA: source alpha and its inverse for the destination.
  ClearTo(dst);
  dev_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_BOTHSRCALPHA);
  TlQuad(0, 0, 4, 4, src);
  EXPECT_TRUE(Near(At(1, 1), Expect(0.5f * (S[0] + D[0]), 0.5f * (S[1] + D[1]), 0.5f * (S[2] + D[2])), 2));
}

// Targets without alpha read a destination alpha of 1 whatever the clear
// or a lock wrote there: DESTALPHA keeps the source, INVDESTALPHA drops the
// destination.
TEST_F(DeviceTest, DestinationAlphaOfTargetsWithoutAlpha) {
  struct Case {
    D3DFORMAT format;
    int bits[3];  // red, green, blue widths
  } cases[] = {{D3DFMT_X8R8G8B8, {8, 8, 8}}, {D3DFMT_X1R5G5B5, {5, 5, 5}}, {D3DFMT_R5G6B5, {5, 6, 5}}};
  for (const Case& c : cases) {
    RecreateDevice(c.format);
    IDirect3DSurface9* bb = nullptr;
    ASSERT_EQ(dev_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb), D3D_OK);
    // The pixel at (x, 1) as 0..1 channels.
    auto read = [&](int x, float out[3]) {
      D3DLOCKED_RECT lr;
      ASSERT_EQ(bb->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
      const uint8_t* row = static_cast<const uint8_t*>(lr.pBits) + lr.Pitch;
      uint32_t v = 0;
      if (c.bits[0] == 8) std::memcpy(&v, row + x * 4, 4);
      else std::memcpy(&v, row + x * 2, 2);
      bb->UnlockRect();
      int shift = 0;
      for (int ch = 2; ch >= 0; --ch) {
        const uint32_t max = (1u << c.bits[ch]) - 1;
        out[ch] = static_cast<float>((v >> shift) & max) / static_cast<float>(max);
        shift += c.bits[ch];
      }
    };
    ASSERT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00336699, 1.f, 0), D3D_OK);
    // Columns 4..7 also written through a lock, with the unused bits zero.
    D3DLOCKED_RECT lr;
    const RECT r = {4, 0, 8, 4};
    ASSERT_EQ(bb->LockRect(&lr, &r, 0), D3D_OK);
    for (int y = 0; y < 4; ++y) {
      uint8_t* row = static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch;
      if (c.bits[0] == 8) {
        const uint32_t v = 0x00336699;
        for (int x = 0; x < 4; ++x) std::memcpy(row + x * 4, &v, 4);
      } else {
        const uint16_t v = c.bits[1] == 6 ? 0x3333 : 0x1999;
        for (int x = 0; x < 4; ++x) std::memcpy(row + x * 2, &v, 2);
      }
    }
    ASSERT_EQ(bb->UnlockRect(), D3D_OK);
    dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    dev_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_DESTALPHA);
    dev_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVDESTALPHA);
    TlQuad(0, 0, 8, 4, 0x80ff8000);
    for (int x : {1, 5}) {
      float got[3];
      read(x, got);
      SCOPED_TRACE(testing::Message() << "format " << c.format << " column " << x);
      EXPECT_NEAR(got[0], 1.f, 0.01f);
      EXPECT_NEAR(got[1], 128 / 255.f, 0.04f);
      EXPECT_NEAR(got[2], 0.f, 0.01f);
    }
    bb->Release();
  }
}

TEST_F(DeviceTest, AlphaTest) {
  struct Case {
    DWORD func, ref;
    bool shown;
  } cases[] = {{D3DCMP_GREATEREQUAL, 0x80, true}, {D3DCMP_GREATEREQUAL, 0x81, false}, {D3DCMP_GREATER, 0x80, false},
               {D3DCMP_LESS, 0x81, true},          {D3DCMP_EQUAL, 0x80, true},         {D3DCMP_NOTEQUAL, 0x80, false},
               {D3DCMP_NOTEQUAL, 0, true},         {D3DCMP_NEVER, 0, false},           {D3DCMP_LESSEQUAL, 0x7f, false}};
  dev_->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
  for (const Case& c : cases) {
    ClearTo(0xff000000);
    dev_->SetRenderState(D3DRS_ALPHAFUNC, c.func);
    dev_->SetRenderState(D3DRS_ALPHAREF, c.ref);
    TlQuad(0, 0, 4, 4, 0x80ffffff);
    EXPECT_EQ(Pixel(1, 1) & 0xffffff, c.shown ? 0xffffffu : 0u) << c.func << " ref " << c.ref;
  }
}

// A draw that writes no colour (colour writes off, or blending that keeps
// the target) still runs the alpha test on the colour it would have made:
// only the pixels that pass write depth.
TEST_F(DeviceTest, DrawWithoutColourKeepsItsAlphaTest) {
  struct Case {
    const char* name;
    D3DRENDERSTATETYPE state;
    DWORD value, restore;
  } cases[] = {
      {"colour writes off", D3DRS_COLORWRITEENABLE, 0, 0xf},
      {"blending that keeps the target", D3DRS_SRCBLEND, D3DBLEND_ZERO, D3DBLEND_ONE},
  };
  // Opaque on the left, clear on the right; the vertices are opaque.
  IDirect3DTexture9* t = SolidTexture(2, 1, {0xffffffff, 0x00ffffff});
  ASSERT_NE(t, nullptr);
  dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  dev_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  dev_->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
  dev_->SetRenderState(D3DRS_ALPHAREF, 0x80);
  dev_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearTo(0xff000000);
    dev_->SetTexture(0, t);
    dev_->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, c.state == D3DRS_SRCBLEND);
    dev_->SetRenderState(c.state, c.value);
    TlTexQuad(0, 0, 64, 64, 0xffffffff, 0.2f);
    dev_->SetRenderState(c.state, c.restore);
    dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    dev_->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    dev_->SetTexture(0, nullptr);
    EXPECT_EQ(Pixel(16, 32) & 0xffffff, 0u) << "no colour written";
    TlQuad(0, 0, 64, 64, 0xff00ff00, 0.5f);
    EXPECT_EQ(Pixel(16, 32) & 0xffffff, 0u) << "where the texture was opaque, depth was written";
    EXPECT_EQ(Pixel(48, 32) & 0xffffff, 0x00ff00u) << "where it was clear, nothing was";
  }
  t->Release();
}

// A draw that writes no colour has none of the colour's work done; the
// state change that makes the next draw write colour brings that work
// back. The texture is red, the vertices green, the target grey.
TEST_F(DeviceTest, ColourWrittenAgainAfterADrawWithoutIt) {
  struct Case {
    const char* name;
    bool blend;  // without colour through blending that keeps the target, else through the colour writes
    D3DRENDERSTATETYPE state;
    DWORD value;
    D3DCOLOR want;
  } cases[] = {
      {"colour writes on", false, D3DRS_COLORWRITEENABLE, 0xf, 0xff0000},
      {"blending off", true, D3DRS_ALPHABLENDENABLE, FALSE, 0xff0000},
      {"a source factor of one", true, D3DRS_SRCBLEND, D3DBLEND_ONE, 0xff8080},
      {"a target factor of the source colour", true, D3DRS_DESTBLEND, D3DBLEND_SRCCOLOR, 0x800000},
      {"the larger of source and target", true, D3DRS_BLENDOP, D3DBLENDOP_MAX, 0xff8080},
  };
  IDirect3DTexture9* t = SolidTexture(1, 1, {0xffff0000});
  ASSERT_NE(t, nullptr);
  dev_->SetTexture(0, t);
  dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dev_->SetRenderState(D3DRS_COLORWRITEENABLE, c.blend ? 0xf : 0);
    dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, c.blend);
    dev_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ZERO);
    dev_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    dev_->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
    ClearTo(0xff808080);
    // A draw of another vertex format first: the one after it gets its
    // program made for the state without colour, whatever the set-up above
    // marked.
    TlQuad(0, 0, 8, 8, 0xff00ff00);
    TlTexQuad(0, 0, 8, 8, 0xff00ff00);
    EXPECT_EQ(Pixel(4, 4) & 0xffffff, 0x808080u) << "the draws without colour";
    dev_->SetRenderState(c.state, c.value);
    TlTexQuad(0, 0, 8, 8, 0xff00ff00);
    EXPECT_EQ(Pixel(4, 4) & 0xffffff, c.want);
  }
  dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  dev_->SetTexture(0, nullptr);
  t->Release();
}

// A new projection reaches the next draw of the program already in use.
TEST_F(DeviceTest, ProjectionChangeReachesTheProgramInUse) {
  PixelSpace(dev_);
  ClearTo(0xff000000);
  WorldQuad(dev_, 0, 0, 16, 16, 0xffff0000);
  EXPECT_EQ(Pixel(8, 8) & 0xffffff, 0xff0000u);
  // The same projection moved right by half the screen.
  D3DMATRIX proj = OrthoLH(64, 64, 0, 1);
  proj._41 = 1.f;
  ASSERT_EQ(dev_->SetTransform(D3DTS_PROJECTION, &proj), D3D_OK);
  ClearTo(0xff000000);
  WorldQuad(dev_, 0, 0, 16, 16, 0xffff0000);
  EXPECT_EQ(Pixel(8, 8) & 0xffffff, 0u);
  EXPECT_EQ(Pixel(40, 8) & 0xffffff, 0xff0000u);
}

// User clip planes are given in world space and keep dot(p, plane) >= 0.
TEST_F(DeviceTest, ClipPlanesInWorldSpace) {
  PixelSpace(dev_);
  const D3DMATRIX view = Translation(-10, 0, 0);  // the world moves 10 pixels left
  dev_->SetTransform(D3DTS_VIEW, &view);
  const float plane[4] = {1.f, 0.f, 0.f, -5.f};  // world x >= 5
  dev_->SetClipPlane(0, plane);
  dev_->SetRenderState(D3DRS_CLIPPLANEENABLE, D3DCLIPPLANE0);
  ClearTo(0xff000000);
  WorldQuad(dev_, 0, 0, 64, 8, 0xffffffff);  // screen x = world x + 22
  EXPECT_EQ(Pixel(26, 4) & 0xffffff, 0u);
  EXPECT_EQ(Pixel(28, 4) & 0xffffff, 0xffffffu);
  dev_->SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
  WorldQuad(dev_, 0, 0, 64, 8, 0xffffffff);
  EXPECT_EQ(Pixel(26, 4) & 0xffffff, 0xffffffu);
}

// Point size: without scaling the size in pixels; with scaling
// Vh * size * sqrt(1 / (A + B De + C De^2)), clamped to the minimum and
// maximum.
TEST_F(DeviceTest, PointSpriteSizes) {
  struct Case {
    bool scale;
    float size, a, b, c, min, max, de;
  } cases[] = {
      {false, 8.f, 1.f, 0.f, 0.f, 1.f, 64.f, 1.f},  {false, 20.f, 1.f, 0.f, 0.f, 1.f, 10.f, 1.f},
      {false, 2.f, 1.f, 0.f, 0.f, 6.f, 64.f, 1.f},  {true, 0.25f, 1.f, 0.f, 0.f, 1.f, 64.f, 2.f},
      {true, 0.5f, 0.f, 0.f, 1.f, 1.f, 64.f, 2.f},  {true, 1.f, 1.f, 1.f, 0.f, 1.f, 64.f, 3.f},
  };
  const D3DMATRIX id = Identity();
  const D3DMATRIX proj = PerspectiveFovLH(1.5707964f, 1.f, 0.5f, 100.f);
  dev_->SetTransform(D3DTS_WORLD, &id);
  dev_->SetTransform(D3DTS_VIEW, &id);
  dev_->SetTransform(D3DTS_PROJECTION, &proj);
  dev_->SetRenderState(D3DRS_LIGHTING, FALSE);
  dev_->SetRenderState(D3DRS_POINTSPRITEENABLE, TRUE);
  dev_->SetFVF(kPosColorFvf);
  for (const Case& c : cases) {
    dev_->SetRenderState(D3DRS_POINTSCALEENABLE, c.scale);
    dev_->SetRenderState(D3DRS_POINTSIZE, Bits(c.size));
    dev_->SetRenderState(D3DRS_POINTSCALE_A, Bits(c.a));
    dev_->SetRenderState(D3DRS_POINTSCALE_B, Bits(c.b));
    dev_->SetRenderState(D3DRS_POINTSCALE_C, Bits(c.c));
    dev_->SetRenderState(D3DRS_POINTSIZE_MIN, Bits(c.min));
    dev_->SetRenderState(D3DRS_POINTSIZE_MAX, Bits(c.max));
    float want = c.size;
    if (c.scale) want = 64.f * c.size * std::sqrt(1.f / (c.a + c.b * c.de + c.c * c.de * c.de));
    want = std::fmin(std::fmax(want, c.min), c.max);
    ClearTo(0xff000000);
    // On the axis at distance de: the centre of the screen, (31.5, 31.5)
    // in pixel-centre terms, between four pixels.
    const PosColor p = {0.f, 0.f, c.de, 0xffffffff};
    ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_POINTLIST, 1, &p, sizeof p), D3D_OK);
    int lit = 0;
    for (int x = 0; x < static_cast<int>(kSize); ++x)
      if (Pixel(x, 31) & 0xffffff) ++lit;
    EXPECT_NEAR(lit, want, 1.01) << "size " << c.size << " scale " << c.scale;
  }
}

// A texture rendered into keeps its first row at the top when sampled.
TEST_F(DeviceTest, RenderToTextureOrientation) {
  IDirect3DTexture9* rt = nullptr;
  ASSERT_EQ(dev_->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &rt, nullptr),
            D3D_OK);
  IDirect3DSurface9 *surf = nullptr, *back = nullptr;
  rt->GetSurfaceLevel(0, &surf);
  dev_->GetRenderTarget(0, &back);
  ASSERT_EQ(dev_->SetRenderTarget(0, surf), D3D_OK);
  D3DVIEWPORT9 vp;
  dev_->GetViewport(&vp);
  EXPECT_EQ(vp.Width, 16u);
  ASSERT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xff0000ff, 1.f, 0), D3D_OK);
  dev_->SetRenderState(D3DRS_ZENABLE, FALSE);
  TlQuad(0, 0, 16, 4, 0xffff0000);  // the top four rows red
  TlQuad(0, 0, 4, 16, 0xff00ff00);  // the left four columns green
  dev_->SetRenderTarget(0, back);
  ClearTo(0xff000000);
  dev_->SetTexture(0, rt);
  dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  TlTexQuad(0, 0, 16, 16, 0xffffffff);
  EXPECT_EQ(Pixel(10, 1) & 0xffffff, 0xff0000u);
  EXPECT_EQ(Pixel(1, 10) & 0xffffff, 0x00ff00u);
  EXPECT_EQ(Pixel(10, 10) & 0xffffff, 0x0000ffu);
  // The texture's own pixels read back the same way.
  EXPECT_EQ(TargetPixel(surf, 10, 1) & 0xffffff, 0xff0000u);
  dev_->SetTexture(0, nullptr);
  surf->Release();
  back->Release();
  rt->Release();
}

// StretchRect between the back buffer and a render target keeps the rows
// the right way up both ways, whole or in part, scaled or not.
TEST_F(DeviceTest, StretchRectBetweenBackBufferAndTarget) {
  IDirect3DSurface9 *rt = nullptr, *back = nullptr;
  ASSERT_EQ(dev_->CreateRenderTarget(16, 16, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &rt, nullptr), D3D_OK);
  dev_->GetRenderTarget(0, &back);
  dev_->SetRenderState(D3DRS_ZENABLE, FALSE);
  ClearTo(0xff0000ff);
  TlQuad(0, 0, kSize, 8, 0xffff0000);  // the top eight rows red
  const RECT top = {0, 0, 16, 16};
  ASSERT_EQ(dev_->StretchRect(back, &top, rt, nullptr, D3DTEXF_NONE), D3D_OK);
  EXPECT_EQ(TargetPixel(rt, 3, 2) & 0xffffff, 0xff0000u);
  EXPECT_EQ(TargetPixel(rt, 3, 12) & 0xffffff, 0x0000ffu);
  // Back, scaled up into the lower right of the frame.
  ClearTo(0xff000000);
  const RECT lowerRight = {32, 32, 64, 64};
  ASSERT_EQ(dev_->StretchRect(rt, nullptr, back, &lowerRight, D3DTEXF_NONE), D3D_OK);
  EXPECT_EQ(Pixel(40, 36) & 0xffffff, 0xff0000u);
  EXPECT_EQ(Pixel(40, 60) & 0xffffff, 0x0000ffu);
  EXPECT_EQ(Pixel(20, 20) & 0xffffff, 0u);
  back->Release();
  rt->Release();
}

// The automatic depth-stencil surface keeps its contents whichever colour
// target it is drawn with.
TEST_F(DeviceTest, AutomaticDepthIsSharedWithOtherTargets) {
  IDirect3DSurface9 *rt = nullptr, *back = nullptr;
  ASSERT_EQ(dev_->CreateRenderTarget(kSize, kSize, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &rt, nullptr),
            D3D_OK);
  dev_->GetRenderTarget(0, &back);
  dev_->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
  ClearTo(0xff000000);  // depth 1
  TlQuad(0, 0, 32, kSize, 0xffffffff, 0.5f);  // the left half at depth 0.5
  dev_->SetRenderTarget(0, rt);
  dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xff000000, 1.f, 0);
  TlQuad(0, 0, kSize, kSize, 0xffff0000, 0.7f);  // behind the left half only
  EXPECT_EQ(TargetPixel(rt, 10, 10) & 0xffffff, 0u);
  EXPECT_EQ(TargetPixel(rt, 50, 10) & 0xffffff, 0xff0000u);
  // What the other target wrote holds with the back buffer again.
  dev_->SetRenderTarget(0, back);
  TlQuad(0, 0, kSize, kSize, 0xff00ff00, 0.8f);
  EXPECT_EQ(Pixel(10, 10) & 0xffffff, 0xffffffu);
  EXPECT_EQ(Pixel(50, 10) & 0xffffff, 0u);
  back->Release();
  rt->Release();
}

// With a lockable back buffer a lock reads and writes the frame's pixels.
TEST_F(DeviceTest, BackBufferLockReadsAndWrites) {
  ClearTo(0xff123456);
  IDirect3DSurface9* bb = nullptr;
  ASSERT_EQ(dev_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb), D3D_OK);
  D3DLOCKED_RECT lr;
  const RECT r = {5, 6, 7, 8};
  ASSERT_EQ(bb->LockRect(&lr, &r, 0), D3D_OK);
  D3DCOLOR c;
  std::memcpy(&c, lr.pBits, 4);
  EXPECT_EQ(c & 0xffffff, 0x123456u);
  const D3DCOLOR w = 0xffabcdef;
  std::memcpy(lr.pBits, &w, 4);
  EXPECT_EQ(bb->LockRect(&lr, nullptr, 0), D3DERR_INVALIDCALL);  // already locked
  ASSERT_EQ(bb->UnlockRect(), D3D_OK);
  EXPECT_EQ(Pixel(5, 6) & 0xffffff, 0xabcdefu);
  TlQuad(20, 20, 22, 22, 0xffffffff);  // drawing after the write keeps it
  EXPECT_EQ(Pixel(5, 6) & 0xffffff, 0xabcdefu);
  EXPECT_EQ(Pixel(21, 21) & 0xffffff, 0xffffffu);
  bb->Release();
}

// Flat shading takes each triangle's colour from its first vertex.
TEST_F(DeviceTest, FlatAndGouraudShading) {
  const TlVertex v[3] = {{-0.5f, -0.5f, 0.5f, 1, 0xffff0000}, {31.5f, -0.5f, 0.5f, 1, 0xff00ff00},
                         {-0.5f, 31.5f, 0.5f, 1, 0xff0000ff}};
  dev_->SetFVF(kTlFvf);
  dev_->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
  ClearTo(0xff000000);
  dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof v[0]);
  EXPECT_EQ(Pixel(20, 5) & 0xffffff, 0xff0000u);
  EXPECT_EQ(Pixel(5, 20) & 0xffffff, 0xff0000u);
  dev_->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
  ClearTo(0xff000000);
  dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof v[0]);
  // Barycentric weights at pixel (8, 8): 8.5 / 32 for the second and third.
  const float w = 8.5f / 32.f;
  EXPECT_TRUE(Near(At(8, 8), Expect(1.f - 2 * w, w, w), 2));
}

// Point sprites show the whole texture, its first row at the top.
TEST_F(DeviceTest, PointSpriteTextureOrientation) {
  IDirect3DTexture9* t = SolidTexture(2, 2, {0xffff0000, 0xffff0000, 0xff00ff00, 0xff00ff00});
  dev_->SetTexture(0, t);
  dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  dev_->SetRenderState(D3DRS_POINTSPRITEENABLE, TRUE);
  const float size = 16.f;
  dev_->SetRenderState(D3DRS_POINTSIZE, Bits(size));
  const TlVertex p = {31.5f, 31.5f, 0.5f, 1.f, 0xffffffff};  // centred between pixels 31 and 32
  dev_->SetFVF(kTlFvf);
  ClearTo(0xff000000);
  ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_POINTLIST, 1, &p, sizeof p), D3D_OK);
  EXPECT_EQ(Pixel(32, 25) & 0xffffff, 0xff0000u);
  EXPECT_EQ(Pixel(32, 38) & 0xffffff, 0x00ff00u);
  EXPECT_EQ(Pixel(32, 41) & 0xffffff, 0u);
  dev_->SetTexture(0, nullptr);
  t->Release();
}

TEST_F(DeviceTest, ScissorAndColourWriteMask) {
  ClearTo(0xff000000);
  const RECT r = {4, 4, 8, 8};
  dev_->SetScissorRect(&r);
  dev_->SetRenderState(D3DRS_SCISSORTESTENABLE, TRUE);
  dev_->SetRenderState(D3DRS_COLORWRITEENABLE, D3DCOLORWRITEENABLE_RED | D3DCOLORWRITEENABLE_BLUE);
  TlQuad(0, 0, 16, 16, 0xffffffff);
  EXPECT_EQ(Pixel(5, 5) & 0xffffff, 0xff00ffu);
  EXPECT_EQ(Pixel(9, 5) & 0xffffff, 0u);
  EXPECT_EQ(Pixel(5, 3) & 0xffffff, 0u);
}

// Copies from a system-memory texture into a default-pool one, as the
// texture manager hands out sprite-sheet cells.
TEST_F(DeviceTest, UpdateSurfaceCopiesARectangle) {
  std::vector<D3DCOLOR> sheet;
  for (int i = 0; i < 16; ++i) sheet.push_back(0xff000000u | static_cast<D3DCOLOR>(i * 0x111111));
  IDirect3DTexture9* src = SolidTexture(4, 4, sheet);
  IDirect3DTexture9* cell = nullptr;
  ASSERT_EQ(dev_->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &cell, nullptr), D3D_OK);
  IDirect3DSurface9 *s = nullptr, *d = nullptr;
  src->GetSurfaceLevel(0, &s);
  cell->GetSurfaceLevel(0, &d);
  const RECT r = {2, 2, 4, 4};
  const POINT at = {0, 0};
  ASSERT_EQ(dev_->UpdateSurface(s, &r, d, &at), D3D_OK);
  const RECT tooBig = {0, 0, 4, 4};
  EXPECT_EQ(dev_->UpdateSurface(s, &tooBig, d, &at), D3DERR_INVALIDCALL);
  dev_->SetTexture(0, cell);
  dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  ClearTo(0xff000000);
  TlTexQuad(0, 0, 2, 2, 0xffffffff);
  EXPECT_EQ(Pixel(0, 0), sheet[2 * 4 + 2]);
  EXPECT_EQ(Pixel(1, 1), sheet[3 * 4 + 3]);
  dev_->SetTexture(0, nullptr);
  s->Release();
  d->Release();
  src->Release();
  cell->Release();
}

// The layer reports no D3DPMISCCAPS_CLIPTLVERTS, so pre-transformed
// vertices are not clipped against the depth range: a primitive with z
// outside 0..1 is drawn with its depth clamped to the viewport's range,
// vertex fog (the specular alpha) included. A second quad drawn with
// D3DCMP_EQUAL at the clamped depth lands exactly where the first left it.
TEST_F(DeviceTest, PretransformedDepthOutsideTheRange) {
  struct V {
    float x, y, z, rhw;
    D3DCOLOR diffuse, specular;
  };
  struct Case {
    const char* name;
    float minZ, maxZ, z;
    float clampedZ;  // the quad's z that lands on the clamped depth
    bool fog;
  } cases[] = {
      {"in front of the near plane", 0.f, 1.f, -0.5f, 0.f, false},
      {"behind the far plane", 0.f, 1.f, 1.5f, 1.f, false},
      {"in front, a narrower range", 0.25f, 0.75f, -2.f, 0.f, false},
      {"behind, a narrower range", 0.25f, 0.75f, 3.f, 1.f, false},
      {"vertex fog in front of the near plane", 0.f, 1.f, -0.5f, 0.f, true},
  };
  dev_->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR);
  auto quad = [&](float z, D3DCOLOR c) {
    const V v[4] = {{-0.5f, -0.5f, z, 1, c, 0x80000000}, {7.5f, -0.5f, z, 1, c, 0x80000000},
                    {-0.5f, 7.5f, z, 1, c, 0x80000000}, {7.5f, 7.5f, z, 1, c, 0x80000000}};
    ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof v[0]), D3D_OK);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const D3DVIEWPORT9 vp = {0, 0, kSize, kSize, c.minZ, c.maxZ};
    ASSERT_EQ(dev_->SetViewport(&vp), D3D_OK);
    ClearTo(0xff000000);
    dev_->SetRenderState(D3DRS_FOGENABLE, c.fog);
    dev_->SetRenderState(D3DRS_FOGCOLOR, 0xff000000);
    dev_->SetRenderState(D3DRS_FOGVERTEXMODE, c.fog ? D3DFOG_LINEAR : D3DFOG_NONE);
    dev_->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
    quad(c.z, 0xffffffff);
    if (c.fog) {
      EXPECT_TRUE(Near(At(3, 3), Expect(128 / 255.f, 128 / 255.f, 128 / 255.f), 2));
      continue;
    }
    EXPECT_EQ(Pixel(3, 3) & 0xffffff, 0xffffffu);
    dev_->SetRenderState(D3DRS_ZFUNC, D3DCMP_EQUAL);
    quad(c.clampedZ, 0xff00ff00);
    EXPECT_EQ(Pixel(3, 3) & 0xffffff, 0x00ff00u);
  }
  dev_->SetRenderState(D3DRS_FOGENABLE, FALSE);
}

// Viewports and clears at their edges: a viewport with MinZ equal to
// MaxZ, or MaxZ below MinZ, draws (as a depth range of 0.001 from MinZ);
// one larger than the render target is taken as it is, and what falls
// outside the target is cut off; a Clear with rectangles but a count of 0
// clears nothing, one with a count but no rectangles clears the whole
// viewport.
TEST_F(DeviceTest, ViewportAndClearEdges) {
  PixelSpace(dev_);
  // A red quad at z = 1 under the viewport's depths, drawn where it lies
  // nearer than the depth cleared.
  auto farQuad = [&](float minZ, float maxZ, float cleared) {
    const D3DVIEWPORT9 vp = {0, 0, kSize, kSize, minZ, maxZ};
    ASSERT_EQ(dev_->SetViewport(&vp), D3D_OK);
    dev_->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
    ASSERT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, cleared, 0), D3D_OK);
    WorldQuad(dev_, 0, 0, 8, 8, 0xffff0000, 1.f);
  };
  struct Case {
    const char* name;
    std::function<void()> run;
    int x, y;
    D3DCOLOR want;
  } cases[] = {
      {"depth range of zero at the front: z = 1 lies 0.001 deep", [&] { farQuad(0.f, 0.f, 0.0005f); }, 4, 4,
       0x000000},
      {"depth range of zero: the depth still follows z", [&] {
         const D3DVIEWPORT9 vp = {0, 0, kSize, kSize, 0.5f, 0.5f};
         ASSERT_EQ(dev_->SetViewport(&vp), D3D_OK);
         dev_->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
         WorldQuad(dev_, 0, 0, 8, 8, 0xffff0000, 1.f);
         WorldQuad(dev_, 0, 0, 8, 8, 0xff00ff00, 0.f);  // nearer by 0.001
       }, 4, 4, 0x00ff00},
      {"MaxZ below MinZ, as a depth range of zero: z = 1 lies nearer than 0.5012",
       [&] { farQuad(0.5f, 0.f, 0.5012f); }, 4, 4, 0xff0000},
      {"MaxZ below MinZ: ... and farther than 0.5008", [&] { farQuad(0.5f, 0.f, 0.5008f); }, 4, 4, 0x000000},
      {"a viewport four times the target", [&] {
         const D3DVIEWPORT9 vp = {0, 0, 2 * kSize, 2 * kSize, 0.f, 1.f};
         ASSERT_EQ(dev_->SetViewport(&vp), D3D_OK);
         D3DVIEWPORT9 got{};
         dev_->GetViewport(&got);
         EXPECT_EQ(got.Width, 2 * kSize);
         // The viewport's upper left quarter (and a little more) is the
         // whole target: its units are two pixels now.
         WorldQuad(dev_, 0, 0, 33, 33, 0xff00ff00);
       }, 63, 63, 0x00ff00},
      {"a viewport reaching past the target", [&] {
         const D3DVIEWPORT9 vp = {32, 32, kSize, kSize, 0.f, 1.f};
         ASSERT_EQ(dev_->SetViewport(&vp), D3D_OK);
         WorldQuad(dev_, 0, 0, 64, 64, 0xff00ff00);
         EXPECT_EQ(Pixel(31, 31) & 0xffffff, 0u);
       }, 63, 63, 0x00ff00},
      {"a clear of the viewport larger than the target", [&] {
         const D3DVIEWPORT9 vp = {16, 16, kSize, kSize, 0.f, 1.f};
         ASSERT_EQ(dev_->SetViewport(&vp), D3D_OK);
         ASSERT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xff00ff00, 1.f, 0), D3D_OK);
         EXPECT_EQ(Pixel(15, 15) & 0xffffff, 0u);
       }, 63, 63, 0x00ff00},
      {"rectangles with a count of 0", [&] {
         const D3DRECT r = {0, 0, 8, 8};
         ASSERT_EQ(dev_->Clear(0, &r, D3DCLEAR_TARGET, 0xff00ff00, 1.f, 0), D3D_OK);
       }, 40, 40, 0x000000},
      {"a count without rectangles", [&] {
         ASSERT_EQ(dev_->Clear(1, nullptr, D3DCLEAR_TARGET, 0xff00ff00, 1.f, 0), D3D_OK);
       }, 40, 40, 0x00ff00},
  };
  for (const Case& c : cases) {
    const D3DVIEWPORT9 full = {0, 0, kSize, kSize, 0.f, 1.f};
    dev_->SetViewport(&full);
    dev_->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    ClearTo(0xff000000);
    c.run();
    EXPECT_EQ(Pixel(c.x, c.y) & 0xffffff, c.want) << c.name;
  }
  // Refused, and the viewport in use stays: one that starts outside the
  // target has no pixel on it; depths lie in 0..1, each of them.
  const struct {
    const char* name;
    D3DVIEWPORT9 vp;
  } refused[] = {
      {"starts right of the target", {kSize, 0, 8, 8, 0.f, 1.f}},
      {"starts below the target", {0, kSize, 8, 8, 0.f, 1.f}},
      {"no width", {0, 0, 0, 8, 0.f, 1.f}},
      {"MinZ below 0", {0, 0, 8, 8, -0.5f, 1.f}},
      {"MinZ above 1", {0, 0, 8, 8, 1.5f, 1.f}},
      {"MaxZ below 0", {0, 0, 8, 8, 0.f, -0.5f}},
      {"MaxZ above 1", {0, 0, 8, 8, 0.f, 1.5f}},
  };
  const D3DVIEWPORT9 held = {1, 2, 30, 40, 0.25f, 0.75f};
  for (const auto& r : refused) {
    ASSERT_EQ(dev_->SetViewport(&held), D3D_OK);
    EXPECT_EQ(dev_->SetViewport(&r.vp), D3DERR_INVALIDCALL) << r.name;
    D3DVIEWPORT9 got{};
    dev_->GetViewport(&got);
    EXPECT_EQ(std::memcmp(&got, &held, sizeof got), 0) << r.name;
  }
}
