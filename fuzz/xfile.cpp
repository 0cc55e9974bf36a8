// .x models as the programs load them, on the offscreen device: the
// engine's model loads the file (frame hierarchy through its allocator,
// bones, skinning in each of its three methods, bounding sphere, whole
// mesh), then moves, animates, draws it and builds its shadow volume; the
// whole-mesh loader runs once more with every output asked for and checked.
#include <d3dx9.h>

#include <cstring>
#include <string>

#include "../platform/d3dx9/xfile/xfile.h"
#include "VantorModel.h"
#include "VantorTextures.h"
#include "fuzz_support.h"
#include "fuzz_device.h"

namespace {

using fuzz::Device;

// The texture table the model looks its material textures up in: empty,
// so that every name from the file is searched for and not found.
CVantorTextures* Textures() {
  static CVantorTextures* textures = [] {
    auto* t = new CVantorTextures;
    t->Initialize(Device(), 4);
    return t;
  }();
  return textures;
}

void Model(const std::string& file, DWORD flags) {
  CVantorModel model;
  model.SetDevice(Device());
  if (model.LoadModel(file.c_str(), Textures(), nullptr, flags) == VNT_OK) {
    model.Transform("V_WholeModel", 0.5f, 0.f, 0.25f, VNT_ROTATE, 0);
    model.SetAnimationTime("V_WholeModel", 0.37);
    model.Update();
    model.Draw(nullptr);
    model.ComputeBoundingBox();
    const D3DXVECTOR3 light(10.f, 20.f, -30.f);
    model.UpdateShadow(&light);
    model.SetAnimationTime("V_WholeModel", 1e9);
    model.Update();
    model.Draw(nullptr);
  }
  model.Release();
}

void WholeMesh(const std::string& file) {
  ID3DXBuffer *adjacency = nullptr, *materials = nullptr, *effects = nullptr;
  DWORD count = 0;
  ID3DXMesh* mesh = nullptr;
  const HRESULT hr = D3DXLoadMeshFromXA(file.c_str(), D3DXMESH_MANAGED, Device(), &adjacency, &materials, &effects,
                                        &count, &mesh);
  FUZZ_CHECK(SUCCEEDED(hr) == (mesh != nullptr));
  if (mesh) {
    FUZZ_CHECK(adjacency && adjacency->GetBufferSize() >= mesh->GetNumFaces() * 3 * sizeof(DWORD));
    FUZZ_CHECK(count == 0 || (materials && materials->GetBufferSize() >= count * sizeof(D3DXMATERIAL)));
    const auto* m = count ? static_cast<const D3DXMATERIAL*>(materials->GetBufferPointer()) : nullptr;
    for (DWORD i = 0; i < count; ++i)
      if (m[i].pTextureFilename) FUZZ_CHECK(std::strlen(m[i].pTextureFilename) < 1u << 20);
    DWORD ranges = 0;
    FUZZ_CHECK(SUCCEEDED(mesh->GetAttributeTable(nullptr, &ranges)));
    for (DWORD i = 0; i < count && i < 16; ++i) mesh->DrawSubset(i);
    mesh->Release();
  }
  for (ID3DXBuffer* b : {adjacency, materials, effects})
    if (b) b->Release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Each input is a new file to the reader, never one it parsed before.
  xfile::ClearCache();
  const std::string file = fuzz::WriteInput("Model.x", data, size);
  Device()->BeginScene();
  Model(file, VNT_MODEL_SKIN_BLENDED | VNT_MODEL_SHADOW | VNT_MODEL_LIGHTING);
  Model(file, VNT_MODEL_SKIN_INDEXED | VNT_MODEL_SKYBOX);
  Model(file, VNT_MODEL_SKIN_SOFTWARE | VNT_MODEL_ADDITIVE);
  WholeMesh(file);
  Device()->EndScene();
  return 0;
}
