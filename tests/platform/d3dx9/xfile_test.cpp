// The .x loaders on files written by the tests: the four storage forms
// give the same hierarchy, text as real exporters write it, the whole-mesh
// loader, the frame helpers and the missing file.
#include <d3dx9.h>
#include <dxfile.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <cmath>

#include "../../engine/offscreen_device.h"
#include "d3dx_expect.h"
#include "hierarchy_alloc.h"
#include "xfile_models.h"

namespace {

class XFileTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(dev_.get(), nullptr); }

  // Loads, checks that nothing leaks through the allocator, returns the dump.
  std::string LoadDump(const std::string& path, DWORD options = D3DXMESH_MANAGED) {
    TestAllocator alloc;
    D3DXFRAME* root = nullptr;
    ID3DXAnimationController* anim = nullptr;
    const HRESULT hr = D3DXLoadMeshHierarchyFromXA(path.c_str(), options, dev_.get(), &alloc, nullptr, &root, &anim);
    EXPECT_EQ(hr, D3D_OK) << path;
    if (FAILED(hr)) return {};
    const std::string dump = models::Dump(root);
    EXPECT_EQ(D3DXFrameDestroy(root, &alloc), D3D_OK);
    EXPECT_EQ(alloc.framesAlive, 0);
    EXPECT_EQ(alloc.containersAlive, 0);
    if (anim) anim->Release();
    return dump;
  }

  OffscreenDevice dev_;
  models::Files files_;
};

TEST_F(XFileTest, TextBinaryAndCompressedFormsGiveTheSameHierarchy) {
  const auto scene = models::BoxScene();
  const std::string text = LoadDump(files_.Write("a.x", xw::Write(scene, xw::Format::kText)));
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(LoadDump(files_.Write("b.x", xw::Write(scene, xw::Format::kBinary))), text);
  EXPECT_EQ(LoadDump(files_.Write("c.x", xw::Write(scene, xw::Format::kTextZip))), text);
  EXPECT_EQ(LoadDump(files_.Write("d.x", xw::Write(scene, xw::Format::kBinaryZip))), text);
  EXPECT_EQ(LoadDump(files_.Write("e.x", xw::Write(scene, xw::Format::kBinary, true))), text);
  EXPECT_EQ(LoadDump(files_.Write("f.x", xw::Write(scene, xw::Format::kText, true))), text);
  // Strings ended by a 32-bit separator, as documented, rather than the
  // 16-bit one tools write.
  EXPECT_EQ(LoadDump(files_.Write("g.x", xw::Write(scene, xw::Format::kBinary, false, true))), text);
}

TEST_F(XFileTest, CompressedBlocksReferBackAcrossBlocks) {
  // Over 32 KB of body: several blocks, the later ones matching text of the
  // earlier ones.
  std::vector<xw::Node> scene;
  xw::Node f("Frame", "Big");
  f.Add(models::Box("A"));
  for (int i = 0; i < 4000; ++i) f.Add(xw::Node("Frame", "Child" + std::to_string(i)));
  scene.push_back(f);
  const std::string text = LoadDump(files_.Write("a.x", xw::Write(scene, xw::Format::kText)));
  const std::string packed = xw::Write(scene, xw::Format::kTextZip);
  ASSERT_GT(xw::Write(scene, xw::Format::kText).size(), 65536u);
  EXPECT_EQ(LoadDump(files_.Write("b.x", packed)), text);
}

