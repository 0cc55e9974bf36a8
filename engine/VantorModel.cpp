// CVantorModel: construction, moving into a copy, loading, error
// translation and release.
#include "VantorModel.h"

#include <dxfile.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "VantorHierarchy.h"

namespace {

// Ends the messages TranslateError sets; every LoadModel stores it first.
char g_szLoaderSuffix[32] = "";

template <class T>
void SafeRelease(T*& p) {
  if (p) {
    p->Release();
    p = nullptr;
  }
}

template <class T>
T* Take(T*& p) {
  T* q = p;
  p = nullptr;
  return q;
}

}  // namespace

const char* GetModelLoaderSuffix() { return g_szLoaderSuffix; }

CVantorModel::CVantorModel()
    : pDevice(nullptr), dwSkinning(0), d3dCaps(), szName(), pFrameRoot(nullptr), pBoneMatrices(nullptr),
      dwBoneMatrices(0), vSphereCenter(0, 0, 0), fSphereRadius(0), pMaterial(nullptr), pCommandHead(nullptr),
      pCommandTail(nullptr), pShadowVolume(nullptr), dwShadowVertices(0), dwFlags(0), vAngles(0, 0, 0),
      vScale(1, 1, 1), vDirAngles(0, 0, 0), pAnimationSet(nullptr), planeFrustum(), vFrustumCorner(), matView(),
      matProj(), bDirty(TRUE), pShadowImage(nullptr), bShadow(FALSE), vLightPos(500, 500, 500), vAux(1, 1, 1),
      bDead(0), bVisible(1), pTextures(nullptr), pDefaultTexture(nullptr), pLastMesh(nullptr), pWholeMesh(nullptr),
      pEffect(nullptr), pAnimController(nullptr), pLastContainer(nullptr), pBoxMin(nullptr), pBoxMax(nullptr),
      vViewEye(0, 0, 0), vViewDir(0, 0, 0), fViewFov(0), fViewNear(0), fViewFar(0), fViewAspect(0) {
  std::strcpy(szName, "None");
  D3DXMatrixIdentity(&matPrevWorld);
  D3DXMatrixIdentity(&matWorld);
  for (D3DXPLANE& p : planeFrustum) p = D3DXPLANE(0, 0, 0, 0);
  for (D3DXVECTOR3& v : vFrustumCorner) v = D3DXVECTOR3(0, 0, 0);
  std::memset(&matView, 0, sizeof matView);
  std::memset(&matProj, 0, sizeof matProj);
}

CVantorModel::~CVantorModel() { CVantorModel::Release(); }

// Plain values and borrowed pointers are copied; per-entity resources are
// taken, so that the source's later reload or release leaves them alone.
CVantorModel::CVantorModel(CVantorModel&& o) noexcept
    : pDevice(o.pDevice), dwSkinning(o.dwSkinning), d3dCaps(o.d3dCaps), szName(),
      pFrameRoot(Take(o.pFrameRoot)), pBoneMatrices(Take(o.pBoneMatrices)), dwBoneMatrices(o.dwBoneMatrices),
      matPrevWorld(o.matPrevWorld), matWorld(o.matWorld), vSphereCenter(o.vSphereCenter),
      fSphereRadius(o.fSphereRadius), pMaterial(Take(o.pMaterial)), pCommandHead(Take(o.pCommandHead)),
      pCommandTail(Take(o.pCommandTail)), pShadowVolume(Take(o.pShadowVolume)),
      dwShadowVertices(o.dwShadowVertices), vShadowCorner(std::move(o.vShadowCorner)), dwFlags(o.dwFlags),
      vAngles(o.vAngles), vScale(o.vScale),
      vDirAngles(o.vDirAngles), pAnimationSet(Take(o.pAnimationSet)), planeFrustum(), vFrustumCorner(),
      matView(o.matView), matProj(o.matProj), bDirty(o.bDirty), pShadowImage(o.pShadowImage), bShadow(o.bShadow),
      vLightPos(o.vLightPos), vAux(o.vAux), bDead(o.bDead), bVisible(o.bVisible), pTextures(o.pTextures),
      pDefaultTexture(o.pDefaultTexture), pLastMesh(Take(o.pLastMesh)), pWholeMesh(Take(o.pWholeMesh)),
      pEffect(Take(o.pEffect)), pAnimController(Take(o.pAnimController)),
      pLastContainer(Take(o.pLastContainer)), pBoxMin(Take(o.pBoxMin)), pBoxMax(Take(o.pBoxMax)),
      vViewEye(o.vViewEye), vViewDir(o.vViewDir), fViewFov(o.fViewFov), fViewNear(o.fViewNear),
      fViewFar(o.fViewFar), fViewAspect(o.fViewAspect) {
  std::memcpy(szName, o.szName, sizeof szName);
  std::memcpy(planeFrustum, o.planeFrustum, sizeof planeFrustum);
  std::memcpy(vFrustumCorner, o.vFrustumCorner, sizeof vFrustumCorner);
  o.dwBoneMatrices = 0;
  o.dwShadowVertices = 0;
}

CVantorModel* CVantorModel::Clone() { return new (std::nothrow) CVantorModel(std::move(*this)); }

void CVantorModel::Init() {}

void CVantorModel::SetDevice(IDirect3DDevice9* pNewDevice) {
  pDevice = pNewDevice;
  if (pDevice) pDevice->GetDeviceCaps(&d3dCaps);
}

