// Saved-game commands on a loaded game: the save menu, saving in a slot, the
// state of the slots, and globals passed between saved games.
#include <gtest/gtest.h>

#include <string>

#include "engine/input.h"
#include "menus/saveslots.h"
#include "state/savegame.h"
#include "tests/script/cmd_play_fixture.h"

namespace {

class SaveCommands : public CmdPlayTest {
 protected:
  void SetUp() override {
    CmdPlayTest::SetUp();
    fs::remove(savepath);
    lastslotused = 0;
  }
  void TearDown() override {
    lastslotused = 0;
    CmdPlayTest::TearDown();
  }
  static bool used(int32_t fileslot) { return saveslotversion(fileslot) == SAVE_FORMAT_VERSION; }
};

TEST_F(SaveCommands, SaveMenuSavesWhereThePlayerChose) {
  struct Case {
    const char* what;
    const char* value;
    int key;
    int32_t expected;
    bool saved;  // file slot 2 afterwards
  };
  const Case cases[] = {
      {"chosen", "(cmd 155)", SC_ENTER, 3, true},
      {"cancelled", "(cmd 155)", SC_ESCAPE, 0, false},
      {"flag set", "(cmd 170 1)", SC_ENTER, 3, true},
      {"flag 0 only chooses", "(cmd 170 0)", SC_ENTER, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(savepath);
    lastslotused = 3;  // the cursor starts on the third slot
    sp.tap(c.key, static_cast<int>(sp.next_tick()) + 1);
    EXPECT_EQ(value_of(c.value), c.expected);
    EXPECT_EQ(used(2), c.saved);
    EXPECT_FALSE(used(0) || used(1) || used(3));
  }
}

TEST_F(SaveCommands, SlotsAreNumbered1To32) {
  run_script("(do (cmd 166 2) (cmd 166 32) (cmd 166 33) (cmd 166 0) (cmd 166 -1))");
  EXPECT_TRUE(used(1));
  EXPECT_TRUE(used(31));
  EXPECT_EQ(fs::file_size(savepath), static_cast<uintmax_t>(SAVE_SLOT_BYTES) * 32);

  struct Case {
    const char* what;
    const char* value;
    int32_t expected;
    const char* before = "";  // run first, in the same script
  };
  const Case cases[] = {
      {"saved slot", "(cmd 171 2)", 1},
      {"empty slot", "(cmd 171 3)", 0},
      {"slot 33", "(cmd 171 33)", 0},
      {"slot 0", "(cmd 171 0)", 0},
      {"deleted slot", "(cmd 171 2)", 0, "(cmd 175 2)"},
      {"deleting out of range touches nothing", "(cmd 171 32)", 1, "(cmd 175 33) (cmd 175 0)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(value_of(c.value, c.before), c.expected);
  }
  lastslotused = 4;
  EXPECT_EQ(value_of("(cmd 167)"), 4);
}

TEST_F(SaveCommands, GlobalsPassBetweenSavedGames) {
  for (int32_t g = 0; g < SCRIPT_GLOBAL_COUNT; ++g) global[g] = g + 1;
  run_script("(cmd 166 1)");
  for (int32_t& g : global) g = -7;

  // Peek at one saved global: the value, and the globals stay as they are.
  run_script("(:= &g2000 (cmd 172 1 5 -1))");
  EXPECT_EQ(global[2000], 6);
  EXPECT_EQ(global[5], -7);

  // Out of range: nothing read.
  run_script("(do (cmd 172 1 1025 1025) (cmd 172 1 3 1025) (cmd 172 1 9 8) (cmd 172 33 -1 0) (cmd 172 0 -1 0))");
  for (int32_t g : {0, 3, 8, 9, 1024, 1025}) EXPECT_EQ(global[g], -7) << g;

  // first -1: every saved global 0..1024; the rest are not in the save.
  run_script("(cmd 172 1 -1 0)");
  EXPECT_EQ(global[0], 1);
  EXPECT_EQ(global[1024], 1025);
  EXPECT_EQ(global[1025], -7);
  EXPECT_EQ(global[4095], -7);

  // Export a range into the slot, then read it back into other values.
  global[10] = 100;
  global[11] = 110;
  run_script("(do (cmd 173 1 10 11) (cmd 173 1 12 1025) (cmd 173 1 -1 3) (cmd 173 33 0 5))");
  for (int32_t& g : global) g = 0;
  run_script("(cmd 172 1 0 13)");
  EXPECT_EQ(global[10], 100);
  EXPECT_EQ(global[11], 110);
  EXPECT_EQ(global[12], 13);
  EXPECT_EQ(global[0], 1);
  // A slot never written reads as 0s.
  for (int32_t& g : global) g = 5;
  run_script("(cmd 172 7 20 21)");
  EXPECT_EQ(global[20], 0);
  EXPECT_EQ(global[21], 0);
}

}  // namespace
