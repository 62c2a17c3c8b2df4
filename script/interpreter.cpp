// Script instances, the scheduler pass, and the step loop.
//
// Compiled code is untrusted: every node the loop makes current is checked to
// lie inside its script (header and argument offsets), argument counts are
// checked where a node takes a fixed number of values off the stack, locals
// stay inside the instance's window of scriptheap, and no instance pops below
// the stack level it started at. A violation is a script error naming the
// script, and all scripts stop.
#include "script/interpreter.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/debuglog.h"
#include "engine/input.h"
#include "engine/util.h"
#include "gamedata/gen.h"
#include "script/commands.h"
#include "script/fastform.h"
#include "script/scriptcache.h"
#include "script/scriptmath.h"
#include "script/scripterr.h"
#include "script/scripthooks.h"
#include "script/scriptstate.h"

ScriptHooks scripthooks;
int32_t debughookbits = 0;
int64_t script_node_budget = 0;
bool script_fast_paths = true;
int32_t script_aborts = 0;

namespace {

// The script stack never grows past this many elements; deeper nesting is a
// script error (a script whose nodes refer to themselves would otherwise take
// all memory).
constexpr int32_t SCRIPT_STACK_MOST = 1 << 20;

// States of a step run beyond ScriptState: rebind to the top instance, or stop.
constexpr int32_t RUN_REBIND = 100;
constexpr int32_t RUN_STOPPED = 101;


bool stack_room(int32_t n) {
  if (scriptstack.limit < 0) intstack_new(scriptstack);
  if (static_cast<int64_t>(scriptstack.used) + n < scriptstack.limit) return true;
  if (static_cast<int64_t>(scriptstack.used) + n >= SCRIPT_STACK_MOST) return false;
  intstack_reserve(scriptstack, n);
  return static_cast<int64_t>(scriptstack.used) + n < scriptstack.limit;
}

std::string name_of(int32_t id) { return script_message_name(id); }

// The script whose instance is on top, for messages.
std::string top_name() { return nowscript >= 0 ? name_of(runningscripts[nowscript].id) : std::string("[none]"); }

// The node at ptr of the code: its three header words and its arguments fit.
// (A block may hold any number of statements; the nodes whose arguments go
// through cmdargs are held to its size where they run.)
inline bool node_fits(const int32_t* code, int32_t size, int32_t ptr) {
  if (ptr < 0 || ptr > size - SCRIPT_NODE_HEADER) return false;
  const int32_t argc = code[ptr + 2];
  return argc >= 0 && static_cast<int64_t>(ptr) + SCRIPT_NODE_HEADER + argc <= size;
}

void report_bad_node(int32_t ptr) {
  scripterr("script " + top_name() + ": node at word " + std::to_string(ptr) + " lies outside its code");
}

bool local_in_window(const ScriptInstance& inst, int32_t index) { return index >= 0 && index < inst.locals; }

// The fast form may take nodes: not while the debugger follows nodes or loops,
// nor inside a command the fast form itself is running.
inline bool fast_allowed() {
  return script_fast_paths && !(debughookbits & (DEBUGHOOK_NODES | DEBUGHOOK_LOOPS)) && !fast_form_running();
}

// Records the current node of an instance, as a waiting or covered instance keeps it.
void record_current_node(ScriptInstance& inst) {
  if (inst.cacheslot < 0) return;
  const ScriptCacheEntry& entry = scriptcache[inst.cacheslot];
  if (!node_fits(entry.code.data(), entry.size, inst.ptr)) return;
  inst.kind = entry.code[inst.ptr];
  inst.value = entry.code[inst.ptr + 1];
  inst.argc = entry.code[inst.ptr + 2];
}

// One poll of a waiting instance; true when the wait is over.
bool wait_is_over(ScriptInstance& inst) {
  const int32_t arg = inst.waitarg;
  switch (inst.value) {
    case 1:
      inst.waitarg = wrap_sub(arg, 1);
      return inst.waitarg < 1;
    case 2: {
      if (scripthooks.hero_step_pending)
        for (int32_t rank = 0; rank < 4; ++rank)
          if (scripthooks.hero_step_pending(rank)) return false;
      if (genbit(GEN_SUSPEND, SUSPEND_NPCS) && scripthooks.npc_step_pending)
        for (int32_t npc = 0; npc < 300; ++npc)
          if (scripthooks.npc_step_pending(npc)) return false;
      return gen[GEN_CAMERA_MODE] != 2 && gen[GEN_CAMERA_MODE] != 3;
    }
    case 3:
      if (arg < 0 || arg > 3) {
        scripterr("waiting for nonexistant hero " + std::to_string(arg));
        return true;
      }
      return !(scripthooks.hero_step_pending && scripthooks.hero_step_pending(arg));
    case 4: {
      const int32_t npc = scripthooks.npc_reference ? scripthooks.npc_reference(arg, 0) : -1;
      if (npc < 0) return true;
      return !(scripthooks.npc_step_pending && scripthooks.npc_step_pending(npc));
    }
    case 9: {
      if (arg >= 0 && arg <= 5) return controls[arg] >= 2;
      bool pressed = false;
      for (int32_t control = 0; control <= 5; ++control) {
        if (controls[control] >= 2) {
          cmdresult = controlkeys[control];
          pressed = true;
        }
      }
      for (int32_t code = 1; code <= 127; ++code) {
        if (keystate(code) >= 2) {
          cmdresult = code;
          pressed = true;
        }
      }
      return pressed;
    }
    case 244:
      return keystate(arg) >= 2;
    case 42:
      return gen[GEN_CAMERA_MODE] != 2 && gen[GEN_CAMERA_MODE] != 3;
    case 59:
      return !(scripthooks.textbox_up && scripthooks.textbox_up()) || genbit(GEN_SUSPEND, SUSPEND_TEXTBOX_ADVANCE);
    case 15:
    case 35:
    case 61:
      return true;
    case 16:
      cmdresult = scripthooks.lastbattleresult ? scripthooks.lastbattleresult() : 0;
      return true;
    case 73:
    case 234:
      return false;
    default:
      scripterr("illegal wait substate " + std::to_string(inst.value));
      return true;
  }
}

void carry_out_requests() {
  if (pendingbox) {
    const int32_t box = pendingbox;
    pendingbox = 0;
    if (scripthooks.open_textbox) scripthooks.open_textbox(box);
  }
  if (pendingdoor) {
    const int32_t door = pendingdoor - 1;
    pendingdoor = 0;
    if (scripthooks.use_door) scripthooks.use_door(door);
  }
  if (pendingbattle) {
    const int32_t formation = pendingbattle - 1;
    pendingbattle = 0;
    if (scripthooks.fight_formation) scripthooks.fight_formation(formation);
  }
  if (pendingmapload) {
    pendingmapload = 0;
    if (scripthooks.enter_map) scripthooks.enter_map();
  }
  if (pendingnpcuse) {
    const int32_t npc = pendingnpcuse - 1;
    pendingnpcuse = 0;
    if (scripthooks.use_npc) scripthooks.use_npc(npc);
  }
}

}  // namespace

