// The end check's rules for who must fall before a battle is won, the enemies
// that appear when one dies to an attack without an element, the one item an
// enemy leaves of its two chances, the rare item of a theft, the experience
// shared among the standing heroes, and no turn handed out once the battle
// has been decided.
#include <gtest/gtest.h>

#include "battle/battle.h"
#include "battle/death.h"
#include "battle/setup.h"
#include "engine/util.h"
#include "engine/valuestack.h"
#include "gamedata/items.h"
#include "state/inventory.h"
#include "state/playstate.h"
#include "tests/battle/battlefixture.h"

namespace {

using battletest::flag_bit;
using battletest::item_named;
using battletest::LEADER, battletest::NEEDSLEADER, battletest::NOTHEROTARGET, battletest::NOTNEEDED;

using battletest::place;

// Formations.
constexpr int32_t TWO_LEADERS = 0;  // Boss, Boss, Imp (needs a leader), Slime
constexpr int32_t BYSTANDERS = 1;   // Slime, Moth (not needed), Wisp (no target of heroes)
constexpr int32_t BUDS = 2;         // Bud (a Slime appears on a death without element), Slime
constexpr int32_t NO_LEADER = 3;    // Slime, Slime

}  // namespace

// Every test calls start with one of the formation numbers above. Formation slot k fights in
// combatant slot 4 + k, so kill(4) fells the first enemy placed and kill(5) the second. The heroes
// hold slots 0 to 3.
class Rewards : public FormationTest {
 protected:
  void SetUp() override {
    FormationTest::SetUp();
    fixture::GameSpec desc = base_game();
    using battletest::enemy;
    // The first number is the HP and the ninth the speed, so each enemy here has 10 of both.
    const std::array<int, 12> weak = {10, 0, 0, 0, 0, 0, 0, 0, 10, 0, 0, 0};
    // The order matters: formations name an enemy by its place in this list plus one, as 0 marks
    // an empty entry. The Slime is therefore 1, the Boss 2 and the Bud 6.
    desc.enemies = {
        enemy("Slime", weak, {{ENEMYW_GOLD, 5}, {ENEMYW_EXP, 7}}),
        enemy("Boss", weak, {{77, flag_bit(LEADER)}}),
        enemy("Imp", weak, {{77, flag_bit(NEEDSLEADER)}}),
        enemy("Moth", weak, {{77, flag_bit(NOTNEEDED)}}),
        enemy("Wisp", weak, {{77, flag_bit(NOTHEROTARGET)}}),
        enemy("Bud", weak, {{ENEMYW_SPAWN_ON_NONELEMENTAL_DEATH, 1}, {ENEMYW_SPAWN_COUNT, 2}}),
    };
    desc.items = {item_named("Herb"), item_named("Gem"), item_named("Pearl")};
    fixture::WordRecord leaders(40, 0), bystanders(40, 0), buds(40, 0), noleader(40, 0);
    // The arguments after the record are the formation slot, the enemy's number plus one, and its
    // x and y.
    place(leaders, 0, 2, 10, 50);
    place(leaders, 1, 2, 50, 50);
    place(leaders, 2, 3, 90, 50);
    place(leaders, 3, 1, 130, 50);
    place(bystanders, 0, 1, 10, 50);
    place(bystanders, 1, 4, 50, 50);
    place(bystanders, 2, 5, 90, 50);
    place(buds, 0, 6, 10, 50);
    place(buds, 1, 1, 50, 50);
    place(noleader, 0, 1, 10, 50);
    place(noleader, 1, 1, 50, 50);
    desc.formations = {leaders, bystanders, buds, noleader};
    // Attack 0 keeps all its words at zero, so it serves as the plain attack that does not stop a
    // spawn.
    desc.attacks.assign(3, fixture::WordRecord(ATTACK_DT6_WORDS + 61, 0));
    desc.attacks[1][ATKW_BITS] = 1 << 4;  // steals
    desc.attacks[2][ATKW_BITS2] = 1 << 15;  // no enemy appears on a death by it
    use_game(desc);
    heroes = {};
    for (int32_t h = 0; h < 4; ++h) {
      heroes[h] = 1;
      names[h] = "Ann";
      stats[h][STAT_CUR][STAT_HP] = stats[h][STAT_MAX][STAT_HP] = 100;
      exlev[h] = {0, 100000};
    }
    empty_inventory(inventory);
    partymoney = 0;
    // A fixed seed repeats the same rolls in each run. The item and theft cases use only chances
    // of 0 and 100, so their counts do not hang on the seed.
    seed_random(11);
  }

  bool stands(int32_t slot) const { return state.cstats[slot].cur[CSTAT_HP] > 0; }
};

