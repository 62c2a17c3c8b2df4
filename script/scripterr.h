// Script errors (logged, shown in a box that waits for a key, then play goes
// on) and the argument checks of script commands (logged only).
#pragma once

#include <cstdint>
#include <string_view>

// Logs "Scripterr: " + message and shows it.
void scripterr(std::string_view message);

// How a script error is shown: the default draws the "Script Error!" box on
// the drawing page and waits for a key. Tests may put a recorder here.
using ScriptErrorDisplay = void (*)(std::string_view message);
extern ScriptErrorDisplay scripterr_display;
void scripterr_show_box(std::string_view message);

// -1 when min <= value <= max; else logs context + ": invalid " + what + " " + value, 0.
int32_t range_check(int32_t value, int32_t min, int32_t max, std::string_view context, std::string_view what);
int32_t check_item_id(int32_t value, std::string_view context);
int32_t check_party_slot(int32_t value, std::string_view context, int32_t min = 0);
// menustacktop: the top slot of the open menu stack, which the caller passes.
int32_t check_menu_slot(int32_t value, std::string_view context, int32_t menustacktop);
int32_t check_menu_item_slot(int32_t menuslot, int32_t itemindex, std::string_view context, int32_t menustacktop);
int32_t check_string_id(int32_t value, std::string_view context);
int32_t check_formation_id(int32_t value, std::string_view context);
int32_t check_formation_slot(int32_t formation, int32_t slot, std::string_view context);
