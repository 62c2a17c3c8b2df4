// Pixels, rectangles, frames, clipping, tiles and page files.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <vector>

#include "engine/boxes.h"
#include "engine/draw.h"
#include "engine/fonts.h"
#include "engine/packed.h"
#include "engine/tilemap.h"
#include "engine/sprites.h"
#include "engine/video.h"
#include "tests/harness/drawtest.h"

namespace {

using Draw = DrawTest;

// Calls the page, tile, page file and sprite drawing functions with known input and compares the
// result with a picture built by hand. Pages are compared whole, so a stray pixel fails as surely
// as a missing one. Several tests change shared state such as the clip rectangle, currentpage or
// uicolors. The last part replaces the global operator new, which counts heap allocations while a
// flag is on.
TEST_F(Draw, PlotPixelWrapsLongRowsAndIgnoresOffPage) {
  // The offset is y * 320 + x: 10 * 320 + 325 = 3525, which is 11 * 320 + 5. Only an offset
  // outside 0..63999 is dropped, as the next three calls show with 64005, -1 and 64319.
  plotpixel(325, 10, 7, 1);
  EXPECT_EQ(px(1, 5, 11), 7);
  plotpixel(5, 200, 9, 1);
  plotpixel(-1, 0, 9, 1);
  plotpixel(319 + 320 * 200, 0, 9, 1);
  PagePicture expected;
  expected.set(5, 11, 7);
  EXPECT_TRUE(matches(1, expected, "plotpixel"));
  EXPECT_EQ(currentpage, 1);
}

TEST_F(Draw, ReadPixelOffPageLogsAndGivesZero) {
  page(1)[0] = 4;
  EXPECT_EQ(readpixel(320, -1, 1), 4);  // wraps onto row 0
  // 250 * 320 + 3 = 80003 lies past the last offset, 63999, so zero comes back and the log names
  // the coordinates as passed.
  EXPECT_EQ(readpixel(3, 250, 1), 0);
  EXPECT_TRUE(logged("attempt to readpixel off-screen 3,250 on page 1"));
}

TEST_F(Draw, RectanglesClipToTheClipRectangle) {
  struct Case {
    const char* name;
    ClipRect clip;
    int x, y, w, h;
    int ex, ey, ew, eh;  // the area expected filled
  };
  // Clip edges are inclusive, so 10..30 by 20..40 leaves 21 by 21 pixels. In the huge case x + w
  // is INT32_MIN + INT32_MAX = -1, so the box ends left of the page.
  const Case cases[] = {
      {"left_edge", {0, 0, 319, 199}, -5, 0, 10, 10, 0, 0, 5, 10},
      {"bottom_right", {0, 0, 319, 199}, 315, 195, 10, 10, 315, 195, 5, 5},
      {"inside_clip", {10, 20, 30, 40}, 0, 0, 100, 100, 10, 20, 21, 21},
      {"huge", {0, 0, 319, 199}, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, 0, 0, 0, 0},
      {"whole_page", {0, 0, 319, 199}, -1000, -1000, 5000, 5000, 0, 0, 320, 200},
      {"negative_size", {0, 0, 319, 199}, 10, 10, -5, 8, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    page_at(1)->pixels.fill(0);
    setclip(c.clip.left, c.clip.top, c.clip.right, c.clip.bottom);
    fillbox(c.x, c.y, c.w, c.h, 3, 1);
    setclip();
    PagePicture expected;
    expected.rect(c.ex, c.ey, c.ew, c.eh, 3);
    EXPECT_TRUE(matches(1, expected, std::string("fillbox_") + c.name));
  }
}

TEST_F(Draw, SetClipClampsToThePage) {
  setclip(-50, -10, 999, 400);
  const ClipRect clip = getclip();
  EXPECT_EQ(clip.left, 0);
  EXPECT_EQ(clip.top, 0);
  EXPECT_EQ(clip.right, 319);
  EXPECT_EQ(clip.bottom, 199);
  // A reversed rectangle draws nothing.
  setclip(100, 100, 50, 50);
  fillbox(0, 0, 320, 200, 5, 1);
  setclip();
  EXPECT_TRUE(matches(1, PagePicture{}, "reversed_clip"));
}

TEST_F(Draw, DitherPatternCountsRowsFromTheBottom) {
  ditherbox(0, 0, 4, 2, 6, 1);
  PagePicture expected;
  expected.set(0, 0, 6);
  expected.set(2, 0, 6);
  expected.set(1, 1, 6);
  expected.set(3, 1, 6);
  EXPECT_TRUE(matches(1, expected, "ditherbox"));
}

TEST_F(Draw, FrameDrawingClipsMasksAndMapsColours) {
  SpriteFrame* frame = newframe(6, 2, false);
  for (int i = 0; i < 12; ++i) frame->pixels[static_cast<size_t>(i)] = static_cast<uint8_t>(i % 6);
  const uint8_t table[6] = {50, 51, 52, 53, 54, 55};

  // At x = -3 the page shows the frame from its column 3.
  drawspriteframe(frame, {}, -3, 0, 1, 0, 1);
  PagePicture expected;
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) expected.set(x, y, static_cast<uint8_t>(x + 3));
  EXPECT_TRUE(matches(1, expected, "frame_left_clip"));

  // Without a mask, transparency leaves colour 0 out; the table maps the rest.
  page_at(2)->pixels.fill(9);
  // Transparency is decided on the frame's own value, before the table: column 0 holds 0 and keeps
  // the page's 9, so table entry 50 never shows, while column 1 becomes 51.
  drawspriteframe(frame, table, 100, 50, 1, 1, 2);
  PagePicture second;
  second.fill(9);
  for (int y = 0; y < 2; ++y)
    for (int x = 1; x < 6; ++x) second.set(100 + x, 50 + y, static_cast<uint8_t>(50 + x));
  EXPECT_TRUE(matches(2, second, "frame_transparent_table"));

  // Page -1 is the current page.
  currentpage = 3;
  drawspriteframe(frame, {}, 0, 198, 1, 0, -1);
  EXPECT_EQ(px(3, 5, 199), 5);
  drawspriteframe(nullptr, {}, 0, 0, 1, 0, 1);
  EXPECT_TRUE(logged("trying to draw null sprite"));
  destroyframe(frame);
  EXPECT_EQ(frame, nullptr);
}

TEST_F(Draw, PageToTilesCutsSixteenColumnsOfTiles) {
  // Tile t's block gets colour t + 1 with one blank pixel at its corner.
  for (int t = 0; t < 160; ++t) {
    fillbox((t % 16) * 20, (t / 16) * 20, 20, 20, t + 1, 1);
    plotpixel((t % 16) * 20, (t / 16) * 20, 0, 1);
  }
  SpriteFrame* tiles = nullptr;
  pagetotiles(tiles, 1);
  ASSERT_NE(tiles, nullptr);
  EXPECT_EQ(tiles->w, 20);
  EXPECT_EQ(tiles->h, 3200);
  // The samples are the ends of the first row, the start of the second and the last tile. Each
  // tile takes 20 * 20 = 400 bytes of one long strip, so start + 399 is its lower-right pixel.
  for (int t : {0, 15, 16, 159}) {
    SCOPED_TRACE(t);
    const size_t start = static_cast<size_t>(t * 400);
    EXPECT_EQ(tiles->pixels[start], 0);
    EXPECT_EQ(tiles->mask[start], 0);
    EXPECT_EQ(tiles->pixels[start + 399], t + 1);
    EXPECT_EQ(tiles->mask[start + 399], 255);
  }
  destroyframe(tiles);
}

TEST_F(Draw, PageFilesRoundTripThroughPlanes) {
  const std::filesystem::path file = "pages.til";
  std::filesystem::remove(file);
  for (int i = 0; i < PAGE_BYTES; ++i) page(1)[i] = static_cast<uint8_t>(i * 7 + i / 320);
  savepage(file, 1, 1);
  // Saving record 1 of a new file leaves room for record 0 before it, hence 2 * 64000 bytes.
  EXPECT_EQ(std::filesystem::file_size(file), 2u * PAGE_BYTES);

  // Plane p holds pixels p, p + 4, ...: byte 16000 of the page's record is pixel 1.
  std::FILE* f = std::fopen(file.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::vector<uint8_t> bytes(2 * PAGE_BYTES);
  ASSERT_EQ(std::fread(bytes.data(), 1, bytes.size(), f), bytes.size());
  std::fclose(f);
  EXPECT_EQ(bytes[PAGE_BYTES + 16000], page(1)[1]);
  EXPECT_EQ(bytes[PAGE_BYTES + 3], page(1)[12]);

  loadpage(file, 1, 2);
  EXPECT_EQ(currentpage, 2);
  EXPECT_TRUE(std::equal(page(1), page(1) + PAGE_BYTES, page(2)));
}

TEST_F(Draw, ShortPageFileLogsAndClearsToBackground) {
  const std::filesystem::path file = "short.til";
  {
    std::FILE* f = std::fopen(file.c_str(), "wb");
    // 16000 bytes make one plane, a quarter of a page. None of these ones may reach the page: the
    // whole of it takes uicolors[0].
    std::vector<uint8_t> bytes(16000, 1);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  page_at(1)->pixels.fill(33);
  loadpage(file, 0, 1);
  EXPECT_TRUE(logged("loadpage: wanted page 0; short.til is only 16000 bytes"));
  PagePicture expected;
  expected.fill(static_cast<uint8_t>(uicolors[0]));
  EXPECT_TRUE(matches(1, expected, "loadpage_short"));

  // A missing file leaves the page alone; so does a negative page number's log.
  page_at(1)->pixels.fill(33);
  loadpage("missing.til", 0, 1);
  EXPECT_EQ(px(1, 0, 0), 33);
  loadpage(file, -1, 1);
  EXPECT_TRUE(logged("loadpage: wanted page -1"));
}

TEST_F(Draw, LinesOutlinesAndFloodFillStayInsideTheClip) {
  setclip(10, 10, 50, 50);
  drawline(0, 0, 100, 100, 4, 1);
  // The outline is drawn after the line, so it owns the corners (20, 20) and (30, 30) where they
  // cross; the expected picture sets them in the same order.
  drawbox(20, 20, 11, 11, 5, 1);
  // The fill starts at (22, 27), below the diagonal, and must spread through shared edges only:
  // stepping corner to corner, it would slip between the diagonal's pixels.
  paintat(22, 27, 6, 1);
  setclip();
  PagePicture expected;
  for (int i = 10; i <= 50; ++i) expected.set(i, i, 4);
  expected.rect(20, 20, 11, 1, 5);
  expected.rect(20, 30, 11, 1, 5);
  expected.rect(20, 20, 1, 11, 5);
  expected.rect(30, 20, 1, 11, 5);
  // The diagonal splits the box's inside; the fill stays in its lower-left half.
  for (int y = 21; y < 30; ++y)
    for (int x = 21; x < y; ++x) expected.set(x, y, 6);
  EXPECT_TRUE(matches(1, expected, "line_box_paint"));
}

TEST_F(Draw, GrabRectReadsOffPageAsZero) {
  plotpixel(319, 199, 8, 1);
  std::vector<uint8_t> pixels(4, 99), mask(4, 99);
  // The block ends exactly at the page's last pixel, so colour 8 comes out last; the mask is 0
  // where the colour is 0.
  grabrect(318, 198, 2, 2, pixels, mask, 1);
  EXPECT_EQ(pixels, (std::vector<uint8_t>{0, 0, 0, 8}));
  EXPECT_EQ(mask, (std::vector<uint8_t>{0, 0, 0, 255}));
  std::vector<uint8_t> small(1);
  plotpixel(0, 0, 6, 1);
  grabrect(0, 0, 10, 10, small, {}, 1);  // never writes past the buffers
  EXPECT_EQ(small, (std::vector<uint8_t>{6})) << "the first pixel still fills the one byte";
}

}  // namespace

// Counting allocations: the drawing of a frame must not touch the heap.
namespace {
std::atomic<bool> countallocs{false};
std::atomic<int64_t> allocations{0};
}  // namespace

// malloc(0) may return null, which would look like a failure here, so at least one byte is asked
// for. The default operator new[] calls this one, so arrays count as well.
void* operator new(size_t size) {
  if (countallocs) ++allocations;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// The replaced operator new takes its memory from malloc, so free is the right
// release; the optimiser cannot see that and would warn at every inlined delete.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

// The index is ignored: each call hands out the same solid 16 by 16 frames, and framecount in the
// first gives the array's length.
void testborders(int32_t, SpriteFrame*& frames, SpritePalette*& palette) {
  frames = new SpriteFrame[16];
  frames[0].framecount = 16;
  for (int k = 0; k < 16; ++k) {
    frames[k].w = frames[k].h = 16;
    frames[k].pixels.assign(256, 3);
    frames[k].mask.assign(256, 255);
  }
  palette = nullptr;
}

TEST_F(Draw, DrawingAFrameDoesNotAllocate) {
  // A map, a tile set, a cached sprite set, text, boxes and a packed sprite,
  // all drawn once to warm up, then again while allocations are counted.
  std::vector<int32_t> tiles(2 + 64 * 64 * 3 / 2, 0x0102), pass(2 + 64 * 64 / 2, 0x8000);
  // The first two elements are width and height. The 6144 after them hold two tiles each, which
  // makes three layers of 64 * 64.
  tiles[0] = pass[0] = tiles[1] = pass[1] = 64;
  bindmaparrays(tiles, pass, 0, 0);
  TilesetSlot tileset;
  tileset.tiles = newframe(20, 3200, true);
  {
    std::FILE* f = std::fopen("alloc.pt4", "wb");
    // Eight frames of 20 * 20 pixels at two pixels a byte take 200 bytes each.
    std::vector<uint8_t> bytes(8 * 200, 0x12);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  const std::filesystem::path spritefile = "alloc.pt4";
  // This reference lasts through both runs, so the release inside frame is never the last one.
  SpriteFrame* held = spritesetfetch(spritefile, 0, 8, 20, 20);
  ASSERT_NE(held, nullptr);
  set_box_border_loader(testborders);
  uicolors[48] = 1;
  freeboxborders();
  const std::vector<int32_t> packed = {2, 2, 0x1230}, palette(16, 0x0505);
  auto frame = [&] {
    for (int layer = 0; layer < 3; ++layer) drawmaplayer(13, 27, layer, 1, &tileset, 1, layer > 0);
    SpriteFrame* again = spritesetfetch(spritefile, 0, 8, 20, 20);
    for (int i = 0; i < 20; ++i) drawspriteframe(spriteframe_at(again, i % 8), {}, i * 15, 50, 1, 1, 1);
    spritedrawscaled(again, nullptr, 100, 100, 2, 1, 1);
    spriterelease(again);
    printedged("Hello, frame", 10, 10, 15, 1);
    printtext("plain", 10, 30, 1);
    centerbox(160, 100, 120, 60, 1, 1);
    drawpacked4(packed, 0, palette, 0, 5, 5, 1, 1);
  };
  frame();
  countallocs = true;
  frame();
  // Counting ends before the check, as the test macros may allocate themselves.
  countallocs = false;
  EXPECT_EQ(allocations.load(), 0);
  spriterelease(held);
  freeboxborders();
  // The border loader and the colours are global, so they are put back for later tests.
  set_box_border_loader(nullptr);
  default_ui_colors_builtin(uicolors);
  unbindmaparrays();
  destroyframe(tileset.tiles);
  spritecaches_destroy();
}

}  // namespace
