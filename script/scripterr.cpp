// Script errors and the argument checks of script commands.
#include "script/scripterr.h"

#include <string>

#include "engine/boxes.h"
#include "engine/debuglog.h"
#include "engine/fonts.h"
#include "engine/input.h"
#include "engine/util.h"
#include "engine/video.h"
#include "gamedata/gen.h"
#include "script/scripthooks.h"
#include "script/scriptstate.h"

// Reports script errors to the log and to a replaceable display, and checks the arguments of
// script commands. The checks end in range_check, which only logs, so a bad argument does not
// interrupt play as scripterr's default box does. Their results work as conditions: -1 for valid,
// 0 for invalid.
ScriptErrorDisplay scripterr_display = scripterr_show_box;

void scripterr(std::string_view message) {
  // Logging comes first, so the message is recorded even when no display is set or the box cannot
  // be drawn.
  debuglogline("Scripterr: " + std::string(message));
  if (scripterr_display) scripterr_display(message);
}

void scripterr_show_box(std::string_view message) {
  int32_t page = inputhooks.drawpage ? inputhooks.drawpage() : 0;
  // Without a page to draw on, it returns at once and does not wait for a key.
  if (!page_at(page)) return;
  settextcolors(uicolors[13], 0);
  pagefillrows(page, uicolors[0], 0, PAGE_HEIGHT - 1);
  if (scripthooks.game_palette) {
    if (const MasterPalette* pal = scripthooks.game_palette()) setmasterpal(*pal);
  }
  centerbox(160, 15, 310, 20, 3, page);
  printtext("Script Error!", 108, 10, page);
  std::vector<std::string> lines = split_text(wrap_text_lines(message, 38, '\n'), '\n');
  int32_t y = 30;
  for (const std::string& line : lines) {
    // Rows are 10 pixels apart from y = 30, so the third line is at 50.
    if (y >= PAGE_HEIGHT) break;  // the rest runs below the page
    printtext(line, 8, y, page);
    y += 10;
  }
  presentpage(page);
  waitforkey(0);
  quit_if_close_requested();
}

int32_t range_check(int32_t value, int32_t min, int32_t max, std::string_view context, std::string_view what) {
  // Both ends are valid: with 0 to 40, 40 gives -1, while 41 is logged and gives 0.
  if (value >= min && value <= max) return -1;
  debuglogline(std::string(context) + ": invalid " + std::string(what) + " " + std::to_string(value));
  return 0;
}

int32_t check_item_id(int32_t value, std::string_view context) {
  return range_check(value, 0, gen[GEN_LAST_ITEM], context, "item ID");
}

int32_t check_party_slot(int32_t value, std::string_view context, int32_t min) {
  return range_check(value, min, 40, context, "hero party slot");
}

int32_t check_menu_slot(int32_t value, std::string_view context, int32_t menustacktop) {
  return range_check(value, 0, menustacktop, context, "menu handle");
}

int32_t check_menu_item_slot(int32_t menuslot, int32_t itemindex, std::string_view context, int32_t menustacktop) {
  // A bad menu ends the check here, so only the first fault is logged.
  if (!check_menu_slot(menuslot, context, menustacktop)) return 0;
  return range_check(itemindex, 0, 20, context, "menu item handle");
}

int32_t check_string_id(int32_t value, std::string_view context) {
  return range_check(value, 0, SCRIPT_STRING_COUNT - 1, context, "string ID");
}

int32_t check_formation_id(int32_t value, std::string_view context) {
  return range_check(value, 0, gen[GEN_LAST_FORMATION], context, "formation ID");
}

int32_t check_formation_slot(int32_t formation, int32_t slot, std::string_view context) {
  // The slot is looked at only once the formation is valid.
  if (!check_formation_id(formation, context)) return 0;
  return range_check(slot, 0, 7, context, "formation slot");
}
