// NPC commands on a loaded 16 by 10 walled room: references to instances and
// definitions, positions and steps, finding NPCs at a spot, creating on a full
// map, and changing definitions.
#include <gtest/gtest.h>

#include <string>

#include "gamedata/gen.h"
#include "state/playstate.h"
#include "tests/harness/logcheck.h"
#include "tests/script/cmd_play_fixture.h"

namespace {

// These tests place NPC instances directly in the global list npcl, run script commands on them,
// and check the answers or the changed fields. An instance stores its definition number plus one
// as its id, negated when hidden, with 0 for an empty place. A script names an NPC either by
// definition, with a number from 0 up, or by instance, with minus the index and one more, so -1 is
// instance 0. SetUp empties the list after the game has loaded, so each test sees only what it
// placed. Positions are in pixels, 20 to a tile.
class NpcCommands : public CmdPlayTest {
 protected:
  void SetUp() override {
    CmdPlayTest::SetUp();
    for (NpcSpot& npc : npcl) npc = NpcSpot{};
  }
  static NpcSpot& at(size_t n) { return npcl[n]; }
  // The instance is cleared first, so direction, steps and extra values from an earlier use do not
  // carry over. The id is given in its stored form: 6 is definition 5, -6 a hidden copy of it.
  static void place(size_t n, int32_t id, int32_t x, int32_t y) {
    at(n) = NpcSpot{};
    at(n).id = id;
    at(n).x = x;
    at(n).y = y;
  }
  struct Case {
    const char* what;
    const char* expr;
    int32_t expected;
  };
  void check(std::initializer_list<Case> cases) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      EXPECT_EQ(value_of(c.expr), c.expected);
    }
  }
};

TEST_F(NpcCommands, ReferencesAndQueries) {
  place(2, -6, 40, 40);   // a hidden copy of definition 5 comes first
  place(4, 6, 110, 60);   // the first shown copy: halfway between tiles 5 and 6
  place(7, 6, 200, 20);
  place(9, 0, 0, 0);      // empty
  at(4).dir = 3;
  // The stored frame is twice the one scripts see, so 3 / 2 reads as 1.
  at(4).frame = 3;
  // A step still to go in either axis is what makes the NPC count as walking.
  at(4).ygo = 5;
  // Shown copies of definition 5 are at 4 and 7, so copy 1 is index 7 and its reference is -8. The
  // hidden one at 2 is skipped by definition but reachable as -3. Reference -301 would be index
  // 300, past the end of the list.
  check({
      {"definition 5 names the first shown copy", "(cmd 140 5)", 110},
      {"tile x truncates", "(cmd 45 5)", 5},
      {"tile y", "(cmd 46 5)", 3},
      {"pixel y", "(cmd 141 5)", 60},
      {"direction", "(cmd 101 5)", 3},
      {"frame", "(cmd 192 5)", 1},
      {"walking", "(cmd 177 5)", 1},
      {"not walking", "(cmd 117 5)", 0},
      {"reference of copy 1", "(cmd 120 5 1)", -8},
      {"no copy 2", "(cmd 120 5 2)", 0},
      {"definition out of range", "(cmd 120 100 0)", 0},
      {"hidden instance by reference", "(cmd 122 -3)", 5},
      {"empty instance", "(cmd 122 -10)", -1},
      {"reference naming nothing", "(cmd 122 -301)", -1},
      {"nothing resolves: query 0", "(cmd 140 -301)", 0},
      {"shown copies", "(cmd 123 5)", 2},
      {"copies of an id out of range", "(cmd 123 -1)", 0},
  });
}

TEST_F(NpcCommands, NpcAtSpotAndPixel) {
  place(1, 3, 60, 80);
  place(3, -4, 60, 80);  // hidden: never found
  // Pixel 65,95 still belongs to tile 3,4, since 65 / 20 is 3 and 95 / 20 is 4.
  place(5, 1, 65, 95);
  // A copy number of -1 asks for the count. An NPC covers 20 pixels from its corner: the first
  // spans x 60 to 79, so x 80 misses it but hits the second, which spans 65 to 84.
  check({
      {"count at tile", "(cmd 121 3 4 -1)", 2},
      {"first at tile", "(cmd 121 3 4 0)", -2},
      {"second at tile", "(cmd 121 3 4 1)", -6},
      {"copy beyond the count", "(cmd 121 3 4 2)", 0},
      {"pixel inside both", "(cmd 165 70 95 -1)", 2},
      {"pixel on the right edge is outside", "(cmd 165 80 96 0)", -6},
      {"pixel left of every NPC", "(cmd 165 59 90 -1)", 0},
  });
}

