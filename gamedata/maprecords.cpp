// Readers and writers of a map's NPC, tile, door-link and door lumps.
#include "gamedata/maprecords.h"

#include <algorithm>
#include <string>

#include "engine/debuglog.h"
#include "engine/files.h"
#include "engine/util.h"
#include "gamedata/lumps.h"

namespace {

// The n, l, t, p and d lumps begin with a 7-byte memory-image header that the
// readers skip without looking at it.
constexpr int64_t MAP_LUMP_HEADER = 7;
// This is 100 x 15 = 1500 words, so a full body is 3000 bytes after the header.
constexpr int32_t NPC_DEF_LUMP_WORDS = NPC_DEFS_PER_MAP * NPC_FIELDS;
// Placements are stored plane by plane, not record by record: all 300 x words, then all y words,
// then id, direction and frame, 3000 bytes in total.
constexpr int32_t NPC_SPOT_PLANES = 5;
// The planes are source, dest, destmap, tag1 and tag2, each 200 words long. The reader and the
// writer must list them in this same order.
constexpr int32_t DOOR_ROUTE_PLANES = 5;
// The largest map number a .dox record is written for (the map word is 16-bit).
constexpr int32_t DOX_MAX_MAP = 32767;

// Speed 10 has no slot in the file's speed numbering and is stored as 3.
constexpr int32_t NPC_SPEED_STORED_FOR_10 = 3;
// The exchange is made only at the lump boundary, on the speed field alone. A definition holding 3
// in memory is also written as 3, and so comes back as 10.
constexpr int32_t NPC_SPEED_HELD_FOR_3 = 10;


// The words of a lump from byte 7, `words` of them at most.
std::string read_map_lump_words(const fs::path& path, int64_t words, bool& opened) {
  std::string bytes;
  // A short lump leaves fewer bytes than asked for, which callers detect by size. `opened` tells
  // them apart from a lump that could not be opened at all.
  opened = read_lump_range(path, MAP_LUMP_HEADER, 2 * words, bytes);
  return bytes;
}

// Replaces bytes from byte 7 on of a lump with `body`, keeping what the lump
// holds before and after them (an existing header stays).
void write_map_lump_body(const fs::path& path, const std::string& body, std::string_view who) {
  std::string bytes;
  // lump_length gives -1 for a file that cannot be read, so the clamp turns that into a read of
  // nothing, and the lump is then built from an empty string.
  read_lump_range(path, 0, std::max<int64_t>(lump_length(path), 0), bytes);
  size_t end = static_cast<size_t>(MAP_LUMP_HEADER) + body.size();
  // Growing only when too short keeps any bytes beyond the body. A new file gets seven zero bytes
  // where the header would be.
  if (bytes.size() < end) bytes.resize(end, '\0');
  bytes.replace(static_cast<size_t>(MAP_LUMP_HEADER), body.size(), body);
  if (!write_file_atomically(path, bytes)) debuglogline(std::string(who) + ": could not write " + path.string());
}

// The bounds test shared by the four field accessors; it keeps script-supplied numbers inside
// fields[0..14].
bool npc_field_ok(int32_t field) { return field >= 0 && field < NPC_FIELDS; }

// Byte index of a tile in a grid, or -1 when the position is outside it.
int64_t tile_byte_index(const TileGrid& grid, int32_t x, int32_t y, int32_t layer) {
  // The first two elements hold the width and height, so a shorter vector has no size to test
  // against.
  if (grid.size() < 2) return -1;
  int64_t width = grid[0];
  int64_t height = grid[1];
  if (x < 0 || y < 0 || layer < 0 || x >= width || y >= height) return -1;
  // Counts whole layers, then whole rows, then columns. In a 10 x 5 grid, tile (3, 2) of layer 1
  // is 1 * 50 + 2 * 10 + 3 = 73, which is the high byte of element 2 + 36 = 38.
  int64_t index = layer * width * height + y * width + x;
  // The grid does not record how many layers it has, so the upper bound on the layer comes from
  // whether the element exists in the vector.
  if (2 + index / 2 >= static_cast<int64_t>(grid.size())) return -1;
  return index;
}

}  // namespace

