// Other programs' top-level windows on the X display, found by title, and
// whether a window manager runs there.
// XCB rather than Xlib: a failed request or a lost server is an answer
// here, never a process exit, and no global error handler is touched.
#include <pthread.h>
#include <signal.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "win32_private.h"

namespace {

struct Connection {
  xcb_connection_t* c = nullptr;
  std::string display;
  int screen = 0;
  xcb_window_t root = 0;
  xcb_atom_t clientList = 0;  // _NET_CLIENT_LIST
  xcb_atom_t netName = 0;     // _NET_WM_NAME
  xcb_atom_t utf8 = 0;        // UTF8_STRING
};

std::mutex g_mutex;
Connection g_x;

// Writing to a server that went away raises SIGPIPE; it must not end the
// program, so it is held back during our requests and then dropped.
class PipeGuard {
 public:
  PipeGuard() {
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    wasPending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe, &old_);
  }
  ~PipeGuard() {
    sigset_t pending;
    sigpending(&pending);
    if (!wasPending_ && sigismember(&pending, SIGPIPE) == 1) {
      sigset_t pipe;
      sigemptyset(&pipe);
      sigaddset(&pipe, SIGPIPE);
      timespec zero = {0, 0};
      sigtimedwait(&pipe, nullptr, &zero);
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  PipeGuard(const PipeGuard&) = delete;
  PipeGuard& operator=(const PipeGuard&) = delete;

 private:
  sigset_t old_;
  bool wasPending_ = false;
};

void Close() {
  if (g_x.c) xcb_disconnect(g_x.c);
  g_x = Connection();
}

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
  xcb_atom_t atom = r ? r->atom : 0;
  free(r);
  return atom;
}

// The connection to the display named by DISPLAY; false without one.
bool Connect() {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) {
    Close();
    return false;
  }
  if (g_x.c && (g_x.display != display || xcb_connection_has_error(g_x.c))) Close();
  if (g_x.c) return true;
  int screen = 0;
  xcb_connection_t* c = xcb_connect(display, &screen);
  if (xcb_connection_has_error(c)) {
    xcb_disconnect(c);
    return false;
  }
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; i < screen && it.rem > 1; ++i) xcb_screen_next(&it);
  if (!it.rem) {
    xcb_disconnect(c);
    return false;
  }
  g_x.c = c;
  g_x.display = display;
  g_x.screen = screen;
  g_x.root = it.data->root;
  g_x.clientList = Atom(c, "_NET_CLIENT_LIST");
  g_x.netName = Atom(c, "_NET_WM_NAME");
  g_x.utf8 = Atom(c, "UTF8_STRING");
  return true;
}

// The managed clients (with a window manager) and the root's children
// (without one, those are the top-level windows).
std::vector<xcb_window_t> TopLevelWindows() {
  xcb_connection_t* c = g_x.c;
  std::vector<xcb_window_t> windows;
  xcb_get_property_cookie_t list = xcb_get_property(c, 0, g_x.root, g_x.clientList, XCB_ATOM_WINDOW, 0, 1 << 16);
  xcb_query_tree_cookie_t tree = xcb_query_tree(c, g_x.root);
  if (xcb_get_property_reply_t* r = xcb_get_property_reply(c, list, nullptr)) {
    if (r->format == 32) {
      auto* ids = static_cast<xcb_window_t*>(xcb_get_property_value(r));
      windows.assign(ids, ids + xcb_get_property_value_length(r) / 4);
    }
    free(r);
  }
  if (xcb_query_tree_reply_t* r = xcb_query_tree_reply(c, tree, nullptr)) {
    xcb_window_t* children = xcb_query_tree_children(r);
    windows.insert(windows.end(), children, children + xcb_query_tree_children_length(r));
    free(r);
  }
  return windows;
}

std::string Latin1ToUtf8(const char* s, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    unsigned char ch = s[i];
    if (ch < 0x80) {
      out.push_back(char(ch));
    } else {
      out.push_back(char(0xC0 | (ch >> 6)));
      out.push_back(char(0x80 | (ch & 0x3F)));
    }
  }
  return out;
}

