// D3DX math against values worked out by hand from the documented formulas.
#include <d3dx9math.h>
#include <gtest/gtest.h>

#include "d3dx_expect.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>

namespace {

const float kEps = 1e-5f;
const float kHalfPi = 1.5707964f;

using testsupport::ExpectMatrix;
using testsupport::ExpectVec;

D3DXVECTOR3 Apply(const D3DXMATRIX& m, const D3DXVECTOR3& v) { return testsupport::TransformPoint(m, v); }

// ---- Vectors ----------------------------------------------------------------

TEST(D3dxVector, NormaliseLengthDotCross) {
  D3DXVECTOR3 v(3.0f, 0.0f, 4.0f), n;
  EXPECT_FLOAT_EQ(D3DXVec3Length(&v), 5.0f);
  EXPECT_FLOAT_EQ(D3DXVec3LengthSq(&v), 25.0f);
  ExpectVec(*D3DXVec3Normalize(&n, &v), 0.6f, 0.0f, 0.8f);

  // A zero vector normalises to zero, not to NaN.
  D3DXVECTOR3 zero(0.0f, 0.0f, 0.0f);
  D3DXVec3Normalize(&n, &zero);
  EXPECT_EQ(n, zero);

  // Normalising in place.
  D3DXVec3Normalize(&v, &v);
  ExpectVec(v, 0.6f, 0.0f, 0.8f);

  D3DXVECTOR3 x(1, 0, 0), y(0, 1, 0), c;
  ExpectVec(*D3DXVec3Cross(&c, &x, &y), 0, 0, 1);
  ExpectVec(*D3DXVec3Cross(&c, &y, &x), 0, 0, -1);
  D3DXVECTOR3 a(1, 2, 3), b(4, 5, 6);
  EXPECT_FLOAT_EQ(D3DXVec3Dot(&a, &b), 32.0f);
  ExpectVec(*D3DXVec3Cross(&c, &a, &b), -3, 6, -3);
  // Output aliasing an input.
  D3DXVec3Cross(&a, &a, &b);
  ExpectVec(a, -3, 6, -3);
}

TEST(D3dxVector, LerpMinMaxAndOtherSizes) {
  D3DXVECTOR3 a(0, 10, -2), b(4, 0, 2), r;
  ExpectVec(*D3DXVec3Lerp(&r, &a, &b, 0.25f), 1, 7.5f, -1);
  ExpectVec(*D3DXVec3Minimize(&r, &a, &b), 0, 0, -2);
  ExpectVec(*D3DXVec3Maximize(&r, &a, &b), 4, 10, 2);

  D3DXVECTOR2 v2(0, -2), n2;
  D3DXVec2Normalize(&n2, &v2);
  EXPECT_EQ(n2, D3DXVECTOR2(0, -1));
  D3DXVECTOR4 v4(1, 1, 1, 1), n4;
  EXPECT_FLOAT_EQ(D3DXVec4Length(&v4), 2.0f);
  D3DXVec4Normalize(&n4, &v4);
  EXPECT_EQ(n4, D3DXVECTOR4(0.5f, 0.5f, 0.5f, 0.5f));
}

TEST(D3dxVector, TransformKinds) {
  // Translation (5, 6, 7) after a scale by 2, with a w column that is not 1.
  D3DXMATRIX m(2, 0, 0, 0,
               0, 2, 0, 0,
               0, 0, 2, 1,
               5, 6, 7, 1);
  D3DXVECTOR3 p(1, 2, 3);
  D3DXVECTOR4 r4;
  D3DXVec3Transform(&r4, &p, &m);
  EXPECT_EQ(r4, D3DXVECTOR4(7, 10, 13, 4));
  D3DXVECTOR3 r;
  ExpectVec(*D3DXVec3TransformCoord(&r, &p, &m), 7.0f / 4, 10.0f / 4, 13.0f / 4);
  ExpectVec(*D3DXVec3TransformNormal(&r, &p, &m), 2, 4, 6);
}

// ---- Matrices ---------------------------------------------------------------

struct RotationCase {
  char axis;
  float angle;
  D3DXVECTOR3 in, out;
};

TEST(D3dxMatrix, RotationSigns) {
  const RotationCase cases[] = {
      {'x', kHalfPi, {0, 1, 0}, {0, 0, 1}},   {'x', kHalfPi, {0, 0, 1}, {0, -1, 0}},
      {'y', kHalfPi, {1, 0, 0}, {0, 0, -1}},  {'y', kHalfPi, {0, 0, 1}, {1, 0, 0}},
      {'z', kHalfPi, {1, 0, 0}, {0, 1, 0}},   {'z', kHalfPi, {0, 1, 0}, {-1, 0, 0}},
      {'y', -kHalfPi, {0, 0, 1}, {-1, 0, 0}}, {'x', 2 * kHalfPi, {0, 1, 0}, {0, -1, 0}},
  };
  for (const RotationCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.axis << " " << c.angle);
    D3DXMATRIX m, a;
    D3DXVECTOR3 axis(c.axis == 'x', c.axis == 'y', c.axis == 'z');
    if (c.axis == 'x') D3DXMatrixRotationX(&m, c.angle);
    if (c.axis == 'y') D3DXMatrixRotationY(&m, c.angle);
    if (c.axis == 'z') D3DXMatrixRotationZ(&m, c.angle);
    D3DXVECTOR3 got = Apply(m, c.in);
    ExpectVec(got, c.out.x, c.out.y, c.out.z);
    // The axis form agrees, also with an axis that is not unit length.
    axis *= 3.0f;
    ExpectMatrix(*D3DXMatrixRotationAxis(&a, &axis, c.angle), m);
  }
  // A third of a turn about the diagonal carries x to y.
  D3DXMATRIX m;
  D3DXVECTOR3 diag(1, 1, 1);
  D3DXMatrixRotationAxis(&m, &diag, 2.0943951f);
  D3DXVECTOR3 got = Apply(m, D3DXVECTOR3(1, 0, 0));
  ExpectVec(got, 0, 1, 0);
}

