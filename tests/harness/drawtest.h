// Helpers of the drawing tests: a fixture with the engine started on the
// scripted platform, pages compared with expected pictures, and the debug log.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "engine/debuglog.h"
#include "engine/draw.h"
#include "engine/video.h"
#include "tests/harness/logcheck.h"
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

// Each test runs in a folder of its own, so that test cases run side by side
// never share the files they write.
class DrawTest : public ::testing::Test {
 protected:
  DrawTest() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    home = std::filesystem::current_path();
    const std::filesystem::path folder = home / (std::string("run_") + info->test_suite_name() + "_" + info->name());
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::filesystem::current_path(folder);
  }
  ~DrawTest() override { std::filesystem::current_path(home); }

  void SetUp() override {
    sp.install();
    setclip();
    for (int page = 0; page < STANDING_PAGES; ++page)
      if (VideoPage* p = page_at(page)) p->pixels.fill(0);
    logstart = debuglog_mark();
  }

  uint8_t* page(int n) { return page_at(n)->pixels.data(); }
  uint8_t px(int n, int x, int y) { return page(n)[y * PAGE_WIDTH + x]; }

  // The page against the expected picture; on a mismatch both are written as
  // BMP files named after the case.
  ::testing::AssertionResult matches(int n, const PagePicture& expected, const std::string& name) {
    const auto colours = colours_of(masterpal);
    return page_matches(page(n), expected.pixels.data(), colours.data(), name);
  }

  // A line logged by the test contains the text.
  bool logged(std::string_view text) const { return logged_containing_since(logstart, text); }

  std::filesystem::path home;
  ScriptedPlatform sp;
  size_t logstart = 0;
};
