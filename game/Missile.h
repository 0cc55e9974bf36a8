// CMissile: a missile in flight, a copy of g_MissileTemplate in the scene
// as the model node "Rock". It flies a fixed distance per tick leaving a
// smoke trail, may home on the player's aircraft, and explodes on the first
// aircraft or terrain tile its flight touches, or dies after 100 ticks.
#pragma once

#include "VantorModel.h"
#include "VantorParticles.h"

class CPlane;

#define MISSILE_LIFE 100  // ticks a missile flies at most
#define MISSILE_SMOKE 80  // trail points

class CMissile : public CVantorModel {
 public:
  CMissile();
  // Frees what the object still holds, without the game effects of Release
  // (only the template is ever destroyed, at exit).
  ~CMissile() override;
  // The copy takes the template's per-missile resources (model, trail,
  // sound slot, light).
  CMissile(CMissile&& other) noexcept;

  void Init() override;
  VNTRESULT Update() override;
  VNTRESULT Draw(const D3DXMATRIX* pmatWorld) override;
  void Release() override;
  CVantorModel* Clone() override;

  CVantorParticles Smoke;  // the trail: capacity 80, positions only
  int iLife;               // ticks flown
  BOOL bFromEnemy;
  int iFlySound;           // sound-table slot, -1 for none
  int iRockLight;          // light-table index, -1 for none
  float fHoming;           // turn rate toward the player, radians per tick
  float fRockSpeed;        // distance per tick
  int iRockAim;
  D3DXVECTOR3 vLastPos;

 private:
  // The trail, the flight sound's slot, the light and the model.
  void FreeOwned();
};

// Fires a missile from the shooter (its missile command has checked the
// cooldown and the count).
void LaunchMissile(CPlane* pShooter, BOOL bFromEnemy, float fHoming, float fSpeedFactor, int iAim);

// Hit points after a missile hit: hit points - (1 - fArmor) x iRockDamage,
// computed in floating point and truncated toward zero. Damage never heals
// (below 0 it counts as 0), a damage that is not a number does nothing,
// and the result saturates at the int range.
int HitPointsAfterMissile(int iHitPoints, float fArmor, int iRockDamage);
