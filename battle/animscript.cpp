/*
 * Writes and plays the attack scripts on the value stack. The push functions each append an opcode
 * with its arguments; after reverse_bstack(), play_attack() pops and runs opcodes until one makes
 * it stop for the tick. Opcodes set steps and speeds on the slots, and animate_slots() carries
 * them out a step per call, so the two must take turns for a wait on motion to end. Effect opcodes
 * apply the attack to a target, and once curattack is -1 end_of_attack() tidies up and may start a
 * chained attack.
 */
#include "battle/animscript.h"

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "battle/animbuild.h"
#include "battle/damage.h"
#include "battle/death.h"
#include "battle/heromenus.h"
#include "battle/targeting.h"
#include "engine/audio.h"
#include "engine/debuglog.h"
#include "engine/util.h"
#include "engine/valuestack.h"
#include "state/playstate.h"
#include "state/inventory.h"
#include "state/party.h"

namespace {

constexpr int32_t MONEY_CEILING = 2000000000;
constexpr int32_t ANIM_SLOTS = 24;  // slots 0..23 move; the weapon follows its hero
constexpr int32_t BIT_ZERO_REWARDS = 50;
constexpr int32_t BIT_ESCAPE = 63;
constexpr int32_t BIT2_CANCEL = 12;
constexpr int32_t BIT2_NOT_CANCELLABLE = 13;
constexpr int32_t BIT2_NO_SPAWN_ON_HIT = 14;
constexpr int32_t BIT2_CHAIN_NEEDS_EFFECT = 7;
constexpr int32_t ENEMYW_SPAWN_ON_HIT = 82;  // 82 non-elemental, 83..90 element 0..7
constexpr int32_t ENEMYW_ITEM_CHANCE = 59;
constexpr int32_t ENEMYW_RARE_CHANCE = 61;
constexpr int32_t HARM_TICKS = 7;

// The opcode goes first and its arguments follow in the order in which run_op() pops them. Both
// sides must agree in number and order, or every later word is misread.
void push_op(std::initializer_list<int32_t> words) {
  for (int32_t w : words) pushword(w);
}

// A slot number from the script; out of range is logged and the opcode skipped.
CombatantSlot* script_slot(BattleState& state, int32_t s, const char* op) {
  // Callers pop all arguments before asking, so a skipped opcode leaves the next one in place.
  if (s >= 0 && s < BATTLE_SLOTS) return &state.slots[s];
  debuglogline(std::string("attack script ") + op + ": slot " + std::to_string(s) + " out of range");
  return nullptr;
}

// Counts steps, not speed: a slot with steps left at speed 0 still holds up the script. Hidden
// slots count as well.
bool moving(const BattleState& state) {
  for (int32_t s = 0; s < ANIM_SLOTS; ++s) {
    const CombatantSlot& slot = state.slots[s];
    if (slot.xsteps != 0 || slot.ysteps != 0 || slot.zsteps != 0) return true;
  }
  return false;
}

bool victory_idle(const BattleState& state) { return state.victory.state == VICTORY_IDLE; }

bool weak_hero(const BattleState& state, int32_t h) {
  // Divides as a floating-point number: of 52 HP a fifth is 10.4, so 10 HP is weak and 11 is not.
  // A hero at 0 HP counts as weak if his maximum is above 0.
  return state.cstats[h].cur[CSTAT_HP] < state.cstats[h].max[CSTAT_HP] / 5.0;
}

// Callers compare the result with ENEMY_SLOTS; when it is smaller, some enemy slot still has HP.
int32_t dead_enemies(const BattleState& state) {
  int32_t n = 0;
  for (int32_t s = FIRST_ENEMY_SLOT; s < COMBATANTS; ++s)
    if (state.cstats[s].cur[CSTAT_HP] == 0) ++n;
  return n;
}

void place_harm_on(BattleState& state, int32_t s, const std::string& text) {
  HarmText& harm = state.harm[s];
  const CombatantSlot& slot = state.slots[s];
  harm.timer = HARM_TICKS;
  // The middle of the slot, with halves rounded to even: x 10 and width 33 give 26.5, which
  // becomes 26.
  harm.x = round_half_even(slot.x + slot.w * 0.5);
  harm.y = round_half_even(slot.y + slot.h * 0.5);
  harm.text = text;
}

// Everyone back home when the script ends.
void end_of_script(BattleState& state, bool keephomes) {
  for (int32_t h = 0; h < HERO_SLOTS; ++h) {
    CombatantSlot& slot = state.slots[h];
    // The weak pose is left out once victory has begun, because animate_slots() then shows its own
    // poses.
    if (victory_idle(state) && weak_hero(state, h)) slot.restframe = slot.frame = 6;
    slot.x = slot.homex;
    slot.y = slot.homey;
  }
  for (int32_t s = FIRST_ENEMY_SLOT; s < COMBATANTS; ++s) {
    CombatantSlot& slot = state.slots[s];
    // A fleeing enemy keeps running from where it is.
    if (slot.fleeing != 0) continue;
    slot.x = slot.homex;
    slot.y = slot.homey;
  }
  if (keephomes) {
    for (int32_t k = 0; k < 4; ++k) {
      // Four words per enemy, of which 1 and 2 are x and y. Written after the loop above, so
      // enemies that do not flee store their home position.
      state.formation[4 * k + 1] = state.slots[FIRST_ENEMY_SLOT + k].x;
      state.formation[4 * k + 2] = state.slots[FIRST_ENEMY_SLOT + k].y;
    }
  }
  // Ends the loop in play_attack() and sends it on to end_of_attack().
  state.turn.curattack = -1;
}

void spawn_on_hit(BattleState& state, int32_t t) {
  const auto& row = state.enemies[t - FIRST_ENEMY_SLOT];
  // n 0 is the entry for non-elemental attacks and n 1 and up are the elements: element 2 is n 3,
  // word 85. The first match spawns and ends the search, so an attack with several elements
  // triggers one entry.
  for (int32_t n = 0; n <= ELEMENTS; ++n) {
    const int32_t flag = n == 0 ? state.turn.nonelemental : state.turn.elements[n - 1];
    const int32_t enemy1 = row[ENEMYW_SPAWN_ON_HIT + n];
    if (enemy1 >= 1 && flag == -1) {
      spawn_enemies(state, enemy1, row[ENEMYW_SPAWN_COUNT]);
      return;
    }
  }
}

// The attacker's MP, HP, money and item costs, paid at the first effect step.
void pay_costs(BattleState& state, int32_t a, const AttackRecord& attack) {
  CombatantStats& cs = state.cstats[a];
  const int32_t mpcost = attack_word(attack, ATKW_MP_COST);
  // Costs below 1 are ignored, and a cost above what is left takes MP to 0 instead of below it.
  if (mpcost >= 1) cs.cur[CSTAT_MP] = std::max(cs.cur[CSTAT_MP] - focused_mp_cost(mpcost, cs.cur[CSTAT_FOCUS]), 0);
  const int32_t hpcost = attack_word(attack, ATKW_HP_COST);
  if (hpcost >= 1) {
    cs.cur[CSTAT_HP] = std::max(cs.cur[CSTAT_HP] - hpcost, 0);
    place_harm_on(state, a, std::to_string(hpcost));
  }
  const int32_t money = attack_word(attack, ATKW_MONEY_COST);
  if (money != 0) {
    // A negative cost pays the party. The 64-bit sum is limited to 0 and the ceiling before it is
    // narrowed.
    partymoney = static_cast<int32_t>(std::clamp<int64_t>(int64_t{partymoney} - money, 0, MONEY_CEILING));
    // Shows 50$ for a cost of 50 and -50$+ for a gain of 50. A slot has one text, so this replaces
    // an HP cost shown just before.
    place_harm_on(state, a, std::to_string(money) + "$" + (money < 0 ? "+" : ""));
  }
  for (int32_t i = 0; i < 3; ++i) {
    // Three pairs of item number plus one and count. A positive count takes items and a negative
    // one gives them: -2 adds two.
    const int32_t item1 = attack_word(attack, ATKW_ITEMS + 2 * i);
    int32_t count = attack_word(attack, ATKW_ITEMS + 2 * i + 1);
    if (item1 < 1) continue;
    if (count >= 1) {
      take_inventory_items(item1, count);
    } else if (count < 0) {
      add_inventory_items(item1, -count);
    }
  }
}

// The effect step on entry index of the attacker's target list.
void effect_step(BattleState& state, int32_t index, int32_t others) {
  FightState& turn = state.turn;
  const int32_t a = turn.actor;
  if (!combatant_ok(a)) {
    debuglogline("attack script: bad attacker slot " + std::to_string(a));
    turn.curattack = -1;
    return;
  }
  const AttackRecord& attack = state.attack;
  state.others = others;
  CombatantSlot& attacker = state.slots[a];
  // Looked up at playing time, since the list can change between effect steps. An index outside
  // the list or an emptied entry gives no valid target, yet the costs below are still paid.
  const int32_t t = index >= 0 && index < TARGET_ENTRIES ? attacker.targets[index] : -1;
  if (combatant_ok(t)) {
    CombatantSlot& target = state.slots[t];
    apply_attack_tag(attack, TAGEVENT_USE);
    if (resolve_attack_hit(a, t, state.cstats, state.slots, state.harm, attack, others) != 0) {
      if (attack_bit2(attack, BIT2_CANCEL)) {
        // queued holds an attack number plus one. With nothing queued the value is just set to 0;
        // otherwise the target's own attack may refuse to be cancelled.
        if (target.queued < 1) {
          target.queued = 0;
        } else if (!attack_bit2(battle_attack(state, target.queued - 1), BIT2_NOT_CANCELLABLE)) {
          drop_queued_action(state, t);
        }
      }
      if (attack_bit(attack, BIT_ZERO_REWARDS) && slot_is_enemy(t) != 0) {
        auto& row = state.enemies[t - FIRST_ENEMY_SLOT];
        // Changes this enemy's record in the battle, so the rewards stay at 0 from here on.
        for (int32_t w : {ENEMYW_GOLD, ENEMYW_EXP, ENEMYW_ITEM_CHANCE, ENEMYW_RARE_CHANCE}) row[w] = 0;
      }
      if (attack_bit(attack, BIT_ESCAPE)) {
        if (cannot_run(state.cstats, state.slots) != 0) {
          state.cannotruntimer = 10;
        } else {
          state.fleeing = 1;
        }
      }
      apply_attack_tag(attack, TAGEVENT_HIT);
      if (state.cstats[t].cur[CSTAT_HP] == 0) apply_attack_tag(attack, TAGEVENT_KILL);
      // A successful steal may change the inventory, so an open hero menu works out anew which
      // items it can use.
      if (attempt_steal(state, a, t, attack) != 0 && turn.heromenu >= 0) usable_items(state, turn.heromenu);
    } else {
      apply_attack_tag(attack, TAGEVENT_MISS);
    }
    // Runs after hits and misses alike. The HP test that follows then brings back a target that
    // has HP, such as one just revived, and stops its dying.
    battle_start_dying(state, t);
    if (state.cstats[t].cur[CSTAT_HP] >= 1) {
      target.visible = 1;
      target.dying = 0;
    }
    if (slot_is_enemy(t) != 0 && !attack_bit2(attack, BIT2_NO_SPAWN_ON_HIT)) spawn_on_hit(state, t);
  }
  // The costs belong to the attack, not to a target: paid once, at the first
  // effect step, even when its target has gone.
  if (state.costspending == 1) {
    pay_costs(state, a, attack);
    state.costspending = 0;
  }
  // A reference, so setting it to 0 clears the stored charge. The value is the level plus one: 3
  // takes one use from lmp[a][2]. Cleared after the first effect step, it is not charged again for
  // further targets or hits.
  int32_t& levelmp = state.levelmpuse[a];
  if (levelmp >= 1) {
    if (slot_is_hero(a) != 0 && levelmp - 1 < LMP_LEVELS) lmp[a][levelmp - 1] = std::max(lmp[a][levelmp - 1] - 1, 0);
    levelmp = 0;
  }
  if (attacker.iteminuse >= 0) {
    const int32_t slot = attacker.iteminuse;
    if (slot < INVENTORY_SLOTS && use_one_from_slot(slot) == -1) state.itemusable[slot] = 0;
    // Lets one action use up one item, however many effect steps it has.
    attacker.iteminuse = -1;
  }
  // With no hero alive the rest of the script is dropped: the effect opcode then stops the player.
  if (count_living_heroes(state.cstats) == 0) turn.curattack = -1;
  // The target is down but the attack goes on and some enemy slot still has HP, so targets are
  // chosen again.
  if (combatant_ok(t) && state.cstats[t].cur[CSTAT_HP] == 0 && dead_enemies(state) < ENEMY_SLOTS &&
      turn.curattack >= 0)
    auto_retarget(state, a, attack);
}

// After the script: the caption, the end check, the stack, a chained attack.
void end_of_attack(BattleState& state) {
  FightState& turn = state.turn;
  // A copy, because the calls below work on the whole state and the tests still need the attack
  // that has just ended.
  const AttackRecord finished = state.attack;
  // Ends a caption meant for the whole attack; one with its own length runs on.
  if (attack_word(finished, ATKW_CAPTION_TICKS) == 0) state.caption.timer = state.caption.delay = 0;
  battle_end_check(state, turn.lastattack);
  turn.lastattack = -1;
  // An attack that stops early leaves unplayed words, which would otherwise mix with the next
  // script.
  drop_bstack(state.scriptbase);
  const int32_t a = turn.actor;
  if (!combatant_ok(a)) return;
  // An attack whose script had no effect step spent nothing; its charges
  // must not pass to the attacker's next action.
  release_action_charges(state, a);
  const int32_t chain1 = attack_word(finished, ATKW_CHAIN);
  if (chain1 < 1) return;
  // A chance of 100 passes every time, since the number drawn is at most 99, and 0 passes at no
  // time.
  if (random_below(100) >= attack_word(finished, ATKW_CHAIN_PERCENT)) return;
  CombatantSlot& attacker = state.slots[a];
  if (state.cstats[a].cur[CSTAT_HP] < 1) return;
  if (attack_bit2(finished, BIT2_CHAIN_NEEDS_EFFECT) && attacker.tookeffect != 1) return;
  // Clears the waiting and the playing phase, so that the chained attack is built from the start.
  state.animwait = 0;
  state.animphase = 0;
  const AttackRecord& chained = battle_attack(state, chain1 - 1);
  const int32_t delay = attack_word(chained, ATKW_DELAY);
  if (delay < 1) {
    // Without a delay the chained attack becomes the current one at once. With a delay it is
    // queued instead, keeping the plus one, and curattack stays -1.
    turn.curattack = chain1 - 1;
    attacker.queued = 0;
  } else {
    attacker.queued = chain1;
    state.delay[a] = delay;
  }
  // The old targets remain if both attacks aim the same way; a different class or setting needs a
  // new choice.
  if (dead_enemies(state) < ENEMY_SLOTS &&
      (attack_word(chained, ATKW_TARGET_CLASS) != attack_word(finished, ATKW_TARGET_CLASS) ||
       attack_word(chained, ATKW_TARGET_SETTING) != attack_word(finished, ATKW_TARGET_SETTING)))
    auto_retarget(state, a, chained);
}

// Runs one opcode; false when the player stops for this tick.
bool run_op(BattleState& state, int32_t op) {
  // The pops in one declaration run from left to right by the rules of the language. Written as
  // arguments of a single call they would have no fixed order.
  auto pop = [] { return popword(); };
  switch (op) {
    case OP_END:
    case OP_END_KEEP_HOMES: end_of_script(state, op == OP_END_KEEP_HOMES); return false;
    case OP_MOTION: {
      const int32_t s = pop(), xsteps = pop(), ysteps = pop(), xspeed = pop(), yspeed = pop();
      if (CombatantSlot* slot = script_slot(state, s, "motion")) {
        // The sign of the steps gives the direction and the speed the pixels per step.
        slot->xsteps = xsteps;
        slot->ysteps = ysteps;
        slot->xspeed = xspeed;
        slot->yspeed = yspeed;
      }
      return true;
    }
    case OP_PLACE: {
      const int32_t s = pop(), x = pop(), y = pop(), flip = pop();
      if (CombatantSlot* slot = script_slot(state, s, "place")) {
        // Steps still left from a motion are kept and go on from the new place.
        slot->x = x;
        slot->y = y;
        slot->flip = flip;
      }
      return true;
    }
    case OP_NOTHING:
    case OP_NOTHING2: return true;
    case OP_SHOW:
    case OP_HIDE: {
      const int32_t s = pop();
      if (CombatantSlot* slot = script_slot(state, s, "show")) slot->visible = op == OP_SHOW ? 1 : 0;
      return true;
    }
    case OP_FRAME: {
      const int32_t s = pop(), f = pop();
      if (CombatantSlot* slot = script_slot(state, s, "frame")) {
        slot->frame = f;
        // Setting a hero's frame also ends his walk, which the builder relies on to stop him after
        // an approach.
        if (slot_is_hero(s) != 0) {
          state.walking[s] = 0;
          slot->restframe = f;
        }
        if (slot_is_weapon(s) != 0) slot->restframe = f;
      }
      return true;
    }
    case OP_MOVETO: {
      const int32_t s = pop(), x = pop(), y = pop(), xticks = pop(), yticks = pop();
      if (CombatantSlot* slot = script_slot(state, s, "move to")) {
        // A move in 0 ticks arrives at once rather than dividing by 0.
        if (xticks == 0) {
          slot->x = x;
        } else {
          // The speed is worked out from where the slot is when the opcode runs. It is a whole
          // number, so a move can end slightly off: 50 pixels in 4 ticks is 12.5, rounded to 12,
          // and stops after 48.
          slot->xspeed = round_half_even(static_cast<double>(x - slot->x) / xticks);
        }
        if (yticks == 0) {
          slot->y = y;
        } else {
          slot->yspeed = round_half_even(static_cast<double>(y - slot->y) / yticks);
        }
        slot->xsteps = xticks;
        slot->ysteps = yticks;
      }
      return true;
    }
    // -1 means wait until no slot has steps left, however long that takes.
    case OP_WAITMOTION: state.animwait = -1; return false;
    case OP_EFFECT: {
      const int32_t index = pop(), others = pop();
      effect_step(state, index, others);
      // Stops the player if the step ended the attack, so nothing after it is played.
      return state.turn.curattack >= 0;
    }
    case OP_Z: {
      const int32_t s = pop(), z = pop();
      if (CombatantSlot* slot = script_slot(state, s, "z")) slot->z = z;
      return true;
    }
    // Even a wait of 0 stops for this tick; 1 goes on at the next call.
    case OP_WAIT: state.animwait = pop(); return false;
    case OP_RESETFRAME: {
      const int32_t s = pop();
      if (CombatantSlot* slot = script_slot(state, s, "reset frame")) {
        slot->restframe = slot->frame = 0;
        // A toggle: a second reset without a frame opcode in between stops the walk again.
        if (slot_is_hero(s) != 0) state.walking[s] = state.walking[s] != 0 ? 0 : 1;
      }
      return true;
    }
    case OP_ZMOTION: {
      const int32_t s = pop(), zsteps = pop(), zspeed = pop();
      if (CombatantSlot* slot = script_slot(state, s, "z motion")) {
        slot->zsteps = zsteps;
        slot->zspeed = zspeed;
      }
      return true;
    }
    case OP_SOUND: playeffect(pop(), 0); return true;
    case OP_EDGE: {
      const int32_t s = pop(), o = pop(), edge = pop(), offset = pop();
      CombatantSlot* slot = script_slot(state, s, "edge");
      CombatantSlot* other = script_slot(state, o, "edge");
      if (slot == nullptr || other == nullptr) return true;
      // Edge 0 lines up the tops, 1 the right sides, 2 the bottoms and 3 the left sides. For edge
      // 2, a slot 40 high against one at y 60 and 80 high goes to y 100.
      switch (edge) {
        case 0: slot->y = other->y + offset; break;
        case 1: slot->x = other->x + other->w + offset - slot->w; break;
        case 2: slot->y = other->y + other->h + offset - slot->h; break;
        case 3: slot->x = other->x + offset; break;
        default: break;
      }
      return true;
    }
    case OP_CENTRE: {
      const int32_t s = pop(), o = pop(), xoff = pop(), yoff = pop();
      CombatantSlot* slot = script_slot(state, s, "centre");
      CombatantSlot* other = script_slot(state, o, "centre");
      if (slot == nullptr || other == nullptr) return true;
      slot->x = round_half_even(xoff + (other->w - slot->w) / 2.0 + other->x);
      slot->y = round_half_even(yoff + (other->h - slot->h) / 2.0 + other->y);
      return true;
    }
    case OP_ALIGN: {
      const int32_t s = pop(), o = pop(), right = pop(), bottom = pop(), xoff = pop(), yoff = pop();
      CombatantSlot* slot = script_slot(state, s, "align");
      CombatantSlot* other = script_slot(state, o, "align");
      if (slot == nullptr || other == nullptr) return true;
      slot->x = right != 0 ? other->x + other->w + xoff - slot->w : other->x + xoff;
      slot->y = bottom != 0 ? other->y + other->h + yoff - slot->h : other->y + yoff;
      return true;
    }
    case OP_RELMOVE: {
      const int32_t s = pop(), dx = pop(), dy = pop(), xticks = pop(), yticks = pop();
      if (CombatantSlot* slot = script_slot(state, s, "relative move")) {
        // Unlike the move to a point, 0 ticks here moves nothing. -40 pixels in 7 ticks rounds to
        // a speed of -6 and so covers 42.
        if (xticks != 0) slot->xspeed = round_half_even(static_cast<double>(dx) / xticks);
        if (yticks != 0) slot->yspeed = round_half_even(static_cast<double>(dy) / yticks);
        slot->xsteps = xticks;
        slot->ysteps = yticks;
      }
      return true;
    }
    case OP_FLIP: {
      const int32_t s = pop(), flip = pop();
      if (CombatantSlot* slot = script_slot(state, s, "flip")) slot->flip = flip;
      return true;
    }
    default:
      // The number of arguments of an unknown opcode cannot be known, so the script cannot be read
      // any further.
      debuglogline("attack script: unknown opcode " + std::to_string(op) + "; the attack ends");
      end_of_script(state, false);
      return false;
  }
}

int32_t sign(int32_t n) { return (n > 0) - (n < 0); }

// Works for steps of either sign and brings them one closer to 0 at each call. From 100 with steps
// -2 and speed 4 it goes to 96, then 92, and stops. Positions that would overflow stay at the
// limit.
void step_axis(int32_t& pos, int32_t& steps, int32_t speed) {
  if (steps == 0) return;
  pos = saturate32(int64_t{pos} + int64_t{sign(steps)} * speed);
  steps -= sign(steps);
}

}  // namespace

