// The draw path: the state record becomes GL state, a generated program
// and its uniforms, and the vertex layout of the flexible vertex format.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "counters.h"
#include "device.h"
#include "fvf.h"
#include "resources.h"

namespace d3d9 {

namespace {

// Screen-clockwise triangles are the front faces of Direct3D; with the
// upper-left clip origin GL computes their turn as it appears on screen.
constexpr GLenum kFrontFace = GL_CW;

// D3DBLEND_ONE has no case of its own and takes the default, as does a value outside the list. The
// two BOTH values are handled by BlendPair as source factors before they get here; given as a
// destination factor, they too become GL_ONE.
GLenum BlendFactor(DWORD f) {
  switch (f) {
    case D3DBLEND_ZERO: return GL_ZERO;
    case D3DBLEND_SRCCOLOR: return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA: return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA: return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR: return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT: return GL_SRC_ALPHA_SATURATE;
    case D3DBLEND_BLENDFACTOR: return GL_CONSTANT_COLOR;
    case D3DBLEND_INVBLENDFACTOR: return GL_ONE_MINUS_CONSTANT_COLOR;
    default: return GL_ONE;
  }
}

// BOTHSRCALPHA and BOTHINVSRCALPHA set both factors from the source one.
void BlendPair(DWORD src, DWORD dst, GLenum* s, GLenum* d) {
  // With one of the BOTH values as source, the dst argument is not read, so a destination factor
  // left over from an earlier state has no effect.
  if (src == D3DBLEND_BOTHSRCALPHA) {
    *s = GL_SRC_ALPHA;
    *d = GL_ONE_MINUS_SRC_ALPHA;
  } else if (src == D3DBLEND_BOTHINVSRCALPHA) {
    *s = GL_ONE_MINUS_SRC_ALPHA;
    *d = GL_SRC_ALPHA;
  } else {
    *s = BlendFactor(src);
    *d = BlendFactor(dst);
  }
}

// The default covers D3DBLENDOP_ADD and a value that is not listed, so an unset operation adds.
GLenum BlendOp(DWORD op) {
  switch (op) {
    case D3DBLENDOP_SUBTRACT: return GL_FUNC_SUBTRACT;
    case D3DBLENDOP_REVSUBTRACT: return GL_FUNC_REVERSE_SUBTRACT;
    case D3DBLENDOP_MIN: return GL_MIN;
    case D3DBLENDOP_MAX: return GL_MAX;
    default: return GL_FUNC_ADD;
  }
}

// Whether blending leaves every channel of the target as it was: the
// source weighted by zero, the target by one, added (or the source taken
// from the target), for colour and for alpha.
bool KeepsTarget(const DWORD* rs) {
  // Without blending the source simply replaces the target, whatever the factors say.
  if (!rs[D3DRS_ALPHABLENDENABLE]) return false;
  auto keeps = [](DWORD src, DWORD dst, DWORD op) {
    // Reverse subtraction is target times one minus source times zero, which is the target again.
    // Plain subtraction would give its negative: a target of 0.6 becomes -0.6, clamped to 0 in an
    // ordinary colour format. MIN and MAX are left out because GL ignores the factors for them.
    return src == D3DBLEND_ZERO && dst == D3DBLEND_ONE && (op == D3DBLENDOP_ADD || op == D3DBLENDOP_REVSUBTRACT);
  };
  if (!keeps(rs[D3DRS_SRCBLEND], rs[D3DRS_DESTBLEND], rs[D3DRS_BLENDOP])) return false;
  // When alpha is not blended separately it shares the factors and operation just checked, so the
  // first test stands for both.
  return !rs[D3DRS_SEPARATEALPHABLENDENABLE] ||
         keeps(rs[D3DRS_SRCBLENDALPHA], rs[D3DRS_DESTBLENDALPHA], rs[D3DRS_BLENDOPALPHA]);
}

// A value outside the list compares as ALWAYS, so a bad function lets pixels through and does not
// make the draw vanish.
GLenum CompareFunc(DWORD f) {
  switch (f) {
    case D3DCMP_NEVER: return GL_NEVER;
    case D3DCMP_LESS: return GL_LESS;
    case D3DCMP_EQUAL: return GL_EQUAL;
    case D3DCMP_LESSEQUAL: return GL_LEQUAL;
    case D3DCMP_GREATER: return GL_GREATER;
    case D3DCMP_NOTEQUAL: return GL_NOTEQUAL;
    case D3DCMP_GREATEREQUAL: return GL_GEQUAL;
    default: return GL_ALWAYS;
  }
}

// The names cross over between the two interfaces: Direct3D's INCRSAT stops at the limit, as
// GL_INCR does, while its INCR wraps, as GL_INCR_WRAP does. Mixing them up would take an 8-bit
// value of 255 to 0 where it should stay 255.
GLenum StencilOp(DWORD op) {
  switch (op) {
    case D3DSTENCILOP_ZERO: return GL_ZERO;
    case D3DSTENCILOP_REPLACE: return GL_REPLACE;
    case D3DSTENCILOP_INCRSAT: return GL_INCR;
    case D3DSTENCILOP_DECRSAT: return GL_DECR;
    case D3DSTENCILOP_INVERT: return GL_INVERT;
    case D3DSTENCILOP_INCR: return GL_INCR_WRAP;
    case D3DSTENCILOP_DECR: return GL_DECR_WRAP;
    default: return GL_KEEP;
  }
}

// Wrapping is the default, both for D3DTADDRESS_WRAP and for a value that is not listed.
GLenum AddressMode(DWORD a) {
  switch (a) {
    case D3DTADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
    case D3DTADDRESS_MIRRORONCE: return GL_MIRROR_CLAMP_TO_EDGE;
    default: return GL_REPEAT;
  }
}

// A D3DCOLOR holds alpha in its top byte, then red, green and blue; the output order is red,
// green, blue, alpha. 0x80ff0000 gives 1, 0, 0 and 128/255, about 0.502.
void ColorToFloats(D3DCOLOR c, float out[4]) {
  out[0] = static_cast<float>((c >> 16) & 0xff) / 255.f;
  out[1] = static_cast<float>((c >> 8) & 0xff) / 255.f;
  out[2] = static_cast<float>(c & 0xff) / 255.f;
  out[3] = static_cast<float>((c >> 24) & 0xff) / 255.f;
}

// Turns a primitive count into a vertex count: four triangles take 12 vertices as a list and 6 as
// a strip or fan. A count of 0 still gives 1 or 2 vertices for strips and fans, so the draw calls
// test for zero themselves. On false both outputs are left unset.
bool PrimitiveMode(D3DPRIMITIVETYPE type, UINT count, GLenum* mode, UINT* vertices) {
  switch (type) {
    case D3DPT_POINTLIST: *mode = GL_POINTS; *vertices = count; return true;
    case D3DPT_LINELIST: *mode = GL_LINES; *vertices = count * 2; return true;
    case D3DPT_LINESTRIP: *mode = GL_LINE_STRIP; *vertices = count + 1; return true;
    case D3DPT_TRIANGLELIST: *mode = GL_TRIANGLES; *vertices = count * 3; return true;
    case D3DPT_TRIANGLESTRIP: *mode = GL_TRIANGLE_STRIP; *vertices = count + 2; return true;
    case D3DPT_TRIANGLEFAN: *mode = GL_TRIANGLE_FAN; *vertices = count + 2; return true;
    default: return false;
  }
}

// Row-vector product a . b of two matrices.
void Mul(const D3DMATRIX& a, const D3DMATRIX& b, float out[16]) {
  // Vectors stand on the left, so a is applied first: world times view takes a point to the world
  // and then to the view. The result is written while a and b are still being read, so out must
  // not overlap either of them.
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      out[i * 4 + j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
}

// The inverse transpose of the upper 3 x 3 of m, as a 4 x 4 row-major
// matrix: it carries normals as m carries positions.
void NormalMatrix(const float m[16], float out[16]) {
  // Just the 3 x 3 part is read, so a translation in m has no influence on normals.
  const float a = m[0], b = m[1], c = m[2], d = m[4], e = m[5], f = m[6], g = m[8], h = m[9], i = m[10];
  // These three cofactors of the first row serve twice: they give the determinant below and are
  // the first row of the result.
  const float A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
  const float det = a * A + b * B + c * C;
  // A matrix that flattens space has no inverse; the scale of 0 then yields zero normals in place
  // of infinities. For a stretch by 2 along x, det is 2 and the diagonal comes out as 1/2, 1, 1,
  // which keeps normals upright on the stretched surface.
  const float s = det != 0.f ? 1.f / det : 0.f;
  // Cofactor matrix divided by the determinant is the inverse transpose.
  const float r[9] = {A, B, C, -(b * i - c * h), a * i - c * g, -(a * h - b * g), b * f - c * e, -(a * f - c * d),
                      a * e - b * d};
  // The fourth row and column stay zero but for the corner, so the result can be uploaded as an
  // ordinary 4 x 4 matrix.
  std::memset(out, 0, sizeof(float) * 16);
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) out[row * 4 + col] = r[row * 3 + col] * s;
  out[15] = 1.f;
}

// Inverts by the adjugate divided by the determinant. inv is written only on success, so on false
// the caller has to supply its own values, as ComputeDerived does with zeros.
bool Invert4(const D3DMATRIX& src, float inv[16]) {
  const float* m = &src.m[0][0];
  float t[16];
  t[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] + m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
  t[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] - m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
  t[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] + m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
  t[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] - m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
  t[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] - m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
  t[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] + m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
  t[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] - m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
  t[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] + m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
  t[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] + m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
  t[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] - m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
  t[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] + m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
  t[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] - m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
  t[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] - m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
  t[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] + m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
  t[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] - m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
  t[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] + m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
  // The first row of m times the first column of the adjugate is the determinant, so no further
  // minors are needed.
  const float det = m[0] * t[0] + m[1] * t[4] + m[2] * t[8] + m[3] * t[12];
  // The test is for exactly zero; a nearly singular matrix still goes through and gives very large
  // entries.
  if (det == 0.f) return false;
  for (int i = 0; i < 16; ++i) inv[i] = t[i] / det;
  return true;
}

}  // namespace

// ---- GL objects ---------------------------------------------------------------------

void Device::InitGl() {
  // The GL calls below act on whichever context is current, so this must come first.
  MakeCurrent();
  glGenVertexArrays(1, &vao_);
  // The one vertex array stays bound while the device draws; BindVertexLayout and the index-buffer
  // bindings write into it, which is why their last values can be remembered between draws.
  glBindVertexArray(vao_);
  glGenFramebuffers(1, &drawFbo_);
  glGenSamplers(kSamplers, samplers_);
  // Sampler i stays on texture unit i. A bound sampler object overrides the texture's own
  // filtering and addressing, so ApplyTextures has to change just the sampler's parameters when
  // the state changes.
  for (int i = 0; i < kSamplers; ++i) glBindSampler(static_cast<GLuint>(i), samplers_[i]);
  // Direct3D's depth range 0..1 and its top-left origin: with these the
  // frame's first row is its top, as the back buffer's memory has it.
  if (epoxy_gl_version() >= 45 || epoxy_has_gl_extension("GL_ARB_clip_control"))
    glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
  else
    std::fprintf(stderr, "d3d9: GL lacks clip control; depth and orientation will be wrong\n");
  glFrontFace(kFrontFace);
  // Flat shading in Direct3D takes the colour of a triangle's first vertex, while GL's default is
  // the last.
  glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
  // Lets the vertex program set the size of points; without it GL would use the fixed glPointSize
  // value.
  glEnable(GL_PROGRAM_POINT_SIZE);
  // Point-sprite coordinates start at the top row, which GL calls lower.
  glPointParameteri(GL_POINT_SPRITE_COORD_ORIGIN, GL_LOWER_LEFT);
  anisotropy_ = epoxy_gl_version() >= 46 || epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic") ||
                epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic");
  // The limit is read only where the feature exists, since the query is an error otherwise.
  // ApplyTextures clamps the requested anisotropy to it.
  if (anisotropy_) glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &maxAnisotropy_);
  glGenBuffers(1, &userVbo_);
  glGenBuffers(1, &userIbo_);
  // GL holds its own defaults now, whatever state_ records, so each group has to be sent again at
  // the next draw.
  dirty_ = kDirtyAll;
  // Matches GL's initial state, where depth clamping is off. PrepareDraw compares against this
  // flag before it touches GL_DEPTH_CLAMP.
  depthClamp_ = false;
  samplerDirty_ = 0xffffffffu;
  // Moving each version on makes the numbers remembered in derivedVer_ and in the programs' seen
  // arrays out of date, so derived matrices and uniforms are made and sent again.
  for (uint32_t& v : uver_) ++v;
}

