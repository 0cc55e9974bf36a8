#include "VantorScenc.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "VantorControl.h"
#include "VantorMath.h"
#include "VantorOctree.h"
#include "VantorScencNodes.h"

using namespace scene_nodes;

namespace {

// Flags that ask for the object's box at insertion.
constexpr DWORD kBoxFlags = VNT_SCENE_CULL | VNT_SCENE_BOXCOLLIDE | VNT_SCENE_CULL_EXACT | VNT_SCENE_SEGMENTCOLLIDE;

char* CopyName(const char* szName, bool* pFailed) {
  *pFailed = false;
  if (!szName) return nullptr;
  const size_t n = std::strlen(szName) + 1;
  char* s = new (std::nothrow) char[n];
  if (!s) {
    *pFailed = true;
    return nullptr;
  }
  std::memcpy(s, szName, n);
  return s;
}

// The index-buffer copy a model node keeps with its octree: same size,
// format, usage and pool as the mesh's.
IDirect3DIndexBuffer9* CopyIndexBuffer(IDirect3DDevice9* pDevice, ID3DXMesh* pMesh) {
  IDirect3DIndexBuffer9* src = nullptr;
  if (!pDevice || !pMesh || FAILED(pMesh->GetIndexBuffer(&src)) || !src) return nullptr;
  IDirect3DIndexBuffer9* dst = nullptr;
  D3DINDEXBUFFER_DESC desc;
  void* from = nullptr;
  void* to = nullptr;
  if (SUCCEEDED(src->GetDesc(&desc)) &&
      SUCCEEDED(pDevice->CreateIndexBuffer(desc.Size, desc.Usage, desc.Format, desc.Pool, &dst, nullptr))) {
    if (SUCCEEDED(src->Lock(0, 0, &from, D3DLOCK_READONLY))) {
      if (SUCCEEDED(dst->Lock(0, 0, &to, 0))) {
        std::memcpy(to, from, desc.Size);
        dst->Unlock();
      }
      src->Unlock();
    }
    if (!to) {
      dst->Release();
      dst = nullptr;
    }
  }
  src->Release();
  return dst;
}

void FreeNodeRecord(CVantorScenc::CNode* n) {
  CVantorOctree::Free(n->pOctree);
  if (n->pIndexBuffer) n->pIndexBuffer->Release();
  delete[] n->szName;
  delete n;
}

// Deletes a copy the scene made, through its own kind.
void DeleteCopy(CVantorScenc::CNode* n) {
  switch (n->dwType) {
    case VNT_NODE_MODEL: delete ModelOf(n); break;
    case VNT_NODE_BILLBOARD: delete BillboardOf(n); break;
    case VNT_NODE_OBJECT: delete SpriteOf(n); break;
  }
  n->pObject = nullptr;
}

void ReleaseObject(CVantorScenc::CNode* n) {
  switch (n->dwType) {
    case VNT_NODE_MODEL: ModelOf(n)->Release(); break;
    case VNT_NODE_BILLBOARD: BillboardOf(n)->Release(); break;
    case VNT_NODE_OBJECT: SpriteOf(n)->Release(); break;
  }
}

}  // namespace

bool SceneNodeIsDead(const CVantorScenc::CNode* pNode) {
  switch (pNode->dwType) {
    case VNT_NODE_MODEL: return ModelOf(pNode)->bDead != 0;
    case VNT_NODE_BILLBOARD: return BillboardOf(pNode)->bDead != 0;
    case VNT_NODE_OBJECT: return SpriteOf(pNode)->bFinished != 0;
  }
  return false;
}

VNTRESULT SceneNodeDraw(CVantorScenc::CNode* pNode) {
  if (SceneNodeIsDead(pNode)) return VNT_OK;
  switch (pNode->dwType) {
    case VNT_NODE_MODEL: return ModelOf(pNode)->Draw(nullptr);
    case VNT_NODE_BILLBOARD: return BillboardOf(pNode)->Draw();
    case VNT_NODE_OBJECT: return SpriteOf(pNode)->Draw(nullptr);
  }
  return VNT_OK;
}

void scene_nodes::WorldBox(const D3DXMATRIX* pWorld, const D3DXVECTOR3* pMin, const D3DXVECTOR3* pMax, D3DXVECTOR3* pOutMin,
              D3DXVECTOR3* pOutMax) {
  D3DXVECTOR3 c[8];
  BoxCorners(c, pMin, pMax);
  for (D3DXVECTOR3& p : c) D3DXVec3TransformCoord(&p, &p, pWorld);
  *pOutMin = *pOutMax = c[0];
  for (int i = 1; i < 8; ++i) {
    D3DXVec3Minimize(pOutMin, pOutMin, &c[i]);
    D3DXVec3Maximize(pOutMax, pOutMax, &c[i]);
  }
}

