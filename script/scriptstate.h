// The interpreter's shared state: the global variables (saved with the game),
// the running instances, the local-variable heap, the shared value stack, the
// command arguments and result, the requests that scripts leave for the main
// loop, the script timers and the script strings.
#pragma once

#include <cstdint>
#include <string>

#include "engine/util.h"

// Sizes ---------------------------------------------------------------------
constexpr int32_t SCRIPT_GLOBAL_COUNT = 4096;     // globals 0..4095
constexpr int32_t SCRIPT_LAST_GLOBAL = SCRIPT_GLOBAL_COUNT - 1;
constexpr int32_t MAX_RUNNING_SCRIPTS = 128;      // instance slots 0..127
constexpr int32_t SCRIPT_HEAP_SIZE = 2049;        // scriptheap 0..2048
constexpr int32_t SCRIPT_HEAP_LAST = 2048;        // a window may reach 2047 at most
constexpr int32_t CMDARG_COUNT = 33;              // cmdargs 0..32; a node has at most 33 arguments
constexpr int32_t SCRIPT_TIMER_COUNT = 16;
constexpr int32_t SCRIPT_STRING_COUNT = 32;

// Global variables ----------------------------------------------------------
// Written into saved games as "globals low", "global high" and "global ext".
extern int32_t global[SCRIPT_GLOBAL_COUNT];

// Instances -----------------------------------------------------------------
enum ScriptState : int32_t {
  SS_NONE = 0,
  SS_WAIT = 1,
  SS_READ = 2,
  SS_RETURN = 3,
  SS_NEXT = 4,
  SS_DOARG = 5,
  SS_DONE = 6,
  SS_ERROR = 7,
};
// The names the debugger shows, indexed by state.
const char* script_state_name(int32_t state);

struct ScriptInstance {
  int32_t cacheslot = -1;  // slot in scriptcache; -1 = evicted, reload before running
  int32_t heapbase = 0;    // first element of its window of locals in scriptheap
  int32_t state = SS_NONE; // ScriptState; negative = suspended with that state
  int32_t ptr = 0;         // word index of the current node
  int32_t retval = 0;      // set by return / exitreturn
  int32_t argn = 0;        // argument of the current node being evaluated
  int32_t depth = 0;       // (node, argn) frames on scriptstack; -1 once the root returned
  int32_t id = 0;          // script id
  int32_t waitarg = 0;     // argument of the wait command
  int32_t kind = 0;        // saved kind of the node it stopped on
  int32_t value = 0;       // saved value of that node: for a waiting instance its wait kind
  int32_t argc = 0;        // saved argument count of that node
  // Locals of this instance (from its script header); kept here so the heap
  // window is known even while the code is evicted.
  int32_t locals = 0;
  int32_t args = 999;      // argument count, 999 when the header does not give it
  // How the instance above was started, for the debugger: 1 by a script-call
  // node, 176 by the run-script command, 0 otherwise.
  int32_t calledby = 0;
  // Size of scriptstack when the instance started: its frames and values lie
  // above it, and it never pops below it.
  int32_t stackbase = 0;
  // The value of the command node during which a script started above
  // suspended this one; the node gives it when the instance resumes.
  int32_t resumeresult = 0;
};

// Slots 0..127 hold instances; slot 128 only receives the heap base after 127.
extern ScriptInstance runningscripts[MAX_RUNNING_SCRIPTS + 1];
extern int32_t nowscript;                       // top instance, -1 when none runs
extern int32_t scriptheap[SCRIPT_HEAP_SIZE];
extern IntStack scriptstack;
extern int32_t cmdargs[CMDARG_COUNT];
extern int32_t cmdresult;
// 0, -1 (poll / run the top again at once), -2 (a suspended script resumed
// that was not waiting).
extern int32_t wantimmediate;

// Requests left for the main loop (0 = none) ---------------------------------
extern int32_t pendingbox;      // text box number
extern int32_t pendingdoor;     // door number + 1
extern int32_t pendingbattle;   // formation + 1
extern int32_t pendingmapload;  // 1 after a teleport set the map and position
extern int32_t pendingnpcuse;   // NPC instance + 1
// Clears the five requests above (the title loop, for each game).
void clear_script_requests();

// Script timers -------------------------------------------------------------
struct ScriptTimer {
  int32_t count = 0;    // remaining count; runs out below 0
  int32_t speed = 0;    // ticks per count; 0 = not in use; NOT speed once run out
  int32_t ticks = 0;    // ticks counted toward the next count
  int32_t trigger = 0;  // script id started on the map; -2 game over; -1 nothing
  int32_t flags = 0;    // bit 0: running out in a battle ends the battle
  int32_t string = 0;   // script string index + 1 that shows the count; 0 none
};
constexpr int32_t TIMER_FLAG_ENDS_BATTLE = 1;
extern ScriptTimer scripttimers[SCRIPT_TIMER_COUNT];

// Script strings ------------------------------------------------------------
struct ScriptString {
  std::string text;
  int32_t x = 0;
  int32_t y = 0;
  int32_t color = 15;
  int32_t bgcolor = 0;
  int32_t bits = 0;  // bit 0 shown; bit 1 drawn on the background colour instead of outlined
};
constexpr int32_t SCRIPT_STRING_SHOWN = 1;
constexpr int32_t SCRIPT_STRING_ON_BACKGROUND = 2;
extern ScriptString scriptstrings[SCRIPT_STRING_COUNT];
// The text colour that script strings are given (UI colour 13 once a game runs).
extern int32_t scripttextcolor;

// Empties the 32 script strings (empty text, 0,0, colour 15, background 0, bits 0).
void clear_script_strings();
