/*
 * Keeps the open menus as a stack in two parallel vectors, records and cursor states, where slots
 * 0 to menustacktop are open and the top slot receives the keys. Opening fills a new top slot,
 * sets limits and disabled flags and then hands out handles; closing rotates the slot to the top
 * first and removes it from the end. A tick of menu_player_keys moves the cursor, runs the item
 * under it and applies its tags. Tag changes reach the items through refresh_menu_states, which
 * marks re-sorted menus for update_requested_menu_limits.
 */
#include "menus/menustack.h"

#include <algorithm>
#include <limits>

#include "engine/audio.h"
#include "engine/debuglog.h"
#include "engine/input.h"
#include "engine/util.h"
#include "engine/video.h"
#include "gamedata/gen.h"
#include "menus/equipscreen.h"
#include "menus/itemscreen.h"
#include "menus/outsideattacks.h"
#include "menus/saveslots.h"
#include "menus/spellscreen.h"
#include "script/interpreter.h"
#include "script/scriptstate.h"
#include "state/inventory.h"
#include "state/loopstate.h"
#include "state/savegame.h"

std::vector<MenuRecord> menustack;
std::vector<OpenMenuState> menustackstates;
int32_t menustacktop = -1;
MenuGameHooks menuhooks;

namespace {

// Handles are never reused: both counters only grow.
int32_t menuhandlecounter = 0;
int32_t itemhandlecounter = 0;

// Counts up before returning, so the first handle is 1 and 0 can mean no handle. At the int32
// limit the counter stays where it is instead of overflowing.
int32_t next_handle(int32_t& counter) {
  if (counter < std::numeric_limits<int32_t>::max()) ++counter;
  return counter;
}

// Compares with menustacktop and not with the vector size: after the last menu closes, slot 0 is
// still in the vectors but is not open.
bool slot_open(int32_t slot) { return slot >= 0 && slot <= menustacktop; }

bool newpress(int32_t control) { return controls[control] > 1; }

// A word of the current map's header; a header not read yet allows nothing.
int32_t mapword(int32_t word) { return word >= 0 && static_cast<size_t>(word) < gmap.size() ? gmap[word] : 0; }

// Both tag conditions must hold for an item to be enabled. Map and save items also follow the
// current map's header, but SPECIAL_MAP2 and SPECIAL_SAVE2 are not tested against it.
bool item_disabled_now(const MenuItemRecord& item) {
  if (tag_condition_true(item.tag1, -1) == 0 || tag_condition_true(item.tag2, -1) == 0) return true;
  if (item.type == MENUITEM_CAPTION && item.subtype == CAPTION_UNSELECTABLE) return true;
  if (item.type == MENUITEM_SPECIAL && item.subtype == SPECIAL_MAP && mapword(GMAP_MENU_MAP_ALLOWED) == 0) return true;
  if (item.type == MENUITEM_SPECIAL && item.subtype == SPECIAL_SAVE && mapword(GMAP_MENU_SAVE_ALLOWED) == 0)
    return true;
  return false;
}

void refresh_one_menu(MenuRecord& menu, OpenMenuState& state) {
  bool changed = false;
  for (MenuItemRecord& item : menu.items) {
    const int32_t disabled = item_disabled_now(item) ? -1 : 0;
    if (item.disabled != disabled) changed = true;
    item.disabled = disabled;
  }
  if (!changed) return;
  // Sorting moves records between indices, so the cursor's item is remembered by its sortorder and
  // looked up afterwards. If it was at index 3 and an earlier item dropped out, it is found at
  // index 2 and pt becomes 2.
  const bool cursoronitem = state.pt >= 0 && state.pt < MENU_ITEMS;
  const int32_t cursorsort = cursoronitem ? menu.items[static_cast<size_t>(state.pt)].sortorder : 0;
  sort_menu_items(menu.items);
  if (cursoronitem) {
    for (int32_t i = 0; i < MENU_ITEMS; ++i) {
      const MenuItemRecord& item = menu.items[static_cast<size_t>(i)];
      // Visible items come first after a sort, so the first missing or hidden one ends the search.
      // When the cursor's own item has become hidden, pt keeps its old index.
      if (item.exists == 0 || menu_item_hidden(item)) break;
      if (item.sortorder == cursorsort) {
        state.pt = i;
        break;
      }
    }
  }
  state.rebuild = -1;
}

// Takes the menu in the slot off the stack. A menu that advances the text box
// when it closes does so first, unless the whole stack is being cleared.
void close_menu_in_slot(int32_t slot, bool advancetextbox) {
  if (!slot_open(slot)) {
    debuglogline("remove_menu: invalid slot " + std::to_string(slot));
    return;
  }
  bring_menu_forward(slot);
  const MenuRecord& top = menustack[static_cast<size_t>(menustacktop)];
  if (advancetextbox && top.flag(MENUFLAG_ADVANCE_TEXTBOX) && menuhooks.textbox_fully_shown &&
      menuhooks.advance_textbox && menuhooks.textbox_fully_shown()) {
    // The after-effects may open or close menus, which can move the records and leave the
    // reference top dangling; the handle survives that and finds the menu again.
    const int32_t handle = top.handle;
    menuhooks.advance_textbox();
    const int32_t again = find_menu_slot_by_handle(handle);
    if (again < 0) return;  // the text box's after-effects closed it already
    bring_menu_forward(again);
  }
  clear_menu(menustack[static_cast<size_t>(menustacktop)]);
  menustackstates[static_cast<size_t>(menustacktop)] = OpenMenuState{};
  --menustacktop;
  // Closing the last menu leaves the arrays as they are.
  if (menustacktop >= 0) {
    // Both arrays shrink together so that slot numbers keep matching between them; the menu now on
    // top then gets the cursor.
    menustack.resize(static_cast<size_t>(menustacktop) + 1);
    menustackstates.resize(static_cast<size_t>(menustacktop) + 1);
    menustackstates[static_cast<size_t>(menustacktop)].active = -1;
  }
}

bool any_active_hero_alive(const PartyStats& st) {
  for (int32_t s = 0; s < ACTIVE_SLOTS; ++s)
    if (heroes[static_cast<size_t>(s)] > 0 && st[static_cast<size_t>(s)][STAT_CUR][STAT_HP] > 0) return true;
  return false;
}

void refresh_party_tags(const PartyStats& st) {
  update_hero_tags(st);
  update_item_tags();
  if (menuhooks.update_npc_visibility) menuhooks.update_npc_visibility();
}

// Conditions 0, 1 and -1 name no tag, so the tests begin at 2 and -2. A settag of 5 turns tag 5 on
// and -5 turns it off; the 64-bit negation keeps the lowest int32 from overflowing. The toggle
// comes second and works on the value settag left.
void apply_item_tags(const MenuItemRecord& item) {
  if (item.settag > 1) set_tag(item.settag, 1);
  if (item.settag < -1) set_tag(saturate32(-int64_t{item.settag}), 0);
  if (item.togtag > 1) set_tag(item.togtag, tag_is_on(item.togtag) ? 0 : 1);
}

// A hero choice with a prompt caption, then the screen for the chosen hero.
template <class Screen>
void screen_for_chosen_hero(int32_t caption, std::string_view prompt, PartyStats& st, Screen screen) {
  int32_t slot = choose_party_hero(caption_text(caption, prompt, 20), false);
  if (slot >= 0) screen(slot, st);
}

// What a special item does. False when the tick ends here (the item screen
// gave a text box, or a load was chosen). The status, equip and party screens
// ask for the party's tags to be refreshed at the end of the tick.
bool use_special_item(int32_t subtype, int32_t& textbox, PartyStats& st, bool& refreshtags) {
  switch (subtype) {
    case SPECIAL_ITEMS: {
      const int32_t box = item_screen(st);
      if (box > 0) {
        textbox = box;
        // The box number is handed over through textbox before the menu closes; returning false
        // then keeps the caller from applying the item's tags.
        close_menu_in_slot(menustacktop, true);
        return false;
      }
      break;
    }
    case SPECIAL_SPELLS:
      screen_for_chosen_hero(106, "Whose Spells?", st, [](int32_t& slot, PartyStats& s) { spell_screen(slot, s); });
      break;
    case SPECIAL_STATUS:
      screen_for_chosen_hero(104, "Whose Status?", st, [](int32_t& slot, PartyStats& s) { status_screen(slot, s); });
      refreshtags = true;
      break;
    case SPECIAL_EQUIP:
      screen_for_chosen_hero(108, "Equip Whom?", st, [](int32_t& slot, PartyStats& s) { equip_screen(slot, s); });
      refreshtags = true;
      break;
    case SPECIAL_ORDER:
    case SPECIAL_TEAM:
    case SPECIAL_ORDER_OR_TEAM: {
      int32_t mode = subtype == SPECIAL_TEAM ? 1 : 0;
      if (subtype == SPECIAL_ORDER_OR_TEAM) mode = genbit(GEN_OPTION_BITS, OPT_ORDER_TEAM_MENU);
      team_screen(mode, st);
      refreshtags = true;
      break;
    }
    case SPECIAL_MAP:
    case SPECIAL_MAP2:
      if (menuhooks.minimapview) menuhooks.minimapview();
      break;
    case SPECIAL_SAVE:
    case SPECIAL_SAVE2: {
      const int32_t slot = save_slot_chooser(SAVESLOTS_SAVE);
      if (slot >= 0 && !writesaveslot(slot, st)) {
        // The log says why; the saved games already there are as they were.
        const std::string lines[] = {"the save file could not be", "written (see g_debug.txt).",
                                     "The games saved before are", "kept as they were."};
        noticebox("Game Not Saved", uicolors[13], lines);
      }
      break;
    }
    case SPECIAL_LOAD: {
      const int32_t slot = save_slot_chooser(SAVESLOTS_LOAD);
      if (slot >= 0) {
        // pendingload holds the slot plus one, so slot 0 is stored as 1. All menus are then
        // closed, which is why the caller has to stop: its references into the stack no longer
        // hold.
        pendingload = slot + 1;
        close_all_menus();
        return false;
      }
      break;
    }
    case SPECIAL_QUIT:
      play_menu_sound(gen[GEN_SOUND_ACCEPT]);
      quit_playing_box();
      break;
    default: break;
  }
  return true;
}

void start_item_script(const MenuItemRecord& item, bool allowsgameplay) {
  // Arguments go to the instance just started, so any other result leaves before they are set. A
  // menu that allows gameplay passes the item's handle as argument 0; otherwise the item's three
  // extra words become arguments 0 to 2.
  if (start_script_instance(item.subtype, nowscript + 1, true, "menuitem", 1) != START_STARTED) return;
  if (allowsgameplay) {
    set_script_argument(0, item.handle);
  } else {
    for (int32_t i = 0; i < 3; ++i) set_script_argument(i, item.extra[static_cast<size_t>(i)]);
  }
}

}  // namespace

