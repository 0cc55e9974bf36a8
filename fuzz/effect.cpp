// Effect and stage files through D3DXCreateEffectFromFileA on the offscreen
// device: the compile, the error text, the reads the stage loader makes, a
// read of every name in the file, and each valid technique's passes applied
// and drawn with, as the engine draws its models.
#include <d3dx9.h>

#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "fuzz_device.h"

namespace {

using fuzz::Device;

struct Vertex {  // the engine's vertex: position, normal, colour, one uv
  float x, y, z, nx, ny, nz;
  D3DCOLOR color;
  float u, v;
};
constexpr DWORD kVertexFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// The stage settings the game reads, by the getter it uses.
const char* const kStageInts[] = {"MapWidth", "MapHeight", "iAmmo", "iMissile", "iEnemyCount", "iTree"};
const char* const kStageFloats[] = {"fWaterLevel", "FogLevel"};
const char* const kStageVectors[] = {"PlayerPos", "HillHeight", "HillHeightFactor1", "HillHeightFactor2", "HillLevel",
                                     "FogColor",  "SunPos",     "SunColor",          "SunPower",          "SkyColor"};
const char* const kStageBools[] = {"DynamicWater", "DynamicLighting", "Night"};

constexpr UINT kMaxEnemies = 1u << 16;  // more than any array the compiler takes
constexpr size_t kMaxNames = 64;
constexpr int kMaxTechniques = 16;
constexpr UINT kMaxPasses = 8;

IDirect3DTexture9* Texture() {
  static IDirect3DTexture9* texture = [] {
    IDirect3DTexture9* t = nullptr;
    if (FAILED(Device()->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr))) std::abort();
    return t;
  }();
  return texture;
}

void ReadStageSettings(ID3DXEffect* e) {
  INT n = 0;
  FLOAT f = 0;
  BOOL b = FALSE;
  D3DXVECTOR4 v;
  for (const char* name : kStageInts) e->GetInt(name, &n);
  for (const char* name : kStageFloats) e->GetFloat(name, &f);
  for (const char* name : kStageVectors) e->GetVector(name, &v);
  for (const char* name : kStageBools) e->GetBool(name, &b);
  INT enemies = 0;
  if (SUCCEEDED(e->GetInt("iEnemyCount", &enemies)) && enemies > 0) {
    std::vector<D3DXVECTOR4> list(static_cast<UINT>(enemies) < kMaxEnemies ? enemies : kMaxEnemies);
    e->GetVectorArray("Enemies", list.data(), static_cast<UINT>(list.size()));
  }
  D3DXVECTOR4 colours[4];
  e->GetVectorArray("HillColorFactor", colours, 4);
}

// Every getter on every name: outputs are exact-size heap arrays.
void ReadName(ID3DXEffect* e, const std::string& name) {
  D3DXHANDLE h = e->GetParameterByName(nullptr, name.c_str());
  e->GetTechniqueByName(name.c_str());
  for (D3DXHANDLE p : {h, static_cast<D3DXHANDLE>(name.c_str())}) {
    BOOL b;
    INT n;
    FLOAT f;
    D3DXVECTOR4 v;
    e->GetBool(p, &b);
    e->GetInt(p, &n);
    e->GetFloat(p, &f);
    e->GetVector(p, &v);
    for (UINT count : {1u, 3u, 17u}) {
      std::vector<D3DXVECTOR4> vectors(count);
      std::vector<FLOAT> floats(count);
      std::vector<INT> ints(count);
      e->GetVectorArray(p, vectors.data(), count);
      e->GetFloatArray(p, floats.data(), count);
      e->GetIntArray(p, ints.data(), count);
    }
    if (SUCCEEDED(e->SetTexture(p, Texture()))) {
      IDirect3DBaseTexture9* t = nullptr;
      FUZZ_CHECK(SUCCEEDED(e->GetTexture(p, &t)) && t == Texture());
      t->Release();
    }
  }
}

void Draw() {
  static const Vertex kTriangle[3] = {
      {-0.5f, -0.5f, 0.5f, 0, 0, -1, 0xffff0000, 0, 1},
      {0.0f, 0.5f, 0.5f, 0, 0, -1, 0xff00ff00, 0.5f, 0},
      {0.5f, -0.5f, 0.5f, 0, 0, -1, 0xff0000ff, 1, 1},
  };
  IDirect3DDevice9* d = Device();
  d->SetFVF(kVertexFvf);
  d->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, kTriangle, sizeof(Vertex));
}

void RunTechniques(ID3DXEffect* e) {
  IDirect3DDevice9* d = Device();
  d->BeginScene();
  D3DXHANDLE t = nullptr;
  for (int i = 0; i < kMaxTechniques; ++i) {
    if (FAILED(e->FindNextValidTechnique(t, &t)) || !t) break;
    FUZZ_CHECK(SUCCEEDED(e->SetTechnique(t)));
    UINT passes = 0;
    if (FAILED(e->Begin(&passes, 0))) continue;
    for (UINT p = 0; p < passes && p < kMaxPasses; ++p) {
      if (FAILED(e->BeginPass(p))) continue;
      Draw();
      e->CommitChanges();
      Draw();
      e->EndPass();
    }
    e->End();
  }
  d->EndScene();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string file = fuzz::WriteInput("Effect.fx", data, size);
  ID3DXEffect* effect = nullptr;
  LPD3DXBUFFER errors = nullptr;
  const HRESULT hr =
      D3DXCreateEffectFromFileA(Device(), file.c_str(), nullptr, nullptr, 0, nullptr, &effect, &errors);
  FUZZ_CHECK(SUCCEEDED(hr) == (effect != nullptr));
  FUZZ_CHECK(SUCCEEDED(hr) == (errors == nullptr));
  if (errors) {
    // The error text is one zero-terminated line inside its buffer.
    const char* text = static_cast<const char*>(errors->GetBufferPointer());
    const DWORD n = errors->GetBufferSize();
    FUZZ_CHECK(n > 0 && strnlen(text, n) == n - 1);
    errors->Release();
  }
  if (!effect) return 0;
  ReadStageSettings(effect);
  for (const std::string& name : fuzz::Identifiers(data, size, kMaxNames)) ReadName(effect, name);
  RunTechniques(effect);
  effect->Release();
  return 0;
}
