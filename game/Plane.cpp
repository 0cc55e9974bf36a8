// Aircraft: the template and its copies, spawning, the rules file read at
// initialisation, drawing.
#include "Plane.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include "Callbacks.h"
#include "Globals.h"

namespace {

const char kRulesFile[] = ".\\Planes.rul";
const char kDefaultModel[] = "plane.x";

// The per-type table: muzzles in model space.
struct PlaneType {
  D3DXVECTOR3 vGunA, vGunB;
};

const PlaneType kTypes[PLANE_TYPES] = {
    {{1.7f, 0, 0}, {-1.7f, 0, 0}},  // 0 the player
    {{2, 0, 0}, {-2, 0, 0}},        // 1
    {{0, 0, -1}, {0, 0, 0}},        // 2
    {{0, 0, -1}, {0, 0, 0}},        // 3
    {{0, 0, -1.5f}, {0, 0, 0}},     // 4
    {{0, 0, -3.5f}, {0, 0, 0}},     // 5 chrome
    {{0, 0, -2}, {0, 0, 0}},        // 6 flame thrower
    {{2, 0, 0}, {-2, 0, 0}},        // 7
    {{0, 0, -2.5f}, {0, 0, 0}},     // 8 laser
    {{0, 0, -1.5f}, {0, 0, 0}},     // 9
    {{1, 0, 0}, {-1, 0, 0}},        // 10 invisible until hit
};

// Personality keywords of the rules' "AI" key (GBK, compared byte-wise).
const char* const kPersonalities[PLANE_PERSONALITIES] = {
    "锈逗", "十窍通九窍", "没种", "有三下子", "猥琐", "猛男", "Nodrim", "狡猾狡猾地",
};

// A model without a mesh (its file missing or broken) still needs a box:
// the scene hits and culls aircraft through it.
const D3DXVECTOR3 kFallbackBoxMin(-2.0f, -0.5f, -2.0f);
const D3DXVECTOR3 kFallbackBoxMax(2.0f, 0.5f, 2.0f);

void SectionName(int iType, char* szSection, size_t uSize) { std::snprintf(szSection, uSize, "Type%d", iType); }

// The rules file is outside input. The profile function reads a number as
// unsigned, so a "-1" arrives as 4294967295: a value past INT_MAX had a
// minus sign and counts as below the range. Everything else is kept inside
// [iLow, iHigh], so that no field becomes infinite, negative or overflows.
int ReadRule(const char* szSection, const char* szKey, int iDefault, int iLow, int iHigh) {
  const UINT u = GetPrivateProfileIntA(szSection, szKey, static_cast<INT>(iDefault), kRulesFile);
  if (u > static_cast<UINT>(INT_MAX)) return iLow;
  return std::clamp(static_cast<int>(u), iLow, iHigh);
}

// A value that only makes sense inside [iLow, iHigh] (view values, the
// scale): anything else gives the default.
int ReadRuleOr(const char* szSection, const char* szKey, int iDefault, int iLow, int iHigh) {
  const UINT u = GetPrivateProfileIntA(szSection, szKey, static_cast<INT>(iDefault), kRulesFile);
  if (u < static_cast<UINT>(iLow) || u > static_cast<UINT>(iHigh)) return iDefault;
  return static_cast<int>(u);
}

void ReadText(const char* szSection, const char* szKey, const char* szDefault, char* szOut) {
  GetPrivateProfileStringA(szSection, szKey, szDefault, szOut, PLANE_NAME_SIZE, kRulesFile);
}

// A frame name of the rules, owned by the aircraft; "None" is no frame.
char* ReadFrameName(const char* szSection, const char* szKey) {
  char szValue[PLANE_NAME_SIZE];
  ReadText(szSection, szKey, "None", szValue);
  if (std::strcmp(szValue, "None") == 0) return nullptr;
  char* szName = new (std::nothrow) char[50];
  if (szName) std::snprintf(szName, 50, "%s", szValue);
  return szName;
}

char* TakeName(char*& szName) {
  char* p = szName;
  szName = nullptr;
  return p;
}

// The difficulty factor as the player's values may use it: a factor of 0,
// below 0 or absurdly large (a settings value of "-1" reads as 42949672)
// would divide by zero or leave the player without hit points.
float PlayerDifficulty() {
  const float f = g_fDifficulty;
  if (!(f > 0.0f)) return 1.0f;
  return std::clamp(f, PLANE_MIN_DIFFICULTY, PLANE_MAX_DIFFICULTY);
}

}  // namespace

