/*
 * Works out where a menu's box and text go and draws menus, plain string lists and their
 * scrollbars. draw_open_menu first has layout_menu measure the final captions and store the
 * rectangle in the menu, and the scrollbar and text positions are then derived from that
 * rectangle. OpenMenuState carries the scroll position, cursor and blink phase between draws; its
 * size is the number of visible rows minus one. Coordinates are computed in 64 bits and saturated
 * to 32, so extreme values from a menu record cannot overflow.
 */
#include "menus/menulayout.h"

#include <algorithm>

#include "engine/audio.h"
#include "engine/boxes.h"
#include "engine/checked.h"
#include "engine/draw.h"
#include "engine/fonts.h"
#include "engine/util.h"
#include "engine/video.h"
#include "gamedata/gen.h"
#include "gamedata/lumps.h"
#include "script/scripthooks.h"

namespace {

// One length word plus 20 characters of one word each: 2 + 20 * 2 = 42 bytes.
constexpr int32_t TAG_NAME_RECORD_BYTES = 42;
constexpr int32_t TAG_NAME_MAX = 20;
constexpr int32_t MENU_ROW_HEIGHT = 10;
constexpr int32_t LIST_ROW_HEIGHT = 8;

// While this is null, captions are shown without any code expansion.
TextCodeHook textcodehook = nullptr;

// The border plus the 8-pixel margin every menu keeps inside its box.
int32_t menu_margin(const MenuRecord& menu) { return saturate32(int64_t{menu.border} + 8); }

// The cap keeps the width sums small: 4096 characters at 8 pixels are 32768.
int32_t text_length(std::string_view text) { return static_cast<int32_t>(std::min<size_t>(text.size(), 4096)); }

// Strips spaces only; a text of nothing but spaces gives an empty string.
std::string trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

// Supplies the text for a special item without a caption of its own. In edit mode a bracketed note
// tells apart subtypes that would otherwise read the same, such as SPECIAL_MAP and SPECIAL_MAP2.
// An unknown subtype gives an empty text.
std::string special_item_caption(int32_t subtype, const MenuRecord& menu) {
  const bool editing = menu.edit_mode != 0;
  switch (subtype) {
    case SPECIAL_ITEMS: return caption_text(60, "Items", 10);
    case SPECIAL_SPELLS: return caption_text(61, "Spells", 10);
    case SPECIAL_STATUS: return caption_text(62, "Status", 10);
    case SPECIAL_EQUIP: return caption_text(63, "Equip", 10);
    case SPECIAL_ORDER: return caption_text(64, "Order", 10);
    case SPECIAL_TEAM: return caption_text(65, "Team", 10);
    case SPECIAL_ORDER_OR_TEAM: {
      std::string text = genbit(GEN_OPTION_BITS, OPT_ORDER_TEAM_MENU) ? caption_text(65, "Team", 10)
                                                                      : caption_text(64, "Order", 10);
      if (editing) text += " [general bitset]";
      return text;
    }
    case SPECIAL_MAP:
    case SPECIAL_MAP2:
    case SPECIAL_SAVE:
    case SPECIAL_SAVE2: {
      const bool map = subtype == SPECIAL_MAP || subtype == SPECIAL_MAP2;
      std::string text = map ? caption_text(68, "Map", 10) : caption_text(66, "Save", 10);
      if (editing && (subtype == SPECIAL_MAP || subtype == SPECIAL_SAVE)) text += " [if allowed by map]";
      return text;
    }
    case SPECIAL_LOAD: return "Load";
    case SPECIAL_QUIT: return caption_text(67, "Quit", 10);
    case SPECIAL_VOLUME: return caption_text(69, "Volume", 10);
    default: return "";
  }
}

}  // namespace

// The 64-bit index lets callers pass computed positions, such as one derived from a box style,
// without overflow.
int32_t ui_colour(int64_t n) { return at_or<int32_t>(uicolors, n, "menus: UI colour"); }

void set_menu_text_code_hook(TextCodeHook hook) { textcodehook = hook; }

