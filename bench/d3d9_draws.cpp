// Many small draws through the Direct3D 9 layer, next to a plain OpenGL
// loop doing the same work in the same process: draws per second of each
// and the layer's cost per draw relative to the plain loop.
//
// Each frame draws kDraws textured quads of a few pixels. Per draw the
// world matrix changes; every 8th draw the texture changes, every 32nd
// the blending; the other states are set again to the values they have.
#include <SDL.h>
#include <d3d9.h>
#include <epoxy/gl.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int kDraws = 4000;
constexpr int kFrames = 30;
constexpr int kRounds = 5;
constexpr UINT kSize = 256;

struct Vertex {
  float x, y, z;
  D3DCOLOR color;
  float u, v;
};
constexpr DWORD kFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;

void Mul(const float a[16], const float b[16], float out[16]) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      out[i * 4 + j] = a[i * 4] * b[j] + a[i * 4 + 1] * b[4 + j] + a[i * 4 + 2] * b[8 + j] + a[i * 4 + 3] * b[12 + j];
}

void Identity(float m[16]) {
  std::memset(m, 0, sizeof(float) * 16);
  m[0] = m[5] = m[10] = m[15] = 1.f;
}

// World matrix of draw i: a translation over the screen.
void World(int i, float m[16]) {
  Identity(m);
  m[12] = static_cast<float>(i % 60) * 2.f - 60.f;
  m[13] = static_cast<float>((i / 60) % 60) * 2.f - 60.f;
}

void Projection(float m[16]) {
  Identity(m);  // orthographic, 128 units across, depth 0..100
  m[0] = 2.f / 128.f;
  m[5] = 2.f / 128.f;
  m[10] = 1.f / 100.f;
}

std::vector<Vertex> Quads() {
  std::vector<Vertex> v;
  for (int q = 0; q < 16; ++q) {
    const float s = 1.f + static_cast<float>(q % 4) * 0.5f, z = 10.f + static_cast<float>(q);
    const D3DCOLOR c = 0xff000000u | static_cast<D3DCOLOR>(q * 0x0f0a05);
    v.push_back({0, 0, z, c, 0, 0});
    v.push_back({s, 0, z, c, 1, 0});
    v.push_back({0, -s, z, c, 0, 1});
    v.push_back({s, -s, z, c, 1, 1});
  }
  return v;
}

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// ---- Through the layer ----------------------------------------------------------

class LayerLoop {
 public:
  explicit LayerLoop(IDirect3DDevice9* dev) : dev_(dev) {
    const std::vector<Vertex> quads = Quads();
    dev->CreateVertexBuffer(static_cast<UINT>(quads.size() * sizeof(Vertex)), D3DUSAGE_WRITEONLY, kFvf,
                            D3DPOOL_MANAGED, &vb_, nullptr);
    void* p = nullptr;
    vb_->Lock(0, 0, &p, 0);
    std::memcpy(p, quads.data(), quads.size() * sizeof(Vertex));
    vb_->Unlock();
    for (int t = 0; t < 2; ++t) {
      dev->CreateTexture(16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex_[t], nullptr);
      D3DLOCKED_RECT lr;
      tex_[t]->LockRect(0, &lr, nullptr, 0);
      for (int i = 0; i < 16 * 16; ++i) static_cast<D3DCOLOR*>(lr.pBits)[i] = t ? 0xffff8040 : 0xff4080ff;
      tex_[t]->UnlockRect(0);
    }
    float proj[16], view[16];
    Projection(proj);
    Identity(view);
    dev->SetTransform(D3DTS_PROJECTION, reinterpret_cast<D3DMATRIX*>(proj));
    dev->SetTransform(D3DTS_VIEW, reinterpret_cast<D3DMATRIX*>(view));
    dev->SetRenderState(D3DRS_LIGHTING, FALSE);
    dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    dev->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    dev->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    dev->SetFVF(kFvf);
    dev->SetStreamSource(0, vb_, 0, sizeof(Vertex));
  }
  ~LayerLoop() {
    dev_->SetTexture(0, nullptr);
    dev_->SetStreamSource(0, nullptr, 0, 0);
    tex_[0]->Release();
    tex_[1]->Release();
    vb_->Release();
  }
  double Run() {
    Frame();  // programs built, the renderer's code generated
    const auto t0 = std::chrono::steady_clock::now();
    for (int f = 0; f < kFrames; ++f) Frame();
    return Seconds(t0, std::chrono::steady_clock::now());
  }

