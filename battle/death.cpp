/*
 * Carries a battle from the first combatant at 0 HP to the last line of the victory display.
 * start_dying sets the fall counter, and end_check passes fallen combatants to combatant_defeated,
 * which clears their turn state and lets defeat_enemy spawn successors, add to the loot and free
 * the formation slot. Stealing bypasses the loot and fills the inventory directly. After a win,
 * grant_victory_rewards pays gold and experience once, then victory_display steps through its
 * stages one call at a time and hands over the items.
 */
#include "battle/death.h"

#include <algorithm>
#include <string>
#include <vector>

#include "battle/damage.h"
#include "battle/levels.h"
#include "battle/setup.h"
#include "battle/targeting.h"
#include "engine/audio.h"
#include "engine/boxes.h"
#include "engine/debuglog.h"
#include "engine/fonts.h"
#include "engine/input.h"
#include "engine/records.h"
#include "engine/util.h"
#include "state/loopstate.h"
#include "state/playstate.h"
#include "gamedata/gen.h"
#include "gamedata/names.h"
#include "state/inventory.h"
#include "menus/menulayout.h"

namespace {

constexpr int32_t ATTACK_BIT_STEAL = 4;
constexpr int32_t ATTACK_BIT2_NO_DEATH_SPAWN = 15;
constexpr int32_t STEAL_CAPTION_TICKS = 40;

// Each enemy slot has four formation words, the first being the enemy id + 1, or 0 when free: slot
// 6 is entry 2 and reads word 8. The slot must be an enemy slot, since a hero slot would give a
// negative index.
bool formation_slot_used(const BattleState& state, int32_t slot) {
  return state.formation[4 * (slot - FIRST_ENEMY_SLOT)] > 0;
}

bool leader_lives(const BattleState& state) {
  for (int32_t s = FIRST_ENEMY_SLOT; s < COMBATANTS; ++s)
    if (state.cstats[s].cur[CSTAT_HP] > 0 && state.slots[s].leader != 0) return true;
  return false;
}

// One item into the loot: the entry that already has it, else the first free
// one; with all 17 taken the item is lost.
void add_loot_item(VictoryLoot& loot, int32_t item, int32_t enemyslot) {
  // An id the game has no item record for is refused, so that the inventory
  // (and the saved game) never holds an item without a record.
  if (!inventory_item_ok(item, "loot of enemy slot " + std::to_string(enemyslot))) return;
  LootEntry* freeentry = nullptr;
  for (LootEntry& entry : loot.items) {
    if (entry.count > 0 && entry.item == item) {
      entry.count = saturate32(int64_t{entry.count} + 1);
      return;
    }
    if (entry.count == 0 && freeentry == nullptr) freeentry = &entry;
  }
  // Filling the first free entry keeps the used ones together at the front, which the item stage
  // of victory_display relies on when it stops at the first count of 0.
  if (freeentry != nullptr) *freeentry = {item, 1};
}

bool victory_key() { return controls[CTL_USE] > 1 || controls[CTL_MENU] > 1; }

void victory_line(const std::string& text, int32_t y) {
  printedged(text, centertextx(text, 160), y, ui_colour(13), drawpage);
}

// The next set bit of newspellbits after the scan's position, hero by hero,
// list by list; false past hero 3.
bool next_learned_spell(VictoryScreen& v) {
  for (int32_t hero = v.learnhero; hero < HERO_SLOTS; ++hero) {
    for (int32_t list = hero == v.learnhero ? v.learnlist : 0; list < SPELL_LISTS; ++list) {
      // Only the list where the last scan stopped resumes after learnentry; later lists and heroes
      // start at entry 0. After a hit at hero 1, list 0, entry 5, the scan goes on at entry 6 of
      // that list.
      const bool resume = hero == v.learnhero && list == v.learnlist;
      for (int32_t entry = resume ? v.learnentry + 1 : 0; entry < SPELLS_PER_LIST; ++entry) {
        if (readbit(newspellbits, 0, hero * NEWSPELL_BITS_PER_SLOT + list * SPELLS_PER_LIST + entry) == 0) continue;
        v.learnhero = hero;
        v.learnlist = list;
        v.learnentry = entry;
        return true;
      }
    }
  }
  return false;
}

}  // namespace

