// Stage files "Stage\Stage<N>.stg": effect-language source whose typed
// global variables are the stage's settings. LoadStage compiles one and
// reads the settings into the game-wide variables of the same names
// (Globals.h). Stage files are outside input: every value is checked.
#pragma once

#include <d3d9.h>
#include <d3dx9math.h>

#define STAGE_FIRST 1
#define STAGE_LAST 36
// Enemy records read from one stage file at most.
#define STAGE_MAX_ENEMIES 256
// MapWidth and MapHeight are clamped to 1..STAGE_MAX_MAP tiles.
#define STAGE_MAX_MAP 64
// Enemy types of the stage file (type 0 is the player's).
#define STAGE_FIRST_ENEMY_TYPE 1
#define STAGE_LAST_ENEMY_TYPE 10

// 0 when the file compiled and was read, 1 when it cannot be compiled (the
// previous settings then stand).
int LoadStage(int iStage);

// A stage colour (r, g, b fractions; w ignored) as an opaque ARGB value:
// each component times 255, truncated, its low 8 bits (a product beyond the
// float range gives 0).
D3DCOLOR StageColor(const D3DXVECTOR4& vColor);
// The low byte of v truncated toward zero (as two's complement for
// negatives); 0 for a value that is not a finite number.
DWORD ColourByte(float v);

// Where the stage's linear fog ends, from 1 unit (a fog that ended where it
// starts would divide by zero) to 10,000,000.
float StageFogEnd();
// The stage's fog as world building sets it: off when FogLevel is 0, else
// linear fog of FogColor ending at StageFogEnd().
void ApplyStageFog();
