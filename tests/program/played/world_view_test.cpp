// Reference views of the world's edge and its water, from scripted runs
// over the game's own stages: from the aircraft's ceiling, in the chase
// view and the cockpit at 1x and 4x zoom, the far ground fades into the
// haze with no edge and no band of another colour, and low over the sea
// the fogged hills fade into the sky; by day the water is darker than the
// land, by night it stays dark, and every night's ground is dark.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "played_run.h"

using namespace played;

namespace {

struct Mean {
  double c[3] = {0, 0, 0};
  double n = 0;
  void Add(const unsigned char* p) {
    for (int i = 0; i < 3; ++i) c[i] += p[i];
    ++n;
  }
  double operator[](int i) const { return n > 0 ? c[i] / n : 0; }
  double Luma() const { return 0.299 * (*this)[0] + 0.587 * (*this)[1] + 0.114 * (*this)[2]; }
  double Distance(const Mean& o) const {
    return std::fabs((*this)[0] - o[0]) + std::fabs((*this)[1] - o[1]) + std::fabs((*this)[2] - o[2]);
  }
};

// Mean colour of row y over columns [x0, x1).
Mean RowMean(const Image& img, int y, int x0, int x1) {
  Mean m;
  for (int x = x0; x < x1; ++x) m.Add(img.At(x, y));
  return m;
}

// The largest step between the mean colours of neighbouring rows, in the
// left and the right thirds of the frame (clear of the aircraft in the
// middle), below the radar and above the counters. The ground's edge
// against the sky box is such a step.
double LargestRowStep(const Image& img) {
  double worst = 0;
  for (int third : {0, 2}) {
    const int x0 = img.width * third / 3, x1 = img.width * (third + 1) / 3;
    for (int y = 141; y < img.height - 60; ++y)
      worst = std::max(worst, RowMean(img, y, x0, x1).Distance(RowMean(img, y - 1, x0, x1)));
  }
  return worst;
}

// The stage file's fog colour as the game makes it bytes.
Mean FogColour(int iStage) {
  const std::string text = ReadFile(std::string(KORRIN_SOURCE_DIR) + "/data/Stage/Stage" + std::to_string(iStage) + ".stg");
  Mean m;
  float r = 0, g = 0, b = 0;
  const size_t at = text.find("FogColor");
  if (at == std::string::npos || std::sscanf(text.c_str() + at, "FogColor = {%f, %f, %f", &r, &g, &b) != 3) return m;
  const float c[3] = {r, g, b};
  for (int i = 0; i < 3; ++i) m.c[i] = std::trunc(c[i] * 255.0f);
  m.n = 1;
  return m;
}

TEST(WorldView, FromTheCeilingTheGroundFadesIntoTheHazeAtEveryZoom) {
  GameRun run(1);
  // Nose up after the intro, level at the ceiling, then the cockpit (Space)
  // and its zoom to 2x and 4x (left Shift twice).
  std::string script = "tick 95 mouse 0 -200\ntick 96 mouse 0 -200\ntick 97 mouse 0 -200\n"
                       "tick 330 mouse 0 200\ntick 331 mouse 0 200\ntick 332 mouse 0 200\n";
  script += Keys(360, 362, {"SPACE"}) + Keys(390, 392, {"LSHIFT"}) + Keys(400, 402, {"LSHIFT"});
  const int chase = 350, cockpit = 380, zoom4 = 420;
  run.Start(script, zoom4, {chase, cockpit, zoom4});
  const ProcessResult r = run.Wait();
  ASSERT_EQ(r.exitCode, 0) << r.stdErr;
  for (int tick : {chase, cockpit}) {
    const Image frame = run.Frame(tick);
    ASSERT_EQ(frame.width, kWidth) << tick;
    EXPECT_LT(LargestRowStep(frame), 12.0) << "an edge between the ground and the sky at tick " << tick;
  }
  // At 4x the ground lies below the view: what shows under the horizon is
  // the haze the far ground fades into, one colour.
  const Image far = run.Frame(zoom4);
  ASSERT_EQ(far.width, kWidth);
  const Mean fog = FogColour(1);
  ASSERT_GT(fog.n, 0);
  for (int y = kHeight / 2 + 30; y < kHeight - 60; y += 10)
    EXPECT_LT(RowMean(far, y, 0, kWidth).Distance(fog), 6.0) << "row " << y;
}

// Pixels below the aircraft and above the counters.
template <typename F>
void ForLowerView(const Image& img, F f) {
  for (int y = img.height * 55 / 100; y < img.height * 88 / 100; ++y)
    for (int x = 0; x < img.width; ++x) f(x, y, img.At(x, y));
}
bool Land(const unsigned char* p) { return p[1] > p[2] + 15 || p[0] > p[2] + 25; }  // grass or sand
bool Water(const unsigned char* p) { return !Land(p) && p[2] >= p[0] + 4 && p[1] >= p[0] + 4; }  // blue-green

// Water and land of a frame told apart by the colours of another (the same
// view lit by day), measured in this one.
void MeasureBy(const Image& mask, const Image& frame, Mean* water, Mean* land) {
  ForLowerView(mask, [&](int x, int y, const unsigned char* p) {
    if (Water(p)) water->Add(frame.At(x, y));
    if (Land(p)) land->Add(frame.At(x, y));
  });
}

TEST(WorldView, WaterIsDarkerThanTheLandByDayAndDarkAtNight) {
  // Stage 10's islands in the sea, and stage 28's lakes at night beside the
  // same view by day (its Night off: the same ground from the same seed).
  GameRun islands(10), night(28), day(28);
  std::string lakes = ReadFile(std::string(KORRIN_SOURCE_DIR) + "/data/Stage/Stage28.stg");
  const size_t at = lakes.find("bool Night = true;");
  ASSERT_NE(at, std::string::npos);
  day.WriteStage(28, lakes.replace(at, 18, "bool Night = false;"));
  const int tick = 60;
  for (GameRun* run : {&islands, &night, &day}) run->Start("", tick, {tick});
  for (GameRun* run : {&islands, &night, &day}) {
    const ProcessResult r = run->Wait();
    ASSERT_EQ(r.exitCode, 0) << r.stdErr;
  }
  const Image sea = islands.Frame(tick), dark = night.Frame(tick), lit = day.Frame(tick);
  ASSERT_EQ(sea.width, kWidth);
  ASSERT_EQ(dark.width, kWidth);
  ASSERT_EQ(lit.width, kWidth);

  Mean water, land;
  MeasureBy(sea, sea, &water, &land);
  const double view = kWidth * (kHeight * 33 / 100);
  EXPECT_GT(water.n, view / 10) << "the sea reads blue-green";
  EXPECT_GT(land.n, view / 20);
  EXPECT_LT(water.Luma() + 15.0, land.Luma()) << "water darker than land by day";

  Mean nightWater, nightLand;
  MeasureBy(lit, dark, &nightWater, &nightLand);
  EXPECT_GT(nightWater.n, view / 10);
  EXPECT_GT(nightLand.n, view / 20);
  EXPECT_LT(nightWater.Luma(), nightLand.Luma()) << "water darker than land at night";
  EXPECT_LT(nightWater.Luma(), 50.0) << "the water does not glow at night";
}

// Every night stage's ground, under the aircraft after the intro, is as
// dark as a night: the moon lights it dimly, it does not glow.
TEST(WorldView, EveryNightStagesGroundIsDark) {
  std::vector<int> stages;
  for (int n = 1; n <= 36; ++n)
    if (ReadFile(std::string(KORRIN_SOURCE_DIR) + "/data/Stage/Stage" + std::to_string(n) + ".stg")
            .find("bool Night = true;") != std::string::npos)
      stages.push_back(n);
  EXPECT_GE(stages.size(), 4u);
  std::vector<std::unique_ptr<GameRun>> runs;
  const int tick = 60;
  for (int n : stages) {
    runs.push_back(std::make_unique<GameRun>(n));
    runs.back()->Start("", tick, {tick});
  }
  for (size_t i = 0; i < runs.size(); ++i) {
    SCOPED_TRACE("stage " + std::to_string(stages[i]));
    const ProcessResult r = runs[i]->Wait();
    ASSERT_EQ(r.exitCode, 0) << r.stdErr;
    const Image frame = runs[i]->Frame(tick);
    ASSERT_EQ(frame.width, kWidth);
    Mean ground;
    ForLowerView(frame, [&](int, int, const unsigned char* p) { ground.Add(p); });
    EXPECT_GT(ground.Luma(), 20.0) << ground[0] << ", " << ground[1] << ", " << ground[2];
    EXPECT_LT(ground.Luma(), 60.0) << ground[0] << ", " << ground[1] << ", " << ground[2];
  }
}

// Low over stage 10's sea, the far hills lie fogged in the haze's colour
// on the horizon. Where that haze ends upward, in each column left and
// right of the aircraft, the sky above must carry on from it: a hill's
// outline against bluer sky is a step there.
TEST(WorldView, FoggedHillsFadeIntoTheSkyAtLowAltitude) {
  GameRun run(10);
  // Down toward the sea after the intro, then level.
  const std::string script = "tick 95 mouse 0 150\ntick 96 mouse 0 150\ntick 140 mouse 0 -150\ntick 141 mouse 0 -150\n";
  const int tick = 260;
  run.Start(script, tick, {tick});
  const ProcessResult r = run.Wait();
  ASSERT_EQ(r.exitCode, 0) << r.stdErr;
  const Image frame = run.Frame(tick);
  ASSERT_EQ(frame.width, kWidth);
  const Mean fog = FogColour(10);
  ASSERT_GT(fog.n, 0);
  auto fogged = [&](int x, int y) {
    Mean m;
    m.Add(frame.At(x, y));
    return m.Distance(fog) <= 12.0;
  };
  int columns = 0, edges = 0;
  for (int x = 0; x < frame.width - 140; ++x) {
    if (x >= frame.width * 5 / 16 && x < frame.width * 11 / 16) continue;  // the aircraft
    // Up from the middle of the frame to the fogged band, then to its top.
    int y = frame.height / 2;
    while (y > 2 && !fogged(x, y)) --y;
    while (y > 2 && fogged(x, y - 1)) --y;
    if (y <= 2) continue;
    ++columns;
    Mean above, top;
    above.Add(frame.At(x, y - 2));
    top.Add(frame.At(x, y));
    if (above.Distance(top) > 25.0) ++edges;
  }
  EXPECT_GT(columns, 200) << "the haze shows on the horizon";
  EXPECT_LT(edges, 10) << "columns where the fogged land ends in an edge against the sky";
}

}  // namespace
