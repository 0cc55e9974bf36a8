#include "ui_support.h"

// Before Xlib, whose macros clash with its names.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

namespace testsupport {

namespace {

// Presses sent to this program, and presses its event loop has handled.
long g_pressesSent = 0;
long g_pressesHandled = 0;

void CountingHandler(GdkEvent* event, gpointer) {
  // Counted before it is handled: a press may run a nested modal loop.
  if (event->type == GDK_KEY_PRESS || event->type == GDK_BUTTON_PRESS) ++g_pressesHandled;
  gtk_main_do_event(event);
}

// Puts the counter in front of GTK's own handler, once GTK has started.
void WatchInput() {
  static bool watching = false;
  if (watching || !gdk_display_get_default()) return;
  gdk_event_handler_set(CountingHandler, nullptr, nullptr);
  watching = true;
}

}  // namespace

const Xvfb& SharedXvfb() {
  static Xvfb* server = [] {
    auto* x = new Xvfb(1024, 768);
    if (x->Available()) {
      setenv("DISPLAY", x->Display().c_str(), 1);
      setenv("GDK_BACKEND", "x11", 1);
      unsetenv("WAYLAND_DISPLAY");
    }
    return x;
  }();
  // The server ends with the program.
  static struct Stop {
    ~Stop() { delete server; }
  } stop;
  return *server;
}

XInput::XInput(InputTarget target) : target_(target) {
  display_ = XOpenDisplay(nullptr);
  int event, error, major, minor;
  if (display_ && !XTestQueryExtension(display_, &event, &error, &major, &minor)) {
    XCloseDisplay(display_);
    display_ = nullptr;
  }
  // A key whose release comes late on a loaded server must not repeat.
  if (display_) XAutoRepeatOff(display_);
}

void XInput::Sent() {
  if (target_ == InputTarget::ThisProgram) ++g_pressesSent;
}

XInput::~XInput() {
  if (!display_) return;
  if (other_) XDestroyWindow(display_, other_);
  XCloseDisplay(display_);
}

void XInput::Click(int x, int y) {
  if (!display_) return;
  XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
  XTestFakeButtonEvent(display_, 1, True, CurrentTime);
  XTestFakeButtonEvent(display_, 1, False, 20);
  XSync(display_, False);
  Sent();
}

void XInput::Key(const char* keysymName) {
  if (!display_) return;
  KeyCode code = XKeysymToKeycode(display_, XStringToKeysym(keysymName));
  if (!code) return;
  XTestFakeKeyEvent(display_, code, True, CurrentTime);
  XTestFakeKeyEvent(display_, code, False, 10);
  XSync(display_, False);
  Sent();
}

void XInput::TakeFocus() {
  if (!display_) return;
  int revert;
  Window focus = 0;
  XGetInputFocus(display_, &focus, &revert);
  previous_ = focus;
  if (!other_) {
    other_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 50, 50, 0, 0, 0);
    XMapWindow(display_, other_);
    XSync(display_, False);
  }
  // Focus can only go to a viewable window.
  if (!WaitUntilViewable(display_, other_)) return;
  XSetInputFocus(display_, other_, RevertToParent, CurrentTime);
  XSync(display_, False);
}

void XInput::ReturnFocus() {
  if (!display_ || !previous_) return;
  XSetInputFocus(display_, previous_, RevertToParent, CurrentTime);
  XSync(display_, False);
}

namespace {

long NowMs() { return long(g_get_monotonic_time() / 1000); }

}  // namespace

UiScript::UiScript() = default;

UiScript::~UiScript() {
  if (source_) g_source_remove(source_);
}

UiScript& UiScript::Wait(const std::string& what, std::function<bool()> done, int timeoutMs) {
  steps_.push_back({what, std::move(done), nullptr, timeoutMs});
  return *this;
}

UiScript& UiScript::Do(const std::string& what, std::function<void()> action) {
  steps_.push_back({what, nullptr, std::move(action), 0});
  return *this;
}

UiScript& UiScript::Pause(int ms) {
  auto until = std::make_shared<long>(-1);
  Do("pause", [until, ms] { *until = NowMs() + ms; });
  return Wait("pause", [until] { return NowMs() >= *until; }, ms + 5000);
}

