// The fast form against the node-by-node step loop, on the points where the
// fast form gives an instance back: every instance's fields and the whole
// script stack after each scheduler pass must be the same both ways, with
// the node budget running out at every node in turn, commands that wait or
// start a script inside loops and calls, and break, continue, exit and
// exitreturn leaving levels the fast form holds and levels the step loop holds.
#include <random>
#include <sstream>

#include "script_fixture.h"

namespace {

// Runs a script through trace_of twice, with script_fast_paths on and off, and requires the two
// lists of strings to be equal. The scripts come from fixed tables, from RandomScript's text and
// from a seed file. A run goes through writing, starting, up to 60 scheduler passes and a closing
// dump of globals, cache, command calls and errors. g_calls is the link between the two sides:
// recording_command appends to it during a pass, and trace_of clears it before a run and copies it
// into the trace at the end.
std::vector<std::string> g_calls;

// Command 400 records its arguments and gives the first + 1.
void recording_command(int32_t) {
  // Notes what a command can see in the middle of a pass, which the snapshots between passes miss:
  // the top instance and the cmdresult left by whatever ran before. Both argument slots are
  // printed even for a call with one argument, such as (cmd 400 l0), so a stale second slot is
  // compared too.
  std::ostringstream line;
  line << "cmd top " << nowscript << " args " << cmdargs[0] << " " << cmdargs[1] << " before " << cmdresult;
  g_calls.push_back(line.str());
  // The sum is made unsigned so that it wraps: a first argument of 2147483647 gives -2147483648,
  // where a signed addition would be undefined behaviour.
  cmdresult = static_cast<int32_t>(static_cast<uint32_t>(cmdargs[0]) + 1u);
}

// Both pointers are borrowed. A test that builds its source in a std::string must keep that string
// alive and unchanged for as long as the Program is used.
struct Program {
  const char* name;
  const char* source;
};

// Script 1 is the one started; the others are reached through call or command 176. Results go to
// g0 up to g12, the globals that trace_of prints, so a value put in a higher one would go
// uncompared. FlowGivesItsValues finds some of these programs by name, so a renamed entry must be
// renamed there too.
const Program PROGRAMS[] = {
    {"break and continue of one and two levels",
     "script 1 locals 3 (do (while (< l0 6) (do (+= &l0 1) (for &l1 1 5 1 (do (if (== l1 2) (then (continue 1)))"
     " (if (== l1 4) (then (break 1))) (+= &g0 l1) (if (== l0 3) (then (continue 2))) (if (== l0 5) (then (break 2)))"
     " (+= &g1 1))))) (:= &g2 (+ l0 (* l1 10))) (while 1 (break 0)) (while (< l2 9) (do (+= &l2 1) (if (> l2 3) (then (break 1))))) (:= &g3 l2)"
     " (cmd 400 g0 g1)) end"},
    {"switch with fall-through, no match, and a continue in the last block",
     "script 1 locals 2 (do (for &l0 0 5 1 (do (switch l0 0 (do (+= &g0 1)) 1 2 (do (+= &g1 1) (continue 1))"
     " 3 (do (+= &g2 1) (break 1)) 4 (do (+= &g3 (cmd 400 l0))) (do (+= &g4 1) (continue 1))) (+= &g5 1)))"
     " (switch 9 1 (do (+= &g6 1))) (switch 2 1 (do (+= &g6 2)) 2 (do (+= &g7 1) (continue 1)))) end"},
    {"exit and exitreturn inside loops and called scripts",
     "script 1 locals 1 (do (for &l0 1 4 1 (do (+= &g0 (call 2 l0)) (call 3 l0))) (cmd 400 g0 g1)"
     " (while 1 (do (+= &g2 1) (if (> g2 2) (then (exit)))))  (:= &g3 99)) end "
     "script 2 locals 2 args 1 (do (for &l1 1 10 1 (do (if (== l1 l0) (then (exitreturn (* l1 3)))))) (return 7)) end "
     "script 3 locals 1 args 1 (do (while 1 (do (+= &g1 l0) (if (> g1 5) (then (exit)) (else (break 1)))))) end"},
    {"commands that wait inside loops and inside called scripts",
     "script 1 locals 2 (do (for &l0 1 3 1 (do (:= &l1 (+ l1 (call 4 l0))) (cmd 400 l1 (* 2 (cmd 1 1)))"
     " (while (< g0 l0) (do (+= &g0 1) (cmd 1 1))))) (:= &g1 l1)) end "
     "script 4 locals 1 args 1 (do (cmd 400 l0) (if (cmd 1 l0) (then 1) (else (cmd 400 (cmd 1 0))))"
     " (exitreturn (+ l0 (cmd 400 5)))) end"},
    {"a command that starts a script from a loop",
     "script 1 locals 1 (do (for &l0 1 3 1 (do (+= &g0 (cmd 176 5 l0 2)) (cmd 400 g0)))) end "
     "script 5 locals 2 args 2 (do (cmd 1 1) (return (* l0 l1))) end"},
    {"divisions by zero and variables out of range inside loops and calls",
     "script 1 locals 2 (do (for &l0 -2 2 1 (do (+= &g0 (/ 12 l0)) (+= &g1 (mod 7 l0)) (:= &g2 (call 6 l0))))"
     " (:= 5000 3) (+= -9 1) (:= &g3 (+ 1 (/ 1 0)))) end "
     "script 6 locals 1 args 1 (do (return (% 100 l0))) end"},
    {"continue and break into nodes other than loops",
     "script 1 locals 2 (do (while (< l0 3) (do (+= &l0 1) (:= &g0 (+ g0 (do (+= &l1 1) (if (< l1 4) (then (continue 2)))"
     " l1))))) (while (< g1 3) (do (+= &g1 1) (switch (do (if (== g1 2) (then (break 2))) g1) 1 (do (+= &g2 1))"
     " 3 (do (+= &g2 10))))) (:= &g3 (if 0 (then 1) (else (do (+= &g4 1) (continue 1)))))) end"},
    {"recursion with exitreturn to the last instance",
     "script 1 (do (:= &g0 (call 7 10)) (:= &g1 (call 8 1))) end "
     "script 7 locals 1 args 1 (do (if (< l0 2) (then (exitreturn l0))) (exitreturn (+ (call 7 (- l0 1)) (call 7 (- l0 2))))) end "
     "script 8 locals 1 args 1 (do (exitreturn (+ 1 (call 8 l0)))) end"},
    {"a called script whose header gives a negative argument count",
     "script 1 (do (:= &g0 (call 2 5 6)) (:= &g1 (call 3 5 6))) end "
     "script 2 locals 2 args -1 (do (return (+ 1 (+ l0 l1)))) end script 3 locals 1 args 3 (do (return l0)) end"},
    {"every operator, and the short-circuits",
     "script 1 locals 3 (do (:= &l0 7) (:= &l1 -3) (:= &g0 (+ (random 1 1) (exponent 2 5) (mod l0 l1) (/ l0 l1) (* l0 l1)))"
     " (:= &g1 (- (+ (xor l0 l1) (or l0 l1)) (and l0 l1))) (:= &g2 (+ (== l0 7) (!= l0 7) (< l1 l0) (> l1 l0)"
     " (<= l0 7) (>= l1 0))) (:= &g3 (+= &l2 4)) (:= &g4 (-= &l2 1)) (:= &g5 (! l2)) (:= &g6 (&& l0 (cmd 400 1)))"
     " (:= &g7 (|| 0 (cmd 400 2))) (:= &g8 (^^ l0 (cmd 400 3))) (:= &g9 (&& 0 (cmd 400 4))) (:= &g10 (|| 1 (cmd 400 5)))"
     " (:= &g11 (&& 1 2 3)) (:= &g12 (! )) (cmd 400 l2)) end"},
    {"loops of math, variable changes and ifs, some run as flat instructions, in calls at several depths",
     "script 1 locals 4 (do (for &l0 1 60 1 (do (:= &g0 (+ g0 (:= &g0 (mod l0 7)))) (:= &g1 (+= &g2 l0))"
     " (:= &g3 (-= &g4 (* l0 100000007))) (if (> (/ l0 -1) -30) (then (+= &g5 (/ l0 2)))"
     " (else (if (== (mod l0 -1) 0) (then (-= &g5 1))))) (:= &g6 (+ 1 (if (and l0 1) (then 2))))"
     " (:= &g7 (do (+= &l1 1) (if l0))) (if) (:= &g8 (xor (or g8 l0) (- (and l0 12) (!= l0 g8))))))"
     " (for &l2 50 1 -3 (do (while (< l3 l2) (do (+= &l3 2) (:= &g9 (>= l3 (<= l2 l3))))) (+= &l2 -1)))"
     " (while l1 (do (-= &l1 1) (+= &g10 (* l1 l1)))) (:= &g12 (call 2 6)) (cmd 400 g0 g1)) end "
     "script 2 locals 2 args 1 (do (for &l1 1 (* l0 5) 1 (do (+= &g11 (* l1 l0)) (if (< l1 3) (then (+= &g11 1)))))"
     " (if (> l0 1) (then (:= &l1 (+ l1 (call 2 (- l0 1)))))) (return l1)) end"},
    {"break and continue in loops of math, to the loop and to other levels",
     "script 1 locals 3 (do (while 1 (do (+= &l0 1) (if (> l0 70) (then (break 1)))"
     " (if (== (mod l0 3) 0) (then (continue 1))) (do (if (== (mod l0 5) 0) (then (continue 2))) (+= &g0 (* l0 2)))"
     " (:= &g1 (+ g1 (do (if (== (mod l0 7) 0) (then (break 2))) l0))) (+= &g2 1)))"
     " (for &l1 1 80 1 (do (if (< l1 3) (then (:= &g3 (+ (continue 1) 5)))) (+= &g4 l1)"
     " (do (if (> l1 60) (then (break 1))) (+= &g5 1)) (if (> l1 75) (then (break 1)))))"
     " (for &l2 1 40 1 (then (+= &g6 l2) (if (== l2 30) (then (break 1))) (+= &g7 1)))"
     " (while (< g8 50) (do (+= &g8 1) (if (< g8 45) (then (continue 0))) (+= &g9 1)))"
     " (while (< g10 50) (do (+= &g10 1) (if (< g10 45) (then (continue 1))) (if g10 (then (continue 3))))) (cmd 400 g0 g1)) end"},
    {"switches in loops of math: shared blocks, no match, a last block, cases that change the value",
     "script 1 locals 3 (do (for &l0 0 60 1 (do (switch (mod l0 6) 0 1 (do (+= &g0 l0)) 2 (do (+= &g1 1) (continue 2))"
     " (+ 1 2) (do (+= &g2 1) (if (> l0 50) (then (break 2)))) (:= &l1 4) (do (+= &g3 l1)) (do (+= &g4 1))) (+= &g5 1)))"
     " (for &l2 1 40 1 (do (switch l2 (do (+= &g6 1)) (:= &l2 (+ l2 1)) (do (+= &g7 l2)) 30 (do (+= &g8 1)))"
     " (switch g9 (+= &g9 1) (do (+= &g10 1))) (switch l2 3) (switch (+ l2 (continue 1)) 1 (do (+= &g11 1)))"
     " (+= &g12 (switch l2 5 (do 1))))) (cmd 400 g0 g1)) end"},
};

// Owns the switch between the two ways of running. Since trace_of cycles the whole fixture, a test
// body can call it any number of times and in any order.
class FastFormTest : public ScriptTest {
 protected:
  // The handler of command 400 is swapped once the commands are installed, and saved_ keeps the
  // one that was there for TearDown.
  void SetUp() override {
    ScriptTest::SetUp();
    install_script_commands();
    saved_ = replace_script_command_handler(400, recording_command);
  }
  // Undoes SetUp in reverse order. The fast form is turned back on here because a run may have
  // left it off, and the flag outlives the fixture.
  void TearDown() override {
    replace_script_command_handler(400, saved_);
    script_fast_paths = true;
    ScriptTest::TearDown();
  }