// ---- Construction -----------------------------------------------------------------

CVantorScenc::CVantorScenc()
    : pHead(nullptr),
      pTail(nullptr),
      pControl(nullptr),
      pDevice(nullptr),
      pfnPreUpdate(nullptr),
      pfnPreDraw(nullptr),
      pfnPickFilter(nullptr),
      pfnVisitor(nullptr),
      dwIndexCount(0),
      pRemoved(nullptr) {}

CVantorScenc::~CVantorScenc() { Release(); }

VNTRESULT CVantorScenc::Create(IDirect3DDevice9* pNewDevice, CVantorControl* pNewControl) {
  if (!pNewDevice || !pNewControl) return VNT_ERR_INVALIDARG;
  if (!pHead) {
    pHead = new (std::nothrow) CNode{};
    if (!pHead) return VNT_ERR_MEMORY;
    pTail = pHead;
  }
  pDevice = pNewDevice;
  pControl = pNewControl;
  return VNT_OK;
}

// ---- Adding -----------------------------------------------------------------------

CVantorScenc::CNode* CVantorScenc::NewNode(void* pObject, DWORD dwType, const char* szName, DWORD dwFlags,
                                           DWORD dwSize) {
  CNode* n = new (std::nothrow) CNode{};
  if (!n) return nullptr;
  bool failed = false;
  n->szName = CopyName(szName, &failed);
  if (failed) {
    delete n;
    return nullptr;
  }
  n->pObject = pObject;
  n->dwType = dwType;
  n->dwFlags = dwFlags;
  n->dwCopySize = (dwFlags & VNT_SCENE_COPY) ? dwSize : 0;
  return n;
}

void CVantorScenc::Append(CNode* pNode) {
  pNode->pNext = nullptr;
  pTail->pNext = pNode;
  pTail = pNode;
}

namespace {

ID3DXMesh* MeshOf(const CVantorModel* m) { return m->pLastMesh; }
ID3DXMesh* MeshOf(const CVantorBillboard* b) { return b->pMesh; }
void Insert(CVantorModel* m) { m->Init(); }
void Insert(CVantorBillboard* b) { b->Create(); }

}  // namespace

template <class T>
CVantorScenc::CNode* CVantorScenc::AddWithTree(T* pObject, DWORD dwType, const char* szName, DWORD dwFlags,
                                               DWORD dwSize, DWORD dwDepth, DWORD dwCapacity, DWORD dwTreeFlags) {
  CNode* n = NewNode(pObject, dwType, szName, dwFlags, dwSize);
  if (!n) return nullptr;
  n->pMesh = MeshOf(pObject);
  // The box and the octree are made before the copy, so that a failure
  // leaves the template whole; both travel with it.
  if ((dwFlags & kBoxFlags) && !pObject->pBoxMin) pObject->ComputeBoundingBox();
  if (dwFlags & dwTreeFlags) {
    if (dwType == VNT_NODE_MODEL) n->pIndexBuffer = CopyIndexBuffer(pDevice, n->pMesh);
    if ((dwType == VNT_NODE_MODEL && !n->pIndexBuffer) || BuildOctree(n, dwDepth, dwCapacity) != VNT_OK) {
      FreeNodeRecord(n);
      return nullptr;
    }
  }
  if (dwFlags & VNT_SCENE_COPY) {
    T* copy = static_cast<T*>(pObject->Clone());
    if (!copy) {
      FreeNodeRecord(n);
      return nullptr;
    }
    n->pObject = copy;
    // The copy spans at least its base class, whatever size was given.
    n->dwCopySize = std::max<DWORD>(dwSize, sizeof(T));
  }
  Append(n);
  Insert(static_cast<T*>(n->pObject));
  return n;
}

CVantorScenc::CNode* CVantorScenc::AddModel(CVantorModel* pModel, const char* szName, DWORD dwFlags, DWORD dwSize,
                                            DWORD dwDepth, DWORD dwCapacity) {
  if (!pHead || !pModel) return nullptr;
  pModel->SetDevice(pDevice);
  return AddWithTree(pModel, VNT_NODE_MODEL, szName, dwFlags, dwSize, dwDepth, dwCapacity,
                     VNT_SCENE_MODELOCTREE | VNT_SCENE_OCTREE);
}

CVantorScenc::CNode* CVantorScenc::AddBillboard(CVantorBillboard* pBillboard, const char* szName, DWORD dwFlags,
                                                DWORD dwSize, DWORD dwDepth, DWORD dwCapacity) {
  if (!pHead || !pBillboard) return nullptr;
  pBillboard->pDevice = pDevice;
  return AddWithTree(pBillboard, VNT_NODE_BILLBOARD, szName, dwFlags, dwSize, dwDepth, dwCapacity,
                     VNT_SCENE_OCTREE);
}

