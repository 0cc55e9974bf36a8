// An aircraft's end: its death's effects, the game's counters and the AI's
// alert, then what it owns.
#include <algorithm>

#include "Callbacks.h"
#include "Globals.h"
#include "Plane.h"

namespace {

void Splash(const D3DXVECTOR3& P) {
  PlaySoundAt("Splash", P, 20.0f, 250.0f);
  const D3DXVECTOR3 vSurface(P.x, fWaterLevel, P.z);
  for (int i = 0; i < 60; ++i) {
    const int a = RandomInt(0, 30, false, true);
    const int b = RandomInt(30, 60);
    const int c = RandomInt(0, 30, false, true);
    const D3DXVECTOR3 v(c * 0.1f, b * 0.1f, a * 0.1f);
    g_SplashPool.Add(&vSurface, 100, &v, 0);
  }
}

void Debris(const D3DXVECTOR3& P) {
  for (int i = 0; i < 20; ++i) {
    const int z = RandomInt(0, 300);
    const int y = RandomInt(0, 300);
    const int x = RandomInt(0, 300);
    const D3DXVECTOR3 v(x * 0.01f - 1.5f, y * 0.01f - 1.5f, z * 0.01f - 1.5f);
    g_DebrisPool.Add(&P, 200, &v, 0);
  }
}

}  // namespace

void CPlane::Release() {
  iHitPoints = 0;
  if (g_pHiddenByView == this) g_pHiddenByView = nullptr;
  if (iType != 0 && !g_bClearingPlanes) --g_iEnemiesLeft;
  if (g_pAlerter == this) {
    // The alert ends for all: every enemy goes back to patrol (the map
    // visitor only touches aircraft).
    g_bResetEnemyStates = 1;
    g_pAlerter = nullptr;
    g_bAlert = FALSE;
    g_Scene.pfnVisitor = DrawEnemyMap;
    g_Scene.ForEach(0);
    if (g_bClearingPlanes || g_bClearingLand) g_Scene.pfnVisitor = SweepStage;
  }

  const D3DXVECTOR3 P = Position();
  switch (iDeathCause) {
    case DEATH_SHOTDOWN: CreateExplosion(&P, EXPLOSION_SHOTDOWN); break;
    case DEATH_GROUND: CreateExplosion(&P, EXPLOSION_GROUND); break;
    case DEATH_COLLISION: CreateExplosion(&P, EXPLOSION_COLLISION); break;
    case DEATH_WATER: Splash(P); break;
    default: break;  // swept away at a stage start
  }
  Debris(P);

  // The light goes back to the table, kept or not.
  if (OwnsLight()) g_Lights.Free(iLight);
  iLight = -1;
  // The gun's node points into this aircraft: it leaves the scene once its
  // last bullet has ended, so released aircraft leave no gun nodes behind.
  Gun.Retire();

  FreeOwned();
}
