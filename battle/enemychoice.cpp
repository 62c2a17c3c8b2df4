/*
 * Picks the attack of the enemy whose turn it is and queues it with its targets. enemy_choose
 * settles on one of three attack lists, draws entries at random until one can be paid for, then
 * hands the attack to auto_target. Its exits differ: end_turn spends the turn by emptying the
 * meter, the others just set enemyturn to -1 and leave the enemy ready.
 */
#include "battle/enemychoice.h"

#include <algorithm>
#include <string>

#include "battle/damage.h"
#include "battle/heromenus.h"
#include "battle/targeting.h"
#include "engine/debuglog.h"
#include "engine/util.h"

namespace {

int32_t list_entry(const BattleState& state, int32_t enemyslot, int32_t list, int32_t entry) {
  return state.enemies[enemyslot - FIRST_ENEMY_SLOT][ENEMYW_ATTACK_LISTS + ENEMY_LIST_ENTRIES * list + entry];
}

// Dividing by 5.0 keeps the fraction: with a maximum of 99 the limit is 19.8, so 19 HP is weak,
// which an integer limit of 19 would miss.
bool weak(const CombatantStats& cs) { return cs.cur[CSTAT_HP] < cs.max[CSTAT_HP] / 5.0; }

void end_turn(BattleState& state, int32_t e) {
  state.slots[e].ready = 0;
  state.meter[e] = 0;
  state.turn.enemyturn = -1;
}

}  // namespace

int32_t count_list_attacks(int32_t list, int32_t enemyslot, const BattleState& state) {
  if (slot_is_enemy(enemyslot) == 0 || list < 0 || list > ENEMY_LIST_ALONE) return 0;
  int32_t count = 0;
  for (int32_t i = 0; i < ENEMY_LIST_ENTRIES; ++i)
    if (list_entry(state, enemyslot, list, i) > 0) ++count;
  return count;
}

int32_t count_targetable_enemies(std::span<const CombatantSlot> slots, std::span<const CombatantStats> cstats) {
  int32_t count = 0;
  for (size_t s = FIRST_ENEMY_SLOT; s < COMBATANTS && s < slots.size() && s < cstats.size(); ++s)
    if (cstats[s].cur[CSTAT_HP] > 0 && slots[s].visible == 1 && slots[s].notherotarget == 0) ++count;
  return count;
}

void enemy_choose(BattleState& state) {
  const int32_t e = state.turn.enemyturn;
  if (slot_is_enemy(e) == 0) {
    debuglogline("enemy_choose: bad enemy slot " + std::to_string(e));
    state.turn.enemyturn = -1;
    return;
  }
  const auto& row = state.enemies[e - FIRST_ENEMY_SLOT];
  const CombatantStats& cs = state.cstats[e];
  int32_t list = ENEMY_LIST_NORMAL;
  if (weak(cs)) list = ENEMY_LIST_WEAK;
  // Being alone outranks being weak. Hidden enemies and those closed to the heroes are not counted
  // as company.
  if (count_targetable_enemies(state.slots, state.cstats) == 1) list = ENEMY_LIST_ALONE;

  // Alone: call for help on every choice while formation slots are free.
  if (list == ENEMY_LIST_ALONE && row[ENEMYW_CALL_WHEN_ALONE] != 0) {
    if (row[ENEMYW_CALL_WHEN_ALONE] > 0) {
      spawn_enemies(state, row[ENEMYW_CALL_WHEN_ALONE], row[ENEMYW_SPAWN_COUNT]);
    } else {
      debuglogline("enemy_choose: bad enemy to call " + std::to_string(row[ENEMYW_CALL_WHEN_ALONE]));
    }
  }

  // An empty list falls back: to the weak list if the enemy is weak and that list has attacks,
  // else to the normal one.
  if (count_list_attacks(list, e, state) == 0) {
    list = ENEMY_LIST_NORMAL;
    if (weak(cs)) list = count_list_attacks(ENEMY_LIST_WEAK, e, state) > 0 ? ENEMY_LIST_WEAK : ENEMY_LIST_NORMAL;
  }
  if (count_list_attacks(list, e, state) == 0) {
    state.turn.enemyturn = -1;
    return;
  }

  CombatantSlot& enemy = state.slots[e];
  // Empty entries are drawn too and use up a try, so a list with one attack is hit about once in
  // five draws.
  for (int32_t attempt = 0; attempt < ENEMY_CHOICE_TRIES; ++attempt) {
    const int32_t entry = list_entry(state, e, list, random_below(ENEMY_LIST_ENTRIES));
    enemy.queued = 0;
    if (entry < 1) continue;
    enemy.queued = entry;
    const AttackRecord& attack = battle_attack(state, entry - 1);
    if (attack_usable(attack, e, SPELLKIND_MP, 0, state.cstats) != 0) {
      // A negative delay would never count down to 0 and the attack would never start.
      state.delay[e] = std::max(attack_word(attack, ATKW_DELAY), 0);
      auto_target(state, e, attack);
      end_turn(state, e);
      return;
    }
    enemy.queued = 0;
    // Lack of MP costs the turn only when losesturn is set; otherwise another entry is drawn.
    if (int64_t{cs.cur[CSTAT_MP]} - attack_word(attack, ATKW_MP_COST) < 0 && enemy.losesturn != 0) {
      end_turn(state, e);
      return;
    }
  }
  state.turn.enemyturn = -1;
}
