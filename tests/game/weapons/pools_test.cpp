// The effect pools, the bullets and the gun.
#include <climits>
#include <cmath>
#include <limits>

#include "weapons_fixture.h"

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

TEST(EffectPools, DebrisRisesFor48TicksThenFallsTowardEightPerTick) {
  CDebrisPool pool;
  ASSERT_EQ(pool.Create(3, true, false), VNT_OK);  // any capacity, not the global's 250
  const D3DXVECTOR3 at(0, 0, 0), up(0, 5, 0);
  ASSERT_EQ(pool.Add(&at, 100000, &up, 0), VNT_OK);
  for (int tick = 1; tick <= 48; ++tick) {
    const float y = pool.pPositions[0].y;
    pool.Update();
    EXPECT_GT(pool.pPositions[0].y, y) << tick;
  }
  pool.Update();
  EXPECT_LT(pool.pVelocities[0].y, 0.0f);
  for (int tick = 0; tick < 3000; ++tick) pool.Update();
  EXPECT_GT(pool.pVelocities[0].y, -8.0f);
  EXPECT_LT(pool.pVelocities[0].y, -7.99f);
}

TEST(EffectPools, SplashDropLivesUntilItFallsBelowTheWater) {
  fWaterLevel = 20.0f;
  CSplashPool pool;
  ASSERT_EQ(pool.Create(2, true, false), VNT_OK);
  const D3DXVECTOR3 at(5, 20, 5), up(0.5f, 1.0f, 0);
  ASSERT_EQ(pool.Add(&at, 1000, &up, 0), VNT_OK);
  float highest = at.y;
  int ticks = 0;
  while (pool.pLife[0] != 0 && ticks < 1000) {
    const bool below = pool.pPositions[0].y < fWaterLevel;
    pool.Update();
    ++ticks;
    highest = std::max(highest, pool.pPositions[0].y);
    EXPECT_EQ(pool.pLife[0] == 0, below) << ticks;
  }
  EXPECT_GT(highest, 22.0f);
  EXPECT_GT(ticks, 10);
  EXPECT_LT(ticks, 1000);
  fWaterLevel = -1.0f;
}

using ShotPoolTest = WeaponsTest;

TEST_F(ShotPoolTest, FlameSetsOnlyThePlayerBurningAndRenewsWhileTouching) {
  StandInPlane* player = AddPlane(0, D3DXVECTOR3(0, 0, 0));
  StandInPlane* enemy = AddPlane(3, D3DXVECTOR3(0, 0, 100));
  const D3DXVECTOR3 none(0, 0, 0);
  const D3DXVECTOR3 atPlayer(0, 0, 0), atEnemy(0, 0, 100);
  g_ShotPool.Add(&atPlayer, 40, &none, 0);
  g_ShotPool.Add(&atEnemy, 40, &none, 0);

  g_iIntroCountdown = 5;
  g_ShotPool.Update();
  EXPECT_EQ(player->iBurnTicks, 0);

  g_iIntroCountdown = 0;
  for (int tick = 0; tick < 5; ++tick) {
    player->iBurnTicks = 3;  // burning down; the contact draws it anew
    g_ShotPool.Update();
    EXPECT_GE(player->iBurnTicks, 40);
    EXPECT_LE(player->iBurnTicks, 60);
  }
  EXPECT_EQ(enemy->iBurnTicks, 0);
  EXPECT_EQ(g_ShotPool.dwCount, 2u);  // the flames fly on
}

TEST(BulletDamage, TruncatedSaturatedNeverHealing) {
  const struct {
    int hp;
    float armor, damage;
    int expected;
  } cases[] = {
      {100, 0.0f, 30.0f, 70},
      {100, 0.8f, 30.0f, 95},  // (1 - 0.8) x 30 is 5.9999996 in single precision
      {100, 1.5f, 30.0f, 100},
      {100, 0.0f, kNaN, 100},
      {100, 0.0f, kInf, 100},
      {100, kNaN, 30.0f, 100},
      {INT_MIN + 3, 0.0f, 30.0f, INT_MIN},
      {100, 0.0f, 1e20f, 100 - INT_MAX},
      {-5, 0.0f, 30.0f, -35},
  };
  for (const auto& c : cases)
    EXPECT_EQ(HitPointsAfterBullet(c.hp, c.armor, c.damage), c.expected) << c.hp << " " << c.armor << " " << c.damage;
}

class BulletTest : public WeaponsTest {
 protected:
  // A gun of the side given with one bullet from a to b (moving by b - a).
  CGun* Fire(bool fromEnemy, const D3DXVECTOR3& a, const D3DXVECTOR3& b, float damage = 30.0f) {
    guns_.push_back(std::make_unique<CGun>());
    CGun* g = guns_.back().get();
    g->bFromEnemy = fromEnemy;
    g->fGunDamage = damage;
    g->Create();
    const D3DXVECTOR3 v = b - a;
    g->Bullets.Add(&a, 50, &v, 0);
    g->Bullets.Add(&b, 50, &v, 0);
    return g;
  }
  void TearDown() override {
    guns_.clear();
    WeaponsTest::TearDown();
  }
  std::vector<std::unique_ptr<CGun>> guns_;
};

