// Lighting and fog against the documented formulas:
//   colour   = Ca (Ga + sum La Atten Spot) + Cd sum Ld (N.L) Atten Spot + Ce
//   Atten    = 1 / (a0 + a1 d + a2 d^2), 0 beyond the range, 1 for directional
//   Spot     = 1 inside theta/2, 0 outside phi/2, else
//              ((rho - cos(phi/2)) / (cos(theta/2) - cos(phi/2)))^falloff
//   specular = Cs sum Ls (N.H)^P Atten Spot
//   fog      = f C + (1 - f) Cfog with f linear, exp or exp2 of the depth.
#include <cmath>
#include <cstring>
#include <vector>

#include "d3d9_fixture.h"

namespace {

D3DCOLORVALUE Col(float r, float g, float b, float a = 1.f) { return {r, g, b, a}; }

D3DCOLORVALUE FromColorValue(D3DCOLOR c) {
  const Rgba x = ToRgba(c);
  return {x.r / 255.f, x.g / 255.f, x.b / 255.f, x.a / 255.f};
}

// A triangle facing the camera (normal (0, 0, -1)) whose corners lie on a
// circle of radius r about the screen centre at depth z: every corner is
// equally far from a point on the axis, so the lit colour is one value.
void CentreTriangle(IDirect3DDevice9* dev, float r, float z) {
  PosNormal v[3];
  for (int i = 0; i < 3; ++i) {
    const float a = 1.5707964f + static_cast<float>(i) * 2.0943952f;
    v[i] = {r * std::cos(a), r * std::sin(a), z, 0.f, 0.f, -1.f};
  }
  // Clockwise on screen: the second corner is on the right.
  std::swap(v[1], v[2]);
  dev->SetFVF(kPosNormalFvf);
  EXPECT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof v[0]), D3D_OK);
}

// A perspective camera at the origin looking along +z, no lighting, fog on
// in colour 0x0080ff.
void FogCamera(IDirect3DDevice9* dev) {
  const D3DMATRIX id = Identity(), proj = PerspectiveFovLH(1.5707964f, 1.f, 1.f, 200.f);
  dev->SetTransform(D3DTS_WORLD, &id);
  dev->SetTransform(D3DTS_VIEW, &id);
  dev->SetTransform(D3DTS_PROJECTION, &proj);
  dev->SetRenderState(D3DRS_LIGHTING, FALSE);
  dev->SetRenderState(D3DRS_FOGENABLE, TRUE);
  dev->SetRenderState(D3DRS_FOGCOLOR, 0xff0080ff);
}

void OrthoCamera(IDirect3DDevice9* dev) {
  const D3DMATRIX id = Identity(), proj = OrthoLH(64, 64, 0, 100);
  dev->SetTransform(D3DTS_WORLD, &id);
  dev->SetTransform(D3DTS_VIEW, &id);
  dev->SetTransform(D3DTS_PROJECTION, &proj);
}

}  // namespace

