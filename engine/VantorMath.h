// The engine's free math and geometry functions: angles on the engine's own
// pi, vectors, boxes, matrices, device helpers, colours, the random
// generator, stopwatches, segment tests and the steering step.
//
// RotateVector, CopyMatrixToStatic, GetDeviceCapsToStatic,
// ProjectPointOnLine and TurnTowards return storage of their own that the
// next call overwrites (RotateVector, ProjectPointOnLine and TurnTowards
// share one vector): copy the result at once.
#pragma once

#include <d3d9.h>
#include <d3dx9.h>

#include "VantorError.h"

// ---- Shared vertex ----------------------------------------------------------

// Billboards, water, collision and the mesh helpers assume this layout with a
// fixed 36-byte stride.
struct VNT_VERTEX {
  D3DXVECTOR3 position;
  D3DXVECTOR3 normal;
  D3DCOLOR diffuse;
  float tu, tv;
};
static_assert(sizeof(VNT_VERTEX) == 36, "VNT_VERTEX is 36 bytes");

// Position, normal, diffuse colour, one texture-coordinate pair.
#define VNT_VERTEX_FVF 0x152

// ---- Angle constants --------------------------------------------------------

// The engine converts and limits angles with pi taken as 3.141.
constexpr float VNT_DEG_TO_RAD = 0.01745f;
constexpr float VNT_RAD_TO_DEG = 57.306591f;  // 180 / 3.141
constexpr float VNT_PI = 3.141f;
constexpr float VNT_HALF_PI = 1.5705f;
constexpr float VNT_TWO_PI = 6.282f;

// ---- Transform operations (shared with models and billboards) ---------------

#define VNT_TRANSLATE 1
#define VNT_ROTATE 2
#define VNT_SCALE 3
#define VNT_SETPOSITION 4

// ---- TurnTowards flags ------------------------------------------------------

#define VNT_TURN_YAWPLUS 0x01
#define VNT_TURN_YAWMINUS 0x02
#define VNT_TURN_PITCHUP 0x04
#define VNT_TURN_PITCHDOWN 0x08
#define VNT_TURN_YAWREACHED 0x10
#define VNT_TURN_PITCHREACHED 0x20

// ---- Boxes and frusta -------------------------------------------------------

// Corner i of a box or frustum has x at its maximum when bit 0 of i is set,
// y when bit 1 is set, z when bit 2 is set. Faces and planes are numbered
// 0 near (z min), 1 far (z max), 2 left (x min), 3 right (x max), 4 top
// (y max), 5 bottom (y min); each face is four corners in order around it.
extern const int VNT_BOX_FACE[6][4];
// The twelve edges in the order the frustum tests cross them.
extern const int VNT_BOX_EDGE[12][2];

// ---- Angles -----------------------------------------------------------------

float DegToRad(float fDegrees);
float RadToDeg(float fRadians);
// bToDirection: *pDirection = (sin *pA, cos *pB, sin *pC). Otherwise the
// three angles of the direction are written through the non-null pointers:
// a = acos(x/len) (6.282 - a when z < 0), b = 1.5705 - acos(y/len),
// c = acos(z/len) (6.282 - c when x < 0).
void AnglesDirection(D3DXVECTOR3* pDirection, float* pA, float* pB, float* pC, bool bToDirection);
// The angle between two vectors, radians.
float VectorAngle(const D3DXVECTOR3* pA, const D3DXVECTOR3* pB);

// ---- Vectors ----------------------------------------------------------------

// pV times the upper-left 3 x 3 part of pM (static result; pV may be it).
D3DXVECTOR3* RotateVector(const D3DXVECTOR3* pV, const D3DXMATRIX* pM);
// A null pointer counts as the origin.
float Distance(const D3DXVECTOR3* pA, const D3DXVECTOR3* pB);
// *pOut = 2 (v.n) n - v.
D3DXVECTOR3* ReflectVector(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV, const D3DXVECTOR3* pN);
// Heron's formula; a degenerate triangle has area 0.
float TriangleArea(const D3DXVECTOR3* pA, const D3DXVECTOR3* pB, const D3DXVECTOR3* pC);
// The foot of the perpendicular from pP to the line through pA and pB
// (static result); pA itself when pA equals pB.
D3DXVECTOR3* ProjectPointOnLine(const D3DXVECTOR3* pP, const D3DXVECTOR3* pA, const D3DXVECTOR3* pB);
// True when pP lies off the line through pA and pB; pOutPoint (may be null)
// receives the foot of the perpendicular.
bool PointLineSide(const D3DXVECTOR3* pP, const D3DXVECTOR3* pA, const D3DXVECTOR3* pB, D3DXVECTOR3* pOutPoint);