void push_end() { push_op({OP_END}); }
void push_motion(int32_t slot, int32_t xsteps, int32_t ysteps, int32_t xspeed, int32_t yspeed) {
  push_op({OP_MOTION, slot, xsteps, ysteps, xspeed, yspeed});
}
void push_place(int32_t slot, int32_t x, int32_t y, int32_t flip) { push_op({OP_PLACE, slot, x, y, flip}); }
void push_show(int32_t slot) { push_op({OP_SHOW, slot}); }
void push_hide(int32_t slot) { push_op({OP_HIDE, slot}); }
void push_frame(int32_t slot, int32_t frame) { push_op({OP_FRAME, slot, frame}); }
void push_moveto(int32_t slot, int32_t x, int32_t y, int32_t xticks, int32_t yticks) {
  push_op({OP_MOVETO, slot, x, y, xticks, yticks});
}
void push_waitmotion() { push_op({OP_WAITMOTION}); }
// target is an index into the attacker's target list, not a slot number as in the other push
// functions.
void push_effect(int32_t target, int32_t others) { push_op({OP_EFFECT, target, others}); }
void push_z(int32_t slot, int32_t z) { push_op({OP_Z, slot, z}); }
void push_wait(int32_t ticks) { push_op({OP_WAIT, ticks}); }
void push_resetframe(int32_t slot) { push_op({OP_RESETFRAME, slot}); }
void push_zmotion(int32_t slot, int32_t zsteps, int32_t zspeed) { push_op({OP_ZMOTION, slot, zsteps, zspeed}); }
void push_sound(int32_t effect) { push_op({OP_SOUND, effect}); }
void push_edge(int32_t slot, int32_t other, int32_t edge, int32_t offset) {
  push_op({OP_EDGE, slot, other, edge, offset});
}
void push_centre(int32_t slot, int32_t other, int32_t xoff, int32_t yoff) {
  push_op({OP_CENTRE, slot, other, xoff, yoff});
}
void push_align(int32_t slot, int32_t other, int32_t alignright, int32_t alignbottom, int32_t xoff, int32_t yoff) {
  push_op({OP_ALIGN, slot, other, alignright, alignbottom, xoff, yoff});
}
void push_relmove(int32_t slot, int32_t dx, int32_t dy, int32_t xticks, int32_t yticks) {
  push_op({OP_RELMOVE, slot, dx, dy, xticks, yticks});
}
void push_flip(int32_t slot, int32_t flip) { push_op({OP_FLIP, slot, flip}); }

