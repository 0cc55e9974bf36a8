// The 36 stage files: each is in the agreed form with every setting, its
// values lie in the ranges the game uses, every enemy names a valid type
// inside the map; and the campaign starts gently and grows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "data_files.h"
#include "stage_reader.h"

using namespace datafiles;
using stagefile::Type;

namespace {

const int kStages = 36;

// Every setting the game reads, with its type.
const struct {
  const char* name;
  Type type;
} kSettings[] = {{"MapWidth", Type::Int},       {"MapHeight", Type::Int},         {"PlayerPos", Type::Float4},
                 {"iAmmo", Type::Int},          {"iMissile", Type::Int},          {"iEnemyCount", Type::Int},
                 {"Enemies", Type::Float4},     {"HillHeight", Type::Float4},     {"HillHeightFactor1", Type::Float4},
                 {"HillHeightFactor2", Type::Float4}, {"HillLevel", Type::Float4}, {"HillColorFactor", Type::Float4},
                 {"fWaterLevel", Type::Float},  {"iTree", Type::Int},             {"FogColor", Type::Float4},
                 {"FogLevel", Type::Float},     {"SunPos", Type::Float4},         {"SunColor", Type::Float4},
                 {"SunPower", Type::Float4},    {"SkyColor", Type::Float4},       {"DynamicWater", Type::Bool},
                 {"DynamicLighting", Type::Bool}, {"Night", Type::Bool}};

struct Stage {
  int number = 0;
  stagefile::File file;
  double Num(const std::string& n, size_t i = 0) const { return file.vars.at(n).numbers.at(i); }
  bool Flag(const std::string& n) const { return file.vars.at(n).boolean; }
  int Enemies() const { return int(Num("iEnemyCount")); }
  double HighestHill() const { return Num("HillHeight", 0) + Num("HillHeight", 1) + Num("HillHeight", 2); }
};

std::vector<Stage> LoadAll() {
  std::vector<Stage> out;
  for (int n = 1; n <= kStages; ++n) {
    Stage s;
    s.number = n;
    std::string path = SourceData("Stage/Stage" + std::to_string(n) + ".stg"), why;
    std::string text = ReadText(path);
    EXPECT_FALSE(text.empty()) << path;
    EXPECT_TRUE(stagefile::Parse(text, s.file, why)) << path << ": " << why;
    out.push_back(std::move(s));
  }
  return out;
}

const std::vector<Stage>& Stages() {
  static const std::vector<Stage> stages = LoadAll();
  return stages;
}

TEST(Stages, EachDeclaresEverySettingWithItsType) {
  for (const Stage& s : Stages()) {
    EXPECT_EQ(s.file.vars.size(), std::size(kSettings)) << "stage " << s.number << " has settings the game does not read";
    for (const auto& k : kSettings) {
      auto it = s.file.vars.find(k.name);
      ASSERT_NE(it, s.file.vars.end()) << "stage " << s.number << " lacks " << k.name;
      EXPECT_EQ(int(it->second.type), int(k.type)) << "stage " << s.number << " " << k.name;
    }
    EXPECT_EQ(s.file.vars.at("Enemies").count, s.Enemies()) << "stage " << s.number;
    EXPECT_EQ(s.file.vars.at("HillColorFactor").count, 4) << "stage " << s.number;
  }
}

TEST(Stages, ValuesLieInTheGamesRanges) {
  for (const Stage& s : Stages()) {
    SCOPED_TRACE("stage " + std::to_string(s.number));
    if (s.file.vars.size() != std::size(kSettings)) continue;
    int w = int(s.Num("MapWidth")), h = int(s.Num("MapHeight"));
    // The battle map (80 pixels a tile) fits the 800 x 600 screen and its grid list.
    EXPECT_GE(w, 1);
    EXPECT_GE(h, 1);
    EXPECT_LE(w * 80, 800);
    EXPECT_LE(h * 80, 600);
    EXPECT_LE(w + h, 13);
    EXPECT_GE(s.Num("iAmmo"), 1);
    EXPECT_LE(s.Num("iAmmo"), 9999);  // four-digit counter
    EXPECT_GE(s.Num("iMissile"), 0);
    EXPECT_LE(s.Num("iMissile"), 99);  // two-digit counter
    EXPECT_GE(s.Enemies(), 1);
    EXPECT_LE(s.Enemies(), 50);  // radar blips
    EXPECT_GE(s.Num("iTree"), 0);
    double water = s.Num("fWaterLevel"), ground = std::max(s.HighestHill(), std::max(water, 5.0));
    for (int i = 0; i < 3; ++i) {
      EXPECT_GE(s.Num("HillHeight", size_t(i)), 0);
      EXPECT_GE(s.Num("HillHeightFactor1", size_t(i)), 0);
      EXPECT_GE(s.Num("HillHeightFactor2", size_t(i)), 0);
    }
    EXPECT_LE(s.Num("HillLevel", 0), s.Num("HillLevel", 1));
    EXPECT_LE(s.Num("HillLevel", 1), s.Num("HillLevel", 2));
    for (int band = 0; band < 4; ++band) {
      double sum = 0;
      for (int k = 0; k < 4; ++k) {
        double v = s.Num("HillColorFactor", size_t(band * 4 + k));
        EXPECT_GE(v, 0);
        EXPECT_LE(v, 1);
        sum += v;
      }
      EXPECT_GT(sum, 0.3) << "band " << band << " is black";
      EXPECT_LE(sum, 1.2) << "band " << band << " saturates";
    }
    double fog = s.Num("FogLevel");
    EXPECT_TRUE(fog == 0 || (fog >= 1 && fog < 10)) << "fog must end beyond the eye";
    for (const char* colour : {"FogColor", "SunColor", "SunPower", "SkyColor"})
      for (int i = 0; i < 3; ++i) {
        EXPECT_GE(s.Num(colour, size_t(i)), 0) << colour;
        EXPECT_LE(s.Num(colour, size_t(i)), 1) << colour;
      }
    bool sun = s.Num("SunPos", 0) != 0 || s.Num("SunPos", 1) != 0 || s.Num("SunPos", 2) != 0;
    if (s.Flag("Night")) {
      EXPECT_TRUE(sun) << "a night stage places its moon";
    }
    if (sun) {
      EXPECT_GT(s.Num("SunPos", 1), 0) << "sun or moon above the horizon";
    }

    // Start positions: inside the map, above the ground and water, below the ceiling.
    auto inside = [&](double x, double z) { return std::fabs(x) < 500.0 * w && std::fabs(z) < 500.0 * h; };
    EXPECT_TRUE(inside(s.Num("PlayerPos", 0), s.Num("PlayerPos", 2)));
    EXPECT_GT(s.Num("PlayerPos", 1), ground + 20);
    EXPECT_LT(s.Num("PlayerPos", 1), RuleInt("Type0", "MaxHeight"));
    for (int e = 0; e < s.Enemies(); ++e) {
      double x = s.Num("Enemies", size_t(4 * e)), y = s.Num("Enemies", size_t(4 * e + 1)),
             z = s.Num("Enemies", size_t(4 * e + 2)), type = s.Num("Enemies", size_t(4 * e + 3));
      EXPECT_EQ(type, std::trunc(type)) << "enemy " << e;
      EXPECT_GE(type, 1) << "enemy " << e;
      EXPECT_LE(type, 10) << "enemy " << e;
      EXPECT_TRUE(inside(x, z)) << "enemy " << e;
      EXPECT_GT(y, ground + 20) << "enemy " << e;
      if (type >= 1 && type <= 10) {
        EXPECT_LT(y, RuleInt(TypeSection(int(type)), "MaxHeight")) << "enemy " << e;
      }
      // Out of the player's guns during the intro.
      EXPECT_GT(std::hypot(x - s.Num("PlayerPos", 0), z - s.Num("PlayerPos", 2)), 400.0) << "enemy " << e;
    }
  }
}

// A start that a newcomer reads as a game: the map's edge, where the player's
// aircraft is held, lies some seconds of flight away, and an enemy shows on
// the radar at once. The heading at the start is random, so the enemy must be
// inside the radar's reach (the player's ViewMax) from the first tick; the
// invisible type 10 shows no blip and does not count.
TEST(Stages, EachStartLiesWellInsideTheMapWithAnEnemyOnTheRadar) {
  const double kEdgeMargin = 800.0;
  const double reach = RuleInt("Type0", "ViewMax");
  // Ticks of 40 ms; the start speed is the mean of the rules' two speeds.
  const double startSpeed = (RuleInt("Type0", "MaxSpeed") + RuleInt("Type0", "MinSpeed")) * 0.1 / 2.0;
  const double maxSpeed = RuleInt("Type0", "MaxSpeed") * 0.1;
  ASSERT_GT(reach, 0);
  // 800 units are more than 8 s of flight at full speed, 10 s at the start's.
  EXPECT_GT(kEdgeMargin / maxSpeed * 0.04, 8.0);
  EXPECT_GT(kEdgeMargin / startSpeed * 0.04, 10.0);
  for (const Stage& s : Stages()) {
    SCOPED_TRACE("stage " + std::to_string(s.number));
    if (s.file.vars.size() != std::size(kSettings)) continue;
    const double px = s.Num("PlayerPos", 0), pz = s.Num("PlayerPos", 2);
    EXPECT_GE(500.0 * s.Num("MapWidth") - std::fabs(px), kEdgeMargin);
    EXPECT_GE(500.0 * s.Num("MapHeight") - std::fabs(pz), kEdgeMargin);
    double nearest = 1e30;
    for (int e = 0; e < s.Enemies(); ++e)
      if (s.Num("Enemies", size_t(4 * e + 3)) != 10)
        nearest = std::min(nearest, std::hypot(s.Num("Enemies", size_t(4 * e)) - px,
                                               s.Num("Enemies", size_t(4 * e + 2)) - pz));
    // Inside the rim ring of the 64-pixel radar, not on its edge.
    EXPECT_LE(nearest, 0.95 * reach);
  }
}

TEST(Stages, TheCampaignStartsGentlyAndGrows) {
  const auto& st = Stages();
  ASSERT_EQ(st.size(), size_t(kStages));
  const Stage& first = st.front();
  EXPECT_LE(first.Enemies(), 2);
  EXPECT_LT(first.Num("fWaterLevel"), 0);
  EXPECT_EQ(first.Num("FogLevel"), 1) << "no more than the haze at the world's edge";
  EXPECT_FALSE(first.Flag("Night"));
  auto enemies = [&](size_t from, size_t to) {
    int n = 0;
    for (size_t i = from; i < to; ++i) n += st[i].Enemies();
    return n;
  };
  EXPECT_LT(enemies(0, 6), enemies(6, 12));
  EXPECT_LT(enemies(6, 12), enemies(30, 36));

  std::set<int> types;
  int night = 0, water = 0, fog = 0, trees = 0, lighting = 0, plainLand = 0, noSun = 0;
  std::set<std::string> looks;
  for (const Stage& s : st) {
    for (int e = 0; e < s.Enemies(); ++e) types.insert(int(s.Num("Enemies", size_t(4 * e + 3))));
    night += s.Flag("Night");
    water += s.Num("fWaterLevel") >= 0;
    fog += s.Num("FogLevel") > 1;  // thicker than the haze every stage has
    trees += s.Num("iTree") > 0 && s.Num("iTree") < 500;
    lighting += s.Flag("DynamicLighting");
    plainLand += s.Flag("DynamicWater");
    noSun += s.Num("SunPos", 0) == 0 && s.Num("SunPos", 1) == 0 && s.Num("SunPos", 2) == 0;
    // What a stage looks like: its land, water, trees, fog, sky and light.
    std::string look;
    for (const char* k : {"HillHeight", "HillColorFactor", "fWaterLevel", "iTree", "FogLevel", "SunPos", "SkyColor"}) {
      for (double v : s.file.vars.at(k).numbers) look += std::to_string(v) + ",";
      look += ";";
    }
    look += std::to_string(s.Flag("Night")) + std::to_string(s.Flag("DynamicWater")) + std::to_string(s.Enemies());
    looks.insert(look);
  }
  EXPECT_EQ(types.size(), 10u) << "every enemy type appears";
  EXPECT_EQ(looks.size(), st.size()) << "no two stages look and play alike";
  EXPECT_GT(night, 0);
  EXPECT_GT(water, 0);
  EXPECT_GT(fog, 0);
  EXPECT_GT(trees, 0);
  EXPECT_GT(lighting, 0);
  EXPECT_GT(plainLand, 0);
  EXPECT_GT(noSun, 0);
}

// A stage colour as the game makes it a byte.
int Byte(double v) { return int(std::trunc(v * 255.0)) & 0xFF; }

// What the lit sky box shows of a texel channel: the material (the byte,
// unscaled) times the sky light (the byte / 255), clamped; unlit when the
// sky colour is black.
double SkyTint(const Stage& s, size_t i) {
  const bool lit = s.Num("SkyColor", 0) != 0 || s.Num("SkyColor", 1) != 0 || s.Num("SkyColor", 2) != 0;
  const double b = Byte(s.Num("SkyColor", i));
  return lit ? std::min(1.0, b * b / 255.0) : 1.0;
}

// Channel i (0 red, 1 green, 2 blue) of a decoded texel.
int Channel(uint32_t argb, int i) { return int((argb >> (16 - 8 * i)) & 0xFF); }

// The world is a grid of 3 x 3 tiles around the camera, which is never more
// than half a tile from the centre tile's middle: its edge lies 1000 units
// away or more. The sky box's lower half is one haze, and every stage's fog
// has that haze's colour under the stage's sky tint and ends no farther
// than the edge, so the far ground runs into the sky without an edge.
TEST(Stages, TheFarGroundFadesIntoTheSkysHaze) {
  Image bottom;
  std::string why;
  ASSERT_TRUE(DecodeBmp(ReadBytes(Asset("Texture/SkyBox_Bottom.bmp")), bottom, why)) << why;
  const uint32_t haze = bottom.At(bottom.width / 2, bottom.height / 2);
  for (const Stage& s : Stages()) {
    SCOPED_TRACE("stage " + std::to_string(s.number));
    const double level = s.Num("FogLevel"), end = 1000.0 - (level - 1.0) * 100.0;
    EXPECT_NE(level, 0.0) << "no fog: the world's edge shows";
    EXPECT_LE(end, 1000.0);
    EXPECT_GT(end, 0.0);
    for (size_t i = 0; i < 3; ++i) {
      const double lit = Channel(haze, int(i)) * SkyTint(s, i);
      EXPECT_NEAR(Byte(s.Num("FogColor", i)), lit, 1.0) << "channel " << i;
    }
  }
}

// Mean colour of a land colour source as the terrain reads it: the
// texels' lowest byte makes the land's red, the third its blue.
struct Rgb {
  double c[3] = {0, 0, 0};
  double Luma() const { return 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2]; }
};
Rgb LandSource(int k) {
  Image img;
  std::string why;
  Rgb m;
  EXPECT_TRUE(DecodeBmp(ReadBytes(Asset("Texture/land" + std::to_string(k + 1) + ".bmp")), img, why)) << why;
  for (uint32_t t : img.argb)
    for (int i = 0; i < 3; ++i) m.c[i] += double((t >> (8 * i)) & 0xFF) / double(img.argb.size());
  return m;
}

