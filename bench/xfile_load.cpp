// .x loading and skinning: a 50,000-triangle file in text and binary form
// loaded by the layer and, in the same run, by the assimp library (when
// built with it); a 5,000-triangle aircraft-sized model and a missile-sized
// one loaded as the engine loads a model (hierarchy, then the whole mesh),
// with and without the parse cache; processor skinning of 10,000 vertices.
#include <d3dx9.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "../platform/d3dx9/xfile/xfile.h"
#include "../tests/engine/offscreen_device.h"
#include "../tests/support/xfile_writer.h"
#include "bench_timing.h"

#ifdef KORRIN_HAVE_ASSIMP
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#endif

namespace {

using bench::Clock;
using bench::Ms;
const auto& Time = bench::Median;

// A wavy grid of cells x cells quads (two triangles each) with smooth
// normals, texture coordinates and a few materials, inside two frames.
std::vector<xw::Node> Grid(int cells, int materials) {
  const int n = cells + 1;
  xw::Node mesh("Mesh", "Body");
  mesh.Int(n * n);
  auto height = [&](int i, int j) { return 0.3 * std::sin(i * 0.2) * std::cos(j * 0.15); };
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) mesh.Element({double(j), height(i, j), double(i)}, i == cells && j == cells);
  auto faces = [&](xw::Node& node) {
    node.Int(cells * cells * 2);
    for (int i = 0; i < cells; ++i)
      for (int j = 0; j < cells; ++j) {
        const double a = i * n + j;
        node.Face({a, a + n, a + n + 1}, false);
        node.Face({a, a + n + 1, a + 1}, i == cells - 1 && j == cells - 1);
      }
  };
  faces(mesh);
  xw::Node normals("MeshNormals");
  normals.Int(n * n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      const double dx = height(i, j + 1) - height(i, j), dz = height(i + 1, j) - height(i, j);
      const double len = std::sqrt(dx * dx + 1 + dz * dz);
      normals.Element({-dx / len, 1 / len, -dz / len}, i == cells && j == cells);
    }
  faces(normals);
  mesh.Add(normals);
  xw::Node uv("MeshTextureCoords");
  uv.Int(n * n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) uv.Element({double(j) / cells, double(i) / cells}, i == cells && j == cells);
  mesh.Add(uv);
  xw::Node list("MeshMaterialList");
  list.Int(materials).Int(cells * cells * 2);
  std::vector<double> perFace;
  for (int f = 0; f < cells * cells * 2; ++f) perFace.push_back((f / 2 / cells) * materials / cells);
  list.IntArray(perFace);
  for (int m = 0; m < materials; ++m) list.Add(xw::Material(0.5f, 0.5f, 0.5f, 1.f, "skin" + std::to_string(m) + ".bmp"));
  mesh.Add(list);
  const float place[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 5, 1};
  xw::Node body("Frame", "Body");
  body.Add(xw::Matrix(place)).Add(mesh);
  xw::Node root("Frame", "Root");
  root.Add(xw::Matrix(place)).Add(body).Add(xw::Node("Frame", "Wing_L")).Add(xw::Node("Frame", "Wing_R"));
  return {xw::Node("Header").Ints({1, 0, 1}), root};
}