int TruncToInt(float f) {
  if (!(f == f)) return 0;
  if (f >= 2147483647.0f) return INT_MAX;
  if (f <= -2147483648.0f) return INT_MIN;
  return static_cast<int>(f);
}

CPlane::CPlane()
    : fBank(0),
      fRudder(0),
      fElevator(0),
      vGunA(0, 0, 0),
      vGunB(0, 0, 0),
      vInvestigate(0, 0, 0),
      vTarget(0, 0, 0),
      fProbeLength(0),
      fMaxHeight(0),
      iYawCommand(0),
      iPitchCommand(0),
      iThrottleCommand(0),
      iSlideCommand(0),
      bGunCommand(false),
      bMissileCommand(false),
      iYawTicks(0),
      iPitchTicks(0),
      iThrottleTicks(0),
      iSlideTicks(0),
      iGunTicks(0),
      iMissileTicks(0),
      bInSights(0),
      bOutOfMap(false),
      iLaser(255),
      bSteered(false),
      szGunSound(),
      iHitPoints(0),
      iRunTicks(0),
      iInvestigateTicks(0),
      fDamage(0),
      fArmor(0),
      fRange(0),
      fSpeed(0),
      fMaxSpeed(0),
      fMinSpeed(0),
      fAcceleration(0),
      fXRatio(0),
      fXBase(0),
      fFollow(0),
      iCooldownTime1(0),
      iCooldownTime2(0),
      iGunCooldown(0),
      iMissileCooldown(0),
      iType(0),
      fAgility(0),
      fAgilityBase(0),
      fScale(1.0f),
      iAim(0),
      iReactivity(0),
      iEngineSound(-1),
      bFalling(false),
      iPersonality(0),
      iManoeuvreTicks(0),
      bInvisible(false),
      szPropeller(nullptr),
      szRudder(nullptr),
      szElevator(nullptr),
      iState(0),
      iBurnTicks(0),
      iDeathCause(0),
      iLight(-1),
      dwDrawnFrame(0),
      iEnvMapAge(-1) {}

// Only what this object still holds: the game's effects of a release (an
// explosion, the counters) belong to the scene's removal, not to exit.
CPlane::~CPlane() { FreeOwned(); }

