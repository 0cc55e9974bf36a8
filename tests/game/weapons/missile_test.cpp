// Missiles: flight, hits, homing, warnings, splashes and what a missile holds.
#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <string>

#include "weapons_fixture.h"

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(MissileDamage, FloatingPointTruncatedSaturatedNeverHealing) {
  const struct {
    int hp;
    float armor;
    int damage;
    int expected;
  } cases[] = {
      {500, 0.0f, 450, 50},
      {100, 0.8f, 450, 10},  // a fifth of 450: 90
      {100, 2.0f, 450, 100},
      {100, kNaN, 450, 100},
      {100, 0.0f, -450, 100},
      {INT_MIN + 5, 0.0f, 450, INT_MIN},
      {INT_MAX, 0.0f, 0, INT_MAX},
      // Single precision: 16777217 reads as 16777216, less 1.
      {16777217, 0.0f, 1, 16777215},
      // 16777219 reads as 16777220: a small hit does not raise it.
      {16777219, 0.999f, 1, 16777219},
  };
  for (const auto& c : cases)
    EXPECT_EQ(HitPointsAfterMissile(c.hp, c.armor, c.damage), c.expected) << c.hp << " " << c.armor;
}

class MissileTest : public WeaponsTest {
 protected:
  // One logic tick of the scene as the game runs it.
  static void Tick() {
    g_Scene.FrameMove(0, VNT_MASK_MODEL | VNT_MASK_OBJECT, 0);
    g_Scene.FrameMove(0, VNT_MASK_BILLBOARD, 0);
    g_Scene.RemoveDead();
  }
  static CMissile* Last() {
    CMissile* m = nullptr;
    for (CVantorScenc::CNode* n = g_Scene.pHead->pNext; n; n = n->pNext)
      if (n->szName && std::string(n->szName) == "Rock") m = static_cast<CMissile*>(static_cast<CVantorModel*>(n->pObject));
    return m;
  }
  static int Missiles() {
    int k = 0;
    for (CVantorScenc::CNode* n = g_Scene.pHead->pNext; n; n = n->pNext)
      if (n->szName && std::string(n->szName) == "Rock") ++k;
    return k;
  }
  static D3DXVECTOR3 Position(CVantorModel* m) {
    D3DXVECTOR3 p;
    m->GetFrameInfo(VNT_WHOLE_MODEL, &p, nullptr, nullptr, nullptr, nullptr);
    return p;
  }
};

TEST_F(MissileTest, FliesItsSpeedPerTickAndDiesOnItsHundredthUpdate) {
  StandInPlane* shooter = AddPlane(0, D3DXVECTOR3(0, 100, 0));
  // "RockSpeedRatio" 600 and "Damage" 30: 18 units per tick, straight
  // along the nose (-z) with an aim of 100.
  LaunchMissile(shooter, FALSE, 0.0f, 3.0f, 100);
  CMissile* m = Last();
  ASSERT_NE(m, nullptr);
  EXPECT_FLOAT_EQ(m->fRockSpeed, 18.0f);
  for (int tick = 1; tick < 100; ++tick) {
    Tick();
    ASSERT_EQ(Missiles(), 1) << tick;
    ASSERT_NEAR(Position(m).z, -18.0f * static_cast<float>(tick), 1e-2f) << tick;
    ASSERT_EQ(g_pCameraMissile, m);
  }
  Tick();
  EXPECT_EQ(Missiles(), 0);
  EXPECT_EQ(g_pCameraMissile, nullptr);
  // Nothing reads a removed missile: it was freed at once.
  EXPECT_EQ(g_Scene.pRemoved, nullptr);
}

