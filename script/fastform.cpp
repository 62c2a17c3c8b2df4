// The fast form of scripts (see fastform.h).
//
// Each cached script is compiled once, on first sight of a node, into two
// arrays beside its code: at a node's own word the handler that runs it, and
// at each of its argument words an operand word giving the argument's kind
// in the high half (a number, a global, a local, a node and its handler, a
// node the fast form leaves to the step loop, or a form done at the
// argument's site without a handler call: math of leaves, math of such math,
// a variable changed by them) and in the low half where its value is (the
// number's node, the variable, the argument node's word). Compiling reads
// only the script's own words and its local count, so what it gives holds
// until the script leaves the cache (a reload brings fresh arrays).
//
// A handler keeps the values the step loop would hold for its node on the
// stack (the arguments evaluated so far, a switch's value and state word, a
// block's statement values) in its own frame. When something has to go back
// to the step loop, a signal goes up through the handlers: each one adds the
// frame it stands for (innermost first) to the hand-back list, and the entry
// point writes the list onto scriptstack, outermost first, with each
// instance's ptr, argn, depth and state. break, continue, exit and
// exitreturn go up the same way, each handler leaving its level as the step
// loop's unwinding does.
#include "script/fastform.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "script/commands.h"
#include "script/interpreter.h"
#include "script/scriptcache.h"
#include "script/scripterr.h"
#include "script/scriptmath.h"
#include "script/scripthooks.h"
#include "script/scriptstate.h"

