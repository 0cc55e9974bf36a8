// BMP files: Windows headers (40 to 124 bytes) and the OS/2 core header;
// palettes of 1, 4 and 8 bits, RLE4 and RLE8; 16 and 32 bits with the
// default layouts or bit fields; 24 bits; rows bottom-up or top-down.
#include <algorithm>
#include <cstdint>

#include "bit_field.h"
#include "d3dx9_image.h"

namespace d3dx9 {
namespace {

constexpr uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kAlphaBitFields = 6;

uint32_t U16(const uint8_t* p) { return p[0] | (p[1] << 8); }
uint32_t U32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

struct Header {
  int64_t width = 0, height = 0;
  uint32_t bpp = 0, compression = kRgb, colorsUsed = 0, size = 0;
  bool core = false;
};

bool ReadHeader(const uint8_t* d, size_t size, Header* h) {
  if (size < 14 + 12 || d[0] != 'B' || d[1] != 'M') return false;
  h->size = U32(d + 14);
  const uint32_t s = h->size;
  if (s != 12 && s != 40 && s != 52 && s != 56 && s != 108 && s != 124) return false;
  if (size < 14 + static_cast<size_t>(s)) return false;
  const uint8_t* p = d + 14;
  uint32_t planes;
  if (s == 12) {
    h->core = true;
    h->width = U16(p + 4);
    h->height = U16(p + 6);
    planes = U16(p + 8);
    h->bpp = U16(p + 10);
  } else {
    h->width = static_cast<int32_t>(U32(p + 4));
    h->height = static_cast<int32_t>(U32(p + 8));
    planes = U16(p + 12);
    h->bpp = U16(p + 14);
    h->compression = U32(p + 16);
    h->colorsUsed = U32(p + 32);
  }
  if (planes != 1) return false;
  switch (h->bpp) {
    case 1: case 4: case 8: case 24: break;
    case 16: case 32: if (h->core) return false; break;
    default: return false;
  }
  switch (h->compression) {
    case kRgb: return true;
    case kRle8: return h->bpp == 8 && h->height > 0;
    case kRle4: return h->bpp == 4 && h->height > 0;
    case kBitFields: case kAlphaBitFields: return h->bpp == 16 || h->bpp == 32;
    default: return false;
  }
}

// Pixels of one kind of row, decoded to ARGB.
struct Pixels {
  uint32_t palette[256] = {};
  uint32_t colors = 0;
  Channel r, g, b, a;
};

// Decodes the RLE4 or RLE8 stream of `avail` bytes. Pixels the stream skips
// keep palette entry 0.
bool DecodeRle(const uint8_t* px, size_t avail, bool rle8, const Pixels& p, Image* out) {
  const int64_t width = out->width, rows = out->height;
  std::fill(out->texels.get(), out->texels.get() + static_cast<size_t>(width) * rows, p.palette[0]);
  int64_t x = 0, y = 0;  // y counts rows from the bottom
  auto put = [&](uint32_t index) {
    if (x >= width || y >= rows || index >= p.colors) return false;
    out->Row(static_cast<UINT>(rows - 1 - y))[x++] = p.palette[index];
    return true;
  };
  size_t i = 0;
  for (;;) {
    if (avail - i < 2) return y >= rows;  // a stream that ends after its last row
    const uint32_t n = px[i], v = px[i + 1];
    i += 2;
    if (n > 0) {
      for (uint32_t k = 0; k < n; ++k)
        if (!put(rle8 ? v : (k & 1) ? (v & 15) : (v >> 4))) return false;
    } else if (v == 0) {
      x = 0;
      ++y;
    } else if (v == 1) {
      return true;
    } else if (v == 2) {
      if (avail - i < 2) return false;
      x += px[i];
      y += px[i + 1];
      i += 2;
      if (x > width || y > rows) return false;
    } else {
      const size_t bytes = rle8 ? v : (v + 1) / 2;
      if (avail - i < bytes) return false;
      for (uint32_t k = 0; k < v; ++k) {
        const uint32_t byte = px[i + (rle8 ? k : k / 2)];
        if (!put(rle8 ? byte : (k & 1) ? (byte & 15) : (byte >> 4))) return false;
      }
      i += std::min(avail - i, (bytes + 1) & ~static_cast<size_t>(1));  // runs end on a 16-bit boundary
    }
  }
}

bool DecodeRows(const uint8_t* px, size_t stride, const Header& h, const Pixels& p, Image* out) {
  const UINT width = out->width, rows = out->height;
  for (UINT fileRow = 0; fileRow < rows; ++fileRow) {
    const uint8_t* s = px + fileRow * stride;
    uint32_t* dst = out->Row(h.height < 0 ? fileRow : rows - 1 - fileRow);
    for (UINT x = 0; x < width; ++x) {
      uint32_t v;
      switch (h.bpp) {
        case 1: case 4: case 8: {
          const uint32_t perByte = 8 / h.bpp;
          const uint32_t shift = 8 - h.bpp * (x % perByte + 1);
          const uint32_t index = (s[x / perByte] >> shift) & ((1u << h.bpp) - 1);
          if (index >= p.colors) return false;
          dst[x] = p.palette[index];
          continue;
        }
        case 24:
          dst[x] = 0xFF000000u | (s[x * 3 + 2] << 16) | (s[x * 3 + 1] << 8) | s[x * 3];
          continue;
        case 16: v = U16(s + x * 2); break;
        default: v = U32(s + x * 4); break;
      }
      const uint32_t alpha = p.a.mask ? p.a.Get(v) : 0xFF;
      dst[x] = (alpha << 24) | (p.r.Get(v) << 16) | (p.g.Get(v) << 8) | p.b.Get(v);
    }
  }
  return true;
}

}  // namespace

HRESULT DecodeBmp(const uint8_t* d, size_t size, UINT maxSide, Image* out) {
  Header h;
  if (!ReadHeader(d, size, &h)) return D3DXERR_INVALIDDATA;
  const int64_t rows = h.height < 0 ? -h.height : h.height;
  if (h.width <= 0 || rows == 0) return D3DXERR_INVALIDDATA;
  if (h.width > maxSide || rows > maxSide) return D3DERR_NOTAVAILABLE;

  Pixels p;
  size_t pos = 14 + static_cast<size_t>(h.size);
  if (h.compression == kBitFields || h.compression == kAlphaBitFields) {
    uint32_t masks[4] = {};
    if (h.size >= 52) {
      for (int k = 0; k < (h.size >= 56 ? 4 : 3); ++k) masks[k] = U32(d + 14 + 40 + 4 * k);
    } else {
      const int n = h.compression == kAlphaBitFields ? 4 : 3;
      if (size - pos < static_cast<size_t>(4 * n)) return D3DXERR_INVALIDDATA;
      for (int k = 0; k < n; ++k) masks[k] = U32(d + pos + 4 * k);
      pos += 4 * n;
    }
    const uint32_t outside = h.bpp == 16 ? 0xFFFF0000u : 0;
    for (uint32_t m : masks)
      if (m & outside) return D3DXERR_INVALIDDATA;
    if (!p.r.Set(masks[0]) || !p.g.Set(masks[1]) || !p.b.Set(masks[2]) || !p.a.Set(masks[3]))
      return D3DXERR_INVALIDDATA;
  } else if (h.bpp == 16) {
    p.r.Set(0x7C00);
    p.g.Set(0x03E0);
    p.b.Set(0x001F);
  } else if (h.bpp == 32) {
    p.r.Set(0xFF0000);
    p.g.Set(0xFF00);
    p.b.Set(0xFF);
  }

  const uint32_t offBits = U32(d + 10);
  if (offBits < pos || offBits >= size) return D3DXERR_INVALIDDATA;
  if (h.bpp <= 8) {
    const uint32_t entry = h.core ? 3 : 4;
    uint32_t count = (h.colorsUsed == 0 || h.colorsUsed > (1u << h.bpp)) ? (1u << h.bpp) : h.colorsUsed;
    // A short palette ends where the pixels begin.
    count = std::min<uint32_t>(count, (offBits - pos) / entry);
    if (count == 0) return D3DXERR_INVALIDDATA;
    for (uint32_t k = 0; k < count; ++k) {
      const uint8_t* e = d + pos + k * entry;
      p.palette[k] = 0xFF000000u | (e[2] << 16) | (e[1] << 8) | e[0];
    }
    p.colors = count;
  }

  const uint8_t* px = d + offBits;
  const size_t avail = size - offBits;
  const bool rle = h.compression == kRle8 || h.compression == kRle4;
  const uint64_t stride = ((static_cast<uint64_t>(h.width) * h.bpp + 31) / 32) * 4;
  // The last row may come without its padding.
  if (!rle && stride * (rows - 1) + (static_cast<uint64_t>(h.width) * h.bpp + 7) / 8 > avail)
    return D3DXERR_INVALIDDATA;
  if (!out->Allocate(static_cast<UINT>(h.width), static_cast<UINT>(rows))) return E_OUTOFMEMORY;
  const bool ok = rle ? DecodeRle(px, avail, h.compression == kRle8, p, out)
                      : DecodeRows(px, static_cast<size_t>(stride), h, p, out);
  if (!ok) {
    out->texels.reset();
    return D3DXERR_INVALIDDATA;
  }
  out->hasAlpha = p.a.mask != 0;
  out->fileType = D3DXIFF_BMP;
  switch (h.bpp) {
    case 16: out->fileFormat = p.a.mask ? D3DFMT_A1R5G5B5 : p.g.bits == 6 ? D3DFMT_R5G6B5 : D3DFMT_X1R5G5B5; break;
    case 24: out->fileFormat = D3DFMT_R8G8B8; break;
    case 32: out->fileFormat = p.a.mask ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8; break;
    default: out->fileFormat = D3DFMT_P8; break;
  }
  return D3D_OK;
}

}  // namespace d3dx9
