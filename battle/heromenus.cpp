/*
 * Turns the player's key presses into a queued attack for the hero in turn.heromenu. hero_menu
 * handles the main menu and opens the spell list (menumode 1) or the item list (menumode 2), whose
 * contents are worked out once on opening and kept in the battle state. Choices from all three
 * menus end in queue_hero_attack, which stores the attack and switches to choosing targets.
 * attack_usable is the shared test of whether an attack can be paid for; it deducts nothing.
 */
#include "battle/heromenus.h"

#include <algorithm>
#include <string>

#include "battle/damage.h"
#include "engine/debuglog.h"
#include "engine/input.h"
#include "engine/records.h"
#include "engine/util.h"
#include "gamedata/gen.h"
#include "state/inventory.h"
#include "state/party.h"

namespace {

constexpr int32_t BIT2_MUTED_CANNOT_USE = 0;
constexpr int32_t BIT2_DISABLE_UNUSABLE = 6;
constexpr int32_t BIT2_ITEM_NEEDS_USABLE = 16;
constexpr int32_t ITEM_DESCRIPTION_MAX = 35;
constexpr int32_t SPELL_DESCRIPTION_MAX = 38;
constexpr int32_t SPELL_NAME_LEN = 10;
constexpr int32_t ITEM_CONSUMED = 1;

bool pressed(int32_t control) { return controls[control] > 1; }

// The hero's choice is made: it waits at least one tick, then its targets.
void queue_hero_attack(BattleState& state, int32_t h, int32_t attackid1) {
  state.slots[h].queued = attackid1;
  // The attack is passed around as id + 1, so 0 can mean none; the record is therefore looked up
  // with one less.
  state.delay[h] = std::max(attack_word(battle_attack(state, attackid1 - 1), ATKW_DELAY), 1);
  state.turn.targetmode = 1;
  clear_menu_controls();
}

std::string item_description(BattleState& state, int32_t slot) {
  if (slot < 0 || slot >= INVENTORY_SLOTS || inventory[slot].used == 0) return "";
  return getwordtext(battle_item(state, inventory[slot].item), ITEM_DESCRIPTION, ITEM_DESCRIPTION_MAX, 0);
}

int32_t item_entry_index(const CombatantSlot& hero) { return std::max(hero.itementry, 0); }

int32_t list_kind(const BattleState& state, int32_t h, int32_t list) {
  return state.herodefs[h].list_type[list];
}

// Fills all the entries of the spell display for one list of the hero. Names, costs and the usable
// flag are a snapshot of this moment, so spell_list tests the spell again when it is chosen.
void open_spell_list(BattleState& state, int32_t h, int32_t list, int32_t kind) {
  state.turn.menumode = 1;
  state.spellcursor = 0;
  state.spelllist = list;
  state.spellkind = kind;
  const CombatantStats& cs = state.cstats[h];
  const std::string mp = state.mpcaption.empty() ? "MP" : state.mpcaption;
  for (int32_t j = 0; j < SPELL_LIST_ENTRIES; ++j) {
    SpellListEntry& entry = state.spells[j];
    // Blanked first, so that a place without a spell does not keep what an earlier list left
    // there.
    entry = SpellListEntry{};
    const int32_t spell1 = spell[h][list][j];
    if (spell1 < 1) continue;
    // Three spells share a level: entry 10 belongs to level 3 and is shown as level 4.
    const int32_t level = j / 3;
    const AttackRecord& attack = battle_attack(state, spell1 - 1);
    entry.attack = spell1 - 1;
    entry.name = getwordtext(attack, ATKW_NAME_LEN, ATTACK_NAME_MAX, 1);
    // Pads a short name with spaces and cuts a long one, so that all names are equally wide.
    entry.name.resize(SPELL_NAME_LEN, ' ');
    entry.description = getpackedtext(attack, ATKW_DESCRIPTION_LEN, SPELL_DESCRIPTION_MAX);
    if (kind == SPELLKIND_LEVEL_MP) {
      entry.costtext = "Level" + numtext_double(level + 1) + ":  " + numtext(lmp[h][level]);
    } else {
      entry.costtext = numtext(focused_mp_cost(attack_word(attack, ATKW_MP_COST), cs.cur[CSTAT_FOCUS])) + " " + mp +
                       " " + std::to_string(cs.cur[CSTAT_MP]) + "/" + std::to_string(cs.max[CSTAT_MP]);
    }
    entry.usable = attack_usable(attack, h, kind, level, state.cstats) != 0 ? 1 : 0;
  }
}

// A list of kind 2 casts one of its spells at random, without a cost test.
void cast_random_spell(BattleState& state, int32_t h, int32_t list) {
  const auto& entries = spell[h][list];
  const int32_t count =
      static_cast<int32_t>(std::count_if(entries.begin(), entries.end(), [](int32_t s) { return s >= 1; }));
  if (count == 0) return;
  // Starts at a random place and steps on to the next filled entry n + 1 times, wrapping at the
  // end. With spells at 2 and 5, a start at 3 and n = 1, the first move stops at 5 and the second
  // at 2.
  int32_t p = random_below(SPELL_LIST_ENTRIES);
  const int32_t n = random_below(count);
  for (int32_t move = 0; move <= n; ++move) {
    // One pass of the 24 entries always finds one: count >= 1.
    for (int32_t step = 0; step < SPELL_LIST_ENTRIES; ++step) {
      p = p >= SPELL_LIST_ENTRIES - 1 ? 0 : p + 1;
      if (entries[p] >= 1) break;
    }
  }
  queue_hero_attack(state, h, entries[p]);
}

}  // namespace

void clear_menu_controls() {
  for (int32_t i = 0; i <= CTL_UNUSED; ++i) controls[i] = 0;
}

int32_t attack_usable(const AttackRecord& attack, int32_t attacker, int32_t kind, int32_t level,
                      std::span<const CombatantStats> cstats) {
  if (attacker < 0 || attacker >= static_cast<int32_t>(cstats.size()) || attacker >= COMBATANTS) return 0;
  const CombatantStats& cs = cstats[static_cast<size_t>(attacker)];
  // A combatant counts as muted while its mute value is below its maximum.
  if (attack_bit2(attack, BIT2_MUTED_CANNOT_USE) && cs.cur[CSTAT_MUTE] < cs.max[CSTAT_MUTE]) return 0;
  // The MP cost, lowered or not by focus, is tested for level-MP spells too, in addition to their
  // level's points. The subtraction is done in 64 bits so that extreme values cannot overflow.
  if (int64_t{cs.cur[CSTAT_MP]} - focused_mp_cost(attack_word(attack, ATKW_MP_COST), cs.cur[CSTAT_FOCUS]) < 0) return 0;
  const bool hero = slot_is_hero(attacker) != 0;
  if (hero && kind == SPELLKIND_LEVEL_MP) {
    if (level < 0 || level >= LMP_LEVELS) {
      debuglogline("attack_usable: level-MP level " + std::to_string(level) + " out of range");
      return 0;
    }
    if (lmp[attacker][level] < 1) return 0;
  }
  if (hero) {
    // Up to three item costs lie as pairs of words, item id + 1 and the number needed; an item
    // word of 0 or less asks for nothing. Enemies skip this test.
    for (int32_t i = 0; i < 3; ++i) {
      const int32_t item1 = attack_word(attack, ATKW_ITEMS + 2 * i);
      if (item1 > 0 && count_inventory_item(item1) < attack_word(attack, ATKW_ITEMS + 2 * i + 1)) return 0;
    }
  }
  return -1;
}

void usable_items(BattleState& state, int32_t hero) {
  state.itemusable.fill(0);
  for (int32_t s = 0; s < INVENTORY_SLOTS; ++s) {
    if (inventory[s].used == 0) continue;
    const int32_t attack1 = battle_item(state, inventory[s].item)[ITEM_BATTLE_ATTACK];
    if (attack1 <= 0) continue;
    const AttackRecord& attack = battle_attack(state, attack1 - 1);
    // An item whose attack lacks the bit is usable whatever the hero's MP or mute state.
    state.itemusable[s] =
        !attack_bit2(attack, BIT2_ITEM_NEEDS_USABLE) || attack_usable(attack, hero, SPELLKIND_MP, 0, state.cstats) != 0;
  }
}

void hero_menu(BattleState& state) {
  FightState& turn = state.turn;
  const int32_t h = turn.heromenu;
  if (slot_is_hero(h) == 0) {
    turn.heromenu = -1;
    return;
  }
  const auto& entries = state.heromenus[h];
  // Worked out anew on every tick, since MP, mute and the inventory can change while the menu is
  // open. Entries of 0 or less are not attacks and stay enabled here.
  for (int32_t j = 0; j < BMENU_ENTRIES; ++j) {
    state.menudisabled[j] = 0;
    if (entries[j] <= 0) continue;
    const AttackRecord& attack = battle_attack(state, entries[j] - 1);
    if (attack_bit2(attack, BIT2_DISABLE_UNUSABLE) && attack_usable(attack, h, SPELLKIND_MP, 0, state.cstats) == 0)
      state.menudisabled[j] = 1;
  }
  if (pressed(CTL_MENU)) {
    turn.heroscan = h;
    turn.heromenu = -1;
    return;
  }
  // The row of the items entry is the last one the cursor can reach; entries behind it cannot be
  // chosen.
  const int32_t last = std::min(item_entry_index(state.slots[h]), BMENU_ENTRIES - 1);
  int32_t& cursor = state.menucursor;
  if (pressed(CTL_UP)) cursor = cursor - 1 < 0 ? last : cursor - 1;
  if (pressed(CTL_DOWN)) cursor = cursor + 1 > last ? 0 : cursor + 1;
  // The cursor may come from a hero with a longer menu, so it is clamped before it indexes the
  // entries.
  cursor = std::clamp(cursor, 0, last);
  if (!pressed(CTL_USE)) return;
  const int32_t entry = entries[cursor];
  // The sign of an entry tells its kind: above 0 an attack id + 1, BMENU_ITEMS the inventory, and
  // -1 downwards a spell list, so that -3 opens list 2. Other values do nothing.
  if (entry > 0) {
    if (state.menudisabled[cursor] == 0) queue_hero_attack(state, h, entry);
  } else if (entry == BMENU_ITEMS) {
    turn.menumode = 2;
    state.itemcursor = state.itemtop = 0;
    usable_items(state, h);
    state.itemdescription = item_description(state, 0);
  } else if (entry >= -SPELL_LISTS && entry <= -1) {
    const int32_t list = -entry - 1;
    const int32_t kind = list_kind(state, h, list);
    if (kind <= SPELLKIND_LEVEL_MP) {
      open_spell_list(state, h, list, kind);
    } else if (kind == SPELLKIND_RANDOM) {
      cast_random_spell(state, h, list);
    }
  }
}

void spell_list(BattleState& state) {
  FightState& turn = state.turn;
  const int32_t h = turn.heromenu;
  if (slot_is_hero(h) == 0) {
    turn.menumode = 0;
    return;
  }
  if (pressed(CTL_MENU)) {
    turn.menumode = 0;
    clear_menu_controls();
    return;
  }
  int32_t& c = state.spellcursor;
  // The spells form rows of three with the cancel place below them. Up from the top row goes to
  // cancel, and down from cancel returns to the first spell.
  if (pressed(CTL_UP)) c = c < 3 ? SPELL_CURSOR_CANCEL : c - 3;
  if (pressed(CTL_DOWN)) c = c == SPELL_CURSOR_CANCEL ? 0 : std::min(c + 3, SPELL_CURSOR_CANCEL);
  if (pressed(CTL_LEFT) && c >= 1 && c < SPELL_CURSOR_CANCEL) c -= 1;
  if (pressed(CTL_RIGHT) && c < SPELL_CURSOR_CANCEL) c += 1;
  c = std::clamp(c, 0, SPELL_CURSOR_CANCEL);
  if (!pressed(CTL_USE)) return;
  if (c == SPELL_CURSOR_CANCEL) {
    turn.menumode = 0;
    clear_menu_controls();
    return;
  }
  const int32_t attackid = state.spells[c].attack;
  // A place without an attack ignores the key and leaves the list open.
  if (attackid < 0) return;
  const int32_t level = c / 3;
  if (attack_usable(battle_attack(state, attackid), h, state.spellkind, level, state.cstats) == 0) return;
  // Records the level + 1 whose points the spell draws on.
  if (state.spellkind == SPELLKIND_LEVEL_MP) state.levelmpuse[h] = level + 1;
  queue_hero_attack(state, h, attackid + 1);
  turn.menumode = 0;
}

void item_list(BattleState& state) {
  FightState& turn = state.turn;
  const int32_t h = turn.heromenu;
  if (slot_is_hero(h) == 0) {
    turn.menumode = 0;
    return;
  }
  CombatantSlot& hero = state.slots[h];
  if (pressed(CTL_MENU)) {
    turn.menumode = 0;
    clear_menu_controls();
    hero.iteminuse = -1;
    return;
  }
  // The clamp keeps slot 0 as a valid cursor place whatever the last used slot is reported to be.
  const int32_t last = std::clamp(inventory_last_slot(), 0, INVENTORY_LAST);
  int32_t& c = state.itemcursor;
  const int32_t before = c;
  if (pressed(CTL_UP) && c >= 3) c -= 3;
  if (pressed(CTL_DOWN) && c <= last - 3) c += 3;
  if (keystate(SC_PAGEUP) > 1) {
    // Moves up nine rows, then back by whole rows until inside the list, which keeps the column:
    // from 10 to -17, then up to 1.
    c -= ITEM_PAGE_SLOTS;
    while (c < 0) c += 3;
  }
  if (keystate(SC_PAGEDOWN) > 1) {
    // The same downwards: with the last slot at 30, slot 10 goes to 37 and back by threes to 28.
    c += ITEM_PAGE_SLOTS;
    while (c > last) c -= 3;
  }
  if (pressed(CTL_LEFT) && c >= 1) c -= 1;
  if (pressed(CTL_RIGHT) && c < last) c += 1;
  c = std::clamp(c, 0, last);
  // The window scrolls by whole rows until the cursor lies within its 27 slots, so top stays at
  // the start of a row.
  int32_t& top = state.itemtop;
  while (c < top) top -= 3;
  while (c >= top + ITEM_PAGE_SLOTS) top += 3;
  if (c != before) state.itemdescription = item_description(state, c);
  if (!pressed(CTL_USE) || state.itemusable[c] == 0 || inventory[c].used == 0) return;
  const ItemRecord& item = battle_item(state, inventory[c].item);
  if (item[ITEM_BATTLE_ATTACK] <= 0) return;
  // Remembers the inventory slot only for an item that is used up; -1 stands for nothing to
  // consume.
  hero.iteminuse = item[ITEM_USE_MODE] == ITEM_CONSUMED ? c : -1;
  queue_hero_attack(state, h, item[ITEM_BATTLE_ATTACK]);
  turn.menumode = 0;
}
