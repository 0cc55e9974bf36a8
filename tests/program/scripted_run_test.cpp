// The whole game under a scripted run: stage 1 for 500 ticks with a fixed
// seed, a stepped clock and an input script, frames saved at given ticks;
// the run ends in order, and a second run gives the same frames.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "game_folder.h"
#include "test_process.h"

using namespace testsupport;

namespace {

const char kGame[] = KORRIN_GAME_EXE;
const int kDumps[] = {1, 100, 250, 500};

// A folder for the game and its environment for the run. 640 x 480 frames
// keep the run short.
struct ScriptedRun {
  TempDir dir;
  std::unique_ptr<Process> game;

  ScriptedRun() {
    LayOutGameFolder(dir.path(), KORRIN_SOURCE_DIR, KORRIN_ASSETS, 1);
    SetDisplaySize(dir.path(), 640, 480);
    // A restart with R in the middle of the run.
    WriteFile(dir.File("script.txt"), "# restart once\ntick 200 key R down\ntick 201 key R up\ntick 300 mouse 3 -2\n");
    game = std::make_unique<Process>(
        kGame, dir.path(),
        std::vector<std::string>{"KORRIN_RANDOM_SEED=11", "KORRIN_CLOCK_STEP_MS=41", "KORRIN_END_TICK=500",
                                 "KORRIN_DUMP_TICKS=1,100,250,500", "KORRIN_DUMP_DIR=" + dir.path(),
                                 "KORRIN_SCRIPT=" + dir.File("script.txt")});
  }
};

TEST(ScriptedRun, Stage1For500TicksEndsInOrderWithTheSameFramesTwice) {
  // Both runs at once: each is a process of its own.
  ScriptedRun first, second;
  ASSERT_TRUE(first.game->Started());
  ASSERT_TRUE(second.game->Started());
  const ProcessResult a = first.game->Wait(300000);
  const ProcessResult b = second.game->Wait(300000);
  ASSERT_EQ(a.exitCode, 0) << a.stdErr;
  ASSERT_EQ(b.exitCode, 0) << b.stdErr;
  for (int tick : kDumps) {
    const std::string frameA = ReadFile(first.dir.File(FrameFile(tick)));
    ASSERT_GT(frameA.size(), 1000u) << tick;
    EXPECT_EQ(frameA.substr(1, 3), "PNG");
    EXPECT_TRUE(frameA == ReadFile(second.dir.File(FrameFile(tick)))) << "frame " << tick << " differs";
  }
  EXPECT_FALSE(FileExists(first.dir.File(FrameFile(2))));
  // The end is the game's own quit: the launch gate is closed again.
  EXPECT_NE(ReadFile(first.dir.File("Config.cfg")).find("Accept=0"), std::string::npos);
  // The frames move on: the first differs from the last.
  EXPECT_FALSE(ReadFile(first.dir.File(FrameFile(1))) == ReadFile(first.dir.File(FrameFile(500))));
}

// A stored stage beyond the last is the last stage, not a stage of
// nothing that is won at once for ever.
TEST(ScriptedRun, StoredStageOutsideTheGameIsClamped) {
  TempDir dir;
  LayOutGameFolder(dir.path(), KORRIN_SOURCE_DIR, KORRIN_ASSETS, 99);
  Process game(kGame, dir.path(), {"KORRIN_CLOCK_STEP_MS=41", "KORRIN_END_TICK=2"});
  ASSERT_TRUE(game.Started());
  const ProcessResult r = game.Wait(120000);
  EXPECT_EQ(r.exitCode, 0) << r.stdErr;
  EXPECT_EQ(ProfileNumber(dir.File("Config.cfg"), "LastStage"), 36);
}

// A setting that cannot be followed ends the run before its first tick,
// also the seed alone: seeded from the clock, the run could not be repeated.
// So do a script that is no text file, a frame listed after the run's end
// and a window setting the layer does not take.
TEST(ScriptedRun, ABadSettingEndsTheRunWithCode2) {
  const struct {
    std::vector<std::string> env;
    const char* says;
  } cases[] = {
      {{"KORRIN_CLOCK_STEP_MS=41", "KORRIN_END_TICK=50", "KORRIN_SCRIPT=script.txt"}, "script line 1"},
      {{"KORRIN_RANDOM_SEED=abc"}, "KORRIN_RANDOM_SEED must be a whole number from 0 to 4294967295, not abc"},
      {{"KORRIN_RANDOM_SEED=4294967296", "KORRIN_END_TICK=50"}, "not 4294967296"},
      {{"KORRIN_RANDOM_SEED=-1", "KORRIN_END_TICK=50"}, "not -1"},
      {{"KORRIN_RANDOM_SEED=+7"}, "not +7"},
      {{"KORRIN_END_TICK=50", "KORRIN_SCRIPT=Stage"}, "cannot read the script Stage: Is a directory"},
      {{"KORRIN_END_TICK=50", "KORRIN_SCRIPT=nul.txt"}, "script line 2: a NUL byte"},
      {{"KORRIN_END_TICK=30", "KORRIN_DUMP_TICKS=10,40"}, "KORRIN_DUMP_TICKS holds 40, after KORRIN_END_TICK 30"},
      {{"PLATFORM_WINDOWED=true"}, "PLATFORM_WINDOWED must be 1 (in a window) or 0 (full screen), not true"},
  };
  // The runs at once, each a process in a folder of its own.
  std::vector<std::unique_ptr<TempDir>> dirs;
  std::vector<std::unique_ptr<Process>> games;
  for (const auto& c : cases) {
    dirs.push_back(std::make_unique<TempDir>());
    const TempDir& dir = *dirs.back();
    LayOutGameFolder(dir.path(), KORRIN_SOURCE_DIR, KORRIN_ASSETS, 1);
    WriteFile(dir.File("script.txt"), "tick 5 key NOSUCHKEY down\n");
    // The bad line after the NUL byte would go unseen by a reader that
    // stopped there.
    WriteFile(dir.File("nul.txt"), std::string("tick 1 key W down\n") + '\0' + "tick 2 key NOSUCHKEY down\n");
    games.push_back(std::make_unique<Process>(kGame, dir.path(), c.env));
  }
  for (size_t i = 0; i < games.size(); ++i) {
    SCOPED_TRACE(cases[i].says);
    ASSERT_TRUE(games[i]->Started());
    const ProcessResult r = games[i]->Wait(120000);
    EXPECT_EQ(r.exitCode, 2) << r.stdErr;
    EXPECT_NE(r.stdErr.find(cases[i].says), std::string::npos) << r.stdErr;
    // Ended in order: the gate is closed again.
    EXPECT_EQ(ProfileNumber(dirs[i]->File("Config.cfg"), "Accept"), 0);
  }
}

}  // namespace