CVantorScenc::CNode* CVantorScenc::AddObject(CVantorPointSprite* pObject, const char* szName, DWORD dwFlags,
                                             DWORD dwSize) {
  // Point-sprite objects have no clone that keeps their dynamic type (and
  // the game adds its guns uncopied): a copy is refused.
  if (!pHead || !pObject || (dwFlags & VNT_SCENE_COPY)) return nullptr;
  pObject->SetDevice(pDevice);
  CNode* n = NewNode(pObject, VNT_NODE_OBJECT, szName, dwFlags, dwSize);
  if (!n) return nullptr;
  Append(n);
  SpriteOf(n)->Create();
  return n;
}

// ---- Passes -----------------------------------------------------------------------

VNTRESULT CVantorScenc::FrameMove(DWORD, BYTE byMask, DWORD dwUser) {
  if (!pHead) return VNT_OK;
  for (CNode* n = pHead->pNext; n; n = n->pNext) {
    if (pfnPreUpdate && !pfnPreUpdate(n, dwUser)) continue;
    switch (n->dwType) {
      case VNT_NODE_MODEL:
        if ((byMask & VNT_MASK_MODEL) && !ModelOf(n)->bDead) ModelOf(n)->Update();
        break;
      case VNT_NODE_BILLBOARD:
        if ((byMask & VNT_MASK_BILLBOARD) && !BillboardOf(n)->bDead) BillboardOf(n)->Frame();
        break;
      case VNT_NODE_OBJECT:
        if ((byMask & VNT_MASK_OBJECT) && !SpriteOf(n)->bFinished) SpriteOf(n)->Frame();
        break;
    }
  }
  return VNT_OK;
}

// Clears the culled bit and sets it again when the node's box is outside the
// camera's frustum in the mode(s) its flags ask for. True when culled. Only
// that bit goes: the flags of ours above it (free on removal, opaque) stay.
bool CVantorScenc::CullNode(CNode* pNode) {
  pNode->dwFlags &= ~static_cast<DWORD>(VNT_SCENE_CULLED);
  const D3DXVECTOR3 *bmin, *bmax;
  if (!(pNode->dwFlags & (VNT_SCENE_CULL | VNT_SCENE_CULL_EXACT)) || !BoxOf(pNode, &bmin, &bmax)) return false;
  D3DXVECTOR3 lo, hi;
  WorldBox(WorldOf(pNode), bmin, bmax, &lo, &hi);
  if (((pNode->dwFlags & VNT_SCENE_CULL) && !pControl->IsBoxInFrustum(&lo, &hi, nullptr, 0, nullptr)) ||
      ((pNode->dwFlags & VNT_SCENE_CULL_EXACT) && !pControl->IsBoxInFrustum(&lo, &hi, nullptr, 1, nullptr)))
    pNode->dwFlags |= VNT_SCENE_CULLED;
  return (pNode->dwFlags & VNT_SCENE_CULLED) != 0;
}

namespace {

// Whether the device draws with a depth buffer now (a render target may
// have none).
bool DepthBound(IDirect3DDevice9* pDevice) {
  IDirect3DSurface9* pDepth = nullptr;
  if (!pDevice || FAILED(pDevice->GetDepthStencilSurface(&pDepth)) || !pDepth) return false;
  pDepth->Release();
  return true;
}

}  // namespace

VNTRESULT CVantorScenc::Draw(BYTE byMask, DWORD dwUser) {
  if (!pHead) return VNT_OK;
  static const BYTE kKindBit[4] = {0, VNT_MASK_MODEL, VNT_MASK_BILLBOARD, VNT_MASK_OBJECT};
  // The second pass goes over the list twice when opaque nodes may go
  // first: once for them, once for the rest. Without a depth buffer the
  // list's order is the drawing order.
  const bool bOpaqueFirst = DepthBound(pDevice);
  for (int pass = 0; pass < 4; ++pass) {
    for (CNode* n = pHead->pNext; n; n = n->pNext) {
      const DWORD order = n->dwFlags & (VNT_SCENE_DRAWFIRST | VNT_SCENE_DRAWLAST);
      const bool bOpaque = bOpaqueFirst && (n->dwFlags & VNT_SCENE_OPAQUE);
      if (pass == 0 && !(order & VNT_SCENE_DRAWFIRST)) continue;
      if (pass == 1 && (order || !bOpaque)) continue;
      if (pass == 2 && (order || bOpaque)) continue;
      if (pass == 3 && !(order & VNT_SCENE_DRAWLAST)) continue;
      if (pfnPreDraw && !pfnPreDraw(n, dwUser)) continue;
      if ((pass == 1 || pass == 2) && (n->dwType > 3 || !(byMask & kKindBit[n->dwType]))) continue;
      if (SceneNodeIsDead(n)) continue;
      if (n->dwType != VNT_NODE_OBJECT && CullNode(n)) continue;
      SceneNodeDraw(n);
    }
  }
  return VNT_OK;
}

