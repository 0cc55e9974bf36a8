// Buffers, textures and surfaces.
#include "resources.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "counters.h"
#include "d3d9_bridge.h"
#include "device.h"

namespace d3d9 {

// ---- Reference counts ----------------------------------------------------------

RefObject::RefObject(Device* device, bool holdDevice) : device_(device), holdsDevice_(holdDevice) {
  if (holdsDevice_) device_->AddRef();
}

RefObject::~RefObject() = default;

ULONG RefObject::AddRefImpl() {
  if (refs_++ == 0 && !holdsDevice_) {
    // Handed out again (GetTexture of a bound texture): hold the device anew.
    holdsDevice_ = true;
    device_->AddRef();
  }
  return refs_;
}

ULONG RefObject::ReleaseImpl() {
  if (refs_ == 0) return 0;
  const ULONG left = --refs_;
  if (left == 0) {
    Device* d = holdsDevice_ ? device_ : nullptr;
    holdsDevice_ = false;
    if (binds_ == 0) delete this;
    if (d) d->Release();
  }
  return left;
}

void RefObject::Bind() { ++binds_; }

void RefObject::Unbind() {
  if (binds_ > 0 && --binds_ == 0 && refs_ == 0) delete this;
}

RefObject* AsObject(IDirect3DBaseTexture9* texture) {
  if (!texture) return nullptr;
  if (texture->GetType() == D3DRTYPE_CUBETEXTURE) return static_cast<CubeTexture*>(texture);
  return static_cast<Texture*>(texture);
}

TextureStore* StoreOf(IDirect3DBaseTexture9* texture) {
  if (!texture) return nullptr;
  if (texture->GetType() == D3DRTYPE_CUBETEXTURE) return &static_cast<CubeTexture*>(texture)->store();
  return &static_cast<Texture*>(texture)->store();
}

namespace {

HRESULT HandOutDevice(Device* device, IDirect3DDevice9** out) {
  if (!out) return D3DERR_INVALIDCALL;
  device->AddRef();
  *out = device;
  return D3D_OK;
}

}  // namespace

// ---- Buffers ---------------------------------------------------------------------

bool BufferStore::Allocate(UINT size) {
  data_.reset(new (std::nothrow) uint8_t[size ? size : 1]);
  if (!data_) return false;
  std::memset(data_.get(), 0, size);
  size_ = size;
  dirtyLo_ = 0;
  dirtyHi_ = size;
  return true;
}

HRESULT BufferStore::Lock(UINT offset, UINT size, void** data, DWORD flags) {
  if (!data) return D3DERR_INVALIDCALL;
  *data = nullptr;
  if (offset > size_ || (size != 0 && size > size_ - offset)) return D3DERR_INVALIDCALL;
  if (size == 0) size = size_ - offset;
  *data = data_.get() + offset;
  ++locks_;
  if (flags & D3DLOCK_READONLY) return D3D_OK;
  if (flags & D3DLOCK_DISCARD) orphan_ = true;
  if (dirtyLo_ == dirtyHi_) {
    dirtyLo_ = offset;
    dirtyHi_ = offset + size;
  } else {
    dirtyLo_ = std::min(dirtyLo_, offset);
    dirtyHi_ = std::max(dirtyHi_, offset + size);
  }
  return D3D_OK;
}

HRESULT BufferStore::Unlock() {
  if (locks_ > 0) --locks_;
  return D3D_OK;
}

GLuint BufferStore::Sync(GLenum target) {
  if (!gl_) {
    glGenBuffers(1, &gl_);
    glBindBuffer(target, gl_);
    glBufferData(target, size_, data_.get(), GL_DYNAMIC_DRAW);
    g_counters.vertexBytes += size_;
    // A lock still open may write more before the next draw: what it
    // covers stays to be sent.
    if (!locks_) dirtyLo_ = dirtyHi_ = 0;
    orphan_ = false;
    return gl_;
  }
  if (dirtyLo_ != dirtyHi_) {
    glBindBuffer(target, gl_);
    if (orphan_ || (dirtyLo_ == 0 && dirtyHi_ == size_)) {
      // A new store lets GL keep drawing from the old one meanwhile.
      glBufferData(target, size_, nullptr, GL_DYNAMIC_DRAW);
      glBufferSubData(target, 0, size_, data_.get());
      g_counters.vertexBytes += size_;
    } else {
      glBufferSubData(target, dirtyLo_, dirtyHi_ - dirtyLo_, data_.get() + dirtyLo_);
      g_counters.vertexBytes += dirtyHi_ - dirtyLo_;
    }
    if (!locks_) dirtyLo_ = dirtyHi_ = 0;
    orphan_ = false;
  }
  return gl_;
}

void BufferStore::ReleaseGl() {
  dirtyLo_ = 0;
  dirtyHi_ = size_;
  if (!gl_) return;
  glDeleteBuffers(1, &gl_);
  gl_ = 0;
}

template <class I, class Desc>
BufferObject<I, Desc>::~BufferObject() {
  if (store_.name()) {
    this->device_->MakeCurrent();
    this->device_->OnBufferDeleted(store_.name());
  }
  store_.ReleaseGl();
}

template <class I, class Desc>
HRESULT BufferObject<I, Desc>::GetDevice(IDirect3DDevice9** ppDevice) {
  return HandOutDevice(this->device_, ppDevice);
}

template class BufferObject<IDirect3DVertexBuffer9, D3DVERTEXBUFFER_DESC>;
template class BufferObject<IDirect3DIndexBuffer9, D3DINDEXBUFFER_DESC>;

// The smallest and largest index of a range of an index list.
void IndexRange(const uint8_t* data, UINT size, UINT first, UINT count, UINT* lo, UINT* hi) {
  *lo = 0xffffffffu;
  *hi = 0;
  for (UINT i = 0; i < count; ++i) {
    UINT v;
    if (size == 2) {
      uint16_t s;
      std::memcpy(&s, data + static_cast<size_t>(first + i) * 2, 2);
      v = s;
    } else {
      std::memcpy(&v, data + static_cast<size_t>(first + i) * 4, 4);
    }
    *lo = std::min(*lo, v);
    *hi = std::max(*hi, v);
  }
}

UINT IndexBuffer::MaxIndex() {
  if (!maxKnown_) {
    const UINT count = store().size() / indexSize();
    UINT lo = 0;
    maxIndex_ = 0;
    if (count) IndexRange(store().data(), indexSize(), 0, count, &lo, &maxIndex_);
    // While a lock is open its writes may still raise it.
    maxKnown_ = !store().locked();
  }
  return maxIndex_;
}

// ---- Texture storage -------------------------------------------------------------

HRESULT TextureStore::Init(Device* device, UINT faces, UINT width, UINT height, UINT levels, DWORD usage,
                           const FormatInfo* format, D3DPOOL pool) {
  device_ = device;
  format_ = format;
  usage_ = usage;
  pool_ = pool;
  faces_ = faces;
  const UINT maxSize = device->caps().MaxTextureWidth;
  if (width == 0 || height == 0 || width > maxSize || height > maxSize) return D3DERR_INVALIDCALL;
  UINT full = 1;
  for (UINT w = width, h = height; w > 1 || h > 1; w = std::max(1u, w / 2), h = std::max(1u, h / 2)) ++full;
  if (usage & D3DUSAGE_AUTOGENMIPMAP) levels = levels == 0 ? full : levels;
  levelCount_ = levels == 0 ? full : std::min(levels, full);
  levels_.resize(static_cast<size_t>(faces) * levelCount_);
  for (UINT f = 0; f < faces; ++f) {
    UINT w = width, h = height;
    for (UINT l = 0; l < levelCount_; ++l) {
      Level& lv = level(f, l);
      lv.width = w;
      lv.height = h;
      lv.pitch = w * format->bytes;
      // Render targets live in GL; memory is made when a lock needs it.
      if (!renderTarget() && !format->depth) {
        if (!EnsureMemory(lv)) return E_OUTOFMEMORY;
        lv.cpuDirty = true;
      }
      w = std::max(1u, w / 2);
      h = std::max(1u, h / 2);
    }
  }
  anyDirty_ = true;
  return D3D_OK;
}

bool TextureStore::EnsureMemory(Level& l) {
  if (l.data) return true;
  const size_t bytes = static_cast<size_t>(l.pitch) * l.height;
  l.data.reset(new (std::nothrow) uint8_t[bytes]);
  if (!l.data) return false;
  std::memset(l.data.get(), 0, bytes);
  return true;
}

void TextureStore::ReleaseGl() {
  if (!gl_) return;
  device_->MakeCurrent();
  device_->OnTextureDeleted(gl_);
  glDeleteTextures(1, &gl_);
  gl_ = 0;
}

void TextureStore::Describe(UINT lvl, D3DRESOURCETYPE type, D3DSURFACE_DESC* desc) const {
  const Level& l = levels_[lvl];
  desc->Format = format_->format;
  desc->Type = type;
  desc->Usage = usage_;
  desc->Pool = pool_;
  desc->MultiSampleType = D3DMULTISAMPLE_NONE;
  desc->MultiSampleQuality = 0;
  desc->Width = l.width;
  desc->Height = l.height;
}

HRESULT TextureStore::Lock(UINT face, UINT lvl, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
  if (!locked || !valid(face, lvl) || format_->depth) return D3DERR_INVALIDCALL;
  Level& l = level(face, lvl);
  if (l.locked) return D3DERR_INVALIDCALL;
  if (rect && (rect->left < 0 || rect->top < 0 || rect->left >= rect->right || rect->top >= rect->bottom ||
               static_cast<UINT>(rect->right) > l.width || static_cast<UINT>(rect->bottom) > l.height))
    return D3DERR_INVALIDCALL;
  if (!EnsureMemory(l)) return E_OUTOFMEMORY;
  if (l.gpuNewer && !(flags & D3DLOCK_DISCARD)) ReadBack(face, lvl);
  l.gpuNewer = false;
  const size_t offset = rect ? static_cast<size_t>(rect->top) * l.pitch + static_cast<size_t>(rect->left) * format_->bytes : 0;
  locked->pBits = l.data.get() + offset;
  locked->Pitch = static_cast<INT>(l.pitch);
  l.locked = true;
  if (!(flags & D3DLOCK_READONLY)) {
    l.cpuDirty = true;
    anyDirty_ = true;
  }
  return D3D_OK;
}

HRESULT TextureStore::Unlock(UINT face, UINT lvl) {
  if (!valid(face, lvl)) return D3DERR_INVALIDCALL;
  Level& l = level(face, lvl);
  if (!l.locked) return D3DERR_INVALIDCALL;
  l.locked = false;
  if (l.cpuDirty && lvl == 0 && (usage_ & D3DUSAGE_AUTOGENMIPMAP)) mipsStale_ = true;
  return D3D_OK;
}

HRESULT TextureStore::CopyFrom(TextureStore& src, UINT srcFace, UINT srcLevel, const RECT* srcRect, UINT dstFace,
                               UINT dstLevel, const POINT* dstPoint) {
  if (!src.valid(srcFace, srcLevel) || !valid(dstFace, dstLevel) || src.format_ != format_ || format_->depth)
    return D3DERR_INVALIDCALL;
  Level& s = src.level(srcFace, srcLevel);
  Level& d = level(dstFace, dstLevel);
  RECT r = srcRect ? *srcRect : RECT{0, 0, static_cast<LONG>(s.width), static_cast<LONG>(s.height)};
  const POINT p = dstPoint ? *dstPoint : POINT{0, 0};
  if (r.left < 0 || r.top < 0 || r.left >= r.right || r.top >= r.bottom || static_cast<UINT>(r.right) > s.width ||
      static_cast<UINT>(r.bottom) > s.height || p.x < 0 || p.y < 0)
    return D3DERR_INVALIDCALL;
  const UINT w = static_cast<UINT>(r.right - r.left), h = static_cast<UINT>(r.bottom - r.top);
  if (static_cast<UINT>(p.x) + w > d.width || static_cast<UINT>(p.y) + h > d.height) return D3DERR_INVALIDCALL;
  if (!src.EnsureMemory(s) || !EnsureMemory(d)) return E_OUTOFMEMORY;
  if (s.gpuNewer) src.ReadBack(srcFace, srcLevel);
  if (d.gpuNewer && (w != d.width || h != d.height)) ReadBack(dstFace, dstLevel);
  const UINT bpp = format_->bytes;
  // The same pixels again (a sheet's cell copied out on every use) change
  // nothing: GL keeps its copy and nothing waits on an upload.
  bool changed = d.gpuNewer;
  for (UINT y = 0; y < h; ++y) {
    uint8_t* to = d.data.get() + static_cast<size_t>(p.y + y) * d.pitch + static_cast<size_t>(p.x) * bpp;
    const uint8_t* from = s.data.get() + static_cast<size_t>(r.top + y) * s.pitch + static_cast<size_t>(r.left) * bpp;
    if (changed || std::memcmp(to, from, static_cast<size_t>(w) * bpp) != 0) {
      std::memcpy(to, from, static_cast<size_t>(w) * bpp);
      changed = true;
    }
  }
  if (!changed) return D3D_OK;
  d.gpuNewer = false;
  d.cpuDirty = true;
  anyDirty_ = true;
  if (dstLevel == 0 && (usage_ & D3DUSAGE_AUTOGENMIPMAP)) mipsStale_ = true;
  return D3D_OK;
}

namespace {

// Uploads work on their own unit: the stage units keep what the draw path
// bound and recorded.
void BindForUpload(GLenum target, GLuint name) {
  glActiveTexture(GL_TEXTURE0 + kUploadUnit);
  glBindTexture(target, name);
}

void CountUpload(const TextureStore::Level& lv) {
  ++g_counters.textureUploads;
  g_counters.textureBytes += static_cast<unsigned long long>(lv.pitch) * lv.height;
}

}  // namespace


GLuint TextureStore::Sync() {
  const GLenum target = glTarget();
  if (!gl_) {
    glGenTextures(1, &gl_);
    BindForUpload(target, gl_);
    glTexParameteri(target, GL_TEXTURE_BASE_LEVEL, 0);
    glBaseLevel_ = 0;
    glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(levelCount_ - 1));
    glTexParameteriv(target, GL_TEXTURE_SWIZZLE_RGBA, format_->swizzle);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (UINT f = 0; f < faces_; ++f)
      for (UINT l = 0; l < levelCount_; ++l) {
        Level& lv = level(f, l);
        glTexImage2D(glImageTarget(f), static_cast<GLint>(l), static_cast<GLint>(format_->internal),
                     static_cast<GLsizei>(lv.width), static_cast<GLsizei>(lv.height), 0, format_->glFormat,
                     format_->glType, lv.data && !lv.gpuNewer ? lv.data.get() : nullptr);
        if (lv.data && !lv.gpuNewer) CountUpload(lv);
        lv.cpuDirty = false;
      }
    anyDirty_ = false;
  } else if (anyDirty_) {
    BindForUpload(target, gl_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    bool top = false;
    for (UINT f = 0; f < faces_; ++f)
      for (UINT l = 0; l < levelCount_; ++l) {
        Level& lv = level(f, l);
        if (!lv.cpuDirty || !lv.data) continue;
        glTexSubImage2D(glImageTarget(f), static_cast<GLint>(l), 0, 0, static_cast<GLsizei>(lv.width),
                        static_cast<GLsizei>(lv.height), format_->glFormat, format_->glType, lv.data.get());
        CountUpload(lv);
        lv.cpuDirty = false;
        top = top || (f == 0 && l == 0);
      }
    anyDirty_ = false;
    // A lock or a DC wrote the window's pixels: they go on to the window.
    if (windowBacked_ && top) {
      device_->CopyWithWindow(gl_, level(0, 0).width, level(0, 0).height, true);
    }
  } else {
    if (!mipsStale_ && glBaseLevel_ == firstLevel_) return gl_;
    BindForUpload(target, gl_);
  }
  if (mipsStale_) {
    // GL makes the levels from the base level: level 0 is their source.
    if (glBaseLevel_ != 0) {
      glTexParameteri(target, GL_TEXTURE_BASE_LEVEL, 0);
      glBaseLevel_ = 0;
    }
    glGenerateMipmap(target);
    mipsStale_ = false;
    for (UINT f = 0; f < faces_; ++f)
      for (UINT l = 1; l < levelCount_; ++l) level(f, l).gpuNewer = true;
  }
  if (glBaseLevel_ != firstLevel_) {
    glTexParameteri(target, GL_TEXTURE_BASE_LEVEL, static_cast<GLint>(firstLevel_));
    glBaseLevel_ = firstLevel_;
  }
  return gl_;
}

void TextureStore::MarkRendered(UINT face, UINT lvl) {
  Level& l = level(face, lvl);
  l.gpuNewer = true;
  l.cpuDirty = false;
  if (lvl == 0 && (usage_ & D3DUSAGE_AUTOGENMIPMAP)) mipsStale_ = true;
}

void TextureStore::GenerateMips() {
  if (levelCount_ > 1) mipsStale_ = true;
}

void TextureStore::ReadBack(UINT face, UINT lvl) {
  Level& l = level(face, lvl);
  if (!gl_ || !EnsureMemory(l)) return;
  device_->MakeCurrent();
  GLint prevRead = 0;
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &prevRead);
  const bool window = windowBacked_ && face == 0 && lvl == 0;
  if (window) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
  } else {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, device_->ScratchFramebuffer());
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, glImageTarget(face), gl_,
                           static_cast<GLint>(lvl));
  }
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, static_cast<GLsizei>(l.width), static_cast<GLsizei>(l.height), format_->glFormat,
               format_->glType, l.data.get());
  if (window) {
    // The window's rows run bottom-up.
    std::vector<uint8_t> row(l.pitch);
    for (UINT y = 0; y < l.height / 2; ++y) {
      uint8_t* a = l.data.get() + static_cast<size_t>(y) * l.pitch;
      uint8_t* b = l.data.get() + static_cast<size_t>(l.height - 1 - y) * l.pitch;
      std::memcpy(row.data(), a, l.pitch);
      std::memcpy(a, b, l.pitch);
      std::memcpy(b, row.data(), l.pitch);
    }
  } else {
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
  }
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(prevRead));
  l.gpuNewer = false;
}


