// The whole program's frame time on the software renderer, beside a peer
// game measured the same way in the same run.
//
// Each case starts the real game under its own Xvfb (1024 x 768) on a
// stage, full screen at 1024 x 768 or in its 800 x 600 window, flies a
// scripted course for a fixed time on the real clock and reads:
//   - the frame rate from Mesa's own HUD dump (GALLIUM_HUD=fps,
//     GALLIUM_HUD_DUMP_DIR), a sample every half second;
//   - each frame's time, the ticks and what each frame asked of the
//     renderer from the game's KORRIN_FRAME_STATS file.
// GL-117 (Debian's gl-117, an air-combat game on OpenGL and SDL) shows its
// menu over its flying backdrop under the same server, threads and size,
// and its HUD dump gives its frame rate.
//
//   bench_frames [--seconds S] [--stages 1,36,28,33] [--threads 1,d]
//                [--modes full,window] [--no-peer] [--game path]
//
// --game runs another build of the game (over this tree's data and assets),
// so that two builds can be compared in one run.
//
// Threads: the rasteriser's (LP_NUM_THREADS); d leaves Mesa's default (one
// per core). The first seconds of each run (loading, the stage's banner)
// are not counted.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "game_folder.h"
#include "test_process.h"
#include "xvfb.h"

using namespace testsupport;

namespace {

const char kPeer[] = "/usr/games/gl-117";
const double kWarmupSeconds = 5.0;

struct Options {
  int seconds = 20;
  std::vector<int> stages = {1, 36, 28, 33};
  std::vector<std::string> threads = {"1", "d"};
  std::vector<std::string> modes = {"full", "window"};
  bool peer = true;
  std::vector<std::string> games = {KORRIN_GAME_EXE};
};

std::vector<std::string> Split(const std::string& s) {
  std::vector<std::string> out;
  std::stringstream in(s);
  for (std::string w; std::getline(in, w, ',');)
    if (!w.empty()) out.push_back(w);
  return out;
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5));
  return v[i];
}

// The HUD's samples after the warm-up (two a second).
std::vector<double> HudSamples(const std::string& dir) {
  std::vector<double> v;
  std::ifstream in(dir + "/fps");
  for (double x; in >> x;) v.push_back(x);
  const size_t skip = static_cast<size_t>(kWarmupSeconds * 2);
  if (v.size() > skip) v.erase(v.begin(), v.begin() + static_cast<long>(skip));
  return v;
}

struct FrameFigures {
  std::vector<double> frameMs;
  double ticksPerSecond = 0;
  double draws = 0, states = 0, programs = 0, uploads = 0, uploadKb = 0, vertexKb = 0, targets = 0;
};

FrameFigures ReadFrameStats(const std::string& path) {
  FrameFigures f;
  std::ifstream in(path);
  std::string line;
  double elapsed = 0, counted = 0;
  unsigned long firstTick = 0, lastTick = 0;
  bool started = false;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream w(line);
    unsigned long frame, tick;
    double wall, cpu, d, s, p, u, ub, vb, t;
    if (!(w >> frame >> tick >> wall >> cpu >> d >> s >> p >> u >> ub >> vb >> t)) continue;
    elapsed += wall;
    if (elapsed < kWarmupSeconds * 1000.0) continue;
    if (!started) {
      started = true;
      firstTick = tick;
      continue;  // its time includes the warm-up's end
    }
    lastTick = tick;
    counted += wall;
    f.frameMs.push_back(wall);
    f.draws += d;
    f.states += s;
    f.programs += p;
    f.uploads += u;
    f.uploadKb += ub / 1024.0;
    f.vertexKb += vb / 1024.0;
    f.targets += t;
  }
  const double n = static_cast<double>(std::max<size_t>(f.frameMs.size(), 1));
  for (double* x : {&f.draws, &f.states, &f.programs, &f.uploads, &f.uploadKb, &f.vertexKb, &f.targets}) *x /= n;
  if (counted > 0) f.ticksPerSecond = static_cast<double>(lastTick - firstTick) * 1000.0 / counted;
  return f;
}

