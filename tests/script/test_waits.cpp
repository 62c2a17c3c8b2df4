/*
 * Starts short scripts that suspend on a command and checks in which scheduler pass they go on. A
 * script reports progress by setting a global, which stays 0 while a command holds it. The hooks
 * installed in SetUp answer from one shared world object, and key waits look at controls and
 * keysnapshot, so a test sets that state, runs a pass, changes the state and runs another. Each
 * pass is one call of script_scheduler().
 */
#include <gtest/gtest.h>

#include "commands/cmd_requests.h"
#include "commands/families.h"
#include "engine/input.h"
#include "tests/script/script_fixture.h"

namespace {

// The world the waits look at.
struct World {
  bool heromoving[4] = {};
  bool npcmoving = false;
  bool boxup = false;
  int32_t boxnumber = -1;
  int32_t slotversion = 0;
  // An index counted from 0, or -1 for nothing chosen and -2 for Exit.
  int32_t menuanswer = -1;
  // Counted from 1, so 0 means that no load was asked for.
  int32_t loadrequest = 0;
  int32_t finished = 0;
  int32_t leave = 0;
};
World world;

class WaitTest : public ScriptTest {
 protected:
  // Tests also call this between table rows, without a TearDown, so everything a row may touch has
  // to be reset here: the world, the globals through the base fixture, and both key arrays.
  void SetUp() override {
    ScriptTest::SetUp();
    world = World{};
    register_cmd_requests();
    scripthooks.hero_step_pending = [](int32_t rank) { return rank >= 0 && rank < 4 && world.heromoving[rank]; };
    scripthooks.npc_step_pending = [](int32_t npc) { return npc == 5 && world.npcmoving; };
    // Both reference -6 and reference 3 resolve to NPC 5, the one npc_step_pending knows; any
    // other gives -1, so a wait on it has nothing to hold it and ends at the next poll.
    scripthooks.npc_reference = [](int32_t reference, int32_t) { return reference == -6 || reference == 3 ? 5 : -1; };
    scripthooks.textbox_up = [] { return world.boxup; };
    scripthooks.leave_game = [](int32_t mode) { world.leave = mode; };
    requesthooks.finish_textbox = [] { ++world.finished; };
    requesthooks.textbox_number = [] { return world.boxnumber; };
    // Slots are counted from 0 here, so script slot 5 arrives as 4. request_load below takes the
    // number counted from 1.
    requesthooks.save_slot_version = [](int32_t slot) { return slot == 4 ? world.slotversion : 0; };
    requesthooks.load_menu = [] { return world.menuanswer; };
    requesthooks.request_load = [](int32_t slotplus1) { world.loadrequest = slotplus1; };
    std::fill(std::begin(controls), std::end(controls), 0);
    std::fill(std::begin(keysnapshot), std::end(keysnapshot), 0);
  }
  void TearDown() override {
    requesthooks = RequestHooks{};
    std::fill(std::begin(controls), std::end(controls), 0);
    std::fill(std::begin(keysnapshot), std::end(keysnapshot), 0);
    ScriptTest::TearDown();
  }

