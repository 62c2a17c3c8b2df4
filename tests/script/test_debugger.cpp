// The script debugger on the scripted platform: stepping through running
// scripts with the screen's keys, the state it stops at, the text it shows and
// the page it draws.
#include "engine/display.h"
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

// Drives the script debugger with timed key presses and checks where it stops, what text it lists
// and what it draws. A test writes and starts scripts, sets g_mode, then calls tick(), which
// queues the keys, runs the debugger's check for the tick and then the script scheduler. Each
// screen that opens uses up one key. When none is left, the platform throws ScriptExhausted, and
// the tests take that as proof that the debugger has stopped and is waiting. The text tests skip
// the platform and read debugger_text_rows() directly.
constexpr int KEY_S = 31, KEY_F = 33, KEY_U = 22, KEY_V = 47, KEY_F10 = 68, KEY_EQUALS = 13, KEY_PAD_PLUS = 78,
              KEY_PAD_MINUS = 74;

// The debugger is given this variable's address, so a key pressed on its screen can change the
// mode the test reads back; F10, for example, sets it to DEBUG_MODE_OFF.
int32_t g_mode = 0;

class DebuggerTest : public ScriptTest {
 protected:
  // The name cache is cleared because the tests reuse script numbers 1 to 3 under different names,
  // and a name kept from an earlier test would show up in the expected texts. g_mode is zeroed
  // before its address is handed over, so no test begins in the mode the last one ended in.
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
    // With no key queued a wait soon ends in ScriptExhausted, so a test that expects a stop
    // finishes quickly.
    sp.set_idle_limit(2.0, 60);
  }
  // One tick of the main loop as far as scripts go. `keys` answer, in order,
  // the interactive screens the tick opens: each screen's wait for a key
  // takes two key snapshots.
  static void tick(ScriptedPlatform& sp, const std::vector<int>& keys = {}) {
    const int64_t first = sp.next_tick();
    // The tick's own snapshotkeys() below takes the first snapshot, so the keys start two later:
    // with two keys they fall at first + 2 and first + 4. A different spacing would put a key
    // between two screens' waits.
    for (size_t i = 0; i < keys.size(); ++i) sp.tap(keys[i], first + 2 * static_cast<int64_t>(i + 1));
    snapshotkeys();
    // Comes before the scheduler, as a stop at the start of a tick has to happen before any script
    // node runs. The overlay mode, 1, has no such check.
    if (g_mode > 1) debugger_step_check(g_mode, DEBUG_EVENT_TICK);
    script_scheduler();
  }
};

TEST_F(DebuggerTest, InteractiveModeAdvancesOneTickPerKey) {
  ScriptedPlatform sp;
  start_platform(sp);
  // Each cmd 1 1 gives up the rest of the tick, so global 0 reads 1, 2 and 3 after the three
  // ticks.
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
  // The scripts have ended, but the interactive mode still opens its screen each tick.
  EXPECT_THROW(tick(sp), ScriptExhausted) << "without a key the screen keeps waiting";
  EXPECT_EQ(g_mode, DEBUG_MODE_INTERACTIVE);
  EXPECT_EQ(debughookbits, 0);
}

