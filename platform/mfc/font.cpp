// The dialog font and dialog units: a template's rectangles are in units of
// a quarter of the font's average character width and an eighth of its
// height, measured the way the platform documents it.
#include <cstring>

#include "mfc_private.h"

namespace mfc {
namespace {

// MulDiv: a * b / c rounded to the nearest integer.
int MulDiv(int a, int b, int c) {
  long long n = (long long)a * b;
  return int(n >= 0 ? (n + c / 2) / c : (n - c / 2) / c);
}

}  // namespace

RECT MapDialogUnits(const DialogFont& font, int x, int y, int cx, int cy) {
  int left = MulDiv(x, font.baseX, 4), top = MulDiv(y, font.baseY, 8);
  return RECT{left, top, left + MulDiv(cx, font.baseX, 4), top + MulDiv(cy, font.baseY, 8)};
}

std::string FamilyFor(const char* typeface) {
  // The shell's dialog faces stand for the system's dialog font, which has
  // to carry the programs' Chinese texts: a CJK font installed by setup.
  static const char* const kShellFaces[] = {"MS Shell Dlg", "MS Shell Dlg 2", "MS Sans Serif", "System", "SimSun",
                                            "\xcb\xce\xcc\xe5" /* SimSun's own name, GBK */};
  if (!typeface || !*typeface) return win32::kDialogFontFamily;
  for (const char* face : kShellFaces)
    if (g_ascii_strcasecmp(face, typeface) == 0) return win32::kDialogFontFamily;
  return ToUtf8(typeface);
}

void ApplyFont(GtkWidget* toplevel, const DialogFont& font) { win32::SetGtkDialogFont(toplevel, font.family, font.pixels); }

void MeasureFont(GtkWidget* widget, DialogFont* font) {
  // The average width of the 52 letters, rounded as the platform rounds it;
  // the height of a line of the font.
  PangoLayout* layout = gtk_widget_create_pango_layout(widget, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  int width = 0, height = 0;
  pango_layout_get_pixel_size(layout, &width, &height);
  g_object_unref(layout);
  if (width > 0) font->baseX = (width / 26 + 1) / 2;
  if (height > 0) font->baseY = height;
}

}  // namespace mfc
