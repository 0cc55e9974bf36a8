// Aircraft commands: manoeuvres and shots, and the timed commands of the AI.
#include <algorithm>
#include <cmath>

#include "Globals.h"
#include "Plane.h"

namespace {

const float kBankLimit = 0.6f;
const float kBankStep = 0.03f;
const float kFrameLimit = 0.1f;  // rudder and elevator deflection
const float kAiTurn = 0.003f;    // one tick of an AI yaw or pitch command

// A flash and a tracer pair at one muzzle.
void FireMuzzle(CPlane* pPlane, const D3DXVECTOR3& vMuzzle, const D3DXVECTOR3& V) {
  D3DXVECTOR3 M = pPlane->TransformPoint(&vMuzzle, false);
  if (!(pPlane->iType == 0 && g_bAimView)) CreateExplosion(&M, EXPLOSION_MUZZLE);
  const D3DXVECTOR3 vTail = M - V;
  pPlane->Gun.Bullets.Add(&vTail, 50, &V, 0);
  pPlane->Gun.Bullets.Add(&M, 50, &V, 0);
}

// One slot of the timed-command record, played as RunCommands does.
bool StepSlot(int* piCommand, int* piTicks) {
  if (*piCommand == 0) {
    *piTicks = 0;
    return false;
  }
  if (*piTicks == 0) {
    *piCommand = 0;
    return false;
  }
  if (*piTicks != PLANE_HOLD) --*piTicks;
  return true;
}

bool StepFlag(bool* pbCommand, int* piTicks) {
  if (!*pbCommand) return false;
  if (*piTicks == 0) {
    *pbCommand = false;
    return false;
  }
  if (*piTicks != PLANE_HOLD) --*piTicks;
  return true;
}

}  // namespace

void CPlane::Command(int iCode, float fValue) {
  switch (iCode) {
    case PLANE_CMD_SLIDE:
      bSteered = true;
      if (fValue > 0) {
        if (fBank < kBankLimit) {
          fBank += kBankStep;
          Transform(VNT_WHOLE_MODEL, 0, 0, kBankStep, VNT_ROTATE, VNT_TRANSFORM_ANGLES);
        }
      } else if (fBank > -kBankLimit) {
        fBank -= kBankStep;
        Transform(VNT_WHOLE_MODEL, 0, 0, -kBankStep, VNT_ROTATE, VNT_TRANSFORM_ANGLES);
      }
      // Along the aircraft's own x axis, keeping the height.
      Transform(VNT_WHOLE_MODEL, -fValue, 0, 0, VNT_TRANSLATE, VNT_TRANSFORM_ANGLES | VNT_TRANSFORM_KEEPY);
      break;

    case PLANE_CMD_YAW:
      Transform(VNT_WHOLE_MODEL, 0, fValue * fAgility, 0, VNT_ROTATE, VNT_TRANSFORM_ANGLES);
      bSteered = true;
      if (std::fabs(fBank) < kBankLimit) {
        const float t = fValue * 10.0f;
        Transform(VNT_WHOLE_MODEL, 0, 0, t, VNT_ROTATE, VNT_TRANSFORM_ANGLES);
        fBank += t;
      }
      if (std::fabs(fRudder) < kFrameLimit) {
        fRudder -= fValue;
        if (szRudder) Transform(szRudder, 0, -fValue, 0, VNT_ROTATE, 0);
      }
      break;

    case PLANE_CMD_PITCH: {
      if (bFalling) break;
      if (iType == 0) {
        // The player's pitch stays within about 31.6 degrees either way.
        const D3DXVECTOR3 F = Forward();
        if (fValue > 0 && DegToRad(30.0f * fScale) < F.y) break;
        if (fValue < 0 && DegToRad(-30.0f * fScale) > F.y) break;
      }
      Transform(VNT_WHOLE_MODEL, fValue * fAgility, 0, 0, VNT_ROTATE, VNT_TRANSFORM_ANGLES);
      bSteered = true;
      if (szElevator && std::fabs(fElevator) < kFrameLimit) {
        fElevator += fValue;
        Transform(szElevator, fValue, 0, 0, VNT_ROTATE, 0);
      }
      break;
    }

    case PLANE_CMD_ACCELERATE:
      fSpeed = std::min(fSpeed + fAcceleration, fMaxSpeed);
      break;

    case PLANE_CMD_DECELERATE:
      fSpeed = std::max(fSpeed - fAcceleration, fMinSpeed);
      break;

    case PLANE_CMD_GUN: {
      if (iGunCooldown != 0) break;
      if (iType == 0 && !g_bNoAmmoUse) {
        if (iAmmo <= 0) break;
        iAmmo = std::max(iAmmo - 2, 0);
        g_imgAmmo.SetNumber(iAmmo);
      }
      iGunCooldown = iCooldownTime1;
      if (iType == 8) {
        iLaser = 0;  // the update lights and fires it
        break;
      }
      const D3DXVECTOR3 P = Position(), F = Forward();
      D3DXVECTOR3 D = F / fScale;
      if (iType == 6) {
        const D3DXVECTOR3 vFlame = 5.0f * D;
        g_ShotPool.Add(&P, 40, &vFlame, 0);
        break;
      }
      // Placed first, then played.
      const int iSound = g_Audio.Find(szGunSound);
      if (iSound >= 0) {
        PlaceSound(iSound, P, 50.0f, 500.0f);
        g_Audio.Play(iSound, true);
      }
      // Spread: one draw per axis, x, y, z in that order.
      const int iSpreadX = RandomInt(iAim - 100, 100 - iAim);
      D.x += static_cast<float>(iSpreadX) * 0.0005f;
      const int iSpreadY = RandomInt(iAim - 100, 100 - iAim);
      D.y += static_cast<float>(iSpreadY) * 0.0005f;
      const int iSpreadZ = RandomInt(iAim - 100, 100 - iAim);
      D.z += static_cast<float>(iSpreadZ) * 0.0005f;
      D3DXVECTOR3 V = D * fDamage;
      if (iType == 0) V *= 2.0f;
      FireMuzzle(this, vGunA, V);
      if (DynamicLighting && OwnsLight()) {
        VNT_LIGHT_PARAMETER light = {};
        light.vPosition = P + 10.0f * F;
        light.iLife = 2;
        g_Lights.Set(iLight, VNT_LIGHT_POSITION | VNT_LIGHT_LIFE | VNT_LIGHT_KEEP, &light, true);
      }
      if (vGunB.x != 0 || vGunB.y != 0 || vGunB.z != 0) FireMuzzle(this, vGunB, V);
      break;
    }

    case PLANE_CMD_MISSILE:
      if (iMissileCooldown != 0) break;
      if (iType == 0 && !g_bNoAmmoUse) {
        if (iMissile <= 0) break;
        iMissile = std::max(iMissile - 1, 0);
        g_imgMissiles.SetNumber(iMissile);
      }
      iMissileCooldown = iCooldownTime2;
      LaunchMissile(this, iType != 0, fFollow, fDamage * 0.1f, iAim);
      break;

    default:
      break;
  }
}

