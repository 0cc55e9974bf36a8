// The standard controls as GTK widgets: buttons (push, check, radio, group
// box), edits, statics (text, icon, bitmap) and the up-down control.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "mfc_private.h"

namespace mfc {
namespace {

// Changes the layer makes itself send no notifications.
int g_programmatic = 0;
struct Programmatic {
  Programmatic() { ++g_programmatic; }
  ~Programmatic() { --g_programmatic; }
};

enum class ButtonKind { Push, Check, Radio, Group };

ButtonKind KindOf(DWORD style) {
  switch (style & BS_TYPEMASK) {
    case BS_AUTOCHECKBOX:
      return ButtonKind::Check;
    case BS_AUTORADIOBUTTON:
      return ButtonKind::Radio;
    case BS_GROUPBOX:
      return ButtonKind::Group;
    default:
      return ButtonKind::Push;
  }
}

RECT ItemRect(DialogWindow* dialog, const AFX_DLGITEM& item) {
  return MapDialogUnits(dialog->font(), item.x, item.y, item.cx, item.cy);
}

void InitWindow(Window* w, DialogWindow* dialog, const AFX_DLGITEM& item) {
  w->dialog = dialog;
  w->id = item.id;
  w->style = item.style;
  w->exStyle = item.exStyle;
  w->text = item.text ? item.text : "";
  w->rect = ItemRect(dialog, item);
}

class ButtonWindow : public Window {
 public:
  ButtonWindow(DialogWindow* d, const AFX_DLGITEM& item) : kind(KindOf(item.style)) {
    InitWindow(this, d, item);
    std::string label = ToUtf8(text);
    switch (kind) {
      case ButtonKind::Push:
        widget = gtk_button_new_with_label(label.c_str());
        if ((style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) {
          gtk_widget_set_can_default(widget, TRUE);
          gtk_window_set_default(d->toplevel(), widget);
        }
        break;
      case ButtonKind::Check:
        widget = gtk_check_button_new_with_label(label.c_str());
        break;
      case ButtonKind::Radio:
        widget = gtk_radio_button_new_with_label(nullptr, label.c_str());
        break;
      case ButtonKind::Group:
        widget = gtk_frame_new(label.empty() ? nullptr : label.c_str());
        gtk_frame_set_label_align(GTK_FRAME(widget), 0.0f, 0.5f);
        break;
    }
    gtk_style_context_add_class(gtk_widget_get_style_context(widget), "mfc-control");
    PlaceLabel();
    if (kind != ButtonKind::Group) Connect(widget, "clicked", G_CALLBACK(OnClicked));
  }
  ~ButtonWindow() override {
    if (none) gtk_widget_destroy(none);
    if (none) g_object_unref(none);
  }

  // The text as the platform places it: left-aligned in a group box's frame
  // and beside a check box's or radio button's indicator, there centred in
  // the control's height; in the dialog's line height.
  void PlaceLabel() {
    GtkWidget* label = TextLabel(widget);
    if (!label) return;
    if (kind != ButtonKind::Push) gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
    if (kind == ButtonKind::Check || kind == ButtonKind::Radio) gtk_widget_set_valign(label, GTK_ALIGN_CENTER);
    ApplyLineHeight(widget, dialog->font());
  }

  static void OnClicked(GtkButton*, gpointer data) {
    auto* self = static_cast<ButtonWindow*>(data);
    if (g_programmatic) return;
    // Checking one radio button unchecks its partner: only the checked one reports.
    if (self->kind == ButtonKind::Radio && !self->Checked()) return;
    self->dialog->Command(self, BN_CLICKED);
  }

  bool Checked() const {
    return (kind == ButtonKind::Check || kind == ButtonKind::Radio) &&
           gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(widget));
  }