std::string tag_condition_text(int32_t condition) {
  if (condition == 0) return "";
  if (condition == 1) return "Never";
  if (condition == -1) return "Always";
  // The sign is dropped, so -5 and 5 both read record 5, at byte 210. Widening before negating
  // keeps the most negative value valid.
  const int64_t tag = condition < 0 ? -int64_t{condition} : int64_t{condition};
  std::string bytes;
  read_lump_range(game_lump("tmn"), tag * TAG_NAME_RECORD_BYTES, TAG_NAME_RECORD_BYTES, bytes);
  const int32_t length = std::clamp(lump_word(bytes, 0), 0, TAG_NAME_MAX);
  std::string name;
  // Each character takes a whole word, of which the low byte is used.
  for (int32_t i = 0; i < length; ++i) name += static_cast<char>(lump_word(bytes, 2 + 2 * i) & 0xFF);
  return name;
}

std::string pick_string(int32_t condition, std::string_view a, std::string_view b) {
  return std::string(condition != 0 ? a : b);
}

int32_t count_visible_menu_items(const MenuRecord& menu) {
  int32_t count = 0;
  for (const MenuItemRecord& item : menu.items)
    if (item.exists != 0 && !menu_item_hidden(item)) ++count;
  return count;
}

// Both layout and drawing take their text from here, so the measured width matches what is
// printed. The item's own caption wins over the one derived from its type.
std::string menu_item_caption(const MenuItemRecord& item, const MenuRecord& menu) {
  std::string text = item.caption;
  if (text.empty()) {
    switch (item.type) {
      case MENUITEM_SPECIAL: text = special_item_caption(item.subtype, menu); break;
      case MENUITEM_MENU: text = "Menu " + std::to_string(item.subtype); break;
      case MENUITEM_TEXTBOX: text = "Text Box " + std::to_string(item.subtype); break;
      case MENUITEM_SCRIPT: text = script_message_name(item.subtype); break;
      default: break;
    }
  }
  // Runs after the fallback, so it also catches captions made of spaces and types without a
  // default text.
  if (menu.edit_mode != 0 && trimmed(text).empty()) text = "[BLANK]";
  // Codes are expanded before clipping, so maxchars counts the characters really shown.
  if (textcodehook) text = textcodehook(text, 255);
  if (menu.maxchars > 0 && static_cast<int64_t>(text.size()) > menu.maxchars) {
    const size_t keep = static_cast<size_t>(menu.maxchars);
    // Right-aligned text keeps its end: with maxchars 4, "Volume" becomes "lume", otherwise
    // "Volu".
    text = menu.textalign == 1 ? text.substr(text.size() - keep) : text.substr(0, keep);
  }
  return text;
}

void update_menu_state_limits(OpenMenuState& state, const MenuRecord& menu) {
  state.first = 0;
  state.last = count_visible_menu_items(menu) - 1;
  // No row limit (0, or a negative count from a damaged record) shows up to 21 rows.
  state.size = menu.maxrows <= 0 ? 20 : menu.maxrows - 1;
  // In an empty menu last is -1; taking the maximum last still leaves the cursor at 0.
  state.pt = std::max(0, std::min(state.pt, state.last));
  // The top may go no further than the last full window: with last 14 and size 9 it stays within
  // 0..5. The inner maximum keeps the upper bound from falling below 0 when everything fits.
  state.top = std::clamp(state.top, 0, std::max(saturate32(int64_t{state.last} - state.size), 0));
}

