// Sound, input, clock and timer commands: the sound slots and how play and
// is-playing read their argument, the music volume, keys, joystick buttons and
// axes, the mouse, the clock reads and the script timers.
#include "command_fixture.h"

#include <cmath>

#include "commands/cmd_input.h"
#include "engine/input.h"
#include "game/mainloop.h"
#include "game/startup.h"
#include "tests/harness/logcheck.h"
#include "tests/harness/scripted_platform.h"

namespace {

// These tests run small script expressions against the input, sound, clock and timer commands and
// compare each result, and often the engine global behind it, with a fixed expectation. The
// scripted platform supplies keys, joystick, mouse and time, and a call to snapshotkeys must come
// after the state is set up and before commands read it. Case tables run in array order in one
// game state, so later rows can depend on earlier ones. The sound slots and script timers are
// globals, so tests put them in a known state before relying on them.
class InputCommandTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    sp.install();
    // Slots are globals that outlive a test. If some were left in use, the next test's plain sound
    // numbers would be read as slot numbers.
    sfxslotsused = 0;
    std::fill(std::begin(sfxslots), std::end(sfxslots), 0);
  }
  void TearDown() override {
    sfxslotsused = 0;
    CommandTest::TearDown();
  }
  struct Case {
    const char* expression;
    int32_t value;
  };
  // Each expression runs in turn without a reset between them. The trace prints the expression,
  // since a failure inside the loop would otherwise not say which row broke.
  void expect_values(std::span<const Case> cases) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.expression);
      EXPECT_EQ(value_of(c.expression), c.value);
    }
  }
  ScriptedPlatform sp;
};

// Once a sound is loaded into a slot, play and is-playing take slot numbers;
// pause and stop keep taking sound numbers.
TEST_F(InputCommandTest, SoundSlotsChangeWhatPlayMeans) {
  // Sounds 0 to 5 exist, so 6 is the first number past the end.
  gen[GEN_LAST_SFX] = 5;
  const Case before[] = {
      {"(cmd 237)", 0},
      {"(cmd 197 2 0 0)", -1},  // sound 2 itself
      {"(cmd 197 6 0 0)", 0},   // past the last sound
      {"(cmd 197 -1 0 1)", 0},
  };
  expect_values(before);
  // While no slot has been loaded, a number passes through unchanged, here 7 even though the last
  // sound is 5.
  EXPECT_EQ(resolve_sound_arg(7), 7);
  const Case after[] = {
      {"(cmd 195 2 3)", 0},
      {"(cmd 195 4 9)", 0},
      {"(cmd 195 8 1)", 0},     // no slot 8: nothing
      {"(cmd 237)", 8},
      {"(cmd 197 2 0 1)", -1},  // slot 2: sound 3
      {"(cmd 197 3 0 0)", 0},   // empty slot
      {"(cmd 197 4 0 0)", 0},   // slot 4 holds sound 9, past the last
      {"(cmd 197 12 0 0)", -1}, // not a slot: sound 0
      {"(cmd 236 3)", 0},
      {"(cmd 198 2)", -1},      // pause sound 2 itself
      {"(cmd 198 6)", 0},
      {"(cmd 199 5)", -1},
      {"(cmd 199 -1)", 0},
      {"(cmd 195 0 2147483647)", 0},
      {"(cmd 197 0 0 0)", 0},   // the largest number is no sound
  };
  // From the first cmd 195 on, cmd 197 resolves its argument through the slots, so the order of
  // these rows matters.
  expect_values(after);
  // A slot stores the sound number plus one, so sound 3 is held as 4 and 0 can mean an empty slot.
  // This is also why the largest 32-bit number needs its own row: adding one to it does not fit.
  EXPECT_EQ(sfxslots[2], 4);
  EXPECT_EQ(resolve_sound_arg(2), 3);
  // An empty slot resolves to -1, no sound, while a number that is not a slot resolves to sound 0.
  EXPECT_EQ(resolve_sound_arg(3), -1);
  EXPECT_EQ(resolve_sound_arg(-4), 0);
  value_of("(cmd 196 2)");
  EXPECT_EQ(sfxslots[2], 0);
  EXPECT_EQ(value_of("(cmd 237)"), 8) << "the slots stay in use for the run";
}