int32_t assign_item_handle(MenuItemRecord& item) {
  if (item.exists == 0) return 0;
  item.handle = next_handle(itemhandlecounter);
  return item.handle;
}

int32_t assign_menu_handles(MenuRecord& menu) {
  menu.handle = next_handle(menuhandlecounter);
  for (MenuItemRecord& item : menu.items) assign_item_handle(item);
  return menu.handle;
}

int32_t open_menu_by_id(int32_t id, int32_t allowduplicate) {
  // A blank menu (-1) skips the search, so several can be open at once. For a real id the open
  // menu is raised with its items, cursor and handle as they were.
  if (id >= 0 && allowduplicate == 0) {
    const int32_t slot = find_menu_slot_by_id(id);
    if (slot >= 0) {
      bring_menu_forward(slot);
      return menustack[static_cast<size_t>(menustacktop)].handle;
    }
  }
  // The arrays grow before the references below are taken, since a resize can move the elements.
  // The slot is then overwritten, because slot 0 can be left over from the last close.
  ++menustacktop;
  if (menustack.size() <= static_cast<size_t>(menustacktop)) {
    menustack.resize(static_cast<size_t>(menustacktop) + 1);
    menustackstates.resize(static_cast<size_t>(menustacktop) + 1);
  }
  MenuRecord& menu = menustack[static_cast<size_t>(menustacktop)];
  OpenMenuState& state = menustackstates[static_cast<size_t>(menustacktop)];
  menu = MenuRecord{};
  state = OpenMenuState{};
  if (id == -1) {
    clear_menu(menu);
  } else {
    load_menu_record(menufiles.menus, menu, id, false);
  }
  // The limits come first, from the items as loaded. refresh_menu_states may then re-sort them and
  // set rebuild, and the handles are given last, so the items are numbered in their sorted order.
  update_menu_state_limits(state, menu);
  state.active = -1;
  refresh_menu_states();
  return assign_menu_handles(menu);
}

