// The frame: scene, night sky, effect pools, water, HUD, sun, banners and
// the quit prompt.
#include "Hud.h"

#include <algorithm>
#include <cmath>

#include "Callbacks.h"
#include "GameApp.h"
#include "Globals.h"
#include "NightSky.h"
#include "Stage.h"

namespace {

// Beyond any screen; a sun projected from a view depth near 0 lands far
// out, and every pixel computation from here on stays in range.
const float kFarPixel = 1.0e6f;

float ScreenCoordinate(float v) {
  // std::clamp would hand a NaN on, and converting that to int is undefined.
  if (std::isnan(v)) return 0.0f;
  return std::clamp(v, -kFarPixel, kFarPixel);
}

void DrawPool(CVantorParticles* pPool, D3DCOLOR dwColor, float fSize, DWORD dwFlags) {
  D3DXVECTOR3* pPoints = nullptr;
  const unsigned int n = pPool->Collect(&pPoints, nullptr, nullptr);
  // The pools drawn here share one trail sprite, so its parameters are set anew for each.
  g_TrailSprite.SetParameters(dwColor, fSize, dwFlags, TRUE, 0.0f, 0.0f, 1.0f, 0.0f, 64.0f);
  if (n && pPoints) g_TrailSprite.DrawMany(n, pPoints);
}

// Draws the glow, the sun and the flares only while the sun's converted depth is above zero.
// Otherwise, a NaN depth included, it draws nothing and turns the player's shadow on instead.
void DrawSun() {
  const D3DXVECTOR3 vSun(SunPos.x, SunPos.y, SunPos.z);
  const D3DXVECTOR3* pScreen = g_Control.ConvertPoint(&vSun, 1, TRUE);
  if (!pScreen) return;
  const D3DXVECTOR3 S(ScreenCoordinate(pScreen->x), ScreenCoordinate(pScreen->y), pScreen->z);
  if (!(S.z > 0.0f)) {
    if (g_pPlayer) g_pPlayer->SetShadow(TRUE, &vSun, &g_imgShadow);
    return;
  }
  g_imgSunGlow.SetPosition(static_cast<int>(S.x - 300.0f), static_cast<int>(S.y - 300.0f), 0, 0);
  int iWidth = 0, iHeight = 0;
  g_Control.GetOption(VNT_OPTION_DISPLAYSIZE, &iWidth, &iHeight);
  const int cx = iWidth / 2, cy = iHeight / 2;
  const int dx = static_cast<int>(S.x - static_cast<float>(cx));
  const int dy = static_cast<int>(S.y - static_cast<float>(cy));
  const float fdx = static_cast<float>(dx), fdy = static_cast<float>(dy);
  // The cap keeps 255 - d at 100 or more. With SunColor 1, 1, 1 the glow is white while the sun is
  // at the screen's centre; 200 pixels away d is 155 and the colour becomes 255, 100, 100.
  const float d = std::min(std::sqrt(fdx * fdx + fdy * fdy), 155.0f);
  if (g_pPlayer) g_pPlayer->SetShadow(FALSE, nullptr, nullptr);
  const DWORD r = ColourByte(SunColor.x * 255.0f);
  const DWORD g = ColourByte(SunColor.y * (255.0f - d));
  const DWORD b = ColourByte(SunColor.z * (255.0f - d));
  g_imgSunGlow.SetColor(0xFF000000u | (r << 16) | (g << 8) | b);
  g_imgSunGlow.Draw(nullptr);
  g_SunSprite.Draw(&vSun);
  g_Control.SetOption(VNT_OPTION_BLEND, 5, 80);
  for (int i = 0; i < FLARES; ++i) {
    // The flares go on the far side of the centre from the sun, each nearer to it than the last.
    // With dx = 90 the first is placed at cx - 150 and the fifth at cx - 30, while the zoom falls
    // from 3 to 0.6.
    g_imgFlares[i].SetPosition(cx - (dx / 3) * (5 - i), cy - (dy / 3) * (5 - i), 0, 0);
    const float fZoom = 3.0f / static_cast<float>(i + 1);
    g_imgFlares[i].SetZoom(fZoom, fZoom);
    g_imgFlares[i].Draw(nullptr);
  }
  g_Control.SetOption(VNT_OPTION_BLEND, 6, 0);
}

// The bar follows the hit points one pixel per frame.
void StepHealthBar() {
  if (!g_pPlayer) return;
  RECT rc = g_imgHealth.rcScreen;
  const LONG w = rc.right - rc.left;
  const int h = g_pPlayer->iHitPoints;
  if (w > h) {
    --rc.right;
    // The width cannot follow hit points below zero, so before the rectangle turns inside out it
    // is reset to one pixel and the bar is hidden.
    if (rc.right < rc.left) {
      rc.right = rc.left + 1;
      g_imgHealth.bVisible = FALSE;
    }
    g_imgHealth.Recreate(&rc);
  } else if (w < h) {
    ++rc.right;
    g_imgHealth.bVisible = TRUE;
    g_imgHealth.Recreate(&rc);
  }
}

}  // namespace

