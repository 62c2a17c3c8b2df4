// Attacks and spells used outside battle: target rules, the effect on one hero
// and on the party, learning from an item, and the hero chooser.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/input.h"
#include "engine/util.h"
#include "tests/harness/logcheck.h"
#include "tests/menus/outsidefixture.h"

namespace {

// Each row is run as its own attack against hero 1, with hero 0 as a caster whose magic, defence
// and attack are fixed. The expected values can therefore be worked out by hand from the row
// alone.
TEST_F(OutsideAttacks, TheEffectRule) {
  // Cure from magic, formula 1, no spread: a caster with magic 50 and
  // defence 10 heals round(0.8 * 50 - 0.1 * 10) = 39.
  const std::map<int, int> cure = {{5, 1}, {7, 1}};
  // The target starts with `cur` of `max` in statistic `stat`. The maximum is checked as well as
  // the current value, because passing the maximum of speed raises it while passing that of MP
  // leaves it at 100.
  struct Case {
    const char* what;
    fixture::WordRecord attack;
    int32_t stat;       // the statistic looked at
    int32_t cur, max;   // the target's before
    // The result is divided by this count plus one, so 0 leaves it whole. With 3, the cure of 39
    // becomes 39 / 4 = 9.75, taken as 10, and 20 rises to 30.
    int32_t targetcount;
    int32_t wantcur, wantmax;
  };
  // Formula 3 with base word 5 starts from 100. Less 100% it is 0, which is raised to 1 (80 to 79)
  // unless bit 62 lets the 0 stand. Formula 0 takes off half the defence: 100 - 10 / 2 = 95 leaves
  // 5 HP, and with the magic of 50 as defence 100 - 25 = 75 leaves 25.
  const Case cases[] = {
      {"a cure of 39", attack_record(cure, {0, 61}), 0, 20, 100, 0, 59, 100},
      {"a cure stops at the maximum", attack_record(cure, {0, 61}), 0, 90, 100, 0, 100, 100},
      {"may pass the maximum of MP", attack_record({{5, 1}, {7, 1}, {18, 1}}, {0, 58, 61}), 1, 90, 100, 0, 129, 100},
      {"passing the maximum of speed raises it", attack_record({{5, 1}, {7, 1}, {18, 8}}, {0, 58, 61}), 8, 90, 100,
       0, 129, 129},
      {"divided among three targets and one more", attack_record(cure, {0, 1, 61}), 0, 20, 100, 3, 30, 100},
      {"formula 6 with -50 halves the current value", attack_record({{5, 6}, {11, -50}}, {61}), 0, 80, 100, 0, 40,
       100},
      {"formula 5 with the percentage bit clear sets 50% of the maximum", attack_record({{5, 5}, {11, -50}}, {61}), 0,
       80, 100, 0, 50, 100},
      {"damage of at least 1", attack_record({{5, 3}, {7, 5}, {11, -100}}, {61}), 0, 80, 100, 0, 79, 100},
      {"results below 1 allowed", attack_record({{5, 3}, {7, 5}, {11, -100}}, {61, 62}), 0, 80, 100, 0, 80, 100},
      {"HP attacks change MP instead", attack_record({{5, 3}, {7, 5}}, {60, 61}), 1, 150, 200, 0, 50, 200},
      {"set to the maximum first", attack_record({{5, 3}, {7, 5}}, {57, 61}), 0, 10, 150, 0, 50, 150},
      {"damage stops at 0", attack_record({{5, 3}, {7, 5}}, {61}), 0, 30, 100, 0, 0, 100},
      // Base word 20 names no caster entry: the caster's attack (12) is used.
      {"base word past the caster row", attack_record({{5, 3}, {7, 20}}, {61}), 0, 80, 100, 0, 68, 100},
      // Defence word 15 names no caster entry: the caster's defence (10) is used.
      {"defence word past the caster row", attack_record({{5, 0}, {7, 5}, {58, 15}}, {61}), 0, 100, 100, 0, 5, 100},
      {"defence word 7 is the caster's magic", attack_record({{5, 0}, {7, 5}, {58, 7}}, {61}), 0, 100, 100, 0, 25,
       100},
      {"a statistic past the twelve is left alone", attack_record({{5, 3}, {7, 5}, {18, 12}}, {61}), 12, 3, 3, 0, 3,
       3},
  };
  // The attack of row i becomes attack number i, which is why the loop index is passed as the
  // attack below.
  use_attacks_of(cases);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    clear_party_arrays();
    hero(0, 100, 100);
    stats[0][STAT_CUR][6] = 50;
    stats[0][STAT_CUR][4] = 10;
    stats[0][STAT_CUR][2] = 12;
    // This has to come before the two lines that follow: for rows on statistic 0 they replace the
    // HP set here.
    hero(1, 0, 0);
    stats[1][STAT_CUR][static_cast<size_t>(c.stat)] = c.cur;
    stats[1][STAT_MAX][static_cast<size_t>(c.stat)] = c.max;
    apply_attack_outside_battle(0, 1, static_cast<int32_t>(i), c.targetcount, stats);
    EXPECT_EQ(stats[1][STAT_CUR][static_cast<size_t>(c.stat)], c.wantcur);
    EXPECT_EQ(stats[1][STAT_MAX][static_cast<size_t>(c.stat)], c.wantmax);
  }
}