// ---- Boxes ------------------------------------------------------------------

void BoxCorners(D3DXVECTOR3 vOut[8], const D3DXVECTOR3* pMin, const D3DXVECTOR3* pMax);
// min <= p <= max on every axis; a coordinate that is not a number fails.
bool PointInBox(const D3DXVECTOR3* pP, const D3DXVECTOR3* pMin, const D3DXVECTOR3* pMax);

// ---- Matrices ---------------------------------------------------------------

D3DXMATRIX* CopyMatrixToStatic(const D3DXMATRIX* pM);
// Columns 1-3 := a, b, c; row 4 := position, _44 = 1. VNT_ERR_INVALIDARG
// (no text) for a null argument.
VNTRESULT MatrixFromAxes(D3DXMATRIX* pOut, const D3DXVECTOR3* pA, const D3DXVECTOR3* pB, const D3DXVECTOR3* pC,
                         const D3DXVECTOR3* pPosition);
// VNT_TRANSLATE: M x T(x, y, z); VNT_ROTATE: M x YawPitchRoll(yaw y,
// pitch x, roll z); VNT_SCALE: M x S(x, y, z); VNT_SETPOSITION: row 4.
// False for a null matrix or another operation.
bool TransformMatrix(D3DXMATRIX* pM, float x, float y, float z, int iOperation);
// Position = row 4, direction = column 3.
bool GetMatrixPositionDirection(const D3DXMATRIX* pM, D3DXVECTOR3* pPosition, D3DXVECTOR3* pDirection);
// Writes the position into row 4; a direction rebuilds the matrix so that the
// object's -Y axis points along it (a zero direction leaves the rotation);
// a device receives the matrix as its world transform.
bool OrientMatrix(D3DXMATRIX* pM, const D3DXVECTOR3* pPosition, const D3DXVECTOR3* pDirection,
                  IDirect3DDevice9* pDevice);
// Rebuilds *pM as rotationX(pitch) x rotationY(yaw) x translation to its
// own row 4: yaw = atan(d.x / d.z) (+3.141 when d.z > 0; 0 straight up or
// down), pitch = atan(d.y / |d.xz|) + 1.5705; bYaw or bPitch false keeps
// that angle 0. A direction of no length, or not finite, changes nothing
// and gives false.
bool FaceMatrix(D3DXMATRIX* pM, const D3DXVECTOR3* pDirection, bool bYaw, bool bPitch);
// The view from the origin toward cube face 0-5 (+X, -X, +Y, -Y, +Z, -Z);
// another face leaves *pOut as it was.
D3DXMATRIX* GetCubeMapViewMatrix(D3DXMATRIX* pOut, unsigned int uFace);

// ---- Frustum helpers (camera and model frusta) ------------------------------

// The six face planes of a box or frustum from its eight corners, normals
// pointing inward (into a box whose corners are in the numbering above).
void CornerPlanes(D3DXPLANE pPlanes[6], const D3DXVECTOR3 pCorners[8]);

// The frustum of pView x pProj: corners (numbering above) and inward planes.
// A product that cannot be inverted gives zero corners and zero planes, which
// every point passes.
void ComputeFrustum(const D3DXMATRIX* pView, const D3DXMATRIX* pProj, D3DXPLANE pPlanes[6],
                    D3DXVECTOR3 pCorners[8]);
// 1 when the point is on the inner side (distance 0 or more, or not a
// number) of all six planes, else 0.
int IsPointInPlanes(const D3DXVECTOR3* pPoint, const D3DXPLANE pPlanes[6]);

// ---- Device helpers ---------------------------------------------------------

// The device's capabilities (static result); null without a device or when
// the query fails.
D3DCAPS9* GetDeviceCapsToStatic(IDirect3DDevice9* pDevice);
// bSave: reads view and projection into one saved pair; otherwise sets them back.
bool SaveRestoreViewProjection(IDirect3DDevice9* pDevice, bool bSave);
bool SetMaterialColors(IDirect3DDevice9* pDevice, D3DCOLOR dwDiffuse, D3DCOLOR dwAmbient, D3DCOLOR dwSpecular,
                       D3DCOLOR dwEmissive, float fPower);
