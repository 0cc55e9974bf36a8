// The device's whole state record: what Get* reads back, what state blocks
// capture and apply, and what the draw path turns into GL.
#pragma once

#include <d3d9.h>

#include <bitset>
#include <cstdint>
#include <map>

namespace d3d9 {

class VertexBuffer;
class IndexBuffer;


constexpr int kRenderStates = 256;
constexpr int kStages = 8;           // texture stages of the fixed pipeline
constexpr int kSamplers = 16;
// Texture uploads bind here, a unit no stage samples, so that an upload
// never changes what a stage's unit holds.
constexpr int kUploadUnit = kSamplers;
constexpr int kStageStates = 33;
constexpr int kSamplerStates = 14;
constexpr int kClipPlanes = 6;
constexpr int kStreams = 16;
constexpr int kTransforms = 512;     // 0..255 view, projection, texture; 256.. world matrices
constexpr int kWorldMatrices = 256;
constexpr int kMaxActiveLights = 8;
constexpr int kPaletteMatrices = 64; // indexed vertex blending
constexpr int kSoftwarePalette = 256; // ... under software vertex processing

// What a change of state invalidates at the next draw.
enum Dirty : uint32_t {
  kDirtyKey = 1u << 0,       // the generated shader may differ
  kDirtyBlend = 1u << 1,
  kDirtyDepth = 1u << 2,
  kDirtyStencil = 1u << 3,
  kDirtyRaster = 1u << 4,    // cull, fill, colour mask, scissor, depth bias
  kDirtyTextures = 1u << 5,
  kDirtySamplers = 1u << 6,
  kDirtyStreams = 1u << 7,
  kDirtyViewport = 1u << 8,
  kDirtyTarget = 1u << 9,
  kDirtyClip = 1u << 10,
  kDirtyAll = 0xffffffffu,
};

// Values the shaders read; each group has a version so that a program only
// receives the groups that changed since it last ran.
enum UniformGroup {
  kUTransform,  // world matrices 0..3, view
  kUProjection,
  kUPalette,    // world matrices for indexed blending
  kUTexMatrix,
  kULights,
  kUMaterial,
  kUFog,
  kUTFactor,
  kUAlphaRef,
  kUPoint,
  kUClip,
  kUViewport,
  kUGroups
};

struct LightSlot {
  D3DLIGHT9 light;
  bool enabled;
};

struct StreamSource {
  VertexBuffer* buffer;
  UINT offset;
  UINT stride;
};

struct StateRecord {
  DWORD rs[kRenderStates];
  DWORD tss[kStages][kStageStates];
  DWORD samp[kSamplers][kSamplerStates];
  D3DMATRIX transforms[kTransforms];
  D3DMATERIAL9 material;
  std::map<DWORD, LightSlot> lights;
  float clip[kClipPlanes][4];
  DWORD fvf;
  StreamSource streams[kStreams];
  IndexBuffer* indices;
  IDirect3DBaseTexture9* textures[kSamplers];
  D3DVIEWPORT9 viewport;
  RECT scissor;
  BOOL softwareVP;
};

// Which entries of a record a state block holds.
struct StateMask {
  std::bitset<kRenderStates> rs;
  std::bitset<kStageStates> tss[kStages];
  std::bitset<kSamplerStates> samp[kSamplers];
  std::bitset<kTransforms> transforms;
  bool material = false;
  std::bitset<kClipPlanes> clip;
  bool fvf = false;
  std::bitset<kStreams> streams;
  bool indices = false;
  std::bitset<kSamplers> textures;
  bool viewport = false;
  bool scissor = false;
  // Lights are recorded by index: the light itself and/or its enable flag.
  std::map<DWORD, bool> lightValue;
  std::map<DWORD, bool> lightEnable;
  bool allLights = false;  // capture every light the device has
};

// Index of a transform type in StateRecord::transforms, or -1.
inline int TransformIndex(D3DTRANSFORMSTATETYPE t) {
  const DWORD v = static_cast<DWORD>(t);
  if (v == D3DTS_VIEW || v == D3DTS_PROJECTION) return static_cast<int>(v);
  if (v >= D3DTS_TEXTURE0 && v <= D3DTS_TEXTURE7) return static_cast<int>(v);
  if (v >= 256 && v < 256 + kWorldMatrices) return static_cast<int>(v);
  return -1;
}

// The documented defaults of a new device.
void InitDefaults(StateRecord& s, const D3DVIEWPORT9& viewport);
// The light that LightEnable creates for an index that was never set.
D3DLIGHT9 DefaultLight();

// Dirty bits and uniform group (-1: none) caused by a render state.
struct RenderStateEffect {
  uint32_t dirty;
  int group;
};
RenderStateEffect EffectOfRenderState(DWORD state);
bool IsValidRenderState(DWORD state);

// The predefined masks of CreateStateBlock.
StateMask MaskFor(D3DSTATEBLOCKTYPE type);

inline float AsFloat(DWORD v) {
  float f;
  static_assert(sizeof f == sizeof v, "float is 32 bits");
  __builtin_memcpy(&f, &v, sizeof f);
  return f;
}
inline DWORD AsDword(float f) {
  DWORD v;
  __builtin_memcpy(&v, &f, sizeof v);
  return v;
}

}  // namespace d3d9
