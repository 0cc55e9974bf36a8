// What the keyboard and mouse devices read: the key table, the focused
// window and the devices' motion sums, kept from SDL's events as they are
// queued (an event watch), whoever pumps the queue.
#pragma once

#include <dinput.h>

#include <mutex>
#include <vector>

union SDL_Event;

namespace dinput {

class Device;

// Scan code (DIK_*) of an SDL scancode, 0 when the key has none; and back.
BYTE DikOfScancode(int scancode);
int ScancodeOfDik(BYTE dik);

class Hub {
 public:
  // The one hub; installs the event watch the first time (video must be up).
  static Hub& Get();

  std::mutex mutex;
  BYTE keys[256] = {};
  BYTE buttons[4] = {};
  unsigned focusWindow = 0;  // SDL window id with the keyboard focus, 0 = none of ours
  std::vector<Device*> devices;

  void Handle(const SDL_Event& e);

 private:
  Hub();
  // Marks key or button index pressed on the acquired devices of that kind.
  void Press(int kind, int index);
  void LoseFocus();
};

}  // namespace dinput