// In TWO_LEADERS the Bosses hold slots 4 and 5, the Imp slot 6 and the Slime slot 7. The Imp must
// outlive the first Boss and fall in the very check that finds the second one gone. The -1 given
// to end_check means that no attack led to the check.
TEST_F(Rewards, ADependantStandsWhileAnyLeaderDoesAndOthersNeverNeedOne) {
  start(NO_LEADER);
  end_check(state, -1);
  EXPECT_TRUE(stands(4) && stands(5)) << "enemies that need no leader stand without one";
  EXPECT_EQ(state.turn.endstate, 0);

  start(TWO_LEADERS);
  end_check(state, -1);
  EXPECT_TRUE(stands(6));
  kill(4);
  end_check(state, -1);
  EXPECT_TRUE(stands(6)) << "the second leader still stands";
  EXPECT_TRUE(stands(7));
  kill(5);
  end_check(state, -1);
  EXPECT_FALSE(stands(6)) << "the last leader fell";
  EXPECT_TRUE(stands(7)) << "the Slime needs no leader";
  EXPECT_EQ(state.formation[4 * 2], 0) << "the dependant was defeated in the same check";
  EXPECT_EQ(state.turn.endstate, 0);
}

// The Slime is in slot 4, the Moth in 5 and the Wisp in 6. An end state of 0 means the battle goes
// on and 1 that it is won, so the Slime alone decides the result here.
TEST_F(Rewards, WonWhenEveryEnemyLeftIsNotNeededOrNoTargetOfHeroes) {
  struct Case {
    const char* what;
    std::vector<int32_t> killed;
    int32_t wantend;
  };
  const Case cases[] = {
      {"all three stand", {}, 0},
      {"the Slime stands", {5, 6}, 0},
      {"the Moth (not needed) and the Wisp (no target) stand", {4}, 1},
      {"only the Moth stands", {4, 6}, 1},
      {"only the Wisp stands", {4, 5}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts the formation afresh, since the kills and the end state of the case before
    // would otherwise carry over.
    start(BYSTANDERS);
    for (int32_t s : c.killed) kill(s);
    end_check(state, -1);
    EXPECT_EQ(state.turn.endstate, c.wantend);
  }
}

TEST_F(Rewards, AnAttackWithoutElementMakesTheBudSpawn) {
  struct Case {
    const char* what;
    int32_t nonelemental, attack;
    int32_t wantspawned;
  };
  const Case cases[] = {
      {"no element", -1, 0, 2},
      {"an elemental attack", 0, 0, 0},
      {"no attack (a status pulse) goes by the last attack's flags", -1, -1, 2},
      {"an attack that stops spawning on death", -1, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start(BUDS);
    // A value of -1 is true here: the last attack had no element. It is set after start and before
    // end_check, which reads it when it finds the Bud fallen.
    state.turn.nonelemental = c.nonelemental;
    kill(4);
    end_check(state, c.attack);
    int32_t spawned = 0;
    // Counting begins at formation slot 2 because slot 1 holds a Slime from the outset, which
    // would pass for a spawned one. The Bud's spawn word is 1, the Slime's number plus one, and
    // its count is 2, so entries 2 and 3 become 1.
    for (int32_t k = 2; k < ENEMY_SLOTS; ++k) spawned += state.formation[4 * k] == 1 ? 1 : 0;
    EXPECT_EQ(spawned, c.wantspawned);
    EXPECT_EQ(state.enemies[0][ENEMYW_SPAWN_ON_NONELEMENTAL_DEATH], c.wantspawned > 0 ? 0 : 1)
        << "the word is spent only by a spawn";
  }
  // The plain Slime of the same formation has no spawn word: nothing appears.
  start(BUDS);
  state.turn.nonelemental = -1;
  kill(5);
  end_check(state, -1);
  // Only the fallen Slime's entry has been emptied ahead of the unused ones. The Bud still holds
  // entry 0, so the first free entry is 1.
  EXPECT_EQ(free_formation_slot(state), 1);
  EXPECT_EQ(state.formation[4 * 2], 0);
}

TEST_F(Rewards, AnEnemyLeavesAtMostOneItemOfItsTwoChances) {
  struct Case {
    const char* what;
    int32_t chance, rarechance;
    int32_t wantherb, wantgem;  // of 200 defeats
  };
  const Case cases[] = {
      {"sure first chance: never the second item", 100, 100, 200, 0},
      {"no first chance: always the second item", 0, 100, 0, 200},
      {"no chance at all", 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start(NO_LEADER);
    auto& row = state.enemies[0];
    // The four words are the first item, its chance in percent, the second item and its chance.
    // They are changed in the battle's own row for formation slot 0, not in the game's enemy data.
    row[ENEMYW_ITEM] = 0;
    row[ENEMYW_ITEM + 1] = c.chance;
    row[ENEMYW_ITEM + 2] = 1;
    row[ENEMYW_ITEM + 3] = c.rarechance;
    int32_t herbs = 0, gems = 0;
    for (int32_t n = 0; n < 200; ++n) {
      // The loot is cleared and the Slime put back into its entry before each defeat, so that
      // every round counts one defeat of a present enemy and nothing twice.
      state.loot = {};
      state.formation[0] = 1;
      defeat_enemy(state, 4, -1);
      for (const LootEntry& entry : state.loot.items) {
        if (entry.count == 0) continue;
        (entry.item == 0 ? herbs : gems) += entry.count;
      }
    }
    EXPECT_EQ(herbs, c.wantherb);
    EXPECT_EQ(gems, c.wantgem);
  }
}

// A roll returns the number of the stolen item plus one: item 0 gives 1 and the rare item 2 gives
// 3. That leaves 0 free to mean that nothing was taken.
TEST_F(Rewards, TheRareItemIsStolenOnlyWhenTheFirstChanceFails) {
  struct Case {
    const char* what;
    int32_t chance, rarechance;
    int32_t wantgot;  // item id + 1 on every roll, 0 never
  };
  const Case cases[] = {
      {"sure item", 100, 100, 1},
      {"the rare item", 0, 100, 3},
      {"neither", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int32_t n = 0; n < 200; ++n) ASSERT_EQ(steal_roll(0, c.chance, 2, c.rarechance), c.wantgot);
  }
  // A successful roll also puts the item into the inventory, whose count takes the item's number
  // plus one as well. The 200 rolls of the first case give 200 Herbs and those of the second 200
  // Pearls.
  EXPECT_EQ(count_inventory_item(1), 200);
  EXPECT_EQ(count_inventory_item(3), 200);

  // Through a thief's attack: the caption names the rare item.
  start(NO_LEADER);
  auto& row = state.enemies[0];
  // The enemy must first be marked as one that can be stolen from. With a first chance of 0 and a
  // rare chance of 100, hero 0 is sure to get item 2, the Pearl.
  row[ENEMYW_STEAL] = 1;
  row[ENEMYW_STEAL_ITEM] = 0;
  row[ENEMYW_STEAL_ITEM + 1] = 0;
  row[ENEMYW_STEAL_ITEM + 2] = 2;
  row[ENEMYW_STEAL_ITEM + 3] = 100;
  EXPECT_EQ(attempt_steal(state, 0, 4, battle_attack(state, 1)), -1);
  EXPECT_EQ(state.caption.text, "Stole Pearl");
}

TEST_F(Rewards, ExperienceIsSharedAmongTheStandingHeroesRoundedToEven) {
  struct Case {
    int32_t standing, experience, wantshare;
  };
  const Case cases[] = {
      {2, 101, 50},  // 50.5
      {2, 103, 52},  // 51.5
      {3, 100, 33},  // 33.3
      {3, 101, 34},  // 33.7
      {4, 6, 2},     // 1.5
      {1, 7, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.experience << " among " << c.standing);
    // The first c.standing heroes live and the rest have no HP. Experience goes back to 0 for each
    // case, so that exlev[h][0] afterwards is the share itself.
    for (int32_t h = 0; h < 4; ++h) {
      stats[h][STAT_CUR][STAT_HP] = h < c.standing ? 100 : 0;
      exlev[h] = {0, 100000};
    }
    start(NO_LEADER);
    // The field goes in as the total and comes out as the share of one hero: 103 between two is
    // 51.5, and 52 is left in it. A fallen hero neither receives a share nor counts in the
    // division.
    state.loot.experience = c.experience;
    grant_victory_rewards(state, stats);
    EXPECT_EQ(state.loot.experience, c.wantshare);
    for (int32_t h = 0; h < 4; ++h) EXPECT_EQ(exlev[h][0], h < c.standing ? c.wantshare : 0) << "hero " << h;
  }
}

class DecidedBattle : public Rewards {
 protected:
  void SetUp() override {
    Rewards::SetUp();
    // The stack is made only while its capacity is negative, so later tests in the same run keep
    // the one already there.
    if (valuestack.capacity < 0) createvaluestack();
  }
};

TEST_F(DecidedBattle, NoHeroMenuOrEnemyChoiceOnceTheBattleIsWon) {
  battle_enter(state, BYSTANDERS, stats);
  kill(4);
  end_check(state, -1);
  ASSERT_EQ(state.turn.endstate, 1) << "only the Moth and the Wisp stand";
  int32_t defeated = 0;
  for (int32_t tick = 0; tick < 16; ++tick) {
    SCOPED_TRACE(tick);
    // Two heroes and the two remaining enemies are made ready before each tick. Without a ready
    // combatant on both sides the test would pass even if turns were still being handed out.
    for (int32_t s : {0, 1, 5, 6}) state.slots[s].ready = 1;
    // Nobody is marked by -1, because 0 is a hero's slot. Resetting both before the tick means
    // that any other value afterwards was handed out by that tick.
    state.turn.heromenu = state.turn.enemyturn = -1;
    // The battle must still be running after each of the 16 ticks; had it closed, the two checks
    // below would prove nothing.
    ASSERT_TRUE(battle_tick_body(state, stats, defeated));
    EXPECT_EQ(state.turn.heromenu, -1);
    EXPECT_EQ(state.turn.enemyturn, -1);
  }
  battle_exit(state, stats, defeated);
}
