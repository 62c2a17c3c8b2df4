// Menu commands: scripts open menus by definition id or blank, walk the stack
// of open menus, add, remove, reorder and caption items, read and write the
// integer views of menus and items, and move the cursor. Menus and items are
// named by their handles, which stay valid while the menu or item is open
// wherever it sits on the stack.
#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "engine/debuglog.h"

#include "gamedata/gen.h"
#include "menus/menudefs.h"
#include "menus/menulayout.h"
#include "menus/menustack.h"
#include "script/commands.h"
#include "script/scripterr.h"
#include "script/scriptstate.h"

namespace {

// The stack slot of an open menu's handle; -1 after the menu-slot check
// logged it under context.
int32_t menu_slot_arg(int32_t handle, std::string_view context) {
  const int32_t slot = find_menu_slot_by_handle(handle);
  // Callers index the stack with the result, so a handle that matches no open menu must be caught
  // here; they test for a negative slot and then leave cmdresult alone.
  if (!check_menu_slot(slot, context, menustacktop)) return -1;
  return slot;
}

// Unchecked, so slot must lie in 0..menustacktop. A slot is a position and not an identity: once
// menus are removed or moved, look the handle up again.
MenuRecord& menu_in(int32_t slot) { return menustack[static_cast<size_t>(slot)]; }
// The states run parallel to the menu records, so one slot number serves both arrays.
OpenMenuState& state_of(int32_t slot) { return menustackstates[static_cast<size_t>(slot)]; }

// An open item: its menu's slot and its index there.
struct ItemPlace {
  // Until item_arg succeeds both are -1, and item() must not be called. The pair is a position, so
  // after a sort or swap it may name a different item.
  int32_t slot = -1;
  int32_t index = -1;
  MenuItemRecord& item() const { return menu_in(slot).items[static_cast<size_t>(index)]; }
};

// Finds an item handle in the open menus; false after the item-slot check
// logged it under context.
bool item_arg(int32_t handle, std::string_view context, ItemPlace& place) {
  // The find returns the index and fills in the slot through its second argument, so it has to run
  // before the check reads either.
  place.index = find_item_in_open_menus(handle, place.slot);
  return check_menu_item_slot(place.slot, place.index, context, menustacktop) != 0;
}

// The items of the menu in slot changed: the cursor limits are recomputed
// and the disabled states brought up to date.
void items_changed(int32_t slot) {
  state_of(slot).rebuild = -1;
  refresh_menu_states();
}

// Opening, closing and walking the stack ----------------------------------

void cmd_main_menu(int32_t) { open_menu_by_id(0, 0); }

void cmd_open_menu(int32_t) {
  // Keeps -1 from getting through, which open_menu_by_id takes as a request for a blank menu, as
  // in cmd_create_menu.
  if (!range_check(cmdargs[0], 0, gen[GEN_LAST_MENU], "open menu", "menu ID")) return;
  cmdresult = open_menu_by_id(cmdargs[0], cmdargs[1] != 0 ? -1 : 0);
}

void cmd_create_menu(int32_t) {
  cmdresult = open_menu_by_id(-1, 0);
  // Relies on the menu just opened being on top of the stack, so the flag can be set only after
  // the open.
  menu_in(menustacktop).flags[MENUFLAG_ALLOW_GAMEPLAY] = -1;
}

void cmd_close_menu(int32_t) {
  const int32_t slot = menu_slot_arg(cmdargs[0], "close menu");
  if (slot >= 0) remove_menu(slot);
}

void cmd_bring_menu_forward(int32_t) {
  const int32_t slot = menu_slot_arg(cmdargs[0], "bring menu forward");
  if (slot >= 0) bring_menu_forward(slot);
}

void cmd_top_menu(int32_t) {
  // With no menu open the top is negative and cmdresult stays as it was.
  if (menustacktop >= 0) cmdresult = menu_in(menustacktop).handle;
}

void cmd_bottom_menu(int32_t) {
  if (menustacktop >= 0) cmdresult = menu_in(0).handle;
}

void cmd_previous_menu(int32_t) {
  const int32_t slot = menu_slot_arg(cmdargs[0], "previous menu");
  // Strictly above 0 covers two cases at once: -1 for an unknown handle, and slot 0, the bottom
  // menu, which has nothing below it.
  if (slot > 0) cmdresult = menu_in(slot - 1).handle;
}

void cmd_next_menu(int32_t) {
  const int32_t slot = menu_slot_arg(cmdargs[0], "next menu");
  // The top menu has no next one, so slot + 1 never passes menustacktop.
  if (slot >= 0 && slot < menustacktop) cmdresult = menu_in(slot + 1).handle;
}

void cmd_get_menu_id(int32_t) {
  const int32_t slot = menu_slot_arg(cmdargs[0], "get menu ID");
  if (slot >= 0) cmdresult = menu_in(slot).record;
}

void cmd_find_menu_id(int32_t) {
  if (!range_check(cmdargs[0], 0, gen[GEN_LAST_MENU], "find menu ID", "menu ID")) return;
  const int32_t slot = find_menu_slot_by_id(cmdargs[0]);
  // The answer is a handle and not the id that was asked for. A valid id whose menu is not open
  // leaves cmdresult unchanged.
  if (slot >= 0) cmdresult = menu_in(slot).handle;
}

// Looks the handle up directly rather than through menu_slot_arg, since a closed menu is an
// ordinary answer here and should not be logged.
void cmd_menu_is_open(int32_t) { cmdresult = find_menu_slot_by_handle(cmdargs[0]) >= 0 ? 1 : 0; }

// Integer views -------------------------------------------------------------

void cmd_read_menu_int(int32_t) {
  const int32_t slot = menu_slot_arg(cmdargs[0], "read menu int");
  if (slot >= 0) cmdresult = read_menu_int(menu_in(slot), cmdargs[1]);
}

void cmd_write_menu_int(int32_t) {
  const int32_t slot = menu_slot_arg(cmdargs[0], "write menu int");
  if (slot >= 0) write_menu_int(menu_in(slot), cmdargs[1], cmdargs[2]);
}

void cmd_read_menu_item_int(int32_t) {
  ItemPlace place;
  if (item_arg(cmdargs[0], "read menu item int", place)) cmdresult = read_menu_item_int(place.item(), cmdargs[1]);
}

void cmd_write_menu_item_int(int32_t) {
  ItemPlace place;
  if (!item_arg(cmdargs[0], "write menu item int", place)) return;
  write_menu_item_int(place.item(), cmdargs[1], cmdargs[2]);
  // The written value may bear on whether items are disabled, so the states are refreshed after
  // the write and not before.
  refresh_menu_states();
}

// Items ---------------------------------------------------------------------

void cmd_add_menu_item(int32_t) {
  const int32_t slot = menu_slot_arg(cmdargs[0], "add menu item");
  if (slot < 0) return;
  MenuRecord& menu = menu_in(slot);
  // A record whose exists is 0 is free. Without one, the append is not tried and the command ends
  // in the same log line as a failed append.
  const bool full = std::none_of(menu.items.begin(), menu.items.end(),
                                 [](const MenuItemRecord& item) { return item.exists == 0; });
  const int32_t index = full ? -1 : append_menu_item(menu, "", 0, 0);
  if (index < 0) {
    debuglogline("add menu item: failed. menu " + std::to_string(slot) + " is full");
    return;
  }
  // The script receives a handle and not the index, because later sorting may move the item.
  cmdresult = assign_item_handle(menu.items[static_cast<size_t>(index)]);
  items_changed(slot);
}

void cmd_delete_menu_item(int32_t) {
  ItemPlace place;
  if (!item_arg(cmdargs[0], "delete menu item", place)) return;
  clear_menu_item(place.item());
  // Sorting may put another item at place.index, so from here on only place.slot is still good.
  sort_menu_items(menu_in(place.slot).items);
  items_changed(place.slot);
}

void cmd_get_menu_item_caption(int32_t) {
  ItemPlace place;
  if (!item_arg(cmdargs[0], "get menu item caption", place)) return;
  if (!check_string_id(cmdargs[1], "get menu item caption")) return;
  // Gives the caption as menu_item_caption builds it from the item and its menu, which may differ
  // from the raw text cmd_set_menu_item_caption stores.
  scriptstrings[cmdargs[1]].text = menu_item_caption(place.item(), menu_in(place.slot));
}

void cmd_set_menu_item_caption(int32_t) {
  ItemPlace place;
  if (!item_arg(cmdargs[0], "set menu item caption", place)) return;
  if (!check_string_id(cmdargs[1], "set menu item caption")) return;
  place.item().caption = scriptstrings[cmdargs[1]].text;
}

void cmd_menu_item_by_slot(int32_t) {
  const int32_t slot = menu_slot_arg(cmdargs[0], "menu item by slot");
  if (slot >= 0) cmdresult = menu_item_handle_at(slot, cmdargs[1], cmdargs[2] != 0);
}

// The item a step away from an item in its menu's sorted order.
void item_beside(std::string_view context, int32_t step) {
  ItemPlace place;
  // The stepped index can fall just outside the items, as 0 - 1 = -1 does for the first one; it is
  // passed on unchecked, so menu_item_handle_at has to cope with it.
  if (item_arg(cmdargs[0], context, place))
    cmdresult = menu_item_handle_at(place.slot, place.index + step, cmdargs[1] != 0);
}

void cmd_previous_menu_item(int32_t) { item_beside("previous menu item", -1); }
void cmd_next_menu_item(int32_t) { item_beside("next menu item", 1); }

void cmd_selected_menu_item(int32_t) {
  const int32_t slot = menu_slot_arg(cmdargs[0], "selected menu item");
  // pt is the cursor's item index, the same field cmd_select_menu_item sets.
  if (slot >= 0) cmdresult = menu_item_handle_at(slot, state_of(slot).pt, true);
}

void cmd_select_menu_item(int32_t) {
  ItemPlace place;
  if (!item_arg(cmdargs[0], "select menu item", place)) return;
  state_of(place.slot).pt = place.index;
  // Has the cursor limits recomputed around the new position. The items themselves have not
  // changed, so their states need no refresh.
  state_of(place.slot).rebuild = -1;
}

void cmd_parent_menu(int32_t) {
  ItemPlace place;
  if (item_arg(cmdargs[0], "parent menu", place)) cmdresult = menu_in(place.slot).handle;
}

void cmd_menu_item_slot(int32_t) {
  ItemPlace place;
  // The index holds only until the items are sorted or swapped; a script that wants to remember an
  // item should keep its handle.
  if (item_arg(cmdargs[0], "menu item slot", place)) cmdresult = place.index;
}

// The two records change places whole, handles included, and are not re-sorted.
void cmd_swap_menu_items(int32_t) {
  ItemPlace a, b;
  // Both places are found before anything moves. When the first handle fails, the second is
  // neither looked up nor logged.
  if (!item_arg(cmdargs[0], "swap menu items", a) || !item_arg(cmdargs[1], "swap menu items", b)) return;
  // The items may belong to different menus. Since handles travel with the records, the first
  // handle is afterwards found at b's place.
  std::swap(a.item(), b.item());
  // Both menus are marked, which does no harm when they are the same one, and a single refresh
  // then serves both; calling items_changed for each would refresh twice.
  state_of(a.slot).rebuild = -1;
  state_of(b.slot).rebuild = -1;
  refresh_menu_states();
}

void cmd_find_menu_item_caption(int32_t) {
  if (!check_string_id(cmdargs[1], "find menu item caption")) return;
  const int32_t slot = find_menu_slot_by_handle(cmdargs[0]);
  int32_t start = 0;
  // Starts one past the given item, so a script can walk through all matches by passing back the
  // handle it last received; starting at the item itself would find it again.
  if (cmdargs[3] != 0) start = find_item_slot_by_handle(cmdargs[3], slot) + 1;
  if (!check_menu_item_slot(slot, start, "find menu item caption", menustacktop)) return;
  const int32_t index = find_item_by_caption(slot, scriptstrings[cmdargs[1]].text, start, cmdargs[2] != 0);
  // No match leaves cmdresult untouched.
  if (index >= 0) cmdresult = menu_in(slot).items[static_cast<size_t>(index)].handle;
}

// Rows are matched by their number, so their order is free, but a new row must also raise the 29.
constexpr std::array<ScriptCommandBinding, 29> MENU_COMMANDS = {{
    {267, "main menu", cmd_main_menu},
    {274, "open menu", cmd_open_menu},
    {279, "create menu", cmd_create_menu},
    {280, "close menu", cmd_close_menu},
    {282, "bring menu forward", cmd_bring_menu_forward},
    {281, "top menu", cmd_top_menu},
    {289, "bottom menu", cmd_bottom_menu},
    {290, "previous menu", cmd_previous_menu},
    {291, "next menu", cmd_next_menu},
    {298, "get menu ID", cmd_get_menu_id},
    {301, "find menu ID", cmd_find_menu_id},
    {302, "menu is open", cmd_menu_is_open},
    {275, "read menu int", cmd_read_menu_int},
    {276, "write menu int", cmd_write_menu_int},
    {277, "read menu item int", cmd_read_menu_item_int},
    {278, "write menu item int", cmd_write_menu_item_int},
    {283, "add menu item", cmd_add_menu_item},
    {284, "delete menu item", cmd_delete_menu_item},
    {285, "get menu item caption", cmd_get_menu_item_caption},
    {286, "set menu item caption", cmd_set_menu_item_caption},
    {292, "menu item by slot", cmd_menu_item_by_slot},
    {293, "previous menu item", cmd_previous_menu_item},
    {294, "next menu item", cmd_next_menu_item},
    {295, "selected menu item", cmd_selected_menu_item},
    {296, "select menu item", cmd_select_menu_item},
    {297, "parent menu", cmd_parent_menu},
    {303, "menu item slot", cmd_menu_item_slot},
    {299, "swap menu items", cmd_swap_menu_items},
    {300, "find menu item caption", cmd_find_menu_item_caption},
}};

}  // namespace

void register_cmd_menus() { register_script_commands(MENU_COMMANDS); }
