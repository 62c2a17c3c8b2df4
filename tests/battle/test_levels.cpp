// Experience curve, awards, level growth with learned spells, and setting a
// hero's total experience.
#include <gtest/gtest.h>

#include <climits>

#include "battle/levels.h"
#include "engine/records.h"
#include "gamedata/gen.h"
#include "gamedata/items.h"
#include "tests/battle/battlefixture.h"
#include "tests/harness/logcheck.h"

// The curve stays at 1000000 from level 54 on, and a negative level counts as level 0. The largest
// level must get the ceiling without stepping through the levels below it.
TEST(ExpCurve, ExperienceToPassEachLevel) {
  struct Case { int32_t level; int32_t expected; };
  const Case cases[] = {
      {0, 30}, {1, 41}, {2, 54}, {3, 70}, {4, 89}, {5, 112}, {9, 258},
      {53, 864219}, {54, 1000000}, {99, 1000000},
      {INT32_MAX, 1000000},  // ends at the ceiling, no long loop
      {-4, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    EXPECT_EQ(exp_to_pass_level(c.level), c.expected);
  }
}

// An award is added to the experience at hand, then the need of each level is taken off as it is
// passed. The number of levels gained is left in the maximum row's level entry, where
// grow_hero_levels finds it.
TEST(ExpAward, LevelsAndLeftoverExperience) {
  struct Case {
    const char* what;
    int32_t hero1, level, exp, topass, amount;
    int32_t wantlevel, wantexp, wanttopass, wantgained;
  };
  // 71 is exactly 30 + 41, so two levels pass and 0 is left with 54 to go. With 70 the second
  // level fails by one: 70 - 30 = 40. At level 98 the need is 1000000, so 9000000 of the ten
  // million remain unused at level 99.
  const Case cases[] = {
      {"two levels exactly", 1, 0, 0, 30, 71, 2, 0, 54, 2},
      {"one short of two", 1, 0, 0, 30, 70, 1, 40, 41, 1},
      {"level 99 gains nothing", 1, 99, 5, 1000000, 1000000, 99, 5, 1000000, 0},
      {"stops at 99 and keeps the rest", 1, 98, 0, 1000000, 10000000, 99, 9000000, 1000000, 1},
      {"empty slot", 0, 3, 7, 70, 500, 3, 7, 70, 0},
      {"corrupt level kept in range", 1, 5000, 0, 30, 1000, 99, 0, 30, 0},
      {"corrupt level below 0", 1, -7, 0, 30, 30, 1, 0, 41, 1},
      {"a level that needs nothing uses the curve", 1, 0, 0, 0, 29, 0, 29, 30, 0},
      {"huge experience saturates and stops at 99", 1, 0, INT32_MAX, 30, INT32_MAX, 99, -1, 1000000, 99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clear_party_arrays();
    heroes[1] = c.hero1;
    stats[1][STAT_CUR][STAT_LEVEL] = c.level;
    // A leftover count that must be replaced, also when nothing is gained or the slot is empty. If
    // it stayed, the next growth would hand out levels that were never earned.
    stats[1][STAT_MAX][STAT_LEVEL] = 42;
    exlev[1] = {c.exp, c.topass};
    award_hero_exp(1, stats, c.amount);
    EXPECT_EQ(stats[1][STAT_CUR][STAT_LEVEL], c.wantlevel);
    // A wanted value of -1 means that the leftover experience is not checked.
    if (c.wantexp >= 0) {
      EXPECT_EQ(exlev[1][0], c.wantexp);
    }
    EXPECT_EQ(exlev[1][1], c.wanttopass);
    EXPECT_EQ(stats[1][STAT_MAX][STAT_LEVEL], c.wantgained);
  }
  // Slots outside the table are refused with a line in the log; the slots at
  // either end keep what they hold.
  heroes[0] = heroes[40] = 1;
  exlev[0] = exlev[40] = {5, 30};
  stats[0][STAT_MAX][STAT_LEVEL] = stats[40][STAT_MAX][STAT_LEVEL] = 3;
  // These are copies, so they keep the old values whatever the calls below do to the table.
  const StatRows first = stats[0], last = stats[40];
  // These are the nearest numbers outside the slots 0 to 40. A call that pulled them back to a
  // valid slot would change one of the two heroes.
  for (const int32_t slot : {41, -1}) {
    SCOPED_TRACE(slot);
    // The mark is taken before the call, so a matching line from an earlier round does not count.
    const size_t mark = debuglog_mark();
    award_hero_exp(slot, stats, 100);
    EXPECT_TRUE(logged_since(mark, "award_hero_exp: bad party slot " + std::to_string(slot)));
    EXPECT_EQ(stats[0], first);
    EXPECT_EQ(stats[40], last);
    EXPECT_EQ(exlev[0][0], 5);
    EXPECT_EQ(exlev[40][0], 5);
  }
}

// Provides one hero with two spell lists and one item with an attack bonus. The last number given
// to hero_spell is the level plus one at which the spell is learned, and 0 means never: 11 stands
// for level 10.
class Levels : public BattleGameTest {
 protected:
  void SetUp() override {
    BattleGameTest::SetUp();
    fixture::GameSpec desc = base_game();
    fixture::HeroSpec hero;
    hero.name = "Ann";
    hero.stats0 = {100, 20, 10, 10, 10, 10, 10, 10, 10, 0, 10, 0};
    hero.stats99 = {9999, 999, 500, 500, 500, 500, 500, 500, 250, 0, 100, 4};
    battletest::hero_spell(hero, 0, 0, 6, 2);   // attack 5, learned at level 1
    battletest::hero_spell(hero, 0, 1, 8, 0);   // never learned by level
    battletest::hero_spell(hero, 0, 2, 9, 11);  // learned at level 10
    battletest::hero_spell(hero, 1, 3, 4, 6);   // learned at level 5
    desc.heroes = {hero};
    fixture::WordRecord ring(ITEM_RECORD_WORDS, 0);
    ring[ITEM_STAT_BONUS + CSTAT_ATTACK] = 3;
    desc.items = {ring};
    use_game(desc);
  }

  // A level-0 hero in slot s with its level-0 statistics.
  void place_hero(int32_t s) {
    heroes[s] = 1;
    HeroDef def;
    read_hero_def(def, 0);
    for (int32_t i = 0; i < STAT_COUNT; ++i)
      stats[s][STAT_CUR][i] = stats[s][STAT_MAX][i] = stat_at_level(0, def.lev0[i], def.lev99[i]);
    stats[s][STAT_CUR][STAT_HP] = 1;  // wounded
    stats[s][STAT_CUR][STAT_LEVEL] = 0;
    exlev[s] = {0, exp_to_pass_level(0)};
  }

  // Each party slot has 96 bits, 24 for each of four lists. Slot 1, list 1, entry 3 is bit 96 + 24
  // + 3 = 123.
  static bool newspell(int32_t s, int32_t list, int32_t entry) {
    return readbit(newspellbits, 0, s * 96 + list * 24 + entry) != 0;
  }
};

TEST_F(Levels, GrowthRefillsAndLearnedSpells) {
  place_hero(2);
  HeroDef def;
  read_hero_def(def, 0);
  std::array<CombatantStats, COMBATANTS> combatants{};
  award_hero_exp(2, stats, 71);  // to level 2
  // Has to run after the award, since it takes the number of levels gained from what
  // award_hero_exp left in the maximum row.
  grow_hero_levels(2, stats, combatants, 0);
  for (int32_t i = 0; i < STAT_COUNT; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(stats[2][STAT_MAX][i], stat_at_level(2, def.lev0[i], def.lev99[i]));
    // HP and MP are left out because their current values depend on refilling. HP starts at 1 and
    // is checked below.
    if (i != STAT_MP && i != STAT_HP) {
      EXPECT_EQ(stats[2][STAT_CUR][i], stats[2][STAT_MAX][i]);
    }
  }
  EXPECT_EQ(stats[2][STAT_CUR][STAT_HP], stats[2][STAT_MAX][STAT_HP]);
  // The combatants' own copy has to follow as well, or the battle would go on with the old values.
  EXPECT_EQ(combatants[2].cur[CSTAT_HP], stats[2][STAT_MAX][STAT_HP]);
  EXPECT_EQ(combatants[2].max[CSTAT_MP], stats[2][STAT_MAX][STAT_MP]);
  EXPECT_EQ(spell[2][0][0], 6);
  EXPECT_TRUE(newspell(2, 0, 0));
  EXPECT_EQ(spell[2][0][1], 0);  // learn word 0
  EXPECT_EQ(spell[2][0][2], 0);  // level 10 not reached
  EXPECT_EQ(spell[2][1][3], 0);
  EXPECT_GT(lmp[2][0], 0);

  // No levels gained: only the new-spell bits are cleared.
  award_hero_exp(2, stats, 1);
  grow_hero_levels(2, stats, combatants, 0);
  EXPECT_FALSE(newspell(2, 0, 0));
  EXPECT_EQ(spell[2][0][0], 6);
}

TEST_F(Levels, OptionsCapsAndEquipmentBonus) {
  place_hero(0);
  HeroDef def;
  read_hero_def(def, 0);
  gen[GEN_OPTION_BITS] = (1 << OPT_LEVELUP_KEEPS_HP) | (1 << OPT_EQUIP_BONUS_LEVELS);
  gen[GEN_STAT_CAP_FIRST + CSTAT_SPEED] = 12;
  // Equipment words hold the item's number plus one, so 1 is the ring, item 0.
  eqstuff[0][1] = 1;  // the ring: +3 attack a level gained
  std::array<CombatantStats, PARTY_SLOTS> combatants{};
  // A value that growth would not produce by chance shows that the option also leaves the HP in
  // battle alone.
  combatants[0].cur[CSTAT_HP] = 77;
  award_hero_exp(0, stats, 71);
  grow_hero_levels(0, stats, combatants, 0);
  EXPECT_EQ(stats[0][STAT_CUR][STAT_HP], 1);  // no refill of HP
  EXPECT_EQ(combatants[0].cur[CSTAT_HP], 77);
  EXPECT_EQ(stats[0][STAT_CUR][STAT_MP], stats[0][STAT_MAX][STAT_MP]);
  // The bonus counts once for each level gained, 2 * 3 = 6 on top of the curve's value for level
  // 2.
  EXPECT_EQ(stats[0][STAT_MAX][CSTAT_ATTACK], stat_at_level(2, def.lev0[2], def.lev99[2]) + 2 * 3);
  EXPECT_EQ(stats[0][STAT_MAX][CSTAT_SPEED], 12);
}

TEST_F(Levels, TheCurveReachesTheParty) {
  // A hero who joins at level 3 needs 70 for the next level, the value the curve gives for that
  // level.
  add_hero_to_party(1, 0, stats, 3);
  EXPECT_EQ(exlev[0][1], 70);
}

TEST_F(Levels, EmptySlotIsPassedOver) {
  std::array<CombatantStats, COMBATANTS> combatants{};
  stats[3][STAT_MAX][STAT_LEVEL] = 4;  // left over, but no hero
  grow_hero_levels(3, stats, combatants, 1);
  EXPECT_EQ(stats[3][STAT_MAX][STAT_HP], 0);
  // Slot 40 holds a hero with levels waiting, so growth there would show if 41 were taken for the
  // last slot.
  heroes[40] = 1;
  stats[40][STAT_MAX][STAT_LEVEL] = 2;
  const StatRows last = stats[40];
  const size_t mark = debuglog_mark();
  grow_hero_levels(41, stats, combatants, 1);
  EXPECT_TRUE(logged_since(mark, "grow_hero_levels: bad party slot 41"));
  EXPECT_EQ(stats[40], last);
}

// Lowering the total brings the level down and can forget spells, but the maxima stay where growth
// had put them.
TEST_F(Levels, SettingTotalExperienceLowersAndForgets) {
  struct Case { int32_t forget; int32_t keptspell; };
  for (const Case c : {Case{1, 0}, Case{0, 4}}) {
    SCOPED_TRACE(c.forget);
    clear_party_arrays();
    place_hero(1);
    std::array<CombatantStats, COMBATANTS> combatants{};
    // The needs of levels 0 to 4 add up to 284, which lands exactly on level 5, where the spell in
    // list 1 is learned.
    award_hero_exp(1, stats, 30 + 41 + 54 + 70 + 89);  // level 5
    grow_hero_levels(1, stats, combatants, 0);
    ASSERT_EQ(stats[1][STAT_CUR][STAT_LEVEL], 5);
    ASSERT_EQ(spell[1][1][3], 4);
    const auto maxima = stats[1][STAT_MAX];

    // Of the 100 points 71 are used up by two levels, so 29 remain towards the 54 that level 2
    // needs.
    set_hero_total_exp(1, 100, c.forget, stats);  // 30 + 41 = 71 reaches level 2
    EXPECT_EQ(stats[1][STAT_CUR][STAT_LEVEL], 2);
    EXPECT_EQ(exlev[1][0], 29);
    EXPECT_EQ(exlev[1][1], 54);
    // The count of gained levels may be negative: going from level 5 to level 2 leaves -3.
    EXPECT_EQ(stats[1][STAT_MAX][STAT_LEVEL], 2 - 5);
    // This spell needs level 5, so it goes when forgetting is asked for. The one learned at level
    // 1 is still within reach at level 2 and stays in both cases.
    EXPECT_EQ(spell[1][1][3], c.keptspell);
    EXPECT_EQ(spell[1][0][0], 6);
    for (int32_t i = 0; i < STAT_COUNT; ++i) EXPECT_GE(stats[1][STAT_MAX][i], maxima[i]) << i;
    EXPECT_FALSE(newspell(1, 0, 0));
  }
  // A total above what the level needs adds the difference.
  clear_party_arrays();
  place_hero(1);
  // 81 points pass both levels at a cost of 71 and leave 10.
  set_hero_total_exp(1, 30 + 41 + 10, 0, stats);
  EXPECT_EQ(stats[1][STAT_CUR][STAT_LEVEL], 2);
  EXPECT_EQ(exlev[1][0], 10);
}