// Sizes the box from its contents, then places it. With no border, three visible items and a
// longest caption of 10 characters give 80 + 16 = 96 by 30 + 16 = 46; with zero offsets and
// anchors the corner is (112, 77).
void layout_menu(MenuRecord& menu) {
  const int64_t margin = menu_margin(menu);
  int64_t w = 2 * margin;
  int64_t h = 2 * margin;
  for (const MenuItemRecord& item : menu.items) {
    if (item.exists == 0) continue;
    // Hidden items still count for the width, though not for the height, so hiding an item does
    // not narrow the box.
    w = std::max(w, 8 * int64_t{text_length(menu_item_caption(item, menu))} + 2 * margin);
    if (!menu_item_hidden(item)) h += MENU_ROW_HEIGHT;
  }
  // Leaves room for the "[NEW MENU ITEM]" row that draw_open_menu adds in edit mode.
  if (menu.edit_mode != 0) h += MENU_ROW_HEIGHT;
  // The page limit is applied last, so it wins over a large minchars.
  w = std::min<int64_t>(std::max(w, 8 * int64_t{menu.minchars} + 2 * margin), PAGE_WIDTH);
  h = std::min<int64_t>(h, PAGE_HEIGHT);
  if (menu.maxrows > 0) h = std::min(h, MENU_ROW_HEIGHT * int64_t{menu.maxrows} + 2 * margin);
  menu.rectw = static_cast<int32_t>(std::max<int64_t>(w, 0));
  menu.recth = static_cast<int32_t>(std::max<int64_t>(h, 0));
  // Anchor 0 centres the box on the point, 1 puts its right or bottom edge
  // there, anything else its left or top edge.
  auto anchored = [](int32_t anchor, int32_t size) -> int64_t {
    if (anchor == 0) return size / 2;
    if (anchor == 1) return size;
    return 0;
  };
  menu.rectx = saturate32(int64_t{menu.offsetx} + 160 - anchored(menu.anchorx, menu.rectw));
  menu.recty = saturate32(int64_t{menu.offsety} + 100 - anchored(menu.anchory, menu.recth));
}

// Needs the rectangle from layout_menu, and row counts from the top of the window, not from item
// 0.
void menu_item_text_pos(const MenuRecord& menu, int32_t row, std::string_view caption, int32_t& x, int32_t& y) {
  const int64_t margin = menu_margin(menu);
  const int64_t length = text_length(caption);
  y = saturate32(int64_t{menu.recty} + margin + int64_t{MENU_ROW_HEIGHT} * row);
  switch (menu.textalign) {
    case 0:
      // Half the box minus half the text at 8 pixels a character: width 96 and 5 characters give
      // 48 - 20 = 28.
      x = saturate32(int64_t{menu.rectx} + round_half_even(menu.rectw / 2.0 - 4.0 * static_cast<double>(length)));
      break;
    case 1: x = saturate32(int64_t{menu.rectx} + menu.rectw - margin - 8 * length); break;
    default:  // -1, and any value without a meaning of its own, is left-aligned
      x = saturate32(int64_t{menu.rectx} + margin);
      break;
  }
}

// Here n is the number of rows minus one, matching state.size. The check for n below 1 also
// protects the divisions by n.
void draw_scrollbar_for(const OpenMenuState& state, const MenuRect& rect, int32_t n, int32_t boxstyle,
                        int32_t page) {
  if (n < 1) return;
  // Nothing is drawn when the rows fit and the view is unscrolled. With size 9, ten rows (n = 9)
  // need no bar and eleven (n = 10) do.
  if (int64_t{n} - 1 < state.size && state.top <= state.first) return;
  const int32_t trackx = saturate32(int64_t{rect.x} + rect.w - 6);
  const int32_t tracky = saturate32(int64_t{rect.y} + 2);
  const int32_t trackh = saturate32(int64_t{rect.h} - 4);
  fillbox(trackx, tracky, 4, trackh, ui_colour(0), page);
  const double track = trackh;
  // Measured from state.first, since a list need not start at 0. For a track of 100, n = 20, top 5
  // and size 9, the thumb starts at 25 and is 45 high.
  const int32_t thumbtop = round_half_even(track * (static_cast<double>(state.top) - state.first) / n);
  const int32_t thumbh = round_half_even(track * state.size / n);
  fillbox(trackx, saturate32(int64_t{tracky} + thumbtop), 4, thumbh, ui_colour(19 + 2 * int64_t{boxstyle}), page);
}

void draw_menu_scrollbar(const MenuRecord& menu, const OpenMenuState& state, int32_t page) {
  draw_scrollbar_for(state, MenuRect{menu.rectx, menu.recty, menu.rectw, menu.recth},
                     count_visible_menu_items(menu) - 1, menu.boxstyle, page);
}

