// CVantorFont: the glyph atlas of the pinned font ("Alias", Liberation Sans
// Bold), glyphs drawn texel for texel, batches, line feeds, skipped bytes,
// centring, restored states and missing device objects.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "VantorFont.h"
#include "offscreen_device.h"

namespace {

// Lays out an atlas side as the font does, for the doubling check.
HRESULT MeasureAt(CVantorFont& f, DWORD side) {
  HDC dc = CreateCompatibleDC(nullptr);
  HFONT gdiFont = nullptr;
  HRESULT hr = f.CreateGDIFont(dc, &gdiFont);
  HGDIOBJ old = SelectObject(dc, gdiFont);
  const DWORD w = f.dwTexWidth, h = f.dwTexHeight, spacing = f.dwSpacing;
  f.dwTexWidth = f.dwTexHeight = side;
  if (SUCCEEDED(hr)) hr = f.PaintAlphabet(dc, TRUE);
  f.dwTexWidth = w, f.dwTexHeight = h, f.dwSpacing = spacing;
  SelectObject(dc, old);
  DeleteObject(gdiFont);
  DeleteDC(dc);
  return hr;
}

// A character's GDI extent with the font the atlas is made from.
SIZE GdiExtent(DWORD points, char c) {
  HDC dc = CreateCompatibleDC(nullptr);
  HFONT f = CreateFontA(-MulDiv(int(points), 96, 72), 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                        OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, VARIABLE_PITCH, "Alias");
  HGDIOBJ old = SelectObject(dc, f);
  SIZE s = {-1, -1};
  GetTextExtentPoint32A(dc, &c, 1, &s);
  SelectObject(dc, old);
  DeleteObject(f);
  DeleteDC(dc);
  return s;
}

std::vector<WORD> Texels(CVantorFont& f) {
  std::vector<WORD> out(size_t(f.dwTexWidth) * f.dwTexHeight, 0xDEAD);
  D3DLOCKED_RECT lr;
  if (f.pTexture->LockRect(0, &lr, nullptr, D3DLOCK_READONLY) != D3D_OK) return out;
  for (DWORD y = 0; y < f.dwTexHeight; ++y)
    std::memcpy(&out[size_t(y) * f.dwTexWidth], static_cast<const BYTE*>(lr.pBits) + y * lr.Pitch,
                f.dwTexWidth * 2);
  f.pTexture->UnlockRect(0);
  return out;
}

// A cell in whole texels.
struct Cell {
  int left, top, right, bottom;
};
Cell CellOf(const CVantorFont& f, int c) {
  const float* t = f.fTexCoords[c - 32];
  return {int(t[0] * f.dwTexWidth), int(t[1] * f.dwTexHeight), int(t[2] * f.dwTexWidth),
          int(t[3] * f.dwTexHeight)};
}

class VantorFontTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(dev.get(), nullptr);
    ASSERT_EQ(font.InitDeviceObjects(dev.get()), S_OK);
    ASSERT_EQ(font.RestoreDeviceObjects(), S_OK);
  }
  IDirect3DDevice9* d() const { return dev.get(); }

  // Clears to black and draws one text in white.
  std::vector<DWORD> Draw(float x, float y, const char* text, DWORD flags = 0) {
    dev.Clear(0xFF000000);
    d()->BeginScene();
    EXPECT_EQ(font.DrawText(x, y, 0xFFFFFFFF, text, flags), S_OK);
    d()->EndScene();
    return dev.Frame();
  }

  float RowHeight() const { return (font.fTexCoords[0][3] - font.fTexCoords[0][1]) * font.dwTexHeight; }

  OffscreenDevice dev;
  CVantorFont font{"Alias", 12, VNT_FONT_BOLD};
};

