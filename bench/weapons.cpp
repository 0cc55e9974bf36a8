// The weapons' and the HUD's share of a tick and a frame in a crowded
// stage: 1,550 live bullets (31 guns of 50) moved and tested against 26
// aircraft and nine terrain tiles per tick; 250 live explosions drawn per
// frame; the HUD drawn per frame, with and without the battle map held.
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "GameApp.h"
#include "Globals.h"
#include "Hud.h"
#include "bench_device.h"

namespace {

constexpr int kEnemies = 25, kGuns = 31, kExplosions = 250, kTicks = 300, kFrames = 300;

// An aircraft that only holds its data: the bench times the weapons, not
// the flight.
class StandIn : public CPlane {
 public:
  void Init() override {}
  VNTRESULT Update() override { return VNT_OK; }
  void Release() override {}
};

// A deterministic spread of numbers in [lo, hi].
float Spread(int i, int salt, float lo, float hi) {
  const unsigned h = static_cast<unsigned>(i) * 2654435761u + static_cast<unsigned>(salt) * 40503u;
  return lo + (hi - lo) * static_cast<float>(h % 10007u) / 10006.0f;
}

struct World {
  std::vector<std::unique_ptr<StandIn>> planes;
  std::vector<std::unique_ptr<CVantorBillboard>> tiles;
  std::vector<std::unique_ptr<CGun>> guns;

  void Build(IDirect3DDevice9* dev) {
    // Nine tiles of the game's size and grid, with their octrees.
    for (int t = 0; t < 9; ++t) {
      tiles.push_back(std::make_unique<CVantorBillboard>());
      CVantorBillboard* b = tiles.back().get();
      b->pDevice = dev;
      const D3DXVECTOR3 c(static_cast<float>(t % 3 - 1) * 1000.0f, 0, static_cast<float>(t / 3 - 1) * 1000.0f);
      b->CreateBillboard(&c, 1000, 1000, 0xffffffff, 20, 20, 50, 50, VNT_BILLBOARD_LIGHTING);
      b->ComputeBoundingBox();
      char name[16];
      std::snprintf(name, sizeof(name), "Land %d", t);
      g_Scene.AddBillboard(b, name, VNT_SCENE_OCTREE | VNT_SCENE_CULL_EXACT | VNT_SCENE_SEGMENTCOLLIDE, 0, 4, 100);
    }
    for (int k = 0; k <= kEnemies; ++k) {
      planes.push_back(std::make_unique<StandIn>());
      StandIn* p = planes.back().get();
      p->iType = k == 0 ? 0 : 3;
      p->fViewFar = 1000;
      p->pBoxMin = new D3DXVECTOR3(-5, -2, -5);
      p->pBoxMax = new D3DXVECTOR3(5, 2, 5);
      const float a = 6.283f * static_cast<float>(k) / kEnemies;
      const float r = k == 0 ? 0.0f : 300.0f;
      D3DXMatrixTranslation(&p->matWorld, r * std::cos(a), 60, r * std::sin(a));
      g_Scene.AddModel(p, k == 0 ? "Player" : "EPlane", VNT_SCENE_SEGMENTCOLLIDE | VNT_SCENE_DRAWLAST | VNT_SCENE_CULL,
                       0, 0, 0);
    }
    g_pPlayer = planes[0].get();
    for (int g = 0; g < kGuns; ++g) {
      guns.push_back(std::make_unique<CGun>());
      guns.back()->bFromEnemy = g != 0;
      guns.back()->fGunDamage = 0;  // no one dies during the bench
      guns.back()->Create();
    }
  }

