// The logic tick: the game-wide keys, the terrain grid following the
// camera, and cameras that stay finite in every case.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "Callbacks.h"
#include "Missile.h"
#include "game_process.h"

using namespace testsupport;

namespace {

bool Finite(const D3DXMATRIX& m) {
  for (int i = 0; i < 16; ++i)
    if (!std::isfinite(m.m[i / 4][i % 4])) return false;
  return true;
}

bool Finite(const D3DXVECTOR3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

int Enemies() {
  int n = 0;
  for (CVantorScenc::CNode* p = g_Scene.pHead->pNext; p; p = p->pNext)
    if (p->szName && std::strcmp(p->szName, "EPlane") == 0) ++n;
  return n;
}

class Keys : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    game().Restart(2);
    game().Tick();
  }
  void TearDown() override {
    for (BYTE k : {DIK_ESCAPE, DIK_LCONTROL, DIK_LMENU, DIK_K, DIK_N, DIK_H, DIK_F11, DIK_F12, DIK_R, DIK_W})
      game().Release(k);
    game().Tick();
    g_bQuitPrompt = g_bMirror = g_bMissileCameraAllowed = g_bNoAmmoUse = g_bStrongArmor = g_bKillAll = 0;
  }
};

TEST_F(Keys, EscapeHeldTogglesOnce) {
  const BYTE before = g_bQuitPrompt;
  game().Press(DIK_ESCAPE);
  game().Tick(5);
  EXPECT_NE(g_bQuitPrompt, before);
  game().Release(DIK_ESCAPE);
  game().Tick();
  game().Press(DIK_ESCAPE);
  game().Tick(3);
  EXPECT_EQ(g_bQuitPrompt, before);
}

// Each hidden switch acts once per press while Ctrl and Alt are held.
TEST_F(Keys, HiddenSwitchesOncePerPress) {
  const struct {
    BYTE key;
    BYTE* flag;
  } cases[] = {{DIK_F11, &g_bMirror}, {DIK_F12, &g_bMissileCameraAllowed}, {DIK_N, &g_bNoAmmoUse},
               {DIK_H, &g_bStrongArmor}};
  game().Press(DIK_LCONTROL);
  game().Press(DIK_LMENU);
  for (const auto& c : cases) {
    const BYTE before = *c.flag;
    game().Press(c.key);
    game().Tick(4);
    EXPECT_NE(*c.flag, before) << int(c.key);
    game().Release(c.key);
    game().Tick();
    game().Press(c.key);
    game().Tick();
    EXPECT_EQ(*c.flag, before) << int(c.key);
    game().Release(c.key);
  }
  // Without Ctrl and Alt the keys do nothing.
  game().Release(DIK_LCONTROL);
  game().Release(DIK_LMENU);
  game().Press(DIK_N);
  game().Tick(2);
  EXPECT_EQ(g_bNoAmmoUse, 0);
}

// Ctrl+Alt+K: every enemy dies at its next update, all in one tick, and is
// counted off; the flag stays while the keys are held (no toggle).
TEST_F(Keys, KillAllReleasesEveryEnemyInOneTick) {
  ASSERT_GT(Enemies(), 0);
  game().Press(DIK_LCONTROL);
  game().Press(DIK_LMENU);
  game().Press(DIK_K);
  game().Tick();
  EXPECT_EQ(Enemies(), 0);
  EXPECT_EQ(g_iEnemiesLeft, 0);
  EXPECT_NE(g_pPlayer, nullptr);
  game().Tick();
  EXPECT_EQ(g_bKillAll, 1);
  // The next start clears it.
  game().Release(DIK_K);
  game().app().StartStage();
  EXPECT_EQ(g_bKillAll, 0);
  EXPECT_EQ(Enemies(), iEnemyCount);
}

