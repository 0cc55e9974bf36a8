// Fonts and text: fontconfig finds the file for a face name, FreeType
// renders it with grey anti-aliasing. Measuring and drawing share the same
// glyphs, so GetTextExtentPoint32A and ExtTextOutA always agree: advances
// are whole pixels and every font has one cell height (ascent + descent)
// at 96 dots per inch.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H
#include <fontconfig/fontconfig.h>

#include <gdi_bridge.h>
#include <win32_bridge.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "fonts_conf.h"
#include "gdi_private.h"

namespace gdi {

namespace {

struct Glyph {
  int advance = 0;     // pixels
  int left = 0;        // ink's left edge from the pen
  int top = 0;         // ink's top row above the baseline
  int width = 0, rows = 0;
  std::vector<BYTE> coverage;  // rows x width, 0..255
};

// Sizes past this are refused: their glyphs would not fit any texture.
constexpr int kMaxPixelsPerEm = 2048;
// What a height of 0 asks for: 12 points at 96 dots per inch.
constexpr int kDefaultPixelsPerEm = 16;

FT_Library Library() {
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    return FT_Init_FreeType(&l) == 0 ? l : nullptr;
  }();
  return lib;
}

// The layer's own fontconfig setup: the installed fonts plus the shipped
// aliases, and nothing from the system's or the user's configuration, so
// that a face resolves the same on every machine with the same fonts.
FcConfig* Config() {
  static FcConfig* config = [] {
    FcConfig* c = FcConfigCreate();
    if (!c) return c;
    if (!FcConfigParseAndLoadFromMemory(c, reinterpret_cast<const FcChar8*>(kFontsConf), FcTrue) ||
        !FcConfigBuildFonts(c)) {
      FcConfigDestroy(c);
      return static_cast<FcConfig*>(nullptr);
    }
    return c;
  }();
  return config;
}

}  // namespace

struct Font final : Object {
  Font() : Object(Kind::Font) {}
  ~Font() override {
    if (face) FT_Done_Face(face);
  }

  FT_Face face = nullptr;  // null: the stock font, which neither measures nor draws
  std::string file;
  int ascent = 0, descent = 0;
  bool embolden = false, oblique = false;
  std::unordered_map<uint32_t, Glyph> glyphs;

  int Height() const { return ascent + descent; }

  const Glyph& GlyphOf(uint32_t codePoint) {
    auto it = glyphs.find(codePoint);
    if (it != glyphs.end()) return it->second;
    Glyph g;
    const FT_UInt index = FT_Get_Char_Index(face, codePoint);
    if (FT_Load_Glyph(face, index, FT_LOAD_TARGET_LIGHT | FT_LOAD_NO_BITMAP) == 0) {
      FT_GlyphSlot slot = face->glyph;
      if (oblique) FT_GlyphSlot_Oblique(slot);
      if (embolden) FT_GlyphSlot_Embolden(slot);
      if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) == 0 && slot->bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
        const FT_Bitmap& b = slot->bitmap;
        g.left = slot->bitmap_left;
        g.top = slot->bitmap_top;
        g.width = static_cast<int>(b.width);
        g.rows = static_cast<int>(b.rows);
        g.coverage.resize(size_t(g.width) * g.rows);
        const int pitch = b.pitch < 0 ? -b.pitch : b.pitch;
        for (int r = 0; r < g.rows; ++r)
          std::copy_n(b.buffer + size_t(r) * pitch, g.width, g.coverage.begin() + size_t(r) * g.width);
      }
      g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
    }
    return glyphs.emplace(codePoint, std::move(g)).first->second;
  }
};

void DestroyFont(Object* font) { delete static_cast<Font*>(font); }

Object* DefaultFont() {
  static Font* stock = [] {
    auto* f = new Font;
    f->stock = true;
    Register(f);
    return f;
  }();
  return stock;
}

std::string FontFileOf(HFONT font) {
  std::lock_guard<std::mutex> lock(Mutex());
  auto* f = static_cast<Font*>(Find(font, Kind::Font));
  return f ? f->file : std::string();
}