// White diffuse and ambient, black specular and emissive, power 0.
D3DMATERIAL9* GetDefaultMaterial();
// Calls pfnCallback(vertex, pUser) for vertex 0, 1, 2 ... of the mesh's
// vertex buffer and stops at the first non-zero answer, which it returns;
// 0 after the last vertex. -1 for a null argument, a buffer that cannot be
// locked, or vertices that are not VNT_VERTEX-sized. Any D3DX mesh type.
typedef int (*VNT_VERTEX_CALLBACK)(VNT_VERTEX* pVertex, void* pUser);
template <typename Mesh>
int ForEachVertex(Mesh* pMesh, VNT_VERTEX_CALLBACK pfnCallback, void* pUser) {
  if (!pMesh || !pfnCallback) return -1;
  // A 36-byte walk over smaller vertices would run past the buffer.
  if (pMesh->GetNumBytesPerVertex() != sizeof(VNT_VERTEX)) return -1;
  void* pData = nullptr;
  if (FAILED(pMesh->LockVertexBuffer(0, &pData)) || !pData) return -1;
  VNT_VERTEX* pVertices = static_cast<VNT_VERTEX*>(pData);
  const DWORD dwCount = pMesh->GetNumVertices();
  for (DWORD i = 0; i < dwCount; ++i) {
    const int r = pfnCallback(&pVertices[i], pUser);
    if (r != 0) {
      pMesh->UnlockVertexBuffer();
      return r;
    }
  }
  pMesh->UnlockVertexBuffer();
  return 0;
}
// The silhouette-edge step: removes (a, b) or (b, a) from the list, or
// appends (a, b). The caller provides room for every pair it may append.
void ToggleEdge(WORD pEdges[][2], unsigned int* pCount, WORD a, WORD b);

// ---- Colours ----------------------------------------------------------------

void SplitColor(D3DCOLOR dwColor, BYTE* pA, BYTE* pR, BYTE* pG, BYTE* pB);
// Each channel byte times 1/255 into the red, green, blue and alpha floats.
D3DCOLORVALUE ColorValue(D3DCOLOR c);
// Each channel times fFactor, truncated and clamped to 0..255, back in its
// own place; alpha kept when bKeepAlpha.
D3DCOLOR ScaleColor(D3DCOLOR dwColor, float fFactor, bool bKeepAlpha);

// ---- Random numbers ---------------------------------------------------------

// The engine's one pseudo-random generator: the 15-bit linear congruential
// generator of the platform's C library (0 to 32767, seed 1 at start-up).
// Setting KORRIN_RANDOM_SEED (a decimal number) in the environment fixes the
// start-up seed and every seeding from the clock, for repeatable runs.
int VantorRand();
void VantorSrand(unsigned int uSeed);
// The seeds KORRIN_RANDOM_SEED takes: whole decimal numbers from 0 to this.
constexpr unsigned long kMaxRandomSeed = 0xFFFFFFFFul;
// Reads such a seed; false for anything else (signs and blanks included).
bool ReadRandomSeed(const char* szText, unsigned int* pSeed);
// Seeds with the current time in seconds, or with the fixed seed when one is set.
void VantorSrandTime();
// Testing hook: bFixed makes VantorSrandTime seed with uSeed (and seeds now);
// false returns to the clock (or to KORRIN_RANDOM_SEED).
void VantorFixRandomSeed(bool bFixed, unsigned int uSeed);

// VantorRand() mod (hi - lo + 1) + lo; bReseed seeds from the clock first;
// bRandomSign negates the result when a second draw of 0..1 gives 1.
// The bounds are swapped when iHigh < iLow.
int RandomInt(int iLow, int iHigh, bool bReseed = false, bool bRandomSign = false);

// ---- Stopwatches and sound --------------------------------------------------

// Ten slots, 0 to 9; other indices do nothing and read 0. Millisecond clock.
void StartTimer(int i);
// The slot's total so far including the running or paused span; bPause
// pauses a running slot (StartTimer resumes it).
DWORD ReadTimer(int i, bool bPause);
// The total, after which the slot is cleared.
DWORD StopTimer(int i);
void BeepTimes(unsigned int uFrequency, unsigned int uDuration, unsigned int uCount, unsigned int uPause);

// ---- Segment tests and steering ---------------------------------------------

// Whether the segment crosses the convex face given by four corners in order
// around it, pPlane being the face's plane.
bool SegmentHitsQuad(const D3DXVECTOR3 vSegment[2], const D3DXVECTOR3 vCorners[4], const D3DXPLANE* pPlane);
// Whether the segment meets the axis-aligned box.
bool SegmentHitsBox(const D3DXVECTOR3* pStart, const D3DXVECTOR3* pEnd, const D3DXVECTOR3* pMin,
                    const D3DXVECTOR3* pMax);
// One bounded steering step from pCurrent toward pTarget (static result, or
// pTarget itself when both are equal; pCurrent when either has no length).
// iHint > 0 forces the positive heading step, < 0 the negative one. pFlags
// (may be null) receives VNT_TURN_* bits.
const D3DXVECTOR3* TurnTowards(const D3DXVECTOR3* pCurrent, const D3DXVECTOR3* pTarget, float fMaxYaw,
                               float fMaxPitch, int iHint, DWORD* pFlags);
