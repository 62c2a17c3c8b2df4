// Command dispatch: the one table of command ids, groups and names, the
// registration of handlers, and what ids without a handler do.
#include <set>
#include <string>

#include "commands/families.h"
#include "script_fixture.h"

namespace {

// Checks the command table and the handlers attached to it: how ids are grouped and named, when a
// registration is accepted, and what a script gets from a command that has no handler. Handlers
// outlive a single test, so a test that needs a free id empties it through BorrowedCommand, which
// puts the old handler back on leaving scope. The script tests read a command's value from the
// global the script stored it in.
class DispatchTest : public ScriptTest {};

TEST_F(DispatchTest, EveryIdHasOneGroup) {
  const auto table = script_command_table();
  ASSERT_EQ(table.size(), 415u);
  // Indexed by group value, so a group numbered 6 or more needs a larger array.
  int32_t counts[6] = {};
  std::set<int32_t> none;
  for (int32_t id = 0; id < SCRIPT_COMMAND_COUNT; ++id) {
    counts[table[static_cast<size_t>(id)].group] += 1;
    if (table[static_cast<size_t>(id)].group == CMDGROUP_NONE) none.insert(id);
  }
  // 79 + 22 + 267 + 19 + 24 = 411, and the four ids without a group make up the 415; moving a
  // command to another group changes two of these counts.
  EXPECT_EQ(counts[CMDGROUP_INLINE], 79);
  EXPECT_EQ(counts[CMDGROUP_NPC], 22);
  EXPECT_EQ(counts[CMDGROUP_MAIN], 267);
  EXPECT_EQ(counts[CMDGROUP_POSITION], 19);
  EXPECT_EQ(counts[CMDGROUP_HERO], 24);
  EXPECT_EQ(none, (std::set<int32_t>{14, 36, 149, 156}));
  EXPECT_EQ(script_command_group(176), CMDGROUP_MAIN);
  EXPECT_EQ(script_command_group(-1), CMDGROUP_NONE);
  EXPECT_EQ(script_command_name(1), "wait");
  EXPECT_EQ(script_command_name(415), "cmd415");
}

void handler_a(int32_t) { cmdresult = 1; }
void handler_b(int32_t) { cmdresult = 2; }

// Takes an id's handler away for one test and gives it back afterwards.
struct BorrowedCommand {
  int32_t id;
  std::string name;
  ScriptCommandHandler saved;
  explicit BorrowedCommand(int32_t commandid)
      : id(commandid), name(script_command_name(commandid)), saved(replace_script_command_handler(commandid, nullptr)) {}
  ~BorrowedCommand() {
    // Registration refuses an id that holds a different handler, so the test's handler has to go
    // first. With nothing saved, the id ends up empty again.
    replace_script_command_handler(id, nullptr);
    if (saved) register_script_command(id, nullptr, saved);
    replace_script_command_handler(id, saved);
  }
};

TEST_F(DispatchTest, RegistrationRefusesIdsWithoutGroupAndSecondHandlers) {
  install_script_commands();
  BorrowedCommand borrowed(410);
  EXPECT_FALSE(register_script_command(14, "x", handler_a));
  EXPECT_FALSE(register_script_command(415, "x", handler_a));
  EXPECT_FALSE(register_script_command(1, "wait again", handler_a)) << "1 has its handler";
  EXPECT_TRUE(register_script_command(410, "test a", handler_a));
  EXPECT_TRUE(register_script_command(410, "test a", handler_a)) << "the same handler again is harmless";
  EXPECT_FALSE(register_script_command(410, "test b", handler_b));
  EXPECT_EQ(script_command_name(410), "test a");
  // The destructor passes no name, so the old one is handed back here, with the handler the id
  // already holds and therefore accepts.
  register_script_command(410, borrowed.name.c_str(), handler_a);
}

// Ids without a handler give 0 and change nothing.
TEST_F(DispatchTest, UnhandledIdsGiveZero) {
  for (const int32_t id : {14, 36, 149, 156, -1, 415, 2000000000, 399}) {
    SCOPED_TRACE(id);
    SetUp();
    // Setting &g0 to 5 first shows that the 0 was really stored, and &g1 that the script went on.
    write("script 1 (do (:= &g0 5) (:= &g0 (cmd " + std::to_string(id) + " 3 4)) (:= &g1 1)) end");
    ASSERT_EQ(start(1), START_STARTED);
    run();
    EXPECT_EQ(global[0], 0);
    EXPECT_EQ(global[1], 1);
    EXPECT_TRUE(g_scripterrs.empty());
  }
}

// A handler reading an optional second argument sees it only when the node
// has one, not what an earlier command left in cmdargs.
void second_or_default(int32_t) { cmdresult = script_command_argc() >= 2 ? cmdargs[1] : -9; }

TEST_F(DispatchTest, OptionalArgumentsFollowTheNode) {
  install_script_commands();
  BorrowedCommand borrowed(411);
  ASSERT_TRUE(register_script_command(411, nullptr, second_or_default));
  // The first call leaves 2 in cmdargs[1]; the second has one argument, so the count is 1 and the
  // handler gives -9.
  run_program("script 1 (do (:= &g0 (cmd 411 1 2)) (:= &g1 (cmd 411 7))) end");
  EXPECT_EQ(global[0], 2);
  EXPECT_EQ(global[1], -9);
}

TEST_F(DispatchTest, WaitStopsTheScriptAtOnceAndNoopReports) {
  write("script 1 (do (cmd 0) (cmd 1 1) (:= &g0 1)) end");
  ASSERT_EQ(start(1), START_STARTED);
  script_scheduler();
  EXPECT_EQ(global[0], 0);
  EXPECT_EQ(runningscripts[0].state, SS_WAIT);
  EXPECT_EQ(runningscripts[0].value, 1) << "the wait kind is the command id";
  ASSERT_EQ(g_scripterrs.size(), 1u);
  EXPECT_EQ(g_scripterrs[0], "encountered clean noop");
  script_scheduler();
  EXPECT_EQ(global[0], 1);
}

}  // namespace
