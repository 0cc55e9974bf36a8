// CVantorImage on a full-screen 800 x 600 device (its display mode is its
// own size, as the game's is): placement, zoom and rotation, the pixels an
// image covers, blending, the shadow overlay, digit counters (targets,
// rolling, sheets), the cursor, mouse events and the states every draw
// leaves behind.
#include <gtest/gtest.h>

#include <SDL.h>
#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "VantorImage.h"
#include "VantorInput.h"
#include "VantorTextures.h"
#include "image_bytes.h"
#include "in_folder.h"
#include "offscreen_device.h"
#include "platform_testing.h"

using namespace image_bytes;

namespace {

constexpr int kW = 800, kH = 600;
constexpr D3DCOLOR kBack = 0xFF203040;

struct Corners {
  float x[4], y[4];  // top-left, top-right, bottom-left, bottom-right
};

Corners QuadOf(const CVantorImage& img) {
  Corners c = {};
  void* data = nullptr;
  if (!img.pVertexBuffer || FAILED(img.pVertexBuffer->Lock(0, 0, &data, D3DLOCK_READONLY))) return c;
  const VNT_IMAGE_VERTEX* v = static_cast<const VNT_IMAGE_VERTEX*>(data);
  const int index[4] = {0, 1, 2, 4};
  for (int k = 0; k < 4; ++k) {
    c.x[k] = v[index[k]].x;
    c.y[k] = v[index[k]].y;
  }
  img.pVertexBuffer->Unlock();
  return c;
}

void ExpectRect(const RECT& r, LONG l, LONG t, LONG rr, LONG b) {
  EXPECT_EQ(r.left, l);
  EXPECT_EQ(r.top, t);
  EXPECT_EQ(r.right, rr);
  EXPECT_EQ(r.bottom, b);
}

void ExpectQuad(const CVantorImage& img, float l, float t, float r, float b) {
  const Corners c = QuadOf(img);
  EXPECT_EQ(c.x[0], l);
  EXPECT_EQ(c.y[0], t);
  EXPECT_EQ(c.x[3], r);
  EXPECT_EQ(c.y[3], b);
  EXPECT_EQ(c.x[1], r);
  EXPECT_EQ(c.y[2], b);
}

class ImageTest : public SharedDeviceTest<InFolder, kW, kH, false> {
 protected:
  void SetUp() override {
    InFolder::SetUp();
    ASSERT_NE(dev(), nullptr);
    D3DDISPLAYMODE mode;
    ASSERT_EQ(dev()->GetDisplayMode(0, &mode), D3D_OK);
    ASSERT_EQ(mode.Width, static_cast<UINT>(kW));
    ASSERT_EQ(mode.Height, static_cast<UINT>(kH));
    dev()->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    dev()->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    dev()->SetRenderState(D3DRS_STENCILENABLE, FALSE);
    dev()->SetRenderState(D3DRS_FOGENABLE, FALSE);
    dev()->SetTexture(0, nullptr);
    SetErrorText("", nullptr);
  }

  static RECT Rect(LONG l, LONG t, LONG r, LONG b) { return RECT{l, t, r, b}; }
  static void Frame(CVantorImage& img) {
    device_->Clear(kBack);
    dev()->BeginScene();
    img.Draw(nullptr);
    dev()->EndScene();
  }
  static D3DCOLOR Px(int x, int y) { return device_->Pixel(x, y); }

