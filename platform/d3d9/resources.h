// Buffers, textures and surfaces. Each keeps a copy in memory that a lock
// returns; GL receives the data at the next draw that uses it. Render
// targets are the other way round: GL holds the pixels and a lock reads
// them back.
#pragma once

#include <d3d9.h>
#include <epoxy/gl.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "formats.h"

namespace d3d9 {

class Device;
class Surface;

// Reference counts of everything the device hands out. The public count
// keeps a reference on the device (so the device and its GL context live
// until the last object is released); the device's own bindings use a
// separate count so that a bound object outlives its last public release
// without keeping the device alive in a cycle.
class RefObject {
 public:
  RefObject(Device* device, bool holdDevice);
  RefObject(const RefObject&) = delete;
  RefObject& operator=(const RefObject&) = delete;
  virtual ~RefObject();

  ULONG AddRefImpl();
  ULONG ReleaseImpl();
  virtual void Bind();
  virtual void Unbind();
  Device* device() const { return device_; }

 protected:
  Device* device_;

 private:
  void DestroyIfUnused();
  ULONG refs_ = 1;
  ULONG binds_ = 0;
  bool holdsDevice_;
};

template <class I>
class Object : public I, public RefObject {
 public:
  Object(Device* device, bool holdDevice) : RefObject(device, holdDevice) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    if (riid == IID_IUnknown_ || IsA(riid)) {
      *out = static_cast<I*>(this);
      this->AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return AddRefImpl(); }
  ULONG STDMETHODCALLTYPE Release() override { return ReleaseImpl(); }

 protected:
  static constexpr IID IID_IUnknown_ = {0x00000000, 0x0000, 0x0000, {0xc0, 0, 0, 0, 0, 0, 0, 0x46}};
  virtual bool IsA(REFIID riid) const = 0;
};

// Raw bytes of a vertex or index buffer and the GL buffer that mirrors them.
class BufferStore {
 public:
  bool Allocate(UINT size);
  HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags);
  HRESULT Unlock();
  // Brings the GL buffer up to date; returns its name.
  GLuint Sync(GLenum target);
  void ReleaseGl();
  UINT size() const { return size_; }
  const uint8_t* data() const { return data_.get(); }
  GLuint name() const { return gl_; }
  bool locked() const { return locks_ > 0; }

 private:
  std::unique_ptr<uint8_t[]> data_;
  UINT size_ = 0;
  GLuint gl_ = 0;
  UINT dirtyLo_ = 0, dirtyHi_ = 0;
  bool orphan_ = false;
  int locks_ = 0;
};

// A vertex or index buffer: its description and its bytes.
template <class I, class Desc>
class BufferObject : public Object<I> {
 public:
  BufferObject(Device* device, const Desc& desc) : Object<I>(device, true), desc_(desc) {}
  ~BufferObject() override;
  bool Allocate() { return store_.Allocate(desc_.Size); }
  BufferStore& store() { return store_; }

  HRESULT STDMETHODCALLTYPE GetDevice(IDirect3DDevice9** ppDevice) override;
  DWORD STDMETHODCALLTYPE SetPriority(DWORD p) override {
    const DWORD old = priority_;
    priority_ = p;
    return old;
  }
  DWORD STDMETHODCALLTYPE GetPriority() override { return priority_; }
  void STDMETHODCALLTYPE PreLoad() override {}
  D3DRESOURCETYPE STDMETHODCALLTYPE GetType() override { return desc_.Type; }
  HRESULT STDMETHODCALLTYPE Lock(UINT offset, UINT size, void** data, DWORD flags) override {
    return store_.Lock(offset, size, data, flags);
  }
  HRESULT STDMETHODCALLTYPE Unlock() override { return store_.Unlock(); }
  HRESULT STDMETHODCALLTYPE GetDesc(Desc* pDesc) override {
    if (!pDesc) return D3DERR_INVALIDCALL;
    *pDesc = desc_;
    return D3D_OK;
  }

 protected:
  Desc desc_;

 private:
  DWORD priority_ = 0;
  BufferStore store_;
};

class VertexBuffer final : public BufferObject<IDirect3DVertexBuffer9, D3DVERTEXBUFFER_DESC> {
 public:
  VertexBuffer(Device* device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool)
      : BufferObject(device, {D3DFMT_VERTEXDATA, D3DRTYPE_VERTEXBUFFER, usage, pool, length, fvf}) {}

