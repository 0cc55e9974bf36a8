// Window classes and windows over SDL2, and the window system's events
// turned into messages.
#include <SDL.h>

#include <errno.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform_testing.h"
#include "win32_bridge.h"
#include "win32_private.h"

static_assert(sizeof(uintptr_t) == 8, "window handles keep X11 ids above bit 32");

namespace win32 {
namespace {

// The platform's limits on class names and window texts.
constexpr size_t kMaxClassName = 256;
constexpr size_t kMaxTitle = 32767;

struct ClassRecord {
  std::string name;
  ATOM atom = 0;
  WNDPROC proc = nullptr;
};

struct WindowRecord {
  std::string className;
  WNDPROC proc = nullptr;
  std::string title;  // GBK, as the program gave it
  SDL_Window* sdl = nullptr;
  Uint32 sdlId = 0;
  bool destroying = false;
  bool minimized = false;
  bool maximized = false;
};

// SDL windows kept beyond their window's end: held by the Direct3D layer,
// or with a GL context still current on them (count 0).
struct Hold {
  int count = 0;
  bool orphaned = false;  // its window was destroyed; destroy it at the last release
};

struct Registry {
  std::mutex mutex;
  std::vector<ClassRecord> classes;
  std::map<uintptr_t, WindowRecord> windows;
  std::map<SDL_Window*, Hold> holds;
  uintptr_t nextHandle = 0x10010;
  ATOM nextAtom = 0xC000;
};

Registry& Reg() {
  static Registry* registry = new Registry;  // lives to the very end of the process
  return *registry;
}

std::mutex g_videoMutex;
bool g_videoTried = false;
std::atomic<bool> g_videoReady{false};
std::thread::id g_videoThread;
Uint32 g_wakeEvent = static_cast<Uint32>(-1);

uintptr_t Key(HWND hwnd) { return reinterpret_cast<uintptr_t>(hwnd); }

bool IsAtom(LPCSTR name) { return reinterpret_cast<uintptr_t>(name) < 0x10000; }

// The class named (or given as an atom) by name; null when none. Under the lock.
ClassRecord* FindClass(Registry& r, LPCSTR name) {
  if (!name) return nullptr;
  for (ClassRecord& c : r.classes) {
    if (IsAtom(name) ? c.atom == reinterpret_cast<uintptr_t>(name)
                     : NamesEqual(c.name, std::string_view(name, BoundedLength(name, kMaxClassName + 1))))
      return &c;
  }
  return nullptr;
}

WindowRecord* FindWindowRecord(Registry& r, HWND hwnd) {
  auto it = r.windows.find(Key(hwnd));
  return it == r.windows.end() ? nullptr : &it->second;
}

std::string BoundedTitle(LPCSTR title) { return title ? std::string(title, BoundedLength(title, kMaxTitle)) : ""; }

bool PushWindowEvent(HWND hwnd, Uint8 event) {
  Uint32 id = 0;
  {
    Registry& r = Reg();
    std::lock_guard<std::mutex> lock(r.mutex);
    WindowRecord* w = FindWindowRecord(r, hwnd);
    if (!w || w->destroying) return false;
    id = w->sdlId;
  }
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = id;
  e.window.event = event;
  e.window.timestamp = SDL_GetTicks();
  return SDL_PushEvent(&e) == 1;
}

// An environment variable's value when it is set and not empty, else null.
const char* Setting(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}

// "DISPLAY=:0, WAYLAND_DISPLAY=wayland-0", or what is missing: for messages.
std::string DisplayNames() {
  std::string names;
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
    if (const char* value = Setting(name)) names += (names.empty() ? "" : ", ") + std::string(name) + "=" + value;
  return names.empty() ? "neither DISPLAY nor WAYLAND_DISPLAY set" : names;
}

}  // namespace

bool HasDisplay() { return Setting("DISPLAY") || Setting("WAYLAND_DISPLAY"); }

bool EnsureVideo() {
  std::lock_guard<std::mutex> lock(g_videoMutex);
  if (g_videoTried) return g_videoReady;
  g_videoTried = true;
  // Ctrl-C and SIGTERM end the program as they always did, instead of
  // becoming an SDL quit event that nobody reads.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  const char* asked = Setting("SDL_VIDEODRIVER");
  std::string driver = asked ? asked : "";
  if (driver.empty()) {
    // The display named is the one to use: when its server is gone, SDL's
    // own search would go on to the off-screen driver and the program
    // would run unseen. Off screen is for a machine with no display.
    if (Setting("DISPLAY")) driver = "x11";
    if (Setting("WAYLAND_DISPLAY")) driver += driver.empty() ? "wayland" : ",wayland";
    if (driver.empty()) driver = "offscreen";
    // Over an SDL_VIDEODRIVER that is set but empty, which SDL would read
    // as its own search.
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, driver.c_str(), SDL_HINT_OVERRIDE);
  }
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "%s: cannot open the display (%s) with SDL's video driver %s: %s\n",
                 program_invocation_short_name, DisplayNames().c_str(), driver.c_str(), SDL_GetError());
    return false;
  }
  // A window's own framebuffer has the depth and stencil a device needs, so
  // that a device can draw its back buffer straight into the window.
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
  // Every window may carry a GL context. Loaded once here, the GL library
  // stays for the process instead of being loaded and unloaded again
  // whenever the last window goes; without GL, windows open without it.
  SDL_GL_LoadLibrary(nullptr);
  g_videoThread = std::this_thread::get_id();
  g_wakeEvent = SDL_RegisterEvents(1);
  g_videoReady = true;
  return true;
}

