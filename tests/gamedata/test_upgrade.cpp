// The game upgrade on small fixture games: the format-version steps, the
// missing lumps, record growth, the one-off fixes and the progress window.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <vector>

#include "engine/fonts.h"
#include "engine/video.h"
#include "gamedata/gen.h"
#include "gamedata/heroes.h"
#include "gamedata/lumps.h"
#include "gamedata/palettes.h"
#include "gamedata/textboxes.h"
#include "gamedata/upgrade.h"
#include "menus/menudefs.h"
#include "tests/gamedata/gamefolder.h"
#include "tests/harness/logcheck.h"
#include "tests/harness/scripted_platform.h"
#include "tools/fixture/fixture.h"

namespace {

using fixture::Bytes;
using fixture::GameSpec;

// Little-endian words of a byte string.
int32_t word_of(const std::string& bytes, size_t byteoffset) {
  // A word that does not lie wholly inside the string reads as 0, just like a stored zero. An
  // expected 0 therefore says nothing about the length, which needs a size check of its own.
  if (byteoffset + 2 > bytes.size()) return 0;
  // Each byte goes through uint8_t first, because a plain char of 0x80 or more may be negative and
  // would spill ones into the high byte. The result is signed: FF FF gives -1, so callers that
  // compare bit patterns mask it with 0xFFFF.
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint8_t>(bytes[byteoffset]) |
                                                    (static_cast<uint8_t>(bytes[byteoffset + 1]) << 8)));
}

std::string words_bytes(const std::vector<int>& words) {
  Bytes b;
  for (int w : words) b.append_word(w);
  return b.data;
}

// The default main menu saved by the menus' own code, as start-up installs it.
bool save_default_menu() {
  return save_default_main_menu(work_lump("menus.bin").string(), work_lump("menuitem.bin").string());
}

// A test edits desc, calls build() to write it as a game folder and load gen from it, then calls
// run() and looks at the files, gen and the log. Changes to desc after build() wait for the next
// build(), while changes made straight to gen at that point are what run() works on.
class Upgrade : public GameFolderTest {
 protected:
  // The base class goes first because the hooks take a path built on root. The program folder
  // named there is not made here; tests that want a talemill.new create it themselves. The ".test"
  // text turns up again in the archinym.lmp that the upgrade generates.
  void SetUp() override {
    GameFolderTest::SetUp();
    sp.install();
    desc = fixture::default_game();
    set_upgrade_hooks(UpgradeHooks{root / "program", ".test", save_default_menu});
  }
  void TearDown() override {
    sp.uninstall();
    GameFolderTest::TearDown();
  }

  fs::path lump(std::string_view ext) const { return game(std::string("fixture.") + std::string(ext)); }

  // Writes the description as the game folder and reads its general data.
  void build() {
    // A game older than version 5 keeps its sprite palettes in the old form.
    auto version = desc.gen_words.find(GEN_FORMAT_VERSION);
    bool rawpal = false;
    for (const auto& [name, bytes] : desc.raw_lumps) rawpal = rawpal || name == "fixture.pal";
    if (version != desc.gen_words.end() && version->second < 5 && !rawpal)
      desc.raw_lumps.push_back({"fixture.pal", fixture::memory_image(words_bytes({1, 2, 3, 4, 5, 6, 7, 8}))});
    std::string error;
    // Some tests build several games in a row. The old folder goes, and gen is zeroed below, so
    // that no file or word of the previous game can pass for part of the new one.
    fs::remove_all(root / "game");
    ASSERT_TRUE(fixture::write_game_folder(desc, root / "game", error)) << error;
    forget_record_sizes();
    std::fill(std::begin(gen), std::end(gen), 0);
    ASSERT_TRUE(read_general_data_lump(game_lump("gen")));
  }
  void run() {
    // The fill value differs from the built-in font, so a test can tell whether the upgrade
    // replaced the font: the version 1 test expects the built-in one here afterwards.
    font.fill(7);
    forget_record_sizes();
    upgrade_game_data(font);
  }
  // Every file of the game folder by name.
  std::map<std::string, std::string> snapshot() const {
    // Subfolders are neither listed nor entered; the map holds the full contents of each regular
    // file directly in the folder.
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(root / "game"))
      if (entry.is_regular_file()) files[entry.path().filename().string()] = get(entry.path());
    return files;
  }
  // The mark is an index into the debug log lines. One "rpgfix:" prefix, 7 characters, is cut off,
  // and lines without it are dropped. A line logged with the prefix twice keeps the second one, so
  // such a line is easier to look up whole with logged_since.
  std::vector<std::string> notes_since(size_t mark) const {
    std::vector<std::string> notes;
    const std::vector<std::string> lines = debuglog_lines();
    for (size_t i = mark; i < lines.size(); ++i)
      if (lines[i].rfind("rpgfix:", 0) == 0) notes.push_back(lines[i].substr(7));
    return notes;
  }
  // Names the files that differ (their bytes are too long to print).
  static void expect_same_files(const std::map<std::string, std::string>& before,
                                const std::map<std::string, std::string>& after, std::string_view except = {}) {
    // The exception covers contents only: the named file must still be present on both sides.
    // ADD_FAILURE does not stop the test, so one run reports every file that differs.
    for (const auto& [name, bytes] : after) {
      auto old = before.find(name);
      if (old == before.end()) {
        ADD_FAILURE() << name << " was created";
      } else if (name != except && old->second != bytes) {
        ADD_FAILURE() << name << " changed";
      }
    }
    for (const auto& [name, bytes] : before)
      if (!after.count(name)) ADD_FAILURE() << name << " was removed";
  }
  static bool has(const std::vector<std::string>& notes, std::string_view note) {
    return std::find(notes.begin(), notes.end(), note) != notes.end();
  }
  // General-data words the next build() writes.
  void set_gen(std::initializer_list<std::pair<int, int>> words) {
    // The words are merged into desc, overwriting equal indexes, and stay there for later builds
    // until desc is assigned anew. The live gen array is not touched.
    for (auto [w, v] : words) desc.gen_words[w] = v;
  }

  ScriptedPlatform sp;
  GameSpec desc;
  std::array<int32_t, FONT_DATA_WORDS> font{};
};