  // Moves the cursor to window pixel (x, y) of the device's window, as
  // the window system's motion event would.
  static void MoveCursor(int x, int y) {
    ASSERT_TRUE(platform_testing::PlaceCursor(device_->window(), x, y));
    SDL_FlushEvent(SDL_MOUSEMOTION);
  }
  // The size of the device's window.
  static void WindowSize(int* width, int* height) {
    RECT client = {};
    ASSERT_TRUE(GetClientRect(device_->window(), &client));
    *width = client.right;
    *height = client.bottom;
  }
};

// The game's HUD placements and the edge cases of alignment; each image
// covers exactly the pixels of its rectangle.
TEST_F(ImageTest, PlacementTable) {
  struct Row {
    const char* name;
    LONG w, h;
    int x, y, dx, dy;
    RECT want;
  };
  const Row rows[] = {
      {"right bottom", 100, 50, VNT_ALIGN_RIGHT, VNT_ALIGN_BOTTOM, 0, 0, {700, 550, 800, 600}},
      {"bottom less 30", 100, 50, 5, VNT_ALIGN_BOTTOM, 0, -30, {5, 520, 105, 570}},
      {"odd width centred", 101, 20, VNT_ALIGN_CENTER_X, VNT_ALIGN_CENTER_Y, 0, 0, {349, 290, 450, 310}},
      {"radar", 128, 128, VNT_ALIGN_RIGHT, 0, 0, 0, {672, 0, 800, 128}},
      {"mirror", 200, 100, VNT_ALIGN_CENTER_X, 0, 0, 0, {300, 0, 500, 100}},
      {"centre sight", 16, 16, VNT_ALIGN_CENTER_X, VNT_ALIGN_CENTER_Y, 0, 0, {392, 292, 408, 308}},
      {"crosshair", 13, 13, VNT_ALIGN_CENTER_X, VNT_ALIGN_CENTER_Y, 0, 0, {393, 293, 406, 306}},
      {"ammunition", 120, 24, 5, VNT_ALIGN_BOTTOM, 0, -30, {5, 546, 125, 570}},
      {"missiles", 60, 24, 150, VNT_ALIGN_BOTTOM, 0, -30, {150, 546, 210, 570}},
      {"health", 100, 10, 5, VNT_ALIGN_BOTTOM, 0, -5, {5, 585, 105, 595}},
      {"offsets", 10, 10, 20, 30, -5, 7, {15, 37, 25, 47}},
      {"whole screen", kW, kH, 0, 0, 0, 0, {0, 0, kW, kH}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    CVantorImage img;
    const RECT at = Rect(0, 0, r.w, r.h);
    ASSERT_EQ(img.CreateImage(dev(), &at, 0xFFFF0000, 1, 1, 0), VNT_OK);
    ASSERT_EQ(img.SetPosition(r.x, r.y, r.dx, r.dy), VNT_OK);
    const RECT& s = img.rcScreen;
    ExpectRect(s, r.want.left, r.want.top, r.want.right, r.want.bottom);
    ExpectQuad(img, static_cast<float>(s.left), static_cast<float>(s.top), static_cast<float>(s.right),
               static_cast<float>(s.bottom));
    Frame(img);
    EXPECT_EQ(Px(s.left, s.top), 0xFF0000u);
    EXPECT_EQ(Px(s.right - 1, s.top), 0xFF0000u);
    EXPECT_EQ(Px(s.left, s.bottom - 1), 0xFF0000u);
    EXPECT_EQ(Px(s.right - 1, s.bottom - 1), 0xFF0000u);
    if (s.left > 0) {
      EXPECT_EQ(Px(s.left - 1, s.top), kBack & 0xFFFFFF);
    }
    if (s.top > 0) {
      EXPECT_EQ(Px(s.left, s.top - 1), kBack & 0xFFFFFF);
    }
    if (s.right < kW) {
      EXPECT_EQ(Px(s.right, s.bottom - 1), kBack & 0xFFFFFF);
    }
    if (s.bottom < kH) {
      EXPECT_EQ(Px(s.right - 1, s.bottom), kBack & 0xFFFFFF);
    }
  }
}

TEST_F(ImageTest, QuadVerticesAndTextureExtent) {
  CVantorImage img;
  const RECT at = Rect(10, 20, 30, 60);
  ASSERT_EQ(img.CreateImage(dev(), &at, 0x80FF8040, 0.5f, 0.25f, 0), VNT_OK);
  D3DVERTEXBUFFER_DESC desc;
  img.pVertexBuffer->GetDesc(&desc);
  EXPECT_EQ(desc.Size, 168u);
  EXPECT_EQ(desc.FVF, 0x144u);
  EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);
  void* data = nullptr;
  ASSERT_EQ(img.pVertexBuffer->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
  const VNT_IMAGE_VERTEX* v = static_cast<const VNT_IMAGE_VERTEX*>(data);
  const VNT_IMAGE_VERTEX want[6] = {{10, 20, 1, 1, 0x80FF8040, 0, 0},       {30, 20, 1, 1, 0x80FF8040, 0.5f, 0},
                                    {10, 60, 1, 1, 0x80FF8040, 0, 0.25f},    {30, 20, 1, 1, 0x80FF8040, 0.5f, 0},
                                    {30, 60, 1, 1, 0x80FF8040, 0.5f, 0.25f}, {10, 60, 1, 1, 0x80FF8040, 0, 0.25f}};
  EXPECT_EQ(std::memcmp(v, want, sizeof want), 0);
  img.pVertexBuffer->Unlock();
}

TEST_F(ImageTest, ZoomLastsUntilTheNextRebuild) {
  CVantorImage img;
  const RECT at = Rect(100, 100, 200, 150);
  ASSERT_EQ(img.CreateImage(dev(), &at, 0xFFFFFFFF, 1, 1, 0), VNT_OK);
  ASSERT_EQ(img.SetZoom(2, 2), VNT_OK);
  ExpectQuad(img, 50, 75, 250, 175);
  ExpectRect(img.rcScreen, 100, 100, 200, 150);
  Frame(img);
  ExpectQuad(img, 50, 75, 250, 175);
  EXPECT_EQ(Px(50, 75), 0xFFFFFFu);
  EXPECT_EQ(Px(249, 174), 0xFFFFFFu);
  ASSERT_EQ(img.SetPosition(100, 100, 0, 0), VNT_OK);
  ExpectQuad(img, 100, 100, 200, 150);
}

TEST_F(ImageTest, RotationTurnsClockwiseAboutTheCentre) {
  CVantorImage img;
  const RECT at = Rect(100, 100, 200, 150);
  ASSERT_EQ(img.CreateImage(dev(), &at, 0xFFFFFFFF, 1, 1, 0), VNT_OK);
  ASSERT_EQ(img.SetRotation(1.5707963f), VNT_OK);
  const Corners c = QuadOf(img);
  const float want[4][2] = {{175, 75}, {175, 175}, {125, 75}, {125, 175}};
  for (int k = 0; k < 4; ++k) {
    EXPECT_NEAR(c.x[k], want[k][0], 1.f) << k;
    EXPECT_NEAR(c.y[k], want[k][1], 1.f) << k;
  }
  // A counter does not turn.
  CVantorImage group;
  ASSERT_EQ(group.CreateImage(dev(), &at, 0xFFFFFFFF, 1, 1, VNT_IMAGE_GROUP), VNT_OK);
  EXPECT_EQ(group.SetRotation(1.f), VNT_OK);
  EXPECT_FALSE(group.bFreeCorners);
}

// Additive, drawn twice: the colour lands twice on black.
TEST_F(ImageTest, AdditiveDoubleBlending) {
  CVantorImage img;
  const RECT at = Rect(0, 0, 80, 80);
  ASSERT_EQ(img.CreateImage(dev(), &at, 0xFF500A0A, 1, 1, VNT_IMAGE_ADDITIVE | VNT_IMAGE_DOUBLE), VNT_OK);
  device_->Clear(0xFF000000);
  dev()->BeginScene();
  img.Draw(nullptr);
  dev()->EndScene();
  EXPECT_EQ(Px(40, 40), 0xA01414u);
}

// The shadow overlay covers the display and darkens where stencil >= 1.
TEST_F(ImageTest, ShadowOverlayDarkensStencilledPixels) {
  CVantorImage img;
  ASSERT_EQ(img.CreateImage(dev(), nullptr, 0x80000000, 1, 1, VNT_IMAGE_SHADOW), VNT_OK);
  ExpectQuad(img, 0, 0, kW, kH);
  dev()->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_STENCIL | D3DCLEAR_ZBUFFER, 0xFFC8C8C8, 1.f, 0);
  dev()->BeginScene();
  // Stencil 1 in (100, 100)-(200, 200), colour untouched.
  dev()->SetRenderState(D3DRS_STENCILENABLE, TRUE);
  dev()->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
  dev()->SetRenderState(D3DRS_STENCILREF, 1);
  dev()->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE);
  dev()->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
  struct V {
    float x, y, z, rhw;
    D3DCOLOR c;
    float u, v;
  };
  const V q[4] = {{100, 100, 0.5f, 1, 0, 0, 0}, {200, 100, 0.5f, 1, 0, 0, 0}, {100, 200, 0.5f, 1, 0, 0, 0},
                  {200, 200, 0.5f, 1, 0, 0, 0}};
  dev()->SetFVF(VNT_IMAGE_FVF);
  dev()->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(V));
  dev()->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
  dev()->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
  img.Draw(nullptr);
  dev()->EndScene();
  EXPECT_EQ(Px(150, 150), 0x646464u);
  EXPECT_EQ(Px(100, 100), 0x646464u);
  EXPECT_EQ(Px(199, 199), 0x646464u);
  EXPECT_EQ(Px(99, 150), 0xC8C8C8u);
  EXPECT_EQ(Px(200, 150), 0xC8C8C8u);
  EXPECT_EQ(Px(5, 5), 0xC8C8C8u);
}

