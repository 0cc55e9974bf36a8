// The game's spine: a stage start with 20 enemies (stage file, nine tiles
// with their octrees, aircraft), the logic tick with 10, 25 and 50 enemies,
// and the frame of a day and a night stage at 800 x 600 on the off-screen
// device; then the tick rate that the 40 ms rule gives on a 60 Hz display.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Callbacks.h"
#include "GameApp.h"
#include "Globals.h"
#include "Stage.h"
#include "VantorMath.h"
#include "platform_testing.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void Write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// The working folder the game reads, with links to the data and assets.
fs::path LayOut() {
  const fs::path dir = fs::temp_directory_path() / ("korrin-bench-" + std::to_string(getpid()));
  fs::create_directories(dir / "Stage");
  const fs::path src = KORRIN_SOURCE_DIR, assets = KORRIN_ASSETS;
  for (const char* sub : {"Model", "Texture", "Sound"}) fs::create_directory_symlink(assets / sub, dir / sub);
  fs::create_directory_symlink(src / "data" / "Effect", dir / "Effect");
  for (const auto& e : fs::directory_iterator(src / "data" / "Stage"))
    fs::create_symlink(e.path(), dir / "Stage" / e.path().filename());
  fs::copy_file(src / "data" / "Planes.rul", dir / "Planes.rul");
  std::string config = Read(src / "data" / "Config.cfg");
  const size_t gate = config.find("Accept=");
  if (gate != std::string::npos) config.replace(gate, config.find_first_of("\r\n", gate) - gate, "Accept=1");
  Write(dir / "Config.cfg", config);
  return dir;
}

// Stage 10's world with n enemies of the types 1 to 9 spread over it.
void WriteStage(const fs::path& dir, int number, int n, bool night) {
  std::string s = "int iEnemyCount = " + std::to_string(n) + ";\nfloat4 Enemies[" + std::to_string(std::max(n, 1)) +
                  "] = {";
  for (int i = 0; i < std::max(n, 1); ++i)
    s += (i ? ",{" : "{") + std::to_string((i % 7) * 150 - 450) + ",90," + std::to_string((i / 7) * 150 - 300) +
         "," + std::to_string(1 + i % 9) + "}";
  s += "};\n";
  if (night) s += "bool Night = true;\nfloat4 SkyColor = {0.25, 0.28, 0.45, 0};\n";
  // Stage 10's other settings, line by line.
  std::istringstream in(Read(fs::path(KORRIN_SOURCE_DIR) / "data" / "Stage" / "Stage10.stg"));
  std::string base, line;
  bool inEnemies = false;
  auto starts = [&line](const char* p) { return line.rfind(p, 0) == 0; };
  while (std::getline(in, line)) {
    if (starts("float4 Enemies")) inEnemies = true;
    const bool skip = inEnemies || starts("int iEnemyCount") || (night && (starts("bool Night") || starts("float4 SkyColor")));
    if (inEnemies && line.find("};") != std::string::npos) inEnemies = false;
    if (!skip) base += line + "\n";
  }
  Write(dir / "Stage" / ("Stage" + std::to_string(number) + ".stg"), s + base);
}

struct Stats {
  double mean, median, worst;
};

Stats Measure(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  double sum = 0;
  for (double x : v) sum += x;
  return {sum / v.size(), v[v.size() / 2], v.back()};
}

}  // namespace

// One frame drawn and presented; it is done when its pixels are, so one
// is read back.
void DrawFrame(CGameApp* app) {
  IDirect3DDevice9* d = app->m_pDevice;
  d->Clear(0, nullptr, D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0, 1.0f, 0);
  d->BeginScene();
  app->Render();
  d->EndScene();
  d->Present(nullptr, nullptr, nullptr, nullptr);
  IDirect3DSurface9* bb = nullptr;
  d->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb);
  D3DLOCKED_RECT lr;
  const RECT one = {0, 0, 1, 1};
  if (bb && SUCCEEDED(bb->LockRect(&lr, &one, D3DLOCK_READONLY))) bb->UnlockRect();
  if (bb) bb->Release();
}

