// The game's textures (folder "Texture"). Sizes are powers of two, so the
// texture loader keeps them as they are; sprite sheets are laid out in the
// rows and columns the game asks for. Colour-keyed images use the exact key
// colour for what must vanish and never round anything visible to it.
#include <algorithm>
#include <cmath>
#include <vector>

#include "image.h"
#include "player_layout.h"
#include "sky_layout.h"

namespace assetgen {
namespace {

float SmoothStep(float e0, float e1, float x) { return Smooth(Clamp01((x - e0) / (e1 - e0))); }

// Coverage of a pixel centre by a capsule (segment p-q of radius r), with a
// one-pixel soft edge.
float Capsule(float x, float y, float px, float py, float qx, float qy, float r) {
  float dx = qx - px, dy = qy - py;
  float len2 = dx * dx + dy * dy;
  float t = len2 > 0 ? Clamp01(((x - px) * dx + (y - py) * dy) / len2) : 0.0f;
  float ex = x - (px + dx * t), ey = y - (py + dy * t);
  return Clamp01(r - std::sqrt(ex * ex + ey * ey) + 0.5f);
}

Bytes Bmp(const Image& img) { return EncodeBmp24(img); }

// ---- aircraft skin -------------------------------------------------------

Image PlaneSkin() {
  const int n = 256;
  Image img(n, n);
  const Color green = Rgb(92, 104, 58), brown = Rgb(118, 96, 62), panel = Rgb(60, 62, 44);
  const Color red = Rgb(176, 40, 36), white = Rgb(232, 230, 220), blue = Rgb(40, 58, 120), yellow = Rgb(214, 178, 60);
  using L = PlayerLayout;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      float u = (x + 0.5f) / n, v = (y + 0.5f) / n;
      float mx = L::kSkinMinX + u * (L::kSkinMaxX - L::kSkinMinX);
      float mz = L::kSkinMinZ + v * (L::kSkinMaxZ - L::kSkinMinZ);
      // Two-tone camouflage with hard-edged blotches.
      float c = Fbm2(u * 6.0f, v * 6.0f, 4, 11u);
      Color col = c > 0.5f ? green : brown;
      col = col * (0.92f + 0.16f * Fbm2(u * 40.0f, v * 40.0f, 2, 12u));
      // Panel lines every half unit along the length and one unit across.
      float fz = std::fabs(mz * 2.0f - std::round(mz * 2.0f));
      float fx = std::fabs(mx - std::round(mx));
      if (fz < 0.035f || fx < 0.02f) col = Mix(col, panel, 0.6f);
      // Yellow leading-edge strip on the wings.
      float ax = std::fabs(mx);
      if (ax > L::kWingRootX + 0.4f && ax < L::kWingTipX) {
        float t = (ax - L::kWingRootX) / (L::kWingTipX - L::kWingRootX);
        float le = Lerp(L::kWingRootLE, L::kWingTipLE, t);
        if (mz > le - 0.05f && mz < le + 0.22f) col = yellow;
      }
      // Fuselage band.
      if (mz > L::kBandZ0 && mz < L::kBandZ1) col = white;
      // Roundels on both wings.
      float dx = ax - L::kRoundelX, dz = mz - L::kRoundelZ;
      float r = std::sqrt(dx * dx + dz * dz) / L::kRoundelRadius;
      if (r < 1.0f) col = r < 0.35f ? red : (r < 0.7f ? white : blue);
      img.at(x, y) = col;
    }
  return img;
}

// ---- land ----------------------------------------------------------------

Image LandDetail() {
  const int n = 128;
  Image img(n, n);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      float f = Fbm2(x * 8.0f / n, y * 8.0f / n, 4, 21u, 8);
      float s = Hash3(x, y, 0, 22u);
      float g = 0.80f + 0.22f * (f - 0.5f) * 2.0f + 0.06f * (s - 0.5f);
      img.at(x, y) = Color{g * 0.98f, g, g * 0.96f};
    }
  return img;
}

// The terrain takes a land texel's lowest byte (blue, as stored) for its red
// and the third byte for its blue, so these colour sources are stored with
// red and blue exchanged: the land then shows the colours named here.
Image LandColours(Color a, Color b, float scale, uint32_t seed) {
  const int n = 64;
  Image img(n, n);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      float f = Fbm2(x * scale / n, y * scale / n, 3, seed, int(scale));
      Color c = Mix(a, b, SmoothStep(0.3f, 0.7f, f));
      img.at(x, y) = Color{c.b, c.g, c.r};
    }
  return img;
}