namespace {

// Tallest compiled subtree of one script: the handlers recurse once per
// level, and each script a call runs adds at most this many again.
constexpr int32_t HEIGHT_MOST = 48;
// Calls the fast form runs inside one another; a deeper call goes to the
// step loop (which runs its script from the top, taking its nodes to the
// fast form again), so that the handlers' recursion stays bounded.
constexpr int32_t FAST_CALLS_MOST = 32;
// How deep the compiler looks from one node before it leaves the rest for
// later (it looks again from there when the step loop reaches it).
constexpr int32_t COMPILE_DEPTH_MOST = 160;

// Marks per code word: not looked at, being looked at (a node reached again
// through its own arguments is left to the step loop), refused, or taken
// with its height (MARK_TAKEN + height - 1).
constexpr uint8_t MARK_NONE = 0, MARK_VISITING = 1, MARK_REFUSED = 2, MARK_TAKEN = 3;
// Set besides the mark on a word that is an argument site of a taken node.
// Nodes whose words overlap share such sites: a node taken later that wrote
// its own argument into one could make a node its own argument, a recursion
// without end, so a node with a site that another has taken is refused.
constexpr uint8_t SITE_TAKEN = 0x80, MARK_BITS = 0x7F;

// The kinds of the operand words. The forms from OPERAND_LEAF_MATH on are
// done at the argument's site without a handler call; their kind word
// carries above the form the nodes they spend (the node budget) and, for a
// variable change, the variable's reference (16 bits hold every reference a
// script may use).
enum Operand : uint32_t {
  OPERAND_NUMBER = 0,
  OPERAND_GLOBAL = 1,
  OPERAND_LOCAL = 2,
  OPERAND_REFUSED = 3,         // the step loop descends into it
  OPERAND_NODE = 16,           // + the handler
  OPERAND_LEAF_MATH = 256,     // + the math operator: math of two leaves
  OPERAND_SHALLOW_MATH = 512,  // + the math operator: math of leaves and leaf math
  OPERAND_LEAF_SET = 768,      // + 0 setvar, 1 inc, 2 dec of a variable a number names, by a leaf or such math
  OPERAND_COST_SHIFT = 12,
  OPERAND_REFERENCE_SHIFT = 16,
};

enum Handler : uint8_t {
  H_ADD, H_SUBTRACT, H_MULTIPLY, H_EQUAL, H_NOTEQUAL, H_LESS, H_GREATER, H_LESSEQUAL, H_GREATEREQUAL,
  H_XOR, H_OR, H_AND, H_DIVIDE, H_SETVAR, H_INC, H_DEC, H_MATH, H_BLOCK, H_IF, H_WHILE, H_FOR, H_RETURN,
  H_BREAK, H_EXIT, H_EXITRETURN, H_SWITCH, H_COMMAND, H_CALL, H_COUNT
};

inline bool node_fits(const ScriptCacheEntry& entry, int32_t at) {
  if (at < 0 || at > entry.size - SCRIPT_NODE_HEADER) return false;
  const int32_t argc = entry.code[static_cast<size_t>(at) + 2];
  return argc >= 0 && static_cast<int64_t>(at) + SCRIPT_NODE_HEADER + argc <= entry.size;
}

inline bool is_leaf_kind(int32_t kind) { return kind == NODE_NUMBER || kind == NODE_GLOBAL || kind == NODE_LOCAL; }

// A variable reference the script may use without a script error.
inline bool reference_ok(int32_t reference, int32_t locals) {
  return reference < 0 ? ~reference < locals : reference <= SCRIPT_LAST_GLOBAL;
}

// Compiling ------------------------------------------------------------------

// The handler of a node the fast form takes, or H_COUNT when it does not.
uint8_t handler_of(const ScriptCacheEntry& entry, int32_t at) {
  const int32_t* code = entry.code.data();
  const int32_t value = code[at + 1];
  const int32_t argc = code[at + 2];
  switch (code[at]) {
    case NODE_MATH:
      if (value < MATH_RANDOM || value > MATH_XOR_LOGICAL || argc > SCRIPT_NODE_MAX_ARGS) return H_COUNT;
      if (argc != 2) return H_MATH;
      switch (value) {
        case MATH_ADD: return H_ADD;
        case MATH_SUBTRACT: return H_SUBTRACT;
        case MATH_MULTIPLY: return H_MULTIPLY;
        case MATH_EQUAL: return H_EQUAL;
        case MATH_NOTEQUAL: return H_NOTEQUAL;
        case MATH_LESS: return H_LESS;
        case MATH_GREATER: return H_GREATER;
        case MATH_LESSEQUAL: return H_LESSEQUAL;
        case MATH_GREATEREQUAL: return H_GREATEREQUAL;
        case MATH_XOR: return H_XOR;
        case MATH_OR: return H_OR;
        case MATH_AND: return H_AND;
        case MATH_MOD:
        case MATH_DIVIDE: return H_DIVIDE;
        case MATH_SETVAR: return H_SETVAR;
        case MATH_INC: return H_INC;
        case MATH_DEC: return H_DEC;
        default: return H_MATH;
      }
    case NODE_COMMAND: return argc <= SCRIPT_NODE_MAX_ARGS ? H_COMMAND : H_COUNT;
    case NODE_SCRIPTCALL: return argc <= SCRIPT_NODE_MAX_ARGS ? H_CALL : H_COUNT;
    case NODE_FLOW:
      switch (value) {
        case FLOW_RETURN: return argc == 1 ? H_RETURN : H_COUNT;
        case FLOW_IF: return argc <= 3 ? H_IF : H_COUNT;
        case FLOW_WHILE: return argc == 2 ? H_WHILE : H_COUNT;
        case FLOW_FOR: {
          if (argc != 5) return H_COUNT;
          const int32_t variable = code[at + SCRIPT_NODE_HEADER];
          const bool names = node_fits(entry, variable) && code[variable] == NODE_NUMBER &&
                             reference_ok(code[variable + 1], entry.locals);
          return names ? H_FOR : H_COUNT;
        }
        case FLOW_BREAK:
        case FLOW_CONTINUE: return argc == 1 ? H_BREAK : H_COUNT;
        case FLOW_EXIT: return argc == 0 ? H_EXIT : H_COUNT;
        case FLOW_EXITRETURN: return argc == 1 ? H_EXITRETURN : H_COUNT;
        case FLOW_SWITCH:
          // The switch looks at the kinds of its arguments as it searches.
          if (argc < 1) return H_COUNT;
          for (int32_t i = 0; i < argc; ++i)
            if (!node_fits(entry, code[at + SCRIPT_NODE_HEADER + i])) return H_COUNT;
          return H_SWITCH;
        default: return H_BLOCK;  // do, then, else and the flow ids without a meaning of their own
      }
    default: return H_COUNT;
  }
}

// The operand word of a leaf argument, or OPERAND_REFUSED for a leaf the
// step loop reports.
uint64_t leaf_operand(const ScriptCacheEntry& entry, int32_t child) {
  const int32_t kind = entry.code[static_cast<size_t>(child)];
  const int32_t value = entry.code[static_cast<size_t>(child) + 1];
  const uint32_t payload = static_cast<uint32_t>(value);
  if (kind == NODE_NUMBER) return (uint64_t{OPERAND_NUMBER} << 32) | static_cast<uint32_t>(child);
  if (kind == NODE_GLOBAL && value >= 0 && value <= SCRIPT_LAST_GLOBAL)
    return (uint64_t{OPERAND_GLOBAL} << 32) | payload;
  if (kind == NODE_LOCAL && value >= 0 && value < entry.locals) return (uint64_t{OPERAND_LOCAL} << 32) | payload;
  return uint64_t{OPERAND_REFUSED} << 32;
}

inline uint32_t operand_kind(uint64_t operand) { return static_cast<uint32_t>(operand >> 32); }
inline int32_t operand_payload(uint64_t operand) { return static_cast<int32_t>(static_cast<uint32_t>(operand)); }

inline uint32_t operand_form(uint32_t kind) { return kind & 0xFFF; }
inline uint32_t operand_cost(uint32_t kind) { return (kind >> OPERAND_COST_SHIFT) & 0xF; }
inline int32_t operand_reference(uint32_t kind) {
  return static_cast<int16_t>(static_cast<uint16_t>(kind >> OPERAND_REFERENCE_SHIFT));
}

// A leaf, or math done at the site of a form below `most`.
inline bool is_leaf_or_site_math(uint32_t kind, uint32_t most) {
  const uint32_t form = operand_form(kind);
  return form < OPERAND_REFUSED || (form >= OPERAND_LEAF_MATH && form < most);
}

// Math of two arguments that gives a result (but for a division by zero),
// each argument an operand below `most` (a leaf, or also leaf math); its
// cost, 0 when it is not such math.
uint32_t simple_math_cost(const ScriptCacheEntry& entry, int32_t at, uint32_t most) {
  const int32_t* code = entry.code.data();
  if (code[at] != NODE_MATH || code[at + 2] != 2 || code[at + 1] < MATH_MOD || code[at + 1] > MATH_GREATEREQUAL)
    return 0;
  uint32_t cost = 1;
  for (int32_t i = 0; i < 2; ++i) {
    const uint32_t kind = operand_kind(entry.operands[static_cast<size_t>(at) + SCRIPT_NODE_HEADER + i]);
    if (!is_leaf_or_site_math(kind, most)) return 0;
    cost += operand_cost(kind);
  }
  return cost;
}

// The operand word for a taken node at an argument's site.
uint64_t node_operand(const ScriptCacheEntry& entry, int32_t child) {
  const int32_t* code = entry.code.data();
  const uint32_t payload = static_cast<uint32_t>(child);
  const int32_t value = code[child + 1];
  auto form = [&](uint32_t kind, uint32_t cost) {
    return (uint64_t{kind | (cost << OPERAND_COST_SHIFT)} << 32) | payload;
  };
  if (const uint32_t cost = simple_math_cost(entry, child, OPERAND_LEAF_MATH); cost > 0)
    return form(OPERAND_LEAF_MATH + static_cast<uint32_t>(value), cost);
  if (const uint32_t cost = simple_math_cost(entry, child, OPERAND_SHALLOW_MATH); cost > 0)
    return form(OPERAND_SHALLOW_MATH + static_cast<uint32_t>(value), cost);
  const uint8_t handler = entry.operations[static_cast<size_t>(child)];
  if ((handler == H_SETVAR || handler == H_INC || handler == H_DEC) &&
      operand_form(operand_kind(entry.operands[static_cast<size_t>(child) + SCRIPT_NODE_HEADER])) == OPERAND_NUMBER &&
      reference_ok(code[code[child + SCRIPT_NODE_HEADER] + 1], entry.locals)) {
    const uint32_t valuekind = operand_kind(entry.operands[static_cast<size_t>(child) + SCRIPT_NODE_HEADER + 1]);
    const uint32_t reference = static_cast<uint16_t>(code[code[child + SCRIPT_NODE_HEADER] + 1]);
    if (is_leaf_or_site_math(valuekind, OPERAND_LEAF_SET))
      return form(OPERAND_LEAF_SET + static_cast<uint32_t>(handler - H_SETVAR), 1 + operand_cost(valuekind)) |
             (uint64_t{reference << OPERAND_REFERENCE_SHIFT} << 32);
  }
  return form(OPERAND_NODE + handler, 0);
}

// Compiles the node at `at`; its height, 0 when the fast form leaves it to
// the step loop.
int32_t compile(ScriptCacheEntry& entry, int32_t at, int32_t depth) {
  if (!node_fits(entry, at) || depth > COMPILE_DEPTH_MOST) return 0;
  uint8_t& word = entry.fast[static_cast<size_t>(at)];
  const uint8_t mark = word & MARK_BITS;
  if (mark >= MARK_TAKEN) return mark - MARK_TAKEN + 1;
  if (mark != MARK_NONE) return 0;
  const auto set_mark = [&word](int32_t value) { word = static_cast<uint8_t>((word & SITE_TAKEN) | value); };
  const uint8_t handler = handler_of(entry, at);
  if (handler == H_COUNT) {
    set_mark(MARK_REFUSED);
    return 0;
  }
  set_mark(MARK_VISITING);
  const int32_t argc = entry.code[static_cast<size_t>(at) + 2];
  const size_t firstsite = static_cast<size_t>(at) + SCRIPT_NODE_HEADER;
  // The arguments are all compiled before any site is written: one of them
  // may be a node that overlaps this one and takes a site of it.
  uint64_t few[SCRIPT_NODE_MAX_ARGS];
  std::vector<uint64_t> many;
  uint64_t* operands = few;
  if (argc > SCRIPT_NODE_MAX_ARGS) {
    many.resize(static_cast<size_t>(argc));
    operands = many.data();
  }
  std::fill_n(operands, std::max(argc, 0), uint64_t{OPERAND_REFUSED} << 32);
  int32_t height = 1;
  for (int32_t i = 0; i < argc; ++i) {
    const int32_t child = entry.code[firstsite + static_cast<size_t>(i)];
    if (!node_fits(entry, child)) {
      // the step loop reports it
    } else if (is_leaf_kind(entry.code[static_cast<size_t>(child)])) {
      operands[i] = leaf_operand(entry, child);
    } else if (const int32_t below = compile(entry, child, depth + 1); below > 0 && below < HEIGHT_MOST) {
      operands[i] = node_operand(entry, child);
      height = std::max(height, below + 1);
    }
  }
  for (int32_t i = 0; i < argc; ++i) {
    if (entry.fast[firstsite + static_cast<size_t>(i)] & SITE_TAKEN) {
      set_mark(MARK_REFUSED);
      return 0;
    }
  }
  for (int32_t i = 0; i < argc; ++i) {
    const size_t site = firstsite + static_cast<size_t>(i);
    entry.operands[site] = operands[i];
    entry.fast[site] |= SITE_TAKEN;
  }
  entry.operations[static_cast<size_t>(at)] = handler;
  set_mark(MARK_TAKEN + height - 1);
  return height;
}

// Running --------------------------------------------------------------------

struct Scope {
  // Where a leaf's operand payload points into: a number's node in the code
  // (its value is the word after the kind), the globals, the instance's locals.
  const int32_t* leaves[3];
  const int32_t* code;
  const uint8_t* operations;
  uint64_t* operands;
  int32_t heapbase;
  int32_t locals;
  int32_t slot;  // its instance, nowscript while it runs
  ScriptCacheEntry* entry;
};

Scope scope_of(ScriptCacheEntry& entry, const ScriptInstance& inst, int32_t slot) {
  const int32_t* code = entry.code.data();
  return Scope{{code + 1, global, scriptheap + inst.heapbase}, code, entry.operations.data(), entry.operands.data(),
               inst.heapbase, inst.locals, slot, &entry};
}

// What goes up through the handlers.
enum Signal : int32_t {
  SIG_NONE = 0,
  SIG_HANDBACK,  // the hand-back list is being filled
  SIG_UNWIND,    // a break, continue or exit leaves `levels` more levels
  SIG_RETURNED,  // the node returning now is the last level left; its parent does the after-step
  SIG_STOPPED,   // the scripts were stopped (or the instance is gone): nothing to write
};

// One entry of the hand-back list.
enum HandTag : int32_t { HAND_VALUE, HAND_FRAME, HAND_CURRENT, HAND_INSTANCE };
struct HandEntry {
  int32_t tag;
  int32_t a = 0;  // value; frame / current: ptr; instance: slot
  int32_t b = 0;  // frame / current: argn
  int32_t c = 0;  // current: state
};

struct Run {
  Signal signal = SIG_NONE;
  int64_t nodes = 0;
  int32_t levels = 0;
  int32_t flow = 0;
  // The first handler that catches a hand-back writes its node as the current
  // one, in this state; the others write frames.
  bool open = false;
  int32_t openstate = 0;
  FastPending pending = FASTPENDING_NONE;
  int32_t pendinglevels = 0;
  int32_t pendingflow = 0;
  std::vector<HandEntry> handback;
  // Statement values of the blocks being run, outermost first.
  std::vector<int32_t> blockvalues;
  size_t blocktop = 0;
  int32_t aborts = 0;  // script_aborts when the run began
  int32_t calls = 0;   // calls being run inside one another
  bool active = false;
};
Run run;

using HandlerFn = int32_t (*)(const Scope& scope, int32_t at);
extern const HandlerFn HANDLERS[H_COUNT];

// The node budget, spent where the step loop spends it; the last node is
// left for the step loop to spend and report.
[[gnu::always_inline]] inline bool spend() {
  if (run.nodes > 1) [[likely]] {
    run.nodes -= 1;
    return true;
  }
  return false;
}

void begin_handback(int32_t state) {
  run.signal = SIG_HANDBACK;
  run.open = true;
  run.openstate = state;
  run.handback.clear();
  run.pending = FASTPENDING_NONE;
}

// A level's entry in the hand-back list: its node (as the current one, or
// as a frame above the current one) and its values.
void hand_level(int32_t at, int32_t argn, const int32_t* values, int32_t count) {
  if (run.open) {
    run.handback.push_back({HAND_CURRENT, at, argn, run.openstate});
    run.open = false;
  } else {
    run.handback.push_back({HAND_FRAME, at, argn});
  }
  for (int32_t i = count - 1; i >= 0; --i) run.handback.push_back({HAND_VALUE, values[i]});
}

// Hands back before the node at `at` runs, its arguments evaluated.
[[gnu::noinline]] int32_t hand_back_before(int32_t at, const int32_t* values, int32_t argc) {
  begin_handback(SS_NEXT);
  hand_level(at, argc, values, argc);
  return 0;
}

// How a level goes on after a signal from its argument.
enum Catch : int32_t {
  CATCH_GO_ON,        // with the argument's value
  CATCH_RETURN,       // return `run.caught` at once
  CATCH_FINISH,       // a break ended the loop: finish the node
  CATCH_AGAIN,        // a continue runs the block's statement again
  CATCH_FALL_THROUGH  // a continue ends the switch's block and runs the next one
};
enum Level : int32_t { LEVEL_PLAIN, LEVEL_DO, LEVEL_BLOCK, LEVEL_LOOP, LEVEL_SWITCH };
int32_t caught = 0;

// The state the step loop's return into a node leaves (before a flow's after-step).
int32_t returned_state(const Scope& scope, int32_t at, int32_t argn) {
  const bool more = argn < scope.code[at + 2] && !decides_own_args(scope.code[at], scope.code[at + 1]);
  return more ? SS_DOARG : SS_NEXT;
}

// A level's answer to a signal raised in its argument argn; values are the
// values the step loop holds for the level while that argument runs, and
// value is what the argument gave.
[[gnu::noinline]] Catch catch_any_signal(const Scope& scope, int32_t at, int32_t argn, const int32_t* values,
                                         int32_t count, int32_t value, Level level) {
  switch (run.signal) {
    case SIG_HANDBACK:
      hand_level(at, argn, values, count);
      caught = 0;
      return CATCH_RETURN;
    case SIG_UNWIND:
      // This node is current again: its values are dropped.
      if (level == LEVEL_SWITCH && argn == 0) {
        // A switch drops two values, which it does not hold yet: the step
        // loop does that unwinding on its own stack.
        begin_handback(SS_NEXT);
        run.pending = FASTPENDING_UNWIND;
        run.pendinglevels = run.levels;
        run.pendingflow = run.flow;
        hand_level(at, argn, values, count);
        caught = 0;
        return CATCH_RETURN;
      }
      if (level == LEVEL_DO && --run.levels == 0) {
        run.signal = SIG_RETURNED;
        caught = cmdresult;
        return CATCH_RETURN;
      }
      caught = 0;
      return CATCH_RETURN;
    case SIG_RETURNED: {
      const int32_t flow = run.flow;
      if (flow == FLOW_BREAK) {
        run.signal = SIG_NONE;
        return level == LEVEL_LOOP ? CATCH_FINISH : CATCH_GO_ON;
      }
      if (flow != FLOW_CONTINUE || level == LEVEL_LOOP) {
        run.signal = SIG_NONE;
        return CATCH_GO_ON;
      }
      if (level == LEVEL_DO || level == LEVEL_BLOCK) {
        run.signal = SIG_NONE;
        return CATCH_AGAIN;
      }
      if (level == LEVEL_SWITCH && argn >= 1) {
        run.signal = SIG_NONE;
        return CATCH_FALL_THROUGH;
      }
      // Anything else takes the continue's after-step on the step loop's stack.
      begin_handback(returned_state(scope, at, argn + 1));
      run.pending = FASTPENDING_AFTER;
      run.pendingflow = flow;
      run.handback.push_back({HAND_CURRENT, at, argn + 1, run.openstate});
      run.open = false;
      run.handback.push_back({HAND_VALUE, value});
      for (int32_t i = count - 1; i >= 0; --i) run.handback.push_back({HAND_VALUE, values[i]});
      caught = 0;
      return CATCH_RETURN;
    }
    default:
      caught = 0;
      return CATCH_RETURN;
  }
}

// The common answers without a call: an unwinding that passes a node other
// than a do or a switch, or that ends in a do; a break or continue that a
// loop takes.
[[gnu::always_inline]] inline Catch catch_signal(const Scope& scope, int32_t at, int32_t argn, const int32_t* values,
                                                 int32_t count, int32_t value, Level level) {
  if (run.signal == SIG_UNWIND && level != LEVEL_SWITCH) {
    caught = 0;
    if (level == LEVEL_DO && --run.levels == 0) {
      run.signal = SIG_RETURNED;
      caught = cmdresult;
    }
    return CATCH_RETURN;
  }
  if (run.signal == SIG_RETURNED && level == LEVEL_LOOP) {
    run.signal = SIG_NONE;
    return run.flow == FLOW_BREAK ? CATCH_FINISH : CATCH_GO_ON;
  }
  return catch_any_signal(scope, at, argn, values, count, value, level);
}

[[gnu::always_inline]] inline int32_t leaf_value(const Scope& scope, uint32_t kind, int32_t payload) {
  return scope.leaves[kind][payload];
}

// The forms done at an argument's site compute their value first, with no
// effect, and give up (false) on a division by zero: the node's handler then
// runs it and goes back to the step loop, which reports it.
[[gnu::always_inline]] inline bool site_math(int32_t op, int32_t a, int32_t b, int32_t& value) {
  switch (op) {
    case MATH_ADD: value = wrap_add(a, b); return true;
    case MATH_SUBTRACT: value = wrap_sub(a, b); return true;
    case MATH_MULTIPLY: value = wrap_mul(a, b); return true;
    case MATH_EQUAL: value = a == b; return true;
    case MATH_NOTEQUAL: value = a != b; return true;
    case MATH_LESS: value = a < b; return true;
    case MATH_GREATER: value = a > b; return true;
    case MATH_LESSEQUAL: value = a <= b; return true;
    case MATH_GREATEREQUAL: value = a >= b; return true;
    case MATH_XOR: value = a ^ b; return true;
    case MATH_OR: value = a | b; return true;
    case MATH_AND: value = a & b; return true;
    case MATH_MOD:
      if (b == 0) return false;
      value = b == -1 ? 0 : a % b;
      return true;
    case MATH_DIVIDE:
      if (b == 0) return false;
      value = b == -1 ? wrap_sub(0, a) : a / b;
      return true;
    default: return false;
  }
}

[[gnu::always_inline]] inline int32_t operand_leaf(const Scope& scope, uint64_t operand) {
  return leaf_value(scope, operand_kind(operand), operand_payload(operand));
}

// Math of two leaves; a, b are its arguments.
[[gnu::always_inline]] inline bool leaf_math(const Scope& scope, int32_t at, int32_t op, int32_t& a, int32_t& b,
                                             int32_t& value) {
  a = operand_leaf(scope, scope.operands[at + SCRIPT_NODE_HEADER]);
  b = operand_leaf(scope, scope.operands[at + SCRIPT_NODE_HEADER + 1]);
  return site_math(op, a, b, value);
}

// A leaf's or leaf math's value.
[[gnu::always_inline]] inline bool leaf_or_math(const Scope& scope, uint64_t operand, int32_t& value) {
  const uint32_t kind = operand_kind(operand);
  if (operand_form(kind) < OPERAND_LEAF_MATH) {
    value = operand_leaf(scope, operand);
    return true;
  }
  int32_t a, b;
  return leaf_math(scope, operand_payload(operand), static_cast<int32_t>(operand_form(kind) - OPERAND_LEAF_MATH), a,
                   b, value);
}

// Math of leaves and leaf math.
[[gnu::always_inline]] inline bool shallow_math(const Scope& scope, int32_t at, int32_t op, int32_t& a, int32_t& b,
                                                int32_t& value) {
  return leaf_or_math(scope, scope.operands[at + SCRIPT_NODE_HEADER], a) &&
         leaf_or_math(scope, scope.operands[at + SCRIPT_NODE_HEADER + 1], b) && site_math(op, a, b, value);
}

// A form done at the argument's site, with what the node-by-node evaluation
// leaves in cmdargs and cmdresult; false when its handler must run it.
[[gnu::always_inline]] inline bool site_form(const Scope& scope, uint32_t kind, int32_t at, int32_t& value) {
  const uint32_t form = operand_form(kind);
  int32_t a, b;
  if (form < OPERAND_SHALLOW_MATH) {
    if (!leaf_math(scope, at, static_cast<int32_t>(form - OPERAND_LEAF_MATH), a, b, value)) return false;
  } else if (form < OPERAND_LEAF_SET) {
    if (!shallow_math(scope, at, static_cast<int32_t>(form - OPERAND_SHALLOW_MATH), a, b, value)) return false;
  } else {
    const uint64_t valueoperand = scope.operands[at + SCRIPT_NODE_HEADER + 1];
    const uint32_t valueform = operand_form(operand_kind(valueoperand));
    const int32_t valueat = operand_payload(valueoperand);
    int32_t c, d;
    if (valueform < OPERAND_LEAF_MATH) {
      b = operand_leaf(scope, valueoperand);
      cmdresult = 0;  // what the node's descent left
    } else if (valueform < OPERAND_SHALLOW_MATH) {
      if (!leaf_math(scope, valueat, static_cast<int32_t>(valueform - OPERAND_LEAF_MATH), c, d, b)) return false;
      cmdresult = b;
    } else {
      if (!shallow_math(scope, valueat, static_cast<int32_t>(valueform - OPERAND_SHALLOW_MATH), c, d, b)) return false;
      cmdresult = b;
    }
    a = operand_reference(kind);
    int32_t* variable = a >= 0 ? &global[a] : &scriptheap[scope.heapbase + ~a];
    cmdargs[0] = a;
    cmdargs[1] = b;
    if (form == OPERAND_LEAF_SET) {
      *variable = b;
      cmdresult = b;
    } else if (form == OPERAND_LEAF_SET + 1) {
      *variable = wrap_add(*variable, b);
    } else {
      *variable = wrap_sub(*variable, b);
    }
    value = cmdresult;
    return true;
  }
  cmdargs[0] = a;
  cmdargs[1] = b;
  cmdresult = value;
  return true;
}

// An argument's value from its operand word.
[[gnu::always_inline]] inline int32_t arg(const Scope& scope, int32_t site) {
  const uint64_t operand = scope.operands[site];
  const uint32_t kind = operand_kind(operand);
  const int32_t payload = operand_payload(operand);
  if (kind < OPERAND_REFUSED) return leaf_value(scope, kind, payload);
  const uint32_t form = operand_form(kind);
  if (form >= OPERAND_LEAF_MATH) {
    const uint32_t cost = operand_cost(kind);
    int32_t value;
    if (run.nodes > cost && site_form(scope, kind, payload, value)) [[likely]] {
      run.nodes -= cost;
      return value;
    }
  }
  if (kind == OPERAND_REFUSED || !spend()) [[unlikely]] {
    begin_handback(SS_DOARG);
    return 0;
  }
  return HANDLERS[scope.operations[payload]](scope, payload);
}

#define CATCH(AT, ARGN, VALUES, COUNT, VALUE, LEVEL)                                         \
  if (run.signal != SIG_NONE) [[unlikely]] {                                                 \
    if (catch_signal(scope, AT, ARGN, VALUES, COUNT, VALUE, LEVEL) == CATCH_RETURN) return caught; \
  }

// Math of two arguments ------------------------------------------------------

[[gnu::always_inline]] inline bool args2(const Scope& scope, int32_t at, int32_t& a, int32_t& b) {
  cmdresult = 0;
  a = arg(scope, at + SCRIPT_NODE_HEADER);
  if (run.signal != SIG_NONE) [[unlikely]] {
    catch_signal(scope, at, 0, nullptr, 0, a, LEVEL_PLAIN);
    if (run.signal != SIG_NONE) return false;
  }
  b = arg(scope, at + SCRIPT_NODE_HEADER + 1);
  if (run.signal != SIG_NONE) [[unlikely]] {
    catch_signal(scope, at, 1, &a, 1, b, LEVEL_PLAIN);
    if (run.signal != SIG_NONE) return false;
  }
  return true;
}

#define MATH2_HANDLER(NAME, OP)                      \
  int32_t NAME(const Scope& scope, int32_t at) {     \
    int32_t a, b;                                    \
    if (!args2(scope, at, a, b)) return caught;      \
    cmdargs[0] = a;                                  \
    cmdargs[1] = b;                                  \
    return apply_math2(OP, a, b);                          \
  }
MATH2_HANDLER(run_add, MATH_ADD)
MATH2_HANDLER(run_subtract, MATH_SUBTRACT)
MATH2_HANDLER(run_multiply, MATH_MULTIPLY)
MATH2_HANDLER(run_equal, MATH_EQUAL)
MATH2_HANDLER(run_notequal, MATH_NOTEQUAL)
MATH2_HANDLER(run_less, MATH_LESS)
MATH2_HANDLER(run_greater, MATH_GREATER)
MATH2_HANDLER(run_lessequal, MATH_LESSEQUAL)
MATH2_HANDLER(run_greaterequal, MATH_GREATEREQUAL)
MATH2_HANDLER(run_xor, MATH_XOR)
MATH2_HANDLER(run_or, MATH_OR)
MATH2_HANDLER(run_and, MATH_AND)
#undef MATH2_HANDLER

int32_t run_divide(const Scope& scope, int32_t at) {
  int32_t a, b;
  if (!args2(scope, at, a, b)) return caught;
  if (b == 0) [[unlikely]] {
    const int32_t values[2] = {a, b};
    return hand_back_before(at, values, 2);
  }
  cmdargs[0] = a;
  cmdargs[1] = b;
  return apply_math2(scope.code[at + 1], a, b);
}

// setvar, inc and dec of a variable the script may use; any other reference
// goes back to the step loop, which reports it.
[[gnu::always_inline]] inline int32_t* variable_of(const Scope& scope, int32_t reference) {
  if (reference >= 0) return reference <= SCRIPT_LAST_GLOBAL ? &global[reference] : nullptr;
  return ~reference < scope.locals ? &scriptheap[scope.heapbase + ~reference] : nullptr;
}

#define VARIABLE_HANDLER(NAME, CHANGE)                 \
  int32_t NAME(const Scope& scope, int32_t at) {       \
    int32_t a, b;                                      \
    if (!args2(scope, at, a, b)) return caught;        \
    int32_t* variable = variable_of(scope, a);         \
    if (!variable) [[unlikely]] {                      \
      const int32_t values[2] = {a, b};                \
      return hand_back_before(at, values, 2);          \
    }                                                  \
    cmdargs[0] = a;                                    \
    cmdargs[1] = b;                                    \
    CHANGE;                                            \
    return cmdresult;                                  \
  }
VARIABLE_HANDLER(run_setvar, cmdresult = *variable = b)
VARIABLE_HANDLER(run_inc, *variable = wrap_add(*variable, b))
VARIABLE_HANDLER(run_dec, *variable = wrap_sub(*variable, b))
#undef VARIABLE_HANDLER

// Math of any other argument count, and the operators of two arguments not
// done above (random, exponent, not, &&, ||, ^^): the arguments go through
// cmdargs, whose entries past the node's count keep what they held.
int32_t run_math(const Scope& scope, int32_t at) {
  const int32_t op = scope.code[at + 1];
  const int32_t argc = scope.code[at + 2];
  cmdresult = 0;
  int32_t values[SCRIPT_NODE_MAX_ARGS];
  for (int32_t i = 0; i < argc; ++i) {
    if (i > 0 && op == MATH_AND_LOGICAL && values[i - 1] == 0) return cmdresult = 0;
    if (i > 0 && op == MATH_OR_LOGICAL && values[i - 1] != 0) return cmdresult = 1;
    values[i] = arg(scope, at + SCRIPT_NODE_HEADER + i);
    CATCH(at, i, values, i, values[i], LEVEL_PLAIN)
  }
  const int32_t a = argc >= 1 ? values[0] : cmdargs[0];
  const int32_t b = argc >= 2 ? values[1] : cmdargs[1];
  const bool divides = op == MATH_MOD || op == MATH_DIVIDE;
  const bool changes = op == MATH_SETVAR || op == MATH_INC || op == MATH_DEC;
  if ((divides && b == 0) || (changes && !variable_of(scope, a))) [[unlikely]]
    return hand_back_before(at, values, argc);
  std::copy(values, values + argc, cmdargs);
  eval_math_op(op);
  return cmdresult;
}

// Flat loops -------------------------------------------------------------------
//
// A while or for loop whose condition and body hold only math that cannot
// fail (a division only by a number other than 0), variable changes, blocks
// and ifs is compiled once more, into a flat array of instructions over
// registers; it runs there one whole iteration at a time, as long as the
// budget surely holds a whole iteration. Nothing in such an iteration can
// hand back, so between iterations the instance stands exactly where the
// loop's handler would have it, and the handler goes on from there (the
// last iterations of a budget, for one). cmdargs and cmdresult are carried
// as the nodes would leave them and written when the flat run ends.

enum FlatOp : int32_t {
  F_MATH,      // c = a mop b
  F_SET,       // the variable (ka: global or local, a) = b; flag: b is a leaf
  F_INC,
  F_DEC,
  F_MOV,       // c = a
  F_MOVRES,    // c = what cmdresult holds
  F_JZ,        // an if: to c when a is 0
  F_JMP,       // to c
  F_BLOCKEND,  // a block (or an if without branches) ends: cmdresult 0
  F_RES0,      // an if with branches ends: cmdresult 0
  F_EXITZ,     // a while's condition: the loop ends when a is 0
  F_LOOP,      // a while's iteration ends
  F_FORTEST,   // a for's variable against its end
  F_FORSTEP,   // a for's iteration ends: the variable steps
  F_BREAK,     // a break that ends the loop
  F_CONTINUE,  // a continue of the loop: to its iteration's end (c)
  F_UNLESS,    // a switch's case: to c unless a and b are equal
  // Only in a whole script's program:
  F_RETURN,      // the return value is a
  F_EXITRETURN,  // the return value is a, and the script ends
  F_EXIT,        // the script ends
  F_CALL,        // a script call, its record at c in the program's call records
  F_END,         // the script's last statement is done (or a loop's own program's loop)
  F_SPEND,       // a loop's own node, spent as it starts
  F_STORE,       // a for's variable (a) takes its start (b)
  // A whole program's loops keep a record (c) like a call's: F_EXITZ and
  // F_FORTEST leave to the loop's end, F_LOOP and F_FORSTEP end a pass.
};

// Value kinds of the flat operands: the leaves' kinds, then registers; RES
// stands (only while compiling) for the value a node leaves in cmdresult,
// ZERO (only in what a call site keeps) for 0.
constexpr int32_t FLAT_REGISTER = 3, FLAT_RES = 4, FLAT_ZERO = 5;
constexpr int32_t FLAT_REGISTERS = 64;
constexpr int32_t FLAT_INSTRUCTIONS_MOST = 512;
// A program's header: its loop's node, its length in words, and the budget
// an iteration needs to be run flat.
constexpr int32_t FLAT_HEADER = 3;
constexpr int32_t FLAT_WORDS = 4;  // per instruction: op word, a, b, c

// A whole program's record of a call site or a loop's pass end (in its call
// records): the node, its argument count (a loop: the values it holds), the
// nodes around it that the program counts after it, and the budget the rest
// needs after it (a loop: its next pass up to its first call or pass end);
// then per argument or value its kind and index, and the levels around it.
// A call's record also remembers the cache slot of the script it calls when
// that script runs in the same program (-1 when it does not), with the
// cache's generation it holds for; a loop's, where the loop ends and where
// its passes start.
enum WholeCall : int32_t { WC_AT, WC_ARGC, WC_OWED, WC_REST, WC_CALLEE, WC_GENERATION, WC_ARGS };
constexpr int32_t WHOLE_LOOP_END = WC_CALLEE, WHOLE_LOOP_TOP = WC_GENERATION;

struct FlatValue {
  int32_t kind;
  int32_t index;
};

struct FlatCompiler {
  explicit FlatCompiler(const ScriptCacheEntry& compiled) : entry(compiled) {}
  const ScriptCacheEntry& entry;
  std::vector<int32_t> words;
  int32_t registers = 0;
  bool ok = true;
  // While the body runs: the do blocks around the node being compiled (the
  // body's own do first), and the continues to send to the iteration's end.
  bool inbody = false;
  int32_t dos = 0;
  // The nodes around the one being compiled whose node is counted by an
  // instruction after it: a break or continue counts them itself.
  int32_t uncounted = 0;
  std::vector<int32_t> continues;
  int32_t nesting = 0;  // nodes being compiled inside one another
  // Compiling a whole script: calls, return, exitreturn and exit are taken.
  // Around each node the levels that hold values while it runs (innermost
  // last), which a call site records for handing back from inside the call;
  // and the call records (see WholeCall).
  bool whole = false;
  // A loop's own program, entered by its handler at the top of a pass:
  // nothing in it may leave the script.
  bool loopentry = false;
  // The loop being compiled in a whole program: where the nodes counted
  // after its body begin, and its breaks to send to its end.
  int32_t loopbase = 0;
  std::vector<int32_t> breaks;
  struct Around {
    int32_t at;
    int32_t argn;
    std::vector<FlatValue> values;
  };
  std::vector<Around> around;
  std::vector<int32_t> calls;

