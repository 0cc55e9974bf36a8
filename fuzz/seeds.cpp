// Writes the binary seed files of the harnesses, made with the same writers
// the tests make their fixtures with: every WAV encoding SDL decodes, BMP,
// PNG and JPEG in their layouts, and small .x models in every form.
//   fuzz_seeds <folder>   writes <folder>/wave, <folder>/texture, <folder>/xfile
#include <d3dx9.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "../tests/support/image_bytes.h"
#include "../tests/support/xfile_writer.h"

namespace {

using image_bytes::Bytes;

std::string g_root;

void Save(const std::string& folder, const std::string& name, const std::string& bytes) {
  const std::string dir = g_root + "/" + folder;
  mkdir(dir.c_str(), 0777);
  if (!xw::Save(dir + "/" + name, bytes)) {
    std::perror((dir + "/" + name).c_str());
    std::exit(1);
  }
}
void Save(const std::string& folder, const std::string& name, const Bytes& bytes) {
  Save(folder, name, std::string(bytes.begin(), bytes.end()));
}

// ---- WAV ------------------------------------------------------------------------------

void Le(std::string& s, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
std::string Chunk(const char* tag, const std::string& data) {
  std::string c = tag;
  Le(c, static_cast<uint32_t>(data.size()), 4);
  c += data;
  if (data.size() & 1) c.push_back('\0');
  return c;
}
// The fmt chunk: the 16 common bytes, then the extension with its size.
std::string Fmt(int tag, int channels, int rate, int bits, int align, const std::string& ext = "",
                bool withSize = true) {
  std::string f;
  Le(f, tag, 2);
  Le(f, channels, 2);
  Le(f, rate, 4);
  Le(f, rate * align, 4);
  Le(f, align, 2);
  Le(f, bits, 2);
  if (withSize) {
    Le(f, static_cast<uint32_t>(ext.size()), 2);
    f += ext;
  }
  return f;
}
std::string Wav(const std::string& fmt, const std::string& data, const std::string& extra = "") {
  const std::string body = "WAVE" + Chunk("fmt ", fmt) + extra + Chunk("data", data);
  std::string w = "RIFF";
  Le(w, static_cast<uint32_t>(body.size()), 4);
  return w + body;
}
std::string Fact(uint32_t frames) {
  std::string f;
  Le(f, frames, 4);
  return Chunk("fact", f);
}
// Samples of a sine, scaled to amplitude, each written in bytes bytes.
std::string Sine(int frames, int channels, double amplitude, int bytes, double offset = 0) {
  std::string s;
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c)
      Le(s, static_cast<uint32_t>(static_cast<int64_t>(std::lround(offset + amplitude * std::sin(i * 0.4)))), bytes);
  return s;
}
std::string Floats(int frames, double amplitude) {
  std::string s;
  for (int i = 0; i < frames; ++i) {
    const float f = static_cast<float>(amplitude * std::sin(i * 0.4));
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    Le(s, bits, 4);
  }
  return s;
}
std::string Guid(uint32_t tag) {
  std::string g;
  Le(g, tag, 4);
  Le(g, 0, 2);
  Le(g, 0x10, 2);
  return g + std::string("\x80\x00\x00\xaa\x00\x38\x9b\x71", 8);
}

void Waves() {
  Save("wave", "pcm8-stereo.wav", Wav(Fmt(1, 2, 11025, 8, 2, "", false), Sine(32, 2, 100, 1, 128)));
  Save("wave", "pcm16-mono.wav", Wav(Fmt(1, 1, 22050, 16, 2, "", false), Sine(32, 1, 20000, 2)));
  Save("wave", "pcm24-mono.wav", Wav(Fmt(1, 1, 44100, 24, 3, "", false), Sine(32, 1, 4e6, 3)));
  Save("wave", "pcm32-stereo.wav", Wav(Fmt(1, 2, 48000, 32, 8, "", false), Sine(32, 2, 1e9, 4)));
  Save("wave", "float32-mono.wav", Wav(Fmt(3, 1, 22050, 32, 4), Floats(32, 0.5), Fact(32)));
  std::string law;
  for (int i = 0; i < 64; ++i) law.push_back(static_cast<char>(i * 37));
  Save("wave", "alaw-mono.wav", Wav(Fmt(6, 1, 8000, 8, 1), law, Fact(64)));
  Save("wave", "mulaw-stereo.wav", Wav(Fmt(7, 2, 8000, 8, 2), law, Fact(32)));
  // MS ADPCM: seven coefficient pairs; per block a 7-byte header per channel and 8 data bytes.
  const int coefs[7][2] = {{256, 0}, {512, -256}, {0, 0}, {192, 64}, {240, 0}, {460, -208}, {392, -232}};
  for (int ch = 1; ch <= 2; ++ch) {
    const int align = 7 * ch + 8, perBlock = (align - 7 * ch) * 8 / (4 * ch) + 2;
    std::string ext;
    Le(ext, perBlock, 2);
    Le(ext, 7, 2);
    for (const auto& c : coefs) {
      Le(ext, static_cast<uint32_t>(c[0]), 2);
      Le(ext, static_cast<uint32_t>(c[1]), 2);
    }
    std::string block;
    for (int c = 0; c < ch; ++c) block.push_back(1);
    for (int v : {16, 100, 50})
      for (int c = 0; c < ch; ++c) Le(block, v, 2);
    for (int i = 0; i < 8; ++i) block.push_back(static_cast<char>(0x12 + i));
    Save("wave", "msadpcm-" + std::to_string(ch) + ".wav",
         Wav(Fmt(2, ch, 22050, 4, align, ext), block + block, Fact(2 * perBlock)));
  }
  // IMA ADPCM: a 4-byte header per channel, then groups of 4 bytes per channel.
  for (int ch = 1; ch <= 2; ++ch) {
    const int align = 12 * ch, perBlock = 1 + (align - 4 * ch) * 8 / (4 * ch);
    std::string ext, block;
    Le(ext, perBlock, 2);
    for (int c = 0; c < ch; ++c) Le(block, 10 << 16, 4);
    for (int i = 0; i < 8 * ch; ++i) block.push_back(static_cast<char>(i * 29));
    Save("wave", "imaadpcm-" + std::to_string(ch) + ".wav",
         Wav(Fmt(0x11, ch, 22050, 4, align, ext), block + block, Fact(2 * perBlock)));
  }
  std::string ext;
  Le(ext, 16, 2);
  Le(ext, 3, 4);
  Save("wave", "extensible-pcm16.wav", Wav(Fmt(0xFFFE, 2, 44100, 16, 4, ext + Guid(1)), Sine(32, 2, 9000, 2)));
  ext.clear();
  Le(ext, 32, 2);
  Le(ext, 4, 4);
  Save("wave", "extensible-float.wav", Wav(Fmt(0xFFFE, 1, 44100, 32, 4, ext + Guid(3)), Floats(32, 0.25)));
  std::string info = "INFOINAM";
  Le(info, 5, 4);
  info += std::string("Tone\0\0", 6);
  Save("wave", "list-chunk.wav", Wav(Fmt(1, 1, 22050, 16, 2, "", false), Sine(32, 1, 8000, 2), Chunk("LIST", info)));
  // SDL also takes a file that starts at "WAVE".
  Save("wave", "bare-wave.wav", Wav(Fmt(1, 1, 22050, 8, 1, "", false), Sine(32, 1, 100, 1, 128)).substr(8));
}

// ---- Images ---------------------------------------------------------------------------

std::vector<uint32_t> Values(int width, int height, uint32_t mask) {
  std::vector<uint32_t> v(static_cast<size_t>(width) * height);
  for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<uint32_t>(i * 2654435761u >> 7) & mask;
  return v;
}

void Images() {
  using image_bytes::Bmp;
  using image_bytes::BmpRows;
  const int w = 5, h = 3;
  auto rows = [&](int bpp, uint32_t mask) {
    const std::vector<uint32_t> v = Values(w, h, mask);
    return BmpRows(w, h, bpp, [&](int r) { return std::vector<uint32_t>(v.begin() + r * w, v.begin() + (r + 1) * w); });
  };
  auto bmp = [&](const char* name, int bpp, uint32_t compression, uint32_t header, std::vector<uint32_t> palette,
                 std::vector<uint32_t> masks, Bytes pixels, int32_t height) {
    Bmp b;
    b.width = w;
    b.height = height;
    b.bpp = static_cast<uint16_t>(bpp);
    b.compression = compression;
    b.headerSize = header;
    b.palette = std::move(palette);
    b.masks = std::move(masks);
    b.pixels = std::move(pixels);
    Save("texture", name, b.File());
  };
  const std::vector<uint32_t> two = {0x000000, 0xFF8040};
  const std::vector<uint32_t> sixteen = Values(16, 1, 0xFFFFFF);
  const std::vector<uint32_t> many = Values(256, 1, 0xFFFFFF);
  bmp("bmp1.bmp", 1, 0, 40, two, {}, rows(1, 1), h);
  bmp("bmp4.bmp", 4, 0, 40, sixteen, {}, rows(4, 15), h);
  bmp("bmp8-topdown.bmp", 8, 0, 40, many, {}, rows(8, 255), -h);
  bmp("bmp8-core.bmp", 8, 0, 12, many, {}, rows(8, 255), h);
  bmp("bmp16-565.bmp", 16, 3, 40, {}, {0xF800, 0x07E0, 0x001F}, rows(16, 0xFFFF), h);
  bmp("bmp16-1555.bmp", 16, 6, 56, {}, {0x7C00, 0x03E0, 0x001F, 0x8000}, rows(16, 0xFFFF), h);
  bmp("bmp24.bmp", 24, 0, 40, {}, {}, rows(24, 0xFFFFFF), h);
  bmp("bmp32-v5.bmp", 32, 3, 124, {}, {0xFF0000, 0xFF00, 0xFF, 0xFF000000u}, rows(32, 0xFFFFFFFFu), h);
  // RLE: a run, a literal, a delta, end of line and of bitmap.
  bmp("bmp8-rle.bmp", 8, 1, 40, many, {}, {2, 7, 0, 3, 1, 2, 3, 0, 0, 0, 0, 2, 1, 0, 2, 9, 0, 0, 0, 1}, h);
  bmp("bmp4-rle.bmp", 4, 2, 40, sixteen, {}, {5, 0x12, 0, 0, 0, 4, 0x34, 0x56, 0, 0, 3, 0x77, 0, 1}, h);

  using image_bytes::Png;
  auto png = [&](const char* name, int colorType, int depth, int channels, bool interlaced,
                 std::vector<uint32_t> palette = {}, std::vector<uint8_t> alpha = {}, int grey = -1) {
    Png p;
    p.width = w;
    p.height = h;
    p.colorType = colorType;
    p.depth = depth;
    p.interlaced = interlaced;
    p.samples = Values(w * channels, h, (1u << depth) - 1);
    p.palette = std::move(palette);
    p.paletteAlpha = std::move(alpha);
    p.transparentGrey = grey;
    Save("texture", name, p.File());
  };
  png("png-grey1.png", PNG_COLOR_TYPE_GRAY, 1, 1, false);
  png("png-grey8-trns.png", PNG_COLOR_TYPE_GRAY, 8, 1, false, {}, {}, 7);
  png("png-grey16.png", PNG_COLOR_TYPE_GRAY, 16, 1, false);
  png("png-greyalpha.png", PNG_COLOR_TYPE_GRAY_ALPHA, 8, 2, false);
  png("png-palette4-trns.png", PNG_COLOR_TYPE_PALETTE, 4, 1, false, sixteen, {0, 128, 255});
  png("png-rgb8-interlaced.png", PNG_COLOR_TYPE_RGB, 8, 3, true);
  png("png-rgb16.png", PNG_COLOR_TYPE_RGB, 16, 3, false);
  png("png-rgba8.png", PNG_COLOR_TYPE_RGBA, 8, 4, false);

  std::vector<uint8_t> rgb, grey;
  for (uint32_t v : Values(8 * 3, 8, 0xFF)) rgb.push_back(static_cast<uint8_t>(v));
  for (uint32_t v : Values(8, 8, 0xFF)) grey.push_back(static_cast<uint8_t>(v));
  Save("texture", "jpeg-rgb.jpg", image_bytes::Jpeg(8, 8, 3, rgb, 75, false));
  Save("texture", "jpeg-grey.jpg", image_bytes::Jpeg(8, 8, 1, grey, 90, false));
  Save("texture", "jpeg-progressive.jpg", image_bytes::Jpeg(8, 8, 3, rgb, 50, true));
}

// ---- .x models ------------------------------------------------------------------------

// Two bones over a quad, with an animation of each.
std::vector<xw::Node> SkinnedScene() {
  xw::Node mesh("Mesh", "Skin");
  mesh.Int(4).Floats({0, 0, 0, 0, 1, 0, 1, 1, 0, 1, 0, 0});
  mesh.Int(2).Ints({3, 0, 1, 2, 3, 0, 2, 3});
  mesh.Add(xw::Node("XSkinMeshHeader").Ints({2, 2, 2}));
  const float offset[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -1, 0, 0, 1};
  xw::Node upper("SkinWeights");
  upper.Str("Upper").Int(3).Ints({0, 1, 2}).Floats({1.0, 0.5, 0.25});
  for (float f : offset) upper.Float(f);
  xw::Node lower("SkinWeights");
  lower.Str("Lower").Int(2).Ints({1, 3}).Floats({0.5, 1.0});
  for (int i = 0; i < 16; ++i) lower.Float(i % 5 == 0 ? 1.0 : 0.0);
  mesh.Add(upper).Add(lower);
  const float place[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 2, 0, 1};
  xw::Node root("Frame", "Upper");
  root.Add(xw::Matrix(place)).Add(xw::Node("Frame", "Lower").Add(xw::Matrix(place))).Add(mesh);
  xw::Node turn("AnimationKey");
  turn.Int(0).Int(2).Int(0).Int(4).Floats({1, 0, 0, 0}).Int(100).Int(4).Floats({0.7071, 0, 0, -0.7071});
  xw::Node move("AnimationKey");
  move.Int(2).Int(2).Int(0).Int(3).Floats({0, 0, 0}).Int(50).Int(3).Floats({0, 1, 0});
  xw::Node grow("AnimationKey");
  grow.Int(1).Int(1).Int(0).Int(3).Floats({1, 2, 1});
  xw::Node matrix("AnimationKey");
  matrix.Int(4).Int(1).Int(10).Int(16);
  for (float f : place) matrix.Float(f);
  xw::Node set("AnimationSet", "Bend");
  set.Add(xw::Node("Animation").Add(xw::Node::Ref("Upper")).Add(turn).Add(move).Add(grow));
  set.Add(xw::Node("Animation").Add(xw::Node::Ref("Lower")).Add(matrix));
  return {xw::Node("Header").Ints({1, 0, 1}), root, xw::Node("AnimTicksPerSecond").Int(100), set};
}

// A pyramid: quads and triangles, normals per face, texture coordinates,
// two materials (one textured), and an object of a template the file
// declares and no loader knows.
std::vector<xw::Node> PyramidScene() {
  xw::Node mesh("Mesh", "Pyramid");
  mesh.Int(5).Floats({-1, 0, -1, 1, 0, -1, 1, 0, 1, -1, 0, 1, 0, 2, 0});
  mesh.Int(5).Ints({4, 0, 1, 2, 3, 3, 0, 4, 1, 3, 1, 4, 2, 3, 2, 4, 3, 3, 3, 4, 0});
  xw::Node normals("MeshNormals");
  normals.Int(5).Floats({0, -1, 0, 0, 0.45, -0.9, 0.9, 0.45, 0, 0, 0.45, 0.9, -0.9, 0.45, 0});
  normals.Int(5).Ints({4, 0, 0, 0, 0, 3, 1, 1, 1, 3, 2, 2, 2, 3, 3, 3, 3, 3, 4, 4, 4});
  mesh.Add(normals);
  xw::Node uv("MeshTextureCoords");
  uv.Int(5).Floats({0, 0, 1, 0, 1, 1, 0, 1, 0.5, 0.5});
  mesh.Add(uv);
  xw::Node list("MeshMaterialList");
  list.Ints({2, 5, 0, 1, 1, 1, 1});
  list.Add(xw::Material(1, 0, 0, 1)).Add(xw::Material(0, 1, 0, 0.5, "plane.bmp"));
  mesh.Add(list);
  mesh.Add(xw::Node("VendorData").Int(7));
  const float turn[16] = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 1, 2, 3, 1};
  return {xw::Node::Template("VendorData"), xw::Node("Header").Ints({1, 0, 1}),
          xw::Node("Frame", "Root").Add(xw::Matrix(turn)).Add(mesh).Add(xw::Node("Frame", "Empty"))};
}