// ---- sky -----------------------------------------------------------------

// The haze at the horizon and below it. Each stage's fog colour is this
// times the stage's sky tint (data/Stage).
Color SkyHaze() { return Rgb(196, 210, 226); }

// The height (the sine of the elevation) up to which the sky is all haze.
constexpr float kSkyHazeTop = 0.16f;

// The sky meets the world's edge in a haze: below the horizon every face
// is the flat haze colour, which the stages' fog takes (through the sky's
// tint), so the fogged far ground runs into it without an edge. The sky
// box is drawn with a projection of its own (a quarter turn high, where
// the player's view is 50 degrees), so at a zoom or a pitch its horizon is
// not the ground's: the haze must fill the whole lower half. Above the
// horizon it stays haze as high as the sky shows beside the far ground of
// the chase view, whose eye looks down some 10 degrees: the sky there
// stands some 13 degrees up. So fogged hills on the world's edge fade into
// it (all haze to 9 degrees, nearly so at 13), and the blue comes through
// above.
Color SkyColour(Vec3 dir) {
  dir = Normalize(dir);
  const Color zenith = Rgb(62, 110, 200), mid = Rgb(112, 156, 222);
  if (dir.y <= 0) return SkyHaze();
  const float e = dir.y;
  // Haze near the horizon, then the blue deepening toward the zenith.
  Color col = Mix(SkyHaze(), mid, SmoothStep(kSkyHazeTop, 0.55f, e));
  col = Mix(col, zenith, SmoothStep(0.3f, 1.0f, e));
  // Clouds on a flat layer above the eye, thinning into the haze.
  float k = 1.0f / (e + 0.12f);
  float cx = dir.x * k * 1.6f, cz = dir.z * k * 1.6f;
  float d = Fbm2(cx + 40.0f, cz + 40.0f, 5, 31u);
  float cover = SmoothStep(0.52f, 0.72f, d) * SmoothStep(kSkyHazeTop, 0.4f, e);
  float shade = 0.82f + 0.18f * Fbm2(cx * 2.0f + 7.0f, cz * 2.0f + 3.0f, 3, 32u);
  return Mix(col, Color{shade, shade, shade * 1.02f}, cover * 0.9f);
}

Image SkyFaceImage(const SkyFace& face) {
  const int n = 256;
  Image img(n, n);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) img.at(x, y) = SkyColour(SkyPoint(face, (x + 0.5f) / n, (y + 0.5f) / n));
  return img;
}

// ---- animated sheets -------------------------------------------------------

// 32 frames of water caustics that tile in space and loop in time. The
// water pass adds them (at a fifth of their value) to the sea bed below,
// unlit, by day and by night alike: dim lines of blue-green on near black,
// so the water takes its tone from the dark bed and the sun or the moon
// on it, and never glows.
Image Caustics() {
  const int cell = 64, frames = 32;
  struct Wave {
    int a, b, t;
    float phase;
  };
  const Wave waves[] = {{1, 2, 1, 0.3f}, {2, -1, 2, 1.7f}, {-2, -1, 1, 4.1f}, {3, 1, -1, 2.2f}, {1, -3, 1, 5.0f}};
  Image img(cell * frames, cell);
  const Color water = Rgb(0, 26, 34), light = Rgb(40, 130, 140);
  for (int f = 0; f < frames; ++f)
    for (int y = 0; y < cell; ++y)
      for (int x = 0; x < cell; ++x) {
        float u = (x + 0.5f) / cell, v = (y + 0.5f) / cell, t = float(f) / frames;
        float s = 0;
        for (const Wave& w : waves) s += std::cos(2.0f * kPi * (w.a * u + w.b * v + w.t * t) + w.phase);
        float line = std::exp(-(s * s) / 0.18f);
        img.at(f * cell + x, y) = Mix(water, light, line);
      }
  return img;
}

Color FireRamp(float t) {
  const Color stops[] = {Rgb(40, 20, 18), Rgb(150, 30, 10), Rgb(240, 110, 20), Rgb(255, 214, 96), Rgb(255, 246, 200)};
  t = Clamp01(t) * 4.0f;
  int i = std::min(int(t), 3);
  return Mix(stops[i], stops[i + 1], t - float(i));
}