  int32_t here() const { return static_cast<int32_t>(words.size()) / FLAT_WORDS; }
  int32_t emit(int32_t op, int32_t mop, FlatValue a, FlatValue b, int32_t c, int32_t flag = 0) {
    if (here() >= FLAT_INSTRUCTIONS_MOST) ok = false;
    const int32_t at = here();
    words.push_back(op | (mop << 8) | (a.kind << 16) | (b.kind << 20) | (flag << 24));
    words.push_back(a.index);
    words.push_back(b.index);
    words.push_back(c);
    return at;
  }
  int32_t new_register() {
    if (registers >= FLAT_REGISTERS) ok = false;
    return registers < FLAT_REGISTERS ? registers++ : 0;
  }
  // A value that later instructions do not change.
  FlatValue held(FlatValue value) {
    if (value.kind == FLAT_REGISTER || value.kind == OPERAND_NUMBER) return value;
    const int32_t r = new_register();
    emit(value.kind == FLAT_RES ? F_MOVRES : F_MOV, 0, value, {0, 0}, r);
    return {FLAT_REGISTER, r};
  }
  FlatValue readable(FlatValue value) { return value.kind == FLAT_RES ? held(value) : value; }

  // The argument of a site (its operand word); cost is the most nodes it spends.
  FlatValue operand(uint64_t word, int32_t& cost) {
    const uint32_t kind = operand_kind(word);
    cost = 0;
    if (kind < OPERAND_REFUSED) return {static_cast<int32_t>(kind), operand_payload(word)};
    // A script's words may make nodes reach one another again: no deeper
    // than the tallest subtree the fast form takes.
    if (kind == OPERAND_REFUSED || !ok || nesting >= HEIGHT_MOST) {
      ok = false;
      return {0, 0};
    }
    nesting += 1;
    const FlatValue value = node(operand_payload(word), cost);
    nesting -= 1;
    return value;
  }
  uint64_t site(int32_t at, int32_t i) const { return entry.operands[static_cast<size_t>(at) + SCRIPT_NODE_HEADER + i]; }
  static bool is_leaf(uint64_t word) { return operand_kind(word) < OPERAND_REFUSED; }

  FlatValue node(int32_t at, int32_t& cost) {
    const int32_t* code = entry.code.data();
    const uint8_t handler = entry.operations[static_cast<size_t>(at)];
    if (handler <= H_DIVIDE) {
      if (handler == H_DIVIDE) {
        const uint64_t divisor = site(at, 1);
        if (operand_kind(divisor) != OPERAND_NUMBER || code[operand_payload(divisor) + 1] == 0) {
          ok = false;
          return {0, 0};
        }
      }
      int32_t ca = 0, cb = 0;
      uncounted += 1;
      enter(at, 0, {});
      FlatValue a = readable(operand(site(at, 0), ca));
      // The second argument may change the variable the first names.
      if (!pure(site(at, 1))) a = held(a);
      move_on(at, 1, {a});
      const FlatValue b = readable(operand(site(at, 1), cb));
      leave();
      uncounted -= 1;
      const int32_t r = new_register();
      emit(F_MATH, code[at + 1], a, b, r);
      cost = ca + cb + 1;
      return {FLAT_REGISTER, r};
    }
    if (handler == H_SETVAR || handler == H_INC || handler == H_DEC) {
      const uint64_t name = site(at, 0);
      if (operand_kind(name) != OPERAND_NUMBER || !reference_ok(code[operand_payload(name) + 1], entry.locals)) {
        ok = false;
        return {0, 0};
      }
      const int32_t reference = code[operand_payload(name) + 1];
      int32_t cb = 0;
      const bool leaf = is_leaf(site(at, 1));
      uncounted += 1;
      enter(at, 1, {{OPERAND_NUMBER, operand_payload(name)}});
      const FlatValue b = readable(operand(site(at, 1), cb));
      leave();
      uncounted -= 1;
      const FlatValue variable = reference >= 0 ? FlatValue{OPERAND_GLOBAL, reference} : FlatValue{OPERAND_LOCAL, ~reference};
      emit(F_SET + (handler - H_SETVAR), 0, variable, b, reference, leaf ? 1 : 0);
      cost = cb + 1;
      return {FLAT_RES, 0};
    }
    if (handler == H_BLOCK) {
      const int32_t argc = code[at + 2];
      const int32_t isdo = code[at + 1] == FLOW_DO ? 1 : 0;
      cost = 1;
      dos += isdo;
      uncounted += 1;
      statements(at, argc, cost);
      uncounted -= 1;
      dos -= isdo;
      emit(F_BLOCKEND, 0, {0, 0}, {0, 0}, 0);
      return {FLAT_RES, 0};
    }
    if (handler == H_BREAK) {
      // Only one that leaves the do blocks up to the loop's body, given by a
      // number: the loop takes it at once.
      const uint64_t levels = site(at, 0);
      if (!inbody || operand_kind(levels) != OPERAND_NUMBER || code[operand_payload(levels) + 1] != dos) {
        ok = false;
        return {0, 0};
      }
      cost = 1;
      const int32_t counts = 1 + uncounted - loopbase;
      if (counts > 0xFF) ok = false;
      if (code[at + 1] == FLOW_BREAK) {
        breaks.push_back(emit(F_BREAK, counts, {0, 0}, {0, 0}, 0));
      } else {
        continues.push_back(emit(F_CONTINUE, counts, {0, 0}, {0, 0}, 0));
      }
      return {FLAT_RES, 0};
    }
    if (handler == H_IF) {
      const int32_t argc = code[at + 2];
      cost = 1;
      if (argc == 0) {
        emit(F_BLOCKEND, 0, {0, 0}, {0, 0}, 0);
        return {FLAT_RES, 0};
      }
      int32_t cc = 0;
      uncounted += 1;
      enter(at, 0, {});
      FlatValue condition = readable(operand(site(at, 0), cc));
      leave();
      uncounted -= 1;
      cost += cc;
      if (argc == 1) {
        emit(F_BLOCKEND, 0, {0, 0}, {0, 0}, 0);
        return {FLAT_RES, 0};
      }
      // A call in a branch hands back the condition as it was.
      if (whole && (has_call(site(at, 1)) || (argc == 3 && has_call(site(at, 2))))) condition = held(condition);
      const int32_t jump = emit(F_JZ, 0, condition, {0, 0}, 0);
      int32_t cthen = 0, celse = 0;
      enter(at, 1, {condition});
      operand(site(at, 1), cthen);
      leave();
      if (argc == 3) {
        const int32_t skip = emit(F_JMP, 0, {0, 0}, {0, 0}, 0);
        patch(jump, here());
        enter(at, 2, {condition, {FLAT_ZERO, 0}});
        operand(site(at, 2), celse);
        leave();
        patch(skip, here());
      } else {
        patch(jump, here());
      }
      emit(F_RES0, 0, {0, 0}, {0, 0}, 0);
      cost += std::max(cthen, celse);
      return {FLAT_RES, 0};
    }
    if (handler == H_SWITCH && !(whole && has_call(OPERAND_NODE + uint32_t{H_SWITCH}, at)))
      return flat_switch(at, cost);
    if (whole && loopentry && (handler == H_EXIT || handler == H_EXITRETURN)) {
      ok = false;
      return {0, 0};
    }
    if (whole && (handler == H_RETURN || handler == H_EXITRETURN)) {
      int32_t ca = 0;
      uncounted += 1;
      enter(at, 0, {});
      const FlatValue value = readable(operand(site(at, 0), ca));
      leave();
      uncounted -= 1;
      // The node's own reset of cmdresult stands after a leaf.
      const int32_t leaf = is_leaf(site(at, 0)) ? 1 : 0;
      cost = ca + 1;
      if (handler == H_RETURN) {
        emit(F_RETURN, 0, value, {0, 0}, 0, leaf);
      } else {
        // The nodes around it are left unfinished: it counts them itself.
        if (1 + uncounted > 0xFF) ok = false;
        emit(F_EXITRETURN, 1 + uncounted, value, {0, 0}, 0, leaf);
      }
      return {FLAT_RES, 0};
    }
    if (whole && (handler == H_WHILE || handler == H_FOR)) return whole_loop(at, false);
    if (whole && handler == H_EXIT) {
      if (1 + uncounted > 0xFF) ok = false;
      emit(F_EXIT, 1 + uncounted, {0, 0}, {0, 0}, 0);
      cost = 1;
      return {FLAT_RES, 0};
    }
    if (whole && handler == H_CALL) return call(at, cost);
    ok = false;
    return {0, 0};
  }