// Whatever the flags, a draw leaves depth test and writes on, blending and
// stencil off and fog as it found it; the alpha test stays as set.
TEST_F(ImageTest, StatesAfterEveryDraw) {
  const DWORD flags[] = {0,
                         VNT_IMAGE_ALPHATEST,
                         VNT_IMAGE_ADDITIVE,
                         VNT_IMAGE_KEEPZ,
                         VNT_IMAGE_DOUBLE,
                         VNT_IMAGE_SHADOW,
                         VNT_IMAGE_ALPHATEST | VNT_IMAGE_ADDITIVE | VNT_IMAGE_GROUP | VNT_IMAGE_ROLL};
  CVantorTextures tex;
  ASSERT_EQ(tex.Initialize(dev(), 2), VNT_OK);
  ASSERT_TRUE(WriteFile("dia.bmp", Bmp24(64, 16, std::vector<uint32_t>(64 * 16, 0xFF00FF00))));
  ASSERT_EQ(tex.Add("dia.bmp", nullptr, 0xFF000000, 1, 4, 16, D3DX_FILTER_NONE, 0), VNT_OK);
  for (DWORD f : flags)
    for (DWORD fog : {FALSE, TRUE}) {
      SCOPED_TRACE(::testing::Message() << "flags " << f << " fog " << fog);
      CVantorImage img;
      const RECT at = Rect(10, 10, 130, 34);
      ASSERT_EQ(img.CreateImage(dev(), &at, 0xFF00FF00, 1, 1, f), VNT_OK);
      if (f & VNT_IMAGE_GROUP) {
        img.CreateNumber(4, 5, -1, 2, &tex, "dia");
        img.SetNumber(42);
      }
      dev()->SetRenderState(D3DRS_FOGENABLE, fog);
      dev()->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
      dev()->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
      dev()->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
      dev()->SetRenderState(D3DRS_STENCILENABLE, TRUE);
      dev()->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
      dev()->BeginScene();
      EXPECT_EQ(img.Draw(nullptr), VNT_OK);
      dev()->EndScene();
      DWORD v = 0;
      dev()->GetRenderState(D3DRS_ZENABLE, &v);
      EXPECT_EQ(v, static_cast<DWORD>(D3DZB_TRUE));
      dev()->GetRenderState(D3DRS_ZWRITEENABLE, &v);
      EXPECT_EQ(v, static_cast<DWORD>(TRUE));
      dev()->GetRenderState(D3DRS_ALPHABLENDENABLE, &v);
      EXPECT_EQ(v, static_cast<DWORD>(FALSE));
      dev()->GetRenderState(D3DRS_STENCILENABLE, &v);
      EXPECT_EQ(v, static_cast<DWORD>(FALSE));
      dev()->GetRenderState(D3DRS_FOGENABLE, &v);
      EXPECT_EQ(v, fog);
      dev()->GetRenderState(D3DRS_ALPHATESTENABLE, &v);
      EXPECT_EQ(v, (f & VNT_IMAGE_ALPHATEST) ? static_cast<DWORD>(TRUE) : static_cast<DWORD>(FALSE));
    }
  dev()->SetRenderState(D3DRS_FOGENABLE, FALSE);
  dev()->SetTexture(0, nullptr);
}

