// The aircraft tests' world: one game per test process, its global objects
// configured as the game configures them (device, textures, sounds, images,
// pools, input) in a run folder of the real data and assets, and a lab for
// single behaviours: an empty scene with its own rules file, a box
// model, aircraft placed and turned at will and walls of terrain.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "GameApp.h"
#include "Globals.h"
#include "VantorBillboard.h"
#include "test_process.h"

namespace planetest {

// The game's device and the global objects that aircraft use, configured as
// the game does. Created on first use, released at the end of the test
// program (before the device goes).
struct Game {
  static Game& Get();
  static bool Exists();
  static void Teardown();

  // The run folder becomes the working directory (and stays it), with an
  // emptied scene and the game-wide state as at a fresh start.
  void Enter();

  testsupport::TempDir dir;  // the run folder: data and generated assets
  CGameApp app;
  IDirect3DDevice9* pDevice = nullptr;
  HWND hWnd = nullptr;
};

// Runs in its own folder (Model/ holds the lab's box model "box.x" (a 2 x 2 x 2 cube) only,
// Sound/ and Texture/ are the game's), on an emptied scene with the game's
// global objects, the intro over, every flag clear and a map too wide to
// leave. Planes.rul: each test writes what it needs (WriteRules).
class PlaneLab : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Empties the scene again and resets the game-wide state as SetUp does.
  void Clear();

  // Planes.rul with these sections; every section names the box model and
  // a real engine sound unless the text says otherwise.
  void WriteRules(const std::string& text);
  // Spawns an aircraft of the type at the position, level and heading
  // along -z turned by fYaw (radians) about the vertical.
  CPlane* Spawn(int iType, const D3DXVECTOR3& vPos, float fYaw = 0.0f);
  // Turns an aircraft level, to the heading.
  static void Face(CPlane* pPlane, float fYaw);
  // A vertical wall of terrain, fWidth along x and fHeight along y,
  // centred at vCentre; or a flat one in the XZ plane. The scene's
  // terrain filters take it as a tile; collisions test its triangles.
  CVantorBillboard* AddWall(const D3DXVECTOR3& vCentre, float fWidth, float fHeight, bool bFlat = false);
  // One logic tick of the aircraft (their updates, then the removal of the
  // dead), without the rest of the game's tick.
  void Tick(int n = 1);
  // Sound-table slots in use.
  static int UsedSoundSlots();
  // Nodes of the scene, all kinds.
  static int NodeCount();

  testsupport::TempDir dir_;
  char* old_ = nullptr;
  std::vector<std::unique_ptr<CVantorBillboard>> walls_;
};

// The rules text of an aircraft type: the keys given ("Key=value" lines),
// and the lab's model and engine sound unless the keys name others.
std::string Section(int iType, const std::string& keys = "");

}  // namespace planetest
