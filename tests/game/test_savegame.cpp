#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <tuple>

#include "engine/input.h"
#include "engine/video.h"
#include "game/startup.h"
#include "gamedata/gen.h"
#include "gamedata/heroes.h"
#include "script/scriptstate.h"
#include "state/inventory.h"
#include "state/party.h"
#include "state/playstate.h"
#include "state/savegame.h"
#include "state/vehicle.h"
#include "tests/gamedata/lumpfixture.h"
#include "tests/harness/logcheck.h"
#include "tests/harness/scripted_platform.h"

namespace {

// The origin of map 1's header. Both values are nonzero and differ from each other, so a save that
// skips the origin or swaps its axes gives wrong words in the golden test.
constexpr int32_t OX = 2;
constexpr int32_t OY = 3;

class SaveGame : public LumpFixture {
 protected:
  void SetUp() override {
    LumpFixture::SetUp();
    savepath = dir / "game.sav";
    gen[GEN_LAST_MAP] = 1;  // maps 0 and 1
    gen[GEN_LAST_ITEM] = 10;
    gen[GEN_LAST_HERO] = 3;
    gen[GEN_START_MONEY] = 77;
    write_general_data_lump(lump("gen"));
    store_record_bytes(RS_MAPHEADER, 50);
    std::vector<int32_t> header(static_cast<size_t>(record_words_alloc(RS_MAPHEADER)), 0);
    header[GMAP_ORIGIN_X] = OX;
    header[GMAP_ORIGIN_Y] = OY;
    write_map_header(1, header);
    write_item(4, "Elixir");
    reset_state();
  }

  // Clears the live state between a save and a load, so that values found afterwards must come
  // from the file. It leaves gen alone: a test that wants to see gen words restored has to clear
  // them itself, as RoundTripGivesEqualState does.
  static void reset_state() {
    clear_party_arrays();
    empty_inventory(inventory);
    tags.fill(0);
    std::fill(std::begin(global), std::end(global), 0);
    veh.fill(0);
    playstate = PlayState{};
    for (NpcSpot& s : npcl) s = NpcSpot{};
    trailx.fill(0);
    traily.fill(0);
    traildir.fill(0);
    camerax = cameray = partymoney = 0;
  }

  // A game state that touches every section of both records.
  static void fill_state() {
    playstate.map = 1;
    trailx[0] = 100;
    traily[0] = 120;
    traildir[0] = 3;
    // These are the trail positions the file keeps besides position 0, five steps apart: the
    // golden test finds position 5 as cathero 1 and position 15 as cathero 3. The positions
    // between stay 0 here, because a value put there would not survive the round trip.
    for (int32_t p : {5, 10, 15}) {
      trailx[p] = 200 + p;
      traily[p] = 300 + p;
      traildir[p] = p % 4;
    }
    playstate.battlecountdown = 17;
    camerax = -40;
    cameray = 90;
    partymoney = -1234567;
    gen[GEN_PLAY_HOURS] = 5;
    gen[GEN_DEATH_SCRIPT] = 33;
    // The first and the last NPC slot are used, so that both ends of each 300-word column in the
    // file are covered.
    npcl[0] = {40, 60, 2, -3, 4, 1, 2, {}};
    npcl[299] = {-20, 0, 0, 0, 100, 0, 1, {}};
    // Tag 5 is bit 5 of the first tag word. Tag 2031 is 126 * 16 + 15, the top bit of word 126,
    // which makes that word negative when read as a signed 16-bit value.
    set_tag(5, 1);
    set_tag(2031, 1);
    heroes[0] = 2;
    heroes[40] = 1;
    names[0] = "Abcdefghijklmnopqrst";  // longer than the 17 codes kept
    names[40] = "Zed";
    stats[0][STAT_CUR][0] = -5;
    stats[0][STAT_MAX][12] = 3;
    // Stats up to 13 lie in the first record's stat block. Stats 14 to 16, set on hero 40 below,
    // lie in the picture block of the second record, so both blocks need a value.
    stats[0][STAT_CUR][13] = 8;
    stats[40][STAT_CUR][14] = 6;
    stats[40][STAT_MAX][15] = 7;
    stats[40][STAT_CUR][16] = 9;
    bmenu[40][5] = -10;
    spell[40][3][23] = 12;
    lmp[40][7] = 4;
    exlev[0][0] = 1000000;
    exlev[40][1] = -2;
    hbits[40][4] = 0x4000;
    eqstuff[40][4] = 5;
    hmask[1] = 0x8001;
    playstate.stock[0] = 3;
    playstate.stock[4999] = -1;
    global[0] = -1;
    global[7] = -5;
    // Globals 1024 and 1025 sit on either side of a split in the layout: up to 1024 the low and
    // high halves are in two separate blocks, from 1025 on they are stored as pairs. A value wider
    // than 16 bits on each side shows a lost or swapped half.
    global[1024] = 0x12345678;
    global[1025] = -70000;
    global[4095] = 123456789;
    for (int32_t w = 0; w < VEH_WORDS; ++w) veh[w] = w * 3 - 10;
    // Slot 0 lies in the first record's 16-bit inventory block. Slots 150 and 599 lie in the
    // extension block of the second record, which starts at slot 100.
    inventory[0] = {-1, 4, 7, ""};
    inventory[150] = {-1, 4, 99, ""};
    inventory[599] = {-1, 9, 1, ""};
    // The captions must be rebuilt after the slots are set by hand, because state() compares them
    // and the save writes them.
    refresh_inventory_captions();
  }

