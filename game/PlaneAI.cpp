// The enemy AI and its terrain probe. Random draws are separate statements
// in the designed order, so that one seed gives one game.
#include <climits>
#include <cmath>

#include "Callbacks.h"
#include "Globals.h"
#include "Plane.h"

namespace {

// Patrol height and chase factor of each personality (its break-away and
// run-end distances are in the state code).
struct Personality {
  float fPatrolHeight;
  float fChase;
};

const Personality kPersonality[PLANE_PERSONALITIES] = {
    {50, 1.3f}, {55, 1.4f}, {30, 1.5f}, {45, 2.0f}, {35, 1.2f}, {60, 2.8f}, {70, 2.6f}, {40, 1.8f},
};

// The end of a run: pursuit again from this distance to the player (below
// 0: never), else another run of so many ticks.
struct RunEnd {
  float fPursueFrom;
  int iTicksLo, iTicksHi;
};

const RunEnd kRunEnd[PLANE_PERSONALITIES] = {
    {-1, 0, 0}, {200, 210, 300}, {400, 150, 320}, {180, 140, 155},
    {-1, 0, 0}, {130, 50, 80},   {5, 90, 100},    {300, 20, 60},
};

const float kAiTurn = 0.003f;

// An offset drawn z first, then y, then x; z and x with a random sign.
D3DXVECTOR3 DrawOffsetZYX(int iZLo, int iZHi, int iYLo, int iYHi, bool bYSign, int iXLo, int iXHi) {
  const int z = RandomInt(iZLo, iZHi, false, true);
  const int y = RandomInt(iYLo, iYHi, false, bYSign);
  const int x = RandomInt(iXLo, iXHi, false, true);
  return D3DXVECTOR3(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
}

D3DXVECTOR3 Normalised(const D3DXVECTOR3& v) {
  const float l = D3DXVec3Length(&v);
  return l > 0.0f ? v / l : D3DXVECTOR3(0, 0, 0);
}

D3DXVECTOR3 PlayerPosition() {
  return g_pPlayer ? g_pPlayer->Position() : D3DXVECTOR3(0, 0, 0);
}

// The aircraft's own position on the screen (projected coordinates) lies
// within fLimit of the centre lines.
bool NearSightLines(const D3DXVECTOR3& P, float fLimit) {
  const D3DXVECTOR3* p = g_Control.ConvertPoint(&P, 2, FALSE);
  return p && (std::fabs(p->x) < fLimit || std::fabs(p->y) < fLimit);
}

// Terrain between two points, in five pieces from vFrom toward vTo.
bool TerrainBetween(const D3DXVECTOR3& vFrom, const D3DXVECTOR3& vTo) {
  g_Scene.pfnPickFilter = FilterTerrain;
  const D3DXVECTOR3 vBack = 2.0f * vFrom - vTo;
  return g_Scene.CollisionSubsection(&vFrom, &vBack, 5, nullptr, 0) == 1;
}

}  // namespace

int CPlane::ProbeTerrain(int iMode) {
  g_Scene.pfnPickFilter = FilterTerrain;
  const D3DXVECTOR3 P = Position();
  const float L = fProbeLength;
  auto pick = [&](const D3DXVECTOR3& vLocal) {
    const D3DXVECTOR3 X = TransformPoint(&vLocal, false);
    return g_Scene.Collision(&P, &X, nullptr, 0) == 1;
  };
  switch (iMode) {
    case 0: return pick(D3DXVECTOR3(0, 0, -L)) ? 1 : 0;
    case 1: return pick(D3DXVECTOR3(5, 0, 0)) ? 1 : 0;
    case 2: return pick(D3DXVECTOR3(-5, 0, 0)) ? 1 : 0;
    case 3: return pick(D3DXVECTOR3(0, 50, -50)) ? 1 : 0;
    case 4: return pick(D3DXVECTOR3(0, -50, -50)) ? 1 : 0;
    case 10: return g_Scene.Collision(&P, &vTarget, nullptr, 0) == 1 ? 1 : 0;
    case 20: return TerrainBetween(P, vTarget) ? 1 : 0;
    case 100:
      // The escape search: the nearest free point ahead, right or left
      // first by a draw, then above.
      for (int k = 1; k <= 19; ++k) {
        const float fSide = static_cast<float>(k) * L / 15.0f;
        const D3DXVECTOR3 vRight(-fSide, 0, -L), vLeft(fSide, 0, -L);
        const int iFirst = RandomInt(0, 1);
        if (iFirst == 1) {
          if (!pick(vRight)) return 10 * k + 1;
          if (!pick(vLeft)) return 10 * k + 2;
        } else {
          if (!pick(vLeft)) return 10 * k + 2;
          if (!pick(vRight)) return 10 * k + 1;
        }
        if (!pick(D3DXVECTOR3(0, static_cast<float>(k) * L / 20.0f, -L))) return 10 * k + 3;
      }
      return -1;
    default:
      return 0;
  }
}

void CPlane::PitchFor(int iCode, int iTicks) {
  if (iPitchTicks == PLANE_HOLD) return;
  iPitchCommand = iCode;
  iPitchTicks = iTicks;
}

void CPlane::Throttle(int iDirection) {
  iThrottleCommand = iDirection;
  iThrottleTicks = 1;
}

void CPlane::Alert() {
  g_pAlerter = this;
  iState = PLANE_PURSUIT;
  g_bAlert = TRUE;
}

void CPlane::FaceAt(const D3DXVECTOR3& vDirection) {
  // A direction straight up or down has no heading, and none at all has no
  // angles: the aircraft then keeps its own.
  if (vDirection.x == 0.0f && vDirection.z == 0.0f) return;
  if (!std::isfinite(vDirection.x) || !std::isfinite(vDirection.y) || !std::isfinite(vDirection.z)) return;
  SetPosDir(nullptr, &vDirection);
}

DWORD CPlane::SteerTowards(const D3DXVECTOR3& vAim, bool bFaceAtOnce) {
  const D3DXVECTOR3 F = Forward();
  const D3DXVECTOR3 vTo = Normalised(vAim - Position());
  DWORD dwFlags = 0;
  // Nowhere to turn to (the aim is the aircraft's own position).
  if (vTo == D3DXVECTOR3(0, 0, 0)) return 0;
  const D3DXVECTOR3 N = *TurnTowards(&F, &vTo, fAgility * kAiTurn, fAgility * kAiTurn, 0, &dwFlags);
  if (dwFlags & VNT_TURN_PITCHUP) PitchFor(3, 1);
  if (dwFlags & VNT_TURN_PITCHDOWN) PitchFor(4, 1);
  if (dwFlags & VNT_TURN_YAWMINUS) SetCommand(1, 1);
  if ((dwFlags & VNT_TURN_YAWPLUS) && iYawTicks != PLANE_HOLD) {
    iYawCommand = 2;
    iYawTicks = 1;
  }
  const DWORD dwBoth = VNT_TURN_YAWREACHED | VNT_TURN_PITCHREACHED;
  if (bFaceAtOnce && ((dwFlags & dwBoth) == dwBoth || dwFlags == 0)) FaceAt(N);
  return dwFlags;
}

void CPlane::SideStep(int iFreeTicks, bool bRandomBlocked) {
  const int iSide = RandomInt(0, 1);
  const bool bBlocked = ProbeTerrain(iSide == 1 ? 1 : 2) != 0;
  int iTicks = iFreeTicks;
  if (bBlocked && bRandomBlocked) iTicks = RandomInt(5, 25);
  // Probe 1 looks toward local +x, where slide -1 goes; probe 2 toward -x.
  int iDirection;
  if (iSide == 1)
    iDirection = bBlocked ? 1 : -1;
  else
    iDirection = bBlocked ? -1 : 1;
  if (iSlideCommand == 0) {
    iSlideCommand = iDirection;
    iSlideTicks = iTicks;
  }
}

bool CPlane::SightBlocked() {
  // A laser aircraft fires through hills: its line of sight is always free.
  return iType != 8 && ProbeTerrain(20) != 0;
}

void CPlane::ThinkPursuit() {
  if (bOutOfMap) {
    bOutOfMap = false;
    if (!g_bAlert) {
      iState = PLANE_PATROL;
      return;
    }
  }
  const D3DXVECTOR3 P = Position();
  const D3DXVECTOR3 F = Forward();
  vTarget = PlayerPosition();
  const bool bBlocked = SightBlocked();
  D3DXVECTOR3 A = vTarget;
  if (bBlocked) A.y = P.y;  // close in level instead of through the hill
  const DWORD dwTurn = SteerTowards(A, true);

  const float d = Distance(&P, &vTarget);
  switch (iPersonality) {
    case 1:
      if (d < 150.0f) {
        const int z = RandomInt(3000, 6000, false, true);
        const int x = RandomInt(3000, 6000, false, true);
        vTarget = P + D3DXVECTOR3(static_cast<float>(x), 0, static_cast<float>(z));
        iRunTicks = RandomInt(240, 290);
        iState = PLANE_RUN;
      }
      break;
    case 2:
      if (d < 300.0f) {
        vTarget = P + 9000.0f * Normalised(P - A);
        vTarget.y = P.y;
        iRunTicks = RandomInt(150, 320);
        iState = PLANE_RUN;
      }
      break;
    case 3:
      if (d < 100.0f) {
        vTarget = P + DrawOffsetZYX(3000, 6000, 0, 600, true, 3000, 6000);
        iRunTicks = RandomInt(130, 170);
        iState = PLANE_RUN;
      }
      Throttle(1);
      break;
    case 4: {
      // Ambush: a jump to a point that sees the player.
      const int a = RandomInt(-300, 300);
      const int b = RandomInt(-300, 300);
      const int h = RandomInt(20, 80);
      const D3DXVECTOR3 C(P.x + static_cast<float>(b), static_cast<float>(h), P.z + static_cast<float>(a));
      if (!TerrainBetween(C, vTarget) && (d <= fRange || Distance(&C, &vTarget) <= d)) {
        SetPosDir(&C, nullptr);
        fSpeed = 0.0f;
        iState = PLANE_RUN;
      }
      break;
    }
    case 5:
      if (iManoeuvreTicks != 0) {
        --iManoeuvreTicks;
        Throttle(-1);
      } else if (d < 60.0f) {
        vTarget = A + 9000.0f * Normalised(A - P);
        const int y = RandomInt(-600, 900, false, true);
        vTarget.y = P.y + static_cast<float>(y);
        iRunTicks = RandomInt(190, 230);
        iState = PLANE_RUN;
        Throttle(1);
      } else {
        Throttle(1);
      }
      break;
    case 6:
      if (d < 5.0f) {
        vTarget = P + 9000.0f * F;
        iRunTicks = RandomInt(100, 130);
        iState = PLANE_RUN;
      }
      Throttle(1);
      break;
    case 7:
      if (d < 250.0f) {
        vTarget = P + 9000.0f * Normalised(P - A);
        const int y = RandomInt(-300, 700, false, true);
        vTarget.y = P.y + static_cast<float>(y);
        iRunTicks = RandomInt(140, 270);
        iState = PLANE_RUN;
      }
      Throttle(1);
      break;
    default:
      break;
  }

  // Fire control.
  bool bFire = true;
  if (iLaser == 255) {
    bFire = (dwTurn & VNT_TURN_YAWREACHED) && d < fRange && !bBlocked;
    if (!bFire) {
      fAgility = fAgilityBase;
      iLaser = 255;
    }
  }
  if (bFire) {
    if (iType == 8) fAgility = fAgilityBase * 0.05f;  // slow turning while lasing
    if (iPersonality == 2 || iPersonality == 5) Throttle(-1);
    if (iPersonality == 6) Throttle(1);
    if (iPersonality == 7) {
      Throttle(-1);
      if (NearSightLines(P, 0.03f)) bInSights = 1;
    }
    bGunCommand = true;
    iGunTicks = 50;
  }

  // Losing the player; an enemy chasing on another's alert keeps chasing.
  const float fSight = fViewFar;
  if (kPersonality[iPersonality].fChase * fSight < d) {
    if (g_pAlerter == this) {
      g_bAlert = FALSE;
      g_pAlerter = nullptr;
      iState = PLANE_PATROL;
    } else if (!g_bAlert) {
      iState = PLANE_PATROL;
    }
  }
  if (d < fSight && iState == PLANE_PURSUIT) Alert();
}

void CPlane::ThinkPatrol() {
  if (g_bAlert) {
    iState = PLANE_PURSUIT;
    return;
  }
  fAgility = fAgilityBase;
  iLaser = 255;
  const D3DXVECTOR3 P = Position();
  const D3DXVECTOR3 F = Forward();
  if (g_pCameraMissile && iPersonality != 4) {
    D3DXVECTOR3 M(0, 0, 0);
    g_pCameraMissile->GetFrameInfo(VNT_WHOLE_MODEL, &M, nullptr, nullptr, nullptr, nullptr);
    if (Distance(&M, &P) < fViewFar) {
      vInvestigate = PlayerPosition();
      iInvestigateTicks = 500;
    }
  }
  if (iInvestigateTicks != 0) {
    vTarget = vInvestigate;
    iState = PLANE_RUN;
    return;
  }
  if (RandomInt(1, 100) == 1) {
    const int t = RandomInt(3, 10);
    const int c = RandomInt(1, 6);
    SetCommand(c, t);
  }
  if (bOutOfMap) {
    // Back toward the map's centre.
    vTarget = D3DXVECTOR3(0, P.y, 0);
    iRunTicks = 100;
    iState = PLANE_RUN;
    return;
  }
  if (P.y > kPersonality[iPersonality].fPatrolHeight) {
    if (F.y > 0)
      PitchFor(4, 1);
    else if (RandomInt(1, 500) == 1)
      PitchFor(4, 1);
  }
  const D3DXVECTOR3 Q = PlayerPosition();
  if (g_pPlayer && Distance(&P, &Q) < fViewFar) Alert();
}

void CPlane::ThinkRun() {
  if (iInvestigateTicks != 0 && g_bAlert) {
    iState = PLANE_PURSUIT;
    return;
  }
  iLaser = 255;
  fAgility = fAgilityBase;
  const D3DXVECTOR3 P = Position();
  const D3DXVECTOR3 Q = PlayerPosition();
  const float d = Distance(&P, &Q);
  if (iInvestigateTicks > 1) {
    --iInvestigateTicks;
    if (g_pPlayer && d < fViewFar) {
      iInvestigateTicks = 0;
      Alert();
      return;
    }
  } else {
    if (iRunTicks > INT_MIN) --iRunTicks;  // personalities 0 and 4 count on below 0
    if (iRunTicks == 0) ThinkRunEnd(P, d);
    if (iInvestigateTicks == 1) {
      // The investigation ended without finding the player.
      iInvestigateTicks = 0;
      iState = PLANE_PATROL;
    }
  }

  switch (iPersonality) {
    case 2:
      Throttle(1);
      if (iSlideTicks == 0) SideStep(20, true);
      break;
    case 3:
      if (iPitchTicks == 0) {
        const int c = RandomInt(3, 4);
        if (ProbeTerrain(c) == 0) {
          const int t = RandomInt(30, 50);
          SetCommand(c, t);
        }
      }
      break;
    case 4: {
      // Sniping from where the jump ended.
      FaceAt(Q - P);
      g_Scene.pfnPickFilter = FilterTerrain;
      if (g_Scene.Collision(&Q, &P, nullptr, 0) == 0) {
        if (d < fRange) {
          bGunCommand = true;
          iGunTicks = 1;
        } else if (d > fRange) {
          iState = PLANE_PATROL;
        }
      }
      break;
    }
    case 5:
      Throttle(1);
      if (NearSightLines(P, 0.015f)) {
        ++iManoeuvreTicks;
        if (iManoeuvreTicks == 20 && g_pPlayer && g_pPlayer->fSpeed == g_pPlayer->fMaxSpeed && d < 100.0f) {
          const int c = RandomInt(1, 2);
          SetCommand(c, 20);  // a hard swerve
          iManoeuvreTicks = 400;
          iState = PLANE_PURSUIT;
        }
      }
      break;
    case 6:
      Throttle(1);
      break;
    case 7:
      Throttle(1);
      if (NearSightLines(P, 0.015f)) bInSights = 1;
      break;
    default:
      break;
  }
  if (iPersonality != 4) SteerTowards(vTarget, false);
}

void CPlane::ThinkRunEnd(const D3DXVECTOR3& P, float d) {
  const RunEnd& r = kRunEnd[iPersonality];
  if (r.fPursueFrom < 0) return;  // 0 and 4 stay in the run until something else changes it
  if (d >= r.fPursueFrom) {
    iState = PLANE_PURSUIT;
    return;
  }
  // Too close still: run on, some toward a new point.
  if (iPersonality == 3) vTarget = P + DrawOffsetZYX(0, 3000, -10, 10, false, 0, 3000);
  if (iPersonality == 6) vTarget = P + DrawOffsetZYX(0, 3000, 0, 1000, true, 0, 3000);
  iRunTicks = RandomInt(r.iTicksLo, r.iTicksHi);
}

void CPlane::ThinkDodge() {
  if (!bInSights) return;
  if ((iPersonality == 2 || iPersonality == 4 || iPersonality == 7) && iSlideTicks == 0) SideStep(20, false);
  if ((iPersonality == 4 || iPersonality == 7) && iPitchTicks == 0) {
    const int iUp = RandomInt(0, 1);
    if (iUp == 1) {
      if (ProbeTerrain(3) == 0)
        PitchFor(3, 20);
      else
        PitchFor(4, 15);
    } else {
      if (ProbeTerrain(4) == 0)
        PitchFor(4, 15);
      else
        PitchFor(3, 20);
    }
  }
  bInSights = 0;
}

void CPlane::Think() {
  if (iPersonality < 0 || iPersonality >= PLANE_PERSONALITIES) iPersonality = 0;
  bool bDecide = true;
  if (ProbeTerrain(0) != 0) {
    const int r = ProbeTerrain(100);
    if (r == -1) {
      PitchFor(3, 5);
      bDecide = false;
    } else {
      // A held turn (or climb) until the look-ahead is free.
      const int k = r / 10, m = r % 10;
      SetCommand(m, PLANE_HOLD);
      if (k > 8 && iPitchTicks != PLANE_HOLD) {
        iPitchCommand = 3;
        iPitchTicks = 4;
      }
      return;
    }
  }
  if (bDecide) {
    if (iYawTicks == PLANE_HOLD) iYawTicks = 0;
    if (iPitchTicks == PLANE_HOLD) iPitchTicks = 0;
    switch (iState) {
      case PLANE_PATROL: ThinkPatrol(); break;
      case PLANE_PURSUIT: ThinkPursuit(); break;
      case PLANE_RUN: ThinkRun(); break;
      default: break;
    }
  }
  ThinkDodge();
  if (Position().y < 20.0f) PitchFor(3, 1);
}
