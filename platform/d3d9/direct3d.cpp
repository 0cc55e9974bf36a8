/*
 * Answers what an application asks before it has a device (display modes, formats, capabilities)
 * and hands a checked creation request to Device::Create. Adapter 0 is the only one accepted. The
 * mode list is built afresh from SDL by Modes for each question; the count, the enumeration and
 * the full-screen check all go through it, so they agree as long as the display stays the same.
 * The format checks rest on the table behind FindFormat, and the limits in FillCaps on the
 * constants that size the device's arrays.
 */
#include "direct3d.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <tuple>
#include <vector>

#include "device.h"
#include "formats.h"
#include "win32_bridge.h"

namespace d3d9 {

namespace {

// Common sizes offered besides the display's own modes, where they fit on
// the desktop: a full-screen device shows its back buffer scaled over the
// desktop, so these need no mode of the display.
const UINT kScaledSizes[][2] = {{640, 480}, {800, 600}, {1024, 768}, {1280, 720}, {1280, 1024}, {1920, 1080}};

// A rate the display does not tell counts as 60 Hz, the rate the
// settings' sample and the platform's default modes carry.
constexpr UINT kDefaultRefresh = 60;

// The pixel format comes from the caller, not from the SDL mode, so the same size can be listed
// under whichever format was asked for. A mode of 1920 by 1080 with rate 0 comes out at 60 Hz.
D3DDISPLAYMODE FromSdl(const SDL_DisplayMode& m, D3DFORMAT format) {
  // The casts are required: braces forbid the implicit narrowing from int to UINT.
  return {static_cast<UINT>(m.w), static_cast<UINT>(m.h),
          m.refresh_rate > 0 ? static_cast<UINT>(m.refresh_rate) : kDefaultRefresh, format};
}

}  // namespace

// On success the caller gets a reference of its own and must release it. For an id that is not
// known, *ppvObj is set to null, so no stale pointer is left with a caller that ignores the
// result.
HRESULT Direct3D::QueryInterface(REFIID riid, void** ppvObj) {
  if (!ppvObj) return E_POINTER;
  if (riid == IID_IDirect3D9) {
    AddRef();
    *ppvObj = this;
    return S_OK;
  }
  *ppvObj = nullptr;
  return E_NOINTERFACE;
}

ULONG Direct3D::AddRef() { return ++refs_; }

ULONG Direct3D::Release() {
  // The count is kept in a local because refs_ is gone once the object has deleted itself, and the
  // result is still to be returned.
  const ULONG left = --refs_;
  if (left == 0) delete this;
  return left;
}

HRESULT Direct3D::GetAdapterIdentifier(UINT Adapter, DWORD, D3DADAPTER_IDENTIFIER9* id) {
  if (Adapter != 0 || !id) return D3DERR_INVALIDCALL;
  // Zeroed first, so the ids and the other members not set below read as 0.
  std::memset(id, 0, sizeof *id);
  std::strcpy(id->Driver, "opengl");
  // The copy has no bound: kAdapterDescription must fit the structure's fixed array, its ending
  // zero included.
  std::strcpy(id->Description, kAdapterDescription);
  std::strcpy(id->DeviceName, "\\\\.\\DISPLAY1");
  // Read from the top in 16-bit parts, this is version 9.0.0.0.
  id->DriverVersion.QuadPart = 0x0009000000000000ll;
  id->WHQLLevel = 1;
  return D3D_OK;
}

bool Direct3D::IsBackBufferFormat(D3DFORMAT f) {
  return f == D3DFMT_X8R8G8B8 || f == D3DFMT_A8R8G8B8 || f == D3DFMT_R5G6B5 || f == D3DFMT_X1R5G5B5 ||
         f == D3DFMT_A1R5G5B5;
}

// Joins three sources: the display's own modes, the desktop mode and the common sizes that fit. An
// empty list is the answer to a wrong adapter, an unsuitable format or a missing display alike, so
// callers need no separate checks. The format is merely copied into each entry; it does not change
// which sizes appear.
std::vector<D3DDISPLAYMODE> Direct3D::Modes(UINT adapter, D3DFORMAT format) {
  std::vector<D3DDISPLAYMODE> modes;
  // Formats with alpha can be back buffers but not display formats, so they have no modes of their
  // own. HasFullScreenMode maps them before it calls here.
  if (adapter != 0 || !IsBackBufferFormat(format) || format == D3DFMT_A8R8G8B8 || format == D3DFMT_A1R5G5B5)
    return modes;
  // Without a display there is nothing to be full screen on.
  if (!win32::EnsureVideo()) return modes;
  const int count = SDL_GetNumDisplayModes(0);
  for (int i = 0; i < count; ++i) {
    SDL_DisplayMode m;
    // A mode SDL can't describe, or one without a size, is left out; the rest of the list still
    // stands.
    if (SDL_GetDisplayMode(0, i, &m) == 0 && m.w > 0 && m.h > 0) modes.push_back(FromSdl(m, format));
  }
  D3DDISPLAYMODE desktop;
  // The result needs no check: the adapter is 0 by now and the pointer is valid, so the call fills
  // desktop, with its 1024 by 768 default if SDL can't tell.
  GetAdapterDisplayMode(adapter, &desktop);
  // The call above reports X8R8G8B8, which would be wrong in a list asked for in a 16-bit format.
  desktop.Format = format;
  modes.push_back(desktop);
  // Both sides must fit: a desktop of 1366 by 768 gains the first four sizes, but not 1280 by
  // 1024, which is too high, nor 1920 by 1080.
  for (const auto& size : kScaledSizes)
    if (size[0] <= desktop.Width && size[1] <= desktop.Height)
      modes.push_back({size[0], size[1], desktop.RefreshRate, format});
  // Listed by size, then refresh rate, as the platform does; each once.
  auto key = [](const D3DDISPLAYMODE& m) { return std::make_tuple(m.Width, m.Height, m.RefreshRate); };
  // The sort has to come before the erase, since std::unique drops only equal neighbours. On a
  // 1920 by 1080 desktop at 60 Hz that mode can come from all three sources, and one is kept.
  std::sort(modes.begin(), modes.end(), [&](const D3DDISPLAYMODE& a, const D3DDISPLAYMODE& b) { return key(a) < key(b); });
  modes.erase(std::unique(modes.begin(), modes.end(),
                          [&](const D3DDISPLAYMODE& a, const D3DDISPLAYMODE& b) { return key(a) == key(b); }),
              modes.end());
  return modes;
}

UINT Direct3D::GetAdapterModeCount(UINT Adapter, D3DFORMAT Format) {
  return static_cast<UINT>(Modes(Adapter, Format).size());
}

HRESULT Direct3D::EnumAdapterModes(UINT Adapter, D3DFORMAT Format, UINT Mode, D3DDISPLAYMODE* pMode) {
  const std::vector<D3DDISPLAYMODE> modes = Modes(Adapter, Format);
  // An empty list refuses every index, 0 included, as 0 >= 0 holds.
  if (!pMode || Mode >= modes.size()) return D3DERR_INVALIDCALL;
  *pMode = modes[Mode];
  return D3D_OK;
}

// A refresh of 0 means that the caller doesn't mind, so the size alone decides. A format that
// can't be a back buffer yields an empty list from Modes and so false.
bool Direct3D::HasFullScreenMode(UINT adapter, UINT width, UINT height, UINT refresh, D3DFORMAT backFormat) {
  // A back buffer with alpha shows on the display format without it.
  const D3DFORMAT display = backFormat == D3DFMT_A8R8G8B8   ? D3DFMT_X8R8G8B8
                            : backFormat == D3DFMT_A1R5G5B5 ? D3DFMT_X1R5G5B5
                                                            : backFormat;
  for (const D3DDISPLAYMODE& m : Modes(adapter, display))
    if (m.Width == width && m.Height == height && (refresh == 0 || m.RefreshRate == refresh)) return true;
  return false;
}

// Succeeds even without a display: the default is written first and replaced only if SDL gives a
// usable desktop mode. Modes relies on this.
HRESULT Direct3D::GetAdapterDisplayMode(UINT Adapter, D3DDISPLAYMODE* pMode) {
  if (Adapter != 0 || !pMode) return D3DERR_INVALIDCALL;
  *pMode = {1024, 768, kDefaultRefresh, D3DFMT_X8R8G8B8};
  SDL_DisplayMode m;
  // The order counts: SDL's video part must be up before the desktop mode can be asked for, and m
  // is read only after that call has succeeded.
  if (win32::EnsureVideo() && SDL_GetDesktopDisplayMode(0, &m) == 0 && m.w > 0 && m.h > 0)
    *pMode = FromSdl(m, D3DFMT_X8R8G8B8);
  return D3D_OK;
}

HRESULT Direct3D::CheckDeviceType(UINT Adapter, D3DDEVTYPE DevType, D3DFORMAT AdapterFormat,
                                  D3DFORMAT BackBufferFormat, BOOL bWindowed) {
  if (Adapter != 0 || DevType != D3DDEVTYPE_HAL) return D3DERR_INVALIDCALL;
  if (!IsBackBufferFormat(AdapterFormat) || (BackBufferFormat != D3DFMT_UNKNOWN && !IsBackBufferFormat(BackBufferFormat)))
    return D3DERR_NOTAVAILABLE;
  // An unknown back buffer format stands for the display's current one, which makes sense in a
  // window only; full screen has to name its format.
  if (BackBufferFormat == D3DFMT_UNKNOWN && !bWindowed) return D3DERR_INVALIDCALL;
  return D3D_OK;
}

// The display format is not looked at: the answer depends on the checked format, the usage and the
// resource type. Each test narrows what the later ones must handle, so their order matters.
HRESULT Direct3D::CheckDeviceFormat(UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT, DWORD Usage,
                                    D3DRESOURCETYPE RType, D3DFORMAT CheckFormat) {
  if (Adapter != 0 || DeviceType != D3DDEVTYPE_HAL) return D3DERR_INVALIDCALL;
  const FormatInfo* f = FindFormat(CheckFormat);
  if (!f) return D3DERR_NOTAVAILABLE;
  // Textures are sampled and targets written linearly: no format offers the
  // gamma-corrected read or write.
  if (Usage & (D3DUSAGE_QUERY_SRGBREAD | D3DUSAGE_QUERY_SRGBWRITE)) return D3DERR_NOTAVAILABLE;
  // Depth usage is settled here, both ways. A depth format is offered as a surface, not as a
  // texture.
  if (Usage & D3DUSAGE_DEPTHSTENCIL) return f->depth && RType == D3DRTYPE_SURFACE ? D3D_OK : D3DERR_NOTAVAILABLE;
  // What gets this far did not ask for depth usage, so a depth format is refused and the tests
  // below deal with colour formats alone.
  if (f->depth) return D3DERR_NOTAVAILABLE;
  if (RType != D3DRTYPE_SURFACE && RType != D3DRTYPE_TEXTURE && RType != D3DRTYPE_CUBETEXTURE)
    return D3DERR_NOTAVAILABLE;
  // Blending is tied to being a render target: a format that can be drawn to is also reported as
  // blendable.
  if ((Usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_QUERY_POSTPIXELSHADER_BLENDING)) && !f->renderTarget)
    return D3DERR_NOTAVAILABLE;
  return D3D_OK;
}

