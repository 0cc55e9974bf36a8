// The engine's math and geometry functions, the random generator and the
// stopwatches.
#include <gtest/gtest.h>
#include <platform_testing.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "VantorMath.h"
#include "d3dx_expect.h"
#include "offscreen_device.h"

namespace {

const float kEps = 1e-4f;

void ExpectVec(const D3DXVECTOR3& got, float x, float y, float z, float eps = kEps) {
  testsupport::ExpectVec(got, x, y, z, eps);
}
using testsupport::TransformDirection;
using testsupport::TransformPoint;

// ---- Angles -----------------------------------------------------------------

TEST(VantorAngles, ConversionsUseThreePointOneFourOne) {
  EXPECT_FLOAT_EQ(DegToRad(180.0f), 3.141f);
  EXPECT_NE(DegToRad(180.0f), 3.1415927f);
  EXPECT_FLOAT_EQ(DegToRad(90.0f), 1.5705f);
  EXPECT_NEAR(RadToDeg(3.141f), 180.0f, 1e-4f);
  EXPECT_NEAR(RadToDeg(DegToRad(37.0f)), 37.0f, 1e-4f);
}

TEST(VantorAngles, AnglesOfADirection) {
  struct {
    D3DXVECTOR3 dir;
    float a, b, c;
  } cases[] = {
      // z < 0 wraps a; x = 0 does not wrap c; the arc cosines are exact while the constants use 3.141.
      {{0, 0, -1}, 6.282f - 1.5707964f, 1.5705f - 1.5707964f, 3.1415927f},
      {{-1, 0, 0}, 3.1415927f, 1.5705f - 1.5707964f, 6.282f - 1.5707964f},
      {{1, 0, 0}, 0.0f, 1.5705f - 1.5707964f, 1.5707964f},
      {{0, 2, 0}, 1.5707964f, 1.5705f, 1.5707964f},  // the length is divided out
      {{0, 0, 5}, 1.5707964f, 1.5705f - 1.5707964f, 0.0f},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dir.x << "," << c.dir.y << "," << c.dir.z);
    float a = -1, b = -1, cc = -1;
    AnglesDirection(&c.dir, &a, &b, &cc, false);
    EXPECT_NEAR(a, c.a, 1e-5f);
    EXPECT_NEAR(b, c.b, 1e-5f);
    EXPECT_NEAR(cc, c.c, 1e-5f);
  }
  // Only the angles asked for are written.
  D3DXVECTOR3 d(1, 0, -1);
  float c = 0;
  AnglesDirection(&d, nullptr, nullptr, &c, false);
  EXPECT_NEAR(c, std::acos(-0.70710678f), 1e-5f);
  // The other way: (sin a, cos b, sin c).
  float a = 0.5f, b = 0.25f, cc = -1.0f;
  AnglesDirection(&d, &a, &b, &cc, true);
  ExpectVec(d, std::sin(0.5f), std::cos(0.25f), std::sin(-1.0f));
  D3DXVECTOR3 x(1, 0, 0), y(0, 3, 0);
  EXPECT_NEAR(VectorAngle(&x, &y), 1.5707964f, 1e-6f);
}

// ---- Vectors ----------------------------------------------------------------

TEST(VantorVectors, RotateDistanceReflectArea) {
  D3DXMATRIX m;
  D3DXMatrixRotationY(&m, 1.5707964f);
  m._41 = 100;  // translation is ignored
  D3DXVECTOR3 v(0, 2, 1);
  D3DXVECTOR3* r = RotateVector(&v, &m);
  ExpectVec(*r, 1, 2, 0);
  // The input may be the static result itself.
  r = RotateVector(r, &m);
  ExpectVec(*r, 0, 2, -1);

  D3DXVECTOR3 p(3, 4, 0), q(3, 4, 12);
  EXPECT_FLOAT_EQ(Distance(nullptr, &p), 5.0f);
  EXPECT_FLOAT_EQ(Distance(&p, nullptr), 5.0f);
  EXPECT_FLOAT_EQ(Distance(nullptr, nullptr), 0.0f);
  EXPECT_FLOAT_EQ(Distance(&p, &q), 12.0f);

  D3DXVECTOR3 n(0, 1, 0), in(1, 1, 0), out;
  ExpectVec(*ReflectVector(&out, &in, &n), -1, 1, 0);

  D3DXVECTOR3 a(0, 0, 0), b(3, 0, 0), c(0, 4, 0), mid(1.5f, 0, 0);
  EXPECT_NEAR(TriangleArea(&a, &b, &c), 6.0f, 1e-5f);
  EXPECT_EQ(TriangleArea(&a, &mid, &b), 0.0f);  // flat: zero, not NaN
}

