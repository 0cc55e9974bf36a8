#include "VantorLight.h"

#include <cstring>
#include <new>

#include "VantorMath.h"

namespace {

VNTRESULT Fail(VNTRESULT code, const char* text) {
  SetErrorText(text, nullptr);
  return code;
}

VNTRESULT NotInitialised() {
  return Fail(VNT_ERR_NOTINITIALISED,
              "未正确初始化.[CVantorLight::Add()||Set()||Apply()]\n请先调用CVantorLight::Initialize().");
}

// Apply, TurnOff and Get share this text.
const char kOverflowApply[] = "参数iNO导致溢出.[CVantorLight::Apply()]";

}  // namespace

CVantorLight::CVantorLight() : pDevice(nullptr), pLights(nullptr), iCount(0), pKeep(nullptr) {}

CVantorLight::~CVantorLight() { Release(); }

void CVantorLight::Release() {
  for (int i = 0; i < iCount; ++i) delete[] pLights[i].szName;
  delete[] pLights;
  delete[] pKeep;
  pLights = nullptr;
  pKeep = nullptr;
  iCount = 0;
}

VNTRESULT CVantorLight::Initialize(IDirect3DDevice9* pNewDevice, int iNewCount) {
  if (iNewCount < 0) return Fail(VNT_ERR_INVALIDARG, "参数iCount不合法.[CVantorLight::Initialize()]");
  VNT_LIGHT_PARAMETER* pNewLights = nullptr;
  BYTE* pNewKeep = nullptr;
  if (iNewCount > 0) {
    pNewLights = new (std::nothrow) VNT_LIGHT_PARAMETER[iNewCount]();
    pNewKeep = new (std::nothrow) BYTE[iNewCount]();
    if (!pNewLights || !pNewKeep) {
      delete[] pNewLights;
      delete[] pNewKeep;
      return Fail(VNT_ERR_MEMORY, "内存不足![CVantorLight::Initialize()]");
    }
  }
  Release();
  pDevice = pNewDevice;
  pLights = pNewLights;
  pKeep = pNewKeep;
  iCount = iNewCount;
  return VNT_OK;
}

VNTRESULT CVantorLight::Add(const char* szName, DWORD dwFlags, const VNT_LIGHT_PARAMETER* pLightParameter,
                            int* piIndex, bool bApply) {
  if (dwFlags == 0 || !pLightParameter)
    return Fail(VNT_ERR_INVALIDARG, "参数dwFlags或pLightParameter不合法.[CVantorLight::Add()]");
  int i = 0;
  while (i < iCount && pLights[i].iLife != 0) ++i;
  if (i == iCount) return Fail(VNT_ERR_OVERFLOW, "溢出.[CVantorLight::Add()]");
  if (piIndex) *piIndex = i;

  char* szCopy = nullptr;
  if (szName) {
    const size_t n = std::strlen(szName) + 1;
    szCopy = new (std::nothrow) char[n];
    if (!szCopy) return Fail(VNT_ERR_MEMORY, "内存不足![CVantorLight::Add()]");
    std::memcpy(szCopy, szName, n);
  }
  delete[] pLights[i].szName;
  pLights[i] = VNT_LIGHT_PARAMETER();
  pLights[i].szName = szCopy;
  // A new owner's record: a keep flag of the record's last owner must not
  // make it a kept light that is never given back.
  pKeep[i] = 0;
  return Set(i, dwFlags, pLightParameter, bApply);
}

