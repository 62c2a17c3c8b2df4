// The script debugger on the scripted platform: stepping through running
// scripts with the screen's keys, the state it stops at, the text it shows and
// the page it draws.
#include "engine/draw.h"
#include "engine/fonts.h"
#include "engine/input.h"
#include "engine/video.h"
#include "script/debugger.h"
#include "script/printer.h"
#include "script/scriptnames.h"
#include "script_fixture.h"
#include "tests/harness/scripted_platform.h"

namespace {

constexpr int KEY_S = 31, KEY_F = 33, KEY_U = 22, KEY_V = 47, KEY_F10 = 68, KEY_EQUALS = 13, KEY_PAD_PLUS = 78,
              KEY_PAD_MINUS = 74;

int32_t g_mode = 0;

class DebuggerTest : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    clear_script_name_cache();
    g_mode = 0;
    install_script_debugger(&g_mode);
    reset_script_debugger();
  }
  void TearDown() override {
    reset_script_debugger();
    clear_script_name_cache();
    ScriptTest::TearDown();
  }

  // A fresh platform whose idle limit ends a wait with no key quickly.
  static void start_platform(ScriptedPlatform& sp) {
    sp.install();
    sp.set_idle_limit(2.0, 60);
  }
  // One tick of the main loop as far as scripts go. `keys` answer, in order,
  // the interactive screens the tick opens: each screen's wait for a key
  // takes two key snapshots.
  static void tick(ScriptedPlatform& sp, const std::vector<int>& keys = {}) {
    const int64_t first = sp.next_tick();
    for (size_t i = 0; i < keys.size(); ++i) sp.tap(keys[i], first + 2 * static_cast<int64_t>(i + 1));
    snapshotkeys();
    if (g_mode > 1) debugger_step_check(g_mode, DEBUG_EVENT_TICK);
    script_scheduler();
  }
};

TEST_F(DebuggerTest, InteractiveModeAdvancesOneTickPerKey) {
  ScriptedPlatform sp;
  start_platform(sp);
  write("script 1 name main (do (:= &g0 1) (cmd 1 1) (:= &g0 2) (cmd 1 1) (:= &g0 3)) end");
  ASSERT_EQ(start(1), START_STARTED);
  g_mode = DEBUG_MODE_INTERACTIVE;
  for (int32_t expected = 1; expected <= 3; ++expected) {
    SCOPED_TRACE(expected);
    const int64_t frames = sp.frame_count();
    tick(sp, {SC_SPACE});
    EXPECT_EQ(global[0], expected);
    EXPECT_EQ(sp.frame_count(), frames + 1) << "one screen a tick";
  }
  EXPECT_EQ(nowscript, -1);
  EXPECT_THROW(tick(sp), ScriptExhausted) << "without a key the screen keeps waiting";
  EXPECT_EQ(g_mode, DEBUG_MODE_INTERACTIVE);
  EXPECT_EQ(debughookbits, 0);
}

