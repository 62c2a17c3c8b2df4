// The title loop of one chosen game: play-throughs one after another, each a
// title screen, a load menu, a new or loaded game and the main loop.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "state/party.h"

// Runs play-throughs until the chosen game ends; returns to the caller, which
// finishes the game.
void titleloop();
// The title screen: 0 when cancelled, -1 to go on.
int32_t titlewait();
// Clears all per-game state; text (the value note) is emptied.
void clearplaystate(PartyStats& st, std::string& text);
void inittagtables();
// Loads the slot's bytes (read and checked by read_save_slot) into the game
// state and starts the load-game script.
void resumesavedgame(int32_t slot, std::span<const uint8_t> slotbytes);
// A new game: the first hero, the new-game script and the starting map.
void startnewgame();
// After a play-through: true when the title loop ends rather than showing the
// title screen again.
bool leave_title_after_play();
