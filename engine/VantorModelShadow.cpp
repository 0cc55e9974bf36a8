// CVantorModel: the stencil shadow volume and its drawing.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <unordered_map>
#include <vector>

#include "VantorImage.h"
#include "VantorModel.h"

namespace {

// The silhouette edges of one rebuild. Adding an edge that is there in
// either orientation removes it (the last edge takes its place), as the
// design's edge list does, but the edge is found through a hash table, so a
// rebuild costs the face count, not the face count times the edge count.
class EdgeSet {
 public:
  struct Edge {
    DWORD a, b;
  };

  void Reset(size_t uMaxEdges) {
    size_t n = 16;
    while (n < uMaxEdges * 2) n <<= 1;
    slots_.assign(n, Slot{kEmpty, 0});
    mask_ = n - 1;
    edges_.clear();
    edges_.reserve(uMaxEdges);
  }

  void Toggle(DWORD a, DWORD b) {
    const uint64_t key = Key(a, b);
    size_t i = Find(key);
    if (slots_[i].key == key) {
      const DWORD at = slots_[i].index;
      slots_[i].key = kGone;
      const DWORD last = static_cast<DWORD>(edges_.size() - 1);
      if (at != last) {
        edges_[at] = edges_[last];
        slots_[Find(Key(edges_[at].a, edges_[at].b))].index = at;
      }
      edges_.pop_back();
      return;
    }
    // Not there: the first free slot of its probe sequence takes it.
    for (i = Hash(key) & mask_; slots_[i].key != kEmpty && slots_[i].key != kGone; i = (i + 1) & mask_) {
    }
    slots_[i] = Slot{key, static_cast<DWORD>(edges_.size())};
    edges_.push_back(Edge{a, b});
  }

  const std::vector<Edge>& Edges() const { return edges_; }

 private:
  static constexpr uint64_t kEmpty = ~uint64_t{0};
  static constexpr uint64_t kGone = ~uint64_t{0} - 1;
  struct Slot {
    uint64_t key;
    DWORD index;
  };
  static uint64_t Key(DWORD a, DWORD b) {
    return a < b ? (uint64_t{a} << 32) | b : (uint64_t{b} << 32) | a;
  }
  static size_t Hash(uint64_t k) { return static_cast<size_t>((k * 0x9E3779B97F4A7C15ull) >> 20); }
  // The slot holding key, or the empty slot that ends its probe sequence.
  size_t Find(uint64_t key) const {
    size_t i = Hash(key) & mask_;
    while (slots_[i].key != kEmpty && slots_[i].key != key) i = (i + 1) & mask_;
    return i;
  }

  std::vector<Slot> slots_;
  size_t mask_ = 0;
  std::vector<Edge> edges_;
};

// Reused between rebuilds: the engine runs on one thread.
EdgeSet g_Edges;

// The first vertex at each position. Files split a corner into several
// vertices for its normals and texture coordinates; keyed by position, the
// edges inside a closed surface cancel and only its silhouette is extruded
// (by vertex number every lit face would keep its own three edges: a volume
// many times the size, filling the stencil with long slivers).
struct PositionKey {
  uint32_t x, y, z;
  bool operator==(const PositionKey& o) const { return x == o.x && y == o.y && z == o.z; }
};
struct PositionHash {
  size_t operator()(const PositionKey& k) const {
    return static_cast<size_t>(((uint64_t{k.x} * 0x9E3779B97F4A7C15ull) ^ (uint64_t{k.y} * 0xC2B2AE3D27D4EB4Full) ^
                                (uint64_t{k.z} * 0x165667B19E3779F9ull)) >> 16);
  }
};

PositionKey KeyOf(D3DXVECTOR3 p) {
  // -0 and 0 are one position.
  p.x += 0.0f, p.y += 0.0f, p.z += 0.0f;
  PositionKey k;
  std::memcpy(&k.x, &p.x, 4);
  std::memcpy(&k.y, &p.y, 4);
  std::memcpy(&k.z, &p.z, 4);
  return k;
}

template <class Position>
void FindCorners(std::vector<DWORD>& corner, DWORD dwVertices, Position position) {
  std::unordered_map<PositionKey, DWORD, PositionHash> firstAt;
  firstAt.reserve(dwVertices);
  corner.resize(dwVertices);
  for (DWORD i = 0; i < dwVertices; ++i) corner[i] = firstAt.emplace(KeyOf(position(i)), i).first->second;
}

}  // namespace

void CVantorModel::SetShadow(BYTE bOn, const D3DXVECTOR3* pLightPos, CVantorImage* pImage) {
  bShadow = bOn ? TRUE : FALSE;
  if (pLightPos) vLightPos = *pLightPos;
  if (pImage) pShadowImage = pImage;
}

