// Spawning aircraft from the template, and what they own over their lives:
// models, sound slots, light records, gun nodes, across stage restarts.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "Callbacks.h"
#include "Explosion.h"
#include "plane_support.h"

namespace {

using planetest::Game;
using planetest::PlaneLab;
using planetest::Section;

// Nodes of the scene by what they are.
std::map<std::string, int> CountNodes() {
  std::map<std::string, int> m;
  for (CVantorScenc::CNode* n = g_Scene.pHead->pNext; n; n = n->pNext) {
    std::string what = n->szName ? n->szName : "";
    if (what.rfind("Land", 0) == 0) what = "Land";
    if (n->dwType == VNT_NODE_OBJECT) what = "gun";
    if (what.empty()) what = "unnamed";
    ++m[what];
  }
  return m;
}

// The game's own rules and models, restarted as the R key restarts a stage
// (the landscape plays no part).
TEST(PlaneWorld, EveryTypeSpawnsDiesAndRestartsWithoutLeftovers) {
  Game& g = Game::Get();
  ASSERT_NE(g.pDevice, nullptr);
  g.Enter();
  PlayerPos = D3DXVECTOR4(0, 120, -1150, 0);
  MapWidth = MapHeight = 3;
  fWaterLevel = -1.0f;
  // Every enemy type once, spread over the map.
  delete[] g_pEnemyList;
  iEnemyCount = 10;
  g_pEnemyList = new D3DXVECTOR4[iEnemyCount];
  for (int i = 0; i < iEnemyCount; ++i)
    g_pEnemyList[i] = D3DXVECTOR4(-450.0f + 100.0f * i, 120.0f, 300.0f, static_cast<float>(i + 1));
  DynamicLighting = TRUE;

  std::map<std::string, int> first;
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    g.app.StartStage();
    ASSERT_NE(g_pPlayer, nullptr);
    EXPECT_EQ(g_pPlayer->iType, 0);
    int types = 0;
    for (CVantorScenc::CNode* n = g_Scene.pHead->pNext; n; n = n->pNext)
      if (CPlane* p = NodePlane(n))
        if (p->iType != 0) types |= 1 << p->iType;
    EXPECT_EQ(types, 0x7fe);  // types 1 to 10
    EXPECT_EQ(g_iEnemiesLeft, 10);
    std::map<std::string, int> now = CountNodes();
    EXPECT_EQ(now["Player"], 1);
    EXPECT_EQ(now["EPlane"], 10);
    EXPECT_EQ(now["gun"], 11);
    if (round == 0)
      first = now;
    else
      EXPECT_EQ(now, first);

    // Fly a little (the intro cut short), then every enemy dies at once.
    g_iIntroCountdown = 1;
    for (int t = 0; t < 5; ++t) g.app.FrameMove();
    g_bKillAll = 1;
    g.app.FrameMove();
    EXPECT_EQ(g_iEnemiesLeft, 0);
    EXPECT_EQ(CountNodes()["EPlane"], 0);
    // Their explosions burn out; their guns, which fired nothing, finish.
    for (int t = 0; t < 20; ++t) g.app.FrameMove();
    EXPECT_EQ(CountNodes()["gun"], g_pPlayer && !g_pPlayer->bDead ? 1 : 0);
  }
  // Each live "Ammo" light belongs to a live aircraft.
  int ammo = 0;
  for (int i = 0; i < g_Lights.iCount; ++i)
    if (g_Lights.pLights[i].iLife != 0 && g_Lights.pLights[i].szName &&
        std::string(g_Lights.pLights[i].szName) == "Ammo")
      ++ammo;
  EXPECT_LE(ammo, 1);
}

