// CPlane: the aircraft of the game, the player's (type 0) and every enemy's
// (types 1 to 10). g_PlaneTemplate is configured by SpawnPlane and cloned
// into the scene, which calls the copy's Init, then every tick its Update,
// draws it, and after it was marked dead calls its Release.
//
// Model space: the nose points along local -z, +y is up, +x is the
// aircraft's left. The forward vector (the world direction of the nose) has
// the length of fScale.
#pragma once

#include "Gun.h"
#include "VantorBillboard.h"
#include "VantorEnvMapping.h"
#include "VantorModel.h"

#define PLANE_NAME_SIZE 49  // rules-file strings: 48 characters and the terminator
#define PLANE_TYPES 11      // 0 the player, 1 to 10 the enemy types
#define PLANE_PERSONALITIES 8
#define PLANE_LIGHT_NAME "Ammo"  // the muzzle-flash light
// The player's difficulty factor is used inside this range.
#define PLANE_MIN_DIFFICULTY 0.1f
#define PLANE_MAX_DIFFICULTY 10.0f
#define PLANE_HOLD 999  // a timed command's tick count that holds

// Command codes of CPlane::Command.
#define PLANE_CMD_SLIDE 0
#define PLANE_CMD_YAW 1
#define PLANE_CMD_PITCH 2
#define PLANE_CMD_ACCELERATE 10
#define PLANE_CMD_DECELERATE 11
#define PLANE_CMD_GUN 20
#define PLANE_CMD_MISSILE 21

// AI states (iState).
#define PLANE_PATROL 0
#define PLANE_PURSUIT 1
#define PLANE_RUN 2

// Causes of death (iDeathCause).
#define DEATH_SHOTDOWN 1
#define DEATH_GROUND 2
#define DEATH_COLLISION 3
#define DEATH_WATER 5

class CPlane : public CVantorModel {
 public:
  CPlane();
  // Frees only what this object still holds (the template gave its
  // per-aircraft resources to its last copy); no game effects.
  ~CPlane() override;
  // The copy takes the template's per-aircraft resources: model, engine
  // sound slot, frame names, environment map, laser and gun.
  CPlane(CPlane&& other) noexcept;

  // ---- Virtual operations, in the design's order ----
  void Init() override;
  VNTRESULT Update() override;
  VNTRESULT Draw(const D3DXMATRIX* pmatWorld) override;
  void Release() override;
  CVantorModel* Clone() override;

  // ---- Commands and AI ----
  void Command(int iCode, float fValue);
  void SetCommand(int iCode, int iTicks);
  void RunCommands();
  void ClearCommands();
  void Think();
  int ProbeTerrain(int iMode);
  // Frees what the aircraft owns (frame names, engine sound slot,
  // environment map, laser, model); what a clone took is no longer here.
  void FreeOwned();

  // ---- Helpers ----
  // Reads the rules of iType's section and derives the speeds, the probe
  // length and the player's difficulty adjustments.
  void ReadRules();
  // World position, and the nose direction of length fScale.
  D3DXVECTOR3 Position() const;
  D3DXVECTOR3 Forward() const;
  // iLight still names this aircraft's light record.
  bool OwnsLight() const;
  // The engine sound at P with the distances of the aircraft's side.
  void PlaceEngineSound(const D3DXVECTOR3& P) const;

  // ---- The AI's parts ----
  void ThinkPatrol();
  void ThinkPursuit();
  void ThinkRun();
  // The run timer reached 0: back to pursuit, or another run.
  void ThinkRunEnd(const D3DXVECTOR3& P, float d);
  void ThinkDodge();
  // Pitch command 3 (up) or 4 (down) for the ticks, unless the pitch holds.
  void PitchFor(int iCode, int iTicks);
  // One tick of acceleration (1) or deceleration (-1).
  void Throttle(int iDirection);
  // This aircraft raises (or confirms) the alert and pursues.
  void Alert();
  // Turns to face the direction at once; a direction without a heading
  // (straight up or down, or none) keeps the current one.
  void FaceAt(const D3DXVECTOR3& vDirection);
  // One steering step toward the point as one-tick commands; the TurnTowards
  // flags. bFaceAtOnce: turn to the new direction now when both angles
  // were reached or nothing was to be turned.
  DWORD SteerTowards(const D3DXVECTOR3& vAim, bool bFaceAtOnce);
  // A sideways dodge toward a side that the probes find free.
  void SideStep(int iFreeTicks, bool bRandomBlocked);
  // Terrain between the aircraft and vTarget, as its pursuit sees it: for
  // the aim and for fire control alike.
  bool SightBlocked();

  // ---- The update's parts ----
  void PlayerInput();
  // Below fLevel (the ground, the water): an enemy is set back on it and
  // pulls up; the player or a falling enemy dies of iCause.
  void KeepAbove(D3DXVECTOR3* P, float fLevel, int iCause);
  void AddBlips();
  void KeepInsideMap();
  void FireLaser();
  // The box's horizontal diagonal at the aircraft's height against the scene.
  void Collide(const D3DXVECTOR3& vMin, const D3DXVECTOR3& vMax);

  // ---- Fields, in the design's order ----
  float fBank;
  float fRudder, fElevator;
  D3DXVECTOR3 vGunA, vGunB;  // muzzles in model space; vGunB (0,0,0): one muzzle
  D3DXVECTOR3 vInvestigate;
  D3DXVECTOR3 vTarget;
  float fProbeLength;
  float fMaxHeight;
  int iYawCommand, iPitchCommand, iThrottleCommand, iSlideCommand;
  bool bGunCommand, bMissileCommand;
  int iYawTicks, iPitchTicks, iThrottleTicks, iSlideTicks, iGunTicks, iMissileTicks;  // 999 = hold
  int bInSights;
  bool bOutOfMap;
  CVantorEnvMapping EnvMapping;  // chrome type 5
  int iLaser;                    // 0..255, 255 = off (type 8)
  CVantorBillboard Laser;
  bool bSteered;
  CGun Gun;
  char szGunSound[PLANE_NAME_SIZE];
  int iHitPoints;
  int iRunTicks;
  int iInvestigateTicks;
  float fDamage, fArmor, fRange;
  float fSpeed;
  float fMaxSpeed, fMinSpeed, fAcceleration, fXRatio, fXBase, fFollow;
  int iCooldownTime1, iCooldownTime2;
  int iGunCooldown, iMissileCooldown;
  int iType;
  float fAgility, fAgilityBase;
  float fScale;
  int iAim, iReactivity;
  int iEngineSound;  // sound-table slot, -1 for none
  bool bFalling;
  int iPersonality;
  int iManoeuvreTicks;
  bool bInvisible;
  char* szPropeller;  // owned frame names, NULL for none
  char* szRudder;
  char* szElevator;
  int iState;
  int iBurnTicks;
  int iDeathCause;
  int iLight;  // the "Ammo" light, -1 for none

  // Beyond the design: the environment map of the chrome type is rendered
  // only while somebody can see it (see EnvMapDue).
  DWORD dwDrawnFrame;  // g_dwFrames at its last draw, in any view
  int iEnvMapAge;      // ticks since the map was rendered; -1 never
  // iSeenEvery: ticks between renders while it is seen (by its size on
  // screen).
  bool EnvMapDue(int iSeenEvery) const;
};

// Truncation toward zero that saturates instead of overflowing (and gives
// 0 for a value that is not a number).
int TruncToInt(float f);

// Configures the plane template for the type and adds a copy to the scene;
// a type-0 copy becomes g_pPlayer. Always -1.
int SpawnPlane(int iType);