TEST_F(BulletTest, EachSideHitsOnlyTheOtherAndNothingDuringTheIntro) {
  StandInPlane* player = AddPlane(0, D3DXVECTOR3(0, 0, 0));
  StandInPlane* enemy = AddPlane(3, D3DXVECTOR3(0, 0, 100));
  const D3DXVECTOR3 a1(0, 0, -20), b1(0, 0, 20), a2(0, 0, 80), b2(0, 0, 120);
  CGun* enemyAtEnemy = Fire(true, a2, b2);
  CGun* playerAtPlayer = Fire(false, a1, b1);
  enemyAtEnemy->Bullets.Update();
  playerAtPlayer->Bullets.Update();
  EXPECT_EQ(enemy->iHitPoints, 100);
  EXPECT_EQ(player->iHitPoints, 100);
  EXPECT_EQ(enemyAtEnemy->Bullets.dwCount, 2u);

  g_iIntroCountdown = 1;
  CGun* early = Fire(true, a1, b1);
  early->Bullets.Update();
  EXPECT_EQ(player->iHitPoints, 100);
  g_iIntroCountdown = 0;

  CGun* enemyAtPlayer = Fire(true, a1, b1, 10.0f);
  CGun* playerAtEnemy = Fire(false, a2, b2);
  enemyAtPlayer->Bullets.Update();
  playerAtEnemy->Bullets.Update();
  EXPECT_EQ(player->iHitPoints, 90);
  EXPECT_EQ(g_iHitFlash, 3);
  EXPECT_EQ(enemy->iHitPoints, 70);
  // A hit ends the bullet: both of its slots go in the same step.
  EXPECT_EQ(enemyAtPlayer->Bullets.dwCount, 0u);
  EXPECT_EQ(playerAtEnemy->Bullets.dwCount, 0u);
}

TEST_F(BulletTest, AHitFromBeyondItsSightTurnsAnEnemyToPursuit) {
  AddPlane(0, D3DXVECTOR3(0, 0, 0));
  StandInPlane* near = AddPlane(3, D3DXVECTOR3(0, 0, 100));
  StandInPlane* far = AddPlane(3, D3DXVECTOR3(0, 0, 1500));
  StandInPlane* sniper = AddPlane(3, D3DXVECTOR3(0, 0, 200));
  sniper->iPersonality = 4;
  Fire(false, D3DXVECTOR3(0, 0, 80), D3DXVECTOR3(0, 0, 120))->Bullets.Update();
  Fire(false, D3DXVECTOR3(0, 0, 1480), D3DXVECTOR3(0, 0, 1520))->Bullets.Update();
  Fire(false, D3DXVECTOR3(0, 0, 180), D3DXVECTOR3(0, 0, 220))->Bullets.Update();
  EXPECT_EQ(near->iState, PLANE_PATROL);
  EXPECT_EQ(far->iState, PLANE_PURSUIT);
  EXPECT_EQ(sniper->iState, PLANE_PURSUIT);
}

TEST_F(BulletTest, StealthIsRevealedAndZeroHitPointsFallOrDie) {
  AddPlane(0, D3DXVECTOR3(0, 0, 0));
  StandInPlane* stealth = AddPlane(10, D3DXVECTOR3(0, 0, 100));
  stealth->bInvisible = true;
  stealth->bVisible = 0;
  stealth->iHitPoints = 30;
  Fire(false, D3DXVECTOR3(0, 0, 80), D3DXVECTOR3(0, 0, 120))->Bullets.Update();
  EXPECT_FALSE(stealth->bInvisible);
  EXPECT_EQ(stealth->bVisible, 1u);
  // Exactly 0 draws RandomInt(0, 0) = 0: a moving aircraft falls.
  EXPECT_EQ(stealth->iHitPoints, 0);
  EXPECT_TRUE(stealth->bFalling);
  EXPECT_EQ(stealth->bDead, 0u);
  EXPECT_EQ(stealth->iBurnTicks, 0);

  StandInPlane* parked = AddPlane(3, D3DXVECTOR3(0, 0, 300));
  parked->iHitPoints = 30;
  parked->fSpeed = 0.0f;
  Fire(false, D3DXVECTOR3(0, 0, 280), D3DXVECTOR3(0, 0, 320))->Bullets.Update();
  EXPECT_EQ(parked->bDead, 1u);
  EXPECT_EQ(parked->iDeathCause, DEATH_SHOTDOWN);
}

