/*
 * Saves chosen parts of a map's live state to temporary files and restores them later. A mask of
 * part bits selects the header, NPC places, NPC definitions, tiles and walls, and each part has
 * its own file, named by prefix, number and suffix. Saving copies the shared globals (gmap, npcl,
 * npcdefs, maptiles, mappass) out. Loading checks a file's size or grid dimensions before changing
 * them, then refreshes what depends on them. A part that cannot be restored is fetched from the
 * game data unless the caller forbids it.
 */
#include "explore/snapshots.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <system_error>
#include <vector>

#include "engine/debuglog.h"
#include "engine/files.h"
#include "engine/records.h"
#include "engine/tilemap.h"
#include "engine/util.h"
#include "explore/camera.h"
#include "explore/mapentry.h"
#include "explore/npcuse.h"
#include "explore/partymove.h"
#include "gamedata/gen.h"
#include "gamedata/lumps.h"
#include "gamedata/tilesets.h"
#include "state/party.h"
#include "state/playstate.h"

namespace {

// Words per NPC instance in the places file. savespots and loadspots must agree on this count and
// on the field order, since the file carries no field names; readwords checks just the total size.
constexpr int32_t SPOT_WORDS = 10;

// += appends to the file name without a folder separator, so number 12, prefix "map" and suffix
// "_l.tmp" end in map12_l.tmp.
fs::path partfile(int32_t number, std::string_view prefix, const char* suffix) {
  fs::path stem = snapshotstem(number, prefix);
  stem += suffix;
  return stem;
}

// Expects a single part bit; the walls bit is served by the default branch. The names must keep
// ending in ".tmp", or dropallsnapshots will no longer find them.
const char* suffixof(int32_t part) {
  switch (part) {
    case MAPPART_HEADER: return "_map.tmp";
    case MAPPART_NPC_PLACES: return "_l.tmp";
    case MAPPART_NPC_TYPES: return "_n.tmp";
    case MAPPART_TILES: return "_t.tmp";
    default: return "_p.tmp";
  }
}

// Whole files of 32-bit little-endian integers.
void writewords(const fs::path& file, const std::vector<int32_t>& words) {
  std::string bytes(words.size() * 4, '\0');
  char* out = bytes.data();
  for (int32_t word : words) {
    // Unsigned, so the shifts are well defined for negative words: 258 is stored as bytes 2, 1, 0,
    // 0 and -1 as four bytes of 255.
    const uint32_t u = static_cast<uint32_t>(word);
    out[0] = static_cast<char>(u & 255);
    out[1] = static_cast<char>((u >> 8) & 255);
    out[2] = static_cast<char>((u >> 16) & 255);
    out[3] = static_cast<char>(u >> 24);
    out += 4;
  }
  if (!write_file_atomically(file, bytes)) debuglogline("savemapsnapshot: could not write " + file.string());
}

// The words of a file of exactly `count` integers; false (logged when the
// file is there but has another size) otherwise.
bool readwords(const fs::path& file, size_t count, std::vector<int32_t>& words) {
  std::error_code error;
  // A part that was never saved is an ordinary case, so it fails without a log line.
  if (!fs::is_regular_file(file, error)) return false;
  const uintmax_t size = fs::file_size(file, error);
  if (error || size != count * 4) {
    debuglogline("loadmapsnapshot: " + file.string() + " holds " + std::to_string(error ? 0 : size) +
                 " bytes, not " + std::to_string(count * 4) + "; using the game data");
    return false;
  }
  FileHandle handle = open_file_handle(file, "rb");
  if (!handle) return false;
  std::string bytes(count * 4, '\0');
  if (std::fread(bytes.data(), 1, bytes.size(), handle.get()) != bytes.size()) return false;
  words.assign(count, 0);
  for (size_t i = 0; i < count; ++i) {
    uint32_t u = 0;
    // Builds the word from its highest byte down: 2, 1, 0, 0 becomes 1 * 256 + 2 = 258. The
    // unsigned char cast keeps bytes above 127 from being sign-extended into the higher bits.
    for (int b = 3; b >= 0; --b) u = (u << 8) | static_cast<unsigned char>(bytes[i * 4 + static_cast<size_t>(b)]);
    words[i] = static_cast<int32_t>(u);
  }
  return true;
}

// The width and height words of a tile-grid file (after its 7-byte header), or -1, -1.
std::pair<int32_t, int32_t> gridsize(const fs::path& file) {
  FileHandle handle = open_file_handle(resolve_path(file), "rb");
  if (!handle) return {-1, -1};
  unsigned char bytes[4];
  if (std::fseek(handle.get(), 7, SEEK_SET) != 0 || std::fread(bytes, 1, 4, handle.get()) != 4) return {-1, -1};
  // Joins two bytes, low one first, as a signed 16-bit word: 64 and 1 give 320.
  auto word = [](const unsigned char* p) { return static_cast<int32_t>(static_cast<int16_t>(p[0] | (p[1] << 8))); };
  return {word(bytes), word(bytes + 2)};
}

bool loadgrid(const fs::path& snapshot, const fs::path& gamelump, TileGrid& grid, int32_t layers) {
  if (!filepresent(snapshot)) return false;
  const auto stored = gridsize(snapshot);
  const auto current = gridsize(gamelump);
  // Two unreadable files would both report -1, -1 and compare equal, hence the extra test for a
  // negative width.
  if (stored != current || stored.first < 0) {
    debuglogline("loadmapsnapshot: " + snapshot.string() + " is " + std::to_string(stored.first) + "x" +
                 std::to_string(stored.second) + " but the map is " + std::to_string(current.first) + "x" +
                 std::to_string(current.second) + "; using the game data");
    return false;
  }
  int32_t width = 0, height = 0;
  read_tile_grid(snapshot, grid, layers, width, height);
  // The grid has been handed to the reader by now, so a size that differs from the one announced
  // counts as a failed load, and the caller's fallback can replace the grid.
  return width == stored.first && height == stored.second;
}

void saveheader(const fs::path& file) { writewords(file, std::vector<int32_t>(gmap.begin(), gmap.end())); }

void savespots(const fs::path& file) {
  std::vector<int32_t> words;
  words.reserve(NPC_INSTANCE_SLOTS * SPOT_WORDS);
  for (const NpcSpot& spot : npcl) {
    const int32_t fields[SPOT_WORDS] = {spot.x,   spot.y,     spot.xgo,   spot.ygo,  spot.id,
                                        spot.dir, spot.frame, spot.extra[0], spot.extra[1], spot.extra[2]};
    words.insert(words.end(), fields, fields + SPOT_WORDS);
  }
  writewords(file, words);
}

void savedefs(const fs::path& file) {
  std::vector<int32_t> words;
  words.reserve(NPC_DEFS_PER_MAP * NPC_FIELDS);
  for (const NpcDefinition& def : npcdefs) words.insert(words.end(), def.fields, def.fields + NPC_FIELDS);
  writewords(file, words);
}

bool loadheader(const fs::path& file) {
  std::vector<int32_t> words;
  if (!readwords(file, gmap.size(), words)) return false;
  std::copy(words.begin(), words.end(), gmap.begin());
  // The tilesets, backdrop and outside tile are derived from gmap, so they are renewed after the
  // copy; otherwise the restored header would be shown with the previous map's graphics. -1 is
  // passed when the edge mode does not use a default tile.
  load_map_tilesets(maptilesets, gmap, 1);
  loadbackdroppage();
  setoutsidetile(gmap[GMAP_EDGE_MODE] == EDGE_DEFAULT_TILE ? gmap[GMAP_EDGE_TILE] : -1);
  return true;
}

bool loadspots(const fs::path& file) {
  std::vector<int32_t> words;
  if (!readwords(file, NPC_INSTANCE_SLOTS * SPOT_WORDS, words)) return false;
  for (size_t i = 0; i < npcl.size(); ++i) {
    const int32_t* w = &words[i * SPOT_WORDS];
    NpcSpot& spot = npcl[i];
    spot.x = w[0];
    spot.y = w[1];
    spot.xgo = w[2];
    spot.ygo = w[3];
    spot.id = w[4];
    // Direction and frame are forced into 0..3 whatever the file holds: 5 becomes 1 and -1 becomes
    // 3. The other fields are taken as stored.
    spot.dir = w[5] & 3;
    spot.frame = w[6] & 3;
    spot.extra[0] = w[7];
    spot.extra[1] = w[8];
    spot.extra[2] = w[9];
  }
  explore::update_npc_visibility();
  return true;
}

bool loaddefs(const fs::path& file) {
  std::vector<int32_t> words;
  if (!readwords(file, NPC_DEFS_PER_MAP * NPC_FIELDS, words)) return false;
  for (size_t i = 0; i < npcdefs.size(); ++i)
    std::copy_n(&words[i * NPC_FIELDS], NPC_FIELDS, npcdefs[i].fields);
  // Visibility depends on the tag conditions in the definitions. When both NPC parts are restored,
  // loadspots has already run this with the old definitions, so it has to be repeated here.
  explore::update_npc_visibility();
  reloadnpcsprites(stats);
  return true;
}

}  // namespace

