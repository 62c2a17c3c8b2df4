// The item screen, driven by keys tick by tick.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/input.h"
#include "gamedata/heroes.h"
#include "gamedata/items.h"
#include "menus/itemscreen.h"
#include "state/inventory.h"
#include "state/party.h"
#include "tests/harness/scripted_platform.h"
#include "tests/menus/menufixture.h"

namespace {

// Items of the fixture game.
enum : int32_t {
  ITEM_PLAIN = 0,    // no use
  ITEM_KEEPSAKE,     // cannot be thrown away
  ITEM_POTION,       // one-use cure of 30 on one hero
  ITEM_LETTER,       // one-use, asks for text box 12
  ITEM_SCROLL,       // one-use, teaches spell 1 (attack 0)
  ITEM_ELIXIR,       // cure of 30 on the whole party, kept
  ITEM_TONIC,        // cure of 30, one or all
  ITEM_DUD,          // one-use, its attack changes no statistic
  ITEM_COUNT,
};

fixture::WordRecord item_record(const std::string& name, const std::map<int, int>& words) {
  fixture::WordRecord rec(100, 0);
  rec[0] = static_cast<int>(name.size());
  for (size_t k = 0; k < name.size(); ++k) rec[1 + k] = static_cast<unsigned char>(name[k]);
  for (const auto& [w, v] : words) rec[static_cast<size_t>(w)] = v;
  return rec;
}

// A cure of 30 (formula 3, base 100 less 70%, no random spread) with a target setting.
fixture::WordRecord cure_attack(int setting) {
  fixture::WordRecord rec(101, 0);
  rec[4] = setting;
  rec[5] = 3;
  rec[7] = 5;
  rec[11] = -70;
  rec[20] = 1;                // a cure
  rec[23] = 1 << (61 - 48);   // no random spread
  return rec;
}

class ItemScreenTest : public MenuGameTest {
 protected:
  void SetUp() override {
    sp.install();
    fixture::GameSpec desc = fixture::default_game();
    desc.attacks = {cure_attack(0), cure_attack(1), cure_attack(2), cure_attack(0)};
    desc.attacks[3][18] = 12;  // past the twelve statistics
    desc.items.resize(ITEM_COUNT);
    desc.items[ITEM_PLAIN] = item_record("Pebble", {{9, 4}, {10, 'D'}, {11, 'u'}, {12, 'l'}, {13, 'l'}});
    desc.items[ITEM_KEEPSAKE] = item_record("Locket", {{73, 2}});
    desc.items[ITEM_POTION] = item_record("Potion", {{51, 1}, {73, 1}});
    desc.items[ITEM_LETTER] = item_record("Letter", {{51, -12}, {73, 1}});
    desc.items[ITEM_SCROLL] = item_record("Scroll", {{50, 1}, {73, 1}});
    desc.items[ITEM_ELIXIR] = item_record("Elixir", {{51, 2}});
    desc.items[ITEM_TONIC] = item_record("Tonic", {{51, 3}});
    desc.items[ITEM_DUD] = item_record("Dud", {{51, 4}, {73, 1}});
    desc.heroes[0].words[HEROW_SPELLS] = 1;  // list 0 entry 0: attack 0, not learned by level
    use_game(desc);
    clear_party_arrays();
    empty_inventory(inventory);
    for (int32_t s = 0; s < 2; ++s) {
      heroes[static_cast<size_t>(s)] = 1;
      names[static_cast<size_t>(s)] = "H" + std::to_string(s);
      stats[static_cast<size_t>(s)][STAT_CUR][STAT_HP] = 10;
      stats[static_cast<size_t>(s)][STAT_MAX][STAT_HP] = 100;
    }
  }
  void TearDown() override {
    MenuGameTest::TearDown();
    clear_party_arrays();
    empty_inventory(inventory);
  }

  static void put(int32_t slot, int32_t item, int32_t count) {
    InventorySlot& s = inventory[static_cast<size_t>(slot)];
    s.used = -1;
    s.item = item;
    s.count = count;
    refresh_inventory_caption(slot);
  }

  // Runs the screen on the keys of tap_keys and lets the ticks of keys it
  // did not take go by.
  int32_t run(const std::string& keys) {
    const int64_t end = tap_keys(sp, keys);
    const int32_t result = item_screen(stats);
    let_keys_pass(sp, end);
    return result;
  }

