// World building and stage start: the landscape a seed makes, restarts that
// keep it, the lights the world gives back, the sweep of old entities and
// the release of everything at exit.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Callbacks.h"
#include "game_process.h"

using namespace testsupport;

namespace {

int CountNodes(const char* szName, DWORD dwType = 0) {
  int n = 0;
  for (CVantorScenc::CNode* p = g_Scene.pHead ? g_Scene.pHead->pNext : nullptr; p; p = p->pNext) {
    if (dwType && p->dwType != dwType) continue;
    if (szName ? (p->szName && std::strcmp(p->szName, szName) == 0) : !p->szName) ++n;
  }
  return n;
}

// Every tile's vertices (heights and colours) and trees, as bytes.
std::string Landscape() {
  std::string out;
  for (CLandTile* t : g_pLandTiles) {
    if (!t || !t->pMesh) return "";
    void* p = nullptr;
    if (FAILED(t->pMesh->LockVertexBuffer(D3DLOCK_READONLY, &p))) return "";
    out.append(static_cast<const char*>(p), t->pMesh->GetNumVertices() * sizeof(VNT_VERTEX));
    t->pMesh->UnlockVertexBuffer();
    out.append(reinterpret_cast<const char*>(t->vTreePos), sizeof(D3DXVECTOR3) * t->iTrees);
  }
  return out;
}

int LightsNamed(const char* szName) {
  int n = 0;
  for (int i = 0; i < g_Lights.iCount; ++i)
    if (g_Lights.pLights[i].iLife != 0 && g_Lights.pLights[i].szName &&
        std::strcmp(g_Lights.pLights[i].szName, szName) == 0)
      ++n;
  return n;
}

using World = GameTest;

TEST_F(World, SameSeedSameLandscapeAnotherSeedAnother) {
  game().StartStage(10, 7);  // hills, trees and water
  const std::string first = Landscape();
  ASSERT_FALSE(first.empty());
  int trees = 0;
  for (CLandTile* t : g_pLandTiles) trees += t->iTrees;
  EXPECT_GT(trees, 0);
  game().StartStage(10, 7);
  EXPECT_TRUE(Landscape() == first);
  game().StartStage(10, 8);
  EXPECT_FALSE(Landscape() == first);
}

TEST_F(World, NineTilesInTheGridAroundTheOrigin) {
  game().StartStage(1);
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) {
      D3DXVECTOR3 p;
      g_pLandTiles[row * 3 + col]->GetTransform(&p, nullptr, nullptr, nullptr, nullptr);
      EXPECT_EQ(p, D3DXVECTOR3((col - 1) * 1000.0f, 0, (row - 1) * 1000.0f)) << row << " " << col;
    }
  for (int i = 0; i < LAND_TILES; ++i) {
    ASSERT_NE(g_pLandNodes[i], nullptr);
    EXPECT_EQ(g_pLandNodes[i]->pObject, static_cast<CVantorBillboard*>(g_pLandTiles[i]));
    EXPECT_EQ(std::string(g_pLandNodes[i]->szName), "Land " + std::to_string(i));
  }
}

// A 3 x 3 map: 240 x 240 pixels centred on the screen, two lines each way;
// a 1 x 1 map has none; the list grows past the fixed 23 points of old.
TEST_F(World, BattleMapGrid) {
  game().StartStage(1);
  ASSERT_EQ(g_vMapGrid.size(), 8u);
  EXPECT_EQ(g_vMapGrid[0], D3DXVECTOR3(400 - 120 + 80, 300 - 120, 0));
  EXPECT_EQ(g_vMapGrid[1], D3DXVECTOR3(400 - 120 + 80, 300 + 120, 0));
  EXPECT_EQ(g_vMapGrid[4], D3DXVECTOR3(400 - 120, 300 - 120 + 80, 0));
  game().WriteStage(80, "int MapWidth = 1;\nint MapHeight = 1;\n");
  LoadStage(80);
  game().app().BuildWorld();
  EXPECT_TRUE(g_vMapGrid.empty());
  game().WriteStage(81, "int MapWidth = 12;\nint MapHeight = 9;\n");
  LoadStage(81);
  game().app().BuildWorld();
  EXPECT_EQ(g_vMapGrid.size(), 2u * (11 + 8));
}