  LRESULT Native(UINT message, WPARAM wParam, LPARAM lParam) override {
    switch (message) {
      case BM_GETCHECK:
        return Checked() ? BST_CHECKED : BST_UNCHECKED;
      case BM_SETCHECK: {
        if (kind != ButtonKind::Check && kind != ButtonKind::Radio) return 0;
        Programmatic quiet;
        bool on = wParam != BST_UNCHECKED;
        if (on)
          gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget), TRUE);
        else if (kind == ButtonKind::Check)
          gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget), FALSE);
        else if (Checked() && groupNone)
          gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(groupNone), TRUE);
        return 0;
      }
      case WM_SETTEXT: {
        Window::Native(message, wParam, lParam);
        std::string label = ToUtf8(text);
        if (kind == ButtonKind::Group)
          gtk_frame_set_label(GTK_FRAME(widget), label.c_str());
        else
          gtk_button_set_label(GTK_BUTTON(widget), label.c_str());
        // A new label may stand in for the old one.
        PlaceLabel();
        return TRUE;
      }
      default:
        return Window::Native(message, wParam, lParam);
    }
  }

  const ButtonKind kind;
  GtkWidget* none = nullptr;       // a group start's hidden member
  GtkWidget* groupNone = nullptr;  // the hidden member of this button's group
};

class EditWindow : public Window {
 public:
  EditWindow(DialogWindow* d, const AFX_DLGITEM& item) {
    InitWindow(this, d, item);
    widget = gtk_entry_new();
    GtkEntry* entry = GTK_ENTRY(widget);
    gtk_entry_set_width_chars(entry, 1);
    gtk_entry_set_has_frame(entry, (style & WS_BORDER) || (exStyle & WS_EX_CLIENTEDGE));
    gtk_editable_set_editable(GTK_EDITABLE(widget), !(style & ES_READONLY));
    gtk_style_context_add_class(gtk_widget_get_style_context(widget), "mfc-control");
    if (style & ES_READONLY) gtk_style_context_add_class(gtk_widget_get_style_context(widget), "mfc-readonly");
    gtk_entry_set_text(entry, ToUtf8(text).c_str());
    if (style & ES_NUMBER) Connect(widget, "insert-text", G_CALLBACK(OnInsert));
  }

  // ES_NUMBER: typing takes digits only.
  static void OnInsert(GtkEditable* editable, const gchar* newText, gint length, gint*, gpointer) {
    if (g_programmatic) return;
    for (gint i = 0; length < 0 ? newText[i] != '\0' : i < length; ++i)
      if (newText[i] < '0' || newText[i] > '9') {
        g_signal_stop_emission_by_name(editable, "insert-text");
        return;
      }
  }

  LRESULT Native(UINT message, WPARAM wParam, LPARAM lParam) override {
    switch (message) {
      case WM_SETTEXT: {
        Window::Native(message, wParam, lParam);
        Programmatic quiet;
        gtk_entry_set_text(GTK_ENTRY(widget), ToUtf8(text).c_str());
        return TRUE;
      }
      case WM_GETTEXT:
      case WM_GETTEXTLENGTH:
        text = FromUtf8(gtk_entry_get_text(GTK_ENTRY(widget)));
        return Window::Native(message, wParam, lParam);
      default:
        return Window::Native(message, wParam, lParam);
    }
  }
};

