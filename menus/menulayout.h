// Laying out and drawing an open menu, the text shown for each item, the
// cursor limits of a menu or list, the scroll bars menus and list screens
// share, plain string lists, the game's customisable captions (.stt) and the
// names of tag conditions (.tmn).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "gamedata/captions.h"
#include "menus/menudefs.h"

// The state of an open menu, and of the lists that scroll like one.
struct OpenMenuState {
  int32_t active = 0;   // -1 when the menu shows its cursor
  int32_t pt = 0;       // cursor: index among the sorted items
  int32_t top = 0;      // first visible row
  int32_t first = 0;    // lowest cursor value
  int32_t last = 0;     // highest cursor value
  int32_t size = 0;     // rows on a page less one
  int32_t rebuild = 0;  // -1 after the items were re-sorted
  int32_t blink = 0;    // 0 / 1, toggled every drawn frame
};

// UI colour n (an element of uicolors); out of range is logged and gives 0.
int32_t ui_colour(int64_t n);

// "" for 0, "Never" for 1, "Always" for -1, else the name of tag |n| from .tmn.
std::string tag_condition_text(int32_t condition);
std::string pick_string(int32_t condition, std::string_view a, std::string_view b);

// Items that exist and are not hidden; after a sort they come first.
int32_t count_visible_menu_items(const MenuRecord& menu);
// The text shown for an item (also what captions are compared with).
std::string menu_item_caption(const MenuItemRecord& item, const MenuRecord& menu);
void update_menu_state_limits(OpenMenuState& state, const MenuRecord& menu);

// Fills the menu's rectangle from its items and placement words.
void layout_menu(MenuRecord& menu);
// Where the text of visible row r (from the first visible row) starts.
void menu_item_text_pos(const MenuRecord& menu, int32_t row, std::string_view caption, int32_t& x, int32_t& y);
void draw_open_menu(MenuRecord& menu, OpenMenuState& state, int32_t page);

struct MenuRect {
  int32_t x = 0, y = 0, w = 0, h = 0;
};
// A scroll bar down the right edge of rect for a list whose last index is n.
void draw_scrollbar_for(const OpenMenuState& state, const MenuRect& rect, int32_t n, int32_t boxstyle,
                        int32_t page);
void draw_menu_scrollbar(const MenuRecord& menu, const OpenMenuState& state, int32_t page);
void draw_list_scrollbar(const OpenMenuState& state, const MenuRect& rect, int32_t boxstyle, int32_t page);
// Rows top..top + size (not past last), 8 pixels apart from y.
void draw_string_list(std::span<const std::string> strings, OpenMenuState& state, int32_t x, int32_t y, int32_t page,
                      bool outlined, bool nocursor);

// Text codes in captions are expanded by the text-box code of the game, which
// start-up installs here; without it captions are shown as they stand.
using TextCodeHook = std::string (*)(std::string_view text, int32_t maxlength);
void set_menu_text_code_hook(TextCodeHook hook);
