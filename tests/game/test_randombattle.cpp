#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/util.h"
#include "explore/randombattle.h"
#include "tests/harness/logcheck.h"
#include "tests/script/cmd_play_fixture.h"

namespace {

// Map 0 (a walled 16 x 10 room): tile (4, 5) is in set 1, tile (5, 5) in set 3, the rest in none.
// Set 1 holds formations 0, 1 and 2; set 2 only formation 4, in word 7; set 3
// holds formations 0..19 in all twenty words; set 4 only formations the game
// lacks; set 5 nothing.
class RandomBattle : public CmdPlayTest {
 protected:
  fixture::GameSpec fixture_game() override {
    fixture::GameSpec desc = fixture::default_game();
    desc.maps[0].foemap.assign(16 * 10, 0);
    desc.maps[0].foemap[5 * 16 + 4] = 1;
    desc.maps[0].foemap[5 * 16 + 5] = 3;
    desc.formations.assign(20, fixture::WordRecord(40, 0));
    fixture::WordRecord all(25, 0);
    all[0] = 10;
    for (int i = 1; i <= 20; ++i) all[static_cast<size_t>(i)] = i;
    desc.formation_sets = {{30, 1, 2, 3}, {0, 0, 0, 0, 0, 0, 0, 5}, all, {5, -3, 0, 99}, {7}};
    return desc;
  }
  void SetUp() override {
    CmdPlayTest::SetUp();
    formationcursor = 0;
    veh.fill(0);
    gen[GEN_SUSPEND] = 0;
    fadepending = 0;
  }
  static void standon(int32_t tilex, int32_t tiley) {
    trailx[0] = tilex * 20;
    traily[0] = tiley * 20;
  }
  // True when the check ran a battle (the after-battle entry asks for a fade).
  static bool battleran() { return fadepending == 2; }
};

TEST(LayerByte, ReadsTheTileByteAndIsZeroOffTheLayerOrPastTheFile) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  std::vector<unsigned char> bytes(11, 0);
  for (int i = 0; i < 6; ++i) bytes.push_back(static_cast<unsigned char>(200 + i));  // 3 x 2 layer
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  struct Case {
    int32_t x, y, expected;
  };
  for (const Case& c : std::vector<Case>{{0, 0, 200}, {2, 0, 202}, {1, 1, 204}, {2, 1, 205},
                                         {0, 2, 0}, {3, 0, 0}, {-1, 1, 0}, {0, -1, 0}, {0, 1000000, 0}}) {
    EXPECT_EQ(read_layer_byte_from_file(c.x, c.y, 3, 2, file), c.expected) << c.x << "," << c.y;
  }
  EXPECT_EQ(read_layer_byte_from_file(0, 0, 0, 2, file), 0);
  EXPECT_EQ(read_layer_byte_from_file(0, 0, 3, 2, nullptr), 0);
  std::fclose(file);
}

TEST_F(RandomBattle, ASetWithOneFormationAlwaysYieldsIt) {
  for (uint32_t seed = 1; seed <= 30; ++seed) {
    seed_random(seed);
    EXPECT_EQ(pickformationfromset(1), 4);
    EXPECT_EQ(formationcursor, 6);
  }
}

