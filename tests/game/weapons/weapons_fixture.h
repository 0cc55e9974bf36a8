// A small game world for the weapons, effects and HUD tests: one 800 x 600
// full-screen device for the suite, the global objects the weapons use set
// up on it, and stand-in aircraft (CPlane without the aircraft behaviour)
// placed in the scene with a box of their own.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "../../engine/offscreen_device.h"
#include "Callbacks.h"
#include "GameApp.h"
#include "Globals.h"
#include "Hud.h"
#include "in_folder.h"
#include "sound_support.h"
#include "test_process.h"

// An aircraft that only holds its data: no rules, no AI, no effects.
class StandInPlane : public CPlane {
 public:
  void Init() override {}
  VNTRESULT Update() override { return VNT_OK; }
  void Release() override { ++iReleases; }
  int iReleases = 0;
};

class WeaponsTest : public SharedDeviceTest<InFolder, 800, 600, false> {
 protected:
  void SetUp() override {
    SharedDeviceTest::SetUp();
    IDirect3DDevice9* d = dev();
    ASSERT_NE(d, nullptr);
    g_Control.SetDevice(d);
    g_Control.SetCamera(&kEye, &kLookAt);
    g_Control.SetProjection(0.785f, 800.0f / 600.0f, 1.0f, 5000.0f);
    g_Control.ApplyCamera();
    g_Lights.Initialize(d, 100);
    g_Textures.Initialize(d, 35);
    g_Scene.Create(d, &g_Control);
    g_DebrisPool.Create(250, true, false);
    g_SplashPool.Create(200, true, false);
    g_ShotPool.Create(200, true, false);
    g_SmokePool.Create(200, false, false);
    g_RadarBlips.Create(50, false, true);
    g_MapBlips.Create(50, false, true);
    g_TrailSprite.SetDevice(d);
    // Game-wide state as a running stage has it, without intro or water.
    g_iIntroCountdown = 0;
    g_iHitFlash = 0;
    fWaterLevel = -1.0f;
    DynamicLighting = FALSE;
    Night = FALSE;
    g_bSunVisible = FALSE;
    g_bMissileCamera = 0;
    g_pCameraMissile = nullptr;
    g_pPlayer = nullptr;
    g_iRockDamage = 450;
    g_fRockSpeedRatio = 6.0f;
    iEnemyCount = 0;
    g_iEnemiesLeft = 1;
    g_bBattleMap = FALSE;
  }

  void TearDown() override {
    ReleaseSceneAndWorld();
    planes_.clear();
    ground_.clear();
    g_ExplosionTemplate.Release();
    g_MissileTemplate.Release();
    for (CVantorParticles* p : {static_cast<CVantorParticles*>(&g_DebrisPool), static_cast<CVantorParticles*>(&g_SplashPool),
                                static_cast<CVantorParticles*>(&g_ShotPool), &g_SmokePool, &g_RadarBlips, &g_MapBlips})
      p->Release();
    g_Textures.DeleteAll();
    // The suite's device goes with the suite: nothing may keep it.
    g_Textures.pDevice = nullptr;
    g_Lights.pDevice = nullptr;
    g_Control.pDevice = nullptr;
    g_TrailSprite.pDevice = nullptr;
    SharedDeviceTest::TearDown();
  }

  // A stand-in aircraft of type iType at vAt with a cube box of half side h,
  // added to the scene as "Player" (type 0) or "EPlane", collidable by box.
  StandInPlane* AddPlane(int iType, const D3DXVECTOR3& vAt, float h = 5.0f) {
    planes_.push_back(std::make_unique<StandInPlane>());
    StandInPlane* p = planes_.back().get();
    p->iType = iType;
    p->iHitPoints = 100;
    p->fSpeed = 1.0f;
    p->fViewFar = 1000.0f;
    p->pBoxMin = new D3DXVECTOR3(-h, -h, -h);
    p->pBoxMax = new D3DXVECTOR3(h, h, h);
    D3DXMatrixTranslation(&p->matWorld, vAt.x, vAt.y, vAt.z);
    g_Scene.AddModel(p, iType == 0 ? g_szPlayerNode : g_szEnemyNode, VNT_SCENE_SEGMENTCOLLIDE, 0, 0, 0);
    if (iType == 0) g_pPlayer = p;
    return p;
  }

  // A flat square of ground, w wide, as a billboard node named like a tile.
  CVantorBillboard* AddGround(float y, float w = 2000.0f) {
    ground_.push_back(std::make_unique<CVantorBillboard>());
    CVantorBillboard* b = ground_.back().get();
    b->pDevice = dev();
    const D3DXVECTOR3 c(0, y, 0);
    b->CreateBillboard(&c, w, w, 0xff808080, 1, 1, 2, 2, 0);
    b->ComputeBoundingBox();
    g_Scene.AddBillboard(b, "Land 4", VNT_SCENE_SEGMENTCOLLIDE, 0, 0, 0);
    return b;
  }

  // Nodes of the scene of one kind.
  static int CountNodes(DWORD dwType) {
    int n = 0;
    if (!g_Scene.pHead) return 0;
    for (CVantorScenc::CNode* p = g_Scene.pHead->pNext; p; p = p->pNext)
      if (p->dwType == dwType) ++n;
    return n;
  }

  // Live (not free) light records named szName.
  static int LightsNamed(const char* szName) {
    int n = 0;
    for (int i = 0; i < g_Lights.iCount; ++i)
      if (g_Lights.pLights[i].iLife != 0 && g_Lights.pLights[i].szName &&
          std::string(g_Lights.pLights[i].szName) == szName)
        ++n;
    return n;
  }

  static const D3DXVECTOR3 kEye, kLookAt;
  std::vector<std::unique_ptr<StandInPlane>> planes_;
  std::vector<std::unique_ptr<CVantorBillboard>> ground_;
};

inline const D3DXVECTOR3 WeaponsTest::kEye(0, 0, -100);
inline const D3DXVECTOR3 WeaponsTest::kLookAt(0, 0, 0);
