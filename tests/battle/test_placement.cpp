// The placing opcodes of attack scripts (edge, centre, align) and the frame
// reset, with a mover and a reference of different sizes so that every term
// of their formulas shows in the result.
#include <gtest/gtest.h>

#include <functional>

#include "battle/animscript.h"
#include "engine/valuestack.h"
#include "tests/battle/battlefixture.h"

namespace {

constexpr int32_t MOVER = 12;  // an attack sprite, 20 by 30
constexpr int32_t OTHER = 5;   // an enemy, 51 by 41, at (100, 60)

}  // namespace

class Placement : public AttackScriptTest {
 protected:
  void SetUp() override {
    AttackScriptTest::SetUp();
    CombatantSlot& mover = state.slots[MOVER];
    mover.x = -7;
    mover.y = -9;
    mover.w = 20;
    mover.h = 30;
    CombatantSlot& other = state.slots[OTHER];
    other.x = 100;
    other.y = 60;
    other.w = 51;
    other.h = 41;
  }

  // Plays one hand-written opcode; a wait after it stops the tick before the
  // end of the script would put the slots home.
  void play_one(const std::function<void()>& pusher) {
    pusher();
    push_wait(5);
    reverse_bstack(base);
    state.turn.curattack = 3;
    state.animphase = 1;
    state.animwait = 0;
    play_attack(state);
    drop_bstack(base);
  }

  // The mover's place after one opcode, from (-7, -9).
  std::pair<int32_t, int32_t> run(const std::function<void()>& pusher) {
    state.slots[MOVER].x = -7;
    state.slots[MOVER].y = -9;
    play_one(pusher);
    return {state.slots[MOVER].x, state.slots[MOVER].y};
  }
};

TEST_F(Placement, EdgeCentreAndAlignUseBothSizes) {
  struct Case {
    const char* what;
    std::function<void()> pusher;
    int32_t wantx, wanty;
  };
  const Case cases[] = {
      {"top edge", [] { push_edge(MOVER, OTHER, 0, 3); }, -7, 63},
      {"right edge", [] { push_edge(MOVER, OTHER, 1, 3); }, 100 + 51 + 3 - 20, -9},
      {"bottom edge", [] { push_edge(MOVER, OTHER, 2, -4); }, -7, 60 + 41 - 4 - 30},
      {"left edge", [] { push_edge(MOVER, OTHER, 3, -4); }, 96, -9},
      {"an unknown edge moves nothing", [] { push_edge(MOVER, OTHER, 4, 10); }, -7, -9},
      // (51 - 20) / 2 = 15.5 rounds to 16; (41 - 30) / 2 = 5.5 rounds to 6.
      {"centre", [] { push_centre(MOVER, OTHER, 0, 0); }, 116, 66},
      // 2 + 15.5 = 17.5 rounds to 18; -1 + 5.5 = 4.5 rounds to 4 (half to even).
      {"centre with offsets", [] { push_centre(MOVER, OTHER, 2, -1); }, 118, 64},
      {"align left and top", [] { push_align(MOVER, OTHER, 0, 0, 2, 3); }, 102, 63},
      {"align right and top", [] { push_align(MOVER, OTHER, 1, 0, 2, 3); }, 100 + 51 + 2 - 20, 63},
      {"align left and bottom", [] { push_align(MOVER, OTHER, 0, 1, 2, 3); }, 102, 60 + 41 + 3 - 30},
      {"align right and bottom", [] { push_align(MOVER, OTHER, 1, 1, -2, -3); }, 100 + 51 - 2 - 20,
       60 + 41 - 3 - 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(run(c.pusher), std::make_pair(c.wantx, c.wanty));
  }
  // A larger mover centred on a smaller one sits up and left of it.
  std::swap(state.slots[MOVER].w, state.slots[OTHER].w);
  std::swap(state.slots[MOVER].h, state.slots[OTHER].h);
  EXPECT_EQ(run([] { push_centre(MOVER, OTHER, 0, 0); }), std::make_pair(84, 54));  // -15.5, -5.5
}

TEST_F(Placement, ResetFrameRestsTheSlotAndTogglesOnlyAHerosWalking) {
  for (int32_t s : {1, 6, 24}) {
    SCOPED_TRACE(s);
    CombatantSlot& slot = state.slots[s];
    slot.frame = 3;
    slot.restframe = 2;
    if (s < 4) state.walking[s] = 1;
    play_one([s] { push_resetframe(s); });
    EXPECT_EQ(slot.frame, 0);
    EXPECT_EQ(slot.restframe, 0);
  }
  EXPECT_EQ(state.walking[1], 0);
  play_one([] { push_resetframe(1); });
  EXPECT_EQ(state.walking[1], 1) << "a second reset walks again";
  EXPECT_EQ(state.walking[0] + state.walking[2] + state.walking[3], 0);
}
