// The windows behind the MFC objects: a dialog is a GTK top-level window
// whose client area places each control's widget at its template rectangle;
// each window has the default processing of its class (Native).
#pragma once

#include <afxcmn.h>
#include <afxwin.h>
#include <gtk/gtk.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "win32_bridge.h"

namespace mfc {

// Starts GTK once; false without a display.
bool EnsureGtk();

class DialogWindow;

class Window {
 public:
  Window();
  virtual ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  HWND handle() { return reinterpret_cast<HWND>(this); }
  // The live window behind a handle, or null.
  static Window* From(HWND hwnd);

  // The class's default processing of a message.
  virtual LRESULT Native(UINT message, WPARAM wParam, LPARAM lParam);
  virtual void SetEnabled(bool enabled);
  // Screen position of the client area's origin.
  virtual POINT ClientOrigin() const;

  GtkWidget* widget = nullptr;  // the control's widget; a dialog's top-level window
  DialogWindow* dialog = nullptr;  // the dialog a control sits in
  int id = 0;
  DWORD style = 0;
  DWORD exStyle = 0;
  RECT rect = {};  // pixels, in the dialog's client area (a dialog: its client size)
  bool enabled = true;
  std::string text;  // GBK
  CWnd* object = nullptr;  // the attached MFC object
  std::unique_ptr<CWnd> proxy;  // the object FromHandle hands out when none is attached
  struct Timer {
    guint source;
    UINT period;  // milliseconds
  };
  std::map<UINT_PTR, Timer> timers;
  // EndDialog was called, or the window is going away: it takes no
  // activation any more; the end of its modal run moves activation on.
  bool ending = false;

 protected:
  // Connects a signal of the widget with this window as its data; the
  // connections go when the window does.
  void Connect(gpointer instance, const char* signal, GCallback handler, bool after = false);
  // Drops the connections whose widgets still exist.
  void Disconnect();

 private:
  // A widget may be finalised before its window record goes (GTK drops a
  // destroyed top-level at once or later): the connection holds it weakly.
  struct Connection {
    explicit Connection(gpointer instance, gulong id);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    GWeakRef instance;
    gulong id;
  };
  std::vector<std::unique_ptr<Connection>> connections_;
};

// Sends a message through the attached object's WindowProc when there is
// one, else to the class's default processing.
LRESULT Send(Window* w, UINT message, WPARAM wParam, LPARAM lParam);
// The message being handled on this thread (for CWnd::Default).
bool CurrentMessage(UINT* message, WPARAM* wParam, LPARAM* lParam);

// ---- Dialog units and the dialog font ------------------------------------------
struct DialogFont {
  std::string family;  // fontconfig family that draws the texts
  std::string metrics;  // fontconfig family whose metrics give the dialog units
  int pixels = win32::kDialogFontPixels;  // character height in pixels, as the font is asked for
  int baseX = 7;       // average character width
  int baseY = 14;      // character cell height
  int lineHeight = 0;  // pixels of a line of text in the controls; 0: the font's own
};
// Maps a template rectangle in dialog units to pixels.
RECT MapDialogUnits(const DialogFont& font, int x, int y, int cx, int cy);
// The font family that draws the texts of a template's typeface.
std::string FamilyFor(const char* typeface);
// The font family whose metrics stand for a template's typeface as designed.
std::string MetricsFamilyFor(const char* typeface);
// Dialog font CSS on a top-level window: every widget inside inherits it.
void ApplyFont(GtkWidget* toplevel, const DialogFont& font);
// Measures the base units and the line height on a widget that carries the font.
void MeasureFont(GtkWidget* widget, DialogFont* font);
// The label that shows a control's text (a label, a button's or a group
// box's), or null.
GtkWidget* TextLabel(GtkWidget* control);
// Gives the control's text the font's line height.
void ApplyLineHeight(GtkWidget* control, const DialogFont& font);

// ---- Resources -------------------------------------------------------------------
const AFX_DLGTEMPLATE* FindDialogTemplate(UINT id);
GdkPixbuf* BitmapPixbuf(UINT id);  // new reference, or null
struct Icon {
  std::vector<GdkPixbuf*> images;  // one per size
  ~Icon();
  GdkPixbuf* Nearest(int size) const;
};
Icon* FindIcon(UINT id);  // shared, or null
Icon* IconFromHandle(HICON handle);  // null for a handle that is no icon of ours

// ---- Dialogs -------------------------------------------------------------------
class DialogWindow : public Window {
 public:
  DialogWindow(CDialog* owner, const AFX_DLGTEMPLATE& t, Window* ownerWindow);
  ~DialogWindow() override;

