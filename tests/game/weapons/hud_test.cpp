// The frame's HUD: hit flash, health bar, sun and flares, radar and battle
// map, banners, and the night sky.
#include <climits>
#include <cmath>

#include "NightSky.h"
#include "weapons_fixture.h"

namespace {

TEST(NightSky, StarsLieAboveTheHorizonAndTurnGreyAsTheyTwinkle) {
  VantorSrand(3);
  InitStars();
  for (const NIGHT_STAR& s : g_Stars) {
    EXPECT_GE(s.vPosition.y, 50.0f);
    EXPECT_LE(s.vPosition.y, 1000.0f);
    EXPECT_LE(std::fabs(s.vPosition.x), 1000.0f);
    EXPECT_LE(std::fabs(s.vPosition.z), 1000.0f);
    for (int shift : {0, 8, 16}) {
      EXPECT_GE((s.dwColor >> shift) & 0xFF, 10u);
      EXPECT_LE((s.dwColor >> shift) & 0xFF, 245u);
    }
    EXPECT_EQ(s.dwColor >> 24, 0xFFu);
  }
  DrawStars();  // no device: the draws fail, the colours still change
  for (const NIGHT_STAR& s : g_Stars) {
    const DWORD r = (s.dwColor >> 16) & 0xFF;
    EXPECT_EQ((s.dwColor >> 8) & 0xFF, r);
    EXPECT_EQ(s.dwColor & 0xFF, r);
  }
}

TEST(NightSky, BrightnessIsHeldToAByte) {
  const struct {
    D3DCOLOR colour;
    int step;
    DWORD expected;
  } cases[] = {{0xFFFA0000, 15, 255}, {0xFF050000, -12, 0}, {0xFF64C8C8, 10, 110}, {0xFF64C8C8, -20, 80}};
  for (const auto& c : cases) EXPECT_EQ(TwinkledBrightness(c.colour, c.step), c.expected) << c.step;
}

class HudTest : public WeaponsTest {
 protected:
  void SetUp() override {
    WeaponsTest::SetUp();
    player_ = AddPlane(0, D3DXVECTOR3(0, 0, 0));
  }
  void TearDown() override {
    for (CVantorImage* i : {&g_imgHealth, &g_imgHealthBack, &g_imgHitFlash, &g_imgSunGlow, &g_imgRadar, &g_imgMap,
                            &g_imgMapPlane})
      i->Release();
    for (CVantorImage& f : g_imgFlares) f.Release();
    g_vMapGrid.clear();
    WeaponsTest::TearDown();
  }
  void Frame() {
    device_->Clear(0xff000000);
    dev()->BeginScene();
    app_.Render();
    dev()->EndScene();
  }
  LONG HealthWidth() const { return g_imgHealth.rcScreen.right - g_imgHealth.rcScreen.left; }

