// Death, stealing and rewards: the end check with its dependants, dying,
// target lists pruned of the fallen, enemies that appear on a death, the loot,
// stealing, the rewards and the victory display.
#include <gtest/gtest.h>

#include "battle/death.h"
#include "battle/setup.h"
#include "engine/input.h"
#include "engine/records.h"
#include "state/playstate.h"
#include "gamedata/items.h"
#include "state/inventory.h"
#include "tests/battle/battlefixture.h"
#include "tests/harness/logcheck.h"

namespace {

// Plays small staged battles and checks what follows when combatants fall or are robbed. The
// fixture builds a game with six formations, and a test picks one by index with start, fells
// combatants with kill and lets end_check carry out the consequences. Hero slots start at 0 and
// enemy slots at 4, so formation place k is combatant slot k + 4. The party, inventory and money
// are globals that the fixture sets before each test. The counter here lies at file level because
// the captureless hook that raises it can reach no local variable.
int32_t enemy_loads = 0;

using battletest::flag_bit;
using battletest::item_named;
using battletest::place;
using battletest::LEADER, battletest::NEEDSLEADER, battletest::FLEES, battletest::NOTHEROTARGET, battletest::NOTNEEDED;

}  // namespace

// Numbering differs by one between tables. Places in a formation and the spawn words hold the
// enemy's index plus 1, with 0 for none, so the Phoenix at index 10 is written as 11. Item words
// in enemy records and loot count from 0, while inventory lookups count from 1, so the Herb is
// item 0 there and 1 here.
class Death : public FormationTest {
 protected:
  void SetUp() override {
    FormationTest::SetUp();
    fixture::GameSpec desc = base_game();
    using battletest::enemy;
    // The first entry is the HP, so these enemies appear with 10; the Phoenix further down has 0
    // there instead.
    const std::array<int, 12> weak = {10, 0, 0, 0, 0, 0, 0, 0, 10, 0, 0, 0};
    desc.enemies = {
        // 0 Slime: gold, experience and a sure drop of the Herb.
        enemy("Slime", weak, {{ENEMYW_GOLD, 5}, {ENEMYW_EXP, 7}, {ENEMYW_ITEM, 0}, {ENEMYW_ITEM + 1, 100}}),
        enemy("Boss", weak, {{77, flag_bit(LEADER)}, {ENEMYW_GOLD, 30000}}),
        enemy("Imp", weak, {{77, flag_bit(NEEDSLEADER)}}),
        // 3 Egg: three Slimes hatch when it dies.
        enemy("Egg", weak, {{ENEMYW_SPAWN_ON_DEATH, 1}, {ENEMYW_SPAWN_COUNT, 3}}),
        enemy("Rat", weak, {{77, flag_bit(FLEES)}, {ENEMYW_DISSOLVE_TICKS, 9}}),
        enemy("Wisp", weak, {{77, flag_bit(NOTHEROTARGET)}}),
        enemy("Moth", weak, {{77, flag_bit(NOTNEEDED)}}),
        // 7 Thief's mark: steal once (word 17 = 0) the Herb, sure.
        enemy("Mark", weak, {{ENEMYW_STEAL, 0}, {ENEMYW_STEAL_ITEM, 0}, {ENEMYW_STEAL_ITEM + 1, 100}}),
        enemy("Miser", weak, {{ENEMYW_STEAL, -1}, {ENEMYW_STEAL_ITEM + 1, 100}}),
        enemy("Rich", weak, {{ENEMYW_STEAL, 1}, {ENEMYW_STEAL_ITEM, 1}, {ENEMYW_STEAL_ITEM + 1, 100}}),
        // 10 Phoenix: appears with no HP and brings eight of itself back on death.
        enemy("Phoenix", {0, 0, 0, 0, 0, 0, 0, 0, 10, 0, 0, 0},
              {{ENEMYW_SPAWN_ON_DEATH, 11}, {ENEMYW_SPAWN_ON_NONELEMENTAL_DEATH, 11}, {ENEMYW_SPAWN_COUNT, 8}}),
        // 11 Pyre: eight Phoenixes rise from it.
        enemy("Pyre", weak, {{ENEMYW_SPAWN_ON_DEATH, 11}, {ENEMYW_SPAWN_COUNT, 8}}),
        // 12 Hoarder: sure drops and steals of items the game does not have.
        enemy("Hoarder", weak, {{ENEMYW_ITEM, 40}, {ENEMYW_ITEM + 1, 100}, {ENEMYW_STEAL, 1},
                                {ENEMYW_STEAL_ITEM, 40}, {ENEMYW_STEAL_ITEM + 1, 100}}),
    };
    // Just items 0 and 1 exist, which puts the Hoarder's item 40 out of range.
    desc.items = {item_named("Herb"), item_named("Gem")};
    // By index for start: 0 is the Boss with two Imps; 1 the Egg with five Slimes, leaving two
    // places free; 2 a Slime, Wisp, Moth and Rat in slots 4 to 7; 3 the Mark, Miser and Rich. The
    // Pyre and the Hoarder stand alone in 4 and 5.
    fixture::WordRecord leaderf(40, 0), eggf(40, 0), mixedf(40, 0), stealf(40, 0);
    place(leaderf, 0, 2, 10, 50);
    place(leaderf, 1, 3, 50, 50);
    place(leaderf, 2, 3, 90, 50);
    place(eggf, 0, 4, 10, 50);
    place(eggf, 1, 1, 40, 50);
    place(eggf, 2, 1, 70, 50);
    place(eggf, 3, 1, 100, 50);
    place(eggf, 4, 1, 130, 50);
    place(eggf, 5, 1, 160, 50);
    place(mixedf, 0, 1, 10, 50);
    place(mixedf, 1, 6, 40, 50);
    place(mixedf, 2, 7, 70, 50);
    place(mixedf, 3, 5, 100, 50);
    place(stealf, 0, 8, 10, 50);
    place(stealf, 1, 9, 40, 50);
    place(stealf, 2, 10, 70, 50);
    fixture::WordRecord pyref(40, 0), hoardf(40, 0);
    place(pyref, 0, 12, 10, 50);
    place(hoardf, 0, 13, 10, 50);
    desc.formations = {leaderf, eggf, mixedf, stealf, pyref, hoardf};
    desc.attacks.assign(2, fixture::WordRecord(ATTACK_DT6_WORDS + 61, 0));
    // Attack 0 stays all zero, so it serves as the attack that does not steal.
    desc.attacks[1][ATKW_BITS] = 1 << 4;  // steals
    use_game(desc);
    heroes = {};
    heroes[0] = 1;
    names[0] = "Ann";
    stats[0][STAT_CUR][STAT_HP] = stats[0][STAT_MAX][STAT_HP] = 100;
    empty_inventory(inventory);
    partymoney = 0;
  }
};

