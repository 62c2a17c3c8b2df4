// Time meters, readiness, attack delays and the four statuses.
#include <gtest/gtest.h>

#include <set>

#include "battle/meters.h"
#include "battle/setup.h"
#include "engine/util.h"
#include "gamedata/gen.h"
#include "tests/battle/battlefixture.h"
#include "tests/harness/logcheck.h"

namespace {

// The hooks below capture nothing, so they count in variables outside the fixture. These outlive a
// test, which is why SetUp sets them back to 0.
int32_t dying_calls = 0;
int32_t end_checks = 0;

}  // namespace

// The fixture replaces the battle's reactions to a death and to a possible end with counters, so
// the time step can be watched without the rest of the battle.
class Meters : public BattleGameTest {
 protected:
  void SetUp() override {
    seed_random(1);  // the pulses' amounts are drawn: the same in every run
    BattleGameTest::SetUp();
    // With all the general data at 0 no pause option is on and poison has no cap. A test sets just
    // what it needs.
    for (int32_t& word : gen) word = 0;
    dying_calls = end_checks = 0;
    BattleRuleHooks hooks;
    hooks.start_dying = [](BattleState&, int32_t) { ++dying_calls; };
    hooks.end_check = [](BattleState&, int32_t) { ++end_checks; };
    set_battle_rule_hooks(hooks);
    init_battle_combatants(state);
    // One hero and one enemy that the heroes may target.
    for (int32_t s : {0, 4}) {
      state.slots[s].visible = 1;
      state.cstats[s].cur[CSTAT_HP] = state.cstats[s].max[CSTAT_HP] = 500;
    }
    state.poisonacc.fill(0);
    state.regenacc.fill(0);
  }

  void steps(int n) {
    for (int i = 0; i < n; ++i) battle_time_step(state);
  }

  BattleState state;
};

