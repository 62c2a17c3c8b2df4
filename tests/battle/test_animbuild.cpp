// The attack animation builders: every pattern, from a hero and from an enemy,
// on one or three targets, writes a well-formed script with one effect step per
// hit and target; cancelled builds write nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "battle/animbuild.h"
#include "battle/animscript.h"
#include "battle/damage.h"
#include "battle/heromenus.h"
#include "battle/setup.h"
#include "battle/targeting.h"
#include "engine/records.h"
#include "engine/util.h"
#include "engine/valuestack.h"
#include "state/inventory.h"
#include "state/party.h"
#include "tests/battle/battlefixture.h"

namespace {

using battletest::Attack;

// Arguments of each opcode.
constexpr int32_t ARITY[ANIM_OPCODES] = {0, 0, 5, 4, 0, 1, 1, 2, 5, 0, 2, 2, 0, 1, 1, 3, 1, 4, 4, 6, 5, 2};

struct Op {
  int32_t op;
  std::vector<int32_t> args;
};

// Pops the whole script down to base.
std::vector<Op> pop_script(int32_t base) {
  // The opcode comes off the stack first and its arguments follow, so ARITY alone decides where
  // the next instruction begins; one wrong entry there would shift everything after it.
  std::vector<Op> script;
  while (valuestackdepth() > base) {
    Op op{popword(), {}};
    // An unknown opcode has no argument count, so decoding can't go on; the remaining words stay
    // on the stack.
    if (op.op < 0 || op.op >= ANIM_OPCODES) {
      ADD_FAILURE() << "opcode " << op.op;
      break;
    }
    // The depth check keeps a truncated script from popping words below base. The instruction then
    // comes out with too few arguments, which the arity assertion in the pattern test catches.
    for (int32_t i = 0; i < ARITY[op.op] && valuestackdepth() > base; ++i) op.args.push_back(popword());
    script.push_back(op);
  }
  return script;
}

// The opcodes whose first argument is a slot (and 17 to 19 also the second).
bool has_slot(int32_t op) { return op == 2 || op == 3 || (op >= 5 && op <= 8) || op == 11 || op >= 14; }

}  // namespace

// Builds attacks without playing them. Slot 0 is the hero and slots 4 to 6 are enemies, all
// visible with 100 HP, while the inventory starts empty. A test calls aim for the target list and
// then build, which turns the attack into a script and decodes it.
class AnimBuild : public AttackScriptTest {
 protected:
  void SetUp() override {
    AttackScriptTest::SetUp();
    seed_random(11);
    empty_inventory(inventory);
    heroes[0] = 1;
    for (int32_t s = 0; s < COMBATANTS; ++s) {
      CombatantSlot& slot = state.slots[s];
      slot.targets.fill(-1);
      slot.w = slot.h = 34;
    }
    for (int32_t s : {0, 4, 5, 6}) {
      state.slots[s].visible = 1;
      state.cstats[s].cur[CSTAT_HP] = state.cstats[s].max[CSTAT_HP] = 100;
    }
    state.slots[0].x = state.slots[0].homex = 240;
    state.slots[0].y = state.slots[0].homey = 82;
    state.slots[0].w = 32;
    state.slots[0].h = 40;
    for (int32_t k = 0; k < 3; ++k) {
      state.slots[4 + k].x = state.slots[4 + k].homex = 30 + 40 * k;
      state.slots[4 + k].y = state.slots[4 + k].homey = 60 + 20 * k;
    }
  }

  std::vector<Op> build(int32_t attacker, const Attack& attack) {
    // Entry 9 of the cache serves as the attack under test. The phase must be 0, the state of an
    // attack not yet built; build_attack moves it to 1.
    state.attackcache[9] = attack.words;
    state.turn.actor = attacker;
    state.turn.curattack = 9;
    state.animphase = 0;
    build_attack(state);
    return pop_script(base);
  }

};