  // Takes a snapshot that can be kept while the live state is cleared and loaded again. Of NpcSpot
  // it takes seven members; the last one, which fill_state() leaves at {}, is not compared. A new
  // part added to the tuple needs a name at the same place in expect_same_state().
  static auto state() {
    std::vector<std::tuple<int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t>> spots;
    for (int32_t i = 0; i < 300; ++i) {
      const NpcSpot& s = npcl[i];
      spots.emplace_back(s.x, s.y, s.xgo, s.ygo, s.id, s.dir, s.frame);
    }
    std::vector<int32_t> globals(std::begin(global), std::end(global));
    // A free slot's item and count mean nothing; its caption does.
    std::vector<std::tuple<int32_t, int32_t, int32_t, std::string>> slots;
    for (const InventorySlot& slot : inventory) {
      slots.emplace_back(slot.used, slot.used ? slot.item : 0, slot.used ? slot.count : 0, slot.caption);
    }
    std::vector<int32_t> gens(std::begin(gen), std::end(gen));
    return std::make_tuple(playstate.map, trailx, traily, traildir, playstate.battlecountdown, camerax, cameray,
                           partymoney, gens, spots, tags, heroes, names, stats, bmenu, spell, lmp, exlev, hbits,
                           eqstuff, hmask, playstate.stock, globals, veh, slots);
  }

  // Compares two state() snapshots part by part, naming the parts that differ.
  template <class Tuple>
  static void expect_same_state(const Tuple& got, const Tuple& expected) {
    // One name for each of the 25 tuple elements, in the order of state(). The index runs over the
    // tuple and not over this list, so a tuple with more elements would read past its end.
    static const char* const parts[] = {"map", "trailx", "traily", "traildir", "countdown", "camerax", "cameray",
                                        "money", "gen", "npcl", "tags", "heroes", "names", "stats", "bmenu",
                                        "spell", "lmp", "exlev", "hbits", "eqstuff", "hmask", "stock", "globals",
                                        "veh", "inventory"};
    auto check = [](bool same, const char* part) { EXPECT_TRUE(same) << "differs: " << part; };
    // The fold over the index sequence runs one check per element, and since each is an EXPECT, a
    // failure in one part does not hide the others.
    [&]<size_t... I>(std::index_sequence<I...>) {
      (check(std::get<I>(got) == std::get<I>(expected), parts[I]), ...);
    }(std::make_index_sequence<std::tuple_size_v<Tuple>>{});
  }