void TextureStore::PullFromWindow() {
  if (!windowBacked_) return;
  device_->MakeCurrent();
  Sync();
  Level& l = level(0, 0);
  device_->CopyWithWindow(gl_, l.width, l.height, false);
  windowBacked_ = false;
}

// ---- Textures --------------------------------------------------------------------

namespace {

bool TextureFormatOk(const FormatInfo* f, DWORD usage) {
  if (!f || f->depth) return false;
  return !(usage & D3DUSAGE_RENDERTARGET) || f->renderTarget;
}

}  // namespace

template <class I>
TextureObject<I>::~TextureObject() {
  surfaces_.clear();
  store_.ReleaseGl();
}

template <class I>
HRESULT TextureObject<I>::InitStore(UINT faces, UINT w, UINT h, UINT levels, DWORD usage, D3DFORMAT format,
                                    D3DPOOL pool) {
  const FormatInfo* f = FindFormat(format);
  if (!TextureFormatOk(f, usage)) return D3DERR_INVALIDCALL;
  HRESULT hr = store_.Init(this->device_, faces, w, h, levels, usage, f, pool);
  if (FAILED(hr)) return hr;
  surfaces_.resize(static_cast<size_t>(faces) * store_.levelCount());
  return D3D_OK;
}

template <class I>
HRESULT TextureObject<I>::HandOutSurface(UINT face, UINT level, IDirect3DSurface9** out) {
  if (!out || !store_.valid(face, level)) return D3DERR_INVALIDCALL;
  auto& slot = surfaces_[face * store_.levelCount() + level];
  if (!slot) slot.reset(new Surface(this->device_, this, &store_, face, level));
  *out = slot.get();
  this->AddRef();
  return D3D_OK;
}

