// Device creation, the window and its presentation, and the state setters
// and getters. Drawing is in draw.cpp.
#include "device.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "counters.h"
#include "direct3d.h"
#include "fvf.h"
#include "platform_testing.h"
#include "resources.h"
#include "state_block.h"
#include "win32_bridge.h"

namespace d3d9 {

namespace {

// The environment setting that keeps a full-screen device in its window;
// a value it does not take leaves the device as asked (a run refuses it).
bool ForcedWindowed() {
  bool windowed = false;
  // An unset variable is accepted but leaves windowed false, so both tests are needed: only an
  // accepted setting that says windowed keeps the device out of full screen.
  return platform_testing::ReadWindowedSetting(std::getenv("PLATFORM_WINDOWED"), &windowed) && windowed;
}

// The product is built in a local matrix and copied out at the end, so out may be the same matrix
// as a or b.
void Multiply(const D3DMATRIX& a, const D3DMATRIX& b, D3DMATRIX* out) {
  D3DMATRIX r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
  *out = r;
}

// The swap chain is the device's own: counted with it.
class SwapChain final : public IDirect3DSwapChain9 {
 public:
  // The device pointer is borrowed: Device::Init makes the chain and Device::Destroy deletes it,
  // so it cannot outlive the device it points to.
  explicit SwapChain(Device* d) : device_(d) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    if (riid == IID_IDirect3DSwapChain9) {
      AddRef();
      *out = this;
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // Counting goes to the device, so a caller that holds only the swap chain still keeps the device
  // alive. A count of its own would let the chain outlast the device or be freed under it.
  ULONG STDMETHODCALLTYPE AddRef() override { return device_->AddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return device_->Release(); }
  HRESULT STDMETHODCALLTYPE Present(const RECT* s, const RECT* d, HWND w, const void* r, DWORD) override {
    return device_->Present(s, d, w, r);
  }
  HRESULT STDMETHODCALLTYPE GetBackBuffer(UINT i, D3DBACKBUFFER_TYPE t, IDirect3DSurface9** out) override {
    // The device has a single chain, number 0, so the chain index is fixed here and only the
    // buffer index comes from the caller.
    return device_->GetBackBuffer(0, i, t, out);
  }
  HRESULT STDMETHODCALLTYPE GetDisplayMode(D3DDISPLAYMODE* mode) override { return device_->GetDisplayMode(0, mode); }
  HRESULT STDMETHODCALLTYPE GetDevice(IDirect3DDevice9** out) override {
    if (!out) return D3DERR_INVALIDCALL;
    device_->AddRef();
    *out = device_;
    return D3D_OK;
  }
  HRESULT STDMETHODCALLTYPE GetPresentParameters(D3DPRESENT_PARAMETERS* pp) override;
  // Device::Init copies the device's parameters in after it has filled in the defaults, so a
  // caller reads the real size and format, not the zeros it may have passed.
  D3DPRESENT_PARAMETERS params{};

 private:
  Device* device_;
};

HRESULT SwapChain::GetPresentParameters(D3DPRESENT_PARAMETERS* pp) {
  if (!pp) return D3DERR_INVALIDCALL;
  *pp = params;
  return D3D_OK;
}

}  // namespace

// ---- Creation and destruction ------------------------------------------------------

Device::Device(Direct3D* d3d, UINT adapter, D3DDEVTYPE type, HWND focus, DWORD behavior)
    : d3d_(d3d), adapter_(adapter), devType_(type), focus_(focus), behavior_(behavior) {
  // This reference keeps the Direct3D object alive as long as the device; Destroy gives it back as
  // its last step.
  d3d_->AddRef();
  Direct3D::FillCaps(&caps_, type);
  caps_.AdapterOrdinal = adapter;
}

// Builds the device in two steps, since a constructor cannot return an error. When Init fails,
// Release takes the half-built device through Destroy, which therefore tests what was made before
// freeing it. The out pointer is written only on success, while pp may already hold filled-in
// defaults after a failure.
HRESULT Device::Create(Direct3D* d3d, UINT adapter, D3DDEVTYPE type, HWND focus, DWORD behavior,
                       D3DPRESENT_PARAMETERS* pp, IDirect3DDevice9** out) {
  Device* d = new (std::nothrow) Device(d3d, adapter, type, focus, behavior);
  if (!d) return E_OUTOFMEMORY;
  HRESULT hr = d->Init(pp);
  if (FAILED(hr)) {
    d->Release();
    return hr;
  }
  *out = d;
  return D3D_OK;
}

// Checks and completes the parameters first, then makes the context, the surfaces, the swap chain
// and the default state, in that order, since each needs the one before. An early return frees
// nothing itself: what was made stays in the members for Destroy.
HRESULT Device::Init(D3DPRESENT_PARAMETERS* pp) {
  if (!win32::EnsureVideo()) return D3DERR_NOTAVAILABLE;
  HWND hwnd = pp->hDeviceWindow ? pp->hDeviceWindow : focus_;
  // The GL context may outlive the window: the window is held until then.
  window_ = win32::HoldSdlWindow(hwnd);
  if (!window_) return D3DERR_INVALIDCALL;
  // One back buffer without multisampling is all that is supported; a count of 0 passes here and
  // is turned into 1 below.
  if (pp->BackBufferCount > 1 || pp->MultiSampleType != D3DMULTISAMPLE_NONE) return D3DERR_INVALIDCALL;

  if (pp->Windowed) {
    int w = 0, h = 0;
    // A windowed caller may leave the size at zero to take the window's. In an 800x600 window a
    // width of 0 becomes 800, and a window reported as 0 wide gives 1, so no surface of size zero
    // is asked for. The results are written back to the caller's structure.
    SDL_GetWindowSize(window_, &w, &h);
    if (pp->BackBufferWidth == 0) pp->BackBufferWidth = static_cast<UINT>(std::max(w, 1));
    if (pp->BackBufferHeight == 0) pp->BackBufferHeight = static_cast<UINT>(std::max(h, 1));
    if (pp->BackBufferFormat == D3DFMT_UNKNOWN) pp->BackBufferFormat = D3DFMT_X8R8G8B8;
  } else if (pp->BackBufferWidth == 0 || pp->BackBufferHeight == 0 || pp->BackBufferFormat == D3DFMT_UNKNOWN ||
             !d3d_->HasFullScreenMode(adapter_, pp->BackBufferWidth, pp->BackBufferHeight,
                                      pp->FullScreen_RefreshRateInHz, pp->BackBufferFormat)) {
    return D3DERR_INVALIDCALL;
  }
  if (!Direct3D::IsBackBufferFormat(pp->BackBufferFormat)) return D3DERR_NOTAVAILABLE;
  if (pp->BackBufferWidth > caps_.MaxTextureWidth || pp->BackBufferHeight > caps_.MaxTextureHeight)
    return D3DERR_NOTAVAILABLE;
  if (pp->BackBufferCount == 0) pp->BackBufferCount = 1;
  // Every device gets a depth-stencil buffer, windowed ones too: the frame
  // clears and tests depth whether or not the caller asked for it.
  D3DFORMAT depthFormat = D3DFMT_D24S8;
  if (pp->EnableAutoDepthStencil) {
    // An automatic depth format must be in the format table and be a depth format; a colour format
    // is refused rather than replaced by the default.
    const FormatInfo* f = FindFormat(pp->AutoDepthStencilFormat);
    if (!f || !f->depth) return D3DERR_INVALIDCALL;
    depthFormat = pp->AutoDepthStencilFormat;
  }
  // The copy is taken after the defaults are filled in, because Present, GetDisplayMode and the
  // copies to and from the window size their work from pp_.
  pp_ = *pp;

  // SDL reads these attributes when it creates the context, so they must come before that call.
  // Sharing is off, so the object names of this context are its own, even when another context is
  // current at the time.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
  context_ = SDL_GL_CreateContext(window_);
  if (!context_) return D3DERR_NOTAVAILABLE;
  // Records whether the window itself was switched, which Destroy needs in order to undo it.
  // pp_.Windowed keeps what the caller asked for, so a device forced into a window still reports a
  // full-screen display mode.
  fullscreen_ = !pp->Windowed && !ForcedWindowed();
  if (fullscreen_) win32::SetFullScreen(window_, true);
  // Done for a forced window too, unlike the switch above: the screen size follows what was asked,
  // not how it is shown.
  if (!pp->Windowed) win32::SetScreenSize(window_, pp->BackBufferWidth, pp->BackBufferHeight);
  // Only the immediate interval turns waiting off; the other intervals, including those of two or
  // more refreshes, wait for one.
  SDL_GL_SetSwapInterval(pp->PresentationInterval == D3DPRESENT_INTERVAL_IMMEDIATE ? 0 : 1);

  backBuffer_ = new (std::nothrow) Surface(this, true);
  autoDepth_ = new (std::nothrow) Surface(this, true);
  // Both are tested together because a surface that was made is already in its member, where
  // Destroy finds it.
  if (!backBuffer_ || !autoDepth_) return E_OUTOFMEMORY;
  HRESULT hr = backBuffer_->InitColor(pp->BackBufferWidth, pp->BackBufferHeight, pp->BackBufferFormat,
                                      D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT);
  if (FAILED(hr)) return hr;
  hr = autoDepth_->InitDepth(pp->BackBufferWidth, pp->BackBufferHeight, depthFormat);
  if (FAILED(hr)) return hr;
  backBuffer_->store()->Sync();
  SwapChain* chain = new (std::nothrow) SwapChain(this);
  if (!chain) return E_OUTOFMEMORY;
  // The chain gets the completed parameters, not the ones the caller first passed.
  chain->params = pp_;
  swapChain_ = chain;

  // The device's own two surfaces are put in place without Bind. SetRenderTarget,
  // SetDepthStencilSurface and Destroy leave out Bind and Unbind for them in the same way, and the
  // two sides must stay matched.
  renderTarget_ = backBuffer_;
  depthStencil_ = autoDepth_;
  const D3DVIEWPORT9 vp = {0, 0, pp->BackBufferWidth, pp->BackBufferHeight, 0.f, 1.f};
  InitDefaults(state_, vp);
  InitGl();
  // Needs the live context and the depth surface made above. The answer is kept, since Present
  // would otherwise query the window's formats again for each frame.
  windowBackable_ = WindowBackable();
  // The frame starts black, as a new back buffer would.
  Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xff000000, 1.f, 0);
  return D3D_OK;
}

Device::~Device() = default;

// Tears down in the reverse order of Init: surfaces and GL objects while the context is still
// current, then the context, then the hold on the window. Each part is tested first, because a
// device whose Init failed comes through here as well.
void Device::Destroy() {
  // A reference taken and dropped during the teardown would bring the count to zero a second time;
  // this flag keeps Release from destroying the device again.
  destroying_ = true;
  if (context_) {
    MakeCurrent();
    for (DWORD i = 0; i < kSamplers; ++i) SetTexture(i, nullptr);
    for (UINT i = 0; i < kStreams; ++i) SetStreamSource(i, nullptr, 0, 0);
    SetIndices(nullptr);
    // Only surfaces set by the caller were bound, so the back buffer and the automatic depth
    // surface are passed over; they are deleted outright below.
    if (renderTarget_ && renderTarget_ != backBuffer_) renderTarget_->Unbind();
    if (depthStencil_ && depthStencil_ != autoDepth_) depthStencil_->Unbind();
    renderTarget_ = depthStencil_ = nullptr;
  }
  delete recording_;
  recording_ = nullptr;
  delete backBuffer_;
  delete autoDepth_;
  backBuffer_ = autoDepth_ = nullptr;
  // Deleted through its concrete type, since the chain's Release would only count the device down
  // and free nothing.
  delete static_cast<SwapChain*>(swapChain_);
  swapChain_ = nullptr;
  if (context_) {
    // The remaining GL objects go while their context is still current; after that the context is
    // taken off the thread and deleted.
    ReleaseGl();
    SDL_GL_MakeCurrent(window_, nullptr);
    SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
    context_ = nullptr;
    if (fullscreen_ && window_) win32::SetFullScreen(window_, false);
  }
  // Undoes the screen size set in Init, under the same condition: the device was asked to be full
  // screen, whether or not the window was switched.
  if (window_ && !pp_.Windowed) win32::SetScreenSize(window_, 0, 0);
  // The window goes last, as deleting the context and leaving full screen both still use it.
  if (window_) win32::ReleaseSdlWindow(window_);
  window_ = nullptr;
  d3d_->Release();
}

HRESULT Device::QueryInterface(REFIID riid, void** ppvObj) {
  if (!ppvObj) return E_POINTER;
  if (riid == IID_IDirect3DDevice9) {
    AddRef();
    *ppvObj = this;
    return S_OK;
  }
  *ppvObj = nullptr;
  return E_NOINTERFACE;
}

ULONG Device::AddRef() { return ++refs_; }

ULONG Device::Release() {
  // A surplus Release is answered with 0; without this test the unsigned count would wrap round to
  // a huge number.
  if (refs_ == 0) return 0;
  // The count is kept in a local because the object may be gone by the time it is returned.
  const ULONG left = --refs_;
  if (left == 0 && !destroying_) {
    Destroy();
    delete this;
  }
  return left;
}

void Device::MakeCurrent() {
  // Asked of SDL each time: a program or test may switch contexts itself.
  if (!context_ || SDL_GL_GetCurrentContext() == context_) return;
  SDL_GL_MakeCurrent(window_, static_cast<SDL_GLContext>(context_));
}

// Made on first use and shared by CopyWithWindow and CopyAutoDepth. Each attaches its image, blits
// and detaches it again, so nothing may be expected to stay attached between calls.
GLuint Device::ScratchFramebuffer() {
  if (!scratchFbo_) glGenFramebuffers(1, &scratchFbo_);
  return scratchFbo_;
}

// GL may give the name of a deleted texture to a new one. If the old name stayed in the cache, the
// new texture would look already bound and the bind would be skipped. The target is marked too, as
// the texture may have been attached for drawing.
void Device::OnTextureDeleted(GLuint name) {
  for (int i = 0; i < kSamplers; ++i)
    if (boundTex_[i] == name) boundTex_[i] = 0;
  dirty_ |= kDirtyTarget | kDirtyTextures;
}

// Names of buffers are reused in the same way. The cached vertex layout is dropped by giving it an
// FVF of all ones, and the index buffer by 0, which GL does not hand out as a buffer name.
void Device::OnBufferDeleted(GLuint name) {
  if (layoutBuffer_ == name) layoutFvf_ = 0xffffffff;
  if (boundIbo_ == name) boundIbo_ = 0;
}

// ---- Device-wide queries ------------------------------------------------------------

HRESULT Device::TestCooperativeLevel() { return lost_ ? D3DERR_DEVICELOST : D3D_OK; }

// A fixed 512 MB, that is 536870912 bytes; it does not go down as resources are created.
UINT Device::GetAvailableTextureMem() { return 512u << 20; }

HRESULT Device::GetDirect3D(IDirect3D9** ppD3D9) {
  if (!ppD3D9) return D3DERR_INVALIDCALL;
  d3d_->AddRef();
  *ppD3D9 = d3d_;
  return D3D_OK;
}

HRESULT Device::GetDeviceCaps(D3DCAPS9* pCaps) {
  if (!pCaps) return D3DERR_INVALIDCALL;
  *pCaps = caps_;
  return D3D_OK;
}

HRESULT Device::GetDisplayMode(UINT iSwapChain, D3DDISPLAYMODE* pMode) {
  if (iSwapChain != 0 || !pMode) return D3DERR_INVALIDCALL;
  // A full-screen device owns the display at its back-buffer size, also
  // when it is shown scaled or in a window.
  if (!pp_.Windowed) {
    // A refresh rate of 0 asks for the default, which is no use as an answer, so 60 is reported in
    // its place.
    const UINT rate = pp_.FullScreen_RefreshRateInHz ? pp_.FullScreen_RefreshRateInHz : 60;
    *pMode = {pp_.BackBufferWidth, pp_.BackBufferHeight, rate, pp_.BackBufferFormat};
    return D3D_OK;
  }
  return d3d_->GetAdapterDisplayMode(adapter_, pMode);
}

HRESULT Device::GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* p) {
  if (!p) return D3DERR_INVALIDCALL;
  *p = {adapter_, devType_, focus_, behavior_};
  return D3D_OK;
}

