// Texture stages, texture formats, coordinate generation and transforms,
// vertex blending.
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "d3d9_fixture.h"
#include "platform_testing.h"

namespace {

struct V4 {
  float r, g, b, a;
};

V4 FromColor(D3DCOLOR c) {
  const Rgba x = ToRgba(c);
  return {x.r / 255.f, x.g / 255.f, x.b / 255.f, x.a / 255.f};
}

}  // namespace

// Each colour and alpha operation of stage 0 with arg1 = texture,
// arg2 = diffuse and arg0 = texture factor, against the documented formula.
TEST_F(DeviceTest, TextureStageOperations) {
  RecreateDevice(D3DFMT_A8R8G8B8);  // the alpha results are kept
  const D3DCOLOR tc = 0x99cc6633, dc = 0x804020ff, fc = 0x4d339966;
  const V4 T = FromColor(tc), D = FromColor(dc), F = FromColor(fc);
  IDirect3DTexture9* tex = SolidTexture(1, 1, {tc});
  ASSERT_NE(tex, nullptr);
  using Fn = std::function<float(float a1, float a2, float a0)>;
  struct Case {
    DWORD op;
    Fn f;
  } cases[] = {
      {D3DTOP_SELECTARG1, [](float a1, float, float) { return a1; }},
      {D3DTOP_SELECTARG2, [](float, float a2, float) { return a2; }},
      {D3DTOP_MODULATE, [](float a1, float a2, float) { return a1 * a2; }},
      {D3DTOP_MODULATE2X, [](float a1, float a2, float) { return 2 * a1 * a2; }},
      {D3DTOP_MODULATE4X, [](float a1, float a2, float) { return 4 * a1 * a2; }},
      {D3DTOP_ADD, [](float a1, float a2, float) { return a1 + a2; }},
      {D3DTOP_ADDSIGNED, [](float a1, float a2, float) { return a1 + a2 - 0.5f; }},
      {D3DTOP_ADDSIGNED2X, [](float a1, float a2, float) { return 2 * (a1 + a2 - 0.5f); }},
      {D3DTOP_SUBTRACT, [](float a1, float a2, float) { return a1 - a2; }},
      {D3DTOP_ADDSMOOTH, [](float a1, float a2, float) { return a1 + a2 - a1 * a2; }},
      {D3DTOP_BLENDDIFFUSEALPHA, [&](float a1, float a2, float) { return a1 * D.a + a2 * (1 - D.a); }},
      {D3DTOP_BLENDTEXTUREALPHA, [&](float a1, float a2, float) { return a1 * T.a + a2 * (1 - T.a); }},
      {D3DTOP_BLENDFACTORALPHA, [&](float a1, float a2, float) { return a1 * F.a + a2 * (1 - F.a); }},
      {D3DTOP_BLENDTEXTUREALPHAPM, [&](float a1, float a2, float) { return a1 + a2 * (1 - T.a); }},
      {D3DTOP_BLENDCURRENTALPHA, [&](float a1, float a2, float) { return a1 * D.a + a2 * (1 - D.a); }},
      {D3DTOP_MULTIPLYADD, [](float a1, float a2, float a0) { return a0 + a1 * a2; }},
      {D3DTOP_LERP, [](float a1, float a2, float a0) { return a0 * a1 + (1 - a0) * a2; }},
  };
  auto sat = [](float v) { return std::fmin(std::fmax(v, 0.f), 1.f); };
  dev_->SetTexture(0, tex);
  dev_->SetRenderState(D3DRS_TEXTUREFACTOR, fc);
  dev_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  dev_->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  dev_->SetTextureStageState(0, D3DTSS_COLORARG0, D3DTA_TFACTOR);
  dev_->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  dev_->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
  dev_->SetTextureStageState(0, D3DTSS_ALPHAARG0, D3DTA_TFACTOR);
  for (const Case& c : cases) {
    dev_->SetTextureStageState(0, D3DTSS_COLOROP, c.op);
    dev_->SetTextureStageState(0, D3DTSS_ALPHAOP, c.op);
    ClearTo(0);
    TlTexQuad(0, 0, 4, 4, dc);
    const Rgba want = Expect(sat(c.f(T.r, D.r, F.r)), sat(c.f(T.g, D.g, F.g)), sat(c.f(T.b, D.b, F.b)),
                             sat(c.f(T.a, D.a, F.a)));
    EXPECT_TRUE(Near(At(1, 1), want, 2, true)) << "op " << c.op;
  }
  // DOTPRODUCT3 puts 4 (a1 - 0.5).(a2 - 0.5) in every channel.
  dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DOTPRODUCT3);
  ClearTo(0);
  TlTexQuad(0, 0, 4, 4, dc);
  const float dot = sat(4 * ((T.r - .5f) * (D.r - .5f) + (T.g - .5f) * (D.g - .5f) + (T.b - .5f) * (D.b - .5f)));
  EXPECT_TRUE(Near(At(1, 1), Expect(dot, dot, dot, dot), 2, true));
  dev_->SetTexture(0, nullptr);
  tex->Release();
}

