// Party and screen commands, run from assembled scripts.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/input.h"
#include "state/party.h"
#include "tests/harness/logcheck.h"
#include "tests/harness/scripted_platform.h"
#include "tests/script/command_fixture.h"

namespace {

class PartyCommandTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    clear_party_arrays();
    gen[GEN_LAST_HERO] = 59;
  }
  // Party slot -> hero id; every other slot empty. Each hero's HP marks it.
  void place(const std::map<int32_t, int32_t>& party) {
    clear_party_arrays();
    for (const auto& [slot, heroid] : party) {
      heroes[static_cast<size_t>(slot)] = heroid + 1;
      stats[static_cast<size_t>(slot)][STAT_CUR][STAT_HP] = 100 + heroid;
    }
  }
  // Slot -> hero id of every occupied slot.
  static std::map<int32_t, int32_t> occupied() {
    std::map<int32_t, int32_t> party;
    for (int32_t slot = 0; slot < PARTY_SLOTS; ++slot)
      if (heroes[static_cast<size_t>(slot)] > 0) party[slot] = heroes[static_cast<size_t>(slot)] - 1;
    return party;
  }
};

TEST_F(PartyCommandTest, LookupsAnswerFromThePartySlots) {
  place({{2, 5}, {3, 7}, {12, 9}});
  struct Case {
    std::string command;
    int32_t value;
  };
  const std::vector<Case> cases = {
      {"(cmd 19)", 5},          // leader: slot 0 empty, slot 2 leads
      {"(cmd 31 7)", 1},        // rank of hero 7
      {"(cmd 31 9)", -1},       // in the reserve
      {"(cmd 70)", 2},          // room in the active party
      {"(cmd 90 9)", 12},       // find hero
      {"(cmd 90 4)", -1},
      {"(cmd 90 -2)", -1},
      {"(cmd 90 2147483647)", -1},
      {"(cmd 133 12)", 9},      // hero by slot
      {"(cmd 133 0)", -1},
      {"(cmd 133 41)", -1},
      {"(cmd 134 0)", 5},       // hero by rank
      {"(cmd 134 1)", 7},
      {"(cmd 134 2)", -1},
      {"(cmd 134 -1)", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(value_of(c.command), c.value);
  }
  place({});
  EXPECT_EQ(value_of("(cmd 19)"), 0) << "no leader in an empty party";
  EXPECT_EQ(value_of("(cmd 70)"), 4);
}

TEST_F(PartyCommandTest, PartyChangesKeepTheActivePartyFilled) {
  struct Case {
    const char* what;
    std::map<int32_t, int32_t> before;
    std::string command;
    std::map<int32_t, int32_t> after;
  };
  std::map<int32_t, int32_t> full;  // slots 0..37 all taken
  for (int32_t slot = 0; slot <= 37; ++slot) full[slot] = slot % 50;
  const std::vector<Case> cases = {
      {"delete the last hero", {{1, 4}}, "(cmd 67 4)", {{1, 4}}},
      {"delete a hero", {{0, 4}, {1, 6}}, "(cmd 67 6)", {{0, 4}}},
      {"delete clamps the id", {{0, 59}, {1, 6}}, "(cmd 67 500)", {{1, 6}}},
      {"delete the only active hero", {{0, 4}, {9, 6}, {20, 8}}, "(cmd 67 4)", {{0, 6}, {20, 8}}},
      {"delete a missing hero", {{0, 4}, {1, 6}}, "(cmd 67 9)", {{0, 4}, {1, 6}}},
      {"swap out to the last free reserve slot", {{0, 4}, {1, 6}}, "(cmd 68 6)", {{0, 4}, {40, 6}}},
      {"swap out the only active hero", {{0, 4}, {7, 6}}, "(cmd 68 4)", {{0, 6}, {40, 4}}},
      {"swap out a missing hero", {{0, 4}}, "(cmd 68 -2)", {{0, 4}}},
      {"swap in the highest copy", {{0, 4}, {8, 6}, {30, 6}}, "(cmd 69 6)", {{0, 4}, {1, 6}, {8, 6}}},
      {"swap in with a full active party", {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {9, 6}}, "(cmd 69 6)",
       {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {9, 6}}},
      {"swap by position clamps", {{0, 4}, {40, 6}}, "(cmd 89 -3 99)", {{0, 6}, {40, 4}}},
      {"add hero takes the lowest empty slot", {{0, 4}, {2, 6}}, "(cmd 66 8)", {{0, 4}, {1, 8}, {2, 6}}},
      {"add hero outside the hero range", {{0, 4}}, "(cmd 66 60)", {{0, 4}}},
      {"add hero with slots 0..37 full", full, "(cmd 66 8)", full},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    place(c.before);
    value_of(c.command);
    EXPECT_EQ(occupied(), c.after);
  }
}

// The party arrays move with the hero (here its HP).
TEST_F(PartyCommandTest, SwapsMoveTheHerosData) {
  place({{0, 4}, {9, 6}});
  value_of("(cmd 69 6)");
  EXPECT_EQ(stats[1][STAT_CUR][STAT_HP], 106);
}

TEST_F(PartyCommandTest, LockAndUnlockTheHerosSlot) {
  place({{0, 4}, {5, 6}});
  value_of("(cmd 71 6)");
  EXPECT_EQ(party_slot_locked(5), -1);
  EXPECT_EQ(party_slot_locked(0), 0);
  value_of("(cmd 72 6)");
  EXPECT_EQ(party_slot_locked(5), 0);
  value_of("(cmd 71 9)");
  for (int32_t slot = 0; slot < PARTY_SLOTS; ++slot) EXPECT_EQ(party_slot_locked(slot), 0) << slot;
}

TEST_F(PartyCommandTest, RenameChecksTheSlot) {
  place({{0, 4}});
  const size_t mark = debuglog_mark();
  value_of("(cmd 146 41)");
  EXPECT_TRUE(logged_since(mark, "rename hero by slot: invalid hero party slot 41"));
  place({{5, 4}});
  EXPECT_EQ(value_of("(cmd 145)"), -1) << "nobody in the active party to choose";
}

// The items screen's answer replaces a box the script asked for, also when
// the used item (or none) asks for no box: no box opens after the script.
int32_t g_openedbox = -1;
TEST_F(PartyCommandTest, TheItemsScreenSetsTheBoxToShow) {
  g_openedbox = -1;
  scripthooks.open_textbox = [](int32_t box) { g_openedbox = box; };
  ScriptedPlatform sp;
  sp.install();
  sp.tap(SC_ESCAPE, sp.next_tick() + 1);  // leaves the items screen on DONE
  value_of("(cmd 11 5) | (cmd 153)");
  EXPECT_EQ(g_openedbox, -1);
  value_of("(cmd 11 5)");
  EXPECT_EQ(g_openedbox, 5) << "a box the script asks for opens";
}

}  // namespace