void UiScript::Start() {
  if (!source_) source_ = g_timeout_add(5, reinterpret_cast<GSourceFunc>(&UiScript::Tick), this);
}

long UiScript::Took(const std::string& what) const {
  for (auto& [name, ms] : took_)
    if (name == what) return ms;
  return -1;
}

bool UiScript::InputHandled() {
  if (g_pressesHandled >= g_pressesSent) {
    inputWaitStart_ = -1;
    return true;
  }
  if (inputWaitStart_ < 0) inputWaitStart_ = NowMs();
  if (NowMs() - inputWaitStart_ > kWaitMs) {
    failure_ = "timed out waiting for: the input sent to reach the program (" + std::to_string(g_pressesHandled) +
               " of " + std::to_string(g_pressesSent) + " presses handled)";
    if (escape_) escape_();
  }
  return false;
}

int UiScript::Tick(void* data) {
  auto* self = static_cast<UiScript*>(data);
  WatchInput();
  if (!self->failure_.empty()) {
    if (self->escape_) self->escape_();
    return G_SOURCE_CONTINUE;
  }
  // Actions run at once; a wait holds the script until it is met.
  while (self->next_ < self->steps_.size()) {
    if (!self->InputHandled()) return G_SOURCE_CONTINUE;
    Step& step = self->steps_[self->next_];
    if (step.action) {
      step.action();
      ++self->next_;
      continue;
    }
    if (self->stepStart_ < 0) self->stepStart_ = NowMs();
    long waited = NowMs() - self->stepStart_;
    if (step.done()) {
      self->took_.emplace_back(step.what, waited);
      self->stepStart_ = -1;
      ++self->next_;
      continue;
    }
    if (waited > step.timeoutMs) {
      self->failure_ = "timed out waiting for: " + step.what;
      if (self->escape_) self->escape_();
    }
    return G_SOURCE_CONTINUE;
  }
  self->source_ = 0;
  return G_SOURCE_REMOVE;
}

bool FindShownWindow(const std::string& title, XWindowInfo* info) {
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) return false;
  Atom netName = XInternAtom(dpy, "_NET_WM_NAME", False), utf8 = XInternAtom(dpy, "UTF8_STRING", False);
  Window root, parent, *children = nullptr;
  unsigned int n = 0;
  bool found = false;
  if (XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &n)) {
    for (unsigned int i = 0; i < n && !found; ++i) {
      XWindowAttributes a;
      if (!XGetWindowAttributes(dpy, children[i], &a) || a.map_state != IsViewable) continue;
      Atom type;
      int format;
      unsigned long count, after;
      unsigned char* data = nullptr;
      std::string name;
      if (XGetWindowProperty(dpy, children[i], netName, 0, 1024, False, utf8, &type, &format, &count, &after, &data) ==
              Success &&
          data) {
        name.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
      }
      if (name != title) continue;
      found = true;
      if (info) *info = XWindowInfo{children[i], a.width, a.height};
    }
    if (children) XFree(children);
  }
  XCloseDisplay(dpy);
  return found;
}

bool HasInputFocus(const std::string& title) {
  XWindowInfo info;
  if (!FindShownWindow(title, &info)) return false;
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) return false;
  Window focus = None;
  int revert;
  XGetInputFocus(dpy, &focus, &revert);
  bool inside = false;
  // The focus window or one of its ancestors below the root.
  for (int depth = 0; focus != None && focus != PointerRoot && depth < 16 && !inside; ++depth) {
    inside = focus == info.id;
    Window root, parent = None, *children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(dpy, focus, &root, &parent, &children, &n)) break;
    if (children) XFree(children);
    if (focus == root) break;
    focus = parent;
  }
  XCloseDisplay(dpy);
  return inside;
}

namespace {

// The families of the fonts a label's text is drawn in, in the order met.
std::string FontsOf(GtkLabel* label) {
  std::vector<std::string> families;
  for (GSList* l = pango_layout_get_lines_readonly(gtk_label_get_layout(label)); l; l = l->next)
    for (GSList* r = static_cast<PangoLayoutLine*>(l->data)->runs; r; r = r->next) {
      PangoFontDescription* d = pango_font_describe(static_cast<PangoGlyphItem*>(r->data)->item->analysis.font);
      const char* family = pango_font_description_get_family(d);
      std::string name = family ? family : "";
      pango_font_description_free(d);
      if (std::find(families.begin(), families.end(), name) == families.end()) families.push_back(name);
    }
  std::string fonts;
  for (const std::string& f : families) fonts += (fonts.empty() ? "" : ", ") + f;
  return fonts;
}

}  // namespace