int CGameApp::Render() {
  ++g_dwFrames;
  g_Control.SetOption(VNT_OPTION_FILTER, 0, g_iTextureFilter);
  g_Control.BuildFrustum(nullptr, nullptr);
  g_Scene.Draw(VNT_MASK_MODEL | VNT_MASK_BILLBOARD | VNT_MASK_OBJECT, 0);

  if (Night) {
    DrawStars();
    const D3DXVECTOR3 vMoon(SunPos.x, SunPos.y, SunPos.z);
    g_MoonSprite.Draw(&vMoon);
  }
  if (g_ShotPool.dwCount) DrawPool(&g_ShotPool, 0xFFFF3232, 10.08f, VNT_SPRITE_ADDITIVE | VNT_SPRITE_NOZ);
  if (fWaterLevel >= 0.0f) {
    // The scene has a single visitor slot that other walks set too, so it is assigned right before
    // this one.
    g_Scene.pfnVisitor = DrawLandWater;
    g_Scene.ForEach(0);
  }
  g_Control.SetOption(VNT_OPTION_BLEND, 3, 0);
  DrawPool(&g_DebrisPool, 0xFFFF6464, 3.0f, VNT_SPRITE_NOZ);
  g_Control.SetOption(VNT_OPTION_BLEND, 6, 0);
  DrawPool(&g_SplashPool, 0xFF8080C8, 2.0f, VNT_SPRITE_ADDITIVE | VNT_SPRITE_NOZ);

  g_imgCrosshair.Draw(nullptr);
  // HitByBullet sets the count to 3, so a hit flashes for three frames and another hit restarts
  // the count.
  if (g_iHitFlash != 0) {
    --g_iHitFlash;
    g_imgHitFlash.Draw(nullptr);
  }
  DrawRadarAndMap();

  g_Control.SetOption(VNT_OPTION_FILTER, 0, 0);
  g_Control.SetOption(VNT_OPTION_BLEND, 3, 0);
  g_imgAmmo.Draw(nullptr);
  g_imgMissiles.Draw(nullptr);
  g_imgAim1.Draw(nullptr);
  g_imgAim2.Draw(nullptr);
  g_Control.SetOption(VNT_OPTION_BLEND, 6, 0);
  // Filter 9 holds for the rest of the frame; g_iTextureFilter applies again from the start of the
  // next.
  g_Control.SetOption(VNT_OPTION_FILTER, 0, 9);

  if (g_bSunVisible) DrawSun();

  // Stepping here ties the bar's speed to the frames drawn, not to the logic ticks.
  StepHealthBar();
  g_imgHealthBack.Draw(nullptr);
  g_imgHealth.Draw(nullptr);

  if (g_bMirror) {
    g_imgMirror.pTexture = g_Textures.Get("RS", 0.0f, nullptr);
    g_imgMirror.Draw(nullptr);
  }

  DrawMissionBanner();
  // The two tests are independent: with the player shot down and no enemy left, both calls run.
  if (g_pPlayer && g_pPlayer->iHitPoints <= 0) DrawGameOver();
  if (g_iEnemiesLeft == 0) ShowMissionComplete();

  if (g_bQuitPrompt) {
    DrawBanner("Quit Game?(Y/N)", D3DXVECTOR3(0, 0, 15), 0xFF643232, 0xFF643232, nullptr);
    if (g_Input.KeyRepeat(DIK_Y)) {
      // The prompt goes with the answer: a held Y quits once.
      g_bQuitPrompt = 0;
      Quit();
    }
    if (g_Input.KeyRepeat(DIK_N)) g_bQuitPrompt = 0;
  }
  return VNT_OK;
}
