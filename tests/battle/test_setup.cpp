// Battle set-up: heroes and enemies in their slots with sprites, statistics,
// battle menus and elemental tables; enemies that join later; HP and MP back
// to the party.
#include <gtest/gtest.h>

#include <vector>

#include "battle/setup.h"
#include "engine/records.h"
#include "engine/sprites.h"
#include "gamedata/attacks.h"
#include "gamedata/gen.h"
#include "gamedata/items.h"
#include "tests/battle/battlefixture.h"
#include "tests/harness/logcheck.h"

namespace {

// The rule hooks set in SetUp write their calls here. The records outlive a single test, so SetUp
// clears them each time.
std::vector<int32_t> called_dying;
int32_t end_checks = 0;
std::vector<int32_t> defeated;

// Builds an attack record that is all zero but for its name, stored as a length word followed by
// one character per word. The cast to unsigned char keeps characters above 127 from turning
// negative where char is signed.
fixture::WordRecord named_attack(const std::string& name) {
  fixture::WordRecord rec(ATTACK_DT6_WORDS + 61, 0);
  rec[ATKW_NAME_LEN] = static_cast<int>(name.size());
  for (size_t c = 0; c < name.size(); ++c) rec[ATKW_NAME + c] = static_cast<unsigned char>(name[c]);
  return rec;
}

using battletest::place;

}  // namespace

