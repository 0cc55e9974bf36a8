// Stencil shadows: volume sizes for a triangle and closed boxes, when the
// volume is rebuilt, the states a shadow draw leaves, and the darkened floor
// beside a box on a full-screen device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "../platform/d3dx9/frame_capture.h"
#include "VantorImage.h"
#include "VantorModel.h"
#include "d3dx_expect.h"
#include "model_support.h"

using namespace modeltest;

namespace {

class ModelShadow : public SharedDeviceTest<::testing::Test, 640, 480, false> {
 protected:
  CVantorModel* LoadMesh(const Mesh& mesh, DWORD flags = VNT_MODEL_SHADOW) {
    xw::Node root = modeltest::Frame("Root", Identity());
    root.Add(mesh.Node());
    auto* m = new CVantorModel;
    models_.emplace_back(m);
    Load(*m, dev(), Write(dir_, mesh.name + ".x", {root}), flags);
    return m;
  }
  // A cube of eight shared corners (no normals), faces clockwise from outside.
  static Mesh Cube() {
    Mesh m;
    m.name = "Cube";
    for (int i = 0; i < 8; ++i) m.positions.push_back({i & 1 ? 1.f : -1.f, i & 2 ? 1.f : -1.f, i & 4 ? 1.f : -1.f});
    const int q[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 4, 6, 2}, {1, 3, 7, 5}, {2, 6, 7, 3}, {0, 1, 5, 4}};
    for (auto& f : q) {
      m.faces.push_back({f[0], f[1], f[2]});
      m.faces.push_back({f[0], f[2], f[3]});
    }
    return m;
  }
  // The full-screen overlay that blackens stencilled pixels: a white texel
  // times the image's black colour.
  struct Overlay {
    explicit Overlay(IDirect3DDevice9* device) {
      device->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &white, nullptr);
      D3DLOCKED_RECT lr;
      if (white && SUCCEEDED(white->LockRect(0, &lr, nullptr, 0))) {
        *static_cast<DWORD*>(lr.pBits) = 0xFFFFFFFF;
        white->UnlockRect(0);
      }
      EXPECT_EQ(image.CreateImage(device, nullptr, 0xFF000000, 1, 1, VNT_IMAGE_SHADOW), VNT_OK);
      image.pTexture = white;
    }
    ~Overlay() {
      image.pTexture = nullptr;
      image.Release();
      if (white) white->Release();
    }
    IDirect3DTexture9* white = nullptr;
    CVantorImage image;
  };
  // A white floor at y = 0 seen from (0, 8, -10), the scene begun.
  void BeginFloorScene() {
    const D3DXVECTOR3 eye(0, 8, -10), at(0, 0, 0), up(0, 1, 0);
    D3DXMatrixLookAtLH(&view_, &eye, &at, &up);
    D3DXMatrixPerspectiveFovLH(&proj_, D3DX_PI / 4, 640.f / 480.f, 1.f, 2000.f);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    dev()->SetTransform(D3DTS_VIEW, &view_);
    dev()->SetTransform(D3DTS_PROJECTION, &proj_);
    device_->Clear(0);
    dev()->BeginScene();
    struct V {
      float x, y, z;
      D3DCOLOR c;
    } floor[4] = {{-20, 0, -20, 0xFFFFFFFF}, {-20, 0, 20, 0xFFFFFFFF}, {20, 0, 20, 0xFFFFFFFF}, {20, 0, -20, 0xFFFFFFFF}};
    dev()->SetRenderState(D3DRS_LIGHTING, FALSE);
    dev()->SetTexture(0, nullptr);
    dev()->SetTransform(D3DTS_WORLD, &identity);
    dev()->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    dev()->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, floor, sizeof(V));
  }
  // The pixel where a world point lands in that view.
  D3DCOLOR Pixel(const D3DXVECTOR3& p) {
    const D3DXMATRIX viewProj = view_ * proj_;
    D3DXVECTOR3 s;
    D3DXVec3TransformCoord(&s, &p, &viewProj);
    return device_->Pixel(int((s.x + 1) * 320), int((1 - s.y) * 240));
  }
  D3DXMATRIX view_, proj_;
  testsupport::TempDir dir_;
  std::vector<std::unique_ptr<CVantorModel>> models_;
};

