// The game's scene callbacks.
#include "Callbacks.h"

#include <cmath>
#include <cstring>

#include "Globals.h"
#include "Hud.h"
#include "LandTile.h"
#include "Plane.h"
#include "Stage.h"

const char g_szPlayerNode[] = "Player";
const char g_szEnemyNode[] = "EPlane";
const char g_szMissileNode[] = "Rock";
const char g_szSkyBoxNode[] = "SkyBox";

namespace {

bool NameIs(const CVantorScenc::CNode* pNode, const char* szName) {
  return pNode->szName && std::strcmp(pNode->szName, szName) == 0;
}

bool IsLandNode(const CVantorScenc::CNode* pNode) {
  return pNode->dwType == VNT_NODE_BILLBOARD && pNode->szName && std::strstr(pNode->szName, "Land");
}

void SwitchLight(int iLight, bool bOn) {
  if (iLight >= 0) g_Lights.Set(iLight, bOn ? VNT_LIGHT_ON : VNT_LIGHT_OFF, nullptr, false);
}

D3DXVECTOR3 PlanePosition(CPlane* pPlane) {
  D3DXVECTOR3 v(0, 0, 0);
  pPlane->GetFrameInfo(VNT_WHOLE_MODEL, &v, nullptr, nullptr, nullptr, nullptr);
  return v;
}

// A map coordinate as a pixel: GDI clips what lies beyond the screen and
// visits only the rows on it, so any edge that fits an int is drawn; one
// beyond (or not a number) has no pixel.
bool MapPixel(float f, int* pOut) {
  if (!(std::fabs(f) < 1.0e9f)) return false;
  *pOut = static_cast<int>(f);
  return true;
}

}  // namespace

CPlane* NodePlane(const CVantorScenc::CNode* pNode) {
  if (!pNode || pNode->dwType != VNT_NODE_MODEL || !pNode->pObject) return nullptr;
  if (!NameIs(pNode, g_szPlayerNode) && !NameIs(pNode, g_szEnemyNode)) return nullptr;
  return static_cast<CPlane*>(static_cast<CVantorModel*>(pNode->pObject));
}

bool SkyBoxPreDraw(CVantorScenc::CNode* pNode, DWORD) {
  if (!pNode->szName) return true;
  g_Lights.EnableLighting(true);
  const bool bSky = NameIs(pNode, g_szSkyBoxNode);
  SwitchLight(g_iSkyLight1, bSky);
  SwitchLight(g_iSkyLight2, bSky);
  SwitchLight(g_iSunLight, !bSky);
  return true;
}

bool FilterShotTarget(CVantorScenc::CNode* pNode, DWORD dwFromEnemy) {
  if (g_iIntroCountdown != 0) return false;
  if (dwFromEnemy && NameIs(pNode, g_szEnemyNode)) return false;
  if (!dwFromEnemy && NameIs(pNode, g_szPlayerNode)) return false;
  return true;
}

bool FilterTerrain(CVantorScenc::CNode* pNode, DWORD) {
  return g_iIntroCountdown == 0 && pNode->dwType == VNT_NODE_BILLBOARD;
}

bool FilterEnemyPlane(CVantorScenc::CNode* pNode, DWORD) {
  return g_iIntroCountdown == 0 && NameIs(pNode, g_szEnemyNode);
}

bool FilterPlayerPlane(CVantorScenc::CNode* pNode, DWORD) {
  return g_iIntroCountdown == 0 && NameIs(pNode, g_szPlayerNode);
}

bool DrawEnemyMap(CVantorScenc::CNode* pNode, DWORD) {
  // Only aircraft: other model nodes (the sky box, missiles) are no enemies.
  CPlane* pPlane = NodePlane(pNode);
  if (!pPlane || pPlane->iType == 0) return true;
  if (g_bResetEnemyStates) {
    pPlane->iState = PLANE_PATROL;
    return true;
  }
  COLORREF colour;
  if (pPlane->iState == PLANE_PATROL || pPlane->bOutOfMap)
    colour = 0x00FF00;
  else if (pPlane->iState == PLANE_PURSUIT)
    colour = 0x0000FF;
  else if (pPlane->iState == PLANE_RUN && pPlane->iInvestigateTicks == 0)
    colour = 0x00FFFF;
  else
    colour = 0xC8C8FF;

  int iWidth = 0, iHeight = 0;
  g_Control.GetOption(VNT_OPTION_DISPLAYSIZE, &iWidth, &iHeight);
  const D3DXVECTOR3 v = PlanePosition(pPlane);
  const float cx = static_cast<float>(iWidth / 2) + v.x * 0.08f;
  const float cy = static_cast<float>(iHeight / 2) + v.z * 0.08f;
  const float r = pPlane->fViewFar * 0.08f;
  int l, t, rt, b;
  if (!MapPixel(cx - r, &l) || !MapPixel(cy - r, &t) || !MapPixel(cx + r, &rt) || !MapPixel(cy + r, &b)) return true;

  // The frame's map pass holds one device context for all circles; a pass
  // of its own takes one for the circle.
  HDC hdc = g_hEnemyMapDC;
  const bool bOwnDC = !hdc;
  if (bOwnDC && (g_Control.GetBackBufferDC(&hdc) != VNT_OK || !hdc)) return true;
  HPEN hPen = CreatePen(PS_SOLID, 1, colour);
  LOGBRUSH lb = {BS_HOLLOW, 0, 0};
  HBRUSH hBrush = CreateBrushIndirect(&lb);
  HGDIOBJ hOldPen = SelectObject(hdc, hPen);
  HGDIOBJ hOldBrush = SelectObject(hdc, hBrush);
  Ellipse(hdc, l, t, rt, b);
  SelectObject(hdc, hOldPen);
  SelectObject(hdc, hOldBrush);
  DeleteObject(hPen);
  DeleteObject(hBrush);
  if (bOwnDC) g_Control.ReleaseBackBufferDC(hdc);
  return true;
}