// Only rendering without multisampling is offered. The quality count is written on refusal too: 1
// level for none, 0 for the others.
HRESULT Direct3D::CheckDeviceMultiSampleType(UINT Adapter, D3DDEVTYPE, D3DFORMAT, BOOL,
                                             D3DMULTISAMPLE_TYPE MultiSampleType, DWORD* pQualityLevels) {
  if (Adapter != 0) return D3DERR_INVALIDCALL;
  if (pQualityLevels) *pQualityLevels = MultiSampleType == D3DMULTISAMPLE_NONE ? 1 : 0;
  return MultiSampleType == D3DMULTISAMPLE_NONE ? D3D_OK : D3DERR_NOTAVAILABLE;
}

// Any render target format goes with any depth format. There is no rule that their bit depths
// match, so a 16-bit target may have a 24-bit depth buffer if the table knows both.
HRESULT Direct3D::CheckDepthStencilMatch(UINT Adapter, D3DDEVTYPE, D3DFORMAT, D3DFORMAT RenderTargetFormat,
                                         D3DFORMAT DepthStencilFormat) {
  if (Adapter != 0) return D3DERR_INVALIDCALL;
  const FormatInfo* c = FindFormat(RenderTargetFormat);
  const FormatInfo* d = FindFormat(DepthStencilFormat);
  return c && c->renderTarget && d && d->depth ? D3D_OK : D3DERR_NOTAVAILABLE;
}

