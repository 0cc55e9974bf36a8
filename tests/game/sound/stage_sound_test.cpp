// The game's sound as the player hears it, on the loopback device: every
// state a mixer could play between two changes of the sound layer, from a
// stage start through its first ticks.
#include <string>
#include <vector>

#include "game_process.h"
#include "sound_support.h"

namespace {

// What the mixer plays at one moment, per ear.
struct Moment {
  double left = 0, right = 0;
  double Total() const { return left + right; }
};

// A tenth of a second of the mix, after the gain ramps.
Moment Mix() {
  const std::vector<float> mix = testsupport::Render(5000);
  const testsupport::Rms r = testsupport::Measure(mix, 590, 4410);
  return {r.left, r.right};
}

class StageSound : public GameTest {
 protected:
  void TearDown() override { platform_testing::SetAudioChangeHook(nullptr); }
  // Stage n: the player at x, far from the origin, and one enemy whose
  // engine is beyond its reach.
  static void WriteStage(int n, float x) {
    const std::string at = std::to_string(x);
    game().WriteStage(n, "float4 PlayerPos = {" + at + ", 150, 0, 0};\nint iEnemyCount = 1;\nfloat4 Enemies[1] = {{" +
                             at + ", 150, 6000, 1}};\n");
  }
  // From now on every change the mixer could hear is mixed and kept.
  void HearEveryChange() {
    moments_.clear();
    platform_testing::SetAudioChangeHook([this] { moments_.push_back(Mix()); });
  }
  std::vector<Moment> moments_;
};

// A stage started after another, away from where that one left the
// listener: the player's engine, straight ahead of the chase view at full
// level, is heard from the first samples on, and no moment of the start or
// of the ticks after it plays it from elsewhere (a listener moved but not
// yet turned, a source placed before the listener, a play at the sound's
// old place) or drops it.
TEST_F(StageSound, TheStageIsHeardFromItsStartWithTheListenerInPlace) {
  WriteStage(87, -1500);
  WriteStage(88, 1500);
  game().Restart(87);
  game().Tick(3);
  HearEveryChange();
  game().Restart(88);
  const Moment first = Mix();
  game().Tick(4);
  platform_testing::SetAudioChangeHook(nullptr);

  EXPECT_GT(first.Total(), 0.05);
  EXPECT_NEAR(first.left, first.right, 0.05 * first.Total());
  ASSERT_FALSE(moments_.empty());
  bool started = false;
  for (size_t i = 0; i < moments_.size(); ++i) {
    const Moment& m = moments_[i];
    // Before the new engines start, the old ones are stopped: silence.
    if (!started && m.Total() < testsupport::kSilence) continue;
    started = true;
    SCOPED_TRACE("moment " + std::to_string(i) + " of " + std::to_string(moments_.size()));
    EXPECT_GT(m.Total(), 0.5 * first.Total());
    EXPECT_LT(m.Total(), 2.0 * first.Total());
    EXPECT_NEAR(m.left, m.right, 0.05 * m.Total());
  }
}

// A tick in which the view turns a quarter round and moves sideways with the
// player's aircraft (carried there before the tick), whose engine plays
// straight ahead of the chase view before the tick and after it. Every state
// the mixer could play in between hears it there too: the engine placed
// before the listener has followed, or the listener before the engine, would
// put it far to one side.
TEST_F(StageSound, ATickThatTurnsTheViewKeepsTheEngineAhead) {
  game().WriteStage(89, "float4 PlayerPos = {0, 150, 0, 0};\nint iEnemyCount = 0;\n");
  game().Restart(89);
  game().Tick(3);
  ASSERT_NE(g_pPlayer, nullptr);
  const Moment before = Mix();
  ASSERT_GT(before.Total(), 0.05);
  ASSERT_NEAR(before.left, before.right, 0.05 * before.Total());

  D3DXVECTOR3 P, D;
  g_pPlayer->GetFrameInfo(VNT_WHOLE_MODEL, &P, &D, nullptr, nullptr, nullptr);
  // Level and square to the nose (the direction with z turned over).
  D3DXVECTOR3 side(-D.z, 0, -D.x);
  D3DXVec3Normalize(&side, &side);
  const D3DXVECTOR3 to = P + 60.0f * side, toward(side.x, side.y, -side.z);
  g_pPlayer->SetPosDir(&to, &toward);
  HearEveryChange();
  game().Tick();
  moments_.push_back(Mix());
  platform_testing::SetAudioChangeHook(nullptr);

  for (size_t i = 0; i < moments_.size(); ++i) {
    const Moment& m = moments_[i];
    SCOPED_TRACE("moment " + std::to_string(i) + " of " + std::to_string(moments_.size()));
    EXPECT_GT(m.Total(), 0.5 * before.Total());
    EXPECT_LT(m.Total(), 2.0 * before.Total());
    EXPECT_NEAR(m.left, m.right, 0.05 * m.Total());
  }
}

}  // namespace
