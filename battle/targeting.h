// Targeting: the candidates an attack may hit, the automatic choice by the
// attack's preference, and the hero's target cursor.
#pragma once

#include <cstdint>
#include <span>

#include "battle/battlestate.h"
#include "gamedata/attacks.h"

constexpr int32_t ATKW_PREFERENCE = 19;
constexpr int32_t ATKW_PREFERENCE_STAT = 100;  // statistic + 1, 0 uses word 18

// The twelve candidate flags of an attacker and an attack.
void target_set(std::span<int32_t, COMBATANTS> candidates, int32_t attacker, const AttackRecord& attack,
                std::span<const CombatantSlot> slots, std::span<const CombatantStats> cstats);
// -1 when a hero's attack may target fallen heroes (classes 4 and 10).
int32_t can_target_fallen(int32_t attacker, const AttackRecord& attack);
// Chooses the attacker's targets list by the attack's target rules.
void auto_target(BattleState& state, int32_t attacker, const AttackRecord& attack);
// The same when targets are chosen again (after a death, for a chained
// attack): a combatant that is dying or has no HP is no candidate, unless the
// attack may target fallen heroes.
void auto_retarget(BattleState& state, int32_t attacker, const AttackRecord& attack);
// One candidate by the attack's preference (ties to the lowest slot), -1 none.
int32_t pick_target(std::span<const int32_t, COMBATANTS> candidates, int32_t attacker, const AttackRecord& attack,
                    std::span<const CombatantSlot> slots, std::span<const CombatantStats> cstats);
// Squared distance of two slots: centres across, feet up and down.
int64_t distance_sq(const CombatantSlot& a, const CombatantSlot& b);
int32_t distance(const CombatantSlot& a, const CombatantSlot& b);
// 1 for a hero target; else -1 unless the target refuses this side's attacks.
int32_t can_target(std::span<const CombatantSlot> slots, int32_t attacker, int32_t target);
int32_t count_flags(std::span<const int32_t> flags);

// The hero's target cursor (turn.targetmode 1 set-up pending, 2 choosing,
// 3 automatic), run each tick while turn.heromenu's menu is open.
void targeting_setup(BattleState& state);
void targeting_tick(BattleState& state);
void targeting_confirm(BattleState& state);