namespace {

Font* DrawingFont(Dc* dc) {
  auto* f = static_cast<Font*>(dc->font);
  return f->face ? f : nullptr;
}

// Narrow text is GBK: ASCII passes as it is, the rest goes through the
// code-page conversion.
std::vector<uint32_t> CodePoints(const char* s, size_t n) {
  std::vector<uint32_t> out;
  out.reserve(n);
  if (std::all_of(s, s + n, [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    for (size_t i = 0; i < n; ++i) out.push_back(static_cast<unsigned char>(s[i]));
    return out;
  }
  const std::string utf8 = win32::GbkToUtf8(std::string(s, n).c_str());
  for (size_t i = 0; i < utf8.size();) {
    const unsigned char c = utf8[i];
    const int len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    uint32_t cp = len == 1 ? c : c & (0x3F >> (len - 1));
    for (int k = 1; k < len && i + k < utf8.size(); ++k) cp = (cp << 6) | (utf8[i + k] & 0x3F);
    out.push_back(cp);
    i += len;
  }
  return out;
}

int64_t Width(Font* f, const std::vector<uint32_t>& text) {
  int64_t w = 0;
  for (uint32_t cp : text) w += f->GlyphOf(cp).advance;
  return w;
}

RECT Intersect(const RECT& a, const RECT& b) {
  return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
          std::min(a.bottom, b.bottom)};
}

// A rectangle of 64-bit edges cut to the clip (int range).
RECT Clipped(int64_t left, int64_t top, int64_t right, int64_t bottom, const RECT& clip) {
  auto cut = [](int64_t v, LONG lo, LONG hi) { return static_cast<LONG>(std::clamp<int64_t>(v, lo, hi)); };
  return {cut(left, clip.left, clip.right), cut(top, clip.top, clip.bottom), cut(right, clip.left, clip.right),
          cut(bottom, clip.top, clip.bottom)};
}

}  // namespace

}  // namespace gdi

using namespace gdi;

HFONT WINAPI CreateFontA(int cHeight, int cWidth, int cEscapement, int cOrientation, int cWeight, DWORD bItalic,
                         DWORD bUnderline, DWORD bStrikeOut, DWORD, DWORD, DWORD, DWORD, DWORD,
                         LPCSTR pszFaceName) {
  // Stretched, rotated, underlined and struck-out text are not drawn here.
  if (cWidth || cEscapement || cOrientation || bUnderline || bStrikeOut || cWeight < 0 || cWeight > 1000)
    return nullptr;
  if (cHeight < -kMaxPixelsPerEm || cHeight > 2 * kMaxPixelsPerEm) return nullptr;
  const int weight = cWeight ? cWeight : FW_NORMAL;

  std::lock_guard<std::mutex> lock(Mutex());
  FcConfig* config = Config();
  if (!config || !Library()) return nullptr;

  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return nullptr;
  if (pszFaceName && *pszFaceName) {
    const std::string family = win32::GbkToUtf8(pszFaceName);
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  }
  FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(weight));
  FcPatternAddInteger(pattern, FC_SLANT, bItalic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(config, pattern, &result);
  FcPatternDestroy(pattern);
  if (!match) return nullptr;

  FcChar8* file = nullptr;
  int index = 0, matchedWeight = FC_WEIGHT_REGULAR, matchedSlant = FC_SLANT_ROMAN;
  FcPatternGetString(match, FC_FILE, 0, &file);
  FcPatternGetInteger(match, FC_INDEX, 0, &index);
  FcPatternGetInteger(match, FC_WEIGHT, 0, &matchedWeight);
  FcPatternGetInteger(match, FC_SLANT, 0, &matchedSlant);
  Font* f = file ? new (std::nothrow) Font : nullptr;
  if (f) f->file = reinterpret_cast<const char*>(file);
  FcPatternDestroy(match);
  if (!f) return nullptr;
  if (FT_New_Face(Library(), f->file.c_str(), index, &f->face) != 0 || !FT_IS_SCALABLE(f->face)) {
    delete f;
    return nullptr;
  }

  // Windows measures cells by the OS/2 table's Windows ascent and descent.
  FT_Face face = f->face;
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  double up = face->ascender, down = -face->descender;
  if (os2 && os2->usWinAscent + os2->usWinDescent > 0) up = os2->usWinAscent, down = os2->usWinDescent;
  const double units = face->units_per_EM;
  int ppem = kDefaultPixelsPerEm;
  if (cHeight < 0) ppem = -cHeight;
  if (cHeight > 0) ppem = std::max(1, static_cast<int>(std::lround(cHeight * units / (up + down))));
  if (FT_Set_Pixel_Sizes(face, 0, ppem) != 0) {
    delete f;
    return nullptr;
  }
  f->ascent = static_cast<int>(std::ceil(up * ppem / units));
  f->descent = static_cast<int>(std::ceil(down * ppem / units));
  // A cell height asked for is the cell got, whatever whole em size draws it.
  if (cHeight > 0) {
    f->ascent = static_cast<int>(std::lround(up * cHeight / (up + down)));
    f->descent = cHeight - f->ascent;
  }
  f->embolden = weight >= 600 && matchedWeight < FC_WEIGHT_DEMIBOLD;
  f->oblique = bItalic && matchedSlant == FC_SLANT_ROMAN;
  Register(f);
  return reinterpret_cast<HFONT>(static_cast<Object*>(f));
}