VNTRESULT CVantorModel::UpdateShadow(const D3DXVECTOR3* pLightPos) {
  if (!pWholeMesh) {
    SetErrorText("未正确初始化.[CVantorModel::UpdateShadow()", nullptr);
    return VNT_ERR_NOTINITIALISED;
  }
  if (!pLightPos) {
    SetErrorText("参数vLightPos不能为NULL.[CVantorModel::UpdateShadow()", nullptr);
    return VNT_ERR_INVALIDARG;
  }
  // Positions are read at the mesh's own stride; a mesh whose vertices do
  // not begin with an untransformed position has none to read.
  const DWORD dwFVF = pWholeMesh->GetFVF();
  const DWORD dwPosition = dwFVF & D3DFVF_POSITION_MASK;
  const DWORD dwStride = pWholeMesh->GetNumBytesPerVertex();
  if (dwPosition == 0 || dwPosition == D3DFVF_XYZRHW || dwStride < sizeof(D3DXVECTOR3)) {
    SetErrorText("未正确初始化.[CVantorModel::UpdateShadow()", nullptr);
    return VNT_ERR_NOTINITIALISED;
  }

  D3DXMATRIX matInverse;
  if (!D3DXMatrixInverse(&matInverse, nullptr, &matWorld)) {
    // A model squashed to nothing (a zero scale) casts no shadow.
    delete[] pShadowVolume;
    pShadowVolume = nullptr;
    dwShadowVertices = 0;
    return VNT_OK;
  }
  D3DXVECTOR4 v4;
  D3DXVec3Transform(&v4, pLightPos, &matInverse);
  const D3DXVECTOR3 L(v4.x, v4.y, v4.z);

  void* pVertexData = nullptr;
  void* pIndexData = nullptr;
  if (FAILED(pWholeMesh->LockVertexBuffer(D3DLOCK_READONLY, &pVertexData))) return VNT_ERR_FAIL;
  if (FAILED(pWholeMesh->LockIndexBuffer(D3DLOCK_READONLY, &pIndexData))) {
    pWholeMesh->UnlockVertexBuffer();
    return VNT_ERR_FAIL;
  }
  const BYTE* pVertices = static_cast<const BYTE*>(pVertexData);
  const bool b32 = (pWholeMesh->GetOptions() & D3DXMESH_32BIT) != 0;
  const DWORD dwFaces = pWholeMesh->GetNumFaces();
  const DWORD dwVertices = pWholeMesh->GetNumVertices();
  auto index = [&](DWORD i) -> DWORD {
    return b32 ? static_cast<const DWORD*>(pIndexData)[i] : static_cast<const WORD*>(pIndexData)[i];
  };
  auto position = [&](DWORD i) {
    D3DXVECTOR3 p;
    std::memcpy(&p, pVertices + size_t{i} * dwStride, sizeof p);
    return p;
  };

  // The whole mesh never changes after its load: its corners are found once.
  if (vShadowCorner.size() != dwVertices) FindCorners(vShadowCorner, dwVertices, position);

  g_Edges.Reset(size_t{dwFaces} * 3);
  for (DWORD f = 0; f < dwFaces; ++f) {
    DWORD i0 = index(f * 3), i1 = index(f * 3 + 1), i2 = index(f * 3 + 2);
    if (i0 >= dwVertices || i1 >= dwVertices || i2 >= dwVertices) continue;  // names no vertex
    i0 = vShadowCorner[i0], i1 = vShadowCorner[i1], i2 = vShadowCorner[i2];
    const D3DXVECTOR3 A = position(i0), B = position(i1), C = position(i2);
    D3DXVECTOR3 n;
    const D3DXVECTOR3 cb = C - B, ba = B - A;
    D3DXVec3Cross(&n, &cb, &ba);
    if (D3DXVec3Dot(&n, &L) >= 0.0f) {
      g_Edges.Toggle(i0, i1);
      g_Edges.Toggle(i1, i2);
      g_Edges.Toggle(i2, i0);
    }
  }

  const std::vector<EdgeSet::Edge>& edges = g_Edges.Edges();
  delete[] pShadowVolume;
  pShadowVolume = nullptr;
  dwShadowVertices = 0;
  if (!edges.empty()) {
    pShadowVolume = new (std::nothrow) D3DXVECTOR3[edges.size() * 6];
    if (!pShadowVolume) {
      pWholeMesh->UnlockIndexBuffer();
      pWholeMesh->UnlockVertexBuffer();
      SetErrorText("内存不足![CVantorModel::UpdateShadow()]", nullptr);
      return VNT_ERR_MEMORY;
    }
  }
  const D3DXVECTOR3 E = 10.0f * L;
  for (const EdgeSet::Edge& e : edges) {
    const D3DXVECTOR3 Pa = position(e.a), Pb = position(e.b);
    D3DXVECTOR3* v = pShadowVolume + dwShadowVertices;
    v[0] = Pa, v[1] = Pb, v[2] = Pa - E;
    v[3] = Pb, v[4] = Pb - E, v[5] = Pa - E;
    dwShadowVertices += 6;
  }
  pWholeMesh->UnlockIndexBuffer();
  pWholeMesh->UnlockVertexBuffer();
  return VNT_OK;
}