// The names are deleted in the current context, which must be the one InitGl created them in.
void Device::ReleaseGl() {
  shaders_.ReleaseGl();
  // The cached program belongs to shaders_, which has just let go of its GL objects, so the
  // pointer must not outlive this step.
  program_ = nullptr;
  glBindVertexArray(0);
  glDeleteVertexArrays(1, &vao_);
  glDeleteFramebuffers(1, &drawFbo_);
  // Unlike the other objects this framebuffer is not created by InitGl, so it may not exist.
  if (scratchFbo_) glDeleteFramebuffers(1, &scratchFbo_);
  glDeleteSamplers(kSamplers, samplers_);
  glDeleteBuffers(1, &userVbo_);
  glDeleteBuffers(1, &userIbo_);
}

// Binds the colour target and its depth-stencil surface, either as the window's framebuffer or as
// attachments of drawFbo_. PrepareDraw and Clear call it first when the target is flagged, because
// the orientation and the depth tests set up later depend on its outcome.
void Device::ApplyTarget() {
  TextureStore* store = renderTarget_->store();
  // The window's framebuffer holds the automatic depth-stencil surface's
  // contents while the back buffer is drawn there: another depth-stencil
  // surface with the back buffer, or the automatic one with another target,
  // sends both back to their own storage.
  if (backBuffer_->store()->windowBacked()) {
    // With the back buffer as target, having no depth-stencil surface at all is no reason to leave
    // the window; a different one is. With another target, just the automatic surface forces the
    // move.
    const bool leave = store == backBuffer_->store() ? depthStencil_ && depthStencil_ != autoDepth_
                                                     : depthStencil_ == autoDepth_;
    if (leave) LeaveWindow();
  }
  // This comes after LeaveWindow, which may change where the target's contents live; for the same
  // reason windowBacked is asked anew below and not taken from the earlier test.
  const GLuint tex = store->Sync();
  if (store->windowBacked()) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    SetBottomUp(true);
  } else {
    glBindFramebuffer(GL_FRAMEBUFFER, drawFbo_);
    // The surface may be one face of a cube or one mip level, so both are part of the attachment,
    // not just the texture name.
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, store->glImageTarget(renderTarget_->face()), tex,
                           static_cast<GLint>(renderTarget_->level()));
    // Without a depth-stencil surface the name is 0, which detaches whatever an earlier target
    // left on the framebuffer.
    GLuint rb = depthStencil_ ? depthStencil_->renderbuffer() : 0;
    const FormatInfo* df = depthStencil_ ? FindFormat(depthStencil_->format()) : nullptr;
    if (df && df->stencil) {
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, rb);
    } else {
      // drawFbo_ is reused, so a combined surface from an earlier target may still sit at both
      // points. The stencil point is emptied by itself, and then depth gets the new surface or 0.
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, rb);
    }
    SetBottomUp(false);
  }
  // The colour texture may have been bound for sampling under another name.
  for (GLuint& b : boundTex_)
    if (b == tex) b = 0;
  dirty_ &= ~kDirtyTarget;
  // Depth and stencil tests follow whether a depth-stencil surface is bound.
  dirty_ |= kDirtyTextures | kDirtyDepth | kDirtyStencil;
  ++g_counters.targetSwitches;
}

void Device::SetBottomUp(bool bottomUp) {
  // The flags at the end are raised just on a real change, so switching between two textures does
  // not force the viewport and scissor to be set again.
  if (bottomUp == bottomUp_) return;
  bottomUp_ = bottomUp;
  // Direct3D's top row is the texture's first and the window's last: the
  // window is drawn with GL's own lower-left origin (which turns the facing
  // test with it), where the sprites' upper row is the other way round.
  glClipControl(bottomUp ? GL_LOWER_LEFT : GL_UPPER_LEFT, GL_ZERO_TO_ONE);
  glPointParameteri(GL_POINT_SPRITE_COORD_ORIGIN, bottomUp ? GL_UPPER_LEFT : GL_LOWER_LEFT);
  // The viewport and the scissor rectangle are placed through TargetRow, whose result has just
  // changed. PrepareDraw applies the target before it looks at these two flags, so the same draw
  // picks up the new rows.
  dirty_ |= kDirtyViewport | kDirtyRaster;
}

// Gives GL's first row for a rectangle of rows counted from the top. In a window 600 rows high, a
// rectangle with top 100 and height 200 covers rows 300 to 499 from the bottom, so the result is
// 300.
GLint Device::TargetRow(LONG top, LONG height) const {
  if (!bottomUp_) return static_cast<GLint>(top);
  // The arithmetic is signed because a rectangle may reach past the target: top 500 with height
  // 200 in 600 rows starts at -100, which GL accepts as an origin.
  return static_cast<GLint>(static_cast<LONG>(renderTarget_->height()) - top - height);
}

