// Map, tile and map-state commands on a loaded game: tiles and passability
// with clamped positions and the optional layer, the map header words and the
// edge mode, the tile sets of the layers and their animation, and the
// map-state slots.
#include <gtest/gtest.h>

#include <string>

#include "engine/tilemap.h"
#include "explore/snapshots.h"
#include "gamedata/tilesets.h"
#include "menus/menustack.h"
#include "tests/script/cmd_play_fixture.h"

namespace {

class MapCommands : public CmdPlayTest {
 protected:
  fixture::GameSpec fixture_game() override {
    fixture::GameSpec game = fixture::default_game();
    // Three tile sets; layer 1 of map 0 has its own (set 1), the others use
    // the map's default (set 0).
    while (game.tilesets.size() < 3) game.tilesets.push_back(game.tilesets.front());
    game.maps[0].header[fixture::HDR_LAYER1_TILESET] = 2;
    game.tile_anims.resize(3);
    game.tile_anims[0][0] = 96;   // pattern 0 starts at tile 96
    game.tile_anims[0][20] = 40;  // pattern 1 at tile 40
    return game;
  }
  static int32_t tile(int32_t x, int32_t y, int32_t layer) { return tile_grid_byte(maptiles, x, y, layer); }
  static int32_t shown_set(int32_t layer) {
    const TilesetSlot* slot = maptilesets[static_cast<size_t>(layer)];
    return slot ? slot->num : -1;
  }
};

TEST_F(MapCommands, TilesAndPassabilityWithClampedPositions) {
  ASSERT_EQ(maptiles[0], 16);
  ASSERT_EQ(maptiles[1], 10);
  set_tile_grid_byte(maptiles, 0, 9, 0, 41);
  set_tile_grid_byte(maptiles, 3, 3, 1, 42);
  set_tile_grid_byte(maptiles, 3, 3, 0, 43);
  struct Case {
    const char* what;
    const char* value;
    int32_t expected;
    const char* before = "";  // run first, in the same script
  };
  const Case cases[] = {
      {"current map", "(cmd 80)", 0},
      {"width", "(cmd 180)", 16},
      {"height", "(cmd 181)", 10},
      {"a position off the map reads its nearest corner, layer 0", "(cmd 97 -5 9999)", 41},
      {"layer given", "(cmd 97 3 3 1)", 42},
      {"layer clamped to 0..2", "(cmd 97 3 3 -4)", 43},
      // An old script compiled without the layer reads layer 0, whatever the
      // earlier command left in the third argument.
      {"layer left out", "(cmd 97 3 3)", 43, "(cmd 97 3 3 1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(value_of(c.value, c.before), c.expected);
  }

  run_script("(do (cmd 98 5 5 300) (cmd 98 99 -1 7 2) (cmd 98 1 1 1 1) (cmd 98 2 2 9))");
  EXPECT_EQ(tile(5, 5, 0), 255);
  EXPECT_EQ(tile(15, 0, 2), 7);
  EXPECT_EQ(tile(2, 2, 0), 9);  // layer left out after a command that gave one

  run_script("(do (cmd 100 4 4 300) (cmd 100 -1 -1 6))");
  EXPECT_EQ(tile_grid_byte(mappass, 4, 4, 0), 255);
  EXPECT_EQ(tile_grid_byte(mappass, 0, 0, 0), 6);
  EXPECT_EQ(value_of("(cmd 99 4 4)"), 255);
}

TEST_F(MapCommands, HeaderWordsAndTheEdgeMode) {
  gmap[GMAP_NAME_TICKS] = 33;
  EXPECT_EQ(value_of("(cmd 178 4)"), 33);
  EXPECT_EQ(value_of("(cmd 178 20)"), 0);
  EXPECT_EQ(value_of("(cmd 178 -1)"), 0);
  const int32_t word20 = gmap[GMAP_ORIGIN_X];
  run_script("(do (cmd 179 20 5) (cmd 179 -1 5))");
  EXPECT_EQ(gmap[GMAP_ORIGIN_X], word20);

  // Writing the edge mode always makes reads outside wrap; the outside tile
  // takes effect only when written while the mode is 2.
  setoutsidetile(12);
  run_script("(cmd 179 5 2)");
  EXPECT_EQ(gmap[GMAP_EDGE_MODE], 2);
  EXPECT_EQ(outsidetile(), -1);
  run_script("(cmd 179 6 7)");
  EXPECT_EQ(outsidetile(), 7);
  run_script("(do (cmd 179 5 0) (cmd 179 6 9))");
  EXPECT_EQ(gmap[GMAP_EDGE_TILE], 9);
  EXPECT_EQ(outsidetile(), -1);
}

TEST_F(MapCommands, ShownTileSetsAndTheHeaderTileSets) {
  ASSERT_EQ(gen[GEN_LAST_TILESET], 2);
  ASSERT_EQ(shown_set(0), 0);
  ASSERT_EQ(shown_set(1), 1);
  struct Case {
    const char* program;
    std::array<int32_t, 3> shown;
    std::array<int32_t, 4> header;  // gmap 0, 22, 23, 24
  };
  const Case cases[] = {
      // Temporary: only the layers on the default set, header untouched.
      {"(cmd 144 2)", {2, 1, 2}, {0, 0, 2, 0}},
      {"(cmd 144 -1)", {0, 1, 0}, {0, 0, 2, 0}},
      {"(cmd 144 2 1)", {0, 2, 0}, {0, 0, 2, 0}},
      {"(cmd 144 2 -1)", {2, 2, 2}, {0, 0, 2, 0}},
      {"(cmd 144 -1 -1)", {0, 1, 0}, {0, 0, 2, 0}},
      {"(do (cmd 144 3) (cmd 144 1 5) (cmd 144 -2 1))", {0, 1, 0}, {0, 0, 2, 0}},
      // Lasting: the header changes and the layers follow it.
      {"(cmd 305 2 -1)", {2, 1, 2}, {2, 0, 2, 0}},
      {"(cmd 305 -1 1)", {2, 2, 2}, {2, 0, 0, 0}},
      {"(cmd 305 0 0)", {0, 2, 2}, {2, 1, 0, 0}},
      {"(do (cmd 305 3 0) (cmd 305 1 3) (cmd 305 -1 -1))", {0, 2, 2}, {2, 1, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    run_script(c.program);
    EXPECT_EQ((std::array<int32_t, 3>{shown_set(0), shown_set(1), shown_set(2)}), c.shown);
    EXPECT_EQ((std::array<int32_t, 4>{gmap[0], gmap[22], gmap[23], gmap[24]}), c.header);
  }
  EXPECT_EQ(value_of("(cmd 306 1)"), 2);
  EXPECT_EQ(value_of("(cmd 306 3)"), 0);
}

TEST_F(MapCommands, TileAnimationOffsetsAndStartTiles) {
  struct Case {
    const char* what;
    const char* value;
    int32_t expected;
    const char* before = "";  // run first, in the same script
  };
  const Case cases[] = {
      {"plain tile", "(cmd 255 100)", 100},
      {"pattern 0 tile 170", "(cmd 255 170)", 106},
      {"pattern 1 tile 210", "(cmd 255 210)", 42},
      {"past 255", "(cmd 255 300)", 0},
      {"bad layer", "(cmd 255 170 3)", 0},
      {"offset keeps its sign", "(cmd 254 0)", -10, "(cmd 253 0 -170)"},
      {"offset of layer 1", "(cmd 254 1 1)", 5, "(cmd 253 1 325 1)"},
      {"bad pattern", "(cmd 254 2)", 0},
      {"bad layer offset", "(cmd 254 0 -1)", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(value_of(c.value, c.before), c.expected);
  }
  // A bad pattern or layer sets nothing.
  run_script("(do (cmd 253 2 7) (cmd 253 0 7 3))");
  EXPECT_EQ(maptilesets[0]->anim[0].offset, -10);
}

TEST_F(MapCommands, MapStateSlots) {
  const int32_t original = tile(2, 2, 0);
  set_tile_grid_byte(maptiles, 2, 2, 0, 50);
  run_script("(cmd 245 8 3)");
  set_tile_grid_byte(maptiles, 2, 2, 0, 60);
  run_script("(cmd 246 8 3)");
  EXPECT_EQ(tile(2, 2, 0), 50);
  // A slot never saved changes nothing.
  set_tile_grid_byte(maptiles, 2, 2, 0, 60);
  run_script("(cmd 246 8 4)");
  EXPECT_EQ(tile(2, 2, 0), 60);

  // Slot 255 is the map's own remembered state.
  run_script("(cmd 245 8 255)");
  EXPECT_TRUE(fs::exists(snapshotstem(0, "map").string() + "_t.tmp"));
  set_tile_grid_byte(maptiles, 2, 2, 0, 70);
  run_script("(cmd 246 8 255)");
  EXPECT_EQ(tile(2, 2, 0), 60);
  run_script("(cmd 248 8)");
  EXPECT_FALSE(fs::exists(snapshotstem(0, "map").string() + "_t.tmp"));
  // Without a remembered state, slot 255 falls back to the game's data.
  set_tile_grid_byte(maptiles, 2, 2, 0, 70);
  run_script("(cmd 246 8 255)");
  EXPECT_EQ(tile(2, 2, 0), original);
  set_tile_grid_byte(maptiles, 2, 2, 0, 70);
  run_script("(cmd 247 8)");
  EXPECT_EQ(tile(2, 2, 0), original);

  // Other slots are no slots.
  run_script("(do (cmd 245 8 32) (cmd 245 8 -1) (cmd 245 8 254))");
  for (const char* stem : {"state32", "state-1", "state254", "map254"})
    EXPECT_FALSE(fs::exists(tempfolder / (std::string(stem) + "_t.tmp"))) << stem;
}

TEST_F(MapCommands, MiniMapViewIsShown) {
  static int32_t views = 0;
  views = 0;
  menuhooks.minimapview = [] { ++views; };
  run_script("(cmd 151)");
  menuhooks.minimapview = nullptr;
  EXPECT_EQ(views, 1);
}

}  // namespace
