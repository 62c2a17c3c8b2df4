// Tile grids, the tile at a position, and map layer drawing.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "engine/draw.h"
#include "engine/tilemap.h"
#include "engine/video.h"
#include "tests/harness/drawtest.h"

namespace {

// A grid of w by h tiles and the given layers, all tiles 0.
std::vector<int32_t> makegrid(int32_t w, int32_t h, int32_t layers) {
  std::vector<int32_t> grid(static_cast<size_t>(2 + (w * h * layers + 1) / 2), 0);
  grid[0] = w;
  grid[1] = h;
  return grid;
}

// Tile t of the test image: colour t + 1 with a blank top-left pixel.
uint8_t tilepixel(int32_t t, int32_t ix, int32_t iy) {
  return (ix == 0 && iy == 0) ? 0 : static_cast<uint8_t>(t + 1);
}

class TileMap : public DrawTest {
 protected:
  void SetUp() override {
    DrawTest::SetUp();
    tileset.tiles = newframe(20, 3200, true);
    for (int t = 0; t < 160; ++t)
      for (int iy = 0; iy < 20; ++iy)
        for (int ix = 0; ix < 20; ++ix) {
          const size_t at = static_cast<size_t>((t * 20 + iy) * 20 + ix);
          tileset.tiles->pixels[at] = tilepixel(t, ix, iy);
          tileset.tiles->mask[at] = tilepixel(t, ix, iy) ? 255 : 0;
        }
    tiles = makegrid(4, 3, 3);
    pass = makegrid(4, 3, 1);
    bindmaparrays(tiles, pass, 0, 0);
    setoutsidetile(-1);
  }
  void TearDown() override {
    unbindmaparrays();
    setoutsidetile(-1);
    destroyframe(tileset.tiles);
  }

  // The expected picture of one layer, pixel by pixel: view rows top..bottom.
  void reference(PagePicture& pic, int32_t sx, int32_t sy, int32_t layer, int32_t overhead, bool transparent,
                 int32_t top = 0, int32_t bottom = 199) {
    for (int py = top; py <= bottom; ++py)
      for (int px = 0; px < 320; ++px) {
        const int mx = px + sx, my = py + sy;
        const int tx = (mx >= 0 ? mx : mx - 19) / 20, ty = (my >= 0 ? my : my - 19) / 20;
        int t = maptileat(tx, ty, layer, overhead);
        if (t >= 160) t = animatedtile(t, 0, 0);
        if (t < 0) continue;
        const uint8_t c = tilepixel(t, ((mx % 20) + 20) % 20, ((my % 20) + 20) % 20);
        if (transparent && c == 0) continue;
        pic.set(px, py, c);
      }
  }

