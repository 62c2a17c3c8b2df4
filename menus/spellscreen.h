// The spell screen: one active hero's spell lists, the 24 spells of the chosen
// list with their costs, and casting the spells that may be used outside
// battle on the heroes of the active party.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "state/party.h"

// The cost line of spell entry e of a hero's list: for an MP list (type 0)
// the cost, the MP name and the hero's MP; for a level-MP list (type 1) the
// level the entry belongs to and its remaining charges.
std::string spell_cost_text(int32_t slot, int32_t listtype, int32_t entry, int32_t cost, std::string_view mpname,
                            const PartyStats& st);

// Runs the screen for an active hero; slot ends as the hero shown last.
void spell_screen(int32_t& slot, PartyStats& st);
