// CVantorControl's font table, text output, 3D banners and the back
// buffer's GDI device context.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "VantorControl.h"
#include "VantorFont.h"
#include "offscreen_device.h"

namespace {

bool Same(const D3DMATRIX& a, const D3DMATRIX& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

D3DXMATRIX Translation(float x, float y, float z) {
  D3DXMATRIX m;
  D3DXMatrixTranslation(&m, x, y, z);
  return m;
}

class VantorText : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(dev.get(), nullptr);
    c.SetDevice(dev.get());
    const D3DCOLOR white = 0xFFFFFFFF, grey = 0xC8C8C8C8;
    // The game's two fonts.
    ASSERT_EQ(c.SetFont(0, "Alias", 12, &white), VNT_OK);
    ASSERT_EQ(c.SetFont(1, "Alias", 15, &grey), VNT_OK);
  }
  IDirect3DDevice9* d() const { return dev.get(); }
  DWORD Rs(D3DRENDERSTATETYPE s) const {
    DWORD v = 0xBAADF00D;
    d()->GetRenderState(s, &v);
    return v;
  }
  // The frame after one call drawn on black.
  template <class F>
  std::vector<DWORD> Drawn(F draw) {
    dev.Clear(0xFF000000);
    d()->BeginScene();
    draw();
    d()->EndScene();
    return dev.Frame();
  }

  OffscreenDevice dev;
  CVantorControl c;
};

TEST(VantorTextNoDevice, FontsAndTheBackBufferNeedTheDevice) {
  CVantorControl c;
  const D3DCOLOR white = 0xFFFFFFFF;
  EXPECT_EQ(c.SetFont(0, "Alias", 12, &white), VNT_ERR_NOTINITIALISED);
  EXPECT_EQ(c.pFont[0], nullptr);
  HDC dc = reinterpret_cast<HDC>(&c);
  EXPECT_EQ(c.GetBackBufferDC(&dc), VNT_ERR_NODEVICE);
  EXPECT_EQ(c.ReleaseBackBufferDC(nullptr), VNT_ERR_NODEVICE);
  c.RestoreFonts();  // no fonts: nothing happens
  c.DeleteFonts();
  EXPECT_EQ(c.ShowText(0, 0, 0, "x"), VNT_ERR_NULL);
}

TEST_F(VantorText, SlotsAreCheckedAndEmptySlotsRefused) {
  const D3DCOLOR white = 0xFFFFFFFF;
  const D3DXMATRIX world = Translation(0, 0, 10);
  const D3DXVECTOR3 v(1, 2, 3);
  for (int slot : {-1, 10, 1000}) {
    EXPECT_EQ(c.SetFont(slot, "Alias", 12, &white), VNT_ERR_OVERFLOW);
    EXPECT_EQ(c.ShowText(slot, 0, 0, "x"), VNT_ERR_OVERFLOW);
    EXPECT_EQ(c.ShowVector(slot, 0, 0, &v), VNT_ERR_OVERFLOW);
    EXPECT_EQ(c.Show3DText(slot, &world, "x", 0), VNT_ERR_OVERFLOW);
  }
  EXPECT_NE(std::strstr(GetErrorText(), "[CVantorControl::Show3DText()]"), nullptr);
  EXPECT_EQ(c.ShowText(5, 0, 0, "x"), VNT_ERR_NULL);
  EXPECT_EQ(c.ShowVector(5, 0, 0, &v), VNT_ERR_NULL);
  EXPECT_EQ(c.Show3DText(5, &world, "x", 0), VNT_ERR_NULL);
  EXPECT_EQ(c.SetFont(2, nullptr, 12, &white), VNT_ERR_INVALIDARG);
  EXPECT_EQ(c.SetFont(2, "Alias", 12, nullptr), VNT_ERR_INVALIDARG);
  EXPECT_EQ(c.ShowVector(0, 0, 0, nullptr), VNT_ERR_INVALIDARG);
  EXPECT_EQ(c.pFont[2], nullptr);
}

