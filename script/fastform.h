// The fast form of scripts: a node (math, flow, a command or a script call)
// and everything beneath it run as one call, with the values the step loop
// would keep on scriptstack held in the fast form's own frames instead.
//
// The step loop hands a node to the fast form where it would descend into
// it, and takes the instance back when the node is done or when something
// the fast form does not hold comes up: a command that leaves its script
// waiting or starts another, a node it does not take, a division by zero or
// a variable out of range (their script errors are the step loop's), the
// node budget running short, the debugger turned on. Before it gives the
// instance back the fast form writes the frames, values, argn, ptr, depth
// and state the step loop would have had at that point, so the step loop
// goes on from there and nothing runs twice.
#pragma once

#include <cstdint>

struct ScriptCacheEntry;

// How a run of the fast form ended.
enum FastEnd : int32_t {
  FASTEND_VALUE,        // the node finished; `value` is what it gives its parent
  FASTEND_RETURNED,     // the node finished as the last level a break, continue or exit
                        // left; the parent takes `value`, then the flow's after-step
  FASTEND_UNWINDING,    // a break, continue or exit leaves `levels` more levels, from the parent on
  FASTEND_HANDED_BACK,  // the instances hold the state to go on from; the step loop rebinds
};

// What the step loop does after it rebinds to a handed-back instance.
enum FastPending : int32_t {
  FASTPENDING_NONE,
  FASTPENDING_UNWIND,  // the current node is left, then `levels` more levels, then the flow's after-step
  FASTPENDING_AFTER,   // only the after-step of the flow (a break or continue) on the current node
};

struct FastResult {
  FastEnd end = FASTEND_VALUE;
  int32_t value = 0;
  int32_t levels = 0;  // FASTEND_UNWINDING and FASTPENDING_UNWIND
  int32_t flow = 0;    // FLOW_BREAK, FLOW_CONTINUE or FLOW_EXIT
  FastPending pending = FASTPENDING_NONE;
};

// Whether the fast form takes the node at `at` of the script (compiled on
// first sight; what it learns holds while the script stays cached).
bool fast_form_takes(ScriptCacheEntry& entry, int32_t at);

// While a command run by the fast form runs (the fast form is not entered again then).
bool fast_form_running();

// Runs the node at `at`, argument `parentargn` of the node at `parentptr`,
// for instance `slot` (the top one, its fields written by the step loop).
// nodesleft is the step loop's node budget, spent as the step loop spends it.
FastResult fast_form_run(int32_t slot, int32_t parentptr, int32_t parentargn, int32_t at, int64_t& nodesleft);

// Goes on in the fast form with the while or for loop at `at` (taken, the
// current node of the step loop until it popped the loop's frame and
// values) from the top of its next pass; a for gives its variable
// reference, start, end and step in `values`.
FastResult fast_form_resume_loop(int32_t slot, int32_t parentptr, int32_t parentargn, int32_t at,
                                 const int32_t* values, int64_t& nodesleft);
