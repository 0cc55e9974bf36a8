#include "xvfb.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace testsupport {

namespace {

// Starts a program that ends with the test program, also when that one is
// killed or aborts (an X server left behind would hold the test's output
// open). Its standard output goes nowhere and its errors to errors (or
// nowhere when that is -1); DISPLAY names display when one is given.
pid_t StartTied(std::vector<std::string> args, const std::string& display = "", int errors = -1) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, 1), dup2(errors >= 0 ? errors : null, 2);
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

// The last line a program wrote to errors (a file of its own), "" if none.
std::string LastLine(FILE* errors) {
  if (!errors) return "";
  std::string text;
  char buffer[4096];
  std::rewind(errors);
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, errors)) > 0;) text.append(buffer, n);
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  const size_t cut = text.rfind('\n');
  return cut == std::string::npos ? text : text.substr(cut + 1);
}

// Why a program started for the tests gave no sign that it was ready within
// the whole wait: it could not be run, it ended, or it still runs (then it
// is ended here). pid is no longer valid afterwards.
std::string NoSign(pid_t pid, const std::string& name, const std::string& sign, FILE* errors = nullptr) {
  if (pid <= 0) return name + " could not be started (no process for it)";
  // A program that closed its end of the pipe is about to end: give it a
  // moment to do so.
  int status = 0;
  pid_t ended = 0;
  for (int i = 0; i < 200 && (ended = waitpid(pid, &status, WNOHANG)) == 0; ++i) usleep(10000);
  std::string why;
  if (ended != pid) {
    EndTied(pid);
    why = name + " gave no " + sign + " within " + std::to_string(kXStartSeconds) + " s";
  } else if (WIFEXITED(status) && WEXITSTATUS(status) == 127) {
    why = name + " could not be run (is it installed? scripts/setup.sh installs it)";
  } else if (WIFEXITED(status)) {
    why = name + " ended with exit code " + std::to_string(WEXITSTATUS(status)) + " before its " + sign;
  } else {
    why = name + " was ended by signal " + std::to_string(WTERMSIG(status)) + " before its " + sign;
  }
  const std::string said = LastLine(errors);
  return said.empty() ? why : why + "; it said: " + said;
}

}  // namespace

Xvfb::Xvfb(int width, int height) {
  int fds[2];
  if (pipe(fds) != 0) {
    why_ = std::string("no pipe for Xvfb's display number: ") + std::strerror(errno);
    return;
  }
  // The server keeps only the end it writes its display number to.
  fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  // Its messages, for the reason when it does not come up.
  FILE* errors = std::tmpfile();
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  const pid_t pid = StartTied({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten",
                               "tcp", "-noreset"},
                              "", errors ? fileno(errors) : -1);
  close(fds[1]);
  // The number comes as one line once the server takes connections; the
  // end of the pipe comes when the server has gone.
  std::string number;
  bool told = false;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kXStartSeconds);
  while (pid > 0 && !told) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
    if (left <= 0) break;
    pollfd p = {fds[0], POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char c;
    const ssize_t got = read(fds[0], &c, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got != 1) break;
    if (c == '\n')
      told = true;
    else
      number += c;
  }
  close(fds[0]);
  if (told && !number.empty()) {
    pid_ = pid;
    display_ = ":" + number;
  } else {
    why_ = NoSign(pid, "Xvfb", "display number", errors);
  }
  if (errors) std::fclose(errors);
}

Xvfb::~Xvfb() { EndTied(pid_); }