void SetFullScreen(SDL_Window* window, bool on) {
  // Where the window was before we placed it ourselves, packed 16 bits a
  // value; it rides on the SDL window, so it goes with it.
  constexpr char kWindowedKey[] = "win32.windowed";
  if (!window) return;
  if (on) {
    const char* driver = SDL_GetCurrentVideoDriver();
    SDL_Rect screen;
    const int display = SDL_GetWindowDisplayIndex(window);
    if (!driver || std::strcmp(driver, "x11") != 0 || X11WindowManagerRuns() || display < 0 ||
        SDL_GetDisplayBounds(display, &screen) != 0) {
      SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
      return;
    }
    SDL_Rect was;
    SDL_GetWindowPosition(window, &was.x, &was.y);
    SDL_GetWindowSize(window, &was.w, &was.h);
    const uint64_t packed = uint64_t(uint16_t(was.x)) << 48 | uint64_t(uint16_t(was.y)) << 32 |
                            uint64_t(uint16_t(was.w)) << 16 | uint16_t(was.h);
    SDL_SetWindowData(window, kWindowedKey, reinterpret_cast<void*>(uintptr_t(packed)));
    SDL_SetWindowPosition(window, screen.x, screen.y);
    SDL_SetWindowSize(window, screen.w, screen.h);
    SDL_RaiseWindow(window);
    return;
  }
  const uint64_t packed = reinterpret_cast<uintptr_t>(SDL_SetWindowData(window, kWindowedKey, nullptr));
  if (!packed) {
    SDL_SetWindowFullscreen(window, 0);
    return;
  }
  SDL_SetWindowSize(window, uint16_t(packed >> 16), uint16_t(packed));
  SDL_SetWindowPosition(window, int16_t(packed >> 48), int16_t(packed >> 32));
}

bool OnVideoThread() { return g_videoReady && std::this_thread::get_id() == g_videoThread; }

void WakeVideoThread() {
  if (!g_videoReady || g_wakeEvent == static_cast<Uint32>(-1)) return;
  SDL_Event e{};
  e.type = g_wakeEvent;
  SDL_PushEvent(&e);
}

SDL_Window* SdlWindowOf(HWND hwnd) {
  Registry& r = Reg();
  std::lock_guard<std::mutex> lock(r.mutex);
  WindowRecord* w = FindWindowRecord(r, hwnd);
  return w ? w->sdl : nullptr;
}

SDL_Window* HoldSdlWindow(HWND hwnd) {
  Registry& r = Reg();
  std::lock_guard<std::mutex> lock(r.mutex);
  WindowRecord* w = FindWindowRecord(r, hwnd);
  if (!w || !w->sdl) return nullptr;
  ++r.holds[w->sdl].count;
  return w->sdl;
}

void ReleaseSdlWindow(SDL_Window* window) {
  Registry& r = Reg();
  bool destroy = false;
  {
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.holds.find(window);
    if (it == r.holds.end()) return;
    if (--it->second.count > 0) return;
    destroy = it->second.orphaned;
    r.holds.erase(it);
  }
  if (destroy) SDL_DestroyWindow(window);
}

