// Stage files as the game loads them: the input is Stage\Stage1.stg of a
// scratch working folder that holds a Config.cfg, LoadStage(1) compiles it
// on the offscreen device, and what it set is checked: sizes and counts in
// their ranges, every value finite, the enemy list as long as the enemies
// left and of enemy types only, and a failed load changing nothing. Then
// the parts of world building that read the stage's values run on them:
// the terrain of all nine tiles (heights, colour bands, trees), the colours,
// the fog and the battle map's grid.
//
// Every input starts from the values before any stage was loaded, so that
// an input means the same on its own as in a run.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "GameApp.h"  // BuildMapGrid
#include "Globals.h"
#include "LandTile.h"
#include "Stage.h"
#include "fuzz_device.h"
#include "fuzz_support.h"

namespace {

using fuzz::Device;

// The loader's part of the settings file: LastStage is above the stage
// loaded, so that the file is only read.
const char kConfig[] =
    "[Game]\r\nAccept=1\r\nStage=1\r\nLastStage=36\r\nDifficulty=100\r\nQuality=0\r\nReverse=0\r\n";

// Everything LoadStage may set.
struct StageValues {
  int MapWidth, MapHeight, iAmmo, iMissile, iEnemyCount, iTree, iEnemiesLeft;
  D3DXVECTOR4 PlayerPos, HillHeight, HillHeightFactor1, HillHeightFactor2, HillLevel, HillColorFactor[4];
  D3DXVECTOR4 FogColor, SunPos, SunColor, SunPower, SkyColor;
  float fWaterLevel, FogLevel, fDifficulty;
  BOOL DynamicWater, DynamicLighting, Night, bSunVisible;
  BYTE bReverseMouse;
  int iTextureFilter;
  std::vector<D3DXVECTOR4> enemies;

  static StageValues Now() {
    StageValues v{::MapWidth, ::MapHeight, ::iAmmo, ::iMissile, ::iEnemyCount, ::iTree, g_iEnemiesLeft,
                  ::PlayerPos, ::HillHeight, ::HillHeightFactor1, ::HillHeightFactor2, ::HillLevel,
                  {::HillColorFactor[0], ::HillColorFactor[1], ::HillColorFactor[2], ::HillColorFactor[3]},
                  ::FogColor, ::SunPos, ::SunColor, ::SunPower, ::SkyColor, ::fWaterLevel, ::FogLevel,
                  g_fDifficulty, ::DynamicWater, ::DynamicLighting, ::Night, g_bSunVisible, g_bReverseMouse,
                  g_iTextureFilter, {}};
    if (g_pEnemyList) v.enemies.assign(g_pEnemyList, g_pEnemyList + std::max(::iEnemyCount, 0));
    return v;
  }

  void Restore() const {
    ::MapWidth = MapWidth, ::MapHeight = MapHeight, ::iAmmo = iAmmo, ::iMissile = iMissile;
    ::iEnemyCount = iEnemyCount, ::iTree = iTree, g_iEnemiesLeft = iEnemiesLeft;
    ::PlayerPos = PlayerPos, ::HillHeight = HillHeight, ::HillHeightFactor1 = HillHeightFactor1;
    ::HillHeightFactor2 = HillHeightFactor2, ::HillLevel = HillLevel;
    for (int i = 0; i < 4; ++i) ::HillColorFactor[i] = HillColorFactor[i];
    ::FogColor = FogColor, ::SunPos = SunPos, ::SunColor = SunColor, ::SunPower = SunPower, ::SkyColor = SkyColor;
    ::fWaterLevel = fWaterLevel, ::FogLevel = FogLevel, g_fDifficulty = fDifficulty;
    ::DynamicWater = DynamicWater, ::DynamicLighting = DynamicLighting, ::Night = Night, g_bSunVisible = bSunVisible;
    g_bReverseMouse = bReverseMouse, g_iTextureFilter = iTextureFilter;
    delete[] g_pEnemyList;
    g_pEnemyList = nullptr;
    if (!enemies.empty()) {
      g_pEnemyList = new D3DXVECTOR4[enemies.size()];
      std::copy(enemies.begin(), enemies.end(), g_pEnemyList);
    }
  }

