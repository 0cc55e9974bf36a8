// CGun: an aircraft's machine gun, a point-sprite object of its own in the
// scene (an unnamed object node pointing into its aircraft) that owns the
// aircraft's tracer bullets and draws them as short red-to-white lines.
#pragma once

#include "Pools.h"
#include "VantorPointSprite.h"

class CPlane;

#define GUN_COLORS 100  // two per bullet, as many as the pool has slots

class CGun : public CVantorPointSprite {
 public:
  // Allocates Colors (red for even entries, white for odd).
  CGun();
  ~CGun() override;
  // A copy gets its own colour table and bullet pool.
  CGun(const CGun& other);
  CGun& operator=(const CGun&) = delete;

  // Once per frame; the position is ignored. 0.
  VNTRESULT Draw(const D3DXVECTOR3* pPos) override;
  // Once per logic tick: the bullets, then the sprite's own step.
  void Frame() override;
  // When added to the scene: the bullet pool of 100 slots with velocities.
  void Create() override;

  // The aircraft is gone: the gun leaves the scene once its bullets in
  // flight have ended.
  void Retire() { bRetired = TRUE; }

  D3DCOLOR* Colors;     // GUN_COLORS entries, owned
  CBulletPool Bullets;
  BOOL bFromEnemy;      // set by the aircraft before the gun is added
  float fGunDamage;     // the aircraft's damage, set likewise
  BOOL bRetired;
};

// Truncation toward zero that saturates at the int range; not a number
// gives 0.
int SaturateToInt(float f);
// Hit points after a bullet hit: the damage (1 - fArmor) x fDamage is
// truncated toward zero first. Damage never heals (below 0 it counts as
// 0), a damage that is not a number does nothing, and the subtraction
// saturates.
int HitPointsAfterBullet(int iHitPoints, float fArmor, float fDamage);
// What a bullet hit does to a live aircraft: damage, the hit flash or the
// enemy's pursuit, a stealth aircraft revealed, and at 0 hit points a fall
// or death.
void HitByBullet(CPlane* pPlane, float fGunDamage);
