// Records read from bytes laid out by hand, word by word, as the stored
// layouts give them: every field of a hero comes from its own word (the
// record keeps its fields in another order than memory does), and an attack's
// fields come from both of its lumps, texts packed low byte first.
#include <gtest/gtest.h>

#include "gamedata/attacks.h"
#include "gamedata/heroes.h"
#include "gamedata/lumps.h"
#include "tests/gamedata/lumpfixture.h"

namespace {

using FixedLayouts = LumpFixture;

// A hero record whose every word outside the texts holds 1000 + its index
// (so a field read from the wrong word shows which), with names in the texts.
std::vector<int32_t> hand_hero() {
  std::vector<int32_t> w(HERO_RECORD_WORDS, 0);
  for (int32_t i = 17; i < 301; ++i) w[static_cast<size_t>(i)] = 1000 + i;
  const char* name = "Quillon";
  w[0] = 7;
  for (int i = 0; i < 7; ++i) w[static_cast<size_t>(1 + i)] = name[i];
  const char* lists[4] = {"Ember", "", "Frostbite!", "X"};
  for (int l = 0; l < 4; ++l) {
    const size_t at = static_cast<size_t>(243 + 11 * l);
    const std::string text = lists[l];
    for (size_t k = 0; k < 11; ++k) w[at + k] = 0;
    w[at] = static_cast<int32_t>(text.size());
    for (size_t k = 0; k < text.size(); ++k) w[at + 1 + k] = static_cast<unsigned char>(text[k]);
  }
  return w;
}

TEST_F(FixedLayouts, EveryHeroFieldComesFromItsOwnWord) {
  gen[GEN_LAST_HERO] = 3;
  const std::vector<int32_t> words = hand_hero();
  write_words(lump("dt0"), 3 * 636, words);
  HeroDef hero;
  read_hero_def(hero, 3);

  EXPECT_EQ(hero.name, "Quillon");
  struct Field {
    const char* what;
    int32_t value, word;
  };
  std::vector<Field> fields = {
      {"battle picture", hero.sprite, 17},      {"battle palette", hero.sprite_pal, 18},
      {"walkabout picture", hero.walk_sprite, 19}, {"walkabout palette", hero.walk_sprite_pal, 20},
      {"default level", hero.def_level, 21},     {"default weapon", hero.def_weapon, 22},
      {"portrait", hero.portrait, 239},          {"portrait palette", hero.portrait_pal, 287},
      {"name limit", hero.max_name_len, 296},
  };
  for (int i = 0; i < 12; ++i) {
    fields.push_back({"level 0", hero.lev0[static_cast<size_t>(i)], 23 + 2 * i});
    fields.push_back({"level 99", hero.lev99[static_cast<size_t>(i)], 24 + 2 * i});
  }
  for (int l = 0; l < 4; ++l)
    for (int e = 0; e < 24; ++e) {
      const HeroSpellEntry& entry = hero.spell_lists[static_cast<size_t>(l)][static_cast<size_t>(e)];
      fields.push_back({"spell attack", entry.attack, 47 + 48 * l + 2 * e});
      fields.push_back({"spell level", entry.level, 48 + 48 * l + 2 * e});
    }
  for (int i = 0; i < 3; ++i) fields.push_back({"bits", hero.bits[static_cast<size_t>(i)], 240 + i});
  for (int i = 0; i < 4; ++i) {
    fields.push_back({"list kind", hero.list_type[static_cast<size_t>(i)], 288 + i});
    fields.push_back({"tag", hero.tags[static_cast<size_t>(i)], 292 + i});
    fields.push_back({"hand point", hero.hand_points[static_cast<size_t>(i)], 297 + i});
  }
  for (const Field& f : fields) EXPECT_EQ(f.value, 1000 + f.word) << f.what << " from word " << f.word;
  EXPECT_EQ(hero.list_name, (std::array<std::string, 4>{"Ember", "", "Frostbite!", "X"}));

  // Written back, the same words land where they came from; words 301 on
  // are not the hero's and stay 0.
  gen[GEN_LAST_HERO] = 4;
  write_hero_def(hero, 4);
  const std::vector<int32_t> back = read_words(lump("dt0"), 4 * 636, HERO_RECORD_WORDS);
  for (size_t i = 0; i < back.size(); ++i) EXPECT_EQ(back[i], words[i]) << "word " << i;
  EXPECT_EQ(fs::file_size(lump("dt0")), 5u * 636u);
}

// Names longer than their room are cut to it on reading and on writing.
TEST_F(FixedLayouts, HeroTextLengthsAreHeldToTheirRoom) {
  gen[GEN_LAST_HERO] = 0;
  std::vector<int32_t> words = hand_hero();
  words[0] = 40;  // a name length past the 16 words
  for (int i = 1; i <= 16; ++i) words[static_cast<size_t>(i)] = 'a' + i - 1;
  words[243 + 22] = 12;  // the third list name past its 10 words: word 276 is the next name's length
  write_words(lump("dt0"), 0, words);
  HeroDef hero;
  read_hero_def(hero, 0);
  EXPECT_EQ(hero.name, "abcdefghijklmnop");
  EXPECT_EQ(hero.list_name[2], "Frostbite!");
  EXPECT_EQ(hero.list_name[3], "X");
  hero.name = std::string(20, 'z');
  write_hero_def(hero, 0);
  const std::vector<int32_t> back = read_words(lump("dt0"), 0, 18);
  EXPECT_EQ(back[0], 16);
  EXPECT_EQ(back[16], 'z');
  EXPECT_EQ(back[17], 1017) << "the battle picture after the name is untouched";
}

// Words 0..39 from .dt6, words 40 on from attack.bin at its stored size; the
// battle text and the description are packed two characters a word, low
// byte first.
TEST_F(FixedLayouts, AttackFieldsFromBothLumps) {
  gen[GEN_LAST_ATTACK] = 2;
  store_record_bytes(RS_ATTACK, 122);
  std::vector<int32_t> dt6(40, 0), ext(61, 0);
  for (int i = 0; i < 20; ++i) dt6[static_cast<size_t>(i)] = 500 + i;
  dt6[20] = 0x0005;  // bits 0 and 2
  dt6[21] = 0x0100;  // bit 24
  dt6[23] = -32768;  // bit 63
  dt6[24] = 4;
  dt6[25] = 'X';  // not part of the name
  dt6[26] = 'B', dt6[27] = 'o', dt6[28] = 'l', dt6[29] = 't', dt6[30] = '!';
  dt6[36] = 536;
  dt6[37] = 5;
  dt6[38] = 'Z' | ('a' << 8);
  dt6[39] = 'p' | ('p' << 8);
  // word 40 is the caption's third word: 'y'
  ext[0] = 'y' | ('!' << 8);  // '!' is past the length
  auto extword = [&](int word, int32_t value) { ext[static_cast<size_t>(word - 40)] = value; };
  extword(57, 557);
  extword(58, 558);
  for (int i = 0; i < 6; ++i) extword(59 + i, 559 + i);
  extword(65, 0x0001);  // second set, bit 0
  extword(66, 0x0004);  // second set, bit 18
  extword(73, 3);
  extword(74, 'C' | ('u' << 8));
  extword(75, 'r' | ('e' << 8));
  for (int i = 0; i < 6; ++i) extword(93 + i, 593 + i);
  extword(99, 599);
  extword(100, 600);
  write_words(lump("dt6"), 2 * 80, dt6);
  write_words(dir / "attack.bin", 2 * 122, ext);

  AttackFields f;
  unpack_attack(f, 2);
  EXPECT_EQ(f.name, "Bolt");
  EXPECT_EQ(f.caption, "Zappy");
  EXPECT_EQ(f.description, "Cur");
  for (int i = 0; i < 8; ++i) EXPECT_EQ(f.words0_7[static_cast<size_t>(i)], 500 + i) << i;
  for (int i = 0; i < 12; ++i) EXPECT_EQ(f.words8_19[static_cast<size_t>(i)], 508 + i) << i;
  EXPECT_EQ(f.word36, 536);
  EXPECT_EQ(f.word57, 557);
  EXPECT_EQ(f.word58, 558);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(f.groups[static_cast<size_t>(i)], 559 + i) << i;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(f.item[static_cast<size_t>(i)], 593 + 2 * i) << i;
    EXPECT_EQ(f.itemcount[static_cast<size_t>(i)], 594 + 2 * i) << i;
  }
  EXPECT_EQ(f.sound, 599);
  EXPECT_EQ(f.word100, 600);
  for (int b = 0; b < 64; ++b)
    EXPECT_EQ(f.bits[static_cast<size_t>(b)], b == 0 || b == 2 || b == 24 || b == 63 ? -1 : 0) << "bit " << b;
  for (int b = 0; b < 19; ++b)
    EXPECT_EQ(f.bits2[static_cast<size_t>(b)], b == 0 || b == 18 ? -1 : 0) << "second set bit " << b;

  // The record itself: word 40 + k is word k of attack.bin's record.
  AttackRecord rec = new_attack_record();
  read_attack_words(rec, 2);
  EXPECT_EQ(attack_word(rec, 39), 'p' | ('p' << 8));
  EXPECT_EQ(attack_word(rec, 40), ext[0]);
  EXPECT_EQ(attack_word(rec, 100), 600);
  EXPECT_TRUE(attack_bit(rec, 63));
  EXPECT_FALSE(attack_bit(rec, 62));
  EXPECT_TRUE(attack_bit2(rec, 18));
  EXPECT_FALSE(attack_bit2(rec, 17));
}

}  // namespace
