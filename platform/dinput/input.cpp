// DirectInput 8 over SDL2: the keyboard and mouse devices read what the hub
// kept from SDL's events. A foreground device is acquired only while its
// window has the keyboard focus and loses its acquisition with the focus;
// the exclusive mouse turns SDL's relative mode on (hidden cursor, raw
// unaccelerated motion) while it is acquired. A key or button pressed since
// the last read reads down once, also when it was let go again before it:
// programs that read once per tick must not miss a short press.
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iterator>

#include "hub.h"
#include "platform_testing.h"
#include "win32_bridge.h"

const DIDATAFORMAT c_dfDIKeyboard = {sizeof(DIDATAFORMAT), 0, 256};
const DIDATAFORMAT c_dfDIMouse = {sizeof(DIDATAFORMAT), DIDF_RELAXIS, sizeof(DIMOUSESTATE)};

namespace dinput {

class DirectInput;

class Device final : public IDirectInputDevice8A {
 public:
  enum Kind { kKeyboard, kMouse };
  Device(Kind kind, IDirectInput8A* parent);

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObj) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE GetDeviceState(DWORD cbData, LPVOID lpvData) override;
  HRESULT STDMETHODCALLTYPE SetDataFormat(LPCDIDATAFORMAT lpdf) override;
  HRESULT STDMETHODCALLTYPE SetCooperativeLevel(HWND hwnd, DWORD dwFlags) override;
  HRESULT STDMETHODCALLTYPE Acquire() override;
  HRESULT STDMETHODCALLTYPE Unacquire() override;

  // Under the hub's lock.
  const Kind kind;
  bool Foreground() const { return (level_ & DISCL_FOREGROUND) != 0; }
  bool ExclusiveMouse() const { return kind == kMouse && (level_ & DISCL_EXCLUSIVE) != 0; }
  bool acquired = false;
  bool lost = false;  // the focus took the acquisition; the next read says so once
  LONG dx = 0, dy = 0, dz = 0;
  BYTE pressed[256] = {};  // keys (keyboard) or buttons (mouse) pressed since the last read
  unsigned windowId = 0;

 private:
  ~Device() override = default;
  std::atomic<ULONG> refs_{1};
  IDirectInput8A* parent_;  // kept alive by the device
  const DIDATAFORMAT* format_ = nullptr;
  DWORD level_ = DISCL_NONEXCLUSIVE | DISCL_BACKGROUND;
};

class DirectInput final : public IDirectInput8A {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObj) override {
    if (!ppvObj) return E_POINTER;
    *ppvObj = nullptr;
    if (riid != IID_IDirectInput8A) return E_NOINTERFACE;
    AddRef();
    *ppvObj = static_cast<IDirectInput8A*>(this);
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE CreateDevice(REFGUID rguid, IDirectInputDevice8A** out, LPUNKNOWN outer) override {
    if (!out) return DIERR_INVALIDPARAM;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    Device::Kind kind;
    if (rguid == GUID_SysKeyboard)
      kind = Device::kKeyboard;
    else if (rguid == GUID_SysMouse)
      kind = Device::kMouse;
    else
      return DIERR_DEVICENOTREG;
    *out = new Device(kind, this);
    return DI_OK;
  }

 private:
  ~DirectInput() override = default;
  std::atomic<ULONG> refs_{1};
};

namespace {

bool g_relative = false;  // whether we turned SDL's relative mode on

// Relative mode follows the acquired exclusive mice. SDL is called outside
// the hub's lock, on the caller's thread (the programs' only one).
void SyncRelativeMode() {
  bool want = false;
  {
    Hub& hub = Hub::Get();
    std::lock_guard<std::mutex> lock(hub.mutex);
    for (Device* d : hub.devices) want = want || (d->acquired && d->ExclusiveMouse());
  }
  if (want == g_relative) return;
  g_relative = want;
  // Without a pointer to confine (the off-screen driver) this fails; the
  // motion still arrives.
  SDL_SetRelativeMouseMode(want ? SDL_TRUE : SDL_FALSE);
}

unsigned WindowIdOf(HWND hwnd) {
  SDL_Window* w = win32::SdlWindowOf(hwnd);
  return w ? SDL_GetWindowID(w) : 0;
}

int SDLCALL Watch(void*, SDL_Event* e) {
  Hub::Get().Handle(*e);
  return 1;
}

}  // namespace

Hub::Hub() {
  SDL_Window* focus = SDL_GetKeyboardFocus();
  focusWindow = focus ? SDL_GetWindowID(focus) : 0;
  SDL_AddEventWatch(Watch, nullptr);
}

Hub& Hub::Get() {
  static Hub* hub = new Hub;  // events may come until the very end of the process
  return *hub;
}

void Hub::LoseFocus() {
  focusWindow = 0;
  std::memset(keys, 0, sizeof keys);
  std::memset(buttons, 0, sizeof buttons);
  for (Device* d : devices)
    if (d->acquired && d->Foreground()) {
      d->acquired = false;
      d->lost = true;
    }
}

