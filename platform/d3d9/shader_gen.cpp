// Generated GLSL for the fixed-function pipeline. The formulas are the
// documented Direct3D 9 ones: lighting in camera space, attenuation
// 1 / (a0 + a1 d + a2 d^2) cut off at the range, the spot factor between
// the cosines of half theta and half phi raised to the falloff, fog
// linear/exp/exp2, and the texture-stage operations.
#include "shader_gen.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "fvf.h"

namespace d3d9 {

// Turns a ShaderKey into a linked GL program. VertexShaderSource and FragmentShaderSource write
// GLSL text from the key alone, and ShaderCache::Get compiles and links the two, looks up the
// uniform locations and keeps the result under the key. Both writers have to agree on the
// varyings, so they share StageNeedsCoords and the flat qualifier; a change to one must be
// mirrored in the other. Keys are compared as raw bytes, padding included, so a key with stray
// padding would miss its program and build a duplicate.
bool ShaderKey::operator==(const ShaderKey& o) const { return std::memcmp(this, &o, sizeof *this) == 0; }

// Covers the same bytes as operator==, pad fields included, so keys that compare equal also hash
// equal.
size_t ShaderKeyHash::operator()(const ShaderKey& k) const {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(&k);
  uint64_t h = 1469598103934665603ull;
  for (size_t i = 0; i < sizeof k; ++i) {
    h ^= p[i];
    h *= 1099511628211ull;
  }
  return static_cast<size_t>(h);
}

bool OperationReadsTexture(DWORD op, DWORD arg0, DWORD arg1, DWORD arg2) {
  // The mask drops the modifier bits, so a complemented or alpha-replicated texture argument still
  // counts as a read.
  auto reads = [](DWORD a) { return (a & D3DTA_SELECTMASK) == D3DTA_TEXTURE; };
  switch (op) {
    case D3DTOP_DISABLE: return false;
    case D3DTOP_SELECTARG1: return reads(arg1);
    case D3DTOP_SELECTARG2: return reads(arg2);
    case D3DTOP_BLENDTEXTUREALPHA:
    case D3DTOP_BLENDTEXTUREALPHAPM: return true;
    // These are the cases where arg0 takes part; for other operations a texture left in arg0 is
    // ignored.
    case D3DTOP_MULTIPLYADD:
    case D3DTOP_LERP: return reads(arg0) || reads(arg1) || reads(arg2);
    default: return reads(arg1) || reads(arg2);
  }
}

namespace {

// Small formatting helper for the code writers.
std::string F(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// The result is cut silently at 511 characters, so longer GLSL has to be split over several calls.
// It returns a new string, which lets callers pass tc.c_str() and assign the result back to tc.
std::string F(const char* fmt, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  return buf;
}

// One channel is enough: a stage whose colour ignores the texture still samples it when its alpha
// operation reads it.
bool StageUsesTexture(const StageKey& s) {
  return OperationReadsTexture(s.colorOp, s.colorArg0, s.colorArg1, s.colorArg2) ||
         OperationReadsTexture(s.alphaOp, s.alphaArg0, s.alphaArg1, s.alphaArg2);
}

// Texture coordinates are needed when the stage samples a real texture.
bool StageNeedsCoords(const StageKey& s) { return s.texType != 0 && StageUsesTexture(s); }

const char* kColorSrc[] = {"uMat[0]", "aDiffuse", "aSpecular"};

// A vertex colour is used only if the vertex format carries it. Otherwise the material slot stands
// in, since naming an undeclared aDiffuse or aSpecular would make the shader fail to compile.
std::string MaterialSource(int src, int which, const FvfLayout& l) {
  if (src == 1 && l.diffuse) return kColorSrc[1];
  if (src == 2 && l.specular) return kColorSrc[2];
  return F("uMat[%d]", which);
}

// A set the vertex format lacks becomes a constant, because no aTex input is declared for it.
std::string TexInput(int set, const FvfLayout& l) {
  if (set >= l.texCount) return "vec4(0.0, 0.0, 0.0, 1.0)";
  // Missing components: a 1 after the last one given, zeros beyond it.
  switch (l.texSize[set]) {
    case 1: return F("vec4(aTex%d.x, 1.0, 0.0, 0.0)", set);
    // With z at 1, the third column of uTexM acts as a translation for a 2D pair: (u, v) enters
    // the product as (u, v, 1, 0).
    case 2: return F("vec4(aTex%d.xy, 1.0, 0.0)", set);
    case 3: return F("vec4(aTex%d.xyz, 1.0)", set);
    default: return F("aTex%d", set);
  }
}

}  // namespace

// The vertex format decides which inputs are declared and the key which statements are written.
// Inside main the order matters: vp, N and gl_Position come first, then the colours, and fog,
// point size and texture coordinates read those results.
std::string VertexShaderSource(const ShaderKey& k) {
  const FvfLayout l = DecodeFvf(k.fvf);
  std::string s = "#version 330 core\n";
  // Each input keeps its location whichever others are present: texture set 2 sits at 7 + 2 = 9
  // even when the format has no normal or colours.
  s += "layout(location = 0) in vec4 aPos;\n";
  if (l.weights > 0) s += "layout(location = 1) in vec4 aWeight;\n";
  if (l.indices) s += "layout(location = 2) in vec4 aIndex;\n";
  if (l.normal) s += "layout(location = 3) in vec3 aNormal;\n";
  if (l.psize) s += "layout(location = 4) in float aPSize;\n";
  if (l.diffuse) s += "layout(location = 5) in vec4 aDiffuse;\n";
  if (l.specular) s += "layout(location = 6) in vec4 aSpecular;\n";
  for (int i = 0; i < l.texCount; ++i) s += F("layout(location = %d) in vec4 aTex%d;\n", 7 + i, i);

  // Both the state and indices in the vertex are needed; without the latter aIndex is not declared
  // and the blend falls back to matrices 0, 1, 2 and so on.
  const bool indexed = k.indexed && l.indices;
  // As many world matrices as the program reads: the palette, or the first
  // ones of the set that the blend weights reach.
  const int blendCount = k.blendZero ? 1 : (k.blendWeights ? k.blendWeights + 1 : 0);
  // blendWeights counts stored weights, and one more is derived: 3 weights reach 4 matrices.
  // Without blending blendCount is 0, but uWV[0] is still read, so the array keeps at least one
  // element. ShaderCache::Get repeats this sizing for paletteSize and worldCount.
  const int matrices = indexed ? (k.bigPalette ? kSoftwarePalette : kPaletteMatrices) : std::max(blendCount, 1);
  s += F("uniform mat4 uWV[%d];\nuniform mat4 uWVN[%d];\n", matrices, matrices);
  s += "uniform mat4 uProj;\nuniform vec4 uViewport;\n";
  // A light takes seven vec4: +0 diffuse, +1 specular, +2 ambient, +3 position with the range in
  // w, +4 direction with the falloff in w, +5 the three attenuation factors, +6 the cosines of
  // half theta (x) and half phi (y). Light 2 therefore starts at 14. The array is left out for
  // zero lights because GLSL has no empty arrays.
  if (k.numLights) s += F("uniform vec4 uLight[%d];\n", k.numLights * 7);
  s += "uniform vec4 uMat[4];\nuniform vec4 uAmbient;\nuniform float uPower;\n";
  s += "uniform vec4 uFog;\nuniform vec4 uPoint;\nuniform vec4 uPointScale;\n";
  s += "uniform mat4 uTexM[8];\nuniform vec4 uClip[6];\n";

  // The qualifier must be the same in the fragment shader. Fog stays interpolated even under flat
  // shading.
  const char* q = k.flat ? "flat " : "";
  s += F("%sout vec4 vDiffuse;\n%sout vec4 vSpecular;\nout float vFog;\n", q, q);
  // The fragment writer declares its inputs under the same test; an input it reads with no
  // matching output here would fail to link.
  for (int i = 0; i < k.numStages; ++i)
    if (StageNeedsCoords(k.stage[i])) s += F("out vec4 vTex%d;\n", i);

  s += "void main() {\n";
  s += "  vec3 vp = vec3(0.0);\n  vec3 N = vec3(0.0);\n";
  // Pixel centres lie on whole numbers for the platform and on halves for
  // GL, hence a shift of about half a pixel. It falls short by one or a few
  // sub-pixel steps so that no edge passes exactly through a GL sample:
  // geometry moves up and left of it, which draws a centre on a top or left
  // edge and not one on a bottom or right edge, the platform's top-left
  // rule, whatever rule the GL driver applies to exact hits. The larger
  // step in x keeps sloped edges left or right by their side (down to a
  // slope of 1/4).
  s += "  const vec2 kCentre = vec2(0.5 - 4.0 / 256.0, 0.5 - 1.0 / 256.0);\n";
  if (k.pretransformed) {
    // rhw gives perspective-correct interpolation.
    s += "  float w = aPos.w != 0.0 ? 1.0 / aPos.w : 1.0;\n";
    // Maps screen pixels to the -1..1 range, with y turned over because it grows downwards on
    // screen. In a viewport at 0 and 640 wide, x = 320 gives 320.484375 / 640 * 2 - 1, about
    // 0.0015.
    s += "  vec2 ndc = vec2((aPos.x + kCentre.x - uViewport.x) / uViewport.z * 2.0 - 1.0,\n";
    s += "                  1.0 - (aPos.y + kCentre.y - uViewport.y) / uViewport.w * 2.0);\n";
    // Multiplying by w cancels GL's later divide, so the screen position is unchanged while the
    // varyings are weighted by w. An rhw of 0.5 gives w = 2; an rhw of 0 falls back to 1 rather
    // than dividing by zero.
    s += "  gl_Position = vec4(ndc * w, aPos.z * w, w);\n";
    // The z slot of vp holds w here, so vertex fog without the range option measures w as its
    // distance.
    s += "  vp = vec3(aPos.xy, w);\n";
  } else {
    s += "  vec4 pos = vec4(aPos.xyz, 1.0);\n";
    // Without a normal N stays zero, so nl is 0 for each light and lit vertices get just the
    // ambient and emissive terms.
    const char* nrm = l.normal ? "aNormal" : "vec3(0.0)";
    if (blendCount == 0) {
      s += "  vp = (uWV[0] * pos).xyz;\n";
      s += F("  N = mat3(uWVN[0]) * %s;\n", nrm);
    } else {
      // The last weight makes the sum one.
      s += "  float wsum = 0.0;\n";
      // With blendWeights = 2 the loop writes three terms weighted w0, w1 and 1 - w0 - w1. With
      // blendZero the single term is already the last one, wsum is still 0 and the matrix gets
      // full weight.
      for (int i = 0; i < blendCount; ++i) {
        std::string wgt;
        if (i == blendCount - 1) {
          wgt = "(1.0 - wsum)";
        } else {
          // A weight the vertex does not carry counts as zero, which leaves its share to the last
          // matrix.
          wgt = i < l.weights ? F("aWeight[%d]", i) : std::string("0.0");
          s += F("  wsum += %s;\n", wgt.c_str());
        }
        // An index past the palette reads its last matrix, never beyond.
        std::string m = indexed ? F("min(int(aIndex[%d] + 0.5), %d)", i, matrices - 1) : F("%d", i);
        // The braces give m a scope of its own, so the next term can declare it again. Adding 0.5
        // before the int conversion rounds an index that arrives as 2.999 to 3.
        s += F("  { int m = %s; vp += %s * (uWV[m] * pos).xyz; N += %s * (mat3(uWVN[m]) * %s); }\n", m.c_str(),
               wgt.c_str(), wgt.c_str(), nrm);
      }
    }
    // The test keeps a zero normal at zero, as normalize of a zero vector is undefined.
    if (k.normalize) s += "  if (dot(N, N) > 0.0) N = normalize(N);\n";
    s += "  gl_Position = uProj * vec4(vp, 1.0);\n";
    // This is the same shift as on the pretransformed path, and the two must stay equal for both
    // kinds of geometry to meet on screen. It is scaled by w to survive the perspective divide,
    // and y is negative because clip space points up.
    s += "  gl_Position.xy += vec2(2.0 * kCentre.x / uViewport.z, -2.0 * kCentre.y / uViewport.w) * gl_Position.w;\n";
    // The planes are tested against vp, so uClip has to hold them in camera space. Bit i of the
    // mask writes distance i, without packing, and pretransformed vertices write none.
    for (int i = 0; i < kClipPlanes; ++i)
      if (k.clipMask & (1 << i)) s += F("  gl_ClipDistance[%d] = dot(vec4(vp, 1.0), uClip[%d]);\n", i, i);
  }

  // Colours.
  const std::string vd = l.diffuse ? "aDiffuse" : "vec4(1.0)";
  // These are the unlit colours: opaque white for a missing diffuse, zeros for a missing specular.
  const std::string vs = l.specular ? "aSpecular" : "vec4(0.0)";
  // Pretransformed vertices have no camera-space position to light, so they take the unlit branch
  // whatever the lighting flag says.
  if (k.lighting && !k.pretransformed) {
    // The second argument fixes the order of uMat: 0 diffuse, 1 ambient, 2 specular, 3 emissive.
    const std::string dC = MaterialSource(k.diffSrc, 0, l), aC = MaterialSource(k.ambSrc, 1, l),
                      sC = MaterialSource(k.specSrc, 2, l), eC = MaterialSource(k.emisSrc, 3, l);
    s += "  vec3 amb = uAmbient.rgb;\n  vec3 dif = vec3(0.0);\n  vec3 spe = vec3(0.0);\n";
    for (int i = 0; i < k.numLights; ++i) {
      const int b = i * 7;
      const int type = k.lightType[i];
      s += "  {\n    vec3 L; float k = 1.0;\n";
      if (type == D3DLIGHT_DIRECTIONAL) {
        // The direction is negated so that L points towards the light. It is not normalised here,
        // so a direction that is not of unit length would scale the light.
        s += F("    L = -uLight[%d].xyz;\n", b + 4);
      } else {
        s += F("    vec3 d = uLight[%d].xyz - vp; float dist = length(d);\n", b + 3);
        // A vertex exactly at the light gets a zero L instead of a division by zero.
        s += "    L = dist > 0.0 ? d / dist : vec3(0.0);\n";
        // With factors 1, 0 and 0.01 and a distance of 10, k is 1 / (1 + 0 + 1) = 0.5.
        s += F("    k = dist <= uLight[%d].w ? 1.0 / (uLight[%d].x + uLight[%d].y * dist + uLight[%d].z * dist * dist) : 0.0;\n",
               b + 3, b + 5, b + 5, b + 5);
        if (type == D3DLIGHT_SPOT) {
          s += F("    float rho = dot(-uLight[%d].xyz, L);\n", b + 4);
          s += F("    vec4 cone = uLight[%d];\n", b + 6);
          // With cone.x = 0.9, cone.y = 0.7 and rho = 0.8 the ratio is 0.5, so a falloff of 2
          // scales k by 0.25. The division is reached only when cone.y < rho <= cone.x, so its
          // divisor is above zero. Inside the inner cone k is left alone.
          s += "    if (rho <= cone.y) k = 0.0;\n";
          s += F("    else if (rho <= cone.x) k *= pow((rho - cone.y) / (cone.x - cone.y), uLight[%d].w);\n", b + 4);
        }
      }
      // Ambient light is added before the nl test, so it also reaches surfaces facing away, but
      // attenuation, range and cone still limit it.
      s += F("    amb += uLight[%d].rgb * k;\n", b + 2);
      s += "    float nl = dot(N, L);\n    if (nl > 0.0) {\n";
      s += F("      dif += uLight[%d].rgb * (nl * k);\n", b + 0);
      if (k.specular) {
        // A viewer at infinity lies along -z of camera space, the
        // direction the camera looks from.
        s += k.localViewer ? "      vec3 H = normalize(normalize(-vp) + L);\n"
                           : "      vec3 H = normalize(vec3(0.0, 0.0, -1.0) + L);\n";
        s += "      float nh = max(dot(N, H), 0.0);\n";
        // A power of zero is handled apart because pow(0, 0) is undefined in GLSL.
        s += F("      spe += uLight[%d].rgb * ((uPower > 0.0 ? pow(nh, uPower) : 1.0) * k);\n", b + 1);
      }
      s += "    }\n  }\n";
    }
    s += F("  vec4 dC = %s;\n", dC.c_str());
    // Light is summed unclamped and limited only here: two lights of 0.7 on a material of 0.5 give
    // 0.7, where clamping the sum first would give 0.5. Alpha is not lit and comes from the
    // diffuse source.
    s += F("  vDiffuse = clamp(vec4(%s.rgb * amb + dC.rgb * dif + %s.rgb, dC.a), 0.0, 1.0);\n", aC.c_str(),
           eC.c_str());
    s += F("  vSpecular = clamp(vec4(%s.rgb * spe, %s.a), 0.0, 1.0);\n", sC.c_str(), sC.c_str());
  } else {
    s += F("  vDiffuse = %s;\n  vSpecular = %s;\n", vd.c_str(), vs.c_str());
  }

  // Fog.
  switch (k.fog) {
    // Vertex fog finishes the factor here, 1 meaning no fog and 0 full fog. uFog.y is the end
    // distance and uFog.x one over the span: from 10 to 50, x is 0.025 and a distance of 20 gives
    // (50 - 20) * 0.025 = 0.75.
    case kFogVertexLinear:
    case kFogVertexExp:
    case kFogVertexExp2:
      s += k.rangeFog ? "  float fd = length(vp);\n" : "  float fd = abs(vp.z);\n";
      if (k.fog == kFogVertexLinear)
        s += "  vFog = clamp((uFog.y - fd) * uFog.x, 0.0, 1.0);\n";
      else if (k.fog == kFogVertexExp)
        s += "  vFog = clamp(exp(-fd * uFog.z), 0.0, 1.0);\n";
      else
        s += "  vFog = clamp(exp(-(fd * uFog.z) * (fd * uFog.z)), 0.0, 1.0);\n";
      break;
    // Table fog passes on a distance, not a factor; the fragment shader applies the formula to
    // each pixel.
    case kFogTableLinear:
    case kFogTableExp:
    case kFogTableExp2:
      // Eye distance (w) under a perspective projection, else depth (z).
      s += "  vFog = uFog.w > 0.5 ? gl_Position.w : gl_Position.z / gl_Position.w;\n";
      break;
    // Reads vSpecular, so the colours must have been written before this point.
    case kFogSpecularAlpha:
      s += "  vFog = vSpecular.a;\n";
      break;
    default:
      s += "  vFog = 1.0;\n";
  }

  // Point size, for point lists only: other primitives have none to spend
  // a vertex output on.
  if (k.points) {
    // uPoint holds the default size in x, the limits in y and z and the scale factor in w. With
    // size 1, w = 480, scale factors 0, 0, 1 and a distance of 10, the size is 480 * sqrt(1 / 100)
    // = 48. The limits apply to unscaled sizes too.
    s += F("  float ps = %s;\n", l.psize ? "aPSize" : "uPoint.x");
    if (k.pointScale && !k.pretransformed) {
      s += "  float de = length(vp);\n";
      s += "  ps = uPoint.w * ps * sqrt(1.0 / (uPointScale.x + uPointScale.y * de + uPointScale.z * de * de));\n";
    }
    s += "  gl_PointSize = clamp(ps, uPoint.y, uPoint.z);\n";
  }

  // Texture coordinates.
  for (int i = 0; i < k.numStages; ++i) {
    const StageKey& st = k.stage[i];
    if (!StageNeedsCoords(st)) continue;
    std::string tc;
    // Modes 1 to 4 generate coordinates from the camera-space normal, position or reflection;
    // otherwise the vertex set named by tciIndex is used.
    switch (st.tciMode) {
      case 1: tc = "vec4(N, 1.0)"; break;
      case 2: tc = "vec4(vp, 1.0)"; break;
      // GLSL's reflect takes the incoming direction, which is -E, hence vp itself or +z for a
      // viewer at infinity.
      case 3:
        // R = 2 (E.N) N - E, E the unit vector from the vertex to the eye.
        tc = k.localViewer ? "vec4(reflect(normalize(vp), N), 1.0)" : "vec4(reflect(vec3(0.0, 0.0, 1.0), N), 1.0)";
        break;
      case 4:
        tc = "vec4(reflect(normalize(vp), N).xy * 0.5 + 0.5, 0.0, 1.0)";
        break;
      default: tc = TexInput(st.tciIndex, l);
    }
    // The low bits hold the coordinate count and 0x80 the projection flag, so the mask keeps the
    // flag alone from enabling the matrix. The matrix belongs to stage i, not to the coordinate
    // set the stage reads.
    if ((st.ttff & 0x7f) && !k.pretransformed) tc = F("(uTexM[%d] * %s)", i, tc.c_str());
    s += F("  vTex%d = %s;\n", i, tc.c_str());
  }
  s += "}\n";
  return s;
}

namespace {

// Replication is applied before the complement, and the brackets let the final swizzle cover the
// whole term. A texture argument with both modifiers in stage 1 becomes (vec4(1.0) - t1.aaaa).rgb.
std::string ArgVec(uint8_t arg, int stage, bool alpha) {
  std::string base;
  switch (arg & D3DTA_SELECTMASK) {
    case D3DTA_DIFFUSE: base = "diffuse"; break;
    case D3DTA_CURRENT: base = "cur"; break;
    // The name exists only if the stage sampled a texture, so a key with texType 0 must not carry
    // a texture argument in an operation that uses it.
    case D3DTA_TEXTURE: base = F("t%d", stage); break;
    case D3DTA_TFACTOR: base = "uTFactor"; break;
    case D3DTA_SPECULAR: base = "specular"; break;
    case D3DTA_TEMP: base = "tmp"; break;
    default: base = "cur"; break;
  }
  if (arg & D3DTA_ALPHAREPLICATE) base += ".aaaa";
  if (arg & D3DTA_COMPLEMENT) base = "(vec4(1.0) - " + base + ")";
  return base + (alpha ? ".a" : ".rgb");
}

// One texture operation on the colour (vec3) or alpha (float) channel.
std::string Operation(uint8_t op, const std::string& a0, const std::string& a1, const std::string& a2, int stage,
                      bool alpha) {
  const std::string one = alpha ? "1.0" : "vec3(1.0)";
  const std::string half = alpha ? "0.5" : "vec3(0.5)";
  switch (op) {
    case D3DTOP_SELECTARG2: return a2;
    case D3DTOP_MODULATE: return a1 + " * " + a2;
    // Results are not limited here; the caller clamps them. 0.8 and 0.75 give 1.2, which ends as
    // 1.
    case D3DTOP_MODULATE2X: return "(" + a1 + " * " + a2 + ") * 2.0";
    case D3DTOP_MODULATE4X: return "(" + a1 + " * " + a2 + ") * 4.0";
    case D3DTOP_ADD: return a1 + " + " + a2;
    case D3DTOP_ADDSIGNED: return a1 + " + " + a2 + " - " + half;
    case D3DTOP_ADDSIGNED2X: return "(" + a1 + " + " + a2 + " - " + half + ") * 2.0";
    case D3DTOP_SUBTRACT: return a1 + " - " + a2;
    case D3DTOP_ADDSMOOTH: return a1 + " + " + a2 + " - " + a1 + " * " + a2;
    // mix returns its second argument at factor 1, so a1 is placed second to be the one that full
    // alpha selects.
    case D3DTOP_BLENDDIFFUSEALPHA: return "mix(" + a2 + ", " + a1 + ", diffuse.a)";
    case D3DTOP_BLENDTEXTUREALPHA: return F("mix(%s, %s, t%d.a)", a2.c_str(), a1.c_str(), stage);
    case D3DTOP_BLENDFACTORALPHA: return "mix(" + a2 + ", " + a1 + ", uTFactor.a)";
    case D3DTOP_BLENDCURRENTALPHA: return "mix(" + a2 + ", " + a1 + ", cur.a)";
    // Here a1 is taken as already multiplied by its alpha, so only a2 is weighted.
    case D3DTOP_BLENDTEXTUREALPHAPM: return F("%s + %s * (1.0 - t%d.a)", a1.c_str(), a2.c_str(), stage);
    case D3DTOP_MULTIPLYADD: return a0 + " + " + a1 + " * " + a2;
    case D3DTOP_LERP: return "mix(" + a2 + ", " + a1 + ", " + a0 + ")";
    default: return a1;  // SELECTARG1 and the operations this pipeline does not emulate
  }
}

std::string ColorOnlyOperation(const StageKey& st, int stage) {
  // Operations defined on colour that read both parts of an argument.
  const std::string a1 = ArgVec(st.colorArg1, stage, false), a2 = ArgVec(st.colorArg2, stage, false);
  const std::string a1a = ArgVec(st.colorArg1, stage, true);
  switch (st.colorOp) {
    case D3DTOP_MODULATEALPHA_ADDCOLOR: return a1 + " + " + a1a + " * " + a2;
    case D3DTOP_MODULATECOLOR_ADDALPHA: return a1 + " * " + a2 + " + " + a1a;
    case D3DTOP_MODULATEINVALPHA_ADDCOLOR: return "(1.0 - " + a1a + ") * " + a2 + " + " + a1;
    case D3DTOP_MODULATEINVCOLOR_ADDALPHA: return "(vec3(1.0) - " + a1 + ") * " + a2 + " + " + a1a;
    case D3DTOP_DOTPRODUCT3:
      // Subtracting a half recentres the stored 0..1 values around zero, and the 4 restores the
      // scale of both vectors: (0.5, 0.5, 1) with itself gives 4 * 0.25 = 1.
      return "vec3(clamp(4.0 * dot(" + a1 + " - vec3(0.5), " + a2 + " - vec3(0.5)), 0.0, 1.0))";
    default:
      return Operation(st.colorOp, ArgVec(st.colorArg0, stage, false), a1, a2, stage, false);
  }
}

// Null stands for a comparison that never passes. The caller handles D3DCMP_ALWAYS beforehand, so
// a key whose alphaFunc was left at 0 would discard all its pixels.
const char* Compare(uint8_t func) {
  switch (func) {
    case D3DCMP_LESS: return "<";
    case D3DCMP_EQUAL: return "==";
    case D3DCMP_LESSEQUAL: return "<=";
    case D3DCMP_GREATER: return ">";
    case D3DCMP_NOTEQUAL: return "!=";
    case D3DCMP_GREATEREQUAL: return ">=";
    default: return nullptr;
  }
}

}  // namespace

// Replays the stages in order, carrying cur and tmp from one to the next, then adds specular,
// tests alpha and blends fog.
std::string FragmentShaderSource(const ShaderKey& k) {
  std::string s = "#version 330 core\n";
  const char* q = k.flat ? "flat " : "";
  s += F("%sin vec4 vDiffuse;\n%sin vec4 vSpecular;\nin float vFog;\n", q, q);
  for (int i = 0; i < k.numStages; ++i) {
    const StageKey& st = k.stage[i];
    if (!StageNeedsCoords(st)) continue;
    s += F("in vec4 vTex%d;\n", i);
    s += F("uniform %s uS%d;\n", st.texType == 2 ? "samplerCube" : "sampler2D", i);
  }
  s += "uniform vec4 uTFactor;\nuniform float uAlphaRef;\nuniform vec4 uFog;\nuniform vec4 uFogColor;\n";
  s += "out vec4 oColor;\n";
  s += "void main() {\n";
  s += "  vec4 diffuse = vDiffuse;\n  vec4 specular = vSpecular;\n";
  s += "  vec4 cur = diffuse;\n  vec4 tmp = vec4(0.0);\n";
  // With no stages the diffuse colour passes through. A disabled colour operation would be written
  // as its first argument, so numStages has to end before the first disabled stage.
  for (int i = 0; i < k.numStages; ++i) {
    const StageKey& st = k.stage[i];
    // Only stages with a texture read one: the key passes on the incoming
    // colour where an operation would read a texture that is not there.
    if (StageNeedsCoords(st)) {
      std::string tc = k.pointSprite ? std::string("vec4(gl_PointCoord, 0.0, 1.0)") : F("vTex%d", i);
      const int count = st.ttff & 0x7f;
      // Projection divides by the last counted component: 0x83 means count 3, so the coordinates
      // are divided by z. A count below 2 is left undivided.
      if ((st.ttff & 0x80) && count >= 2) {
        static const char* kComp[] = {"x", "y", "z", "w"};
        tc = F("(%s / %s.%s)", tc.c_str(), tc.c_str(), kComp[count - 1]);
      }
      s += F("  vec4 t%d = texture(uS%d, %s.%s);\n", i, i, tc.c_str(), st.texType == 2 ? "xyz" : "xy");
    }
    const std::string color = ColorOnlyOperation(st, i);
    std::string alpha;
    if (st.alphaOp == D3DTOP_DISABLE) {
      alpha = "cur.a";
    } else if (st.colorOp == D3DTOP_DOTPRODUCT3) {
      alpha = "r.r";
    } else {
      alpha = Operation(st.alphaOp, ArgVec(st.alphaArg0, i, true), ArgVec(st.alphaArg1, i, true),
                        ArgVec(st.alphaArg2, i, true), i, true);
    }
    // Both r and a are computed before cur or tmp is written, so the alpha operation still sees
    // the previous stage's result.
    s += "  {\n    vec3 r = clamp(" + color + ", 0.0, 1.0);\n";
    s += "    float a = clamp(" + alpha + ", 0.0, 1.0);\n";
    s += st.resultTemp ? "    tmp = vec4(r, a);\n" : "    cur = vec4(r, a);\n";
    s += "  }\n";
  }
  if (k.specular) s += "  cur.rgb = clamp(cur.rgb + specular.rgb, 0.0, 1.0);\n";
  // uAlphaRef is on the 0..255 scale: an alpha of 0.5 becomes floor(127.5 + 0.5) = 128 before the
  // comparison.
  if (k.alphaFunc != D3DCMP_ALWAYS) {
    const char* cmp = Compare(k.alphaFunc);
    if (!cmp) {
      s += "  discard;\n";
    } else {
      // The test compares the 8-bit alpha with the 8-bit reference.
      s += F("  if (!(floor(cur.a * 255.0 + 0.5) %s uAlphaRef)) discard;\n", cmp);
    }
  }
  switch (k.fog) {
    case kFogNone: break;
    case kFogTableLinear: s += "  float f = (uFog.y - vFog) * uFog.x;\n"; break;
    case kFogTableExp: s += "  float f = exp(-vFog * uFog.z);\n"; break;
    case kFogTableExp2: s += "  float f = exp(-(vFog * uFog.z) * (vFog * uFog.z));\n"; break;
    default: s += "  float f = vFog;\n";
  }
  // A factor of 1 keeps the pixel's colour and 0 gives the fog colour. Alpha is not fogged.
  if (k.fog != kFogNone) s += "  cur.rgb = mix(uFogColor.rgb, cur.rgb, clamp(f, 0.0, 1.0));\n";
  s += "  oColor = cur;\n}\n";
  return s;
}

namespace {

// Returns 0 after printing the log and source if GL refuses the text; otherwise the caller owns
// the shader and must delete it.
GLuint Compile(GLenum type, const std::string& src) {
  GLuint sh = glCreateShader(type);
  const char* p = src.c_str();
  glShaderSource(sh, 1, &p, nullptr);
  glCompileShader(sh);
  GLint ok = 0;
  glGetShaderiv(sh, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[2048];
    glGetShaderInfoLog(sh, sizeof log, nullptr, log);
    std::fprintf(stderr, "d3d9: shader rejected: %s\n%s", log, src.c_str());
    glDeleteShader(sh);
    return 0;
  }
  return sh;
}

}  // namespace

// Makes no GL calls, so the programs are freed only if ReleaseGl ran earlier.
ShaderCache::~ShaderCache() = default;

// The cache keeps ownership. The pointer stays good while other programs are added, because the
// map holds them by unique_ptr, but not past ReleaseGl.
Program* ShaderCache::Get(const ShaderKey& key) {
  auto it = programs_.find(key);
  if (it != programs_.end()) return it->second.get();
  std::unique_ptr<Program> p(new Program);
  GLuint vs = Compile(GL_VERTEX_SHADER, VertexShaderSource(key));
  GLuint fs = vs ? Compile(GL_FRAGMENT_SHADER, FragmentShaderSource(key)) : 0;
  if (!vs || !fs) {
    if (vs) glDeleteShader(vs);
    // The failure is stored as well, so later draws with this key get null at once instead of
    // compiling and printing again.
    programs_[key] = nullptr;
    return nullptr;
  }
  p->id = glCreateProgram();
  glAttachShader(p->id, vs);
  glAttachShader(p->id, fs);
  glLinkProgram(p->id);
  // Deleting attached shaders only marks them; GL frees them along with the program.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(p->id, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[2048];
    glGetProgramInfoLog(p->id, sizeof log, nullptr, log);
    std::fprintf(stderr, "d3d9: program rejected: %s\n", log);
    glDeleteProgram(p->id);
    programs_[key] = nullptr;
    return nullptr;
  }
  const GLuint id = p->id;
  // GL returns -1 for a uniform the program does not use and ignores writes to -1, so a missing
  // name here is no error.
  p->wv = glGetUniformLocation(id, "uWV");
  p->wvn = glGetUniformLocation(id, "uWVN");
  p->proj = glGetUniformLocation(id, "uProj");
  p->viewport = glGetUniformLocation(id, "uViewport");
  p->light = glGetUniformLocation(id, "uLight");
  p->material = glGetUniformLocation(id, "uMat");
  p->ambient = glGetUniformLocation(id, "uAmbient");
  p->power = glGetUniformLocation(id, "uPower");
  p->fog = glGetUniformLocation(id, "uFog");
  p->fogColor = glGetUniformLocation(id, "uFogColor");
  p->point = glGetUniformLocation(id, "uPoint");
  p->pointScale = glGetUniformLocation(id, "uPointScale");
  p->texMatrix = glGetUniformLocation(id, "uTexM");
  p->clip = glGetUniformLocation(id, "uClip");
  p->tfactor = glGetUniformLocation(id, "uTFactor");
  p->alphaRef = glGetUniformLocation(id, "uAlphaRef");
  const FvfLayout l = DecodeFvf(key.fvf);
  p->paletteSize = key.indexed && l.indices ? (key.bigPalette ? kSoftwarePalette : kPaletteMatrices) : 4;
  p->worldCount = key.blendZero ? 1u : key.blendWeights ? key.blendWeights + 1u : 1u;
  // glUniform1i acts on the current program, so this one must be bound first. It stays bound on
  // return, replacing whatever the caller had in use.
  glUseProgram(id);
  for (int i = 0; i < kStages; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "uS%d", i);
    GLint loc = glGetUniformLocation(id, name);
    if (loc >= 0) glUniform1i(loc, i);
  }
  // A value meant to match no real version, so that the first draw sends the uniform groups.
  for (uint32_t& v : p->seen) v = ~0u;
  Program* raw = p.get();
  programs_[key] = std::move(p);
  return raw;
}

// Needs the GL context to be current. Rejected keys hold null and are skipped; clearing the map
// also lets them be tried again.
void ShaderCache::ReleaseGl() {
  for (auto& kv : programs_)
    if (kv.second) glDeleteProgram(kv.second->id);
  programs_.clear();
}

}  // namespace d3d9
