// Scripts run in one go against the node-by-node step loop: the same
// programs, with every flow construct and math operator, calls, recursion,
// waits, commands, the debugger and the node budget among them, must give the
// same globals, the same command calls (with every cmdargs value, also those
// past the command's arguments), the same instances (every field, their locals
// and the value stack) after every scheduler pass, the same debugger events,
// the same script errors and the same counts in the cache.
#include <algorithm>
#include <sstream>

#include "script_fixture.h"

namespace {

// One list takes the lines of the command, the debug hook and trace_of in the order they happen,
// so a command that runs a pass too early or too late shows up even when its values are right.
// trace_of clears it at the start of a run.
std::vector<std::string> g_trace;

// Command 400 records what it sees and gives its first argument + 1.
void recording_command(int32_t) {
  std::ostringstream line;
  // nowscript is the index of the top instance, so this only works while a script is running; a
  // command is called from one. The index and the script id together tell apart a call made at the
  // wrong depth and a call made by the wrong script.
  line << "cmd top " << nowscript << " id " << runningscripts[nowscript].id << " argc " << script_command_argc()
       << " args";
  // The programs pass command 400 at most four arguments, so the last two of these six slots
  // always hold what earlier work left there. They match only if both ways fill the slots alike.
  for (int i = 0; i < 6; ++i) line << " " << cmdargs[i];
  // This has to be read before the handler sets its own result below, as it shows the value that
  // was standing when the command was reached.
  line << " result before " << cmdresult;
  g_trace.push_back(line.str());
  // With no arguments, as in "(cmd 400)", slot 0 still holds an older value and the result is that
  // value + 1. A difference in leftovers therefore spreads into the script's own values too. After
  // "(cmd 400 7)" the result is 8.
  cmdresult = cmdargs[0] + 1;
}

// Command 401 turns the debugger's node and loop events on for as many events
// as its argument; each event records where the top instance stands.
int32_t g_debugevents = 0;
// Debug hook that writes down one event and counts it off. It reads the top instance, so it relies
// on the hook being called while a script is on the stack of instances. The position fields (ptr,
// argn, depth) show not just that an event came but at which node.
void record_debug_event(int32_t event) {
  const ScriptInstance& inst = runningscripts[nowscript];
  std::ostringstream line;
  line << "debug " << event << " top " << nowscript << " id " << inst.id << " state " << inst.state << " ptr "
       << inst.ptr << " argn " << inst.argn << " depth " << inst.depth << " stack " << scriptstack.used;
  g_trace.push_back(line.str());
  // The line is recorded first and the count lowered after, so "(cmd 401 5)" gives five lines and
  // the fifth event switches the hook off from inside itself.
  if (--g_debugevents <= 0) debughookbits = 0;
}
void debugger_command(int32_t) {
  // The count and the handler are in place before the bits go on, since the bits are what lets
  // events through; otherwise the first event could meet an old count or another handler.
  g_debugevents = cmdargs[0];
  scripthooks.debug_event = record_debug_event;
  // An argument of 0 or less must leave the bits clear: with them set, one event would still be
  // recorded before the countdown noticed that nothing was left.
  debughookbits = cmdargs[0] > 0 ? DEBUGHOOK_NODES | DEBUGHOOK_LOOPS : 0;
}

// A test case for the script interpreter. The source may hold several scripts, and script 1 is the
// one that gets started; the others are reached by call. The source is a std::string, not a
// literal pointer, because some sources are put together with padding() when the tables are built.
struct Program {
  // Shown with a failure to tell which program differed. For entries of PROGRAMS it is also the
  // key that source_of looks up, so a renamed entry needs the same change in the test that asks
  // for it.
  const char* name;
  std::string source;
  int64_t budget = 0;  // the step loop's node budget; 0 keeps the fixture's
};

// The only table source_of searches. The fields are filled by position, and an entry that gives no
// third value gets budget 0.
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

// Every flow id 0..15 (those without a meaning evaluate their arguments and
// finish), in loops and in called scripts.
const Program FLOW_PROGRAMS[] = {
    {"flow ids without a meaning, and do, then and else as values",
     "script 1 locals 1 (do (for &l0 1 6 1 (do (:= &g1 (node 2 1 (+= &g0 1) (+= &g0 l0)))"
     " (:= &g2 (+ (node 2 2 (+= &g3 l0)) 4)) (+= &g4 (node 2 8 (+= &g5 1) 5 (+= &g5 2)))"
     " (+= &g6 (node 2 9 (+= &g7 l0))) (:= &g8 (then 4)) (:= &g9 (else 5 6)) (+= &g10 (do 7 (* l0 2)))"
     " (+= &g11 (node 2 8)))) (cmd 400 g0 g4 g5 g7)) end"},
    {"for in every direction, with a step of 0 and a variable the body changes",
     "script 1 locals 3 (do (for &l0 3 1 -1 (do (+= &g0 l0))) (:= &g1 l0) (for &l0 1 10 3 (do (+= &g2 l0)))"
     " (:= &g3 l0) (for &l0 5 1 1 (do (+= &g4 1))) (for &g5 1 40 1 (do (+= &g5 l1) (+= &l1 1)))"
     " (for &l2 0 5 0 (do (+= &g6 1) (if (> g6 12) (then (break 1))))) (:= &g7 (for &l0 1 2 1 (do)))"
     " (for &l0 1 3 1 (do (for &l1 l0 3 1 (do (+= &g8 (* l0 l1)))))) (cmd 400 g1 g3 l2)) end"},
    {"if and while in their short forms, conditions from calls",
     "script 1 locals 2 (do (while (call 2 l0) (do (+= &l0 1) (+= &g0 l0))) (:= &g1 (if 0 (then 1)))"
     " (:= &g2 (if 1 (then) (else 3))) (:= &g3 (if 0 (then 2) (else))) (:= &g4 (if (call 2 9) (then 6) (else 7)))"
     " (while 0 (do (+= &g5 1))) (:= &g6 (while (< l1 3) (do (+= &l1 1)))) (cmd 400 l0 l1)) end "
     "script 2 locals 1 args 1 (do (return (< l0 5))) end"},
    {"break and continue of more than one level",
     "script 1 locals 3 (do (while (< l0 8) (do (+= &l0 1) (for &l1 1 6 1 (do (if (== l1 3) (then (continue 2)))"
     " (if (== l0 6) (then (break 2))) (+= &g0 (* l0 l1)))))) (:= &g1 l0)"
     " (for &l0 1 4 1 (do (for &l1 1 4 1 (do (while 1 (do (+= &l2 1) (if (== (mod l2 5) 0) (then (break 3)))"
     " (if (== (mod l2 3) 0) (then (continue 2))) (+= &g2 l2))) (+= &g3 100))) (+= &g4 1)))"
     " (for &l0 1 5 1 (do (for &l1 1 5 1 (do (if (> l1 l0) (then (continue 2))) (+= &g5 l1)))))"
     " (cmd 400 g0 g2 g4 g5)) end"},
    {"break and continue outside loops, and deeper than the script",
     "script 1 locals 1 (do (:= &g0 (call 2 1)) (:= &g1 (call 3 2)) (:= &g2 (call 4 3)) (cmd 400 g0 g1 g2)"
     " (for &l0 1 3 1 (do (+= &g3 1) (if (== l0 2) (then (break 9))))) (:= &g4 1)) end "
     "script 2 locals 1 args 1 (do (+= &g5 1) (if (< g5 4) (then (continue 1))) (return (+ l0 g5))) end "
     "script 3 locals 1 args 1 (do (return 5) (break 1) (+= &g6 1)) end "
     "script 4 locals 1 args 1 (do (while 1 (do (if 1 (then (do (break 3)))))) (exitreturn 8)) end"},
    {"switch with shared cases, fall-through by continue, no match and a default",
     "script 1 locals 2 (do (for &l0 0 7 1 (do (switch l0 0 (do (+= &g0 1)) 1 2 (do (+= &g1 l0) (continue 1))"
     " 3 (do (+= &g2 l0)) 4 (do (+= &g3 1) (continue 1)) (do (+= &g4 l0)))"
     " (:= &l1 (switch (mod l0 3) 5 (do (+= &g5 1)) 6 (do (+= &g5 2))))"
     " (switch l0 (+ 3 4) (do (+= &g6 7) (continue 1)))"
     " (switch (* l0 2) 2 (do (+= &g7 1) (break 1) (+= &g7 100)) 4 (do (continue 2)) 6 (do (+= &g8 1)))"
     " (+= &g9 1))) (cmd 400 g4 g5 g6 l1)) end"},
    {"switch in a called script, handing its cases back with exitreturn",
     "script 1 locals 1 (do (for &l0 -1 6 1 (do (+= &g0 (* (call 2 l0) (+ l0 2))) (+= &g1 (call 2 (- 5 l0)))))"
     " (cmd 400 g0 g1)) end "
     "script 2 locals 1 args 1 (do (switch l0 0 (do (exitreturn 10)) 1 (do (return 11)) 2 3 (do (exitreturn 23))"
     " 4 (do (continue 1)) 5 (do (return (+ 50 (call 2 0))))) (+= &g2 1)) end"},
    {"exit and exitreturn inside loops and inside called scripts",
     "script 1 locals 2 (do (for &l0 1 6 1 (do (+= &g0 (call 2 l0)) (call 3) (+= &g1 (call 4 l0))))"
     " (cmd 400 g0 g1 g2 g3) (while 1 (do (+= &l1 1) (if (== l1 4) (then (exit))) (+= &g4 l1))) (:= &g5 99)) end "
     "script 2 locals 2 args 1 (do (for &l1 1 10 1 (do (if (== l1 l0) (then (exitreturn (* l1 10)))))) (return 1))"
     " end "
     "script 3 (do (while 1 (do (+= &g2 1) (if (== (mod g2 4) 0) (then (exit)))))) end "
     "script 4 locals 1 args 1 (do (return l0) (if (> l0 3) (then (exit))) (return (* l0 3))) end"},
    {"return and exitreturn as values, and a script that ends without either",
     "script 1 locals 1 (do (:= &g0 (call 2 4)) (:= &g1 (call 3)) (:= &g2 (+ (call 2 1) (call 2 2)))"
     " (:= &g3 (return 7)) (:= &g4 (call 5 3)) (cmd 400 g0 g1 g2 g3)) end "
     "script 2 locals 1 args 1 (do (return (* l0 2)) (+= &l0 1) (return (+ l0 g9))) end "
     "script 3 (do (+= &g9 1)) end "
     "script 5 locals 2 args 1 (do (:= &l1 (exitreturn (* l0 5))) (:= &g6 1)) end"},
};

// Every math operator 0..22, those past the table, and the variables out of range.
const Program MATH_PROGRAMS[] = {
    {"every operator over a table of operands",
     "script 1 locals 4 (do (for &l0 0 9 1 (do (:= &l2 (call 2 l0)) (for &l1 0 9 1 (do (:= &l3 (call 2 l1))"
     " (:= &g10 (+ (* g10 31) (random l2 l3))) (:= &g11 (+ (* g11 31) (^ l2 l3)))"
     " (:= &g12 (+ (* g12 31) (mod l2 l3))) (:= &g13 (+ (* g13 31) (/ l2 l3)))"
     " (:= &g14 (+ (* g14 31) (* l2 l3))) (:= &g15 (+ (* g15 31) (- l2 l3))) (:= &g16 (+ (* g16 31) (+ l2 l3)))"
     " (:= &g17 (+ (* g17 31) (xor l2 l3))) (:= &g18 (+ (* g18 31) (or l2 l3)))"
     " (:= &g19 (+ (* g19 31) (and l2 l3))) (:= &g20 (+ (* g20 31) (== l2 l3)))"
     " (:= &g21 (+ (* g21 31) (!= l2 l3))) (:= &g22 (+ (* g22 31) (< l2 l3))) (:= &g23 (+ (* g23 31) (> l2 l3)))"
     " (:= &g24 (+ (* g24 31) (<= l2 l3))) (:= &g25 (+ (* g25 31) (>= l2 l3)))"
     " (:= &g26 (+ (* g26 31) (:= &g40 (+ l2 l3)))) (:= &g27 (+ (* g27 31) (+= &g41 l3)))"
     " (:= &g28 (+ (* g28 31) (-= &l1 0))) (:= &g29 (+ (* g29 31) (! l2)))"
     " (:= &g30 (+ (* g30 31) (&& l2 l3))) (:= &g31 (+ (* g31 31) (|| l2 l3)))"
     " (:= &g32 (+ (* g32 31) (^^ l2 l3))))) (cmd 1 1))) (cmd 400 g10 g11 g30 g32)) end "
     "script 2 locals 1 args 1 (do (switch l0 0 (do (exitreturn -2147483648)) 1 (do (exitreturn -7))"
     " 2 (do (exitreturn -2)) 3 (do (exitreturn -1)) 4 (do (exitreturn 0)) 5 (do (exitreturn 1))"
     " 6 (do (exitreturn 2)) 7 (do (exitreturn 3)) 8 (do (exitreturn 31)) (do (exitreturn 2147483647)))) end"},
    {"short-circuits skip calls that wait and commands",
     "script 1 locals 1 (do (for &l0 0 3 1 (do (+= &g0 (&& (mod l0 2) (call 2 l0))) (+= &g1 (|| (mod l0 2) (call 2 l0)))"
     " (+= &g2 (^^ (mod l0 2) (call 2 l0))) (+= &g3 (&& (== l0 2) (cmd 400 l0)))"
     " (+= &g4 (|| (< l0 2) (&& 1 (|| 0 (cmd 400 7)))))))) end "
     "script 2 locals 1 args 1 (do (+= &g9 1) (cmd 1 1) (return (* l0 3))) end"},
    {"operators past the table, odd argument counts and variables out of range",
     "script 1 locals 1 (do (for &l0 1 3 1 (do (+= &g0 (node 5 23 l0 2)) (+= &g1 (node 5 -1 l0 2))"
     " (+= &g2 (node 5 100 (+= &g3 1) l0)) (+= &g4 (+ 1 2 (+= &g5 l0))) (+= &g6 (! l0 9)) (+= &g7 (node 5 6))"
     " (:= 4096 l0) (+= 5000 1) (-= -2 1) (:= &g8 (+ g8 (:= 4096 2))) (:= &g9 (/ 7 (- l0 l0)))"
     " (+= &g9 (mod l0 0)))) (cmd 400 g0 g2 g4 g7)) end"},
    {"a global read out of range stops every script",
     "script 1 locals 1 (do (for &l0 1 3 1 (do (+= &g0 (call 2 l0)))) (cmd 400 g0)) end "
     "script 2 locals 1 args 1 (do (if (== l0 2) (then (return (global 4096)))) (return l0)) end"},
};

// Commands that wait, inside loops and inside called scripts, and commands of
// the command table as a game calls them.
const Program WAIT_PROGRAMS[] = {
    {"a wait inside a switch block in a for loop",
     "script 1 locals 1 (do (for &l0 0 5 1 (do (switch (mod l0 3) 0 (do (cmd 1 1) (+= &g0 l0)) 1 (do (cmd 1 0)"
     " (continue 1)) (do (+= &g1 (cmd 400 l0)) (cmd 1 2))) (+= &g2 1))) (cmd 400 g0 g1 g2)) end"},
    {"waits two calls deep, inside a while with continue and break",
     "script 1 locals 1 (do (for &l0 1 3 1 (do (+= &g0 (+ (call 2 l0) l0))))) end "
     "script 2 locals 2 args 1 (do (while 1 (do (+= &l1 1) (if (> l1 3) (then (break 1)))"
     " (if (== l1 2) (then (continue 1))) (+= &g1 (call 3 (* l0 l1))))) (exitreturn (* l0 l1))) end "
     "script 3 locals 1 args 1 (do (cmd 1 1) (cmd 400 l0) (return (+ l0 1))) end"},
    {"a wait whose resume breaks out of two loops",
     "script 1 locals 2 (do (for &l0 1 4 1 (do (for &l1 1 4 1 (do (cmd 1 1) (if (== (* l0 l1) 6) (then (break 2)))"
     " (+= &g0 (* l0 l1)))))) (:= &g1 l0) (:= &g2 l1)) end"},
    {"exitreturn of the value of a called script that waits",
     "script 1 locals 1 (do (for &l0 1 3 1 (do (+= &g0 (call 2 l0))))) end "
     "script 2 locals 1 args 1 (do (exitreturn (+ 1 (call 3 l0))) (+= &g5 1)) end "
     "script 3 locals 1 args 1 (do (for &l0 l0 3 1 (do (cmd 1 1) (+= &g1 l0))) (exitreturn (* l0 7))) end"},
    {"money commands in a loop",
     "script 1 locals 2 (do (cmd 250 0) (for &l0 1 50 1 (do (cmd 20 l0) (+= &l1 (cmd 249))"
     " (if (== (mod l0 10) 0) (then (cmd 21 3) (cmd 1 1))))) (:= &g0 l1) (:= &g1 (cmd 249))) end"},
};

// The debugger turned on while scripts that may run in one go are running.
const Program DEBUGGER_PROGRAMS[] = {
    {"the debugger steps into a called script",
     "script 1 locals 1 (do (for &l0 1 3 1 (do (+= &g0 (call 2 l0)))) (cmd 401 60) (+= &g1 (call 2 4))"
     " (+= &g2 (call 2 5))) end "
     "script 2 locals 2 args 1 (do (for &l1 1 l0 1 (do (+= &l1 0) (+= &g3 l1))) (exitreturn (* l0 l1))) end"},
    {"the debugger stays on across a wait inside a loop",
     "script 1 locals 1 (do (cmd 401 500) (for &l0 1 3 1 (do (cmd 1 1) (+= &g0 (call 2 l0)))) (:= &g1 g0)) end "
     "script 2 locals 1 args 1 (do (return (* l0 l0))) end"},
    {"the debugger turned on inside a called script's loop, off before it returns",
     "script 1 locals 1 (do (for &l0 1 3 1 (do (+= &g0 (call 2 l0))))) end "
     "script 2 locals 2 args 1 (do (for &l1 1 4 1 (do (if (== l1 2) (then (cmd 401 5))) (+= &g1 (* l0 l1)))) (return l1))"
     " end"},
};

// Many copies of a word make a script large enough to evict another.
std::string padding(int words) {
  // The text starts with a space so that it can be added straight after a script's closing
  // bracket, with the caller adding " end" behind it. padding(2) gives " tail 0 0".
  std::string tail = " tail";
  for (int i = 0; i < words; ++i) tail += " 0";
  return tail;
}

// The node budget running out, recursion to overload and scripts evicting
// each other while they are called. Running in one go may spend the budget at
// its own rate, so what a loop stopped by it did is kept in locals, which the
// stop throws away: both ways must stop with the same error, run nothing after
// it and leave the same instances and cache.
const Program LIMIT_PROGRAMS[] = {
    {"an endless loop in a called script stops at the node budget",
     "script 1 (do (cmd 400 1) (:= &g0 (call 2 1)) (:= &g1 1)) end "
     "script 2 locals 2 args 1 (do (while 1 (do (+= &l1 l0) (+= &l0 1)))) end",
     5000},
    {"a for loop of step 0 stops at the node budget",
     "script 1 locals 2 (do (for &l0 1 2 0 (do (+= &l1 (* l0 2)) (if (== l1 -1) (then (break 1))))) (:= &g0 1)) end",
     777},
    {"the node budget runs out in the middle of recursion",
     "script 1 (do (:= &g0 (call 2 20))) end "
     "script 2 locals 1 args 1 (do (if (< l0 2) (then (exitreturn l0)))"
     " (exitreturn (+ (call 2 (- l0 1)) (call 2 (- l0 2))))) end",
     3001},
    {"recursion to overload inside a loop, with exitreturn",
     "script 1 locals 1 (do (for &l0 1 3 1 (do (+= &g0 (call 2 l0)) (cmd 1 1))) (cmd 400 g0)) end "
     "script 2 locals 1 args 1 (do (+= &g1 1) (exitreturn (+ l0 (call 2 (+ l0 1))))) end"},
    {"two large scripts evict each other while a loop calls them",
     "script 1 locals 1 (do (for &l0 1 4 1 (do (+= &g0 (call 2 l0)) (+= &g1 (call 3 l0)) (cmd 400 g0 g1)))) end "
     "script 2 locals 1 args 1 (do (for &l0 l0 5 1 (do (+= &g2 l0))) (exitreturn (* l0 2)))" + padding(34000) +
         " end "
     "script 3 locals 1 args 1 (do (while (> l0 0) (do (-= &l0 1) (+= &g3 1))) (return g3))" + padding(34000) +
         " end"},
};

// Compares the text of the names, not their addresses, and returns a pointer into the table, which
// lives as long as the test program. An unknown name marks the test as failed but does not stop
// it, so the caller still gets a pointer it can use.
const char* source_of(const std::string& name) {
  for (const Program& program : PROGRAMS)
    if (program.name == name) return program.source.c_str();
  ADD_FAILURE() << "no program " << name;
  return "";
}

// Fixture that can run one program twice, with script_fast_paths off and on, from the same
// starting state, and compare the two traces line by line. It also carries the tests that check
// plain results.
class FastPathTest : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    // The table of commands is installed before 400 and 401 are replaced, so the recording
    // handlers are the ones left standing. What replace returns is kept for TearDown to put back.
    install_script_commands();
    saved_ = replace_script_command_handler(400, recording_command);
    saveddebugger_ = replace_script_command_handler(401, debugger_command);
    // A fixed seed lets the random operator draw the same numbers in both runs, since fresh()
    // comes through here before each. Without it the programs that use random would differ for no
    // fault of either way.
    seed_random(12345);
  }
  // Undoes SetUp in reverse: the handlers go back before the base fixture is torn down. The flag
  // is set to true here, so a test that does not set it after a fresh() runs with the fast paths
  // on.
  void TearDown() override {
    replace_script_command_handler(400, saved_);
    replace_script_command_handler(401, saveddebugger_);
    script_fast_paths = true;
    ScriptTest::TearDown();
  }

  // Runs script 1 of the program to its end, a scheduler pass at a time;
  // everything that may differ between the two ways goes into the trace.
  void fresh() {
    // Ends and restarts the fixture in the middle of a test. The pairs still balance, as the
    // framework's own SetUp came before and its TearDown follows. TearDown must come first: a
    // second SetUp without it would save the recording handlers as if they were the originals.
    TearDown();
    SetUp();
  }

  // Starts script 1, takes a snapshot after each scheduler pass, then adds one line for the end
  // state and one for each script error. Command and debugger lines land between the snapshots as
  // they happen.
  std::vector<std::string> trace_of(const Program& program, bool fast) {
    fresh();
    // Has to follow fresh(), whose TearDown sets the flag back to true; set any earlier, the
    // node-by-node run would quietly become a second fast run and the comparison would prove
    // nothing.
    script_fast_paths = fast;
    g_trace.clear();
    // The start count runs on across tests; only what this run adds is compared.
    const int32_t startsbefore = scriptstartcount;
    if (program.budget > 0) script_node_budget = program.budget;
    // recording_command prints slots its caller did not fill, so leftovers of the run before would
    // show up as a difference between the two ways if these were not cleared.
    std::fill(std::begin(cmdargs), std::end(cmdargs), 0);
    cmdresult = 0;
    write(program.source);
    // An EXPECT, because the ASSERT macros need a function that returns void. If the start fails
    // and no instance is there, the loop below does not run and the end line is still written.
    EXPECT_EQ(start(1), START_STARTED);
    // nowscript drops below 0 once no instance is left. The bound of 300 passes keeps a program
    // that never ends from hanging the test; its last snapshot then still lists the instances that
    // remain.
    for (int pass = 0; pass < 300 && nowscript >= 0; ++pass) {
      script_scheduler();
      std::ostringstream line;
      line << "pass " << pass << " top " << nowscript << " cmdresult " << cmdresult << " wantimmediate "
           << wantimmediate << ":";
      // Goes from the bottom instance to the top one, so the callers waiting under a called script
      // are compared as well. After the pass that ends the last script, nowscript is -1 and the
      // line lists no instance.
      for (int32_t i = 0; i <= nowscript; ++i) {
        const ScriptInstance& inst = runningscripts[i];
        line << " [" << inst.id << " slot " << inst.cacheslot << " state " << inst.state << " ptr " << inst.ptr
             << " argn " << inst.argn << " depth " << inst.depth << " retval " << inst.retval << " kind "
             << inst.kind << " value " << inst.value << " argc " << inst.argc << " waitarg " << inst.waitarg
             << " calledby " << inst.calledby << " heapbase " << inst.heapbase << " stackbase " << inst.stackbase
             << " resume " << inst.resumeresult << " locals";
        // The second condition keeps the read inside the heap even if an instance's base and local
        // count reach past its end.
        for (int32_t l = 0; l < inst.locals && inst.heapbase + l < SCRIPT_HEAP_SIZE; ++l)
          line << " " << scriptheap[inst.heapbase + l];
        line << "]";
      }
      line << " stack";
      for (int32_t v = 0; v < scriptstack.used; ++v) line << " " << scriptstack.buffer[static_cast<size_t>(v)];
      g_trace.push_back(line.str());
    }
    std::ostringstream end;
    end << "globals";
    // Covers globals 0 to 41, as g41 is the highest that the programs here name. A program that
    // uses a higher one needs this bound raised, or its result goes uncompared.
    for (int g = 0; g < 42; ++g) end << " " << global[g];
    // Where a loop stopped by the budget was when it stopped is its own
    // business, and with it the last node's value and arguments.
    const bool budgetstop = std::any_of(g_scripterrs.begin(), g_scripterrs.end(), [](const std::string& e) {
      return e.find("ran past its node budget") != std::string::npos;
    });
    if (!budgetstop) end << " cmdresult " << cmdresult << " cmdargs " << cmdargs[0] << " " << cmdargs[1];
    end << " starts " << scriptstartcount - startsbefore << " cached " << cachedscripts << " words " << cachedwords;
    for (int32_t slot = 0; slot < SCRIPT_CACHE_SLOTS; ++slot) {
      const ScriptCacheEntry& entry = scriptcache[slot];
      // A slot with id 0 is empty and skipped. The last use is a stamp taken from the running
      // start count, so the same base comes off it: with 40 starts before the run, a stamp of 43
      // prints as 3 in whichever run it happens.
      if (entry.id != 0)
        end << " [" << entry.id << " use " << entry.totaluse << " last " << entry.lastuse - startsbefore << " refs "
            << entry.refcount << "]";
    }
    g_trace.push_back(end.str());
    // Errors are added after the end line, so their order among themselves is compared, but not
    // the pass in which each came up.
    for (const std::string& e : g_scripterrs) g_trace.push_back("error " + e);
    // Returns a copy, which the caller needs: the next run clears g_trace while the first trace is
    // still waiting to be compared.
    return g_trace;
  }

  // Taking the table as a reference to an array lets the compiler work out N, so tables of
  // different lengths need no count passed along, and adding a program to a table is enough to
  // have it tested.
  template <size_t N>
  void expect_same_both_ways(const Program (&programs)[N]) {
    for (const Program& program : programs) {
      SCOPED_TRACE(program.name);
      // The run with the flag off is the yardstick. A difference fails with the program's name and
      // the loop goes on, so one test run shows every program in the table that differs.
      const std::vector<std::string> nodebynode = trace_of(program, false);
      const std::vector<std::string> fast = trace_of(program, true);
      EXPECT_EQ(fast, nodebynode);
    }
  }

 private:
  // The handlers that stood under 400 and 401 before SetUp; null until then, and put back by
  // TearDown.
  ScriptCommandHandler saved_ = nullptr;
  ScriptCommandHandler saveddebugger_ = nullptr;
};