// The launch scatters the flight by the shooter's aim: the turns are drawn
// from [aim - 100, 100 - aim] x 0.00005 radians, so an aim of 100 flies
// dead straight and a lower one spreads to either side, at most
// sqrt(3) (100 - aim) x 0.00005 off the nose.
TEST_F(MissileTest, TheLaunchScattersByTheAim) {
  StandInPlane* shooter = AddPlane(0, D3DXVECTOR3(0, 100, 0));  // its nose along -z
  VantorSrand(11);
  for (int aim : {100, 80, 0}) {
    SCOPED_TRACE(aim);
    const double limit = std::sqrt(3.0) * (100 - aim) * 0.00005;
    double widest = 0;
    int sides = 0;  // bits: left, right, up, down
    for (int k = 0; k < 40; ++k) {
      LaunchMissile(shooter, FALSE, 0.0f, 3.0f, aim);
      CMissile* m = Last();
      ASSERT_NE(m, nullptr);
      const D3DXVECTOR3 f(-m->matWorld._31, -m->matWorld._32, -m->matWorld._33);
      widest = std::max(widest, std::atan2(std::hypot(double(f.x), double(f.y)), -double(f.z)));
      sides |= (f.x < 0 ? 1 : 0) | (f.x > 0 ? 2 : 0) | (f.y > 0 ? 4 : 0) | (f.y < 0 ? 8 : 0);
      m->bDead = 1;
      g_Scene.RemoveDead();
    }
    if (aim == 100) {
      EXPECT_EQ(widest, 0.0);
    } else {
      EXPECT_LE(widest, limit * 1.001);
      EXPECT_GT(widest, limit / 4);
      EXPECT_EQ(sides, 15);
    }
  }
}

// A missile ages one a tick and dies at 100; a player's missile keeps its
// age while the missile camera is on, an enemy's ages all the same.
TEST_F(MissileTest, APlayersMissileKeepsItsAgeUnderTheMissileCamera) {
  StandInPlane* player = AddPlane(0, D3DXVECTOR3(0, 100, 0));
  StandInPlane* enemy = AddPlane(3, D3DXVECTOR3(500, 100, 0));
  const struct {
    bool fromEnemy, camera;
    int ticks, age;
  } cases[] = {{false, false, 5, 5}, {false, true, 5, 0}, {true, false, 5, 5}, {true, true, 5, 5}, {false, true, 150, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.fromEnemy ? "enemy" : "player") + (c.camera ? ", camera" : ""));
    LaunchMissile(c.fromEnemy ? enemy : player, c.fromEnemy ? TRUE : FALSE, 0.0f, 3.0f, 100);
    CMissile* m = Last();
    ASSERT_NE(m, nullptr);
    g_bMissileCamera = c.camera ? 1 : 0;
    for (int tick = 0; tick < c.ticks; ++tick) Tick();
    ASSERT_EQ(Missiles(), 1);
    EXPECT_EQ(m->iLife, c.age);
    g_bMissileCamera = 0;
    m->bDead = 1;
    g_Scene.RemoveDead();
  }
}

TEST_F(MissileTest, HitsTheOtherSideOnlyAndNothingDuringTheIntro) {
  // Everything on one line along -z, the way every nose points.
  StandInPlane* player = AddPlane(0, D3DXVECTOR3(0, 100, 0));
  StandInPlane* near = AddPlane(3, D3DXVECTOR3(0, 100, -100));
  StandInPlane* far = AddPlane(3, D3DXVECTOR3(0, 100, -300));
  near->iHitPoints = 500;
  near->fArmor = 0.8f;
  // An enemy's missile passes through its own side.
  LaunchMissile(near, TRUE, 0.0f, 3.0f, 100);
  for (int tick = 0; tick < 30; ++tick) Tick();
  EXPECT_EQ(far->iHitPoints, 100);
  EXPECT_EQ(Missiles(), 1);
  // During the intro the player's missile passes through everything.
  g_iIntroCountdown = 30;
  LaunchMissile(player, FALSE, 0.0f, 3.0f, 100);
  for (int tick = 0; tick < 20; ++tick) Tick();
  EXPECT_EQ(near->iHitPoints, 500);
  EXPECT_EQ(far->iHitPoints, 100);
  EXPECT_EQ(Missiles(), 2);
  g_iIntroCountdown = 0;
  LaunchMissile(player, FALSE, 0.0f, 3.0f, 100);
  for (int tick = 0; tick < 10; ++tick) Tick();
  EXPECT_EQ(near->iHitPoints, 410);  // a fifth of 450
  EXPECT_EQ(near->bDead, 0u);
  EXPECT_EQ(player->iHitPoints, 100);
  EXPECT_EQ(Missiles(), 2);
  EXPECT_EQ(CountNodes(VNT_NODE_BILLBOARD), 1);  // the blast
}

