/*
 * Stores hero, item, enemy and attack records with the game's own writers and reads them back two
 * ways: as raw 16-bit words from the lump and through the matching reader. The raw check matters
 * because a writer and reader that share the same wrong layout would still round-trip. Tests first
 * set what placement depends on: the last valid number in gen for heroes and items, the stored
 * record size for attacks. Read targets are often filled with junk beforehand, so a reader that
 * leaves old contents behind is caught.
 */
#include <gtest/gtest.h>

#include "gamedata/attacks.h"
#include "gamedata/enemies.h"
#include "gamedata/heroes.h"
#include "gamedata/items.h"
#include "gamedata/lumps.h"
#include "tests/gamedata/lumpfixture.h"

namespace {

using Records = LumpFixture;

HeroDef sample_hero() {
  HeroDef hero;
  hero.name = "Rosalind";
  hero.sprite = 1;
  hero.sprite_pal = 2;
  hero.walk_sprite = 3;
  hero.walk_sprite_pal = 4;
  hero.portrait = 5;
  hero.portrait_pal = 6;
  hero.def_level = -1;
  hero.def_weapon = 7;
  // The two levels interleave in the record: stat i lands at words 23 + 2i and 24 + 2i, so stat 11
  // puts 111 at word 45 and -211 at word 46.
  for (int32_t i = 0; i < HERO_STATS; ++i) {
    hero.lev0[i] = 100 + i;
    hero.lev99[i] = -200 - i;
  }
  hero.spell_lists[0][0] = {5, 3};
  // First and last spell slots. Each slot takes two words from word 47 on, so list 3 slot 23 is
  // slot 95 overall and starts at 47 + 190 = 237.
  hero.spell_lists[3][23] = {9, 1};
  hero.bits = {0x1234, -1, 8};
  // Each name takes 11 words, a length and ten characters, so the lengths sit at words 243, 254,
  // 265 and 276. The last name fills its slot completely.
  hero.list_name = {"Fire", "", "Ice", "Tenletters"};
  hero.list_type = {0, 1, 2, 3};
  hero.tags = {10, 11, 12, 13};
  hero.max_name_len = 9;
  hero.hand_points = {24, 0, -20, 0};
  return hero;
}

TEST_F(Records, HeroRoundTripAndLayout) {
  // The last hero number is inclusive, so record 2 may be written and read.
  gen[GEN_LAST_HERO] = 2;
  const HeroDef hero = sample_hero();
  write_hero_def(hero, 2);
  const auto w = read_words(lump("dt0"), 2 * HERO_RECORD_BYTES, HERO_RECORD_WORDS);
  struct Case { int word; int32_t value; };
  const Case cases[] = {
      {0, 8},   {1, 'R'},   {8, 'd'},   {17, 1},   {18, 2},   {19, 3},   {20, 4},   {21, -1},  {22, 7},
      {23, 100}, {24, -200}, {45, 111}, {46, -211}, {47, 5},   {48, 3},   {237, 9},  {238, 1},  {239, 5},
      {240, 0x1234}, {241, -1}, {243, 4}, {244, 'F'}, {254, 0}, {265, 3}, {266, 'I'}, {276, 10}, {287, 6}, {288, 0}, {291, 3},
      {292, 10}, {295, 13}, {296, 9},   {297, 24}, {299, -20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(w[c.word], c.value);
  }
  HeroDef back;
  read_hero_def(back, 2);
  EXPECT_EQ(back, hero);

  // A spell entry (5, 3) is attack 4 learned from level 2.
  EXPECT_EQ(back.spell_lists[0][0].attack - 1, 4);
  EXPECT_EQ(back.spell_lists[0][0].level - 1, 2);
}

TEST_F(Records, HeroNumbersOutsideTheGameAreRefused) {
  gen[GEN_LAST_HERO] = 0;
  write_hero_def(sample_hero(), 0);
  for (int32_t h : {-1, 1}) {
    SCOPED_TRACE(h);
    HeroDef hero = sample_hero();
    read_hero_def(hero, h);
    EXPECT_EQ(hero, HeroDef{});
    EXPECT_TRUE(logged("DeSerHeroDef: fail on record:" + std::to_string(h)));
  }
  // A record cut short by the end of the lump reads its missing words as 0.
  fs::resize_file(lump("dt0"), 40);
  // 40 bytes hold words 0 to 19, which covers the name but not the weapon at word 22. The sample's
  // weapon 7 must therefore turn into 0 and not survive the read.
  HeroDef cut = sample_hero();
  read_hero_def(cut, 0);
  EXPECT_EQ(cut.name, "Rosalind");
  EXPECT_EQ(cut.def_weapon, 0);
}

TEST_F(Records, ItemRoundTripRangeAndCleared) {
  gen[GEN_LAST_ITEM] = 3;
  ItemRecord rec{};
  rec[0] = 4;
  rec[1] = 'B';
  rec[48] = 12;
  rec[77] = 600;
  write_item_words(rec, 3);
  const auto w = read_words(lump("itm"), 3 * 200, 100);
  EXPECT_EQ(w[0], 4);
  EXPECT_EQ(w[1], 'B');
  EXPECT_EQ(w[48], 12);
  EXPECT_EQ(w[77], 600);
  ItemRecord back;
  back.fill(55);
  loaditemdata(back, 3);
  EXPECT_EQ(back, rec);

  // The numbers just past either end of 0 to 3. The record must come back zeroed, not still full
  // of 55s.
  for (int32_t i : {4, -1}) {
    SCOPED_TRACE(i);
    back.fill(55);
    loaditemdata(back, i);
    EXPECT_EQ(back, ItemRecord{});
    EXPECT_TRUE(logged("loaditemdata:" + std::to_string(i) + " out of range"));
  }
  back.fill(55);
  loaditemdata(back, 1);  // in range, before the written record: all zero, nothing kept
  EXPECT_EQ(back, ItemRecord{});
}

TEST_F(Records, EnemyLumpAndWorkingCopy) {
  EnemyRecord rec{};
  rec[ENEMYW_NAME] = 3;
  rec[1] = 'O';
  rec[ENEMYW_PICTURE] = 21;
  rec[ENEMYW_SIZE] = 2;
  rec[159] = -7;
  write_enemy_words(rec, 1, 0);
  // The copy differs only in the picture, so mixing up the lump (last argument 0) and dt1.tmp
  // (last argument 1) shows at word 53.
  EnemyRecord copy = rec;
  copy[ENEMYW_PICTURE] = 99;
  write_enemy_words(copy, 1, 1);
  EXPECT_EQ(read_words(lump("dt1"), 320, 160)[53], 21);
  EXPECT_EQ(read_words(dir / "dt1.tmp", 320, 160)[53], 99);
  EnemyRecord back;
  read_enemy_words(back, 1, 0);
  EXPECT_EQ(back, rec);
  read_enemy_words(back, 1, 1);
  EXPECT_EQ(back, copy);
  read_enemy_words(back, -1, 0);
  EXPECT_EQ(back, EnemyRecord{});
}

TEST_F(Records, AttackSpansBothLumpsAtTheStoredSize) {
  // No size table: attack.bin counts as 0 bytes a record and words 40 on stay 0.
  write_words(dir / "attack.bin", 0, std::vector<int32_t>(200, 5));
  AttackRecord none;
  read_attack_words(none, 0);
  EXPECT_EQ(none, AttackRecord(none.size(), 0));

  // The size must be stored before writing, since it places the records in attack.bin.
  store_record_bytes(RS_ATTACK, record_bytes_now(RS_ATTACK));
  AttackRecord rec = new_attack_record();
  ASSERT_GE(rec.size(), 101u);
  rec[ATKW_PICTURE] = 4;
  rec[ATKW_NAME_LEN] = 2;
  rec[ATKW_NAME] = 'H';
  // Words 39 and 40 straddle the split: 39 is the last word of the 80-byte dt6 record, 40 the
  // first of the attack.bin part.
  rec[39] = 77;
  rec[40] = 88;
  rec[ATKW_SOUND] = 6;
  rec[100] = -3;
  write_attack_words(rec, 2);
  EXPECT_EQ(read_words(lump("dt6"), 160, 40)[39], 77);
  const int32_t n = record_bytes_now(RS_ATTACK) / 2;
  const auto tail = read_words(dir / "attack.bin", 2 * 2 * n, static_cast<size_t>(n));
  EXPECT_EQ(tail[0], 88);
  EXPECT_EQ(tail[59], 6);
  EXPECT_EQ(tail[60], -3);
  // Deliberately the wrong length: the reader has to resize the buffer itself.
  AttackRecord back(3, 1);
  read_attack_words(back, 2);
  EXPECT_EQ(back, rec);

  // A game with larger attack records: the buffer grows to hold them.
  store_record_bytes(RS_ATTACK, 300);
  write_words(dir / "attack.bin", 2 * 300, std::vector<int32_t>(150, 9));
  read_attack_words(back, 2);
  ASSERT_EQ(back.size(), 40u + 150u);
  EXPECT_EQ(back[40 + 149], 9);
  EXPECT_EQ(back[ATKW_PICTURE], 4);
  // A bad number zeroes the words but keeps the buffer at the stored record size, 40 + 150.
  read_attack_words(back, -2);
  EXPECT_EQ(back, AttackRecord(190, 0));
}

TEST_F(Records, UnpackedAttackFields) {
  store_record_bytes(RS_ATTACK, record_bytes_now(RS_ATTACK));
  AttackRecord rec = new_attack_record();
  rec[ATKW_NAME_LEN] = 3;
  rec[ATKW_NAME] = 'Z';
  rec[ATKW_NAME + 1] = 'a';
  rec[ATKW_NAME + 2] = 'p';
  rec[ATKW_CAPTION_LEN] = 3;
  // Caption characters are packed two to a word, low byte first, while the name above uses a whole
  // word for each character.
  rec[38] = 'H' | ('i' << 8);
  rec[39] = '!';
  rec[ATKW_BITS] = 0x8001;   // bits 0 and 15
  // Bit numbers run on through the words: word 3, bit 15 is 3 * 16 + 15 = 63.
  rec[ATKW_BITS + 3] = 0x8000;  // bit 63
  rec[ATKW_BITS2 + 1] = 0x4;    // second-set bit 18
  // Items and counts alternate, so pair 2 is at offsets 4 and 5.
  rec[ATKW_ITEMS + 4] = 12;
  rec[ATKW_ITEMS + 5] = -2;
  rec[58] = 5;
  rec[100] = 6;
  write_attack_words(rec, 1);
  AttackFields fields;
  unpack_attack(fields, 1);
  EXPECT_EQ(fields.name, "Zap");
  EXPECT_EQ(fields.caption, "Hi!");
  // A set bit unpacks to -1, not 1, so callers must not compare it with 1.
  EXPECT_EQ(fields.bits[0], -1);
  EXPECT_EQ(fields.bits[1], 0);
  EXPECT_EQ(fields.bits[15], -1);
  EXPECT_EQ(fields.bits[63], -1);
  EXPECT_EQ(fields.bits2[18], -1);
  EXPECT_EQ(fields.item[2], 12);
  EXPECT_EQ(fields.itemcount[2], -2);
  EXPECT_EQ(fields.word58, 5);
  EXPECT_EQ(fields.word100, 6);
}

}  // namespace
