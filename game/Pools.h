// The game's particle pools with motion or effects of their own: flame
// shots, debris, splash drops, and the tracer bullets of a gun. Each
// overrides only Update and ends it with the base step.
#pragma once

#include "VantorParticles.h"

class CPlane;

// Flame shots of aircraft type 6: they set the player's aircraft burning.
class CShotPool : public CVantorParticles {
 public:
  void Update() override;
};

// Debris of destroyed and burning aircraft: slows down and falls.
class CDebrisPool : public CVantorParticles {
 public:
  void Update() override;
};

// Water splash drops: fall, and end on their first tick below the water.
class CSplashPool : public CVantorParticles {
 public:
  void Update() override;
};

// The bullets of one gun: slots 2k (tail) and 2k + 1 (head) are one bullet,
// added together with the same life and velocity. Update moves them, tests
// each against the scene, damages what it hits and throws splashes.
class CBulletPool : public CVantorParticles {
 public:
  CBulletPool();
  void Update() override;

  BOOL bFromEnemy;   // copies of the gun's
  float fGunDamage;
};

// Throws iDrops splash drops into g_SplashPool from the water surface below
// vAt, each with life 100 and a velocity of three draws (x, y, z): up 3 to
// 6 per tick, sideways up to 3 either way.
void ThrowSplash(const D3DXVECTOR3& vAt, int iDrops);