std::string script_message_name(int32_t id) {
  if (scripthooks.script_name) return scripthooks.script_name(id);
  if (id == 0) return "[none]";
  return "[id " + std::to_string(id) + "]";
}

// Instances ------------------------------------------------------------------

int32_t start_script_instance(int32_t id, int32_t slot, bool suspend, std::string_view trigger, int32_t lookupset) {
  if (lookupset > 0) id = resolve_imported_script(id, lookupset);
  if (id == 0) return START_NOTHING;
  auto failed = [&] { return "failed to load " + std::string(trigger) + " script " + std::to_string(id); };
  if (slot >= MAX_RUNNING_SCRIPTS || slot < 0) {
    scripterr("interpreter overloaded");
    scripterr(failed());
    return START_FAILED;
  }
  if (slot > 0 && suspend && runningscripts[slot - 1].id == id && !genbit(GEN_OPTION_BITS, 10))
    return START_NOTHING;
  if (nowscript >= 0) record_current_node(runningscripts[nowscript]);

  const int32_t cacheslot = cache_script(id);
  if (cacheslot < 0) {
    scripterr("Failed to load " + std::string(trigger) + " script " + std::to_string(id));
    return START_FAILED;
  }
  if (!place_script_instance(id, slot, cacheslot, suspend)) {
    scripterr("Script heap overflow");
    scripterr(failed());
    return START_FAILED;
  }
  return START_STARTED;
}

void set_script_argument(int32_t n, int32_t value) {
  if (nowscript < 0) return;
  const ScriptInstance& inst = runningscripts[nowscript];
  // Only the declared arguments that also have a local to live in.
  if (n < 0 || n >= std::min(inst.args, inst.locals)) return;
  scriptheap[inst.heapbase + n] = value;
}

