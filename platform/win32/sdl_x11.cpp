// Our own windows on SDL's X connection.
#include <SDL.h>

#include "win32_private.h"

// After our headers: Xlib's names would clash with the layer's.
#include <SDL_syswm.h>

namespace win32 {
namespace {

Bool IsGeometryOf(Display*, XEvent* e, XPointer window) {
  return e->type == ConfigureNotify && e->xconfigure.window == *reinterpret_cast<::Window*>(window);
}

}  // namespace

void StopGeometryEvents(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  Display* display = info.info.x11.display;
  ::Window xid = info.info.x11.window;
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, xid, &attributes)) return;
  XSelectInput(display, xid, attributes.your_event_mask & ~StructureNotifyMask);
  // What the server sent before it took the change is all here after the
  // sync; the late geometry goes, the rest stays for SDL.
  XSync(display, False);
  XEvent e;
  while (XCheckIfEvent(display, &e, IsGeometryOf, reinterpret_cast<XPointer>(&xid))) {
  }
}

}  // namespace win32