// Moves one slot to the top and the slots above it down by one. With menus A B C D and slot 1 the
// order becomes A C D B. Both arrays turn the same way, so states stay with their records.
void bring_menu_forward(int32_t slot) {
  if (!slot_open(slot)) {
    debuglogline("bring_menu_forward: invalid slot " + std::to_string(slot));
    return;
  }
  const auto first = static_cast<std::ptrdiff_t>(slot);
  const auto end = static_cast<std::ptrdiff_t>(menustacktop) + 1;
  std::rotate(menustack.begin() + first, menustack.begin() + first + 1, menustack.begin() + end);
  std::rotate(menustackstates.begin() + first, menustackstates.begin() + first + 1, menustackstates.begin() + end);
}

void remove_menu(int32_t slot) { close_menu_in_slot(slot, true); }

void close_all_menus() {
  // Clearing the stack (a load, a new game) does not run a text box's
  // after-effects on the way.
  while (menustacktop >= 0) close_menu_in_slot(menustacktop, false);
}

int32_t top_menu_allows_gameplay() {
  if (menustacktop < 0) return -1;
  return menustack[static_cast<size_t>(menustacktop)].flag(MENUFLAG_ALLOW_GAMEPLAY) ? -1 : 0;
}

int32_t top_menu_lets_player_move() {
  if (menustacktop < 0) return -1;
  return menustack[static_cast<size_t>(menustacktop)].flag(MENUFLAG_SUSPEND_PLAYER) ? 0 : -1;
}

