// One attack of one combatant on one target: the hit roll, the conditions
// under which it fails, the amount and its change to the target's statistic.
#pragma once

#include <cstdint>
#include <span>

#include "battle/battlestate.h"
#include "gamedata/attacks.h"

// 1 when the attack took effect on the target, 0 on a miss or a failure.
// others is the number of targets of the attack minus 1.
int32_t resolve_attack_hit(int32_t attacker, int32_t target, std::span<CombatantStats> cstats,
                           std::span<CombatantSlot> slots, std::span<HarmText> harm, const AttackRecord& attack,
                           int32_t others);
// a - b, saturated to -32768..32767.
int32_t diff_clamp16(int32_t a, int32_t b);
// round(a * f), saturated to -32768..32767.
int32_t scale_clamp16(int32_t a, double f);