bool FindNearestEnemy(CVantorScenc::CNode* pNode, DWORD) {
  CPlane* pPlane = NodePlane(pNode);
  if (!pPlane || !NameIs(pNode, g_szEnemyNode) || pPlane->iType == 0 || !g_pPlayer) return true;
  const D3DXVECTOR3 vEnemy = PlanePosition(pPlane), vPlayer = PlanePosition(g_pPlayer);
  const float d = Distance(&vEnemy, &vPlayer);
  if (d < g_fNearestDistance) {
    g_fNearestDistance = d;
    g_pNearestEnemy = pPlane;
  }
  return true;
}

bool FindLockOnTarget(CVantorScenc::CNode* pNode, DWORD) {
  CPlane* pPlane = NodePlane(pNode);
  if (!pPlane || !NameIs(pNode, g_szEnemyNode) || pPlane->iType == 0) return true;
  const D3DXVECTOR3 v = PlanePosition(pPlane);
  const D3DXVECTOR3* p = g_Control.ConvertPoint(&v, 2, FALSE);
  if (!p) return true;
  float fScore = std::fabs(p->x) + std::fabs(p->y);
  // Behind the eye the projection turns over (its depth comes out positive
  // again, x and y mirrored): such an enemy is not in the sights either.
  D3DXVECTOR3 vView;
  D3DXVec3TransformCoord(&vView, &v, &g_Control.matView);
  if (p->z < 0 || vView.z <= 0) fScore += 90000.0f;
  if (fScore < g_fLockOnScore) {
    g_fLockOnScore = fScore;
    g_pLockOnTarget = pPlane;
  }
  return true;
}

bool DrawLandWater(CVantorScenc::CNode* pNode, DWORD) {
  if (!IsLandNode(pNode) || (pNode->dwFlags & VNT_SCENE_CULLED)) return true;
  CLandTile* pTile = dynamic_cast<CLandTile*>(static_cast<CVantorBillboard*>(pNode->pObject));
  if (!pTile) return true;
  g_Control.SetOption(VNT_OPTION_BLEND, 3, 2);
  g_Control.SetFog(0, 1, 1000.0f);
  if (pTile->HasWater()) pTile->Water.Draw();
  ApplyStageFog();
  g_Control.SetOption(VNT_OPTION_BLEND, 6, 2);
  return true;
}

bool SweepStage(CVantorScenc::CNode* pNode, DWORD) {
  // A swept aircraft's gun goes with it: its node points into the aircraft.
  if (g_bClearingPlanes && pNode->dwType == VNT_NODE_OBJECT) {
    if (CGun* pGun = dynamic_cast<CGun*>(static_cast<CVantorPointSprite*>(pNode->pObject))) pGun->bFinished = TRUE;
  }
  if (!pNode->szName) return true;
  if (g_bClearingPlanes && (NameIs(pNode, g_szPlayerNode) || NameIs(pNode, g_szEnemyNode)) &&
      pNode->dwType == VNT_NODE_MODEL)
    static_cast<CVantorModel*>(pNode->pObject)->bDead = 1;
  if (g_bClearingLand && IsLandNode(pNode)) static_cast<CVantorBillboard*>(pNode->pObject)->bDead = TRUE;
  return true;
}

int PaintVertexRed(DWORD, VNT_VERTEX* pVertex, DWORD, DWORD) {
  if (pVertex) pVertex->diffuse = 0xFFFF0000;
  return 0;
}

int StoreCallbackValue(DWORD dwValue) {
  g_dwCallbackValue = dwValue;
  return 0;
}
