// The hierarchy loader and the frame helpers.
#include <dxfile.h>

#include <cstring>

#include "model.h"

namespace d3dx {

namespace {

// Frames as the caller's allocator makes them, linked in file order.
class HierarchyBuilder final : public FrameWalker {
 public:
  HierarchyBuilder(const xfile::File& file, IDirect3DDevice9* device, DWORD options, ID3DXAllocateHierarchy* alloc)
      : file_(file), device_(device), options_(options), alloc_(alloc) {}

  D3DXFRAME* root = nullptr;

 private:
  // The end of a sibling chain.
  static D3DXFRAME** Tail(D3DXFRAME** link) {
    while (*link) link = &(*link)->pFrameSibling;
    return link;
  }

  HRESULT NewFrame(const char* name, void* parent, D3DXFRAME** out) {
    *out = nullptr;
    D3DXFRAME* f = nullptr;
    const HRESULT hr = alloc_->CreateFrame(name, &f);
    if (FAILED(hr)) return hr;
    if (!f) return E_FAIL;
    D3DXMatrixIdentity(&f->TransformationMatrix);
    f->pMeshContainer = nullptr;
    f->pFrameSibling = nullptr;
    f->pFrameFirstChild = nullptr;
    // Linked at once, so that a failure later destroys it with the rest.
    *Tail(parent ? &static_cast<D3DXFRAME*>(parent)->pFrameFirstChild : &root) = f;
    *out = f;
    return S_OK;
  }

  HRESULT EnterFrame(const xfile::Object& obj, void* parent, void** self) override {
    D3DXFRAME* f;
    const HRESULT hr = NewFrame(obj.name.empty() ? nullptr : obj.name.c_str(), parent, &f);
    *self = f;
    return hr;
  }

  HRESULT FrameMatrix(void* frame, const D3DXMATRIX& m) override {
    static_cast<D3DXFRAME*>(frame)->TransformationMatrix = m;
    return S_OK;
  }

  HRESULT Mesh(const xfile::Object& obj, void* frame) override {
    LoadedMesh loaded;
    HRESULT hr = ReadMesh(file_, obj, &loaded);
    if (hr != S_OK) return hr;  // S_FALSE: nothing to draw, no container
    D3DXFRAME* f = static_cast<D3DXFRAME*>(frame);
    if (!f) {
      // A mesh outside every frame gets an unnamed frame of its own.
      hr = NewFrame(nullptr, nullptr, &f);
      if (FAILED(hr)) return hr;
    }
    d3dx::Mesh* mesh = nullptr;
    ID3DXSkinInfo* skin = nullptr;
    std::vector<DWORD> adjacency;
    hr = CreateMesh(device_, options_, loaded, &mesh, &skin, &adjacency);
    if (FAILED(hr)) return hr;
    const std::vector<D3DXMATERIAL> materials = MaterialArray(loaded);
    std::vector<D3DXEFFECTINSTANCE> effects(materials.size(), D3DXEFFECTINSTANCE{nullptr, 0, nullptr});
    D3DXMESHDATA data;
    data.Type = D3DXMESHTYPE_MESH;
    data.pMesh = mesh;
    D3DXMESHCONTAINER* c = nullptr;
    hr = alloc_->CreateMeshContainer(loaded.name.empty() ? nullptr : loaded.name.c_str(), &data,
                                     materials.empty() ? nullptr : materials.data(),
                                     effects.empty() ? nullptr : effects.data(), static_cast<DWORD>(materials.size()),
                                     adjacency.data(), skin, &c);
    // The container holds its own references.
    mesh->Release();
    SafeRelease(skin);
    if (FAILED(hr)) return hr;
    if (c) {
      c->pNextMeshContainer = nullptr;
      D3DXMESHCONTAINER** link = &f->pMeshContainer;
      while (*link) link = &(*link)->pNextMeshContainer;
      *link = c;
    }
    return S_OK;
  }

  const xfile::File& file_;
  IDirect3DDevice9* device_;
  DWORD options_;
  ID3DXAllocateHierarchy* alloc_;
};

}  // namespace

}  // namespace d3dx

HRESULT WINAPI D3DXLoadMeshHierarchyFromXA(LPCSTR Filename, DWORD MeshOptions, LPDIRECT3DDEVICE9 pDevice,
                                           LPD3DXALLOCATEHIERARCHY pAlloc, LPD3DXLOADUSERDATA,
                                           LPD3DXFRAME* ppFrameHierarchy,
                                           LPD3DXANIMATIONCONTROLLER* ppAnimController) {
  if (ppFrameHierarchy) *ppFrameHierarchy = nullptr;
  if (ppAnimController) *ppAnimController = nullptr;
  if (!Filename || !pDevice || !pAlloc || !ppFrameHierarchy) return D3DERR_INVALIDCALL;
  std::shared_ptr<const xfile::File> file;
  HRESULT hr = xfile::Load(Filename, &file);
  if (FAILED(hr)) return hr;

  d3dx::HierarchyBuilder builder(*file, pDevice, MeshOptions, pAlloc);
  hr = builder.Walk(*file);
  if (SUCCEEDED(hr) && !builder.root) hr = D3DXERR_LOADEDMESHASNODATA;
  ID3DXAnimationController* controller = nullptr;
  if (SUCCEEDED(hr) && ppAnimController) {
    std::vector<d3dx::SetDesc> sets;
    D3DXFRAME* root = builder.root;
    hr = d3dx::ReadAnimations(
        *file,
        [root](const std::string& name) -> const D3DXMATRIX* {
          const D3DXFRAME* f = D3DXFrameFind(root, name.c_str());
          return f ? &f->TransformationMatrix : nullptr;
        },
        &sets);
    if (SUCCEEDED(hr) && !sets.empty()) {
      hr = d3dx::CreateAnimationController(std::move(sets), &controller);
      if (SUCCEEDED(hr)) {
        // Every animated frame receives its matrix from the controller.
        ID3DXAnimationSet* set = nullptr;
        controller->GetAnimationSet(0, &set);
        for (UINT i = 0; set && i < set->GetNumInterpolators(); ++i) {
          ID3DXInterpolator* in = nullptr;
          set->GetInterpolatorByIndex(i, &in);
          if (D3DXFRAME* f = D3DXFrameFind(root, in->GetName()))
            controller->RegisterAnimationOutput(in->GetName(), &f->TransformationMatrix, nullptr, nullptr, nullptr);
          in->Release();
        }
        if (set) set->Release();
      }
    }
  }
  if (FAILED(hr)) {
    if (builder.root) D3DXFrameDestroy(builder.root, pAlloc);
    return hr;
  }
  *ppFrameHierarchy = builder.root;
  if (ppAnimController) *ppAnimController = controller;
  return D3D_OK;
}