// Modifiers, a second stage reading the first, the temporary register,
// and a disabled first stage.
TEST_F(DeviceTest, StageChainAndModifiers) {
  const D3DCOLOR tc = 0xff996633, tc2 = 0xff80c0ff, dc = 0x80ffffff;
  const V4 T = FromColor(tc), T2 = FromColor(tc2), D = FromColor(dc);
  IDirect3DTexture9* tex = SolidTexture(1, 1, {tc});
  IDirect3DTexture9* tex2 = SolidTexture(1, 1, {tc2});
  ASSERT_NE(tex, nullptr);
  ASSERT_NE(tex2, nullptr);
  struct Case {
    const char* name;
    std::function<void()> setup;
    Rgba want;
  } cases[] = {
      {"complement", [&] {
         dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
         dev_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE | D3DTA_COMPLEMENT);
       }, Expect(1 - T.r, 1 - T.g, 1 - T.b)},
      {"alpha replicate", [&] {
         dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
         dev_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE | D3DTA_ALPHAREPLICATE);
       }, Expect(D.a, D.a, D.a)},
      {"second stage modulates the first", [&] {
         dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
         dev_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
         dev_->SetTexture(1, tex2);
         dev_->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
         dev_->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
         dev_->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
       }, Expect(T.r * T2.r, T.g * T2.g, T.b * T2.b)},
      {"temporary register", [&] {
         dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
         dev_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
         dev_->SetTextureStageState(0, D3DTSS_RESULTARG, D3DTA_TEMP);
         dev_->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_ADD);
         dev_->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEMP);
         dev_->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);  // still the diffuse colour
       }, Expect(1, 1, 1)},
      {"disabled first stage shows the diffuse colour", [&] {
         dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DISABLE);
       }, Expect(D.r, D.g, D.b)},
  };
  for (const Case& c : cases) {
    dev_->SetTexture(0, tex);
    dev_->SetTexture(1, nullptr);
    dev_->SetTextureStageState(0, D3DTSS_RESULTARG, D3DTA_CURRENT);
    dev_->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    c.setup();
    ClearTo(0xff000000);
    TlTexQuad(0, 0, 4, 4, dc);
    EXPECT_TRUE(Near(At(1, 1), c.want, 2)) << c.name;
  }
  dev_->SetTexture(0, nullptr);
  dev_->SetTexture(1, nullptr);
  tex->Release();
  tex2->Release();
}

// Without a texture the default stage shows the vertex colour as it is
// (not modulated by itself) and blends with its own alpha.
TEST_F(DeviceTest, UntexturedVertexAlphaBlends) {
  ClearTo(0xff000000);
  dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  dev_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  dev_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  TlQuad(0, 0, 4, 4, 0x40ff8040);
  EXPECT_TRUE(Near(At(1, 1), Expect(0.25f, 0.25f * 128 / 255.f, 0.25f * 64 / 255.f), 2));
}

