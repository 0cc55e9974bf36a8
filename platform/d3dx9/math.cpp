// D3DX vector, matrix, quaternion and plane functions, in 32-bit float.
#include <d3dx9math.h>

#include <cmath>
#include <cstring>

// A caller may pass the output again as an input, also as another type (a
// plane as its own point, a matrix row as the axis): every function reads
// its inputs before it writes. Inputs of another type than the output are
// copied out as bytes, which no assumption about types lets the compiler
// move past the writes.

namespace {

template <typename T>
T Copy(const T* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Three float components, whatever type carries them.
template <typename V>
float Dot3(const V& a, const V& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}

D3DXMATRIX Zero() {
  D3DXMATRIX m;
  for (int i = 0; i < 16; ++i) m.m[i / 4][i % 4] = 0.0f;
  return m;
}

// 2 x 2 minors of rows 2 and 3, shared by the determinant and the inverse.
struct Minors {
  float s0, s1, s2, s3, s4, s5;  // rows 0/1
  float c0, c1, c2, c3, c4, c5;  // rows 2/3
};

Minors MinorsOf(const D3DXMATRIX& a) {
  Minors r;
  r.s0 = a._11 * a._22 - a._21 * a._12;
  r.s1 = a._11 * a._23 - a._21 * a._13;
  r.s2 = a._11 * a._24 - a._21 * a._14;
  r.s3 = a._12 * a._23 - a._22 * a._13;
  r.s4 = a._12 * a._24 - a._22 * a._14;
  r.s5 = a._13 * a._24 - a._23 * a._14;
  r.c5 = a._33 * a._44 - a._43 * a._34;
  r.c4 = a._32 * a._44 - a._42 * a._34;
  r.c3 = a._32 * a._43 - a._42 * a._33;
  r.c2 = a._31 * a._44 - a._41 * a._34;
  r.c1 = a._31 * a._43 - a._41 * a._33;
  r.c0 = a._31 * a._42 - a._41 * a._32;
  return r;
}

// A rotation about one axis turns row a toward row b: X (1, 2), Y (2, 0), Z (0, 1).
D3DXMATRIX* PlaneRotation(D3DXMATRIX* pOut, int a, int b, float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  D3DXMatrixIdentity(pOut);
  pOut->m[a][a] = c;
  pOut->m[a][b] = s;
  pOut->m[b][a] = -s;
  pOut->m[b][b] = c;
  return pOut;
}

float DeterminantOf(const Minors& n) {
  return n.s0 * n.c5 - n.s1 * n.c4 + n.s2 * n.c3 + n.s3 * n.c2 - n.s4 * n.c1 + n.s5 * n.c0;
}

}  // namespace

// ---- 2D and 4D vectors ------------------------------------------------------

FLOAT WINAPI D3DXVec2LengthSq(const D3DXVECTOR2* pV) { return pV->x * pV->x + pV->y * pV->y; }
FLOAT WINAPI D3DXVec2Length(const D3DXVECTOR2* pV) { return std::sqrt(D3DXVec2LengthSq(pV)); }
FLOAT WINAPI D3DXVec2Dot(const D3DXVECTOR2* pV1, const D3DXVECTOR2* pV2) {
  return pV1->x * pV2->x + pV1->y * pV2->y;
}
D3DXVECTOR2* WINAPI D3DXVec2Normalize(D3DXVECTOR2* pOut, const D3DXVECTOR2* pV) {
  float len = D3DXVec2Length(pV);
  *pOut = len > 0.0f ? *pV / len : D3DXVECTOR2(0.0f, 0.0f);
  return pOut;
}

FLOAT WINAPI D3DXVec4Dot(const D3DXVECTOR4* pV1, const D3DXVECTOR4* pV2) {
  return pV1->x * pV2->x + pV1->y * pV2->y + pV1->z * pV2->z + pV1->w * pV2->w;
}
FLOAT WINAPI D3DXVec4LengthSq(const D3DXVECTOR4* pV) { return D3DXVec4Dot(pV, pV); }
FLOAT WINAPI D3DXVec4Length(const D3DXVECTOR4* pV) { return std::sqrt(D3DXVec4LengthSq(pV)); }
D3DXVECTOR4* WINAPI D3DXVec4Normalize(D3DXVECTOR4* pOut, const D3DXVECTOR4* pV) {
  float len = D3DXVec4Length(pV);
  *pOut = len > 0.0f ? *pV / len : D3DXVECTOR4(0.0f, 0.0f, 0.0f, 0.0f);
  return pOut;
}
D3DXVECTOR4* WINAPI D3DXVec4Transform(D3DXVECTOR4* pOut, const D3DXVECTOR4* pV, const D3DXMATRIX* pM) {
  const D3DXVECTOR4 v = *pV;
  const D3DXMATRIX m = Copy(pM);
  pOut->x = v.x * m._11 + v.y * m._21 + v.z * m._31 + v.w * m._41;
  pOut->y = v.x * m._12 + v.y * m._22 + v.z * m._32 + v.w * m._42;
  pOut->z = v.x * m._13 + v.y * m._23 + v.z * m._33 + v.w * m._43;
  pOut->w = v.x * m._14 + v.y * m._24 + v.z * m._34 + v.w * m._44;
  return pOut;
}

// ---- 3D vectors -------------------------------------------------------------

FLOAT WINAPI D3DXVec3Dot(const D3DXVECTOR3* pV1, const D3DXVECTOR3* pV2) { return Dot3(*pV1, *pV2); }
FLOAT WINAPI D3DXVec3LengthSq(const D3DXVECTOR3* pV) { return Dot3(*pV, *pV); }
FLOAT WINAPI D3DXVec3Length(const D3DXVECTOR3* pV) { return std::sqrt(Dot3(*pV, *pV)); }

D3DXVECTOR3* WINAPI D3DXVec3Cross(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV1, const D3DXVECTOR3* pV2) {
  const D3DXVECTOR3 a = *pV1, b = *pV2;
  *pOut = D3DXVECTOR3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
  return pOut;
}
D3DXVECTOR3* WINAPI D3DXVec3Add(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV1, const D3DXVECTOR3* pV2) {
  *pOut = *pV1 + *pV2;
  return pOut;
}
D3DXVECTOR3* WINAPI D3DXVec3Subtract(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV1, const D3DXVECTOR3* pV2) {
  *pOut = *pV1 - *pV2;
  return pOut;
}
D3DXVECTOR3* WINAPI D3DXVec3Scale(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV, FLOAT s) {
  *pOut = *pV * s;
  return pOut;
}
D3DXVECTOR3* WINAPI D3DXVec3Lerp(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV1, const D3DXVECTOR3* pV2, FLOAT s) {
  *pOut = *pV1 + (*pV2 - *pV1) * s;
  return pOut;
}
D3DXVECTOR3* WINAPI D3DXVec3Minimize(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV1, const D3DXVECTOR3* pV2) {
  *pOut = D3DXVECTOR3(pV1->x < pV2->x ? pV1->x : pV2->x, pV1->y < pV2->y ? pV1->y : pV2->y,
                      pV1->z < pV2->z ? pV1->z : pV2->z);
  return pOut;
}
D3DXVECTOR3* WINAPI D3DXVec3Maximize(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV1, const D3DXVECTOR3* pV2) {
  *pOut = D3DXVECTOR3(pV1->x > pV2->x ? pV1->x : pV2->x, pV1->y > pV2->y ? pV1->y : pV2->y,
                      pV1->z > pV2->z ? pV1->z : pV2->z);
  return pOut;
}
D3DXVECTOR3* WINAPI D3DXVec3Normalize(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV) {
  float len = D3DXVec3Length(pV);
  *pOut = len > 0.0f ? *pV / len : D3DXVECTOR3(0.0f, 0.0f, 0.0f);
  return pOut;
}
D3DXVECTOR4* WINAPI D3DXVec3Transform(D3DXVECTOR4* pOut, const D3DXVECTOR3* pV, const D3DXMATRIX* pM) {
  const D3DXVECTOR4 v(Copy(pV), 1.0f);
  return D3DXVec4Transform(pOut, &v, pM);
}
D3DXVECTOR3* WINAPI D3DXVec3TransformCoord(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV, const D3DXMATRIX* pM) {
  D3DXVECTOR4 r;
  D3DXVec3Transform(&r, pV, pM);
  *pOut = D3DXVECTOR3(r.x / r.w, r.y / r.w, r.z / r.w);
  return pOut;
}
D3DXVECTOR3* WINAPI D3DXVec3TransformNormal(D3DXVECTOR3* pOut, const D3DXVECTOR3* pV, const D3DXMATRIX* pM) {
  const D3DXVECTOR3 v = *pV;
  const D3DXMATRIX m = Copy(pM);
  *pOut = D3DXVECTOR3(v.x * m._11 + v.y * m._21 + v.z * m._31, v.x * m._12 + v.y * m._22 + v.z * m._32,
                      v.x * m._13 + v.y * m._23 + v.z * m._33);
  return pOut;
}

// ---- Matrices ---------------------------------------------------------------

D3DXMATRIX* WINAPI D3DXMatrixIdentity(D3DXMATRIX* pOut) {
  *pOut = Zero();
  pOut->_11 = pOut->_22 = pOut->_33 = pOut->_44 = 1.0f;
  return pOut;
}

BOOL WINAPI D3DXMatrixIsIdentity(const D3DXMATRIX* pM) {
  D3DXMATRIX id;
  return *pM == *D3DXMatrixIdentity(&id);
}

FLOAT WINAPI D3DXMatrixDeterminant(const D3DXMATRIX* pM) { return DeterminantOf(MinorsOf(*pM)); }

D3DXMATRIX* WINAPI D3DXMatrixMultiply(D3DXMATRIX* pOut, const D3DXMATRIX* pM1, const D3DXMATRIX* pM2) {
  const D3DXMATRIX a = *pM1, b = *pM2;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      pOut->m[r][c] = a.m[r][0] * b.m[0][c] + a.m[r][1] * b.m[1][c] + a.m[r][2] * b.m[2][c] + a.m[r][3] * b.m[3][c];
  return pOut;
}

D3DXMATRIX* WINAPI D3DXMatrixTranspose(D3DXMATRIX* pOut, const D3DXMATRIX* pM) {
  const D3DXMATRIX a = *pM;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) pOut->m[r][c] = a.m[c][r];
  return pOut;
}

