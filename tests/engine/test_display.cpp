// The graphics back-end on the scripted platform: window sizes and letterbox,
// the scaled picture, the smoothing filter, the mouse round trip, joysticks and
// the palette across a window-mode switch.
#include <gtest/gtest.h>

#include "engine/display.h"
#include "engine/input.h"
#include "engine/video.h"
#include "tests/harness/scripted_platform.h"

namespace {

class DisplayTest : public ::testing::Test {
 protected:
  // Options are taken only before the window opens.
  void start(int zoom, int depth, int border, int smooth = 0) {
    sp.install(false);
    display_setoption("zoom", zoom);
    display_setoption("depth", depth);
    display_setoption("border", border);
    display_setoption("smooth", smooth);
    engine_startup();
  }
  // A page whose every pixel differs from its right and lower neighbours.
  void fill_pattern(int32_t page) {
    VideoPage* p = page_at(page);
    for (int y = 0; y < PAGE_HEIGHT; ++y) {
      for (int x = 0; x < PAGE_WIDTH; ++x) p->pixels[static_cast<size_t>(y * PAGE_WIDTH + x)] = static_cast<uint8_t>((x * 7 + y * 13) & 255);
    }
  }
  ScriptedPlatform sp;
};

TEST_F(DisplayTest, WindowSizeAndLetterboxFollowTheOptions) {
  struct Case {
    int zoom, depth, border;
    int width, height, letterbox;
  };
  const Case cases[] = {
      {1, 8, 0, 320, 200, 0},   {1, 8, 1, 320, 220, 10},  {1, 32, 0, 320, 240, 10},
      {1, 24, 1, 320, 240, 10}, {2, 8, 0, 640, 400, 0},   {2, 32, 1, 640, 440, 20},
      {3, 8, 1, 960, 600, 0},   {3, 32, 0, 960, 600, 0},
      {5, 16, 0, 640, 400, 0},  // unknown zoom gives 2, unknown depth 8
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "zoom " << c.zoom << " depth " << c.depth << " border " << c.border);
    start(c.zoom, c.depth, c.border);
    EXPECT_EQ(sp.window_width(), c.width);
    EXPECT_EQ(sp.window_height(), c.height);
    EXPECT_EQ(display.letterbox, c.letterbox);
    EXPECT_EQ(sp.window_depth(), c.depth == 16 ? 8 : c.depth);
    EXPECT_FALSE(sp.window_fullscreen());
  }
  // Once the window is open the options are ignored.
  EXPECT_EQ(display_setoption("zoom", 1), 0);
  EXPECT_EQ(display.zoom, 2);
  EXPECT_EQ(display.width, 640);
}

TEST_F(DisplayTest, PresentedWindowIsThePageScaledBelowTheLetterbox) {
  struct Case {
    int zoom, depth, border;
  };
  const Case cases[] = {{1, 8, 0}, {2, 8, 1}, {3, 8, 0}, {1, 32, 0}, {2, 32, 1}, {3, 24, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "zoom " << c.zoom << " depth " << c.depth << " border " << c.border);
    start(c.zoom, c.depth, c.border);
    MasterPalette pal;
    builtin_master_palette(pal);
    setmasterpal(pal);
    fill_pattern(1);
    presentpage(1);
    std::array<uint32_t, 256> colours = colours_of(pal);
    int lb = display.letterbox;
    int mismatches = 0;
    for (int y = 0; y < sp.window_height() && mismatches < 5; ++y) {
      for (int x = 0; x < sp.window_width() && mismatches < 5; ++x) {
        uint32_t expected = c.depth == 8 ? 0 : 0xFF000000u;  // the letterbox bands
        int py = y - lb;
        if (py >= 0 && py < PAGE_HEIGHT * c.zoom) {
          uint8_t index = page_at(1)->pixels[static_cast<size_t>(py / c.zoom * PAGE_WIDTH + x / c.zoom)];
          expected = c.depth == 8 ? index : colours[index];
        }
        if (sp.window_pixel(x, y) != expected) {
          ++mismatches;
          ADD_FAILURE() << "window (" << x << ", " << y << "): " << sp.window_pixel(x, y) << " instead of " << expected;
        }
      }
    }
    if (mismatches) write_window_bmp("scaled_window.bmp", sp);
    EXPECT_EQ(sp.shows(), 1);
  }
}