// A mesh without normals, with vertex colours, referenced from two frames.
std::vector<xw::Node> SharedScene() {
  xw::Node mesh("Mesh", "Shared");
  mesh.Int(3).Floats({0, 0, 0, 1, 0, 0, 0, 1, 0}).Int(1).Ints({3, 0, 1, 2});
  xw::Node colours("MeshVertexColors");
  colours.Int(3).Int(0).Floats({1, 0, 0, 1}).Int(1).Floats({0, 1, 0, 1}).Int(2).Floats({0, 0, 1, 1});
  mesh.Add(colours);
  xw::Node list("MeshMaterialList");
  list.Ints({1, 1, 0}).Add(xw::Material(1, 1, 1, 1, "land.bmp"));
  mesh.Add(list);
  return {mesh, xw::Node("Frame", "A").Add(xw::Node::Ref("Shared")),
          xw::Node("Frame", "B").Add(xw::Node::Ref("Shared")).Add(xw::Node("Frame", "C"))};
}

void Models() {
  const struct {
    const char* name;
    xw::Format format;
    bool doubles;
  } forms[] = {{"txt", xw::Format::kText, false},     {"bin", xw::Format::kBinary, false},
               {"tzip", xw::Format::kTextZip, false}, {"bzip", xw::Format::kBinaryZip, false},
               {"txt64", xw::Format::kText, true},    {"bin64", xw::Format::kBinary, true}};
  for (const auto& f : forms) {
    Save("xfile", std::string("pyramid-") + f.name + ".x", xw::Write(PyramidScene(), f.format, f.doubles));
    Save("xfile", std::string("skinned-") + f.name + ".x", xw::Write(SkinnedScene(), f.format, f.doubles));
  }
  Save("xfile", "shared-txt.x", xw::Write(SharedScene(), xw::Format::kText));
  Save("xfile", "shared-bin.x", xw::Write(SharedScene(), xw::Format::kBinary, false, true));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  g_root = argv[1];
  mkdir(g_root.c_str(), 0777);
  Waves();
  Images();
  Models();
  return 0;
}