HRESULT Device::GetSwapChain(UINT iSwapChain, IDirect3DSwapChain9** pSwapChain) {
  if (iSwapChain != 0 || !pSwapChain) return D3DERR_INVALIDCALL;
  // The chain passes this reference on to the device, so the caller's Release of the chain counts
  // the device down again.
  swapChain_->AddRef();
  *pSwapChain = swapChain_;
  return D3D_OK;
}

HRESULT Device::GetBackBuffer(UINT iSwapChain, UINT iBackBuffer, D3DBACKBUFFER_TYPE, IDirect3DSurface9** out) {
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  // The result is already null here, so a caller that ignores the error holds no stale pointer.
  // The buffer type is not looked at.
  if (iSwapChain != 0 || iBackBuffer != 0) return D3DERR_INVALIDCALL;
  backBuffer_->AddRef();
  *out = backBuffer_;
  return D3D_OK;
}

// Shows the frame in one of two ways. At first the back buffer is a texture and is copied to the
// window; once the sizes match, frames are drawn in the window and only swapped. With an 800x600
// back buffer in a shown 800x600 window the first present copies and later ones swap; after a
// resize to 1024x768 the next present goes back to the texture and stretches it. The rectangles
// and the other window passed in are ignored.
HRESULT Device::Present(const RECT*, const RECT*, HWND, const void*) {
  if (lost_) return D3DERR_DEVICELOST;
  // A frame whose scene is still open is refused; EndScene must come first.
  if (inScene_) return D3DERR_INVALIDCALL;
  MakeCurrent();
  TextureStore* bb = backBuffer_->store();
  // Brings pixels written through a lock over to GL before the frame is copied or swapped.
  bb->Sync();
  int ww = 0, wh = 0;
  SDL_GL_GetDrawableSize(window_, &ww, &wh);
  const GLint bw = static_cast<GLint>(pp_.BackBufferWidth), bh = static_cast<GLint>(pp_.BackBufferHeight);
  const bool sameSize = bw == ww && bh == wh;
  // A window that changed size takes the frame stretched from the texture.
  if (bb->windowBacked() && !sameSize) LeaveWindow();
  // A window without area is neither copied to nor swapped, and the present is not counted, yet
  // the call succeeds so that the program's frame loop goes on.
  if (ww > 0 && wh > 0) {
    // A window of another size shows the frame stretched over it.
    if (!bb->windowBacked()) CopyWithWindow(bb->gl(), pp_.BackBufferWidth, pp_.BackBufferHeight, true, ww, wh);
    SDL_GL_SwapWindow(window_);
    ++g_counters.presents;
    // From the next frame on a back buffer of the window's size is drawn
    // straight into the window: no copy of the frame per present. (As on
    // the platform, the back buffer's pixels after a present are undefined.)
    // A window that is not shown keeps the texture: its framebuffer is
    // read back only while it is on the screen.
    if (sameSize && windowBackable_ && !bb->windowBacked() && (SDL_GetWindowFlags(window_) & SDL_WINDOW_SHOWN))
      EnterWindow();
    // The copy and the change of target leave other framebuffers, scissor and colour mask in GL
    // than the state says, so the next draw must set them again.
    dirty_ |= kDirtyTarget | kDirtyRaster;
  }
  return D3D_OK;
}

