// Missiles: launch, flight, hits and release.
#include "Missile.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>
#include <utility>

#include "Callbacks.h"
#include "Explosion.h"
#include "Globals.h"

namespace {

// The flight sound's distances.
const float kFlyMin = 20.0f, kFlyMax = 200.0f;

D3DXVECTOR3 PositionOf(CVantorModel* pModel) {
  D3DXVECTOR3 v(0, 0, 0);
  pModel->GetFrameInfo(VNT_WHOLE_MODEL, &v, nullptr, nullptr, nullptr, nullptr);
  return v;
}

void FreeSound(int* piSound) {
  if (*piSound >= 0) {
    g_Audio.Stop(*piSound);
    g_Audio.Delete(*piSound);
  }
  *piSound = -1;
}

}  // namespace

int HitPointsAfterMissile(int iHitPoints, float fArmor, int iRockDamage) {
  const float fHit = (1.0f - fArmor) * static_cast<float>(iRockDamage);
  if (!std::isfinite(fHit) || fHit <= 0.0f) return iHitPoints;
  // Computed in floating point as designed; a rounding of large hit points
  // never raises them.
  return std::min(SaturateToInt(static_cast<float>(iHitPoints) - fHit), iHitPoints);
}

CMissile::CMissile()
    : iLife(0),
      bFromEnemy(FALSE),
      iFlySound(-1),
      iRockLight(-1),
      fHoming(0.0f),
      fRockSpeed(0.0f),
      iRockAim(0),
      vLastPos(0, 0, 0) {}

CMissile::~CMissile() { FreeOwned(); }

CMissile::CMissile(CMissile&& other) noexcept
    : CVantorModel(std::move(other)),
      Smoke(other.Smoke),
      iLife(other.iLife),
      bFromEnemy(other.bFromEnemy),
      iFlySound(other.iFlySound),
      iRockLight(other.iRockLight),
      fHoming(other.fHoming),
      fRockSpeed(other.fRockSpeed),
      iRockAim(other.iRockAim),
      vLastPos(other.vLastPos) {
  // The sound slot and the light now belong to the copy.
  other.Smoke.Release();
  other.iFlySound = -1;
  other.iRockLight = -1;
}

CVantorModel* CMissile::Clone() { return new (std::nothrow) CMissile(std::move(*this)); }

void CMissile::FreeOwned() {
  Smoke.Release();
  FreeSound(&iFlySound);
  ReleaseLight(&iRockLight);
  CVantorModel::Release();
}

void CMissile::Init() {
  SetDevice(GameDevice());
  if (const D3DCAPS9* pCaps = GetDeviceCapsToStatic(pDevice)) d3dCaps = *pCaps;
  iLife = 0;
  // A missing model is not looked at: the missile flies unseen.
  LoadModel(".\\Model\\arrow.x", nullptr, nullptr, 1);
  ComputeBoundingBox();
  Smoke.Create(MISSILE_SMOKE, false, false);
  iRockLight = -1;
  if (DynamicLighting) iRockLight = AddPointLight("Rock", PositionOf(this), 0xffff6464, 0xffff6464, 100.0f, 0.05f);
  const float x = static_cast<float>(RandomInt(iRockAim - 100, 100 - iRockAim)) * 0.00005f;
  const float y = static_cast<float>(RandomInt(iRockAim - 100, 100 - iRockAim)) * 0.00005f;
  const float z = static_cast<float>(RandomInt(iRockAim - 100, 100 - iRockAim)) * 0.00005f;
  Transform(VNT_WHOLE_MODEL, x, y, z, VNT_ROTATE, VNT_TRANSFORM_ANGLES);
}

