// What the D3DX objects that draw into textures save from the device and put
// back: render target 0, the depth-stencil surface and the viewport.
#pragma once

#include <d3dx9tex.h>

#include <new>

#include "d3d9_bridge.h"

namespace d3dx {

class SavedTarget {
 public:
  SavedTarget() = default;
  SavedTarget(const SavedTarget&) = delete;
  SavedTarget& operator=(const SavedTarget&) = delete;
  ~SavedTarget() { Drop(); }

  HRESULT Save(IDirect3DDevice9* device) {
    Drop();
    const HRESULT hr = device->GetRenderTarget(0, &target_);
    if (FAILED(hr)) return hr;
    // A device may run without a depth-stencil surface.
    if (FAILED(device->GetDepthStencilSurface(&depth_))) depth_ = nullptr;
    device->GetViewport(&viewport_);
    return D3D_OK;
  }

  // The target first, since setting it resets the viewport; then the
  // depth-stencil surface and the viewport.
  void Restore(IDirect3DDevice9* device) {
    if (target_) device->SetRenderTarget(0, target_);
    device->SetDepthStencilSurface(depth_);
    device->SetViewport(&viewport_);
    Drop();
  }

 private:
  void Drop() {
    if (target_) target_->Release();
    if (depth_) depth_->Release();
    target_ = depth_ = nullptr;
  }

  IDirect3DSurface9* target_ = nullptr;
  IDirect3DSurface9* depth_ = nullptr;
  D3DVIEWPORT9 viewport_ = {};
};

// A mip filter other than 0 and D3DX_FILTER_NONE asks for the levels below
// the first to be made again from it.
inline void RefreshMips(IDirect3DBaseTexture9* texture, DWORD mipFilter) {
  if (!texture || mipFilter == 0 || mipFilter == D3DX_FILTER_NONE) return;
  if (texture->GetLevelCount() > 1) d3d9::bridge::GenerateMipLevels(texture);
}

// What the objects that draw into textures keep: the device (a reference of
// their own), the size and format of the surfaces they accept, their own
// depth-stencil buffer (or none) and the device's target while they draw.
class TargetDrawer {
 public:
  TargetDrawer(IDirect3DDevice9* device, UINT width, UINT height, D3DFORMAT format)
      : device_(device), width_(width), height_(height), format_(format) {
    device_->AddRef();
  }
  ~TargetDrawer() {
    if (depth_) depth_->Release();
    device_->Release();
  }
  TargetDrawer(const TargetDrawer&) = delete;
  TargetDrawer& operator=(const TargetDrawer&) = delete;

  // D3DFMT_UNKNOWN takes D3DFMT_D24S8.
  HRESULT CreateDepth(D3DFORMAT format) {
    return device_->CreateDepthStencilSurface(width_, height_, format == D3DFMT_UNKNOWN ? D3DFMT_D24S8 : format,
                                              D3DMULTISAMPLE_NONE, 0, TRUE, &depth_, nullptr);
  }
  // A render target of the object's size and format.
  bool Accepts(const D3DSURFACE_DESC& desc) const {
    return desc.Width == width_ && desc.Height == height_ && desc.Format == format_ &&
           (desc.Usage & D3DUSAGE_RENDERTARGET);
  }

 protected:
  IDirect3DDevice9* device_;
  UINT width_, height_;
  D3DFORMAT format_;
  IDirect3DSurface9* depth_ = nullptr;
  SavedTarget saved_;
};

// Hands out a new drawer (T derives from TargetDrawer and interface I) with
// its depth-stencil buffer when asked for one.
template <class T, class I>
HRESULT HandOutDrawer(T* object, BOOL depthStencil, D3DFORMAT depthFormat, I** out) {
  if (!object) return E_OUTOFMEMORY;
  if (depthStencil) {
    const HRESULT hr = object->CreateDepth(depthFormat);
    if (FAILED(hr)) {
      object->Release();
      return hr;
    }
  }
  *out = object;
  return D3D_OK;
}

}  // namespace d3dx
