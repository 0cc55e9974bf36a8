// The radar and the battle map.
#include <algorithm>
#include <cmath>

#include "Callbacks.h"
#include "Globals.h"
#include "Hud.h"
#include "Stage.h"

HDC g_hEnemyMapDC = nullptr;

namespace {

const float kMapScale = 0.08f;  // battle-map pixels per world unit

D3DXVECTOR3 PositionOf(CVantorModel* pModel, D3DXVECTOR3* pDirection) {
  D3DXVECTOR3 v(0, 0, 0);
  pModel->GetFrameInfo(VNT_WHOLE_MODEL, &v, pDirection, nullptr, nullptr, nullptr);
  return v;
}

// The heading of AnglesDirection (its third angle), 0 for a vector without
// a horizontal part: straight above or below has no heading of its own.
float Heading(const D3DXVECTOR3& v) {
  if (v.x == 0.0f && v.z == 0.0f) return 0.0f;
  float c = 0.0f;
  D3DXVECTOR3 d = v;
  AnglesDirection(&d, nullptr, nullptr, &c, false);
  return c;
}

void DrawBlips(CVantorParticles* pPool) {
  D3DXVECTOR3* pPoints = nullptr;
  DWORD* pColours = nullptr;
  const unsigned int n = pPool->Collect(&pPoints, nullptr, &pColours);
  if (n && pPoints)
    g_Control.DrawVertices(pPoints, pColours, n, VNT_DRAW_POINTS | VNT_DRAW_TRANSFORMED, 3.0f);
}

void DrawMapBackground() {
  g_Control.SetOption(VNT_OPTION_BLEND, 5, 50);
  g_imgMap.Draw(nullptr);
  g_Control.SetOption(VNT_OPTION_BLEND, 6, 0);
  g_Control.SetOption(VNT_OPTION_DEFAULTCOLOR, static_cast<int>(0xFF00FF00u), 0);
  if (g_vMapGrid.size() >= 2)
    g_Control.DrawVertices(g_vMapGrid.data(), nullptr, static_cast<DWORD>(g_vMapGrid.size()),
                           VNT_DRAW_LINES | VNT_DRAW_TRANSFORMED, 1.0f);
  if (g_pPlayer) {
    D3DXVECTOR3 vDirection(0, 0, 1);
    const D3DXVECTOR3 vPlayer = PositionOf(g_pPlayer, &vDirection);
    g_imgMapPlane.SetPosition(VNT_ALIGN_CENTER_X, VNT_ALIGN_CENTER_Y, SaturateToInt(vPlayer.x * kMapScale),
                              SaturateToInt(vPlayer.z * kMapScale));
    g_imgMapPlane.SetRotation(Heading(vDirection));
    g_imgMapPlane.Draw(nullptr);
  }
  DrawBlips(&g_MapBlips);
}

// The enemies' circles, through one device context on the back buffer for
// the whole pass.
void DrawEnemyCircles() {
  g_bResetEnemyStates = 0;
  HDC hdc = nullptr;
  if (g_Control.GetBackBufferDC(&hdc) != VNT_OK || !hdc) return;
  g_hEnemyMapDC = hdc;
  g_Scene.pfnVisitor = DrawEnemyMap;
  g_Scene.ForEach(0);
  g_hEnemyMapDC = nullptr;
  g_Control.ReleaseBackBufferDC(hdc);
}

}  // namespace

bool RadarBlipPosition(const D3DXVECTOR3& vPlayer, const D3DXVECTOR3& vPlayerNose, float fViewMax,
                       const D3DXVECTOR3& vEnemy, int iRadarLeft, D3DXVECTOR3* pBlip) {
  const D3DXVECTOR3 E(vEnemy.x, vPlayer.y, vEnemy.z);
  D3DXVECTOR3 v = E - vPlayer;
  const float fDistance = D3DXVec3Length(&v);
  if (!(fDistance < fViewMax)) return false;
  // An enemy straight above or below sits at the centre whatever the angle.
  const float fRelative = fDistance > 0.0f ? Heading(v) - Heading(vPlayerNose) : 0.0f;
  const float r = fDistance / fViewMax * 64.0f;
  D3DXMATRIX m;
  D3DXMatrixRotationY(&m, fRelative);
  const D3DXVECTOR3 vRadius(0.0f, 0.0f, r);
  const D3DXVECTOR3 t = *RotateVector(&vRadius, &m);
  *pBlip = D3DXVECTOR3(64.0f + t.x + static_cast<float>(iRadarLeft), 64.0f - t.z, 0.0f);
  return true;
}

void AddBlip(CVantorParticles* pPool, const D3DXVECTOR3& vAt, D3DCOLOR dwColor) {
  if (pPool->Add(&vAt, 2, nullptr, dwColor) != VNT_ERR_OVERFLOW) return;
  const DWORD dwNeeded = 2u * static_cast<DWORD>(std::clamp(iEnemyCount, 0, STAGE_MAX_ENEMIES));
  if (pPool->dwCapacity >= dwNeeded) return;
  const CVantorParticles old(*pPool);
  if (pPool->Create(dwNeeded, false, true) != VNT_OK) {
    pPool->Create(old.dwCapacity, false, true);
    return;
  }
  for (DWORD i = 0; i < old.dwCapacity; ++i)
    if (old.pLife && old.pLife[i] != 0)
      pPool->Add(&old.pPositions[i], old.pLife[i], nullptr, old.pData ? old.pData[i] : 0);
  pPool->Add(&vAt, 2, nullptr, dwColor);
}

void AddEnemyBlips(CPlane* pEnemy) {
  if (!pEnemy || pEnemy->iType == 0 || pEnemy->bInvisible || !g_pPlayer) return;
  D3DXVECTOR3 vNose(0, 0, 1);
  const D3DXVECTOR3 vPlayer = PositionOf(g_pPlayer, &vNose);
  vNose.z = -vNose.z;
  const D3DXVECTOR3 vEnemy = PositionOf(pEnemy, nullptr);
  D3DXVECTOR3 vBlip;
  if (RadarBlipPosition(vPlayer, vNose, g_pPlayer->fViewFar, vEnemy, g_imgRadar.rcScreen.left, &vBlip))
    AddBlip(&g_RadarBlips, vBlip, 0xFFFFFFFF);
  int iWidth = 0, iHeight = 0;
  g_Control.GetOption(VNT_OPTION_DISPLAYSIZE, &iWidth, &iHeight);
  const D3DXVECTOR3 vMap(static_cast<float>(iWidth / 2) + vEnemy.x * kMapScale,
                         static_cast<float>(iHeight / 2) + vEnemy.z * kMapScale, 0.0f);
  const bool bChasing = pEnemy->iState != PLANE_PATROL && !pEnemy->bOutOfMap;
  AddBlip(&g_MapBlips, vMap, bChasing ? 0xFFFFFF00 : 0xFFFFFFFF);
}

void DrawRadarAndMap() {
  g_Control.SetOption(VNT_OPTION_BLEND, 5, 200);
  g_imgRadar.Draw(nullptr);
  g_Control.SetOption(VNT_OPTION_BLEND, 6, 0);
  if (g_bBattleMap) DrawMapBackground();
  DrawBlips(&g_RadarBlips);
  if (g_bBattleMap) DrawEnemyCircles();
}
