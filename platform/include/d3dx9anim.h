// D3DX 9 frame hierarchies and animation: the .x hierarchy loader that
// builds frames and mesh containers through the caller's allocator, the
// frame helpers, and the animation controller with its keyframed sets.
#pragma once

#include <d3dx9core.h>
#include <d3dx9math.h>
#include <d3dx9mesh.h>

struct ID3DXAllocateHierarchy;
struct ID3DXLoadUserData;
struct ID3DXInterpolator;
struct ID3DXAnimationSet;
struct ID3DXAnimationController;
typedef ID3DXAllocateHierarchy* LPD3DXALLOCATEHIERARCHY;
typedef ID3DXLoadUserData* LPD3DXLOADUSERDATA;
typedef ID3DXInterpolator* LPD3DXINTERPOLATOR;
typedef ID3DXAnimationSet* LPD3DXANIMATIONSET;
typedef ID3DXAnimationController* LPD3DXANIMATIONCONTROLLER;

// ---- Frames and mesh containers ---------------------------------------------------

typedef enum _D3DXMESHDATATYPE {
  D3DXMESHTYPE_MESH = 0x001,
} D3DXMESHDATATYPE;

typedef struct _D3DXMESHDATA {
  D3DXMESHDATATYPE Type;
  LPD3DXMESH pMesh;
} D3DXMESHDATA, *LPD3DXMESHDATA;

typedef struct _D3DXMESHCONTAINER {
  LPSTR Name;
  D3DXMESHDATA MeshData;
  LPD3DXMATERIAL pMaterials;
  LPD3DXEFFECTINSTANCE pEffects;
  DWORD NumMaterials;
  DWORD* pAdjacency;
  LPD3DXSKININFO pSkinInfo;
  struct _D3DXMESHCONTAINER* pNextMeshContainer;
} D3DXMESHCONTAINER, *LPD3DXMESHCONTAINER;

typedef struct _D3DXFRAME {
  LPSTR Name;
  D3DXMATRIX TransformationMatrix;  // relative to the parent
  LPD3DXMESHCONTAINER pMeshContainer;
  struct _D3DXFRAME* pFrameSibling;
  struct _D3DXFRAME* pFrameFirstChild;
} D3DXFRAME, *LPD3DXFRAME;

// The caller's allocation of frames and mesh containers. The loader calls
// the create operations in file order and links what they return; the
// mesh and skin information it passes are the callee's to reference.
struct ID3DXAllocateHierarchy {
  STDMETHOD(CreateFrame)(LPCSTR Name, LPD3DXFRAME* ppNewFrame) PURE;
  STDMETHOD(CreateMeshContainer)(LPCSTR Name, const D3DXMESHDATA* pMeshData, const D3DXMATERIAL* pMaterials,
                                 const D3DXEFFECTINSTANCE* pEffectInstances, DWORD NumMaterials,
                                 const DWORD* pAdjacency, LPD3DXSKININFO pSkinInfo,
                                 LPD3DXMESHCONTAINER* ppNewMeshContainer) PURE;
  STDMETHOD(DestroyFrame)(LPD3DXFRAME pFrameToFree) PURE;
  STDMETHOD(DestroyMeshContainer)(LPD3DXMESHCONTAINER pMeshContainerToFree) PURE;

 protected:
  ~ID3DXAllocateHierarchy() = default;
};

// ---- Animation -----------------------------------------------------------------------

// The keys of one frame. Times are seconds; between keys scale and
// translation are interpolated linearly and rotation spherically; before
// the first and after the last key the end keys hold.
struct ID3DXInterpolator : public IUnknown {
  STDMETHOD_(LPCSTR, GetName)() PURE;
  STDMETHOD_(double, GetPeriod)() PURE;
  STDMETHOD(GetSRT)(double Time, D3DXVECTOR3* pScale, D3DXQUATERNION* pRotate, D3DXVECTOR3* pTranslate) PURE;
};

// One animation of a file: one interpolator per animated frame.
struct ID3DXAnimationSet : public IUnknown {
  STDMETHOD_(LPCSTR, GetName)() PURE;
  STDMETHOD_(double, GetPeriod)() PURE;
  STDMETHOD_(UINT, GetNumInterpolators)() PURE;
  STDMETHOD(GetInterpolatorByIndex)(UINT Index, LPD3DXINTERPOLATOR* ppInterpolator) PURE;
  STDMETHOD(GetInterpolatorByName)(LPCSTR pName, LPD3DXINTERPOLATOR* ppInterpolator) PURE;
};

// Plays animation set 0 in a loop into the registered frame matrices.
struct ID3DXAnimationController : public IUnknown {
  STDMETHOD_(UINT, GetNumAnimationSets)() PURE;
  STDMETHOD(GetAnimationSet)(UINT Index, LPD3DXANIMATIONSET* ppAnimSet) PURE;
  // Each registered matrix of an animated name becomes S · R · T of the
  // current set at Time (seconds, taken modulo the set's period).
  STDMETHOD(SetTime)(double Time) PURE;
  STDMETHOD_(double, GetTime)() PURE;
  STDMETHOD(RegisterAnimationOutput)(LPCSTR Name, D3DXMATRIX* pMatrix, D3DXVECTOR3* pScale,
                                     D3DXQUATERNION* pRotation, D3DXVECTOR3* pTranslation) PURE;
};

// ---- Functions -------------------------------------------------------------------------

// Frames and meshes of a .x file through the allocator. Top-level frames
// (and a frame made for each top-level mesh) are the root and its
// siblings. On failure everything made is destroyed through the allocator.
// The controller is NULL for a file without animation.
HRESULT WINAPI D3DXLoadMeshHierarchyFromXA(LPCSTR Filename, DWORD MeshOptions, LPDIRECT3DDEVICE9 pDevice,
                                           LPD3DXALLOCATEHIERARCHY pAlloc, LPD3DXLOADUSERDATA pUserDataLoader,
                                           LPD3DXFRAME* ppFrameHierarchy,
                                           LPD3DXANIMATIONCONTROLLER* ppAnimController);

// Destroys the root, its siblings and all below through the allocator.
HRESULT WINAPI D3DXFrameDestroy(LPD3DXFRAME pFrameRoot, LPD3DXALLOCATEHIERARCHY pAlloc);

// The first frame of that name (exact; a null name: the first frame without
// a name) among the root, its siblings and everything below them, each
// frame's siblings searched before its children; NULL when there is none.
LPD3DXFRAME WINAPI D3DXFrameFind(const D3DXFRAME* pFrameRoot, LPCSTR Name);

// A sphere around every mesh of the hierarchy, each through its frames'
// matrices; zero for a hierarchy without meshes.
HRESULT WINAPI D3DXFrameCalculateBoundingSphere(const D3DXFRAME* pFrameRoot, LPD3DXVECTOR3 pObjectCenter,
                                                FLOAT* pObjectRadius);