  CGameApp app_;
  StandInPlane* player_ = nullptr;
};

TEST_F(HudTest, AHitFlashesRedForExactlyThreeFrames) {
  const RECT screen = {0, 0, 800, 600};
  g_imgHitFlash.CreateImage(dev(), &screen, 0xFFFF0000, 1.0f, 1.0f, VNT_IMAGE_ADDITIVE);
  g_iHitFlash = 3;
  for (int frame = 1; frame <= 5; ++frame) {
    Frame();
    EXPECT_EQ(device_->Pixel(20, 300) == 0xFF0000, frame <= 3) << frame;
  }
  EXPECT_EQ(g_iHitFlash, 0);
}

TEST_F(HudTest, TheHealthBarFollowsTheHitPointsOnePixelPerFrame) {
  const RECT rc = {0, 0, 100, 10};
  g_imgHealth.CreateImage(dev(), &rc, 0xFF326432, 1.0f, 1.0f, VNT_IMAGE_ADDITIVE);
  g_imgHealth.SetPosition(5, VNT_ALIGN_BOTTOM, 0, -5);
  player_->iHitPoints = 60;
  for (int frame = 0; frame < 40; ++frame) Frame();
  EXPECT_EQ(HealthWidth(), 60);
  Frame();
  EXPECT_EQ(HealthWidth(), 60);
  EXPECT_EQ(device_->Pixel(7, 590), 0x326432u);
  EXPECT_EQ(device_->Pixel(70, 590), 0u);

  // Game over below zero: down to nothing and hidden...
  player_->iHitPoints = -20;
  for (int frame = 0; frame < 61; ++frame) Frame();
  EXPECT_FALSE(g_imgHealth.bVisible);
  EXPECT_EQ(device_->Pixel(5, 590), 0u);
  // ...and after a restart back pixel by pixel, shown again.
  player_->iHitPoints = 100;
  for (int frame = 0; frame < 100; ++frame) Frame();
  EXPECT_TRUE(g_imgHealth.bVisible);
  EXPECT_EQ(HealthWidth(), 100);
  EXPECT_EQ(device_->Pixel(100, 590), 0x326432u);
}

class SunTest : public HudTest {
 protected:
  void SetUp() override {
    HudTest::SetUp();
    const RECT glow = {0, 0, 600, 600}, flare = {0, 0, 80, 80};
    g_imgSunGlow.CreateImage(dev(), &glow, 0xFFFF80FF, 1.0f, 1.0f, VNT_IMAGE_ADDITIVE | VNT_IMAGE_DOUBLE);
    for (CVantorImage& f : g_imgFlares) f.CreateImage(dev(), &flare, 0xFF500A0A, 1.0f, 1.0f, VNT_IMAGE_ADDITIVE);
    g_bSunVisible = TRUE;
    SunColor = D3DXVECTOR4(1.0f, 0.5f, 0.2f, 0.0f);
  }
};

TEST_F(SunTest, ASunAtTheCentreHasAllFlaresOnTheCentre) {
  SunPos = D3DXVECTOR4(0, 0, 1000, 0);  // straight along the view
  player_->bShadow = TRUE;
  Frame();
  EXPECT_FALSE(player_->bShadow);
  EXPECT_EQ(g_imgSunGlow.rcScreen.left, 100);
  EXPECT_EQ(g_imgSunGlow.rcScreen.top, 0);
  // d = 0: green and blue keep their full share.
  EXPECT_EQ(g_imgSunGlow.dwColor, 0xFFFF7F33u);
  for (const CVantorImage& f : g_imgFlares) {
    EXPECT_EQ(f.rcScreen.left, 400);
    EXPECT_EQ(f.rcScreen.top, 300);
  }
}

TEST_F(SunTest, FlaresLieOppositeTheSunAndTheGlowFadesInGreenAndBlue) {
  // 300 pixels right of the centre (a direction at view depth 1000).
  SunPos = D3DXVECTOR4(750, 0, 1000, 0);
  Frame();
  EXPECT_EQ(g_imgSunGlow.rcScreen.left, 400);
  // d = 155 at most: green 0.5 x 100, blue 0.2 x 100.
  EXPECT_EQ(g_imgSunGlow.dwColor, 0xFFFF3214u);
  for (int i = 0; i < FLARES; ++i) EXPECT_EQ(g_imgFlares[i].rcScreen.left, 400 - 100 * (5 - i)) << i;
}

TEST_F(SunTest, ASunBehindCastsTheShadowAndOneAtTheViewsEdgeStaysInRange) {
  SunPos = D3DXVECTOR4(10, 500, -1000, 0);
  g_imgFlares[0].SetPosition(7, 7, 0, 0);
  Frame();
  EXPECT_TRUE(player_->bShadow);
  EXPECT_EQ(player_->vLightPos, D3DXVECTOR3(10, 500, -1000));
  EXPECT_EQ(g_imgFlares[0].rcScreen.left, 7);  // no flare drawn

  // A view depth near 0 throws the sun's pixel far out: it is held to a
  // range where every position and square stays finite and in int range.
  SunPos = D3DXVECTOR4(1000, -1000, 1e-30f, 0);
  Frame();
  EXPECT_FALSE(player_->bShadow);
  EXPECT_GT(g_imgSunGlow.rcScreen.left, 100000);
  EXPECT_GT(g_imgSunGlow.rcScreen.top, 100000);
  EXPECT_EQ(g_imgSunGlow.dwColor, 0xFFFF3214u);
  // The stage's colour may be anything a file holds.
  SunColor = D3DXVECTOR4(std::nanf(""), 3e9f, -1.0f, 0.0f);
  Frame();
  EXPECT_EQ(g_imgSunGlow.dwColor >> 24, 0xFFu);
  EXPECT_EQ((g_imgSunGlow.dwColor >> 16) & 0xFF, 0u);
}

TEST(RadarBlip, ShowsEnemiesAroundTheNoseWithinTheViewDistance) {
  const D3DXVECTOR3 player(100, 50, 100), nose(0, 0, 1);
  const struct {
    D3DXVECTOR3 enemy;
    bool shown;
    float x, y;
  } cases[] = {
      {{100, 80, 600}, true, 736, 32},   // straight ahead at half the distance: 32 above the centre
      {{600, 50, 100}, true, 768, 64},   // to the right of the nose: 32 right
      {{100, 50, -400}, true, 736, 96},  // behind
      {{100, 900, 100}, true, 736, 64},  // straight above: the centre
      {{100, 50, 1100}, false, 0, 0},    // at the view distance: not on the radar
  };
  for (const auto& c : cases) {
    D3DXVECTOR3 blip(-1, -1, -1);
    EXPECT_EQ(RadarBlipPosition(player, nose, 1000.0f, c.enemy, 672, &blip), c.shown) << c.enemy.x << " " << c.enemy.z;
    if (!c.shown) continue;
    EXPECT_NEAR(blip.x, c.x, 1e-3f) << c.enemy.x << " " << c.enemy.z;
    EXPECT_NEAR(blip.y, c.y, 1e-3f) << c.enemy.x << " " << c.enemy.z;
    EXPECT_TRUE(std::isfinite(blip.x) && std::isfinite(blip.y));
  }
}

TEST_F(HudTest, EnemiesLeaveBlipsByVisibilityDistanceAndState) {
  const RECT radar = {0, 0, 128, 128};
  g_imgRadar.CreateImage(dev(), &radar, 0x64FFFFFF, 1.0f, 1.0f, VNT_IMAGE_ALPHATEST);
  g_imgRadar.SetPosition(VNT_ALIGN_RIGHT, 0, 0, 0);
  StandInPlane* hunter = AddPlane(3, D3DXVECTOR3(0, 0, -500));
  hunter->iState = PLANE_PURSUIT;
  StandInPlane* far = AddPlane(3, D3DXVECTOR3(3000, 0, 0));
  StandInPlane* ghost = AddPlane(10, D3DXVECTOR3(0, 0, 200));
  ghost->bInvisible = true;
  StandInPlane* stray = AddPlane(3, D3DXVECTOR3(0, 0, 300));
  stray->iState = PLANE_PURSUIT;
  stray->bOutOfMap = true;
  for (StandInPlane* e : {hunter, far, ghost, stray}) AddEnemyBlips(e);
  EXPECT_EQ(g_RadarBlips.dwCount, 2u);  // the hunter and the stray
  ASSERT_EQ(g_MapBlips.dwCount, 3u);
  EXPECT_EQ(g_MapBlips.pData[0], 0xFFFFFF00u);  // chasing: yellow
  EXPECT_FLOAT_EQ(g_MapBlips.pPositions[0].y, 300.0f - 40.0f);
  EXPECT_EQ(g_MapBlips.pData[1], 0xFFFFFFFFu);  // patrolling
  EXPECT_FLOAT_EQ(g_MapBlips.pPositions[1].x, 400.0f + 240.0f);
  EXPECT_EQ(g_MapBlips.pData[2], 0xFFFFFFFFu);  // off the map
}

TEST_F(HudTest, BlipPoolsGrowForAStageWithManyEnemies) {
  iEnemyCount = 30;
  for (int k = 0; k < 61; ++k) AddBlip(&g_MapBlips, D3DXVECTOR3(static_cast<float>(k), 0, 0), 0xFF000000u + k);
  EXPECT_EQ(g_MapBlips.dwCapacity, 60u);
  ASSERT_EQ(g_MapBlips.dwCount, 60u);
  for (DWORD i = 0; i < 60; ++i) {
    EXPECT_FLOAT_EQ(g_MapBlips.pPositions[i].x, static_cast<float>(i));
    EXPECT_EQ(g_MapBlips.pData[i], 0xFF000000u + i);
    EXPECT_EQ(g_MapBlips.pLife[i], 2);
  }
}

TEST_F(HudTest, TheBattleMapCirclesShowEachEnemysState) {
  MapWidth = MapHeight = 3;
  g_bBattleMap = TRUE;
  StandInPlane* chasing = AddPlane(3, D3DXVECTOR3(-2000, 0, 0));
  chasing->iState = PLANE_PURSUIT;
  StandInPlane* patrolling = AddPlane(3, D3DXVECTOR3(2000, 0, 0));
  StandInPlane* running = AddPlane(3, D3DXVECTOR3(0, 0, 2000));
  running->iState = PLANE_RUN;
  StandInPlane* hidden = AddPlane(10, D3DXVECTOR3(0, 0, -2000));
  hidden->bInvisible = true;
  hidden->iState = PLANE_PURSUIT;
  for (StandInPlane* e : {chasing, patrolling, running, hidden}) e->fViewFar = 500.0f;  // 40 pixels
  Frame();
  // Circle centres: the screen centre plus 0.08 x the position.
  const auto rim = [&](int cx, int cy) {
    for (int dx = 37; dx <= 41; ++dx)
      if (D3DCOLOR c = device_->Pixel(cx + dx, cy)) return c;
    return D3DCOLOR(0);
  };
  EXPECT_EQ(rim(240, 300), 0xFF0000u);  // pursuit: red
  EXPECT_EQ(rim(560, 300), 0x00FF00u);  // patrol: green
  EXPECT_EQ(rim(400, 460), 0xFFFF00u);  // evasion with its timer at 0: yellow
  EXPECT_EQ(rim(400, 140), 0xFF0000u);  // invisible, but on the map
  EXPECT_EQ(g_hEnemyMapDC, nullptr);
}

TEST_F(HudTest, BannersCountTheirFramesAndStop) {
  app_.m_iStage = 12;
  for (int frame = 0; frame < 300; ++frame) app_.DrawMissionBanner();
  EXPECT_EQ(app_.m_iMissionFrame, 211);
  app_.m_iGameOverFrame = INT_MAX - 1;
  app_.DrawGameOver();
  app_.DrawGameOver();
  EXPECT_EQ(app_.m_iGameOverFrame, INT_MAX);
  app_.m_iLoadingFrame = INT_MAX;
  app_.DrawLoading();
  EXPECT_EQ(app_.m_iLoadingFrame, INT_MAX);
}

TEST_F(HudTest, TheLastStageAndAnyBeyondShowTheEndForGood) {
  g_iEnemiesLeft = 0;
  for (int stage : {36, 40}) {
    app_.m_iStage = stage;
    app_.m_iCompleteFrame = 0;
    for (int frame = 0; frame < 400; ++frame) app_.ShowMissionComplete();
    EXPECT_EQ(app_.m_iStage, stage);
    EXPECT_EQ(app_.m_iCompleteFrame, 400);
    EXPECT_EQ(app_.m_iLoadingFrame, 0);
  }
  // The player lost on the same tick: game over, no sequence.
  player_->iHitPoints = 0;
  app_.m_iCompleteFrame = 0;
  app_.ShowMissionComplete();
  EXPECT_EQ(app_.m_iCompleteFrame, 0);
}

}  // namespace