D3DXMATRIX* WINAPI D3DXMatrixInverse(D3DXMATRIX* pOut, FLOAT* pDeterminant, const D3DXMATRIX* pM) {
  const D3DXMATRIX a = *pM;
  const Minors n = MinorsOf(a);
  const float det = DeterminantOf(n);
  if (pDeterminant) *pDeterminant = det;
  if (det == 0.0f || !std::isfinite(det)) return nullptr;
  const float k = 1.0f / det;
  D3DXMATRIX r;
  r._11 = (a._22 * n.c5 - a._23 * n.c4 + a._24 * n.c3) * k;
  r._12 = (-a._12 * n.c5 + a._13 * n.c4 - a._14 * n.c3) * k;
  r._13 = (a._42 * n.s5 - a._43 * n.s4 + a._44 * n.s3) * k;
  r._14 = (-a._32 * n.s5 + a._33 * n.s4 - a._34 * n.s3) * k;
  r._21 = (-a._21 * n.c5 + a._23 * n.c2 - a._24 * n.c1) * k;
  r._22 = (a._11 * n.c5 - a._13 * n.c2 + a._14 * n.c1) * k;
  r._23 = (-a._41 * n.s5 + a._43 * n.s2 - a._44 * n.s1) * k;
  r._24 = (a._31 * n.s5 - a._33 * n.s2 + a._34 * n.s1) * k;
  r._31 = (a._21 * n.c4 - a._22 * n.c2 + a._24 * n.c0) * k;
  r._32 = (-a._11 * n.c4 + a._12 * n.c2 - a._14 * n.c0) * k;
  r._33 = (a._41 * n.s4 - a._42 * n.s2 + a._44 * n.s0) * k;
  r._34 = (-a._31 * n.s4 + a._32 * n.s2 - a._34 * n.s0) * k;
  r._41 = (-a._21 * n.c3 + a._22 * n.c1 - a._23 * n.c0) * k;
  r._42 = (a._11 * n.c3 - a._12 * n.c1 + a._13 * n.c0) * k;
  r._43 = (-a._41 * n.s3 + a._42 * n.s1 - a._43 * n.s0) * k;
  r._44 = (a._31 * n.s3 - a._32 * n.s1 + a._33 * n.s0) * k;
  *pOut = r;
  return pOut;
}

