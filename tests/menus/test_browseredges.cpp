// The order of the browser's list where captions begin alike, whatever their
// case, the hidden-files choice turned on and off again, and pictures at the
// size limits of their kinds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/menus/browserfixture.h"

namespace fs = std::filesystem;

namespace {

using namespace browsertest;

// Letters compare without case, and a caption that is the beginning of another comes first. Where
// two captions differ, the first differing character decides: "ab d" is before "abc" because a
// blank sorts below a letter, and "Quest II" is before "QUESTS" for the same reason. The archives'
// own names would put "Quest II" before "Quest", so the titles must be what is sorted.
TEST_F(Browser, ACaptionThatBeginsAnotherSortsFirst) {
  const fs::path f = tree / "prefixes";
  for (const char* name : {"abc", "Ab", "ab d", "a", "B", "Abc-"}) fs::create_directories(f / name);
  write_archive(f / "one.rpg", {{"browse.txt", browse_txt("Quest II", "")}});
  write_archive(f / "two.rpg", {{"browse.txt", browse_txt("QUESTS", "")}});
  write_archive(f / "three.rpg", {{"browse.txt", browse_txt("Quest", "")}});
  write_archive(f / "four.rpg", {{"browse.txt", browse_txt("Q", "")}});
  BrowseState st = state_for(BROWSE_GAMES, f);
  build_browse_list(st);
  const std::vector<Shown> expected = {
      {ENTRY_FOLDER, "a"},    {ENTRY_FOLDER, "Ab"},     {ENTRY_FOLDER, "ab d"},   {ENTRY_FOLDER, "abc"},
      {ENTRY_FOLDER, "Abc-"}, {ENTRY_FOLDER, "B"},      {ENTRY_FILE, "Q"},        {ENTRY_FILE, "Quest"},
      {ENTRY_FILE, "Quest II"}, {ENTRY_FILE, "QUESTS"},
  };
  EXPECT_EQ(listed(st), expected);
}

TEST_F(Browser, CtrlHPressedTwiceHidesTheDotFilesAgain) {
  const fs::path games = game_tree();
  const std::string g = games.string() + "/";
  struct Case {
    const char* what;
    int presses;
    std::string result;  // two entries below the first game
  };
  // Below Apple.rpg comes "folder game", then "Hidden Quest" if the dot-files show and "Zed Quest"
  // if not, so two Downs tell the two lists apart. The counts also show that each session starts
  // with the dot-files hidden: had the first case left them on, two presses would end with them
  // listed.
  const Case cases[] = {
      {"once: the hidden game is listed", 1, g + ".hidden.rpg"},
      {"twice: it is gone again", 2, g + "zeta.rpg"},
      {"three times: listed again", 3, g + ".hidden.rpg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int64_t tick = sp.next_tick() + 1;
    // The presses are two ticks apart with Ctrl held throughout. For two presses H falls on t and
    // t + 2, and the first Down on t + 4, the last tick of Ctrl.
    sp.hold(SC_CTRL, tick, tick + 2 * c.presses);
    for (int n = 0; n < c.presses; ++n, tick += 2) sp.tap(SC_H, tick);
    for (int key : {SC_DOWN, SC_DOWN, SC_ENTER}) sp.tap(key, tick++);
    int32_t kind = BROWSE_GAMES, fade = 0;
    std::string start = g;
    try {
      EXPECT_EQ(browse_for_file(kind, start, "*.rpg", (tree / "scratch").string(), fade), c.result);
    } catch (const ScriptExhausted&) {
      ADD_FAILURE() << "the browser did not leave";
    }
  }
}

TEST_F(Browser, PicturesAtTheirKindsSizeLimits) {
  const fs::path f = tree / "pictures";
  struct Case {
    const char* name;
    int32_t browsekind, width, height, bitcount;
    bool accepted;
  };
  // Small pictures may have any size up to 320 by 200, while screens need exactly that size, so
  // one pixel less is refused as well. A 24-bit palette picture has to be 16 by 16.
  const Case cases[] = {
      {"small_full.bmp", BROWSE_SMALL_PICTURES, 320, 200, 4, true},
      {"small_wide.bmp", BROWSE_SMALL_PICTURES, 321, 200, 4, false},
      {"small_tall.bmp", BROWSE_SMALL_PICTURES, 320, 201, 4, false},
      {"small_one.bmp", BROWSE_SMALL_PICTURES, 1, 1, 4, true},
      {"screen_narrow.bmp", BROWSE_SCREEN_PICTURES, 319, 200, 8, false},
      {"screen_wide.bmp", BROWSE_SCREEN_PICTURES, 321, 200, 24, false},
      {"screen_short.bmp", BROWSE_SCREEN_PICTURES, 320, 199, 8, false},
      {"palette_wide.bmp", BROWSE_MASTER_PALETTES, 17, 16, 24, false},
      {"palette_short.bmp", BROWSE_MASTER_PALETTES, 16, 15, 24, false},
  };
  for (const Case& c : cases) write_file(f / c.name, bmp_header(c.width, c.height, c.bitcount));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BrowseState st = state_for(c.browsekind, f, "*.bmp");
    build_browse_list(st);
    const BrowseEntry* e = find_entry(st, c.name);
    // A rejected picture still has an entry, so a missing one is an error for both outcomes.
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->kind, c.accepted ? ENTRY_FILE : ENTRY_REJECTED);
  }
}

}  // namespace
