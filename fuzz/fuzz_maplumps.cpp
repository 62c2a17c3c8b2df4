// The map-lump readers and the record-size table on arbitrary bytes: the same
// input is read as every per-map lump, as the door lump and as binsize.bin,
// and what was read is written back. Nothing may crash, hang or allocate for
// a size the input claims without having it.

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "gamedata/lumps.h"
#include "gamedata/maprecords.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fs::path& folder = fuzzsupport::workfolder();
  workfolder = folder;
  lumpprefix = (folder / "fuzz").string();
  tempfolder = folder;
  forget_record_sizes();

  const fs::path lump = fuzzsupport::write_input("fuzz.t00", data, size);
  // What was read is written back for one input in eight (each write-back
  // replaces a file through a temporary one).
  const bool writeback = size > 1 && (data[1] & 7) == 0;
  int32_t width = 0, height = 0;
  TileGrid grid;
  read_tile_grid(lump, grid, 3, width, height);
  if (writeback) write_tile_grid(folder / "out.t00", grid, 3);
  read_tile_grid(lump, grid, 1, width, height);
  if (width > 0 && height > 0) tile_grid_byte(grid, width - 1, height - 1, 0);

  std::vector<NpcDefinition> defs(NPC_DEFS_PER_MAP);
  read_npc_defs_lump(lump, defs);
  if (writeback) write_npc_defs_lump(folder / "out.n00", defs);
  std::vector<NpcSpot> spots(NPC_SPOTS_PER_MAP + 1);
  read_npc_spots_lump(lump, spots);
  if (writeback) write_npc_spots_lump(folder / "out.l00", spots);
  std::vector<DoorRoute> routes(DOOR_ROUTES_PER_MAP);
  read_door_routes(lump, routes);
  if (writeback) write_door_routes(folder / "out.d00", routes, 1);

  // The first byte picks the map of the door lump.
  std::vector<MapDoor> doors(DOORS_PER_MAP);
  read_map_doors(lump, doors, size > 0 ? data[0] : 0);

  // The same bytes as the record-size table.
  fuzzsupport::write_input("binsize.bin", data, size);
  for (int32_t id = -1; id <= 9; ++id) {
    record_bytes_stored(id);
    record_words_alloc(id);
  }
  return 0;
}
