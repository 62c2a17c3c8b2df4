// The spell screen, driven by keys tick by tick.
#include <gtest/gtest.h>

#include <string>

#include "tests/menus/spellfixture.h"

namespace {

TEST_F(SpellScreenTest, CastingOnAHeroPaysTheCost) {
  spell[0][0][0] = ATTACK_CURE + 1;
  // Magic, the first spell, down from the caster to hero 1, cast twice.
  EXPECT_EQ(run(0, "EE" "DEE" "XXX"), 0);
  EXPECT_EQ(stats[1][STAT_CUR][STAT_HP], 70);
  EXPECT_EQ(stats[0][STAT_CUR][STAT_HP], 10);
  EXPECT_EQ(stats[0][STAT_CUR][STAT_MP], 10);
  EXPECT_EQ(controls[CTL_USE], 0);

  // Focus halves the cost: 5 - floor(5 / 2) = 3.
  stats[0][STAT_CUR][10] = 50;
  run(0, "EE" "E" "XXX");
  EXPECT_EQ(stats[0][STAT_CUR][STAT_MP], 7);
  EXPECT_EQ(stats[0][STAT_CUR][STAT_HP], 40) << "the caster is the first target";
}

TEST_F(SpellScreenTest, RefusedCastsSpendNothing) {
  struct Case {
    const char* what;
    int32_t attack;
    std::string keys;
  };
  const Case cases[] = {
      {"nobody has fallen for a spell on the fallen", ATTACK_RAISE, "EE" "E" "XX"},
      {"a spell for battle only", ATTACK_BOLT, "EE" "E" "XX"},
      {"the cancel entry", ATTACK_CURE, "E" "UE" "X"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    spell[0][0][0] = c.attack + 1;
    run(0, c.keys);
    EXPECT_EQ(stats[0][STAT_CUR][STAT_MP], 20);
    EXPECT_EQ(stats[0][STAT_CUR][STAT_HP], 10);
    EXPECT_EQ(stats[1][STAT_CUR][STAT_HP], 10);
  }
  // Too little MP: the spell is greyed and refused.
  spell[0][0][0] = ATTACK_CURE + 1;
  stats[0][STAT_CUR][STAT_MP] = 4;
  run(0, "EE" "E" "XX");
  EXPECT_EQ(stats[0][STAT_CUR][STAT_HP], 10);
  EXPECT_EQ(stats[0][STAT_CUR][STAT_MP], 4);
}

TEST_F(SpellScreenTest, ACastPaysEvenWhenNobodyIsAffected) {
  spell[0][0][0] = ATTACK_RAISE + 1;
  stats[1][STAT_CUR][STAT_HP] = 0;
  // The first cast raises hero 1; nobody is left fallen, and the second cast
  // still costs its MP.
  run(0, "EE" "E" "E" "XXX");
  EXPECT_EQ(stats[1][STAT_CUR][STAT_HP], 30);
  EXPECT_EQ(stats[0][STAT_CUR][STAT_MP], 10);
}

TEST_F(SpellScreenTest, ASpellOnTheCasterCannotMoveItsTarget) {
  spell[0][0][0] = ATTACK_SELF + 1;
  run(0, "EE" "DE" "XXX");
  EXPECT_EQ(stats[0][STAT_CUR][STAT_HP], 40);
  EXPECT_EQ(stats[1][STAT_CUR][STAT_HP], 10);
}

TEST_F(SpellScreenTest, LevelMPSpells) {
  spell[0][1][7] = ATTACK_CURE + 1;
  lmp[0][2] = 2;
  EXPECT_EQ(spell_cost_text(0, 1, 7, 5, "MP", stats), "Level 3:   2");
  EXPECT_EQ(spell_cost_text(0, 0, 7, 5, "MP", stats), " 5 MP 20/20");
  // Down to Arcana; entry 7 is row 2, column 1.
  run(0, "DE" "DDR" "E" "E" "XXX");
  EXPECT_EQ(lmp[0][2], 1) << "paid from level 2";
  EXPECT_EQ(stats[0][STAT_CUR][STAT_MP], 20);
  EXPECT_EQ(stats[0][STAT_CUR][STAT_HP], 40);
}

TEST_F(SpellScreenTest, ListsAndHeroes) {
  // Left and right step between the active heroes; a hero alone stays.
  EXPECT_EQ(run(0, "R" "X"), 1);
  EXPECT_EQ(run(1, "RR" "X"), 1);
  heroes[1] = 0;
  EXPECT_EQ(run(0, "L" "X"), 0);
  // Use on Exit (after the three lists) ends the screen; so does it for a
  // hero without lists, where Exit is the only entry.
  EXPECT_EQ(run(0, "DDDE"), 0);
  bmenu[0] = {0, 0, 0, 0, 0, 0};
  EXPECT_EQ(run(0, "E"), 0);

  // The empty list comes first; -7 names no list and is left out.
  bmenu[0] = {-7, -3, -1, 0, 0, 0};
  spell[0][0][0] = ATTACK_CURE + 1;
  run(0, "EE" "E" "XXX");
  EXPECT_EQ(stats[0][STAT_CUR][STAT_HP], 10) << "the first list shown is the empty one";
  HeroDef def;
  read_hero_def(def, 0);
  def.bits[1] |= 1 << 10;  // hide empty lists
  write_hero_def(def, 0);
  run(0, "EE" "E" "XXX");
  EXPECT_EQ(stats[0][STAT_CUR][STAT_HP], 40) << "with the empty list hidden Magic is first";
}

}  // namespace