void Direct3D::FillCaps(D3DCAPS9* c, D3DDEVTYPE type) {
  // A capability not set below stays 0 and so reads as absent. The shader versions are among
  // these, which tells applications to use the fixed pipeline.
  std::memset(c, 0, sizeof *c);
  c->DeviceType = type;
  c->Caps2 = D3DCAPS2_CANMANAGERESOURCE | D3DCAPS2_DYNAMICTEXTURES | D3DCAPS2_CANAUTOGENMIPMAP;
  c->Caps3 = D3DCAPS3_ALPHA_FULLSCREEN_FLIP_OR_DISCARD | D3DCAPS3_COPY_TO_VIDMEM | D3DCAPS3_COPY_TO_SYSTEMMEM;
  c->PresentationIntervals = D3DPRESENT_INTERVAL_ONE | D3DPRESENT_INTERVAL_IMMEDIATE;
  c->DevCaps = D3DDEVCAPS_EXECUTESYSTEMMEMORY | D3DDEVCAPS_EXECUTEVIDEOMEMORY | D3DDEVCAPS_TLVERTEXSYSTEMMEMORY |
               D3DDEVCAPS_TLVERTEXVIDEOMEMORY | D3DDEVCAPS_TEXTURESYSTEMMEMORY | D3DDEVCAPS_TEXTUREVIDEOMEMORY |
               D3DDEVCAPS_DRAWPRIMTLVERTEX | D3DDEVCAPS_CANRENDERAFTERFLIP | D3DDEVCAPS_DRAWPRIMITIVES2 |
               D3DDEVCAPS_DRAWPRIMITIVES2EX | D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_HWRASTERIZATION |
               D3DDEVCAPS_PUREDEVICE;
  c->PrimitiveMiscCaps = D3DPMISCCAPS_MASKZ | D3DPMISCCAPS_CULLNONE | D3DPMISCCAPS_CULLCW | D3DPMISCCAPS_CULLCCW |
                         D3DPMISCCAPS_COLORWRITEENABLE | D3DPMISCCAPS_CLIPPLANESCALEDPOINTS |
                         D3DPMISCCAPS_TSSARGTEMP | D3DPMISCCAPS_BLENDOP | D3DPMISCCAPS_SEPARATEALPHABLEND;
  c->RasterCaps = D3DPRASTERCAPS_ZTEST | D3DPRASTERCAPS_FOGVERTEX | D3DPRASTERCAPS_FOGTABLE |
                  D3DPRASTERCAPS_MIPMAPLODBIAS | D3DPRASTERCAPS_FOGRANGE | D3DPRASTERCAPS_ANISOTROPY |
                  D3DPRASTERCAPS_WFOG | D3DPRASTERCAPS_ZFOG | D3DPRASTERCAPS_COLORPERSPECTIVE |
                  D3DPRASTERCAPS_SCISSORTEST;
  c->ZCmpCaps = c->AlphaCmpCaps = 0xff;
  c->SrcBlendCaps = c->DestBlendCaps = 0x3fff;
  c->ShadeCaps = D3DPSHADECAPS_COLORGOURAUDRGB | D3DPSHADECAPS_SPECULARGOURAUDRGB | D3DPSHADECAPS_ALPHAGOURAUDBLEND |
                 D3DPSHADECAPS_FOGGOURAUD;
  c->TextureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_ALPHA | D3DPTEXTURECAPS_PROJECTED |
                   D3DPTEXTURECAPS_CUBEMAP | D3DPTEXTURECAPS_MIPMAP | D3DPTEXTURECAPS_MIPCUBEMAP;
  c->TextureFilterCaps = c->CubeTextureFilterCaps =
      D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MINFANISOTROPIC |
      D3DPTFILTERCAPS_MIPFPOINT | D3DPTFILTERCAPS_MIPFLINEAR | D3DPTFILTERCAPS_MAGFPOINT |
      D3DPTFILTERCAPS_MAGFLINEAR;
  c->TextureAddressCaps = D3DPTADDRESSCAPS_WRAP | D3DPTADDRESSCAPS_MIRROR | D3DPTADDRESSCAPS_CLAMP |
                          D3DPTADDRESSCAPS_BORDER | D3DPTADDRESSCAPS_INDEPENDENTUV | D3DPTADDRESSCAPS_MIRRORONCE;
  c->LineCaps = D3DLINECAPS_TEXTURE | D3DLINECAPS_ZTEST | D3DLINECAPS_BLEND | D3DLINECAPS_ALPHACMP | D3DLINECAPS_FOG;
  c->MaxTextureWidth = c->MaxTextureHeight = 8192;
  c->MaxTextureRepeat = 8192;
  c->MaxTextureAspectRatio = 8192;
  c->MaxAnisotropy = 16;
  c->MaxVertexW = 1e10f;
  c->GuardBandLeft = c->GuardBandTop = -8192.f;
  c->GuardBandRight = c->GuardBandBottom = 8192.f;
  c->StencilCaps = 0x1ff;
  c->FVFCaps = 8 | D3DFVFCAPS_PSIZE;
  c->TextureOpCaps = 0x0000ffff;
  c->MaxTextureBlendStages = 8;
  c->MaxSimultaneousTextures = 8;
  c->VertexProcessingCaps = D3DVTXPCAPS_TEXGEN | D3DVTXPCAPS_MATERIALSOURCE7 | D3DVTXPCAPS_DIRECTIONALLIGHTS |
                            D3DVTXPCAPS_POSITIONALLIGHTS | D3DVTXPCAPS_LOCALVIEWER;
  // Taken from the constant that sizes the light arrays in Device, so no more lights are promised
  // than there is room for. The clip plane limit follows its array in the same way.
  c->MaxActiveLights = kMaxActiveLights;
  c->MaxUserClipPlanes = kClipPlanes;
  c->MaxVertexBlendMatrices = 4;
  // This is the highest index, not a count, hence the minus one: a palette of 4 matrices would
  // give 3.
  c->MaxVertexBlendMatrixIndex = kPaletteMatrices - 1;
  c->MaxPointSize = 256.f;
  c->MaxPrimitiveCount = 0x00ffffff;
  c->MaxVertexIndex = 0x00ffffff;
  // Matches Device, which remembers one vertex buffer, offset and stride for its layout.
  c->MaxStreams = 1;
  c->MaxStreamStride = 508;
  c->NumberOfAdaptersInGroup = 1;
  c->NumSimultaneousRTs = 1;
  c->StretchRectFilterCaps = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MAGFPOINT |
                             D3DPTFILTERCAPS_MAGFLINEAR;
}