TEST_F(Keys, RestartDuringTheIntro) {
  game().Tick(10);
  ASSERT_EQ(g_iIntroCountdown, 79);
  std::set<CLandTile*> tiles(g_pLandTiles, g_pLandTiles + LAND_TILES);
  iAmmo = 1;
  game().Press(DIK_R);
  game().Tick();
  EXPECT_EQ(g_iIntroCountdown, 90);
  EXPECT_EQ(std::set<CLandTile*>(g_pLandTiles, g_pLandTiles + LAND_TILES), tiles);
  EXPECT_EQ(Enemies(), iEnemyCount);
  EXPECT_EQ(g_iEnemiesLeft, iEnemyCount);
  EXPECT_GT(iAmmo, 1);
  // Held, R restarts once.
  game().Tick(3);
  EXPECT_EQ(g_iIntroCountdown, 87);
}

class Scrolling : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    game().Restart(1);
    // Without a followed aircraft the camera stays where the test puts it.
    player_ = g_pPlayer;
    g_pPlayer = nullptr;
  }
  void TearDown() override { g_pPlayer = player_; }
  static D3DXVECTOR3 At(int i) {
    D3DXVECTOR3 p;
    g_pLandTiles[i]->GetTransform(&p, nullptr, nullptr, nullptr, nullptr);
    return p;
  }
  static void Eye(float x, float z) {
    const D3DXVECTOR3 eye(x, 80, z), at(x, 80, z + 10);
    g_Control.SetCamera(&eye, &at);
  }
  CPlane* player_ = nullptr;
};

TEST_F(Scrolling, SouthEdgeMovesTheFarRowOnce) {
  CLandTile* oldRow0Centre = g_pLandTiles[1];
  CLandTile* oldRow2[3] = {g_pLandTiles[6], g_pLandTiles[7], g_pLandTiles[8]};
  Eye(0, -500);  // exactly on the edge: no scroll
  game().Tick();
  EXPECT_EQ(At(4), D3DXVECTOR3(0, 0, 0));
  Eye(0, -501);
  game().Tick();
  EXPECT_EQ(g_pLandTiles[4], oldRow0Centre);
  EXPECT_EQ(At(4), D3DXVECTOR3(0, 0, -1000));
  for (int col = 0; col < 3; ++col) {
    EXPECT_EQ(g_pLandTiles[col], oldRow2[col]);
    EXPECT_EQ(At(col), D3DXVECTOR3((col - 1) * 1000.0f, 0, -2000)) << col;
    EXPECT_EQ(g_pLandNodes[col]->pObject, static_cast<CVantorBillboard*>(g_pLandTiles[col]));
  }
  // The next tick measures against the new centre.
  game().Tick();
  EXPECT_EQ(At(4), D3DXVECTOR3(0, 0, -1000));
}

// Each direction moves the far row or column across to the other side and
// orders the tables as the grid then lies, the centre becoming the tile
// next to it; any other value changes nothing.
TEST_F(Scrolling, EachDirectionMovesTheFarRowOrColumnAcross) {
  const struct {
    int direction;
    int rows, columns;  // how far the grid moves, in tiles
  } cases[] = {
      {SCROLL_SOUTH, -1, 0}, {SCROLL_NORTH, 1, 0}, {SCROLL_WEST, 0, -1}, {SCROLL_EAST, 0, 1},
      {0, 0, 0},             {2, 0, 0},            {4, 0, 0},            {6, 0, 0},           {8, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.direction);
    game().Restart(1);
    // The grid away from the origin, as after scrolls.
    const float x0 = 3000, z0 = -5000;
    for (int i = 0; i < LAND_TILES; ++i)
      g_pLandTiles[i]->Transform(x0 + (i % 3 - 1) * 1000.0f, 0, z0 + (i / 3 - 1) * 1000.0f, VNT_SETPOSITION);
    CLandTile* old[LAND_TILES];
    std::copy(g_pLandTiles, g_pLandTiles + LAND_TILES, old);
    game().app().ScrollTerrain(c.direction);
    for (int row = 0; row < 3; ++row)
      for (int col = 0; col < 3; ++col) {
        SCOPED_TRACE(std::to_string(row) + " " + std::to_string(col));
        const int i = row * 3 + col;
        EXPECT_EQ(g_pLandTiles[i], old[((row + c.rows + 3) % 3) * 3 + (col + c.columns + 3) % 3]);
        EXPECT_EQ(g_pLandNodes[i]->pObject, static_cast<CVantorBillboard*>(g_pLandTiles[i]));
        EXPECT_EQ(At(i), D3DXVECTOR3(x0 + (col - 1 + c.columns) * 1000.0f, 0, z0 + (row - 1 + c.rows) * 1000.0f));
      }
  }
}