// An aircraft's end by its cause: the blast and sound of its kind, a
// splash of 60 drops on the water straight below it, and 20 pieces of
// debris whatever the cause. One swept away by a stage start leaves its
// debris only, no blast, no sound, and the count of enemies left alone.
TEST_F(PlaneLab, AnAircraftEndsByItsCause) {
  WriteRules(Section(1));
  const char* const sounds[] = {"Explosion1", "Explosion3", "Explosion4", "Splash"};
  const struct {
    int cause;
    bool swept;
    int blast;  // -1: none
    const char* sound;
    float min, max;
    DWORD drops;
  } cases[] = {
      {DEATH_SHOTDOWN, false, EXPLOSION_SHOTDOWN, "Explosion1", 50, 450, 0},
      {DEATH_GROUND, false, EXPLOSION_GROUND, "Explosion3", 50, 500, 0},
      {DEATH_COLLISION, false, EXPLOSION_COLLISION, "Explosion4", 50, 450, 0},
      {DEATH_WATER, false, -1, "Splash", 20, 250, 60},
      {0, true, -1, nullptr, 0, 0, 0},
  };
  const D3DXVECTOR3 P(120, 35, -240);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cause);
    Clear();
    fWaterLevel = 50;
    for (const char* name : sounds) {
      const VNT_AUDIO_PARAMETER none = {};
      ASSERT_EQ(g_Audio.Set(g_Audio.Find(name), VNT_AUDIO_3D, &none), VNT_OK);
    }
    CPlane* p = Spawn(1, P);
    g_iEnemiesLeft = 5;
    p->iDeathCause = c.cause;
    if (c.swept) {
      g_bClearingPlanes = 1;
      g_Scene.pfnVisitor = SweepStage;
      g_Scene.ForEach(0);
    } else {
      p->bDead = 1;
    }
    g_Scene.RemoveDead();
    g_bClearingPlanes = 0;
    EXPECT_EQ(g_iEnemiesLeft, c.swept ? 5 : 4);

    std::vector<int> blasts;
    for (CVantorScenc::CNode* n = g_Scene.pHead->pNext; n; n = n->pNext)
      if (n->dwType == VNT_NODE_BILLBOARD && !n->szName)
        blasts.push_back(static_cast<CExplosion*>(static_cast<CVantorBillboard*>(n->pObject))->iExplosionType);
    EXPECT_EQ(blasts, c.blast < 0 ? std::vector<int>{} : std::vector<int>{c.blast});
    for (const char* name : sounds) {
      const VNT_AUDIO_PARAMETER& r = *g_Audio.pSlots[g_Audio.Find(name)].pParameter;
      const bool played = c.sound && std::string(name) == c.sound;
      EXPECT_EQ(D3DXVECTOR3(r.fX, r.fY, r.fZ), played ? P : D3DXVECTOR3(0, 0, 0)) << name;
      EXPECT_EQ(r.fMinDistance, played ? c.min : 0.0f) << name;
      EXPECT_EQ(r.fMaxDistance, played ? c.max : 0.0f) << name;
    }
    D3DXVECTOR3* at = nullptr;
    ASSERT_EQ(g_SplashPool.Collect(&at, nullptr, nullptr), c.drops);
    for (DWORD i = 0; i < c.drops; ++i) EXPECT_EQ(at[i], D3DXVECTOR3(P.x, 50, P.z)) << i;
    ASSERT_EQ(g_DebrisPool.Collect(&at, nullptr, nullptr), 20u);
    for (DWORD i = 0; i < 20; ++i) EXPECT_EQ(at[i], P) << i;
  }
}

TEST_F(PlaneLab, TheTemplateKeepsNothingTheCopyReleases) {
  WriteRules(Section(8, "Propeller=Propeller\nRudder=Rudder\nElevator=Elevator\n"));
  DynamicLighting = TRUE;
  CPlane* p = Spawn(8, D3DXVECTOR3(0, 50, 0));
  ASSERT_NE(p, nullptr);
  const CPlane& t = g_PlaneTemplate;
  EXPECT_EQ(t.pFrameRoot, nullptr);
  EXPECT_EQ(t.pWholeMesh, nullptr);
  EXPECT_EQ(t.pBoxMin, nullptr);
  EXPECT_EQ(t.iEngineSound, -1);
  EXPECT_EQ(t.iLight, -1);
  EXPECT_EQ(t.szPropeller, nullptr);
  EXPECT_EQ(t.Laser.pMesh, nullptr);
  EXPECT_NE(p->pFrameRoot, nullptr);
  EXPECT_NE(p->pBoxMin, nullptr);
  EXPECT_GE(p->iEngineSound, 0);
  EXPECT_GE(p->iLight, 0);
  EXPECT_STREQ(p->szRudder, "Rudder");
  // The copy's gun is its own: its colours and bullets, in the scene.
  EXPECT_NE(p->Gun.Colors, t.Gun.Colors);
  EXPECT_EQ(p->Gun.Bullets.dwCapacity, 100u);
  EXPECT_EQ(p->Gun.bFromEnemy, TRUE);

  // Its release gives back the slot and the kept light record.
  const int slots = UsedSoundSlots();
  const int light = p->iLight;
  p->bDead = 1;
  g_Scene.RemoveDead();
  EXPECT_EQ(UsedSoundSlots(), slots - 1);
  EXPECT_EQ(p->iEngineSound, -1);
  EXPECT_EQ(g_Lights.pLights[light].iLife, 0);
  EXPECT_EQ(g_Lights.pKeep[light], 0);
  EXPECT_EQ(p->iHitPoints, 0);
}

