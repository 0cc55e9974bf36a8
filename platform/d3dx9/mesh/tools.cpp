// Shared mesh tools: point representatives, adjacency, vertex format
// conversion, attribute tables and face orders.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "mesh.h"

namespace d3dx {

namespace {

uint32_t Bits(float f) {
  if (f == 0.f) f = 0.f;  // -0 is 0
  uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}

struct PosKey {
  uint32_t x, y, z;
  bool operator==(const PosKey& o) const { return x == o.x && y == o.y && z == o.z; }
};
struct PosKeyHash {
  size_t operator()(const PosKey& k) const {
    uint64_t h = k.x * 0x9E3779B97F4A7C15ull;
    h ^= (h >> 29) + k.y * 0xC2B2AE3D27D4EB4Full;
    h ^= (h >> 31) + k.z * 0x165667B19E3779F9ull;
    return static_cast<size_t>(h ^ (h >> 32));
  }
};

struct Cell {
  int64_t x, y, z;
  bool operator==(const Cell& o) const { return x == o.x && y == o.y && z == o.z; }
};
struct CellHash {
  size_t operator()(const Cell& c) const {
    return PosKeyHash()({static_cast<uint32_t>(c.x), static_cast<uint32_t>(c.y), static_cast<uint32_t>(c.z)});
  }
};

int64_t CellOf(float v, float size) {
  const double c = std::floor(static_cast<double>(v) / size);
  if (!(c > -4e18)) return INT64_MIN / 2;  // also NaN
  if (c > 4e18) return INT64_MAX / 2;
  return static_cast<int64_t>(c);
}

}  // namespace

std::vector<uint32_t> PointReps(const Geometry& g, float epsilon, const VertexMatch& same) {
  std::vector<uint32_t> reps(g.numVertices);
  if (epsilon <= 0.f) {
    if (!same) {
      std::unordered_map<PosKey, uint32_t, PosKeyHash> first;
      first.reserve(g.numVertices);
      for (uint32_t v = 0; v < g.numVertices; ++v) {
        const float* p = g.Position(v);
        reps[v] = first.emplace(PosKey{Bits(p[0]), Bits(p[1]), Bits(p[2])}, v).first->second;
      }
      return reps;
    }
    std::unordered_map<PosKey, std::vector<uint32_t>, PosKeyHash> at;
    for (uint32_t v = 0; v < g.numVertices; ++v) {
      const float* p = g.Position(v);
      std::vector<uint32_t>& list = at[PosKey{Bits(p[0]), Bits(p[1]), Bits(p[2])}];
      reps[v] = v;
      for (uint32_t u : list)
        if (same(u, v)) {
          reps[v] = u;
          break;
        }
      if (reps[v] == v) list.push_back(v);
    }
    return reps;
  }
  std::unordered_map<Cell, std::vector<uint32_t>, CellHash> cells;
  for (uint32_t v = 0; v < g.numVertices; ++v) {
    const float* p = g.Position(v);
    const Cell c{CellOf(p[0], epsilon), CellOf(p[1], epsilon), CellOf(p[2], epsilon)};
    uint32_t best = v;
    for (int dx = -1; dx <= 1; ++dx)
      for (int dy = -1; dy <= 1; ++dy)
        for (int dz = -1; dz <= 1; ++dz) {
          auto it = cells.find({c.x + dx, c.y + dy, c.z + dz});
          if (it == cells.end()) continue;
          for (uint32_t u : it->second) {
            if (u >= best) break;
            const float* q = g.Position(u);
            if (std::fabs(p[0] - q[0]) <= epsilon && std::fabs(p[1] - q[1]) <= epsilon &&
                std::fabs(p[2] - q[2]) <= epsilon && (!same || same(u, v)))
              best = u;
          }
        }
    reps[v] = best;
    if (best == v) cells[c].push_back(v);
  }
  return reps;
}

void Adjacency(const std::vector<uint32_t>& indices, const std::vector<uint32_t>& reps, DWORD* out) {
  const size_t halfEdges = indices.size();
  std::fill(out, out + halfEdges, kNoNeighbour);
  // Half-edges chained per undirected edge in ascending order, through an
  // open-addressed table of edge keys.
  size_t size = 16;
  while (size < halfEdges * 2) size <<= 1;
  struct Slot {
    uint64_t key;
    uint32_t head, tail;
  };
  std::vector<Slot> table(size, Slot{UINT64_MAX, 0, 0});
  std::vector<uint32_t> next(halfEdges, UINT32_MAX), slotOf(halfEdges, UINT32_MAX);
  auto ends = [&](size_t h, uint32_t* a, uint32_t* b) {
    const size_t f = h / 3, k = h % 3;
    *a = reps[indices[f * 3 + k]];
    *b = reps[indices[f * 3 + (k + 1) % 3]];
  };
  for (size_t h = 0; h < halfEdges; ++h) {
    uint32_t a, b;
    ends(h, &a, &b);
    if (a == b) continue;
    const uint64_t key = (uint64_t{std::min(a, b)} << 32) | std::max(a, b);
    size_t i = static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 17) & (size - 1);
    while (table[i].key != UINT64_MAX && table[i].key != key) i = (i + 1) & (size - 1);
    if (table[i].key == UINT64_MAX) {
      table[i] = {key, static_cast<uint32_t>(h), static_cast<uint32_t>(h)};
    } else {
      next[table[i].tail] = static_cast<uint32_t>(h);
      table[i].tail = static_cast<uint32_t>(h);
    }
    slotOf[h] = static_cast<uint32_t>(i);
  }
  std::vector<bool> paired(halfEdges, false);
  auto forward = [&](uint32_t h) {
    uint32_t a, b;
    ends(h, &a, &b);
    return a < b;
  };
  for (size_t h = 0; h < halfEdges; ++h) {
    if (paired[h] || slotOf[h] == UINT32_MAX) continue;
    const bool dir = forward(static_cast<uint32_t>(h));
    for (uint32_t h2 = next[h]; h2 != UINT32_MAX; h2 = next[h2]) {
      if (paired[h2] || h2 / 3 == h / 3 || forward(h2) == dir) continue;
      paired[h] = paired[h2] = true;
      out[h] = h2 / 3;
      out[h2] = static_cast<DWORD>(h / 3);
      break;
    }
  }
}

