// The hero's target cursor between candidates equally far along the way it
// moves: the lower slot is taken.
#include <gtest/gtest.h>

#include "battle/targeting.h"
#include "engine/input.h"
#include "tests/battle/battlefixture.h"

namespace {

using battletest::Attack;

class TargetCursor : public BattleGameTest {
 protected:
  void SetUp() override {
    BattleGameTest::SetUp();
    for (int32_t& c : controls) c = 0;
    heroes = {};
    heroes[0] = 1;
    for (int32_t s = 0; s < COMBATANTS; ++s) {
      state.slots[s].w = state.slots[s].h = 34;
      state.slots[s].targets.fill(-1);
    }
    // Enemies 5 and 6 stand in one column, 4 and 7 in one row.
    const int32_t places[][3] = {{0, 240, 82}, {4, 20, 30}, {5, 60, 80}, {6, 60, 130}, {7, 100, 30}};
    for (const auto& [s, x, y] : places) {
      state.slots[s].visible = 1;
      state.slots[s].x = x;
      state.slots[s].y = y;
      state.cstats[s].cur[CSTAT_HP] = state.cstats[s].max[CSTAT_HP] = 100;
    }
    // Hero 0 opens its cursor for an attack on one enemy of its choice.
    state.attackcache[3] = Attack().word(ATKW_TARGET_SETTING, 0).words;
    state.turn.heromenu = 0;
    state.slots[0].queued = 4;
    state.slots[0].ready = -1;
    state.turn.targetmode = 1;
    targeting_tick(state);
  }

  void tick(int32_t control) {
    for (int32_t& c : controls) c = 0;
    controls[control] = 3;
    targeting_tick(state);
  }

  BattleState state;
};

TEST_F(TargetCursor, TiesAlongTheWayGoToTheLowerSlot) {
  ASSERT_EQ(state.turn.targetmode, 2);
  ASSERT_EQ(state.turn.targetcursor, 4);
  tick(CTL_RIGHT);  // 5 and 6 are both 40 to the right
  EXPECT_EQ(state.turn.targetcursor, 5);
  tick(CTL_RIGHT);
  EXPECT_EQ(state.turn.targetcursor, 7);
  tick(CTL_DOWN);  // 5 and 6 lie below; 5 is nearer
  EXPECT_EQ(state.turn.targetcursor, 5);
  tick(CTL_UP);  // 4 and 7 are both 50 up
  EXPECT_EQ(state.turn.targetcursor, 4);
}

}  // namespace
