// Frame timing and input on the scripted platform: key bits and repeat, the
// shared arrow phase, the tick clamp, controls, list cursors and the waits.
#include <gtest/gtest.h>

#include <vector>

#include "engine/input.h"
#include "engine/video.h"
#include "tests/harness/logcheck.h"
#include "tests/harness/scripted_platform.h"

namespace {

class InputTest : public ::testing::Test {
 protected:
  void SetUp() override { sp.install(); }
  // The keystate of one key for each of n ticks.
  std::vector<int32_t> key_per_tick(int32_t code, int n, int32_t delay = 0, int32_t rate = 0) {
    std::vector<int32_t> seen;
    sp.run_ticks(n, [&] { seen.push_back(keystate(code, delay, rate)); });
    return seen;
  }
  ScriptedPlatform sp;
};

TEST_F(InputTest, HeldKeyRepeatsAfterTheDelayAtTheRate) {
  struct Case {
    int32_t delay, rate;
    std::vector<int32_t> expected;
  };
  const Case cases[] = {
      {0, 0, {7, 1, 1, 1, 1, 1, 1, 3, 3, 3}},     // defaults 8 and 1
      {4, 3, {7, 1, 1, 1, 3, 1, 1, 3, 1, 1}},     // first repeat at delay + 1, then every 3
      {2, 2, {7, 1, 3, 1, 3, 1, 3, 1, 3, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "delay " << c.delay << " rate " << c.rate);
    sp.install();
    sp.hold(SC_DOWN, 0, 100);
    EXPECT_EQ(key_per_tick(SC_DOWN, 10, c.delay, c.rate), c.expected);
  }
}

TEST_F(InputTest, PressWithinOneTickIsSeenOnceWithoutTheDownBit) {
  sp.tap_between(SC_ENTER, 0);
  std::vector<int32_t> seen = key_per_tick(SC_ENTER, 3);
  EXPECT_EQ(seen, (std::vector<int32_t>{0, KEY_NEWPRESS | KEY_PRESSEDSINCE, 0}));
}

TEST_F(InputTest, TapShowsAsANewPressInItsOwnTick) {
  sp.tap(SC_SPACE, 1);
  EXPECT_EQ(key_per_tick(SC_SPACE, 3), (std::vector<int32_t>{0, 7, 0}));
}

TEST_F(InputTest, ArrowsShareTheRepeatPhaseOfTheFirstRepeatingArrow) {
  // Left held from tick 0, Right only from tick 3: on tick 8 Left reaches its
  // repeat and Right, asked after it, repeats in step although it has been
  // down for six ticks only.
  sp.hold(SC_LEFT, 0, 100);
  sp.hold(SC_RIGHT, 3, 100);
  std::vector<int32_t> left, right;
  sp.run_ticks(10, [&] {
    left.push_back(keystate(SC_LEFT));
    right.push_back(keystate(SC_RIGHT));
  });
  EXPECT_EQ(left, (std::vector<int32_t>{7, 1, 1, 1, 1, 1, 1, 3, 3, 3}));
  EXPECT_EQ(right, (std::vector<int32_t>{0, 0, 0, 7, 1, 1, 1, 3, 3, 3}));
}

TEST_F(InputTest, ForgetkeyConsumesAHeldKeyUntilTheDelayRunsOutAgain) {
  sp.hold(SC_ENTER, 0, 100);
  std::vector<int32_t> seen;
  sp.run_ticks(9, [&] {
    if (sp.tick() == 0) {
      EXPECT_EQ(keystate(SC_ENTER), 7);
      forgetkey(SC_ENTER);
    }
    seen.push_back(keystate(SC_ENTER));
  });
  EXPECT_EQ(seen, (std::vector<int32_t>{0, 1, 1, 1, 1, 1, 1, 3, 3}));
}

TEST_F(InputTest, CodesOutsideTheTableGiveNothingAndCloseRequestIsCodeMinusOne) {
  sp.hold(SC_ESCAPE, 0, 5);
  sp.close_request(1);
  std::vector<int32_t> close;
  sp.run_ticks(3, [&] {
    for (int32_t bad : {-2, 128, 1000, -100000}) {
      EXPECT_EQ(keystate(bad), 0) << bad;
      forgetkey(bad);
    }
    close.push_back(keystate(-1));
  });
  EXPECT_EQ(close, (std::vector<int32_t>{0, 1, 0}));
}

TEST_F(InputTest, SetwaitKeepsTheDeadlineBetweenItsTwoBounds) {
  // Steady running: each deadline 55 ms after the previous one.
  setwait(55);
  EXPECT_DOUBLE_EQ(tickdeadline_seconds(), 0.055);
  dowait();
  EXPECT_GT(sp.now(), 0.055);
  setwait(55);
  EXPECT_NEAR(tickdeadline_seconds(), 0.110, 1e-9);
  // Never more than ms / 667 ahead of now.
  setwait(55);
  EXPECT_NEAR(tickdeadline_seconds(), sp.now() + 55 / 667.0, 1e-9);
  // After a stall the tick ends 17 ms from now.
  dowait();
  sp.advance_ms(2000);
  setwait(55);
  EXPECT_NEAR(tickdeadline_seconds(), sp.now() + 0.017, 1e-9);
  dowait();

  // setwait(10): the bounds cross (17 ms and 15 ms from now).
  double now = sp.now();
  double old = tickdeadline_seconds();
  ASSERT_LT(old + 0.010, now + 10 / 667.0);
  setwait(10);
  EXPECT_NEAR(tickdeadline_seconds(), now + 0.017, 1e-9);
  setwait(10);  // old deadline + 10 ms is now past 10/667 s from now
  EXPECT_NEAR(tickdeadline_seconds(), now + 10 / 667.0, 1e-9);
}

TEST_F(InputTest, TicksOf55msDoNotDrift) {
  sp.run_ticks(200);
  // dowait sleeps in 5 ms steps past each deadline; the deadlines themselves
  // stay 55 ms apart.
  EXPECT_NEAR(tickdeadline_seconds(), 200 * 0.055, 1e-6);
  EXPECT_GE(sp.now(), 200 * 0.055 - 1e-9);
  EXPECT_LE(sp.now(), 200 * 0.055 + 0.005 + 1e-9);
}

TEST_F(InputTest, DowaitWithoutSetwaitIsLogged) {
  size_t mark = debuglog_mark();
  setwait(55);
  dowait();
  EXPECT_FALSE(logged_since(mark, "dowait called without setwait"));
  dowait();
  EXPECT_TRUE(logged_since(mark, "dowait called without setwait"));
}

TEST_F(InputTest, ControlsFromKeysPauseAndHooks) {
  static int exits = 0, shots = 0;
  exits = shots = 0;
  inputhooks.clean_exit = [](int code) { exits += 1 + code; };
  inputhooks.screenshot = [] { ++shots; };
  sp.hold(SC_UP, 0, 1);
  sp.tap(SC_ENTER, 0);
  sp.tap(SC_TAB, 1);
  sp.tap(SC_ALT, 1);
  sp.hold(SC_PAUSE, 2, 3);
  sp.hold(SC_UP, 2, 3);
  sp.hold(SC_F12, 3, 4);
  sp.close_request(3);
  std::vector<std::vector<int32_t>> seen;
  sp.run_ticks(5, [&] {
    update_controls();
    seen.push_back({controls[CTL_UP], controls[CTL_USE], controls[CTL_MENU], controls[CTL_CANCEL2]});
  });
  EXPECT_EQ(seen[0], (std::vector<int32_t>{7, 7, 0, 0}));
  EXPECT_EQ(seen[1], (std::vector<int32_t>{1, 0, 7, 7}));
  EXPECT_EQ(seen[2], (std::vector<int32_t>{0, 0, 0, 0}));  // Pause
  EXPECT_EQ(seen[3], (std::vector<int32_t>{0, 0, 0, 0}));
  EXPECT_EQ(exits, 1);  // the close request still acts under Pause
  EXPECT_EQ(shots, 2);  // F12 acts while held, Pause or not
}

TEST_F(InputTest, QuitChordAndAltEnterActWhileHeld) {
  static int exits = 0;
  exits = 0;
  inputhooks.clean_exit = [](int) { ++exits; };
  sp.hold(SC_PAGEUP, 0, 2);
  sp.hold(SC_PAGEDOWN, 0, 2);
  sp.tap(SC_ESCAPE, 1);
  sp.hold(SC_ALT, 4, 5);
  sp.hold(SC_ENTER, 4, 5);
  int windowsbefore = sp.windows_opened();
  sp.run_ticks(7, [] { update_controls(); });
  EXPECT_EQ(exits, 1);
  EXPECT_EQ(sp.windows_opened(), windowsbefore + 2);  // two ticks held: there and back
  EXPECT_FALSE(sp.window_fullscreen());
}

TEST_F(InputTest, JoystickDirectionsButtonsAndCalibrationKey) {
  static int calibrations = 0;
  calibrations = 0;
  inputhooks.calibrate_joystick = [] { ++calibrations; };
  // Not configured: Ctrl+J runs the calibration and detects the joystick.
  sp.joystick(0, 0, 0.0, -1.0, 0);
  sp.hold(SC_CTRL, 0, 0);
  sp.tap(SC_J, 0);
  sp.run_ticks(1, [] { update_controls(); });
  EXPECT_EQ(calibrations, 1);
  EXPECT_EQ(joypresent[0], 1);
  EXPECT_EQ(joyinput[1], -100);

  inputhooks.joystick_configured = [] { return int32_t{1}; };
  joyinput[9] = -50;   // up below -50
  joyinput[10] = 50;   // down above 50
  joyinput[11] = -50;
  joyinput[12] = 50;
  std::vector<int32_t> up;
  sp.run_ticks(5, [&] {
    update_controls();
    up.push_back(controls[CTL_UP]);
  });
  EXPECT_EQ(up, (std::vector<int32_t>{3, 2, 1, 2, 1}));

  sp.joystick(sp.next_tick(), 0, 0.0, 1.0, 1);  // down, use button held
  std::vector<int32_t> down, use;
  sp.run_ticks(7, [&] {
    update_controls();
    down.push_back(controls[CTL_DOWN]);
    use.push_back(controls[CTL_USE]);
  });
  EXPECT_EQ(down, (std::vector<int32_t>{3, 1, 2, 1, 2, 1, 2}));
  EXPECT_EQ(use, (std::vector<int32_t>{0, 2, 1, 0, 2, 1, 0}));

  // Holding the menu button acts as the second cancel group; releasing it as
  // the menu key.
  sp.joystick(sp.next_tick(), 0, 0.0, 0.0, 2);
  sp.joystick(sp.next_tick() + 3, 0, 0.0, 0.0, 0);
  std::vector<int32_t> cancel, menu;
  sp.run_ticks(7, [&] {
    update_controls();
    cancel.push_back(controls[CTL_CANCEL2]);
    menu.push_back(controls[CTL_MENU]);
  });
  EXPECT_EQ(cancel, (std::vector<int32_t>{0, 2, 2, 2, 0, 0, 0}));
  EXPECT_EQ(menu, (std::vector<int32_t>{0, 0, 0, 0, 2, 1, 0}));

  // A joystick that stops reading is dropped.
  sp.joystick_absent(sp.next_tick(), 0);
  sp.run_ticks(1, [] { update_controls(); });
  EXPECT_EQ(joypresent[0], 0);
}

TEST_F(InputTest, JoystickButtonIndexFromSettingsIsChecked) {
  inputhooks.joystick_configured = [] { return int32_t{1}; };
  sp.joystick(0, 0, 0.0, 0.0, 0);
  joypresent[0] = 1;
  joyinput[13] = 5000;
  joyinput[14] = -7;
  sp.run_ticks(3, [] { update_controls(); });
  EXPECT_EQ(controls[CTL_USE], 0);
  EXPECT_EQ(controls[CTL_MENU], 0);
}

TEST_F(InputTest, ListcursorMovesWrapsAndKeepsTheTopInView) {
  struct Case {
    int32_t key, cursor, top, first, last, pagesize;
    int32_t newcursor, newtop, changed;
  };
  const Case cases[] = {
      {SC_DOWN, 3, 0, 0, 9, 4, 4, 0, 1},
      {SC_DOWN, 9, 5, 0, 9, 4, 0, 0, 1},     // wraps to the first
      {SC_UP, 0, 0, 0, 9, 4, 9, 5, 1},       // wraps to the last, top follows
      {SC_PAGEDOWN, 2, 0, 0, 9, 4, 6, 2, 1},
      {SC_PAGEDOWN, 8, 5, 0, 9, 4, 9, 5, 1},
      {SC_PAGEUP, 2, 0, 0, 9, 4, 0, 0, 1},
      {SC_HOME, 7, 3, 0, 9, 4, 0, 0, 1},
      {SC_END, 0, 0, 0, 9, 4, 9, 5, 1},
      {SC_HOME, 0, 0, 0, 9, 4, 0, 0, 0},     // nothing changed
      {SC_DOWN, 5, 5, 5, 5, 4, 5, 5, 0},     // a one-entry list
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "key " << c.key << " cursor " << c.cursor);
    sp.install();
    sp.tap(c.key, 0);
    int32_t cursor = c.cursor, top = c.top, changed = -1;
    sp.run_ticks(1, [&] { changed = listcursor(cursor, top, c.first, c.last, c.pagesize); });
    EXPECT_EQ(cursor, c.newcursor);
    EXPECT_EQ(top, c.newtop);
    EXPECT_EQ(changed, c.changed);
  }
}

TEST_F(InputTest, ListcursorStateAndEnabledVariant) {
  int32_t state[6] = {0, 1, 0, 0, 5, 3};
  int32_t enabled[6] = {1, 1, 0, 0, 1, 1};
  sp.tap(SC_DOWN, 0);
  sp.tap(SC_DOWN, 1);
  sp.tap(SC_UP, 2);
  std::vector<int32_t> cursors;
  sp.run_ticks(3, [&] {
    listcursor_enabled(state, std::span<const int32_t>(enabled));
    cursors.push_back(state[1]);
  });
  EXPECT_EQ(cursors, (std::vector<int32_t>{4, 5, 4}));  // 2 and 3 are skipped

  int32_t plain[6] = {0, 1, 0, 0, 5, 3};
  sp.tap(SC_END, sp.next_tick());
  sp.run_ticks(1, [&] { EXPECT_EQ(listcursor_state(plain), 1); });
  EXPECT_EQ(plain[1], 5);
  EXPECT_EQ(plain[2], 2);

  int32_t shortstate[3] = {0, 1, 0};
  sp.tap(SC_DOWN, sp.next_tick());
  sp.run_ticks(1, [&] { EXPECT_EQ(listcursor_state(shortstate), 0); });
}

TEST_F(InputTest, WaitforkeySkipsModifiersUnlessAllowed) {
  sp.tap(SC_CTRL, 2);
  sp.tap(SC_B, 4);
  EXPECT_EQ(waitforkey(0), SC_B);
  sp.tap(SC_LSHIFT, sp.next_tick() + 1);
  EXPECT_EQ(waitforkey(-1), SC_LSHIFT);
}

TEST_F(InputTest, TheCloseRequestEndsEveryWaitAsEscape) {
  sp.close_request(sp.next_tick() + 2);
  EXPECT_EQ(waitforkey(0), SC_ESCAPE);
  EXPECT_EQ(keystate(-1), 1);  // still there for the caller
  sp.close_request(sp.next_tick() + 1);
  EXPECT_EQ(waitanyinput(), SC_ESCAPE);
  EXPECT_EQ(keystate(-1), 1);
  static int exits = 0;
  exits = 0;
  inputhooks.clean_exit = [](int code) { exits += 1 + code; };
  quit_if_close_requested();
  EXPECT_EQ(exits, 1);
}

TEST_F(InputTest, WaitanyinputIgnoresAJoystickButtonForThreePasses) {
  sp.joystick(0, 0, 0.0, 0.0, 1u << 4);
  double start = sp.now();
  EXPECT_EQ(waitanyinput(), 127 + 5);
  EXPECT_NEAR(sp.now() - start, 0.150, 1e-9);  // three 50 ms passes skipped it
  sp.joystick_absent(sp.next_tick(), 0);
  sp.tap(SC_W, sp.next_tick() + 2);
  EXPECT_EQ(waitanyinput(), SC_W);
}

TEST_F(InputTest, WaitingWithNoScriptLeftThrowsInsteadOfHanging) {
  sp.set_idle_limit(5.0);
  EXPECT_THROW(waitforkey(0), ScriptExhausted);
  EXPECT_THROW(waitanyinput(), ScriptExhausted);
}

TEST_F(InputTest, MouseClampClicksAndEdgesBetweenReads) {
  setmouserect(10, 100, 20, 50);
  sp.mouse_page(0, 200, 5, 0);
  sp.click(1, 2);
  sp.mouse_page(2, 50, 30, 1);
  MouseState m;
  std::vector<MouseState> seen;
  sp.run_ticks(4, [&] {
    readmousestate(m);
    seen.push_back(m);
  });
  EXPECT_EQ(seen[0].x, 100);
  EXPECT_EQ(seen[0].y, 20);
  // A click between two reads, caught by the poll: buttons and clicks show it once.
  EXPECT_EQ(seen[1].clicks, 2);
  EXPECT_EQ(seen[1].buttons, 2);
  EXPECT_EQ(seen[2].clicks, 1);  // a new press
  EXPECT_EQ(seen[2].buttons, 1);
  EXPECT_EQ(seen[3].clicks, 0);  // still held
  EXPECT_EQ(seen[3].buttons, 1);
  EXPECT_EQ(mouseavailable(), 1);
}

TEST_F(InputTest, ScrollLockWithTwoOpensThePageViewerOnPageTwo) {
  static int32_t drawn = 1;
  inputhooks.showpage = [] { return int32_t{0}; };
  inputhooks.drawpage = [] { return drawn; };
  uicolors[0] = 42;
  pagefillrows(2, 9, 0, 199);
  sp.hold(SC_SCROLLLOCK, 0, 0);
  sp.tap(SC_2, 0);
  sp.tap(SC_B, 3);  // inside the viewer's wait: blank the page
  sp.run_ticks(1);
  EXPECT_EQ(sp.frame_count(), 1);
  EXPECT_EQ(sp.last_frame().at(100, 100), 9);  // page 2 shown on showpage
  for (uint8_t b : page_at(2)->pixels) ASSERT_EQ(b, 42);
  EXPECT_EQ(keystate(SC_B), 0);  // the viewer's key is consumed

  // With Scroll Lock still held, a second 2 inside the viewer's wait ends it
  // instead of opening another viewer within it.
  int64_t t = sp.next_tick();
  sp.hold(SC_SCROLLLOCK, t, t + 10);
  sp.tap(SC_2, t);
  sp.tap(SC_2, t + 4);
  sp.run_ticks(1);
  EXPECT_EQ(sp.frame_count(), 2);
}

}  // namespace