D3DXMATRIX* WINAPI D3DXMatrixScaling(D3DXMATRIX* pOut, FLOAT sx, FLOAT sy, FLOAT sz) {
  D3DXMatrixIdentity(pOut);
  pOut->_11 = sx;
  pOut->_22 = sy;
  pOut->_33 = sz;
  return pOut;
}

D3DXMATRIX* WINAPI D3DXMatrixTranslation(D3DXMATRIX* pOut, FLOAT x, FLOAT y, FLOAT z) {
  D3DXMatrixIdentity(pOut);
  pOut->_41 = x;
  pOut->_42 = y;
  pOut->_43 = z;
  return pOut;
}

D3DXMATRIX* WINAPI D3DXMatrixRotationX(D3DXMATRIX* pOut, FLOAT angle) { return PlaneRotation(pOut, 1, 2, angle); }
D3DXMATRIX* WINAPI D3DXMatrixRotationY(D3DXMATRIX* pOut, FLOAT angle) { return PlaneRotation(pOut, 2, 0, angle); }
D3DXMATRIX* WINAPI D3DXMatrixRotationZ(D3DXMATRIX* pOut, FLOAT angle) { return PlaneRotation(pOut, 0, 1, angle); }

D3DXMATRIX* WINAPI D3DXMatrixRotationAxis(D3DXMATRIX* pOut, const D3DXVECTOR3* pV, FLOAT angle) {
  D3DXVECTOR3 v = Copy(pV);
  D3DXVec3Normalize(&v, &v);
  const float c = std::cos(angle), s = std::sin(angle), t = 1.0f - c;
  D3DXMatrixIdentity(pOut);
  pOut->_11 = t * v.x * v.x + c;
  pOut->_12 = t * v.x * v.y + s * v.z;
  pOut->_13 = t * v.x * v.z - s * v.y;
  pOut->_21 = t * v.x * v.y - s * v.z;
  pOut->_22 = t * v.y * v.y + c;
  pOut->_23 = t * v.y * v.z + s * v.x;
  pOut->_31 = t * v.x * v.z + s * v.y;
  pOut->_32 = t * v.y * v.z - s * v.x;
  pOut->_33 = t * v.z * v.z + c;
  return pOut;
}

