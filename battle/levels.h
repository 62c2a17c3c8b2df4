// The experience curve, experience awards with the level-ups they cause, the
// growth of statistics and the spells learned at the levels just gained.
#pragma once

#include <cstdint>
#include <span>

#include "battle/battlestate.h"
#include "state/party.h"

constexpr int32_t MAX_LEVEL = 99;
constexpr int32_t EXP_CEILING = 1000000;
constexpr int32_t NEWSPELL_BITS_PER_SLOT = 96;

// Experience needed to go from level to level + 1.
int32_t exp_to_pass_level(int32_t level);
// Adds amount to the hero's experience and raises its level; the levels gained
// go to st(slot, 1, 12).
void award_hero_exp(int32_t slot, PartyStats& st, int32_t amount);
// Applies the levels gained by the last award: statistics, refills and new
// spells. combatants holds one entry per slot index (the battle's twelve, or
// a scratch array of 41); the slot's HP and MP entries are refreshed too.
void grow_hero_levels(int32_t slot, PartyStats& st, std::span<CombatantStats> combatants, int32_t forget);
// Gives the hero exactly total experience, which may lower its level.
void set_hero_total_exp(int32_t slot, int32_t total, int32_t allowforget, PartyStats& st);

// Installs the experience curve into the party code; start-up calls it once.
void install_level_hooks();