TEST_F(XFileTest, HierarchyHoldsFramesMeshesAndMaterialsInFileOrder) {
  TestAllocator alloc;
  D3DXFRAME* root = nullptr;
  const std::string path = files_.Write("box.x", xw::Write(models::BoxScene(), xw::Format::kText));
  ASSERT_EQ(D3DXLoadMeshHierarchyFromXA(path.c_str(), D3DXMESH_MANAGED, dev_.get(), &alloc, nullptr, &root, nullptr),
            D3D_OK);
  EXPECT_EQ(alloc.log, (std::vector<std::string>{"frame Root", "frame Body", "mesh Box", "frame Empty"}));
  ASSERT_STREQ(root->Name, "Root");
  EXPECT_EQ(root->pFrameSibling, nullptr);
  EXPECT_FLOAT_EQ(root->TransformationMatrix._42, 2.f);
  D3DXFRAME* body = root->pFrameFirstChild;
  ASSERT_STREQ(body->Name, "Body");
  ASSERT_STREQ(body->pFrameSibling->Name, "Empty");
  EXPECT_FLOAT_EQ(body->TransformationMatrix._13, -1.f);

  const D3DXMESHCONTAINER* c = body->pMeshContainer;
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->pNextMeshContainer, nullptr);
  EXPECT_EQ(c->pSkinInfo, nullptr);
  ID3DXMesh* m = c->MeshData.pMesh;
  EXPECT_EQ(m->GetFVF(), DWORD(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1));
  EXPECT_EQ(m->GetNumFaces(), 12u);     // six quads as fans
  EXPECT_EQ(m->GetNumVertices(), 24u);  // each corner once per side
  ASSERT_EQ(c->NumMaterials, 2u);
  EXPECT_EQ(c->pMaterials[0].pTextureFilename, nullptr);
  EXPECT_STREQ(c->pMaterials[1].pTextureFilename, "box.bmp");
  EXPECT_FLOAT_EQ(c->pMaterials[1].MatD3D.Diffuse.g, 1.f);
  EXPECT_FLOAT_EQ(c->pMaterials[1].MatD3D.Power, 10.f);

  // The first use of each file position keeps its number; copies follow.
  struct V {
    float p[3], n[3], uv[2];
  };
  V* v = nullptr;
  ASSERT_EQ(m->LockVertexBuffer(D3DLOCK_READONLY, reinterpret_cast<void**>(&v)), D3D_OK);
  EXPECT_EQ(v[6].p[0], 1.f);
  EXPECT_EQ(v[6].p[1], 1.f);
  EXPECT_EQ(v[6].p[2], 1.f);
  EXPECT_EQ(v[6].n[2], 1.f);  // position 6 is first used by the +z side
  EXPECT_EQ(v[6].uv[1], 1.f);
  // Every face's corners lie on its side's plane and carry its normal.
  WORD* idx = nullptr;
  ASSERT_EQ(m->LockIndexBuffer(D3DLOCK_READONLY, reinterpret_cast<void**>(&idx)), D3D_OK);
  for (DWORD f = 0; f < 12; ++f) {
    const V& a = v[idx[f * 3]];
    for (int k = 1; k < 3; ++k) {
      const V& b = v[idx[f * 3 + k]];
      EXPECT_EQ(std::memcmp(a.n, b.n, 12), 0) << "face " << f;
      const float dot = a.n[0] * (b.p[0] - a.p[0]) + a.n[1] * (b.p[1] - a.p[1]) + a.n[2] * (b.p[2] - a.p[2]);
      EXPECT_EQ(dot, 0.f);
    }
  }
  m->UnlockIndexBuffer();
  m->UnlockVertexBuffer();
  // Faces grouped by material, one range each.
  DWORD n = 0;
  m->GetAttributeTable(nullptr, &n);
  ASSERT_EQ(n, 2u);
  D3DXATTRIBUTERANGE t[2];
  m->GetAttributeTable(t, &n);
  EXPECT_EQ(t[0].AttribId, 0u);
  EXPECT_EQ(t[0].FaceCount, 6u);
  EXPECT_EQ(t[1].FaceStart, 6u);
  // A closed box: every face has three neighbours.
  for (DWORD i = 0; i < 36; ++i) EXPECT_LT(c->pAdjacency[i], 12u);

  EXPECT_EQ(D3DXFrameFind(root, "Empty"), body->pFrameSibling);
  EXPECT_EQ(D3DXFrameFind(root, "Body"), body);
  EXPECT_EQ(D3DXFrameFind(root, "body"), nullptr);
  EXPECT_EQ(D3DXFrameFind(root, "Nowhere"), nullptr);
  EXPECT_EQ(D3DXFrameDestroy(root, &alloc), D3D_OK);
  EXPECT_EQ(alloc.framesAlive + alloc.containersAlive, 0);
}