// Step, step over and step out: the node each sequence of keys stops at.
TEST_F(DebuggerTest, SteppingKeysStopAtTheExpectedNode) {
  // Global 0 is 0, so the if does nothing; the call then passes 1, sub stores 5 + 1 = 6 in global
  // 0, and main stores 6 + 1 = 7 in global 1. These are the 6 and 7 in the expected lines below.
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
      // Over the call: back in main at the call's depth less one, which is
      // the root block once its last statement is done.
      {"step over runs the called script through", {KEY_S, KEY_F}, "main(0,0,7)", 0},
      {"step out leaves the node", {KEY_S, KEY_S, KEY_U}, "main:2/3 sub:1/1 setvar(0,6)", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedPlatform sp;
    start_platform(sp);
    abort_scripts_flush_cache();
    reset_script_debugger();
    // An earlier case may have left 6 here, which would send the if into its then branch and
    // change each stop after it.
    global[0] = 0;
    write(source);
    ASSERT_EQ(start(1), START_STARTED);
    g_mode = DEBUG_MODE_INTERACTIVE;
    // The keys run out at the stop being tested, so the exception leaves the scripts standing at
    // that node for the checks below.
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
  // S stops inside the script and F10 is pressed there, so the rest of it must run in this same
  // tick with no further screen: global 1 becomes 3 + 4 = 7.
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
  // The top instance, 1, is selected at first, so one Page Down moves to instance 0 before W makes
  // it the target.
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
    // The case before leaves the interactive mode on, and the first tick below has no key to
    // answer a screen with.
    g_mode = 0;
    global[0] = 0;
    // The wait of 3 begins in the tick before the debugger is on and lasts through the next two;
    // the script ends in the fourth.
    write("script 1 (do (cmd 1 3) (:= &g0 1)) end script 2 (do (:= &g2 1)) end");
    ASSERT_EQ(start(1), START_STARTED);
    tick(sp);
    g_mode = DEBUG_MODE_INTERACTIVE;
    tick(sp, {SC_N});
    EXPECT_EQ(scriptdebugger.stepmode, STEP_UNTIL_COUNT_CHANGES);
    if (c.startsecond) {
      ASSERT_EQ(start(2), START_STARTED);
      // The count went from 1 to 2 between ticks, so the check at the start of this tick stops
      // before the scheduler reaches script 2.
      EXPECT_THROW(tick(sp), ScriptExhausted);
      EXPECT_EQ(global[2], 0) << "stopped before the new script ran";
    } else {
      tick(sp);  // the wait goes on: still one script
      tick(sp);  // the script ends; the end of the last script is no event
      EXPECT_EQ(global[0], 1);
      EXPECT_THROW(tick(sp), ScriptExhausted) << "the next tick sees the count changed";
    }
    EXPECT_EQ(nowscript, c.top);
  }
}

// The texts of one row of the screen, by x.
std::vector<std::pair<int32_t, std::string>> row_at(const std::vector<DebugTextRow>& rows, int32_t y) {
  std::vector<std::pair<int32_t, std::string>> pieces;
  // Pieces keep the order they were listed in, so comparing a whole row also checks that order and
  // catches an extra piece. A height with no text gives an empty row.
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
  // V goes from source to locals, where the scroll runs 12, 19, 19 - 12 = 7. Page Down selects
  // instance 0 and resets it; the second Page Down has nowhere lower to go, and Page Up returns to
  // instance 1. V then shows the globals, = scrolls them to 12, and Space lets the tick run.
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
  // There are 30 locals, so the limit is 19: the three presses give 12, then 19 instead of 24,
  // then 19 again.
  tick(sp, {KEY_EQUALS, KEY_EQUALS, KEY_EQUALS, SC_SPACE});
  EXPECT_EQ(scriptdebugger.localsscroll, 19);
  // Globals stop at 4076.
  scriptdebugger.view = DEBUGVIEW_GLOBALS;
  scriptdebugger.globalsscroll = 4070;
  // 4070 + 12 = 4082 is cut back to 4076, which leaves the last 20 of the 4096 globals in view.
  tick(sp, {KEY_EQUALS, SC_SPACE});
  EXPECT_EQ(scriptdebugger.globalsscroll, 4076);
}

