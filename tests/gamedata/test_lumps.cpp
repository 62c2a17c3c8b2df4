// Lump names, record sizes (binsize.bin), growing a lump, fix bits.
#include "gamedata/lumps.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/files.h"
#include "gamefolder.h"
#include "tests/harness/logcheck.h"

namespace {

using LumpsTest = GameFolderTest;

TEST_F(LumpsTest, RecordSizesComeFromBinsizeOrTheDefaults) {
  struct Case {
    int32_t id, stored;
  };
  // binsize.bin of 4 bytes: ids 0 and 1 from the file, the rest default.
  put(game("binsize.bin"), hex("7a00 4000"));
  const std::vector<Case> cases = {{0, 122}, {1, 64}, {2, 0}, {3, 0}, {4, 40}, {5, 0}, {6, 0}, {7, 0}, {8, 400},
                                   {9, 0},   {-1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(record_bytes_stored(c.id), c.stored);
  }
  EXPECT_EQ(record_words_alloc(RS_TEXTBOX), 205);  // the larger of 410 now and 400 stored
  EXPECT_EQ(record_words_alloc(RS_MAPHEADER), 25);
  EXPECT_EQ(record_bytes_now(-3), 0);
  EXPECT_EQ(record_bytes_default(9), 0);
}

TEST_F(LumpsTest, MissingBinsizeGivesDefaultsAndBadSizesFallBackToTheCurrentSize) {
  EXPECT_EQ(record_bytes_stored(RS_TEXTBOX), 400);
  EXPECT_EQ(record_bytes_stored(RS_ATTACK), 0);
  forget_record_sizes();
  // A stored 0 or a negative size cannot place a record: the current size is used.
  put(game("binsize.bin"), hex("0000 ffff"));
  EXPECT_EQ(record_bytes_stored(RS_ATTACK), 122);
  EXPECT_EQ(record_bytes_stored(RS_SHOPSTOCK), 84);
}

TEST_F(LumpsTest, RecordSizesAreCachedUntilForgottenOrStored) {
  put(game("binsize.bin"), hex("7a00"));
  EXPECT_EQ(record_bytes_stored(RS_ATTACK), 122);
  put(game("binsize.bin"), hex("1000"));
  EXPECT_EQ(record_bytes_stored(RS_ATTACK), 122) << "reread from disk";
  forget_record_sizes();
  EXPECT_EQ(record_bytes_stored(RS_ATTACK), 16);

  // Storing past the end of a short file: the ids between keep their defaults.
  store_record_bytes(RS_TEXTBOX, 410);
  EXPECT_EQ(get(game("binsize.bin")), hex("1000 4000 0000 0000 2800 0000 0000 0000 9a01"));
  EXPECT_EQ(record_bytes_stored(RS_TEXTBOX), 410);
  EXPECT_EQ(record_bytes_stored(RS_SHOPSTOCK), 64);
  EXPECT_EQ(record_bytes_stored(RS_MAPHEADER), 40);

  // Another game's folder is not answered from this one's cache.
  fs::create_directories(root / "other");
  workfolder = root / "other";
  EXPECT_EQ(record_bytes_stored(RS_TEXTBOX), 400);
}

TEST_F(LumpsTest, StoreOnAMissingFileCreatesIt) {
  size_t mark = debuglog_mark();
  store_record_bytes(RS_SHOPSTOCK, 84);
  EXPECT_EQ(get(game("binsize.bin")), hex("0000 5400"));
  store_record_bytes(-1, 5);
  EXPECT_TRUE(logged_containing_since(mark, "store_record_bytes: record size id -1 out of range"));
  EXPECT_EQ(get(game("binsize.bin")), hex("0000 5400"));
}

std::string say_records(int count, int size) {
  std::string bytes;
  for (int r = 0; r < count; ++r)
    for (int b = 0; b < size; ++b) bytes += static_cast<char>((r * 7 + b) % 251 + 1);
  return bytes;
}

TEST_F(LumpsTest, GrowingTheTextBoxLumpPadsEveryRecordWithZeros) {
  std::vector<std::string> notes;
  static std::vector<std::string>* seen;
  seen = &notes;
  set_upgrade_note_hook([](std::string_view text) { seen->emplace_back(text); });
  put(game("fixture.say"), say_records(3, 400));
  size_t before = files_in_game();

  grow_lump_records(game("fixture.say"), RS_TEXTBOX);
  set_upgrade_note_hook(nullptr);

  std::string grown = get(game("fixture.say"));
  std::string old = say_records(3, 400);
  ASSERT_EQ(grown.size(), 3u * 410u);
  for (int r = 0; r < 3; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(grown.substr(static_cast<size_t>(r) * 410, 400), old.substr(static_cast<size_t>(r) * 400, 400));
    EXPECT_EQ(grown.substr(static_cast<size_t>(r) * 410 + 400, 10), std::string(10, '\0'));
  }
  EXPECT_EQ(get(game("binsize.bin")).substr(16, 2), hex("9a01"));
  EXPECT_EQ(record_bytes_stored(RS_TEXTBOX), 410);
  EXPECT_EQ(notes, std::vector<std::string>{"fixture.say record size = 410"});
  // The rewrite went through a file beside the lump, which is gone again.
  EXPECT_EQ(files_in_game(), before + 1) << "only binsize.bin is new";

  // At the current size, growing again changes nothing.
  grow_lump_records(game("fixture.say"), RS_TEXTBOX);
  EXPECT_EQ(get(game("fixture.say")), grown);
}

TEST_F(LumpsTest, GrowingKeepsAShortLastRecord) {
  // 2.5 records of 400 bytes: the half record is kept, padded to 410.
  std::string old = say_records(3, 400).substr(0, 1000);
  put(game("fixture.say"), old);
  grow_lump_records(game("fixture.say"), RS_TEXTBOX);
  std::string grown = get(game("fixture.say"));
  ASSERT_EQ(grown.size(), 3u * 410u);
  EXPECT_EQ(grown.substr(820, 200), old.substr(800, 200));
  EXPECT_EQ(grown.substr(1020), std::string(210, '\0')) << "no bytes of the previous record leak in";
}

TEST_F(LumpsTest, GrowingMissingEmptyAndNewerLumps) {
  // No size stored and no default: only the size is recorded.
  put(game("attack.bin"), std::string(100, 'x'));
  grow_lump_records(game("attack.bin"), RS_ATTACK);
  EXPECT_EQ(get(game("attack.bin")), std::string(100, 'x'));
  EXPECT_EQ(get(game("binsize.bin")), hex("7a00"));

  // Missing lump: none appears; the size is stored.
  grow_lump_records(game("fixture.say"), RS_TEXTBOX);
  EXPECT_FALSE(fs::exists(game("fixture.say")));
  EXPECT_EQ(record_bytes_stored(RS_TEXTBOX), 410);

  // Empty lump: no records, none left behind.
  put(game("fixture.map"), "");
  grow_lump_records(game("fixture.map"), RS_MAPHEADER);
  EXPECT_FALSE(fs::exists(game("fixture.map")));
  EXPECT_EQ(record_bytes_stored(RS_MAPHEADER), 50);

  // A newer editor's larger record: left alone, and the buffers follow it.
  store_record_bytes(RS_UICOLORS, 200);
  put(game("uicolors.bin"), std::string(400, 'u'));
  grow_lump_records(game("uicolors.bin"), RS_UICOLORS);
  EXPECT_EQ(get(game("uicolors.bin")), std::string(400, 'u'));
  EXPECT_EQ(record_words_alloc(RS_UICOLORS), 100);
  EXPECT_EQ(record_bytes_stored(RS_UICOLORS), 200);
}

TEST_F(LumpsTest, LumpNames) {
  struct Case {
    int32_t map;
    char letter;
    fs::path expected;
  };
  const std::vector<Case> cases = {
      {7, 't', game("fixture.t07")}, {0, 'p', game("fixture.p00")}, {99, 'l', game("fixture.l99")},
      {100, 't', game("100.t")},     {123, 'd', game("123.d")}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected.string());
    EXPECT_EQ(map_lump_path(c.map, c.letter), c.expected);
  }
  size_t mark = debuglog_mark();
  EXPECT_EQ(map_lump_path(-1, 't'), fs::path());
  EXPECT_TRUE(logged_containing_since(mark, "map_lump_path: map -1"));

  // Names inside the game folder are found whatever their case.
  put(game("FIXTURE.T05"), "x");
  put(game("BinSize.BIN"), hex("7a00"));
  put(game("FIXTURE.GEN"), "g");
  EXPECT_EQ(map_lump_path(5, 't'), game("FIXTURE.T05"));
  EXPECT_EQ(work_lump("binsize.bin"), game("BinSize.BIN"));
  EXPECT_EQ(game_lump("gen"), game("FIXTURE.GEN"));
  EXPECT_EQ(record_bytes_stored(RS_ATTACK), 122);
  EXPECT_EQ(temp_file("dt1.tmp"), root / "temp" / "dt1.tmp");
}

TEST_F(LumpsTest, FixBits) {
  EXPECT_EQ(fixbit_done(3), 0);
  mark_fixbit(3, 1);
  EXPECT_EQ(fixbit_done(3), 1);
  EXPECT_EQ(get(game("fixbits.bin")), hex("0800"));
  mark_fixbit(15, 1);
  mark_fixbit(3, 0);
  EXPECT_EQ(get(game("fixbits.bin")), hex("0080"));
  EXPECT_EQ(fixbit_done(15), 1);
  EXPECT_EQ(fixbit_done(3), 0);

  size_t mark = debuglog_mark();
  mark_fixbit(16, 1);
  EXPECT_EQ(fixbit_done(-1), 0);
  EXPECT_TRUE(logged_containing_since(mark, "mark_fixbit: fix 16 out of range"));
  EXPECT_TRUE(logged_containing_since(mark, "fixbit_done: fix -1 out of range"));
  EXPECT_EQ(get(game("fixbits.bin")), hex("0080"));

  // A short file holds no fixes.
  put(game("fixbits.bin"), hex("ff"));
  EXPECT_EQ(fixbit_done(0), 0);
}

TEST_F(LumpsTest, ByteHelpersStayInsideTheirBytes) {
  std::string bytes = hex("ff7f 0080 01");
  EXPECT_EQ(lump_word(bytes, 0), 32767);
  EXPECT_EQ(lump_word(bytes, 2), -32768);
  EXPECT_EQ(lump_word(bytes, 4), 0) << "half a word past the end";
  EXPECT_EQ(lump_word(bytes, -2), 0);
  put_lump_word(bytes, 7, -2);
  EXPECT_EQ(bytes, hex("ff7f 0080 0100 00fe ff"));

  std::string read;
  EXPECT_FALSE(read_lump_range(game("missing"), 0, 10, read));
  put(game("short"), "abc");
  EXPECT_TRUE(read_lump_range(game("short"), 1, 10, read));
  EXPECT_EQ(read, "bc");
  EXPECT_TRUE(read_lump_range(game("short"), 99, 10, read));
  EXPECT_EQ(read, "");
  EXPECT_EQ(lump_length(game("short")), 3);
  EXPECT_EQ(lump_length(game("missing")), -1);
}

}  // namespace
