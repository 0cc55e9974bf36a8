// The game states' banners: the mission banner, "GAME OVER", the
// mission-complete sequence with "Loading..." and "The End".
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "GameApp.h"
#include "Globals.h"
#include "Hud.h"
#include "Stage.h"

namespace {

// A banner frame counter one frame on, held at its largest value.
int NextFrame(int* piCounter) {
  if (*piCounter < INT_MAX) ++*piCounter;
  return *piCounter;
}

D3DCOLOR RandomOpaqueColour() {
  const DWORD r = static_cast<DWORD>(RandomInt(0, 255));
  const DWORD g = static_cast<DWORD>(RandomInt(0, 255));
  const DWORD b = static_cast<DWORD>(RandomInt(0, 255));
  return 0xFF000000u | (r << 16) | (g << 8) | b;
}

void SwitchWord(bool bOn) {
  const int iWord = g_Lights.Find("Word");
  if (iWord >= 0) g_Lights.Set(iWord, bOn ? VNT_LIGHT_ON : VNT_LIGHT_OFF, nullptr, false);
}

}  // namespace

void DrawBanner(const char* szText, const D3DXVECTOR3& vAt, D3DCOLOR dwDiffuse, D3DCOLOR dwAmbient,
                const D3DXMATRIX* pTurn) {
  IDirect3DDevice9* pDevice = GameDevice();
  D3DXMATRIX m;
  D3DXMatrixIdentity(&m);
  if (pTurn) m = *pTurn;
  OrientMatrix(&m, &vAt, nullptr, pDevice);
  SetMaterialColors(pDevice, dwDiffuse, dwAmbient, 0, 0, 0.0f);
  SwitchWord(true);
  g_Control.Show3DText(1, &m, szText, VNT_3DTEXT_FIXEDVIEW | VNT_3DTEXT_NOZ | VNT_3DTEXT_LIGHTING);
  SwitchWord(false);
}

void CGameApp::DrawMissionBanner() {
  char szText[32];
  std::snprintf(szText, sizeof(szText), "Mission %d", m_iStage);
  if (m_iMissionFrame > 210) return;
  const int c = NextFrame(&m_iMissionFrame);
  const float fc = static_cast<float>(c);
  D3DXVECTOR3 vAt(0.0f, 5.0f, 10.0f);
  if (c < 90) {
    // The text swings about to face the viewer.
    D3DXMATRIX mTurn;
    D3DXMatrixIdentity(&mTurn);
    TransformMatrix(&mTurn, 0.0f, (fc + 270.0f) * VNT_DEG_TO_RAD, 0.0f, VNT_ROTATE);
    DrawBanner(szText, vAt, 0xFF464664, 0xFF464664, &mTurn);
    return;
  }
  if (c >= 200) vAt = D3DXVECTOR3(0.0f, 5.0f - 0.5f * (fc - 200.0f), 10.0f - (fc - 200.0f));
  DrawBanner(szText, vAt, 0xFF464664, 0xFF464664, nullptr);
}

void CGameApp::DrawGameOver() {
  const int c = NextFrame(&m_iGameOverFrame);
  const D3DXVECTOR3 vAt = c < 150 ? D3DXVECTOR3(0.0f, 5.0f, static_cast<float>(c) * 0.1f - 5.0f)
                                  : D3DXVECTOR3(0.0f, 5.0f, 10.0f);
  DrawBanner("GAME OVER", vAt, 0xFF323232, 0xFF323232, nullptr);
}

void CGameApp::DrawLoading() {
  const int c = NextFrame(&m_iLoadingFrame);
  DrawBanner("Loading...", D3DXVECTOR3(0.0f, static_cast<float>(c) - 23.0f, 20.0f), 0xFFFFFF00, 0xFFFFFF00,
             nullptr);
}

void CGameApp::ShowMissionComplete() {
  if (!g_pPlayer || g_pPlayer->iHitPoints <= 0) return;
  // A stored stage beyond the campaign counts as its last: no stage follows.
  const bool bLast = m_iStage >= STAGE_LAST;
  if (m_iCompleteFrame > 200 && !bLast) {
    ++m_iStage;
    LoadStage(m_iStage);
    StartStage();
    BuildWorld();
    return;
  }
  const int c = NextFrame(&m_iCompleteFrame);
  D3DCOLOR dwColour = 0xFF141414;
  D3DXVECTOR3 vAt(0.0f, 5.0f, 10.0f);
  if (c < 30) {
    vAt.y = static_cast<float>(40 - c) * 0.5f;
  } else if (c >= 56 && c <= 104) {
    const DWORD red = static_cast<DWORD>(static_cast<float>(255 - std::abs(c - 80) * 10) * 0.4f);
    dwColour = 0xFF001414u | (red << 16);
  }
  DrawBanner("Mission Complete", vAt, dwColour, dwColour, nullptr);
  if (bLast) {
    const D3DCOLOR dwDiffuse = RandomOpaqueColour();
    const D3DCOLOR dwAmbient = RandomOpaqueColour();
    DrawBanner("The End", D3DXVECTOR3(0.0f, 0.0f, 15.0f), dwDiffuse, dwAmbient, nullptr);
  }
  if (c > 190 && !bLast) DrawLoading();
}