// A stage whose operation reads the texture while no texture is set passes
// on what comes into it: the result of the stage before (at stage 0 the
// vertex colour, D3DTA_CURRENT's meaning there), in colour and in alpha.
TEST_F(DeviceTest, StageWithoutTextureKeepsItsIncomingColour) {
  RecreateDevice(D3DFMT_A8R8G8B8);  // the alpha results are kept
  struct Case {
    const char* name;
    std::function<void()> setup;
    D3DCOLOR clear, vertex;
    Rgba want;
    bool alpha;  // the alpha channel is part of the result
  } cases[] = {
      {"select the texture, blended by its alpha over the target", [&] {
         dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
         dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
         dev_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
         dev_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
       }, 0x80ff0000, 0x4000ff00, ToRgba(0x00bf4000), false},
      {"the texture added to the vertex colour", [&] {
         dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_ADD);
         dev_->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
       }, 0xff000000, 0xff402010, ToRgba(0xff402010), true},
      {"blended by the texture's alpha", [&] {
         dev_->SetRenderState(D3DRS_TEXTUREFACTOR, 0xff00ff00);
         dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_BLENDTEXTUREALPHA);
         dev_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
         dev_->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
       }, 0xff000000, 0x80804020, ToRgba(0x80804020), true},
      {"a second stage passes the first stage's result", [&] {
         dev_->SetRenderState(D3DRS_TEXTUREFACTOR, 0xff808080);
         dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
         dev_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
         dev_->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
         dev_->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
       }, 0xff000000, 0xffff8040, Expect(128 / 255.f, 64 / 255.f, 32 / 255.f), false},
      {"a second stage's alpha is the first stage's alpha", [&] {
         dev_->SetRenderState(D3DRS_TEXTUREFACTOR, 0x33000000);
         dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
         dev_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
         dev_->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TFACTOR);
         dev_->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
         dev_->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
         dev_->SetTextureStageState(1, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
       }, 0xff000000, 0xcc102030, ToRgba(0x33102030), true},
  };
  for (const Case& c : cases) {
    dev_->SetTexture(0, nullptr);
    dev_->SetTexture(1, nullptr);
    dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    for (DWORD s = 0; s < 2; ++s) {
      dev_->SetTextureStageState(s, D3DTSS_COLOROP, s ? D3DTOP_DISABLE : D3DTOP_MODULATE);
      dev_->SetTextureStageState(s, D3DTSS_COLORARG1, D3DTA_TEXTURE);
      dev_->SetTextureStageState(s, D3DTSS_COLORARG2, D3DTA_CURRENT);
      dev_->SetTextureStageState(s, D3DTSS_ALPHAOP, s ? D3DTOP_DISABLE : D3DTOP_SELECTARG1);
      dev_->SetTextureStageState(s, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
      dev_->SetTextureStageState(s, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
    }
    c.setup();
    ClearTo(c.clear);
    TlQuad(0, 0, 4, 4, c.vertex);
    EXPECT_TRUE(Near(At(1, 1), c.want, 1, c.alpha)) << c.name;
  }
}

// Every texture format the layer takes, uploaded and sampled.
TEST_F(DeviceTest, TextureFormats) {
  struct Case {
    D3DFORMAT format;
    uint32_t texel;
    UINT bytes;
    Rgba want;
  } cases[] = {
      {D3DFMT_A8R8G8B8, 0xff336699, 4, ToRgba(0xff336699)},
      {D3DFMT_X8R8G8B8, 0x00336699, 4, ToRgba(0xff336699)},
      {D3DFMT_R5G6B5, (31u << 11) | (32u << 5) | 8u, 2, Expect(1.f, 32 / 63.f, 8 / 31.f)},
      {D3DFMT_A1R5G5B5, 0x8000u | (8u << 10) | (16u << 5) | 31u, 2, Expect(8 / 31.f, 16 / 31.f, 1.f)},
      {D3DFMT_X1R5G5B5, (8u << 10) | (16u << 5) | 31u, 2, Expect(8 / 31.f, 16 / 31.f, 1.f)},
      {D3DFMT_A4R4G4B4, 0xf000u | (3u << 8) | (6u << 4) | 9u, 2, Expect(3 / 15.f, 6 / 15.f, 9 / 15.f)},
      {D3DFMT_L8, 0x80, 1, Expect(128 / 255.f, 128 / 255.f, 128 / 255.f)},
  };
  dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  for (const Case& c : cases) {
    IDirect3DTexture9* t = nullptr;
    ASSERT_EQ(dev_->CreateTexture(2, 2, 1, 0, c.format, D3DPOOL_MANAGED, &t, nullptr), D3D_OK) << c.format;
    D3DLOCKED_RECT lr;
    ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 2; ++x) std::memcpy(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch + x * c.bytes, &c.texel, c.bytes);
    t->UnlockRect(0);
    dev_->SetTexture(0, t);
    ClearTo(0xff000000);
    TlTexQuad(0, 0, 4, 4, 0xffffffff);
    EXPECT_TRUE(Near(At(1, 1), c.want, 2)) << "format " << c.format;
    dev_->SetTexture(0, nullptr);
    t->Release();
  }
}

// A lock after drawing changes what the next draw samples.
TEST_F(DeviceTest, TextureChangesReachTheNextDraw) {
  IDirect3DTexture9* t = SolidTexture(1, 1, {0xffff0000});
  dev_->SetTexture(0, t);
  dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  ClearTo(0xff000000);
  TlTexQuad(0, 0, 4, 4, 0xffffffff);
  D3DLOCKED_RECT lr;
  ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
  *static_cast<D3DCOLOR*>(lr.pBits) = 0xff0000ff;
  t->UnlockRect(0);
  TlTexQuad(4, 0, 8, 4, 0xffffffff);
  EXPECT_EQ(Pixel(1, 1) & 0xffffff, 0xff0000u);
  EXPECT_EQ(Pixel(5, 1) & 0xffffff, 0x0000ffu);
  dev_->SetTexture(0, nullptr);
  t->Release();
}