  ScriptedPlatform sp;
};

TEST_F(ItemScreenTest, SelectingTwoSlotsSwapsThem) {
  put(4, ITEM_PLAIN, 3);
  put(9, ITEM_POTION, 5);
  // DONE -> 0 -> 3 -> 4, select; -> 7 -> 10 -> 9, swap.
  EXPECT_EQ(run("DDRE" "DDLE" "X"), 0);
  EXPECT_EQ(inventory[4].item, ITEM_POTION);
  EXPECT_EQ(inventory[4].count, 5);
  EXPECT_EQ(inventory[9].item, ITEM_PLAIN);
  EXPECT_EQ(inventory[9].count, 3);
  EXPECT_EQ(controls[CTL_USE], 0);
  EXPECT_EQ(controls[CTL_MENU], 0);
}

TEST_F(ItemScreenTest, TrashThrowsAWholeStackAwayUnlessItCannotBe) {
  put(0, ITEM_KEEPSAKE, 1);
  put(1, ITEM_PLAIN, 99);
  EXPECT_EQ(item_info_line(-1, 0), "Cannot Discard " + inventory[0].caption + "!");
  EXPECT_EQ(item_info_line(-1, 1), "Discard " + inventory[1].caption);
  EXPECT_EQ(item_info_line(1, 0), "Dull") << "the description under the cursor";
  EXPECT_EQ(item_info_line(-1, 5), "") << "an empty slot";
  // Select the keepsake, up to DONE, right twice to TRASH, use: nothing.
  // Then the stack of 99 the same way.
  run("DE" "URRE" "X" "DLE" "URE" "X");
  EXPECT_NE(inventory[0].used, 0);
  EXPECT_EQ(inventory[1].used, 0);
  EXPECT_EQ(inventory[1].caption, std::string(11, ' '));
}

TEST_F(ItemScreenTest, AutosortPutsUsableItemsFirst) {
  put(5, ITEM_PLAIN, 1);
  put(7, ITEM_POTION, 1);
  put(9, ITEM_KEEPSAKE, 1);
  run("RE" "E" "X");  // AUTOSORT twice
  EXPECT_EQ(inventory[0].item, ITEM_POTION);
  EXPECT_EQ(inventory[1].item, ITEM_PLAIN);
  EXPECT_EQ(inventory[2].item, ITEM_KEEPSAKE);
  for (int32_t s = 3; s < 10; ++s) EXPECT_EQ(inventory[static_cast<size_t>(s)].used, 0) << s;
}

TEST_F(ItemScreenTest, PageDownFromTheFirstSlot) {
  put(0, ITEM_PLAIN, 1);
  put(63, ITEM_POTION, 1);
  // Page Down lands on slot 63; select it, Page Up back to 0 and swap.
  run("DNE" "PE" "X");
  EXPECT_EQ(inventory[0].item, ITEM_POTION);
  EXPECT_EQ(inventory[63].item, ITEM_PLAIN);
}

TEST_F(ItemScreenTest, UsingItems) {
  struct Case {
    const char* what;
    int32_t item, count;
    std::vector<int32_t> hp;   // active heroes' HP before (0..1)
    std::string keys;
    int32_t result;
    int32_t countafter;        // 0: the slot is free
    std::vector<int32_t> hpafter;
  };
  const Case cases[] = {
      {"a one-use cure empties its slot", ITEM_POTION, 1, {10, 10}, "DEE" "E" "X", 0, 0, {40, 10}},
      {"the target moves down to the next hero", ITEM_POTION, 2, {10, 10}, "DEE" "DE" "XX", 0, 1, {10, 40}},
      {"a cure at full HP still counts and is used up", ITEM_POTION, 2, {100, 10}, "DEE" "E" "XX", 0, 1, {100, 10}},
      {"a text-box item returns its box and costs one", ITEM_LETTER, 2, {10, 10}, "DEE", 12, 1, {10, 10}},
      {"a cure for the whole party", ITEM_ELIXIR, 1, {10, 0}, "DEE" "E" "XX", 0, 1, {40, 0}},
      {"one or all: right spreads it", ITEM_TONIC, 1, {10, 10}, "DEE" "RE" "XX", 0, 1, {40, 40}},
      {"nobody to cure", ITEM_POTION, 1, {0, 0}, "DEE" "X", 0, 1, {0, 0}},
      {"an attack on no statistic affects nobody and is kept", ITEM_DUD, 1, {10, 10}, "DEE" "E" "XX", 0, 1, {10, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    empty_inventory(inventory);
    put(0, c.item, c.count);
    for (size_t s = 0; s < c.hp.size(); ++s) stats[s][STAT_CUR][STAT_HP] = c.hp[s];
    EXPECT_EQ(run(c.keys), c.result);
    if (c.countafter == 0) {
      EXPECT_EQ(inventory[0].used, 0);
    } else {
      EXPECT_EQ(inventory[0].count, c.countafter);
    }
    for (size_t s = 0; s < c.hpafter.size(); ++s) EXPECT_EQ(stats[s][STAT_CUR][STAT_HP], c.hpafter[s]) << s;
  }
}

TEST_F(ItemScreenTest, TeachingASpell) {
  put(0, ITEM_SCROLL, 2);
  stats[0][STAT_CUR][STAT_HP] = 0;
  stats[1][STAT_CUR][STAT_HP] = 0;
  run("DEE" "X");
  EXPECT_EQ(inventory[0].count, 2) << "nobody living to teach";

  stats[1][STAT_CUR][STAT_HP] = 5;
  // The learner is the first living hero; the message waits for a key (space).
  run("DEE" "E" " " "E" "XX");
  EXPECT_EQ(spell[1][0][0], 1);
  EXPECT_EQ(spell[0][0][0], 0);
  EXPECT_EQ(inventory[0].count, 1) << "used up once: the second try teaches nothing";
}

}  // namespace
