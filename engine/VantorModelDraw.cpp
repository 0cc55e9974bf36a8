// CVantorModel: skinning preparation and drawing.
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "VantorModel.h"
#include "VantorModelWalk.h"

namespace {

constexpr DWORD kUnusedBone = 0xFFFFFFFFu;
// The palette the device takes under software vertex processing.
constexpr DWORD kSoftwarePalette = 256;

D3DXBONECOMBINATION* Combinations(const VNT_MESHCONTAINER* c) {
  return c->pBoneCombinationBuf ? static_cast<D3DXBONECOMBINATION*>(c->pBoneCombinationBuf->GetBufferPointer())
                                : nullptr;
}

// The last used slot of a blended combination plus one (0 when none): the
// number of world matrices the combination needs.
DWORD SlotsNeeded(const D3DXBONECOMBINATION& bc, DWORD dwInfluences) {
  DWORD n = 0;
  for (DWORD j = 0; j < dwInfluences; ++j)
    if (bc.BoneId[j] != kUnusedBone) n = j + 1;
  return n;
}

}  // namespace

// ---- Preparation -------------------------------------------------------------------

VNTRESULT CVantorModel::SetupBoneMatrices(VNT_MESHCONTAINER* pContainer) {
  if (!pContainer->pSkinInfo) return VNT_OK;
  const DWORD n = pContainer->pSkinInfo->GetNumBones();
  delete[] pContainer->ppBoneMatrixPtrs;
  pContainer->ppBoneMatrixPtrs = new (std::nothrow) D3DXMATRIX*[n ? n : 1]();
  if (!pContainer->ppBoneMatrixPtrs) return VNT_ERR_MEMORY;
  for (DWORD b = 0; b < n; ++b) {
    const char* szBone = pContainer->pSkinInfo->GetBoneName(b);
    VNT_FRAME* f = szBone ? static_cast<VNT_FRAME*>(D3DXFrameFind(pFrameRoot, szBone)) : nullptr;
    if (!f) return VNT_ERR_MEMORY;
    pContainer->ppBoneMatrixPtrs[b] = &f->matCombined;
  }
  return VNT_OK;
}

VNTRESULT CVantorModel::SetupBoneMatrixPointers(VNT_FRAME* pFrame) {
  VNTRESULT r = VNT_OK;
  WalkContainers(pFrame, [&](VNT_MESHCONTAINER* c, VNT_FRAME*) {
    r = SetupBoneMatrices(c);
    return r == VNT_OK;
  });
  return r == VNT_OK ? VNT_OK : TranslateError(r);
}

void CVantorModel::GenerateAllSkinnedMeshes(VNT_FRAME* pFrame) {
  WalkContainers(pFrame, [&](VNT_MESHCONTAINER* c, VNT_FRAME*) {
    GenerateSkinnedMesh(c);
    return true;
  });
}

