// CVantorModel: a model loaded from a .x file, held twice: as a frame
// hierarchy with mesh containers, skinning and an animation controller (the
// part that is drawn) and as one whole mesh (bounding box and shadow
// volume). Around them: a world matrix with position, two angle triples and
// a scale, a queue of transform commands, an optional effect, an override
// material, a stencil shadow and a small camera of its own.
//
// Ownership. The model owns its hierarchy, whole mesh, effect, animation
// controller and its reference to the animation set, the bone matrices, the
// override material, the bounding box, the shadow volume and the queued
// commands (with copies of the frame names and word lists they name). The
// device, the texture manager, the default texture and the shadow image are
// borrowed.
//
// Copies. Models are not copied byte-wise: Clone() (overridden by derived
// classes) makes a new object of the same dynamic type through the move
// constructor. Every owned member above moves to the copy and the source
// holds NULL in its place; borrowed pointers and plain values (pose, flags,
// camera, names) are copied. A template reloaded or released after a clone
// therefore never frees what the copy uses, and the copy releases what it
// carries.
#pragma once

#include <d3d9.h>
#include <d3dx9.h>

#include <vector>

#include "VantorError.h"
#include "VantorMath.h"

class CVantorImage;
class CVantorTextures;
class CVantorWordList;

// ---- Model flags (dwFlags) ----------------------------------------------------

#define VNT_MODEL_SKIN_BLENDED 0x0002   // skinning method 0 (also without any skin flag)
#define VNT_MODEL_SKIN_INDEXED 0x0004   // skinning method 1
#define VNT_MODEL_SKIN_SOFTWARE 0x0008  // skinning method 2
#define VNT_MODEL_SKYBOX 0x0010         // drawn as a sky box around the eye
#define VNT_MODEL_LIGHTING 0x0020       // lighting on while drawn
#define VNT_MODEL_SHADOW 0x0400         // stencil shadow kept up to date and drawn
#define VNT_MODEL_SHOWVOLUME 0x0800     // the shadow volume drawn visibly too
#define VNT_MODEL_ADDITIVE 0x2000       // blending ONE, ONE while drawn

// Skinning methods (dwSkinning).
#define VNT_SKINNING_BLENDED 0
#define VNT_SKINNING_INDEXED 1
#define VNT_SKINNING_SOFTWARE 2

// ---- Transforms -----------------------------------------------------------------

// VNT_TRANSLATE 1, VNT_ROTATE 2, VNT_SCALE 3, VNT_SETPOSITION 4 come from
// VantorMath.h (shared with the billboards).
#define VNT_SETZCOLUMN 5

#define VNT_TRANSFORM_ANGLES 0x0040  // whole-model move/rotate rebuilt from the angle triples
#define VNT_TRANSFORM_KEEPX 0x0080
#define VNT_TRANSFORM_KEEPY 0x0100
#define VNT_TRANSFORM_KEEPZ 0x0200
#define VNT_TRANSFORM_QUEUE 0x1000  // applied at the next Update

// CopyPose flags.
#define VNT_COPY_POSITION 0x1
#define VNT_COPY_ANGLES 0x2

// The frame name that means the model as a whole.
#define VNT_WHOLE_MODEL "V_WholeModel"

// ---- Hierarchy records ------------------------------------------------------------

// A frame: D3DX's frame and its combined matrix (its own matrix times the
// parent's combined one; the root's times the world matrix).
struct VNT_FRAME : public D3DXFRAME {
  D3DXMATRIX matCombined;
};

// A mesh container: D3DX's container and what drawing and skinning need.
struct VNT_MESHCONTAINER : public D3DXMESHCONTAINER {
  LPDIRECT3DTEXTURE9* ppTextures;        // one per material, a reference each (NULL: none)
  LPD3DXMESH pOrigMesh;                  // skinned meshes: the mesh as loaded
  LPD3DXATTRIBUTERANGE pAttributeTable;  // software skinning: ranges of the drawn mesh
  DWORD dwNumAttributeGroups;            // bone combinations, or attribute ranges (software)
  DWORD dwNumInfluences;
  LPD3DXBUFFER pBoneCombinationBuf;
  D3DXMATRIX** ppBoneMatrixPtrs;         // per bone: its frame's matCombined
  D3DXMATRIX* pBoneOffsetMatrices;       // per bone: offset matrix
  DWORD dwNumPaletteEntries;
  BOOL bUseSoftwareVP;
  DWORD dwAttributeSW;                   // first blended combination needing software processing
};

// One transform command.
struct VNT_TRANSFORM_COMMAND {
  char* szFrame;               // owned copy of the frame name; NULL for a word-list command
  CVantorWordList* pWordList;  // word-list command: an owned copy of the caller's list
  float x, y, z;
  BYTE bApplied;  // met in the current pass
  DWORD dwMode;
  DWORD dwFlags;
  VNT_TRANSFORM_COMMAND* pNext;
};

