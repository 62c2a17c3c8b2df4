// Instances and the scheduler: waits and their resumption, event scripts that
// suspend a running one, instance and heap limits, and the requests that
// scripts leave for the main loop.
#include <fstream>
#include <sstream>

#include "commands/families.h"
#include "engine/debuglog.h"
#include "engine/input.h"
#include "script_fixture.h"

namespace {

// Drives scripts through start, script_scheduler and run, and checks the stack of instances they
// build. Index nowscript is the top of runningscripts, and -1 means that nothing runs. A waiting
// instance stays there between passes, and one started above it suspends it until the upper one
// ends. Work for the game itself is left in the pending variables, which a scheduler pass hands to
// the hooks and clears. The hooks are plain functions, so they report to the tests through
// file-level variables.
class SchedulerTest : public ScriptTest {};

// The pass (1-based) in which a script waiting n ticks goes on.
TEST_F(SchedulerTest, WaitEndsAndResumesInTheSamePass) {
  struct Case {
    int32_t ticks;
    int32_t resumepass;
  };
  // A wait of 3 is reached in pass 1 and lets the script go on in pass 4, so a positive n resumes
  // in pass n + 1. Zero and negative counts do not hold the script at all.
  for (const Case& c : {Case{0, 1}, Case{-5, 1}, Case{1, 2}, Case{3, 4}}) {
    SCOPED_TRACE(c.ticks);
    SetUp();
    write("script 1 (do (:= &g0 1) (cmd 1 " + std::to_string(c.ticks) + ") (:= &g0 2)) end");
    ASSERT_EQ(start(1), START_STARTED);
    int32_t pass = 0;
    // The limit of 10 ends the loop even if the wait never does.
    while (global[0] != 2 && pass < 10) {
      script_scheduler();
      ++pass;
    }
    EXPECT_EQ(pass, c.resumepass);
    EXPECT_EQ(nowscript, -1);
  }
}

bool heromoving = false;
bool hero_step_pending(int32_t) { return heromoving; }

// An event script started while another waits suspends it; when the event
// script ends, the waiting one polls again in the same pass.
TEST_F(SchedulerTest, SuspendedWaitPollsAgainWhenTheEventScriptEnds) {
  scripthooks.hero_step_pending = hero_step_pending;
  heromoving = true;
  write("script 1 (do (cmd 2) (:= &g0 1)) end script 2 (do (:= &g1 1)) end");
  ASSERT_EQ(start(1), START_STARTED);
  script_scheduler();
  EXPECT_EQ(runningscripts[0].state, SS_WAIT);
  ASSERT_EQ(start(2), START_STARTED);
  // Suspension negates the state, so the kind of state to return to is kept in the number itself.
  EXPECT_EQ(runningscripts[0].state, -SS_WAIT);
  // Cleared before the pass, so that the poll following the end of script 2 already finds the hero
  // standing still.
  heromoving = false;
  script_scheduler();
  EXPECT_EQ(global[1], 1);
  EXPECT_EQ(global[0], 1) << "the resumed wait was not polled in the same pass";
  EXPECT_EQ(nowscript, -1);
}

TEST_F(SchedulerTest, SameScriptIsNotStackedOnItselfUnlessAllowed) {
  write("script 1 (do (cmd 1 5)) end");
  ASSERT_EQ(start(1), START_STARTED);
  EXPECT_EQ(start(1), START_NOTHING);
  EXPECT_EQ(nowscript, 0);
  // Bit 10 lets a script be stacked on itself; without it the second start gives START_NOTHING and
  // leaves nowscript alone.
  gen[GEN_OPTION_BITS] = 1 << 10;
  EXPECT_EQ(start(1), START_STARTED);
  EXPECT_EQ(nowscript, 1);
}

TEST_F(SchedulerTest, The129thInstanceFails) {
  write("script 1 (do (cmd 1 5)) end");
  // Calls start_script_instance directly because start would not stack script 1 on itself here.
  // The loop fills indices 0 to MAX_RUNNING_SCRIPTS - 1.
  for (int32_t i = 0; i < MAX_RUNNING_SCRIPTS; ++i)
    ASSERT_EQ(start_script_instance(1, nowscript + 1, false, "test", 0), START_STARTED) << i;
  EXPECT_EQ(start_script_instance(1, nowscript + 1, false, "test", 0), START_FAILED);
  ASSERT_EQ(g_scripterrs.size(), 2u);
  EXPECT_EQ(g_scripterrs[0], "interpreter overloaded");
  EXPECT_EQ(g_scripterrs[1], "failed to load test script 1");
  EXPECT_EQ(nowscript, MAX_RUNNING_SCRIPTS - 1);
  // All instances share one cache entry and hold one reference each; the failed start must not
  // leave an extra one, or the entry would never drop to 0.
  EXPECT_EQ(scriptcache[runningscripts[0].cacheslot].refcount, MAX_RUNNING_SCRIPTS);
}

TEST_F(SchedulerTest, LocalsPast2048OverflowTheHeap) {
  // Two windows of 1024 locals fill the heap exactly, the second covering 1024 to 2047, so even
  // the single local of script 2 finds no room.
  write("script 1 locals 1024 (do (cmd 1 5)) end script 2 locals 1 (do) end");
  ASSERT_EQ(start(1), START_STARTED);
  gen[GEN_OPTION_BITS] = 1 << 10;
  ASSERT_EQ(start(1), START_STARTED) << "a window may end at 2047";
  EXPECT_EQ(runningscripts[1].heapbase, 1024);
  EXPECT_EQ(start(2), START_FAILED);
  ASSERT_EQ(g_scripterrs.size(), 2u);
  EXPECT_EQ(g_scripterrs[0], "Script heap overflow");
  EXPECT_EQ(g_scripterrs[1], "failed to load test script 2");
  EXPECT_EQ(nowscript, 1);
  EXPECT_EQ(runningscripts[1].state, SS_READ) << "the failed start left the running instance as it was";
}

std::vector<std::string> requestlog;
void log_box(int32_t n) { requestlog.push_back("box " + std::to_string(n)); }
void log_door(int32_t n) { requestlog.push_back("door " + std::to_string(n)); }
void log_battle(int32_t n) { requestlog.push_back("battle " + std::to_string(n)); }
void log_map() { requestlog.push_back("map"); }
void log_npc(int32_t n) { requestlog.push_back("npc " + std::to_string(n)); }
int32_t battle_won() { return 1; }

TEST_F(SchedulerTest, RequestsAreCarriedOutInOrderAndCleared) {
  scripthooks.open_textbox = log_box;
  scripthooks.use_door = log_door;
  scripthooks.fight_formation = log_battle;
  scripthooks.enter_map = log_map;
  scripthooks.use_npc = log_npc;
  requestlog.clear();
  // Set in the reverse of the expected order, so the order in the log can only come from the
  // scheduler. Doors, battles and NPCs are stored one higher than their number, which keeps 0 free
  // for "no request": 5 opens door 4, 3 fights formation 2 and 8 uses NPC 7. The box number is
  // passed on as it stands.
  pendingnpcuse = 8;
  pendingmapload = 1;
  pendingbattle = 3;
  pendingdoor = 5;
  pendingbox = 2;
  script_scheduler();
  EXPECT_EQ(requestlog, (std::vector<std::string>{"box 2", "door 4", "battle 2", "map", "npc 7"}));
  EXPECT_EQ(pendingbox + pendingdoor + pendingbattle + pendingmapload + pendingnpcuse, 0);
  requestlog.clear();
  script_scheduler();
  EXPECT_TRUE(requestlog.empty());
}

// A script that shows a box and asks for a battle sees the battle's result as
// the command's value at the next pass.
TEST_F(SchedulerTest, BattleRequestGivesTheResultNextPass) {
  scripthooks.open_textbox = log_box;
  scripthooks.fight_formation = log_battle;
  scripthooks.lastbattleresult = battle_won;
  requestlog.clear();
  gen[GEN_LAST_FORMATION] = 4;
  // Pass 1 shows box 4 and stops at the first battle command, whose request is carried out in that
  // same pass. Pass 2 stores the result 1 in &g0, then gets -1 for formation 5 without waiting,
  // since the last one is 4.
  write("script 1 (do (cmd 11 4) (:= &g0 (cmd 16 2)) (:= &g1 (cmd 16 5))) end");
  ASSERT_EQ(start(1), START_STARTED);
  script_scheduler();
  EXPECT_EQ(requestlog, (std::vector<std::string>{"box 4", "battle 2"}));
  EXPECT_EQ(global[0], 0);
  script_scheduler();
  EXPECT_EQ(global[0], 1);
  EXPECT_EQ(global[1], -1) << "a formation past the last one fights nothing";
  EXPECT_EQ(nowscript, -1);
}

TEST_F(SchedulerTest, RunScriptByIdGivesTheReturnValue) {
  // The first argument of command 176 is the script id and the rest go to that script. Script 2
  // takes only one, so 7 gives 14 and the 8 has no effect; the missing script 99 and id 0 both
  // give -1.
  write("script 1 (do (:= &g0 (cmd 176 2 7 8)) (:= &g1 (cmd 176 99)) (:= &g2 (cmd 176 0))) end "
        "script 2 locals 1 args 1 (do (exitreturn (* l0 2))) end");
  ASSERT_EQ(start(1), START_STARTED);
  run();
  EXPECT_EQ(global[0], 14);
  EXPECT_EQ(global[1], -1);
  EXPECT_EQ(global[2], -1);
}

// A log that cannot be opened comes back as an empty string, so a search in it finds nothing.
std::string read_log() {
  std::ifstream in(debuglog_path(), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void start_suspending_script(int32_t) {
  start_script_instance(2, nowscript + 1, true, "textbox", 0);
  // Set after the start, so the 5 has to survive the whole run of script 2 before the caller
  // stores it.
  cmdresult = 5;
}

// A command whose handler starts a script that suspends its caller runs once:
// the caller resumes after the command with the command's value.
TEST_F(SchedulerTest, CommandThatSuspendsItsCallerRunsOnce) {
  install_script_commands();
  ScriptCommandHandler saved = replace_script_command_handler(400, start_suspending_script);
  // Puts the handler back even when an ASSERT leaves the test early.
  struct Restore {
    ScriptCommandHandler handler;
    ~Restore() { replace_script_command_handler(400, handler); }
  } restore{saved};
  write("script 1 (do (:= &g0 (cmd 400)) (+= &g2 1)) end script 2 (do (+= &g1 1)) end");
  ASSERT_EQ(start(1), START_STARTED);
  run();
  EXPECT_EQ(global[1], 1) << "the command ran again";
  EXPECT_EQ(global[0], 5);
  EXPECT_EQ(global[2], 1);
  EXPECT_NE(read_log().find("WANTIMMEDIATE BUG"), std::string::npos);
  EXPECT_NE(read_log().find("wantimmediate ended on nowscript = -1"), std::string::npos);
}

TEST_F(SchedulerTest, AbortEndsEveryInstance) {
  write("script 1 locals 3 (do (cmd 1 5)) end");
  ASSERT_EQ(start(1), START_STARTED);
  script_scheduler();
  abort_all_scripts();
  EXPECT_EQ(nowscript, -1);
  // Looking the script up adds no reference, so the 0 shows that the aborted instance gave its own
  // back.
  EXPECT_EQ(scriptcache[cache_script(1)].refcount, 0);
  EXPECT_EQ(scriptstack.used, 0);
}

}  // namespace

namespace {

TEST_F(SchedulerTest, OnKeyScriptStartsWhileAKeyIsDown) {
  write("script 1 (do (:= &g0 (cmd 9 7))) end script 3 (do (+= &g1 1)) end");
  for (int32_t& c : controls) c = 0;
  start_onkey_script(3);
  EXPECT_EQ(nowscript, -1) << "no key down";
  controls[CTL_USE] = 1;
  start_onkey_script(3);
  EXPECT_EQ(nowscript, 0);
  run();
  EXPECT_EQ(global[1], 1);
  // Not while the running script waits for a key.
  ASSERT_EQ(start(1), START_STARTED);
  // The key is still down, so only the wait of command 9 can keep script 3 from starting below.
  script_scheduler();
  ASSERT_EQ(runningscripts[0].state, SS_WAIT);
  start_onkey_script(3);
  EXPECT_EQ(nowscript, 0);
  // The controls are shared state; a key left down would count as pressed for later code.
  controls[CTL_USE] = 0;
}

}  // namespace
