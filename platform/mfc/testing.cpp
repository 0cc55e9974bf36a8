// The testing interface of the dialogs (afx_testing.h).
#include "afx_testing.h"

#include "mfc_private.h"

namespace mfc {
bool MessageBoxOpen(std::string* text, bool* hasKeyboard);
void EndMessageBoxes();
}  // namespace mfc

namespace afx_testing {
namespace {

GtkWidget* FindLabel(GtkWidget* w) {
  if (GTK_IS_LABEL(w)) return w;
  if (GTK_IS_FRAME(w)) return gtk_frame_get_label_widget(GTK_FRAME(w));
  if (GTK_IS_BIN(w)) {
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(w));
    return child ? FindLabel(child) : nullptr;
  }
  return nullptr;
}

}  // namespace

bool HasKeyboard(CWnd* dialog) {
  auto* d = dynamic_cast<mfc::DialogWindow*>(mfc::Window::From(dialog ? dialog->m_hWnd : nullptr));
  return d && gtk_widget_get_mapped(d->widget) && gtk_window_is_active(d->toplevel()) && mfc::ActiveWindow() == d;
}

bool Drawn(CWnd* dialog) {
  auto* d = dynamic_cast<mfc::DialogWindow*>(mfc::Window::From(dialog ? dialog->m_hWnd : nullptr));
  return d && d->drawn;
}

bool MessageBoxOpen(std::string* text, bool* hasKeyboard) { return mfc::MessageBoxOpen(text, hasKeyboard); }

void EndModalLoops(int result) {
  mfc::EndMessageBoxes();
  for (mfc::Window* w : mfc::ModalStack())
    if (auto* d = dynamic_cast<mfc::DialogWindow*>(w)) d->End(result);
}

bool TextFits(CWnd* control, std::string* detail) {
  mfc::Window* w = mfc::Window::From(control ? control->m_hWnd : nullptr);
  if (w && w->widget && GTK_IS_ENTRY(w->widget)) {
    PangoLayout* layout = gtk_widget_create_pango_layout(w->widget, gtk_entry_get_text(GTK_ENTRY(w->widget)));
    int width = 0, height = 0;
    pango_layout_get_pixel_size(layout, &width, &height);
    g_object_unref(layout);
    GdkRectangle area;
    gtk_entry_get_text_area(GTK_ENTRY(w->widget), &area);
    if (detail)
      *detail = "text " + std::to_string(width) + "x" + std::to_string(height) + " in " + std::to_string(area.width) +
                "x" + std::to_string(area.height);
    return width <= area.width && height <= area.height;
  }
  GtkWidget* label = w && w->widget ? FindLabel(w->widget) : nullptr;
  if (!label) {
    if (detail) *detail = "no text widget";
    return false;
  }
  PangoLayout* layout = gtk_widget_create_pango_layout(label, gtk_label_get_text(GTK_LABEL(label)));
  int width = 0, height = 0;
  pango_layout_get_pixel_size(layout, &width, &height);
  g_object_unref(layout);
  GtkAllocation room;
  gtk_widget_get_allocation(label, &room);
  // The whole control (indicator and text) fits its rectangle, too.
  GtkRequisition minimum;
  gtk_widget_get_preferred_size(w->widget, &minimum, nullptr);
  int rectWidth = w->rect.right - w->rect.left, rectHeight = w->rect.bottom - w->rect.top;
  if (!GTK_IS_LABEL(w->widget) && (minimum.width > rectWidth || minimum.height > rectHeight)) {
    if (detail)
      *detail = "control needs " + std::to_string(minimum.width) + "x" + std::to_string(minimum.height) + " in " +
                std::to_string(rectWidth) + "x" + std::to_string(rectHeight);
    return false;
  }
  // Group boxes clip nothing of their text inside their own width.
  if (GTK_IS_FRAME(w->widget)) room.width = w->rect.right - w->rect.left - 8;
  if (detail)
    *detail = "text " + std::to_string(width) + "x" + std::to_string(height) + " in " + std::to_string(room.width) +
              "x" + std::to_string(room.height);
  return width <= room.width && height <= room.height;
}

std::vector<CWnd*> Controls(CWnd* dialog) {
  std::vector<CWnd*> controls;
  if (auto* d = dynamic_cast<mfc::DialogWindow*>(mfc::Window::From(dialog ? dialog->m_hWnd : nullptr)))
    for (auto& c : d->controls()) controls.push_back(CWnd::FromHandle(c->handle()));
  return controls;
}

void BaseUnits(CWnd* dialog, int* x, int* y) {
  auto* d = dynamic_cast<mfc::DialogWindow*>(mfc::Window::From(dialog ? dialog->m_hWnd : nullptr));
  *x = d ? d->font().baseX : 0;
  *y = d ? d->font().baseY : 0;
}

UINT TimerPeriod(CWnd* window, UINT_PTR id) {
  mfc::Window* w = mfc::Window::From(window ? window->m_hWnd : nullptr);
  if (!w) return 0;
  auto t = w->timers.find(id);
  return t == w->timers.end() ? 0 : t->second.period;
}

}  // namespace afx_testing
