// The two ways of presenting a page at zoom 2 in 32-bit colour (the portable
// one and the vector one of processors that have it) give the same window,
// byte for byte, for every colour index in every position of a block.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/display.h"
#include "engine/video.h"
#include "tests/harness/scripted_platform.h"

namespace {

// Every channel of every entry different, so a byte taken from the wrong
// table or the wrong entry shows.
MasterPalette distinct_palette() {
  MasterPalette pal;
  for (int i = 0; i < 256; ++i) {
    PalEntry& e = pal[static_cast<size_t>(i)];
    e.r = static_cast<uint8_t>(i);
    e.g = static_cast<uint8_t>(255 - i);
    e.b = static_cast<uint8_t>(i * 37 + 11);
  }
  return pal;
}

std::vector<uint32_t> window_of(const ScriptedPlatform& sp) {
  std::vector<uint32_t> pixels;
  for (int y = 0; y < sp.window_height(); ++y) {
    for (int x = 0; x < sp.window_width(); ++x) pixels.push_back(sp.window_pixel(x, y));
  }
  return pixels;
}

TEST(PresentPaths, VectorAndPortablePathsGiveTheSameWindow) {
  if (!display_vectorpath_available()) GTEST_SKIP() << "this processor has only the portable path";
  struct Case {
    int border, smooth;
  };
  const Case cases[] = {{0, 0}, {1, 0}, {0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "border " << c.border << " smooth " << c.smooth);
    ScriptedPlatform sp;
    sp.install(false);
    display_setoption("zoom", 2);
    display_setoption("depth", 32);
    display_setoption("border", c.border);
    display_setoption("smooth", c.smooth);
    engine_startup();
    setmasterpal(distinct_palette());
    // Each row walks the indices from a different start, so every index
    // lands in every position of a 64-pixel block somewhere on the page.
    VideoPage* page = page_at(1);
    for (int y = 0; y < PAGE_HEIGHT; ++y) {
      for (int x = 0; x < PAGE_WIDTH; ++x) {
        page->pixels[static_cast<size_t>(y * PAGE_WIDTH + x)] = static_cast<uint8_t>(x + y * 3);
      }
    }
    display_usevectorpath(false);
    presentpage(1);
    std::vector<uint32_t> portable = window_of(sp);
    display_usevectorpath(true);
    presentpage(1);
    std::vector<uint32_t> vector = window_of(sp);
    ASSERT_EQ(portable.size(), vector.size());
    size_t firstdiff = 0;
    while (firstdiff < portable.size() && portable[firstdiff] == vector[firstdiff]) ++firstdiff;
    if (firstdiff < portable.size()) {
      write_window_bmp("vector_window.bmp", sp);
      ADD_FAILURE() << "window pixel (" << firstdiff % static_cast<size_t>(sp.window_width()) << ", "
                    << firstdiff / static_cast<size_t>(sp.window_width()) << "): " << vector[firstdiff]
                    << " instead of " << portable[firstdiff];
    }
    // Both are the page itself, doubled, through the colour table.
    int lb = display.letterbox;
    EXPECT_EQ(sp.window_pixel(0, lb), display_colourtable[page->pixels[0]]);
    EXPECT_EQ(sp.window_pixel(639, lb + 399), display_colourtable[page->pixels[PAGE_BYTES - 1]]);
    engine_shutdown();
  }
}

}  // namespace