// Frees a command chain (names and word lists with it).
void FreeNameChain(VNT_TRANSFORM_COMMAND* pCommand);

// ---- The model --------------------------------------------------------------------

class CVantorModel {
 public:
  CVantorModel();
  // Runs this class's Release.
  virtual ~CVantorModel();
  CVantorModel(const CVantorModel&) = delete;
  CVantorModel& operator=(const CVantorModel&) = delete;
  CVantorModel& operator=(CVantorModel&&) = delete;
  // Takes every owned member of other (which holds NULL there afterwards)
  // and copies the rest. Derived classes' move constructors start here.
  CVantorModel(CVantorModel&& other) noexcept;

  // ---- Virtual operations, in the design's order ----
  // Sets the last-error text for an HRESULT and returns its engine code.
  virtual VNTRESULT TranslateError(HRESULT hr);
  virtual void Init();
  // Applies queued commands, recomputes the frames' combined matrices and
  // the shadow volume when needed.
  virtual VNTRESULT Update();
  // pmatWorld: draw this once as if it were the world matrix.
  virtual VNTRESULT Draw(const D3DXMATRIX* pmatWorld);
  // Frees everything owned; safe to repeat.
  virtual void Release();
  // A new object of this dynamic type that takes this one's per-entity
  // resources (see the top of this file); NULL when out of memory, leaving
  // this object as it was. Derived classes override it.
  virtual CVantorModel* Clone();

  // ---- Setup and loading ----
  void SetDevice(IDirect3DDevice9* pNewDevice);
  // Releases any earlier load first, so a failure never leaves parts of two
  // loads side by side; what this load made before a failing step stays
  // (freed by Release), except an effect without a valid technique.
  VNTRESULT LoadModel(const char* szFile, CVantorTextures* pNewTextures, const char* szEffectFile, DWORD dwNewFlags);
  void SetDefaultTexture(LPDIRECT3DTEXTURE9 pTexture) { pDefaultTexture = pTexture; }
  void SetRenderFlags(DWORD dwNewFlags) { dwFlags = dwNewFlags; }
  DWORD GetRenderFlags() const { return dwFlags; }
  void SetAuxVector(float x, float y, float z) { vAux = D3DXVECTOR3(x, y, z); }

  // ---- Skinning and drawing ----
  VNTRESULT SetupBoneMatrices(VNT_MESHCONTAINER* pContainer);
  VNTRESULT SetupBoneMatrixPointers(VNT_FRAME* pFrame);
  VNTRESULT GenerateSkinnedMesh(VNT_MESHCONTAINER* pContainer);
  void GenerateAllSkinnedMeshes(VNT_FRAME* pFrame);
  void DrawFrame(VNT_FRAME* pFrame);
  void DrawMeshContainer(VNT_MESHCONTAINER* pContainer, VNT_FRAME* pFrame);

  // ---- Transforms, commands and poses ----
  void Transform(const char* szFrame, float x, float y, float z, DWORD dwMode, DWORD dwTransformFlags);
  // The list's words are copied: the caller's list need not outlive a
  // queued command.
  void TransformUnnamed(CVantorWordList* pList, float x, float y, float z, DWORD dwMode, DWORD dwTransformFlags);
  void UpdateFrames(VNT_FRAME* pFrame, const D3DXMATRIX* pParent, VNT_TRANSFORM_COMMAND* pCommand);
  VNTRESULT GetFrameInfo(const char* szFrame, D3DXVECTOR3* pPosition, D3DXVECTOR3* pDirection,
                         D3DXVECTOR3* pAngles, D3DXVECTOR3* pScale, D3DXMATRIX* pMatrix);
  void SetPosDir(const D3DXVECTOR3* pPosition, const D3DXVECTOR3* pDirection);
  D3DXVECTOR3 TransformPoint(const D3DXVECTOR3* pPoint, bool bPrevious);
  void CopyPose(const CVantorModel* pSource, DWORD dwCopyFlags);
  void ComputeBoundingBox();
  VNTRESULT SetMaterial(D3DCOLOR dwDiffuse, D3DCOLOR dwAmbient, D3DCOLOR dwSpecular, D3DCOLOR dwEmissive,
                        float fPower);
  VNTRESULT SetAnimationTime(const char* szFrame, double dTime);
  VNTRESULT SetAnimationTimeList(CVantorWordList* pList, double dTime);

  // ---- Stencil shadow ----
  void SetShadow(BYTE bOn, const D3DXVECTOR3* pLightPos, CVantorImage* pImage);
  VNTRESULT UpdateShadow(const D3DXVECTOR3* pLightPos);
  VNTRESULT DrawShadow(CVantorImage* pShadow);

