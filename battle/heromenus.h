// Hero battle menus: the main menu of a ready hero, its spell lists with their
// costs, the item list over the inventory, and the test whether an attack may
// be used now (heroes, enemies and the animation builder share it).
#pragma once

#include <cstdint>
#include <span>

#include "battle/battlestate.h"
#include "gamedata/attacks.h"

constexpr int32_t ITEM_BATTLE_ATTACK = 47;  // attack id + 1 used in battle, 0 none
constexpr int32_t ITEM_PAGE_SLOTS = 27;     // three columns of nine rows
enum SpellListKind : int32_t { SPELLKIND_MP = 0, SPELLKIND_LEVEL_MP = 1, SPELLKIND_RANDOM = 2 };

// Clears controls 0..7 so that a choice made in one list is not seen again by
// the next one in the same tick.
void clear_menu_controls();
// One tick of the open hero's main menu, spell list or item list.
void hero_menu(BattleState& state);
void spell_list(BattleState& state);
void item_list(BattleState& state);
// The usable flag of every inventory slot for the hero (state.itemusable).
void usable_items(BattleState& state, int32_t hero);
// -1 when the attacker may use the attack now (mute, MP, level-MP of a hero's
// list of kind 1 at level, item costs), else 0.
int32_t attack_usable(const AttackRecord& attack, int32_t attacker, int32_t kind, int32_t level,
                      std::span<const CombatantStats> cstats);