class StaticWindow : public Window {
 public:
  StaticWindow(DialogWindow* d, const AFX_DLGITEM& item) {
    InitWindow(this, d, item);
    DWORD type = style & SS_TYPEMASK;
    if (type == SS_ICON || type == SS_BITMAP) {
      if (type == SS_ICON) {
        Icon* icon = FindIcon(item.image);
        if (GdkPixbuf* p = icon ? icon->Nearest(GetSystemMetrics(SM_CXICON)) : nullptr) image = GDK_PIXBUF(g_object_ref(p));
      } else {
        image = BitmapPixbuf(item.image);
      }
      // An image static takes the size of its image (and its border).
      int border = (style & SS_SUNKEN) ? 1 : 0;
      if (image) {
        rect.right = rect.left + gdk_pixbuf_get_width(image) + 2 * border;
        rect.bottom = rect.top + gdk_pixbuf_get_height(image) + 2 * border;
      }
      widget = gtk_drawing_area_new();
      Connect(widget, "draw", G_CALLBACK(OnDraw));
    } else {
      widget = gtk_label_new(ToUtf8(text).c_str());
      GtkLabel* label = GTK_LABEL(widget);
      gtk_label_set_xalign(label, 0.0f);
      gtk_label_set_yalign(label, 0.0f);
      gtk_label_set_line_wrap(label, TRUE);
      gtk_label_set_line_wrap_mode(label, PANGO_WRAP_WORD_CHAR);
      ApplyLineHeight(widget, d->font());
    }
    gtk_style_context_add_class(gtk_widget_get_style_context(widget), "mfc-control");
  }
  ~StaticWindow() override {
    if (image) g_object_unref(image);
  }

  static gboolean OnDraw(GtkWidget* w, cairo_t* cr, gpointer data) {
    auto* self = static_cast<StaticWindow*>(data);
    int width = gtk_widget_get_allocated_width(w), height = gtk_widget_get_allocated_height(w);
    int border = (self->style & SS_SUNKEN) ? 1 : 0;
    if (self->image) {
      gdk_cairo_set_source_pixbuf(cr, self->image, border, border);
      cairo_paint(cr);
    }
    if (border) {
      // Half-sunken: shadow above and left, light below and right.
      cairo_set_line_width(cr, 1);
      cairo_set_source_rgb(cr, 0.50, 0.50, 0.50);
      cairo_move_to(cr, 0.5, height - 0.5);
      cairo_line_to(cr, 0.5, 0.5);
      cairo_line_to(cr, width - 0.5, 0.5);
      cairo_stroke(cr);
      cairo_set_source_rgb(cr, 1, 1, 1);
      cairo_move_to(cr, width - 0.5, 0.5);
      cairo_line_to(cr, width - 0.5, height - 0.5);
      cairo_line_to(cr, 0.5, height - 0.5);
      cairo_stroke(cr);
    }
    return FALSE;
  }

  LRESULT Native(UINT message, WPARAM wParam, LPARAM lParam) override {
    LRESULT r = Window::Native(message, wParam, lParam);
    if (message == WM_SETTEXT && GTK_IS_LABEL(widget)) gtk_label_set_text(GTK_LABEL(widget), ToUtf8(text).c_str());
    return r;
  }

  GdkPixbuf* image = nullptr;
};

// The up-down control: two arrow buttons that step the position within
// the range, shown in the buddy edit as a number.
class UpDownWindow : public Window {
 public:
  UpDownWindow(DialogWindow* d, const AFX_DLGITEM& item, Window* previous) {
    InitWindow(this, d, item);
    if ((style & UDS_AUTOBUDDY) && previous) buddy = previous->handle();
    widget = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_set_homogeneous(GTK_BOX(widget), TRUE);
    gtk_style_context_add_class(gtk_widget_get_style_context(widget), "mfc-updown");
    for (int i = 0; i < 2; ++i) {
      GtkWidget* button = gtk_button_new();
      gtk_widget_set_can_focus(button, FALSE);
      GtkWidget* arrow = gtk_drawing_area_new();
      g_object_set_data(G_OBJECT(arrow), "mfc-up", GINT_TO_POINTER(i == 0));
      g_signal_connect(arrow, "draw", G_CALLBACK(DrawArrow), nullptr);
      gtk_container_add(GTK_CONTAINER(button), arrow);
      gtk_box_pack_start(GTK_BOX(widget), button, TRUE, TRUE, 0);
      gtk_widget_show_all(button);
      Connect(button, "button-press-event", G_CALLBACK(i == 0 ? OnUp : OnDown));
    }
  }

