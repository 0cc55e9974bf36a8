// The scene manager with objects that log what it asks of them: copies and
// their lifetimes, removal, teardown, nested walks, the draw passes and
// culling.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "VantorControl.h"
#include "VantorOctree.h"
#include "VantorScenc.h"
#include "offscreen_device.h"
#include "scene_fakes.h"

namespace {

using Node = CVantorScenc::CNode;

class SceneTest : public SceneFixture {
 protected:
  // Camera at the origin looking along +z, a quarter turn wide.
  void SetUp() override { LookFrom(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 1), 1.5707964f); }

  // Node names in list order.
  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    for (const Node* n = scene_.pHead->pNext; n; n = n->pNext) out.push_back(n->szName ? n->szName : "-");
    return out;
  }
};

TEST_F(SceneTest, BeforeCreateNothingIsAddedOrWalked) {
  CVantorScenc empty;
  auto& m = Make<FakeModel>("M");
  auto& b = Make<FakeBillboard>("B");
  auto& s = Make<FakeSprite>("S");
  EXPECT_EQ(empty.AddModel(&m, "M", 0, 0, 0, 0), nullptr);
  EXPECT_EQ(empty.AddBillboard(&b, "B", 0, 0, 0, 0), nullptr);
  EXPECT_EQ(empty.AddObject(&s, "S", 0, 0), nullptr);
  empty.pfnVisitor = [](Node*, DWORD) { return true; };
  EXPECT_EQ(empty.FrameMove(0, 7, 0), VNT_OK);
  EXPECT_EQ(empty.Draw(7, 0), VNT_OK);
  empty.RemoveDead();
  empty.ForEach(0);
  empty.ReclaimRemoved();
  EXPECT_EQ(empty.Find("M"), nullptr);
  const D3DXVECTOR3 a(0, 0, 0), b2(1, 1, 1);
  EXPECT_EQ(empty.Collision(&a, &b2, nullptr, 0), 0);
  EXPECT_TRUE(log_.empty());
  // A second Create keeps the list.
  ASSERT_NE(scene_.AddModel(&m, "M", 0, 0, 0, 0), nullptr);
  EXPECT_EQ(scene_.Create(dev(), &control_), VNT_OK);
  EXPECT_NE(scene_.Find("M"), nullptr);
  EXPECT_EQ(scene_.Create(nullptr, &control_), VNT_ERR_INVALIDARG);
  EXPECT_EQ(scene_.Create(dev(), nullptr), VNT_ERR_INVALIDARG);
  EXPECT_EQ(scene_.pDevice, dev());
}

