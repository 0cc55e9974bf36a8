// D3DXSaveSurfaceToFileA: surfaces written as PNG files and read back by
// the texture loader, whole or in part; what it refuses.
#include <gtest/gtest.h>

#include <d3dx9.h>

#include <cstring>
#include <vector>

#include "../../engine/offscreen_device.h"
#include "in_folder.h"

namespace {

class SaveSurface : public SharedDeviceTest<InFolder> {
 protected:
  void SetUp() override {
    InFolder::SetUp();
    ASSERT_NE(dev(), nullptr);
  }
  // A 4 x 3 texture of the format whose texel (x, y) is Texel(x, y).
  static IDirect3DTexture9* Make(D3DFORMAT format) {
    IDirect3DTexture9* t = nullptr;
    if (FAILED(dev()->CreateTexture(4, 3, 1, 0, format, D3DPOOL_MANAGED, &t, nullptr))) return nullptr;
    D3DLOCKED_RECT lr;
    t->LockRect(0, &lr, nullptr, 0);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 4; ++x) {
        const DWORD c = Texel(x, y);
        std::memcpy(static_cast<BYTE*>(lr.pBits) + y * lr.Pitch + x * 4, &c, 4);
      }
    t->UnlockRect(0);
    return t;
  }
  static DWORD Texel(int x, int y) { return (0x40u + 0x30u * x) << 24 | (x * 60) << 16 | (y * 90) << 8 | 0x21; }
  // The saved file's texels, as the loader reads them.
  static std::vector<DWORD> Load(const char* path, UINT* w, UINT* h) {
    std::vector<DWORD> out;
    IDirect3DTexture9* t = nullptr;
    if (FAILED(D3DXCreateTextureFromFileExA(dev(), path, 0, 0, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DX_DEFAULT,
                                            D3DX_DEFAULT, 0, nullptr, nullptr, &t)))
      return out;
    D3DSURFACE_DESC d;
    t->GetLevelDesc(0, &d);
    *w = d.Width;
    *h = d.Height;
    D3DLOCKED_RECT lr;
    t->LockRect(0, &lr, nullptr, D3DLOCK_READONLY);
    for (UINT y = 0; y < d.Height; ++y)
      for (UINT x = 0; x < d.Width; ++x) {
        DWORD c;
        std::memcpy(&c, static_cast<BYTE*>(lr.pBits) + y * lr.Pitch + x * 4, 4);
        out.push_back(c);
      }
    t->UnlockRect(0);
    t->Release();
    return out;
  }
};

TEST_F(SaveSurface, WholeAndPartRoundTrip) {
  for (D3DFORMAT format : {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8}) {
    IDirect3DTexture9* t = Make(format);
    ASSERT_NE(t, nullptr);
    IDirect3DSurface9* s = nullptr;
    t->GetSurfaceLevel(0, &s);
    ASSERT_EQ(D3DXSaveSurfaceToFileA("whole.png", D3DXIFF_PNG, s, nullptr, nullptr), D3D_OK);
    const RECT part = {1, 1, 3, 3};
    ASSERT_EQ(D3DXSaveSurfaceToFileA("part.png", D3DXIFF_PNG, s, nullptr, &part), D3D_OK);
    s->Release();
    t->Release();
    // X8R8G8B8 is written opaque; A8R8G8B8 keeps its alpha.
    const DWORD alpha = format == D3DFMT_X8R8G8B8 ? 0xFF000000u : 0;
    UINT w = 0, h = 0;
    std::vector<DWORD> texels = Load("whole.png", &w, &h);
    ASSERT_EQ(w, 4u);
    ASSERT_EQ(h, 3u);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 4; ++x) EXPECT_EQ(texels[y * 4 + x], Texel(x, y) | alpha) << x << "," << y;
    texels = Load("part.png", &w, &h);
    ASSERT_EQ(w, 2u);
    ASSERT_EQ(h, 2u);
    EXPECT_EQ(texels[0], Texel(1, 1) | alpha);
    EXPECT_EQ(texels[3], Texel(2, 2) | alpha);
  }
}

// The 16-bit back-buffer formats: each channel widened to 8 bits with its
// top bits repeated below (full scale stays 255), the unused bit of
// X1R5G5B5 ignored, the alpha bit of A1R5G5B5 kept.
TEST_F(SaveSurface, SixteenBitFormatsAreWidened) {
  const struct {
    D3DFORMAT format;
    WORD pixels[4];
    DWORD saved[4];
  } cases[] = {
      {D3DFMT_R5G6B5, {0xF800, 0x07E0, 0x001F, 0x8410}, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF848284}},
      {D3DFMT_X1R5G5B5, {0x7C00, 0x03E0, 0x801F, 0x4210}, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF848484}},
      {D3DFMT_A1R5G5B5, {0xFC00, 0x03E0, 0x801F, 0x4210}, {0xFFFF0000, 0x0000FF00, 0xFF0000FF, 0x00848484}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    IDirect3DTexture9* t = nullptr;
    ASSERT_EQ(dev()->CreateTexture(2, 2, 1, 0, c.format, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
    for (int y = 0; y < 2; ++y) std::memcpy(static_cast<BYTE*>(lr.pBits) + y * lr.Pitch, &c.pixels[2 * y], 4);
    t->UnlockRect(0);
    IDirect3DSurface9* s = nullptr;
    t->GetSurfaceLevel(0, &s);
    EXPECT_EQ(D3DXSaveSurfaceToFileA("narrow.png", D3DXIFF_PNG, s, nullptr, nullptr), D3D_OK);
    s->Release();
    t->Release();
    UINT w = 0, h = 0;
    EXPECT_EQ(Load("narrow.png", &w, &h), std::vector<DWORD>(c.saved, c.saved + 4));
  }
}

TEST_F(SaveSurface, Refusals) {
  IDirect3DTexture9* t = Make(D3DFMT_A8R8G8B8);
  ASSERT_NE(t, nullptr);
  IDirect3DSurface9* s = nullptr;
  t->GetSurfaceLevel(0, &s);
  const RECT outside = {2, 0, 5, 1}, empty = {1, 1, 1, 2};
  EXPECT_EQ(D3DXSaveSurfaceToFileA("a.bmp", D3DXIFF_BMP, s, nullptr, nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(D3DXSaveSurfaceToFileA("a.png", D3DXIFF_PNG, s, nullptr, &outside), D3DERR_INVALIDCALL);
  EXPECT_EQ(D3DXSaveSurfaceToFileA("a.png", D3DXIFF_PNG, s, nullptr, &empty), D3DERR_INVALIDCALL);
  EXPECT_EQ(D3DXSaveSurfaceToFileA(nullptr, D3DXIFF_PNG, s, nullptr, nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(D3DXSaveSurfaceToFileA("a.png", D3DXIFF_PNG, nullptr, nullptr, nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(D3DXSaveSurfaceToFileA("no/such/folder/a.png", D3DXIFF_PNG, s, nullptr, nullptr), E_FAIL);
  s->Release();
  t->Release();
  IDirect3DTexture9* narrow = nullptr;
  ASSERT_EQ(dev()->CreateTexture(2, 2, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED, &narrow, nullptr), D3D_OK);
  narrow->GetSurfaceLevel(0, &s);
  EXPECT_EQ(D3DXSaveSurfaceToFileA("a.png", D3DXIFF_PNG, s, nullptr, nullptr), D3DERR_INVALIDCALL);
  s->Release();
  narrow->Release();
}

}  // namespace
