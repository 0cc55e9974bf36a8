// The game played end to end by scripted runs: a stage won with the hidden
// kill switch, a stage lost and restarted, a fight with gun and missiles, the
// whole campaign to its end screen, and the same run twice giving the same
// frames. What the runs show is read from Config.cfg and the saved frames.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "played_run.h"

using namespace testsupport;
using namespace played;

namespace {

// A stage won: its last tick of play, then 201 frames of "Mission Complete"
// (one frame per tick in a scripted run) before the next stage starts.
const int kStageTicks = 201;

// Banner texts, told apart by their colours over stage 1's sky and meadow.
bool Dark(int r, int g, int b) { return r < 0x40 && g < 0x40 && b < 0x40; }  // "Mission Complete"
bool Grey(int r, int g, int b) {  // "GAME OVER"
  return std::abs(r - g) < 10 && std::abs(g - b) < 10 && r >= 0x50 && r <= 0xB8;
}
bool Yellow(int r, int g, int b) { return r > 0xC0 && g > 0xC0 && b < 0x60; }  // "Loading..."
bool Sky(int r, int, int b) { return b > 0xB0 && b > r + 0x30; }

// Ctrl+Alt+K held from the start: each stage is won on its first tick and
// the next comes 201 frames later. After the last, "The End" stays; Esc and
// Y end the game.
std::string CampaignScript(int quitTick) {
  return "tick 1 key LCONTROL down\ntick 1 key LMENU down\ntick 1 key K down\n" + Keys(quitTick, quitTick + 1, {"ESCAPE"}) +
         "tick " + std::to_string(quitTick + 5) + " key Y down\n";
}

// The campaign runs in the sanitizer build, where the leak checker watches
// all 36 stage changes; the plain build leaves it to that run (it is the
// suite's longest).
TEST(PlayedRun, TheWholeCampaignToTheEndScreen) {
  if (!kSanitized) GTEST_SKIP() << "played in the sanitizer build";
  GameRun run(1);
  const int last = 36 * kStageTicks;  // well into the end screen
  const int quit = last + 100;
  run.Start(CampaignScript(quit), quit + 200, {kStageTicks - 50, 35 * kStageTicks + 50, last + 50});
  const ProcessResult r = run.Wait();
  // The game's own quit, by Y, before the end tick: exit code 0, the gate
  // closed, every stage reached.
  ASSERT_EQ(r.exitCode, 0) << r.stdErr;
  EXPECT_EQ(run.Accept(), 0);
  EXPECT_EQ(run.LastStage(), 36);
  EXPECT_TRUE(FileExists(run.File(FrameFile(last + 50))));
  EXPECT_FALSE(FileExists(run.File(FrameFile(quit + 199))));
  // Still "Mission Complete" on the last stage, long after 200 frames.
  EXPECT_GT(run.Frame(last + 50).Count(kHeight / 6, kHeight * 3 / 8, Dark), 1000);
}

TEST(PlayedRun, WinByTheKillSwitchLoadsTheNextStage) {
  GameRun run(1);
  // Ctrl+Alt+K after the intro: every enemy goes down on the same tick.
  const int kill = 100;
  run.Start(Keys(kill, kill + 2, {"LCONTROL", "LMENU", "K"}), kill + kStageTicks + 30,
            {kill - 1, kill + 100, kill + 195, kill + 220});
  const ProcessResult r = run.Wait();
  ASSERT_EQ(r.exitCode, 0) << r.stdErr;
  EXPECT_EQ(run.Accept(), 0);
  EXPECT_EQ(run.LastStage(), 2);  // stage 2 was loaded
  const Image before = run.Frame(kill - 1), complete = run.Frame(kill + 100), loading = run.Frame(kill + 195);
  ASSERT_EQ(before.width, kWidth);
  // The banner's band, above the aircraft, and the band of "Loading...".
  const int top = kHeight / 6, bottom = kHeight * 3 / 8;
  EXPECT_LT(before.Count(top, bottom, Dark), 100);
  // "Mission Complete" spans 86 % of the width, its right end under the radar.
  EXPECT_GT(complete.Count(top, bottom, Dark), 1500);
  EXPECT_LT(complete.Count(kHeight * 5 / 6, kHeight, Yellow), 50);
  EXPECT_GT(loading.Count(kHeight * 5 / 6, kHeight, Yellow), 500);
}

TEST(PlayedRun, LoseByFlyingIntoTheGroundThenRestart) {
  GameRun run(1);
  // Nose down as far as it goes, after the intro; R once the game is over.
  std::string script;
  for (int t = 95; t <= 100; ++t) script += "tick " + std::to_string(t) + " mouse 0 300\n";
  const int restart = 300;
  script += Keys(restart, restart + 2, {"R"});
  run.Start(script, restart + 30, {94, restart - 1, restart + 30});
  const ProcessResult r = run.Wait();
  ASSERT_EQ(r.exitCode, 0) << r.stdErr;
  EXPECT_EQ(run.Accept(), 0);
  EXPECT_EQ(run.LastStage(), 1);  // nothing won
  const Image alive = run.Frame(94), over = run.Frame(restart - 1), again = run.Frame(restart + 30);
  ASSERT_EQ(over.width, kWidth);
  EXPECT_LT(alive.Count(0, kHeight / 3, Grey), 300);
  EXPECT_GT(over.Count(0, kHeight / 3, Grey), 2000);
  // The dead aircraft's camera looks at the ground; the restarted one flies
  // level under the sky again.
  EXPECT_LT(over.Count(0, kHeight / 2, Sky), 1000);
  EXPECT_GT(again.Count(0, kHeight / 2, Sky), 20000);
  EXPECT_LT(again.Count(0, kHeight / 3, Grey), 300);
}

// A ring of slow, weak enemies around the player on flat ground: the player
// turns on the spot and fires, the gun's hits make them fall and crash, the
// missiles' hits blow them up, until none is left and the next stage comes.
std::string RingStage(int n, float radius, float height) {
  std::ostringstream s;
  s << "int MapWidth = 3;\nint MapHeight = 3;\nfloat4 PlayerPos = {0, " << height << ", 0, 0};\n"
    << "int iAmmo = 1500;\nint iMissile = 8;\nint iEnemyCount = " << n << ";\nfloat4 Enemies[" << n << "] = {\n";
  for (int i = 0; i < n; ++i) {
    const double a = 6.283185307 * i / n;
    s << "  {" << radius * std::cos(a) << ", " << height << ", " << radius * std::sin(a) << ", 1}"
      << (i + 1 < n ? ",\n" : "\n");
  }
  s << "};\nfloat4 HillHeight = {0, 0, 0, 0};\nfloat4 HillHeightFactor1 = {0, 0, 0, 0};\n"
    << "float4 HillHeightFactor2 = {0, 0, 0, 0};\nfloat4 HillLevel = {3, 16, 28, 0};\n"
    << "float4 HillColorFactor[4] = {{1, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}};\n"
    << "float fWaterLevel = -1.0;\nint iTree = 0;\nfloat4 FogColor = {0, 0, 0, 0};\nfloat FogLevel = 0.0;\n"
    << "float4 SunPos = {2000, 3000, 4000, 0};\nfloat4 SunColor = {1, 0.92, 0.75, 0};\n"
    << "float4 SunPower = {1, 1, 0.95, 0};\nfloat4 SkyColor = {0.95, 0.97, 1, 0};\n"
    << "bool DynamicWater = false;\nbool DynamicLighting = true;\nbool Night = false;\n";
  return s.str();
}

// The rules with type 1 made a big, slow target that one bullet brings down
// and that never fires.
std::string RingRules() {
  std::string rules = ReadFile(std::string(KORRIN_SOURCE_DIR) + "/data/Planes.rul");
  const size_t from = rules.find("[Type1]"), to = rules.find("[Type2]");
  rules.replace(from, to - from,
                "[Type1]\r\nXFile=trainer.x\r\nEngine=None\r\nGun=Fire2\r\nHitPoints=30\r\nDamage=1\r\nArmor=0\r\n"
                "Agility=10\r\nAim=50\r\nReactivity=1000\r\nMaxSpeed=1\r\nMinSpeed=1\r\nMaxHeight=100\r\n"
                "Acceleration=1\r\nRange=0\r\nCooldownTime1=10\r\nCooldownTime2=1000\r\nViewMax=100\r\n"
                "Scale=300\r\nFollow=0\r\n\r\n");
  return rules;
}

struct Fight {
  static constexpr int kEnd = 1150;
  static std::vector<int> Dumps() { return {110, 130, 250, 400, 700, kEnd}; }
  static std::string Script() {
    // Slow down, then turn on the spot with the gun held; a missile now
    // and then.
    std::string s = "tick 1 key S down\n";
    for (int t = 92; t <= 650; ++t) {
      const bool missile = t == 125 || t == 215 || t == 305 || t == 395;
      s += "tick " + std::to_string(t) + " mouse 40 0 " + (missile ? "LR" : "L") + "\n";
    }
    s += "tick 651 mouse 0 0 -\n";
    return s;
  }
  explicit Fight(GameRun* r) : run(r) {
    run->WriteStage(1, RingStage(24, 220.0f, 40.0f));
    WriteFile(run->File("Planes.rul"), RingRules());
    run->Start(Script(), kEnd, Dumps());
  }
  GameRun* run;
};

TEST(PlayedRun, FightWithGunAndMissilesTwiceTheSame) {
  // Under the sanitizers one run is enough: the second only compares.
  GameRun first(1), second(1);
  Fight a(&first);
  std::unique_ptr<Fight> b;
  if (!kSanitized) b = std::make_unique<Fight>(&second);
  const ProcessResult ra = first.Wait();
  ASSERT_EQ(ra.exitCode, 0) << ra.stdErr;
  // Every enemy was brought down and counted off: the next stage came.
  EXPECT_EQ(first.LastStage(), 2);
  if (!b) return;
  const ProcessResult rb = second.Wait();
  ASSERT_EQ(rb.exitCode, 0) << rb.stdErr;
  // The same seed and script: the same frames.
  for (int tick : Fight::Dumps()) {
    const std::string frame = ReadFile(first.File(FrameFile(tick)));
    ASSERT_GT(frame.size(), 1000u) << tick;
    EXPECT_TRUE(frame == ReadFile(second.File(FrameFile(tick)))) << "frame " << tick << " differs";
  }
}

}  // namespace