CPlane::CPlane(CPlane&& o) noexcept
    : CVantorModel(std::move(o)),
      fBank(o.fBank),
      fRudder(o.fRudder),
      fElevator(o.fElevator),
      vGunA(o.vGunA),
      vGunB(o.vGunB),
      vInvestigate(o.vInvestigate),
      vTarget(o.vTarget),
      fProbeLength(o.fProbeLength),
      fMaxHeight(o.fMaxHeight),
      iYawCommand(o.iYawCommand),
      iPitchCommand(o.iPitchCommand),
      iThrottleCommand(o.iThrottleCommand),
      iSlideCommand(o.iSlideCommand),
      bGunCommand(o.bGunCommand),
      bMissileCommand(o.bMissileCommand),
      iYawTicks(o.iYawTicks),
      iPitchTicks(o.iPitchTicks),
      iThrottleTicks(o.iThrottleTicks),
      iSlideTicks(o.iSlideTicks),
      iGunTicks(o.iGunTicks),
      iMissileTicks(o.iMissileTicks),
      bInSights(o.bInSights),
      bOutOfMap(o.bOutOfMap),
      EnvMapping(std::move(o.EnvMapping)),
      iLaser(o.iLaser),
      Laser(o.Laser),
      bSteered(o.bSteered),
      Gun(o.Gun),
      iHitPoints(o.iHitPoints),
      iRunTicks(o.iRunTicks),
      iInvestigateTicks(o.iInvestigateTicks),
      fDamage(o.fDamage),
      fArmor(o.fArmor),
      fRange(o.fRange),
      fSpeed(o.fSpeed),
      fMaxSpeed(o.fMaxSpeed),
      fMinSpeed(o.fMinSpeed),
      fAcceleration(o.fAcceleration),
      fXRatio(o.fXRatio),
      fXBase(o.fXBase),
      fFollow(o.fFollow),
      iCooldownTime1(o.iCooldownTime1),
      iCooldownTime2(o.iCooldownTime2),
      iGunCooldown(o.iGunCooldown),
      iMissileCooldown(o.iMissileCooldown),
      iType(o.iType),
      fAgility(o.fAgility),
      fAgilityBase(o.fAgilityBase),
      fScale(o.fScale),
      iAim(o.iAim),
      iReactivity(o.iReactivity),
      iEngineSound(o.iEngineSound),
      bFalling(o.bFalling),
      iPersonality(o.iPersonality),
      iManoeuvreTicks(o.iManoeuvreTicks),
      bInvisible(o.bInvisible),
      szPropeller(TakeName(o.szPropeller)),
      szRudder(TakeName(o.szRudder)),
      szElevator(TakeName(o.szElevator)),
      iState(o.iState),
      iBurnTicks(o.iBurnTicks),
      iDeathCause(o.iDeathCause),
      iLight(o.iLight),
      dwDrawnFrame(o.dwDrawnFrame),
      iEnvMapAge(o.iEnvMapAge) {
  std::memcpy(szGunSound, o.szGunSound, sizeof(szGunSound));
  // The sound slot, the light and the laser's mesh go with the copy; the
  // template is left holding nothing the copy releases.
  o.iEngineSound = -1;
  o.iLight = -1;
  o.Laser.Release();
}

CVantorModel* CPlane::Clone() { return new (std::nothrow) CPlane(std::move(*this)); }

void CPlane::FreeOwned() {
  delete[] szPropeller;
  delete[] szRudder;
  delete[] szElevator;
  szPropeller = szRudder = szElevator = nullptr;
  if (iEngineSound != -1) {
    g_Audio.Stop(iEngineSound);
    g_Audio.Delete(iEngineSound);
    // The slot may be another sound's by the next release.
    iEngineSound = -1;
  }
  EnvMapping.Release();
  Laser.Release();
  CVantorModel::Release();
}

D3DXVECTOR3 CPlane::Position() const { return D3DXVECTOR3(matWorld._41, matWorld._42, matWorld._43); }

D3DXVECTOR3 CPlane::Forward() const { return D3DXVECTOR3(-matWorld._31, -matWorld._32, -matWorld._33); }

bool CPlane::OwnsLight() const {
  // The record must still be this aircraft's kind of light, taken and not
  // given back: a table reset elsewhere must not let a stale index reach
  // another owner's record.
  if (iLight < 0 || iLight >= g_Lights.iCount || !g_Lights.pLights) return false;
  const VNT_LIGHT_PARAMETER& r = g_Lights.pLights[iLight];
  return r.iLife != 0 && r.szName && std::strcmp(r.szName, PLANE_LIGHT_NAME) == 0;
}

