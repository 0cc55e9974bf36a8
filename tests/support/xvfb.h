// A private X server for tests of real windows, and the few X11 queries
// those tests make of the windows a program opens.
#pragma once

#include <string>

struct _XDisplay;

namespace testsupport {

// How long a server or a window manager may take to come up: a loaded
// machine may take tens of seconds, and one that starts at once is not held
// back by it, as the waits end on the program's own signal.
constexpr int kXStartSeconds = 180;

class Xvfb {
 public:
  // Starts Xvfb with one screen of the given size and waits until it has
  // told its display number; Available() tells whether it runs.
  Xvfb(int width = 1024, int height = 768);
  ~Xvfb();
  bool Available() const { return pid_ > 0 && !display_.empty(); }
  const std::string& Display() const { return display_; }
  // Why the server is not available, for a test's failure; "" when it is.
  const std::string& Why() const { return why_; }

 private:
  int pid_ = -1;
  std::string display_;
  std::string why_;
};

// Adds a mode of this size (60 Hz) to the modes the server's output offers,
// as xrandr's --newmode and --addmode do; the server (started with
// -noreset) keeps it while it runs. Why it could not, or "".
std::string AddOutputMode(const std::string& display, int width, int height);

// A display name that no X server answers to: a number with no server's
// socket, far above those Xvfb takes for the tests.
std::string DisplayWithoutServer();

// A window manager (openbox) on a display, for tests of what a program does
// where one runs. Available() once it manages the screen; it ends with the
// object, or with the test program.
class WindowManager {
 public:
  explicit WindowManager(const std::string& display);
  ~WindowManager();
  bool Available() const { return ready_; }
  // Why it did not take the screen; "" when it did.
  const std::string& Why() const { return why_; }

 private:
  int pid_ = -1;
  bool ready_ = false;
  std::string why_;
};

struct XWindowInfo {
  unsigned long id = 0;
  int width = 0;
  int height = 0;
};

// Looks for a top-level window with this UTF-8 title on the display.
bool FindXWindow(const std::string& display, const std::string& title, XWindowInfo* info);
// Whether the screen shows a picture: more colours than an empty screen
// (black, or the server's two-colour root pattern) has.
bool ScreenShowsPicture(const std::string& display);
// Asks the window to close, as a window manager does (WM_DELETE_WINDOW).
bool RequestXWindowClose(const std::string& display, unsigned long window);
// Waits until a window just mapped is viewable (shown on the screen, as it
// is at once without a window manager); false when it never becomes so.
bool WaitUntilViewable(::_XDisplay* display, unsigned long window);

// While it lives, a failed request on the display is no reason to end the
// test program: the windows looked at belong to another program, which may
// destroy them at any moment, and the requests' results tell of the
// failure. Requests still on their way are answered before it ends.
class IgnoreXErrors {
 public:
  explicit IgnoreXErrors(::_XDisplay* display);
  ~IgnoreXErrors();
  IgnoreXErrors(const IgnoreXErrors&) = delete;
  IgnoreXErrors& operator=(const IgnoreXErrors&) = delete;

 private:
  ::_XDisplay* display_;
  void (*previous_)();  // the handler before, as a plain function pointer
};

}  // namespace testsupport