TEST_F(VantorText, SetFontReplacesTheSlotsFontAndRefusesOneThatCannotDraw) {
  const D3DCOLOR red = 0xFFFF0000;
  ASSERT_EQ(c.SetFont(0, "Alias", 20, &red), VNT_OK);
  EXPECT_EQ(c.pFont[0]->dwHeight, 20u);
  EXPECT_EQ(c.pFont[0]->dwFontFlags, DWORD(VNT_FONT_BOLD));
  EXPECT_EQ(c.dwFontColor[0], red);
  // Too big to rasterise: the slot stays empty rather than holding a font
  // that draws nothing.
  EXPECT_EQ(c.SetFont(0, "Alias", 5000, &red), VNT_ERR_FAIL);
  EXPECT_EQ(c.pFont[0], nullptr);
  EXPECT_EQ(c.ShowText(0, 0, 0, "x"), VNT_ERR_NULL);
}

TEST_F(VantorText, ShowTextDrawsInTheSlotsColour) {
  const auto shown = Drawn([&] { EXPECT_EQ(c.ShowText(1, 20, 30, "Stage"), S_OK); });
  const auto direct = Drawn([&] { c.pFont[1]->DrawText(20, 30, 0xC8C8C8C8, "Stage"); });
  EXPECT_TRUE(shown == direct);
  int lit = 0;
  for (DWORD p : shown) lit += p != 0;
  EXPECT_GT(lit, 50);
}

TEST_F(VantorText, ShowVectorFormatsSixPlacesAndCutsAt51Characters) {
  const D3DXVECTOR3 v(1.0f, 2.5f, -3.0f);
  EXPECT_TRUE(Drawn([&] { EXPECT_EQ(c.ShowVector(0, 5, 5, &v), S_OK); }) ==
              Drawn([&] { c.ShowText(0, 5, 5, "X:1.000000 Y:2.500000 Z:-3.000000"); }));
  const D3DXVECTOR3 big(1e30f, -1e30f, 3e38f);
  char full[256];
  std::snprintf(full, sizeof full, "X:%f Y:%f Z:%f", big.x, big.y, big.z);
  ASSERT_GT(std::strlen(full), 51u);
  const std::string cut(full, 51);
  EXPECT_TRUE(Drawn([&] { EXPECT_EQ(c.ShowVector(0, 5, 5, &big), S_OK); }) ==
              Drawn([&] { c.ShowText(0, 5, 5, cut.c_str()); }));
}

TEST_F(VantorText, Show3DTextChecksItsArgumentsInOrder) {
  const D3DXMATRIX world = Translation(0, 0, 10);
  EXPECT_EQ(c.Show3DText(0, nullptr, "x", 0), VNT_ERR_INVALIDARG);
  EXPECT_STREQ(GetErrorText(), "参数pmatWorld不能为NULL.[CVantorControl::Show3DText()]");
  EXPECT_EQ(c.Show3DText(0, &world, nullptr, 0), VNT_WARN_RETURNED);
  EXPECT_STREQ(GetErrorText(), "警告:参数str为NULL,此函数直接返回.[CVantorControl::Show3DText()]");
  EXPECT_EQ(c.Show3DText(10, nullptr, nullptr, 0), VNT_ERR_OVERFLOW);
  EXPECT_STREQ(GetErrorText(), "参数iNO导致溢出.[CVantorControl::Show3DText()]");
  // After the textures are gone the draw fails and says so.
  c.DeleteFonts();
  EXPECT_EQ(c.Show3DText(1, &world, "x", VNT_3DTEXT_FIXEDVIEW), VNT_ERR_FAIL);
  EXPECT_STREQ(GetErrorText(), "未知错误.[CVantorControl::Show3DText()]");
  EXPECT_EQ(Rs(D3DRS_ZENABLE), DWORD(TRUE));
  EXPECT_EQ(c.ShowText(0, 0, 0, "x"), E_FAIL);
  c.RestoreFonts();  // without a device the fonts only report failure
}

