// Dialogs from templates: the top-level window and its controls, the modal
// run, the keyboard interface, and activation as the platform reports it.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "mfc_private.h"

namespace mfc {
namespace {

Window* g_active = nullptr;
// The paint in progress, for CPaintDC.
HWND g_paintWindow = nullptr;
cairo_t* g_paintContext = nullptr;

bool NamesEqual(const char* a, const char* b) { return a && b && g_ascii_strcasecmp(a, b) == 0; }

gboolean OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer data) {
  return static_cast<DialogWindow*>(data)->OnKey(event);
}

gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
  // The window manager's close is the system menu's Close.
  Send(static_cast<DialogWindow*>(data), WM_CLOSE, 0, 0);
  return TRUE;
}

void OnActiveChanged(GObject*, GParamSpec*, gpointer data) { FocusChanged(static_cast<Window*>(data)); }

gboolean OnMapped(GtkWidget* widget, GdkEvent*, gpointer data) {
  // Only a mapped window can take the keyboard; the innermost modal one does.
  if (!ModalStack().empty() && ModalStack().back() == data) Present(widget);
  return FALSE;
}

gboolean OnButtonPress(GtkWidget*, GdkEventButton* event, gpointer data) {
  static_cast<DialogWindow*>(data)->Clicked(nullptr, event);
  return FALSE;
}

gboolean OnClientDraw(GtkWidget*, cairo_t* cr, gpointer data) {
  auto* d = static_cast<DialogWindow*>(data);
  d->drawn = true;
  HWND before = g_paintWindow;
  cairo_t* beforeContext = g_paintContext;
  g_paintWindow = d->handle();
  g_paintContext = cr;
  cairo_save(cr);
  Send(d, WM_PAINT, 0, 0);
  cairo_restore(cr);
  g_paintWindow = before;
  g_paintContext = beforeContext;
  return FALSE;
}

}  // namespace

cairo_t* PaintContext(HWND hwnd) { return hwnd && hwnd == g_paintWindow ? g_paintContext : nullptr; }

// ---- Activation ---------------------------------------------------------------------
std::vector<Window*>& ModalStack() {
  static std::vector<Window*> stack;
  return stack;
}

Window* ActiveWindow() { return g_active; }

static WORD Minimized(Window* w) {
  auto* d = dynamic_cast<DialogWindow*>(w);
  return d && d->minimized() ? 1 : 0;
}

void Activate(Window* w, WORD how) {
  if (w && w->ending) w = nullptr;
  if (w == g_active) return;
  Window* old = g_active;
  g_active = w;
  if (old)
    Send(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, Minimized(old)), reinterpret_cast<LPARAM>(w ? w->handle() : nullptr));
  // The deactivated window's handler may have moved activation on.
  if (w && g_active == w)
    Send(w, WM_ACTIVATE, MAKEWPARAM(how, Minimized(w)), reinterpret_cast<LPARAM>(old ? old->handle() : nullptr));
}

void FocusChanged(Window* w) {
  // A window that is closing moves activation on itself when it has gone.
  if (!w || w->ending) return;
  Window* focused = FocusedWindow();
  if (focused && focused->ending) return;
  // A window under a modal one is disabled: the modal one takes activation.
  Window* top = ModalStack().empty() ? nullptr : ModalStack().back();
  if (focused && top && focused != top && !top->ending) {
    if (top->widget) Present(top->widget);
    focused = top;
  }
  Activate(focused, WA_ACTIVE);
}

void Forget(Window* w) {
  if (g_active == w) g_active = nullptr;
  auto& stack = ModalStack();
  stack.erase(std::remove(stack.begin(), stack.end(), w), stack.end());
}

void Present(GtkWidget* toplevel) { gtk_window_present_with_time(GTK_WINDOW(toplevel), GDK_CURRENT_TIME); }

void RunModalLoop(Window* w, Window* owner) {
  bool ownerEnabled = owner && owner->enabled;
  if (owner) owner->enabled = false;
  ModalStack().push_back(w);
  gtk_window_set_modal(GTK_WINDOW(w->widget), TRUE);
  gtk_widget_show(w->widget);
  Activate(w);
  Present(w->widget);
  while (!w->ending) g_main_context_iteration(nullptr, TRUE);
  // The owner is enabled again and active before this window goes.
  bool ownerAlive = owner && Window::From(owner->handle());
  if (ownerAlive) owner->enabled = ownerEnabled;
  auto& stack = ModalStack();
  stack.erase(std::remove(stack.begin(), stack.end(), w), stack.end());
  Window* next = ownerAlive ? owner : (stack.empty() ? nullptr : stack.back());
  if (next && next->ending) next = nullptr;
  bool wasActive = g_active == w;
  if (wasActive) Activate(next);
  gtk_widget_hide(w->widget);
  if (wasActive && next && next->widget) Present(next->widget);
}

// ---- The dialog window ------------------------------------------------------------
DialogWindow::DialogWindow(CDialog* owner, const AFX_DLGTEMPLATE& t, Window* ownerWindow) : owner_(ownerWindow) {
  object = owner;
  id = t.id;
  style = t.style;
  exStyle = t.exStyle;
  text = t.caption ? t.caption : "";
  Build(t);
}

