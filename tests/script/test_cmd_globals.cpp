// Globals by index, the saved general-data words, the death script and the
// random seed.
#include <gtest/gtest.h>

#include <string>

#include "tests/script/script_fixture.h"

namespace {

class GlobalCommands : public ScriptTest {
 protected:
  // Runs a new script 1 (the cached one is dropped first).
  void run_body(const std::string& body) {
    abort_scripts_flush_cache();
    run_program("script 1 (do " + body + ") end");
  }
};

TEST_F(GlobalCommands, GlobalsByIndexReachOnly0To4095AndBadIndicesStopNothing) {
  struct Case {
    const char* what;
    const char* program;
    int32_t index;      // the global to look at afterwards
    int32_t expected;   // its value
    const char* error;  // the script error, or null
  };
  const Case cases[] = {
      {"read", "(:= &g0 (cmd 114 4000))", 0, 77, nullptr},
      {"write the last global", "(cmd 115 4095 9)", 4095, 9, nullptr},
      {"read past the end gives 0", "(:= &g0 (cmd 114 4096))", 0, 0, "readglobal: Cannot read global 4096. Out of range"},
      {"read below 0", "(:= &g0 (cmd 114 -1))", 0, 0, "readglobal: Cannot read global -1. Out of range"},
      {"write past the end", "(cmd 115 4096 9)", 4095, 0, "writeglobal: Cannot write global 4096. Out of range"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_scripterrs.clear();
    for (int32_t& g : global) g = 0;
    global[0] = -1;
    global[4000] = 77;
    // The script goes on after the error.
    run_body(std::string("(do ") + c.program + " (:= &g1 1))");
    EXPECT_EQ(global[c.index], c.expected);
    EXPECT_EQ(global[1], 1);
    if (c.error) {
      ASSERT_EQ(g_scripterrs.size(), 1u);
      EXPECT_EQ(g_scripterrs[0], c.error);
    } else {
      EXPECT_TRUE(g_scripterrs.empty());
    }
  }
}

TEST_F(GlobalCommands, GeneralDataOnlyTheSavedWords) {
  gen[104] = 31;
  gen[GEN_SAVED_WORDS] = 5;
  run_body(
      "(do (:= &g0 (cmd 147 104)) (:= &g1 (cmd 147 105)) (:= &g2 (cmd 147 -1))"
      " (cmd 148 0 12) (cmd 148 105 99) (cmd 148 -1 99))");
  EXPECT_EQ(global[0], 31);
  EXPECT_EQ(global[1], 0);
  EXPECT_EQ(global[2], 0);
  EXPECT_EQ(gen[0], 12);
  EXPECT_EQ(gen[GEN_SAVED_WORDS], 5);
}

TEST_F(GlobalCommands, DeathScriptIsNeverNegative) {
  run_body("(cmd 74 -3)");
  EXPECT_EQ(gen[GEN_DEATH_SCRIPT], 0);
  run_body("(cmd 74 12)");
  EXPECT_EQ(gen[GEN_DEATH_SCRIPT], 12);
}

TEST_F(GlobalCommands, TheSameSeedRepeatsTheSameRandomNumbers) {
  const char* draws = "(:= &g10 (random 0 1000000)) (:= &g11 (random 0 1000000)) (:= &g12 (random 0 1000000))";
  run_body(std::string("(do (cmd 108 7) ") + draws + ")");
  const int32_t first[] = {global[10], global[11], global[12]};
  // Something else draws in between; the seed starts the sequence over.
  run_body("(do (random 0 10) (random 0 10))");
  run_body(std::string("(do (cmd 108 7) ") + draws + ")");
  EXPECT_EQ(global[10], first[0]);
  EXPECT_EQ(global[11], first[1]);
  EXPECT_EQ(global[12], first[2]);
  EXPECT_FALSE(first[0] == first[1] && first[1] == first[2]);
}

// Both ends of the range come up, and nothing outside it: g2 counts the 0s,
// g3 the 1s and g4 anything else.
TEST_F(GlobalCommands, RandomDrawsBothEndsOfItsRange) {
  run_body("(do (cmd 108 7) (for &g0 1 400 1 (do (:= &g1 (random 0 1)) "
           "(if (== g1 0) (then (+= &g2 1)) (else (if (== g1 1) (then (+= &g3 1)) (else (+= &g4 1))))))))");
  EXPECT_EQ(global[2] + global[3], 400);
  EXPECT_GT(global[2], 120);
  EXPECT_GT(global[3], 120);
  EXPECT_EQ(global[4], 0);
}

}  // namespace