TEST_F(MissileTest, TwoMissilesInOneTickBothHit) {
  StandInPlane* player = AddPlane(0, D3DXVECTOR3(0, 100, 0));
  StandInPlane* enemy = AddPlane(3, D3DXVECTOR3(0, 100, -100));
  enemy->iHitPoints = 1000;
  LaunchMissile(player, FALSE, 0.0f, 3.0f, 100);
  LaunchMissile(player, FALSE, 0.0f, 3.0f, 100);
  int ticks = 0;
  while (Missiles() == 2 && ticks < 20) {
    Tick();
    ++ticks;
  }
  EXPECT_EQ(Missiles(), 0);
  EXPECT_EQ(enemy->iHitPoints, 100);
  EXPECT_EQ(CountNodes(VNT_NODE_BILLBOARD), 2);
}

TEST_F(MissileTest, AKillMarksTheAircraftShotDownAndTerrainThrowsTheBlastBack) {
  StandInPlane* player = AddPlane(0, D3DXVECTOR3(0, 100, 0));
  StandInPlane* enemy = AddPlane(3, D3DXVECTOR3(0, 100, -100));
  LaunchMissile(player, FALSE, 0.0f, 3.0f, 100);
  for (int tick = 0; tick < 10; ++tick) Tick();
  EXPECT_EQ(enemy->bDead, 1u);
  EXPECT_EQ(enemy->iDeathCause, DEATH_SHOTDOWN);
  EXPECT_LT(enemy->iHitPoints, 0);

  // Diving into a wall of ground across the flight: the blast goes off 30
  // units back along the flight.
  ReleaseSceneAndWorld();
  g_Scene.Create(dev(), &g_Control);
  planes_.clear();
  StandInPlane* shooter = AddPlane(0, D3DXVECTOR3(0, 100, 0));
  CVantorBillboard* wall = AddGround(0.0f, 400.0f);
  D3DXMatrixRotationX(&wall->matWorld, 1.5707963f);
  wall->matWorld._42 = 100;
  wall->matWorld._43 = -100;
  LaunchMissile(shooter, FALSE, 0.0f, 3.0f, 100);
  for (int tick = 0; tick < 8 && Missiles(); ++tick) Tick();
  EXPECT_EQ(Missiles(), 0);
  ASSERT_EQ(CountNodes(VNT_NODE_BILLBOARD), 2);
  const CVantorBillboard* blast =
      static_cast<CVantorBillboard*>(g_Scene.pTail->pObject);
  EXPECT_GT(blast->vCenter.z, -100.0f + 10.0f);
}

TEST_F(MissileTest, HomingTurnsFromTheThirdUpdateAndNeverOnTheTargetItself) {
  StandInPlane* player = AddPlane(0, D3DXVECTOR3(500, 100, 0), 1.0f);
  StandInPlane* enemy = AddPlane(3, D3DXVECTOR3(0, 100, 0), 1.0f);
  LaunchMissile(enemy, TRUE, 0.05f, 1.0f, 100);
  CMissile* m = Last();
  ASSERT_NE(m, nullptr);
  const D3DXVECTOR3 start = m->vDirAngles;
  Tick();
  Tick();
  EXPECT_EQ(m->vDirAngles, start);
  Tick();
  EXPECT_NE(m->vDirAngles, start);

  // A missile standing on the player's own position has no way to turn.
  LaunchMissile(player, TRUE, 0.05f, 0.0f, 100);
  CMissile* still = Last();
  g_iIntroCountdown = 200;  // it must not explode on the player
  for (int tick = 0; tick < 5; ++tick) Tick();
  EXPECT_TRUE(std::isfinite(still->vDirAngles.x) && std::isfinite(still->vDirAngles.y));
  EXPECT_TRUE(std::isfinite(still->matWorld._11) && std::isfinite(still->matWorld._33));
}