TEST_F(InputCommandTest, MusicVolumeAndSong) {
  // Scripts use 0 to 255 but the engine keeps 0 to 15, so a value can come back changed: 100 * 15
  // / 255 is 5.88, held as 6, and 6 * 17 reads as 102. Values outside the range are clamped.
  const Case cases[] = {
      {"(cmd 188 255)", 0}, {"(cmd 187)", 255},
      {"(cmd 188 100)", 0}, {"(cmd 187)", 102},
      {"(cmd 188 -5)", 0},  {"(cmd 187)", 0},
      {"(cmd 188 9999)", 0}, {"(cmd 187)", 255},
  };
  expect_values(cases);
  EXPECT_EQ(musicvolume, 15);
  currentsong = 4;
  EXPECT_EQ(value_of("(cmd 203)"), 4);
  value_of("(cmd 29)");
  EXPECT_EQ(currentsong, -1);
  value_of("(cmd 28 3)");
  EXPECT_EQ(currentsong, 3);
  value_of("(cmd 29)");
}

TEST_F(InputCommandTest, KeysAndJoysticks) {
  const int64_t tick = sp.next_tick();
  sp.hold(SC_ENTER, tick, tick + 5);
  // Half left, 0.6 down, and the button bits 0 and 2 set. Codes from 128 test those bits, so 128
  // and 130 are on and 129 is off.
  sp.joystick(tick, 0, -0.5, 0.6, 0b101);
  snapshotkeys();
  // Taken before the table runs, because the message for scancode 127 is logged while the rows are
  // evaluated.
  const size_t mark = debuglog_mark();
  const Case cases[] = {
      {"(cmd 30 28)", 3},
      {"(cmd 30 29)", 0},
      {"(cmd 30 127)", 0},
      {"(cmd 235 127)", 0},
      {"(cmd 235 28)", 1},
      {"(cmd 235 0)", 0},
      {"(cmd 235 128 0)", 1},   // button 0
      {"(cmd 235 129 0)", 0},
      {"(cmd 235 130 -7)", 1},  // joystick clamped to 0
      {"(cmd 235 144 0)", 1},   // x -50: left
      {"(cmd 235 145 0)", 0},
      {"(cmd 235 146 0)", 0},
      {"(cmd 235 147 0)", 1},   // y 60: down
      {"(cmd 235 148 0)", 0},
      {"(cmd 235 128 1)", 0},   // no joystick 1
      {"(cmd 242 1 0)", 1},
      {"(cmd 242 2 0)", 0},
      {"(cmd 242 -5 0)", 1},    // clamped to button 1
      {"(cmd 242 99 0)", 0},    // clamped to button 16
      {"(cmd 242 1 9)", 0},     // joystick 3 is absent
      {"(cmd 243 0 10 0)", -5}, // half left, multiplier 10
      {"(cmd 243 1 10 0)", 6},
      {"(cmd 243 5 100 0)", 60}, // axis clamped to y
      {"(cmd 243 0 3 0)", -2},  // floor(-1.5)
      {"(cmd 243 0 10 1)", 0},
  };
  expect_values(cases);
  EXPECT_TRUE(logged_since(mark, "invalid scancode keyval(127)"));
}

TEST_F(InputCommandTest, Mouse) {
  sp.mouse_page(sp.next_tick(), 100, 50, 1);
  snapshotkeys();
  // Whether a mouse is present depends on the platform, so the rows below compare with this first
  // answer rather than with a fixed number.
  const int32_t present = value_of("(cmd 159)");
  EXPECT_EQ(present, mouseavailable());
  // Order matters. The limits of cmd 164 pull x from 100 to 40 and leave y at 50; the later cmd
  // 163, after another cmd 159, is held to the page instead, giving 319 and 0.
  const Case cases[] = {
      {"(cmd 160)", 100}, {"(cmd 161)", 50},
      {"(cmd 162 0)", 1}, {"(cmd 162 1)", 0}, {"(cmd 162 2)", 0}, {"(cmd 162 -1)", 0},
      {"(cmd 164 0 40 -9 900)", 0}, {"(cmd 160)", 40}, {"(cmd 161)", 50},
      {"(cmd 159)", present}, {"(cmd 163 400 -3)", 0}, {"(cmd 160)", 319}, {"(cmd 161)", 0},
  };
  expect_values(cases);
}

