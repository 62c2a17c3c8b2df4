// Tile sets in the layer slots, their sharing, and the animation tick.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "engine/tilemap.h"
#include "engine/video.h"
#include "gamedata/lumps.h"
#include "gamedata/tilesets.h"
#include "tests/harness/drawtest.h"

namespace {

namespace fs = std::filesystem;

// One pattern: first tile, stop condition, then (code, argument) pairs.
std::array<int32_t, 40> patterns(int32_t first, int32_t stop, std::vector<std::pair<int32_t, int32_t>> ops) {
  std::array<int32_t, 40> words{};
  words[0] = first;
  words[1] = stop;
  for (size_t i = 0; i < ops.size() && i < 9; ++i) {
    words[2 + i] = ops[i].first;
    words[11 + i] = ops[i].second;
  }
  return words;
}

std::vector<int32_t> offsets_over(std::array<int32_t, 40> words, int ticks) {
  std::array<TileCycleState, 2> states{};
  std::vector<int32_t> seen;
  for (int t = 0; t < ticks; ++t) {
    run_tile_anim(states, words);
    seen.push_back(states[0].offset);
  }
  return seen;
}

bool tag5on = false;
int32_t testtags(int32_t condition, int32_t defaultvalue) {
  if (condition == 0) return defaultvalue;
  if (condition == 5) return tag5on ? -1 : 0;
  if (condition == -5) return tag5on ? 0 : -1;
  return condition == -1 ? -1 : 0;
}

TEST(TileAnimation, TickTable) {
  struct Case {
    const char* name;
    std::vector<std::pair<int32_t, int32_t>> ops;
    std::vector<int32_t> offsets;  // after ticks 1, 2, ...
  };
  // An end reached at a later step returns the offset to 0 and the pattern
  // carries on from step 0 in the same tick.
  const Case cases[] = {
      {"right_wait_end", {{3, 1}, {5, 2}, {3, 1}, {5, 2}, {0, 0}}, {1, 1, 2, 2, 1, 1, 2}},
      {"down_and_up", {{2, 1}, {5, 1}, {1, 2}, {5, 1}}, {16, -16, 16, -16}},
      {"left", {{4, 3}, {5, 1}}, {-3, -3, -3}},
      {"ten_ops_a_tick", {{3, 1}, {3, 1}, {3, 1}, {3, 1}, {3, 1}, {3, 1}, {3, 1}, {3, 1}, {3, 1}}, {10, 20, 30}},
      {"zero_wait_goes_on", {{5, 0}, {3, 2}, {5, 1}}, {2, 2, 2}},
      {"unknown_code_skipped", {{9, 7}, {3, 1}, {3, 1}, {5, 2}}, {2, 2, 2}},
      {"negative_wait_holds_one_tick", {{3, 1}, {5, -4}}, {1, 1, 1}},
      {"end_at_step_0_keeps_offset", {}, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(offsets_over(patterns(0, 0, c.ops), static_cast<int>(c.offsets.size())), c.offsets);
  }
}

TEST(TileAnimation, StopConditionAndTagTest) {
  set_tile_anim_tag_hook(testtags);
  std::array<TileCycleState, 2> states{};
  const auto stopping = patterns(0, 5, {{3, 1}, {5, 3}});
  tag5on = false;
  run_tile_anim(states, stopping);
  run_tile_anim(states, stopping);
  EXPECT_EQ(states[0].offset, 1);
  EXPECT_EQ(states[0].wait, 2);
  tag5on = true;  // frozen where it is, wait counter included
  for (int i = 0; i < 5; ++i) run_tile_anim(states, stopping);
  EXPECT_EQ(states[0].offset, 1);
  EXPECT_EQ(states[0].wait, 2);

  // Code 6 goes on while its condition holds, else restarts from nothing.
  const auto gated = patterns(0, 0, {{3, 2}, {6, 5}, {3, 1}, {5, 1}});
  tag5on = true;
  EXPECT_EQ(offsets_over(gated, 2), (std::vector<int32_t>{3, 3}));
  tag5on = false;
  // Each tick: right 2, then the failed test restarts; ten operations end on
  // the test's restart, leaving 0.
  EXPECT_EQ(offsets_over(gated, 2), (std::vector<int32_t>{0, 0}));
  set_tile_anim_tag_hook(nullptr);
}

class Tilesets : public DrawTest {
 protected:
  void SetUp() override {
    DrawTest::SetUp();
    fs::remove_all("game");
    fs::create_directory("game");
    workfolder = "game";
    lumpprefix = "game/test";
    // Six tile-set pages; page n is filled with colour 10 + n; .tap record n
    // has first tiles n and 100 + n.
    std::FILE* til = std::fopen("game/test.til", "wb");
    std::vector<uint8_t> page(PAGE_BYTES);
    for (int n = 0; n < 6; ++n) {
      std::fill(page.begin(), page.end(), static_cast<uint8_t>(10 + n));
      std::fwrite(page.data(), 1, page.size(), til);
    }
    std::fclose(til);
    for (int n = 0; n < 6; ++n) {
      std::array<int32_t, 40> words = patterns(n, 0, {{3, 1}, {5, 1}});
      words[20] = 100 + n;
      write_tile_anim(n, words);
    }
  }
  void TearDown() override { release_map_tilesets(maptilesets); }
};

TEST_F(Tilesets, LayersShareOneSlotPerSet) {
  std::vector<int32_t> gmap(30, 0);
  gmap[0] = 3;
  gmap[23] = 5 + 1;  // layer 1 has its own set
  load_map_tilesets(maptilesets, gmap, 1);
  ASSERT_NE(maptilesets[0], nullptr);
  ASSERT_NE(maptilesets[1], nullptr);
  EXPECT_EQ(maptilesets[2], maptilesets[0]);
  EXPECT_EQ(maptilesets[0]->refcount, 2);
  EXPECT_EQ(maptilesets[0]->num, 3);
  EXPECT_EQ(maptilesets[1]->num, 5);
  EXPECT_EQ(maptilesets[1]->tastuf[0], 5);
  EXPECT_EQ(maptilesets[1]->tastuf[20], 105);
  ASSERT_NE(maptilesets[0]->tiles, nullptr);
  EXPECT_EQ(maptilesets[0]->tiles->pixels[399 * 20], 13);

  // The shared set advances once a tick.
  step_tile_animations(maptilesets);
  EXPECT_EQ(maptilesets[0]->anim[0].offset, 1);
  EXPECT_EQ(maptilesets[1]->anim[0].offset, 1);

  // Changing layer 2's set leaves layer 0's alone; loading the same set again is nothing.
  TilesetSlot* before = maptilesets[1];
  share_layer_tileset(maptilesets, 1, 5);
  EXPECT_EQ(maptilesets[1], before);
  share_layer_tileset(maptilesets, 2, 4);
  EXPECT_EQ(maptilesets[0]->refcount, 1);
  EXPECT_EQ(maptilesets[2]->num, 4);
  share_layer_tileset(maptilesets, 3, 4);
  EXPECT_TRUE(logged("share_layer_tileset: no layer slot 3"));

  log_tileset_slots(maptilesets);
  EXPECT_TRUE(logged("0: 3  ref: 1"));
  release_map_tilesets(maptilesets);
  EXPECT_EQ(maptilesets[0], nullptr);
  log_tileset_slots(maptilesets);
  EXPECT_TRUE(logged("2: NULL"));
}

TEST_F(Tilesets, MissingSetsAndRecordsReadBlank) {
  TilesetSlot* slot = nullptr;
  load_tileset_into(slot, 9);  // past the end of the .til and .tap lumps
  ASSERT_NE(slot, nullptr);
  EXPECT_TRUE(logged("loadpage: wanted page 9"));
  EXPECT_EQ(slot->tastuf[0], 0);
  ASSERT_NE(slot->tiles, nullptr);
  EXPECT_EQ(slot->tiles->pixels[0], uicolors[0]);
  release_tileset(slot);
  load_tileset_into(slot, -2);
  EXPECT_TRUE(logged("read_tile_anim: bad tile set -2"));
  release_tileset(slot);
  EXPECT_EQ(slot, nullptr);
  std::vector<int32_t> shortheader = {1};
  load_map_tilesets(maptilesets, shortheader, 0);
  EXPECT_TRUE(logged("load_map_tilesets"));
}

}  // namespace
