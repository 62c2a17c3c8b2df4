// Map entry: the run's map record, entermap, which makes a map current, and
// the loaders of each part of a map from the game's lumps.
#pragma once

#include <cstdint>
#include <cstdio>

#include "gamedata/maprecords.h"
#include "state/party.h"

// The current map's tile layers (3) and passability (1 layer).
extern TileGrid maptiles;
extern TileGrid mappass;
// The current map's formation-set map, open from map entry to the next entry;
// null when the map has none.
extern std::FILE* foemapfile;

// Parts of a map, as fetchmapparts and the snapshots take them.
constexpr int32_t MAPPART_HEADER = 1;
constexpr int32_t MAPPART_NPC_PLACES = 2;
constexpr int32_t MAPPART_NPC_TYPES = 4;
constexpr int32_t MAPPART_TILES = 8;
constexpr int32_t MAPPART_WALLS = 16;

// Map state modes of gmap(17) and gmap(18).
constexpr int32_t MAPSTATE_LOAD = 0;          // from the "map" snapshot when there is one
constexpr int32_t MAPSTATE_LOAD_AND_KEEP = 1; // the same, and kept in the snapshot when left
constexpr int32_t MAPSTATE_FROM_GAME = 2;     // 2 or more: always from the game data

// afterbattle and keep are 0 or -1.
void entermap(int32_t afterbattle, int32_t keep);
void resetmaprecord();
void fetchmapheader(int32_t map);
void fetchmapnpcplaces(int32_t map);
void fetchmapnpctypes(int32_t map);
void fetchmaptiles(int32_t map);
void fetchmapwalls(int32_t map);
void fetchmapparts(int32_t map, int32_t partmask);
void loadbackdroppage();
void load_map_doors(int32_t map);
void reloadnpcsprites(const PartyStats& st);
// Releases every NPC definition's walkabout sprite and palette.
void releasenpcsprites();
void closefoemap();

// The map's size in pixels, from the tile layers.
int32_t map_width_pixels();
int32_t map_height_pixels();
