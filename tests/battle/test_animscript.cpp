// The attack script player: waits and motion, the effect step with its costs
// paid once, the money floor and its text, items and level-MP spent once,
// cancelling, escaping, tags, re-targeting, chained attacks, and the per-tick
// step of every slot.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "battle/animbuild.h"
#include "battle/animscript.h"
#include "battle/battle.h"
#include "battle/damage.h"
#include "battle/death.h"
#include "battle/heromenus.h"
#include "battle/setup.h"
#include "battle/targeting.h"
#include "engine/input.h"
#include "engine/util.h"
#include "engine/valuestack.h"
#include "state/playstate.h"
#include "state/inventory.h"
#include "state/party.h"
#include "tests/battle/battlefixture.h"

namespace {

using battletest::Attack;

// Runs attack scripts on a small battle of one hero (slot 0) and three enemies (slots 4 to 6),
// then compares the battle state with expected values. A test aims an attacker, puts an attack
// record in the cache, builds it and ticks the player until the script ends, or pushes a script by
// hand and steps it tick by tick. State carries over from one step of a test to the next, so steps
// and table cases put back the values they depend on. A finished script must leave the value stack
// at the depth it started from.
constexpr int32_t ATTACK = 9;
// Cache index of the follow-up attack. Chain words and queued actions hold the index plus 1, with
// 0 for none, so this attack appears there as 8.
constexpr int32_t CHAINED = 7;

// An attack that changes nothing but counts as taking effect.
Attack harmless() { return Attack().word(ATKW_FORMULA, 4).word(ATKW_PATTERN, 10).word(ATKW_HITS, 1).bit(49); }

int32_t dying_calls = 0;

}  // namespace

class AnimScript : public AttackScriptTest {
 protected:
  void SetUp() override {
    AttackScriptTest::SetUp();
    // gen is global and filled from the game's data elsewhere, so it is zeroed here and a test
    // sets the words it needs, as the item test does with GEN_LAST_ITEM.
    for (int32_t& word : gen) word = 0;
    // A fixed seed makes the random rolls repeat from run to run.
    seed_random(5);
    dying_calls = 0;
    BattleRuleHooks hooks;
    // A fallen combatant leaves the candidates at once here, so that a
    // re-targeting in mid-script can be seen to take effect.
    hooks.start_dying = [](BattleState& st, int32_t s) {
      ++dying_calls;
      if (st.cstats[s].cur[CSTAT_HP] == 0) st.slots[s].visible = 0;
    };
    // The end check does nothing, so no battle-end handling steps in when a test kills a
    // combatant.
    hooks.end_check = [](BattleState&, int32_t) {};
    set_battle_rule_hooks(hooks);
    empty_inventory(inventory);
    tags.fill(0);
    partymoney = 1000;
    heroes[0] = 1;
    init_battle_combatants(state);
    for (int32_t s = 0; s < COMBATANTS; ++s) {
      state.slots[s].w = state.slots[s].h = 34;
      // -1 marks an empty entry of a target list.
      state.slots[s].targets.fill(-1);
    }
    for (int32_t s : {0, 4, 5, 6}) {
      state.slots[s].visible = 1;
      state.cstats[s].cur[CSTAT_HP] = state.cstats[s].max[CSTAT_HP] = 100;
      state.cstats[s].cur[CSTAT_MP] = state.cstats[s].max[CSTAT_MP] = 20;
      state.cstats[s].cur[CSTAT_AIM] = 100;
    }
    // The enemies stand at x 30, 70 and 110. x and homex start equal, so each begins at its home
    // place.
    for (int32_t k = 0; k < 3; ++k) state.slots[4 + k].x = state.slots[4 + k].homex = 30 + 40 * k;
    state.slots[0].x = state.slots[0].homex = 240;
  }

  // Builds the attack and plays it to its end; the ticks it took.
  int32_t play(int32_t attacker, const Attack& attack) {
    state.attackcache[ATTACK] = attack.words;
    state.turn.actor = attacker;
    state.turn.curattack = ATTACK;
    state.animphase = 0;
    build_attack(state);
    int32_t ticks = 0;
    // The build moves the phase from 0 to 1 when there is a script to play. An attack dropped by
    // the builder therefore takes no ticks, and a chained attack ends the loop because curattack
    // is no longer ATTACK. The limit of 1000 turns a script that never ends into a failure instead
    // of a hang.
    while (state.turn.curattack == ATTACK && state.animphase == 1 && ticks < 1000) {
      play_attack(state);
      animate_slots(state);
      ++ticks;
    }
    EXPECT_LT(ticks, 1000);
    // Anything left above base would be words of this script that were never consumed, and the
    // next script would start on top of them.
    EXPECT_EQ(valuestackdepth(), base);
    return ticks;
  }