int32_t end_script_instance() {
  if (nowscript < 0) return 1;
  ScriptInstance& ended = runningscripts[nowscript];
  if (ended.cacheslot >= 0) scriptcache[ended.cacheslot].refcount -= 1;
  if (ended.stackbase >= 0 && ended.stackbase <= scriptstack.used) scriptstack.used = ended.stackbase;
  const int32_t retval = ended.retval;
  nowscript -= 1;
  if (nowscript < 0) return 1;
  attach_script_code(nowscript, true);
  if (nowscript < 0) return 1;
  ScriptInstance& top = runningscripts[nowscript];
  if (top.state < 0) {
    top.state = -top.state;
    if (top.state == SS_RETURN) cmdresult = top.resumeresult;
    return 2;
  }
  cmdresult = retval;
  top.state = SS_RETURN;
  return 0;
}

void settle_after_command(int32_t slot) {
  ScriptInstance& inst = runningscripts[slot];
  if (nowscript == slot) {
    if (inst.state == SS_NEXT) inst.state = SS_RETURN;
  } else if (nowscript > slot && inst.state == -SS_NEXT) {
    // The command started a script that suspended this one: when it
    // resumes it goes on after the command instead of running it again.
    inst.state = -SS_RETURN;
    inst.resumeresult = cmdresult;
  }
}

void abort_all_scripts() {
  script_aborts += 1;
  for (int32_t i = std::min(nowscript, MAX_RUNNING_SCRIPTS - 1); i >= 0; --i) {
    const int32_t slot = runningscripts[i].cacheslot;
    if (slot >= 0 && slot < SCRIPT_CACHE_SLOTS) scriptcache[slot].refcount -= 1;
  }
  nowscript = -1;
  runningscripts[0].heapbase = 0;
  intstack_free(scriptstack);
  intstack_new(scriptstack);
}

void script_start_waiting(int32_t waitarg) {
  if (nowscript < 0) return;
  runningscripts[nowscript].waitarg = waitarg;
  runningscripts[nowscript].state = SS_WAIT;
}

// Variables and math -----------------------------------------------------------

int32_t get_script_variable(int32_t reference) {
  if (reference < 0) {
    const int32_t index = ~reference;
    if (nowscript < 0 || !local_in_window(runningscripts[nowscript], index)) {
      scripterr("Cannot read local " + std::to_string(index) + " of " + top_name() + ". Out of range");
      return 0;
    }
    return scriptheap[runningscripts[nowscript].heapbase + index];
  }
  if (reference <= SCRIPT_LAST_GLOBAL) return global[reference];
  scripterr("Cannot read global " + std::to_string(reference) + ". Out of range");
  return 0;
}

void set_script_variable(int32_t reference, int32_t value) {
  if (reference < 0) {
    const int32_t index = ~reference;
    if (nowscript < 0 || !local_in_window(runningscripts[nowscript], index)) {
      scripterr("Cannot write local " + std::to_string(index) + " of " + top_name() + ". Out of range");
      return;
    }
    scriptheap[runningscripts[nowscript].heapbase + index] = value;
    return;
  }
  if (reference <= SCRIPT_LAST_GLOBAL) {
    global[reference] = value;
    return;
  }
  scripterr("Cannot write global " + std::to_string(reference) + ". Out of range");
}

// The operators that apply_math2 does not do inline.
void eval_math_other(int32_t op, int32_t a, int32_t b) {
  switch (op) {
    case MATH_RANDOM: {
      const double span = static_cast<double>(b) - static_cast<double>(a) + 1.0;
      const double drawn = std::floor(random_draw() * span);
      cmdresult = static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(a) + static_cast<int64_t>(drawn)));
      break;
    }
    case MATH_EXPONENT: {
      const double power = std::nearbyint(std::pow(static_cast<double>(a), static_cast<double>(b)));
      if (std::isnan(power)) cmdresult = 0;
      else if (power >= 2147483647.0) cmdresult = std::numeric_limits<int32_t>::max();
      else if (power <= -2147483648.0) cmdresult = std::numeric_limits<int32_t>::min();
      else cmdresult = static_cast<int32_t>(power);
      break;
    }
    case MATH_MOD:
      if (b == 0) scripterr("division by zero");
      else if (b == -1) cmdresult = 0;  // INT_MIN mod -1 would trap
      else cmdresult = a % b;
      break;
    case MATH_DIVIDE:
      if (b == 0) scripterr("division by zero");
      else if (b == -1) cmdresult = wrap_sub(0, a);  // INT_MIN / -1 wraps to INT_MIN
      else cmdresult = a / b;
      break;
    case MATH_XOR: cmdresult = a ^ b; break;
    case MATH_OR: cmdresult = a | b; break;
    case MATH_AND: cmdresult = a & b; break;
    case MATH_SETVAR:
      set_script_variable(a, b);
      cmdresult = b;
      break;
    case MATH_INC: set_script_variable(a, wrap_add(get_script_variable(a), b)); break;
    case MATH_DEC: set_script_variable(a, wrap_sub(get_script_variable(a), b)); break;
    case MATH_NOT: cmdresult = a == 0; break;
    case MATH_AND_LOGICAL:
    case MATH_OR_LOGICAL: cmdresult = b != 0; break;
    case MATH_XOR_LOGICAL: cmdresult = (a != 0) != (b != 0); break;
    default: scripterr("unsupported math"); break;
  }
}

