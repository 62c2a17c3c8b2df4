// The item screen: the inventory in three columns below the DONE, AUTOSORT
// and TRASH buttons, where the player moves stacks, throws them away, sorts
// them and uses items outside battle (teaching a spell, acting on one hero or
// the whole active party, or asking for a text box).
#pragma once

#include <cstdint>
#include <string>

#include "state/party.h"

// The line at the bottom of the screen for a cursor position (-3 DONE,
// -2 AUTOSORT, -1 TRASH, else an inventory slot) and a selected slot (or
// -4): the item's description under the cursor, or on TRASH what throwing
// the selected stack away would do.
std::string item_info_line(int32_t cursor, int32_t selected);

// Runs the screen; 0, or the text box that a used item asks the caller to show.
int32_t item_screen(PartyStats& st);
