// The debugger's source-like printer.
//
// The walk reads the script stack without changing it. Everything it takes
// from there or from the code is checked: a node must lie inside its script's
// code, a frame and a node's values must lie inside the instance's own part of
// the stack. The walk is a loop, not a recursion; every level it goes down
// takes two stack elements, so it ends within the stack's size.
#include "script/printer.h"

#include <algorithm>
#include <vector>

#include "script/scriptcache.h"
#include "script/scripterr.h"
#include "script/scriptnames.h"
#include "script/scriptstate.h"

namespace {

// The outermost nodes past this many are left out of the line ("..." stands
// for them); the screen shows only its last lines anyway.
constexpr size_t SOURCE_TOKENS_MOST = 512;

bool is_flow(std::span<const int32_t> code, int32_t ptr, int32_t flowid) {
  return code[static_cast<size_t>(ptr)] == NODE_FLOW && code[static_cast<size_t>(ptr) + 1] == flowid;
}

// How far the evaluation of a node has come, as the line shows it.
enum class Phase {
  Done,       // finished, waiting, or a call whose values went to the called script: the name only
  Middle,     // evaluating (or about to evaluate) argument argn
  Evaluated,  // every argument's value is on the stack
};

// Values a node holds on the stack while argument argn is evaluated: one per
// evaluated argument, except a switch, which keeps its value and a state word.
int32_t values_while_evaluating(std::span<const int32_t> code, int32_t ptr, int32_t argn) {
  if (is_flow(code, ptr, FLOW_SWITCH)) return argn == 0 ? 0 : 2;
  return argn;
}

// Values a node holds when it is about to decide what comes next: a switch
// has its value after argument 0, and its value, state word and the value just
// evaluated after any later one.
int32_t values_before_next(std::span<const int32_t> code, int32_t ptr, int32_t argn) {
  if (is_flow(code, ptr, FLOW_SWITCH)) return argn == 0 ? 0 : argn == 1 ? 1 : 3;
  return argn;
}

std::string join_values(const int32_t* values, int32_t count) {
  std::string text;
  for (int32_t i = 0; i < count; ++i) {
    if (i > 0) text += ",";
    text += std::to_string(values[i]);
  }
  return text;
}

std::string render_node(std::span<const int32_t> code, int32_t ptr, int32_t argn, Phase phase, const int32_t* values,
                        int32_t count, const std::string& name, int32_t argcount) {
  const int32_t argc = code[static_cast<size_t>(ptr) + 2];
  if (phase != Phase::Done && is_flow(code, ptr, FLOW_FOR) && count >= 4)
    return name + "(" + var_ref_name(values[0], argcount) + "," + std::to_string(values[1]) + "," +
           std::to_string(values[2]) + ")";
  if (phase != Phase::Done && is_flow(code, ptr, FLOW_SWITCH) && count >= 1) {
    std::string text = name + "(" + std::to_string(values[0]) + ")";
    if (phase == Phase::Middle && count >= 2 && argn >= 0 && argn < argc) {
      const int32_t branch = code[static_cast<size_t>(ptr) + SCRIPT_NODE_HEADER + static_cast<size_t>(argn)];
      const bool block = script_node_fits(code, branch) && code[static_cast<size_t>(branch)] == NODE_FLOW;
      if (values[1] == 1) text += " case()";
      else if (block) text += " else";
      else text += " case";
    }
    return text;
  }
  if (phase == Phase::Evaluated) return name + "(" + join_values(values, count) + ")";
  if (phase == Phase::Middle) return name + ":" + std::to_string(int64_t{argn} + 1) + "/" + std::to_string(argc);
  return name;
}

// A corrupt state is reported once: the overlay draws the line every frame,
// and the same report each frame would stop play with a box each time.
std::string lastreport;

void report_corrupt(const std::string& what, int32_t instance) {
  const std::string message = "state corrupt; stack " + what + " " + std::to_string(instance);
  const ScriptInstance& inst = runningscripts[instance];
  const std::string key = message + "@" + std::to_string(scriptstack.used) + "/" + std::to_string(nowscript) + "/" +
                          std::to_string(inst.ptr) + "/" + std::to_string(inst.depth) + "/" +
                          std::to_string(inst.stackbase);
  if (key == lastreport) return;
  lastreport = key;
  scripterr(message);
}

struct SourceWalk {
  std::vector<std::string> tokens;  // innermost first
  bool cut = false;

  void add(std::string token) {
    if (tokens.size() < SOURCE_TOKENS_MOST) tokens.push_back(std::move(token));
    else cut = true;
  }
  std::string line() const {
    std::string text = cut ? "..." : "";
    for (auto it = tokens.rbegin(); it != tokens.rend(); ++it) {
      if (!text.empty()) text += " ";
      text += *it;
    }
    return text;
  }

