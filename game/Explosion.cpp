// Explosions: the template, its copies' animation, light and sound; the
// sound and light helpers the weapons share.
#include "Explosion.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "Globals.h"

namespace {

struct ExplosionKind {
  const char* szTexture;  // the sheet stepped through; null: none
  float fStep;            // frames per tick
  const char* szSound;    // played at the start; null: silent
  float fMin, fMax;       // the sound's distances
  bool bLight;            // the pulsing "Bomb" light with DynamicLighting
};

const ExplosionKind kKinds[EXPLOSION_TYPES] = {
    {"Bomb", 1.0f, "Explosion1", 50.0f, 450.0f, true},
    {"Hit", 3.0f, nullptr, 0.0f, 0.0f, false},
    {nullptr, 1.0f, nullptr, 0.0f, 0.0f, false},
    {"Bomb", 1.0f, "Explosion3", 50.0f, 500.0f, true},
    {"Bomb", 1.0f, "Explosion2", 100.0f, 600.0f, true},
    {"Bomb", 1.0f, "Explosion4", 50.0f, 450.0f, true},
    {"Bomb", 1.0f, "Explosion5", 40.0f, 400.0f, true},
};

const DWORD kAllLightFields = 0x7fff;
const DWORD kSoundFlags = VNT_AUDIO_3D | VNT_AUDIO_DISTANCE | VNT_AUDIO_LISTENER;

bool ValidType(int iType) { return iType >= 0 && iType < EXPLOSION_TYPES; }

// The sheet's cell for a frame: the last cell for frames past it, so that a
// blast ends on its last picture instead of starting over.
IDirect3DTexture9* SheetCell(const char* szTexture, float fFrame) {
  const int iSlot = g_Textures.Find(szTexture);
  if (iSlot < 0) return nullptr;
  const float fCells = static_cast<float>(g_Textures.pRows[iSlot]) * static_cast<float>(g_Textures.pColumns[iSlot]);
  const float fLast = std::max(fCells - 1.0f, 0.0f);
  return g_Textures.GetAt(iSlot, std::clamp(fFrame, 0.0f, fLast), nullptr);
}

}  // namespace

void PlaceSound(int iSound, const D3DXVECTOR3& vAt, float fMin, float fMax) {
  if (iSound < 0) return;
  VNT_AUDIO_PARAMETER p = {};
  p.fX = vAt.x;
  p.fY = vAt.y;
  p.fZ = vAt.z;
  p.fMinDistance = fMin;
  p.fMaxDistance = fMax;
  g_Audio.Set(iSound, kSoundFlags, &p);
}

void PlaySoundAt(const char* szName, const D3DXVECTOR3& vAt, float fMin, float fMax) {
  const int iSound = g_Audio.Find(szName);
  if (iSound < 0) return;
  // Placed first, then played: never heard at its last place.
  PlaceSound(iSound, vAt, fMin, fMax);
  g_Audio.Play(iSound, true);
}

int AddPointLight(const char* szName, const D3DXVECTOR3& vAt, D3DCOLOR dwDiffuse, D3DCOLOR dwAmbient, float fRange,
                  float fAttenuation1) {
  VNT_LIGHT_PARAMETER p = {};
  p.bOn = TRUE;
  p.iType = D3DLIGHT_POINT;
  p.vPosition = vAt;
  p.dwDiffuse = dwDiffuse;
  p.dwAmbient = dwAmbient;
  p.fRange = fRange;
  p.fAttenuation1 = fAttenuation1;
  p.iLife = -1;
  int iLight = -1;
  // A record the add could not finish is no one's: no handle to it.
  if (g_Lights.Add(szName, kAllLightFields | VNT_LIGHT_ON, &p, &iLight, true) != VNT_OK) return -1;
  return iLight;
}

void ReleaseLight(int* piLight) {
  if (*piLight >= 0) g_Lights.TurnOff(*piLight);
  *piLight = -1;
}

CExplosion::CExplosion() : fBlastFrame(0.0f), iBombLight(-1), iExplosionType(0) {}