template <class I>
HRESULT TextureObject<I>::GetDevice(IDirect3DDevice9** ppDevice) {
  return HandOutDevice(this->device_, ppDevice);
}

template <class I>
DWORD TextureObject<I>::SetPriority(DWORD p) {
  return std::exchange(priority_, p);
}

// Level-of-detail control is for managed textures; others keep level 0 and
// answer 0.
template <class I>
DWORD TextureObject<I>::SetLOD(DWORD lod) {
  if (store_.pool() != D3DPOOL_MANAGED) return 0;
  const DWORD old = store_.firstLevel();
  store_.SetFirstLevel(std::min<DWORD>(lod, store_.levelCount() - 1));
  return old;
}

// Without automatic generation the levels are the application's: the
// generation calls leave them, and report no failure.
template <class I>
void TextureObject<I>::GenerateMipSubLevels() {
  if (store_.usage() & D3DUSAGE_AUTOGENMIPMAP) store_.GenerateMips();
}

template <class I>
HRESULT TextureObject<I>::SetAutoGenFilterType(D3DTEXTUREFILTERTYPE f) {
  if (!(store_.usage() & D3DUSAGE_AUTOGENMIPMAP)) return D3D_OK;
  if (f != D3DTEXF_POINT && f != D3DTEXF_LINEAR) return D3DERR_INVALIDCALL;
  // Another filter makes the levels anew.
  if (f != autoGen_) store_.GenerateMips();
  autoGen_ = f;
  return D3D_OK;
}