// An up-to-date game ---------------------------------------------------------------

TEST_F(Upgrade, CurrentGameOnlyRewritesGeneralDataAndSecondRunChangesNothing) {
  // Without a colour set the upgrade would add the default UI colours and log a note, and this
  // game is meant to have nothing due.
  desc.uicolors.push_back(fixture::builder_uicolors());
  build();
  const auto before = snapshot();
  size_t mark = debuglog_mark();
  run();
  EXPECT_TRUE(notes_since(mark).empty()) << notes_since(mark).front();
  auto after = snapshot();
  expect_same_files(before, after, "fixture.gen");
  // The general data is written as 1000 data bytes with the same values.
  const std::string gendata = after["fixture.gen"];
  // The size is 7 header bytes and 1000 data bytes, so word w sits at byte 7 + 2 * w. The words
  // are compared one by one because the fixture's lump need not have the same length as the
  // rewritten one.
  ASSERT_EQ(gendata.size(), 1007u);
  for (int w = 0; w < GEN_WORDS; ++w) EXPECT_EQ(word_of(gendata, 7 + 2 * w), word_of(before.at("fixture.gen"), 7 + 2 * w)) << w;

  // An old game upgraded once is left alone the second time (but for .gen).
  desc = fixture::default_game();
  set_gen({{GEN_FORMAT_VERSION, 4}, {GEN_PASSWORD_FORM, 0}});
  desc.fixbits = 0;
  // With the old version, the cleared fix bits and these lumps left out, the first run has steps
  // of each kind to do: format steps, one-off fixes and missing lumps.
  desc.omit = {"binsize.bin", "songdata.bin", "attack.bin"};
  build();
  run();
  const auto once = snapshot();
  mark = debuglog_mark();
  // The second run starts from what the first one saved, as a fresh load would, and not from the
  // words still in memory.
  ASSERT_TRUE(read_general_data_lump(game_lump("gen")));
  run();
  EXPECT_TRUE(notes_since(mark).empty());
  // No file is exempted here, not even fixture.gen: the first run already stored it in the
  // upgrade's own form, so writing it again must give the same bytes.
  expect_same_files(once, snapshot());
}

TEST_F(Upgrade, UnwritableWorkingFolderIsLeftAlone) {
  build();
  const auto before = snapshot();
  // A working folder that is not a folder cannot take the test file.
  const fs::path real = workfolder;
  // The path names a regular file, so nothing can be created beneath it and the write test has to
  // fail.
  workfolder = root / "game" / "fixture.gen";
  // Version 0 makes format steps due, which shows that the upgrade gives up although there is work
  // to do. Only memory changes, and the comparison at the end expects even fixture.gen to keep its
  // bytes.
  gen[GEN_FORMAT_VERSION] = 0;
  size_t mark = debuglog_mark();
  run();
  // This comes before the assertions because a failed ASSERT returns from the test at once and
  // would leave the changed path in place.
  workfolder = real;
  const auto notes = notes_since(mark);
  ASSERT_EQ(notes.size(), 3u);
  EXPECT_EQ(notes[0], "Auto-Updating obsolete RPG file");
  EXPECT_EQ(notes[1], (root / "game" / "fixture.gen").string() + " not writable");
  EXPECT_EQ(notes[2], "Making no attempt to upgrade");
  expect_same_files(before, snapshot());
}

TEST_F(Upgrade, WriteTestDoesNotFollowALinkOutOfTheGame) {
  build();
  put(root / "outside.txt", "keep");
  // The link has the name of the upgrade's own test file. Opening that name for writing without
  // removing the link first would overwrite outside.txt.
  fs::create_symlink(root / "outside.txt", game("writetest.tmp"));
  run();
  EXPECT_EQ(get(root / "outside.txt"), "keep");
  // symlink_status looks at the link itself, where a plain exists() would follow it and miss a
  // leftover link whose target is gone.
  EXPECT_FALSE(fs::exists(fs::symlink_status(game("writetest.tmp"))));
}

// Format-version steps -------------------------------------------------------------