CExplosion::CExplosion(const CExplosion& other)
    : CVantorBillboard(other),
      fBlastFrame(other.fBlastFrame),
      iBombLight(other.iBombLight),
      iExplosionType(other.iExplosionType) {}

VNTRESULT CExplosion::Frame() {
  g_Control.GetCamera(&g_vViewPos, nullptr, nullptr);
  pViewPos = &g_vViewPos;
  if (ValidType(iExplosionType)) {
    const ExplosionKind& k = kKinds[iExplosionType];
    fBlastFrame += k.fStep;
    if (k.szTexture) SetTexture(SheetCell(k.szTexture, fBlastFrame));
    if (k.bLight && iBombLight >= 0) {
      VNT_LIGHT_PARAMETER p = {};
      // The pulse ends at 0: the frame past the last gives no negative range.
      p.fRange = std::max((8.0f - std::fabs(8.0f - fBlastFrame)) * 30.0f, 0.0f);
      g_Lights.Set(iBombLight, VNT_LIGHT_RANGE, &p, true);
    }
    switch (iExplosionType) {
      case EXPLOSION_MUZZLE:
        if (fBlastFrame >= 9.0f) bDead = TRUE;
        break;
      case EXPLOSION_FIRE:
        if (fBlastFrame > 17.0f) bDead = TRUE;
        break;
      default:
        if (fBlastFrame >= 17.0f) bDead = TRUE;
        break;
    }
  }
  return CVantorBillboard::Frame();
}

VNTRESULT CExplosion::Draw() {
  g_Control.SetOption(VNT_OPTION_BLEND, iExplosionType == EXPLOSION_FIRE ? 4 : 3, 0);
  CVantorBillboard::Draw();
  g_Control.SetOption(VNT_OPTION_BLEND, 6, 0);
  return VNT_OK;
}

void CExplosion::Release() {
  // Whatever the stage's lighting is now: the light is this explosion's.
  ReleaseLight(&iBombLight);
  CVantorBillboard::Release();
}

CVantorBillboard* CExplosion::Clone() const { return FinishClone(new (std::nothrow) CExplosion(*this)); }

void CExplosion::Start(const D3DXVECTOR3* pPosition, int iType) {
  iExplosionType = iType;
  fBlastFrame = 0.0f;
  if (!ValidType(iType) || !kKinds[iType].szSound || !pPosition) return;
  const ExplosionKind& k = kKinds[iType];
  PlaySoundAt(k.szSound, *pPosition, k.fMin, k.fMax);
}

void CreateExplosion(const D3DXVECTOR3* pPosition, int iType) {
  // Another type would carry the last explosion's mesh and never end.
  if (!pPosition || !ValidType(iType)) return;
  CExplosion& t = g_ExplosionTemplate;
  t.pDevice = GameDevice();
  t.iBombLight = -1;
  switch (iType) {
    case EXPLOSION_MUZZLE:
      t.CreateBillboard(pPosition, 2.0f, 2.0f, 0xffff6464, 1.0f, 1.0f, 2, 2, 7);
      break;
    case EXPLOSION_FIRE:
      t.CreateBillboard(pPosition, 3.0f, 3.0f, 0xffff80ff, 1.0f, 1.0f, 2, 2, 0x27);
      t.SetTexture(g_Textures.Get("Fire", 0.0f, nullptr));
      break;
    default:
      t.CreateBillboard(pPosition, 10.0f, 10.0f, 0xffffffff, 1.0f, 1.0f, 2, 2, 7);
      if (DynamicLighting) t.iBombLight = AddPointLight("Bomb", *pPosition, 0, 0xffff6464, 200.0f, 0.03f);
      break;
  }
  // An explosion made after the tick's billboard pass is drawn once before
  // its first step: with its first picture, not a blank square.
  if (kKinds[iType].szTexture) t.SetTexture(SheetCell(kKinds[iType].szTexture, 0.0f));
  t.Start(pPosition, iType);
  if (!g_Scene.AddBillboard(&t, nullptr, VNT_SCENE_COPY, sizeof(CExplosion), 0, 0)) ReleaseLight(&t.iBombLight);
  // The copy carries the mesh and the light now: the template keeps neither.
  t.iBombLight = -1;
  t.CVantorBillboard::Release();
}
