// The effect pools' own steps, and the bullets of a gun.
#include "Pools.h"

#include <cmath>

#include "Callbacks.h"
#include "Explosion.h"
#include "Globals.h"

namespace {

// A drop thrown up from the water surface at (x, fWaterLevel, z).
void AddSplashDrop(const D3DXVECTOR3& vAt, int iLife, const D3DXVECTOR3& vVelocity) {
  const D3DXVECTOR3 vDrop(vAt.x, fWaterLevel, vAt.z);
  g_SplashPool.Add(&vDrop, iLife, &vVelocity, 0);
}

}  // namespace

void CShotPool::Update() {
  g_Scene.pfnPickFilter = FilterPlayerPlane;
  for (DWORD i = 0; i < dwCapacity; ++i) {
    if (pLife[i] == 0) continue;
    const D3DXVECTOR3 p = pPositions[i];
    const D3DXVECTOR3 q = p + D3DXVECTOR3(0.1f, 0.1f, 0.1f);
    VNT_COLLISION_RESULT r = {};
    if (!g_Scene.Collision(&p, &q, &r, 0)) continue;
    // The filter lets only the player through; the name is checked all the same.
    if (CPlane* pPlane = NodePlane(r.pNode)) pPlane->iBurnTicks = RandomInt(40, 60);
  }
  CVantorParticles::Update();
}

void CDebrisPool::Update() {
  for (DWORD i = 0; i < dwCapacity; ++i) {
    if (pLife[i] == 0 || !pVelocities) continue;
    pVelocities[i] *= 0.99f;
    pVelocities[i].y -= 0.08f;
  }
  CVantorParticles::Update();
}

void CSplashPool::Update() {
  for (DWORD i = 0; i < dwCapacity; ++i) {
    if (pLife[i] == 0) continue;
    if (pPositions[i].y < fWaterLevel) pLife[i] = 1;
    if (pVelocities) pVelocities[i].y -= 0.1f;
  }
  CVantorParticles::Update();
}

void ThrowSplash(const D3DXVECTOR3& vAt, int iDrops) {
  for (int k = 0; k < iDrops; ++k) {
    const float x = static_cast<float>(RandomInt(0, 30, false, true)) * 0.1f;
    const float y = static_cast<float>(RandomInt(30, 60)) * 0.1f;
    const float z = static_cast<float>(RandomInt(0, 30, false, true)) * 0.1f;
    AddSplashDrop(vAt, 100, D3DXVECTOR3(x, y, z));
  }
}

CBulletPool::CBulletPool() : bFromEnemy(FALSE), fGunDamage(0.0f) {}

void CBulletPool::Update() {
  // Pairs (tail, head) up to the pool's own capacity.
  for (DWORD i = 0; i + 1 < dwCapacity; i += 2) {
    if (pLife[i] == 0) continue;
    const D3DXVECTOR3 a = pPositions[i], b = pPositions[i + 1];
    if (a.y > fWaterLevel && b.y < fWaterLevel) {
      for (int k = 0; k < 5; ++k) {
        const float x = static_cast<float>(RandomInt(0, 10, false, true)) * 0.01f;
        const float y = static_cast<float>(RandomInt(10, 16)) * 0.1f;
        const float z = static_cast<float>(RandomInt(0, 10, false, true)) * 0.01f;
        AddSplashDrop(b, 50, D3DXVECTOR3(x, y, z));
      }
    }
    g_Scene.pfnPickFilter = bFromEnemy ? FilterPlayerPlane : FilterShotTarget;
    VNT_COLLISION_RESULT r = {};
    if (!g_Scene.Collision(&a, &b, &r, bFromEnemy ? 1 : 0)) continue;
    pLife[i] = 1;
    pLife[i + 1] = 1;
    CPlane* pPlane = NodePlane(r.pNode);
    // Terrain, a dead aircraft or anything else only stops the bullet.
    if (!pPlane || pPlane->bDead) continue;
    HitByBullet(pPlane, fGunDamage);
    const int iSound = RandomInt(0, 1);
    PlaySoundAt(iSound == 1 ? "Hit1" : "Hit2", b, 40.0f, 200.0f);
  }
  CVantorParticles::Update();
}