TEST_F(MissileTest, APlayersMissileWarnsTheEnemyAhead) {
  StandInPlane* player = AddPlane(0, D3DXVECTOR3(0, 100, 0));
  StandInPlane* other = AddPlane(3, D3DXVECTOR3(0, 100, -50));
  StandInPlane* enemy = AddPlane(3, D3DXVECTOR3(0, 100, -250));
  // An enemy's missile warns no one.
  LaunchMissile(other, TRUE, 0.0f, 3.0f, 100);
  Tick();
  EXPECT_EQ(enemy->bInSights, 0);
  EXPECT_EQ(other->bInSights, 0);
  // The player's looks 300 units ahead and warns the first enemy there.
  LaunchMissile(player, FALSE, 0.0f, 3.0f, 100);
  Tick();
  EXPECT_EQ(other->bInSights, 1);
  EXPECT_EQ(enemy->bInSights, 0);
}

TEST_F(MissileTest, SplashesOnlyWhenItDiesBelowTheWater) {
  StandInPlane* player = AddPlane(0, D3DXVECTOR3(0, 100, 0));
  fWaterLevel = 50.0f;
  LaunchMissile(player, FALSE, 0.0f, 0.1f, 100);
  for (int tick = 0; tick < 100; ++tick) Tick();
  EXPECT_EQ(g_SplashPool.dwCount, 0u);
  fWaterLevel = 150.0f;
  LaunchMissile(player, FALSE, 0.0f, 0.1f, 100);
  for (int tick = 0; tick < 100; ++tick) Tick();
  ASSERT_EQ(g_SplashPool.dwCount, 60u);
  for (DWORD i = 0; i < 60; ++i) {
    EXPECT_FLOAT_EQ(g_SplashPool.pPositions[i].y, 150.0f);
    EXPECT_GE(g_SplashPool.pVelocities[i].y, 3.0f);
    EXPECT_LE(g_SplashPool.pVelocities[i].y, 6.0f);
  }
}

TEST_F(MissileTest, EachCopyOwnsItsLightAndTheTemplateKeepsNone) {
  DynamicLighting = TRUE;
  StandInPlane* player = AddPlane(0, D3DXVECTOR3(0, 100, 0));
  LaunchMissile(player, FALSE, 0.0f, 3.0f, 100);
  LaunchMissile(player, FALSE, 0.0f, 3.0f, 100);
  EXPECT_EQ(g_MissileTemplate.iRockLight, -1);
  EXPECT_EQ(g_MissileTemplate.iFlySound, -1);
  EXPECT_EQ(LightsNamed("Rock"), 2);
  Tick();
  // Each light follows its own missile.
  D3DXVECTOR3 p;
  g_Lights.GetPDD(Last()->iRockLight, &p, nullptr, nullptr);
  EXPECT_NEAR(p.z, 0.0f, 1e-3f);  // the position at the start of the tick
  for (int tick = 0; tick < 100; ++tick) Tick();
  EXPECT_EQ(LightsNamed("Rock"), 0);
}

TEST_F(MissileTest, AHundredLaunchesLeaveNothingBehind) {
  StandInPlane* player = AddPlane(0, D3DXVECTOR3(0, 100, 0));
  for (int k = 0; k < 100; ++k) {
    LaunchMissile(player, FALSE, 0.0f, 3.0f, 50);
    Tick();
  }
  for (int tick = 0; tick < 100; ++tick) Tick();
  EXPECT_EQ(Missiles(), 0);
  EXPECT_EQ(g_Scene.pRemoved, nullptr);
}

// The flight sound: a slot of its own per missile, freed with the missile,
// and freed at once when the missile cannot be added.
class MissileSoundTest : public MissileTest {
 protected:
  void SetUp() override {
    MissileTest::SetUp();
    static bool initialised = false;
    if (!initialised) {
      platform_testing::UseAudioDevice(platform_testing::AudioDevice::Loopback);
      ASSERT_EQ(g_Audio.Initialize(device_->window(), 50), VNT_OK);
      initialised = true;
    }
    testsupport::WriteFile("MissileFly.wav", testsupport::WavBytes(testsupport::WavSpec()));
    g_Audio.SetSearchPath((dir_.path() + "/").c_str());
  }
  static int Slots() {
    int n = 0;
    for (int i = 0; i < g_Audio.iCount; ++i)
      if (g_Audio.pSlots[i].szPath) ++n;
    return n;
  }
};