template <class I>
HRESULT TextureObject<I>::GetLevelDesc(UINT Level, D3DSURFACE_DESC* pDesc) {
  if (!pDesc || Level >= store_.levelCount()) return D3DERR_INVALIDCALL;
  store_.Describe(Level, D3DRTYPE_SURFACE, pDesc);
  return D3D_OK;
}

template class TextureObject<IDirect3DTexture9>;
template class TextureObject<IDirect3DCubeTexture9>;

bool Texture::IsA(REFIID riid) const {
  return riid == IID_IDirect3DTexture9 || riid == IID_IDirect3DBaseTexture9 || riid == IID_IDirect3DResource9;
}

bool CubeTexture::IsA(REFIID riid) const {
  return riid == IID_IDirect3DCubeTexture9 || riid == IID_IDirect3DBaseTexture9 ||
         riid == IID_IDirect3DResource9;
}

// ---- Surfaces --------------------------------------------------------------------

Surface::Surface(Device* device, IDirect3DBaseTexture9* container, TextureStore* store, UINT face, UINT level)
    : Object(device, false), container_(container), store_(store), face_(face), level_(level) {
  store->Describe(level, D3DRTYPE_SURFACE, &desc_);
}

Surface::Surface(Device* device, bool implicit) : Object(device, !implicit), implicit_(implicit) {}

