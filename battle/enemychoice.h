// Enemy choices: the attack list by the enemy's state, help called when alone,
// the test that it can pay, and the queued attack with its targets.
#pragma once

#include <cstdint>
#include <span>

#include "battle/battlestate.h"
#include "battle/death.h"

constexpr int32_t ENEMYW_CALL_WHEN_ALONE = 81;  // enemy id + 1
constexpr int32_t ENEMYW_ATTACK_LISTS = 92;     // 92..96 normal, 97..101 weak, 102..106 alone
constexpr int32_t ENEMY_LIST_ENTRIES = 5;
enum EnemyAttackList : int32_t { ENEMY_LIST_NORMAL = 0, ENEMY_LIST_WEAK = 1, ENEMY_LIST_ALONE = 2 };
constexpr int32_t ENEMY_CHOICE_TRIES = 100;

// The choice of the enemy turn.enemyturn (run each tick while it is >= 0).
void enemy_choose(BattleState& state);
// Entries > 0 among the five of list 0..2 of an enemy slot.
int32_t count_list_attacks(int32_t list, int32_t enemyslot, const BattleState& state);
// Enemies with HP > 0, shown and open to the heroes' attacks.
int32_t count_targetable_enemies(std::span<const CombatantSlot> slots, std::span<const CombatantStats> cstats);
