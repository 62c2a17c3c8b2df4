// The hit roll, the fail tests and the damage formula with elements, types,
// bonus, spread, division, cures, absorption, caps and 16-bit saturation.
#include <gtest/gtest.h>

#include <functional>

#include "battle/damage.h"
#include "engine/util.h"
#include "gamedata/gen.h"
#include "tests/battle/damagefixture.h"

namespace {

using battletest::Attack;
using damagetest::FOE, damagetest::HERO, damagetest::sure;

}  // namespace

// Each case resets the state, applies its change, lands one hit that cannot miss and compares one
// statistic and the harm text. The starting values the sums rest on are an attack of 100 against a
// defence of 40, an attacker with 300 of 400 HP and a target with 200 of 500.
TEST_F(Damage, FormulaTable) {
  using Prep = std::function<void(BattleState&)>;
  // Calling an empty std::function throws, so cases that change nothing pass this lambda instead.
  const Prep none = [](BattleState&) {};
  struct Case {
    const char* what;
    Attack attack;
    Prep prep;
    int32_t stat;      // the target's statistic looked at
    int32_t want;      // its value afterwards
    const char* text;  // the target's harm text
  };
  // Results are rounded to the nearest whole number. Strong to the element gives 80 * 0.12 = 9.6,
  // shown as 10; weak and strong together give 160 * 0.12 = 19.2, shown as 19. The text shows the
  // amount worked out, not the change made: a heal of 2000 reads "+2000" although the target gains
  // only 300 up to its maximum.
  const Case cases[] = {
      {"normal: 100 - 40 / 2", sure(), none, CSTAT_HP, 120, "80"},
      {"weak formula", sure().word(ATKW_FORMULA, 1), none, CSTAT_HP, 124, "76"},
      {"strong formula", sure().word(ATKW_FORMULA, 2), none, CSTAT_HP, 110, "90"},
      {"no defence", sure().word(ATKW_FORMULA, 3), none, CSTAT_HP, 100, "100"},
      {"magic against will", sure().word(ATKW_BASE_STAT, 1), none, CSTAT_HP, 150, "50"},
      {"attacker's HP", sure().word(ATKW_BASE_STAT, 2), none, CSTAT_HP, 0, "280"},
      {"attacker's lost HP", sure().word(ATKW_BASE_STAT, 3), none, CSTAT_HP, 120, "80"},
      {"the number 100", sure().word(ATKW_BASE_STAT, 5), none, CSTAT_HP, 120, "80"},
      {"attacker's speed", sure().word(ATKW_BASE_STAT, 6 + CSTAT_SPEED), none, CSTAT_HP, 187, "13"},
      {"unknown base is attack", sure().word(ATKW_BASE_STAT, 99), none, CSTAT_HP, 120, "80"},
      {"defence override: speed", sure().word(ATKW_DEFENCE_STAT, 1 + CSTAT_SPEED), none, CSTAT_HP, 104, "96"},
      {"below 1 becomes 1", sure().word(ATKW_BASE_STAT, 5).word(ATKW_DEFENCE_STAT, 1 + CSTAT_MAGIC),
       [](BattleState& s) { s.cstats[FOE].cur[CSTAT_MAGIC] = 1000; }, CSTAT_HP, 199, "1"},
      {"base 10 against defence 100 does 1", sure(),
       [](BattleState& s) { s.cstats[HERO].cur[CSTAT_ATTACK] = 10; s.cstats[FOE].cur[CSTAT_DEFENCE] = 100; },
       CSTAT_HP, 199, "1"},
      {"with bit 62 it does 0", sure().bit(62),
       [](BattleState& s) { s.cstats[HERO].cur[CSTAT_ATTACK] = 10; s.cstats[FOE].cur[CSTAT_DEFENCE] = 100; },
       CSTAT_HP, 200, "0"},
      {"weak to the element doubles", sure().bit(5 + 0), [](BattleState& s) { s.slots[FOE].weak[0] = -1; },
       CSTAT_HP, 40, "160"},
      {"strong to it: times 0.12", sure().bit(5 + 1), [](BattleState& s) { s.slots[FOE].strong[1] = -1; },
       CSTAT_HP, 190, "10"},
      {"weak and strong: doubled, then 0.12", sure().bit(5 + 1),
       [](BattleState& s) { s.slots[FOE].strong[1] = s.slots[FOE].weak[1] = -1; }, CSTAT_HP, 181, "19"},
      {"absorbed element heals", sure().bit(5 + 2), [](BattleState& s) { s.slots[FOE].absorbs[2] = -1; },
       CSTAT_HP, 280, "+80"},
      {"element the target is not weak to", sure().bit(5 + 3), [](BattleState& s) { s.slots[FOE].weak[0] = -1; },
       CSTAT_HP, 120, "80"},
      {"strong against an enemy type", sure().bit(13 + 3), [](BattleState& s) { s.slots[FOE].types[3] = -1; },
       CSTAT_HP, 56, "144"},
      {"bonus percentage", sure().word(ATKW_BONUS_PERCENT, 50), none, CSTAT_HP, 80, "120"},
      {"negative bonus", sure().word(ATKW_BONUS_PERCENT, -50), none, CSTAT_HP, 160, "40"},
      {"divided among three targets", sure().bit(1), none, CSTAT_HP, 173, "27"},  // 80 / 3
      {"cure", sure().bit(0), none, CSTAT_HP, 280, "+80"},
      {"cure on a reverse-cure enemy hurts", sure().bit(0), [](BattleState& s) { s.slots[FOE].reversecure = -1; },
       CSTAT_HP, 120, "80"},
      {"a heal stops at the maximum", sure().bit(0).word(ATKW_FORMULA, 3),
       [](BattleState& s) { s.cstats[HERO].cur[CSTAT_ATTACK] = 2000; }, CSTAT_HP, 500, "+2000"},
      {"heal capped by gen 63", sure().bit(0).word(ATKW_FORMULA, 3),
       [](BattleState& s) { s.cstats[HERO].cur[CSTAT_ATTACK] = 500; gen[GEN_POISON_CAP] = 100; }, CSTAT_HP, 300,
       "+100"},
      {"30000 healed by 5000 is kept at 30000", sure().bit(0).word(ATKW_FORMULA, 3),
       [](BattleState& s) { s.cstats[HERO].cur[CSTAT_ATTACK] = 5000; s.cstats[FOE].cur[CSTAT_HP] = 30000;
                            // HP already stands above its maximum. The heal may not raise it
                            // further, but it must not pull it down to 20000 either.
                            s.cstats[FOE].max[CSTAT_HP] = 20000; }, CSTAT_HP, 30000, "+5000"},
      {"above the maximum allowed: 16-bit saturation", sure().bit(0).bit(58).word(ATKW_FORMULA, 3),
       [](BattleState& s) { s.cstats[HERO].cur[CSTAT_ATTACK] = 5000; s.cstats[FOE].cur[CSTAT_HP] = 30000;
                            // Bit 58 lifts the limit of the maximum, so only the 16-bit range is
                            // left: 30000 + 5000 = 35000 ends at 32767.
                            s.cstats[FOE].max[CSTAT_HP] = 20000; }, CSTAT_HP, 32767, "+5000"},
      {"huge damage saturates", sure().word(ATKW_FORMULA, 2),
       [](BattleState& s) { s.cstats[HERO].cur[CSTAT_ATTACK] = INT32_MAX; s.slots[FOE].weak[0] = -1; }, CSTAT_HP,
       0, "2147483647"},
      {"set to half the maximum", sure().word(ATKW_FORMULA, 5).word(ATKW_BONUS_PERCENT, -50), none, CSTAT_HP, 250,
       "+50"},
      {"take half the maximum", sure().word(ATKW_FORMULA, 5).word(ATKW_BONUS_PERCENT, -50).bit2(5),
       [](BattleState& s) { s.cstats[FOE].cur[CSTAT_HP] = 400; }, CSTAT_HP, 150, "250"},
      {"set to half of itself", sure().word(ATKW_FORMULA, 6).word(ATKW_BONUS_PERCENT, -50),
       [](BattleState& s) { s.cstats[FOE].cur[CSTAT_HP] = 400; }, CSTAT_HP, 200, "200"},
      {"no effect at all", sure().word(ATKW_FORMULA, 4), none, CSTAT_HP, 200, ""},
      {"statistics unchanged, amount shown", sure().bit(51), none, CSTAT_HP, 200, "80"},
      {"no number", sure().bit(56), none, CSTAT_HP, 120, ""},
      {"HP attack on MP", sure().bit(60), none, CSTAT_MP, 0, "80"},
      {"statistic word clamped to mute", sure().word(ATKW_TARGET_STAT, 40), none, CSTAT_MUTE, 920, "80"},
      {"reset to the maximum first", sure().bit(57), none, CSTAT_HP, 420, "80"},
      {"cures every status", sure().bit2(8).bit2(9).bit2(10).bit2(11).word(ATKW_FORMULA, 4),
       [](BattleState& s) { s.cstats[FOE].cur[CSTAT_POISON] = 5; s.cstats[FOE].cur[CSTAT_MUTE] = 5; },
       CSTAT_POISON, 1000, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reset();
    // One case sets this cap to 100 in its prep. Left in place, it would turn the "+5000" of the
    // later heals into "+100", so it is cleared before each prep.
    gen[GEN_POISON_CAP] = 0;
    c.prep(state);
    // The second argument is the number of targets beyond the first: 2 means three targets, and
    // the dividing case gets 80 / 3 = 26.67, shown as 27. Even the cases that do 0 damage or have
    // no effect return 1, because the attack did land.
    EXPECT_EQ(hit(c.attack, 2), 1);
    EXPECT_EQ(state.cstats[FOE].cur[c.stat], c.want);
    EXPECT_EQ(state.harm[FOE].text, c.text);
    EXPECT_EQ(state.slots[HERO].tookeffect, 1);
  }
  // Looks at the state the last case left behind: the table can check one statistic per case, and
  // this adds the mute to the poison. The status cure therefore has to stay the last entry.
  EXPECT_EQ(state.cstats[FOE].cur[CSTAT_MUTE], 1000);
}

// "fail" comes from a condition of the target, "miss" from the hit roll. Either way the call
// returns 0 and HP stays as it was.
TEST_F(Damage, FailuresAndMisses) {
  using Prep = std::function<void(BattleState&)>;
  struct Case { const char* what; Attack attack; Prep prep; const char* text; };
  // The fail cases build on sure(), so the roll cannot be what stops them, while the miss cases
  // set a rule on a plain attack. The status cases use 999, 1001 and 1 against a maximum of 1000:
  // any difference counts, in either direction.
  const Case cases[] = {
      {"fails against a target strong to the element", sure().bit(21 + 1),
       [](BattleState& s) { s.slots[FOE].strong[1] = -1; }, "fail"},
      {"fails against an enemy type", sure().bit(29 + 3), [](BattleState& s) { s.slots[FOE].types[3] = -1; },
       "fail"},
      {"fails when poisoned", sure().bit2(1), [](BattleState& s) { s.cstats[FOE].cur[CSTAT_POISON] = 999; }, "fail"},
      {"fails when regenerating", sure().bit2(2), [](BattleState& s) { s.cstats[FOE].cur[CSTAT_REGEN] = 999; },
       "fail"},
      {"fails when stunned", sure().bit2(3), [](BattleState& s) { s.cstats[FOE].cur[CSTAT_STUN] = 1001; }, "fail"},
      {"fails when muted", sure().bit2(4), [](BattleState& s) { s.cstats[FOE].cur[CSTAT_MUTE] = 1; }, "fail"},
      {"rule 6 with aim 0 never hits", Attack().word(ATKW_HIT_RULE, 6),
       [](BattleState& s) { s.cstats[HERO].cur[CSTAT_AIM] = 0; }, "miss"},
      {"rule 5 against dodge 100 never hits", Attack().word(ATKW_HIT_RULE, 5),
       [](BattleState& s) { s.cstats[FOE].cur[CSTAT_DODGE] = 100; }, "miss"},
      {"rule 4 rolls magic against will", Attack().word(ATKW_HIT_RULE, 4),
       [](BattleState& s) { s.cstats[FOE].cur[CSTAT_WILL] = 1000; }, "miss"},
      {"rule 0 against a huge dodge", Attack(),
       [](BattleState& s) { s.cstats[HERO].cur[CSTAT_AIM] = 0; s.cstats[FOE].cur[CSTAT_DODGE] = 1000; }, "miss"},
      {"rule 2 counts the whole dodge", Attack().word(ATKW_HIT_RULE, 2),
       [](BattleState& s) { s.cstats[FOE].cur[CSTAT_DODGE] = 700; }, "miss"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The rolls are random, and one miss could be luck. Fifty in a row are asked of values that
    // leave no chance to hit.
    for (int n = 0; n < 50; ++n) {
      reset();
      c.prep(state);
      ASSERT_EQ(hit(c.attack), 0);
      EXPECT_EQ(state.cstats[FOE].cur[CSTAT_HP], 200);
      EXPECT_EQ(state.harm[FOE].text, c.text);
      EXPECT_EQ(state.harm[FOE].timer, 7);
      EXPECT_EQ(state.harm[FOE].x, 37);
      EXPECT_EQ(state.slots[HERO].tookeffect, 0);
      // The target is noted as targeted even though the attack came to nothing; only tookeffect
      // tells the two outcomes apart.
      EXPECT_EQ(state.slots[HERO].targeted[FOE], -1);
    }
  }
}

TEST_F(Damage, RollsThatAlwaysHit) {
  struct Case { const char* what; int32_t rule; int32_t aim, dodge; };
  // A roll runs from a quarter of a value up to just under one and three quarters of it. Aim 100
  // gives 25 to 174; a dodge of 32 counts as 8 under rule 0 and gives 2 to 13, so the lowest aim
  // still beats the highest dodge.
  const Case cases[] = {
      {"rule 3 against huge dodge", 3, 0, 30000},
      {"rule 6 with aim 100", 6, 100, 30000},
      {"rule 0 against no dodge", 0, 100, 0},
      {"rule 0 counts a quarter of the dodge", 0, 100, 32},  // 25..174 against 2..13
      {"rule 5 against dodge 0", 5, 100, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int n = 0; n < 50; ++n) {
      reset();
      state.cstats[HERO].cur[CSTAT_AIM] = c.aim;
      state.cstats[FOE].cur[CSTAT_DODGE] = c.dodge;
      ASSERT_EQ(hit(Attack().word(ATKW_HIT_RULE, c.rule).bit(61)), 1);
    }
  }
  // Rule 6 with aim 50 hits about half the time.
  int hits = 0;
  seed_random(11);
  for (int n = 0; n < 1000; ++n) {
    reset();
    state.cstats[HERO].cur[CSTAT_AIM] = 50;
    hits += hit(Attack().word(ATKW_HIT_RULE, 6));
  }
  // 500 hits are expected in 1000. The margin of 80 is about five standard deviations, wide enough
  // that another seed should pass as well.
  EXPECT_GT(hits, 420);
  EXPECT_LT(hits, 580);

  // Aim 100 against dodge 200: rule 0 counts a quarter of the dodge (hits about
  // 83 in 100), rule 1 half of it (50) and rule 2 all of it (18).
  struct Rate { int32_t rule; int lowest, highest; };
  // Under rule 0 the dodge counts as 50 and rolls 12 to 87 against 25 to 174, under rule 1 as 100
  // with the same range as the aim, under rule 2 as 200 with 50 to 349. The bands reach 90 to 100
  // hits to either side of the expected 830, 500 and 180.
  for (const Rate& r : {Rate{0, 740, 920}, Rate{1, 400, 600}, Rate{2, 80, 280}}) {
    SCOPED_TRACE(r.rule);
    hits = 0;
    seed_random(5);
    for (int n = 0; n < 1000; ++n) {
      reset();
      state.cstats[HERO].cur[CSTAT_AIM] = 100;
      state.cstats[FOE].cur[CSTAT_DODGE] = 200;
      hits += hit(Attack().word(ATKW_HIT_RULE, r.rule));
    }
    EXPECT_GT(hits, r.lowest);
    EXPECT_LT(hits, r.highest);
  }
}

TEST_F(Damage, SpreadStaysWithinTwentyPercent) {
  seed_random(3);
  // Both begin at the opposite end of the range, so the first hit replaces them.
  int32_t low = INT32_MAX, high = INT32_MIN;
  for (int n = 0; n < 400; ++n) {
    reset();
    hit(Attack().word(ATKW_HIT_RULE, 3));  // 80 before the spread
    const int32_t done = 200 - state.cstats[FOE].cur[CSTAT_HP];
    low = std::min(low, done);
    high = std::max(high, done);
  }
  // 80 less a fifth is 64 and 80 plus a fifth is 96, but the upper end is not reached, so 95 is
  // the highest. That leaves 32 possible results, and 400 hits are enough to meet both ends.
  EXPECT_EQ(low, 64);
  EXPECT_EQ(high, 95);
}

// The three hits build on each other without a reset between them, so their order matters. Flags
// such as damagedby and stored use -1 for true.
TEST_F(Damage, WhoHurtAndHealedWhom) {
  EXPECT_EQ(hit(sure().bit(52)), 1);
  EXPECT_EQ(state.slots[FOE].damagedby[HERO], -1);
  EXPECT_EQ(state.slots[FOE].lastdamager, HERO);
  EXPECT_EQ(state.slots[FOE].lasttaken, 80);
  EXPECT_EQ(state.slots[HERO].lastdealt, 80);
  EXPECT_EQ(state.slots[HERO].stored[FOE], -1);
  EXPECT_EQ(state.slots[HERO].targeted[FOE], -1);

  // The target's last damage taken as the base of the next attack.
  EXPECT_EQ(hit(sure().word(ATKW_BASE_STAT, 20).word(ATKW_FORMULA, 3).bit(53)), 1);
  EXPECT_EQ(state.cstats[FOE].cur[CSTAT_HP], 40);
  EXPECT_EQ(state.slots[HERO].stored[FOE], 0);

  // A heal from the enemy to itself.
  EXPECT_EQ(hit(sure().bit(0).word(ATKW_BASE_STAT, 5).word(ATKW_FORMULA, 3), 0, FOE, FOE), 1);
  EXPECT_EQ(state.cstats[FOE].cur[CSTAT_HP], 140);
  EXPECT_EQ(state.slots[FOE].healedby[FOE], -1);
  EXPECT_EQ(state.slots[FOE].lasthealer, FOE);
  EXPECT_EQ(state.slots[FOE].lasthealed, 100);
}

TEST_F(Damage, DrainAndAttackName) {
  Attack drain = sure().bit(2).bit(55);
  // The name lies in the record as a length followed by one character in each word.
  drain.word(ATKW_NAME_LEN, 4).word(ATKW_NAME, 'S').word(ATKW_NAME + 1, 'i').word(ATKW_NAME + 2, 'p')
      .word(ATKW_NAME + 3, 'h');
  EXPECT_EQ(hit(drain), 1);
  EXPECT_EQ(state.cstats[FOE].cur[CSTAT_HP], 120);
  // The attacker gains what the target lost, 300 + 80. The next drain would make 460 and stops at
  // its maximum of 400.
  EXPECT_EQ(state.cstats[HERO].cur[CSTAT_HP], 380);
  EXPECT_EQ(state.harm[HERO].text, "+80");
  EXPECT_EQ(state.harm[HERO].colour, 12);
  EXPECT_EQ(state.harm[FOE].text, "80 Siph");

  // The attacker gains no more than its maximum.
  EXPECT_EQ(hit(drain), 1);
  EXPECT_EQ(state.cstats[HERO].cur[CSTAT_HP], 400);

  // The same attack object is changed, so bits 2 and 55 stay on. Bit 56 removes the amount and the
  // space after it, and the name is left alone.
  drain.bit(56);
  EXPECT_EQ(hit(drain), 1);
  EXPECT_EQ(state.harm[FOE].text, "Siph");
}

TEST_F(Damage, BadSlotsAndShortRecords) {
  // Valid combatants are 0 to 11. An index outside that range, as attacker or as target, must
  // return 0 before any slot is read.
  EXPECT_EQ(resolve_attack_hit(-1, FOE, state.cstats, state.slots, state.harm, sure().words, 0), 0);
  EXPECT_EQ(resolve_attack_hit(HERO, 12, state.cstats, state.slots, state.harm, sure().words, 0), 0);
  // The record holds no words at all, and reading beyond its end gives 0. The damage of 64 to 95
  // leaves between 105 and 136 HP.
  AttackRecord empty;  // every word reads 0: a normal attack with the spread
  EXPECT_EQ(resolve_attack_hit(HERO, FOE, state.cstats, state.slots, state.harm, empty, 0), 1);
  EXPECT_GE(state.cstats[FOE].cur[CSTAT_HP], 200 - 95);
  EXPECT_LE(state.cstats[FOE].cur[CSTAT_HP], 200 - 64);
  // The hit before took an amount that varies, so HP goes back to 200 to make the exact 120 below
  // hold.
  reset();
  EXPECT_EQ(hit(sure().bit(1), -5), 1);  // a bad target count divides by 1
  EXPECT_EQ(state.cstats[FOE].cur[CSTAT_HP], 120);
}

TEST(Clamp16, SaturatedDifferenceAndScale) {
  struct Case { int32_t a, b, diff; };
  // INT32_MIN minus INT32_MAX does not fit into 32 bits, so these pairs need the difference to be
  // formed in a wider type before it is cut to -32768 to 32767. 30000 minus -5000 is 35000 and
  // gives 32767.
  const Case cases[] = {
      {5, 3, 2}, {30000, -5000, 32767}, {-30000, 5000, -32768}, {INT32_MIN, INT32_MAX, -32768}, {INT32_MAX, INT32_MIN, 32767},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a);
    EXPECT_EQ(diff_clamp16(c.a, c.b), c.diff);
  }
  // Halves go to the even neighbour: 2.5 becomes 2 and 3.5 becomes 4. Rounding halves upward would
  // give 3 for the first.
  EXPECT_EQ(scale_clamp16(5, 0.5), 2);
  EXPECT_EQ(scale_clamp16(7, 0.5), 4);
  EXPECT_EQ(scale_clamp16(30000, 2.0), 32767);
  EXPECT_EQ(scale_clamp16(INT32_MIN, 3.0), -32768);
}
