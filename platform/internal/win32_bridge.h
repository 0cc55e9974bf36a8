// What the other areas of the layer need from the window and system area.
// Not for the programs: they speak only the Windows interfaces.
#pragma once

#include <windows.h>

#include <string>

struct SDL_Window;
typedef struct _GtkWidget GtkWidget;

namespace win32 {

// Starts SDL's video subsystem once: SDL_VIDEODRIVER's driver when set,
// else the driver of the display that DISPLAY or WAYLAND_DISPLAY names, and
// the off-screen driver when neither is set. False, said on standard error
// with the display's name, when that driver cannot start. The thread that
// starts it is the one whose message calls take SDL's events.
bool EnsureVideo();

// The SDL window behind a window handle, or null. Valid until the window
// is destroyed: DestroyWindow destroys the SDL window too, unless it is
// held (below) or a GL context is current on it on the calling thread; such
// a window is hidden and kept, and the process keeps it to its end.
SDL_Window* SdlWindowOf(HWND hwnd);

// SdlWindowOf, and keeps that SDL window alive past DestroyWindow (hidden
// then) until the matching ReleaseSdlWindow: for a GL context that outlives
// its window. Null for a handle that is no window.
SDL_Window* HoldSdlWindow(HWND hwnd);
void ReleaseSdlWindow(SDL_Window* window);

// Puts the window over the whole screen (the desktop's mode), or back where
// it was. A window manager does that on request; on an X server without
// one the window is moved and sized here.
void SetFullScreen(SDL_Window* window, bool on);

// A full-screen device shows its back buffer of width x height stretched
// over the window: the cursor is then reported in back-buffer pixels.
// 0 x 0 ends that.
void SetScreenSize(SDL_Window* window, UINT width, UINT height);

// A Windows path (".\Model\arrow.x") as the native path to open: '\' becomes
// '/', a leading ".\" goes, and each element that does not exist as spelt is
// matched without regard to case. The result may name a missing file.
std::string MapPath(const char* windowsPath);

// GBK text to UTF-8 and back; bytes that do not convert become '?'.
std::string GbkToUtf8(const char* gbk);
std::string Utf8ToGbk(const char* utf8);

// Whether message boxes write to standard error and answer at once (no
// display, or PLATFORM_MESSAGEBOX=stderr): other areas' boxes follow suit.
bool MessageBoxToStandardError();

// The dialog font, which carries the programs' Chinese texts (setup
// installs it): message boxes, the launcher's dialogs and Pixtune use it.
constexpr char kDialogFontFamily[] = "Noto Sans CJK SC";
constexpr int kDialogFontPixels = 13;
// Gives a GTK top-level window that font; every widget inside inherits it.
void SetGtkDialogFont(GtkWidget* toplevel, const std::string& family, int pixels);
// The GtkMessageType of a message box's icon (its MB_ICON* bits).
int GtkMessageKind(UINT type);

}  // namespace win32
