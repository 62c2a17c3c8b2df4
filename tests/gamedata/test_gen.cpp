// General data, the map header and the inventory size.
#include "gamedata/gen.h"

#include <gtest/gtest.h>

#include <vector>

#include "gamedata/lumps.h"
#include "gamefolder.h"
#include "tests/harness/logcheck.h"

namespace {

using GenTest = GameFolderTest;

TEST(Gen, InventoryLastSlot) {
  struct Case {
    int32_t size, last;
  };
  // The expected values follow whole rows of three slots: size 598 gives 599 / 3 = 199 rows, or
  // 597 slots, so the last is 596. Size 0 means the full 600 slots, larger sizes are held to 599,
  // and 1 or a negative size still leaves one row, ending at slot 2.
  const std::vector<Case> cases = {{0, 599}, {1, 2},    {5, 5},    {8, 8},   {9, 8},    {2, 2},
                                   {-1, 2},  {-7, 2},   {600, 599}, {32767, 599}, {598, 596}, {599, 599}};
  // gen is shared by the tests, so the old size is put back at the end.
  int32_t saved = gen[GEN_INVENTORY_SIZE];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    gen[GEN_INVENTORY_SIZE] = c.size;
    EXPECT_EQ(inventory_last_slot(), c.last);
  }
  gen[GEN_INVENTORY_SIZE] = saved;
}

TEST(Gen, WordNamesMatchTheirIndices) {
  // The words that other code reaches only through these names.
  struct Case {
    int32_t name, index;
  };
  // These numbers are positions in stored game data. A renumbered name would still compile but
  // would read or write another word.
  const std::vector<Case> gencases = {
      {GEN_NEWGAME_SCRIPT, 41}, {GEN_SUSPEND, 44},       {GEN_CAMERA_MODE, 45},  {GEN_PLAY_SECONDS, 54},
      {GEN_LOADGAME_SCRIPT, 57}, {GEN_STAT_CAP_LAST, 76}, {GEN_INVENTORY_SIZE, 85}, {GEN_FORMAT_VERSION, 95},
      {GEN_OPTION_BITS, 101},   {GEN_START_MAP, 104},    {GEN_SOUND_TEXTBOX, 176}, {GEN_SHOP_SOUND_SALE_REFUSED, 185}};
  for (const Case& c : gencases) EXPECT_EQ(c.name, c.index);
  const std::vector<Case> mapcases = {{GMAP_MUSIC, 1},          {GMAP_EDGE_TILE, 6},   {GMAP_AFTERBATTLE_SCRIPT, 12},
                                      {GMAP_ONKEY_SCRIPT, 15},  {GMAP_TILE_STATE_MODE, 18}, {GMAP_ORIGIN_Y, 21},
                                      {GMAP_LAYER2_TILESET, 24}};
  for (const Case& c : mapcases) EXPECT_EQ(c.name, c.index);
  // A bit number within gen[GEN_SUSPEND], as genbit takes it, not a word index.
  EXPECT_EQ(SUSPEND_MAP_MUSIC, 9);
  EXPECT_EQ(OPT_SKIP_LOAD_MENU, 12);
}

TEST_F(GenTest, GeneralDataLumpRoundTrip) {
  // Gives each word its own value, of both signs, so that swapped words or a lost sign would show.
  for (int32_t i = 0; i < GEN_WORDS; ++i) gen[i] = i * 3 - 500;
  write_general_data_lump(game("fixture.gen"));
  std::string bytes = get(game("fixture.gen"));
  ASSERT_EQ(bytes.size(), 1007u);
  // Memory-image header (length 1000), then gen 0 = -500, gen 1 = -497.
  EXPECT_EQ(bytes.substr(0, 11), hex("fd 9999 0000 e803 0cfe 0ffe"));
  // The 361 words take 722 bytes, and the other 278 of the 1000 must be written as zeros.
  EXPECT_EQ(bytes.substr(7 + 2 * 361), std::string(1000 - 2 * 361, '\0'));

  // Cleared so that the values checked below can only come from the lump.
  for (int32_t& word : gen) word = 0;
  ASSERT_TRUE(read_general_data_lump(game("fixture.gen")));
  for (int32_t i = 0; i < GEN_WORDS; ++i) ASSERT_EQ(gen[i], i * 3 - 500) << i;
  write_general_data_lump(game("again.gen"));
  EXPECT_EQ(get(game("again.gen")), bytes);
}

