// The Direct3D object: one adapter, its capabilities and device creation.
#pragma once

#include <d3d9.h>

#include <vector>

namespace d3d9 {

// The description the settings file names to pick the adapter.
constexpr char kAdapterDescription[] = "OpenGL Display Adapter";

class Direct3D final : public IDirect3D9 {
 public:
  Direct3D() = default;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObj) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  UINT STDMETHODCALLTYPE GetAdapterCount() override { return 1; }
  HRESULT STDMETHODCALLTYPE GetAdapterIdentifier(UINT Adapter, DWORD Flags,
                                                 D3DADAPTER_IDENTIFIER9* pIdentifier) override;
  UINT STDMETHODCALLTYPE GetAdapterModeCount(UINT Adapter, D3DFORMAT Format) override;
  HRESULT STDMETHODCALLTYPE EnumAdapterModes(UINT Adapter, D3DFORMAT Format, UINT Mode,
                                             D3DDISPLAYMODE* pMode) override;
  HRESULT STDMETHODCALLTYPE GetAdapterDisplayMode(UINT Adapter, D3DDISPLAYMODE* pMode) override;
  HRESULT STDMETHODCALLTYPE CheckDeviceType(UINT Adapter, D3DDEVTYPE DevType, D3DFORMAT AdapterFormat,
                                            D3DFORMAT BackBufferFormat, BOOL bWindowed) override;
  HRESULT STDMETHODCALLTYPE CheckDeviceFormat(UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT AdapterFormat,
                                              DWORD Usage, D3DRESOURCETYPE RType, D3DFORMAT CheckFormat) override;
  HRESULT STDMETHODCALLTYPE CheckDeviceMultiSampleType(UINT Adapter, D3DDEVTYPE DeviceType,
                                                       D3DFORMAT SurfaceFormat, BOOL Windowed,
                                                       D3DMULTISAMPLE_TYPE MultiSampleType,
                                                       DWORD* pQualityLevels) override;
  HRESULT STDMETHODCALLTYPE CheckDepthStencilMatch(UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT AdapterFormat,
                                                   D3DFORMAT RenderTargetFormat,
                                                   D3DFORMAT DepthStencilFormat) override;
  HRESULT STDMETHODCALLTYPE GetDeviceCaps(UINT Adapter, D3DDEVTYPE DeviceType, D3DCAPS9* pCaps) override;
  HRESULT STDMETHODCALLTYPE CreateDevice(UINT Adapter, D3DDEVTYPE DeviceType, HWND hFocusWindow,
                                         DWORD BehaviorFlags, D3DPRESENT_PARAMETERS* pPresentationParameters,
                                         IDirect3DDevice9** ppReturnedDeviceInterface) override;

  // The capabilities every device of the adapter has.
  static void FillCaps(D3DCAPS9* caps, D3DDEVTYPE type);
  static bool IsBackBufferFormat(D3DFORMAT f);
  // Whether full screen may take this size and refresh rate (0: any) with
  // this back-buffer format: the mode must be one EnumAdapterModes lists.
  bool HasFullScreenMode(UINT adapter, UINT width, UINT height, UINT refresh, D3DFORMAT backFormat);

 private:
  // The full-screen modes of a display format: every mode the display
  // reports, the desktop's among them, and the common sizes that fit on the
  // desktop, shown scaled onto it. None when no video driver starts.
  std::vector<D3DDISPLAYMODE> Modes(UINT adapter, D3DFORMAT format);
  ~Direct3D() = default;
  ULONG refs_ = 1;
};

}  // namespace d3d9