TEST(VantorFontAtlas, ThePinnedFontsAtlasHoldsEveryGlyphInItsOwnCell) {
  OffscreenDevice dev;
  ASSERT_NE(dev.get(), nullptr);
  for (DWORD points : {12u, 15u, 40u}) {
    CVantorFont f("Alias", points, VNT_FONT_BOLD);
    ASSERT_EQ(f.InitDeviceObjects(dev.get()), S_OK) << points;
    // Square, a power of two from 128, and the smallest such that fits.
    EXPECT_EQ(f.dwTexWidth, f.dwTexHeight);
    EXPECT_GE(f.dwTexWidth, 128u);
    EXPECT_EQ(f.dwTexWidth & (f.dwTexWidth - 1), 0u);
    if (f.dwTexWidth > 128) {
      EXPECT_EQ(MeasureAt(f, f.dwTexWidth / 2), D3DERR_MOREDATA);
    }
    EXPECT_EQ(f.fTextScale, 1.0f);

    const SIZE x = GdiExtent(points, 'x');
    EXPECT_EQ(f.dwSpacing, DWORD((3 * x.cy + 9) / 10)) << points;  // ceiling of 0.3 x the cell height
    std::vector<Cell> cells;
    for (int c = 32; c < 127; ++c) {
      const Cell cell = CellOf(f, c);
      const SIZE e = GdiExtent(points, char(c));
      // Whole texels: the glyph's advance with the margins, one cell height.
      EXPECT_EQ(f.fTexCoords[c - 32][0] * f.dwTexWidth, float(cell.left));
      EXPECT_EQ(cell.right - cell.left, e.cx + 2 * int(f.dwSpacing)) << char(c);
      EXPECT_EQ(cell.bottom - cell.top, x.cy) << char(c);
      EXPECT_GE(cell.left, 0);
      EXPECT_LE(cell.right, int(f.dwTexWidth));
      EXPECT_LE(cell.bottom, int(f.dwTexHeight));
      for (const Cell& o : cells)
        EXPECT_TRUE(cell.right <= o.left || o.right <= cell.left || cell.bottom <= o.top || o.bottom <= cell.top)
            << char(c) << " overlaps";
      cells.push_back(cell);
    }
    for (float v : f.fTexCoords[95]) EXPECT_EQ(v, 0.0f);  // character 127

    // Texels are white with alpha, and ink stays inside its glyph's cell.
    const std::vector<WORD> texels = Texels(f);
    std::vector<int> inkPerCell(95, 0);
    for (DWORD ty = 0; ty < f.dwTexHeight; ++ty)
      for (DWORD tx = 0; tx < f.dwTexWidth; ++tx) {
        const WORD t = texels[size_t(ty) * f.dwTexWidth + tx];
        if (t == 0) continue;
        ASSERT_EQ(t & 0x0FFF, 0x0FFF);
        int owner = -1;
        for (size_t i = 0; i < cells.size(); ++i)
          if (int(tx) >= cells[i].left && int(tx) < cells[i].right && int(ty) >= cells[i].top &&
              int(ty) < cells[i].bottom)
            owner = int(i);
        ASSERT_GE(owner, 0) << "ink outside every cell at " << tx << "," << ty;
        ++inkPerCell[owner];
      }
    EXPECT_EQ(inkPerCell[0], 0);  // space
    for (int c = 33; c < 127; ++c) EXPECT_GT(inkPerCell[c - 32], 0) << char(c);
  }
}

TEST(VantorFontAtlas, AFontTooBigForAnyAtlasFailsAtOnce) {
  OffscreenDevice dev;
  ASSERT_NE(dev.get(), nullptr);
  CVantorFont f("Alias", 5000, VNT_FONT_BOLD);
  EXPECT_TRUE(FAILED(f.InitDeviceObjects(dev.get())));
  EXPECT_EQ(f.DrawText(0, 0, 0xFFFFFFFF, "x"), E_FAIL);
}