 protected:
  bool IsA(REFIID riid) const override {
    return riid == IID_IDirect3DVertexBuffer9 || riid == IID_IDirect3DResource9;
  }
};

// The smallest and largest index of count indices of size bytes each,
// starting at index first.
void IndexRange(const uint8_t* data, UINT size, UINT first, UINT count, UINT* lo, UINT* hi);

class IndexBuffer final : public BufferObject<IDirect3DIndexBuffer9, D3DINDEXBUFFER_DESC> {
 public:
  IndexBuffer(Device* device, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool)
      : BufferObject(device, {format, D3DRTYPE_INDEXBUFFER, usage, pool, length}) {}
  UINT indexSize() const { return desc_.Format == D3DFMT_INDEX32 ? 4 : 2; }
  // The largest index anywhere in the buffer, scanned again only after a
  // lock that may have written: draws check their vertex range against it.
  UINT MaxIndex();

  HRESULT STDMETHODCALLTYPE Lock(UINT offset, UINT size, void** data, DWORD flags) override {
    if (!(flags & D3DLOCK_READONLY)) maxKnown_ = false;
    return BufferObject::Lock(offset, size, data, flags);
  }

 protected:
  bool IsA(REFIID riid) const override {
    return riid == IID_IDirect3DIndexBuffer9 || riid == IID_IDirect3DResource9;
  }

 private:
  UINT maxIndex_ = 0;
  bool maxKnown_ = false;
};

// Pixels of a 2D texture, a cube texture or a stand-alone colour surface:
// every level of every face, and the GL texture that mirrors them.
class TextureStore {
 public:
  struct Level {
    UINT width = 0, height = 0, pitch = 0;
    std::unique_ptr<uint8_t[]> data;  // allocated on first use for render targets
    bool cpuDirty = false;            // memory newer than GL
    bool gpuNewer = false;            // GL newer than memory (rendered into)
    bool locked = false;
  };

  // Levels 0 asks for the whole chain down to 1 x 1.
  HRESULT Init(Device* device, UINT faces, UINT width, UINT height, UINT levels, DWORD usage,
               const FormatInfo* format, D3DPOOL pool);
  void ReleaseGl();

  UINT levelCount() const { return levelCount_; }
  UINT faceCount() const { return faces_; }
  bool valid(UINT face, UINT level) const { return face < faces_ && level < levelCount_; }
  Level& level(UINT face, UINT lvl) { return levels_[face * levelCount_ + lvl]; }
  void Describe(UINT level, D3DRESOURCETYPE type, D3DSURFACE_DESC* desc) const;

  HRESULT Lock(UINT face, UINT lvl, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags);
  HRESULT Unlock(UINT face, UINT lvl);
  // Copies a rectangle from another store (formats must match).
  HRESULT CopyFrom(TextureStore& src, UINT srcFace, UINT srcLevel, const RECT* srcRect, UINT dstFace,
                   UINT dstLevel, const POINT* dstPoint);

  // GL texture up to date with memory; creates it on first use.
  GLuint Sync();
  GLuint gl() const { return gl_; }
  GLenum glTarget() const { return faces_ == 6 ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D; }
  GLenum glImageTarget(UINT face) const {
    return faces_ == 6 ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : GL_TEXTURE_2D;
  }
  // A draw or clear wrote into this level through GL.
  void MarkRendered(UINT face, UINT lvl);
  // The levels below the first are made again from it at the next sync.
  void GenerateMips();
  // The most detailed level sampled (a managed texture's level of detail);
  // GL receives it as the texture's base level at the next sync.
  UINT firstLevel() const { return firstLevel_; }
  void SetFirstLevel(UINT level) { firstLevel_ = level; }

  // The back buffer drawn straight into the window: its pixels live in the
  // window's framebuffer (rows bottom-up), the texture only carries what a
  // lock or a DC writes on its way there. Set and cleared by the device.
  bool windowBacked() const { return windowBacked_; }
  void SetWindowBacked(bool on) { windowBacked_ = on; }
  // The window's pixels into the texture (leaving the window).
  void PullFromWindow();

