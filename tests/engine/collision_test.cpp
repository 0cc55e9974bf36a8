// Collision: the octree against a brute-force walk and an independent
// oracle on a hill tile like the game's, the octree's limits and full
// leaves, the rules that decide which hit is reported, and the visible-leaf
// query.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>

#include "VantorControl.h"
#include "VantorError.h"
#include "VantorOctree.h"
#include "VantorScenc.h"
#include "hill_tile.h"
#include "offscreen_device.h"
#include "scene_fakes.h"

namespace {

using Node = CVantorScenc::CNode;

// The triangle test written out from its rules, to enumerate every triangle
// a segment hits.
bool OracleHit(const D3DXVECTOR3& A, const D3DXVECTOR3& B, const D3DXVECTOR3& C, const D3DXVECTOR3& p1,
               const D3DXVECTOR3& p2, D3DXVECTOR3* pos) {
  const D3DXVECTOR3 e1 = B - A, e2 = C - A;
  D3DXVECTOR3 n;
  D3DXVec3Cross(&n, &e1, &e2);
  D3DXVec3Normalize(&n, &n);
  const float d = D3DXVec3Dot(&n, &A);
  const float s1 = D3DXVec3Dot(&n, &p1) - d, s2 = D3DXVec3Dot(&n, &p2) - d;
  if (!((s1 > 0 && s2 < 0) || (s1 < 0 && s2 > 0))) return false;
  const D3DXVECTOR3* corner[3] = {&A, &B, &C};
  for (int e = 0; e < 3; ++e) {
    const D3DXVECTOR3& P = *corner[e];
    const D3DXVECTOR3& Q = *corner[(e + 1) % 3];
    const D3DXVECTOR3& R = *corner[(e + 2) % 3];
    const D3DXVECTOR3 edge = Q - P;
    D3DXVECTOR3 m;
    D3DXVec3Cross(&m, &n, &edge);
    D3DXVec3Normalize(&m, &m);
    const float v = D3DXVec3Dot(&m, &p2), a = D3DXVec3Dot(&m, &P), b = D3DXVec3Dot(&m, &R);
    if (v < std::min(a, b) || v > std::max(a, b)) return false;
  }
  *pos = p1 + (p2 - p1) * (s1 / (s1 - s2));
  return true;
}

struct Triangles {
  explicit Triangles(ID3DXMesh* mesh) {
    const VNT_VERTEX* v = nullptr;
    const WORD* i = nullptr;
    mesh->LockVertexBuffer(D3DLOCK_READONLY, reinterpret_cast<void**>(const_cast<VNT_VERTEX**>(&v)));
    mesh->LockIndexBuffer(D3DLOCK_READONLY, reinterpret_cast<void**>(const_cast<WORD**>(&i)));
    for (DWORD f = 0; f < mesh->GetNumFaces(); ++f)
      corners.push_back({v[i[3 * f]].position, v[i[3 * f + 1]].position, v[i[3 * f + 2]].position});
    mesh->UnlockIndexBuffer();
    mesh->UnlockVertexBuffer();
  }
  // Every hit position, in index order.
  std::vector<D3DXVECTOR3> Hits(const D3DXVECTOR3& p1, const D3DXVECTOR3& p2) const {
    std::vector<D3DXVECTOR3> out;
    D3DXVECTOR3 pos;
    for (const auto& t : corners)
      if (OracleHit(t[0], t[1], t[2], p1, p2, &pos)) out.push_back(pos);
    return out;
  }
  std::vector<std::array<D3DXVECTOR3, 3>> corners;
};

bool Same(const D3DXVECTOR3& a, const D3DXVECTOR3& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

class CollisionTest : public SceneFixture {
 protected:
  void SetUp() override { LookFrom(D3DXVECTOR3(0, 200, -800), D3DXVECTOR3(0, 0, 0), 1.0f); }
};

// 10,000 segments of the shapes the game asks about (bullets, vertical
// terrain probes, look-ahead pieces) against a hill tile placed off the
// origin: the octree (depth 4, room for 100 triangles per leaf, as the
// game's tiles) hits exactly where the walk over all triangles hits. Where
// one triangle is hit both report the same position; where several pass
// the test the tree may report another of them (it walks its children in
// order), which the oracle confirms. Four quarters of 2,500 segments each
// run as tests of their own.
class OctreeAgreement : public CollisionTest, public ::testing::WithParamInterface<int> {};

TEST_P(OctreeAgreement, WithTheWalkOverAllTrianglesOnAHillTile) {
  auto& tile = Make<FakeBillboard>("Land 4");
  ASSERT_EQ(hill_tile::Make(&tile, dev()), VNT_OK);
  D3DXMatrixTranslation(&tile.matWorld, 1000, 0, -1000);
  CVantorOctree* probe = nullptr;
  DWORD dropped = 99;
  ASSERT_EQ(CVantorOctree::FromMesh(tile.pMesh, 4, 100, &probe, &dropped), VNT_OK);
  EXPECT_EQ(dropped, 0u);  // the game's capacity holds its tiles
  CVantorOctree::Free(probe);

  CVantorScenc brute;
  ASSERT_EQ(brute.Create(dev(), &control_), VNT_OK);
  Node* on = scene_.AddBillboard(&tile, "Land 4", 0x1C00, 0, 4, 100);
  Node* bn = brute.AddBillboard(&tile, "Land 4", VNT_SCENE_MESHCOLLIDE | VNT_SCENE_SEGMENTCOLLIDE, 0, 0, 0);
  ASSERT_TRUE(on && bn && on->pOctree);
  const Triangles oracle(tile.pMesh);
  D3DXMATRIX inv;
  D3DXMatrixInverse(&inv, nullptr, &tile.matWorld);

  std::mt19937 rng(1234 + GetParam());
  std::uniform_real_distribution<float> across(-520, 520), height(-10, 90), unit(-1, 1), len(2, 60);
  int hits = 0, differ = 0;
  for (int i = 0; i < 2500; ++i) {
    D3DXVECTOR3 a(across(rng), height(rng), across(rng)), b;
    switch (i % 3) {
      case 0: {  // a bullet or shot
        D3DXVECTOR3 d(unit(rng), unit(rng), unit(rng));
        D3DXVec3Normalize(&d, &d);
        b = a + d * len(rng);
        break;
      }
      case 1:  // a probe straight down
        a.y += 40;
        b = a - D3DXVECTOR3(0, 120, 0);
        break;
      default: {  // a look-ahead piece, mostly level
        D3DXVECTOR3 d(unit(rng), unit(rng) * 0.3f, unit(rng));
        D3DXVec3Normalize(&d, &d);
        b = a + d * (len(rng) * 2);
      }
    }
    a += D3DXVECTOR3(1000, 0, -1000);
    b += D3DXVECTOR3(1000, 0, -1000);
    VNT_COLLISION_RESULT ro{}, rb{};
    const int ho = scene_.Collision(&a, &b, &ro, 0);
    const int hb = brute.Collision(&a, &b, &rb, 0);
    ASSERT_EQ(ho, hb) << "segment " << i;
    const bool sameHit = !hb || (Same(ro.vHitPos, rb.vHitPos) && Same(ro.vNormal, rb.vNormal) &&
                                 ro.fPlaneDist == rb.fPlaneDist);
    // The oracle checks the walk on a sample, and every answer where the
    // two differ in which triangle they report.
    if (sameHit && i % 40 != 0) {
      hits += hb;
      continue;
    }
    D3DXVECTOR3 p1, p2;
    D3DXVec3TransformCoord(&p1, &a, &inv);
    D3DXVec3TransformCoord(&p2, &b, &inv);
    // The node's box decides first.
    const std::vector<D3DXVECTOR3> all = CVantorOctree::SegmentTouchesBox(&p1, &p2, tile.pBoxMin, tile.pBoxMax)
                                             ? oracle.Hits(p1, p2)
                                             : std::vector<D3DXVECTOR3>();
    ASSERT_EQ(hb, all.empty() ? 0 : 1) << i;
    if (!hb) continue;
    ++hits;
    ASSERT_TRUE(Same(rb.vHitPos, all.front())) << i;  // the walk: first in index order
    EXPECT_EQ(ro.pNode, on);
    EXPECT_EQ(rb.pNode, bn);
    if (!sameHit) {
      // Several triangles pass the test; the tree reports one of them.
      ++differ;
      ASSERT_GT(all.size(), 1u) << i;
      ASSERT_TRUE(std::any_of(all.begin(), all.end(), [&](const D3DXVECTOR3& p) { return Same(p, ro.vHitPos); }))
          << i;
    }
  }
  EXPECT_GT(hits, 500);
  std::printf("%d of 2500 segments hit; %d report another of several triangles hit\n", hits, differ);
  brute.Release();
}

INSTANTIATE_TEST_SUITE_P(Quarters, OctreeAgreement, ::testing::Range(0, 4));

// A mesh of two crossed quads (one in y = 0, one in x = 0) with a bad index
// and a 16-byte vertex, to check strides, bounds and storage.
ID3DXMesh* SmallMesh(IDirect3DDevice9* device, DWORD options, DWORD vertices, bool badIndex) {
  ID3DXMesh* mesh = nullptr;
  if (FAILED(D3DXCreateMeshFVF(5, vertices, options, D3DFVF_XYZ | D3DFVF_DIFFUSE, device, &mesh))) return nullptr;
  struct V {
    float x, y, z;
    D3DCOLOR c;
  } * v;
  mesh->LockVertexBuffer(0, reinterpret_cast<void**>(&v));
  const float pts[8][3] = {{-10, 0, -10}, {10, 0, -10}, {10, 0, 10}, {-10, 0, 10},
                           {0, -10, -10}, {0, 10, -10}, {0, 10, 10}, {0, -10, 10}};
  for (DWORD i = 0; i < vertices; ++i) v[i] = {pts[i % 8][0], pts[i % 8][1], pts[i % 8][2], 0xFFFFFFFF};
  mesh->UnlockVertexBuffer();
  const DWORD idx[15] = {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, badIndex ? vertices + 5 : 2};
  void* ib = nullptr;
  mesh->LockIndexBuffer(0, &ib);
  for (int k = 0; k < 15; ++k) {
    if (options & D3DXMESH_32BIT)
      static_cast<DWORD*>(ib)[k] = idx[k];
    else
      static_cast<WORD*>(ib)[k] = static_cast<WORD>(idx[k]);
  }
  mesh->UnlockIndexBuffer();
  return mesh;
}

size_t StoredTriangles(const CVantorOctree* o, size_t* leaves, DWORD* fullest) {
  if (!o) return 0;
  if (o->IsLeaf()) {
    ++*leaves;
    EXPECT_LE(o->wCount, o->dwRoom);
    *fullest = std::max(*fullest, o->wCount / 3);
    return o->wCount / 3;
  }
  size_t n = 0;
  for (const CVantorOctree* c : o->pChild) n += StoredTriangles(c, leaves, fullest);
  return n;
}

// Depths 2 to the cap, leaf capacities that fit, 16-bit vertex numbers; a
// leaf with too little room refuses the extra triangles (under the
// sanitizers: nothing is written past it), and with capacity 0 every leaf
// holds exactly its triangles.
TEST_F(CollisionTest, OctreeLimitsAndFullLeaves) {
  ID3DXMesh* mesh = SmallMesh(dev(), 0, 8, true);
  ASSERT_NE(mesh, nullptr);
  CVantorOctree* root = nullptr;
  EXPECT_EQ(CVantorOctree::FromMesh(mesh, 1, 0, &root, nullptr), VNT_ERR_INVALIDARG);
  EXPECT_EQ(CVantorOctree::FromMesh(mesh, VNT_OCTREE_MAX_DEPTH + 1, 0, &root, nullptr), VNT_ERR_INVALIDARG);
  EXPECT_EQ(CVantorOctree::FromMesh(mesh, 4, 20000, &root, nullptr), VNT_ERR_INVALIDARG);  // 512 x 60000 indices
  EXPECT_EQ(CVantorOctree::FromMesh(nullptr, 4, 0, &root, nullptr), VNT_ERR_INVALIDARG);
  EXPECT_EQ(root, nullptr);

  ASSERT_EQ(CVantorOctree::FromMesh(mesh, 2, 0, &root, nullptr), VNT_OK);
  for (int i = 0; i < 8; ++i) {
    ASSERT_NE(root->pChild[i], nullptr);
    EXPECT_TRUE(root->pChild[i]->IsLeaf());
    // Child i: upper x for bit 1, upper z for bit 2, upper y for bit 4.
    EXPECT_EQ(root->pChild[i]->vMin.x, (i & 1) ? 0.0f : -10.0f);
    EXPECT_EQ(root->pChild[i]->vMin.z, (i & 2) ? 0.0f : -10.0f);
    EXPECT_EQ(root->pChild[i]->vMin.y, (i & 4) ? 0.0f : -10.0f);
    EXPECT_EQ(root->pChild[i]->dwRoom, root->pChild[i]->wCount);  // exactly its triangles
  }
  size_t leaves = 0;
  DWORD fullest = 0;
  // Four triangles lying in the split planes (y = 0 and x = 0): each sits
  // in all eight leaves it touches, on both sides of its plane. The one
  // with a bad index is left out.
  EXPECT_EQ(StoredTriangles(root, &leaves, &fullest), 32u);
  CVantorOctree::Free(root);

  DWORD dropped = 0;
  ASSERT_EQ(CVantorOctree::FromMesh(mesh, 3, 1, &root, &dropped), VNT_OK);
  leaves = 0;
  fullest = 0;
  const size_t kept = StoredTriangles(root, &leaves, &fullest);
  EXPECT_EQ(leaves, 64u);
  EXPECT_EQ(fullest, 1u);
  EXPECT_GT(dropped, 0u);
  EXPECT_GT(kept, 0u);
  CVantorOctree::Free(root);
  mesh->Release();

  // A 32-bit mesh whose vertex numbers do not fit the tree's 16 bits.
  ID3DXMesh* big = SmallMesh(dev(), D3DXMESH_32BIT, 70000, false);
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(CVantorOctree::FromMesh(big, 2, 0, &root, nullptr), VNT_ERR_INVALIDARG);
  big->Release();
  ID3DXMesh* wide = SmallMesh(dev(), D3DXMESH_32BIT, 8, false);
  ASSERT_EQ(CVantorOctree::FromMesh(wide, 2, 0, &root, nullptr), VNT_OK);
  CVantorOctree::Free(root);
  wide->Release();
}

// With far too little room per leaf, queries still answer safely from what
// the leaves kept.
TEST_F(CollisionTest, OverflowingLeavesStaySafe) {
  auto& tile = Make<FakeBillboard>("Land 0");
  ASSERT_EQ(hill_tile::Make(&tile, dev()), VNT_OK);
  DWORD dropped = 0;
  CVantorOctree* root = nullptr;
  ASSERT_EQ(CVantorOctree::FromMesh(tile.pMesh, 4, 3, &root, &dropped), VNT_OK);
  EXPECT_GT(dropped, 1000u);
  CVantorOctree::Free(root);
  Node* n = scene_.AddBillboard(&tile, "Land 0", 0x1C00, 0, 4, 3);
  ASSERT_NE(n, nullptr);
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> across(-500, 500);
  int hits = 0;
  for (int i = 0; i < 500; ++i) {
    const D3DXVECTOR3 a(across(rng), 200, across(rng)), b(a.x, -20, a.z);
    hits += scene_.Collision(&a, &b, nullptr, 0);
  }
  EXPECT_GT(hits, 0);
}

// A scene of a few nodes to ask the rules of Collision.
class CollisionRulesTest : public CollisionTest {
 protected:
  void SetUp() override {
    CollisionTest::SetUp();
    // A floor quad at y = 0, 20 x 20, as a billboard tile (triangles).
    floor_ = &Make<FakeBillboard>("floor");
    floor_->pDevice = dev();
    const D3DXVECTOR3 centre(0, 0, 0);
    ASSERT_EQ(floor_->CreateBillboard(&centre, 20, 20, 0xFFFFFFFF, 1, 1, 2, 2, 0), VNT_OK);
    floor_->ComputeBoundingBox();
  }
  FakeBillboard* floor_ = nullptr;
};

TEST_F(CollisionRulesTest, TriangleTestEdgesAndRecord) {
  Node* n = scene_.AddBillboard(floor_, "floor", VNT_SCENE_MESHCOLLIDE, 0, 0, 0);
  ASSERT_NE(n, nullptr);
  struct Case {
    D3DXVECTOR3 from, to;
    int hit;
    const char* why;
  } cases[] = {
      {{1, 5, 1}, {1, -5, 1}, 1, "straight through"},
      {{1, 5, 1}, {1, 0, 1}, 0, "ends on the plane"},
      {{1, 0, 1}, {1, -5, 1}, 0, "starts on the plane"},
      {{1, 5, 1}, {1, 1, 1}, 0, "stays above"},
      {{1, 5, 1}, {30, -5, 1}, 0, "crosses inside, ends outside"},
      {{30, 5, 1}, {9, -5, 1}, 1, "crosses outside, ends inside"},
      {{10, 5, 10}, {10, -5, 10}, 1, "on a corner: edges included"},
  };
  for (const Case& c : cases) {
    VNT_COLLISION_RESULT r{};
    EXPECT_EQ(scene_.Collision(&c.from, &c.to, &r, 0), c.hit) << c.why;
    EXPECT_EQ(scene_.Collision(&c.from, &c.to, nullptr, 0), c.hit) << c.why;
    if (!c.hit) continue;
    EXPECT_EQ(r.pNode, n);
    EXPECT_FLOAT_EQ(std::fabs(r.vNormal.y), 1.0f);
    EXPECT_FLOAT_EQ(r.fPlaneDist, 0.0f);
    EXPECT_NEAR(r.vHitPos.y, 0.0f, 1e-5f);
    // Where the segment crosses the plane, not where its end projects.
    const float t = c.from.y / (c.from.y - c.to.y);
    EXPECT_NEAR(r.vHitPos.x, c.from.x + (c.to.x - c.from.x) * t, 1e-4f) << c.why;
  }
}

// The first node in list order wins, even when a later one is nearer; a
// box hit fills only pNode; the filter is asked for every candidate before
// its flags, never for objects; dead nodes are still hit; a node with a
// matrix that cannot be inverted, or asked for a box it lacks, is passed
// over; the caller's points are not changed.
TEST_F(CollisionRulesTest, ListOrderFilterAndBoxes) {
  auto& far = Make<FakeModel>("far");
  auto& nearBox = Make<FakeModel>("near");
  auto& flat = Make<FakeModel>("flat");
  auto& boxless = Make<FakeModel>("boxless");
  auto& gun = Make<FakeSprite>("gun");
  SetBox(far, D3DXVECTOR3(-1, -1, -1), D3DXVECTOR3(1, 1, 1));
  D3DXMatrixTranslation(&far.matWorld, 0, 0, 8);
  SetBox(nearBox, D3DXVECTOR3(-1, -1, -1), D3DXVECTOR3(1, 1, 1));
  D3DXMatrixTranslation(&nearBox.matWorld, 0, 0, 2);
  SetBox(flat, D3DXVECTOR3(-100, -100, -100), D3DXVECTOR3(100, 100, 100));
  D3DXMatrixScaling(&flat.matWorld, 1, 0, 1);
  ASSERT_NE(scene_.AddObject(&gun, nullptr, 0, 0), nullptr);
  ASSERT_NE(scene_.AddModel(&flat, "flat", VNT_SCENE_SEGMENTCOLLIDE, 0, 0, 0), nullptr);
  ASSERT_NE(scene_.AddModel(&boxless, "boxless", VNT_SCENE_SEGMENTCOLLIDE, 0, 0, 0), nullptr);
  ASSERT_NE(scene_.AddModel(&Make<FakeModel>("bare"), "bare", 0, 0, 0, 0), nullptr);  // no collision flag
  Node* fn = scene_.AddModel(&far, "far", VNT_SCENE_SEGMENTCOLLIDE, 0, 0, 0);
  Node* nn = scene_.AddModel(&nearBox, "near", VNT_SCENE_SEGMENTCOLLIDE | VNT_SCENE_BOXCOLLIDE, 0, 0, 0);
  ASSERT_NE(scene_.AddModel(&Make<FakeModel>("inert"), "inert", 0, 0, 0, 0), nullptr);

  static std::vector<std::string> asked;
  asked.clear();
  scene_.pfnPickFilter = [](Node* n, DWORD) {
    asked.push_back(n->szName);
    return true;
  };
  const D3DXVECTOR3 from(0, 0, 0), to(0, 0, 10);
  const D3DXVECTOR3 keepFrom = from, keepTo = to;
  VNT_COLLISION_RESULT r;
  r.vHitPos = D3DXVECTOR3(7, 7, 7);
  r.fPlaneDist = 7;
  r.pNode = nullptr;
  ASSERT_EQ(scene_.Collision(&from, &to, &r, 5), 1);
  EXPECT_EQ(r.pNode, fn);  // earlier in the list, though farther
  EXPECT_EQ(r.vHitPos, D3DXVECTOR3(7, 7, 7));
  EXPECT_EQ(r.fPlaneDist, 7.0f);
  EXPECT_EQ(asked, (std::vector<std::string>{"flat", "boxless", "bare", "far"}));
  EXPECT_EQ(from, keepFrom);
  EXPECT_EQ(to, keepTo);

  far.bDead = 1;  // dead but listed: still hit
  EXPECT_EQ(scene_.Collision(&from, &to, &r, 5), 1);
  EXPECT_EQ(r.pNode, fn);
  scene_.pfnPickFilter = [](Node* n, DWORD) { return std::string(n->szName) != "far"; };
  EXPECT_EQ(scene_.Collision(&from, &to, &r, 5), 1);
  EXPECT_EQ(r.pNode, nn);
  // Segment flag with the box flag: the segment decides. The box flag
  // alone: the first point must be inside.
  nn->dwFlags = VNT_SCENE_BOXCOLLIDE;
  EXPECT_EQ(scene_.Collision(&from, &to, &r, 5), 0);
  const D3DXVECTOR3 inside(0, 0, 2.5f);
  EXPECT_EQ(scene_.Collision(&inside, &from, &r, 5), 1);
  scene_.pfnPickFilter = [](Node*, DWORD) { return false; };
  EXPECT_EQ(scene_.Collision(&inside, &from, &r, 5), 0);
  scene_.pfnPickFilter = nullptr;
  EXPECT_EQ(scene_.Collision(nullptr, &from, &r, 5), 0);
}

// The pieces continue the move from vPrePos to vPos beyond vPos by its own
// length: a plane the mover has already crossed is behind it and no hit.
TEST_F(CollisionRulesTest, Subsections) {
  Node* n = scene_.AddBillboard(floor_, "floor", VNT_SCENE_MESHCOLLIDE, 0, 0, 0);
  ASSERT_NE(n, nullptr);
  static int asked;
  scene_.pfnPickFilter = [](Node*, DWORD) {
    ++asked;
    return true;
  };
  const struct {
    D3DXVECTOR3 pos, pre;
    DWORD steps;
    int hit, asked;
    const char* why;
  } cases[] = {
      {{1, 2, 1}, {1, 4, 1}, 0, 0, 0, "no pieces: nothing tested"},
      {{1, 2, 1}, {1, 4, 1}, 1, 0, 1, "one piece, y 2 to 0: ends on the plane"},
      {{1, 2, 1}, {1, 4, 1}, 5, 0, 5, "five pieces of the same stretch"},
      {{1, 2, 1}, {1, 5, 1}, 5, 1, 4, "y 2 to -1: the fourth piece, 0.2 to -0.4, crosses"},
      {{1, -1, 1}, {1, 5, 1}, 5, 0, 5, "the plane crossed behind the mover"},
      {{1, 1, 1}, {1, -1, 1}, 2, 0, 2, "rising away from the plane just crossed"},
      {{1, -0.5f, 1}, {1, -2.5f, 1}, 2, 1, 1, "rising through the plane ahead"},
  };
  for (const auto& c : cases) {
    asked = 0;
    VNT_COLLISION_RESULT r{};
    EXPECT_EQ(scene_.CollisionSubsection(&c.pos, &c.pre, c.steps, &r, 0), c.hit) << c.why;
    EXPECT_EQ(asked, c.asked) << c.why;
    EXPECT_EQ(r.pNode, c.hit ? n : nullptr) << c.why;
  }
  SetErrorText("", nullptr);
  const D3DXVECTOR3 pre(1, 4, 1);
  EXPECT_EQ(scene_.CollisionSubsection(nullptr, &pre, 5, nullptr, 0), VNT_ERR_INVALIDARG);
  EXPECT_STREQ(GetErrorText(), "参数vPos和vPrePos都不能为NULL.[CVantorScenc::CollisionSubsection]");
  scene_.pfnPickFilter = nullptr;
}

// A turned and moved tile is hit through its octree where its turned
// triangles are.
TEST_F(CollisionRulesTest, TurnedNodeThroughItsOctree) {
  D3DXMATRIX rot, move;
  D3DXMatrixRotationZ(&rot, 1.5707964f);  // the floor stands up: it now lies in x = 0
  D3DXMatrixTranslation(&move, 50, 0, 0);
  floor_->matWorld = rot * move;
  Node* n = scene_.AddBillboard(floor_, "floor", VNT_SCENE_OCTREE | VNT_SCENE_SEGMENTCOLLIDE, 0, 3, 0);
  ASSERT_NE(n, nullptr);
  const D3DXVECTOR3 a(45, 3, 2), b(55, 3, 2), c(45, 30, 2), d(55, 30, 2);
  VNT_COLLISION_RESULT r{};
  EXPECT_EQ(scene_.Collision(&a, &b, &r, 0), 1);
  EXPECT_EQ(scene_.Collision(&c, &d, &r, 0), 0);
}

// The visible-leaf query: nothing from a tree outside the frustum, whole
// leaves only, never past the room given.
TEST_F(CollisionRulesTest, CollectVisible) {
  auto& tile = Make<FakeBillboard>("Land 4");
  ASSERT_EQ(hill_tile::Make(&tile, dev()), VNT_OK);
  D3DXMatrixIdentity(&tile.matWorld);
  Node* n = scene_.AddBillboard(&tile, "Land 4", 0x1C00, 0, 3, 0);
  ASSERT_NE(n, nullptr);
  std::vector<WORD> dest(200000, 0xBEEF);
  scene_.dwIndexCount = 0;
  EXPECT_EQ(scene_.CollectVisible(dest.data(), static_cast<DWORD>(dest.size()), n->pOctree, n), VNT_OK);
  const DWORD all = scene_.dwIndexCount;
  EXPECT_GT(all, 0u);
  EXPECT_EQ(all % 3, 0u);

  scene_.dwIndexCount = 0;
  std::vector<WORD> small(301, 0xBEEF);
  EXPECT_EQ(scene_.CollectVisible(small.data(), 300, n->pOctree, n), VNT_ERR_OVERFLOW);
  EXPECT_LE(scene_.dwIndexCount, 300u);
  EXPECT_EQ(small[300], 0xBEEF);

  D3DXMatrixTranslation(&tile.matWorld, 0, 0, -5000);  // behind the camera
  scene_.dwIndexCount = 7;
  EXPECT_EQ(scene_.CollectVisible(dest.data(), static_cast<DWORD>(dest.size()), n->pOctree, n), VNT_OK);
  EXPECT_EQ(scene_.dwIndexCount, 7u);

  DWORD count = 0;
  const WORD src[3] = {1, 2, 3};
  EXPECT_TRUE(CVantorScenc::AppendIndices(dest.data(), 4, src, &count, 0));
  EXPECT_TRUE(CVantorScenc::AppendIndices(dest.data(), 4, src, &count, 3));
  EXPECT_FALSE(CVantorScenc::AppendIndices(dest.data(), 4, src, &count, 3));
  EXPECT_EQ(count, 3u);
}

}  // namespace
