// The game's effect and stage files, and what the two effects draw.
#include <dirent.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "effect_fixture.h"

namespace {

const std::string kData = std::string(KORRIN_SOURCE_DIR) + "/data";

class GameEffectTest : public EffectTest {
 protected:
  EffectPtr Load(const std::string& file) {
    CompileResult r = CompileFile(kData + "/" + file);
    EXPECT_EQ(r.hr, D3D_OK) << file << "\n" << r.errors;
    return std::move(r.effect);
  }

  // As the model loader makes an effect current.
  static void UseFirstValidTechnique(ID3DXEffect* fx) {
    D3DXHANDLE t = nullptr;
    ASSERT_EQ(fx->FindNextValidTechnique(nullptr, &t), D3D_OK);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(fx->SetTechnique(t), D3D_OK);
  }

  // Draws one triangle around the screen's centre through every pass of the
  // effect, as a model draws a subset.
  template <typename Vertex>
  static void DrawThrough(ID3DXEffect* fx, const Vertex (&v)[3], DWORD fvf) {
    UINT passes = 0;
    ASSERT_EQ(fx->Begin(&passes, 0), D3D_OK);
    dev()->SetFVF(fvf);
    for (UINT p = 0; p < passes; ++p) {
      ASSERT_EQ(fx->Pass(p), D3D_OK);
      ASSERT_EQ(dev()->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof v[0]), D3D_OK);
    }
    ASSERT_EQ(fx->End(), D3D_OK);
  }

  static void SetCamera() {
    D3DXMATRIX id, proj;
    D3DXMatrixIdentity(&id);
    D3DXMatrixPerspectiveFovLH(&proj, 1.5707964f, 640.f / 480.f, 1.f, 100.f);
    dev()->SetTransform(D3DTS_WORLD, &id);
    dev()->SetTransform(D3DTS_VIEW, &id);
    dev()->SetTransform(D3DTS_PROJECTION, &proj);
  }
};

TEST_F(GameEffectTest, TheGameEffectsCompileWithAValidTechnique) {
  for (const char* file : {"Effect/Effect0.fx", "Effect/CubeMapping.fx"}) {
    EffectPtr fx = Load(file);
    ASSERT_NE(fx, nullptr) << file;
    UseFirstValidTechnique(fx.get());
  }
  EffectPtr cube = Load("Effect/CubeMapping.fx");
  ASSERT_NE(cube, nullptr);
  EXPECT_NE(cube->GetParameterByName(nullptr, "texCubeMap"), nullptr);
}

// Whatever stage files the data holds compile, as the stage loader needs.
TEST_F(GameEffectTest, TheStageFilesCompile) {
  DIR* d = opendir((kData + "/Stage").c_str());
  ASSERT_NE(d, nullptr) << "no stage files in data/Stage";
  std::vector<std::string> names;
  while (dirent* e = readdir(d)) {
    const std::string n = e->d_name;
    if (n.size() > 4 && n.compare(n.size() - 4, 4, ".stg") == 0) names.push_back(n);
  }
  closedir(d);
  for (const std::string& n : names) {
    CompileResult r = CompileFile(kData + "/Stage/" + n);
    EXPECT_EQ(r.hr, D3D_OK) << n << "\n" << r.errors;
  }
}

struct PosNormal {
  float x, y, z, nx, ny, nz;
};