TEST_F(FastPathTest, SameResultsCallsAndSuspensionsAsNodeByNode) { expect_same_both_ways(PROGRAMS); }
// "node 2 n" in these sources writes the flow node with id n directly, which reaches ids that have
// no word of their own.
TEST_F(FastPathTest, EveryFlowConstructAsNodeByNode) { expect_same_both_ways(FLOW_PROGRAMS); }
// Results are folded as total * 31 + result, so their order counts: 1 then 0 gives 31, while 0
// then 1 gives 1, where a plain sum would give 1 for both. Ten operands on each side make 100
// pairs for each operator, the smallest and largest 32-bit values among them. "node 5 n" reaches
// operator numbers outside the table.
TEST_F(FastPathTest, EveryMathOperatorAsNodeByNode) { expect_same_both_ways(MATH_PROGRAMS); }
// A wait in mid-loop or mid-call leaves the instances standing at the end of a pass, so the
// snapshots compare the half-done state and not just the outcome. The money program does not use
// command 400 and is seen through its snapshots and globals.
TEST_F(FastPathTest, WaitsAndCommandsInLoopsAndCallsAsNodeByNode) { expect_same_both_ways(WAIT_PROGRAMS); }
// Command 401 switches the hook on while a script is already running. A fast run that did not
// notice it at that point would record fewer events, and the traces would no longer match.
TEST_F(FastPathTest, TheDebuggerSeesWhatItSeesNodeByNode) { expect_same_both_ways(DEBUGGER_PROGRAMS); }
// The first three programs set a small budget of their own; the last two give none and run under
// the fixture's.
TEST_F(FastPathTest, BudgetOverloadAndEvictionAsNodeByNode) { expect_same_both_ways(LIMIT_PROGRAMS); }