// Pushing a wait of 3 and then an end leaves the end on top, to be popped first. Popping all and
// pushing them again in that order puts the wait opcode on top, followed by 3 and the end.
void reverse_bstack(int32_t base) {
  std::vector<int32_t> words;
  // The max keeps a depth below base from turning into a huge size; the amount reserved does not
  // limit the list.
  words.reserve(static_cast<size_t>(std::max(valuestackdepth() - base, 0) / 2));
  while (valuestackdepth() > base) words.push_back(popword());
  for (int32_t w : words) pushword(w);
}

void drop_bstack(int32_t base) {
  while (valuestackdepth() > base) popword();
}

// One call per tick. A counted wait runs down first and the script goes on in the same call in
// which it reaches 0.
void play_attack(BattleState& state) {
  state.others = 0;
  if (state.animwait >= 1) {
    --state.animwait;
    if (state.animwait >= 1) return;
  }
  if (state.animwait == -1) {
    // Stays at -1 and asks again at the next call until everything has stopped.
    if (moving(state)) return;
    state.animwait = 0;
  }
  while (state.turn.curattack >= 0) {
    // The script's end: popping past it gives 0, the end opcode.
    const int32_t op = valuestackdepth() > state.scriptbase ? popword() : OP_END;
    if (!run_op(state, op)) break;
  }
  // Reached in the same call in which the end opcode or an effect step set curattack to -1.
  if (state.turn.curattack == -1) end_of_attack(state);
}