  // `seed`: a compiled script file that replaces script 1, started with the argument 5.
  std::vector<std::string> trace_of(const Program& program, bool fast, int64_t budget,
                                    const std::filesystem::path& seed = {}) {
    // The framework has already called SetUp before the test body and will call TearDown after it.
    // Tearing down first and setting up second keeps the pairs matched however many traces a test
    // takes, and leaves the last run's state readable after the return.
    TearDown();
    SetUp();
    script_fast_paths = fast;
    script_node_budget = budget;
    g_calls.clear();
    // These outlive a run and are part of the trace, so the second run of a pair would otherwise
    // start with what the first one left and differ for no reason of its own.
    std::fill(cmdargs, cmdargs + CMDARG_COUNT, 0);
    cmdresult = 0;
    seed_random(7);  // the same draws for the random operator both ways
    // The start counter runs on from one run to the next. Only differences from this value go into
    // the trace: with 10 before the run and 13 after it, the trace says 3.
    const int32_t startsbefore = scriptstartcount;
    write(program.source);
    // The copy has to follow write, which puts its own script 1 in the folder; in the other order
    // the seed would be overwritten.
    if (!seed.empty())
      std::filesystem::copy_file(seed, folder_ / "1.ksz", std::filesystem::copy_options::overwrite_existing);
    std::vector<std::string> trace;
    EXPECT_EQ(seed.empty() ? start(1) : start(1, {5}), START_STARTED);
    // Waiting scripts need several passes. The cap ends the runs of scripts that would go on for
    // ever, and those are still compared over the passes they had.
    for (int pass = 0; pass < 60 && nowscript >= 0; ++pass) {
      script_scheduler();
      std::ostringstream line;
      line << "pass " << pass << " top " << nowscript << " cmdresult " << cmdresult << ":";
      // Goes from the outermost caller up to the top instance, so state held for a caller is
      // checked as well as that of the running script. After the last script has ended nowscript
      // is -1 and no instance is printed.
      for (int32_t i = 0; i <= nowscript; ++i) {
        const ScriptInstance& s = runningscripts[i];
        line << " [" << s.id << " st " << s.state << " ptr " << s.ptr << " argn " << s.argn << " depth " << s.depth
             << " kind " << s.kind << " value " << s.value << " argc " << s.argc << " ret " << s.retval << " base "
             << s.stackbase << " wait " << s.waitarg << " by " << s.calledby << " resume " << s.resumeresult << "]";
      }
      line << " stack";
      // Stops at used: words above it are leftovers that no instance holds, and the two ways are
      // free to differ there.
      for (int32_t i = 0; i < scriptstack.used; ++i) line << " " << scriptstack.buffer[static_cast<size_t>(i)];
      trace.push_back(line.str());
    }
    std::ostringstream end;
    end << "globals";
    // Thirteen globals, g0 to g12, match the highest one the program tables write.
    for (int g = 0; g < 13; ++g) end << " " << global[g];
    end << " cmdargs " << cmdargs[0] << " " << cmdargs[1] << " " << cmdargs[2] << " starts "
        << scriptstartcount - startsbefore;
    // Slots with id 0 are skipped. Use and reference counts show a start or an end that one way
    // counts and the other does not, even where the script's results agree. The last use is taken
    // relative to startsbefore, like the number of starts.
    for (const ScriptCacheEntry& entry : scriptcache)
      if (entry.id != 0)
        end << " [" << entry.id << " use " << entry.totaluse << " last " << entry.lastuse - startsbefore << " refs "
            << entry.refcount << "]";
    trace.push_back(end.str());
    // Calls and errors are appended in the order they happened, so the same calls made in another
    // order also fail the comparison.
    for (const std::string& call : g_calls) trace.push_back(call);
    for (const std::string& e : g_scripterrs) trace.push_back("error " + e);
    return trace;
  }