// Water is drawn by adding dim caustics to the ground under it: the sea
// bed (the lowest colour band, everything up to the water line) must be
// darker than the land and blue-green rather than sand, with a shore band
// just above the water.
TEST(Stages, WaterLiesOverADarkBedBelowAShore) {
  Rgb source[4];
  for (int k = 0; k < 4; ++k) source[k] = LandSource(k);
  auto band = [&](const Stage& s, int b) {
    Rgb m;
    for (int k = 0; k < 4; ++k)
      for (int i = 0; i < 3; ++i) m.c[i] += s.Num("HillColorFactor", size_t(4 * b + k)) * source[k].c[i];
    return m;
  };
  int waterStages = 0;
  for (const Stage& s : Stages()) {
    const double water = s.Num("fWaterLevel");
    if (water < 0) continue;
    ++waterStages;
    SCOPED_TRACE("stage " + std::to_string(s.number));
    EXPECT_NEAR(s.Num("HillLevel", 0), water, 1.0) << "the bed band ends at the water line";
    EXPECT_GE(s.Num("HillLevel", 1), water + 2.0) << "a shore above the water";
    const Rgb bed = band(s, 0);
    EXPECT_GE(bed.c[2], bed.c[0]) << "the bed is blue-green, not sand";
    EXPECT_GE(bed.c[1], bed.c[0]);
    for (int b = 1; b < 4; ++b) EXPECT_LT(bed.Luma() + 30.0, band(s, b).Luma()) << "band " << b;
  }
  EXPECT_GT(waterStages, 0);
}

}  // namespace
