/*
 * Checks the party's data and the routines that change it: stat and level-MP curves, adding a hero
 * from its definition, equipping, slot searches, swaps and walkabout graphics. The fixture gives
 * each Party test cleared arrays, an empty inventory, two items and four palettes; a test then
 * writes a hero record or sets the global arrays itself, calls the routine and reads the arrays
 * back. Heroes and items are stored there as id plus one, so 0 means empty. The two PartyCurve
 * tests run without the fixture.
 */
#include <gtest/gtest.h>

#include "engine/video.h"
#include "gamedata/gen.h"
#include "gamedata/heroes.h"
#include "state/inventory.h"
#include "state/party.h"
#include "tests/gamedata/lumpfixture.h"
#include "tests/harness/logcheck.h"
#include "tests/harness/scripted_platform.h"

namespace {

class Party : public LumpFixture {
 protected:
  void SetUp() override {
    LumpFixture::SetUp();
    clear_party_arrays();
    empty_inventory(inventory);
    write_item(0, "Sword", {{ITEM_WEAPON_ATTACK, 8}, {ITEM_WEAPON_PICTURE, 3}, {ITEM_WEAPON_PALETTE, 4},
                            {ITEM_STAT_BONUS + 2, 5}});
    write_item(1, "Mail", {{ITEM_STAT_BONUS + 0, 10}, {ITEM_STAT_BONUS + 4, 5}});
    // The 16-colour palettes: a header record (4444, last palette), then palette
    // n, colours 16 n .. 16 n + 15, two to a word.
    std::vector<int32_t> pal{4444, 3, 0, 0, 0, 0, 0, 0};
    for (int32_t n = 0; n <= 3; ++n) {
      // The even colour goes in the low byte and the next one in the high byte: n = 2, c = 0 gives
      // 32 | 33 << 8.
      for (int32_t c = 0; c < 16; c += 2) pal.push_back((16 * n + c) | ((16 * n + c + 1) << 8));
    }
    write_words(lump("pal"), 0, pal);
  }

  void write_hero(int32_t h, const HeroDef& hero) {
    std::vector<int32_t> words(HERO_RECORD_WORDS, 0);
    hero_def_to_words(hero, words);
    write_words(lump("dt0"), static_cast<int64_t>(h) * HERO_RECORD_BYTES, words);
    // The last hero id is only ever raised, so heroes can be written in any order.
    gen[GEN_LAST_HERO] = std::max(gen[GEN_LAST_HERO], h);
  }