TEST_F(ModelShadow, VolumeSizes) {
  Mesh tri = Triangle("Tri", false);  // front side toward -z
  CVantorModel* t = LoadMesh(tri);
  const struct {
    D3DXVECTOR3 light;
    DWORD vertices;
  } triCases[] = {
      {{0, 0, 10}, 18},   // behind its front side: its three edges
      {{0, 0, -10}, 0},   // in front of it: nothing
      {{5, 5, 0}, 18},    // edge-on counts as facing
  };
  for (const auto& c : triCases) {
    ASSERT_EQ(t->UpdateShadow(&c.light), VNT_OK);
    EXPECT_EQ(t->dwShadowVertices, c.vertices) << c.light.z;
  }
  // Extruded ten times the light's distance, away from it.
  const D3DXVECTOR3 light(0, 0, 10);
  t->UpdateShadow(&light);
  testsupport::ExpectVec(t->pShadowVolume[2], t->pShadowVolume[0].x, t->pShadowVolume[0].y, -100);

  CVantorModel* cube = LoadMesh(Cube());
  const struct {
    D3DXVECTOR3 light;
    DWORD vertices;
  } cubeCases[] = {
      {{100, 100, 100}, 6 * 6},  // a corner lit: the six-edge outline
      {{100, 0, 0}, 4 * 6},      // one side lit: the square around it
  };
  for (const auto& c : cubeCases) {
    ASSERT_EQ(cube->UpdateShadow(&c.light), VNT_OK);
    EXPECT_EQ(cube->dwShadowVertices, c.vertices);
  }
  // A box whose corners are split into a vertex per side (for its normals)
  // has the same outline: edges meet by position, not by vertex number.
  CVantorModel* box = LoadMesh(Box("Split", {-1, -1, -1}, {1, 1, 1}));
  for (const auto& c : cubeCases) {
    ASSERT_EQ(box->UpdateShadow(&c.light), VNT_OK);
    EXPECT_EQ(box->dwShadowVertices, c.vertices);
  }
  // The light is carried into model space.
  const D3DXVECTOR3 side(0, 0, 0);
  ASSERT_EQ(cube->UpdateShadow(&side), VNT_OK);
  EXPECT_EQ(cube->dwShadowVertices, 0u);  // at its centre: every face edge-on
  cube->Transform(VNT_WHOLE_MODEL, -100, 0, 0, VNT_SETPOSITION, 0);
  ASSERT_EQ(cube->UpdateShadow(&side), VNT_OK);
  EXPECT_EQ(cube->dwShadowVertices, 4u * 6);
  // A model squashed flat has no shadow.
  cube->matWorld._11 = cube->matWorld._12 = cube->matWorld._13 = 0;
  ASSERT_EQ(cube->UpdateShadow(&side), VNT_OK);
  EXPECT_EQ(cube->dwShadowVertices, 0u);
  EXPECT_EQ(cube->pShadowVolume, nullptr);
}

TEST_F(ModelShadow, FailuresKeepTheOldVolume) {
  CVantorModel* cube = LoadMesh(Cube());
  const D3DXVECTOR3 light(100, 100, 100);
  cube->UpdateShadow(&light);
  EXPECT_EQ(cube->UpdateShadow(nullptr), VNT_ERR_INVALIDARG);
  EXPECT_STREQ(GetErrorText(), "参数vLightPos不能为NULL.[CVantorModel::UpdateShadow()");
  EXPECT_EQ(cube->dwShadowVertices, 36u);
  CVantorModel empty;
  EXPECT_EQ(empty.UpdateShadow(&light), VNT_ERR_NOTINITIALISED);
  EXPECT_STREQ(GetErrorText(), "未正确初始化.[CVantorModel::UpdateShadow()");
  EXPECT_EQ(empty.DrawShadow(nullptr), VNT_ERR_INVALIDARG);
}

