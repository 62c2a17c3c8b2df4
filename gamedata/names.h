// Names of maps, attacks, enemies, items, shops and heroes read straight from
// their lumps one record at a time, and the minimap picture of a map.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/sprites.h"
#include "engine/tilemap.h"
#include "gamedata/maprecords.h"

constexpr int32_t MAP_NAME_MAX = 39;
constexpr int32_t SHOP_NAME_MAX = 15;

std::string map_title(int32_t m);
// Each is empty for a negative number.
std::string attack_title(int32_t a);
std::string enemy_title(int32_t e);
std::string item_title(int32_t i);
std::string shop_title(int32_t s);
std::string hero_title(int32_t h);
// The names of items 0..lastitem, reading the item lump once (for lists that
// show many items at a time). Items past the end of the lump have no name and
// no entry: the list is shorter than lastitem + 1 when the lump is.
std::vector<std::string> item_titles(int32_t lastitem);

// A picture of the map at zoom pixels per tile (a new frame, no mask, not
// cached). Zoom -1 picks the largest whole zoom that fits 320 by 200, kept to
// 1..20, and gives it back in zoom. Each pixel samples a random point of its
// tile, taking the highest layer whose pixel there is not 0. A 0 by 0 map, a
// zoom of 0 or less, or a picture too large to hold gives an empty frame.
std::unique_ptr<SpriteFrame> render_minimap(const TileGrid& grid, std::span<TilesetSlot* const> tilesets,
                                            int32_t& zoom);
