// The sun's glare on every stage with a sun, as the game draws it over the
// stage's own sky and land: seen where the sun mostly stands, away from the
// screen's centre, the light it adds is a warm white; there and at the
// centre it stays around the sun, and nothing it lights turns magenta.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "game_process.h"

namespace {

struct Shot {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
  const unsigned char* At(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

// The back buffer as red, green and blue bytes.
Shot ReadBackBuffer() {
  Shot s;
  IDirect3DSurface9* bb = nullptr;
  if (FAILED(GameDevice()->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb))) return s;
  D3DSURFACE_DESC desc;
  D3DLOCKED_RECT lr;
  if (SUCCEEDED(bb->GetDesc(&desc)) && SUCCEEDED(bb->LockRect(&lr, nullptr, D3DLOCK_READONLY))) {
    s.width = static_cast<int>(desc.Width);
    s.height = static_cast<int>(desc.Height);
    s.rgb.resize(static_cast<size_t>(s.width) * s.height * 3);
    for (int y = 0; y < s.height; ++y)
      for (int x = 0; x < s.width; ++x) {
        DWORD c = 0;
        std::memcpy(&c, static_cast<const BYTE*>(lr.pBits) + y * lr.Pitch + x * 4, 4);
        unsigned char* p = &s.rgb[(static_cast<size_t>(y) * s.width + x) * 3];
        p[0] = static_cast<unsigned char>(c >> 16);
        p[1] = static_cast<unsigned char>(c >> 8);
        p[2] = static_cast<unsigned char>(c);
      }
    bb->UnlockRect();
  }
  bb->Release();
  return s;
}

// Green well under both red and blue.
bool Magenta(const unsigned char* p) { return p[1] + 16 < std::min(p[0], p[2]); }

// What the glare adds to the current view: the frame drawn with it less the
// same frame drawn without it.
struct Glare {
  double added[3] = {0, 0, 0};  // mean light added where it shows and nothing saturates
  int shown = 0;                // pixels it brightens visibly
  int magenta = 0;              // pixels it turns magenta
  int pixels = 0;
};

Glare Measure() {
  GameProcess::Get().Frame();
  const Shot lit = ReadBackBuffer();
  g_bSunVisible = FALSE;
  GameProcess::Get().Frame();
  const Shot plain = ReadBackBuffer();
  g_bSunVisible = TRUE;
  Glare g;
  if (lit.width == 0 || lit.width != plain.width || lit.height != plain.height) return g;
  g.pixels = lit.width * lit.height;
  double sum[3] = {0, 0, 0};
  int n = 0;
  for (int y = 0; y < lit.height; ++y)
    for (int x = 0; x < lit.width; ++x) {
      const unsigned char *a = lit.At(x, y), *b = plain.At(x, y);
      const int d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
      if (d[0] + d[1] + d[2] < 24) continue;
      ++g.shown;
      if (Magenta(a) && !Magenta(b)) ++g.magenta;
      if (std::max({a[0], a[1], a[2]}) >= 250) continue;
      for (int i = 0; i < 3; ++i) sum[i] += d[i];
      ++n;
    }
  for (int i = 0; i < 3; ++i) g.added[i] = n ? sum[i] / n : 0;
  return g;
}

// Looks from high over the hills along the direction `dir`.
void LookAlong(const D3DXVECTOR3& dir) {
  const D3DXVECTOR3 eye(0, 400, 0), at = eye + 100.0f * dir;
  g_Control.SetCamera(&eye, &at);
  g_Control.ApplyCamera();
}

TEST(SunGlare, OnEveryStageAWarmWhiteThatStaysAroundTheSun) {
  GameProcess& game = GameProcess::Get();
  ASSERT_TRUE(game.ready());
  int sunny = 0;
  for (int n = 1; n <= 36; ++n) {
    game.StartStage(n);
    if (!g_bSunVisible) continue;
    ++sunny;
    SCOPED_TRACE("stage " + std::to_string(n));
    game.app().m_iMissionFrame = 1000;  // the stage's banner has gone
    D3DXVECTOR3 toSun(SunPos.x, SunPos.y, SunPos.z), up(0, 1, 0), side;
    D3DXVec3Normalize(&toSun, &toSun);
    D3DXVec3Cross(&side, &up, &toSun);
    D3DXVec3Normalize(&side, &side);

    // Some 24 degrees beside the sun: it stands well off the centre,
    // where the glare's green and blue are at their least.
    LookAlong(toSun - 0.45f * side);
    const D3DXVECTOR3* s = g_Control.ConvertPoint(&toSun, 1, TRUE);
    ASSERT_NE(s, nullptr);
    int w = 0, h = 0;
    g_Control.GetOption(VNT_OPTION_DISPLAYSIZE, &w, &h);
    ASSERT_GT(s->z, 0.0f) << "the sun is in view";
    ASSERT_GT(std::hypot(s->x - w / 2, s->y - h / 2), 155.0f) << "the sun stands off the centre";
    const Glare off = Measure();
    ASSERT_GT(off.pixels, 0);
    EXPECT_EQ(off.magenta, 0) << "pixels the glare turns magenta";
    // A warm white: red a little over green, blue the least.
    const double r = off.added[0], g = off.added[1], b = off.added[2];
    EXPECT_GT(g, 10.0) << "the glare shows";
    EXPECT_GE(r, g) << r << ", " << g << ", " << b;
    EXPECT_GE(g, 0.6 * r) << r << ", " << g << ", " << b;
    EXPECT_GE(g, b) << r << ", " << g << ", " << b;
    EXPECT_LT(off.shown, off.pixels / 5) << off.shown << " of " << off.pixels << " pixels brightened";

    // Straight at the sun the glare is at its brightest.
    LookAlong(toSun);
    const Glare centre = Measure();
    EXPECT_EQ(centre.magenta, 0) << "pixels the glare turns magenta at the centre";
    EXPECT_LT(centre.shown, centre.pixels / 5) << centre.shown << " of " << centre.pixels << " pixels brightened";
  }
  EXPECT_GT(sunny, 20);
}

}  // namespace
