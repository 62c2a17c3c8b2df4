// Boxes: styles, fills, edges and the sixteen border pieces.
#include <gtest/gtest.h>

#include "engine/boxes.h"
#include "engine/draw.h"
#include "engine/video.h"
#include "tests/harness/drawtest.h"

namespace {

// Border sprite n: piece k is a solid 16 by 16 square of colour 60 + n * 12 + k.
uint8_t piececolour(int n, int k) { return static_cast<uint8_t>(60 + n * 12 + k); }

void testborders(int32_t n, SpriteFrame*& frames, SpritePalette*& palette) {
  frames = new SpriteFrame[16];
  frames[0].framecount = 16;
  for (int k = 0; k < 16; ++k) {
    frames[k].w = 16;
    frames[k].h = 16;
    frames[k].pixels.assign(256, piececolour(n, k));
    frames[k].mask.assign(256, 255);
  }
  palette = nullptr;
}

class Boxes : public DrawTest {
 protected:
  void SetUp() override {
    DrawTest::SetUp();
    for (int s = 0; s < 15; ++s) {
      uicolors[static_cast<size_t>(18 + 2 * s)] = 20 + s;
      uicolors[static_cast<size_t>(19 + 2 * s)] = 40 + s;
      uicolors[static_cast<size_t>(48 + s)] = 0;
    }
    set_box_border_loader(testborders);
    freeboxborders();
  }
  void TearDown() override {
    freeboxborders();
    set_box_border_loader(nullptr);
    default_ui_colors_builtin(uicolors);
  }
  // A plain box as expected: fill, then the one-pixel edge.
  static void plainbox(PagePicture& pic, int x, int y, int w, int h, int style) {
    pic.rect(x, y, w, h, static_cast<uint8_t>(20 + style));
    pic.rect(x, y, w, 1, static_cast<uint8_t>(40 + style));
    pic.rect(x, y + h - 1, w, 1, static_cast<uint8_t>(40 + style));
    pic.rect(x, y, 1, h, static_cast<uint8_t>(40 + style));
    pic.rect(x + w - 1, y, 1, h, static_cast<uint8_t>(40 + style));
  }
};

TEST_F(Boxes, CenterBoxUsesStyleMinusOne) {
  centerbox(160, 100, 100, 50, 1, 1);
  PagePicture expected;
  plainbox(expected, 110, 75, 100, 50, 0);
  EXPECT_TRUE(matches(1, expected, "centerbox"));
}

TEST_F(Boxes, AllFifteenStylesWithBorders) {
  // A 48 by 32 box shows a 4 by 3 grid of 16-pixel cells from (x - 8, y - 8):
  // corners, the pieces beside them drawn over the top and bottom repeats,
  // and pieces 5 and 6 drawn over the side repeat and pieces 9 and 10.
  const int grid[3][4] = {{0, 1, 3, 4}, {5, -1, -1, 6}, {11, 12, 14, 15}};
  for (int s = 0; s < 15; ++s) uicolors[static_cast<size_t>(48 + s)] = s + 1;
  PagePicture expected;
  for (int s = 0; s < 15; ++s) {
    const int x = 8 + 64 * (s % 5), y = 8 + 64 * (s / 5);
    edgeboxstyle(x, y, 48, 32, s, 1);
    plainbox(expected, x, y, 48, 32, s);
    for (int row = 0; row < 3; ++row)
      for (int col = 0; col < 4; ++col)
        if (grid[row][col] >= 0) expected.rect(x - 8 + 16 * col, y - 8 + 16 * row, 16, 16, piececolour(s, grid[row][col]));
  }
  EXPECT_TRUE(matches(1, expected, "boxstyles"));
  EXPECT_TRUE(boxborders_loaded);
}

TEST_F(Boxes, SmallBoxesGetOnlyCorners) {
  uicolors[48 + 2] = 4;  // style 2 uses border sprite 3
  edgeboxstyle(40, 40, 16, 16, 2, 1);
  edgeboxstyle(100, 40, 16, 16, 2, 1, 0, 1);  // no border
  PagePicture expected;
  plainbox(expected, 40, 40, 16, 16, 2);
  expected.rect(32, 32, 16, 16, piececolour(3, 0));
  expected.rect(48, 32, 16, 16, piececolour(3, 4));
  expected.rect(32, 48, 16, 16, piececolour(3, 11));
  expected.rect(48, 48, 16, 16, piececolour(3, 15));
  plainbox(expected, 100, 40, 16, 16, 2);
  EXPECT_TRUE(matches(1, expected, "smallbox"));
}

// A box far wider or taller than the page (a script may size a bordered
// rectangle so) shows what a box just past the page's edges shows: its border
// pieces step only across the page, so the frame takes no longer either.
TEST_F(Boxes, HugeBoxesShowWhatThePageHolds) {
  uicolors[48 + 2] = 3;  // style 2 uses border sprite 2
  struct Case {
    const char* what;
    int32_t x, y, w, h;      // the huge box
    int32_t rx, ry, rw, rh;  // a box of the same alignment just past the page
  };
  const Case cases[] = {
      {"widest", 10, 20, 2147483647, 30, 10, 20, 400, 30},
      {"wide from far left", -1600000000, 20, 2147483647, 30, -48, 20, 400, 30},
      {"tallest", 10, 20, 30, 2147483647, 10, 20, 30, 300},
      {"tall from far above", 10, -1600000000, 30, 2147483647, 10, -48, 30, 300},
      {"both", 10, 20, 2147483647, 2147483647, 10, 20, 400, 300},
      {"a hundred thousand wide", 10, 20, 100000, 30, 10, 20, 400, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    page_at(1)->pixels.fill(0);
    page_at(2)->pixels.fill(0);
    edgeboxstyle(c.x, c.y, c.w, c.h, 2, 1);
    edgeboxstyle(c.rx, c.ry, c.rw, c.rh, 2, 2);
    const auto colours = colours_of(masterpal);
    EXPECT_TRUE(page_matches(page(1), page(2), colours.data(), std::string("hugebox_") + c.what));
  }
}

TEST_F(Boxes, ZeroWidthDrawsOnlyTheLeftColumn) {
  edgeboxstyle(50, 50, 0, 10, 4, 1);
  PagePicture expected;
  expected.rect(50, 50, 1, 10, 44);
  EXPECT_TRUE(matches(1, expected, "zerowidth"));
}

TEST_F(Boxes, DitheredFillAndRoundedCentre) {
  centerbox_dithered(160, 100, 4, 4, 2, 1);
  // The 4 by 4 box at (158, 98): its inside keeps the dither of the bottom-up
  // rows, odd rows (101, 99) from the second column.
  PagePicture expected;
  plainbox(expected, 158, 98, 4, 4, 1);
  expected.set(159, 99, 21);
  expected.set(160, 99, 0);
  expected.set(159, 100, 0);
  expected.set(160, 100, 21);
  EXPECT_TRUE(matches(1, expected, "dithered"));

  // x = 100 - 5 / 2 = 97.5 goes to the even neighbour 98.
  page_at(1)->pixels.fill(0);
  centeredboxstyle(100, 100, 5, 4, 0, 1);
  PagePicture rounded;
  plainbox(rounded, 98, 98, 5, 4, 0);
  EXPECT_TRUE(matches(1, rounded, "rounded"));
}

TEST_F(Boxes, InvalidStylesAreLoggedAndDrawNothing) {
  centerbox(100, 100, 10, 10, 0, 1);
  EXPECT_TRUE(logged("edgeboxstyle: invalid boxstyle -1"));
  EXPECT_FALSE(logged("in centerbox"));
  centerbox(100, 100, 10, 10, 16, 1);
  EXPECT_TRUE(logged("Warning: invalid box style 16 in centerbox"));
  EXPECT_TRUE(logged("edgeboxstyle: invalid boxstyle 15"));
  drawborderbox(0, 0, 10, 10, 1, 2, 1, 0, 99);  // no border set: plain box
  PagePicture expected;
  expected.rect(0, 0, 10, 10, 2);
  expected.rect(1, 1, 8, 8, 1);
  EXPECT_TRUE(matches(1, expected, "invalidstyle"));
}

TEST_F(Boxes, FreedBordersFollowChangedColours) {
  uicolors[48] = 1;
  edgeboxstyle(20, 20, 16, 16, 0, 1);
  EXPECT_EQ(px(1, 12, 12), piececolour(0, 0));
  uicolors[48] = 0;
  freeboxborders();
  EXPECT_FALSE(boxborders_loaded);
  page_at(1)->pixels.fill(0);
  edgeboxstyle(20, 20, 16, 16, 0, 1);
  EXPECT_EQ(px(1, 12, 12), 0);
  EXPECT_EQ(boxborders[0].frames, nullptr);
}

TEST_F(Boxes, OutlineBoxBands) {
  outlinebox(10, 10, 10, 8, 7, 2, 1);
  PagePicture expected;
  expected.rect(10, 10, 10, 8, 7);
  expected.rect(12, 12, 6, 4, 0);
  EXPECT_TRUE(matches(1, expected, "outline"));
}

}  // namespace