 private:
  void Frame() {
    IDirect3DDevice9* dev = dev_;
    dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff000000, 1.f, 0);
    dev->BeginScene();
    float world[16];
    for (int i = 0; i < kDraws; ++i) {
      World(i, world);
      dev->SetTransform(D3DTS_WORLD, reinterpret_cast<D3DMATRIX*>(world));
      if (i % 8 == 0) dev->SetTexture(0, tex_[(i / 8) & 1]);
      if (i % 32 == 0) dev->SetRenderState(D3DRS_ALPHABLENDENABLE, (i / 32) & 1);
      dev->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
      dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
      dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
      dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, static_cast<UINT>((i % 16) * 4), 2);
    }
    dev->EndScene();
    glFinish();
  }

  IDirect3DDevice9* dev_;
  IDirect3DVertexBuffer9* vb_ = nullptr;
  IDirect3DTexture9* tex_[2] = {};
};

// ---- Plain OpenGL, in a context of its own ----------------------------------------

GLuint Compile(GLenum type, const char* src) {
  GLuint s = glCreateShader(type);
  glShaderSource(s, 1, &src, nullptr);
  glCompileShader(s);
  return s;
}

class PlainLoop {
 public:
  explicit PlainLoop(SDL_Window* window) : window_(window) {
    ctx_ = SDL_GL_CreateContext(window);
    SDL_GL_MakeCurrent(window, ctx_);
    glGenFramebuffers(1, &fbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glGenTextures(1, &color_);
    glBindTexture(GL_TEXTURE_2D, color_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, kSize, kSize, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color_, 0);
    glGenRenderbuffers(1, &depth_);
    glBindRenderbuffer(GL_RENDERBUFFER, depth_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, kSize, kSize);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth_);
    glViewport(0, 0, kSize, kSize);

    const char* vs =
        "#version 330 core\nlayout(location=0) in vec3 p;\nlayout(location=1) in vec4 c;\nlayout(location=2) in vec2 t;\n"
        "uniform mat4 uMvp;\nout vec4 vc;\nout vec2 vt;\n"
        "void main(){ gl_Position = uMvp * vec4(p, 1.0); vc = c; vt = t; }\n";
    const char* fs =
        "#version 330 core\nin vec4 vc;\nin vec2 vt;\nuniform sampler2D uTex;\nout vec4 o;\n"
        "void main(){ o = texture(uTex, vt) * vc; }\n";
    prog_ = glCreateProgram();
    glAttachShader(prog_, Compile(GL_VERTEX_SHADER, vs));
    glAttachShader(prog_, Compile(GL_FRAGMENT_SHADER, fs));
    glLinkProgram(prog_);
    glUseProgram(prog_);
    mvpLoc_ = glGetUniformLocation(prog_, "uMvp");

    const std::vector<Vertex> quads = Quads();
    glGenVertexArrays(1, &vao_);
    glBindVertexArray(vao_);
    glGenBuffers(1, &vbo_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(quads.size() * sizeof(Vertex)), quads.data(), GL_STATIC_DRAW);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
    glVertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), reinterpret_cast<void*>(12));
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(16));
    for (GLuint i = 0; i < 3; ++i) glEnableVertexAttribArray(i);

    glGenTextures(2, tex_);
    for (int t = 0; t < 2; ++t) {
      std::vector<D3DCOLOR> px(256, t ? 0xffff8040 : 0xff4080ff);
      glBindTexture(GL_TEXTURE_2D, tex_[t]);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 16, 16, 0, GL_BGRA, GL_UNSIGNED_BYTE, px.data());
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    }
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    Projection(proj_);
    Identity(view_);
    SDL_GL_MakeCurrent(window_, nullptr);
  }
  ~PlainLoop() {
    SDL_GL_MakeCurrent(window_, ctx_);
    glDeleteTextures(2, tex_);
    glDeleteBuffers(1, &vbo_);
    glDeleteVertexArrays(1, &vao_);
    glDeleteProgram(prog_);
    glDeleteRenderbuffers(1, &depth_);
    glDeleteTextures(1, &color_);
    glDeleteFramebuffers(1, &fbo_);
    SDL_GL_MakeCurrent(window_, nullptr);
    SDL_GL_DeleteContext(ctx_);
  }
  double Run() {
    SDL_GL_MakeCurrent(window_, ctx_);
    Frame();
    const auto t0 = std::chrono::steady_clock::now();
    for (int f = 0; f < kFrames; ++f) Frame();
    const double t = Seconds(t0, std::chrono::steady_clock::now());
    SDL_GL_MakeCurrent(window_, nullptr);
    return t;
  }

 private:
  void Frame() {
    glClearColor(0, 0, 0, 1);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    float world[16], wv[16], mvp[16];
    for (int i = 0; i < kDraws; ++i) {
      World(i, world);
      Mul(world, view_, wv);
      Mul(wv, proj_, mvp);
      glUniformMatrix4fv(mvpLoc_, 1, GL_FALSE, mvp);
      if (i % 8 == 0) glBindTexture(GL_TEXTURE_2D, tex_[(i / 8) & 1]);
      if (i % 32 == 0) {
        if ((i / 32) & 1) glEnable(GL_BLEND);
        else glDisable(GL_BLEND);
      }
      glDrawArrays(GL_TRIANGLE_STRIP, (i % 16) * 4, 4);
    }
    glFinish();
  }

  SDL_Window* window_;
  SDL_GLContext ctx_ = nullptr;
  GLuint prog_ = 0, vao_ = 0, vbo_ = 0, tex_[2] = {}, fbo_ = 0, color_ = 0, depth_ = 0;
  GLint mvpLoc_ = -1;
  float proj_[16], view_[16];
};

LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); }

}  // namespace

int main() {
  WNDCLASSA wc{};
  wc.lpfnWndProc = Proc;
  wc.lpszClassName = "bench";
  RegisterClassA(&wc);
  HWND hwnd = CreateWindowExA(0, "bench", "bench", WS_POPUP, 0, 0, kSize, kSize, nullptr, nullptr, nullptr, nullptr);
  IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
  if (!hwnd || !d3d) {
    std::fprintf(stderr, "no window or Direct3D object\n");
    return 1;
  }
  D3DPRESENT_PARAMETERS pp{};
  pp.Windowed = TRUE;
  pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
  pp.BackBufferWidth = pp.BackBufferHeight = kSize;
  pp.BackBufferFormat = D3DFMT_X8R8G8B8;
  pp.hDeviceWindow = hwnd;
  IDirect3DDevice9* dev = nullptr;
  if (FAILED(d3d->CreateDevice(0, D3DDEVTYPE_HAL, hwnd, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &dev))) {
    std::fprintf(stderr, "no device\n");
    return 1;
  }
  // Rounds of both, taking turns, each loop set up once; the best round of
  // each counts: other programs on the machine only ever add to a round.
  double layer = 1e9, plain = 1e9;
  {
    SDL_Window* window = SDL_GL_GetCurrentWindow();
    LayerLoop layerLoop(dev);
    PlainLoop plainLoop(window);
    for (int round = 0; round < kRounds; ++round) {
      layer = std::min(layer, layerLoop.Run());
      plain = std::min(plain, plainLoop.Run());
    }
  }
  const double n = static_cast<double>(kDraws) * kFrames;
  std::printf("draws per frame %d, frames %d, best of %d rounds\n", kDraws, kFrames, kRounds);
  std::printf("layer:      %10.0f draws/s  %7.3f us/draw\n", n / layer, layer / n * 1e6);
  std::printf("plain GL:   %10.0f draws/s  %7.3f us/draw\n", n / plain, plain / n * 1e6);
  std::printf("layer cost per draw / plain: %.2f\n", layer / plain);
  dev->Release();
  d3d->Release();
  DestroyWindow(hwnd);
  return 0;
}