// The camera-space reflection vector of the centre pixel picks the cube
// face; the reflection follows the documented R = 2 (E.N) N - E, with E the
// unit vector from the surface point toward the eye.
TEST_F(GameEffectTest, CubeMappingShowsTheReflectedFace) {
  EffectPtr fx = Load("Effect/CubeMapping.fx");
  ASSERT_NE(fx, nullptr);
  UseFirstValidTechnique(fx.get());

  IDirect3DCubeTexture9* cube = nullptr;
  ASSERT_EQ(dev()->CreateCubeTexture(8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube, nullptr), D3D_OK);
  // Face colours, in face order +X, -X, +Y, -Y, +Z, -Z.
  const D3DCOLOR faces[6] = {0xffff0000, 0xff00ffff, 0xff00ff00, 0xffff00ff, 0xff0000ff, 0xffffff00};
  for (int f = 0; f < 6; ++f) {
    D3DLOCKED_RECT lr;
    ASSERT_EQ(cube->LockRect(static_cast<D3DCUBEMAP_FACES>(f), 0, &lr, nullptr, 0), D3D_OK);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) std::memcpy(static_cast<BYTE*>(lr.pBits) + y * lr.Pitch + x * 4, &faces[f], 4);
    cube->UnlockRect(static_cast<D3DCUBEMAP_FACES>(f), 0);
  }
  ASSERT_EQ(fx->SetTexture("texCubeMap", cube), D3D_OK);
  // What the model sets before it draws: no lighting (flags 0) and its own
  // material texture, which the effect replaces for the draw only.
  dev()->SetRenderState(D3DRS_LIGHTING, FALSE);
  dev()->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  dev()->SetTexture(0, nullptr);
  SetCamera();

  const float normals[][3] = {{0, 0, -1}, {1, 0, -1}, {-1, 0, -1}, {0, 1, -1}, {0, -1, -1}, {1, 0, 0}};
  for (const auto& n : normals) {
    const float l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    const D3DXVECTOR3 N(n[0] / l, n[1] / l, n[2] / l), E(0, 0, -1);
    const D3DXVECTOR3 R = 2.f * D3DXVec3Dot(&E, &N) * N - E;
    const float ax = std::fabs(R.x), ay = std::fabs(R.y), az = std::fabs(R.z);
    const int face = ax >= ay && ax >= az ? (R.x > 0 ? 0 : 1) : ay >= az ? (R.y > 0 ? 2 : 3) : (R.z > 0 ? 4 : 5);

    const PosNormal v[3] = {{-0.5f, 0.5f, 10.f, N.x, N.y, N.z},
                            {0.5f, 0.5f, 10.f, N.x, N.y, N.z},
                            {0.f, -0.5f, 10.f, N.x, N.y, N.z}};
    device_->Clear(0xff000000);
    ASSERT_EQ(dev()->BeginScene(), D3D_OK);
    DrawThrough(fx.get(), v, D3DFVF_XYZ | D3DFVF_NORMAL);
    ASSERT_EQ(dev()->EndScene(), D3D_OK);
    EXPECT_EQ(device_->Pixel(320, 240), faces[face] & 0xffffff) << "normal " << n[0] << "," << n[1] << "," << n[2];
  }
  // After the draw the device is as before it.
  DWORD tci = 0xdeadbeef;
  dev()->GetTextureStageState(0, D3DTSS_TEXCOORDINDEX, &tci);
  EXPECT_EQ(tci, 0u);
  IDirect3DBaseTexture9* bound = reinterpret_cast<IDirect3DBaseTexture9*>(1);
  dev()->GetTexture(0, &bound);
  EXPECT_EQ(bound, nullptr);

  fx.reset();
  EXPECT_EQ(cube->Release(), 0u);
}

struct PosNormalTex {
  float x, y, z, nx, ny, nz, u, v;
};

// Effect0: the material texture times the lit diffuse colour, with normals
// normalised though the model is scaled: diffuse = light x material x N.L.
TEST_F(GameEffectTest, Effect0LightsTheTexturedModel) {
  EffectPtr fx = Load("Effect/Effect0.fx");
  ASSERT_NE(fx, nullptr);
  UseFirstValidTechnique(fx.get());

  IDirect3DTexture9* tex = nullptr;
  ASSERT_EQ(dev()->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr), D3D_OK);
  const D3DCOLOR texel = 0xff80c0ff;
  D3DLOCKED_RECT lr;
  ASSERT_EQ(tex->LockRect(0, &lr, nullptr, 0), D3D_OK);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) std::memcpy(static_cast<BYTE*>(lr.pBits) + y * lr.Pitch + x * 4, &texel, 4);
  tex->UnlockRect(0);

  SetCamera();
  D3DXMATRIX world;
  D3DXMatrixScaling(&world, 0.25f, 0.25f, 0.25f);
  dev()->SetTransform(D3DTS_WORLD, &world);
  dev()->SetRenderState(D3DRS_LIGHTING, FALSE);  // the effect turns it on
  dev()->SetRenderState(D3DRS_AMBIENT, 0);
  dev()->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  D3DMATERIAL9 m{};
  m.Diffuse = {1.f, 1.f, 1.f, 1.f};
  dev()->SetMaterial(&m);
  D3DLIGHT9 light{};
  light.Type = D3DLIGHT_DIRECTIONAL;
  light.Diffuse = {0.5f, 0.5f, 0.5f, 1.f};
  light.Direction = {0.f, 0.f, 1.f};
  dev()->SetLight(0, &light);
  dev()->LightEnable(0, TRUE);
  dev()->SetTexture(0, tex);

  const PosNormalTex v[3] = {{-4.f, 4.f, 40.f, 0, 0, -1, 0, 0},
                             {4.f, 4.f, 40.f, 0, 0, -1, 1, 0},
                             {0.f, -4.f, 40.f, 0, 0, -1, 0.5f, 1}};
  device_->Clear(0xff000000);
  ASSERT_EQ(dev()->BeginScene(), D3D_OK);
  DrawThrough(fx.get(), v, D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1);
  ASSERT_EQ(dev()->EndScene(), D3D_OK);

  const D3DCOLOR got = device_->Pixel(320, 240);
  const int want[3] = {0x80 / 2, 0xc0 / 2, 0xff / 2};
  const int have[3] = {static_cast<int>((got >> 16) & 0xff), static_cast<int>((got >> 8) & 0xff),
                       static_cast<int>(got & 0xff)};
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(have[c], want[c], 2) << "channel " << c << " of " << std::hex << got;

  DWORD lighting = 0xdeadbeef;
  dev()->GetRenderState(D3DRS_LIGHTING, &lighting);
  EXPECT_EQ(lighting, static_cast<DWORD>(FALSE));
  dev()->LightEnable(0, FALSE);
  dev()->SetTexture(0, nullptr);
  tex->Release();
}

}  // namespace