  static gboolean DrawArrow(GtkWidget* w, cairo_t* cr, gpointer) {
    int width = gtk_widget_get_allocated_width(w), height = gtk_widget_get_allocated_height(w);
    GdkRGBA color;
    gtk_style_context_get_color(gtk_widget_get_style_context(w), gtk_widget_get_state_flags(w), &color);
    gdk_cairo_set_source_rgba(cr, &color);
    double half = width < 10 ? width / 2.5 : 4;
    double cx = width / 2.0, cy = height / 2.0, rise = half / 2;
    bool up = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(w), "mfc-up"));
    cairo_move_to(cr, cx - half, up ? cy + rise : cy - rise);
    cairo_line_to(cr, cx + half, up ? cy + rise : cy - rise);
    cairo_line_to(cr, cx, up ? cy - rise : cy + rise);
    cairo_close_path(cr);
    cairo_fill(cr);
    return FALSE;
  }

  static gboolean OnUp(GtkWidget*, GdkEventButton* e, gpointer data) {
    if (e->type == GDK_BUTTON_PRESS && e->button == 1) StepUpDown(static_cast<Window*>(data), 1);
    return FALSE;
  }
  static gboolean OnDown(GtkWidget*, GdkEventButton* e, gpointer data) {
    if (e->type == GDK_BUTTON_PRESS && e->button == 1) StepUpDown(static_cast<Window*>(data), -1);
    return FALSE;
  }

  int Clamp(int v) const {
    int lo = lower < upper ? lower : upper, hi = lower < upper ? upper : lower;
    return v < lo ? lo : v > hi ? hi : v;
  }

  // The buddy's number: digits with an optional sign and thousands separators.
  bool BuddyValue(int* value) const {
    Window* b = Window::From(buddy);
    if (!b) return false;
    char buffer[64];
    Send(b, WM_GETTEXT, sizeof buffer, reinterpret_cast<LPARAM>(buffer));
    const char* p = buffer;
    bool negative = *p == '-';
    if (negative) ++p;
    long v = 0;
    int digits = 0;
    for (; *p; ++p) {
      if (*p == ',') continue;
      if (*p < '0' || *p > '9' || v > 100000) return false;
      v = v * 10 + (*p - '0');
      ++digits;
    }
    if (!digits) return false;
    *value = int(negative ? -v : v);
    return true;
  }

  void ShowInBuddy() {
    Window* b = Window::From(buddy);
    if (!b || !(style & UDS_SETBUDDYINT)) return;
    std::string digits = std::to_string(pos < 0 ? -pos : pos);
    if (!(style & UDS_NOTHOUSANDS))
      for (int i = int(digits.size()) - 3; i > 0; i -= 3) digits.insert(size_t(i), ",");
    if (pos < 0) digits.insert(0, "-");
    Send(b, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(digits.c_str()));
  }

  void Step(int direction) {
    int current = pos;
    if (style & UDS_SETBUDDYINT) BuddyValue(&current);
    // With the lower bound above the upper one the arrows turn round.
    int next = current + (lower <= upper ? direction : -direction);
    pos = Clamp(next);
    ShowInBuddy();
  }

  LRESULT Native(UINT message, WPARAM wParam, LPARAM lParam) override {
    switch (message) {
      case UDM_SETRANGE:
        upper = short(LOWORD(lParam));
        lower = short(HIWORD(lParam));
        return 0;
      case UDM_GETRANGE:
        return MAKELONG(upper, lower);
      case UDM_SETPOS: {
        int old = pos;
        pos = Clamp(short(LOWORD(lParam)));
        ShowInBuddy();
        return old;
      }
      case UDM_GETPOS: {
        if (style & UDS_SETBUDDYINT) {
          int v;
          if (!BuddyValue(&v)) return MAKELONG(pos, 1);
          pos = v;
        }
        return MAKELONG(pos, 0);
      }
      case UDM_SETBUDDY: {
        HWND old = buddy;
        buddy = reinterpret_cast<HWND>(wParam);
        return reinterpret_cast<LRESULT>(old);
      }
      case UDM_GETBUDDY:
        return reinterpret_cast<LRESULT>(buddy);
      default:
        return Window::Native(message, wParam, lParam);
    }
  }

  HWND buddy = nullptr;
  // The platform's initial range runs from 100 down to 0.
  short lower = 100;
  short upper = 0;
  int pos = 0;
};

}  // namespace