TEST_F(ModelShadow, RebuiltOnlyAfterACommand) {
  CVantorModel* cube = LoadMesh(Cube());
  cube->SetShadow(1, nullptr, nullptr);
  cube->Update();  // the load left it dirty
  EXPECT_EQ(cube->dwShadowVertices, 36u);
  EXPECT_FALSE(cube->bDirty);
  const D3DXVECTOR3 side(100, 0, 0);
  cube->SetShadow(1, &side, nullptr);
  cube->Update();
  EXPECT_EQ(cube->dwShadowVertices, 36u);  // the light moved, the volume waits
  cube->Transform(VNT_WHOLE_MODEL, 1, 0, 0, VNT_SETPOSITION, 0);
  cube->Update();
  EXPECT_EQ(cube->dwShadowVertices, 36u);  // setting the position is no command
  cube->Transform(VNT_WHOLE_MODEL, 0, 0, 0, VNT_TRANSLATE, VNT_TRANSFORM_QUEUE);
  cube->Update();
  EXPECT_EQ(cube->dwShadowVertices, 24u);
  cube->SetShadow(0, nullptr, nullptr);
  cube->Transform(VNT_WHOLE_MODEL, 0, 0, 0, VNT_TRANSLATE, 0);
  cube->Update();
  EXPECT_TRUE(cube->bDirty);  // off: nothing rebuilt
}

// A box above a white floor, lit from the side and above: the floor beside
// it, where the volume reaches, turns to the overlay's black; the rest stays.
TEST_F(ModelShadow, DarkensTheFloorInItsShadow) {
  CVantorModel* box = LoadMesh(Box("Crate", {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}),
                               VNT_MODEL_SHADOW | VNT_MODEL_SHOWVOLUME);
  box->dwFlags = VNT_MODEL_SHADOW;
  Overlay overlay(dev());
  const D3DXVECTOR3 light(30, 60, 0);
  box->Transform(VNT_WHOLE_MODEL, 0, 1.5f, 0, VNT_SETPOSITION, 0);
  box->SetShadow(1, &light, &overlay.image);
  box->Update();
  ASSERT_GT(box->dwShadowVertices, 0u);

  BeginFloorScene();
  ASSERT_EQ(box->Draw(nullptr), VNT_OK);
  dev()->EndScene();
  SavePng(Capture(dev()), "model_shadow_floor");

  auto pixel = [&](float x, float z) { return Pixel({x, 0, z}); };
  // The shadow reaches from under the box to about x = -1.55 on the floor.
  EXPECT_EQ(pixel(-1.2f, 0), 0x000000u);
  EXPECT_EQ(pixel(-1.4f, 0.2f), 0x000000u);
  EXPECT_EQ(pixel(-3, 0), 0xFFFFFFu);
  EXPECT_EQ(pixel(2, 0), 0xFFFFFFu);
  EXPECT_EQ(pixel(-1.2f, -1.5f), 0xFFFFFFu);
  EXPECT_EQ(pixel(-1.2f, 1.5f), 0xFFFFFFu);

  // Without a volume nothing is drawn into the stencil; the overlay still is.
  CVantorModel* flat = LoadMesh(Triangle("Flat", false));
  const D3DXVECTOR3 front(0, 0, -10);
  ASSERT_EQ(flat->UpdateShadow(&front), VNT_OK);
  ASSERT_EQ(flat->dwShadowVertices, 0u);
  EXPECT_EQ(flat->DrawShadow(&overlay.image), VNT_OK);

  // The states a shadow draw leaves behind.
  const struct {
    D3DRENDERSTATETYPE state;
    DWORD value;
  } after[] = {{D3DRS_ZWRITEENABLE, TRUE}, {D3DRS_STENCILENABLE, FALSE}, {D3DRS_ALPHABLENDENABLE, FALSE},
               {D3DRS_CULLMODE, D3DCULL_CCW}, {D3DRS_SHADEMODE, D3DSHADE_GOURAUD}};
  dev()->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  box->DrawShadow(&overlay.image);
  for (const auto& a : after) {
    DWORD v = 99;
    dev()->GetRenderState(a.state, &v);
    EXPECT_EQ(v, a.value) << a.state;
  }
  // The overlay is cut to the volume's outline for its own draw only: the
  // caller's scissor test and rectangle come back.
  for (DWORD test : {FALSE, TRUE}) {
    const RECT mine = {3, 4, 500, 400};
    dev()->SetScissorRect(&mine);
    dev()->SetRenderState(D3DRS_SCISSORTESTENABLE, test);
    box->DrawShadow(&overlay.image);
    DWORD v = 99;
    dev()->GetRenderState(D3DRS_SCISSORTESTENABLE, &v);
    EXPECT_EQ(v, test);
    RECT now = {};
    dev()->GetScissorRect(&now);
    EXPECT_EQ(std::memcmp(&now, &mine, sizeof mine), 0);
  }
  dev()->SetRenderState(D3DRS_SCISSORTESTENABLE, FALSE);
}