TEST_F(AnimBuild, EveryPatternWritesAWellFormedScript) {
  for (int32_t pattern = 0; pattern < ATTACK_PATTERNS; ++pattern) {
    for (int32_t attacker : {0, 4}) {
      for (int32_t ntargets : {1, 3}) {
        for (int32_t anim : {0, 1, 2, 3, 4, 5, 7, 8}) {
          SCOPED_TRACE("pattern " + std::to_string(pattern) + " from " + std::to_string(attacker) + " on " +
                       std::to_string(ntargets) + ", animation " + std::to_string(anim));
          // The target list is set anew before each build, because building can shorten it. The
          // enemy's group of three mixes the hero with two of its own side.
          if (attacker == 0) {
            ntargets == 1 ? aim(0, {5}) : aim(0, {4, 5, 6});
          } else {
            ntargets == 1 ? aim(4, {0}) : aim(4, {0, 5, 6});
          }
          const int32_t hits = 2;
          const auto script = build(attacker, Attack()
                                                  .word(ATKW_PATTERN, pattern)
                                                  .word(ATKW_ANIMATION, anim)
                                                  .word(ATKW_HITS, hits)
                                                  .bit(49)
                                                  .word(ATKW_SOUND, 3));
          ASSERT_FALSE(script.empty());
          EXPECT_EQ(state.animphase, 1);
          EXPECT_EQ(state.turn.lastattack, 9);
          EXPECT_EQ(state.others, ntargets - 1);
          EXPECT_EQ(script.back().op, OP_END);
          int32_t effects = 0, ends = 0;
          std::vector<int32_t> hitsper(ntargets, 0);
          for (const Op& op : script) {
            ASSERT_EQ(static_cast<int32_t>(op.args.size()), ARITY[op.op]);
            if (op.op == OP_END) ++ends;
            if (op.op == OP_EFFECT) {
              ++effects;
              // These two checks stop the test on failure because the value indexes hitsper just
              // below.
              ASSERT_GE(op.args[0], 0);
              ASSERT_LT(op.args[0], ntargets);
              ++hitsper[op.args[0]];
              EXPECT_EQ(op.args[1], ntargets - 1);
            }
            if (has_slot(op.op)) {
              EXPECT_GE(op.args[0], 0);
              EXPECT_LT(op.args[0], BATTLE_SLOTS);
            }
            if (op.op >= OP_EDGE && op.op <= OP_ALIGN) {
              EXPECT_GE(op.args[1], 0);
              EXPECT_LT(op.args[1], BATTLE_SLOTS);
            }
            if (op.op == OP_MOVETO) {
              EXPECT_GE(op.args[3], 1);
              EXPECT_GE(op.args[4], 1);
            }
            if (op.op == OP_SOUND) {
              // The attack stores its sound plus one: 3 in the record plays sound 2.
              EXPECT_EQ(op.args[0], 2);
            }
          }
          EXPECT_EQ(ends, 1);
          EXPECT_EQ(effects, hits * ntargets);
          // The total of hits times targets, 6 for two hits on three, could still hide an uneven
          // split, so each target is counted too.
          for (int32_t n : hitsper) EXPECT_EQ(n, hits);
        }
      }
    }
  }
}

