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
#include "script/scriptcache.h"
#include "script/scripterr.h"
#include "script/scripthooks.h"
#include "script/scriptstate.h"

ScriptHooks scripthooks;
int32_t debughookbits = 0;
int64_t script_node_budget = 0;
bool script_fast_paths = true;

namespace {

// The script stack never grows past this many elements; deeper nesting is a
// script error (a script whose nodes refer to themselves would otherwise take
// all memory).
constexpr int32_t SCRIPT_STACK_MOST = 1 << 20;

// States of a step run beyond ScriptState: rebind to the top instance, or stop.
constexpr int32_t RUN_REBIND = 100;
constexpr int32_t RUN_STOPPED = 101;

inline int32_t wrap_add(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t wrap_sub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
// A for loop is over when the variable passed its end in the step's
// direction; a step of 0 never ends it.
inline bool for_loop_done(int32_t step, int32_t current, int32_t end) {
  return (step >= 1 && current > end) || (step < 0 && current < end);
}
inline int32_t wrap_mul(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

void eval_math_other(int32_t op, int32_t a, int32_t b);

// An operator applied to a and b: sets cmdresult (left as it stood where an
// operator gives no result) and returns it. The common ones inline, the
// others (and the variable operators on locals) by eval_math_other.
inline int32_t apply_math2(int32_t op, int32_t a, int32_t b) {
  switch (op) {
    case MATH_ADD: return cmdresult = wrap_add(a, b);
    case MATH_SUBTRACT: return cmdresult = wrap_sub(a, b);
    case MATH_MULTIPLY: return cmdresult = wrap_mul(a, b);
    case MATH_EQUAL: return cmdresult = a == b;
    case MATH_NOTEQUAL: return cmdresult = a != b;
    case MATH_LESS: return cmdresult = a < b;
    case MATH_GREATER: return cmdresult = a > b;
    case MATH_LESSEQUAL: return cmdresult = a <= b;
    case MATH_GREATEREQUAL: return cmdresult = a >= b;
    case MATH_SETVAR:
      if (a >= 0 && a <= SCRIPT_LAST_GLOBAL) {
        global[a] = b;
        return cmdresult = b;
      }
      break;
    case MATH_INC:
      if (a >= 0 && a <= SCRIPT_LAST_GLOBAL) {
        global[a] = wrap_add(global[a], b);
        return cmdresult;
      }
      break;
    default: break;
  }
  eval_math_other(op, a, b);
  return cmdresult;
}


bool stack_room(int32_t n) {
  if (scriptstack.limit < 0) intstack_new(scriptstack);
  if (static_cast<int64_t>(scriptstack.used) + n < scriptstack.limit) return true;
  if (static_cast<int64_t>(scriptstack.used) + n >= SCRIPT_STACK_MOST) return false;
  intstack_reserve(scriptstack, n);
  return static_cast<int64_t>(scriptstack.used) + n < scriptstack.limit;
}

std::string name_of(int32_t id) { return script_message_name(id); }

// A flow node that decides between its arguments itself (if, for, while,
// break, continue, exit, exitreturn, switch) or a short-circuit operator.
inline bool decides_own_args(int32_t kind, int32_t value) {
  return (kind == NODE_FLOW && (value == FLOW_IF || value >= FLOW_FOR)) ||
         (kind == NODE_MATH && value >= MATH_AND_LOGICAL);
}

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

// Subtrees may run in one go: not while the debugger follows nodes or loops.
inline bool fast_allowed() {
  return script_fast_paths && !(debughookbits & (DEBUGHOOK_NODES | DEBUGHOOK_LOOPS));
}

// Subtrees run in one go -------------------------------------------------------
//
// A node whose subtree holds only numbers, variables, math, plain blocks (do,
// then, else), if, while, for over a variable that a number names, return,
// and calls of scripts whose whole code is of the same sort, never reaches a
// command and so never waits: the step loop may evaluate it in one recursive
// call instead of node by node. Values, variables, cmdresult, cmdargs, the
// instances, the heap and the cache's counts end exactly as the node-by-node
// evaluation leaves them. Nesting past FAST_DEPTH_MOST, cycles, and anything
// the node-by-node evaluation would report as a fault are left to it.
//
// Whether a call may run in one go depends on the called script being in the
// cache, so what was learned holds for one cache generation only (the
// generation moves with every load and eviction). While a subtree runs in one
// go nothing is loaded: every script it calls is cached.
constexpr int32_t FAST_DEPTH_MOST = 48;
constexpr uint8_t FAST_YES = 1, FAST_NO = 2, FAST_VISITING = 3;  // 0: not looked at yet

// Operations and operand words, filled in for every node found to run in one
// go: the operation at a node's own position, and at each of its argument
// positions the argument's kind in the high half of the operand word and, in
// the low half, the number, the variable, or the position of the argument's
// node. One load then gives what the code would give in three. Both follow
// from the code words alone, so nodes that share words agree on them.
// The argument kinds; a node argument's kind is OPERAND_NODE + its operation,
// OPERAND_LEAF_MATH + its math operator for the common math of two leaves,
// OPERAND_SHALLOW_MATH + its math operator for such math of leaves or leaf
// math, or OPERAND_LEAF_SET + its operation for setting, adding to or taking
// from a variable that a number names by a leaf or such math: the argument's
// site evaluates those itself.
enum FastOperand : uint32_t {
  OPERAND_NUMBER = 0, OPERAND_GLOBAL = 1, OPERAND_LOCAL = 2, OPERAND_NODE = 16, OPERAND_LEAF_MATH = 256,
  OPERAND_SHALLOW_MATH = 512, OPERAND_LEAF_SET = 768,
};
enum FastOperation : uint32_t {
  OP_MATH_GENERAL = 0, OP_ADD, OP_SUBTRACT, OP_MULTIPLY, OP_EQUAL, OP_NOTEQUAL, OP_LESS, OP_GREATER, OP_LESSEQUAL,
  OP_GREATEREQUAL, OP_XOR, OP_OR, OP_AND, OP_MOD, OP_SETVAR, OP_INC, OP_DEC, OP_MATH2_OTHER, OP_BLOCK, OP_IF,
  OP_WHILE, OP_FOR, OP_RETURN, OP_CALL,
};

uint32_t fast_operation(int32_t kind, int32_t value, int32_t argc) {
  if (kind == NODE_SCRIPTCALL) return OP_CALL;
  if (kind == NODE_FLOW) {
    switch (value) {
      case FLOW_IF: return OP_IF;
      case FLOW_WHILE: return OP_WHILE;
      case FLOW_FOR: return OP_FOR;
      case FLOW_RETURN: return OP_RETURN;
      default: return OP_BLOCK;
    }
  }
  if (argc != 2) return OP_MATH_GENERAL;
  switch (value) {
    case MATH_ADD: return OP_ADD;
    case MATH_SUBTRACT: return OP_SUBTRACT;
    case MATH_MULTIPLY: return OP_MULTIPLY;
    case MATH_EQUAL: return OP_EQUAL;
    case MATH_NOTEQUAL: return OP_NOTEQUAL;
    case MATH_LESS: return OP_LESS;
    case MATH_GREATER: return OP_GREATER;
    case MATH_LESSEQUAL: return OP_LESSEQUAL;
    case MATH_GREATEREQUAL: return OP_GREATEREQUAL;
    case MATH_XOR: return OP_XOR;
    case MATH_OR: return OP_OR;
    case MATH_AND: return OP_AND;
    case MATH_MOD: return OP_MOD;
    case MATH_SETVAR: return OP_SETVAR;
    case MATH_INC: return OP_INC;
    case MATH_DEC: return OP_DEC;
    default: return OP_MATH2_OTHER;
  }
}

bool is_leaf(int32_t kind) { return kind == NODE_NUMBER || kind == NODE_GLOBAL || kind == NODE_LOCAL; }

// Math of two leaves that always gives a result (but for a division by zero).
bool is_leaf_math(const int32_t* code, int32_t at) {
  if (code[at] != NODE_MATH || code[at + 2] != 2) return false;
  const int32_t op = code[at + 1];
  const bool gives = op >= MATH_MOD && op <= MATH_GREATEREQUAL;
  return gives && is_leaf(code[code[at + SCRIPT_NODE_HEADER]]) && is_leaf(code[code[at + SCRIPT_NODE_HEADER + 1]]);
}

bool names_variable(const ScriptCacheEntry& entry, int32_t at);

// Math as is_leaf_math whose two arguments are leaves or such math.
bool is_shallow_math(const int32_t* code, int32_t at) {
  if (code[at] != NODE_MATH || code[at + 2] != 2 || code[at + 1] < MATH_MOD || code[at + 1] > MATH_GREATEREQUAL)
    return false;
  for (int32_t i = 0; i < 2; ++i) {
    const int32_t arg = code[at + SCRIPT_NODE_HEADER + i];
    if (!is_leaf(code[arg]) && !is_leaf_math(code, arg)) return false;
  }
  return true;
}

// Setting, adding to or taking from a variable that a number names, by a
// leaf or by math as is_shallow_math.
bool is_leaf_set(const ScriptCacheEntry& entry, int32_t at, uint32_t operation) {
  const int32_t* code = entry.code.data();
  if ((operation != OP_SETVAR && operation != OP_INC && operation != OP_DEC) || code[at + 2] != 2) return false;
  const int32_t value = code[at + SCRIPT_NODE_HEADER + 1];
  return names_variable(entry, code[at + SCRIPT_NODE_HEADER]) &&
         (is_leaf(code[value]) || is_shallow_math(code, value));
}

void fill_operands(ScriptCacheEntry& entry, int32_t at) {
  const int32_t* code = entry.code.data();
  uint64_t* operands = entry.operands.data();
  const int32_t argc = code[at + 2];
  entry.operations[static_cast<size_t>(at)] = static_cast<uint8_t>(fast_operation(code[at], code[at + 1], argc));
  const uint32_t operation = entry.operations[static_cast<size_t>(at)];
  for (int32_t i = 0; i < argc; ++i) {
    int32_t child = code[at + SCRIPT_NODE_HEADER + i];
    // Where the argument's value is dropped and cmdresult is set again after
    // it (a statement of a block, the branches of an if, the body of a loop),
    // a block of one node is that node.
    const bool statement = operation == OP_BLOCK || (operation == OP_IF && i >= 1) ||
                           (operation == OP_WHILE && i == 1) || (operation == OP_FOR && i == 4);
    while (statement && code[child] == NODE_FLOW && code[child + 2] == 1 &&
           (code[child + 1] == FLOW_DO || code[child + 1] == FLOW_THEN || code[child + 1] == FLOW_ELSE))
      child = code[child + SCRIPT_NODE_HEADER];
    uint32_t kind = OPERAND_NUMBER;
    uint32_t payload = static_cast<uint32_t>(code[child + 1]);
    switch (code[child]) {
      case NODE_NUMBER: break;
      case NODE_GLOBAL: kind = OPERAND_GLOBAL; break;
      case NODE_LOCAL: kind = OPERAND_LOCAL; break;
      default: {
        const uint32_t childoperation = fast_operation(code[child], code[child + 1], code[child + 2]);
        if (is_leaf_math(code, child)) {
          kind = OPERAND_LEAF_MATH + static_cast<uint32_t>(code[child + 1]);
        } else if (is_shallow_math(code, child)) {
          kind = OPERAND_SHALLOW_MATH + static_cast<uint32_t>(code[child + 1]);
        } else {
          kind = childoperation + (is_leaf_set(entry, child, childoperation) ? OPERAND_LEAF_SET : OPERAND_NODE);
        }
        payload = static_cast<uint32_t>(child);
      }
    }
    operands[at + SCRIPT_NODE_HEADER + i] = (uint64_t{kind} << 32) | payload;
  }
}

// The scripts whose whole code is being looked at, innermost last. A call of
// the innermost one may be taken to run in one go (when the look finds that
// it does, the guess held); a call of an outer one may not.
constexpr int32_t FAST_SCRIPTS_MOST = 32;
const ScriptCacheEntry* fastlooking[FAST_SCRIPTS_MOST];
int32_t fastlookingcount = 0;

void refresh_fast_marks(ScriptCacheEntry& entry) {
  if (entry.fastgeneration == scriptcache_generation) return;
  std::fill(entry.fast.begin(), entry.fast.end(), uint8_t{0});
  entry.rootfast = 0;
  entry.fastgeneration = scriptcache_generation;
}

bool script_runs_fast(ScriptCacheEntry& entry);

// A number node naming a variable that the script may reach.
bool names_variable(const ScriptCacheEntry& entry, int32_t at) {
  if (!node_fits(entry.code.data(), entry.size, at) || entry.code[at] != NODE_NUMBER) return false;
  const int32_t reference = entry.code[at + 1];
  return reference < 0 ? ~reference < entry.locals : reference <= SCRIPT_LAST_GLOBAL;
}

uint8_t analyse_fast(ScriptCacheEntry& entry, uint8_t* marks, int32_t at, int32_t depth) {
  const int32_t* code = entry.code.data();
  if (!node_fits(code, entry.size, at)) return FAST_NO;
  const uint8_t known = marks[at];
  if (known == FAST_YES || known == FAST_NO) return known;
  if (known == FAST_VISITING || depth > FAST_DEPTH_MOST) return FAST_NO;
  const int32_t kind = code[at];
  const int32_t value = code[at + 1];
  const int32_t argc = code[at + 2];
  switch (kind) {
    case NODE_NUMBER: return FAST_YES;
    case NODE_GLOBAL: return value >= 0 && value <= SCRIPT_LAST_GLOBAL ? FAST_YES : FAST_NO;
    case NODE_LOCAL: return value >= 0 && value < entry.locals ? FAST_YES : FAST_NO;
    case NODE_MATH:
      if (argc > SCRIPT_NODE_MAX_ARGS) return FAST_NO;
      break;
    case NODE_FLOW:
      switch (value) {
        case FLOW_DO:
        case FLOW_THEN:
        case FLOW_ELSE: break;
        case FLOW_IF:
          if (argc > 3) return FAST_NO;
          break;
        case FLOW_WHILE:
          if (argc != 2) return FAST_NO;
          break;
        case FLOW_FOR:
          if (argc != 5 || !names_variable(entry, code[at + SCRIPT_NODE_HEADER])) return FAST_NO;
          break;
        case FLOW_RETURN:
          if (argc != 1) return FAST_NO;
          break;
        default: return FAST_NO;
      }
      break;
    case NODE_SCRIPTCALL: {
      if (argc > SCRIPT_NODE_MAX_ARGS) return FAST_NO;
      const int32_t slot = find_cached_script(value);
      if (slot < 0) return FAST_NO;
      ScriptCacheEntry& callee = scriptcache[slot];
      const bool innermost = fastlookingcount > 0 && fastlooking[fastlookingcount - 1] == &callee;
      if (!innermost && !script_runs_fast(callee)) return FAST_NO;
      break;
    }
    default: return FAST_NO;
  }
  marks[at] = FAST_VISITING;
  uint8_t result = FAST_YES;
  for (int32_t i = 0; i < argc && result == FAST_YES; ++i)
    if (analyse_fast(entry, marks, code[at + SCRIPT_NODE_HEADER + i], depth + 1) != FAST_YES) result = FAST_NO;
  if (result == FAST_YES) fill_operands(entry, at);
  marks[at] = result;
  return result;
}

// Marks for the scripts being looked at whole, one stretch each, nested as
// the looks are.
uint8_t fastlookmarks[SCRIPT_CACHE_WORDS];
int32_t fastlookmarksused = 0;

// The whole script runs in one go: its root is a flow node of that sort.
// Looked at with marks of its own, since calls of itself are guessed to run
// in one go until the look ends.
bool script_runs_fast(ScriptCacheEntry& entry) {
  refresh_fast_marks(entry);
  if (entry.rootfast != 0) return entry.rootfast == FAST_YES;
  for (int32_t i = 0; i < fastlookingcount; ++i)
    if (fastlooking[i] == &entry) return false;
  if (fastlookingcount >= FAST_SCRIPTS_MOST || entry.size > SCRIPT_CACHE_WORDS - fastlookmarksused) return false;
  fastlooking[fastlookingcount++] = &entry;
  uint8_t* marks = fastlookmarks + fastlookmarksused;
  fastlookmarksused += entry.size;
  std::fill(marks, marks + entry.size, uint8_t{0});
  const bool yes = entry.size >= SCRIPT_NODE_HEADER && entry.code[0] == NODE_FLOW &&
                   analyse_fast(entry, marks, 0, 0) == FAST_YES;
  fastlookmarksused -= entry.size;
  fastlookingcount -= 1;
  entry.rootfast = yes ? FAST_YES : FAST_NO;
  return yes;
}

// Whether the node at `at` (math, flow or a call) runs in one go.
inline bool node_runs_fast(ScriptCacheEntry& entry, int32_t at) {
  if (!node_fits(entry.code.data(), entry.size, at)) return false;
  refresh_fast_marks(entry);
  const uint8_t known = entry.fast[static_cast<size_t>(at)];
  if (known == FAST_YES) return true;
  if (known == FAST_NO) return false;
  return analyse_fast(entry, entry.fast.data(), at, 0) == FAST_YES;
}

// What a subtree run in one go needs of the instance it runs in.
struct FastScope {
  const int32_t* code;
  const uint8_t* operations;  // the script's operations and operand words (see fill_operands)
  const uint64_t* operands;
  int32_t heapbase;
  int32_t locals;
  int32_t slot;  // its instance slot, nowscript while it runs
};

// The node budget while a subtree runs in one go, and whether it ran out
// (everything then unwinds, and the step loop reports it).
int64_t fastnodesleft = 0;
bool faststopped = false;

inline bool fast_spend() {
  if (--fastnodesleft != 0) return true;
  faststopped = true;
  return false;
}

// One handler per operation; each argument site calls its node's handler
// straight from the operand word.
using FastHandler = int32_t (*)(const FastScope& scope, int32_t at);
extern const FastHandler FAST_HANDLERS[];

inline int32_t fast_eval_node(const FastScope& scope, int32_t at) {
  return FAST_HANDLERS[scope.operations[at]](scope, at);
}

// A leaf argument's value from its operand word.
[[gnu::always_inline]] inline int32_t fast_leaf(const FastScope& scope, uint64_t operand) {
  const int32_t payload = static_cast<int32_t>(static_cast<uint32_t>(operand));
  const uint32_t kind = static_cast<uint32_t>(operand >> 32);
  if (kind == OPERAND_NUMBER) return payload;
  if (kind == OPERAND_GLOBAL) return global[payload];
  return scriptheap[scope.heapbase + payload];
}

// Math of two leaves, at the site of the argument it is (as its handler
// would do it); mathop is the node's math operator.
[[gnu::always_inline]] inline int32_t fast_leaf_math(const FastScope& scope, int32_t at, int32_t mathop) {
  const int32_t a = fast_leaf(scope, scope.operands[at + SCRIPT_NODE_HEADER]);
  const int32_t b = fast_leaf(scope, scope.operands[at + SCRIPT_NODE_HEADER + 1]);
  cmdargs[0] = a;
  cmdargs[1] = b;
  cmdresult = 0;  // what a division by zero leaves
  return apply_math2(mathop, a, b);
}

// A leaf's or a leaf math's value.
[[gnu::always_inline]] inline int32_t fast_leaf_or_math(const FastScope& scope, uint64_t operand) {
  const uint32_t kind = static_cast<uint32_t>(operand >> 32);
  if (kind >= OPERAND_LEAF_MATH)
    return fast_leaf_math(scope, static_cast<int32_t>(static_cast<uint32_t>(operand)),
                          static_cast<int32_t>(kind - OPERAND_LEAF_MATH));
  return fast_leaf(scope, operand);
}

// Math of leaves and leaf math, at the site of the argument it is (as its
// handler would do it: cmdresult 0 on entering it, then its arguments).
[[gnu::always_inline]] inline int32_t fast_shallow_math(const FastScope& scope, int32_t at, int32_t mathop) {
  cmdresult = 0;
  const int32_t a = fast_leaf_or_math(scope, scope.operands[at + SCRIPT_NODE_HEADER]);
  const int32_t b = fast_leaf_or_math(scope, scope.operands[at + SCRIPT_NODE_HEADER + 1]);
  cmdargs[0] = a;
  cmdargs[1] = b;
  return apply_math2(mathop, a, b);
}

// Setting, adding to or taking from a variable a number names, at the site of
// the argument it is (as its handler would do it).
[[gnu::always_inline]] inline int32_t fast_leaf_set(const FastScope& scope, int32_t at, uint32_t operation) {
  const int32_t reference = static_cast<int32_t>(static_cast<uint32_t>(scope.operands[at + SCRIPT_NODE_HEADER]));
  const uint64_t valueoperand = scope.operands[at + SCRIPT_NODE_HEADER + 1];
  const uint32_t valuekind = static_cast<uint32_t>(valueoperand >> 32);
  int32_t value;
  if (valuekind >= OPERAND_SHALLOW_MATH) {
    value = fast_shallow_math(scope, static_cast<int32_t>(static_cast<uint32_t>(valueoperand)),
                              static_cast<int32_t>(valuekind - OPERAND_SHALLOW_MATH));
  } else if (valuekind >= OPERAND_LEAF_MATH) {
    value = fast_leaf_math(scope, static_cast<int32_t>(static_cast<uint32_t>(valueoperand)),
                           static_cast<int32_t>(valuekind - OPERAND_LEAF_MATH));
  } else {
    cmdresult = 0;
    value = fast_leaf(scope, valueoperand);
  }
  cmdargs[0] = reference;
  cmdargs[1] = value;
  int32_t& variable = reference < 0 ? scriptheap[scope.heapbase + ~reference] : global[reference];
  if (operation == OP_SETVAR) return cmdresult = variable = value;
  variable = operation == OP_INC ? wrap_add(variable, value) : wrap_sub(variable, value);
  return cmdresult;
}

// An argument's value from its operand word: leaves and the common math and
// variable changes of leaves inline, the others by their node's handler.
[[gnu::always_inline]] inline int32_t fast_arg(const FastScope& scope, int32_t slot) {
  const uint64_t operand = scope.operands[slot];
  const int32_t payload = static_cast<int32_t>(static_cast<uint32_t>(operand));
  const uint32_t kind = static_cast<uint32_t>(operand >> 32);
  if (kind >= OPERAND_LEAF_SET) return fast_leaf_set(scope, payload, kind - OPERAND_LEAF_SET);
  if (kind >= OPERAND_SHALLOW_MATH)
    return fast_shallow_math(scope, payload, static_cast<int32_t>(kind - OPERAND_SHALLOW_MATH));
  if (kind >= OPERAND_LEAF_MATH) return fast_leaf_math(scope, payload, static_cast<int32_t>(kind - OPERAND_LEAF_MATH));
  if (kind >= OPERAND_NODE) return FAST_HANDLERS[kind - OPERAND_NODE](scope, payload);
  return fast_leaf(scope, operand);
}

// A node's value read from the code itself (where the step loop hands over).
int32_t fast_eval(const FastScope& scope, int32_t at) {
  const int32_t kind = scope.code[at];
  if (kind == NODE_NUMBER) return scope.code[at + 1];
  if (kind == NODE_GLOBAL) return global[scope.code[at + 1]];
  if (kind == NODE_LOCAL) return scriptheap[scope.heapbase + scope.code[at + 1]];
  return fast_eval_node(scope, at);
}

// Math of other than two arguments.
[[gnu::noinline]] int32_t fast_math_general(const FastScope& scope, int32_t op, int32_t argc, int32_t first) {
  cmdresult = 0;
  int32_t values[SCRIPT_NODE_MAX_ARGS];
  for (int32_t i = 0; i < argc; ++i) {
    if (i > 0 && op == MATH_AND_LOGICAL && values[i - 1] == 0) return cmdresult = 0;
    if (i > 0 && op == MATH_OR_LOGICAL && values[i - 1] != 0) return cmdresult = 1;
    values[i] = fast_arg(scope, first + i);
  }
  for (int32_t i = 0; i < argc; ++i) cmdargs[i] = values[i];
  eval_math_op(op);
  return cmdresult;
}

// Math of two arguments whose operator is not done inline.
[[gnu::noinline]] int32_t fast_math2_other(const FastScope& scope, int32_t op, int32_t first) {
  cmdresult = 0;
  const int32_t a = fast_arg(scope, first);
  if (op == MATH_AND_LOGICAL && a == 0) return cmdresult = 0;
  if (op == MATH_OR_LOGICAL && a != 0) return cmdresult = 1;
  const int32_t b = fast_arg(scope, first + 1);
  cmdargs[0] = a;
  cmdargs[1] = b;
  if (a < 0 && ~a < scope.locals && op == MATH_DEC) {
    int32_t& variable = scriptheap[scope.heapbase + ~a];
    variable = wrap_sub(variable, b);
    return cmdresult;
  }
  return apply_math2(op, a, b);
}

// A call: the instance is started, given its arguments, run and ended as
// the step loop does it; its root is made current with cmdresult 0.
[[gnu::noinline]] int32_t fast_call(const FastScope& scope, int32_t at) {
  const int32_t id = scope.code[at + 1];
  const int32_t argc = scope.code[at + 2];
  cmdresult = 0;
  int32_t values[SCRIPT_NODE_MAX_ARGS];
  for (int32_t i = 0; i < argc; ++i) values[i] = fast_arg(scope, at + SCRIPT_NODE_HEADER + i);
  if (faststopped || !fast_spend()) return 0;
  ScriptInstance& caller = runningscripts[scope.slot];
  caller.ptr = at;
  caller.kind = NODE_SCRIPTCALL;
  caller.value = id;
  caller.argc = argc;
  if (start_script_instance(id, scope.slot + 1, false, "indirect", 0) != START_STARTED) return cmdresult = 0;
  caller.calledby = 1;
  for (int32_t i = argc - 1; i >= 0; --i) set_script_argument(i, values[i]);
  const ScriptInstance& callee = runningscripts[scope.slot + 1];
  const ScriptCacheEntry& entry = scriptcache[callee.cacheslot];
  const FastScope inner{entry.code.data(), entry.operations.data(), entry.operands.data(), callee.heapbase,
                        callee.locals, scope.slot + 1};
  cmdresult = 0;
  fast_eval_node(inner, 0);
  if (faststopped) return 0;
  end_script_instance();  // cmdresult becomes the called script's return value
  return cmdresult;
}

// A for loop over a variable a number names: the same passes, values and
// variable accesses as node by node.
[[gnu::noinline]] void fast_for(const FastScope& scope, int32_t first) {
  const int32_t reference = fast_arg(scope, first);
  const int32_t start = fast_arg(scope, first + 1);
  int32_t* variable = reference >= 0 ? &global[reference] : &scriptheap[scope.heapbase + ~reference];
  *variable = start;
  const int32_t end = fast_arg(scope, first + 2);
  const int32_t step = fast_arg(scope, first + 3);
  if (faststopped) return;
  while (!for_loop_done(step, *variable, end)) {
    fast_arg(scope, first + 4);
    if (faststopped || !fast_spend()) return;
    *variable = wrap_add(*variable, step);
  }
}

// The two arguments of a math node, evaluated as the step loop does it
// (cmdresult 0 on entering the node, then the arguments into cmdargs).
[[gnu::always_inline]] inline void fast_args2(const FastScope& scope, int32_t at, int32_t& a, int32_t& b) {
  cmdresult = 0;
  a = fast_arg(scope, at + SCRIPT_NODE_HEADER);
  b = fast_arg(scope, at + SCRIPT_NODE_HEADER + 1);
  cmdargs[0] = a;
  cmdargs[1] = b;
}

#define FAST_MATH2(NAME, RESULT)                     \
  int32_t NAME(const FastScope& scope, int32_t at) { \
    int32_t a, b;                                    \
    fast_args2(scope, at, a, b);                     \
    return cmdresult = (RESULT);                     \
  }
FAST_MATH2(fast_add, wrap_add(a, b))
FAST_MATH2(fast_subtract, wrap_sub(a, b))
FAST_MATH2(fast_multiply, wrap_mul(a, b))
FAST_MATH2(fast_equal, a == b)
FAST_MATH2(fast_notequal, a != b)
FAST_MATH2(fast_less, a < b)
FAST_MATH2(fast_greater, a > b)
FAST_MATH2(fast_lessequal, a <= b)
FAST_MATH2(fast_greaterequal, a >= b)
FAST_MATH2(fast_xor, a ^ b)
FAST_MATH2(fast_or, a | b)
FAST_MATH2(fast_and, a & b)
FAST_MATH2(fast_mod, b == 0 || b == -1 ? apply_math2(MATH_MOD, a, b) : a % b)
#undef FAST_MATH2

int32_t fast_setvar(const FastScope& scope, int32_t at) {
  int32_t a, b;
  fast_args2(scope, at, a, b);
  if (a < 0 && ~a < scope.locals) return cmdresult = scriptheap[scope.heapbase + ~a] = b;
  return apply_math2(MATH_SETVAR, a, b);
}

int32_t fast_inc(const FastScope& scope, int32_t at) {
  int32_t a, b;
  fast_args2(scope, at, a, b);
  if (a < 0 && ~a < scope.locals) {
    int32_t& variable = scriptheap[scope.heapbase + ~a];
    variable = wrap_add(variable, b);
    return cmdresult;
  }
  return apply_math2(MATH_INC, a, b);
}

int32_t fast_dec(const FastScope& scope, int32_t at) {
  int32_t a, b;
  fast_args2(scope, at, a, b);
  if (a < 0 && ~a < scope.locals) {
    int32_t& variable = scriptheap[scope.heapbase + ~a];
    variable = wrap_sub(variable, b);
    return cmdresult;
  }
  return apply_math2(MATH_DEC, a, b);
}

int32_t fast_block(const FastScope& scope, int32_t at) {
  const int32_t first = at + SCRIPT_NODE_HEADER;
  cmdresult = 0;
  const int32_t argc = scope.code[at + 2];
  for (int32_t i = 0; i < argc && !faststopped; ++i) fast_arg(scope, first + i);
  return cmdresult = 0;
}

int32_t fast_if(const FastScope& scope, int32_t at) {
  const int32_t first = at + SCRIPT_NODE_HEADER;
  cmdresult = 0;
  const int32_t argc = scope.code[at + 2];
  if (argc >= 1) {
    const int32_t condition = fast_arg(scope, first);
    if (faststopped) return cmdresult = 0;
    if (condition != 0) {
      if (argc >= 2) fast_arg(scope, first + 1);
    } else if (argc >= 3) {
      fast_arg(scope, first + 2);
    }
  }
  return cmdresult = 0;
}

int32_t fast_while(const FastScope& scope, int32_t at) {
  const int32_t first = at + SCRIPT_NODE_HEADER;
  cmdresult = 0;
  while (fast_arg(scope, first) != 0 && !faststopped) {
    fast_arg(scope, first + 1);
    if (faststopped || !fast_spend()) break;
  }
  return cmdresult = 0;
}

int32_t fast_for_node(const FastScope& scope, int32_t at) {
  cmdresult = 0;
  fast_for(scope, at + SCRIPT_NODE_HEADER);
  return cmdresult = 0;
}

int32_t fast_return(const FastScope& scope, int32_t at) {
  cmdresult = 0;
  const int32_t result = fast_arg(scope, at + SCRIPT_NODE_HEADER);
  runningscripts[scope.slot].retval = result;
  return cmdresult;
}

int32_t fast_math2_other_node(const FastScope& scope, int32_t at) {
  return fast_math2_other(scope, scope.code[at + 1], at + SCRIPT_NODE_HEADER);
}

int32_t fast_math_general_node(const FastScope& scope, int32_t at) {
  return fast_math_general(scope, scope.code[at + 1], scope.code[at + 2], at + SCRIPT_NODE_HEADER);
}

// Indexed by FastOperation.
const FastHandler FAST_HANDLERS[] = {
    fast_math_general_node, fast_add, fast_subtract, fast_multiply, fast_equal, fast_notequal, fast_less,
    fast_greater, fast_lessequal, fast_greaterequal, fast_xor, fast_or, fast_and, fast_mod, fast_setvar, fast_inc,
    fast_dec, fast_math2_other_node, fast_block, fast_if, fast_while, fast_for_node, fast_return, fast_call,
};
static_assert(sizeof FAST_HANDLERS / sizeof FAST_HANDLERS[0] == OP_CALL + 1);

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
  ScriptCacheEntry& entry = scriptcache[cacheslot];
  entry.totaluse += 1;
  scriptstartcount += 1;
  entry.lastuse = scriptstartcount;

  ScriptInstance& inst = runningscripts[slot];
  const int32_t heapbase = slot == 0 ? 0 : inst.heapbase;
  const int64_t heapend = static_cast<int64_t>(heapbase) + entry.locals;
  if (heapend > SCRIPT_HEAP_LAST) {
    scripterr("Script heap overflow");
    scripterr(failed());
    return START_FAILED;
  }
  inst.cacheslot = cacheslot;
  inst.heapbase = heapbase;
  inst.state = SS_READ;
  inst.ptr = 0;
  inst.retval = 0;
  inst.argn = 0;
  inst.depth = 0;
  inst.id = id;
  inst.waitarg = 0;
  inst.kind = 0;
  inst.value = 0;
  inst.argc = 0;
  inst.locals = entry.locals;
  inst.args = entry.args;
  inst.calledby = 0;
  inst.resumeresult = 0;
  if (scriptstack.limit < 0) intstack_new(scriptstack);
  inst.stackbase = scriptstack.used;
  runningscripts[slot + 1].heapbase = static_cast<int32_t>(heapend);
  std::fill(scriptheap + heapbase, scriptheap + heapend, 0);
  if (slot > 0 && suspend && runningscripts[slot - 1].state > 0)
    runningscripts[slot - 1].state = -runningscripts[slot - 1].state;
  entry.refcount += 1;
  nowscript = slot;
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

void abort_all_scripts() {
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

namespace {

// The operators that apply_math2 does not do inline.
[[gnu::noinline]] void eval_math_other(int32_t op, int32_t a, int32_t b) {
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

}  // namespace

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
    push(cmdresult);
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
      if (kind() == NODE_FLOW && value() == FLOW_DO) levels -= 1;
      drop(kind() == NODE_FLOW && value() == FLOW_SWITCH ? 2 : argn);
      if (state == SS_ERROR) return;
    }
    do_return();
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

  // A subtree run in one go from here: its value; a budget that ran out
  // inside is reported as the step loop reports it.
  int32_t run_fast(int32_t at, bool wholenode) {
    const FastScope scope{code, entry->operations.data(), entry->operands.data(), inst->heapbase, inst->locals, slot};
    fastnodesleft = nodesleft;
    faststopped = false;
    const int32_t result = wholenode ? fast_eval_node(scope, at) : fast_eval(scope, at);
    nodesleft = fastnodesleft;
    stack = scriptstack.buffer.data();
    if (faststopped) {
      fail("script " + name_of(runningscripts[nowscript].id) + " ran past its node budget");
      return 0;
    }
    return result;
  }

  // A for loop whose body runs in one go runs its passes here; the same
  // passes, values and variable accesses as node by node.
  void run_fast_for(int32_t reference, int32_t end, int32_t step) {
    int32_t body = arg(4);
    // A block of one node is that node (the block only sets cmdresult to 0
    // around it, which the pass does as well).
    while (code[body] == NODE_FLOW && code[body + 2] == 1) body = code[body + SCRIPT_NODE_HEADER];
    const bool isglobal = reference >= 0 && reference <= SCRIPT_LAST_GLOBAL;
    for (;;) {
      if (!spend_node()) return;
      run_fast(body, false);
      if (state == SS_ERROR) return;
      cmdresult = 0;
      int32_t current;
      if (isglobal) {
        current = global[reference] = wrap_add(global[reference], step);
      } else {
        set_script_variable(reference, wrap_add(get_script_variable(reference), step));
        current = get_script_variable(reference);
      }
      if (for_loop_done(step, current, end)) break;
    }
    drop(4);
    cmdresult = 0;
    if (state != SS_ERROR) state = SS_RETURN;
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
    } else if ((k == NODE_MATH || k == NODE_FLOW || k == NODE_SCRIPTCALL) && fast_allowed() &&
               node_runs_fast(*entry, at)) {
      if (!spend_node()) return;
      const int32_t result = run_fast(at, true);
      if (state == SS_ERROR) return;
      push(result);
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
            spend_node();  // a loop of leaves descends nowhere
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
            return;
          }
          case FLOW_RETURN:
            if (!needs_args(1, "return")) return;
            inst->retval = pop();
            if (state != SS_ERROR) state = SS_RETURN;
            return;
          case FLOW_BREAK: {
            if (!needs_args(1, "break")) return;
            const int32_t levels = pop();
            if (state == SS_ERROR) return;
            unwind(levels);
            if (state == SS_ERROR || state == SS_DONE) return;
            if (kind() == NODE_FLOW && (value() == FLOW_FOR || value() == FLOW_WHILE)) finish_node();
            return;
          }
          case FLOW_CONTINUE: {
            if (!needs_args(1, "continue")) return;
            const int32_t levels = pop();
            if (state == SS_ERROR) return;
            unwind(levels);
            if (state == SS_ERROR || state == SS_DONE) return;
            if (kind() == NODE_FLOW && value() == FLOW_SWITCH) {
              drop(2);
              push(2);
              push(0);
            } else if (kind() == NODE_FLOW && (value() == FLOW_FOR || value() == FLOW_WHILE)) {
              // the loop goes on with its next pass
            } else {
              drop(1);
              argn -= 1;
            }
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
        if (nowscript == slot) {
          if (inst->state == SS_NEXT) inst->state = SS_RETURN;
        } else if (nowscript > slot && inst->state == -SS_NEXT) {
          // The command started a script that suspended this one: when it
          // resumes it goes on after the command instead of running it again.
          inst->state = -SS_RETURN;
          inst->resumeresult = cmdresult;
        }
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
        } else if (n == 5 && fast_allowed() && node_runs_fast(*entry, arg(4))) {
          run_fast_for(reference, end, step);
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