TEST_F(NpcCommands, WalkingTurningAndPlacing) {
  place(0, 1, 100, 100);
  run_script("(cmd 52 -1 1 2)");
  EXPECT_EQ(at(0).dir, 1);
  // Two tiles in direction 1 are 2 * 20 pixels, held as a negative xgo; direction 0 uses a
  // positive ygo.
  EXPECT_EQ(at(0).xgo, -40);
  run_script("(cmd 52 -1 0 3)");
  EXPECT_EQ(at(0).ygo, 60);
  // Leftover steps are cleared so that the bad direction can be seen to add none.
  at(0).xgo = at(0).ygo = 0;
  run_script("(cmd 52 -1 4 3)");  // no such direction: nothing moves
  EXPECT_EQ(at(0).dir, 0);
  EXPECT_EQ(at(0).xgo + at(0).ygo, 0);

  run_script("(cmd 54 -1 -5)");
  // The sign is dropped before the remainder: 5 leaves 1 when divided by 4, whereas wrapping -5
  // would give 3.
  EXPECT_EQ(at(0).dir, 1);
  run_script("(cmd 26 -1 7)");
  EXPECT_EQ(at(0).frame, 2);

  run_script("(cmd 88 -1 99 -4)");  // clamped to the map, in tiles
  EXPECT_EQ(at(0).x, 15 * 20);
  EXPECT_EQ(at(0).y, 0);
  run_script("(cmd 136 -1 333 -1)");  // pixels, clamped to the last tile's corner
  EXPECT_EQ(at(0).x, 300);
  EXPECT_EQ(at(0).y, 0);
  run_script("(cmd 136 -1 47 51)");
  EXPECT_EQ(at(0).x, 47);
  EXPECT_EQ(at(0).y, 51);

  // There are three extra values, 0 to 2. Writes to 3 and -1 are ignored, and reading 3 gives 0.
  run_script("(do (cmd 194 -1 2 77) (cmd 194 -1 3 5) (cmd 194 -1 -1 5))");
  EXPECT_EQ(at(0).extra[2], 77);
  EXPECT_EQ(value_of("(cmd 193 -1 2)"), 77);
  EXPECT_EQ(value_of("(cmd 193 -1 3)"), 0);

  // Walls: the room's outer ring is solid.
  place(0, 1, 20, 20);
  // The NPC stands on tile 1,1, so the wall is directly above it in direction 0 and the floor
  // below is open. A direction that does not exist answers 0.
  EXPECT_EQ(value_of("(cmd 259 -1 0)"), 1);
  EXPECT_EQ(value_of("(cmd 259 -1 2)"), 0);
  EXPECT_EQ(value_of("(cmd 259 -1 9)"), 0);

  run_script("(cmd 124 -1 41)");
  EXPECT_EQ(at(0).id, 42);
  // Definitions run from 0 to 99, so 100 is refused and the id stays 42.
  run_script("(cmd 124 -1 100)");
  EXPECT_EQ(at(0).id, 42);
  run_script("(cmd 126 41)");
  EXPECT_EQ(at(0).id, 0);
}

TEST_F(NpcCommands, CreateTakesTheHighestFreeThenAHiddenInstance) {
  // With the last place taken, the highest free one is 298, hence the reference -299. The values
  // left in it show which fields creation resets.
  at(299).id = 1;
  at(298).frame = 4;
  at(298).xgo = 9;
  EXPECT_EQ(value_of("(cmd 125 3 4 99 -5)"), -299);
  EXPECT_EQ(at(298).id, 4);
  EXPECT_EQ(at(298).x, 80);
  EXPECT_EQ(at(298).y, 9 * 20);
  EXPECT_EQ(at(298).dir, 1);
  EXPECT_EQ(at(298).xgo, 0);
  EXPECT_EQ(at(298).frame, 4);  // the walking frame stays
  EXPECT_EQ(value_of("(cmd 125 100 1 1 0)"), 0);

  for (int32_t n = 0; n < 300; ++n) place(static_cast<size_t>(n), 1, 0, 0);
  // The only hidden NPC in a full list, so it is the one that gets overwritten.
  place(17, -8, 60, 40);
  size_t mark = debuglog_mark();
  EXPECT_EQ(value_of("(cmd 125 2 1 2 0)"), -18);
  EXPECT_EQ(at(17).id, 3);
  EXPECT_TRUE(logged_since(mark, "create NPC: trying to create NPC id 2 at 20,40"));
  EXPECT_TRUE(logged_since(mark, "create NPC warning: had to overwrite tag-disabled NPC id 7 at 60,40: too many NPCs exist"));

  mark = debuglog_mark();
  // Instance 17 is now shown, so there is neither a free nor a hidden place left and the call
  // fails with 0.
  EXPECT_EQ(value_of("(cmd 125 2 1 2 0)"), 0);
  EXPECT_TRUE(logged_since(mark, "create NPC error: couldn't create NPC: too many NPCs exist"));
}

TEST_F(NpcCommands, ReadAndAlterDefinitions) {
  place(3, -1, 0, 0);  // a hidden instance of definition 0
  // Picture 0 becomes the only valid walking sprite, which the last part of the test relies on.
  gen[GEN_LAST_WALKABOUT] = 0;
  npcdefs[0].fields[NPC_SCRIPT] = 12;
  check({
      {"field by definition", "(cmd 182 0 12)", 12},
      {"field through a hidden instance", "(cmd 182 -4 12)", 12},
      {"empty instance", "(cmd 182 -5 12)", 0},
      {"field out of range", "(cmd 182 0 15)", 0},
  });
  // Only the first write is valid. Two of the refused ones aim 8 at the same field, so one landing
  // on definition 0 by mistake would replace the 9.
  run_script("(do (cmd 78 -4 4 9) (cmd 78 0 15 9) (cmd 78 -5 4 8) (cmd 78 100 4 8))");
  EXPECT_EQ(npcdefs[0].fields[NPC_TEXTBOX], 9);

  // A picture beyond the last walking sprite is refused; a valid one loads.
  npcdefs[1].fields[NPC_PICTURE] = 0;
  run_script("(cmd 78 1 0 1)");
  EXPECT_EQ(npcdefs[1].fields[NPC_PICTURE], 0);
  run_script("(do (cmd 78 1 0 0) (cmd 78 1 1 0))");
  EXPECT_EQ(npcdefs[1].fields[NPC_PALETTE], 0);
  EXPECT_NE(npcdefs[1].sprite, nullptr);
  EXPECT_NE(npcdefs[1].pal, nullptr);
}

}  // namespace
