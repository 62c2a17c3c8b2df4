// What the upgrade does to the attacks of old games, bit by bit: the
// version step that clears the bits the old editors left undefined (word 18
// keeps whether bit 60 was set), and the fix that gives old stun attacks
// target disabling.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/fonts.h"
#include "gamedata/gen.h"
#include "gamedata/lumps.h"
#include "gamedata/upgrade.h"
#include "tests/gamedata/gamefolder.h"
#include "tests/harness/scripted_platform.h"
#include "tools/fixture/fixture.h"

namespace {

int32_t word_at(const std::string& bytes, size_t byteoffset) {
  if (byteoffset + 2 > bytes.size()) return 0;
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint8_t>(bytes[byteoffset]) |
                                                    (static_cast<uint8_t>(bytes[byteoffset + 1]) << 8)));
}

class UpgradeAttacks : public GameFolderTest {
 protected:
  void SetUp() override {
    GameFolderTest::SetUp();
    sp.install();
    desc = fixture::default_game();
    set_upgrade_hooks(UpgradeHooks{root / "program", ".test", nullptr});
  }
  void TearDown() override {
    sp.uninstall();
    GameFolderTest::TearDown();
  }
  void build_and_upgrade() {
    std::string error;
    ASSERT_TRUE(fixture::write_game_folder(desc, root / "game", error)) << error;
    forget_record_sizes();
    std::fill(std::begin(gen), std::end(gen), 0);
    ASSERT_TRUE(read_general_data_lump(game_lump("gen")));
    font.fill(7);
    forget_record_sizes();
    upgrade_game_data(font);
  }
  // Word w (0..100) of attack a as the upgrade left it.
  int32_t attack_word_after(int a, int w) const {
    if (w < 40) return word_at(get(game("fixture.dt6")), 80 * static_cast<size_t>(a) + 2 * static_cast<size_t>(w));
    return word_at(get(game("attack.bin")), 122 * static_cast<size_t>(a) + 2 * static_cast<size_t>(w - 40));
  }

  ScriptedPlatform sp;
  fixture::GameSpec desc;
  std::array<int32_t, FONT_DATA_WORDS> font{};
};

// A game of format version 3: bits 2, 21..58 and 60..63 of the first bit set
// are cleared, every other bit and word stays; word 18 becomes 1 when bit 60
// was set and 0 otherwise. The attacks past gen(34) are left alone.
TEST_F(UpgradeAttacks, TheVersionStepClearsTheUndefinedBits) {
  struct Case {
    const char* what;
    int32_t word18;
    std::array<int32_t, 4> bits;  // words 20..23 before
    std::array<int32_t, 4> after;
    int32_t word18after;
  };
  const Case cases[] = {
      {"every bit", 7, {-1, -1, -1, -1}, {-5, 0x001F, 0, 0x0800}, 1},
      {"bit 59 alone stays", 7, {0, 0, 0, 0x0800}, {0, 0, 0, 0x0800}, 0},
      {"bit 60 alone", 0, {0, 0, 0, 0x1000}, {0, 0, 0, 0}, 1},
      {"bits 58 and 61..63", 3, {0, 0, 0, static_cast<int32_t>(0xE400 - 0x10000)}, {0, 0, 0, 0}, 0},
      {"bits 1..3", 0, {0x000E, 0, 0, 0}, {0x000A, 0, 0, 0}, 0},
      {"bits 15..22", 0, {static_cast<int32_t>(0x8000 - 0x10000), 0x007F, 0, 0}, {-32768, 0x001F, 0, 0}, 0},
      {"bits 47 and 48", 0, {0, 0, static_cast<int32_t>(0x8000 - 0x10000), 0x0001}, {0, 0, 0, 0}, 0},
      {"no bits", 1, {0, 0, 0, 0}, {0, 0, 0, 0}, 0},
  };
  desc.attacks.clear();
  for (const Case& c : cases) {
    fixture::WordRecord attack(101, 0);
    for (int w = 0; w < 101; ++w) attack[static_cast<size_t>(w)] = 300 + w;
    attack[18] = c.word18;
    for (int i = 0; i < 4; ++i) attack[static_cast<size_t>(20 + i)] = c.bits[static_cast<size_t>(i)];
    desc.attacks.push_back(attack);
  }
  // One more past the last attack the game counts: untouched.
  desc.attacks.push_back(desc.attacks.front());
  desc.gen_words[GEN_FORMAT_VERSION] = 3;
  desc.gen_words[GEN_LAST_ATTACK] = static_cast<int>(std::size(cases)) - 1;
  // A game this old keeps its sprite palettes in the old form.
  fixture::Bytes pal;
  for (int w = 1; w <= 8; ++w) pal.append_word(w);
  desc.raw_lumps.push_back({"fixture.pal", fixture::memory_image(pal.data)});
  build_and_upgrade();
  ASSERT_EQ(gen[GEN_FORMAT_VERSION], 7);

  for (size_t a = 0; a < std::size(cases); ++a) {
    const Case& c = cases[a];
    SCOPED_TRACE(c.what);
    EXPECT_EQ(attack_word_after(static_cast<int>(a), 18), c.word18after);
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(attack_word_after(static_cast<int>(a), 20 + i), c.after[static_cast<size_t>(i)]) << "word " << 20 + i;
    for (int w = 0; w < 101; ++w) {
      if (w == 18 || (w >= 20 && w <= 23)) continue;
      ASSERT_EQ(attack_word_after(static_cast<int>(a), w), 300 + w) << "word " << w;
    }
  }
  const int past = static_cast<int>(std::size(cases));
  EXPECT_EQ(attack_word_after(past, 18), 7);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(attack_word_after(past, 20 + i), -1);
}