TEST_F(InputCommandTest, ClockAndPlayTime) {
  gen[GEN_PLAY_DAYS] = 2;
  gen[GEN_PLAY_HOURS] = 23;
  gen[GEN_PLAY_MINUTES] = 59;
  EXPECT_EQ(value_of("(cmd 92)"), 2);
  EXPECT_EQ(value_of("(cmd 93)"), 23);
  EXPECT_EQ(value_of("(cmd 94)"), 59);
  sp.advance_ms(1500);
  EXPECT_EQ(value_of("(cmd 273)"), static_cast<int32_t>(std::llround(sp.now() * 1000)));
  struct Range {
    int32_t id, lo, hi;
  };
  // The date and time are not fixed by the test, so only their ranges are checked. Seconds may
  // reach 60 for a leap second, and months count from 1.
  for (const Range r : {Range{200, 0, 23}, Range{201, 0, 59}, Range{202, 0, 60}, Range{226, 1, 12},
                        Range{227, 1, 31}, Range{228, 2000, 9999}}) {
    SCOPED_TRACE(r.id);
    const int32_t value = value_of("(cmd " + std::to_string(r.id) + ")");
    EXPECT_GE(value, r.lo);
    EXPECT_LE(value, r.hi);
  }
}

TEST_F(InputCommandTest, SetTimer) {
  struct Case {
    const char* name;
    ScriptTimer before;
    const char* expression;
    ScriptTimer after;
  };
  // An argument of -1 keeps the current value. An expired timer holds its speed as the complement,
  // so ~4 turns back into 4 when a new count arrives. A speed of 0 is a stopped timer.
  const Case cases[] = {
      {"fresh timer gets speed 18", {}, "(cmd 260 0 10 -1 5 -1 -1)", {10, 18, 0, 5, 0, 0}},
      {"running timer keeps its speed", {4, 7, 3, 2, 0, 0}, "(cmd 260 0 -1 -1 -1 -1 -1)", {4, 7, 3, 2, 0, 0}},
      {"new count restarts the ticks", {4, 7, 3, 2, 0, 0}, "(cmd 260 0 9 2 -2 -1 1)", {9, 2, 0, -2, 1, 0}},
      {"expired timer revives", {-1, ~4, 0, 3, 0, 0}, "(cmd 260 0 3 -1 -1 -1 -1)", {3, 4, 0, 3, 0, 0}},
      {"other negative speeds leave it", {1, 5, 0, 0, 0, 0}, "(cmd 260 0 -1 -7 -1 -1 -1)", {1, 5, 0, 0, 0, 0}},
      {"timer 16 does not exist", {1, 5, 0, 0, 0, 0}, "(cmd 260 16 9 9 9 9 9)", {1, 5, 0, 0, 0, 0}},
      {"stop", {1, 5, 0, 0, 0, 0}, "(cmd 261 0)", {1, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Timer 0 is seeded again for each row. The row for timer 16 therefore checks that a bad
    // number does not spill into timer 0.
    scripttimers[0] = c.before;
    value_of(c.expression);
    const ScriptTimer& t = scripttimers[0];
    EXPECT_EQ(t.count, c.after.count);
    EXPECT_EQ(t.speed, c.after.speed);
    EXPECT_EQ(t.ticks, c.after.ticks);
    EXPECT_EQ(t.trigger, c.after.trigger);
    EXPECT_EQ(t.flags, c.after.flags);
    EXPECT_EQ(t.string, c.after.string);
  }
  scripttimers[15] = ScriptTimer{};
  value_of("(cmd 260 15 75 -1 -1 4 -1)");
  // The string ID is stored plus one, so that 0 can mean no string. The text is written at once:
  // 75 seconds is 1 minute and 15 seconds.
  EXPECT_EQ(scripttimers[15].string, 5);
  EXPECT_EQ(scriptstrings[4].text, " 1: 15");
  const size_t mark = debuglog_mark();
  // An invalid string is logged and the earlier one stays attached; the count of 75 is also
  // untouched.
  value_of("(cmd 260 15 -1 -1 -1 32 -1)");
  EXPECT_TRUE(logged_since(mark, "set timer: invalid string ID 32"));
  EXPECT_EQ(scripttimers[15].string, 5);
  EXPECT_EQ(value_of("(cmd 262 15)"), 75);
  EXPECT_EQ(value_of("(cmd 262 16)"), 0);
}

}  // namespace
