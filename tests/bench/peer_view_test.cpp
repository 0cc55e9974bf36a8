// The frame bench's judge of GL-117's screen on made-up pictures in the
// colours of its real screens, and the folder its pictures go to.
#include "peer_view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "test_process.h"

namespace peer_view {
void PrintTo(Seen s, std::ostream* os) {
  static const char* const kNames[] = {"sky", "fog", "ground", "red", "dark"};
  *os << kNames[static_cast<int>(s)];
}
void PrintTo(Hud h, std::ostream* os) {
  static const char* const kNames[] = {"shown", "reddened", "dimmed", "gone"};
  *os << kNames[static_cast<int>(h)];
}
void PrintTo(Sight s, std::ostream* os) {
  static const char* const kNames[] = {"clear", "red-out", "black-out", "black", "HUD gone"};
  *os << kNames[static_cast<int>(s)];
}
}  // namespace peer_view

using peer_view::Hud;
using peer_view::Seen;
using peer_view::Sight;
using peer_view::View;

namespace {

// Colours read off GL-117's screens in its free flight.
constexpr uint32_t kFog = 0x7D8281;  // far hills at the horizon, hidden in it
constexpr uint32_t kSky = 0x54A6C6, kGrass = 0x639658;
constexpr uint32_t kRedSky = 0xB14E50, kRedGround = 0xCF1310;  // red-out
constexpr uint32_t kDarkSky = 0x111F24, kDarkGround = 0x181918;  // black-out

TEST(PeerViewTest, ColoursOfItsScreen) {
  const struct {
    const char* what;
    uint32_t colour;
    Seen seen;
  } cases[] = {
      {"sky", kSky, Seen::kSky},
      {"haze above the horizon", 0x619AB1, Seen::kSky},
      {"fog", kFog, Seen::kFog},
      {"grass", kGrass, Seen::kGround},
      {"forest", 0x424C3E, Seen::kGround},
      {"sky under a red-out", kRedSky, Seen::kRed},
      {"ground under a red-out", kRedGround, Seen::kRed},
      {"a hill as the red-out comes", 0x955F25, Seen::kRed},
      {"sky under a black-out", kDarkSky, Seen::kDark},
      {"ground under a black-out", kDarkGround, Seen::kDark},
      {"a world gone black", 0x000000, Seen::kDark},
  };
  for (const auto& c : cases) EXPECT_EQ(peer_view::Classify(c.colour, kFog), c.seen) << c.what;
}

// Six columns of 40 pixels: the upper half one colour, the lower another,
// and the first `odd` pixels of each column a third.
std::vector<std::vector<uint32_t>> Picture(uint32_t upper, uint32_t lower, int odd = 0, uint32_t third = 0) {
  std::vector<uint32_t> column(40, lower);
  std::fill(column.begin(), column.begin() + 20, upper);
  std::fill(column.begin(), column.begin() + odd, third);
  return std::vector<std::vector<uint32_t>>(6, column);
}

TEST(PeerViewTest, WhatALookShows) {
  const struct {
    const char* what;
    std::vector<std::vector<uint32_t>> picture;
    double ground, red, dark;
  } cases[] = {
      {"sky over grass", Picture(kSky, kGrass), 0.5, 0, 0},
      {"a few red marks of the HUD", Picture(kSky, kGrass, 4, 0xE01010), 0.5, 0.1, 0},
      {"red-out", Picture(kRedSky, kRedGround), 0, 1, 0},
      {"black-out", Picture(kDarkSky, kDarkGround), 0, 0, 1},
      {"a world gone black", Picture(0, 0), 0, 0, 1},
  };
  for (const auto& c : cases) {
    const View v = peer_view::Look(c.picture, kFog);
    EXPECT_DOUBLE_EQ(v.ground, c.ground) << c.what;
    EXPECT_DOUBLE_EQ(v.red, c.red) << c.what;
    EXPECT_DOUBLE_EQ(v.dark, c.dark) << c.what;
  }
}

// GL-117 blends its screen towards a colour: red in a red-out, black in a
// black-out (a: how far).
uint32_t Blend(uint32_t c, uint32_t to, double a) {
  uint32_t out = 0;
  for (int shift : {16, 8, 0})
    out |= static_cast<uint32_t>(std::lround((1 - a) * ((c >> shift) & 0xFF) + a * ((to >> shift) & 0xFF)))
           << shift;
  return out;
}

// The radar disc's rim over a view of one colour, the disc there or not,
// the whole blended as above; the first `lines` points crossed by a line
// of the HUD.
std::vector<std::pair<uint32_t, uint32_t>> Rim(uint32_t view, bool disc, uint32_t to = 0, double a = 0,
                                               int lines = 0) {
  const uint32_t yellow = Blend(view, 0xFFFF00, 0.4);
  std::vector<std::pair<uint32_t, uint32_t>> rim;
  for (int i = 0; i < 6; ++i)
    rim.emplace_back(Blend(i < lines ? 0xC8C832 : disc ? yellow : view, to, a), Blend(view, to, a));
  return rim;
}

TEST(PeerViewTest, WhatTheHudShows) {
  const struct {
    const char* what;
    std::vector<std::pair<uint32_t, uint32_t>> rim;
    Hud hud;
  } cases[] = {
      {"over the sky", Rim(kSky, true), Hud::kShown},
      {"over grass, lines across two points", Rim(kGrass, true, 0, 0, 2), Hud::kShown},
      {"over a world gone black", Rim(0, true), Hud::kShown},
      {"as a red-out comes", Rim(kSky, true, 0xFF0000, 0.3), Hud::kReddened},
      {"in a red-out", Rim(kGrass, true, 0xFF0000, 0.7), Hud::kReddened},
      {"as a black-out comes", Rim(kSky, true, 0, 0.3, 2), Hud::kDimmed},
      {"in a black-out", Rim(kGrass, true, 0, 0.7), Hud::kDimmed},
      {"none over the sky", Rim(kSky, false), Hud::kGone},
      {"none over the fog", Rim(kFog, false), Hud::kGone},
      {"none over dark grass", Rim(0x274D1C, false), Hud::kGone},
      {"none over a fire", Rim(0xFF8000, false), Hud::kGone},
  };
  for (const auto& c : cases) EXPECT_EQ(peer_view::ReadHud(c.rim), c.hud) << c.what;
}

TEST(PeerViewTest, WhatALookSaw) {
  const View clear = peer_view::Look(Picture(kSky, kGrass), kFog);
  const View red = peer_view::Look(Picture(kRedSky, kRedGround), kFog);
  const View dark = peer_view::Look(Picture(kDarkSky, kDarkGround), kFog);
  const struct {
    const char* what;
    const View& view;
    Hud hud;
    Sight sight;
  } cases[] = {
      {"clear", clear, Hud::kShown, Sight::kClear},
      {"the HUD turned red", clear, Hud::kReddened, Sight::kRedOut},
      {"all red, the HUD with it", red, Hud::kGone, Sight::kRedOut},
      {"the HUD darkened", clear, Hud::kDimmed, Sight::kBlackOut},
      {"all dark, the HUD with it", dark, Hud::kGone, Sight::kBlackOut},
      {"all dark under a bright HUD", dark, Hud::kShown, Sight::kBlack},
      {"no HUD in a clear view", clear, Hud::kGone, Sight::kHudGone},
  };
  for (const auto& c : cases) EXPECT_EQ(peer_view::Judge(c.view, c.hud), c.sight) << c.what;
}

TEST(PeerViewTest, WhyAFlightIsRejected) {
  const View clear = peer_view::Look(Picture(kSky, kGrass), kFog);
  const View red = peer_view::Look(Picture(kRedSky, kRedGround), kFog);
  const View dark = peer_view::Look(Picture(kDarkSky, kDarkGround), kFog);
  const View skyOnly = peer_view::Look(Picture(kSky, kSky), kFog);
  struct Span {
    const View* view;
    Hud hud;
    int looks;
  };
  const struct {
    const char* what;
    std::vector<Span> flight;
    const char* why;
  } cases[] = {
      {"low over the hills", {{&clear, Hud::kShown, 40}}, ""},
      {"a red-out", {{&clear, Hud::kShown, 20}, {&clear, Hud::kReddened, 2}, {&red, Hud::kGone, 18}},
       "its view turned red (red-out under a hard push)"},
      {"a black-out", {{&clear, Hud::kShown, 30}, {&clear, Hud::kDimmed, 2}, {&dark, Hud::kGone, 8}},
       "its view went dark (black-out under a hard pull)"},
      {"the world goes black under the HUD", {{&clear, Hud::kShown, 30}, {&dark, Hud::kShown, 10}},
       "its world went black"},
      {"destroyed", {{&clear, Hud::kShown, 30}, {&clear, Hud::kGone, 10}}, "its HUD went (the aircraft destroyed)"},
      {"a red-out, then destroyed", {{&clear, Hud::kShown, 30}, {&red, Hud::kGone, 5}, {&clear, Hud::kGone, 5}},
       "its view turned red (red-out under a hard push), its HUD went (the aircraft destroyed)"},
      {"the HUD missed in a look",
       {{&clear, Hud::kShown, 20}, {&clear, Hud::kGone, 1}, {&clear, Hud::kShown, 19}},
       "its HUD went from a look and came back"},
      {"in the sky", {{&clear, Hud::kShown, 30}, {&skyOnly, Hud::kShown, 10}}, "too little ground in view"},
  };
  for (const auto& c : cases) {
    peer_view::Flight f;
    for (const Span& s : c.flight) {
      for (int i = 0; i < s.looks; ++i) {
        View v = *s.view;
        v.pixels.push_back(static_cast<uint32_t>(f.looks));  // each look a new picture
        f.Look(v, s.hud);
      }
    }
    EXPECT_EQ(f.Rejected(), c.why) << c.what;
  }
}

TEST(PeerViewTest, PicturesFolder) {
  testsupport::TempDir dir;
  testsupport::WriteFile(dir.File("file"), "x");
  std::string why;
  EXPECT_TRUE(peer_view::MakeFolder(dir.File("a/b/c"), &why)) << why;
  EXPECT_TRUE(std::filesystem::is_directory(dir.File("a/b/c")));
  EXPECT_TRUE(peer_view::MakeFolder(dir.File("a/b/c"), &why)) << why;
  for (const std::string& path : {dir.File("file/x"), dir.File("file")}) {
    why.clear();
    EXPECT_FALSE(peer_view::MakeFolder(path, &why)) << path;
    EXPECT_NE(why.find(path + ":"), std::string::npos) << why;
  }
}

TEST(PeerViewTest, SavingAPicture) {
  testsupport::TempDir dir;
  const std::vector<uint32_t> texels(6, kSky);
  std::string why;
  ASSERT_TRUE(peer_view::SavePicture(dir.File("p.png"), 3, 2, texels, &why)) << why;
  EXPECT_EQ(testsupport::ReadFile(dir.File("p.png")).substr(1, 3), "PNG");
  const std::string gone = dir.File("gone/p.png");
  EXPECT_FALSE(peer_view::SavePicture(gone, 3, 2, texels, &why));
  EXPECT_NE(why.find(gone), std::string::npos) << why;
}

}  // namespace
