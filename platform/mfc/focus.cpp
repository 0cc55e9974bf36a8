// Which of our windows has the keyboard, asked of the window system.
#include "mfc_private.h"

// After our headers: Xlib's names would clash with the layer's.
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

namespace mfc {

// The top-level window of ours that has the keyboard now, or null. GTK
// reports focus changes late and in steps (the focus a window loses when
// another one is unmapped comes back when the next one is focused), and
// on a loaded machine its reports lag the window system's by any time: the
// X server is asked, which has carried out our own focus requests by then.
Window* FocusedWindow() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) {
    // Other window systems report focus changes whole.
    for (Window* w : ModalStack())
      if (w->widget && gtk_window_is_active(GTK_WINDOW(w->widget))) return w;
    return nullptr;
  }
  ::Display* x = GDK_DISPLAY_XDISPLAY(display);
  XID root = DefaultRootWindow(x);
  gdk_x11_display_error_trap_push(display);
  XID focus = None;
  int revert = 0;
  XGetInputFocus(x, &focus, &revert);
  if (focus == PointerRoot || focus == root) {
    // The keyboard follows the pointer: the deepest window under it (a
    // window manager's frame holds the top-level window one level down).
    focus = None;
    XID at = root;
    for (int depth = 0; at != None && depth < 16; ++depth) {
      XID rootReturn = None, child = None;
      int rx, ry, wx, wy;
      unsigned int mask;
      if (!XQueryPointer(x, at, &rootReturn, &child, &rx, &ry, &wx, &wy, &mask)) break;
      if (at != root) focus = at;
      at = child;
    }
  }
  Window* found = nullptr;
  // The focus may sit on a window inside a top-level one.
  for (int depth = 0; focus != None && focus != root && depth < 16; ++depth) {
    for (Window* w : ModalStack()) {
      GdkWindow* g = w->widget ? gtk_widget_get_window(w->widget) : nullptr;
      if (g && GDK_IS_X11_WINDOW(g) && GDK_WINDOW_XID(g) == focus) found = w;
    }
    if (found) break;
    XID rootReturn = None, parent = None, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(x, focus, &rootReturn, &parent, &children, &count)) break;
    if (children) XFree(children);
    focus = parent;
  }
  gdk_x11_display_error_trap_pop_ignored(display);
  return found;
}

}  // namespace mfc