TEST_F(ImageTest, DrawWithoutQuadOrDevice) {
  CVantorImage img;
  EXPECT_EQ(img.Draw(nullptr), VNT_ERR_NULL);
  EXPECT_STREQ(GetErrorText(), "数据无效,请确保CVantorImage::CreateImage()调用正确.[CVantorImage::Draw()]");
  EXPECT_EQ(img.SetPosition(1, 2, 0, 0), VNT_ERR_NODEVICE);
  const RECT at = Rect(0, 0, 10, 10);
  EXPECT_EQ(img.CreateImage(nullptr, &at, 0, 1, 1, 0), VNT_ERR_INVALIDARG);
  EXPECT_STREQ(GetErrorText(), "参数pDevice不能为NULL.[CVantorImage::CreateImage()]");
  img.bVisible = 0;
  EXPECT_EQ(img.Draw(nullptr), VNT_OK);
}

// ---- Digit counters -------------------------------------------------------------

class CounterTest : public ImageTest {
 protected:
  void SetUp() override {
    ImageTest::SetUp();
    ASSERT_EQ(mkdir("Texture", 0755), 0);
    // The digit sheet: 4 rows of 16 cells of 4 x 6 texels; cell k has red k.
    std::vector<uint32_t> texels(64 * 24);
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 64; ++x) texels[y * 64 + x] = 0xFF00FF00u | (((y / 6) * 16 + x / 4) << 16);
    ASSERT_TRUE(WriteFile("Texture/dia.bmp", Bmp24(64, 24, texels)));
    ASSERT_EQ(tex.Initialize(dev(), 4), VNT_OK);
    tex.SetPath("Texture\\");
    ASSERT_EQ(tex.Add("dia.bmp", nullptr, 0xFF000000, 1, 4, 16, D3DX_FILTER_NONE, 0), VNT_OK);
  }
  // The cell each child's texture shows (its red channel); -1 without one.
  static int Shown(const CVantorImage& counter, DWORD i) {
    IDirect3DTexture9* t = counter.pChild[i] ? counter.pChild[i]->pTexture : nullptr;
    D3DLOCKED_RECT lr;
    if (!t || FAILED(t->LockRect(0, &lr, nullptr, D3DLOCK_READONLY))) return -1;
    uint32_t c;
    std::memcpy(&c, lr.pBits, 4);
    t->UnlockRect(0);
    return static_cast<int>((c >> 16) & 0xFF);
  }
  CVantorTextures tex;
};