TEST_F(PlaneLab, AGunNodeEndsWithItsLastBullet) {
  WriteRules(Section(0) + Section(1, "CooldownTime1=3\n"));
  Spawn(0, D3DXVECTOR3(0, 60, 5000));
  CPlane* p = Spawn(1, D3DXVECTOR3(0, 60, 0));
  p->iState = 9;
  p->SetCommand(7, 10);
  Tick(10);
  const int nodes = NodeCount();
  ASSERT_GT(p->Gun.Bullets.GetCount(), 0u);
  p->bDead = 1;
  Tick();
  EXPECT_EQ(NodeCount(), nodes - 1);  // the aircraft; its gun flies on
  int ticks = 0;
  while (NodeCount() == nodes - 1 && ticks < 100) {
    Tick();
    ++ticks;
  }
  EXPECT_EQ(NodeCount(), nodes - 2);
  EXPECT_EQ(p->Gun.Bullets.GetCount(), 0u);
  EXPECT_LE(ticks, 51);  // the last bullet lives 50 ticks
  EXPECT_GT(ticks, 40);
  // Nothing points into the aircraft any more: the scene may free it.
  g_pPlayer = nullptr;
  g_Scene.ReclaimRemoved();
  EXPECT_EQ(g_Scene.pRemoved, nullptr);
}

TEST_F(PlaneLab, AMissingModelStillFlies) {
  // Neither the file asked for nor the default model is there.
  WriteRules("[Type0]\nXFile=nothing.x\n" + Section(2, "XFile=gone.x\n"));
  CPlane* player = Spawn(0, D3DXVECTOR3(0, 50, 0));
  CPlane* enemy = Spawn(2, D3DXVECTOR3(0, 50, -300));
  ASSERT_NE(player, nullptr);
  ASSERT_NE(enemy, nullptr);
  EXPECT_EQ(enemy->pFrameRoot, nullptr);
  // A box all the same: it can be hit and culled.
  ASSERT_NE(enemy->pBoxMin, nullptr);
  ASSERT_NE(enemy->pBoxMax, nullptr);
  const D3DXVECTOR3 before = enemy->Position();
  Tick(20);
  const D3DXVECTOR3 moved = enemy->Position() - before;
  EXPECT_GT(D3DXVec3Length(&moved), 10.0f);
  EXPECT_FALSE(enemy->bDead);
  g_Control.BuildFrustum(nullptr, nullptr);
  g_Scene.Draw(VNT_MASK_MODEL | VNT_MASK_BILLBOARD | VNT_MASK_OBJECT, 0);
}

TEST_F(PlaneLab, AMissingEngineSoundTakesNoSlot) {
  WriteRules(Section(0) + Section(3, "Engine=NoSuchSound\n"));
  Spawn(0, D3DXVECTOR3(0, 50, 0));
  const int slots = UsedSoundSlots();
  for (int i = 0; i < 40; ++i) {
    CPlane* p = Spawn(3, D3DXVECTOR3(0, 50, -100.0f * i));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->iEngineSound, -1);
  }
  EXPECT_EQ(UsedSoundSlots(), slots);
  EXPECT_EQ(g_PlaneTemplate.iEngineSound, -1);
  // The same spawns with a sound that loads: each takes a slot and gives it
  // back at its end.
  WriteRules(Section(0) + Section(3));
  for (int i = 0; i < 40; ++i) {
    CPlane* p = Spawn(3, D3DXVECTOR3(0, 50, 100.0f * i));
    ASSERT_NE(p, nullptr);
    EXPECT_GE(p->iEngineSound, 0);
    p->bDead = 1;
    g_Scene.RemoveDead();
  }
  EXPECT_EQ(UsedSoundSlots(), slots);
}

TEST_F(PlaneLab, HostileRulesStillGiveAGunThatFires) {
  WriteRules(Section(0) + Section(1,
                                  "HitPoints=-1\nDamage=-1\nCooldownTime1=-1\nCooldownTime2=4294967295\nScale=0\n"
                                  "Aim=-1\nViewMax=0\n"));
  Spawn(0, D3DXVECTOR3(0, 50, 0));
  CPlane* p = Spawn(1, D3DXVECTOR3(0, 50, -100));
  ASSERT_NE(p, nullptr);
  p->iGunCooldown = 0;
  p->Command(PLANE_CMD_GUN, 0);
  EXPECT_EQ(p->Gun.Bullets.GetCount(), 4u);  // two muzzles
  for (DWORD i = 0; i < p->Gun.Bullets.dwCapacity; ++i) {
    const D3DXVECTOR3& v = p->Gun.Bullets.pPositions[i];
    EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
  }
  Tick(5);
  const D3DXVECTOR3 pos = p->Position();
  EXPECT_TRUE(std::isfinite(pos.x) && std::isfinite(pos.y) && std::isfinite(pos.z));
}

TEST_F(PlaneLab, EnemyTypesOutsideTheTableBecomeEnemies) {
  WriteRules(Section(0) + Section(1) + Section(10));
  CPlane* player = Spawn(0, D3DXVECTOR3(0, 50, 0));
  EXPECT_EQ(Spawn(-3, D3DXVECTOR3(0, 50, -100))->iType, 1);
  EXPECT_EQ(Spawn(0x7fffffff, D3DXVECTOR3(0, 50, -200))->iType, 10);
  EXPECT_EQ(g_pPlayer, player);
}

}  // namespace