// NPC definitions ---------------------------------------------------------------------

void npcdef_set_field(NpcDefinition& def, int32_t field, int32_t value) {
  if (!npc_field_ok(field)) {
    debuglogline("Attempt to write NPC data out-of-range. offset=" + std::to_string(field) +
                 " value=" + std::to_string(value));
    return;
  }
  def.fields[field] = value;
}

int32_t npcdef_get_field(const NpcDefinition& def, int32_t field) {
  if (!npc_field_ok(field)) {
    debuglogline("Attempt to read NPC data out-of-range. offset=" + std::to_string(field));
    return 0;
  }
  return def.fields[field];
}

// Gives the same result as npcdef_get_field; only the logged text differs.
int32_t read_npc_int(const NpcDefinition& def, int32_t field) {
  if (!npc_field_ok(field)) {
    debuglogline("read_npc_int: " + std::to_string(field) + " is an invalid integer offset");
    return 0;
  }
  return def.fields[field];
}

void write_npc_int(NpcDefinition& def, int32_t field, int32_t value) {
  if (!npc_field_ok(field)) {
    debuglogline("write_npc_int: " + std::to_string(field) + " is an invalid integer offset");
    return;
  }
  def.fields[field] = value;
}

void read_npc_defs_lump(const fs::path& path, std::span<NpcDefinition> npcdefs) {
  bool opened = false;
  // A lump that cannot be opened gives no bytes, and lump_word returns 0 past the end, so the loop
  // below needs no separate path for it.
  std::string bytes = read_map_lump_words(path, NPC_DEF_LUMP_WORDS, opened);
  // Only a lump that was opened but is short gets a log line; a missing one is read as zeros
  // silently.
  if (opened && bytes.size() < 2 * static_cast<size_t>(NPC_DEF_LUMP_WORDS))
    debuglogline("read_npc_defs_lump: " + path.string() + " is short; missing fields read 0");
  // Entries of the span beyond the hundredth are not touched.
  size_t count = std::min(npcdefs.size(), static_cast<size_t>(NPC_DEFS_PER_MAP));
  for (size_t i = 0; i < count; ++i) {
    // Definitions are stored record by record, unlike placements. Field 3 of definition 2 is word
    // 2 * 15 + 3 = 33, at byte 66 of the body and byte 73 of the file.
    for (int32_t f = 0; f < NPC_FIELDS; ++f)
      npcdef_set_field(npcdefs[i], f, lump_word(bytes, 2 * (static_cast<int64_t>(i) * NPC_FIELDS + f)));
    if (npcdefs[i].fields[NPC_SPEED] == NPC_SPEED_STORED_FOR_10) npcdefs[i].fields[NPC_SPEED] = NPC_SPEED_HELD_FOR_3;
  }
}

void write_npc_defs_lump(const fs::path& path, std::span<const NpcDefinition> npcdefs) {
  // The body always has its full size, so definitions the span lacks are written as all zeros,
  // including a palette of 0 instead of the -1 that blank_npc_defs sets.
  std::string body(2 * static_cast<size_t>(NPC_DEF_LUMP_WORDS), '\0');
  size_t count = std::min(npcdefs.size(), static_cast<size_t>(NPC_DEFS_PER_MAP));
  for (size_t i = 0; i < count; ++i) {
    for (int32_t f = 0; f < NPC_FIELDS; ++f) {
      int32_t value = read_npc_int(npcdefs[i], f);
      // The translation is done on the local copy, so the caller's definition keeps its speed of
      // 10.
      if (f == NPC_SPEED && value == NPC_SPEED_HELD_FOR_3) value = NPC_SPEED_STORED_FOR_10;
      put_lump_word(body, 2 * (static_cast<int64_t>(i) * NPC_FIELDS + f), value);
    }
  }
  write_map_lump_body(path, body, "write_npc_defs_lump");
}