 private:
  ScriptCommandHandler saved_ = nullptr;
};

TEST_F(FastFormTest, SameStatesAsNodeByNode) {
  for (const Program& program : PROGRAMS) {
    SCOPED_TRACE(program.name);
    // The compiler may evaluate the two arguments in either order. That does no harm, because
    // trace_of resets everything it compares before it runs.
    EXPECT_EQ(trace_of(program, true, 200000), trace_of(program, false, 200000));
  }
}

// The budget running out at each node in turn: the fast form must hand the
// instance back exactly where the step loop stops.
TEST_F(FastFormTest, SameStatesWhereTheBudgetRunsOut) {
  for (const Program& program : PROGRAMS) {
    SCOPED_TRACE(program.name);
    // The programs that need more nodes than the largest budget here are run with 200000 in the
    // test above, so this loop covers the stops among their early nodes.
    for (int64_t budget = 1; budget <= 400; ++budget) {
      SCOPED_TRACE(budget);
      const std::vector<std::string> nodebynode = trace_of(program, false, budget);
      const std::vector<std::string> fast = trace_of(program, true, budget);
      // An assertion that ends the test, since one difference tends to show at many neighbouring
      // budgets; the traces above name the program and the smallest budget that fails.
      ASSERT_EQ(fast, nodebynode);
    }
  }
}

// Nodes whose words overlap share argument sites. In this script (cut down
// from a mutated one) a for's body block names itself as an argument, and a
// node around it names the block from the same word: had that node written
// its argument there, the block would be its own argument to the fast form,
// a recursion without end.
TEST_F(FastFormTest, OverlappingNodesDoNotShareTheirArguments) {
  const std::string source = "script 1 locals 2 (raw "
      "2 0 2 5 196 2 50331658 88 10 21 5 12 2 15 18 4 0 0 1 6 0 2 0 2 "
      "26 37 5 17 2 31 34 1 67108863 1 1 1 0 2 7 5 45 48 51 54 57 1 -2 0 "
      "1 1 0 1 4 0 1 1 0 2 5 45 48 51 54 57 1 -2 0 1 1 0 1 4 "
      "0 1 1 0 2 0 3 63 90 117 2 4 2 68 79 5 10 2 73 76 4 1 0 1 "
      "2 0 2 5 1 83 2 12 1 87 1 2 0 2 16252932 2 95 106 5 10 2 100 103 4 "
      "0 0 1 5 0 2 0 2 5 1 83 2 12 1 87 1 2 0 2 16252932 2 95 106 5 "
      "10 2 100 103 4 0 0 1 5 0 2 5 1 110 2 11 1 114 145 156 5 17 2 150 "
      "153 1 0 0 1 1 0 2 12 1 160 1 1 0 1 1 0 2 0 1 170 5 17 2 "
      "175 178 1 1 0 4 1 0 -524286 65535 1 -1 -1 -1 -1 12189695 327680 1114112 0 0 262146 0 0 "
      ") end";
  const Program overlapping = {"a block that overlaps the node around it", source.c_str()};
  EXPECT_EQ(trace_of(overlapping, true, 2000), trace_of(overlapping, false, 2000));
}

// Tall expressions in every instance of a recursion to the last instance:
// the fast form's own recursion stays within the machine's stack.
TEST_F(FastFormTest, TallTreesInADeepRecursion) {
  std::string tall = "l0";
  // Wraps the text 60 times: l0, then (+ 1 l0), then (+ 1 (+ 1 l0)), so the value is l0 + 60 while
  // the tree is 60 operators high.
  for (int level = 0; level < 60; ++level) tall = "(+ 1 " + tall + ")";
  // Script 2 has no condition that ends its recursion. The tall sum stands before the call in the
  // addition, so its value has to be held in every level while the next one runs.
  const std::string source = "script 1 (do (:= &g0 (call 2 1))) end script 2 locals 1 args 1 (do (return (+ " + tall +
                             " (call 2 (+ l0 1))))) end";
  const Program program{"tall", source.c_str()};
  EXPECT_EQ(trace_of(program, true, 2000000), trace_of(program, false, 2000000));
  // Shows that the recursion was really driven to a script error; without one, the equal traces
  // would say little about depth. The errors are those of whichever run came last.
  EXPECT_FALSE(g_scripterrs.empty());
}

// Scripts made at random from every node kind, flow id and operator, with
// waits and calls among them, small node budgets and any levels for break
// and continue: both ways must agree on all of them.
class RandomScript {
 public:
  // The seed fixes the numbers drawn, so the text and the budget a test draws afterwards from the
  // same object can be had again.
  explicit RandomScript(uint32_t seed) : random_(seed) {}