void eval_math_op(int32_t op) { apply_math2(op, cmdargs[0], cmdargs[1]); }

// The step loop -----------------------------------------------------------------
//
// The top instance's ptr, argn, depth and state live in locals while it runs
// and are written back (sync) before anything that can look at the instance:
// commands, script starts and ends, the debugger and script errors that name it.

namespace {

struct StepRun {
  int32_t slot = -1;
  ScriptInstance* inst = nullptr;
  const int32_t* code = nullptr;
  int32_t size = 0;
  ScriptCacheEntry* entry = nullptr;
  int32_t ptr = 0, argn = 0, depth = 0, state = 0;
  int32_t* stack = nullptr;  // scriptstack.buffer, refreshed whenever it may move
  int32_t base = 0;          // the instance's stackbase
  int64_t nodesleft = 0;

  void sync() {
    inst->ptr = ptr;
    inst->argn = argn;
    inst->depth = depth;
    inst->state = state;
  }
  // (Re)binds to the top instance; false when none is left.
  bool bind() {
    if (nowscript < 0) return false;
    slot = nowscript;
    inst = &runningscripts[slot];
    if (inst->cacheslot < 0) {
      attach_script_code(slot, false);
      if (nowscript < 0) return false;
      if (nowscript != slot) return bind();
    }
    entry = &scriptcache[inst->cacheslot];
    code = entry->code.data();
    size = entry->size;
    ptr = inst->ptr;
    argn = inst->argn;
    depth = inst->depth;
    state = inst->state;
    base = inst->stackbase;
    stack = scriptstack.buffer.data();
    return true;
  }
  void fail(const std::string& message) {
    sync();
    scripterr(message);
    state = SS_ERROR;
  }
  bool room(int32_t n) {
    if (!stack_room(n)) {
      fail("script " + name_of(inst->id) + ": script stack overflow");
      return false;
    }
    stack = scriptstack.buffer.data();
    return true;
  }
  void push(int32_t value) {
    if (scriptstack.used >= scriptstack.limit && !room(1)) return;
    stack[scriptstack.used++] = value;
  }
  bool has(int32_t n) {
    if (scriptstack.used - base >= n) return true;
    fail("script " + name_of(inst->id) + ": stack underflow at word " + std::to_string(ptr));
    return false;
  }
  int32_t pop() {
    if (!has(1)) return 0;
    return stack[--scriptstack.used];
  }
  void drop(int32_t n) {
    if (n <= 0) return;
    if (!has(n)) return;
    scriptstack.used -= n;
  }
  int32_t kind() const { return code[ptr]; }
  int32_t value() const { return code[ptr + 1]; }
  int32_t argc() const { return code[ptr + 2]; }
  int32_t arg(int32_t n) const { return code[ptr + SCRIPT_NODE_HEADER + n]; }
  bool makes_current(int32_t newptr) {
    if (node_fits(code, size, newptr)) return true;
    ptr = newptr;
    sync();
    report_bad_node(newptr);
    state = SS_ERROR;
    return false;
  }
  bool child_fits(int32_t at) {
    if (node_fits(code, size, at)) return true;
    sync();
    report_bad_node(at);
    state = SS_ERROR;
    return false;
  }
  void finish_node() {
    drop(argn);
    cmdresult = 0;
    if (state != SS_ERROR) state = SS_RETURN;
  }
  // Pops a frame; false (and an error) when the frame is not one of ours.
  bool pop_frame() {
    if (!has(2)) return false;
    const int32_t parentargn = stack[--scriptstack.used];
    const int32_t parentptr = stack[--scriptstack.used];
    if (!makes_current(parentptr)) return false;
    ptr = parentptr;
    if (parentargn < 0 || parentargn >= argc()) {
      fail("script " + name_of(inst->id) + ": state corrupt at word " + std::to_string(ptr));
      return false;
    }
    argn = parentargn;
    return true;
  }
  // The return of a finished node into its parent (state 3).
  void do_return() {
    depth -= 1;
    if (depth < 0) {
      state = SS_DONE;
      return;
    }
    if (!pop_frame()) return;
    take_value(cmdresult);
  }
  // The current node takes the value of its argument argn and goes on.
  void take_value(int32_t result) {
    push(result);
    argn += 1;
    state = SS_NEXT;
    if (argn < argc() && !decides_own_args(kind(), value())) state = SS_DOARG;
  }
  // break, continue, exit and exitreturn: leave n do blocks, then return into
  // the node reached as state 3 does.
  void unwind(int32_t levels) {
    while (levels > 0) {
      depth -= 1;
      if (depth < 0) {
        state = SS_DONE;
        return;
      }
      if (!pop_frame()) return;
      levels = leave_current(levels);
      if (state == SS_ERROR) return;
    }
    do_return();
  }
  // The unwinding passes the current node: its values are dropped, and a do
  // block counts as a level.
  int32_t leave_current(int32_t levels) {
    if (kind() == NODE_FLOW && value() == FLOW_DO) levels -= 1;
    drop(kind() == NODE_FLOW && value() == FLOW_SWITCH ? 2 : argn);
    return levels;
  }
  // What break and continue do in the node the unwinding reached: break ends
  // a loop; continue goes on with a loop's next pass, falls through into a
  // switch's next block, and evaluates any other node's argument again.
  void after_unwind(int32_t flow) {
    if (state == SS_ERROR || state == SS_DONE) return;
    const bool loop = kind() == NODE_FLOW && (value() == FLOW_FOR || value() == FLOW_WHILE);
    if (flow == FLOW_BREAK) {
      if (loop) finish_node();
    } else if (flow == FLOW_CONTINUE) {
      if (kind() == NODE_FLOW && value() == FLOW_SWITCH) {
        drop(2);
        push(2);
        push(0);
      } else if (!loop) {
        drop(1);
        argn -= 1;
      }
    }
  }
  bool needs_args(int32_t n, const char* what) {
    if (argc() >= n) return true;
    fail("script " + name_of(inst->id) + ": " + what + " at word " + std::to_string(ptr) + " has " +
         std::to_string(argc()) + " arguments");
    return false;
  }
  // The debugger's screen attaches the top instance's code again before play
  // resumes; take the code and the stack from where they are now.
  bool after_debugger() {
    if (nowscript != slot) {
      state = RUN_REBIND;
      return false;
    }
    if (inst->cacheslot < 0) attach_script_code(slot, false);
    if (nowscript != slot) {
      state = RUN_STOPPED;
      return false;
    }
    entry = &scriptcache[inst->cacheslot];
    code = entry->code.data();
    size = entry->size;
    stack = scriptstack.buffer.data();
    return true;
  }
  bool fits_cmdargs(int32_t n, const char* what) {
    if (n <= SCRIPT_NODE_MAX_ARGS) return true;
    fail("script " + name_of(inst->id) + ": " + what + " at word " + std::to_string(ptr) + " has " +
         std::to_string(n) + " arguments, more than " + std::to_string(SCRIPT_NODE_MAX_ARGS));
    return false;
  }
  bool spend_node() {
    if (--nodesleft != 0) return true;
    fail("script " + name_of(inst->id) + " ran past its node budget");
    return false;
  }