// Resets the numbered fields only; the sprite and pal pointers keep their values, so releasing or
// clearing them is left to the caller.
void blank_npc_defs(std::span<NpcDefinition> npcdefs) {
  for (NpcDefinition& def : npcdefs) {
    std::fill(std::begin(def.fields), std::end(def.fields), 0);
    def.fields[NPC_PALETTE] = -1;
  }
}

// NPC placements ------------------------------------------------------------------------

void read_npc_spots_lump(const fs::path& path, std::span<NpcSpot> npcl) {
  bool opened = false;
  std::string bytes = read_map_lump_words(path, NPC_SPOT_PLANES * NPC_SPOTS_PER_MAP, opened);
  if (opened && bytes.size() < 2 * static_cast<size_t>(NPC_SPOT_PLANES * NPC_SPOTS_PER_MAP))
    debuglogline("read_npc_spots_lump: " + path.string() + " is short; missing placements read 0");
  // Finds a word by plane first and spot second: plane 2 (id) of spot 5 is word 2 * 300 + 5 = 605,
  // at byte 1210 of the body.
  auto word = [&](int32_t plane, size_t i) {
    return lump_word(bytes, 2 * (static_cast<int64_t>(plane) * NPC_SPOTS_PER_MAP + static_cast<int64_t>(i)));
  };
  size_t count = std::min(npcl.size(), static_cast<size_t>(NPC_SPOTS_PER_MAP));
  for (size_t i = 0; i < count; ++i) {
    NpcSpot& spot = npcl[i];
    spot.x = word(0, i) * 20;
    // The stored row is one more than the tile row, so a stored 4 becomes 60 pixels, which is tile
    // row 3. A zero word, as in an unused or missing placement, gives y = -20.
    spot.y = word(1, i) * 20 - 20;
    spot.id = word(2, i);
    spot.dir = word(3, i);
    spot.frame = word(4, i);
    // The remainders are not in the lump, and clearing them keeps an instance from continuing a
    // step begun before the read.
    spot.xgo = 0;
    spot.ygo = 0;
  }
}

void write_npc_spots_lump(const fs::path& path, std::span<const NpcSpot> npcl) {
  // Spots the span does not supply stay zero in every plane, and an id of 0 means no NPC.
  std::string body(2 * static_cast<size_t>(NPC_SPOT_PLANES * NPC_SPOTS_PER_MAP), '\0');
  auto put = [&](int32_t plane, size_t i, int32_t value) {
    put_lump_word(body, 2 * (static_cast<int64_t>(plane) * NPC_SPOTS_PER_MAP + static_cast<int64_t>(i)), value);
  };
  size_t count = std::min(npcl.size(), static_cast<size_t>(NPC_SPOTS_PER_MAP));
  for (size_t i = 0; i < count; ++i) {
    const NpcSpot& spot = npcl[i];
    // A position between tiles is rounded to a tile, so saving during a step loses the partial
    // movement: x = 45 gives 2.25 and is stored as 2.
    put(0, i, round_half_even(spot.x / 20.0));
    // Adds back the row that the reader takes off: y = 60 gives 60 / 20 + 1 = 4.
    put(1, i, round_half_even(spot.y / 20.0 + 1));
    put(2, i, spot.id);
    put(3, i, spot.dir);
    put(4, i, spot.frame);
  }
  write_map_lump_body(path, body, "write_npc_spots_lump");
}

void zero_npc_spots(std::span<NpcSpot> npcl, int32_t count) {
  size_t upto = npcl.size();
  // Only -1 stands for the whole span; any other negative count is logged and changes nothing.
  if (count != -1) {
    if (count < 0) {
      debuglogline("zero_npc_spots: count " + std::to_string(count) + " is not a count");
      return;
    }
    // A count larger than the span is cut to the span's length instead of running past it.
    upto = std::min(upto, static_cast<size_t>(count));
  }
  for (size_t i = 0; i < upto; ++i) npcl[i] = NpcSpot{};
}

