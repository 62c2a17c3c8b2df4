#include <gtest/gtest.h>

#include "gamedata/gen.h"
#include "gamedata/heroes.h"
#include "state/inventory.h"
#include "state/party.h"
#include "tests/menus/inventoryfixture.h"

namespace {

class Inventory : public InventoryFixture {
 protected:
  void SetUp() override {
    InventoryFixture::SetUp();
    write_item(0, "Potion");
    write_item(1, "Ether");
    write_item(2, "Longsword12c");
  }
};

TEST_F(Inventory, AddingFillsStacksThenFreeSlots) {
  add_inventory_items(1, 150);
  EXPECT_EQ(counts(2), (std::vector<int32_t>{99, 51, 0}));
  // 48 of the 60 top up slot 1 from 51 to 99, and the remaining 12 open slot 2.
  add_inventory_items(1, 60);
  EXPECT_EQ(counts(2), (std::vector<int32_t>{99, 99, 12}));
  EXPECT_EQ(count_inventory_item(1), 210);

  empty_inventory(inventory);
  put(5, 0, 98);
  // Id 1 is item 0, so one piece completes the stack in slot 5 before the other two open slot 0,
  // although slot 0 comes first.
  add_inventory_items(1, 3);
  EXPECT_EQ(inventory[5].count, 99);
  EXPECT_EQ(inventory[0].item, 0);
  EXPECT_EQ(inventory[0].count, 2);
}

TEST_F(Inventory, FullInventoryDropsTheRestAndSlotsPastTheLastStayUntouched) {
  gen[GEN_INVENTORY_SIZE] = 5;  // slots 0..5
  for (int32_t s = 0; s <= 5; ++s) put(s, 1, 99);
  const InventoryTable before = inventory;
  add_inventory_items(1, 4);
  EXPECT_EQ(inventory, before);
  EXPECT_EQ(inventory[6].used, 0);

  // An inventory size past the table is held to its 600 slots.
  gen[GEN_INVENTORY_SIZE] = 32000;
  for (int32_t s = 0; s < INVENTORY_SLOTS; ++s) put(s, 1, 99);
  const InventoryTable full = inventory;
  add_inventory_items(1, 5);
  EXPECT_EQ(inventory, full);
  EXPECT_EQ(count_inventory_item(2), 600 * 99);
  int32_t n = 1;
  take_inventory_items(2, n);
  EXPECT_EQ(inventory[0].count, 98);
}

// Whoever adds them (loot, a text box, an NPC, a shop), items past the game's
// last are refused and logged, so no save holds an item without a record.
TEST_F(Inventory, ItemsTheGameLacksAreRefused) {
  const InventoryTable before = inventory;
  for (const int32_t itemid1 : {gen[GEN_LAST_ITEM] + 2, 0, -5}) {
    SCOPED_TRACE(itemid1);
    add_inventory_items(itemid1, 3);
    EXPECT_EQ(inventory, before);
    EXPECT_TRUE(logged("add_inventory_items: invalid item " + std::to_string(itemid1 - 1)));
  }
  add_inventory_items(gen[GEN_LAST_ITEM] + 1, 1);
  EXPECT_EQ(count_inventory_item(gen[GEN_LAST_ITEM] + 1), 1) << "the last item itself is held";
}

TEST_F(Inventory, TakingReportsTheShortfall) {
  put(2, 0, 3);
  put(7, 0, 4);
  // Slot 2 gives its 3 and slot 7 gives 2 of its 4; n is counted down to what is still owed.
  int32_t n = 5;
  take_inventory_items(1, n);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(inventory[2].used, 0);
  EXPECT_EQ(inventory[7].count, 2);

  empty_inventory(inventory);
  put(0, 0, 4);
  n = 10;
  take_inventory_items(1, n);
  EXPECT_EQ(n, 6);
  EXPECT_EQ(inventory[0].used, 0);
  EXPECT_EQ(inventory[0].caption, std::string(11, ' '));

  // Exactly a whole stack: the slot is freed, not left holding none.
  empty_inventory(inventory);
  put(5, 0, 4);
  n = 4;
  take_inventory_items(1, n);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(inventory[5].used, 0);
  EXPECT_EQ(inventory[5].caption, std::string(11, ' '));

  put(3, 1, 1);
  // The result is -1 when the last piece was used and the slot became free, 0 when some are left.
  EXPECT_EQ(use_one_from_slot(3), -1);
  EXPECT_EQ(inventory[3].used, 0);
  put(3, 1, 2);
  EXPECT_EQ(use_one_from_slot(3), 0);
  EXPECT_EQ(inventory[3].count, 1);
}

TEST_F(Inventory, CaptionBytes) {
  struct Case { int32_t item, count; std::string caption; };
  // Eight characters of name, padded or cut, then byte 1 and a count two wide. The literals are
  // split because a digit right after \x01 would be read as part of the escape.
  const Case cases[] = {
      {0, 7, std::string("Potion  \x01 7")},
      {1, 42, std::string("Ether   \x01") + "42"},
      {2, 99, std::string("Longswor\x01") + "99"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    put(0, c.item, c.count);
    EXPECT_EQ(inventory[0].caption, c.caption);
  }
}

TEST_F(Inventory, TagConditions) {
  set_tag(5, 0);
  set_tag(9, 1);
  struct Case { int32_t condition, defaultvalue, expected; };
  // Condition 0 and numbers of 2048 and beyond give the default. Otherwise a positive number asks
  // for the tag on and a negative one for it off: tag 5 is off, so -5 yields -1.
  const Case cases[] = {
      {0, -1, -1}, {0, 7, 7},     {1, -1, 0},     {-1, 0, -1},    {2048, 7, 7},  {-2048, 7, 7},
      {-5, 0, -1}, {5, -1, 0},    {9, 0, -1},     {-9, -1, 0},    {INT32_MIN, 3, 3}, {INT32_MAX, 3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.condition);
    EXPECT_EQ(tag_condition_true(c.condition, c.defaultvalue), c.expected);
  }
  // Tags 0 and 1 and numbers past the bits are never set.
  set_tag(1, 1);
  set_tag(5000, 1);
  EXPECT_EQ(tag_is_on(1), 0);
}

TEST_F(Inventory, HeroTagsFollowTheParty) {
  gen[GEN_LAST_HERO] = 3;
  // heroes holds the hero number plus one, so the 3 below selects this row. Tags 30 and 40 start
  // on to show that the update also clears.
  herotags[2] = {20, 30, 40, 50};
  heroes[6] = 3;
  stats[6][STAT_CUR][STAT_HP] = 0;
  set_tag(30, 1);
  set_tag(40, 1);
  update_hero_tags(stats);
  EXPECT_EQ(tag_is_on(20), 1);
  EXPECT_EQ(tag_is_on(30), 0);
  EXPECT_EQ(tag_is_on(40), 0);
  EXPECT_EQ(tag_is_on(50), 0);

  heroes[1] = 3;  // also in the active party, alive: the union of both slots
  stats[1][STAT_CUR][STAT_HP] = 5;
  update_hero_tags(stats);
  EXPECT_EQ(tag_is_on(30), 1);
  EXPECT_EQ(tag_is_on(40), 1);
  EXPECT_EQ(tag_is_on(50), 1);
}

TEST_F(Inventory, ItemTagsFollowInventoryAndEquipment) {
  itemtags[2] = {100, 101, 102, 103};
  itemtags[1] = {110, 111, 112, 113};
  itemtags[0] = {4000, 1, 0, -7};  // out-of-range and "no tag" numbers are left alone
  put(0, 2, 1);
  eqstuff[2][1] = 3;
  // Item 1 is worn but not in the inventory: 110 and 112 go on, 111 and 113 stay off.
  eqstuff[10][2] = 2;  // reserve slot: equipped, not by an active hero
  eqstuff[11][0] = 40000;  // an item id past the tag table
  inventory[1] = {-1, -5, 1, ""};
  update_item_tags();
  for (int32_t tag : {100, 101, 102, 103, 110, 112}) EXPECT_EQ(tag_is_on(tag), 1) << tag;
  for (int32_t tag : {111, 113}) EXPECT_EQ(tag_is_on(tag), 0) << tag;
  EXPECT_EQ(tag_is_on(1), 0);
}

TEST_F(Inventory, ItemTagsOfEveryItemIdAreCleared) {
  // Ids far apart, on either side of round numbers, that nobody has: their
  // tags go off.
  const int32_t unheld[] = {63, 64, 127, 4000, 31999};
  for (size_t i = 0; i < std::size(unheld); ++i) {
    const int32_t tag = 200 + static_cast<int32_t>(i);
    itemtags[static_cast<size_t>(unheld[i])] = {0, 0, tag, 0};
    set_tag(tag, 1);
  }
  // The last id, held but not worn.
  itemtags[32000] = {300, 0, 301, 0};
  set_tag(301, 1);
  put(0, 32000, 1);
  update_item_tags();
  for (size_t i = 0; i < std::size(unheld); ++i) EXPECT_EQ(tag_is_on(200 + static_cast<int32_t>(i)), 0) << unheld[i];
  EXPECT_EQ(tag_is_on(300), 1);
  EXPECT_EQ(tag_is_on(301), 0);
}

TEST_F(Inventory, TagNumbersComeFromTheDefinitions) {
  gen[GEN_LAST_HERO] = 1;
  HeroDef hero;
  hero.tags = {30, 31, 32, 33};
  write_hero_def(hero, 1);
  write_item(3, "Key", {{ITEM_TAGS, 40}, {ITEM_TAGS + 3, 43}});
  // Leftover numbers past the last hero, which loading must reset to 0.
  herotags[5] = {9, 9, 9, 9};
  load_hero_and_item_tags();
  EXPECT_EQ(herotags[1], (std::array<int32_t, 4>{30, 31, 32, 33}));
  EXPECT_EQ(herotags[5], (std::array<int32_t, 4>{0, 0, 0, 0}));
  EXPECT_EQ(itemtags[3], (std::array<int32_t, 4>{40, 0, 0, 43}));
  EXPECT_EQ(itemtags[0], (std::array<int32_t, 4>{0, 0, 0, 0}));
}

}  // namespace