void draw_list_scrollbar(const OpenMenuState& state, const MenuRect& rect, int32_t boxstyle, int32_t page) {
  draw_scrollbar_for(state, rect, saturate32(int64_t{state.last} - state.first), boxstyle, page);
}

// The layout is redone on each draw because captions and visibility can change in between. The box
// is drawn first, so the scrollbar and text lie on top of it.
void draw_open_menu(MenuRecord& menu, OpenMenuState& state, int32_t page) {
  layout_menu(menu);
  if (!menu.flag(MENUFLAG_NO_BOX))
    edgeboxstyle(menu.rectx, menu.recty, menu.rectw, menu.recth, menu.boxstyle, page,
                 menu.flag(MENUFLAG_TRANSLUCENT) ? 1 : 0, 0);
  if (!menu.flag(MENUFLAG_NO_SCROLLBAR)) draw_menu_scrollbar(menu, state, page);
  // The phase flips once per draw, switching the cursor between two neighbouring colours.
  state.blink = state.blink ? 0 : 1;
  const bool active = state.active != 0;
  // The bound is inclusive because size is one less than the row count.
  for (int64_t row = 0; row <= state.size; ++row) {
    const int64_t index = int64_t{state.top} + row;
    const int32_t r = static_cast<int32_t>(row);
    const MenuItemRecord* item =
        index >= 0 && index < MENU_ITEMS ? &menu.items[static_cast<size_t>(index)] : nullptr;
    // Stopping instead of skipping relies on sort_menu_items having put the visible items first.
    // In edit mode the first such slot is offered as a new item.
    if (!item || item->exists == 0 || menu_item_hidden(*item)) {
      if (menu.edit_mode != 0 && index >= 0) {
        int32_t x = 0, y = 0;
        menu_item_text_pos(menu, r, "[NEW MENU ITEM]", x, y);
        printedged("[NEW MENU ITEM]", x, y, ui_colour(index == state.pt && active ? 3 + state.blink : 1), page);
      }
      break;
    }
    const bool cursor = active && index == state.pt;
    int32_t colour = menu.textcolor != 0 ? menu.textcolor : ui_colour(1);
    if (cursor) colour = ui_colour(3 + state.blink);
    // Comes last so that being disabled overrides both the menu's text colour and the normal
    // cursor colour.
    if (item->disabled != 0) colour = ui_colour(cursor ? 5 + state.blink : 2);
    const std::string caption = menu_item_caption(*item, menu);
    int32_t x = 0, y = 0;
    menu_item_text_pos(menu, r, caption, x, y);
    // The volume bar is 3 pixels wide per volume step, so 10 gives 30, and it is drawn before the
    // caption so the text stays readable over it.
    const int32_t volumebar = 3 * getsongvolume();
    if (item->type == MENUITEM_SPECIAL && item->subtype == SPECIAL_VOLUME && volumebar > 0)
      edgeboxstyle(x, y, volumebar, MENU_ROW_HEIGHT, menu.boxstyle, page, 0, 1);
    printedged(caption, x, y, colour, page);
  }
}

void draw_string_list(std::span<const std::string> strings, OpenMenuState& state, int32_t x, int32_t y, int32_t page,
                      bool outlined, bool nocursor) {
  state.blink = state.blink ? 0 : 1;
  // Stops at whichever comes first, the window's end or the last entry: top 5, size 9 and last 12
  // draw rows 5..12.
  const int64_t lastrow = std::min(int64_t{state.top} + state.size, int64_t{state.last});
  for (int64_t row = state.top; row <= lastrow; ++row) {
    const std::string* text = at_ptr(strings, row, "draw_string_list: row");
    if (!text) break;
    const int32_t colour = (!nocursor && row == state.pt) ? ui_colour(3 + state.blink) : ui_colour(1);
    const int32_t rowy = saturate32(int64_t{y} + LIST_ROW_HEIGHT * (row - state.top));
    if (outlined) {
      printedged(*text, x, rowy, colour, page);
    } else {
      // printtext takes no colour argument, so the colour has to be set just before it.
      settextcolors(colour, 0);
      printtext(*text, x, rowy, page);
    }
  }
}
