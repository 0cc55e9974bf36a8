// Drawing models: one bent two-bone bar through the blended, indexed and
// software skinning paths against a rigid copy bent here, device states
// around a draw (effect, sky box, additive), and a draw at another world
// matrix.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "../platform/d3dx9/frame_capture.h"
#include "VantorModel.h"
#include "VantorTextures.h"
#include "image_bytes.h"
#include "model_support.h"

using namespace modeltest;

namespace {

D3DXMATRIX RZ(float a) { D3DXMATRIX m; return *D3DXMatrixRotationZ(&m, a); }
D3DXMATRIX T(float x, float y, float z) { D3DXMATRIX m; return *D3DXMatrixTranslation(&m, x, y, z); }

// A bar along x from -3 to 3, nine columns, facing the camera at -z.
// Bone Upper pulls x < 0, bone Lower (Upper's child) x > 0, both half at 0.
Mesh Bar(bool skinned) {
  Mesh m;
  m.name = "Bar";
  for (int c = 0; c < 9; ++c)
    for (int r = 0; r < 2; ++r) {
      m.positions.push_back({-3.f + 0.75f * c, r ? 0.4f : -0.4f, 0});
      m.normals.push_back({0, 0, -1});
    }
  for (int c = 0; c < 8; ++c) {
    const int a = c * 2;
    m.faces.push_back({a, a + 1, a + 3});
    m.faces.push_back({a, a + 3, a + 2});
  }
  if (skinned) {
    Weights upper{"Upper", {}, Identity()}, lower{"Lower", {}, Identity()};
    for (int v = 0; v < 18; ++v) {
      const float x = m.positions[size_t(v)].x;
      if (x <= 0) upper.influences.push_back({v, x < 0 ? 1.f : 0.5f});
      if (x >= 0) lower.influences.push_back({v, x > 0 ? 1.f : 0.5f});
    }
    m.skin = {upper, lower};
  }
  return m;
}

class ModelDraw : public SharedDeviceTest<::testing::Test> {
 protected:
  void SetUp() override {
    LookAtOrigin(dev());
    dev()->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    dev()->SetRenderState(D3DRS_ZENABLE, TRUE);
    dev()->SetTexture(0, nullptr);
  }
  template <class Fn>
  std::vector<D3DCOLOR> Shot(Fn draw) {
    device_->Clear(0);
    dev()->BeginScene();
    draw();
    dev()->EndScene();
    return device_->Frame();
  }
  std::string SkinnedBar() {
    xw::Node lower = modeltest::Frame("Lower", Identity());
    xw::Node upper = modeltest::Frame("Upper", Identity());
    upper.Add(lower);
    xw::Node root = modeltest::Frame("Root", Identity());
    root.Add(Bar(true).Node());
    root.Add(upper);
    return Write(dir_, "bar.x", {root});
  }
  // The plain bar in one colour from a texture of the given manager: an
  // opaque textured model.
  void LoadTexturedBar(CVantorTextures& textures, CVantorModel& m) {
    ASSERT_TRUE(image_bytes::WriteFile(dir_.File("t.bmp"),
                                       image_bytes::Bmp24(2, 2, std::vector<uint32_t>(4, 0xFF204080u))));
    ASSERT_EQ(textures.Initialize(dev(), 2), VNT_OK);
    ASSERT_EQ(textures.Add(dir_.File("t.bmp").c_str(), "t", 0, 2, 1, 1, 3, 0), VNT_OK);
    Mesh bar = Bar(false);
    for (size_t i = 0; i < bar.positions.size(); ++i) bar.uv.push_back({0.5f, 0.5f});
    bar.materials = {{1, 1, 1, "t"}};
    xw::Node root = modeltest::Frame("Root", Identity());
    root.Add(bar.Node());
    Load(m, dev(), Write(dir_, "tbar.x", {root}), 0, nullptr, &textures);
    m.Update();
  }
  testsupport::TempDir dir_;
};

struct SkinCase {
  const char* name;
  DWORD flags;
  DWORD maxBlendMatrices;  // as the model's copy of the capabilities says
  DWORD maxBlendIndex;
};

TEST_F(ModelDraw, BentBarLooksTheSameThroughEverySkinningPath) {
  const float kUpper = -0.2f, kLower = 0.6f;
  const D3DXMATRIX world = T(0.5f, -0.5f, 0);
  // The rigid reference: each vertex through its bones by hand.
  const D3DXMATRIX upper = RZ(kUpper) * world, lower = RZ(kLower) * RZ(kUpper) * world;
  Mesh bent = Bar(false);
  const Mesh skinned = Bar(true);
  for (size_t v = 0; v < bent.positions.size(); ++v) {
    D3DXVECTOR3 sum(0, 0, 0), p;
    for (size_t b = 0; b < 2; ++b)
      for (auto& [vertex, weight] : skinned.skin[b].influences)
        if (size_t(vertex) == v) sum += weight * *D3DXVec3TransformCoord(&p, &bent.positions[v], b ? &lower : &upper);
    bent.positions[v] = sum;
  }
  xw::Node root = modeltest::Frame("Root", Identity());
  root.Add(bent.Node());
  CVantorModel rigid;
  Load(rigid, dev(), Write(dir_, "rigid.x", {root}));
  rigid.Update();
  const std::vector<D3DCOLOR> reference = Shot([&] { rigid.Draw(nullptr); });
  ASSERT_GT(Lit(reference), 5000u);
  SavePng(Capture(dev()), "model_skin_reference");

  const std::string file = SkinnedBar();
  const SkinCase cases[] = {
      {"blended", VNT_MODEL_SKIN_BLENDED, 4, 63},
      {"blended, every combination in software", VNT_MODEL_SKIN_BLENDED, 0, 63},
      {"blended, one matrix", VNT_MODEL_SKIN_BLENDED, 1, 63},
      {"indexed", VNT_MODEL_SKIN_INDEXED, 4, 63},
      {"indexed, software palette", VNT_MODEL_SKIN_INDEXED, 4, 0},
      {"software", VNT_MODEL_SKIN_SOFTWARE, 4, 63},
  };
  for (const SkinCase& c : cases) {
    SCOPED_TRACE(c.name);
    CVantorModel m;
    m.SetDevice(dev());
    m.d3dCaps.MaxVertexBlendMatrices = c.maxBlendMatrices;
    m.d3dCaps.MaxVertexBlendMatrixIndex = c.maxBlendIndex;
    ASSERT_EQ(m.LoadModel(file.c_str(), nullptr, nullptr, c.flags), VNT_OK) << GetErrorText();
    ASSERT_NE(m.pLastContainer->pSkinInfo, nullptr);
    EXPECT_EQ(m.GetInfo(4), 2u);
    m.Transform(VNT_WHOLE_MODEL, 0.5f, -0.5f, 0, VNT_SETPOSITION, 0);
    m.Transform("Upper", 0, 0, kUpper, VNT_ROTATE, VNT_TRANSFORM_QUEUE);
    m.Transform("Lower", 0, 0, kLower, VNT_ROTATE, VNT_TRANSFORM_QUEUE);
    m.Update();
    const std::vector<D3DCOLOR> got = Shot([&] { EXPECT_EQ(m.Draw(nullptr), VNT_OK); });
    SavePng(Capture(dev()), std::string("model_skin_") + std::to_string(c.flags) + "_" +
                                std::to_string(c.maxBlendMatrices) + "_" + std::to_string(c.maxBlendIndex));
    EXPECT_LE(Differing(got, reference), 40u);
    DWORD blend = 99, indexed = 99;
    dev()->GetRenderState(D3DRS_VERTEXBLEND, &blend);
    dev()->GetRenderState(D3DRS_INDEXEDVERTEXBLENDENABLE, &indexed);
    EXPECT_EQ(blend, 0u);
    EXPECT_EQ(indexed, 0u);
    EXPECT_FALSE(dev()->GetSoftwareVertexProcessing());
  }
}

// The effect saves what its technique sets and puts it back after each
// subset; the model's own states are set as designed.
TEST_F(ModelDraw, EffectStatesAreRestoredAroundTheDraw) {
  xw::Node root = modeltest::Frame("Root", Identity());
  root.Add(Bar(false).Node());
  CVantorModel m;
  Load(m, dev(), Write(dir_, "bar.x", {root}), VNT_MODEL_LIGHTING, KORRIN_SOURCE_DIR "/data/Effect/Effect0.fx");
  ASSERT_NE(m.pEffect, nullptr);
  m.Update();
  dev()->SetRenderState(D3DRS_NORMALIZENORMALS, FALSE);
  dev()->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_ADD);
  dev()->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
  dev()->SetRenderState(D3DRS_AMBIENT, 0xFFFFFFFF);
  const std::vector<D3DCOLOR> lit = Shot([&] { EXPECT_EQ(m.Draw(nullptr), VNT_OK); });
  EXPECT_GT(Lit(lit), 5000u);
  DWORD v = 0;
  dev()->GetRenderState(D3DRS_NORMALIZENORMALS, &v);
  EXPECT_EQ(v, FALSE);
  dev()->GetTextureStageState(1, D3DTSS_COLOROP, &v);
  EXPECT_EQ(v, DWORD(D3DTOP_ADD));
  dev()->GetTextureStageState(0, D3DTSS_COLOROP, &v);
  EXPECT_EQ(v, DWORD(D3DTOP_SELECTARG2));
  dev()->GetRenderState(D3DRS_LIGHTING, &v);
  EXPECT_EQ(v, TRUE);  // the model's flag, not the effect's
  dev()->GetRenderState(D3DRS_ALPHABLENDENABLE, &v);
  EXPECT_EQ(v, FALSE);
  dev()->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
  dev()->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  dev()->SetRenderState(D3DRS_AMBIENT, 0);
}

