// Flow control and math of the step loop checked one behaviour at a time:
// each division by zero on its own, break and continue over two loop levels,
// break out of a switch many times over (the value stack back at its level
// after each), and comparisons of equal operands at every depth of
// expression. Every case runs with subtrees in one go, without them, and node
// by node under the debugger, which must all agree with the stated result.
#include <map>

#include "script_fixture.h"

namespace {

// Command 400 records the value stack's level where it runs.
std::vector<int32_t> g_levels;
void record_level(int32_t) { g_levels.push_back(scriptstack.used); }

void no_debug_event(int32_t) {}

enum class Way { Fast, Plain, NodeByNode };
const Way WAYS[] = {Way::Fast, Way::Plain, Way::NodeByNode};
const char* way_name(Way way) {
  return way == Way::Fast ? "subtrees in one go" : way == Way::Plain ? "no fast paths" : "node by node";
}

struct Case {
  const char* name;
  const char* source;
  std::map<int, int32_t> globals;  // every other global of 0..9 stays 0
  size_t divisions_by_zero = 0;
};

class FlowTest : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    install_script_commands();
    saved_ = replace_script_command_handler(400, record_level);
    g_levels.clear();
  }
  void TearDown() override {
    replace_script_command_handler(400, saved_);
    script_fast_paths = true;
    ScriptTest::TearDown();
  }
  void fresh(Way way) {
    TearDown();
    SetUp();
    script_fast_paths = way != Way::Plain;
    if (way == Way::NodeByNode) {
      scripthooks.debug_event = no_debug_event;
      debughookbits = DEBUGHOOK_NODES | DEBUGHOOK_LOOPS;
    }
  }
  size_t count_errors(const std::string& message) const {
    size_t n = 0;
    for (const std::string& e : g_scripterrs) n += e == message;
    return n;
  }

  void run_cases(const std::vector<Case>& cases) {
    for (const Way way : WAYS)
    for (const Case& c : cases) {
      SCOPED_TRACE(c.source);
      SCOPED_TRACE(c.name);
      SCOPED_TRACE(way_name(way));
      fresh(way);
      run_program(c.source);
      EXPECT_EQ(nowscript, -1);
      EXPECT_EQ(scriptstack.used, 0) << "values left on the stack";
      for (int g = 0; g < 10; ++g) {
        const auto it = c.globals.find(g);
        EXPECT_EQ(global[g], it == c.globals.end() ? 0 : it->second) << "global " << g;
      }
      EXPECT_EQ(count_errors("division by zero"), c.divisions_by_zero);
      EXPECT_EQ(g_scripterrs.size(), c.divisions_by_zero) << (g_scripterrs.empty() ? "" : g_scripterrs.front());
    }
  }

 private:
  ScriptCommandHandler saved_ = nullptr;
};


// Division and modulo by zero each report once and leave the result as it
// stood: 0 when the operator's arguments are plain values, the value of the
// last node evaluated before it otherwise. The other operator is untouched.
TEST_F(FlowTest, DivisionAndModuloByZeroEachOnTheirOwn) {
  const std::vector<Case> cases = {
      {"divide alone", "script 1 (do (:= &g0 (/ 9 0)) (:= &g1 (mod 9 4)) (:= &g2 1)) end", {{1, 1}, {2, 1}}, 1},
      {"mod alone", "script 1 (do (:= &g0 (mod 9 0)) (:= &g1 (/ 9 4)) (:= &g2 1)) end", {{1, 2}, {2, 1}}, 1},
      {"divide by a zero global", "script 1 (do (:= &g3 9) (:= &g0 (/ g3 g4)) (:= &g2 1)) end",
       {{2, 1}, {3, 9}}, 1},
      {"mod by a zero local", "script 1 locals 2 (do (:= &l0 9) (:= &g0 (mod l0 l1)) (:= &g2 1)) end", {{2, 1}}, 1},
      {"divide keeps the last value", "script 1 (do (:= &g0 (/ (+ 2 3) 0)) (:= &g2 1)) end", {{0, 5}, {2, 1}}, 1},
      {"mod keeps the last value", "script 1 (do (:= &g0 (mod (* 2 3) 0)) (:= &g2 1)) end", {{0, 6}, {2, 1}}, 1},
      {"divide by a computed zero keeps its value",
       "script 1 (do (:= &g0 (/ 8 (- 4 4))) (:= &g1 (/ 8 (+ (- 4 4) (* 7 0)))) (:= &g2 1)) end", {{2, 1}}, 2},
      {"mod keeps a deeper last value", "script 1 (do (:= &g0 (mod (+ (+ 1 2) 4) 0)) (:= &g2 1)) end",
       {{0, 7}, {2, 1}}, 1},
      {"by zero in a loop, once a pass",
       "script 1 (do (for &g5 1 4 1 (do (+= &g0 (/ g5 0)) (+= &g1 (mod g5 0)))) (:= &g2 1)) end",
       {{2, 1}, {5, 5}}, 8},
      {"nonzero divisors of each sign",
       "script 1 (do (:= &g0 (/ 7 -2)) (:= &g1 (mod -7 -2)) (:= &g3 (/ -8 4)) (:= &g4 (mod 8 3))) end",
       {{0, -3}, {1, -1}, {3, -2}, {4, 2}}, 0},
  };
  run_cases(cases);
}

