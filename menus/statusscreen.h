// The status screen of one active hero (statistics, HP and MP, money, and the
// elemental weaknesses, strengths and absorptions) and the statistic names
// that the party screens and the shops show.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "state/party.h"

constexpr int32_t STAT_NAME_COUNT = 41;
constexpr int32_t STAT_NAMES_STORED = 33;       // entries 0..32 come from the .stt lump
constexpr int32_t STAT_NAME_ELEMENTS = 17;      // 17..24 the eight elements
constexpr int32_t STAT_NAME_ARMOUR = 25;        // 25..28 armour slots 1..4
constexpr int32_t STAT_NAME_MONEY = 32;
// Names of statistics 2..11, in statistic order.
constexpr std::array<int32_t, 10> STAT_NAME_OF_STAT = {2, 3, 5, 6, 29, 30, 8, 7, 31, 4};
constexpr int32_t STATUS_ELEMENT_LINES = 26;

using StatNames = std::array<std::string, STAT_NAME_COUNT>;

// Fills entries 0..32 from the game's .stt lump; without the lump they keep
// their values.
void load_stat_names(std::span<std::string> statnames);

// The element lines of page 1 for a hero's five effective bit words: "Weak
// to", "Strong to" and "Absorbs" lines for each element bit set, or the single
// "No Elemental Effects" line; at most 26 lines, without the empty ones.
std::vector<std::string> status_element_lines(std::span<const int32_t> bits, std::span<const std::string> statnames);


// The loop the party screens share. The screen as last shown is held as the
// backdrop; each tick the keys are handled (keys returns false to end the
// screen) and the screen is drawn over the backdrop and shown. Opening and
// leaving play the accept and cancel sounds; use and menu are cleared on
// leaving so the caller does not act on them. False (logged) when no page is
// free to hold the backdrop.
bool run_party_screen(std::string_view who, const std::function<bool()>& keys,
                      const std::function<void(int32_t blink, int32_t heldpage)>& draw);

// Shows the hero in an active party slot; slot ends as the hero shown last.
void status_screen(int32_t& slot, PartyStats& st);
