// Subtrees run in one go against the node-by-node step loop: the same
// programs, with calls, recursion, waits and commands among them, must give
// the same globals, the same command calls (with every cmdargs value, also
// those past the command's arguments), the same suspension points tick by
// tick, the same script errors and the same counts in the cache.
#include <sstream>

#include "script_fixture.h"

namespace {

std::vector<std::string> g_trace;

// Command 400 records what it sees and gives its first argument + 1.
void recording_command(int32_t) {
  std::ostringstream line;
  line << "cmd top " << nowscript << " id " << runningscripts[nowscript].id << " args";
  for (int i = 0; i < 4; ++i) line << " " << cmdargs[i];
  line << " result before " << cmdresult;
  g_trace.push_back(line.str());
  cmdresult = cmdargs[0] + 1;
}

struct Program {
  const char* name;
  const char* source;
};

const Program PROGRAMS[] = {
    {"calls in a loop between commands and waits",
     "script 1 locals 2 (do (for &l0 1 5 1 (do (:= &l1 (call 2 l0 (* l0 3))) (cmd 400 l1 l0) (cmd 1 1)"
     " (+= &g0 l1)))) end "
     "script 2 locals 2 args 2 (do (return (+ (* l0 l0) l1))) end"},
    {"recursion, then a command",
     "script 1 (do (:= &g0 (call 3 12)) (cmd 400 g0) (:= &g1 (call 3 1))) end "
     "script 3 locals 1 args 1 (do (if (< l0 2) (then (return l0))"
     " (else (return (+ (call 3 (- l0 1)) (call 3 (- l0 2))))))) end"},
    {"a called script that waits",
     "script 1 locals 1 (do (while (< l0 3) (do (+= &l0 1) (:= &g0 (+ g0 (call 4 l0)))))) end "
     "script 4 locals 1 args 1 (do (cmd 400 l0 7) (cmd 1 2) (return (* l0 2))) end"},
    {"nested if/else with mod, mul and xor, then a command",
     "script 1 locals 2 (do (for &l0 1 200 1 (do (if (== (mod l0 3) 0) (then (:= &l1 (xor l1 (* l0 7))))"
     " (else (if (== (mod l0 5) 0) (then (:= &l1 (+ l1 l0))) (else (-= &l1 1))))))) (:= &g0 l1) (cmd 400 9)) end"},
    {"short-circuits and a value that is cmdresult as it stood",
     "script 1 locals 1 (do (:= &g0 (&& 0 (call 2 1 1))) (:= &g1 (|| 3 (call 2 1 1)))"
     " (:= &g2 (+= &l0 (* 2 3))) (cmd 400) (:= &g3 (if 1 (then 5)))) end "
     "script 2 locals 2 args 2 (do (+= &g9 1)) end"},
    {"variable changes by math of leaves, with divisions by zero",
     "script 1 locals 2 (do (:= &l0 (/ 10 l1)) (+= &g0 (mod 7 l1)) (-= &g1 (* 3 4)) (:= &g2 (+= &l1 (+ 2 3)))"
     " (:= &g3 (-= &l0 4)) (:= &g4 (+= &g5 9)) (cmd 400 l0 l1)) end"},
    {"math of leaf math, blocks of one statement, and blocks whose value is used",
     "script 1 locals 2 (do (for &l0 1 30 1 (do (if (== (mod l0 3) 0) (then (:= &l1 (xor l1 (* l0 7))))"
     " (else (while (> (mod l1 4) 0) (do (-= &l1 1))))))) (:= &g0 l1) (:= &g1 (+= &g2 (do (:= &l1 4))))"
     " (:= &g3 (+= &g4 (+ 1 (/ 5 (- l1 4))))) (:= &g5 (if 1 (then (do (+ 2 3))))) (cmd 400 g0 g3)) end"},
    {"division by zero inside a call",
     "script 1 (do (:= &g0 (call 5 0)) (:= &g1 (call 5 2)) (cmd 400 g0 g1)) end "
     "script 5 locals 1 args 1 (do (return (/ 10 l0))) end"},
    {"recursion until the instances run out",
     "script 1 (do (:= &g0 (call 6 1))) end "
     "script 6 locals 1 args 1 (do (return (+ 1 (call 6 l0)))) end"},
    {"a call that overflows the heap",
     "script 1 locals 1000 (do (:= &g0 (call 7 1)) (:= &g1 (call 8 2))) end "
     "script 7 locals 1100 args 1 (do (return 5)) end "
     "script 8 locals 10 args 1 (do (return (* l0 4))) end"},
    {"a call of a missing script and a for over a global the callee changes",
     "script 1 (do (:= &g0 (call 99 1)) (for &g1 1 20 1 (do (call 9) (+= &g2 1)))) end "
     "script 9 (do (+= &g1 3)) end"},
    {"arguments past the callee's locals, and exitreturn",
     "script 1 (do (:= &g0 (call 10 4 5 6)) (:= &g1 (call 11 3))) end "
     "script 10 locals 1 args 3 (do (return (+ l0 1))) end "
     "script 11 locals 1 args 1 (do (exitreturn (* l0 3)) (:= &g5 1)) end"},
};

const char* source_of(const std::string& name) {
  for (const Program& program : PROGRAMS)
    if (program.name == name) return program.source;
  ADD_FAILURE() << "no program " << name;
  return "";
}

class FastPathTest : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    install_script_commands();
    saved_ = replace_script_command_handler(400, recording_command);
  }
  void TearDown() override {
    replace_script_command_handler(400, saved_);
    script_fast_paths = true;
    ScriptTest::TearDown();
  }

  // Runs script 1 of the program to its end, a scheduler pass at a time;
  // everything that may differ between the two ways goes into the trace.
  void fresh() {
    TearDown();
    SetUp();
  }

  std::vector<std::string> trace_of(const Program& program, bool fast) {
    fresh();
    script_fast_paths = fast;
    g_trace.clear();
    // The start count runs on across tests; only what this run adds is compared.
    const int32_t startsbefore = scriptstartcount;
    write(program.source);
    EXPECT_EQ(start(1), START_STARTED);
    for (int pass = 0; pass < 100 && nowscript >= 0; ++pass) {
      script_scheduler();
      std::ostringstream line;
      line << "pass " << pass << " top " << nowscript << ":";
      for (int32_t i = 0; i <= nowscript; ++i) {
        const ScriptInstance& inst = runningscripts[i];
        line << " [" << inst.id << " state " << inst.state << " ptr " << inst.ptr << " kind " << inst.kind
             << " value " << inst.value << " calledby " << inst.calledby << "]";
      }
      line << " stack " << scriptstack.used;
      g_trace.push_back(line.str());
    }
    std::ostringstream end;
    end << "globals";
    for (int g = 0; g < 10; ++g) end << " " << global[g];
    end << " cmdresult " << cmdresult << " cmdargs " << cmdargs[0] << " " << cmdargs[1] << " starts "
        << scriptstartcount - startsbefore;
    for (int32_t slot = 0; slot < SCRIPT_CACHE_SLOTS; ++slot) {
      const ScriptCacheEntry& entry = scriptcache[slot];
      if (entry.id != 0)
        end << " [" << entry.id << " use " << entry.totaluse << " last " << entry.lastuse - startsbefore << " refs "
            << entry.refcount << "]";
    }
    g_trace.push_back(end.str());
    for (const std::string& e : g_scripterrs) g_trace.push_back("error " + e);
    return g_trace;
  }

 private:
  ScriptCommandHandler saved_ = nullptr;
};

