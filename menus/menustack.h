// The stack of open menus that the main loop drives: opening, closing and
// reordering menus, their handles, the disabled state of their items, the keys
// of the top menu and what each kind of item does, and the menu sounds.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "menus/menudefs.h"
#include "menus/menulayout.h"
#include "state/party.h"

// The open menus, bottom first, and their states, slot for slot.
extern std::vector<MenuRecord> menustack;
extern std::vector<OpenMenuState> menustackstates;
extern int32_t menustacktop;  // -1 when no menu is open

// What the menus need from the game above them; start-up installs these. A
// hook left empty does nothing (and a text box reads as not shown).
struct MenuGameHooks {
  bool (*textbox_fully_shown)() = nullptr;
  // Runs the after-effects of the text box on screen and takes it down.
  void (*advance_textbox)() = nullptr;
  void (*update_npc_visibility)() = nullptr;
  // The map picture of the debug views, centred on the party.
  void (*minimapview)() = nullptr;
};
extern MenuGameHooks menuhooks;

// Opens definition id (-1 a blank menu) on top; returns its handle. Without
// allowduplicate an open menu of that id is brought to the top instead.
int32_t open_menu_by_id(int32_t id, int32_t allowduplicate);
void remove_menu(int32_t slot);
void bring_menu_forward(int32_t slot);
// Closes every open menu, from the top down.
void close_all_menus();

// -1 when no menu is open, else the top menu's allow-gameplay flag.
int32_t top_menu_allows_gameplay();
// -1 when no menu is open or the top menu does not suspend the player, else 0.
int32_t top_menu_lets_player_move();
// -1 when the menu key may open menu 0, else 0.
int32_t main_menu_allowed();

// One tick of the top menu's keys; textbox receives a text box to open (0 none).
void menu_player_keys(int32_t& textbox, PartyStats& st);
// Recomputes every open menu's disabled items (after each open, each tick, and
// when scripts change items).
void refresh_menu_states();
// Recomputes the cursor limits of the menus whose items were re-sorted.
void update_requested_menu_limits();
// -1 when the cursor or the first visible row changed.
int32_t menu_cursor_keys(OpenMenuState& state);
// Every open menu, bottom first.
void draw_open_menus(int32_t page);

// Lookups; slots and item indices, -1 when not found.
int32_t find_menu_slot_by_id(int32_t id);
int32_t find_menu_slot_by_handle(int32_t handle);
int32_t find_item_slot_by_handle(int32_t handle, int32_t slot);
int32_t find_item_in_open_menus(int32_t handle, int32_t& slot);
// 0 when the slot or index is out of range, the item does not exist, or
// visibleonly is set and the item is hidden.
int32_t menu_item_handle_at(int32_t slot, int32_t index, bool visibleonly);
int32_t find_item_by_caption(int32_t slot, std::string_view text, int32_t firstindex, bool visibleonly);

int32_t assign_menu_handles(MenuRecord& menu);
int32_t assign_item_handle(MenuItemRecord& item);

// Sound effect soundplus1 - 1, stopped and played once; 0 plays nothing.
void play_menu_sound(int32_t soundplus1);

// The screens that menu items open, each in its own code.
void status_screen(int32_t& slot, PartyStats& st);
void team_screen(int32_t mode, PartyStats& st);
void quit_playing_box();