// The stun fix: an attack whose word 18 is 14 and whose first bit is clear
// gets bit 12 of the second bit set (added to the bits it has) when word 5
// is neither 5 nor 6 or word 11 is negative. It runs once.
TEST_F(UpgradeAttacks, OldStunAttacksGetTargetDisabling) {
  struct Case {
    const char* what;
    int32_t word18, word5, word11, word20, word65;
    int32_t after;
  };
  const Case cases[] = {
      {"a plain stun attack", 14, 3, 0, 0, 0, 0x1000},
      {"formula 5", 14, 5, 0, 0, 0, 0},
      {"formula 6", 14, 6, 0, 0, 0, 0},
      {"formula 6, negative word 11", 14, 6, -1, 0, 0, 0x1000},
      {"formula 5, negative word 11, bits kept", 14, 5, -5, 0, 0x0003, 0x1003},
      {"bit 1 set, bit 0 clear", 14, 0, 0, 0x0002, 0, 0x1000},
      {"bit 0 set", 14, 3, -1, 0x0001, 0, 0},
      {"word 18 is 13", 13, 3, -1, 0, 0, 0},
      {"word 18 is 15", 15, 3, -1, 0, 0, 0},
      {"already set", 14, 4, 2, 0, 0x1000, 0x1000},
  };
  desc.attacks.clear();
  for (const Case& c : cases) {
    fixture::WordRecord attack(101, 0);
    attack[18] = c.word18;
    attack[5] = c.word5;
    attack[11] = c.word11;
    attack[20] = c.word20;
    attack[65] = c.word65;
    attack[66] = 0x0040;  // the second set's next word
    desc.attacks.push_back(attack);
  }
  desc.attacks.push_back(desc.attacks.front());
  desc.gen_words[GEN_LAST_ATTACK] = static_cast<int>(std::size(cases)) - 1;
  desc.fixbits = 0x0FFF & ~(1 << 2);
  build_and_upgrade();
  for (size_t a = 0; a < std::size(cases); ++a) {
    SCOPED_TRACE(cases[a].what);
    EXPECT_EQ(attack_word_after(static_cast<int>(a), 65), cases[a].after);
    EXPECT_EQ(attack_word_after(static_cast<int>(a), 66), 0x0040);
    EXPECT_EQ(attack_word_after(static_cast<int>(a), 18), cases[a].word18);
  }
  EXPECT_EQ(attack_word_after(static_cast<int>(std::size(cases)), 65), 0) << "past the last attack";
  EXPECT_EQ(word_at(get(game("fixbits.bin")), 0), 0x0FFF);

  // Marked done, the fix does not run again on an attack that now qualifies.
  std::string ext = get(game("attack.bin"));
  ext[2 * 25] = 0;
  ext[2 * 25 + 1] = 0;
  put(game("attack.bin"), ext);
  std::fill(std::begin(gen), std::end(gen), 0);
  ASSERT_TRUE(read_general_data_lump(game_lump("gen")));
  forget_record_sizes();
  upgrade_game_data(font);
  EXPECT_EQ(attack_word_after(0, 65), 0);
}

}  // namespace