struct YprCase {
  float yaw, pitch, roll;
  D3DXVECTOR3 in, out;
};

TEST(D3dxMatrix, YawPitchRollOrderIsRollPitchYaw) {
  // Each case gives a different answer if the three turns are applied in another order.
  const YprCase cases[] = {
      {kHalfPi, kHalfPi, 0, {0, 0, 1}, {0, -1, 0}},  // pitch takes +z to -y; yaw leaves it
      {0, kHalfPi, kHalfPi, {1, 0, 0}, {0, 0, 1}},   // roll takes +x to +y, pitch +y to +z
      {kHalfPi, 0, kHalfPi, {1, 0, 0}, {0, 1, 0}},   // roll to +y; yaw leaves it
      {kHalfPi, 0, 0, {0, 0, 1}, {1, 0, 0}},
      {0, 0, 0, {1, 2, 3}, {1, 2, 3}},
  };
  for (const YprCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.yaw << " " << c.pitch << " " << c.roll);
    D3DXMATRIX m, fromQ;
    D3DXMatrixRotationYawPitchRoll(&m, c.yaw, c.pitch, c.roll);
    ExpectVec(Apply(m, c.in), c.out.x, c.out.y, c.out.z);
    D3DXQUATERNION q;
    D3DXQuaternionRotationYawPitchRoll(&q, c.yaw, c.pitch, c.roll);
    ExpectMatrix(*D3DXMatrixRotationQuaternion(&fromQ, &q), m);
  }
}

struct LookCase {
  D3DXVECTOR3 dir, up;
  D3DXVECTOR3 xaxis, yaxis, zaxis;  // worked out by hand from the LookAtLH formula
};