VNTRESULT CMissile::Update() {
  Smoke.Update();
  if (bFromEnemy || !g_bMissileCamera) ++iLife;
  if (iLife == MISSILE_LIFE) bDead = 1;

  D3DXVECTOR3 p(0, 0, 0), d(0, 0, 1);
  GetFrameInfo(VNT_WHOLE_MODEL, &p, &d, nullptr, nullptr, nullptr);
  const D3DXVECTOR3 f(d.x, d.y, -d.z);

  if (DynamicLighting) {
    VNT_LIGHT_PARAMETER light = {};
    light.vPosition = p;
    const DWORD r = static_cast<DWORD>(RandomInt(0, 200));
    const DWORD g = static_cast<DWORD>(RandomInt(0, 200));
    const DWORD b = static_cast<DWORD>(RandomInt(0, 200));
    light.dwDiffuse = light.dwAmbient = 0xff000000u | (r << 16) | (g << 8) | b;
    if (iRockLight >= 0)
      g_Lights.Set(iRockLight, VNT_LIGHT_POSITION | VNT_LIGHT_DIFFUSE | VNT_LIGHT_AMBIENT, &light, true);
  }

  D3DXVECTOR3 q = p;
  for (int half = 0; half < 2; ++half) {
    Transform(VNT_WHOLE_MODEL, 0.0f, 0.0f, -fRockSpeed * 0.5f, VNT_TRANSLATE, VNT_TRANSFORM_ANGLES);
    q = PositionOf(this);
    Smoke.Add(&q, 24, nullptr, 0);
  }

  g_Scene.pfnPickFilter = FilterShotTarget;
  VNT_COLLISION_RESULT hit = {};
  if (g_Scene.Collision(&q, &vLastPos, &hit, bFromEnemy ? 1 : 0) && hit.pNode) {
    if (hit.pNode->dwType == VNT_NODE_MODEL) {
      // Only aircraft take damage; a dead one still in the scene is hit again.
      if (CPlane* pPlane = NodePlane(hit.pNode)) {
        pPlane->iHitPoints = HitPointsAfterMissile(pPlane->iHitPoints, pPlane->fArmor, g_iRockDamage);
        if (pPlane->iHitPoints <= 0) {
          pPlane->bDead = 1;
          pPlane->iDeathCause = DEATH_SHOTDOWN;
        }
        CreateExplosion(&q, EXPLOSION_MISSILE);
        bDead = 1;
      }
    } else if (hit.pNode->dwType == VNT_NODE_BILLBOARD) {
      const D3DXVECTOR3 vBack = q - 30.0f * f;
      CreateExplosion(&vBack, EXPLOSION_TERRAIN);
      bDead = 1;
    }
  }

  if (!bFromEnemy && !bDead) {
    g_Scene.pfnPickFilter = FilterEnemyPlane;
    const D3DXVECTOR3 vAhead = q + 300.0f * f;
    VNT_COLLISION_RESULT seen = {};
    if (g_Scene.Collision(&q, &vAhead, &seen, 0))
      if (CPlane* pEnemy = NodePlane(seen.pNode)) pEnemy->bInSights = 1;
    g_pCameraMissile = this;
  }

  PlaceSound(iFlySound, q, kFlyMin, kFlyMax);
  vLastPos = q;

  if (fHoming != 0.0f && iLife > 2 && g_pPlayer) {
    D3DXVECTOR3 t = PositionOf(g_pPlayer) - q;
    const float fLength = D3DXVec3Length(&t);
    // On the target itself there is no way to turn to.
    if (fLength > 0.0f && std::isfinite(fLength)) {
      t /= fLength;
      const D3DXVECTOR3 vNew = *TurnTowards(&f, &t, fHoming, fHoming, 0, nullptr);
      SetPosDir(nullptr, &vNew);
    }
  }

  if (bDead) {
    g_bMissileCamera = 0;
    g_pCameraMissile = nullptr;
  }
  return CVantorModel::Update();
}

VNTRESULT CMissile::Draw(const D3DXMATRIX* pmatWorld) {
  g_Lights.EnableSpecular(false);
  g_TrailSprite.SetParameters(0xffc8c8c8, 3.0f, VNT_SPRITE_ADDITIVE | VNT_SPRITE_NOZ, TRUE, 0.0f, 0.0f, 1.0f, 0.0f,
                              64.0f);
  g_Control.SetOption(VNT_OPTION_BLEND, 4, 0);
  D3DXVECTOR3* pPoints = nullptr;
  const unsigned int n = Smoke.Collect(&pPoints, nullptr, nullptr);
  if (n && pPoints) g_TrailSprite.DrawMany(n, pPoints);
  g_Control.SetOption(VNT_OPTION_BLEND, 6, 0);
  return CVantorModel::Draw(pmatWorld);
}

void CMissile::Release() {
  const D3DXVECTOR3 p = PositionOf(this);
  if (p.y < fWaterLevel) ThrowSplash(p, 60);
  if (g_pCameraMissile == this) g_pCameraMissile = nullptr;
  if (g_pHiddenByView == this) g_pHiddenByView = nullptr;
  FreeOwned();
}

void LaunchMissile(CPlane* pShooter, BOOL bFromEnemy, float fHoming, float fSpeedFactor, int iAim) {
  if (!pShooter) return;
  CMissile& t = g_MissileTemplate;
  if (fHoming != 0.0f && g_pPlayer) PlaySoundAt("Danger", PositionOf(g_pPlayer), 30.0f, 100.0f);

  const D3DXVECTOR3 vShooter = PositionOf(pShooter);
  int iSound = -1;
  if (g_Audio.Add("MissileFly.wav", nullptr, VNT_AUDIO_3D, nullptr, &iSound) != VNT_OK) iSound = -1;
  if (iSound >= 0) {
    g_Audio.SetRepeat(iSound, 0xFFFFFFFF, 0, 0);
    // Placed first: it starts at the launch, not at the slot's old place.
    PlaceSound(iSound, vShooter, kFlyMin, kFlyMax);
    g_Audio.Play(iSound, true);
  }
  t.iFlySound = iSound;

  t.bFromEnemy = bFromEnemy;
  t.fHoming = fHoming;
  t.iRockAim = iAim;
  t.CopyPose(pShooter, VNT_COPY_POSITION | VNT_COPY_ANGLES);
  t.vLastPos = vShooter;
  t.fRockSpeed = g_fRockSpeedRatio * fSpeedFactor;
  // Freed at removal: nothing reads a missile after its release.
  if (!g_Scene.AddModel(&t, g_szMissileNode, VNT_SCENE_COPY | VNT_SCENE_FREEONREMOVE, sizeof(CMissile), 0, 0)) {
    // No missile flies: its endless flight sound must not play on.
    FreeSound(&t.iFlySound);
  }
  t.iFlySound = -1;
  t.iRockLight = -1;

  PlaySoundAt("MissileFire", vShooter, 30.0f, 400.0f);
}
