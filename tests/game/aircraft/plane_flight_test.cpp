// The aircraft's tick: the player's controls, ground, water, ceiling and
// map edge, levelling, burning and falling, collisions, radar and map
// blips, and the laser.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "../../platform/d3dx9/frame_capture.h"
#include "plane_support.h"

namespace {

using planetest::PlaneLab;
using planetest::Section;

class PlaneFlight : public PlaneLab {
 protected:
  // The player's tick as the game runs it: the input latches first.
  void PlayerTick(CPlane* p) {
    g_Input.UpdateKeyLatches();
    p->Update();
  }
  void Key(BYTE dik, bool down) { g_Input.m_Keys[dik] = down ? 0x80 : 0; }
};

TEST_F(PlaneFlight, GroundWaterCeilingAndMapEdge) {
  const struct {
    const char* what;
    int type;
    float y, water;
    bool falling;
    bool dead;
    int cause;
    float yAfter;  // where a survivor is put back
  } cases[] = {
      {"enemy below ground", 2, -5, -1, false, false, 0, 0},
      {"player below ground", 0, -5, -1, false, true, DEATH_GROUND, 0},
      // Without water (a negative level) a deep crash is still no splash.
      {"player far below dry ground", 0, -30, -1, false, true, DEATH_GROUND, 0},
      {"falling enemy below ground", 2, -5, -1, true, true, DEATH_GROUND, 0},
      {"player under water", 0, 10, 20, false, true, DEATH_WATER, 0},
      {"player below ground and water", 0, -3, 20, false, true, DEATH_WATER, 0},
      {"enemy under water", 2, 10, 20, false, false, 0, 20},
      {"falling enemy under water", 2, 10, 20, true, true, DEATH_WATER, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Clear();
    WriteRules(Section(0) + Section(2));
    fWaterLevel = c.water;
    CPlane* player = Spawn(0, D3DXVECTOR3(0, 60, 3000));
    CPlane* p = c.type == 0 ? player : Spawn(c.type, D3DXVECTOR3(0, c.y, 0));
    if (c.type == 0) {
      const D3DXVECTOR3 v(0, c.y, 0);
      p->SetPosDir(&v, nullptr);
    }
    p->bFalling = c.falling;
    p->Update();
    EXPECT_EQ(p->bDead != 0, c.dead);
    EXPECT_EQ(p->iDeathCause, c.cause);
    if (!c.dead) {
      EXPECT_NEAR(p->Position().y, c.yAfter, 0.1f);
      EXPECT_EQ(p->iPitchCommand, 3);  // pulls up for five ticks
      EXPECT_EQ(p->iPitchTicks, 5);
    }
  }
}

TEST_F(PlaneFlight, TheCeilingUndoesTheTicksMove) {
  WriteRules(Section(0, "MaxHeight=100\n"));
  CPlane* p = Spawn(0, D3DXVECTOR3(10, 150, 20));
  p->Update();
  EXPECT_EQ(p->Position(), D3DXVECTOR3(10, 100, 20));
  // At the ceiling exactly it flies on.
  p->Update();
  EXPECT_FLOAT_EQ(p->Position().y, 100);
  EXPECT_LT(p->Position().z, 20 - 0.5f);
}

TEST_F(PlaneFlight, TheMapEdgeHoldsThePlayerAndWarnsTheEnemy) {
  MapWidth = MapHeight = 3;
  WriteRules(Section(0) + Section(2));
  CPlane* player = Spawn(0, D3DXVECTOR3(1600, 60, -2000), 0.3f);
  CPlane* enemy = Spawn(2, D3DXVECTOR3(-1700, 60, 0));
  enemy->iState = 9;
  PlayerTick(player);
  EXPECT_FLOAT_EQ(player->Position().x, 1500);
  EXPECT_FLOAT_EQ(player->Position().z, -1500);
  EXPECT_TRUE(player->bOutOfMap);
  enemy->Update();
  EXPECT_LT(enemy->Position().x, -1600);
  EXPECT_TRUE(enemy->bOutOfMap);
}

TEST_F(PlaneFlight, BankLevelsOutWithoutSteering) {
  WriteRules(Section(0, "Rudder=Rudder\nElevator=Elevator\n"));
  CPlane* p = Spawn(0, D3DXVECTOR3(0, 60, 0));
  p->Transform(VNT_WHOLE_MODEL, 0, 0, 0.05f, VNT_ROTATE, VNT_TRANSFORM_ANGLES);
  p->fBank = 0.05f;
  p->fRudder = 0.005f;
  PlayerTick(p);
  EXPECT_NEAR(p->fBank, 0.02f, 1e-6f);
  EXPECT_NEAR(p->vAngles.z, 0.02f, 1e-6f);
  EXPECT_NEAR(p->fRudder, 0.002f, 1e-6f);
  PlayerTick(p);
  EXPECT_EQ(p->fBank, 0.0f);
  EXPECT_NEAR(p->vAngles.z, 0.0f, 1e-6f);
  EXPECT_EQ(p->fRudder, 0.0f);
  // While steering, nothing levels.
  g_Input.m_MouseState.lX = 40;
  PlayerTick(p);
  g_Input.m_MouseState.lX = 0;
  EXPECT_GT(p->fBank, 0.0f);
  const float bank = p->fBank;
  g_Input.m_MouseState.lX = 40;
  PlayerTick(p);
  EXPECT_GT(p->fBank, bank);
}

TEST_F(PlaneFlight, ThePlayersControls) {
  WriteRules(Section(0, "Agility=100\n"));
  CPlane* p = Spawn(0, D3DXVECTOR3(0, 60, 0));
  // The mouse: the turn grows with the agility squared; up means nose down
  // unless the mouse is reversed.
  g_Input.m_MouseState.lX = 100;
  PlayerTick(p);
  EXPECT_NEAR(p->vAngles.y, 100 * 10 * 0.000005f * 10, 1e-6f);
  g_Input.m_MouseState.lX = 0;
  g_Input.m_MouseState.lY = 100;
  PlayerTick(p);
  EXPECT_NEAR(p->vAngles.x, -0.05f, 1e-6f);
  g_bReverseMouse = 1;
  PlayerTick(p);
  EXPECT_NEAR(p->vAngles.x, 0.0f, 1e-6f);
  g_Input.m_MouseState.lY = 0;

  // Left Shift held steps the zoom once per press: 1, 2, 4, 1.
  const float zooms[] = {2, 4, 1};
  for (float zoom : zooms) {
    Key(DIK_LSHIFT, true);
    for (int t = 0; t < 3; ++t) PlayerTick(p);
    EXPECT_EQ(g_fZoom, zoom);
    Key(DIK_LSHIFT, false);
    PlayerTick(p);
  }
  // Space and Q toggle once per press; Tab shows the map while held.
  Key(DIK_SPACE, true);
  Key(DIK_TAB, true);
  PlayerTick(p);
  PlayerTick(p);
  EXPECT_EQ(g_bAimView, 1);
  EXPECT_TRUE(g_bBattleMap);
  Key(DIK_SPACE, false);
  Key(DIK_TAB, false);
  PlayerTick(p);
  EXPECT_FALSE(g_bBattleMap);
  g_bMissileCamera = 1;
  Key(DIK_Q, true);
  PlayerTick(p);
  EXPECT_EQ(g_bEnemyView, 1);
  EXPECT_EQ(g_bMissileCamera, 0);
  Key(DIK_Q, false);

  // The right button held: a missile per cooldown, and with the missile
  // camera allowed, the camera from the sixth tick on; let go, it ends.
  g_bMissileCameraAllowed = 1;
  g_Input.m_MouseState.rgbButtons[1] = 0x80;
  for (int t = 1; t <= 6; ++t) {
    PlayerTick(p);
    EXPECT_EQ(g_bMissileCamera, t == 6 ? 1 : 0) << t;
  }
  EXPECT_EQ(g_bEnemyView, 0);
  EXPECT_EQ(iMissile, 7);
  // No missile while the camera follows one: the cooldown stands at 1.
  p->iMissileCooldown = 0;
  PlayerTick(p);
  EXPECT_EQ(p->iMissileCooldown, 1);
  g_Input.m_MouseState.rgbButtons[1] = 0;
  PlayerTick(p);
  EXPECT_EQ(g_bMissileCamera, 0);
  EXPECT_EQ(g_iMissileButtonTicks, 0);
}

TEST_F(PlaneFlight, LostInputNeitherTurnsNorFires) {
  WriteRules(Section(0, "CooldownTime1=0\n"));
  CPlane* p = Spawn(0, D3DXVECTOR3(0, 60, 0));
  ASSERT_NE(g_Input.m_pMouse, nullptr);
  g_Input.m_MouseState.lX = 300;
  g_Input.m_MouseState.rgbButtons[0] = 0x80;
  // The mouse stops answering (the window lost it): its last motion and
  // buttons must not go on acting.
  g_Input.m_pMouse->Unacquire();
  g_Input.Update(VNT_INPUT_MOUSE);
  p->Update();
  EXPECT_EQ(p->vAngles.y, 0.0f);
  EXPECT_EQ(p->Gun.Bullets.GetCount(), 0u);
}

TEST_F(PlaneFlight, BurningAndFalling) {
  WriteRules(Section(0) + Section(2, "HitPoints=2\nMaxHeight=1000\n"));
  Spawn(0, D3DXVECTOR3(0, 60, 3000));
  CPlane* p = Spawn(2, D3DXVECTOR3(0, 300, 0));
  p->iState = 9;
  p->iBurnTicks = 3;
  p->Update();
  EXPECT_EQ(p->iBurnTicks, 2);
  EXPECT_EQ(p->iHitPoints, 1);
  EXPECT_EQ(p->fSpeed, p->fMinSpeed);
  EXPECT_EQ(g_DebrisPool.GetCount(), 1u);
  p->Update();
  EXPECT_TRUE(p->bDead);
  EXPECT_EQ(p->iDeathCause, DEATH_SHOTDOWN);

  // Shot down and falling: smoke, the nose down to about 37 degrees, and a
  // sink of 0.1 besides the flight.
  CPlane* f = Spawn(2, D3DXVECTOR3(500, 300, 0));
  f->iState = 9;
  f->bFalling = true;
  for (int t = 0; t < 200; ++t) {
    const D3DXVECTOR3 before = f->Position();
    const D3DXVECTOR3 F = f->Forward();
    f->Update();
    EXPECT_NEAR(f->Position().y - before.y, F.y * f->fSpeed - 0.1f, 0.02f) << t;
  }
  EXPECT_LE(f->Forward().y, -0.6f + 0.001f);
  EXPECT_GE(f->Forward().y, -0.6f - 0.01f);
  EXPECT_GT(g_SmokePool.GetCount(), 0u);
  EXPECT_FALSE(f->bDead);
}

TEST_F(PlaneFlight, CollisionDamageGoesByTheOthersScale) {
  const struct {
    int playerScale, enemyScale, playerHp, enemyHp;
    int playerAfter, enemyAfter;
  } cases[] = {
      {200, 100, 5000, 5000, 4000, 3000},
      {100, 150, 5000, 5000, 3500, 4000},
      {200, 100, 900, 1500, -100, -500},
  };
  for (const auto& c : cases) {
    Clear();
    WriteRules(Section(0, "Scale=" + std::to_string(c.playerScale) + "\nHitPoints=" + std::to_string(c.playerHp)) +
               Section(2, "Scale=" + std::to_string(c.enemyScale) + "\nHitPoints=" + std::to_string(c.enemyHp)));
    CPlane* player = Spawn(0, D3DXVECTOR3(0, 60, 0));
    CPlane* enemy = Spawn(2, D3DXVECTOR3(0, 60, 0), 1.0f);
    player->fSpeed = 0;
    player->Update();
    EXPECT_EQ(player->iHitPoints, c.playerAfter) << c.playerScale;
    EXPECT_EQ(enemy->iHitPoints, c.enemyAfter);
    const bool playerDead = player->iHitPoints <= 0, enemyDead = enemy->iHitPoints <= 0;
    EXPECT_EQ(player->bDead != 0, playerDead);
    EXPECT_EQ(enemy->bDead != 0, enemyDead);
    if (enemyDead) {
      EXPECT_EQ(enemy->iDeathCause, DEATH_COLLISION);
    }
    if (playerDead) {
      EXPECT_EQ(player->iDeathCause, DEATH_COLLISION);
    }
  }
}

TEST_F(PlaneFlight, AFallingEnemyIntoTerrainLeavesThePlayersHitPoints) {
  WriteRules(Section(0, "HitPoints=300\n") + Section(2));
  CPlane* player = Spawn(0, D3DXVECTOR3(0, 60, 3000));
  CPlane* p = Spawn(2, D3DXVECTOR3(0, 100, 0), 0.5f);
  p->iState = 9;
  p->bFalling = true;
  p->fSpeed = 0;
  AddWall(D3DXVECTOR3(0, 100, 0), 200, 200);  // a hillside through the aircraft
  p->Update();
  EXPECT_TRUE(p->bDead);
  EXPECT_EQ(p->iDeathCause, DEATH_GROUND);
  EXPECT_EQ(p->iHitPoints, 0);
  EXPECT_EQ(player->iHitPoints, 300);
  EXPECT_FALSE(player->bDead);
}

TEST_F(PlaneFlight, RadarAndMapBlips) {
  WriteRules(Section(0, "ViewMax=1000\n") + Section(2) + Section(10));
  Spawn(0, D3DXVECTOR3(0, 100, 0));
  const float left = static_cast<float>(g_imgRadar.rcScreen.left);
  int w = 0, h = 0;
  g_Control.GetOption(VNT_OPTION_DISPLAYSIZE, &w, &h);
  ASSERT_GT(w, 0);
  const struct {
    D3DXVECTOR3 pos;
    int state;
    bool onRadar;
    float x, y;  // the radar blip, from the radar's left edge
  } cases[] = {
      {{0, 50, -500}, 0, true, 64, 32},    // ahead, half way out
      {{500, 100, 0}, 1, true, 32, 64},    // on the aircraft's left (+x)
      {{-250, 100, 0}, 2, true, 80, 64},   // on its right
      {{0, 100, 500}, 0, true, 64, 96},    // behind
      {{0, 400, 0}, 1, true, 64, 64},      // straight above: the centre
      {{2000, 100, 0}, 1, false, 0, 0},    // beyond the radar's reach
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.x);
    g_RadarBlips.Create(50, false, true);
    g_MapBlips.Create(50, false, true);
    CPlane* e = Spawn(2, c.pos);
    e->iState = c.state;
    e->AddBlips();
    D3DXVECTOR3* pos = nullptr;
    DWORD* data = nullptr;
    ASSERT_EQ(g_RadarBlips.Collect(&pos, nullptr, &data), c.onRadar ? 1u : 0u);
    if (c.onRadar) {
      // Within a twentieth of a pixel: headings wrap at 6.282, not 2 pi.
      EXPECT_NEAR(pos[0].x, left + c.x, 0.05f);
      EXPECT_NEAR(pos[0].y, c.y, 0.05f);
      EXPECT_EQ(data[0], 0xffffffffu);
    }
    ASSERT_EQ(g_MapBlips.Collect(&pos, nullptr, &data), 1u);
    EXPECT_FLOAT_EQ(pos[0].x, c.pos.x * 0.08f + w / 2);
    EXPECT_FLOAT_EQ(pos[0].y, c.pos.z * 0.08f + h / 2);
    EXPECT_EQ(data[0], c.state != 0 ? 0xffffff00u : 0xffffffffu);
  }
  // An enemy that crossed the edge shows white; a stealthy one not at all.
  g_MapBlips.Create(50, false, true);
  CPlane* e = Spawn(2, D3DXVECTOR3(100, 100, 0));
  e->iState = 1;
  e->bOutOfMap = true;
  e->AddBlips();
  DWORD* data = nullptr;
  ASSERT_EQ(g_MapBlips.Collect(nullptr, nullptr, &data), 1u);
  EXPECT_EQ(data[0], 0xffffffffu);
  g_RadarBlips.Create(50, false, true);
  g_MapBlips.Create(50, false, true);
  CPlane* stealth = Spawn(10, D3DXVECTOR3(100, 100, 0));
  stealth->iState = 9;
  stealth->Update();
  EXPECT_EQ(g_RadarBlips.GetCount(), 0u);
  EXPECT_EQ(g_MapBlips.GetCount(), 0u);
}

TEST_F(PlaneFlight, TheLaserHurtsOncePastFifty) {
  WriteRules(Section(0, "HitPoints=100\n") + Section(8));
  CPlane* player = Spawn(0, D3DXVECTOR3(0, 60, -150));
  CPlane* laser = Spawn(8, D3DXVECTOR3(0, 60, 0));
  laser->iLaser = 0;
  for (int t = 1; t <= 15; ++t) {
    g_iHitFlash = 0;
    laser->FireLaser();
    EXPECT_EQ(g_iHitFlash, t >= 11 ? 3 : 0) << t;
  }
  EXPECT_EQ(player->iHitPoints, 95);
  EXPECT_EQ(laser->iLaser, 75);
  ASSERT_NE(laser->Laser.pMesh, nullptr);

  // Seen from the side, the beam crosses the picture blue-white.
  PlaceCamera(D3DXVECTOR3(80, 60, -60), D3DXVECTOR3(0, 60, -60));
  SetViewProjection(0.78525f, 800.0f / 600.0f, 1.0f, 2000.0f);
  g_Control.ApplyCamera();
  g_Control.BuildFrustum(nullptr, nullptr);
  IDirect3DDevice9* d = GameDevice();
  d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xff000000, 1.0f, 0);
  d->BeginScene();
  g_Scene.Draw(VNT_MASK_MODEL | VNT_MASK_BILLBOARD | VNT_MASK_OBJECT, 0);
  d->EndScene();
  const Frame f = Capture(d);
  SavePng(f, "plane_laser");
  const D3DCOLOR c = f.at(400, 300);
  EXPECT_GT(c & 0xff, 0x80u);                   // blue
  EXPECT_GE(c & 0xff, (c >> 16) & 0xff);        // at least as blue as red
  EXPECT_EQ(f.at(400, 100), 0x000000u);         // nothing above it
}

}  // namespace

