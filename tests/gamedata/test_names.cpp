/*
 * Writes records into lumps at computed byte offsets, reads their names back through the title
 * functions, then renders minimaps from a tile set built in memory. In the title test each block
 * stores its record before asking for the title. The minimap tests need no lumps: three slot
 * pointers share one tile set, and the results are judged by chosen zoom, frame size and pixel
 * colours.
 */
#include <gtest/gtest.h>

#include "engine/util.h"
#include "gamedata/heroes.h"
#include "gamedata/names.h"
#include "tests/gamedata/lumpfixture.h"

namespace {

using Names = LumpFixture;

TEST_F(Names, TitlesFromTheirLumps) {
  // Map names: a length byte, then up to 39 characters.
  std::vector<int32_t> mapname(40, 0);
  // The low byte is the length and the high byte the first character. A length of 60 exceeds what
  // the 80-byte record holds, so the title must stop at 39.
  mapname[0] = 60 | ('N' << 8);
  for (int32_t i = 1; i < 40; ++i) mapname[i] = 'a' | ('b' << 8);
  write_words(lump("mn"), 80, mapname);
  EXPECT_EQ(map_title(1).size(), 39u);
  EXPECT_EQ(map_title(1).substr(0, 3), "Nab");
  EXPECT_EQ(map_title(0), "");
  EXPECT_EQ(map_title(-1), "");

  std::vector<int32_t> attack(40, 0);
  // The length counts the word holding 300 too, so dropping that one leaves three letters, not a
  // fourth read from further on.
  attack[24] = 4;
  attack[25] = 'X';  // not part of the name
  attack[26] = 'F';
  attack[27] = 'i';
  attack[28] = 300;  // outside 0..255: left out
  attack[29] = 'e';
  write_words(lump("dt6"), 80 * 2, attack);
  EXPECT_EQ(attack_title(2), "Fie");

  std::vector<int32_t> enemy(160, 0);
  put_word_text(enemy, 0, "Slime");
  write_words(lump("dt1"), 320, enemy);
  EXPECT_EQ(enemy_title(1), "Slime");

  write_item(3, "Herb");
  EXPECT_EQ(item_title(3), "Herb");

  std::vector<int32_t> shop(20, 0);
  put_word_text(shop, 0, "General Store");
  shop[0] = 99;  // clamped to 15
  write_words(lump("sho"), 40 * 4, shop);
  // Only 13 letters were stored, so a length of 15 takes in two zero words; text and size are
  // therefore checked apart.
  EXPECT_EQ(shop_title(4).substr(0, 13), "General Store");
  EXPECT_EQ(shop_title(4).size(), 15u);

  gen[GEN_LAST_HERO] = 0;
  HeroDef hero;
  hero.name = "Ina";
  write_hero_def(hero, 0);
  EXPECT_EQ(hero_title(0), "Ina");

  for (auto title : {attack_title, enemy_title, item_title, shop_title, hero_title}) EXPECT_EQ(title(-1), "");
}

// A tile set whose tile t is filled with colour t, except tile 2, which is
// transparent (0) in its left half.
struct TestTileset {
  SpriteFrame frame;
  TilesetSlot slot;
  TestTileset() {
    frame.w = 20;
    frame.h = 3200;
    frame.pixels.resize(20 * 3200);
    for (int32_t t = 0; t < 160; ++t) {
      for (int32_t p = 0; p < 400; ++p) frame.pixels[t * 400 + p] = static_cast<uint8_t>(t == 2 && p % 20 < 10 ? 0 : t);
    }
    slot.num = 0;
    // The slot points at this object's own frame, so a copy of the set would still refer to the
    // original's pixels.
    slot.tiles = &frame;
  }
};

TileGrid grid_of(int32_t w, int32_t h, int32_t layers) {
  TileGrid grid;
  make_tile_grid(grid, w, h, layers);
  return grid;
}

TEST(Minimap, ZoomChoiceAndSize) {
  struct Case { int32_t w, h, zoom, chosen, fw, fh; };
  // Zoom -1 asks for an automatic choice: 64 by 50 tiles gets 4, hence 256 by 200 pixels. An empty
  // grid, or a zoom of 0 or -5, gives an empty frame and leaves zoom as passed.
  const Case cases[] = {
      {64, 50, -1, 4, 256, 200}, {500, 500, -1, 1, 500, 500}, {2, 2, -1, 20, 40, 40},
      {10, 10, 3, 3, 30, 30},    {0, 0, -1, -1, 0, 0},        {10, 10, 0, 0, 0, 0}, {10, 10, -5, -5, 0, 0},
  };
  TestTileset set;
  std::array<TilesetSlot*, 3> sets = {&set.slot, &set.slot, &set.slot};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " zoom " + std::to_string(c.zoom));
    const TileGrid grid = c.w > 0 ? grid_of(c.w, c.h, 3) : TileGrid{0, 0};
    int32_t zoom = c.zoom;
    auto frame = render_minimap(grid, sets, zoom);
    EXPECT_EQ(zoom, c.chosen);
    EXPECT_EQ(frame->w, c.fw);
    EXPECT_EQ(frame->h, c.fh);
    EXPECT_EQ(frame->pixels.size(), static_cast<size_t>(c.fw * c.fh));
    EXPECT_FALSE(frame->hasmask());
  }
}

TEST(Minimap, LowerLayersShowThroughTransparentPixels) {
  seed_random(1);
  TestTileset set;
  std::array<TilesetSlot*, 3> sets = {&set.slot, &set.slot, &set.slot};
  TileGrid grid = grid_of(2, 1, 3);
  set_tile_grid_byte(grid, 0, 0, 0, 5);
  set_tile_grid_byte(grid, 0, 0, 1, 7);
  set_tile_grid_byte(grid, 0, 0, 2, 2);  // left half transparent
  set_tile_grid_byte(grid, 1, 0, 0, 9);  // layers 1 and 2 empty: layer 0 shows
  int32_t zoom = 20;
  auto frame = render_minimap(grid, sets, zoom);
  ASSERT_EQ(frame->w, 40);
  for (int32_t y = 0; y < 20; ++y) {
    for (int32_t x = 0; x < 20; ++x) {
      SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
      // At zoom 20 the sample is pixel (x, y) of the tile, give or take one.
      const int32_t colour = frame->pixels[y * 40 + x];
      // Transparency ends between columns 9 and 10, and a sample one pixel off may cross that
      // edge, so those two columns go unchecked.
      if (x <= 8) {
        EXPECT_EQ(colour, 7);
      }
      if (x >= 11) {
        EXPECT_EQ(colour, 2);
      }
      EXPECT_EQ(frame->pixels[y * 40 + 20 + x], 9);
    }
  }
}

}  // namespace