TEST_F(ModelDraw, SkyBoxStaysAroundTheEyeAndRestoresStates) {
  Mesh box = Box("Sky", {-50, -50, -50}, {50, 50, 50});
  // Seen from inside: turn every face round.
  for (auto& f : box.faces) std::swap(f[1], f[2]);
  xw::Node root = modeltest::Frame("Root", Identity());
  root.Add(box.Node());
  CVantorModel sky;
  Load(sky, dev(), Write(dir_, "sky.x", {root}), VNT_MODEL_SKYBOX | VNT_MODEL_ADDITIVE | VNT_MODEL_SHADOW);
  sky.Update();
  D3DXMATRIX view, proj;
  dev()->GetTransform(D3DTS_VIEW, &view);
  dev()->GetTransform(D3DTS_PROJECTION, &proj);
  dev()->SetRenderState(D3DRS_ZENABLE, FALSE);
  dev()->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
  dev()->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
  const std::vector<D3DCOLOR> here = Shot([&] { EXPECT_EQ(sky.Draw(nullptr), VNT_OK); });
  EXPECT_EQ(Lit(here), here.size());  // all around
  DWORD v = 0;
  dev()->GetRenderState(D3DRS_ZENABLE, &v);
  EXPECT_EQ(v, TRUE);
  dev()->GetRenderState(D3DRS_ZWRITEENABLE, &v);
  EXPECT_EQ(v, TRUE);
  dev()->GetSamplerState(0, D3DSAMP_ADDRESSU, &v);
  EXPECT_EQ(v, DWORD(D3DTADDRESS_CLAMP));
  D3DXMATRIX after;
  dev()->GetTransform(D3DTS_VIEW, &after);
  EXPECT_EQ(std::memcmp(&after, &view, sizeof view), 0);
  dev()->GetTransform(D3DTS_PROJECTION, &after);
  EXPECT_EQ(std::memcmp(&after, &proj, sizeof proj), 0);
  // A camera far away sees the same sky.
  LookAtOrigin(dev(), 5000.f);
  EXPECT_EQ(Differing(Shot([&] { sky.Draw(nullptr); }), here), 0u);
  LookAtOrigin(dev());
  dev()->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
}

