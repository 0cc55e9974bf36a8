// The night sky's stars.
#include "NightSky.h"

#include <algorithm>

#include "Globals.h"

NIGHT_STAR g_Stars[NIGHT_STARS];

VNTRESULT InitStars() {
  for (NIGHT_STAR& star : g_Stars) {
    const int x = RandomInt(0, 1000, false, true);
    const int y = RandomInt(50, 1000);
    const int z = RandomInt(0, 1000, false, true);
    star.vPosition = D3DXVECTOR3(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
    const DWORD r = static_cast<DWORD>(RandomInt(10, 245));
    const DWORD g = static_cast<DWORD>(RandomInt(10, 245));
    const DWORD b = static_cast<DWORD>(RandomInt(10, 245));
    star.dwColor = 0xFF000000u | (r << 16) | (g << 8) | b;
  }
  return VNT_OK;
}

DWORD TwinkledBrightness(D3DCOLOR dwColor, int iStep) {
  const int b = static_cast<int>((dwColor >> 16) & 0xFF) + iStep;
  return static_cast<DWORD>(std::clamp(b, 0, 255));
}

void DrawStars() {
  for (NIGHT_STAR& star : g_Stars) {
    const DWORD b = TwinkledBrightness(star.dwColor, RandomInt(10, 20, false, true));
    star.dwColor = 0xFF000000u | (b << 16) | (b << 8) | b;
    g_TrailSprite.SetParameters(star.dwColor, 5.0f, VNT_SPRITE_ADDITIVE | VNT_SPRITE_SKY | VNT_SPRITE_DOUBLE, FALSE,
                                0.0f, 0.0f, 0.0f, 0.0f, 64.0f);
    g_TrailSprite.Draw(&star.vPosition);
  }
}
