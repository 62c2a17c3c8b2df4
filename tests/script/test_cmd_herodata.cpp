// Hero stat, level, spell and equipment commands, run from assembled scripts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/cmd_herodata.h"
#include "engine/records.h"
#include "engine/util.h"
#include "gamedata/heroes.h"
#include "gamedata/items.h"
#include "state/inventory.h"
#include "state/party.h"
#include "tests/harness/logcheck.h"
#include "tests/script/command_fixture.h"

namespace {

std::vector<std::vector<int32_t>> othercalls;
// The answer of the recorded attack hook; a test sets it to true to see that the command passes
// the answer on.
bool attackaffects = false;

class HeroDataCommandTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    // The party arrays and inventory are globals that outlive a test, so they are emptied before
    // the limits and hooks are set.
    clear_party_arrays();
    empty_inventory(inventory);
    gen[GEN_LAST_HERO] = 5;
    gen[GEN_LAST_ITEM] = 20;
    gen[GEN_LAST_ATTACK] = 30;
    gen[GEN_LAST_HERO_PICTURE] = 8;
    gen[GEN_LAST_WALKABOUT] = 3;
    othercalls.clear();
    attackaffects = false;
    herodatahooks.trylearn = [](int32_t slot, int32_t spell, int32_t condition) {
      othercalls.push_back({slot, spell, condition});
      // Only spell 4 counts as learnt, which lets a test tell the hook's answer from a default 0.
      return spell == 4 ? 1 : 0;
    };
    herodatahooks.use_attack_outside_battle = [](int32_t attack, int32_t& target, int32_t caster, PartyStats&,
                                                 int32_t count) {
      othercalls.push_back({attack, target, caster, count});
      return attackaffects;
    };
  }
  void TearDown() override {
    // The hooks are global too; resetting them keeps the recording lambdas out of other tests.
    herodatahooks = HeroDataHooks{};
    CommandTest::TearDown();
  }
  struct Case {
    std::string command;
    int32_t value;
  };
  // Rows run in order on the same state, since value_of() leaves the game as the command left it.
  // A later row may depend on an earlier one, so reordering them can change the results.
  void expect_values(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.command);
      EXPECT_EQ(value_of(c.command), c.value);
    }
  }
};

// Reads clamp the hero slot, but setting a picture for slot 41 does nothing. The last row reads
// slot 40 because a clamped write would have landed there and given 1.
TEST_F(HeroDataCommandTest, StatsAndPicturesClampTheirArguments) {
  heroes[2] = 1;
  stats[2][STAT_MAX][13] = 44;
  stats[40][STAT_CUR][3] = 9;
  expect_values({
      {"(cmd 64 2 20 1)", 44},            // stat 20 reads statistic 13
      {"(cmd 64 99 3 -4)", 9},            // slot 40, row 0
      {"(cmd 83 2 0 250 1) | (cmd 64 2 0 1)", 250},
      {"(cmd 110 2 50 0) | (cmd 112 2 0)", 8},   // battle picture clamped to gen(26)
      {"(cmd 110 2 50 7) | (cmd 112 2 1)", 3},   // walking picture clamped to gen(30)
      {"(cmd 110 2 -5 1) | (cmd 112 2 1)", 0},
      {"(cmd 111 2 -9 0) | (cmd 113 2 0)", -1},
      {"(cmd 111 2 40000 1) | (cmd 113 2 1)", 32767},
      {"(cmd 110 41 1 0) | (cmd 112 40 0)", 0},  // slot 41 is left alone
  });
}

