// Helpers shared by the sources of the window and system area.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

struct SDL_Window;

namespace win32 {

// True for a byte that starts a GBK double-byte character.
inline bool IsGbkLead(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

// Names compared the way the platform compares class, section and key names:
// ASCII letters without regard to case, GBK double-byte characters exactly
// (their second byte may fall in the ASCII letter range).
bool NamesEqual(std::string_view a, std::string_view b);

// MapPath relative to base instead of the working directory ("" = working
// directory). The result keeps base as its prefix.
std::string MapPathFrom(const std::string& base, const char* windowsPath);

// The platform's error value for an errno value of a failed file operation.
DWORD ErrorFromErrno(int error);

// Length of s, at most limit: bounded copies of caller strings.
size_t BoundedLength(const char* s, size_t limit);

// Whether a display is named in the environment (X11 or Wayland).
bool HasDisplay();

// The procedure of hwnd's class, or null for a handle that is no window.
WNDPROC ProcOf(HWND hwnd);

// The message queue side of a window's end: drops what was posted to it.
void DropPostedMessages(HWND hwnd);

// Appends a message taken from the window system to the queue.
void QueueMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Turns one SDL event into queued messages (window events of our windows).
void TranslateSdlEvent(const void* sdlEvent);

// True on the thread that started the video subsystem (the one that pumps SDL).
bool OnVideoThread();

// Wakes a GetMessageA waiting on the video thread (posts from other threads).
void WakeVideoThread();

// A top-level window of another program on the X display whose title is
// utf8Title (compared without regard to ASCII case); 0 when none or no display.
unsigned long FindX11Window(const std::string& utf8Title);
// Whether an X11 window found that way still exists.
bool X11WindowExists(unsigned long xid);
// Whether a window manager runs on the X display; false without a display.
bool X11WindowManagerRuns();
// Drops the cached X connection.
void CloseX11();

// For a window destroyed while it stays hidden for a GL context: SDL hears
// no more of its geometry. Withdrawn, the window manager takes it out of
// its frame and destroys the frame, while SDL asks the frame, on each
// ConfigureNotify still to come, where it lies on the screen: an X error
// that ends the process. Nothing of X where SDL runs on another driver.
void StopGeometryEvents(SDL_Window* window);

// A command line split into arguments by the platform's rules.
std::vector<std::string> SplitCommandLine(const std::string& line);

// Handles of other programs' windows carry this bit above the 32-bit X id.
constexpr uintptr_t kForeignHandleBit = uintptr_t(1) << 40;

}  // namespace win32