VNTRESULT CVantorLight::Set(int iNO, DWORD dwFlags, const VNT_LIGHT_PARAMETER* pLightParameter, bool bApply) {
  if (!ValidIndex(iNO)) return Fail(VNT_ERR_OVERFLOW, "参数iNO导致溢出.[CVantorLight::Set()]");
  VNT_LIGHT_PARAMETER& r = pLights[iNO];
  if (dwFlags == VNT_LIGHT_ON || dwFlags == VNT_LIGHT_OFF) {
    if (!pDevice) return NotInitialised();
    r.bOn = dwFlags == VNT_LIGHT_ON;
    pDevice->LightEnable(static_cast<DWORD>(iNO), r.bOn);
    return VNT_OK;
  }
  if (dwFlags != 0 && !pLightParameter)
    return Fail(VNT_ERR_INVALIDARG, "参数dwFlags或pLightParameter不合法.[CVantorLight::Set()]\n");
  // Checked before anything changes, so that a failure leaves the record.
  if (bApply && !pDevice) return NotInitialised();

  const VNT_LIGHT_PARAMETER* p = pLightParameter;
  if (dwFlags & VNT_LIGHT_TYPE) r.iType = p->iType;
  if (dwFlags & VNT_LIGHT_POSITION) r.vPosition = p->vPosition;
  if (dwFlags & VNT_LIGHT_DIRECTION) r.vDirection = p->vDirection;
  if (dwFlags & VNT_LIGHT_DIFFUSE) r.dwDiffuse = p->dwDiffuse;
  if (dwFlags & VNT_LIGHT_SPECULAR) r.dwSpecular = p->dwSpecular;
  if (dwFlags & VNT_LIGHT_AMBIENT) r.dwAmbient = p->dwAmbient;
  if (dwFlags & VNT_LIGHT_RANGE) r.fRange = p->fRange;
  if (dwFlags & VNT_LIGHT_FALLOFF) r.fFalloff = p->fFalloff;
  if (dwFlags & VNT_LIGHT_ATTENUATION0) r.fAttenuation0 = p->fAttenuation0;
  if (dwFlags & VNT_LIGHT_ATTENUATION1) r.fAttenuation1 = p->fAttenuation1;
  if (dwFlags & VNT_LIGHT_ATTENUATION2) r.fAttenuation2 = p->fAttenuation2;
  if (dwFlags & VNT_LIGHT_THETA) r.fTheta = p->fTheta;
  if (dwFlags & VNT_LIGHT_PHI) r.fPhi = p->fPhi;
  if (dwFlags & VNT_LIGHT_LIFE) r.iLife = p->iLife;
  if (dwFlags & VNT_LIGHT_SPEED) r.fSpeed = p->fSpeed;
  if (dwFlags & VNT_LIGHT_ON) r.bOn = TRUE;
  if (dwFlags & VNT_LIGHT_OFF) r.bOn = FALSE;  // with both, the light ends off
  if (dwFlags & VNT_LIGHT_KEEP) {
    pKeep[iNO] = 1;
    if (r.iLife == 0) r.iLife = VNT_LIGHT_LIFE_KEPT;
  }
  return bApply ? Apply(iNO) : VNT_OK;
}

VNTRESULT CVantorLight::Apply(int iNO) {
  if (!ValidIndex(iNO)) return Fail(VNT_ERR_OVERFLOW, kOverflowApply);
  if (!pDevice) return NotInitialised();
  const VNT_LIGHT_PARAMETER& r = pLights[iNO];
  // Attenuations pass unchanged: the device gives an all-zero set full
  // strength out to the light's range.
  D3DLIGHT9 light;
  std::memset(&light, 0, sizeof light);
  light.Type = static_cast<D3DLIGHTTYPE>(r.iType);
  light.Diffuse = ColorValue(r.dwDiffuse);
  light.Specular = ColorValue(r.dwSpecular);
  light.Ambient = ColorValue(r.dwAmbient);
  light.Position = r.vPosition;
  light.Direction = r.vDirection;
  light.Range = r.fRange;
  light.Falloff = r.fFalloff;
  light.Attenuation0 = r.fAttenuation0;
  light.Attenuation1 = r.fAttenuation1;
  light.Attenuation2 = r.fAttenuation2;
  light.Theta = r.fTheta;
  light.Phi = r.fPhi;
  pDevice->LightEnable(static_cast<DWORD>(iNO), r.bOn);
  pDevice->SetLight(static_cast<DWORD>(iNO), &light);
  return VNT_OK;
}

VNTRESULT CVantorLight::TurnOff(int iNO) {
  if (!ValidIndex(iNO)) return Fail(VNT_ERR_OVERFLOW, kOverflowApply);
  pLights[iNO].iLife = pKeep[iNO] ? VNT_LIGHT_LIFE_KEPT : 0;
  if (pDevice) pDevice->LightEnable(static_cast<DWORD>(iNO), FALSE);
  return VNT_OK;
}

