// The drawing of rectangle, text, sprite, menu and menu-item slices as whole
// pages, and the Change operations through which scripts set their fields.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>

#include "engine/boxes.h"
#include "engine/draw.h"
#include "engine/fonts.h"
#include "engine/util.h"
#include "engine/video.h"
#include "slices/slices.h"
#include "slices/slicetypes.h"
#include "tests/harness/drawtest.h"

namespace {

// Two made-up sprite types: 0 "Tiny", 4 by 3 pixels with 3 frames, and 4
// "Walkabout", 20 by 20 with 8 frames. Pixel (x, y) of frame f is colour
// 1 + (x + 4y + f) mod 15, except (0, 0), which is transparent; palette p
// maps colour k to 100 + 10p + k.
int loads = 0;

bool testtypes(int32_t type, SliceSpriteSize& size) {
  if (type == 0) {
    size = {"Tiny", 4, 3, 3};
    return true;
  }
  if (type == 4) {
    size = {"Walkabout", 20, 20, 8};
    return true;
  }
  return false;
}

uint8_t testpixel(int x, int y, int frame) { return static_cast<uint8_t>(1 + (x + 4 * y + frame) % 15); }

void testload(int32_t type, int32_t, int32_t pal, SpriteFrame*& frames, SpritePalette*& palette) {
  ++loads;
  SliceSpriteSize size;
  if (!testtypes(type, size)) return;
  frames = new SpriteFrame[static_cast<size_t>(size.frames)];
  frames[0].framecount = size.frames;
  for (int f = 0; f < size.frames; ++f) {
    SpriteFrame& frame = frames[f];
    frame.w = size.w;
    frame.h = size.h;
    frame.pixels.resize(static_cast<size_t>(size.w * size.h));
    frame.mask.assign(frame.pixels.size(), 255);
    for (int y = 0; y < size.h; ++y)
      for (int x = 0; x < size.w; ++x) frame.pixels[static_cast<size_t>(y * size.w + x)] = testpixel(x, y, f);
    frame.mask[0] = 0;
    frame.pixels[0] = 0;
  }
  // Palettes stay in the cache when released, as the real ones do.
  static std::array<SpritePalette, 4> palettes;
  palette = &palettes[static_cast<size_t>(keep_in_range(pal + 1, 0, 3))];
  palette->refcount++;
  for (int k = 0; k < 16; ++k)
    palette->col[static_cast<size_t>(k)] = static_cast<uint8_t>(100 + 10 * (pal + 1) + k);
}

class SliceDraw : public DrawTest {
 protected:
  void SetUp() override {
    DrawTest::SetUp();
    for (int i = 0; i < UI_COLOR_COUNT; ++i) uicolors[static_cast<size_t>(i)] = 150 + i;
    for (int s = 0; s < BOX_STYLES; ++s) uicolors[static_cast<size_t>(UI_BOX_BORDER_FIRST + s)] = 0;
    freeboxborders();
    set_slice_sprite_hooks(testtypes, testload);
    loads = 0;
    root = NewSliceByType(SL_ROOT, nullptr);
  }
  void TearDown() override {
    DestroySlice(root);
    set_slice_sprite_hooks(nullptr, nullptr);
    freeboxborders();
    default_ui_colors_builtin(uicolors);
  }
  // The tree drawn on page 1 against what page 2 holds (which is blank only
  // where nothing should show).
  ::testing::AssertionResult drawsas(const std::string& name, bool blank = false) {
    const bool empty = std::all_of(page(2), page(2) + PAGE_BYTES, [](uint8_t px) { return px == 0; });
    if (empty != blank) return ::testing::AssertionFailure() << name << ": the expected page is wrongly blank or not";
    RenderSliceTree(root, 1);
    const auto colours = colours_of(masterpal);
    return page_matches(page(1), page(2), colours.data(), name);
  }
  static uint8_t ui(int n) { return static_cast<uint8_t>(150 + n); }