  // The levels around the node being compiled.
  void enter(int32_t at, int32_t argn, std::vector<FlatValue> values) {
    if (whole) around.push_back({at, argn, std::move(values)});
  }
  void move_on(int32_t at, int32_t argn, std::vector<FlatValue> values) {
    if (whole) around.back() = {at, argn, std::move(values)};
  }
  void leave() {
    if (whole) around.pop_back();
  }

  // Whether the argument a site's operand word gives is math that changes
  // nothing (a leaf, math of leaves done at its site, or math of such).
  bool pure(uint64_t word, int32_t depth = 0) const {
    const uint32_t kind = operand_kind(word);
    if (kind < OPERAND_REFUSED) return true;
    const uint32_t form = operand_form(kind);
    if (form >= OPERAND_LEAF_MATH && form < OPERAND_LEAF_SET) return true;
    if (kind > OPERAND_NODE + uint32_t{H_DIVIDE} || kind < OPERAND_NODE || depth >= HEIGHT_MOST) return false;
    const int32_t at = operand_payload(word);
    return pure(site(at, 0), depth + 1) && pure(site(at, 1), depth + 1);
  }

  // Whether the argument a site's operand word gives runs a script call.
  bool has_call(uint32_t kind, int32_t at) const {
    if (kind == OPERAND_NODE + uint32_t{H_CALL}) return true;
    if (kind < OPERAND_NODE || kind >= OPERAND_NODE + uint32_t{H_COUNT}) return false;  // a leaf or a form done at its site
    const int32_t argc = entry.code[static_cast<size_t>(at) + 2];
    for (int32_t i = 0; i < argc; ++i)
      if (has_call(site(at, i))) return true;
    return false;
  }
  bool has_call(uint64_t word) const { return has_call(operand_kind(word), operand_payload(word)); }

  // A block's statements (in a whole script each one's value is kept while
  // a later one runs a call).
  void statements(int32_t at, int32_t argc, int32_t& cost) {
    std::vector<FlatValue> values;
    for (int32_t i = 0; i < argc && ok; ++i) {
      int32_t c = 0;
      enter(at, i, values);
      const FlatValue value = operand(site(at, i), c);
      leave();
      cost += c;
      if (!whole) continue;
      bool later = false;
      for (int32_t j = i + 1; j < argc && !later; ++j) later = has_call(site(at, j));
      values.push_back(later ? statement_value(site(at, i), value) : FlatValue{FLAT_ZERO, 0});
    }
  }

  // A script call: its arguments, then the call with its record: the call
  // node, its argument count, the nodes around it counted after it, the
  // budget the rest of the script needs after it (filled in at the end),
  // each argument's value, and the levels around it, innermost first, each
  // with its node, argument and values.
  FlatValue call(int32_t at, int32_t& cost) {
    const int32_t argc = entry.code[static_cast<size_t>(at) + 2];
    // The node's own reset of cmdresult stands when every argument is a leaf
    // (an argument that is not sets cmdresult): the call does it.
    bool allleaves = true;
    for (int32_t i = 0; i < argc; ++i) allleaves = allleaves && is_leaf(site(at, i));
    std::vector<FlatValue> values;
    cost = 1;
    uncounted += 1;
    for (int32_t i = 0; i < argc && ok; ++i) {
      int32_t c = 0;
      enter(at, i, values);
      FlatValue value = readable(operand(site(at, i), c));
      leave();
      cost += c;
      // A later argument that is not a leaf may change what a leaf names.
      bool leaves = true;
      for (int32_t j = i + 1; j < argc; ++j) leaves = leaves && is_leaf(site(at, j));
      values.push_back(leaves ? value : held(value));
    }
    uncounted -= 1;
    const int32_t r = new_register();
    emit(F_CALL, 0, {0, 0}, {0, level_record(at, values)}, r, allleaves ? 1 : 0);
    return {FLAT_REGISTER, r};
  }

  // A switch: its value, then the arguments it evaluates while it searches
  // (the first, then each one not a flow node, and the last), each of them
  // but the last followed on a match by the first flow node after it.
  FlatValue flat_switch(int32_t at, int32_t& cost) {
    const int32_t* code = entry.code.data();
    const int32_t argc = code[at + 2];
    auto isflow = [&](int32_t argn) { return code[code[at + SCRIPT_NODE_HEADER + argn]] == NODE_FLOW; };
    uncounted += 1;
    // A break or continue in the value leaves the switch where it does not hold its values yet.
    const bool wasinbody = inbody;
    inbody = false;
    int32_t cv = 0;
    const FlatValue value = held(readable(operand(site(at, 0), cv)));
    inbody = wasinbody;
    int32_t most = 0, searched = 0;
    std::vector<int32_t> ends;
    for (int32_t p = 1; p < argc && ok;) {
      int32_t cp = 0, cj = 0;
      const FlatValue last = readable(operand(site(at, p), cp));
      searched += cp;
      if (p + 1 >= argc) {
        most = std::max(most, searched);
        break;
      }
      const int32_t unless = emit(F_UNLESS, 0, value, last, 0);
      int32_t j = p + 1;
      while (j < argc && !isflow(j)) ++j;
      if (j < argc) operand(site(at, j), cj);
      most = std::max(most, searched + cj);
      ends.push_back(emit(F_JMP, 0, {0, 0}, {0, 0}, 0));
      patch(unless, here());
      p += 1;
      while (p < argc && isflow(p) && p != argc - 1) ++p;
      if (p >= argc) most = std::max(most, searched);
    }
    uncounted -= 1;
    for (const int32_t jump : ends) patch(jump, here());
    emit(F_BLOCKEND, 0, {0, 0}, {0, 0}, 0);
    cost = 1 + cv + most;
    return {FLAT_RES, 0};
  }
  // A loop's body: a break or continue in it reaches the loop when its body
  // is a do block.
  FlatValue body(uint64_t word, int32_t& cost) {
    const bool isdo = operand_kind(word) == OPERAND_NODE + uint32_t{H_BLOCK} &&
                      entry.code[static_cast<size_t>(operand_payload(word)) + 1] == FLOW_DO;
    inbody = isdo;
    const FlatValue value = operand(word, cost);
    inbody = false;
    return value;
  }

  // The value a statement gives its level while a later argument runs.
  FlatValue statement_value(uint64_t word, FlatValue value) {
    const uint32_t kind = operand_kind(word);
    const bool zero = kind == OPERAND_NODE + uint32_t{H_IF} || kind == OPERAND_NODE + uint32_t{H_BLOCK} ||
                      kind == OPERAND_NODE + uint32_t{H_SWITCH};
    return zero ? FlatValue{FLAT_ZERO, 0} : held(readable(value));
  }

  // A record of the level a hand-back leaves at: its node, its values, the
  // nodes counted after it, and the levels around it, innermost first.
  int32_t level_record(int32_t at, const std::vector<FlatValue>& values) {
    const int32_t record = static_cast<int32_t>(calls.size());
    calls.insert(calls.end(), {at, static_cast<int32_t>(values.size()), uncounted, 0, -1, -1});
    for (const FlatValue& value : values) calls.insert(calls.end(), {value.kind, value.index});
    calls.push_back(static_cast<int32_t>(around.size()));
    for (auto level = around.rbegin(); level != around.rend(); ++level) {
      calls.insert(calls.end(), {level->at, level->argn, static_cast<int32_t>(level->values.size())});
      for (const FlatValue& value : level->values) calls.insert(calls.end(), {value.kind, value.index});
    }
    return record;
  }