TEST_F(DeviceTest, LightTypesAttenuationRangeAndSpot) {
  struct Case {
    const char* name;
    D3DLIGHTTYPE type;
    float a0, a1, a2, range, h, theta, phi, falloff;
  } cases[] = {
      {"directional", D3DLIGHT_DIRECTIONAL, 0, 0, 0, 0, 10, 0, 0, 1},
      {"point constant", D3DLIGHT_POINT, 2, 0, 0, 100, 10, 0, 0, 1},
      {"point linear", D3DLIGHT_POINT, 0, 0.05f, 0, 100, 10, 0, 0, 1},
      {"point quadratic", D3DLIGHT_POINT, 0.5f, 0, 0.002f, 100, 10, 0, 0, 1},
      {"point all-zero attenuation", D3DLIGHT_POINT, 0, 0, 0, 100, 10, 0, 0, 1},
      {"point out of range", D3DLIGHT_POINT, 1, 0, 0, 12, 10, 0, 0, 1},
      {"spot inside the inner cone", D3DLIGHT_SPOT, 1, 0, 0, 100, 10, 1.5f, 2.f, 1},
      {"spot in the falloff", D3DLIGHT_SPOT, 1, 0, 0, 100, 10, 0.6f, 1.6f, 1},
      {"spot falloff power", D3DLIGHT_SPOT, 1, 0, 0, 100, 10, 0.6f, 1.6f, 2.5f},
      {"spot outside", D3DLIGHT_SPOT, 1, 0, 0, 100, 10, 0.2f, 0.4f, 1},
  };
  const float r = 8.f, zq = 50.f;
  D3DMATERIAL9 m{};
  m.Diffuse = Col(1.f, 0.5f, 0.25f);
  m.Ambient = Col(0.4f, 0.4f, 0.4f);
  m.Emissive = Col(0.05f, 0.f, 0.f);
  const float ga = 32.f / 255.f;  // global ambient 0xff202020
  for (const Case& c : cases) {
    OrthoCamera(dev_);
    dev_->SetMaterial(&m);
    dev_->SetRenderState(D3DRS_AMBIENT, 0xff202020);
    D3DLIGHT9 l{};
    l.Type = c.type;
    l.Diffuse = Col(0.8f, 0.6f, 0.4f);
    l.Ambient = Col(0.1f, 0.2f, 0.3f);
    l.Position = {0.f, 0.f, zq - c.h};
    l.Direction = {0.f, 0.f, 1.f};
    l.Range = c.range;
    l.Attenuation0 = c.a0;
    l.Attenuation1 = c.a1;
    l.Attenuation2 = c.a2;
    l.Theta = c.theta;
    l.Phi = c.phi;
    l.Falloff = c.falloff;
    ASSERT_EQ(dev_->SetLight(3, &l), D3D_OK);
    dev_->LightEnable(3, TRUE);
    ClearTo(0xff000000);
    CentreTriangle(dev_, r, zq);

    const float d = std::sqrt(r * r + c.h * c.h);
    float nl = 1.f, atten = 1.f, spot = 1.f;
    if (c.type != D3DLIGHT_DIRECTIONAL) {
      nl = c.h / d;
      const bool zero = c.a0 == 0 && c.a1 == 0 && c.a2 == 0;
      atten = d > c.range ? 0.f : zero ? 1.f : 1.f / (c.a0 + c.a1 * d + c.a2 * d * d);
    }
    if (c.type == D3DLIGHT_SPOT) {
      const float rho = c.h / d, ct = std::cos(c.theta / 2), cp = std::cos(c.phi / 2);
      spot = rho > ct ? 1.f : rho <= cp ? 0.f : std::pow((rho - cp) / (ct - cp), c.falloff);
    }
    const float k = atten * spot;
    const float out[3] = {0.4f * (ga + 0.1f * k) + 1.f * 0.8f * nl * k + 0.05f,
                          0.4f * (ga + 0.2f * k) + 0.5f * 0.6f * nl * k,
                          0.4f * (ga + 0.3f * k) + 0.25f * 0.4f * nl * k};
    EXPECT_TRUE(Near(At(32, 32), Expect(out[0], out[1], out[2]), 2)) << c.name;
  }
}

TEST_F(DeviceTest, SpecularHalfwayVector) {
  OrthoCamera(dev_);
  D3DMATERIAL9 m{};
  m.Specular = Col(1.f, 1.f, 1.f);
  m.Power = 10.f;
  dev_->SetMaterial(&m);
  dev_->SetRenderState(D3DRS_SPECULARENABLE, TRUE);
  dev_->SetRenderState(D3DRS_LOCALVIEWER, FALSE);
  // Light from above and in front at 40 degrees off the normal.
  const float a = 40.f * 3.14159265f / 180.f;
  D3DLIGHT9 l{};
  l.Type = D3DLIGHT_DIRECTIONAL;
  l.Diffuse = Col(0.f, 0.f, 0.f);
  l.Specular = Col(1.f, 0.5f, 0.25f);
  l.Direction = {0.f, -std::sin(a), std::cos(a)};
  dev_->SetLight(0, &l);
  dev_->LightEnable(0, TRUE);
  ClearTo(0xff000000);
  CentreTriangle(dev_, 8.f, 50.f);
  // L = (0, sin a, -cos a); the viewer is far along -z.
  const float hx = 0.f, hy = std::sin(a), hz = -std::cos(a) - 1.f;
  const float len = std::sqrt(hx * hx + hy * hy + hz * hz);
  const float s = std::pow(-hz / len, 10.f);
  EXPECT_TRUE(Near(At(32, 32), Expect(s, 0.5f * s, 0.25f * s), 2));
  dev_->SetRenderState(D3DRS_SPECULARENABLE, FALSE);
  ClearTo(0xff000000);
  CentreTriangle(dev_, 8.f, 50.f);
  EXPECT_TRUE(Near(At(32, 32), Expect(0, 0, 0), 1));
}

