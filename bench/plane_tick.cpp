// The game's logic tick with 10, 25 and 50 enemy aircraft over the hills of
// stage 36, every enemy's AI in pursuit, and the share of it that the
// terrain escape search takes; then the time to spawn one aircraft.
//
// Runs the game as it loads itself, in a temporary run folder made of the
// repository's data and the generated assets.
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "GameApp.h"
#include "Globals.h"
#include "Stage.h"
#include "bench_device.h"

namespace {

bool Copy(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  std::ofstream out(to, std::ios::binary);
  out << in.rdbuf();
  return in.good() && out.good();
}

// The run folder; empty when it cannot be made.
std::string MakeRunFolder(int iStage) {
  char tmpl[] = "/tmp/bench_plane_XXXXXX";
  if (!mkdtemp(tmpl)) return "";
  const std::string dir = tmpl, data = std::string(KORRIN_SOURCE_DIR) + "/data/";
  bool ok = Copy(data + "Planes.rul", dir + "/Planes.rul");
  std::ofstream(dir + "/Config.cfg") << "[Game]\r\nAccept=1\r\nStage=" << iStage << "\r\nDifficulty=100\r\n";
  for (const char* f : {"Stage", "Effect"}) ok = ok && symlink((data + f).c_str(), (dir + "/" + f).c_str()) == 0;
  for (const char* f : {"Model", "Texture", "Sound"})
    ok = ok && symlink((std::string(KORRIN_ASSETS) + "/" + f).c_str(), (dir + "/" + f).c_str()) == 0;
  return ok ? dir : "";
}

// The player circles over the centre and cannot die; the enemies are
// placed low around it, at 200 to 900 units, among the hills, and pursue it.
void KeepPlayerFlying() {
  if (!g_pPlayer) return;
  g_pPlayer->iHitPoints = 1000000;
  D3DXVECTOR3 p = g_pPlayer->Position();
  p.y = 110.0f;
  g_pPlayer->SetPosDir(&p, nullptr);
  g_Input.m_MouseState.lX = 20;
}

void PlaceEnemies(int n, const std::vector<int>& types) {
  delete[] g_pEnemyList;
  g_pEnemyList = new D3DXVECTOR4[n];
  iEnemyCount = n;
  for (int i = 0; i < n; ++i) {
    const float a = 6.2831853f * static_cast<float>(i) / static_cast<float>(n);
    const float r = 200.0f + 700.0f * static_cast<float>(i % 7) / 6.0f;
    g_pEnemyList[i] = D3DXVECTOR4(r * std::cos(a), 40.0f + 5.0f * static_cast<float>(i % 9), r * std::sin(a),
                                  static_cast<float>(types[static_cast<size_t>(i) % types.size()]));
  }
  PlayerPos = D3DXVECTOR4(0, 110, 0, 0);
}

std::vector<CPlane*> Enemies() {
  std::vector<CPlane*> v;
  for (CVantorScenc::CNode* n = g_Scene.pHead->pNext; n; n = n->pNext)
    if (n->dwType == VNT_NODE_MODEL && n->szName && std::string(n->szName) == "EPlane")
      v.push_back(static_cast<CPlane*>(static_cast<CVantorModel*>(n->pObject)));
  return v;
}

void TickFigures(CGameApp& app, int n, const std::vector<int>& types, const char* what) {
  PlaceEnemies(n, types);
  app.StartStage();
  g_iIntroCountdown = 0;
  g_bKillAll = 0;
  VantorSrand(7);
  for (CPlane* e : Enemies()) {
    e->iHitPoints = 1000000;
    e->iState = PLANE_PURSUIT;
  }
  std::vector<double> tick, escape;
  int escapes = 0;
  for (int t = -30; t < 300; ++t) {
    KeepPlayerFlying();
    for (CPlane* e : Enemies()) e->iHitPoints = 1000000;
    const double c0 = bench::ThreadSeconds();
    app.FrameMove();
    const double c1 = bench::ThreadSeconds();
    // The escape searches this tick's state asks for, timed on their own.
    double s = 0;
    for (CPlane* e : Enemies()) {
      if (!e->ProbeTerrain(0)) continue;
      const double e0 = bench::ThreadSeconds();
      e->ProbeTerrain(100);
      s += bench::ThreadSeconds() - e0;
      if (t >= 0) ++escapes;
    }
    if (t >= 0) {
      tick.push_back((c1 - c0) * 1e3);
      escape.push_back(s * 1e3);
    }
  }
  double sumTick = 0, sumEscape = 0;
  for (double v : tick) sumTick += v;
  for (double v : escape) sumEscape += v;
  int alive = static_cast<int>(Enemies().size());
  char name[96];
  std::snprintf(name, sizeof name, "%2d enemies, %s", n, what);
  bench::Report(name, tick, "tick");
  std::printf("%-30s escape searches %.2f per tick, %.1f %% of the tick (%d enemies alive)\n", "", escapes / 300.0,
              sumTick > 0 ? 100.0 * sumEscape / sumTick : 0.0, alive);
}

void SpawnFigures() {
  std::vector<double> all;
  std::printf("\nSpawning one aircraft (rules read, model and engine sound loaded, copy, Init; target: 5 ms)\n");
  for (int type = 0; type <= 10; ++type) {
    std::vector<double> ms;
    for (int i = 0; i < 20; ++i) {
      g_iSpawnIndex = 0;
      const double c0 = bench::ThreadSeconds();
      SpawnPlane(type);
      const double c1 = bench::ThreadSeconds();
      ms.push_back((c1 - c0) * 1e3);
      all.push_back(ms.back());
      // Out again at once, outside the timing.
      for (CVantorScenc::CNode* n = g_Scene.pHead->pNext; n; n = n->pNext)
        if (n->dwType == VNT_NODE_MODEL && n->szName && std::string(n->szName) == (type ? "EPlane" : "Player"))
          static_cast<CVantorModel*>(n->pObject)->bDead = 1;
      g_Scene.RemoveDead();
    }
    char name[32];
    std::snprintf(name, sizeof name, "SpawnPlane(%d)", type);
    bench::Report(name, ms, "spawn");
  }
  bench::Report("SpawnPlane, all types", all, "spawn");
}

}  // namespace