TEST(VantorVectors, ProjectionOntoALineMeasuresFromItsStart) {
  struct {
    D3DXVECTOR3 p, a, b, foot;
    bool off;
  } cases[] = {
      {{5, 5, 0}, {2, 0, 0}, {3, 0, 0}, {5, 0, 0}, true},  // a line that does not pass the origin
      {{0, 0, 7}, {0, 1, 1}, {0, 3, 3}, {0, 3.5f, 3.5f}, true},
      {{4, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}, false},  // on the line
      {{1, 2, 3}, {5, 5, 5}, {5, 5, 5}, {5, 5, 5}, true},   // no line: its one point
  };
  for (auto& c : cases) {
    ExpectVec(*ProjectPointOnLine(&c.p, &c.a, &c.b), c.foot.x, c.foot.y, c.foot.z);
    D3DXVECTOR3 foot(-1, -1, -1);
    EXPECT_EQ(PointLineSide(&c.p, &c.a, &c.b, &foot), c.off);
    ExpectVec(foot, c.foot.x, c.foot.y, c.foot.z);
  }
}

// ---- Boxes ------------------------------------------------------------------

TEST(VantorBoxes, CornerNumbering) {
  const D3DXVECTOR3 lo(-1, -2, -3), hi(1, 2, 3);
  D3DXVECTOR3 c[8];
  BoxCorners(c, &lo, &hi);
  const float want[8][3] = {{-1, -2, -3}, {1, -2, -3}, {-1, 2, -3}, {1, 2, -3},
                            {-1, -2, 3},  {1, -2, 3},  {-1, 2, 3},  {1, 2, 3}};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(c[i], D3DXVECTOR3(want[i])) << "corner " << i;
}

TEST(VantorBoxes, PointInBoxBoundsAndNaN) {
  const D3DXVECTOR3 lo(0, 0, 0), hi(1, 2, 3);
  const float above = std::nextafter(3.0f, 4.0f), below = std::nextafter(0.0f, -1.0f);
  struct {
    D3DXVECTOR3 p;
    bool in;
  } cases[] = {
      {{0.5f, 1, 1}, true},  {{0, 1, 1}, true},     {{1, 1, 1}, true},     {{0.5f, 0, 1}, true},
      {{0.5f, 2, 3}, true},  {{0, 0, 0}, true},     {{1, 2, 3}, true},     {{0.5f, 1, above}, false},
      {{below, 1, 1}, false}, {{NAN, 1, 1}, false}, {{0.5f, NAN, 1}, false}, {{0.5f, 1, NAN}, false},
  };
  for (auto& c : cases)
    EXPECT_EQ(PointInBox(&c.p, &lo, &hi), c.in) << c.p.x << "," << c.p.y << "," << c.p.z;
}

// ---- Matrices ---------------------------------------------------------------

TEST(VantorMatrices, TransformMatrixOperations) {
  D3DXMATRIX m;
  D3DXMatrixTranslation(&m, 1, 2, 3);
  const D3DXMATRIX before = m;
  EXPECT_FALSE(TransformMatrix(&m, 5, 5, 5, 0));
  EXPECT_FALSE(TransformMatrix(&m, 5, 5, 5, 5));
  EXPECT_FALSE(TransformMatrix(nullptr, 5, 5, 5, VNT_TRANSLATE));
  EXPECT_EQ(m, before);

  // The step applies after what the matrix already does.
  const D3DXVECTOR3 origin(0, 0, 0);
  ASSERT_TRUE(TransformMatrix(&m, 0, 1.5707964f, 0, VNT_ROTATE));  // yaw is the second value
  ExpectVec(TransformPoint(m, origin), 3, 2, -1);
  ASSERT_TRUE(TransformMatrix(&m, 2, 2, 2, VNT_SCALE));
  ASSERT_TRUE(TransformMatrix(&m, 0, 0, 10, VNT_TRANSLATE));
  ExpectVec(TransformPoint(m, origin), 6, 4, 8);
  ASSERT_TRUE(TransformMatrix(&m, 7, 8, 9, VNT_SETPOSITION));
  D3DXVECTOR3 pos, dir;
  ASSERT_TRUE(GetMatrixPositionDirection(&m, &pos, &dir));
  EXPECT_EQ(pos, D3DXVECTOR3(7, 8, 9));
  ExpectVec(dir, -2, 0, 0);
  EXPECT_FALSE(GetMatrixPositionDirection(nullptr, &pos, &dir));
}

