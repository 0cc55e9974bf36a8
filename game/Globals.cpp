// The global objects in their order of construction (destroyed in reverse),
// the game-wide variables, and the guard that releases the scene at exit
// before any of the objects its nodes use is destroyed.
#include "Globals.h"

#include "GameApp.h"

CVantorDebug g_LogFunctions("Functions.txt");
CVantorInput g_Input;
CVantorDebug g_LogMainFrame("MainFrame.txt");
CVantorModel g_SkyBox;
CVantorScenc g_Scene;
CVantorPointSprite g_TrailSprite;
CShotPool g_ShotPool;
CVantorImage g_imgCrosshair;
CVantorImage g_imgHitFlash;
CVantorImage g_imgRadar;
CVantorImage g_imgMap;
CVantorImage g_imgMapPlane;
CVantorImage g_imgShadow;
CVantorImage g_imgMirror;
CVantorImage g_imgAmmo;
CVantorImage g_imgMissiles;
CVantorImage g_imgAim1;
CVantorImage g_imgAim2;
CVantorImage g_imgHealthBack;
CVantorImage g_imgHealth;
CVantorAudio g_Audio;
CVantorMeshModifier g_MeshModifier;
CPlane g_PlaneTemplate;
CVantorControl g_Control;
CDebrisPool g_DebrisPool;
CVantorParticles g_SmokePool;
CVantorParticles g_RadarBlips;
CVantorParticles g_MapBlips;
CSplashPool g_SplashPool;
CMissile g_MissileTemplate;
CVantorPointSprite g_MoonSprite;
CVantorLight g_Lights;
CVantorTextures g_Textures;
CExplosion g_ExplosionTemplate;
CVantorPointSprite g_SunSprite;
CVantorImage g_imgSunGlow;
CVantorImage g_imgFlares[FLARES];

IDirect3DDevice9* GameDevice() { return g_Control.pDevice; }

CPlane* g_pPlayer = nullptr;
int g_iEnemiesLeft = 0;
int g_iIntroCountdown = 0;
ID3DXEffect* g_pStageEffect = nullptr;
D3DXVECTOR4* g_pEnemyList = nullptr;
BOOL g_bSunVisible = FALSE;
int g_iHitFlash = 0;
DWORD g_dwFrames = 0;
BYTE g_bQuitPrompt = 0;
BYTE g_bMirror = 0;
BYTE g_bMissileCameraAllowed = 0;
BYTE g_bAimView = 0;
BYTE g_bEnemyView = 0;
BYTE g_bMissileCamera = 0;
CMissile* g_pCameraMissile = nullptr;
BYTE g_bKillAll = 0;
BYTE g_bNoAmmoUse = 0;
BYTE g_bStrongArmor = 0;
BYTE g_bClearingPlanes = 0;
BYTE g_bClearingLand = 0;
BOOL g_bAlert = FALSE;
CPlane* g_pAlerter = nullptr;
BYTE g_bResetEnemyStates = 0;
BOOL g_bBattleMap = FALSE;
float g_fZoom = 1.0f;
float g_fDifficulty = 1.0f;
BYTE g_bReverseMouse = 0;
int g_iTextureFilter = 9;

float g_fRockSpeedRatio = 6.0f;
int g_iRockDamage = 450;
int g_iLastResult = 0;
int g_iMissileButtonTicks = 0;

int MapWidth = 3;
int MapHeight = 3;
D3DXVECTOR4 PlayerPos(0, 0, 0, 0);
int iAmmo = 600;
int iMissile = 8;
int iEnemyCount = 0;
D3DXVECTOR4 HillHeight(0, 0, 0, 0);
D3DXVECTOR4 HillHeightFactor1(0, 0, 0, 0);
D3DXVECTOR4 HillHeightFactor2(0, 0, 0, 0);
D3DXVECTOR4 HillLevel(0, 0, 0, 0);
D3DXVECTOR4 HillColorFactor[4] = {};
float fWaterLevel = 0.0f;
int iTree = 0;
D3DXVECTOR4 FogColor(0, 0, 0, 0);
float FogLevel = 0.0f;
D3DXVECTOR4 SunPos(0, 0, 0, 0);
D3DXVECTOR4 SunColor(0, 0, 0, 0);
D3DXVECTOR4 SunPower(0, 0, 0, 0);
D3DXVECTOR4 SkyColor(0, 0, 0, 0);
BOOL DynamicWater = FALSE;
BOOL DynamicLighting = FALSE;
BOOL Night = FALSE;

CLandTile* g_pLandTiles[LAND_TILES] = {};
CVantorScenc::CNode* g_pLandNodes[LAND_TILES] = {};
float g_fLandRandom[LAND_TILES][3] = {};
std::vector<D3DXVECTOR3> g_vMapGrid;
int g_iSkyLight1 = -1, g_iSkyLight2 = -1, g_iSunLight = -1;
int g_iSpawnIndex = 0;
DWORD g_dwLandColors[4][LAND_COLOR_TEXELS][LAND_COLOR_TEXELS] = {};
D3DXVECTOR3 g_vNewTrees[LAND_MAX_TREES];
int g_iNewTrees = 0;
D3DXVECTOR3 g_vViewPos(0, 0, 0);

CPlane* g_pNearestEnemy = nullptr;
float g_fNearestDistance = 0.0f;
CPlane* g_pLockOnTarget = nullptr;
float g_fLockOnScore = 0.0f;
D3DXVECTOR3 g_vMissileCameraPos(0, 0, 0), g_vMissileCameraDir(0, 0, 0);
CVantorModel* g_pHiddenByView = nullptr;
DWORD g_dwCallbackValue = 0;

void ReleaseSceneAndWorld() {
  // The nodes' releases use the sound table, the lights, the pools, the
  // templates and the logs, which all still exist here.
  g_Scene.Release();
  for (CLandTile*& pTile : g_pLandTiles) {
    delete pTile;
    pTile = nullptr;
  }
  for (CVantorScenc::CNode*& pNode : g_pLandNodes) pNode = nullptr;
  if (g_pStageEffect) {
    g_pStageEffect->Release();
    g_pStageEffect = nullptr;
  }
  delete[] g_pEnemyList;
  g_pEnemyList = nullptr;
  // Nothing removed is left to read.
  g_pPlayer = nullptr;
  g_pAlerter = nullptr;
  g_pCameraMissile = nullptr;
  g_pNearestEnemy = nullptr;
  g_pLockOnTarget = nullptr;
  g_pHiddenByView = nullptr;
}

namespace {

// Constructed last, so destroyed first: the scene's remaining nodes are
// released while every global object they use still exists.
struct ExitGuard {
  ~ExitGuard() { ReleaseSceneAndWorld(); }
} g_ExitGuard;

}  // namespace