// Material colours may come from the vertex colours.
TEST_F(DeviceTest, MaterialSources) {
  struct V {
    float x, y, z, nx, ny, nz;
    D3DCOLOR diffuse;
  };
  OrthoCamera(dev_);
  D3DMATERIAL9 m{};
  m.Diffuse = Col(0.2f, 0.2f, 0.2f);
  m.Ambient = Col(0.f, 0.f, 0.f);
  dev_->SetMaterial(&m);
  D3DLIGHT9 l{};
  l.Type = D3DLIGHT_DIRECTIONAL;
  l.Diffuse = Col(1.f, 1.f, 1.f);
  l.Ambient = Col(1.f, 1.f, 1.f);
  l.Direction = {0.f, 0.f, 1.f};
  dev_->SetLight(0, &l);
  dev_->LightEnable(0, TRUE);
  const V v[3] = {{-8, 8, 10, 0, 0, -1, 0xff804020}, {8, 8, 10, 0, 0, -1, 0xff804020}, {0, -8, 10, 0, 0, -1, 0xff804020}};
  struct Case {
    DWORD diffuseSrc, ambientSrc, colorVertex;
    Rgba want;
  } cases[] = {
      {D3DMCS_COLOR1, D3DMCS_MATERIAL, TRUE, ToRgba(0xff804020)},
      {D3DMCS_MATERIAL, D3DMCS_MATERIAL, TRUE, Expect(0.2f, 0.2f, 0.2f)},
      {D3DMCS_COLOR1, D3DMCS_MATERIAL, FALSE, Expect(0.2f, 0.2f, 0.2f)},
      {D3DMCS_MATERIAL, D3DMCS_COLOR1, TRUE, Expect(0.2f + 128 / 255.f, 0.2f + 64 / 255.f, 0.2f + 32 / 255.f)},
      {D3DMCS_COLOR2, D3DMCS_MATERIAL, TRUE, Expect(0.2f, 0.2f, 0.2f)},  // no specular colour: the material
  };
  dev_->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE);
  for (const Case& c : cases) {
    dev_->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, c.diffuseSrc);
    dev_->SetRenderState(D3DRS_AMBIENTMATERIALSOURCE, c.ambientSrc);
    dev_->SetRenderState(D3DRS_COLORVERTEX, c.colorVertex);
    ClearTo(0xff000000);
    ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof v[0]), D3D_OK);
    EXPECT_TRUE(Near(At(32, 30), c.want, 2)) << c.diffuseSrc << " " << c.ambientSrc << " " << c.colorVertex;
  }
}