namespace {

// The pixels of the viewport that the volume can reach: the rectangle
// around its projected corners, a pixel wider on each side. False when a
// corner lies at or behind the eye (the volume may then reach anywhere).
bool VolumeScreenRect(IDirect3DDevice9* pDevice, const D3DXMATRIX& matWorld, const D3DXVECTOR3* pVertices,
                      DWORD dwCount, RECT* pRect) {
  D3DXMATRIX view, proj;
  D3DVIEWPORT9 vp;
  if (FAILED(pDevice->GetTransform(D3DTS_VIEW, &view)) || FAILED(pDevice->GetTransform(D3DTS_PROJECTION, &proj)) ||
      FAILED(pDevice->GetViewport(&vp)))
    return false;
  const D3DXMATRIX m = matWorld * view * proj;
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  for (DWORD i = 0; i < dwCount; ++i) {
    D3DXVECTOR4 c;
    D3DXVec3Transform(&c, &pVertices[i], &m);
    if (!(c.w > 1e-4f) || !std::isfinite(c.x) || !std::isfinite(c.y)) return false;
    const float x = (c.x / c.w + 1.0f) * 0.5f * static_cast<float>(vp.Width);
    const float y = (1.0f - c.y / c.w) * 0.5f * static_cast<float>(vp.Height);
    if (i == 0) {
      x0 = x1 = x;
      y0 = y1 = y;
    }
    x0 = std::min(x0, x), x1 = std::max(x1, x);
    y0 = std::min(y0, y), y1 = std::max(y1, y);
  }
  auto clampTo = [](float v, DWORD size) {
    return static_cast<LONG>(std::clamp(v, 0.0f, static_cast<float>(size)));
  };
  pRect->left = static_cast<LONG>(vp.X) + clampTo(std::floor(x0) - 1.0f, vp.Width);
  pRect->top = static_cast<LONG>(vp.Y) + clampTo(std::floor(y0) - 1.0f, vp.Height);
  pRect->right = static_cast<LONG>(vp.X) + clampTo(std::ceil(x1) + 1.0f, vp.Width);
  pRect->bottom = static_cast<LONG>(vp.Y) + clampTo(std::ceil(y1) + 1.0f, vp.Height);
  return true;
}

}  // namespace

VNTRESULT CVantorModel::DrawShadow(CVantorImage* pShadow) {
  if (!pShadow) {
    SetErrorText("参数pShadow不能为NULL.[CVantorModel::DrawShadow()]", nullptr);
    return VNT_ERR_INVALIDARG;
  }
  if (!pDevice) return VNT_ERR_NODEVICE;
  // No volume, nothing to draw: a draw of no triangles is an invalid call.
  const bool bVolume = pShadowVolume && dwShadowVertices >= 3;
  const UINT uTriangles = dwShadowVertices / 3;
  auto drawVolume = [&] {
    if (!bVolume) return;
    pDevice->SetTransform(D3DTS_WORLD, &matWorld);
    pDevice->SetFVF(D3DFVF_XYZ);
    pDevice->DrawPrimitiveUP(D3DPT_TRIANGLELIST, uTriangles, pShadowVolume, sizeof(D3DXVECTOR3));
  };
  if (dwFlags & VNT_MODEL_SHOWVOLUME) drawVolume();
  pDevice->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
  pDevice->SetRenderState(D3DRS_STENCILENABLE, TRUE);
  pDevice->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
  pDevice->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
  pDevice->SetRenderState(D3DRS_STENCILREF, 1);
  pDevice->SetRenderState(D3DRS_STENCILMASK, 0xFFFFFFFF);
  pDevice->SetRenderState(D3DRS_STENCILWRITEMASK, 0xFFFFFFFF);
  pDevice->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_INCR);
  pDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  pDevice->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ZERO);
  pDevice->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
  drawVolume();
  pDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
  // The back faces count down without wrapping: the volume has no caps, so a
  // ray that enters through the lit surface and leaves through a side ends
  // below zero, and a count wrapped to 255 would shade a band of lit ground.
  pDevice->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_DECRSAT);
  drawVolume();
  pDevice->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
  pDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
  pDevice->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
  pDevice->SetRenderState(D3DRS_STENCILENABLE, FALSE);
  pDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  // The overlay shades only where the volume left a count, inside the
  // volume's outline on screen: a scissor around that outline spares the
  // rest of the screen the stencil test, and changes no pixel.
  RECT rcVolume, rcSaved = {};
  DWORD dwScissor = FALSE;
  const bool bScissor = bVolume && VolumeScreenRect(pDevice, matWorld, pShadowVolume, dwShadowVertices, &rcVolume);
  if (bScissor) {
    pDevice->GetRenderState(D3DRS_SCISSORTESTENABLE, &dwScissor);
    pDevice->GetScissorRect(&rcSaved);
    pDevice->SetScissorRect(&rcVolume);
    pDevice->SetRenderState(D3DRS_SCISSORTESTENABLE, TRUE);
  }
  const VNTRESULT r = pShadow->Draw(nullptr);
  if (bScissor) {
    pDevice->SetRenderState(D3DRS_SCISSORTESTENABLE, dwScissor);
    pDevice->SetScissorRect(&rcSaved);
  }
  if (r != VNT_OK) {
    SetErrorText("在CVantorModel::DrawShadow()中调用pShadow->Draw(),返回了错误标志.", nullptr);
    return VNT_ERR_FAIL;
  }
  return VNT_OK;
}