// The STAT_MAX row of the level holds the levels gained by the last change: 5 to 5 gives 0, 5 to 2
// gives -3, and 2 to 99 gives 97. Setting a level also restarts the experience at 0 and works out
// the amount needed for the next level anew, 112 at level 5 and 54 at level 2. A negative level or
// slot 41 changes nothing.
TEST_F(HeroDataCommandTest, SetLevelRecordsTheLevelsGained) {
  heroes[1] = 1;
  stats[1][STAT_CUR][STAT_LEVEL] = 5;
  exlev[1] = {17, 99};
  value_of("(cmd 183 1 5 1)");
  EXPECT_EQ(stats[1][STAT_MAX][STAT_LEVEL], 0);
  EXPECT_EQ(exlev[1][0], 0);
  EXPECT_EQ(exlev[1][1], 112);
  value_of("(cmd 183 1 2 0)");
  EXPECT_EQ(stats[1][STAT_CUR][STAT_LEVEL], 2);
  EXPECT_EQ(stats[1][STAT_MAX][STAT_LEVEL], -3);
  EXPECT_EQ(exlev[1][1], 54);
  value_of("(cmd 183 1 500 0)");
  EXPECT_EQ(stats[1][STAT_CUR][STAT_LEVEL], 99) << "levels stop at 99";
  EXPECT_EQ(stats[1][STAT_MAX][STAT_LEVEL], 97);
  value_of("(cmd 183 1 -1 0)");
  value_of("(cmd 183 41 3 0)");
  EXPECT_EQ(stats[1][STAT_CUR][STAT_LEVEL], 99);
}