  // The node at `at`, argument argn of the current node, run by the fast
  // form; false when the step loop does not go on with the next argument.
  bool run_fast_form(int32_t at) {
    sync();
    return take_fast_result(fast_form_run(slot, ptr, argn, at, nodesleft));
  }
  // A loop the step loop runs (a fast run inside it gave it back) goes back
  // to the fast form at the top of its next pass.
  void resume_fast_loop(int32_t count) {
    if (state != SS_NEXT || depth <= 0 || !fast_allowed() || !fast_form_takes(*entry, ptr) || !has(count)) return;
    const int32_t at = ptr;
    int32_t values[4] = {};
    std::copy(stack + scriptstack.used - count, stack + scriptstack.used, values);
    drop(count);
    depth -= 1;
    if (!pop_frame()) return;
    sync();
    if (take_fast_result(fast_form_resume_loop(slot, ptr, argn, at, values, nodesleft))) {
      argn += 1;
      state = SS_NEXT;
      if (argn < argc() && !decides_own_args(kind(), value())) state = SS_DOARG;
    }
  }
  // The step loop takes over from a fast run; true when the node gave its
  // value (pushed) and the current node goes on with its next argument.
  bool take_fast_result(const FastResult& result) {
    stack = scriptstack.buffer.data();
    switch (result.end) {
      case FASTEND_VALUE:
        push(result.value);
        return true;
      case FASTEND_RETURNED:
        take_value(result.value);
        after_unwind(result.flow);
        return false;
      case FASTEND_UNWINDING: {
        const int32_t levels = leave_current(result.levels);
        if (state == SS_ERROR) return false;
        unwind(levels);
        after_unwind(result.flow);
        return false;
      }
      case FASTEND_HANDED_BACK:
        break;
    }
    if (!bind()) {
      state = RUN_STOPPED;
      return false;
    }
    if (result.pending == FASTPENDING_UNWIND) {
      const int32_t levels = leave_current(result.levels);
      if (state == SS_ERROR) return false;
      unwind(levels);
    }
    if (result.pending != FASTPENDING_NONE) after_unwind(result.flow);
    return false;
  }

