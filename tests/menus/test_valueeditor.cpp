/*
 * Feeds the debug value editor one scripted key a tick and compares the array afterwards, then
 * checks its text lines and an empty array. Down leads from the index row to the value row and on
 * to the bits row; Left and Right step the index or the value, and digit keys type a number or
 * toggle bits.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "engine/input.h"
#include "game/mainloop.h"
#include "menus/valueeditor.h"
#include "tests/harness/scripted_platform.h"

namespace {

constexpr int SC_4 = 5, SC_9 = 10, SC_A = 30, SC_F = 33;

class ValueEditor : public ::testing::Test {
 protected:
  void SetUp() override { sp.install(); }
  ScriptedPlatform sp;
};

TEST_F(ValueEditor, KeysEditIndexValueAndBitsUntilEscape) {
  struct Case {
    const char* what;
    std::vector<int> taps;  // one key a tick
    std::array<int32_t, 3> before, after;
  };
  // On the bits row a key toggles the bit of its hex digit: 0, A, 0 sets bit 0, sets bit 10 and
  // clears bit 0, leaving 1024. On the value row digits append, so a fifth 9 would make 99999 and
  // is held to 32767.
  const Case cases[] = {
      {"bit 15 of 0", {SC_DOWN, SC_DOWN, SC_F}, {0, 0, 0}, {32768, 0, 0}},
      {"bits 0 and 10 toggle", {SC_DOWN, SC_DOWN, SC_0, SC_A, SC_0}, {0, 0, 0}, {1024, 0, 0}},
      {"bits above 15 are kept", {SC_DOWN, SC_DOWN, SC_1}, {0x10000, 0, 0}, {0x10002, 0, 0}},
      {"index then value", {SC_RIGHT, SC_DOWN, SC_4, SC_2}, {0, 0, 0}, {0, 42, 0}},
      {"index wraps within the array", {SC_LEFT, SC_DOWN, SC_RIGHT}, {0, 0, 7}, {0, 0, 8}},
      {"value held to the word range", {SC_DOWN, SC_9, SC_9, SC_9, SC_9, SC_9}, {0, 0, 0}, {32767, 0, 0}},
      {"value steps wrap in the word range", {SC_DOWN, SC_RIGHT}, {32767, 0, 0}, {-32768, 0, 0}},
      {"up stops at the index row", {SC_UP, SC_RIGHT, SC_DOWN, SC_RIGHT}, {0, 5, 0}, {0, 6, 0}},
      {"a word beyond the range is kept when only viewed", {SC_DOWN}, {100000, 0, 0}, {100000, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::array<int32_t, 3> words = c.before;
    int64_t tick = sp.next_tick();
    for (int code : c.taps) sp.tap(code, tick++);
    sp.tap(SC_ESCAPE, tick);
    debug_value_editor(words, "gen");
    EXPECT_EQ(words, c.after);
    EXPECT_EQ(sp.tick(), tick);  // Escape ends it on its own tick
  }
}

TEST_F(ValueEditor, LinesShowTheNameIndexValueAndLowSixteenBits) {
  EXPECT_EQ(valueeditor_index_line("gmap", 12), "gmap(12)");
  EXPECT_EQ(valueeditor_value_line(-5), "value = -5");
  EXPECT_EQ(valueeditor_bits_line(1), "1000000000000000");
  EXPECT_EQ(valueeditor_bits_line(32768), "0000000000000001");
  // The lowest bit comes first: 6 has bits 1 and 2 set, and bit 16 is not shown.
  EXPECT_EQ(valueeditor_bits_line(0x10000 | 6), "0110000000000000");
}

TEST_F(ValueEditor, EmptyArrayReturnsAtOnce) {
  std::vector<int32_t> none;
  const int64_t before = sp.tick();
  debug_value_editor(none, "gmap");
  EXPECT_EQ(sp.tick(), before);
}

}  // namespace