int SpawnPlane(int iType) {
  // A type outside the table would read a section no one wrote and keep the
  // last type's muzzles; 0 would be a second player that is never counted
  // off. Callers give 0 to 10; anything else becomes the nearest enemy type.
  if (iType < 0 || iType >= PLANE_TYPES) iType = std::clamp(iType, 1, PLANE_TYPES - 1);
  CPlane& t = g_PlaneTemplate;
  char szSection[32];
  SectionName(iType, szSection, sizeof(szSection));
  char szValue[PLANE_NAME_SIZE];
  ReadText(szSection, "XFile", kDefaultModel, szValue);
  char szPath[64];
  std::snprintf(szPath, sizeof(szPath), "Model\\%s", szValue);

  t.SetDevice(g_Scene.pDevice);
  if (const D3DCAPS9* pCaps = GetDeviceCapsToStatic(g_Scene.pDevice)) t.d3dCaps = *pCaps;

  t.vGunA = kTypes[iType].vGunA;
  t.vGunB = kTypes[iType].vGunB;
  t.SetDefaultTexture(iType == 0 ? g_Textures.Get("plane", 0, nullptr) : nullptr);
  t.iType = iType;

  const char* szEffect = nullptr;
  DWORD dwFlags = VNT_MODEL_LIGHTING;
  if (iType == 0 && g_bSunVisible) {
    szEffect = "Effect\\Effect0.fx";
    dwFlags = VNT_MODEL_LIGHTING | VNT_MODEL_SHADOW;
  } else if (iType == 5) {
    szEffect = "Effect\\CubeMapping.fx";
    dwFlags = 0;
  }
  g_iLastResult = t.LoadModel(szPath, nullptr, szEffect, dwFlags);
  // A model file that is missing or broken gives the default model, so the
  // aircraft is still seen; a failed effect alone keeps the mesh it loaded.
  if (!t.pWholeMesh && std::strcmp(szValue, kDefaultModel) != 0)
    t.LoadModel("Model\\plane.x", nullptr, szEffect, dwFlags);

  // A slot the template still holds is not lost.
  if (t.iEngineSound != -1) {
    g_Audio.Stop(t.iEngineSound);
    g_Audio.Delete(t.iEngineSound);
    t.iEngineSound = -1;
  }
  ReadText(szSection, "Engine", "Engine1", szValue);
  if (std::strcmp(szValue, "None") != 0) {
    char szFile[64];
    std::snprintf(szFile, sizeof(szFile), "%s.wav", szValue);
    // A sound that does not load leaves no slot used and the aircraft
    // silent (-1), never the previous aircraft's slot.
    int iSlot = -1;
    if (g_Audio.Add(szFile, nullptr, VNT_AUDIO_3D, nullptr, &iSlot) == VNT_OK && iSlot >= 0) {
      g_Audio.SetRepeat(iSlot, 0xFFFFFFFF, 0, 0);
      t.iEngineSound = iSlot;
    }
  }
  ReadText(szSection, "Gun", "Fire1", t.szGunSound);
  t.ComputeBoundingBox();
  if (!t.pBoxMin || !t.pBoxMax) {
    delete t.pBoxMin;
    delete t.pBoxMax;
    t.pBoxMin = new (std::nothrow) D3DXVECTOR3(kFallbackBoxMin);
    t.pBoxMax = new (std::nothrow) D3DXVECTOR3(kFallbackBoxMax);
  }

  const DWORD dwScene = (iType == 8) ? (VNT_SCENE_SEGMENTCOLLIDE | VNT_SCENE_DRAWLAST | VNT_SCENE_COPY)
                                     : (VNT_SCENE_SEGMENTCOLLIDE | VNT_SCENE_DRAWLAST | VNT_SCENE_COPY | VNT_SCENE_CULL);
  CVantorScenc::CNode* pNode =
      g_Scene.AddModel(&t, iType == 0 ? g_szPlayerNode : g_szEnemyNode, dwScene, sizeof(CPlane), 0, 0);
  if (!pNode) {
    // No copy took the engine sound: it must not loop on.
    if (t.iEngineSound != -1) {
      g_Audio.Stop(t.iEngineSound);
      g_Audio.Delete(t.iEngineSound);
      t.iEngineSound = -1;
    }
    return -1;
  }
  CPlane* pCopy = static_cast<CPlane*>(static_cast<CVantorModel*>(pNode->pObject));
  if (iType == 0) g_pPlayer = pCopy;
  // The engine starts where the aircraft is, not at the sound's old place.
  if (pCopy->iEngineSound != -1) {
    pCopy->PlaceEngineSound(pCopy->Position());
    g_Audio.Play(pCopy->iEngineSound, true);
  }
  return -1;
}

