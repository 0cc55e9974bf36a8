// CVantorScenc: the scene manager. Every live object of the 3D world sits in
// one singly linked list of nodes behind a sentinel; the scene adds objects
// (models, billboards, point-sprite objects), updates them each tick, draws
// them in three ordered passes with optional frustum culling, removes the
// ones that declare themselves dead, finds nodes by name, walks them with a
// visitor and answers collision questions (VantorScencCollision.cpp).
//
// Lifetimes.
// - Copies (VNT_SCENE_COPY) are made by the object's virtual Clone, which
//   moves the per-entity resources into the copy: the template may be
//   reloaded or rebuilt and added again at once without touching what the
//   copy uses. The scene owns the copy.
// - RemoveDead unlinks a dead node, runs the object's Release and frees the
//   node record. A removed copy stays readable: model copies (the game reads
//   its removed aircraft and missiles through the pointers it took from
//   AddModel; VNT_SCENE_FREEONREMOVE opts out) and copies that a live node
//   points into (a gun node inside its aircraft) wait in a list until
//   ReclaimRemoved, the safe point the game
//   calls at a stage start, frees those no live node points into any more.
//   Other copies are freed at removal. Release frees them all.
// - Release detaches the list first and releases its nodes from the last to
//   the first; releases may walk the scene and add nodes, which are then
//   released in another round, until the list stays empty.
// - Walks keep their state in locals and read the next node after the
//   current one was handled: nodes appended during a walk are visited by it,
//   and Collision inside FrameMove, adds inside FrameMove and RemoveDead, and
//   ForEach inside RemoveDead are safe. Callbacks and virtual operations must
//   not remove nodes (only RemoveDead, not nested in a walk, does).
#pragma once

#include <d3d9.h>
#include <d3dx9.h>

#include "VantorError.h"

class CVantorControl;
class CVantorModel;
class CVantorBillboard;
class CVantorPointSprite;
class CVantorOctree;
struct VNT_COLLISION_RESULT;

// Node kinds (dwType).
#define VNT_NODE_MODEL 1      // CVantorModel and derived
#define VNT_NODE_BILLBOARD 2  // CVantorBillboard and derived
#define VNT_NODE_OBJECT 3     // CVantorPointSprite and derived

// Kind masks of FrameMove and Draw.
#define VNT_MASK_MODEL 1
#define VNT_MASK_BILLBOARD 2
#define VNT_MASK_OBJECT 4

// Node flags (dwFlags).
#define VNT_SCENE_MESHCOLLIDE 0x0001     // Collision tests the triangles
#define VNT_SCENE_CULL 0x0020            // box made at insertion; Draw culls in the fast mode
#define VNT_SCENE_MODELOCTREE 0x0040     // models: octree and index-buffer copy at insertion
#define VNT_SCENE_BOXCOLLIDE 0x0080      // Collision hits when the first point is in the box
#define VNT_SCENE_CULLED 0x0100          // state: the last Draw culled the node
#define VNT_SCENE_COPY 0x0200            // the node keeps a private copy of the object
#define VNT_SCENE_OCTREE 0x0400          // octree at insertion; triangle collision through it
#define VNT_SCENE_CULL_EXACT 0x0800      // box made at insertion; Draw culls in the exact mode
#define VNT_SCENE_SEGMENTCOLLIDE 0x1000  // Collision hits when the segment touches the box
#define VNT_SCENE_DRAWLAST 0x2000        // drawn in the third pass, whatever the mask
#define VNT_SCENE_DRAWFIRST 0x4000       // drawn in the first pass, whatever the mask
#define VNT_SCENE_FREEONREMOVE 0x8000    // copies: a model copy too is freed at removal (no one reads it later)
// Beyond the design: an opaque node (solid or alpha-tested, depth written
// wherever it shows a pixel) that the second pass draws before the other
// nodes of its kinds while a depth buffer is bound, so that a sky box drawn
// after it shades only what it leaves.
#define VNT_SCENE_OPAQUE 0x10000