  // Every gun full: 50 bullets in flight, aimed across the aircraft.
  void Reload() {
    for (int g = 0; g < kGuns; ++g) {
      CBulletPool& b = guns[g]->Bullets;
      for (DWORD i = 0; i + 1 < b.dwCapacity; i += 2) {
        const int n = g * 100 + static_cast<int>(i);
        const D3DXVECTOR3 head(Spread(n, 1, -600, 600), Spread(n, 2, 5, 150), Spread(n, 3, -600, 600));
        D3DXVECTOR3 v(Spread(n, 4, -1, 1), Spread(n, 5, -0.2f, 0.2f), Spread(n, 6, -1, 1));
        D3DXVec3Normalize(&v, &v);
        v *= g == 0 ? 60.0f : 20.0f;
        b.pPositions[i] = head - v;
        b.pPositions[i + 1] = head;
        b.pVelocities[i] = b.pVelocities[i + 1] = v;
        b.pLife[i] = b.pLife[i + 1] = 50;
      }
      b.dwCount = b.dwCapacity;
    }
  }
};

void BenchBullets(World& w) {
  std::vector<double> ms;
  unsigned live = 0;
  for (int t = -10; t < kTicks; ++t) {
    w.Reload();
    live = 0;
    for (auto& g : w.guns) live += g->Bullets.dwCount / 2;
    const double c0 = bench::ThreadSeconds();
    for (auto& g : w.guns) g->Frame();
    const double c1 = bench::ThreadSeconds();
    if (t >= 0) ms.push_back((c1 - c0) * 1e3);
  }
  char name[64];
  std::snprintf(name, sizeof(name), "%u live bullets", live);
  bench::Report(name, ms, "tick");
}

template <typename F>
void BenchFrames(const char* name, IDirect3DDevice9* dev, F draw) {
  std::vector<double> cpu, wall;
  for (int f = -10; f < kFrames; ++f) {
    dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff102040, 1.f, 0);
    glFinish();
    dev->BeginScene();
    const double c0 = bench::ThreadSeconds();
    const auto w0 = std::chrono::steady_clock::now();
    draw();
    const double c1 = bench::ThreadSeconds();
    dev->EndScene();
    glFinish();
    const auto w1 = std::chrono::steady_clock::now();
    if (f >= 0) {
      cpu.push_back((c1 - c0) * 1e3);
      wall.push_back(std::chrono::duration<double, std::milli>(w1 - w0).count());
    }
  }
  bench::Report(name, cpu, "frame");
  std::sort(wall.begin(), wall.end());
  std::printf("%-30s median %8.3f ms wall per frame, the GL driver's rendering included\n", "", wall[wall.size() / 2]);
}

void MakeHud(IDirect3DDevice9* dev) {
  const RECT radar = {0, 0, 128, 128}, aim = {0, 0, 16, 16}, cross = {0, 0, 13, 13};
  g_imgRadar.CreateImage(dev, &radar, 0x64FFFFFF, 1, 1, VNT_IMAGE_ALPHATEST);
  g_imgRadar.SetPosition(VNT_ALIGN_RIGHT, 0, 0, 0);
  g_imgCrosshair.CreateImage(dev, &cross, 0xFF00FF00, 1, 1, VNT_IMAGE_ALPHATEST);
  g_imgCrosshair.SetPosition(VNT_ALIGN_CENTER_X, VNT_ALIGN_CENTER_Y, 0, 0);
  g_imgAim2.CreateImage(dev, &aim, 0xFF00FF00, 1, 1, VNT_IMAGE_ALPHATEST);
  g_imgAim2.SetPosition(VNT_ALIGN_CENTER_X, VNT_ALIGN_CENTER_Y, 0, 0);
  const DWORD counter = VNT_IMAGE_ALPHATEST | VNT_IMAGE_ADDITIVE | VNT_IMAGE_GROUP | VNT_IMAGE_ROLL;
  const RECT ammo = {0, 0, 120, 24}, missiles = {0, 0, 60, 24}, health = {0, 0, 300, 10};
  g_imgAmmo.CreateImage(dev, &ammo, 0xFF00FF00, 1, 1, counter);
  g_imgAmmo.CreateNumber(4, 5, -1.0f, 2.0f, &g_Textures, "dia");
  g_imgAmmo.SetPosition(5, VNT_ALIGN_BOTTOM, 0, -30);
  g_imgMissiles.CreateImage(dev, &missiles, 0xFF00FF00, 1, 1, counter);
  g_imgMissiles.CreateNumber(2, 5, -1.0f, 2.0f, &g_Textures, "dia");
  g_imgMissiles.SetPosition(150, VNT_ALIGN_BOTTOM, 0, -30);
  g_imgHealthBack.CreateImage(dev, &health, 0xFF323C32, 1, 1, VNT_IMAGE_ADDITIVE);
  g_imgHealth.CreateImage(dev, &health, 0xFF326432, 1, 1, VNT_IMAGE_ADDITIVE);
  g_imgHealthBack.SetPosition(5, VNT_ALIGN_BOTTOM, 0, -5);
  g_imgHealth.SetPosition(5, VNT_ALIGN_BOTTOM, 0, -5);
  const RECT map = {0, 0, 5 * 80, 5 * 80}, marker = {0, 0, 16, 16};
  g_imgMap.CreateImage(dev, &map, 0xff000000, 1, 1, 0);
  g_imgMap.SetPosition(VNT_ALIGN_CENTER_X, VNT_ALIGN_CENTER_Y, 0, 0);
  g_imgMapPlane.CreateImage(dev, &marker, 0xFFFFFFFF, 1, 1, VNT_IMAGE_ALPHATEST);
  for (int k = 1; k < 5; ++k) {
    const float x = static_cast<float>(200 + 80 * k), y = static_cast<float>(100 + 80 * k);
    g_vMapGrid.emplace_back(x, 100.0f, 0.0f);
    g_vMapGrid.emplace_back(x, 500.0f, 0.0f);
    g_vMapGrid.emplace_back(200.0f, y, 0.0f);
    g_vMapGrid.emplace_back(600.0f, y, 0.0f);
  }
  g_imgAmmo.SetNumber(600);
  g_imgMissiles.SetNumber(8);
}

}  // namespace