// Just the Boss is killed; the two Imps must fall through their need of a leader. One end_check
// has to do both, since the battle is expected to be won right after it.
TEST_F(Death, KillingTheLeaderTakesItsDependantsInTheSameCheck) {
  start(0);
  ASSERT_EQ(state.turn.endstate, 0);
  kill(4);
  start_dying(state, 4);
  end_check(state, -1);
  // Each formation place takes four words, the first naming the enemy, so slot 6 is read from word
  // 4 * 2 = 8.
  for (int32_t s : {4, 5, 6}) {
    SCOPED_TRACE(s);
    EXPECT_EQ(state.cstats[s].cur[CSTAT_HP], 0);
    EXPECT_EQ(state.slots[s].visible, 0);
    EXPECT_EQ(state.slots[s].dying, 17);  // half of a small enemy's 34 pixels
    EXPECT_EQ(state.formation[4 * (s - 4)], 0);
  }
  EXPECT_EQ(state.turn.endstate, 1);
  EXPECT_EQ(state.loot.gold, 30000);
}

// An endstate of 0 means the battle goes on, 1 won and 2 lost. After the third kill the Wisp in
// slot 5 is the one enemy standing, and it does not hold up the victory.
TEST_F(Death, WonWhenOnlyUntargetableOrUnneededEnemiesStand_LostOverridesIt) {
  start(2);
  kill(4);
  kill(6);
  end_check(state, -1);
  EXPECT_EQ(state.turn.endstate, 0);  // the Rat stands
  kill(7);
  end_check(state, -1);
  EXPECT_EQ(state.turn.endstate, 1);  // the Wisp and the Moth need not fall
  // The state is already 1 here, so this shows that a later check still turns a victory into a
  // defeat once the last hero falls.
  kill(0);
  end_check(state, -1);
  EXPECT_EQ(state.turn.endstate, 2);
}

