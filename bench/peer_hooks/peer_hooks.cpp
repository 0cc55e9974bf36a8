// Preloaded into the peer game of the frame bench (a program on SDL 1.2
// and GLUT that draws its random numbers from rand()):
//   - writes the time of each frame shown, in nanoseconds of
//     CLOCK_MONOTONIC, one line each, to the file named by BENCH_FRAME_LOG;
//     each line reaches the file at once, as the bench ends the program
//     with a kill;
//   - after SIGUSR1, starts rand() over from the same seed at the next
//     mouse button event the program reads: a mission started by that
//     click is laid out the same way in every run.
#include <dlfcn.h>
#include <signal.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>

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
