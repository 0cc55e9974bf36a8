// The dialog font and dialog units: a template's rectangles are in units of
// a quarter of the font's average character width and an eighth of its
// height, measured the way the platform documents it on the face the
// template was designed with; the texts are drawn in a face that has the
// programs' Chinese glyphs.
#include <algorithm>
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

namespace {

// The shell's dialog faces are Latin faces of about the same metrics; a
// face metric-compatible with the common Windows sans-serif stands for them,
// so that a template's rectangles come out the size they were drawn at.
const char kShellMetricsFamily[] = "Liberation Sans";

bool IsShellFace(const char* typeface) {
  static const char* const kShellFaces[] = {"MS Shell Dlg", "MS Shell Dlg 2", "MS Sans Serif", "System"};
  for (const char* face : kShellFaces)
    if (g_ascii_strcasecmp(face, typeface) == 0) return true;
  return false;
}

bool IsChineseDialogFace(const char* typeface) {
  return g_ascii_strcasecmp("SimSun", typeface) == 0 ||
         std::strcmp("\xcb\xce\xcc\xe5" /* SimSun's own name, GBK */, typeface) == 0;
}

// Glyphs of running text: Latin letters and digits with their ascenders and
// descenders, and ideographs and full-width punctuation that fill the
// ideographic em box.
const char kInkSample[] = u8"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789国颠鼠體，：";

}  // namespace

std::string FamilyFor(const char* typeface) {
  // The shell's dialog faces stand for the system's dialog font, which has
  // to carry the programs' Chinese texts: a CJK font installed by setup.
  if (!typeface || !*typeface || IsShellFace(typeface) || IsChineseDialogFace(typeface))
    return win32::kDialogFontFamily;
  return ToUtf8(typeface);
}

std::string MetricsFamilyFor(const char* typeface) {
  if (!typeface || !*typeface || IsShellFace(typeface)) return kShellMetricsFamily;
  return FamilyFor(typeface);
}

void ApplyFont(GtkWidget* toplevel, const DialogFont& font) { win32::SetGtkDialogFont(toplevel, font.family, font.pixels); }

void MeasureFont(GtkWidget* widget, DialogFont* font) {
  // Base units: the average width of the 52 letters, rounded as the
  // platform rounds it, and the height of a line, in the metrics face.
  PangoLayout* layout = gtk_widget_create_pango_layout(widget, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  PangoFontDescription* face = pango_font_description_new();
  pango_font_description_set_family(face, (font->metrics.empty() ? font->family : font->metrics).c_str());
  pango_font_description_set_absolute_size(face, font->pixels * PANGO_SCALE);
  pango_layout_set_font_description(layout, face);
  pango_font_description_free(face);
  int width = 0, height = 0;
  pango_layout_get_pixel_size(layout, &width, &height);
  g_object_unref(layout);
  if (width > 0) font->baseX = (width / 26 + 1) / 2;
  if (height > 0) font->baseY = height;

  // Line height: a CJK face's ascent and descent leave room above and below
  // its glyphs that a line of the Latin face has not, and controls one such
  // line high have no room for it. A line of text keeps just the height of
  // its glyphs' ink. Pango centres a shorter line on the face's own: the
  // shortest line so centred that holds the ink above and below the baseline.
  layout = gtk_widget_create_pango_layout(widget, kInkSample);
  PangoRectangle ink, logical;
  pango_layout_get_extents(layout, &ink, &logical);
  int ascent = pango_layout_get_baseline(layout) - logical.y;
  int inkAbove = pango_layout_get_baseline(layout) - ink.y;
  int inkBelow = ink.y + ink.height - pango_layout_get_baseline(layout);
  g_object_unref(layout);
  int line = std::max(logical.height - 2 * (ascent - inkAbove), 2 * (ascent + inkBelow) - logical.height);
  line = PANGO_PIXELS_CEIL(line);
  font->lineHeight = line > 0 && line < PANGO_PIXELS_CEIL(logical.height) ? line : 0;
}

GtkWidget* TextLabel(GtkWidget* control) {
  if (!control) return nullptr;
  if (GTK_IS_LABEL(control)) return control;
  if (GTK_IS_FRAME(control)) return gtk_frame_get_label_widget(GTK_FRAME(control));
  if (GTK_IS_BIN(control)) return TextLabel(gtk_bin_get_child(GTK_BIN(control)));
  return nullptr;
}

void ApplyLineHeight(GtkWidget* control, const DialogFont& font) {
  GtkWidget* label = TextLabel(control);
  if (!label || font.lineHeight <= 0) return;
  PangoAttrList* attributes = pango_attr_list_new();
  pango_attr_list_insert(attributes, pango_attr_line_height_new_absolute(font.lineHeight * PANGO_SCALE));
  gtk_label_set_attributes(GTK_LABEL(label), attributes);
  pango_attr_list_unref(attributes);
}

}  // namespace mfc
