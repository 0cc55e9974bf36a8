// An aircraft's tick: input or AI, flight, ground and water, radar and map
// blips, laser, environment map, collisions.
#include <algorithm>
#include <climits>
#include <cmath>

#include "Callbacks.h"
#include "Globals.h"
#include "Hud.h"
#include "Plane.h"

namespace {

const float kLevelBank = 0.03f;
const float kLevelFrame = 0.003f;
const float kMouseTurn = 0.000005f;

// One step of levelling an angle toward 0 (the bank, a frame's deflection):
// the rotation to apply, and the angle left.
float LevelStep(float* pAngle, float fStep) {
  float fTurn = 0.0f;
  if (std::fabs(*pAngle) < fStep) {
    fTurn -= *pAngle;
    *pAngle = 0.0f;
  }
  if (*pAngle > 0) {
    fTurn -= fStep;
    *pAngle -= fStep;
  }
  if (*pAngle < 0) {
    fTurn += fStep;
    *pAngle += fStep;
  }
  return fTurn;
}

bool MouseButton(int i) { return (g_Input.m_MouseState.rgbButtons[i] & 0x80) != 0; }

// The missile counter red while the launcher cools down, green when ready;
// only a change rebuilds its digits.
void ShowMissileCooldown(bool bCooling) {
  const D3DCOLOR dwColor = bCooling ? 0xffff0000 : 0xff00ff00;
  CVantorImage& img = g_imgMissiles;
  const bool bDigits = (img.dwFlags & VNT_IMAGE_GROUP) && img.dwDigits && img.pChild[0];
  const D3DCOLOR dwNow = bDigits ? img.pChild[0]->dwColor : img.dwColor;
  if (dwNow != dwColor || !bDigits) img.SetColor(dwColor);
}

}  // namespace

void CPlane::PlayerInput() {
  if (g_bStrongArmor) fArmor = 0.8f;
  if (!g_bMissileCamera) {
    // Command multiplies by the agility once more: the turn rate grows with
    // its square.
    const LONG lX = g_Input.m_MouseState.lX, lY = g_Input.m_MouseState.lY;
    if (lY != 0) {
      const float v = static_cast<float>(g_bReverseMouse ? lY : -lY);
      Command(PLANE_CMD_PITCH, v * fAgility * kMouseTurn);
    }
    if (lX != 0) Command(PLANE_CMD_YAW, static_cast<float>(lX) * fAgility * kMouseTurn);
  }
  if (g_Input.KeyRepeat(DIK_D)) Command(PLANE_CMD_SLIDE, fXRatio * fSpeed + fXBase);
  if (g_Input.KeyRepeat(DIK_A)) Command(PLANE_CMD_SLIDE, -(fXRatio * fSpeed) - fXBase);
  if (g_Input.KeyRepeat(DIK_W)) Command(PLANE_CMD_ACCELERATE, 0);
  if (g_Input.KeyRepeat(DIK_S)) Command(PLANE_CMD_DECELERATE, 0);
  if (MouseButton(0)) Command(PLANE_CMD_GUN, 0);
  if (MouseButton(1)) Command(PLANE_CMD_MISSILE, 0);
  if (g_Input.KeyRepeat(DIK_SPACE)) g_bAimView = !g_bAimView;
  if (g_Input.KeyRepeat(DIK_LSHIFT)) {
    g_fZoom *= 2.0f;
    if (g_fZoom >= 8.0f) g_fZoom = 1.0f;
  }
  if (g_Input.KeyRepeat(DIK_Q)) {
    if (g_bEnemyView) {
      g_bEnemyView = 0;
    } else {
      g_bEnemyView = 1;
      g_bMissileCamera = 0;
    }
  }
  if (MouseButton(1)) {
    if (g_iMissileButtonTicks < INT_MAX) ++g_iMissileButtonTicks;
    if (g_iMissileButtonTicks > 5 && g_bMissileCameraAllowed) {
      g_bMissileCamera = 1;
      g_bEnemyView = 0;
    }
  } else {
    g_bMissileCamera = 0;
    g_iMissileButtonTicks = 0;
  }
  g_bBattleMap = g_Input.KeyRepeat(DIK_TAB) ? TRUE : FALSE;
}