// 16 frames of a blast on black, drawn additively over whatever lies behind
// it: a white flash swells into a billowing fireball (a white-hot core in
// yellow and orange flame) that breaks into red flame and rising smoke lit
// from below. Every frame fills most of the cell and keeps a glowing heart,
// so the blast shows through all its frames at the few dozen pixels it
// covers; the game shows frames 1 to 15 (and 0 when a blast is drawn before
// its first step).
Image Blast() {
  const int cell = 64, frames = 16;
  Image img(cell * frames, cell);
  const float kSize[frames] = {0.66f, 0.80f, 0.88f, 0.92f, 0.94f, 0.96f, 0.97f, 0.98f,
                               0.98f, 0.98f, 0.98f, 0.98f, 0.98f, 0.98f, 0.98f, 0.98f};
  for (int f = 0; f < frames; ++f) {
    const float t = float(f) / float(frames - 1);
    const float heat = 1.2f - 0.85f * std::pow(t, 0.85f);  // white-hot, cooling to red
    const float smoke = SmoothStep(0.2f, 1.0f, t);          // share of smoke in the cooler parts
    const float rise = 0.12f * t * t;                        // the cloud drifts up as it cools
    const float flash = f == 0 ? 1.0f : (f == 1 ? 0.45f : 0.0f);
    for (int y = 0; y < cell; ++y)
      for (int x = 0; x < cell; ++x) {
        const float px = (x + 0.5f) / cell * 2.0f - 1.0f, py = (y + 0.5f) / cell * 2.0f - 1.0f;
        const float r = std::sqrt(px * px + py * py);
        // A turbulent ball: the plane is warped by noise, the rim bulges.
        const float wx = px + 0.22f * (Fbm3(px * 2.2f + 3.0f, py * 2.2f, t * 1.5f, 3, 43u) - 0.5f);
        // The ball sits a little high in the cell and reaches further up than
        // down: a blast on the ground, its centre at the wreck, still shows
        // above it.
        const float lift = py + 0.10f + rise + 0.22f * (Fbm3(px * 2.2f, py * 2.2f + 9.0f, t * 1.5f, 3, 44u) - 0.5f);
        const float wy = lift < 0.0f ? lift * 0.88f : lift * 1.18f;
        const float wr = std::sqrt(wx * wx + wy * wy);
        const float ux = wr > 0 ? wx / wr : 0.0f, uy = wr > 0 ? wy / wr : 0.0f;
        const float rim = kSize[f] * (0.80f + 0.20f * Fbm3(ux * 1.6f + 4.0f, uy * 1.6f + 4.0f, t * 2.0f, 3, 45u));
        const float d = wr / rim;  // 0 at the heart, 1 at the rim
        const float lump = Fbm3(px * 4.5f + 1.0f, py * 4.5f + 5.0f, t * 2.5f, 3, 42u);
        // Dark seams between the billows toward the rim; the heart is solid.
        const float seams = Lerp(1.0f, 0.5f + 0.5f * lump, SmoothStep(0.15f, 0.8f, d));
        const float density = SmoothStep(1.0f, 0.78f, d) * SmoothStep(1.0f, 0.93f, r) * seams;
        const float temp = Clamp01(heat * (1.0f - 0.75f * std::pow(Clamp01(d), 1.4f)) * (0.8f + 0.4f * lump));
        const Color flame = FireRamp(temp);
        // Smoke where the cloud has cooled: warm grey, lit by the fire inside it.
        const float shade = 0.20f + 0.16f * lump;
        const Color ash = Color{shade * 1.05f, shade * 0.95f, shade * 0.88f} + FireRamp(temp) * 0.35f;
        const float smoky = Clamp01(smoke * (1.3f - 1.3f * temp));
        Color c = Mix(flame, ash, smoky) * density;
        c = c + Color{1.0f, 0.95f, 0.8f} * (flash * std::exp(-r * r * 5.0f) * SmoothStep(1.0f, 0.7f, r));
        // Faint texels become the key colour: drawn, they would add next to
        // nothing yet hide what is drawn behind them later (the water).
        if (r >= 1.0f || std::max(c.r, std::max(c.g, c.b)) < 0.03f) c = Color{};
        img.at(f * cell + x, y) = Color{Clamp01(c.r), Clamp01(c.g), Clamp01(c.b)};
      }
  }
  return img;
}