TEST_F(Meters, FillingWithSpeedAndReadiness) {
  struct Case {
    const char* what;
    int32_t speed, start, nsteps;
    int32_t queued, dying, stun, animwait;
    int32_t wantmeter, wantready;
  };
  // Each step adds the speed and the meter stops at 1000: 7 * 150 = 1050 is cut to 1000, while 6 *
  // 150 = 900 is not ready yet. A pending animation wait lets the meter fill but holds back
  // readiness.
  const Case cases[] = {
      {"speed 150 fills in 7 steps", 150, 0, 7, 0, 0, 1000, 0, 1000, -1},
      {"not yet after 6", 150, 0, 6, 0, 0, 1000, 0, 900, 0},
      {"speed 0 never fills", 0, 0, 500, 0, 0, 1000, 0, 0, 0},
      {"a queued attack stops the meter", 100, 300, 5, 3, 0, 1000, 0, 300, 0},
      {"dying stops it", 100, 300, 5, 0, 1, 1000, 0, 300, 0},
      {"stun stops it", 100, 300, 5, 0, 0, 990, 0, 300, 0},
      {"a pending wait of the animation holds readiness", 500, 900, 1, 0, 0, 1000, 1, 1000, 0},
      {"a negative speed stays at 0", -50, 20, 3, 0, 0, 1000, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // This is a reference, so the readiness checked after the steps is the one the battle changed.
    CombatantSlot& slot = state.slots[2];
    slot = CombatantSlot{};
    slot.queued = c.queued;
    slot.dying = c.dying;
    state.cstats[2].cur[CSTAT_SPEED] = c.speed;
    state.cstats[2].cur[CSTAT_STUN] = c.stun;
    state.meter[2] = c.start;
    state.animwait = c.animwait;
    steps(c.nsteps);
    EXPECT_EQ(state.meter[2], c.wantmeter);
    EXPECT_EQ(slot.ready, c.wantready);
  }
}

TEST_F(Meters, DelaysCountDownExceptForTheChoosingHero) {
  // Two steps take 5 down to 3. Hero 1 has the menu open and keeps its 5, and a delay of 0 does
  // not go below 0.
  state.delay = {5, 5, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0};
  state.turn.heromenu = 1;
  steps(2);
  EXPECT_EQ(state.delay[0], 3);
  EXPECT_EQ(state.delay[1], 5);
  EXPECT_EQ(state.delay[2], 0);
  EXPECT_EQ(state.delay[4], 3);
}

TEST_F(Meters, PoisonAndRegenerationPulses) {
  struct Case { const char* what; int32_t speed, reg, curvalue, first, second; };
  // A pulse comes when the sum reaches 1500: 10 steps at speed 150. At speed 0 the rate is 7, and
  // 215 * 7 = 1505 is the first sum to get there. The second pulse at 430 shows that the sum
  // starts again from 0; with the 5 left over it would come at 429.
  const Case cases[] = {
      {"poison at speed 150 every 10 steps", 150, CSTAT_POISON, 900, 10, 20},
      {"poison at speed 0 at the rate of 7", 0, CSTAT_POISON, 900, 215, 430},
      {"regeneration at speed 150", 150, CSTAT_REGEN, 900, 10, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Two regeneration pulses heal 160 to 238: from 350 they always reach the maximum.
    state.cstats[0].cur[CSTAT_HP] = c.reg == CSTAT_POISON ? 300 : 350;
    state.cstats[0].cur[CSTAT_SPEED] = c.speed;
    state.cstats[0].cur[c.reg] = c.curvalue;
    state.poisonacc[0] = state.regenacc[0] = 0;
    std::vector<int> pulses;
    for (int step = 1; step <= c.second; ++step) {
      const int32_t hp = state.cstats[0].cur[CSTAT_HP];
      battle_time_step(state);
      if (state.cstats[0].cur[CSTAT_HP] != hp) pulses.push_back(step);
    }
    EXPECT_EQ(pulses, (std::vector<int>{c.first, c.second}));
    const int32_t hp = state.cstats[0].cur[CSTAT_HP];
    if (c.reg == CSTAT_POISON) {
      // A register at 900 is 100 below full, and with a spread of 20 percent each pulse takes 80
      // to 119. Two pulses take at most 238 of the 300 HP, so the hero survives.
      EXPECT_TRUE(hp >= 300 - 2 * 119 && hp <= 300 - 2 * 80) << hp;
    } else {
      EXPECT_EQ(hp, 500);  // heals up to the maximum
    }
    // Ends this status, so that the next case sees the pulses of its own register alone.
    state.cstats[0].cur[c.reg] = 1000;
  }
  // The check for the end of the battle runs at each pulse, for healing as well as for harm.
  EXPECT_EQ(end_checks, 2 + 2 + 2);
}

TEST_F(Meters, PoisonAmountsAndDeath) {
  // Poison register at 990 of 1000: randomspread(10, 20) = 8 + floor(RND * 4).
  std::set<int32_t> amounts;
  state.cstats[0].cur[CSTAT_SPEED] = 1500;  // a pulse every step
  state.cstats[0].cur[CSTAT_POISON] = 990;
  seed_random(7);
  for (int n = 0; n < 200; ++n) {
    // Refilled before each pulse, so the loss can be read directly and the hero does not fall
    // during the 200 rounds.
    state.cstats[0].cur[CSTAT_HP] = 400;
    battle_time_step(state);
    amounts.insert(400 - state.cstats[0].cur[CSTAT_HP]);
  }
  EXPECT_EQ(amounts, (std::set<int32_t>{8, 9, 10, 11}));
  EXPECT_EQ(dying_calls, 0);
  // The smallest pulse takes 8, so 3 HP are sure to end at 0 and start the dying once.
  state.cstats[0].cur[CSTAT_HP] = 3;
  battle_time_step(state);
  EXPECT_EQ(state.cstats[0].cur[CSTAT_HP], 0);
  EXPECT_EQ(dying_calls, 1);
  battle_time_step(state);  // already fallen: it does not fall again
  EXPECT_EQ(dying_calls, 1);
}

TEST_F(Meters, StatusHarmTextCapAndLimits) {
  struct Case { const char* what; int32_t cap, hp, amount; int32_t wanthp; const char* text; };
  // A positive amount harms and a negative one heals, shown with a plus sign. The cap limits the
  // loss but not the text: 50 is shown while 300 drops to 280. INT32_MIN has no positive
  // counterpart in 32 bits, so its text needs a wider type.
  const Case cases[] = {
      {"poison capped, text before the cap", 20, 300, 50, 280, "50"},
      {"heals are not capped", 20, 300, -50, 350, "+50"},
      {"heal stops at the maximum", 0, 480, -50, 500, "+50"},
      {"HP above the maximum is not raised", 0, 600, -50, 600, "+50"},
      {"never below 0", 0, 10, 50, 0, "50"},
      {"huge amounts", 0, 300, INT32_MIN, 500, "+2147483648"},
  };
  state.slots[0].x = 10;
  state.slots[0].y = 21;
  state.slots[0].w = 32;
  state.slots[0].h = 40;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gen[GEN_POISON_CAP] = c.cap;
    state.cstats[0].cur[CSTAT_HP] = c.hp;
    apply_status_harm(c.amount, 0, state.harm, state.slots, state.cstats);
    EXPECT_EQ(state.cstats[0].cur[CSTAT_HP], c.wanthp);
    EXPECT_EQ(state.harm[0].text, c.text);
    EXPECT_EQ(state.harm[0].timer, 7);
    // The text starts at the middle of the combatant's picture: 10 + 32 / 2 = 26 and 21 + 40 / 2 =
    // 41.
    EXPECT_EQ(state.harm[0].x, 26);
    EXPECT_EQ(state.harm[0].y, 41);
  }
  // Combatant 12 is past the last: refused with a line in the log, and the
  // last combatant's HP and harm text stay as they are.
  state.cstats[11].cur[CSTAT_HP] = 40;
  state.harm[11] = HarmText{};
  const size_t mark = debuglog_mark();
  apply_status_harm(5, 12, state.harm, state.slots, state.cstats);
  EXPECT_TRUE(logged_since(mark, "apply_status_harm harm: index 12 out of range 0..11"));
  EXPECT_EQ(state.cstats[11].cur[CSTAT_HP], 40);
  EXPECT_EQ(state.harm[11].timer, 0);
  EXPECT_EQ(state.harm[11].text, "");
}

TEST_F(Meters, StunAndMuteRecoverEachSecond) {
  // Both registers recover one point for each second of clock time. The hero starts two points
  // short in stun and one in mute, so after one second the stun lasts and the mute is over.
  state.cstats[0].cur[CSTAT_STUN] = 998;
  state.cstats[0].cur[CSTAT_MUTE] = 999;
  state.cstats[5].cur[CSTAT_STUN] = 999;
  state.slots[0].ready = -1;
  state.turn.heromenu = 0;
  state.turn.enemyturn = 5;
  // The recovery follows the clock and not the number of steps, so steps alone change nothing.
  steps(3);  // no time has passed
  EXPECT_EQ(state.cstats[0].cur[CSTAT_STUN], 998);
  sp.advance_ms(1001);
  battle_time_step(state);
  EXPECT_EQ(state.cstats[0].cur[CSTAT_STUN], 999);
  EXPECT_EQ(state.cstats[0].cur[CSTAT_MUTE], 1000);
  EXPECT_EQ(state.slots[0].ready, 0);  // still stunned: the menu closes
  EXPECT_EQ(state.turn.heromenu, -1);
  EXPECT_EQ(state.cstats[5].cur[CSTAT_STUN], 1000);
  EXPECT_EQ(state.turn.enemyturn, 5);  // its stun is over: the choice stays
  sp.advance_ms(500);
  battle_time_step(state);
  EXPECT_EQ(state.cstats[0].cur[CSTAT_STUN], 999);  // half a second is not enough
  // 500 and 600 ms together pass one second since the last recovery, so the time adds up over
  // steps that did not recover anything.
  sp.advance_ms(600);
  battle_time_step(state);
  EXPECT_EQ(state.cstats[0].cur[CSTAT_STUN], 1000);
}

// While time is frozen the meter stays at 0; otherwise one step at speed 10 brings it to 10. A
// pause needs a hero in the menu, the matching option and an enemy that heroes may target.
TEST_F(Meters, FrozenTime) {
  struct Case { const char* what; int32_t options, heromenu, menumode; bool enemytargetable; bool frozen; };
  const Case cases[] = {
      {"a hero chooses, pause in menus", 1 << OPT_PAUSE_IN_MENUS, 1, 0, true, true},
      {"a hero chooses, no pause option", 0, 1, 0, true, false},
      {"a list is open, pause in lists", 1 << OPT_PAUSE_IN_LISTS, 1, 1, true, true},
      {"the main menu, pause in lists only", 1 << OPT_PAUSE_IN_LISTS, 1, 0, true, false},
      {"no enemy left to target", 1 << OPT_PAUSE_IN_MENUS, 1, 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gen[GEN_OPTION_BITS] = c.options;
    state.turn.heromenu = c.heromenu;
    state.turn.menumode = c.menumode;
    state.slots[4].notherotarget = c.enemytargetable ? 0 : -1;
    state.meter[3] = 0;
    state.cstats[3].cur[CSTAT_SPEED] = 10;
    battle_time_step(state);
    EXPECT_EQ(state.meter[3], c.frozen ? 0 : 10);
  }
  gen[GEN_OPTION_BITS] = 0;
  // With the options off nothing else would stop the time, so the meter, left at 10 by the last
  // case, would reach 20 if the step still ran.
  state.fleeing = 1;  // the party escaped in this tick
  battle_time_step(state);
  EXPECT_EQ(state.meter[3], 10);
}
