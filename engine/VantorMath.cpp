#include "VantorMath.h"

#include <windows.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>

#include "VantorString.h"

const int VNT_BOX_FACE[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 4, 6, 2}, {1, 3, 7, 5}, {2, 6, 7, 3}, {0, 4, 5, 1}};
const int VNT_BOX_EDGE[12][2] = {{0, 1}, {2, 3}, {0, 2}, {1, 3}, {4, 5}, {6, 7},
                                 {4, 6}, {5, 7}, {0, 4}, {2, 6}, {1, 5}, {3, 7}};

namespace {

// Shared by RotateVector, ProjectPointOnLine and TurnTowards.
D3DXVECTOR3 s_vResult;

// Heading from +X, 0 to 6.282 (wrapped when z < 0), and elevation, as the
// steering step measures them.
float Heading(const D3DXVECTOR3& v) {
  float h = std::acos(v.x / D3DXVec3Length(&v));
  return v.z < 0.0f ? VNT_TWO_PI - h : h;
}
float Elevation(const D3DXVECTOR3& v) { return VNT_HALF_PI - std::acos(v.y / D3DXVec3Length(&v)); }

}  // namespace

// ---- Angles -----------------------------------------------------------------

float DegToRad(float fDegrees) { return fDegrees * VNT_DEG_TO_RAD; }
float RadToDeg(float fRadians) { return fRadians * VNT_RAD_TO_DEG; }

void AnglesDirection(D3DXVECTOR3* pDirection, float* pA, float* pB, float* pC, bool bToDirection) {
  if (!pDirection) return;
  if (bToDirection) {
    if (!pA || !pB || !pC) return;
    *pDirection = D3DXVECTOR3(std::sin(*pA), std::cos(*pB), std::sin(*pC));
    return;
  }
  const D3DXVECTOR3 d = *pDirection;
  const float len = D3DXVec3Length(&d);
  if (pA) {
    float a = std::acos(d.x / len);
    *pA = d.z < 0.0f ? VNT_TWO_PI - a : a;
  }
  if (pB) *pB = VNT_HALF_PI - std::acos(d.y / len);
  if (pC) {
    float c = std::acos(d.z / len);
    *pC = d.x < 0.0f ? VNT_TWO_PI - c : c;
  }
}

float VectorAngle(const D3DXVECTOR3* pA, const D3DXVECTOR3* pB) {
  return std::acos(D3DXVec3Dot(pA, pB) / (D3DXVec3Length(pA) * D3DXVec3Length(pB)));
}

// ---- Vectors ----------------------------------------------------------------

D3DXVECTOR3* RotateVector(const D3DXVECTOR3* pV, const D3DXMATRIX* pM) {
  return D3DXVec3TransformNormal(&s_vResult, pV, pM);
}

float Distance(const D3DXVECTOR3* pA, const D3DXVECTOR3* pB) {
  const D3DXVECTOR3 origin(0.0f, 0.0f, 0.0f);
  const D3DXVECTOR3 d = (pA ? *pA : origin) - (pB ? *pB : origin);
  return D3DXVec3Length(&d);
}

D3DXVECTOR3* ReflectVector(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV, const D3DXVECTOR3* pN) {
  const D3DXVECTOR3 v = *pV, n = *pN;
  *pOut = n * (2.0f * D3DXVec3Dot(&v, &n)) - v;
  return pOut;
}

float TriangleArea(const D3DXVECTOR3* pA, const D3DXVECTOR3* pB, const D3DXVECTOR3* pC) {
  const float ab = Distance(pA, pB), bc = Distance(pB, pC), ca = Distance(pC, pA);
  const float s = (ab + bc + ca) * 0.5f;
  const float q = s * (s - ab) * (s - bc) * (s - ca);
  // Rounding can take a flat triangle's product just below zero.
  return q > 0.0f ? std::sqrt(q) : 0.0f;
}

D3DXVECTOR3* ProjectPointOnLine(const D3DXVECTOR3* pP, const D3DXVECTOR3* pA, const D3DXVECTOR3* pB) {
  const D3DXVECTOR3 a = *pA, ap = *pP - a;
  D3DXVECTOR3 d = *pB - a;
  D3DXVec3Normalize(&d, &d);
  s_vResult = a + d * D3DXVec3Dot(&d, &ap);
  return &s_vResult;
}