int main() {
  const fs::path dir = LayOut();
  if (chdir(dir.c_str()) != 0) return 1;
  platform_testing::SetTime(1000);
  VantorFixRandomSeed(true, 7);
  CGameApp* app = new CGameApp();
  if (app->CreateMainWindow(nullptr, "Korrin v1.0") != 0) return 1;
  app->ReadDisplaySettings(0);
  const auto t0 = Clock::now();
  if (app->CreateDevice(VNT_FULLSCREEN | VNT_LOCKABLE_BACKBUFFER | VNT_CLEAR_STENCIL) != VNT_OK) return 1;
  std::printf("Device objects, assets and stage 1 (InitDeviceObjects)     %8.1f ms\n", Ms(t0, Clock::now()));

  // Stage start with 20 enemies, in its parts and whole.
  WriteStage(dir, 40, 20, false);
  std::vector<double> load, build, start;
  for (int i = 0; i < 5; ++i) {
    const auto a = Clock::now();
    LoadStage(40);
    const auto b = Clock::now();
    app->BuildWorld();
    const auto c = Clock::now();
    app->StartStage();
    const auto d = Clock::now();
    load.push_back(Ms(a, b));
    build.push_back(Ms(b, c));
    start.push_back(Ms(c, d));
  }
  const Stats l = Measure(load), b = Measure(build), s = Measure(start);
  std::printf("Stage start, 20 enemies (median of 5):  stage file %.1f ms, world (nine tiles, octrees) %.1f ms,\n"
              "                                        aircraft %.1f ms; whole %.1f ms (target 300 ms)\n",
              l.median, b.median, s.median, l.median + b.median + s.median);

  // The logic tick (the aircraft's own update is the skeleton's: base
  // model update only).
  for (int n : {10, 25, 50}) {
    WriteStage(dir, 41, n, false);
    LoadStage(41);
    app->BuildWorld();
    app->StartStage();
    std::vector<double> ticks;
    for (int i = 0; i < 300; ++i) {
      platform_testing::AdvanceTime(41);
      app->m_dwLoopTime = timeGetTime();
      const auto a = Clock::now();
      app->FrameMove();
      ticks.push_back(Ms(a, Clock::now()));
    }
    const Stats t = Measure(ticks);
    std::printf("Logic tick, %2d enemies (%d in the scene):  mean %.3f ms, median %.3f ms, worst %.3f ms (target 1 ms "
                "at 25)\n",
                n, g_iEnemiesLeft, t.mean, t.median, t.worst);
  }

  // Frames of a day and a night stage at 800 x 600.
  for (bool night : {false, true}) {
    WriteStage(dir, 42, 10, night);
    LoadStage(42);
    app->BuildWorld();
    app->StartStage();
    std::vector<double> frames;
    for (int i = 0; i < 120; ++i) {
      platform_testing::AdvanceTime(41);
      app->m_dwLoopTime = timeGetTime();
      app->FrameMove();
      const auto a = Clock::now();
      DrawFrame(app);
      frames.push_back(Ms(a, Clock::now()));
    }
    const Stats f = Measure(frames);
    std::printf("Frame, %s stage, 800 x 600, 10 enemies:  median %.1f ms (%.0f fps), worst %.1f ms (target 60 fps)\n",
                night ? "night" : "day  ", f.median, 1000.0 / f.median, f.worst);
  }

  // The worst case: a night stage with 25 enemies firing, the battle map
  // held (Tab) and the rear mirror on; the tick (which renders the mirror)
  // and the frame apart, and the two together.
  {
    WriteStage(dir, 43, 25, true);
    LoadStage(43);
    app->BuildWorld();
    app->StartStage();
    g_bMirror = 1;
    platform_testing::GiveFocus(app->m_hWnd);
    platform_testing::PressKey(DIK_TAB);
    std::vector<double> ticks, frames;
    for (int i = 0; i < 220; ++i) {
      for (CVantorScenc::CNode* n = g_Scene.pHead->pNext; n; n = n->pNext)
        if (CPlane* p = NodePlane(n))
          if (p->iType != 0) {
            p->bGunCommand = true;
            p->iGunTicks = 999;
          }
      platform_testing::AdvanceTime(41);
      app->m_dwLoopTime = timeGetTime();
      const auto a = Clock::now();
      app->FrameMove();
      const auto b = Clock::now();
      DrawFrame(app);
      // The intro (90 ticks) lets nothing be hit: only what follows counts.
      if (i >= 100) {
        ticks.push_back(Ms(a, b));
        frames.push_back(Ms(b, Clock::now()));
      }
    }
    platform_testing::ReleaseKey(DIK_TAB);
    g_bMirror = 0;
    const Stats t = Measure(ticks), f = Measure(frames);
    std::printf("Worst case, night, 25 enemies firing, battle map, mirror, 800 x 600:\n"
                "    tick median %.1f ms (worst %.1f), frame median %.1f ms (%.0f fps, worst %.1f), both %.1f ms\n",
                t.median, t.worst, f.median, 1000.0 / f.median, f.worst, t.median + f.median);
  }

  // The 40 ms rule on a display that presents every 1000/60 ms: a tick runs
  // on the first frame more than 40 ms after the last tick.
  {
    int ticks = 0;
    double lastTick = 0;
    const int frames = 60000;
    for (int i = 1; i <= frames; ++i) {
      const double now = std::floor(i * 1000.0 / 60.0);
      if (now - lastTick > 40.0) {
        ++ticks;
        lastTick = now;
      }
    }
    std::printf("40 ms rule under 60 Hz presentation: %.1f ticks a second (a tick every %.1f frames)\n",
                ticks / (frames / 60.0), static_cast<double>(frames) / ticks);
  }

  ReleaseSceneAndWorld();
  delete app;
  fs::remove_all(dir);
  return 0;
}
