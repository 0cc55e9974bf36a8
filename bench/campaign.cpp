// A campaign of the same stage 36 times over, played by the real program
// with the win key held: resident memory and processor time per tick at
// stages 1, 2 and 36, read when the frames of the same moments of each
// stage appear. The processor time is taken over windows of 15 ticks and
// the cheapest window of each stage is printed: other programs on the
// machine only ever add to a window. A campaign that keeps nothing of its
// past stages shows stage 36 within a few per cent of the first two.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "game_folder.h"
#include "test_process.h"

using namespace testsupport;

namespace {

// The game's frames at 640 x 480, one per tick, as the played tests run it.
const int kStageTicks = 201;

long ResidentKb(int pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

// The process's processor time so far, all its threads, in seconds (the
// scheduler's nanosecond counts: the clock ticks of /proc/PID/stat are too
// coarse for windows of 15 ticks).
double CpuSeconds(int pid) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  std::error_code ec;
  unsigned long long ns = 0;
  for (const auto& t : std::filesystem::directory_iterator(tasks, ec)) {
    std::ifstream f(t.path() / "schedstat");
    unsigned long long run = 0;
    if (f >> run) ns += run;
  }
  return static_cast<double>(ns) * 1e-9;
}

void Set(std::string& text, const std::string& key, const std::string& value, char end) {
  const size_t at = text.find(key);
  if (at != std::string::npos) text.replace(at, text.find(end, at) - at, key + value);
}

}  // namespace

int main() {
  // Headless, silent, as the tests run the game.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("ALSOFT_DRIVERS", "null", 0);
  setenv("PLATFORM_MESSAGEBOX", "stderr", 0);
  setenv("NO_AT_BRIDGE", "1", 0);
  setenv("LP_NUM_THREADS", "0", 0);

  TempDir dir;
  LayOutGameFolder(dir.path(), KORRIN_SOURCE_DIR, KORRIN_ASSETS, 1);
  SetDisplaySize(dir.path(), 640, 480);
  // Flat ground without sun: every heading the stage start draws shows the
  // same work.
  std::string stage = ReadFile(std::string(KORRIN_SOURCE_DIR) + "/data/Stage/Stage1.stg");
  Set(stage, "float4 HillHeight = ", "{0, 0, 0, 0}", ';');
  Set(stage, "float4 SunPos = ", "{0, 0, 0, 0}", ';');
  for (int n = 1; n <= 36; ++n) {
    const std::string path = dir.File("Stage/Stage" + std::to_string(n) + ".stg");
    std::remove(path.c_str());
    WriteFile(path, stage);
  }

  const int quit = 36 * kStageTicks;
  const int kWindows = 10, kWindowTicks = 15;
  const int stages[3] = {1, 2, 36};
  std::vector<int> marks;  // in the "Mission Complete" part of each stage
  for (int s : stages)
    for (int k = 0; k <= kWindows; ++k) marks.push_back((s - 1) * kStageTicks + 40 + kWindowTicks * k);
  std::string list;
  for (int t : marks) list += (list.empty() ? "" : ",") + std::to_string(t);
  WriteFile(dir.File("script.txt"),
            "tick 1 key LCONTROL down\ntick 1 key LMENU down\ntick 1 key K down\n"
            "tick " + std::to_string(quit) + " key ESCAPE down\ntick " + std::to_string(quit + 1) +
                " key ESCAPE up\ntick " + std::to_string(quit + 5) + " key Y down\n");
  Process game(KORRIN_GAME_EXE, dir.path(),
               {"KORRIN_RANDOM_SEED=7", "KORRIN_CLOCK_STEP_MS=41", "KORRIN_END_TICK=" + std::to_string(quit + 200),
                "KORRIN_DUMP_TICKS=" + list, "KORRIN_DUMP_DIR=" + dir.path(), "KORRIN_SCRIPT=" + dir.File("script.txt")});
  if (!game.Started()) {
    std::fprintf(stderr, "the game did not start\n");
    return 1;
  }
  std::vector<long> memory(marks.size(), -1);
  std::vector<double> cpu(marks.size(), -1);
  size_t next = 0;
  const auto started = std::chrono::steady_clock::now();
  while (game.Running() && next < marks.size()) {
    if (FileExists(dir.File(FrameFile(marks[next])))) {
      memory[next] = ResidentKb(game.Pid());
      cpu[next] = CpuSeconds(game.Pid());
      ++next;
      continue;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  const ProcessResult r = game.Wait(1800000);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  if (r.exitCode != 0 || next != marks.size()) {
    std::fprintf(stderr, "the campaign did not run to its end (exit %d):\n%s\n", r.exitCode, r.stdErr.c_str());
    return 1;
  }
  std::printf("campaign of 36 stages at 640x480: %.0f s\n", seconds);
  double tick[3];
  long resident[3];
  for (int i = 0; i < 3; ++i) {
    const size_t first = static_cast<size_t>(i) * (kWindows + 1);
    tick[i] = 1e9;
    for (int k = 0; k < kWindows; ++k)
      tick[i] = std::min(tick[i], (cpu[first + k + 1] - cpu[first + k]) / kWindowTicks * 1000);
    resident[i] = memory[first + kWindows];
  }
  for (int i = 0; i < 3; ++i)
    std::printf("stage %2d: resident memory %ld kB (%+.1f %% of stage 1), processor time per tick %.2f ms (%+.1f %%)\n",
                stages[i], resident[i], 100.0 * (resident[i] - resident[0]) / resident[0], tick[i],
                100.0 * (tick[i] - tick[0]) / tick[0]);
  return 0;
}