// Tile grids ----------------------------------------------------------------------------

bool make_tile_grid(TileGrid& grid, int32_t width, int32_t height, int32_t layers) {
  // Widened to 64 bits before multiplying, because 32000 x 32000 x 3 is 3,072,000,000, more than
  // int32_t can hold.
  int64_t bytes = static_cast<int64_t>(width) * height * layers;
  // The byte limit applies besides the side limit: 2500 x 2500 with 3 layers has acceptable sides
  // but needs 18,750,000 bytes, over the limit of 16,777,216. A width or height of 0 is accepted.
  if (width < 0 || height < 0 || layers < 1 || width > TILE_GRID_MAX_SIDE || height > TILE_GRID_MAX_SIDE ||
      bytes > TILE_GRID_MAX_BYTES) {
    debuglogline("tile grid of " + std::to_string(width) + " x " + std::to_string(height) + " x " +
                 std::to_string(layers) + " layers refused; using an empty 0 x 0 grid");
    // Even a refused grid keeps its two size elements, so code that reads elements 0 and 1 finds 0
    // x 0.
    grid.assign(2, 0);
    return false;
  }
  // Rounds an odd byte count up to a whole element: 5 x 3 x 1 is 15 bytes, so 8 tile elements plus
  // the 2 for the size make 10.
  grid.assign(static_cast<size_t>(2 + (bytes + 1) / 2), 0);
  grid[0] = width;
  grid[1] = height;
  return true;
}

void read_tile_grid(const fs::path& path, TileGrid& grid, int32_t layers, int32_t& width, int32_t& height) {
  std::string head;
  // Cleared first so that every early return reports 0 x 0, matching the empty grid it leaves.
  width = 0;
  height = 0;
  // The four bytes after the header are the width and height words; without both of them there is
  // no size to work from.
  if (!read_lump_range(path, MAP_LUMP_HEADER, 4, head) || head.size() < 4) {
    grid.assign(2, 0);
    return;
  }
  // The words are signed, so a stored width of 40000 reads as -25536 and is turned down by
  // make_tile_grid.
  int32_t w = lump_word(head, 0);
  int32_t h = lump_word(head, 2);
  // A lump that does not hold even one layer of the size it claims is not
  // trusted with an allocation of that size.
  int64_t length = lump_length(path);
  // The 4 is the size words. Only positive sizes are tested here, leaving zero and negative ones
  // to make_tile_grid, and a length of -1 also counts as too short.
  if (w > 0 && h > 0 && length - MAP_LUMP_HEADER - 4 < static_cast<int64_t>(w) * h) {
    debuglogline("read_tile_grid: " + path.string() + " is too short for a " + std::to_string(w) + " x " +
                 std::to_string(h) + " map; using an empty 0 x 0 grid");
    grid.assign(2, 0);
    return;
  }
  if (!make_tile_grid(grid, w, h, layers)) {
    debuglogline("read_tile_grid: " + path.string() + " has an impossible size");
    return;
  }
  // The caller's width and height are set only once the grid has been accepted.
  width = w;
  height = h;
  int64_t layerbytes = static_cast<int64_t>(w) * h;
  int64_t wanted = layerbytes * layers;
  std::string tiles;
  read_lump_range(path, MAP_LUMP_HEADER + 4, wanted, tiles);
  if (static_cast<int64_t>(tiles.size()) < wanted) {
    // An older or damaged lump with only the first layer: the rest stay zero.
    if (layers > 1)
      debuglogline("read_tile_grid: " + path.string() + " holds fewer than " + std::to_string(layers) +
                   " layers; reading one");
    // Drops any partly present upper layer too. For a 10 x 10 map with 3 layers and only 250 tile
    // bytes, the first 100 are kept and layers 1 and 2 stay zero.
    tiles.resize(static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(tiles.size()), layerbytes)));
  }
  // The tiles are filled as the lump's words: two bytes per element, each
  // element a signed 16-bit value.
  for (size_t i = 0; i < tiles.size(); i += 2) {
    // The unsigned cast matters where char is signed: without it a tile of 128 or more would
    // sign-extend and spoil the high byte.
    auto lo = static_cast<uint8_t>(tiles[i]);
    // With an odd number of tile bytes the last element has no high byte in the lump, so it is
    // taken as 0.
    uint8_t hi = i + 1 < tiles.size() ? static_cast<uint8_t>(tiles[i + 1]) : 0;
    // Bytes 0x05 and 0x80 make 0x8005, held as -32763. Elements can therefore be negative, and
    // code taking a tile out of one must mask it with 0xFF.
    grid[2 + i / 2] = static_cast<int16_t>(static_cast<uint16_t>(lo | (hi << 8)));
  }
}

