#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "engine/input.h"
#include "engine/records.h"
#include "engine/video.h"
#include "game/camera.h"
#include "game/debugkeys.h"
#include "game/savegame.h"
#include "gamedata/tilesets.h"
#include "menus/inventory.h"
#include "tests/game/playfixture.h"

namespace {

constexpr int SC_F1 = 59, SC_F2 = 60, SC_F3 = 61, SC_F4 = 62, SC_F5 = 63, SC_F6 = 64, SC_F7 = 65, SC_F8 = 66,
              SC_F9 = 67, SC_F10 = 68, SC_F11 = 87, SC_KEYPAD_MINUS = 74, SC_KEYPAD_PLUS = 78, SC_7 = 8;

class DebugKeys : public PlayFixture {
 protected:
  void SetUp() override {
    PlayFixture::SetUp();
    debugstates = DebugStates{};
    tagviewstate = TagViewState{};
    tickms = 55;
    valuenote.clear();
    fixture::GameSpec spec = fixture::default_game();
    fixture::MapSpec hall = spec.maps[0];
    hall.name = "Hall";
    hall.width = 30;
    hall.height = 12;
    spec.maps.push_back(hall);
    loadgame(spec);
    startplay();
  }
  void TearDown() override {
    debugstates = DebugStates{};
    tickms = 55;
    PlayFixture::TearDown();
  }

  // One tick's snapshot with the keys held and newly pressed, then the debug keys.
  void press(std::initializer_list<int> held, int key) {
    const int64_t tick = sp.next_tick();
    for (int code : held) sp.hold(code, tick, tick);
    sp.tap(key, tick);
    snapshotkeys();
    update_controls();
    debug_keys();
    sp.run_ticks(1);  // everything released
  }
};

TEST_F(DebugKeys, TogglesAndStates) {
  struct Case {
    const char* what;
    std::initializer_list<int> held;
    int key;
    bool (*check)();
  };
  const Case cases[] = {
      {"F4 shows the tag view and stops the script debugger", {}, SC_F4,
       [] { return debugstates.tagview == 1 && debugstates.scriptdebugmode == 0; }},
      {"F10 steps the script debugger and hides the tag view", {}, SC_F10,
       [] { return debugstates.scriptdebugmode == 2 && debugstates.tagview == 0; }},
      {"F10 wraps to off", {}, SC_F10, [] { return debugstates.scriptdebugmode == 0; }},
      {"F7 flips the option bit 9", {}, SC_F7, [] { return genbit(GEN_OPTION_BITS, 9) == 1; }},
      {"F11 walks through walls", {}, SC_F11,
       [] { return debugstates.walkthroughwalls == 1 && debugstates.npcidoverlay == 0; }},
      {"Ctrl F11 shows NPC ids", {SC_CTRL}, SC_F11,
       [] { return debugstates.npcidoverlay == 1 && debugstates.walkthroughwalls == 1; }},
      {"F3 loads the quick slot at the end of the tick", {}, SC_F3, [] { return pendingload == 33; }},
  };
  debugstates.scriptdebugmode = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    press(c.held, c.key);
    EXPECT_TRUE(c.check());
  }
}

TEST_F(DebugKeys, CameraKeysCycleHeroesSnapAndPan) {
  gen[GEN_CAMERA_MODE] = CAMERA_FOLLOW_HERO;
  for (int32_t expected : {5, 10, 15, 0}) {
    press({}, SC_F5);
    EXPECT_EQ(gen[GEN_CAMERA_ARG1], expected);
  }
  gen[GEN_CAMERA_MODE] = CAMERA_FOLLOW_NPC;
  gen[GEN_CAMERA_ARG1] = 7;
  press({}, SC_F5);
  EXPECT_EQ(gen[GEN_CAMERA_MODE], CAMERA_FOLLOW_HERO);
  EXPECT_EQ(gen[GEN_CAMERA_ARG1], 0);

  trailx[0] = 47;
  traily[0] = 39;
  partymovex[0] = 6;
  press({SC_CTRL}, SC_F5);
  EXPECT_EQ(trailx[0], 40);
  EXPECT_EQ(traily[0], 20);
  EXPECT_EQ(partymovex[0], 0);
  EXPECT_EQ(gen[GEN_CAMERA_ARG1], 0);  // Ctrl F5 leaves the camera alone

  press({SC_F6, SC_DOWN}, SC_RIGHT);
  EXPECT_EQ(gen[GEN_CAMERA_ARG1], 1);  // up, right, down, left: the last held wins
  gen[GEN_CAMERA_ARG1] = 1;
  gen[GEN_CAMERA_MODE] = CAMERA_PAN;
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
  press({}, SC_KEYPAD_PLUS);
  debugstates.tagview = 1;
  press({SC_CTRL}, SC_KEYPAD_PLUS);
  EXPECT_EQ(tickms, 160);
  EXPECT_EQ(valuenote, "");
}

TEST_F(DebugKeys, TagViewCursorStaysWithinTagsAndCtrlSetsTheTag) {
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
  viewkey({}, SC_KEYPAD_PLUS);
  viewkey({}, SC_PLUS);
  EXPECT_EQ(tagviewstate.cursor, 1999);
  EXPECT_EQ(tagviewstate.top, 1995);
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
  trailx[0] = 100;
  press({}, SC_F3);
  EXPECT_EQ(pendingload, QUICK_SAVE_SLOT + 1);
  EXPECT_TRUE(mainlooptick());
  EXPECT_EQ(pendingload, 0);
  EXPECT_EQ(trailx[0], 60);
  EXPECT_EQ(traily[0], 80);
}

TEST_F(DebugKeys, ValueEditorsEditTheGeneralDataAndTheMapHeader) {
  const int32_t before = gen[GEN_LAST_MAP];
  sp.tap(SC_ESCAPE, sp.next_tick() + 1);
  press({}, SC_F8);
  EXPECT_EQ(gen[GEN_LAST_MAP], before);

  const int64_t first = sp.next_tick() + 1;
  sp.tap(SC_DOWN, first);
  sp.tap(SC_7, first + 1);
  sp.tap(SC_ESCAPE, first + 2);
  press({}, SC_F9);
  EXPECT_EQ(gmap[0], 7);
}

TEST_F(DebugKeys, NothingActsWhenTheGameTurnsDebugKeysOff) {
  setbit(std::span<int32_t>(gen), GEN_OPTION_BITS, OPT_NO_DEBUG_KEYS, 1);
  for (int key : {SC_F4, SC_F11, SC_F3, SC_F10}) {
    sp.tap(key, sp.next_tick());
    EXPECT_TRUE(mainlooptick());
  }
  EXPECT_EQ(debugstates.tagview, 0);
  EXPECT_EQ(debugstates.walkthroughwalls, 0);
  EXPECT_EQ(debugstates.scriptdebugmode, 0);
  EXPECT_EQ(pendingload, 0);
  setbit(std::span<int32_t>(gen), GEN_OPTION_BITS, OPT_NO_DEBUG_KEYS, 0);
  sp.tap(SC_F4, sp.next_tick());
  EXPECT_TRUE(mainlooptick());
  EXPECT_EQ(debugstates.tagview, 1);
}

}  // namespace