VNTRESULT CVantorModel::GenerateSkinnedMesh(VNT_MESHCONTAINER* c) {
  if (!c->pSkinInfo || !c->pOrigMesh) return VNT_OK;
  if (c->MeshData.pMesh) {
    c->MeshData.pMesh->Release();
    c->MeshData.pMesh = nullptr;
  }
  if (c->pBoneCombinationBuf) {
    c->pBoneCombinationBuf->Release();
    c->pBoneCombinationBuf = nullptr;
  }
  const DWORD dwBones = c->pSkinInfo->GetNumBones();
  HRESULT hr;
  switch (dwSkinning) {
    case VNT_SKINNING_BLENDED: {
      hr = c->pSkinInfo->ConvertToBlendedMesh(c->pOrigMesh, D3DXMESH_MANAGED | D3DXMESHOPT_VERTEXCACHE,
                                              c->pAdjacency, nullptr, nullptr, nullptr, &c->dwNumInfluences,
                                              &c->dwNumAttributeGroups, &c->pBoneCombinationBuf,
                                              &c->MeshData.pMesh);
      if (FAILED(hr)) return TranslateError(hr);
      // Measured as the draw measures it (the last used slot), so that a
      // combination with an unused slot before a used one is not lost.
      const D3DXBONECOMBINATION* bc = Combinations(c);
      c->dwAttributeSW = c->dwNumAttributeGroups;
      for (DWORD i = 0; bc && i < c->dwNumAttributeGroups; ++i)
        if (SlotsNeeded(bc[i], c->dwNumInfluences) > d3dCaps.MaxVertexBlendMatrices) {
          c->dwAttributeSW = i;
          break;
        }
      if (c->dwAttributeSW < c->dwNumAttributeGroups) {
        LPD3DXMESH pSoftware = nullptr;
        hr = c->MeshData.pMesh->CloneMeshFVF(c->MeshData.pMesh->GetOptions() | D3DXMESH_SOFTWAREPROCESSING,
                                             c->MeshData.pMesh->GetFVF(), pDevice, &pSoftware);
        if (FAILED(hr)) return TranslateError(hr);
        c->MeshData.pMesh->Release();
        c->MeshData.pMesh = pSoftware;
      }
      return VNT_OK;
    }
    case VNT_SKINNING_INDEXED: {
      LPDIRECT3DINDEXBUFFER9 pIB = nullptr;
      hr = c->pOrigMesh->GetIndexBuffer(&pIB);
      DWORD m = 0;
      if (SUCCEEDED(hr)) {
        hr = c->pSkinInfo->GetMaxFaceInfluences(pIB, c->pOrigMesh->GetNumFaces(), &m);
        pIB->Release();
      }
      if (FAILED(hr)) return TranslateError(hr);
      if (m > 12) m = 12;
      // The device's palette is MaxVertexBlendMatrixIndex + 1 matrices; half
      // of it is used so that a face's bones fit in one combination. A
      // palette that cannot hold one face's bones (or none at all) goes to
      // software processing, whose palette is 256.
      const DWORD dwDevicePalette = d3dCaps.MaxVertexBlendMatrixIndex + 1;
      DWORD dwPalette = dwDevicePalette / 2;
      if (dwBones < dwPalette) dwPalette = dwBones;
      DWORD dwOptions;
      if (dwDevicePalette < m || dwPalette == 0 || dwPalette < m) {
        dwPalette = dwBones < kSoftwarePalette ? dwBones : kSoftwarePalette;
        c->bUseSoftwareVP = TRUE;
        dwOptions = D3DXMESH_SYSTEMMEM | D3DXMESHOPT_VERTEXCACHE;
      } else {
        c->bUseSoftwareVP = FALSE;
        dwOptions = D3DXMESH_MANAGED | D3DXMESHOPT_VERTEXCACHE;
      }
      c->dwNumPaletteEntries = dwPalette;
      hr = c->pSkinInfo->ConvertToIndexedBlendedMesh(c->pOrigMesh, dwOptions, dwPalette, c->pAdjacency, nullptr,
                                                     nullptr, nullptr, &c->dwNumInfluences,
                                                     &c->dwNumAttributeGroups, &c->pBoneCombinationBuf,
                                                     &c->MeshData.pMesh);
      if (FAILED(hr)) return TranslateError(hr);
      return VNT_OK;
    }
    case VNT_SKINNING_SOFTWARE: {
      hr = c->pOrigMesh->CloneMeshFVF(D3DXMESH_MANAGED, c->pOrigMesh->GetFVF(), pDevice, &c->MeshData.pMesh);
      if (FAILED(hr)) return TranslateError(hr);
      DWORD n = 0;
      hr = c->MeshData.pMesh->GetAttributeTable(nullptr, &n);
      if (FAILED(hr)) return TranslateError(hr);
      delete[] c->pAttributeTable;
      c->pAttributeTable = new (std::nothrow) D3DXATTRIBUTERANGE[n ? n : 1];
      c->dwNumAttributeGroups = 0;
      if (!c->pAttributeTable) return VNT_ERR_MEMORY;
      hr = c->MeshData.pMesh->GetAttributeTable(c->pAttributeTable, &n);
      if (FAILED(hr)) return TranslateError(hr);
      c->dwNumAttributeGroups = n;
      if (dwBoneMatrices < dwBones) {
        std::free(pBoneMatrices);
        pBoneMatrices = static_cast<D3DXMATRIX*>(std::aligned_alloc(16, sizeof(D3DXMATRIX) * dwBones));
        if (!pBoneMatrices) {
          dwBoneMatrices = 0;
          return VNT_ERR_MEMORY;
        }
        dwBoneMatrices = dwBones;
      }
      return VNT_OK;
    }
    default:
      return VNT_ERR_FAIL;
  }
}

