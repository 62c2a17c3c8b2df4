// Pages, the master palette and its fades, presentation and the fps text, and
// the engine's start and stop, on the scripted platform.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/display.h"
#include "engine/input.h"
#include "engine/video.h"
#include "tests/harness/logcheck.h"
#include "tests/harness/scripted_platform.h"

namespace {

// Installing the scripted platform also starts the engine, so a test finds the standing pages and
// the window ready. The fixture object is built anew for each test, and with it the platform's
// counters and queued keys.
class VideoTest : public ::testing::Test {
 protected:
  void SetUp() override { sp.install(); }
  ScriptedPlatform sp;
};

TEST_F(VideoTest, StartupGivesFourZeroedStandingPagesAndStopFreesAll) {
  for (int slot = 0; slot < PAGE_SLOTS; ++slot) {
    if (slot < STANDING_PAGES) {
      ASSERT_NE(pagetable[slot], nullptr) << slot;
      for (uint8_t b : pagetable[slot]->pixels) ASSERT_EQ(b, 0);
    } else {
      EXPECT_EQ(pagetable[slot], nullptr) << slot;
    }
  }
  EXPECT_EQ(sp.windows_opened(), 1);
  EXPECT_FALSE(sp.cursor_visible());
  EXPECT_TRUE(engine_running());
  // The standing pages hold slots 0 to 3, so the first temporary page is slot 4.
  EXPECT_EQ(newtemppage(), 4);
  engine_shutdown();
  for (VideoPage* page : pagetable) EXPECT_EQ(page, nullptr);
  EXPECT_FALSE(engine_running());
  EXPECT_EQ(sp.shutdowns(), 1);
}

TEST_F(VideoTest, ThreeTemporaryPagesThenTheFatalScreen) {
  EXPECT_EQ(newtemppage(), 4);
  EXPECT_EQ(newtemppage(), 5);
  EXPECT_EQ(newtemppage(), 6);
  size_t mark = debuglog_mark();
  // The key has to be queued before the call, because newtemppage does not return until the fatal
  // screen has been left.
  sp.tap(SC_SPACE, sp.next_tick() + 1);  // continue past the fatal screen
  EXPECT_EQ(newtemppage(), -1);
  EXPECT_TRUE(logged_since(mark, "fatal error:Max number of temp video pages exceeded"));
  EXPECT_GE(sp.frame_count(), 1);
  // Slots 4 and 6 are still taken, so the next request can only be met by the slot just released.
  releasetemppage(5);
  EXPECT_EQ(newtemppage(), 5);
}

TEST_F(VideoTest, ReleasingRefusesStandingEmptyAndOutOfRangeSlots) {
  // 0 and 3 are standing pages, 4 is a temporary slot with nothing in it, and 7 lies just past the
  // last temporary slot, 6. The large and negative values must be refused before they are used as
  // an index.
  for (int32_t page : {0, 3, 4, 7, -1, 1000000}) {
    SCOPED_TRACE(page);
    size_t mark = debuglog_mark();
    releasetemppage(page);
    EXPECT_TRUE(logged_since(mark, "Tried to free unallocated page " + std::to_string(page)));
  }
  for (int slot = 0; slot < STANDING_PAGES; ++slot) EXPECT_NE(pagetable[slot], nullptr);

  int32_t temp = newtemppage();
  pagefillrows(temp, 9, 0, 0);
  // Filling a page makes it the current one. Releasing the current page has to fall back to page
  // 0, or currentpage would go on naming an empty slot.
  EXPECT_EQ(currentpage, temp);
  releasetemppage(temp);
  EXPECT_EQ(pagetable[temp], nullptr);
  EXPECT_EQ(currentpage, 0);
}

TEST_F(VideoTest, PrimitivesGivenAnEmptyPageDoNothingAndLog) {
  size_t mark = debuglog_mark();
  pagefillrows(5, 1, 0, 199);
  pagecopyrows(0, 6, 0, 0, 199);
  presentpage(-3);
  EXPECT_EQ(sp.frame_count(), 0);
  EXPECT_EQ(currentpage, 0);
  // Three calls were refused, and each must have moved the log on by at least one.
  EXPECT_GE(debuglog_mark(), mark + 3);
  EXPECT_EQ(page_at(7), nullptr);
}

TEST_F(VideoTest, PagecopyrowsClampsAndCopiesOverlappingRows) {
  struct Case {
    int32_t srctop, dsttop, dstbottom;
    int32_t firstrow, rows, shift;  // rows firstrow.. firstrow+rows-1 hold row - shift
  };
  // In the third case the source top -50 becomes 0 and the destination starts at row 150, which
  // leaves room for 50 rows. Rows 150 to 199 then hold source rows 0 to 49, a shift of 150.
  const Case cases[] = {
      {0, 10, 199, 10, 190, 10},           // down by 10 within one page
      {10, 0, 199, 0, 190, -10},           // up by 10
      {-50, 150, 1000000, 150, 50, 150},   // tops clamped, count clamped
      {0, 0, -5, 0, 0, 0},                 // bottom above top: nothing
      {0, 0, 2147483647, 0, 200, 0},       // no overflow in the count
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.srctop << " " << c.dsttop << " " << c.dstbottom);
    // Each row is filled with its own number, so a pixel tells which source row it came from. The
    // page is refilled for each case because the copy before it has overwritten some rows.
    for (int y = 0; y < PAGE_HEIGHT; ++y) pagefillrows(1, y, y, y);
    pagecopyrows(1, 1, c.srctop, c.dsttop, c.dstbottom);
    for (int y = 0; y < PAGE_HEIGHT; ++y) {
      bool copied = y >= c.firstrow && y < c.firstrow + c.rows;
      int expected = copied ? y - c.shift : y;
      ASSERT_EQ(pagetable[1]->pixels[static_cast<size_t>(y * PAGE_WIDTH)], expected) << "row " << y;
      // Column 319 is checked as well as column 0, to show that a row is copied over its full
      // width.
      ASSERT_EQ(pagetable[1]->pixels[static_cast<size_t>(y * PAGE_WIDTH + 319)], expected) << "row " << y;
    }
  }
  // The fills above left page 1 current, so a different page is chosen here to make a change
  // noticeable.
  currentpage = 2;
  pagecopyrows(1, 0, 0, 0, 199);
  EXPECT_EQ(currentpage, 2);  // copying leaves the current page alone
}