// ---- Removal ----------------------------------------------------------------------

bool CVantorScenc::IsReferenced(const CNode* pCopy) const {
  if (!pHead) return false;
  const BYTE* lo = static_cast<const BYTE*>(pCopy->pObject);
  const BYTE* hi = lo + pCopy->dwCopySize;
  for (const CNode* n = pHead->pNext; n; n = n->pNext) {
    const BYTE* p = static_cast<const BYTE*>(n->pObject);
    if (p >= lo && p < hi) return true;
  }
  return false;
}

void CVantorScenc::Retire(CNode* pNode, bool bParkAll) {
  CVantorOctree::Free(pNode->pOctree);
  pNode->pOctree = nullptr;
  ReleaseObject(pNode);
  if (!(pNode->dwFlags & VNT_SCENE_COPY)) {
    FreeNodeRecord(pNode);
    return;
  }
  const bool bReadLater = pNode->dwType == VNT_NODE_MODEL && !(pNode->dwFlags & VNT_SCENE_FREEONREMOVE);
  if (bParkAll || bReadLater || IsReferenced(pNode)) {
    // The record stays as the parked entry; what it owned besides the copy
    // goes now.
    if (pNode->pIndexBuffer) pNode->pIndexBuffer->Release();
    pNode->pIndexBuffer = nullptr;
    delete[] pNode->szName;
    pNode->szName = nullptr;
    pNode->pMesh = nullptr;
    pNode->pNext = pRemoved;
    pRemoved = pNode;
    return;
  }
  DeleteCopy(pNode);
  FreeNodeRecord(pNode);
}

void CVantorScenc::RemoveDead() {
  if (!pHead) return;
  CNode* prev = pHead;
  while (CNode* n = prev->pNext) {
    if (!SceneNodeIsDead(n)) {
      prev = n;
      continue;
    }
    prev->pNext = n->pNext;
    if (pTail == n) pTail = prev;
    n->pNext = nullptr;
    // The release may walk the scene and append nodes; the walk goes on
    // from prev, which stays linked.
    Retire(n, false);
  }
}

void CVantorScenc::ReclaimRemoved() {
  CNode** link = &pRemoved;
  while (CNode* n = *link) {
    if (IsReferenced(n)) {
      link = &n->pNext;
      continue;
    }
    *link = n->pNext;
    DeleteCopy(n);
    FreeNodeRecord(n);
  }
}

// ---- Queries ----------------------------------------------------------------------

CVantorScenc::CNode* CVantorScenc::Find(const char* szName) {
  if (!pHead || !szName) return nullptr;
  for (CNode* n = pHead->pNext; n; n = n->pNext)
    if (n->szName && std::strcmp(n->szName, szName) == 0) return n;
  return nullptr;
}

void CVantorScenc::ForEach(DWORD dwUser) {
  if (!pHead || !pfnVisitor) return;
  for (CNode* n = pHead->pNext; n; n = n->pNext)
    if (!pfnVisitor(n, dwUser)) return;
}

D3DXVECTOR3 CVantorScenc::TransformByNode(const D3DXVECTOR3* pPoint, const CNode* pNode, bool bInverse) {
  const D3DXVECTOR3 p = pPoint ? *pPoint : D3DXVECTOR3(0, 0, 0);
  D3DXMATRIX m;
  if (!pNode || !NodeMatrix(pNode, bInverse, &m)) return p;
  D3DXVECTOR3 out;
  D3DXVec3TransformCoord(&out, &p, &m);
  return out;
}

// ---- Teardown ---------------------------------------------------------------------

void CVantorScenc::Release() {
  if (pHead) {
    // Each round takes the whole list off the sentinel, so that releases
    // that walk the scene or add to it meet a consistent (possibly empty)
    // list; what they add is released in the next round.
    while (CNode* first = pHead->pNext) {
      pHead->pNext = nullptr;
      pTail = pHead;
      // Last to first.
      CNode* reversed = nullptr;
      while (first) {
        CNode* next = first->pNext;
        first->pNext = reversed;
        reversed = first;
        first = next;
      }
      while (CNode* n = reversed) {
        reversed = n->pNext;
        n->pNext = nullptr;
        Retire(n, true);
      }
    }
    delete pHead;
    pHead = pTail = nullptr;
  }
  // Nothing is in the list any more: every copy can go.
  while (CNode* n = pRemoved) {
    pRemoved = n->pNext;
    DeleteCopy(n);
    FreeNodeRecord(n);
  }
}