void TranslateSdlEvent(const void* sdlEvent) {
  const SDL_Event& e = *static_cast<const SDL_Event*>(sdlEvent);
  if (e.type != SDL_WINDOWEVENT) return;
  HWND hwnd = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  {
    Registry& r = Reg();
    std::lock_guard<std::mutex> lock(r.mutex);
    WindowRecord* w = nullptr;
    for (auto& [key, record] : r.windows)
      if (record.sdlId == e.window.windowID && !record.destroying) {
        w = &record;
        hwnd = reinterpret_cast<HWND>(key);
      }
    if (!w) return;
    int width = 0, height = 0;
    SDL_GetWindowSize(w->sdl, &width, &height);
    switch (e.window.event) {
      case SDL_WINDOWEVENT_CLOSE:
        message = WM_CLOSE;
        break;
      case SDL_WINDOWEVENT_MINIMIZED:
        w->minimized = true;
        message = WM_SIZE;
        wParam = SIZE_MINIMIZED;
        break;
      case SDL_WINDOWEVENT_MAXIMIZED:
        w->minimized = false;
        w->maximized = true;
        message = WM_SIZE;
        wParam = SIZE_MAXIMIZED;
        lParam = MAKELPARAM(width, height);
        break;
      case SDL_WINDOWEVENT_RESTORED:
        w->maximized = false;
        [[fallthrough]];
      case SDL_WINDOWEVENT_SHOWN:
        w->minimized = false;
        message = WM_SIZE;
        wParam = w->maximized ? SIZE_MAXIMIZED : SIZE_RESTORED;
        lParam = MAKELPARAM(width, height);
        break;
      case SDL_WINDOWEVENT_SIZE_CHANGED:
        if (w->minimized) return;
        message = WM_SIZE;
        wParam = w->maximized ? SIZE_MAXIMIZED : SIZE_RESTORED;
        lParam = MAKELPARAM(e.window.data1, e.window.data2);
        break;
      default:
        return;
    }
  }
  QueueMessage(hwnd, message, wParam, lParam);
}

// A procedure to call for hwnd, or null. Messages still reach a window
// while WM_DESTROY runs.
WNDPROC ProcOf(HWND hwnd) {
  Registry& r = Reg();
  std::lock_guard<std::mutex> lock(r.mutex);
  WindowRecord* w = FindWindowRecord(r, hwnd);
  return w ? w->proc : nullptr;
}

}  // namespace win32

using win32::Reg;