// 8 frames of a muzzle flash: a star that opens and closes.
Image HitSheet() {
  const int cell = 32, frames = 8;
  Image img(cell * frames, cell);
  for (int f = 0; f < frames; ++f) {
    float size = 0.25f + 0.75f * std::sin(kPi * (f + 0.5f) / frames);
    float spin = 0.35f * f;
    for (int y = 0; y < cell; ++y)
      for (int x = 0; x < cell; ++x) {
        float px = (x + 0.5f) / cell * 2.0f - 1.0f, py = (y + 0.5f) / cell * 2.0f - 1.0f;
        float r = std::sqrt(px * px + py * py);
        float a = std::atan2(py, px) + spin;
        float spikes = std::pow(std::fabs(std::cos(a * 3.0f)), 12.0f);
        float i = std::exp(-r / (0.18f * size)) + spikes * std::exp(-r / (0.45f * size)) * 0.8f;
        i *= SmoothStep(1.0f, 0.85f, r);
        img.at(f * cell + x, y) = r >= 1.0f ? Color{} : Color{Clamp01(i * 1.2f), Clamp01(i * 1.05f), Clamp01(i * 0.7f)};
      }
  }
  return img;
}

// ---- digit sheet -----------------------------------------------------------

// The counters draw each digit unfiltered on a 28 x 24 pixel quad (the
// ammunition counter's 120 pixels less the spacing, in four), additively in
// green: only lit texels show, and brighter ground leaves them less room. So
// the digits are bold block figures that fill that box, drawn at the
// pixels the quad shows and spread over the 32 x 32 cell so that each screen
// pixel meets its own texel.
constexpr int kDigitWidth = 28, kDigitHeight = 24;

// Coverage of screen pixel centre (x, y) of the 28 x 24 box by digit d: a
// block seven-segment figure, its bars meeting square at the corners.
float Glyph(int d, float x, float y) {
  static const uint8_t kSegments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
  const float l = 4.0f, r = 24.0f, t = 1.0f, b = 23.0f, w = 4.0f;  // box and stroke width
  const float m = (t + b) * 0.5f;
  // left, top, right, bottom of each bar: top, upper right, lower right,
  // bottom, lower left, upper left, middle.
  const float bar[7][4] = {{l, t, r, t + w},         {r - w, t, r, m + w * 0.5f}, {r - w, m - w * 0.5f, r, b},
                           {l, b - w, r, b},         {l, m - w * 0.5f, l + w, b}, {l, t, l + w, m + w * 0.5f},
                           {l, m - w * 0.5f, r, m + w * 0.5f}};
  float c = 0;
  for (int s = 0; s < 7; ++s) {
    if (!(kSegments[d] & (1 << s))) continue;
    float cx = Clamp01(std::min(x - bar[s][0], bar[s][2] - x) + 0.5f);
    float cy = Clamp01(std::min(y - bar[s][1], bar[s][3] - y) + 0.5f);
    c = std::max(c, cx * cy);
  }
  return c;
}

// The screen pixel of the 28 x 24 box whose centre samples texel i of n
// (pixel centres at whole positions across the quad); texels no pixel
// samples repeat a neighbour.
int ShownPixel(int i, int n, int shown) { return std::min(int(std::ceil(float(i) * shown / n)), shown - 1); }

// 4 x 16 cells of 32 x 32. Digit d owns frames 6d to 6d + 5: five frames of
// the previous digit rolling up and out while d rolls in from below, then d
// at rest in frame 6d + 5. Frames 60 to 63 are empty.
Image DigitSheet() {
  const int cell = 32, columns = 16, rows = 4, roll = 5;
  Image img(cell * columns, cell * rows);
  for (int d = 0; d < 10; ++d)
    for (int k = 0; k <= roll; ++k) {
      int frame = d * (roll + 1) + k;
      int ox = (frame % columns) * cell, oy = (frame / columns) * cell;
      float shift = float(k + 1) / float(roll + 1) * kDigitHeight;  // how far d has come in
      int prev = (d + 9) % 10;
      for (int y = 0; y < cell; ++y)
        for (int x = 0; x < cell; ++x) {
          // Position in a two-box strip: prev above d.
          float sx = ShownPixel(x, cell, kDigitWidth) + 0.5f, sy = ShownPixel(y, cell, kDigitHeight) + 0.5f + shift;
          float c = sy < kDigitHeight ? Glyph(prev, sx, sy) : Glyph(d, sx, sy - kDigitHeight);
          img.at(ox + x, oy + y) = Color{c, c, c};
        }
    }
  return img;
}

// ---- small sprites and HUD pieces -----------------------------------------

