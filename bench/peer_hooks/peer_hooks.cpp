// Preloaded into the peer game of the frame bench (a program on SDL 1.2
// and GLUT that draws its random numbers from rand()):
//   - writes the time of each frame shown, in nanoseconds of
//     CLOCK_MONOTONIC, one line each, to the file named by BENCH_FRAME_LOG;
//     each line reaches the file at once, as the bench ends the program
//     with a kill;
//   - after SIGUSR1, starts rand() over from the same seed at the next
//     mouse button event the program reads: a mission started by that
//     click is laid out the same way in every run;
//   - writes the fog's colour (0 to 255 a channel) each time it is set to
//     the file named by BENCH_FOG_LOG, one line "r g b", so that what the
//     screen shows can be told from fog.
#include <dlfcn.h>
#include <signal.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

FILE* Log() {
  static FILE* file = [] {
    const char* path = std::getenv("BENCH_FRAME_LOG");
    return path && *path ? std::fopen(path, "w") : nullptr;
  }();
  return file;
}

void NoteFrame() {
  FILE* f = Log();
  if (!f) return;
  timespec ts = {};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  std::fprintf(f, "%lld\n", static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec);
  std::fflush(f);
}

template <typename F>
F Next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

volatile sig_atomic_t g_armed = 0;

__attribute__((constructor)) void Install() { signal(SIGUSR1, [](int) { g_armed = 1; }); }

// SDL 1.2's event types of a mouse button going down and up: the first
// byte of its event.
const unsigned char kButtonDown = 5, kButtonUp = 6;

}  // namespace

extern "C" __attribute__((visibility("default"))) void SDL_GL_SwapBuffers() {
  static const auto real = Next<void (*)()>("SDL_GL_SwapBuffers");
  if (real) real();
  NoteFrame();
}

extern "C" __attribute__((visibility("default"))) void glutSwapBuffers() {
  static const auto real = Next<void (*)()>("glutSwapBuffers");
  if (real) real();
  NoteFrame();
}

// OpenGL's name of the fog's colour.
const unsigned kGlFogColor = 0x0B66;

extern "C" __attribute__((visibility("default"))) void glFogfv(unsigned pname, const float* params) {
  static const auto real = Next<void (*)(unsigned, const float*)>("glFogfv");
  if (real) real(pname, params);
  if (pname != kGlFogColor || !params) return;
  const char* path = std::getenv("BENCH_FOG_LOG");
  if (!path || !*path) return;
  // Only a change is written: the program may set it every frame.
  static int last[3] = {-1, -1, -1};
  const int rgb[3] = {static_cast<int>(params[0] * 255.f + 0.5f), static_cast<int>(params[1] * 255.f + 0.5f),
                      static_cast<int>(params[2] * 255.f + 0.5f)};
  if (rgb[0] == last[0] && rgb[1] == last[1] && rgb[2] == last[2]) return;
  for (int k = 0; k < 3; ++k) last[k] = rgb[k];
  // Written whole and then renamed, so that a reader never sees half a line.
  const std::string temporary = std::string(path) + ".new";
  if (FILE* f = std::fopen(temporary.c_str(), "w")) {
    std::fprintf(f, "%d %d %d\n", rgb[0], rgb[1], rgb[2]);
    std::fclose(f);
    std::rename(temporary.c_str(), path);
  }
}

extern "C" __attribute__((visibility("default"))) int SDL_PollEvent(void* event) {
  static const auto real = Next<int (*)(void*)>("SDL_PollEvent");
  const int got = real ? real(event) : 0;
  if (got && event && g_armed) {
    const unsigned char type = *static_cast<const unsigned char*>(event);
    if (type == kButtonDown || type == kButtonUp) {
      std::srand(1);
      if (type == kButtonUp) g_armed = 0;
    }
  }
  return got;
}
