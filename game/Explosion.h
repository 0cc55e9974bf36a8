// CExplosion: every blast, muzzle flash and fire of the game, a billboard
// that faces the camera, steps once through an animated texture, may light
// its surroundings with a pulsing point light, plays its sound at the start
// and then removes itself. Made from g_ExplosionTemplate by CreateExplosion.
#pragma once

#include "VantorBillboard.h"

// Explosion types.
#define EXPLOSION_SHOTDOWN 0   // aircraft shot down
#define EXPLOSION_MUZZLE 1     // muzzle flash
#define EXPLOSION_FIRE 2       // fire (no caller makes it)
#define EXPLOSION_GROUND 3     // aircraft crashed into the ground
#define EXPLOSION_MISSILE 4    // missile hit on an aircraft
#define EXPLOSION_COLLISION 5  // mid-air collision
#define EXPLOSION_TERRAIN 6    // missile hit on the terrain
#define EXPLOSION_TYPES 7

class CExplosion : public CVantorBillboard {
 public:
  CExplosion();
  // The copy shares the template's mesh (a reference of its own) and takes
  // the light handle as it is; CreateExplosion then resets the template's.
  CExplosion(const CExplosion& other);

  VNTRESULT Frame() override;
  VNTRESULT Draw() override;
  // Switches the light off and lets the mesh go.
  void Release() override;
  CVantorBillboard* Clone() const override;

  // Stores the type, resets the frame and plays the type's sound.
  void Start(const D3DXVECTOR3* pPosition, int iType);

  float fBlastFrame;
  int iBombLight;  // light-table index, -1 for none
  int iExplosionType;
};

// The one construction of an explosion: configures the template and adds a
// copy of it to the scene. A type outside 0 to 6 makes nothing.
void CreateExplosion(const D3DXVECTOR3* pPosition, int iType);

// Plays the sound of the table named szName once (as a secondary segment)
// at vAt, heard from fMin to fMax. A name the table lacks plays nothing.
void PlaySoundAt(const char* szName, const D3DXVECTOR3& vAt, float fMin, float fMax);
// Moves the sound of slot iSound to vAt with the distances fMin and fMax.
void PlaceSound(int iSound, const D3DXVECTOR3& vAt, float fMin, float fMax);
// Adds a lasting point light named szName at vAt, switched on with every
// field and applied: its index, or -1 when the table took none.
int AddPointLight(const char* szName, const D3DXVECTOR3& vAt, D3DCOLOR dwDiffuse, D3DCOLOR dwAmbient, float fRange,
                  float fAttenuation1);
// Switches the light off and gives its record back; *piLight becomes -1.
void ReleaseLight(int* piLight);