int32_t main_menu_allowed() {
  for (int32_t s = 0; s <= menustacktop; ++s) {
    const MenuRecord& menu = menustack[static_cast<size_t>(s)];
    if (menu.record == 0 || menu.flag(MENUFLAG_PREVENT_MAIN_MENU)) return 0;
  }
  return -1;
}

void refresh_menu_states() {
  for (int32_t s = 0; s <= menustacktop; ++s)
    refresh_one_menu(menustack[static_cast<size_t>(s)], menustackstates[static_cast<size_t>(s)]);
}

// Second half of a re-sort: refresh_one_menu sets rebuild and this clears it, so several sorts in
// between cost one recomputation.
void update_requested_menu_limits() {
  for (int32_t s = 0; s <= menustacktop; ++s) {
    OpenMenuState& state = menustackstates[static_cast<size_t>(s)];
    if (state.rebuild == 0) continue;
    state.rebuild = 0;
    update_menu_state_limits(state, menustack[static_cast<size_t>(s)]);
  }
}

// The cursor wraps on single steps but stops at the ends on page steps. With first 0, last 9 and
// size 4, Up from 0 gives 9, while Page Down from 7 gives min(9, 11) = 9. The tests run in
// sequence, so End wins over keys pressed with it.
int32_t menu_cursor_keys(OpenMenuState& state) {
  const int32_t oldpt = state.pt;
  const int32_t oldtop = state.top;
  if (state.last < state.first) {
    state.pt = state.first;  // nothing to move over
  } else {
    if (newpress(CTL_UP)) state.pt = state.pt - 1 < state.first ? state.last : state.pt - 1;
    if (newpress(CTL_DOWN)) state.pt = state.pt + 1 > state.last ? state.first : state.pt + 1;
    if (keystate(SC_PAGEUP) > 1) state.pt = saturate32(std::max(int64_t{state.first}, int64_t{state.pt} - state.size));
    if (keystate(SC_PAGEDOWN) > 1) state.pt = saturate32(std::min(int64_t{state.last}, int64_t{state.pt} + state.size));
    if (keystate(SC_HOME) > 1) state.pt = state.first;
    if (keystate(SC_END) > 1) state.pt = state.last;
  }
  // Scrolls just far enough to show the cursor. With size 4 and the cursor at 9, top becomes at
  // least 5, giving rows 5 to 9; when the cursor then moves to 2, the next line pulls top down to
  // 2.
  state.top = saturate32(std::max(int64_t{state.top}, int64_t{state.pt} - state.size));
  state.top = std::min(state.top, state.pt);
  return (state.pt != oldpt || state.top != oldtop) ? -1 : 0;
}