// What the rows show of each instance state, and of each wait.
TEST_F(DebuggerTest, InstanceRowsShowStatesAndWaits) {
  write("script 1 name main (do (call 2 4)) end "
        "script 2 name averyveryverylongname (do (cmd 1 9)) end "
        "script 3 name event (do (:= &g0 (add 1 2))) end");
  ASSERT_EQ(start(1), START_STARTED);
  script_scheduler();
  // Started but not yet scheduled, so this instance stays on top with its first state, shown as
  // plain numbers, and the waiting script under it is listed as suspended.
  ASSERT_EQ(start(3), START_STARTED);
  ASSERT_EQ(nowscript, 2);
  // Heading at 191, then instance 0 at 182, 1 at 173, 2 at 164.
  const std::vector<DebugTextRow> rows = debugger_text_rows(DEBUG_MODE_OVERLAY);
  EXPECT_EQ(row_at(rows, 191), (Row{{0, "# Name           Depth State CmdKn CmdID"}}));
  EXPECT_EQ(row_at(rows, 182), (Row{{0, "0"}, {16, "main"}, {136, "1"}, {184, "Called #1"}}));
  // The name is cut to 14 characters of 8 pixels, so it ends at 128, short of the depth column at
  // 136.
  EXPECT_EQ(row_at(rows, 173), (Row{{0, "1"}, {16, "averyveryveryl"}, {136, "1"}, {184, "Suspended"}}));
  EXPECT_EQ(row_at(rows, 164), (Row{{0, "2"}, {16, "event"}, {136, "0"}, {184, "2"}, {232, "0"}, {280, "0"}}));
  for (const DebugTextRow& row : rows) EXPECT_EQ(row.colour, row.y == 191 ? uicolors[15] : uicolors[13]);

  // A reference into the running instances, so each change made here shows in the next call to
  // debugger_text_rows(). The wait's kind is read from value and its argument from waitarg; a kind
  // without a text of its own falls back to its command number, as 16 does.
  ScriptInstance& waiting = runningscripts[1];
  waiting.state = SS_WAIT;
  waiting.waitarg = 3;
  struct Case {
    int32_t kind;
    const char* text;
  } cases[] = {{1, "wait(3)"},          {2, "waitforall"},    {3, "waitforhero(3)"},
               {4, "waitfornpc(3)"},    {9, "waitforkey(3)"}, {244, "waitscancode(3)"},
               {42, "waitforcamera"},   {59, "waitfortextbox"}, {16, "Cmd 16 caused wait"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    waiting.value = c.kind;
    EXPECT_EQ(row_at(debugger_text_rows(DEBUG_MODE_OVERLAY), 173).at(3), (std::pair<int32_t, std::string>{184, c.text}));
  }
  runningscripts[0].calledby = 176;
  EXPECT_EQ(row_at(debugger_text_rows(DEBUG_MODE_OVERLAY), 182).at(3),
            (std::pair<int32_t, std::string>{184, "Called #1 by ID"}));
}

TEST_F(DebuggerTest, ViewsOfTheInteractiveScreen) {
  write("script 1 name main (do (call 2 7)) end "
        "script 2 name sub locals 5 args 2 (do (:= &l3 8) (cmd 1 9)) end "
        "script 3 name bare (do (cmd 1 9)) end");
  ASSERT_EQ(start(1), START_STARTED);
  script_scheduler();
  ASSERT_EQ(nowscript, 1);
  // Each global holds twice its own number, so a value printed beside the wrong label shows: 28
  // must read 56.
  for (int32_t n = 0; n < 4096; ++n) global[n] = n * 2;

  // Source: the line of the selected (top) instance, then the heading and the
  // rows; the selected row highlighted.
  std::vector<DebugTextRow> rows = debugger_text_rows(DEBUG_MODE_INTERACTIVE);
  // The source line takes the bottom row here, which moves the heading and the instances up by 9:
  // instance 0 is at 173 and instance 1, the selected one, at 164.
  EXPECT_EQ(row_at(rows, 191), (Row{{0, "sub:2/2 cmd1"}}));
  EXPECT_EQ(row_at(rows, 182), (Row{{0, "# Name           Depth State CmdKn CmdID"}}));
  EXPECT_EQ(row_at(rows, 164).at(1), (std::pair<int32_t, std::string>{16, "sub"}));
  for (const DebugTextRow& row : rows) {
    if (row.y == 164) {
      EXPECT_EQ(row.colour, uicolors[3]);
    }
    if (row.y == 173) {
      EXPECT_EQ(row.colour, uicolors[13]);
    }
  }

  scriptdebugger.view = DEBUGVIEW_LOCALS;
  rows = debugger_text_rows(DEBUG_MODE_INTERACTIVE);
  EXPECT_EQ(row_at(rows, 191), (Row{{0, "var1="}, {40, "8"}, {96, "var2="}, {136, "0"}}));
  // Two of the five locals are arguments, so l3 is var1, which holds 8. The call passed one
  // argument, so arg1 reads 0.
  EXPECT_EQ(row_at(rows, 182), (Row{{0, "arg0="}, {40, "7"}, {96, "arg1="}, {136, "0"}, {192, "var0="}, {232, "0"}}));
  EXPECT_EQ(row_at(rows, 173), (Row{{0, "3 local variables and 2 arguments:"}}));
  EXPECT_EQ(row_at(rows, 164), (Row{{0, "Return value = 0"}}));
  // Scrolling by one drops arg0 and moves the others along, still three to a row.
  scriptdebugger.localsscroll = 1;
  rows = debugger_text_rows(DEBUG_MODE_INTERACTIVE);
  EXPECT_EQ(row_at(rows, 191), (Row{{0, "var2="}, {40, "0"}}));
  EXPECT_EQ(row_at(rows, 182), (Row{{0, "arg1="}, {40, "0"}, {96, "var0="}, {136, "0"}, {192, "var1="}, {232, "8"}}));
  scriptdebugger.localsscroll = 0;

  scriptdebugger.view = DEBUGVIEW_GLOBALS;
  // Five rows of four show globals 12 to 31, with the highest numbers on the lowest row.
  scriptdebugger.globalsscroll = 12;
  rows = debugger_text_rows(DEBUG_MODE_INTERACTIVE);
  EXPECT_EQ(row_at(rows, 191), (Row{{0, "28="}, {24, "56"}, {72, "29="}, {96, "58"}, {144, "30="}, {168, "60"},
                                    {216, "31="}, {240, "62"}}));
  EXPECT_EQ(row_at(rows, 155), (Row{{0, "12="}, {24, "24"}, {72, "13="}, {96, "26"}, {144, "14="}, {168, "28"},
                                    {216, "15="}, {240, "30"}}));
  EXPECT_EQ(row_at(rows, 146), (Row{{0, "Global variables:"}}));

  // A script with no locals, and one whose header gives no argument count.
  scriptdebugger.view = DEBUGVIEW_LOCALS;
  ASSERT_EQ(start(3), START_STARTED);
  rows = debugger_text_rows(DEBUG_MODE_INTERACTIVE);
  EXPECT_EQ(row_at(rows, 191), (Row{{0, "Has no variables"}}));
  EXPECT_EQ(row_at(rows, 182), (Row{{0, "Return value = 0"}}));
  runningscripts[2].locals = 2;
  // With 999 the arguments cannot be told from the variables, so the heading names both together
  // instead of counting them apart.
  runningscripts[2].args = 999;
  EXPECT_EQ(row_at(debugger_text_rows(DEBUG_MODE_INTERACTIVE), 182),
            (Row{{0, "2 local variables and arguments:"}}));

  abort_all_scripts();
  scriptdebugger.view = DEBUGVIEW_SOURCE;
  EXPECT_EQ(row_at(debugger_text_rows(DEBUG_MODE_INTERACTIVE), 191), (Row{{0, "Advanced debug mode: no scripts"}}));
}

// A long line is cut into lines of 40 characters; the last six are shown,
// the last lowest.
TEST_F(DebuggerTest, LongSourceLinesKeepTheirLastSixLines) {
  std::string nested = "(cmd 1 9)";
  for (int i = 0; i < 40; ++i) nested = "(do " + nested + ")";
  write("script 1 name main (do " + nested + ") end");
  ASSERT_EQ(start(1), START_STARTED);
  script_scheduler();
  const std::string line = script_source_text(0);
  // An assertion, because the substr() offsets below would wrap below zero on a line shorter than
  // the six rows.
  ASSERT_GT(line.size(), 240u);
  const std::vector<DebugTextRow> rows = debugger_text_rows(DEBUG_MODE_INTERACTIVE);
  // A line of 250 characters would leave 10 for the lowest row, and the row at 146 would start at
  // 250 - 10 - 200 = 40. An exact multiple of 40 fills the lowest row instead of leaving it empty.
  const size_t lastlength = line.size() % 40 == 0 ? 40 : line.size() % 40;
  EXPECT_EQ(row_at(rows, 191), (Row{{0, line.substr(line.size() - lastlength)}}));
  EXPECT_EQ(row_at(rows, 146), (Row{{0, line.substr(line.size() - lastlength - 200, 40)}}));
  EXPECT_EQ(row_at(rows, 137), (Row{{0, "# Name           Depth State CmdKn CmdID"}}));
}

// The page: the overlay draws onto the frame in mode 1; in mode 2 the frame
// gets the memory bars and a copy with the text is presented.
TEST_F(DebuggerTest, OverlayPages) {
  ScriptedPlatform sp;
  start_platform(sp);
  inputhooks.drawpage = [] { return int32_t{1}; };
  write("script 1 name main locals 64 (do (cmd 1 5)) end");
  ASSERT_EQ(start(1), START_STARTED);
  script_scheduler();
  // The script's 64 locals out of 2048 make a bar of 10 pixels.
  const int32_t heapbar = 64 * 320 / 2048;
  // Read after the script has been loaded, since loading fills the cache. The division rounds
  // down, so fewer than 205 words give a width of 0, and no bar is drawn below.
  const int32_t cachebar = cachedwords * 320 / 65536;

  // Draws the expected picture on page 2, leaving page 1 to the debugger. The black strip goes
  // first because the two bars lie on top of it: cache in rows 0 and 1, heap in rows 2 and 3. The
  // interactive page has the source line at the bottom, so the rest sits 9 pixels higher.
  auto expected_page = [&](bool interactive) {
    pagefillrows(2, 0, 0, 199);
    fillbox(0, 0, 320, 4, uicolors[0], 2);
    if (cachebar > 0) fillbox(0, 0, cachebar, 2, uicolors[3], 2);
    fillbox(0, 2, heapbar, 2, uicolors[4], 2);
    int32_t y = 191;
    if (interactive) {
      printedged("main:1/1 cmd1", 0, y, uicolors[15], 2);
      y -= 9;
    }
    printedged("# Name           Depth State CmdKn CmdID", 0, y, uicolors[15], 2);
    y -= 9;
    const int32_t colour = uicolors[interactive ? 3 : 13];
    printedged("0", 0, y, colour, 2);
    printedged("main", 16, y, colour, 2);
    printedged("1", 136, y, colour, 2);
    printedged("wait(5)", 184, y, colour, 2);
  };

  // Cleared before each mode, because the overlay draws straight onto this page and its text would
  // otherwise remain for the interactive check.
  pagefillrows(1, 0, 0, 199);
  g_mode = DEBUG_MODE_OVERLAY;
  const int64_t frames = sp.frame_count();
  script_debugger_screen(g_mode, 1);
  EXPECT_EQ(sp.frame_count(), frames) << "mode 1 presents nothing of its own";
  expected_page(false);
  EXPECT_TRUE(page_matches(pagetable[1]->pixels.data(), pagetable[2]->pixels.data(), display_colourtable,
                           "debugger_overlay"));

  pagefillrows(1, 0, 0, 199);
  g_mode = DEBUG_MODE_INTERACTIVE;
  script_debugger_screen(g_mode, 1);
  ASSERT_EQ(sp.frame_count(), frames + 1);
  expected_page(true);
  EXPECT_TRUE(page_matches(sp.last_frame().pixels.data(), pagetable[2]->pixels.data(), display_colourtable,
                           "debugger_overlay_interactive"));
  // Rows 0 to 3 hold the memory bars. Below them the page must still be blank, which shows that
  // the text went onto the presented copy and not onto the game's own frame.
  for (int y = 4; y < 200; ++y)
    for (int x = 0; x < 320; ++x) ASSERT_EQ(pagetable[1]->pixels[static_cast<size_t>(y * 320 + x)], 0) << x << "," << y;
}

// Overlay mode drops any stepping left over from the interactive mode.
TEST_F(DebuggerTest, OverlayModeClearsStepping) {
  ScriptedPlatform sp;
  start_platform(sp);
  scriptdebugger.stepmode = STEP_OVER;
  scriptdebugger.targetinstance = 0;
  scriptdebugger.targetdepth = 2;
  // Further bits are set beside the overlay value, and the mode must still be handled as the
  // overlay.
  g_mode = DEBUG_MODE_OVERLAY | 72;
  script_debugger_screen(g_mode, 1);
  EXPECT_EQ(scriptdebugger.stepmode, STEP_NONE);
  EXPECT_EQ(scriptdebugger.targetinstance, DEBUG_TARGET_UNSET);
  EXPECT_EQ(scriptdebugger.targetdepth, DEBUG_TARGET_UNSET);
  EXPECT_EQ(debughookbits, 0) << "node events are off outside the interactive mode";
}

}  // namespace
