// The sun's glare on every stage with a sun, as the game draws it over the
// stage's own sky and land: seen where the sun mostly stands, away from the
// screen's centre, the light it adds is a warm white; there and at the
// centre it stays around the sun, and nothing it lights turns magenta.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "../platform/d3dx9/frame_capture.h"
#include "game_process.h"

namespace {

// A pixel's red, green and blue.
struct Rgb {
  int c[3];
  explicit Rgb(uint32_t p)
      : c{static_cast<int>(p >> 16 & 0xff), static_cast<int>(p >> 8 & 0xff), static_cast<int>(p & 0xff)} {}
};

// Green well under both red and blue.
bool Magenta(const Rgb& p) { return p.c[1] + 16 < std::min(p.c[0], p.c[2]); }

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
  const ::Frame lit = Capture(GameDevice());
  g_bSunVisible = FALSE;
  GameProcess::Get().Frame();
  const ::Frame plain = Capture(GameDevice());
  g_bSunVisible = TRUE;
  Glare g;
  if (lit.width == 0 || lit.width != plain.width || lit.height != plain.height) return g;
  g.pixels = static_cast<int>(lit.pixels.size());
  double sum[3] = {0, 0, 0};
  int n = 0;
  for (size_t i = 0; i < lit.pixels.size(); ++i) {
    const Rgb a(lit.pixels[i]), b(plain.pixels[i]);
    const int d[3] = {a.c[0] - b.c[0], a.c[1] - b.c[1], a.c[2] - b.c[2]};
    if (d[0] + d[1] + d[2] < 24) continue;
    ++g.shown;
    if (Magenta(a) && !Magenta(b)) ++g.magenta;
    if (std::max({a.c[0], a.c[1], a.c[2]}) >= 250) continue;
    for (int k = 0; k < 3; ++k) sum[k] += d[k];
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