// Sends the flagged groups of the state record to GL and leaves the rest alone. It must run after
// ApplyTarget, since the tests ask for depthStencil_ and the scissor for the orientation.
void Device::ApplyFixedState() {
  const DWORD* rs = state_.rs;
  if (dirty_ & kDirtyBlend) {
    if (rs[D3DRS_ALPHABLENDENABLE]) {
      glEnable(GL_BLEND);
      GLenum s, d;
      BlendPair(rs[D3DRS_SRCBLEND], rs[D3DRS_DESTBLEND], &s, &d);
      // Without separate alpha, the colour's factors and operation apply to alpha as well; the
      // recorded alpha states are then left unread.
      if (rs[D3DRS_SEPARATEALPHABLENDENABLE]) {
        GLenum sa, da;
        BlendPair(rs[D3DRS_SRCBLENDALPHA], rs[D3DRS_DESTBLENDALPHA], &sa, &da);
        glBlendFuncSeparate(s, d, sa, da);
        glBlendEquationSeparate(BlendOp(rs[D3DRS_BLENDOP]), BlendOp(rs[D3DRS_BLENDOPALPHA]));
      } else {
        glBlendFunc(s, d);
        glBlendEquation(BlendOp(rs[D3DRS_BLENDOP]));
      }
      // The constant feeds the BLENDFACTOR and INVBLENDFACTOR factors. It is set whenever blending
      // is on, so a change of factors alone finds it up to date.
      float c[4];
      ColorToFloats(rs[D3DRS_BLENDFACTOR], c);
      glBlendColor(c[0], c[1], c[2], c[3]);
    } else {
      glDisable(GL_BLEND);
    }
  }
  // Without a depth-stencil surface nothing is tested (the window's
  // framebuffer keeps a depth and stencil buffer of its own).
  if (dirty_ & kDirtyDepth) {
    // Any value but D3DZB_FALSE turns the test on, so D3DZB_USEW is treated as an ordinary depth
    // test.
    if (rs[D3DRS_ZENABLE] != D3DZB_FALSE && depthStencil_) {
      glEnable(GL_DEPTH_TEST);
      glDepthFunc(CompareFunc(rs[D3DRS_ZFUNC]));
      glDepthMask(rs[D3DRS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
    } else {
      glDisable(GL_DEPTH_TEST);
      glDepthMask(GL_FALSE);
    }
  }
  if (dirty_ & kDirtyStencil) {
    if (rs[D3DRS_STENCILENABLE] && depthStencil_) {
      glEnable(GL_STENCIL_TEST);
      // The stencil buffer has 8 bits, so just the low byte counts: a reference of 0x1ff is used
      // as 255.
      const GLint ref = static_cast<GLint>(rs[D3DRS_STENCILREF] & 0xff);
      const GLuint mask = rs[D3DRS_STENCILMASK];
      // Clockwise triangles are GL's front faces, so the ordinary states go to the front and the
      // CCW ones to the back. With two-sided mode off, the back gets the ordinary states too, so
      // both windings behave alike.
      const bool two = rs[D3DRS_TWOSIDEDSTENCILMODE] != 0;
      glStencilFuncSeparate(GL_FRONT, CompareFunc(rs[D3DRS_STENCILFUNC]), ref, mask);
      glStencilOpSeparate(GL_FRONT, StencilOp(rs[D3DRS_STENCILFAIL]), StencilOp(rs[D3DRS_STENCILZFAIL]),
                          StencilOp(rs[D3DRS_STENCILPASS]));
      glStencilFuncSeparate(GL_BACK, CompareFunc(rs[two ? D3DRS_CCW_STENCILFUNC : D3DRS_STENCILFUNC]), ref, mask);
      glStencilOpSeparate(GL_BACK, StencilOp(rs[two ? D3DRS_CCW_STENCILFAIL : D3DRS_STENCILFAIL]),
                          StencilOp(rs[two ? D3DRS_CCW_STENCILZFAIL : D3DRS_STENCILZFAIL]),
                          StencilOp(rs[two ? D3DRS_CCW_STENCILPASS : D3DRS_STENCILPASS]));
      // The write mask, the reference and the read mask are shared by both faces; Direct3D has no
      // CCW versions of them.
      glStencilMask(rs[D3DRS_STENCILWRITEMASK]);
    } else {
      glDisable(GL_STENCIL_TEST);
    }
  }
  if (dirty_ & kDirtyRaster) {
    // D3DCULL_CW names the winding to drop. Clockwise is GL's front face here, so it culls
    // GL_FRONT, and D3DCULL_CCW culls GL_BACK.
    switch (rs[D3DRS_CULLMODE]) {
      case D3DCULL_CW: glEnable(GL_CULL_FACE); glCullFace(GL_FRONT); break;
      case D3DCULL_CCW: glEnable(GL_CULL_FACE); glCullFace(GL_BACK); break;
      default: glDisable(GL_CULL_FACE);
    }
    const DWORD fill = rs[D3DRS_FILLMODE];
    glPolygonMode(GL_FRONT_AND_BACK, fill == D3DFILL_POINT ? GL_POINT : fill == D3DFILL_WIREFRAME ? GL_LINE : GL_FILL);
    if (rs[D3DRS_SCISSORTESTENABLE]) {
      const RECT& r = state_.scissor;
      glEnable(GL_SCISSOR_TEST);
      // A rectangle whose bottom lies above its top counts as empty. GL raises an error on a
      // negative width or height and would keep the previous scissor, so both are held at 0.
      const LONG h = std::max<LONG>(0, r.bottom - r.top);
      glScissor(r.left, TargetRow(r.top, h), std::max(0, static_cast<int>(r.right - r.left)), static_cast<GLsizei>(h));
    } else {
      glDisable(GL_SCISSOR_TEST);
    }
    // These two render states carry the bits of a float in a DWORD, so they are reinterpreted and
    // not converted. A bias of 0.0001 becomes about 1678 steps below.
    const float bias = AsFloat(rs[D3DRS_DEPTHBIAS]), slope = AsFloat(rs[D3DRS_SLOPESCALEDEPTHBIAS]);
    if (bias != 0.f || slope != 0.f) {
      // GL switches the offset separately for filled, line and point polygons. With all three on,
      // the bias holds whatever the fill mode is.
      glEnable(GL_POLYGON_OFFSET_FILL);
      glEnable(GL_POLYGON_OFFSET_LINE);
      glEnable(GL_POLYGON_OFFSET_POINT);
      // Direct3D's bias is in depth units; GL's in steps of the 24-bit buffer.
      glPolygonOffset(slope, bias * 16777216.f);
    } else {
      glDisable(GL_POLYGON_OFFSET_FILL);
      glDisable(GL_POLYGON_OFFSET_LINE);
      glDisable(GL_POLYGON_OFFSET_POINT);
    }
  }
  // Blend state matters because KeepsTarget reads the factors. Raster state matters because Clear
  // opens the colour mask and then flags raster but not blend; without it the next draw could
  // write channels that are switched off.
  if (dirty_ & (kDirtyBlend | kDirtyRaster)) {
    // Blending that keeps the destination as it is (zero times the source
    // plus one times the target) writes no colour: the renderer is told so
    // and spares the colour work of passes drawn for depth or stencil only.
    const DWORD cw = KeepsTarget(rs) ? 0 : rs[D3DRS_COLORWRITEENABLE];
    // The bits stand for red, green, blue and alpha from the lowest up, so a value of 7 writes
    // colour and spares alpha.
    glColorMask((cw & 1) != 0, (cw & 2) != 0, (cw & 4) != 0, (cw & 8) != 0);
  }
  dirty_ &= ~(kDirtyBlend | kDirtyDepth | kDirtyStencil | kDirtyRaster);
}

// ---- Shader key --------------------------------------------------------------------

ShaderKey Device::BuildKey(D3DPRIMITIVETYPE type) const {
  ShaderKey k;
  // The key is zeroed whole, so fields that do not apply to the current state have one fixed value
  // and equal states give equal keys. PrepareDraw relies on this comparison to keep the current
  // program.
  std::memset(&k, 0, sizeof k);
  const DWORD* rs = state_.rs;
  const FvfLayout l = DecodeFvf(state_.fvf);
  k.fvf = state_.fvf;
  k.pretransformed = l.pretransformed;
  k.specular = rs[D3DRS_SPECULARENABLE] != 0;
  // Pre-transformed vertices are already in screen space, so lighting, matrix blending and user
  // clip planes stay zero for them, whatever the render states say.
  if (!l.pretransformed) {
    k.lighting = rs[D3DRS_LIGHTING] != 0;
    const DWORD vb = rs[D3DRS_VERTEXBLEND];
    // Indexed blending needs indices in the vertex; the render state alone is not enough.
    k.indexed = rs[D3DRS_INDEXEDVERTEXBLENDENABLE] && l.indices;
    k.bigPalette = k.indexed && (state_.softwareVP || (behavior_ & D3DCREATE_SOFTWARE_VERTEXPROCESSING));
    // The values 1 to 3 are themselves the number of weights in the vertex. Zero weights means one
    // matrix at full weight; that covers D3DVBF_0WEIGHTS as well as indexed vertices with blending
    // disabled.
    if (vb >= 1 && vb <= 3) k.blendWeights = static_cast<uint8_t>(vb);
    else if (vb == D3DVBF_0WEIGHTS || (vb == D3DVBF_DISABLE && k.indexed)) k.blendZero = 1;
    k.normalize = rs[D3DRS_NORMALIZENORMALS] != 0;
    k.localViewer = rs[D3DRS_LOCALVIEWER] != 0;
    // One bit for each of six planes. PrepareDraw enables the GL clip distances from the same
    // mask.
    if (rs[D3DRS_CLIPPING]) k.clipMask = static_cast<uint8_t>(rs[D3DRS_CLIPPLANEENABLE] & 0x3f);
  }
  if (k.lighting) {
    // A material source names a vertex colour only when the vertex has it.
    auto src = [&](DWORD v) -> uint8_t {
      // The result is 0 for the material, 1 for the vertex's diffuse colour and 2 for its
      // specular. With COLORVERTEX off the material is used for all four sources.
      if (!rs[D3DRS_COLORVERTEX]) return 0;
      if (v == D3DMCS_COLOR1 && l.diffuse) return 1;
      if (v == D3DMCS_COLOR2 && l.specular) return 2;
      return 0;
    };
    k.diffSrc = src(rs[D3DRS_DIFFUSEMATERIALSOURCE]);
    k.ambSrc = src(rs[D3DRS_AMBIENTMATERIALSOURCE]);
    k.specSrc = src(rs[D3DRS_SPECULARMATERIALSOURCE]);
    k.emisSrc = src(rs[D3DRS_EMISSIVEMATERIALSOURCE]);
    // More lights than the platform allows at once: the lowest indices win.
    for (const auto& kv : state_.lights) {
      // ComputeDerived walks the same lights with the same skip and the same limit, so
      // lightType[n] describes the light whose values start at row n * 7. The two loops have to
      // change together.
      if (!kv.second.enabled) continue;
      if (k.numLights == kMaxActiveLights) break;
      k.lightType[k.numLights++] = static_cast<uint8_t>(kv.second.light.Type);
    }
  }
  if (rs[D3DRS_FOGENABLE]) {
    // Table fog wins over vertex fog when both are set. Without either, or with vertex fog on
    // pre-transformed vertices, the fog factor comes from the specular alpha.
    const DWORD table = rs[D3DRS_FOGTABLEMODE], vertex = rs[D3DRS_FOGVERTEXMODE];
    if (table >= D3DFOG_EXP && table <= D3DFOG_LINEAR)
      k.fog = table == D3DFOG_LINEAR ? kFogTableLinear : table == D3DFOG_EXP ? kFogTableExp : kFogTableExp2;
    else if (vertex >= D3DFOG_EXP && vertex <= D3DFOG_LINEAR && !l.pretransformed)
      k.fog = vertex == D3DFOG_LINEAR ? kFogVertexLinear : vertex == D3DFOG_EXP ? kFogVertexExp : kFogVertexExp2;
    else
      k.fog = kFogSpecularAlpha;
    k.rangeFog = rs[D3DRS_RANGEFOGENABLE] != 0;
  }
  k.pointScale = rs[D3DRS_POINTSCALEENABLE] != 0;
  k.points = type == D3DPT_POINTLIST;
  k.pointSprite = k.points && rs[D3DRS_POINTSPRITEENABLE] != 0;
  k.flat = rs[D3DRS_SHADEMODE] == D3DSHADE_FLAT;
  const DWORD af = rs[D3DRS_ALPHAFUNC];
  // A test that passes everything is no test, so ALWAYS and out-of-range functions share one key
  // with the disabled state. The distinction also decides whether the colour work below can be
  // dropped.
  const bool test = rs[D3DRS_ALPHATESTENABLE] && af >= D3DCMP_NEVER && af < D3DCMP_ALWAYS;
  k.alphaFunc = static_cast<uint8_t>(test ? af : static_cast<DWORD>(D3DCMP_ALWAYS));
  // A draw for depth and stencil only (no colour channel written, no alpha
  // test that could drop a pixel) needs none of the colour's work: no
  // lighting, texture stages, specular or fog.
  if (!test && (KeepsTarget(rs) || (rs[D3DRS_COLORWRITEENABLE] & 0xf) == 0)) {
    // Takes back the colour fields set above. Blending of matrices, clip planes and the point
    // fields stay, because they decide which pixels and depths are drawn. numStages is still 0, so
    // ApplyTextures binds no texture either.
    k.lighting = 0;
    k.diffSrc = k.ambSrc = k.specSrc = k.emisSrc = 0;
    k.numLights = 0;
    std::memset(k.lightType, 0, sizeof k.lightType);
    k.specular = 0;
    k.fog = kFogNone;
    k.rangeFog = 0;
    return k;
  }
  for (int s = 0; s < kStages; ++s) {
    const DWORD* t = state_.tss[s];
    // The first disabled or unknown colour operation ends the chain. With stage 0 modulating and
    // stage 1 disabled, numStages is 1 even if stage 2 is fully set up.
    if (t[D3DTSS_COLOROP] <= D3DTOP_DISABLE || t[D3DTSS_COLOROP] > D3DTOP_LERP) break;
    StageKey& st = k.stage[s];
    st.colorOp = static_cast<uint8_t>(t[D3DTSS_COLOROP]);
    // The mask keeps the argument's source together with its complement and alpha-replicate bits,
    // and drops anything above.
    st.colorArg0 = static_cast<uint8_t>(t[D3DTSS_COLORARG0] & 0x3f);
    st.colorArg1 = static_cast<uint8_t>(t[D3DTSS_COLORARG1] & 0x3f);
    st.colorArg2 = static_cast<uint8_t>(t[D3DTSS_COLORARG2] & 0x3f);
    const DWORD aop = t[D3DTSS_ALPHAOP];
    // Unlike the colour operation, an unknown alpha operation does not end the chain: it counts as
    // disabled and the stage remains.
    st.alphaOp = static_cast<uint8_t>(aop >= D3DTOP_DISABLE && aop <= D3DTOP_LERP ? aop : static_cast<DWORD>(D3DTOP_DISABLE));
    st.alphaArg0 = static_cast<uint8_t>(t[D3DTSS_ALPHAARG0] & 0x3f);
    st.alphaArg1 = static_cast<uint8_t>(t[D3DTSS_ALPHAARG1] & 0x3f);
    st.alphaArg2 = static_cast<uint8_t>(t[D3DTSS_ALPHAARG2] & 0x3f);
    st.resultTemp = (t[D3DTSS_RESULTARG] & D3DTA_SELECTMASK) == D3DTA_TEMP;
    IDirect3DBaseTexture9* tex = state_.textures[s];
    // 0 stands for no texture, 2 for a cube and 1 for any other kind.
    st.texType = !tex ? 0 : tex->GetType() == D3DRTYPE_CUBETEXTURE ? 2 : 1;
    // An operation that reads a texture the stage does not have passes on
    // the stage's incoming colour or alpha (D3DTA_CURRENT; at stage 0 the
    // vertex colour, where the documented alpha default is the diffuse).
    if (!tex) {
      if (OperationReadsTexture(st.colorOp, st.colorArg0, st.colorArg1, st.colorArg2)) {
        // The unused arguments are zeroed as well, so stages that differ just in those still share
        // one program.
        st.colorOp = D3DTOP_SELECTARG1;
        st.colorArg1 = D3DTA_CURRENT;
        st.colorArg0 = st.colorArg2 = 0;
      }
      if (OperationReadsTexture(st.alphaOp, st.alphaArg0, st.alphaArg1, st.alphaArg2)) {
        st.alphaOp = D3DTOP_SELECTARG1;
        st.alphaArg1 = D3DTA_CURRENT;
        st.alphaArg0 = st.alphaArg2 = 0;
      }
    }
    const DWORD tci = t[D3DTSS_TEXCOORDINDEX];
    // The low half picks the vertex's coordinate set, the high half how coordinates are generated:
    // 0x20001 gives set 1 with mode 2. Both are held within the values listed by Direct3D.
    st.tciIndex = static_cast<uint8_t>(std::min<DWORD>(tci & 0xffff, 7));
    // Generated coordinates are made from view-space positions or normals, which pre-transformed
    // vertices lack, so these read their own coordinates.
    st.tciMode = l.pretransformed ? 0 : static_cast<uint8_t>(std::min<DWORD>((tci >> 16) & 0xffff, 4));
    const DWORD tt = t[D3DTSS_TEXTURETRANSFORMFLAGS];
    // The low byte counts the coordinates and bit 0x80 marks the divide by the last of them. Three
    // coordinates with projection, 0x103, are packed as 0x83.
    st.ttff = static_cast<uint8_t>(std::min<DWORD>(tt & 0xff, 4) | ((tt & D3DTTFF_PROJECTED) ? 0x80 : 0));
    k.numStages = static_cast<uint8_t>(s + 1);
  }
  return k;
}

// ---- Textures and samplers ---------------------------------------------------------

void Device::ApplyTextures() {
  // Works from key_, so the key must be up to date first; stages past the end of the chain may
  // have textures set and are left alone.
  const int stages = key_.numStages;
  for (int i = 0; i < stages; ++i) {
    IDirect3DBaseTexture9* tex = state_.textures[i];
    // Nothing needs unbinding for a stage without a texture: BuildKey has already replaced the
    // operations that would read one.
    if (!tex) continue;
    TextureStore* store = StoreOf(tex);
    const GLuint name = store->Sync();
    const GLenum target = store->glTarget();
    // GL keeps a separate binding on a unit for each target, so the name and the target are
    // compared together.
    if (boundTex_[i] != name || boundTarget_[i] != target) {
      glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(i));
      glBindTexture(target, name);
      boundTex_[i] = name;
      boundTarget_[i] = target;
    }
  }
  if (!(dirty_ & kDirtySamplers)) return;
  for (int i = 0; i < kSamplers; ++i) {
    // One bit marks each sampler whose state changed, so the others keep what their GL object
    // holds.
    if (!(samplerDirty_ & (1u << i))) continue;
    const DWORD* p = state_.samp[i];
    const GLuint smp = samplers_[i];
    const DWORD minf = p[D3DSAMP_MINFILTER], magf = p[D3DSAMP_MAGFILTER], mip = p[D3DSAMP_MIPFILTER];
    // GL has no filters for the anisotropic and quad kinds in this setting, so they count as
    // linear; anisotropy is added separately below.
    const bool minLinear = minf == D3DTEXF_LINEAR || minf == D3DTEXF_ANISOTROPIC || minf >= D3DTEXF_PYRAMIDALQUAD;
    GLenum gmin;
    // GL folds both choices into one value: linear minification with point mipmapping gives
    // GL_LINEAR_MIPMAP_NEAREST. With D3DTEXF_NONE the result has no mipmap part, so just the base
    // level is sampled.
    if (mip == D3DTEXF_POINT) gmin = minLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    else if (mip == D3DTEXF_LINEAR || mip == D3DTEXF_ANISOTROPIC) gmin = minLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
    else gmin = minLinear ? GL_LINEAR : GL_NEAREST;
    glSamplerParameteri(smp, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(gmin));
    glSamplerParameteri(smp, GL_TEXTURE_MAG_FILTER, magf == D3DTEXF_POINT || magf == D3DTEXF_NONE ? GL_NEAREST : GL_LINEAR);
    if (anisotropy_) {
      // The value of 1 switches anisotropy off. It is sent even then, because the sampler object
      // still holds the value from its earlier state. A requested 0 is raised to 1, since GL
      // rejects smaller values.
      float a = 1.f;
      if (minf == D3DTEXF_ANISOTROPIC || magf == D3DTEXF_ANISOTROPIC)
        a = std::min(std::max(1.f, static_cast<float>(p[D3DSAMP_MAXANISOTROPY])), maxAnisotropy_);
      glSamplerParameterf(smp, GL_TEXTURE_MAX_ANISOTROPY_EXT, a);
    }
    glSamplerParameteri(smp, GL_TEXTURE_WRAP_S, static_cast<GLint>(AddressMode(p[D3DSAMP_ADDRESSU])));
    glSamplerParameteri(smp, GL_TEXTURE_WRAP_T, static_cast<GLint>(AddressMode(p[D3DSAMP_ADDRESSV])));
    glSamplerParameteri(smp, GL_TEXTURE_WRAP_R, static_cast<GLint>(AddressMode(p[D3DSAMP_ADDRESSW])));
    float border[4];
    ColorToFloats(p[D3DSAMP_BORDERCOLOR], border);
    glSamplerParameterfv(smp, GL_TEXTURE_BORDER_COLOR, border);
    glSamplerParameterf(smp, GL_TEXTURE_LOD_BIAS, AsFloat(p[D3DSAMP_MIPMAPLODBIAS]));
    // The state names the most detailed level that may be used, which in GL is the lowest level of
    // detail: a value of 2 on a 256-texel texture limits it to 64 texels.
    glSamplerParameterf(smp, GL_TEXTURE_MIN_LOD, static_cast<float>(p[D3DSAMP_MAXMIPLEVEL]));
  }
  samplerDirty_ = 0;
  dirty_ &= ~kDirtySamplers;
}

// ---- Uniforms -----------------------------------------------------------------------

void Device::ComputeDerived(const Program& p) {
  const D3DMATRIX& view = state_.transforms[D3DTS_VIEW];
  // A location below 0 means the program does not use the normal matrices, so they need not be
  // worked out.
  const bool normals = p.wvn >= 0;
  // World-view matrices (and the normal ones) of the world matrices the
  // program reads: the first ones of the set, or the whole palette.
  auto derive = [&](uint32_t count, uint32_t* worlds, uint32_t* normalCount) {
    // The work resumes where it stopped: after a program that reads one world matrix, one that
    // reads four adds just the other three. World matrix i is transform 256 + i in Direct3D's
    // numbering.
    for (uint32_t i = *worlds; i < count; ++i) Mul(state_.transforms[256 + i], view, derived_.wv[i]);
    *worlds = std::max(*worlds, count);
    if (!normals) return;
    // Normals have a count of their own, because a program without them may already have brought
    // the world-view matrices further.
    for (uint32_t i = *normalCount; i < count; ++i) NormalMatrix(derived_.wv[i], derived_.wvNormal[i]);
    *normalCount = std::max(*normalCount, count);
  };
  if (p.paletteSize > 4) {
    if (derivedVer_[kUPalette] != uver_[kUPalette]) {
      derivedVer_[kUPalette] = uver_[kUPalette];
      derivedPalette_ = derivedPaletteNormals_ = 0;
    }
    // The palette's first matrices are also the set's: made anew here.
    derivedWorlds_ = derivedNormals_ = 0;
    derive(p.paletteSize, &derivedPalette_, &derivedPaletteNormals_);
  } else {
    // A change in the transforms makes the matrices already derived worthless, so both counts
    // start again from zero.
    if (derivedVer_[kUTransform] != uver_[kUTransform]) {
      derivedVer_[kUTransform] = uver_[kUTransform];
      derivedWorlds_ = derivedNormals_ = 0;
    }
    derive(p.worldCount, &derivedWorlds_, &derivedNormals_);
  }
  if (derivedVer_[kULights] != uver_[kULights]) {
    int n = 0;
    for (const auto& kv : state_.lights) {
      if (!kv.second.enabled) continue;
      if (n == kMaxActiveLights) break;
      const D3DLIGHT9& L = kv.second.light;
      // A light takes seven rows of four floats: three colours, position with range, direction
      // with falloff, attenuation, and the cone. The third light in use therefore begins at row
      // 14.
      float(*o)[4] = &derived_.lights[n * 7];
      const D3DCOLORVALUE cols[3] = {L.Diffuse, L.Specular, L.Ambient};
      for (int c = 0; c < 3; ++c) {
        o[c][0] = cols[c].r;
        o[c][1] = cols[c].g;
        o[c][2] = cols[c].b;
        o[c][3] = cols[c].a;
      }
      // This p is the light's position and hides the program parameter inside the loop.
      const D3DVECTOR& p = L.Position;
      // A position is a point, so the view's translation in its fourth row is added. The direction
      // below leaves that row out, because moving the camera does not turn a light.
      for (int j = 0; j < 3; ++j)
        o[3][j] = p.x * view.m[0][j] + p.y * view.m[1][j] + p.z * view.m[2][j] + view.m[3][j];
      o[3][3] = L.Range;
      float d[3];
      for (int j = 0; j < 3; ++j)
        d[j] = L.Direction.x * view.m[0][j] + L.Direction.y * view.m[1][j] + L.Direction.z * view.m[2][j];
      const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
      // A direction of zero length stays zero, which avoids dividing by zero.
      for (int j = 0; j < 3; ++j) o[4][j] = len > 0.f ? d[j] / len : 0.f;
      o[4][3] = L.Falloff;
      // All three attenuation factors zero (the platform leaves it
      // undefined): the light keeps its full strength up to its range.
      const bool none = L.Attenuation0 == 0.f && L.Attenuation1 == 0.f && L.Attenuation2 == 0.f;
      o[5][0] = none ? 1.f : L.Attenuation0;
      o[5][1] = L.Attenuation1;
      o[5][2] = L.Attenuation2;
      o[5][3] = 0.f;
      // Direct3D gives the full cone angles, while a point is measured from the axis, hence the
      // half. A Phi of 90 degrees gives the cosine of 45, about 0.707.
      o[6][0] = std::cos(L.Theta * 0.5f);
      o[6][1] = std::cos(L.Phi * 0.5f);
      o[6][2] = o[6][3] = 0.f;
      ++n;
    }
    derived_.lightCount = n;
    derivedVer_[kULights] = uver_[kULights];
  }
  if (derivedVer_[kUClip] != uver_[kUClip]) {
    float inv[16];
    // A view without an inverse turns the planes into zeros, whose dot product with any point is
    // 0.
    if (!Invert4(view, inv)) std::memset(inv, 0, sizeof inv);
    // A world-space plane P becomes V^-1 P for view-space points.
    for (int i = 0; i < kClipPlanes; ++i)
      for (int r = 0; r < 4; ++r)
        derived_.clip[i][r] = inv[r * 4 + 0] * state_.clip[i][0] + inv[r * 4 + 1] * state_.clip[i][1] +
                              inv[r * 4 + 2] * state_.clip[i][2] + inv[r * 4 + 3] * state_.clip[i][3];
    derivedVer_[kUClip] = uver_[kUClip];
  }
}

// glUniform acts on the program in use, so p must be the current one; PrepareDraw calls
// glUseProgram before it comes here.
void Device::ApplyUniforms(Program& p) {
  ComputeDerived(p);
  const DWORD* rs = state_.rs;
  auto stale = [&](int g) {
    // The versions are kept per program, since GL stores uniforms per program. One that was out of
    // use while a value changed gets it when it is next drawn with. Asking also marks the group as
    // sent, so ask once per draw and act on the answer.
    if (p.seen[g] == uver_[g]) return false;
    p.seen[g] = uver_[g];
    return true;
  };
  if (p.paletteSize > 4) {
    // Asked for beforehand, so both groups are marked even when the first answer in the condition
    // is already true. A short circuit would leave one of them stale and send the palette again at
    // the next draw.
    const bool t = stale(kUTransform);
    if (stale(kUPalette) || t) {
      // No transpose is requested: GL reads the row-major rows as columns, so a matrix times
      // column vector in the program equals Direct3D's row vector times matrix.
      glUniformMatrix4fv(p.wv, static_cast<GLsizei>(p.paletteSize), GL_FALSE, &derived_.wv[0][0]);
      if (p.wvn >= 0) glUniformMatrix4fv(p.wvn, static_cast<GLsizei>(p.paletteSize), GL_FALSE, &derived_.wvNormal[0][0]);
    }
  } else if (stale(kUTransform)) {
    const GLsizei n = static_cast<GLsizei>(p.worldCount);
    glUniformMatrix4fv(p.wv, n, GL_FALSE, &derived_.wv[0][0]);
    if (p.wvn >= 0) glUniformMatrix4fv(p.wvn, n, GL_FALSE, &derived_.wvNormal[0][0]);
  }
  if (stale(kUProjection)) glUniformMatrix4fv(p.proj, 1, GL_FALSE, &state_.transforms[D3DTS_PROJECTION].m[0][0]);
  if (stale(kUViewport)) {
    const D3DVIEWPORT9& v = state_.viewport;
    glUniform4f(p.viewport, static_cast<float>(v.X), static_cast<float>(v.Y), static_cast<float>(v.Width),
                static_cast<float>(v.Height));
  }
  if (stale(kULights) && p.light >= 0) glUniform4fv(p.light, derived_.lightCount * 7, &derived_.lights[0][0]);
  // A program whose material colours all come from the vertex reads no
  // material, but still the global ambient light.
  if (stale(kUMaterial) && p.ambient >= 0) {
    // The four colours of D3DMATERIAL9 lie one after another from Diffuse on (diffuse, ambient,
    // specular, emissive), so one call sends them.
    if (p.material >= 0) glUniform4fv(p.material, 4, &state_.material.Diffuse.r);
    float a[4];
    ColorToFloats(rs[D3DRS_AMBIENT], a);
    glUniform4fv(p.ambient, 1, a);
    if (p.power >= 0) glUniform1f(p.power, state_.material.Power);
  }
  if (stale(kUFog)) {
    const D3DMATRIX& proj = state_.transforms[D3DTS_PROJECTION];
    // Eye-distance fog under a perspective projection, depth fog otherwise.
    const float useW = proj._34 != 0.f ? 1.f : 0.f;
    // For a start of 10 and an end of 50 the scale is 1/40, or 0.025; at distance 30 the factor is
    // (50 - 30) * 0.025 = 0.5.
    const float start = AsFloat(rs[D3DRS_FOGSTART]), end = AsFloat(rs[D3DRS_FOGEND]);
    // Linear fog is (end - d) times the scale 1 / (end - start). Where it
    // starts at its end everything is fogged, nearer than that too: a
    // scale of 0.
    const float scale = start == end ? 0.f : 1.f / (end - start);
    const float f[4] = {scale, end, AsFloat(rs[D3DRS_FOGDENSITY]), useW};
    glUniform4fv(p.fog, 1, f);
    float c[4];
    ColorToFloats(rs[D3DRS_FOGCOLOR], c);
    if (p.fogColor >= 0) glUniform4fv(p.fogColor, 1, c);
  }
  if (stale(kUTFactor) && p.tfactor >= 0) {
    float c[4];
    ColorToFloats(rs[D3DRS_TEXTUREFACTOR], c);
    glUniform4fv(p.tfactor, 1, c);
  }
  // The reference is sent as 0 to 255, not divided down to 0 to 1 as the colours are.
  if (stale(kUAlphaRef) && p.alphaRef >= 0) glUniform1f(p.alphaRef, static_cast<float>(rs[D3DRS_ALPHAREF] & 0xff));
  if (stale(kUPoint)) {
    // The state may ask for larger points than the device reports, so the smaller limit holds. The
    // viewport height is sent along, so kUPoint has to move when the viewport does.
    const float maxSize = std::min(AsFloat(rs[D3DRS_POINTSIZE_MAX]), caps_.MaxPointSize);
    const float pt[4] = {AsFloat(rs[D3DRS_POINTSIZE]), AsFloat(rs[D3DRS_POINTSIZE_MIN]), maxSize,
                         static_cast<float>(state_.viewport.Height)};
    glUniform4fv(p.point, 1, pt);
    const float sc[4] = {AsFloat(rs[D3DRS_POINTSCALE_A]), AsFloat(rs[D3DRS_POINTSCALE_B]),
                         AsFloat(rs[D3DRS_POINTSCALE_C]), 0.f};
    glUniform4fv(p.pointScale, 1, sc);
  }
  if (stale(kUTexMatrix) && p.texMatrix >= 0)
    glUniformMatrix4fv(p.texMatrix, 8, GL_FALSE, &state_.transforms[D3DTS_TEXTURE0].m[0][0]);
  if (stale(kUClip) && p.clip >= 0) glUniform4fv(p.clip, kClipPlanes, &derived_.clip[0][0]);
}

// ---- Vertex layout --------------------------------------------------------------------

void Device::BindVertexLayout(GLuint buffer, uintptr_t offset, UINT stride) {
  // The pointers live in the vertex array, so an identical layout needs no GL calls. The vertex
  // format is part of the comparison because one buffer may be read in two ways.
  if (buffer == layoutBuffer_ && offset == layoutOffset_ && stride == layoutStride_ && state_.fvf == layoutFvf_) return;
  layoutBuffer_ = buffer;
  layoutOffset_ = offset;
  layoutStride_ = stride;
  layoutFvf_ = state_.fvf;
  const FvfLayout l = DecodeFvf(state_.fvf);
  // glVertexAttribPointer records the buffer bound at that moment, so the binding must come before
  // the attributes are set.
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  uint32_t want = 0;
  auto attrib = [&](GLuint loc, GLint size, GLenum type, GLboolean norm, UINT off) {
    glVertexAttribPointer(loc, size, type, norm, static_cast<GLsizei>(stride), reinterpret_cast<void*>(offset + off));
    want |= 1u << loc;
  };
  attrib(0, l.positionFloats, GL_FLOAT, GL_FALSE, 0);
  // A GL attribute holds at most four components, so a fifth value in the vertex is left out.
  if (l.weights > 0) attrib(1, std::min(l.weights, 4), GL_FLOAT, GL_FALSE, l.offWeights);
  // Not normalised, so an index byte of 3 reaches the program as 3.0 and not as 3/255.
  if (l.indices) attrib(2, 4, GL_UNSIGNED_BYTE, GL_FALSE, l.offIndices);
  if (l.normal) attrib(3, 3, GL_FLOAT, GL_FALSE, l.offNormal);
  if (l.psize) attrib(4, 1, GL_FLOAT, GL_FALSE, l.offPSize);
  // A D3DCOLOR lies in memory as blue, green, red, alpha. GL_BGRA swaps them into order, and
  // normalising maps 0 to 255 onto 0 to 1.
  if (l.diffuse) attrib(5, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, l.offDiffuse);
  if (l.specular) attrib(6, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, l.offSpecular);
  for (int i = 0; i < l.texCount; ++i) attrib(7 + static_cast<GLuint>(i), l.texSize[i], GL_FLOAT, GL_FALSE, l.offTex[i]);
  // The exclusive or leaves just the arrays that differ. With 0 and 3 wanted and 0 and 1 enabled,
  // array 3 is switched on, array 1 off and 0 is left alone.
  const uint32_t change = want ^ enabledArrays_;
  for (GLuint loc = 0; loc < 16; ++loc) {
    if (!(change & (1u << loc))) continue;
    if (want & (1u << loc)) glEnableVertexAttribArray(loc);
    else glDisableVertexAttribArray(loc);
  }
  enabledArrays_ = want;
}

// ---- Drawing ----------------------------------------------------------------------------

bool Device::PrepareDraw(D3DPRIMITIVETYPE type) {
  // Brings GL in line with the state record before a draw. The order matters: the target fixes the
  // orientation used by viewport and scissor, the key selects the program and the stages, and then
  // textures and uniforms are sent for that program. On false nothing may be drawn.
  MakeCurrent();
  if (dirty_ & kDirtyTarget) ApplyTarget();
  renderTarget_->store()->Sync();  // pixels written through a lock
  if (dirty_ & kDirtyViewport) {
    const D3DVIEWPORT9& v = state_.viewport;
    // A viewport may reach past the target; GL cuts off what falls outside.
    glViewport(static_cast<GLint>(v.X), TargetRow(static_cast<LONG>(v.Y), static_cast<LONG>(v.Height)),
               static_cast<GLsizei>(v.Width), static_cast<GLsizei>(v.Height));
    // A depth range of zero (or less: MaxZ below MinZ) is drawn as one of
    // 0.001 from MinZ, as the platform does.
    glDepthRange(v.MinZ, v.MaxZ <= v.MinZ ? v.MinZ + 0.001f : v.MaxZ);
    dirty_ &= ~kDirtyViewport;
  }
  if (dirty_ & (kDirtyBlend | kDirtyDepth | kDirtyStencil | kDirtyRaster)) ApplyFixedState();
  // The key follows the primitive where it shapes the code: points have a
  // size, and may be sprites.
  const uint8_t points = type != D3DPT_POINTLIST ? 0 : state_.rs[D3DRS_POINTSPRITEENABLE] ? 2 : 1;
  // The key holds point fields, but the primitive type is not part of the state record. This small
  // value notices a change from triangles to points or sprites and has the key built again.
  if (points != lastPoints_) {
    lastPoints_ = points;
    dirty_ |= kDirtyKey;
  }
  if (dirty_ & kDirtyKey) {
    const ShaderKey k = BuildKey(type);
    // Different states may lead to the same key, in which case the program, the depth clamp and
    // the clip planes remain as they are.
    if (!keyValid_ || !(k == key_)) {
      key_ = k;
      keyValid_ = true;
      Program* p = shaders_.Get(k);
      if (p != program_) {
        program_ = p;
        if (p) glUseProgram(p->id);
        ++g_counters.programSwitches;
      }
      // Pre-transformed vertices are not clipped by depth (the layer has no
      // D3DPMISCCAPS_CLIPTLVERTS): their depth is clamped to the range.
      if (k.pretransformed != depthClamp_) {
        depthClamp_ = k.pretransformed;
        if (depthClamp_) glEnable(GL_DEPTH_CLAMP);
        else glDisable(GL_DEPTH_CLAMP);
      }
      dirty_ |= kDirtyClip;
    }
    dirty_ &= ~kDirtyKey;
  }
  // A failed program is remembered together with its key, so draws that build the same key end
  // here as well until the state changes the key.
  if (!program_) return false;
  if (dirty_ & kDirtyClip) {
    for (int i = 0; i < kClipPlanes; ++i) {
      // A plane is enabled just when the program was built for it, because an enabled clip
      // distance that the program does not write is undefined.
      if (key_.clipMask & (1 << i)) glEnable(GL_CLIP_DISTANCE0 + static_cast<GLenum>(i));
      else glDisable(GL_CLIP_DISTANCE0 + static_cast<GLenum>(i));
    }
    dirty_ &= ~kDirtyClip;
  }
  ApplyTextures();
  ApplyUniforms(*program_);
  return true;
}

// Runs after a draw has been issued, so the target's store knows that GL now holds newer pixels
// than before.
void Device::AfterDraw() {
  renderTarget_->MarkRendered();
  ++g_counters.draws;
}

// Appends caller memory to a streaming buffer and returns the buffer with the offset of the copy.
// The buffer is left bound to target. size must not be 0, which GL refuses to map; the callers
// return early for an empty draw.
GLuint Device::UploadUser(GLenum target, const void* data, size_t size, size_t* offset) {
  const bool vertices = target == GL_ARRAY_BUFFER;
  GLuint buffer = vertices ? userVbo_ : userIbo_;
  size_t& cap = vertices ? userVboSize_ : userIboSize_;
  size_t& used = vertices ? userVboUsed_ : userIboUsed_;
  // Rounds up to a multiple of 16, so 37 becomes 48. This keeps the floats and indices of the next
  // upload aligned.
  used = (used + 15) & ~static_cast<size_t>(15);
  glBindBuffer(target, buffer);
  // With a store of 1048576 bytes filled up to 1048000, an upload of 1000 bytes does not fit and
  // starts again at 0. An upload larger than the store makes it grow, and it keeps the larger
  // size.
  if (used + size > cap) {
    // Start a fresh store; draws still queued keep the old one.
    cap = std::max<size_t>(cap, std::max<size_t>(size, 1u << 20));
    glBufferData(target, static_cast<GLsizeiptr>(cap), nullptr, GL_STREAM_DRAW);
    used = 0;
  }
  // Mapping without waiting for the GPU works because a range is not written twice within one
  // store: used just grows, and it returns to 0 together with new storage.
  void* dst = glMapBufferRange(target, static_cast<GLintptr>(used), static_cast<GLsizeiptr>(size),
                               GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT | GL_MAP_INVALIDATE_RANGE_BIT);
  if (dst) {
    std::memcpy(dst, data, size);
    glUnmapBuffer(target);
  } else {
    // If mapping fails, GL copies the data itself to the same place, so the offset is right either
    // way.
    glBufferSubData(target, static_cast<GLintptr>(used), static_cast<GLsizeiptr>(size), data);
  }
  *offset = used;
  used += size;
  // Index data goes through here as well, so the counter includes its bytes.
  g_counters.vertexBytes += size;
  return buffer;
}


HRESULT Device::DrawPrimitive(D3DPRIMITIVETYPE type, UINT start, UINT count) {
  GLenum mode;
  UINT n;
  if (!PrimitiveMode(type, count, &mode, &n)) return D3DERR_INVALIDCALL;
  // The type is checked before this, so an unknown primitive fails even with a count of 0.
  if (count == 0) return D3D_OK;
  const StreamSource& s = state_.streams[0];
  const FvfLayout l = DecodeFvf(state_.fvf);
  if (!s.buffer || !l.valid || s.stride < l.stride || s.stride == 0) return D3DERR_INVALIDCALL;
  // The last vertex needs its own fields but not the rest of its stride. Start 10, 3 vertices,
  // stride 32, format size 24 and offset 0 end at 12 * 32 + 24 = 408 bytes. The sum is made in 64
  // bits so that large values do not wrap.
  const uint64_t end = s.offset + (static_cast<uint64_t>(start) + n - 1) * s.stride + l.stride;
  if (end > s.buffer->store().size()) return D3DERR_INVALIDCALL;
  if (!PrepareDraw(type)) return D3DERR_DRIVERINTERNALERROR;
  // The buffer is brought to GL after PrepareDraw, which makes the context current.
  const GLuint vbo = s.buffer->store().Sync(GL_ARRAY_BUFFER);
  BindVertexLayout(vbo, s.offset, s.stride);
  glDrawArrays(mode, static_cast<GLint>(start), static_cast<GLsizei>(n));
  AfterDraw();
  return D3D_OK;
}

// The unnamed parameters are the caller's statement of the vertex range; it is ignored and the
// range is checked from the indices themselves.
HRESULT Device::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT base, UINT, UINT, UINT startIndex, UINT count) {
  GLenum mode;
  UINT n;
  if (!PrimitiveMode(type, count, &mode, &n)) return D3DERR_INVALIDCALL;
  if (count == 0) return D3D_OK;
  const StreamSource& s = state_.streams[0];
  IndexBuffer* ib = state_.indices;
  const FvfLayout l = DecodeFvf(state_.fvf);
  if (!s.buffer || !ib || !l.valid || s.stride < l.stride || s.stride == 0) return D3DERR_INVALIDCALL;
  const UINT isize = ib->indexSize();
  if ((static_cast<uint64_t>(startIndex) + n) * isize > ib->store().size()) return D3DERR_INVALIDCALL;
  // Every vertex the indices reach must lie in the buffer. The buffer's
  // largest index settles the usual case; only a draw that might reach
  // past it scans its own range.
  auto reaches = [&](int64_t last) {
    return static_cast<uint64_t>(s.offset) + static_cast<uint64_t>(last) * s.stride + l.stride <=
           s.buffer->store().size();
  };
  // A negative base always needs the scan, because the smallest index decides whether a vertex
  // before the buffer is read: a base of -10 is fine as long as the lowest index is at least 10.
  if (base < 0 || !reaches(static_cast<int64_t>(ib->MaxIndex()) + base)) {
    UINT lo, hi;
    IndexRange(ib->store().data(), isize, startIndex, n, &lo, &hi);
    if (static_cast<int64_t>(lo) + base < 0 || !reaches(static_cast<int64_t>(hi) + base)) return D3DERR_INVALIDCALL;
  }
  if (!PrepareDraw(type)) return D3DERR_DRIVERINTERNALERROR;
  const GLuint vbo = s.buffer->store().Sync(GL_ARRAY_BUFFER);
  BindVertexLayout(vbo, s.offset, s.stride);
  const GLuint ibo = ib->store().Sync(GL_ELEMENT_ARRAY_BUFFER);
  // The index binding belongs to the vertex array and lasts between draws, so it is repeated just
  // when the buffer changes.
  if (ibo != boundIbo_) {
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
    boundIbo_ = ibo;
  }
  // The start is passed to GL as a byte offset, while base is added to each index after it is
  // fetched.
  glDrawElementsBaseVertex(mode, static_cast<GLsizei>(n), isize == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT,
                           reinterpret_cast<void*>(static_cast<uintptr_t>(startIndex) * isize), base);
  AfterDraw();
  return D3D_OK;
}