TEST_F(World, RestartKeepsTheLandscapeAndRefills) {
  game().StartStage(10);
  game().Tick(5);
  const std::string land = Landscape();
  CLandTile* tiles[LAND_TILES];
  std::copy(g_pLandTiles, g_pLandTiles + LAND_TILES, tiles);
  INT fileAmmo = 0;
  ASSERT_EQ(g_pStageEffect->GetInt("iAmmo", &fileAmmo), D3D_OK);
  iAmmo = 3;
  g_iEnemiesLeft = 0;
  const int guns = CountNodes(nullptr, VNT_NODE_OBJECT);
  game().app().StartStage();
  EXPECT_TRUE(Landscape() == land);
  EXPECT_TRUE(std::equal(tiles, tiles + LAND_TILES, g_pLandTiles));
  EXPECT_EQ(iAmmo, fileAmmo);
  EXPECT_EQ(g_iEnemiesLeft, iEnemyCount);
  EXPECT_EQ(CountNodes("EPlane"), iEnemyCount);
  EXPECT_EQ(g_iIntroCountdown, 90);
  // The old aircraft's guns went with them.
  EXPECT_EQ(CountNodes(nullptr, VNT_NODE_OBJECT), guns);
  EXPECT_EQ(CountNodes(nullptr, VNT_NODE_OBJECT), 1 + iEnemyCount);
}

// Kept "Ammo" lights of swept aircraft go back to the table: restarts
// never fill it.
TEST_F(World, RestartsDoNotFillTheLightTable) {
  game().WriteStage(82, "int iEnemyCount = 3;\nfloat4 Enemies[3] = {{0,80,0,1},{50,80,0,2},{0,80,50,3}};\n"
                        "bool DynamicLighting = true;\nfloat4 SunPos = {1, 2, 3, 0};\n");
  game().StartStage(82);
  for (int i = 0; i < 40; ++i) game().app().StartStage();
  EXPECT_EQ(LightsNamed("Ammo"), 4);
  EXPECT_EQ(LightsNamed("Sun"), 1);
}

// A light held by a live missile keeps its record through a new world;
// the world's own lights are new ones.
TEST_F(World, NewWorldLeavesOtherOwnersLights) {
  game().StartStage(1);
  VNT_LIGHT_PARAMETER p = {};
  p.iType = D3DLIGHT_POINT;
  p.iLife = -1;
  int iRock = -1;
  ASSERT_EQ(g_Lights.Add("Rock", 0xffff, &p, &iRock, true), VNT_OK);
  game().app().BuildWorld();
  EXPECT_STREQ(g_Lights.pLights[iRock].szName, "Rock");
  EXPECT_EQ(g_Lights.pLights[iRock].iLife, -1);
  EXPECT_EQ(LightsNamed("Sun"), 1);
  EXPECT_EQ(LightsNamed("Sky1"), 1);
  EXPECT_EQ(LightsNamed("Word"), 1);
  EXPECT_NE(g_iSunLight, iRock);
  g_Lights.TurnOff(iRock);
}

TEST_F(World, StageLightsAmbientAndFog) {
  game().StartStage(1);
  EXPECT_GE(g_iSunLight, 0);
  EXPECT_GE(g_iSkyLight1, 0);
  EXPECT_GE(g_iSkyLight2, 0);
  DWORD ambient = 1;
  GameDevice()->GetRenderState(D3DRS_AMBIENT, &ambient);
  EXPECT_EQ(ambient, 0u);
  DWORD fog = 0;
  // Stage 1's light haze.
  GameDevice()->GetRenderState(D3DRS_FOGENABLE, &fog);
  EXPECT_EQ(fog, 1u);

  // Neither sun nor night: no sun light, the ambient light is SunColor.
  game().WriteStage(83, "float4 SunPos = {0, 0, 0, 0};\nbool Night = false;\nfloat4 SunColor = {0.5, 0.25, 1, 0};\n"
                        "float FogLevel = 5.0;\nfloat4 FogColor = {1, 0, 0, 0};\n");
  game().StartStage(83);
  EXPECT_EQ(g_iSunLight, -1);
  GameDevice()->GetRenderState(D3DRS_AMBIENT, &ambient);
  EXPECT_EQ(ambient, 0xFF7F3FFFu);
  GameDevice()->GetRenderState(D3DRS_FOGENABLE, &fog);
  EXPECT_EQ(fog, 1u);
  float end = 0;
  GameDevice()->GetRenderState(D3DRS_FOGEND, reinterpret_cast<DWORD*>(&end));
  EXPECT_EQ(end, 600.0f);

  // A night without a moon position still gets its moonlight, from above.
  game().WriteStage(84, "float4 SunPos = {0, 0, 0, 0};\nbool Night = true;\nfloat FogLevel = 0.0;\n");
  game().StartStage(84);
  ASSERT_GE(g_iSunLight, 0);
  EXPECT_EQ(g_Lights.pLights[g_iSunLight].vDirection, D3DXVECTOR3(0, -1, 0));
  EXPECT_EQ(g_Lights.pLights[g_iSunLight].dwDiffuse, 0xff6464c8u);
  // Fog level 0: no fog.
  GameDevice()->GetRenderState(D3DRS_FOGENABLE, &fog);
  EXPECT_EQ(fog, 0u);
}