D3DXMATRIX* WINAPI D3DXMatrixRotationQuaternion(D3DXMATRIX* pOut, const D3DXQUATERNION* pQ) {
  const D3DXQUATERNION q = Copy(pQ);
  D3DXMatrixIdentity(pOut);
  pOut->_11 = 1.0f - 2.0f * (q.y * q.y + q.z * q.z);
  pOut->_12 = 2.0f * (q.x * q.y + q.z * q.w);
  pOut->_13 = 2.0f * (q.x * q.z - q.y * q.w);
  pOut->_21 = 2.0f * (q.x * q.y - q.z * q.w);
  pOut->_22 = 1.0f - 2.0f * (q.x * q.x + q.z * q.z);
  pOut->_23 = 2.0f * (q.y * q.z + q.x * q.w);
  pOut->_31 = 2.0f * (q.x * q.z + q.y * q.w);
  pOut->_32 = 2.0f * (q.y * q.z - q.x * q.w);
  pOut->_33 = 1.0f - 2.0f * (q.x * q.x + q.y * q.y);
  return pOut;
}

D3DXMATRIX* WINAPI D3DXMatrixRotationYawPitchRoll(D3DXMATRIX* pOut, FLOAT yaw, FLOAT pitch, FLOAT roll) {
  D3DXMATRIX z, x, y;
  D3DXMatrixRotationZ(&z, roll);
  D3DXMatrixRotationX(&x, pitch);
  D3DXMatrixRotationY(&y, yaw);
  D3DXMatrixMultiply(pOut, &z, &x);
  return D3DXMatrixMultiply(pOut, pOut, &y);
}

D3DXMATRIX* WINAPI D3DXMatrixLookAtLH(D3DXMATRIX* pOut, const D3DXVECTOR3* pEye, const D3DXVECTOR3* pAt,
                                      const D3DXVECTOR3* pUp) {
  const D3DXVECTOR3 eye = Copy(pEye), at = Copy(pAt), up = Copy(pUp);
  D3DXVECTOR3 zaxis, xaxis, yaxis;
  const D3DXVECTOR3 dir = at - eye;
  D3DXVec3Normalize(&zaxis, &dir);
  D3DXVec3Cross(&xaxis, &up, &zaxis);
  D3DXVec3Normalize(&xaxis, &xaxis);
  D3DXVec3Cross(&yaxis, &zaxis, &xaxis);
  *pOut = D3DXMATRIX(xaxis.x, yaxis.x, zaxis.x, 0.0f,
                     xaxis.y, yaxis.y, zaxis.y, 0.0f,
                     xaxis.z, yaxis.z, zaxis.z, 0.0f,
                     -Dot3(xaxis, eye), -Dot3(yaxis, eye), -Dot3(zaxis, eye), 1.0f);
  return pOut;
}

