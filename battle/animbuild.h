// The attack animation builders: the check that the attack may still be used,
// its sprites, the cleaned target list and the whole script of its pattern
// (approach, swings, sprites travelling to the targets, effect steps with the
// targets' recoil, the return), the sprites' frame cycles and the caption.
#pragma once

#include <cstdint>

#include "battle/battlestate.h"

constexpr int32_t ATKW_FRAME_CYCLE = 2;     // 0 forward, 1 backward, 2 forward and back, 3 random
constexpr int32_t ATKW_ANIMATION = 14;      // the attacker's animation
constexpr int32_t ATKW_PATTERN = 15;        // 0..10
constexpr int32_t ATKW_HITS = 17;
constexpr int32_t ATKW_CAPTION_DELAY = 57;
constexpr int32_t ATTACK_PATTERNS = 11;
// Hits of one attack are capped: each hit writes a few dozen words per target
// onto the value stack, and a hits statistic near 32767 would make a script of
// megabytes that takes minutes to watch.
constexpr int32_t ATTACK_HITS_CAP = 255;

// Builds the script of turn.curattack for turn.actor and hands it to the
// player (phase 1), or cancels the attack (curattack -1).
void build_attack(BattleState& state);
// Hand point of weapon frame c (0, 1) of a hero definition, y when yflag is 1.
int32_t hero_hand_point(int32_t heroid, int32_t frame, int32_t yflag);
// Handle point of weapon frame c of an item; an item id < 0 gives 0.
int32_t item_handle_point(int32_t itemid, int32_t frame, int32_t yflag);