// Uploads (a new texture, a lock's texels, a written back buffer, a new
// render target) leave what each stage samples alone.
TEST_F(DeviceTest, BackBufferWriteDoesNotReplaceTheStageTexture) {
  IDirect3DTexture9* t = SolidTexture(1, 1, {0xff00ff00});
  dev_->SetTexture(0, t);
  dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  ClearTo(0xff000000);
  TlTexQuad(0, 0, 4, 4, 0xffffffff);
  IDirect3DSurface9* bb = nullptr;
  ASSERT_EQ(dev_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb), D3D_OK);
  D3DLOCKED_RECT lr;
  const RECT r = {40, 40, 41, 41};
  ASSERT_EQ(bb->LockRect(&lr, &r, 0), D3D_OK);
  *static_cast<D3DCOLOR*>(lr.pBits) = 0xffff00ff;
  bb->UnlockRect();
  bb->Release();
  TlTexQuad(8, 0, 12, 4, 0xffffffff);
  EXPECT_EQ(Pixel(9, 1) & 0xffffff, 0x00ff00u);
  EXPECT_EQ(Pixel(40, 40) & 0xffffff, 0xff00ffu);
  dev_->SetTexture(0, nullptr);
  t->Release();
}

// The texture manager's sprite sheets: a cell is copied out of its sheet
// into a texture of the cell's size on every use.
class SheetCellTest : public DeviceTest {
 protected:
  // A 4 x 4 sheet of distinct opaque texels and a 2 x 2 cell texture of
  // the given usage.
  void MakeSheetAndCell(DWORD cellUsage) {
    for (D3DCOLOR i = 0; i < 16; ++i) texels_.push_back(0xff000000u | (i * 0x0f0d0b));
    sheet_ = SolidTexture(4, 4, texels_);
    ASSERT_NE(sheet_, nullptr);
    ASSERT_EQ(dev_->CreateTexture(2, 2, 1, cellUsage, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &cell_, nullptr), D3D_OK);
    sheet_->GetSurfaceLevel(0, &from_);
    cell_->GetSurfaceLevel(0, &to_);
  }
  void TearDown() override {
    for (IUnknown* u : {static_cast<IUnknown*>(from_), static_cast<IUnknown*>(to_), static_cast<IUnknown*>(sheet_),
                        static_cast<IUnknown*>(cell_)})
      if (u) u->Release();
    DeviceTest::TearDown();
  }
  // Copies the sheet's cell whose upper left texel is (x, y).
  void CopyCell(LONG x, LONG y) {
    const RECT r = {x, y, x + 2, y + 2};
    const POINT at = {0, 0};
    ASSERT_EQ(dev_->UpdateSurface(from_, &r, to_, &at), D3D_OK);
  }
  // Draws the cell texture over the pixels [0, 2) x [0, 2).
  void DrawCell() {
    dev_->SetTexture(0, cell_);
    dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    TlTexQuad(0, 0, 2, 2, 0xffffffff);
    dev_->SetTexture(0, nullptr);
  }
  // Whether those pixels show the sheet's cell at (x, y).
  ::testing::AssertionResult ShowsCell(int x, int y) {
    for (int j = 0; j < 2; ++j)
      for (int i = 0; i < 2; ++i)
        if (Pixel(i, j) != texels_[static_cast<size_t>((y + j) * 4 + x + i)])
          return ::testing::AssertionFailure() << "pixel " << i << ", " << j << " is " << std::hex << Pixel(i, j);
    return ::testing::AssertionSuccess();
  }

  std::vector<D3DCOLOR> texels_;
  IDirect3DTexture9 *sheet_ = nullptr, *cell_ = nullptr;
  IDirect3DSurface9 *from_ = nullptr, *to_ = nullptr;
};

// The same cell copied again after the renderer drew into the cell texture
// replaces what was drawn.
TEST_F(SheetCellTest, CopiedAgainOverWhatTheRendererDrew) {
  MakeSheetAndCell(D3DUSAGE_RENDERTARGET);
  CopyCell(2, 0);
  ClearTo(0xff000000);
  DrawCell();
  EXPECT_TRUE(ShowsCell(2, 0));
  IDirect3DSurface9* back = nullptr;
  dev_->GetRenderTarget(0, &back);
  ASSERT_EQ(dev_->SetRenderTarget(0, to_), D3D_OK);
  ASSERT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xff00ff00, 1.f, 0), D3D_OK);
  ASSERT_EQ(dev_->SetRenderTarget(0, back), D3D_OK);
  back->Release();
  CopyCell(2, 0);
  ClearTo(0xff000000);
  DrawCell();
  EXPECT_TRUE(ShowsCell(2, 0));
}

// A copy of the pixels the cell texture already holds sends nothing to
// GL; another cell is one upload.
TEST_F(SheetCellTest, OnlyAChangedCellIsUploaded) {
  MakeSheetAndCell(0);
  ClearTo(0xff000000);
  CopyCell(0, 2);
  DrawCell();
  const auto uploads = [] { return platform_testing::ReadDrawCounters().textureUploads; };
  const unsigned long long first = uploads();
  CopyCell(0, 2);
  DrawCell();
  EXPECT_EQ(uploads() - first, 0u) << "the same cell again";
  EXPECT_TRUE(ShowsCell(0, 2));
  const unsigned long long second = uploads();
  CopyCell(2, 2);
  DrawCell();
  EXPECT_EQ(uploads() - second, 1u) << "another cell";
  EXPECT_TRUE(ShowsCell(2, 2));
}