// The sky lies at the far end of the depth range: drawn after an opaque
// model it fills exactly what the model leaves, the picture of drawing it
// first; the depth function the caller had comes back.
TEST_F(ModelDraw, SkyBoxDrawnLastFillsWhatNothingNearerCovers) {
  CVantorTextures textures;
  CVantorModel m;
  LoadTexturedBar(textures, m);
  if (HasFatalFailure()) return;
  Mesh box = Box("Sky", {-50, -50, -50}, {50, 50, 50});
  for (auto& f : box.faces) std::swap(f[1], f[2]);
  xw::Node skyRoot = modeltest::Frame("Root", Identity());
  skyRoot.Add(box.Node());
  CVantorModel sky;
  Load(sky, dev(), Write(dir_, "sky.x", {skyRoot}), VNT_MODEL_SKYBOX);
  sky.Update();

  dev()->SetRenderState(D3DRS_ZFUNC, D3DCMP_GREATER);
  const std::vector<D3DCOLOR> skyFirst = Shot([&] {
    sky.Draw(nullptr);
    dev()->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    dev()->SetTexture(0, nullptr);
    m.Draw(nullptr);
    dev()->SetRenderState(D3DRS_ZFUNC, D3DCMP_GREATER);
  });
  const std::vector<D3DCOLOR> skyLast = Shot([&] {
    dev()->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    m.Draw(nullptr);
    dev()->SetRenderState(D3DRS_ZFUNC, D3DCMP_GREATER);
    dev()->SetTexture(0, nullptr);
    sky.Draw(nullptr);
  });
  DWORD v = 0;
  dev()->GetRenderState(D3DRS_ZFUNC, &v);
  EXPECT_EQ(v, DWORD(D3DCMP_GREATER));
  dev()->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
  EXPECT_EQ(Differing(skyLast, skyFirst), 0u);
  const size_t bar0 = static_cast<size_t>(std::count(skyLast.begin(), skyLast.end(), 0x204080u));
  EXPECT_GT(bar0, 1000u);
  EXPECT_EQ(static_cast<size_t>(std::count(skyLast.begin(), skyLast.end(), 0xFFFFFFu)) + bar0, skyLast.size());
  dev()->SetTexture(0, nullptr);
}