  const FormatInfo* format() const { return format_; }
  DWORD usage() const { return usage_; }
  D3DPOOL pool() const { return pool_; }
  bool renderTarget() const { return (usage_ & D3DUSAGE_RENDERTARGET) != 0; }

 private:
  bool EnsureMemory(Level& l);
  void ReadBack(UINT face, UINT lvl);

  Device* device_ = nullptr;
  const FormatInfo* format_ = nullptr;
  DWORD usage_ = 0;
  D3DPOOL pool_ = D3DPOOL_DEFAULT;
  UINT faces_ = 1, levelCount_ = 0;
  std::vector<Level> levels_;
  GLuint gl_ = 0;
  UINT firstLevel_ = 0, glBaseLevel_ = 0;
  bool anyDirty_ = false;
  bool mipsStale_ = false;
  bool windowBacked_ = false;
};

// What 2D and cube textures share: their storage, their level surfaces
// and the base-texture calls.
template <class I>
class TextureObject : public Object<I> {
 public:
  explicit TextureObject(Device* device) : Object<I>(device, true) {}
  ~TextureObject() override;
  TextureStore& store() { return store_; }

  HRESULT STDMETHODCALLTYPE GetDevice(IDirect3DDevice9** ppDevice) override;
  DWORD STDMETHODCALLTYPE SetPriority(DWORD p) override;
  DWORD STDMETHODCALLTYPE GetPriority() override { return priority_; }
  void STDMETHODCALLTYPE PreLoad() override {}
  DWORD STDMETHODCALLTYPE SetLOD(DWORD lod) override;
  DWORD STDMETHODCALLTYPE GetLOD() override { return store_.firstLevel(); }
  DWORD STDMETHODCALLTYPE GetLevelCount() override { return store_.levelCount(); }
  HRESULT STDMETHODCALLTYPE SetAutoGenFilterType(D3DTEXTUREFILTERTYPE f) override;
  D3DTEXTUREFILTERTYPE STDMETHODCALLTYPE GetAutoGenFilterType() override { return autoGen_; }
  void STDMETHODCALLTYPE GenerateMipSubLevels() override;
  HRESULT STDMETHODCALLTYPE GetLevelDesc(UINT Level, D3DSURFACE_DESC* pDesc) override;

 protected:
  HRESULT InitStore(UINT faces, UINT w, UINT h, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool);
  // The surface of a level, made on first request; counted with the texture.
  HRESULT HandOutSurface(UINT face, UINT level, IDirect3DSurface9** out);

  TextureStore store_;

 private:
  std::vector<std::unique_ptr<Surface>> surfaces_;
  DWORD priority_ = 0;
  D3DTEXTUREFILTERTYPE autoGen_ = D3DTEXF_LINEAR;
};

class Texture final : public TextureObject<IDirect3DTexture9> {
 public:
  explicit Texture(Device* device) : TextureObject(device) {}
  HRESULT Init(UINT w, UINT h, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool) {
    return InitStore(1, w, h, levels, usage, format, pool);
  }

  D3DRESOURCETYPE STDMETHODCALLTYPE GetType() override { return D3DRTYPE_TEXTURE; }
  HRESULT STDMETHODCALLTYPE GetSurfaceLevel(UINT Level, IDirect3DSurface9** ppSurfaceLevel) override {
    return HandOutSurface(0, Level, ppSurfaceLevel);
  }
  HRESULT STDMETHODCALLTYPE LockRect(UINT Level, D3DLOCKED_RECT* pLockedRect, const RECT* pRect,
                                     DWORD Flags) override {
    return store_.Lock(0, Level, pLockedRect, pRect, Flags);
  }
  HRESULT STDMETHODCALLTYPE UnlockRect(UINT Level) override { return store_.Unlock(0, Level); }
  HRESULT STDMETHODCALLTYPE AddDirtyRect(const RECT*) override { return D3D_OK; }

 protected:
  bool IsA(REFIID riid) const override;
};

class CubeTexture final : public TextureObject<IDirect3DCubeTexture9> {
 public:
  explicit CubeTexture(Device* device) : TextureObject(device) {}
  HRESULT Init(UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool) {
    return InitStore(6, edge, edge, levels, usage, format, pool);
  }