VNTRESULT CVantorModel::TranslateError(HRESULT hr) {
  const char* msg;
  VNTRESULT code;
  switch (hr) {
    case DXFILEERR_BADVALUE:
      code = VNT_ERR_INTERNAL, msg = "Vantor内部错误.";
      break;
    case DXFILEERR_BADALLOC:
    case E_OUTOFMEMORY:
      code = VNT_ERR_MEMORY, msg = "内存不足.";
      break;
    case DXFILEERR_FILENOTFOUND:
      code = VNT_ERR_FILENOTFOUND, msg = "文件未找到.";
      break;
    case DXFILEERR_RESOURCENOTFOUND:
      code = VNT_ERR_RESOURCENOTFOUND, msg = "资源未找到.";
      break;
    case DXFILEERR_BADFILETYPE:
    case DXFILEERR_BADFILEVERSION:
    case DXFILEERR_BADFILEFLOATSIZE:
    case DXFILEERR_PARSEERROR:
      code = VNT_ERR_BADXFILE, msg = "文件错误.";
      break;
    case D3DERR_INVALIDCALL:
      code = VNT_ERR_INVALIDARG, msg = "无效参数.";
      break;
    case D3DXERR_INVALIDDATA:
      code = VNT_ERR_INVALIDARG, msg = "数据无效,请确保参数中所指向的数据有效.";
      break;
    default:
      code = VNT_ERR_FAIL, msg = "未知错误.";
      break;
  }
  SetErrorText(msg, g_szLoaderSuffix);
  return code;
}

VNTRESULT CVantorModel::LoadModel(const char* szFile, CVantorTextures* pNewTextures, const char* szEffectFile,
                                  DWORD dwNewFlags) {
  std::strcpy(g_szLoaderSuffix, "[CVantorModel::LoadModel()]");
  if (!pDevice) return VNT_ERR_NODEVICE;
  // A reload starts from nothing, so that a failure midway can never leave
  // parts of the previous load beside parts of this one.
  ReleaseLoad();
  pTextures = pNewTextures;
  dwFlags = dwNewFlags;
  if (dwFlags & VNT_MODEL_SKIN_BLENDED) dwSkinning = VNT_SKINNING_BLENDED;
  else if (dwFlags & VNT_MODEL_SKIN_INDEXED) dwSkinning = VNT_SKINNING_INDEXED;
  else if (dwFlags & VNT_MODEL_SKIN_SOFTWARE) dwSkinning = VNT_SKINNING_SOFTWARE;
  else dwSkinning = VNT_SKINNING_BLENDED;
  const VNTRESULT r = LoadParts(szFile, szEffectFile);
  bDirty = TRUE;
  return r;
}

VNTRESULT CVantorModel::LoadParts(const char* szFile, const char* szEffectFile) {
  {
    CVantorHierarchy alloc(this);
    LPD3DXFRAME root = nullptr;
    const HRESULT hr = D3DXLoadMeshHierarchyFromXA(szFile, D3DXMESH_MANAGED, pDevice, &alloc, nullptr, &root,
                                                   &pAnimController);
    if (FAILED(hr)) {
      // The loader destroyed what it made through the allocator.
      pFrameRoot = nullptr;
      pLastContainer = nullptr;
      pLastMesh = nullptr;
      SafeRelease(pAnimController);
      return TranslateError(hr);
    }
    pFrameRoot = static_cast<VNT_FRAME*>(root);
  }
  const VNTRESULT r = SetupBoneMatrixPointers(pFrameRoot);
  if (r != VNT_OK) return r;
  HRESULT hr = D3DXFrameCalculateBoundingSphere(pFrameRoot, &vSphereCenter, &fSphereRadius);
  if (FAILED(hr)) return TranslateError(hr);
  // Without a whole mesh the model only lacks its box and shadow.
  if (FAILED(D3DXLoadMeshFromXA(szFile, D3DXMESH_MANAGED, pDevice, nullptr, nullptr, nullptr, nullptr,
                                &pWholeMesh)))
    pWholeMesh = nullptr;
  if (pAnimController) pAnimController->GetAnimationSet(0, &pAnimationSet);
  if (szEffectFile) {
    hr = D3DXCreateEffectFromFileA(pDevice, szEffectFile, nullptr, nullptr, 0, nullptr, &pEffect, nullptr);
    if (SUCCEEDED(hr)) {
      D3DXHANDLE hTechnique = nullptr;
      hr = pEffect->FindNextValidTechnique(nullptr, &hTechnique);
      // An effect without a valid technique cannot draw: it is not kept.
      if (SUCCEEDED(hr) && !hTechnique) hr = D3DERR_INVALIDCALL;
      if (SUCCEEDED(hr)) hr = pEffect->SetTechnique(hTechnique);
    }
    if (FAILED(hr)) {
      SafeRelease(pEffect);
      return TranslateError(hr);
    }
  }
  return VNT_OK;
}

void CVantorModel::ReleaseLoad() {
  SafeRelease(pEffect);
  SafeRelease(pAnimController);
  delete pBoxMin;
  delete pBoxMax;
  pBoxMin = pBoxMax = nullptr;
  delete[] pShadowVolume;
  pShadowVolume = nullptr;
  dwShadowVertices = 0;
  vShadowCorner.clear();
  SafeRelease(pAnimationSet);
  if (pFrameRoot) {
    CVantorHierarchy alloc(this);
    D3DXFrameDestroy(pFrameRoot, &alloc);
    pFrameRoot = nullptr;
  }
  pLastContainer = nullptr;
  pLastMesh = nullptr;
  SafeRelease(pWholeMesh);
  std::free(pBoneMatrices);
  pBoneMatrices = nullptr;
  dwBoneMatrices = 0;
}

void CVantorModel::Release() {
  ReleaseLoad();
  delete pMaterial;
  pMaterial = nullptr;
  FreeCommands();
}

void CVantorModel::FreeCommands() {
  FreeNameChain(pCommandHead);
  pCommandHead = pCommandTail = nullptr;
}