void animate_slots(BattleState& state) {
  const bool idle = victory_idle(state);
  for (int32_t h = 0; h < HERO_SLOTS; ++h) {
    CombatantSlot& slot = state.slots[h];
    if (state.walking[h] != 0) {
      // While parity is 1 this switches between frames 0 and 1; at 0 the frame stays.
      slot.restframe ^= state.parity;
      slot.frame ^= state.parity;
    }
    // The acting hero is left out so that the weak pose does not cover his swing.
    if (h != state.turn.actor && idle && weak_hero(state, h)) slot.restframe = slot.frame = 6;
    if (state.victory.state >= 1 && state.cstats[h].cur[CSTAT_HP] >= 1 && state.parity == 0)
      slot.restframe = slot.frame = slot.frame != 0 ? 0 : 2;
  }
  for (int32_t s = 0; s < ANIM_SLOTS; ++s) {
    CombatantSlot& slot = state.slots[s];
    step_axis(slot.x, slot.xsteps, slot.xspeed);
    step_axis(slot.y, slot.ysteps, slot.yspeed);
    step_axis(slot.z, slot.zsteps, slot.zspeed);
  }
  const bool randomframes = attack_word(state.attack, ATKW_FRAME_CYCLE) == 3;
  for (int32_t i = 0; i < ATTACK_SPRITES; ++i) {
    CombatantSlot& slot = state.slots[FIRST_ATTACK_SPRITE + i];
    // A hidden sprite keeps its place in the cycle.
    if (slot.visible != 1) continue;
    int32_t& counter = state.seqcounter[i];
    // A cycle without its -1 wraps at its end.
    counter = counter + 1 >= FRAME_SEQUENCE_LEN ? 0 : counter + 1;
    // The counter moves before it is read, so entry 0 is first shown after a wrap. In the forward
    // cycle, 5 moves to 6, finds -1 and goes back to 0.
    if (state.frameseq[i][counter] == -1) counter = 0;
    const int32_t frame = randomframes ? random_below(3) : std::max(state.frameseq[i][counter], 0);
    slot.restframe = slot.frame = frame;
  }
  // Comes after the other frame changes, so the fallen pose overrides them. Heroes keep frame 7
  // without counting down; enemies count down and then disappear.
  for (int32_t s = 0; s < COMBATANTS; ++s) {
    CombatantSlot& slot = state.slots[s];
    if (slot.dying < 1) continue;
    if (slot_is_hero(s) != 0) {
      slot.restframe = slot.frame = 7;
      continue;
    }
    if (slot.fleeing != 0) {
      slot.x -= 10;
      slot.flip = 1;
    }
    if (--slot.dying == 0) slot.visible = 0;
  }
}

void apply_attack_tag(const AttackRecord& attack, int32_t event) {
  for (int32_t setting = 0; setting < 2; ++setting) {
    // Two settings of three words each: the tag, the event and the condition. The second is tested
    // after the first has taken effect, so it can depend on it.
    const int32_t base = ATKW_TAG_SETTINGS + 3 * setting;
    const int32_t tag = attack_word(attack, base);
    const int32_t when = attack_word(attack, base + 1);
    const int32_t condition = attack_word(attack, base + 2);
    if (when != event) continue;
    // A condition of 12 needs tag 12 on, -12 needs it off, and 0 holds without a test.
    const bool holds = condition == 0 || (condition > 0 ? tag_is_on(condition) != 0 : tag_is_on(-condition) == 0);
    // The sign says which way to switch: 5 turns tag 5 on and -5 turns it off.
    if (holds) set_tag(std::abs(tag), tag > 0 ? 1 : 0);
  }
}