void write_tile_grid(const fs::path& path, const TileGrid& grid, int32_t layers) {
  if (grid.size() < 2 || layers < 1) {
    debuglogline("write_tile_grid: no grid to write to " + path.string());
    return;
  }
  int64_t width = grid[0];
  int64_t height = grid[1];
  int64_t tilebytes = width * height * layers;
  if (width < 0 || height < 0 || tilebytes > TILE_GRID_MAX_BYTES) {
    debuglogline("write_tile_grid: grid of impossible size for " + path.string());
    return;
  }
  // The length word is 16-bit; a large map's length is carried modulo 65536 and
  // readers skip it.
  std::string bytes = memimage_header_bytes(static_cast<int32_t>(tilebytes + 4));
  // The size words go straight after the header, at file bytes 7 and 9, where read_tile_grid looks
  // for them. Unlike the NPC writers, this builds the whole file anew and keeps nothing of the old
  // lump.
  put_lump_word(bytes, MAP_LUMP_HEADER, static_cast<int32_t>(width));
  put_lump_word(bytes, MAP_LUMP_HEADER + 2, static_cast<int32_t>(height));
  // Filling with zeros first means that layers asked for but not held by the grid are written as
  // empty tiles.
  bytes.resize(static_cast<size_t>(MAP_LUMP_HEADER + 4 + tilebytes), '\0');
  for (int64_t i = 0; i < tilebytes; ++i) {
    size_t element = static_cast<size_t>(2 + i / 2);
    if (element >= grid.size()) break;
    int32_t value = grid[element];
    // Even tile indexes are the low byte and odd ones the high byte. The mask removes the sign
    // bits: -32763 >> 8 is -128, which becomes 0x80.
    bytes[static_cast<size_t>(MAP_LUMP_HEADER + 4 + i)] = static_cast<char>((i % 2 == 0 ? value : value >> 8) & 0xFF);
  }
  if (!write_file_atomically(path, bytes)) debuglogline("write_tile_grid: could not write " + path.string());
}

int32_t tile_grid_byte(const TileGrid& grid, int32_t x, int32_t y, int32_t layer) {
  int64_t index = tile_byte_index(grid, x, y, layer);
  if (index < 0) {
    debuglogline("tile_grid_byte: tile " + std::to_string(x) + "," + std::to_string(y) + " layer " +
                 std::to_string(layer) + " outside the grid");
    return 0;
  }
  int32_t element = grid[static_cast<size_t>(2 + index / 2)];
  // Masking after the shift gives 0..255 even when the element is negative.
  return (index % 2 == 0 ? element : element >> 8) & 0xFF;
}