// Laid out as exporters write it: separators, comments, template
// declarations, materials referred to by name, a mesh referred to from a
// frame, a frame without name.
const char kExported[] = R"(xof 0303txt 0032
template Header {
 <3D82AB43-62DA-11cf-AB39-0020AF71E433>
 WORD major;
 WORD minor;
 DWORD flags;
}

Header {
 1;
 0;
 1;
}

// Shared material
Material Red {
 1.000000;0.000000;0.000000;1.000000;;
 12.000000;
 0.000000;0.000000;0.000000;;
 0.000000;0.000000;0.000000;;
 TextureFilename {
  "red skin.png";
 }
}

Mesh Quad {
 4;
 -1.000000;0.000000;-1.000000;,
 -1.000000;0.000000;1.000000;,
 1.000000;0.000000;1.000000;,
 1.000000;0.000000;-1.000000;;
 1;
 4;0,1,2,3;;

 MeshMaterialList {
  1;
  1;
  0;;
  { Red }
 }
 # no normals: the loader leaves them out
}

Frame {
 FrameTransformMatrix {
  2.000000,0.000000,0.000000,0.000000,0.000000,2.000000,0.000000,0.000000,0.000000,0.000000,2.000000,0.000000,0.000000,5.000000,0.000000,1.000000;;
 }
 { Quad }
}
)";

TEST_F(XFileTest, ReadsTextAsExportersWriteIt) {
  TestAllocator alloc;
  D3DXFRAME* root = nullptr;
  const std::string path = files_.Write("exported.x", kExported);
  ASSERT_EQ(D3DXLoadMeshHierarchyFromXA(path.c_str(), 0, dev_.get(), &alloc, nullptr, &root, nullptr), D3D_OK);
  // The top-level mesh gets a frame of its own; the referring frame has a copy.
  EXPECT_EQ(alloc.log, (std::vector<std::string>{"frame (null)", "mesh Quad", "frame (null)", "mesh Quad"}));
  const D3DXFRAME* second = root->pFrameSibling;
  ASSERT_NE(second, nullptr);
  EXPECT_FLOAT_EQ(second->TransformationMatrix._42, 5.f);
  const D3DXMESHCONTAINER* c = second->pMeshContainer;
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->MeshData.pMesh->GetFVF(), DWORD(D3DFVF_XYZ));
  EXPECT_EQ(c->MeshData.pMesh->GetNumFaces(), 2u);
  ASSERT_EQ(c->NumMaterials, 1u);
  EXPECT_STREQ(c->pMaterials[0].pTextureFilename, "red skin.png");
  EXPECT_FLOAT_EQ(c->pMaterials[0].MatD3D.Power, 12.f);
  // The two triangles of the quad share one edge.
  EXPECT_EQ(std::vector<DWORD>(c->pAdjacency, c->pAdjacency + 3),
            (std::vector<DWORD>{0xFFFFFFFFu, 0xFFFFFFFFu, 1u}));
  D3DXFrameDestroy(root, &alloc);
  EXPECT_EQ(alloc.framesAlive + alloc.containersAlive, 0);
}

