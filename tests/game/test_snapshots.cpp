/*
 * Checks that changes made on a map, such as moved NPCs, altered tiles and header words, can be
 * put into files in the temporary folder and brought back. The tests change the live map globals,
 * save a snapshot, overwrite those globals and load the snapshot again, or change maps through
 * entermap() and let the game do the same. They also cover files of the wrong size, missing
 * snapshots and which files a drop removes. The live globals are shared with the game code, so
 * each test has to overwrite them between saving and loading for its result to mean anything.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "explore/snapshots.h"
#include "tests/game/playfixture.h"
#include "tests/harness/logcheck.h"

namespace {

class Snapshots : public PlayFixture {
 protected:
  void SetUp() override {
    PlayFixture::SetUp();
    fixture::GameSpec desc = fixture::default_game();
    // Map 0 is set to remember its NPCs and tiles. In default_game() as it stands these tests
    // could not count on that.
    desc.maps[0].header[fixture::HDR_NPC_STATE] = 1;
    desc.maps[0].header[fixture::HDR_TILE_STATE] = 1;
    loadgame(desc);
    startplay();
  }

  static void writebytes(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary);
    out << bytes;
  }
};

TEST_F(Snapshots, APushedNpcStaysMovedAcrossAVisitElsewhere) {
  npcl[0].x = 180;
  npcl[0].dir = 3;
  npcdefs[0].fields[NPC_MOVE_TYPE] = 2;
  explore::savemapsnapshot(0, MAPPART_NPC_PLACES | MAPPART_NPC_TYPES, "map");
  // Rereads the parts from the game, which puts the NPC back at 160. The assertion below makes
  // sure of it, so the 180 found later can come from nowhere but the snapshot.
  fetchmapparts(0, MAPPART_NPC_PLACES | MAPPART_NPC_TYPES);  // as if another map had been loaded
  ASSERT_EQ(npcl[0].x, 160);
  explore::loadmapsnapshot(0, MAPPART_NPC_PLACES | MAPPART_NPC_TYPES, "map", 0);
  EXPECT_EQ(npcl[0].x, 180);
  EXPECT_EQ(npcl[0].dir, 3);
  EXPECT_EQ(npcdefs[0].fields[NPC_MOVE_TYPE], 2);
  EXPECT_NE(npcdefs[0].sprite, nullptr);
  // 301 records of ten 32-bit words, 100 definitions of fifteen.
  EXPECT_EQ(fs::file_size(tempfolder / "map0_l.tmp"), 301u * 40u);
  EXPECT_EQ(fs::file_size(tempfolder / "map0_n.tmp"), 100u * 60u);
}

TEST_F(Snapshots, MapEntryKeepsAMovedNpcAndChangedTilesForTheNextVisit) {
  fixture::GameSpec desc = fixture::default_game();
  desc.maps[0].header[fixture::HDR_NPC_STATE] = 1;
  desc.maps[0].header[fixture::HDR_TILE_STATE] = 1;
  // Map 1 is a copy of map 0 with its state words off, so finding 160 and the old tile there shows
  // that the changes on map 0 did not leak into it.
  desc.maps.push_back(desc.maps[0]);
  desc.maps[1].name = "Other";
  desc.maps[1].header[fixture::HDR_NPC_STATE] = 0;
  desc.maps[1].header[fixture::HDR_TILE_STATE] = 0;
  loadgame(desc);
  startplay();
  npcl[0].x = 140;  // pushed one tile left
  const int32_t tile = tile_grid_byte(maptiles, 1, 1, 0);
  set_tile_grid_byte(maptiles, 1, 1, 0, 77);
  // A map change is made by setting the number and then entering. The NPC and tile arrays still
  // hold map 0 at this point, so they have to be saved before the new map replaces them.
  playstate.map = 1;
  entermap(0, 0);
  EXPECT_EQ(npcl[0].x, 160);
  EXPECT_EQ(tile_grid_byte(maptiles, 1, 1, 0), tile);
  playstate.map = 0;
  entermap(0, 0);
  EXPECT_EQ(npcl[0].x, 140);
  EXPECT_EQ(tile_grid_byte(maptiles, 1, 1, 0), 77);
  // A loaded game remembers nothing from before the load.
  explore::dropallsnapshots();
  playstate.map = 1;
  entermap(0, 0);
  playstate.map = 0;
  // The 0 makes sure that the 160 below is loaded and not left over. The second drop is needed
  // because leaving map 0 just before can have stored it again.
  npcl[0].x = 0;
  explore::dropallsnapshots();
  entermap(0, 0);
  EXPECT_EQ(npcl[0].x, 160);
}

TEST_F(Snapshots, TileStateAndTheHeaderRoundTrip) {
  // Copies of the grids undo the edits by hand before the load, without reading the game's files.
  const TileGrid tiles = maptiles, walls = mappass;
  set_tile_grid_byte(maptiles, 2, 3, 1, 77);
  set_tile_grid_byte(mappass, 4, 4, 0, 15);
  gmap[GMAP_HARM_DAMAGE] = 9;
  explore::savemapsnapshot(4, MAPPART_HEADER | MAPPART_TILES | MAPPART_WALLS, "state");
  maptiles = tiles;
  mappass = walls;
  gmap[GMAP_HARM_DAMAGE] = 0;
  explore::loadmapsnapshot(4, MAPPART_HEADER | MAPPART_TILES | MAPPART_WALLS, "state", 1);
  EXPECT_EQ(tile_grid_byte(maptiles, 2, 3, 1), 77);
  EXPECT_EQ(tile_grid_byte(mappass, 4, 4, 0), 15);
  EXPECT_EQ(gmap[GMAP_HARM_DAMAGE], 9);
  // The header was saved under number 4 and "state"; that must not count as a header for map 0.
  EXPECT_TRUE(explore::mapsnapshot_has_header(0) == false);
}

// The last argument 0 asks for the game's own data when a snapshot cannot be used. Each file here
// has a wrong size: 100 bytes of NPCs instead of 12040, 7 bytes of header, and a 5 x 5 grid for a
// 16 x 10 map.
TEST_F(Snapshots, FilesOfTheWrongSizeFallBackToTheGame) {
  const TileGrid tiles = maptiles;
  // A tile snapshot of a 5 x 5 map, from before the map was resized.
  TileGrid small;
  make_tile_grid(small, 5, 5, MAP_TILE_LAYERS);
  set_tile_grid_byte(small, 1, 1, 0, 99);
  write_tile_grid(tempfolder / "map0_t.tmp", small, MAP_TILE_LAYERS);
  writebytes(tempfolder / "map0_l.tmp", std::string(100, '\1'));
  writebytes(tempfolder / "map0_map.tmp", std::string(7, '\0'));
  npcl[0].x = 5;
  gmap[GMAP_HARM_DAMAGE] = 9;
  const size_t mark = debuglog_mark();
  explore::loadmapsnapshot(0, MAPPART_HEADER | MAPPART_NPC_PLACES | MAPPART_TILES, "map", 0);
  EXPECT_EQ(maptiles, tiles);
  EXPECT_EQ(npcl[0].x, 160);
  EXPECT_EQ(gmap[GMAP_HARM_DAMAGE], 0);
  EXPECT_TRUE(logged_containing_since(mark, "map0_l.tmp holds 100 bytes"));
  EXPECT_TRUE(logged_containing_since(mark, "map0_t.tmp is 5x5 but the map is 16x10"));
}

// With 1 as the last argument a missing file is not replaced from the game, so the live values
// stay, even those that differ from the game's.
TEST_F(Snapshots, WithoutFallbackAMissingSnapshotChangesNothing) {
  npcl[0].x = 5;
  set_tile_grid_byte(maptiles, 0, 0, 0, 42);
  const TileGrid tiles = maptiles;
  explore::loadmapsnapshot(9, 31, "state", 1);
  EXPECT_EQ(npcl[0].x, 5);
  EXPECT_EQ(maptiles, tiles);
}

TEST_F(Snapshots, DroppingRemovesOnlySnapshotFiles) {
  explore::savemapsnapshot(3, MAPPART_NPC_PLACES, "state");
  explore::savemapsnapshot(0, 31, "map");
  writebytes(tempfolder / "filelist.tmp", "x");
  writebytes(tempfolder / "1.hsz", "x");
  // The name is in capitals because the drop must match snapshot names in either case, while
  // filelist.tmp, which has the same ending, must stay.
  writebytes(tempfolder / "MAP7_T.TMP", "x");
  // Drops one part of one map; the other files of map 0 stay until dropallsnapshots().
  dropmapsnapshot(0, MAPPART_TILES);
  EXPECT_FALSE(fs::exists(tempfolder / "map0_t.tmp"));
  EXPECT_TRUE(fs::exists(tempfolder / "map0_p.tmp"));
  explore::dropallsnapshots();
  EXPECT_FALSE(fs::exists(tempfolder / "state3_l.tmp"));
  EXPECT_FALSE(fs::exists(tempfolder / "map0_map.tmp"));
  EXPECT_FALSE(fs::exists(tempfolder / "MAP7_T.TMP"));
  EXPECT_TRUE(fs::exists(tempfolder / "filelist.tmp"));
  EXPECT_TRUE(fs::exists(tempfolder / "1.hsz"));
}

}  // namespace
