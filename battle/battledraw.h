// The drawing of a battle on drawpage: the combatants in depth order with
// mirroring and the enemies' dissolve, the floating harm texts, the heroes'
// time and HP bars, the battle caption, the hero menu, spell list and item
// list, the target pointers, and the debug view (F11).
#pragma once

#include <cstdint>
#include <string_view>

#include "battle/battlestate.h"

constexpr int32_t HP_BAR_MAX = 87;

// Sprites of all 25 slots, then the harm texts (which rise and run out).
void draw_combatants(BattleState& state);
// Bars, names, status letters, caption, menus and target pointers; nothing
// while the victory display runs.
void draw_battle_ui(BattleState& state);
// One line per combatant: meter, visibility, delay, candidate, HP, dying.
void draw_debug_view(const BattleState& state);
// A line of text at the bottom of pages 0 and 1.
void debug_line(std::string_view text);