class CVantorScenc {
 public:
  struct CNode {
    void* pObject;  // the CVantorModel, CVantorBillboard or CVantorPointSprite (or the node's copy of it)
    DWORD dwType;
    DWORD dwFlags;
    IDirect3DIndexBuffer9* pIndexBuffer;  // copy of a model mesh's indices made with its octree; owned
    LPD3DXMESH pMesh;                     // collision mesh; the object's
    char* szName;                         // owned copy; NULL for unnamed nodes
    CNode* pNext;
    CVantorOctree* pOctree;  // owned
    DWORD dwCopySize;        // with VNT_SCENE_COPY: the size the caller gave (the copy's extent)
    // The last world matrix a collision question inverted and its inverse
    // (dwInverse 1; 2 when it had none; 0 before the first): most nodes
    // keep their matrix through a tick's many questions.
    D3DXMATRIX matSeen;
    D3DXMATRIX matInverse;
    DWORD dwInverse;
  };

  // A node callback: (node, the user value of the running operation). For
  // the pre-update, pre-draw and pick-filter slots false skips the node; for
  // the visitor false ends the walk.
  typedef bool (*NodeCallback)(CNode* pNode, DWORD dwUser);

  CVantorScenc();
  // As Release.
  ~CVantorScenc();
  CVantorScenc(const CVantorScenc&) = delete;
  CVantorScenc& operator=(const CVantorScenc&) = delete;

  // Device and camera must both be given (VNT_ERR_INVALIDARG); makes the
  // sentinel (VNT_ERR_MEMORY). A scene that has a list keeps it and takes the
  // new device and camera.
  VNTRESULT Create(IDirect3DDevice9* pNewDevice, CVantorControl* pNewControl);

  // The add operations return the new node, or NULL before Create, for a
  // NULL object, when a copy or the octree cannot be made (VNT_SCENE_COPY:
  // the template keeps what it had), or when memory runs out. The object's
  // insertion call (Init, Create) runs on the node's object after it was
  // appended. dwSize is the object's full size with VNT_SCENE_COPY (the
  // extent ReclaimRemoved checks references against); dwDepth and
  // dwCapacity are the octree's (VantorOctree.h).
  CNode* AddModel(CVantorModel* pModel, const char* szName, DWORD dwFlags, DWORD dwSize, DWORD dwDepth,
                  DWORD dwCapacity);
  CNode* AddBillboard(CVantorBillboard* pBillboard, const char* szName, DWORD dwFlags, DWORD dwSize,
                      DWORD dwDepth, DWORD dwCapacity);
  // Objects are kept uncopied: VNT_SCENE_COPY gives NULL (point sprites have
  // no clone that keeps a derived type).
  CNode* AddObject(CVantorPointSprite* pObject, const char* szName, DWORD dwFlags, DWORD dwSize);

  // Updates the live nodes of the kinds in byMask (VNT_MASK_*).
  VNTRESULT FrameMove(DWORD dwIgnored, BYTE byMask, DWORD dwUser);
  // Pass 1: VNT_SCENE_DRAWFIRST nodes; pass 2: nodes with neither order flag
  // of the kinds in byMask (with a depth buffer bound, its VNT_SCENE_OPAQUE
  // nodes before the others); pass 3: VNT_SCENE_DRAWLAST nodes.
  VNTRESULT Draw(BYTE byMask, DWORD dwUser);
  // Unlinks and releases every node whose object is dead, in one walk.
  void RemoveDead();
  // Frees the removed copies no live node points into. The game calls it at
  // a stage start, when nothing it holds points into a removed copy.
  void ReclaimRemoved();
  // The first node in list order whose name equals szName exactly.
  CNode* Find(const char* szName);
  void ForEach(DWORD dwUser);
  // The point through the node object's world matrix (or its inverse). The
  // point itself for an object node, a NULL node or point (the origin), or
  // a matrix that cannot be inverted.
  D3DXVECTOR3 TransformByNode(const D3DXVECTOR3* pPoint, const CNode* pNode, bool bInverse);
  // Releases and frees every node and every copy; the scene is then as
  // before Create.
  void Release();

