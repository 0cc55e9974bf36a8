// The game's global objects, in their order of construction, and every
// game-wide variable that more than one part of the game sets or reads.
// The objects live from static construction to exit; at exit a guard
// releases the scene (and frees what the game made for it) before any of
// them is destroyed.
#pragma once

#include <windows.h>

#include <vector>

#include "Explosion.h"
#include "LandTile.h"
#include "Missile.h"
#include "Plane.h"
#include "Pools.h"
#include "VantorAudio.h"
#include "VantorControl.h"
#include "VantorDebug.h"
#include "VantorImage.h"
#include "VantorInput.h"
#include "VantorLight.h"
#include "VantorMeshModifier.h"
#include "VantorModel.h"
#include "VantorParticles.h"
#include "VantorPointSprite.h"
#include "VantorScenc.h"
#include "VantorTextures.h"

// ---- Global objects, in the order of construction ----
extern CVantorDebug g_LogFunctions;  // "Functions.txt"; nothing is written to it
extern CVantorInput g_Input;
extern CVantorDebug g_LogMainFrame;  // "MainFrame.txt": the terrain tiles' release steps
extern CVantorModel g_SkyBox;
extern CVantorScenc g_Scene;
extern CVantorPointSprite g_TrailSprite;  // draws the pools, smoke and stars
extern CShotPool g_ShotPool;
extern CVantorImage g_imgCrosshair;
extern CVantorImage g_imgHitFlash;
extern CVantorImage g_imgRadar;
extern CVantorImage g_imgMap;
extern CVantorImage g_imgMapPlane;
extern CVantorImage g_imgShadow;
extern CVantorImage g_imgMirror;
extern CVantorImage g_imgAmmo;
extern CVantorImage g_imgMissiles;
extern CVantorImage g_imgAim1;  // lock-on box
extern CVantorImage g_imgAim2;  // centre sight
extern CVantorImage g_imgHealthBack;
extern CVantorImage g_imgHealth;
extern CVantorAudio g_Audio;
extern CVantorMeshModifier g_MeshModifier;
extern CPlane g_PlaneTemplate;
extern CVantorControl g_Control;
extern CDebrisPool g_DebrisPool;
extern CVantorParticles g_SmokePool;
extern CVantorParticles g_RadarBlips;
extern CVantorParticles g_MapBlips;
extern CSplashPool g_SplashPool;
extern CMissile g_MissileTemplate;
extern CVantorPointSprite g_MoonSprite;
extern CVantorLight g_Lights;
extern CVantorTextures g_Textures;
extern CExplosion g_ExplosionTemplate;
extern CVantorPointSprite g_SunSprite;
extern CVantorImage g_imgSunGlow;
#define FLARES 5
extern CVantorImage g_imgFlares[FLARES];

// The game's device (the camera object's); it stays valid while anything
// holds resources of it, also after the application object is gone.
IDirect3DDevice9* GameDevice();

// ---- Game-wide variables ----
extern CPlane* g_pPlayer;  // stays readable after its removal until the next stage start
extern int g_iEnemiesLeft;
extern int g_iIntroCountdown;  // ticks of the stage intro left; nothing can be hit meanwhile
extern ID3DXEffect* g_pStageEffect;
extern D3DXVECTOR4* g_pEnemyList;  // iEnemyCount records: x, y, z, type
extern BOOL g_bSunVisible;
extern int g_iHitFlash;
extern DWORD g_dwFrames;  // frames drawn so far (wraps)
extern BYTE g_bQuitPrompt;
extern BYTE g_bMirror;
extern BYTE g_bMissileCameraAllowed;
extern BYTE g_bAimView;
extern BYTE g_bEnemyView;
extern BYTE g_bMissileCamera;
extern CMissile* g_pCameraMissile;
extern BYTE g_bKillAll;
extern BYTE g_bNoAmmoUse;
extern BYTE g_bStrongArmor;
extern BYTE g_bClearingPlanes;
extern BYTE g_bClearingLand;
extern BOOL g_bAlert;
extern CPlane* g_pAlerter;
extern BYTE g_bResetEnemyStates;
extern BOOL g_bBattleMap;
extern float g_fZoom;
extern float g_fDifficulty;
extern BYTE g_bReverseMouse;
extern int g_iTextureFilter;

// The aircraft rules' "Global" section, overwritten by every CPlane::Init.
extern float g_fRockSpeedRatio;  // already x 0.01
extern int g_iRockDamage;
// The result of the last model load of SpawnPlane.
extern int g_iLastResult;
// Ticks the right mouse button has been held.
extern int g_iMissileButtonTicks;

// ---- The stage's settings, named after the stage file's variables ----
extern int MapWidth;
extern int MapHeight;
extern D3DXVECTOR4 PlayerPos;
extern int iAmmo;
extern int iMissile;
extern int iEnemyCount;
extern D3DXVECTOR4 HillHeight;
extern D3DXVECTOR4 HillHeightFactor1;
extern D3DXVECTOR4 HillHeightFactor2;
extern D3DXVECTOR4 HillLevel;
extern D3DXVECTOR4 HillColorFactor[4];
extern float fWaterLevel;  // negative: no water
extern int iTree;
extern D3DXVECTOR4 FogColor;
extern float FogLevel;
extern D3DXVECTOR4 SunPos;
extern D3DXVECTOR4 SunColor;
extern D3DXVECTOR4 SunPower;
extern D3DXVECTOR4 SkyColor;
extern BOOL DynamicWater;
extern BOOL DynamicLighting;
extern BOOL Night;

// ---- The world: stage start, world building and terrain ----
extern CLandTile* g_pLandTiles[LAND_TILES];  // row x 3 + column; 4 is the centre
extern CVantorScenc::CNode* g_pLandNodes[LAND_TILES];
extern float g_fLandRandom[LAND_TILES][3];  // r1, r2, r3 of each tile, 0 to 0.1
extern std::vector<D3DXVECTOR3> g_vMapGrid;  // the battle map's grid lines, two points each
extern int g_iSkyLight1, g_iSkyLight2, g_iSunLight;  // -1 when absent
extern int g_iSpawnIndex;  // the enemy record being spawned
extern DWORD g_dwLandColors[4][LAND_COLOR_TEXELS][LAND_COLOR_TEXELS];  // [texture][column][row]
extern D3DXVECTOR3 g_vNewTrees[LAND_MAX_TREES];
extern int g_iNewTrees;
extern D3DXVECTOR3 g_vViewPos;  // the camera's eye, for billboards that face it

// ---- Results of the camera's scene passes ----
extern CPlane* g_pNearestEnemy;
extern float g_fNearestDistance;
extern CPlane* g_pLockOnTarget;
extern float g_fLockOnScore;
// Where the missile camera's missile was last seen; no direction before
// it ever followed one.
extern D3DXVECTOR3 g_vMissileCameraPos, g_vMissileCameraDir;
// The model the camera hides (the followed aircraft in the aim view, the
// missile under the missile camera); shown again when the view ends or
// turns to another, and forgotten when the model is released.
extern CVantorModel* g_pHiddenByView;
extern DWORD g_dwCallbackValue;  // StoreCallbackValue's record

// What the exit guard does: releases every node still in the scene, then
// frees what the game made for the scene and the stage (the terrain tiles,
// the stage effect, the enemy list). Tests call it between runs.
void ReleaseSceneAndWorld();