// Titles compare without regard to ASCII case; other UTF-8 bytes exactly.
bool TitlesEqual(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x += 'a' - 'A';
    if (y >= 'A' && y <= 'Z') y += 'a' - 'A';
    if (x != y) return false;
  }
  return true;
}

// A title from a get_property reply: UTF-8 as it is, other text types as Latin-1.
bool TitleOf(xcb_get_property_reply_t* r, std::string* title) {
  if (!r || r->format != 8 || r->type == XCB_NONE) return false;
  const char* data = static_cast<const char*>(xcb_get_property_value(r));
  size_t n = size_t(xcb_get_property_value_length(r));
  *title = r->type == g_x.utf8 ? std::string(data, n) : Latin1ToUtf8(data, n);
  return true;
}

}  // namespace

namespace win32 {

unsigned long FindX11Window(const std::string& utf8Title) {
  std::lock_guard<std::mutex> lock(g_mutex);
  PipeGuard guard;
  if (!Connect()) return 0;
  xcb_connection_t* c = g_x.c;
  std::vector<xcb_window_t> windows = TopLevelWindows();
  // Both names of every window in one round of requests.
  std::vector<xcb_get_property_cookie_t> net(windows.size()), plain(windows.size());
  for (size_t i = 0; i < windows.size(); ++i) {
    net[i] = xcb_get_property(c, 0, windows[i], g_x.netName, g_x.utf8, 0, 4096);
    plain[i] = xcb_get_property(c, 0, windows[i], XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 4096);
  }
  unsigned long found = 0;
  for (size_t i = 0; i < windows.size(); ++i) {
    xcb_get_property_reply_t* a = xcb_get_property_reply(c, net[i], nullptr);
    xcb_get_property_reply_t* b = xcb_get_property_reply(c, plain[i], nullptr);
    std::string title;
    if (!found && (TitleOf(a, &title) || TitleOf(b, &title)) && TitlesEqual(title, utf8Title)) found = windows[i];
    free(a);
    free(b);
  }
  if (xcb_connection_has_error(c)) Close();
  return found;
}

bool X11WindowExists(unsigned long xid) {
  std::lock_guard<std::mutex> lock(g_mutex);
  PipeGuard guard;
  if (!Connect()) return false;
  xcb_get_window_attributes_reply_t* r =
      xcb_get_window_attributes_reply(g_x.c, xcb_get_window_attributes(g_x.c, xcb_window_t(xid)), nullptr);
  bool exists = r != nullptr;
  free(r);
  if (xcb_connection_has_error(g_x.c)) Close();
  return exists;
}

bool X11WindowManagerRuns() {
  std::lock_guard<std::mutex> lock(g_mutex);
  PipeGuard guard;
  if (!Connect()) return false;
  xcb_connection_t* c = g_x.c;
  // A manager owns the screen's WM_Sn selection, or (the newer convention)
  // the root names a check window that names itself.
  std::string selection = "WM_S" + std::to_string(g_x.screen);
  xcb_get_selection_owner_reply_t* owner =
      xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, Atom(c, selection.c_str())), nullptr);
  bool runs = owner && owner->owner != XCB_NONE;
  free(owner);
  const xcb_atom_t check = Atom(c, "_NET_SUPPORTING_WM_CHECK");
  auto checkWindowOf = [&](xcb_window_t w) -> xcb_window_t {
    xcb_get_property_reply_t* r =
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, check, XCB_ATOM_WINDOW, 0, 1), nullptr);
    xcb_window_t named = 0;
    if (r && r->format == 32 && xcb_get_property_value_length(r) == 4)
      named = *static_cast<xcb_window_t*>(xcb_get_property_value(r));
    free(r);
    return named;
  };
  if (!runs && check) {
    const xcb_window_t named = checkWindowOf(g_x.root);
    runs = named && checkWindowOf(named) == named;
  }
  if (xcb_connection_has_error(c)) Close();
  return runs;
}

void CloseX11() {
  std::lock_guard<std::mutex> lock(g_mutex);
  PipeGuard guard;
  Close();
}

}  // namespace win32
