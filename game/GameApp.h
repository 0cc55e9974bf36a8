// The game's application object on the engine's framework. Its operations
// live in files by part: GameApp.cpp (start-up, device choice, clean-up),
// GameLoad.cpp (device objects and assets), GameTick.cpp (the logic tick),
// GameWorld.cpp (stage start and world building), LandTile.cpp (the
// scrolling terrain grid), Hud.cpp (the frame and its HUD), Radar.cpp (radar
// and battle map), GameStates.cpp (the game states' banners).
#pragma once

#include <d3dx9math.h>

#include "VantorApp.h"

class CPlane;

// ScrollTerrain directions.
#define SCROLL_LAYOUT (-1)
#define SCROLL_SOUTH 1  // the camera left the centre toward -z
#define SCROLL_WEST 3   // toward -x
#define SCROLL_EAST 5   // toward +x
#define SCROLL_NORTH 7  // toward +z

// The camera object's projection, with what the rules file cannot mean
// replaced (a field of view outside (0, pi), an aspect, near or far
// distance that is not positive, a far distance not beyond the near one).
void SetViewProjection(float fFov, float fAspect, float fNear, float fFar);
// Places the camera, unless eye or look-at is not finite or they coincide
// (the last view then stays); a view straight up or down is tilted a hair
// so that it keeps a horizon.
void PlaceCamera(const D3DXVECTOR3& vEye, const D3DXVECTOR3& vLookAt);
// The aircraft the camera follows: the player's, or in the nearest-enemy
// view the nearest enemy (a FindNearestEnemy pass).
CPlane* FollowedAircraft();
// The view of an object at P with the whole-model direction D: from
// behind and above it (its scale), or in the aim view from its nose.
void ViewFrom(const D3DXVECTOR3& P, const D3DXVECTOR3& D, float fScale, bool bAim, D3DXVECTOR3* pEye,
              D3DXVECTOR3* pLookAt);
// The sound listener at the eye, facing the look-at point (nothing
// changes for a view that is not finite or has no direction).
void ListenFrom(const D3DXVECTOR3& vEye, const D3DXVECTOR3& vLookAt);

// The battle map's image, MapWidth x MapHeight tiles of 80 pixels centred
// on the screen, and its grid lines (g_vMapGrid); part of world building.
void BuildMapGrid();

class CGameApp : public CVantorApp {
 public:
  int OneTimeInit() override;
  int FrameMove() override;
  int Render() override;
  int InitDeviceObjects() override;
  int Cleanup() override;
  int ConfirmDevice(D3DCAPS9* pCaps, DWORD dwBehavior, D3DFORMAT Format) override;

  // Stage start and world building.
  void BuildWorld();
  void StartStage();
  void ScrollTerrain(int iDirection);

  // Game states' banners, drawn by Render.
  void DrawMissionBanner();
  void DrawGameOver();
  void DrawLoading();
  void ShowMissionComplete();

  // The four banner frame counters are set by every stage start.
  int m_iMissionFrame = 0;
  int m_iGameOverFrame = 0;
  int m_iCompleteFrame = 0;
  int m_iLoadingFrame = 0;
  int m_iStage = 0;  // the current stage, 1 to 36
};