  // A while or for in a whole program, or (entered) the loop of a loop's own
  // program, which its handler enters at the top of a pass with a for's
  // start, end and step in registers 0..2. At the end of each pass the
  // budget must hold the next one up to its first call or pass end, or the
  // loop hands back there as its handler would.
  FlatValue whole_loop(int32_t at, bool entered) {
    const int32_t* code = entry.code.data();
    const bool isfor = entry.operations[static_cast<size_t>(at)] == H_FOR;
    if (!entered) emit(F_SPEND, 1, {0, 0}, {0, 0}, 0);
    const bool wasinbody = inbody;
    const int32_t wasdos = dos, wasbase = loopbase;
    std::vector<int32_t> wascontinues = std::move(continues), wasbreaks = std::move(breaks);
    continues.clear();
    breaks.clear();
    inbody = false;
    std::vector<FlatValue> values;
    FlatValue variable{0, 0};
    int32_t test = 0;
    if (isfor) {
      const int32_t name = code[at + SCRIPT_NODE_HEADER];
      const int32_t reference = code[name + 1];  // one the script may use (the handler's check)
      variable = reference >= 0 ? FlatValue{OPERAND_GLOBAL, reference} : FlatValue{OPERAND_LOCAL, ~reference};
      values.push_back({OPERAND_NUMBER, name});
      for (int32_t i = 1; i <= 3 && ok; ++i) {
        if (entered) {
          values.push_back({FLAT_REGISTER, new_register()});
          continue;
        }
        int32_t c = 0;
        enter(at, i, values);
        const FlatValue value = held(readable(operand(site(at, i), c)));
        leave();
        values.push_back(value);
        if (i == 1) emit(F_STORE, 0, variable, value, 0);
      }
    }
    const int32_t top = here();
    if (isfor) {
      test = emit(F_FORTEST, 0, variable, values.size() > 2 ? values[2] : FlatValue{0, 0}, 0);
    } else {
      int32_t c = 0;
      enter(at, 0, {});
      const FlatValue condition = held(readable(operand(site(at, 0), c)));
      leave();
      values.push_back(condition);
      test = emit(F_EXITZ, 0, condition, {0, 0}, 0);
    }
    const int32_t bodyat = isfor ? 4 : 1;
    int32_t cb = 0;
    dos = 0;
    loopbase = uncounted;
    enter(at, bodyat, values);
    const FlatValue value = body(site(at, bodyat), cb);
    leave();
    values.push_back(statement_value(site(at, bodyat), value));
    const int32_t record = level_record(at, values);
    const int32_t pass = emit(isfor ? F_FORSTEP : F_LOOP, 0, variable, isfor ? values[3] : FlatValue{0, 0}, record);
    for (const int32_t instruction : continues) patch(instruction, pass);
    const int32_t end = here();
    for (const int32_t instruction : breaks) patch(instruction, end);
    patch(test, record);
    if (ok) {
      calls[static_cast<size_t>(record) + WHOLE_LOOP_END] = end;
      calls[static_cast<size_t>(record) + WHOLE_LOOP_TOP] = top;
    }
    inbody = wasinbody;
    dos = wasdos;
    loopbase = wasbase;
    continues = std::move(wascontinues);
    breaks = std::move(wasbreaks);
    return {FLAT_RES, 0};
  }
  void end_iteration(int32_t op) {
    const int32_t end = emit(op, 0, {0, 0}, {0, 0}, 0);
    for (const int32_t instruction : continues) patch(instruction, end);
  }
  void patch(int32_t instruction, int32_t target) {
    if (ok) words[static_cast<size_t>(instruction) * FLAT_WORDS + 3] = target;
  }
};

// Compiles the loop at `at` (a taken while or for); the program's words
// after its header, empty when the loop is not flat. need is the budget an
// iteration needs.
std::vector<int32_t> compile_flat_loop(const ScriptCacheEntry& entry, int32_t at, int32_t& need) {
  FlatCompiler compiler(entry);
  const uint8_t handler = entry.operations[static_cast<size_t>(at)];
  int32_t most = 1;  // the loop's own node per iteration
  if (handler == H_WHILE) {
    int32_t cc = 0, cb = 0;
    const FlatValue condition = compiler.readable(compiler.operand(compiler.site(at, 0), cc));
    compiler.emit(F_EXITZ, 0, condition, {0, 0}, 0);
    compiler.body(compiler.site(at, 1), cb);
    compiler.end_iteration(F_LOOP);
    most += cc + cb;
  } else {
    int32_t cb = 0;
    compiler.emit(F_FORTEST, 0, {0, 0}, {0, 0}, 0);
    compiler.body(compiler.site(at, 4), cb);
    compiler.end_iteration(F_FORSTEP);
    most += cb;
  }
  need = most + 1;
  if (!compiler.ok) compiler.words.clear();
  return std::move(compiler.words);
}

// A whole script's record of a call site (in entry.wholecalls): the call
// node, its argument count, the nodes around it that the program counts
// after the call, and the budget the rest of the script needs after it;
// then per argument its value's kind and index, and the levels around it.


// Compiles a whole script whose root is a block; its program (empty when it
// is not taken), with its call records in `calls` and in `need` the budget
// a call needs to run it: the most nodes it counts on any way from its
// start to its end, not counting the scripts it calls.
// More nodes than a program of FLAT_INSTRUCTIONS_MOST instructions holds.
constexpr int32_t WHOLE_NODES_MOST = 2 * FLAT_INSTRUCTIONS_MOST;

// Whether every node below the site's operand word is of a kind a whole
// script's program may take (looked at before compiling, which allocates),
// within `nodes` nodes and HEIGHT_MOST levels: nodes may share arguments,
// and a script's words may make them reach one another again.
bool whole_kinds(const ScriptCacheEntry& entry, uint64_t word, int32_t& nodes, int32_t depth = 0) {
  const uint32_t kind = operand_kind(word);
  if (kind < OPERAND_REFUSED || kind >= OPERAND_LEAF_MATH) return true;  // a leaf or a form done at its site
  const uint32_t handler = kind - OPERAND_NODE;
  if (kind < OPERAND_NODE || handler == H_MATH || handler == H_COMMAND || handler >= H_COUNT)
    return false;
  if (--nodes < 0 || depth >= HEIGHT_MOST) return false;
  const int32_t at = operand_payload(word);
  const int32_t argc = entry.code[static_cast<size_t>(at) + 2];
  for (int32_t i = 0; i < argc; ++i)
    if (!whole_kinds(entry, entry.operands[static_cast<size_t>(at) + SCRIPT_NODE_HEADER + i], nodes, depth + 1))
      return false;
  return true;
}

// The compiled words of a whole program (empty when it is not taken), with
// its records in `calls` and in `need` the budget it needs to start: the
// most nodes it counts on any way from its start to its first pass end or
// its end, not counting the scripts it calls. Each record gets the budget
// the program needs after its call or pass end.
std::vector<int32_t> finish_whole(FlatCompiler& compiler, std::vector<int32_t>& calls, int32_t& need) {
  compiler.emit(F_END, 0, {0, 0}, {0, 0}, 0);
  if (!compiler.ok) return {};
  std::vector<int32_t>& words = compiler.words;
  std::vector<int32_t>& records = compiler.calls;
  const int32_t count = static_cast<int32_t>(words.size()) / FLAT_WORDS;
  // Jumps go forward but for a pass end's to its loop's top, where the
  // counting stops.
  std::vector<int32_t> rest(static_cast<size_t>(count) + 1, 0);
  for (int32_t i = count - 1; i >= 0; --i) {
    const int32_t* in = words.data() + static_cast<size_t>(i) * FLAT_WORDS;
    const int32_t op = in[0] & 0xFF, mop = (in[0] >> 8) & 0xFF;
    const size_t next = static_cast<size_t>(i) + 1;
    int32_t own = 0, after = rest[next];
    switch (op) {
      case F_MATH: case F_SET: case F_INC: case F_DEC: case F_JZ: case F_BLOCKEND: case F_RETURN: case F_CALL:
        own = 1;
        break;
      case F_LOOP: case F_FORSTEP: own = 1; after = 0; break;
      case F_EXITRETURN: case F_EXIT: own = mop; after = 0; break;
      case F_END: after = 0; break;
      case F_SPEND: own = mop; break;
      case F_BREAK: case F_CONTINUE: own = mop; after = rest[static_cast<size_t>(in[3])]; break;
      case F_JMP: after = rest[static_cast<size_t>(in[3])]; break;
      default: break;
    }
    if (op == F_JZ || op == F_UNLESS) after = std::max(after, rest[static_cast<size_t>(in[3])]);
    if (op == F_EXITZ || op == F_FORTEST)
      after = std::max(after, rest[static_cast<size_t>(records[static_cast<size_t>(in[3]) + WHOLE_LOOP_END])]);
    rest[static_cast<size_t>(i)] = own + after;
    if (op == F_CALL) records[static_cast<size_t>(in[2]) + WC_REST] = rest[next];
  }
  for (int32_t i = 0; i < count; ++i) {
    const int32_t* in = words.data() + static_cast<size_t>(i) * FLAT_WORDS;
    const int32_t op = in[0] & 0xFF;
    if (op == F_LOOP || op == F_FORSTEP) {
      int32_t* record = records.data() + in[3];
      record[WC_REST] = rest[static_cast<size_t>(record[WHOLE_LOOP_TOP])];
    }
  }
  need = rest[0];
  calls = std::move(records);
  return std::move(words);
}

std::vector<int32_t> compile_whole(const ScriptCacheEntry& entry, std::vector<int32_t>& calls, int32_t& need) {
  int32_t nodes = WHOLE_NODES_MOST;
  if (entry.operations[0] != H_BLOCK ||
      !whole_kinds(entry, (uint64_t{OPERAND_NODE + uint32_t{H_BLOCK}} << 32), nodes))
    return {};
  FlatCompiler compiler(entry);
  compiler.whole = true;
  int32_t cost = 0;
  compiler.statements(0, entry.code[2], cost);
  return finish_whole(compiler, calls, need);
}

// The loop at `at` (a taken while or for) as a program of its own, run from
// the top of a pass; empty when it is not taken.
std::vector<int32_t> compile_whole_loop(const ScriptCacheEntry& entry, int32_t at, std::vector<int32_t>& calls,
                                        int32_t& need) {
  const uint64_t word = (uint64_t{OPERAND_NODE + uint32_t{entry.operations[static_cast<size_t>(at)]}} << 32) |
                        static_cast<uint32_t>(at);
  int32_t nodes = WHOLE_NODES_MOST;
  if (!whole_kinds(entry, word, nodes)) return {};
  FlatCompiler compiler(entry);
  compiler.whole = true;
  compiler.loopentry = true;
  compiler.whole_loop(at, true);
  return finish_whole(compiler, calls, need);
}

// Where the flat program of the loop at `at` starts in entry.loops, or -1.
int32_t flat_loop(ScriptCacheEntry& entry, int32_t at) {
  if (entry.loopat.empty()) entry.loopat.assign(static_cast<size_t>(entry.size), 0);
  int32_t& start = entry.loopat[static_cast<size_t>(at)];
  if (start == 0) {
    int32_t need = 0;
    std::vector<int32_t> words = compile_flat_loop(entry, at, need);
    if (words.empty()) {
      start = -1;
    } else {
      start = static_cast<int32_t>(entry.loops.size()) + 1;
      entry.loops.push_back(at);
      entry.loops.push_back(static_cast<int32_t>(words.size()));
      entry.loops.push_back(need);
      entry.loops.insert(entry.loops.end(), words.begin(), words.end());
    }
  }
  return start - 1;
}

inline int32_t flat_need(const Scope& scope, int32_t program) { return scope.entry->loops[static_cast<size_t>(program) + 2]; }

// A flat program made ready to run for one instance's locals: each
// instruction's own code address and the addresses of what it reads and
// writes. A few are kept, for the loops run most recently.
struct Threaded {
  const void* label;
  const int32_t* a;
  const int32_t* b;
  int32_t* c;
  int32_t extra;  // a jump's target, a variable change's reference
  int32_t nodes;  // what a break or continue counts
};
struct ThreadedProgram {
  const ScriptCacheEntry* entry = nullptr;
  int32_t program = -1;
  int32_t heapbase = -1;
  int32_t generation = -1;
  Threaded code[FLAT_INSTRUCTIONS_MOST];
};
constexpr size_t THREADED_KEPT = 4;
ThreadedProgram threaded[THREADED_KEPT];
size_t threadednext = 0;
int32_t flatregisters[FLAT_REGISTERS];

inline bool is_compare(int32_t mop) { return mop >= MATH_EQUAL && mop <= MATH_GREATEREQUAL; }

// The instructions both kinds of flat program run alike. Each interpreter
// defines FLAT_A and FLAT_B (the operands' values), FLAT_TARGET (the
// register an instruction writes), FLAT_VARIABLE (the variable a change
// writes), NEXT and JUMP, and keeps a, b, value, first, second, result and
// nodes as the nodes would leave cmdargs, cmdresult and the budget.
// Both walk `ip` over the instructions from `base`.
#define NEXT goto*(++ip)->label
#define JUMP(TO)      \
  do {                \
    ip = base + (TO); \
    goto* ip->label;  \
  } while (0)
// (the _OF forms take the operands' values as A and B).
#define FLAT_OPERATE_OF(A, B, EXPRESSION) \
  a = (A);                                \
  b = (B);                                \
  value = (EXPRESSION);                   \
  FLAT_TARGET = value;                    \
  first = a;                              \
  second = b;                             \
  result = value;                         \
  nodes -= 1
#define FLAT_OPERATE(EXPRESSION) FLAT_OPERATE_OF(FLAT_A, FLAT_B, EXPRESSION)
#define FLAT_PLAIN_OF(NAME, A, B, EXPRESSION) \
  NAME:                                       \
  FLAT_OPERATE_OF(A, B, EXPRESSION);          \
  NEXT;
#define FLAT_PLAIN(NAME, EXPRESSION) FLAT_PLAIN_OF(NAME, FLAT_A, FLAT_B, EXPRESSION)
#define FLAT_LABEL(NAME, EXPRESSION) &&NAME,
#define FLAT_NONE(NAME, EXPRESSION)
// A comparison, and the form fused with the if's jump that reads it.
#define FLAT_COMPARE_OF(NAME, A, B, EXPRESSION) \
  FLAT_PLAIN_OF(NAME, A, B, EXPRESSION)         \
  NAME##_jz:                                    \
  FLAT_OPERATE_OF(A, B, EXPRESSION);            \
  nodes -= 1; /* the if */                      \
  if (value == 0) JUMP(ip->extra);              \
  ip += 1;                                      \
  NEXT;
#define FLAT_COMPARE(NAME, EXPRESSION) FLAT_COMPARE_OF(NAME, FLAT_A, FLAT_B, EXPRESSION)
#define FLAT_JZ_LABEL(NAME, EXPRESSION) &&NAME##_jz,
// Per math operator from MATH_MOD on; a divisor is a number other than 0
// (compiled so).
#define FLAT_MATH(PLAIN, COMPARE)                              \
  PLAIN(mod, b == 0 || b == -1 ? 0 : a % b)                    \
  PLAIN(divide, b == 0 ? 0 : b == -1 ? wrap_sub(0, a) : a / b) \
  PLAIN(multiply, wrap_mul(a, b))                              \
  PLAIN(subtract, wrap_sub(a, b))                              \
  PLAIN(add, wrap_add(a, b))                                   \
  PLAIN(xor_bits, a ^ b)                                       \
  PLAIN(or_bits, a | b)                                        \
  PLAIN(and_bits, a & b)                                       \
  COMPARE(equal, a == b)                                       \
  COMPARE(notequal, a != b)                                    \
  COMPARE(less, a < b)                                         \
  COMPARE(greater, a > b)                                      \
  COMPARE(lessequal, a <= b)                                   \
  COMPARE(greaterequal, a >= b)
#define FLAT_CHANGE(NAME, EXPRESSION) \
  NAME##_leaf:                        \
  result = 0;                         \
  NAME:                               \
  b = FLAT_B;                         \
  FLAT_VARIABLE = (EXPRESSION);       \
  first = ip->extra;                  \
  second = b;                         \
  nodes -= 1;                         \
  NEXT;
#define FLAT_COMMON_STEPS                    \
  set:                                       \
  b = FLAT_B;                                \
  FLAT_VARIABLE = b;                         \
  first = ip->extra;                         \
  second = b;                                \
  result = b;                                \
  nodes -= 1;                                \
  NEXT;                                      \
  FLAT_CHANGE(inc, wrap_add(FLAT_VARIABLE, b)) \
  FLAT_CHANGE(dec, wrap_sub(FLAT_VARIABLE, b)) \
  mov:                                       \
  FLAT_TARGET = FLAT_A;                      \
  NEXT;                                      \
  movres:                                    \
  FLAT_TARGET = result;                      \
  NEXT;                                      \
  jz:                                        \
  nodes -= 1;                                \
  if (FLAT_A == 0) JUMP(ip->extra);          \
  NEXT;                                      \
  jmp:                                       \
  JUMP(ip->extra);                           \
  blockend:                                  \
  nodes -= 1;                                \
  result = 0;                                \
  NEXT;                                      \
  res0:                                      \
  result = 0;                                \
  NEXT;                                      \
  unless:                                    \
  if (FLAT_A != FLAT_B) JUMP(ip->extra);     \
  NEXT;

// The labels of those instructions, as cases of a switch on the op.
#define FLAT_COMMON_LABELS(LABEL, LEAF)                     \
  case F_SET: LABEL = &&set; break;                         \
  case F_INC: LABEL = (LEAF) ? &&inc_leaf : &&inc; break;   \
  case F_DEC: LABEL = (LEAF) ? &&dec_leaf : &&dec; break;   \
  case F_MOV: LABEL = &&mov; break;                         \
  case F_MOVRES: LABEL = &&movres; break;                   \
  case F_JZ: LABEL = &&jz; break;                           \
  case F_UNLESS: LABEL = &&unless; break;
// And of the loops' instructions, which each interpreter runs its own way.
#define FLAT_LOOP_LABELS(LABEL)                             \
  case F_EXITZ: LABEL = &&exitz; break;                     \
  case F_LOOP: LABEL = &&loop; break;                       \
  case F_FORTEST: LABEL = &&fortest; break;                 \
  case F_FORSTEP: LABEL = &&forstep; break;

// An instruction's fields.
struct FlatWord {
  int32_t op, mop, ka, kb;
  bool leaf;
};
inline FlatWord flat_word(const int32_t* in) {
  return {in[0] & 0xFF, (in[0] >> 8) & 0xFF, (in[0] >> 16) & 0xF, (in[0] >> 20) & 0xF, ((in[0] >> 24) & 1) != 0};
}
// Whether the next instruction (`next`, when there is one) is an `op` that
// reads at once the register the math at `in` writes.
inline bool next_reads(const int32_t* in, const int32_t* next, int32_t op) {
  return next && (next[0] & 0xFF) == op && ((next[0] >> 16) & 0xF) == FLAT_REGISTER && next[1] == in[3];
}

// Runs whole iterations of the flat program; true when the loop ended, false
// when the budget may not hold another iteration (the handler goes on). A
// for gives its variable, end and step.
bool run_flat(const Scope& scope, int32_t program, int32_t* variable, int32_t end, int32_t step) {
  // Per math operator from MATH_MOD on, the plain form and (for a comparison)
  // the form fused with the jump or loop end that follows it.
  static const void* const MATH_LABELS[] = {FLAT_MATH(FLAT_LABEL, FLAT_LABEL)};
  static const void* const JUMP_LABELS[] = {FLAT_MATH(FLAT_NONE, FLAT_JZ_LABEL)};
  static const void* const EXIT_LABELS[] = {&&equal_exit, &&notequal_exit, &&less_exit, &&greater_exit,
                                            &&lessequal_exit, &&greaterequal_exit};
  const int32_t* words = scope.entry->loops.data() + program;
  const int64_t need = words[2];
  ThreadedProgram* ready = nullptr;
  for (ThreadedProgram& kept : threaded)
    if (kept.entry == scope.entry && kept.program == program && kept.heapbase == scope.heapbase &&
        kept.generation == scriptcache_generation)
      ready = &kept;
  if (!ready) {
    ready = &threaded[threadednext];
    threadednext = (threadednext + 1) % THREADED_KEPT;
    ready->entry = scope.entry;
    ready->program = program;
    ready->heapbase = scope.heapbase;
    ready->generation = scriptcache_generation;
    const int32_t count = words[1] / FLAT_WORDS;
    const int32_t* ins = words + FLAT_HEADER;
    int32_t* locals = scriptheap + scope.heapbase;
    int32_t* bases[4] = {const_cast<int32_t*>(scope.code) + 1, global, locals, flatregisters};
    for (int32_t i = 0; i < count; ++i) {
      const int32_t* in = ins + i * FLAT_WORDS;
      const FlatWord w = flat_word(in);
      Threaded& t = ready->code[i];
      t.a = w.ka < 4 ? bases[w.ka] + in[1] : nullptr;
      t.b = w.kb < 4 ? bases[w.kb] + in[2] : nullptr;
      t.c = flatregisters + (w.op == F_MATH || w.op == F_MOV || w.op == F_MOVRES ? in[3] : 0);
      // A variable change writes its variable.
      if (w.op == F_SET || w.op == F_INC || w.op == F_DEC) t.c = const_cast<int32_t*>(t.a);
      t.extra = in[3];
      t.nodes = w.mop;
      switch (w.op) {
        case F_MATH: {
          t.label = MATH_LABELS[w.mop - MATH_MOD];
          const int32_t* next = i + 1 < count ? in + FLAT_WORDS : nullptr;
          if (is_compare(w.mop) && next_reads(in, next, F_JZ)) {
            t.label = JUMP_LABELS[w.mop - MATH_EQUAL];
            t.extra = next[3];
          } else if (is_compare(w.mop) && next_reads(in, next, F_EXITZ)) {
            t.label = EXIT_LABELS[w.mop - MATH_EQUAL];
          }
          break;
        }
        FLAT_COMMON_LABELS(t.label, w.leaf)
        case F_JMP: t.label = &&jmp; break;
        case F_BLOCKEND: t.label = &&blockend; break;
        case F_RES0: t.label = &&res0; break;
        FLAT_LOOP_LABELS(t.label)
        case F_BREAK: t.label = &&breaks; break;
        default: t.label = &&continues; break;
      }
    }
  }
  const Threaded* const base = ready->code;
  int64_t nodes = run.nodes;
  int32_t result = cmdresult, first = cmdargs[0], second = cmdargs[1];
  bool ended = false;
  const Threaded* ip = base;
  int32_t a, b, value;
#define FLAT_A *ip->a
#define FLAT_B *ip->b
#define FLAT_TARGET *ip->c
#define FLAT_VARIABLE *ip->c
#define COMPARE(NAME, EXPRESSION)  \
  FLAT_COMPARE(NAME, EXPRESSION)   \
  NAME##_exit:                     \
  FLAT_OPERATE(EXPRESSION);        \
  if (value == 0) {                \
    ended = true;                  \
    goto done;                     \
  }                                \
  ip += 1;                         \
  NEXT;
  goto* ip->label;
  FLAT_MATH(FLAT_PLAIN, COMPARE)
  FLAT_COMMON_STEPS
exitz:
  if (*ip->a == 0) {
    ended = true;
    goto done;
  }
  NEXT;
loop:
  nodes -= 1;
  if (nodes <= need) goto done;
  JUMP(0);
fortest:
  if (for_loop_done(step, *variable, end)) {
    ended = true;
    goto done;
  }
  NEXT;
forstep:
  nodes -= 1;
  *variable = wrap_add(*variable, step);
  if (nodes <= need) goto done;
  JUMP(0);
breaks:
  nodes -= ip->nodes;
  result = 0;
  ended = true;
  goto done;
continues:
  nodes -= ip->nodes;
  result = 0;
  JUMP(ip->extra);
#undef COMPARE
#undef FLAT_VARIABLE
#undef FLAT_TARGET
#undef FLAT_B
#undef FLAT_A
done:
  run.nodes = nodes;
  cmdresult = result;
  cmdargs[0] = first;
  cmdargs[1] = second;
  return ended;
}

// The instance's fields as the step loop leaves them when it runs a command
// or a call at `at`.
[[gnu::always_inline]] inline void record_node(ScriptInstance& inst, int32_t at, int32_t kind, int32_t value,
                                               int32_t argc) {
  inst.ptr = at;
  inst.argn = argc;
  inst.state = SS_NEXT;
  inst.kind = kind;
  inst.value = value;
  inst.argc = argc;
}

// The cache slot of a cached script whose root the fast form takes, or -1
// (loads nothing; the step loop reports what a call of it cannot do).
int32_t taken_script(int32_t id) {
  const int32_t cacheslot = find_cached_script(id);
  if (cacheslot < 0) return -1;
  ScriptCacheEntry& entry = scriptcache[cacheslot];
  return entry.code[0] == NODE_FLOW && fast_form_takes(entry, 0) ? cacheslot : -1;
}

// end_script_instance for a called script whose caller's code is still
// cached: nothing is loaded, the caller counts a use and takes the return
// value (left to the caller to give).
[[gnu::always_inline]] inline void end_call(int32_t callerslot, ScriptCacheEntry& callee,
                                            ScriptCacheEntry& callercode) {
  callee.refcount -= 1;
  nowscript = callerslot;
  scriptstartcount += 1;
  callercode.lastuse = scriptstartcount;
  runningscripts[callerslot].state = SS_RETURN;
}

// Whole scripts ------------------------------------------------------------------
//
// A script whose root is a block and that holds only what a flat loop's
// program takes (but loops, break and continue, and a switch around a
// call) and return, exitreturn, exit and script calls runs as one program
// when a call starts it and the budget holds the nodes the program counts.
// Nothing in it hands back but a call: a call whose script the fast form
// does not run, or that hands back inside, hands back with the levels
// around it as its record keeps them; after a call the program goes on
// only while the budget holds the rest of it, and otherwise the step loop
// goes on from the call's return.

int32_t call_values(const Scope& scope, int32_t at, const int32_t* values, int32_t argc);

struct WholeStep {
  const void* label;
  int32_t ia, ib;  // the operands: bases[ka][ia], bases[kb][ib]
  uint8_t ka, kb;
  uint8_t nodes;   // what an exit or exitreturn counts, or a step that ends the program with its own
  uint8_t unused = 0;
  int32_t c;       // the register written, a jump's target, a call's record
  int32_t extra;   // a variable's reference, the register a call writes
};
constexpr size_t WHOLE_STEP_WORDS = sizeof(WholeStep) / sizeof(uint64_t);
static_assert(sizeof(WholeStep) % sizeof(uint64_t) == 0);

// Hands back the levels a call's record keeps, from `levels` on.
[[gnu::noinline]] void hand_whole_levels(int32_t* const* bases, const int32_t* levels) {
  const int32_t count = *levels++;
  int32_t values[SCRIPT_NODE_MAX_ARGS + 2];
  for (int32_t l = 0; l < count; ++l) {
    const int32_t at = levels[0], argn = levels[1], n = levels[2];
    levels += 3;
    for (int32_t i = 0; i < n; ++i, levels += 2) values[i] = bases[levels[0]][levels[1]];
    hand_level(at, argn, values, n);
  }
}

// Runs the call whose record is `record`; false when the script hands back
// or the scripts were stopped.
[[gnu::always_inline]] inline bool whole_call(const Scope& scope, int32_t* const* bases, const int32_t* record,
                                              int64_t& nodes, int32_t& value) {
  const int32_t at = record[WC_AT], argc = record[WC_ARGC], owed = record[WC_OWED];
  int32_t values[SCRIPT_NODE_MAX_ARGS];
  const int32_t* arg = record + WC_ARGS;
  for (int32_t i = 0; i < argc; ++i, arg += 2) values[i] = bases[arg[0]][arg[1]];
  run.nodes = nodes - owed;
  value = call_values(scope, at, values, argc);
  if (run.signal != SIG_NONE) [[unlikely]] {
    if (run.signal == SIG_HANDBACK) hand_whole_levels(bases, arg);
    return false;
  }
  nodes = run.nodes + owed;
  if (nodes <= static_cast<int64_t>(record[WC_REST]) + 1) [[unlikely]] {
    // The budget may not hold the rest: the step loop goes on from the return.
    begin_handback(SS_RETURN);
    hand_level(at, argc, nullptr, 0);
    hand_whole_levels(bases, arg);
    return false;
  }
  return true;
}

int32_t run_whole(ScriptCacheEntry& entry, int32_t slot, const WholeStep* program, int32_t* records,
                  const int32_t* given, const std::vector<int32_t>* ready = nullptr,
                  std::vector<uint64_t>* into = nullptr);

inline const WholeStep* whole_steps(const std::vector<uint64_t>& steps) {
  return reinterpret_cast<const WholeStep*>(steps.data());
}

// Compiles the whole script of `entry` on first sight.
void prepare_whole(ScriptCacheEntry& entry) {
  int32_t need = 0;
  const std::vector<int32_t> words = compile_whole(entry, entry.wholecalls, need);
  entry.wholestate = words.empty() ? -1 : 1;
  entry.wholeneed = need;
  if (!words.empty()) run_whole(entry, 0, nullptr, nullptr, nullptr, &words, &entry.whole);
}

// The program of its own of the loop at `at` (one no flat loop takes),
// compiled on first sight; nullptr when it has none.
const WholeLoop* whole_loop_program(ScriptCacheEntry& entry, int32_t at) {
  if (entry.wholeloopat.empty()) entry.wholeloopat.assign(static_cast<size_t>(entry.size), 0);
  int32_t& index = entry.wholeloopat[static_cast<size_t>(at)];
  if (index == 0) {
    WholeLoop loop;
    const std::vector<int32_t> words = compile_whole_loop(entry, at, loop.calls, loop.need);
    if (words.empty()) {
      index = -1;
    } else {
      run_whole(entry, 0, nullptr, nullptr, nullptr, &words, &loop.steps);
      entry.wholeloops.push_back(std::move(loop));
      index = static_cast<int32_t>(entry.wholeloops.size());
    }
  }
  return index > 0 ? &entry.wholeloops[static_cast<size_t>(index) - 1] : nullptr;
}

// The cache slot of the script the call of `record` starts, when its program
// runs it in the same loop: cached, its root taken and compiled whole; -1
// otherwise. The record remembers it while nothing is loaded or freed.
[[gnu::noinline]] int32_t whole_callee(int32_t* record, int32_t id) {
  int32_t cacheslot = taken_script(id);
  if (cacheslot >= 0) {
    ScriptCacheEntry& entry = scriptcache[cacheslot];
    if (entry.operations[0] != H_BLOCK) {
      cacheslot = -1;
    } else {
      if (entry.wholestate == 0) prepare_whole(entry);
      if (entry.wholestate <= 0) cacheslot = -1;
    }
  }
  record[WC_CALLEE] = cacheslot;
  record[WC_GENERATION] = scriptcache_generation;
  return cacheslot;
}

// The calls a whole script's program runs in its own loop keep the caller's
// place here, one frame per call running (by run.calls), and each running
// program its registers.
struct WholeFrame {
  const WholeStep* base;
  const WholeStep* ip;  // the call
  int32_t* records;
  ScriptCacheEntry* entry;
  int32_t slot;
  int32_t* numbers;
  int32_t* locals;
  int32_t* registers;
};
WholeFrame wholeframes[FAST_CALLS_MOST + 1];
int32_t wholeregisters[(FAST_CALLS_MOST + 1) * FLAT_REGISTERS];

// Runs a whole program for the instance at `slot`: the whole script of
// `entry` (its instance placed by a call), or a program of one of its loops
// (a for's start, end and step `given`); or makes the compiled words
// `ready` to run, into `into`.
int32_t run_whole(ScriptCacheEntry& entry, int32_t slot, const WholeStep* program, int32_t* records,
                  const int32_t* given, const std::vector<int32_t>* ready, std::vector<uint64_t>* into) {
  static const void* const MATH_LABELS[] = {FLAT_MATH(FLAT_LABEL, FLAT_LABEL)};
  static const void* const JUMP_LABELS[] = {FLAT_MATH(FLAT_NONE, FLAT_JZ_LABEL)};
  // The same math with its operands at hand: a local and a number (its value
  // in ib), or two registers.
#define LOCAL_NUMBER_LABEL(NAME, EXPRESSION) &&NAME##_ln,
#define LOCAL_NUMBER_JZ_LABEL(NAME, EXPRESSION) &&NAME##_ln_jz,
#define REGISTERS_LABEL(NAME, EXPRESSION) &&NAME##_rr,
#define REGISTERS_JZ_LABEL(NAME, EXPRESSION) &&NAME##_rr_jz,
  static const void* const LOCAL_NUMBER_LABELS[] = {FLAT_MATH(LOCAL_NUMBER_LABEL, LOCAL_NUMBER_LABEL)};
  static const void* const LOCAL_NUMBER_JUMP_LABELS[] = {FLAT_MATH(FLAT_NONE, LOCAL_NUMBER_JZ_LABEL)};
  static const void* const REGISTERS_LABELS[] = {FLAT_MATH(REGISTERS_LABEL, REGISTERS_LABEL)};
  static const void* const REGISTERS_JUMP_LABELS[] = {FLAT_MATH(FLAT_NONE, REGISTERS_JZ_LABEL)};
#undef REGISTERS_JZ_LABEL
#undef REGISTERS_LABEL
#undef LOCAL_NUMBER_JZ_LABEL
#undef LOCAL_NUMBER_LABEL
  if (ready) {
    const std::vector<int32_t>& words = *ready;
    const size_t count = words.size() / FLAT_WORDS;
    // Where the program ends from instruction j on with nothing more done
    // than cmdresult made 0 and blocks ended, the nodes those count; -1
    // elsewhere (jumps only go forward).
    std::vector<int32_t> ends(count + 1, -1);
    for (size_t j = count; j-- > 0;) {
      const int32_t* in = words.data() + j * FLAT_WORDS;
      const int32_t op = in[0] & 0xFF;
      const int32_t after = ends[j + 1];
      if (op == F_END) ends[j] = 0;
      if (op == F_RES0) ends[j] = after;
      if (op == F_JMP) ends[j] = ends[static_cast<size_t>(in[3])];
      if (op == F_BLOCKEND && after >= 0 && after < 0xFF) ends[j] = after + 1;
    }
    // A jump to an if's end whose cmdresult of 0 the next step makes
    // something else at once goes to that step.
    auto past = [&](int32_t target) {
      const int32_t* at = words.data() + static_cast<size_t>(target) * FLAT_WORDS;
      const int32_t next = static_cast<size_t>(target) + 1 < count ? at[FLAT_WORDS] & 0xFF : -1;
      return (at[0] & 0xFF) == F_RES0 && (next == F_MATH || next == F_SET || next == F_BLOCKEND) ? target + 1 : target;
    };
    into->assign(count * WHOLE_STEP_WORDS, 0);
    WholeStep* steps = reinterpret_cast<WholeStep*>(into->data());
    for (size_t i = 0; i < count; ++i) {
      const int32_t* in = words.data() + i * FLAT_WORDS;
      const FlatWord w = flat_word(in);
      const bool leaf = w.leaf;
      WholeStep& step = steps[i];
      step.ia = in[1];
      step.ib = in[2];
      step.ka = static_cast<uint8_t>(w.ka);
      step.kb = static_cast<uint8_t>(w.kb);
      step.nodes = static_cast<uint8_t>(w.mop);
      step.c = in[3];
      step.extra = in[3];
      switch (w.op) {
        case F_MATH: {
          const void* const* plain = MATH_LABELS;
          const void* const* jump = JUMP_LABELS;
          if (w.ka == OPERAND_LOCAL && w.kb == OPERAND_NUMBER) {
            plain = LOCAL_NUMBER_LABELS;
            jump = LOCAL_NUMBER_JUMP_LABELS;
            step.ib = entry.code[static_cast<size_t>(in[2]) + 1];
          } else if (w.ka == FLAT_REGISTER && w.kb == FLAT_REGISTER) {
            plain = REGISTERS_LABELS;
            jump = REGISTERS_JUMP_LABELS;
          }
          step.label = plain[w.mop - MATH_MOD];
          // A comparison that an if's jump reads at once runs with the jump.
          const int32_t* next = i + 1 < count ? in + FLAT_WORDS : nullptr;
          if (is_compare(w.mop) && next_reads(in, next, F_JZ)) {
            step.label = jump[w.mop - MATH_EQUAL];
            step.extra = past(next[3]);
          }
          break;
        }
        FLAT_COMMON_LABELS(step.label, leaf)
        case F_JMP:
        case F_BLOCKEND:
        case F_RES0:
          step.label = w.op == F_JMP ? &&jmp : w.op == F_BLOCKEND ? &&blockend : &&res0;
          if (w.op == F_JMP) step.extra = past(in[3]);
          if (ends[i] >= 0) {
            step.label = &&count_end;
            step.nodes = static_cast<uint8_t>(ends[i]);
          }
          break;
        case F_RETURN:
          step.label = leaf ? &&ret_leaf : &&ret;
          if (ends[i + 1] >= 0 && ends[i + 1] < 0xFF) {
            step.label = leaf ? &&ret_leaf_end : &&ret_end;
            step.nodes = static_cast<uint8_t>(1 + ends[i + 1]);
          }
          break;
        case F_EXITRETURN: step.label = leaf ? &&exitret_leaf : &&exitret; break;
        case F_EXIT: step.label = &&exit; break;
        case F_CALL:
          step.label = &&call;
          step.c = in[2];
          step.nodes = leaf ? 1 : 0;  // the call resets cmdresult first
          break;
        case F_SPEND: step.label = &&spend; break;
        case F_STORE: step.label = &&store; break;
        FLAT_LOOP_LABELS(step.label)
        case F_BREAK:
        case F_CONTINUE: step.label = &&leave; break;
        default: step.label = &&end; break;
      }
      if (w.op == F_JZ) step.extra = past(in[3]);
    }
    return 0;
  }
  static const int32_t zero[1] = {0};
  // The program running now: the called script's while a call runs in this loop.
  ScriptCacheEntry* here = &entry;
  const WholeStep* base = program;
  int32_t* registers = wholeregisters + run.calls * FLAT_REGISTERS;
  if (given) std::copy(given, given + 3, registers);
  int32_t* bases[6] = {entry.code.data() + 1, global, scriptheap + runningscripts[slot].heapbase, registers, nullptr,
                       const_cast<int32_t*>(zero)};
  int32_t* retval = &runningscripts[slot].retval;
  // Where the next call this loop runs keeps the running program's place.
  WholeFrame* const first_frame = wholeframes + run.calls;
  WholeFrame* frame = first_frame;
  int64_t nodes = run.nodes;
  int32_t result = cmdresult, first = cmdargs[0], second = cmdargs[1];
  const WholeStep* ip = base;
  int32_t a, b, value;
#define FLAT_A bases[ip->ka][ip->ia]
#define FLAT_B bases[ip->kb][ip->ib]
#define FLAT_TARGET registers[ip->c]
#define FLAT_VARIABLE FLAT_A
  goto* ip->label;
  FLAT_MATH(FLAT_PLAIN, FLAT_COMPARE)
#define LOCAL_NUMBER_PLAIN(NAME, EXPRESSION) FLAT_PLAIN_OF(NAME##_ln, bases[2][ip->ia], ip->ib, EXPRESSION)
#define LOCAL_NUMBER_COMPARE(NAME, EXPRESSION) FLAT_COMPARE_OF(NAME##_ln, bases[2][ip->ia], ip->ib, EXPRESSION)
#define REGISTERS_PLAIN(NAME, EXPRESSION) FLAT_PLAIN_OF(NAME##_rr, registers[ip->ia], registers[ip->ib], EXPRESSION)
#define REGISTERS_COMPARE(NAME, EXPRESSION) FLAT_COMPARE_OF(NAME##_rr, registers[ip->ia], registers[ip->ib], EXPRESSION)
  FLAT_MATH(LOCAL_NUMBER_PLAIN, LOCAL_NUMBER_COMPARE)
  FLAT_MATH(REGISTERS_PLAIN, REGISTERS_COMPARE)
#undef REGISTERS_COMPARE
#undef REGISTERS_PLAIN
#undef LOCAL_NUMBER_COMPARE
#undef LOCAL_NUMBER_PLAIN
  FLAT_COMMON_STEPS
ret_leaf:
  result = 0;
ret:
  *retval = FLAT_A;
  nodes -= 1;
  NEXT;
ret_leaf_end:
  result = 0;
ret_end:
  *retval = FLAT_A;
  nodes -= ip->nodes;
  goto end;
exitret_leaf:
  result = 0;
exitret:
  *retval = FLAT_A;
  nodes -= ip->nodes;
  goto ended;
exit:
  nodes -= ip->nodes;
  result = 0;
  goto ended;
spend:
  nodes -= ip->nodes;
  NEXT;
store:
  FLAT_VARIABLE = FLAT_B;
  NEXT;
exitz:
  if (FLAT_A == 0) {
    result = 0;
    JUMP(records[ip->c + WHOLE_LOOP_END]);
  }
  NEXT;
fortest: {
  const int32_t* const record = records + ip->c;
  const int32_t* const step = record + WC_ARGS + 6;
  if (for_loop_done(bases[step[0]][step[1]], FLAT_A, FLAT_B)) {
    result = 0;
    JUMP(record[WHOLE_LOOP_END]);
  }
  NEXT;
}
forstep:
loop: {
  const int32_t* const record = records + ip->c;
  if (nodes - 1 <= static_cast<int64_t>(record[WC_REST]) + 1) [[unlikely]] {
    // The budget may not hold the next pass: the step loop goes on from the
    // end of this one, as the loop's handler would.
    run.nodes = nodes - record[WC_OWED];
    cmdresult = result;
    cmdargs[0] = first;
    cmdargs[1] = second;
    const int32_t argc = record[WC_ARGC];
    int32_t values[5];
    const int32_t* arg = record + WC_ARGS;
    for (int32_t i = 0; i < argc; ++i, arg += 2) values[i] = bases[arg[0]][arg[1]];
    hand_back_before(record[WC_AT], values, argc);
    hand_whole_levels(bases, arg);
    goto handing;
  }
  nodes -= 1;
  if (record[WC_ARGC] == 5) FLAT_VARIABLE = wrap_add(FLAT_VARIABLE, FLAT_B);
  JUMP(record[WHOLE_LOOP_TOP]);
}
leave:
  nodes -= ip->nodes;
  result = 0;
  JUMP(ip->extra);
call: {
  nodes -= 1;
  if (ip->nodes) result = 0;
  int32_t* const record = records + ip->c;
  const int32_t at = record[WC_AT], argc = record[WC_ARGC], owed = record[WC_OWED];
  const int32_t id = bases[0][at];
  int32_t calleeslot = record[WC_CALLEE];
  if (record[WC_GENERATION] != scriptcache_generation) [[unlikely]]
    calleeslot = whole_callee(record, id);
  const int32_t inner = slot + 1;
  if (calleeslot >= 0 && inner < MAX_RUNNING_SCRIPTS && run.calls < FAST_CALLS_MOST) [[likely]] {
    ScriptCacheEntry& callee = scriptcache[calleeslot];
    ScriptInstance& next = runningscripts[inner];
    if (static_cast<int64_t>(next.heapbase) + callee.locals <= SCRIPT_HEAP_LAST &&
        nodes - owed > static_cast<int64_t>(callee.wholeneed) + 1) [[likely]] {
      // The call as call_values makes it, its script run on in this loop.
      ScriptInstance& caller = runningscripts[slot];
      record_node(caller, at, NODE_SCRIPTCALL, id, argc);
      place_script_instance(id, inner, calleeslot, false);
      caller.calledby = 1;
      const int32_t given = std::max(0, std::min(argc, std::min(callee.args, callee.locals)));
      int32_t* const locals = scriptheap + next.heapbase;
      const int32_t* arg = record + WC_ARGS;
      for (int32_t i = 0; i < given; ++i, arg += 2) locals[i] = bases[arg[0]][arg[1]];
      *frame++ = {base, ip, records, here, slot, bases[0], bases[2], registers};
      run.calls += 1;
      nodes -= owed;
      here = &callee;
      base = whole_steps(callee.whole);
      records = callee.wholecalls.data();
      slot = inner;
      registers += FLAT_REGISTERS;
      bases[0] = callee.code.data() + 1;
      bases[2] = locals;
      bases[3] = registers;
      retval = &next.retval;
      result = 0;
      ip = base;
      goto* ip->label;
    }
  }
  cmdresult = result;
  cmdargs[0] = first;
  cmdargs[1] = second;
  if (!whole_call(scope_of(*here, runningscripts[slot], slot), bases, record, nodes, value)) [[unlikely]]
    goto handing;
  registers[ip->extra] = value;
  result = cmdresult;
  first = cmdargs[0];
  second = cmdargs[1];
  NEXT;
}
count_end:
  nodes -= ip->nodes;
end:
  result = 0;
ended:
  if (frame != first_frame) {
    // A call this loop runs ends, as call_values ends it, and its caller goes on.
    --frame;
    end_call(frame->slot, *here, *frame->entry);
    value = *retval;
    run.calls -= 1;
    base = frame->base;
    ip = frame->ip;
    records = frame->records;
    here = frame->entry;
    slot = frame->slot;
    registers = frame->registers;
    bases[0] = frame->numbers;
    bases[2] = frame->locals;
    bases[3] = registers;
    retval = &runningscripts[slot].retval;
    result = value;
    registers[ip->extra] = value;
    const int32_t* record = records + ip->c;
    nodes += record[WC_OWED];
    if (nodes <= static_cast<int64_t>(record[WC_REST]) + 1) [[unlikely]] {
      // The budget may not hold the rest: the step loop goes on from the return.
      run.nodes = nodes - record[WC_OWED];
      cmdresult = result;
      cmdargs[0] = first;
      cmdargs[1] = second;
      begin_handback(SS_RETURN);
      hand_level(record[WC_AT], record[WC_ARGC], nullptr, 0);
      hand_whole_levels(bases, record + WC_ARGS + 2 * record[WC_ARGC]);
      goto handing;
    }
    NEXT;
  }
  run.nodes = nodes;
  cmdresult = result;
  cmdargs[0] = first;
  cmdargs[1] = second;
  return 0;
handing:
  // Each call running in this loop hands back as call_values does, and its
  // caller's levels after it.
  while (frame != first_frame) {
    run.calls -= 1;
    --frame;
    if (run.signal == SIG_HANDBACK) {
      run.handback.push_back({HAND_INSTANCE, slot});
      run.open = true;
      run.openstate = SS_NEXT;
      const int32_t* record = frame->records + frame->ip->c;
      hand_level(record[WC_AT], record[WC_ARGC], nullptr, 0);
      int32_t* const held[6] = {frame->numbers, global, frame->locals, frame->registers, nullptr,
                                const_cast<int32_t*>(zero)};
      hand_whole_levels(held, record + WC_ARGS + 2 * record[WC_ARGC]);
    }
    slot = frame->slot;
  }
  return 0;
#undef JUMP
#undef NEXT
#undef FLAT_VARIABLE
#undef FLAT_TARGET
#undef FLAT_B
#undef FLAT_A
}

// Flow -------------------------------------------------------------------------

// A block's statements; the values of the statements run so far are kept
// in `values` for a hand-back.
template <Level LEVEL>
[[gnu::always_inline]] inline int32_t block_statements(const Scope& scope, int32_t at, int32_t argc,
                                                       int32_t* values) {
  for (int32_t i = 0; i < argc; ++i) {
    const int32_t value = arg(scope, at + SCRIPT_NODE_HEADER + i);
    if (run.signal != SIG_NONE) [[unlikely]] {
      const Catch action = catch_signal(scope, at, i, values, i, value, LEVEL);
      if (action == CATCH_RETURN) return caught;
      if (action == CATCH_AGAIN) {
        i -= 1;
        continue;
      }
    }
    values[i] = value;
  }
  return cmdresult = 0;
}

// Blocks of more statements than a frame holds keep their values in the run's store.
constexpr int32_t BLOCK_FRAME_VALUES = 8;

template <Level LEVEL>
[[gnu::noinline]] int32_t large_block(const Scope& scope, int32_t at, int32_t argc) {
  const size_t base = run.blocktop;
  if (run.blockvalues.size() < base + static_cast<size_t>(argc))
    run.blockvalues.resize(base + static_cast<size_t>(argc) + 64);
  run.blocktop = base + static_cast<size_t>(argc);
  // The store does not move while this block runs: the blocks inside it
  // take their values above base + argc, and it is large enough for them
  // only after they grow it, so the values are written through the index.
  int32_t result = 0;
  for (int32_t i = 0; i < argc; ++i) {
    const int32_t value = arg(scope, at + SCRIPT_NODE_HEADER + i);
    if (run.signal != SIG_NONE) [[unlikely]] {
      const Catch action = catch_signal(scope, at, i, run.blockvalues.data() + base, i, value, LEVEL);
      if (action == CATCH_RETURN) {
        result = caught;
        run.blocktop = base;
        return result;
      }
      if (action == CATCH_AGAIN) {
        i -= 1;
        continue;
      }
    }
    run.blockvalues[base + static_cast<size_t>(i)] = value;
  }
  run.blocktop = base;
  return cmdresult = 0;
}

// A block of one statement (most of them), without a loop or a frame of values.
template <Level LEVEL>
[[gnu::always_inline]] inline int32_t block_of_one(const Scope& scope, int32_t at) {
  for (;;) {
    const int32_t value = arg(scope, at + SCRIPT_NODE_HEADER);
    if (run.signal != SIG_NONE) [[unlikely]] {
      const Catch action = catch_signal(scope, at, 0, nullptr, 0, value, LEVEL);
      if (action == CATCH_RETURN) return caught;
      if (action == CATCH_AGAIN) continue;
    }
    return cmdresult = 0;
  }
}

[[gnu::always_inline]] inline int32_t block_body(const Scope& scope, int32_t at) {
  cmdresult = 0;
  const int32_t argc = scope.code[at + 2];
  const bool isdo = scope.code[at + 1] == FLOW_DO;
  if (argc == 1) return isdo ? block_of_one<LEVEL_DO>(scope, at) : block_of_one<LEVEL_BLOCK>(scope, at);
  if (argc > BLOCK_FRAME_VALUES) [[unlikely]]
    return isdo ? large_block<LEVEL_DO>(scope, at, argc) : large_block<LEVEL_BLOCK>(scope, at, argc);
  int32_t values[BLOCK_FRAME_VALUES];
  return isdo ? block_statements<LEVEL_DO>(scope, at, argc, values)
              : block_statements<LEVEL_BLOCK>(scope, at, argc, values);
}

int32_t run_block(const Scope& scope, int32_t at) { return block_body(scope, at); }

// A statement's site (a loop's body, an if's branch): a block there runs
// without a handler call.
[[gnu::always_inline]] inline int32_t statement(const Scope& scope, int32_t site) {
  const uint64_t operand = scope.operands[site];
  if (operand_kind(operand) == OPERAND_NODE + uint32_t{H_BLOCK}) {
    if (!spend()) [[unlikely]] {
      begin_handback(SS_DOARG);
      return 0;
    }
    return block_body(scope, operand_payload(operand));
  }
  return arg(scope, site);
}

int32_t run_if(const Scope& scope, int32_t at) {
  cmdresult = 0;
  const int32_t argc = scope.code[at + 2];
  if (argc == 0) return 0;
  const int32_t condition = arg(scope, at + SCRIPT_NODE_HEADER);
  CATCH(at, 0, nullptr, 0, condition, LEVEL_PLAIN)
  if (condition != 0) {
    if (argc >= 2) {
      const int32_t value = statement(scope, at + SCRIPT_NODE_HEADER + 1);
      CATCH(at, 1, &condition, 1, value, LEVEL_PLAIN)
    }
  } else if (argc >= 3) {
    // 0 stands in for the then branch's value
    const int32_t values[2] = {condition, 0};
    const int32_t value = statement(scope, at + SCRIPT_NODE_HEADER + 2);
    CATCH(at, 2, values, 2, value, LEVEL_PLAIN)
  }
  return cmdresult = 0;
}

#define LOOP_CATCH(ARGN, VALUES, COUNT, VALUE)                                                     \
  if (run.signal != SIG_NONE) [[unlikely]] {                                                       \
    const Catch action = catch_signal(scope, at, ARGN, VALUES, COUNT, VALUE, LEVEL_LOOP);          \
    if (action == CATCH_RETURN) return caught;                                                     \
    if (action == CATCH_FINISH) return cmdresult = 0;                                              \
  }

// Runs a loop's own program from the top of a pass to the loop's end; it
// hands back (with the loop's level) what it cannot finish.
int32_t run_loop_program(const Scope& scope, const WholeLoop& loop, const int32_t* given) {
  // The program's arrays stay where they are while it runs (a loop compiled
  // meanwhile moves only the list that holds them).
  int32_t* const records = const_cast<int32_t*>(loop.calls.data());
  run_whole(*scope.entry, scope.slot, whole_steps(loop.steps), records, given);
  return run.signal != SIG_NONE ? 0 : cmdresult = 0;
}

// A while's passes, from the top of one.
int32_t while_passes(const Scope& scope, int32_t at) {
  const int32_t program = flat_loop(*scope.entry, at);
  const int64_t need = program >= 0 ? flat_need(scope, program) : INT64_MAX;
  const WholeLoop* whole = program < 0 ? whole_loop_program(*scope.entry, at) : nullptr;
  for (;;) {
    if (run.nodes > need && run_flat(scope, program, nullptr, 0, 0)) return cmdresult = 0;
    if (whole && run.nodes > static_cast<int64_t>(whole->need) + 1) return run_loop_program(scope, *whole, nullptr);
    int32_t values[2];
    values[0] = arg(scope, at + SCRIPT_NODE_HEADER);
    LOOP_CATCH(0, nullptr, 0, values[0])
    if (values[0] == 0) return cmdresult = 0;
    values[1] = statement(scope, at + SCRIPT_NODE_HEADER + 1);
    LOOP_CATCH(1, values, 1, values[1])
    if (!spend()) [[unlikely]] return hand_back_before(at, values, 2);
  }
}

int32_t run_while(const Scope& scope, int32_t at) {
  cmdresult = 0;
  return while_passes(scope, at);
}

int32_t for_passes(const Scope& scope, int32_t at, int32_t* values);

int32_t run_for(const Scope& scope, int32_t at) {
  cmdresult = 0;
  // variable reference, start, end, step, then the body's value
  int32_t values[5];
  values[0] = scope.code[scope.code[at + SCRIPT_NODE_HEADER] + 1];
  int32_t* variable = variable_of(scope, values[0]);  // checked when compiled
  for (int32_t i = 1; i <= 3; ++i) {
    values[i] = arg(scope, at + SCRIPT_NODE_HEADER + i);
    LOOP_CATCH(i, values, i, values[i])
    if (i == 1) *variable = values[1];
  }
  return for_passes(scope, at, values);
}

// A for's passes, from the top of one, with its variable reference, start,
// end and step in values (which has room for the body's value).
int32_t for_passes(const Scope& scope, int32_t at, int32_t* values) {
  int32_t* variable = variable_of(scope, values[0]);  // checked when compiled
  const int32_t end = values[2];
  const int32_t step = values[3];
  const int32_t program = flat_loop(*scope.entry, at);
  const int64_t need = program >= 0 ? flat_need(scope, program) : INT64_MAX;
  const WholeLoop* whole = program < 0 ? whole_loop_program(*scope.entry, at) : nullptr;
  for (;;) {
    if (run.nodes > need && run_flat(scope, program, variable, end, step)) return cmdresult = 0;
    if (whole && run.nodes > static_cast<int64_t>(whole->need) + 1) return run_loop_program(scope, *whole, values + 1);
    const int32_t current = *variable;
    if (for_loop_done(step, current, end)) return cmdresult = 0;
    values[4] = statement(scope, at + SCRIPT_NODE_HEADER + 4);
    LOOP_CATCH(4, values, 4, values[4])
    if (!spend()) [[unlikely]] return hand_back_before(at, values, 5);
    *variable = wrap_add(*variable, step);
  }
}
#undef LOOP_CATCH

int32_t run_return(const Scope& scope, int32_t at) {
  cmdresult = 0;
  const int32_t value = arg(scope, at + SCRIPT_NODE_HEADER);
  CATCH(at, 0, nullptr, 0, value, LEVEL_PLAIN)
  runningscripts[scope.slot].retval = value;
  return cmdresult;
}

// break and continue: leave n do blocks.
int32_t run_break(const Scope& scope, int32_t at) {
  cmdresult = 0;
  const int32_t levels = arg(scope, at + SCRIPT_NODE_HEADER);
  CATCH(at, 0, nullptr, 0, levels, LEVEL_PLAIN)
  run.flow = scope.code[at + 1];
  run.levels = levels;
  if (levels > 0) {
    run.signal = SIG_UNWIND;
    return 0;
  }
  // No level to leave: the node returns into its parent, which takes the after-step.
  run.signal = SIG_RETURNED;
  return cmdresult;
}

// exit and exitreturn unwind 9999 levels: the script ends.
int32_t leave_script() {
  run.flow = FLOW_EXIT;
  run.levels = 9999;
  run.signal = SIG_UNWIND;
  return 0;
}

int32_t run_exit(const Scope&, int32_t) {
  cmdresult = 0;
  return leave_script();
}

int32_t run_exitreturn(const Scope& scope, int32_t at) {
  cmdresult = 0;
  const int32_t value = arg(scope, at + SCRIPT_NODE_HEADER);
  CATCH(at, 0, nullptr, 0, value, LEVEL_PLAIN)
  runningscripts[scope.slot].retval = value;
  return leave_script();
}

// The switch value, then case values each followed by its block, and
// optionally a last block for no match; while an argument after the value
// runs, the step loop holds the value and a state word (0 searching, 1
// matched).
int32_t run_switch(const Scope& scope, int32_t at) {
  cmdresult = 0;
  const int32_t argc = scope.code[at + 2];
  int32_t values[2];
  values[0] = arg(scope, at + SCRIPT_NODE_HEADER);
  if (run.signal != SIG_NONE) [[unlikely]] {
    if (catch_signal(scope, at, 0, nullptr, 0, values[0], LEVEL_SWITCH) == CATCH_RETURN) return caught;
  }
  values[1] = 0;
  int32_t argn = 1;
  while (argn < argc) {
    const int32_t last = statement(scope, at + SCRIPT_NODE_HEADER + argn);
    bool fallthrough = false;
    if (run.signal != SIG_NONE) [[unlikely]] {
      const Catch action = catch_signal(scope, at, argn, values, 2, last, LEVEL_SWITCH);
      if (action == CATCH_RETURN) return caught;
      fallthrough = action == CATCH_FALL_THROUGH;
    }
    argn += 1;
    if (argn >= argc) break;
    if (fallthrough) {
      values[1] = 1;
    } else if (values[1] == 0) {
      if (values[0] == last) values[1] = 1;
    } else {
      break;  // a block has run
    }
    // The search for the next argument to evaluate.
    while (argn < argc) {
      const int32_t child = scope.code[at + SCRIPT_NODE_HEADER + argn];
      const bool isflow = scope.code[child] == NODE_FLOW;
      if ((values[1] == 1 && isflow) || (values[1] == 0 && (!isflow || argn == argc - 1))) break;
      argn += 1;
    }
  }
  return cmdresult = 0;
}

// Commands and calls ------------------------------------------------------------

// A node's arguments, all evaluated in order; false when a signal goes up
// (the node returns `caught`).
[[gnu::always_inline]] inline bool all_args(const Scope& scope, int32_t at, int32_t argc, int32_t* values) {
  for (int32_t i = 0; i < argc; ++i) {
    values[i] = arg(scope, at + SCRIPT_NODE_HEADER + i);
    if (run.signal != SIG_NONE) [[unlikely]] {
      if (catch_signal(scope, at, i, values, i, values[i], LEVEL_PLAIN) == CATCH_RETURN) return false;
    }
  }
  return true;
}

int32_t run_command(const Scope& scope, int32_t at) {
  const int32_t id = scope.code[at + 1];
  const int32_t argc = scope.code[at + 2];
  cmdresult = 0;
  int32_t values[SCRIPT_NODE_MAX_ARGS];
  if (!all_args(scope, at, argc, values)) return caught;
  std::copy(values, values + argc, cmdargs);
  ScriptInstance& inst = runningscripts[scope.slot];
  record_node(inst, at, NODE_COMMAND, id, argc);
  const int32_t generation = scriptcache_generation;
  dispatch_script_command();
  if (nowscript == scope.slot && inst.state == SS_NEXT && generation == scriptcache_generation &&
      !(debughookbits & (DEBUGHOOK_NODES | DEBUGHOOK_LOOPS))) [[likely]]
    return cmdresult;
  // The command made the script wait, started another above it, stopped the
  // scripts, loaded or freed code, or turned the debugger on.
  if (script_aborts != run.aborts || nowscript < scope.slot) {
    run.signal = SIG_STOPPED;
    return 0;
  }
  settle_after_command(scope.slot);
  begin_handback(inst.state);
  hand_level(at, argc, nullptr, 0);
  return 0;
}

// The cache slot of the script a call may run here: it is cached, its root
// is taken, and the start cannot fail (the step loop reports those
// failures); -1 otherwise.
// Scripts found for calls (by id modulo their count), each while nothing
// has been loaded or freed since (what a cached script's root takes holds
// while it stays cached).
struct CalleeSeen {
  int32_t id = 0;
  int32_t cacheslot = -1;
  int32_t generation = 0;
};
constexpr uint32_t CALLEES_SEEN = 16;
CalleeSeen calleesseen[CALLEES_SEEN];

[[gnu::always_inline]] inline int32_t callee_slot(int32_t slot, int32_t id) {
  if (slot >= MAX_RUNNING_SCRIPTS) return -1;
  CalleeSeen& seen = calleesseen[static_cast<uint32_t>(id) % CALLEES_SEEN];
  int32_t cacheslot = seen.cacheslot;
  if (seen.id != id || cacheslot < 0 || seen.generation != scriptcache_generation ||
      scriptcache[cacheslot].id != id) [[unlikely]] {
    cacheslot = taken_script(id);
    if (cacheslot < 0) return -1;
    seen = {id, cacheslot, scriptcache_generation};
  }
  if (static_cast<int64_t>(runningscripts[slot].heapbase) + scriptcache[cacheslot].locals > SCRIPT_HEAP_LAST)
    return -1;
  return cacheslot;
}

// The call at `at` with its arguments evaluated.
int32_t call_values(const Scope& scope, int32_t at, const int32_t* values, int32_t argc) {
  const int32_t id = scope.code[at + 1];
  const int32_t slot = scope.slot + 1;
  const int32_t cacheslot = callee_slot(slot, id);
  if (cacheslot < 0 || run.calls >= FAST_CALLS_MOST) [[unlikely]] return hand_back_before(at, values, argc);
  ScriptInstance& caller = runningscripts[scope.slot];
  record_node(caller, at, NODE_SCRIPTCALL, id, argc);
  // The checks of a start have passed (callee_slot): the instance is placed at once.
  place_script_instance(id, slot, cacheslot, false);
  caller.calledby = 1;
  const ScriptInstance& callee = runningscripts[slot];
  // Only the declared arguments that also have a local to live in.
  // (a header may give a negative argument count: then none is taken)
  const int32_t given = std::max(0, std::min(argc, std::min(callee.args, callee.locals)));
  copy_words(scriptheap + callee.heapbase, values, given);
  ScriptCacheEntry& entry = scriptcache[cacheslot];
  cmdresult = 0;
  run.calls += 1;
  // A script's root is a do block (or another flow node) in nearly every
  // script; it runs as one program when it is made of what a whole script's
  // program takes and the budget holds the program's own nodes.
  if (entry.operations[0] == H_BLOCK) [[likely]] {
    if (entry.wholestate == 0) [[unlikely]] prepare_whole(entry);
    if (entry.wholestate > 0 && run.nodes > static_cast<int64_t>(entry.wholeneed) + 1) {
      const int32_t generation = scriptcache_generation;
      run_whole(entry, slot, whole_steps(entry.whole), entry.wholecalls.data(), nullptr);
      run.calls -= 1;
      // Nothing was loaded or freed, and the program leaves the stack as it found it.
      if (run.signal == SIG_NONE && generation == scriptcache_generation) [[likely]] {
        end_call(scope.slot, entry, scriptcache[caller.cacheslot]);
        return cmdresult = runningscripts[slot].retval;
      }
      run.calls += 1;
    } else {
      block_body(scope_of(entry, callee, slot), 0);
    }
  } else {
    HANDLERS[entry.operations[0]](scope_of(entry, callee, slot), 0);
  }
  run.calls -= 1;
  if (run.signal != SIG_NONE) [[unlikely]] {
    if (run.signal == SIG_UNWIND || run.signal == SIG_RETURNED) {
      run.signal = SIG_NONE;  // the unwinding left the script's root: the script is done
    } else if (run.signal == SIG_HANDBACK) {
      run.handback.push_back({HAND_INSTANCE, slot});
      run.open = true;
      run.openstate = SS_NEXT;
      hand_level(at, argc, nullptr, 0);
      return 0;
    } else {
      return 0;
    }
  }
  const ScriptInstance& ended = runningscripts[slot];
  if (ended.cacheslot >= 0 && caller.cacheslot >= 0 && caller.state > 0 && ended.stackbase == scriptstack.used)
      [[likely]] {
    end_call(scope.slot, scriptcache[ended.cacheslot], scriptcache[caller.cacheslot]);
    return cmdresult = ended.retval;
  }
  const int32_t generation = scriptcache_generation;
  end_script_instance();  // cmdresult becomes the called script's return value
  if (generation != scriptcache_generation) [[unlikely]] {
    // The caller's code was loaded again: the step loop goes on from the return.
    begin_handback(SS_RETURN);
    hand_level(at, argc, nullptr, 0);
    return 0;
  }
  return cmdresult;
}

int32_t run_call(const Scope& scope, int32_t at) {
  const int32_t argc = scope.code[at + 2];
  cmdresult = 0;
  int32_t values[SCRIPT_NODE_MAX_ARGS];
  if (!all_args(scope, at, argc, values)) return caught;
  return call_values(scope, at, values, argc);
}

#undef CATCH

const HandlerFn HANDLERS[H_COUNT] = {
    run_add, run_subtract, run_multiply, run_equal, run_notequal, run_less, run_greater, run_lessequal,
    run_greaterequal, run_xor, run_or, run_and, run_divide, run_setvar, run_inc, run_dec, run_math, run_block,
    run_if, run_while, run_for, run_return, run_break, run_exit, run_exitreturn, run_switch, run_command,
    run_call,
};

// Writes the hand-back list onto scriptstack, outermost first: the frames and
// values of each instance from `slot` up, and each one's ptr, argn, depth and
// state. Scripts that a command started above the innermost instance keep
// their stacks above what is written.
void write_handback(int32_t slot, int32_t stackbefore) {
  std::vector<int32_t> words;
  ScriptInstance* inst = &runningscripts[slot];
  int32_t depth = inst->depth;
  int32_t innermost = slot;
  for (auto entry = run.handback.rbegin(); entry != run.handback.rend(); ++entry) {
    switch (entry->tag) {
      case HAND_VALUE: words.push_back(entry->a); break;
      case HAND_FRAME:
        words.push_back(entry->a);
        words.push_back(entry->b);
        depth += 1;
        break;
      case HAND_CURRENT:
        inst->ptr = entry->a;
        inst->argn = entry->b;
        inst->state = entry->c;
        inst->depth = depth;
        break;
      case HAND_INSTANCE:
        innermost = entry->a;
        inst = &runningscripts[innermost];
        inst->stackbase = stackbefore + static_cast<int32_t>(words.size());
        depth = 0;
        break;
    }
  }
  const int32_t count = static_cast<int32_t>(words.size());
  const int32_t above = scriptstack.used - stackbefore;
  intstack_reserve(scriptstack, count);
  if (static_cast<int64_t>(scriptstack.used) + count >= scriptstack.limit) {
    scripterr("script " + script_message_name(runningscripts[innermost].id) + ": script stack overflow");
    abort_all_scripts();
    return;
  }
  int32_t* stack = scriptstack.buffer.data();
  std::memmove(stack + stackbefore + count, stack + stackbefore, static_cast<size_t>(above) * sizeof(int32_t));
  std::copy(words.begin(), words.end(), stack + stackbefore);
  scriptstack.used += count;
  for (int32_t i = innermost + 1; i <= nowscript; ++i) runningscripts[i].stackbase += count;
}

}  // namespace

