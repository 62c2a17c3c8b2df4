// The hit roll, the fail tests and the damage at their edges: equal rolls
// hit, the rule that rolls magic against will counts a quarter more of the
// will, a stun or mute below its maximum fails the attack as one above it
// does, the defence can be taken from the last statistic, a damage of exactly
// 0 still takes 1, and the bonus against a type is for enemies only.
#include <gtest/gtest.h>

#include "engine/util.h"
#include "tests/battle/damagefixture.h"

namespace {

using battletest::Attack;
using damagetest::FOE, damagetest::HERO, damagetest::sure;

TEST_F(Damage, EqualRollsHit) {
  struct Case {
    const char* what;
    int32_t rule;
  };
  // With nothing on either side both rolls are 0.
  for (const Case& c : {Case{"aim against dodge", 0}, Case{"magic against will", 4}}) {
    SCOPED_TRACE(c.what);
    reset();
    state.cstats[HERO].cur[CSTAT_AIM] = state.cstats[HERO].cur[CSTAT_MAGIC] = 0;
    state.cstats[FOE].cur[CSTAT_DODGE] = state.cstats[FOE].cur[CSTAT_WILL] = 0;
    EXPECT_EQ(hit(Attack().word(ATKW_HIT_RULE, c.rule).bit(61)), 1);
  }
}

TEST_F(Damage, MagicRollsAgainstAQuarterMoreOfTheWill) {
  // Magic 100 against will 80 counted as 100: about half hit.
  int hits = 0;
  seed_random(3);
  for (int n = 0; n < 1000; ++n) {
    reset();
    state.cstats[HERO].cur[CSTAT_MAGIC] = 100;
    state.cstats[FOE].cur[CSTAT_WILL] = 80;
    state.cstats[FOE].cur[CSTAT_DODGE] = 30000;  // not the roll's
    hits += hit(Attack().word(ATKW_HIT_RULE, 4));
  }
  EXPECT_GT(hits, 440);
  EXPECT_LT(hits, 570);
}

TEST_F(Damage, StunAndMuteFailOnEitherSideOfTheirMaximum) {
  struct Case {
    const char* what;
    int32_t bit2, reg, value;
    bool fails;
  };
  const Case cases[] = {
      {"stunned, below the maximum", 3, CSTAT_STUN, 999, true},
      {"stun at its maximum", 3, CSTAT_STUN, 1000, false},
      {"muted, below the maximum", 4, CSTAT_MUTE, 999, true},
      {"mute above its maximum", 4, CSTAT_MUTE, 1001, true},
      {"mute at its maximum", 4, CSTAT_MUTE, 1000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reset();
    state.cstats[FOE].cur[c.reg] = c.value;
    EXPECT_EQ(hit(sure().bit2(c.bit2)), c.fails ? 0 : 1);
    EXPECT_EQ(state.harm[FOE].text == "fail", c.fails);
  }
}

TEST_F(Damage, TheDefenceMayBeTheLastStatistic) {
  struct Case {
    int32_t defencestat;
    int32_t wanthp;  // of 200
  };
  // Attack 100 against half the defence: 40 by default, mute (1000) as
  // statistic 16; past that the word names nothing and the default stands.
  for (const Case& c : {Case{0, 120}, Case{16, 199}, Case{17, 120}}) {
    SCOPED_TRACE(c.defencestat);
    reset();
    hit(sure().word(ATKW_DEFENCE_STAT, c.defencestat));
    EXPECT_EQ(state.cstats[FOE].cur[CSTAT_HP], c.wanthp);
  }
}

TEST_F(Damage, NothingLeftOfTheDamageStillTakesOneUnlessZeroIsAllowed) {
  // Attack 100 against half of a defence of 200: exactly 0.
  for (bool allowzero : {false, true}) {
    SCOPED_TRACE(allowzero);
    reset();
    state.cstats[FOE].cur[CSTAT_DEFENCE] = 200;
    hit(allowzero ? sure().bit(62) : sure());
    EXPECT_EQ(state.cstats[FOE].cur[CSTAT_HP], allowzero ? 200 : 199);
  }
}

TEST_F(Damage, TheBonusAgainstATypeIsForEnemiesOnly) {
  // Attack 100 less half of defence 40 is 80; against the type 80 x 1.8 = 144.
  reset();
  state.slots[FOE].types[2] = -1;
  hit(sure().bit(13 + 2));
  EXPECT_EQ(state.cstats[FOE].cur[CSTAT_HP], 200 - 144);
  // The enemy turned on the hero, who carries the same type flag.
  reset();
  state.slots[HERO].types[2] = -1;
  state.cstats[FOE].cur[CSTAT_ATTACK] = 100;
  state.cstats[HERO].cur[CSTAT_DEFENCE] = 40;
  hit(sure().bit(13 + 2), 0, FOE, HERO);
  EXPECT_EQ(state.cstats[HERO].cur[CSTAT_HP], 300 - 80);
}

}  // namespace