// break n and continue n count the do blocks they leave: two levels reach the
// outer loop, through an if's then (which is not counted) and either kind of
// loop.
TEST_F(FlowTest, BreakAndContinueOfTwoLevels) {
  const std::vector<Case> cases = {
      {"break 2 from a while in a while ends both",
       "script 1 (do (while (< g0 5) (do (+= &g0 1) (:= &g3 0) (while 1 (do (+= &g1 1) (+= &g3 1)"
       " (if (== g3 3) (then (break 2))))) (+= &g2 100))) (:= &g4 1)) end",
       {{0, 1}, {1, 3}, {3, 3}, {4, 1}}},
      {"break 1 from the same place ends only the inner",
       "script 1 (do (while (< g0 5) (do (+= &g0 1) (:= &g3 0) (while 1 (do (+= &g1 1) (+= &g3 1)"
       " (if (== g3 3) (then (break 1))))) (+= &g2 1))) (:= &g4 1)) end",
       {{0, 5}, {1, 15}, {2, 5}, {3, 3}, {4, 1}}},
      {"continue 2 from a while in a while starts the outer's next pass",
       "script 1 (do (while (< g0 4) (do (+= &g0 1) (:= &g3 0) (while 1 (do (+= &g1 1) (+= &g3 1)"
       " (if (== g3 2) (then (continue 2))))) (+= &g2 100))) (:= &g4 1)) end",
       {{0, 4}, {1, 8}, {3, 2}, {4, 1}}},
      {"break 2 from a for in a for",
       "script 1 (do (for &g0 1 3 1 (do (for &g1 1 3 1 (do (+= &g2 1) (if (== g1 2) (then (break 2)))))"
       " (+= &g3 1))) (:= &g4 1)) end",
       {{0, 1}, {1, 2}, {2, 2}, {4, 1}}},
      {"continue 2 from a for in a for steps the outer",
       "script 1 (do (for &g0 1 3 1 (do (for &g1 1 3 1 (do (+= &g2 1) (if (== g1 2) (then (continue 2)))"
       " (+= &g5 1))) (+= &g3 1))) (:= &g4 1)) end",
       {{0, 4}, {1, 2}, {2, 6}, {4, 1}, {5, 3}}},
      {"continue 1 in the inner for steps the inner",
       "script 1 (do (for &g0 1 3 1 (do (for &g1 1 3 1 (do (+= &g2 1) (if (== g1 2) (then (continue 1)))"
       " (+= &g5 1))) (+= &g3 1))) (:= &g4 1)) end",
       {{0, 4}, {1, 4}, {2, 9}, {3, 3}, {4, 1}, {5, 6}}},
      {"break 2 from a for in a while",
       "script 1 (do (while 1 (do (+= &g0 1) (for &g1 1 10 1 (do (if (== g1 4) (then (break 2))) (+= &g2 1)))"
       " (+= &g3 1))) (:= &g4 1)) end",
       {{0, 1}, {1, 4}, {2, 3}, {4, 1}}},
      {"continue 2 from a while in a for",
       "script 1 (do (for &g0 1 3 1 (do (:= &g5 0) (while 1 (do (+= &g5 1) (if (> g5 2) (then (continue 2)))"
       " (+= &g1 1))) (+= &g3 1))) (:= &g4 1)) end",
       {{0, 4}, {1, 6}, {4, 1}, {5, 3}}},
  };
  run_cases(cases);
}