bool fast_form_running() { return run.active; }

bool fast_form_takes(ScriptCacheEntry& entry, int32_t at) {
  if (!node_fits(entry, at)) return false;
  const uint8_t mark = entry.fast[static_cast<size_t>(at)] & MARK_BITS;
  if (mark >= MARK_TAKEN) return true;
  if (mark != MARK_NONE) return false;
  return compile(entry, at, 0) > 0;
}

namespace {

// Runs `body` in the fast form for instance `slot`, as argument parentargn
// of the node at parentptr.
template <class Body>
FastResult fast_enter(int32_t slot, int32_t parentptr, int32_t parentargn, int64_t& nodesleft, Body body) {
  const ScriptInstance& inst = runningscripts[slot];
  ScriptCacheEntry& entry = scriptcache[inst.cacheslot];
  const Scope scope = scope_of(entry, inst, slot);
  run.signal = SIG_NONE;
  run.nodes = nodesleft;
  run.aborts = script_aborts;
  run.blocktop = 0;
  run.calls = 0;
  const int32_t stackbefore = scriptstack.used;
  run.active = true;
  const int32_t value = body(scope);
  run.active = false;
  nodesleft = run.nodes;
  FastResult result;
  switch (run.signal) {
    case SIG_NONE: result.value = value; break;
    case SIG_RETURNED:
      result.end = FASTEND_RETURNED;
      result.value = value;
      result.flow = run.flow;
      break;
    case SIG_UNWIND:
      result.end = FASTEND_UNWINDING;
      result.levels = run.levels;
      result.flow = run.flow;
      break;
    case SIG_HANDBACK:
      hand_level(parentptr, parentargn, nullptr, 0);
      write_handback(slot, stackbefore);
      result.end = FASTEND_HANDED_BACK;
      result.pending = run.pending;
      result.levels = run.pendinglevels;
      result.flow = run.pendingflow;
      break;
    case SIG_STOPPED: result.end = FASTEND_HANDED_BACK; break;
  }
  run.signal = SIG_NONE;
  return result;
}

}  // namespace

FastResult fast_form_run(int32_t slot, int32_t parentptr, int32_t parentargn, int32_t at, int64_t& nodesleft) {
  return fast_enter(slot, parentptr, parentargn, nodesleft,
                    [at](const Scope& scope) { return HANDLERS[scope.operations[at]](scope, at); });
}

FastResult fast_form_resume_loop(int32_t slot, int32_t parentptr, int32_t parentargn, int32_t at,
                                 const int32_t* values, int64_t& nodesleft) {
  return fast_enter(slot, parentptr, parentargn, nodesleft, [at, values](const Scope& scope) {
    if (scope.operations[at] == H_WHILE) return while_passes(scope, at);
    int32_t held[5] = {scope.code[scope.code[at + SCRIPT_NODE_HEADER] + 1], values[1], values[2], values[3], 0};
    return for_passes(scope, at, held);
  });
}
