// The attack animation script: the opcodes the builders push onto the value
// stack, the player that runs them over the following ticks (with the effect
// step that applies the attack to one target), the end of an attack with its
// chained attack, and the per-tick motion and frame step of every slot.
#pragma once

#include <cstdint>

#include "battle/battlestate.h"
#include "gamedata/attacks.h"

enum AnimOp : int32_t {
  OP_END = 0, OP_END_KEEP_HOMES = 1, OP_MOTION = 2, OP_PLACE = 3, OP_NOTHING = 4, OP_SHOW = 5, OP_HIDE = 6,
  OP_FRAME = 7, OP_MOVETO = 8, OP_WAITMOTION = 9, OP_EFFECT = 10, OP_Z = 11, OP_NOTHING2 = 12, OP_WAIT = 13,
  OP_RESETFRAME = 14, OP_ZMOTION = 15, OP_SOUND = 16, OP_EDGE = 17, OP_CENTRE = 18, OP_ALIGN = 19,
  OP_RELMOVE = 20, OP_FLIP = 21,
};
constexpr int32_t ANIM_OPCODES = 22;

// Attack words the player reads.
constexpr int32_t ATKW_CHAIN = 12;          // attack id + 1
constexpr int32_t ATKW_CHAIN_PERCENT = 13;
constexpr int32_t ATKW_HP_COST = 9;
constexpr int32_t ATKW_MONEY_COST = 10;
constexpr int32_t ATKW_CAPTION_TICKS = 36;  // -1 no caption, 0 the whole attack
constexpr int32_t ATKW_TAG_SETTINGS = 59;   // (tag, when, condition) at 59 and 62
enum AttackTagEvent : int32_t { TAGEVENT_USE = 1, TAGEVENT_HIT = 2, TAGEVENT_MISS = 3, TAGEVENT_KILL = 4 };

// Pushers: one per opcode, the opcode then its arguments.
void push_end();
void push_motion(int32_t slot, int32_t xsteps, int32_t ysteps, int32_t xspeed, int32_t yspeed);
void push_place(int32_t slot, int32_t x, int32_t y, int32_t flip);
void push_show(int32_t slot);
void push_hide(int32_t slot);
void push_frame(int32_t slot, int32_t frame);
void push_moveto(int32_t slot, int32_t x, int32_t y, int32_t xticks, int32_t yticks);
void push_waitmotion();
void push_effect(int32_t target, int32_t others);
void push_z(int32_t slot, int32_t z);
void push_wait(int32_t ticks);
void push_resetframe(int32_t slot);
void push_zmotion(int32_t slot, int32_t zsteps, int32_t zspeed);
void push_sound(int32_t effect);
void push_edge(int32_t slot, int32_t other, int32_t edge, int32_t offset);
void push_centre(int32_t slot, int32_t other, int32_t xoff, int32_t yoff);
void push_align(int32_t slot, int32_t other, int32_t alignright, int32_t alignbottom, int32_t xoff, int32_t yoff);
void push_relmove(int32_t slot, int32_t dx, int32_t dy, int32_t xticks, int32_t yticks);
void push_flip(int32_t slot, int32_t flip);
// Turns the script above base round so that pops return it in push order.
void reverse_bstack(int32_t base);
// Pops the value stack down to base.
void drop_bstack(int32_t base);

// One tick of the player (phase 1).
void play_attack(BattleState& state);
// Motion, walking frames, victory poses, attack-sprite frames and dying.
void animate_slots(BattleState& state);
// Sets or clears the attack's tags whose setting fires on this event.
void apply_attack_tag(const AttackRecord& attack, int32_t event);