TEST_F(CounterTest, TargetsOfTheDigits) {
  CVantorImage counter;
  const RECT at = Rect(0, 0, 120, 24);
  ASSERT_EQ(counter.CreateImage(dev(), &at, 0xFF00FF00, 1, 1, 0x33), VNT_OK);
  counter.CreateNumber(4, 5, -1, 2, &tex, "dia");
  EXPECT_EQ(counter.fFrameCount, 60.f);
  counter.SetNumber(1203);
  EXPECT_EQ(std::vector<float>(counter.fTarget, counter.fTarget + 4), (std::vector<float>{23, 5, 17, 11}));
  counter.SetNumber(7);
  EXPECT_EQ(std::vector<float>(counter.fTarget, counter.fTarget + 4), (std::vector<float>{47, 5, 5, 5}));
  // Children: (w - 3 x spacing) / 4 wide, laid out by Draw, units rightmost.
  ASSERT_EQ(counter.SetPosition(5, VNT_ALIGN_BOTTOM, 0, -30), VNT_OK);
  Frame(counter);
  for (DWORD i = 0; i < 4; ++i) {
    const DWORD k = 3 - i;
    ExpectRect(counter.pChild[i]->rcScreen, static_cast<LONG>(5 + k * 30 + k * 2), 546,
               static_cast<LONG>(5 + k * 30 + k * 2 + 28), 570);
  }
}

TEST_F(CounterTest, RollingDigitsStepThroughTheSheetAndStop) {
  CVantorImage counter;
  const RECT at = Rect(0, 0, 60, 24);
  ASSERT_EQ(counter.CreateImage(dev(), &at, 0xFF00FF00, 1, 1, 0x33), VNT_OK);
  counter.CreateNumber(2, 5, -1, 2, &tex, "dia");
  counter.SetNumber(10);  // targets: units 5, tens 11
  std::vector<int> units;
  for (int n = 0; n < 120 && (counter.fFrame[0] != 5 || counter.fFrame[1] != 11); ++n) {
    Frame(counter);
    units.push_back(static_cast<int>(counter.fFrame[0]));
  }
  ASSERT_GE(units.size(), 3u);
  EXPECT_EQ(units[0], 59);
  EXPECT_EQ(units[1], 58);
  EXPECT_EQ(units.back(), 5);
  EXPECT_EQ(counter.fFrame[1], 11.f);
  EXPECT_EQ(Shown(counter, 0), 5);
  EXPECT_EQ(Shown(counter, 1), 11);
  // At rest nothing moves.
  Frame(counter);
  EXPECT_EQ(counter.fFrame[0], 5.f);
}

