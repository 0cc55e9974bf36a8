// The gun, its bullets' hits and the damage they do.
#include "Gun.h"

#include <climits>
#include <cmath>
#include <new>

#include "Globals.h"

namespace {

// A failed allocation gives null rather than an exception; Draw tests for that and leaves the
// lines out.
D3DCOLOR* NewColors() {
  D3DCOLOR* p = new (std::nothrow) D3DCOLOR[GUN_COLORS];
  if (p)
    for (int k = 0; k < GUN_COLORS; ++k) p[k] = (k % 2 == 0) ? 0xffff0000 : 0xffffffff;
  return p;
}

D3DXVECTOR3 PositionOf(CVantorModel* pModel) {
  D3DXVECTOR3 v(0, 0, 0);
  pModel->GetFrameInfo(VNT_WHOLE_MODEL, &v, nullptr, nullptr, nullptr, nullptr);
  return v;
}

}  // namespace

int SaturateToInt(float f) {
  if (std::isnan(f)) return 0;
  // Casting a float outside the int range is undefined, so both ends are tested first. The bound
  // is 2 to the 31st because a float cannot hold INT_MAX exactly.
  if (f >= 2147483648.0f) return INT_MAX;
  if (f <= -2147483648.0f) return INT_MIN;
  return static_cast<int>(f);
}

// With 100 hit points, armor 0.25 and damage 10 the hit is 7.5, truncated to 7, and 93 remain.
int HitPointsAfterBullet(int iHitPoints, float fArmor, float fDamage) {
  const float fHit = (1.0f - fArmor) * fDamage;
  if (!std::isfinite(fHit) || fHit <= 0.0f) return iHitPoints;
  const int iDamage = SaturateToInt(fHit);
  // iDamage is never negative here, so INT_MIN + iDamage cannot overflow, whereas the plain
  // subtraction could.
  return iHitPoints < INT_MIN + iDamage ? INT_MIN : iHitPoints - iDamage;
}

void HitByBullet(CPlane* pPlane, float fGunDamage) {
  pPlane->iHitPoints = HitPointsAfterBullet(pPlane->iHitPoints, pPlane->fArmor, fGunDamage);
  if (pPlane->iType == 0) {
    g_iHitFlash = 3;
  } else {
    bool bFar = false;
    // Without a player there is no distance to measure: bFar stays false and only personality 4
    // goes into pursuit.
    if (g_pPlayer) {
      const D3DXVECTOR3 vEnemy = PositionOf(pPlane), vPlayer = PositionOf(g_pPlayer);
      bFar = Distance(&vEnemy, &vPlayer) > pPlane->fViewFar;
    }
    if (bFar || pPlane->iPersonality == 4) pPlane->iState = PLANE_PURSUIT;
  }
  if (pPlane->bInvisible) {
    pPlane->bInvisible = false;
    pPlane->bVisible = 1;
  }
  if (pPlane->iHitPoints <= 0) {
    // Negating INT_MIN would overflow, hence the special case. The draw widens with the overkill:
    // at 0 to 4 points below zero it cannot exceed 4, so a moving aircraft falls, while at 100
    // below most draws mean death at once unless it is already falling.
    const int iBelow = pPlane->iHitPoints == INT_MIN ? INT_MAX : -pPlane->iHitPoints;
    const int r = RandomInt(0, iBelow);
    if (r <= 4 && pPlane->fSpeed != 0.0f) {
      pPlane->bFalling = true;
      pPlane->iBurnTicks = 0;
    } else if (!pPlane->bFalling) {
      pPlane->bDead = 1;
      pPlane->iDeathCause = DEATH_SHOTDOWN;
    }
  }
}

CGun::CGun() : Colors(NewColors()), bFromEnemy(FALSE), fGunDamage(0.0f), bRetired(FALSE) {}

CGun::~CGun() { delete[] Colors; }

CGun::CGun(const CGun& other)
    : CVantorPointSprite(other),
      Colors(NewColors()),
      Bullets(other.Bullets),
      bFromEnemy(other.bFromEnemy),
      fGunDamage(other.fGunDamage),
      bRetired(other.bRetired) {}

VNTRESULT CGun::Draw(const D3DXVECTOR3*) {
  D3DXVECTOR3* pPoints = nullptr;
  // Tails stay at even and heads at odd positions: pairs die together.
  const unsigned int n = Bullets.Collect(&pPoints, nullptr, nullptr);
  g_Control.SetOption(VNT_OPTION_BLEND, 3, 0);
  // No bullet, no line list to draw.
  if (n >= 2 && n <= GUN_COLORS && pPoints && Colors)
    g_Control.DrawVertices(pPoints, Colors, n, VNT_DRAW_3D | VNT_DRAW_LINES, 1.0f);
  SetParameters(0xffffffff, 8.0f, 0, FALSE, 1.0f, 0.0f, 0.0f, 0.0f, 64.0f);
  g_Control.SetOption(VNT_OPTION_BLEND, 6, 0);
  return VNT_OK;
}

void CGun::Frame() {
  // The bullets are updated before the count is read, so a retired gun can finish in the same tick
  // as its last bullet.
  Bullets.Update();
  CVantorPointSprite::Frame();
  if (bRetired && Bullets.dwCount == 0) bFinished = TRUE;
}

void CGun::Create() {
  Bullets.Create(GUN_COLORS, true, false);
  Bullets.bFromEnemy = bFromEnemy;
  Bullets.fGunDamage = fGunDamage;
}
