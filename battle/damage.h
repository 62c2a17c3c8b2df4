// One attack of one combatant on one target: the hit roll, the conditions
// under which it fails, the amount and its change to the target's statistic.
#pragma once

#include <cstdint>
#include <span>

#include "battle/battlestate.h"
#include "gamedata/attacks.h"

// Attack record words the hit and the damage read.
constexpr int32_t ATKW_FORMULA = 5;        // 0 normal, 1 weak, 2 strong, 3 no defence, 4 no effect, 5/6 percentages
constexpr int32_t ATKW_HIT_RULE = 6;
constexpr int32_t ATKW_BASE_STAT = 7;
constexpr int32_t ATKW_BONUS_PERCENT = 11;
constexpr int32_t ATKW_DELAY = 16;
constexpr int32_t ATKW_TARGET_STAT = 18;
constexpr int32_t ATKW_DEFENCE_STAT = 58;  // 1..16: the target's statistic (word - 1)

// 1 when the attack took effect on the target, 0 on a miss or a failure.
// others is the number of targets of the attack minus 1.
int32_t resolve_attack_hit(int32_t attacker, int32_t target, std::span<CombatantStats> cstats,
                           std::span<CombatantSlot> slots, std::span<HarmText> harm, const AttackRecord& attack,
                           int32_t others);
// a - b, saturated to -32768..32767.
int32_t diff_clamp16(int32_t a, int32_t b);
// round(a * f), saturated to -32768..32767.
int32_t scale_clamp16(int32_t a, double f);