TEST_F(FastPathTest, SameResultsCallsAndSuspensionsAsNodeByNode) {
  for (const Program& program : PROGRAMS) {
    SCOPED_TRACE(program.name);
    const std::vector<std::string> nodebynode = trace_of(program, false);
    const std::vector<std::string> fast = trace_of(program, true);
    EXPECT_EQ(fast, nodebynode);
  }
}

// The outcomes themselves, so that both ways cannot be wrong together.
TEST_F(FastPathTest, CallsAndRecursionGiveTheirValues) {
  run_program(source_of("recursion, then a command"));
  EXPECT_EQ(global[0], 144) << "fib(12)";
  EXPECT_EQ(global[1], 1);
  fresh();
  run_program(source_of("recursion until the instances run out"));
  EXPECT_EQ(global[0], 127) << "one per instance slot above the first";
  ASSERT_FALSE(g_scripterrs.empty());
  EXPECT_EQ(g_scripterrs.front(), "interpreter overloaded");
  fresh();
  run_program(source_of("a call that overflows the heap"));
  EXPECT_EQ(global[0], 0);
  EXPECT_EQ(global[1], 8);
}

// A called script loaded again after it was freed from the cache still runs
// (what was learned of the calls goes with the cache's generation).
TEST_F(FastPathTest, ACallAfterTheCalledScriptWasFreed) {
  write("script 1 (do (:= &g0 (call 2 5))) end script 2 locals 1 args 1 (do (return (* l0 l0))) end");
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    global[0] = 0;
    ASSERT_EQ(start(1), START_STARTED);
    run();
    EXPECT_EQ(global[0], 25);
    evict_scripts(0);
  }
  EXPECT_TRUE(g_scripterrs.empty());
}

}  // namespace
