// The whole game inside the test process: a folder laid out as the game
// reads it, the application object with its window and full-screen
// off-screen device, and everything InitDeviceObjects configures, loaded with
// a fixed random seed and a driven clock. Made once per process (the game's
// global objects live for the process anyway) and released when it ends.
#pragma once

#include <dinput.h>
#include <gtest/gtest.h>
#include <platform_testing.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "GameApp.h"
#include "Globals.h"
#include "Stage.h"
#include "VantorMath.h"
#include "game_folder.h"
#include "test_process.h"

class GameProcess {
 public:
  static constexpr unsigned kSeed = 7;

  static GameProcess& Get() {
    static GameProcess* p = new GameProcess();  // released by the exit guard and the destructor below
    static Teardown t{p};
    return *p;
  }

  CGameApp& app() { return *app_; }
  std::string File(const std::string& name) const { return dir_.File(name); }
  bool ready() const { return ready_; }

  // n logic ticks, each 41 ms of the driven clock after the last.
  void Tick(int n = 1) {
    for (int i = 0; i < n; ++i) {
      platform_testing::AdvanceTime(41);
      app_->m_dwLoopTime = timeGetTime();
      app_->FrameMove();
    }
  }
  // One frame, drawn as the loop draws it.
  void Frame() {
    IDirect3DDevice9* d = app_->m_pDevice;
    d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF00BFFF, 1.0f, 0);
    if (SUCCEEDED(d->BeginScene())) {
      app_->Render();
      d->EndScene();
    }
  }
  void Press(BYTE dik) { platform_testing::PressKey(dik); }
  void Release(BYTE dik) { platform_testing::ReleaseKey(dik); }
  // Loads and starts a stage on the standing world (a restart's cost, not a
  // world build's), the tile grid laid out around the origin again.
  void Restart(int iStage) {
    VantorSrand(kSeed);
    app_->m_iStage = iStage;
    LoadStage(iStage);
    if (g_pLandTiles[4]) {
      g_pLandTiles[4]->Transform(0, 0, 0, VNT_SETPOSITION);
      app_->ScrollTerrain(SCROLL_LAYOUT);
    }
    app_->StartStage();
  }
  // Loads, builds and starts a stage as the first stage is.
  void StartStage(int iStage, unsigned uSeed = kSeed) {
    VantorSrand(uSeed);
    app_->m_iStage = iStage;
    LoadStage(iStage);
    app_->BuildWorld();
    app_->StartStage();
  }
  static D3DXVECTOR3 PositionOf(CVantorModel* pModel) {
    D3DXVECTOR3 v(0, 0, 0);
    pModel->GetFrameInfo(VNT_WHOLE_MODEL, &v, nullptr, nullptr, nullptr, nullptr);
    return v;
  }
  // A stage file of the test's own, Stage\Stage<n>.stg.
  // The data's own file of that number is a link: it is replaced, never
  // written through.
  void WriteStage(int n, const std::string& text) {
    const std::string path = dir_.File("Stage/Stage" + std::to_string(n) + ".stg");
    std::remove(path.c_str());
    testsupport::WriteFile(path, text);
  }

 private:
  struct Teardown {
    GameProcess* p;
    ~Teardown() { delete p; }
  };

  GameProcess() {
    testsupport::LayOutGameFolder(dir_.path(), KORRIN_SOURCE_DIR, KORRIN_ASSETS, 1);
    old_ = get_current_dir_name();
    if (chdir(dir_.path().c_str()) != 0) return;
    platform_testing::ResetAll();
    platform_testing::SetTime(1000);
#ifdef KORRIN_GAME_LOOPBACK_SOUND
    // The game's sound comes out of RenderAudio only.
    platform_testing::UseAudioDevice(platform_testing::AudioDevice::Loopback);
#endif
    VantorFixRandomSeed(true, kSeed);
    app_ = new CGameApp();
    app_->m_dwClearColor = 0xFF00BFFF;
    if (app_->CreateMainWindow(nullptr, "Korrin v1.0") != 0) return;
    app_->ReadDisplaySettings(0);
    if (app_->CreateDevice(VNT_FULLSCREEN | VNT_LOCKABLE_BACKBUFFER | VNT_CLEAR_STENCIL) != VNT_OK) return;
    platform_testing::GiveFocus(app_->m_hWnd);
    ready_ = true;
  }
  ~GameProcess() {
    ReleaseSceneAndWorld();
    delete app_;
    if (old_ && chdir(old_) != 0) std::abort();
    free(old_);
  }

  testsupport::TempDir dir_;
  char* old_ = nullptr;
  CGameApp* app_ = nullptr;
  bool ready_ = false;
};

// A test over the running game.
class GameTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(game().ready()); }
  static GameProcess& game() { return GameProcess::Get(); }
};
