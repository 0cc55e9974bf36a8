// Pieces of the frame that CGameApp::Render draws over the scene.
#pragma once

#include <windows.h>

#include <d3dx9math.h>

class CPlane;
class CVantorParticles;

// The radar disc and its blips, and while Tab is held the battle map with
// its grid, the player's marker, the enemies' dots and circles.
void DrawRadarAndMap();

// An enemy's radar blip (within the player's view distance) and battle-map
// blip, renewed by the enemy's update on every tick; an invisible enemy
// has neither.
void AddEnemyBlips(CPlane* pEnemy);
// A blip into a blip pool. Each enemy holds up to two blips of a pool at a
// time (last tick's and this one's), so a pool too small for the stage's
// enemies grows, keeping its live blips.
void AddBlip(CVantorParticles* pPool, const D3DXVECTOR3& vAt, D3DCOLOR dwColor);
// Where an enemy's radar blip goes: the radar's centre is 64 pixels right
// of its left edge iRadarLeft and 64 below the top, its radius of 64 pixels
// the player's view distance. False when the enemy is not within it.
bool RadarBlipPosition(const D3DXVECTOR3& vPlayer, const D3DXVECTOR3& vPlayerNose, float fViewMax,
                       const D3DXVECTOR3& vEnemy, int iRadarLeft, D3DXVECTOR3* pBlip);

// The back buffer's device context while the battle map's circles are
// drawn (one per map pass); NULL otherwise.
extern HDC g_hEnemyMapDC;

// A 3D-text banner: the identity world moved to vAt (turned first by
// pTurn when given), the material's diffuse and ambient colours, the light
// "Word" on while the text is drawn with font 1 in the fixed view.
void DrawBanner(const char* szText, const D3DXVECTOR3& vAt, D3DCOLOR dwDiffuse, D3DCOLOR dwAmbient,
                const D3DXMATRIX* pTurn);

// The low byte of v truncated toward zero (as two's complement for
// negatives); 0 for a value that is not a finite number.
DWORD ColourByte(float v);