Surface::~Surface() {
  if (ownStore_) ownStore_->ReleaseGl();
  if (renderbuffer_) {
    device_->MakeCurrent();
    glDeleteRenderbuffers(1, &renderbuffer_);
  }
}

HRESULT Surface::InitColor(UINT w, UINT h, D3DFORMAT format, DWORD usage, D3DPOOL pool) {
  const FormatInfo* f = FindFormat(format);
  if (!f || f->depth || ((usage & D3DUSAGE_RENDERTARGET) && !f->renderTarget)) return D3DERR_INVALIDCALL;
  ownStore_.reset(new TextureStore);
  HRESULT hr = ownStore_->Init(device_, 1, w, h, 1, usage, f, pool);
  if (FAILED(hr)) return hr;
  store_ = ownStore_.get();
  store_->Describe(0, D3DRTYPE_SURFACE, &desc_);
  return D3D_OK;
}

HRESULT Surface::InitDepth(UINT w, UINT h, D3DFORMAT format) {
  const FormatInfo* f = FindFormat(format);
  if (!f || !f->depth || w == 0 || h == 0 || w > device_->caps().MaxTextureWidth ||
      h > device_->caps().MaxTextureHeight)
    return D3DERR_INVALIDCALL;
  depthFormat_ = f;
  device_->MakeCurrent();
  glGenRenderbuffers(1, &renderbuffer_);
  glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer_);
  glRenderbufferStorage(GL_RENDERBUFFER, f->internal, static_cast<GLsizei>(w), static_cast<GLsizei>(h));
  desc_ = {format, D3DRTYPE_SURFACE, D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT, D3DMULTISAMPLE_NONE, 0, w, h};
  return D3D_OK;
}