// Runs battle_setup with recorders in place of the rules for dying, the end check and defeat. The
// tests see which slots set-up hands to those rules, while the slots themselves stay as set-up
// left them.
class Setup : public BattleGameTest {
 protected:
  void SetUp() override {
    BattleGameTest::SetUp();
    called_dying.clear();
    end_checks = 0;
    defeated.clear();
    BattleRuleHooks hooks;
    hooks.start_dying = [](BattleState&, int32_t s) { called_dying.push_back(s); };
    hooks.end_check = [](BattleState&, int32_t) { ++end_checks; };
    hooks.defeat_enemy = [](BattleState&, int32_t s) { defeated.push_back(s); };
    set_battle_rule_hooks(hooks);

    fixture::GameSpec desc = base_game();
    fixture::HeroSpec ann;
    ann.name = "Ann";
    ann.words[HEROW_LIST_NAMES] = 5;
    for (int c = 0; c < 5; ++c) ann.words[HEROW_LIST_NAMES + 1 + c] = "Magic"[c];
    fixture::HeroSpec bob = ann;
    bob.name = "Bob";
    // The bits are spread over words of 16, so a bit numbered 16 or more goes into the second word
    // at its number less 16. Only Bob has it, which is why only his menu drops an empty spell
    // list.
    bob.words[HEROW_BITS + 1] = 1 << (HERO_BIT_HIDE_EMPTY_LISTS - 16);
    desc.heroes = {ann, bob};
    desc.attacks = {named_attack("Slash")};
    fixture::WordRecord cloak(ITEM_RECORD_WORDS, 0);
    // Bits 0 to 7 of the word stand for weakness to an element and bits 8 to 15 for strength
    // against it, hence 8 + 4.
    cloak[ITEM_HERO_BITS] = 1 << (8 + 4);  // strong against element 4
    desc.items = {cloak};

    // Slime: small; weak to 0, strong to 1, absorbs 2, type 3; leader, cannot run.
    std::map<int, int> slimebits = {{ENEMYW_BITS, (1 << 0) | (1 << 9)}, {ENEMYW_BITS + 1, (1 << 2) | (1 << 11)},
                                    {ENEMYW_BITS + 3, (1 << 8) | (1 << 9)}, {ENEMYW_SIZE, 0},
                                    {ENEMYW_DISSOLVE_STYLE, 3}, {ENEMYW_DEATH_SOUND, 5}};
    // Formations count these from 1: Slime 1, Drake 2, Ghost 3, Imp 4, Odd 5, Wraith 6. In the
    // list of statistics the HP come first and the speed ninth.
    desc.enemies = {
        battletest::enemy("Slime", {50, 5, 7, 8, 9, 10, 11, 12, 20, 0, 3, 1}, slimebits),
        battletest::enemy("Drake", {300, 0, 30, 0, 0, 0, 0, 0, 40, 0, 0, 0}, {{ENEMYW_SIZE, 2}}),
        battletest::enemy("Ghost", {0, 0, 0, 0, 0, 0, 0, 0, 10, 0, 0, 0}, {{ENEMYW_SIZE, 1}}),
        // A dependant: needs a leader (bit 58 = word 77 bit 10).
        battletest::enemy("Imp", {10, 0, 0, 0, 0, 0, 0, 0, 10, 0, 0, 0}, {{ENEMYW_BITS + 3, 1 << 10}}),
        battletest::enemy("Odd", {10, 0, 0, 0, 0, 0, 0, 0, 10, 0, 0, 0}, {{ENEMYW_SIZE, 9}}),
        battletest::enemy("Wraith", {-100, 0, 0, 0, 0, 0, 0, 0, 10, 0, 0, 0}),
    };
    fixture::WordRecord full(40, 0), empty(40, 0), bad(40, 0);
    // Formation slots 0, 1 and 7 are filled and 2 to 6 left empty, so that combatants 4, 5 and 11
    // appear with a gap between them.
    place(full, 0, 1, 30, 40);
    place(full, 1, 2, 60, 70);
    place(full, 7, 3, 10, 10);
    // Entry 51 means enemy 50, which this game does not have; entry 5 is the Odd with its unknown
    // size 9.
    place(bad, 0, 51, 5, 5);
    place(bad, 1, 5, 6, 6);
    fixture::WordRecord short_lump(40, 0);
    place(short_lump, 0, 6, 5, 5);
    // Entries 31 and 41 mean enemies 30 and 40. They lie past the six real enemies but pass for
    // valid once a test raises the last enemy number to 50.
    place(short_lump, 1, 31, 6, 6);
    place(short_lump, 2, 41, 7, 7);
    desc.formations = {full, empty, bad, short_lump};
    use_game(desc);

    // Party: Ann at a fifth of her HP, Bob one HP below it, Ann again fallen.
    heroes = {};
    heroes[0] = 1;
    heroes[1] = 2;
    heroes[2] = 1;
    names[0] = "Ann";
    names[1] = "Bob";
    for (int32_t i = 0; i < 3; ++i) {
      // Each statistic gets its own value, 10 plus its index, so a value copied to the wrong place
      // shows. Speed, at index 8, is 18.
      for (int32_t k = 0; k < STAT_COUNT; ++k) stats[i][STAT_CUR][k] = stats[i][STAT_MAX][k] = 10 + k;
      stats[i][STAT_MAX][STAT_HP] = 100;
      stats[i][STAT_MAX][STAT_LEVEL] = 3;
    }
    stats[0][STAT_CUR][STAT_HP] = 20;
    stats[1][STAT_CUR][STAT_HP] = 19;
    stats[2][STAT_CUR][STAT_HP] = 0;
    // A positive entry is an attack number plus one, -1 and -2 are the first and second spell
    // lists, -10 is the item command and 0 is unused.
    bmenu[0] = {1, -1, -10, 0, 0, 0};
    bmenu[1] = {1, -1, -2, -10, 0, 0};
    spell[1][1][0] = 1;  // list 0 empty, list 1 has a spell
    hbits[0][0] = 1 << 3;  // weak to element 3
    // Equipment holds the item number plus one, so 1 is item 0, the cloak.
    eqstuff[0][2] = 1;     // wears the cloak
    setbit(newspellbits, 0, 5, 1);
  }

  void TearDown() override {
    // Some tests have already released this state themselves, so the release must bear being
    // called twice. States that a test declares on its own are not covered here and have to be
    // released by that test.
    release_battle_sprites(state);
    BattleGameTest::TearDown();
  }

  BattleState state;
};

