// Map-state snapshots: the state of a map (header, NPC instances and
// definitions, tile layers, passability) kept in files of the per-run
// temporary folder between visits, or in a script's slot.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace fs = std::filesystem;

// tempfolder + prefix + the number in decimal; the parts add their suffixes.
fs::path snapshotstem(int32_t number, std::string_view prefix);
// Deletes the chosen "map" snapshot files of a map.
void dropmapsnapshot(int32_t map, int32_t partmask);

namespace explore {
// Writes the chosen parts (MAPPART_* of explore/mapentry.h) from the current map.
void savemapsnapshot(int32_t number, int32_t partmask, std::string_view prefix);
// Reads the chosen parts; a part without a usable file comes from the game's
// lumps of map `number` unless nofallback is set.
void loadmapsnapshot(int32_t number, int32_t partmask, std::string_view prefix, int32_t nofallback);
// True when the "map" snapshot of the map holds its header.
bool mapsnapshot_has_header(int32_t map);
// Deletes every snapshot file of the temporary folder.
void dropallsnapshots();
}  // namespace explore