// A course that keeps the view moving over ground, sky and the enemies:
// wide turns both ways with climbs and dives between them.
std::string Course() {
  std::string s;
  for (int t = 40; t < 6000; t += 2) {
    const int phase = (t / 40) % 6;
    int dx = 0, dy = 0;
    if (phase == 0 || phase == 1) dx = 10;
    if (phase == 2) dy = -6;
    if (phase == 3 || phase == 4) dx = -10;
    if (phase == 5) dy = 6;
    s += "tick " + std::to_string(t) + " mouse " + std::to_string(dx) + " " + std::to_string(dy) + "\n";
  }
  return s;
}

std::vector<std::string> ThreadEnv(const std::string& threads) {
  if (threads == "d") return {};
  return {"LP_NUM_THREADS=" + threads};
}

void Row(const char* what, double fps, const FrameFigures* f, double peerFps) {
  std::printf("%-26s %7.1f", what, fps);
  if (f) {
    std::printf(" %7.2f %7.2f %6.1f %6.0f %6.0f %5.0f %5.1f %7.1f %7.1f %4.1f", Percentile(f->frameMs, 0.5),
                Percentile(f->frameMs, 0.95), f->ticksPerSecond, f->draws, f->states, f->programs, f->uploads,
                f->uploadKb, f->vertexKb, f->targets);
  } else {
    std::printf(" %7s %7s %6s %6s %6s %5s %5s %7s %7s %4s", "", "", "", "", "", "", "", "", "", "");
  }
  if (peerFps > 0) std::printf("  %5.2f x", fps / peerFps);
  std::printf("\n");
  std::fflush(stdout);
}

double RunGame(const Options& o, const std::string& exe, int stage, const std::string& mode,
               const std::string& threads, FrameFigures* out) {
  TempDir dir;
  LayOutGameFolder(dir.path(), KORRIN_SOURCE_DIR, KORRIN_ASSETS, stage);
  const bool full = mode == "full";
  SetDisplaySize(dir.path(), full ? 1024 : 800, full ? 768 : 600);
  WriteFile(dir.File("course.txt"), Course());
  std::filesystem::create_directory(dir.File("hud"));
  Xvfb x(1024, 768);
  if (!x.Available()) return -1;
  std::vector<std::string> env = {"DISPLAY=" + x.Display(),           "GALLIUM_HUD=fps",
                                  "GALLIUM_HUD_DUMP_DIR=" + dir.File("hud"), "KORRIN_FRAME_STATS=" + dir.File("stats.txt"),
                                  "KORRIN_SCRIPT=" + dir.File("course.txt"), "KORRIN_RANDOM_SEED=7",
                                  "ALSOFT_DRIVERS=null",              "PLATFORM_MESSAGEBOX=stderr",
                                  "SDL_VIDEODRIVER=x11"};
  if (!full) env.push_back("PLATFORM_WINDOWED=1");
  for (const std::string& e : ThreadEnv(threads)) env.push_back(e);
  Process game(exe, dir.path(), env);
  const ProcessResult r = game.Wait(static_cast<int>((kWarmupSeconds + o.seconds) * 1000));
  if (r.exitCode > 0) std::fprintf(stderr, "stage %d: the game ended with %d: %s\n", stage, r.exitCode, r.stdErr.c_str());
  *out = ReadFrameStats(dir.File("stats.txt"));
  const std::vector<double> hud = HudSamples(dir.File("hud"));
  return Percentile(hud, 0.5);
}

