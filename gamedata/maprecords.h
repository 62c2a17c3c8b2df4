// The records of a map: NPC definitions (letter n) and placements (letter l),
// tile grids (t tile layers, p passability), door links (d) and the doors of
// the shared .dox lump. All words in these lumps are signed 16-bit little-endian.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace fs = std::filesystem;

struct SpriteFrame;
struct SpritePalette;

// NPC definitions -------------------------------------------------------------
constexpr int32_t NPC_DEFS_PER_MAP = 100;
constexpr int32_t NPC_FIELDS = 15;

enum NpcField : int32_t {
  NPC_PICTURE = 0,
  NPC_PALETTE = 1,  // -1 the default palette
  NPC_MOVE_TYPE = 2,
  NPC_SPEED = 3,  // a stored 3 is held as 10
  NPC_TEXTBOX = 4,
  NPC_FACING = 5,
  NPC_ITEM = 6,
  NPC_PUSH_TYPE = 7,
  NPC_ACTIVATION = 8,
  NPC_APPEAR_TAG1 = 9,
  NPC_APPEAR_TAG2 = 10,
  NPC_ONETIME_TAG = 11,
  NPC_SCRIPT = 12,
  NPC_SCRIPT_ARG = 13,
  NPC_VEHICLE = 14,
};

// One NPC type of the current map. The walkabout sprite and palette are loaded
// by map entry and are not stored in the lump.
struct NpcDefinition {
  int32_t fields[NPC_FIELDS] = {};
  SpriteFrame* sprite = nullptr;
  SpritePalette* pal = nullptr;
};

// Field access by number for scripts; out of range logs and stores nothing / gives 0.
void npcdef_set_field(NpcDefinition& def, int32_t field, int32_t value);
int32_t npcdef_get_field(const NpcDefinition& def, int32_t field);
// The same access by the fixed list of integer fields 0..14.
int32_t read_npc_int(const NpcDefinition& def, int32_t field);
void write_npc_int(NpcDefinition& def, int32_t field, int32_t value);

// Reads the 100 x 15 words from byte 7 (a missing or short lump reads as zero
// words), turning every speed of 3 into 10.
void read_npc_defs_lump(const fs::path& path, std::span<NpcDefinition> npcdefs);
// Writes the 100 x 15 words from byte 7; an existing header stays, a new file
// gets zero header bytes. A speed of 10 is written as 3.
void write_npc_defs_lump(const fs::path& path, std::span<const NpcDefinition> npcdefs);
// All fields 0, then the palette -1.
void blank_npc_defs(std::span<NpcDefinition> npcdefs);

// NPC placements / instances ---------------------------------------------------
constexpr int32_t NPC_SPOTS_PER_MAP = 300;

// An NPC placement, and the live NPC instance during play. Positions are pixels;
// xgo and ygo are the remaining movement of the current step.
struct NpcSpot {
  int32_t x = 0;
  int32_t y = 0;
  int32_t xgo = 0;
  int32_t ygo = 0;
  int32_t id = 0;  // definition id + 1, 0 none
  int32_t dir = 0;
  int32_t frame = 0;
  int32_t extra[3] = {};  // carried for exploration; not in the lump
};

// Reads the five planes of 300 words (x tile, y tile + 1, id + 1, direction,
// walk frame) into the first 300 spots: x := tile * 20, y := tile * 20 - 20,
// step remainders 0; the extra words are left as they are.
void read_npc_spots_lump(const fs::path& path, std::span<NpcSpot> npcl);
// The inverse, for the first 300 spots (positions rounded to whole tiles).
void write_npc_spots_lump(const fs::path& path, std::span<const NpcSpot> npcl);
// Zeroes all ten words of spots 0 .. count - 1; -1 means every spot.
void zero_npc_spots(std::span<NpcSpot> npcl, int32_t count);

// Tile grids --------------------------------------------------------------------
// Element 0 the width, element 1 the height, then the tile bytes two per element
// (low byte first), layer after layer, each layer row by row.
using TileGrid = std::vector<int32_t>;

constexpr int32_t MAP_TILE_LAYERS = 3;
// Widths and heights above this are refused as corrupt (32000 tiles either way
// is far beyond any map a game can hold) ...
constexpr int32_t TILE_GRID_MAX_SIDE = 32000;
// ... and so is a grid of more tile bytes than this (all layers together): a
// lump cannot make the player allocate more than this for a size it claims.
constexpr int64_t TILE_GRID_MAX_BYTES = 16 * 1024 * 1024;

// Sizes an empty grid for width x height x layers tiles. A negative or huge
// size gives a 0 x 0 grid and a log line; returns whether the size was taken.
bool make_tile_grid(TileGrid& grid, int32_t width, int32_t height, int32_t layers);
// Reads a t or p lump. A missing lump, a width or height that is negative or
// too large, or a lump shorter than one layer of its size gives a 0 x 0 grid
// (the latter two logged). A lump too short for all layers fills only layer 0;
// the others stay zero.
void read_tile_grid(const fs::path& path, TileGrid& grid, int32_t layers, int32_t& width, int32_t& height);
// Writes the grid as a memory image of layers x width x height + 4 data bytes.
void write_tile_grid(const fs::path& path, const TileGrid& grid, int32_t layers);
// The tile byte of a layer, 0 (logged) outside the grid; the setter ignores
// positions outside the grid (logged) and stores the low 8 bits.
int32_t tile_grid_byte(const TileGrid& grid, int32_t x, int32_t y, int32_t layer);
void set_tile_grid_byte(TileGrid& grid, int32_t x, int32_t y, int32_t layer, int32_t value);

// Doors and door links --------------------------------------------------------------
constexpr int32_t DOOR_ROUTES_PER_MAP = 200;
constexpr int32_t DOORS_PER_MAP = 100;
constexpr int32_t DOX_RECORD_BYTES = 600;

struct DoorRoute {
  int32_t source = -1;  // door on this map, -1 no link
  int32_t dest = 0;     // door on the destination map
  int32_t destmap = 0;
  int32_t tag1 = 0;
  int32_t tag2 = 0;
};

struct MapDoor {
  int32_t x = 0;      // tile
  int32_t y = 0;      // tile + 1
  int32_t flags = 0;  // bit 0: the door is in use
};

// A lump that cannot be read logs "couldn't load " + path and leaves routes as they were.
void read_door_routes(const fs::path& path, std::span<DoorRoute> routes);
// Replaces the lump; with_header non-zero writes the 7-byte memory-image header first.
void write_door_routes(const fs::path& path, std::span<const DoorRoute> routes, int32_t with_header);
void blank_door_routes(std::span<DoorRoute> routes);

// Record `map` of the .dox lump (600 bytes at 600 * map). A lump that cannot be
// read leaves doors as they were; a map number out of range 0..32767 is
// refused (logged) and gives blank doors.
void read_map_doors(const fs::path& path, std::span<MapDoor> doors, int32_t map);
void write_map_doors(const fs::path& path, std::span<const MapDoor> doors, int32_t map);
void blank_map_doors(std::span<MapDoor> doors);