// Step, step over and step out: the node each sequence of keys stops at.
TEST_F(DebuggerTest, SteppingKeysStopAtTheExpectedNode) {
  const char* source =
      "script 1 name main (do (if g0 (then (cmd 5 1))) (call 2 1) (:= &g1 (add g0 1))) end "
      "script 2 name sub locals 1 args 1 (do (:= &g0 (add 5 l0))) end";
  struct Case {
    const char* name;
    std::vector<int> keys;
    const char* line;  // where the last key left it stopped (the line from instance 0)
    int32_t top;
  } cases[] = {
      {"step skips the if and stops at the call", {KEY_S}, "main:2/3 sub(1)", 0},
      {"step goes into the called script", {KEY_S, KEY_S}, "main:2/3 sub:1/1 setvar:2/2 add(5,1)", 1},
      {"step over runs the called script through", {KEY_S, KEY_F}, "main:3/3 setvar:2/2 add(6,1)", 0},
      {"step out leaves the node", {KEY_S, KEY_S, KEY_U}, "main:2/3 sub:1/1 setvar(0,6)", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedPlatform sp;
    start_platform(sp);
    abort_scripts_flush_cache();
    reset_script_debugger();
    global[0] = 0;
    write(source);
    ASSERT_EQ(start(1), START_STARTED);
    g_mode = DEBUG_MODE_INTERACTIVE;
    EXPECT_THROW(tick(sp, c.keys), ScriptExhausted);
    EXPECT_EQ(nowscript, c.top);
    EXPECT_EQ(script_source_text(0), c.line);
    EXPECT_EQ(g_mode, DEBUG_MODE_INTERACTIVE) << "stopping clears the step bits";
    EXPECT_EQ(scriptdebugger.stepmode, STEP_NONE);
    EXPECT_EQ(debughookbits, 0);
  }
  EXPECT_TRUE(g_scripterrs.empty());
}

TEST_F(DebuggerTest, F10TurnsDebuggingOffAndPlayGoesOn) {
  ScriptedPlatform sp;
  start_platform(sp);
  write("script 1 (do (:= &g0 (add 1 2)) (:= &g1 (add 3 4))) end");
  ASSERT_EQ(start(1), START_STARTED);
  g_mode = DEBUG_MODE_INTERACTIVE;
  tick(sp, {KEY_S, KEY_F10});
  EXPECT_EQ(g_mode, DEBUG_MODE_OFF);
  EXPECT_EQ(debughookbits, 0);
  EXPECT_EQ(nowscript, -1);
  EXPECT_EQ(global[1], 7);
}

TEST_F(DebuggerTest, RunToTheBottomScriptWaitsForEveryScriptAboveIt) {
  ScriptedPlatform sp;
  start_platform(sp);
  write("script 1 name bottom (do (cmd 1 100)) end "
        "script 2 name above (do (cmd 1 2) (:= &g2 5)) end");
  ASSERT_EQ(start(1), START_STARTED);
  tick(sp);
  ASSERT_EQ(start(2), START_STARTED);
  g_mode = DEBUG_MODE_INTERACTIVE;
  tick(sp, {SC_PAGEDOWN, SC_W});  // select instance 0, run to it
  EXPECT_EQ(scriptdebugger.stepmode, STEP_RUN_TO_SCRIPT);
  EXPECT_EQ(scriptdebugger.targetinstance, 0);
  tick(sp);  // the script above still waits: no stop
  EXPECT_EQ(global[2], 0);
  EXPECT_THROW(tick(sp), ScriptExhausted) << "stops once the script above has ended";
  EXPECT_EQ(global[2], 5);
  EXPECT_EQ(nowscript, 0);
}

TEST_F(DebuggerTest, RunUntilTheScriptCountChanges) {
  struct Case {
    const char* name;
    bool startsecond;  // else the first script ends
    int32_t top;
  } cases[] = {{"a second script starts", true, 1}, {"the first script ends", false, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedPlatform sp;
    start_platform(sp);
    abort_scripts_flush_cache();
    reset_script_debugger();
    g_mode = 0;
    global[0] = 0;
    write("script 1 (do (cmd 1 3) (:= &g0 1)) end script 2 (do (:= &g2 1)) end");
    ASSERT_EQ(start(1), START_STARTED);
    tick(sp);
    g_mode = DEBUG_MODE_INTERACTIVE;
    tick(sp, {SC_N});
    EXPECT_EQ(scriptdebugger.stepmode, STEP_UNTIL_COUNT_CHANGES);
    if (c.startsecond) {
      ASSERT_EQ(start(2), START_STARTED);
      EXPECT_THROW(tick(sp), ScriptExhausted);
      EXPECT_EQ(global[2], 0) << "stopped before the new script ran";
    } else {
      tick(sp);  // the wait goes on: still one script
      EXPECT_THROW(tick(sp), ScriptExhausted);
      EXPECT_EQ(global[0], 1);
    }
    EXPECT_EQ(nowscript, c.top);
  }
}

// The texts of one row of the screen, by x.
std::vector<std::pair<int32_t, std::string>> row_at(const std::vector<DebugTextRow>& rows, int32_t y) {
  std::vector<std::pair<int32_t, std::string>> pieces;
  for (const DebugTextRow& row : rows)
    if (row.y == y) pieces.emplace_back(row.x, row.text);
  return pieces;
}
using Row = std::vector<std::pair<int32_t, std::string>>;

TEST_F(DebuggerTest, ScreenKeysChangeTheViewSelectionAndScrolls) {
  ScriptedPlatform sp;
  start_platform(sp);
  write("script 1 name main (do (call 2 4)) end script 2 name sub locals 30 args 2 (do (cmd 1 9)) end");
  ASSERT_EQ(start(1), START_STARTED);
  tick(sp);
  ASSERT_EQ(nowscript, 1);
  g_mode = DEBUG_MODE_INTERACTIVE;
  const int64_t frames = sp.frame_count();
  tick(sp, {KEY_V, KEY_EQUALS, KEY_PAD_PLUS, KEY_PAD_PLUS, KEY_PAD_MINUS, SC_PAGEDOWN, SC_PAGEDOWN, SC_PAGEUP,
            KEY_V, KEY_EQUALS, SC_SPACE});
  EXPECT_EQ(sp.frame_count(), frames + 11) << "each key but the last redraws the screen";
  EXPECT_EQ(scriptdebugger.view, DEBUGVIEW_GLOBALS);
  EXPECT_EQ(scriptdebugger.selected, 1);
  EXPECT_EQ(scriptdebugger.localsscroll, 0) << "a new selection starts at the first local";
  EXPECT_EQ(scriptdebugger.globalsscroll, 12);
  EXPECT_EQ(scriptdebugger.stepmode, STEP_NONE);
  EXPECT_EQ(global[0], 0);

  // Locals scroll by 12 and stop at locals - 11.
  scriptdebugger.view = DEBUGVIEW_LOCALS;
  tick(sp, {KEY_EQUALS, KEY_EQUALS, KEY_EQUALS, SC_SPACE});
  EXPECT_EQ(scriptdebugger.localsscroll, 19);
  // Globals stop at 4076.
  scriptdebugger.view = DEBUGVIEW_GLOBALS;
  scriptdebugger.globalsscroll = 4070;
  tick(sp, {KEY_EQUALS, KEY_MINUS_KEYPAD_FREE_OK(), SC_SPACE});
}

}  // namespace
