// Driving real windows in tests: a private X server shared by the test
// program, input through the server's XTest extension (the events a person's
// mouse and keyboard make), and scripts of steps that run from the GLib main
// loop, which the dialogs' modal loops iterate.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "xvfb.h"

struct _XDisplay;

namespace testsupport {

// One Xvfb for the whole test program, started on first use; DISPLAY names
// it from then on. GTK can open only one display per process.
const Xvfb& SharedXvfb();

// Whom the input goes to: a window of this program, whose handling of it
// UiScript waits for before its next step, or another program's.
enum class InputTarget { ThisProgram, OtherProgram };

class XInput {
 public:
  explicit XInput(InputTarget target = InputTarget::ThisProgram);  // on DISPLAY
  ~XInput();
  XInput(const XInput&) = delete;
  XInput& operator=(const XInput&) = delete;
  bool Available() const { return display_ != nullptr; }

  void Click(int x, int y);  // left button at a screen position
  void Key(const char* keysymName);  // press and release, e.g. "Return", "Escape", "Down"
  // Gives the keyboard to a window of another program (one made here), as
  // switching to it would; ReturnFocus gives it back to where it was.
  void TakeFocus();
  void ReturnFocus();

 private:
  void Sent();
  ::_XDisplay* display_ = nullptr;
  InputTarget target_;
  unsigned long other_ = 0;
  unsigned long previous_ = 0;
};

class UiScript {
 public:
  // Long enough for a loaded machine: a wait that holds ends at once.
  static constexpr int kWaitMs = 20000;

  UiScript();
  ~UiScript();
  UiScript(const UiScript&) = delete;
  UiScript& operator=(const UiScript&) = delete;

  // Waits until done() holds; fails after timeoutMs. Every step first
  // waits until the key and button presses sent to this program so far
  // have been handled: a step sees what the input before it did.
  UiScript& Wait(const std::string& what, std::function<bool()> done, int timeoutMs = kWaitMs);
  UiScript& Do(const std::string& what, std::function<void()> action);
  UiScript& Pause(int ms);
  // Called on every later tick once a step failed, to end the modal loops.
  void OnFailure(std::function<void()> escape) { escape_ = std::move(escape); }
  // Runs the steps from the main loop, one tick every few milliseconds.
  void Start();

  bool Finished() const { return next_ >= steps_.size(); }
  const std::string& Failure() const { return failure_; }
  // Milliseconds the finished Wait steps took, by name.
  long Took(const std::string& what) const;

 private:
  struct Step {
    std::string what;
    std::function<bool()> done;
    std::function<void()> action;
    int timeoutMs;
  };
  static int Tick(void* self);
  std::vector<Step> steps_;
  std::vector<std::pair<std::string, long>> took_;
  bool InputHandled();
  size_t next_ = 0;
  long stepStart_ = -1;
  long inputWaitStart_ = -1;
  std::string failure_;
  std::function<void()> escape_;
  unsigned source_ = 0;
};

// A mapped (viewable) top-level window with this UTF-8 title: programs may
// own unmapped windows of the same name.
bool FindShownWindow(const std::string& title, XWindowInfo* info);
// Whether the X server's keyboard focus is on that window (or inside it):
// keys sent from now on go there.
bool HasInputFocus(const std::string& title);

// A message box of this program as a person sees it: a shown GTK message
// dialog, its title, the text its label shows (UTF-8), the font families
// its glyphs are drawn from (", " between them) and how many glyphs those
// fonts lack.
struct ShownBox {
  std::string title;
  std::string text;
  std::string fonts;
  int missingGlyphs = 0;
  bool hasKeyboard = false;  // the X server's keyboard focus is on it
};
bool FindShownMessageBox(ShownBox* box);

// Makes every GLib or GTK warning or critical message of this program a
// test failure (the message is printed as well). Called once, early.
void FailOnGLibWarnings();

// Saves the screen as PNG when KORRIN_SCREENSHOTS names a folder (for a
// person to look at), also the windows of other programs; does nothing
// otherwise.
void SaveScreenshot(const std::string& name);
// The same once the shown window with this UTF-8 title (another program's)
// has drawn itself.
void SaveScreenshotOfWindow(const std::string& title, const std::string& name);

}  // namespace testsupport