TEST_F(XFileTest, WholeMeshMergesEveryMeshThroughItsFrames) {
  std::vector<xw::Node> scene = models::BoxScene();
  const float up[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 10, 0, 1};
  xw::Node second("Frame", "Second");
  second.Add(xw::Matrix(up));
  second.Add(models::Box("Other"));
  scene.push_back(second);
  const std::string path = files_.Write("two.x", xw::Write(scene, xw::Format::kBinary));

  ID3DXMesh* mesh = nullptr;
  ID3DXBuffer *adjacency = nullptr, *materials = nullptr, *effects = nullptr;
  DWORD count = 0;
  ASSERT_EQ(D3DXLoadMeshFromXA(path.c_str(), D3DXMESH_MANAGED, dev_.get(), &adjacency, &materials, &effects, &count,
                               &mesh),
            D3D_OK);
  EXPECT_EQ(mesh->GetNumVertices(), 48u);
  EXPECT_EQ(mesh->GetNumFaces(), 24u);
  ASSERT_EQ(count, 4u);
  const auto* mats = static_cast<const D3DXMATERIAL*>(materials->GetBufferPointer());
  EXPECT_EQ(mats[0].pTextureFilename, nullptr);
  EXPECT_STREQ(mats[1].pTextureFilename, "box.bmp");
  EXPECT_STREQ(mats[3].pTextureFilename, "box.bmp");
  EXPECT_EQ(effects->GetBufferSize(), 4 * sizeof(D3DXEFFECTINSTANCE));
  EXPECT_EQ(adjacency->GetBufferSize(), 24 * 3 * sizeof(DWORD));

  // The first box sits at Root · Body (turned, then moved by (1, 2, 3)), the
  // second 10 up; the box spans both.
  void* data = nullptr;
  ASSERT_EQ(mesh->LockVertexBuffer(D3DLOCK_READONLY, &data), D3D_OK);
  D3DXVECTOR3 lo, hi;
  D3DXComputeBoundingBox(static_cast<D3DXVECTOR3*>(data), 48, mesh->GetNumBytesPerVertex(), &lo, &hi);
  mesh->UnlockVertexBuffer();
  testsupport::ExpectVec(lo, -1.f, 1.f, -1.f);
  testsupport::ExpectVec(hi, 2.f, 11.f, 4.f);
  // Faces grouped by material across both meshes.
  DWORD n = 0;
  mesh->GetAttributeTable(nullptr, &n);
  EXPECT_EQ(n, 4u);
  mesh->Release();
  adjacency->Release();
  materials->Release();
  effects->Release();
}

TEST_F(XFileTest, BoundingSphereCoversEveryMeshAndIsZeroWithoutMeshes) {
  TestAllocator alloc;
  D3DXFRAME* root = nullptr;
  const std::string path = files_.Write("box.x", xw::Write(models::BoxScene(), xw::Format::kBinary));
  ASSERT_EQ(D3DXLoadMeshHierarchyFromXA(path.c_str(), 0, dev_.get(), &alloc, nullptr, &root, nullptr), D3D_OK);
  D3DXVECTOR3 c;
  float r = -1.f;
  ASSERT_EQ(D3DXFrameCalculateBoundingSphere(root, &c, &r), D3D_OK);
  testsupport::ExpectVec(c, 1.f, 2.f, 3.f);
  EXPECT_NEAR(r, std::sqrt(3.f), 1e-5f);
  D3DXFrameDestroy(root, &alloc);

  std::vector<xw::Node> frames{xw::Node("Frame", "A").Add(xw::Node("Frame", "B"))};
  const std::string bare = files_.Write("bare.x", xw::Write(frames, xw::Format::kText));
  ASSERT_EQ(D3DXLoadMeshHierarchyFromXA(bare.c_str(), 0, dev_.get(), &alloc, nullptr, &root, nullptr), D3D_OK);
  ASSERT_EQ(D3DXFrameCalculateBoundingSphere(root, &c, &r), D3D_OK);
  testsupport::ExpectVec(c, 0.f, 0.f, 0.f);
  EXPECT_EQ(r, 0.f);
  D3DXFrameDestroy(root, &alloc);
  EXPECT_EQ(alloc.framesAlive + alloc.containersAlive, 0);
}

// D3DXFrameFind searches a frame's siblings before its children; a null
// name finds the first frame without a name. The tree:
//   Root
//   +- Arm
//   |  +- Leg
//   |     +- (no name)
//   +- Leg
//   |  +- Foot
//   +- (no name)
TEST(D3dxFrameFind, SiblingsBeforeChildrenAndFramesWithoutName) {
  D3DXFRAME root{}, arm{}, armLeg{}, armLegUnnamed{}, leg{}, foot{}, unnamed{};
  char rootName[] = "Root", armName[] = "Arm", legName[] = "Leg", footName[] = "Foot";
  root.Name = rootName;
  arm.Name = armName;
  armLeg.Name = legName;
  leg.Name = legName;
  foot.Name = footName;
  root.pFrameFirstChild = &arm;
  arm.pFrameSibling = &leg;
  leg.pFrameSibling = &unnamed;
  arm.pFrameFirstChild = &armLeg;
  armLeg.pFrameFirstChild = &armLegUnnamed;
  leg.pFrameFirstChild = &foot;
  struct Case {
    const D3DXFRAME* from;
    const char* name;
    const D3DXFRAME* want;
  } cases[] = {
      {&root, "Root", &root},
      {&root, "Arm", &arm},
      {&root, "Leg", &leg},  // the sibling of Arm before Arm's child
      {&root, "Foot", &foot},
      {&root, "leg", nullptr},
      {&root, "Hand", nullptr},
      {&root, nullptr, &unnamed},  // the sibling before Arm's grandchild
      {&arm, nullptr, &unnamed},   // the start's siblings are searched too
      {&armLeg, nullptr, &armLegUnnamed},
      {&armLegUnnamed, nullptr, &armLegUnnamed},
      {&leg, "Arm", nullptr},
      {&foot, nullptr, nullptr},
      {nullptr, "Root", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.from && c.from->Name ? c.from->Name : "-") << " "
                                    << (c.name ? c.name : "null"));
    EXPECT_EQ(D3DXFrameFind(c.from, c.name), c.want);
  }
}