// The template is added twice: each add clones it (the per-entity box moves
// to the copy), initialises the copy, and leaves a template that can be
// reconfigured and added again at once.
TEST_F(SceneTest, TemplateAddedTwiceGivesTwoInitialisedCopies) {
  auto& tmpl = Make<FakePlane>("P");
  SetBox(tmpl, D3DXVECTOR3(-1, -1, -1), D3DXVECTOR3(1, 1, 1));
  D3DXVECTOR3* box = tmpl.pBoxMin;
  tmpl.fuel = 1;
  Node* first = scene_.AddModel(&tmpl, "EPlane", VNT_SCENE_COPY | VNT_SCENE_CULL, sizeof(FakePlane), 0, 0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(log_, (SceneLog{"P.Clone", "P*.Init"}));
  EXPECT_EQ(tmpl.pDevice, dev());
  auto* copy1 = static_cast<FakePlane*>(static_cast<CVantorModel*>(first->pObject));
  ASSERT_NE(copy1, &tmpl);
  EXPECT_EQ(copy1->pBoxMin, box);
  EXPECT_EQ(tmpl.pBoxMin, nullptr);
  EXPECT_EQ(copy1->pDevice, dev());
  EXPECT_EQ(first->dwType, static_cast<DWORD>(VNT_NODE_MODEL));
  EXPECT_STREQ(first->szName, "EPlane");

  tmpl.fuel = 2;
  log_.clear();
  Node* second = scene_.AddModel(&tmpl, "EPlane", VNT_SCENE_COPY | VNT_SCENE_CULL, sizeof(FakePlane), 0, 0);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(log_, (SceneLog{"P.Clone", "P*.Init"}));
  auto* copy2 = static_cast<FakePlane*>(static_cast<CVantorModel*>(second->pObject));
  EXPECT_NE(copy2, copy1);
  EXPECT_EQ(copy1->fuel, 1);
  EXPECT_EQ(copy2->fuel, 2);
  EXPECT_EQ(scene_.Find("EPlane"), first);

  // Billboards copy the same way; an uncopied object gets Create itself.
  auto& bt = Make<FakeBillboard>("X");
  log_.clear();
  Node* x = scene_.AddBillboard(&bt, nullptr, VNT_SCENE_COPY, sizeof(FakeBillboard), 0, 0);
  ASSERT_NE(x, nullptr);
  EXPECT_NE(x->pObject, static_cast<void*>(&bt));
  EXPECT_EQ(static_cast<CVantorBillboard*>(x->pObject)->pDevice, dev());
  auto& gun = Make<FakeSprite>("G");
  EXPECT_EQ(scene_.AddObject(&gun, nullptr, VNT_SCENE_COPY, sizeof(FakeSprite)), nullptr);
  ASSERT_NE(scene_.AddObject(&gun, nullptr, 0, 0), nullptr);
  EXPECT_EQ(log_, (SceneLog{"X.Clone", "X*.Create", "G.Create"}));
  EXPECT_EQ(gun.pDevice, dev());
}

TEST_F(SceneTest, AdjacentDeadNodesGoInOneCallAndTheTailFollows) {
  auto& a = Make<FakeModel>("A");
  auto& b = Make<FakeModel>("B");
  auto& c = Make<FakeModel>("C");
  auto& d = Make<FakeModel>("D");
  auto& e = Make<FakeModel>("E");
  for (FakeModel* m : {&a, &b, &c, &d}) ASSERT_NE(scene_.AddModel(m, m->id().c_str(), 0, 0, 0, 0), nullptr);
  b.bDead = c.bDead = 1;
  // Dead but still listed: neither updated nor drawn.
  log_.clear();
  scene_.FrameMove(0, 7, 0);
  scene_.Draw(7, 0);
  EXPECT_EQ(log_, (SceneLog{"A.Update", "D.Update", "A.Draw", "D.Draw"}));
  log_.clear();
  scene_.RemoveDead();
  EXPECT_EQ(log_, (SceneLog{"B.Release", "C.Release"}));
  EXPECT_EQ(Names(), (std::vector<std::string>{"A", "D"}));
  log_.clear();
  scene_.RemoveDead();
  EXPECT_TRUE(log_.empty());

  d.bDead = 1;
  scene_.RemoveDead();
  EXPECT_STREQ(scene_.pTail->szName, "A");
  ASSERT_NE(scene_.AddModel(&e, "E", 0, 0, 0, 0), nullptr);
  EXPECT_EQ(Names(), (std::vector<std::string>{"A", "E"}));
}

// A removed aircraft copy stays readable, and is not reclaimed while its
// gun's node (which points into it) lives; an explosion copy nothing points
// into goes at removal.
TEST_F(SceneTest, RemovedCopiesWaitWhileReferenced) {
  auto& tmpl = Make<FakePlane>("P");
  tmpl.fuel = 7;
  Node* pn = scene_.AddModel(&tmpl, "Player", VNT_SCENE_COPY, sizeof(FakePlane), 0, 0);
  ASSERT_NE(pn, nullptr);
  auto* plane = static_cast<FakePlane*>(static_cast<CVantorModel*>(pn->pObject));
  ASSERT_NE(scene_.AddObject(&plane->gun, nullptr, 0, 0), nullptr);
  auto& xt = Make<FakeBillboard>("X");
  Node* xn = scene_.AddBillboard(&xt, nullptr, VNT_SCENE_COPY, sizeof(FakeBillboard), 0, 0);
  ASSERT_NE(xn, nullptr);
  auto& mt = Make<FakeModel>("R");
  Node* rn = scene_.AddModel(&mt, "Rock", VNT_SCENE_COPY, sizeof(FakeModel), 0, 0);
  ASSERT_NE(rn, nullptr);
  auto* rock = static_cast<FakeModel*>(static_cast<CVantorModel*>(rn->pObject));

  plane->bDead = 1;
  static_cast<CVantorBillboard*>(xn->pObject)->bDead = 1;
  rock->bDead = 1;
  log_.clear();
  scene_.RemoveDead();
  EXPECT_EQ(log_, (SceneLog{"P*.Release", "X*.Release", "X*.~", "R*.Release"}));
  EXPECT_EQ(plane->fuel, 7);  // still readable
  EXPECT_EQ(rock->bDead, 1u);

  log_.clear();
  scene_.ReclaimRemoved();
  EXPECT_EQ(log_, (SceneLog{"R*.~"}));  // the aircraft waits for its gun
  EXPECT_EQ(plane->fuel, 7);

  plane->gun.bFinished = 1;
  log_.clear();
  scene_.RemoveDead();
  scene_.ReclaimRemoved();
  EXPECT_EQ(log_, (SceneLog{"Pgun*.Release", "Pgun*.~", "P*.~"}));
  EXPECT_EQ(scene_.pRemoved, nullptr);
}

// A model copy flagged to be freed at removal is freed there also after the
// scene has drawn it (the draw's culling clears only its culled bit).
TEST_F(SceneTest, DrawnCopyFreedOnRemovalIsFreedThere) {
  auto& mt = Make<FakeModel>("R");
  Node* rn = scene_.AddModel(&mt, "Rock", VNT_SCENE_COPY | VNT_SCENE_FREEONREMOVE | VNT_SCENE_CULL, sizeof(FakeModel),
                             0, 0);
  ASSERT_NE(rn, nullptr);
  scene_.Draw(VNT_MASK_MODEL, 0);
  EXPECT_NE(rn->dwFlags & VNT_SCENE_FREEONREMOVE, 0u);
  static_cast<FakeModel*>(static_cast<CVantorModel*>(rn->pObject))->bDead = 1;
  log_.clear();
  scene_.RemoveDead();
  EXPECT_EQ(log_, (SceneLog{"R*.Release", "R*.~"}));
  EXPECT_EQ(scene_.pRemoved, nullptr);
}

// At teardown every node is released once, last to first; releases that
// walk the scene and add explosions work, and what they add is created and
// released too. Every copy is freed.
TEST_F(SceneTest, TeardownReleasesWhatReleasesAdd) {
  auto& tile = Make<FakeBillboard>("T");
  auto& xt = Make<FakeBillboard>("X");
  auto& tmpl = Make<FakePlane>("P");
  std::vector<int> seen;
  tmpl.onRelease = [&](FakeModel*) {
    int count = 0;
    static int* slot;
    slot = &count;
    scene_.pfnVisitor = [](Node*, DWORD) {
      ++*slot;
      return true;
    };
    scene_.ForEach(0);
    seen.push_back(count);
    EXPECT_NE(scene_.AddBillboard(&xt, nullptr, VNT_SCENE_COPY, sizeof(FakeBillboard), 0, 0), nullptr);
  };
  ASSERT_NE(scene_.AddBillboard(&tile, "Land 4", 0, 0, 0, 0), nullptr);
  ASSERT_NE(scene_.AddModel(&tmpl, "Player", VNT_SCENE_COPY, sizeof(FakePlane), 0, 0), nullptr);
  ASSERT_NE(scene_.AddModel(&tmpl, "EPlane", VNT_SCENE_COPY, sizeof(FakePlane), 0, 0), nullptr);
  log_.clear();
  scene_.Release();
  EXPECT_EQ(Entries(log_, ".Release"),
            (SceneLog{"P*.Release", "P*.Release", "T.Release", "X*.Release", "X*.Release"}));
  EXPECT_EQ(Entries(log_, ".Create"), (SceneLog{"X*.Create", "X*.Create"}));
  // The first release met an empty list, the second the first's explosion.
  EXPECT_EQ(seen, (std::vector<int>{0, 1}));
  EXPECT_EQ(Entries(log_, "*.~").size(), 6u);  // two planes, their guns, two explosions
  EXPECT_EQ(scene_.pHead, nullptr);
  EXPECT_EQ(scene_.pRemoved, nullptr);
  scene_.Release();  // again: nothing left
}

// Collision inside FrameMove, adds inside FrameMove (visited by the same
// pass when their kind is in the mask) and RemoveDead, ForEach inside
// RemoveDead.
TEST_F(SceneTest, WalksNestAndSeeWhatIsAppended) {
  auto& xt = Make<FakeBillboard>("X");
  auto& a = Make<FakeModel>("A");
  SetBox(a, D3DXVECTOR3(-1, -1, -1), D3DXVECTOR3(1, 1, 1));
  D3DXMatrixTranslation(&a.matWorld, 0, 0, 10);
  int hits = 0;
  a.onUpdate = [&](FakeModel*) {
    const D3DXVECTOR3 p(0, 0, 10), q(0, 0, 20);
    hits += scene_.Collision(&p, &q, nullptr, 0);
    scene_.AddBillboard(&xt, "boom", VNT_SCENE_COPY, sizeof(FakeBillboard), 0, 0);
  };
  ASSERT_NE(scene_.AddModel(&a, "A", VNT_SCENE_BOXCOLLIDE, 0, 0, 0), nullptr);
  log_.clear();
  scene_.FrameMove(0, VNT_MASK_MODEL | VNT_MASK_BILLBOARD, 0);
  EXPECT_EQ(hits, 1);
  EXPECT_EQ(log_, (SceneLog{"A.Update", "X.Clone", "X*.Create", "X*.Frame"}));
  log_.clear();
  a.onUpdate = [&](FakeModel*) { scene_.AddBillboard(&xt, "boom", VNT_SCENE_COPY, sizeof(FakeBillboard), 0, 0); };
  scene_.FrameMove(0, VNT_MASK_MODEL, 0);
  EXPECT_EQ(Entries(log_, ".Frame").size(), 0u);
  EXPECT_EQ(Names(), (std::vector<std::string>{"A", "boom", "boom"}));

  int visited = 0;
  static int* counter;
  counter = &visited;
  a.onRelease = [&](FakeModel*) {
    scene_.pfnVisitor = [](Node*, DWORD) {
      ++*counter;
      return true;
    };
    scene_.ForEach(0);
    scene_.AddBillboard(&xt, "late", VNT_SCENE_COPY, sizeof(FakeBillboard), 0, 0);
  };
  a.bDead = 1;
  scene_.RemoveDead();
  EXPECT_EQ(visited, 2);  // the two explosions; the aircraft was already unlinked
  EXPECT_EQ(Names(), (std::vector<std::string>{"boom", "boom", "late"}));
}

// FrameMove updates each live node whose kind the mask selects, and no
// other: a gun (an object node) ticks in the pass with mask 5 only, never in
// the billboards' pass; dead and finished objects are passed over. The
// pre-update callback is asked first, for every node, and false skips it.
TEST_F(SceneTest, FrameMoveUpdatesTheLiveNodesOfTheMasksKinds) {
  auto& deadModel = Make<FakeModel>("m");
  auto& deadBoard = Make<FakeBillboard>("b");
  auto& finished = Make<FakeSprite>("s");
  ASSERT_NE(scene_.AddModel(&Make<FakeModel>("M"), "M", 0, 0, 0, 0), nullptr);
  ASSERT_NE(scene_.AddModel(&deadModel, "m", 0, 0, 0, 0), nullptr);
  ASSERT_NE(scene_.AddBillboard(&Make<FakeBillboard>("B"), "B", 0, 0, 0, 0), nullptr);
  ASSERT_NE(scene_.AddBillboard(&deadBoard, "b", 0, 0, 0, 0), nullptr);
  ASSERT_NE(scene_.AddObject(&Make<FakeSprite>("S"), "S", 0, 0), nullptr);
  ASSERT_NE(scene_.AddObject(&finished, "s", 0, 0), nullptr);
  deadModel.bDead = 1;
  deadBoard.bDead = 1;
  finished.bFinished = TRUE;
  for (BYTE mask = 0; mask < 8; ++mask) {
    SceneLog updated;
    if (mask & VNT_MASK_MODEL) updated.push_back("M.Update");
    if (mask & VNT_MASK_BILLBOARD) updated.push_back("B.Frame");
    if (mask & VNT_MASK_OBJECT) updated.push_back("S.Frame");
    log_.clear();
    EXPECT_EQ(scene_.FrameMove(0, mask, 0), VNT_OK);
    EXPECT_EQ(log_, updated) << "mask " << int(mask);
  }
  static SceneLog* asked;
  SceneLog askedLog;
  asked = &askedLog;
  scene_.pfnPreUpdate = [](Node* n, DWORD user) {
    asked->push_back(n->szName);
    return std::string(n->szName) != "B" && user == 9;
  };
  log_.clear();
  scene_.FrameMove(0, 7, 9);
  EXPECT_EQ(log_, (SceneLog{"M.Update", "S.Frame"}));
  EXPECT_EQ(askedLog, (SceneLog{"M", "m", "B", "b", "S", "s"}));
  scene_.pfnPreUpdate = nullptr;
}

TEST_F(SceneTest, FindAndForEach) {
  auto& a = Make<FakeModel>("A");
  auto& b = Make<FakeModel>("B");
  auto& c = Make<FakeModel>("C");
  ASSERT_NE(scene_.AddModel(&a, "Land 1", 0, 0, 0, 0), nullptr);
  ASSERT_NE(scene_.AddModel(&b, nullptr, 0, 0, 0, 0), nullptr);
  Node* cn = scene_.AddModel(&c, "land 1", 0, 0, 0, 0);
  EXPECT_EQ(scene_.Find("land 1"), cn);
  EXPECT_EQ(scene_.Find("Land"), nullptr);
  EXPECT_EQ(scene_.Find(nullptr), nullptr);
  EXPECT_EQ(scene_.Find(""), nullptr);

  scene_.ForEach(0);  // no visitor: nothing
  static std::vector<const Node*> order;
  order.clear();
  scene_.pfnVisitor = [](Node* n, DWORD stopAfter) {
    order.push_back(n);
    return order.size() < stopAfter;
  };
  scene_.ForEach(2);
  EXPECT_EQ(order.size(), 2u);
  order.clear();
  scene_.ForEach(99);
  EXPECT_EQ(order.size(), 3u);
  EXPECT_EQ(order.back(), cn);
}

// Every combination of order flags and kinds, under every mask: pass 1 the
// DRAWFIRST nodes, pass 2 the nodes without order flags of the masked kinds,
// pass 3 the DRAWLAST nodes. The pre-draw callback is asked for each node a
// pass considers by its order flags, before the mask.
TEST_F(SceneTest, DrawPassesByOrderFlagsKindsAndMasks) {
  const DWORD orders[4] = {0, VNT_SCENE_DRAWFIRST, VNT_SCENE_DRAWLAST, VNT_SCENE_DRAWFIRST | VNT_SCENE_DRAWLAST};
  struct Entry {
    std::string id;
    DWORD order;
    int kindBit;
  };
  std::vector<Entry> entries;
  for (int o = 0; o < 4; ++o) {
    const std::string tag = std::to_string(o);
    ASSERT_NE(scene_.AddModel(&Make<FakeModel>("M" + tag), ("M" + tag).c_str(), orders[o], 0, 0, 0), nullptr);
    entries.push_back({"M" + tag, orders[o], VNT_MASK_MODEL});
    ASSERT_NE(scene_.AddBillboard(&Make<FakeBillboard>("B" + tag), ("B" + tag).c_str(), orders[o], 0, 0, 0), nullptr);
    entries.push_back({"B" + tag, orders[o], VNT_MASK_BILLBOARD});
    ASSERT_NE(scene_.AddObject(&Make<FakeSprite>("S" + tag), ("S" + tag).c_str(), orders[o], 0), nullptr);
    entries.push_back({"S" + tag, orders[o], VNT_MASK_OBJECT});
  }
  static SceneLog* asked;
  SceneLog askedLog;
  asked = &askedLog;
  scene_.pfnPreDraw = [](Node* n, DWORD) {
    asked->push_back(n->szName);
    return true;
  };
  for (BYTE mask = 0; mask < 8; ++mask) {
    SceneLog drawn, ask;
    for (int pass = 0; pass < 3; ++pass)
      for (const Entry& e : entries) {
        const bool first = e.order & VNT_SCENE_DRAWFIRST, last = e.order & VNT_SCENE_DRAWLAST;
        const bool considered = pass == 0 ? first : pass == 1 ? !first && !last : last;
        if (!considered) continue;
        ask.push_back(e.id);
        if (pass != 1 || (mask & e.kindBit)) drawn.push_back(e.id + ".Draw");
      }
    log_.clear();
    askedLog.clear();
    scene_.Draw(mask, 0);
    EXPECT_EQ(log_, drawn) << "mask " << int(mask);
    EXPECT_EQ(askedLog, ask) << "mask " << int(mask);
  }
  // Spot checks of the rules the table follows.
  log_.clear();
  scene_.Draw(VNT_MASK_MODEL, 0);
  EXPECT_EQ(std::count(log_.begin(), log_.end(), "B3.Draw"), 2);  // both order flags: twice
  EXPECT_EQ(std::count(log_.begin(), log_.end(), "S1.Draw"), 1);  // DRAWFIRST whatever the mask
  EXPECT_EQ(std::count(log_.begin(), log_.end(), "B0.Draw"), 0);
  scene_.pfnPreDraw = nullptr;
}

// With a depth buffer the second pass draws its opaque nodes first (a sky
// box after them shades only what they leave); drawing into a target
// without one keeps the list's order, and the order flags come first and
// last as ever.
TEST_F(SceneTest, OpaqueNodesGoFirstWhileADepthBufferIsBound) {
  scene_.AddModel(&Make<FakeModel>("Sky"), "Sky", 0, 0, 0, 0);
  scene_.AddObject(&Make<FakeSprite>("Gun"), "Gun", 0, 0);
  scene_.AddBillboard(&Make<FakeBillboard>("Land"), "Land", VNT_SCENE_OPAQUE, 0, 0, 0);
  scene_.AddModel(&Make<FakeModel>("Plane"), "Plane", VNT_SCENE_DRAWLAST | VNT_SCENE_OPAQUE, 0, 0, 0);
  scene_.AddBillboard(&Make<FakeBillboard>("First"), "First", VNT_SCENE_DRAWFIRST, 0, 0, 0);
  scene_.AddBillboard(&Make<FakeBillboard>("Hill"), "Hill", VNT_SCENE_OPAQUE, 0, 0, 0);
  const std::vector<std::string> withDepth = {"First.Draw", "Land.Draw", "Hill.Draw", "Sky.Draw", "Gun.Draw",
                                              "Plane.Draw"};
  const std::vector<std::string> listOrder = {"First.Draw", "Sky.Draw", "Gun.Draw", "Land.Draw", "Hill.Draw",
                                              "Plane.Draw"};
  log_.clear();
  scene_.Draw(VNT_MASK_MODEL | VNT_MASK_BILLBOARD | VNT_MASK_OBJECT, 0);
  EXPECT_EQ(Entries(log_, ".Draw"), withDepth);

  IDirect3DSurface9* depth = nullptr;
  ASSERT_EQ(dev()->GetDepthStencilSurface(&depth), D3D_OK);
  dev()->SetDepthStencilSurface(nullptr);
  log_.clear();
  scene_.Draw(VNT_MASK_MODEL | VNT_MASK_BILLBOARD | VNT_MASK_OBJECT, 0);
  EXPECT_EQ(Entries(log_, ".Draw"), listOrder);
  dev()->SetDepthStencilSurface(depth);
  depth->Release();
  // The mask still picks the kinds of the second pass.
  log_.clear();
  scene_.Draw(VNT_MASK_MODEL, 0);
  EXPECT_EQ(Entries(log_, ".Draw"), (std::vector<std::string>{"First.Draw", "Sky.Draw", "Plane.Draw"}));
}

// A node drawn under a rotated world matrix is culled by the box around all
// eight of its turned corners: here the naive box of the two turned corners
// lies flat behind the camera, while the turned box reaches in front of it.
TEST_F(SceneTest, CulledBitFollowsTheTurnedBox) {
  auto& turned = Make<FakeModel>("T");
  auto& away = Make<FakeModel>("W");
  auto& boxless = Make<FakeModel>("N");
  SetBox(turned, D3DXVECTOR3(0, -1, 0), D3DXVECTOR3(100, 1, 100));
  D3DXMATRIX rot, move;
  D3DXMatrixRotationY(&rot, 0.7853982f);  // +x toward -z, +z toward +x
  D3DXMatrixTranslation(&move, -100, 0, -10);
  turned.matWorld = rot * move;
  SetBox(away, D3DXVECTOR3(-1, -1, -1), D3DXVECTOR3(1, 1, 1));
  D3DXMatrixTranslation(&away.matWorld, 0, 0, -50);
  D3DXMatrixTranslation(&boxless.matWorld, 0, 0, -50);
  Node* tn = scene_.AddModel(&turned, "T", VNT_SCENE_CULL, 0, 0, 0);
  Node* an = scene_.AddModel(&away, "W", VNT_SCENE_CULL | VNT_SCENE_CULL_EXACT, 0, 0, 0);
  Node* nn = scene_.AddModel(&boxless, "N", VNT_SCENE_CULL, 0, 0, 0);
  ASSERT_TRUE(tn && an && nn);

  // The two turned corners alone span nothing in front of the camera.
  D3DXVECTOR3 c0, c1;
  D3DXVec3TransformCoord(&c0, turned.pBoxMin, &turned.matWorld);
  D3DXVec3TransformCoord(&c1, turned.pBoxMax, &turned.matWorld);
  EXPECT_LT(std::max(c0.z, c1.z), 1.0f);

  log_.clear();
  scene_.Draw(7, 0);
  EXPECT_EQ(tn->dwFlags & VNT_SCENE_CULLED, 0u);
  EXPECT_NE(an->dwFlags & VNT_SCENE_CULLED, 0u);
  EXPECT_EQ(nn->dwFlags & VNT_SCENE_CULLED, 0u);  // no box: never culled
  EXPECT_EQ(log_, (SceneLog{"T.Draw", "N.Draw"}));

  // A refused node keeps the bit of the last Draw that handled it; a dead
  // one is neither drawn nor changed.
  D3DXMatrixTranslation(&away.matWorld, 0, 0, 50);
  scene_.pfnPreDraw = [](Node* n, DWORD) { return std::string(n->szName) != "W"; };
  scene_.Draw(7, 0);
  EXPECT_NE(an->dwFlags & VNT_SCENE_CULLED, 0u);
  scene_.pfnPreDraw = nullptr;
  away.bDead = 1;
  scene_.Draw(7, 0);
  EXPECT_NE(an->dwFlags & VNT_SCENE_CULLED, 0u);
  away.bDead = 0;
  log_.clear();
  scene_.Draw(7, 0);
  EXPECT_EQ(an->dwFlags & VNT_SCENE_CULLED, 0u);
  EXPECT_EQ(log_, (SceneLog{"T.Draw", "W.Draw", "N.Draw"}));
}

// A ground box that the view crosses with none of its corners inside: the
// fast test of VNT_SCENE_CULL drops it, the exact test of
// VNT_SCENE_CULL_EXACT keeps it, and with both flags either failure culls.
TEST_F(SceneTest, FastCullingDropsABoxCrossedWithoutACornerInside) {
  const struct {
    DWORD flags;
    bool culled;
  } cases[] = {{VNT_SCENE_CULL, true}, {VNT_SCENE_CULL_EXACT, false}, {VNT_SCENE_CULL | VNT_SCENE_CULL_EXACT, true}};
  std::vector<Node*> nodes;
  for (const auto& c : cases) {
    auto& ground = Make<FakeModel>("G");
    SetBox(ground, D3DXVECTOR3(-5000, -10, -5000), D3DXVECTOR3(5000, -5, 5000));
    D3DXMatrixIdentity(&ground.matWorld);
    nodes.push_back(scene_.AddModel(&ground, "G", c.flags, 0, 0, 0));
    ASSERT_NE(nodes.back(), nullptr);
  }
  log_.clear();
  scene_.Draw(7, 0);
  SceneLog drawn;
  for (size_t i = 0; i < nodes.size(); ++i) {
    SCOPED_TRACE(cases[i].flags);
    EXPECT_EQ((nodes[i]->dwFlags & VNT_SCENE_CULLED) != 0, cases[i].culled);
    if (!cases[i].culled) drawn.push_back("G.Draw");
  }
  EXPECT_EQ(log_, drawn);
}

// A failed octree build discards the node before any copy is made: the
// object is not in the scene, no insertion call runs, the template keeps its
// mesh, and nothing leaks.
TEST_F(SceneTest, FailedOctreeLeavesTheTemplateWhole) {
  auto& b = Make<FakeBillboard>("B");
  b.pDevice = dev();
  const D3DXVECTOR3 centre(0, 0, 0);
  ASSERT_EQ(b.CreateBillboard(&centre, 10, 10, 0xFFFFFFFF, 1, 1, 3, 3, 0), VNT_OK);
  ID3DXMesh* mesh = b.pMesh;
  for (DWORD depth : {0u, 1u, VNT_OCTREE_MAX_DEPTH + 1u}) {
    EXPECT_EQ(scene_.AddBillboard(&b, "B", VNT_SCENE_COPY | VNT_SCENE_OCTREE | VNT_SCENE_CULL, sizeof(b), depth, 0),
              nullptr)
        << depth;
  }
  EXPECT_TRUE(log_.empty());
  EXPECT_EQ(b.pMesh, mesh);
  EXPECT_EQ(scene_.pHead->pNext, nullptr);
  // A model without a mesh has nothing to build from.
  auto& m = Make<FakeModel>("M");
  EXPECT_EQ(scene_.AddModel(&m, "M", VNT_SCENE_COPY | VNT_SCENE_MODELOCTREE, sizeof(m), 4, 0), nullptr);
  EXPECT_TRUE(log_.empty());

  Node* n = scene_.AddBillboard(&b, "B", VNT_SCENE_OCTREE, 0, 2, 0);
  ASSERT_NE(n, nullptr);
  ASSERT_NE(n->pOctree, nullptr);
  EXPECT_EQ(n->pMesh, mesh);
}

TEST_F(SceneTest, TransformByNode) {
  auto& m = Make<FakeModel>("M");
  D3DXMATRIX rot, move;
  D3DXMatrixRotationYawPitchRoll(&rot, 0.3f, 0.2f, 0.1f);
  D3DXMatrixTranslation(&move, 5, -3, 8);
  m.matWorld = rot * move;
  auto& s = Make<FakeSprite>("S");
  Node* mn = scene_.AddModel(&m, "M", 0, 0, 0, 0);
  Node* sn = scene_.AddObject(&s, "S", 0, 0);
  const D3DXVECTOR3 p(1, 2, 3);
  const D3DXVECTOR3 w = scene_.TransformByNode(&p, mn, false);
  const D3DXVECTOR3 back = scene_.TransformByNode(&w, mn, true);
  EXPECT_NEAR(back.x, 1, 1e-4);
  EXPECT_NEAR(back.y, 2, 1e-4);
  EXPECT_NEAR(back.z, 3, 1e-4);
  D3DXVECTOR3 expect;
  D3DXVec3TransformCoord(&expect, &p, &m.matWorld);
  EXPECT_EQ(w, expect);
  const D3DXVECTOR3 same = scene_.TransformByNode(&p, sn, true);
  EXPECT_EQ(same, p);
  // A matrix without an inverse leaves the point as it was.
  D3DXMatrixScaling(&m.matWorld, 0, 1, 1);
  EXPECT_EQ(scene_.TransformByNode(&p, mn, true), p);
}

}  // namespace
