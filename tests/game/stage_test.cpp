// Stage files as outside input: what LoadStage reads, what it refuses,
// and the stage start that follows from it.
#include <cmath>
#include <limits>
#include <string>

#include "Callbacks.h"
#include "game_process.h"

using namespace testsupport;

namespace {

// A complete stage of the test's own: the enemy block, then the base
// settings, of which a line in `more` replaces the one of its variable.
std::string Stage(const std::string& enemies, const std::string& more = "") {
  std::string base =
      "int MapWidth = 3;\nint MapHeight = 3;\nfloat4 PlayerPos = {0, 100, 0, 0};\nint iAmmo = 300;\n"
      "int iMissile = 4;\nfloat4 HillHeight = {20, 10, 0, 0};\nfloat4 HillHeightFactor1 = {0.08, 0.2, 0, 0};\n"
      "float4 HillHeightFactor2 = {0.07, 0.2, 0, 0};\nfloat4 HillLevel = {3, 16, 28, 0};\n"
      "float4 HillColorFactor[4] = {{1,0,0,0},{1,0,0,0},{0,1,0,0},{0,0,0,1}};\nfloat fWaterLevel = -1.0;\n"
      "int iTree = 0;\nfloat4 FogColor = {0, 0, 0, 0};\nfloat FogLevel = 0.0;\nfloat4 SunPos = {2000, 3000, 4000, 0};\n"
      "float4 SunColor = {1, 1, 1, 0};\nfloat4 SunPower = {1, 1, 1, 0};\nfloat4 SkyColor = {1, 1, 1, 0};\n"
      "bool Night = false;\n";
  for (size_t at = 0; at < more.size();) {
    const size_t end = more.find('\n', at);
    const std::string line = more.substr(at, end - at + 1);
    const std::string name = " " + line.substr(line.find(' ') + 1, line.find(" =") - line.find(' ') - 1) + " ";
    size_t old = base.find(name);
    if (old != std::string::npos) {
      old = base.rfind('\n', old) + 1;
      base.erase(old, base.find('\n', old) - old + 1);
    }
    base += line;
    at = end + 1;
  }
  return enemies + "\n" + base;
}

int CountNodes(const char* szName) {
  int n = 0;
  for (CVantorScenc::CNode* p = g_Scene.pHead ? g_Scene.pHead->pNext : nullptr; p; p = p->pNext)
    if (p->szName && std::strcmp(p->szName, szName) == 0) ++n;
  return n;
}

struct EnemyCase {
  const char* name;
  const char* enemies;
  int expected;       // enemies that become aircraft
  float firstType;    // type of the first, when any
};

const EnemyCase kEnemyCases[] = {
    {"Plain", "int iEnemyCount = 2;\nfloat4 Enemies[2] = {{10,80,10,1},{20,80,20,3}};", 2, 1},
    {"NegativeCount", "int iEnemyCount = -4;\nfloat4 Enemies[1] = {{10,80,10,1}};", 0, 0},
    {"HugeCount", "int iEnemyCount = 2000000000;\nfloat4 Enemies[2] = {{10,80,10,2},{20,80,20,3}};", 2, 2},
    {"ArrayShorterThanCount", "int iEnemyCount = 5;\nfloat4 Enemies[2] = {{10,80,10,4},{20,80,20,3}};", 2, 4},
    {"NoArray", "int iEnemyCount = 3;", 0, 0},
    {"TypeZeroIsNoEnemy", "int iEnemyCount = 2;\nfloat4 Enemies[2] = {{10,80,10,0},{20,80,20,5}};", 1, 5},
    {"TypeBelowOneTruncatesToZero", "int iEnemyCount = 1;\nfloat4 Enemies[1] = {{10,80,10,0.9}};", 0, 0},
    {"TypeAboveTen", "int iEnemyCount = 2;\nfloat4 Enemies[2] = {{10,80,10,11},{1,80,1,10.7}};", 1, 10.7f},
    {"NegativeType", "int iEnemyCount = 1;\nfloat4 Enemies[1] = {{10,80,10,-3}};", 0, 0},
    {"HugeType", "int iEnemyCount = 1;\nfloat4 Enemies[1] = {{10,80,10,3e38}};", 0, 0},
};

using StageLoader = GameTest;

// Exactly one player, and every enemy the stage counts is an aircraft in the
// scene that can be counted off.
TEST_F(StageLoader, BadEnemyListsGiveOnePlayerAndEnemiesCountedCorrectly) {
  for (const EnemyCase& c : kEnemyCases) {
    SCOPED_TRACE(c.name);
    game().WriteStage(90, Stage(c.enemies));
    ASSERT_EQ(LoadStage(90), 0);
    EXPECT_EQ(iEnemyCount, c.expected);
    EXPECT_EQ(g_iEnemiesLeft, c.expected);
    if (c.expected > 0) {
      EXPECT_EQ(g_pEnemyList[0].w, c.firstType);
    }
    game().app().StartStage();
    EXPECT_EQ(CountNodes("Player"), 1);
    EXPECT_EQ(CountNodes("EPlane"), c.expected);
    EXPECT_EQ(g_iEnemiesLeft, c.expected);
    ASSERT_NE(g_pPlayer, nullptr);
    EXPECT_EQ(g_pPlayer->iType, 0);
  }
}

TEST_F(StageLoader, MissingFileKeepsTheSettingsAndHasNoEffect) {
  game().WriteStage(91, Stage("int iEnemyCount = 1;\nfloat4 Enemies[1] = {{1,80,1,2}};", "int iTree = 42;\n"));
  ASSERT_EQ(LoadStage(91), 0);
  EXPECT_EQ(LoadStage(999), 1);
  EXPECT_EQ(g_pStageEffect, nullptr);
  EXPECT_EQ(iTree, 42);
  EXPECT_EQ(iEnemyCount, 1);
  // A start from held values refills from them.
  iAmmo = 77;
  game().app().StartStage();
  EXPECT_EQ(iAmmo, 77);
  EXPECT_EQ(CountNodes("EPlane"), 1);
}

TEST_F(StageLoader, OmittedSettingsAreInherited) {
  game().WriteStage(92, Stage("int iEnemyCount = 0;", "int iTree = 42;\nfloat FogLevel = 3.0;\n"));
  ASSERT_EQ(LoadStage(92), 0);
  game().WriteStage(93, "int MapWidth = 5;\n");
  ASSERT_EQ(LoadStage(93), 0);
  EXPECT_EQ(MapWidth, 5);
  EXPECT_EQ(MapHeight, 3);
  EXPECT_EQ(iTree, 42);
  EXPECT_EQ(FogLevel, 3.0f);
}

TEST_F(StageLoader, CountsAndSizesAreClamped) {
  game().WriteStage(94, Stage("int iEnemyCount = 0;",
                              "int MapWidth = 0;\nint MapHeight = 100000;\nint iTree = -5;\n"
                              "int iAmmo = -20;\nint iMissile = -1;\n"));
  ASSERT_EQ(LoadStage(94), 0);
  EXPECT_EQ(MapWidth, 1);
  EXPECT_EQ(MapHeight, STAGE_MAX_MAP);
  EXPECT_EQ(iTree, 0);
  EXPECT_EQ(iAmmo, 0);
  EXPECT_EQ(iMissile, 0);
}

TEST_F(StageLoader, SunVisibleOnlyWithAPositionAndNoNight) {
  const struct {
    const char* more;
    bool visible;
  } cases[] = {
      {"float4 SunPos = {0, 0, 0, 1};\nbool Night = false;\n", false},
      {"float4 SunPos = {0, 0, 1, 0};\nbool Night = true;\n", false},
      {"float4 SunPos = {0, 0, 1, 0};\nbool Night = false;\n", true},
  };
  for (const auto& c : cases) {
    game().WriteStage(95, Stage("int iEnemyCount = 0;", c.more));
    ASSERT_EQ(LoadStage(95), 0);
    EXPECT_EQ(g_bSunVisible != FALSE, c.visible) << c.more;
  }
}

TEST_F(StageLoader, LastStageRisesOnly) {
  game().WriteStage(30, Stage("int iEnemyCount = 0;"));
  WritePrivateProfileStringA("Game", "LastStage", "31", ".\\Config.cfg");
  ASSERT_EQ(LoadStage(30), 0);
  EXPECT_EQ(GetPrivateProfileIntA("Game", "LastStage", 0, ".\\Config.cfg"), 31u);
  WritePrivateProfileStringA("Game", "LastStage", "5", ".\\Config.cfg");
  ASSERT_EQ(LoadStage(30), 0);
  EXPECT_EQ(GetPrivateProfileIntA("Game", "LastStage", 0, ".\\Config.cfg"), 30u);
}

TEST(StageColors, EachComponentTimes255TruncatedLow8Bits) {
  const struct {
    D3DXVECTOR4 v;
    D3DCOLOR expected;
  } cases[] = {
      {{1, 0.5f, 0, 0}, 0xFFFF7F00},
      {{1.2f, 0, 0, 0}, 0xFF320000},       // 306 wraps to 50
      {{-0.5f, 0, 0, 0}, 0xFF810000},      // -127 as a byte is 129
      {{3e38f, 1e20f, 0.999f, 0}, 0xFF0000FE},  // huge values still give their low bits
      {{0.25f, 0.28f, 0.45f, 7}, 0xFF3F4772},
      // What is not a finite number gives no bits.
      {{std::nanf(""), std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(), 0},
       0xFF000000},
  };
  for (const auto& c : cases) EXPECT_EQ(StageColor(c.v), c.expected) << c.v.x << " " << c.v.y << " " << c.v.z;
}

TEST(StageFog, EndNeverReachesTheStart) {
  const struct {
    float level, end;
  } cases[] = {{1, 1000}, {5, 600}, {10, 100}, {11, 1}, {40, 1}, {3e38f, 1}, {-3e38f, 1.0e7f}};
  for (const auto& c : cases) {
    FogLevel = c.level;
    EXPECT_EQ(StageFogEnd(), c.end) << c.level;
  }
  FogLevel = 0;
}

}  // namespace