bool PointLineSide(const D3DXVECTOR3* pP, const D3DXVECTOR3* pA, const D3DXVECTOR3* pB, D3DXVECTOR3* pOutPoint) {
  const D3DXVECTOR3 q = *ProjectPointOnLine(pP, pA, pB);
  if (pOutPoint) *pOutPoint = q;
  D3DXVECTOR3 n = *pP - q;
  D3DXVec3Normalize(&n, &n);
  D3DXPLANE plane;
  D3DXPlaneFromPointNormal(&plane, &q, &n);
  return D3DXPlaneDotCoord(&plane, pP) > 0.0f;
}

// ---- Boxes ------------------------------------------------------------------

void BoxCorners(D3DXVECTOR3 vOut[8], const D3DXVECTOR3* pMin, const D3DXVECTOR3* pMax) {
  for (int k = 0; k < 8; ++k)
    vOut[k] = D3DXVECTOR3((k & 1) ? pMax->x : pMin->x, (k & 2) ? pMax->y : pMin->y, (k & 4) ? pMax->z : pMin->z);
}

bool PointInBox(const D3DXVECTOR3* pP, const D3DXVECTOR3* pMin, const D3DXVECTOR3* pMax) {
  return pP->x >= pMin->x && pP->x <= pMax->x && pP->y >= pMin->y && pP->y <= pMax->y && pP->z >= pMin->z &&
         pP->z <= pMax->z;
}

// ---- Matrices ---------------------------------------------------------------

D3DXMATRIX* CopyMatrixToStatic(const D3DXMATRIX* pM) {
  static D3DXMATRIX s_mat;
  s_mat = *pM;
  return &s_mat;
}

VNTRESULT MatrixFromAxes(D3DXMATRIX* pOut, const D3DXVECTOR3* pA, const D3DXVECTOR3* pB, const D3DXVECTOR3* pC,
                         const D3DXVECTOR3* pPosition) {
  if (!pOut || !pA || !pB || !pC || !pPosition) return VNT_ERR_INVALIDARG;
  const D3DXVECTOR3* axes[3] = {pA, pB, pC};
  for (int col = 0; col < 3; ++col) {
    pOut->m[0][col] = axes[col]->x;
    pOut->m[1][col] = axes[col]->y;
    pOut->m[2][col] = axes[col]->z;
  }
  pOut->_41 = pPosition->x;
  pOut->_42 = pPosition->y;
  pOut->_43 = pPosition->z;
  pOut->_44 = 1.0f;
  return VNT_OK;
}

bool TransformMatrix(D3DXMATRIX* pM, float x, float y, float z, int iOperation) {
  if (!pM) return false;
  D3DXMATRIX step;
  switch (iOperation) {
    case VNT_TRANSLATE: D3DXMatrixTranslation(&step, x, y, z); break;
    case VNT_ROTATE: D3DXMatrixRotationYawPitchRoll(&step, y, x, z); break;
    case VNT_SCALE: D3DXMatrixScaling(&step, x, y, z); break;
    case VNT_SETPOSITION:
      pM->_41 = x;
      pM->_42 = y;
      pM->_43 = z;
      return true;
    default: return false;
  }
  D3DXMatrixMultiply(pM, pM, &step);
  return true;
}

bool GetMatrixPositionDirection(const D3DXMATRIX* pM, D3DXVECTOR3* pPosition, D3DXVECTOR3* pDirection) {
  if (!pM) return false;
  if (pPosition) *pPosition = D3DXVECTOR3(pM->_41, pM->_42, pM->_43);
  if (pDirection) *pDirection = D3DXVECTOR3(pM->_13, pM->_23, pM->_33);
  return true;
}

bool FaceMatrix(D3DXMATRIX* pM, const D3DXVECTOR3* pDirection, bool bYaw, bool bPitch) {
  // A zero direction has no orientation, nor has one that is not finite.
  const float lenSq = D3DXVec3LengthSq(pDirection);
  if (!(lenSq > 0.0f) || !std::isfinite(lenSq)) return false;
  const D3DXVECTOR3 d = *pDirection;
  float yaw = 0.0f, pitch = 0.0f;
  if (bYaw) {
    // Straight up or down the heading is undefined (0 / 0); take 0.
    yaw = (d.x == 0.0f && d.z == 0.0f) ? 0.0f : std::atan(d.x / d.z);
    if (d.z > 0.0f) yaw += VNT_PI;
  }
  if (bPitch) pitch = std::atan(d.y / std::sqrt(d.x * d.x + d.z * d.z)) + VNT_HALF_PI;
  D3DXMATRIX rx, ry, t;
  D3DXMatrixRotationX(&rx, pitch);
  D3DXMatrixRotationY(&ry, yaw);
  D3DXMatrixTranslation(&t, pM->_41, pM->_42, pM->_43);
  *pM = rx * ry * t;
  return true;
}

