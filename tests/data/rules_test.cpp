// The rules file, read through the profile functions as the game reads it:
// every key for every type, values the game can use, and the few balance
// rules the campaign relies on.
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

#include "data_files.h"

using namespace datafiles;

namespace {

const char* const kIntegerKeys[] = {"HitPoints",  "Damage",     "Armor",         "Agility",       "Aim",
                                    "Reactivity", "MaxSpeed",   "MinSpeed",      "MaxHeight",     "Acceleration",
                                    "XRatio",     "XBase",      "Range",         "CooldownTime1", "CooldownTime2",
                                    "ViewField",  "ViewAspect", "ViewMin",       "ViewMax",       "Scale",
                                    "Follow"};
const char* const kStringKeys[] = {"XFile", "Engine", "Gun", "Propeller", "Rudder", "Elevator", "AI"};
// The personality keywords, in personality order.
const char* const kPersonalities[] = {"锈逗", "十窍通九窍", "没种", "有三下子", "猥琐", "猛男", "Nodrim", "狡猾狡猾地"};

bool Digits(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

TEST(Rules, EveryTypeHasEveryKey) {
  EXPECT_TRUE(Digits(Rule("Global", "RockSpeedRatio")));
  EXPECT_TRUE(Digits(Rule("Global", "RockDamage")));
  for (int t = 0; t <= 10; ++t) {
    std::string s = TypeSection(t);
    for (const char* key : kIntegerKeys) {
      EXPECT_TRUE(Digits(Rule(s, key))) << s << " " << key << " = '" << Rule(s, key) << "'";
    }
    for (const char* key : kStringKeys) {
      EXPECT_TRUE(HasRule(s, key)) << s << " lacks " << key;
      std::string v = Rule(s, key);
      EXPECT_FALSE(v.empty()) << s << " " << key;
      EXPECT_LE(v.size(), 48u) << s << " " << key << " does not fit the game's buffer";
    }
  }
}

TEST(Rules, ValuesAreUsable) {
  std::set<std::string> personalities;
  for (int t = 0; t <= 10; ++t) {
    std::string s = TypeSection(t);
    EXPECT_TRUE(Exists(Asset("Model/" + Rule(s, "XFile")))) << s << " model";
    std::string engine = Rule(s, "Engine");
    if (engine != "None") {
      EXPECT_TRUE(Exists(Asset("Sound/" + engine + ".wav"))) << s << " engine";
    }
    std::string gun = Rule(s, "Gun");
    EXPECT_TRUE(gun == "Fire1" || gun == "Fire2" || gun == "Fire3" || gun == "Fire4") << s << " gun " << gun;
    std::string ai = Rule(s, "AI");
    bool known = false;
    for (const char* p : kPersonalities) known = known || ai == p;
    EXPECT_TRUE(known) << s << " has an unknown personality";
    if (t > 0) personalities.insert(ai);
    EXPECT_GT(RuleInt(s, "HitPoints"), 0) << s;
    EXPECT_LT(RuleInt(s, "Armor"), 100) << s;
    EXPECT_LE(RuleInt(s, "Aim"), 100) << s;
    EXPECT_GT(RuleInt(s, "MinSpeed"), 0) << s;
    EXPECT_LE(RuleInt(s, "MinSpeed"), RuleInt(s, "MaxSpeed")) << s;
    EXPECT_GT(RuleInt(s, "Acceleration"), 0) << s;
    EXPECT_GT(RuleInt(s, "Scale"), 0) << s;
    EXPECT_GT(RuleInt(s, "CooldownTime1"), 0) << s;
    EXPECT_GT(RuleInt(s, "CooldownTime2"), 0) << s;
    EXPECT_GT(RuleInt(s, "ViewField"), 0) << s;
    EXPECT_LT(RuleInt(s, "ViewField"), 180) << s;
    EXPECT_GT(RuleInt(s, "ViewAspect"), 0) << s;
    EXPECT_GT(RuleInt(s, "ViewMin"), 0) << s;
    EXPECT_GT(RuleInt(s, "ViewMax"), RuleInt(s, "ViewMin")) << s;
  }
  EXPECT_EQ(personalities.size(), 8u) << "the enemy types use every personality";
}

// The player's type: no homing (its missiles would turn on the player), and
// an armour that the easiest difficulty (armour / 0.5) keeps below 100 %.
TEST(Rules, PlayerTypeSuitsEveryDifficulty) {
  EXPECT_EQ(RuleInt("Type0", "Follow"), 0);
  EXPECT_LT(RuleInt("Type0", "Armor") * 2, 100);
  // Health bar: the hit points at the easiest setting fit the 800-pixel screen.
  EXPECT_LE(RuleInt("Type0", "HitPoints") * 2 + 5, 800);
}

TEST(Rules, CampaignBalance) {
  const double hits = RuleInt("Type0", "HitPoints"), armour = RuleInt("Type0", "Armor") * 0.01;
  const double rock = RuleInt("Global", "RockDamage"), ratio = RuleInt("Global", "RockSpeedRatio") * 0.01;
  // At the normal and the hardest setting one missile does not end the player.
  for (double f : {1.0, 1.2}) {
    EXPECT_LT((1.0 - armour / f) * rock, hits / f) << "difficulty " << f;
  }
  // The player's missiles and bullets outrun every aircraft.
  double playerMissile = ratio * RuleInt("Type0", "Damage") * 0.1 / 1.2;
  for (int t = 1; t <= 10; ++t) {
    double top = RuleInt(TypeSection(t), "MaxSpeed") * 0.1;
    EXPECT_GT(playerMissile, top) << TypeSection(t);
    EXPECT_GT(2.0 * RuleInt("Type0", "Damage") / 1.2, top) << TypeSection(t);
  }
}

// Each enemy type's weapon reaches as far as its AI fires it (within
// "Range" x 10): bullets fly "Damage" units a tick for 50 ticks, the
// flamer's flames 5 units for 40 ticks. The laser hurts only from its 11th
// tick, and every gun command that passes the cooldown restarts it dark:
// its cooldown must be longer. Homing missiles must outrun the player.
TEST(Rules, EachTypesWeaponsWorkWithItsRules) {
  const double ratio = RuleInt("Global", "RockSpeedRatio") * 0.01;
  const double playerTop = RuleInt("Type0", "MaxSpeed") * 0.1;
  for (int t = 1; t <= 10; ++t) {
    const std::string s = TypeSection(t);
    const double range = RuleInt(s, "Range") * 10.0, damage = RuleInt(s, "Damage");
    if (t == 8) {
      EXPECT_GT(RuleInt(s, "CooldownTime1"), 10) << s << ": the laser would never hurt";
      EXPECT_LE(range, 3000.0) << s;
    } else if (t == 6) {
      EXPECT_LE(range, 5.0 * 40) << s;
    } else {
      EXPECT_LE(range, damage * 50) << s;
    }
    if (RuleInt(s, "Follow") > 0) {
      EXPECT_GT(ratio * damage * 0.1, playerTop) << s;
    }
  }
}

}  // namespace