template <typename F>
Image Radial(int n, F f) {
  Image img(n, n);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      float px = (x + 0.5f) / n * 2.0f - 1.0f, py = (y + 0.5f) / n * 2.0f - 1.0f;
      img.at(x, y) = f(std::sqrt(px * px + py * py), px, py);
    }
  return img;
}

// The sprites' dot, and the sun's glow, drawn 600 pixels wide twice over
// additively: a bright heart whose light is cut off sharply at half the
// radius, so the glare stays around the sun instead of washing over the
// screen; a star of 5 pixels still shows its soft edge.
Image Particle() {
  return Radial(64, [](float r, float, float) {
    float i = r >= 1.0f ? 0.0f : std::pow(1.0f - r, 2.2f) * std::exp(-std::pow(r / 0.45f, 8.0f));
    return Color{i, i, i};
  });
}

// A lens ghost: a faint disc with a brighter ring. The flares are drawn
// additively in a deep red (80, 10, 10); the texels keep 0.15 times as much
// red as green, so the ghosts come out a faint warm grey (at most 12, 10,
// 8), not pink rings over the sky.
Image Flare() {
  return Radial(64, [](float r, float, float) {
    float ring = std::exp(-((r - 0.82f) / 0.07f) * ((r - 0.82f) / 0.07f));
    float i = 0.3f * SmoothStep(0.95f, 0.7f, r) + 0.7f * ring;
    return r >= 1.0f ? Color{} : Color{i * 0.15f, i, i * 0.8f};
  });
}

Image Moon() {
  return Radial(64, [](float r, float px, float py) {
    if (r >= 0.92f) return Color{};
    float limb = 0.75f + 0.25f * std::sqrt(1.0f - (r / 0.92f) * (r / 0.92f));
    float maria = Fbm2(px * 2.5f + 3.0f, py * 2.5f + 9.0f, 4, 51u);
    float craters = Fbm2(px * 9.0f, py * 9.0f, 2, 52u);
    float v = limb * (0.78f + 0.22f * SmoothStep(0.45f, 0.6f, maria)) * (0.92f + 0.08f * craters);
    v *= SmoothStep(0.92f, 0.88f, r);
    return NotBlack(Color{v, v, v * 0.96f});
  });
}

Image Laser() {
  Image img(32, 32);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      float u = (x + 0.5f) / 32.0f - 0.5f;
      float glow = std::exp(-(u * u) / 0.03f), core = std::exp(-(u * u) / 0.003f);
      img.at(x, y) = Color{Clamp01(glow * 0.6f + core), Clamp01(glow * 0.6f + core), Clamp01(glow + core)};
    }
  return img;
}

Image Crosshair() {
  Image img(32, 32);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      float px = x + 0.5f - 16.0f, py = y + 0.5f - 16.0f;
      float r = std::sqrt(px * px + py * py);
      float c = Clamp01(1.2f - std::fabs(r - 9.0f));
      c = std::max(c, Capsule(px, py, 0, -15, 0, -11, 0.9f));
      c = std::max(c, Capsule(px, py, 0, 11, 0, 15, 0.9f));
      c = std::max(c, Capsule(px, py, -15, 0, -11, 0, 0.9f));
      c = std::max(c, Capsule(px, py, 11, 0, 15, 0, 0.9f));
      c = std::max(c, Clamp01(1.8f - r));
      img.at(x, y) = Color{c, c, c};
    }
  return img;
}

// Pixel-exact 16 x 16 marks (drawn unfiltered at their own size).
Image LockBox() {
  Image img(16, 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      bool edgeX = x < 2 || x > 13, edgeY = y < 2 || y > 13;
      bool nearX = x < 5 || x > 10, nearY = y < 5 || y > 10;
      if ((edgeX && nearY) || (edgeY && nearX)) img.at(x, y) = Color{1, 1, 1};
    }
  return img;
}

Image CentreMark() {
  Image img(16, 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      int dx = std::abs(2 * x + 1 - 16), dy = std::abs(2 * y + 1 - 16);  // doubled distances
      int d = dx + dy;
      if ((d >= 10 && d <= 13) || (dx <= 1 && dy <= 1)) img.at(x, y) = Color{1, 1, 1};
    }
  return img;
}

