#include "xfile.h"

#include <cstdio>
#include <stdexcept>

namespace assetgen {

Material Paint(int r, int g, int b, float shine, const char* texture) {
  Material m;
  m.r = r / 255.0f;
  m.g = g / 255.0f;
  m.b = b / 255.0f;
  m.power = 8.0f + 40.0f * shine;
  m.sr = m.sg = m.sb = shine;
  // The format has no ambient colour, and a stage with a sun has no ambient
  // light: a little glow of the paint's own keeps the shaded side from black.
  m.er = 0.3f * m.r;
  m.eg = 0.3f * m.g;
  m.eb = 0.3f * m.b;
  if (texture) m.texture = texture;
  return m;
}

int Mesh::AddMaterial(const Material& m) {
  materials.push_back(m);
  return int(materials.size()) - 1;
}

namespace {

Vec3 Centre(const Ring& r) {
  Vec3 c;
  for (const Vec3& p : r) c = c + p;
  return c * (1.0f / float(r.size()));
}

}  // namespace

void Mesh::Triangle(Vec3 a, Vec3 b, Vec3 c, Vec3 outward, int material, uint32_t color, int bone) {
  Vec3 n = Cross(b - a, c - a);
  if (Length(n) < 1e-9f) return;
  if (Dot(n, outward) < 0) {
    std::swap(b, c);
    n = n * -1.0f;
  }
  n = Normalize(n);
  uint32_t base = uint32_t(vertices.size());
  for (Vec3 p : {a, b, c}) {
    Vertex v;
    v.p = p;
    v.n = n;
    v.color = color;
    v.bone = bone;
    vertices.push_back(v);
  }
  faces.push_back({base, base + 1, base + 2});
  faceMaterial.push_back(material);
}

void Mesh::Loft(const std::vector<Ring>& rings, int material, bool smooth, bool capStart, bool capEnd, uint32_t color,
                int bone) {
  if (rings.size() < 2) throw std::logic_error("a loft needs two rings");
  size_t n = 0;
  for (const Ring& r : rings) n = std::max(n, r.size());
  for (const Ring& r : rings)
    if (r.size() != 1 && r.size() != n) throw std::logic_error("loft rings differ in size");

  // Shared vertices of a smooth loft: one per ring point.
  std::vector<std::vector<uint32_t>> index(rings.size());
  std::vector<Vec3> normalSum;
  uint32_t first = uint32_t(vertices.size());
  if (smooth)
    for (size_t i = 0; i < rings.size(); ++i)
      for (const Vec3& p : rings[i]) {
        index[i].push_back(uint32_t(vertices.size()));
        Vertex v;
        v.p = p;
        v.color = color;
        v.bone = bone;
        vertices.push_back(v);
        normalSum.push_back({});
      }

  auto tri = [&](size_t ia, size_t ja, size_t ib, size_t jb, size_t ic, size_t jc, Vec3 outward) {
    Vec3 a = rings[ia][ja], b = rings[ib][jb], c = rings[ic][jc];
    if (!smooth) {
      Triangle(a, b, c, outward, material, color, bone);
      return;
    }
    Vec3 nrm = Cross(b - a, c - a);
    if (Length(nrm) < 1e-9f) return;
    uint32_t va = index[ia][ja], vb = index[ib][jb], vc = index[ic][jc];
    if (Dot(nrm, outward) < 0) {
      std::swap(vb, vc);
      nrm = nrm * -1.0f;
    }
    for (uint32_t v : {va, vb, vc}) normalSum[v - first] = normalSum[v - first] + nrm;
    faces.push_back({va, vb, vc});
    faceMaterial.push_back(material);
  };

  for (size_t i = 0; i + 1 < rings.size(); ++i) {
    const Ring &A = rings[i], &B = rings[i + 1];
    Vec3 mid = (Centre(A) + Centre(B)) * 0.5f;
    for (size_t j = 0; j < n; ++j) {
      size_t k = (j + 1) % n;
      size_t ja = A.size() == 1 ? 0 : j, ka = A.size() == 1 ? 0 : k;
      size_t jb = B.size() == 1 ? 0 : j, kb = B.size() == 1 ? 0 : k;
      Vec3 faceCentre = (A[ja] + A[ka] + B[jb] + B[kb]) * 0.25f;
      Vec3 out = faceCentre - mid;
      if (A.size() > 1) tri(i, ja, i, ka, i + 1, kb, out);
      if (B.size() > 1) tri(i, ja, i + 1, kb, i + 1, jb, out);
    }
  }
  if (smooth)
    for (size_t v = 0; v < normalSum.size(); ++v) vertices[first + v].n = Normalize(normalSum[v]);

  auto cap = [&](const Ring& r, Vec3 away) {
    if (r.size() < 3) return;
    for (size_t j = 1; j + 1 < r.size(); ++j) Triangle(r[0], r[j], r[j + 1], away, material, color, bone);
  };
  if (capStart) cap(rings.front(), Centre(rings.front()) - Centre(rings[1]));
  if (capEnd) cap(rings.back(), Centre(rings.back()) - Centre(rings[rings.size() - 2]));
}

void Mesh::MapUV(const std::function<void(Vertex&)>& f) {
  for (Vertex& v : vertices) f(v);
}

void Mesh::Translate(Vec3 d) {
  for (Vertex& v : vertices) v.p = v.p + d;
}

Ring EllipseRing(float z, float cx, float cy, float rx, float ry, int segments) {
  Ring r;
  for (int i = 0; i < segments; ++i) {
    float a = 2.0f * kPi * float(i) / float(segments);
    r.push_back({cx + rx * std::cos(a), cy + ry * std::sin(a), z});
  }
  return r;
}

Ring AirfoilRing(Vec3 le, float chord, float thickness, Vec3 axis) {
  // Upper and lower surface at fractions of the chord; thickest at 30 %.
  const float stations[] = {0.0f, 0.08f, 0.3f, 0.6f, 1.0f};
  const float half[] = {0.0f, 0.38f, 0.5f, 0.38f, 0.04f};
  Ring r;
  for (int i = 0; i < 5; ++i) r.push_back(le + Vec3{0, 0, chord * stations[i]} + axis * (thickness * half[i]));
  for (int i = 3; i >= 1; --i) r.push_back(le + Vec3{0, 0, chord * stations[i]} - axis * (thickness * half[i]));
  return r;
}

std::array<float, 16> Translation(Vec3 t) { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, t.x, t.y, t.z, 1}; }