// Clears the loot as well as the display, so it has to run before the first enemy is defeated; a
// call in mid-battle would drop what defeat_enemy has collected.
void init_victory(BattleState& state) {
  state.loot = {};
  VictoryScreen& v = state.victory;
  v = {};
  v.foundcaption = caption_text(125, "Found", 10);
  v.gainedcaption = caption_text(126, "Gained", 10);
  v.foundacaption = caption_text(139, "Found a", 20);
  v.foundnumcaption = caption_text(141, "Found", 20);
  v.goldcaption = caption_text(32, "Gold", 10);
  v.expcaption = caption_text(33, "Exp", 10);
  v.levelupcaption = caption_text(149, "Level up for", 20);
  v.levelscaption = caption_text(151, "levels for", 20);
  v.learnedcaption = " " + caption_text(124, "learned", 10) + " ";
  state.caption = {};
}

void set_battle_caption(BattleState& state, const std::string& text, int32_t ticks, int32_t delay) {
  state.caption.text = text;
  state.caption.timer = ticks;
  state.caption.delay = delay;
}

void start_dying(BattleState& state, int32_t slot) {
  if (!combatant_ok(slot)) return;
  CombatantSlot& who = state.slots[slot];
  if (state.cstats[slot].cur[CSTAT_HP] != 0) return;
  who.dissolvelogged = 0;
  // Without dissolve ticks of its own the fall lasts half the sprite's width: a width of 34 gives
  // 17.
  who.dying = who.dissolveticks != 0 ? who.dissolveticks : round_half_even(who.w / 2.0);
  if (slot_is_enemy(slot) != 0 && who.fleesondeath != 0) {
    who.fleeing = 1;
    // A fleeing enemy's counter follows the distance from its right edge to the left of the
    // screen, in steps of 10: x 60 and width 40 give 10. This replaces the dissolve time set
    // above.
    who.dying = round_half_even((int64_t{who.x} + who.w) / 10.0);
  }
}

// Works in a fixed order: followers without a living leader fall, every fallen combatant is
// processed, and only then is the outcome judged. Enemies that appear during the second step
// therefore still count against a win.
void end_check(BattleState& state, int32_t attack) {
  for (int32_t s = FIRST_ENEMY_SLOT; s < COMBATANTS; ++s) {
    if (state.cstats[s].cur[CSTAT_HP] <= 0) continue;
    if (state.slots[s].needsleader != 0 && !leader_lives(state)) {
      state.cstats[s].cur[CSTAT_HP] = 0;
      start_dying(state, s);
    }
  }
  for (int32_t s = 0; s < COMBATANTS; ++s) combatant_defeated(state, s, attack);
  bool won = true;
  for (int32_t s = FIRST_ENEMY_SLOT; s < COMBATANTS; ++s) {
    const CombatantSlot& who = state.slots[s];
    // Enemies that heroes cannot target, or that are marked as not needed, may still be alive when
    // the battle is won.
    if (state.cstats[s].cur[CSTAT_HP] != 0 && who.notherotarget == 0 && who.notneeded == 0) won = false;
  }
  if (won) state.turn.endstate = 1;
  bool lost = true;
  for (int32_t s = 0; s < HERO_SLOTS; ++s)
    if (state.cstats[s].cur[CSTAT_HP] != 0) lost = false;
  // Tested after the win, so when both sides are down at once the battle counts as lost.
  if (lost) state.turn.endstate = 2;
}

