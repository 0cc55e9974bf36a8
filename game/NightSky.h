// The night sky: 100 twinkling stars placed once per process and drawn as
// point sprites in sky mode on night stages.
#pragma once

#include <d3dx9math.h>

#include "VantorError.h"

#define NIGHT_STARS 100

struct NIGHT_STAR {
  D3DXVECTOR3 vPosition;
  D3DCOLOR dwColor;
};

extern NIGHT_STAR g_Stars[NIGHT_STARS];

// Places the stars (random positions above the horizon, random colours).
VNTRESULT InitStars();
// A star's red byte moved by iStep, held to 0..255: its next brightness.
DWORD TwinkledBrightness(D3DCOLOR dwColor, int iStep);
// Draws every star with a wandering grey brightness.
void DrawStars();
