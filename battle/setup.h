// Battle set-up: the formation, the heroes and enemies with their sprites,
// statistics and elemental tables, and the heroes' HP and MP written back.
#pragma once

#include <cstdint>
#include <span>

#include "battle/battlestate.h"
#include "state/party.h"

constexpr int32_t HERO_BIT_HIDE_EMPTY_LISTS = 26;  // no battle-menu entry for an empty spell list

// The per-combatant state every battle starts from: no item in use, nobody
// hurt or healed it yet, white harm text, full status registers and the
// poison and regeneration accumulators at random.
void init_battle_combatants(BattleState& state);
// Fills the slots at the start of the battle of state.formationid.
void battle_setup(BattleState& state, PartyStats& st);
// Reads the enemy of formation slot k into enemy row k and combatant slot
// k + 4; appearing is -1 at set-up and 0 for an enemy that joins later.
void load_enemy(BattleState& state, int32_t k, int32_t appearing);
// The weak, strong, absorb and type tables of a hero's combatant slot.
void hero_battle_bits(std::span<CombatantSlot> slots, int32_t slot);
void copy_hp_mp_to_party(PartyStats& st, std::span<const CombatantStats> cstats);
// Active party slots holding a hero with HP above 0, from the party array.
int32_t count_standing_heroes(const PartyStats& st);
// Releases the sprites and palettes of all 25 slots.
void release_battle_sprites(BattleState& state);
