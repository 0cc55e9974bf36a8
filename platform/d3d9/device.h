// The Direct3D 9 device over one OpenGL 3.3 core context. Setters write the
// state record and mark what changed; the draw path (draw.cpp) turns the
// record into GL: a generated shader for the state that shapes it, uniforms
// for the values, and GL state for the rest.
#pragma once

#include <d3d9.h>
#include <epoxy/gl.h>

#include <memory>
#include <vector>

#include "shader_gen.h"
#include "state.h"

// Declared at global scope because SDL's own typedef names the global struct; inside namespace
// d3d9 the same words would declare another, unrelated type.
struct SDL_Window;

namespace d3d9 {

// Only pointers to these types appear below, so incomplete declarations do and their headers stay
// out of this one.
class Direct3D;
class Surface;
class StateBlock;
class VertexBuffer;
class IndexBuffer;

// A device lives on the heap under its own reference count. The class is final and its constructor
// and destructor are private, so code outside can't place one on the stack, derive from it or
// delete it through a Device pointer. The members fall into three kinds: what the application set
// (state_), what is to be sent to GL (dirty_, uver_, samplerDirty_), and what GL already has (the
// bound and layout fields). A change to one kind has to keep the others true.
class Device final : public IDirect3DDevice9 {
 public:
  // Static, because a constructor can't return an HRESULT. Direct3D::CreateDevice has by then
  // checked the adapter, the device type, the vertex processing flags and both pointers, and has
  // set *out to null.
  static HRESULT Create(Direct3D* d3d, UINT adapter, D3DDEVTYPE type, HWND focus, DWORD behavior,
                        D3DPRESENT_PARAMETERS* pp, IDirect3DDevice9** out);