// Ground or water under the aircraft at fLevel: an enemy in control is set
// back on it and pulls up; the player, or a falling enemy, dies of it.
void CPlane::KeepAbove(D3DXVECTOR3* P, float fLevel, int iCause) {
  if (!(P->y < fLevel)) return;
  if (iType != 0 && !bFalling) {
    P->y = fLevel;
    SetPosDir(P, nullptr);
    if (iPitchTicks != PLANE_HOLD) {
      iPitchCommand = 3;
      iPitchTicks = 5;
    }
  } else {
    bDead = 1;
    iDeathCause = iCause;
  }
}

void CPlane::AddBlips() { AddEnemyBlips(this); }

void CPlane::KeepInsideMap() {
  D3DXVECTOR3 P = Position();
  const float fX = 500.0f * static_cast<float>(MapWidth), fZ = 500.0f * static_cast<float>(MapHeight);
  bool bOut = false;
  if (P.x > fX || P.x < -fX) {
    P.x = std::clamp(P.x, -fX, fX);
    bOut = true;
  }
  if (P.z > fZ || P.z < -fZ) {
    P.z = std::clamp(P.z, -fZ, fZ);
    bOut = true;
  }
  if (!bOut) return;
  bOutOfMap = true;
  // An enemy only learns it: its AI turns it back.
  if (iType == 0) SetPosDir(&P, nullptr);
}

namespace {

// A chrome aircraft that nobody sees keeps its last environment and renders
// it afresh this often, so that it never shows a stale one for long when it
// comes into view; the hidden ones take their turns on different ticks.
const int kHiddenEnvMapTicks = 8;

// Ticks between renders of a seen chrome aircraft's environment, by the
// aircraft's size on screen (fSize: its box's diagonal): every tick while it
// is large; a small one's reflection is a few pixels of sky and ground, and
// its lag of a tick or three shows nothing.
int SeenEnvMapInterval(float fSize, const D3DXVECTOR3& vAt) {
  if (!g_pPlayer || !(fSize > 0.0f)) return 1;
  D3DXVECTOR3 vEye;
  g_Control.GetCamera(&vEye, nullptr, nullptr);
  const D3DXVECTOR3 vTo = vAt - vEye;
  const float fDistance = D3DXVec3Length(&vTo);
  int iWidth = 0, iHeight = 0;
  g_Control.GetOption(VNT_OPTION_DISPLAYSIZE, &iWidth, &iHeight);
  const float fTan = std::tan(g_pPlayer->fViewFov / std::max(g_fZoom, 1.0f) * 0.5f);
  if (!(fDistance > 0.0f) || !(fTan > 0.0f) || iHeight <= 0) return 1;
  const float fPixels = fSize * 0.5f * static_cast<float>(iHeight) / (fTan * fDistance);
  if (!(fPixels < 96.0f)) return 1;
  return fPixels >= 32.0f ? 2 : 4;
}

}  // namespace

// The six faces cost as much as a frame of their own: they are rendered while
// the aircraft was drawn in the last frames (the main view or the rear
// mirror), on every tick while it is large on screen as the design renders
// them, and otherwise only now and then.
bool CPlane::EnvMapDue(int iSeenEvery) const {
  if (iEnvMapAge < 0) return true;
  if (g_dwFrames - dwDrawnFrame <= 1) return iEnvMapAge >= iSeenEvery;
  return iEnvMapAge >= kHiddenEnvMapTicks;
}