TEST_F(VantorFontTest, GlyphsDrawnPointFilteredMatchTheirCellsTexelForTexel) {
  const std::vector<WORD> texels = Texels(font);
  const struct {
    char c;
    int x, y;
  } glyphs[] = {{'W', 20, 30}, {'g', 100, 7}, {'@', 300, 200}, {'|', 631, 460}, {'j', 5, 0}};
  for (const auto& g : glyphs) {
    const char text[2] = {g.c, 0};
    const std::vector<DWORD> frame = Draw(float(g.x), float(g.y), text);
    const Cell cell = CellOf(font, g.c);
    // The pen starts one margin before x: the cell's left texel lands there.
    const int left = g.x - int(font.dwSpacing), top = g.y;
    const int w = cell.right - cell.left, h = cell.bottom - cell.top;
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x) {
        DWORD want = 0;
        if (x >= left && x < left + w && y >= top && y < top + h) {
          const WORD t = texels[size_t(cell.top + y - top) * font.dwTexWidth + (cell.left + x - left)];
          const DWORD v = (t >> 12) * 17;  // white at alpha a/15 over black
          want = v << 16 | v << 8 | v;
        }
        ASSERT_EQ(frame[size_t(y) * 640 + x], want) << g.c << " at " << x << "," << y;
      }
  }
}

// Fills the atlas with opaque white, so that a glyph shows its whole cell.
void MakeAtlasOpaque(CVantorFont& f) {
  D3DLOCKED_RECT lr;
  ASSERT_EQ(f.pTexture->LockRect(0, &lr, nullptr, 0), D3D_OK);
  for (DWORD y = 0; y < f.dwTexHeight; ++y)
    for (DWORD x = 0; x < f.dwTexWidth; ++x) reinterpret_cast<WORD*>(static_cast<BYTE*>(lr.pBits) + y * lr.Pitch)[x] = 0xFFFF;
  f.pTexture->UnlockRect(0);
}

// A glyph quad from (x - 0.5, y - 0.5) to (x + w - 0.5, y + h - 0.5) covers
// exactly the pixels [x, x + w) x [y, y + h). Drawn half a pixel further
// (shift 0.5) its edges run through pixel centres, and Direct3D's top-left
// rule keeps the same pixels: those on the top and left edges in, those on
// the bottom and right edges out.
void ExpectCellCovered(const std::vector<DWORD>& frame, const CVantorFont& f, int left, int top) {
  const Cell cell = CellOf(f, 'M');
  for (int y = top - 5; y < top + 30; ++y)
    for (int x = left - 3; x < left + 40; ++x) {
      const bool in = x >= left && x < left + (cell.right - cell.left) && y >= top && y < top + (cell.bottom - cell.top);
      ASSERT_EQ(frame[size_t(y) * 640 + x], in ? 0xFFFFFFu : 0u) << x << "," << y;
    }
}

TEST_F(VantorFontTest, GlyphQuadsCoverExactlyTheirCellsPixels) {
  MakeAtlasOpaque(font);
  ExpectCellCovered(Draw(40, 50, "M"), font, 40 - int(font.dwSpacing), 50);
}

TEST_F(VantorFontTest, GlyphQuadsThroughPixelCentresFollowTheTopLeftRule) {
  MakeAtlasOpaque(font);
  ExpectCellCovered(Draw(40.5f, 50.5f, "M"), font, 40 - int(font.dwSpacing), 50);
}

TEST_F(VantorFontTest, LongTextInBatchesEqualsTheSameTextInPieces) {
  // Three lines of 45 glyphs: 135 glyphs, three batches of 50 and the rest.
  const std::string lines[3] = {"The quick brown fox jumps over the lazy dog 01",
                                "MISSION COMPLETE! (Y/N)? [x] {y} <z> ~#$%&*+-=",
                                "abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRS"};
  const std::string all = lines[0] + "\n" + lines[1] + "\n" + lines[2];
  const std::vector<DWORD> whole = Draw(12, 20, all.c_str());

  dev.Clear(0xFF000000);
  d()->BeginScene();
  for (int l = 0; l < 3; ++l)
    for (size_t i = 0; i < lines[l].size(); i += 7) {
      SIZE prefix = {0, 0};
      ASSERT_EQ(font.GetTextExtent(lines[l].substr(0, i).c_str(), &prefix), S_OK);
      const float x = i ? 12.0f + prefix.cx : 12.0f;
      font.DrawText(x, 20 + l * RowHeight(), 0xFFFFFFFF, lines[l].substr(i, 7).c_str());
    }
  d()->EndScene();
  EXPECT_TRUE(dev.Frame() == whole);
  // Something was drawn on every line.
  int lit = 0;
  for (DWORD p : whole) lit += p != 0;
  EXPECT_GT(lit, 1000);
}

