// The map's tile layers and passability bound for drawing and movement: single
// tile bytes, the tile at any position (wrapping or the outside tile), and the
// drawing of one layer with animated tiles and the overhead filter.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "engine/sprites.h"

// Tile numbers 160..207 cycle through the first animation pattern, 208..255
// through the second.
constexpr int32_t TILE_ANIM1_FIRST = 160;
constexpr int32_t TILE_ANIM2_FIRST = 208;
constexpr int32_t PASS_OVERHEAD = 128;
constexpr int32_t TILE_ANIM_WORDS = 40;  // two patterns of 20 words

// One running animation pattern.
struct TileCycleState {
  int32_t offset = 0;
  int32_t step = 0;
  int32_t wait = 0;
};

// One loaded tile set, shared by reference between the layers that use it.
struct TilesetSlot {
  int32_t num = -1;
  int32_t refcount = 0;
  SpriteFrame* tiles = nullptr;  // 20 by 3200 with a mask
  std::array<TileCycleState, 2> anim{};
  std::array<int32_t, TILE_ANIM_WORDS> tastuf{};
};

// A tile grid: element 0 width, 1 height, then the tile bytes two per element
// (even byte in bits 0..7). The map grid holds layers 0..2, the passability
// grid one layer addressed with the map grid's size.
void bindmaparrays(std::span<int32_t> mapgrid, std::span<int32_t> passgrid, int32_t top, int32_t bottom);
void unbindmaparrays();
int32_t mapwidth();
int32_t mapheight();
int32_t mapviewtop();
int32_t mapviewheight();

// Positions outside the map (or past the bound arrays) read 0 and ignore writes.
int32_t readmaptile(int32_t x, int32_t y, int32_t layer);
void writemaptile(int32_t x, int32_t y, int32_t layer, int32_t value);
int32_t readpassbyte(int32_t x, int32_t y);
void writepassbyte(int32_t x, int32_t y, int32_t value);

// -1 wraps around the edges; any other value is reported outside on layer 0.
void setoutsidetile(int32_t tile);
int32_t outsidetile();
// The tile to draw at a map position, or -1 for nothing; overhead 0 all,
// 1 only tiles without the overhead bit, 2 only those with it.
int32_t maptileat(int32_t x, int32_t y, int32_t layer, int32_t overhead);
// The tile-set tile shown for a map tile value under the given offsets.
int32_t animatedtile(int32_t t, int32_t offset1, int32_t offset2);
// Draws one layer with the map's top-left pixel at (-x, -y).
void drawmaplayer(int32_t x, int32_t y, int32_t layer, int32_t overhead, const TilesetSlot* tileset, int32_t page,
                  int32_t transparent);
void setanimoffsets(int32_t offset1, int32_t offset2);