TEST_F(Upgrade, VersionFourRunsPaletteFormationAndLastSteps) {
  // Palettes 0..3 used; the old form is a memory image of 8 words a palette.
  Bytes pal;
  // Word w of palette p is p * 256 + w + 1, so no word is zero and each shows its origin: palette
  // 3 starts with 0x301. The 96 zero palettes after them fill the lump up to 100, and the search
  // for the last used one must stop at 3.
  for (int p = 0; p < 4; ++p)
    for (int w = 0; w < 8; ++w) pal.append_word(p * 0x100 + w + 1);
  pal.append_zeros(96 * 16);
  desc.raw_lumps.push_back({"fixture.pal", fixture::memory_image(pal.data)});
  desc.formations = {fixture::WordRecord(40, 9), fixture::WordRecord(40, 8)};
  set_gen({{GEN_FORMAT_VERSION, 4}});
  build();
  const size_t mark = debuglog_mark();
  run();
  const auto notes = notes_since(mark);
  EXPECT_TRUE(has(notes, "March 31 2001 format (5)"));
  EXPECT_TRUE(has(notes, "Last used palette is 3"));
  EXPECT_TRUE(has(notes, "Quandrel format (6)"));
  EXPECT_FALSE(has(notes, "Sept 15 2000 format (4)"));
  EXPECT_EQ(gen[GEN_FORMAT_VERSION], 7);

  const std::string newpal = get(lump("pal"));
  // The new form has a 16-byte header, with 4444 and the last palette number in its first two
  // words, then palettes 0 to 3 of 16 bytes each: 5 * 16 = 80 bytes.
  ASSERT_EQ(newpal.size(), 5u * 16);
  EXPECT_EQ(newpal.substr(0, 16), words_bytes({4444, 3, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(newpal.substr(16), pal.data.substr(0, 64));

  const std::string form = get(lump("for"));
  // A formation is 40 words, or 80 bytes. The step clears words 34 and 35 only, so the other words
  // must keep the fill value, 9 in the first formation and 8 in the second.
  for (int f = 0; f < 2; ++f) {
    for (int w = 0; w < 40; ++w)
      EXPECT_EQ(word_of(form, 80 * f + 2 * w), (w == 34 || w == 35) ? 0 : 9 - f) << f << " " << w;
  }
  const std::string gendata = get(lump("gen"));
  EXPECT_EQ(word_of(gendata, 7 + 2 * GEN_FORMAT_VERSION), 7);
}

TEST_F(Upgrade, AllZeroPalettesCountAsAHundred) {
  // 1600 bytes are 100 palettes of 16. With no used palette to find, the upgrade takes 99 as the
  // last one and keeps them all, which gives 101 blocks of 16 with the header.
  desc.raw_lumps.push_back({"fixture.pal", fixture::memory_image(std::string(1600, '\0'))});
  set_gen({{GEN_FORMAT_VERSION, 4}});
  build();
  const size_t mark = debuglog_mark();
  run();
  EXPECT_TRUE(has(notes_since(mark), "Last used palette is 99"));
  EXPECT_EQ(get(lump("pal")).size(), 101u * 16);
}

TEST_F(Upgrade, VersionThreeClearsNewAttackBitsAndOptionBits) {
  fixture::WordRecord attack(40, 0);
  // Words 20 to 23 hold bits 0 to 63, 16 to a word, so bit 60 is bit 12 of word 23, or 0x1000.
  // Clearing bit 2 turns word 20 into 0xFFFB, and clearing bits 21 and up leaves 16 to 20 of word
  // 21, or 0x001F.
  attack[20] = 0xFFFF;
  attack[21] = 0xFFFF;
  attack[22] = 0xFFFF;
  attack[23] = 0x1000;  // bit 60
  attack[18] = 7;
  fixture::WordRecord plain(40, 0);
  // This attack also starts with 7 in word 18 but lacks bit 60, so the word must become 0, not 1.
  // Its only set bit is bit 2, which leaves word 20 empty.
  plain[18] = 7;
  plain[20] = 0x0004;
  desc.attacks = {attack, plain};
  set_gen({{GEN_FORMAT_VERSION, 3}, {GEN_OPTION_BITS, 0xFF}});
  build();
  run();
  const std::string dt6 = get(lump("dt6"));
  // Word 18 tells whether bit 60 was set; bits 2, 21..58 and 60..63 are gone.
  EXPECT_EQ(word_of(dt6, 2 * 18), 1);
  EXPECT_EQ(word_of(dt6, 2 * 20) & 0xFFFF, 0xFFFB);
  EXPECT_EQ(word_of(dt6, 2 * 21) & 0xFFFF, 0x001F);
  EXPECT_EQ(word_of(dt6, 2 * 22), 0);
  EXPECT_EQ(word_of(dt6, 2 * 23) & 0xFFFF, 0x0000);
  EXPECT_EQ(word_of(dt6, 80 + 2 * 18), 0);
  EXPECT_EQ(word_of(dt6, 80 + 2 * 20), 0);
  EXPECT_EQ(gen[GEN_OPTION_BITS], 0x3F);
}

TEST_F(Upgrade, VersionOneConvertsDoorsFontAnimationAndTiles) {
  // Two maps; the old doors lump holds 20 maps of 300 words.
  desc.maps.push_back(desc.maps[0]);
  Bytes dor;
  // The value names its place: 7150 is word 150 of map 7. Each map takes 600 bytes, so the checks
  // below find it at 600 * 7 + 2 * 150, and a wrong stride would show at once. The largest value,
  // 19299, still fits a signed word.
  for (int m = 0; m < 20; ++m)
    for (int i = 0; i < 300; ++i) dor.append_word(m * 1000 + i);
  desc.raw_lumps.push_back({"fixture.dor", fixture::memory_image(dor.data)});
  // Map 1: 3 x 2 tiles, 158 at the last column of row 0 and first of row 1.
  Bytes tiles;
  tiles.append_word(3);
  tiles.append_word(2);
  // Tile 158 becomes 206 (0xCE), while its neighbour 157 (0x9D) stays. The two 158s lie on either
  // side of a row break, so a loop that misses the end or the start of a row fails the comparison
  // of t01.
  for (int v : {1, 2, 158, 158, 5, 157}) tiles.append_byte(v);
  desc.raw_lumps.push_back({"fixture.t01", fixture::memory_image(tiles.data)});
  desc.textboxes.resize(2);
  set_gen({{GEN_FORMAT_VERSION, 1}});
  build();
  const size_t mark = debuglog_mark();
  run();
  const auto notes = notes_since(mark);
  EXPECT_TRUE(has(notes, "June 18 1999 format (2)"));
  EXPECT_TRUE(has(notes, "Updating Door Format..."));
  EXPECT_TRUE(has(notes, "Enforcing default font"));
  EXPECT_TRUE(logged_since(mark, "rpgfix:rpgfix:Making AniMaptiles Backward Compatible"));
  EXPECT_TRUE(has(notes, " map 0"));
  EXPECT_TRUE(has(notes, " map 1"));
  EXPECT_EQ(gen[GEN_FORMAT_VERSION], 7);

  const std::string dox = get(lump("dox"));
  ASSERT_GE(dox.size(), 20u * 600);
  EXPECT_EQ(word_of(dox, 0), 0);
  EXPECT_EQ(word_of(dox, 600 * 7 + 2 * 150), 7150);
  EXPECT_EQ(word_of(dox, 600 * 19 + 2 * 299), 19299);

  std::array<int32_t, FONT_DATA_WORDS> builtin{};
  copybuiltinfont(builtin);
  EXPECT_EQ(std::vector<int32_t>(font.begin(), font.end()), std::vector<int32_t>(builtin.begin(), builtin.end()));
  const std::string fnt = get(lump("fnt"));
  // The lump is a 7-byte header and 2048 data bytes, and the header word at byte 5 repeats the
  // data length. Font entries are 32-bit in memory but 16-bit in the file, hence the int16_t cast
  // below.
  ASSERT_EQ(fnt.size(), 7u + 2048);
  EXPECT_EQ(word_of(fnt, 5), 2048);
  EXPECT_EQ(word_of(fnt, 7 + 2 * 300), static_cast<int16_t>(builtin[300]));

  const std::string tap = get(lump("tap"));
  ASSERT_GE(tap.size(), 15u * 80);
  const std::string pattern = words_bytes({112, 0, 5, 3, 5, 4, 0, 0, 0, 0, 0, 3, 1, 3, 1, 0, 0, 0, 0, 0});
  // Record 14 is 80 bytes made of two halves of 20 words, and both must receive the same pattern.
  EXPECT_EQ(tap.substr(14 * 80, 40), pattern);
  EXPECT_EQ(tap.substr(14 * 80 + 40, 40), pattern);

  const std::string t01 = get(lump("t01"));
  EXPECT_EQ(t01, fixture::memory_image(words_bytes({3, 2}) + std::string("\x01\x02\xCE\xCE\x05\x9D", 6)));
}

TEST_F(Upgrade, VersionZeroFlushesBoxesAndRestoresCountsAndPassword) {
  fixture::TextBoxSpec box;
  box.lines[0] = "Hello";
  // A nonzero fill makes the flush visible: the fields checked for zero below can only be zero if
  // the upgrade cleared them. The check that after is not 0 shows that the flush leaves an older
  // field alone.
  for (int w = 160; w < 205; ++w) box.words[w] = 0x2121;
  desc.textboxes = {box, box};
  // The oldest password form: the length in gen(94), characters from gen(6).
  set_gen({{GEN_FORMAT_VERSION, 0}, {GEN_PASSWORD_FORM, 0}, {GEN_PASSWORD_94, 3}, {6, 'a'}, {7, 'b'}, {8, 'c'}});
  build();
  const size_t mark = debuglog_mark();
  run();
  const auto notes = notes_since(mark);
  for (const char* note : {"Ancient Pre-1999 format (1)", "Flushing New Text Data...", "July 8 1999 format (3)",
                           "Put record count defaults in GEN...", "Sept 15 2000 format (4)"})
    EXPECT_TRUE(has(notes, note)) << note;
  EXPECT_EQ(gen[GEN_FORMAT_VERSION], 7);
  const std::array<int, 14> counts = {40, 149, 79, 29, 119, 149, 99, 14, 200, 59, 500, 1000, 99, 999};
  for (int i = 0; i < 14; ++i) EXPECT_EQ(gen[26 + i], counts[static_cast<size_t>(i)]) << 26 + i;
  EXPECT_EQ(gen[GEN_PASSWORD_FORM], 256);
  EXPECT_EQ(password_text_newer(), "abc");

  // The newer fields of both boxes are cleared; text and older fields stay.
  gen[GEN_LAST_TEXTBOX] = 1;
  for (int n = 0; n < 2; ++n) {
    TextBox loaded;
    LoadTextBox(loaded, n);
    EXPECT_EQ(loaded.text[0], "Hello");
    EXPECT_EQ(loaded.money, 0);
    EXPECT_EQ(loaded.door_tag, 0);
    EXPECT_EQ(loaded.menu, 0);
    EXPECT_EQ(loaded.choice[0], "");
    EXPECT_EQ(loaded.choice_tag[1], 0);
    EXPECT_EQ(loaded.boxstyle, 0);
    EXPECT_EQ(loaded.music, 0);
    EXPECT_EQ(loaded.no_box, 0);
    EXPECT_NE(loaded.after, 0);
  }
}

TEST_F(Upgrade, PasswordIsCarriedIntoTheNewerForm) {
  // Through the second form (from version 2) or straight from the oldest (7).
  struct Case {
    int version;
    std::string text;
  };
  for (const Case& c : {Case{2, "secret"}, Case{2, ""}, Case{7, "seventeen-chars!!"}, Case{7, ""}}) {
    SCOPED_TRACE(std::to_string(c.version) + " " + c.text);
    desc = fixture::default_game();
    // Assigning the whole map drops the default game's words, so only these and the characters set
    // below reach the file. An empty password is stored as length -1, not 0.
    desc.gen_words = {{GEN_FORMAT_VERSION, c.version},
                      {GEN_PASSWORD_FORM, 0},
                      {GEN_PASSWORD_94, c.text.empty() ? -1 : static_cast<int>(c.text.size())}};
    for (size_t i = 0; i < c.text.size(); ++i) desc.gen_words[6 + static_cast<int>(i)] = static_cast<uint8_t>(c.text[i]);
    build();
    // The fixture must already read back correctly in the oldest form; otherwise a failure after
    // run() could come from the setup and not from the conversion.
    EXPECT_EQ(password_text_oldest(), c.text);
    run();
    EXPECT_EQ(gen[GEN_PASSWORD_FORM], 256);
    EXPECT_EQ(password_text_newer(), c.text);
  }
}

TEST_F(Upgrade, CorruptLumpsAreLoggedAndSkipped) {
  // The oldest game, every fix due, and lumps that are unreadable, too short
  // or claim sizes they do not have.
  desc.fixbits = 0;
  desc.omit = {"attack.bin", "songdata.bin"};
  Bytes tiles;
  // The header claims 30000 x 30000 tiles, but a single byte follows. The upgrade must go by the
  // bytes present: it logs that only 1 tile is looked at and still turns that 158 into 206. The
  // tile is at byte 11, after 7 header bytes and two size words.
  tiles.append_word(30000);
  tiles.append_word(30000);
  tiles.append_byte(158);
  desc.raw_lumps.push_back({"fixture.t00", fixture::memory_image(tiles.data)});
  desc.raw_lumps.push_back({"fixture.d00", "\xFD\x99"});
  desc.raw_lumps.push_back({"fixture.n00", "\xFD"});
  // The length is given because the text contains a zero byte, at which a plain literal would end.
  desc.raw_lumps.push_back({"fixture.sng", std::string("\"\0\xFF,\r\r\n\"", 8)});
  desc.binsize = {-5, 0, 32767, 1, 3, -1, 7, 1, 1};
  set_gen({{GEN_FORMAT_VERSION, 0}, {GEN_LAST_ATTACK, 20}, {GEN_LAST_HERO, 5}, {GEN_LAST_TEXTBOX, 3}});
  build();
  fs::remove(lump("dt1"));
  fs::create_directory(lump("dt1"));  // there, but not a file
  const size_t mark = debuglog_mark();
  run();
  EXPECT_EQ(gen[GEN_FORMAT_VERSION], 7);
  EXPECT_TRUE(logged_containing_since(mark, "fixture.dt1; skipped"));
  EXPECT_TRUE(logged_containing_since(mark, "only its first 1 tiles are looked at"));
  // The one tile there is was still moved.
  EXPECT_EQ(static_cast<uint8_t>(get(lump("t00"))[11]), 206);
  // Twelve bits, 0 to 11, one for each fix. They are all set although dt1 could not be read, so a
  // fix whose lump was skipped is still marked as done.
  EXPECT_EQ(word_of(get(game("fixbits.bin")), 0), 0x0FFF);
  const std::string gendata = get(lump("gen"));
  ASSERT_EQ(gendata.size(), 1007u);
  EXPECT_EQ(word_of(gendata, 7 + 2 * GEN_FORMAT_VERSION), 7);
}

// Missing lumps and record growth ------------------------------------------------

TEST_F(Upgrade, MissingLumpsAreCreatedAndRecordsGrow) {
  desc.omit = {"binsize.bin", "attack.bin", "songdata.bin", "palettes.bin", "menus.bin", "menuitem.bin",
               "archinym.lmp", "fixture.veh"};
  // Old record sizes: 400-byte text boxes and 40-byte map headers.
  Bytes say(400);
  // The first and the last word of the 400-byte record are set, so losing either end while the
  // record grows would show.
  say.word_at(0, 0x6948);  // "Hi"
  say.word_at(398, 77);
  desc.raw_lumps.push_back({"fixture.say", say.data});
  Bytes map;
  for (int w = 0; w < 20; ++w) map.append_word(w + 1);
  desc.raw_lumps.push_back({"fixture.map", map.data});
  fixture::WordRecord enemy(160, 3);
  desc.enemies = {enemy, enemy};
  // Song names: a quoted name with a comma, a name past 30 characters, and
  // the FM song lump of song 7 makes 7 the last song.
  desc.raw_lumps.push_back({"fixture.sng", "\"Title, with comma\",A song name that is longer than thirty\r\nThird,,"});
  desc.raw_lumps.push_back({"fixture.7", "fm"});
  desc.uicolors.clear();
  set_gen({{GEN_LAST_ATTACK, 9}, {GEN_LAST_SONG, 2}});
  build();
  // The vehicle data comes from talemill.new beside the program.
  fs::create_directories(root / "program");
  // Another lump comes first in the archive, so the vehicle data must be found by name and not by
  // position. The copy unpacked into temp has to be gone after the run.
  put(root / "program" / "talemill.new",
      fixture::archive_bytes({{"other.lmp", "x"}, {"talemill.veh", std::string(80, '\x05')}}));

  const size_t mark = debuglog_mark();
  run();
  const auto notes = notes_since(mark);
  for (const char* note : {"generate default archinym.lmp", "add vehicle data", "Init extended attack data...",
                           "Re-init recycled enemy data...", "Upgrading Song Name format...",
                           "Upgrading Master Palette format...", "Creating default menu file...",
                           "Adding default UI colors...", "fixture.say record size = 410",
                           "fixture.map record size = 50"})
    EXPECT_TRUE(has(notes, note)) << note;

  EXPECT_EQ(get(game("archinym.lmp")), "fixture\r\nTALEMILL wip 20090325 .test(previous)\r\n");
  EXPECT_EQ(get(lump("veh")), std::string(80, '\x05'));
  EXPECT_FALSE(fs::exists(root / "temp" / "talemill.veh"));
  EXPECT_EQ(gen[GEN_VEHICLES_ADDED], 2);

  const std::string binsize = get(game("binsize.bin"));
  ASSERT_EQ(binsize.size(), 18u);
  // Ids 3, 5, 6 and 7 had no old size: the 0 stored for them reads as the current size.
  const std::array<int, 9> sizes = {122, 84, 32, 0, 50, 0, 0, 0, 410};
  for (size_t id = 0; id < 9; ++id)
    if (sizes[id] != 0) {
      EXPECT_EQ(word_of(binsize, 2 * id), sizes[id]) << id;
    }

  // The last attack is 9, so records 0 to 9 are made, ten of 122 bytes.
  EXPECT_EQ(get(game("attack.bin")), std::string(10 * 122, '\0'));
  const std::string dt1 = get(lump("dt1"));
  // The step clears enemy words 17 to 52. Words 16 and 53 sit just outside and must keep the 3
  // they were filled with.
  for (int e = 0; e < 2; ++e)
    for (int w : {0, 16, 17, 52, 53, 159}) EXPECT_EQ(word_of(dt1, 320 * e + 2 * w), (w >= 17 && w <= 52) ? 0 : 3) << w;

  // Each text box keeps its 400 bytes and gains 10 zero bytes.
  const std::string newsay = get(lump("say"));
  ASSERT_EQ(newsay.size(), 410u);
  EXPECT_EQ(newsay.substr(0, 400), say.data);
  const std::string newmap = get(lump("map"));
  EXPECT_EQ(newmap, map.data + std::string(10, '\0'));

  EXPECT_EQ(gen[GEN_LAST_SONG], 7);
  const std::string songs = get(game("songdata.bin"));
  // A record is 32 bytes: a length word and up to 30 characters. Song 7 makes it eight records.
  // The second name is cut to 30, and record 7 has length 0 because the old lump names only three
  // songs.
  ASSERT_EQ(songs.size(), 8u * 32);
  EXPECT_EQ(word_of(songs, 0), 17);
  EXPECT_EQ(songs.substr(2, 17), "Title, with comma");
  EXPECT_EQ(word_of(songs, 32), 30);
  EXPECT_EQ(songs.substr(34, 30), std::string("A song name that is longer than thirty").substr(0, 30));
  EXPECT_EQ(word_of(songs, 64), 5);
  EXPECT_EQ(songs.substr(66, 5), "Third");
  EXPECT_EQ(word_of(songs, 7 * 32), 0);

  const std::string palettes = get(game("palettes.bin"));
  const std::string mas = get(lump("mas"));
  ASSERT_EQ(palettes.size(), 4u + 768);
  EXPECT_EQ(word_of(palettes, 0), 4);
  EXPECT_EQ(word_of(palettes, 2), 768);
  // Two header words, then 768 bytes, three for each of 256 colours. The step of 97 is not a
  // multiple of 3, so the samples fall on all three places of a colour triple.
  for (size_t i = 0; i < 768; i += 97)
    EXPECT_EQ(static_cast<uint8_t>(palettes[4 + i]), sixbit_to_eightbit(word_of(mas, 7 + 2 * i) & 63)) << i;

  gen[GEN_LAST_MENU] = 0;
  MenuRecord menu;
  load_menu_record(work_lump("menus.bin").string(), menu, 0, true);
  load_menu_items(work_lump("menuitem.bin").string(), menu.items, 0);
  MenuRecord expected;
  make_default_main_menu(expected);
  EXPECT_EQ(menu.name, expected.name);
  EXPECT_EQ(menu.items[0].caption, expected.items[0].caption);

  UiColorSet set{};
  UiColorSet old{};
  // A game without a colour set gets the old default set, not the one a new game is built with.
  default_ui_colors_old(old);
  ReadUIColorSet(set, 0);
  EXPECT_EQ(set, old);
  EXPECT_EQ(get(game("uicolors.bin")).size(), 126u);
}

TEST_F(Upgrade, MissingVehicleArchiveOrLumpChangesNothingElse) {
  struct Case {
    const char* what;
    std::string archive;  // empty: no talemill.new
  };
  // The entry claims 5000 bytes and holds 5, so unpacking must not leave a partial lump in temp.
  // The other entry has a path in its name; followed from temp it would land in root, which the
  // last check of the loop looks at.
  const std::string cutoff = fixture::archive_entry("talemill.veh", 5000, "short");
  const std::string escape = fixture::archive_entry("../talemill.veh", 3, "abc");
  for (const Case& c : {Case{"no archive", ""}, Case{"lump cut off", cutoff}, Case{"unsafe name", escape}}) {
    SCOPED_TRACE(c.what);
    desc = fixture::default_game();
    desc.omit = {"fixture.veh"};
    build();
    // build() replaces only the game folder, so the previous case's archive has to be removed
    // here.
    fs::remove_all(root / "program");
    if (!c.archive.empty()) {
      fs::create_directories(root / "program");
      put(root / "program" / "talemill.new", c.archive);
    }
    run();
    EXPECT_FALSE(fs::exists(lump("veh")));
    EXPECT_EQ(gen[GEN_VEHICLES_ADDED], 0);
    EXPECT_TRUE(fs::is_empty(root / "temp"));
    EXPECT_FALSE(fs::exists(root / "talemill.veh"));
  }
}

// One-off fixes ------------------------------------------------------------------------

class UpgradeFixes : public Upgrade {
 protected:
  // The base set-up assigns desc, so the changes follow it. Cleared fix bits make every one-off
  // fix due, and the data below holds values that differ from what the fixes write, so that each
  // fix leaves a trace.
  void SetUp() override {
    Upgrade::SetUp();
    desc.fixbits = 0;
    // Attacks: words 93..99 (ammunition) set; 1 and 3 are old stun attacks
    // that get target disabling, 2 and 4 are not.
    auto attack = [](int word5, int word11, int bits20) {
      // A record of 101 words is stored in two lumps: the first 40 words in dt6 and the other 61,
      // or 122 bytes, in attack.bin.
      fixture::WordRecord a(101, 0);
      a[18] = 14;
      a[5] = word5;
      a[11] = word11;
      a[20] = bits20;
      for (int w = 93; w <= 99; ++w) a[static_cast<size_t>(w)] = 5;
      return a;
    };
    fixture::WordRecord none(101, 0);
    none[93] = 5;
    desc.attacks = {none, attack(3, 0, 0), attack(5, 0, 0), attack(6, -1, 0), attack(1, 0, 1)};
    fixture::WordRecord enemy(160, 9);
    desc.enemies = {enemy};
    desc.heroes.resize(3);
    for (auto& hero : desc.heroes) {
      hero.portrait_picture = 3;
      hero.portrait_palette = 4;
    }
    fixture::TextBoxSpec box;
    box.words[TBW_PORTRAIT_PAL] = 7;
    desc.textboxes = {box, box};
    // Door links: A, then B and C that lead nowhere, D with a tag, E from door 1.
    desc.maps[0].links = {{0, 5, 1, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 3, 0}, {1, 0, 0, 0, 0}};
    desc.maps[0].npcdefs.resize(40);
    for (auto& def : desc.maps[0].npcdefs) def.picture = 3;
    set_gen({{GEN_ENEMY_FADE, 5}, {GEN_COMPAT_BITS, 0x10}, {GEN_SOUND_ACCEPT, 3}, {GEN_SOUND_CANCEL, 4}});
  }
};

TEST_F(UpgradeFixes, EachFixRunsOnceWithItsNote) {
  build();
  size_t mark = debuglog_mark();
  run();
  const auto notes = notes_since(mark);
  const std::vector<std::string> fixnotes = {
      "Auto-Updating obsolete RPG file", "Zero new ammunition data...", "Reset hero hand points...", "Target disabling old stun attacks...",
      "Initializing default enemy fade...", "Initializing default enemy fade (per enemy)...",
      "Enabling Simulate pushable NPC bug bitset...", "Store max item number in GEN...",
      "Disable redundant blank door links...", "Set default soundeffects...", "Initialize extended NPC data...",
      "Initialize hero portrait data...", "Initialize text box portrait data..."};
  // The whole list is compared, so the order counts, a repeated note fails, and so does a note of
  // any step that should not be due.
  EXPECT_EQ(notes, fixnotes);
  EXPECT_EQ(word_of(get(game("fixbits.bin")), 0), 0x0FFF);

  // 0 and 2: attack.bin record word k is attack word 40 + k.
  const std::string ext = get(game("attack.bin"));
  // Attack words 93 to 99 are words 53 to 59 here. Word 25 is attack word 65, whose bit 12 is set
  // for attacks 1 and 3 alone.
  for (int a = 0; a < 5; ++a) {
    for (int w = 53; w <= 59; ++w) EXPECT_EQ(word_of(ext, 122 * a + 2 * w), 0) << a;
    const bool disabled = a == 1 || a == 3;
    EXPECT_EQ(word_of(ext, 122 * a + 2 * 25), disabled ? 1 << 12 : 0) << a;
  }
  // 1 and 10: heroes.
  const std::string dt0 = get(lump("dt0"));
  for (int h = 0; h < 3; ++h) {
    const size_t at = 636 * static_cast<size_t>(h);
    EXPECT_EQ(word_of(dt0, at + 2 * 297), 24);
    EXPECT_EQ(word_of(dt0, at + 2 * 298), 0);
    EXPECT_EQ(word_of(dt0, at + 2 * 299), -20);
    EXPECT_EQ(word_of(dt0, at + 2 * HEROW_PORTRAIT), -1);
    EXPECT_EQ(word_of(dt0, at + 2 * HEROW_PORTRAIT_PAL), -1);
  }
  // 3, 5, 6, 8: general data.
  EXPECT_EQ(gen[GEN_ENEMY_FADE], 0);
  EXPECT_EQ(gen[GEN_COMPAT_BITS], 0x11);
  EXPECT_EQ(gen[GEN_LAST_ITEM], 254);
  // The accept sound 3 is copied to words 181 to 183 and the cancel sound 4 to 184 and 185, while
  // 179 and 180 keep the two originals.
  const std::map<int, int> sounds = {{179, 3}, {180, 4}, {181, 3}, {182, 3}, {183, 3}, {184, 4}, {185, 4}};
  for (auto [w, v] : sounds) EXPECT_EQ(gen[w], v) << w;
  // 4: the enemy's own fade.
  const std::string dt1 = get(lump("dt1"));
  for (int w : {21, 22, 23, 24}) EXPECT_EQ(word_of(dt1, 2 * w), (w == 22 || w == 23) ? 0 : 9) << w;
  // 7: B and C lose their source door; A, D and E stay.
  const std::string links = get(lump("d00"));
  const std::array<int, 5> sources = {0, -1, -1, 0, 1};
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(word_of(links, 7 + 2 * i), sources[i]) << i;
  // The lump stores links field by field, 200 words to a field, so word 200 is the second field of
  // link A. Its 5 shows that only the source doors were rewritten.
  EXPECT_EQ(word_of(links, 7 + 2 * 200), 5);
  // 9: definitions 36 on are blank.
  const std::string npcs = get(lump("n00"));
  // The fixture gave definitions 0 to 39 picture 3. Numbers 35 and 36 are the two sides of the
  // limit: 36 and 39 lose their picture although it was set, and their second word becomes -1.
  for (int d : {0, 35, 36, 39, 99}) {
    EXPECT_EQ(word_of(npcs, 7 + 30 * d), d < 36 ? 3 : 0) << d;
    if (d >= 36) {
      EXPECT_EQ(word_of(npcs, 7 + 30 * d + 2), -1) << d;
    }
  }
  // 11: text boxes.
  const std::string say = get(lump("say"));
  for (int b = 0; b < 2; ++b) EXPECT_EQ(word_of(say, 410 * b + 2 * TBW_PORTRAIT_PAL), -1) << b;

  // A second load finds every fix marked and changes nothing they touched.
  const auto once = snapshot();
  read_general_data_lump(game_lump("gen"));
  // If the fade fix ran again it would put this back to 0. The 5 is saved with the general data,
  // which is why fixture.gen is exempted below.
  gen[GEN_ENEMY_FADE] = 5;
  mark = debuglog_mark();
  run();
  EXPECT_TRUE(notes_since(mark).empty());
  EXPECT_EQ(gen[GEN_ENEMY_FADE], 5);
  expect_same_files(once, snapshot(), "fixture.gen");
}

TEST_F(UpgradeFixes, HandPointsAlreadySetInOneHeroAreKept) {
  // One nonzero hand-point word in one hero is enough to hold the fix back for all three, so the
  // heroes whose words are still zero must stay as they are too.
  desc.heroes[2].words[298] = 5;
  build();
  const std::string before = get(lump("dt0"));
  run();
  const std::string after = get(lump("dt0"));
  for (int h = 0; h < 3; ++h)
    for (int w = 297; w <= 300; ++w)
      EXPECT_EQ(word_of(after, 636 * h + 2 * w), word_of(before, 636 * h + 2 * w)) << h << " " << w;
}

// The progress window ----------------------------------------------------------------------

TEST_F(Upgrade, ProgressWindowScrollsTwoLinesAtTheBottom) {
  upgrade_window_reset();
  settextcolors(15, 0);
  // Colour 9 marks the page outside the window. Row 19 must still have it after the notes and
  // after the scroll, while the window from row 20 down is cleared to the text background, 0.
  pagefillrows(0, 9, 0, 199);
  const size_t mark = debuglog_mark();
  // The first note also brings the heading, which takes the line at y = 20. Note n then lands at
  // 20 + 8 * n, so note 21 is at 188, the last line that fits on a page of 200 rows.
  for (int n = 1; n <= 21; ++n) upgrade_note("note " + std::to_string(n));
  EXPECT_TRUE(logged_since(mark, "rpgfix:Auto-Updating obsolete RPG file"));
  EXPECT_TRUE(logged_since(mark, "rpgfix:note 21"));
  const CapturedFrame before = sp.last_frame();
  // Rows above the window are left; the window was cleared, then one line a note.
  EXPECT_EQ(before.pixels[19 * PAGE_WIDTH], 9);
  // Anything other than colour 0 counts as ink, so a line reported as empty has also been cleared
  // of the old colour 9.
  auto row_has_ink = [](const CapturedFrame& f, int top) {
    for (int y = top; y < top + 8; ++y)
      for (int x = 0; x < PAGE_WIDTH; ++x)
        if (f.pixels[static_cast<size_t>(y * PAGE_WIDTH + x)] != 0) return true;
    return false;
  };
  EXPECT_TRUE(row_has_ink(before, 20));
  EXPECT_TRUE(row_has_ink(before, 188));  // note 21 at y = 188

  // Note 22 would start at 196 and run past the page. The window moves up two lines, 16 rows, and
  // the note goes to 196 - 16 = 180, leaving the line at 188 blank for the next one.
  upgrade_note("note 22");
  const CapturedFrame after = sp.last_frame();
  for (int y = 20; y < 180; ++y)
    for (int x = 0; x < PAGE_WIDTH; x += 7)
      ASSERT_EQ(after.pixels[static_cast<size_t>(y * PAGE_WIDTH + x)],
                before.pixels[static_cast<size_t>((y + 16) * PAGE_WIDTH + x)])
          << x << "," << y;
  EXPECT_TRUE(row_has_ink(after, 180));  // note 22 after the scroll
  EXPECT_FALSE(row_has_ink(after, 188));
  EXPECT_EQ(after.pixels[19 * PAGE_WIDTH], 9);
}

}  // namespace