TEST(VantorMatrices, MatrixFromAxesAndStaticCopy) {
  D3DXMATRIX m(0, 0, 0, 7, 0, 0, 0, 8, 0, 0, 0, 9, 0, 0, 0, 0);
  const D3DXVECTOR3 a(1, 2, 3), b(4, 5, 6), c(7, 8, 9), pos(10, 11, 12);
  EXPECT_EQ(MatrixFromAxes(&m, &a, nullptr, &c, &pos), VNT_ERR_INVALIDARG);
  ASSERT_EQ(MatrixFromAxes(&m, &a, &b, &c, &pos), VNT_OK);
  EXPECT_EQ(m, D3DXMATRIX(1, 4, 7, 7, 2, 5, 8, 8, 3, 6, 9, 9, 10, 11, 12, 1));
  D3DXMATRIX* s = CopyMatrixToStatic(&m);
  EXPECT_EQ(*s, m);
  EXPECT_NE(s, &m);
}

TEST(VantorMatrices, OrientMatrixTurnsNegativeYAlongTheDirection) {
  struct {
    D3DXVECTOR3 dir;
    D3DXVECTOR3 axisAlong;  // which model axis ends up along the direction
  } cases[] = {
      {{0, 0, 1}, {0, -1, 0}},  {{0, 0, -1}, {0, -1, 0}}, {{3, 4, -5}, {0, -1, 0}},
      {{0, 1, 0}, {0, -1, 0}},  {{0, -2, 0}, {0, -1, 0}},
      // With z exactly 0 the 3.141 correction does not apply: +Y ends up along the direction.
      {{1, 0, 0}, {0, 1, 0}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dir.x << "," << c.dir.y << "," << c.dir.z);
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    const D3DXVECTOR3 pos(5, 6, 7);
    ASSERT_TRUE(OrientMatrix(&m, &pos, &c.dir, nullptr));
    for (int i = 0; i < 16; ++i) ASSERT_FALSE(std::isnan(m.m[i / 4][i % 4]));
    D3DXVECTOR3 unit;
    D3DXVec3Normalize(&unit, &c.dir);
    ExpectVec(TransformDirection(m, c.axisAlong), unit.x, unit.y, unit.z, 2e-3f);  // 3.141 and 1.5705 are not quite pi
    EXPECT_EQ(D3DXVECTOR3(m._41, m._42, m._43), pos);
  }
  // (0, 0, 1): yaw 3.141, pitch 1.5705.
  D3DXMATRIX m, rx, ry, want;
  D3DXMatrixIdentity(&m);
  const D3DXVECTOR3 forward(0, 0, 1), zero(0, 0, 0), pos(1, 2, 3);
  OrientMatrix(&m, nullptr, &forward, nullptr);
  want = *D3DXMatrixRotationX(&rx, 1.5705f) * *D3DXMatrixRotationY(&ry, 3.141f);
  EXPECT_EQ(m, want);
  // A zero direction leaves the rotation; the position still goes in.
  D3DXMATRIX turned = m;
  ASSERT_TRUE(OrientMatrix(&m, &pos, &zero, nullptr));
  turned._41 = 1, turned._42 = 2, turned._43 = 3;
  EXPECT_EQ(m, turned);
  EXPECT_FALSE(OrientMatrix(nullptr, &pos, &forward, nullptr));
}

