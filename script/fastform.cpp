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
};

// Value kinds of the flat operands: the leaves' kinds, then registers; RES
// stands (only while compiling) for the value a node leaves in cmdresult.
constexpr int32_t FLAT_REGISTER = 3, FLAT_RES = 4;
constexpr int32_t FLAT_REGISTERS = 64;
constexpr int32_t FLAT_INSTRUCTIONS_MOST = 512;
// A program's header: its loop's node, its length in words, and the budget
// an iteration needs to be run flat.
constexpr int32_t FLAT_HEADER = 3;
constexpr int32_t FLAT_WORDS = 4;  // per instruction: op word, a, b, c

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
    if (kind == OPERAND_REFUSED || !ok) {
      ok = false;
      return {0, 0};
    }
    return node(operand_payload(word), cost);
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
      FlatValue a = readable(operand(site(at, 0), ca));
      if (!is_leaf(site(at, 1))) a = held(a);
      const FlatValue b = readable(operand(site(at, 1), cb));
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
      const FlatValue b = readable(operand(site(at, 1), cb));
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
      for (int32_t i = 0; i < argc && ok; ++i) {
        int32_t c = 0;
        operand(site(at, i), c);
        cost += c;
      }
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
      const int32_t counts = 1 + uncounted;
      if (counts > 0xFF) ok = false;
      if (code[at + 1] == FLOW_BREAK) {
        emit(F_BREAK, counts, {0, 0}, {0, 0}, 0);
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
      const FlatValue condition = readable(operand(site(at, 0), cc));
      uncounted -= 1;
      cost += cc;
      if (argc == 1) {
        emit(F_BLOCKEND, 0, {0, 0}, {0, 0}, 0);
        return {FLAT_RES, 0};
      }
      const int32_t jump = emit(F_JZ, 0, condition, {0, 0}, 0);
      int32_t cthen = 0, celse = 0;
      operand(site(at, 1), cthen);
      if (argc == 3) {
        const int32_t skip = emit(F_JMP, 0, {0, 0}, {0, 0}, 0);
        patch(jump, here());
        operand(site(at, 2), celse);
        patch(skip, here());
      } else {
        patch(jump, here());
      }
      emit(F_RES0, 0, {0, 0}, {0, 0}, 0);
      cost += std::max(cthen, celse);
      return {FLAT_RES, 0};
    }
    if (handler == H_SWITCH) return flat_switch(at, cost);
    ok = false;
    return {0, 0};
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
  void body(uint64_t word, int32_t& cost) {
    const bool isdo = operand_kind(word) == OPERAND_NODE + uint32_t{H_BLOCK} &&
                      entry.code[static_cast<size_t>(operand_payload(word)) + 1] == FLOW_DO;
    inbody = isdo;
    operand(word, cost);
    inbody = false;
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

// Runs whole iterations of the flat program; true when the loop ended, false
// when the budget may not hold another iteration (the handler goes on). A
// for gives its variable, end and step.
bool run_flat(const Scope& scope, int32_t program, int32_t* variable, int32_t end, int32_t step) {
  // Per math operator from MATH_MOD on, the plain form and (for a comparison)
  // the form fused with the jump or loop end that follows it.
  static const void* const MATH_LABELS[] = {&&mod, &&divide, &&multiply, &&subtract, &&add, &&xor_bits, &&or_bits,
                                            &&and_bits, &&equal, &&notequal, &&less, &&greater, &&lessequal,
                                            &&greaterequal};
  static const void* const JUMP_LABELS[] = {&&equal_jz, &&notequal_jz, &&less_jz, &&greater_jz, &&lessequal_jz,
                                            &&greaterequal_jz};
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
      const int32_t op = in[0] & 0xFF, mop = (in[0] >> 8) & 0xFF;
      const int32_t ka = (in[0] >> 16) & 0xF, kb = (in[0] >> 20) & 0xF;
      const bool leaf = (in[0] >> 24) & 1;
      Threaded& t = ready->code[i];
      t.a = ka < 4 ? bases[ka] + in[1] : nullptr;
      t.b = kb < 4 ? bases[kb] + in[2] : nullptr;
      t.c = flatregisters + (op == F_MATH || op == F_MOV || op == F_MOVRES ? in[3] : 0);
      t.extra = in[3];
      t.nodes = mop;
      switch (op) {
        case F_MATH: {
          t.label = MATH_LABELS[mop - MATH_MOD];
          const int32_t* next = in + FLAT_WORDS;
          const int32_t nextop = i + 1 < count ? next[0] & 0xFF : -1;
          const bool reads = i + 1 < count && ((next[0] >> 16) & 0xF) == FLAT_REGISTER && next[1] == in[3];
          if (is_compare(mop) && reads && nextop == F_JZ) {
            t.label = JUMP_LABELS[mop - MATH_EQUAL];
            t.extra = next[3];
          } else if (is_compare(mop) && reads && nextop == F_EXITZ) {
            t.label = EXIT_LABELS[mop - MATH_EQUAL];
          }
          break;
        }
        case F_SET:
          t.label = &&set;
          t.c = const_cast<int32_t*>(t.a);
          break;
        case F_INC:
          t.label = leaf ? &&inc_leaf : &&inc;
          t.c = const_cast<int32_t*>(t.a);
          break;
        case F_DEC:
          t.label = leaf ? &&dec_leaf : &&dec;
          t.c = const_cast<int32_t*>(t.a);
          break;
        case F_MOV: t.label = &&mov; break;
        case F_MOVRES: t.label = &&movres; break;
        case F_JZ: t.label = &&jz; break;
        case F_JMP: t.label = &&jmp; break;
        case F_BLOCKEND: t.label = &&blockend; break;
        case F_RES0: t.label = &&res0; break;
        case F_EXITZ: t.label = &&exitz; break;
        case F_LOOP: t.label = &&loop; break;
        case F_FORTEST: t.label = &&fortest; break;
        case F_FORSTEP: t.label = &&forstep; break;
        case F_BREAK: t.label = &&breaks; break;
        case F_UNLESS: t.label = &&unless; break;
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
#define NEXT goto*(++ip)->label
#define JUMP(TO)          \
  do {                    \
    ip = base + (TO);     \
    goto* ip->label;      \
  } while (0)
#define OPERATE(EXPRESSION) \
  a = *ip->a;               \
  b = *ip->b;               \
  value = (EXPRESSION);     \
  *ip->c = value;           \
  first = a;                \
  second = b;               \
  result = value;           \
  nodes -= 1
#define MATH(NAME, EXPRESSION) \
  NAME:                        \
  OPERATE(EXPRESSION);         \
  NEXT;
#define COMPARE(NAME, EXPRESSION)  \
  MATH(NAME, EXPRESSION)           \
  NAME##_jz:                       \
  OPERATE(EXPRESSION);             \
  nodes -= 1; /* the if */         \
  if (value == 0) JUMP(ip->extra); \
  ip += 1;                         \
  NEXT;                            \
  NAME##_exit:                     \
  OPERATE(EXPRESSION);             \
  if (value == 0) {                \
    ended = true;                  \
    goto done;                     \
  }                                \
  ip += 1;                         \
  NEXT;
  goto* ip->label;
  // A divisor is a number other than 0 (compiled so); 0 would give 0.
  MATH(mod, b == 0 || b == -1 ? 0 : a % b)
  MATH(divide, b == 0 ? 0 : b == -1 ? wrap_sub(0, a) : a / b)
  MATH(multiply, wrap_mul(a, b))
  MATH(subtract, wrap_sub(a, b))
  MATH(add, wrap_add(a, b))
  MATH(xor_bits, a ^ b)
  MATH(or_bits, a | b)
  MATH(and_bits, a & b)
  COMPARE(equal, a == b)
  COMPARE(notequal, a != b)
  COMPARE(less, a < b)
  COMPARE(greater, a > b)
  COMPARE(lessequal, a <= b)
  COMPARE(greaterequal, a >= b)
set:
  b = *ip->b;
  *ip->c = b;
  first = ip->extra;
  second = b;
  result = b;
  nodes -= 1;
  NEXT;
#define CHANGE(NAME, EXPRESSION) \
  NAME##_leaf:                   \
  result = 0;                    \
  NAME:                          \
  b = *ip->b;                    \
  *ip->c = (EXPRESSION);         \
  first = ip->extra;             \
  second = b;                    \
  nodes -= 1;                    \
  NEXT;
  CHANGE(inc, wrap_add(*ip->c, b))
  CHANGE(dec, wrap_sub(*ip->c, b))
#undef CHANGE
mov:
  *ip->c = *ip->a;
  NEXT;
movres:
  *ip->c = result;
  NEXT;
jz:
  nodes -= 1;
  if (*ip->a == 0) JUMP(ip->extra);
  NEXT;
jmp:
  JUMP(ip->extra);
blockend:
  nodes -= 1;
  result = 0;
  NEXT;
res0:
  result = 0;
  NEXT;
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
unless:
  if (*ip->a != *ip->b) JUMP(ip->extra);
  NEXT;
#undef COMPARE
#undef MATH
#undef OPERATE
#undef JUMP
#undef NEXT
done:
  run.nodes = nodes;
  cmdresult = result;
  cmdargs[0] = first;
  cmdargs[1] = second;
  return ended;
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

// A while's passes, from the top of one.
int32_t while_passes(const Scope& scope, int32_t at) {
  const int32_t program = flat_loop(*scope.entry, at);
  const int64_t need = program >= 0 ? flat_need(scope, program) : INT64_MAX;
  for (;;) {
    if (run.nodes > need && run_flat(scope, program, nullptr, 0, 0)) return cmdresult = 0;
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
  for (;;) {
    if (run.nodes > need && run_flat(scope, program, variable, end, step)) return cmdresult = 0;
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
    cacheslot = find_cached_script(id);
    if (cacheslot < 0) return -1;
    ScriptCacheEntry& entry = scriptcache[cacheslot];
    if (entry.code[0] != NODE_FLOW || !fast_form_takes(entry, 0)) return -1;
    seen = {id, cacheslot, scriptcache_generation};
  }
  if (static_cast<int64_t>(runningscripts[slot].heapbase) + scriptcache[cacheslot].locals > SCRIPT_HEAP_LAST)
    return -1;
  return cacheslot;
}

int32_t run_call(const Scope& scope, int32_t at) {
  const int32_t id = scope.code[at + 1];
  const int32_t argc = scope.code[at + 2];
  cmdresult = 0;
  int32_t values[SCRIPT_NODE_MAX_ARGS];
  if (!all_args(scope, at, argc, values)) return caught;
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
  ScriptCacheEntry& entry = scriptcache[callee.cacheslot];
  const Scope inner = scope_of(entry, callee, slot);
  cmdresult = 0;
  run.calls += 1;
  // A script's root is a do block (or another flow node) in nearly every script.
  if (entry.operations[0] == H_BLOCK) [[likely]]
    block_body(inner, 0);
  else
    HANDLERS[entry.operations[0]](inner, 0);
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
    // end_script_instance for a caller whose code is still cached: nothing
    // is loaded, the caller counts a use and takes the return value.
    scriptcache[ended.cacheslot].refcount -= 1;
    nowscript = scope.slot;
    scriptstartcount += 1;
    scriptcache[caller.cacheslot].lastuse = scriptstartcount;
    caller.state = SS_RETURN;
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
