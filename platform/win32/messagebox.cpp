// Message boxes as GTK message dialogs in the dialog font; without a
// display (or when a test asks for it with PLATFORM_MESSAGEBOX=stderr) the
// text goes to standard error and the box answers with its default button
// at once. (SDL's own box draws with the X server's core fonts, which show
// Chinese as junk.)
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dialog_font.h"
#include "win32_bridge.h"
#include "win32_private.h"

namespace {

struct ButtonSet {
  int answers[3];
  const char* labels[3];
  int count;
  int escape;  // the answer when the box is closed without a button
};

ButtonSet ButtonsOf(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
      return {{IDOK, IDCANCEL}, {"OK", "Cancel"}, 2, IDCANCEL};
    case MB_ABORTRETRYIGNORE:
      return {{IDABORT, IDRETRY, IDIGNORE}, {"Abort", "Retry", "Ignore"}, 3, IDABORT};
    case MB_YESNOCANCEL:
      return {{IDYES, IDNO, IDCANCEL}, {"Yes", "No", "Cancel"}, 3, IDCANCEL};
    case MB_YESNO:
      return {{IDYES, IDNO}, {"Yes", "No"}, 2, IDNO};
    case MB_RETRYCANCEL:
      return {{IDRETRY, IDCANCEL}, {"Retry", "Cancel"}, 2, IDCANCEL};
    case MB_CANCELTRYCONTINUE:
      return {{IDCANCEL, IDTRYAGAIN, IDCONTINUE}, {"Cancel", "Try Again", "Continue"}, 3, IDCANCEL};
    default:
      return {{IDOK}, {"OK"}, 1, IDOK};
  }
}

int DefaultIndex(UINT type, const ButtonSet& set) {
  int index = int((type & MB_DEFMASK) >> 8);
  return index < set.count ? index : 0;
}

bool EnsureGtk() {
  if (gdk_display_get_default()) return true;  // started already (the launcher's dialogs)
  // GTK starts once a process: after a start that found no display, boxes
  // go to standard error.
  static bool s_bTried = false;
  if (s_bTried) return false;
  s_bTried = true;
  // The program keeps the C locale it runs in: its numbers and files do
  // not change form because a box was shown.
  gtk_disable_setlocale();
  return gtk_init_check(nullptr, nullptr);
}

gboolean OnMapped(GtkWidget* box, GdkEvent*, gpointer) {
  // The box takes the keyboard, also without a window manager.
  gtk_window_present_with_time(GTK_WINDOW(box), GDK_CURRENT_TIME);
  return FALSE;
}

// Shows the box and runs it until answered; false when GTK cannot start.
bool RunGtkBox(const std::string& text, const std::string& caption, UINT type, const ButtonSet& set, int preferred,
               int* answer) {
  if (!EnsureGtk()) return false;
  const auto kind = GtkMessageType(win32::GtkMessageKind(type));
  // The owner is an SDL window, which GTK cannot stack under: the box is
  // modal to the program and stays above its windows.
  GtkWidget* box = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, kind, GTK_BUTTONS_NONE, "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(box), caption.c_str());
  gtk_window_set_position(GTK_WINDOW(box), GTK_WIN_POS_CENTER);
  gtk_window_set_keep_above(GTK_WINDOW(box), TRUE);
  for (int i = 0; i < set.count; ++i) gtk_dialog_add_button(GTK_DIALOG(box), set.labels[i], set.answers[i]);
  gtk_dialog_set_default_response(GTK_DIALOG(box), set.answers[preferred]);
  gtk_widget_grab_focus(gtk_dialog_get_widget_for_response(GTK_DIALOG(box), set.answers[preferred]));
  platform_ui::UseDialogFont(box);
  g_signal_connect_after(box, "map-event", G_CALLBACK(OnMapped), nullptr);
  const int response = gtk_dialog_run(GTK_DIALOG(box));
  gtk_widget_destroy(box);
  gdk_display_flush(gdk_display_get_default());
  // Esc and the window's close give the box's escape answer.
  *answer = response > 0 ? response : set.escape;
  return true;
}

}  // namespace

namespace win32 {

bool MessageBoxToStandardError() {
  const char* mode = std::getenv("PLATFORM_MESSAGEBOX");
  return (mode && std::strcmp(mode, "stderr") == 0) || !HasDisplay();
}

int GtkMessageKind(UINT type) {
  switch (type & MB_ICONMASK) {
    case MB_ICONHAND:
      return GTK_MESSAGE_ERROR;
    case MB_ICONEXCLAMATION:
      return GTK_MESSAGE_WARNING;
    case MB_ICONQUESTION:
      return GTK_MESSAGE_QUESTION;
    default:
      return GTK_MESSAGE_INFO;
  }
}

void SetGtkDialogFont(GtkWidget* toplevel, const std::string& family, int pixels) {
  std::string css = "* { font-family: \"" + family + "\"; font-size: " + std::to_string(pixels) + "px; }";
  GtkCssProvider* provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(provider, css.c_str(), -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(toplevel), GTK_STYLE_PROVIDER(provider),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  g_object_unref(provider);
}

}  // namespace win32

void platform_ui::UseDialogFont(GtkWidget* toplevel) {
  win32::SetGtkDialogFont(toplevel, win32::kDialogFontFamily, win32::kDialogFontPixels);
}

int WINAPI MessageBoxA(HWND, LPCSTR lpText, LPCSTR lpCaption, UINT uType) {
  std::string text = win32::GbkToUtf8(lpText ? lpText : "");
  std::string caption = win32::GbkToUtf8(lpCaption ? lpCaption : "Error");
  ButtonSet set = ButtonsOf(uType);
  int preferred = DefaultIndex(uType, set);
  int answer = 0;
  if (!win32::MessageBoxToStandardError() && RunGtkBox(text, caption, uType, set, preferred, &answer)) return answer;
  // No box could be shown: the text still reaches a person.
  std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
  std::fflush(stderr);
  return set.answers[preferred];
}