  Slice* root = nullptr;
};

TEST_F(SliceDraw, RectangleColoursAndStyle) {
  Slice* rect = NewSliceByType(SL_RECTANGLE, root);
  rect->x = 10;
  rect->y = 20;
  rect->width = 30;
  rect->height = 15;
  ChangeRectangleSlice(rect, -2, 7, 9, -2, -2);
  PagePicture expected;
  expected.rect(10, 20, 30, 15, 7);
  expected.rect(10, 20, 30, 1, 9);
  expected.rect(10, 34, 30, 1, 9);
  expected.rect(10, 20, 1, 15, 9);
  expected.rect(39, 20, 1, 15, 9);
  RenderSliceTree(root, 1);
  EXPECT_TRUE(matches(1, expected, "rect_plain"));

  // Style 2 takes UI colours 22 and 23 and border set 2; a new background
  // afterwards cancels the style.
  ChangeRectangleSlice(rect, 2, -2, -2, -2, -2);
  RectangleSliceInfo* dat = RectangleData(rect);
  EXPECT_EQ(dat->bgcol, ui(22));
  EXPECT_EQ(dat->fgcol, ui(23));
  EXPECT_EQ(dat->border, 2);
  drawborderbox(10, 20, 30, 15, ui(22), ui(23), 2, 0, 2);
  EXPECT_TRUE(drawsas("rect_style2"));
  ChangeRectangleSlice(rect, -2, 5, -2, -2, -2);
  EXPECT_EQ(dat->style, -1);
  EXPECT_EQ(dat->bgcol, 5);
  EXPECT_EQ(dat->fgcol, ui(23));

  // Translucent: the dithered fill.
  ChangeRectangleSlice(rect, -2, -2, -2, -2, 1);
  page_at(1)->pixels.fill(0);
  page_at(2)->pixels.fill(0);
  drawborderbox(10, 20, 30, 15, 5, ui(23), 2, -1, 2);
  EXPECT_TRUE(drawsas("rect_translucent"));

  // A style from a file outside 0..14 is refused when it would apply.
  dat->style = 40;
  dat->style_loaded = 0;
  page_at(1)->pixels.fill(0);
  RenderSliceTree(root, 1);
  EXPECT_EQ(dat->style, -1);
  EXPECT_TRUE(logged("Rectangle slice: box style 40 out of range 0..14"));
}

TEST_F(SliceDraw, TextLinesColoursAndWrap) {
  Slice* text = NewSliceByType(SL_TEXT, root);
  text->x = 8;
  text->y = 30;
  ChangeTextSlice(text, "One\nLonger two", 0, -2, -2);
  EXPECT_EQ(text->width, 80);  // the longest line, 8 pixels a character
  settextcolors(ui(13), 0);
  printtext("One", 8, 30, 2);
  printtext("Longer two", 8, 40, 2);
  EXPECT_TRUE(drawsas("text_plain"));

  // col -1 leaves the colour; a colour and the outline.
  ChangeTextSlice(text, std::string_view("\0", 1), -1, -2, -2);
  EXPECT_EQ(TextData(text)->s, "One\nLonger two");
  EXPECT_EQ(TextData(text)->col, 0);
  ChangeTextSlice(text, "Edged", 77, 1, -2);
  page_at(2)->pixels.fill(0);
  page_at(1)->pixels.fill(0);
  printedged("Edged", 8, 30, 77, 2);
  EXPECT_TRUE(drawsas("text_edged"));
  ChangeTextSlice(text, std::string_view("\0", 1), 0, 0, -2);
  EXPECT_EQ(TextData(text)->col, 0);

  // Wrapped in a 40-pixel slice: 5 characters a line, and the width stays;
  // narrower than a character: the lines fit the room right of its own x.
  ChangeTextSlice(text, "Hello world again", -1, -2, 1);
  struct Case {
    const char* name;
    int32_t width, x;
  };
  for (const Case& c : {Case{"text_wrapped", 40, 8}, Case{"text_wrapped_narrow", 7, 280}}) {
    SCOPED_TRACE(c.name);
    text->width = c.width;
    text->x = c.x;
    FitTextSliceWidth(text);
    EXPECT_EQ(text->width, c.width);
    page_at(2)->pixels.fill(0);
    page_at(1)->pixels.fill(0);
    settextcolors(ui(13), 0);
    printtext("Hello", c.x, 30, 2);
    printtext("world", c.x, 40, 2);
    printtext("again", c.x, 50, 2);
    EXPECT_TRUE(drawsas(c.name));
  }
}

TEST_F(SliceDraw, SpriteFramesPalettesAndFlips) {
  Slice* sprite = NewSliceByType(SL_SPRITE, root);
  sprite->x = 50;
  sprite->y = 60;
  ChangeSpriteSlice(sprite, 0, 3, 2, 1, -2, -2);
  EXPECT_EQ(sprite->width, 4);
  EXPECT_EQ(sprite->height, 3);

  struct Case {
    const char* name;
    int32_t fliph, flipv;
  };
  const Case cases[] = {{"sprite_plain", 0, 0}, {"sprite_fliph", 1, 0}, {"sprite_flipv", 0, 1}, {"sprite_both", 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChangeSpriteSlice(sprite, -1, -1, -2, -1, c.fliph, c.flipv);
    PagePicture expected;
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 4; ++x) {
        if (x == 0 && y == 0) continue;
        const int px = c.fliph ? 3 - x : x, py = c.flipv ? 2 - y : y;
        expected.set(50 + px, 60 + py, static_cast<uint8_t>(130 + testpixel(x, y, 1)));
      }
    page_at(1)->pixels.fill(0);
    const int before = loads;
    RenderSliceTree(root, 1);
    RenderSliceTree(root, 1);
    EXPECT_EQ(loads, before + 1);  // loaded at the first draw only
    EXPECT_TRUE(matches(1, expected, c.name));
  }

  // Changing only the frame of a flipped sprite does not load it again.
  const int before = loads;
  ChangeSpriteSlice(sprite, -1, -1, -2, 2, -2, -2);
  EXPECT_EQ(SpriteData(sprite)->frame, 2);
  RenderSliceTree(root, 1);
  EXPECT_EQ(loads, before);

  // A frame past the type's last is refused with the message.
  ChangeSpriteSlice(sprite, 4, -1, -2, -1, -2, -2);
  EXPECT_EQ(sprite->width, 20);
  ChangeSpriteSlice(sprite, -1, -1, -2, 8, -2, -2);
  EXPECT_TRUE(logged("Sprite frame 8 is out of range for Walkabout sprites, valid range 0 to 7"));
  EXPECT_EQ(SpriteData(sprite)->frame, 2);

  // A type that does not exist is refused; a frame read from a file past the
  // record's frames draws nothing.
  ChangeSpriteSlice(sprite, 9, -1, -2, -1, -2, -2);
  EXPECT_EQ(SpriteData(sprite)->spritetype, 4);
  SpriteData(sprite)->frame = 99;
  page_at(1)->pixels.fill(0);
  page_at(2)->pixels.fill(0);
  EXPECT_TRUE(drawsas("sprite_badframe", true));
  SpriteData(sprite)->spritetype = 12;
  SpriteData(sprite)->loaded = 0;
  EXPECT_TRUE(drawsas("sprite_badtype", true));
  EXPECT_TRUE(logged("Sprite slice: sprite type 12 does not exist"));
}

TEST_F(SliceDraw, MenuItemsBlinkWhenSelected) {
  Slice* menu = MakeMenuSlice(root, MenuSliceInfo{1, 0});
  menu->x = 100;
  menu->y = 100;
  const char* captions[] = {"First", "Second", "Third"};
  for (int i = 0; i < 3; ++i) {
    Slice* item = MakeMenuItemSlice(menu, MenuItemSliceInfo{0, captions[i], i == 2 ? -1 : 0});
    item->y = 10 * i;
    EXPECT_EQ(MenuItemData(item)->ordinal, i);
  }
  // The menu's blink flips at each draw: the selected item shows UI colour
  // 4, then 3; a disabled item UI colour 2; the rest UI colour 13.
  for (int blink : {1, 0}) {
    SCOPED_TRACE(blink);
    page_at(1)->pixels.fill(0);
    page_at(2)->pixels.fill(0);
    printedged("First", 100, 100, ui(13), 2);
    printedged("Second", 100, 110, ui(3 + blink), 2);
    printedged("Third", 100, 120, ui(2), 2);
    EXPECT_TRUE(drawsas("menu_blink" + std::to_string(blink)));
    EXPECT_EQ(MenuData(menu)->tog, blink);
  }

  // An item outside a menu is drawn as not selected.
  Slice* loose = MakeMenuItemSlice(root, MenuItemSliceInfo{0, "Loose", 0});
  MenuItemData(loose)->ordinal = 1;
  FitMenuItemSliceWidth(loose);
  EXPECT_EQ(loose->width, 40);
  DestroySlice(menu);
  page_at(1)->pixels.fill(0);
  page_at(2)->pixels.fill(0);
  printedged("Loose", 0, 0, ui(13), 2);
  EXPECT_TRUE(drawsas("menu_loose_item"));
}

TEST_F(SliceDraw, ChangeOperationsRefuseOtherTypes) {
  Slice* container = NewSliceByType(SL_CONTAINER, root);
  struct Case {
    const char* name;
    void (*change)(Slice*);
    const char* nullmessage;
    const char* wrongtype;
  };
  const Case cases[] = {
      {"rectangle", [](Slice* sl) { ChangeRectangleSlice(sl, 1, 1, 1, 1, 1); }, "ChangeRectangleSlice null ptr",
       " as a rectangle"},
      {"text", [](Slice* sl) { ChangeTextSlice(sl, "x", 1, 1, 1); }, "ChangeTextSlice null ptr", " as text"},
      {"sprite", [](Slice* sl) { ChangeSpriteSlice(sl, 0, 0, 0, 0, 0, 0); }, "ChangeSpriteSlice null ptr",
       " as a sprite"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.change(nullptr);
    EXPECT_TRUE(logged(c.nullmessage));
    c.change(container);
    EXPECT_TRUE(logged("Attempt to use Container slice " +
                       std::to_string(reinterpret_cast<uintptr_t>(container)) + c.wrongtype));
    EXPECT_EQ(container->sliceddata, nullptr);
  }
}

}  // namespace