// Takes a combatant at exactly 0 HP out of the turn order and out of the others' target lists. An
// enemy is handled once, because defeat_enemy frees its formation slot and the test below then
// returns early. A fallen hero has no such mark and passes through again on every end_check, so
// the steps a hero reaches must bear repeating.
void combatant_defeated(BattleState& state, int32_t slot, int32_t attack) {
  if (!combatant_ok(slot)) return;
  const bool enemy = slot_is_enemy(slot) != 0;
  if (enemy && !formation_slot_used(state, slot)) return;
  CombatantStats& cs = state.cstats[slot];
  if (cs.cur[CSTAT_HP] != 0) return;
  CombatantSlot& who = state.slots[slot];
  FightState& turn = state.turn;
  who.visible = 0;
  who.ready = 0;
  drop_queued_action(state, slot);
  who.flip = 0;
  // All four status registers go back to their maximum, so poison, regeneration, stun and mute do
  // not outlast the fall.
  for (int32_t r = CSTAT_POISON; r <= CSTAT_MUTE; ++r) cs.cur[r] = cs.max[r];
  if (turn.heromenu == slot) {
    turn.heromenu = -1;
    turn.menumode = 0;
    turn.targetmode = 0;
  }
  if (turn.enemyturn == slot) turn.enemyturn = -1;
  if (enemy) {
    // 0 takes the general death sound, a positive value is the enemy's own sound + 1 (5 plays
    // effect 4), and a negative value keeps the death silent.
    if (who.deathsound == 0) {
      if (gen[GEN_DEATH_SOUND] > 0) playeffect(gen[GEN_DEATH_SOUND] - 1, 0);
    } else if (who.deathsound > 0) {
      playeffect(who.deathsound - 1, 0);
    }
    defeat_enemy(state, slot, attack);
  }
  // With targetdead set, the target lists, candidates and cursor keep the fallen slot.
  if (turn.targetdead != 0) return;
  for (int32_t j = 0; j < COMBATANTS; ++j) {
    CombatantSlot& other = state.slots[j];
    auto& list = other.targets;
    list[TARGET_ENTRIES - 1] = -1;
    // maybedead marks a target that the attacker may keep although it has fallen. Otherwise the
    // slot is removed and the rest closes up: 4, 6, 7 without 6 becomes 4, 7, -1. The 13th entry
    // stays out of the range as the end mark.
    if (other.maybedead[slot] == 0) {
      auto end = std::remove(list.begin(), list.end() - 1, slot);
      std::fill(end, list.end() - 1, -1);
    }
    const bool empty = std::all_of(list.begin(), list.end(), [](int32_t t) { return t < 0; });
    // A waiting attack that has lost its last target picks new ones. The current actor is left
    // out, and the fallen combatant itself cannot qualify because its queued attack was dropped
    // above.
    if (empty && j != turn.actor && other.queued > 0) {
      auto_retarget(state, j, battle_attack(state, other.queued - 1));
    }
  }
  if (turn.candidates[slot] == 1) turn.candidates[slot] = 0;
  if (turn.selected[slot] == 1) turn.selected[slot] = 0;
  if (turn.targetcursor == slot) {
    // The search runs upwards only: with candidates 5 and 8, the fall of 5 moves the cursor to 8.
    // If no candidate follows, target selection closes.
    int32_t next = slot + 1;
    while (next < COMBATANTS && turn.candidates[next] == 0) ++next;
    if (next < COMBATANTS)
      turn.targetcursor = next;
    else
      turn.targetmode = 0;
  }
}

// Returns the formation index 0..7, not the combatant slot, or -1 when all eight are taken.
int32_t free_formation_slot(const BattleState& state) {
  for (int32_t k = 0; k < ENEMY_SLOTS; ++k)
    if (state.formation[4 * k] == 0) return k;
  return -1;
}

namespace {

int32_t free_formation_slots(const BattleState& state) {
  int32_t n = 0;
  for (int32_t k = 0; k < ENEMY_SLOTS; ++k)
    if (state.formation[4 * k] == 0) ++n;
  return n;
}

// One event that makes enemies appear (a death, a hit, a call when alone).
// An enemy that appears with no HP falls at once and may make more appear,
// each freeing its slot again; all the loads that the event sets off share
// one budget, the formation slots free when it began, so that an enemy that
// brings itself back on death cannot fan out without end.
struct SpawnEvent {
  explicit SpawnEvent(BattleState& s) : state(s) {
    // Only the outermost event sets the budget; nested ones see a depth above 0 and go on spending
    // it. The destructor lowers the depth on every way out, and copying is disabled because a copy
    // would lower it twice.
    if (state.spawndepth++ == 0) state.spawnbudget = free_formation_slots(state);
  }
  ~SpawnEvent() { --state.spawndepth; }
  SpawnEvent(const SpawnEvent&) = delete;
  SpawnEvent& operator=(const SpawnEvent&) = delete;
  BattleState& state;
};

}  // namespace