TEST(VantorMatrices, CubeMapViews) {
  const float look[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  const float up[6][3] = {{0, 1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}, {0, 1, 0}, {0, 1, 0}};
  for (unsigned int face = 0; face < 6; ++face) {
    SCOPED_TRACE(face);
    D3DXMATRIX m;
    ASSERT_EQ(GetCubeMapViewMatrix(&m, face), &m);
    ExpectVec(TransformDirection(m, D3DXVECTOR3(look[face])), 0, 0, 1);
    ExpectVec(TransformDirection(m, D3DXVECTOR3(up[face])), 0, 1, 0);
  }
  D3DXMATRIX m(1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1);
  const D3DXMATRIX before = m;
  GetCubeMapViewMatrix(&m, 6);
  EXPECT_EQ(m, before);
}

TEST(VantorMatrices, ToggleEdge) {
  WORD edges[8][2];
  unsigned int count = 0;
  ToggleEdge(edges, &count, 1, 2);
  ToggleEdge(edges, &count, 2, 3);
  ToggleEdge(edges, &count, 3, 1);
  ASSERT_EQ(count, 3u);
  // Present in the other orientation: removed, the last entry takes its place.
  ToggleEdge(edges, &count, 2, 1);
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(edges[0][0], 3);
  EXPECT_EQ(edges[0][1], 1);
  ToggleEdge(edges, &count, 1, 2);
  ToggleEdge(edges, &count, 1, 2);
  EXPECT_EQ(count, 2u);
  ToggleEdge(edges, &count, 1, 3);
  ToggleEdge(edges, &count, 3, 2);
  EXPECT_EQ(count, 0u);
}

// ---- Colours and materials --------------------------------------------------

TEST(VantorColors, SplitAndScale) {
  BYTE a = 0, r = 0, g = 0, b = 0;
  SplitColor(0x80402010u, &a, &r, nullptr, &b);
  EXPECT_EQ(a, 0x80);
  EXPECT_EQ(r, 0x40);
  EXPECT_EQ(b, 0x10);
  SplitColor(0x80402010u, nullptr, nullptr, &g, nullptr);
  EXPECT_EQ(g, 0x20);

  struct {
    D3DCOLOR in;
    float factor;
    bool keepAlpha;
    D3DCOLOR out;
  } cases[] = {
      {0x80402010u, 2.0f, false, 0xFF804020u},  // alpha clamped at 255
      {0x80402010u, 2.0f, true, 0x80804020u},
      {0x80FF0001u, 0.5f, false, 0x407F0000u},  // truncated toward zero
      {0x10C08040u, 1.5f, true, 0x10FFC060u},   // red clamped, each channel in its own place
      {0xFFFFFFFFu, -1.0f, false, 0x00000000u},
  };
  for (auto& c : cases) EXPECT_EQ(ScaleColor(c.in, c.factor, c.keepAlpha), c.out) << std::hex << c.in;
}

TEST(VantorColors, DefaultMaterialAndNoDevice) {
  D3DMATERIAL9* m = GetDefaultMaterial();
  ASSERT_EQ(m, GetDefaultMaterial());
  EXPECT_EQ(m->Diffuse.r, 1.0f);
  EXPECT_EQ(m->Ambient.a, 1.0f);
  EXPECT_EQ(m->Specular.g, 0.0f);
  EXPECT_EQ(m->Emissive.b, 0.0f);
  EXPECT_EQ(m->Power, 0.0f);
  EXPECT_FALSE(SetMaterialColors(nullptr, 0, 0, 0, 0, 0));
  EXPECT_FALSE(SaveRestoreViewProjection(nullptr, true));
  EXPECT_EQ(GetDeviceCapsToStatic(nullptr), nullptr);
}

TEST(VantorDeviceHelpers, MaterialsTransformsAndCaps) {
  OffscreenDevice dev;
  IDirect3DDevice9* d = dev.get();
  ASSERT_NE(d, nullptr);

  ASSERT_TRUE(SetMaterialColors(d, 0xFF804020u, 0x00FF0000u, 0x80000000u, 0x000000FFu, 5.0f));
  D3DMATERIAL9 m = {};
  d->GetMaterial(&m);
  EXPECT_FLOAT_EQ(m.Diffuse.r, 0x80 / 255.0f);
  EXPECT_FLOAT_EQ(m.Diffuse.g, 0x40 / 255.0f);
  EXPECT_FLOAT_EQ(m.Diffuse.b, 0x20 / 255.0f);
  EXPECT_FLOAT_EQ(m.Diffuse.a, 1.0f);
  EXPECT_FLOAT_EQ(m.Ambient.r, 1.0f);
  EXPECT_FLOAT_EQ(m.Ambient.a, 0.0f);
  EXPECT_FLOAT_EQ(m.Specular.a, 0x80 / 255.0f);
  EXPECT_FLOAT_EQ(m.Emissive.b, 1.0f);
  EXPECT_FLOAT_EQ(m.Power, 5.0f);

  D3DXMATRIX view, proj, other;
  D3DXMatrixTranslation(&view, 1, 2, 3);
  D3DXMatrixPerspectiveFovLH(&proj, 1, 1, 1, 10);
  d->SetTransform(D3DTS_VIEW, &view);
  d->SetTransform(D3DTS_PROJECTION, &proj);
  ASSERT_TRUE(SaveRestoreViewProjection(d, true));
  D3DXMatrixIdentity(&other);
  d->SetTransform(D3DTS_VIEW, &other);
  d->SetTransform(D3DTS_PROJECTION, &other);
  ASSERT_TRUE(SaveRestoreViewProjection(d, false));
  EXPECT_EQ(D3DXMATRIX(dev.Transform(D3DTS_VIEW)), view);
  EXPECT_EQ(D3DXMATRIX(dev.Transform(D3DTS_PROJECTION)), proj);

  // OrientMatrix hands the result to the device as its world transform.
  D3DXMATRIX world;
  D3DXMatrixIdentity(&world);
  const D3DXVECTOR3 pos(0, 0, 15);
  ASSERT_TRUE(OrientMatrix(&world, &pos, nullptr, d));
  EXPECT_EQ(D3DXMATRIX(dev.Transform(D3DTS_WORLD)), world);

  D3DCAPS9* caps = GetDeviceCapsToStatic(d);
  ASSERT_NE(caps, nullptr);
  EXPECT_EQ(caps, GetDeviceCapsToStatic(d));
  EXPECT_GE(caps->MaxVertexBlendMatrices, 2u);
}

// A mesh with just what ForEachVertex uses.
struct FakeMesh {
  std::vector<VNT_VERTEX> vertices;
  DWORD bytesPerVertex = sizeof(VNT_VERTEX);
  int locks = 0, unlocks = 0;
  DWORD GetNumVertices() { return static_cast<DWORD>(vertices.size()); }
  DWORD GetNumBytesPerVertex() { return bytesPerVertex; }
  HRESULT LockVertexBuffer(DWORD flags, void** data) {
    EXPECT_EQ(flags, 0u);
    ++locks;
    *data = vertices.data();
    return S_OK;
  }
  HRESULT UnlockVertexBuffer() {
    ++unlocks;
    return S_OK;
  }
};

int StopAtRed(VNT_VERTEX* v, void* user) {
  ++*static_cast<int*>(user);
  return v->diffuse == 0xFFFF0000u ? 7 : 0;
}

TEST(VantorMeshes, ForEachVertexWalksAndStops) {
  FakeMesh mesh;
  mesh.vertices.resize(4);
  for (VNT_VERTEX& v : mesh.vertices) v.diffuse = 0xFF00FF00u;
  int calls = 0;
  EXPECT_EQ(ForEachVertex(&mesh, StopAtRed, &calls), 0);
  EXPECT_EQ(calls, 4);
  mesh.vertices[2].diffuse = 0xFFFF0000u;
  calls = 0;
  EXPECT_EQ(ForEachVertex(&mesh, StopAtRed, &calls), 7);
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(mesh.locks, mesh.unlocks);
  EXPECT_EQ(ForEachVertex(&mesh, nullptr, &calls), -1);
  EXPECT_EQ(ForEachVertex(static_cast<FakeMesh*>(nullptr), StopAtRed, &calls), -1);
  // Vertices of another size are not walked at 36 bytes.
  mesh.bytesPerVertex = 32;
  calls = 0;
  EXPECT_EQ(ForEachVertex(&mesh, StopAtRed, &calls), -1);
  EXPECT_EQ(calls, 0);
}

// ---- Random numbers ---------------------------------------------------------

class VantorRandom : public testing::Test {
 protected:
  void TearDown() override {
    VantorFixRandomSeed(false, 0);
    unsetenv("KORRIN_RANDOM_SEED");
  }
};

TEST_F(VantorRandom, GeneratorIsThePlatformsFifteenBitSequence) {
  VantorSrand(1);
  const int want[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
  for (int w : want) EXPECT_EQ(VantorRand(), w);
  int lo = 32767, hi = 0;
  for (int i = 0; i < 100000; ++i) {
    int r = VantorRand();
    lo = r < lo ? r : lo;
    hi = r > hi ? r : hi;
  }
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 32767);
}

TEST_F(VantorRandom, SeedsFromTheClockCanBeFixed) {
  VantorFixRandomSeed(true, 1234);
  std::vector<int> first, second;
  for (int i = 0; i < 5; ++i) first.push_back(RandomInt(0, 1000, i == 0, false));
  VantorSrandTime();
  for (int i = 0; i < 5; ++i) second.push_back(RandomInt(0, 1000));
  EXPECT_EQ(first, second);

  // The environment fixes clock seedings for whole-program runs, with any
  // seed of the 32-bit range.
  VantorFixRandomSeed(false, 0);
  for (const unsigned seed : {77u, 2147483648u, 3000000000u, 4294967295u}) {
    setenv("KORRIN_RANDOM_SEED", std::to_string(seed).c_str(), 1);
    VantorSrandTime();
    std::vector<int> fromEnvironment, fromSeed;
    for (int i = 0; i < 3; ++i) fromEnvironment.push_back(VantorRand());
    VantorSrand(seed);
    for (int i = 0; i < 3; ++i) fromSeed.push_back(VantorRand());
    EXPECT_EQ(fromEnvironment, fromSeed) << seed;
  }
}

TEST_F(VantorRandom, RandomIntRanges) {
  VantorSrand(99);
  std::set<int> seen;
  for (int i = 0; i < 200; ++i) {
    EXPECT_EQ(RandomInt(5, 5), 5);
    const int s = RandomInt(5, 5, false, true);
    EXPECT_TRUE(s == 5 || s == -5);
    seen.insert(s);
    const int bit = RandomInt(0, 1);
    EXPECT_TRUE(bit == 0 || bit == 1);
    // An empty range divides by nothing: the bounds are taken the other way round.
    const int swapped = RandomInt(50, -50);
    EXPECT_TRUE(swapped >= -50 && swapped <= 50);
    const int adjacent = RandomInt(3, 2);
    EXPECT_TRUE(adjacent == 2 || adjacent == 3);
  }
  // The whole int range is wider than the generator's: the draw lands at
  // the low bound plus the raw value, without overflow.
  for (const int seed : {1, 99, 12345}) {
    VantorSrand(seed);
    const int raw = VantorRand();
    VantorSrand(seed);
    EXPECT_EQ(RandomInt(INT_MIN, INT_MAX), INT_MIN + raw) << seed;
    VantorSrand(seed);
    EXPECT_EQ(RandomInt(INT_MAX, -2000000000), -2000000000 + raw) << seed;
  }
  EXPECT_EQ(seen.size(), 2u);
  // The game's first draw after seeding: 41 mod 1001.
  VantorSrand(1);
  EXPECT_EQ(RandomInt(0, 1000), 41);
}

// ---- Stopwatches --------------------------------------------------------------

class VantorStopwatch : public testing::Test {
 protected:
  void TearDown() override { platform_testing::UseRealTime(); }
};

TEST_F(VantorStopwatch, ReadPauseResumeStop) {
  platform_testing::SetTime(1000);
  StartTimer(3);
  platform_testing::SetTime(1250);
  EXPECT_EQ(ReadTimer(3, false), 250u);
  EXPECT_EQ(ReadTimer(3, false), 250u);  // a second read does not count the span again
  platform_testing::SetTime(1300);
  EXPECT_EQ(ReadTimer(3, true), 300u);   // pauses
  platform_testing::SetTime(1400);
  EXPECT_EQ(ReadTimer(3, false), 300u);  // no time passes while paused
  StartTimer(3);                         // resumes
  platform_testing::SetTime(1450);
  EXPECT_EQ(ReadTimer(3, false), 350u);
  EXPECT_EQ(StopTimer(3), 350u);
  platform_testing::SetTime(2000);
  StartTimer(3);
  platform_testing::SetTime(2010);
  EXPECT_EQ(StopTimer(3), 10u);  // the stop cleared the old total
}

TEST_F(VantorStopwatch, StopWithoutReadAndBadIndices) {
  platform_testing::SetTime(0);  // a clock reading of 0 is an ordinary time
  StartTimer(9);
  platform_testing::SetTime(40);
  EXPECT_EQ(StopTimer(9), 40u);
  for (int i : {-1, 10, 1000}) {
    StartTimer(i);
    EXPECT_EQ(ReadTimer(i, true), 0u);
    EXPECT_EQ(StopTimer(i), 0u);
  }
}

// BeepTimes beeps and pauses count times; no count, no wait.
TEST(VantorBeep, CountOfBeepsAndPauses) {
  auto took = [](unsigned duration, unsigned count, unsigned pause) {
    const auto start = std::chrono::steady_clock::now();
    BeepTimes(440, duration, count, pause);
    return std::chrono::steady_clock::now() - start;
  };
  EXPECT_LT(took(300, 0, 300), std::chrono::milliseconds(300));
  EXPECT_GE(took(20, 2, 10), std::chrono::milliseconds(60));
}

}  // namespace