TEST_F(VantorFontTest, LineFeedsMoveDownAndOtherBytesAreSkipped) {
  const float row = RowHeight();
  EXPECT_TRUE(Draw(30, 40, "\n\nAb") == Draw(30, 40 + 2 * row, "Ab"));
  EXPECT_TRUE(Draw(30, 40, "A\xB0\xA1\x01\x80\xFF" "b") == Draw(30, 40, "Ab"));  // GBK, control and high bytes
  const std::vector<DWORD> blank = Draw(30, 40, "");
  EXPECT_TRUE(Draw(30, 40, "\n\n\n") == blank);
  for (DWORD p : blank) ASSERT_EQ(p, 0u);

  SIZE s;
  ASSERT_EQ(font.GetTextExtent("\x7F", &s), S_OK);
  EXPECT_EQ(s.cx, -2 * LONG(font.dwSpacing));  // a cell of zero size
  SIZE a, abc;
  font.GetTextExtent("A", &a);
  font.GetTextExtent("ABC", &abc);
  ASSERT_EQ(font.GetTextExtent("A\nABC", &s), S_OK);
  EXPECT_EQ(s.cx, abc.cx);
  EXPECT_EQ(s.cy, 2 * a.cy);
  EXPECT_EQ(a.cy, LONG(row));
  ASSERT_EQ(font.GetTextExtent("ABC\nA\xC4\xE3", &s), S_OK);
  EXPECT_EQ(s.cx, abc.cx);
  EXPECT_EQ(font.GetTextExtent(nullptr, &s), E_FAIL);
  EXPECT_EQ(font.GetTextExtent("A", nullptr), E_FAIL);
}

TEST_F(VantorFontTest, CentringUsesTheFirstLineAndTheRowHeight) {
  SIZE first;
  font.GetTextExtent("Ab", &first);
  const float x = (640 - float(first.cx)) * 0.5f;
  EXPECT_TRUE(Draw(0, 17, "Ab\nLonger line", VNT_TEXT_CENTERX) == Draw(x, 17, "Ab\nLonger line"));
  const float y = (480 - RowHeight()) * 0.5f;
  EXPECT_TRUE(Draw(33, 0, "Ab", VNT_TEXT_CENTERY) == Draw(33, y, "Ab"));
}

TEST_F(VantorFontTest, ScaledTextAtTheAtlasScaleMatchesScreenText) {
  // With both scales one row per row height, the viewport-relative draw
  // puts the same texels at (x + 1) W / 2, (y + 1) H / 2.
  const float k = RowHeight() / 480.0f;
  dev.Clear(0xFF000000);
  d()->BeginScene();
  EXPECT_EQ(font.DrawTextScaled(-0.5f, -0.5f, 0.9f, k, k, 0xFFFFFFFF, "Scaled"), S_OK);
  d()->EndScene();
  const std::vector<DWORD> scaled = dev.Frame();
  EXPECT_TRUE(scaled == Draw(160, 120, "Scaled"));
}