int main() {
  IDirect3D9* d3d = nullptr;
  IDirect3DDevice9* dev = bench::MakeDevice(800, 600, &d3d);
  if (!dev) return 1;
  g_Control.SetDevice(dev);
  const D3DXVECTOR3 eye(0, 80, -700), at(0, 60, 0);
  g_Control.SetCamera(&eye, &at);
  g_Control.SetProjection(0.785f, 1.333f, 5.0f, 2000.0f);
  g_Control.ApplyCamera();
  g_Lights.Initialize(dev, 100);
  g_Textures.Initialize(dev, 35);
  g_Scene.Create(dev, &g_Control);
  g_RadarBlips.Create(50, false, true);
  g_MapBlips.Create(50, false, true);
  g_SplashPool.Create(200, true, false);
  g_DebrisPool.Create(250, true, false);
  g_ShotPool.Create(200, true, false);
  g_TrailSprite.SetDevice(dev);
  fWaterLevel = -1;
  {
    World w;
    w.Build(dev);
    BenchBullets(w);

    // The explosions, kept at their brightest frame.
    DynamicLighting = FALSE;
    for (int k = 0; k < kExplosions; ++k) {
      const D3DXVECTOR3 p(Spread(k, 7, -300, 300), Spread(k, 8, 20, 140), Spread(k, 9, -300, 300));
      CreateExplosion(&p, k % 5 == 0 ? EXPLOSION_MUZZLE : EXPLOSION_SHOTDOWN);
    }
    g_Scene.FrameMove(0, VNT_MASK_BILLBOARD, 0);
    BenchFrames("250 live explosions", dev, [] {
      for (CVantorScenc::CNode* n = g_Scene.pHead->pNext; n; n = n->pNext)
        if (n->dwType == VNT_NODE_BILLBOARD && !n->szName) static_cast<CVantorBillboard*>(n->pObject)->Draw();
    });

    // The HUD over an empty world: what Render adds to the scene's frame.
    ReleaseSceneAndWorld();
    w.planes.clear();
    w.tiles.clear();
    g_Scene.Create(dev, &g_Control);
    w.planes.push_back(std::make_unique<StandIn>());
    StandIn* player = w.planes.back().get();
    player->iHitPoints = 300;
    player->fViewFar = 1000;
    g_Scene.AddModel(player, "Player", 0, 0, 0, 0);
    g_pPlayer = player;
    for (int k = 0; k < kEnemies; ++k) {
      w.planes.push_back(std::make_unique<StandIn>());
      StandIn* e = w.planes.back().get();
      e->iType = 3;
      e->iState = k % 3;
      e->fViewFar = 600;
      D3DXMatrixTranslation(&e->matWorld, Spread(k, 10, -900, 900), 60, Spread(k, 11, -900, 900));
      g_Scene.AddModel(e, "EPlane", 0, 0, 0, 0);
    }
    MakeHud(dev);
    CGameApp app;
    app.m_iMissionFrame = 1000;  // the mission banner has gone
    g_iEnemiesLeft = kEnemies;
    auto hudFrame = [&] {
      g_MapBlips.Update();
      g_RadarBlips.Update();
      for (auto& e : w.planes)
        if (e->iType != 0) AddEnemyBlips(e.get());
      app.Render();
    };
    g_bBattleMap = FALSE;
    BenchFrames("HUD", dev, hudFrame);
    g_bBattleMap = TRUE;
    BenchFrames("HUD, battle map held", dev, hudFrame);
    ReleaseSceneAndWorld();
  }
  g_Textures.DeleteAll();
  dev->Release();
  d3d->Release();
  return 0;
}