HRESULT Direct3D::GetDeviceCaps(UINT Adapter, D3DDEVTYPE DeviceType, D3DCAPS9* pCaps) {
  if (Adapter != 0 || !pCaps) return D3DERR_INVALIDCALL;
  if (DeviceType != D3DDEVTYPE_HAL) return D3DERR_NOTAVAILABLE;
  FillCaps(pCaps, DeviceType);
  return D3D_OK;
}

HRESULT Direct3D::CreateDevice(UINT Adapter, D3DDEVTYPE DeviceType, HWND hFocusWindow, DWORD BehaviorFlags,
                               D3DPRESENT_PARAMETERS* pp, IDirect3DDevice9** out) {
  // *out is cleared before the other checks, so a refused request leaves null there and not an old
  // pointer.
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  if (Adapter != 0 || !pp) return D3DERR_INVALIDCALL;
  if (DeviceType != D3DDEVTYPE_HAL) return D3DERR_NOTAVAILABLE;
  const DWORD vp = BehaviorFlags & (D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_HARDWARE_VERTEXPROCESSING |
                                    D3DCREATE_MIXED_VERTEXPROCESSING);
  // Exactly one of the three must be set. Software is 0x20 and hardware 0x40, so both together
  // give 0x60, which equals none of them and is refused, as is 0. Other flags are masked out of
  // this test but still reach the device.
  if (vp != D3DCREATE_SOFTWARE_VERTEXPROCESSING && vp != D3DCREATE_HARDWARE_VERTEXPROCESSING &&
      vp != D3DCREATE_MIXED_VERTEXPROCESSING)
    return D3DERR_INVALIDCALL;
  return Device::Create(this, Adapter, DeviceType, hFocusWindow, BehaviorFlags, pp, out);
}

}  // namespace d3d9

// Null is the only way to report a failure here, be it a different SDK version or a lack of
// memory.
IDirect3D9* WINAPI Direct3DCreate9(UINT SDKVersion) {
  if (SDKVersion != D3D_SDK_VERSION) return nullptr;
  // The nothrow form is needed for that: plain new would throw through an interface whose callers
  // expect a null pointer.
  return new (std::nothrow) d3d9::Direct3D;
}