// The sky's picture is mirrored beyond its edges: across a wall whose u runs
// from 0 to 2, a picture red on its left half and green on its right shows
// red, green, green, red (wrapped it would repeat, clamped stretch green).
TEST_F(ModelDraw, SkyBoxMirrorsItsPictureBeyondItsEdges) {
  testsupport::TempDir texdir;
  ASSERT_TRUE(image_bytes::WriteFile(texdir.File("rg.bmp"), image_bytes::Bmp24(2, 1, {0xFFFF0000u, 0xFF00FF00u})));
  CVantorTextures textures;
  ASSERT_EQ(textures.Initialize(dev(), 2), VNT_OK);
  ASSERT_EQ(textures.Add(texdir.File("rg.bmp").c_str(), "rg", 0, 2, 1, 1, 3, 0), VNT_OK);
  // A wall at z = 10 that fills the sky's quarter-turn view from the eye.
  Mesh wall;
  wall.name = "Wall";
  wall.positions = {{-10, -10, 10}, {-10, 10, 10}, {10, -10, 10}, {10, 10, 10}};
  wall.normals.assign(4, D3DXVECTOR3(0, 0, -1));
  wall.uv = {{0.f, 1.f}, {0.f, 0.f}, {2.f, 1.f}, {2.f, 0.f}};
  wall.faces = {{0, 1, 3}, {0, 3, 2}};
  wall.materials = {{1, 1, 1, "rg"}};
  xw::Node root = modeltest::Frame("Root", Identity());
  root.Add(wall.Node());
  CVantorModel sky;
  Load(sky, dev(), Write(dir_, "wall.x", {root}), VNT_MODEL_SKYBOX, nullptr, &textures);
  sky.Update();
  dev()->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
  const std::vector<D3DCOLOR> shot = Shot([&] { EXPECT_EQ(sky.Draw(nullptr), VNT_OK); });
  const D3DCOLOR seen[4] = {shot[240 * 640 + 80], shot[240 * 640 + 240], shot[240 * 640 + 400],
                            shot[240 * 640 + 560]};
  EXPECT_EQ(seen[0] & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(seen[1] & 0xFFFFFF, 0x00FF00u);
  EXPECT_EQ(seen[2] & 0xFFFFFF, 0x00FF00u);
  EXPECT_EQ(seen[3] & 0xFFFFFF, 0xFF0000u);
  DWORD v = 0;
  dev()->GetSamplerState(0, D3DSAMP_ADDRESSU, &v);
  EXPECT_EQ(v, DWORD(D3DTADDRESS_WRAP));
}

TEST_F(ModelDraw, AdditiveTexturedAndInvisible) {
  CVantorTextures textures;
  CVantorModel m;
  LoadTexturedBar(textures, m);
  if (HasFatalFailure()) return;
  auto centre = [&](D3DCOLOR clear) {
    device_->Clear(clear);
    dev()->BeginScene();
    m.Draw(nullptr);
    dev()->EndScene();
    return device_->Pixel(320, 240);
  };
  EXPECT_EQ(centre(0x00102030), 0x204080u);
  m.dwFlags |= VNT_MODEL_ADDITIVE;
  EXPECT_EQ(centre(0x00102030), 0x3060B0u);
  DWORD v = 1;
  dev()->GetRenderState(D3DRS_ALPHABLENDENABLE, &v);
  EXPECT_EQ(v, FALSE);
  m.bVisible = 0;
  dev()->SetRenderState(D3DRS_LIGHTING, TRUE);
  EXPECT_EQ(centre(0x00102030), 0x102030u);
  dev()->GetRenderState(D3DRS_LIGHTING, &v);
  EXPECT_EQ(v, TRUE);  // an invisible model touches nothing
  dev()->SetTexture(0, nullptr);
}

// The mirror pass draws a model at another matrix: the frames follow it for
// that draw only, and queued commands wait for the next Update.
TEST_F(ModelDraw, DrawAtAnotherMatrixLeavesThePoseAndQueue) {
  xw::Node body = modeltest::Frame("Body", T(0, 1, 0));
  body.Add(Bar(false).Node());
  xw::Node root = modeltest::Frame("Root", Identity());
  root.Add(body);
  CVantorModel m;
  Load(m, dev(), Write(dir_, "bar.x", {root}));
  m.Update();
  m.Transform("Body", 0, 5, 0, VNT_TRANSLATE, VNT_TRANSFORM_QUEUE);
  VNT_FRAME* f = static_cast<VNT_FRAME*>(D3DXFrameFind(m.pFrameRoot, "Body"));
  const D3DXMATRIX before = f->matCombined;
  const D3DXMATRIX mirror = T(0, -2, 0);
  const std::vector<D3DCOLOR> moved = Shot([&] { m.Draw(&mirror); });
  EXPECT_EQ(std::memcmp(&f->matCombined, &before, sizeof before), 0);
  ASSERT_NE(m.pCommandHead, nullptr);
  // The same picture as the model placed there itself.
  CVantorModel there;
  Load(there, dev(), Write(dir_, "bar2.x", {root}));
  there.Transform(VNT_WHOLE_MODEL, 0, -2, 0, VNT_SETPOSITION, 0);
  there.Update();
  EXPECT_EQ(Differing(moved, Shot([&] { there.Draw(nullptr); })), 0u);
}

}  // namespace
