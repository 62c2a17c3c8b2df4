// NPC definitions and placements, tile grids, door links and doors.
#include "gamedata/maprecords.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "fixture.h"
#include "gamedata/lumps.h"
#include "gamefolder.h"
#include "tests/harness/logcheck.h"

namespace {

using MapRecordsTest = GameFolderTest;

// A fixture game with every kind of map record filled in.
fixture::GameSpec busy_game() {
  fixture::GameSpec desc = fixture::default_game();
  fixture::MapSpec& map = desc.maps[0];
  map.width = 7;  // odd, so the last layer ends in half an element
  map.height = 3;
  for (auto& layer : map.layers) layer.clear();
  // Tile (x, y) gets i = 7y + x, and each layer has its own range of values, so a wrong offset or
  // layer gives a wrong byte. Tile (4, 1) is 11 in layer 0 and 211 in layer 1.
  for (int i = 0; i < 21; ++i) {
    map.layers[0].push_back(static_cast<uint8_t>(i));
    map.layers[1].push_back(static_cast<uint8_t>(200 + i));  // high bytes above 127
    map.layers[2].push_back(static_cast<uint8_t>(255 - i));
  }
  map.pass.assign(21, 15);
  map.npcdefs.resize(3);
  map.npcdefs[1] = {5, -1, 2, 10, 4, 1, 7, 1, 2, -12, 13, 14, 300, -5, 2};
  map.npcdefs[2].speed = 3;  // stored 3, held as 10, written as 3 again
  map.npcs = {{4, 0, 1, 3, 1}, {0, 0, 0, 0, 0}, {6, 2, 2, 1, 0}};  // tile (4, 0) is stored as 4, 1
  map.doors = {{1, 2, 1}, {6, 0, 0}};
  map.links = {{0, 1, 1, 5, -6}, {1, 0, 3, 0, 0}};
  return desc;
}

// Starts each test from a folder written by the fixture builder, so the readers and writers are
// compared with bytes they did not produce themselves. A failed build ends the test before its
// body runs.
class MapRoundTrip : public MapRecordsTest {
 protected:
  void SetUp() override {
    MapRecordsTest::SetUp();
    std::string error;
    ASSERT_TRUE(fixture::write_game_folder(busy_game(), root / "game", error)) << error;
  }
};

TEST_F(MapRoundTrip, EveryMapLumpReadsAndWritesBackByteForByte) {
  std::vector<NpcDefinition> defs(NPC_DEFS_PER_MAP);
  read_npc_defs_lump(map_lump_path(0, 'n'), defs);
  write_npc_defs_lump(game("n.out"), defs);
  // A new file gets a zero header; the records match the builder's bytes.
  EXPECT_EQ(get(game("n.out")).substr(7), get(map_lump_path(0, 'n')).substr(7));
  // Writing over an existing lump replaces the records but keeps its seven header bytes, unlike
  // the new file above.
  write_npc_defs_lump(map_lump_path(0, 'n'), defs);
  EXPECT_EQ(get(map_lump_path(0, 'n')).substr(0, 7), hex("fd 9999 0000 b80b")) << "the header stays";

  // One spot more than the map has. The match below shows that the extra spot adds no bytes to the
  // lump.
  std::vector<NpcSpot> spots(NPC_SPOTS_PER_MAP + 1);
  read_npc_spots_lump(map_lump_path(0, 'l'), spots);
  write_npc_spots_lump(game("l.out"), spots);
  EXPECT_EQ(get(game("l.out")).substr(7), get(map_lump_path(0, 'l')).substr(7));

  for (char letter : {'t', 'p'}) {
    SCOPED_TRACE(letter);
    int32_t layers = letter == 't' ? 3 : 1, width = 0, height = 0;
    TileGrid grid;
    read_tile_grid(map_lump_path(0, letter), grid, layers, width, height);
    EXPECT_EQ(width, 7);
    EXPECT_EQ(height, 3);
    // The layer count is passed again because the grid itself holds only width and height. With 63
    // or 21 tile bytes the last element is half used, and its spare byte must not reach the file.
    write_tile_grid(game("grid.out"), grid, layers);
    EXPECT_EQ(get(game("grid.out")), get(map_lump_path(0, letter)));
  }

  std::vector<DoorRoute> routes(DOOR_ROUTES_PER_MAP);
  read_door_routes(map_lump_path(0, 'd'), routes);
  // The last argument 1 puts the seven-byte header in front of the links; 0 writes the bare
  // planes.
  write_door_routes(game("d.out"), routes, 1);
  EXPECT_EQ(get(game("d.out")), get(map_lump_path(0, 'd')));

  std::vector<MapDoor> doors(DOORS_PER_MAP);
  read_map_doors(game_lump("dox"), doors, 0);
  write_map_doors(game("dox.out"), doors, 0);
  EXPECT_EQ(get(game("dox.out")), get(game_lump("dox")));
}

TEST_F(MapRoundTrip, RecordsReadAsTheirFields) {
  std::vector<NpcDefinition> defs(NPC_DEFS_PER_MAP);
  read_npc_defs_lump(map_lump_path(0, 'n'), defs);
  const std::vector<int32_t> expected = {5, -1, 2, 10, 4, 1, 7, 1, 2, -12, 13, 14, 300, -5, 2};
  EXPECT_EQ(std::vector<int32_t>(std::begin(defs[1].fields), std::end(defs[1].fields)), expected);
  EXPECT_EQ(defs[2].fields[NPC_SPEED], 10) << "stored 3 is held as 10";
  EXPECT_EQ(defs[1].fields[NPC_SPEED], 10) << "stored 10 stays 10";
  // The fixture fills only three definitions. The others read as blank ones, whose palette is -1,
  // not 0.
  EXPECT_EQ(defs[50].fields[NPC_PALETTE], -1);

  std::vector<NpcSpot> spots(NPC_SPOTS_PER_MAP);
  // Set before the read to tell two kinds of field apart: xgo is reset by reading, the extra words
  // are left as they were.
  spots[0].xgo = 9;
  spots[0].extra[1] = 4;
  read_npc_spots_lump(map_lump_path(0, 'l'), spots);
  // Positions are held in pixels, 20 to a tile, so tile 4 becomes 80. The stored y of 1 is one
  // more than the tile, so it comes back as 0.
  EXPECT_EQ(spots[0].x, 80);
  EXPECT_EQ(spots[0].y, 0);
  // The id is held as one more than the definition number: the fixture places NPC 1.
  EXPECT_EQ(spots[0].id, 2);
  EXPECT_EQ(spots[0].dir, 3);
  EXPECT_EQ(spots[0].frame, 1);
  EXPECT_EQ(spots[0].xgo, 0);
  EXPECT_EQ(spots[0].extra[1], 4) << "the further words are not the lump's";

  TileGrid grid;
  int32_t width = 0, height = 0;
  read_tile_grid(map_lump_path(0, 't'), grid, 3, width, height);
  // The two elements in front of the tiles hold width and height.
  ASSERT_EQ(grid.size(), 2u + 32u);  // 63 bytes take 32 elements
  EXPECT_EQ(tile_grid_byte(grid, 4, 1, 0), 11);
  EXPECT_EQ(tile_grid_byte(grid, 4, 1, 1), 211);
  EXPECT_EQ(tile_grid_byte(grid, 6, 2, 2), 235);
  // Byte 20 is the last tile of layer 0 (20, 0x14) and byte 21 the first of layer 1 (200, 0xC8).
  // They share element 10, low byte first, because layers follow each other without padding.
  EXPECT_EQ(grid[2 + 21 / 2], static_cast<int16_t>(0xC814)) << "elements are signed 16-bit words";

  std::vector<DoorRoute> routes(DOOR_ROUTES_PER_MAP);
  read_door_routes(map_lump_path(0, 'd'), routes);
  EXPECT_EQ(routes[0].tag2, -6);
  EXPECT_EQ(routes[1].destmap, 3);
  // A link the fixture did not fill has source -1.
  EXPECT_EQ(routes[2].source, -1);

  std::vector<MapDoor> doors(DOORS_PER_MAP);
  read_map_doors(game_lump("dox"), doors, 0);
  // Unlike an NPC spot, a door keeps the stored y, which is one more than the fixture's tile 2.
  EXPECT_EQ(doors[0].y, 3);
  EXPECT_EQ(doors[1].x, 6);
  EXPECT_EQ(doors[1].flags, 0);
}

TEST_F(MapRecordsTest, RecordBytesMatchTheirLayouts) {
  std::vector<NpcDefinition> defs(NPC_DEFS_PER_MAP);
  blank_npc_defs(defs);
  // The fourth value is the speed: held as 10, it must appear in the bytes as 3.
  const int32_t fields[15] = {1, 2, 3, 10, 5, 6, 7, 8, 9, -1, -2, 12, 13, 14, 15};
  std::copy(std::begin(fields), std::end(fields), defs[0].fields);
  write_npc_defs_lump(game("n"), defs);
  EXPECT_EQ(get(game("n")).substr(0, 7 + 34),
            hex("00000000000000 0100 0200 0300 0300 0500 0600 0700 0800 0900 ffff feff 0c00 0d00 0e00 0f00"
                "0000 ffff"));

  std::vector<NpcSpot> spots(NPC_SPOTS_PER_MAP);
  spots[1] = {80, 0, 3, 3, 2, 1, 1, {}};
  // 30 / 20 = 1.5 goes to tile 2. 49 / 20 = 2.45 goes to tile 2 and is stored as 3, because of the
  // extra one on y.
  spots[2] = {30, 49, 0, 0, 0, 0, 0, {}};  // rounded to the nearest tile, halves to even
  write_npc_spots_lump(game("l"), spots);
  std::string l = get(game("l"));
  // The lump is stored by plane: one field for all the spots, then the next field. Plane 1, spot 2
  // is therefore at 7 + 2 * (300 + 2) = 611.
  auto word_at = [&](const std::string& bytes, int plane, int planewords, int index) {
    return bytes.substr(static_cast<size_t>(7 + 2 * (plane * planewords + index)), 2);
  };
  const std::vector<std::string> planes1 = {"0400", "0100", "0200", "0100", "0100"};
  // The two 3s set in spot 1 turn up in none of the five planes, so they are not saved.
  for (int p = 0; p < 5; ++p) EXPECT_EQ(word_at(l, p, 300, 1), hex(planes1[static_cast<size_t>(p)])) << p;
  EXPECT_EQ(word_at(l, 0, 300, 2), hex("0200"));
  EXPECT_EQ(word_at(l, 1, 300, 2), hex("0300"));

  TileGrid grid;
  ASSERT_TRUE(make_tile_grid(grid, 3, 1, 1));
  // Only the low byte is kept: 0x1ff is stored as ff and must not spill into the neighbouring tile
  // that shares the element.
  set_tile_grid_byte(grid, 0, 0, 0, 0x1ff);
  set_tile_grid_byte(grid, 2, 0, 0, 7);
  write_tile_grid(game("t"), grid, 1);
  // The length word 7 counts the two size words and three tiles. No padding byte follows the odd
  // tile.
  EXPECT_EQ(get(game("t")), hex("fd 9999 0000 0700 0300 0100 ff 00 07"));

  std::vector<DoorRoute> routes(DOOR_ROUTES_PER_MAP);
  routes[0] = {2, 3, 4, -5, 6};
  write_door_routes(game("d"), routes, 0);
  std::string d = get(game("d"));
  ASSERT_EQ(d.size(), 2000u);
  EXPECT_EQ(d.substr(0, 4), hex("0200 ffff"));
  // Five planes of 200 words: the last one, tag2, starts at byte 4 * 400 = 1600.
  EXPECT_EQ(d.substr(1600, 2), hex("0600"));
  write_door_routes(game("d"), routes, 1);
  EXPECT_EQ(get(game("d")).substr(0, 9), hex("fd 9999 0000 d007 0200"));

  std::vector<MapDoor> doors(DOORS_PER_MAP);
  // The last door of the second map checks the far end of each plane. A map takes 600 bytes, three
  // planes of 100 words, so the file also needs 600 bytes for map 0 in front.
  doors[99] = {1, 2, 1};
  write_map_doors(game("dox"), doors, 1);
  std::string dox = get(game("dox"));
  ASSERT_EQ(dox.size(), 1200u);
  EXPECT_EQ(dox.substr(600 + 198, 2), hex("0100"));
  EXPECT_EQ(dox.substr(600 + 398, 2), hex("0200"));
  EXPECT_EQ(dox.substr(600 + 598, 2), hex("0100"));
}

TEST_F(MapRecordsTest, MapDoorsOfMapThreeStartAtByte1800) {
  std::string dox(2400, '\0');
  dox[1800] = 9;
  dox[1800 + 200] = 4;
  dox[1800 + 400] = 1;
  put(game("fixture.dox"), dox);
  std::vector<MapDoor> doors(DOORS_PER_MAP);
  read_map_doors(game_lump("dox"), doors, 3);
  EXPECT_EQ(doors[0].x, 9);
  EXPECT_EQ(doors[0].y, 4);
  EXPECT_EQ(doors[0].flags, 1);

  // A map past the lump reads zero doors; a missing lump leaves the doors.
  read_map_doors(game_lump("dox"), doors, 9);
  EXPECT_EQ(doors[0].x, 0);
  doors[0].x = 5;
  read_map_doors(game("none.dox"), doors, 0);
  EXPECT_EQ(doors[0].x, 5);
  size_t mark = debuglog_mark();
  // A negative map clears the doors, here from 5 to 0, whereas the missing lump above left them
  // alone.
  read_map_doors(game_lump("dox"), doors, -1);
  EXPECT_EQ(doors[0].x, 0);
  EXPECT_TRUE(logged_containing_since(mark, "read_map_doors: map -1"));
  write_map_doors(game_lump("dox"), doors, -1);
  // The refused write must leave every byte of the lump unchanged.
  EXPECT_EQ(get(game("fixture.dox")), dox);
}

TEST_F(MapRecordsTest, TileGridsOfShortOrImpossibleLumps) {
  // 10 x 5 with only one layer's bytes, read as 3 layers.
  std::string lump = hex("fd 9999 0000 3600 0a00 0500");
  for (int i = 0; i < 50; ++i) lump += static_cast<char>(i + 1);
  put(game("fixture.t00"), lump);
  TileGrid grid;
  int32_t width = 0, height = 0;
  read_tile_grid(game("fixture.t00"), grid, 3, width, height);
  EXPECT_EQ(width, 10);
  EXPECT_EQ(height, 5);
  // The grid gets its full size for three layers, 150 bytes in 75 elements. The two layers the
  // lump lacks read as 0.
  ASSERT_EQ(grid.size(), 2u + 75u);
  EXPECT_EQ(tile_grid_byte(grid, 9, 4, 0), 50);
  EXPECT_EQ(tile_grid_byte(grid, 0, 0, 1), 0);
  EXPECT_EQ(tile_grid_byte(grid, 9, 4, 2), 0);

  struct Case {
    const char* name;
    std::string lump;
  };
  // Each of these must give the same empty 0 x 0 grid. The second needs 2 * 2 = 4 bytes for a
  // layer and has 3.
  const std::vector<Case> cases = {
      {"negative width", hex("fd 9999 0000 0400 ffff 0500")},
      {"shorter than one layer", hex("fd 9999 0000 0800 0200 0200 010203")},
      {"huge", hex("fd 9999 0000 0400 ff7f ff7f")},
      {"header only", hex("fd 9999 0000")},
      {"missing", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path path = game("bad.t00");
    // An empty string in the table stands for no file, so the previous case's lump has to go
    // first.
    fs::remove(path);
    if (!c.lump.empty()) put(path, c.lump);
    grid.assign(9, 9);
    width = height = 7;
    read_tile_grid(path, grid, 3, width, height);
    EXPECT_EQ(grid, (TileGrid{0, 0}));
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
    // Reading a tile of an empty grid gives 0 instead of indexing past the two size elements.
    EXPECT_EQ(tile_grid_byte(grid, 0, 0, 0), 0);
  }

  size_t mark = debuglog_mark();
  EXPECT_FALSE(make_tile_grid(grid, 5, -2, 1));
  EXPECT_TRUE(logged_containing_since(mark, "tile grid of 5 x -2 x 1 layers refused"));
  ASSERT_TRUE(make_tile_grid(grid, 2, 2, 1));
  // Column 2 and layer 1 are each one past the end of this 2 x 2 grid with one layer. Neither
  // write may change it.
  set_tile_grid_byte(grid, 2, 0, 0, 1);
  set_tile_grid_byte(grid, 0, 0, 1, 1);
  EXPECT_EQ(grid, (TileGrid{2, 2, 0, 0}));
  EXPECT_TRUE(logged_containing_since(mark, "set_tile_grid_byte: tile 2,0 layer 0 outside the grid"));
}

TEST_F(MapRecordsTest, MissingAndShortLumps) {
  std::vector<NpcDefinition> defs(NPC_DEFS_PER_MAP);
  defs[3].fields[NPC_SCRIPT] = 8;
  read_npc_defs_lump(game("missing.n00"), defs);
  EXPECT_EQ(defs[3].fields[NPC_SCRIPT], 0) << "a missing lump reads as zero words";

  std::vector<DoorRoute> routes(DOOR_ROUTES_PER_MAP);
  routes[0].dest = 4;
  size_t mark = debuglog_mark();
  // A missing door link lump is logged and leaves the links as they were, unlike the NPC
  // definitions above, which become zero.
  read_door_routes(game("missing.d00"), routes);
  EXPECT_TRUE(logged_since(mark, "couldn't load " + game("missing.d00").string()));
  EXPECT_EQ(routes[0].dest, 4);

  // Only the first plane: the links are source doors with blank rest, and
  // links the lump lacks stay unlinked.
  put(game("short.d00"), hex("fd 9999 0000 d007 0000 0100"));
  read_door_routes(game("short.d00"), routes);
  EXPECT_EQ(routes[0].source, 0);
  EXPECT_EQ(routes[1].source, 1);
  EXPECT_EQ(routes[2].source, -1);
  // The 4 set earlier is gone: once the lump exists, the planes it lacks count as 0, while missing
  // sources become -1.
  EXPECT_EQ(routes[0].dest, 0);
}

TEST(NpcFields, AccessByNumber) {
  NpcDefinition def;
  def.fields[NPC_VEHICLE] = 3;
  size_t mark = debuglog_mark();
  EXPECT_EQ(npcdef_get_field(def, 14), 3);
  // Valid field numbers are 0 to 14. Outside them a read gives 0, a write does nothing, and both
  // are logged. The two pairs of functions differ in their log text.
  EXPECT_EQ(npcdef_get_field(def, 15), 0);
  EXPECT_TRUE(logged_since(mark, "Attempt to read NPC data out-of-range. offset=15"));
  npcdef_set_field(def, -1, 9);
  EXPECT_TRUE(logged_since(mark, "Attempt to write NPC data out-of-range. offset=-1 value=9"));
  npcdef_set_field(def, 0, 9);
  EXPECT_EQ(read_npc_int(def, 0), 9);
  EXPECT_EQ(read_npc_int(def, 20), 0);
  EXPECT_TRUE(logged_since(mark, "read_npc_int: 20 is an invalid integer offset"));
  write_npc_int(def, 15, 1);
  EXPECT_TRUE(logged_since(mark, "write_npc_int: 15 is an invalid integer offset"));
  write_npc_int(def, 13, 6);
  EXPECT_EQ(def.fields[NPC_SCRIPT_ARG], 6);
}

TEST(NpcSpots, ZeroAndBlank) {
  std::vector<NpcSpot> spots(NPC_SPOTS_PER_MAP + 1, NpcSpot{1, 2, 3, 4, 5, 6, 7, {8, 9, 10}});
  // A count clears that many spots from the front, so spot 2 is untouched. A count of -1 clears
  // the whole vector, including the extra spot 300.
  zero_npc_spots(spots, 2);
  EXPECT_EQ(spots[1].extra[2], 0);
  EXPECT_EQ(spots[2].x, 1);
  zero_npc_spots(spots, -1);
  EXPECT_EQ(spots[300].frame, 0);

  std::vector<DoorRoute> routes(2, DoorRoute{1, 2, 3, 4, 5});
  blank_door_routes(routes);
  // Blank means source -1 and the rest 0, because 0 is a real door number and would make the link
  // live.
  EXPECT_EQ(routes[1].source, -1);
  EXPECT_EQ(routes[1].tag2, 0);
}

}  // namespace
