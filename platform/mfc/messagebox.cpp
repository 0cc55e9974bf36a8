// CWnd::MessageBox: a GTK message dialog in the dialogs' font, modal to the
// window; where the platform's boxes go to standard error, so does this one.
#include "mfc_private.h"
#include "win32_bridge.h"

namespace mfc {
namespace {

class MessageBoxWindow : public Window {
 public:
  MessageBoxWindow(Window* owner, const char* text, const char* caption, UINT type) {
    const auto kind = GtkMessageType(win32::GtkMessageKind(type));
    GtkWindow* parent = owner && owner->widget ? GTK_WINDOW(owner->widget) : nullptr;
    std::string body = ToUtf8(text ? text : "");
    widget = gtk_message_dialog_new(parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), kind,
                                    GTK_BUTTONS_OK, "%s", body.c_str());
    this->text = text ? text : "";
    gtk_window_set_title(GTK_WINDOW(widget), ToUtf8(caption ? caption : "Error").c_str());
    gtk_style_context_add_class(gtk_widget_get_style_context(widget), "mfc-dialog");
    auto* d = dynamic_cast<DialogWindow*>(owner);
    DialogFont font;
    if (d) {
      font = d->font();
    } else {
      font.family = FamilyFor(nullptr);
    }
    ApplyFont(widget, font);
    Connect(widget, "response", G_CALLBACK(OnResponse));
    Connect(widget, "delete-event", G_CALLBACK(OnDelete));
    Connect(widget, "notify::is-active", G_CALLBACK(OnActiveChanged));
    Connect(widget, "map-event", G_CALLBACK(OnMapped), true);
  }
  ~MessageBoxWindow() override {
    ending = true;
    Disconnect();
    GtkWidget* w = widget;
    widget = nullptr;
    if (w) gtk_widget_destroy(w);
  }

  static void OnResponse(GtkDialog*, gint, gpointer data) {
    // OK, Esc and the window's close all answer OK.
    static_cast<MessageBoxWindow*>(data)->ending = true;
  }
  // The box is this object's to destroy.
  static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
    static_cast<MessageBoxWindow*>(data)->ending = true;
    return TRUE;
  }
  static void OnActiveChanged(GObject*, GParamSpec*, gpointer data) { FocusChanged(static_cast<Window*>(data)); }
  static gboolean OnMapped(GtkWidget* w, GdkEvent*, gpointer) {
    Present(w);
    return FALSE;
  }
};

}  // namespace

bool MessageBoxOpen(std::string* text, bool* hasKeyboard) {
  for (Window* w : ModalStack())
    if (auto* box = dynamic_cast<MessageBoxWindow*>(w)) {
      if (text) *text = ToUtf8(box->text);
      if (hasKeyboard)
        *hasKeyboard = gtk_widget_get_mapped(box->widget) && gtk_window_is_active(GTK_WINDOW(box->widget));
      return true;
    }
  return false;
}

void EndMessageBoxes() {
  for (Window* w : ModalStack())
    if (auto* box = dynamic_cast<MessageBoxWindow*>(w)) box->ending = true;
  g_main_context_wakeup(nullptr);
}

int RunMessageBox(Window* owner, const char* text, const char* caption, UINT type) {
  MessageBoxWindow box(owner, text, caption, type);
  RunModalLoop(&box, owner);
  return IDOK;
}

}  // namespace mfc

int CWnd::MessageBox(LPCSTR lpszText, LPCSTR lpszCaption, UINT nType) {
  // Only OK boxes are asked for; any other kind goes to the platform's box.
  if (win32::MessageBoxToStandardError() || (nType & MB_TYPEMASK) != MB_OK || !mfc::EnsureGtk())
    return ::MessageBoxA(nullptr, lpszText, lpszCaption, nType);
  return mfc::RunMessageBox(mfc::Window::From(m_hWnd), lpszText, lpszCaption, nType);
}