  void step_doarg();
  void step_next();
  void switch_search(int32_t stateword);
};

void StepRun::step_doarg() {
  state = SS_NEXT;
  for (;;) {
    if (argn >= argc()) return;
    const int32_t at = arg(argn);
    if (!child_fits(at)) return;
    const int32_t k = code[at];
    const int32_t v = code[at + 1];
    if (k == NODE_NUMBER) {
      push(v);
    } else if (k == NODE_GLOBAL) {
      if (v < 0 || v > SCRIPT_LAST_GLOBAL) {
        fail("Illegal global variable id " + std::to_string(v));
        return;
      }
      push(global[v]);
    } else if (k == NODE_LOCAL) {
      if (!local_in_window(*inst, v)) {
        fail("script " + name_of(inst->id) + ": local " + std::to_string(v) + " is outside its " +
             std::to_string(inst->locals) + " locals");
        return;
      }
      push(scriptheap[inst->heapbase + v]);
    } else if (k <= 0) {
      fail("Illegal statement type " + std::to_string(k));
      return;
    } else if (k <= NODE_SCRIPTCALL && fast_allowed() && fast_form_takes(*entry, at)) {
      if (!spend_node()) return;
      if (!run_fast_form(at)) return;
    } else {
      if (!spend_node()) return;
      if (!room(code[at + 2] + 7)) return;
      depth += 1;
      push(ptr);
      push(argn);
      ptr = at;
      argn = 0;
      cmdresult = 0;
      if (argc() == 0) return;
      continue;
    }
    if (state == SS_ERROR) return;
    argn += 1;
    if (argn >= argc() || decides_own_args(kind(), value())) return;
  }
}

// The switch's search for the next argument to evaluate: with the state word
// 0 (searching) the next case value (or a last block), with 1 (matched) the
// next block.
void StepRun::switch_search(int32_t stateword) {
  while (argn < argc()) {
    const int32_t at = arg(argn);
    if (!child_fits(at)) return;
    const bool isflow = code[at] == NODE_FLOW;
    if ((stateword == 1 && isflow) || (stateword == 0 && (!isflow || argn == argc() - 1))) {
      push(stateword);
      state = SS_DOARG;
      return;
    }
    argn += 1;
  }
  drop(1);
  cmdresult = 0;
  if (state != SS_ERROR) state = SS_RETURN;
}

void StepRun::step_next() {
  if ((debughookbits & DEBUGHOOK_NODES) && scripthooks.debug_event) {
    sync();
    scripthooks.debug_event(1);
    if (!after_debugger()) return;
  }
  const int32_t k = kind();
  const int32_t v = value();
  const int32_t n = argc();
  if (argn >= n) {
    switch (k) {
      case NODE_FLOW:
        switch (v) {
          case FLOW_WHILE:
            if (argn != 2) {
              fail("while fell out of bounds, landed on " + std::to_string(argn));
              return;
            }
            drop(2);
            argn = 0;
            if (spend_node()) resume_fast_loop(0);  // a loop of leaves descends nowhere
            return;
          case FLOW_FOR: {
            if (argn != 5) {
              fail("for fell out of bounds, landed on " + std::to_string(argn));
              return;
            }
            drop(1);
            if (!spend_node() || !has(4)) return;
            const int32_t step = stack[scriptstack.used - 1];
            const int32_t reference = stack[scriptstack.used - 4];
            sync();
            set_script_variable(reference, wrap_add(get_script_variable(reference), step));
            argn = 4;
            resume_fast_loop(4);
            return;
          }
          case FLOW_RETURN:
            if (!needs_args(1, "return")) return;
            inst->retval = pop();
            if (state != SS_ERROR) state = SS_RETURN;
            return;
          case FLOW_BREAK:
          case FLOW_CONTINUE: {
            if (!needs_args(1, v == FLOW_BREAK ? "break" : "continue")) return;
            const int32_t levels = pop();
            if (state == SS_ERROR) return;
            unwind(levels);
            after_unwind(v);
            return;
          }
          case FLOW_EXIT:
            unwind(9999);
            return;
          case FLOW_EXITRETURN:
            if (!needs_args(1, "exitreturn")) return;
            inst->retval = pop();
            if (state == SS_ERROR) return;
            unwind(9999);
            return;
          case FLOW_SWITCH:
            // A switch without cases holds fewer than its three values.
            drop(argn >= 2 ? 3 : argn);
            cmdresult = 0;
            if (state != SS_ERROR) state = SS_RETURN;
            return;
          default:
            finish_node();
            return;
        }
      case NODE_MATH:
        if (!fits_cmdargs(n, "math") || !has(n)) return;
        for (int32_t i = n - 1; i >= 0; --i) cmdargs[i] = stack[--scriptstack.used];
        eval_math_op(v);
        state = SS_RETURN;
        return;
      case NODE_COMMAND: {
        if (!fits_cmdargs(n, "command") || !has(n)) return;
        for (int32_t i = n - 1; i >= 0; --i) cmdargs[i] = stack[--scriptstack.used];
        inst->kind = k;
        inst->value = v;
        inst->argc = n;
        sync();
        dispatch_script_command();
        settle_after_command(slot);
        state = RUN_REBIND;
        return;
      }
      case NODE_SCRIPTCALL: {
        if (!fits_cmdargs(n, "script call") || !has(n)) return;
        int32_t values[SCRIPT_NODE_MAX_ARGS];
        for (int32_t i = n - 1; i >= 0; --i) values[i] = stack[--scriptstack.used];
        inst->kind = k;
        inst->value = v;
        inst->argc = n;
        sync();
        const int32_t started = start_script_instance(v, slot + 1, false, "indirect", 0);
        if (started == START_STARTED) {
          inst->calledby = 1;
          for (int32_t i = n - 1; i >= 0; --i) set_script_argument(i, values[i]);
        } else {
          cmdresult = 0;
          inst->state = SS_RETURN;
        }
        state = RUN_REBIND;  // the start may have moved the stack or evicted this code
        return;
      }
      case 0:
        sync();
        scripterr("stnext encountered noop " + std::to_string(v) + " at " + std::to_string(ptr) + " in " +
                  std::to_string(nowscript));
        abort_all_scripts();
        state = RUN_STOPPED;
        return;
      default:
        sync();
        scripterr("illegal kind " + std::to_string(k) + " " + std::to_string(v) + " in stnext");
        abort_all_scripts();
        state = RUN_STOPPED;
        return;
    }
  }
  if (argn == 0) {
    state = SS_DOARG;
    return;
  }
  if (k == NODE_MATH) {
    if (v == MATH_AND_LOGICAL) {
      if (!has(1)) return;
      if (stack[scriptstack.used - 1] != 0) {
        state = SS_DOARG;
      } else {
        cmdresult = 0;
        drop(argn);
        if (state != SS_ERROR) state = SS_RETURN;
      }
    } else if (v == MATH_OR_LOGICAL) {
      if (!has(1)) return;
      if (stack[scriptstack.used - 1] != 0) {
        cmdresult = 1;
        drop(argn);
        if (state != SS_ERROR) state = SS_RETURN;
      } else {
        state = SS_DOARG;
      }
    } else {
      state = SS_DOARG;
    }
    return;
  }
  if (k != NODE_FLOW) {
    state = SS_DOARG;
    return;
  }
  switch (v) {
    case FLOW_IF:
      if (argn == 1) {
        if (!has(1)) return;
        if (stack[scriptstack.used - 1] == 0) {
          argn = 2;
          push(0);
        }
        if (state != SS_ERROR) state = SS_DOARG;
      } else if (argn == 2) {
        finish_node();
      } else {
        fail("if statement overstepped bounds");
      }
      return;
    case FLOW_WHILE:
      if (argn == 1) {
        if (!has(1)) return;
        if (stack[scriptstack.used - 1] != 0) {
          state = SS_DOARG;
        } else {
          drop(1);
          cmdresult = 0;
          if (state != SS_ERROR) state = SS_RETURN;
        }
      } else {
        fail("while statement has jumped the curb");
      }
      return;
    case FLOW_FOR:
      if (argn == 1 || argn == 3) {
        state = SS_DOARG;
      } else if (argn == 2) {
        if (!has(2)) return;
        sync();
        set_script_variable(stack[scriptstack.used - 2], stack[scriptstack.used - 1]);
        state = SS_DOARG;
      } else if (argn == 4) {
        if ((debughookbits & DEBUGHOOK_LOOPS) && scripthooks.debug_event) {
          sync();
          scripthooks.debug_event(5);
          if (!after_debugger()) return;
        }
        if (!has(4)) return;
        const int32_t step = stack[scriptstack.used - 1];
        const int32_t end = stack[scriptstack.used - 2];
        const int32_t reference = stack[scriptstack.used - 4];
        int32_t current;
        if (reference >= 0 && reference <= SCRIPT_LAST_GLOBAL) {
          current = global[reference];
        } else {
          sync();
          current = get_script_variable(reference);
        }
        if (for_loop_done(step, current, end)) {
          drop(4);
          cmdresult = 0;
          if (state != SS_ERROR) state = SS_RETURN;
        } else {
          state = SS_DOARG;
        }
      } else {
        fail("for statement is being difficult");
      }
      return;
    case FLOW_SWITCH: {
      if (argn == 1) {
        push(0);
        if (state != SS_ERROR) state = SS_DOARG;
        return;
      }
      if (!has(3)) return;
      const int32_t last = stack[--scriptstack.used];
      int32_t stateword = stack[--scriptstack.used];
      if (stateword == 0) {
        if (stack[scriptstack.used - 1] == last) stateword = 1;
        switch_search(stateword);
      } else if (stateword == 1) {
        drop(1);
        cmdresult = 0;
        if (state != SS_ERROR) state = SS_RETURN;
      } else {
        switch_search(1);
      }
      return;
    }
    default:
      state = SS_DOARG;
      return;
  }
}

}  // namespace