void Hub::Press(int kind, int index) {
  for (Device* d : devices)
    if (d->acquired && d->kind == kind) d->pressed[index] = 0x80;
}

void Hub::Handle(const SDL_Event& e) {
  std::lock_guard<std::mutex> lock(mutex);
  switch (e.type) {
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
        if (focusWindow != e.window.windowID) LoseFocus();
        focusWindow = e.window.windowID;
      } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST && focusWindow == e.window.windowID) {
        LoseFocus();
      }
      return;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      if (!focusWindow) return;
      const BYTE dik = DikOfScancode(e.key.keysym.scancode);
      if (!dik) return;
      keys[dik] = e.type == SDL_KEYDOWN ? 0x80 : 0;
      // The window system's repeats of a held key are no new press.
      if (e.type == SDL_KEYDOWN && !e.key.repeat) Press(Device::kKeyboard, dik);
      return;
    }
    case SDL_MOUSEMOTION:
      if (!focusWindow) return;
      for (Device* d : devices)
        if (d->acquired && d->kind == Device::kMouse) {
          d->dx += e.motion.xrel;
          d->dy += e.motion.yrel;
        }
      return;
    case SDL_MOUSEWHEEL: {
      if (!focusWindow) return;
      const int notches = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
      for (Device* d : devices)
        if (d->acquired && d->kind == Device::kMouse) d->dz += notches * WHEEL_DELTA;
      return;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      if (!focusWindow) return;
      // Left, right, middle, first side button, in the device's order.
      int i = -1;
      switch (e.button.button) {
        case SDL_BUTTON_LEFT: i = 0; break;
        case SDL_BUTTON_RIGHT: i = 1; break;
        case SDL_BUTTON_MIDDLE: i = 2; break;
        case SDL_BUTTON_X1: i = 3; break;
        default: break;
      }
      if (i < 0) return;
      buttons[i] = e.type == SDL_MOUSEBUTTONDOWN ? 0x80 : 0;
      if (e.type == SDL_MOUSEBUTTONDOWN) Press(Device::kMouse, i);
      return;
    }
    default:
      return;
  }
}

Device::Device(Kind k, IDirectInput8A* parent) : kind(k), parent_(parent) {
  parent_->AddRef();
  Hub& hub = Hub::Get();
  std::lock_guard<std::mutex> lock(hub.mutex);
  hub.devices.push_back(this);
}

HRESULT Device::QueryInterface(REFIID, void** ppvObj) {
  if (ppvObj) *ppvObj = nullptr;
  return ppvObj ? E_NOINTERFACE : E_POINTER;
}

ULONG Device::Release() {
  const ULONG left = --refs_;
  if (left != 0) return left;
  {
    Hub& hub = Hub::Get();
    std::lock_guard<std::mutex> lock(hub.mutex);
    hub.devices.erase(std::remove(hub.devices.begin(), hub.devices.end(), this), hub.devices.end());
  }
  SyncRelativeMode();
  parent_->Release();
  delete this;
  return 0;
}

HRESULT Device::GetDeviceState(DWORD cbData, LPVOID lpvData) {
  Hub& hub = Hub::Get();
  std::lock_guard<std::mutex> lock(hub.mutex);
  if (!acquired) {
    if (lost) {
      lost = false;
      return DIERR_INPUTLOST;
    }
    return DIERR_NOTACQUIRED;
  }
  if (!lpvData || !format_ || cbData != format_->dwDataSize) return DIERR_INVALIDPARAM;
  if (kind == kKeyboard) {
    BYTE keys[256];
    for (int i = 0; i < 256; ++i) keys[i] = hub.keys[i] | pressed[i];
    std::memcpy(lpvData, keys, sizeof keys);
  } else {
    DIMOUSESTATE state;
    state.lX = dx;
    state.lY = dy;
    state.lZ = dz;
    for (int i = 0; i < 4; ++i) state.rgbButtons[i] = hub.buttons[i] | pressed[i];
    std::memcpy(lpvData, &state, sizeof state);
    dx = dy = dz = 0;
  }
  std::memset(pressed, 0, sizeof pressed);
  return DI_OK;
}

HRESULT Device::SetDataFormat(LPCDIDATAFORMAT lpdf) {
  Hub& hub = Hub::Get();
  std::lock_guard<std::mutex> lock(hub.mutex);
  if (acquired) return DIERR_ACQUIRED;
  const DIDATAFORMAT& want = kind == kKeyboard ? c_dfDIKeyboard : c_dfDIMouse;
  if (!lpdf || lpdf->dwSize != sizeof(DIDATAFORMAT) || lpdf->dwDataSize != want.dwDataSize) return DIERR_INVALIDPARAM;
  format_ = &want;
  return DI_OK;
}