  // ---- Model camera, frustum and information ----
  void SetCamera(const D3DXVECTOR3* pEye, const D3DXVECTOR3* pDir, float fFov, float fAspect, float fNear,
                 float fFar);
  VNTRESULT UpdateFrustum(D3DXPLANE* pPlanes, D3DXVECTOR3* pCorners);
  int PointInFrustum(const D3DXVECTOR3* pPoint, const D3DXPLANE* pPlanes);
  void GetFrustum(D3DXPLANE** ppPlanes, D3DXVECTOR3** ppCorners);
  int BoxInFrustum(const D3DXVECTOR3* pMin, const D3DXVECTOR3* pMax, const D3DXPLANE* pPlanes, BYTE bExact,
                   const D3DXVECTOR3* pCorners);
  VNTRESULT SetFVF(DWORD dwFVF, VNT_FRAME* pFrame);
  // Query 6 and 11 give addresses, so the value is pointer-sized.
  DWORD_PTR GetInfo(DWORD dwQuery);

  // ---- Fields, in the design's order ----
  IDirect3DDevice9* pDevice;  // borrowed
  DWORD dwSkinning;
  D3DCAPS9 d3dCaps;
  char szName[256];
  VNT_FRAME* pFrameRoot;
  D3DXMATRIX* pBoneMatrices;  // 16-byte aligned
  DWORD dwBoneMatrices;
  D3DXMATRIX matPrevWorld;
  D3DXMATRIX matWorld;
  D3DXVECTOR3 vSphereCenter;
  float fSphereRadius;
  D3DMATERIAL9* pMaterial;
  VNT_TRANSFORM_COMMAND* pCommandHead;
  VNT_TRANSFORM_COMMAND* pCommandTail;
  D3DXVECTOR3* pShadowVolume;
  DWORD dwShadowVertices;
  // For each vertex of the whole mesh the first vertex at its position:
  // found once per loaded mesh, for the shadow's silhouette edges.
  std::vector<DWORD> vShadowCorner;
  DWORD dwFlags;
  D3DXVECTOR3 vAngles;
  D3DXVECTOR3 vScale;
  D3DXVECTOR3 vDirAngles;  // x pitch, y yaw, z roll
  LPD3DXANIMATIONSET pAnimationSet;
  D3DXPLANE planeFrustum[6];
  D3DXVECTOR3 vFrustumCorner[8];
  D3DXMATRIX matView;
  D3DXMATRIX matProj;
  BOOL bDirty;
  CVantorImage* pShadowImage;  // borrowed
  BOOL bShadow;
  D3DXVECTOR3 vLightPos;
  D3DXVECTOR3 vAux;
  DWORD bDead;
  DWORD bVisible;
  CVantorTextures* pTextures;           // borrowed
  LPDIRECT3DTEXTURE9 pDefaultTexture;   // borrowed
  LPD3DXMESH pLastMesh;                 // inside the hierarchy
  LPD3DXMESH pWholeMesh;
  LPD3DXEFFECT pEffect;
  LPD3DXANIMATIONCONTROLLER pAnimController;
  VNT_MESHCONTAINER* pLastContainer;    // inside the hierarchy
  D3DXVECTOR3* pBoxMin;
  D3DXVECTOR3* pBoxMax;
  D3DXVECTOR3 vViewEye;
  D3DXVECTOR3 vViewDir;
  float fViewFov;
  float fViewNear;
  float fViewFar;
  float fViewAspect;

 private:
  // Frees what a load made (hierarchy, whole mesh, effect, controller and
  // set, bone matrices, box, shadow volume).
  void ReleaseLoad();
  VNTRESULT LoadParts(const char* szFile, const char* szEffectFile);
  // Queues the command, or applies and frees it at once.
  void Submit(VNT_TRANSFORM_COMMAND* pCommand);
  // One command against one frame (the matching and the action of the pass).
  void ApplyCommand(VNT_FRAME* pFrame, VNT_TRANSFORM_COMMAND* pCommand);
  void ApplyAngles(const VNT_TRANSFORM_COMMAND* pCommand);
  void ApplyCommands(VNT_FRAME* pFrame, VNT_TRANSFORM_COMMAND* pCommand);
  // The combined matrices of the tree under pFrame (with its siblings).
  void CombineFrames(VNT_FRAME* pFrame, const D3DXMATRIX* pParent, VNT_TRANSFORM_COMMAND* pCommand);
  void DrawSubset(VNT_MESHCONTAINER* pContainer, DWORD dwSubset);
  void SetContainerMaterial(VNT_MESHCONTAINER* pContainer, DWORD dwAttribute);
  void FreeCommands();
};

// The loader suffix ("[CVantorModel::LoadModel()]" after the first load).
const char* GetModelLoaderSuffix();