TEST_F(Death, DyingTimers) {
  start(2);
  struct Case { int32_t slot; int32_t dissolveticks, x; int32_t wantdying, wantfleeing; };
  // The Rat's case has a dissolve length of 9 and still wants 14: running off takes precedence
  // over the dissolve length, which in turn takes precedence over half the width.
  const Case cases[] = {
      {4, 0, 10, 17, 0},    // half the width
      {5, 5, 10, 5, 0},     // its own dissolve length
      {7, 9, 101, 14, 1},   // runs off: round((101 + 34) / 10) = round(13.5) = 14
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slot);
    state.slots[c.slot].dissolveticks = c.dissolveticks;
    state.slots[c.slot].x = c.x;
    // With 1 HP the first start_dying must leave the timer at 0; the same call after the kill then
    // sets it.
    state.cstats[c.slot].cur[CSTAT_HP] = 1;
    start_dying(state, c.slot);
    EXPECT_EQ(state.slots[c.slot].dying, 0) << "a living combatant does not fall";
    kill(c.slot);
    start_dying(state, c.slot);
    EXPECT_EQ(state.slots[c.slot].dying, c.wantdying);
    EXPECT_EQ(state.slots[c.slot].fleeing, c.wantfleeing);
  }
}

TEST_F(Death, TheFallenLeaveTargetListsAndTheCursor) {
  start(2);
  CombatantSlot& hero = state.slots[0];
  hero.targets.fill(-1);
  // The fallen slot 4 sits in the middle, so the check must close the gap and keep the order: 5,
  // 4, 6 becomes 5, 6 and then -1, which marks an empty entry.
  hero.targets[0] = 5;
  hero.targets[1] = 4;
  hero.targets[2] = 6;
  CombatantSlot& rat = state.slots[7];
  rat.targets.fill(-1);
  rat.targets[0] = 4;
  rat.maybedead[4] = -1;  // may target the fallen: keeps it
  state.turn.targetmode = 2;
  state.turn.targetcursor = 4;
  state.turn.candidates = {};
  // Slot 5 is left out of the candidates, so the cursor has to pass over it when it moves on from
  // 4 to 6.
  state.turn.candidates[4] = state.turn.candidates[6] = 1;
  state.turn.selected[4] = 1;
  kill(4);
  end_check(state, -1);
  EXPECT_EQ((std::vector<int32_t>(hero.targets.begin(), hero.targets.begin() + 3)), (std::vector<int32_t>{5, 6, -1}));
  EXPECT_EQ(rat.targets[0], 4);
  EXPECT_EQ(state.turn.candidates[4], 0);
  EXPECT_EQ(state.turn.selected[4], 0);
  EXPECT_EQ(state.turn.targetcursor, 6);
  EXPECT_EQ(state.turn.targetmode, 2);
  kill(6);
  end_check(state, -1);
  EXPECT_EQ(state.turn.targetmode, 0) << "no candidate left after the cursor";
}