TEST_F(Scrolling, CornerScrollsBothWaysInOneTick) {
  Eye(600, 700);
  game().Tick();
  EXPECT_EQ(At(4), D3DXVECTOR3(1000, 0, 1000));
  // Every tile keeps its own node, and the grid is whole.
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) {
      EXPECT_EQ(At(row * 3 + col), D3DXVECTOR3(col * 1000.0f, 0, row * 1000.0f)) << row << col;
      EXPECT_EQ(g_pLandNodes[row * 3 + col]->pObject, static_cast<CVantorBillboard*>(g_pLandTiles[row * 3 + col]));
    }
}

class Cameras : public GameTest {
 protected:
  void TearDown() override {
    platform_testing::ReleaseMouseButton(1);
    g_bMissileCamera = g_bAimView = g_bEnemyView = g_bMirror = g_bMissileCameraAllowed = 0;
    g_iMissileButtonTicks = 0;
    g_vMissileCameraDir = D3DXVECTOR3(0, 0, 0);
    // Missiles outlive a restart: none is left for the next test.
    for (CVantorScenc::CNode* p = g_Scene.pHead->pNext; p; p = p->pNext)
      if (p->szName && std::strcmp(p->szName, g_szMissileNode) == 0)
        static_cast<CVantorModel*>(p->pObject)->bDead = 1;
    g_Scene.RemoveDead();
    WriteFile(game().File("Planes.rul"), ReadFile(std::string(KORRIN_SOURCE_DIR) + "/data/Planes.rul"));
  }
  // Stage 86: the player at (0, 200, 0), enemies at the places given.
  static void StageWithEnemiesAt(const std::vector<D3DXVECTOR3>& enemies) {
    std::string text = "float4 PlayerPos = {0, 200, 0, 0};\nint iEnemyCount = " + std::to_string(enemies.size()) +
                       ";\nfloat4 Enemies[" + std::to_string(enemies.size()) + "] = {";
    for (size_t i = 0; i < enemies.size(); ++i)
      text += (i ? ", {" : "{") + std::to_string(enemies[i].x) + ", " + std::to_string(enemies[i].y) + ", " +
              std::to_string(enemies[i].z) + ", 1}";
    game().WriteStage(86, text + "};\n");
    game().Restart(86);
  }
  // The enemies of the stage, in spawn order.
  static std::vector<CPlane*> EnemyPlanes() {
    std::vector<CPlane*> out;
    for (CVantorScenc::CNode* p = g_Scene.pHead->pNext; p; p = p->pNext)
      if (p->szName && std::strcmp(p->szName, g_szEnemyNode) == 0) out.push_back(NodePlane(p));
    return out;
  }
  // The right button held past its five ticks with the camera allowed: the
  // player launches a missile and the camera follows it.
  static void FollowAMissile() {
    g_bMissileCameraAllowed = 1;
    platform_testing::PressMouseButton(1);
    game().Tick();  // the mouse may be acquired only now
    g_iMissileButtonTicks = 5;
    game().Tick();
    ASSERT_TRUE(g_bMissileCamera);
    ASSERT_NE(g_pCameraMissile, nullptr);
  }
  static void ExpectFiniteView() {
    D3DXMATRIX view, proj;
    GameDevice()->GetTransform(D3DTS_VIEW, &view);
    GameDevice()->GetTransform(D3DTS_PROJECTION, &proj);
    EXPECT_TRUE(Finite(view));
    EXPECT_TRUE(Finite(proj));
    D3DXVECTOR3 eye, dir, at;
    g_Control.GetCamera(&eye, &dir, &at);
    EXPECT_TRUE(Finite(eye));
    EXPECT_TRUE(Finite(dir));
    EXPECT_NEAR(D3DXVec3Length(&dir), 1.0f, 1e-4f);
  }
};

