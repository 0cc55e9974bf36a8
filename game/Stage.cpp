// The stage loader. A stage file is outside input: a value that is not a
// finite number counts as missing (the setting stays as the stage before
// left it), counts and sizes are clamped, and only enemy records the file
// really holds, with a finite position and an enemy type, become enemies.
#include "Stage.h"

#include <d3dx9.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <new>

#include "Globals.h"
#include "Settings.h"

namespace {

bool Finite(const D3DXVECTOR4& v, int iComponents) {
  const float c[4] = {v.x, v.y, v.z, v.w};
  for (int i = 0; i < iComponents; ++i)
    if (!std::isfinite(c[i])) return false;
  return true;
}

void ReadInt(ID3DXEffect* e, const char* szName, int* pValue) {
  INT v;
  if (SUCCEEDED(e->GetInt(szName, &v))) *pValue = v;
}

void ReadFloat(ID3DXEffect* e, const char* szName, float* pValue) {
  FLOAT v;
  if (SUCCEEDED(e->GetFloat(szName, &v)) && std::isfinite(v)) *pValue = v;
}

// x, y and z must be finite (w is ignored by every vector setting).
void ReadVector(ID3DXEffect* e, const char* szName, D3DXVECTOR4* pValue) {
  D3DXVECTOR4 v;
  if (SUCCEEDED(e->GetVector(szName, &v)) && Finite(v, 3)) *pValue = v;
}

void ReadBool(ID3DXEffect* e, const char* szName, BOOL* pValue) {
  BOOL v;
  if (SUCCEEDED(e->GetBool(szName, &v))) *pValue = v ? TRUE : FALSE;
}

bool IsEnemyRecord(const D3DXVECTOR4& r) {
  if (!Finite(r, 4)) return false;
  const float type = std::trunc(r.w);
  return type >= STAGE_FIRST_ENEMY_TYPE && type <= STAGE_LAST_ENEMY_TYPE;
}

// The enemy list of iCount records (clamped), keeping the records the file
// holds that are enemies, in their order.
void ReadEnemies(ID3DXEffect* e, int iCount) {
  delete[] g_pEnemyList;
  g_pEnemyList = nullptr;
  iEnemyCount = 0;
  const int n = std::clamp(iCount, 0, STAGE_MAX_ENEMIES);
  if (n > 0) {
    g_pEnemyList = new (std::nothrow) D3DXVECTOR4[n];
    if (g_pEnemyList) {
      // Records the file's array does not reach keep this mark and are left out.
      const float kMissing = std::numeric_limits<float>::quiet_NaN();
      for (int i = 0; i < n; ++i) g_pEnemyList[i] = D3DXVECTOR4(kMissing, kMissing, kMissing, kMissing);
      e->GetVectorArray("Enemies", g_pEnemyList, static_cast<UINT>(n));
      for (int i = 0; i < n; ++i)
        if (IsEnemyRecord(g_pEnemyList[i])) g_pEnemyList[iEnemyCount++] = g_pEnemyList[i];
    }
  }
  g_iEnemiesLeft = iEnemyCount;
}

}  // namespace

DWORD ColourByte(float v) {
  if (!std::isfinite(v)) return 0;
  double m = std::fmod(std::trunc(static_cast<double>(v)), 256.0);
  if (m < 0) m += 256.0;
  return static_cast<DWORD>(m);
}

// Each component x 255 in single precision.
D3DCOLOR StageColor(const D3DXVECTOR4& v) {
  return 0xFF000000u | (ColourByte(v.x * 255.0f) << 16) | (ColourByte(v.y * 255.0f) << 8) | ColourByte(v.z * 255.0f);
}

float StageFogEnd() { return std::clamp(1000.0f - (FogLevel - 1.0f) * 100.0f, 1.0f, 1.0e7f); }

void ApplyStageFog() {
  if (FogLevel == 0.0f)
    g_Control.SetFog(0, 0, 0.0f);
  else
    g_Control.SetFog(StageColor(FogColor), 1, StageFogEnd());
}

int LoadStage(int iStage) {
  char szFile[48];
  std::snprintf(szFile, sizeof(szFile), "Stage\\Stage%d.stg", iStage);
  if (g_pStageEffect) {
    g_pStageEffect->Release();
    g_pStageEffect = nullptr;
  }
  if (FAILED(D3DXCreateEffectFromFileA(GameDevice(), szFile, nullptr, nullptr, 0, nullptr, &g_pStageEffect,
                                       nullptr))) {
    g_pStageEffect = nullptr;
    return 1;
  }
  ID3DXEffect* e = g_pStageEffect;

  ReadInt(e, "MapWidth", &MapWidth);
  ReadInt(e, "MapHeight", &MapHeight);
  MapWidth = std::clamp(MapWidth, 1, STAGE_MAX_MAP);
  MapHeight = std::clamp(MapHeight, 1, STAGE_MAX_MAP);
  ReadVector(e, "PlayerPos", &PlayerPos);
  ReadInt(e, "iAmmo", &iAmmo);
  ReadInt(e, "iMissile", &iMissile);
  iAmmo = std::max(iAmmo, 0);
  iMissile = std::max(iMissile, 0);
  int iCount = iEnemyCount;
  ReadInt(e, "iEnemyCount", &iCount);
  ReadEnemies(e, iCount);
  ReadVector(e, "HillHeight", &HillHeight);
  ReadVector(e, "HillHeightFactor1", &HillHeightFactor1);
  ReadVector(e, "HillHeightFactor2", &HillHeightFactor2);
  ReadVector(e, "HillLevel", &HillLevel);
  D3DXVECTOR4 vFactors[4];
  std::copy(HillColorFactor, HillColorFactor + 4, vFactors);
  e->GetVectorArray("HillColorFactor", vFactors, 4);
  for (int i = 0; i < 4; ++i)
    if (Finite(vFactors[i], 4)) HillColorFactor[i] = vFactors[i];
  ReadFloat(e, "fWaterLevel", &fWaterLevel);
  ReadInt(e, "iTree", &iTree);
  iTree = std::max(iTree, 0);
  ReadVector(e, "FogColor", &FogColor);
  ReadFloat(e, "FogLevel", &FogLevel);
  ReadVector(e, "SunPos", &SunPos);
  ReadVector(e, "SunColor", &SunColor);
  ReadVector(e, "SunPower", &SunPower);
  ReadVector(e, "SkyColor", &SkyColor);
  ReadBool(e, "DynamicWater", &DynamicWater);
  ReadBool(e, "DynamicLighting", &DynamicLighting);
  ReadBool(e, "Night", &Night);
  g_bSunVisible = (SunPos.x != 0.0f || SunPos.y != 0.0f || SunPos.z != 0.0f) && !Night;

  ReadStageSettings(iStage);
  return 0;
}