// A tile's update carries its trees and water along wherever the tile
// stands: each tree at the tile's place plus its offset, the water at the
// tile's place raised to the water level; the caustics step one frame a
// tick, 1, 2, ..., 31, then 0.
TEST_F(World, ATilesUpdateCarriesItsTreesAndWaterAlong) {
  game().StartStage(10);
  CLandTile* tile = nullptr;
  for (CLandTile* t : g_pLandTiles)
    if (t->iTrees >= 2 && t->HasWater()) tile = t;
  ASSERT_NE(tile, nullptr);
  const D3DXVECTOR3 at(1234, 7, -4567);
  tile->Transform(at.x, at.y, at.z, VNT_SETPOSITION);
  tile->fCaustFrame = 0;
  for (int tick = 1; tick <= 33; ++tick) {
    SCOPED_TRACE(tick);
    tile->Frame();
    EXPECT_EQ(tile->fCaustFrame, static_cast<float>(tick % 32));
  }
  D3DXVECTOR3 p;
  tile->Water.GetTransform(&p, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(p, D3DXVECTOR3(at.x, at.y + fWaterLevel, at.z));
  for (int k = 0; k < tile->iTrees; ++k) {
    tile->Trees[k].GetTransform(&p, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(p, at + tile->vTreePos[k]) << k;
  }
}

// The heights of a tile's 50 x 50 grid points, row by row (z), or an empty
// list when its mesh cannot be read.
const int kGrid = 50;
int GridIndex(float f) { return static_cast<int>(std::lround((f + 500.0f) * (kGrid - 1) / 1000.0f)); }

std::vector<float> Heights(CLandTile* t) {
  if (!t || !t->pMesh) return {};
  std::vector<float> h(kGrid * kGrid, -1.0f);
  void* p = nullptr;
  if (FAILED(t->pMesh->LockVertexBuffer(D3DLOCK_READONLY, &p))) return {};
  const VNT_VERTEX* v = static_cast<const VNT_VERTEX*>(p);
  for (DWORD k = 0; k < t->pMesh->GetNumVertices(); ++k) {
    const int i = GridIndex(v[k].position.x), j = GridIndex(v[k].position.z);
    if (i >= 0 && i < kGrid && j >= 0 && j < kGrid) h[j * kGrid + i] = v[k].position.y;
  }
  t->pMesh->UnlockVertexBuffer();
  return h;
}

// Islets of one or two grid points that stand out of the water, in the
// nine tiles of the stage that stands. The floor of bumps the low ground
// becomes repeats every few grid points: where it reaches above the water
// it makes such islets in rows and columns; the hills' own shores make few.
int LandSpecks() {
  const int n = kGrid;
  int specks = 0;
  for (CLandTile* t : g_pLandTiles) {
    const std::vector<float> h = Heights(t);
    if (h.empty()) return -1;
    std::vector<bool> seen(n * n, false);
    for (int start = 0; start < n * n; ++start) {
      if (seen[start] || h[start] <= fWaterLevel) continue;
      int size = 0;
      std::vector<int> open = {start};
      seen[start] = true;
      while (!open.empty()) {
        const int c = open.back();
        open.pop_back();
        ++size;
        const int x = c % n, z = c / n;
        for (const int d : {x > 0 ? c - 1 : -1, x < n - 1 ? c + 1 : -1, z > 0 ? c - n : -1, z < n - 1 ? c + n : -1})
          if (d >= 0 && !seen[d] && h[d] > fWaterLevel) {
            seen[d] = true;
            open.push_back(d);
          }
      }
      if (size <= 2) ++specks;
    }
  }
  return specks;
}

TEST_F(World, NoWaterStageShowsALatticeOfSandbanks) {
  int waters = 0;
  for (int stage = 1; stage <= 36; ++stage) {
    game().StartStage(stage);
    if (fWaterLevel < 0) continue;
    ++waters;
    const int specks = LandSpecks();
    EXPECT_GE(specks, 0) << "stage " << stage;
    EXPECT_LT(specks, 60) << "stage " << stage;
  }
  EXPECT_GT(waters, 4);
}

// Trees of the stage that stands that rise out of open water on the
// sunken floor of bumps: a tree whose ground lies under the water, no
// higher than the bumps (5), with no land within two grid points. The
// bumps repeat in rows and columns, so such trees stand in a lattice in
// the middle of the lakes; a tree in the shallows by a shore is fine.
int TreesOnTheSunkenFloor() {
  const int kNear = 2;
  int trees = 0;
  for (CLandTile* t : g_pLandTiles) {
    const std::vector<float> h = Heights(t);
    if (h.empty()) return -1;
    for (int k = 0; k < t->iTrees; ++k) {
      const float ground = t->vTreePos[k].y - 5.0f;
      if (ground > fWaterLevel || ground > 5.0f) continue;
      const int i = GridIndex(t->vTreePos[k].x), j = GridIndex(t->vTreePos[k].z);
      bool land = false;
      for (int z = std::max(j - kNear, 0); z <= std::min(j + kNear, kGrid - 1); ++z)
        for (int x = std::max(i - kNear, 0); x <= std::min(i + kNear, kGrid - 1); ++x) land |= h[z * kGrid + x] > fWaterLevel;
      trees += !land;
    }
  }
  return trees;
}

TEST_F(World, NoTreeStandsInOpenWaterOnTheSunkenFloorOfBumps) {
  int wooded = 0, trees = 0;
  for (int stage = 1; stage <= 36; ++stage) {
    LoadStage(stage);
    if (fWaterLevel < 0 || iTree <= 0 || iTree >= 500) continue;
    ++wooded;
    for (const unsigned seed : {7u, 8u, 9u}) {
      game().StartStage(stage, seed);
      for (CLandTile* t : g_pLandTiles) trees += t->iTrees;
      EXPECT_EQ(TreesOnTheSunkenFloor(), 0) << "stage " << stage << ", seed " << seed;
    }
  }
  EXPECT_GT(wooded, 4);
  EXPECT_GT(trees, 0);
}

TEST_F(World, NextStageReleasesTheOldTilesWithTheirWater) {
  game().StartStage(10);  // water
  std::remove(game().File("MainFrame.txt").c_str());
  game().StartStage(1);  // none
  std::string expected;
  for (int i = 0; i < LAND_TILES; ++i)
    expected += "Release trees...OK!\nRelease water...OK!\nRelease base...OK!\n";
  EXPECT_EQ(ReadFile(game().File("MainFrame.txt")), expected);
  for (CLandTile* t : g_pLandTiles) EXPECT_FALSE(t->HasWater());
}

// The sweep of a stage start marks aircraft and their guns only; the
// world's sweep marks terrain tiles only.
TEST_F(World, SweepsMarkOnlyTheirOwn) {
  game().StartStage(10);
  const int skybox = CountNodes("SkyBox");
  g_bClearingPlanes = 1;
  g_Scene.pfnVisitor = SweepStage;
  g_Scene.ForEach(0);
  g_bClearingPlanes = 0;
  for (CVantorScenc::CNode* p = g_Scene.pHead->pNext; p; p = p->pNext) {
    const bool aircraft = NodePlane(p) != nullptr;
    if (p->dwType == VNT_NODE_MODEL) {
      EXPECT_EQ(static_cast<CVantorModel*>(p->pObject)->bDead != 0, aircraft);
    } else if (p->dwType == VNT_NODE_OBJECT) {
      EXPECT_TRUE(static_cast<CVantorPointSprite*>(p->pObject)->bFinished);
    } else {
      EXPECT_FALSE(static_cast<CVantorBillboard*>(p->pObject)->bDead);
    }
  }
  g_Scene.RemoveDead();
  EXPECT_EQ(CountNodes("Player") + CountNodes("EPlane") + CountNodes(nullptr, VNT_NODE_OBJECT), 0);
  EXPECT_EQ(CountNodes("SkyBox"), skybox);
  game().app().StartStage();
}

}  // namespace