void CPlane::FireLaser() {
  if (Laser.pMesh) {
    Laser.pMesh->Release();
    Laser.pMesh = nullptr;
  }
  iLaser = std::min(iLaser + 5, 255);
  const D3DCOLOR dwColor = D3DCOLOR_ARGB(255, iLaser, iLaser, 255);
  Laser.CreateBillboard(nullptr, 0.5f, 2000.0f, dwColor, 1.0f, 1.0f, 2, 2,
                        VNT_BILLBOARD_LINE | VNT_BILLBOARD_NOZ | VNT_BILLBOARD_ADDITIVE);
  const D3DXVECTOR3 S = Position(), F = Forward();
  const D3DXVECTOR3 vEnd = S + 3000.0f * F;
  Laser.SetLine(&S, &vEnd, 0);
  Laser.Frame();
  if (iLaser > 50 && g_pPlayer->pBoxMin && g_pPlayer->pBoxMax) {
    const D3DXVECTOR3 Q = g_pPlayer->Position();
    const D3DXVECTOR3 vMin = Q + *g_pPlayer->pBoxMin, vMax = Q + *g_pPlayer->pBoxMax;
    if (D3DXBoxBoundProbe(&vMin, &vMax, &S, &F)) {
      g_iHitFlash = 3;
      --g_pPlayer->iHitPoints;
      if (g_pPlayer->iHitPoints <= 0) {
        g_pPlayer->bDead = 1;
        g_pPlayer->iDeathCause = DEATH_SHOTDOWN;
      }
    }
  }
}

void CPlane::Collide(const D3DXVECTOR3& vMin, const D3DXVECTOR3& vMax) {
  g_Scene.pfnPickFilter = FilterShotTarget;
  const float y = Position().y;
  const D3DXVECTOR3 a(vMin.x, y, vMin.z), b(vMax.x, y, vMax.z);
  VNT_COLLISION_RESULT hit = {};
  if (g_Scene.Collision(&a, &b, &hit, static_cast<DWORD>(iType)) != 1 || !hit.pNode) return;
  if (hit.pNode->dwType == VNT_NODE_MODEL) {
    CPlane* pOther = NodePlane(hit.pNode);
    if (!pOther || pOther == this) return;
    // Each loses 1000 times the other's scale; computed in float and kept
    // inside int.
    pOther->iHitPoints = TruncToInt(static_cast<float>(pOther->iHitPoints) - 1000.0f * fScale);
    iHitPoints = TruncToInt(static_cast<float>(iHitPoints) - 1000.0f * pOther->fScale);
    if (pOther->iHitPoints <= 0) {
      pOther->bDead = 1;
      pOther->iDeathCause = DEATH_COLLISION;
    }
    if (iHitPoints <= 0) {
      bDead = 1;
      iDeathCause = DEATH_COLLISION;
    }
  } else if (hit.pNode->dwType == VNT_NODE_BILLBOARD) {
    // The terrain: this aircraft's end, whoever it is.
    iHitPoints = 0;
    bDead = 1;
    iDeathCause = DEATH_GROUND;
  }
}

void CPlane::PlaceEngineSound(const D3DXVECTOR3& P) const {
  // The player hears its own engine at full level within 50 units.
  if (iType == 0)
    PlaceSound(iEngineSound, P, 0.0f, 50.0f);
  else
    PlaceSound(iEngineSound, P, 30.0f, 400.0f);
}

