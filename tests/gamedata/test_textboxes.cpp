/*
 * Checks text box records in the say lump from both sides: some tests save a box and inspect its
 * raw bytes, others write bytes by hand and load them. SetUp must store the record size and the
 * last valid numbers first, because loading and saving depend on them. The cases cover layout,
 * clamping, invalid box numbers and records shorter than the present size.
 */
#include <gtest/gtest.h>

#include "gamedata/lumps.h"
#include "gamedata/textboxes.h"
#include "tests/gamedata/lumpfixture.h"

namespace {

class TextBoxes : public LumpFixture {
 protected:
  void SetUp() override {
    LumpFixture::SetUp();
    // Later results follow from these limits: box 4 is invalid, items clamp to 99 + 1 = 100 and
    // menus to 4.
    gen[GEN_LAST_TEXTBOX] = 3;
    gen[GEN_LAST_ITEM] = 99;
    gen[GEN_LAST_FORMATION] = 50;
    gen[GEN_LAST_SHOP] = 9;
    gen[GEN_LAST_MENU] = 4;
    store_record_bytes(RS_TEXTBOX, TEXTBOX_RECORD_BYTES);
  }
  // Raw record bytes of box n.
  std::string box_bytes(int32_t n) {
    std::ifstream in(lump("say"), std::ios::binary);
    std::string all(std::istreambuf_iterator<char>(in), {});
    // Offsets use the full record size whatever size is stored, so with shorter records only box 0
    // is found correctly; the same goes for write_box_bytes. A start beyond the end of the file
    // makes substr throw.
    return all.substr(static_cast<size_t>(n) * TEXTBOX_RECORD_BYTES, TEXTBOX_RECORD_BYTES);
  }
  void write_box_bytes(int32_t n, const std::string& bytes) {
    std::vector<int32_t> words(bytes.size() / 2);
    for (size_t i = 0; i < words.size(); ++i) {
      // The casts stop a signed char from sign-extending, which would let a low byte such as 0xF4
      // overwrite the high byte with ones.
      words[i] = static_cast<uint8_t>(bytes[2 * i]) | (static_cast<uint8_t>(bytes[2 * i + 1]) << 8);
    }
    write_words(lump("say"), static_cast<int64_t>(n) * TEXTBOX_RECORD_BYTES, words);
  }
  // Writes byte by byte because the numeric block starts at the odd offset 305, which no array of
  // words could address.
  static void put_word(std::string& bytes, int32_t at, int32_t value) {
    bytes[static_cast<size_t>(at)] = static_cast<char>(value & 0xFF);
    bytes[static_cast<size_t>(at) + 1] = static_cast<char>((value >> 8) & 0xFF);
  }
};

TEST_F(TextBoxes, RoundTripAndLayout) {
  TextBox box;
  BlankTextBox(box);
  EXPECT_EQ(box.shrink, -1);
  EXPECT_EQ(box.portrait_pal, -1);
  box.text[0] = "Hello";
  // Fills the 38-byte line completely, leaving no room for a terminating zero.
  box.text[7] = std::string(38, 'z');
  box.instead_tag = -12;
  box.instead = 2;
  box.item = -5;
  box.hero_lock = 7;
  box.choice_enabled = -1;
  box.portrait_box = -1;
  box.choice = {"Yes", "No"};
  box.choice_tag = {40, -41};
  box.menu_tag = 9;
  box.menu = 3;
  box.music = 6;
  box.portrait_pos_y = -8;
  SaveTextBox(box, 1);
  const std::string raw = box_bytes(1);
  ASSERT_EQ(raw.size(), 410u);
  EXPECT_EQ(raw.substr(0, 6), std::string("Hello\0", 6));
  EXPECT_EQ(raw.substr(38 * 7, 38), std::string(38, 'z'));
  EXPECT_EQ(static_cast<uint8_t>(raw[305]), 0xF4);  // -12, from the odd byte 305
  EXPECT_EQ(static_cast<uint8_t>(raw[306]), 0xFF);
  EXPECT_EQ(raw[305 + 2 * 20], 7);                   // hero to lock, word 20 of the block
  // The two flags set above give one bit each. The 0x19 in the next test adds 0x08, which is
  // restore_music.
  EXPECT_EQ(raw[348], 0x11);
  EXPECT_EQ(raw.substr(349, 4), std::string("Yes\0", 4));
  EXPECT_EQ(raw[364], 40);
  EXPECT_EQ(raw.substr(367, 3), std::string("No\0", 3));
  EXPECT_EQ(raw[398], 3);
  EXPECT_EQ(raw[396], 6);
  EXPECT_EQ(static_cast<uint8_t>(raw[408]), 0xF8);
  TextBox back;
  LoadTextBox(back, 1);
  EXPECT_EQ(back, box);
  // Saved again, the record is byte for byte the same.
  SaveTextBox(back, 1);
  EXPECT_EQ(box_bytes(1), raw);
}

TEST_F(TextBoxes, ClampsAndFlags) {
  std::string raw(410, '\0');
  put_word(raw, 305 + 2 * 18, 500);    // item beyond the last item + 1
  put_word(raw, 305 + 2 * 14, -32768);  // money
  put_word(raw, 305 + 2 * 0, 4000);    // a condition
  put_word(raw, 305 + 2 * 16, 250);    // door
  put_word(raw, 398, 30);              // menu past the last menu
  raw[348] = 0x19;
  write_box_bytes(2, raw);
  TextBox box;
  LoadTextBox(box, 2);
  EXPECT_EQ(box.item, 100);
  EXPECT_EQ(box.money, -32000);
  EXPECT_EQ(box.instead_tag, 999);
  EXPECT_EQ(box.door, 199);
  EXPECT_EQ(box.menu, 4);
  EXPECT_EQ(box.choice_enabled, -1);
  EXPECT_EQ(box.restore_music, -1);
  EXPECT_EQ(box.portrait_box, -1);
  EXPECT_EQ(box.no_box, 0);
  EXPECT_EQ(box.opaque, 0);
  // Item numbers clamp on both sides, so -500 stops at -100 just as 500 stopped at 100.
  put_word(raw, 305 + 2 * 18, -500);
  write_box_bytes(2, raw);
  LoadTextBox(box, 2);
  EXPECT_EQ(box.item, -100);
}

TEST_F(TextBoxes, InvalidNumbersShowBoxZero) {
  TextBox zero;
  BlankTextBox(zero);
  zero.text[0] = "box zero";
  SaveTextBox(zero, 0);
  TextBox box;
  LoadTextBox(box, 4);
  EXPECT_TRUE(logged("LoadTextBox: invalid record: 4"));
  EXPECT_EQ(box.text[0], "box zero");
  LoadTextBox(box, -3);
  EXPECT_EQ(box.text[0], "box zero");
  SaveTextBox(zero, 4);
  EXPECT_TRUE(logged("SaveTextBox: invalid record: 4"));
  // Still one record long, so the refused save of box 4 did not extend the lump.
  EXPECT_EQ(fs::file_size(lump("say")), 410u);
}

TEST_F(TextBoxes, OldShortRecordsStayWithinTheirBox) {
  // A game whose boxes are stored at 400 bytes: box 1 is bytes 400..799.
  store_record_bytes(RS_TEXTBOX, 400);
  std::string two(800, '\0');
  two[400] = 'A';
  // Nonzero letters throughout box 0 make its text lines full. The loop stops at byte 399 and so
  // spares the 'A' that marks box 1.
  for (int32_t b = 0; b < 400; ++b) two[static_cast<size_t>(b)] = static_cast<char>('a' + b % 7);
  write_box_bytes(0, two);
  TextBox box;
  LoadTextBox(box, 0);
  EXPECT_EQ(box.portrait_type, 0);  // bytes 400, 401 belong to box 1
  EXPECT_EQ(box.text[0].size(), 38u);
  // This field would lie at bytes 400 and 401, beyond a 400-byte record. Saving has to drop it, or
  // the 3 would replace the 'A' of box 1.
  box.portrait_type = 3;
  SaveTextBox(box, 0);
  std::ifstream in(lump("say"), std::ios::binary);
  const std::string after(std::istreambuf_iterator<char>(in), {});
  ASSERT_EQ(after.size(), 800u);
  EXPECT_EQ(after[400], 'A');
  EXPECT_EQ(after.substr(0, 38), two.substr(0, 38));
}

}  // namespace