// The hero is caught with its menu open, a target being picked and an attack queued, and all of it
// must be dropped. Poison rests at its maximum of 1000, so going from 900 back to 1000 means
// cured.
TEST_F(Death, AFallenHeroLosesItsMenuAndStatuses) {
  start(2);
  state.turn.heromenu = 0;
  state.turn.menumode = 1;
  state.turn.targetmode = 2;
  state.cstats[0].cur[CSTAT_POISON] = 900;
  state.slots[0].queued = 3;
  kill(0);
  end_check(state, -1);
  EXPECT_EQ(state.turn.heromenu, -1);
  EXPECT_EQ(state.turn.menumode, 0);
  EXPECT_EQ(state.slots[0].queued, 0);
  EXPECT_EQ(state.cstats[0].cur[CSTAT_POISON], 1000);
  EXPECT_EQ(state.turn.endstate, 2);
}

// The Egg asks for three Slimes but gets two, because its own place is released after the
// hatching.
TEST_F(Death, EnemiesHatchIntoFreeSlotsOnDeathUntilTheFormationIsFull) {
  start(1);
  kill(4);
  end_check(state, -1);
  // Two slots were free (6 and 7); the Egg's own slot is still taken while it dies.
  EXPECT_EQ(state.formation[4 * 6], 1);
  EXPECT_EQ(state.formation[4 * 7], 1);
  EXPECT_EQ(state.slots[10].visible, 1);
  EXPECT_EQ(state.cstats[11].cur[CSTAT_HP], 10);
  // The spawn word is cleared once used, so a later check does not hatch the same Egg again.
  EXPECT_EQ(state.enemies[0][ENEMYW_SPAWN_ON_DEATH], 0);
  EXPECT_EQ(state.formation[0], 0);
  EXPECT_EQ(free_formation_slot(state), 0);
}

// A Phoenix has no HP and calls up more of its kind as it falls, so without a limit on loads per
// death the chain would feed itself endlessly. The limit is the number of places free at the first
// death: eight less the Pyre's own makes 7.
TEST_F(Death, OneDeathLoadsNoMoreEnemiesThanTheFormationHadFree) {
  // Every Phoenix falls as it appears; the hook counts those loads.
  BattleRuleHooks hooks;
  // The hook counts and then passes on to the ordinary defeat_enemy, so each Phoenix really falls
  // and sets off its own spawns.
  hooks.defeat_enemy = [](BattleState& st, int32_t s) {
    ++enemy_loads;
    defeat_enemy(st, s, -1);
  };
  set_battle_rule_hooks(hooks);
  enemy_loads = 0;
  start(4);
  state.turn.nonelemental = -1;  // both death spawns apply
  const size_t mark = debuglog_mark();
  kill(4);
  end_check(state, -1);
  EXPECT_EQ(enemy_loads, 7) << "the seven slots free when the Pyre fell";
  EXPECT_EQ(count_logged_containing_since(mark, "are spent"), 1u);
  EXPECT_EQ(free_formation_slot(state), 0) << "every Phoenix is gone";
  EXPECT_EQ(state.turn.endstate, 1);

  // The next death is an event of its own, with a budget of its own.
  enemy_loads = 0;
  // Places a Phoenix by hand in place 2, which is slot 6. The other seven places are empty, so the
  // expected count is 7 again.
  state.formation[4 * 2] = 11;
  state.enemies[2] = state.enemies[0];
  // Written anew because the copied row may have had its spawn word used up by the first chain.
  state.enemies[2][ENEMYW_SPAWN_ON_DEATH] = 11;
  state.cstats[6].cur[CSTAT_HP] = 0;
  defeat_enemy(state, 6, -1);
  EXPECT_EQ(enemy_loads, 7);
}

