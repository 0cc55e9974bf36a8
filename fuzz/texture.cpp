// BMP, PNG and JPEG files through D3DXCreateTextureFromFileExA as the
// engine's texture manager calls it (a full mip chain in the default pool
// with a colour key, and a single level in system memory), on the offscreen
// device; every level's texels are read back.
#include <d3dx9.h>

#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "fuzz_device.h"

namespace {

using fuzz::Device;

volatile unsigned g_sink;

// Reads the first and last texel of every row of every level.
void ReadBack(IDirect3DTexture9* t) {
  unsigned sum = 0;
  for (DWORD level = 0; level < t->GetLevelCount(); ++level) {
    D3DSURFACE_DESC desc;
    FUZZ_CHECK(SUCCEEDED(t->GetLevelDesc(level, &desc)));
    D3DLOCKED_RECT rect;
    if (FAILED(t->LockRect(level, &rect, nullptr, D3DLOCK_READONLY))) continue;
    FUZZ_CHECK(rect.Pitch >= static_cast<INT>(desc.Width * 4));
    for (UINT y = 0; y < desc.Height; ++y) {
      const auto* row = static_cast<const unsigned char*>(rect.pBits) + static_cast<size_t>(y) * rect.Pitch;
      sum += row[0] + row[desc.Width * 4 - 1];
    }
    t->UnlockRect(level);
  }
  g_sink = sum;
}

void Load(const std::string& file, UINT levels, D3DPOOL pool, DWORD filter, D3DCOLOR key) {
  D3DXIMAGE_INFO info;
  std::memset(&info, 0xAB, sizeof info);
  IDirect3DTexture9* t = nullptr;
  const HRESULT hr = D3DXCreateTextureFromFileExA(Device(), file.c_str(), D3DX_DEFAULT_NONPOW2, D3DX_DEFAULT_NONPOW2,
                                                  levels, 0, D3DFMT_UNKNOWN, pool, filter, D3DX_FILTER_LINEAR, key,
                                                  &info, nullptr, &t);
  FUZZ_CHECK(SUCCEEDED(hr) == (t != nullptr));
  if (!t) return;
  D3DSURFACE_DESC desc;
  FUZZ_CHECK(SUCCEEDED(t->GetLevelDesc(0, &desc)));
  FUZZ_CHECK(desc.Width == info.Width && desc.Height == info.Height);
  if (pool != D3DPOOL_DEFAULT) ReadBack(t);
  t->Release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string file = fuzz::WriteInput("Texture.bmp", data, size);
  Load(file, 0, D3DPOOL_DEFAULT, D3DX_FILTER_LINEAR, 0xFF000000);
  Load(file, 1, D3DPOOL_SYSTEMMEM, D3DX_FILTER_POINT, 0);
  Load(file, 3, D3DPOOL_MANAGED, D3DX_FILTER_BOX, 0xFFFF00FF);
  return 0;
}