int main() {
  const std::string dir = MakeRunFolder(36);
  if (dir.empty() || chdir(dir.c_str()) != 0) {
    std::fprintf(stderr, "no run folder\n");
    return 1;
  }
  IDirect3D9* d3d = nullptr;
  IDirect3DDevice9* dev = bench::MakeDevice(800, 600, &d3d);
  if (!dev) return 1;
  D3DDEVICE_CREATION_PARAMETERS cp{};
  dev->GetCreationParameters(&cp);
  {
    CGameApp app;
    dev->AddRef();
    app.m_pDevice = dev;
    app.m_hWnd = cp.hFocusWindow;
    app.InitDeviceObjects();

    std::printf("Logic tick (CGameApp::FrameMove) over stage 36, every enemy pursuing (target: 1 ms at 25)\n");
    const std::vector<int> noChrome = {1, 2, 3, 4, 6, 7, 8, 9, 10};
    const std::vector<int> stageMix = {5, 5, 7, 7, 8, 8, 10, 10, 9, 9, 6, 6};
    for (int n : {10, 25, 50}) TickFigures(app, n, noChrome, "types 1-10 but 5");
    for (int n : {10, 25}) TickFigures(app, n, stageMix, "stage 36's mix (chrome)");
    SpawnFigures();
    ReleaseSceneAndWorld();
  }
  dev->Release();
  d3d->Release();
  if (chdir("/tmp") == 0) std::system(("rm -rf " + dir).c_str());
  return 0;
}
