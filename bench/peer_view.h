// The frame bench's judge of GL-117's screen: what its pixels show, what a
// look at its view shows, whether a flight counts, and the pictures kept of
// it. Apart from the X server, so that it can be tried on made-up pictures.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "../tests/support/image_bytes.h"

namespace peer_view {

// What a pixel of the view shows. GL-117's sky is blue, turning to its
// fog's flat colour towards the horizon, and below the horizon beyond the
// ground it draws there is only that fog; its ground is grass, forest, rock
// and snow. Under a hard push it blends its whole screen, HUD and all,
// towards red (red-out), under a hard pull towards black (black-out): a
// clear view has no pixel near black nor any whose red stands well above
// its green and blue (but for a few marks of the HUD).
enum class Seen { kSky, kFog, kGround, kRed, kDark };

// c, fog: 0xRRGGBB.
inline Seen Classify(uint32_t c, uint32_t fog) {
  const double r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
  if (r < 40 && g < 40 && b < 40) return Seen::kDark;
  if (r > g + 40 && r > b + 40) return Seen::kRed;
  // The sky's own blue.
  if (b > r + 25 && b + 12 >= g) return Seen::kSky;
  // The haze: the run of colours from the fog's own up to the sky's blue
  // above the horizon. The fog's own colour, nearly flat, lies below the
  // horizon, where the ground is too far to be drawn or hidden in it.
  const double p[3] = {r - ((fog >> 16) & 0xFF), g - ((fog >> 8) & 0xFF), b - (fog & 0xFF)};
  const double u[3] = {-0.52, 0.45, 0.73};  // towards the blue, of unit length
  const double along = p[0] * u[0] + p[1] * u[1] + p[2] * u[2];
  double off = 0;
  for (int k = 0; k < 3; ++k) off += (p[k] - along * u[k]) * (p[k] - along * u[k]);
  if (off > 12.0 * 12.0 || along < -12.0) return Seen::kGround;
  return along > 8.0 ? Seen::kSky : Seen::kFog;
}

// What a look down a few columns of the view shows, every other pixel: the
// shares of what lies below the horizon, of ground and of the two tints,
// and the pixels themselves, to tell a moving picture from a frozen one.
struct View {
  double below = -1;  // all but the sky: ground, the fog over it, and a tint hiding both (-1: not read)
  double ground = -1;  // the share of ground drawn
  double groundAbove = -1;  // the same in the view's upper half
  double red = 0, dark = 0;  // the shares of the tints
  std::vector<uint32_t> pixels;
};

// columns: each top to bottom, of the same height.
inline View Look(const std::vector<std::vector<uint32_t>>& columns, uint32_t fog) {
  View v;
  size_t below = 0, ground = 0, all = 0, above = 0, upper = 0, red = 0, dark = 0;
  for (const std::vector<uint32_t>& column : columns) {
    for (size_t i = 0; i < column.size(); i += 2, ++all) {
      const bool up = 2 * i < column.size();
      upper += up;
      const Seen s = Classify(column[i], fog);
      below += s != Seen::kSky;
      if (s == Seen::kGround) ++ground, above += up;
      red += s == Seen::kRed;
      dark += s == Seen::kDark;
      v.pixels.push_back(column[i]);
    }
  }
  if (!all || !upper) return View();
  const double n = static_cast<double>(all);
  v.below = static_cast<double>(below) / n;
  v.ground = static_cast<double>(ground) / n;
  v.groundAbove = static_cast<double>(above) / static_cast<double>(upper);
  v.red = static_cast<double>(red) / n;
  v.dark = static_cast<double>(dark) / n;
  return v;
}

// What its HUD's radar disc shows: 0.4 of yellow over the view, so that
// just inside its rim the view's colour is 0.6 of that just outside plus
// (102, 102, 0). A tint blends both alike: red-out keeps the red of that
// difference and takes from its green, black-out shrinks both. The disc is
// thus a gauge of the tint, where the view's own colours are unknown.
enum class Hud { kShown, kReddened, kDimmed, kGone };

// rim: pixels (0xRRGGBB) just inside and just outside the disc's rim at a
// few points; a line of the HUD or the sun's glare may cross some of them.
inline Hud ReadHud(const std::vector<std::pair<uint32_t, uint32_t>>& rim) {
  int shown = 0, reddened = 0, dimmed = 0;
  for (const auto& [in, out] : rim) {
    auto rise = [&](int shift) {
      return static_cast<double>((in >> shift) & 0xFF) - 0.6 * static_cast<double>((out >> shift) & 0xFF);
    };
    const double r = rise(16), g = rise(8), b = rise(0);
    bool differ = false;  // with no disc the view is alike on both sides
    for (int shift : {16, 8, 0}) {
      const int inside = (in >> shift) & 0xFF, outside = (out >> shift) & 0xFF;
      differ = differ || std::abs(inside - outside) >= 8;
    }
    if (std::abs(r - 102) < 24 && std::abs(g - 102) < 24 && std::abs(b) < 24) {
      ++shown;
    } else if (differ && std::abs(b) < 16) {  // yellow, however tinted, adds no blue
      if (std::abs(r - 102) < 24 && g < r - 24) ++reddened;
      else if (r >= 16 && r < 102 && std::abs(r - g) < std::max(12.0, 0.25 * std::max(r, g))) ++dimmed;
    }
  }
  // A tint covers every point alike; a view that differs across the rim
  // (forest and grass, a fire) can pass for a dimmed disc at one or two.
  return shown >= 2 ? Hud::kShown : reddened >= 2 ? Hud::kReddened : dimmed >= 3 ? Hud::kDimmed : Hud::kGone;
}

// What a look showed, from its view and its HUD.
enum class Sight {
  kClear,
  kRedOut,  // the view or the HUD turned red
  kBlackOut,  // darkened, the HUD with it
  kBlack,  // the world went black under a HUD still bright
  kHudGone,  // in a clear view
};

inline Sight Judge(const View& v, Hud hud) {
  if (v.dark > 0.5) return hud == Hud::kShown ? Sight::kBlack : Sight::kBlackOut;
  if (v.red > 0.5 || hud == Hud::kReddened) return Sight::kRedOut;
  if (hud == Hud::kDimmed) return Sight::kBlackOut;
  return hud == Hud::kGone ? Sight::kHudGone : Sight::kClear;
}

// What GL-117 showed inside the window, judged from looks twice a second:
// a flight counts when ground fills a good part of the view in nearly all
// of them, no tint hid the view, the HUD never left, the picture never
// froze and the world never went black. A destroyed aircraft's HUD never
// comes back; one missed in a look or two and seen again was hidden (the
// sun's glare, a tint read wrong).
struct Flight {
  static constexpr double kGroundSeen = 0.25;  // of the view
  static constexpr double kGroundLooks = 0.8;  // of the looks
  int looks = 0, groundLooks = 0, frozen = 0;
  int sights[5] = {};  // looks by Sight
  int hudBack = 0;  // looks without the HUD before it showed again
  int hudGone = 0;  // looks without it since it last showed
  double groundSum = 0;
  std::vector<uint32_t> lastPixels;