DialogWindow::~DialogWindow() {
  ending = true;
  // Controls first: their objects let go of them, their signals go.
  controls_.clear();
  Disconnect();
  GtkWidget* w = widget;
  widget = nullptr;
  if (w) gtk_widget_destroy(w);
}

void DialogWindow::Build(const AFX_DLGTEMPLATE& t) {
  widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* win = toplevel();
  GtkStyleContext* style_context = gtk_widget_get_style_context(widget);
  gtk_style_context_add_class(style_context, "mfc-dialog");
  gtk_window_set_title(win, ToUtf8(text).c_str());
  gtk_window_set_resizable(win, FALSE);
  // Without a caption the platform draws no title bar, only the frame.
  bool caption = (t.style & WS_CAPTION) == WS_CAPTION;
  gtk_window_set_decorated(win, caption);
  if (!caption) gtk_style_context_add_class(style_context, (t.style & DS_MODALFRAME) ? "mfc-modalframe" : "mfc-border");
  if (owner_ && owner_->widget) {
    gtk_window_set_transient_for(win, GTK_WINDOW(owner_->widget));
    gtk_window_set_type_hint(win, GDK_WINDOW_TYPE_HINT_DIALOG);
    gtk_window_set_skip_taskbar_hint(win, TRUE);
    gtk_window_set_position(win, GTK_WIN_POS_CENTER_ON_PARENT);
  } else {
    gtk_window_set_position(win, GTK_WIN_POS_CENTER);
  }
  gtk_widget_add_events(widget, GDK_BUTTON_PRESS_MASK | GDK_KEY_PRESS_MASK | GDK_FOCUS_CHANGE_MASK);

  font_.family = FamilyFor(t.typeface);
  font_.metrics = MetricsFamilyFor(t.typeface);
  double dpi = gdk_screen_get_resolution(gdk_screen_get_default());
  if (dpi <= 0) dpi = 96;
  font_.pixels = int((t.pointSize ? t.pointSize : 8) * dpi / 72.0 + 0.5);
  ApplyFont(widget, font_);
  MeasureFont(widget, &font_);

  RECT client = MapDialogUnits(font_, 0, 0, t.cx, t.cy);
  rect = client;
  client_ = NewLayout(client.right, client.bottom);
  gtk_container_add(GTK_CONTAINER(widget), client_);
  gtk_widget_show(client_);

  Window* previous = nullptr;
  Window* groupStart = nullptr;
  for (int i = 0; i < t.itemCount; ++i) {
    const AFX_DLGITEM& item = t.items[i];
    Window* c = nullptr;
    if (NamesEqual(item.className, "BUTTON"))
      c = CreateButton(this, item);
    else if (NamesEqual(item.className, "EDIT"))
      c = CreateEdit(this, item);
    else if (NamesEqual(item.className, "STATIC"))
      c = CreateStatic(this, item);
    else if (NamesEqual(item.className, UPDOWN_CLASS))
      c = CreateUpDown(this, item, previous);
    if (!c) continue;
    controls_.emplace_back(c);
    // A radio group runs from a radio button with WS_GROUP to the next
    // control with WS_GROUP; other controls in between do not end it.
    if (item.style & WS_GROUP) groupStart = nullptr;
    if (IsRadio(c)) {
      if (!groupStart) groupStart = c;
      JoinRadioGroup(c, groupStart);
    }
    if (c->widget) {
      LayoutPut(client_, c->widget, c->rect);
      if (item.style & WS_VISIBLE) gtk_widget_show(c->widget);
      if (item.style & WS_DISABLED) c->SetEnabled(false);
    }
    previous = c;
  }

  Connect(widget, "key-press-event", G_CALLBACK(OnKeyPress));
  Connect(widget, "delete-event", G_CALLBACK(OnDelete));
  Connect(widget, "notify::is-active", G_CALLBACK(OnActiveChanged));
  Connect(widget, "map-event", G_CALLBACK(OnMapped), true);
  Connect(widget, "button-press-event", G_CALLBACK(OnButtonPress));
  Connect(client_, "draw", G_CALLBACK(OnClientDraw));
}

Window* DialogWindow::Control(int controlId) const {
  for (auto& c : controls_)
    if (c->id == controlId) return c.get();
  return nullptr;
}

POINT DialogWindow::ClientOrigin() const {
  POINT p = {0, 0};
  GdkWindow* g = widget ? gtk_widget_get_window(widget) : nullptr;
  if (!g) return p;
  int x = 0, y = 0;
  gdk_window_get_origin(g, &x, &y);
  GtkAllocation a;
  gtk_widget_get_allocation(client_, &a);
  p.x = x + a.x;
  p.y = y + a.y;
  return p;
}

bool DialogWindow::minimized() const {
  GdkWindow* g = widget ? gtk_widget_get_window(widget) : nullptr;
  return g && (gdk_window_get_state(g) & GDK_WINDOW_STATE_ICONIFIED);
}

