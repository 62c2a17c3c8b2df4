// Time meters, attack delays and the four statuses: the time step that runs
// each tick while no attack plays.
#pragma once

#include <cstdint>
#include <span>

#include "battle/battlestate.h"

constexpr int32_t METER_FULL = 1000;
constexpr int32_t STATUS_PULSE = 1500;     // accumulator level of a poison or regeneration pulse
constexpr int32_t STATUS_MIN_RATE = 7;     // slow combatants still pulse at the rate of speed 7

// One step of meters, delays and statuses.
void battle_time_step(BattleState& state);
// The HP change of one poison (amount > 0) or regeneration (amount < 0) pulse.
void apply_status_harm(int32_t amount, int32_t slot, std::span<HarmText> harm, std::span<const CombatantSlot> slots,
                       std::span<CombatantStats> cstats);
// The seconds clock the one-second status step runs by.
double battle_clock_seconds();