void CPlane::SetCommand(int iCode, int iTicks) {
  switch (iCode) {
    case 1:
    case 2:
      if (iYawTicks != PLANE_HOLD) {
        iYawCommand = iCode;
        iYawTicks = iTicks;
      }
      break;
    case 3:
    case 4:
      if (iPitchTicks != PLANE_HOLD) {
        iPitchCommand = iCode;
        iPitchTicks = iTicks;
      }
      break;
    case 5:
    case 6:
      iThrottleCommand = iCode == 5 ? 1 : -1;
      iThrottleTicks = iTicks;
      break;
    case 7:
      bGunCommand = true;
      iGunTicks = iTicks;
      break;
    case 8:
      bMissileCommand = true;
      iMissileTicks = iTicks;
      break;
    case 9:
    case 10:
      if (iSlideCommand == 0) {
        iSlideCommand = iCode == 9 ? -1 : 1;
        iSlideTicks = iTicks;
      }
      break;
    default:
      break;
  }
}

void CPlane::RunCommands() {
  Think();

  if (iYawCommand == 1 || iYawCommand == 2 || iYawCommand == 0) {
    if (StepSlot(&iYawCommand, &iYawTicks)) Command(PLANE_CMD_YAW, iYawCommand == 1 ? -kAiTurn : kAiTurn);
  }
  if (iPitchCommand == 3 || iPitchCommand == 4 || iPitchCommand == 0) {
    if (StepSlot(&iPitchCommand, &iPitchTicks)) Command(PLANE_CMD_PITCH, iPitchCommand == 3 ? kAiTurn : -kAiTurn);
  }
  if (iThrottleCommand == 1 || iThrottleCommand == -1 || iThrottleCommand == 0) {
    if (StepSlot(&iThrottleCommand, &iThrottleTicks))
      Command(iThrottleCommand == 1 ? PLANE_CMD_ACCELERATE : PLANE_CMD_DECELERATE, 0);
  }
  if (iSlideCommand == 1 || iSlideCommand == -1 || iSlideCommand == 0) {
    if (StepSlot(&iSlideCommand, &iSlideTicks)) {
      const float fStep = fXRatio * fSpeed;
      Command(PLANE_CMD_SLIDE, iSlideCommand == 1 ? fStep + fXBase : -fStep - fXBase);
    }
  }

  if (bGunCommand && iGunTicks == 0) {
    // The missile slot waits for the next tick.
    bGunCommand = false;
    return;
  }
  if (StepFlag(&bGunCommand, &iGunTicks)) {
    Command(PLANE_CMD_GUN, 0);
    // Rolled on every gun tick, whether or not the cooldown let it fire.
    if (RandomInt(0, iReactivity) == 0) {
      bMissileCommand = true;
      iMissileTicks = 1;
    }
  }
  if (StepFlag(&bMissileCommand, &iMissileTicks)) Command(PLANE_CMD_MISSILE, 0);
}

void CPlane::ClearCommands() {
  iYawCommand = iPitchCommand = iThrottleCommand = iSlideCommand = 0;
  bGunCommand = bMissileCommand = false;
  iYawTicks = iPitchTicks = iThrottleTicks = iSlideTicks = iGunTicks = iMissileTicks = 0;
}