TEST(D3dxMatrix, LookAtLHCubeFaces) {
  const LookCase cases[] = {
      {{1, 0, 0}, {0, 1, 0}, {0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
      {{-1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 1, 0}, {-1, 0, 0}},
      {{0, 1, 0}, {0, 0, -1}, {1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
      {{0, -1, 0}, {0, 0, 1}, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
      {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
      {{0, 0, -1}, {0, 1, 0}, {-1, 0, 0}, {0, 1, 0}, {0, 0, -1}},
  };
  const D3DXVECTOR3 origin(0, 0, 0);
  for (const LookCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dir.x << "," << c.dir.y << "," << c.dir.z);
    D3DXMATRIX m;
    D3DXMatrixLookAtLH(&m, &origin, &c.dir, &c.up);
    ExpectMatrix(m, D3DXMATRIX(c.xaxis.x, c.yaxis.x, c.zaxis.x, 0,
                               c.xaxis.y, c.yaxis.y, c.zaxis.y, 0,
                               c.xaxis.z, c.yaxis.z, c.zaxis.z, 0,
                               0, 0, 0, 1));
    // The view direction ends on +z and the up vector on +y.
    ExpectVec(Apply(m, c.dir), 0, 0, 1);
    ExpectVec(Apply(m, c.up), 0, 1, 0);
  }
  // The eye moves to the origin.
  D3DXMATRIX m;
  D3DXVECTOR3 eye(1, 2, 3), at(1, 2, 13), up(0, 1, 0);
  D3DXMatrixLookAtLH(&m, &eye, &at, &up);
  ExpectVec(Apply(m, eye), 0, 0, 0);
  ExpectVec(Apply(m, at), 0, 0, 10);
}

TEST(D3dxMatrix, PerspectiveFovLH) {
  D3DXMATRIX m;
  D3DXMatrixPerspectiveFovLH(&m, kHalfPi, 2.0f, 1.0f, 100.0f);
  ExpectMatrix(m, D3DXMATRIX(0.5f, 0, 0, 0,
                             0, 1, 0, 0,
                             0, 0, 100.0f / 99.0f, 1,
                             0, 0, -100.0f / 99.0f, 0));
  // Near plane to depth 0, far plane to depth 1, the edge of the view to 1.
  ExpectVec(Apply(m, D3DXVECTOR3(0, 0, 1)), 0, 0, 0);
  ExpectVec(Apply(m, D3DXVECTOR3(0, 0, 100)), 0, 0, 1);
  ExpectVec(Apply(m, D3DXVECTOR3(20, 10, 10)), 1, 1, (10 * 100.0f / 99 - 100.0f / 99) / 10);
}

TEST(D3dxMatrix, MultiplyOrderTransposeScaling) {
  D3DXMATRIX t, r, tr, rt;
  D3DXMatrixTranslation(&t, 10, 0, 0);
  D3DXMatrixRotationY(&r, kHalfPi);
  D3DXMatrixMultiply(&tr, &t, &r);  // translate, then turn
  rt = r * t;                       // turn, then translate
  ExpectVec(Apply(tr, D3DXVECTOR3(0, 0, 0)), 0, 0, -10);
  ExpectVec(Apply(rt, D3DXVECTOR3(0, 0, 0)), 10, 0, 0);
  // Multiplying into one of the inputs.
  D3DXMatrixMultiply(&t, &t, &r);
  ExpectMatrix(t, tr);

  D3DXMATRIX s, st;
  D3DXMatrixScaling(&s, 2, 3, 4);
  ExpectVec(Apply(s, D3DXVECTOR3(1, 1, 1)), 2, 3, 4);
  D3DXMATRIX a(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
  D3DXMatrixTranspose(&st, &a);
  EXPECT_EQ(st(0, 3), 13.0f);
  EXPECT_EQ(st(3, 0), 4.0f);
  D3DXMATRIX id;
  D3DXMatrixIdentity(&id);
  EXPECT_TRUE(D3DXMatrixIsIdentity(&id));
  EXPECT_FALSE(D3DXMatrixIsIdentity(&s));
}

TEST(D3dxMatrix, InverseTimesMatrixIsIdentity) {
  D3DXMATRIX rx, ry, t, s, p, look, general;
  D3DXMatrixRotationX(&rx, 0.3f);
  D3DXMatrixRotationY(&ry, -1.2f);
  D3DXMatrixTranslation(&t, 5, -7, 11);
  D3DXMatrixScaling(&s, 2, 0.5f, 4);
  D3DXMatrixPerspectiveFovLH(&p, 1.0f, 1.33f, 0.5f, 1000.0f);
  D3DXVECTOR3 eye(3, 4, 5), at(0, 1, 0), up(0, 1, 0);
  D3DXMatrixLookAtLH(&look, &eye, &at, &up);
  general = D3DXMATRIX(2, 1, 0, 3, 0, 1, 4, 1, 1, 0, 1, 0, 2, 2, 0, 1);
  struct {
    const char* name;
    D3DXMATRIX m;
    float det;
  } cases[] = {
      {"rotation x", rx, 1},          {"rotation y then translation", ry * t, 1},
      {"scaling", s, 4},              {"view times projection", look * p, NAN},
      {"general", general, NAN},      {"scale rotate translate", s * rx * t, 4},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    D3DXMATRIX inv, id;
    float det = 0;
    ASSERT_NE(D3DXMatrixInverse(&inv, &det, &c.m), nullptr);
    if (!std::isnan(c.det)) {
      EXPECT_NEAR(det, c.det, 1e-5f);
    }
    EXPECT_NEAR(det, D3DXMatrixDeterminant(&c.m), 1e-4f * std::fabs(det));
    D3DXMatrixIdentity(&id);
    ExpectMatrix(inv * c.m, id, 1e-4f);
    ExpectMatrix(c.m * inv, id, 1e-4f);
  }
  // In place.
  D3DXMATRIX m = t;
  D3DXMatrixInverse(&m, nullptr, &m);
  ExpectVec(Apply(m, D3DXVECTOR3(5, -7, 11)), 0, 0, 0);
}

TEST(D3dxMatrix, SingularInverseReturnsNull) {
  const D3DXMATRIX zero(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  const D3DXMATRIX sameRows(1, 2, 3, 4, 1, 2, 3, 4, 0, 0, 1, 0, 0, 0, 0, 1);
  D3DXMATRIX flat;
  D3DXMatrixScaling(&flat, 1, 0, 1);
  for (const D3DXMATRIX& m : {zero, sameRows, flat}) {
    D3DXMATRIX out(1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1);
    const D3DXMATRIX before = out;
    float det = 5;
    EXPECT_EQ(D3DXMatrixInverse(&out, &det, &m), nullptr);
    EXPECT_EQ(det, 0.0f);
    EXPECT_EQ(out, before);
  }
}

TEST(D3dxMatrix, ReflectNormalisesThePlane) {
  struct {
    D3DXPLANE plane;
    D3DXVECTOR3 in, out;
  } cases[] = {
      {{0, 1, 0, 0}, {1, 2, 3}, {1, -2, 3}},
      {{0, 2, 0, -2}, {0, 3, 0}, {0, -1, 0}},  // y = 1, given at twice its length
      {{1, 0, 0, 0}, {4, 5, 6}, {-4, 5, 6}},
      {{1, 1, 0, 0}, {1, 0, 0}, {0, -1, 0}},
  };
  for (auto& c : cases) {
    D3DXMATRIX m;
    D3DXMatrixReflect(&m, &c.plane);
    ExpectVec(Apply(m, c.in), c.out.x, c.out.y, c.out.z);
  }
}

// ---- Quaternions ------------------------------------------------------------

TEST(D3dxQuaternion, MatchesMatricesAndOrder) {
  D3DXVECTOR3 axis(1, 2, -1);
  D3DXQUATERNION q1, q2, q12;
  D3DXMATRIX m1, m2, fromQ, fromAxis;
  D3DXQuaternionRotationAxis(&q1, &axis, 0.7f);
  D3DXMatrixRotationAxis(&fromAxis, &axis, 0.7f);
  ExpectMatrix(*D3DXMatrixRotationQuaternion(&fromQ, &q1), fromAxis);

  D3DXVECTOR3 y(0, 1, 0);
  D3DXQuaternionRotationAxis(&q2, &y, -1.1f);
  D3DXMatrixRotationQuaternion(&m1, &q1);
  D3DXMatrixRotationQuaternion(&m2, &q2);
  // Multiply(q1, q2) is q1 first, as m1 * m2 is.
  D3DXQuaternionMultiply(&q12, &q1, &q2);
  ExpectMatrix(*D3DXMatrixRotationQuaternion(&fromQ, &q12), m1 * m2);
  const D3DXQUATERNION product = q1 * q2;
  ExpectMatrix(*D3DXMatrixRotationQuaternion(&fromQ, &product), m1 * m2);

  D3DXQUATERNION id, n, c;
  D3DXQuaternionIdentity(&id);
  D3DXQuaternionConjugate(&c, &q1);
  D3DXQuaternionMultiply(&n, &q1, &c);
  EXPECT_NEAR(n.w, 1, kEps);
  EXPECT_NEAR(D3DXQuaternionLength(&n), 1, kEps);
  D3DXQUATERNION big(0, 0, 3, 4);
  D3DXQuaternionNormalize(&n, &big);
  EXPECT_EQ(n, D3DXQUATERNION(0, 0, 0.6f, 0.8f));
}

TEST(D3dxQuaternion, SlerpHalfwayAndShortWay) {
  D3DXVECTOR3 z(0, 0, 1);
  D3DXQUATERNION a, b, half, want;
  D3DXQuaternionIdentity(&a);
  D3DXQuaternionRotationAxis(&b, &z, kHalfPi);
  D3DXQuaternionSlerp(&half, &a, &b, 0.5f);
  D3DXQuaternionRotationAxis(&want, &z, kHalfPi / 2);
  EXPECT_NEAR(half.z, want.z, kEps);
  EXPECT_NEAR(half.w, want.w, kEps);
  // The same rotation given with the opposite sign takes the short way too.
  D3DXQUATERNION negB = -b;
  D3DXQuaternionSlerp(&half, &a, &negB, 0.5f);
  EXPECT_NEAR(half.z, want.z, kEps);
  EXPECT_NEAR(half.w, want.w, kEps);
  D3DXQuaternionSlerp(&half, &a, &b, 1.0f);
  EXPECT_NEAR(half.z, b.z, kEps);
}

// ---- Planes -----------------------------------------------------------------

TEST(D3dxPlane, FromPointsAndPointNormal) {
  struct {
    D3DXVECTOR3 p1, p2, p3;
    D3DXPLANE want;
  } cases[] = {
      {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1, 0}},
      {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, -1, 0}},  // the other winding
      {{0, 2, 0}, {0, 2, 5}, {3, 2, 0}, {0, 1, 0, -2}},
      {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.57735026f, 0.57735026f, 0.57735026f, -0.57735026f}},
  };
  for (auto& c : cases) {
    D3DXPLANE p;
    D3DXPlaneFromPoints(&p, &c.p1, &c.p2, &c.p3);
    EXPECT_NEAR(p.a, c.want.a, kEps);
    EXPECT_NEAR(p.b, c.want.b, kEps);
    EXPECT_NEAR(p.c, c.want.c, kEps);
    EXPECT_NEAR(p.d, c.want.d, kEps);
  }
  // The normal is not normalised by the point-normal form.
  D3DXPLANE p;
  D3DXVECTOR3 point(1, 2, 3), normal(0, 2, 0);
  EXPECT_EQ(*D3DXPlaneFromPointNormal(&p, &point, &normal), D3DXPLANE(0, 2, 0, -4));
  D3DXVECTOR3 q(7, 5, 9);
  EXPECT_FLOAT_EQ(D3DXPlaneDotCoord(&p, &q), 6.0f);
  EXPECT_FLOAT_EQ(D3DXPlaneDotNormal(&p, &q), 10.0f);
  D3DXVECTOR4 q4(7, 5, 9, 0.5f);
  EXPECT_FLOAT_EQ(D3DXPlaneDot(&p, &q4), 8.0f);
  EXPECT_EQ(*D3DXPlaneNormalize(&p, &p), D3DXPLANE(0, 1, 0, -2));
}

TEST(D3dxPlane, IntersectLine) {
  const D3DXPLANE ground(0, 1, 0, -2);  // y = 2
  struct {
    D3DXVECTOR3 v1, v2;
    bool hits;
    D3DXVECTOR3 at;
  } cases[] = {
      {{0, 0, 0}, {0, 4, 0}, true, {0, 2, 0}},
      {{1, 5, 1}, {3, 3, 1}, true, {4, 2, 1}},   // the line goes on past the second point
      {{0, 2, 0}, {5, 7, 0}, true, {0, 2, 0}},   // the first point lies on the plane
      {{0, 0, 0}, {5, 0, 5}, false, {}},         // parallel, off the plane
      {{0, 2, 0}, {5, 2, 5}, false, {}},         // parallel, in the plane
      {{3, 3, 3}, {3, 3, 3}, false, {}},         // no direction at all
  };
  for (auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.v1.x << "," << c.v1.y << "," << c.v1.z);
    D3DXVECTOR3 out(-9, -9, -9);
    D3DXVECTOR3* r = D3DXPlaneIntersectLine(&out, &ground, &c.v1, &c.v2);
    if (c.hits) {
      ASSERT_EQ(r, &out);
      ExpectVec(out, c.at.x, c.at.y, c.at.z);
    } else {
      EXPECT_EQ(r, nullptr);
      EXPECT_EQ(out, D3DXVECTOR3(-9, -9, -9));
    }
  }
}

// ---- Output passed as an input ---------------------------------------------

template <typename T>
T* As(float* p) {
  return reinterpret_cast<T*>(p);
}

// Each function gives the same result when its output is also one of its
// inputs: the platform reads its inputs before it writes. That holds also
// where the output is of another type than the input it shares memory with
// (a plane's a, b, c as its point, a matrix row as an axis).
TEST(D3dxMath, OutputPassedAsAnInputGivesTheSameResult) {
  using V2 = D3DXVECTOR2;
  using V3 = D3DXVECTOR3;
  using V4 = D3DXVECTOR4;
  using M = D3DXMATRIX;
  using Q = D3DXQUATERNION;
  using P = D3DXPLANE;
  const V3 b(0.5f, -1, 2), c(-3, 0.25f, 1);
  const Q q(0.1f, -0.7f, 0.3f, 0.6f);
  const P plane(0.3f, 1, -0.5f, 2);
  M m;
  D3DXMatrixRotationYawPitchRoll(&m, 0.4f, -0.9f, 1.3f);
  m._41 = 5;
  m._42 = -2;
  m._43 = 7;
  struct Case {
    const char* name;
    int floats;  // of the output
    // Writes the result to out; the input under test is read from in.
    std::function<void(float* out, float* in)> run;
  } cases[] = {
      {"Vec2Normalize", 2, [](float* o, float* i) { D3DXVec2Normalize(As<V2>(o), As<V2>(i)); }},
      {"Vec3Cross first", 3, [&](float* o, float* i) { D3DXVec3Cross(As<V3>(o), As<V3>(i), &b); }},
      {"Vec3Cross second", 3, [&](float* o, float* i) { D3DXVec3Cross(As<V3>(o), &b, As<V3>(i)); }},
      {"Vec3Lerp second", 3, [&](float* o, float* i) { D3DXVec3Lerp(As<V3>(o), &b, As<V3>(i), 0.25f); }},
      {"Vec3Minimize", 3, [&](float* o, float* i) { D3DXVec3Minimize(As<V3>(o), &b, As<V3>(i)); }},
      {"Vec3Maximize", 3, [&](float* o, float* i) { D3DXVec3Maximize(As<V3>(o), As<V3>(i), &b); }},
      {"Vec3Normalize", 3, [](float* o, float* i) { D3DXVec3Normalize(As<V3>(o), As<V3>(i)); }},
      {"Vec3Transform", 4, [&](float* o, float* i) { D3DXVec3Transform(As<V4>(o), As<V3>(i), &m); }},
      {"Vec3TransformCoord", 3, [&](float* o, float* i) { D3DXVec3TransformCoord(As<V3>(o), As<V3>(i), &m); }},
      {"Vec3TransformNormal", 3, [&](float* o, float* i) { D3DXVec3TransformNormal(As<V3>(o), As<V3>(i), &m); }},
      {"Vec4Normalize", 4, [](float* o, float* i) { D3DXVec4Normalize(As<V4>(o), As<V4>(i)); }},
      {"Vec4Transform", 4, [&](float* o, float* i) { D3DXVec4Transform(As<V4>(o), As<V4>(i), &m); }},
      {"MatrixMultiply first", 16, [&](float* o, float* i) { D3DXMatrixMultiply(As<M>(o), As<M>(i), &m); }},
      {"MatrixMultiply second", 16, [&](float* o, float* i) { D3DXMatrixMultiply(As<M>(o), &m, As<M>(i)); }},
      {"MatrixTranspose", 16, [](float* o, float* i) { D3DXMatrixTranspose(As<M>(o), As<M>(i)); }},
      {"MatrixInverse", 16, [](float* o, float* i) { D3DXMatrixInverse(As<M>(o), nullptr, As<M>(i)); }},
      {"MatrixRotationAxis, axis in row 3", 16,
       [](float* o, float* i) { D3DXMatrixRotationAxis(As<M>(o), As<V3>(i + 8), 0.7f); }},
      {"MatrixRotationQuaternion, quaternion in row 1", 16,
       [](float* o, float* i) { D3DXMatrixRotationQuaternion(As<M>(o), As<Q>(i)); }},
      {"MatrixLookAtLH, eye in row 4", 16,
       [&](float* o, float* i) { D3DXMatrixLookAtLH(As<M>(o), As<V3>(i + 12), &b, &c); }},
      {"MatrixLookAtLH, target in row 3", 16,
       [&](float* o, float* i) { D3DXMatrixLookAtLH(As<M>(o), &b, As<V3>(i + 8), &c); }},
      {"MatrixReflect, plane in row 1", 16, [](float* o, float* i) { D3DXMatrixReflect(As<M>(o), As<P>(i)); }},
      {"QuaternionNormalize", 4, [](float* o, float* i) { D3DXQuaternionNormalize(As<Q>(o), As<Q>(i)); }},
      {"QuaternionConjugate", 4, [](float* o, float* i) { D3DXQuaternionConjugate(As<Q>(o), As<Q>(i)); }},
      {"QuaternionMultiply first", 4,
       [&](float* o, float* i) { D3DXQuaternionMultiply(As<Q>(o), As<Q>(i), &q); }},
      {"QuaternionMultiply second", 4,
       [&](float* o, float* i) { D3DXQuaternionMultiply(As<Q>(o), &q, As<Q>(i)); }},
      {"QuaternionSlerp", 4, [&](float* o, float* i) { D3DXQuaternionSlerp(As<Q>(o), As<Q>(i), &q, 0.3f); }},
      {"QuaternionRotationAxis", 4,
       [](float* o, float* i) { D3DXQuaternionRotationAxis(As<Q>(o), As<V3>(i), 1.1f); }},
      {"PlaneNormalize", 4, [](float* o, float* i) { D3DXPlaneNormalize(As<P>(o), As<P>(i)); }},
      {"PlaneFromPointNormal, normal", 4,
       [&](float* o, float* i) { D3DXPlaneFromPointNormal(As<P>(o), &c, As<V3>(i)); }},
      {"PlaneFromPoints, first", 4,
       [&](float* o, float* i) { D3DXPlaneFromPoints(As<P>(o), As<V3>(i), &b, &c); }},
      {"PlaneFromPoints, third", 4,
       [&](float* o, float* i) { D3DXPlaneFromPoints(As<P>(o), &b, &c, As<V3>(i)); }},
      {"PlaneIntersectLine, first", 3,
       [&](float* o, float* i) { D3DXPlaneIntersectLine(As<V3>(o), &plane, As<V3>(i), &b); }},
      {"PlaneIntersectLine, second", 3,
       [&](float* o, float* i) { D3DXPlaneIntersectLine(As<V3>(o), &plane, &c, As<V3>(i)); }},
  };
  const float seed[16] = {1, 2, 3, 0.5f, -2, 0.25f, 4, 1, 3, -1, 2, 0.75f, 5, 6, -7, 1};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    alignas(16) float in[16], apart[16], shared[16];
    std::memcpy(in, seed, sizeof in);
    std::memcpy(shared, seed, sizeof shared);
    for (float& f : apart) f = -99;
    k.run(apart, in);
    k.run(shared, shared);
    for (int j = 0; j < k.floats; ++j) EXPECT_EQ(shared[j], apart[j]) << "component " << j;
  }
}

// The one exception: D3DXPlaneFromPointNormal writes the normal out before
// it reads the point, so an output passed as the point is read as the
// normal.
TEST(D3dxMath, PlaneFromPointNormalWritesTheNormalBeforeReadingThePoint) {
  const D3DXVECTOR3 point(11, 13, 15), normal(17, 31, 24);
  alignas(16) float apart[4] = {-99, -99, -99, -99}, shared[4] = {11, 13, 15, -99};
  D3DXPlaneFromPointNormal(As<D3DXPLANE>(apart), &point, &normal);
  D3DXPlaneFromPointNormal(As<D3DXPLANE>(shared), As<D3DXVECTOR3>(shared), &normal);
  const float want[2][4] = {{17, 31, 24, -950}, {17, 31, 24, -1826}};  // (11, 13, 15) . n and n . n
  for (int j = 0; j < 4; ++j) {
    EXPECT_EQ(apart[j], want[0][j]) << "component " << j;
    EXPECT_EQ(shared[j], want[1][j]) << "component " << j << ", the point passed as the output";
  }
}

// ---- Bounding volumes -------------------------------------------------------

// Positions inside 36-byte vertices, as the engine lays them out.
struct Vertex36 {
  float x, y, z, nx, ny, nz;
  uint32_t diffuse;
  float tu, tv;
};
static_assert(sizeof(Vertex36) == 36, "vertex layout");

TEST(D3dxBounds, BoxAndSphereOverStridedVertices) {
  Vertex36 v[4];
  std::memset(v, 0x7f, sizeof v);  // everything but the positions is noise
  const float pos[4][3] = {{1, 2, 3}, {-1, 0, 5}, {3, -2, 3}, {1, 0, -1}};
  for (int i = 0; i < 4; ++i) {
    v[i].x = pos[i][0];
    v[i].y = pos[i][1];
    v[i].z = pos[i][2];
  }
  const D3DXVECTOR3* first = reinterpret_cast<const D3DXVECTOR3*>(&v[0].x);
  D3DXVECTOR3 lo, hi, centre;
  float radius = 0;
  ASSERT_EQ(D3DXComputeBoundingBox(first, 4, sizeof(Vertex36), &lo, &hi), S_OK);
  EXPECT_EQ(lo, D3DXVECTOR3(-1, -2, -1));
  EXPECT_EQ(hi, D3DXVECTOR3(3, 2, 5));
  ASSERT_EQ(D3DXComputeBoundingSphere(first, 4, sizeof(Vertex36), &centre, &radius), S_OK);
  ExpectVec(centre, 1, 0, 2.5f);
  EXPECT_NEAR(radius, 3.5f, kEps);  // (1, 0, -1) is farthest

  EXPECT_NE(D3DXComputeBoundingBox(nullptr, 4, 36, &lo, &hi), S_OK);
  EXPECT_NE(D3DXComputeBoundingSphere(first, 4, 36, nullptr, &radius), S_OK);
  ASSERT_EQ(D3DXComputeBoundingBox(first, 0, 36, &lo, &hi), S_OK);
  EXPECT_EQ(lo, D3DXVECTOR3(0, 0, 0));
  EXPECT_EQ(hi, D3DXVECTOR3(0, 0, 0));
}

TEST(D3dxBounds, BoxBoundProbe) {
  const D3DXVECTOR3 lo(-1, -1, -1), hi(1, 1, 1);
  struct {
    const char* name;
    D3DXVECTOR3 from, dir;
    BOOL hits;
  } cases[] = {
      {"straight at it", {0, 0, -5}, {0, 0, 1}, TRUE},
      {"pointing away", {0, 0, -5}, {0, 0, -1}, FALSE},
      {"starting inside", {0.5f, 0, 0}, {1, 0, 0}, TRUE},
      {"passing beside", {2, 0, -5}, {0, 0, 1}, FALSE},
      {"slanted onto a corner region", {-5, -5, -5}, {1, 1, 1}, TRUE},
      {"slanted past", {-5, 0, -5}, {1, 0, -1}, FALSE},
      {"grazing a face", {1, 0, -5}, {0, 0, 1}, TRUE},
      {"not a number", {NAN, 0, -5}, {0, 0, 1}, FALSE},
      {"no direction, inside", {0, 0, 0}, {0, 0, 0}, TRUE},
  };
  for (auto& c : cases) EXPECT_EQ(D3DXBoxBoundProbe(&lo, &hi, &c.from, &c.dir), c.hits) << c.name;
}

// ---- Colours ----------------------------------------------------------------

TEST(D3dxColor, BytesAndClamping) {
  D3DXCOLOR c(0x80FF4000u);
  EXPECT_FLOAT_EQ(c.a, 128 / 255.0f);
  EXPECT_FLOAT_EQ(c.r, 1.0f);
  EXPECT_FLOAT_EQ(c.g, 64 / 255.0f);
  EXPECT_FLOAT_EQ(c.b, 0.0f);
  EXPECT_EQ(static_cast<DWORD>(c), 0x80FF4000u);
  EXPECT_EQ(static_cast<DWORD>(D3DXCOLOR(2.0f, -1.0f, 0.5f, 1.0f)), 0xFFFF0080u);
  D3DXCOLOR sum = D3DXCOLOR(0.25f, 0.5f, 0, 1) + D3DXCOLOR(0.25f, 0, 0, 0) * 2.0f;
  EXPECT_EQ(sum, D3DXCOLOR(0.75f, 0.5f, 0, 1));
  const D3DCOLORVALUE& cv = sum;
  EXPECT_EQ(cv.r, 0.75f);
}

}  // namespace