  // Starts `(do <command> (:= &g0 1))` and runs one pass: true when the script
  // went on past the command at once.
  bool wentonatonce(const std::string& command) {
    write("script 1 (do " + command + " (:= &g0 1)) end");
    EXPECT_EQ(start(1), START_STARTED);
    script_scheduler();
    return global[0] == 1;
  }
  // One more pass: true when the script has now gone on.
  bool wentonafter() {
    script_scheduler();
    return global[0] == 1;
  }
};

TEST_F(WaitTest, EachWaitHoldsUntilItsEventAndIgnoresBadArguments) {
  struct Case {
    const char* what;
    const char* command;
    std::function<void()> before;  // the world while the script starts
    bool waits;
    std::function<void()> event;  // what lets it go on; none: the next poll does
  };
  // An empty lambda in a row that does not wait is never called, since the loop moves on first. A
  // null event in a waiting row is different: it drops the extra pass, so the second pass must
  // already release the script, as for a wait of 1 tick.
  const Case cases[] = {
      {"wait 0 ticks", "(cmd 1 0)", [] {}, false, [] {}},
      {"wait -3 ticks", "(cmd 1 -3)", [] {}, false, [] {}},
      {"wait 1 tick", "(cmd 1 1)", [] {}, true, nullptr},
      {"wait for all: a hero walks", "(cmd 2)", [] { world.heromoving[2] = true; }, true,
       [] { world.heromoving[2] = false; }},
      {"wait for all: a camera pan", "(cmd 2)", [] { gen[GEN_CAMERA_MODE] = 2; }, true,
       [] { gen[GEN_CAMERA_MODE] = 0; }},
      {"wait for all: nothing moves, polled at the next pass", "(cmd 2)", [] {}, true, nullptr},
      {"wait for hero 1", "(cmd 3 1)", [] { world.heromoving[1] = true; }, true, [] { world.heromoving[1] = false; }},
      {"wait for hero 4 does nothing", "(cmd 3 4)", [] { world.heromoving[0] = true; }, false, [] {}},
      {"wait for hero -1 does nothing", "(cmd 3 -1)", [] { world.heromoving[0] = true; }, false, [] {}},
      {"wait for NPC instance -6", "(cmd 4 -6)", [] { world.npcmoving = true; }, true, [] { world.npcmoving = false; }},
      {"wait for NPC type 3", "(cmd 4 3)", [] { world.npcmoving = true; }, true, [] { world.npcmoving = false; }},
      {"wait for an NPC that is not there", "(cmd 4 7)", [] { world.npcmoving = true; }, true, nullptr},
      {"wait for NPC 100 does nothing", "(cmd 4 100)", [] { world.npcmoving = true; }, false, [] {}},
      {"wait for NPC -301 does nothing", "(cmd 4 -301)", [] { world.npcmoving = true; }, false, [] {}},
      {"wait for the use key", "(cmd 9 4)", [] {}, true, [] { controls[CTL_USE] = 2; }},
      {"wait for any key", "(cmd 9 99)", [] {}, true, [] { keysnapshot[30 + 1] = 3; }},
      {"wait for the camera", "(cmd 42)", [] { gen[GEN_CAMERA_MODE] = 3; }, true, [] { gen[GEN_CAMERA_MODE] = -1; }},
      {"wait for the camera at rest", "(cmd 42)", [] {}, true, nullptr},
      {"wait for a text box", "(cmd 59)", [] { world.boxup = true; }, true, [] { world.boxup = false; }},
      {"wait for a text box while its advance is suspended", "(cmd 59)",
       [] {
         world.boxup = true;
         // The setting is a mask and the constant a bit number, hence the shift. With this bit set
         // the script goes on in its first pass although the box stays up.
         gen[GEN_SUSPEND] = 1 << SUSPEND_TEXTBOX_ADVANCE;
       },
       false, [] {}},
      {"wait for scan code 30", "(cmd 244 30)", [] {}, true, [] { keysnapshot[30 + 1] = 3; }},
      {"wait for scan code 0", "(cmd 244 0)", [] {}, true, [] { keysnapshot[0 + 1] = 3; }},
      {"wait for the window-close request", "(cmd 244 -1)", [] {}, true, [] { keysnapshot[0] = 3; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    c.before();
    EXPECT_EQ(wentonatonce(c.command), !c.waits);
    if (!c.waits) continue;
    if (c.event) {
      EXPECT_FALSE(wentonafter()) << "went on before its event";
      c.event();
    }
    EXPECT_TRUE(wentonafter());
    EXPECT_TRUE(g_scripterrs.empty());
  }
}

TEST_F(WaitTest, AnyKeyGivesItsScanCode) {
  // The control has no entry in keysnapshot here; the 28 comes from this control-to-key table.
  controlkeys[CTL_MENU] = 28;
  write("script 1 (do (:= &g0 (cmd 9 -1)) (:= &g1 (cmd 9 77))) end");
  ASSERT_EQ(start(1), START_STARTED);
  script_scheduler();
  controls[CTL_MENU] = 2;
  script_scheduler();
  EXPECT_EQ(global[0], 28);
  // Released before the next pass, because the second wait takes controls too and could otherwise
  // end with 28 instead of 45.
  controls[CTL_MENU] = 0;
  keysnapshot[45 + 1] = 3;
  script_scheduler();
  EXPECT_EQ(global[1], 45);
}

// No key has such a scan code, so waiting for one would never end: the script
// goes on at once, and the key table is never read past its end.
TEST_F(WaitTest, ScanCodesOutOfRangeDoNotWait) {
  for (int32_t code : {128, 500, -2, -100000}) {
    SCOPED_TRACE(code);
    SetUp();
    std::fill(std::begin(keysnapshot), std::end(keysnapshot), 3);
    // A wait whose event has already happened still needs a second pass, so going on in the first
    // one proves that no wait was set up, even with every key entry set.
    EXPECT_TRUE(wentonatonce("(cmd 244 " + std::to_string(code) + ")"));
    EXPECT_TRUE(g_scripterrs.empty());
  }
}

TEST_F(WaitTest, TextBoxCommandsReachTheBoxOnScreen) {
  world.boxnumber = 6;
  write("script 1 (do (:= &g1 (cmd 320)) (cmd 86)) end");
  ASSERT_EQ(start(1), START_STARTED);
  script_scheduler();
  EXPECT_EQ(global[1], 6);
  EXPECT_EQ(world.finished, 1);

  // With no box up there is nothing to advance.
  SetUp();
  write("script 1 (do (:= &g1 (cmd 320)) (cmd 86)) end");
  ASSERT_EQ(start(1), START_STARTED);
  script_scheduler();
  EXPECT_EQ(global[1], -1);
  EXPECT_EQ(world.finished, 0);
}

TEST_F(WaitTest, LoadingASlotNeedsAUsedSlot) {
  struct Case {
    int32_t slot, version;
    bool loads;
  };
  // Version 3 lets slot 5 load, while 0 and 2 do not; 0, 33 and -5 are no slot numbers, so those
  // scripts go on at once.
  for (const Case& c : {Case{5, 3, true}, Case{5, 0, false}, Case{5, 2, false}, Case{0, 3, false},
                        Case{33, 3, false}, Case{-5, 3, false}}) {
    SCOPED_TRACE(c.slot);
    SetUp();
    world.slotversion = c.version;
    EXPECT_EQ(wentonatonce("(cmd 174 " + std::to_string(c.slot) + ")"), !c.loads);
    EXPECT_EQ(world.loadrequest, c.loads ? c.slot : 0);
    if (!c.loads) continue;
    // The load would have ended every script: a wait still polled is a kind
    // of wait no command leaves, and it ends with an error.
    EXPECT_TRUE(wentonafter());
    // The wait keeps the number of the command that set it, which is why 174 shows up in the
    // message.
    EXPECT_EQ(g_scripterrs, (std::vector<std::string>{"illegal wait substate 174"}));
  }
}

TEST_F(WaitTest, TheLoadMenu) {
  struct Case {
    const char* what;
    int32_t loadnow, answer;
    // One more than the menu's answer: slot index 2 gives 3, nothing chosen gives 0 and Exit gives
    // -1.
    int32_t result;
    bool waits;
    int32_t loadrequest, leave;
  };
  const Case cases[] = {
      {"a slot, loaded now", 1, 2, 3, true, 3, 0},
      {"Exit, loaded now", 1, -2, -1, true, 0, 2},
      {"nothing chosen", 1, -1, 0, false, 0, 0},
      {"a slot, only reported", 0, 2, 3, false, 0, 0},
      {"Exit, only reported", 0, -2, -1, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    world.menuanswer = c.answer;
    write("script 1 (do (:= &g1 (cmd 234 " + std::to_string(c.loadnow) + ")) (:= &g0 1)) end");
    ASSERT_EQ(start(1), START_STARTED);
    script_scheduler();
    EXPECT_EQ(global[0] == 0, c.waits);
    if (!c.waits) {
      EXPECT_EQ(global[1], c.result);
    }
    EXPECT_EQ(world.loadrequest, c.loadrequest);
    EXPECT_EQ(world.leave, c.leave);
  }
}

}  // namespace

namespace {

TEST_F(WaitTest, TheOnKeyScriptStartsWhileAKeyIsDown) {
  write("script 1 (do (+= &g0 1)) end script 2 (do (cmd 9 99) (:= &g1 1)) end");
  start_onkey_script(1);
  EXPECT_EQ(nowscript, -1);  // no key down
  keysnapshot[50 + 1] = 1;
  // Script number 0 means there is none to start, even with a key down.
  start_onkey_script(0);
  EXPECT_EQ(nowscript, -1);
  start_onkey_script(1);
  run();
  EXPECT_EQ(global[0], 1);
  keysnapshot[50 + 1] = 0;
  controls[CTL_LEFT] = 1;
  start_onkey_script(1);
  run();
  EXPECT_EQ(global[0], 2);
  // A script waiting for a key keeps it.
  controls[CTL_LEFT] = 0;
  ASSERT_EQ(start(2), START_STARTED);
  script_scheduler();
  keysnapshot[50 + 1] = 1;
  start_onkey_script(1);
  // Script 2 is still the one at index 0, and g0 stays 2 because script 1 did not start.
  EXPECT_EQ(nowscript, 0);
  EXPECT_EQ(global[0], 2);
}

}  // namespace