  // One instance's part of the line; false when the frames do not add up
  // (reported) and the walk must stop.
  bool walk_instance(int32_t slot) {
    const ScriptInstance& inst = runningscripts[slot];
    const int32_t used = static_cast<int32_t>(
        std::clamp<int64_t>(scriptstack.used, 0, static_cast<int64_t>(scriptstack.buffer.size())));
    const int32_t base = inst.stackbase;
    const int32_t end = slot == nowscript ? used : runningscripts[slot + 1].stackbase;
    if (base < 0 || end > used || end < base) {
      report_corrupt("underflow", slot);
      return false;
    }
    const std::string scriptname = script_display_name(inst.id, 0);
    const std::span<const int32_t> code = instance_code(slot);
    if (code.empty()) {
      add(scriptname + " <not loaded>");
      return true;
    }
    if (inst.depth < 0) {  // the root has returned
      add(scriptname);
      return true;
    }
    const int32_t* stack = scriptstack.buffer.data();

    // The current node: a caller's values went to the script it called; a
    // running or suspended instance's lie on top of its part of the stack.
    const bool caller = slot < nowscript && inst.state > 0;
    const int32_t state = inst.state < 0 ? -inst.state : inst.state;
    int32_t ptr = inst.ptr;
    int32_t argn = inst.argn;
    if (!script_node_fits(code, ptr)) {
      add("<bad node " + std::to_string(ptr) + ">");
      return true;
    }
    const int32_t argc = code[static_cast<size_t>(ptr) + 2];
    Phase phase = Phase::Done;
    int32_t count = 0;
    if (!caller && state == SS_NEXT) {
      count = values_before_next(code, ptr, argn);
      phase = argn >= argc ? Phase::Evaluated : Phase::Middle;
    } else if (!caller && state == SS_DOARG) {
      count = values_while_evaluating(code, ptr, argn);
      phase = Phase::Middle;
    }
    // A call node of the instance beneath the called one: the called script's
    // root names it.
    bool skip = caller && inst.calledby == 1 && code[static_cast<size_t>(ptr)] == NODE_SCRIPTCALL;

    int32_t pos = end;
    for (int32_t level = inst.depth;; --level) {
      if (count < 0 || pos - base < count) {
        report_corrupt("underflow", slot);
        return false;
      }
      pos -= count;
      if (!skip) {
        const std::string name = level == 0 ? scriptname : script_node_name(code, ptr, inst.args);
        add(render_node(code, ptr, argn, phase, stack + pos, count, name, inst.args));
      }
      skip = false;
      if (level == 0) break;
      if (pos - base < 2) {
        report_corrupt("underflow", slot);
        return false;
      }
      argn = stack[pos - 1];
      ptr = stack[pos - 2];
      pos -= 2;
      if (!script_node_fits(code, ptr)) {
        add("<bad node " + std::to_string(ptr) + ">");
        return true;
      }
      phase = Phase::Middle;
      count = values_while_evaluating(code, ptr, argn);
    }
    if (pos != base) {
      report_corrupt("garbage", slot);
      return false;
    }
    return true;
  }
};

}  // namespace

std::span<const int32_t> instance_code(int32_t slot) {
  if (slot < 0 || slot >= MAX_RUNNING_SCRIPTS) return {};
  const ScriptInstance& inst = runningscripts[slot];
  if (inst.cacheslot < 0 || inst.cacheslot >= SCRIPT_CACHE_SLOTS) return {};
  const ScriptCacheEntry& entry = scriptcache[inst.cacheslot];
  if (entry.id != inst.id) return {};
  return {entry.code.data(), std::min(entry.code.size(), static_cast<size_t>(std::max(entry.size, 0)))};
}

bool script_node_fits(std::span<const int32_t> code, int32_t ptr) {
  const int64_t size = static_cast<int64_t>(code.size());
  if (ptr < 0 || ptr + int64_t{SCRIPT_NODE_HEADER} > size) return false;
  const int32_t argc = code[static_cast<size_t>(ptr) + 2];
  return argc >= 0 && ptr + int64_t{SCRIPT_NODE_HEADER} + argc <= size;
}

std::string flow_keyword(int32_t flowid) {
  switch (flowid) {
    case FLOW_DO: return "do";
    case FLOW_RETURN: return "return";
    case FLOW_IF: return "if";
    case FLOW_THEN: return "then";
    case FLOW_ELSE: return "else";
    case FLOW_FOR: return "for";
    case FLOW_WHILE: return "while";
    case FLOW_BREAK: return "break";
    case FLOW_CONTINUE: return "continue";
    case FLOW_EXIT: return "exit";
    case FLOW_EXITRETURN: return "exitreturn";
    case FLOW_SWITCH: return "switch";
    default: return "flow" + std::to_string(flowid);
  }
}

std::string math_operator_name(int32_t op) {
  static const char* const names[] = {"random", "exponent", "mod", "divide", "multiply", "subtract", "add", "xor",
                                      "or",     "and",      "equal", "!equal", "<<",     ">>",       "<=",  ">=",
                                      "setvar", "inc",      "dec",   "not",    "&&",     "||",       "^^"};
  if (op < 0 || op >= static_cast<int32_t>(std::size(names))) return "math" + std::to_string(op);
  return names[op];
}

std::string script_node_name(std::span<const int32_t> code, int32_t ptr, int32_t argcount) {
  if (!script_node_fits(code, ptr)) return "<bad node " + std::to_string(ptr) + ">";
  const int32_t kind = code[static_cast<size_t>(ptr)];
  const int32_t value = code[static_cast<size_t>(ptr) + 1];
  switch (kind) {
    case NODE_NUMBER: return std::to_string(value);
    case NODE_FLOW: return flow_keyword(value);
    case NODE_GLOBAL: return "global" + std::to_string(value);
    case NODE_LOCAL: return local_var_name(value, argcount);
    case NODE_MATH: return math_operator_name(value);
    case NODE_COMMAND: return "cmd" + std::to_string(value);
    case NODE_SCRIPTCALL: return script_display_name(value, 0);
    default: return "<kind " + std::to_string(kind) + ">";
  }
}

std::string script_source_text(int32_t selected) {
  if (nowscript < 0) return "";
  const int32_t top = std::min(nowscript, MAX_RUNNING_SCRIPTS - 1);
  selected = std::clamp(selected, 0, top);
  SourceWalk walk;
  for (int32_t slot = top; slot >= selected; --slot)
    if (!walk.walk_instance(slot)) return walk.line();
  lastreport.clear();
  return walk.line();
}
