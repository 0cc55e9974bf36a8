// The testing interface of the dialogs (afx_testing.h).
#include "afx_testing.h"

#include "mfc_private.h"

namespace mfc {
bool MessageBoxOpen(std::string* text, bool* hasKeyboard);
void EndMessageBoxes();
}  // namespace mfc

namespace afx_testing {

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
  GtkWidget* label = w && w->widget && w->dialog ? mfc::TextLabel(w->widget) : nullptr;
  if (!label) {
    if (detail) *detail = "no text widget";
    return false;
  }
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
  // The text where the label draws it, in the client area: its ink inside
  // the control's rectangle (GTK clips a label only to its ink, so more
  // would spill over the neighbours) and within the height of the label's
  // room, and its line no wider than that room.
  PangoRectangle ink, logical;
  pango_layout_get_pixel_extents(gtk_label_get_layout(GTK_LABEL(label)), &ink, &logical);
  int layoutX = 0, layoutY = 0, labelX = 0, labelY = 0;
  gtk_label_get_layout_offsets(GTK_LABEL(label), &layoutX, &layoutY);
  GtkAllocation room;
  gtk_widget_get_allocation(label, &room);
  gtk_widget_translate_coordinates(label, w->dialog->client(), 0, 0, &labelX, &labelY);
  int left = labelX + layoutX - room.x + ink.x, top = labelY + layoutY - room.y + ink.y;
  int right = left + ink.width, bottom = top + ink.height;
  bool fits = left >= w->rect.left && top >= w->rect.top && right <= w->rect.right && bottom <= w->rect.bottom &&
              top >= labelY && bottom <= labelY + room.height && logical.width <= room.width;
  if (detail) {
    auto box = [](int x0, int y0, int x1, int y1) {
      return "(" + std::to_string(x0) + "," + std::to_string(y0) + ")-(" + std::to_string(x1) + "," +
             std::to_string(y1) + ")";
    };
    *detail = "ink " + box(left, top, right, bottom) + ", line " + std::to_string(logical.width) + " wide, in label " +
              box(labelX, labelY, labelX + room.width, labelY + room.height) + " and control " +
              box(w->rect.left, w->rect.top, w->rect.right, w->rect.bottom);
  }
  return fits;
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