ULONG Surface::AddRef() {
  if (container_) return container_->AddRef();
  if (implicit_) return device_->AddRef();
  return AddRefImpl();
}

ULONG Surface::Release() {
  if (container_) return container_->Release();
  if (implicit_) return device_->Release();
  return ReleaseImpl();
}

void Surface::Bind() {
  if (container_) AsObject(container_)->Bind();
  else if (!implicit_) RefObject::Bind();
}

void Surface::Unbind() {
  if (container_) AsObject(container_)->Unbind();
  else if (!implicit_) RefObject::Unbind();
}

bool Surface::IsA(REFIID riid) const { return riid == IID_IDirect3DSurface9 || riid == IID_IDirect3DResource9; }
HRESULT Surface::GetDevice(IDirect3DDevice9** ppDevice) { return HandOutDevice(device_, ppDevice); }
DWORD Surface::SetPriority(DWORD p) { return std::exchange(priority_, p); }
DWORD Surface::GetPriority() { return priority_; }

HRESULT Surface::GetContainer(REFIID riid, void** ppContainer) {
  if (!ppContainer) return D3DERR_INVALIDCALL;
  if (container_) return container_->QueryInterface(riid, ppContainer);
  return device_->QueryInterface(riid, ppContainer);
}

HRESULT Surface::GetDesc(D3DSURFACE_DESC* pDesc) {
  if (!pDesc) return D3DERR_INVALIDCALL;
  *pDesc = desc_;
  return D3D_OK;
}

