/*
 * Checks how menus turn into pixels: caption lookup, the rectangle and text positions computed for
 * a menu, the cursor and scroll limits, and the final drawing. The caption tests build small
 * binary lumps, load a game that carries them and compare the strings read back. The layout tests
 * work on menu records built in memory, with the expected coordinates worked out by hand for a 320
 * by 200 page. The drawing tests first fix the limits in an open-menu state, then draw on page 0
 * and count pixels of a given colour where a row or bar should be.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "engine/draw.h"
#include "engine/video.h"
#include "menus/menulayout.h"
#include "tests/harness/scripted_platform.h"
#include "tests/menus/menufixture.h"

namespace {

// A .stt lump: caption n at byte 11 n, a length byte then its characters.
std::string captions_lump(const std::vector<std::pair<int, std::string>>& captions, size_t length) {
  // Slots are 11 bytes apart, so a text of more than 10 characters spills into the next slot, and
  // a later entry in the list overwrites what it spilled. Bytes past the given length are dropped
  // while the length byte keeps the full count, which is how a caption cut off by the end of the
  // lump is made.
  std::string bytes(length, '\0');
  for (const auto& [index, text] : captions) {
    const size_t at = static_cast<size_t>(index) * 11;
    if (at < bytes.size()) bytes[at] = static_cast<char>(text.size());
    for (size_t i = 0; i < text.size() && at + 1 + i < bytes.size(); ++i) bytes[at + 1 + i] = text[i];
  }
  return bytes;
}

// A .tmn record: a length word, then one character per word.
std::string tag_names_lump(int tag, const std::string& name) {
  // A record is 42 bytes: the length word and room for 20 characters. Tag 5 starts at byte 210 of
  // a 252-byte lump. Only low bytes are written, and the high bytes stay zero from the fill.
  std::string bytes(static_cast<size_t>(tag + 1) * 42, '\0');
  const size_t at = static_cast<size_t>(tag) * 42;
  bytes[at] = static_cast<char>(name.size());
  for (size_t i = 0; i < name.size(); ++i) bytes[at + 2 + 2 * i] = name[i];
  return bytes;
}

class Captions : public MenuGameTest {};

TEST_F(Captions, TableOfCaptions) {
  fixture::GameSpec desc = fixture::default_game();
  // Caption 63 runs on into slot 64; caption 70 claims more characters than the lump holds.
  desc.raw_lumps = {{"fixture.stt", captions_lump({{60, "Stuff"}, {61, ""}, {63, "ABCDEFGHIJKL"}, {70, "xxxxxxxxxx"}},
                                                  70 * 11 + 6)},
                    {"fixture.tmn", tag_names_lump(5, "Door open")}};
  // Caption 70 starts at byte 770 and the lump is 776 bytes long, so 5 of its 10 claimed
  // characters exist. A limit of 10 wants more than that and gives the default, while a limit of 4
  // is met by the bytes present.
  use_game(desc);
  struct Case {
    int32_t index;
    const char* defaulttext;
    int32_t limit;
    std::string expected;
  } cases[] = {
      {60, "Items", 10, "Stuff"},
      {61, "Spells", 10, ""},  // an empty slot is not the default
      {63, "Equip", 10, "ABCDEFGHIJ"},
      {63, "Equip", 20, "ABCDEFGHIJKL"},
      {70, "Buy", 10, "Buy"},   // the lump ends inside the caption
      {70, "Buy", 4, "xxxx"},   // the cut caption fits
      {200, "Exit", 10, "Exit"},
      {-1, "Gold", 10, "Gold"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.index) + " limit " + std::to_string(c.limit));
    EXPECT_EQ(caption_text(c.index, c.defaulttext, c.limit), c.expected);
  }

  // Tags 0, 1 and -1 have fixed texts. For other tags the sign does not matter, so 5 and -5 share
  // one name, and a tag past the end of the lump gives an empty string.
  EXPECT_EQ(tag_condition_text(0), "");
  EXPECT_EQ(tag_condition_text(1), "Never");
  EXPECT_EQ(tag_condition_text(-1), "Always");
  EXPECT_EQ(tag_condition_text(5), "Door open");
  EXPECT_EQ(tag_condition_text(-5), "Door open");
  EXPECT_EQ(tag_condition_text(900), "");
}

TEST_F(Captions, GameWithoutCaptionsShowsTheDefaults) {
  use_game(fixture::default_game());
  EXPECT_EQ(caption_text(60, "Items", 10), "Items");
  EXPECT_EQ(caption_text(102, "Replace Old Data?", 20), "Replace Old Data?");

  // The captions are read again when the lump appears or changes.
  auto write = [&](const std::string& bytes) {
    // The stream is local to the lambda, so the bytes are flushed and the file is closed before
    // the next caption lookup. The two lumps written below also differ in length, 671 and 682
    // bytes.
    std::ofstream out(folder / "fixture.stt", std::ios::binary | std::ios::trunc);
    out << bytes;
  };
  write(captions_lump({{60, "Bag"}}, 61 * 11));
  EXPECT_EQ(caption_text(60, "Items", 10), "Bag");
  write(captions_lump({{60, "Sack"}}, 62 * 11));
  EXPECT_EQ(caption_text(60, "Items", 10), "Sack");
}

MenuRecord menu_of(int items, const std::string& caption = "ab") {
  MenuRecord menu;
  for (int i = 0; i < items; ++i) append_menu_item(menu, caption, 0, 0);
  return menu;
}

// Characters are 8 pixels wide and rows 10 high, with 8 pixels of margin on each side plus the
// border. One "ab" item gives 2 * 8 + 16 = 32 by 26, centred at x (320 - 32) / 2 = 144. With an
// anchor, the offset counts from the screen centre: the right edge at 160 + 100 = 260 puts x at
// 228. The wide menu would need 38 * 8 + 16 + 40 = 360 pixels and is held to 320.
TEST(MenuLayout, RectangleFromItemsAndPlacement) {
  struct Case {
    const char* name;
    MenuRecord menu;
    int32_t x, y, w, h;
  };
  auto with = [](MenuRecord m, auto change) {
    change(m);
    return m;
  };
  const Case cases[] = {
      {"min chars 14", with(menu_of(2), [](MenuRecord& m) { m.minchars = 14; }), 96, 82, 128, 36},
      {"maxrows 3", with(menu_of(6), [](MenuRecord& m) { m.maxrows = 3; }), 144, 77, 32, 46},
      {"right edge at 260", with(menu_of(1), [](MenuRecord& m) { m.anchorx = 1; m.offsetx = 100; }), 228, 87, 32, 26},
      {"bottom edge", with(menu_of(1), [](MenuRecord& m) { m.anchory = 1; m.offsety = -10; }), 144, 64, 32, 26},
      {"left edge", with(menu_of(1), [](MenuRecord& m) { m.anchorx = 2; m.offsetx = -10; }), 150, 87, 32, 26},
      {"border 4", with(menu_of(1), [](MenuRecord& m) { m.border = 4; }), 140, 83, 40, 34},
      {"wide captions", with(menu_of(1, std::string(38, 'w')), [](MenuRecord& m) { m.border = 20; }), 0, 67, 320, 66},
      {"hidden rows", with(menu_of(3), [](MenuRecord& m) { m.items[1].disabled = m.items[1].hide_if_disabled = -1; }),
       144, 82, 32, 36},
  };
  // Each case is copied because layout_menu writes the rectangle into the menu it is given.
  for (Case c : cases) {
    SCOPED_TRACE(c.name);
    layout_menu(c.menu);
    EXPECT_EQ(c.menu.rectx, c.x);
    EXPECT_EQ(c.menu.recty, c.y);
    EXPECT_EQ(c.menu.rectw, c.w);
    EXPECT_EQ(c.menu.recth, c.h);
  }
}

// The caption is 64 pixels wide. A cut to 5 characters keeps the start when left-aligned but the
// end when right-aligned, and maxchars 0 means no cut.
TEST(MenuLayout, TextPositionAndCutByAlignment) {
  struct Case {
    int32_t align;
    int32_t maxchars;
    std::string shown;
    int32_t x;
  } cases[] = {
      {-1, 0, "Abcdefgh", 108},
      {-1, 5, "Abcde", 108},
      {1, 5, "defgh", 100 + 96 - 8 - 40},
      {0, 0, "Abcdefgh", 100 + 48 - 32},
      {7, 0, "Abcdefgh", 108},  // an alignment without a meaning is left-aligned
      {-40000, 0, "Abcdefgh", 108},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.align);
    MenuRecord menu = menu_of(1, "Abcdefgh");
    menu.textalign = c.align;
    menu.maxchars = c.maxchars;
    // The rectangle is set by hand, so the expected positions do not depend on layout_menu.
    menu.rectx = 100;
    menu.recty = 50;
    menu.rectw = 96;
    const std::string caption = menu_item_caption(menu.items[0], menu);
    EXPECT_EQ(caption, c.shown);
    int32_t x = 0, y = 0;
    // The row only sets the height, so row 2 is accepted for a menu of one item.
    menu_item_text_pos(menu, 2, caption, x, y);
    EXPECT_EQ(x, c.x);
    EXPECT_EQ(y, 50 + 8 + 20);
  }
}

// size is one less than the rows shown, and last is the index of the last visible item. With 6
// items and 3 rows, last is 5 and size 2, so the cursor is pulled from 9 to 5 and top to 5 - 2 =
// 3.
TEST(MenuLayout, StateLimitsFollowTheVisibleItems) {
  MenuRecord menu = menu_of(6);
  menu.maxrows = 3;
  OpenMenuState state;
  state.pt = 9;
  state.top = 9;
  update_menu_state_limits(state, menu);
  EXPECT_EQ(state.last, 5);
  EXPECT_EQ(state.size, 2);
  EXPECT_EQ(state.pt, 5);
  EXPECT_EQ(state.top, 3);

  MenuRecord empty;
  empty.maxrows = -3;  // a damaged record: no row limit
  update_menu_state_limits(state, empty);
  EXPECT_EQ(state.last, -1);
  EXPECT_EQ(state.size, 20);
  EXPECT_EQ(state.pt, 0);
  EXPECT_EQ(state.top, 0);
}

class MenuDrawing : public ::testing::Test {
 protected:
  void SetUp() override {
    sp.install();
    page_at(0)->pixels.fill(0);
    // Each interface colour gets its own value, so a pixel tells which entry it was drawn with,
    // and none equals the cleared background of 0.
    for (int32_t i = 0; i < UI_COLOR_COUNT; ++i) uicolors[i] = 150 + i;
  }
  // Pixels of a colour in the rectangle.
  static int count(int x, int y, int w, int h, int colour) {
    int n = 0;
    for (int row = y; row < y + h; ++row)
      for (int col = x; col < x + w; ++col) n += readpixel(col, row, 0) == colour ? 1 : 0;
    return n;
  }
  ScriptedPlatform sp;
};

TEST_F(MenuDrawing, ScrolledMenuWithADisabledCursorRow) {
  MenuRecord menu = menu_of(6);
  menu.maxrows = 3;
  menu.items[4].disabled = -1;
  OpenMenuState state;
  update_menu_state_limits(state, menu);
  // Cursor and top are set after the limits are computed. Items 3, 4 and 5 are then on the page,
  // with the cursor on the middle row.
  state.active = -1;
  state.pt = 4;
  state.top = 3;
  draw_open_menu(menu, state, 0);
  // 32 by 46 at (144, 77); rows at y 85, 95 and 105 from x 152.
  ASSERT_EQ(menu.rectx, 144);
  ASSERT_EQ(menu.recty, 77);
  EXPECT_EQ(state.blink, 1);
  EXPECT_GT(count(152, 85, 16, 8, uicolors[1]), 0);
  EXPECT_GT(count(152, 95, 16, 8, uicolors[6]), 0);  // selected and disabled, blink 1
  EXPECT_EQ(count(152, 95, 16, 8, uicolors[1]), 0);
  EXPECT_GT(count(152, 105, 16, 8, uicolors[1]), 0);
  EXPECT_EQ(count(152, 115, 16, 8, uicolors[1]), 0);  // only three rows

  // Scroll bar: track from y 79, 42 high; thumb at 79 + round(42 * 3 / 5), 17 high.
  const int trackx = 144 + 32 - 6;
  // 42 * 3 / 5 is 25.2, rounded to 25, so the thumb covers y 104 to 120. The samples at 103 and
  // 104 pin its top edge, and those at 120 and 121 its bottom.
  EXPECT_EQ(readpixel(trackx, 80, 0), uicolors[0]);
  EXPECT_EQ(readpixel(trackx, 103, 0), uicolors[0]);
  EXPECT_EQ(readpixel(trackx, 104, 0), uicolors[19]);
  EXPECT_EQ(readpixel(trackx + 3, 120, 0), uicolors[19]);
  EXPECT_EQ(readpixel(trackx, 121, 0), uicolors[18]);  // the box below the track
}

// The menu's own colour 99 replaces entry 1 for the plain row, but the cursor row keeps entry 4.
// Neither the track colour nor the box colour may appear anywhere on the page.
TEST_F(MenuDrawing, ShortMenuHasNoScrollBarAndUsesItsTextColour) {
  MenuRecord menu = menu_of(2);
  menu.textcolor = 99;
  menu.flags[MENUFLAG_NO_BOX] = -1;
  OpenMenuState state;
  update_menu_state_limits(state, menu);
  state.active = -1;
  state.pt = 1;
  draw_open_menu(menu, state, 0);
  EXPECT_GT(count(152, 90, 16, 8, 99), 0);
  EXPECT_GT(count(152, 100, 16, 8, uicolors[4]), 0);  // the cursor row, blink 1
  EXPECT_EQ(count(0, 0, PAGE_WIDTH, PAGE_HEIGHT, uicolors[0]), 0);
  EXPECT_EQ(count(0, 0, PAGE_WIDTH, PAGE_HEIGHT, uicolors[18]), 0);
}

// List rows are 8 pixels apart, not 10 as in menus. The page runs from top to top + size
// inclusive, so top 1 and size 2 show r1 to r3, and r4 would have landed at y 44.
TEST_F(MenuDrawing, StringListShowsOnePageFromItsTopRow) {
  const std::vector<std::string> rows = {"r0", "r1", "r2", "r3", "r4"};
  OpenMenuState state;
  state.top = 1;
  state.size = 2;
  state.last = 4;
  state.pt = 2;
  draw_string_list(rows, state, 10, 20, 0, false, false);
  EXPECT_GT(count(10, 20, 16, 8, uicolors[1]), 0);  // r1
  EXPECT_GT(count(10, 28, 16, 8, uicolors[4]), 0);  // r2 under the cursor, blink 1
  EXPECT_EQ(count(10, 28, 16, 8, uicolors[1]), 0);
  EXPECT_GT(count(10, 36, 16, 8, uicolors[1]), 0);  // r3
  EXPECT_EQ(count(0, 44, PAGE_WIDTH, 8, uicolors[1]), 0);

  page_at(0)->pixels.fill(0);
  state.last = 9;  // more rows than strings: drawing stops at the last string
  // Rows 3 to 5 are asked for but only r3 and r4 exist. The cursor is still on 2, above the page,
  // so both are drawn in the plain colour.
  state.top = 3;
  draw_string_list(rows, state, 10, 20, 0, true, true);
  EXPECT_GT(count(10, 20, 16, 8, uicolors[1]), 0);
  EXPECT_GT(count(10, 28, 16, 8, uicolors[1]), 0);
  EXPECT_EQ(count(0, 36, PAGE_WIDTH, 8, uicolors[1]), 0);
}

}  // namespace
