// The hero's battle menu, its spell lists with their costs and grid moves, the
// item list over the inventory, and whether an attack may be used now.
#include <gtest/gtest.h>

#include <string>

#include "battle/damage.h"
#include "battle/heromenus.h"
#include "engine/input.h"
#include "engine/util.h"
#include "gamedata/gen.h"
#include "state/inventory.h"
#include "state/party.h"
#include "tests/battle/battlefixture.h"

namespace {

using battletest::Attack;

// Clears the controls before it sets one, so no key is left over from an earlier tick. A negative
// number leaves them all released.
void press(int32_t control) {
  for (int32_t& c : controls) c = 0;
  if (control >= 0) controls[control] = 3;
}

// Builds an item whose battle attack is given as the attack's number plus one, 0 for none. The
// description is stored as its length followed by one character a word.
ItemRecord item_using(int32_t attack1, int32_t usemode = 0, const std::string& description = "") {
  ItemRecord item{};
  item[ITEM_BATTLE_ATTACK] = attack1;
  item[ITEM_USE_MODE] = usemode;
  item[ITEM_DESCRIPTION] = static_cast<int32_t>(description.size());
  for (size_t c = 0; c < description.size(); ++c) item[ITEM_DESCRIPTION + 1 + c] = description[c];
  return item;
}

}  // namespace

// Hero 0 has the menu open and enemy 4 has the same statistics, so a difference in what the two
// may use comes from the rules for heroes and enemies, not from their numbers.
class HeroMenus : public BattleGameTest {
 protected:
  void SetUp() override {
    BattleGameTest::SetUp();
    for (int32_t& word : gen) word = 0;
    press(-1);
    seed_random(3);
    empty_inventory(inventory);
    heroes[0] = 1;
    CombatantStats& cs = state.cstats[0];
    cs.cur[CSTAT_MP] = 10;
    cs.max[CSTAT_MP] = 20;
    // A register at 1000 means the status is absent; a test lowers it to 999 to switch the status
    // on.
    for (int32_t r = CSTAT_POISON; r <= CSTAT_MUTE; ++r) cs.cur[r] = cs.max[r] = 1000;
    // This copies the values as they are now, so it has to follow the assignments above.
    state.cstats[4] = cs;
    state.turn.heromenu = 0;
    state.slots[0].ready = -1;
    // Attacks: 0 plain, 1 costs 12 MP, 2 disabled when unusable and costs 12,
    // 3 unusable while muted, 4 needs two of item 5, 5 with a delay of 4.
    state.attackcache[0] = Attack().words;
    state.attackcache[1] = Attack().word(ATKW_MP_COST, 12).words;
    state.attackcache[2] = Attack().word(ATKW_MP_COST, 12).bit2(6).words;
    state.attackcache[3] = Attack().bit2(0).words;
    // The item word holds the item's number plus one, so 6 asks for item 5; the next word is the
    // count.
    state.attackcache[4] = Attack().word(ATKW_ITEMS, 6).word(ATKW_ITEMS + 1, 2).words;
    state.attackcache[5] = Attack().word(ATKW_DELAY, 4).words;
  }

  // Writes a stack straight into the slot without merging it with others of the same item, which
  // lets a test split an item over two slots.
  void give(int32_t slot, int32_t itemid, int32_t count) {
    inventory[slot].used = -1;
    inventory[slot].item = itemid;
    inventory[slot].count = count;
  }

  // Runs one step of the given menu with at most one control down. Each call replaces the previous
  // key press.
  void tick(void (*step)(BattleState&), int32_t control = -1) {
    press(control);
    step(state);
  }

  BattleState state;
};

