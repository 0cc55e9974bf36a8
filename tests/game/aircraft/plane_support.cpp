/*
 * Builds one process-wide game over an offscreen device and hands tests a clean scene on top of
 * it. Game::Get does the slow work once: it fills a run folder, creates the device and loads
 * textures, sounds and images into the global objects. Game::Enter and PlaneLab::Clear then both
 * go through ResetGame, which empties the scene and pools but keeps those loaded resources. File
 * names are relative, so the working directory decides which rules and models an aircraft gets,
 * and each lab test switches to its own folder and back.
 */
#include "plane_support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "../../engine/offscreen_device.h"
#include "../../platform/d3dx9/xfile_models.h"
#include "Callbacks.h"

namespace planetest {

namespace {

// Both pointers are set by the first Game::Get and stay until Game::Teardown, which deletes and
// nulls them.
Game* g_pGame = nullptr;
OffscreenDevice* g_pDevice = nullptr;

// Records a non-fatal failure when the link cannot be made, for instance because the name already
// exists, and lets the setup carry on.
void Link(const std::string& from, const std::string& to) {
  if (symlink(from.c_str(), to.c_str()) != 0) ADD_FAILURE() << "cannot link " << to;
}

// At the end of the program the game goes before the device it used.
class GameTeardown : public ::testing::Environment {
 public:
  void TearDown() override { Game::Teardown(); }
};
::testing::Environment* const kTeardown = ::testing::AddGlobalTestEnvironment(new GameTeardown);

// An empty scene and pools, and every game-wide flag as at a fresh start.
void ResetGame() {
  // The old scene goes first, because the Create calls below build an empty scene and fresh pools
  // in its place.
  ReleaseSceneAndWorld();
  g_Scene.Create(GameDevice(), &g_Control);
  g_DebrisPool.Create(250, true, false);
  g_SmokePool.Create(200, false, false);
  g_SplashPool.Create(200, true, false);
  g_ShotPool.Create(200, true, false);
  g_RadarBlips.Create(50, false, true);
  g_MapBlips.Create(50, false, true);
  g_iIntroCountdown = 0;
  g_bAlert = FALSE;
  g_pAlerter = nullptr;
  g_bResetEnemyStates = 0;
  g_bKillAll = g_bNoAmmoUse = g_bStrongArmor = 0;
  g_bMissileCamera = g_bMissileCameraAllowed = g_bAimView = g_bEnemyView = 0;
  g_bReverseMouse = 0;
  g_pCameraMissile = nullptr;
  g_fZoom = 1.0f;
  g_iMissileButtonTicks = 0;
  g_iHitFlash = 0;
  g_fDifficulty = 1.0f;
  // Key states, repeat countdowns and mouse state are cleared so that no input from one test
  // carries over into the next.
  std::memset(g_Input.m_Keys, 0, sizeof g_Input.m_Keys);
  std::memset(g_Input.m_iCountdown, 0, sizeof g_Input.m_iCountdown);
  std::memset(&g_Input.m_MouseState, 0, sizeof g_Input.m_MouseState);
}

// The loader tests' unit box as the hull, with the three moving frames the
// rules can name.
std::string BoxModel() {
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  xw::Node root("Frame", "Body");
  root.Add(xw::Matrix(identity));
  root.Add(models::Box());
  for (const char* szName : {"Propeller", "Rudder", "Elevator"}) {
    xw::Node f("Frame", szName);
    f.Add(xw::Matrix(identity));
    root.Add(f);
  }
  return xw::Write({xw::Node::Template("VendorData"), xw::Node("Header").Ints({1, 0, 1}), root},
                   xw::Format::kText);
}

// What the aircraft use of the game's global objects, configured as
// device-object loading does, without a stage and its landscape (which
// take seconds to build under the sanitizers).
void ConfigureGlobals(IDirect3DDevice9* pDevice, HWND hWnd) {
  g_Control.SetDevice(pDevice);
  g_Control.SetOption(VNT_OPTION_CAMERAMODE, VNT_CAMERA_ANGLES, 0);
  g_Lights.Initialize(pDevice, 100);
  g_Textures.Initialize(pDevice, 35);
  // This path and the sound path below are relative, so the caller must already be in the run
  // folder when the files load.
  g_Textures.SetPath("Texture\\");
  for (const char* szFile : {"plane.bmp", "particle.bmp", "Laser.bmp", "Hit.bmp"})
    g_Textures.Add(szFile, nullptr, 0xFF000000, 1, 1, 1, 3, 0);
  g_Textures.Add("Bomb.png", nullptr, 0xFF000000, 1, 1, 16, 3, 0);
  g_Textures.Add("dia.bmp", nullptr, 0xFF000000, 1, 4, 16, 1, 0);
  g_Audio.Initialize(hWnd, 50);
  g_Audio.SetSearchPath("Sound\\");
  for (const char* szSound : {"Fire1.wav", "Fire2.wav", "Hit1.wav", "Hit2.wav", "Explosion1.wav", "Explosion3.wav",
                              "Explosion4.wav", "Splash.wav"})
    g_Audio.Add(szSound, nullptr, VNT_AUDIO_3D, nullptr, nullptr);
  const RECT rcRadar = {0, 0, 128, 128};
  g_imgRadar.CreateImage(pDevice, &rcRadar, 0x64FFFFFF, 1.0f, 1.0f, VNT_IMAGE_ALPHATEST);
  g_imgRadar.SetPosition(VNT_ALIGN_RIGHT, 0, 0, 0);
  const DWORD dwCounter = VNT_IMAGE_ALPHATEST | VNT_IMAGE_ADDITIVE | VNT_IMAGE_GROUP | VNT_IMAGE_ROLL;
  const RECT rcAmmo = {0, 0, 120, 24}, rcMissiles = {0, 0, 60, 24};
  g_imgAmmo.CreateImage(pDevice, &rcAmmo, 0xFF00FF00, 1.0f, 1.0f, dwCounter);
  // The digits come from the "dia" texture, so the counters can only be built after dia.bmp has
  // been added above.
  g_imgAmmo.CreateNumber(4, 5, -1.0f, 2.0f, &g_Textures, "dia");
  g_imgMissiles.CreateImage(pDevice, &rcMissiles, 0xFF00FF00, 1.0f, 1.0f, dwCounter);
  g_imgMissiles.CreateNumber(2, 5, -1.0f, 2.0f, &g_Textures, "dia");
  g_TrailSprite.SetDevice(pDevice);
  g_TrailSprite.SetTexture(g_Textures.Get("particle", 0.0f, nullptr));
  g_Scene.Create(pDevice, &g_Control);
  g_Input.Create(hWnd, VNT_INPUT_KEYBOARD | VNT_INPUT_MOUSE);
  for (int iKey : {DIK_SPACE, DIK_LSHIFT, DIK_Q, DIK_ESCAPE, DIK_F11, DIK_F12, DIK_R, DIK_N, DIK_H})
    g_Input.SetKeyRepeat(iKey, 9999, true);
}

}  // namespace

Game& Game::Get() {
  if (g_pGame) return *g_pGame;
  // The pointer is set before the device exists, so a failed setup is not tried again: later calls
  // return the same game with a null pDevice, which tests check first.
  g_pGame = new Game;
  Game& g = *g_pGame;
  const std::string data = std::string(KORRIN_SOURCE_DIR) + "/data/";
  // These two files are copied while the folders are linked, so writing to either in the run
  // folder leaves the source data unchanged.
  testsupport::WriteFile(g.dir.File("Config.cfg"), testsupport::ReadFile(data + "Config.cfg"));
  testsupport::WriteFile(g.dir.File("Planes.rul"), testsupport::ReadFile(data + "Planes.rul"));
  Link(data + "Stage", g.dir.File("Stage"));
  Link(data + "Effect", g.dir.File("Effect"));
  for (const char* szFolder : {"Model", "Texture", "Sound"})
    Link(std::string(KORRIN_ASSETS) + "/" + szFolder, g.dir.File(szFolder));

  // The game's own back buffer: full screen, 800 x 600.
  g_pDevice = new OffscreenDevice(800, 600, false);
  g.pDevice = g_pDevice->get();
  g.hWnd = g_pDevice->window();
  EXPECT_NE(g.pDevice, nullptr);
  if (!g.pDevice) return g;
  g.pDevice->AddRef();  // the application object releases its own reference
  g.app.m_pDevice = g.pDevice;
  g.app.m_hWnd = g.hWnd;
  // The returned string is allocated with malloc, hence the free below. Going back to it means
  // that Get itself leaves the working directory as it was.
  char* old = get_current_dir_name();
  EXPECT_EQ(chdir(g.dir.path().c_str()), 0);
  ConfigureGlobals(g.pDevice, g.hWnd);
  EXPECT_EQ(chdir(old), 0);
  free(old);
  return g;
}

bool Game::Exists() { return g_pGame != nullptr; }

void Game::Teardown() {
  if (!g_pGame) return;
  // The scene is released while the game and its device still exist. Calling Teardown again, or
  // without a game, does nothing.
  ReleaseSceneAndWorld();
  delete g_pGame;
  g_pGame = nullptr;
  delete g_pDevice;
  g_pDevice = nullptr;
}

void Game::Enter() {
  // The rules, models and sounds are read from the run folder.
  EXPECT_EQ(chdir(dir.path().c_str()), 0);
  ResetGame();
}

// ---- The lab ----------------------------------------------------------------------

std::string Section(int iType, const std::string& keys) {
  // Section(3, "Engine=NoSuchSound") gives "[Type3]", the Engine line with its newline added, then
  // "XFile=box.x"; no second Engine line follows because the keys already name one.
  std::string s = "[Type" + std::to_string(iType) + "]\n" + keys;
  if (!keys.empty() && keys.back() != '\n') s += '\n';
  // A profile read takes a key's first line: the lab's model and sound only
  // where the keys name none.
  if (keys.find("XFile=") == std::string::npos) s += "XFile=box.x\n";
  if (keys.find("Engine=") == std::string::npos) s += "Engine=Engine1\n";
  return s;
}

void PlaneLab::SetUp() {
  Game& g = Game::Get();
  ASSERT_NE(g.pDevice, nullptr);
  ASSERT_EQ(mkdir(dir_.File("Model").c_str(), 0755), 0);
  ASSERT_TRUE(xw::Save(dir_.File("Model/box.x"), BoxModel()));
  Link(g.dir.File("Sound"), dir_.File("Sound"));
  Link(g.dir.File("Texture"), dir_.File("Texture"));
  Link(g.dir.File("Effect"), dir_.File("Effect"));
  testsupport::WriteFile(dir_.File("Planes.rul"), "");
  // Saved only after the assertions above, so old_ is still null if one of them stops SetUp;
  // TearDown tests for that before changing directory.
  old_ = get_current_dir_name();
  ASSERT_EQ(chdir(dir_.path().c_str()), 0);
  Clear();
}

void PlaneLab::Clear() {
  // The scene's nodes refer to the walls, so the scene is emptied before walls_ destroys them.
  // TearDown keeps the same order.
  ResetGame();
  walls_.clear();
  MapWidth = MapHeight = 64;
  fWaterLevel = -1.0f;
  DynamicLighting = FALSE;
  g_bSunVisible = FALSE;
  iAmmo = 600;
  iMissile = 8;
  PlayerPos = D3DXVECTOR4(0, 0, 0, 0);
  // A fixed seed gives each test the same random sequence, whichever tests ran before it.
  VantorSrand(1);
}

void PlaneLab::TearDown() {
  ReleaseSceneAndWorld();
  g_Scene.Create(GameDevice(), &g_Control);
  walls_.clear();
  if (old_ && chdir(old_) != 0) ADD_FAILURE();
  free(old_);
}

void PlaneLab::WriteRules(const std::string& text) { testsupport::WriteFile("Planes.rul", text); }

void PlaneLab::Face(CPlane* pPlane, float fYaw) {
  pPlane->vAngles = D3DXVECTOR3(0, fYaw, 0);
  pPlane->vDirAngles = D3DXVECTOR3(0, 0, 0);
  pPlane->fBank = 0.0f;
  pPlane->Transform(VNT_WHOLE_MODEL, 0, 0, 0, VNT_ROTATE, VNT_TRANSFORM_ANGLES);
}

// The player is placed through PlayerPos, an enemy through a one-entry enemy list read at spawn
// index 0. The type of the result can differ from iType: -3 spawns an enemy of type 1. Returns
// null if no aircraft appeared.
CPlane* PlaneLab::Spawn(int iType, const D3DXVECTOR3& vPos, float fYaw) {
  CPlane* pPlane = nullptr;
  if (iType == 0) {
    PlayerPos = D3DXVECTOR4(vPos.x, vPos.y, vPos.z, 0);
    SpawnPlane(0);
    pPlane = g_pPlayer;
  } else {
    // The global list owns its array, so the previous one is freed here and the new one stays
    // behind for the next spawn to replace.
    delete[] g_pEnemyList;
    g_pEnemyList = new D3DXVECTOR4[1];
    g_pEnemyList[0] = D3DXVECTOR4(vPos.x, vPos.y, vPos.z, static_cast<float>(iType));
    iEnemyCount = 1;
    g_iSpawnIndex = 0;
    SpawnPlane(iType);
    // The aircraft's node comes just before its gun's.
    for (CVantorScenc::CNode* n = g_Scene.pHead->pNext; n; n = n->pNext)
      if (CPlane* p = NodePlane(n))
        if (p->iType != 0) pPlane = p;
  }
  // Applied after the spawn, so fYaw replaces whatever heading the aircraft was given there.
  if (pPlane) Face(pPlane, fYaw);
  return pPlane;
}

CVantorBillboard* PlaneLab::AddWall(const D3DXVECTOR3& vCentre, float fWidth, float fHeight, bool bFlat) {
  // The lab owns the wall and the scene gets a plain pointer. Holding it by unique_ptr keeps its
  // address fixed when the vector grows.
  walls_.push_back(std::make_unique<CVantorBillboard>());
  CVantorBillboard* pWall = walls_.back().get();
  pWall->pDevice = GameDevice();
  pWall->CreateBillboard(&vCentre, fWidth, fHeight, 0xff808080, 1, 1, 11, 11, bFlat ? 0 : VNT_BILLBOARD_VERTICAL);
  // The box is computed from the finished billboard, so this must follow CreateBillboard.
  pWall->ComputeBoundingBox();
  // Every triangle tested: a pick hits where its far end, seen straight
  // on, lies on the wall and the segment crosses it.
  g_Scene.AddBillboard(pWall, "Land 4", VNT_SCENE_MESHCOLLIDE, 0, 0, 0);
  return pWall;
}

void PlaneLab::Tick(int n) {
  for (int i = 0; i < n; ++i) {
    g_Scene.FrameMove(0, VNT_MASK_MODEL | VNT_MASK_OBJECT, 0);
    // Removal runs after every tick, so an aircraft marked dead is out of the scene before the
    // next one. Its object stays readable until the scene reclaims removed nodes, and tests rely
    // on that.
    g_Scene.RemoveDead();
  }
}

// A slot counts as used while it has a path. The effects loaded at configuration count too, so
// compare with an earlier count rather than with zero.
int PlaneLab::UsedSoundSlots() {
  int n = 0;
  for (int i = 0; i < g_Audio.iCount; ++i)
    if (g_Audio.pSlots[i].szPath) ++n;
  return n;
}

int PlaneLab::NodeCount() {
  int n = 0;
  // The head is a sentinel and is not counted; without one the result is 0. A freshly spawned
  // aircraft adds two nodes, its own and its gun's.
  for (CVantorScenc::CNode* p = g_Scene.pHead ? g_Scene.pHead->pNext : nullptr; p; p = p->pNext) ++n;
  return n;
}

}  // namespace planetest