// Every material colour may come from either vertex colour: Ca, Cd, Cs
// and Ce are vertex colour 1 (the diffuse one) or 2 (the specular one) as
// their source says, and the material's own colour when the source is the
// material or names a colour the vertex does not have. Lit head-on (N.L and
// N.H are 1), the colour is Ca (Ga + La) + Cd Ld + Ce + Cs Ls.
TEST_F(DeviceTest, MaterialSourcesFromBothVertexColours) {
  struct V {
    float x, y, z, nx, ny, nz;
    D3DCOLOR c[2];  // as many as the format has, diffuse first
  };
  OrthoCamera(dev_);
  dev_->SetRenderState(D3DRS_COLORVERTEX, TRUE);
  dev_->SetRenderState(D3DRS_SPECULARENABLE, TRUE);
  dev_->SetRenderState(D3DRS_LOCALVIEWER, FALSE);
  auto draw = [&](DWORD colours, D3DCOLOR diffuse, D3DCOLOR specular) {
    V v[3];
    const float corner[3][2] = {{-8, 8}, {8, 8}, {0, -8}};
    for (int i = 0; i < 3; ++i) {
      v[i] = {corner[i][0], corner[i][1], 10, 0, 0, -1, {0, 0}};
      int n = 0;
      if (colours & D3DFVF_DIFFUSE) v[i].c[n++] = diffuse;
      if (colours & D3DFVF_SPECULAR) v[i].c[n++] = specular;
    }
    const DWORD fvf = D3DFVF_XYZ | D3DFVF_NORMAL | colours;
    dev_->SetFVF(fvf);
    ClearTo(0xff000000);
    const UINT stride = 24 + 4 * ((colours & D3DFVF_DIFFUSE ? 1 : 0) + (colours & D3DFVF_SPECULAR ? 1 : 0));
    std::vector<uint8_t> bytes(3 * stride);
    for (int i = 0; i < 3; ++i) std::memcpy(&bytes[i * stride], &v[i], stride);
    ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, bytes.data(), stride), D3D_OK);
  };

  // Ambient from colour 1 and emissive from colour 2, a red and green
  // vertex under white global ambient and no light: yellow.
  {
    D3DMATERIAL9 m{};
    dev_->SetMaterial(&m);
    dev_->SetRenderState(D3DRS_AMBIENT, 0xffffffff);
    dev_->SetRenderState(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_COLOR1);
    dev_->SetRenderState(D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_COLOR2);
    draw(D3DFVF_DIFFUSE | D3DFVF_SPECULAR, 0xffff0000, 0xff00ff00);
    EXPECT_EQ(Pixel(32, 30) & 0xffffff, 0xffff00u);
  }

  const D3DCOLOR vd = 0xff996633, vs = 0xff3366cc;
  D3DMATERIAL9 m{};
  m.Ambient = Col(0.3f, 0.1f, 0.5f);
  m.Diffuse = Col(0.1f, 0.4f, 0.2f);
  m.Specular = Col(0.5f, 0.3f, 0.1f);
  m.Emissive = Col(0.1f, 0.2f, 0.05f);
  m.Power = 8.f;
  dev_->SetMaterial(&m);
  dev_->SetRenderState(D3DRS_AMBIENT, 0xff404040);
  D3DLIGHT9 l{};
  l.Type = D3DLIGHT_DIRECTIONAL;
  l.Diffuse = Col(0.5f, 0.5f, 0.5f);
  l.Specular = Col(0.4f, 0.4f, 0.4f);
  l.Ambient = Col(0.25f, 0.25f, 0.25f);
  l.Direction = {0.f, 0.f, 1.f};
  dev_->SetLight(0, &l);
  dev_->LightEnable(0, TRUE);
  const float ga = 64 / 255.f;
  const DWORD formats[] = {0, D3DFVF_DIFFUSE, D3DFVF_SPECULAR, D3DFVF_DIFFUSE | D3DFVF_SPECULAR};
  const DWORD sources[] = {D3DMCS_MATERIAL, D3DMCS_COLOR1, D3DMCS_COLOR2};
  for (DWORD colours : formats)
    for (DWORD amb : sources)
      for (DWORD dif : sources)
        for (DWORD spe : sources)
          for (DWORD emi : sources) {
            dev_->SetRenderState(D3DRS_AMBIENTMATERIALSOURCE, amb);
            dev_->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, dif);
            dev_->SetRenderState(D3DRS_SPECULARMATERIALSOURCE, spe);
            dev_->SetRenderState(D3DRS_EMISSIVEMATERIALSOURCE, emi);
            draw(colours, vd, vs);
            auto pick = [&](DWORD src, const D3DCOLORVALUE& own) {
              if (src == D3DMCS_COLOR1 && (colours & D3DFVF_DIFFUSE)) return FromColorValue(vd);
              if (src == D3DMCS_COLOR2 && (colours & D3DFVF_SPECULAR)) return FromColorValue(vs);
              return own;
            };
            const D3DCOLORVALUE ca = pick(amb, m.Ambient), cd = pick(dif, m.Diffuse), cs = pick(spe, m.Specular),
                                ce = pick(emi, m.Emissive);
            auto channel = [&](float a, float d, float s, float e) {
              return std::fmin(a * (ga + 0.25f) + d * 0.5f + e, 1.f) + std::fmin(s * 0.4f, 1.f);
            };
            const Rgba want = Expect(channel(ca.r, cd.r, cs.r, ce.r), channel(ca.g, cd.g, cs.g, ce.g),
                                     channel(ca.b, cd.b, cs.b, ce.b));
            ASSERT_TRUE(Near(At(32, 30), want, 2)) << "colours " << colours << " sources: ambient " << amb
                                                   << " diffuse " << dif << " specular " << spe << " emissive "
                                                   << emi;
          }
}

