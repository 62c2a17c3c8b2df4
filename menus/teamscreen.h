// The Order and Team screen: the player picks two positions of the active row
// (and, in team mode, of the reserve list) and their party slots are swapped.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "state/party.h"

constexpr int32_t TEAM_MODE_ORDER = 0;  // the four active slots only
constexpr int32_t TEAM_MODE_TEAM = 1;   // the active slots and the reserve

// One entry of the reserve list: the party slot it stands for and its caption.
struct TeamReserveEntry {
  int32_t slot = -1;
  std::string caption;
};

// The reserve heroes that may be swapped (unlocked, slots 4..40 in order),
// then the "-REMOVE-" entry for the lowest empty reserve slot. When every
// reserve slot is occupied there is nowhere to send a hero and that entry is
// left out.
std::vector<TeamReserveEntry> build_team_reserve_list();

// Runs the screen (mode 0 order, 1 team) until the player leaves it.
void team_screen(int32_t mode, PartyStats& st);