VNTRESULT CVantorLight::Free(int iNO) {
  if (!ValidIndex(iNO)) return Fail(VNT_ERR_OVERFLOW, kOverflowApply);
  pKeep[iNO] = 0;
  pLights[iNO].iLife = 0;
  if (pDevice) pDevice->LightEnable(static_cast<DWORD>(iNO), FALSE);
  return VNT_OK;
}

void CVantorLight::AllOff() {
  for (int i = 0; i < iCount; ++i) {
    pLights[i].iLife = 0;
    if (pDevice) pDevice->LightEnable(static_cast<DWORD>(i), FALSE);
  }
}

int CVantorLight::Find(const char* szName) const {
  if (!szName) return -1;
  for (int i = 0; i < iCount; ++i)
    if (pLights[i].szName && std::strcmp(pLights[i].szName, szName) == 0) return i;
  return -1;
}

VNTRESULT CVantorLight::Get(int iNO, VNT_LIGHT_PARAMETER* pLightParameter) const {
  if (!ValidIndex(iNO)) return Fail(VNT_ERR_OVERFLOW, kOverflowApply);
  if (!pLightParameter) return Fail(VNT_ERR_INVALIDARG, "参数pLightParameter不能为NULL.[CVantorLight::Get()]");
  *pLightParameter = pLights[iNO];
  return VNT_OK;
}

VNTRESULT CVantorLight::GetPDD(int iNO, D3DXVECTOR3* pPosition, D3DXVECTOR3* pDirection, D3DCOLOR* pDiffuse) const {
  if (!ValidIndex(iNO)) return Fail(VNT_ERR_OVERFLOW, "参数iNO导致溢出.[CVantorLight::GetPDD()]");
  const VNT_LIGHT_PARAMETER& r = pLights[iNO];
  if (pPosition) *pPosition = r.vPosition;
  if (pDirection) *pDirection = r.vDirection;
  if (pDiffuse) *pDiffuse = r.dwDiffuse;
  return VNT_OK;
}

VNTRESULT CVantorLight::SetPDD(int iNO, const D3DXVECTOR3* pPosition, const D3DXVECTOR3* pDirection,
                               D3DCOLOR dwDiffuse) {
  if (!ValidIndex(iNO)) return Fail(VNT_ERR_OVERFLOW, "参数iNO导致溢出.[CVantorLight::SetPDD()]");
  VNT_LIGHT_PARAMETER p = pLights[iNO];
  DWORD dwFlags = 0;
  if (pPosition) {
    p.vPosition = *pPosition;
    dwFlags |= VNT_LIGHT_POSITION;
  }
  if (pDirection) {
    p.vDirection = *pDirection;
    dwFlags |= VNT_LIGHT_DIRECTION;
  }
  if (dwDiffuse != 0) {  // 0 keeps the colour
    p.dwDiffuse = dwDiffuse;
    dwFlags |= VNT_LIGHT_DIFFUSE;
  }
  return Set(iNO, dwFlags, &p, true);
}

void CVantorLight::EnableLighting(bool bOn) {
  if (pDevice) pDevice->SetRenderState(D3DRS_LIGHTING, bOn ? TRUE : FALSE);
}

void CVantorLight::EnableSpecular(bool bOn) {
  if (pDevice) pDevice->SetRenderState(D3DRS_SPECULARENABLE, bOn ? TRUE : FALSE);
}

VNTRESULT CVantorLight::Update() {
  for (int i = 0; i < iCount; ++i) {
    VNT_LIGHT_PARAMETER& r = pLights[i];
    if (r.iLife > 0 && --r.iLife == 0) TurnOff(i);
    // Free records (a life run out, or never given) and kept lights that are
    // off stay where they are, and off.
    if (r.fSpeed != 0.0f && r.iLife != 0 && r.iLife != VNT_LIGHT_LIFE_KEPT) {
      VNT_LIGHT_PARAMETER moved = r;
      moved.vPosition.x = r.vPosition.x + r.fSpeed * r.vDirection.x;
      moved.vPosition.y = r.vPosition.y + r.fSpeed * r.vDirection.y;
      moved.vPosition.z = r.vPosition.z + r.fSpeed * r.vDirection.z;
      Set(i, VNT_LIGHT_POSITION, &moved, true);
    }
  }
  return VNT_OK;
}