// At most eight lights shine at once: the enabled ones with the lowest
// indices.
TEST_F(DeviceTest, MoreThanEightLights) {
  OrthoCamera(dev_);
  D3DMATERIAL9 m{};
  m.Diffuse = Col(1.f, 1.f, 1.f);
  dev_->SetMaterial(&m);
  D3DLIGHT9 l{};
  l.Type = D3DLIGHT_DIRECTIONAL;
  l.Direction = {0.f, 0.f, 1.f};
  for (DWORD i = 0; i < 9; ++i) {
    l.Diffuse = i == 8 ? Col(0.f, 0.f, 0.5f) : Col(0.1f, 0.f, 0.f);
    dev_->SetLight(i * 10, &l);
    dev_->LightEnable(i * 10, TRUE);
  }
  ClearTo(0xff000000);
  CentreTriangle(dev_, 8.f, 10.f);
  EXPECT_TRUE(Near(At(32, 32), Expect(0.8f, 0.f, 0.f), 2));
  BOOL on = FALSE;
  dev_->GetLightEnable(80, &on);
  EXPECT_TRUE(on);
  dev_->LightEnable(0, FALSE);  // the ninth moves up
  ClearTo(0xff000000);
  CentreTriangle(dev_, 8.f, 10.f);
  EXPECT_TRUE(Near(At(32, 32), Expect(0.7f, 0.f, 0.5f), 2));
}

// LightEnable of an index never set makes the documented default light:
// white, directional, pointing along +z.
TEST_F(DeviceTest, DefaultLight) {
  D3DLIGHT9 l;
  EXPECT_EQ(dev_->GetLight(5, &l), D3DERR_INVALIDCALL);
  ASSERT_EQ(dev_->LightEnable(5, TRUE), D3D_OK);
  ASSERT_EQ(dev_->GetLight(5, &l), D3D_OK);
  EXPECT_EQ(l.Type, D3DLIGHT_DIRECTIONAL);
  EXPECT_FLOAT_EQ(l.Diffuse.r, 1.f);
  EXPECT_FLOAT_EQ(l.Direction.z, 1.f);
}

TEST_F(DeviceTest, FogModes) {
  const float start = 10.f, end = 60.f, density = 0.03f;
  const float C[3] = {1.f, 1.f, 1.f}, F[3] = {0.f, 0.5f, 1.f};
  struct Case {
    const char* name;
    bool table;
    DWORD mode;
    bool range;
  } cases[] = {
      {"table linear", true, D3DFOG_LINEAR, false}, {"table exp", true, D3DFOG_EXP, false},
      {"table exp2", true, D3DFOG_EXP2, false},     {"vertex linear", false, D3DFOG_LINEAR, false},
      {"vertex exp", false, D3DFOG_EXP, false},     {"vertex exp2", false, D3DFOG_EXP2, false},
      {"vertex range", false, D3DFOG_LINEAR, true},
  };
  FogCamera(dev_);
  dev_->SetRenderState(D3DRS_FOGSTART, Bits(start));
  dev_->SetRenderState(D3DRS_FOGEND, Bits(end));
  dev_->SetRenderState(D3DRS_FOGDENSITY, Bits(density));
  for (const Case& c : cases) {
    for (float z : {20.f, 45.f}) {
      dev_->SetRenderState(D3DRS_FOGTABLEMODE, c.table ? c.mode : static_cast<DWORD>(D3DFOG_NONE));
      dev_->SetRenderState(D3DRS_FOGVERTEXMODE, c.table ? static_cast<DWORD>(D3DFOG_NONE) : c.mode);
      dev_->SetRenderState(D3DRS_RANGEFOGENABLE, c.range);
      ClearTo(0xff000000);
      // Corners equally far from the eye, at depth z.
      const float r = z * 0.3f;
      const PosColor v[3] = {{0.f, r, z, 0xffffffff}, {r * 0.8660254f, -r * 0.5f, z, 0xffffffff},
                             {-r * 0.8660254f, -r * 0.5f, z, 0xffffffff}};
      dev_->SetFVF(kPosColorFvf);
      ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof v[0]), D3D_OK);
      const float d = c.range ? std::sqrt(z * z + r * r) : z;
      float f = c.mode == D3DFOG_LINEAR ? (end - d) / (end - start)
                : c.mode == D3DFOG_EXP  ? std::exp(-d * density)
                                        : std::exp(-(d * density) * (d * density));
      f = std::fmin(std::fmax(f, 0.f), 1.f);
      const int tolerance = c.range ? 3 : 2;  // range fog varies across the face
      EXPECT_TRUE(Near(At(32, 32), Expect(f * C[0] + (1 - f) * F[0], f * C[1] + (1 - f) * F[1], f * C[2] + (1 - f) * F[2]),
                       tolerance))
          << c.name << " at " << z;
    }
  }
}