TEST_F(OutsideAttacks, AnItemCastsWithThePartysMeans) {
  // Magic 50 and 51 average to 50 (halves to even), defence 10 and 11 to 10.
  use({attack_record({{5, 1}, {7, 1}}, {0, 61})});
  // Slot 1 stays empty and must not count in the average, or the magic would drop to about 34.
  hero(0, 100, 100);
  hero(2, 20, 100);
  stats[0][STAT_CUR][6] = 50;
  stats[2][STAT_CUR][6] = 51;
  stats[0][STAT_CUR][4] = 10;
  stats[2][STAT_CUR][4] = 11;
  // Caster -1 means no single hero casts. The averages give 0.8 * 50 - 0.1 * 10 = 39, so 20
  // becomes 59; rounding the halves up to 51 and 11 would give 40 and end at 60.
  apply_attack_outside_battle(-1, 2, 0, 0, stats);
  EXPECT_EQ(stats[2][STAT_CUR][STAT_HP], 59);
}

TEST_F(OutsideAttacks, TargetRules) {
  // Word 3 holds the target class, so attacks 0, 1 and 2 accept the living, anyone and the fallen.
  use({attack_record({{3, 0}}), attack_record({{3, 4}}), attack_record({{3, 10}})});
  hero(0, 0, 100);
  hero(1, 40, 100);
  struct Case {
    int32_t slot, attack;
    bool valid;
  };
  // Hero 0 is fallen and hero 1 alive. Slot 2 is empty, while 41 and -1 lie outside the party.
  // Attack -1 stands for no attack, but -2 is refused.
  const Case cases[] = {
      {0, -1, false}, {1, -1, true},            // no attack: the living
      {0, 0, false},  {1, 0, true},             // class 0
      {0, 1, true},   {1, 1, true},             // class 4: anyone
      {0, 2, true},   {1, 2, false},            // class 10: the fallen only
      {2, -1, false}, {41, -1, false}, {-1, -1, false},
      {1, 3, false},  {1, -2, false},           // attacks outside 0..gen(34)
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("slot " + std::to_string(c.slot) + " attack " + std::to_string(c.attack));
    EXPECT_EQ(valid_target_outside_battle(c.slot, c.attack, stats), c.valid);
  }

  // `target` is both input and result, so each call below starts from the slot the previous one
  // left.
  int32_t target = 3;
  EXPECT_TRUE(next_valid_target(1, target, 0, stats, false));
  EXPECT_EQ(target, 1) << "wraps from 3 past the fallen hero in 0";
  EXPECT_TRUE(next_valid_target(1, target, 0, stats, true));
  EXPECT_EQ(target, 1) << "stepping back first keeps the only valid target";
  EXPECT_TRUE(next_valid_target(-1, target, 2, stats, false));
  EXPECT_EQ(target, 0);
  // With both heroes fallen, a search for the living fails and sets the target to -1, while attack
  // 1, which takes anyone, still counts two.
  stats[1][STAT_CUR][STAT_HP] = 0;
  EXPECT_FALSE(next_valid_target(1, target, 0, stats, false));
  EXPECT_EQ(target, -1);
  EXPECT_EQ(count_valid_targets(1, stats), 2);
}

