// The step loop: a golden table of assembled programs checked by their final
// globals, covering every flow node, short-circuit operators, math edge cases
// and variables.
#include <algorithm>
#include <climits>
#include <map>

#include "script_fixture.h"

namespace {

// One row of the golden table. An expected global has to be listed only if it ends up other than
// 0. Without an error text the program must report no errors at all. With one, that text must
// appear in full among the errors, and others may accompany it.
struct Program {
  const char* name;
  const char* source;
  std::map<int, int32_t> globals;  // expected values; every other global of 0..9 stays 0
  const char* error = nullptr;     // a script error expected among those reported
};

// In the sources g0 and l0 read a variable, while &g0 and &l0 pass a reference to it. A for loop
// leaves its counter one step past the end: 1 to 3 ends with 4. For break and continue, an if and
// the loop's own do are not levels, but a do nested inside is, so "break 2" leaves that do and
// then the while. In a switch, continue 1 runs the next block as well: 1 enters the first block,
// goes on into the second and skips the last.
const Program PROGRAMS[] = {
    {"for up", "script 1 (do (for &g0 1 3 1 (do (+= &g1 1)))) end", {{0, 4}, {1, 3}}},
    {"for down", "script 1 (do (for &g0 3 1 -1 (do (+= &g1 1)))) end", {{0, 0}, {1, 3}}},
    {"for step 0 until break",
     "script 1 (do (for &g0 5 1 0 (do (+= &g1 1) (if (== g1 4) (then (break 1)))))) end", {{0, 5}, {1, 4}}},
    {"for never entered", "script 1 (do (for &g0 5 1 1 (do (+= &g1 1))) (:= &g2 7)) end", {{0, 5}, {2, 7}}},
    {"for on a local", "script 1 locals 1 (do (for &l0 1 10 3 (do (+= &g1 l0))) (:= &g0 l0)) end",
     {{0, 13}, {1, 22}}},
    {"break out of if in while",
     "script 1 (do (while 1 (do (+= &g0 1) (if (>= g0 5) (then (break 1))))) (:= &g1 1)) end", {{0, 5}, {1, 1}}},
    {"continue out of if in while",
     "script 1 (do (while (< g0 10) (do (+= &g0 1) (if (== (mod g0 2) 0) (then (continue 1))) (+= &g1 1)))) end",
     {{0, 10}, {1, 5}}},
    {"break 2 through nested do", "script 1 (do (while 1 (do (do (+= &g0 1) (break 2)) (:= &g1 9))) (:= &g2 1)) end",
     {{0, 1}, {2, 1}}},
    {"while false", "script 1 (do (while 0 (do (:= &g0 1))) (:= &g1 2)) end", {{1, 2}}},
    {"switch match", "script 1 (do (switch 2 1 (do (:= &g0 1)) 2 (do (:= &g0 2)) (do (:= &g0 99)))) end", {{0, 2}}},
    {"switch no match takes last do",
     "script 1 (do (switch 7 1 (do (:= &g0 1)) 2 (do (:= &g0 2)) (do (:= &g0 99)))) end", {{0, 99}}},
    {"switch no match, no last block", "script 1 (do (switch 9 1 (do (:= &g0 1)) 2) (:= &g1 5)) end", {{1, 5}}},
    {"switch fall-through by continue",
     "script 1 (do (switch 1 1 (do (:= &g0 1) (continue 1)) 2 (do (:= &g1 2)) (do (:= &g2 3))) (:= &g3 4)) end",
     {{0, 1}, {1, 2}, {3, 4}}},
    {"switch shared cases", "script 1 (do (switch 3 2 3 (do (:= &g0 23)) 4 (do (:= &g0 4))) (:= &g1 1)) end",
     {{0, 23}, {1, 1}}},
    {"switch inside a loop",
     "script 1 (do (for &g0 1 3 1 (do (switch g0 1 (do (+= &g1 1)) 2 (do (+= &g1 10)) (do (+= &g1 100)))))) end",
     {{0, 4}, {1, 111}}},
    {"if then / else",
     "script 1 (do (if 0 (then (:= &g0 1)) (else (:= &g0 2))) (if 5 (then (:= &g1 1)) (else (:= &g1 2)))) end",
     {{0, 2}, {1, 1}}},
    {"return goes on, exitreturn ends",
     "script 1 (do (:= &g0 (call 2)) (:= &g2 (call 3))) end "
     "script 2 (do (return 5) (:= &g1 1)) end "
     "script 3 (do (exitreturn 7) (:= &g3 1)) end",
     {{0, 5}, {1, 1}, {2, 7}}},
    {"exit", "script 1 (do (:= &g0 1) (while 1 (do (exit))) (:= &g0 2)) end", {{0, 1}}},
    {"arguments beyond the declared ones are dropped",
     "script 1 (do (:= &g0 (call 2 10 20 30))) end "
     "script 2 locals 2 args 1 (do (exitreturn (+ (+ l0 l1) 1))) end",
     {{0, 11}}},
    {"arguments beyond the locals are dropped",
     "script 1 (do (:= &g0 (call 2 10 20))) end "
     "script 2 locals 1 args 2 (do (exitreturn l0)) end",
     {{0, 10}}},
    {"and short-circuits", "script 1 (do (:= &g1 (&& 0 (:= &g0 1))) (:= &g2 (&& 3 4))) end", {{2, 1}}},
    {"or short-circuits", "script 1 (do (:= &g1 (|| 5 (:= &g0 1))) (:= &g2 (|| 0 0))) end", {{1, 1}}},
    {"xor evaluates both", "script 1 (do (:= &g1 (^^ (:= &g0 1) (:= &g2 1))) (:= &g3 (^^ 0 7))) end",
     {{0, 1}, {2, 1}, {3, 1}}},
    {"divide and mod truncate", "script 1 (do (:= &g0 (/ -7 2)) (:= &g1 (mod -7 2)) (:= &g2 (mod 7 -2))) end",
     {{0, -3}, {1, -1}, {2, 1}}},
    {"INT_MIN by -1", "script 1 (do (:= &g0 (/ -2147483648 -1)) (:= &g1 (mod -2147483648 -1)) (:= &g2 1)) end",
     {{0, INT_MIN}, {1, 0}, {2, 1}}},
    {"wrapping arithmetic",
     "script 1 (do (:= &g0 (+ 2147483647 1)) (:= &g1 (* 65536 65536)) (:= &g2 (- -2147483648 1))) end",
     {{0, INT_MIN}, {1, 0}, {2, INT_MAX}}},
    {"division by zero reports and goes on", "script 1 (do (:= &g0 (/ 5 0)) (:= &g1 (mod 5 0)) (:= &g2 1)) end",
     {{2, 1}}, "division by zero"},
    {"exponent rounds and saturates",
     "script 1 (do (:= &g0 (^ 2 10)) (:= &g1 (^ 2 -1)) (:= &g2 (^ 2 40)) (:= &g3 (^ -2 41))) end",
     {{0, 1024}, {2, INT_MAX}, {3, INT_MIN}}},
    {"comparisons and not",
     "script 1 (do (:= &g0 (< 1 2)) (:= &g1 (> 1 2)) (:= &g2 (<= 2 2)) (:= &g3 (>= 1 2)) (:= &g4 (== 3 3)) "
     "(:= &g5 (!= 3 3)) (:= &g6 (not 0)) (:= &g7 (not 9))) end",
     {{0, 1}, {2, 1}, {4, 1}, {6, 1}}},
    {"bitwise", "script 1 (do (:= &g0 (xor 12 10)) (:= &g1 (or 12 10)) (:= &g2 (and 12 10))) end",
     {{0, 6}, {1, 14}, {2, 8}}},
    {"inc and dec", "script 1 (do (+= &g0 5) (-= &g0 2) (:= &g1 (+= &g2 3))) end", {{0, 3}, {2, 3}}},
    {"local -1 is local 0", "script 1 locals 2 (do (:= -1 5) (:= &l1 6) (:= &g0 l0) (:= &g1 l1)) end",
     {{0, 5}, {1, 6}}},
    {"global 4096 is out of range", "script 1 (do (+= 4096 1) (:= &g0 1)) end", {{0, 1}},
     "Cannot read global 4096. Out of range"},
    {"random of one value", "script 1 (do (:= &g0 (random 5 5)) (:= &g1 (random -3 -3))) end", {{0, 5}, {1, -3}}},
    {"unsupported math goes on", "script 1 (do (node 5 23 1 2) (:= &g0 1)) end", {{0, 1}}, "unsupported math"},
    {"failed call gives 0 and goes on", "script 1 (do (:= &g0 (call 99)) (:= &g1 1)) end", {{1, 1}},
     "Failed to load indirect script 99"},
    {"16-bit code", "script 1 format 0 header 8 (do (:= &g0 (+ 300 -400))) end", {{0, -100}}},
};

class StepLoopTest : public ScriptTest {};

// Takes the debugger's events and drops them, so a node-by-node run differs from a normal one only
// in how the step loop gets through the code.
void no_debug_event(int32_t) {}

// Each program runs twice: as the player runs it, and node by node (the
// debugger's node events turn off evaluating pure expressions in one go),
// which must agree.
TEST_F(StepLoopTest, GoldenPrograms) {
  // Filled by the first pass and compared in the second, so the pass without the debugger has to
  // run first. The program's name is the key, which means that two rows must not share a name.
  std::map<std::string, std::pair<int32_t, int32_t>> lastargs;  // cmdargs 0 and 1 after each program
  for (const bool nodebynode : {false, true})
  for (const Program& program : PROGRAMS) {
    SCOPED_TRACE(program.name);
    SCOPED_TRACE(nodebynode ? "node by node" : "as played");
    // Globals, errors and scripts from the row before must not carry over: a global that a row
    // does not list is expected to be 0.
    SetUp();
    if (nodebynode) {
      scripthooks.debug_event = no_debug_event;
      debughookbits = DEBUGHOOK_NODES | DEBUGHOOK_LOOPS;
    }
    run_program(program.source);
    // The arguments left behind in cmdargs must match as well. An expression evaluated in one go
    // has to leave the same values there as one that is stepped through.
    if (!nodebynode) lastargs[program.name] = {cmdargs[0], cmdargs[1]};
    else EXPECT_EQ(lastargs[program.name], std::make_pair(cmdargs[0], cmdargs[1])) << "cmdargs differ";
    // No instance may remain, whether the program ran to its end, used exit or reported an error
    // on the way.
    EXPECT_EQ(nowscript, -1);
    EXPECT_EQ(scriptstack.used, 0) << "values left on the stack";
    for (int g = 0; g < 10; ++g) {
      const auto it = program.globals.find(g);
      // The globals a row leaves out are checks too. In "inc and dec" global 1 is assigned the
      // result of a += and must stay 0, because += yields no sum. In "and short-circuits" global 0
      // must stay 0, because the assignment behind the 0 may not run.
      EXPECT_EQ(global[g], it == program.globals.end() ? 0 : it->second) << "global " << g;
    }
    if (program.error) {
      bool found = false;
      // Compares the text, not the pointers, and needs the whole message to be equal.
      for (const std::string& e : g_scripterrs) found = found || e == program.error;
      EXPECT_TRUE(found) << "expected script error: " << program.error;
    } else {
      // front() is reached only when the check fails, and then the list has at least one entry.
      EXPECT_TRUE(g_scripterrs.empty()) << g_scripterrs.front();
    }
  }
}

// Structural faults stop every script with their message.
TEST_F(StepLoopTest, StructuralErrorsStopAllScripts) {
  struct Case {
    const char* source;
    const char* message;
  };
  // The number in a "fell out of bounds" message is the position of the missing argument, counted
  // from 0. A while with just its condition has nothing at 1, and a for with reference, start, end
  // and step has nothing at 4. Surplus blocks are faults of their own, with a different message
  // for each kind of statement.
  const Case cases[] = {
      {"script 1 (add 1 2) end", "Root script command not flow, but 5"},
      {"script 1 (do (:= &g0 (global 5000)) (:= &g1 1)) end", "Illegal global variable id 5000"},
      {"script 1 (do (:= &g0 (node 0 1 0)) (:= &g1 1)) end", "Illegal statement type 0"},
      {"script 1 (do (node 9 4 0) (:= &g1 1)) end", "illegal kind 9 4 in stnext"},
      {"script 1 (do (node 11 0 0) (:= &g1 1)) end", "illegal kind 11 0 in stnext"},
      {"script 1 (do (while 1) (:= &g1 1)) end", "while fell out of bounds, landed on 1"},
      {"script 1 (do (for &g0 1 2 1) (:= &g1 1)) end", "for fell out of bounds, landed on 4"},
      {"script 1 (do (for &g0 1 2 1 (do) (do) (do)) (:= &g1 1)) end", "for statement is being difficult"},
      {"script 1 (do (while 1 (do) (do)) (:= &g1 1)) end", "while statement has jumped the curb"},
      {"script 1 (do (if 0 (then) (else) (do)) (:= &g1 1)) end", "if statement overstepped bounds"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    SetUp();
    run_program(c.source);
    EXPECT_EQ(nowscript, -1);
    // Where a row has a statement after the fault, it sets global 1. A 0 here shows that the
    // script was stopped and did not merely skip the faulty node.
    EXPECT_EQ(global[1], 0) << "the script went on";
    ASSERT_FALSE(g_scripterrs.empty());
    // Only the first error is compared, so further ones may follow while the scripts are being
    // stopped.
    EXPECT_EQ(g_scripterrs.front(), c.message);
  }
}

// Reading local -1 is local 0; locals outside the window are refused.
TEST_F(StepLoopTest, LocalsStayInsideTheirWindow) {
  // Reading a local outside the window is a fatal error: the assignment to global 1 that follows
  // never runs.
  run_program("script 1 locals 1 (do (:= &g0 l3) (:= &g1 1)) end");
  EXPECT_EQ(global[1], 0);
  ASSERT_FALSE(g_scripterrs.empty());
  EXPECT_EQ(g_scripterrs[0], "script [id 1]: local 3 is outside its 1 locals");

  SetUp();
  // References count down from -1 for local 0, so -9 means local 8, and the script has only local
  // 0. Unlike the read above, both bad references are reported and the script goes on to set
  // global 2.
  run_program("script 1 locals 1 (do (:= &l4 9) (:= &g1 (+= -9 1)) (:= &g2 1)) end");
  EXPECT_EQ(global[2], 1) << "a bad reference reports and goes on";
  // The rejected 9 must not have reached the script heap, where it could overwrite the local of
  // another script.
  EXPECT_EQ(scriptheap[4], 0);
  // The plain assignment to local 4 gives the first error. The other two both come from the += on
  // -9.
  ASSERT_EQ(g_scripterrs.size(), 3u);
  EXPECT_EQ(g_scripterrs[0], "Cannot write local 4 of [id 1]. Out of range");
}

}  // namespace

namespace {

// A block may hold any number of statements (the stack grows as needed); a
// command or operator is held to the 33 arguments of cmdargs.
TEST_F(StepLoopTest, LongBlocksRunAndArgumentListsAreBounded) {
  // The limits must hold on both paths through the step loop, so the same program runs once
  // normally and once with node events on.
  for (const bool nodebynode : {false, true}) {
    SCOPED_TRACE(nodebynode ? "node by node" : "as played");
    SetUp();
    if (nodebynode) {
      scripthooks.debug_event = no_debug_event;
      debughookbits = DEBUGHOOK_NODES;
    }
    std::string block;
    // 2500 statements go into the outer block and 2500 more into a block nested in it, so global 0
    // counts to 5000 if none is lost.
    for (int i = 0; i < 2500; ++i) block += " (+= &g0 1)";
    std::string wide = "(cmd 399";
    // 34 is one more than the 33 that cmdargs can hold. The command's closing bracket is still
    // missing here and is added when the program is put together.
    for (int i = 0; i < 34; ++i) wide += " 1";
    run_program("script 1 (do" + block + " (do" + block + " (:= &g1 1)) " + wide + ") (:= &g2 1)) end");
    EXPECT_EQ(global[0], 5000);
    EXPECT_EQ(global[1], 1);
    // Too many arguments stop the script, so the last assignment is never reached, although
    // everything before the command has run.
    EXPECT_EQ(global[2], 0);
    ASSERT_EQ(g_scripterrs.size(), 1u);
    // Finding the text at position 0 makes this a test of how the message begins. The word number
    // after it is left open, since it depends on how the program is laid out.
    EXPECT_EQ(g_scripterrs[0].rfind("script [id 1]: command at word ", 0), 0u) << g_scripterrs[0];
    EXPECT_NE(g_scripterrs[0].find(" has 34 arguments, more than 33"), std::string::npos) << g_scripterrs[0];
  }
}

// Kept outside the fixture because the hook is a plain function and has no other way to hand its
// events to the test.
std::vector<int32_t> g_events;
void record_debug_event(int32_t event) { g_events.push_back(event); }

// The debugger hears of a script's end while another instance goes on (a
// called script, an event script over a waiting one), not when the last ends.
TEST_F(StepLoopTest, ScriptEndsAreReportedWhileAScriptRemains) {
  struct Case {
    const char* what;
    const char* source;
    // How many end events are expected, which is one fewer than the scripts that end, as the last
    // one is not reported.
    size_t ends;
  };
  const Case cases[] = {
      {"the only script ends", "script 1 (do (:= &g0 1)) end", 0},
      {"a called script ends, then its caller", "script 1 (do (:= &g0 (call 2))) end script 2 (do (return 4)) end", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    // The fixture knows nothing of this list, so it is emptied by hand, or events from the first
    // row would be counted in the second.
    g_events.clear();
    scripthooks.debug_event = record_debug_event;
    debughookbits = DEBUGHOOK_NODES;
    write(c.source);
    ASSERT_EQ(start(1), START_STARTED);
    run();
    EXPECT_EQ(nowscript, -1);
    // Event 2 is the end of a script. In the second row script 2 ends while its caller still waits
    // for the result, which counts as one. The caller then ends as the last instance and adds
    // nothing.
    EXPECT_EQ(static_cast<size_t>(std::count(g_events.begin(), g_events.end(), 2)), c.ends);
  }
}

}  // namespace