// A bad item number must be logged and otherwise ignored, whether it comes from a theft, from
// either half of a steal roll or from the loot.
TEST_F(Death, ItemsTheGameDoesNotHaveAreNeitherLootNorStolen) {
  AttackRecord steal;
  read_attack_words(steal, 1);
  start(5);
  struct Case { const char* what; int32_t item; };
  const Case cases[] = {{"past the last item", 40}, {"negative", -3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t mark = debuglog_mark();
    state.enemies[0][ENEMYW_STEAL_ITEM] = c.item;
    EXPECT_EQ(attempt_steal(state, 0, 4, steal), 0);
    EXPECT_EQ(state.caption.text, "Cannot Steal ");
    EXPECT_EQ(state.enemies[0][ENEMYW_STEAL], 1);
    EXPECT_EQ(steal_roll(c.item, 100, 0, 0), 0);
    // The common item gets a chance of 0 and the rare one 100, so the roll is sure to reach the
    // rare item.
    EXPECT_EQ(steal_roll(0, 0, c.item, 100), 0) << "the rare item";
    // Three messages, one from attempt_steal and one from each steal_roll.
    EXPECT_EQ(count_logged_containing_since(mark, "invalid item " + std::to_string(c.item) + " "), 3u);
  }
  const size_t mark = debuglog_mark();
  kill(4);
  end_check(state, -1);
  EXPECT_EQ(state.turn.endstate, 1);
  EXPECT_EQ(state.loot.items[0].count, 0);
  EXPECT_EQ(count_logged_containing_since(mark, "loot of enemy slot 4: invalid item 40 "), 1u);
  for (const InventorySlot& slot : inventory) EXPECT_EQ(slot.used, 0);
  // The roll returns the item number plus 1, leaving 0 free to mean nothing stolen, and puts the
  // item into the inventory itself.
  EXPECT_EQ(steal_roll(1, 100, 0, 0), 2) << "a known item is still stolen";
  EXPECT_EQ(count_inventory_item(2), 1);
}

TEST_F(Death, LootCapsAndSharedEntries) {
  start(1);
  // Four of the five Slimes fall: 4 * 5 = 20 gold and 4 * 7 = 28 experience. The Egg stays up, so
  // nothing hatches to disturb the sums.
  for (int32_t s = 5; s <= 8; ++s) kill(s);
  end_check(state, -1);
  EXPECT_EQ(state.loot.gold, 20);
  EXPECT_EQ(state.loot.experience, 28);
  EXPECT_EQ(state.loot.items[0].item, 0);
  EXPECT_EQ(state.loot.items[0].count, 4);  // one entry for the same item
  EXPECT_EQ(state.loot.items[1].count, 0);

  // One below the cap, so the last Slime's 5 gold would overshoot by 4 and must be cut off.
  // Experience starts at its cap and may not move.
  state.loot.gold = LOOT_GOLD_CAP - 1;
  state.loot.experience = LOOT_EXP_CAP;
  kill(9);
  end_check(state, -1);
  EXPECT_EQ(state.loot.gold, LOOT_GOLD_CAP);
  EXPECT_EQ(state.loot.experience, LOOT_EXP_CAP);
  EXPECT_EQ(state.loot.items[0].count, 5);
}

TEST_F(Death, StealingOnceAlwaysOrNever) {
  start(3);
  AttackRecord steal;
  read_attack_words(steal, 1);
  AttackRecord plain;
  read_attack_words(plain, 0);
  // A theft that succeeds returns -1 and any other outcome 0. The Mark can be robbed once, the
  // Miser never despite its chance of 100, and Rich again and again.
  struct Case { int32_t target; const char* caption1; int32_t first, second; };
  const Case cases[] = {
      {4, "Stole Herb", -1, 0},
      {5, "Has Nothing", 0, 0},
      {6, "Stole Gem", -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    // The two refused attempts come first on purpose: had either taken the Mark's single Herb, the
    // real attempt below would find nothing and return 0.
    EXPECT_EQ(attempt_steal(state, 0, c.target, plain), 0) << "not a stealing attack";
    EXPECT_EQ(attempt_steal(state, 4, c.target, steal), 0) << "enemies do not steal";
    EXPECT_EQ(attempt_steal(state, 0, c.target, steal), c.first);
    EXPECT_EQ(state.caption.text, c.caption1);
    EXPECT_EQ(state.caption.timer, 40);
    EXPECT_EQ(attempt_steal(state, 0, c.target, steal), c.second);
  }
  EXPECT_EQ(count_inventory_item(1), 1);
  EXPECT_EQ(count_inventory_item(2), 2);
  EXPECT_EQ(state.caption.text, "Stole Gem");
  // Makes the Mark robbable again but with no chance of success, which gives a different caption
  // from an enemy that has nothing.
  state.enemies[0][ENEMYW_STEAL] = 0;
  state.enemies[0][ENEMYW_STEAL_ITEM + 1] = 0;
  attempt_steal(state, 0, 4, steal);
  EXPECT_EQ(state.caption.text, "Cannot Steal ");
}

TEST_F(Death, RewardsShareTheExperienceAndCapTheMoney) {
  heroes[1] = 1;
  heroes[2] = 1;
  names[1] = "Bob";
  stats[1] = stats[0];
  stats[2] = stats[0];
  // The third hero is down, so 101 experience is split between two, and that hero gains none.
  stats[2][STAT_CUR][STAT_HP] = 0;
  for (auto& exp : exlev) exp = {0, 1000};
  start(2);
  state.loot.experience = 101;
  state.loot.gold = 40;
  partymoney = 999999990;
  grant_victory_rewards(state, stats);
  // The loot's total is overwritten with the share of each living hero.
  EXPECT_EQ(state.loot.experience, 50);  // round(50.5) to even
  EXPECT_EQ(exlev[0][0], 50);
  EXPECT_EQ(exlev[1][0], 50);
  EXPECT_EQ(exlev[2][0], 0);
  // The sum would be 999999990 + 40 = 1000000030, which the cap cuts down.
  EXPECT_EQ(partymoney, LOOT_GOLD_CAP);
  EXPECT_EQ(state.victory.state, VICTORY_GOLD_EXP);

  // Money above the reward cap, from elsewhere, is never taken away.
  partymoney = 1500000000;
  state.loot.gold = 7;
  grant_victory_rewards(state, stats);
  EXPECT_EQ(partymoney, 1500000000);
}

// Each tick is one frame of the display. Most pages wait for the key, and after a spell or item
// line is dismissed a further tick without the key brings up the next line or page.
TEST_F(Death, VictoryDisplayStepsThroughGoldLevelsSpellsAndItems) {
  start(2);
  state.loot = {};
  state.loot.gold = 12;
  state.loot.items[0] = {0, 2};
  state.loot.items[1] = {1, 1};
  stats[0][STAT_MAX][STAT_LEVEL] = 2;
  // Spell entries hold the attack number plus 1, so 2 stands for attack 1.
  spell[0][1][4] = 2;  // list 1 entry 4 holds attack 1
  // The bits run through the lists in one row, so entry 4 of list 1 comes after all of list 0.
  setbit(newspellbits, 0, 1 * SPELLS_PER_LIST + 4, 1);
  state.victory.state = VICTORY_GOLD_EXP;
  auto tick = [&](bool key) {
    controls[CTL_USE] = key ? 3 : 0;
    victory_display(state, stats);
  };
  tick(false);
  EXPECT_EQ(state.victory.state, VICTORY_GOLD_EXP);
  EXPECT_EQ(state.victory.showbox, 1);
  tick(true);
  EXPECT_EQ(state.victory.state, VICTORY_LEVELS);
  tick(true);
  EXPECT_EQ(state.victory.state, VICTORY_SPELLS);
  tick(false);
  EXPECT_EQ(state.victory.text, "Ann learned ");  // the attack has no name
  tick(false);
  EXPECT_EQ(state.victory.showlearn, 1) << "the line stays until a key";
  tick(true);
  // No second new spell is marked, so this tick moves on to the items.
  tick(false);
  EXPECT_EQ(state.victory.state, VICTORY_ITEMS);
  tick(false);
  EXPECT_EQ(state.victory.text, "Herb");
  // Both Herbs enter the inventory as their line appears, before any key; the repeated tick below
  // must not add them again.
  EXPECT_EQ(count_inventory_item(1), 2);
  tick(false);
  EXPECT_EQ(count_inventory_item(1), 2) << "added once";
  tick(true);
  tick(false);
  EXPECT_EQ(state.victory.text, "Gem");
  tick(true);
  tick(false);
  EXPECT_EQ(state.victory.state, VICTORY_LEAVING);
  EXPECT_EQ(count_inventory_item(2), 1);
}
