// Compiled scripts and the script cache: loading id.ksz / id.ksx files, the
// 128-script / 65536-word budget with eviction by score, imported script
// numbers, and re-attaching evicted code to running instances.
#pragma once

#include <cstdint>
#include <vector>

constexpr int32_t SCRIPT_CACHE_SLOTS = 128;
constexpr int32_t SCRIPT_CACHE_WORDS = 65536;  // budget of cached code words; also the largest script
constexpr int32_t SCRIPT_ARGS_NOT_GIVEN = 999;

// Node kinds and flow ids of compiled code. A node is the words
// kind, value, argc, then argc argument offsets (word indices into the code).
enum ScriptNodeKind : int32_t {
  NODE_NUMBER = 1, NODE_FLOW = 2, NODE_GLOBAL = 3, NODE_LOCAL = 4, NODE_MATH = 5, NODE_COMMAND = 6,
  NODE_SCRIPTCALL = 7,
};
enum ScriptFlowId : int32_t {
  FLOW_DO = 0, FLOW_RETURN = 3, FLOW_IF = 4, FLOW_THEN = 5, FLOW_ELSE = 6, FLOW_FOR = 7, FLOW_WHILE = 10,
  FLOW_BREAK = 11, FLOW_CONTINUE = 12, FLOW_EXIT = 13, FLOW_EXITRETURN = 14, FLOW_SWITCH = 15,
};
enum ScriptMathOp : int32_t {
  MATH_RANDOM = 0, MATH_EXPONENT, MATH_MOD, MATH_DIVIDE, MATH_MULTIPLY, MATH_SUBTRACT, MATH_ADD, MATH_XOR,
  MATH_OR, MATH_AND, MATH_EQUAL, MATH_NOTEQUAL, MATH_LESS, MATH_GREATER, MATH_LESSEQUAL, MATH_GREATEREQUAL,
  MATH_SETVAR, MATH_INC, MATH_DEC, MATH_NOT, MATH_AND_LOGICAL, MATH_OR_LOGICAL, MATH_XOR_LOGICAL,
};
constexpr int32_t SCRIPT_NODE_HEADER = 3;
constexpr int32_t SCRIPT_NODE_MAX_ARGS = 33;

// A loop of a cached script compiled with what it calls (fastform.cpp): the
// budget a pass needs to start in it, its instructions made ready to run,
// and its call sites.
struct WholeLoop {
  int32_t need = 0;
  std::vector<uint64_t> steps;
  std::vector<int32_t> calls;
};

struct ScriptCacheEntry {
  int32_t id = 0;        // 0 = free slot
  int32_t refcount = 0;  // running instances that use this code
  int32_t totaluse = 0;
  int32_t lastuse = 0;   // scriptstartcount at its latest counted start
  std::vector<int32_t> code;
  int32_t size = 0;      // code words
  int32_t locals = 0;
  int32_t args = SCRIPT_ARGS_NOT_GIVEN;
  int32_t strtable = 0;  // word index of the string table, 0 when absent
  // Per code word, the fast form's compiled form of the script (fastform.cpp):
  // its marks and handlers at each node's own word, its operand words at each
  // argument word. Filled on first sight of a node; loaded fresh with the code.
  std::vector<uint8_t> fast;
  std::vector<uint8_t> operations;
  std::vector<uint64_t> operands;
  // Loops compiled to the fast form's flat instructions (fastform.cpp), and
  // per code word where a loop's program starts (filled when first needed).
  std::vector<int32_t> loops;
  std::vector<int32_t> loopat;
  // The whole script compiled to flat instructions (fastform.cpp), for the
  // calls that run it in one go: 0 not looked at, 1 compiled, -1 not taken;
  // the budget a call needs to run it so, its instructions made ready to
  // run, and its call sites.
  int32_t wholestate = 0;
  int32_t wholeneed = 0;
  std::vector<uint64_t> whole;
  std::vector<int32_t> wholecalls;
  // Per code word where a loop that no flat loop takes has such a program:
  // 0 not looked at, -1 none, else its index + 1 in wholeloops.
  std::vector<int32_t> wholeloopat;
  std::vector<WholeLoop> wholeloops;
};

extern ScriptCacheEntry scriptcache[SCRIPT_CACHE_SLOTS];
extern int32_t cachedscripts;
extern int32_t cachedwords;
extern int32_t scriptstartcount;
// Moves on with every script loaded into the cache or freed from it.
extern int32_t scriptcache_generation;

// Slot 0..127 of the script, loading it when it is not cached; -1 on failure.
int32_t cache_script(int32_t id);
// Slot 0..127 of the script when it is cached, else -1; loads nothing.
int32_t find_cached_script(int32_t id);
// Frees cached scripts, lowest score first, until cachedwords <= the (scaled) target.
void evict_scripts(int32_t target);
int32_t resolve_imported_script(int32_t id, int32_t lookupset);
// Before an instance runs again: reloads its evicted code; count also counts a use.
void attach_script_code(int32_t instance, bool count);
// Stops every script and empties the cache (a new game; a browsed game ends).
void abort_scripts_flush_cache();