TEST_F(XFileTest, MissingFileGivesFileNotFound) {
  TestAllocator alloc;
  D3DXFRAME* root = reinterpret_cast<D3DXFRAME*>(1);
  EXPECT_EQ(D3DXLoadMeshHierarchyFromXA((files_.dir() + "/none.x").c_str(), 0, dev_.get(), &alloc, nullptr, &root,
                                        nullptr),
            HRESULT(0x88760359));
  EXPECT_EQ(root, nullptr);
  ID3DXMesh* mesh = nullptr;
  EXPECT_EQ(D3DXLoadMeshFromXA("Model\\none.x", 0, dev_.get(), nullptr, nullptr, nullptr, nullptr, &mesh),
            DXFILEERR_FILENOTFOUND);
  EXPECT_EQ(alloc.log.size(), 0u);
}

TEST_F(XFileTest, WindowsPathsFindTheFile) {
  const std::string dir = files_.dir() + "/Model";
  ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
  xw::Save(dir + "/Arrow.x", xw::Write(models::BoxScene(), xw::Format::kText));
  char* old = get_current_dir_name();
  ASSERT_EQ(chdir(files_.dir().c_str()), 0);
  ID3DXMesh* mesh = nullptr;
  EXPECT_EQ(D3DXLoadMeshFromXA(".\\Model\\arrow.x", 0, dev_.get(), nullptr, nullptr, nullptr, nullptr, &mesh), D3D_OK);
  if (mesh) mesh->Release();
  EXPECT_EQ(chdir(old), 0);
  free(old);
}

TEST_F(XFileTest, ChangedFileIsReadAgain) {
  const std::string path = files_.Write("m.x", xw::Write(models::BoxScene(), xw::Format::kText));
  ID3DXMesh* mesh = nullptr;
  ASSERT_EQ(D3DXLoadMeshFromXA(path.c_str(), 0, dev_.get(), nullptr, nullptr, nullptr, nullptr, &mesh), D3D_OK);
  EXPECT_EQ(mesh->GetNumFaces(), 12u);
  mesh->Release();
  // Other contents, other time: not the cached parse.
  std::vector<xw::Node> one{xw::Node("Frame", "Root").Add(models::Box())};
  std::string bytes = xw::Write(one, xw::Format::kText);
  files_.Write("m.x", bytes);
  struct utimbuf t = {1000000000, 1000000000};
  ASSERT_EQ(utime(path.c_str(), &t), 0);
  ASSERT_EQ(D3DXLoadMeshFromXA(path.c_str(), 0, dev_.get(), nullptr, nullptr, nullptr, nullptr, &mesh), D3D_OK);
  DWORD n = 0;
  mesh->GetAttributeTable(nullptr, &n);
  EXPECT_EQ(n, 2u);
  mesh->Release();
  // A damaged file in its place fails, whatever was cached.
  files_.Write("m.x", "xof 0303txt 0032 Frame {");
  EXPECT_EQ(D3DXLoadMeshFromXA(path.c_str(), 0, dev_.get(), nullptr, nullptr, nullptr, nullptr, &mesh),
            DXFILEERR_PARSEERROR);
}

}  // namespace