void set_tile_grid_byte(TileGrid& grid, int32_t x, int32_t y, int32_t layer, int32_t value) {
  int64_t index = tile_byte_index(grid, x, y, layer);
  if (index < 0) {
    debuglogline("set_tile_grid_byte: tile " + std::to_string(x) + "," + std::to_string(y) + " layer " +
                 std::to_string(layer) + " outside the grid");
    return;
  }
  int32_t& element = grid[static_cast<size_t>(2 + index / 2)];
  // Works on the unsigned 16-bit pattern so that the sign extension of a negative element does not
  // get into the masks below.
  auto word = static_cast<uint16_t>(static_cast<uint32_t>(element));
  auto byte = static_cast<uint16_t>(value & 0xFF);
  // Replaces one half and keeps the neighbouring tile in the other: storing 0xAB at an odd index
  // turns 0x1234 into 0xAB34.
  word = index % 2 == 0 ? static_cast<uint16_t>((word & 0xFF00) | byte)
                        : static_cast<uint16_t>((word & 0x00FF) | (byte << 8));
  // Returned to signed 16-bit form, the same form in which read_tile_grid stores elements.
  element = static_cast<int16_t>(word);
}

// Door links ------------------------------------------------------------------------------

void read_door_routes(const fs::path& path, std::span<DoorRoute> routes) {
  bool opened = false;
  std::string bytes = read_map_lump_words(path, DOOR_ROUTE_PLANES * DOOR_ROUTES_PER_MAP, opened);
  if (!opened) {
    debuglogline("couldn't load " + path.string());
    return;
  }
  if (bytes.size() < 2 * static_cast<size_t>(DOOR_ROUTE_PLANES * DOOR_ROUTES_PER_MAP))
    debuglogline("read_door_routes: " + path.string() + " is short; missing links are blank");
  size_t count = std::min(routes.size(), static_cast<size_t>(DOOR_ROUTES_PER_MAP));
  for (size_t i = 0; i < count; ++i) {
    // Maps each plane number to its member, so one loop can fill all five. The order is the lump's
    // plane order.
    int32_t* words[DOOR_ROUTE_PLANES] = {&routes[i].source, &routes[i].dest, &routes[i].destmap, &routes[i].tag1,
                                         &routes[i].tag2};
    for (int32_t plane = 0; plane < DOOR_ROUTE_PLANES; ++plane) {
      // Plane 3 (tag1) of route 7 is word 3 * 200 + 7 = 607, at byte 1214 after the header.
      int64_t offset = 2 * (static_cast<int64_t>(plane) * DOOR_ROUTES_PER_MAP + static_cast<int64_t>(i));
      // A link the lump lacks is blank, not a link from door 0.
      bool present = offset + 2 <= static_cast<int64_t>(bytes.size());
      *words[plane] = present ? lump_word(bytes, offset) : (plane == 0 ? -1 : 0);
    }
  }
}

void write_door_routes(const fs::path& path, std::span<const DoorRoute> routes, int32_t with_header) {
  int32_t databytes = 2 * DOOR_ROUTE_PLANES * DOOR_ROUTES_PER_MAP;
  std::string bytes = with_header != 0 ? memimage_header_bytes(databytes) : std::string();
  // All offsets below count from here: 7 with a header, 0 without. read_door_routes skips seven
  // bytes whatever they hold, so only the form with a header reads back through it.
  size_t start = bytes.size();
  bytes.resize(start + static_cast<size_t>(databytes), '\0');
  size_t count = std::min(routes.size(), static_cast<size_t>(DOOR_ROUTES_PER_MAP));
  for (size_t i = 0; i < count; ++i) {
    const int32_t words[DOOR_ROUTE_PLANES] = {routes[i].source, routes[i].dest, routes[i].destmap, routes[i].tag1,
                                              routes[i].tag2};
    for (int32_t plane = 0; plane < DOOR_ROUTE_PLANES; ++plane)
      put_lump_word(bytes, static_cast<int64_t>(start) + 2 * (static_cast<int64_t>(plane) * DOOR_ROUTES_PER_MAP + static_cast<int64_t>(i)),
                    words[plane]);
  }
  // Unlinked routes past the table are written blank (source -1).
  for (size_t i = count; i < static_cast<size_t>(DOOR_ROUTES_PER_MAP); ++i)
    put_lump_word(bytes, static_cast<int64_t>(start + 2 * i), -1);
  if (!write_file_atomically(path, bytes)) debuglogline("write_door_routes: could not write " + path.string());
}