TEST_F(VantorText, FixedViewBannersAreCentredAndTheCameraIsRestored) {
  D3DXMATRIX view, proj;
  const D3DXVECTOR3 eye(5, 6, 7), at(0, 0, 0), up(0, 1, 0);
  D3DXMatrixLookAtLH(&view, &eye, &at, &up);
  D3DXMatrixPerspectiveFovLH(&proj, 0.7f, 1.33f, 1.0f, 500.0f);
  d()->SetTransform(D3DTS_VIEW, &view);
  d()->SetTransform(D3DTS_PROJECTION, &proj);
  d()->SetRenderState(D3DRS_LIGHTING, FALSE);
  const D3DXMATRIX world = Translation(0, 0, 10);
  const auto frame = Drawn([&] {
    EXPECT_EQ(c.Show3DText(1, &world, "Mission 12", VNT_3DTEXT_FIXEDVIEW | VNT_3DTEXT_NOZ), VNT_OK);
  });
  EXPECT_TRUE(Same(dev.Transform(D3DTS_VIEW), view));
  EXPECT_TRUE(Same(dev.Transform(D3DTS_PROJECTION), proj));
  EXPECT_TRUE(Same(dev.Transform(D3DTS_WORLD), world));
  EXPECT_EQ(Rs(D3DRS_LIGHTING), DWORD(FALSE));
  EXPECT_EQ(Rs(D3DRS_ZENABLE), DWORD(TRUE));
  EXPECT_EQ(Rs(D3DRS_ZWRITEENABLE), DWORD(TRUE));
  EXPECT_EQ(Rs(D3DRS_CULLMODE), DWORD(D3DCULL_CCW));

  // The text sits in the middle of the 640 x 480 frame. The fixed view
  // looks down +z with a 90-degree field and aspect 1, so at distance 10 a
  // world unit spans 32 pixels across; 10 atlas texels make a unit.
  int left = 640, right = -1, top = 480, bottom = -1;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x)
      if (frame[size_t(y) * 640 + x]) {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
  ASSERT_GE(right, left);
  SIZE extent;
  c.pFont[1]->GetTextExtent("Mission 12", &extent);
  EXPECT_NEAR((left + right) / 2.0, 320.0, 3.0);
  EXPECT_NEAR((top + bottom) / 2.0, 240.0, 6.0);
  EXPECT_NEAR(right + 1 - left, 3.2 * extent.cx, 4 * 3.2);  // less the side bearings
}

TEST_F(VantorText, Show3DTextWithoutFlagsKeepsLightingAndTheCamera) {
  D3DXMATRIX view, proj;
  D3DXMatrixIdentity(&view);
  D3DXMatrixPerspectiveFovLH(&proj, 1.0f, 1.33f, 1.0f, 100.0f);
  d()->SetTransform(D3DTS_VIEW, &view);
  d()->SetTransform(D3DTS_PROJECTION, &proj);
  const D3DXMATRIX world = Translation(0, 0, 20);
  for (DWORD lighting : {DWORD(FALSE), DWORD(TRUE)}) {
    d()->SetRenderState(D3DRS_LIGHTING, lighting);
    d()->SetRenderState(D3DRS_ZENABLE, FALSE);
    d()->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    d()->BeginScene();
    EXPECT_EQ(c.Show3DText(0, &world, "The End", 0), VNT_OK);
    d()->EndScene();
    EXPECT_EQ(Rs(D3DRS_LIGHTING), lighting);
    EXPECT_EQ(Rs(D3DRS_ZENABLE), DWORD(TRUE));
    EXPECT_EQ(Rs(D3DRS_ZWRITEENABLE), DWORD(TRUE));
    EXPECT_TRUE(Same(dev.Transform(D3DTS_PROJECTION), proj));
  }
  d()->SetRenderState(D3DRS_LIGHTING, FALSE);
  EXPECT_EQ(c.Show3DText(0, &world, "x", VNT_3DTEXT_LIGHTING), VNT_OK);
  EXPECT_EQ(Rs(D3DRS_LIGHTING), DWORD(TRUE));  // it stays on
}

// The battle map's circle, drawn as the game draws it.
void DrawEnemyCircle(CVantorControl& c, HDC* pdc, int result) {
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 255, 0));
  LOGBRUSH lb = {BS_HOLLOW, 0, 0};
  HBRUSH brush = CreateBrushIndirect(&lb);
  EXPECT_EQ(c.GetBackBufferDC(pdc), result);
  HGDIOBJ oldPen = SelectObject(*pdc, pen);
  HGDIOBJ oldBrush = SelectObject(*pdc, brush);
  Ellipse(*pdc, 300, 220, 340, 260);
  SelectObject(*pdc, oldPen);
  SelectObject(*pdc, oldBrush);
  EXPECT_TRUE(DeleteObject(pen));
  EXPECT_TRUE(DeleteObject(brush));
}