bool ValidAdjacency(const DWORD* adjacency, DWORD numFaces) {
  for (size_t i = 0; i < size_t{numFaces} * 3; ++i)
    if (adjacency[i] != kNoNeighbour && adjacency[i] >= numFaces) return false;
  return true;
}

void ConvertVertices(const Layout& from, const uint8_t* src, const Layout& to, uint8_t* dst, DWORD count) {
  const int posFloats = std::min(from.positionFloats, to.positionFloats);
  const int weights = std::min(from.weights, to.weights);
  const int texSets = std::min(from.texCount, to.texCount);
  for (DWORD v = 0; v < count; ++v, src += from.stride, dst += to.stride) {
    std::memset(dst, 0, to.stride);
    std::memcpy(dst, src, size_t(posFloats) * 4);
    if (weights > 0) std::memcpy(dst + to.offWeights, src + from.offWeights, size_t(weights) * 4);
    if (from.indices && to.indices) {
      uint8_t b[4];
      std::memcpy(b, src + from.offIndices, 4);
      if (from.indicesAsColor != to.indicesAsColor) std::swap(b[0], b[2]);
      std::memcpy(dst + to.offIndices, b, 4);
    }
    if (from.normal && to.normal) std::memcpy(dst + to.offNormal, src + from.offNormal, 12);
    if (from.psize && to.psize) std::memcpy(dst + to.offPSize, src + from.offPSize, 4);
    if (from.diffuse && to.diffuse) std::memcpy(dst + to.offDiffuse, src + from.offDiffuse, 4);
    if (from.specular && to.specular) std::memcpy(dst + to.offSpecular, src + from.offSpecular, 4);
    for (int t = 0; t < texSets; ++t)
      std::memcpy(dst + to.offTex[t], src + from.offTex[t], size_t(std::min(from.texSize[t], to.texSize[t])) * 4);
  }
}

