// The game's scene callbacks on node records of their own, and the
// visitors over the running game's scene.
#include <cstring>
#include <string>

#include "Callbacks.h"
#include "game_process.h"

namespace {

CVantorScenc::CNode Node(const char* szName, DWORD dwType, void* pObject = nullptr) {
  CVantorScenc::CNode n = {};
  n.szName = const_cast<char*>(szName);
  n.dwType = dwType;
  n.pObject = pObject;
  return n;
}

struct FilterCase {
  const char* name;
  DWORD type;
  DWORD fromEnemy;
  bool shot, terrain, enemy, player;
};

const FilterCase kFilterCases[] = {
    {"Player", VNT_NODE_MODEL, 0, false, false, false, true},
    {"Player", VNT_NODE_MODEL, 1, true, false, false, true},
    {"EPlane", VNT_NODE_MODEL, 0, true, false, true, false},
    {"EPlane", VNT_NODE_MODEL, 1, false, false, true, false},
    {"Land 3", VNT_NODE_BILLBOARD, 0, true, true, false, false},
    {nullptr, VNT_NODE_BILLBOARD, 1, true, true, false, false},
    {"Rock", VNT_NODE_MODEL, 1, true, false, false, false},
    {"player", VNT_NODE_MODEL, 0, true, false, false, false},  // names are exact
};

TEST(PickFilters, WhoCanBeHit) {
  g_iIntroCountdown = 0;
  for (const FilterCase& c : kFilterCases) {
    CVantorScenc::CNode n = Node(c.name, c.type);
    const std::string what = std::string(c.name ? c.name : "(none)") + " from enemy " + std::to_string(c.fromEnemy);
    EXPECT_EQ(FilterShotTarget(&n, c.fromEnemy), c.shot) << what;
    EXPECT_EQ(FilterTerrain(&n, 0), c.terrain) << what;
    EXPECT_EQ(FilterEnemyPlane(&n, 0), c.enemy) << what;
    EXPECT_EQ(FilterPlayerPlane(&n, 0), c.player) << what;
  }
}

TEST(PickFilters, NothingDuringTheIntro) {
  for (int countdown : {90, 1}) {
    g_iIntroCountdown = countdown;
    for (const FilterCase& c : kFilterCases) {
      CVantorScenc::CNode n = Node(c.name, c.type);
      EXPECT_FALSE(FilterShotTarget(&n, c.fromEnemy));
      EXPECT_FALSE(FilterTerrain(&n, 0));
      EXPECT_FALSE(FilterEnemyPlane(&n, 0));
      EXPECT_FALSE(FilterPlayerPlane(&n, 0));
    }
  }
  g_iIntroCountdown = 0;
}

TEST(Callbacks, OfferedHelpers) {
  VNT_VERTEX v = {};
  EXPECT_EQ(PaintVertexRed(0, &v, 0, 0), 0);
  EXPECT_EQ(v.diffuse, 0xFFFF0000u);
  EXPECT_EQ(StoreCallbackValue(1234), 0);
  EXPECT_EQ(g_dwCallbackValue, 1234u);
}

// Only aircraft nodes are aircraft: a model node of another kind (the sky
// box, a missile) is never read or written as one.
TEST(Callbacks, NodePlaneKnowsAircraftByName) {
  CVantorModel model;
  CVantorScenc::CNode sky = Node("SkyBox", VNT_NODE_MODEL, &model);
  CVantorScenc::CNode rock = Node("Rock", VNT_NODE_MODEL, &model);
  CVantorScenc::CNode tile = Node("EPlane", VNT_NODE_BILLBOARD, &model);
  EXPECT_EQ(NodePlane(&sky), nullptr);
  EXPECT_EQ(NodePlane(&rock), nullptr);
  EXPECT_EQ(NodePlane(&tile), nullptr);
  g_bResetEnemyStates = 1;
  EXPECT_TRUE(DrawEnemyMap(&sky, 0));
  EXPECT_TRUE(DrawEnemyMap(&rock, 0));
  g_bResetEnemyStates = 0;
}

using SceneVisitors = GameTest;

// The alerter's reset pass puts every enemy back on patrol and touches
// nothing else.
TEST_F(SceneVisitors, ResetPassSetsEveryEnemyToPatrol) {
  game().Restart(2);
  int enemies = 0;
  for (CVantorScenc::CNode* p = g_Scene.pHead->pNext; p; p = p->pNext)
    if (CPlane* pPlane = NodePlane(p)) pPlane->iState = PLANE_PURSUIT;
  g_bResetEnemyStates = 1;
  g_Scene.pfnVisitor = DrawEnemyMap;
  g_Scene.ForEach(0);
  g_bResetEnemyStates = 0;
  for (CVantorScenc::CNode* p = g_Scene.pHead->pNext; p; p = p->pNext)
    if (CPlane* pPlane = NodePlane(p)) {
      if (pPlane->iType != 0) {
        EXPECT_EQ(pPlane->iState, PLANE_PATROL);
        ++enemies;
      } else {
        EXPECT_EQ(pPlane->iState, PLANE_PURSUIT);  // the player is no enemy
        pPlane->iState = 0;
      }
    }
  EXPECT_EQ(enemies, iEnemyCount);
}

// Three enemies on the battle map: pursuit red, patrol green, a run whose
// second timer is 0 yellow, drawn with GDI on the back buffer.
TEST_F(SceneVisitors, EnemyCirclesTakeTheirStateColours) {
  game().WriteStage(86, "int iEnemyCount = 3;\nfloat4 Enemies[3] = {{-2000,80,0,1},{0,80,-2000,1},{2000,80,0,1}};\n"
                        "int MapWidth = 6;\nint MapHeight = 6;\n");
  game().Restart(86);
  CPlane* enemies[3] = {};
  int n = 0;
  for (CVantorScenc::CNode* p = g_Scene.pHead->pNext; p && n < 3; p = p->pNext)
    if (CPlane* pPlane = NodePlane(p))
      if (pPlane->iType != 0) enemies[n++] = pPlane;
  ASSERT_EQ(n, 3);
  enemies[0]->iState = PLANE_PURSUIT;
  enemies[1]->iState = PLANE_PATROL;
  enemies[2]->iState = PLANE_RUN;
  enemies[2]->iInvestigateTicks = 0;
  game().Frame();
  g_Scene.pfnVisitor = DrawEnemyMap;
  g_Scene.ForEach(0);
  // The circle's leftmost point: centre x - ViewMax x 0.08 (1000 -> 80 pixels).
  auto pixel = [](int x, int y) {
    IDirect3DSurface9* bb = nullptr;
    GameDevice()->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb);
    D3DLOCKED_RECT lr;
    DWORD c = 0;
    if (SUCCEEDED(bb->LockRect(&lr, nullptr, D3DLOCK_READONLY))) {
      std::memcpy(&c, static_cast<BYTE*>(lr.pBits) + y * lr.Pitch + x * 4, 4);
      bb->UnlockRect();
    }
    bb->Release();
    return c & 0xFFFFFF;
  };
  const D3DXVECTOR3 c0 = game().PositionOf(enemies[0]), c1 = game().PositionOf(enemies[1]),
                    c2 = game().PositionOf(enemies[2]);
  auto left = [](const D3DXVECTOR3& c, float viewMax) {
    return std::make_pair(static_cast<int>(400 + c.x * 0.08f - viewMax * 0.08f), static_cast<int>(300 + c.z * 0.08f));
  };
  auto l0 = left(c0, enemies[0]->fViewFar), l1 = left(c1, enemies[1]->fViewFar), l2 = left(c2, enemies[2]->fViewFar);
  EXPECT_EQ(pixel(l0.first, l0.second), 0xFF0000u);  // red
  EXPECT_EQ(pixel(l1.first, l1.second), 0x00FF00u);  // green
  EXPECT_EQ(pixel(l2.first, l2.second), 0xFFFF00u);  // yellow
}