fs::path snapshotstem(int32_t number, std::string_view prefix) {
  return tempfolder / (std::string(prefix) + std::to_string(number));
}

void dropmapsnapshot(int32_t map, int32_t partmask) {
  // Walks the bits 1, 2, 4, 8, 16. The fixed "map" prefix leaves files saved under other prefixes
  // alone.
  for (int32_t part = MAPPART_HEADER; part <= MAPPART_WALLS; part <<= 1)
    if (partmask & part) killifexists(partfile(map, "map", suffixof(part)));
}

namespace explore {

// Parts outside the mask are not touched, so their files from an earlier save stay and can still
// be loaded.
void savemapsnapshot(int32_t number, int32_t partmask, std::string_view prefix) {
  if (partmask & MAPPART_HEADER) saveheader(partfile(number, prefix, suffixof(MAPPART_HEADER)));
  if (partmask & MAPPART_NPC_PLACES) savespots(partfile(number, prefix, suffixof(MAPPART_NPC_PLACES)));
  if (partmask & MAPPART_NPC_TYPES) savedefs(partfile(number, prefix, suffixof(MAPPART_NPC_TYPES)));
  if (partmask & MAPPART_TILES) write_tile_grid(partfile(number, prefix, suffixof(MAPPART_TILES)), maptiles, MAP_TILE_LAYERS);
  if (partmask & MAPPART_WALLS) write_tile_grid(partfile(number, prefix, suffixof(MAPPART_WALLS)), mappass, 1);
}

void loadmapsnapshot(int32_t number, int32_t partmask, std::string_view prefix, int32_t nofallback) {
  // Works part by part, so one bad file does not discard the others. fetchmapparts takes number as
  // a map number; with nofallback set, a part whose file is missing or refused keeps its live
  // state.
  auto fallback = [&](bool loaded, int32_t part) {
    if (!loaded && !nofallback) fetchmapparts(number, part);
  };
  if (partmask & MAPPART_HEADER) fallback(loadheader(partfile(number, prefix, suffixof(MAPPART_HEADER))), MAPPART_HEADER);
  if (partmask & MAPPART_NPC_PLACES)
    fallback(loadspots(partfile(number, prefix, suffixof(MAPPART_NPC_PLACES))), MAPPART_NPC_PLACES);
  if (partmask & MAPPART_NPC_TYPES)
    fallback(loaddefs(partfile(number, prefix, suffixof(MAPPART_NPC_TYPES))), MAPPART_NPC_TYPES);
  // A map snapshot must fit its own map; a script's slot holds the state of
  // whatever map was current, so it must fit the current one.
  const int32_t sizemap = prefix == "map" ? number : playstate.map;
  if (partmask & MAPPART_TILES) {
    const bool loaded = loadgrid(partfile(number, prefix, suffixof(MAPPART_TILES)), map_lump_path(sizemap, 't'),
                                 maptiles, MAP_TILE_LAYERS);
    // The map's pixel size comes from the tile layers, so the leader's point is fitted to the map
    // after they have been replaced, not before.
    if (loaded) fitposition(trailx[0], traily[0], 20);
    fallback(loaded, MAPPART_TILES);
  }
  if (partmask & MAPPART_WALLS)
    fallback(loadgrid(partfile(number, prefix, suffixof(MAPPART_WALLS)), map_lump_path(sizemap, 'p'), mappass, 1),
             MAPPART_WALLS);
}

// The header file stands for the snapshot here: one holding just tiles or NPCs answers false.
bool mapsnapshot_has_header(int32_t map) { return filepresent(partfile(map, "map", suffixof(MAPPART_HEADER))) != 0; }

void dropallsnapshots() {
  std::error_code error;
  // Whether a directory iterator notices files deleted while it runs is unspecified, so the paths
  // are gathered first and removed afterwards.
  std::vector<fs::path> doomed;
  for (const auto& entry : fs::directory_iterator(tempfolder, error)) {
    if (!entry.is_regular_file(error)) continue;
    // Lowercased so that a name such as MAP3_T.TMP is matched as well.
    const std::string name = lowercase(entry.path().filename().string());
    const bool snapshot = name.starts_with("map") || name.starts_with("state");
    if (snapshot && name.ends_with(".tmp")) doomed.push_back(entry.path());
  }
  for (const fs::path& file : doomed) killifexists(file);
}

}  // namespace explore