HRESULT Device::SetCooperativeLevel(HWND hwnd, DWORD dwFlags) {
  const DWORD access = dwFlags & (DISCL_EXCLUSIVE | DISCL_NONEXCLUSIVE);
  const DWORD focus = dwFlags & (DISCL_FOREGROUND | DISCL_BACKGROUND);
  if ((access != DISCL_EXCLUSIVE && access != DISCL_NONEXCLUSIVE) ||
      (focus != DISCL_FOREGROUND && focus != DISCL_BACKGROUND))
    return DIERR_INVALIDPARAM;
  if (access == DISCL_EXCLUSIVE && focus == DISCL_BACKGROUND) return DIERR_UNSUPPORTED;
  const unsigned id = WindowIdOf(hwnd);
  if (focus == DISCL_FOREGROUND && !id) return E_HANDLE;
  Hub& hub = Hub::Get();
  std::lock_guard<std::mutex> lock(hub.mutex);
  if (acquired) return DIERR_ACQUIRED;
  level_ = access | focus;
  windowId = id;
  return DI_OK;
}

HRESULT Device::Acquire() {
  HRESULT hr = DI_OK;
  {
    Hub& hub = Hub::Get();
    std::lock_guard<std::mutex> lock(hub.mutex);
    if (!format_) {
      hr = DIERR_INVALIDPARAM;
    } else if (acquired) {
      hr = DI_NOEFFECT;
    } else if (Foreground() && (!hub.focusWindow || hub.focusWindow != windowId)) {
      hr = DIERR_OTHERAPPHASPRIO;
    } else {
      acquired = true;
      lost = false;
      dx = dy = dz = 0;  // motion and presses count from the acquisition on
      std::memset(pressed, 0, sizeof pressed);
    }
  }
  // Also after a focus loss, which the event watch could not tell SDL.
  SyncRelativeMode();
  return hr;
}

HRESULT Device::Unacquire() {
  {
    Hub& hub = Hub::Get();
    std::lock_guard<std::mutex> lock(hub.mutex);
    lost = false;
    if (!acquired) return DI_NOEFFECT;
    acquired = false;
  }
  SyncRelativeMode();
  return DI_OK;
}

}  // namespace dinput

HRESULT WINAPI DirectInput8Create(HINSTANCE hinst, DWORD dwVersion, REFIID riidltf, LPVOID* ppvOut,
                                  LPUNKNOWN punkOuter) {
  if (!ppvOut) return DIERR_INVALIDPARAM;
  *ppvOut = nullptr;
  if (punkOuter) return CLASS_E_NOAGGREGATION;
  // The one module there is; a handle cut to 32 bits is not it.
  if (!hinst || hinst != GetModuleHandleA(nullptr)) return DIERR_INVALIDPARAM;
  if (dwVersion < 0x0800) return DIERR_OLDDIRECTINPUTVERSION;
  if (dwVersion > 0x0800) return DIERR_BETADIRECTINPUTVERSION;
  if (riidltf != IID_IDirectInput8A) return DIERR_NOINTERFACE;
  if (!win32::EnsureVideo()) return E_FAIL;
  dinput::Hub::Get();
  *ppvOut = static_cast<IDirectInput8A*>(new dinput::DirectInput);
  return DI_OK;
}

namespace platform_testing {
namespace {

bool Push(SDL_Event& e) {
  if (!win32::EnsureVideo()) return false;
  dinput::Hub::Get();  // the watch must see the event
  return SDL_PushEvent(&e) == 1;
}

unsigned Focused() {
  dinput::Hub& hub = dinput::Hub::Get();
  std::lock_guard<std::mutex> lock(hub.mutex);
  return hub.focusWindow;
}

bool Key(BYTE dik, bool down) {
  const int scancode = dinput::ScancodeOfDik(dik);
  if (!scancode) return false;
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.windowID = Focused();
  e.key.keysym.scancode = static_cast<SDL_Scancode>(scancode);
  return Push(e);
}

bool Button(int button, bool down) {
  static const Uint8 kSdl[4] = {SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT, SDL_BUTTON_MIDDLE, SDL_BUTTON_X1};
  if (button < 0 || button > 3) return false;
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.windowID = Focused();
  e.button.button = kSdl[button];
  e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.button.clicks = 1;
  return Push(e);
}

bool Focus(HWND hwnd, bool gained) {
  if (!win32::EnsureVideo()) return false;
  const unsigned id = dinput::WindowIdOf(hwnd);
  if (!id) return false;
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = id;
  e.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
  return Push(e);
}

}  // namespace

bool PressKey(BYTE dik) { return Key(dik, true); }
bool ReleaseKey(BYTE dik) { return Key(dik, false); }
bool PressMouseButton(int button) { return Button(button, true); }
bool ReleaseMouseButton(int button) { return Button(button, false); }

bool MoveMouse(LONG dx, LONG dy) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.windowID = Focused();
  e.motion.xrel = dx;
  e.motion.yrel = dy;
  return Push(e);
}

bool TurnWheel(int notches) {
  SDL_Event e{};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.windowID = Focused();
  e.wheel.y = notches;
  e.wheel.preciseY = static_cast<float>(notches);
  e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
  return Push(e);
}

bool GiveFocus(HWND hwnd) { return Focus(hwnd, true); }
bool TakeFocus(HWND hwnd) { return Focus(hwnd, false); }

}  // namespace platform_testing