void script_step_loop() {
  StepRun run;
  run.nodesleft = script_node_budget > 0 ? script_node_budget : std::numeric_limits<int64_t>::max();
  if (!run.bind()) return;
  for (;;) {
    switch (run.state) {
      case SS_READ: {
        if (!run.makes_current(run.ptr)) break;
        cmdresult = 0;
        run.argn = 0;
        run.state = SS_NEXT;
        if (!run.room(run.argc() + 5)) break;
        if (run.kind() != NODE_FLOW) run.fail("Root script command not flow, but " + std::to_string(run.kind()));
        break;
      }
      case SS_DOARG:
        run.step_doarg();
        break;
      case SS_RETURN:
        run.do_return();
        break;
      case SS_NEXT:
        run.step_next();
        break;
      case SS_WAIT:
        run.sync();
        record_current_node(*run.inst);
        return;
      case SS_DONE: {
        run.sync();
        const int32_t endedid = run.inst->id;
        const int32_t result = end_script_instance();
        // The last script has ended: no script end is reported.
        if (result == 1) return;
        if (result == 2) {
          const ScriptInstance& resumed = runningscripts[nowscript];
          if (resumed.state == SS_WAIT) {
            wantimmediate = -1;
          } else {
            debuglogline("WANTIMMEDIATE BUG");
            debuglogline(name_of(endedid) + " terminated, setting wantimmediate on " + name_of(resumed.id));
            wantimmediate = -2;
          }
        }
        if ((debughookbits & DEBUGHOOK_NODES) && scripthooks.debug_event) scripthooks.debug_event(2);
        if (!run.bind()) return;
        break;
      }
      case SS_ERROR:
        abort_all_scripts();
        return;
      case RUN_REBIND:  // something else may be on top now
        if (!run.bind()) return;
        break;
      case RUN_STOPPED:  // all scripts were stopped
        return;
      default:
        // A suspended or stateless instance is not stepped.
        run.sync();
        return;
    }
  }
}

