// Fonts through fontconfig and FreeType: the shipped alias, cell heights,
// extents that agree with drawing, alignment, backgrounds, grey
// anti-aliasing and glyphs cut at the bitmap's edges.
#include <gdi_bridge.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <cmath>
#include <string>

#include "canvas.h"

namespace {

// The pinned font, Liberation Sans 2.1 from Debian: units per em and the
// OS/2 Windows ascent and descent, which make the cell.
constexpr int kUnitsPerEm = 2048, kWinAscent = 1854, kWinDescent = 434;

int CellHeight(int px) {
  return static_cast<int>(std::ceil(kWinAscent * px / double(kUnitsPerEm)) +
                          std::ceil(kWinDescent * px / double(kUnitsPerEm)));
}

std::string Base(const std::string& path) { return path.substr(path.rfind('/') + 1); }

HFONT MakeFont(int height, int weight, BOOL italic, const char* face) {
  return CreateFontA(height, 0, 0, 0, weight, italic, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                     CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, VARIABLE_PITCH, face);
}

// Bounding box of the pixels that differ from a background.
RECT InkBox(const Canvas& c, DWORD background) {
  RECT r = {c.width(), c.height(), -1, -1};
  for (int y = 0; y < c.height(); ++y)
    for (int x = 0; x < c.width(); ++x)
      if (c.At(x, y) != background) {
        r.left = std::min<LONG>(r.left, x);
        r.top = std::min<LONG>(r.top, y);
        r.right = std::max<LONG>(r.right, x + 1);
        r.bottom = std::max<LONG>(r.bottom, y + 1);
      }
  return r;
}

// The four files of fonts-liberation2; a weight between takes the nearer.
TEST(GdiFonts, TheShippedAliasResolvesToLiberationSans) {
  struct Case {
    int weight;
    BOOL italic;
    const char* file;
  } cases[] = {
      {FW_BOLD, FALSE, "LiberationSans-Bold.ttf"},
      {FW_NORMAL, FALSE, "LiberationSans-Regular.ttf"},
      {0, FALSE, "LiberationSans-Regular.ttf"},
      {FW_NORMAL, TRUE, "LiberationSans-Italic.ttf"},
      {FW_BOLD, TRUE, "LiberationSans-BoldItalic.ttf"},
      {100, FALSE, "LiberationSans-Regular.ttf"},
  };
  for (const Case& k : cases) {
    HFONT f = MakeFont(-16, k.weight, k.italic, "Alias");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(Base(gdi::FontFileOf(f)), k.file) << k.weight << " " << k.italic;
    EXPECT_TRUE(DeleteObject(f));
  }
  // A face name is GBK: one with Chinese characters still gives a font.
  HFONT f = MakeFont(-16, FW_NORMAL, FALSE, "宋体");
  EXPECT_NE(f, nullptr);
  EXPECT_FALSE(gdi::FontFileOf(f).empty());
  DeleteObject(f);
  EXPECT_TRUE(gdi::FontFileOf(nullptr).empty());
}

TEST(GdiFonts, EveryTextOfAFontHasItsOneCellHeight) {
  Canvas c(8, 8);
  ASSERT_TRUE(c.ok());
  for (int px : {9, 12, 16, 20, 33}) {
    ASSERT_NE(c.UseFont(px), nullptr);
    for (const char* s : {"", "x", "gjy", "Mission Complete", "|"}) EXPECT_EQ(c.Extent(s).cy, CellHeight(px)) << px;
  }
  // A positive height asks for the cell itself.
  HFONT byCell = MakeFont(CellHeight(16), FW_BOLD, FALSE, "Alias");
  ASSERT_NE(byCell, nullptr);
  HGDIOBJ old = SelectObject(c.dc(), byCell);
  EXPECT_EQ(c.Extent("x").cy, CellHeight(16));
  SelectObject(c.dc(), old);
  DeleteObject(byCell);
}

TEST(GdiFonts, AStockFontNeitherMeasuresNorDraws) {
  Canvas c(8, 8);
  ASSERT_TRUE(c.ok());
  SIZE size;
  EXPECT_FALSE(GetTextExtentPoint32A(c.dc(), "x", 1, &size));
  EXPECT_FALSE(ExtTextOutA(c.dc(), 0, 0, 0, nullptr, "x", 1, nullptr));
}

TEST(GdiFonts, ExtentsAreSumsOfWholePixelAdvances) {
  Canvas c(8, 8);
  ASSERT_TRUE(c.ok());
  ASSERT_NE(c.UseFont(16), nullptr);
  for (const std::string s : {"Mission Complete", "The End", "Quit Game?(Y/N)", "AVAVfjWw.,"}) {
    LONG sum = 0;
    for (char ch : s) sum += c.Extent(std::string(1, ch)).cx;
    EXPECT_EQ(c.Extent(s).cx, sum) << s;
  }
  EXPECT_EQ(c.Extent("").cx, 0);
  SIZE size;
  EXPECT_FALSE(GetTextExtentPoint32A(c.dc(), nullptr, 3, &size));
  EXPECT_FALSE(GetTextExtentPoint32A(c.dc(), "x", -1, &size));
  EXPECT_FALSE(GetTextExtentPoint32A(c.dc(), "x", 1, nullptr));
}

TEST(GdiFonts, TextDrawnInPiecesEqualsTheWholeText) {
  const std::string text = "Mission Complete gjy";
  Canvas whole(256, 40), pieces(256, 40);
  ASSERT_TRUE(whole.ok() && pieces.ok());
  for (Canvas* c : {&whole, &pieces}) {
    ASSERT_NE(c->UseFont(16), nullptr);
    SetTextColor(c->dc(), RGB(255, 255, 255));
    SetBkMode(c->dc(), TRANSPARENT);
  }
  ASSERT_TRUE(ExtTextOutA(whole.dc(), 5, 7, 0, nullptr, text.data(), UINT(text.size()), nullptr));
  int x = 5;
  for (size_t i = 0; i < text.size(); i += 3) {
    const std::string piece = text.substr(i, 3);
    ASSERT_TRUE(ExtTextOutA(pieces.dc(), x, 7, 0, nullptr, piece.data(), UINT(piece.size()), nullptr));
    x += pieces.Extent(piece).cx;
  }
  EXPECT_EQ(whole.Pixels(), pieces.Pixels());
  // The ink lies within the measured cell's rows; a glyph's ink may
  // overhang its advance by a pixel or two.
  const RECT ink = InkBox(whole, 0);
  const SIZE size = whole.Extent(text);
  EXPECT_GE(ink.left, 5 - 2);
  EXPECT_LE(ink.right, 5 + size.cx + 2);
  EXPECT_GE(ink.top, 7);
  EXPECT_LE(ink.bottom, 7 + size.cy);
}

TEST(GdiFonts, AlignmentMovesTheCellByItsExtentAndAscent) {
  const std::string text = "Ag";
  Canvas ref(96, 96);
  ASSERT_TRUE(ref.ok());
  ASSERT_NE(ref.UseFont(16), nullptr);
  SetTextColor(ref.dc(), RGB(255, 255, 255));
  SetBkColor(ref.dc(), 0);
  ASSERT_TRUE(ExtTextOutA(ref.dc(), 40, 40, 0, nullptr, text.data(), 2, nullptr));
  const SIZE size = ref.Extent(text);
  const int ascent = static_cast<int>(std::ceil(kWinAscent * 16 / double(kUnitsPerEm)));
  struct Case {
    UINT align;
    int x, y;  // where the reference point must go for the same pixels
  } cases[] = {
      {TA_LEFT | TA_TOP, 40, 40},
      {TA_RIGHT | TA_TOP, 40 + size.cx, 40},
      {TA_CENTER | TA_TOP, 40 + size.cx / 2, 40},
      {TA_LEFT | TA_BOTTOM, 40, 40 + size.cy},
      {TA_LEFT | TA_BASELINE, 40, 40 + ascent},
  };
  for (const Case& k : cases) {
    Canvas c(96, 96);
    ASSERT_NE(c.UseFont(16), nullptr);
    SetTextColor(c.dc(), RGB(255, 255, 255));
    SetBkColor(c.dc(), 0);
    ASSERT_NE(SetTextAlign(c.dc(), k.align), GDI_ERROR);
    ASSERT_TRUE(ExtTextOutA(c.dc(), k.x, k.y, 0, nullptr, text.data(), 2, nullptr));
    EXPECT_EQ(c.Pixels(), ref.Pixels()) << k.align;
  }
}

TEST(GdiFonts, BackgroundsFillTheCellOrTheRectangle) {
  Canvas c(64, 40);
  ASSERT_TRUE(c.ok());
  ASSERT_NE(c.UseFont(16), nullptr);
  const DWORD marker = 0x00123456;
  c.Fill(marker);
  SetTextColor(c.dc(), RGB(255, 255, 255));
  SetBkColor(c.dc(), RGB(0, 0, 255));
  const SIZE size = c.Extent("Hi");
  ASSERT_TRUE(ExtTextOutA(c.dc(), 3, 4, 0, nullptr, "Hi", 2, nullptr));  // opaque mode: the cell
  for (int y = 0; y < c.height(); ++y)
    for (int x = 0; x < c.width(); ++x) {
      const bool inCell = x >= 3 && x < 3 + size.cx && y >= 4 && y < 4 + size.cy;
      if (!inCell) ASSERT_EQ(c.At(x, y), marker) << x << "," << y;
      else ASSERT_NE(c.At(x, y), marker) << x << "," << y;
    }

  c.Fill(marker);
  SetBkMode(c.dc(), TRANSPARENT);
  const RECT r = {50, 30, 70, 45};  // partly off the bitmap
  ASSERT_TRUE(ExtTextOutA(c.dc(), 0, 0, ETO_OPAQUE, &r, "", 0, nullptr));
  for (int y = 0; y < c.height(); ++y)
    for (int x = 0; x < c.width(); ++x)
      ASSERT_EQ(c.At(x, y), (x >= 50 && y >= 30) ? 0x000000FFu : marker) << x << "," << y;
}

TEST(GdiFonts, GreyAntiAliasingMixesTextAndBackgroundByCoverage) {
  Canvas c(64, 32);
  ASSERT_TRUE(c.ok());
  ASSERT_NE(c.UseFont(16, FW_NORMAL), nullptr);
  SetTextColor(c.dc(), RGB(255, 0, 0));
  SetBkColor(c.dc(), RGB(0, 0, 255));
  ASSERT_TRUE(ExtTextOutA(c.dc(), 2, 2, 0, nullptr, "Sow", 3, nullptr));
  int partial = 0, full = 0;
  for (int y = 0; y < c.height(); ++y)
    for (int x = 0; x < c.width(); ++x) {
      const DWORD p = c.At(x, y);
      const int r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
      if (p == 0) continue;  // outside the cell
      // Red with coverage a over blue: r = a, b = 255 - a.
      EXPECT_EQ(g, 0);
      EXPECT_NEAR(r + b, 255, 1) << x << "," << y;
      EXPECT_EQ(p >> 24, 0u);
      if (r > 0 && r < 255) ++partial;
      if (r == 255) ++full;
    }
  EXPECT_GT(partial, 10);  // grey edges
  EXPECT_GT(full, 10);
}

TEST(GdiFonts, BoldIsWiderAndEveryStyleKeepsTheCell) {
  Canvas c(8, 8);
  ASSERT_TRUE(c.ok());
  c.UseFont(16, FW_NORMAL);
  const SIZE regular = c.Extent("Mission");
  c.UseFont(16, FW_BOLD);
  const SIZE bold = c.Extent("Mission");
  c.UseFont(16, FW_NORMAL, TRUE);
  const SIZE italic = c.Extent("Mission");
  EXPECT_GT(bold.cx, regular.cx);
  EXPECT_EQ(bold.cy, regular.cy);
  EXPECT_EQ(italic.cy, regular.cy);
}

TEST(GdiFonts, GlyphsAreCutAtTheBitmapsEdges) {
  // The same text on a big canvas and on a small one that only shows part
  // of it: the small one holds exactly its window of the big one.
  const std::string text = "Wjg|";
  Canvas big(96, 64), small(20, 12);
  ASSERT_TRUE(big.ok() && small.ok());
  for (Canvas* c : {&big, &small}) {
    ASSERT_NE(c->UseFont(28), nullptr);
    SetTextColor(c->dc(), RGB(255, 255, 255));
    SetBkMode(c->dc(), TRANSPARENT);
  }
  const struct {
    int x, y;
  } offsets[] = {{-7, -9}, {-30, -20}, {10, 5}, {-1000, 0}, {0, 2000}, {-60, -30}};
  for (const auto& o : offsets) {
    big.Fill(0);
    small.Fill(0);
    ASSERT_TRUE(ExtTextOutA(big.dc(), 30, 20, 0, nullptr, text.data(), UINT(text.size()), nullptr));
    ASSERT_TRUE(ExtTextOutA(small.dc(), 30 + o.x, 20 + o.y, 0, nullptr, text.data(), UINT(text.size()), nullptr));
    for (int y = 0; y < small.height(); ++y)
      for (int x = 0; x < small.width(); ++x) {
        const int bx = x - o.x, by = y - o.y;
        const DWORD want = (bx >= 0 && by >= 0 && bx < big.width() && by < big.height()) ? big.At(bx, by) : 0;
        ASSERT_EQ(small.At(x, y), want) << o.x << "," << o.y << " at " << x << "," << y;
      }
  }
  // A clip rectangle cuts the same way.
  small.Fill(0);
  const RECT clip = {4, 2, 9, 7};
  ASSERT_TRUE(ExtTextOutA(small.dc(), -2, -6, ETO_CLIPPED, &clip, text.data(), UINT(text.size()), nullptr));
  const RECT ink = InkBox(small, 0);
  if (ink.right > 0) {
    EXPECT_GE(ink.left, 4);
    EXPECT_GE(ink.top, 2);
    EXPECT_LE(ink.right, 9);
    EXPECT_LE(ink.bottom, 7);
  }
  EXPECT_FALSE(ExtTextOutA(small.dc(), 0, 0, 0, nullptr, "x", 1, reinterpret_cast<const INT*>(&clip)));
  EXPECT_FALSE(ExtTextOutA(small.dc(), 0, 0, 0, nullptr, nullptr, 1, nullptr));
}

}  // namespace
