// An enemy's turn at its boundaries: help is called only by an enemy left
// alone, and an attack costing exactly the MP the enemy has is paid, muted or
// not, unless the attack is one a muted enemy cannot use.
#include <gtest/gtest.h>

#include "battle/damage.h"
#include "battle/enemychoice.h"
#include "battle/setup.h"
#include "engine/util.h"
#include "tests/battle/battlefixture.h"

namespace {

using battletest::Attack;

constexpr int32_t E = 5;     // the choosing enemy, formation slot 1
constexpr int32_t COST = 12;

}  // namespace

class EnemyTurns : public BattleGameTest {
 protected:
  void SetUp() override {
    BattleGameTest::SetUp();
    seed_random(4);
    fixture::GameSpec desc = base_game();
    desc.enemies = {battletest::enemy("Caller", {100, 0, 0, 0, 0, 0, 0, 0, 10, 0, 0, 0}),
                    battletest::enemy("Crow", {10, 0, 0, 0, 0, 0, 0, 0, 10, 0, 0, 0})};
    use_game(desc);
    init_battle_combatants(state);
    heroes[0] = 1;
    for (int32_t s : {0, 4, E}) {
      state.slots[s].visible = 1;
      state.cstats[s].cur[CSTAT_HP] = state.cstats[s].max[CSTAT_HP] = 100;
      state.cstats[s].cur[CSTAT_MUTE] = state.cstats[s].max[CSTAT_MUTE] = 1000;
    }
    state.formation[0] = state.formation[4] = 1;
    // Attack 0 costs COST MP; attack 1 costs as much and cannot be used while muted.
    state.attackcache[0] = Attack().word(8, COST).words;
    state.attackcache[1] = Attack().word(8, COST).bit2(0).words;
  }

  // Every entry of the normal and alone lists is attack + 1.
  void always(int32_t attack1) {
    auto& row = state.enemies[E - FIRST_ENEMY_SLOT];
    for (int32_t i = 0; i < 5; ++i) row[ENEMYW_ATTACK_LISTS + i] = row[ENEMYW_ATTACK_LISTS + 10 + i] = attack1;
  }

  void choose() {
    state.slots[E].ready = -1;
    state.slots[E].queued = 0;
    state.meter[E] = 1000;
    state.turn.enemyturn = E;
    enemy_choose(state);
  }

  int32_t occupied() const {
    int32_t n = 0;
    for (int32_t k = 0; k < ENEMY_SLOTS; ++k) n += state.formation[4 * k] > 0 ? 1 : 0;
    return n;
  }

  BattleState state;
};

TEST_F(EnemyTurns, HelpIsCalledOnlyByAnEnemyLeftAlone) {
  auto& row = state.enemies[E - FIRST_ENEMY_SLOT];
  row[ENEMYW_CALL_WHEN_ALONE] = 2;
  row[ENEMYW_SPAWN_COUNT] = 2;
  always(1);
  state.cstats[E].cur[CSTAT_MP] = COST;
  struct Case {
    const char* what;
    int32_t hp;
    int32_t want;  // formation slots taken afterwards
  };
  const Case cases[] = {
      {"not alone", 100, 2},
      {"not alone and weak", 10, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    state.cstats[E].cur[CSTAT_HP] = c.hp;
    choose();
    EXPECT_EQ(occupied(), c.want);
    EXPECT_EQ(state.slots[E].queued, 1) << "the turn itself goes on";
  }
  release_battle_sprites(state);
  state.slots[4].visible = 0;  // its companion gone from the field
  choose();
  EXPECT_EQ(occupied(), 4);
  release_battle_sprites(state);
}

TEST_F(EnemyTurns, AnAttackCostingAllTheMpIsUsableMutedOrNot) {
  struct Case {
    const char* what;
    int32_t attack1, mp, mute, losesturn;
    int32_t wantqueued, wantready, wantmeter;
  };
  const Case cases[] = {
      {"exactly the cost", 1, COST, 1000, 0, 1, 0, 0},
      {"exactly the cost, muted, an attack the mute does not stop", 1, COST, 999, 0, 1, 0, 0},
      {"exactly the cost, not muted (at the maximum), an attack the mute stops", 2, COST, 1000, 0, 2, 0, 0},
      {"exactly the cost, muted, an attack the mute stops: stays ready", 2, COST, 999, -1, 0, -1, 1000},
      {"exactly the cost with the rule that loses the turn", 1, COST, 1000, -1, 1, 0, 0},
      {"one MP short, the turn is lost", 1, COST - 1, 1000, -1, 0, 0, 0},
      {"one MP short, stays ready to try again", 1, COST - 1, 1000, 0, 0, -1, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    always(c.attack1);
    state.cstats[E].cur[CSTAT_MP] = c.mp;
    state.cstats[E].cur[CSTAT_MUTE] = c.mute;
    state.slots[E].losesturn = c.losesturn;
    choose();
    EXPECT_EQ(state.turn.enemyturn, -1);
    EXPECT_EQ(state.slots[E].queued, c.wantqueued);
    EXPECT_EQ(state.slots[E].ready, c.wantready);
    EXPECT_EQ(state.meter[E], c.wantmeter);
  }
}
