// What other areas of the layer plug into the Direct3D 9 device. Not for
// the programs.
#pragma once

#include <d3d9.h>

namespace d3d9::bridge {

// A surface's GetDC lends its locked pixels to the GDI layer, which wraps
// them in a device context; ReleaseDC gives them back before the unlock.
struct SurfaceDcHooks {
  HDC (*create)(void* bits, INT pitch, UINT width, UINT height, D3DFORMAT format) = nullptr;
  void (*release)(HDC hdc) = nullptr;
};
void SetSurfaceDcHooks(const SurfaceDcHooks& hooks);
const SurfaceDcHooks& GetSurfaceDcHooks();

// The levels below a texture's first made again from it, whatever its
// usage: D3DX fills them after drawing into the texture with a mip filter.
// (GenerateMipSubLevels leaves a texture without automatic generation alone.)
void GenerateMipLevels(IDirect3DBaseTexture9* texture);

}  // namespace d3d9::bridge
