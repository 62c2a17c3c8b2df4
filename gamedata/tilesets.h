// Tile sets in the three layer slots of the current map, shared between layers
// of the same set, their animation patterns (.tap) and the animation tick.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "engine/tilemap.h"

// One pattern of 20 words: 0 first tile, 1 stop condition, 2..10 operation
// codes, 11..19 their arguments.
constexpr int TILE_CYCLE_WORDS = 20;
enum TileAnimOp : int32_t {
  TANIM_END = 0, TANIM_UP = 1, TANIM_DOWN = 2, TANIM_RIGHT = 3, TANIM_LEFT = 4, TANIM_WAIT = 5, TANIM_IFTAG = 6,
};

// The slots of map layers 0..2 (two layers of one set point at one slot).
extern std::array<TilesetSlot*, 3> maptilesets;

// The tag-condition test (0 the default, 1 false, -1 true, n > 1 tag n on,
// n < -1 tag -n off; non-zero is true); start-up installs the game's. Without
// it a tag number gives the default.
using TagConditionHook = int32_t (*)(int32_t condition, int32_t defaultvalue);
void set_tile_anim_tag_hook(TagConditionHook hook);

void load_tileset_into(TilesetSlot*& slot, int32_t n);
void share_layer_tileset(std::span<TilesetSlot*> slots, int32_t i, int32_t n);
// gmap is the map header: layer l uses set gmap[22 + l] - 1, or gmap[0] when that is 0.
void load_map_tilesets(std::span<TilesetSlot*> slots, std::span<const int32_t> gmap, int32_t reset);
void release_tileset(TilesetSlot*& slot);
void release_map_tilesets(std::span<TilesetSlot*> slots);
void read_tile_anim(int32_t n, std::span<int32_t> words);
void write_tile_anim(int32_t n, std::span<const int32_t> words);
void step_tile_animations(std::span<TilesetSlot*> slots);
void run_tile_anim(std::span<TileCycleState, 2> states, std::span<const int32_t> patterns);
void log_tileset_slots(std::span<TilesetSlot* const> slots);