  std::string file_bytes() const {
    std::ifstream in(savepath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Reads one of the two records of a slot as 16-bit words. The slot number is widened before the
  // multiplication, so that the byte offset is computed in 64 bits.
  std::vector<int32_t> record(int32_t slot, int32_t which) const {
    return read_words(savepath, static_cast<int64_t>(slot) * SAVE_SLOT_BYTES + which * SAVE_RECORD_BYTES,
                      SAVE_RECORD_WORDS);
  }
  // Patches one word in the file without going through the save code, which is how the tests make
  // older or unknown saves. The word index counts from the start of the record and is doubled to
  // give bytes.
  void put_record_word(int32_t slot, int32_t which, int32_t word, int32_t value) const {
    write_words(savepath, static_cast<int64_t>(slot) * SAVE_SLOT_BYTES + which * SAVE_RECORD_BYTES + 2 * word, {value});
  }
};

TEST_F(SaveGame, RoundTripGivesEqualState) {
  fill_state();
  ASSERT_TRUE(writesaveslot(1, stats));
  names[0] = "Abcdefghijklmnopq";  // what the save keeps of the long name
  const auto saved = state();
  // From here on the saved values exist in the file and in the snapshot, but no longer in the live
  // state.
  reset_state();
  gen[GEN_PLAY_HOURS] = 0;
  gen[GEN_DEATH_SCRIPT] = 0;
  ASSERT_TRUE(readsaveslot(1, stats));
  expect_same_state(state(), saved);
  EXPECT_EQ(inventory[0].caption, std::string("Elixir  \x01 7"));
  EXPECT_EQ(global[1025], -70000);
  EXPECT_EQ(saveslotversion(1), 3);
}

TEST_F(SaveGame, GoldenWordsAtTheirPositions) {
  fill_state();
  ASSERT_TRUE(writesaveslot(0, stats));
  // Writing slot 0 to a new file makes it exactly one slot long; no room is set aside for later
  // slots.
  ASSERT_EQ(file_bytes().size(), static_cast<size_t>(SAVE_SLOT_BYTES));
  const auto a = record(0, 0);
  const auto b = record(0, 1);
  struct Case { const char* what; int32_t got, expected; };
  // Each case ties a value from fill_state() to a word in record a or b. Leader and follower
  // positions have 20 times the origin taken off: x is 100 - 40 = 60 and y is 120 - 60 = 60. NPC
  // positions have the plain origin taken off, so NPC 0 has x 40 - 2 = 38. Money and experience
  // are text with a sign place in front, '-' or a space. An 8-bit inventory word has the count in
  // the high byte and the item plus one in the low byte: item 4, count 7 gives 5 + 7 * 256 = 1797.
  // Global 1025, -70000, splits into low -4464 and high -2.
  const Case cases[] = {
      {"version", a[0], 3},
      {"map", a[1], 1},
      {"leader x", a[2], 100 - 20 * OX},
      {"leader y", a[3], 120 - 20 * OY},
      {"facing", a[4], 3},
      {"countdown", a[5], 17},
      {"camera x", a[7], -40},
      {"money text", a[9], '-'},
      {"money text 2", a[10], '1'},
      {"gen 96", a[34 + 96], 77},
      {"npc 0 x", a[535], 40 - OX},
      {"npc 0 id", a[535 + 2 * 300], 4},
      {"npc 0 facing", a[535 + 3 * 300], 1},
      {"npc 299 id", a[535 + 2 * 300 + 299], 100},
      {"npc 299 frame", a[535 + 4 * 300 + 299], 1},
      {"npc 0 ygo", a[535 + 6 * 300], -3},
      {"tags", a[2636], 1 << 5},
      {"tag 2031", a[2636 + 126], static_cast<int16_t>(0x8000)},
      {"heroes 40", a[2763 + 40], 1},
      {"stats cur hp", a[3305], -5},
      {"stats max 12", a[3305 + 14 + 12], 3},
      {"bmenu", a[4453 + 40 * 6 + 5], -10},
      {"spell", a[4699 + (40 * 4 + 3) * 25 + 23], 12},
      {"lmp", a[8799 + 40 * 8 + 7], 4},
      {"exlev text", a[9127], ' '},
      {"exlev text 2", a[9128], '1'},
      {"name 17th code", a[11259 + 16], 'q'},
      {"name cut", a[11259 + 17], 0},
      {"inv mode", a[11956], 1},
      {"inv 8bit slot 0", a[11956 + 3], (7 << 8) | 5},
      {"inv 8bit caption", a[11956 + 239], 'E'},
      {"inv 8bit empty caption", a[11956 + 239 + 12], ' '},
      {"eqstuff", a[14595 + 40 * 5 + 4], 5},
      {"inv16 slot 0", a[14800], 4},
      {"inv16 slot 0 count", a[14801], 7},
      {"inv16 slot 1", a[14802], -1},
      {"stock", b[0], 3},
      {"stock last", b[4999], -1},
      {"hmask", b[5001], static_cast<int16_t>(0x8001)},
      {"cathero 1 x", b[5004], 205 - 20 * OX},
      {"cathero 3 dir", b[5012], 15 % 4},
      {"global 7 low", b[5013 + 7], -5},
      {"global 1024 low", b[5013 + 1024], 0x5678},
      {"veh 0", b[6038], -10},
      {"veh 21", b[6059], 53},
      {"picpal magic", b[6060], 4444},
      {"picpalwep", b[6061 + 40 * 6], 6},
      {"picpalwep max 15", b[6061 + 40 * 6 + 3 + 1], 7},
      {"hbit magic", b[6307], 4444},
      {"hbits", b[6308 + 40 * 5 + 4], 0x4000},
      {"global 7 high", b[6513 + 7], -1},
      {"global 1024 high", b[6513 + 1024], 0x1234},
      {"global 1025 low", b[7538], static_cast<int16_t>((-70000) & 0xFFFF)},
      {"global 1025 high", b[7539], -2},
      {"global 4095 high", b[7538 + 2 * 3070 + 1], 123456789 >> 16},
      {"inv16 ext slot 150", b[13680 + 2 * 50], 4},
      {"inv16 ext slot 599 count", b[13680 + 2 * 499 + 1], 1},
      {"unused", b[14680], 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.got, c.expected);
  }
}

TEST_F(SaveGame, WritingOneSlotKeepsTheOthersByteForByte) {
  // A file that already holds slots 0..32 of other data.
  std::string before(static_cast<size_t>(SAVE_SLOT_BYTES) * 33, '\0');
  // The seed is a constant, so each run fills the file with the same bytes and a failure can be
  // repeated.
  std::mt19937 random(7);
  for (char& c : before) c = static_cast<char>(random());
  std::ofstream(savepath, std::ios::binary).write(before.data(), static_cast<std::streamsize>(before.size()));
  fill_state();
  ASSERT_TRUE(writesaveslot(2, stats));
  const std::string after = file_bytes();
  ASSERT_EQ(after.size(), before.size());
  // Both neighbours of slot 2 and both ends of the file are compared, where a wrong offset or a
  // file cut short would show.
  for (int32_t slot : {0, 1, 3, 32}) {
    SCOPED_TRACE(slot);
    const size_t at = static_cast<size_t>(slot) * SAVE_SLOT_BYTES;
    EXPECT_EQ(after.compare(at, SAVE_SLOT_BYTES, before, at, SAVE_SLOT_BYTES), 0);
  }
  EXPECT_EQ(saveslotversion(2), 3);
  // No temporary file is left beside the save.
  int32_t files = 0;
  for (const auto& entry : fs::directory_iterator(dir)) files += entry.path().extension() == ".tmp";
  EXPECT_EQ(files, 0);
}

TEST_F(SaveGame, BadSlotsAndFailedWritesAreRefused) {
  fill_state();
  // Valid slots run from 0 to 32, so -1 and 33 are the nearest values outside. A refusal also has
  // to leave no file behind, which the check after the loop covers.
  for (int32_t slot : {-1, 33, 1000000}) {
    SCOPED_TRACE(slot);
    EXPECT_FALSE(writesaveslot(slot, stats));
    EXPECT_FALSE(readsaveslot(slot, stats));
    EXPECT_EQ(saveslotversion(slot), 0);
    EXPECT_TRUE(logged("invalid save slot " + std::to_string(slot)));
  }
  EXPECT_FALSE(fs::exists(savepath));
  savepath = dir / "no such folder" / "game.sav";
  EXPECT_FALSE(writesaveslot(0, stats));
  EXPECT_TRUE(logged("writesaveslot: could not write"));
}

TEST_F(SaveGame, ShortOrUnknownSlotsLoadNothing) {
  fill_state();
  ASSERT_TRUE(writesaveslot(0, stats));
  const std::string whole = file_bytes();
  reset_state();
  // A marker set after the reset: if a refused load cleared the party before giving up, comparing
  // with an already empty state would not show it.
  heroes[3] = 9;
  gen[GEN_START_MONEY] = 5;  // would be reloaded by a load that went ahead
  const auto untouched = state();

  // One byte short is enough to refuse the slot; the words that are there are not loaded in part.
  fs::resize_file(savepath, SAVE_SLOT_BYTES - 1);
  EXPECT_FALSE(readsaveslot(0, stats));
  EXPECT_FALSE(readsaveslot(1, stats));  // past the end of the file
  expect_same_state(state(), untouched);

  std::ofstream(savepath, std::ios::binary).write(whole.data(), static_cast<std::streamsize>(whole.size()));
  // Versions 2 and 3 load, as the tests around this one show; these are the values next to them,
  // with zero and a negative number.
  for (int32_t version : {0, 1, 4, -3}) {
    SCOPED_TRACE(version);
    put_record_word(0, 0, 0, version);
    EXPECT_FALSE(readsaveslot(0, stats));
    expect_same_state(state(), untouched);
  }
  EXPECT_TRUE(logged("unknown save version 4"));
}

TEST_F(SaveGame, OldSavesRebuildPicturesAndTakeTheEightBitInventory) {
  HeroDef hero;
  hero.sprite = 21;
  hero.sprite_pal = 22;
  hero.walk_sprite = 23;
  hero.walk_sprite_pal = 24;
  hero.def_weapon = 5;
  hero.bits = {1, 2, 3};
  std::vector<int32_t> words(HERO_RECORD_WORDS, 0);
  hero_def_to_words(hero, words);
  // The definition goes into record 1 because heroes[0] is 2: the party array holds the hero
  // number plus one, leaving 0 for an empty place.
  write_words(lump("dt0"), 1 * HERO_RECORD_BYTES, words);
  fill_state();
  ASSERT_TRUE(writesaveslot(0, stats));
  // The file is written in the current form and then patched into an older one. Each marker that
  // is overwritten tells the loader that the matching block is absent, so it must take the values
  // from the hero definition or from the 8-bit inventory.
  put_record_word(0, 0, 0, 2);            // an older save
  put_record_word(0, 1, 6060, 0);         // no pictures
  put_record_word(0, 1, 6307, 1234);      // no hero bits
  put_record_word(0, 0, 11956, 0);        // only the 8-bit inventory
  // 0x0305 is count 3 and item 5 - 1 = 4. In 0x0300 the low byte is 0, which means a free slot, so
  // the count of 3 beside it must be ignored.
  put_record_word(0, 0, 11956 + 3 + 4, 0x0305);
  put_record_word(0, 0, 11956 + 3 + 5, 0x0300);
  reset_state();
  ASSERT_TRUE(readsaveslot(0, stats));
  EXPECT_EQ(stats[0][STAT_CUR][STAT_PICTURE], 21);
  EXPECT_EQ(stats[0][STAT_CUR][STAT_PALETTE], 22);
  EXPECT_EQ(stats[0][STAT_MAX][STAT_PICTURE], 23);
  EXPECT_EQ(stats[0][STAT_MAX][STAT_PALETTE], 24);
  // The weapon is kept as its item number plus one, so the definition's 5 becomes 6.
  EXPECT_EQ(stats[0][STAT_CUR][STAT_DEFAULT_WEAPON], 6);
  EXPECT_EQ(hbits[0][2], 3);
  EXPECT_EQ(inventory[4].used, -1);
  EXPECT_EQ(inventory[4].item, 4);
  EXPECT_EQ(inventory[4].count, 3);
  EXPECT_EQ(inventory[5].used, 0);
  EXPECT_EQ(inventory[0].count, 7);
  EXPECT_EQ(inventory[150].count, 99);  // within the 8-bit form's 198 slots
  EXPECT_EQ(inventory[599].used, 0);    // the 16-bit blocks are not read in this form
  EXPECT_EQ(gen[GEN_FORMAT_VERSION], 3);
}

TEST_F(SaveGame, SlotOperations) {
  fill_state();
  ASSERT_TRUE(writesaveslot(0, stats));
  ASSERT_TRUE(writesaveslot(1, stats));
  const std::string two = file_bytes();
  // Slot 2 lies past the end of a two-slot file. Erasing it must not lengthen the file.
  eraseslot(2);
  EXPECT_EQ(file_bytes(), two);
  EXPECT_EQ(countsavedslots(savepath), 2);
  // A slot marked version 2 can still be loaded but is not counted, so the count drops from 2 to
  // 1.
  put_record_word(1, 0, 0, 2);
  EXPECT_EQ(countsavedslots(savepath), 1);
  eraseslot(0);
  EXPECT_EQ(saveslotversion(0), 0);
  EXPECT_EQ(countsavedslots(savepath), 0);
  EXPECT_EQ(countsavedslots(dir / "missing.sav"), 0);

  global[5] = -77777;
  global[6] = 3;
  // Slot 3 was not saved before, and the file ends after slot 1. The globals are still written at
  // their place in slot 3 and can be read back.
  writesavedglobals(3, 5, 6);
  global[5] = global[6] = 1;
  readsavedglobals(3, 5, 6);
  EXPECT_EQ(global[5], -77777);
  EXPECT_EQ(global[6], 3);
  EXPECT_EQ(record(3, 1)[5013 + 5], static_cast<int16_t>((-77777) & 0xFFFF));
  EXPECT_EQ(file_bytes().compare(0, 2 * SAVE_SLOT_BYTES, two, 0, 2 * SAVE_SLOT_BYTES) != 0, true);  // slot 0 erased
  // Global 1024 is the last kept in place; a range reaching 1025 is refused
  // with a line in the log, and neither the file nor the globals change.
  global[1024] = -5;
  writesavedglobals(3, 1024, 1024);
  global[1024] = 0;
  readsavedglobals(3, 1020, 1024);
  EXPECT_EQ(global[1024], -5);
  const std::string kept = file_bytes();
  const size_t mark = debuglog_mark();
  global[6] = 99;
  writesavedglobals(3, 6, 1025);
  EXPECT_TRUE(logged_since(mark, "writesavedglobals: invalid global range 6 to 1025"));
  EXPECT_EQ(file_bytes(), kept);
  readsavedglobals(3, 6, 1025);
  EXPECT_TRUE(logged_since(mark, "readsavedglobals: invalid global range 6 to 1025"));
  EXPECT_EQ(global[6], 99);
  // With no file, the requested globals become 0. That differs from a refused range, which leaves
  // them as they were.
  fs::remove(savepath);
  readsavedglobals(3, 5, 6);
  EXPECT_EQ(global[5], 0);
  EXPECT_EQ(global[6], 0);
}

// The temporary files beside the save (what a cut-off save leaves).
int32_t temporaries(const fs::path& folder) {
  int32_t count = 0;
  for (const auto& entry : fs::directory_iterator(folder)) count += entry.path().extension() == ".tmp";
  return count;
}

// The money of a slot of the file, or -1 when the slot does not load.
int32_t saved_money(int32_t slot) {
  const int32_t keep = partymoney;
  partymoney = -1;
  const int32_t money = readsaveslot(slot, stats) ? partymoney : -1;
  partymoney = keep;
  return money;
}

TEST_F(SaveGame, TwoProcessesSavingDifferentSlotsKeepBoth) {
  fill_state();
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    // Starting without a file keeps a slot of the round before from hiding a lost one. If one
    // process wrote back a copy of the file read before the other had finished, the other's slot
    // would be missing.
    fs::remove(savepath);
    // Both children wait on the pipe, so that their saves start together.
    int gate[2];
    ASSERT_EQ(::pipe(gate), 0);
    pid_t children[2];
    for (int32_t slot = 0; slot < 2; ++slot) {
      children[slot] = ::fork();
      ASSERT_GE(children[slot], 0);
      // The child leaves through _exit, which runs no destructors or exit handlers, so it does not
      // tear down the fixture that the parent still uses. Its own write end has to be closed
      // first, or its read would not see the end of the pipe.
      if (children[slot] == 0) {
        ::close(gate[1]);
        char byte;
        // No byte is sent. The read returns 0 once the last write end is closed, which the parent
        // does after both forks; the loop repeats just for an interrupted read.
        while (::read(gate[0], &byte, 1) < 0) {
        }
        // The amount names both round and slot: in round 3 slot 0 holds 3001 and slot 1 holds
        // 3002, so an old or swapped slot is noticed.
        partymoney = 1000 * round + slot + 1;
        ::_exit(writesaveslot(slot, stats) ? 0 : 1);
      }
    }
    ::close(gate[0]);
    ::close(gate[1]);
    for (pid_t child : children) {
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(saved_money(0), 1000 * round + 1);
    EXPECT_EQ(saved_money(1), 1000 * round + 2);
  }
  EXPECT_EQ(temporaries(dir), 0);
}

TEST_F(SaveGame, AKillInMidSaveLeavesAWholeFileAndTheNextSaveCleansUp) {
  fill_state();
  partymoney = 1;
  ASSERT_TRUE(writesaveslot(0, stats));
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int32_t n = 0;; ++n) {
        // The amount alternates between 1 and 2, so each save that completes is one of two known
        // values.
        partymoney = 1 + n % 2;
        writesaveslot(0, stats);
      }
    }
    // Killed as soon as one of its temporary files is there.
    const std::string mark = ".game.sav." + std::to_string(child) + ".";
    bool seen = false;
    // The number of tries is bounded, so a child that makes no temporary file fails the test
    // instead of hanging it. The result is asserted after the child has been killed and waited
    // for, so that no child stays behind.
    for (int64_t tries = 0; tries < 50000000 && !seen; ++tries) {
      for (const auto& entry : fs::directory_iterator(dir)) seen = seen || entry.path().filename().string().starts_with(mark);
    }
    ::kill(child, SIGKILL);
    int status = 0;
    // Until it is waited for, a killed child still holds its process id. Waiting here makes the id
    // that of a dead process before the next save looks at the leftovers.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(seen);
    EXPECT_EQ(fs::file_size(savepath), static_cast<uintmax_t>(SAVE_SLOT_BYTES));
    // The file as the child last saved it, or as the parent did before.
    const int32_t money = saved_money(0);
    // The parent's last save held 1 before round 0 and 7 before the later rounds, which is what
    // remains if the child was killed before finishing its first save.
    EXPECT_TRUE(money == 1 || money == 2 || money == (round == 0 ? 1 : 7)) << money;
    // Whether or not the kill came in time to leave one, a whole leftover
    // of the dead child is there; one of a process that runs (pid 1) is not
    // touched.
    std::ofstream(dir / (mark + "999.tmp")) << std::string(SAVE_SLOT_BYTES, 'x');
    std::ofstream(dir / ".game.sav.1.0.tmp") << "busy";
    partymoney = 7;
    ASSERT_TRUE(writesaveslot(0, stats));
    EXPECT_EQ(temporaries(dir), 1);
    EXPECT_TRUE(fs::exists(dir / ".game.sav.1.0.tmp"));
    fs::remove(dir / ".game.sav.1.0.tmp");
    EXPECT_EQ(saved_money(0), 7);
  }
}

