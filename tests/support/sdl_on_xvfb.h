// Our SDL windows on a private X server, for tests of what a real X server
// does with them.
#pragma once

#include <SDL.h>

#include <cstdlib>
#include <string>

#include "xvfb.h"

namespace testsupport {

// Points this process's video (DISPLAY, SDL's X11 driver) at the server;
// SDL starts its video once per process. Returns why it cannot (a test's
// failure), or "".
inline std::string SdlOnXvfb(const Xvfb& x) {
  if (!x.Available()) return x.Why();
  if (SDL_WasInit(SDL_INIT_VIDEO)) return "video already started in this process";
  setenv("DISPLAY", x.Display().c_str(), 1);
  unsetenv("SDL_VIDEODRIVER");
  return "";
}

}  // namespace testsupport
