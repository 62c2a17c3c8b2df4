// The inventory and the hero and item tags at their boundaries: stacks
// topped up exactly to 99, and the tags of
// heroes and items on either side of the active party's last slot.
#include <gtest/gtest.h>

#include "gamedata/gen.h"
#include "state/inventory.h"
#include "state/party.h"
#include "tests/menus/inventoryfixture.h"

namespace {

using StateEdges = InventoryFixture;

// Adding exactly the room a stack has fills it to 99 and touches no free
// slot; one more starts a new stack. A full stack takes nothing.
TEST_F(StateEdges, StacksToppedUpExactlyToFull) {
  struct Case {
    const char* what;
    std::vector<int32_t> before;  // counts of item 0 in slots 0..3, 0 free
    int32_t add;
    std::vector<int32_t> after;
  };
  const Case cases[] = {
      {"exactly the room", {96, 0, 0, 0}, 3, {99, 0, 0, 0}},
      {"one past the room", {96, 0, 0, 0}, 4, {99, 1, 0, 0}},
      {"two stacks filled exactly", {96, 0, 98, 0}, 4, {99, 0, 99, 0}},
      {"a full stack is passed over", {99, 0, 0, 0}, 1, {99, 1, 0, 0}},
      {"99 into an empty inventory", {0, 0, 0, 0}, 99, {99, 0, 0, 0}},
      {"198 into an empty inventory", {0, 0, 0, 0}, 198, {99, 99, 0, 0}},
      {"a free slot before the stack", {0, 97, 0, 0}, 2, {0, 99, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    empty_inventory(inventory);
    for (int32_t s = 0; s < 4; ++s) {
      if (c.before[static_cast<size_t>(s)] > 0) put(s, 0, c.before[static_cast<size_t>(s)]);
    }
    add_inventory_items(1, c.add);
    EXPECT_EQ(counts(3), c.after);
    for (int32_t s = 0; s < 4; ++s)
      EXPECT_EQ(inventory[static_cast<size_t>(s)].used != 0, c.after[static_cast<size_t>(s)] > 0) << "slot " << s;
  }
}

// A hero sets its active-party tag only from slots 0..3, and is the leader
// only from the lowest occupied of them; a reserve hero is never the leader.
// Any HP but 0 counts as alive. Heroes past gen(35) are left alone.
TEST_F(StateEdges, HeroTagsOnEitherSideOfTheActiveParty) {
  struct Case {
    const char* what;
    std::vector<std::pair<int32_t, int32_t>> party;  // (party slot, HP) of hero 1
    int32_t otherslot;                               // hero 0 in this slot, -1 none
    bool have, alive, leader, active;
  };
  const Case cases[] = {
      {"slot 3, the only active hero", {{3, 5}}, -1, true, true, true, true},
      {"slot 4, reserve", {{4, 5}}, -1, true, true, false, false},
      {"slot 3 behind another active hero", {{3, 5}}, 2, true, true, false, true},
      {"slot 40, reserve, nobody active", {{40, 5}}, -1, true, true, false, false},
      {"negative HP counts as alive", {{1, -1}}, -1, true, true, true, true},
      {"0 HP in one slot, alive in another", {{0, 0}, {6, 2}}, -1, true, true, true, true},
      {"0 HP", {{0, 0}}, -1, true, false, true, true},
      {"not in the party", {}, 0, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clear_party_arrays();
    tags.fill(0);
    gen[GEN_LAST_HERO] = 1;
    herotags[0] = {10, 11, 12, 13};
    herotags[1] = {20, 21, 22, 23};
    herotags[2] = {30, 31, 32, 33};
    for (int32_t tag : {20, 21, 22, 23, 30}) set_tag(tag, 1);  // stale, before the refresh
    for (const auto& [slot, hp] : c.party) {
      heroes[static_cast<size_t>(slot)] = 2;
      stats[static_cast<size_t>(slot)][STAT_CUR][STAT_HP] = hp;
    }
    if (c.otherslot >= 0) {
      heroes[static_cast<size_t>(c.otherslot)] = 1;
      stats[static_cast<size_t>(c.otherslot)][STAT_CUR][STAT_HP] = 1;
    }
    heroes[20] = 3;  // hero 2, past gen(35), alive
    stats[20][STAT_CUR][STAT_HP] = 5;
    update_hero_tags(stats);
    EXPECT_EQ(tag_is_on(20), c.have ? 1 : 0) << "have";
    EXPECT_EQ(tag_is_on(21), c.alive ? 1 : 0) << "alive";
    EXPECT_EQ(tag_is_on(22), c.leader ? 1 : 0) << "leader";
    EXPECT_EQ(tag_is_on(23), c.active ? 1 : 0) << "active";
    EXPECT_EQ(tag_is_on(12), c.otherslot >= 0 && !c.leader ? 1 : 0) << "the other hero is the leader";
    EXPECT_EQ(tag_is_on(30), 1) << "a hero past the game's last is not refreshed";
    EXPECT_EQ(tag_is_on(31), 0);
  }
}

// An item worn in slot 3 is worn by an active hero, in slot 4 it is not; an
// item in the last inventory slot of play counts as held, one past it does not.
TEST_F(StateEdges, ItemTagsOnEitherSideOfTheActivePartyAndTheInventory) {
  gen[GEN_INVENTORY_SIZE] = 5;  // play uses slots 0..5
  itemtags[0] = {40, 41, 42, 43};
  itemtags[1] = {50, 51, 52, 53};
  itemtags[2] = {60, 61, 62, 63};
  itemtags[3] = {70, 71, 72, 73};
  eqstuff[3][1] = 1;  // item 0 by the last active slot
  eqstuff[4][2] = 2;  // item 1 by the first reserve slot
  put(5, 2, 1);       // item 2 in the last slot of play
  put(6, 3, 1);       // item 3 one past it
  update_item_tags();
  const std::pair<int32_t, int32_t> expected[] = {
      {40, 1}, {41, 0}, {42, 1}, {43, 1}, {50, 1}, {51, 0}, {52, 1}, {53, 0},
      {60, 1}, {61, 1}, {62, 0}, {63, 0}, {70, 0}, {71, 0}, {72, 0}, {73, 0},
  };
  for (const auto& [tag, on] : expected) EXPECT_EQ(tag_is_on(tag), on) << "tag " << tag;
}

}  // namespace
