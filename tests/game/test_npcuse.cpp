/*
 * Checks how an NPC is found, shown, hidden and used. The NpcRefs tests work on a bare grid and
 * mostly call explore::activatenpc() directly, reading the result from the NPC's item arriving in
 * the inventory; the NpcUse tests load a whole game and follow the use on into text boxes, tags
 * and vehicles. Both share activetextbox.talkednpc: at -1 the use key searches the tile ahead of
 * the leader, while a script's use needs the instance put there first.
 */
#include <gtest/gtest.h>

#include "commands/families.h"
#include "explore/npcuse.h"
#include "explore/partymove.h"
#include "explore/textboxplay.h"
#include "script/commands.h"
#include "script/scriptcache.h"
#include "script/scripthooks.h"
#include "script/scriptstate.h"
#include "state/inventory.h"
#include "tests/harness/logcheck.h"
// The assembler is compiled into the test program.
#include "tests/game/gridfixture.h"
#include "tests/game/playfixture.h"
#include "tools/scriptasm/scriptasm.cpp"

namespace {

using NpcRefs = GridFixture;

// A negative reference names an instance as -1 - instance, so -300 is instance 299, the last one.
// A reference from 0 up names a definition, and copy counts its visible instances in slot order.
TEST_F(NpcRefs, ResolveNpcRef) {
  placenpc(0, 4, 1, 1);
  // Definition 2 is stored as id 3, and the minus sign hides it. Hidden NPCs are not counted, so
  // copy 0 of definition 2 is instance 2 and copy 1 is instance 7.
  placenpc(1, 2, 2, 1).id = -3;  // hidden
  placenpc(2, 2, 3, 1);
  placenpc(7, 2, 4, 1);
  struct Case {
    int32_t reference, copy, instance;
  };
  const Case cases[] = {
      {-1, 0, 0},   {-300, 0, 299}, {-6, 0, 5},  // instances, whatever they hold
      {-301, 0, -1}, {4, 0, 0},     {2, 0, 2},  {2, 1, 7}, {2, 2, -1}, {0, 0, -1}, {99, 0, -1}, {100, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.reference) + " copy " + std::to_string(c.copy));
    EXPECT_EQ(resolve_npc_ref(c.reference, c.copy), c.instance);
  }
}

TEST_F(NpcRefs, VisibilityFollowsTagsAndTheOneTimeTag) {
  npcdefs[0].fields[NPC_APPEAR_TAG1] = 10;   // tag 10 on
  npcdefs[1].fields[NPC_APPEAR_TAG2] = -11;  // tag 11 off
  npcdefs[2].fields[NPC_ONETIME_TAG] = 3;    // tag 1003
  npcdefs[3].fields[NPC_APPEAR_TAG1] = 5000; // out of range: the default, shown
  for (int32_t d = 0; d < 4; ++d) placenpc(d, d, d, 0);
  // All the tags are still off: NPC 0 waits for tag 10 and is hidden, NPC 1 wants tag 11 off and
  // is shown, and NPC 2 is shown until its one-time tag is set.
  explore::update_npc_visibility();
  EXPECT_LT(npcl[0].id, 0);
  EXPECT_EQ(npcl[1].id, 2);
  EXPECT_EQ(npcl[2].id, 3);
  EXPECT_EQ(npcl[3].id, 4);
  set_tag(10, 1);
  set_tag(11, 1);
  set_tag(1003, 1);
  // Turning the three tags on reverses the first three NPCs. Hiding only changes the sign of the
  // id, so the definition can be read back when the NPC returns.
  explore::update_npc_visibility();
  EXPECT_EQ(npcl[0].id, 1);
  EXPECT_EQ(npcl[1].id, -2);
  EXPECT_EQ(npcl[2].id, -3);
  EXPECT_EQ(npcl[0].x, 0);
  npcl[4].id = 250;  // a corrupt definition id stays as it is
  explore::update_npc_visibility();
  EXPECT_EQ(npcl[4].id, 250);
}