TEST_F(DeviceTest, TwoNewTexturesEachStayOnTheirStage) {
  IDirect3DTexture9* a = SolidTexture(1, 1, {0xff400000});
  IDirect3DTexture9* b = SolidTexture(1, 1, {0xff002000});
  dev_->SetTexture(0, a);
  dev_->SetTexture(1, b);
  dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  dev_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  dev_->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_ADD);
  dev_->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  dev_->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
  ClearTo(0xff000000);
  TlTexQuad(0, 0, 4, 4, 0xffffffff);  // the first draw uploads both
  EXPECT_EQ(Pixel(1, 1) & 0xffffff, 0x402000u);
  dev_->SetTexture(0, nullptr);
  dev_->SetTexture(1, nullptr);
  a->Release();
  b->Release();
}

TEST_F(DeviceTest, FirstDrawIntoANewTargetSamplesTheStageTexture) {
  IDirect3DTexture9* t = SolidTexture(1, 1, {0xff00ff00});
  dev_->SetTexture(0, t);
  dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  ClearTo(0xff000000);
  TlTexQuad(0, 0, 4, 4, 0xffffffff);  // binds the texture to its stage
  IDirect3DTexture9* rt = nullptr;
  ASSERT_EQ(dev_->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &rt, nullptr),
            D3D_OK);
  IDirect3DSurface9 *surf = nullptr, *back = nullptr;
  rt->GetSurfaceLevel(0, &surf);
  dev_->GetRenderTarget(0, &back);
  ASSERT_EQ(dev_->SetRenderTarget(0, surf), D3D_OK);
  ASSERT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xffff0000, 1.f, 0), D3D_OK);
  TlTexQuad(0, 0, 8, 8, 0xffffffff);
  dev_->SetRenderTarget(0, back);
  EXPECT_EQ(TargetPixel(surf, 3, 3) & 0xffffff, 0x00ff00u);
  dev_->SetTexture(0, nullptr);
  t->Release();
  surf->Release();
  back->Release();
  rt->Release();
}

TEST_F(DeviceTest, SamplerAddressingAndMipLevels) {
  // Two texels, red then green; coordinates 0..2 across the quad.
  IDirect3DTexture9* t = SolidTexture(2, 1, {0xffff0000, 0xff00ff00});
  dev_->SetTexture(0, t);
  dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  const TlTexVertex v[4] = {{-0.5f, -0.5f, 0.5f, 1, 0xffffffff, 0.f, 0.f},
                            {15.5f, -0.5f, 0.5f, 1, 0xffffffff, 2.f, 0.f},
                            {-0.5f, 3.5f, 0.5f, 1, 0xffffffff, 0.f, 1.f},
                            {15.5f, 3.5f, 0.5f, 1, 0xffffffff, 2.f, 1.f}};
  struct Case {
    DWORD mode;
    D3DCOLOR at13;  // pixel 13: u = 1.69
  } cases[] = {{D3DTADDRESS_WRAP, 0x00ff00}, {D3DTADDRESS_CLAMP, 0x00ff00}, {D3DTADDRESS_MIRROR, 0xff0000}};
  dev_->SetFVF(kTlTexFvf);
  for (const Case& c : cases) {
    dev_->SetSamplerState(0, D3DSAMP_ADDRESSU, c.mode);
    ClearTo(0xff000000);
    dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof v[0]);
    EXPECT_EQ(Pixel(13, 1) & 0xffffff, c.at13) << c.mode;
    EXPECT_EQ(Pixel(2, 1) & 0xffffff, 0xff0000u) << c.mode;
  }
  dev_->SetTexture(0, nullptr);
  t->Release();

  IDirect3DTexture9* chain = nullptr;
  ASSERT_EQ(dev_->CreateTexture(16, 4, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &chain, nullptr), D3D_OK);
  EXPECT_EQ(chain->GetLevelCount(), 5u);
  D3DSURFACE_DESC d;
  ASSERT_EQ(chain->GetLevelDesc(4, &d), D3D_OK);
  EXPECT_EQ(d.Width, 1u);
  EXPECT_EQ(d.Height, 1u);
  EXPECT_EQ(chain->GetLevelDesc(5, &d), D3DERR_INVALIDCALL);
  chain->Release();
}