TEST_F(AnimBuild, HitsTargetsAndCancelledBuilds) {
  // Hits come from the attack and the attacker's extra hits statistic.
  state.cstats[0].cur[CSTAT_EXTRA_HITS] = 2;
  std::vector<int32_t> seen(4, 0);
  for (int32_t n = 0; n < 40; ++n) {
    aim(0, {4});
    int32_t effects = 0;
    // One hit plus a random 0 to 2 from the statistic gives 1 to 3 effect steps. Bit 49 is left
    // out here because with it the statistic adds nothing, as the zero-hit build below shows.
    for (const Op& op : build(0, Attack().word(ATKW_HITS, 1)))
      if (op.op == OP_EFFECT) ++effects;
    ASSERT_GE(effects, 1);
    ASSERT_LE(effects, 3);
    ++seen[effects];
  }
  EXPECT_GT(seen[1], 0);
  EXPECT_GT(seen[3], 0);
  // No hits: the attacker still steps in and back, and nothing applies.
  aim(0, {4});
  const auto still = build(0, Attack().bit(49));
  EXPECT_EQ(still.back().op, OP_END);
  for (const Op& op : still) EXPECT_NE(op.op, OP_EFFECT);
  // A huge hits statistic is capped.
  state.cstats[0].cur[CSTAT_EXTRA_HITS] = 32767;
  aim(0, {4});
  int32_t effects = 0;
  for (const Op& op : build(0, Attack().word(ATKW_HITS, 30000)))
    if (op.op == OP_EFFECT) ++effects;
  EXPECT_EQ(effects, ATTACK_HITS_CAP);

  // Fallen targets leave the list in order; with none left the attack is cancelled.
  state.slots[5].visible = 0;
  aim(0, {5, 4, 6});
  // Slot 5 is hidden, so 5, 4, 6 closes up to 4, 6 and the freed last entry becomes -1.
  build(0, Attack().word(ATKW_HITS, 1).bit(49));
  EXPECT_EQ(state.slots[0].targets[0], 4);
  EXPECT_EQ(state.slots[0].targets[1], 6);
  EXPECT_EQ(state.slots[0].targets[2], -1);
  aim(0, {5});
  EXPECT_TRUE(build(0, Attack().word(ATKW_HITS, 1)).empty());
  EXPECT_EQ(state.turn.curattack, -1);
  // An attack on the fallen keeps them.
  aim(0, {5});
  EXPECT_FALSE(build(0, Attack().word(ATKW_TARGET_CLASS, 4)).empty());

  // An item whose last one went to an earlier use cancels this use.
  aim(0, {4});
  // Names an inventory slot, and SetUp emptied them all.
  state.slots[0].iteminuse = 7;
  EXPECT_TRUE(build(0, Attack()).empty());
  EXPECT_EQ(state.turn.curattack, -1);
  EXPECT_EQ(state.slots[0].iteminuse, -1);

  // Costs checked again when the attack starts.
  aim(0, {4});
  // SetUp gives the hero HP but no MP, so a cost of 5 can't be met.
  EXPECT_TRUE(build(0, Attack().word(ATKW_MP_COST, 5).bit2(17)).empty());
  EXPECT_EQ(state.turn.curattack, -1);

  // A pattern beyond the eleven writes nothing.
  aim(0, {4});
  EXPECT_TRUE(build(0, Attack().word(ATKW_PATTERN, 11)).empty());
  EXPECT_EQ(state.animphase, 1);
}

TEST_F(AnimBuild, SelfTargetElementsCaptionAndFrameCycles) {
  // A hero on itself: the sprite 20 pixels to its left, except when casting standing.
  for (int32_t anim : {0, 7}) {
    SCOPED_TRACE("animation " + std::to_string(anim));
    aim(0, {0});
    const auto script = build(0, Attack().word(ATKW_ANIMATION, anim).word(ATKW_HITS, 1).bit(49));
    // Without this flag a script that never places the first attack sprite would pass the loop
    // unchecked.
    bool placed = false;
    for (const Op& op : script) {
      if (op.op != OP_PLACE || op.args[0] != FIRST_ATTACK_SPRITE) continue;
      EXPECT_EQ(op.args[1], anim == 7 ? 240 : 220);
      // The hero's lower edge is at 82 + 40 = 122, and the sprite starts 48 above it, at 74.
      EXPECT_EQ(op.args[2], 82 + 40 - 48);
      placed = true;
    }
    EXPECT_TRUE(placed);
  }
  aim(0, {4});
  Attack fire = Attack().bit(5 + 2).word(ATKW_FRAME_CYCLE, 2).word(ATKW_CAPTION_TICKS, 0).word(ATKW_CAPTION_DELAY, 3);
  putpackedtext("Fire", fire.words, ATKW_CAPTION_LEN, 38);
  build(0, fire);
  EXPECT_EQ(state.turn.nonelemental, 0);
  // -1 is the true value of these flags. Bit 5 + 2 marks element 2 alone, and having an element
  // clears nonelemental.
  EXPECT_EQ(state.turn.elements[2], -1);
  EXPECT_EQ(state.turn.elements[3], 0);
  EXPECT_EQ(state.caption.text, "Fire");
  EXPECT_EQ(state.caption.delay, 3);
  // Zero caption ticks stand for a hold of 16383, and the delay of 3 is added to it.
  EXPECT_EQ(state.caption.timer, 3 + 16383);
  // A cycle of 2 climbs to frame 2 and comes back to 1, each frame lasting two entries; -1 fills
  // the rest and marks the end.
  const std::array<int32_t, FRAME_SEQUENCE_LEN> bounce{0, 0, 1, 1, 2, 2, 1, 1, -1, -1, -1, -1};
  EXPECT_EQ(state.frameseq[5], bounce);
  aim(0, {4});
  build(0, Attack().word(ATKW_CAPTION_TICKS, -1));
  EXPECT_EQ(state.turn.nonelemental, -1);
}
