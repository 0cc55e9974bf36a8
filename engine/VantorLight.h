// CVantorLight: the scene's Direct3D lights in a fixed table of records.
// Record i is device light i. A record's life says what it is: positive,
// logic ticks left (Update counts down and turns the light off at 0); 0, a
// free record that Add may take; -2, a kept light switched off; any other
// negative value, a lasting light.
#pragma once

#include <d3d9.h>
#include <d3dx9.h>

#include "VantorError.h"

// Field mask and flags of Set and Add.
#define VNT_LIGHT_POSITION 0x1
#define VNT_LIGHT_DIRECTION 0x2
#define VNT_LIGHT_TYPE 0x4
#define VNT_LIGHT_DIFFUSE 0x8
#define VNT_LIGHT_SPECULAR 0x10
#define VNT_LIGHT_AMBIENT 0x20
#define VNT_LIGHT_RANGE 0x40
#define VNT_LIGHT_FALLOFF 0x80
#define VNT_LIGHT_ATTENUATION0 0x100
#define VNT_LIGHT_ATTENUATION1 0x200
#define VNT_LIGHT_ATTENUATION2 0x400
#define VNT_LIGHT_THETA 0x800
#define VNT_LIGHT_PHI 0x1000
#define VNT_LIGHT_LIFE 0x2000
#define VNT_LIGHT_SPEED 0x4000
#define VNT_LIGHT_ON 0x8000     // on = 1; alone: only switch the device light on
#define VNT_LIGHT_OFF 0x10000   // on = 0; alone: only switch the device light off
#define VNT_LIGHT_KEEP 0x20000  // keep the record; a life of 0 becomes -2

// Life of a kept light that is switched off.
#define VNT_LIGHT_LIFE_KEPT (-2)

struct VNT_LIGHT_PARAMETER {
  BOOL bOn;
  int iType;  // 1 point, 2 spot, 3 directional
  D3DXVECTOR3 vPosition;
  D3DXVECTOR3 vDirection;
  D3DCOLOR dwDiffuse;
  D3DCOLOR dwSpecular;
  D3DCOLOR dwAmbient;
  float fRange;
  float fFalloff;
  float fAttenuation0;
  float fAttenuation1;
  float fAttenuation2;
  float fTheta;  // inner cone, radians
  float fPhi;    // outer cone, radians
  char* szName;  // owned by the table; set only by Add
  int iLife;
  float fSpeed;  // distance moved along the direction per Update
};

class CVantorLight {
 public:
  CVantorLight();
  virtual ~CVantorLight();
  CVantorLight(const CVantorLight&) = delete;
  CVantorLight& operator=(const CVantorLight&) = delete;

  // Replaces the table by iCount zeroed records (keep flags cleared). The
  // device is used, not owned.
  VNTRESULT Initialize(IDirect3DDevice9* pNewDevice, int iCount);
  // Takes the first free record, clears it, names it (a copy of szName) and
  // sets it as Set does. *piIndex (may be null) receives its index.
  VNTRESULT Add(const char* szName, DWORD dwFlags, const VNT_LIGHT_PARAMETER* pLightParameter, int* piIndex,
                bool bApply);
  // Copies the fields dwFlags selects; VNT_LIGHT_ON or VNT_LIGHT_OFF alone
  // only switches the device light. bApply sends the record to the device.
  VNTRESULT Set(int iNO, DWORD dwFlags, const VNT_LIGHT_PARAMETER* pLightParameter, bool bApply);
  VNTRESULT Apply(int iNO);
  // Frees the record (-2 for a kept one) and disables the device light; the
  // on flag stays, so a later Apply enables it again.
  VNTRESULT TurnOff(int iNO);
  // Gives one record back to the table whatever it was: free (life 0), its
  // keep flag cleared, the device light disabled. An owner that kept its
  // light ends with this, so the record can be taken again by Add.
  VNTRESULT Free(int iNO);
  void AllOff();
  // The first record named exactly szName; -1 when none.
  int Find(const char* szName) const;
  VNTRESULT Get(int iNO, VNT_LIGHT_PARAMETER* pLightParameter) const;
  VNTRESULT GetPDD(int iNO, D3DXVECTOR3* pPosition, D3DXVECTOR3* pDirection, D3DCOLOR* pDiffuse) const;
  // Sets and applies the position and direction given and the diffuse colour
  // when it is not 0.
  VNTRESULT SetPDD(int iNO, const D3DXVECTOR3* pPosition, const D3DXVECTOR3* pDirection, D3DCOLOR dwDiffuse);
  void EnableLighting(bool bOn);
  void EnableSpecular(bool bOn);
  // Once per logic tick: counts lives down and moves lights with a speed.
  virtual VNTRESULT Update();

  IDirect3DDevice9* pDevice;  // not owned
  VNT_LIGHT_PARAMETER* pLights;
  int iCount;
  BYTE* pKeep;  // 1 = kept

 private:
  bool ValidIndex(int iNO) const { return iNO >= 0 && iNO < iCount; }
  void Release();
};
