// Preloaded into a program that shows its frames through SDL 1.2 or GLUT
// (the peer game of the frame bench): writes the time of each frame shown,
// in nanoseconds of CLOCK_MONOTONIC, one line each, to the file named by
// BENCH_FRAME_LOG. Each line reaches the file at once: the bench ends the
// program with a kill.
#include <dlfcn.h>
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

using Swap = void (*)();

Swap Next(const char* name) { return reinterpret_cast<Swap>(dlsym(RTLD_NEXT, name)); }

}  // namespace

extern "C" __attribute__((visibility("default"))) void SDL_GL_SwapBuffers() {
  static const Swap real = Next("SDL_GL_SwapBuffers");
  if (real) real();
  NoteFrame();
}

extern "C" __attribute__((visibility("default"))) void glutSwapBuffers() {
  static const Swap real = Next("glutSwapBuffers");
  if (real) real();
  NoteFrame();
}