  // Only what a whole called script's program takes, and calls.
  bool whole = false;

  std::string expression(int depth) {
    // Every path down passes a smaller depth, so the text is finite. The test is for zero or less
    // because block takes off one more: at depth 1 a loop asks for a block of depth 0, whose
    // statements are asked for at depth -1. One draw in four ends early as a leaf.
    if (depth <= 0 || pick(4) == 0) return leaf();
    // whole_expression calls back into expression for its parts, so nested parts pass through the
    // leaf test above and stay within the reduced set.
    if (whole) return whole_expression(depth);
    // The positions matter: 16 to 18 are the three operators that change a variable, and the code
    // below gives those a reference as first argument. A new entry must keep that range right and
    // raise the 23 in the draw.
    static const char* const OPERATORS[] = {"random", "exponent", "%", "/", "*", "-", "+", "xor", "or", "and",
                                            "==", "!=", "<", ">", "<=", ">=", ":=", "+=", "-=", "!", "&&", "||",
                                            "^^"};
    switch (pick(14)) {
      case 0:
      case 1:
      case 2: {
        const int32_t op = pick(23);
        // One node in five gets 0 to 3 arguments instead of two, so that operators with missing or
        // surplus arguments are compared as well.
        const int32_t argc = pick(5) == 0 ? pick(4) : 2;
        std::string node = std::string("(") + OPERATORS[op];
        // The reference counts as the first argument, which is why the loop starts at 1. With no
        // arguments at all the other branch writes just the operator, as in (:=).
        if (op >= 16 && op <= 18 && argc >= 1) {
          node += " " + reference();
          for (int32_t i = 1; i < argc; ++i) node += " " + expression(depth - 1);
        } else {
          for (int32_t i = 0; i < argc; ++i) node += " " + expression(depth - 1);
        }
        return node + ")";
      }
      case 3: return block("do", depth);
      case 4: return if_node(depth);
      // The condition is random and may stay true for good; the node budget and the cap on passes
      // in trace_of bound such a loop.
      case 5: return "(while " + expression(depth - 1) + " " + block("do", depth - 1) + ")";
      case 6:
        // The step is -1 to 2, so loops that count down, loops whose step is 0 and loops whose
        // limits lie the wrong way round all turn up.
        return "(for " + reference() + " " + leaf() + " " + leaf() + " " + std::to_string(pick(4) - 1) + " " +
               block("do", depth - 1) + ")";
      // Leaving a script or a loop is rarer than the rest, so that most scripts run for a while.
      case 7:
        if (pick(3) != 0) return expression(depth - 1);
        // Levels run from -1 to 2, whatever the number of loops around the node, so levels below
        // one and levels that reach past the outermost loop occur.
        return std::string(pick(2) == 0 ? "(break " : "(continue ") + std::to_string(pick(4) - 1) + ")";
      case 8:
        if (pick(4) != 0) return expression(depth - 1);
        return pick(2) == 0 ? "(exit)" : "(exitreturn " + expression(depth - 1) + ")";
      case 9: return "(return " + expression(depth - 1) + ")";
      case 10: {
        std::string node = "(switch " + expression(depth - 1);
        const int32_t cases = pick(4);
        for (int32_t i = 0; i < cases; ++i) {
          // A block may come without a case value before it, and there may be no blocks at all.
          // This yields shapes such as (switch l0 3 (do ...) (do ...)) and (switch l0).
          if (pick(4) != 0) node += " " + leaf();
          node += " " + block("do", depth - 1);
        }
        return node + ")";
      }
      case 11: return "(cmd 400 " + expression(depth - 1) + " " + leaf() + ")";
      case 12: return "(cmd 1 " + std::to_string(pick(3)) + ")";
      // Script 2 is generated by this same function, so a call from inside it is a recursion.
      default: return "(call 2 " + expression(depth - 1) + " " + expression(depth - 1) + ")";
    }
  }
  std::string whole_expression(int depth) {
    // Twelve entries, matching the draw below. Division and mod are written apart, with a constant
    // as divisor.
    static const char* const OPERATORS[] = {"*", "-", "+", "xor", "or", "and", "==", "!=", "<", ">", "<=", ">="};
    switch (pick(15)) {
      case 0:
      case 1:
        return std::string("(") + OPERATORS[pick(12)] + " " + expression(depth - 1) + " " + expression(depth - 1) +
               ")";
      // The divisor is a constant from -2 to 2, so division by zero is among the cases.
      case 2: return std::string(pick(2) == 0 ? "(/ " : "(mod ") + expression(depth - 1) + " " +
                     std::to_string(pick(5) - 2) + ")";
      case 3: return std::string(pick(2) == 0 ? "(:= " : "(+= ") + reference() + " " + expression(depth - 1) + ")";
      case 4: return block("do", depth);
      case 5: return if_node(depth);
      case 6: return "(return " + expression(depth - 1) + ")";
      case 7:
        if (pick(3) != 0) return expression(depth - 1);
        return pick(2) == 0 ? "(exit)" : "(exitreturn " + expression(depth - 1) + ")";
      case 8: return "(switch " + expression(depth - 1) + " 1 (do " + expression(depth - 1) + ") 2 (do " +
                     expression(depth - 1) + "))";
      // Script 3 belongs to the test that sets whole; it hands its argument, 0 to 2, to command 1
      // and so can wait in the middle of the expression around the call.
      case 9: return "(call 3 " + std::to_string(pick(3)) + ")";
      case 12: return "(while " + expression(depth - 1) + " " + block("do", depth - 1) + ")";
      case 13:
        return "(for " + reference() + " " + leaf() + " " + leaf() + " " + std::to_string(pick(4) - 1) + " " +
               block("do", depth - 1) + ")";
      case 14: return std::string(pick(2) == 0 ? "(break " : "(continue ") + std::to_string(pick(3)) + ")";
      // Draws 10 and 11 have no case of their own and land here, so two nodes in fifteen call
      // script 2.
      default: return "(call 2 " + expression(depth - 1) + " " + expression(depth - 1) + ")";
    }
  }
  // The two blocks are drawn independently: one if in eight has neither block and one in eight has
  // an else without a then.
  std::string if_node(int depth) {
    std::string node = "(if " + expression(depth - 1);
    if (pick(4) != 0) node += " " + block("then", depth - 1);
    if (pick(2) == 0) node += " " + block("else", depth - 1);
    return node + ")";
  }
  std::string block(const char* name, int depth) {
    std::string node = std::string("(") + name;
    // One to four statements, so a block is not empty.
    const int32_t statements = 1 + pick(4);
    for (int32_t i = 0; i < statements; ++i) node += " " + expression(depth - 1);
    return node + ")";
  }
  // Gives 0 to n - 1, and n must be above zero. The remainder of the unsigned draw is used rather
  // than a library distribution, because the standard fixes the numbers of mt19937 but not those
  // of the distributions.
  int32_t pick(int32_t n) { return static_cast<int32_t>(random_() % static_cast<uint32_t>(n)); }