// Frames and containers as plain copies, as a model's allocator makes them.
class Alloc : public ID3DXAllocateHierarchy {
 public:
  STDMETHOD(CreateFrame)(LPCSTR Name, LPD3DXFRAME* out) override {
    auto* f = new D3DXFRAME{};
    f->Name = Name ? strdup(Name) : nullptr;
    *out = f;
    return S_OK;
  }
  STDMETHOD(CreateMeshContainer)(LPCSTR Name, const D3DXMESHDATA* data, const D3DXMATERIAL* m,
                                 const D3DXEFFECTINSTANCE*, DWORD n, const DWORD* adj, LPD3DXSKININFO skin,
                                 LPD3DXMESHCONTAINER* out) override {
    auto* c = new D3DXMESHCONTAINER{};
    c->Name = Name ? strdup(Name) : nullptr;
    c->MeshData = *data;
    data->pMesh->AddRef();
    c->NumMaterials = n;
    c->pMaterials = new D3DXMATERIAL[n ? n : 1];
    for (DWORD i = 0; i < n; ++i) c->pMaterials[i] = {m[i].MatD3D, nullptr};
    const DWORD faces = data->pMesh->GetNumFaces();
    c->pAdjacency = new DWORD[faces * 3];
    std::memcpy(c->pAdjacency, adj, faces * 3 * 4);
    c->pSkinInfo = skin;
    if (skin) skin->AddRef();
    *out = c;
    return S_OK;
  }
  STDMETHOD(DestroyFrame)(LPD3DXFRAME f) override {
    free(f->Name);
    delete f;
    return S_OK;
  }
  STDMETHOD(DestroyMeshContainer)(LPD3DXMESHCONTAINER c) override {
    free(c->Name);
    delete[] c->pMaterials;
    delete[] c->pAdjacency;
    if (c->pSkinInfo) c->pSkinInfo->Release();
    c->MeshData.pMesh->Release();
    delete c;
    return S_OK;
  }
  virtual ~Alloc() = default;
};

// What a model load asks of D3DX: the hierarchy, then the whole mesh.
bool LoadModel(IDirect3DDevice9* dev, const std::string& path) {
  Alloc alloc;
  D3DXFRAME* root = nullptr;
  ID3DXAnimationController* anim = nullptr;
  if (FAILED(D3DXLoadMeshHierarchyFromXA(path.c_str(), D3DXMESH_MANAGED, dev, &alloc, nullptr, &root, &anim)))
    return false;
  D3DXVECTOR3 c;
  float r;
  D3DXFrameCalculateBoundingSphere(root, &c, &r);
  ID3DXMesh* whole = nullptr;
  const bool ok = SUCCEEDED(D3DXLoadMeshFromXA(path.c_str(), D3DXMESH_MANAGED, dev, nullptr, nullptr, nullptr, nullptr,
                                               &whole));
  if (whole) whole->Release();
  if (anim) anim->Release();
  D3DXFrameDestroy(root, &alloc);
  return ok;
}

void ReportLoads(IDirect3DDevice9* dev, const char* label, const std::string& path, int runs) {
  const double cold = Time(runs, [&] {
    xfile::ClearCache();
    if (!LoadModel(dev, path)) std::printf("  load failed: %s\n", path.c_str());
  });
  const double warm = Time(runs, [&] { LoadModel(dev, path); });
  std::printf("%-34s parse + build %8.3f ms   cached parse %8.3f ms\n", label, cold, warm);
}

#ifdef KORRIN_HAVE_ASSIMP
double PeerLoad(const std::string& path, unsigned* faces) {
  return Time(3, [&] {
    Assimp::Importer importer;
    const aiScene* s = importer.ReadFile(path, aiProcess_Triangulate);
    *faces = 0;
    if (s)
      for (unsigned m = 0; m < s->mNumMeshes; ++m) *faces += s->mMeshes[m]->mNumFaces;
  });
}
#endif

void Skinning() {
  // 10,000 vertices in a strip of 20 bones, two to four influences each.
  const DWORD n = 10000, bones = 20, fvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;
  ID3DXSkinInfo* skin = nullptr;
  D3DXCreateSkinInfoFVF(n, fvf, bones, &skin);
  std::vector<std::vector<DWORD>> v(bones);
  std::vector<std::vector<float>> w(bones);
  for (DWORD i = 0; i < n; ++i) {
    const DWORD b = i * bones / n, k = 2 + i % 3;
    for (DWORD j = 0; j < k; ++j) {
      v[(b + j) % bones].push_back(i);
      w[(b + j) % bones].push_back(1.f / float(k));
    }
  }
  for (DWORD b = 0; b < bones; ++b) skin->SetBoneInfluence(b, static_cast<DWORD>(v[b].size()), v[b].data(), w[b].data());
  std::vector<float> src(n * 8), dst(n * 8);
  for (DWORD i = 0; i < n; ++i) {
    float* p = &src[i * 8];
    p[0] = float(i % 100), p[1] = float(i / 100), p[2] = 0, p[3] = 0, p[4] = 0, p[5] = -1, p[6] = 0, p[7] = 0;
  }
  std::vector<D3DXMATRIX> m(bones);
  for (DWORD b = 0; b < bones; ++b) D3DXMatrixRotationYawPitchRoll(&m[b], 0.1f * b, 0.05f * b, 0.02f * b);
  skin->UpdateSkinnedMesh(m.data(), nullptr, src.data(), dst.data());  // influences sorted once
  const int runs = 200;
  const auto start = Clock::now();
  for (int r = 0; r < runs; ++r) skin->UpdateSkinnedMesh(m.data(), nullptr, src.data(), dst.data());
  std::printf("%-34s %8.3f ms per update\n", "skinning, 10000 vertices", Ms(Clock::now() - start) / runs);
  skin->Release();
}

}  // namespace