Window* CreateButton(DialogWindow* d, const AFX_DLGITEM& item) { return new ButtonWindow(d, item); }
Window* CreateEdit(DialogWindow* d, const AFX_DLGITEM& item) { return new EditWindow(d, item); }
Window* CreateStatic(DialogWindow* d, const AFX_DLGITEM& item) { return new StaticWindow(d, item); }
Window* CreateUpDown(DialogWindow* d, const AFX_DLGITEM& item, Window* previous) {
  return new UpDownWindow(d, item, previous);
}

bool IsRadio(const Window* w) {
  auto* b = dynamic_cast<const ButtonWindow*>(w);
  return b && b->kind == ButtonKind::Radio;
}

bool IsPushButton(const Window* w) {
  auto* b = dynamic_cast<const ButtonWindow*>(w);
  return b && b->kind == ButtonKind::Push;
}

void JoinRadioGroup(Window* radio, Window* groupStart) {
  auto* r = static_cast<ButtonWindow*>(radio);
  auto* start = static_cast<ButtonWindow*>(groupStart);
  Programmatic quiet;
  if (r == start) {
    // GTK keeps one member of a group checked: the hidden one stands for none.
    start->none = gtk_radio_button_new_from_widget(GTK_RADIO_BUTTON(start->widget));
    g_object_ref_sink(start->none);
    r->groupNone = start->none;
  } else {
    gtk_radio_button_join_group(GTK_RADIO_BUTTON(r->widget), GTK_RADIO_BUTTON(start->widget));
    r->groupNone = start->none;
  }
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(r->groupNone), TRUE);
}

Window* ArrowKeyUpDown(DialogWindow* dialog, GtkWidget* focus) {
  if (!focus) return nullptr;
  for (auto& c : dialog->controls()) {
    auto* u = dynamic_cast<UpDownWindow*>(c.get());
    if (!u || !(u->style & UDS_ARROWKEYS)) continue;
    Window* b = Window::From(u->buddy);
    if (b && b->widget == focus) return u;
  }
  return nullptr;
}

void StepUpDown(Window* updown, int direction) {
  if (auto* u = dynamic_cast<UpDownWindow*>(updown))
    if (u->enabled) u->Step(direction);
}

}  // namespace mfc

// ---- The control classes --------------------------------------------------------
int CButton::GetCheck() const { return int(mfc::Send(mfc::Window::From(m_hWnd), BM_GETCHECK, 0, 0)); }
void CButton::SetCheck(int nCheck) { SendMessage(BM_SETCHECK, WPARAM(nCheck), 0); }

void CSpinButtonCtrl::SetRange(short nLower, short nUpper) {
  SendMessage(UDM_SETRANGE, 0, MAKELPARAM(nUpper, nLower));
}

void CSpinButtonCtrl::GetRange(int& lower, int& upper) const {
  LRESULT r = mfc::Send(mfc::Window::From(m_hWnd), UDM_GETRANGE, 0, 0);
  lower = short(HIWORD(r));
  upper = short(LOWORD(r));
}

int CSpinButtonCtrl::SetPos(int nPos) { return short(LOWORD(SendMessage(UDM_SETPOS, 0, MAKELPARAM(nPos, 0)))); }

int CSpinButtonCtrl::GetPos() const {
  return int(mfc::Send(mfc::Window::From(m_hWnd), UDM_GETPOS, 0, 0));
}

CWnd* CSpinButtonCtrl::GetBuddy() const {
  return CWnd::FromHandle(reinterpret_cast<HWND>(mfc::Send(mfc::Window::From(m_hWnd), UDM_GETBUDDY, 0, 0)));
}

void WINAPI InitCommonControls(void) { mfc::EnsureGtk(); }