// The overlay is cut to the volume's rectangle on screen, and the cut must
// keep every pixel the volume counted: the overlay drawn once more over the
// whole screen, on the same stencil counts, finds nothing left to shade.
// Small boxes whose volumes cover little of the screen.
TEST_F(ModelShadow, TheOverlaysCutKeepsAllOfTheShadow) {
  const struct {
    const char* name;
    D3DXVECTOR3 at, light;
  } cases[] = {
      // Far up the floor, lit from behind the eye: volume and shadow high on
      // the screen, where a rectangle turned upside down misses them.
      {"high", {0, 1, 10}, {-15, 20, -30}},
      // One unit ahead of the eye, partly nearer than the near plane; its
      // shadow falls ahead, low on the screen.
      {"near", {0.7f, 7.375f, -9.22f}, {15.7f, 47.375f, -34.22f}},
      // Lit from far ahead: the volume reaches back past the eye.
      {"behind", {2, 3, 2}, {7, 23, 42}},
  };
  Overlay overlay(dev());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CVantorModel* box = LoadMesh(Box(std::string("Small") + c.name, {-0.3f, -0.3f, -0.3f}, {0.3f, 0.3f, 0.3f}));
    box->Transform(VNT_WHOLE_MODEL, c.at.x, c.at.y, c.at.z, VNT_SETPOSITION, 0);
    box->SetShadow(1, &c.light, &overlay.image);
    box->Update();
    ASSERT_GT(box->dwShadowVertices, 0u);

    BeginFloorScene();
    ASSERT_EQ(box->DrawShadow(&overlay.image), VNT_OK);
    dev()->EndScene();
    const ::Frame cut = Capture(dev());
    SavePng(cut, std::string("model_shadow_cut_") + c.name);
    const size_t shaded =
        std::count_if(cut.pixels.begin(), cut.pixels.end(), [](uint32_t p) { return (p & 0xFFFFFF) == 0; });
    EXPECT_GT(shaded, 50u);
    dev()->BeginScene();
    ASSERT_EQ(overlay.image.Draw(nullptr), VNT_OK);
    dev()->EndScene();
    EXPECT_EQ(Differing(cut, Capture(dev())), 0u);
  }
}

// A ray that enters a volume through its open end (the lit face itself) and
// leaves it through a side before reaching the floor counts one less than
// it started with: that is no shadow, not a count wrapped round to 255.
TEST_F(ModelShadow, LeavingTheVolumeMoreOftenThanEnteringIsNoShadow) {
  Mesh roof;
  roof.name = "Roof";
  roof.positions = {{-1, 2, -1}, {1, 2, -1}, {-1, 2, 1}};
  roof.faces = {{0, 1, 2}};
  CVantorModel* m = LoadMesh(roof);
  const D3DXVECTOR3 above(0, 60, 0);
  ASSERT_EQ(m->UpdateShadow(&above), VNT_OK);
  ASSERT_EQ(m->dwShadowVertices, 18u);  // lit from above: its three edges
  Overlay overlay(dev());

  BeginFloorScene();
  EXPECT_EQ(m->DrawShadow(&overlay.image), VNT_OK);  // the volume alone, the roof not drawn
  dev()->EndScene();
  SavePng(Capture(dev()), "model_shadow_open_end");

  // Seen through the roof the ray reaches the floor about 3.3 further on,
  // past the volume's far side: it left once and never entered.
  EXPECT_EQ(Pixel({-0.5f, 2, -0.5f}), 0xFFFFFFu);
  // Beside the roof a ray enters through the near side and meets the floor
  // under the roof inside the volume: shadow.
  EXPECT_EQ(Pixel({-0.5f, 0, -0.5f}), 0x000000u);
}


}  // namespace