bool FindShownMessageBox(ShownBox* box) {
  GList* toplevels = gtk_window_list_toplevels();
  GtkWidget* found = nullptr;
  for (GList* t = toplevels; t && !found; t = t->next)
    if (GTK_IS_MESSAGE_DIALOG(t->data) && gtk_widget_get_mapped(GTK_WIDGET(t->data))) found = GTK_WIDGET(t->data);
  g_list_free(toplevels);
  if (!found) return false;
  *box = ShownBox();
  const char* title = gtk_window_get_title(GTK_WINDOW(found));
  box->title = title ? title : "";
  // The first label shown in the message area carries the text.
  GList* children = gtk_container_get_children(
      GTK_CONTAINER(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(found))));
  for (GList* c = children; c; c = c->next)
    if (GTK_IS_LABEL(c->data) && gtk_widget_get_visible(GTK_WIDGET(c->data))) {
      GtkLabel* label = GTK_LABEL(c->data);
      box->text = gtk_label_get_text(label);
      box->fonts = FontsOf(label);
      box->missingGlyphs = pango_layout_get_unknown_glyphs_count(gtk_label_get_layout(label));
      break;
    }
  g_list_free(children);
  box->hasKeyboard = !box->title.empty() && HasInputFocus(box->title);
  return true;
}

namespace {

GLogWriterOutput FailingWriter(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer) {
  if (level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING)) {
    std::string domain = "(no domain)", message;
    for (gsize i = 0; i < count; ++i) {
      std::string key = fields[i].key;
      const char* text = static_cast<const char*>(fields[i].value);
      if (!text) continue;
      std::string value = fields[i].length < 0 ? std::string(text) : std::string(text, size_t(fields[i].length));
      if (key == "GLIB_DOMAIN") domain = value;
      if (key == "MESSAGE") message = value;
    }
    ADD_FAILURE() << domain << " warned: " << message;
  }
  return g_log_writer_default(level, fields, count, nullptr);
}

}  // namespace

void FailOnGLibWarnings() {
  static bool installed = false;
  if (installed) return;
  g_log_set_writer_func(FailingWriter, nullptr, nullptr);
  installed = true;
}

void SaveScreenshot(const std::string& name) {
  const char* folder = std::getenv("KORRIN_SCREENSHOTS");
  if (!folder || !*folder) return;
  // A test of whole programs has not opened the display itself.
  if (!gdk_display_get_default() && !gtk_init_check(nullptr, nullptr)) return;
  GdkWindow* root = gdk_get_default_root_window();
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root), gdk_window_get_height(root));
  if (!shot) return;
  std::string path = std::string(folder) + "/" + name + ".png";
  gdk_pixbuf_save(shot, path.c_str(), "png", nullptr, nullptr);
  g_object_unref(shot);
}

void SaveScreenshotOfWindow(const std::string& title, const std::string& name) {
  const char* folder = std::getenv("KORRIN_SCREENSHOTS");
  if (!folder || !*folder) return;
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) return;
  {
    // The window may go meanwhile.
    IgnoreXErrors ignore(dpy);
    // A window just shown is black until its program has drawn it.
    bool drawn = false;
    for (int tries = 0; tries < 500 && !drawn; ++tries) {
      XWindowInfo info;
      XImage* image =
          FindShownWindow(title, &info) && info.width > 0 && info.height > 0
              ? XGetImage(dpy, info.id, 0, 0, unsigned(info.width), unsigned(info.height), AllPlanes, ZPixmap)
              : nullptr;
      if (image) {
        for (int y = 0; y < info.height && !drawn; ++y)
          for (int x = 0; x < info.width && !drawn; ++x) drawn = (XGetPixel(image, x, y) & 0xffffff) != 0;
        XDestroyImage(image);
      }
      if (!drawn) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  XCloseDisplay(dpy);
  SaveScreenshot(name);
}

}  // namespace testsupport