// Copies colour between a texture and the window, in the direction toWindow gives. The texture
// hangs on the scratch framebuffer and the window is framebuffer 0. A window size of zero or less
// stands for the texture's own size, which makes the copy one to one.
void Device::CopyWithWindow(GLuint texture, UINT width, UINT height, bool toWindow, int windowWidth,
                            int windowHeight) {
  const GLint w = static_cast<GLint>(width), h = static_cast<GLint>(height);
  const GLint ww = windowWidth > 0 ? windowWidth : w, wh = windowHeight > 0 ? windowHeight : h;
  const GLenum side = toWindow ? GL_READ_FRAMEBUFFER : GL_DRAW_FRAMEBUFFER;
  // Only one side of the copy needs a framebuffer object, so the scratch one is bound for reading
  // or for drawing as the direction asks.
  glBindFramebuffer(side, ScratchFramebuffer());
  glFramebufferTexture2D(side, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  glBindFramebuffer(toWindow ? GL_DRAW_FRAMEBUFFER : GL_READ_FRAMEBUFFER, 0);
  if (!toWindow) glReadBuffer(GL_BACK);
  // The scissor test also cuts blits, so a rectangle left on by the last draw would leave part of
  // the frame uncopied.
  glDisable(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  // The texture's first row is the top; the window's is its bottom.
  const GLenum filter = ww == w && wh == h ? GL_NEAREST : GL_LINEAR;
  if (toWindow)
    glBlitFramebuffer(0, 0, w, h, 0, wh, ww, 0, GL_COLOR_BUFFER_BIT, filter);
  else
    glBlitFramebuffer(0, wh, ww, 0, 0, 0, w, h, GL_COLOR_BUFFER_BIT, filter);
  // Detached at once, because a texture that is still attached to a framebuffer object which is
  // not bound keeps its memory after it is deleted.
  glFramebufferTexture2D(side, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
  OnFramebufferTouched();
}

// Called just after a swap, when the colour may be undefined, so only depth and stencil are
// carried over. Those must survive a present, because a program may go on without clearing them.
void Device::EnterWindow() {
  backBuffer_->store()->SetWindowBacked(true);
  CopyAutoDepth(true);
}

// Must run before the swap, while the window's framebuffer still holds the frame: both steps read
// from it.
void Device::LeaveWindow() {
  CopyAutoDepth(false);
  backBuffer_->store()->PullFromWindow();
}

// Moves depth and stencil between the automatic surface and the window. GL blits these only
// between equal formats and with nearest filtering, which is why WindowBackable compares the
// formats before the window is used at all.
void Device::CopyAutoDepth(bool toWindow) {
  if (!autoDepth_ || !autoDepth_->renderbuffer()) return;
  const GLuint fbo = ScratchFramebuffer();
  const GLenum side = toWindow ? GL_READ_FRAMEBUFFER : GL_DRAW_FRAMEBUFFER;
  glBindFramebuffer(side, fbo);
  glFramebufferRenderbuffer(side, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, autoDepth_->renderbuffer());
  // A framebuffer of depth and stencil only: no colour buffer to read or
  // draw, or it is incomplete.
  if (toWindow) glReadBuffer(GL_NONE);
  else glDrawBuffer(GL_NONE);
  glBindFramebuffer(toWindow ? GL_DRAW_FRAMEBUFFER : GL_READ_FRAMEBUFFER, 0);
  glDisable(GL_SCISSOR_TEST);
  glDepthMask(GL_TRUE);
  glStencilMask(0xff);
  // One blit serves both directions, since the sizes are equal and turning the rows over undoes
  // itself: with a height of 600, the edge at 0 lands on 600 and the edge at 600 on 0.
  const GLint w = static_cast<GLint>(pp_.BackBufferWidth), h = static_cast<GLint>(pp_.BackBufferHeight);
  // Rows bottom-up in the window, as for the colour.
  glBlitFramebuffer(0, 0, w, h, 0, h, w, 0, GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT, GL_NEAREST);
  glFramebufferRenderbuffer(side, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
  // The read or draw buffer is a setting of the framebuffer object and would stay at none.
  // CopyWithWindow uses the same object for colour and does not set it, so it is put back here.
  glBindFramebuffer(side, fbo);
  if (toWindow) glReadBuffer(GL_COLOR_ATTACHMENT0);
  else glDrawBuffer(GL_COLOR_ATTACHMENT0);
  dirty_ |= kDirtyTarget | kDirtyRaster | kDirtyDepth | kDirtyStencil;
}

// Also false when there is no back buffer, before Init has made it or after Destroy.
bool Device::BackBufferInWindow() const { return backBuffer_ && backBuffer_->store()->windowBacked(); }

// Decides whether frames may be drawn straight into the window. A false answer costs only speed,
// as Present then goes on copying from the texture; so whatever is in doubt is answered with
// false.
bool Device::WindowBackable() {
  // A real window (not the off-screen driver's), the picture turned by the
  // clip origin, a back buffer the platform may discard at each present,
  // and a window framebuffer whose formats are the back buffer's and its
  // depth-stencil surface's.
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || (std::strcmp(driver, "x11") != 0 && std::strcmp(driver, "wayland") != 0)) return false;
  if (!(epoxy_gl_version() >= 45 || epoxy_has_gl_extension("GL_ARB_clip_control"))) return false;
  // The other swap effects promise something about the back buffer after a present, which a
  // swapped window cannot keep.
  if (pp_.SwapEffect != D3DSWAPEFFECT_DISCARD || pp_.MultiSampleType != D3DMULTISAMPLE_NONE) return false;
  const D3DFORMAT depth = autoDepth_ ? autoDepth_->format() : D3DFMT_UNKNOWN;
  if (depth != D3DFMT_D24S8 && depth != D3DFMT_D24X8) return false;
  const bool alpha = pp_.BackBufferFormat == D3DFMT_A8R8G8B8;
  if (!alpha && pp_.BackBufferFormat != D3DFMT_X8R8G8B8) return false;
  // Zeroed first, so a query that fails and writes nothing cannot pass the size tests below.
  GLint sizes[6] = {};
  const GLenum attachment[6] = {GL_BACK_LEFT, GL_BACK_LEFT, GL_BACK_LEFT, GL_BACK_LEFT, GL_DEPTH, GL_STENCIL};
  const GLenum what[6] = {GL_FRAMEBUFFER_ATTACHMENT_RED_SIZE, GL_FRAMEBUFFER_ATTACHMENT_GREEN_SIZE,
                          GL_FRAMEBUFFER_ATTACHMENT_BLUE_SIZE, GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE,
                          GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE, GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE};
  // Framebuffer 0 is the window's. The three arrays run side by side: entry 3 asks the back buffer
  // for its alpha bits, entry 4 asks the depth buffer for its depth bits.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  for (int i = 0; i < 6; ++i) glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment[i], what[i], &sizes[i]);
  dirty_ |= kDirtyTarget;
  // Alpha: stored for A8R8G8B8; none for X8R8G8B8, whose alpha reads one.
  return glGetError() == GL_NO_ERROR && sizes[0] == 8 && sizes[1] == 8 && sizes[2] == 8 &&
         sizes[3] == (alpha ? 8 : 0) && sizes[4] == 24 && sizes[5] == 8;
}

// ---- Resources ------------------------------------------------------------------------

namespace {

// Ends each creation call. A failed object is released and the caller's pointer stays at the null
// set before; on success the reference the object was created with passes to the caller, so there
// is no AddRef.
template <class T>
HRESULT Finish(T* object, HRESULT hr, T** out) {
  if (FAILED(hr)) {
    object->Release();
    return hr;
  }
  *out = object;
  return D3D_OK;
}

}  // namespace

HRESULT Device::CreateTexture(UINT Width, UINT Height, UINT Levels, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                              IDirect3DTexture9** ppTexture, HANDLE*) {
  if (!ppTexture) return D3DERR_INVALIDCALL;
  *ppTexture = nullptr;
  // Render targets live in the default pool only; the cube texture call keeps the same rule.
  if ((Usage & D3DUSAGE_RENDERTARGET) && Pool != D3DPOOL_DEFAULT) return D3DERR_INVALIDCALL;
  MakeCurrent();
  Texture* t = new (std::nothrow) Texture(this);
  if (!t) return E_OUTOFMEMORY;
  // The cast stores a Texture pointer in a slot for an interface pointer without adjusting it.
  // That holds as long as the interface is the first base of the class, so a base put in front of
  // it would break callers. The other creation calls rely on the same.
  return Finish<Texture>(t, t->Init(Width, Height, Levels, Usage, Format, Pool), reinterpret_cast<Texture**>(ppTexture));
}

HRESULT Device::CreateCubeTexture(UINT EdgeLength, UINT Levels, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                                  IDirect3DCubeTexture9** ppCubeTexture, HANDLE*) {
  if (!ppCubeTexture) return D3DERR_INVALIDCALL;
  *ppCubeTexture = nullptr;
  if ((Usage & D3DUSAGE_RENDERTARGET) && Pool != D3DPOOL_DEFAULT) return D3DERR_INVALIDCALL;
  // GL calls go to whichever context is current, so the device's own must be current before the
  // texture sets itself up.
  MakeCurrent();
  CubeTexture* t = new (std::nothrow) CubeTexture(this);
  if (!t) return E_OUTOFMEMORY;
  return Finish<CubeTexture>(t, t->Init(EdgeLength, Levels, Usage, Format, Pool),
                             reinterpret_cast<CubeTexture**>(ppCubeTexture));
}

HRESULT Device::CreateVertexBuffer(UINT Length, DWORD Usage, DWORD FVF, D3DPOOL Pool,
                                   IDirect3DVertexBuffer9** ppVertexBuffer, HANDLE*) {
  if (!ppVertexBuffer) return D3DERR_INVALIDCALL;
  *ppVertexBuffer = nullptr;
  // An FVF of 0 is allowed and ties the buffer to no vertex format; another value must decode to a
  // valid layout.
  if (Length == 0 || (FVF && !DecodeFvf(FVF).valid)) return D3DERR_INVALIDCALL;
  VertexBuffer* b = new (std::nothrow) VertexBuffer(this, Length, Usage, FVF, Pool);
  if (!b) return E_OUTOFMEMORY;
  return Finish<VertexBuffer>(b, b->Allocate() ? D3D_OK : E_OUTOFMEMORY,
                              reinterpret_cast<VertexBuffer**>(ppVertexBuffer));
}

HRESULT Device::CreateIndexBuffer(UINT Length, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                                  IDirect3DIndexBuffer9** ppIndexBuffer, HANDLE*) {
  if (!ppIndexBuffer) return D3DERR_INVALIDCALL;
  *ppIndexBuffer = nullptr;
  // Indices are 16 or 32 bits wide; another format is refused here, before a buffer is made.
  if (Length == 0 || (Format != D3DFMT_INDEX16 && Format != D3DFMT_INDEX32)) return D3DERR_INVALIDCALL;
  IndexBuffer* b = new (std::nothrow) IndexBuffer(this, Length, Usage, Format, Pool);
  if (!b) return E_OUTOFMEMORY;
  return Finish<IndexBuffer>(b, b->Allocate() ? D3D_OK : E_OUTOFMEMORY,
                             reinterpret_cast<IndexBuffer**>(ppIndexBuffer));
}

HRESULT Device::CreateRenderTarget(UINT Width, UINT Height, D3DFORMAT Format, D3DMULTISAMPLE_TYPE MultiSample,
                                   DWORD, BOOL, IDirect3DSurface9** ppSurface, HANDLE*) {
  if (!ppSurface) return D3DERR_INVALIDCALL;
  *ppSurface = nullptr;
  // Matches Init, which refuses multisampling for the back buffer. The quality and lockable
  // arguments are ignored.
  if (MultiSample != D3DMULTISAMPLE_NONE) return D3DERR_NOTAVAILABLE;
  MakeCurrent();
  Surface* s = new (std::nothrow) Surface(this, false);
  if (!s) return E_OUTOFMEMORY;
  return Finish<Surface>(s, s->InitColor(Width, Height, Format, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT),
                         reinterpret_cast<Surface**>(ppSurface));
}

HRESULT Device::CreateDepthStencilSurface(UINT Width, UINT Height, D3DFORMAT Format, D3DMULTISAMPLE_TYPE MultiSample,
                                          DWORD, BOOL, IDirect3DSurface9** ppSurface, HANDLE*) {
  if (!ppSurface) return D3DERR_INVALIDCALL;
  *ppSurface = nullptr;
  if (MultiSample != D3DMULTISAMPLE_NONE) return D3DERR_NOTAVAILABLE;
  Surface* s = new (std::nothrow) Surface(this, false);
  if (!s) return E_OUTOFMEMORY;
  return Finish<Surface>(s, s->InitDepth(Width, Height, Format), reinterpret_cast<Surface**>(ppSurface));
}

HRESULT Device::CreateOffscreenPlainSurface(UINT Width, UINT Height, D3DFORMAT Format, D3DPOOL Pool,
                                            IDirect3DSurface9** ppSurface, HANDLE*) {
  if (!ppSurface) return D3DERR_INVALIDCALL;
  *ppSurface = nullptr;
  Surface* s = new (std::nothrow) Surface(this, false);
  if (!s) return E_OUTOFMEMORY;
  // Usage 0 marks a plain surface, not a render target; unlike a render target's, its pool is the
  // caller's choice.
  return Finish<Surface>(s, s->InitColor(Width, Height, Format, 0, Pool), reinterpret_cast<Surface**>(ppSurface));
}

HRESULT Device::UpdateSurface(IDirect3DSurface9* src, const RECT* srcRect, IDirect3DSurface9* dst,
                              const POINT* dstPoint) {
  if (!src || !dst) return D3DERR_INVALIDCALL;
  // The casts expect surfaces made by this implementation; an object of another class behind the
  // same interface would be misread.
  Surface* s = static_cast<Surface*>(src);
  Surface* d = static_cast<Surface*>(dst);
  // A surface without a texture store has no pixels this copy can reach, so it is refused.
  if (!s->store() || !d->store()) return D3DERR_INVALIDCALL;
  MakeCurrent();
  return d->store()->CopyFrom(*s->store(), s->face(), s->level(), srcRect, d->face(), d->level(), dstPoint);
}

HRESULT Device::UpdateTexture(IDirect3DBaseTexture9* src, IDirect3DBaseTexture9* dst) {
  TextureStore* s = StoreOf(src);
  TextureStore* d = StoreOf(dst);
  // The source may have more levels than the destination but not fewer; otherwise the unsigned
  // difference below would wrap round.
  if (!s || !d || s->faceCount() != d->faceCount() || s->levelCount() < d->levelCount()) return D3DERR_INVALIDCALL;
  MakeCurrent();
  // Extra levels at the top of the source are passed over so that equal sizes meet. A 256 source
  // with 9 levels and a 128 destination with 8 give skip 1: source level 1, which is 128, goes to
  // destination level 0.
  const UINT skip = s->levelCount() - d->levelCount();
  for (UINT f = 0; f < d->faceCount(); ++f)
    for (UINT l = 0; l < d->levelCount(); ++l) {
      HRESULT hr = d->CopyFrom(*s, f, l + skip, nullptr, f, l, nullptr);
      // The copy stops at the first error; levels copied before it keep their new contents.
      if (FAILED(hr)) return hr;
    }
  return D3D_OK;
}

HRESULT Device::GetRenderTargetData(IDirect3DSurface9* rt, IDirect3DSurface9* dst) {
  // Reading a target back is a whole-surface copy, so the null and store checks of UpdateSurface
  // apply here as well.
  return UpdateSurface(rt, nullptr, dst, nullptr);
}

// Scales a rectangle of one surface onto a render target with a GL blit. A missing rectangle means
// the whole surface. Either side may at the moment live in the window instead of a texture, and
// the blit coordinates are worked out for each side on its own.
HRESULT Device::StretchRect(IDirect3DSurface9* src, const RECT* srcRect, IDirect3DSurface9* dst,
                            const RECT* dstRect, D3DTEXTUREFILTERTYPE filter) {
  if (!src || !dst) return D3DERR_INVALIDCALL;
  Surface* s = static_cast<Surface*>(src);
  Surface* d = static_cast<Surface*>(dst);
  if (!s->store() || !d->store() || !d->store()->renderTarget()) return D3DERR_INVALIDCALL;
  const RECT sr = srcRect ? *srcRect : RECT{0, 0, static_cast<LONG>(s->width()), static_cast<LONG>(s->height())};
  const RECT dr = dstRect ? *dstRect : RECT{0, 0, static_cast<LONG>(d->width()), static_cast<LONG>(d->height())};
  auto inside = [](const RECT& r, UINT w, UINT h) {
    // Empty, mirrored and overhanging rectangles are refused. The signed tests come first, so no
    // negative edge reaches the conversion to unsigned.
    return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom && static_cast<UINT>(r.right) <= w &&
           static_cast<UINT>(r.bottom) <= h;
  };
  if (!inside(sr, s->width(), s->height()) || !inside(dr, d->width(), d->height())) return D3DERR_INVALIDCALL;
  MakeCurrent();
  // Both sides may be textures and then need a framebuffer each at the same time, so the single
  // scratch framebuffer is not enough.
  GLuint fbos[2];
  glGenFramebuffers(2, fbos);
  // Both sides are brought up to date before either is bound: a back
  // buffer in the window takes what a lock wrote through a copy that binds
  // framebuffers of its own.
  const GLuint names[2] = {s->store()->Sync(), d->store()->Sync()};
  // Each side is a texture level, or the window for a back buffer drawn
  // there, whose rows run bottom-up: its rectangle is turned over, and the
  // blit turns the rows where one side runs the other way.
  auto bind = [&](Surface* surface, GLuint name, GLenum side, GLuint fbo, RECT r, GLint box[4]) {
    TextureStore* store = surface->store();
    box[0] = r.left;
    box[2] = r.right;
    if (store->windowBacked()) {
      glBindFramebuffer(side, 0);
      if (side == GL_READ_FRAMEBUFFER) glReadBuffer(GL_BACK);
      const LONG h = static_cast<LONG>(surface->height());
      // Counted from the bottom, the top edge becomes the larger number: with a height of 600, a
      // rectangle from row 100 to row 200 gets 500 and 400. The descending order is what makes the
      // blit turn the rows.
      box[1] = h - r.top;
      box[3] = h - r.bottom;
    } else {
      glBindFramebuffer(side, fbo);
      glFramebufferTexture2D(side, GL_COLOR_ATTACHMENT0, store->glImageTarget(surface->face()), name,
                             static_cast<GLint>(surface->level()));
      box[1] = r.top;
      box[3] = r.bottom;
    }
  };
  GLint from[4], to[4];
  bind(s, names[0], GL_READ_FRAMEBUFFER, fbos[0], sr, from);
  bind(d, names[1], GL_DRAW_FRAMEBUFFER, fbos[1], dr, to);
  // A scissor rectangle left over from drawing would cut the blit.
  glDisable(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glBlitFramebuffer(from[0], from[1], from[2], from[3], to[0], to[1], to[2], to[3], GL_COLOR_BUFFER_BIT,
                    filter == D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(2, fbos);
  // The new pixels exist only on the GL side, so the surface is told that it was drawn to.
  d->MarkRendered();
  dirty_ |= kDirtyTarget | kDirtyRaster;
  return D3D_OK;
}

// Fills on the CPU through a lock. Only the two 32-bit formats are taken, because a D3DCOLOR has
// the same bit layout as their pixels and can be stored without conversion.
HRESULT Device::ColorFill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR color) {
  if (!surface) return D3DERR_INVALIDCALL;
  Surface* s = static_cast<Surface*>(surface);
  if (!s->store() || (s->format() != D3DFMT_X8R8G8B8 && s->format() != D3DFMT_A8R8G8B8)) return D3DERR_INVALIDCALL;
  D3DLOCKED_RECT lr;
  HRESULT hr = s->LockRect(&lr, rect, 0);
  if (FAILED(hr)) return hr;
  const UINT w = rect ? static_cast<UINT>(rect->right - rect->left) : s->width();
  const UINT h = rect ? static_cast<UINT>(rect->bottom - rect->top) : s->height();
  for (UINT y = 0; y < h; ++y) {
    // The lock points at the corner of the rectangle, and rows lie Pitch bytes apart, which may be
    // more than the width times 4; hence the step is made in bytes.
    DWORD* row = reinterpret_cast<DWORD*>(static_cast<uint8_t*>(lr.pBits) + static_cast<size_t>(y) * lr.Pitch);
    std::fill(row, row + w, color);
  }
  return s->UnlockRect();
}

HRESULT Device::SetRenderTarget(DWORD index, IDirect3DSurface9* pRenderTarget) {
  // There is one target slot, and it cannot be emptied: other code reads renderTarget_ without
  // testing it.
  if (index != 0 || !pRenderTarget) return D3DERR_INVALIDCALL;
  Surface* s = static_cast<Surface*>(pRenderTarget);
  if (!s->store() || !s->store()->renderTarget()) return D3DERR_INVALIDCALL;
  if (s != renderTarget_) {
  ++g_counters.stateChanges;
    // The new surface is bound before the old one is let go, and the device's own back buffer
    // takes part in neither.
    if (s != backBuffer_) s->Bind();
    if (renderTarget_ && renderTarget_ != backBuffer_) renderTarget_->Unbind();
    renderTarget_ = s;
  }
  // Done even when the same surface is set again, so a viewport the program chose is lost on each
  // call, as on the platform.
  ResetRenderTargetViewport();
  dirty_ |= kDirtyTarget;
  return D3D_OK;
}

void Device::ResetRenderTargetViewport() {
  // A new render target brings a viewport and scissor rectangle of its size.
  const D3DVIEWPORT9 vp = {0, 0, renderTarget_->width(), renderTarget_->height(), 0.f, 1.f};
  state_.viewport = vp;
  state_.scissor = {0, 0, static_cast<LONG>(vp.Width), static_cast<LONG>(vp.Height)};
  dirty_ |= kDirtyViewport | kDirtyRaster;
  ++uver_[kUViewport];
  // Scaled point sizes depend on the height of the viewport, so their values go out of date with
  // it.
  ++uver_[kUPoint];
}

HRESULT Device::GetRenderTarget(DWORD index, IDirect3DSurface9** out) {
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  if (index != 0) return D3DERR_NOTFOUND;
  renderTarget_->AddRef();
  *out = renderTarget_;
  return D3D_OK;
}

HRESULT Device::SetDepthStencilSurface(IDirect3DSurface9* pNewZStencil) {
  Surface* s = static_cast<Surface*>(pNewZStencil);
  // Null is allowed and leaves the device without a depth buffer; a colour surface is refused.
  if (s && !s->isDepth()) return D3DERR_INVALIDCALL;
  if (s != depthStencil_) {
    // The automatic depth surface is the device's own and is left out of the binding, as the back
    // buffer is in SetRenderTarget.
    if (s && s != autoDepth_) s->Bind();
    if (depthStencil_ && depthStencil_ != autoDepth_) depthStencil_->Unbind();
    depthStencil_ = s;
    dirty_ |= kDirtyTarget;
  }
  return D3D_OK;
}

HRESULT Device::GetDepthStencilSurface(IDirect3DSurface9** out) {
  if (!out) return D3DERR_INVALIDCALL;
  *out = depthStencil_;
  // With no surface set the caller gets both a null pointer and an error.
  if (!depthStencil_) return D3DERR_NOTFOUND;
  depthStencil_->AddRef();
  return D3D_OK;
}

HRESULT Device::BeginScene() {
  // Scenes do not nest: a second BeginScene fails and leaves the open one as it is.
  if (inScene_) return D3DERR_INVALIDCALL;
  inScene_ = true;
  return D3D_OK;
}

HRESULT Device::EndScene() {
  if (!inScene_) return D3DERR_INVALIDCALL;
  inScene_ = false;
  // Hands the scene's commands to the driver without waiting for them to finish.
  glFlush();
  return D3D_OK;
}

// ---- State ------------------------------------------------------------------------------

HRESULT Device::SetTransform(D3DTRANSFORMSTATETYPE State, const D3DMATRIX* pMatrix) {
  // The index is negative for a transform the device does not keep, so it must be tested before it
  // is used on the arrays.
  const int i = TransformIndex(State);
  if (i < 0 || !pMatrix) return D3DERR_INVALIDCALL;
  // Between BeginStateBlock and EndStateBlock a recorded setter writes only to the block: the mask
  // says which state it holds, the values say what. The device's state, dirty bits and counters
  // stay untouched. The other recorded setters work in the same way.
  if (recording_) {
    recording_->mask().transforms.set(static_cast<size_t>(i));
    recording_->values().transforms[i] = *pMatrix;
    return D3D_OK;
  }
  // Compared byte by byte, so 0 and -0 count as different; that costs an update that was not
  // needed but misses none.
  if (std::memcmp(&state_.transforms[i], pMatrix, sizeof *pMatrix) == 0) return D3D_OK;
  ++g_counters.stateChanges;
  state_.transforms[i] = *pMatrix;
  // Each counter in uver_ stands for a group of shader values, and raising it marks the group as
  // out of date. The view matrix reaches furthest, because lights and clip planes are worked out
  // with it as well as the vertex transforms.
  if (i == D3DTS_VIEW) {
    ++uver_[kUTransform];
    ++uver_[kUPalette];
    ++uver_[kULights];
    ++uver_[kUClip];
  } else if (i == D3DTS_PROJECTION) {
    ++uver_[kUProjection];
    ++uver_[kUFog];
  } else if (i >= D3DTS_TEXTURE0 && i <= D3DTS_TEXTURE7) {
    ++uver_[kUTexMatrix];
  } else {
    // World matrices begin at index 256. The first four also belong to the plain transform group:
    // index 258 raises both counters, index 260 only the palette's.
    if (i < 256 + 4) ++uver_[kUTransform];
    ++uver_[kUPalette];
  }
  return D3D_OK;
}

HRESULT Device::GetTransform(D3DTRANSFORMSTATETYPE State, D3DMATRIX* pMatrix) {
  const int i = TransformIndex(State);
  if (i < 0 || !pMatrix) return D3DERR_INVALIDCALL;
  *pMatrix = state_.transforms[i];
  return D3D_OK;
}

HRESULT Device::MultiplyTransform(D3DTRANSFORMSTATETYPE State, const D3DMATRIX* pMatrix) {
  const int i = TransformIndex(State);
  if (i < 0 || !pMatrix) return D3DERR_INVALIDCALL;
  D3DMATRIX r;
  // The given matrix stands on the left. With Direct3D's row vectors it therefore acts on a vertex
  // before the current transform does.
  Multiply(*pMatrix, state_.transforms[i], &r);
  return SetTransform(State, &r);
}

HRESULT Device::SetViewport(const D3DVIEWPORT9* vp) {
  if (!vp) return D3DERR_INVALIDCALL;
  // A viewport must start on the target; one that reaches past it is taken
  // as it is, and drawing is cut off at the target's edge. Its size stays
  // within what a GL viewport holds. Its depths lie in 0..1; a MaxZ below
  // MinZ is taken too (and drawn as a depth range of zero).
  constexpr DWORD kMaxExtent = 1u << 15;
  // Written as two comparisons that must hold, so a NaN depth fails them and is refused.
  auto unit = [](float z) { return z >= 0.f && z <= 1.f; };
  if (vp->Width == 0 || vp->Height == 0 || vp->Width > kMaxExtent || vp->Height > kMaxExtent ||
      vp->X >= renderTarget_->width() || vp->Y >= renderTarget_->height() || !unit(vp->MinZ) || !unit(vp->MaxZ))
    return D3DERR_INVALIDCALL;
  if (recording_) {
    recording_->mask().viewport = true;
    recording_->values().viewport = *vp;
    return D3D_OK;
  }
  // Set without comparing, so setting the same viewport again still counts as a change.
  state_.viewport = *vp;
  ++g_counters.stateChanges;
  dirty_ |= kDirtyViewport;
  ++uver_[kUViewport];
  ++uver_[kUPoint];
  return D3D_OK;
}

HRESULT Device::GetViewport(D3DVIEWPORT9* pViewport) {
  if (!pViewport) return D3DERR_INVALIDCALL;
  *pViewport = state_.viewport;
  return D3D_OK;
}

HRESULT Device::SetMaterial(const D3DMATERIAL9* pMaterial) {
  if (!pMaterial) return D3DERR_INVALIDCALL;
  if (recording_) {
    recording_->mask().material = true;
    recording_->values().material = *pMaterial;
    return D3D_OK;
  }
  state_.material = *pMaterial;
  ++g_counters.stateChanges;
  // The material reaches the shader as values only, so its group is raised and no dirty bit is
  // needed.
  ++uver_[kUMaterial];
  return D3D_OK;
}

HRESULT Device::GetMaterial(D3DMATERIAL9* pMaterial) {
  if (!pMaterial) return D3DERR_INVALIDCALL;
  *pMaterial = state_.material;
  return D3D_OK;
}

HRESULT Device::SetLight(DWORD Index, const D3DLIGHT9* pLight) {
  if (!pLight || pLight->Type < D3DLIGHT_POINT || pLight->Type > D3DLIGHT_DIRECTIONAL || pLight->Range < 0.f)
    return D3DERR_INVALIDCALL;
  if (recording_) {
    // The mask keeps a light's values and its on or off state apart, so a block that recorded only
    // one of them leaves the other alone.
    recording_->mask().lightValue[Index] = true;
    recording_->values().lights[Index].light = *pLight;
    return D3D_OK;
  }
  auto it = state_.lights.find(Index);
  if (it == state_.lights.end()) {
    // A new light starts switched off and cannot affect the picture yet, so nothing is marked.
    state_.lights[Index] = LightSlot{*pLight, false};
    return D3D_OK;
  }
  // The type of a light matters to the key only while it is on. Changing an enabled point light to
  // a spot light marks the key; changing only its colour raises just the light values below.
  if (it->second.enabled && it->second.light.Type != pLight->Type) dirty_ |= kDirtyKey;
  it->second.light = *pLight;
  if (it->second.enabled) ++uver_[kULights];
  ++g_counters.stateChanges;
  return D3D_OK;
}

HRESULT Device::GetLight(DWORD Index, D3DLIGHT9* pLight) {
  if (!pLight) return D3DERR_INVALIDCALL;
  auto it = state_.lights.find(Index);
  if (it == state_.lights.end()) return D3DERR_INVALIDCALL;
  *pLight = it->second.light;
  return D3D_OK;
}

HRESULT Device::LightEnable(DWORD Index, BOOL Enable) {
  if (recording_) {
    recording_->mask().lightEnable[Index] = true;
    recording_->values().lights[Index].enabled = Enable != FALSE;
    return D3D_OK;
  }
  auto it = state_.lights.find(Index);
  if (it == state_.lights.end()) {
    // Enabling a light that was never set makes the default light.
    it = state_.lights.emplace(Index, LightSlot{DefaultLight(), false}).first;
  }
  const bool on = Enable != FALSE;
  // Switching off a light that was not there ends here, but the default light made above stays, so
  // GetLight finds it from then on.
  if (it->second.enabled == on) return D3D_OK;
  it->second.enabled = on;
  ++g_counters.stateChanges;
  // Which lights are on is part of the key, and the values sent for them change as well, so both
  // are marked.
  dirty_ |= kDirtyKey;
  ++uver_[kULights];
  return D3D_OK;
}

HRESULT Device::GetLightEnable(DWORD Index, BOOL* pEnable) {
  if (!pEnable) return D3DERR_INVALIDCALL;
  auto it = state_.lights.find(Index);
  // A light that was neither set nor enabled is an error, not a light that is off.
  if (it == state_.lights.end()) return D3DERR_INVALIDCALL;
  *pEnable = it->second.enabled ? TRUE : FALSE;
  return D3D_OK;
}

HRESULT Device::SetClipPlane(DWORD Index, const float* pPlane) {
  // The index is tested first because it goes straight into a fixed array, both here and in the
  // recorded block.
  if (Index >= kClipPlanes || !pPlane) return D3DERR_INVALIDCALL;
  if (recording_) {
    recording_->mask().clip.set(Index);
    std::memcpy(recording_->values().clip[Index], pPlane, sizeof(float) * 4);
    return D3D_OK;
  }
  std::memcpy(state_.clip[Index], pPlane, sizeof(float) * 4);
  ++uver_[kUClip];
  return D3D_OK;
}

HRESULT Device::GetClipPlane(DWORD Index, float* pPlane) {
  if (Index >= kClipPlanes || !pPlane) return D3DERR_INVALIDCALL;
  std::memcpy(pPlane, state_.clip[Index], sizeof(float) * 4);
  return D3D_OK;
}

HRESULT Device::SetRenderState(D3DRENDERSTATETYPE State, DWORD Value) {
  const DWORD s = static_cast<DWORD>(State);
  // Guards the array of states as well: an unknown number must not be used as an index.
  if (!IsValidRenderState(s)) return D3DERR_INVALIDCALL;
  if (recording_) {
    recording_->mask().rs.set(s);
    recording_->values().rs[s] = Value;
    return D3D_OK;
  }
  if (state_.rs[s] == Value) return D3D_OK;
  ++g_counters.stateChanges;
  state_.rs[s] = Value;
  // A table gives what each state touches: dirty bits for the GL state or the key, and a group of
  // shader values, which is negative when there is none.
  const RenderStateEffect e = EffectOfRenderState(s);
  dirty_ |= e.dirty;
  if (e.group >= 0) ++uver_[e.group];
  return D3D_OK;
}

HRESULT Device::GetRenderState(D3DRENDERSTATETYPE State, DWORD* pValue) {
  const DWORD s = static_cast<DWORD>(State);
  if (!pValue || !IsValidRenderState(s)) return D3DERR_INVALIDCALL;
  *pValue = state_.rs[s];
  return D3D_OK;
}

HRESULT Device::CreateStateBlock(D3DSTATEBLOCKTYPE Type, IDirect3DStateBlock9** ppSB) {
  if (!ppSB || Type < D3DSBT_ALL || Type > D3DSBT_VERTEXSTATE) return D3DERR_INVALIDCALL;
  *ppSB = nullptr;
  // A block cannot be captured while another is being recorded; the result is already null at this
  // point.
  if (recording_) return D3DERR_INVALIDCALL;
  StateBlock* b = new (std::nothrow) StateBlock(this);
  if (!b) return E_OUTOFMEMORY;
  // The mask for the type goes in before Capture, since it tells which states the block is to
  // hold.
  b->mask() = MaskFor(Type);
  b->Capture();
  *ppSB = b;
  return D3D_OK;
}

HRESULT Device::BeginStateBlock() {
  if (recording_) return D3DERR_INVALIDCALL;
  // From here the recorded setters write to this block. If it cannot be made, recording_ stays
  // null and they go on working on the device.
  recording_ = new (std::nothrow) StateBlock(this);
  if (!recording_) return E_OUTOFMEMORY;
  return D3D_OK;
}

HRESULT Device::EndStateBlock(IDirect3DStateBlock9** ppSB) {
  if (!ppSB || !recording_) return D3DERR_INVALIDCALL;
  *ppSB = recording_;
  recording_ = nullptr;
  return D3D_OK;
}

HRESULT Device::GetTexture(DWORD Stage, IDirect3DBaseTexture9** ppTexture) {
  if (!ppTexture || Stage >= kSamplers) return D3DERR_INVALIDCALL;
  *ppTexture = state_.textures[Stage];
  // The caller receives a reference of its own and must release it; an empty stage gives null and
  // still succeeds.
  if (*ppTexture) (*ppTexture)->AddRef();
  return D3D_OK;
}

HRESULT Device::SetTexture(DWORD Stage, IDirect3DBaseTexture9* pTexture) {
  if (Stage >= kSamplers) return D3DERR_INVALIDCALL;
  if (recording_) {
    recording_->mask().textures.set(Stage);
    recording_->SetTextureRef(Stage, pTexture);
    return D3D_OK;
  }
  IDirect3DBaseTexture9*& slot = state_.textures[Stage];
  if (slot == pTexture) return D3D_OK;
  ++g_counters.stateChanges;
  auto kind = [](IDirect3DBaseTexture9* t) { return t ? static_cast<int>(t->GetType()) : 0; };
  // The key depends on the kind of texture, not on which one it is. Swapping one 2D texture for
  // another leaves the key alone, while a cube map in its place, or none, marks it. Samplers past
  // the last stage do not count.
  if (Stage < kStages && kind(slot) != kind(pTexture)) dirty_ |= kDirtyKey;
  // The new texture is bound before the old one is let go, and the slot is changed in between, so
  // the slot does not name a texture that may already be gone.
  if (pTexture) AsObject(pTexture)->Bind();
  IDirect3DBaseTexture9* old = slot;
  slot = pTexture;
  if (old) AsObject(old)->Unbind();
  dirty_ |= kDirtyTextures;
  return D3D_OK;
}

HRESULT Device::GetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD* pValue) {
  // Stage state numbers begin at 1, so entry 0 of the array is not reachable from outside.
  if (!pValue || Stage >= kStages || Type < 1 || Type >= kStageStates) return D3DERR_INVALIDCALL;
  *pValue = state_.tss[Stage][Type];
  return D3D_OK;
}

HRESULT Device::SetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD Value) {
  if (Stage >= kStages || Type < 1 || Type >= kStageStates) return D3DERR_INVALIDCALL;
  if (recording_) {
    recording_->mask().tss[Stage].set(static_cast<size_t>(Type));
    recording_->values().tss[Stage][Type] = Value;
    return D3D_OK;
  }
  if (state_.tss[Stage][Type] == Value) return D3D_OK;
  ++g_counters.stateChanges;
  state_.tss[Stage][Type] = Value;
  dirty_ |= kDirtyKey;
  return D3D_OK;
}

HRESULT Device::GetSamplerState(DWORD Sampler, D3DSAMPLERSTATETYPE Type, DWORD* pValue) {
  if (!pValue || Sampler >= kSamplers || Type < 1 || Type >= kSamplerStates) return D3DERR_INVALIDCALL;
  *pValue = state_.samp[Sampler][Type];
  return D3D_OK;
}

HRESULT Device::SetSamplerState(DWORD Sampler, D3DSAMPLERSTATETYPE Type, DWORD Value) {
  if (Sampler >= kSamplers || Type < 1 || Type >= kSamplerStates) return D3DERR_INVALIDCALL;
  if (recording_) {
    recording_->mask().samp[Sampler].set(static_cast<size_t>(Type));
    recording_->values().samp[Sampler][Type] = Value;
    return D3D_OK;
  }
  if (state_.samp[Sampler][Type] == Value) return D3D_OK;
  ++g_counters.stateChanges;
  state_.samp[Sampler][Type] = Value;
  // One bit for each sampler, so that only changed ones need setting in GL: sampler 3 sets the bit
  // of value 8.
  samplerDirty_ |= 1u << Sampler;
  dirty_ |= kDirtySamplers;
  return D3D_OK;
}

HRESULT Device::ValidateDevice(DWORD* pNumPasses) {
  if (!pNumPasses) return D3DERR_INVALIDCALL;
  *pNumPasses = 1;
  return D3D_OK;
}

HRESULT Device::SetScissorRect(const RECT* pRect) {
  if (!pRect) return D3DERR_INVALIDCALL;
  if (recording_) {
    recording_->mask().scissor = true;
    recording_->values().scissor = *pRect;
    return D3D_OK;
  }
  state_.scissor = *pRect;
  // The rectangle is taken as given, and only the raster state has to be applied again.
  dirty_ |= kDirtyRaster;
  return D3D_OK;
}

HRESULT Device::GetScissorRect(RECT* pRect) {
  if (!pRect) return D3DERR_INVALIDCALL;
  *pRect = state_.scissor;
  return D3D_OK;
}

HRESULT Device::SetSoftwareVertexProcessing(BOOL bSoftware) {
  // Reduced to TRUE or FALSE, so that 5 after 1 is not taken for a change. This state is set at
  // once, even while a block is recorded.
  const BOOL v = bSoftware ? TRUE : FALSE;
  if (state_.softwareVP != v) dirty_ |= kDirtyKey;  // the indexed palette's size follows it
  state_.softwareVP = v;
  return D3D_OK;
}

HRESULT Device::SetFVF(DWORD FVF) {
  if (recording_) {
    recording_->mask().fvf = true;
    recording_->values().fvf = FVF;
    return D3D_OK;
  }
  if (state_.fvf == FVF) return D3D_OK;
  ++g_counters.stateChanges;
  state_.fvf = FVF;
  // The vertex format decides both the key and how the streams are read, so both are marked.
  dirty_ |= kDirtyKey | kDirtyStreams;
  return D3D_OK;
}

HRESULT Device::GetFVF(DWORD* pFVF) {
  if (!pFVF) return D3DERR_INVALIDCALL;
  *pFVF = state_.fvf;
  return D3D_OK;
}

// Only the fixed-function pipeline exists: null is the one valid shader.
HRESULT Device::SetVertexShader(IDirect3DVertexShader9* pShader) { return pShader ? D3DERR_INVALIDCALL : D3D_OK; }
HRESULT Device::GetVertexShader(IDirect3DVertexShader9** ppShader) {
  if (!ppShader) return D3DERR_INVALIDCALL;
  *ppShader = nullptr;
  return D3D_OK;
}
HRESULT Device::SetPixelShader(IDirect3DPixelShader9* pShader) { return pShader ? D3DERR_INVALIDCALL : D3D_OK; }
HRESULT Device::GetPixelShader(IDirect3DPixelShader9** ppShader) {
  if (!ppShader) return D3DERR_INVALIDCALL;
  *ppShader = nullptr;
  return D3D_OK;
}

HRESULT Device::SetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer9* pStreamData, UINT OffsetInBytes,
                                UINT Stride) {
  if (StreamNumber >= kStreams) return D3DERR_INVALIDCALL;
  VertexBuffer* vb = static_cast<VertexBuffer*>(pStreamData);
  if (recording_) {
    recording_->mask().streams.set(StreamNumber);
    // Goes through a setter of the block instead of a plain store in its values, because a buffer
    // is a counted object; textures and indices are recorded in the same way.
    recording_->SetStreamRef(StreamNumber, vb, OffsetInBytes, Stride);
    return D3D_OK;
  }
  StreamSource& s = state_.streams[StreamNumber];
  if (s.buffer != vb || s.offset != OffsetInBytes || s.stride != Stride) ++g_counters.stateChanges;
  // A new offset or stride on the same buffer needs no change of binding. For another buffer the
  // order is as for textures: bind the new, change the slot, let go of the old.
  if (s.buffer != vb) {
    if (vb) vb->Bind();
    VertexBuffer* old = s.buffer;
    s.buffer = vb;
    if (old) old->Unbind();
  }
  s.offset = OffsetInBytes;
  s.stride = Stride;
  dirty_ |= kDirtyStreams;
  return D3D_OK;
}

HRESULT Device::GetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer9** ppStreamData, UINT* pOffsetInBytes,
                                UINT* pStride) {
  if (StreamNumber >= kStreams || !ppStreamData || !pOffsetInBytes || !pStride) return D3DERR_INVALIDCALL;
  const StreamSource& s = state_.streams[StreamNumber];
  *ppStreamData = s.buffer;
  // A stream without a buffer returns null, along with its stored offset and stride, and still
  // succeeds.
  if (s.buffer) s.buffer->AddRef();
  *pOffsetInBytes = s.offset;
  *pStride = s.stride;
  return D3D_OK;
}