TEST_F(VantorFontTest, DrawsRestoreTheCallersStates) {
  struct Rs {
    D3DRENDERSTATETYPE state;
    DWORD value;
  } rs[] = {{D3DRS_CULLMODE, D3DCULL_NONE}, {D3DRS_ALPHABLENDENABLE, FALSE}, {D3DRS_ZENABLE, TRUE},
            {D3DRS_ALPHATESTENABLE, FALSE}, {D3DRS_FOGENABLE, TRUE},         {D3DRS_SRCBLEND, D3DBLEND_ONE},
            {D3DRS_DESTBLEND, D3DBLEND_ZERO}, {D3DRS_FILLMODE, D3DFILL_WIREFRAME}};
  for (const Rs& r : rs) d()->SetRenderState(r.state, r.value);
  d()->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_ANISOTROPIC);
  d()->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
  d()->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_ADD);
  IDirect3DTexture9* mine = nullptr;
  ASSERT_EQ(d()->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &mine, nullptr), D3D_OK);
  d()->SetTexture(0, mine);

  d()->BeginScene();
  EXPECT_EQ(font.DrawText(1, 1, 0xFFFFFFFF, "states", VNT_TEXT_FILTERED), S_OK);
  EXPECT_EQ(font.Render3DText("states", VNT_TEXT_TWOSIDED | VNT_TEXT_CENTERX), S_OK);
  d()->EndScene();

  for (const Rs& r : rs) {
    DWORD v = 0xBAD;
    d()->GetRenderState(r.state, &v);
    EXPECT_EQ(v, r.value) << r.state;
  }
  DWORD v = 0;
  d()->GetSamplerState(0, D3DSAMP_MINFILTER, &v);
  EXPECT_EQ(v, DWORD(D3DTEXF_ANISOTROPIC));
  d()->GetSamplerState(0, D3DSAMP_MAGFILTER, &v);
  EXPECT_EQ(v, DWORD(D3DTEXF_LINEAR));
  d()->GetTextureStageState(1, D3DTSS_COLOROP, &v);
  EXPECT_EQ(v, DWORD(D3DTOP_ADD));
  IDirect3DBaseTexture9* bound = nullptr;
  d()->GetTexture(0, &bound);
  EXPECT_EQ(bound, mine);
  if (bound) bound->Release();
  d()->SetTexture(0, nullptr);
  mine->Release();
}

TEST_F(VantorFontTest, MissingDeviceObjectsDrawNothing) {
  EXPECT_EQ(font.DrawText(1, 1, 0xFFFFFFFF, nullptr), E_FAIL);
  EXPECT_EQ(font.Render3DText(nullptr), E_FAIL);
  ASSERT_EQ(font.InvalidateDeviceObjects(), S_OK);
  EXPECT_EQ(font.DrawText(1, 1, 0xFFFFFFFF, "x"), E_FAIL);
  EXPECT_EQ(font.DrawTextScaled(0, 0, 0.5f, 0.1f, 0.1f, 0xFFFFFFFF, "x"), E_FAIL);
  EXPECT_EQ(font.Render3DText("x"), E_FAIL);
  ASSERT_EQ(font.RestoreDeviceObjects(), S_OK);
  ASSERT_EQ(font.RestoreDeviceObjects(), S_OK);  // again: the first set is released
  ASSERT_EQ(font.DeleteDeviceObjects(), S_OK);
  EXPECT_EQ(font.DrawText(1, 1, 0xFFFFFFFF, "x"), E_FAIL);
  EXPECT_EQ(font.RestoreDeviceObjects(), E_FAIL);

  CVantorFont fresh("Alias", 12);
  EXPECT_EQ(fresh.DrawText(1, 1, 0xFFFFFFFF, "x"), E_FAIL);
  EXPECT_EQ(fresh.InitDeviceObjects(nullptr), E_FAIL);
}

TEST_F(VantorFontTest, ASecondInitReplacesTheAtlas) {
  IDirect3DTexture9* first = font.pTexture;
  first->AddRef();
  ASSERT_EQ(font.InitDeviceObjects(d()), S_OK);
  EXPECT_NE(font.pTexture, first);
  // The font's state blocks still refer to the first atlas until restored.
  ASSERT_EQ(font.RestoreDeviceObjects(), S_OK);
  EXPECT_EQ(first->Release(), 0u);
}

TEST(VantorFontName, TheFaceNameIsCutAt79Bytes) {
  const std::string longName(200, 'a');
  CVantorFont f(longName.c_str(), 12);
  EXPECT_EQ(std::strlen(f.szFace), 79u);
  CVantorFont none(nullptr, 12);
  EXPECT_EQ(none.szFace[0], '\0');
}

}  // namespace