TEST_F(OutsideAttacks, UsingAnAttackOnOneHeroOrTheParty) {
  // A cure of 10 (formula 3, base 100 and 10% less), divided by targets + 1.
  use({attack_record({{5, 3}, {7, 5}, {11, -90}}, {0, 1, 61}), attack_record({{5, 3}, {7, 5}}, {61})});
  hero(0, 10, 100);
  hero(1, 0, 100);
  hero(2, 10, 100);
  hero(3, 10, 100);
  int32_t target = 1;
  EXPECT_FALSE(use_attack_outside_battle(0, target, -1, stats, 0)) << "a fallen hero is no target";
  EXPECT_EQ(stats[1][STAT_CUR][STAT_HP], 0);

  target = 0;
  // The last argument spreads the cure over three heroes: 10 / (3 + 1) = 2.5, rounded to the even
  // 2. The return value tells whether anybody was affected.
  EXPECT_TRUE(use_attack_outside_battle(0, target, -1, stats, 3));
  for (int32_t s : {0, 2, 3}) EXPECT_EQ(stats[static_cast<size_t>(s)][STAT_CUR][STAT_HP], 10 + 2) << s;
  EXPECT_EQ(target, 0);

  // Damage that fells the target moves it on to the next valid hero.
  target = 2;
  // The damage of 100 is undivided here and takes hero 2 from 12 to 0. Slot 3 is the next one with
  // a living hero.
  EXPECT_TRUE(use_attack_outside_battle(1, target, -1, stats, 0));
  EXPECT_EQ(stats[2][STAT_CUR][STAT_HP], 0);
  EXPECT_EQ(target, 3);
}

TEST_F(OutsideAttacks, LearningFromAnItem) {
  // Spell numbers are attack numbers plus one, so spell 3 needs three attacks to exist.
  use({attack_record({}), attack_record({}), attack_record({})});
  hero(0, 10, 10);
  EXPECT_EQ(trylearn(0, 3, 0), 1);
  EXPECT_EQ(spell[0][0][0], 3);
  EXPECT_EQ(spell[0][0][5], 0) << "the entry learned by level is not the item's";
  EXPECT_EQ(trylearn(0, 3, 0), 0) << "already known";
  EXPECT_EQ(trylearn(0, 3, 4), 1);
  EXPECT_EQ(spell[0][0][5], 3);
  EXPECT_EQ(trylearn(0, 0, 0), 0) << "spell 0 is nothing to learn";
  EXPECT_EQ(spell[0][0][1], 0);
  // The mark is taken before the call so that only lines logged from here on can satisfy the
  // check.
  const size_t mark = debuglog_mark();
  EXPECT_EQ(trylearn(2, 3, 0), 0);
  EXPECT_TRUE(logged_since(mark, "trylearn fail on empty party slot 2"));
  EXPECT_EQ(trylearn(41, 3, 0), 0);
}

TEST_F(OutsideAttacks, TheHeroChooser) {
  use({});
  hero(1, 10, 10);
  // The frame count shows whether the chooser drew anything: it must stand still when the only
  // hero is taken at once, and grow when the chooser is forced open.
  const int64_t frames = sp.frame_count();
  EXPECT_EQ(choose_party_hero("Who?", false), 1) << "one hero is chosen at once";
  EXPECT_EQ(sp.frame_count(), frames) << "and nothing is shown";

  struct Case {
    const char* what;
    std::vector<int32_t> occupied;
    std::vector<int> keys;
    int32_t chosen;
  };
  // The cursor starts on the first occupied slot. In the wrapping row it goes from 0 left to 3,
  // left to 2, then right to 3.
  const Case cases[] = {
      {"forced open with one hero", {1}, {SC_ENTER}, 1},
      {"left and right wrap over the occupied slots", {0, 2, 3}, {SC_LEFT, SC_LEFT, SC_RIGHT, SC_ENTER}, 3},
      {"right skips an empty slot", {0, 2}, {SC_RIGHT, SC_ENTER}, 2},
      {"cancelled", {0, 2}, {SC_RIGHT, SC_ESCAPE}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clear_party_arrays();
    for (int32_t s : c.occupied) hero(s, 10, 10);
    // All taps are queued before the call, since the chooser returns only after a choice or a
    // cancel. The gap of two ticks keeps two taps of the same key apart.
    int64_t tick = sp.next_tick() + 1;
    for (int key : c.keys) {
      sp.tap(key, tick);
      tick += 2;
    }
    const int64_t before = sp.frame_count();
    EXPECT_EQ(choose_party_hero("Who?", true), c.chosen);
    EXPECT_GT(sp.frame_count(), before);
    // The key that closed the chooser must be used up, or the screen behind it would react to it
    // too.
    EXPECT_EQ(controls[CTL_USE], 0);
    EXPECT_EQ(controls[CTL_MENU], 0);
  }

  clear_party_arrays();
  // No keys are queued for these calls, so an empty party has to end the chooser without waiting
  // for input.
  EXPECT_EQ(choose_party_hero("Who?", true), -1) << "nobody to choose from";
  EXPECT_EQ(choose_party_hero("Who?", false), -1);
}

}  // namespace
