// Planes.rul as the game reads it at every spawn: the input is Planes.rul
// of a scratch working folder (with a small model Model\plane.x and an
// engine sound Sound\Engine1.wav, so that the names the file gives are
// found or not). SpawnPlane spawns the player and an enemy as a stage
// start does: the template reads the model, engine and gun sound, the copy
// joins the scene, whose Init reads the rest. The player's values are
// adjusted by one of the difficulty factors the settings file can give,
// chosen by the input's length. Every aircraft's fields must come out
// finite and inside the ranges the game clamps them to, its frame names and
// personality as the file says.
//
// The fuzz build compiles its literals as UTF-8 (clang has no GBK
// execution character set): the personality keywords the game compares
// with are the UTF-8 bytes there, and so are those of this harness, its
// dictionary and the converted copy of the game's rules among the seeds.
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "Callbacks.h"
#include "Globals.h"
#include "Plane.h"
#include "fuzz_device.h"
#include "fuzz_support.h"

namespace {

using fuzz::Device;

const char kModel[] =
    "xof 0303txt 0032\n"
    "Frame Body {\n"
    " FrameTransformMatrix { 1.0,0.0,0.0,0.0, 0.0,1.0,0.0,0.0, 0.0,0.0,1.0,0.0, 0.0,0.0,0.0,1.0;; }\n"
    " Mesh { 4; -1.0;0.0;1.0;, 1.0;0.0;1.0;, 0.0;0.0;-2.0;, 0.0;0.5;1.0;;\n"
    "  2; 3;0,1,2;, 3;0,3,1;; }\n"
    " Frame Propeller { FrameTransformMatrix { 1.0,0.0,0.0,0.0, 0.0,1.0,0.0,0.0, 0.0,0.0,1.0,0.0, 0.0,0.0,-2.0,1.0;; } }\n"
    " Frame Rudder { FrameTransformMatrix { 1.0,0.0,0.0,0.0, 0.0,1.0,0.0,0.0, 0.0,0.0,1.0,0.0, 0.0,0.5,1.0,1.0;; } }\n"
    "}\n";

// The personality keywords as this build compiles them (the game's table).
const char* const kPersonalities[PLANE_PERSONALITIES] = {
    "锈逗", "十窍通九窍", "没种", "有三下子", "猥琐", "猛男", "Nodrim", "狡猾狡猾地",
};

// Difficulty factors the settings file can give: "Difficulty" 100 (the
// usual), 1 and 4294967295 (a "-1"), times 0.01 as a float. Each read of a
// key parses the whole file, so one spawn under one factor per input keeps
// the reads, which are the cost, few.
const float kDifficulties[] = {1.0f, 0.01f, 4294967295.0f * 0.01f};

void Save(const std::string& name, const void* data, size_t size) {
  fuzz::WriteFile(fuzz::Scratch::Get().File(name), static_cast<const uint8_t*>(data), size);
}

// A short 8-bit mono PCM sound.
void SaveSound(const std::string& name) {
  uint8_t wav[44 + 16];
  auto le = [&](size_t at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) wav[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  std::memcpy(wav, "RIFF", 4);
  le(4, sizeof(wav) - 8, 4);
  std::memcpy(wav + 8, "WAVEfmt ", 8);
  le(16, 16, 4);
  le(20, 1, 2);     // PCM
  le(22, 1, 2);     // mono
  le(24, 8000, 4);  // samples per second
  le(28, 8000, 4);  // bytes per second
  le(32, 1, 2);     // block
  le(34, 8, 2);     // bits
  std::memcpy(wav + 36, "data", 4);
  le(40, 16, 4);
  for (int i = 0; i < 16; ++i) wav[44 + i] = static_cast<uint8_t>(128 + (i % 4) * 20);
  Save(name, wav, sizeof(wav));
}

// The folder and the game's global objects an aircraft uses, configured
// as device-object loading does.
void Setup() {
  static const bool done = [] {
    for (const char* dir : {"Model", "Sound"})
      if (mkdir(fuzz::Scratch::Get().File(dir).c_str(), 0777) != 0) std::abort();
    Save("Model/plane.x", kModel, sizeof(kModel) - 1);
    SaveSound("Sound/Engine1.wav");
    fuzz::InScratch in;
    IDirect3DDevice9* d = Device();
    g_Control.SetDevice(d);
    g_Lights.Initialize(d, 100);
    g_Textures.Initialize(d, 8);
    g_Audio.Initialize(fuzz::Window(), 50);
    g_Audio.SetSearchPath("Sound\\");
    g_Scene.Create(d, &g_Control);
    return true;
  }();
  (void)done;
}

// The enemy type spawned beside the player: the first enemy section the
// file has, so that a file of one section is read as that type's (a spawn
// reads some thirty keys, each a parse of the whole file: one enemy keeps
// the harness fast); type 1 when the file has none.
int EnemyType(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (size_t at = text.find("[Type"); at != std::string::npos; at = text.find("[Type", at + 1)) {
    size_t end = at + 5;
    int type = 0;
    while (end < text.size() && end < at + 8 && text[end] >= '0' && text[end] <= '9') type = type * 10 + (text[end++] - '0');
    if (end > at + 5 && end < text.size() && text[end] == ']' && type >= 1 && type < PLANE_TYPES) return type;
  }
  return 1;
}

// What the file holds for a key of the type's section, as the game reads it.
std::string Text(int iType, const char* szKey, const char* szDefault) {
  char section[16], value[PLANE_NAME_SIZE];
  std::snprintf(section, sizeof(section), "Type%d", iType);
  fuzz::InScratch in;
  GetPrivateProfileStringA(section, szKey, szDefault, value, sizeof(value), ".\\Planes.rul");
  return value;
}

void CheckFrameName(const char* szName, int iType, const char* szKey) {
  const std::string value = Text(iType, szKey, "None");
  if (value == "None") {
    FUZZ_CHECK(szName == nullptr);
  } else {
    FUZZ_CHECK(szName != nullptr && value == szName);
  }
}

bool Within(float f, float lo, float hi) { return std::isfinite(f) && f >= lo && f <= hi; }

// The fields of an aircraft whose rules were just read; fDifficulty is the
// factor the player's were adjusted with.
void CheckRules(const CPlane& p, float fDifficulty) {
  const float f = p.iType == 0 ? fDifficulty : 1.0f;
  FUZZ_CHECK(Within(g_fRockSpeedRatio, 0.0f, 1000.0f));
  FUZZ_CHECK(g_iRockDamage >= 0 && g_iRockDamage <= 1000000);
  FUZZ_CHECK(p.iHitPoints >= 1 && p.iHitPoints <= 1000000 / f + 1);
  FUZZ_CHECK(Within(p.fDamage, 0.0f, 100000.0f / f));
  FUZZ_CHECK(Within(p.fArmor, 0.0f, 1.0f));
  FUZZ_CHECK(Within(p.fAgility, 0.0f, 1000.0f) && p.fAgilityBase == p.fAgility);
  FUZZ_CHECK(p.iAim >= 0 && p.iAim <= 100);
  FUZZ_CHECK(p.iReactivity >= 0 && p.iReactivity <= 1000000);
  FUZZ_CHECK(Within(p.fScale, 0.01f, 100.0f));
  // Speeds and steps are per world unit of the scaled model (the bound has
  // room for the roundings of the scaling).
  const float top = 100000.0f / p.fScale * 1.001f;
  FUZZ_CHECK(Within(p.fMaxSpeed, 0.0f, top) && Within(p.fMinSpeed, 0.0f, top));
  FUZZ_CHECK(p.fSpeed == (p.fMaxSpeed + p.fMinSpeed) / 2.0f);
  FUZZ_CHECK(Within(p.fAcceleration, 0.0f, top) && Within(p.fXBase, 0.0f, top));
  FUZZ_CHECK(Within(p.fXRatio, 0.0f, top / f));
  FUZZ_CHECK(Within(p.fProbeLength, 0.999f, 10001.0f));
  FUZZ_CHECK(Within(p.fMaxHeight, 0.0f, 1000000.0f));
  FUZZ_CHECK(Within(p.fRange, 0.0f, 1000000.0f));
  FUZZ_CHECK(p.iCooldownTime1 >= 0 && p.iCooldownTime1 <= 100000 && p.iGunCooldown == p.iCooldownTime1);
  FUZZ_CHECK(p.iCooldownTime2 >= 0 && p.iCooldownTime2 <= 100000 * f + 1);
  FUZZ_CHECK(Within(p.fViewFov, 0.001f, 3.1415f));
  FUZZ_CHECK(Within(p.fViewAspect, 0.01f, 100.0f));
  FUZZ_CHECK(Within(p.fViewNear, 1.0f, 1000000.0f) && Within(p.fViewFar, 1.0f, 1000000.0f));
  FUZZ_CHECK(p.fViewNear < p.fViewFar);
  FUZZ_CHECK(Within(p.fFollow, 0.0f, 20.0f));

  CheckFrameName(p.szPropeller, p.iType, "Propeller");
  CheckFrameName(p.szRudder, p.iType, "Rudder");
  CheckFrameName(p.szElevator, p.iType, "Elevator");
  const std::string ai = Text(p.iType, "AI", "有三下子");
  int personality = 0;  // what the template holds
  for (int i = 0; i < PLANE_PERSONALITIES; ++i)
    if (ai == kPersonalities[i]) personality = i;
  FUZZ_CHECK(p.iPersonality == personality);
}

// The player and the enemy in the scene, as spawned.
void CheckSpawned(int iEnemy) {
  int seen = 0;
  for (CVantorScenc::CNode* n = g_Scene.pHead ? g_Scene.pHead->pNext : nullptr; n; n = n->pNext) {
    CPlane* p = NodePlane(n);
    if (!p) continue;
    FUZZ_CHECK(p->iType >= 0 && p->iType < PLANE_TYPES && !(seen & (1 << p->iType)));
    seen |= 1 << p->iType;
    FUZZ_CHECK((p->iType == 0) == (p == g_pPlayer));
    CheckRules(*p, std::clamp(g_fDifficulty, PLANE_MIN_DIFFICULTY, PLANE_MAX_DIFFICULTY));
    FUZZ_CHECK(std::memchr(p->szGunSound, 0, sizeof(p->szGunSound)) != nullptr);
    // A slot of the sound table that holds a sound, or none; the folder's
    // sound loads, "None" is silence.
    const std::string engine = Text(p->iType, "Engine", "Engine1");
    FUZZ_CHECK(p->iEngineSound == -1 ||
               (p->iEngineSound >= 0 && p->iEngineSound < g_Audio.iCount && g_Audio.pSlots[p->iEngineSound].szPath));
    if (engine == "None") FUZZ_CHECK(p->iEngineSound == -1);
    if (engine == "Engine1") FUZZ_CHECK(p->iEngineSound != -1);
    FUZZ_CHECK(p->pBoxMin && p->pBoxMax);
  }
  FUZZ_CHECK(seen == (1 | 1 << iEnemy));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Setup();
  fuzz::WriteInput("Planes.rul", data, size);
  fuzz::InScratch in;
  // A fresh scene and factor for each input, so that it means the same alone.
  ReleaseSceneAndWorld();
  g_Scene.Create(Device(), &g_Control);
  g_fDifficulty = kDifficulties[size % 3];
  VantorSrand(1);

  const int enemy = EnemyType(data, size);
  SpawnPlane(0);
  SpawnPlane(enemy);
  CheckSpawned(enemy);
  return 0;
}