VNTRESULT CPlane::Update() {
  if (!g_pPlayer) return VNT_OK;
  if (iGunCooldown > 0) --iGunCooldown;
  if (iMissileCooldown > 0) --iMissileCooldown;
  if (iType == 0) {
    // No missile while the camera follows one.
    if (g_bMissileCamera) ++iMissileCooldown;
    ShowMissileCooldown(iMissileCooldown != 0);
  }
  bSteered = false;

  if (iType != 0) {
    if (g_bKillAll) {
      bDead = 1;
      iDeathCause = DEATH_SHOTDOWN;
      return VNT_OK;
    }
    RunCommands();
  } else {
    PlayerInput();
  }

  D3DXVECTOR3 P = Position();
  const D3DXVECTOR3 F = Forward();
  KeepAbove(&P, 0.0f, DEATH_GROUND);
  // A stage without water has a negative level: a crash below the ground
  // there is no splash.
  if (fWaterLevel >= 0.0f) KeepAbove(&P, fWaterLevel, DEATH_WATER);

  PlaceEngineSound(P);

  if (!bSteered) {
    const float fRoll = LevelStep(&fBank, kLevelBank);
    if (fRoll != 0.0f) Transform(VNT_WHOLE_MODEL, 0, 0, fRoll, VNT_ROTATE, VNT_TRANSFORM_ANGLES);
    if (szRudder) {
      const float fTurn = LevelStep(&fRudder, kLevelFrame);
      if (fTurn != 0.0f) Transform(szRudder, 0, fTurn, 0, VNT_ROTATE, 0);
    }
    if (szElevator) {
      const float fTurn = LevelStep(&fElevator, kLevelFrame);
      if (fTurn != 0.0f) Transform(szElevator, fTurn, 0, 0, VNT_ROTATE, 0);
    }
  }

  Transform(VNT_WHOLE_MODEL, 0, 0, -fSpeed, VNT_TRANSLATE, VNT_TRANSFORM_ANGLES);
  if (szPropeller) Transform(szPropeller, 0, 0, 1.5f, VNT_ROTATE, 0);

  if (iBurnTicks > 0) {
    g_DebrisPool.Add(&P, 40, nullptr, 0);
    --iBurnTicks;
    --iHitPoints;
    if (iHitPoints <= 0 && !bFalling) {
      bDead = 1;
      iDeathCause = DEATH_SHOTDOWN;
    }
    fSpeed = fMinSpeed;
  }
  if (bFalling) {
    g_SmokePool.Add(&P, 40, nullptr, 0);
    g_SmokePool.Update();
    if (F.y / fScale > -0.6f) Transform(VNT_WHOLE_MODEL, -0.005f, 0, 0, VNT_ROTATE, VNT_TRANSFORM_ANGLES);
    Transform(VNT_WHOLE_MODEL, 0, -0.1f, 0, VNT_TRANSLATE, 0);
  }
  // Above the ceiling the tick's move is undone, except in height.
  if (P.y > fMaxHeight) {
    const D3DXVECTOR3 vCeiling(P.x, fMaxHeight, P.z);
    SetPosDir(&vCeiling, nullptr);
  }

  if (iType != 0 && !bInvisible) AddBlips();
  KeepInsideMap();

  D3DXVECTOR3 vMin(0, 0, 0), vMax(0, 0, 0);
  const bool bBox = pBoxMin && pBoxMax;
  if (bBox) {
    vMin = TransformPoint(pBoxMin, false);
    vMax = TransformPoint(pBoxMax, false);
  }
  if (iType == 8 && iLaser != 255) FireLaser();
  if (iType == 5) {
    if (iEnvMapAge >= 0) ++iEnvMapAge;
    const D3DXVECTOR3 vDiagonal = vMax - vMin;
    const D3DXVECTOR3 vAt(matWorld._41, matWorld._42, matWorld._43);
    if (EnvMapDue(bBox ? SeenEnvMapInterval(D3DXVec3Length(&vDiagonal), vAt) : 1)) {
      EnvMapping.ClearObjects();
      EnvMapping.AddObject(g_Scene.Find(g_szSkyBoxNode));
      EnvMapping.AddObject(g_Scene.Find("Land 4"));
      EnvMapping.UpdateData(&matWorld);
      // The first render sets the aircraft's turn among the hidden ones.
      static int s_iNextTurn = 0;
      iEnvMapAge = iEnvMapAge < 0 ? s_iNextTurn++ % kHiddenEnvMapTicks : 0;
    }
  }
  if (bBox && (iType == 0 || bFalling)) Collide(vMin, vMax);
  return CVantorModel::Update();
}