TEST_F(BulletTest, AFallingAircraftIsNotKilledAndADeadOneOnlyStopsTheBullet) {
  AddPlane(0, D3DXVECTOR3(0, 0, 0));
  StandInPlane* falling = AddPlane(3, D3DXVECTOR3(0, 0, 100));
  falling->bFalling = true;
  falling->iHitPoints = -1000;
  for (int k = 0; k < 20; ++k) Fire(false, D3DXVECTOR3(0, 0, 80), D3DXVECTOR3(0, 0, 120))->Bullets.Update();
  EXPECT_EQ(falling->bDead, 0u);
  EXPECT_EQ(falling->iHitPoints, -1000 - 20 * 30);

  StandInPlane* dead = AddPlane(3, D3DXVECTOR3(0, 0, 300));
  dead->bDead = 1;
  CGun* g = Fire(false, D3DXVECTOR3(0, 0, 280), D3DXVECTOR3(0, 0, 320));
  g->Bullets.Update();
  EXPECT_EQ(dead->iHitPoints, 100);
  EXPECT_EQ(g->Bullets.dwCount, 0u);
}

TEST_F(BulletTest, ADiveThroughTheWaterSplashesBeforeTheHit) {
  fWaterLevel = 0.0f;
  StandInPlane* enemy = AddPlane(3, D3DXVECTOR3(0, -10, 100));
  Fire(false, D3DXVECTOR3(0, 10, 90), D3DXVECTOR3(0, -10, 100))->Bullets.Update();
  EXPECT_EQ(enemy->iHitPoints, 70);
  // The drops start at the surface below the head; the pool's step has
  // moved them once by their upward speed.
  ASSERT_EQ(g_SplashPool.dwCount, 5u);
  for (DWORD i = 0; i < 5; ++i) {
    EXPECT_GE(g_SplashPool.pVelocities[i].y, 1.0f);
    EXPECT_LE(g_SplashPool.pVelocities[i].y, 1.6f);
    EXPECT_LE(std::fabs(g_SplashPool.pVelocities[i].x), 0.1f);
    EXPECT_FLOAT_EQ(g_SplashPool.pPositions[i].y, 0.0f);
  }
  // A bullet that stays above the water throws nothing.
  Fire(false, D3DXVECTOR3(50, 10, 90), D3DXVECTOR3(50, 5, 100))->Bullets.Update();
  EXPECT_EQ(g_SplashPool.dwCount, 5u);
}

TEST_F(BulletTest, ARetiredGunLeavesOnceItsBulletsAreGone) {
  CGun* g = Fire(false, D3DXVECTOR3(0, 500, 0), D3DXVECTOR3(0, 500, 10));
  g->Retire();
  for (int tick = 1; tick < 50; ++tick) {
    g->Frame();
    ASSERT_FALSE(g->bFinished) << tick;
  }
  g->Frame();
  EXPECT_TRUE(g->bFinished);
}

TEST_F(BulletTest, TracersAreRedToWhiteLines) {
  // Fifty bullets, one above the other; the last uses colour entries 98, 99.
  auto gun = std::make_unique<CGun>();
  gun->Create();
  const D3DXVECTOR3 still(0, 0, 0);
  for (int k = 0; k < 50; ++k) {
    const float y = -35.0f + 1.4f * static_cast<float>(k);
    const D3DXVECTOR3 tail(-20, y, 0), head(20, y, 0);
    ASSERT_EQ(gun->Bullets.Add(&tail, 50, &still, 0), VNT_OK);
    ASSERT_EQ(gun->Bullets.Add(&head, 50, &still, 0), VNT_OK);
  }
  device_->Clear(0xff000000);
  dev()->BeginScene();
  EXPECT_EQ(gun->Draw(nullptr), VNT_OK);
  dev()->EndScene();
  const auto frame = device_->Frame();
  // The last bullet's line lies at world y 33.6: about 56 pixels above the
  // top of the screen's centre line... find its row near the top.
  auto pixel = [&](int x, int y) { return frame[static_cast<size_t>(y) * 800 + x]; };
  int row = -1;
  for (int y = 40; y < 90 && row < 0; ++y)
    if ((pixel(400, y) & 0xFF0000) > 0x400000) row = y;
  ASSERT_GE(row, 0);
  const D3DCOLOR left = pixel(275, row), right = pixel(525, row);
  EXPECT_GT((left >> 16) & 0xFF, 200u) << std::hex << left;
  EXPECT_LT((left >> 8) & 0xFF, 60u) << std::hex << left;
  EXPECT_GT((right >> 8) & 0xFF, 200u) << std::hex << right;
  EXPECT_GT(right & 0xFF, 200u) << std::hex << right;
  // The gun's own sprite parameters are back to its defaults.
  EXPECT_EQ(gun->dwColor, 0xffffffffu);
  EXPECT_FLOAT_EQ(gun->fSize, 8.0f);
}

}  // namespace
