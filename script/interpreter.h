// Script instances, the scheduler pass of the main loop, and the step loop
// that runs the top instance through its nodes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "engine/util.h"
#include "script/scriptcache.h"
#include "script/scriptstate.h"

// Start results.
constexpr int32_t START_FAILED = 0;
constexpr int32_t START_STARTED = 1;
constexpr int32_t START_NOTHING = 2;

// Starts script id in instance slot `slot` (always nowscript + 1). suspend:
// suspend the instance beneath; lookupset > 0: resolve imported numbers first.
int32_t start_script_instance(int32_t id, int32_t slot, bool suspend, std::string_view trigger, int32_t lookupset);
// Writes n words (none when n <= 0); the few words of most scripts' locals and
// arguments are written one by one instead of through a library call.
inline void copy_words(int32_t* to, const int32_t* from, int32_t n) {
  if (n > 4) {
    std::copy(from, from + n, to);
    return;
  }
  if (n > 0) to[0] = from[0];
  if (n > 1) to[1] = from[1];
  if (n > 2) to[2] = from[2];
  if (n > 3) to[3] = from[3];
}
inline void zero_words(int32_t* to, int32_t n) {
  if (n > 4) {
    std::fill(to, to + n, 0);
    return;
  }
  if (n > 0) to[0] = 0;
  if (n > 1) to[1] = 0;
  if (n > 2) to[2] = 0;
  if (n > 3) to[3] = 0;
}

// The last steps of a start, for a script found in cache slot `cacheslot`:
// counts its use, places the instance in `slot` with its locals zeroed and
// makes it the top one; false when its locals do not fit the heap.
inline bool place_script_instance(int32_t id, int32_t slot, int32_t cacheslot, bool suspend) {
  ScriptCacheEntry& entry = scriptcache[cacheslot];
  entry.totaluse += 1;
  scriptstartcount += 1;
  entry.lastuse = scriptstartcount;

  ScriptInstance& inst = runningscripts[slot];
  const int32_t heapbase = slot == 0 ? 0 : inst.heapbase;
  const int64_t heapend = static_cast<int64_t>(heapbase) + entry.locals;
  if (heapend > SCRIPT_HEAP_LAST) return false;
  if (scriptstack.limit < 0) intstack_new(scriptstack);
  // Every other field starts at 0: copied from a blank instance, which is
  // quicker than field by field.
  static constexpr ScriptInstance BLANK = [] {
    ScriptInstance blank;
    blank.cacheslot = 0;
    blank.state = SS_READ;
    blank.args = 0;
    return blank;
  }();
  inst = BLANK;
  inst.cacheslot = cacheslot;
  inst.heapbase = heapbase;
  inst.id = id;
  inst.locals = entry.locals;
  inst.args = entry.args;
  inst.stackbase = scriptstack.used;
  runningscripts[slot + 1].heapbase = static_cast<int32_t>(heapend);
  zero_words(scriptheap + heapbase, entry.locals);
  if (slot > 0 && suspend && runningscripts[slot - 1].state > 0)
    runningscripts[slot - 1].state = -runningscripts[slot - 1].state;
  entry.refcount += 1;
  nowscript = slot;
  return true;
}

// Argument n of the top instance (dropped past its argument and local counts).
void set_script_argument(int32_t n, int32_t value);
// 1 no instance left, 2 a suspended instance resumed, 0 a caller takes the result.
int32_t end_script_instance();
void abort_all_scripts();
// Once per tick: runs the scripts, polls waits, carries out the requests.
void script_scheduler();
// Runs the top instance until it waits, an error stops everything, or none is left.
void script_step_loop();

// Variable references: 0..4095 global n; negative r local NOT r of the top instance.
int32_t get_script_variable(int32_t reference);
void set_script_variable(int32_t reference, int32_t value);
// Applies the current math node's operator to cmdargs(0) and cmdargs(1).
void eval_math_op(int32_t op);

// The map's on-keypress script, once a tick: starts it (suspending the running
// script) while a control or any key is down, unless the running script waits
// for a key.
void start_onkey_script(int32_t id);

// The wait argument and wait state of the running instance (every wait command ends here).
void script_start_waiting(int32_t waitarg);

// Nodes the step loop may take in one call before it gives up with a script
// error; 0 = no limit (the player). Tests and fuzzing set it so that a script
// that loops without waiting cannot hang them.
extern int64_t script_node_budget;

// Nodes run by the fast form (fastform.h) instead of node by node, with the
// same results. Tests turn it off to compare the two.
extern bool script_fast_paths;

// Shared by the step loop and the fast form -----------------------------------

// A flow node that decides between its arguments itself (if, for, while,
// break, continue, exit, exitreturn, switch) or a short-circuit operator.
inline bool decides_own_args(int32_t kind, int32_t value) {
  return (kind == NODE_FLOW && (value == FLOW_IF || value >= FLOW_FOR)) ||
         (kind == NODE_MATH && value >= MATH_AND_LOGICAL);
}
// After a command of instance slot ran: a script still in state next has its
// command's value; one that a started script suspended takes it when it resumes.
void settle_after_command(int32_t slot);
// Counts every abort_all_scripts.
extern int32_t script_aborts;