std::string AddOutputMode(const std::string& display, int width, int height) {
  ::Display* dpy = XOpenDisplay(display.c_str());
  if (!dpy) return "no connection to the X server " + display;
  std::string why;
  const Window root = DefaultRootWindow(dpy);
  XRRScreenResources* res = XRRGetScreenResources(dpy, root);
  if (!res || res->noutput < 1) {
    why = "the X server " + display + " has no output to add a mode to";
  } else {
    // Blanking as the common timing formulas give it; the rate is what counts.
    const std::string name = std::to_string(width) + "x" + std::to_string(height) + "_test";
    XRRModeInfo mode = {};
    mode.width = unsigned(width);
    mode.height = unsigned(height);
    mode.hSyncStart = unsigned(width + 48);
    mode.hSyncEnd = unsigned(width + 80);
    mode.hTotal = unsigned(width + 160);
    mode.vSyncStart = unsigned(height + 3);
    mode.vSyncEnd = unsigned(height + 7);
    mode.vTotal = unsigned(height + 30);
    mode.dotClock = 60ul * mode.hTotal * mode.vTotal;
    mode.name = const_cast<char*>(name.c_str());
    mode.nameLength = unsigned(name.size());
    IgnoreXErrors ignore(dpy);
    const RRMode id = XRRCreateMode(dpy, root, &mode);
    if (id == None) why = "the X server " + display + " made no mode " + name;
    else XRRAddOutputMode(dpy, res->outputs[0], id);
  }
  if (res) XRRFreeScreenResources(res);
  if (why.empty()) {
    // Added for every client from now on: the output lists it.
    res = XRRGetScreenResources(dpy, root);
    XRROutputInfo* out = res && res->noutput > 0 ? XRRGetOutputInfo(dpy, res, res->outputs[0]) : nullptr;
    bool listed = false;
    for (int i = 0; out && i < out->nmode; ++i)
      for (int j = 0; j < res->nmode; ++j)
        listed = listed || (res->modes[j].id == out->modes[i] && int(res->modes[j].width) == width &&
                            int(res->modes[j].height) == height);
    if (!listed) why = "the X server " + display + " does not list the added mode";
    if (out) XRRFreeOutputInfo(out);
    if (res) XRRFreeScreenResources(res);
  }
  XCloseDisplay(dpy);
  return why;
}

std::string DisplayWithoutServer() {
  for (int n = 4000; n < 5000; ++n) {
    struct stat st;
    const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
    const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
    if (stat(socket.c_str(), &st) != 0 && stat(lock.c_str(), &st) != 0) return ":" + std::to_string(n);
  }
  return ":4999";
}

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
  if (!dpy) {
    why_ = "no connection to the X server " + display + " for the window manager";
    return;
  }
  pid_ = StartTied({"openbox", "--sm-disable"}, display);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kXStartSeconds);
  while (pid_ > 0 && !ready_ && std::chrono::steady_clock::now() < end) {
    // Ended (looked at, not reaped: the reason is read below).
    siginfo_t info = {};
    if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_) break;
    ready_ = Managed(dpy);
    if (!ready_) usleep(5000);
  }
  XCloseDisplay(dpy);
  if (!ready_) {
    why_ = NoSign(pid_, "openbox", "sign of managing the screen");
    pid_ = -1;
  }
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

namespace {
using ErrorHandler = int (*)(::Display*, XErrorEvent*);
}

IgnoreXErrors::IgnoreXErrors(::Display* display)
    : display_(display),
      previous_(reinterpret_cast<void (*)()>(XSetErrorHandler([](::Display*, XErrorEvent*) { return 0; }))) {}

IgnoreXErrors::~IgnoreXErrors() {
  XSync(display_, False);
  XSetErrorHandler(reinterpret_cast<ErrorHandler>(previous_));
}

bool FindXWindow(const std::string& display, const std::string& title, XWindowInfo* info) {
  ::Display* dpy = XOpenDisplay(display.c_str());
  if (!dpy) return false;
  bool ok = false;
  {
    IgnoreXErrors ignore(dpy);
    Window found = 0;
    XWindowAttributes attrs;
    ok = Search(dpy, DefaultRootWindow(dpy), title, 0, &found) && XGetWindowAttributes(dpy, found, &attrs);
    if (ok && info) {
      info->id = found;
      info->width = attrs.width;
      info->height = attrs.height;
    }
  }
  XCloseDisplay(dpy);
  return ok;
}

bool ScreenShowsPicture(const std::string& display) {
  ::Display* dpy = XOpenDisplay(display.c_str());
  if (!dpy) return false;
  const int width = DisplayWidth(dpy, DefaultScreen(dpy)), height = DisplayHeight(dpy, DefaultScreen(dpy));
  XImage* image = XGetImage(dpy, DefaultRootWindow(dpy), 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
  std::vector<unsigned long> colours;
  if (image) {
    for (int y = 0; y < height && colours.size() < 3; y += 8)
      for (int x = 0; x < width && colours.size() < 3; x += 8) {
        const unsigned long c = XGetPixel(image, x, y) & 0xffffff;
        if (std::find(colours.begin(), colours.end(), c) == colours.end()) colours.push_back(c);
      }
    XDestroyImage(image);
  }
  XCloseDisplay(dpy);
  return colours.size() >= 3;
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