TEST_F(VantorText, TheBattleMapDrawsOnTheBackBuffer) {
  dev.Clear(0xFF000000);
  HDC dc = nullptr;
  DrawEnemyCircle(c, &dc, VNT_OK);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(c.ReleaseBackBufferDC(dc), D3D_OK);
  EXPECT_EQ(dev.Pixel(300, 240), 0x00FF00u);
  EXPECT_EQ(dev.Pixel(339, 240), 0x00FF00u);
  EXPECT_EQ(dev.Pixel(320, 220), 0x00FF00u);
  EXPECT_EQ(dev.Pixel(320, 240), 0u);
  EXPECT_EQ(dev.Pixel(340, 240), 0u);
  EXPECT_EQ(c.GetBackBufferDC(nullptr), VNT_ERR_FAIL);
  EXPECT_NE(c.ReleaseBackBufferDC(dc), D3D_OK);  // already given back
}

// The game's banners, 3D text of its font slot under the fixed view at the
// distances the game gives them, fit every display mode the adapter lists
// with a twentieth of the width spare on each side. The fixed view's aspect
// is 1, so a banner spans the same share of any screen; the game's face
// decides whether "Mission Complete" fits.
TEST(VantorTextBanners, TheGamesBannersFitEveryModeWithAMargin) {
  const struct {
    const char* text;
    float z;
  } kBanners[] = {{"Mission Complete", 10}, {"Mission 36", 10},       {"GAME OVER", 10},
                  {"The End", 15},          {"Quit Game?(Y/N)", 15}, {"Loading...", 20}};
  IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
  ASSERT_NE(d3d, nullptr);
  std::vector<D3DDISPLAYMODE> modes(d3d->GetAdapterModeCount(D3DADAPTER_DEFAULT, D3DFMT_X8R8G8B8));
  for (UINT i = 0; i < modes.size(); ++i)
    ASSERT_EQ(d3d->EnumAdapterModes(D3DADAPTER_DEFAULT, D3DFMT_X8R8G8B8, i, &modes[i]), D3D_OK);
  d3d->Release();
  ASSERT_FALSE(modes.empty());
  for (const D3DDISPLAYMODE& mode : modes) {
    const int w = int(mode.Width), h = int(mode.Height);
    OffscreenDevice dev(mode.Width, mode.Height, false);
    ASSERT_NE(dev.get(), nullptr) << w << " x " << h;
    CVantorControl c;
    c.SetDevice(dev.get());
    const D3DCOLOR grey = 0xC8C8C8C8;
    ASSERT_EQ(c.SetFont(1, "Alias", 15, &grey), VNT_OK);
    dev.get()->SetRenderState(D3DRS_LIGHTING, FALSE);
    for (const auto& b : kBanners) {
      D3DXMATRIX world;
      D3DXMatrixTranslation(&world, 0, 0, b.z);
      dev.Clear(0xFF000000);
      dev.get()->BeginScene();
      EXPECT_EQ(c.Show3DText(1, &world, b.text, VNT_3DTEXT_FIXEDVIEW | VNT_3DTEXT_NOZ), VNT_OK);
      dev.get()->EndScene();
      const std::vector<D3DCOLOR> frame = dev.Frame();
      ASSERT_EQ(frame.size(), size_t(w) * size_t(h));
      int left = w, right = -1;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          if (frame[size_t(y) * size_t(w) + size_t(x)]) left = std::min(left, x), right = std::max(right, x);
      ASSERT_GE(right, left) << b.text << " drew nothing at " << w << " x " << h;
      EXPECT_GE(left, w / 20) << b.text << " at " << w << " x " << h << ": " << right + 1 - left << " pixels wide";
      EXPECT_LT(right, w - w / 20) << b.text << " at " << w << " x " << h << ": " << right + 1 - left
                                   << " pixels wide";
    }
  }
}

TEST(VantorTextBackBuffer, AFailedDcIsNullAndTheMapDrawsNothing) {
  // GDI does not draw on surfaces with alpha: the device gives no DC.
  OffscreenDevice dev(D3DFMT_A8R8G8B8);
  ASSERT_NE(dev.get(), nullptr);
  CVantorControl c;
  c.SetDevice(dev.get());
  dev.Clear(0xFF000000);
  HDC dc = reinterpret_cast<HDC>(&c);  // the call must not leave this behind
  DrawEnemyCircle(c, &dc, VNT_ERR_FAIL);
  EXPECT_EQ(dc, nullptr);
  EXPECT_NE(c.ReleaseBackBufferDC(dc), D3D_OK);
  EXPECT_EQ(dev.Pixel(300, 240), 0u);
}

}  // namespace