double RunPeer(const Options& o, const std::string& mode, const std::string& threads) {
  if (access(kPeer, X_OK) != 0) return -1;
  TempDir home;
  std::filesystem::create_directories(home.File(".gl-117"));
  std::filesystem::create_directory(home.File("hud"));
  const bool full = mode == "full";
  // Its own defaults (quality 2, view 50: what its configuration file names
  // as such), at the size of the case; sound off.
  WriteFile(home.File(".gl-117/conf"), std::string(" width = ") + (full ? "1024" : "800") +
                                            "\n height = " + (full ? "768" : "600") +
                                            "\n bpp = 32\n fullscreen = " + (full ? "1" : "0") +
                                            "\n quality = 2\n view = 50\n dithering = 1\n antialiasing = 1\n"
                                            " specialeffects = 1\n dynamiclighting = 1\n sound = 0\n music = 0\n"
                                            " controls = 1\n difficulty = 1\n brightness = 0\n physics = 0\n");
  Xvfb x(1024, 768);
  if (!x.Available()) return -1;
  std::vector<std::string> env = {"DISPLAY=" + x.Display(), "HOME=" + home.path(), "GALLIUM_HUD=fps",
                                  "GALLIUM_HUD_DUMP_DIR=" + home.File("hud"), "SDL_AUDIODRIVER=dummy"};
  for (const std::string& e : ThreadEnv(threads)) env.push_back(e);
  // The peer talks on its standard output: it goes to /dev/null, not into
  // the table.
  std::fflush(stdout);
  const int saved = dup(1);
  const int null = open("/dev/null", O_WRONLY);
  dup2(null, 1);
  Process peer(kPeer, home.path(), env);
  dup2(saved, 1);
  close(saved);
  close(null);
  peer.Wait(static_cast<int>((kWarmupSeconds + o.seconds) * 1000));
  return Percentile(HudSamples(home.File("hud")), 0.5);
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const std::string v = i + 1 < argc ? argv[i + 1] : "";
    if (a == "--seconds") o.seconds = std::max(1, std::atoi(v.c_str())), ++i;
    else if (a == "--stages") {
      o.stages.clear();
      for (const std::string& s : Split(v)) o.stages.push_back(std::atoi(s.c_str()));
      ++i;
    } else if (a == "--threads") o.threads = Split(v), ++i;
    else if (a == "--modes") o.modes = Split(v), ++i;
    else if (a == "--no-peer") o.peer = false;
    else if (a == "--game") {
      if (o.games.size() == 1 && o.games[0] == KORRIN_GAME_EXE) o.games.clear();
      o.games.push_back(v), ++i;
    }
    else {
      std::fprintf(stderr, "usage: %s [--seconds S] [--stages 1,36] [--threads 1,d] [--modes full,window] [--no-peer] "
                   "[--game path]...\n",
                   argv[0]);
      return 2;
    }
  }
  setenv("NO_AT_BRIDGE", "1", 0);
  // The rasteriser's threads are each case's own choice.
  unsetenv("LP_NUM_THREADS");
  if (o.peer && access(kPeer, X_OK) != 0)
    std::printf("GL-117 is not installed (Debian's gl-117): its figures are left out.\n");
  std::printf("%d s per run after %.0f s of warm-up; fps from Mesa's HUD, frame times from the game's own figures.\n",
              o.seconds, kWarmupSeconds);
  std::printf("%-26s %7s %7s %7s %6s %6s %6s %5s %5s %7s %7s %4s  %s\n", "case", "fps", "med ms", "p95 ms", "tick/s",
              "draws", "states", "progs", "texup", "tex KB", "vert KB", "RTs", "vs GL-117");
  for (const std::string& threads : o.threads) {
    for (const std::string& mode : o.modes) {
      const std::string where = (mode == "full" ? "1024x768 full" : "800x600 window") + std::string(", threads ") +
                                (threads == "d" ? "default" : threads);
      std::printf("-- %s\n", where.c_str());
      double peerFps = -1;
      if (o.peer) {
        peerFps = RunPeer(o, mode, threads);
        if (peerFps > 0) Row("GL-117 menu", peerFps, nullptr, 0);
      }
      for (int stage : o.stages) {
        for (size_t g = 0; g < o.games.size(); ++g) {
          FrameFigures f;
          const double fps = RunGame(o, o.games[g], stage, mode, threads, &f);
          std::string name = "stage " + std::to_string(stage);
          if (o.games.size() > 1) name += " (game " + std::to_string(g + 1) + ")";
          Row(name.c_str(), fps, &f, peerFps);
        }
      }
    }
  }
  return 0;
}