// The scheduler ----------------------------------------------------------------

void script_scheduler() {
  for (;;) {
    if (nowscript < 0) break;
    ScriptInstance& top = runningscripts[nowscript];
    if (top.state < 0) {
      scripterr("illegally suspended script");
      top.state = -top.state;
    } else if (top.state == SS_NONE) {
      scripterr("script " + std::to_string(nowscript) + " became stateless");
    } else if (top.state == SS_WAIT) {
      if (wait_is_over(top)) {
        top.state = SS_RETURN;
        wantimmediate = -1;
      }
    } else {
      attach_script_code(nowscript, true);
      if (nowscript >= 0) script_step_loop();
    }
    if (wantimmediate == -2) {
      if (nowscript >= 0) {
        const ScriptInstance& inst = runningscripts[nowscript];
        debuglogline("wantimmediate would have skipped wait on command " + std::to_string(inst.value) + " in " +
                     name_of(inst.id) + ", state = " + std::to_string(inst.state));
        debuglogline("needf = " + std::to_string(scripthooks.fadepending ? scripthooks.fadepending() : 0));
      } else {
        debuglogline("wantimmediate ended on nowscript = -1");
      }
      wantimmediate = 0;
      break;
    }
    if (wantimmediate == -1) {
      wantimmediate = 0;
      continue;
    }
    break;
  }
  carry_out_requests();
}