void CPlane::ReadRules() {
  char szSection[32];
  SectionName(iType, szSection, sizeof(szSection));

  delete[] szPropeller;
  delete[] szRudder;
  delete[] szElevator;
  szPropeller = ReadFrameName(szSection, "Propeller");
  szRudder = ReadFrameName(szSection, "Rudder");
  szElevator = ReadFrameName(szSection, "Elevator");
  char szAI[PLANE_NAME_SIZE];
  ReadText(szSection, "AI", "有三下子", szAI);
  for (int i = 0; i < PLANE_PERSONALITIES; ++i)
    if (std::strcmp(szAI, kPersonalities[i]) == 0) iPersonality = i;

  g_fRockSpeedRatio = static_cast<float>(ReadRule("Global", "RockSpeedRatio", 600, 0, 100000)) * 0.01f;
  g_iRockDamage = ReadRule("Global", "RockDamage", 450, 0, 1000000);

  iHitPoints = ReadRule(szSection, "HitPoints", 100, 1, 1000000);
  fDamage = static_cast<float>(ReadRule(szSection, "Damage", 30, 0, 100000));
  fArmor = static_cast<float>(ReadRule(szSection, "Armor", 0, 0, 100)) * 0.01f;
  fAgility = static_cast<float>(ReadRule(szSection, "Agility", 100, 0, 10000)) * 0.1f;
  iAim = ReadRule(szSection, "Aim", 50, 0, 100);
  iReactivity = TruncToInt(static_cast<float>(ReadRule(szSection, "Reactivity", 50, 0, 100000)) * 10.0f);
  fMaxSpeed = static_cast<float>(ReadRule(szSection, "MaxSpeed", 15, 0, 100000)) * 0.1f;
  fMinSpeed = static_cast<float>(ReadRule(szSection, "MinSpeed", 5, 0, 100000)) * 0.1f;
  fMaxHeight = static_cast<float>(ReadRule(szSection, "MaxHeight", 100, 0, 1000000));
  fAcceleration = static_cast<float>(ReadRule(szSection, "Acceleration", 10, 0, 100000)) * 0.01f;
  fXRatio = static_cast<float>(ReadRule(szSection, "XRatio", 30, 0, 100000)) * 0.01f;
  fXBase = static_cast<float>(ReadRule(szSection, "XBase", 30, 0, 100000)) * 0.01f;
  fRange = static_cast<float>(ReadRule(szSection, "Range", 30, 0, 100000)) * 10.0f;
  iCooldownTime1 = ReadRule(szSection, "CooldownTime1", 10, 0, 100000);
  iCooldownTime2 = ReadRule(szSection, "CooldownTime2", 100, 0, 100000);
  // A camera needs a field of view inside a half turn, an aspect, and a
  // near plane before the far one: anything else gives the defaults.
  fViewFov = static_cast<float>(ReadRuleOr(szSection, "ViewField", 45, 1, 179)) * 0.01745f;
  fViewAspect = static_cast<float>(ReadRuleOr(szSection, "ViewAspect", 100, 1, 10000)) * 0.01f;
  int iNear = ReadRuleOr(szSection, "ViewMin", 10, 1, 1000000);
  int iFar = ReadRuleOr(szSection, "ViewMax", 1000, 1, 1000000);
  if (iFar <= iNear) iNear = 10, iFar = 1000;
  fViewNear = static_cast<float>(iNear);
  fViewFar = static_cast<float>(iFar);
  // A scale of 0 would divide the speeds by zero and shrink the model away.
  fScale = static_cast<float>(ReadRuleOr(szSection, "Scale", 100, 1, 10000)) * 0.01f;
  fFollow = static_cast<float>(ReadRule(szSection, "Follow", 0, 0, 10000)) * 0.002f;

  fAgilityBase = fAgility;
  iGunCooldown = iCooldownTime1;
  const float s = 1.0f / fScale;
  fMaxSpeed *= s;
  fMinSpeed *= s;
  fAcceleration *= s;
  fXRatio *= s;
  fXBase *= s;
  fProbeLength = 100.0f * s;
  fSpeed = (fMaxSpeed + fMinSpeed) / 2.0f;
  if (iType == 0) {
    const float f = PlayerDifficulty();
    // Armour above 1 would make every hit heal.
    fArmor = std::min(fArmor / f, 1.0f);
    fDamage = fDamage / f;
    iCooldownTime2 = TruncToInt(static_cast<float>(iCooldownTime2) * f);
    fXRatio = fXRatio / f;
    iHitPoints = std::max(TruncToInt(static_cast<float>(iHitPoints) / f), 1);
  }
}