  void Look(const View& v, Hud hud) {
    ++looks;
    if (v.ground >= 0) groundSum += v.ground;
    if (v.ground >= kGroundSeen) ++groundLooks;
    const Sight s = Judge(v, hud);
    ++sights[static_cast<int>(s)];
    if (s == Sight::kHudGone) {
      ++hudGone;
    } else if (hud != Hud::kGone) {
      hudBack += hudGone;
      hudGone = 0;
    }
    if (!v.pixels.empty() && v.pixels == lastPixels) ++frozen;
    lastPixels = v.pixels;
  }
  double MeanGround() const { return looks ? groundSum / looks : 0; }
  // Why the flight does not count, all that was seen; "" when it does.
  std::string Rejected() const {
    if (looks == 0) return "no look at its window";
    std::string why;
    auto add = [&](bool seen, const char* what) {
      if (seen) why += (why.empty() ? "" : ", ") + std::string(what);
    };
    auto seen = [&](Sight s) { return sights[static_cast<int>(s)] > 0; };
    add(seen(Sight::kBlack), "its world went black");
    add(seen(Sight::kRedOut), "its view turned red (red-out under a hard push)");
    add(seen(Sight::kBlackOut), "its view went dark (black-out under a hard pull)");
    add(hudGone > 0, "its HUD went (the aircraft destroyed)");
    add(hudBack > 0, "its HUD went from a look and came back");
    add(frozen > 0, "its picture froze");
    add(why.empty() && groundLooks < kGroundLooks * looks, "too little ground in view");
    return why;
  }
  std::string Text() const {
    char t[96];
    std::snprintf(t, sizeof(t), "ground in %d of %d looks, %.0f%% of the view", groundLooks, looks,
                  100.0 * MeanGround());
    return t;
  }
};

// The folder for the pictures, made with its parents when missing; false
// and why when it cannot be.
inline bool MakeFolder(const std::string& path, std::string* why) {
  std::error_code e;
  std::filesystem::create_directories(path, e);
  if (!e && std::filesystem::is_directory(path, e)) return true;
  *why = "cannot make the folder " + path + ": " + (e ? e.message() : "a file is in its place");
  return false;
}

// texels: 0xRRGGBB row by row. False and why when the file cannot be
// written.
inline bool SavePicture(const std::string& path, int width, int height, std::vector<uint32_t> texels,
                        std::string* why) {
  for (uint32_t& t : texels) t |= 0xFF000000u;
  errno = 0;
  if (image_bytes::WriteFile(path, image_bytes::PngRgba(width, height, texels))) return true;
  *why = "cannot save the picture " + path + (errno ? std::string(": ") + std::strerror(errno) : "");
  return false;
}

}  // namespace peer_view