// Order matters here: cursor keys, then the menu key, then the item under the cursor. An item's
// effect comes before its tags, and its tags before the closing of its menu.
void menu_player_keys(int32_t& textbox, PartyStats& st) {
  textbox = 0;
  if (menustacktop < 0) return;
  if (menustack[static_cast<size_t>(menustacktop)].flag(MENUFLAG_NO_CONTROLS)) return;
  OpenMenuState& state = menustackstates[static_cast<size_t>(menustacktop)];
  if (menu_cursor_keys(state)) play_menu_sound(gen[GEN_SOUND_CURSOR]);

  const MenuRecord& menu = menustack[static_cast<size_t>(menustacktop)];
  if (newpress(CTL_MENU) && !menu.flag(MENUFLAG_NO_CLOSE)) {
    // The press is used up before the menu closes, so that code later in the tick does not take it
    // for a new one.
    controls[CTL_MENU] = 0;
    snapshotkeys();
    close_menu_in_slot(menustacktop, true);
    play_menu_sound(gen[GEN_SOUND_CANCEL]);
    if (!any_active_hero_alive(st)) gameoverflag = 1;
    refresh_party_tags(st);
    return;
  }

  if (state.pt < 0 || state.pt >= MENU_ITEMS) return;
  // A copy: what the item does may open, close or reorder menus.
  const MenuItemRecord item = menu.items[static_cast<size_t>(state.pt)];
  const int32_t menuhandle = menu.handle;
  const bool allowsgameplay = menu.flag(MENUFLAG_ALLOW_GAMEPLAY);
  if (item.exists == 0 || item.disabled != 0) return;

  bool applies = false;
  bool refreshtags = false;
  int32_t submenu = -1;
  if (newpress(CTL_USE)) {
    applies = true;
    switch (item.type) {
      case MENUITEM_CAPTION:
        applies = item.subtype != CAPTION_UNSELECTABLE;
        break;
      case MENUITEM_SPECIAL:
        if (item.subtype == SPECIAL_VOLUME) {
          applies = false;
          break;
        }
        if (!use_special_item(item.subtype, textbox, st, refreshtags)) return;
        break;
      case MENUITEM_MENU:
        state.active = 0;
        submenu = item.subtype;
        break;
      case MENUITEM_TEXTBOX: textbox = item.subtype; break;
      case MENUITEM_SCRIPT: start_item_script(item, allowsgameplay); break;
      default: break;
    }
  }

  // Works without the use key while the cursor is on the item, and holds the volume between 0 and
  // VOLUME_LEVEL_MAX.
  if (item.type == MENUITEM_SPECIAL && item.subtype == SPECIAL_VOLUME) {
    if (newpress(CTL_LEFT)) setsongvolume(std::max(getsongvolume() - 1, 0));
    if (newpress(CTL_RIGHT)) setsongvolume(std::min(getsongvolume() + 1, VOLUME_LEVEL_MAX));
  }

  if (applies) {
    apply_item_tags(item);
    if (item.close_if_selected != 0) {
      // When what the item did has closed its menu already, nothing more happens.
      const int32_t slot = find_menu_slot_by_handle(menuhandle);
      if (slot >= 0) {
        close_menu_in_slot(slot, true);
        controls[CTL_USE] = 0;
        snapshotkeys();
      }
    }
  }
  // Opened last, so the closing above cannot shift the new menu, and its items are judged by the
  // tags just set. After this call the references menu and state may no longer hold.
  if (submenu >= 0) open_menu_by_id(submenu, 0);
  if (refreshtags) refresh_party_tags(st);
}