ATOM WINAPI RegisterClassA(const WNDCLASSA* lpWndClass) {
  LPCSTR name = lpWndClass ? lpWndClass->lpszClassName : nullptr;
  if (!name || win32::IsAtom(name) || !*name || win32::BoundedLength(name, win32::kMaxClassName + 1) > win32::kMaxClassName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto& r = Reg();
  std::lock_guard<std::mutex> lock(r.mutex);
  if (win32::FindClass(r, name)) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  win32::ClassRecord c;
  c.name = name;
  c.atom = r.nextAtom++;
  c.proc = lpWndClass->lpfnWndProc;
  r.classes.push_back(c);
  return c.atom;
}

BOOL WINAPI UnregisterClassA(LPCSTR lpClassName, HINSTANCE) {
  auto& r = Reg();
  std::lock_guard<std::mutex> lock(r.mutex);
  win32::ClassRecord* c = win32::FindClass(r, lpClassName);
  if (!c) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  for (auto& entry : r.windows)
    if (entry.second.className == c->name) {
      SetLastError(ERROR_CLASS_HAS_WINDOWS);
      return FALSE;
    }
  r.classes.erase(r.classes.begin() + (c - r.classes.data()));
  return TRUE;
}

HWND WINAPI CreateWindowExA(DWORD, LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle, int X, int Y,
                            int nWidth, int nHeight, HWND, HMENU, HINSTANCE, LPVOID) {
  win32::WindowRecord w;
  {
    auto& r = Reg();
    std::lock_guard<std::mutex> lock(r.mutex);
    win32::ClassRecord* c = win32::FindClass(r, lpClassName);
    if (!c) {
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    w.className = c->name;
    w.proc = c->proc;
  }
  if (!win32::EnsureVideo()) {
    SetLastError(ERROR_GEN_FAILURE);
    return nullptr;
  }
  w.title = win32::BoundedTitle(lpWindowName);
  // Every window can take the Direct3D layer's GL context; a pop-up has no frame.
  Uint32 flags = SDL_WINDOW_OPENGL;
  flags |= (dwStyle & WS_VISIBLE) ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN;
  if (dwStyle & WS_POPUP) flags |= SDL_WINDOW_BORDERLESS;
  if ((dwStyle & WS_THICKFRAME) && !(dwStyle & WS_POPUP)) flags |= SDL_WINDOW_RESIZABLE;
  if (dwStyle & WS_MINIMIZE) flags |= SDL_WINDOW_MINIMIZED;
  int x = X == CW_USEDEFAULT ? int(SDL_WINDOWPOS_UNDEFINED) : X;
  int y = X == CW_USEDEFAULT ? int(SDL_WINDOWPOS_UNDEFINED) : Y;
  int width = nWidth == CW_USEDEFAULT ? 640 : std::max(nWidth, 1);
  int height = nWidth == CW_USEDEFAULT ? 480 : std::max(nHeight, 1);
  std::string title = win32::GbkToUtf8(w.title.c_str());
  w.sdl = SDL_CreateWindow(title.c_str(), x, y, width, height, flags);
  if (!w.sdl) w.sdl = SDL_CreateWindow(title.c_str(), x, y, width, height, flags & ~Uint32(SDL_WINDOW_OPENGL));
  if (!w.sdl) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  w.sdlId = SDL_GetWindowID(w.sdl);
  w.minimized = (dwStyle & WS_MINIMIZE) != 0;
  auto& r = Reg();
  std::lock_guard<std::mutex> lock(r.mutex);
  uintptr_t key = r.nextHandle;
  r.nextHandle += 4;
  r.windows.emplace(key, std::move(w));
  return reinterpret_cast<HWND>(key);
}

BOOL WINAPI DestroyWindow(HWND hWnd) {
  auto& r = Reg();
  {
    std::lock_guard<std::mutex> lock(r.mutex);
    win32::WindowRecord* w = win32::FindWindowRecord(r, hWnd);
    if (!w || w->destroying) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    w->destroying = true;
  }
  SendMessageA(hWnd, WM_DESTROY, 0, 0);
  SDL_Window* sdl = nullptr;
  bool held = false;
  {
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.windows.find(win32::Key(hWnd));
    if (it == r.windows.end()) return TRUE;
    sdl = it->second.sdl;
    r.windows.erase(it);
    // A window that still has a GL context current on it stays too: the
    // device that owns the context lets go of the window later.
    auto hold = r.holds.find(sdl);
    if (hold == r.holds.end() && SDL_GL_GetCurrentWindow() == sdl) hold = r.holds.emplace(sdl, win32::Hold()).first;
    if (hold != r.holds.end()) {
      hold->second.orphaned = true;
      held = true;
    }
  }
  win32::DropPostedMessages(hWnd);
  if (held) {
    // SDL waits for the unmap first: its events stop after that.
    SDL_HideWindow(sdl);
    win32::StopGeometryEvents(sdl);
  } else {
    SDL_DestroyWindow(sdl);
  }
  return TRUE;
}

BOOL WINAPI IsWindow(HWND hWnd) {
  uintptr_t key = win32::Key(hWnd);
  if (key & win32::kForeignHandleBit) return win32::X11WindowExists(key & 0xFFFFFFFFu) ? TRUE : FALSE;
  auto& r = Reg();
  std::lock_guard<std::mutex> lock(r.mutex);
  return win32::FindWindowRecord(r, hWnd) ? TRUE : FALSE;
}

BOOL WINAPI ShowWindow(HWND hWnd, int nCmdShow) {
  SDL_Window* sdl = win32::SdlWindowOf(hWnd);
  if (!sdl) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  BOOL wasVisible = (SDL_GetWindowFlags(sdl) & SDL_WINDOW_SHOWN) ? TRUE : FALSE;
  switch (nCmdShow) {
    case SW_HIDE:
      SDL_HideWindow(sdl);
      break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case 7:   // show minimised without activating
    case 11:  // force minimise
      SDL_ShowWindow(sdl);
      SDL_MinimizeWindow(sdl);
      break;
    case SW_MAXIMIZE:
      SDL_ShowWindow(sdl);
      SDL_MaximizeWindow(sdl);
      break;
    case SW_RESTORE:
    case SW_SHOWNORMAL:
      SDL_ShowWindow(sdl);
      SDL_RestoreWindow(sdl);
      break;
    default:
      SDL_ShowWindow(sdl);
      break;
  }
  return wasVisible;
}

BOOL WINAPI UpdateWindow(HWND hWnd) { return IsWindow(hWnd); }

BOOL WINAPI GetClientRect(HWND hWnd, LPRECT lpRect) {
  SDL_Window* sdl = win32::SdlWindowOf(hWnd);
  if (!sdl || !lpRect) {
    SetLastError(sdl ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  int width = 0, height = 0;
  SDL_GetWindowSize(sdl, &width, &height);
  *lpRect = RECT{0, 0, width, height};
  return TRUE;
}

int WINAPI GetWindowTextA(HWND hWnd, LPSTR lpString, int nMaxCount) {
  if (!lpString || nMaxCount <= 0) return 0;
  std::string title;
  {
    auto& r = Reg();
    std::lock_guard<std::mutex> lock(r.mutex);
    win32::WindowRecord* w = win32::FindWindowRecord(r, hWnd);
    if (!w) {
      lpString[0] = '\0';
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    title = w->title;
  }
  size_t n = std::min(title.size(), size_t(nMaxCount) - 1);
  title.copy(lpString, n);
  lpString[n] = '\0';
  return int(n);
}

BOOL WINAPI SetWindowTextA(HWND hWnd, LPCSTR lpString) {
  SDL_Window* sdl = nullptr;
  std::string title = win32::BoundedTitle(lpString);
  {
    auto& r = Reg();
    std::lock_guard<std::mutex> lock(r.mutex);
    win32::WindowRecord* w = win32::FindWindowRecord(r, hWnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    w->title = title;
    sdl = w->sdl;
  }
  SDL_SetWindowTitle(sdl, win32::GbkToUtf8(title.c_str()).c_str());
  return TRUE;
}

HWND WINAPI FindWindowA(LPCSTR lpClassName, LPCSTR lpWindowName) {
  std::string title = win32::BoundedTitle(lpWindowName);
  {
    auto& r = Reg();
    std::lock_guard<std::mutex> lock(r.mutex);
    win32::ClassRecord* c = lpClassName ? win32::FindClass(r, lpClassName) : nullptr;
    if (lpClassName && !c) return nullptr;
    for (auto& [key, w] : r.windows) {
      if (w.destroying) continue;
      if (c && w.className != c->name) continue;
      if (lpWindowName && !win32::NamesEqual(w.title, title)) continue;
      return reinterpret_cast<HWND>(key);
    }
  }
  // Other programs' windows have no class of ours; they are found by title.
  if (lpClassName || !lpWindowName) return nullptr;
  unsigned long xid = win32::FindX11Window(win32::GbkToUtf8(title.c_str()));
  return xid ? reinterpret_cast<HWND>(win32::kForeignHandleBit | xid) : nullptr;
}

namespace platform_testing {

bool RequestClose(HWND hwnd) { return win32::PushWindowEvent(hwnd, SDL_WINDOWEVENT_CLOSE); }
bool Minimize(HWND hwnd) { return win32::PushWindowEvent(hwnd, SDL_WINDOWEVENT_MINIMIZED); }
bool Restore(HWND hwnd) { return win32::PushWindowEvent(hwnd, SDL_WINDOWEVENT_RESTORED); }

void ResetAll() {
  std::vector<HWND> handles;
  {
    auto& r = Reg();
    std::lock_guard<std::mutex> lock(r.mutex);
    for (auto& entry : r.windows) handles.push_back(reinterpret_cast<HWND>(entry.first));
  }
  for (HWND hwnd : handles) DestroyWindow(hwnd);
  std::vector<SDL_Window*> orphans;
  {
    auto& r = Reg();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.classes.clear();
    for (auto it = r.holds.begin(); it != r.holds.end();) {
      if (it->second.orphaned && it->second.count == 0) {
        orphans.push_back(it->first);
        it = r.holds.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (SDL_Window* w : orphans) SDL_DestroyWindow(w);
  ResetMessageQueue();
  SetMessageWaitHook(nullptr);
  UseRealTime();
  win32::CloseX11();
}

}  // namespace platform_testing
