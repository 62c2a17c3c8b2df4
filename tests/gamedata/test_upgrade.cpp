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
#include "gamedata/lumps.h"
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
  if (byteoffset + 2 > bytes.size()) return 0;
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
  MenuRecord menu;
  make_default_main_menu(menu);
  const MenuFiles before = menufiles;
  set_menu_definition_paths(work_lump("menus.bin").string(), work_lump("menuitem.bin").string());
  const bool saved = save_menu_record(menufiles.menus, menu, 0);
  menufiles = before;
  return saved;
}

class Upgrade : public GameFolderTest {
 protected:
  void SetUp() override {
    GameFolderTest::SetUp();
    sp.install();
    spec = fixture::default_game();
    set_upgrade_hooks(UpgradeHooks{root / "program", ".test", save_default_menu});
  }
  void TearDown() override {
    sp.uninstall();
    GameFolderTest::TearDown();
  }

  fs::path lump(std::string_view ext) const { return game(std::string("fixture.") + std::string(ext)); }

  // Writes the spec as the game folder and reads its general data.
  void build() {
    std::string error;
    fs::remove_all(root / "game");
    ASSERT_TRUE(fixture::write_game_folder(spec, root / "game", error)) << error;
    forget_record_sizes();
    std::fill(std::begin(gen), std::end(gen), 0);
    ASSERT_TRUE(read_general_data_lump(game_lump("gen")));
  }
  void run() {
    font.fill(7);
    forget_record_sizes();
    upgrade_game_data(font);
  }
  // Every file of the game folder by name.
  std::map<std::string, std::string> snapshot() const {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(root / "game"))
      if (entry.is_regular_file()) files[entry.path().filename().string()] = get(entry.path());
    return files;
  }
  std::vector<std::string> notes_since(size_t mark) const {
    std::vector<std::string> notes;
    const std::vector<std::string> lines = debuglog_lines();
    for (size_t i = mark; i < lines.size(); ++i)
      if (lines[i].rfind("rpgfix:", 0) == 0) notes.push_back(lines[i].substr(7));
    return notes;
  }
  static bool has(const std::vector<std::string>& notes, std::string_view note) {
    return std::find(notes.begin(), notes.end(), note) != notes.end();
  }
  // Sets gen words of the built game and rewrites its .gen lump.
  void set_gen(std::initializer_list<std::pair<int, int>> words) {
    for (auto [w, v] : words) spec.gen_words[w] = v;
  }

  ScriptedPlatform sp;
  GameSpec spec;
  std::array<int32_t, FONT_DATA_WORDS> font{};
};

// An up-to-date game ---------------------------------------------------------------

TEST_F(Upgrade, CurrentGameOnlyRewritesGeneralDataAndSecondRunChangesNothing) {
  spec.uicolors.push_back(fixture::builder_uicolors());
  build();
  const auto before = snapshot();
  size_t mark = debuglog_mark();
  run();
  EXPECT_TRUE(notes_since(mark).empty()) << notes_since(mark).front();
  auto after = snapshot();
  for (const auto& [name, bytes] : before) {
    if (name == "fixture.gen") continue;
    EXPECT_EQ(after[name], bytes) << name;
  }
  EXPECT_EQ(after.size(), before.size());
  // The general data is written as 1000 data bytes with the same values.
  const std::string gendata = after["fixture.gen"];
  ASSERT_EQ(gendata.size(), 1007u);
  for (int w = 0; w < GEN_WORDS; ++w) EXPECT_EQ(word_of(gendata, 7 + 2 * w), word_of(before.at("fixture.gen"), 7 + 2 * w)) << w;

  // An old game upgraded once is left alone the second time (but for .gen).
  spec = fixture::default_game();
  set_gen({{GEN_FORMAT_VERSION, 4}, {GEN_PASSWORD_FORM, 0}});
  spec.fixbits = 0;
  spec.omit = {"binsize.bin", "songdata.bin", "attack.bin"};
  build();
  run();
  const auto once = snapshot();
  mark = debuglog_mark();
  ASSERT_TRUE(read_general_data_lump(game_lump("gen")));
  run();
  EXPECT_TRUE(notes_since(mark).empty());
  EXPECT_EQ(snapshot(), once);
}

TEST_F(Upgrade, UnwritableWorkingFolderIsLeftAlone) {
  build();
  const auto before = snapshot();
  // A working folder that is not a folder cannot take the test file.
  const fs::path real = workfolder;
  workfolder = root / "game" / "fixture.gen";
  gen[GEN_FORMAT_VERSION] = 0;
  size_t mark = debuglog_mark();
  run();
  workfolder = real;
  const auto notes = notes_since(mark);
  ASSERT_EQ(notes.size(), 3u);
  EXPECT_EQ(notes[0], "Auto-Updating obsolete RPG file");
  EXPECT_EQ(notes[1], (root / "game" / "fixture.gen").string() + " not writable");
  EXPECT_EQ(notes[2], "Making no attempt to upgrade");
  EXPECT_EQ(snapshot(), before);
}

