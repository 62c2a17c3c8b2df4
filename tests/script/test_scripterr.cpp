// Script errors and argument checks: the exact log lines, and the error box
// shown on the scripted platform and dismissed by a key.
#include <fstream>
#include <sstream>

#include "engine/debuglog.h"
#include "engine/input.h"
#include "engine/video.h"
#include "gamedata/gen.h"
#include "script/scripterr.h"
#include "tests/harness/scripted_platform.h"

namespace {

// Reads the whole log afresh on each call. The file is opened as binary, so a carriage return at
// the end of a line is removed here to make the lines compare equal on every platform. If the file
// can't be opened, the result is empty.
std::vector<std::string> log_lines() {
  std::ifstream in(debuglog_path(), std::ios::binary);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

class ScriptErrTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The tests compare the complete log or its last line, so nothing may be left from an earlier
    // test. Removing a file that does not exist is not an error.
    std::filesystem::remove(debuglog_path());
    for (int32_t& w : gen) w = 0;
  }
};

TEST_F(ScriptErrTest, ArgumentChecksLogOneLine) {
  // The checks return 0 for a refused value and -1 for an accepted one. Upper bounds are
  // inclusive: 3 passes a limit of 3, and item 10 passes when the last item is 10.
  EXPECT_EQ(range_check(5, 0, 3, "some command", "thing"), 0);
  EXPECT_EQ(range_check(3, 0, 3, "some command", "thing"), -1);
  gen[GEN_LAST_ITEM] = 10;
  EXPECT_EQ(check_item_id(11, "get item"), 0);
  EXPECT_EQ(check_item_id(10, "get item"), -1);
  EXPECT_EQ(check_party_slot(41, "swap"), 0);
  // The menu handle is checked first, and a bad one ends the check: item 99 is just as invalid but
  // adds no second line.
  EXPECT_EQ(check_menu_item_slot(3, 99, "menu thing", 2), 0);
  EXPECT_EQ(check_menu_item_slot(1, 21, "menu thing", 2), 0);
  EXPECT_EQ(check_string_id(32, "show string"), 0);
  gen[GEN_LAST_FORMATION] = 4;
  // Formation 2 is within the limit of 4 set above, so only the slot number is at fault.
  EXPECT_EQ(check_formation_slot(2, 8, "formation slot"), 0);
  // Comparing the whole log also proves that the two accepted calls wrote nothing: there are seven
  // refusals and seven lines.
  EXPECT_EQ(log_lines(), (std::vector<std::string>{
                             "some command: invalid thing 5",
                             "get item: invalid item ID 11",
                             "swap: invalid hero party slot 41",
                             "menu thing: invalid menu handle 3",
                             "menu thing: invalid menu item handle 21",
                             "show string: invalid string ID 32",
                             "formation slot: invalid formation slot 8",
                         }));
}

// Rows of the page that hold anything but UI colour 0.
std::vector<int> drawn_rows(const CapturedFrame& frame) {
  std::vector<int> rows;
  for (int y = 0; y < PAGE_HEIGHT; ++y)
    for (int x = 0; x < PAGE_WIDTH; ++x)
      if (frame.at(x, y) != uicolors[0]) {
        // One differing pixel is enough, and leaving the inner loop here lists each row once, in
        // ascending order.
        rows.push_back(y);
        break;
      }
  return rows;
}

TEST_F(ScriptErrTest, ErrorBoxWaitsForAKey) {
  ScriptedPlatform sp;
  sp.install();
  scripterr_display = scripterr_show_box;
  // The key press has to be scheduled before scripterr is called, because that call does not
  // return until a key arrives and the test could not send one in the meantime.
  sp.tap(SC_SPACE, 3);
  // 80 characters wrap into three lines at 38.
  const std::string message =
      "a script error whose text runs on long enough to need three lines on the screen.";
  // Two lines of 38 hold at most 76 characters, so 80 need a third. Rewording the message could
  // change the wrapping and so the rows checked below.
  ASSERT_EQ(message.size(), 80u);
  scripterr(message);
  EXPECT_GE(sp.tick(), 3) << "returned before the key";
  const CapturedFrame& frame = sp.last_frame();
  const std::vector<int> rows = drawn_rows(frame);
  auto has_row = [&](int y) { return std::find(rows.begin(), rows.end(), y) != rows.end(); };
  EXPECT_TRUE(has_row(10)) << "the box";
  EXPECT_TRUE(has_row(12)) << "the heading";
  EXPECT_TRUE(has_row(32)) << "line 1";
  EXPECT_TRUE(has_row(42)) << "line 2";
  EXPECT_TRUE(has_row(52)) << "line 3";
  // Text lines are 10 rows apart, from row 32 on. Row 62 must hold nothing but UI colour 0, so the
  // box itself may not reach that far either.
  EXPECT_FALSE(has_row(62)) << "no fourth line";
  const std::vector<std::string> lines = log_lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "Scripterr: " + message);
  sp.uninstall();
}

}  // namespace