// Linear fog whose start and end are the same distance fogs everything,
// nearer than that distance too, in table and in vertex fog; fog that
// starts beyond its end still follows (end - d) / (end - start): fogged
// nearer than its end, clear beyond its start. Small triangles side by
// side, each flat at its depth: under a perspective camera nearer, at and
// beyond those distances; under no transform at all (the depth is z) far
// nearer.
TEST_F(DeviceTest, LinearFogStartingAtOrBeyondItsEnd) {
  struct Depth {
    float z, factor;  // 1 clear, 0 all fog
  };
  struct Case {
    const char* name;
    bool table, perspective;
    float start, end;
    std::vector<Depth> depths;
  } cases[] = {
      {"table", true, true, 30.f, 30.f, {{15.f, 0.f}, {30.f, 0.f}, {45.f, 0.f}}},
      {"vertex", false, true, 30.f, 30.f, {{15.f, 0.f}, {30.f, 0.f}, {45.f, 0.f}}},
      {"vertex, untransformed", false, false, 512.f, 512.f, {{0.1f, 0.f}, {1.f, 0.f}}},
      {"table, untransformed", true, false, 512.f, 512.f, {{0.1f, 0.f}, {1.f, 0.f}}},
      {"table, start beyond end", true, true, 60.f, 30.f, {{15.f, 0.f}, {45.f, 0.5f}, {75.f, 1.f}}},
      {"vertex, start beyond end", false, true, 60.f, 30.f, {{15.f, 0.f}, {45.f, 0.5f}, {75.f, 1.f}}},
  };
  dev_->SetFVF(kPosColorFvf);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FogCamera(dev_);
    if (!c.perspective) {
      const D3DMATRIX id = Identity();
      dev_->SetTransform(D3DTS_PROJECTION, &id);
    }
    dev_->SetRenderState(D3DRS_FOGTABLEMODE, c.table ? D3DFOG_LINEAR : D3DFOG_NONE);
    dev_->SetRenderState(D3DRS_FOGVERTEXMODE, c.table ? D3DFOG_NONE : D3DFOG_LINEAR);
    dev_->SetRenderState(D3DRS_FOGSTART, Bits(c.start));
    dev_->SetRenderState(D3DRS_FOGEND, Bits(c.end));
    ClearTo(0xff000000);
    // Screen columns 8, 32, 56, ...
    for (size_t k = 0; k < c.depths.size(); ++k) {
      const float z = c.depths[k].z, scale = c.perspective ? z : 1.f;
      const float cx = (static_cast<float>(8 + 24 * k) + 0.5f - 32.f) / 32.f * scale, r = 0.05f * scale;
      const PosColor v[3] = {{cx, r, z, 0xffffffff}, {cx + r, -r, z, 0xffffffff}, {cx - r, -r, z, 0xffffffff}};
      ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof v[0]), D3D_OK);
    }
    // White under the fog colour (0, 0.5, 1).
    for (size_t k = 0; k < c.depths.size(); ++k) {
      const float f = c.depths[k].factor;
      EXPECT_TRUE(Near(At(static_cast<int>(8 + 24 * k), 32), Expect(f, f + (1 - f) * 0.5f, 1.f), 2))
          << "depth " << c.depths[k].z;
    }
  }
}

// Pre-transformed vertices: table fog reads their z under a projection
// that is not perspective; without a fog mode the factor is the specular
// alpha.
TEST_F(DeviceTest, FogOfPretransformedVertices) {
  struct V {
    float x, y, z, rhw;
    D3DCOLOR diffuse, specular;
  };
  dev_->SetRenderState(D3DRS_FOGENABLE, TRUE);
  dev_->SetRenderState(D3DRS_FOGCOLOR, 0xff000000);
  dev_->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR);
  auto quad = [&](float z, D3DCOLOR spec) {
    const V v[4] = {{-0.5f, -0.5f, z, 1, 0xffffffff, spec}, {7.5f, -0.5f, z, 1, 0xffffffff, spec},
                    {-0.5f, 7.5f, z, 1, 0xffffffff, spec}, {7.5f, 7.5f, z, 1, 0xffffffff, spec}};
    ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof v[0]), D3D_OK);
  };
  ClearTo(0xff000000);
  quad(0.5f, 0x40000000);
  EXPECT_TRUE(Near(At(3, 3), Expect(0.25f, 0.25f, 0.25f), 2));
  dev_->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR);  // start 0, end 1
  ClearTo(0xff000000);
  quad(0.25f, 0xff000000);
  EXPECT_TRUE(Near(At(3, 3), Expect(0.75f, 0.75f, 0.75f), 2));
}
