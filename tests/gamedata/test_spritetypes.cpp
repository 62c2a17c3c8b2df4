// Sprite types and loading sprites with their palettes from a game's lumps.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/boxes.h"
#include "engine/sprites.h"
#include "engine/video.h"
#include "gamedata/lumps.h"
#include "gamedata/spritetypes.h"
#include "tests/harness/drawtest.h"

namespace {

namespace fs = std::filesystem;

void writeall(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::FILE* f = std::fopen(name.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// records of frames of w by h; every pixel of record r is colour r + 1.
void writesprites(const std::string& name, int records, int frames, int w, int h) {
  std::vector<uint8_t> bytes;
  for (int r = 0; r < records; ++r)
    bytes.insert(bytes.end(), static_cast<size_t>(frames * w * h / 2), static_cast<uint8_t>((r + 1) * 0x11));
  writeall(name, bytes);
}

class SpriteTypes : public DrawTest {
 protected:
  void SetUp() override {
    DrawTest::SetUp();
    fs::remove_all("game");
    fs::create_directory("game");
    workfolder = "game";
    lumpprefix = "game/test";
    init_sprite_types();
    install_sprite_hooks();
    // Palettes: 4444 header, last 3; palette n maps colour i to 16n + i.
    std::vector<uint8_t> pal = {4444 & 0xFF, 4444 >> 8, 3, 0};
    pal.resize(16, 0);
    for (int n = 0; n <= 3; ++n)
      for (int i = 0; i < 16; ++i) pal.push_back(static_cast<uint8_t>(16 * n + i));
    writeall("game/test.pal", pal);
  }
  void TearDown() override {
    freeboxborders();
    EXPECT_EQ(spritecache_total_refs(), 0);
    spritecaches_destroy();
    set_default_palette_hook(nullptr);
    set_box_border_loader(nullptr);
    default_ui_colors_builtin(uicolors);
  }
};

TEST_F(SpriteTypes, RecordsHaveTheTypesFrameSizes) {
  struct Case {
    int32_t type;
    const char* name;
    int32_t w, h, frames;
  };
  const Case cases[] = {{4, "Walkabout", 20, 20, 8}, {7, "Box Border", 16, 16, 16}, {0, "Hero", 32, 40, 8},
                        {3, "Large Enemy", 80, 80, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writesprites("game/test.pt" + std::to_string(c.type), 3, c.frames, c.w, c.h);
    SpriteFrame* set = load_sprite_frames(c.type, 2);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(spritetypes[static_cast<size_t>(c.type)].name, c.name);
    EXPECT_EQ(set->framecount, c.frames);
    EXPECT_EQ(set->w, c.w);
    EXPECT_EQ(set->h, c.h);
    SpriteFrame* last = spriteframe_at(set, c.frames - 1);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->pixels.back(), 3);  // record 2, not record 1 or a neighbour
    spriterelease(set);
  }
  EXPECT_EQ(load_sprite_frames(9, 0), nullptr);
  EXPECT_TRUE(logged("invalid sprite type 9"));
  EXPECT_EQ(load_sprite_frames(5, 0), nullptr);  // no .pt5 lump
}

TEST_F(SpriteTypes, PairsReleaseWhatTheyHeld) {
  writesprites("game/test.pt4", 3, 8, 20, 20);
  writeall("game/defpal4.bin", {2, 0, 3, 0});
  SpritePair pair;
  load_sprite_pair(pair, 4, 1, -1);
  ASSERT_NE(pair.sprite, nullptr);
  ASSERT_NE(pair.pal, nullptr);
  EXPECT_EQ(pair.pal->col[0], 48);  // walkabout 1's default palette is 3
  SpriteFrame* shared = load_sprite_frames(4, 1);
  EXPECT_EQ(shared->refcount, 2);
  load_sprite_pair(pair, 4, 2, 0);
  EXPECT_EQ(shared->refcount, 1);
  ASSERT_NE(pair.pal, nullptr);
  EXPECT_EQ(pair.pal->col[5], 5);
  spriterelease(shared);
  load_sprite_pair(pair, 4, 0, -1);  // walkabout 0's default palette is 2
  EXPECT_EQ(pair.pal->col[0], 32);
  free_sprite_pair(pair);
  EXPECT_EQ(pair.sprite, nullptr);
  EXPECT_EQ(pair.pal, nullptr);
}

TEST_F(SpriteTypes, ALumpTheGameLacksIsSeenOnceItAppears) {
  // A folder settled long ago, so its lack of the lumps is remembered.
  fs::remove("game/test.pal");
  fs::last_write_time("game", fs::file_time_type::clock::now() - std::chrono::hours(1));
  EXPECT_EQ(load_sprite_frames(4, 1), nullptr);
  EXPECT_EQ(load_sprite_palette(0, 4, 1), nullptr);
  EXPECT_EQ(load_sprite_frames(4, 1), nullptr);
  // Put in later under another case, as an author's tool may spell it.
  writesprites("game/TEST.PT4", 2, 8, 20, 20);
  std::vector<uint8_t> palettes = {4444 & 0xFF, 4444 >> 8, 0, 0};
  palettes.resize(16, 0);
  for (uint8_t i = 0; i < 16; ++i) palettes.push_back(i);
  writeall("game/Test.Pal", palettes);
  SpriteFrame* set = load_sprite_frames(4, 1);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->pixels[0], 2);
  SpritePalette* pal = load_sprite_palette(0, 4, 1);
  ASSERT_NE(pal, nullptr);
  EXPECT_EQ(pal->col[15], 15);
  spriterelease(set);
  spritepalrelease(pal);
  // Taken away again: the lump that was found is looked for anew.
  fs::remove("game/TEST.PT4");
  EXPECT_EQ(load_sprite_frames(4, 0), nullptr);
}

TEST_F(SpriteTypes, BoxBordersComeFromTheBorderLump) {
  // Border sprite 1: every piece colour 2, drawn through its default palette 1.
  writesprites("game/test.pt7", 2, 16, 16, 16);
  writeall("game/defpal7.bin", {0, 0, 1, 0});
  uicolors[48] = 2;
  freeboxborders();
  edgeboxstyle(40, 40, 32, 32, 0, 1);
  EXPECT_EQ(px(1, 32, 32), 16 + 2);
  EXPECT_EQ(px(1, 64, 64), 16 + 2);
  EXPECT_EQ(px(1, 50, 50), uicolors[18]);

  // Leaving the game purges the caches; the borders let go of their set first.
  spritecachereport();
  spritepalcacheclear();
  EXPECT_FALSE(logged("leaked sprite"));
  EXPECT_EQ(boxborders[0].frames, nullptr);
  EXPECT_FALSE(boxborders_loaded);
}

}  // namespace