TEST_F(VideoTest, PagefillrowsClampsAndTakesUiColourZeroForMinusOne) {
  uicolors[0] = 77;
  pagefillrows(2, 3, 0, 199);
  pagefillrows(2, -1, 150, 120);  // bottom clamped up to the top: row 150 only
  for (int y = 0; y < PAGE_HEIGHT; ++y) {
    ASSERT_EQ(pagetable[2]->pixels[static_cast<size_t>(y * PAGE_WIDTH + 5)], y == 150 ? 77 : 3) << y;
  }
  EXPECT_EQ(currentpage, 2);
  pagefillrows(2, 8, -100, 1000);
  for (uint8_t b : pagetable[2]->pixels) ASSERT_EQ(b, 8);
}

TEST_F(VideoTest, OnlyTheLastPaletteSetBeforeAPresentIsApplied) {
  MasterPalette first{}, second{};
  first[1] = PalEntry{10, 20, 30, 0};
  second[1] = PalEntry{40, 50, 60, 0};
  int sets = sp.palette_sets();
  // setmasterpal only leaves a palette pending and presentpage hands it to the window, so the
  // second call replaces the first before it is ever shown.
  setmasterpal(first);
  setmasterpal(second);
  EXPECT_EQ(sp.palette_sets(), sets);  // nothing until the next present
  presentpage(0);
  EXPECT_EQ(sp.palette_sets(), sets + 1);
  // PalEntry lists blue, green, red. 40, 50, 60 are 0x28, 0x32, 0x3C, packed as 0xFF, red, green,
  // blue.
  EXPECT_EQ(sp.window_palette()[1], 0xFF3C3228u);
  EXPECT_EQ(sp.last_frame().colours[1], 0xFF3C3228u);
  presentpage(0);
  // With nothing pending, a present does not set the palette again.
  EXPECT_EQ(sp.palette_sets(), sets + 1);
}

