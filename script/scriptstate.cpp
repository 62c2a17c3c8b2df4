// The interpreter's shared state and its small resets.
#include "script/scriptstate.h"

// Defines the storage that the interpreter, the timers and the main loop share, with resets for
// the pending requests and the script strings; the other variables have no reset here.
int32_t global[SCRIPT_GLOBAL_COUNT] = {};

ScriptInstance runningscripts[MAX_RUNNING_SCRIPTS + 1];
int32_t nowscript = -1;
int32_t scriptheap[SCRIPT_HEAP_SIZE] = {};
IntStack scriptstack;
int32_t cmdargs[CMDARG_COUNT] = {};
int32_t cmdresult = 0;
int32_t wantimmediate = 0;

int32_t pendingbox = 0;
int32_t pendingdoor = 0;
int32_t pendingbattle = 0;
int32_t pendingmapload = 0;
int32_t pendingnpcuse = 0;

ScriptTimer scripttimers[SCRIPT_TIMER_COUNT];
ScriptString scriptstrings[SCRIPT_STRING_COUNT];
int32_t scripttextcolor = 15;

const char* script_state_name(int32_t state) {
  // The order must follow ScriptState, because the state is the index. A suspended instance has a
  // negative state, so it gives "?".
  static const char* const names[] = {"none", "wait", "read", "return", "next", "doarg", "done", "error"};
  if (state < 0 || state > SS_ERROR) return "?";
  return names[state];
}

void clear_script_requests() {
  pendingbox = 0;
  pendingdoor = 0;
  pendingbattle = 0;
  pendingmapload = 0;
  pendingnpcuse = 0;
}

void clear_script_strings() {
  for (ScriptString& str : scriptstrings) str = ScriptString{};
}
