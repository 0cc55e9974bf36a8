// Defaults and classification of the state record.
#include "state.h"

#include <cstring>

namespace d3d9 {

namespace {

// Supplies the starting values of the state record and classifies its states. The table of
// render-state defaults does double duty: InitDefaults copies its values, and IsValidRenderState
// accepts exactly the states that have a row. EffectOfRenderState tells which derived state or
// uniform group a changed render state makes stale, and MaskFor lists what a state block of a
// given type covers, relying on the same table for its render states. A new render state therefore
// needs a row in the table first, then a case in EffectOfRenderState if drawing depends on it.
const D3DMATRIX kIdentity = {{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}};

struct RsDefault {
  DWORD state;
  DWORD value;
};

// Every render state the device knows, with its documented default. The
// device always has a depth-stencil buffer, so depth testing starts on.
const RsDefault kRsDefaults[] = {
    {D3DRS_ZENABLE, D3DZB_TRUE},
    {D3DRS_FILLMODE, D3DFILL_SOLID},
    {D3DRS_SHADEMODE, D3DSHADE_GOURAUD},
    {D3DRS_ZWRITEENABLE, TRUE},
    {D3DRS_ALPHATESTENABLE, FALSE},
    {D3DRS_LASTPIXEL, TRUE},
    {D3DRS_SRCBLEND, D3DBLEND_ONE},
    {D3DRS_DESTBLEND, D3DBLEND_ZERO},
    {D3DRS_CULLMODE, D3DCULL_CCW},
    {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
    {D3DRS_ALPHAREF, 0},
    {D3DRS_ALPHAFUNC, D3DCMP_ALWAYS},
    {D3DRS_DITHERENABLE, FALSE},
    {D3DRS_ALPHABLENDENABLE, FALSE},
    {D3DRS_FOGENABLE, FALSE},
    {D3DRS_SPECULARENABLE, FALSE},
    {D3DRS_FOGCOLOR, 0},
    {D3DRS_FOGTABLEMODE, D3DFOG_NONE},
    {D3DRS_FOGSTART, 0x00000000},  // 0.0f
    {D3DRS_FOGEND, 0x3f800000},    // 1.0f
    {D3DRS_FOGDENSITY, 0x3f800000},
    {D3DRS_RANGEFOGENABLE, FALSE},
    {D3DRS_STENCILENABLE, FALSE},
    {D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP},
    {D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP},
    {D3DRS_STENCILPASS, D3DSTENCILOP_KEEP},
    {D3DRS_STENCILFUNC, D3DCMP_ALWAYS},
    {D3DRS_STENCILREF, 0},
    {D3DRS_STENCILMASK, 0xffffffff},
    {D3DRS_STENCILWRITEMASK, 0xffffffff},
    {D3DRS_TEXTUREFACTOR, 0xffffffff},
    {D3DRS_WRAP0, 0}, {D3DRS_WRAP1, 0}, {D3DRS_WRAP2, 0}, {D3DRS_WRAP3, 0},
    {D3DRS_WRAP4, 0}, {D3DRS_WRAP5, 0}, {D3DRS_WRAP6, 0}, {D3DRS_WRAP7, 0},
    {D3DRS_CLIPPING, TRUE},
    {D3DRS_LIGHTING, TRUE},
    {D3DRS_AMBIENT, 0},
    {D3DRS_FOGVERTEXMODE, D3DFOG_NONE},
    {D3DRS_COLORVERTEX, TRUE},
    {D3DRS_LOCALVIEWER, TRUE},
    {D3DRS_NORMALIZENORMALS, FALSE},
    {D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1},
    {D3DRS_SPECULARMATERIALSOURCE, D3DMCS_COLOR2},
    {D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL},
    {D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_MATERIAL},
    {D3DRS_VERTEXBLEND, D3DVBF_DISABLE},
    {D3DRS_CLIPPLANEENABLE, 0},
    {D3DRS_POINTSIZE, 0x3f800000},
    {D3DRS_POINTSIZE_MIN, 0x3f800000},
    {D3DRS_POINTSPRITEENABLE, FALSE},
    {D3DRS_POINTSCALEENABLE, FALSE},
    {D3DRS_POINTSCALE_A, 0x3f800000},
    {D3DRS_POINTSCALE_B, 0},
    {D3DRS_POINTSCALE_C, 0},
    {D3DRS_MULTISAMPLEANTIALIAS, TRUE},
    {D3DRS_MULTISAMPLEMASK, 0xffffffff},
    {D3DRS_PATCHEDGESTYLE, 0},
    {D3DRS_DEBUGMONITORTOKEN, 0},
    {D3DRS_POINTSIZE_MAX, 0x42800000},  // 64.0f
    {D3DRS_INDEXEDVERTEXBLENDENABLE, FALSE},
    {D3DRS_COLORWRITEENABLE, 0xf},
    {D3DRS_TWEENFACTOR, 0},
    {D3DRS_BLENDOP, D3DBLENDOP_ADD},
    {D3DRS_POSITIONDEGREE, 3},
    {D3DRS_NORMALDEGREE, 1},
    {D3DRS_SCISSORTESTENABLE, FALSE},
    {D3DRS_SLOPESCALEDEPTHBIAS, 0},
    {D3DRS_ANTIALIASEDLINEENABLE, FALSE},
    {D3DRS_MINTESSELLATIONLEVEL, 0x3f800000},
    {D3DRS_MAXTESSELLATIONLEVEL, 0x3f800000},
    {D3DRS_ADAPTIVETESS_X, 0}, {D3DRS_ADAPTIVETESS_Y, 0},
    {D3DRS_ADAPTIVETESS_Z, 0x3f800000}, {D3DRS_ADAPTIVETESS_W, 0},
    {D3DRS_ENABLEADAPTIVETESSELLATION, FALSE},
    {D3DRS_TWOSIDEDSTENCILMODE, FALSE},
    {D3DRS_CCW_STENCILFAIL, D3DSTENCILOP_KEEP},
    {D3DRS_CCW_STENCILZFAIL, D3DSTENCILOP_KEEP},
    {D3DRS_CCW_STENCILPASS, D3DSTENCILOP_KEEP},
    {D3DRS_CCW_STENCILFUNC, D3DCMP_ALWAYS},
    {D3DRS_COLORWRITEENABLE1, 0xf},
    {D3DRS_COLORWRITEENABLE2, 0xf},
    {D3DRS_COLORWRITEENABLE3, 0xf},
    {D3DRS_BLENDFACTOR, 0xffffffff},
    {D3DRS_SRGBWRITEENABLE, 0},
    {D3DRS_DEPTHBIAS, 0},
    {D3DRS_WRAP8, 0}, {D3DRS_WRAP9, 0}, {D3DRS_WRAP10, 0}, {D3DRS_WRAP11, 0},
    {D3DRS_WRAP12, 0}, {D3DRS_WRAP13, 0}, {D3DRS_WRAP14, 0}, {D3DRS_WRAP15, 0},
    {D3DRS_SEPARATEALPHABLENDENABLE, FALSE},
    {D3DRS_SRCBLENDALPHA, D3DBLEND_ONE},
    {D3DRS_DESTBLENDALPHA, D3DBLEND_ZERO},
    {D3DRS_BLENDOPALPHA, D3DBLENDOP_ADD},
};

// Turns the list into a lookup by state number. Numbers without a row stay false, and a row's
// state must be below kRenderStates to stay inside the array.
struct ValidTable {
  bool valid[kRenderStates] = {};
  ValidTable() {
    for (const RsDefault& d : kRsDefaults) valid[d.state] = true;
  }
};
// The table is built on the first call and shared after that; the language makes this
// initialisation happen once even with several threads.
const ValidTable& Valid() {
  static const ValidTable t;
  return t;
}

}  // namespace

// The range test comes first and keeps an arbitrary number from the application from indexing past
// the array.
bool IsValidRenderState(DWORD state) { return state < kRenderStates && Valid().valid[state]; }

// A white directional light shining along +z. The zero fill leaves its specular and ambient
// colours black, and its position, range and attenuation at zero.
D3DLIGHT9 DefaultLight() {
  D3DLIGHT9 l;
  std::memset(&l, 0, sizeof l);
  l.Type = D3DLIGHT_DIRECTIONAL;
  l.Diffuse = {1.f, 1.f, 1.f, 0.f};
  l.Direction = {0.f, 0.f, 1.f};
  return l;
}

// Overwrites the whole record without looking at what it held. Streams and textures are cleared as
// plain bytes, so no Release runs for them; references held there have to be dropped before the
// call.
void InitDefaults(StateRecord& s, const D3DVIEWPORT9& viewport) {
  // State numbers without a table row read as 0 afterwards.
  std::memset(s.rs, 0, sizeof s.rs);
  for (const RsDefault& d : kRsDefaults) s.rs[d.state] = d.value;

  std::memset(s.tss, 0, sizeof s.tss);
  for (int i = 0; i < kStages; ++i) {
    DWORD* t = s.tss[i];
    // Only stage 0 starts enabled. It multiplies the texture with the current colour, which at the
    // first stage is the diffuse colour, and takes alpha from the texture.
    t[D3DTSS_COLOROP] = i == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
    t[D3DTSS_ALPHAOP] = i == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
    t[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
    t[D3DTSS_COLORARG2] = D3DTA_CURRENT;
    t[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
    t[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
    t[D3DTSS_COLORARG0] = D3DTA_CURRENT;
    t[D3DTSS_ALPHAARG0] = D3DTA_CURRENT;
    t[D3DTSS_RESULTARG] = D3DTA_CURRENT;
    // Stage i starts on coordinate set i, with no generated coordinates, as the upper bits stay
    // zero.
    t[D3DTSS_TEXCOORDINDEX] = static_cast<DWORD>(i);
    t[D3DTSS_TEXTURETRANSFORMFLAGS] = D3DTTFF_DISABLE;
  }

  std::memset(s.samp, 0, sizeof s.samp);
  for (int i = 0; i < kSamplers; ++i) {
    DWORD* p = s.samp[i];
    p[D3DSAMP_ADDRESSU] = p[D3DSAMP_ADDRESSV] = p[D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
    p[D3DSAMP_MAGFILTER] = p[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
    p[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
    p[D3DSAMP_MAXANISOTROPY] = 1;
  }

  // Identity and not zero: a zeroed matrix would collapse all geometry to one point.
  for (D3DMATRIX& m : s.transforms) m = kIdentity;
  std::memset(&s.material, 0, sizeof s.material);
  s.lights.clear();
  std::memset(s.clip, 0, sizeof s.clip);
  s.fvf = 0;
  std::memset(s.streams, 0, sizeof s.streams);
  s.indices = nullptr;
  std::memset(s.textures, 0, sizeof s.textures);
  s.viewport = viewport;
  // The scissor starts as the viewport's rectangle, given as edges and not as a size: X = 10 and
  // Width = 640 give a right edge of 650.
  s.scissor = {static_cast<LONG>(viewport.X), static_cast<LONG>(viewport.Y),
               static_cast<LONG>(viewport.X + viewport.Width), static_cast<LONG>(viewport.Y + viewport.Height)};
  s.softwareVP = FALSE;
}

// Returns dirty flags for derived state to rebuild, and the uniform group to send again or -1 for
// none. A state that shapes the shader text needs kDirtyKey, while one whose value travels as a
// uniform needs just its group; with neither, a change would go unnoticed by later draws.
RenderStateEffect EffectOfRenderState(DWORD state) {
  switch (state) {
    case D3DRS_ZENABLE:
    case D3DRS_ZWRITEENABLE:
    case D3DRS_ZFUNC:
      return {kDirtyDepth, -1};
    // The write mask touches the key as well as the raster state, for the reason given at the
    // blend states below: a draw that writes no colour uses a different program.
    case D3DRS_COLORWRITEENABLE:
      return {kDirtyRaster | kDirtyKey, -1};
    case D3DRS_FILLMODE:
    case D3DRS_CULLMODE:
    case D3DRS_SCISSORTESTENABLE:
    case D3DRS_DEPTHBIAS:
    case D3DRS_SLOPESCALEDEPTHBIAS:
      return {kDirtyRaster, -1};
    // These select code in the generated shaders, so a change can lead to another program.
    case D3DRS_SHADEMODE:
    case D3DRS_ALPHATESTENABLE:
    case D3DRS_ALPHAFUNC:
    case D3DRS_FOGENABLE:
    case D3DRS_FOGTABLEMODE:
    case D3DRS_FOGVERTEXMODE:
    case D3DRS_RANGEFOGENABLE:
    case D3DRS_SPECULARENABLE:
    case D3DRS_LIGHTING:
    case D3DRS_COLORVERTEX:
    case D3DRS_LOCALVIEWER:
    case D3DRS_NORMALIZENORMALS:
    case D3DRS_DIFFUSEMATERIALSOURCE:
    case D3DRS_SPECULARMATERIALSOURCE:
    case D3DRS_AMBIENTMATERIALSOURCE:
    case D3DRS_EMISSIVEMATERIALSOURCE:
    case D3DRS_VERTEXBLEND:
    case D3DRS_INDEXEDVERTEXBLENDENABLE:
    case D3DRS_POINTSPRITEENABLE:
    case D3DRS_POINTSCALEENABLE:
      return {kDirtyKey, -1};
    // Clip planes count twice: the key decides which clip distances the vertex shader writes, and
    // the clip state is refreshed alongside it.
    case D3DRS_CLIPPING:
    case D3DRS_CLIPPLANEENABLE:
      return {kDirtyKey | kDirtyClip, -1};
    // The comparison function is part of the shader text but the reference is a uniform, so
    // changing it costs no new program.
    case D3DRS_ALPHAREF:
      return {0, kUAlphaRef};
    case D3DRS_BLENDFACTOR:
      return {kDirtyBlend, -1};
    // Blending decides whether a draw writes colour at all, and a draw that
    // writes none gets a program without the colour's work.
    case D3DRS_SRCBLEND:
    case D3DRS_DESTBLEND:
    case D3DRS_ALPHABLENDENABLE:
    case D3DRS_BLENDOP:
    case D3DRS_SEPARATEALPHABLENDENABLE:
    case D3DRS_SRCBLENDALPHA:
    case D3DRS_DESTBLENDALPHA:
    case D3DRS_BLENDOPALPHA:
      return {kDirtyBlend | kDirtyKey, -1};
    // Colour, range and density share one group, so changing one of them sends the group again.
    case D3DRS_FOGCOLOR:
    case D3DRS_FOGSTART:
    case D3DRS_FOGEND:
    case D3DRS_FOGDENSITY:
      return {0, kUFog};
    case D3DRS_STENCILENABLE:
    case D3DRS_STENCILFAIL:
    case D3DRS_STENCILZFAIL:
    case D3DRS_STENCILPASS:
    case D3DRS_STENCILFUNC:
    case D3DRS_STENCILREF:
    case D3DRS_STENCILMASK:
    case D3DRS_STENCILWRITEMASK:
    case D3DRS_TWOSIDEDSTENCILMODE:
    case D3DRS_CCW_STENCILFAIL:
    case D3DRS_CCW_STENCILZFAIL:
    case D3DRS_CCW_STENCILPASS:
    case D3DRS_CCW_STENCILFUNC:
      return {kDirtyStencil, -1};
    case D3DRS_TEXTUREFACTOR:
      return {0, kUTFactor};
    // The global ambient colour travels with the material's uniforms.
    case D3DRS_AMBIENT:
      return {0, kUMaterial};
    case D3DRS_POINTSIZE:
    case D3DRS_POINTSIZE_MIN:
    case D3DRS_POINTSIZE_MAX:
    case D3DRS_POINTSCALE_A:
    case D3DRS_POINTSCALE_B:
    case D3DRS_POINTSCALE_C:
      return {0, kUPoint};
    // Other states, such as D3DRS_LASTPIXEL, can be stored but make nothing stale.
    default:
      return {0, -1};
  }
}

// Builds the mask in up to three steps: the vertex part, the pixel part, and for D3DSBT_ALL both
// of these plus the rest. A type that is none of the three gives the mask as it was constructed.
StateMask MaskFor(D3DSTATEBLOCKTYPE type) {
  StateMask m;
  // Used in both directions: a vertex block takes these states, and a pixel block takes the valid
  // states not listed here. A state left out of the list therefore lands in the pixel block.
  static const DWORD kVertexRs[] = {
      D3DRS_CULLMODE, D3DRS_FOGENABLE, D3DRS_FOGCOLOR, D3DRS_FOGTABLEMODE, D3DRS_FOGSTART, D3DRS_FOGEND,
      D3DRS_FOGDENSITY, D3DRS_RANGEFOGENABLE, D3DRS_AMBIENT, D3DRS_COLORVERTEX, D3DRS_FOGVERTEXMODE,
      D3DRS_CLIPPING, D3DRS_LIGHTING, D3DRS_NORMALIZENORMALS, D3DRS_LOCALVIEWER, D3DRS_EMISSIVEMATERIALSOURCE,
      D3DRS_AMBIENTMATERIALSOURCE, D3DRS_DIFFUSEMATERIALSOURCE, D3DRS_SPECULARMATERIALSOURCE,
      D3DRS_VERTEXBLEND, D3DRS_CLIPPLANEENABLE, D3DRS_POINTSIZE, D3DRS_POINTSIZE_MIN, D3DRS_POINTSPRITEENABLE,
      D3DRS_POINTSCALEENABLE, D3DRS_POINTSCALE_A, D3DRS_POINTSCALE_B, D3DRS_POINTSCALE_C,
      D3DRS_MULTISAMPLEANTIALIAS, D3DRS_MULTISAMPLEMASK, D3DRS_PATCHEDGESTYLE, D3DRS_POINTSIZE_MAX,
      D3DRS_INDEXEDVERTEXBLENDENABLE, D3DRS_TWEENFACTOR, D3DRS_POSITIONDEGREE, D3DRS_NORMALDEGREE,
      D3DRS_MINTESSELLATIONLEVEL, D3DRS_MAXTESSELLATIONLEVEL, D3DRS_ADAPTIVETESS_X, D3DRS_ADAPTIVETESS_Y,
      D3DRS_ADAPTIVETESS_Z, D3DRS_ADAPTIVETESS_W, D3DRS_ENABLEADAPTIVETESSELLATION, D3DRS_SPECULARENABLE,
      D3DRS_SHADEMODE};
  const bool all = type == D3DSBT_ALL;
  if (all || type == D3DSBT_VERTEXSTATE) {
    for (DWORD s : kVertexRs) m.rs.set(s);
    for (int i = 0; i < kStages; ++i) {
      // These two feed the vertex shader's coordinates, so they go with the vertex block; the
      // pixel part below skips them.
      m.tss[i].set(D3DTSS_TEXCOORDINDEX);
      m.tss[i].set(D3DTSS_TEXTURETRANSFORMFLAGS);
    }
    // Lights and the vertex format belong to the vertex block, while transforms, material and
    // viewport are added for the full block alone.
    m.allLights = true;
    m.fvf = true;
  }
  if (all || type == D3DSBT_PIXELSTATE) {
    for (int s = 0; s < kRenderStates; ++s) {
      if (!IsValidRenderState(static_cast<DWORD>(s))) continue;
      bool vertex = false;
      for (DWORD v : kVertexRs) vertex = vertex || v == static_cast<DWORD>(s);
      // Shade mode and the three fog parameters are in the vertex list yet belong to both kinds of
      // block, so they are let through here.
      if (!vertex || s == D3DRS_SHADEMODE || s == D3DRS_FOGSTART || s == D3DRS_FOGEND || s == D3DRS_FOGDENSITY)
        m.rs.set(static_cast<size_t>(s));
    }
    for (int i = 0; i < kStages; ++i) {
      // Stage state numbers start at 1; slot 0 stands for no state and stays clear, as it does for
      // the samplers below.
      for (int t = 1; t < kStageStates; ++t)
        if (t != D3DTSS_TEXCOORDINDEX && t != D3DTSS_TEXTURETRANSFORMFLAGS) m.tss[i].set(static_cast<size_t>(t));
    }
    for (int i = 0; i < kSamplers; ++i) m.samp[i].set().reset(0);
  }
  if (all) {
    // The render states are rebuilt from the defaults table, so a full block holds exactly the
    // valid ones, independent of the vertex list.
    m.rs.reset();
    for (int s = 0; s < kRenderStates; ++s)
      if (IsValidRenderState(static_cast<DWORD>(s))) m.rs.set(static_cast<size_t>(s));
    // Sets all slots but 0, which brings the coordinate index and transform flags together with
    // the pixel states.
    for (int i = 0; i < kStages; ++i) m.tss[i].set().reset(0);
    m.transforms.set();
    m.material = true;
    m.clip.set();
    m.streams.set();
    m.indices = true;
    m.textures.set();
    m.viewport = true;
    m.scissor = true;
  }
  return m;
}

}  // namespace d3d9