// Speeds that are not whole frames, or faster than one frame, stop on the
// target instead of stepping past it for ever; without rolling they jump.
TEST_F(CounterTest, AnySpeedReachesItsTarget) {
  for (float speed : {-1.f, -1.5f, -7.f, 2.5f, 0.f, 100.f})
    for (DWORD flags : {0x33u, 0x13u}) {
      SCOPED_TRACE(::testing::Message() << "speed " << speed << " flags " << flags);
      CVantorImage counter;
      const RECT at = Rect(0, 0, 60, 24);
      ASSERT_EQ(counter.CreateImage(dev(), &at, 0xFF00FF00, 1, 1, flags), VNT_OK);
      counter.CreateNumber(2, 5, speed, 2, &tex, "dia");
      counter.SetNumber(37);
      int draws = 0;
      while (draws < 200 && (counter.fFrame[0] != counter.fTarget[0] || counter.fFrame[1] != counter.fTarget[1])) {
        dev()->BeginScene();
        counter.Draw(nullptr);
        dev()->EndScene();
        ++draws;
      }
      EXPECT_LT(draws, 200);
      if (!(flags & VNT_IMAGE_ROLL)) {
         EXPECT_EQ(draws, 1);
      }
      EXPECT_EQ(Shown(counter, 0), 7 * 6 + 5);
      EXPECT_EQ(Shown(counter, 1), 3 * 6 + 5);
    }
}

TEST_F(CounterTest, DigitCountsAndASecondCounter) {
  CVantorImage counter;
  const RECT at = Rect(0, 0, 120, 24);
  ASSERT_EQ(counter.CreateImage(dev(), &at, 0xFF00FF00, 1, 1, 0x33), VNT_OK);
  counter.CreateNumber(0, 5, -1, 2, &tex, "dia");
  EXPECT_EQ(counter.dwDigits, 0u);
  counter.SetNumber(5);
  EXPECT_EQ(counter.Draw(nullptr), VNT_OK);
  counter.CreateNumber(12, 5, -1, 2, &tex, "dia");
  EXPECT_EQ(counter.dwDigits, 9u);
  counter.SetNumber(-123456789);
  EXPECT_EQ(counter.Draw(nullptr), VNT_OK);
  counter.CreateNumber(3, 0, -1, 0, &tex, "dia");  // replaces the nine children
  EXPECT_EQ(counter.dwDigits, 3u);
  for (DWORD i = 3; i < 9; ++i) EXPECT_EQ(counter.pChild[i], nullptr);
  counter.SetNumber(456);
  for (int n = 0; n < 10; ++n) Frame(counter);
  EXPECT_EQ(Shown(counter, 0), 6);
  EXPECT_EQ(Shown(counter, 2), 4);
  // A colour for every child; the counter keeps its own.
  EXPECT_EQ(counter.SetColor(0xFFFF0000), VNT_OK);
  EXPECT_EQ(counter.pChild[1]->dwColor, 0xFFFF0000u);
  EXPECT_EQ(counter.dwColor, 0xFF00FF00u);
}

// ---- Cursor and mouse -----------------------------------------------------------