// A break 1 in a case block ends the switch, not the loop around it; break 2
// ends the loop. Run many times over, every pass finds the value stack where
// the first left it, and it is back at its level after the loop.
TEST_F(FlowTest, BreakOutOfASwitchInALoopKeepsTheStackLevel) {
  struct StackCase {
    const char* name;
    const char* source;
    std::map<int, int32_t> globals;
  };
  const StackCase cases[] = {
      {"break 1 in every case",
       "script 1 (do (cmd 400) (for &g0 1 300 1 (do (switch (mod g0 3) 0 (do (+= &g1 1) (break 1) (+= &g9 1))"
       " 1 (do (+= &g2 1) (break 1) (+= &g9 1)) (do (+= &g3 1) (break 1) (+= &g9 1))) (cmd 400)))"
       " (cmd 400)) end",
       {{0, 301}, {1, 100}, {2, 100}, {3, 100}}},
      {"break 1 inside an if inside a case",
       "script 1 (do (cmd 400) (for &g0 1 300 1 (do (switch 1 1 (do (if (> g0 0) (then (+= &g1 1) (break 1)))"
       " (+= &g9 1)) (do (+= &g9 1))) (cmd 400))) (cmd 400)) end",
       {{0, 301}, {1, 300}}},
      {"break 1 after a continue fell through",
       "script 1 (do (cmd 400) (while (< g0 300) (do (+= &g0 1) (switch 1 1 (do (continue 1)) 2 (do (+= &g1 1)"
       " (break 1) (+= &g9 1)) (do (+= &g9 1))) (cmd 400))) (cmd 400)) end",
       {{0, 300}, {1, 300}}},
      {"break 2 from a case ends the loop",
       "script 1 (do (cmd 400) (for &g0 1 300 1 (do (switch g0 1 (do (+= &g1 1)) 5 (do (break 2)) (do (+= &g1 1)))"
       " (cmd 400))) (cmd 400) (:= &g2 1)) end",
       {{0, 5}, {1, 4}, {2, 1}}},
  };
  for (const Way way : WAYS)
  for (const StackCase& c : cases) {
    SCOPED_TRACE(c.name);
    SCOPED_TRACE(way_name(way));
    fresh(way);
    run_program(c.source);
    EXPECT_EQ(nowscript, -1);
    EXPECT_TRUE(g_scripterrs.empty()) << g_scripterrs.front();
    for (int g = 0; g < 10; ++g) {
      const auto it = c.globals.find(g);
      EXPECT_EQ(global[g], it == c.globals.end() ? 0 : it->second) << "global " << g;
    }
    ASSERT_GE(g_levels.size(), 3u);
    // The first and last commands stand in the same block, two statements
    // apart (a block keeps the value of each statement it has run); the
    // others stand in the loop's body.
    EXPECT_EQ(g_levels.back(), g_levels.front() + 2) << "after the loop";
    for (size_t i = 2; i + 1 < g_levels.size(); ++i) ASSERT_EQ(g_levels[i], g_levels[1]) << "pass " << i;
  }
}

// Equal operands: == >= <= give 1 and != < > give 0, whether the operands are
// leaves, math of leaves, deeper math or calls, as values and as the
// conditions of if and while.
TEST_F(FlowTest, ComparisonsOfEqualOperands) {
  std::vector<Case> cases;
  const char* operands[][2] = {
      {"4", "4"},
      {"g5", "g5"},
      {"l0", "g5"},
      {"(+ g5 0)", "4"},
      {"(* 2 2)", "(- 6 2)"},
      {"(+ (+ g5 0) 0)", "(- (+ 5 3) (+ 2 2))"},
      {"(call 2)", "l0"},
      {"-3", "(- 1 4)"},
      {"(+ (- g5 g5) 0)", "(* 0 (+ 1 1))"},
  };
  static std::vector<std::string> sources;  // kept alive for the cases' pointers
  sources.clear();
  sources.reserve(std::size(operands) * 2);
  for (const auto& pair : operands) {
    const std::string a = pair[0], b = pair[1];
    const bool negative = a == "-3";
    const std::string set = negative ? "(:= &g5 -3) (:= &l0 -3)" : "(:= &g5 4) (:= &l0 4)";
    const std::string ret = negative ? "-3" : "4";
    // g0..g3 from the operators as values; g4 and g6 as if conditions; g7 a
    // while that runs once with <=; g8 a while that never runs with <.
    sources.push_back("script 1 locals 1 (do " + set + " (:= &g0 (+ (+ (== " + a + " " + b + ") (* 2 (>= " + a +
                      " " + b + "))) (* 4 (<= " + a + " " + b + "))))" + " (:= &g1 (+ (+ (!= " + a + " " + b +
                      ") (* 2 (< " + a + " " + b + "))) (* 4 (> " + a + " " + b + "))))" + " (if (<= " + a + " " +
                      b + ") (then (:= &g4 1)) (else (:= &g4 2)))" + " (if (< " + a + " " + b +
                      ") (then (:= &g6 1)) (else (:= &g6 2)))" + " (:= &g9 0) (while (<= (+ " + a + " g9) " + b +
                      ") (do (+= &g7 1) (+= &g9 1)))" + " (while (< " + a + " " + b + ") (do (+= &g8 1) (break 1)))"
                      " (:= &g5 0) (:= &g9 0)) end script 2 (do (return " + ret + ")) end");
  }
  for (size_t i = 0; i < std::size(operands); ++i)
    cases.push_back({operands[i][0], sources[i].c_str(), {{0, 7}, {4, 1}, {6, 2}, {7, 1}}});
  run_cases(cases);
}

}  // namespace