  // A hand-written script, played for one tick.
  void script(std::initializer_list<void (*)()> pushers) {
    for (auto pusher : pushers) pusher();
    // The stack gives back the last word pushed first, so the script is turned round to run in the
    // order it was written. This only loads it; the test calls play_attack for each tick.
    reverse_bstack(base);
    state.turn.curattack = ATTACK;
    state.animphase = 1;
    state.animwait = 0;
  }

};

TEST_F(AnimScript, CostsArePaidOnceWithTheMoneyFloorAndItsText) {
  struct Case {
    const char* what;
    int32_t mp, hp, money, startmoney, focus;
    int32_t wantmp, wanthp, wantmoney;
    const char* wanttext;
  };
  // At focus 50 an MP cost of 9 takes 5, leaving 15 of 20. The money text shows the full cost even
  // when less is there: 50 less 100 stops at 0 but still reads 100$. A cost of -5 on 1999999998
  // would reach 2000000003 and is held at 2000000000. When both HP and money are paid, the money
  // text is the one left showing.
  const Case cases[] = {
      {"MP, HP and money", 5, 3, 100, 1000, 0, 15, 97, 900, "100$"},
      {"HP alone", 0, 3, 0, 1000, 0, 20, 97, 1000, "3"},
      {"focus lowers the MP", 9, 0, 0, 1000, 50, 15, 100, 1000, ""},
      {"money does not go below 0", 0, 0, 100, 50, 0, 20, 100, 0, "100$"},
      {"a negative cost gives money", 0, 0, -5, 10, 0, 20, 100, 15, "-5$+"},
      {"money stays within its ceiling", 0, 0, -5, 1999999998, 0, 20, 100, 2000000000, "-5$+"},
      {"MP does not go below 0", 30, 0, 0, 1000, 0, 0, 100, 1000, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CombatantStats& cs = state.cstats[0];
    cs.cur[CSTAT_MP] = 20;
    cs.cur[CSTAT_HP] = 100;
    cs.cur[CSTAT_FOCUS] = c.focus;
    // Cleared so that an expected empty text proves this case wrote none, not that an earlier text
    // was absent.
    state.harm[0] = HarmText{};
    partymoney = c.startmoney;
    aim(0, {4, 5, 6});
    // Two hits on three targets: six effect steps, one payment.
    play(0, harmless()
                .word(ATKW_HITS, 2)
                .word(ATKW_MP_COST, c.mp)
                .word(ATKW_HP_COST, c.hp)
                .word(ATKW_MONEY_COST, c.money));
    // In the first case, paying at each of the six steps would leave 0 MP and 400 money instead of
    // 15 and 900.
    EXPECT_EQ(cs.cur[CSTAT_MP], c.wantmp);
    EXPECT_EQ(cs.cur[CSTAT_HP], c.wanthp);
    EXPECT_EQ(partymoney, c.wantmoney);
    EXPECT_EQ(state.harm[0].text, c.wanttext);
  }
}

TEST_F(AnimScript, ItemsAndLevelChargesAreSpentOnce) {
  gen[GEN_LAST_ITEM] = 10;
  // The slot holds the plain item number, 2, while the attack's item words and
  // count_inventory_item take the number plus 1, so item 2 is asked for as 3. Slot 4 holds item 6,
  // which count_inventory_item(6) must not count, since that call means item 5.
  inventory[3] = InventorySlot{-1, 2, 3};
  inventory[4] = InventorySlot{-1, 6, 1};
  // Item costs: one of item 2 taken, two of item 5 given.
  aim(0, {4, 5, 6});
  play(0, harmless().word(ATKW_ITEMS, 3).word(ATKW_ITEMS + 1, 1).word(ATKW_ITEMS + 2, 6).word(ATKW_ITEMS + 3, -2));
  EXPECT_EQ(count_inventory_item(3), 2);
  EXPECT_EQ(count_inventory_item(6), 2);

  // The item being used: one used, the flag of an emptied slot cleared.
  state.itemusable[3] = state.itemusable[4] = 1;
  inventory[4] = InventorySlot{-1, 6, 1};
  state.slots[0].iteminuse = 4;
  aim(0, {4, 5});
  // Two hits on two targets make four effect steps, yet only one item may go. It was the last of
  // its slot, so the slot becomes unused and its usable flag is cleared.
  play(0, harmless().word(ATKW_HITS, 2));
  EXPECT_EQ(inventory[4].used, 0);
  EXPECT_EQ(state.itemusable[4], 0);
  EXPECT_EQ(state.slots[0].iteminuse, -1);
  state.slots[0].iteminuse = 3;
  aim(0, {4});
  play(0, harmless());
  // The item cost above left two in this slot. Using one leaves one, so the slot stays usable.
  EXPECT_EQ(inventory[3].count, 1);
  EXPECT_EQ(state.itemusable[3], 1);

  lmp[0][2] = 2;
  // levelmpuse holds the level index plus 1, with 0 for no charge, so 3 spends from lmp[0][2].
  // Nine effect steps take a single charge, from 2 to 1.
  state.levelmpuse[0] = 3;
  aim(0, {4, 5, 6});
  play(0, harmless().word(ATKW_HITS, 3));
  EXPECT_EQ(lmp[0][2], 1);
  EXPECT_EQ(state.levelmpuse[0], 0);
}

TEST_F(AnimScript, ChainsStartNextTickOrQueue) {
  struct Case {
    const char* what;
    Attack first;
    Attack chained;
    int32_t wantcurattack, wantqueued, wantdelay;
  };
  const Attack chains = harmless().word(ATKW_CHAIN, CHAINED + 1).word(ATKW_CHAIN_PERCENT, 100);
  const Case cases[] = {
      {"no delay: built next tick", chains, Attack(), CHAINED, 0, 0},
      {"a delay: queued for the meter scan", chains, Attack().word(ATKW_DELAY, 4), -1, CHAINED + 1, 4},
      {"no chance", harmless().word(ATKW_CHAIN, CHAINED + 1), Attack(), -1, 0, 0},
      {"needs the first to take effect",
       Attack(chains).word(ATKW_FORMULA, 0).word(ATKW_HIT_RULE, 6).bit2(7), Attack(), -1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    state.attackcache[CHAINED] = c.chained.words;
    // Hit rule 6 with aim 0 makes the first attack miss, which is how the last case shows that
    // bit2(7) stops the chain when nothing took effect.
    state.cstats[0].cur[CSTAT_AIM] = c.first.words[ATKW_HIT_RULE] == 6 ? 0 : 100;
    state.slots[0].queued = 0;
    state.delay[0] = 0;
    aim(0, {4});
    play(0, c.first);
    EXPECT_EQ(state.turn.curattack, c.wantcurattack);
    EXPECT_EQ(state.slots[0].queued, c.wantqueued);
    EXPECT_EQ(state.delay[0], c.wantdelay);
    if (c.wantcurattack >= 0) {
      // Phase 0 means the chained attack is chosen but not yet built; the next tick would build
      // it.
      EXPECT_EQ(state.animphase, 0);
    }
  }
  // A chained attack of another class chooses its targets again.
  state.attackcache[CHAINED] = Attack().word(ATKW_TARGET_CLASS, 2).words;
  aim(0, {4});
  play(0, chains);
  // The list held enemy 4 and now starts with slot 0, the attacker. The new choice is made while
  // the first attack plays, since play returns before the chained one is built.
  EXPECT_EQ(state.slots[0].targets[0], 0);
}

TEST_F(AnimScript, EffectStepCancelsEscapesSetsTagsAndRetargets) {
  state.attackcache[2] = Attack().words;
  state.attackcache[3] = Attack().bit2(13).words;
  // Queued values are cache index plus 1: slot 4 waits with attack 2, and slot 5 with attack 3,
  // whose bit2(13) protects it from cancelling.
  state.slots[4].queued = 3;
  state.slots[5].queued = 4;
  aim(0, {4, 5});
  play(0, harmless().bit2(12));
  EXPECT_EQ(state.slots[4].queued, 0);
  EXPECT_EQ(state.slots[5].queued, 4);  // cannot be cancelled

  // Slot 4 is the first enemy, so its record is enemies[0].
  state.enemies[0][56] = state.enemies[0][57] = 50;
  aim(0, {4});
  play(0, harmless().bit(50));
  EXPECT_EQ(state.enemies[0][56], 0);
  EXPECT_EQ(state.enemies[0][57], 0);

  aim(0, {4});
  play(0, harmless().bit(63));
  EXPECT_EQ(state.fleeing, 1);
  state.fleeing = 0;
  // Slot 5 is not a target of the attack, yet its cannotrun is enough to stop the escape and start
  // the timer instead.
  state.slots[5].cannotrun = -1;
  aim(0, {4});
  play(0, harmless().bit(63));
  EXPECT_EQ(state.fleeing, 0);
  EXPECT_EQ(state.cannotruntimer, 10);

  // Tags: on use when tag 9 is off; on a miss.
  set_tag(9, 0);
  aim(0, {4});
  // Words 59 to 61 are one tag rule: the tag to set, the event, and a condition tag, negative for
  // one that must be off. The second rule starts at word 62 and waits for a miss, so this hit
  // leaves tag 21 off.
  play(0, harmless().word(59, 20).word(60, TAGEVENT_USE).word(61, -9).word(62, 21).word(63, TAGEVENT_MISS));
  EXPECT_EQ(tag_is_on(20), 1);
  EXPECT_EQ(tag_is_on(21), 0);
  state.cstats[0].cur[CSTAT_AIM] = 0;
  aim(0, {4});
  play(0, harmless().word(ATKW_FORMULA, 0).word(ATKW_HIT_RULE, 6).word(62, 21).word(63, TAGEVENT_MISS));
  EXPECT_EQ(tag_is_on(21), 1);
  state.cstats[0].cur[CSTAT_AIM] = 100;

  // The effect step names an entry of the target list: a target that falls is
  // replaced, and the next hit goes to the new one.
  state.cstats[4].cur[CSTAT_HP] = 1;
  aim(0, {4});
  // The first hit kills slot 4, the start_dying hook hides it, and the list is chosen again with 5
  // in entry 0. The second hit reads entry 0 only then, so it lands on slot 5.
  play(0, Attack().word(ATKW_HIT_RULE, 3).bit(61).word(ATKW_PATTERN, 10).word(ATKW_HITS, 2).bit(49).word(ATKW_TARGET_SETTING, 4));
  EXPECT_EQ(state.cstats[4].cur[CSTAT_HP], 0);
  EXPECT_LT(state.cstats[5].cur[CSTAT_HP], 100);
  EXPECT_EQ(state.slots[0].targets[0], 5);
}

TEST_F(AnimScript, WaitsMotionAndBadSlots) {
  script({[] { push_wait(1); }, [] { push_show(12); }, [] { push_end(); }});
  play_attack(state);
  EXPECT_EQ(state.slots[12].visible, 0);
  play_attack(state);  // n = 1 resumes in the next tick
  EXPECT_EQ(state.slots[12].visible, 1);
  EXPECT_EQ(state.turn.curattack, -1);

  script({[] { push_wait(3); }, [] { push_show(13); }, [] { push_end(); }});
  for (int32_t tick = 0; tick < 3; ++tick) {
    play_attack(state);
    EXPECT_EQ(state.slots[13].visible, 0) << tick;
  }
  // A wait of n holds the script for n calls and resumes in call n + 1, here the fourth.
  play_attack(state);
  EXPECT_EQ(state.slots[13].visible, 1);

  state.slots[14].x = 0;
  // Slot 14 goes from 0 to 30 in three steps of 10. Slots 40 and -1 do not exist; showing or
  // hiding them must be passed over so that the script still reaches its end.
  script({[] { push_moveto(14, 30, 0, 3, 3); }, [] { push_waitmotion(); }, [] { push_show(14); },
          [] { push_moveto(15, 70, 20, 0, 0); }, [] { push_show(40); }, [] { push_hide(-1); }, [] { push_end(); }});
  int32_t ticks = 0;
  while (state.turn.curattack >= 0 && ticks < 20) {
    play_attack(state);
    animate_slots(state);
    ++ticks;
  }
  EXPECT_EQ(ticks, 4);  // three steps of motion, then the rest
  EXPECT_EQ(state.slots[14].x, 30);
  EXPECT_EQ(state.slots[14].visible, 1);
  EXPECT_EQ(state.slots[15].x, 70);  // no ticks: there at once
  EXPECT_EQ(state.slots[15].y, 20);
  EXPECT_EQ(valuestackdepth(), base);

  // Popping past the end of a script ends the attack.
  script({[] { push_show(16); }});
  play_attack(state);
  EXPECT_EQ(state.slots[16].visible, 1);
  EXPECT_EQ(state.turn.curattack, -1);
  EXPECT_EQ(valuestackdepth(), base);
}

TEST_F(AnimScript, SlotStepFramesDyingAndFleeing) {
  // A frame cycle without its -1 wraps.
  state.slots[12].visible = 1;
  state.frameseq[0] = {0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2};
  // The cycle has 12 entries, so 11 is the last valid counter and the step after it must return to
  // 0 rather than read past the array.
  state.seqcounter[0] = 10;
  animate_slots(state);
  EXPECT_EQ(state.seqcounter[0], 11);
  animate_slots(state);
  EXPECT_EQ(state.seqcounter[0], 0);
  EXPECT_EQ(state.slots[12].frame, 0);
  // Every enemy slot dissolves; a fleeing one runs off to the left.
  for (int32_t s : {4, 9, 11}) state.slots[s].dying = 2;
  state.slots[9].fleeing = 1;
  state.slots[9].x = 100;
  state.slots[0].dying = 5;
  // Two steps bring a dying count of 2 to 0, which hides the enemy, and move the fleeing one 10
  // pixels left each, from 100 to 80. A hero's count does not run down: slot 0 keeps its 5 and
  // shows frame 7.
  animate_slots(state);
  animate_slots(state);
  for (int32_t s : {4, 9, 11}) {
    EXPECT_EQ(state.slots[s].dying, 0) << s;
    EXPECT_EQ(state.slots[s].visible, 0) << s;
  }
  EXPECT_EQ(state.slots[9].x, 80);
  EXPECT_EQ(state.slots[9].flip, 1);
  EXPECT_EQ(state.slots[0].frame, 7);
  EXPECT_EQ(state.slots[0].dying, 5);
}

TEST_F(AnimScript, JumpingAwayHidesTheHeroAndLandingShowsItAgain) {
  aim(0, {4});
  play(0, harmless().word(ATKW_PATTERN, 0).word(ATKW_ANIMATION, 4));
  EXPECT_EQ(state.slots[0].visible, 0);
  EXPECT_EQ(state.slots[0].z, 200);
  aim(0, {4});
  // Landing starts from what the jump left behind, a hidden hero at height 200, so the two attacks
  // must play in this order.
  play(0, harmless().word(ATKW_PATTERN, 0).word(ATKW_ANIMATION, 5));
  EXPECT_EQ(state.slots[0].visible, 1);
  EXPECT_EQ(state.slots[0].z, 0);
  EXPECT_EQ(state.slots[0].x, state.slots[0].homex);
  EXPECT_EQ(state.slots[0].y, state.slots[0].homey);
}

TEST_F(AnimScript, TargetsChosenAgainPassOverTheFallen) {
  // The real dying routine: a fallen enemy stays shown while it dissolves.
  BattleRuleHooks hooks;
  // start_dying is left unset, which drops the hook from SetUp. The fallen enemy then stays
  // visible, so visibility alone cannot tell the targeting that it is out.
  hooks.end_check = [](BattleState&, int32_t) {};
  set_battle_rule_hooks(hooks);
  const Attack kills = Attack().word(ATKW_HIT_RULE, 3).bit(61).word(ATKW_PATTERN, 10).bit(49);
  struct Case {
    const char* what;
    Attack attack;
    std::vector<int32_t> aimed;
    std::vector<int32_t> wanttargets;  // the list after the death
    std::vector<int32_t> wanthit;      // enemies that lost HP besides the first
  };
  // In the second case the death of slot 4 turns the list 4, 5, 6 into 5, 6. The next effect step
  // names entry 1, which is now 6, and the last names entry 2, now empty, so slot 5 is not hit.
  const Case cases[] = {
      {"a two-hit attack whose first hit kills reaches the standing enemy",
       Attack(kills).word(ATKW_HITS, 2).word(ATKW_TARGET_SETTING, 0), {4}, {5}, {5}},
      {"an attack on all whose first target dies reaches what its new targets name",
       Attack(kills).word(ATKW_HITS, 1).word(ATKW_TARGET_SETTING, 1), {4, 5, 6}, {5, 6}, {6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int32_t s : {4, 5, 6}) {
      state.cstats[s].cur[CSTAT_HP] = 100;
      state.slots[s].visible = 1;
      state.slots[s].dying = 0;
    }
    state.cstats[4].cur[CSTAT_HP] = 1;
    CombatantSlot& hero = state.slots[0];
    hero.targets.fill(-1);
    std::copy(c.aimed.begin(), c.aimed.end(), hero.targets.begin());
    play(0, c.attack);
    EXPECT_EQ(state.cstats[4].cur[CSTAT_HP], 0);
    EXPECT_GT(state.slots[4].dying, 0) << "still dissolving, so still shown";
    std::vector<int32_t> targets;
    for (int32_t t : hero.targets)
      if (t >= 0) targets.push_back(t);
    EXPECT_EQ(targets, c.wanttargets);
    for (int32_t s : {5, 6}) {
      const bool hit = std::find(c.wanthit.begin(), c.wanthit.end(), s) != c.wanthit.end();
      EXPECT_EQ(state.cstats[s].cur[CSTAT_HP] < 100, hit) << "slot " << s;
    }
  }

  // An attack on allies and fallen heroes keeps the fallen among its new targets.
  heroes[1] = 1;
  state.slots[1].dying = 1;
  state.cstats[1].cur[CSTAT_HP] = 0;
  // Aimed in the order 1, 0 but expected as 0, 1, so the check passes only if the list was really
  // chosen again.
  aim(0, {1, 0});
  play(0, harmless().word(ATKW_TARGET_CLASS, 4).word(ATKW_TARGET_SETTING, 1));
  EXPECT_EQ(state.slots[0].targets[0], 0);
  EXPECT_EQ(state.slots[0].targets[1], 1);
  heroes[1] = 0;
}

TEST_F(AnimScript, ADroppedActionSpendsNeitherItsItemNorItsLevelCharge) {
  state.attackcache[2] = Attack().words;  // the hero's queued item attack
  struct Case {
    const char* what;
    std::function<void()> drop;
  };
  const Case cases[] = {
      // The meter scan has made the queued action the attack being built.
      {"the builder finds its costs no longer hold",
       [this] {
         // The test clears queued itself, standing in for the meter scan, because play starts
         // directly at the build.
         state.slots[0].queued = 0;
         aim(0, {4});
         // The cost of 999 MP is far above the hero's 20, so the action is dropped before any
         // effect step could pay for the item or the charge.
         play(0, Attack().word(ATKW_MP_COST, 999).bit2(17).word(ATKW_PATTERN, 10).word(ATKW_HITS, 1));
       }},
      {"the builder finds no target left",
       [this] {
         state.slots[0].queued = 0;
         aim(0, {});
         play(0, harmless());
       }},
      {"the hero runs away",
       [this] {
         state.runcounter = 5;
         // controls is global, so the key is held down for this one call only.
         controls[CTL_CANCEL2] = 1;
         battle_run_away(state);
         controls[CTL_CANCEL2] = 0;
         state.runcounter = 0;
         state.fleeing = 0;
       }},
      {"an enemy's cancelling attack hits it",
       [this] {
         aim(4, {0});
         // The hero's queued attack 2 lacks bit2(13), so it can be cancelled.
         play(4, harmless().bit2(12));
       }},
      {"the hero falls",
       [this] {
         state.cstats[0].cur[CSTAT_HP] = 0;
         combatant_defeated(state, 0, -1);
         // The hero is put back on its feet by hand, since the hook from SetUp has hidden it and
         // it must act again below.
         state.cstats[0].cur[CSTAT_HP] = 100;
         state.slots[0].visible = 1;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    inventory[3] = InventorySlot{-1, 2, 2};
    lmp[0][1] = 3;
    CombatantSlot& hero = state.slots[0];
    hero.queued = 3;
    hero.iteminuse = 3;
    // Charge marker 2 stands for lmp[0][1], the count set to 3 above.
    state.levelmpuse[0] = 2;
    c.drop();
    EXPECT_EQ(hero.queued, 0);
    // The hero's next action is an ordinary attack.
    hero.tookeffect = 0;
    aim(0, {4});
    play(0, harmless());
    EXPECT_EQ(hero.tookeffect, 1) << "the attack is not cancelled";
    // A marker left behind by the dropped action would be charged to this ordinary attack, giving
    // 1 item and 2 charges instead of 2 and 3.
    EXPECT_EQ(inventory[3].count, 2);
    EXPECT_EQ(lmp[0][1], 3);
    EXPECT_EQ(hero.iteminuse, -1);
    EXPECT_EQ(state.levelmpuse[0], 0);
  }
}