  LRESULT Native(UINT message, WPARAM wParam, LPARAM lParam) override;
  POINT ClientOrigin() const override;

  Window* Control(int id) const;
  // The controls after `from` in template order.
  const std::vector<std::unique_ptr<Window>>& controls() const { return controls_; }
  GtkWindow* toplevel() const { return GTK_WINDOW(widget); }
  GtkWidget* client() const { return client_; }
  const DialogFont& font() const { return font_; }
  bool minimized() const;
  bool drawn = false;  // the client area has been drawn

  // Modal run: shows, runs until End, hides. Returns the result.
  INT_PTR RunModal();
  void End(int result);

  // Keyboard interface of dialogs: Enter, Esc and the up-down arrows.
  bool OnKey(GdkEventKey* event);
  // A control's command to the dialog.
  void Command(Window* control, WORD code);
  void Clicked(Window* control, GdkEventButton* event);

 private:
  void Build(const AFX_DLGTEMPLATE& t);
  Window* MakeControl(const AFX_DLGITEM& item);

  GtkWidget* client_ = nullptr;
  DialogFont font_;
  Window* owner_ = nullptr;
  std::vector<std::unique_ptr<Window>> controls_;
  Icon* icons_[2] = {nullptr, nullptr};
  int result_ = 0;
};

// ---- Activation ------------------------------------------------------------------
// The modal windows of the thread, innermost last.
std::vector<Window*>& ModalStack();
// Makes w the active window (null: none of ours): WM_ACTIVATE to the one
// that loses activation, then to the one that gains it.
void Activate(Window* w, WORD how = WA_ACTIVE);
Window* ActiveWindow();
// A window that goes away leaves the activation and the modal stack silently.
void Forget(Window* w);
// The window system's focus moved to or from w, a top-level window of ours.
void FocusChanged(Window* w);
// The window of the modal stack that has the window system's keyboard
// focus now, or null.
Window* FocusedWindow();
// Gives the window the keyboard: through the window manager, or directly
// when there is none.
void Present(GtkWidget* toplevel);
// Runs w (a top-level window) modally to owner until w is ending: the
// owner is disabled meanwhile, and gets activation back if w had it.
void RunModalLoop(Window* w, Window* owner);

// The cairo context of the WM_PAINT being handled for hwnd, or null.
cairo_t* PaintContext(HWND hwnd);

// ---- Controls ------------------------------------------------------------------
Window* CreateButton(DialogWindow* dialog, const AFX_DLGITEM& item);
Window* CreateEdit(DialogWindow* dialog, const AFX_DLGITEM& item);
Window* CreateStatic(DialogWindow* dialog, const AFX_DLGITEM& item);
Window* CreateUpDown(DialogWindow* dialog, const AFX_DLGITEM& item, Window* previous);

// Radio buttons of one group share a GTK group with a hidden member that is
// checked when none of the visible ones is.
void JoinRadioGroup(Window* radio, Window* groupStart);
bool IsRadio(const Window* w);
bool IsPushButton(const Window* w);
// The up-down control whose buddy w is and which takes arrow keys, or null.
Window* ArrowKeyUpDown(DialogWindow* dialog, GtkWidget* focus);
void StepUpDown(Window* updown, int direction);

// The container that gives each control exactly its rectangle.
GtkWidget* NewLayout(int width, int height);
void LayoutPut(GtkWidget* layout, GtkWidget* child, const RECT& rect);

// UTF-8 for GTK from the programs' GBK, and back.
std::string ToUtf8(const std::string& gbk);
std::string FromUtf8(const char* utf8);

}  // namespace mfc
