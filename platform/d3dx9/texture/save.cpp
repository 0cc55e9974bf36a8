// Surfaces written to PNG files through libpng.
#include <d3dx9tex.h>
#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bit_field.h"
#include "win32_bridge.h"

namespace {

void Error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void Warning(png_structp, png_const_charp) {}

// Rows of RGB or RGBA bytes, top row first; plain data for libpng's jumps.
struct Rows {
  std::vector<png_bytep> pointers;
  UINT width = 0, height = 0;
  bool alpha = false;
};

bool Write(FILE* f, const Rows& rows) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, Error, Warning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  bool ok = false;
  if (info && !setjmp(png_jmpbuf(png))) {
    png_init_io(png, f);
    png_set_IHDR(png, info, rows.width, rows.height, 8, rows.alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, const_cast<png_bytepp>(rows.pointers.data()));
    png_write_end(png, nullptr);
    ok = true;
  }
  png_destroy_write_struct(&png, info ? &info : nullptr);
  return ok;
}

// The surface formats a frame can be saved from (every back-buffer format
// the device takes): bytes per pixel and the masks of red, green, blue and
// alpha (none: opaque).
struct Layout {
  D3DFORMAT format;
  UINT bytes;
  uint32_t masks[4];
};

const Layout kLayouts[] = {
    {D3DFMT_A8R8G8B8, 4, {0xFF0000, 0xFF00, 0xFF, 0xFF000000u}},
    {D3DFMT_X8R8G8B8, 4, {0xFF0000, 0xFF00, 0xFF, 0}},
    {D3DFMT_R5G6B5, 2, {0xF800, 0x07E0, 0x001F, 0}},
    {D3DFMT_X1R5G5B5, 2, {0x7C00, 0x03E0, 0x001F, 0}},
    {D3DFMT_A1R5G5B5, 2, {0x7C00, 0x03E0, 0x001F, 0x8000}},
};

const Layout* FindLayout(D3DFORMAT format) {
  for (const Layout& l : kLayouts)
    if (l.format == format) return &l;
  return nullptr;
}

}  // namespace

HRESULT WINAPI D3DXSaveSurfaceToFileA(LPCSTR pDestFile, D3DXIMAGE_FILEFORMAT DestFormat,
                                      LPDIRECT3DSURFACE9 pSrcSurface, const PALETTEENTRY*, const RECT* pSrcRect) {
  if (!pDestFile || !pSrcSurface || DestFormat != D3DXIFF_PNG) return D3DERR_INVALIDCALL;
  D3DSURFACE_DESC desc;
  if (FAILED(pSrcSurface->GetDesc(&desc))) return D3DERR_INVALIDCALL;
  const Layout* layout = FindLayout(desc.Format);
  if (!layout) return D3DERR_INVALIDCALL;
  RECT rc = {0, 0, static_cast<LONG>(desc.Width), static_cast<LONG>(desc.Height)};
  if (pSrcRect) {
    if (pSrcRect->left < 0 || pSrcRect->top < 0 || pSrcRect->right > rc.right || pSrcRect->bottom > rc.bottom ||
        pSrcRect->left >= pSrcRect->right || pSrcRect->top >= pSrcRect->bottom)
      return D3DERR_INVALIDCALL;
    rc = *pSrcRect;
  }

  Rows rows;
  rows.width = static_cast<UINT>(rc.right - rc.left);
  rows.height = static_cast<UINT>(rc.bottom - rc.top);
  rows.alpha = layout->masks[3] != 0;
  d3dx9::Channel fields[4];
  for (int k = 0; k < 4; ++k) fields[k].Set(layout->masks[k]);
  const size_t channels = rows.alpha ? 4 : 3;
  std::vector<png_byte> bytes(size_t(rows.width) * rows.height * channels);
  D3DLOCKED_RECT lr;
  if (FAILED(pSrcSurface->LockRect(&lr, &rc, D3DLOCK_READONLY))) return D3DERR_INVALIDCALL;
  for (UINT y = 0; y < rows.height; ++y) {
    const BYTE* src = static_cast<const BYTE*>(lr.pBits) + static_cast<ptrdiff_t>(y) * lr.Pitch;
    png_bytep dst = &bytes[size_t(y) * rows.width * channels];
    for (UINT x = 0; x < rows.width; ++x, dst += channels) {
      uint32_t p = 0;
      // Little-endian pixels: the low bytes of p.
      std::memcpy(&p, src + size_t(x) * layout->bytes, layout->bytes);
      for (size_t k = 0; k < channels; ++k) dst[k] = static_cast<png_byte>(fields[k].Get(p));
    }
  }
  pSrcSurface->UnlockRect();
  for (UINT y = 0; y < rows.height; ++y) rows.pointers.push_back(&bytes[size_t(y) * rows.width * channels]);

  const std::string path = win32::MapPath(pDestFile);
  FILE* f = path.empty() ? nullptr : std::fopen(path.c_str(), "wb");
  if (!f) return E_FAIL;
  const bool written = Write(f, rows);
  const bool closed = std::fclose(f) == 0;
  return written && closed ? D3D_OK : E_FAIL;
}