std::vector<D3DXATTRIBUTERANGE> BuildAttributeTable(const Geometry& g) {
  std::vector<D3DXATTRIBUTERANGE> table;
  const DWORD n = g.numFaces();
  for (DWORD f = 0; f < n;) {
    DWORD e = f;
    uint32_t lo = UINT32_MAX, hi = 0;
    while (e < n && g.attributes[e] == g.attributes[f]) {
      for (int k = 0; k < 3; ++k) {
        lo = std::min(lo, g.indices[size_t{e} * 3 + k]);
        hi = std::max(hi, g.indices[size_t{e} * 3 + k]);
      }
      ++e;
    }
    table.push_back({g.attributes[f], f, e - f, lo, hi - lo + 1});
    f = e;
  }
  return table;
}

std::vector<DWORD> SortedByAttribute(const std::vector<DWORD>& attributes) {
  std::vector<DWORD> order(attributes.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<DWORD>(i);
  std::stable_sort(order.begin(), order.end(), [&](DWORD a, DWORD b) { return attributes[a] < attributes[b]; });
  return order;
}

void Reorder(const Geometry& in, const std::vector<DWORD>& order, bool firstUse, Geometry* out,
             std::vector<DWORD>* vertexRemap) {
  const size_t faces = order.size();
  std::vector<uint32_t> newIndex(in.numVertices, UINT32_MAX);
  std::vector<DWORD> remap;
  if (firstUse) {
    for (DWORD f : order)
      for (int k = 0; k < 3; ++k) {
        const uint32_t v = in.indices[size_t{f} * 3 + k];
        if (newIndex[v] == UINT32_MAX) {
          newIndex[v] = static_cast<uint32_t>(remap.size());
          remap.push_back(v);
        }
      }
  } else {
    std::vector<bool> used(in.numVertices, false);
    for (DWORD f : order)
      for (int k = 0; k < 3; ++k) used[in.indices[size_t{f} * 3 + k]] = true;
    for (uint32_t v = 0; v < in.numVertices; ++v)
      if (used[v]) {
        newIndex[v] = static_cast<uint32_t>(remap.size());
        remap.push_back(v);
      }
  }
  out->fvf = in.fvf;
  out->stride = in.stride;
  out->numVertices = static_cast<DWORD>(remap.size());
  out->vertices.resize(remap.size() * in.stride);
  for (size_t v = 0; v < remap.size(); ++v)
    std::memcpy(&out->vertices[v * in.stride], &in.vertices[size_t{remap[v]} * in.stride], in.stride);
  out->indices.resize(faces * 3);
  out->attributes.resize(faces);
  for (size_t i = 0; i < faces; ++i) {
    const DWORD f = order[i];
    for (int k = 0; k < 3; ++k) out->indices[i * 3 + k] = newIndex[in.indices[size_t{f} * 3 + k]];
    out->attributes[i] = in.attributes[f];
  }
  if (vertexRemap) *vertexRemap = std::move(remap);
}

// ---- Vertex cache order ----------------------------------------------------------------

namespace {

constexpr int kCacheSize = 32;

float VertexScoreOf(int cachePos, int remaining) {
  if (remaining <= 0) return -1.f;
  float s = 0.f;
  if (cachePos >= 0) {
    if (cachePos < 3) {
      s = 0.75f;  // the last face's own vertices: no extra reward for reusing them at once
    } else {
      const float t = 1.f - static_cast<float>(cachePos - 3) / static_cast<float>(kCacheSize - 3);
      s = std::pow(t, 1.5f);
    }
  }
  // Vertices with few faces left are finished first, so they leave the cache.
  return s + 2.f / std::sqrt(static_cast<float>(remaining));
}

// The same scores from tables: a vertex's score is asked for at every step
// for everything in the cache.
constexpr int kScoredValences = 64;
struct ScoreTable {
  float score[kCacheSize + 1][kScoredValences];  // row 0: not in the cache
  ScoreTable() {
    for (int p = -1; p < kCacheSize; ++p)
      for (int r = 0; r < kScoredValences; ++r) score[p + 1][r] = VertexScoreOf(p, r);
  }
};

float VertexScore(int cachePos, int remaining) {
  static const ScoreTable table;
  if (remaining < kScoredValences) return table.score[cachePos + 1][remaining < 0 ? 0 : remaining];
  return VertexScoreOf(cachePos, remaining);
}

}  // namespace

void CacheOrder(const std::vector<uint32_t>& indices, const std::vector<DWORD>& faces, DWORD numVertices,
                std::vector<DWORD>* order) {
  const size_t n = faces.size();
  order->clear();
  order->reserve(n);
  if (n == 0) return;
  // Vertices numbered locally within the group, through a table kept
  // between calls (groups are many where meshes have many subsets) and
  // cleared of what this call wrote.
  static thread_local std::vector<int32_t> localOf;
  if (localOf.size() < numVertices) localOf.resize(numVertices, -1);
  std::vector<int32_t> fv(n * 3);
  int32_t count = 0;
  for (size_t f = 0; f < n; ++f)
    for (int k = 0; k < 3; ++k) {
      const uint32_t v = indices[size_t{faces[f]} * 3 + k];
      if (localOf[v] < 0) localOf[v] = count++;
      fv[f * 3 + k] = localOf[v];
    }
  for (size_t f = 0; f < n; ++f)
    for (int k = 0; k < 3; ++k) localOf[indices[size_t{faces[f]} * 3 + k]] = -1;
  std::vector<int32_t> remaining(count, 0), start(count + 1, 0), list(n * 3);
  for (int32_t v : fv) ++remaining[v];
  for (int32_t v = 0; v < count; ++v) start[v + 1] = start[v] + remaining[v];
  std::vector<int32_t> fill(start.begin(), start.end() - 1);
  for (size_t f = 0; f < n; ++f)
    for (int k = 0; k < 3; ++k) list[fill[fv[f * 3 + k]]++] = static_cast<int32_t>(f);
  std::vector<int32_t> cachePos(count, -1), inNext(count, -1);
  std::vector<float> score(count), faceScore(n, 0.f);
  std::vector<char> done(n, 0);
  for (int32_t v = 0; v < count; ++v) score[v] = VertexScore(-1, remaining[v]);
  for (size_t f = 0; f < n; ++f) faceScore[f] = score[fv[f * 3]] + score[fv[f * 3 + 1]] + score[fv[f * 3 + 2]];

  std::vector<int32_t> cache, next;
  cache.reserve(kCacheSize + 3);
  next.reserve(kCacheSize + 3);
  size_t scan = 0;
  int64_t best = -1;
  while (order->size() < n) {
    if (best < 0) {
      while (done[scan]) ++scan;
      best = static_cast<int64_t>(scan);
    }
    const size_t f = static_cast<size_t>(best);
    done[f] = 1;
    order->push_back(faces[f]);
    next.clear();
    const int32_t stamp = static_cast<int32_t>(order->size());
    for (int k = 0; k < 3; ++k) {
      const int32_t v = fv[f * 3 + k];
      // Each vertex's list keeps its faces still to come at its front.
      const int32_t end = start[v] + remaining[v];
      for (int32_t i = start[v]; i < end; ++i)
        if (list[i] == static_cast<int32_t>(f)) {
          list[i] = list[end - 1];
          break;
        }
      --remaining[v];
      if (inNext[v] != stamp) {
        inNext[v] = stamp;
        next.push_back(v);
      }
    }
    for (int32_t v : cache)
      if (inNext[v] != stamp) {
        inNext[v] = stamp;
        next.push_back(v);
      }
    for (int32_t v : cache) cachePos[v] = -1;
    for (size_t i = 0; i < next.size(); ++i) cachePos[next[i]] = i < static_cast<size_t>(kCacheSize) ? int32_t(i) : -1;
    // Scores change for everything that was or is in the cache.
    best = -1;
    float bestScore = -1e30f;
    for (int32_t v : next) {
      score[v] = VertexScore(cachePos[v], remaining[v]);
    }
    for (int32_t v : next) {
      for (int32_t i = start[v], end = start[v] + remaining[v]; i < end; ++i) {
        const int32_t g = list[i];
        faceScore[g] = score[fv[g * 3]] + score[fv[g * 3 + 1]] + score[fv[g * 3 + 2]];
        if (faceScore[g] > bestScore || (faceScore[g] == bestScore && g < best)) {
          bestScore = faceScore[g];
          best = g;
        }
      }
    }
    if (next.size() > static_cast<size_t>(kCacheSize)) next.resize(kCacheSize);
    cache.swap(next);
  }
}

}  // namespace d3dx
