// GLSL 330 programs that emulate the fixed-function pipeline, one for each
// combination of the states that shape the code (the key), built on first
// use and kept. Values travel as uniforms.
#pragma once

#include <d3d9.h>
#include <epoxy/gl.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "state.h"

namespace d3d9 {

struct StageKey {
  uint8_t colorOp, colorArg0, colorArg1, colorArg2;
  uint8_t alphaOp, alphaArg0, alphaArg1, alphaArg2;
  uint8_t resultTemp;  // the stage writes the temporary register
  uint8_t texType;     // 0 none (no operation reads it then), 1 2D, 2 cube
  uint8_t tciIndex;    // vertex texture coordinate set
  uint8_t tciMode;     // D3DTSS_TCI_* >> 16
  uint8_t ttff;        // coordinate count 0..4, 0x80 projected
  uint8_t pad[3];
};

// Fog sources of the key.
enum FogKind : uint8_t {
  kFogNone,
  kFogVertexLinear,
  kFogVertexExp,
  kFogVertexExp2,
  kFogTableLinear,
  kFogTableExp,
  kFogTableExp2,
  kFogSpecularAlpha,  // no fog mode: the factor is the specular alpha
};

// Plain bytes: compared and hashed as such, so always zero-filled first.
struct ShaderKey {
  uint32_t fvf;
  uint8_t pretransformed, lighting, normalize, localViewer;
  uint8_t specular, blendWeights, blendZero, indexed;
  uint8_t diffSrc, ambSrc, specSrc, emisSrc;  // 0 material, 1 vertex diffuse, 2 vertex specular
  uint8_t numLights, fog, rangeFog, pointScale;
  uint8_t pointSprite, clipMask, flat, alphaFunc;
  uint8_t numStages, bigPalette;  // bigPalette: 256 matrices (software processing)
  uint8_t points, pad;            // points: a point list (the only draws with a point size)
  uint8_t lightType[kMaxActiveLights];
  StageKey stage[kStages];

  bool operator==(const ShaderKey& o) const;
};

struct ShaderKeyHash {
  size_t operator()(const ShaderKey& k) const;
};

// A linked program and where its uniforms live.
struct Program {
  GLuint id = 0;
  GLint wv = -1, wvn = -1, proj = -1, viewport = -1;
  GLint light = -1, material = -1, ambient = -1, power = -1;
  GLint fog = -1, fogColor = -1, point = -1, pointScale = -1;
  GLint texMatrix = -1, clip = -1, tfactor = -1, alphaRef = -1;
  uint32_t paletteSize = 0;  // world matrices the program reads (4 without indexed blending)
  uint32_t worldCount = 1;   // ... of which it uses, without indexed blending
  uint32_t seen[kUGroups] = {};  // uniform versions last sent
};

class ShaderCache {
 public:
  ShaderCache() = default;
  ShaderCache(const ShaderCache&) = delete;
  ShaderCache& operator=(const ShaderCache&) = delete;
  ~ShaderCache();
  // The program of a key, built on first use; null when GL refuses it.
  Program* Get(const ShaderKey& key);
  void ReleaseGl();
  size_t size() const { return programs_.size(); }

 private:
  std::unordered_map<ShaderKey, std::unique_ptr<Program>, ShaderKeyHash> programs_;
};

// Whether a texture operation reads its stage's texture, in an argument it
// uses or through the texture's alpha as its blend factor.
bool OperationReadsTexture(DWORD op, DWORD arg0, DWORD arg1, DWORD arg2);

// The GLSL text of both stages (also used by tests to show a key's code).
std::string VertexShaderSource(const ShaderKey& key);
std::string FragmentShaderSource(const ShaderKey& key);

}  // namespace d3d9