void spawn_enemies(BattleState& state, int32_t enemyid1, int32_t count) {
  const SpawnEvent event(state);
  const int32_t copies = std::min(count, SPAWN_COUNT_CAP);
  for (int32_t n = 0; n < copies; ++n) {
    const int32_t k = free_formation_slot(state);
    if (k < 0) return;
    if (state.spawnbudget <= 0) {
      // -1 once logged: one line for the event.
      if (state.spawnbudget == 0)
        debuglogline("spawn_enemies: enemy " + std::to_string(enemyid1 - 1) +
                     " is not loaded: the enemies that one event makes appear are spent (formation " +
                     std::to_string(state.formationid) + ")");
      state.spawnbudget = -1;
      return;
    }
    // The budget and the formation word are updated before the load, because load_enemy is given
    // only the index and may itself set off more spawns, which must find this slot taken and this
    // load counted.
    --state.spawnbudget;
    state.formation[4 * k] = enemyid1;
    load_enemy(state, k, 0);
  }
}

// Both kinds of death spawn can fire for one death, the non-elemental one first, and they share
// one budget through the event opened here. A negative attack means that no attack was the cause.
void spawn_on_death(BattleState& state, int32_t slot, int32_t attack) {
  if (slot_is_enemy(slot) == 0) return;
  if (attack >= 0 && attack_bit2(battle_attack(state, attack), ATTACK_BIT2_NO_DEATH_SPAWN)) return;
  const SpawnEvent event(state);
  auto& row = state.enemies[slot - FIRST_ENEMY_SLOT];
  const int32_t count = row[ENEMYW_SPAWN_COUNT];
  if (row[ENEMYW_SPAWN_ON_NONELEMENTAL_DEATH] > 0 && state.turn.nonelemental == -1) {
    const int32_t id1 = row[ENEMYW_SPAWN_ON_NONELEMENTAL_DEATH];
    // Cleared before spawning, with the id copied first, so nested defeats cannot trigger the same
    // spawn again.
    row[ENEMYW_SPAWN_ON_NONELEMENTAL_DEATH] = 0;
    spawn_enemies(state, id1, count);
  }
  if (row[ENEMYW_SPAWN_ON_DEATH] >= 1) {
    const int32_t id1 = row[ENEMYW_SPAWN_ON_DEATH];
    row[ENEMYW_SPAWN_ON_DEATH] = 0;
    spawn_enemies(state, id1, count);
  }
}

void defeat_enemy(BattleState& state, int32_t slot, int32_t attack) {
  if (slot_is_enemy(slot) == 0) return;
  // The successors come while the dead enemy still holds its formation slot, so they take other
  // slots and do not overwrite the row whose rewards are read below.
  spawn_on_death(state, slot, attack);
  const int32_t k = slot - FIRST_ENEMY_SLOT;
  if (state.formation[4 * k] <= 0) return;
  const auto& row = state.enemies[k];
  VictoryLoot& loot = state.loot;
  // The sum is made in 64 bits and then capped, so a large reward cannot wrap around.
  loot.gold = static_cast<int32_t>(std::min<int64_t>(int64_t{loot.gold} + row[ENEMYW_GOLD], LOOT_GOLD_CAP));
  loot.experience = static_cast<int32_t>(std::min<int64_t>(int64_t{loot.experience} + row[ENEMYW_EXP], LOOT_EXP_CAP));
  if (random_below(100) < row[ENEMYW_ITEM + 1])
    add_loot_item(loot, row[ENEMYW_ITEM], slot);
  else if (random_below(100) < row[ENEMYW_ITEM + 3])
    add_loot_item(loot, row[ENEMYW_ITEM + 2], slot);
  state.formation[4 * k] = 0;
}

// Returns the item id + 1, so that item 0 differs from the 0 of a failure, and has already put the
// item into the inventory. The rare item gets its own draw only after the common one fails: with
// chances 30 and 10, draws of 0.45 and 0.05 give the rare item.
int32_t steal_roll(int32_t item, int32_t chance, int32_t rareitem, int32_t rarechance) {
  bool rolled = true;
  int32_t gained = item;
  if (random_draw() * 100 >= chance) {
    gained = rareitem;
    rolled = random_draw() * 100 < rarechance;
  }
  if (!rolled || !inventory_item_ok(gained, "steal_roll")) return 0;
  add_inventory_items(gained + 1, 1);
  return gained + 1;
}

// Returns -1 after a successful steal and 0 otherwise. Past the first two tests a caption is set
// on every path, so the player sees why nothing was gained.
int32_t attempt_steal(BattleState& state, int32_t attacker, int32_t target, const AttackRecord& attack) {
  if (slot_is_hero(attacker) == 0 || slot_is_enemy(target) == 0) return 0;
  if (!attack_bit(attack, ATTACK_BIT_STEAL)) return 0;
  auto& row = state.enemies[target - FIRST_ENEMY_SLOT];
  if (row[ENEMYW_STEAL] < 0) {
    set_battle_caption(state, caption_text(111, "Has Nothing", 30), STEAL_CAPTION_TICKS, 0);
    return 0;
  }
  const int32_t stolen = steal_roll(row[ENEMYW_STEAL_ITEM], row[ENEMYW_STEAL_ITEM + 1], row[ENEMYW_STEAL_ITEM + 2],
                                    row[ENEMYW_STEAL_ITEM + 3]);
  if (stolen == 0) {
    set_battle_caption(state, caption_text(114, "Cannot Steal", 40) + " ", STEAL_CAPTION_TICKS, 0);
    return 0;
  }
  // The steal word decides how often an enemy can be robbed: below 0 not at all, 0 once, above 0
  // repeatedly. Only a success uses up the single chance; a failed roll leaves it open.
  if (row[ENEMYW_STEAL] == 0) row[ENEMYW_STEAL] = -1;
  set_battle_caption(state, caption_text(117, "Stole", 40) + " " + item_title(stolen - 1), STEAL_CAPTION_TICKS, 0);
  return -1;
}

// Must run once per won battle: a second call would pay the gold again and divide the experience
// again. Setting the stage at the end is what starts victory_display.
void grant_victory_rewards(BattleState& state, PartyStats& st) {
  if (gen[GEN_VICTORY_SONG] > 0 && battle_rule_hooks().ensuresong != nullptr)
    battle_rule_hooks().ensuresong(gen[GEN_VICTORY_SONG] - 1);
  // The reward stops at the cap, but money the party already holds above it
  // (costs may give up to 2,000,000,000) is never taken away.
  const int64_t money = int64_t{partymoney} + state.loot.gold;
  const int64_t cap = std::max<int64_t>(LOOT_GOLD_CAP, partymoney);
  partymoney = static_cast<int32_t>(std::clamp<int64_t>(std::min(money, cap), 0, MONEY_MAX));
  const int32_t standing = count_living_heroes(state.cstats);
  // The share is written back into the loot, so the display shows what each standing hero
  // receives: 100 among 3 gives 33. With nobody standing the division is skipped.
  if (standing > 0) state.loot.experience = round_half_even(static_cast<double>(state.loot.experience) / standing);
  for (int32_t i = 0; i < HERO_SLOTS; ++i)
    if (state.cstats[i].cur[CSTAT_HP] > 0) award_hero_exp(i, st, state.loot.experience);
  // Level growth runs for all four slots, although only heroes with HP were awarded experience.
  for (int32_t i = 0; i < HERO_SLOTS; ++i) grow_hero_levels(i, st, state.cstats, 0);
  state.victory.state = VICTORY_GOLD_EXP;
}