namespace {

// A 4 x 4 texture of three levels, each level one colour.
IDirect3DTexture9* LevelTexture(IDirect3DDevice9* dev, D3DPOOL pool, DWORD usage,
                                std::initializer_list<D3DCOLOR> colours) {
  IDirect3DTexture9* t = nullptr;
  if (dev->CreateTexture(4, 4, 3, usage, D3DFMT_A8R8G8B8, pool, &t, nullptr) != D3D_OK) return nullptr;
  UINT level = 0;
  for (D3DCOLOR c : colours) {
    D3DLOCKED_RECT lr;
    if (t->LockRect(level, &lr, nullptr, 0) != D3D_OK) break;
    const UINT side = 4u >> level;
    for (UINT y = 0; y < side; ++y)
      for (UINT x = 0; x < side; ++x) std::memcpy(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch + x * 4, &c, 4);
    t->UnlockRect(level++);
  }
  return t;
}

}  // namespace

// A managed texture's level of detail is the most detailed level sampled,
// whichever the mip filter; SetLOD answers the value before, clamped to the
// last level. Other pools have no level of detail: SetLOD answers 0 and
// sampling starts at level 0.
TEST_F(DeviceTest, LevelOfDetailIsTheFirstLevelSampled) {
  struct Case {
    D3DPOOL pool;
    DWORD usage, lod, mip, kept;
    D3DCOLOR want;
  } cases[] = {
      {D3DPOOL_MANAGED, 0, 0, D3DTEXF_NONE, 0, 0xff0000},
      {D3DPOOL_MANAGED, 0, 1, D3DTEXF_NONE, 1, 0x00ff00},
      {D3DPOOL_MANAGED, 0, 1, D3DTEXF_POINT, 1, 0x00ff00},
      {D3DPOOL_MANAGED, 0, 1, D3DTEXF_LINEAR, 1, 0x00ff00},
      {D3DPOOL_MANAGED, 0, 2, D3DTEXF_POINT, 2, 0x0000ff},
      {D3DPOOL_MANAGED, 0, 9, D3DTEXF_NONE, 2, 0x0000ff},
      {D3DPOOL_DEFAULT, D3DUSAGE_DYNAMIC, 2, D3DTEXF_POINT, 0, 0xff0000},
  };
  dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "pool " << c.pool << " lod " << c.lod << " mip filter " << c.mip);
    IDirect3DTexture9* t = LevelTexture(dev_, c.pool, c.usage, {0xffff0000, 0xff00ff00, 0xff0000ff});
    ASSERT_NE(t, nullptr);
    dev_->SetTexture(0, t);
    dev_->SetSamplerState(0, D3DSAMP_MIPFILTER, c.mip);
    ClearTo(0xff000000);
    TlTexQuad(0, 0, 4, 4, 0xffffffff);  // one texel a pixel: the first level sampled
    EXPECT_EQ(t->SetLOD(c.lod), 0u);
    EXPECT_EQ(t->GetLOD(), c.kept);
    TlTexQuad(4, 0, 8, 4, 0xffffffff);
    EXPECT_EQ(Pixel(1, 1) & 0xffffff, 0xff0000u);
    EXPECT_EQ(Pixel(5, 1) & 0xffffff, c.want);
    // Back to level 0.
    EXPECT_EQ(t->SetLOD(0), c.kept);
    TlTexQuad(8, 0, 12, 4, 0xffffffff);
    EXPECT_EQ(Pixel(9, 1) & 0xffffff, 0xff0000u);
    dev_->SetTexture(0, nullptr);
    t->Release();
  }
  dev_->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
}

// Without automatic generation the levels are the application's:
// GenerateMipSubLevels and SetAutoGenFilterType leave them, and fail for
// nothing. With it, the levels are made from level 0.
TEST_F(DeviceTest, GenerateMipSubLevelsOnlyWithAutomaticGeneration) {
  struct Case {
    DWORD usage;
    HRESULT filterNone;  // SetAutoGenFilterType(D3DTEXF_NONE)
    D3DCOLOR level1;     // what a draw at half size samples
  } cases[] = {
      {0, D3D_OK, 0x00ff00},
      {D3DUSAGE_AUTOGENMIPMAP, D3DERR_INVALIDCALL, 0xff0000},
  };
  dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  dev_->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_POINT);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "usage " << c.usage);
    // Level 1 is written only where the application owns it.
    IDirect3DTexture9* t =
        c.usage ? LevelTexture(dev_, D3DPOOL_MANAGED, c.usage, {0xffff0000})
                : LevelTexture(dev_, D3DPOOL_MANAGED, c.usage, {0xffff0000, 0xff00ff00, 0xff0000ff});
    ASSERT_NE(t, nullptr);
    dev_->SetTexture(0, t);
    ClearTo(0xff000000);
    TlTexQuad(0, 0, 2, 2, 0xffffffff);
    t->GenerateMipSubLevels();
    EXPECT_EQ(t->SetAutoGenFilterType(D3DTEXF_NONE), c.filterNone);
    EXPECT_EQ(t->SetAutoGenFilterType(D3DTEXF_POINT), D3D_OK);
    TlTexQuad(4, 0, 6, 2, 0xffffffff);
    EXPECT_EQ(Pixel(0, 0) & 0xffffff, c.level1);
    EXPECT_EQ(Pixel(4, 0) & 0xffffff, c.level1);
    dev_->SetTexture(0, nullptr);
    t->Release();
  }
  dev_->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
}