// An enemy behind the camera scores 90000 more than one at the screen's
// edge in front: the one in front is the lock-on target.
TEST_F(SceneVisitors, LockOnPrefersWhatIsInFront) {
  game().WriteStage(87, "int iEnemyCount = 2;\nfloat4 Enemies[2] = {{0,100,-100,1},{90,100,200,1}};\n");
  game().Restart(87);
  const D3DXVECTOR3 eye(0, 100, 0), at(0, 100, 10);
  g_Control.SetCamera(&eye, &at);
  g_Control.ApplyCamera();
  g_pLockOnTarget = nullptr;
  g_fLockOnScore = 99999.0f;
  g_Scene.pfnVisitor = FindLockOnTarget;
  g_Scene.ForEach(0);
  ASSERT_NE(g_pLockOnTarget, nullptr);
  EXPECT_EQ(game().PositionOf(g_pLockOnTarget).z, 200.0f);
  EXPECT_LT(g_fLockOnScore, 90000.0f);
}

TEST_F(SceneVisitors, NearestEnemy) {
  game().WriteStage(88, "int iEnemyCount = 2;\nfloat4 Enemies[2] = {{0,100,900,1},{0,100,300,1}};\n"
                        "float4 PlayerPos = {0, 100, 0, 0};\n");
  game().Restart(88);
  g_pNearestEnemy = nullptr;
  g_fNearestDistance = 99999.0f;
  g_Scene.pfnVisitor = FindNearestEnemy;
  g_Scene.ForEach(0);
  ASSERT_NE(g_pNearestEnemy, nullptr);
  EXPECT_EQ(game().PositionOf(g_pNearestEnemy).z, 300.0f);
  EXPECT_EQ(g_fNearestDistance, 300.0f);
}

}  // namespace