HRESULT Device::SetIndices(IDirect3DIndexBuffer9* pIndexData) {
  IndexBuffer* ib = static_cast<IndexBuffer*>(pIndexData);
  if (recording_) {
    recording_->mask().indices = true;
    recording_->SetIndicesRef(ib);
    return D3D_OK;
  }
  if (state_.indices == ib) return D3D_OK;
  ++g_counters.stateChanges;
  // No dirty bit is raised here: what GL has bound is kept apart in boundIbo_.
  if (ib) ib->Bind();
  IndexBuffer* old = state_.indices;
  state_.indices = ib;
  if (old) old->Unbind();
  return D3D_OK;
}

HRESULT Device::GetIndices(IDirect3DIndexBuffer9** ppIndexData) {
  if (!ppIndexData) return D3DERR_INVALIDCALL;
  *ppIndexData = state_.indices;
  if (state_.indices) state_.indices->AddRef();
  return D3D_OK;
}

}  // namespace d3d9

// ---- Testing hooks ------------------------------------------------------------------------

namespace d3d9 {
// One tally for the whole process, so the work of several devices adds up in it.
platform_testing::DrawCounters g_counters{};
}  // namespace d3d9

namespace platform_testing {

// Imitates a lost device: TestCooperativeLevel and Present answer that the device is lost until
// the flag is cleared. A null device is ignored.
void SetDeviceLost(IDirect3DDevice9* device, bool lost) {
  if (device) static_cast<d3d9::Device*>(device)->SetLost(lost);
}

// Returned by value, so a caller can keep one reading and subtract it from a later one.
DrawCounters ReadDrawCounters() { return d3d9::g_counters; }

bool ReadWindowedSetting(const char* value, bool* windowed) {
  *windowed = value && std::strcmp(value, "1") == 0;
  // The result says whether the value was understood. Unset, empty and "0" are accepted as not
  // windowed and "1" as windowed; "yes" is refused, with windowed set to false.
  return !value || !*value || *windowed || std::strcmp(value, "0") == 0;
}

bool BackBufferInWindow(IDirect3DDevice9* device) {
  // Without a device the answer is false.
  return device && static_cast<d3d9::Device*>(device)->BackBufferInWindow();
}

}  // namespace platform_testing
