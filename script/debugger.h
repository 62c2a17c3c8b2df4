// The script debugger: an overlay listing the running scripts, and an
// interactive screen that stops play each tick or at chosen points (step,
// step over, step out, run to a script, run until the number of scripts
// changes).
//
// The debug mode word belongs to the main procedure: 0 off, 1 overlay, 2
// interactive in its low two bits; bit 3 (8) turns the step loop's node and
// script-end events on, bit 6 (64) its for-loop events. The stepping keys set
// those bits and stopping clears every bit above the mode.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int32_t DEBUG_MODE_MASK = 3;
constexpr int32_t DEBUG_MODE_OFF = 0;
constexpr int32_t DEBUG_MODE_OVERLAY = 1;
constexpr int32_t DEBUG_MODE_INTERACTIVE = 2;

// Events of debugger_step_check.
constexpr int32_t DEBUG_EVENT_NODE = 1;      // before a node (step loop)
constexpr int32_t DEBUG_EVENT_SCRIPT_END = 2;
constexpr int32_t DEBUG_EVENT_TICK = 4;      // once a tick (main loop)
constexpr int32_t DEBUG_EVENT_FOR_TEST = 5;

enum DebugStepMode : int32_t {
  STEP_NONE = 0,
  STEP_INTO = 1,
  STEP_OVER = 2,
  STEP_OUT = 3,
  STEP_RUN_TO_SCRIPT = 4,
  STEP_UNTIL_COUNT_CHANGES = 8,
};
constexpr int32_t DEBUG_TARGET_UNSET = 999;

enum DebugView : int32_t { DEBUGVIEW_SOURCE = 0, DEBUGVIEW_LOCALS = 1, DEBUGVIEW_GLOBALS = 2 };

struct ScriptDebuggerState {
  int32_t stepmode = STEP_NONE;
  int32_t stepcount = 0;  // nowscript when "run until the count changes" began
  int32_t targetinstance = DEBUG_TARGET_UNSET;
  int32_t targetdepth = DEBUG_TARGET_UNSET;
  int32_t view = DEBUGVIEW_SOURCE;
  int32_t selected = -1;  // selected instance; -1 follows the top one
  int32_t firstrow = 0;   // first instance row shown
  int32_t localsscroll = 0;
  int32_t globalsscroll = 0;
};
extern ScriptDebuggerState scriptdebugger;

// Start-up: the main procedure's mode word, and the interpreter's hooks (the
// step loop's events and the script names of messages).
void install_script_debugger(int32_t* modeword);
// Step mode, target, view and scrolls back to their start (a new game).
void reset_script_debugger();

// Decides whether to stop at an event and, if so, opens the interactive
// screen. The main loop calls it each tick while the mode is interactive.
void debugger_step_check(int32_t& mode, int32_t event);
// With overlay set (every frame while the mode is not off) it only draws;
// otherwise it draws and takes keys until one resumes play.
void script_debugger_screen(int32_t& mode, int32_t overlay);

// One piece of text the screen writes (edged font, a palette index).
struct DebugTextRow {
  int32_t x = 0;
  int32_t y = 0;
  int32_t colour = 0;
  std::string text;
};
// The text the screen shows for the mode now, bottom rows first.
std::vector<DebugTextRow> debugger_text_rows(int32_t mode);
// Draws the two memory bars and the text rows onto a page.
void draw_script_debugger(int32_t mode, int32_t page);
