// The aircraft rules file: defaults, scaling, the player's difficulty, the
// personality keywords, and hostile values that must still give a flyable
// aircraft.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Globals.h"
#include "Plane.h"
#include "in_folder.h"
#include "test_process.h"

namespace {

// Checks how an aircraft turns the text of a rules file into its fields, with no scene and no
// spawning. Each test hands Read a file text and a type number, then compares the fields of one
// CPlane and the two rock globals with worked values. Difficulty enters through the global
// g_fDifficulty, so a test sets it before Read. The same aircraft is read into again within a
// test, so a field that a read leaves alone still holds what the previous read or the test put
// there.
class PlaneRules : public InFolder {
 protected:
  void SetUp() override {
    InFolder::SetUp();
    g_fDifficulty = 1.0f;
  }
  void TearDown() override {
    // Difficulty is a process-wide global, so a test that leaves it at 0.5 would shift the
    // expected numbers of whatever runs next.
    g_fDifficulty = 1.0f;
    InFolder::TearDown();
  }
  // The rules of one type as Init reads them, from this file text.
  void Read(const std::string& text, int iType = 0) {
    testsupport::WriteFile("Planes.rul", text);
    // The type has to be set before ReadRules, because it picks the [TypeN] section the values
    // come from.
    plane.iType = iType;
    plane.ReadRules();
  }
  CPlane plane;
};

TEST_F(PlaneRules, AnEmptySectionGivesTheDefaults) {
  Read("[Type0]\n");
  EXPECT_EQ(plane.iHitPoints, 100);
  EXPECT_FLOAT_EQ(plane.fDamage, 30);
  EXPECT_FLOAT_EQ(plane.fArmor, 0);
  EXPECT_FLOAT_EQ(plane.fAgility, 10.0f);
  EXPECT_FLOAT_EQ(plane.fAgilityBase, 10.0f);
  EXPECT_EQ(plane.iAim, 50);
  EXPECT_EQ(plane.iReactivity, 500);
  EXPECT_FLOAT_EQ(plane.fMaxSpeed, 1.5f);
  EXPECT_FLOAT_EQ(plane.fMinSpeed, 0.5f);
  // The starting speed lies midway between the limits: (0.5 + 1.5) / 2 = 1.0.
  EXPECT_FLOAT_EQ(plane.fSpeed, 1.0f);
  EXPECT_FLOAT_EQ(plane.fAcceleration, 0.1f);
  EXPECT_FLOAT_EQ(plane.fMaxHeight, 100);
  EXPECT_FLOAT_EQ(plane.fXRatio, 0.3f);
  EXPECT_FLOAT_EQ(plane.fXBase, 0.3f);
  EXPECT_FLOAT_EQ(plane.fRange, 300);
  EXPECT_EQ(plane.iCooldownTime1, 10);
  EXPECT_EQ(plane.iGunCooldown, 10);  // a fresh aircraft waits one cooldown
  EXPECT_EQ(plane.iCooldownTime2, 100);
  EXPECT_FLOAT_EQ(plane.fViewFov, 0.78525f);
  EXPECT_FLOAT_EQ(plane.fViewAspect, 1.0f);
  EXPECT_FLOAT_EQ(plane.fViewNear, 10);
  EXPECT_FLOAT_EQ(plane.fViewFar, 1000);
  EXPECT_FLOAT_EQ(plane.fScale, 1.0f);
  EXPECT_FLOAT_EQ(plane.fProbeLength, 100);
  EXPECT_FLOAT_EQ(plane.fFollow, 0);
  EXPECT_EQ(plane.iPersonality, 3);
  EXPECT_EQ(plane.szPropeller, nullptr);
  // The file has no [Global] section at all, yet the rock values must still get their defaults.
  EXPECT_FLOAT_EQ(g_fRockSpeedRatio, 6.0f);
  EXPECT_EQ(g_iRockDamage, 450);
}

TEST_F(PlaneRules, ScaleDividesWhatMovesTheModel) {
  // Scale is a percentage, so 200 gives 2.0, and the defaults that move the model are halved: top
  // speed 1.5 to 0.75, probe length 100 to 50. Range counts in tens: 40 gives 400, and would give
  // 200 if the scale were applied.
  Read("[Type3]\nScale=200\nRange=40\nMaxHeight=150\nPropeller=Spinner\n", 3);
  EXPECT_FLOAT_EQ(plane.fScale, 2.0f);
  EXPECT_FLOAT_EQ(plane.fMaxSpeed, 0.75f);
  EXPECT_FLOAT_EQ(plane.fMinSpeed, 0.25f);
  EXPECT_FLOAT_EQ(plane.fAcceleration, 0.05f);
  EXPECT_FLOAT_EQ(plane.fXRatio, 0.15f);
  EXPECT_FLOAT_EQ(plane.fXBase, 0.15f);
  EXPECT_FLOAT_EQ(plane.fProbeLength, 50);
  // Not divided.
  EXPECT_FLOAT_EQ(plane.fRange, 400);
  EXPECT_FLOAT_EQ(plane.fMaxHeight, 150);
  EXPECT_FLOAT_EQ(plane.fViewFar, 1000);
  ASSERT_NE(plane.szPropeller, nullptr);
  EXPECT_STREQ(plane.szPropeller, "Spinner");
}

TEST_F(PlaneRules, DifficultyAdjustsOnlyThePlayer) {
  // Both types carry the same numbers, so a difference between them after a read can come only
  // from the difficulty.
  const std::string rules =
      "[Type0]\nHitPoints=100\nCooldownTime2=100\nArmor=40\nDamage=30\n"
      "[Type1]\nHitPoints=100\nCooldownTime2=100\nArmor=40\nDamage=30\n";
  // Hit points, armour and damage are divided by the factor, the missile cooldown is multiplied by
  // it. At 0.75, 100 hit points become 133.3 and are cut to 133; at 1.2 the cooldown comes to
  // 119.99 and is cut to 119. The huge factor is held at 10, giving 10 hit points and a cooldown
  // of 1000, while 0 acts like 1.
  const struct {
    float difficulty;
    int hitPoints, cooldown2;
    float armor, damage;
  } cases[] = {
      {1.0f, 100, 100, 0.4f, 30},
      {50 * 0.01f, 200, 50, 0.8f, 60},
      {75 * 0.01f, 133, 75, 0.4f / (75 * 0.01f), 30 / (75 * 0.01f)},
      // 120 x 0.01 is the float just below 1.2.
      {120 * 0.01f, 83, 119, 0.4f / (120 * 0.01f), 30 / (120 * 0.01f)},
      // Outside any sane range the factor is held at its bounds.
      {4294967295.0f * 0.01f, 10, 1000, 0.04f, 3},
      {0.0f, 100, 100, 0.4f, 30},
  };
  for (const auto& c : cases) {
    g_fDifficulty = c.difficulty;
    Read(rules, 0);
    EXPECT_EQ(plane.iHitPoints, c.hitPoints) << c.difficulty;
    EXPECT_EQ(plane.iCooldownTime2, c.cooldown2) << c.difficulty;
    EXPECT_FLOAT_EQ(plane.fArmor, c.armor) << c.difficulty;
    EXPECT_FLOAT_EQ(plane.fDamage, c.damage) << c.difficulty;
    Read(rules, 1);
    EXPECT_EQ(plane.iHitPoints, 100) << c.difficulty;
    EXPECT_EQ(plane.iCooldownTime2, 100) << c.difficulty;
  }
}

TEST_F(PlaneRules, NoHitHeals) {
  // 80 % armour at the easiest difficulty would absorb 160 %.
  g_fDifficulty = 0.5f;
  Read("[Type0]\nArmor=80\n");
  // 0.8 / 0.5 = 1.6 must be capped at 1. What is left of a hit is 1 minus the armour, and a
  // negative remainder would add hit points.
  EXPECT_FLOAT_EQ(plane.fArmor, 1.0f);
  EXPECT_GE(1.0f - plane.fArmor, 0.0f);
}

TEST_F(PlaneRules, PersonalityKeywords) {
  // A keyword must match whole and in the same case, so a trailing " x" or a small n is enough to
  // miss.
  const struct {
    const char* value;
    int personality;
  } cases[] = {
      {"锈逗", 0}, {"十窍通九窍", 1}, {"没种", 2}, {"有三下子", 3}, {"猥琐", 4},
      {"猛男", 5}, {"Nodrim", 6}, {"狡猾狡猾地", 7},
      // Nothing else matches: the copy keeps the template's 0.
      {"猥琐 x", 0}, {"nodrim", 0},
  };
  for (const auto& c : cases) {
    // Without this reset an unmatched keyword would show the number left by the case before it.
    plane.iPersonality = 0;
    Read(std::string("[Type2]\nAI=") + c.value + "\n", 2);
    EXPECT_EQ(plane.iPersonality, c.personality) << c.personality;
  }
}

TEST_F(PlaneRules, ReactivityZeroMeansEveryGunTick) {
  Read("[Type4]\nReactivity=0\n", 4);
  // Zero is a meaningful setting here and must not be taken for a missing value, which would give
  // 500.
  EXPECT_EQ(plane.iReactivity, 0);
}

TEST_F(PlaneRules, EveryReadSeesTheFileAsItIsNow) {
  Read("[Type1]\nHitPoints=40\n[Global]\nRockDamage=90\n", 1);
  EXPECT_EQ(plane.iHitPoints, 40);
  EXPECT_EQ(g_iRockDamage, 90);
  Read("[Type1]\nHitPoints=75\n", 1);
  EXPECT_EQ(plane.iHitPoints, 75);
  // The second text has no [Global] section, so the 90 of the first read must give way to the
  // default instead of lingering.
  EXPECT_EQ(g_iRockDamage, 450);
}

// Values no rules file should hold still give finite, positive and
// consistent fields.
TEST_F(PlaneRules, HostileValuesGiveAFlyableAircraft) {
  // Three kinds of bad input: negative values, values too large for their field or in conflict
  // (ViewMin above ViewMax), and zeros where a divisor or an extent is needed.
  const char* const files[] = {
      "[Type0]\nHitPoints=-1\nDamage=-1\nArmor=-1\nAgility=-1\nAim=-1\nReactivity=-1\nMaxSpeed=-1\n"
      "MinSpeed=-1\nMaxHeight=-1\nAcceleration=-1\nXRatio=-1\nXBase=-1\nRange=-1\nCooldownTime1=-1\n"
      "CooldownTime2=-1\nViewField=-1\nViewAspect=-1\nViewMin=-1\nViewMax=-1\nScale=-1\nFollow=-1\n"
      "[Global]\nRockSpeedRatio=-1\nRockDamage=-1\n",
      "[Type0]\nHitPoints=4294967295\nDamage=4000000000\nArmor=500\nAim=900\nReactivity=2147483647\n"
      "MaxSpeed=999999999\nCooldownTime1=2147483647\nCooldownTime2=4000000000\nViewField=360\n"
      "ViewMin=5000\nViewMax=10\nScale=99999999\nFollow=99999999\n",
      "[Type0]\nHitPoints=0\nScale=0\nViewField=0\nViewAspect=0\nViewMin=0\nViewMax=0\nCooldownTime1=0\n",
  };
  for (const char* f : files) {
    SCOPED_TRACE(f);
    // The limits must hold after the difficulty is applied too, since 0.5 doubles hit points,
    // armour and damage.
    for (float difficulty : {1.0f, 0.5f, 1.2f}) {
      g_fDifficulty = difficulty;
      Read(f, 0);
      for (float v : {plane.fDamage, plane.fArmor, plane.fAgility, plane.fMaxSpeed, plane.fMinSpeed, plane.fSpeed,
                      plane.fMaxHeight, plane.fAcceleration, plane.fXRatio, plane.fXBase, plane.fRange,
                      plane.fProbeLength, plane.fFollow, g_fRockSpeedRatio})
        EXPECT_TRUE(std::isfinite(v) && v >= 0.0f) << v;
      EXPECT_GE(plane.iHitPoints, 1);
      EXPECT_LE(plane.fArmor, 1.0f);
      EXPECT_TRUE(plane.iAim >= 0 && plane.iAim <= 100);
      EXPECT_GE(plane.iReactivity, 0);
      EXPECT_GE(g_iRockDamage, 0);
      // Cooldowns that count down to 0: the gun and the launcher can fire.
      EXPECT_TRUE(plane.iCooldownTime1 >= 0 && plane.iCooldownTime1 <= 100000);
      // The difficulty factor, at most 10, multiplies this cooldown, hence the tenfold bound.
      EXPECT_TRUE(plane.iCooldownTime2 >= 0 && plane.iCooldownTime2 <= 10 * 100000);
      EXPECT_TRUE(plane.fScale > 0.0f && std::isfinite(plane.fScale));
      // A perspective needs an angle between 0 and pi, and a far plane beyond the near one, or its
      // matrix degenerates.
      EXPECT_TRUE(plane.fViewFov > 0.0f && plane.fViewFov < 3.141f);
      EXPECT_GT(plane.fViewAspect, 0.0f);
      EXPECT_GT(plane.fViewNear, 0.0f);
      EXPECT_GT(plane.fViewFar, plane.fViewNear);
    }
  }
  // What cannot mean anything falls back to the defaults.
  g_fDifficulty = 1.0f;
  Read(files[2], 0);
  EXPECT_FLOAT_EQ(plane.fScale, 1.0f);
  EXPECT_FLOAT_EQ(plane.fViewFov, 0.78525f);
  EXPECT_FLOAT_EQ(plane.fViewAspect, 1.0f);
  EXPECT_FLOAT_EQ(plane.fViewNear, 10);
  EXPECT_FLOAT_EQ(plane.fViewFar, 1000);
  // Unlike the zero scale and view values, a zero gun cooldown is valid and kept, so this aircraft
  // starts ready to fire.
  EXPECT_EQ(plane.iGunCooldown, 0);
}

}  // namespace
