// Enemy choices: the list by the enemy's state and its fallbacks, the tries of
// a muted enemy, a lost turn, the queued attack, and help called when alone.
#include <gtest/gtest.h>

#include <string>

#include "battle/damage.h"
#include "battle/enemychoice.h"
#include "battle/setup.h"
#include "engine/util.h"
#include "tests/battle/battlefixture.h"

namespace {

using battletest::Attack;

constexpr int32_t E = 5;  // the choosing enemy, formation slot 1

}  // namespace

// One hero in slot 0, a second enemy in slot 4 and the choosing enemy E share the battle. Slot 4
// decides whether E counts as alone: the tests hide it to get that state.
class EnemyChoice : public BattleGameTest {
 protected:
  void SetUp() override {
    BattleGameTest::SetUp();
    seed_random(2);
    init_battle_combatants(state);
    heroes[0] = 1;
    // Maximum HP of 100 lets the tests read current HP as a percentage, so a fifth is 20. The 10
    // MP cannot pay for attack 6.
    for (int32_t s : {0, 4, E}) {
      state.slots[s].visible = 1;
      state.cstats[s].cur[CSTAT_HP] = state.cstats[s].max[CSTAT_HP] = 100;
      state.cstats[s].cur[CSTAT_MP] = 10;
    }
    // A formation entry takes four words and its first word is the enemy's number plus one, so
    // words 0 and 4 put enemy 0 into formation slots 0 and 1.
    state.formation[0] = state.formation[4] = 1;
    state.slots[E].ready = -1;
    state.meter[E] = 1000;
    state.turn.enemyturn = E;
    // Attacks 0..5: plain ones with delays 0..5; 6 costs 50 MP; 7 unusable while muted.
    for (int32_t a = 0; a < 6; ++a) state.attackcache[a] = Attack().word(ATKW_DELAY, a).words;
    state.attackcache[6] = Attack().word(8, 50).words;
    state.attackcache[7] = Attack().bit2(0).words;
  }

  // Fills the three attack lists, which lie one after the other in the enemy's record, five words
  // each. An entry holds the attack's number plus one and 0 leaves it empty.
  void lists(std::array<int32_t, 5> normal, std::array<int32_t, 5> weak, std::array<int32_t, 5> alone) {
    auto& row = state.enemies[E - FIRST_ENEMY_SLOT];
    for (int32_t i = 0; i < 5; ++i) {
      row[ENEMYW_ATTACK_LISTS + i] = normal[i];
      row[ENEMYW_ATTACK_LISTS + 5 + i] = weak[i];
      row[ENEMYW_ATTACK_LISTS + 10 + i] = alone[i];
    }
  }

  BattleState state;
};