  // ---- Collision (VantorScencCollision.cpp) ----
  // The first node, in list order, that the segment from vPos to vPrePos
  // (or the point vPos) hits: 1 with the record filled when given, else 0.
  int Collision(const D3DXVECTOR3* vPos, const D3DXVECTOR3* vPrePos, VNT_COLLISION_RESULT* pResult, DWORD dwUser);
  // Collision over dwSteps equal pieces of the stretch from vPos that goes on
  // from vPrePos by the same length. VNT_ERR_INVALIDARG (with text) for a
  // NULL point.
  int CollisionSubsection(const D3DXVECTOR3* vPos, const D3DXVECTOR3* vPrePos, DWORD dwSteps,
                          VNT_COLLISION_RESULT* pResult, DWORD dwUser);
  // The node's triangles against the segment p1-p2 in its object space:
  // the first in index order that passes the triangle test, or through the
  // node's octree (VNT_SCENE_OCTREE) the first the tree's walk meets. Both
  // hit exactly the same segments; where several triangles pass, the tree
  // may report another of them.
  int MeshCollision(CNode* pNode, const D3DXVECTOR3* p1, const D3DXVECTOR3* p2, VNT_COLLISION_RESULT* pResult);
  // The octree walk of MeshCollision over locked vertex data.
  int OctreeCollision(CNode* pNode, const D3DXVECTOR3* p1, const D3DXVECTOR3* p2, const BYTE* pVertices,
                      DWORD dwStride, const CVantorOctree* pOctree, VNT_COLLISION_RESULT* pResult);
  // The node's octree from its mesh (replacing none: the node must have
  // none). Codes of CVantorOctree::FromMesh; VNT_ERR_NULL without a mesh.
  VNTRESULT BuildOctree(CNode* pNode, DWORD dwDepth, DWORD dwCapacity);
  // Appends the indices of the octree's leaves that are in the camera's
  // frustum to pDest (room for dwCapacity indices) at dwIndexCount, which
  // the caller sets to 0 first and reads afterwards. A leaf that does not
  // fit is left out whole: VNT_ERR_OVERFLOW; otherwise VNT_OK.
  VNTRESULT CollectVisible(WORD* pDest, DWORD dwCapacity, const CVantorOctree* pOctree, CNode* pNode);
  // Copies dwNumber indices to pDest + *pdwCount and adds dwNumber to the
  // count; false (nothing copied) when they would pass dwCapacity.
  static bool AppendIndices(WORD* pDest, DWORD dwCapacity, const WORD* pSrc, DWORD* pdwCount, DWORD dwNumber);

  // ---- Fields, in the design's order ----
  CNode* pHead;  // sentinel; NULL before Create
  CNode* pTail;
  CVantorControl* pControl;   // borrowed
  IDirect3DDevice9* pDevice;  // borrowed
  NodeCallback pfnPreUpdate;
  NodeCallback pfnPreDraw;
  NodeCallback pfnPickFilter;
  NodeCallback pfnVisitor;
  DWORD dwIndexCount;  // running count of CollectVisible
  CNode* pRemoved;     // removed copies waiting for ReclaimRemoved

 private:
  CNode* NewNode(void* pObject, DWORD dwType, const char* szName, DWORD dwFlags, DWORD dwSize);
  // The common part of AddModel and AddBillboard: box, octree (for the
  // flags in dwTreeFlags; models also copy their indices), copy, append,
  // insertion call.
  template <class T>
  CNode* AddWithTree(T* pObject, DWORD dwType, const char* szName, DWORD dwFlags, DWORD dwSize, DWORD dwDepth,
                     DWORD dwCapacity, DWORD dwTreeFlags);
  void Append(CNode* pNode);
  // Frees the octree, runs the object's Release and either parks the copy
  // or frees it with the node record.
  void Retire(CNode* pNode, bool bParkAll);
  bool IsReferenced(const CNode* pCopy) const;
  bool CullNode(CNode* pNode);
};

typedef CVantorScenc::NodeCallback VNT_NODE_CALLBACK;

// What Collision reports. A box hit sets only pNode; a triangle hit all four
// (object space of the node hit).
struct VNT_COLLISION_RESULT {
  D3DXVECTOR3 vHitPos;  // where the segment crosses the triangle's plane
  D3DXVECTOR3 vNormal;  // unit normal, (B - A) x (C - A) normalised
  float fPlaneDist;     // normal . A
  CVantorScenc::CNode* pNode;
};

// Shared with the environment map: the node's object and its state.
bool SceneNodeIsDead(const CVantorScenc::CNode* pNode);
// Draws the node's object as Draw's passes do (no culling, no callbacks);
// the object's result, VNT_OK for a dead one.
VNTRESULT SceneNodeDraw(CVantorScenc::CNode* pNode);