TEST_F(MissileSoundTest, TheFlightSoundGoesWithItsMissile) {
  StandInPlane* player = AddPlane(0, D3DXVECTOR3(0, 100, 0));
  const int before = Slots();
  LaunchMissile(player, FALSE, 0.0f, 3.0f, 100);
  CMissile* m = Last();
  ASSERT_NE(m, nullptr);
  EXPECT_GE(m->iFlySound, 0);
  EXPECT_EQ(g_MissileTemplate.iFlySound, -1);
  EXPECT_EQ(Slots(), before + 1);
  for (int tick = 0; tick < 100; ++tick) Tick();
  EXPECT_EQ(Slots(), before);

  // No scene to add to: the endless sound must not stay behind.
  g_Scene.Release();
  LaunchMissile(player, FALSE, 0.0f, 3.0f, 100);
  EXPECT_EQ(Slots(), before);
  EXPECT_EQ(g_MissileTemplate.iFlySound, -1);
}

// A homing launch warns the player with "Danger" at the player's place,
// whoever fires it; an unguided one plays no warning.
TEST_F(MissileSoundTest, AHomingLaunchSoundsDangerAtThePlayer) {
  testsupport::WriteFile("Danger.wav", testsupport::WavBytes(testsupport::WavSpec()));
  int danger = -1;
  ASSERT_EQ(g_Audio.Add("Danger.wav", "Danger", VNT_AUDIO_3D, nullptr, &danger), VNT_OK);
  StandInPlane* player = AddPlane(0, D3DXVECTOR3(10, 100, 20));
  StandInPlane* enemy = AddPlane(3, D3DXVECTOR3(0, 100, -500));
  const struct {
    bool fromEnemy;
    float homing;
    bool warned;
  } cases[] = {{true, 0.05f, true}, {true, 0.0f, false}, {false, 0.05f, true}, {false, 0.0f, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.fromEnemy ? "enemy " : "player ") + std::to_string(c.homing));
    g_Audio.Stop(danger);
    VNT_AUDIO_PARAMETER none = {};
    g_Audio.Set(danger, VNT_AUDIO_3D, &none);
    const int before = platform_testing::PlayingVoices();
    LaunchMissile(c.fromEnemy ? enemy : player, c.fromEnemy ? TRUE : FALSE, c.homing, 3.0f, 100);
    // The missile's flight sound, and the warning.
    EXPECT_EQ(platform_testing::PlayingVoices(), before + (c.warned ? 2 : 1));
    const VNT_AUDIO_PARAMETER& p = *g_Audio.pSlots[danger].pParameter;
    EXPECT_EQ(D3DXVECTOR3(p.fX, p.fY, p.fZ), c.warned ? D3DXVECTOR3(10, 100, 20) : D3DXVECTOR3(0, 0, 0));
    EXPECT_EQ(p.fMinDistance, c.warned ? 30.0f : 0.0f);
    EXPECT_EQ(p.fMaxDistance, c.warned ? 100.0f : 0.0f);
    Last()->bDead = 1;
    g_Scene.RemoveDead();
  }
  g_Audio.Stop(danger);
  g_Audio.Delete(danger);
}

TEST_F(MissileSoundTest, AMissileWithoutAFreeSlotIsSilentNotTheLastOnesVoice) {
  StandInPlane* player = AddPlane(0, D3DXVECTOR3(0, 100, 0));
  LaunchMissile(player, FALSE, 0.0f, 3.0f, 100);
  CMissile* first = Last();
  ASSERT_NE(first, nullptr);
  const int slot = first->iFlySound;
  ASSERT_GE(slot, 0);
  std::vector<int> fillers;
  for (int i = 0, k = -1; i < g_Audio.iCount; ++i)
    if (g_Audio.Add("MissileFly.wav", nullptr, VNT_AUDIO_3D, nullptr, &k) == VNT_OK) fillers.push_back(k);
  ASSERT_EQ(Slots(), g_Audio.iCount);
  LaunchMissile(player, FALSE, 0.0f, 3.0f, 100);
  CMissile* second = Last();
  ASSERT_NE(second, first);
  EXPECT_EQ(second->iFlySound, -1);
  EXPECT_EQ(first->iFlySound, slot);
  // The silent one ends without touching the first one's slot.
  second->bDead = 1;
  g_Scene.RemoveDead();
  EXPECT_NE(g_Audio.pSlots[slot].szPath, nullptr);
  for (int k : fillers) g_Audio.Delete(k);
}

}  // namespace