  // For the resources and state blocks.
  void MakeCurrent();
  GLuint ScratchFramebuffer();
  // To be called when a texture's GL name is deleted. GL unbinds the texture and may give the same
  // name to a later one; if boundTex_ still held the name, the new texture would look bound while
  // it is not.
  void OnTextureDeleted(GLuint name);
  // GL's framebuffer bindings, scissor or colour mask were changed outside
  // the draw path: it sets them again before the next draw.
  void OnFramebufferTouched() { dirty_ |= kDirtyTarget | kDirtyRaster; }
  // Copies a texture's top level to the window's framebuffer or back, rows
  // turned over (the window's run bottom-up); stretched over a window of
  // another size (0: the texture's).
  void CopyWithWindow(GLuint texture, UINT width, UINT height, bool toWindow, int windowWidth = 0,
                      int windowHeight = 0);
  // The same for buffers: a name left in layoutBuffer_ or boundIbo_ could match a new buffer that
  // was given the old name, and the vertex layout or index binding would be taken as already set.
  void OnBufferDeleted(GLuint name);
  const D3DCAPS9& caps() const { return caps_; }
  // Hands out the record itself, not a copy. A write through this reference does not by itself
  // touch dirty_ or uver_.
  StateRecord& state() { return state_; }
  // True while recording_ points to a state block. In Direct3D 9, state set between
  // BeginStateBlock and EndStateBlock goes into the block and not to the device, so code that sets
  // state has to tell the two cases apart.
  bool recording() const { return recording_ != nullptr; }
  // Stores the flag and nothing more: no resource is released and no GL call is made here.
  void SetLost(bool lost) { lost_ = lost; }
  bool BackBufferInWindow() const;

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObj) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  // IDirect3DDevice9
  HRESULT STDMETHODCALLTYPE TestCooperativeLevel() override;
  UINT STDMETHODCALLTYPE GetAvailableTextureMem() override;
  // In OpenGL the driver decides where textures and buffers are kept, so there is nothing to
  // evict. The call succeeds and changes nothing.
  HRESULT STDMETHODCALLTYPE EvictManagedResources() override { return D3D_OK; }
  HRESULT STDMETHODCALLTYPE GetDirect3D(IDirect3D9** ppD3D9) override;
  HRESULT STDMETHODCALLTYPE GetDeviceCaps(D3DCAPS9* pCaps) override;
  HRESULT STDMETHODCALLTYPE GetDisplayMode(UINT iSwapChain, D3DDISPLAYMODE* pMode) override;
  HRESULT STDMETHODCALLTYPE GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* pParameters) override;
  HRESULT STDMETHODCALLTYPE GetSwapChain(UINT iSwapChain, IDirect3DSwapChain9** pSwapChain) override;
  // The device has just its implicit swap chain, so the one index that names a chain is 0.
  UINT STDMETHODCALLTYPE GetNumberOfSwapChains() override { return 1; }
  HRESULT STDMETHODCALLTYPE Present(const RECT* pSourceRect, const RECT* pDestRect, HWND hDestWindowOverride,
                                    const void* pDirtyRegion) override;
  HRESULT STDMETHODCALLTYPE GetBackBuffer(UINT iSwapChain, UINT iBackBuffer, D3DBACKBUFFER_TYPE Type,
                                          IDirect3DSurface9** ppBackBuffer) override;

  HRESULT STDMETHODCALLTYPE CreateTexture(UINT Width, UINT Height, UINT Levels, DWORD Usage, D3DFORMAT Format,
                                          D3DPOOL Pool, IDirect3DTexture9** ppTexture,
                                          HANDLE* pSharedHandle) override;
  HRESULT STDMETHODCALLTYPE CreateCubeTexture(UINT EdgeLength, UINT Levels, DWORD Usage, D3DFORMAT Format,
                                              D3DPOOL Pool, IDirect3DCubeTexture9** ppCubeTexture,
                                              HANDLE* pSharedHandle) override;
  HRESULT STDMETHODCALLTYPE CreateVertexBuffer(UINT Length, DWORD Usage, DWORD FVF, D3DPOOL Pool,
                                               IDirect3DVertexBuffer9** ppVertexBuffer,
                                               HANDLE* pSharedHandle) override;
  HRESULT STDMETHODCALLTYPE CreateIndexBuffer(UINT Length, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                                              IDirect3DIndexBuffer9** ppIndexBuffer,
                                              HANDLE* pSharedHandle) override;
  HRESULT STDMETHODCALLTYPE CreateRenderTarget(UINT Width, UINT Height, D3DFORMAT Format,
                                               D3DMULTISAMPLE_TYPE MultiSample, DWORD MultisampleQuality,
                                               BOOL Lockable, IDirect3DSurface9** ppSurface,
                                               HANDLE* pSharedHandle) override;
  HRESULT STDMETHODCALLTYPE CreateDepthStencilSurface(UINT Width, UINT Height, D3DFORMAT Format,
                                                      D3DMULTISAMPLE_TYPE MultiSample, DWORD MultisampleQuality,
                                                      BOOL Discard, IDirect3DSurface9** ppSurface,
                                                      HANDLE* pSharedHandle) override;
  HRESULT STDMETHODCALLTYPE CreateOffscreenPlainSurface(UINT Width, UINT Height, D3DFORMAT Format, D3DPOOL Pool,
                                                        IDirect3DSurface9** ppSurface,
                                                        HANDLE* pSharedHandle) override;
  HRESULT STDMETHODCALLTYPE UpdateSurface(IDirect3DSurface9* pSourceSurface, const RECT* pSourceRect,
                                          IDirect3DSurface9* pDestinationSurface,
                                          const POINT* pDestPoint) override;
  HRESULT STDMETHODCALLTYPE UpdateTexture(IDirect3DBaseTexture9* pSourceTexture,
                                          IDirect3DBaseTexture9* pDestinationTexture) override;
  HRESULT STDMETHODCALLTYPE GetRenderTargetData(IDirect3DSurface9* pRenderTarget,
                                                IDirect3DSurface9* pDestSurface) override;
  HRESULT STDMETHODCALLTYPE StretchRect(IDirect3DSurface9* pSourceSurface, const RECT* pSourceRect,
                                        IDirect3DSurface9* pDestSurface, const RECT* pDestRect,
                                        D3DTEXTUREFILTERTYPE Filter) override;
  HRESULT STDMETHODCALLTYPE ColorFill(IDirect3DSurface9* pSurface, const RECT* pRect, D3DCOLOR color) override;
  HRESULT STDMETHODCALLTYPE SetRenderTarget(DWORD RenderTargetIndex, IDirect3DSurface9* pRenderTarget) override;
  HRESULT STDMETHODCALLTYPE GetRenderTarget(DWORD RenderTargetIndex, IDirect3DSurface9** ppRenderTarget) override;
  HRESULT STDMETHODCALLTYPE SetDepthStencilSurface(IDirect3DSurface9* pNewZStencil) override;
  HRESULT STDMETHODCALLTYPE GetDepthStencilSurface(IDirect3DSurface9** ppZStencilSurface) override;

  HRESULT STDMETHODCALLTYPE BeginScene() override;
  HRESULT STDMETHODCALLTYPE EndScene() override;
  HRESULT STDMETHODCALLTYPE Clear(DWORD Count, const D3DRECT* pRects, DWORD Flags, D3DCOLOR Color, float Z,
                                  DWORD Stencil) override;

  HRESULT STDMETHODCALLTYPE SetTransform(D3DTRANSFORMSTATETYPE State, const D3DMATRIX* pMatrix) override;
  HRESULT STDMETHODCALLTYPE GetTransform(D3DTRANSFORMSTATETYPE State, D3DMATRIX* pMatrix) override;
  HRESULT STDMETHODCALLTYPE MultiplyTransform(D3DTRANSFORMSTATETYPE State, const D3DMATRIX* pMatrix) override;
  HRESULT STDMETHODCALLTYPE SetViewport(const D3DVIEWPORT9* pViewport) override;
  HRESULT STDMETHODCALLTYPE GetViewport(D3DVIEWPORT9* pViewport) override;
  HRESULT STDMETHODCALLTYPE SetMaterial(const D3DMATERIAL9* pMaterial) override;
  HRESULT STDMETHODCALLTYPE GetMaterial(D3DMATERIAL9* pMaterial) override;
  HRESULT STDMETHODCALLTYPE SetLight(DWORD Index, const D3DLIGHT9* pLight) override;
  HRESULT STDMETHODCALLTYPE GetLight(DWORD Index, D3DLIGHT9* pLight) override;
  HRESULT STDMETHODCALLTYPE LightEnable(DWORD Index, BOOL Enable) override;
  HRESULT STDMETHODCALLTYPE GetLightEnable(DWORD Index, BOOL* pEnable) override;
  HRESULT STDMETHODCALLTYPE SetClipPlane(DWORD Index, const float* pPlane) override;
  HRESULT STDMETHODCALLTYPE GetClipPlane(DWORD Index, float* pPlane) override;
  HRESULT STDMETHODCALLTYPE SetRenderState(D3DRENDERSTATETYPE State, DWORD Value) override;
  HRESULT STDMETHODCALLTYPE GetRenderState(D3DRENDERSTATETYPE State, DWORD* pValue) override;
  HRESULT STDMETHODCALLTYPE CreateStateBlock(D3DSTATEBLOCKTYPE Type, IDirect3DStateBlock9** ppSB) override;
  HRESULT STDMETHODCALLTYPE BeginStateBlock() override;
  HRESULT STDMETHODCALLTYPE EndStateBlock(IDirect3DStateBlock9** ppSB) override;
  HRESULT STDMETHODCALLTYPE GetTexture(DWORD Stage, IDirect3DBaseTexture9** ppTexture) override;
  HRESULT STDMETHODCALLTYPE SetTexture(DWORD Stage, IDirect3DBaseTexture9* pTexture) override;
  HRESULT STDMETHODCALLTYPE GetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type,
                                                 DWORD* pValue) override;
  HRESULT STDMETHODCALLTYPE SetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD Value) override;
  HRESULT STDMETHODCALLTYPE GetSamplerState(DWORD Sampler, D3DSAMPLERSTATETYPE Type, DWORD* pValue) override;
  HRESULT STDMETHODCALLTYPE SetSamplerState(DWORD Sampler, D3DSAMPLERSTATETYPE Type, DWORD Value) override;
  HRESULT STDMETHODCALLTYPE ValidateDevice(DWORD* pNumPasses) override;
  HRESULT STDMETHODCALLTYPE SetScissorRect(const RECT* pRect) override;
  HRESULT STDMETHODCALLTYPE GetScissorRect(RECT* pRect) override;
  HRESULT STDMETHODCALLTYPE SetSoftwareVertexProcessing(BOOL bSoftware) override;
  // Read from the state record and not from a field of its own, so there is no second copy to keep
  // in step.
  BOOL STDMETHODCALLTYPE GetSoftwareVertexProcessing() override { return state_.softwareVP; }

  // Counts are in primitives, not vertices: 10 triangles take 30 vertices as a list but 12 as a
  // strip or fan.
  HRESULT STDMETHODCALLTYPE DrawPrimitive(D3DPRIMITIVETYPE PrimitiveType, UINT StartVertex,
                                          UINT PrimitiveCount) override;
  // BaseVertexIndex is signed and is added to each index after it is read: with a base of 100,
  // index 5 means vertex 105. MinVertexIndex is counted from that base as well.
  HRESULT STDMETHODCALLTYPE DrawIndexedPrimitive(D3DPRIMITIVETYPE PrimitiveType, INT BaseVertexIndex,
                                                 UINT MinVertexIndex, UINT NumVertices, UINT startIndex,
                                                 UINT primCount) override;
  // The vertices lie in the application's memory and are its own again once the call returns. A
  // core context can't draw from client memory, so they have to go through a GL buffer first;
  // userVbo_ and UploadUser exist for this.
  HRESULT STDMETHODCALLTYPE DrawPrimitiveUP(D3DPRIMITIVETYPE PrimitiveType, UINT PrimitiveCount,
                                            const void* pVertexStreamZeroData,
                                            UINT VertexStreamZeroStride) override;
  // Here both vertices and indices come from client memory, hence a second buffer, userIbo_.
  // IndexDataFormat gives the index size, 2 or 4 bytes, as there is no index buffer object to ask.
  HRESULT STDMETHODCALLTYPE DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE PrimitiveType, UINT MinVertexIndex,
                                                   UINT NumVertices, UINT PrimitiveCount, const void* pIndexData,
                                                   D3DFORMAT IndexDataFormat, const void* pVertexStreamZeroData,
                                                   UINT VertexStreamZeroStride) override;

  HRESULT STDMETHODCALLTYPE SetFVF(DWORD FVF) override;
  HRESULT STDMETHODCALLTYPE GetFVF(DWORD* pFVF) override;
  HRESULT STDMETHODCALLTYPE SetVertexShader(IDirect3DVertexShader9* pShader) override;
  HRESULT STDMETHODCALLTYPE GetVertexShader(IDirect3DVertexShader9** ppShader) override;
  HRESULT STDMETHODCALLTYPE SetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer9* pStreamData,
                                            UINT OffsetInBytes, UINT Stride) override;
  HRESULT STDMETHODCALLTYPE GetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer9** ppStreamData,
                                            UINT* pOffsetInBytes, UINT* pStride) override;
  HRESULT STDMETHODCALLTYPE SetIndices(IDirect3DIndexBuffer9* pIndexData) override;
  HRESULT STDMETHODCALLTYPE GetIndices(IDirect3DIndexBuffer9** ppIndexData) override;
  HRESULT STDMETHODCALLTYPE SetPixelShader(IDirect3DPixelShader9* pShader) override;
  HRESULT STDMETHODCALLTYPE GetPixelShader(IDirect3DPixelShader9** ppShader) override;

 private:
  // Takes only what identifies the device. The presentation parameters go to Init, which can
  // report a failure; until it has run, the window and context are null.
  Device(Direct3D* d3d, UINT adapter, D3DDEVTYPE type, HWND focus, DWORD behavior);
  // Private, so the end of a device has to come from within the class.
  ~Device() override;
  HRESULT Init(D3DPRESENT_PARAMETERS* pp);
  void Destroy();
  void ResetRenderTargetViewport();

  // draw.cpp
  enum class Source { kStream, kUser };
  void InitGl();
  // GL deletes names in the context that is current, so the device's own context must be current
  // when its objects go.
  void ReleaseGl();
  // The primitive type is passed because the shader depends on it as well as on the record:
  // BuildKey takes it too, and a point list can need another program than triangles under the same
  // state.
  bool PrepareDraw(D3DPRIMITIVETYPE type);
  void ApplyFixedState();
  void ApplyTarget();
  // Rows of the bound target run bottom-up (the window's framebuffer): the
  // clip origin, the front face and the point-sprite origin turn with it.
  void SetBottomUp(bool bottomUp);
  // Whether the back buffer may live in the window's framebuffer.
  bool WindowBackable();
  // The back buffer moves into the window's framebuffer or out of it; the
  // automatic depth-stencil surface's contents move with it.
  void EnterWindow();
  void LeaveWindow();
  // The flag gives the direction, as in CopyWithWindow: true towards the window, false back out of
  // it.
  void CopyAutoDepth(bool toWindow);
  // GL rectangle rows of a target rectangle's rows.
  GLint TargetRow(LONG top, LONG height) const;
  void ApplyTextures();
  // GL keeps uniform values in the program object, not in the context. A program that comes back
  // into use still has its old values and needs those that changed while another was active.
  void ApplyUniforms(Program& p);
  // In GL 3.3 an attribute pointer captures the buffer, offset and stride together, so a change to
  // one of the three means setting the pointers again. The layout fields hold the last set for
  // comparison.
  void BindVertexLayout(GLuint buffer, uintptr_t offset, UINT stride);
  void AfterDraw();
  // Const: it reads the record and leaves the device as it is. State that shapes the shader text
  // must be part of the key, or two different states would share one program.
  ShaderKey BuildKey(D3DPRIMITIVETYPE type) const;
  // Returns the GL buffer and, through offset, where in it the data starts, since a block may
  // follow earlier ones in the same buffer. A draw must use both.
  GLuint UploadUser(GLenum target, const void* data, size_t size, size_t* offset);
  void ComputeDerived(const Program& p);

  // Starts at 1: that reference belongs to whoever creates the device, so no AddRef is needed
  // after construction.
  ULONG refs_ = 1;
  Direct3D* d3d_;
  UINT adapter_;
  D3DDEVTYPE devType_;
  HWND focus_;
  DWORD behavior_;
  D3DPRESENT_PARAMETERS pp_{};
  D3DCAPS9 caps_{};
  SDL_Window* window_ = nullptr;
  // SDL 2 defines its GL context handle as a void pointer, so it can be held here without SDL's
  // header.
  void* context_ = nullptr;
  bool fullscreen_ = false;
  bool lost_ = false;
  // A flag and not a depth, since Direct3D 9 scenes do not nest.
  bool inScene_ = false;
  bool destroying_ = false;

  // Plain pointers: assigning or dropping one changes no reference count, so this has to be done
  // by hand. The back buffer is held apart from the render target because an application may draw
  // to another surface and return later; the automatic depth surface and the current one are apart
  // for the same reason.
  Surface* backBuffer_ = nullptr;
  Surface* autoDepth_ = nullptr;
  Surface* renderTarget_ = nullptr;
  Surface* depthStencil_ = nullptr;
  IDirect3DSwapChain9* swapChain_ = nullptr;

  StateRecord state_;
  // Starts with everything marked, because nothing has been applied to the new context. Marks are
  // added with OR, as in OnFramebufferTouched, so one change doesn't cancel another still waiting.
  uint32_t dirty_ = kDirtyAll;
  // One entry per uniform group. derivedVer_ has the same layout, so a group's current value can
  // be compared with the one its derived data was made from.
  uint32_t uver_[kUGroups] = {};
  StateBlock* recording_ = nullptr;

  // GL objects and what is bound.
  GLuint vao_ = 0, drawFbo_ = 0, scratchFbo_ = 0;
  // Sampler objects keep filtering and addressing apart from the texture. Direct3D 9 sets these
  // per sampler, so one texture can be read with different settings in two stages.
  GLuint samplers_[kSamplers] = {};
  GLuint userVbo_ = 0, userIbo_ = 0;
  // Size is the space allocated, Used the part already filled. An upload must end within Size:
  // with 65536 bytes allocated and 65000 used, a block of 1000 would end at 66000 and does not
  // fit.
  size_t userVboSize_ = 0, userVboUsed_ = 0, userIboSize_ = 0, userIboUsed_ = 0;
  GLuint boundTex_[kSamplers] = {};
  // Kept beside the name because a GL texture unit has a separate binding for each target; a 2D
  // texture and a cube map can be bound to one unit at once.
  GLenum boundTarget_[kSamplers] = {};
  GLuint layoutBuffer_ = 0;
  uintptr_t layoutOffset_ = 0;
  UINT layoutStride_ = 0;
  // All bits set is no usable vertex format, so the first comparison fails and the layout gets
  // set. Zero would not do, as it is a value SetFVF can be given.
  DWORD layoutFvf_ = 0xffffffff;
  // GL stores the index buffer binding in the vertex array object, so this value holds only while
  // vao_ is the one bound.
  GLuint boundIbo_ = 0;
  // A bit mask, so the old and new sets can be compared in one step: going from 0111 to 0101
  // leaves just the second array to disable. An array left enabled with an old pointer would still
  // be read by GL.
  uint32_t enabledArrays_ = 0;
  ShaderCache shaders_;
  Program* program_ = nullptr;
  ShaderKey key_{};
  // Needed since an all-zero key_ may itself be a real key: the flag, not the key's content, tells
  // whether key_ can be relied on.
  bool keyValid_ = false;
  uint8_t lastPoints_ = 0;  // 0 no point list, 1 points, 2 point sprites
  bool depthClamp_ = false;  // GL_DEPTH_CLAMP, on for pre-transformed vertices
  bool anisotropy_ = false;
  // GL counts window rows from the bottom, Direct3D from the top. In a window 480 rows high, a
  // rectangle at top 10 with height 20 starts at GL row 480 - 10 - 20 = 450.
  bool bottomUp_ = false;        // the bound target's rows run bottom-up
  bool windowBackable_ = false;  // decided when the device is made
  // 1 means no anisotropic filtering in GL, the right value where the driver offers none.
  float maxAnisotropy_ = 1.f;

  // Values derived from the record for the shaders.
  struct Derived {
    // One 4x4 matrix of 16 floats for each palette entry.
    float wv[kSoftwarePalette][16];
    // Normals need their own matrices, as a scale that differs by axis bends them the other way:
    // under a scale of (2, 1, 1) the normal (1, 1, 0) must become (0.5, 1, 0), not (2, 1, 0),
    // before it is normalised.
    float wvNormal[kSoftwarePalette][16];
    // Seven rows of four floats per light, so light i starts at row i * 7: light 2 has rows 14 to
    // 20. A change to the row count must be made in the shader as well.
    float lights[kMaxActiveLights * 7][4];
    // Must stay within kMaxActiveLights, which sizes both arrays. A position here is not the index
    // given to SetLight, which may be far larger.
    int lightCount;
    int lightTypes[kMaxActiveLights];
    float clip[kClipPlanes][4];
  } derived_{};
  uint32_t derivedVer_[kUGroups] = {};
  // Matrices derived at derivedVer_[kUTransform] (world ones, their normal
  // matrices) and at derivedVer_[kUPalette]: each program has what it
  // reads made, no more.
  uint32_t derivedWorlds_ = 0, derivedNormals_ = 0;
  uint32_t derivedPalette_ = 0, derivedPaletteNormals_ = 0;
  // Starts with all 32 bits set, so that no sampler counts as up to date before the first draw.
  uint32_t samplerDirty_ = 0xffffffffu;
};

}  // namespace d3d9