namespace {

// The chrome type renders its environment while it was drawn in the last
// frames (any view): on every tick while it is large on screen, every 4th
// while it is a dot far away; unseen, every 8th tick only.
TEST_F(PlaneFlight, ChromeEnvironmentIsRenderedWhileSeen) {
  WriteRules(Section(0) + Section(5));
  ASSERT_NE(Spawn(0, D3DXVECTOR3(0, 100, 3000)), nullptr);
  CPlane* p = Spawn(5, D3DXVECTOR3(0, 100, 0));
  ASSERT_NE(p, nullptr);
  ASSERT_NE(p->EnvMapping.pRenderToEnvMap, nullptr);
  // Ticks (of n) on which the map is rendered, a frame drawn between ticks
  // that shows the aircraft or not; the camera keeps its distance behind
  // the aircraft.
  float fBehind = 3.0f;
  auto renders = [&](int n, bool bSeen) {
    std::vector<int> at;
    for (int t = 0; t < n; ++t) {
      const D3DXVECTOR3 vAt(p->matWorld._41, p->matWorld._42, p->matWorld._43);
      const D3DXVECTOR3 vEye = vAt + D3DXVECTOR3(0, 0, -fBehind);
      g_Control.SetCamera(&vEye, &vAt);
      ++g_dwFrames;
      if (bSeen) p->Draw(nullptr);
      Tick();
      if (p->iEnvMapAge == 0) at.push_back(t);
    }
    return at;
  };
  auto spacing = [](const std::vector<int>& at) {
    std::vector<int> gaps;
    for (size_t i = 1; i < at.size(); ++i) gaps.push_back(at[i] - at[i - 1]);
    return gaps;
  };
  // Unseen: the first tick renders, then one tick in eight.
  g_dwFrames += 2;
  std::vector<int> at = renders(40, false);
  ASSERT_GE(at.size(), 4u);
  EXPECT_EQ(at[0], 0);
  EXPECT_LE(at[1], 8);
  for (size_t i = 2; i < at.size(); ++i) EXPECT_EQ(at[i] - at[i - 1], 8) << i;
  // Seen up close: every tick.
  EXPECT_EQ(spacing(renders(9, true)), std::vector<int>(8, 1));
  // Seen as a dot far away: every 4th tick (after the first, which follows
  // the last render up close).
  fBehind = 1.0e5f;
  at = renders(17, true);
  ASSERT_GE(at.size(), 3u);
  const std::vector<int> gaps = spacing(at);
  for (size_t i = 1; i < gaps.size(); ++i) EXPECT_EQ(gaps[i], 4) << i;
  // The tick after the last frame that showed it still counts as seen.
  fBehind = 3.0f;
  renders(1, true);
  ++g_dwFrames;
  Tick();
  EXPECT_EQ(p->iEnvMapAge, 0);
  ++g_dwFrames;
  Tick();
  EXPECT_EQ(p->iEnvMapAge, 1);
}

}  // namespace