  TilesetSlot tileset;
  std::vector<int32_t> tiles, pass;
};

TEST_F(TileMap, TileBytesPackTwoToAnElement) {
  writemaptile(0, 0, 0, 0x1FF);  // stored as its low 8 bits
  writemaptile(1, 0, 0, 7);
  writemaptile(3, 2, 2, 9);  // byte 2 * 12 + 11 = 35: element 19, high byte
  writepassbyte(2, 1, 128);
  EXPECT_EQ(tiles[2], 0x07FF);
  EXPECT_EQ(tiles[19], 9 << 8);
  EXPECT_EQ(readmaptile(3, 2, 2), 9);
  EXPECT_EQ(readpassbyte(2, 1), 128);
  EXPECT_EQ(pass[2 + 3], 128);  // byte 6: element 5, low byte
}

TEST_F(TileMap, OutsideAndBadGridsReadZeroAndIgnoreWrites) {
  const auto before = tiles;
  writemaptile(4, 0, 0, 5);
  writemaptile(0, -1, 0, 5);
  writemaptile(0, 0, 3, 5);
  writepassbyte(-1, 0, 5);
  EXPECT_EQ(tiles, before);
  EXPECT_TRUE(logged("writemaptile: tile 4,0 layer 0 is outside the map; ignored"));
  EXPECT_TRUE(logged("writepassbyte: tile -1,0 is outside the map; ignored"));
  EXPECT_EQ(readmaptile(-1, 0, 0), 0);
  EXPECT_EQ(readmaptile(0, 0, -1), 0);
  EXPECT_EQ(readpassbyte(0, 3), 0);

  // A grid whose array is shorter than its size says: the missing tiles read 0.
  std::vector<int32_t> small = {10, 10, 0x0303};
  std::vector<int32_t> nopass = {};
  bindmaparrays(small, nopass, 0, 0);
  EXPECT_TRUE(logged("bindmaparrays: tile grid of 3 elements is too small for 10x10"));
  EXPECT_TRUE(logged("bindmaparrays: passability grid of 0 elements is too small"));
  EXPECT_EQ(readmaptile(1, 0, 0), 3);
  EXPECT_EQ(readmaptile(9, 9, 2), 0);
  writemaptile(9, 9, 2, 1);
  EXPECT_EQ(small.size(), 3u);
  EXPECT_EQ(maptileat(5, 5, 0, 2), -1);

  // Negative sizes bind as an empty map; wrapping an empty map gives nothing.
  std::vector<int32_t> bad = {-4, 3, 0, 0};
  bindmaparrays(bad, bad, 0, 0);
  EXPECT_EQ(mapwidth(), 0);
  EXPECT_EQ(maptileat(-7, 3, 0, 0), -1);
  drawmaplayer(-13, 7, 0, 0, &tileset, 1, 0);
  EXPECT_TRUE(matches(1, PagePicture{}, "emptymap"));
}

TEST_F(TileMap, TileAtPositionTable) {
  // Layer 0: tile values 10 * y + x + 1; (1, 1) is overhead; layer 2 has 0 and 6.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) writemaptile(x, y, 0, 10 * y + x + 1);
  writemaptile(2, 0, 2, 6);
  writepassbyte(1, 1, 128 | 3);
  struct Case {
    int32_t outside, x, y, layer, overhead, expected;
  };
  const Case cases[] = {
      {-1, -1, 0, 0, 0, 4},    // wraps to (3, 0)
      {-1, 4, 3, 0, 0, 1},     // wraps to (0, 0)
      {-1, -9, -4, 0, 0, 24},  // (-9 mod 4, -4 mod 3) = (3, 2)
      {5, -1, 0, 0, 0, 5},     // the outside tile on layer 0
      {5, -1, 0, 0, 1, 5},
      {5, -1, 0, 0, 2, -1},
      {5, 4, 0, 1, 0, -1},     // no outside tile on upper layers
      {5, 0, 0, 2, 0, -1},     // tile 0 on layer 2 is empty
      {5, 2, 0, 2, 0, 6},
      {5, 0, 0, 0, 0, 1},
      {5, 1, 1, 0, 2, 12},     // overhead pass: only the marked tile
      {5, 0, 1, 0, 2, -1},
      {5, 1, 1, 0, 1, -1},     // under pass: all but the marked tile
      {5, 0, 1, 0, 1, 11},
      {5, 1, 1, 0, 0, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.outside << " (" << c.x << "," << c.y << ") layer " << c.layer
                                    << " overhead " << c.overhead);
    setoutsidetile(c.outside);
    EXPECT_EQ(maptileat(c.x, c.y, c.layer, c.overhead), c.expected);
  }
}

TEST_F(TileMap, AnimatedTilesTable) {
  struct Case {
    int32_t t, offset1, offset2, expected;
  };
  const Case cases[] = {
      {160, 103, 0, 103}, {207, 103, 0, 150}, {208, 0, 112, 112}, {170, 45, 0, 55},
      {208, 0, 170, 10},  {159, 50, 50, 159}, {160, -200, 0, 120}, {255, 0, -7, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t);
    EXPECT_EQ(animatedtile(c.t, c.offset1, c.offset2), c.expected);
  }
  // The drawing takes the offsets from the layer's tile set: first tile + offset.
  tileset.tastuf[0] = 100;
  tileset.anim[0].offset = 3;
  tileset.tastuf[20] = 112;
  writemaptile(0, 0, 0, 207);
  writemaptile(1, 0, 0, 208);
  setoutsidetile(0);
  drawmaplayer(0, 0, 0, 0, &tileset, 1, 0);
  EXPECT_EQ(px(1, 5, 5), 151);
  EXPECT_EQ(px(1, 25, 5), 113);
}

TEST_F(TileMap, LayersWithWrapOutsideTileAndOverhead) {
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) {
      writemaptile(x, y, 0, 10 * y + x + 1);
      writemaptile(x, y, 1, (x + y) % 2 ? 0 : 40 + x);
    }
  writepassbyte(2, 1, 128);
  writepassbyte(0, 0, 128);

  struct Case {
    const char* name;
    int32_t outside, sx, sy, top, bottom;
  };
  const Case cases[] = {
      {"wrap_scrolled", -1, -5, -7, 0, 0},
      {"wrap_far", -1, 1234, -567, 0, 0},
      {"outside_tile", 33, -5, -45, 0, 0},
      {"view_rows", 33, 17, 3, 20, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setoutsidetile(c.outside);
    bindmaparrays(tiles, pass, c.top, c.bottom);
    page_at(1)->pixels.fill(250);
    // Under the walkers: layer 0 and layer 1 without overhead tiles; over them
    // the overhead tiles of both.
    drawmaplayer(c.sx, c.sy, 0, 1, &tileset, 1, 0);
    drawmaplayer(c.sx, c.sy, 1, 1, &tileset, 1, 1);
    drawmaplayer(c.sx, c.sy, 0, 2, &tileset, 1, 1);
    drawmaplayer(c.sx, c.sy, 1, 2, &tileset, 1, 1);
    PagePicture expected;
    expected.fill(250);
    const int32_t last = 199 - c.bottom;
    reference(expected, c.sx, c.sy, 0, 1, false, c.top, last);
    reference(expected, c.sx, c.sy, 1, 1, true, c.top, last);
    reference(expected, c.sx, c.sy, 0, 2, true, c.top, last);
    reference(expected, c.sx, c.sy, 1, 2, true, c.top, last);
    EXPECT_TRUE(matches(1, expected, std::string("layers_") + c.name));
    const ClipRect clip = getclip();
    EXPECT_EQ(clip.top, 0);
    EXPECT_EQ(clip.bottom, 199);
  }
  EXPECT_EQ(px(1, 4, 19), 250);  // above the view rows of the last case
}

TEST_F(TileMap, ScrollMinusFiveStartsWithTheOutsideColumn) {
  setoutsidetile(7);
  drawmaplayer(-5, 0, 0, 0, &tileset, 1, 0);
  // Pixels 0..4 belong to the outside tile's columns 15..19, pixel 5 to map tile (0, 0).
  EXPECT_EQ(px(1, 0, 1), 8);
  EXPECT_EQ(px(1, 4, 1), 8);
  EXPECT_EQ(px(1, 5, 0), 0);  // tile 0's blank corner
  EXPECT_EQ(px(1, 6, 0), 1);
}

}  // namespace