 private:
  std::string leaf() {
    // Constants from -2 to 4, g0 to g3 and l0 to l2. The locals match the "locals 3" in the
    // headers the tests write around the generated blocks; reference keeps to the same ranges.
    switch (pick(3)) {
      case 0: return std::to_string(pick(7) - 2);
      case 1: return "g" + std::to_string(pick(4));
      default: return "l" + std::to_string(pick(3));
    }
  }
  std::string reference() { return pick(2) == 0 ? "&g" + std::to_string(pick(4)) : "&l" + std::to_string(pick(3)); }

  std::mt19937 random_;
};

TEST_F(FastFormTest, SameStatesOnRandomScripts) {
  for (uint32_t seed = 1; seed <= 1500; ++seed) {
    SCOPED_TRACE(seed);
    RandomScript maker(seed);
    const std::string source = "script 1 locals 3 " + maker.block("do", 5) + " end script 2 locals 3 args 2 " +
                               maker.block("do", 4) + " end";
    // Puts the whole script text in a failure message, so that a failing case can be copied out
    // and cut down by hand.
    SCOPED_TRACE(source);
    const Program program{"random", source.c_str()};
    // From 1 to 3000, drawn after the text so that the seed decides it too.
    const int64_t budget = 1 + maker.pick(3000);
    ASSERT_EQ(trace_of(program, true, budget), trace_of(program, false, budget));
  }
}

// Called scripts made only of math, variables, blocks, ifs, switches,
// return, exitreturn, exit and calls, which run as one program: the values
// the levels around a call hold (statement values, a condition, arguments
// taken before a later one changes their variable) must be handed back as
// the step loop holds them when the call waits, refuses or overloads. (A
// script's first call loads it in the step loop: the fast form calls only
// scripts in the cache.)
const Program WHOLE_PROGRAMS[] = {
    {"values held around calls that wait",
     "script 1 (do (:= &g0 (call 2 6 0)) (:= &g1 (call 2 3 4))) end "
     "script 2 locals 3 args 2 (do (:= &l2 7)"
     " (if l1 (then (:= &l1 0) (return (* 2 (call 3 l1 l2 l0)))) (else (return (+ l2 (call 3 l2 l1 l0))))))"
     " end "
     "script 3 locals 3 args 3 (do (cmd 400 l0 l1) (cmd 1 1) (return (+ l0 (* l1 l2)))) end"},
    {"arguments taken before a later argument changes their variable",
     "script 1 (do (:= &g2 (call 7 3 4)) (:= &g3 (call 7 5 6))) end "
     "script 7 locals 3 args 2 (do (:= &l2 7) (+= &g2 (call 3 l0 (:= &l0 9) l1)) (return l2)) end "
     "script 3 locals 3 args 3 (do (cmd 400 l0 l1) (cmd 1 1) (return (+ l0 (* l1 l2)))) end"},
    {"a statement's value, a switch and exit around calls of a script the fast form leaves to the step loop",
     "script 1 locals 1 (do (for &l0 1 4 1 (do (+= &g0 (call 2 l0))))) end "
     "script 2 locals 2 args 1 (do (+= &l1 (* l0 5)) (switch (mod l0 3) 0 (do (+= &g1 1)) 1 (do (+= &g2 l0)))"
     " (if (== l0 3) (then (exit))) (:= &g3 (+ l1 (call 3 l0))) (exitreturn (- l1 (call 3 l1)))) end "
     "script 3 locals 1 args 1 (do (while (> l0 10) (do (-= &l0 10))) (return (cmd 400 l0 5))) end"},
    {"recursion past the depth the fast form holds, and a call of a missing script",
     "script 1 (do (:= &g0 (call 4 45))) end "
     "script 4 locals 1 args 1 (do (if (< l0 1) (then (return (+ (* l0 3) (call 99 l0))))) (return (+ 1 (call 4 (- l0 1)))))"
     " end"},
    {"recursion that leaves the script from inside its levels",
     "script 1 (do (:= &g1 (call 5 12))) end "
     "script 5 locals 1 args 1 (do (if (< l0 2) (then (exitreturn l0))) (exitreturn (+ (call 5 (- l0 1))"
     " (call 5 (- l0 2))))) end"},
    {"loops in a called script: their values, breaks and continues, and a break inside a node counted after it",
     "script 1 (do (:= &g0 (call 2 3)) (:= &g0 (call 2 4))) end "
     "script 2 locals 3 args 1 (do (:= &g1 (for &l1 1 l0 1 (:= &l2 (* l1 5)))) (:= &g2 (while (< l1 9) (:= &l1 (+ l1 1))))"
     " (:= &g3 (while 1 (do (+= &l2 1) (if (> l2 40) (then (break 1))) (if (== (mod l2 3) 0) (then (continue 1)))"
     " (+= &g4 l2)))) (:= &g5 (+ 1 (while 1 (do (+= &l0 1) (if (> l0 6) (then (break 1)))))))"
     " (for &l1 1 3 1 (do (+= &g6 (call 4 l1)))) (:= &g7 (while l0 (-= &l0 (+ 0 1)))) (return (+ l0 l2))) end "
     "script 4 locals 1 args 1 (do (return (* l0 l0))) end"},
    {"a loop's condition and values held around calls that wait, in a called script and in a script's own loops",
     "script 1 locals 2 (do (:= &g0 (call 2 2)) (:= &g0 (call 2 3))"
     " (for &l0 1 3 1 (do (+= &g1 (call 3 l0 (* l0 2) l1)) (+= &l1 1)))"
     " (while (< l1 6) (do (+= &l1 1) (+= &g2 (call 3 l1 1 1))))) end "
     "script 2 locals 2 args 1 (do (:= &l1 l0) (while l1 (do (:= &l1 0) (+= &g3 (call 3 l0 l1 5))))"
     " (for &l1 l0 (+ l0 2) 1 (+= &g4 (call 3 l1 2 3))) (while (< l0 9) (:= &l0 (+ l0 (call 3 1 1 1)))) (return l1)) end "
     "script 3 locals 3 args 3 (do (cmd 400 l0 l1) (cmd 1 1) (return (+ l0 (* l1 l2)))) end"},
    {"calls until the instances run out",
     "script 1 (do (:= &g0 (call 6 1))) end script 6 locals 1 args 1 (do (return (+ l0 (call 6 l0)))) end"},
};

TEST_F(FastFormTest, WholeCalledScriptsAsNodeByNode) {
  for (const Program& program : WHOLE_PROGRAMS) {
    SCOPED_TRACE(program.name);
    // In the first program the first call has l0 = 6, l1 = 0 and l2 = 7, so it returns 7 plus
    // script 3's result for 7, 0 and 6. Script 3 waits before giving 7 + 0 * 6 = 7. The first 7
    // must survive that wait for global 0 to become 14.
    EXPECT_EQ(trace_of(program, true, 2000000), trace_of(program, false, 2000000));
    for (int64_t budget = 1; budget <= 400; ++budget) {
      SCOPED_TRACE(budget);
      ASSERT_EQ(trace_of(program, true, budget), trace_of(program, false, budget));
    }
  }
}

// Random called scripts of that kind, with loops, calling themselves and a
// script that waits, with random budgets.
TEST_F(FastFormTest, WholeCalledScriptsOnRandomScripts) {
  for (uint32_t seed = 1; seed <= 800; ++seed) {
    SCOPED_TRACE(seed);
    RandomScript maker(seed);
    // Must be set before any text is drawn, as expression reads it at each node.
    maker.whole = true;
    // Script 2 is called twice: the first call brings it into the cache, so the second can run in
    // the fast form. The second also takes the first one's result, through g0, as its argument.
    const std::string source = "script 1 locals 3 (do (:= &g0 (call 2 " + std::to_string(maker.pick(5)) +
                               " 1)) (:= &g1 (call 2 g0 2))) end script 2 locals 3 args 2 (do (+= &l2 1) (if (> l2 4)"
                               " (then (exitreturn l0))) " + maker.block("do", 4) +
                               ") end script 3 locals 1 args 1 (do (cmd 1 l0) (return 5)) end";
    SCOPED_TRACE(source);
    const Program program{"random", source.c_str()};
    // Half the budgets lie in 1 to 300, to run out early and inside calls, and half in 1 to 30000,
    // to let loops and recursion get further.
    const int64_t budget = 1 + maker.pick(maker.pick(2) == 0 ? 300 : 30000);
    ASSERT_EQ(trace_of(program, true, budget), trace_of(program, false, budget));
  }
}

// A script whose argument words make its nodes reach one another again (a
// node's arguments inside another's words): the fast form looks at such
// code within bounds, and both ways agree.
TEST_F(FastFormTest, NodesThatReachThemselvesAgain) {
  const auto seed = std::filesystem::path(TALEMILL_SOURCE_DIR) / "fuzz" / "corpus" / "script" / "cycle_1.ksz";
  // A placeholder: trace_of writes this empty script and then puts the seed in its place, starting
  // it with the argument 5.
  const Program program{"cycle", "script 1 (do) end"};
  for (const int64_t budget : {50, 1000, 20000})
    EXPECT_EQ(trace_of(program, true, budget, seed), trace_of(program, false, budget, seed)) << budget;
}

// The outcomes themselves, so that both ways cannot be wrong together.
TEST_F(FastFormTest, FlowGivesItsValues) {
  // The list is compared from g0 upwards and may stop early; globals past its end are not checked.
  struct Case {
    const char* program;
    std::vector<int32_t> globals;
  };
  // In the first program l0 = 1, 2 and 4 each add 1 + 3 to g0, while 3 and 5 add 1 before leaving
  // two levels, giving 14. In the second, continue in the shared block goes on into the block of
  // 3, so g2 counts l0 = 1, 2 and 3. Its (switch 9 1 ...) matches nothing and yet runs its last
  // block, hence 1 in g6. The recursion starts with the tenth Fibonacci number, 55.
  const Case cases[] = {
      {"break and continue of one and two levels", {14, 6, 15, 4}},
      {"switch with fall-through, no match, and a continue in the last block", {1, 2, 3, 5, 1, 6, 1, 1}},
      {"recursion with exitreturn to the last instance", {55, 127}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    // Only the fast form is run, as the tests above tie the other way to it. The trace is dropped;
    // the globals can still be read because trace_of tears down at its start and not at its end.
    for (const Program& program : PROGRAMS)
      if (std::string(program.name) == c.program) trace_of(program, true, 200000);
    for (size_t g = 0; g < c.globals.size(); ++g) EXPECT_EQ(global[g], c.globals[g]) << "global " << g;
  }
}

}  // namespace