TEST_F(DisplayTest, SmoothingFillsStaircaseCornersOnOddRowsAtZoom2) {
  // A one-pixel staircase of colour 5 going down-left: page (40 - k, 10 + k).
  auto draw_staircase = [](int32_t page) {
    pagefillrows(page, 0, 0, 199);
    for (int k = 0; k < 20; ++k) page_at(page)->pixels[static_cast<size_t>((10 + k) * PAGE_WIDTH + 40 - k)] = 5;
  };
  start(2, 8, 0, 0);
  draw_staircase(1);
  presentpage(1);
  std::vector<uint32_t> plain;
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 640; ++x) plain.push_back(sp.window_pixel(x, y));

  start(2, 8, 0, 1);
  draw_staircase(1);
  presentpage(1);
  int changed = 0;
  for (int y = 0; y < 400; ++y) {
    for (int x = 0; x < 640; ++x) {
      uint32_t before = plain[static_cast<size_t>(y * 640 + x)];
      if (sp.window_pixel(x, y) == before) continue;
      ++changed;
      EXPECT_EQ(y % 2, 1) << "even row " << y << " changed at x " << x;
    }
  }
  EXPECT_GT(changed, 0);
  // The corner left of each step's lower row is filled: step k's block covers
  // window columns 2(40-k)..+1 and rows 2(10+k)..+1.
  for (int k = 0; k < 19; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(sp.window_pixel(2 * (40 - k) - 1, 2 * (10 + k) + 1), 5u);
  }

  // The same rule on 32-bit values gives the same picture through the table.
  std::vector<uint32_t> smooth8;
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 640; ++x) smooth8.push_back(sp.window_pixel(x, y));
  start(2, 32, 0, 1);
  setmasterpal(masterpal);
  draw_staircase(1);
  presentpage(1);
  for (int y = 0; y < 400; ++y) {
    for (int x = 0; x < 640; ++x) {
      ASSERT_EQ(sp.window_pixel(x, y), display_colourtable[smooth8[static_cast<size_t>(y * 640 + x)]]) << x << ", " << y;
    }
  }
}

TEST_F(DisplayTest, SmoothingAtZoom3RunsEveryRowAndSeesTheRowAboveSmoothed) {
  start(3, 8, 0, 1);
  // Two diagonal neighbours of colour 9 on 0.
  pagefillrows(1, 0, 0, 199);
  page_at(1)->pixels[10 * PAGE_WIDTH + 11] = 9;
  page_at(1)->pixels[11 * PAGE_WIDTH + 10] = 9;
  presentpage(1);
  // Rows 0 and the last are never touched; the top row of the picture stays.
  for (int x = 0; x < 960; ++x) EXPECT_EQ(sp.window_pixel(x, 0), 0u);
  // Window row 32 (page row 10, last of its block) at column 32 (left of the
  // upper block): above-right (33, 31) is 9 and below-left (31, 33) is 9.
  EXPECT_EQ(sp.window_pixel(32, 32), 9u);
  // Row 31 is smoothed too (zoom 3 steps by one row): (32, 31) has
  // above-right (33, 30) = 9 and below-left (31, 32) = 0, above-left (31, 30)
  // = 0 and below-right (33, 32) = 9: neither pair agrees, it stays 0.
  EXPECT_EQ(sp.window_pixel(32, 31), 0u);
}

TEST_F(DisplayTest, WarpmouseAndReadmouseRoundTrip) {
  struct Case {
    int zoom, border;
    int wx, wy;
  };
  const Case cases[] = {{2, 1, 20, 40}, {2, 0, 20, 20}, {1, 1, 10, 20}, {3, 1, 30, 30}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "zoom " << c.zoom << " border " << c.border);
    start(c.zoom, 8, c.border);
    display_warpmouse(10, 10);
    EXPECT_EQ(sp.mouse_window_x(), c.wx);
    EXPECT_EQ(sp.mouse_window_y(), c.wy);
    int32_t x = -1, y = -1, wheel = -1, buttons = -1;
    display_readmouse(x, y, wheel, buttons);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 10);
    // Outside the window: the last reading stands.
    sp.mouse_outside(sp.next_tick());
    snapshotkeys();
    display_readmouse(x, y, wheel, buttons);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 10);
  }
}

TEST_F(DisplayTest, JoystickAxesAndButtons) {
  start(2, 8, 0);
  sp.joystick(0, 1, -1.0, 0.555, 0b10);
  snapshotkeys();
  int32_t state[4] = {7, 7, 7, 7};
  EXPECT_EQ(display_readjoystick(state, 0), 0);  // no joystick 0: unchanged
  EXPECT_EQ(state[0], 7);
  EXPECT_EQ(display_readjoystick(state, 1), 1);
  EXPECT_EQ(state[0], -100);
  EXPECT_EQ(state[1], 55);
  EXPECT_EQ(state[2], -1);  // button 1 up
  EXPECT_EQ(state[3], 0);   // button 2 pressed
  EXPECT_EQ(readjoystick(state, 7), 0);
  int32_t buttons = 0, x = 0, y = 0;
  EXPECT_EQ(display_readjoybuttons(1, buttons, x, y), 1);
  EXPECT_EQ(buttons, 2);
  EXPECT_EQ(x, -100);
}

TEST_F(DisplayTest, PaletteSurvivesTwoWindowModeSwitches) {
  start(2, 8, 0);
  MasterPalette pal;
  builtin_master_palette(pal);
  setmasterpal(pal);
  presentpage(0);
  std::array<uint32_t, 256> before = sp.window_palette();
  EXPECT_EQ(before, colours_of(pal));
  display_togglewindowed();
  EXPECT_TRUE(sp.window_fullscreen());
  EXPECT_EQ(sp.window_palette(), before);
  display_togglewindowed();
  EXPECT_FALSE(sp.window_fullscreen());
  EXPECT_EQ(sp.window_palette(), before);
  EXPECT_EQ(sp.windows_opened(), 3);
  display_setwindowed(5);  // already windowed: nothing happens
  EXPECT_EQ(sp.windows_opened(), 3);
}

}  // namespace
