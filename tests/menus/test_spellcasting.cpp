// Casting from the spell screen at its boundaries: who may cast, the MP left
// after paying (the last MP's worth, MP above its maximum), where the target
// cursor starts, and which spells spread over the party.
#include <gtest/gtest.h>

#include <string>

#include "tests/menus/spellfixture.h"

namespace {

TEST_F(SpellScreenTest, AFallenHeroCastsNothing) {
  for (int32_t attack : {ATTACK_CURE, ATTACK_RAISE, ATTACK_SELF}) {
    SCOPED_TRACE(attack);
    stats[0][STAT_CUR][STAT_HP] = 0;
    stats[1][STAT_CUR][STAT_HP] = 10;
    spell[0][0][0] = attack + 1;
    run(0, "EE" "E" "E" "XXX");
    EXPECT_EQ(stats[0][STAT_CUR][STAT_MP], 20);
    EXPECT_EQ(stats[0][STAT_CUR][STAT_HP], 0);
    EXPECT_EQ(stats[1][STAT_CUR][STAT_HP], 10);
  }
}

TEST_F(SpellScreenTest, TheMpLeftAfterPaying) {
  struct Case {
    const char* what;
    int32_t mp, maxmp;
    int32_t wantmp, wanthp1;
  };
  const Case cases[] = {
      // The second press finds the spell greyed: the entries were rebuilt.
      {"exactly the cost: cast once, down to 0", 5, 20, 0, 40},
      {"one short of the cost: refused", 4, 20, 4, 10},
      {"twice the cost: cast twice", 10, 20, 0, 70},
      {"MP above its maximum comes down to the maximum on paying", 30, 20, 15, 70},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    spell[0][0][0] = ATTACK_CURE + 1;
    stats[0][STAT_CUR][STAT_MP] = c.mp;
    stats[0][STAT_MAX][STAT_MP] = c.maxmp;
    stats[1][STAT_CUR][STAT_HP] = 10;
    // Magic, the first spell, down from the caster to hero 1, two casts.
    run(0, "EE" "DEE" "XXX");
    EXPECT_EQ(stats[0][STAT_CUR][STAT_MP], c.wantmp);
    EXPECT_EQ(stats[1][STAT_CUR][STAT_HP], c.wanthp1);
  }
}

TEST_F(SpellScreenTest, TheTargetCursorStartsAtTheCaster) {
  struct Case {
    const char* what;
    int32_t caster, attack;
    int32_t hp0, hp1;
    int32_t wanthp0, wanthp1;
  };
  const Case cases[] = {
      {"the first hero casting", 0, ATTACK_CURE, 10, 10, 40, 10},
      {"the second hero casting", 1, ATTACK_CURE, 10, 10, 10, 40},
      // From the caster on, round to the first fallen hero.
      {"a spell on the fallen, cast by the second hero", 1, ATTACK_RAISE, 0, 10, 30, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    spell[static_cast<size_t>(c.caster)][0][0] = c.attack + 1;
    stats[0][STAT_CUR][STAT_HP] = c.hp0;
    stats[1][STAT_CUR][STAT_HP] = c.hp1;
    EXPECT_EQ(run(c.caster, "EE" "E" "XXX"), c.caster);
    EXPECT_EQ(stats[0][STAT_CUR][STAT_HP], c.wanthp0);
    EXPECT_EQ(stats[1][STAT_CUR][STAT_HP], c.wanthp1);
  }
}

TEST_F(SpellScreenTest, OnlySpellsOnOthersSpreadOverTheParty) {
  struct Case {
    const char* what;
    int32_t attack;
    std::string keys;  // in target mode
    bool bothhealed;
  };
  const Case cases[] = {
      {"on one hero", ATTACK_CURE, "E", false},
      {"on everyone", ATTACK_CURE_ALL, "E", true},
      {"on the caster, spread setting on everyone", ATTACK_SELF_ALL, "E", false},
      {"player's choice, spread by right", ATTACK_CURE_CHOICE, "RE", true},
      {"player's choice, not spread", ATTACK_CURE_CHOICE, "E", false},
      {"player's choice, spread and gathered again", ATTACK_CURE_CHOICE, "LRE", false},
      {"on the caster, player's choice: right spreads nothing", ATTACK_SELF_CHOICE, "RE", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    spell[0][0][0] = c.attack + 1;
    stats[0][STAT_CUR][STAT_HP] = stats[1][STAT_CUR][STAT_HP] = 10;
    stats[0][STAT_CUR][STAT_MP] = 20;
    run(0, "EE" + c.keys + "XXX");
    EXPECT_GT(stats[0][STAT_CUR][STAT_HP], 10) << "the caster comes first";
    EXPECT_EQ(stats[1][STAT_CUR][STAT_HP] > 10, c.bothhealed);
    EXPECT_EQ(stats[0][STAT_CUR][STAT_MP], 15) << "paid once";
  }
}

}  // namespace