namespace {

class Writer {
 public:
  std::string out;
  int depth = 0;

  void Line(const std::string& s) {
    out.append(size_t(depth), ' ');
    out += s;
    out += '\n';
  }
  static std::string F(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6f", double(v));
    std::string s = buf;
    if (s == "-0.000000") s = "0.000000";
    return s;
  }
  static std::string U(uint32_t v) { return std::to_string(v); }
  // "sep" ends each element but the last, "last" the last one.
  static const char* End(size_t i, size_t n, const char* sep, const char* last) { return i + 1 < n ? sep : last; }

  void Matrix(const std::array<float, 16>& m) {
    std::string s;
    for (int i = 0; i < 16; ++i) s += F(m[size_t(i)]) + (i < 15 ? "," : ";;");
    Line(s);
  }

  void WriteMesh(const Mesh& m) {
    Line("Mesh " + m.name + " {");
    ++depth;
    size_t nv = m.vertices.size(), nf = m.faces.size();
    if (nv > 65535) throw std::logic_error("a mesh must stay within 16-bit indices");
    Line(U(uint32_t(nv)) + ";");
    for (size_t i = 0; i < nv; ++i) {
      const Vec3& p = m.vertices[i].p;
      Line(F(p.x) + ";" + F(p.y) + ";" + F(p.z) + ";" + End(i, nv, ",", ";"));
    }
    Line(U(uint32_t(nf)) + ";");
    auto faceLines = [&]() {
      for (size_t i = 0; i < nf; ++i) {
        const auto& f = m.faces[i];
        Line("3;" + U(f[0]) + "," + U(f[1]) + "," + U(f[2]) + ";" + End(i, nf, ",", ";"));
      }
    };
    faceLines();

    Line("MeshNormals {");
    ++depth;
    Line(U(uint32_t(nv)) + ";");
    for (size_t i = 0; i < nv; ++i) {
      const Vec3& n = m.vertices[i].n;
      Line(F(n.x) + ";" + F(n.y) + ";" + F(n.z) + ";" + End(i, nv, ",", ";"));
    }
    Line(U(uint32_t(nf)) + ";");
    faceLines();
    --depth;
    Line("}");

    Line("MeshTextureCoords {");
    ++depth;
    Line(U(uint32_t(nv)) + ";");
    for (size_t i = 0; i < nv; ++i)
      Line(F(m.vertices[i].u) + ";" + F(m.vertices[i].v) + ";" + End(i, nv, ",", ";"));
    --depth;
    Line("}");

    if (m.vertexColors) {
      Line("MeshVertexColors {");
      ++depth;
      Line(U(uint32_t(nv)) + ";");
      for (size_t i = 0; i < nv; ++i) {
        uint32_t c = m.vertices[i].color;
        Line(U(uint32_t(i)) + ";" + F(float((c >> 16) & 255) / 255.0f) + ";" + F(float((c >> 8) & 255) / 255.0f) +
             ";" + F(float(c & 255) / 255.0f) + ";" + F(float(c >> 24) / 255.0f) + ";;" + End(i, nv, ",", ";"));
      }
      --depth;
      Line("}");
    }

    Line("MeshMaterialList {");
    ++depth;
    Line(U(uint32_t(m.materials.size())) + ";");
    Line(U(uint32_t(nf)) + ";");
    for (size_t i = 0; i < nf; ++i) Line(U(uint32_t(m.faceMaterial[i])) + End(i, nf, ",", ";"));
    for (const Material& mt : m.materials) {
      Line("Material {");
      ++depth;
      Line(F(mt.r) + ";" + F(mt.g) + ";" + F(mt.b) + ";" + F(mt.a) + ";;");
      Line(F(mt.power) + ";");
      Line(F(mt.sr) + ";" + F(mt.sg) + ";" + F(mt.sb) + ";;");
      Line(F(mt.er) + ";" + F(mt.eg) + ";" + F(mt.eb) + ";;");
      if (!mt.texture.empty()) {
        Line("TextureFilename {");
        ++depth;
        Line("\"" + mt.texture + "\";");
        --depth;
        Line("}");
      }
      --depth;
      Line("}");
    }
    --depth;
    Line("}");

    if (!m.bones.empty()) {
      Line("XSkinMeshHeader {");
      ++depth;
      Line("1;");
      Line("1;");
      Line(U(uint32_t(m.bones.size())) + ";");
      --depth;
      Line("}");
      for (size_t b = 0; b < m.bones.size(); ++b) {
        std::vector<uint32_t> used;
        for (size_t i = 0; i < nv; ++i)
          if (m.vertices[i].bone == int(b)) used.push_back(uint32_t(i));
        if (used.empty()) throw std::logic_error("a bone without vertices");
        Line("SkinWeights {");
        ++depth;
        Line("\"" + m.bones[b] + "\";");
        Line(U(uint32_t(used.size())) + ";");
        for (size_t i = 0; i < used.size(); ++i) Line(U(used[i]) + End(i, used.size(), ",", ";"));
        for (size_t i = 0; i < used.size(); ++i) Line(F(1.0f) + End(i, used.size(), ",", ";"));
        Matrix(m.boneOffsets[b]);
        --depth;
        Line("}");
      }
    }
    --depth;
    Line("}");
  }

  void WriteFrame(const Frame& f) {
    Line("Frame " + f.name + " {");
    ++depth;
    Line("FrameTransformMatrix {");
    ++depth;
    Matrix(f.matrix);
    --depth;
    Line("}");
    for (const Frame& c : f.children) WriteFrame(c);
    for (const Mesh& m : f.meshes) WriteMesh(m);
    --depth;
    Line("}");
  }
};

}  // namespace

std::string WriteX(const Frame& root) {
  Writer w;
  w.out = "xof 0303txt 0032\n\n";
  w.WriteFrame(root);
  return w.out;
}

}  // namespace assetgen
