// Every texture the game loads is a well-formed image of the size and
// sheet layout the game cuts it into, with the colour keys it uses.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <string>

#include "data_files.h"
#include "xtext.h"

using namespace datafiles;

namespace {

// The game's texture list: file, colour key (0 = none), rows x columns.
struct Texture {
  const char* file;
  uint32_t key;
  int rows, columns;
};
const Texture kTextures[] = {
    {"plane.bmp", 0, 1, 1},           {"land.bmp", 0, 1, 1},
    {"land1.bmp", 0, 1, 1},           {"land2.bmp", 0, 1, 1},
    {"land3.bmp", 0, 1, 1},           {"land4.bmp", 0, 1, 1},
    {"SkyBox_Top.bmp", 0, 1, 1},      {"SkyBox_Bottom.bmp", 0, 1, 1},
    {"SkyBox_Left.bmp", 0, 1, 1},     {"SkyBox_Right.bmp", 0, 1, 1},
    {"SkyBox_Front.bmp", 0, 1, 1},    {"SkyBox_Back.bmp", 0, 1, 1},
    {"caust.bmp", 0, 1, 32},          {"Bomb.png", 0xFF000000, 1, 16},
    {"Hit.bmp", 0xFF000000, 1, 8},    {"particle.bmp", 0xFF000000, 1, 1},
    {"Aim.bmp", 0xFF000000, 1, 1},    {"Radar.bmp", 0xFFFFFFFF, 1, 1},
    {"MiniPlane.bmp", 0xFFFFFFFF, 1, 1}, {"tree.bmp", 0xFF000000, 1, 1},
    {"dia.bmp", 0xFF000000, 4, 16},   {"flare.bmp", 0, 1, 1},
    {"Aim1.bmp", 0xFF000000, 1, 1},   {"Aim2.bmp", 0xFF000000, 1, 1},
    {"Moon.bmp", 0, 1, 1},            {"Laser.bmp", 0, 1, 1},
};

bool Load(const std::string& file, Image& img, std::string& why) {
  std::vector<uint8_t> bytes = ReadBytes(Asset("Texture/" + file));
  if (bytes.empty()) {
    why = "missing";
    return false;
  }
  bool png = file.size() > 4 && file.compare(file.size() - 4, 4, ".png") == 0;
  return png ? DecodePng(bytes, img, why) : DecodeBmp(bytes, img, why);
}

bool PowerOfTwo(int v) { return v > 0 && (v & (v - 1)) == 0; }

TEST(Textures, EachIsAWellFormedImageCutIntoWholeCells) {
  for (const Texture& t : kTextures) {
    Image img;
    std::string why;
    ASSERT_TRUE(Load(t.file, img, why)) << t.file << ": " << why;
    // Power-of-two sizes are taken as they are by the loader, so sheet cells stay exact.
    EXPECT_TRUE(PowerOfTwo(img.width) && PowerOfTwo(img.height)) << t.file;
    EXPECT_EQ(img.width % t.columns, 0) << t.file;
    EXPECT_EQ(img.height % t.rows, 0) << t.file;
  }
}

// A keyed image shows something in every cell it is used for, on a surround
// of the exact key colour that the loader makes transparent.
TEST(Textures, KeyedCellsShowSomethingOnTheKeyColour) {
  for (const Texture& t : kTextures) {
    if (!t.key) continue;
    Image img;
    std::string why;
    ASSERT_TRUE(Load(t.file, img, why)) << t.file << ": " << why;
    int cw = img.width / t.columns, ch = img.height / t.rows;
    int used = std::string(t.file) == "dia.bmp" ? 60 : t.rows * t.columns;  // ten digits of six frames
    for (int cell = 0; cell < t.rows * t.columns; ++cell) {
      int keyed = 0, shown = 0;
      for (int y = 0; y < ch; ++y)
        for (int x = 0; x < cw; ++x)
          (img.At((cell % t.columns) * cw + x, (cell / t.columns) * ch + y) == t.key ? keyed : shown)++;
      if (cell < used) {
        EXPECT_GT(keyed, 0) << t.file << " cell " << cell;
        EXPECT_GT(shown, 0) << t.file << " cell " << cell;
      } else {
        EXPECT_EQ(shown, 0) << t.file << " cell " << cell << " is not in use and must be empty";
      }
    }
  }
}

TEST(Textures, DigitSheetRestsEachDigitInItsOwnFrame) {
  Image img;
  std::string why;
  ASSERT_TRUE(Load("dia.bmp", img, why)) << why;
  int cw = img.width / 16, ch = img.height / 4;
  auto cell = [&](int f) {
    std::vector<uint32_t> px;
    for (int y = 0; y < ch; ++y)
      for (int x = 0; x < cw; ++x) px.push_back(img.At((f % 16) * cw + x, (f / 16) * ch + y));
    return px;
  };
  // Digit d rests in frame 6d + 5; the five frames before it roll it in.
  for (int d = 0; d < 10; ++d)
    for (int e = d + 1; e < 10; ++e) {
      EXPECT_NE(cell(6 * d + 5), cell(6 * e + 5)) << d << " and " << e;
    }
  for (int d = 0; d < 10; ++d)
    for (int k = 0; k < 5; ++k) {
      EXPECT_NE(cell(6 * d + k), cell(6 * d + 5)) << "digit " << d << " roll frame " << k;
      EXPECT_NE(cell(6 * d + k), cell(6 * d + k + 1)) << "digit " << d << " roll frame " << k;
    }
}

double Luminance(uint32_t c) { return 0.2126 * ((c >> 16) & 255) + 0.7152 * ((c >> 8) & 255) + 0.0722 * (c & 255); }

// The counters draw a digit additively in green, unfiltered, on a 28 x 24
// quad (29 x 24 for the two-digit one): lit texels can only add, so they
// add all they can, and strokes stay bold enough to read on bright ground.
TEST(Textures, CounterDigitsAreBoldAndAtFullStrengthWhereTheyShow) {
  Image img;
  std::string why;
  ASSERT_TRUE(Load("dia.bmp", img, why)) << why;
  const int cw = img.width / 16, ch = img.height / 4;
  for (int width : {28, 29})
    for (int d = 0; d < 10; ++d) {
      const int f = 6 * d + 5;
      // The screen's pixel centres sample the cell's texels.
      std::vector<std::vector<bool>> lit(24, std::vector<bool>(size_t(width)));
      int top = 24, bottom = -1;
      for (int y = 0; y < 24; ++y)
        for (int x = 0; x < width; ++x) {
          const uint32_t c = img.At((f % 16) * cw + x * cw / width, (f / 16) * ch + y * ch / 24);
          if ((c & 0xFFFFFF) == 0) continue;
          EXPECT_EQ(c & 0xFFFFFF, 0xFFFFFFu) << "digit " << d << " at " << x << ", " << y << " is dimmed";
          lit[size_t(y)][size_t(x)] = true;
          top = std::min(top, y), bottom = std::max(bottom, y);
        }
      EXPECT_GE(bottom + 1 - top, 20) << "digit " << d << " is short";
      // Every stroke, across and down, is at least 4 pixels thick.
      int thinnest = 99;
      auto runs = [&](int n, int m, auto at) {
        for (int i = 0; i < n; ++i)
          for (int j = 0, run = 0; j <= m; ++j)
            if (j < m && at(i, j)) {
              ++run;
            } else {
              if (run) thinnest = std::min(thinnest, run);
              run = 0;
            }
      };
      runs(24, width, [&](int y, int x) { return lit[size_t(y)][size_t(x)]; });
      runs(width, 24, [&](int x, int y) { return lit[size_t(y)][size_t(x)]; });
      EXPECT_GE(thinnest, 4) << "digit " << d << " at width " << width;
    }
}

// Blasts are drawn additively: dark texels add nothing. Every frame the game
// shows covers a good part of its cell with light, the fireball's frames keep
// a bright heart and the smoke's still glows.
TEST(Textures, BlastFramesShowThroughToTheLast) {
  Image img;
  std::string why;
  ASSERT_TRUE(Load("Bomb.png", img, why)) << why;
  const int frames = 16, cw = img.width / frames;
  for (int f = 0; f < frames; ++f) {
    int lit = 0;
    double peak = 0;
    for (int y = 0; y < img.height; ++y)
      for (int x = 0; x < cw; ++x) {
        const double v = Luminance(img.At(f * cw + x, y));
        lit += v >= 40 ? 1 : 0;
        peak = std::max(peak, v);
      }
    EXPECT_GE(lit, cw * img.height / 4) << "frame " << f;
    EXPECT_GE(peak, f < frames / 2 ? 190.0 : 100.0) << "frame " << f;
  }
}

TEST(Textures, LandColourSourcesShareOneSizeCoveringTheTerrainTable) {
  Image first;
  std::string why;
  ASSERT_TRUE(Load("land1.bmp", first, why)) << why;
  EXPECT_GE(first.width, 51);  // the terrain reads 51 x 51 texels of each
  EXPECT_GE(first.height, 51);
  for (const char* f : {"land2.bmp", "land3.bmp", "land4.bmp"}) {
    Image img;
    ASSERT_TRUE(Load(f, img, why)) << f << ": " << why;
    EXPECT_EQ(img.width, first.width) << f;
    EXPECT_EQ(img.height, first.height) << f;
  }
}

double Channel(uint32_t c, int shift) { return double((c >> shift) & 255); }
double Difference(uint32_t a, uint32_t b) {
  return std::fabs(Channel(a, 16) - Channel(b, 16)) + std::fabs(Channel(a, 8) - Channel(b, 8)) +
         std::fabs(Channel(a, 0) - Channel(b, 0));
}

// Repeated textures wrap: the step across an edge is like any step inside.
TEST(Textures, RepeatedTexturesTileWithoutSeams) {
  for (const auto& [file, columns] : std::map<std::string, int>{{"land.bmp", 1}, {"caust.bmp", 32}}) {
    Image img;
    std::string why;
    ASSERT_TRUE(Load(file, img, why)) << why;
    int cw = img.width / columns;
    for (int c = 0; c < columns; ++c) {
      // Summed differences between neighbouring columns (rows); the pair
      // across the edge is no worse than the worst pair inside (a margin
      // for the caustics' thin lines, which make neighbours differ much).
      auto column = [&](int a, int b) {
        double d = 0;
        for (int y = 0; y < img.height; ++y) d += Difference(img.At(c * cw + a, y), img.At(c * cw + b, y));
        return d;
      };
      auto row = [&](int a, int b) {
        double d = 0;
        for (int x = 0; x < cw; ++x) d += Difference(img.At(c * cw + x, a), img.At(c * cw + x, b));
        return d;
      };
      double worstColumn = 0, worstRow = 0;
      for (int x = 0; x + 1 < cw; ++x) worstColumn = std::max(worstColumn, column(x, x + 1));
      for (int y = 0; y + 1 < img.height; ++y) worstRow = std::max(worstRow, row(y, y + 1));
      EXPECT_LE(column(cw - 1, 0), 1.3 * worstColumn) << file << " cell " << c << " left/right";
      EXPECT_LE(row(img.height - 1, 0), 1.3 * worstRow) << file << " cell " << c << " top/bottom";
    }
  }
}

// The sky box's faces, placed as skybox2.x places them, meet at every seam.
TEST(Textures, SkyFacesMeetAtTheirSeams) {
  xtext::File file;
  std::string why;
  ASSERT_TRUE(xtext::Parse(ReadText(Asset("Model/skybox2.x")), file, why)) << why;
  const xtext::Object* mesh = nullptr;
  xtext::ForEach(file.objects, [&](const xtext::Object& o) {
    if (o.type == "Mesh") mesh = &o;
  });
  ASSERT_NE(mesh, nullptr);
  struct Corner {
    double p[3], u, v;
  };
  struct Tri {
    Corner c[3];
    std::string texture;
  };
  const auto& n = mesh->numbers;
  size_t nv = size_t(n[0]), nf = size_t(n[1 + 3 * nv]);
  const xtext::Object *uv = nullptr, *list = nullptr;
  for (const auto& c : mesh->children) {
    if (c.type == "MeshTextureCoords") uv = &c;
    if (c.type == "MeshMaterialList") list = &c;
  }
  ASSERT_TRUE(uv && list);
  std::vector<std::string> textures;
  for (const auto& m : list->children)
    for (const auto& t : m.children)
      if (t.type == "TextureFilename") textures.push_back(t.strings[0]);
  std::vector<Tri> tris;
  for (size_t f = 0; f < nf; ++f) {
    Tri t;
    for (int k = 0; k < 3; ++k) {
      size_t i = size_t(n[2 + 3 * nv + 4 * f + 1 + size_t(k)]);
      t.c[k] = {{n[1 + 3 * i], n[2 + 3 * i], n[3 + 3 * i]}, uv->numbers[1 + 2 * i], uv->numbers[2 + 2 * i]};
    }
    t.texture = textures.at(size_t(list->numbers[2 + f]));
    tris.push_back(t);
  }
  std::map<std::string, Image> images;
  for (const std::string& t : textures) ASSERT_TRUE(Load(t, images[t], why)) << t << ": " << why;

  // Texture coordinates of point p in triangle t, when p lies in it.
  auto locate = [](const Tri& t, const double p[3], double& u, double& v) {
    double e1[3], e2[3], d[3];
    for (int i = 0; i < 3; ++i) e1[i] = t.c[1].p[i] - t.c[0].p[i], e2[i] = t.c[2].p[i] - t.c[0].p[i], d[i] = p[i] - t.c[0].p[i];
    double a = e1[0] * e1[0] + e1[1] * e1[1] + e1[2] * e1[2], b = e1[0] * e2[0] + e1[1] * e2[1] + e1[2] * e2[2];
    double c = e2[0] * e2[0] + e2[1] * e2[1] + e2[2] * e2[2];
    double dp = d[0] * e1[0] + d[1] * e1[1] + d[2] * e1[2], dq = d[0] * e2[0] + d[1] * e2[1] + d[2] * e2[2];
    double det = a * c - b * b, s = (c * dp - b * dq) / det, w = (a * dq - b * dp) / det;
    double off[3];
    for (int i = 0; i < 3; ++i) off[i] = d[i] - s * e1[i] - w * e2[i];
    if (s < -1e-4 || w < -1e-4 || s + w > 1 + 1e-4 || std::fabs(off[0]) + std::fabs(off[1]) + std::fabs(off[2]) > 1e-3)
      return false;
    u = t.c[0].u + s * (t.c[1].u - t.c[0].u) + w * (t.c[2].u - t.c[0].u);
    v = t.c[0].v + s * (t.c[1].v - t.c[0].v) + w * (t.c[2].v - t.c[0].v);
    return true;
  };
  auto sample = [&](const std::string& tex, double u, double v) {
    const Image& img = images[tex];
    int x = std::min(img.width - 1, std::max(0, int(u * img.width)));
    int y = std::min(img.height - 1, std::max(0, int(v * img.height)));
    return img.At(x, y);
  };
  int seams = 0;
  for (const Tri& a : tris)
    for (int e = 0; e < 3; ++e)
      for (int s = 1; s < 16; ++s) {
        double t = s / 16.0, p[3];
        const Corner &c0 = a.c[e], &c1 = a.c[(e + 1) % 3];
        for (int i = 0; i < 3; ++i) p[i] = c0.p[i] + t * (c1.p[i] - c0.p[i]);
        double ua = c0.u + t * (c1.u - c0.u), va = c0.v + t * (c1.v - c0.v);
        for (const Tri& b : tris) {
          double ub, vb;
          if (b.texture == a.texture || !locate(b, p, ub, vb)) continue;
          ++seams;
          EXPECT_LT(Difference(sample(a.texture, ua, va), sample(b.texture, ub, vb)), 30.0)
              << a.texture << " against " << b.texture;
        }
      }
  EXPECT_GT(seams, 0);
}

// The sky box is drawn with a projection of its own, so at a zoom or a
// pitch other than level its horizon is not the ground's: any part of its
// lower half can show beside the far ground, which the stages' fog turns
// into one haze. That half is the one haze too, and the sky above the
// horizon starts from it.
TEST(Textures, SkyBelowTheHorizonIsOneHazeThatTheSkyContinues) {
  Image bottom;
  std::string why;
  ASSERT_TRUE(Load("SkyBox_Bottom.bmp", bottom, why)) << why;
  const uint32_t haze = bottom.At(0, 0);
  for (uint32_t t : bottom.argb) ASSERT_EQ(t, haze) << "the bottom face is one colour";
  for (const char* f : {"SkyBox_Left.bmp", "SkyBox_Right.bmp", "SkyBox_Front.bmp", "SkyBox_Back.bmp"}) {
    Image side;
    ASSERT_TRUE(Load(f, side, why)) << f << ": " << why;
    int other = 0;
    for (int y = side.height / 2; y < side.height; ++y)
      for (int x = 0; x < side.width; ++x) other += side.At(x, y) != haze;
    EXPECT_EQ(other, 0) << f << ": texels below the horizon that are not the haze";
    double worst = 0;
    for (int x = 0; x < side.width; ++x) worst = std::max(worst, Difference(side.At(x, side.height / 2 - 1), haze));
    EXPECT_LT(worst, 12.0) << f << ": the sky just above the horizon";
    EXPECT_GT(Difference(side.At(side.width / 2, 0), haze), 60.0) << f << ": blue sky above";
  }
}

}  // namespace