TEST_F(Cameras, MissileCameraWithoutAMissileFollowsThePlayer) {
  game().Restart(1);
  g_bMissileCamera = 1;
  g_pCameraMissile = nullptr;
  game().Tick(2);
  ExpectFiniteView();
  EXPECT_FALSE(g_imgAim1.bVisible);
}

TEST_F(Cameras, MissileGoneKeepsTheCameraBehindItsLastPlace) {
  game().Restart(1);
  // The player's own update ends the missile camera while the right button
  // is up: here no aircraft updates, as after the player's removal.
  g_pPlayer = nullptr;
  g_bMissileCamera = 1;
  g_vMissileCameraPos = D3DXVECTOR3(100, 200, 300);
  g_vMissileCameraDir = D3DXVECTOR3(0, 0, -1);  // the nose along +z
  game().Tick();
  ExpectFiniteView();
  D3DXVECTOR3 eye;
  g_Control.GetCamera(&eye, nullptr, nullptr);
  EXPECT_EQ(eye, D3DXVECTOR3(100, 200, 285));
  EXPECT_EQ(g_bAimView, 0);  // forced for one tick only
}

TEST_F(Cameras, EnemyViewWithoutEnemiesFollowsThePlayer) {
  game().WriteStage(85, "int iEnemyCount = 0;\n");
  game().Restart(85);
  g_bEnemyView = 1;
  game().Tick();
  ExpectFiniteView();
  g_bAimView = 1;
  game().Tick();
  ExpectFiniteView();
}

// Rules that make no projection: no field of view, aspect, near or far.
TEST_F(Cameras, DegenerateViewValuesOfTheRules) {
  std::string rules = ReadFile(game().File("Planes.rul"));
  const size_t at = rules.find("[Type0]");
  rules.insert(at + 7, "\nViewField=0\nViewAspect=0\nViewMin=0\nViewMax=0");
  WriteFile(game().File("Planes.rul"), rules);
  game().Restart(1);
  ExpectFiniteView();
  g_bAimView = 1;
  game().Tick();
  ExpectFiniteView();
}

// An aircraft pointing straight up, looked along in the aim view.
TEST_F(Cameras, ViewStraightUpKeepsAHorizon) {
  game().Restart(1);
  g_bAimView = 1;
  g_pPlayer->Transform(VNT_WHOLE_MODEL, 0, 0, 1, VNT_SETZCOLUMN, 0);
  g_pPlayer->Transform(VNT_WHOLE_MODEL, 0, -1, 0, VNT_SETZCOLUMN, 0);
  game().Tick();
  ExpectFiniteView();
}

TEST_F(Cameras, ListenerFollowsTheView) {
  game().Restart(1);
  game().Tick(2);
  D3DXVECTOR3 eye, at;
  g_Control.GetCamera(&eye, nullptr, &at);
  const D3DXVECTOR3 front = at - eye;
  EXPECT_EQ(g_Audio.vListenerPosition.x, eye.x);
  EXPECT_EQ(g_Audio.vListenerPosition.z, eye.z);
  EXPECT_EQ(g_Audio.vListenerFront.x, front.x);
  EXPECT_EQ(g_Audio.vListenerFront.z, front.z);
}

// The lock-on box marks the enemy seen by the missile camera, whatever view
// was drawn last: with the rear mirror on, the last frustum built is the
// mirror's, looking back.
TEST_F(Cameras, TheLockOnBoxTestsTheMissilesViewWhateverTheMirrorDrew) {
  const struct {
    bool mirror;
    float along;  // the enemy's place along the camera's view
    bool shown;
  } cases[] = {{false, 300, true}, {false, -300, false}, {true, 300, true}, {true, -300, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.mirror ? "mirror " : "") + std::to_string(c.along));
    StageWithEnemiesAt({D3DXVECTOR3(3000, 200, 3000)});
    FollowAMissile();
    g_bMirror = c.mirror;
    game().Tick();  // the mirror draws the view of the tick before
    D3DXVECTOR3 eye, dir;
    g_Control.GetCamera(&eye, &dir, nullptr);
    const D3DXVECTOR3 at = eye + c.along * dir;
    ASSERT_EQ(EnemyPlanes().size(), 1u);
    EnemyPlanes()[0]->SetPosDir(&at, nullptr);
    game().Tick();
    ASSERT_TRUE(g_bMissileCamera);
    EXPECT_EQ(g_imgAim1.bVisible != 0, c.shown);
    TearDown();
  }
}

