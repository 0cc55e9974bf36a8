// Stage start and world building: the aircraft of a stage, and the
// landscape, battle-map grid, lights, ambient light and fog of its world.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "Callbacks.h"
#include "GameApp.h"
#include "Globals.h"
#include "Stage.h"
#include "VantorString.h"

namespace {

// Every field of a light record (position to speed).
const DWORD kAllLightFields = 0x7fff;
const int kMapScale = 80;  // battle-map pixels per tile

// Gives a light record back to the table, whoever held it and whether it
// was kept: no one owns it any more.
void FreeLight(int iIndex) {
  if (iIndex < 0) return;
  g_Lights.TurnOff(iIndex);
  VNT_LIGHT_PARAMETER free = {};
  g_Lights.Set(iIndex, VNT_LIGHT_LIFE, &free, false);
}

// Gives back every record named szName.
void FreeLightsNamed(const char* szName) {
  for (int i = 0; i < g_Lights.iCount; ++i)
    if (g_Lights.pLights[i].iLife != 0 && g_Lights.pLights[i].szName &&
        std::strcmp(g_Lights.pLights[i].szName, szName) == 0)
      FreeLight(i);
}

void Sweep(bool bPlanes) {
  g_Scene.pfnVisitor = SweepStage;
  g_bClearingPlanes = bPlanes ? 1 : 0;
  g_bClearingLand = bPlanes ? 0 : 1;
  g_Scene.ForEach(0);
  g_Scene.RemoveDead();
}

VNT_LIGHT_PARAMETER DirectionalLight(const D3DXVECTOR3& vDirection, D3DCOLOR dwColor) {
  VNT_LIGHT_PARAMETER p = {};
  p.iType = D3DLIGHT_DIRECTIONAL;
  p.vDirection = vDirection;
  p.dwDiffuse = p.dwSpecular = p.dwAmbient = dwColor;
  p.iLife = -1;
  return p;
}

void AddWorldLights() {
  VNT_LIGHT_PARAMETER p = {};
  if (g_bSunVisible || Night) {
    const D3DXVECTOR3 vSun(SunPos.x, SunPos.y, SunPos.z);
    D3DXVECTOR3 vDir = -vSun;
    // A night without a moon position still gets its light, from above.
    if (D3DXVec3Length(&vDir) > 0.0f)
      D3DXVec3Normalize(&vDir, &vDir);
    else
      vDir = D3DXVECTOR3(0, -1, 0);
    p = DirectionalLight(vDir, g_bSunVisible ? StageColor(SunPower) : 0xff6464c8);
    p.vPosition = vSun;
    g_Lights.Add("Sun", kAllLightFields | VNT_LIGHT_ON, &p, nullptr, true);
  }
  const D3DCOLOR dwSky = StageColor(SkyColor);
  p = DirectionalLight(D3DXVECTOR3(1, 1, 1), dwSky);
  p.fRange = 50000.0f;
  g_Lights.Add("Sky1", kAllLightFields | VNT_LIGHT_OFF, &p, nullptr, true);
  p.vDirection = D3DXVECTOR3(-1, -1, -1);
  g_Lights.Add("Sky2", kAllLightFields | VNT_LIGHT_OFF, &p, nullptr, true);
  // The banners' light keeps the sky lights' record otherwise.
  p.vPosition = D3DXVECTOR3(0, 0, 0);
  p.vDirection = D3DXVECTOR3(0, 0, 1);
  p.dwDiffuse = p.dwAmbient = 0xffffffff;
  g_Lights.Add("Word", kAllLightFields | VNT_LIGHT_OFF, &p, nullptr, true);
  g_iSkyLight1 = g_Lights.Find("Sky1");
  g_iSkyLight2 = g_Lights.Find("Sky2");
  g_iSunLight = g_Lights.Find("Sun");
}

}  // namespace

void BuildMapGrid() {
  const RECT rc = {0, 0, MapWidth * kMapScale, MapHeight * kMapScale};
  g_imgMap.CreateImage(GameDevice(), &rc, 0xff000000, 1.0f, 1.0f, 0);
  g_imgMap.SetPosition(VNT_ALIGN_CENTER_X, VNT_ALIGN_CENTER_Y, 0, 0);
  const RECT& r = g_imgMap.rcScreen;
  g_vMapGrid.clear();
  for (LONG x = r.left + kMapScale; x < r.right; x += kMapScale) {
    g_vMapGrid.emplace_back(static_cast<float>(x), static_cast<float>(r.top), 0.0f);
    g_vMapGrid.emplace_back(static_cast<float>(x), static_cast<float>(r.bottom), 0.0f);
  }
  for (LONG y = r.top + kMapScale; y < r.bottom; y += kMapScale) {
    g_vMapGrid.emplace_back(static_cast<float>(r.left), static_cast<float>(y), 0.0f);
    g_vMapGrid.emplace_back(static_cast<float>(r.right), static_cast<float>(y), 0.0f);
  }
}

