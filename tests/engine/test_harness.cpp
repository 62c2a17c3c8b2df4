// The scripted platform itself: tick numbering of the input script, the
// virtual clock's poll passes, kept frames, the exhausted-script exception and
// the BMP files written for failed page comparisons.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/input.h"
#include "engine/video.h"
#include "tests/harness/scripted_platform.h"

namespace {

std::vector<uint8_t> file_bytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
}

TEST(ScriptedPlatform, InputForTickNShowsInTheNthSnapshot) {
  ScriptedPlatform sp;
  sp.install();
  sp.tap(SC_ENTER, 2);
  sp.press(SC_TAB, 1);
  sp.release(SC_TAB, 3);
  std::vector<int32_t> enter, tab;
  for (int tick = 0; tick < 5; ++tick) {
    snapshotkeys();
    EXPECT_EQ(sp.tick(), tick);
    enter.push_back(keystate(SC_ENTER));
    tab.push_back(keystate(SC_TAB) & KEY_DOWN);
  }
  EXPECT_EQ(enter, (std::vector<int32_t>{0, 0, 7, 0, 0}));
  EXPECT_EQ(tab, (std::vector<int32_t>{0, 1, 1, 0, 0}));
  // Past ticks apply at the next snapshot.
  sp.tap(SC_ENTER, 0);
  snapshotkeys();
  EXPECT_EQ(keystate(SC_ENTER), 7);
}

TEST(ScriptedPlatform, SleepingAdvancesTheClockAndPollsEvery25ms) {
  ScriptedPlatform sp;
  sp.install();
  sp.press(SC_SPACE, 0);
  snapshotkeys();  // the pump's own poll sees Space down
  sp.release(SC_SPACE, 1);
  sp.advance_ms(60);
  EXPECT_DOUBLE_EQ(sp.now(), 0.060);
  // The polls at 25 and 50 ms still see Space down; the release comes with
  // the next snapshot.
  snapshotkeys();
  EXPECT_EQ(keystate(SC_SPACE), 0);
  EXPECT_EQ(keyheldticks[SC_SPACE], 0);
}

TEST(ScriptedPlatform, KeepsTheLastFrameOrAllWhenAsked) {
  ScriptedPlatform sp;
  sp.install();
  EXPECT_THROW(sp.last_frame(), std::logic_error);
  pagefillrows(0, 3, 0, 199);
  presentpage(0);
  EXPECT_TRUE(sp.frames().empty());
  sp.keep_all_frames(true);
  pagefillrows(0, 4, 0, 199);
  presentpage(0);
  pagefillrows(0, 5, 0, 199);
  presentpage(0);
  EXPECT_EQ(sp.frame_count(), 3);
  ASSERT_EQ(sp.frames().size(), 2u);
  EXPECT_EQ(sp.frames()[0].at(0, 0), 4);
  EXPECT_EQ(sp.frames()[0].index, 1);
  EXPECT_EQ(sp.last_frame().at(319, 199), 5);
}

TEST(ScriptedPlatform, ThrowsWhenTheProgramWaitsPastTheScript) {
  ScriptedPlatform sp;
  sp.install();
  sp.tap(SC_ESCAPE, 3);
  sp.set_idle_limit(1.0, 100);
  EXPECT_EQ(waitforkey(0), SC_ESCAPE);
  EXPECT_THROW(sp.run_ticks(1000), ScriptExhausted);
  EXPECT_LT(sp.now(), 3.0);
  // A loop that never sleeps is caught by the tick limit.
  sp.install();
  sp.set_idle_limit(1000.0, 50);
  EXPECT_THROW(
      {
        while (true) snapshotkeys();
      },
      ScriptExhausted);
}

TEST(ScriptedPlatform, PageMismatchWritesBothPagesAsBmp) {
  std::remove("golden_actual.bmp");
  std::remove("golden_expected.bmp");
  VideoPage actual, expected;
  actual.pixels[5 * PAGE_WIDTH + 7] = 9;
  MasterPalette pal;
  builtin_master_palette(pal);
  std::array<uint32_t, 256> colours = colours_of(pal);
  EXPECT_TRUE(page_matches(expected.pixels.data(), expected.pixels.data(), colours.data(), "golden"));
  ::testing::AssertionResult result = page_matches(actual.pixels.data(), expected.pixels.data(), colours.data(), "golden");
  EXPECT_FALSE(result);
  EXPECT_NE(std::string(result.message()).find("(7, 5)"), std::string::npos) << result.message();

  std::vector<uint8_t> bmp = file_bytes("golden_actual.bmp");
  ASSERT_EQ(bmp.size(), 14u + 40u + 1024u + 64000u);
  EXPECT_EQ(bmp[0], 'B');
  EXPECT_EQ(bmp[1], 'M');
  EXPECT_EQ(le32(bmp, 2), bmp.size());
  EXPECT_EQ(le32(bmp, 18), 320u);
  EXPECT_EQ(le32(bmp, 22), 200u);
  EXPECT_EQ(le32(bmp, 54 + 4 * 255), colours[255] & 0xFFFFFF);
  // Bottom-up rows: page row 5 is file row 194.
  EXPECT_EQ(bmp[1078 + 194 * 320 + 7], 9);
  EXPECT_EQ(file_bytes("golden_expected.bmp").size(), bmp.size());
}

}  // namespace