// Format-version steps -------------------------------------------------------------

TEST_F(Upgrade, VersionFourRunsPaletteFormationAndLastSteps) {
  // Palettes 0..3 used; the old form is a memory image of 8 words a palette.
  Bytes pal;
  for (int p = 0; p < 4; ++p)
    for (int w = 0; w < 8; ++w) pal.append_word(p * 0x100 + w + 1);
  pal.append_zeros(96 * 16);
  spec.raw_lumps.push_back({"fixture.pal", fixture::memory_image(pal.data)});
  spec.formations = {fixture::WordRecord(40, 9), fixture::WordRecord(40, 8)};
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
  ASSERT_EQ(newpal.size(), 5u * 16);
  EXPECT_EQ(newpal.substr(0, 16), words_bytes({4444, 3, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(newpal.substr(16), pal.data.substr(0, 64));

  const std::string form = get(lump("for"));
  for (int f = 0; f < 2; ++f) {
    for (int w = 0; w < 40; ++w)
      EXPECT_EQ(word_of(form, 80 * f + 2 * w), (w == 34 || w == 35) ? 0 : 9 - f) << f << " " << w;
  }
  const std::string gendata = get(lump("gen"));
  EXPECT_EQ(word_of(gendata, 7 + 2 * GEN_FORMAT_VERSION), 7);
}

TEST_F(Upgrade, AllZeroPalettesCountAsAHundred) {
  spec.raw_lumps.push_back({"fixture.pal", fixture::memory_image(std::string(1600, '\0'))});
  set_gen({{GEN_FORMAT_VERSION, 4}});
  build();
  const size_t mark = debuglog_mark();
  run();
  EXPECT_TRUE(has(notes_since(mark), "Last used palette is 99"));
  EXPECT_EQ(get(lump("pal")).size(), 101u * 16);
}

TEST_F(Upgrade, VersionThreeClearsNewAttackBitsAndOptionBits) {
  fixture::WordRecord attack(40, 0);
  attack[20] = 0xFFFF;
  attack[21] = 0xFFFF;
  attack[22] = 0xFFFF;
  attack[23] = 0x1000;  // bit 60
  attack[18] = 7;
  fixture::WordRecord plain(40, 0);
  plain[18] = 7;
  plain[20] = 0x0004;
  spec.attacks = {attack, plain};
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
  spec.maps.push_back(spec.maps[0]);
  Bytes dor;
  for (int m = 0; m < 20; ++m)
    for (int i = 0; i < 300; ++i) dor.append_word(m * 1000 + i);
  spec.raw_lumps.push_back({"fixture.dor", fixture::memory_image(dor.data)});
  // Map 1: 3 x 2 tiles, 158 at the last column of row 0 and first of row 1.
  Bytes tiles;
  tiles.append_word(3);
  tiles.append_word(2);
  for (int v : {1, 2, 158, 158, 5, 157}) tiles.append_byte(v);
  spec.raw_lumps.push_back({"fixture.t01", fixture::memory_image(tiles.data)});
  spec.textboxes.resize(2);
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
  ASSERT_EQ(fnt.size(), 7u + 2048);
  EXPECT_EQ(word_of(fnt, 5), 2048);
  EXPECT_EQ(word_of(fnt, 7 + 2 * 300), static_cast<int16_t>(builtin[300]));

  const std::string tap = get(lump("tap"));
  ASSERT_GE(tap.size(), 15u * 80);
  const std::string pattern = words_bytes({112, 0, 5, 3, 5, 4, 0, 0, 0, 0, 0, 3, 1, 3, 1, 0, 0, 0, 0, 0});
  EXPECT_EQ(tap.substr(14 * 80, 40), pattern);
  EXPECT_EQ(tap.substr(14 * 80 + 40, 40), pattern);

  const std::string t01 = get(lump("t01"));
  EXPECT_EQ(t01, fixture::memory_image(words_bytes({3, 2}) + std::string("\x01\x02\xCE\xCE\x05\x9D", 6)));
}

TEST_F(Upgrade, VersionZeroFlushesBoxesAndRestoresCountsAndPassword) {
  fixture::TextBoxSpec box;
  box.lines[0] = "Hello";
  for (int w = 160; w < 205; ++w) box.words[w] = 0x2121;
  spec.textboxes = {box, box};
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
    spec = fixture::default_game();
    spec.gen_words = {{GEN_FORMAT_VERSION, c.version},
                      {GEN_PASSWORD_FORM, 0},
                      {GEN_PASSWORD_94, c.text.empty() ? -1 : static_cast<int>(c.text.size())}};
    for (size_t i = 0; i < c.text.size(); ++i) spec.gen_words[6 + static_cast<int>(i)] = static_cast<uint8_t>(c.text[i]);
    build();
    EXPECT_EQ(password_text_oldest(), c.text);
    run();
    EXPECT_EQ(gen[GEN_PASSWORD_FORM], 256);
    EXPECT_EQ(password_text_newer(), c.text);
  }
}

}  // namespace
