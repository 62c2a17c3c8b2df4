// Random battles: the formation set under the party, the formation cursor
// shared by every set, and the check the main loop runs once a tick.
#pragma once

#include <cstdint>
#include <cstdio>

constexpr int32_t FORMATION_SET_RECORD_WORDS = 25;  // word 0 frequency, 1..20 formation + 1
constexpr int32_t FORMATION_SET_SLOTS = 20;

// The formation cursor: 0..19, 0 at program start and never reset.
extern int32_t formationcursor;

// The byte of tile (x, y) in a tile layer file of the given width (a 7-byte
// memory-image header and the width and height words, then a byte a tile,
// row by row); 0 past the end of the file, off the layer or without a file.
int32_t read_layer_byte_from_file(int32_t x, int32_t y, int32_t width, int32_t height, std::FILE* file);

// The formation set of the leader's tile, or of the vehicle while riding
// one that names a set; 0 none (not range-checked).
int32_t formation_set_under_leader();

// The next formation of formation set setindex + 1, or -1 when the set has none.
int32_t pickformationfromset(int32_t setindex);

// Once a tick: when the battle countdown has run out, starts a battle from
// the set under the leader (or hands it to the map's instead-of-battle
// script) and draws a new countdown.
void random_battle_check();