HRESULT Device::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT count, const void* data, UINT stride) {
  GLenum mode;
  UINT n;
  if (!PrimitiveMode(type, count, &mode, &n) || !data || stride == 0) return D3DERR_INVALIDCALL;
  const FvfLayout l = DecodeFvf(state_.fvf);
  if (!l.valid || stride < l.stride) return D3DERR_INVALIDCALL;
  // The documented side effect: stream 0 is unset afterwards.
  SetStreamSource(0, nullptr, 0, 0);
  // This comes after the stream is unset, so the side effect holds for an empty draw too.
  if (count == 0) return D3D_OK;
  if (!PrepareDraw(type)) return D3DERR_DRIVERINTERNALERROR;
  size_t offset;
  const GLuint vbo = UploadUser(GL_ARRAY_BUFFER, data, static_cast<size_t>(n) * stride, &offset);
  BindVertexLayout(vbo, offset, stride);
  // The first vertex is 0 because the offset given to BindVertexLayout already points at the
  // uploaded copy.
  glDrawArrays(mode, 0, static_cast<GLsizei>(n));
  AfterDraw();
  return D3D_OK;
}

HRESULT Device::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices, UINT count,
                                       const void* indices, D3DFORMAT format, const void* data, UINT stride) {
  GLenum mode;
  UINT n;
  if (!PrimitiveMode(type, count, &mode, &n) || !indices || !data || stride == 0 ||
      (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32))
    return D3DERR_INVALIDCALL;
  const FvfLayout l = DecodeFvf(state_.fvf);
  if (!l.valid || stride < l.stride) return D3DERR_INVALIDCALL;
  // The documented side effects: stream 0 and the indices are unset.
  SetStreamSource(0, nullptr, 0, 0);
  // From here on a failure still leaves the stream and indices unset, including the range check
  // below.
  SetIndices(nullptr);
  if (count == 0) return D3D_OK;
  const UINT isize = format == D3DFMT_INDEX32 ? 4 : 2;
  UINT lo, hi;
  IndexRange(static_cast<const uint8_t*>(indices), isize, 0, n, &lo, &hi);
  const uint64_t vertices = static_cast<uint64_t>(minIndex) + numVertices;
  // The indices must lie from minIndex up to, but not including, minIndex plus numVertices;
  // otherwise the draw would read vertices the caller did not promise.
  if (hi >= vertices || lo < minIndex) return D3DERR_INVALIDCALL;
  if (!PrepareDraw(type)) return D3DERR_DRIVERINTERNALERROR;
  size_t voff, ioff;
  // Indices count from the start of data and not from minIndex, so the unused vertices in front
  // are uploaded as well: minIndex 4, 8 vertices and a stride of 20 make 240 bytes.
  const size_t vbytes = static_cast<size_t>(vertices) * stride;
  const GLuint vbo = UploadUser(GL_ARRAY_BUFFER, data, vbytes, &voff);
  BindVertexLayout(vbo, voff, stride);
  const GLuint ibo = UploadUser(GL_ELEMENT_ARRAY_BUFFER, indices, static_cast<size_t>(n) * isize, &ioff);
  // UploadUser has changed the index binding behind the cached value. Without this note a later
  // DrawIndexedPrimitive could skip its own bind and read the wrong indices.
  boundIbo_ = ibo;
  glDrawElements(mode, static_cast<GLsizei>(n), isize == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT,
                 reinterpret_cast<void*>(ioff));
  AfterDraw();
  return D3D_OK;
}