Image RadarDisc() {
  const Color back = Rgb(12, 44, 20), line = Rgb(60, 170, 80);
  return Radial(128, [&](float, float ux, float uy) {
    float px = ux * 64.0f, py = uy * 64.0f, r = std::sqrt(px * px + py * py);  // pixels from the centre
    if (r > 63.5f) return Color{1, 1, 1};
    float c = 0;
    for (float ring : {21.0f, 42.0f, 62.0f}) c = std::max(c, Clamp01(1.0f - std::fabs(r - ring)));
    c = std::max(c, Clamp01(0.8f - std::fabs(px)) * 0.6f);
    c = std::max(c, Clamp01(0.8f - std::fabs(py)) * 0.6f);
    // The player's own arrow at the centre, nose up.
    if (py > -6 && py < 4 && std::fabs(px) < (py + 6) * 0.4f) c = 1.0f;
    return NotWhite(Mix(back, line, c));
  });
}

Image MiniPlane() {
  const Color body = Rgb(250, 200, 40), edge = Rgb(120, 80, 10);
  return Radial(32, [&](float, float ux, float uy) {
    float px = ux * 16.0f, py = uy * 16.0f;                     // pixels from the centre, nose up
    float c = Capsule(px, py, 0, -13, 0, 12, 2.2f);             // fuselage
    c = std::max(c, Capsule(px, py, -13, -1, 13, -1, 2.4f));    // wings
    c = std::max(c, Capsule(px, py, -6, 11, 6, 11, 1.6f));      // tailplane
    return c > 0.5f ? NotWhite(Mix(edge, body, SmoothStep(0.5f, 1.0f, c))) : Color{1, 1, 1};
  });
}

Image Tree() {
  const int n = 64;
  Image img(n, n);
  const Color trunk = Rgb(92, 64, 36), dark = Rgb(28, 70, 30), light = Rgb(86, 150, 60);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      float px = x + 0.5f, py = y + 0.5f;
      Color c{};
      bool inside = false;
      if (std::fabs(px - 32.0f) < 3.0f && py > 38.0f) {
        c = trunk * (0.85f + 0.15f * Hash3(x, y, 0, 61u));
        inside = true;
      }
      float dx = (px - 32.0f) / 21.0f, dy = (py - 25.0f) / 23.0f;
      float r = std::sqrt(dx * dx + dy * dy);
      float wobble = 0.85f + 0.3f * Fbm2(px / 6.0f, py / 6.0f, 3, 62u);
      if (r < wobble && py < 54.0f) {
        float shade = Clamp01(0.65f - 0.35f * dx - 0.35f * dy + 0.3f * Fbm2(px / 3.0f, py / 3.0f, 2, 63u));
        c = Mix(dark, light, shade);
        inside = true;
      }
      img.at(x, y) = inside ? NotBlack(c) : Color{};
    }
  return img;
}

}  // namespace

void MakeTextures(FileSet& files) {
  auto put = [&](const char* name, Bytes bytes) { files[std::string("Texture/") + name] = std::move(bytes); };
  put("plane.bmp", Bmp(PlaneSkin()));
  put("land.bmp", Bmp(LandDetail()));
  put("land1.bmp", Bmp(LandColours(Rgb(70, 128, 44), Rgb(112, 160, 60), 8.0f, 71u)));   // grass
  put("land2.bmp", Bmp(LandColours(Rgb(62, 80, 98), Rgb(106, 122, 138), 16.0f, 72u)));  // slate rock, also the sea bed
  put("land3.bmp", Bmp(LandColours(Rgb(206, 182, 126), Rgb(230, 210, 160), 4.0f, 73u)));  // sand
  put("land4.bmp", Bmp(LandColours(Rgb(226, 232, 240), Rgb(250, 252, 255), 4.0f, 74u)));  // snow
  for (const SkyFace& face : kSkyFaces) put(face.file, Bmp(SkyFaceImage(face)));
  put("caust.bmp", Bmp(Caustics()));
  put("Bomb.png", EncodePng(Blast()));
  put("Hit.bmp", Bmp(HitSheet()));
  put("particle.bmp", Bmp(Particle()));
  put("Aim.bmp", Bmp(Crosshair()));
  put("Radar.bmp", Bmp(RadarDisc()));
  put("MiniPlane.bmp", Bmp(MiniPlane()));
  put("tree.bmp", Bmp(Tree()));
  put("dia.bmp", Bmp(DigitSheet()));
  put("flare.bmp", Bmp(Flare()));
  put("Aim1.bmp", Bmp(LockBox()));
  put("Aim2.bmp", Bmp(CentreMark()));
  put("Moon.bmp", Bmp(Moon()));
  put("Laser.bmp", Bmp(Laser()));
}

}  // namespace assetgen