// ---- Drawing -------------------------------------------------------------------------

void CVantorModel::DrawSubset(VNT_MESHCONTAINER* c, DWORD dwSubset) {
  if (pEffect) {
    UINT uPasses = 0;
    if (FAILED(pEffect->Begin(&uPasses, 0))) return;
    for (UINT p = 0; p < uPasses; ++p) {
      pEffect->Pass(p);
      c->MeshData.pMesh->DrawSubset(dwSubset);
    }
    pEffect->End();
  } else {
    c->MeshData.pMesh->DrawSubset(dwSubset);
  }
}

void CVantorModel::SetContainerMaterial(VNT_MESHCONTAINER* c, DWORD dwAttribute) {
  pDevice->SetMaterial(pMaterial ? pMaterial : &c->pMaterials[dwAttribute].MatD3D);
  pDevice->SetTexture(0, c->ppTextures ? c->ppTextures[dwAttribute] : nullptr);
}

void CVantorModel::DrawMeshContainer(VNT_MESHCONTAINER* c, VNT_FRAME* pFrame) {
  if (!c || !c->MeshData.pMesh || !c->pMaterials) return;
  if (!c->pSkinInfo) {
    pDevice->SetTransform(D3DTS_WORLD, &pFrame->matCombined);
    for (DWORD i = 0; i < c->NumMaterials; ++i) {
      SetContainerMaterial(c, i);
      DrawSubset(c, i);
    }
    return;
  }
  const DWORD dwBones = c->pSkinInfo->GetNumBones();
  if (!c->ppBoneMatrixPtrs || !c->pBoneOffsetMatrices) return;
  auto bone = [&](DWORD b) { return c->pBoneOffsetMatrices[b] * *c->ppBoneMatrixPtrs[b]; };
  const D3DXBONECOMBINATION* bc = Combinations(c);
  D3DXMATRIX identity;
  D3DXMatrixIdentity(&identity);

  switch (dwSkinning) {
    case VNT_SKINNING_BLENDED: {
      if (!bc) return;
      // Draws combination i when its slot count is accepted by bFits.
      auto pass = [&](DWORD dwFirst, bool bSoftware) {
        DWORD dwLast = kUnusedBone;
        for (DWORD i = dwFirst; i < c->dwNumAttributeGroups; ++i) {
          const DWORD dwSlots = SlotsNeeded(bc[i], c->dwNumInfluences);
          if ((dwSlots <= d3dCaps.MaxVertexBlendMatrices) == bSoftware) continue;
          if (bc[i].AttribId >= c->NumMaterials) continue;  // no material of that number: not drawn
          if (dwSlots == 0) pDevice->SetTransform(D3DTS_WORLDMATRIX(0), &identity);
          for (DWORD j = 0; j < dwSlots; ++j) {
            const DWORD b = bc[i].BoneId[j];
            if (b == kUnusedBone || b >= dwBones) continue;
            const D3DXMATRIX m = bone(b);
            pDevice->SetTransform(D3DTS_WORLDMATRIX(j), &m);
          }
          pDevice->SetRenderState(D3DRS_VERTEXBLEND, dwSlots ? dwSlots - 1 : 0);
          if (bc[i].AttribId != dwLast) {
            SetContainerMaterial(c, bc[i].AttribId);
            dwLast = bc[i].AttribId;
          }
          DrawSubset(c, i);
        }
      };
      pass(0, false);
      if (c->dwAttributeSW < c->dwNumAttributeGroups) {
        pDevice->SetSoftwareVertexProcessing(TRUE);
        pass(c->dwAttributeSW, true);
        pDevice->SetSoftwareVertexProcessing(FALSE);
      }
      pDevice->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_DISABLE);
      return;
    }
    case VNT_SKINNING_INDEXED: {
      if (!bc) return;
      if (c->bUseSoftwareVP) pDevice->SetSoftwareVertexProcessing(TRUE);
      const DWORD n = c->dwNumInfluences;
      // One influence reads its single index with weight one; none at all
      // moves nothing.
      pDevice->SetRenderState(D3DRS_VERTEXBLEND, n <= 1 ? (n ? DWORD(D3DVBF_0WEIGHTS) : 0) : n - 1);
      pDevice->SetRenderState(D3DRS_INDEXEDVERTEXBLENDENABLE, n != 0);
      if (n == 0) pDevice->SetTransform(D3DTS_WORLDMATRIX(0), &identity);
      const DWORD dwLimit = c->bUseSoftwareVP ? kSoftwarePalette : d3dCaps.MaxVertexBlendMatrixIndex + 1;
      const DWORD dwPalette = c->dwNumPaletteEntries < dwLimit ? c->dwNumPaletteEntries : dwLimit;
      for (DWORD i = 0; i < c->dwNumAttributeGroups; ++i) {
        if (bc[i].AttribId >= c->NumMaterials) continue;
        for (DWORD k = 0; k < dwPalette; ++k) {
          const DWORD b = bc[i].BoneId[k];
          if (b == kUnusedBone || b >= dwBones) continue;
          const D3DXMATRIX m = bone(b);
          pDevice->SetTransform(D3DTS_WORLDMATRIX(k), &m);
        }
        SetContainerMaterial(c, bc[i].AttribId);
        DrawSubset(c, i);
      }
      pDevice->SetRenderState(D3DRS_INDEXEDVERTEXBLENDENABLE, FALSE);
      pDevice->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_DISABLE);
      if (c->bUseSoftwareVP) pDevice->SetSoftwareVertexProcessing(FALSE);
      return;
    }
    case VNT_SKINNING_SOFTWARE: {
      if (!c->pAttributeTable || !pBoneMatrices || dwBoneMatrices < dwBones) return;
      for (DWORD b = 0; b < dwBones; ++b) pBoneMatrices[b] = bone(b);
      pDevice->SetTransform(D3DTS_WORLD, &identity);
      void* pSrc = nullptr;
      void* pDst = nullptr;
      if (FAILED(c->pOrigMesh->LockVertexBuffer(D3DLOCK_READONLY, &pSrc))) return;
      if (SUCCEEDED(c->MeshData.pMesh->LockVertexBuffer(0, &pDst))) {
        c->pSkinInfo->UpdateSkinnedMesh(pBoneMatrices, nullptr, pSrc, pDst);
        c->MeshData.pMesh->UnlockVertexBuffer();
      }
      c->pOrigMesh->UnlockVertexBuffer();
      for (DWORD r = 0; r < c->dwNumAttributeGroups; ++r) {
        const DWORD a = c->pAttributeTable[r].AttribId;
        if (a >= c->NumMaterials) continue;
        SetContainerMaterial(c, a);
        DrawSubset(c, a);
      }
      return;
    }
    default:
      return;
  }
}

