// The logic tick: rear mirror, input and the game-wide keys, terrain
// scrolling, the scene's update passes, the camera, pools, listener and
// lights, and the removal of dead nodes.
#include <cmath>

#include "Callbacks.h"
#include "GameApp.h"
#include "Globals.h"

namespace {

const float kDefaultFov = 45.0f * VNT_DEG_TO_RAD;

bool Finite(const D3DXVECTOR3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The nose of an object: its whole-model direction with z negated.
D3DXVECTOR3 Nose(const D3DXVECTOR3& vDirection) { return D3DXVECTOR3(vDirection.x, vDirection.y, -vDirection.z); }

void PlayerProjection(float fFovDivisor) {
  if (!g_pPlayer) return;
  SetViewProjection(g_pPlayer->fViewFov / fFovDivisor, g_pPlayer->fViewAspect, g_pPlayer->fViewNear,
                    2.0f * g_pPlayer->fViewFar);
}

void ScrollWithCamera(CGameApp* pApp) {
  if (!g_pLandTiles[4]) return;
  D3DXVECTOR3 E, C;
  g_Control.GetCamera(&E, nullptr, nullptr);
  g_pLandTiles[4]->GetTransform(&C, nullptr, nullptr, nullptr, nullptr);
  if (E.z < C.z - 500.0f) pApp->ScrollTerrain(SCROLL_SOUTH);
  if (E.z > C.z + 500.0f) pApp->ScrollTerrain(SCROLL_NORTH);
  if (E.x < C.x - 500.0f) pApp->ScrollTerrain(SCROLL_WEST);
  if (E.x > C.x + 500.0f) pApp->ScrollTerrain(SCROLL_EAST);
}

void HiddenSwitches() {
  if (!g_Input.KeyRepeat(DIK_LCONTROL) || !g_Input.KeyRepeat(DIK_LMENU)) return;
  if (g_Input.KeyRepeat(DIK_F11)) g_bMirror = !g_bMirror;
  if (g_Input.KeyRepeat(DIK_F12)) g_bMissileCameraAllowed = !g_bMissileCameraAllowed;
  if (g_Input.KeyRepeat(DIK_K)) g_bKillAll = 1;
  if (g_Input.KeyRepeat(DIK_N)) g_bNoAmmoUse = !g_bNoAmmoUse;
  if (g_Input.KeyRepeat(DIK_H)) g_bStrongArmor = !g_bStrongArmor;
}

void DrawMirror() {
  const int iSurface = g_Textures.Find("RS");
  // A target that cannot begin gets nothing drawn, and nothing ended.
  if (iSurface < 0 || g_Textures.BeginRenderToSurface(iSurface, true) != VNT_OK) return;
  g_Control.SetOption(VNT_OPTION_CAMERAMODE, VNT_CAMERA_MATRIX, 0);
  g_Control.RotateCamera(2, 180.0f * VNT_DEG_TO_RAD);
  g_Control.SetOption(VNT_OPTION_CAMERAMODE, VNT_CAMERA_ANGLES, 0);
  g_Control.BuildFrustum(nullptr, nullptr);
  g_Scene.Draw(VNT_MASK_MODEL | VNT_MASK_BILLBOARD | VNT_MASK_OBJECT, 0);
  g_Textures.BeginRenderToSurface(iSurface, false);
}

void LockOnBox() {
  if (g_iEnemiesLeft == 0 || !g_pPlayer) {
    g_imgAim1.bVisible = FALSE;
    return;
  }
  SetViewProjection(40.0f * VNT_DEG_TO_RAD, g_pPlayer->fViewAspect, 10.0f, 2.0f * g_pPlayer->fViewFar);
  g_pLockOnTarget = nullptr;
  g_fLockOnScore = 99999.0f;
  g_Scene.pfnVisitor = FindLockOnTarget;
  g_Scene.ForEach(0);
  // No target found: no box.
  if (!g_pLockOnTarget) {
    g_imgAim1.bVisible = FALSE;
    return;
  }
  D3DXVECTOR3 vTarget(0, 0, 0);
  g_pLockOnTarget->GetFrameInfo(VNT_WHOLE_MODEL, &vTarget, nullptr, nullptr, nullptr, nullptr);
  // Tested against the view just set, whatever was drawn last (the rear
  // mirror's view, when it is on).
  g_Control.BuildFrustum(nullptr, nullptr);
  const D3DXVECTOR3* pPixel = g_Control.ConvertPoint(&vTarget, 1, FALSE);
  if (pPixel && Finite(*pPixel) && std::fabs(pPixel->x) < 1.0e6f && std::fabs(pPixel->y) < 1.0e6f &&
      g_Control.IsPointInFrustum(&vTarget, nullptr)) {
    g_imgAim1.SetPosition(static_cast<int>(pPixel->x - 7.0f), static_cast<int>(pPixel->y - 7.0f), 0, 0);
    g_imgAim1.bVisible = TRUE;
  } else {
    g_imgAim1.bVisible = FALSE;
  }
}

// The camera hides at most one model; the one it hid before is shown again
// when the view ends or turns to another.
void HideForView(CVantorModel* pModel) {
  if (g_pHiddenByView && g_pHiddenByView != pModel) g_pHiddenByView->bVisible = 1;
  g_pHiddenByView = pModel;
  if (pModel) pModel->bVisible = 0;
}

void PlaceGameCamera() {
  CPlane* pFollowed = nullptr;
  D3DXVECTOR3 P(0, 0, 0), D(0, 0, 0);
  bool bMissileView = false;
  if (g_bMissileCamera) {
    g_imgAim2.bVisible = TRUE;
    if (g_pCameraMissile) {
      HideForView(g_pCameraMissile);
      g_pCameraMissile->GetFrameInfo(VNT_WHOLE_MODEL, &P, &D, nullptr, nullptr, nullptr);
      const DIMOUSESTATE& m = g_Input.m_MouseState;
      g_pCameraMissile->Transform(VNT_WHOLE_MODEL, -m.lY * 0.001f, m.lX * 0.001f, 0.0f, VNT_ROTATE,
                                  VNT_TRANSFORM_ANGLES);
      g_vMissileCameraPos = P;
      g_vMissileCameraDir = D;
      bMissileView = true;
    } else if (D3DXVec3Length(&g_vMissileCameraDir) > 0.0f && Finite(g_vMissileCameraDir)) {
      HideForView(nullptr);
      P = g_vMissileCameraPos - 10.0f * Nose(g_vMissileCameraDir);
      D = g_vMissileCameraDir;
      bMissileView = true;
    }
    // With no missile ever followed there is nothing to look along: the
    // camera follows the player as before.
    if (bMissileView) g_bAimView = 1;
  }
  if (!bMissileView) {
    g_imgAim1.bVisible = FALSE;
    if (!g_bMissileCamera) g_imgAim2.bVisible = FALSE;
    pFollowed = FollowedAircraft();
    if (!pFollowed) return;
    pFollowed->GetFrameInfo(VNT_WHOLE_MODEL, &P, &D, nullptr, nullptr, nullptr);
  }

  D3DXVECTOR3 vEye, vLookAt;
  ViewFrom(P, D, pFollowed ? pFollowed->fScale : 1.0f, g_bAimView != 0, &vEye, &vLookAt);
  PlaceCamera(vEye, vLookAt);
  if (g_bAimView) {
    g_imgCrosshair.SetPosition(VNT_ALIGN_CENTER_X, VNT_ALIGN_CENTER_Y, 0, 0);
    if (!bMissileView) {
      g_imgCrosshair.bVisible = TRUE;
      HideForView(pFollowed);
      PlayerProjection(g_fZoom);
    }
  } else {
    g_imgCrosshair.bVisible = FALSE;
    g_fZoom = 1.0f;
    HideForView(nullptr);
    pFollowed->bVisible = 1;
    PlayerProjection(1.0f);
  }
  g_Control.ApplyCamera();
  if (bMissileView) LockOnBox();
}

}  // namespace

void SetViewProjection(float fFov, float fAspect, float fNear, float fFar) {
  if (!(fFov > 0.0f && fFov < VNT_PI)) fFov = kDefaultFov;
  if (!(fAspect > 0.0f && std::isfinite(fAspect))) fAspect = 1.0f;
  if (!(fNear > 0.0f && std::isfinite(fNear))) fNear = 1.0f;
  if (!(fFar > fNear && std::isfinite(fFar))) fFar = fNear + 1.0f;
  g_Control.SetProjection(fFov, fAspect, fNear, fFar);
}

CPlane* FollowedAircraft() {
  if (!g_bEnemyView) return g_pPlayer;
  g_pNearestEnemy = nullptr;
  g_fNearestDistance = 99999.0f;
  g_Scene.pfnVisitor = FindNearestEnemy;
  g_Scene.ForEach(0);
  return g_pNearestEnemy ? g_pNearestEnemy : g_pPlayer;
}

void ViewFrom(const D3DXVECTOR3& P, const D3DXVECTOR3& D, float fScale, bool bAim, D3DXVECTOR3* pEye,
              D3DXVECTOR3* pLookAt) {
  const D3DXVECTOR3 F = Nose(D);
  if (bAim) {
    *pEye = P - 5.0f * F;
    *pLookAt = *pEye + F;
  } else {
    *pEye = P - 30.0f * F + D3DXVECTOR3(0, 5.0f * fScale, 0);
    *pLookAt = P;
  }
}

void ListenFrom(const D3DXVECTOR3& vEye, const D3DXVECTOR3& vLookAt) {
  const D3DXVECTOR3 vFront = vLookAt - vEye;
  if (!Finite(vEye) || !Finite(vFront) || !(D3DXVec3Length(&vFront) > 0.0f)) return;
  g_Audio.SetListener(VNT_LISTENER_POSITION, vEye.x, vEye.y, vEye.z);
  g_Audio.SetListener(VNT_LISTENER_FRONT, vFront.x, vFront.y, vFront.z);
}

void PlaceCamera(const D3DXVECTOR3& vEye, const D3DXVECTOR3& vLookAt) {
  D3DXVECTOR3 vDir = vLookAt - vEye;
  const float fLength = D3DXVec3Length(&vDir);
  if (!Finite(vEye) || !Finite(vLookAt) || !(fLength > 0.0f) || !std::isfinite(fLength)) return;
  D3DXVECTOR3 vTarget = vLookAt;
  D3DXVECTOR3 vSide;
  D3DXVec3Cross(&vSide, &g_Control.vUp, &vDir);
  if (D3DXVec3Length(&vSide) <= 1.0e-6f * fLength) vTarget.z += 1.0e-3f * fLength;
  g_Control.SetCamera(&vEye, &vTarget);
}

int CGameApp::FrameMove() {
  // Everything the tick does to the sound is heard at once, at its end.
  g_Audio.BeginUpdate();
  if (g_iIntroCountdown != 0) --g_iIntroCountdown;
  if (g_bMirror) DrawMirror();
  g_MapBlips.Update();

  g_Input.UpdateKeyLatches();
  g_Input.Update(VNT_INPUT_KEYBOARD | VNT_INPUT_MOUSE);
  if (g_Input.KeyRepeat(DIK_ESCAPE)) g_bQuitPrompt = !g_bQuitPrompt;
  HiddenSwitches();
  if (g_Input.KeyRepeat(DIK_R)) StartStage();

  g_ShotPool.Update();
  ScrollWithCamera(this);
  g_Scene.FrameMove(0, VNT_MASK_MODEL | VNT_MASK_OBJECT, 0);

  const BYTE bAimView = g_bAimView;
  PlaceGameCamera();
  g_bAimView = bAimView;

  g_Scene.FrameMove(0, VNT_MASK_BILLBOARD, 0);
  g_DebrisPool.Update();
  g_RadarBlips.Update();
  g_SplashPool.Update();

  D3DXVECTOR3 vEye, vLookAt;
  g_Control.GetCamera(&vEye, nullptr, &vLookAt);
  ListenFrom(vEye, vLookAt);
  g_Lights.Update();
  g_Scene.RemoveDead();
  g_Audio.CommitUpdate();
  return VNT_OK;
}