int main() {
  OffscreenDevice device;
  IDirect3DDevice9* dev = device.get();
  if (!dev) {
    std::fprintf(stderr, "no device\n");
    return 1;
  }
  char folder[] = "/tmp/xfile_bench_XXXXXX";
  if (!mkdtemp(folder)) return 1;
  const std::string dir = folder;
  auto write = [&](const std::string& name, const std::vector<xw::Node>& scene, xw::Format f) {
    const std::string path = dir + "/" + name;
    xw::Save(path, xw::Write(scene, f));
    return path;
  };

  const auto big = Grid(158, 4);  // 49,928 triangles
  const std::string bigText = write("big_text.x", big, xw::Format::kText);
  const std::string bigBin = write("big_bin.x", big, xw::Format::kBinary);
  const std::string bigZip = write("big_zip.x", big, xw::Format::kBinaryZip);
  std::printf("50k triangles (49,928)\n");
  for (const auto& file : {std::pair<const char*, std::string>{"  text", bigText}, {"  binary", bigBin},
                           {"  binary, compressed", bigZip}}) {
    const char* label = file.first;
    const std::string& path = file.second;
    const double ours = Time(5, [&] {
      xfile::ClearCache();
      ID3DXMesh* mesh = nullptr;
      D3DXLoadMeshFromXA(path.c_str(), D3DXMESH_MANAGED, dev, nullptr, nullptr, nullptr, nullptr, &mesh);
      if (mesh) mesh->Release();
    });
    FILE* f = std::fopen(path.c_str(), "rb");
    std::vector<uint8_t> bytes;
    if (f) {
      std::fseek(f, 0, SEEK_END);
      bytes.resize(static_cast<size_t>(std::ftell(f)));
      std::fseek(f, 0, SEEK_SET);
      if (std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) bytes.clear();
      std::fclose(f);
    }
    const double parse = Time(5, [&] {
      std::unique_ptr<xfile::File> parsed;
      xfile::Parse(bytes.data(), bytes.size(), &parsed);
    });
    std::printf("%-24s layer %8.2f ms (parse %6.2f ms)", label, ours, parse);
#ifdef KORRIN_HAVE_ASSIMP
    unsigned faces = 0;
    const double theirs = PeerLoad(path, &faces);
    std::printf("   assimp %8.2f ms (%u triangles)", theirs, faces);
#endif
    std::printf("\n");
  }
#ifndef KORRIN_HAVE_ASSIMP
  std::printf("  (assimp not built in: no peer figures)\n");
#endif

  ReportLoads(dev, "aircraft, 5,000 triangles, text", write("aircraft.x", Grid(50, 3), xw::Format::kText), 20);
  ReportLoads(dev, "aircraft, 5,000 triangles, binary", write("aircraft_bin.x", Grid(50, 3), xw::Format::kBinary),
              20);
  ReportLoads(dev, "missile, 288 triangles, text", write("missile.x", Grid(12, 2), xw::Format::kText), 50);
  Skinning();
  if (std::getenv("KORRIN_KEEP_FILES")) {
    std::printf("files kept in %s\n", dir.c_str());
    return 0;
  }
  std::string cleanup = "rm -rf '" + dir + "'";
  if (std::system(cleanup.c_str()) != 0) return 1;
  return 0;
}