TEST_F(EnemyChoice, ListsAndTheirFallbacks) {
  struct Case {
    const char* what;
    std::array<int32_t, 5> normal, weak, alone;
    int32_t hp;
    bool alone_;
    int32_t want;  // queued attack + 1, 0 none
  };
  const Case cases[] = {
      {"normal", {2, 0, 0, 0, 0}, {3, 0, 0, 0, 0}, {4, 0, 0, 0, 0}, 100, false, 2},
      {"weak below a fifth", {2, 0, 0, 0, 0}, {3, 0, 0, 0, 0}, {4, 0, 0, 0, 0}, 19, false, 3},
      {"exactly a fifth is not weak", {2, 0, 0, 0, 0}, {3, 0, 0, 0, 0}, {4, 0, 0, 0, 0}, 20, false, 2},
      {"weak with an empty weak list", {2, 0, 0, 0, 0}, {}, {4, 0, 0, 0, 0}, 10, false, 2},
      {"alone", {2, 0, 0, 0, 0}, {3, 0, 0, 0, 0}, {0, 0, 0, 0, 4}, 100, true, 4},
      {"alone and weak without an alone list", {2, 0, 0, 0, 0}, {3, 0, 0, 0, 0}, {}, 10, true, 3},
      {"alone without alone or weak list", {2, 0, 0, 0, 0}, {}, {}, 10, true, 2},
      {"only a weak list at full HP: never acts", {}, {3, 0, 0, 0, 0}, {}, 100, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    lists(c.normal, c.weak, c.alone);
    state.cstats[E].cur[CSTAT_HP] = c.hp;
    // With slot 4 hidden, E has no visible companion left and its alone list comes first, if it
    // has one.
    state.slots[4].visible = c.alone_ ? 0 : 1;
    // A successful choice clears readiness, meter and turn, so each case has to put them back
    // before it calls enemy_choose.
    state.slots[E].ready = -1;
    state.slots[E].queued = 0;
    state.meter[E] = 1000;
    state.turn.enemyturn = E;
    enemy_choose(state);
    EXPECT_EQ(state.turn.enemyturn, -1);
    EXPECT_EQ(state.slots[E].queued, c.want);
    // Without an attack the enemy gives up the turn but stays ready with a full meter, so it can
    // be asked again later.
    EXPECT_EQ(state.slots[E].ready, c.want > 0 ? 0 : -1);
    EXPECT_EQ(state.meter[E], c.want > 0 ? 0 : 1000);
    if (c.want > 0) {
      EXPECT_EQ(state.delay[E], c.want - 1);  // the attack's own delay, 0 allowed
      EXPECT_EQ(state.slots[E].targets[0], 0);
    }
  }
}

TEST_F(EnemyChoice, MutedEnemyTriesAHundredTimesAndAPoorOneLosesItsTurn) {
  // Entry 8 is attack 7, which mute forbids. With five such entries no try can succeed, whichever
  // one is drawn.
  lists({8, 8, 8, 8, 8}, {}, {});
  state.cstats[E].cur[CSTAT_MUTE] = 999;
  // Counts the draws without a counter: the next number after the choice must equal the one that
  // follows ENEMY_CHOICE_TRIES draws from the same seed. One draw more or less inside enemy_choose
  // would shift the sequence.
  seed_random(9);
  enemy_choose(state);
  const double after = random_draw();
  seed_random(9);
  for (int32_t n = 0; n < ENEMY_CHOICE_TRIES; ++n) random_draw();
  EXPECT_EQ(after, random_draw());
  EXPECT_EQ(state.turn.enemyturn, -1);
  EXPECT_EQ(state.slots[E].queued, 0);
  EXPECT_EQ(state.slots[E].ready, -1);
  EXPECT_EQ(state.meter[E], 1000);

  // Too little MP: it stays ready and tries again, unless it loses its turn.
  lists({7, 0, 0, 0, 0}, {}, {});
  state.turn.enemyturn = E;
  enemy_choose(state);
  EXPECT_EQ(state.slots[E].ready, -1);
  // The same unaffordable attack, but now the failure costs the turn: readiness and meter drop to
  // 0 while nothing is queued.
  state.slots[E].losesturn = -1;
  state.turn.enemyturn = E;
  enemy_choose(state);
  EXPECT_EQ(state.turn.enemyturn, -1);
  EXPECT_EQ(state.slots[E].ready, 0);
  EXPECT_EQ(state.meter[E], 0);
  EXPECT_EQ(state.slots[E].queued, 0);
}

TEST_F(EnemyChoice, HelpIsCalledUntilTheFormationIsFull) {
  // Wisp: cannot be targeted by heroes (bit 61), so the caller stays alone.
  fixture::GameSpec desc = base_game();
  // The Wisp's bit 61 comes from word 3 of the bit field at 16 bits a word: 3 * 16 + 13 = 61.
  desc.enemies = {battletest::enemy("Caller", {100, 0, 0, 0, 0, 0, 0, 0, 10, 0, 0, 0}),
                  battletest::enemy("Wisp", {10, 0, 0, 0, 0, 0, 0, 0, 10, 0, 0, 0}, {{ENEMYW_BITS + 3, 1 << 13}})};
  use_game(desc);
  init_battle_combatants(state);
  state.formation[0] = 0;
  state.formation[4] = 1;
  state.slots[4].visible = 0;
  state.cstats[4].cur[CSTAT_HP] = 0;
  auto& row = state.enemies[E - FIRST_ENEMY_SLOT];
  // The value 2 is the called enemy's number plus one, here the Wisp, and each call brings up to
  // three of them.
  row[ENEMYW_CALL_WHEN_ALONE] = 2;
  row[ENEMYW_SPAWN_COUNT] = 3;
  lists({1, 0, 0, 0, 0}, {}, {1, 0, 0, 0, 0});
  auto occupied = [&] {
    int32_t n = 0;
    for (int32_t k = 0; k < ENEMY_SLOTS; ++k)
      if (state.formation[4 * k] > 0) ++n;
    return n;
  };
  // The caller alone fills one slot. Calls give 1 + 3 = 4, then 7, then 8 because a single slot
  // was free, and the last call adds nobody. The attack from the alone list is queued each time,
  // even when there is no room for help.
  for (int32_t want : {4, 7, 8, 8}) {
    state.slots[E].ready = -1;
    state.turn.enemyturn = E;
    enemy_choose(state);
    EXPECT_EQ(occupied(), want);
    EXPECT_EQ(state.slots[E].queued, 1);
  }
  // The empty slot 0 was filled too: enemy 1 is stored as 2, and combatant 4 took over its name.
  EXPECT_EQ(state.formation[0], 2);
  EXPECT_EQ(state.slots[4].name, "Wisp");
  release_battle_sprites(state);
}