// The aim view hides the aircraft it follows; when it follows another, or
// ends, the one it hid is shown again.
TEST_F(Cameras, TheAimViewShowsAgainWhatItHid) {
  StageWithEnemiesAt({D3DXVECTOR3(0, 200, 300), D3DXVECTOR3(2000, 200, 0)});
  const std::vector<CPlane*> e = EnemyPlanes();
  ASSERT_EQ(e.size(), 2u);
  g_bAimView = g_bEnemyView = 1;
  game().Tick();
  EXPECT_FALSE(e[0]->bVisible);
  EXPECT_TRUE(e[1]->bVisible);
  EXPECT_TRUE(g_pPlayer->bVisible);
  // The first flies off: the second is the nearest now.
  const D3DXVECTOR3 away(-6000, 200, 0);
  e[0]->SetPosDir(&away, nullptr);
  game().Tick();
  EXPECT_TRUE(e[0]->bVisible);
  EXPECT_FALSE(e[1]->bVisible);
  g_bEnemyView = 0;
  game().Tick();
  EXPECT_TRUE(e[0]->bVisible);
  EXPECT_TRUE(e[1]->bVisible);
  EXPECT_FALSE(g_pPlayer->bVisible);
  g_bAimView = 0;
  game().Tick();
  EXPECT_TRUE(g_pPlayer->bVisible);
}

// The missile camera hides its missile; the missile flies on visible once
// the camera lets it go.
TEST_F(Cameras, TheMissileIsShownAgainWhenTheMissileCameraEnds) {
  StageWithEnemiesAt({D3DXVECTOR3(3000, 200, 3000)});
  FollowAMissile();
  CMissile* missile = g_pCameraMissile;
  EXPECT_FALSE(missile->bVisible);
  platform_testing::ReleaseMouseButton(1);
  game().Tick();
  ASSERT_FALSE(g_bMissileCamera);
  ASSERT_FALSE(missile->bDead);
  EXPECT_TRUE(missile->bVisible);
}

// The followed missile released by the scene while the camera still hides
// it (removed as the end of a tick removes the dead, before the camera has
// looked again): the view forgets it with its release, and the next change
// of view shows what it hides then, touching nothing freed.
TEST_F(Cameras, TheMissileCameraForgetsItsMissileAtItsRelease) {
  StageWithEnemiesAt({D3DXVECTOR3(3000, 200, 3000)});
  FollowAMissile();
  CMissile* missile = g_pCameraMissile;
  ASSERT_EQ(g_pHiddenByView, missile);
  missile->bDead = 1;
  g_Scene.RemoveDead();
  EXPECT_EQ(g_pCameraMissile, nullptr);
  EXPECT_EQ(g_pHiddenByView, nullptr);
  platform_testing::ReleaseMouseButton(1);
  g_bAimView = 1;
  game().Tick();
  ASSERT_FALSE(g_bMissileCamera);
  EXPECT_EQ(g_pHiddenByView, g_pPlayer);
  EXPECT_FALSE(g_pPlayer->bVisible);
}

TEST_F(Cameras, MirrorWithoutItsTargetDrawsNothing) {
  game().Restart(1);
  const int slot = g_Textures.Find("RS");
  ASSERT_GE(slot, 0);
  g_Textures.DeleteAt(slot);
  g_bMirror = 1;
  game().Tick(2);
  ExpectFiniteView();
  g_bMirror = 0;
  g_Textures.Add(nullptr, "RS", 0, 1, 256, 128, 3, VNT_TEXTURE_RENDERTARGET);
  g_Textures.SetRenderSurface(g_Textures.Find("RS"), 0, 0, false);
}

}  // namespace
