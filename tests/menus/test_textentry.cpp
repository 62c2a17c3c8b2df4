/*
 * Checks typing in three stages: the table from scan codes to characters, the editing of a string
 * by one tick's keys, and the hero naming screen built around such editing. Keys have to be
 * scheduled before the snapshot or screen that is to see them. The naming tests also need a hero
 * record on disk and a filled party slot, and since gen, the party arrays and the page numbers are
 * globals, their fixture sets them anew before each test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/input.h"
#include "game/mainloop.h"
#include "gamedata/gen.h"
#include "gamedata/heroes.h"
#include "gamedata/lumps.h"
#include "gamedata/palettes.h"
#include "menus/textentry.h"
#include "state/party.h"
#include "tests/harness/logcheck.h"
#include "tests/harness/scripted_platform.h"

namespace fs = std::filesystem;

namespace {

// Q has a lower code than A, which the "lowest scan code only" case relies on.
constexpr int SC_Q = 16, SC_A = 30, SC_X = 45, SC_C = 46, SC_Y = 21, SC_APOSTROPHE = 40, SC_F1 = 59;

TEST(KeyChars, UsLayoutBySetOneScanCode) {
  const auto beforestartup = keychars;  // typing works before start-up fills the table
  build_scancode_chars();
  EXPECT_EQ(keychars, beforestartup);
  struct Case {
    int32_t scancode, unshifted, shifted;
  };
  const Case cases[] = {
      {0, 0, 0},      {1, 0, 0},      {2, '1', '!'},  {3, '2', '@'},   {11, '0', ')'},  {13, '=', '+'},
      {14, 0, 0},     {15, 0, 0},     {16, 'q', 'Q'}, {27, ']', '}'},  {28, 0, 0},      {29, 0, 0},
      {30, 'a', 'A'}, {39, ';', ':'}, {40, '\'', '"'}, {41, '`', '~'}, {42, 0, 0},      {43, '\\', '|'},
      {44, 'z', 'Z'}, {51, ',', '<'}, {53, '/', '?'}, {54, 0, 0},      {55, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scancode);
    EXPECT_EQ(keychar_at(c.scancode, KEYCHAR_UNSHIFTED), c.unshifted);
    EXPECT_EQ(keychar_at(c.scancode, KEYCHAR_SHIFTED), c.shifted);
    EXPECT_EQ(keychar_at(c.scancode, 2), 0);
    EXPECT_EQ(keychar_at(c.scancode, 3), 0);
  }
  // -1 and 127 must give 0 rather than read a stray entry. 57 is the space bar: it has no
  // character here, although the editing tests expect it to type a blank.
  for (int32_t code : {-1, 56, 57, 127}) EXPECT_EQ(keychar_at(code, KEYCHAR_UNSHIFTED), 0);
}

class TextEntry : public ::testing::Test {
 protected:
  void SetUp() override {
    sp.install();
    build_scancode_chars();
  }
  ScriptedPlatform sp;
};

// All taps of a case fall on one tick, so the cases fix the order within a tick: backspace first,
// then at most one character, with space ahead of letters and the lowest scan code ahead of the
// rest. With a maximum of 4, "abcdef" loses its f, but five characters are still too many for the
// x, which leaves "abcde".
TEST_F(TextEntry, OneTicksKeysEditTheText) {
  struct Case {
    const char* name;
    std::string text;
    int32_t maxlength;
    std::vector<int> taps;
    int shift;  // a Shift key held, 0 none
    std::string expected;
  };
  const Case cases[] = {
      {"letter", "ab", 16, {SC_C}, 0, "abc"},
      {"left shift", "ab", 16, {SC_A}, SC_LSHIFT, "abA"},
      {"right shift, apostrophe", "ab", 16, {SC_APOSTROPHE}, SC_RSHIFT, "ab\""},
      {"space", "ab", 16, {SC_SPACE}, 0, "ab "},
      {"space before a letter", "ab", 16, {SC_SPACE, SC_C}, 0, "ab "},
      {"lowest scan code only", "", 16, {SC_A, SC_Q}, 0, "q"},
      {"backspace and a letter", "ab", 16, {SC_BACKSPACE, SC_X}, 0, "ax"},
      {"backspace on nothing", "", 16, {SC_BACKSPACE}, 0, ""},
      {"at the maximum: letter", "abcd", 4, {SC_X}, 0, "abcd"},
      {"at the maximum: space", "abcd", 4, {SC_SPACE}, 0, "abcd"},
      {"at the maximum: backspace frees room", "abcd", 4, {SC_BACKSPACE, SC_X}, 0, "abcx"},
      {"past the maximum", "abcdef", 4, {SC_BACKSPACE, SC_X}, 0, "abcde"},
      {"negative maximum", "", -5, {SC_X}, 0, ""},
      {"keys without a character", "ab", 16, {SC_ENTER, SC_TAB, SC_ESCAPE, SC_F1, SC_UP}, 0, "ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int64_t tick = sp.next_tick();
    for (int code : c.taps) sp.tap(code, tick);
    // Shift is down for this tick alone, so it is in the same snapshot as the letters but not in
    // the next case.
    if (c.shift) sp.hold(c.shift, tick, tick);
    snapshotkeys();
    std::string text = c.text;
    const int32_t changed = edittextkeys(text, c.maxlength);
    EXPECT_EQ(text, c.expected);
    // The result is -1 for a changed text and 0 otherwise, so a backspace on an empty text or a
    // letter at the maximum counts as no change.
    EXPECT_EQ(changed, c.expected != c.text ? -1 : 0);
    snapshotkeys();  // everything released again
  }
}

// The key is down in all three snapshots, yet one x is expected: a new press types, a key that
// merely stays down does not.
TEST_F(TextEntry, HeldKeyTypesOnce) {
  sp.hold(SC_X, sp.next_tick(), sp.next_tick() + 2);
  std::string text;
  for (int n = 0; n < 3; ++n) {
    snapshotkeys();
    edittextkeys(text, 16);
  }
  EXPECT_EQ(text, "x");
}

class HeroNaming : public TextEntry {
 protected:
  void SetUp() override {
    TextEntry::SetUp();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // A folder named after the test keeps the record files of different tests apart.
    dir = fs::current_path() / (std::string("game_") + info->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    lumpprefix = (dir / "game").string();
    workfolder = dir;
    forget_record_sizes();
    std::fill(std::begin(gen), std::end(gen), 0);
    clear_party_arrays();
    drawpage = 1;
    showpage = 0;
  }
  void TearDown() override { fs::remove_all(dir); }

  // Stores a record with the name limit and puts its hero in the slot. Party slots hold the hero
  // id plus 1, as 0 means empty. The slot's name is set apart from the record's "Stored", so a
  // screen that edited the record's name instead would fail.
  void hero_in_slot(int32_t slot, int32_t heroid, int32_t namelimit, const std::string& name) {
    HeroDef hero;
    hero.name = "Stored";
    hero.max_name_len = namelimit;
    write_hero_def(hero, heroid);
    // Only ever raised, so adding a hero with a lower id does not cut off one written earlier.
    gen[GEN_LAST_HERO] = std::max(gen[GEN_LAST_HERO], heroid);
    heroes[static_cast<size_t>(slot)] = heroid + 1;
    names[static_cast<size_t>(slot)] = name;
  }

  fs::path dir;
};

TEST_F(HeroNaming, KeysEditTheNameUntilUse) {
  struct Tap {
    int64_t tick;
    int code;
  };
  struct Case {
    const char* name;
    std::string start;
    int32_t limit;  // the hero record's; 0 means 16
    std::vector<Tap> taps;
    std::string expected;
  };
  // In the last case "Abcdef" is over its limit of 3: the first x is refused, three backspaces
  // leave "Abc", which is still full, and the next x is refused too. One more backspace makes room
  // and the final x gives "Abx". In the cancel case each Escape brings back "Ana", and the screen
  // waits for Enter.
  const Case cases[] = {
      // Space types a blank although it is a use key; Enter confirms.
      {"typing to the limit", "Ana", 5,
       {{1, SC_BACKSPACE}, {2, SC_C}, {3, SC_SPACE}, {4, SC_X}, {5, SC_Y}, {7, SC_ENTER}}, "Anc x"},
      {"limit 0 is 16", "abcdefghijklmno", 0, {{1, SC_X}, {2, SC_Y}, {4, SC_ENTER}}, "abcdefghijklmnox"},
      {"cancel restores and stays open", "Ana", 0,
       {{1, SC_X}, {2, SC_ESCAPE}, {3, SC_Y}, {4, SC_ESCAPE}, {6, SC_ENTER}}, "Ana"},
      {"empty name", "Al", 0, {{1, SC_BACKSPACE}, {2, SC_BACKSPACE}, {3, SC_ENTER}}, ""},
      {"longer than the limit", "Abcdef", 3,
       {{1, SC_X}, {2, SC_BACKSPACE}, {3, SC_BACKSPACE}, {4, SC_BACKSPACE}, {5, SC_X}, {6, SC_BACKSPACE},
        {7, SC_X}, {9, SC_ENTER}},
       "Abx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sp.install();
    hero_in_slot(2, 4, c.limit, c.start);
    const int64_t first = sp.next_tick();
    for (const Tap& tap : c.taps) sp.tap(tap.code, first + tap.tick);
    rename_hero_screen(2);
    EXPECT_EQ(names[2], c.expected);
    // Enter closes the screen on the very tick it is pressed.
    EXPECT_EQ(sp.tick(), first + c.taps.back().tick);
  }
}

TEST_F(HeroNaming, ShiftTypesCapitalsAndTheScreenRestoresItsSurroundings) {
  hero_in_slot(0, 0, 0, "");
  builtin_master_palette(gamemaster);
  // The screen starts out black, so a frame with colour can only come from the naming screen
  // fading in, and it has to be black again afterwards.
  fade_out_to(0, 0, 0);
  gen[GEN_CALIBRATION_OFF] = 0;
  // Shift covers ticks 1 to 3, so J on tick 2 and the apostrophe on tick 3 both take their shifted
  // character.
  sp.hold(SC_LSHIFT, 1, 3);
  sp.tap(SC_J, 2);
  sp.tap(SC_APOSTROPHE, 3);
  sp.tap(SC_ENTER, 5);
  sp.keep_all_frames(true);
  rename_hero_screen(0);
  EXPECT_EQ(names[0], "J\"");
  EXPECT_EQ(gen[GEN_CALIBRATION_OFF], 0);  // restored at the end
  EXPECT_TRUE(screen_faded_out());
  // The frames in between were shown faded in.
  ASSERT_GE(sp.frames().size(), 3u);
  const auto& colours = sp.frames()[2].colours;
  EXPECT_TRUE(std::any_of(colours.begin(), colours.end(), [](uint32_t c) { return (c & 0xFFFFFF) != 0; }));
}

// -1 and 41 lie outside the party, while 3 is a valid slot left empty by the fixture. Each is
// logged and returns before a frame is shown.
TEST_F(HeroNaming, SlotWithoutHeroIsRefused) {
  const size_t mark = debuglog_mark();
  for (int32_t slot : {-1, 41, 3}) rename_hero_screen(slot);
  EXPECT_TRUE(logged_since(mark, "rename_hero_screen: party slot -1 holds no hero"));
  EXPECT_TRUE(logged_since(mark, "rename_hero_screen: party slot 41 holds no hero"));
  EXPECT_TRUE(logged_since(mark, "rename_hero_screen: party slot 3 holds no hero"));
  EXPECT_EQ(sp.frame_count(), 0);
}

}  // namespace