// The outcomes themselves, so that both ways cannot be wrong together.
TEST_F(FastPathTest, CallsAndRecursionGiveTheirValues) {
  // Script 3 returns its argument below 2 and otherwise adds its two predecessors, so 12 gives 144
  // and 1 gives 1 at once. The recursion is at most 12 instances deep above script 1, well short
  // of the overload checked next.
  run_program(source_of("recursion, then a command"));
  EXPECT_EQ(global[0], 144) << "fib(12)";
  EXPECT_EQ(global[1], 1);
  fresh();
  run_program(source_of("recursion until the instances run out"));
  // Script 6 never stops calling itself. The call that finds no free slot counts as 0, so the
  // deepest instance gives 1 and each one above it adds 1: 127 of them over script 1, which makes
  // 128 instances.
  EXPECT_EQ(global[0], 127) << "one per instance slot above the first";
  // Stops the test here if there is no error, because front() of an empty vector is undefined.
  ASSERT_FALSE(g_scripterrs.empty());
  EXPECT_EQ(g_scripterrs.front(), "interpreter overloaded");
  fresh();
  run_program(source_of("a call that overflows the heap"));
  // Script 1 holds 1000 locals and script 7 asks for 1100 more, which does not fit, so the call
  // gives 0 and not the 5 it would return.
  EXPECT_EQ(global[0], 0);
  // Script 8 needs only 10 locals on top of the 1000 and returns 2 * 4. This shows that the
  // refused call before it left the heap and the caller in working order.
  EXPECT_EQ(global[1], 8);
}

// A called script loaded again after it was freed from the cache still runs
// (what was learned of the calls goes with the cache's generation).
TEST_F(FastPathTest, ACallAfterTheCalledScriptWasFreed) {
  // Written once, outside the loop, so the later rounds have to load both scripts again from what
  // was stored here.
  write("script 1 (do (:= &g0 (call 2 5))) end script 2 locals 1 args 1 (do (return (* l0 l0))) end");
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    // Cleared each round, or the 25 left by the round before would hide a call that did nothing.
    global[0] = 0;
    ASSERT_EQ(start(1), START_STARTED);
    run();
    EXPECT_EQ(global[0], 25);
    // Done after the check, so the first round fills the cache and the next two start without it.
    // A call that still relied on where script 2 used to be would go wrong in the second round.
    evict_scripts(0);
  }
  // Checked once at the end, for the errors of the three rounds together.
  EXPECT_TRUE(g_scripterrs.empty());
}

}  // namespace