void CGameApp::StartStage() {
  // The stage's first sounds start together, at the listener's new place.
  g_Audio.BeginUpdate();
  g_bKillAll = 0;
  Sweep(true);
  // The swept aircraft gave their records up; the "Ammo" lights they kept
  // go back to the table, or restarts would fill it.
  FreeLightsNamed("Ammo");
  // Nothing the game holds points into a removed aircraft any more: the
  // scene may free them.
  g_pPlayer = nullptr;
  g_pAlerter = nullptr;
  g_pNearestEnemy = nullptr;
  g_pLockOnTarget = nullptr;
  // What the view hid is an aircraft that goes now, or the followed missile.
  if (g_pHiddenByView != g_pCameraMissile) g_pHiddenByView = nullptr;
  if (g_pCameraMissile && g_pCameraMissile->bDead) g_pCameraMissile = nullptr;
  g_Scene.ReclaimRemoved();

  SpawnPlane(0);
  for (g_iSpawnIndex = 0; g_iSpawnIndex < iEnemyCount && g_pEnemyList; ++g_iSpawnIndex)
    SpawnPlane(static_cast<int>(std::trunc(g_pEnemyList[g_iSpawnIndex].w)));
  g_iEnemiesLeft = iEnemyCount;

  if (g_pPlayer)
    SetViewProjection(g_pPlayer->fViewFov, g_pPlayer->fViewAspect, g_pPlayer->fViewNear,
                      2.0f * g_pPlayer->fViewFar);
  D3DXVECTOR3 vLookAt;
  g_Control.GetCamera(nullptr, nullptr, &vLookAt);
  PlaceCamera(D3DXVECTOR3(500, 80, 500), vLookAt);
  g_Control.ApplyCamera();

  m_iMissionFrame = m_iGameOverFrame = m_iCompleteFrame = m_iLoadingFrame = 0;
  g_iIntroCountdown = 90;

  if (g_pStageEffect) {
    INT v;
    if (SUCCEEDED(g_pStageEffect->GetInt("iAmmo", &v))) iAmmo = std::max(v, 0);
    if (SUCCEEDED(g_pStageEffect->GetInt("iMissile", &v))) iMissile = std::max(v, 0);
  }
  g_imgAmmo.SetNumber(iAmmo);
  g_imgMissiles.SetNumber(iMissile);
  g_bClearingPlanes = 0;

  // The listener goes where the first tick's camera will be, before any
  // engine is heard.
  if (CPlane* pFollowed = FollowedAircraft()) {
    D3DXVECTOR3 P(0, 0, 0), D(0, 0, 0), vEye, vLookAt;
    pFollowed->GetFrameInfo(VNT_WHOLE_MODEL, &P, &D, nullptr, nullptr, nullptr);
    ViewFrom(P, D, pFollowed->fScale, g_bAimView != 0, &vEye, &vLookAt);
    ListenFrom(vEye, vLookAt);
  }
  g_Audio.CommitUpdate();
}

void CGameApp::BuildWorld() {
  Sweep(false);
  g_bClearingLand = 0;
  // The scene let go of the old tiles; nothing else holds them.
  for (int i = 0; i < LAND_TILES; ++i) {
    delete g_pLandTiles[i];
    g_pLandTiles[i] = nullptr;
    g_pLandNodes[i] = nullptr;
  }

  g_Textures.pfnBlend = StoreLandColour;
  {
    CVantorWordList names;
    names.Set("Terrain", "land1 land2 land3 land4");
    g_Textures.Delete("landblend");
    g_Textures.CreateBlendTexture(1, &names, "landblend", 0);
  }

  const bool bSkyLit = SkyColor.x != 0.0f || SkyColor.y != 0.0f || SkyColor.z != 0.0f;
  g_SkyBox.dwFlags = bSkyLit ? (VNT_MODEL_SKYBOX | VNT_MODEL_LIGHTING) : VNT_MODEL_SKYBOX;
  g_SkyBox.SetMaterial(StageColor(SkyColor), 0, 0, 0, 0.0f);

  for (int i = 0; i < LAND_TILES; ++i) {
    for (int k = 0; k < 3; ++k) g_fLandRandom[i][k] = static_cast<float>(VantorRand()) * (0.1f / 32767.0f);
    CLandTile* pTile = new (std::nothrow) CLandTile();
    g_pLandTiles[i] = pTile;
    if (!pTile) continue;
    pTile->pDevice = GameDevice();
    pTile->SetTexture(DynamicWater ? nullptr : g_Textures.Get("land", 0.0f, nullptr));
    const D3DXVECTOR3 vCentre(0, 0, 0);
    pTile->CreateBillboard(&vCentre, LAND_TILE_SIZE, LAND_TILE_SIZE, 0xffffffff, 20.0f, 20.0f, 50, 50,
                           VNT_BILLBOARD_LIGHTING);
    g_MeshModifier.SetFirstMember(pTile->pMesh);
    g_MeshModifier.pfnVertex = MakeTerrainVertex;
    g_iNewTrees = 0;
    g_MeshModifier.Apply(static_cast<DWORD>(i), 0);
    pTile->iTrees = std::min(g_iNewTrees, LAND_MAX_TREES);
    std::copy(g_vNewTrees, g_vNewTrees + pTile->iTrees, pTile->vTreePos);
    g_iNewTrees = 0;
    pTile->ComputeBoundingBox();
    char szName[24];
    std::snprintf(szName, sizeof(szName), "Land %d", i);
    pTile->SetMaterial(0xffffffff, 0xffffffff, 0, 0, 0.0f);
    g_pLandNodes[i] = g_Scene.AddBillboard(
        pTile, szName, VNT_SCENE_OCTREE | VNT_SCENE_CULL_EXACT | VNT_SCENE_SEGMENTCOLLIDE | VNT_SCENE_OPAQUE, 0, 4,
        100);
  }
  ScrollTerrain(SCROLL_LAYOUT);

  // The world gives back only the lights it owns: records held by live
  // missiles and explosions stay theirs, and no stale index can reach a new
  // owner's record.
  FreeLightsNamed("Sun");
  FreeLightsNamed("Sky1");
  FreeLightsNamed("Sky2");
  FreeLightsNamed("Word");

  BuildMapGrid();
  AddWorldLights();
  g_Control.SetOption(VNT_OPTION_AMBIENT,
                      static_cast<int>((g_bSunVisible || Night) ? 0u : StageColor(SunColor)), 0);
  ApplyStageFog();
}
