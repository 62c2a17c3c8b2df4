// Tag, item and money commands, run from assembled scripts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gamedata/maprecords.h"
#include "state/inventory.h"
#include "state/playstate.h"
#include "tests/harness/logcheck.h"
#include "tests/script/command_fixture.h"

namespace {

// Runs one-line scripts through the tag, money and item commands and checks both the value each
// script returns and the shared state it leaves behind. That state (tags, inventory, partymoney
// and the NPC tables) is global, so it is reset before each test and the table tests set their
// starting value again for each case. The last test follows a tag change through to the NPCs that
// depend on it.
class TagCommandTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    tags.fill(0);
    empty_inventory(inventory);
    partymoney = 0;
    npcl.fill(NpcSpot{});
    npcdefs.fill(NpcDefinition{});
    // Makes 10 the highest item ID, so the 11 used for bad IDs is the first one past the end.
    gen[GEN_LAST_ITEM] = 10;
  }
};

TEST_F(TagCommandTest, SetTagOnlyTouchesScriptTags) {
  struct Case {
    int32_t tag, value;
    bool on;  // the tag's state afterwards
  };
  // 2 and 1999 are the ends of the range a script may write; 1, 0, 2000 and -5 fall outside it and
  // stay off.
  const Case cases[] = {{2, 1, true}, {1999, 7, true}, {1999, 0, false}, {1, 1, false},
                        {0, 1, false}, {2000, 1, false}, {-5, 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    tags.fill(0);
    // A clearing case starts with the tag on, or a command that did nothing would pass too.
    if (c.value == 0) set_tag(c.tag, 1);
    value_of("(cmd 13 " + std::to_string(c.tag) + " " + std::to_string(c.value) + ")");
    EXPECT_EQ(tag_is_on(c.tag) != 0, c.on);
  }
}

TEST_F(TagCommandTest, CheckTagAnswersOneOrZero) {
  set_tag(7, 1);
  struct Case {
    int32_t condition, expected;
  };
  // A negative condition asks whether the tag is off: tag 7 is on, so -7 gives 0, while tag 5 is
  // off, so -5 gives 1.
  const Case cases[] = {{7, 1}, {-7, 0}, {5, 0}, {-5, 1}, {0, 0}, {1, 0}, {-1, 1}, {3000, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.condition);
    EXPECT_EQ(value_of("(cmd 12 " + std::to_string(c.condition) + ")"), c.expected);
  }
}

TEST_F(TagCommandTest, MoneyCommands) {
  struct Case {
    int32_t before;
    std::string command;
    int32_t value, after;
  };
  // Command 22 answers -1 when it pays and 0 when it refuses. 2147483600 + 1000 would pass the
  // int32_t maximum by 953, so the sum stops at that maximum.
  const std::vector<Case> cases = {
      {9, "(cmd 22 10)", 0, 9},             // pay more than the party has
      {9, "(cmd 22 9)", -1, 0},             // pay exactly
      {5, "(cmd 21 8)", 0, 0},              // lose more than the party has
      {5, "(cmd 21 3)", 0, 2},
      {5, "(cmd 20 -2)", 0, 3},             // a negative gift takes money
      {2147483600, "(cmd 20 1000)", 0, 2147483647},
      {5, "(cmd 250 40)", 0, 40},
      {5, "(cmd 250 -1)", 0, 5},            // a negative amount is ignored
      {77, "(cmd 249)", 77, 77},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    partymoney = c.before;
    EXPECT_EQ(value_of(c.command), c.value);
    EXPECT_EQ(partymoney, c.after);
  }
}

TEST_F(TagCommandTest, ItemsAreAddedCountedAndTaken) {
  value_of("(cmd 17 3 150)");
  // The inventory counts items by ID plus one, so script item 3 is item 4 here.
  EXPECT_EQ(count_inventory_item(4), 150);
  EXPECT_EQ(value_of("(cmd 82 3)"), 150);
  value_of("(cmd 18 3 40)");
  EXPECT_EQ(value_of("(cmd 82 3)"), 110);
  value_of("(cmd 18 3 500)");  // takes what there is
  EXPECT_EQ(value_of("(cmd 82 3)"), 0);
  value_of("(cmd 17 3 0)");
  value_of("(cmd 17 3 -4)");
  EXPECT_EQ(value_of("(cmd 82 3)"), 0) << "counts below 1 add nothing";
  // Adding one to this ID would overflow int32_t, yet the answer must be 0.
  EXPECT_EQ(value_of("(cmd 82 2147483647)"), 0);
  EXPECT_EQ(value_of("(cmd 82 -1)"), 0);
}

TEST_F(TagCommandTest, BadItemIdsAreLoggedAndChangeNothing) {
  struct Case {
    std::string command, line;
  };
  const Case cases[] = {{"(cmd 17 11 1)", "get item: invalid item ID 11"},
                        {"(cmd 17 -1 1)", "get item: invalid item ID -1"},
                        {"(cmd 18 11 1)", "delete item: invalid item ID 11"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    // Taken before the command runs, so a line logged by an earlier case cannot satisfy this one.
    const size_t mark = debuglog_mark();
    value_of(c.command);
    EXPECT_TRUE(logged_since(mark, c.line));
    for (const InventorySlot& slot : inventory) EXPECT_EQ(slot.used, 0);
  }
}

// An NPC whose appear-if tag goes off is hidden before the script goes on.
TEST_F(TagCommandTest, SetTagShowsAndHidesNpcsAtOnce) {
  npcdefs[0].fields[NPC_APPEAR_TAG1] = 5;
  // An instance holds its definition number plus one, so 1 means npcdefs[0]. Hiding negates it to
  // -1, which keeps the definition for when the tag comes back on.
  npcl[0].id = 1;
  set_tag(5, 1);
  value_of("(cmd 13 5 0)");
  EXPECT_EQ(npcl[0].id, -1);
  value_of("(cmd 13 5 1)");
  EXPECT_EQ(npcl[0].id, 1);
}

}  // namespace