LRESULT DialogWindow::Native(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SETTEXT:
      Window::Native(message, wParam, lParam);
      gtk_window_set_title(toplevel(), ToUtf8(text).c_str());
      return TRUE;
    case WM_SETICON: {
      int which = wParam == ICON_BIG ? ICON_BIG : ICON_SMALL;
      Icon* old = icons_[which];
      icons_[which] = IconFromHandle(reinterpret_cast<HICON>(lParam));
      GList* list = nullptr;
      for (Icon* icon : icons_)
        if (icon)
          for (GdkPixbuf* p : icon->images) list = g_list_append(list, p);
      gtk_window_set_icon_list(toplevel(), list);
      g_list_free(list);
      return reinterpret_cast<LRESULT>(old);
    }
    case WM_CLOSE: {
      // As the Cancel button, unless that button is there and disabled.
      Window* cancel = Control(IDCANCEL);
      if (!cancel || cancel->enabled)
        Send(this, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel ? cancel->handle() : nullptr));
      return 0;
    }
    default:
      return Window::Native(message, wParam, lParam);
  }
}

void DialogWindow::Command(Window* control, WORD code) {
  Send(this, WM_COMMAND, MAKEWPARAM(control->id, code), reinterpret_cast<LPARAM>(control->handle()));
}

void DialogWindow::Clicked(Window*, GdkEventButton* event) {
  if (event->type != GDK_BUTTON_PRESS || event->button != 1) return;
  POINT o = ClientOrigin();
  int x = int(event->x_root) - o.x, y = int(event->y_root) - o.y;
  Send(this, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
}

bool DialogWindow::OnKey(GdkEventKey* event) {
  if (event->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK)) return false;
  GtkWidget* focus = gtk_window_get_focus(toplevel());
  switch (event->keyval) {
    case GDK_KEY_Escape: {
      Window* cancel = Control(IDCANCEL);
      if (!cancel || cancel->enabled)
        Send(this, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel ? cancel->handle() : nullptr));
      return true;
    }
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter: {
      // A push button with the focus is the one Enter presses; otherwise the
      // default button, and a disabled default button takes no Enter.
      for (auto& c : controls_)
        if (IsPushButton(c.get()) && c->widget == focus && c->enabled) {
          Command(c.get(), BN_CLICKED);
          return true;
        }
      Window* def = nullptr;
      for (auto& c : controls_)
        if (IsPushButton(c.get()) && (c->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) def = def ? def : c.get();
      if (!def) def = Control(IDOK);
      if (def && !def->enabled) return true;
      Send(this, WM_COMMAND, MAKEWPARAM(def ? def->id : IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(def ? def->handle() : nullptr));
      return true;
    }
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up:
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down:
      if (Window* updown = ArrowKeyUpDown(this, focus)) {
        bool up = event->keyval == GDK_KEY_Up || event->keyval == GDK_KEY_KP_Up;
        StepUpDown(updown, up ? 1 : -1);
        return true;
      }
      return false;
    default:
      return false;
  }
}

INT_PTR DialogWindow::RunModal() {
  // Ended in its initialisation: never shown.
  if (!ending) RunModalLoop(this, owner_);
  return result_;
}

void DialogWindow::End(int result) {
  result_ = result;
  ending = true;
  g_main_context_wakeup(nullptr);
}

}  // namespace mfc

using mfc::DialogWindow;
using mfc::Window;

// ---- CDialog -----------------------------------------------------------------------
IMPLEMENT_DYNAMIC(CDialog, CWnd)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
ON_COMMAND(IDOK, OnOK)
ON_COMMAND(IDCANCEL, OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd) : m_nIDHelp(nIDTemplate), m_pParentWnd(pParentWnd) {}

CDialog::~CDialog() { delete dynamic_cast<DialogWindow*>(Window::From(m_hWnd)); }

INT_PTR CDialog::DoModal() {
  if (m_hWnd) return -1;
  if (!mfc::EnsureGtk()) {
    std::fprintf(stderr, "No display: the dialog cannot be shown.\n");
    return -1;
  }
  const AFX_DLGTEMPLATE* t = mfc::FindDialogTemplate(m_nIDHelp);
  if (!t) return -1;
  Window* owner = m_pParentWnd ? Window::From(m_pParentWnd->m_hWnd) : nullptr;
  if (!owner && !mfc::ModalStack().empty()) owner = mfc::ModalStack().back();
  auto* d = new DialogWindow(this, *t, owner);
  m_hWnd = d->handle();
  if (OnInitDialog()) {
    // The first control that takes the keyboard with Tab has the focus.
    for (auto& c : d->controls())
      if ((c->style & WS_TABSTOP) && c->enabled && c->widget && gtk_widget_get_can_focus(c->widget)) {
        gtk_widget_grab_focus(c->widget);
        break;
      }
  }
  INT_PTR result = d->RunModal();
  delete d;
  m_hWnd = nullptr;
  return result;
}

void CDialog::EndDialog(int nResult) {
  if (auto* d = dynamic_cast<DialogWindow*>(Window::From(m_hWnd))) d->End(nResult);
}

BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

void CDialog::OnOK() {
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }
