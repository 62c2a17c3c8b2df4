// Party and screen commands: building and rearranging the party, finding
// heroes in it, and the party screens and shops opened from a script. Every
// change keeps the active party (slots 0..3) holding a hero while any hero
// exists, and reloads the walking sprites of the active party.
#include <array>
#include <string>

#include "engine/util.h"
#include "explore/mapentry.h"
#include "explore/textboxplay.h"
#include "gamedata/gen.h"
#include "menus/menulayout.h"
#include "menus/equipscreen.h"
#include "menus/itemscreen.h"
#include "menus/menustack.h"
#include "menus/outsideattacks.h"
#include "menus/shop.h"
#include "menus/spellscreen.h"
#include "menus/textentry.h"
#include "script/commands.h"
#include "script/scripterr.h"
#include "script/scriptstate.h"
#include "state/loopstate.h"
#include "state/party.h"

namespace {

constexpr int32_t LAST_ADDABLE_SLOT = 37;   // add hero never fills slots 38..40
constexpr int32_t LAST_DELETABLE_HERO = 59; // delete hero clamps its id to 0..59
constexpr int32_t PICK_HERO_CAPTION = 135;
constexpr int32_t PICK_HERO_CAPTION_MAX = 20;

int32_t clamp_slot(int32_t slot) { return keep_in_range(slot, 0, LAST_PARTY_SLOT); }

// The hero id in a slot, -1 when it is empty.
int32_t hero_in_slot(int32_t slot) { return heroes[static_cast<size_t>(slot)] - 1; }

// The hero of an active slot 0..3, for the hero screens; false when empty.
bool active_slot_has_hero(int32_t slot) { return slot >= 0 && slot < ACTIVE_SLOTS && heroes[static_cast<size_t>(slot)] > 0; }

// The hero id of a script as a party-slot key (hero id + 1, 0 an empty slot);
// -1 for ids no hero can have, which find nothing.
int32_t hero_slot_key(int32_t heroid) {
  if (heroid < -1 || heroid >= INT32_MAX) return -1;
  return heroid + 1;
}

// The first slot first..last (by step) holding the hero, -1 none.
int32_t find_hero_slot(int32_t heroid, int32_t first, int32_t last, int32_t step) {
  const int32_t key = hero_slot_key(heroid);
  return key < 0 ? -1 : find_party_slot(key, first, last, step);
}

// After a hero left the active party: the first hero found moves into the
// first empty active slot when no active hero is left.
void keep_active_party_filled() {
  if (count_party_heroes(ACTIVE_SLOTS - 1) == 0) fill_empty_active_party(stats);
}

void cmd_leader(int32_t) {
  const int32_t slot = find_party_slot(-1, 0, ACTIVE_SLOTS - 1, 1);
  cmdresult = slot >= 0 ? hero_in_slot(slot) : 0;
}

void cmd_rank_in_party(int32_t) { cmdresult = party_rank_of_hero(cmdargs[0]); }

void cmd_add_hero(int32_t) {
  const int32_t heroid = cmdargs[0];
  if (heroid < 0 || heroid > gen[GEN_LAST_HERO]) return;
  const int32_t slot = find_party_slot(0, 0, LAST_ADDABLE_SLOT, 1);
  if (slot < 0) return;
  add_hero_to_party(heroid + 1, slot, stats, -1);
  load_party_walkabouts(stats);
}

void cmd_delete_hero(int32_t) {
  if (count_party_heroes(LAST_PARTY_SLOT) <= 1) return;  // the last hero stays
  const int32_t slot = find_party_slot(keep_in_range(cmdargs[0], 0, LAST_DELETABLE_HERO) + 1, 0, LAST_PARTY_SLOT, 1);
  if (slot >= 0) heroes[static_cast<size_t>(slot)] = 0;  // the slot's other arrays stay until reused
  keep_active_party_filled();
  load_party_walkabouts(stats);
}

void cmd_swap_out_hero(int32_t) {
  const int32_t slot = find_hero_slot(cmdargs[0], 0, LAST_PARTY_SLOT, 1);
  if (slot < 0) return;
  const int32_t reserve = find_party_slot(0, LAST_PARTY_SLOT, ACTIVE_SLOTS, -1);
  if (reserve < 0) return;
  swap_party_slots(slot, reserve, stats);
  keep_active_party_filled();
  load_party_walkabouts(stats);
}

void cmd_swap_in_hero(int32_t) {
  const int32_t slot = find_hero_slot(cmdargs[0], LAST_PARTY_SLOT, 0, -1);
  if (slot < 0) return;
  const int32_t active = find_party_slot(0, 0, ACTIVE_SLOTS - 1, 1);
  if (active < 0) return;
  swap_party_slots(slot, active, stats);
  load_party_walkabouts(stats);
}

void cmd_room_in_active_party(int32_t) { cmdresult = ACTIVE_SLOTS - count_party_heroes(ACTIVE_SLOTS - 1); }

void lock_hero(int32_t locked) {
  const int32_t slot = find_hero_slot(cmdargs[0], 0, LAST_PARTY_SLOT, 1);
  if (slot >= 0) set_party_slot_locked(slot, locked);
}
void cmd_lock_hero(int32_t) { lock_hero(1); }
void cmd_unlock_hero(int32_t) { lock_hero(0); }

void cmd_swap_by_position(int32_t) {
  swap_party_slots(clamp_slot(cmdargs[0]), clamp_slot(cmdargs[1]), stats);
  load_party_walkabouts(stats);
}

void cmd_find_hero(int32_t) { cmdresult = find_hero_slot(cmdargs[0], 0, LAST_PARTY_SLOT, 1); }

void cmd_hero_by_slot(int32_t) { cmdresult = party_slot_ok(cmdargs[0]) ? hero_in_slot(cmdargs[0]) : -1; }

void cmd_hero_by_rank(int32_t) {
  const int32_t slot = party_slot_of_rank(cmdargs[0]);
  cmdresult = slot >= 0 ? hero_in_slot(slot) : -1;
}

void cmd_pick_hero(int32_t) {
  cmdresult = choose_party_hero(caption_text(PICK_HERO_CAPTION, "Which Hero?", PICK_HERO_CAPTION_MAX), true);
}

void cmd_rename_hero_by_slot(int32_t) {
  const int32_t slot = cmdargs[0];
  if (!check_party_slot(slot, "rename hero by slot")) return;
  if (heroes[static_cast<size_t>(slot)] > 0) rename_hero_screen(slot);
}

void cmd_status_screen(int32_t) {
  int32_t slot = cmdargs[0];
  if (active_slot_has_hero(slot)) status_screen(slot, stats);
}

void cmd_spells_screen(int32_t) {
  int32_t slot = cmdargs[0];
  if (active_slot_has_hero(slot)) spell_screen(slot, stats);
}

void cmd_equip_screen(int32_t) {
  if (active_slot_has_hero(cmdargs[0])) equip_screen(cmdargs[0], stats);
}

void cmd_order_screen(int32_t) { team_screen(0, stats); }
void cmd_team_screen(int32_t) { team_screen(1, stats); }

// The text box that a used item asks for (0 none) is shown after this tick's
// scripts, in place of any box the script asked for before.
void cmd_items_screen(int32_t) { pendingbox = item_screen(stats); }

void cmd_use_shop(int32_t) {
  const int32_t shop = cmdargs[0];
  if (shop < 0 || shop > gen[GEN_LAST_SHOP]) return;
  shop_screen(shop, fadepending, stats);
  // The shop may have changed the party or hired a hero; NPC sprites are
  // fetched again because the shop's pages replaced what they used.
  reloadnpcsprites(stats);
}

constexpr std::array<ScriptCommandBinding, 22> PARTY_COMMANDS = {{
    {19, "leader", cmd_leader},
    {31, "rank in caterpillar", cmd_rank_in_party},
    {37, "use shop", cmd_use_shop},
    {66, "add hero", cmd_add_hero},
    {67, "delete hero", cmd_delete_hero},
    {68, "swap out hero", cmd_swap_out_hero},
    {69, "swap in hero", cmd_swap_in_hero},
    {70, "room in active party", cmd_room_in_active_party},
    {71, "lock hero", cmd_lock_hero},
    {72, "unlock hero", cmd_unlock_hero},
    {89, "swap by position", cmd_swap_by_position},
    {90, "find hero", cmd_find_hero},
    {133, "hero by slot", cmd_hero_by_slot},
    {134, "hero by rank", cmd_hero_by_rank},
    {145, "pick hero", cmd_pick_hero},
    {146, "rename hero by slot", cmd_rename_hero_by_slot},
    {150, "status screen", cmd_status_screen},
    {152, "spells menu", cmd_spells_screen},
    {153, "items menu", cmd_items_screen},
    {154, "equip menu", cmd_equip_screen},
    {157, "order menu", cmd_order_screen},
    {158, "team menu", cmd_team_screen},
}};

}  // namespace

void register_cmd_party() { register_script_commands(PARTY_COMMANDS); }