// Texture coordinates through the stage's matrix: a 2D set enters as
// (u, v, 1, 0), so a translation lives in the third row.
TEST_F(DeviceTest, TextureTransform) {
  IDirect3DTexture9* t = SolidTexture(2, 2, {0xffff0000, 0xff00ff00, 0xff0000ff, 0xffffffff});
  const D3DMATRIX id = Identity(), proj = OrthoLH(64, 64, 0, 1);
  dev_->SetTransform(D3DTS_WORLD, &id);
  dev_->SetTransform(D3DTS_VIEW, &id);
  dev_->SetTransform(D3DTS_PROJECTION, &proj);
  dev_->SetRenderState(D3DRS_LIGHTING, FALSE);
  dev_->SetTexture(0, t);
  dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  struct V {
    float x, y, z, u, v;
  };
  // Screen pixels 0..3 in x and y; u and v run 0..0.5: the first texel.
  const V q[4] = {{-32.5f, 32.5f, 0.5f, 0.f, 0.f}, {-28.5f, 32.5f, 0.5f, 0.5f, 0.f},
                  {-32.5f, 28.5f, 0.5f, 0.f, 0.5f}, {-28.5f, 28.5f, 0.5f, 0.5f, 0.5f}};
  dev_->SetFVF(D3DFVF_XYZ | D3DFVF_TEX1);
  ClearTo(0xff000000);
  dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof q[0]);
  EXPECT_EQ(Pixel(1, 1) & 0xffffff, 0xff0000u);
  D3DMATRIX m = Identity();
  m._31 = 0.5f;  // u + 0.5: the second texel of the row
  m._32 = 0.5f;  // v + 0.5: the second row
  dev_->SetTransform(D3DTS_TEXTURE0, &m);
  dev_->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
  ClearTo(0xff000000);
  dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof q[0]);
  EXPECT_EQ(Pixel(1, 1) & 0xffffff, 0xffffffu);
  dev_->SetTexture(0, nullptr);
  t->Release();
}

// The camera-space reflection vector picks the cube face a mirror would
// show, and the face's first row is its top.
TEST_F(DeviceTest, CubeMapReflection) {
  IDirect3DCubeTexture9* cube = nullptr;
  ASSERT_EQ(dev_->CreateCubeTexture(4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube, nullptr), D3D_OK);
  const D3DCOLOR faces[6] = {0xffff0000, 0xff00ffff, 0xff00ff00, 0xffff00ff, 0xff0000ff, 0xffffff00};
  for (int f = 0; f < 6; ++f) {
    D3DLOCKED_RECT lr;
    ASSERT_EQ(cube->LockRect(static_cast<D3DCUBEMAP_FACES>(f), 0, &lr, nullptr, 0), D3D_OK);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) {
        // The -Z face has a white top half.
        const D3DCOLOR c = (f == 5 && y < 2) ? 0xffffffff : faces[f];
        std::memcpy(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch + x * 4, &c, 4);
      }
    cube->UnlockRect(static_cast<D3DCUBEMAP_FACES>(f), 0);
  }
  const D3DMATRIX id = Identity(), proj = PerspectiveFovLH(1.5707964f, 1.f, 1.f, 100.f);
  dev_->SetTransform(D3DTS_WORLD, &id);
  dev_->SetTransform(D3DTS_VIEW, &id);
  dev_->SetTransform(D3DTS_PROJECTION, &proj);
  dev_->SetRenderState(D3DRS_LIGHTING, FALSE);
  dev_->SetTexture(0, cube);
  dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  dev_->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR);
  struct Case {
    float nx, ny, nz;
    D3DCOLOR want;
  } cases[] = {
      {0.f, 0.f, -1.f, 0xffff00},       // straight back: -Z, centre row (bottom half)
      {1.f, 0.f, -1.f, 0xff0000},       // turned right: +X
      {-1.f, 0.f, -1.f, 0x00ffff},      // turned left: -X
      {0.f, 1.f, -1.f, 0x00ff00},       // turned up: +Y
      {0.f, -1.f, -1.f, 0xff00ff},      // turned down: -Y
      {0.f, 0.15f, -1.f, 0xffffff},     // slightly up: the top half of -Z
      {0.f, -0.15f, -1.f, 0xffff00},    // slightly down: its bottom half
  };
  dev_->SetFVF(kPosNormalFvf);
  for (const Case& c : cases) {
    const float l = std::sqrt(c.nx * c.nx + c.ny * c.ny + c.nz * c.nz);
    const float nx = c.nx / l, ny = c.ny / l, nz = c.nz / l;
    const PosNormal v[3] = {{-0.2f, 0.2f, 10.f, nx, ny, nz}, {0.2f, 0.2f, 10.f, nx, ny, nz}, {0.f, -0.2f, 10.f, nx, ny, nz}};
    ClearTo(0xff000000);
    ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof v[0]), D3D_OK);
    EXPECT_EQ(Pixel(32, 32) & 0xffffff, c.want) << c.nx << "," << c.ny;
  }
  dev_->SetTexture(0, nullptr);
  cube->Release();
}