TEST_F(VideoTest, FadesEndExactlyOnTheirTargetAfter32Steps) {
  MasterPalette bright{};
  // Blue rises with the index, green falls and red stays at 255, so the fade is tried from each
  // starting value a channel can have.
  for (int i = 0; i < 256; ++i) {
    bright[static_cast<size_t>(i)] = PalEntry{static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), 255, 0};
  }
  setmasterpal(bright);
  int sets = sp.palette_sets();
  double start = sp.now();
  fadetorgb(0, 0, 0);
  EXPECT_EQ(sp.palette_sets(), sets + 33);  // the pending palette, then 32 steps
  // A fade step lasts 15 ms, so 32 steps take 0.48 seconds of the platform's clock.
  EXPECT_NEAR(sp.now() - start, 32 * 0.015, 1e-9);
  // Blue starts at 255 in every entry: 32 steps of 8 take it exactly to 0.
  for (const PalEntry& e : masterpal) {
    ASSERT_EQ(e.r, 0);
    ASSERT_EQ(e.g, 0);
    ASSERT_EQ(e.b, 0);
  }
  for (uint32_t c : sp.window_palette()) ASSERT_EQ(c, 0xFF000000u);

  // The fade back starts from black, so it has to climb as far as 255, again within 32 steps of at
  // most 8.
  fadetomasterpal(bright);
  for (int i = 0; i < 256; ++i) {
    ASSERT_EQ(masterpal[static_cast<size_t>(i)].b, i) << i;
    ASSERT_EQ(masterpal[static_cast<size_t>(i)].g, 255 - i) << i;
    ASSERT_EQ(masterpal[static_cast<size_t>(i)].r, 255) << i;
  }

  // A step moves each channel by at most 8; targets past a byte are clamped.
  MasterPalette grey{};
  grey.fill(PalEntry{100, 100, 100, 0});
  setmasterpal(grey);
  // Red aims at 1000 and is held to 255, green aims at -40 and is held to 0. Blue has only 4 to
  // go, less than a full step, and must stop on 104 instead of passing it.
  fadetorgb(1000, -40, 104);
  EXPECT_EQ(masterpal[7].r, 255);
  EXPECT_EQ(masterpal[7].g, 0);
  EXPECT_EQ(masterpal[7].b, 104);
}

TEST_F(VideoTest, FpsTextAppearsAfterTheFirstSecondOnlyWhileShown) {
  // Looks for anything but colour 0 in the bottom right corner, from x 250 and y 188 on. This
  // works only if the page was filled with 0 before it was presented.
  auto region_changed = [&] {
    const CapturedFrame& f = sp.last_frame();
    for (int y = 188; y < PAGE_HEIGHT; ++y) {
      for (int x = 250; x < PAGE_WIDTH; ++x) {
        if (f.at(x, y) != 0) return true;
      }
    }
    return false;
  };
  toggle_fps_display();
  EXPECT_TRUE(fps_display_shown());
  // Ten presents over half a second: no text yet.
  for (int i = 0; i < 10; ++i) {
    // The text is drawn into the page, so without this fill an earlier text would still be there
    // at the next check.
    pagefillrows(0, 0, 0, 199);
    presentpage(0);
    sp.advance_ms(50);
    EXPECT_FALSE(region_changed()) << i;
  }
  // Past one second: the text is drawn on the presented page itself.
  sp.advance_ms(600);
  pagefillrows(0, 0, 0, 199);
  presentpage(0);
  EXPECT_TRUE(region_changed());
  // Hidden again (Ctrl + grave): later pages stay clean.
  sp.hold(SC_CTRL, sp.next_tick(), sp.next_tick());
  sp.tap(SC_GRAVE, sp.next_tick());
  snapshotkeys();
  EXPECT_FALSE(fps_display_shown());
  pagefillrows(0, 0, 0, 199);
  presentpage(0);
  EXPECT_FALSE(region_changed());
}

TEST_F(VideoTest, BuiltinColours) {
  MasterPalette pal;
  builtin_master_palette(pal);
  EXPECT_EQ(colours_of(pal)[0], 0xFF000000u);
  EXPECT_EQ(colours_of(pal)[1], 0xFF232222u);
  EXPECT_EQ(colours_of(pal)[2], 0xFF312F2Bu);
  EXPECT_EQ(colours_of(pal)[255], 0xFFEEF9FFu);
  UiColorSet set;
  // No entry may keep the -1, so the zeros expected at 48 and 62 show that those entries were
  // really written.
  set.fill(-1);
  default_ui_colors_builtin(set);
  EXPECT_EQ(set[1], 144);
  EXPECT_EQ(set[13], 240);
  EXPECT_EQ(set[47], 160);
  EXPECT_EQ(set[48], 0);
  EXPECT_EQ(set[62], 0);
}

}  // namespace
