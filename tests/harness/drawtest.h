// Helpers of the drawing tests: a fixture with the engine started on the
// scripted platform, pages compared with expected pictures, and the debug log.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "engine/debuglog.h"
#include "engine/draw.h"
#include "engine/video.h"
#include "tests/harness/scripted_platform.h"

// A whole page as expected bytes, built by a test.
struct PagePicture {
  std::array<uint8_t, PAGE_BYTES> pixels{};
  void fill(uint8_t colour) { pixels.fill(colour); }
  void set(int x, int y, uint8_t colour) {
    if (x >= 0 && x < PAGE_WIDTH && y >= 0 && y < PAGE_HEIGHT) pixels[static_cast<size_t>(y * PAGE_WIDTH + x)] = colour;
  }
  void rect(int x, int y, int w, int h, uint8_t colour) {
    for (int row = y; row < y + h; ++row)
      for (int col = x; col < x + w; ++col) set(col, row, colour);
  }
};

class DrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sp.install();
    setclip();
    for (int page = 0; page < STANDING_PAGES; ++page)
      if (VideoPage* p = page_at(page)) p->pixels.fill(0);
    logstart = readlog().size();
  }

  uint8_t* page(int n) { return page_at(n)->pixels.data(); }
  uint8_t px(int n, int x, int y) { return page(n)[y * PAGE_WIDTH + x]; }

  // The page against the expected picture; on a mismatch both are written as
  // BMP files named after the case.
  ::testing::AssertionResult matches(int n, const PagePicture& expected, const std::string& name) {
    const auto colours = colours_of(masterpal);
    return page_matches(page(n), expected.pixels.data(), colours.data(), name);
  }

  static std::string readlog() {
    std::ifstream in(debuglog_path(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // What the test has logged so far.
  std::string newlog() const {
    const std::string log = readlog();
    return log.size() > logstart ? log.substr(logstart) : std::string();
  }
  bool logged(std::string_view text) const { return newlog().find(text) != std::string::npos; }

  ScriptedPlatform sp;
  size_t logstart = 0;
};