TEST_F(HeroMenus, FocusedCostsAndUsability) {
  struct Cost {
    int32_t cost, focus, want;
  };
  // Fractions are charged in full: 9 MP at focus 50 is 4.5 and costs 5, and 7 MP at focus 33 is
  // 4.69 and costs 5. Focus above 100 makes the attack free, and negative focus does not raise the
  // price.
  for (const Cost& c : {Cost{9, 50, 5}, Cost{9, 100, 0}, Cost{9, 0, 9}, Cost{9, -5, 9}, Cost{7, 33, 5},
                        Cost{10, 200, 0}, Cost{0, 50, 0}}) {
    SCOPED_TRACE(std::to_string(c.cost) + " at focus " + std::to_string(c.focus));
    EXPECT_EQ(focused_mp_cost(c.cost, c.focus), c.want);
  }

  // One piece of item 5 is half of what attack 4 needs, and the charge in lmp[0][2] belongs to the
  // case with level 2; level 3 has none.
  give(0, 5, 1);
  lmp[0][2] = 1;
  struct Case {
    const char* what;
    int32_t attack, attacker, kind, level, mute, focus;
    int32_t want;
  };
  // Kind 1 pays with a level-MP charge instead of MP, and the answer is -1 for usable, 0 for not.
  // At focus 50 the 12 MP attack costs 6 and fits into the 10 MP the hero has.
  const Case cases[] = {
      {"plain", 0, 0, 0, 0, 1000, 0, -1},
      {"too little MP", 1, 0, 0, 0, 1000, 0, 0},
      {"focus makes it affordable", 1, 0, 0, 0, 1000, 50, -1},
      {"muted", 3, 0, 0, 0, 999, 0, 0},
      {"mute does not stop other attacks", 0, 0, 0, 0, 999, 0, -1},
      {"level-MP charge left", 0, 0, 1, 2, 1000, 0, -1},
      {"no level-MP charge", 0, 0, 1, 3, 1000, 0, 0},
      {"level out of range", 0, 0, 1, 9, 1000, 0, 0},
      {"one of the two items needed", 4, 0, 0, 0, 1000, 0, 0},
      {"an enemy pays no items", 4, 4, 0, 0, 1000, 0, -1},
      {"an enemy has no level-MP", 0, 4, 1, 3, 1000, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    state.cstats[c.attacker].cur[CSTAT_MUTE] = c.mute;
    state.cstats[c.attacker].cur[CSTAT_FOCUS] = c.focus;
    EXPECT_EQ(attack_usable(state.attackcache[c.attack], c.attacker, c.kind, c.level, state.cstats), c.want);
  }
  // A second stack with one more piece makes the attack usable, so the need is counted over the
  // whole inventory: 1 + 1 = 2.
  give(1, 5, 1);
  EXPECT_EQ(attack_usable(state.attackcache[4], 0, 0, 0, state.cstats), -1);
}

TEST_F(HeroMenus, MainMenuCursorChoicesAndCancel) {
  // Positive entries are an attack's number plus one, so 6 is attack 5 and 3 is attack 2. The
  // value -1 stands for the first spell list, and 0 ends the menu.
  state.heromenus[0] = {6, 3, -1, BMENU_ITEMS, 0, 0};
  state.slots[0].itementry = 3;
  // With no MP attack 2 is out of reach, while attack 5 costs nothing and stays usable.
  state.cstats[0].cur[CSTAT_MP] = 0;
  tick(hero_menu, CTL_UP);
  EXPECT_EQ(state.menucursor, 3);  // wraps to the item entry
  tick(hero_menu, CTL_DOWN);
  EXPECT_EQ(state.menucursor, 0);
  tick(hero_menu, CTL_USE);
  EXPECT_EQ(state.slots[0].queued, 6);
  EXPECT_EQ(state.delay[0], 4);
  EXPECT_EQ(state.turn.targetmode, 1);
  // Attack 2 has the disable bit and cannot be paid: greyed, and using it does nothing.
  EXPECT_EQ(state.menudisabled[1], 1);
  // Puts back what the first choice set. Otherwise the checks below could not tell a refused
  // choice from a repeated one.
  state.slots[0].queued = 0;
  state.turn.targetmode = 0;
  state.menucursor = 1;
  tick(hero_menu, CTL_USE);
  EXPECT_EQ(state.slots[0].queued, 0);
  EXPECT_EQ(state.turn.targetmode, 0);
  // The grey flag is worked out again in a tick without any key, so it follows the MP: 20 covers
  // the 12.
  state.cstats[0].cur[CSTAT_MP] = 20;
  tick(hero_menu);
  EXPECT_EQ(state.menudisabled[1], 0);

  // An attack without delay still waits one tick.
  state.heromenus[0][0] = 1;
  state.menucursor = 0;
  tick(hero_menu, CTL_USE);
  EXPECT_EQ(state.delay[0], 1);

  state.turn.targetmode = 0;
  state.turn.heroscan = 2;
  // Cancelling closes the menu but does not spend the turn: the hero is still ready and can be
  // asked again.
  tick(hero_menu, CTL_MENU);
  EXPECT_EQ(state.turn.heromenu, -1);
  EXPECT_EQ(state.turn.heroscan, 0);
  EXPECT_EQ(state.slots[0].ready, -1);
}

TEST_F(HeroMenus, SpellListsCostsGridAndLevelCharges) {
  // Entries -1 to -4 open spell lists 0 to 3, and list_type gives the four lists the kinds 0 to 3:
  // paid by MP, paid by level charges, random, and one that does nothing.
  state.heromenus[0] = {-1, -2, -3, -4, 0, 0};
  state.slots[0].itementry = -1;
  state.herodefs[0].list_type = {0, 1, 2, 3};
  state.cstats[0].cur[CSTAT_FOCUS] = 50;
  spell[0][0][0] = 2;   // attack 1: 12 MP, 6 with focus 50
  spell[0][0][4] = 4;   // attack 3
  spell[0][1][3] = 1;   // level 2 (entry 3)
  spell[0][2][7] = 6;   // the only spell of the random list
  // Two charges for level 2. The array counts levels from 0, and spell entry 3 opens the second
  // row of three, which is level 2.
  lmp[0][1] = 2;
  state.mpcaption = "MP";

  tick(hero_menu, CTL_USE);
  ASSERT_EQ(state.turn.menumode, 1);
  EXPECT_EQ(state.spells[0].attack, 1);
  EXPECT_EQ(state.spells[0].costtext, " 6 MP 10/20");
  EXPECT_EQ(state.spells[0].usable, 1);
  EXPECT_EQ(state.spells[1].attack, -1);
  EXPECT_EQ(state.spells[1].usable, 0);

  struct Move {
    int32_t from, control, to;
  };
  // The 24 spells stand in rows of three, so up and down move by 3. Number 24 is one more entry
  // below the grid: the last row leads down to it, up from it goes to 21, and down wraps to 0.
  // Left and right stop at the ends.
  const Move moves[] = {
      {0, CTL_UP, 24},  {2, CTL_UP, 24},   {5, CTL_UP, 2},      {24, CTL_DOWN, 0},    {22, CTL_DOWN, 24},
      {20, CTL_DOWN, 23}, {0, CTL_LEFT, 0}, {4, CTL_LEFT, 3},   {24, CTL_LEFT, 24},   {23, CTL_RIGHT, 24},
      {24, CTL_RIGHT, 24}, {24, CTL_UP, 21},
  };
  for (const Move& m : moves) {
    SCOPED_TRACE(std::to_string(m.from) + " by " + std::to_string(m.control));
    state.spellcursor = m.from;
    tick(spell_list, m.control);
    EXPECT_EQ(state.spellcursor, m.to);
  }
  state.spellcursor = 1;  // empty entry
  tick(spell_list, CTL_USE);
  EXPECT_EQ(state.turn.menumode, 1);
  state.spellcursor = 0;
  tick(spell_list, CTL_USE);
  // The spell is queued as attack 1 plus one. MP pays for it, so no level is noted in levelmpuse.
  EXPECT_EQ(state.slots[0].queued, 2);
  EXPECT_EQ(state.turn.menumode, 0);
  EXPECT_EQ(state.turn.targetmode, 1);
  EXPECT_EQ(state.levelmpuse[0], 0);

  // The level-MP list: level 2's charges pay.
  state.turn.targetmode = 0;
  state.menucursor = 1;
  state.slots[0].itementry = 3;
  tick(hero_menu, CTL_USE);
  ASSERT_EQ(state.turn.menumode, 1);
  EXPECT_EQ(state.spells[3].costtext, "Level 2:   2");
  state.spellcursor = 3;
  tick(spell_list, CTL_USE);
  EXPECT_EQ(state.slots[0].queued, 1);
  // The level is stored counted from 1, which keeps 0 free to mean that no charge is used.
  EXPECT_EQ(state.levelmpuse[0], 2);
  // The list is opened again by hand, without hero_menu, so spell_list itself has to notice that
  // the charges are gone.
  lmp[0][1] = 0;
  state.turn.menumode = 1;
  state.slots[0].queued = 0;
  tick(spell_list, CTL_USE);
  EXPECT_EQ(state.slots[0].queued, 0);  // no charge left
  tick(spell_list, CTL_MENU);
  EXPECT_EQ(state.turn.menumode, 0);

  // The random list casts its one spell at once; a list of kind 3 does nothing.
  state.menucursor = 2;
  tick(hero_menu, CTL_USE);
  EXPECT_EQ(state.slots[0].queued, 6);
  EXPECT_EQ(state.turn.menumode, 0);
  EXPECT_EQ(state.delay[0], 4);
  // Clears the random spell's result, so that the zeros below show that the list of kind 3 queued
  // nothing.
  state.slots[0].queued = 0;
  state.turn.targetmode = 0;
  state.menucursor = 3;
  tick(hero_menu, CTL_USE);
  EXPECT_EQ(state.slots[0].queued, 0);
  EXPECT_EQ(state.turn.menumode, 0);
  EXPECT_EQ(state.turn.targetmode, 0);
}

TEST_F(HeroMenus, ItemListUsableFlagsMovesAndUse) {
  // The size word is the number of the last slot, which gives 30 slots in ten rows of three.
  gen[GEN_INVENTORY_SIZE] = 29;  // slots 0..29
  state.itemcache[0] = item_using(1, 1, "Heals");
  state.itemcache[1] = item_using(0);                  // no battle attack
  state.itemcache[2] = item_using(5);                  // kept after use
  state.itemcache[3] = item_using(2);                  // attack 1: too dear, but no usable bit
  // Bit 16 makes the list check whether the attack can be used. Without it an item is offered even
  // if its attack is too dear, as item 3 shows.
  state.attackcache[7] = Attack().word(ATKW_MP_COST, 50).bit2(16).words;
  state.itemcache[4] = item_using(8);                  // attack 7 must be usable: it is not
  give(0, 0, 2);
  give(1, 1, 1);
  give(2, 2, 1);
  give(3, 3, 1);
  give(4, 4, 1);
  give(29, 2, 1);
  state.heromenus[0] = {BMENU_ITEMS, 0, 0, 0, 0, 0};
  state.slots[0].itementry = 0;
  tick(hero_menu, CTL_USE);
  ASSERT_EQ(state.turn.menumode, 2);
  EXPECT_EQ(state.itemdescription, "Heals");
  // Slots 0, 2 and 3 can be chosen. Slot 1 has no attack, slot 4 fails the check asked for by bit
  // 16, and slot 5 is empty.
  EXPECT_EQ((std::array<int32_t, 6>{state.itemusable[0], state.itemusable[1], state.itemusable[2],
                                    state.itemusable[3], state.itemusable[4], state.itemusable[5]}),
            (std::array<int32_t, 6>{1, 0, 1, 1, 0, 0}));

  struct Move {
    int32_t from, control, to, top;
  };
  // The window shows nine rows. Down from 26 reaches 29 in the tenth row, so the first visible
  // slot becomes 3. Down from 27 would be 30, past the end, so the cursor stays, but the window
  // still scrolls to show it.
  const Move moves[] = {
      {0, CTL_UP, 0, 0},       {4, CTL_UP, 1, 0},   {26, CTL_DOWN, 29, 3}, {27, CTL_DOWN, 27, 3},
      {0, CTL_LEFT, 0, 0},     {29, CTL_RIGHT, 29, 3}, {5, CTL_RIGHT, 6, 0},
  };
  for (const Move& m : moves) {
    SCOPED_TRACE(std::to_string(m.from) + " by " + std::to_string(m.control));
    state.itemcursor = m.from;
    state.itemtop = 0;
    tick(item_list, m.control);
    EXPECT_EQ(state.itemcursor, m.to);
    EXPECT_EQ(state.itemtop, m.top);
  }
  // Page keys jump 27 slots and come back inside the inventory by rows.
  struct Page {
    int32_t from, key, to;
  };
  // From 25, page up gives 25 - 27 = -2, and one row of three brings it back to 1. The column is
  // kept, where a plain limit at 0 would change it.
  for (const Page& p : {Page{2, SC_PAGEDOWN, 29}, Page{1, SC_PAGEDOWN, 28}, Page{28, SC_PAGEUP, 1},
                        Page{25, SC_PAGEUP, 1}}) {
    SCOPED_TRACE(std::to_string(p.from) + " by key " + std::to_string(p.key));
    state.itemcursor = p.from;
    press(-1);
    // The page keys are read from the key snapshot and not from the controls, so they are set here
    // and cleared again after the step.
    keysnapshot[p.key + 1] = 3;
    item_list(state);
    keysnapshot[p.key + 1] = 0;
    EXPECT_EQ(state.itemcursor, p.to);
  }

  state.itemcursor = 1;  // no battle attack
  tick(item_list, CTL_USE);
  EXPECT_EQ(state.turn.menumode, 2);
  state.itemcursor = 0;  // consumed: the slot is held for the effect step
  tick(item_list, CTL_USE);
  EXPECT_EQ(state.slots[0].queued, 1);
  EXPECT_EQ(state.slots[0].iteminuse, 0);
  EXPECT_EQ(state.turn.menumode, 0);
  // Choosing an item closed the list, so it is opened again by hand. The slot held by the first
  // item is still 0 here, which makes the -1 below show that a kept item holds none.
  state.turn.menumode = 2;
  state.itemcursor = 2;  // kept
  tick(item_list, CTL_USE);
  EXPECT_EQ(state.slots[0].queued, 5);
  EXPECT_EQ(state.slots[0].iteminuse, -1);
  state.turn.menumode = 2;
  // Pretends that a slot is held, to see that cancelling lets go of it.
  state.slots[0].iteminuse = 0;
  tick(item_list, CTL_MENU);
  EXPECT_EQ(state.turn.menumode, 0);
  EXPECT_EQ(state.slots[0].iteminuse, -1);
}