TEST_F(NpcRefs, TheUseKeyFindsTheNpcAheadEvenMidStep) {
  npcdefs[0].fields[NPC_ITEM] = 1;
  struct Case {
    const char* what;
    int32_t x, xgo;  // the NPC's x and remaining x
    bool found;
    // The step ends at x - xgo. At x 68 with -12 left the NPC was going to 80; once used it has 8
    // left, which takes it back to 60, the tile the leader faces. One arriving at 60 already keeps
    // its step.
    int32_t xgoafter;
  };
  // The leader at (3, 3) faces up at tile (3, 2), pixel x 60.
  const Case cases[] = {
      {"standing on the tile", 60, 0, true, 0},
      {"walking away to the right", 68, -12, true, 8},  // turns back
      {"arriving from the left", 52, -8, true, -8},
      {"further on its way away", 72, -8, true, 12},
      {"one tile off", 80, 0, false, 0},
      {"walking away from the next tile", 88, -12, false, -12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    makemap(8, 8, false);
    // Set again because each case begins with a new map. The count below also relies on the
    // previous case's item being gone.
    npcdefs[0].fields[NPC_ITEM] = 1;
    placeleader(3, 3, 0);
    NpcSpot& npc = placenpc(0, 0, 0, 2);
    // placenpc() gives the row; x and xgo are then overwritten to put the NPC between two tiles.
    npc.x = c.x;
    npc.xgo = c.xgo;
    activetextbox.talkednpc = -1;
    explore::activatenpc(ACTIVATE_USE_KEY);
    EXPECT_EQ(count_inventory_item(1), c.found ? 1 : 0);
    EXPECT_EQ(npc.xgo, c.xgoafter);
    if (c.found) {
      EXPECT_EQ(npc.dir, 2);  // faces the leader
    }
  }
}

TEST_F(NpcRefs, FacingRulesAndStepOnNpcs) {
  struct Case {
    const char* what;
    int32_t facing, activation, cause;
    bool used;
    int32_t dirafter;
  };
  const Case cases[] = {
      {"turns", 0, 0, ACTIVATE_USE_KEY, true, 2},
      {"never turns", 2, 0, ACTIVATE_USE_KEY, true, 1},
      {"a script's use never turns it", 0, 0, ACTIVATE_SCRIPT, true, 1},
      {"step-on NPCs ignore the use key", 0, 2, ACTIVATE_USE_KEY, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    makemap(8, 8, false);
    npcdefs[0].fields[NPC_ITEM] = 1;
    npcdefs[0].fields[NPC_FACING] = c.facing;
    npcdefs[0].fields[NPC_ACTIVATION] = c.activation;
    placeleader(3, 3, 0);
    // It starts facing right (1), so a direction of 2 afterwards can only come from turning
    // towards the leader below it.
    placenpc(0, 0, 3, 2, 1);
    // A script's use names instance 0 itself; for the use key, -1 makes activatenpc() look ahead
    // of the leader.
    activetextbox.talkednpc = c.cause == ACTIVATE_SCRIPT ? 0 : -1;
    explore::activatenpc(c.cause);
    EXPECT_EQ(count_inventory_item(1), c.used ? 1 : 0);
    EXPECT_EQ(npcl[0].dir, c.dirafter);
  }
}

TEST_F(NpcRefs, BadInstancesAndOneTimeTagsAreRefused) {
  const size_t mark = debuglog_mark();
  // Instances end at 299, so 400 is refused and the field goes back to -1 instead of keeping an
  // index past the array.
  activetextbox.talkednpc = 400;
  explore::activatenpc(ACTIVATE_SCRIPT);
  EXPECT_EQ(activetextbox.talkednpc, -1);
  // One-time tags are counted from 1000, which makes this 1000 + 1500 = 2500. The use is logged
  // and the NPC stays visible.
  npcdefs[0].fields[NPC_ONETIME_TAG] = 1500;  // tag 2500 does not exist
  placenpc(0, 0, 3, 2);
  activetextbox.talkednpc = 0;
  explore::activatenpc(ACTIVATE_SCRIPT);
  EXPECT_TRUE(logged_containing_since(mark, "one-time tag 2500"));
  EXPECT_GT(npcl[0].id, 0);
}

TEST_F(NpcRefs, TheNpcScriptGetsItsArgumentAndTheInstance) {
  const fs::path folder = fs::current_path() / "npcscripts";
  fs::remove_all(folder);
  fs::create_directories(folder);
  tempfolder = workfolder = folder;
  // The script copies its two arguments into globals 0 and 1, where the test can read them after
  // the script has ended.
  const scriptasm::Assembly assembly = scriptasm::assemble("script 1 locals 2 args 2 (do (:= &g0 l0) (:= &g1 l1)) end");
  ASSERT_TRUE(assembly.ok) << assembly.error;
  std::string error;
  ASSERT_TRUE(scriptasm::write_script_files(assembly, folder, &error)) << error;
  npcdefs[0].fields[NPC_SCRIPT] = 1;
  npcdefs[0].fields[NPC_SCRIPT_ARG] = 42;
  for (int32_t n : {0, 299}) {
    SCOPED_TRACE(n);
    placenpc(n, 0, 3, 2);
    activetextbox.talkednpc = n;
    explore::activatenpc(ACTIVATE_SCRIPT);
    // The limit of five passes keeps a script that never ends from hanging the test.
    for (int32_t pass = 0; pass < 5 && nowscript >= 0; ++pass) script_scheduler();
    EXPECT_EQ(global[0], 42);
    // The second argument is the instance in the negative form that resolve_npc_ref() reads: -1
    // for instance 0 and -300 for 299.
    EXPECT_EQ(global[1], -1 - n);
    // Empties the slot so that the next round does not find two NPCs on tile (3, 2).
    npcl[static_cast<size_t>(n)] = NpcSpot{};
  }
  // Scripts and their cache are global, so they are cleared here to keep script 1 from reaching a
  // later test.
  abort_scripts_flush_cache();
}

class NpcUse : public PlayFixture {
 protected:
  // Fills the whole trail and not just point 0, so the heroes behind the leader stand on the same
  // tile.
  static void placeleaderat(int32_t tilex, int32_t tiley, int32_t dir) {
    trailx.fill(tilex * 20);
    traily.fill(tiley * 20);
    traildir.fill(dir);
  }
};

TEST_F(NpcUse, AScriptsUseNpcRequestActivatesItOnceTheHooksAreIn) {
  loadgame(fixture::default_game());
  startplay();
  // The hooks go in before the request below, because the scheduler reaches the NPC code through
  // them.
  install_exploration_script_hooks();
  EXPECT_NE(script_command_table()[86].handler, nullptr);
  EXPECT_EQ(scripthooks.npc_reference(0, 0), 0);
  EXPECT_EQ(scripthooks.npc_reference(-5, 0), 4);
  // The request the use-NPC command leaves, as the scheduler carries it out.
  pendingnpcuse = 1;
  script_scheduler();
  EXPECT_TRUE(explore::textbox_up());
  EXPECT_EQ(activetextbox.box.text[0], "Hello!");
  EXPECT_EQ(npcl[0].dir, 2);  // a script's use never turns the NPC
}

TEST_F(NpcUse, AOneTimeNpcWithABoxStaysUntilTheBoxCloses) {
  fixture::GameSpec desc = fixture::default_game();
  desc.maps[0].npcdefs[0].onetime = 1;
  loadgame(desc);
  startplay();
  explore::update_npc_visibility();
  // Tile (8, 5) facing up puts the default room's NPC straight ahead.
  placeleaderat(8, 5, 0);
  explore::set_talked_to_npc(-1);
  explore::activatenpc(ACTIVATE_USE_KEY);
  ASSERT_TRUE(explore::textbox_up());
  EXPECT_EQ(activetextbox.box.text[0], "Hello!");
  // Using the NPC sets its tag at once (1000 + 1 = 1001), but it is hidden only when
  // finishtextbox() runs, so it stays in sight while it talks.
  EXPECT_GT(npcl[0].id, 0);
  EXPECT_EQ(tag_is_on(1001), 1);
  explore::finishtextbox();
  EXPECT_LT(npcl[0].id, 0);
}

TEST_F(NpcUse, AVehicleIsBoardedOnlyWhereItsRuleAllows) {
  for (int32_t rule : {0, 1}) {
    SCOPED_TRACE(rule);
    fixture::GameSpec desc = fixture::default_game();
    desc.maps[0].npcdefs[0].vehicle = 1;
    std::array<int, 40> record{};
    record[VEH_SPEED] = 5;
    record[VEH_MOUNT_RULE] = rule;  // 1: terrain bit 4, which no tile has
    desc.vehicles.push_back(fixture::WordRecord(record.begin(), record.end()));
    loadgame(desc);
    startplay();
    veh.fill(0);
    placeleaderat(8, 5, 0);
    explore::set_talked_to_npc(-1);
    explore::activatenpc(ACTIVATE_USE_KEY);
    EXPECT_TRUE(explore::textbox_up());  // its box opens either way
    EXPECT_EQ(veh[VEH_RIDING], rule == 0 ? -1 : 0);
    if (rule == 0) {
      // The vehicle's own speed of 5 goes into veh, while the party moves at 10.
      EXPECT_EQ(veh[VEH_NPC], 0);
      EXPECT_EQ(veh[VEH_SPEED], 5);
      EXPECT_EQ(veh[VEH_OLD_SPEED], 4);
      EXPECT_EQ(partyspeed[0], 10);
      EXPECT_EQ(veh[VEH_PHASE], 1);
    }
    explore::finishtextbox();
    // Run by hand so that the second rule starts from a fresh game. SetUp() must follow even after
    // the last round, because the test framework calls TearDown() once more.
    TearDown();
    SetUp();
  }
}

}  // namespace