// Vertex blending: weights across world matrices 0..3, and indexed
// blending through the matrix palette.
TEST_F(DeviceTest, VertexBlending) {
  const D3DMATRIX proj = OrthoLH(64, 64, 0, 1), id = Identity();
  dev_->SetTransform(D3DTS_VIEW, &id);
  dev_->SetTransform(D3DTS_PROJECTION, &proj);
  dev_->SetRenderState(D3DRS_LIGHTING, FALSE);
  dev_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  const D3DMATRIX right = Translation(10, 0, 0), left = Translation(-10, 0, 0), up = Translation(0, 12, 0);
  // A small square about world (x, y): where it lands on screen tells the
  // blended position.
  auto lit = [&]() {
    int sx = -1, sy = -1;
    for (int y = 0; y < static_cast<int>(kSize) && sx < 0; ++y)
      for (int x = 0; x < static_cast<int>(kSize); ++x)
        if (Pixel(x, y) & 0xffffff) {
          sx = x;
          sy = y;
          break;
        }
    return std::make_pair(sx, sy);
  };
  {
    struct V {
      float x, y, z, w;
      D3DCOLOR c;
    };
    const float w0 = 0.25f;  // 0.25 (p + 10) + 0.75 (p - 10) = p - 5
    const V q[4] = {{-0.5f, 0.5f, 0.5f, w0, 0xffffffff}, {1.5f, 0.5f, 0.5f, w0, 0xffffffff},
                    {-0.5f, -1.5f, 0.5f, w0, 0xffffffff}, {1.5f, -1.5f, 0.5f, w0, 0xffffffff}};
    dev_->SetTransform(D3DTS_WORLDMATRIX(0), &right);
    dev_->SetTransform(D3DTS_WORLDMATRIX(1), &left);
    dev_->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_1WEIGHTS);
    dev_->SetFVF(D3DFVF_XYZB1 | D3DFVF_DIFFUSE);
    ClearTo(0xff000000);
    ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof q[0]), D3D_OK);
    EXPECT_EQ(lit(), std::make_pair(32 - 5, 32)) << "one weight";
  }
  {
    struct V {
      float x, y, z, w;
      DWORD idx;
      D3DCOLOR c;
    };
    const float w0 = 0.5f;  // matrices 7 and 3: 0.5 (p + 12 up) + 0.5 (p - 10)
    const DWORD idx = 7u | (3u << 8);
    const V q[4] = {{-0.5f, 0.5f, 0.5f, w0, idx, 0xffffffff}, {1.5f, 0.5f, 0.5f, w0, idx, 0xffffffff},
                    {-0.5f, -1.5f, 0.5f, w0, idx, 0xffffffff}, {1.5f, -1.5f, 0.5f, w0, idx, 0xffffffff}};
    dev_->SetTransform(D3DTS_WORLDMATRIX(7), &up);
    dev_->SetTransform(D3DTS_WORLDMATRIX(3), &left);
    dev_->SetRenderState(D3DRS_INDEXEDVERTEXBLENDENABLE, TRUE);
    dev_->SetFVF(D3DFVF_XYZB2 | D3DFVF_LASTBETA_UBYTE4 | D3DFVF_DIFFUSE);
    ClearTo(0xff000000);
    ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof q[0]), D3D_OK);
    EXPECT_EQ(lit(), std::make_pair(32 - 5, 32 - 6)) << "indexed";
  }
  {
    struct V {
      float x, y, z;
      DWORD idx;
      D3DCOLOR c;
    };
    const V q[4] = {{-0.5f, 0.5f, 0.5f, 7, 0xffffffff}, {1.5f, 0.5f, 0.5f, 7, 0xffffffff},
                    {-0.5f, -1.5f, 0.5f, 7, 0xffffffff}, {1.5f, -1.5f, 0.5f, 7, 0xffffffff}};
    dev_->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_0WEIGHTS);
    dev_->SetFVF(D3DFVF_XYZB1 | D3DFVF_LASTBETA_UBYTE4 | D3DFVF_DIFFUSE);
    ClearTo(0xff000000);
    ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof q[0]), D3D_OK);
    EXPECT_EQ(lit(), std::make_pair(32, 32 - 12)) << "zero weights";
  }
}