HRESULT WINAPI D3DXFrameDestroy(LPD3DXFRAME pFrameRoot, LPD3DXALLOCATEHIERARCHY pAlloc) {
  if (!pFrameRoot || !pAlloc) return D3DERR_INVALIDCALL;
  HRESULT result = D3D_OK;
  std::vector<D3DXFRAME*> stack{pFrameRoot};
  while (!stack.empty()) {
    D3DXFRAME* f = stack.back();
    stack.pop_back();
    if (f->pFrameSibling) stack.push_back(f->pFrameSibling);
    if (f->pFrameFirstChild) stack.push_back(f->pFrameFirstChild);
    for (D3DXMESHCONTAINER* c = f->pMeshContainer; c;) {
      D3DXMESHCONTAINER* next = c->pNextMeshContainer;
      const HRESULT hr = pAlloc->DestroyMeshContainer(c);
      if (FAILED(hr) && result == D3D_OK) result = hr;
      c = next;
    }
    const HRESULT hr = pAlloc->DestroyFrame(f);
    if (FAILED(hr) && result == D3D_OK) result = hr;
  }
  return result;
}

// The platform's order: a frame, then its siblings (each with the frames
// below it), then its own children. A null name finds the first frame that
// has none.
LPD3DXFRAME WINAPI D3DXFrameFind(const D3DXFRAME* pFrameRoot, LPCSTR Name) {
  if (!pFrameRoot) return nullptr;
  std::vector<const D3DXFRAME*> stack{pFrameRoot};
  while (!stack.empty()) {
    const D3DXFRAME* f = stack.back();
    stack.pop_back();
    if (Name ? f->Name && std::strcmp(f->Name, Name) == 0 : !f->Name) return const_cast<D3DXFRAME*>(f);
    if (f->pFrameFirstChild) stack.push_back(f->pFrameFirstChild);
    if (f->pFrameSibling) stack.push_back(f->pFrameSibling);
  }
  return nullptr;
}

HRESULT WINAPI D3DXFrameCalculateBoundingSphere(const D3DXFRAME* pFrameRoot, LPD3DXVECTOR3 pObjectCenter,
                                                FLOAT* pObjectRadius) {
  if (!pFrameRoot || !pObjectCenter || !pObjectRadius) return D3DERR_INVALIDCALL;
  bool any = false;
  D3DXVECTOR3 centre(0.f, 0.f, 0.f);
  float radius = 0.f;
  struct Item {
    const D3DXFRAME* frame;
    D3DXMATRIX parent;
  };
  D3DXMATRIX identity;
  D3DXMatrixIdentity(&identity);
  std::vector<Item> stack{{pFrameRoot, identity}};
  std::vector<D3DXVECTOR3> points;
  while (!stack.empty()) {
    const Item it = stack.back();
    stack.pop_back();
    const D3DXMATRIX combined = it.frame->TransformationMatrix * it.parent;
    if (it.frame->pFrameSibling) stack.push_back({it.frame->pFrameSibling, it.parent});
    if (it.frame->pFrameFirstChild) stack.push_back({it.frame->pFrameFirstChild, combined});
    for (const D3DXMESHCONTAINER* c = it.frame->pMeshContainer; c; c = c->pNextMeshContainer) {
      ID3DXMesh* mesh = c->MeshData.pMesh;
      if (!mesh || mesh->GetNumVertices() == 0) continue;
      void* data = nullptr;
      if (FAILED(mesh->LockVertexBuffer(D3DLOCK_READONLY, &data))) continue;
      const DWORD n = mesh->GetNumVertices(), stride = mesh->GetNumBytesPerVertex();
      points.resize(n);
      for (DWORD v = 0; v < n; ++v) {
        const D3DXVECTOR3 p(reinterpret_cast<const float*>(static_cast<const uint8_t*>(data) + size_t{v} * stride));
        D3DXVec3TransformCoord(&points[v], &p, &combined);
      }
      mesh->UnlockVertexBuffer();
      D3DXVECTOR3 c2;
      float r2;
      D3DXComputeBoundingSphere(points.data(), n, sizeof(D3DXVECTOR3), &c2, &r2);
      if (!any) {
        centre = c2;
        radius = r2;
        any = true;
        continue;
      }
      // The smallest sphere around both.
      const D3DXVECTOR3 d = c2 - centre;
      const float dist = D3DXVec3Length(&d);
      if (dist + r2 <= radius) continue;
      if (dist + radius <= r2) {
        centre = c2;
        radius = r2;
        continue;
      }
      const float r = (dist + radius + r2) * 0.5f;
      centre += d * ((r - radius) / dist);
      radius = r;
    }
  }
  *pObjectCenter = centre;
  *pObjectRadius = radius;
  return D3D_OK;
}