BOOL WINAPI GetTextExtentPoint32A(HDC hdc, LPCSTR lpString, int c, LPSIZE psizl) {
  std::lock_guard<std::mutex> lock(Mutex());
  Dc* dc = FindDc(hdc);
  if (!dc || !psizl || c < 0 || (c > 0 && !lpString)) return FALSE;
  Font* f = DrawingFont(dc);
  if (!f) return FALSE;
  const int64_t w = c ? Width(f, CodePoints(lpString, size_t(c))) : 0;
  if (w > INT32_MAX) return FALSE;
  psizl->cx = static_cast<LONG>(w);
  psizl->cy = f->Height();
  return TRUE;
}

BOOL WINAPI ExtTextOutA(HDC hdc, int x, int y, UINT options, const RECT* lprect, LPCSTR lpString, UINT c,
                        const INT* lpDx) {
  std::lock_guard<std::mutex> lock(Mutex());
  Dc* dc = FindDc(hdc);
  if (!dc || lpDx || (options & ~UINT{ETO_OPAQUE | ETO_CLIPPED}) || (c > 0 && !lpString) || c > INT32_MAX)
    return FALSE;
  Font* f = DrawingFont(dc);
  if (!f) return FALSE;
  const Target& t = dc->target;
  RECT clip = {0, 0, t.width, t.height};
  if ((options & ETO_CLIPPED) && lprect) clip = Intersect(clip, *lprect);
  if ((options & ETO_OPAQUE) && lprect) t.FillRect(*lprect, dc->bkColor);
  if (c == 0 || clip.left >= clip.right || clip.top >= clip.bottom) return TRUE;

  const std::vector<uint32_t> text = CodePoints(lpString, c);
  const int64_t width = Width(f, text);
  int64_t left = x, top = y;
  switch (dc->textAlign & TA_CENTER) {
    case TA_RIGHT: left -= width; break;
    case TA_CENTER: left -= width / 2; break;
  }
  switch (dc->textAlign & TA_BASELINE) {
    case TA_BOTTOM: top -= f->Height(); break;
    case TA_BASELINE: top -= f->ascent; break;
  }
  if (dc->bkMode == OPAQUE) t.FillRect(Clipped(left, top, left + width, top + f->Height(), clip), dc->bkColor);

  // Ink lands only inside the clip: glyph parts past the target's edges
  // are cut off.
  const int64_t baseline = top + f->ascent;
  int64_t pen = left;
  for (uint32_t cp : text) {
    const Glyph& g = f->GlyphOf(cp);
    const int64_t gx = pen + g.left, gy = baseline - g.top;
    const RECT box = Clipped(gx, gy, gx + g.width, gy + g.rows, clip);
    for (LONG py = box.top; py < box.bottom; ++py) {
      const BYTE* row = g.coverage.data() + size_t(py - gy) * g.width;
      for (LONG px = box.left; px < box.right; ++px)
        if (const BYTE a = row[px - gx]) t.Blend(px, py, dc->textColor, a);
    }
    pen += g.advance;
  }
  return TRUE;
}
