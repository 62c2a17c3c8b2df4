/*
 * Checks the save slot chooser from its keys to its result, along with the slot summaries read
 * from a save file and the menu items that open the chooser. The tests write a save file into the
 * fixture's folder, queue key taps on a scripted clock and make one blocking call that runs
 * through those ticks by itself, so the taps must be queued before the call. Results number the
 * slots from 0, while lastslotused and pendingload hold the slot plus one, with 0 for none. Both
 * are globals, so they are cleared before and after each test.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/input.h"
#include "engine/sprites.h"
#include "game/mainloop.h"
#include "menus/saveslots.h"
#include "state/savegame.h"
#include "tests/harness/filesizelimit.h"
#include "tests/harness/scripted_platform.h"
#include "tests/menus/menufixture.h"

namespace {

class SaveSlots : public MenuGameTest {
 protected:
  void SetUp() override {
    sp.install();
    fixture::GameSpec desc = fixture::default_game();
    desc.maps[0].name = "Meadow";
    use_game(desc);
    savepath = folder / "game.sav";
    lastslotused = 0;
    pendingload = 0;
    // Gives each UI colour its own palette value, so that a pixel of a frame tells which colour
    // drew it: 113 is UI colour 13.
    for (int32_t i = 0; i < UI_COLOR_COUNT; ++i) uicolors[i] = 100 + i;
  }
  void TearDown() override {
    MenuGameTest::TearDown();
    spritecaches_destroy();  // the palettes the chooser released stay cached
    lastslotused = 0;
    pendingload = 0;
  }

  // Runs the chooser with the keys tapped on every other tick, from the tick
  // after next (0 taps nothing): a key tapped on two ticks in a row is one press.
  int32_t choose(int32_t mode, const std::vector<int>& keys) {
    int64_t tick = sp.next_tick() + 1;
    for (int key : keys) {
      if (key != 0) sp.tap(key, tick);
      // The time moves on for a 0 as well, which makes it a pause between the keys around it.
      tick += 2;
    }
    return save_slot_chooser(mode);
  }

  ScriptedPlatform sp;
};

// A version 2 save counts as no save at all. The unchanged frame count shows that the chooser
// returns before it draws anything.
TEST_F(SaveSlots, LoadingWithoutASavedGameShowsNothing) {
  struct Case {
    const char* name;
    bool write;
    std::vector<SavedSlot> slots;
  } cases[] = {
      {"no file", false, {}},
      {"empty file", true, {}},
      {"only an older save", true, {SavedSlot{.slot = 1, .version = 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The case before may have left a file, and "no file" must differ from a file without slots.
    std::filesystem::remove(savepath);
    if (c.write) write_save_file(savepath, c.slots);
    for (int32_t mode : {SAVESLOTS_LOAD, SAVESLOTS_TITLE_LOAD}) {
      const int64_t frames = sp.frame_count();
      EXPECT_EQ(save_slot_chooser(mode), -1);
      EXPECT_EQ(sp.frame_count(), frames);
    }
  }
}

// A result from 0 to 3 is a slot. -1 is CANCEL when saving but New Game when loading, where
// leaving gives -2 instead.
TEST_F(SaveSlots, KeysAndResults) {
  // Slots 0 and 2 stay empty: loading starts on slot 0, which must refuse Enter, and saving to
  // slot 2 asks no overwrite question.
  write_save_file(savepath, {SavedSlot{.slot = 1}, SavedSlot{.slot = 3}});
  struct Case {
    const char* name;
    int32_t mode;
    int32_t lastused;
    std::vector<int> keys;
    int32_t result;
  } cases[] = {
      {"cancel when saving", SAVESLOTS_SAVE, 0, {SC_ESCAPE}, -1},
      {"cancel when loading", SAVESLOTS_LOAD, 0, {SC_ESCAPE}, -2},
      {"cancel on the title's load menu", SAVESLOTS_TITLE_LOAD, 0, {SC_ESCAPE}, -2},
      {"saving starts on the slot last used", SAVESLOTS_SAVE, 3, {SC_ENTER}, 2},
      {"saving starts on CANCEL", SAVESLOTS_SAVE, 0, {SC_ENTER}, -1},
      {"an empty slot does not load", SAVESLOTS_LOAD, 0, {SC_ENTER, SC_DOWN, SC_ENTER}, 1},
      {"up from the first slot is New Game", SAVESLOTS_LOAD, 0, {SC_UP, SC_ENTER}, -1},
      {"right at the top is Exit", SAVESLOTS_LOAD, 0, {SC_UP, SC_RIGHT, SC_ENTER}, -2},
      {"up from Exit is the last slot", SAVESLOTS_LOAD, 0, {SC_UP, SC_RIGHT, SC_UP, SC_ENTER}, 3},
      {"down from Exit is the first slot", SAVESLOTS_LOAD, 0, {SC_UP, SC_RIGHT, SC_DOWN, SC_DOWN, SC_ENTER}, 1},
      {"down wraps to the top", SAVESLOTS_SAVE, 4, {SC_DOWN, SC_ENTER}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Counted from 1: 3 starts the save chooser on slot 2, 4 on the last slot, and 0 on CANCEL.
    lastslotused = c.lastused;
    const int32_t result = choose(c.mode, c.keys);
    EXPECT_EQ(result, c.result);
    if (result >= 0) {
      EXPECT_EQ(lastslotused, result + 1);
    }
    // The key that closed the chooser must not stay set, or the caller would act on the same
    // press.
    EXPECT_EQ(controls[CTL_USE], 0);
    EXPECT_EQ(controls[CTL_MENU], 0);
  }
}

// The first Enter lands on the used slot 1 and opens the question, which starts on No. One arrow
// moves to Yes, a second one back to No, and only Yes ends the chooser with the slot.
TEST_F(SaveSlots, OverwriteQuestion) {
  write_save_file(savepath, {SavedSlot{.slot = 1}});
  struct Case {
    const char* name;
    std::vector<int> keys;
    int32_t result;
  } cases[] = {
      {"No keeps the chooser open", {SC_ENTER, SC_ENTER, SC_ESCAPE}, -1},
      {"cancel keeps the chooser open", {SC_ENTER, SC_ESCAPE, SC_ESCAPE}, -1},
      {"Yes saves", {SC_ENTER, SC_DOWN, SC_ENTER}, 1},
      {"up and down toggle", {SC_ENTER, SC_UP, SC_DOWN, SC_ENTER, SC_ESCAPE}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lastslotused = 2;
    EXPECT_EQ(choose(SAVESLOTS_SAVE, c.keys), c.result);
  }
}

TEST_F(SaveSlots, TheQuestionIsDrawnOverTheSlot) {
  write_save_file(savepath, {SavedSlot{.slot = 1}});
  lastslotused = 2;
  // The question is gone by the last frame, so the frames in between are needed.
  sp.keep_all_frames(true);
  EXPECT_EQ(choose(SAVESLOTS_SAVE, {SC_ENTER, SC_ESCAPE, SC_ESCAPE}), -1);
  // Frame 0 the chooser, 1 the question, 2 the chooser again; the question's box
  // (centerbox style 3: box style 2's fill) covers the top of slot 1's row.
  ASSERT_GE(sp.frames().size(), 3u);
  // Index 18 + 2 * 2 = 22, which SetUp set to 122.
  const uint8_t fill = static_cast<uint8_t>(uicolors[18 + 2 * 2]);
  EXPECT_EQ(sp.frames()[1].at(62, 66), fill);
  // Shows that the colour came from the question's box and not from the chooser beneath it.
  EXPECT_NE(sp.frames()[2].at(62, 66), fill);
}

TEST_F(SaveSlots, SummariesOfTheSaveFile) {
  write_save_file(savepath, {SavedSlot{.slot = 0, .name = "Alice", .level = 7, .hours = 2, .minutes = 5,
                                       .picture = 3, .palette = 4},
                             SavedSlot{.slot = 2, .version = 2},
                             SavedSlot{.slot = 3, .hero = 0, .picpal = false}});
  const auto summaries = read_save_slot_summaries(savepath);
  EXPECT_TRUE(summaries[0].used);
  EXPECT_EQ(summaries[0].leadername, "Alice");
  EXPECT_EQ(summaries[0].leveltext, "Level 7");
  // Each part of the play time ends in a space, the last one too.
  EXPECT_EQ(summaries[0].playtime, "2 hours 5 minutes ");
  EXPECT_EQ(summaries[0].mapname, "Meadow");
  EXPECT_EQ(summaries[0].pictures[0], 3);
  EXPECT_EQ(summaries[0].palettes[0], 4);
  EXPECT_FALSE(summaries[1].used);
  EXPECT_FALSE(summaries[2].used);  // a version-2 save shows as empty
  EXPECT_TRUE(summaries[3].used);   // a slot without heroes has no leader
  EXPECT_EQ(summaries[3].leadername, "");
}

TEST_F(SaveSlots, LoadItemOfAMenuAsksForThePendingLoad) {
  fixture::MenuSpec menu;
  menu.items = {item("", 0, 1, SPECIAL_LOAD)};
  fixture::GameSpec desc = fixture::default_game();
  desc.menus = {menu, menu};
  use_game(desc);
  write_save_file(savepath, {SavedSlot{.slot = 2}});
  open_menu_by_id(0, 0);
  open_menu_by_id(1, 0);
  // The callback runs once, so the menu reads the first Enter on this tick and the chooser it
  // opens takes the later keys: two downs from slot 0 to slot 2, then Enter.
  int64_t tick = sp.next_tick();
  for (int key : {SC_ENTER, SC_DOWN, SC_DOWN, SC_ENTER}) {
    sp.tap(key, tick);
    tick += 2;
  }
  int32_t box = 0;
  sp.run_ticks(1, [&] {
    update_controls();
    menu_player_keys(box, stats);
  });
  // Slot 2 plus one. The load is only requested here, and both menus are closed.
  EXPECT_EQ(pendingload, 3);
  EXPECT_EQ(menustacktop, -1);
}

TEST_F(SaveSlots, ASaveThatFailsIsToldOnScreenAndKeepsTheFile) {
  fixture::MenuSpec menu;
  menu.items = {item("", 0, 1, SPECIAL_SAVE2)};  // allowed on every map
  fixture::GameSpec desc = fixture::default_game();
  desc.menus = {menu, menu};
  use_game(desc);
  write_save_file(savepath, {SavedSlot{.slot = 0}, SavedSlot{.slot = 3}});
  auto read_file = [](const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string before = read_file(savepath);
  // A disk that fills up: no file may grow past 150000 bytes, so the new
  // save file (four slots) cannot be written.
  auto limit = std::make_unique<FileSizeLimit>(150000);
  // Without the limit the save would succeed and the checks below would mean nothing.
  ASSERT_TRUE(limit->applied());
  open_menu_by_id(0, 0);
  open_menu_by_id(1, 0);
  lastslotused = 2;  // the chooser starts on slot 1, which is free
  sp.keep_all_frames(true);
  const int64_t tick = sp.next_tick();
  sp.tap(SC_ENTER, tick);       // the Save item
  sp.tap(SC_ENTER, tick + 4);   // slot 1 in the chooser
  sp.tap(SC_SPACE, tick + 8);   // the notice
  int32_t box = 0;
  sp.run_ticks(1, [&] {
    update_controls();
    menu_player_keys(box, stats);
  });
  // Lifts the limit as soon as the screen has run; the unique_ptr also lifts it if an assertion
  // leaves the test early.
  limit.reset();
  EXPECT_EQ(read_file(savepath), before);
  // The notice is found by its text colour: one pixel of UI colour 13 in its text area, in any
  // kept frame, is enough.
  bool shown = false;
  for (const CapturedFrame& f : sp.frames())
    for (int x = 52; x < 160 && !shown; ++x)
      for (int y = 70; y < 78 && !shown; ++y) shown = f.at(x, y) == uicolors[13];
  EXPECT_TRUE(shown);
}

}  // namespace