// Target -1 splits the amount among the active heroes with HP left: 100 among three gives 33, 10
// among four gives 2.5 and so 2, and 7 between two gives 3.5 and so 4. A slot number gives the
// whole amount to that hero alone. With -1, slot 1 goes through the level-up step even when its
// hero is dead or absent.
TEST_F(HeroDataCommandTest, GiveExperienceSharesAmongStandingHeroes) {
  struct Case {
    const char* what;
    std::vector<int32_t> hp;  // active slots 0..3; -1 no hero
    std::string command;
    std::vector<int32_t> exp;  // experience of slots 0..3 and 20 afterwards
    bool slot1levelled;        // slot 1 went through the level-up step
  };
  const std::vector<Case> cases = {
      {"three standing, one dead", {10, 0, 5, 7}, "(cmd 184 -1 100)", {33, 0, 33, 33, 0}, true},
      {"halves go to even", {10, 10, 10, 10}, "(cmd 184 -1 10)", {2, 2, 2, 2, 0}, true},
      {"and up to even", {10, 10, -1, -1}, "(cmd 184 -1 7)", {4, 4, 0, 0, 0}, true},
      {"nobody standing", {0, -1, -1, -1}, "(cmd 184 -1 100)", {0, 0, 0, 0, 0}, true},
      {"one hero, even a dead one", {10, -1, -1, -1}, "(cmd 184 20 100)", {0, 0, 0, 0, 100}, false},
      {"a slot outside the party", {10, -1, -1, -1}, "(cmd 184 41 100)", {0, 0, 0, 0, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clear_party_arrays();
    for (size_t slot = 0; slot < c.hp.size(); ++slot) {
      if (c.hp[slot] < 0) continue;
      heroes[slot] = 1;
      stats[slot][STAT_CUR][STAT_HP] = c.hp[slot];
    }
    // Slot 20 lies outside the active party, so it shows that a shared amount does not reach the
    // reserve.
    heroes[20] = 2;
    // A need of 1000 is above any amount given here, so nobody gains a level and the first number
    // stays the plain share.
    for (auto& exp : exlev) exp = {0, 1000};
    // The level-up step clears the spells learnt at the last level-up.
    setbit(newspellbits, 0, 1 * 96, 1);
    value_of(c.command);
    const std::vector<int32_t> exp = {exlev[0][0], exlev[1][0], exlev[2][0], exlev[3][0], exlev[20][0]};
    EXPECT_EQ(exp, c.exp);
    // A cleared bit means the level-up step ran for slot 1, whose bits start at 96.
    EXPECT_EQ(readbit(newspellbits, 0, 1 * 96) == 0, c.slot1levelled);
  }
}

// Reaching level 1 costs 30 and level 2 another 41, 71 in all. With 15 of the next 54 gained, the
// hero has 71 + 15 = 86 in total and 54 - 15 = 39 to go. Setting the total to 500 works the level
// out again, and a negative total is ignored.
TEST_F(HeroDataCommandTest, ExperienceTotals) {
  heroes[3] = 1;
  stats[3][STAT_CUR][STAT_LEVEL] = 2;
  exlev[3] = {15, 54};
  expect_values({
      {"(cmd 270 0)", 0},
      {"(cmd 270 -7)", 0},
      {"(cmd 270 1)", 30},
      {"(cmd 270 2)", 71},
      {"(cmd 270 2147483647)", 2147483647},  // saturates, and does not count forever
      {"(cmd 269 3)", 86},
      {"(cmd 271 3)", 39},
      {"(cmd 271 -1)", 0},
      {"(cmd 185 77)", 0},
      {"(cmd 272 3 500 1) | (cmd 269 3)", 500},
      {"(cmd 272 3 -1 1) | (cmd 269 3)", 500},
  });
  EXPECT_EQ(stats[3][STAT_CUR][STAT_LEVEL], 6);
}

// A hero has four lists of 24 positions. Spell 7 sits in two of them, so one forget command must
// clear both, while spell 9 in another list stays.
TEST_F(HeroDataCommandTest, SpellListCommands) {
  heroes[0] = 1;
  spell[0][0][3] = 7;
  spell[0][2][23] = 7;
  spell[0][1][0] = 9;
  expect_values({
      {"(cmd 131 0 7)", 1},
      {"(cmd 131 0 0)", 0},             // empty positions are no spell
      {"(cmd 129 0 2 23)", 7},
      {"(cmd 129 0 4 0)", 0},
      {"(cmd 129 0 0 24)", 0},
      {"(cmd 128 0 0)", 0},             // forgetting nothing is no success
      {"(cmd 128 0 7)", 1},
      {"(cmd 131 0 7)", 0},             // every copy went
      {"(cmd 128 0 7)", 0},
      {"(cmd 130 0 3 5 12) | (cmd 129 0 3 5)", 12},
      {"(cmd 130 0 3 5 -1) | (cmd 129 0 3 5)", 12},
      {"(cmd 130 0 3 24 1)", 0},
      {"(cmd 127 99 4 0)", 1},          // trylearn, slot clamped to 40
  });
  EXPECT_EQ(spell[0][1][0], 9);
  EXPECT_EQ(othercalls, (std::vector<std::vector<int32_t>>{{40, 4, 0}}));
}

// A hero has 96 bits, 24 for each list, so list 3 position 1 of slot 2 is bit 192 + 72 + 1 = 265.
// Index -1 counts the set bits and other indices give the spell's attack ID, 11 - 1 = 10 for the
// first. The bit of slot 3 would raise the count if the scan ran past its hero.
TEST_F(HeroDataCommandTest, SpellsLearntAtTheLastLevelUp) {
  heroes[2] = 1;
  spell[2][0][5] = 11;
  spell[2][3][1] = 22;
  setbit(newspellbits, 0, 2 * 96 + 5, 1);
  setbit(newspellbits, 0, 2 * 96 + 3 * 24 + 1, 1);
  setbit(newspellbits, 0, 3 * 96, 1);  // the next slot's
  expect_values({{"(cmd 186 2 -1)", 2}, {"(cmd 186 2 0)", 10}, {"(cmd 186 2 1)", 21},
                 {"(cmd 186 2 2)", 0},  {"(cmd 186 41 -1)", 0}});
}

TEST_F(HeroDataCommandTest, CanLearnSpellReadsTheHeroDefinition) {
  HeroDef def;
  def.spell_lists[1][4] = {6, 3};  // attack 5 learnt at level 2
  // The second number is the level + 1, or 0 for a spell learnt from an item; the command's last
  // argument uses the same form.
  def.spell_lists[2][0] = {8, 0};  // attack 7 by item
  write_hero_def(def, 2);
  heroes[1] = 3;
  const size_t mark = debuglog_mark();
  expect_values({{"(cmd 132 1 6 3)", 1}, {"(cmd 132 1 6 2)", 0}, {"(cmd 132 1 8 0)", 1},
                 {"(cmd 132 1 0 0)", 0}, {"(cmd 132 5 6 3)", 0}});
  EXPECT_TRUE(logged_since(mark, "can learn spell: fail on empty party slot 5"));
  spell[1][1][4] = 6;
  EXPECT_EQ(value_of("(cmd 132 1 6 3)"), 0) << "already known";
}

TEST_F(HeroDataCommandTest, CheckedArgumentsAreLogged) {
  heroes[0] = 1;
  lmp[4][7] = 3;
  struct Logged {
    std::string command, line;
    int32_t value;
  };
  const std::vector<Logged> cases = {
      {"(cmd 287 4 7)", "", 3},
      {"(cmd 288 4 0 9) | (cmd 287 4 0)", "", 9},
      {"(cmd 287 41 0)", "get level mp: invalid hero party slot 41", 0},
      {"(cmd 287 4 8)", "get level mp: invalid mp level 8", 0},
      {"(cmd 288 4 -1 5)", "set level mp: invalid mp level -1", 0},
      {"(cmd 304 31 0 -1)", "outside battle cure: invalid attack ID 31", 0},
      {"(cmd 304 3 -1 -1)", "outside battle cure: invalid hero party slot -1", 0},
      {"(cmd 304 3 0 -2)", "outside battle cure: invalid hero party slot -2", 0},
      {"(cmd 24 41 1 3)", "force equip: invalid hero party slot 41", 0},
      {"(cmd 24 0 1 21)", "force equip: invalid item ID 21", 0},
      {"(cmd 56 0 -1)", "set default weapon: invalid item ID -1", 0},
      {"(cmd 60 21 0)", "equip where: invalid item ID 21", 0},
      {"(cmd 60 2 50)", "equip where: invalid hero party slot 50", 0},
  };
  for (const Logged& c : cases) {
    SCOPED_TRACE(c.command);
    // A fresh mark for each row means the line must come from this row's command and not from an
    // earlier one.
    const size_t mark = debuglog_mark();
    EXPECT_EQ(value_of(c.command), c.value);
    if (!c.line.empty()) {
      EXPECT_TRUE(logged_since(mark, c.line));
    }
  }
  // Still 9: the refused write to MP level -1 was not clamped onto level 0.
  EXPECT_EQ(lmp[4][0], 9);
  EXPECT_TRUE(othercalls.empty()) << "no attack was used";
  // Caster -1 is accepted here, while target -1 and caster -2 were refused above.
  attackaffects = true;
  EXPECT_EQ(value_of("(cmd 304 3 2 -1)"), 1);
  EXPECT_EQ(othercalls, (std::vector<std::vector<int32_t>>{{3, 2, -1, 0}}));
}

class EquipmentCommandTest : public HeroDataCommandTest {
 protected:
  void SetUp() override {
    HeroDataCommandTest::SetUp();
    // Items 1..3 are weapons with an attack bonus of 10 * id; item 4 a helmet.
    for (int32_t id = 0; id <= 4; ++id) {
      ItemRecord rec{};
      // The record numbers equipment slots from 1, with 0 for an item that cannot be worn; eqstuff
      // counts the same slots from 0.
      rec[ITEM_EQUIP_SLOT] = id == 4 ? 2 : (id > 0 ? 1 : 0);
      rec[ITEM_STAT_BONUS + 2] = 10 * id;
      rec[ITEM_EQUIPPABLE_BITS] = 1 << 3;  // hero 3 only
      write_item_words(rec, id);
    }
    heroes[0] = 4;  // hero 3
    heroes[1] = 2;  // hero 1
    stats[0][STAT_CUR][STAT_DEFAULT_WEAPON] = 2;  // item 1
    // Hero 3 starts with item 1 in hand through the real equip step, so its bonus of 10 is already
    // in his stats and can be taken off again when the weapon changes.
    equip_item_in_slot(2, 0, 0, 2, stats);
  }
};

// The answers are item IDs, so an empty equipment slot gives 0 - 1 = -1, while hero slot 41 gives
// 0.
TEST_F(EquipmentCommandTest, EquipWhereAndEquipmentQueries) {
  expect_values({
      {"(cmd 60 3 0)", 1},
      {"(cmd 60 4 0)", 2},
      {"(cmd 60 4 1)", 0},   // hero 1 may not wear it
      {"(cmd 60 4 5)", 0},   // an empty slot
      {"(cmd 55 0)", 1},
      {"(cmd 55 41)", 0},
      {"(cmd 91 0 1)", 1},
      {"(cmd 91 0 -7)", 1},  // equipment slot clamped to the weapon
      {"(cmd 91 0 2)", -1},
      {"(cmd 91 41 1)", 0},
  });
}

// Follows one hand through a chain of changes, so the order matters. The attack bonus tracks what
// is held: 20 for item 2, 30 for item 3, then 10 for item 1.
TEST_F(EquipmentCommandTest, DefaultWeaponFollowsTheHand) {
  add_inventory_items(4, 1);  // item 3
  value_of("(cmd 56 0 2)");   // holding the old default: the new one goes in hand
  EXPECT_EQ(eqstuff[0][0], 3);
  EXPECT_EQ(stats[0][STAT_MAX][2], 20);
  EXPECT_EQ(count_inventory_item(2), 0) << "a default weapon never enters the inventory";

  value_of("(cmd 24 0 1 3)");  // force equip item 3 from the inventory
  EXPECT_EQ(eqstuff[0][0], 4);
  EXPECT_EQ(count_inventory_item(4), 0);
  value_of("(cmd 56 0 1)");    // holding another weapon: it stays in hand
  EXPECT_EQ(eqstuff[0][0], 4);
  EXPECT_EQ(stats[0][STAT_CUR][STAT_DEFAULT_WEAPON], 2);
  EXPECT_EQ(stats[0][STAT_MAX][2], 30);
  EXPECT_EQ(count_inventory_item(4), 0);

  value_of("(cmd 23 0 1)");    // unequip puts the default weapon back in hand
  EXPECT_EQ(eqstuff[0][0], 2);
  // Item 3 is not the default weapon, so it returns to the inventory when it leaves the hand.
  EXPECT_EQ(count_inventory_item(4), 1);
  EXPECT_EQ(stats[0][STAT_MAX][2], 10);

  // Empty hands take up nothing: the weapon picture, its palette and the
  // battle menu's attack are those of no weapon.
  unequip_slot(0, 0, 2, stats, 0);
  // Nonzero leftovers, so that the zeros and the 1 checked below must come from the command.
  stats[0][STAT_CUR][STAT_WEAPON_PIC] = 7;
  stats[0][STAT_MAX][STAT_WEAPON_PIC] = 8;
  bmenu[0][0] = 9;
  value_of("(cmd 56 0 3)");
  EXPECT_EQ(eqstuff[0][0], 0);
  EXPECT_EQ(stats[0][STAT_CUR][STAT_DEFAULT_WEAPON], 4);
  EXPECT_EQ(stats[0][STAT_CUR][STAT_WEAPON_PIC], 0);
  EXPECT_EQ(stats[0][STAT_MAX][STAT_WEAPON_PIC], 0);
  EXPECT_EQ(bmenu[0][0], 1);
  // Making item 3 the default does not take it out of the inventory.
  EXPECT_EQ(count_inventory_item(4), 1);
}

}  // namespace