void CPlane::Init() {
  ReadRules();

  D3DXVECTOR3 vStart(0, 0, 0);
  if (iType == 0)
    vStart = D3DXVECTOR3(PlayerPos.x, PlayerPos.y, PlayerPos.z);
  else if (g_pEnemyList && g_iSpawnIndex >= 0 && g_iSpawnIndex < iEnemyCount)
    vStart = D3DXVECTOR3(g_pEnemyList[g_iSpawnIndex].x, g_pEnemyList[g_iSpawnIndex].y, g_pEnemyList[g_iSpawnIndex].z);
  Transform(VNT_WHOLE_MODEL, vStart.x, vStart.y, vStart.z, VNT_SETPOSITION, 0);
  Transform(VNT_WHOLE_MODEL, fScale, fScale, fScale, VNT_SCALE, 0);
  const int iHeading = RandomInt(0, 360);
  Transform(VNT_WHOLE_MODEL, 0, DegToRad(static_cast<float>(iHeading)), 0, VNT_ROTATE, VNT_TRANSFORM_ANGLES);

  Gun.SetDevice(pDevice);
  Gun.SetTexture(g_Textures.Get("particle", 0, nullptr));
  Gun.SetParameters(0xffffffff, 8.8f, 0, FALSE, 1.0f, 0, 0, 0, 64.0f);
  Gun.fGunDamage = fDamage;
  Gun.bFromEnemy = iType != 0;
  g_Scene.AddObject(&Gun, nullptr, 0, 0);

  iLight = -1;
  if (DynamicLighting) {
    VNT_LIGHT_PARAMETER light = {};
    light.bOn = TRUE;
    light.iType = D3DLIGHT_POINT;
    light.vPosition = vStart;
    light.dwDiffuse = light.dwSpecular = light.dwAmbient = 0xffff80ff;
    light.fRange = 20.0f;
    light.iLife = 2;
    if (g_Lights.Add(PLANE_LIGHT_NAME, 0x2ffff, &light, &iLight, true) != VNT_OK) iLight = -1;
  }
  bInvisible = false;
  if (iType == 5) EnvMapping.Create(g_Scene.pDevice, pEffect, 1000.0f, 256, 1, 0x3f);
  if (iType == 8) {
    Laser.pDevice = g_Scene.pDevice;
    iLaser = 255;
    Laser.SetTexture(g_Textures.Get("Laser", 0, nullptr));
  }
  if (iType == 10) {
    bInvisible = true;
    bVisible = 0;
  }
}

VNTRESULT CPlane::Draw(const D3DXMATRIX* pmatWorld) {
  if (iType == 8 && iLaser != 255) Laser.Draw();
  if (bFalling) {
    D3DXVECTOR3* pPositions = nullptr;
    const unsigned int n = g_SmokePool.Collect(&pPositions, nullptr, nullptr);
    g_TrailSprite.SetParameters(0xffc83232, 4.0f, VNT_SPRITE_ADDITIVE | VNT_SPRITE_NOZ, TRUE, 0, 0, 1.0f, 0, 64.0f);
    if (n) g_TrailSprite.DrawMany(n, pPositions);
  }
  if (g_iIntroCountdown != 0)
    dwFlags |= VNT_MODEL_ADDITIVE;
  else
    dwFlags &= ~static_cast<DWORD>(VNT_MODEL_ADDITIVE);
  if (bInvisible) return VNT_OK;
  dwDrawnFrame = g_dwFrames;
  return CVantorModel::Draw(pmatWorld);
}