// The window of a full-screen device shows the 800 x 600 screen stretched
// over the whole display: the cursor comes back in screen pixels.
TEST_F(ImageTest, CursorInScreenPixelsAndFollowingImages) {
  int ww = 0, wh = 0;
  WindowSize(&ww, &wh);
  ASSERT_GT(ww, 0);
  MoveCursor(ww / 2, wh / 4);
  POINT p = {-1, -1};
  ASSERT_TRUE(GetCursorPos(&p));
  EXPECT_EQ(p.x, (ww / 2) * kW / ww);
  EXPECT_EQ(p.y, (wh / 4) * kH / wh);

  CVantorImage img;
  const RECT at = Rect(0, 0, 16, 16);
  ASSERT_EQ(img.CreateImage(dev(), &at, 0xFFFFFFFF, 1, 1, VNT_IMAGE_CURSOR), VNT_OK);
  Frame(img);
  ExpectRect(img.rcScreen, p.x, p.y, p.x + 16, p.y + 16);
  // A pending angle turns the next draw only.
  ASSERT_EQ(img.SetRotation(1.5707963f), VNT_OK);
  EXPECT_FALSE(img.bFreeCorners);
  Frame(img);
  Corners c = QuadOf(img);
  EXPECT_NEAR(c.x[0], p.x + 16, 1.f);  // top-left turned to the top-right
  EXPECT_NEAR(c.y[0], p.y, 1.f);
  Frame(img);
  c = QuadOf(img);
  EXPECT_EQ(c.x[0], p.x);
  EXPECT_EQ(c.y[0], p.y);
}

std::vector<DWORD> g_events;
void RecordMouse(DWORD events, DWORD user) {
  EXPECT_EQ(user, 77u);
  g_events.push_back(events);
}

TEST_F(ImageTest, MouseOverAndLeaveWithEdgesOutside) {
  int ww = 0, wh = 0;
  WindowSize(&ww, &wh);
  auto moveToScreen = [&](int x, int y) { MoveCursor(x * ww / kW + (ww > kW ? 1 : 0), y * wh / kH + (wh > kH ? 1 : 0)); };
  CVantorImage img;
  const RECT at = Rect(200, 100, 300, 200);
  ASSERT_EQ(img.CreateImage(dev(), &at, 0xFFFFFFFF, 1, 1, 0), VNT_OK);
  img.pMouseCallback = RecordMouse;
  g_events.clear();
  moveToScreen(250, 150);
  img.CheckMouse(nullptr, 77);
  img.CheckMouse(nullptr, 77);
  EXPECT_EQ(img.dwMouseInside, 2u);
  POINT p;
  GetCursorPos(&p);
  ASSERT_EQ(p.x, 250);
  moveToScreen(200, 150);  // on the left edge: outside
  GetCursorPos(&p);
  ASSERT_EQ(p.x, 200);
  img.CheckMouse(nullptr, 77);
  img.CheckMouse(nullptr, 77);
  EXPECT_EQ(g_events, (std::vector<DWORD>{VNT_MOUSE_OVER, VNT_MOUSE_OVER, VNT_MOUSE_LEAVE, 0}));
  EXPECT_EQ(img.dwMouseInside, 0u);
}


// Buttons and wheel come from the input object's last mouse read; a latch
// gives one "up" when a held button is let go.
TEST_F(ImageTest, MouseButtonsAndWheelFromTheInputObject) {
  int ww = 0, wh = 0;
  WindowSize(&ww, &wh);
  CVantorImage img;
  const RECT at = Rect(200, 100, 300, 200);
  ASSERT_EQ(img.CreateImage(dev(), &at, 0xFFFFFFFF, 1, 1, 0), VNT_OK);
  img.pMouseCallback = RecordMouse;
  g_events.clear();
  MoveCursor(250 * ww / kW + (ww > kW ? 1 : 0), 150 * wh / kH + (wh > kH ? 1 : 0));
  CVantorInput input;
  input.m_MouseState.rgbButtons[0] = 0x80;
  input.m_MouseState.rgbButtons[2] = 0x80;
  input.m_MouseState.lZ = 120;
  img.CheckMouse(&input, 77);
  input.m_MouseState.rgbButtons[0] = 0;
  input.m_MouseState.rgbButtons[1] = 0x80;
  input.m_MouseState.lZ = -120;
  img.CheckMouse(&input, 77);
  EXPECT_EQ(g_events, (std::vector<DWORD>{
                          VNT_MOUSE_OVER | VNT_MOUSE_LDOWN | VNT_MOUSE_MDOWN | VNT_MOUSE_WHEELUP,
                          VNT_MOUSE_OVER | VNT_MOUSE_LUP | VNT_MOUSE_RDOWN | VNT_MOUSE_MDOWN | VNT_MOUSE_WHEELDOWN}));
}

}  // namespace
