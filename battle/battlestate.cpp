/*
 * Gives the battle rules their small shared helpers: replaceable hooks, slot tests, head counts,
 * random slot picks and per-battle record caches. The three battle_* wrappers run an installed
 * hook in place of the rule from battle/death.h, so callers need not know which one is active. The
 * hooks are one set for the whole process, while the caches live in BattleState and go with it.
 */
#include "battle/battlestate.h"

#include <algorithm>

#include "battle/death.h"
#include "engine/util.h"
#include "gamedata/items.h"

namespace {
BattleRuleHooks rule_hooks;
}

void set_battle_rule_hooks(const BattleRuleHooks& hooks) { rule_hooks = hooks; }
const BattleRuleHooks& battle_rule_hooks() { return rule_hooks; }

void battle_start_dying(BattleState& state, int32_t slot) {
  if (rule_hooks.start_dying != nullptr)
    rule_hooks.start_dying(state, slot);
  else
    start_dying(state, slot);
}

void battle_end_check(BattleState& state, int32_t attack) {
  if (rule_hooks.end_check != nullptr)
    rule_hooks.end_check(state, attack);
  else
    end_check(state, attack);
}

void battle_defeat_enemy(BattleState& state, int32_t slot) {
  if (rule_hooks.defeat_enemy != nullptr)
    rule_hooks.defeat_enemy(state, slot);
  else
    defeat_enemy(state, slot, -1);
}

void release_action_charges(BattleState& state, int32_t slot) {
  if (!combatant_ok(slot)) return;
  state.slots[slot].iteminuse = -1;
  state.levelmpuse[slot] = 0;
}

void drop_queued_action(BattleState& state, int32_t slot) {
  if (!combatant_ok(slot)) return;
  state.slots[slot].queued = 0;
  // turn.actor holds a slot number even when nothing is being played (it starts at 0), so
  // curattack has to be tested too; without it hero 0 would keep its charges before any attack had
  // run.
  if (state.turn.curattack >= 0 && state.turn.actor == slot) return;
  release_action_charges(state, slot);
}

int32_t slot_is_hero(int32_t s) { return s >= 0 && s < HERO_SLOTS ? -1 : 0; }
int32_t slot_is_enemy(int32_t s) { return s >= FIRST_ENEMY_SLOT && s < COMBATANTS ? -1 : 0; }
int32_t slot_is_attack_sprite(int32_t s) { return s >= FIRST_ATTACK_SPRITE && s < WEAPON_SLOT ? -1 : 0; }
int32_t slot_is_weapon(int32_t s) { return s == WEAPON_SLOT ? -1 : 0; }
bool combatant_ok(int32_t s) { return s >= 0 && s < COMBATANTS; }

int32_t count_living_heroes(std::span<const CombatantStats> cstats) {
  int32_t count = 0;
  for (size_t s = 0; s < HERO_SLOTS && s < cstats.size(); ++s)
    if (cstats[s].cur[CSTAT_HP] > 0) ++count;
  return count;
}

int32_t count_living_enemies(std::span<const CombatantStats> cstats) {
  int32_t count = 0;
  for (size_t s = FIRST_ENEMY_SLOT; s < COMBATANTS && s < cstats.size(); ++s)
    if (cstats[s].cur[CSTAT_HP] > 0) ++count;
  return count;
}

int32_t count_dying_enemies(std::span<const CombatantSlot> slots) {
  int32_t count = 0;
  for (size_t s = FIRST_ENEMY_SLOT; s < COMBATANTS && s < slots.size(); ++s)
    if (slots[s].dying > 0) ++count;
  return count;
}

int32_t random_same_side(int32_t s) {
  return slot_is_hero(s) != 0 ? random_below(HERO_SLOTS) : FIRST_ENEMY_SLOT + random_below(ENEMY_SLOTS);
}

// A slot that is not an enemy draws from 4..11. HP and visibility are not looked at, so the caller
// may get a fallen or empty slot.
int32_t random_other_side(int32_t s) {
  return slot_is_enemy(s) != 0 ? random_below(HERO_SLOTS) : FIRST_ENEMY_SLOT + random_below(ENEMY_SLOTS);
}

int32_t alive_and_shown(const BattleState& state, int32_t s) {
  if (!combatant_ok(s)) return 0;
  const size_t i = static_cast<size_t>(s);
  return state.slots[i].visible == 1 && state.cstats[i].cur[CSTAT_HP] > 0 ? -1 : 0;
}

// An enemy blocks running only while it has HP and is shown. The result is 1 or 0, unlike the -1
// of the slot tests.
int32_t cannot_run(std::span<const CombatantStats> cstats, std::span<const CombatantSlot> slots) {
  for (size_t s = FIRST_ENEMY_SLOT; s < COMBATANTS && s < cstats.size() && s < slots.size(); ++s) {
    if (cstats[s].cur[CSTAT_HP] > 0 && slots[s].visible == 1 && slots[s].cannotrun != 0) return 1;
  }
  return 0;
}

int32_t clamp16(int64_t n) { return static_cast<int32_t>(std::clamp<int64_t>(n, -32768, 32767)); }

const AttackRecord& battle_attack(BattleState& state, int32_t id) {
  auto found = state.attackcache.find(id);
  if (found != state.attackcache.end()) return found->second;
  // The entry is created before it is read, so a bad id is also looked up only once. References
  // into an unordered_map survive later insertions, so a caller may keep the record while nested
  // rules load others.
  AttackRecord& rec = state.attackcache[id];
  read_attack_words(rec, id);
  return rec;
}

const ItemRecord& battle_item(BattleState& state, int32_t id) {
  auto found = state.itemcache.find(id);
  if (found != state.itemcache.end()) return found->second;
  ItemRecord& rec = state.itemcache[id];
  loaditemdata(rec, id);
  return rec;
}
