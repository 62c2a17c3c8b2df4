/*
 * Drives the debug keys and the views they open against a small game of two maps on the scripted
 * platform. Most tests go through press, which queues keys for the coming tick, takes the snapshot
 * and runs debug_keys once. A view opened by a key runs its own loop inside that call, so the keys
 * that steer and close it have to be queued before press. Effects that belong to a whole tick,
 * such as a pending load, are tested through mainlooptick. The tag view and the NPC overlay are
 * called directly and judged by the pixels they leave on drawpage.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>

#include "engine/input.h"
#include "engine/records.h"
#include "engine/video.h"
#include "explore/camera.h"
#include "game/debugkeys.h"
#include "game/framedraw.h"
#include "gamedata/tilesets.h"
#include "menus/menulayout.h"
#include "slices/slices.h"
#include "state/inventory.h"
#include "state/savegame.h"
#include "tests/game/playfixture.h"

namespace {

constexpr int SC_F1 = 59, SC_F2 = 60, SC_F3 = 61, SC_F4 = 62, SC_F5 = 63, SC_F6 = 64, SC_F7 = 65, SC_F8 = 66,
              SC_F9 = 67, SC_F10 = 68, SC_F11 = 87, SC_KEYPAD_MINUS = 74, SC_KEYPAD_PLUS = 78, SC_7 = 8;

class DebugKeys : public PlayFixture {
 protected:
  // The base fixture clears the play state but not the debug states, the tag view, the tick length
  // or the note, so these are reset here. The hall is a copy of map 0 with another size, and it
  // becomes map 1. Its 30 columns and 12 rows differ from the first map's 16 by 10, so a limit
  // taken from the wrong map shows up in the teleport tests.
  void SetUp() override {
    PlayFixture::SetUp();
    debugstates = DebugStates{};
    tagviewstate = TagViewState{};
    tickms = 55;
    valuenote.clear();
    fixture::GameSpec desc = fixture::default_game();
    fixture::MapSpec hall = desc.maps[0];
    hall.name = "Hall";
    hall.width = 30;
    hall.height = 12;
    desc.maps.push_back(hall);
    loadgame(desc);
    startplay();
  }
  void TearDown() override {
    // A text box, a walk through walls or a changed tick length would otherwise carry over into
    // the next test.
    explore::take_down_textbox();
    debugstates = DebugStates{};
    tickms = 55;
    PlayFixture::TearDown();
  }

  // One tick's snapshot with the keys held and newly pressed, then the debug keys.
  void press(std::initializer_list<int> held, int key) {
    // The tick number is taken once, so that the held keys and the tapped one fall into the same
    // snapshot.
    const int64_t tick = sp.next_tick();
    for (int code : held) sp.hold(code, tick, tick);
    sp.tap(key, tick);
    snapshotkeys();
    update_controls();
    debug_keys();
    // Without this tick the key could still count as held at the next press, and not as newly
    // pressed.
    sp.run_ticks(1);  // everything released
  }
};

TEST_F(DebugKeys, TogglesAndStates) {
  struct Case {
    const char* what;
    std::initializer_list<int> held;
    int key;
    // The lambdas capture nothing, so they convert to a plain function pointer and read the global
    // state directly.
    bool (*check)();
  };
  const Case cases[] = {
      {"F4 shows the tag view and stops the script debugger", {}, SC_F4,
       [] { return debugstates.tagview == 1 && debugstates.scriptdebugmode == 0; }},
      {"F10 steps the script debugger and hides the tag view", {}, SC_F10,
       [] { return debugstates.scriptdebugmode == 1 && debugstates.tagview == 0; }},
      {"F10 to the interactive mode", {}, SC_F10, [] { return debugstates.scriptdebugmode == 2; }},
      {"F10 wraps to off", {}, SC_F10, [] { return debugstates.scriptdebugmode == 0; }},
      {"F7 flips the option bit 9", {}, SC_F7, [] { return genbit(GEN_OPTION_BITS, 9) == 1; }},
      {"F11 walks through walls", {}, SC_F11,
       [] { return debugstates.walkthroughwalls == 1 && debugstates.npcidoverlay == 0; }},
      {"Ctrl F11 shows NPC ids", {SC_CTRL}, SC_F11,
       [] { return debugstates.npcidoverlay == 1 && debugstates.walkthroughwalls == 1; }},
      {"F3 loads the quick slot at the end of the tick", {}, SC_F3, [] { return pendingload == 33; }},
  };
  // The debugger starts switched on so that the first case has something to stop. The cases share
  // one state and depend on their order: F10 takes the mode from 0 to 1, 2 and back to 0, and Ctrl
  // F11 expects the wall setting left by F11.
  debugstates.scriptdebugmode = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    press(c.held, c.key);
    EXPECT_TRUE(c.check());
  }
}

TEST_F(DebugKeys, CameraKeysCycleHeroesSnapAndPan) {
  gen[GEN_CAMERA_MODE] = CAMERA_FOLLOW_HERO;
  // The argument is a trail point, and the heroes stand 5 points apart. After the fourth hero's 15
  // the key goes round to the leader's 0.
  for (int32_t expected : {5, 10, 15, 0}) {
    press({}, SC_F5);
    EXPECT_EQ(gen[GEN_CAMERA_ARG1], expected);
  }
  // From another camera mode the key goes back to the leader and does not count on from the old
  // argument, which was an NPC here.
  gen[GEN_CAMERA_MODE] = CAMERA_FOLLOW_NPC;
  gen[GEN_CAMERA_ARG1] = 7;
  press({}, SC_F5);
  EXPECT_EQ(gen[GEN_CAMERA_MODE], CAMERA_FOLLOW_HERO);
  EXPECT_EQ(gen[GEN_CAMERA_ARG1], 0);

  trailx[0] = 47;
  traily[0] = 39;
  partymovex[0] = 6;
  // The position is cut down to a whole tile of 20 pixels: 47 becomes 40 and 39 becomes 20. The
  // rest of the step is cleared too, or the leader would walk off the tile again.
  press({SC_CTRL}, SC_F5);
  EXPECT_EQ(trailx[0], 40);
  EXPECT_EQ(traily[0], 20);
  EXPECT_EQ(partymovex[0], 0);
  EXPECT_EQ(gen[GEN_CAMERA_ARG1], 0);  // Ctrl F5 leaves the camera alone

  // A held arrow pans one tick of 5 pixels; with several, the last of up,
  // right, down, left gives the direction.
  press({SC_F6, SC_DOWN}, SC_RIGHT);
  EXPECT_EQ(gen[GEN_CAMERA_ARG1], 2);
  EXPECT_EQ(gen[GEN_CAMERA_MODE], CAMERA_PAN);
  EXPECT_EQ(gen[GEN_CAMERA_ARG3], 5);
  // Nothing here runs followcamera, which would end the pan, so the mode is put back by hand to
  // let the next one start.
  gen[GEN_CAMERA_MODE] = CAMERA_FOLLOW_HERO;
  press({SC_F6}, SC_RIGHT);
  EXPECT_EQ(gen[GEN_CAMERA_ARG1], 1);
  // No new pan while one is under way.
  press({SC_F6}, SC_LEFT);
  EXPECT_EQ(gen[GEN_CAMERA_ARG1], 1);
}

TEST_F(DebugKeys, TickLengthKeysStayWithin10To160AndWriteTheNote) {
  struct Case {
    int32_t before;
    int key;
    int32_t after;
    const char* note;
  };
  // Plus shortens the tick and minus lengthens it, by 1 ms. A length already outside the range is
  // brought back into it: 400 goes to 160 at the first press.
  const Case cases[] = {
      {55, SC_KEYPAD_PLUS, 54, " 54"}, {10, SC_KEYPAD_PLUS, 10, " 10"}, {11, SC_PLUS, 10, " 10"},
      {55, SC_MINUS, 56, " 56"},       {160, SC_KEYPAD_MINUS, 160, " 160"}, {400, SC_MINUS, 160, " 160"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    tickms = c.before;
    press({SC_CTRL}, c.key);
    EXPECT_EQ(tickms, c.after);
    EXPECT_EQ(valuenote, c.note);
  }
  // Without Ctrl, and while the tag view is up, they do not touch the tick.
  valuenote.clear();
  // The tick length is still 160 from the last case. A plus that acted would make it 159, so the
  // final check catches it.
  press({}, SC_KEYPAD_PLUS);
  debugstates.tagview = 1;
  press({SC_CTRL}, SC_KEYPAD_PLUS);
  EXPECT_EQ(tickms, 160);
  EXPECT_EQ(valuenote, "");
}

TEST_F(DebugKeys, TagViewCursorStaysWithinTagsAndCtrlSetsTheTag) {
  // Like press, but it calls tagdebugview in place of debug_keys, so only the view's own keys are
  // at work.
  const auto viewkey = [&](std::initializer_list<int> held, int key) {
    const int64_t tick = sp.next_tick();
    for (int code : held) sp.hold(code, tick, tick);
    sp.tap(key, tick);
    snapshotkeys();
    tagdebugview();
    sp.run_ticks(1);
  };
  viewkey({}, SC_MINUS);
  EXPECT_EQ(tagviewstate.cursor, 0);
  tagviewstate.cursor = 1998;
  // The first plus reaches 1999, the last tag, and the second must stay there. The view shows five
  // rows, so its top follows to 1995.
  viewkey({}, SC_KEYPAD_PLUS);
  viewkey({}, SC_PLUS);
  EXPECT_EQ(tagviewstate.cursor, 1999);
  EXPECT_EQ(tagviewstate.top, 1995);
  // The cursor now lies far above the visible rows, so the view has to move its top up to 5. With
  // Ctrl, plus and minus switch the tag on and off and leave the cursor where it is.
  tagviewstate.cursor = 5;
  viewkey({SC_CTRL}, SC_PLUS);
  EXPECT_EQ(tag_is_on(5), 1);
  EXPECT_EQ(tagviewstate.top, 5);
  viewkey({SC_CTRL}, SC_KEYPAD_MINUS);
  EXPECT_EQ(tag_is_on(5), 0);
  EXPECT_EQ(tagviewstate.cursor, 5);
}

TEST_F(DebugKeys, QuickSaveAndLoadRestoreThePlace) {
  trailx[0] = 60;
  traily[0] = 80;
  press({}, SC_F2);
  EXPECT_EQ(saveslotversion(QUICK_SAVE_SLOT), SAVE_FORMAT_VERSION);
  // Moved after the save, so only a real load can bring x back to 60.
  trailx[0] = 100;
  press({}, SC_F3);
  // pendingload holds the slot plus one, which leaves 0 free to mean that no load is wanted. The
  // key only makes the request, and the main loop tick below carries it out.
  EXPECT_EQ(pendingload, QUICK_SAVE_SLOT + 1);
  EXPECT_TRUE(mainlooptick());
  EXPECT_EQ(pendingload, 0);
  EXPECT_EQ(trailx[0], 60);
  EXPECT_EQ(traily[0], 80);
}

TEST_F(DebugKeys, QuickSaveLoadAndMapViewsWaitForTheTextBox) {
  int32_t box = 1;
  explore::opentextbox(box);
  ASSERT_TRUE(explore::textbox_up());
  const int64_t frames = sp.frame_count();
  for (int key : {SC_F2, SC_F3, SC_F1}) press({}, key);
  press({SC_CTRL}, SC_F1);
  EXPECT_EQ(saveslotversion(QUICK_SAVE_SLOT), 0);
  EXPECT_EQ(pendingload, 0);
  EXPECT_EQ(sp.frame_count(), frames);  // neither the map nor the teleport view opened
}

TEST_F(DebugKeys, ValueEditorsEditTheGeneralDataAndTheMapHeader) {
  const int32_t before = gen[GEN_LAST_MAP];
  // The editor's loop takes its keys from the tick after the one that opens it. Escape is queued
  // for then, as press would not return otherwise.
  sp.tap(SC_ESCAPE, sp.next_tick() + 1);
  press({}, SC_F8);
  EXPECT_EQ(gen[GEN_LAST_MAP], before);

  const int64_t first = sp.next_tick() + 1;
  // Down moves to the line of the first map value, 7 is typed into it and Escape closes the
  // editor.
  sp.tap(SC_DOWN, first);
  sp.tap(SC_7, first + 1);
  sp.tap(SC_ESCAPE, first + 2);
  press({}, SC_F9);
  EXPECT_EQ(gmap[0], 7);
}

// The views opened by a key take one snapshot of their own before their
// first tick: tick 0 of a view is two ticks after the key.
constexpr int VIEW_TICK0 = 2;

TEST_F(DebugKeys, TeleportMovesThePartyOnTheSameMapWithoutEnteringIt) {
  // The party starts on tile 3, 5. Two steps right and one down lead to tile 5, 6, which is pixel
  // 100, 120.
  ASSERT_EQ(trailx[0], 60);
  ASSERT_EQ(traily[0], 100);
  npcl[0].x = 999;  // a map entry would place the NPCs again
  const int64_t t = sp.next_tick() + VIEW_TICK0;
  sp.tap(SC_ENTER, t);      // on to choosing the position
  sp.tap(SC_RIGHT, t + 1);
  sp.tap(SC_RIGHT, t + 2);
  sp.tap(SC_DOWN, t + 3);
  sp.tap(SC_ENTER, t + 4);  // confirmed
  press({SC_CTRL}, SC_F1);
  EXPECT_EQ(playstate.map, 0);
  // Points of the leader and of followers are checked, since the whole trail has to move or the
  // others would be left behind.
  for (int32_t point : {0, 5, 15}) {
    EXPECT_EQ(trailx[static_cast<size_t>(point)], 100);
    EXPECT_EQ(traily[static_cast<size_t>(point)], 120);
  }
  EXPECT_EQ(npcl[0].x, 999);
}

TEST_F(DebugKeys, TeleportToAnotherMapEntersItWithinItsSize) {
  const int64_t t = sp.next_tick() + VIEW_TICK0;
  sp.tap(SC_UP, t);         // the map line
  sp.tap(SC_RIGHT, t + 1);  // map 1, the 30 by 12 hall
  sp.tap(SC_ENTER, t + 2);  // position at once, before the preview caught up
  // Shift covers all four moves. From column 3, two steps of 8 give 19, which the 30 columns of
  // the hall allow. From row 5, two steps of 5 would give 15, so the row is held at 11.
  sp.hold(SC_LSHIFT, t + 3, t + 6);
  sp.tap(SC_RIGHT, t + 3);  // 8 tiles at a time: past the first map's 16 columns
  sp.tap(SC_RIGHT, t + 4);
  sp.tap(SC_DOWN, t + 5);   // 5 rows at a time, held at the hall's last row
  sp.tap(SC_DOWN, t + 6);
  sp.tap(SC_ENTER, t + 7);
  press({SC_CTRL}, SC_F1);
  EXPECT_EQ(playstate.map, 1);
  EXPECT_EQ(trailx[0], 19 * 20);
  EXPECT_EQ(traily[0], 11 * 20);
  EXPECT_EQ(map_width_pixels(), 30 * 20);
}

TEST_F(DebugKeys, TeleportCancelLeavesEverythingAsItWas) {
  const int64_t t = sp.next_tick() + VIEW_TICK0;
  sp.tap(SC_UP, t);
  sp.tap(SC_RIGHT, t + 1);   // previews map 1 twelve ticks later
  // By this tick the preview has already shown map 1, so cancelling has to bring back the first
  // map and not merely close the view.
  sp.tap(SC_ESCAPE, t + 20);
  press({SC_CTRL}, SC_F1);
  EXPECT_EQ(playstate.map, 0);
  EXPECT_EQ(trailx[0], 60);
  EXPECT_EQ(traily[0], 100);
  EXPECT_EQ(sp.tick(), t + 22);  // the closing snapshot, then press's own tick
}

TEST_F(DebugKeys, MinimapBlinksThePartyUntilAKey) {
  constexpr int SC_A = 30;
  const int64_t t = sp.next_tick() + VIEW_TICK0;
  // The key falls on the view's tick 2, so ticks 0 and 1 give one frame each before the view
  // closes.
  sp.tap(SC_A, t + 2);
  sp.keep_all_frames(true);
  const int64_t frames = sp.frame_count();
  press({}, SC_F1);
  // A 16 by 10 map fills the screen at 20 pixels a tile; the party stands on
  // tile 3, 5.
  ASSERT_EQ(sp.frame_count(), frames + 2);
  const auto& shown = sp.frames();
  // Pixel 65, 105 lies within the party's tile, which covers 60 to 79 across and 100 to 119 down.
  // Pixel 59, 105 belongs to the tile on its left and must not blink.
  EXPECT_EQ(shown[shown.size() - 2].at(65, 105), ui_colour(3));
  EXPECT_EQ(shown.back().at(65, 105), ui_colour(0));
  EXPECT_EQ(shown.back().at(59, 105), shown[shown.size() - 2].at(59, 105));
}

// Pixels of a colour on drawpage within a rectangle.
int countcolour(int x, int y, int w, int h, int32_t colour) {
  const VideoPage* page = page_at(drawpage);
  int count = 0;
  for (int py = std::max(y, 0); py < std::min(y + h, PAGE_HEIGHT); ++py)
    for (int px = std::max(x, 0); px < std::min(x + w, PAGE_WIDTH); ++px)
      count += page->pixels[static_cast<size_t>(py * PAGE_WIDTH + px)] == colour;
  return count;
}

TEST_F(DebugKeys, OverlaysDrawTagRowsAndNpcNumbers) {
  const int32_t on = ui_colour(7), off = ui_colour(2), arrow = ui_colour(13);
  // If both captions had the same colour, the counts below could not tell a set tag from an unset
  // one.
  ASSERT_NE(on, off);
  pagefillrows(drawpage, 0, 0, PAGE_HEIGHT - 1);
  // With the cursor on tag 5 and the top at 3, the rows show tags 3 to 7 at 10 pixels each, which
  // puts the cursor on row 2.
  tagviewstate = TagViewState{5, 3};
  set_tag(5, 1);
  // A snapshot without keys, so that drawing the view does not also move its cursor.
  snapshotkeys();
  tagdebugview();
  EXPECT_EQ(tagviewstate.top, 3);
  for (int row = 0; row < 5; ++row) {
    SCOPED_TRACE(row);
    const bool cursorrow = row == 2;  // tag 5
    EXPECT_EQ(countcolour(8, 10 * row, 200, 8, on) > 0, cursorrow);
    EXPECT_EQ(countcolour(8, 10 * row, 200, 8, off) > 0, !cursorrow);
    EXPECT_EQ(countcolour(0, 10 * row, 16, 8, arrow) > 0, cursorrow);
  }
  // Tags 0 and 1 carry a caption of their own; unnamed tags only a number.
  pagefillrows(drawpage, 0, 0, PAGE_HEIGHT - 1);
  tagviewstate = TagViewState{0, 0};
  tagdebugview();
  // Counting starts at x 40, past the tag number, so only a caption can be found there.
  for (int row = 0; row < 5; ++row) EXPECT_EQ(countcolour(40, 10 * row, 160, 8, off) > 0, row < 2) << row;

  // The villager: definition 0, instance 1; hidden, its definition shows
  // negated and the line is one character longer.
  pagefillrows(drawpage, 0, 0, PAGE_HEIGHT - 1);
  int32_t sx = 0, sy = 0;
  // Gives the place on the screen where the numbers are expected. It must succeed, or sx and sy
  // would not point at the villager.
  ASSERT_TRUE(onscreen(npcl[0].x, npcl[0].y + gmap[GMAP_WALKABOUT_YOFFSET], sx, sy, map_width_pixels(),
                       map_height_pixels(), gmap[GMAP_EDGE_MODE]));
  npcidoverlay();
  EXPECT_GT(countcolour(sx, sy + 4, 7, 8, ui_colour(13)), 0);
  EXPECT_EQ(countcolour(sx + 7, sy + 4, 14, 8, ui_colour(13)), 0);
  EXPECT_GT(countcolour(sx, sy + 12, 7, 8, ui_colour(15)), 0);
  // The page is not cleared before the second drawing. The columns from sx + 7 held nothing of
  // this colour a moment ago, so whatever is found there comes from the longer, negated number.
  npcl[0].id = -npcl[0].id;
  npcidoverlay();
  EXPECT_GT(countcolour(sx + 7, sy + 4, 7, 8, ui_colour(13)), 0);
}

TEST_F(DebugKeys, SliceTestBuildsOnceAndArrowsMoveIt) {
  ASSERT_NE(layer1slice, nullptr);
  const int32_t before = layer1slice->numchildren;
  press({SC_CTRL}, SC_F8);
  ASSERT_EQ(layer1slice->numchildren, before + 1);
  const Slice* box = FinalChildSlice(layer1slice);
  EXPECT_EQ(box->slicetype, SL_RECTANGLE);
  EXPECT_EQ(box->x, 110);
  EXPECT_EQ(box->y, 25);
  EXPECT_EQ(box->width, 100);
  EXPECT_EQ(box->height, 150);
  ASSERT_NE(box->firstchild, nullptr);
  EXPECT_EQ(box->firstchild->slicetype, SL_MENU);
  EXPECT_EQ(box->firstchild->numchildren, 3);
  // The box already exists, so these presses move it by 2 pixels and do not build another: x goes
  // from 110 to 108 and y from 25 to 27. That is also why the pointer taken above can still be
  // used.
  press({SC_CTRL, SC_LEFT}, SC_F8);
  press({SC_CTRL, SC_DOWN}, SC_F8);
  EXPECT_EQ(layer1slice->numchildren, before + 1);
  EXPECT_EQ(box->x, 108);
  EXPECT_EQ(box->y, 27);
}

TEST_F(DebugKeys, NpcDumpListsTypesAndInstances) {
  // A camera away from the origin makes the screen position differ from the map position: x is 20
  // less and y is 40 less.
  camerax = 20;
  cameray = 40;
  const NpcSpot& villager = npcl[0];
  const size_t mark = debuglog_mark();
  dumpnpcs();
  EXPECT_TRUE(logged_since(mark, "NPC types:"));
  // Types are listed by their index from 0, while an instance stores that index plus one. The
  // villager of type 0 is therefore listed with ID=1.
  EXPECT_TRUE(logged_since(mark, " ID 0: pic=0 pal=1"));
  EXPECT_TRUE(logged_since(mark, "NPC instances:"));
  EXPECT_TRUE(logged_since(mark, "0: ID=1 x=" + std::to_string(villager.x) + " y=" + std::to_string(villager.y) +
                                     " screenx=" + std::to_string(villager.x - 20) +
                                     " screeny=" + std::to_string(villager.y - 40)));
}

TEST_F(DebugKeys, NothingActsWhenTheGameTurnsDebugKeysOff) {
  // The keys go through whole ticks of the main loop here and not through press, so the option is
  // tried as it applies in play.
  setbit(std::span<int32_t>(gen), GEN_OPTION_BITS, OPT_NO_DEBUG_KEYS, 1);
  for (int key : {SC_F4, SC_F11, SC_F3, SC_F10}) {
    sp.tap(key, sp.next_tick());
    EXPECT_TRUE(mainlooptick());
  }
  EXPECT_EQ(debugstates.tagview, 0);
  EXPECT_EQ(debugstates.walkthroughwalls, 0);
  EXPECT_EQ(debugstates.scriptdebugmode, 0);
  EXPECT_EQ(pendingload, 0);
  // With the bit cleared, the same kind of tap works again. This shows that the option held the
  // keys back, and not that they failed to arrive.
  setbit(std::span<int32_t>(gen), GEN_OPTION_BITS, OPT_NO_DEBUG_KEYS, 0);
  sp.tap(SC_F4, sp.next_tick());
  EXPECT_TRUE(mainlooptick());
  EXPECT_EQ(debugstates.tagview, 1);
}

}  // namespace