D3DXMATRIX* WINAPI D3DXMatrixPerspectiveFovLH(D3DXMATRIX* pOut, FLOAT fovy, FLOAT aspect, FLOAT zn, FLOAT zf) {
  const float yScale = 1.0f / std::tan(fovy * 0.5f);
  const float xScale = yScale / aspect;
  *pOut = Zero();
  pOut->_11 = xScale;
  pOut->_22 = yScale;
  pOut->_33 = zf / (zf - zn);
  pOut->_34 = 1.0f;
  pOut->_43 = -zn * zf / (zf - zn);
  return pOut;
}

D3DXMATRIX* WINAPI D3DXMatrixReflect(D3DXMATRIX* pOut, const D3DXPLANE* pPlane) {
  D3DXPLANE p = Copy(pPlane);
  D3DXPlaneNormalize(&p, &p);
  *pOut = D3DXMATRIX(-2.0f * p.a * p.a + 1.0f, -2.0f * p.b * p.a, -2.0f * p.c * p.a, 0.0f,
                     -2.0f * p.a * p.b, -2.0f * p.b * p.b + 1.0f, -2.0f * p.c * p.b, 0.0f,
                     -2.0f * p.a * p.c, -2.0f * p.b * p.c, -2.0f * p.c * p.c + 1.0f, 0.0f,
                     -2.0f * p.a * p.d, -2.0f * p.b * p.d, -2.0f * p.c * p.d, 1.0f);
  return pOut;
}

// ---- Quaternions ------------------------------------------------------------