HRESULT Surface::LockRect(D3DLOCKED_RECT* pLockedRect, const RECT* pRect, DWORD Flags) {
  if (!store_) return D3DERR_INVALIDCALL;
  return store_->Lock(face_, level_, pLockedRect, pRect, Flags);
}

HRESULT Surface::UnlockRect() {
  if (!store_) return D3DERR_INVALIDCALL;
  return store_->Unlock(face_, level_);
}

HRESULT Surface::GetDC(HDC* phdc) {
  if (!phdc || dc_) return D3DERR_INVALIDCALL;
  *phdc = nullptr;
  const bridge::SurfaceDcHooks& hooks = bridge::GetSurfaceDcHooks();
  if (!hooks.create || !store_) return D3DERR_INVALIDCALL;
  D3DLOCKED_RECT lr;
  HRESULT hr = LockRect(&lr, nullptr, 0);
  if (FAILED(hr)) return hr;
  dc_ = hooks.create(lr.pBits, lr.Pitch, desc_.Width, desc_.Height, desc_.Format);
  if (!dc_) {
    UnlockRect();
    return D3DERR_INVALIDCALL;
  }
  *phdc = dc_;
  return D3D_OK;
}

HRESULT Surface::ReleaseDC(HDC hdc) {
  if (!dc_ || hdc != dc_) return D3DERR_INVALIDCALL;
  const bridge::SurfaceDcHooks& hooks = bridge::GetSurfaceDcHooks();
  if (hooks.release) hooks.release(dc_);
  dc_ = nullptr;
  return UnlockRect();
}

}  // namespace d3d9