TEST_F(RandomBattle, TheCursorMovesOnFromWhereTheLastPickLeftIt) {
  // Any set moves the one cursor: set 2 leaves it at word 7 (index 6).
  ASSERT_EQ(pickformationfromset(1), 4);
  ASSERT_EQ(formationcursor, 6);
  // Worked by hand from the generator for each seed: a pick draws r, then the
  // spread 14 + floor(10 r'), and moves floor(r * spread) + 1 filled words on.
  // Seed 1 in set 3 from index 6: r = 0.514, spread 14, so 8 words on to 14.
  // In sets 1 and 3 the word at index n holds formation n.
  struct Case {
    uint32_t seed;
    int32_t setindex, cursor;
    std::vector<int32_t> picks;
  };
  const Case cases[] = {
      {1, 2, 6, {14, 0, 15}},
      {2, 2, 6, {7, 13, 11}},
      {4, 0, 0, {2, 1, 0, 2}},  // set 1: only its three filled words count as steps
      {5, 0, 0, {1, 0, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seed);
    formationcursor = c.cursor;
    seed_random(c.seed);
    for (const int32_t pick : c.picks) {
      EXPECT_EQ(pickformationfromset(c.setindex), pick);
      EXPECT_EQ(formationcursor, pick);
    }
  }
}

TEST_F(RandomBattle, EmptyOrBadSetsGiveNoFormation) {
  const size_t mark = debuglog_mark();
  EXPECT_EQ(pickformationfromset(4), -1);   // empty
  EXPECT_EQ(pickformationfromset(3), -1);   // only formations the game lacks
  EXPECT_TRUE(logged_containing_since(mark, "formation set 4"));
  EXPECT_EQ(pickformationfromset(200), -1);  // past the written records: zeros
  EXPECT_EQ(pickformationfromset(-1), -1);
  EXPECT_EQ(pickformationfromset(255), -1);
  EXPECT_TRUE(logged_containing_since(mark, "out of range"));
  EXPECT_EQ(formationcursor, 0);
}

TEST_F(RandomBattle, ACountdownLeftOrASuspendStopsTheCheck) {
  standon(4, 5);
  playstate.battlecountdown = 1;
  random_battle_check();
  EXPECT_EQ(playstate.battlecountdown, 1);
  playstate.battlecountdown = 0;
  gen[GEN_SUSPEND] = 1 << SUSPEND_RANDOM_BATTLES;
  random_battle_check();
  EXPECT_EQ(playstate.battlecountdown, 0);
  gen[GEN_SUSPEND] = 0;
  veh[VEH_RIDING] = -1;
  veh[VEH_BATTLES] = -1;
  random_battle_check();
  EXPECT_EQ(playstate.battlecountdown, 0);
  EXPECT_FALSE(battleran());
}

TEST_F(RandomBattle, NoSetUnderTheLeaderKeepsTheBattlePending) {
  standon(6, 6);
  playstate.battlecountdown = 0;
  for (int i = 0; i < 3; ++i) random_battle_check();
  EXPECT_EQ(playstate.battlecountdown, 0);
  EXPECT_FALSE(battleran());
  // An empty set still draws a new countdown.
  veh[VEH_RIDING] = -1;
  veh[VEH_BATTLES] = 5;
  random_battle_check();
  EXPECT_FALSE(battleran());
  EXPECT_GE(playstate.battlecountdown, 40);
}

TEST_F(RandomBattle, ABattleRunsAndANewCountdownIsDrawn) {
  sp.set_idle_limit(600);  // forty battles, each with its fades, and no keys
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    seed_random(seed);
    standon(4, 5);
    playstate.battlecountdown = 0;
    playstate.lastbattleresult = 0;
    fadepending = 0;
    random_battle_check();
    EXPECT_TRUE(battleran());
    EXPECT_EQ(playstate.lastbattleresult, 1) << "the formations are empty: won at once";
    EXPECT_GE(playstate.battlecountdown, 40);
    EXPECT_LE(playstate.battlecountdown, 159);
  }
}

TEST_F(RandomBattle, ARiddenVehicleChoosesTheSet) {
  standon(6, 6);  // no set on the map here
  veh[VEH_RIDING] = -1;
  veh[VEH_BATTLES] = 2;
  playstate.battlecountdown = 0;
  random_battle_check();
  EXPECT_TRUE(battleran());
  EXPECT_EQ(formationcursor, 6);

  const size_t mark = debuglog_mark();
  fadepending = 0;
  veh[VEH_BATTLES] = 300;
  playstate.battlecountdown = 0;
  random_battle_check();
  EXPECT_FALSE(battleran());
  EXPECT_TRUE(logged_containing_since(mark, "formation set 300"));
  EXPECT_GT(playstate.battlecountdown, 0);
}

TEST_F(RandomBattle, TheInsteadScriptGetsTheFormationAndTheSet) {
  const scriptasm::Assembly assembly =
      scriptasm::assemble("script 2 locals 2 args 2 (do (:= &g0 l0) (:= &g1 l1)) end");
  ASSERT_TRUE(assembly.ok) << assembly.error;
  std::string error;
  ASSERT_TRUE(scriptasm::write_script_files(assembly, tempfolder, &error)) << error;
  gmap[GMAP_INSTEAD_SCRIPT] = 2;
  global[0] = global[1] = -1;
  standon(4, 5);
  seed_random(3);
  playstate.battlecountdown = 0;
  random_battle_check();
  EXPECT_FALSE(battleran());
  EXPECT_GE(playstate.battlecountdown, 40);
  for (int pass = 0; pass < 10 && nowscript >= 0; ++pass) script_scheduler();
  EXPECT_EQ(global[0], formationcursor);  // set 1 word n holds formation n - 1
  EXPECT_EQ(global[1], 1);
}

TEST_F(RandomBattle, OnlyACompletedStepOntoASetStartsABattle) {
  standon(3, 5);
  playstate.battlecountdown = 30;  // set 1 lowers it by 30 a step
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(mainlooptick());
  EXPECT_EQ(playstate.battlecountdown, 30);

  traildir[0] = 1;
  partymovex[0] = -20;  // one step right
  for (int i = 0; i < 12; ++i) ASSERT_TRUE(mainlooptick());
  EXPECT_EQ(trailx[0], 80);
  EXPECT_GE(playstate.battlecountdown, 40);
  EXPECT_LE(playstate.battlecountdown, 159);
}

}  // namespace