  static HeroDef plain_hero() {
    HeroDef hero;
    hero.name = "Ana";
    // With -1 here and -1 passed as the level, add_hero_to_party falls back on the party's average
    // level.
    hero.def_level = -1;
    hero.def_weapon = 0;
    hero.sprite = 11;
    hero.sprite_pal = 12;
    hero.walk_sprite = 13;
    hero.walk_sprite_pal = 14;
    hero.bits = {7, 0, 9};
    for (int32_t i = 0; i < HERO_STATS; ++i) {
      hero.lev0[i] = 10;
      hero.lev99[i] = 500;
    }
    return hero;
  }
};

TEST(PartyCurve, StatAtLevel) {
  struct Case { int32_t level, lo, hi, expected; };
  // Level -1 gives 0, not something just under lo, and a curve may also fall, as from 500 to 10.
  // At INT32_MAX the result has to stop at the int32_t limits instead of wrapping round.
  const Case cases[] = {
      {-1, 10, 500, 0}, {0, 10, 500, 10}, {99, 10, 500, 500}, {50, 0, 0, 0}, {99, 500, 10, 10},
      {INT32_MAX, 0, 32767, INT32_MAX}, {INT32_MAX, 32767, -32768, INT32_MIN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    EXPECT_EQ(stat_at_level(c.level, c.lo, c.hi), c.expected);
  }
}

TEST(PartyCurve, DealLevelMp) {
  struct Case { int32_t level; std::array<int32_t, 8> expected; };
  // Level n deals n + 1 points, in runs that each reach one spell level further: 0, then 0 1, then
  // 0 1 2. Level 5 deals six points, hence 3, 2, 1; a whole round is 1 + 2 + ... + 8 = 36 points,
  // complete at level 35.
  const Case cases[] = {
      {5, {3, 2, 1, 0, 0, 0, 0, 0}},
      {0, {1, 0, 0, 0, 0, 0, 0, 0}},
      {-3, {0, 0, 0, 0, 0, 0, 0, 0}},
      {35, {8, 7, 6, 5, 4, 3, 2, 1}},   // one whole round
      {36, {9, 7, 6, 5, 4, 3, 2, 1}},   // and the pattern starts again at level 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    deallevelmp(3, c.level);
    EXPECT_EQ(lmp[3], c.expected);
  }
  deallevelmp(3, INT32_MAX);  // no long loop, no overflow
  EXPECT_GT(lmp[3][0], 0);
  // Slot 40 is the last one, so its known values would show a write for slot 41 that had been
  // clamped into the table.
  lmp[40] = {1, 2, 3, 4, 5, 6, 7, 8};
  const size_t mark = debuglog_mark();
  deallevelmp(41, 5);
  EXPECT_TRUE(logged_since(mark, "deallevelmp: invalid party slot 41"));
  EXPECT_EQ(lmp[40], (std::array<int32_t, 8>{1, 2, 3, 4, 5, 6, 7, 8})) << "the last slot is left alone";
}

TEST_F(Party, AverageLevelRoundsHalvesToEven) {
  EXPECT_EQ(average_party_level(stats), 0);
  heroes[0] = 1;
  heroes[2] = 1;
  heroes[5] = 1;
  stats[5][STAT_CUR][STAT_LEVEL] = 90;  // the reserve does not count
  struct Case { int32_t a, b, expected; };
  // Averages of 2.5 and 3.5 must become 2 and 4: rounding halves up would give 3 for the first,
  // cutting them off 3 for the second.
  for (const Case& c : {Case{2, 3, 2}, Case{3, 4, 4}, Case{5, 5, 5}}) {
    stats[0][STAT_CUR][STAT_LEVEL] = c.a;
    stats[2][STAT_CUR][STAT_LEVEL] = c.b;
    EXPECT_EQ(average_party_level(stats), c.expected);
  }
}

TEST_F(Party, AddingAHeroFromItsDefinition) {
  HeroDef hero = plain_hero();
  hero.spell_lists[0][0] = {5, 6};  // attack 4, learned from level 5
  hero.spell_lists[0][1] = {7, 0};  // never learned by level
  hero.spell_lists[1][0] = {9, 1};
  hero.list_name[1] = "Magic";
  hero.bits[1] = 0x100;             // asks for the naming screen
  write_hero(0, hero);
  // Static, so that the lambda can write to it without a capture.
  static int32_t named = -1;
  set_hero_naming_hook([](int32_t slot) { named = slot; });
  // Locked beforehand to show that adding a hero clears the slot's lock.
  set_party_slot_locked(1, 1);

  add_hero_to_party(1, 1, stats, -1);  // no active hero: the average is 0
  EXPECT_EQ(heroes[1], 1);
  EXPECT_EQ(stats[1][STAT_CUR][STAT_LEVEL], 0);
  EXPECT_EQ(stats[1][STAT_CUR][0], 10);
  EXPECT_EQ(stats[1][STAT_CUR][2], 15);  // plus the weapon's bonus
  EXPECT_EQ(stats[1][STAT_MAX][2], 15);
  EXPECT_EQ(eqstuff[1], (std::array<int32_t, 5>{1, 0, 0, 0, 0}));
  // The weapon's own attack comes first, then the one spell list that was given a name: list 1 is
  // entered as -2.
  EXPECT_EQ(bmenu[1], (std::array<int32_t, 6>{8, -2, -10, 0, 0, 0}));
  // This stat pair carries no stat: the current half holds the weapon's picture and the maximum
  // half its palette.
  EXPECT_EQ(stats[1][STAT_CUR][STAT_WEAPON_PIC], 3);
  EXPECT_EQ(stats[1][STAT_MAX][STAT_WEAPON_PIC], 4);
  EXPECT_EQ(stats[1][STAT_CUR][STAT_PICTURE], 11);
  EXPECT_EQ(stats[1][STAT_MAX][STAT_PALETTE], 14);
  EXPECT_EQ(stats[1][STAT_CUR][STAT_DEFAULT_WEAPON], 1);
  EXPECT_EQ(spell[1][1][0], 9);
  EXPECT_EQ(spell[1][0][0], 0);
  EXPECT_EQ(hbits[1][0], 7);
  EXPECT_EQ(names[1], "Ana");
  EXPECT_EQ(lmp[1][0], 1);
  EXPECT_EQ(party_slot_locked(1), 0);
  EXPECT_EQ(named, 1);
  set_hero_naming_hook(nullptr);

  // Level 5 just reaches the first spell and level 4 below just misses it.
  add_hero_to_party(1, 2, stats, 5);
  EXPECT_EQ(spell[2][0][0], 5);
  EXPECT_EQ(spell[2][0][1], 0);
  add_hero_to_party(1, 3, stats, 4);
  EXPECT_EQ(spell[3][0][0], 0);

  heroes[40] = 3;
  names[40] = "Last";
  const size_t mark = debuglog_mark();
  add_hero_to_party(1, 41, stats, 1);
  EXPECT_TRUE(logged_since(mark, "add_hero_to_party: invalid party slot 41"));
  EXPECT_EQ(heroes[40], 3);
  EXPECT_EQ(names[40], "Last");
  add_hero_to_party(9, 4, stats, 1);   // no such hero: a blank record
  EXPECT_EQ(heroes[4], 9);
  EXPECT_EQ(names[4], "");
}

TEST_F(Party, EquipAndUnequipWithCaps) {
  heroes[0] = 1;
  stats[0][STAT_CUR][0] = 30;
  stats[0][STAT_MAX][0] = 40;
  stats[0][STAT_CUR][4] = 12;
  stats[0][STAT_MAX][4] = 18;
  // Item 2 is id 1, the Mail, which adds 10 to stat 0 and 5 to stat 4.
  add_inventory_items(2, 1);
  equip_item_in_slot(2, 0, 1, 1, stats);
  EXPECT_EQ(stats[0][STAT_CUR][0], 30);  // HP keeps its current value
  EXPECT_EQ(stats[0][STAT_MAX][0], 50);
  EXPECT_EQ(stats[0][STAT_CUR][4], 23);  // defence goes to its new maximum
  EXPECT_EQ(count_inventory_item(2), 0);
  // Without the Mail the maximum of stat 4 falls from 23 to 18, and the current value must come
  // down with it.
  unequip_slot(0, 1, 1, stats, 0);
  EXPECT_EQ(stats[0][STAT_MAX][0], 40);
  EXPECT_EQ(stats[0][STAT_CUR][4], 18);
  EXPECT_EQ(count_inventory_item(2), 1);
  EXPECT_EQ(eqstuff[0][1], 0);

  // 18 + 5 = 23 would pass this cap, so current value and maximum both stop at 20.
  gen[GEN_STAT_CAP_FIRST + 4] = 20;
  equip_item_in_slot(2, 0, 1, 1, stats);
  EXPECT_EQ(stats[0][STAT_CUR][4], 20);
  EXPECT_EQ(stats[0][STAT_MAX][4], 20);
}

TEST_F(Party, DefaultWeaponNeverGoesThroughTheInventory) {
  heroes[0] = 1;
  eqstuff[0][0] = 1;
  // A stale entry: putting the default weapon back has to rewrite it with that weapon's attack, 8.
  bmenu[0][0] = 99;
  unequip_slot(0, 0, 1, stats, 1);
  EXPECT_EQ(count_inventory_item(1), 0);
  EXPECT_EQ(eqstuff[0][0], 1);
  EXPECT_EQ(bmenu[0][0], 8);
  EXPECT_EQ(stats[0][STAT_CUR][STAT_WEAPON_PIC], 3);
}

TEST_F(Party, SlotLookups) {
  // The arguments are the value sought, the first and last slot and the step, so a downward search
  // meets slot 40 first.
  EXPECT_EQ(find_party_slot(0, 40, 4, -1), 40);
  for (int32_t s = 4; s <= 40; ++s) heroes[s] = 2;
  EXPECT_EQ(find_party_slot(0, 40, 4, -1), -1);
  EXPECT_EQ(find_party_slot(0, -5, 50, 1), 0);  // out-of-table slots are passed over
  // Steps of 3 from -6 visit -6 and -3 before they land on slot 0.
  EXPECT_EQ(find_party_slot(0, -6, 50, 3), 0);
  EXPECT_EQ(find_party_slot(0, INT32_MIN, INT32_MAX, 1), 0);  // no walk over two billion slots
  EXPECT_EQ(find_party_slot(2, INT32_MAX, INT32_MIN, -1), 40);
  // A range that runs against its step, or a step of 0, must find nothing instead of looping.
  EXPECT_EQ(find_party_slot(0, 3, 0, 1), -1);
  EXPECT_EQ(find_party_slot(0, 3, 0, 0), -1);
  clear_party_arrays();
  heroes[0] = 3;
  heroes[2] = 5;
  EXPECT_EQ(party_slot_of_rank(1), 2);
  EXPECT_EQ(party_slot_of_rank(2), -1);
  EXPECT_EQ(party_slot_of_rank(4), -1);
  // Hero id 4 is stored as 5 in slot 2, behind one other hero, so its rank is 1.
  EXPECT_EQ(party_rank_of_hero(4), 1);
  EXPECT_EQ(party_rank_of_hero(7), -1);
  // Searching for -1 accepts whichever hero comes first, here past the empty slot 1.
  EXPECT_EQ(find_party_slot(-1, 1, 40, 1), 2);
  EXPECT_EQ(count_party_heroes(1), 1);
  EXPECT_EQ(count_party_heroes(40), 2);
}

TEST_F(Party, TwoSwapsGiveBackTheStart) {
  // The values depend on the slot, so an array left out of the swap shows up in the comparisons.
  for (int32_t s : {1, 7}) {
    heroes[s] = s + 1;
    names[s] = "H" + std::to_string(s);
    stats[s][STAT_CUR][3] = s * 10;
    stats[s][STAT_MAX][16] = s;
    eqstuff[s][2] = s;
    bmenu[s][5] = s;
    spell[s][3][23] = s;
    lmp[s][7] = s;
    exlev[s][1] = s * 100;
    hbits[s][4] = s;
    newspellbits[s * 6 + 5] = s;
  }
  set_party_slot_locked(7, 1);
  const auto start = std::make_tuple(heroes, names, stats, eqstuff, bmenu, spell, lmp, exlev, hbits, hmask, newspellbits);

  swap_party_slots(1, 7, stats);
  EXPECT_EQ(heroes[1], 8);
  EXPECT_EQ(names[7], "H1");
  EXPECT_EQ(stats[1][STAT_CUR][3], 70);
  EXPECT_EQ(newspellbits[1 * 6 + 5], 7);
  // The lock travels with the hero that came from slot 7.
  EXPECT_EQ(party_slot_locked(1), -1);
  EXPECT_EQ(party_slot_locked(7), 0);
  swap_party_slots(7, 1, stats);
  EXPECT_EQ(std::make_tuple(heroes, names, stats, eqstuff, bmenu, spell, lmp, exlev, hbits, hmask, newspellbits), start);

  swap_party_slots(3, 3, stats);
  swap_party_slots(3, 45, stats);
  EXPECT_EQ(std::make_tuple(heroes, names, stats, eqstuff, bmenu, spell, lmp, exlev, hbits, hmask, newspellbits), start);

  clear_party_arrays();
  heroes[9] = 4;
  fill_empty_active_party(stats);
  EXPECT_EQ(heroes[0], 4);
  EXPECT_EQ(heroes[9], 0);
}

TEST_F(Party, WalkaboutsGoToBandsOfTheWalkingHeroes) {
  ScriptedPlatform sp;
  sp.install();
  // Walkabout sets of 1600 bytes (five page rows): set n filled with colour n.
  for (int32_t set : {7, 9}) {
    write_words(lump("pt4"), static_cast<int64_t>(set) * 1600, std::vector<int32_t>(800, set | (set << 8)));
  }
  // Bands go by rank, not by slot: the heroes in slots 1 and 3 are first and second, so their sets
  // land in bands 0 and 1.
  heroes[1] = 1;
  heroes[3] = 2;
  stats[1][STAT_MAX][STAT_PICTURE] = 7;
  stats[1][STAT_MAX][STAT_PALETTE] = 2;
  stats[3][STAT_MAX][STAT_PICTURE] = 9;
  stats[3][STAT_MAX][STAT_PALETTE] = 3;
  VideoPage* page = page_at(2);
  ASSERT_NE(page, nullptr);
  // This marker colour tells the unused bands, which are cleared to 0, from rows that are not
  // touched at all.
  page->pixels.fill(0xEE);
  load_party_walkabouts(stats);
  auto row_colour = [&](int32_t row) { return page->pixels[static_cast<size_t>(row) * PAGE_WIDTH + 160]; };
  for (int32_t row = 0; row < 5; ++row) EXPECT_EQ(row_colour(row), 7) << row;
  for (int32_t row = 5; row < 10; ++row) EXPECT_EQ(row_colour(row), 9) << row;
  for (int32_t row = 10; row < 20; ++row) EXPECT_EQ(row_colour(row), 0) << row;
  EXPECT_EQ(row_colour(20), 0xEE);
  // Palette 2 starts at colour 2 * 16 = 32; the second hero's palette 3 follows from entry 16.
  EXPECT_EQ(partypalettes[0], 32);
  EXPECT_EQ(partypalettes[15], 47);
  EXPECT_EQ(partypalettes[16], 48);
  EXPECT_EQ(partypalettes[31], 63);
}

}  // namespace