bool OrientMatrix(D3DXMATRIX* pM, const D3DXVECTOR3* pPosition, const D3DXVECTOR3* pDirection,
                  IDirect3DDevice9* pDevice) {
  if (!pM) return false;
  if (pPosition) {
    pM->_41 = pPosition->x;
    pM->_42 = pPosition->y;
    pM->_43 = pPosition->z;
  }
  if (pDirection) FaceMatrix(pM, pDirection, true, true);
  if (pDevice) pDevice->SetTransform(D3DTS_WORLD, pM);
  return true;
}

D3DXMATRIX* GetCubeMapViewMatrix(D3DXMATRIX* pOut, unsigned int uFace) {
  static const float kLook[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  static const float kUp[6][3] = {{0, 1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}, {0, 1, 0}, {0, 1, 0}};
  if (uFace > 5) return pOut;
  const D3DXVECTOR3 eye(0.0f, 0.0f, 0.0f), at(kLook[uFace]), up(kUp[uFace]);
  return D3DXMatrixLookAtLH(pOut, &eye, &at, &up);
}

// ---- Frustum helpers --------------------------------------------------------

void CornerPlanes(D3DXPLANE pPlanes[6], const D3DXVECTOR3 pCorners[8]) {
  // Three corners of each face, wound so that the normal points inward.
  static const int kPlaneCorners[6][3] = {{0, 1, 2}, {6, 7, 5}, {2, 6, 4}, {7, 3, 5}, {2, 3, 6}, {1, 0, 4}};
  for (int i = 0; i < 6; ++i)
    D3DXPlaneFromPoints(&pPlanes[i], &pCorners[kPlaneCorners[i][0]], &pCorners[kPlaneCorners[i][1]],
                        &pCorners[kPlaneCorners[i][2]]);
}

void ComputeFrustum(const D3DXMATRIX* pView, const D3DXMATRIX* pProj, D3DXPLANE pPlanes[6],
                    D3DXVECTOR3 pCorners[8]) {
  D3DXMATRIX m = *pView * *pProj;
  if (!D3DXMatrixInverse(&m, nullptr, &m)) {
    for (int i = 0; i < 8; ++i) pCorners[i] = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    for (int i = 0; i < 6; ++i) pPlanes[i] = D3DXPLANE(0.0f, 0.0f, 0.0f, 0.0f);
    return;
  }
  const D3DXVECTOR3 lo(-1.0f, -1.0f, 0.0f), hi(1.0f, 1.0f, 1.0f);
  D3DXVECTOR3 unit[8];
  BoxCorners(unit, &lo, &hi);
  for (int i = 0; i < 8; ++i) D3DXVec3TransformCoord(&pCorners[i], &unit[i], &m);
  CornerPlanes(pPlanes, pCorners);
}

int IsPointInPlanes(const D3DXVECTOR3* pPoint, const D3DXPLANE pPlanes[6]) {
  for (int i = 0; i < 6; ++i)
    if (D3DXPlaneDotCoord(&pPlanes[i], pPoint) < 0.0f) return 0;
  return 1;
}

// ---- Device helpers ---------------------------------------------------------

D3DCAPS9* GetDeviceCapsToStatic(IDirect3DDevice9* pDevice) {
  static D3DCAPS9 s_caps;
  if (!pDevice || FAILED(pDevice->GetDeviceCaps(&s_caps))) return nullptr;
  return &s_caps;
}

bool SaveRestoreViewProjection(IDirect3DDevice9* pDevice, bool bSave) {
  static D3DMATRIX s_view, s_proj;
  if (!pDevice) return false;
  if (bSave)
    return SUCCEEDED(pDevice->GetTransform(D3DTS_VIEW, &s_view)) &&
           SUCCEEDED(pDevice->GetTransform(D3DTS_PROJECTION, &s_proj));
  return SUCCEEDED(pDevice->SetTransform(D3DTS_VIEW, &s_view)) &&
         SUCCEEDED(pDevice->SetTransform(D3DTS_PROJECTION, &s_proj));
}

D3DCOLORVALUE ColorValue(D3DCOLOR c) {
  BYTE a, r, g, b;
  SplitColor(c, &a, &r, &g, &b);
  const float k = 1.0f / 255.0f;
  return D3DCOLORVALUE{r * k, g * k, b * k, a * k};
}

bool SetMaterialColors(IDirect3DDevice9* pDevice, D3DCOLOR dwDiffuse, D3DCOLOR dwAmbient, D3DCOLOR dwSpecular,
                       D3DCOLOR dwEmissive, float fPower) {
  static D3DMATERIAL9 s_material;
  if (!pDevice) return false;
  s_material.Diffuse = ColorValue(dwDiffuse);
  s_material.Ambient = ColorValue(dwAmbient);
  s_material.Specular = ColorValue(dwSpecular);
  s_material.Emissive = ColorValue(dwEmissive);
  s_material.Power = fPower;
  return SUCCEEDED(pDevice->SetMaterial(&s_material));
}

D3DMATERIAL9* GetDefaultMaterial() {
  static D3DMATERIAL9 s_material = {{1, 1, 1, 1}, {1, 1, 1, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}, 0.0f};
  return &s_material;
}

void ToggleEdge(WORD pEdges[][2], unsigned int* pCount, WORD a, WORD b) {
  for (unsigned int i = 0; i < *pCount; ++i) {
    if ((pEdges[i][0] == a && pEdges[i][1] == b) || (pEdges[i][0] == b && pEdges[i][1] == a)) {
      --*pCount;
      pEdges[i][0] = pEdges[*pCount][0];
      pEdges[i][1] = pEdges[*pCount][1];
      return;
    }
  }
  pEdges[*pCount][0] = a;
  pEdges[*pCount][1] = b;
  ++*pCount;
}

// ---- Colours ----------------------------------------------------------------

void SplitColor(D3DCOLOR dwColor, BYTE* pA, BYTE* pR, BYTE* pG, BYTE* pB) {
  if (pA) *pA = static_cast<BYTE>(dwColor >> 24);
  if (pR) *pR = static_cast<BYTE>(dwColor >> 16);
  if (pG) *pG = static_cast<BYTE>(dwColor >> 8);
  if (pB) *pB = static_cast<BYTE>(dwColor);
}

D3DCOLOR ScaleColor(D3DCOLOR dwColor, float fFactor, bool bKeepAlpha) {
  auto scale = [fFactor](BYTE channel) -> DWORD {
    const float v = channel * fFactor;
    if (!(v > 0.0f)) return 0;
    if (v >= 255.0f) return 255;
    return static_cast<DWORD>(v);
  };
  BYTE a, r, g, b;
  SplitColor(dwColor, &a, &r, &g, &b);
  const DWORD alpha = bKeepAlpha ? a : scale(a);
  return (alpha << 24) | (scale(r) << 16) | (scale(g) << 8) | scale(b);
}

// ---- Random numbers ---------------------------------------------------------

namespace {

struct RandomState {
  uint32_t state;
  bool testFixed;  // VantorFixRandomSeed is in force
  uint32_t testSeed;
};

// KORRIN_RANDOM_SEED as a decimal number, when it is set and valid (a
// scripted run refuses any other value before it starts).
bool EnvironmentSeed(uint32_t* pSeed) {
  const char* text = std::getenv("KORRIN_RANDOM_SEED");
  unsigned int seed;
  if (!text || !ReadRandomSeed(text, &seed)) return false;
  *pSeed = seed;
  return true;
}

// Built on first use, so that global constructors elsewhere may draw numbers.
RandomState& Random() {
  static RandomState s = [] {
    RandomState r{1, false, 0};
    EnvironmentSeed(&r.state);
    return r;
  }();
  return s;
}

}  // namespace

bool ReadRandomSeed(const char* szText, unsigned int* pSeed) {
  unsigned long v;
  if (!ReadWholeNumber(szText, kMaxRandomSeed, &v)) return false;
  *pSeed = static_cast<unsigned int>(v);
  return true;
}

int VantorRand() {
  RandomState& r = Random();
  r.state = r.state * 214013u + 2531011u;
  return static_cast<int>((r.state >> 16) & 0x7fff);
}

void VantorSrand(unsigned int uSeed) { Random().state = uSeed; }

void VantorSrandTime() {
  const RandomState& r = Random();
  uint32_t seed;
  if (r.testFixed)
    VantorSrand(r.testSeed);
  else if (EnvironmentSeed(&seed))
    VantorSrand(seed);
  else
    VantorSrand(static_cast<unsigned int>(std::time(nullptr)));
}

void VantorFixRandomSeed(bool bFixed, unsigned int uSeed) {
  RandomState& r = Random();
  r.testFixed = bFixed;
  r.testSeed = uSeed;
  if (bFixed) VantorSrand(uSeed);
}

int RandomInt(int iLow, int iHigh, bool bReseed, bool bRandomSign) {
  if (bReseed) VantorSrandTime();
  long long lo = iLow, hi = iHigh;
  if (hi < lo) {
    lo = iHigh;
    hi = iLow;
  }
  long long r = VantorRand() % (hi - lo + 1) + lo;
  if (bRandomSign && RandomInt(0, 1, false, false) == 1) r = -r;
  return static_cast<int>(r);
}

// ---- Stopwatches and sound --------------------------------------------------

namespace {

struct Stopwatch {
  DWORD start;
  DWORD pauseTime;
  DWORD total;
  bool paused;  // a pause time of 0 is a real clock reading in tests
};
Stopwatch s_timers[10];

Stopwatch* TimerAt(int i) { return (i >= 0 && i < 10) ? &s_timers[i] : nullptr; }

}  // namespace

void StartTimer(int i) {
  Stopwatch* t = TimerAt(i);
  if (!t) return;
  t->start = timeGetTime();
  t->pauseTime = 0;
  t->paused = false;
}

DWORD ReadTimer(int i, bool bPause) {
  Stopwatch* t = TimerAt(i);
  if (!t) return 0;
  if (t->paused) return t->total;
  const DWORD now = timeGetTime();
  if (bPause) {
    // The span so far joins the total once; StartTimer resumes.
    t->total += now - t->start;
    t->start = now;
    t->pauseTime = now;
    t->paused = true;
    return t->total;
  }
  return t->total + (now - t->start);
}

DWORD StopTimer(int i) {
  Stopwatch* t = TimerAt(i);
  if (!t) return 0;
  const DWORD total = ReadTimer(i, true);
  *t = Stopwatch{0, 0, 0, false};
  return total;
}

void BeepTimes(unsigned int uFrequency, unsigned int uDuration, unsigned int uCount, unsigned int uPause) {
  for (unsigned int i = 0; i < uCount; ++i) {
    Beep(uFrequency, uDuration);
    Sleep(uPause);
  }
}

// ---- Segment tests and steering ---------------------------------------------

bool SegmentHitsQuad(const D3DXVECTOR3 vSegment[2], const D3DXVECTOR3 vCorners[4], const D3DXPLANE* pPlane) {
  const float d0 = D3DXPlaneDotCoord(pPlane, &vSegment[0]);
  const float d1 = D3DXPlaneDotCoord(pPlane, &vSegment[1]);
  if ((d0 > 0.0f && d1 > 0.0f) || (d0 < 0.0f && d1 < 0.0f)) return false;
  D3DXVECTOR3 hit;
  if (!D3DXPlaneIntersectLine(&hit, pPlane, &vSegment[0], &vSegment[1])) return false;

  // Test in the two coordinates that the plane's normal least faces.
  const float fa = std::fabs(pPlane->a), fb = std::fabs(pPlane->b), fc = std::fabs(pPlane->c);
  int u = 0, v = 1;
  if (fa > fb && fa > fc) {
    u = 1;
    v = 2;
  } else if (fb > fa && fb > fc) {
    u = 0;
    v = 2;
  }
  const float* q[4];
  for (int i = 0; i < 4; ++i) q[i] = vCorners[i];
  const float* p = hit;
  const float s = (q[1][u] - q[0][u]) * (q[2][v] - q[0][v]) - (q[1][v] - q[0][v]) * (q[2][u] - q[0][u]);
  for (int i = 0; i < 4; ++i) {
    const float* a = q[i];
    const float* b = q[(i + 1) % 4];
    const float t = (b[u] - a[u]) * (p[v] - a[v]) - (b[v] - a[v]) * (p[u] - a[u]);
    // Counter-clockwise faces keep their edges outside, clockwise ones inside.
    if (s >= 0.0f ? !(t > 0.0f) : !(t <= 0.0f)) return false;
  }
  return true;
}

bool SegmentHitsBox(const D3DXVECTOR3* pStart, const D3DXVECTOR3* pEnd, const D3DXVECTOR3* pMin,
                    const D3DXVECTOR3* pMax) {
  if (PointInBox(pStart, pMin, pMax) || PointInBox(pEnd, pMin, pMax)) return true;
  D3DXVECTOR3 corners[8];
  BoxCorners(corners, pMin, pMax);
  D3DXPLANE planes[6];
  CornerPlanes(planes, corners);
  const float* lo = *pMin;
  const float* hi = *pMax;
  // The two coordinates that run across each face.
  static const int kAcross[6][2] = {{0, 1}, {0, 1}, {2, 1}, {2, 1}, {0, 2}, {0, 2}};
  for (int f = 0; f < 6; ++f) {
    D3DXVECTOR3 hit;
    if (!D3DXPlaneIntersectLine(&hit, &planes[f], pStart, pEnd)) continue;
    const float* h = hit;
    bool inside = true;
    for (int k = 0; k < 2; ++k) {
      const int axis = kAcross[f][k];
      if (!(h[axis] > lo[axis] && h[axis] < hi[axis])) inside = false;
    }
    if (!inside) continue;
    const float ds = D3DXPlaneDotCoord(&planes[f], pStart), de = D3DXPlaneDotCoord(&planes[f], pEnd);
    if ((ds > 0.0f && de < 0.0f) || (ds < 0.0f && de > 0.0f)) return true;
  }
  return false;
}

const D3DXVECTOR3* TurnTowards(const D3DXVECTOR3* pCurrent, const D3DXVECTOR3* pTarget, float fMaxYaw,
                               float fMaxPitch, int iHint, DWORD* pFlags) {
  D3DXVECTOR3& S = s_vResult;
  const D3DXVECTOR3 cur = *pCurrent, tgt = *pTarget;
  S = cur;
  DWORD flags = 0;
  if (pFlags) *pFlags = 0;
  if (cur.x == tgt.x && cur.y == tgt.y && cur.z == tgt.z) return pTarget;
  // Without a length neither has a heading: keep the current direction.
  if (D3DXVec3LengthSq(&cur) == 0.0f || D3DXVec3LengthSq(&tgt) == 0.0f) return &S;

  if (!(tgt.x == cur.x && tgt.z == cur.z)) {
    const float hc = Heading(S), ht = Heading(tgt);
    if (std::fabs(hc - ht) < fMaxYaw) {
      S.x = tgt.x;
      S.z = tgt.z;
      flags |= VNT_TURN_YAWREACHED;
    } else {
      const float yaw = std::fabs(fMaxYaw);
      const float diff = ht - hc;
      bool plus;
      if (iHint != 0)
        plus = iHint > 0;
      else
        plus = (diff > -VNT_PI && diff < 0.0f) || diff > VNT_PI;
      flags |= plus ? VNT_TURN_YAWPLUS : VNT_TURN_YAWMINUS;
      D3DXMATRIX ry;
      D3DXMatrixRotationY(&ry, plus ? yaw : -yaw);
      S = *RotateVector(&S, &ry);
      if (std::fabs(Heading(S) - ht) < yaw) {
        S.x = tgt.x;
        S.z = tgt.z;
      }
    }
  }

  if (tgt.y != cur.y) {
    const float ec = Elevation(cur), et = Elevation(tgt);
    if (std::fabs(et - ec) < fMaxPitch) {
      S.y = tgt.y;
      flags |= VNT_TURN_PITCHREACHED;
    } else {
      const float pitch = ec < et ? std::fabs(fMaxPitch) : -std::fabs(fMaxPitch);
      flags |= ec < et ? VNT_TURN_PITCHUP : VNT_TURN_PITCHDOWN;
      S.y = std::sin(ec + pitch);
      const float en = Elevation(S);
      if ((en < ec && ec < et) || (et < ec && ec < en)) S.y = tgt.y;
    }
  }
  if (pFlags) *pFlags = flags;
  return &S;
}