// Each hero stands 8 further right and 20 further down than the one before. The frame tells the
// condition: 0 at a fifth of the HP or more, 6 below it, 7 when fallen. With a maximum of 100, 20
// HP gives frame 0 and 19 gives frame 6.
TEST_F(Setup, HeroesTakeTheirSlots) {
  state.formationid = 0;
  battle_setup(state, stats);

  struct Case { int32_t slot; int32_t homex, homey, frame, dying; const char* name; };
  const Case cases[] = {
      {0, 240, 82, 0, 0, "Ann"},   // exactly a fifth of the HP: not weak
      {1, 248, 102, 6, 0, "Bob"},  // one HP less: weak
      {2, 256, 122, 7, 1, ""},     // fallen
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slot);
    const CombatantSlot& slot = state.slots[c.slot];
    EXPECT_EQ(slot.homex, c.homex);
    EXPECT_EQ(slot.homey, c.homey);
    EXPECT_EQ(slot.x, c.homex);
    EXPECT_EQ(slot.w, 32);
    EXPECT_EQ(slot.h, 40);
    EXPECT_EQ(slot.frames, 8);
    EXPECT_EQ(slot.visible, 1);
    EXPECT_EQ(slot.frame, c.frame);
    EXPECT_EQ(slot.restframe, c.frame);
    EXPECT_EQ(slot.dying, c.dying);
    EXPECT_EQ(slot.deathsound, -1);
    EXPECT_EQ(slot.name, c.name);
    EXPECT_NE(spritevalid(slot.sprite), 0);
    EXPECT_NE(slot.palette, nullptr);
    EXPECT_EQ(state.cstats[c.slot].cur[CSTAT_HP], stats[c.slot][STAT_CUR][STAT_HP]);
    EXPECT_EQ(state.cstats[c.slot].max[CSTAT_HP], 100);
    EXPECT_EQ(state.cstats[c.slot].cur[CSTAT_SPEED], 18);
    // SetUp put a 3 here; set-up clears it in the party's own statistics, not only in the battle's
    // copy.
    EXPECT_EQ(stats[c.slot][STAT_MAX][STAT_LEVEL], 0);
  }
  EXPECT_EQ(state.slots[3].sprite, nullptr);
  EXPECT_EQ(state.slots[3].visible, 0);
  // The bar is 88 wide at full HP, and Ann has 20 of her 100.
  EXPECT_EQ(state.hpbarwidth[0], 18);  // round(88 / 100 * 20) = round(17.6)
  EXPECT_EQ(state.hpbarwidth[2], 0);
  EXPECT_EQ(readbit(newspellbits, 0, 5), 0);

  // Battle menus: Bob's empty spell list is left out and the rest move up.
  EXPECT_EQ(state.heromenus[0], (std::array<int32_t, 6>{1, -1, -10, 0, 0, 0}));
  // Bob's list 0 holds no spell, so -1 goes, -2 and -10 each move up one place and a 0 fills the
  // end. Ann's list is just as empty, but without the hiding bit it stays.
  EXPECT_EQ(state.heromenus[1], (std::array<int32_t, 6>{1, -2, -10, 0, 0, 0}));
  // Captions are padded with blanks to ten characters, and an unused entry is ten blanks.
  EXPECT_EQ(state.menucaptions[0][0], "Slash     ");
  EXPECT_EQ(state.menucaptions[0][1], "Magic     ");
  EXPECT_EQ(state.menucaptions[0][2], "Item      ");
  EXPECT_EQ(state.menucaptions[0][3], "          ");
  // The item command's place in the menu, counted from 0: the entry -10 is the third.
  EXPECT_EQ(state.slots[0].itementry, 2);

  // Elemental tables from the hero's bits and its equipment.
  EXPECT_EQ(state.slots[0].weak[3], -1);
  EXPECT_EQ(state.slots[0].strong[4], -1);
  EXPECT_EQ(state.slots[1].weak[3], 0);
  std::array<int32_t, HBIT_WORDS> bits = hero_bits_with_gear(0);
  EXPECT_EQ(bits[0], (1 << 3) | (1 << 12));
  bits = hero_bits_with_gear(41);  // refused: all zero
  EXPECT_EQ(bits[0], 0);

  for (int32_t s = FIRST_ATTACK_SPRITE; s < WEAPON_SLOT; ++s) EXPECT_EQ(state.slots[s].w, 50);
  EXPECT_EQ(state.slots[WEAPON_SLOT].h, 24);
  // The ready meters start at a random point from 0 to 499, so only the range can be checked.
  for (int32_t s = 0; s < COMBATANTS; ++s) {
    EXPECT_GE(state.meter[s], 0);
    EXPECT_LT(state.meter[s], 500);
    EXPECT_EQ(state.slots[s].targets[12], -1);
  }
}