  D3DRESOURCETYPE STDMETHODCALLTYPE GetType() override { return D3DRTYPE_CUBETEXTURE; }
  HRESULT STDMETHODCALLTYPE GetCubeMapSurface(D3DCUBEMAP_FACES Face, UINT Level,
                                              IDirect3DSurface9** ppCubeMapSurface) override {
    return HandOutSurface(static_cast<UINT>(Face), Level, ppCubeMapSurface);
  }
  HRESULT STDMETHODCALLTYPE LockRect(D3DCUBEMAP_FACES Face, UINT Level, D3DLOCKED_RECT* pLockedRect,
                                     const RECT* pRect, DWORD Flags) override {
    return store_.Lock(static_cast<UINT>(Face), Level, pLockedRect, pRect, Flags);
  }
  HRESULT STDMETHODCALLTYPE UnlockRect(D3DCUBEMAP_FACES Face, UINT Level) override {
    return store_.Unlock(static_cast<UINT>(Face), Level);
  }
  HRESULT STDMETHODCALLTYPE AddDirtyRect(D3DCUBEMAP_FACES, const RECT*) override { return D3D_OK; }

 protected:
  bool IsA(REFIID riid) const override;
};

// A surface is a level of a texture (counted with its texture), a surface
// of its own (render target, depth-stencil, off-screen plain), or one of
// the device's implicit buffers (counted with the device).
class Surface final : public Object<IDirect3DSurface9> {
 public:
  // A level of a texture or cube texture; `container` counts for it.
  Surface(Device* device, IDirect3DBaseTexture9* container, TextureStore* store, UINT face, UINT level);
  // A surface of its own; `implicit` ones are counted with the device.
  Surface(Device* device, bool implicit);
  ~Surface() override;
  HRESULT InitColor(UINT w, UINT h, D3DFORMAT format, DWORD usage, D3DPOOL pool);
  HRESULT InitDepth(UINT w, UINT h, D3DFORMAT format);

  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  void Bind() override;
  void Unbind() override;

  bool isDepth() const { return depthFormat_ != nullptr; }
  TextureStore* store() const { return store_; }
  UINT face() const { return face_; }
  UINT level() const { return level_; }
  GLuint renderbuffer() const { return renderbuffer_; }
  UINT width() const { return desc_.Width; }
  UINT height() const { return desc_.Height; }
  D3DFORMAT format() const { return desc_.Format; }
  void MarkRendered() {
    if (store_) store_->MarkRendered(face_, level_);
  }

  HRESULT STDMETHODCALLTYPE GetDevice(IDirect3DDevice9** ppDevice) override;
  DWORD STDMETHODCALLTYPE SetPriority(DWORD p) override;
  DWORD STDMETHODCALLTYPE GetPriority() override;
  void STDMETHODCALLTYPE PreLoad() override {}
  D3DRESOURCETYPE STDMETHODCALLTYPE GetType() override { return D3DRTYPE_SURFACE; }
  HRESULT STDMETHODCALLTYPE GetContainer(REFIID riid, void** ppContainer) override;
  HRESULT STDMETHODCALLTYPE GetDesc(D3DSURFACE_DESC* pDesc) override;
  HRESULT STDMETHODCALLTYPE LockRect(D3DLOCKED_RECT* pLockedRect, const RECT* pRect, DWORD Flags) override;
  HRESULT STDMETHODCALLTYPE UnlockRect() override;
  HRESULT STDMETHODCALLTYPE GetDC(HDC* phdc) override;
  HRESULT STDMETHODCALLTYPE ReleaseDC(HDC hdc) override;

 protected:
  bool IsA(REFIID riid) const override;

 private:
  IDirect3DBaseTexture9* container_ = nullptr;
  bool implicit_ = false;
  TextureStore* store_ = nullptr;
  std::unique_ptr<TextureStore> ownStore_;
  const FormatInfo* depthFormat_ = nullptr;
  GLuint renderbuffer_ = 0;
  UINT face_ = 0, level_ = 0;
  D3DSURFACE_DESC desc_{};
  DWORD priority_ = 0;
  HDC dc_ = nullptr;
};

// The object behind a texture interface the device handed out.
RefObject* AsObject(IDirect3DBaseTexture9* texture);
TextureStore* StoreOf(IDirect3DBaseTexture9* texture);

}  // namespace d3d9