void CVantorModel::DrawFrame(VNT_FRAME* pFrame) {
  WalkContainers(pFrame, [&](VNT_MESHCONTAINER* c, VNT_FRAME* f) {
    DrawMeshContainer(c, f);
    return true;
  });
}

VNTRESULT CVantorModel::Draw(const D3DXMATRIX* pmatWorld) {
  if (!bVisible) return VNT_OK;
  if (!pDevice) return VNT_ERR_NODEVICE;
  pDevice->SetRenderState(D3DRS_LIGHTING, (dwFlags & VNT_MODEL_LIGHTING) ? TRUE : FALSE);

  // A draw at another world matrix places the frames relative to it for
  // this draw only: the queue is left for Update, and the combined matrices
  // the last Update made are put back afterwards.
  std::vector<D3DXMATRIX> saved;
  if (pmatWorld && pFrameRoot) {
    WalkFrames(pFrameRoot, nullptr, [&](VNT_FRAME* f, const D3DXMATRIX*) {
      saved.push_back(f->matCombined);
      return true;
    });
    WalkFrames(pFrameRoot, pmatWorld, [](VNT_FRAME* f, const D3DXMATRIX* p) {
      f->matCombined = p ? f->TransformationMatrix * *p : f->TransformationMatrix;
      return true;
    });
  }

  if (dwFlags & VNT_MODEL_SKYBOX) {
    D3DXMATRIX matOldView, matOldProj, matProjection, identity;
    DWORD dwAddressU = 0, dwAddressV = 0, dwZFunc = D3DCMP_LESSEQUAL;
    pDevice->GetTransform(D3DTS_VIEW, &matOldView);
    pDevice->GetTransform(D3DTS_PROJECTION, &matOldProj);
    pDevice->GetSamplerState(0, D3DSAMP_ADDRESSU, &dwAddressU);
    pDevice->GetSamplerState(0, D3DSAMP_ADDRESSV, &dwAddressV);
    pDevice->GetRenderState(D3DRS_ZFUNC, &dwZFunc);
    D3DXMatrixPerspectiveFovLH(&matProjection, D3DX_PI / 2, 1.0f, 0.5f, 10000.0f);
    // The sky lies at the far end of the depth range: its depth column is
    // its w column, so every pixel of it has depth 1 (the picture is the
    // same, x, y and w are untouched). Tested against the depth buffer
    // without writing it, the sky fills only what nothing nearer covers:
    // drawn first, as the frame does, that is every pixel, as without the
    // test; drawn after the opaque ground (the scene's opaque nodes), the
    // pixels the ground covers are not shaded twice.
    matProjection._13 = matProjection._14;
    matProjection._23 = matProjection._24;
    matProjection._33 = matProjection._34;
    matProjection._43 = matProjection._44;
    D3DXMATRIX matSkyView = matOldView;
    matSkyView._41 = matSkyView._42 = matSkyView._43 = 0.0f;
    pDevice->SetTransform(D3DTS_PROJECTION, &matProjection);
    pDevice->SetTransform(D3DTS_VIEW, &matSkyView);
    pDevice->SetRenderState(D3DRS_ZENABLE, TRUE);
    pDevice->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    pDevice->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    pDevice->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_MIRROR);
    pDevice->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_MIRROR);
    D3DXMatrixIdentity(&identity);
    pDevice->SetTransform(D3DTS_WORLD, &identity);
    DrawFrame(pFrameRoot);
    pDevice->SetTransform(D3DTS_VIEW, &matOldView);
    pDevice->SetTransform(D3DTS_PROJECTION, &matOldProj);
    pDevice->SetRenderState(D3DRS_ZENABLE, TRUE);
    pDevice->SetRenderState(D3DRS_ZFUNC, dwZFunc);
    pDevice->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    pDevice->SetSamplerState(0, D3DSAMP_ADDRESSU, dwAddressU);
    pDevice->SetSamplerState(0, D3DSAMP_ADDRESSV, dwAddressV);
  } else {
    if ((dwFlags & VNT_MODEL_SHADOW) && pShadowImage && bShadow) DrawShadow(pShadowImage);
    if (dwFlags & VNT_MODEL_ADDITIVE) {
      pDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
      pDevice->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
      pDevice->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    }
    DrawFrame(pFrameRoot);
    pDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  }

  if (!saved.empty()) {
    size_t i = 0;
    WalkFrames(pFrameRoot, nullptr, [&](VNT_FRAME* f, const D3DXMATRIX*) {
      f->matCombined = saved[i++];
      return true;
    });
  }
  return VNT_OK;
}