TEST_F(GenTest, GeneralDataReadsUntilTheLumpOrTheArrayEnds) {
  // 77 marks the words that the read leaves untouched.
  for (int32_t& word : gen) word = 77;
  // A short lump: three words, the rest keep their values.
  put(game("short.gen"), hex("fd 9999 0000 0600 0100 0200 ffff"));
  ASSERT_TRUE(read_general_data_lump(game("short.gen")));
  EXPECT_EQ(gen[0], 1);
  EXPECT_EQ(gen[2], -1);
  EXPECT_EQ(gen[3], 77);
  // A long lump: 400 words fill gen 0..360 and stop.
  std::string longer = hex("fd 9999 0000 2003");
  // The header's length 2003 is 0x0320 = 800 bytes, which is 400 words and more than gen can hold.
  for (int i = 0; i < 400; ++i) longer += hex("0500");
  put(game("long.gen"), longer);
  ASSERT_TRUE(read_general_data_lump(game("long.gen")));
  EXPECT_EQ(gen[360], 5);
  EXPECT_FALSE(read_general_data_lump(game("missing.gen")));
}

TEST_F(GenTest, MapHeaderFollowsTheStoredRecordSize) {
  // Two 40-byte headers (no size table): words 20..24 are not in the record.
  std::string lump;
  // Map 0 is filled with 1 and map 1 with 11, so reading the wrong record would show.
  for (int map = 0; map < 2; ++map)
    for (int word = 0; word < 20; ++word) lump += hex(map == 1 ? "0b00" : "0100");
  put(game("fixture.map"), lump);
  size_map_header();
  ASSERT_EQ(gmap.size(), 25u);
  // A marker in a word past the 20 stored ones; the read must not reset it.
  gmap[GMAP_LAYER0_TILESET] = 9;
  ASSERT_TRUE(read_map_header(1, gmap));
  EXPECT_EQ(gmap[GMAP_TILESET], 11);
  EXPECT_EQ(gmap[19], 11);
  EXPECT_EQ(gmap[GMAP_LAYER0_TILESET], 9) << "words past the stored record keep their values";

  size_t mark = debuglog_mark();
  // The lump holds maps 0 and 1, so 2 is the first one missing. Unlike a negative number, it
  // leaves the header as it was.
  EXPECT_FALSE(read_map_header(2, gmap));
  EXPECT_EQ(gmap[GMAP_TILESET], 11) << "a record the lump lacks leaves the header";
  EXPECT_FALSE(read_map_header(-1, gmap));
  EXPECT_EQ(gmap[GMAP_TILESET], 0) << "a negative map gives a neutral header";
  EXPECT_TRUE(logged_containing_since(mark, "read_map_header: map -1"));
}

TEST_F(GenTest, MapHeaderRoundTripAtTheCurrentSize) {
  // 50 bytes are the full 25 words, so the whole header is stored.
  store_record_bytes(RS_MAPHEADER, 50);
  size_map_header();
  std::vector<int32_t> header(25);
  for (size_t i = 0; i < header.size(); ++i) header[i] = static_cast<int32_t>(i) - 3;
  write_map_header(2, header);
  std::string bytes = get(game("fixture.map"));
  // Map 2 starts at 2 * 50 = 100. Writing it into a new lump fills the two records before it with
  // zeros.
  ASSERT_EQ(bytes.size(), 150u);
  EXPECT_EQ(bytes.substr(0, 100), std::string(100, '\0'));
  EXPECT_EQ(bytes.substr(100, 8), hex("fdff feff ffff 0000"));
  ASSERT_TRUE(read_map_header(2, gmap));
  EXPECT_EQ(std::vector<int32_t>(gmap.begin(), gmap.end()), header);
  // Rewriting map 0 keeps map 2.
  write_map_header(0, header);
  EXPECT_EQ(get(game("fixture.map")).substr(100), bytes.substr(100));
}

TEST(Gen, GenBitChecksItsWord) {
  gen[GEN_SUSPEND] = 1 << SUSPEND_RANDOM_BATTLES;
  EXPECT_EQ(genbit(GEN_SUSPEND, SUSPEND_RANDOM_BATTLES), 1);
  EXPECT_EQ(genbit(GEN_SUSPEND, SUSPEND_NPCS), 0);
  size_t mark = debuglog_mark();
  // Word 361 is one past the end of gen, and bit 16 below is one past the top of a 16-bit word.
  // Both give 0, and the bad word is logged.
  EXPECT_EQ(genbit(361, 0), 0);
  EXPECT_EQ(genbit(GEN_SUSPEND, 16), 0);
  EXPECT_TRUE(logged_containing_since(mark, "genbit: word 361"));
  // Cleared so that the suspend bit does not carry over into other tests.
  gen[GEN_SUSPEND] = 0;
}

}  // namespace
