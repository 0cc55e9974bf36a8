// The offscreen device of the harnesses that draw, made at the first input
// and kept for the run.
#pragma once

#include <cstdio>
#include <cstdlib>

#include "fuzz_support.h"
#include "offscreen_device.h"

namespace fuzz {

inline OffscreenDevice& Offscreen() {
  static OffscreenDevice* device = [] {
    UseTestEnvironment();
    auto* d = new OffscreenDevice;  // lives to the end of the process
    if (!d->get()) {
      std::fprintf(stderr, "no offscreen device\n");
      std::abort();
    }
    return d;
  }();
  return *device;
}

inline IDirect3DDevice9* Device() { return Offscreen().get(); }
// The device's window, for what needs one (the sound table).
inline HWND Window() { return Offscreen().window(); }

}  // namespace fuzz