// The default record has source -1, so a blanked route is no link, whereas an all-zero one would
// start at door 0.
void blank_door_routes(std::span<DoorRoute> routes) {
  for (DoorRoute& route : routes) route = DoorRoute{};
}

// Doors ---------------------------------------------------------------------------------------

void read_map_doors(const fs::path& path, std::span<MapDoor> doors, int32_t map) {
  if (map < 0 || map > DOX_MAX_MAP) {
    debuglogline("read_map_doors: map " + std::to_string(map) + " is not a map number");
    // A refused map number clears the doors, while a lump that cannot be opened, below, leaves
    // them unchanged.
    blank_map_doors(doors);
    return;
  }
  std::string bytes;
  // The .dox records have no header to skip: map 3 begins at byte 1800. If the file opens but ends
  // before the record, the missing words read as 0 and the doors come out unused.
  if (!read_lump_range(path, static_cast<int64_t>(map) * DOX_RECORD_BYTES, DOX_RECORD_BYTES, bytes)) return;
  size_t count = std::min(doors.size(), static_cast<size_t>(DOORS_PER_MAP));
  for (size_t i = 0; i < count; ++i) {
    doors[i].x = lump_word(bytes, 2 * static_cast<int64_t>(i));
    // Each record is three planes of 100 words, x, y and flags, which makes up its 600 bytes.
    doors[i].y = lump_word(bytes, 2 * static_cast<int64_t>(DOORS_PER_MAP + i));
    doors[i].flags = lump_word(bytes, 2 * static_cast<int64_t>(2 * DOORS_PER_MAP + i));
  }
}

void write_map_doors(const fs::path& path, std::span<const MapDoor> doors, int32_t map) {
  if (map < 0 || map > DOX_MAX_MAP) {
    debuglogline("write_map_doors: map " + std::to_string(map) + " is not a map number");
    return;
  }
  std::string bytes;
  // The lump is shared by all maps, so it is read whole and written back whole; otherwise the
  // other maps' records would be lost.
  read_lump_range(path, 0, std::max<int64_t>(lump_length(path), 0), bytes);
  int64_t start = static_cast<int64_t>(map) * DOX_RECORD_BYTES;
  // Writing map 5 to an empty lump gives 6 * 600 = 3600 bytes, with zero records, meaning no doors
  // in use, for maps 0 to 4.
  if (static_cast<int64_t>(bytes.size()) < start + DOX_RECORD_BYTES)
    bytes.resize(static_cast<size_t>(start + DOX_RECORD_BYTES), '\0');
  for (size_t i = 0; i < static_cast<size_t>(DOORS_PER_MAP); ++i) {
    // Doors the span lacks are written as zeros, replacing whatever the old record held there.
    MapDoor door = i < doors.size() ? doors[i] : MapDoor{};
    put_lump_word(bytes, start + 2 * static_cast<int64_t>(i), door.x);
    put_lump_word(bytes, start + 2 * static_cast<int64_t>(DOORS_PER_MAP + i), door.y);
    put_lump_word(bytes, start + 2 * static_cast<int64_t>(2 * DOORS_PER_MAP + i), door.flags);
  }
  if (!write_file_atomically(path, bytes)) debuglogline("write_map_doors: could not write " + path.string());
}

// The default record has flags 0, so bit 0 is clear and no door is in use.
void blank_map_doors(std::span<MapDoor> doors) {
  for (MapDoor& door : doors) door = MapDoor{};
}