HRESULT Device::Clear(DWORD Count, const D3DRECT* pRects, DWORD Flags, D3DCOLOR Color, float Z, DWORD Stencil) {
  if (Flags & ~(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) return D3DERR_INVALIDCALL;
  const FormatInfo* df = depthStencil_ ? FindFormat(depthStencil_->format()) : nullptr;
  // The flags are checked against the bound surface before any GL call, so a refused clear changes
  // nothing, not even the colour.
  if ((Flags & D3DCLEAR_ZBUFFER) && !df) return D3DERR_INVALIDCALL;
  if ((Flags & D3DCLEAR_STENCIL) && !(df && df->stencil)) return D3DERR_INVALIDCALL;
  // As the platform does: rectangles counted 0 clear nothing, a count
  // without rectangles clears the whole viewport.
  if (!Count && pRects) return D3D_OK;
  if (!pRects) Count = 0;
  MakeCurrent();
  if (dirty_ & kDirtyTarget) ApplyTarget();
  renderTarget_->store()->Sync();
  GLbitfield mask = 0;
  if (Flags & D3DCLEAR_TARGET) {
    float c[4];
    ColorToFloats(Color, c);
    glClearColor(c[0], c[1], c[2], c[3]);
    // glClear obeys the write masks, whereas Direct3D's Clear does not depend on the render states
    // for them. The masks are therefore opened here and in the two steps below.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    mask |= GL_COLOR_BUFFER_BIT;
  }
  if (Flags & D3DCLEAR_ZBUFFER) {
    glClearDepth(std::min(std::max(Z, 0.f), 1.f));
    glDepthMask(GL_TRUE);
    mask |= GL_DEPTH_BUFFER_BIT;
  }
  if (Flags & D3DCLEAR_STENCIL) {
    glClearStencil(static_cast<GLint>(Stencil & 0xff));
    glStencilMask(0xff);
    mask |= GL_STENCIL_BUFFER_BIT;
  }
  if (!mask) return D3D_OK;
  // The viewport (within the target) bounds the clear, and so do each
  // rectangle given and, while the scissor test is on, the scissor
  // rectangle.
  const D3DVIEWPORT9& v = state_.viewport;
  LONG vx0 = static_cast<LONG>(v.X), vy0 = static_cast<LONG>(v.Y);
  // glClear is not limited by GL's viewport, so the limits are worked out here and later set as a
  // scissor.
  LONG vx1 = static_cast<LONG>(std::min<DWORD>(v.X + v.Width, renderTarget_->width()));
  LONG vy1 = static_cast<LONG>(std::min<DWORD>(v.Y + v.Height, renderTarget_->height()));
  if (state_.rs[D3DRS_SCISSORTESTENABLE]) {
    const RECT& r = state_.scissor;
    vx0 = std::max(vx0, r.left);
    vy0 = std::max(vy0, r.top);
    vx1 = std::min(vx1, r.right);
    vy1 = std::min(vy1, r.bottom);
  }
  // The scissor test must be on even when the state has it off, since it carries the bounds of the
  // clear.
  glEnable(GL_SCISSOR_TEST);
  const DWORD rects = Count ? Count : 1;
  for (DWORD i = 0; i < rects; ++i) {
    LONG x0 = vx0, y0 = vy0, x1 = vx1, y1 = vy1;
    if (Count) {
      x0 = std::max(x0, pRects[i].x1);
      y0 = std::max(y0, pRects[i].y1);
      x1 = std::min(x1, pRects[i].x2);
      y1 = std::min(y1, pRects[i].y2);
    }
    // An empty overlap is skipped; its negative size would be an error for glScissor, and the
    // clear would then run with the previous rectangle.
    if (x0 >= x1 || y0 >= y1) continue;
    glScissor(x0, TargetRow(y0, y1 - y0), x1 - x0, y1 - y0);
    glClear(mask);
  }
  if (Flags & D3DCLEAR_TARGET) renderTarget_->MarkRendered();
  // The scissor and the masks no longer match the state record. Flagging these groups makes the
  // next draw restore them; the colour mask comes back with the raster group.
  dirty_ |= kDirtyRaster | kDirtyDepth | kDirtyStencil;
  return D3D_OK;
}

}  // namespace d3d9
