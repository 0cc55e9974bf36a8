// The cursor position, as the screen the program believes in has it.
// Positions come from the mouse motion events as SDL sees them pass, so
// that they are known also where SDL keeps no mouse focus (the off-screen
// driver) and for events that tests put in the queue.
#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <mutex>

#include "platform_testing.h"
#include "win32_bridge.h"

namespace win32 {
namespace {

// The screen size rides on the SDL window itself, so it goes with it.
constexpr char kScreenKey[] = "win32.screen";

struct Motion {
  Uint32 window = 0;
  int x = 0, y = 0;
};

std::mutex g_motionMutex;
Motion g_motion;

int WatchMotion(void*, SDL_Event* e) {
  if (e->type == SDL_MOUSEMOTION) {
    std::lock_guard<std::mutex> lock(g_motionMutex);
    g_motion = {e->motion.windowID, e->motion.x, e->motion.y};
  }
  return 1;
}

void WatchCursor() {
  static std::once_flag once;
  std::call_once(once, [] { SDL_AddEventWatch(WatchMotion, nullptr); });
}

}  // namespace

void SetScreenSize(SDL_Window* window, UINT width, UINT height) {
  if (!window) return;
  WatchCursor();
  const uintptr_t packed = (static_cast<uintptr_t>(width) << 32) | height;
  SDL_SetWindowData(window, kScreenKey, width && height ? reinterpret_cast<void*>(packed) : nullptr);
}

}  // namespace win32

BOOL WINAPI GetCursorPos(LPPOINT lpPoint) {
  if (!lpPoint || !win32::EnsureVideo()) return FALSE;
  win32::WatchCursor();
  int x = 0, y = 0;
  SDL_Window* window = nullptr;
  {
    std::lock_guard<std::mutex> lock(win32::g_motionMutex);
    if (win32::g_motion.window) {
      window = SDL_GetWindowFromID(win32::g_motion.window);
      x = win32::g_motion.x;
      y = win32::g_motion.y;
    }
  }
  if (!window) {
    window = SDL_GetMouseFocus();
    if (!window) {
      SDL_GetGlobalMouseState(&x, &y);
      *lpPoint = {x, y};
      return TRUE;
    }
    SDL_GetMouseState(&x, &y);
  }
  const uintptr_t packed = reinterpret_cast<uintptr_t>(SDL_GetWindowData(window, win32::kScreenKey));
  if (packed) {
    // The window shows the whole screen stretched over it.
    const int64_t sw = static_cast<int64_t>(packed >> 32), sh = static_cast<int64_t>(packed & 0xFFFFFFFFu);
    int ww = 0, wh = 0;
    SDL_GetWindowSize(window, &ww, &wh);
    if (ww > 0 && wh > 0) {
      x = static_cast<int>(std::clamp<int64_t>(int64_t{x} * sw / ww, 0, sw - 1));
      y = static_cast<int>(std::clamp<int64_t>(int64_t{y} * sh / wh, 0, sh - 1));
    }
  } else {
    int wx = 0, wy = 0;
    SDL_GetWindowPosition(window, &wx, &wy);
    x += wx;
    y += wy;
  }
  *lpPoint = {x, y};
  return TRUE;
}

bool platform_testing::PlaceCursor(HWND hwnd, int x, int y) {
  if (!win32::EnsureVideo()) return false;
  SDL_Window* window = win32::SdlWindowOf(hwnd);
  if (!window) return false;
  win32::WatchCursor();
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.windowID = SDL_GetWindowID(window);
  e.motion.x = x;
  e.motion.y = y;
  return SDL_PushEvent(&e) == 1;
}