// Handles one stage per call. A stage with nothing to show moves on without waiting for a key, but
// the next stage draws only in the next call. Lines are collected first and printed after the box,
// which would otherwise cover them.
void victory_display(BattleState& state, PartyStats& st) {
  VictoryScreen& v = state.victory;
  const VictoryLoot& loot = state.loot;
  std::vector<std::pair<std::string, int32_t>> lines;
  switch (v.state) {
    case VICTORY_GOLD_EXP:
      if (loot.gold > 0 || loot.experience > 0) v.showbox = 1;
      if (loot.gold > 0)
        lines.emplace_back(v.foundcaption + " " + std::to_string(loot.gold) + " " + v.goldcaption + "!", 16);
      if (loot.experience > 0)
        lines.emplace_back(v.gainedcaption + " " + std::to_string(loot.experience) + " " + v.expcaption + "!", 28);
      if (victory_key() || lines.empty()) v.state = VICTORY_LEVELS;
      break;
    case VICTORY_LEVELS:
      for (int32_t i = 0; i < HERO_SLOTS; ++i) {
        // The maximum register of the level statistic is read as the number of levels gained. Each
        // hero keeps a fixed row, so hero 2 is at y 32 even if the others gained nothing.
        const int32_t gained = st[i][STAT_MAX][STAT_LEVEL];
        const std::string& name = state.slots[i].name;
        if (gained == 1)
          lines.emplace_back(v.levelupcaption + " " + name, 10 * i + 12);
        else if (gained > 1)
          lines.emplace_back(std::to_string(gained) + " " + v.levelscaption + " " + name, 10 * i + 12);
      }
      if (!lines.empty()) v.showbox = 1;
      if (victory_key() || lines.empty()) {
        v.state = VICTORY_SPELLS;
        v.learnhero = v.learnlist = 0;
        // The scan resumes at learnentry + 1, so -1 makes it begin with entry 0.
        v.learnentry = -1;
      }
      break;
    case VICTORY_SPELLS:
      // A line stays until a key clears it; the scan goes on in the next tick.
      if (v.showlearn != 0) {
        if (victory_key()) {
          v.showlearn = 0;
          v.text.clear();
        } else {
          lines.emplace_back(v.text, 22);
        }
      } else if (next_learned_spell(v)) {
        const int32_t attack = spell[v.learnhero][v.learnlist][v.learnentry] - 1;
        v.text = state.slots[v.learnhero].name + v.learnedcaption + attack_title(attack);
        v.showlearn = 1;
        v.showbox = 1;
        lines.emplace_back(v.text, 22);
      } else {
        v.state = VICTORY_ITEMS;
        v.itemindex = 0;
        v.showbox = 0;
        v.text.clear();
      }
      break;
    case VICTORY_ITEMS: {
      // A key moves on to the next entry, shown (or found free) in the next tick.
      if (v.itemtaken != 0 && victory_key()) {
        ++v.itemindex;
        v.itemtaken = 0;
        v.text.clear();
        break;
      }
      if (v.itemindex >= LOOT_ENTRIES) {
        v.state = VICTORY_LEAVING;
        break;
      }
      const LootEntry& entry = loot.items[v.itemindex];
      if (v.itemtaken == 0) {
        // The first unused entry ends the list, and with no loot at all the stage ends without
        // showing a box.
        if (entry.count == 0) {
          v.state = VICTORY_LEAVING;
          break;
        }
        v.text = item_title(entry.item);
        add_inventory_items(entry.item + 1, entry.count);
        // The stack is added in the first tick it is shown; this flag keeps the following ticks
        // from adding it again while the line waits for a key.
        v.itemtaken = 1;
      }
      v.showbox = 1;
      if (entry.count == 1)
        lines.emplace_back(v.foundacaption + " " + v.text, 22);
      else
        lines.emplace_back(v.foundnumcaption + " " + std::to_string(entry.count) + " " + v.text, 22);
      break;
    }
    // The idle and leaving states draw nothing, even if showbox is still set.
    default:
      return;
  }
  if (v.showbox != 0) centerbox_dithered(160, 30, 280, 50, 1, drawpage);
  for (const auto& [text, y] : lines) victory_line(text, y);
}
