#include "xvfb.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace testsupport {

namespace {

// Starts a program that ends with the test program, also when that one is
// killed or aborts (an X server left behind would hold the test's output
// open); its output goes nowhere. DISPLAY names display when one is given.
pid_t StartTied(std::vector<std::string> args, const std::string& display = "") {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, 1), dup2(null, 2);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  return pid > 0 ? pid : -1;
}

void EndTied(int pid) {
  if (pid > 0) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
}

}  // namespace

Xvfb::Xvfb(int width, int height) {
  int fds[2];
  if (pipe(fds) != 0) return;
  // The server keeps only the end it writes its display number to.
  fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  pid_ = StartTied({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten", "tcp",
                    "-noreset"});
  close(fds[1]);
  if (pid_ > 0) {
    std::string number;
    pollfd p = {fds[0], POLLIN, 0};
    char c;
    while (poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    if (!number.empty()) display_ = ":" + number;
  }
  close(fds[0]);
}

Xvfb::~Xvfb() { EndTied(pid_); }

namespace {

// Whether a window manager has taken the screen: it owns the WM_Sn
// selection and names its check window on the root (the last of its
// start-up steps).
bool Managed(::Display* dpy) {
  const std::string selection = "WM_S" + std::to_string(DefaultScreen(dpy));
  if (XGetSelectionOwner(dpy, XInternAtom(dpy, selection.c_str(), False)) == None) return false;
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  bool named = false;
  if (XGetWindowProperty(dpy, DefaultRootWindow(dpy), XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", False), 0, 1,
                         False, XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
      data) {
    named = format == 32 && count == 1;
    XFree(data);
  }
  return named;
}

}  // namespace

WindowManager::WindowManager(const std::string& display) {
  ::Display* dpy = XOpenDisplay(display.c_str());
  if (!dpy) return;
  pid_ = StartTied({"openbox", "--sm-disable"}, display);
  for (int i = 0; pid_ > 0 && i < 2000 && !ready_; ++i) {
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      break;
    }
    ready_ = Managed(dpy);
    if (!ready_) usleep(5000);
  }
  XCloseDisplay(dpy);
}

WindowManager::~WindowManager() { EndTied(pid_); }

namespace {

std::string TitleOf(::Display* dpy, Window w) {
  Atom netName = XInternAtom(dpy, "_NET_WM_NAME", False);
  Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  std::string title;
  if (XGetWindowProperty(dpy, w, netName, 0, 1024, False, utf8, &type, &format, &count, &after, &data) == Success &&
      data) {
    title.assign(reinterpret_cast<char*>(data), count);
    XFree(data);
    return title;
  }
  char* name = nullptr;
  if (XFetchName(dpy, w, &name) && name) {
    title = name;
    XFree(name);
  }
  return title;
}

// Top-level windows and their direct children (a reparenting manager would
// put the client one level down).
bool Search(::Display* dpy, Window w, const std::string& title, int depth, Window* found) {
  if (depth > 0 && TitleOf(dpy, w) == title) {
    *found = w;
    return true;
  }
  if (depth >= 2) return false;
  Window root, parent, *children = nullptr;
  unsigned int n = 0;
  if (!XQueryTree(dpy, w, &root, &parent, &children, &n)) return false;
  bool ok = false;
  for (unsigned int i = 0; i < n && !ok; ++i) ok = Search(dpy, children[i], title, depth + 1, found);
  if (children) XFree(children);
  return ok;
}

}  // namespace

bool FindXWindow(const std::string& display, const std::string& title, XWindowInfo* info) {
  ::Display* dpy = XOpenDisplay(display.c_str());
  if (!dpy) return false;
  Window found = 0;
  bool ok = Search(dpy, DefaultRootWindow(dpy), title, 0, &found);
  if (ok && info) {
    XWindowAttributes attrs;
    XGetWindowAttributes(dpy, found, &attrs);
    info->id = found;
    info->width = attrs.width;
    info->height = attrs.height;
  }
  XCloseDisplay(dpy);
  return ok;
}

bool WaitUntilViewable(::Display* dpy, unsigned long window) {
  for (int i = 0; i < 4000; ++i) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(dpy, window, &a)) return false;
    if (a.map_state == IsViewable) return true;
    usleep(5000);
  }
  return false;
}

bool RequestXWindowClose(const std::string& display, unsigned long window) {
  ::Display* dpy = XOpenDisplay(display.c_str());
  if (!dpy) return false;
  XEvent ev = {};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = window;
  ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
  ev.xclient.data.l[1] = CurrentTime;
  Status s = XSendEvent(dpy, window, False, NoEventMask, &ev);
  XFlush(dpy);
  XCloseDisplay(dpy);
  return s != 0;
}

}  // namespace testsupport