D3DXQUATERNION* WINAPI D3DXQuaternionIdentity(D3DXQUATERNION* pOut) {
  *pOut = D3DXQUATERNION(0.0f, 0.0f, 0.0f, 1.0f);
  return pOut;
}
FLOAT WINAPI D3DXQuaternionDot(const D3DXQUATERNION* pQ1, const D3DXQUATERNION* pQ2) {
  return pQ1->x * pQ2->x + pQ1->y * pQ2->y + pQ1->z * pQ2->z + pQ1->w * pQ2->w;
}
FLOAT WINAPI D3DXQuaternionLengthSq(const D3DXQUATERNION* pQ) { return D3DXQuaternionDot(pQ, pQ); }
FLOAT WINAPI D3DXQuaternionLength(const D3DXQUATERNION* pQ) { return std::sqrt(D3DXQuaternionDot(pQ, pQ)); }
D3DXQUATERNION* WINAPI D3DXQuaternionNormalize(D3DXQUATERNION* pOut, const D3DXQUATERNION* pQ) {
  float len = D3DXQuaternionLength(pQ);
  *pOut = len > 0.0f ? *pQ / len : D3DXQUATERNION(0.0f, 0.0f, 0.0f, 0.0f);
  return pOut;
}
D3DXQUATERNION* WINAPI D3DXQuaternionConjugate(D3DXQUATERNION* pOut, const D3DXQUATERNION* pQ) {
  *pOut = D3DXQUATERNION(-pQ->x, -pQ->y, -pQ->z, pQ->w);
  return pOut;
}
D3DXQUATERNION* WINAPI D3DXQuaternionMultiply(D3DXQUATERNION* pOut, const D3DXQUATERNION* pQ1,
                                              const D3DXQUATERNION* pQ2) {
  // Q2 * Q1 as a product of quaternions.
  const D3DXQUATERNION a = *pQ2, b = *pQ1;
  *pOut = D3DXQUATERNION(a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
                         a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                         a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
                         a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
  return pOut;
}
D3DXQUATERNION* WINAPI D3DXQuaternionRotationAxis(D3DXQUATERNION* pOut, const D3DXVECTOR3* pV, FLOAT angle) {
  D3DXVECTOR3 v = Copy(pV);
  D3DXVec3Normalize(&v, &v);
  const float s = std::sin(angle * 0.5f);
  *pOut = D3DXQUATERNION(v.x * s, v.y * s, v.z * s, std::cos(angle * 0.5f));
  return pOut;
}
D3DXQUATERNION* WINAPI D3DXQuaternionRotationYawPitchRoll(D3DXQUATERNION* pOut, FLOAT yaw, FLOAT pitch,
                                                          FLOAT roll) {
  D3DXQUATERNION z, x, y;
  const D3DXVECTOR3 ax(1.0f, 0.0f, 0.0f), ay(0.0f, 1.0f, 0.0f), az(0.0f, 0.0f, 1.0f);
  D3DXQuaternionRotationAxis(&z, &az, roll);
  D3DXQuaternionRotationAxis(&x, &ax, pitch);
  D3DXQuaternionRotationAxis(&y, &ay, yaw);
  D3DXQuaternionMultiply(pOut, &z, &x);
  return D3DXQuaternionMultiply(pOut, pOut, &y);
}
D3DXQUATERNION* WINAPI D3DXQuaternionSlerp(D3DXQUATERNION* pOut, const D3DXQUATERNION* pQ1,
                                           const D3DXQUATERNION* pQ2, FLOAT t) {
  const D3DXQUATERNION a = *pQ1;
  D3DXQUATERNION b = *pQ2;
  float cosom = D3DXQuaternionDot(&a, &b);
  // The shorter way round.
  if (cosom < 0.0f) {
    cosom = -cosom;
    b = -b;
  }
  float k0 = 1.0f - t, k1 = t;
  if (1.0f - cosom > 1e-6f) {
    const float omega = std::acos(cosom);
    const float sinom = std::sin(omega);
    k0 = std::sin((1.0f - t) * omega) / sinom;
    k1 = std::sin(t * omega) / sinom;
  }
  *pOut = a * k0 + b * k1;
  return pOut;
}

// ---- Planes -----------------------------------------------------------------

FLOAT WINAPI D3DXPlaneDot(const D3DXPLANE* pP, const D3DXVECTOR4* pV) {
  return pP->a * pV->x + pP->b * pV->y + pP->c * pV->z + pP->d * pV->w;
}
FLOAT WINAPI D3DXPlaneDotCoord(const D3DXPLANE* pP, const D3DXVECTOR3* pV) {
  return pP->a * pV->x + pP->b * pV->y + pP->c * pV->z + pP->d;
}
FLOAT WINAPI D3DXPlaneDotNormal(const D3DXPLANE* pP, const D3DXVECTOR3* pV) {
  return pP->a * pV->x + pP->b * pV->y + pP->c * pV->z;
}
D3DXPLANE* WINAPI D3DXPlaneNormalize(D3DXPLANE* pOut, const D3DXPLANE* pP) {
  const D3DXPLANE p = *pP;
  const float len = std::sqrt(p.a * p.a + p.b * p.b + p.c * p.c);
  *pOut = len > 0.0f ? p / len : D3DXPLANE(0.0f, 0.0f, 0.0f, 0.0f);
  return pOut;
}
D3DXPLANE* WINAPI D3DXPlaneFromPointNormal(D3DXPLANE* pOut, const D3DXVECTOR3* pPoint, const D3DXVECTOR3* pNormal) {
  // Unlike the other functions, and as the platform does, this one writes
  // the normal out before it reads the point: an output passed as the
  // point gives d = -(n . n).
  const D3DXVECTOR3 n = Copy(pNormal);
  pOut->a = n.x;
  pOut->b = n.y;
  pOut->c = n.z;
  pOut->d = -Dot3(Copy(pPoint), n);
  return pOut;
}
D3DXPLANE* WINAPI D3DXPlaneFromPoints(D3DXPLANE* pOut, const D3DXVECTOR3* pV1, const D3DXVECTOR3* pV2,
                                      const D3DXVECTOR3* pV3) {
  const D3DXVECTOR3 p1 = Copy(pV1);
  const D3DXVECTOR3 e1 = Copy(pV2) - p1, e2 = Copy(pV3) - p1;
  D3DXVECTOR3 n;
  D3DXVec3Cross(&n, &e1, &e2);
  D3DXVec3Normalize(&n, &n);
  return D3DXPlaneFromPointNormal(pOut, &p1, &n);
}
D3DXVECTOR3* WINAPI D3DXPlaneIntersectLine(D3DXVECTOR3* pOut, const D3DXPLANE* pP, const D3DXVECTOR3* pV1,
                                           const D3DXVECTOR3* pV2) {
  const D3DXPLANE plane = Copy(pP);
  const D3DXVECTOR3 v1 = *pV1;
  const D3DXVECTOR3 dir = *pV2 - v1;
  const float denom = D3DXPlaneDotNormal(&plane, &dir);
  if (denom == 0.0f) return nullptr;
  const float t = -D3DXPlaneDotCoord(&plane, &v1) / denom;
  *pOut = v1 + dir * t;
  return pOut;
}