void draw_open_menus(int32_t page) {
  for (int32_t s = 0; s <= menustacktop; ++s)
    draw_open_menu(menustack[static_cast<size_t>(s)], menustackstates[static_cast<size_t>(s)], page);
}

// Searches from the top down, so with duplicates open the uppermost is found.
int32_t find_menu_slot_by_id(int32_t id) {
  for (int32_t s = menustacktop; s >= 0; --s)
    if (menustack[static_cast<size_t>(s)].record == id) return s;
  return -1;
}

int32_t find_menu_slot_by_handle(int32_t handle) {
  for (int32_t s = 0; s <= menustacktop; ++s)
    if (menustack[static_cast<size_t>(s)].handle == handle) return s;
  return -1;
}

int32_t find_item_slot_by_handle(int32_t handle, int32_t slot) {
  if (!slot_open(slot)) return -1;
  const MenuRecord& menu = menustack[static_cast<size_t>(slot)];
  for (int32_t i = 0; i < MENU_ITEMS; ++i) {
    const MenuItemRecord& item = menu.items[static_cast<size_t>(i)];
    if (item.exists != 0 && item.handle == handle) return i;
  }
  return -1;
}

int32_t find_item_in_open_menus(int32_t handle, int32_t& slot) {
  for (int32_t s = 0; s <= menustacktop; ++s) {
    const int32_t index = find_item_slot_by_handle(handle, s);
    if (index >= 0) {
      slot = s;
      return index;
    }
  }
  slot = -1;
  return -1;
}

int32_t menu_item_handle_at(int32_t slot, int32_t index, bool visibleonly) {
  if (!slot_open(slot) || index < 0 || index >= MENU_ITEMS) return 0;
  const MenuItemRecord& item = menustack[static_cast<size_t>(slot)].items[static_cast<size_t>(index)];
  if (item.exists == 0 || (visibleonly && menu_item_hidden(item))) return 0;
  return item.handle;
}

// Compares the caption as shown and returns the first match. For further matches, call again with
// the last index plus one; a negative firstindex starts at 0.
int32_t find_item_by_caption(int32_t slot, std::string_view text, int32_t firstindex, bool visibleonly) {
  if (!slot_open(slot)) return -1;
  const MenuRecord& menu = menustack[static_cast<size_t>(slot)];
  for (int32_t i = std::max(firstindex, 0); i < MENU_ITEMS; ++i) {
    const MenuItemRecord& item = menu.items[static_cast<size_t>(i)];
    if (item.exists == 0 || (visibleonly && menu_item_hidden(item))) continue;
    if (menu_item_caption(item, menu) == text) return i;
  }
  return -1;
}

void play_menu_sound(int32_t soundplus1) {
  if (soundplus1 <= 0) return;
  stopeffect(soundplus1 - 1);
  playeffect(soundplus1 - 1, 0);
}