  bool operator==(const StageValues& o) const {
    for (int i = 0; i < 4; ++i)
      if (HillColorFactor[i] != o.HillColorFactor[i]) return false;
    return MapWidth == o.MapWidth && MapHeight == o.MapHeight && iAmmo == o.iAmmo && iMissile == o.iMissile &&
           iEnemyCount == o.iEnemyCount && iTree == o.iTree && iEnemiesLeft == o.iEnemiesLeft &&
           PlayerPos == o.PlayerPos && HillHeight == o.HillHeight && HillHeightFactor1 == o.HillHeightFactor1 &&
           HillHeightFactor2 == o.HillHeightFactor2 && HillLevel == o.HillLevel && FogColor == o.FogColor &&
           SunPos == o.SunPos && SunColor == o.SunColor && SunPower == o.SunPower && SkyColor == o.SkyColor &&
           fWaterLevel == o.fWaterLevel && FogLevel == o.FogLevel && fDifficulty == o.fDifficulty &&
           DynamicWater == o.DynamicWater && DynamicLighting == o.DynamicLighting && Night == o.Night &&
           bSunVisible == o.bSunVisible && bReverseMouse == o.bReverseMouse && iTextureFilter == o.iTextureFilter &&
           enemies.size() == o.enemies.size() && std::equal(enemies.begin(), enemies.end(), o.enemies.begin(),
                                                             [](auto& a, auto& b) { return a == b; });
  }
};

bool Finite(const D3DXVECTOR4& v, int iComponents = 3) {
  const float c[4] = {v.x, v.y, v.z, v.w};
  for (int i = 0; i < iComponents; ++i)
    if (!std::isfinite(c[i])) return false;
  return true;
}

bool IsBool(BOOL b) { return b == FALSE || b == TRUE; }

// The scratch folder with the settings file and the stage folder; the
// game's device is the offscreen one.
const StageValues& StartValues() {
  static const StageValues start = [] {
    if (mkdir(fuzz::Scratch::Get().File("Stage").c_str(), 0777) != 0) std::abort();
    fuzz::WriteFile(fuzz::Scratch::Get().File("Config.cfg"), reinterpret_cast<const uint8_t*>(kConfig),
                    sizeof(kConfig) - 1);
    g_Control.SetDevice(Device());
    g_Lights.Initialize(Device(), 100);
    g_Scene.Create(Device(), &g_Control);
    // Land colours as the texture blend leaves them: a spread of texels.
    for (int k = 0; k < 4; ++k)
      for (int c = 0; c < LAND_COLOR_TEXELS; ++c)
        for (int r = 0; r < LAND_COLOR_TEXELS; ++r)
          g_dwLandColors[k][c][r] = 0xFF000000u | static_cast<DWORD>((k * 0x3f1a27 + c * 0x0b0307 + r * 0x051d0b) & 0xFFFFFF);
    return StageValues::Now();
  }();
  return start;
}

void CheckLoaded() {
  FUZZ_CHECK(g_pStageEffect != nullptr);
  FUZZ_CHECK(MapWidth >= 1 && MapWidth <= STAGE_MAX_MAP);
  FUZZ_CHECK(MapHeight >= 1 && MapHeight <= STAGE_MAX_MAP);
  FUZZ_CHECK(iAmmo >= 0 && iMissile >= 0 && iTree >= 0);
  FUZZ_CHECK(iEnemyCount >= 0 && iEnemyCount <= STAGE_MAX_ENEMIES);
  FUZZ_CHECK(g_iEnemiesLeft == iEnemyCount);
  FUZZ_CHECK(iEnemyCount == 0 || g_pEnemyList != nullptr);
  for (int i = 0; i < iEnemyCount; ++i) {
    const D3DXVECTOR4& r = g_pEnemyList[i];
    FUZZ_CHECK(Finite(r, 4));
    const float type = std::trunc(r.w);
    FUZZ_CHECK(type >= STAGE_FIRST_ENEMY_TYPE && type <= STAGE_LAST_ENEMY_TYPE);
  }
  for (const D3DXVECTOR4* v : {&PlayerPos, &HillHeight, &HillHeightFactor1, &HillHeightFactor2, &HillLevel, &FogColor,
                               &SunPos, &SunColor, &SunPower, &SkyColor})
    FUZZ_CHECK(Finite(*v));
  for (const D3DXVECTOR4& v : HillColorFactor) FUZZ_CHECK(Finite(v, 4));
  FUZZ_CHECK(std::isfinite(fWaterLevel) && std::isfinite(FogLevel));
  FUZZ_CHECK(IsBool(DynamicWater) && IsBool(DynamicLighting) && IsBool(Night));
  FUZZ_CHECK((g_bSunVisible != FALSE) == ((SunPos.x != 0 || SunPos.y != 0 || SunPos.z != 0) && !Night));
  // The settings file's options.
  FUZZ_CHECK(g_fDifficulty == 1.0f && g_iTextureFilter == 9 && !g_bReverseMouse);
}

// The terrain of the nine tiles as the mesh modifier shapes their
// vertices, with the tiles' random factors as world building draws them:
// 11 x 11 of each tile's 51 x 51 vertices, through the inner part, the
// slopes down to the edges and the flat rims (a whole tile costs ten times
// as much and reaches no other code).
void CheckTerrain() {
  static const float kAt[] = {-500, -480, -440, -400, -200, 0, 200, 400, 440, 480, 500};
  VantorSrand(7);
  for (int i = 0; i < LAND_TILES; ++i)
    for (int k = 0; k < 3; ++k) g_fLandRandom[i][k] = static_cast<float>(VantorRand()) * (0.1f / 32767.0f);
  for (DWORD tile = 0; tile < LAND_TILES; ++tile) {
    g_iNewTrees = 0;
    DWORD index = 0;
    for (float z : kAt)
      for (float x : kAt) {
        VNT_VERTEX v = {};
        v.position = D3DXVECTOR3(x, 0.0f, z);
        MakeTerrainVertex(tile, &v, index++, 0);
        FUZZ_CHECK(std::isfinite(v.position.y) && v.position.y >= 0.0f);
        FUZZ_CHECK((v.diffuse >> 24) == 0xFF);
      }
    FUZZ_CHECK(g_iNewTrees >= 0 && g_iNewTrees <= LAND_MAX_TREES);
    for (int t = 0; t < g_iNewTrees; ++t) FUZZ_CHECK(std::isfinite(g_vNewTrees[t].y));
  }
  g_iNewTrees = 0;
}

// The battle map: one grid line between each two tiles, each way.
void CheckMapGrid() {
  BuildMapGrid();
  const RECT& r = g_imgMap.rcScreen;
  FUZZ_CHECK(r.right - r.left == MapWidth * 80 && r.bottom - r.top == MapHeight * 80);
  FUZZ_CHECK(g_vMapGrid.size() == 2u * static_cast<size_t>(MapWidth - 1 + MapHeight - 1));
}

void CheckSky() {
  for (const D3DXVECTOR4* v : {&FogColor, &SunColor, &SunPower, &SkyColor}) FUZZ_CHECK((StageColor(*v) >> 24) == 0xFF);
  const float end = StageFogEnd();
  FUZZ_CHECK(end >= 1.0f && end <= 1.0e7f);
  ApplyStageFog();
  DWORD bits = 0;
  Device()->GetRenderState(D3DRS_FOGEND, &bits);
  float fogEnd;
  std::memcpy(&fogEnd, &bits, sizeof(fogEnd));
  if (FogLevel != 0.0f) FUZZ_CHECK(fogEnd == end);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  StartValues().Restore();
  fuzz::WriteInput("Stage/Stage1.stg", data, size);
  const StageValues before = StageValues::Now();
  int result;
  {
    fuzz::InScratch in;
    result = LoadStage(1);
  }
  FUZZ_CHECK(result == 0 || result == 1);
  if (result == 1) {
    FUZZ_CHECK(g_pStageEffect == nullptr);
    FUZZ_CHECK(StageValues::Now() == before);
  } else {
    CheckLoaded();
  }
  CheckTerrain();
  CheckSky();
  CheckMapGrid();
  return 0;
}