// Opening a named pipe for reading normally waits for a writer, and none comes here, so a save
// function that opened it that way would hang the test.
TEST_F(SaveGame, SaveFilesThatAreNotPlainFilesAreRefusedWithoutWaiting) {
  fill_state();
  struct Case {
    const char* name;
    void (*make)(const fs::path&);
  };
  const Case cases[] = {
      {"a pipe", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
      {"a folder", [](const fs::path& p) { fs::create_directory(p); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(savepath);
    c.make(savepath);
    EXPECT_FALSE(readsaveslot(0, stats));
    EXPECT_EQ(saveslotversion(0), 0);
    EXPECT_EQ(countsavedslots(savepath), 0);
    EXPECT_FALSE(writesaveslot(0, stats));
    eraseslot(0);
    // As with a missing file, the globals asked for come back as 0, so the 9 must be gone.
    global[3] = 9;
    readsavedglobals(0, 3, 3);
    EXPECT_EQ(global[3], 0);
    // A refused write must not put a plain save file in place of the pipe or folder either.
    EXPECT_FALSE(fs::is_regular_file(savepath));
  }
  fs::remove_all(savepath);
}

// Under a file-size limit (ulimit -f) below what the save file grows to, the
// save fails as it does on a full disk: the player, which ignores SIGXFSZ
// from start-up, lives on, the file is as it was, and the log says why.
TEST_F(SaveGame, ASavePastTheFileSizeLimitFailsAndKeepsTheFile) {
  fill_state();
  ASSERT_TRUE(writesaveslot(0, stats));
  const std::string before = file_bytes();
  const fs::path childlog = dir / "limit.log";
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    set_debuglog_path(childlog.string());
    ignorefilesizesignal();
    struct rlimit limit {};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = 2 * SAVE_SLOT_BYTES - 1;  // slot 1 does not fit
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(2);
    ::_exit(writesaveslot(1, stats) ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(file_bytes(), before);
  EXPECT_EQ(temporaries(dir), 0);
  std::ifstream in(childlog, std::ios::binary);
  const std::string log(std::istreambuf_iterator<char>(in), {});
  EXPECT_NE(log.find("game.sav: File too large"), std::string::npos) << log;
}

// Another process holding the save file's lock (a second player stopped in
// mid-save): a child that takes the lock and keeps it until told to let go.
class LockHolder {
 public:
  explicit LockHolder(const fs::path& file) {
    int go[2];
    int told[2];
    if (::pipe(go) != 0 || ::pipe(told) != 0) return;
    pid = ::fork();
    if (pid == 0) {
      ::close(go[1]);
      ::close(told[0]);
      const int fd = ::open(file.c_str(), O_RDWR | O_CREAT, 0666);
      if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
      char byte = 'l';
      if (::write(told[1], &byte, 1) != 1) ::_exit(1);
      // A byte, or the end of the pipe when the test goes.
      while (::read(go[0], &byte, 1) < 0 && errno == EINTR) {
      }
      ::flock(fd, LOCK_UN);
      ::close(fd);
      byte = 'u';
      if (::write(told[1], &byte, 1) != 1) ::_exit(1);
      ::_exit(0);
    }
    ::close(go[0]);
    ::close(told[1]);
    tell = go[1];
    hear = told[0];
    locked = pid > 0 && wait_word();
  }
  ~LockHolder() {
    release();
    if (hear >= 0) ::close(hear);
    if (pid > 0) ::waitpid(pid, nullptr, 0);
  }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

  // Lets go of the lock, and returns once it is let go.
  void release() {
    if (tell < 0) return;
    const char byte = 'u';
    if (::write(tell, &byte, 1) == 1) wait_word();
    ::close(tell);
    tell = -1;
  }
  bool locked = false;

 private:
  bool wait_word() {
    char byte;
    ssize_t got;
    while ((got = ::read(hear, &byte, 1)) < 0 && errno == EINTR) {
    }
    return got == 1;
  }
  pid_t pid = -1;
  int tell = -1;
  int hear = -1;
};

// The scripted platform with one more thing done at one tick's pump.
class PlatformWithCue : public ScriptedPlatform {
 public:
  void pump_events() override {
    ScriptedPlatform::pump_events();
    if (tick() == cuetick && cue) cue();
  }
  int64_t cuetick = -1;
  std::function<void()> cue;
};

int32_t closerequests = 0;
void count_close_request(int) { ++closerequests; }

// While another process holds the lock, the save waits for it without
// stopping the frame: the page stays shown, the close request is honoured at
// once, and after 5 seconds the save gives up as a failed write; when the
// other lets go in time, the save is made.
TEST_F(SaveGame, WaitingForTheLockKeepsTheFrameAndEnds) {
  fill_state();
  partymoney = 1;
  ASSERT_TRUE(writesaveslot(0, stats));
  PlatformWithCue sp;
  sp.install();
  inputhooks.clean_exit = count_close_request;
  presentpage(0);
  struct Case {
    const char* name;
    int64_t closeat, releaseat;  // ticks into the wait, -1 never
    bool saved;
    const char* logline;
    double minseconds, maxseconds;
  };
  const Case cases[] = {
      {"the other lets go", -1, 10, true, nullptr, 0.4, 1.0},
      {"the window is closed", 10, -1, false, "the window was closed while waiting for another process to unlock", 0.4, 1.0},
      {"the other keeps it", -1, -1, false, "stayed locked by another process for 5 seconds; not saved", 5.0, 5.2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string before = file_bytes();
    LockHolder holder(savepath);
    ASSERT_TRUE(holder.locked);
    const int64_t start = sp.next_tick();
    const double began = sp.now();
    const int64_t frames = sp.frame_count();
    closerequests = 0;
    if (c.closeat >= 0) sp.close_request(start + c.closeat);
    if (c.releaseat >= 0) {
      sp.cuetick = start + c.releaseat;
      sp.cue = [&] { holder.release(); };
    }
    const size_t mark = debuglog_mark();
    partymoney += 1;
    // Within a tick of the caller's loop, whose setwait the wait leaves standing.
    setwait(55);
    EXPECT_EQ(writesaveslot(0, stats), c.saved);
    dowait();
    sp.cue = nullptr;
    const double waited = sp.now() - began;
    EXPECT_GE(waited, c.minseconds);
    EXPECT_LE(waited, c.maxseconds);
    // One frame a tick of the wait.
    EXPECT_GE(sp.frame_count() - frames, static_cast<int64_t>(waited / 0.055) - 1);
    EXPECT_EQ(closerequests, c.closeat >= 0 ? 1 : 0);
    EXPECT_EQ(file_bytes() != before, c.saved);
    if (c.logline) {
      EXPECT_TRUE(logged_containing_since(mark, c.logline));
    }
    EXPECT_FALSE(logged_containing_since(mark, "dowait called without setwait"));
  }
  inputhooks.clean_exit = nullptr;
  EXPECT_EQ(temporaries(dir), 0);
}

// A symbolic link at the save path is saved through: the file it names is
// replaced in its own folder and the link stays a link. A dangling link gets
// the save made as the file it names; a link into a missing folder, or a loop
// of links, saves nothing and leaves nothing.
TEST_F(SaveGame, ALinkAtTheSavePathIsSavedThrough) {
  fill_state();
  const fs::path link = savepath;
  const fs::path other = dir / "elsewhere";
  fs::create_directories(other);
  struct Case {
    const char* name;
    fs::path linkto;  // what the link holds
    fs::path named;   // the file saved into, empty for none
    bool existing;
  };
  const Case cases[] = {
      {"a relative link to a save", "elsewhere/kept.sav", other / "kept.sav", true},
      {"an absolute link to a save", other / "absolute.sav", other / "absolute.sav", true},
      {"a link to a link", "chain.sav", other / "kept.sav", true},
      {"a dangling link", "elsewhere/new.sav", other / "new.sav", false},
      {"a dangling link into a missing folder", "nowhere/game.sav", {}, false},
      {"a link to itself", "game.sav", {}, false},
  };
  fs::create_symlink("elsewhere/kept.sav", dir / "chain.sav");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(link);
    if (!c.named.empty()) fs::remove(c.named);
    if (c.existing) {
      savepath = c.named;
      partymoney = 1;
      ASSERT_TRUE(writesaveslot(0, stats));
      savepath = link;
    }
    fs::create_symlink(c.linkto, link);
    partymoney = 2;
    EXPECT_EQ(writesaveslot(1, stats), !c.named.empty());
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), c.linkto);
    if (!c.named.empty()) {
      EXPECT_EQ(fs::file_size(c.named), static_cast<uintmax_t>(2 * SAVE_SLOT_BYTES));
      EXPECT_EQ(saved_money(0), c.existing ? 1 : -1);
      EXPECT_EQ(saved_money(1), 2);
    }
    EXPECT_FALSE(fs::exists(dir / "nowhere"));
    EXPECT_EQ(temporaries(dir) + temporaries(other), 0);
  }
  EXPECT_TRUE(logged("writesaveslot: " + link.string() + " leads through more than 40 symbolic links"));
  fs::remove(link);
  savepath = link;
}

}  // namespace