// Sizes 0, 1 and 2 give squares of 34, 50 and 80. The Ghost is visible in spite of its 0 HP
// because the recorder only notes that it should fall.
TEST_F(Setup, EnemiesOfTheFormation) {
  state.formationid = 0;
  battle_setup(state, stats);

  struct Case { int32_t slot; const char* name; int32_t homex, homey, size, hp, speed; };
  const Case cases[] = {
      {4, "Slime", 30, 40, 34, 50, 20},
      {5, "Drake", 60, 70, 80, 300, 40},
      {11, "Ghost", 10, 10, 50, 0, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CombatantSlot& slot = state.slots[c.slot];
    EXPECT_EQ(slot.name, c.name);
    EXPECT_EQ(slot.homex, c.homex);
    EXPECT_EQ(slot.y, c.homey);
    EXPECT_EQ(slot.w, c.size);
    EXPECT_EQ(slot.h, c.size);
    EXPECT_EQ(slot.visible, 1);
    EXPECT_EQ(slot.frames, 1);
    EXPECT_NE(spritevalid(slot.sprite), 0);
    EXPECT_EQ(slot.lastdamager, -1);
    EXPECT_EQ(state.cstats[c.slot].cur[CSTAT_HP], c.hp);
    EXPECT_EQ(state.cstats[c.slot].max[CSTAT_SPEED], c.speed);
  }
  const CombatantSlot& slime = state.slots[4];
  // The first word has bit 0 (weak to 0) and bit 9, which is 8 + 1 (strong against 1). The second
  // has bit 2 (absorbs 2) and bit 11, which is 8 + 3 (type 3).
  EXPECT_EQ(slime.weak, (std::array<int32_t, 8>{-1, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(slime.strong, (std::array<int32_t, 8>{0, -1, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(slime.absorbs, (std::array<int32_t, 8>{0, 0, -1, 0, 0, 0, 0, 0}));
  EXPECT_EQ(slime.types, (std::array<int32_t, 8>{0, 0, 0, -1, 0, 0, 0, 0}));
  EXPECT_EQ(slime.leader, -1);
  EXPECT_EQ(slime.cannotrun, -1);
  EXPECT_EQ(slime.needsleader, 0);
  EXPECT_EQ(slime.dissolvestyle, 3);
  EXPECT_EQ(slime.deathsound, 5);
  EXPECT_EQ(state.enemies[0][ENEMYW_STATS], 50);
  EXPECT_EQ(state.enemies[0][ENEMY_ROW_WORDS - 1], 0);
  // The gap in the formation leaves these combatants without a sprite and unseen.
  for (int32_t s = 6; s <= 10; ++s) {
    EXPECT_EQ(state.slots[s].sprite, nullptr);
    EXPECT_EQ(state.slots[s].visible, 0);
  }
  // One living enemy with the flag, here the Slime, is enough to keep the party from running.
  EXPECT_EQ(cannot_run(state.cstats, state.slots), 1);
  // The Ghost and the third hero have no HP and are not counted, though both hold a slot.
  EXPECT_EQ(count_living_enemies(state.cstats), 2);
  EXPECT_EQ(count_living_heroes(state.cstats), 2);
  // The fallen hero and the enemy with no HP (formation slot 7) begin to fall.
  EXPECT_EQ(called_dying, (std::vector<int32_t>{2, 11}));
  // The end check runs once for the whole set-up, after any number of enemies, and no enemy is
  // handed to the defeat rule directly.
  EXPECT_EQ(end_checks, 1);
  EXPECT_TRUE(defeated.empty());
}

TEST_F(Setup, EmptyAndBadFormations) {
  state.formationid = 1;
  battle_setup(state, stats);
  for (int32_t s = FIRST_ENEMY_SLOT; s < COMBATANTS; ++s) EXPECT_EQ(state.slots[s].sprite, nullptr);
  EXPECT_EQ(count_living_enemies(state.cstats), 0);
  release_battle_sprites(state);

  // The mark limits the search to what is logged from here on, so messages of earlier set-ups
  // cannot satisfy the checks.
  const size_t mark = debuglog_mark();
  BattleState badstate;
  badstate.formationid = 2;
  battle_setup(badstate, stats);
  EXPECT_TRUE(logged_containing_since(mark, "names enemy 50 past the last enemy"));
  EXPECT_EQ(badstate.slots[4].visible, 0);
  EXPECT_TRUE(logged_containing_since(mark, "has size 9"));
  EXPECT_EQ(badstate.slots[5].w, 34);  // an unknown size is drawn small
  ASSERT_NE(spritevalid(badstate.slots[5].sprite), 0);
  EXPECT_NE(badstate.slots[5].sprite->cachekey.find(".pt1#"), std::string::npos) << "from a small picture too";
  release_battle_sprites(badstate);

  BattleState missing;
  missing.formationid = -3;
  battle_setup(missing, stats);  // a bad formation number reads as empty
  EXPECT_EQ(missing.slots[4].visible, 0);
  release_battle_sprites(missing);
}

TEST_F(Setup, EnemiesBelowOneHpAndPastTheLumpFallAtOnceAndAreLogged) {
  // The general data claims more enemies than the lump holds.
  gen[GEN_LAST_ENEMY] = 50;
  const size_t mark = debuglog_mark();
  state.formationid = 3;
  battle_setup(state, stats);
  // HP below zero are raised to 0, so the Wraith enters as an enemy that has already fallen.
  EXPECT_EQ(state.cstats[4].cur[CSTAT_HP], 0) << "the Wraith's -100";
  EXPECT_EQ(count_logged_containing_since(mark, "has HP -100; it falls at once"), 1u);
  for (int32_t s : {5, 6}) {
    SCOPED_TRACE(s);
    EXPECT_EQ(state.cstats[s].cur[CSTAT_HP], 0);
    EXPECT_EQ(state.enemies[s - 4][ENEMYW_STATS + CSTAT_SPEED], 0) << "read as zeros";
  }
  // Two enemies, 30 and 40, lie past the lump, yet one message is logged for both.
  EXPECT_EQ(count_logged_containing_since(mark, "past the end of the enemy lump"), 1u) << "once a battle";
  EXPECT_EQ(called_dying, (std::vector<int32_t>{2, 4, 5, 6}));

  release_battle_sprites(state);
  BattleState again;
  // A new state begins a new battle, so the message may appear once more. The count still runs
  // from the first mark, hence 2.
  again.formationid = 3;
  battle_setup(again, stats);
  EXPECT_EQ(count_logged_containing_since(mark, "past the end of the enemy lump"), 2u) << "and again the next battle";
  release_battle_sprites(again);
}

// Starts from the empty formation and lets enemies join one at a time. The entry must be written
// before load_enemy, which reads from it which enemy is to appear.
TEST_F(Setup, EnemiesThatJoinLater) {
  state.formationid = 1;
  battle_setup(state, stats);
  struct Case { int32_t enemy1; bool defeatedatonce; };
  const Case cases[] = {
      {3, true},   // no HP
      {4, true},   // needs a leader and none lives
      {2, false},
  };
  int32_t k = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.enemy1);
    defeated.clear();
    state.formation[4 * k] = c.enemy1;
    load_enemy(state, k, 0);
    EXPECT_EQ(!defeated.empty(), c.defeatedatonce);
    // The defeat hook here only records the slot, so an enemy defeated on joining stays unseen
    // without any help from the hook.
    EXPECT_EQ(state.slots[4 + k].visible, c.defeatedatonce ? 0 : 1);
    // Each case takes the next formation slot. The Imp is tried while no leader lives, for the
    // Ghost before it is not one.
    ++k;
  }
  // With the Slime (a leader) standing, the dependant stays.
  state.formation[4 * 3] = 1;
  load_enemy(state, 3, 0);
  state.formation[4 * 4] = 4;
  // The record is cleared after the Slime has joined, so that it speaks for the Imp alone.
  defeated.clear();
  load_enemy(state, 4, 0);
  EXPECT_TRUE(defeated.empty());
  EXPECT_EQ(state.cstats[8].cur[CSTAT_HP], 10);
  // The formation slots run from 0 to 7, so 8 is the first one out of range.
  load_enemy(state, 8, 0);  // refused
}

TEST_F(Setup, HpAndMpGoBackToTheParty) {
  state.formationid = 1;
  battle_setup(state, stats);
  state.cstats[0].cur[CSTAT_HP] = 3;
  state.cstats[0].cur[CSTAT_MP] = 4;
  // HP in a slot without a hero must not reach the party, so its place there stays 0.
  state.cstats[3].cur[CSTAT_HP] = 99;  // no hero in slot 3
  copy_hp_mp_to_party(stats, state.cstats);
  EXPECT_EQ(stats[0][STAT_CUR][STAT_HP], 3);
  EXPECT_EQ(stats[0][STAT_CUR][STAT_MP], 4);
  EXPECT_EQ(stats[3][STAT_CUR][STAT_HP], 0);
  // Ann with 3 HP and Bob with 19 stand; the third hero is still at 0.
  EXPECT_EQ(count_standing_heroes(stats), 2);
}

// The cases take both ends of every range: heroes 0 to 3, enemies 4 to 11, attack sprites 12 to 23
// and the weapon 24, with -1 and 25 just outside. A match is -1, the same true value as in the
// elemental tables.
TEST(SlotKinds, KindsAndRandomSides) {
  struct Case { int32_t s; int32_t hero, enemy, sprite, weapon; };
  const Case cases[] = {
      {-1, 0, 0, 0, 0}, {0, -1, 0, 0, 0}, {3, -1, 0, 0, 0}, {4, 0, -1, 0, 0}, {11, 0, -1, 0, 0},
      {12, 0, 0, -1, 0}, {23, 0, 0, -1, 0}, {24, 0, 0, 0, -1}, {25, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.s);
    EXPECT_EQ(slot_is_hero(c.s), c.hero);
    EXPECT_EQ(slot_is_enemy(c.s), c.enemy);
    EXPECT_EQ(slot_is_attack_sprite(c.s), c.sprite);
    EXPECT_EQ(slot_is_weapon(c.s), c.weapon);
  }
  // The sides are drawn at random, so 200 draws check the range from a hero's view and from an
  // enemy's.
  for (int n = 0; n < 200; ++n) {
    const int32_t same = random_same_side(1), other = random_other_side(1);
    EXPECT_TRUE(same >= 0 && same <= 3);
    EXPECT_TRUE(other >= 4 && other <= 11);
    const int32_t foe = random_other_side(6);
    EXPECT_TRUE(foe >= 0 && foe <= 3);
  }
}

TEST_F(Setup, EveryCombatantStartsFresh) {
  // The clock is moved off zero first, so that the 2.5 seconds at the end can only come from
  // reading it.
  sp.advance_ms(2500);
  init_battle_combatants(state);
  for (int32_t s = 0; s < COMBATANTS; ++s) {
    SCOPED_TRACE(s);
    EXPECT_EQ(state.slots[s].iteminuse, -1);
    EXPECT_EQ(state.slots[s].lastdamager, -1);
    EXPECT_EQ(state.slots[s].lasthealer, -1);
    EXPECT_EQ(state.harm[s].colour, 15);
    // The registers from poison to mute lie next to each other and all start full at 1000, both
    // current and maximum.
    for (int32_t r = CSTAT_POISON; r <= CSTAT_MUTE; ++r) {
      EXPECT_EQ(state.cstats[s].cur[r], 1000);
      EXPECT_EQ(state.cstats[s].max[r], 1000);
    }
    // Poison and regeneration start at random points below 2000, separately for every combatant.
    EXPECT_TRUE(state.poisonacc[s] >= 0 && state.poisonacc[s] < 2000);
    EXPECT_TRUE(state.regenacc[s] >= 0 && state.regenacc[s] < 2000);
  }
  EXPECT_DOUBLE_EQ(state.statustick, 2.5);
}
