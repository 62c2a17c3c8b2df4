/*
 * Runs explore::movenpcs() tick by tick on small hand-made maps and checks where the NPCs stand,
 * which way they face and how much of a step is left. A test sets the movement type and speed with
 * def(), places the leader and the NPCs, and counts ticks from there. Positions are pixels, 20 to
 * a tile; directions 0 to 3 are up, right, down and left. xgo and ygo hold the rest of a step,
 * negative to the right and down.
 */
#include <gtest/gtest.h>

#include "explore/npcmove.h"
#include "explore/npcuse.h"
#include "explore/partymove.h"
#include "state/inventory.h"
#include "tests/game/gridfixture.h"

namespace {

class NpcMove : public GridFixture {
 protected:
  // Movement draws random numbers, so a fixed seed makes a test repeat the same choices on each
  // run.
  void SetUp() override {
    GridFixture::SetUp();
    seed_random(1234);
  }
  static NpcDefinition& def(int32_t d, int32_t movetype, int32_t speed) {
    npcdefs[static_cast<size_t>(d)].fields[NPC_MOVE_TYPE] = movetype;
    npcdefs[static_cast<size_t>(d)].fields[NPC_SPEED] = speed;
    return npcdefs[static_cast<size_t>(d)];
  }
};

TEST_F(NpcMove, APacerTurnsAtAWallAndWalksBack) {
  def(0, 2, 4);
  placeleader(0, 7);
  NpcSpot& npc = placenpc(0, 0, 3, 3, 1);
  pass(5, 3, 2);  // east wall of tile 5
  int32_t turnedat = -1;
  // Speed 4 covers a tile in five ticks, so x goes from 60 to 100 in ten. The limit of 40 ends the
  // loop if the pacer never turns.
  for (int32_t tick = 0; tick < 40 && turnedat < 0; ++tick) {
    explore::movenpcs();
    if (npc.dir == 3) turnedat = tick;
  }
  ASSERT_GE(turnedat, 0);
  EXPECT_EQ(npc.x, 100);
  EXPECT_EQ(npc.xgo, 0);
  // The turn took a tick of its own at x 100. The first step back gives 96, which 24 ticks of 4
  // pixels use up exactly.
  explore::movenpcs();
  EXPECT_EQ(npc.x, 96);
  for (int32_t tick = 0; tick < 24; ++tick) explore::movenpcs();
  EXPECT_EQ(npc.x, 0);  // on to the map's edge, where the outside turns it again
  explore::movenpcs();
  EXPECT_EQ(npc.dir, 1);
}

TEST_F(NpcMove, AWandererNextToThePartyMovesFiveTimesLessOften) {
  auto starts = [&](int32_t leaderx) {
    makemap(20, 20, false);
    def(0, 1, 4);
    NpcSpot& npc = placenpc(0, 0, 10, 10);
    pass(10, 10, 15);  // walled in: every step it starts is refused at once
    placeleader(leaderx, 10);
    int32_t count = 0;
    for (int32_t tick = 0; tick < 4000; ++tick) {
      // Behind four walls the position cannot show a start, so a changed walking frame is counted.
      // 1000 starts in 4000 ticks is one tick in four, 200 is one in twenty; the margins leave
      // room for chance.
      const int32_t frame = npc.frame;
      explore::movenpcs();
      if (npc.frame != frame) ++count;
    }
    return count;
  };
  const int32_t far = starts(2), near = starts(11);
  EXPECT_NEAR(far, 1000, 120);
  EXPECT_NEAR(near, 200, 60);
}

TEST_F(NpcMove, AChaserTakesTheShortWayAcrossTheWrapEdge) {
  int32_t horizontal = 0;
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    makemap(30, 10, true);
    seed_random(seed);
    def(0, 6, 4);
    placeleader(28, 4);
    NpcSpot& npc = placenpc(0, 0, 1, 4);
    explore::movenpcs();
    // Some seeds start no sideways step on this tick and say nothing about the way chosen. From
    // tile 1 the leader at 28 is 3 tiles off to the left, across the edge, but 27 to the right.
    if (npc.xgo == 0) continue;
    ++horizontal;
    EXPECT_EQ(npc.dir, 3);
    // The call that started the step also moved 4 pixels, so four more finish the 20.
    for (int32_t tick = 0; tick < 4; ++tick) explore::movenpcs();
    EXPECT_EQ(npc.x, 0);
  }
  // Without this the test would pass even if the loop had skipped every seed.
  EXPECT_GT(horizontal, 0);

  makemap(30, 10, true);
  def(0, 7, 4);  // avoiding goes the other way
  placeleader(28, 4);
  horizontal = 0;
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    seed_random(seed);
    NpcSpot& npc = placenpc(0, 0, 1, 4);
    explore::movenpcs();
    if (npc.xgo == 0) continue;
    ++horizontal;
    EXPECT_EQ(npc.dir, 1);
  }
  EXPECT_GT(horizontal, 0) << "no seed stepped the avoider across";
}

TEST_F(NpcMove, TheTalkedToNpcFinishesItsStepAndWaits) {
  def(0, 2, 4);
  placeleader(0, 7);
  NpcSpot& npc = placenpc(0, 0, 3, 3, 1);
  // x 68 with 12 pixels left to the right reaches 80 in three ticks; the other seven must add
  // nothing.
  npc.x = 68;
  npc.xgo = -12;
  activetextbox.talkednpc = 0;
  for (int32_t tick = 0; tick < 10; ++tick) explore::movenpcs();
  EXPECT_EQ(npc.x, 80);
  EXPECT_EQ(npc.xgo, 0);
  activetextbox.talkednpc = -1;
  explore::movenpcs();
  EXPECT_EQ(npc.x, 84);
}

TEST_F(NpcMove, SpeedZeroAndWalkingInPlace) {
  def(0, 8, 0);
  def(1, 1, 0);
  NpcSpot& inplace = placenpc(0, 0, 1, 1);
  NpcSpot& wanderer = placenpc(1, 1, 5, 5);
  placeleader(0, 7);
  for (int32_t tick = 0; tick < 100; ++tick) explore::movenpcs();
  EXPECT_EQ(inplace.frame, 100 & 3);
  EXPECT_EQ(inplace.x, 20);
  EXPECT_EQ(wanderer.x, 100);
  EXPECT_EQ(wanderer.y, 100);
  EXPECT_EQ(wanderer.xgo | wanderer.ygo, 0);
}

TEST_F(NpcMove, ATouchNpcWalkingIntoThePartyActivates) {
  NpcDefinition& toucher = def(0, 2, 4);
  toucher.fields[NPC_ACTIVATION] = 1;
  toucher.fields[NPC_ITEM] = 1;
  placeleader(3, 3);
  placenpc(0, 0, 1, 3, 1);
  // Five ticks take it from x 20 to 40. The next tile is the leader's, so it stops there, and the
  // item in the inventory shows the touch.
  for (int32_t tick = 0; tick < 12; ++tick) explore::movenpcs();
  EXPECT_GE(count_inventory_item(1), 1);
  EXPECT_EQ(npcl[0].x, 40);  // it stops next to the leader

  // Diagonally next to the leader counts as well; not while a text box is up.
  makemap(8, 8, false);
  NpcDefinition& again = def(0, 2, 4);
  again.fields[NPC_ACTIVATION] = 1;
  again.fields[NPC_ITEM] = 1;
  placeleader(3, 3);
  placenpc(0, 0, 1, 2, 1);
  activetextbox.up = -1;
  // Five ticks bring it to tile (2, 2), diagonal to the leader at (3, 3), where only the open box
  // holds the activation back.
  for (int32_t tick = 0; tick < 5; ++tick) explore::movenpcs();
  EXPECT_EQ(count_inventory_item(1), 0);
  activetextbox.up = 0;
  explore::movenpcs();
  EXPECT_EQ(count_inventory_item(1), 1);
}

TEST_F(NpcMove, TheRiddenVehicleGoesWithTheLeader) {
  def(0, 1, 4);
  NpcSpot& boat = placenpc(0, 0, 1, 1);
  veh[VEH_RIDING] = -1;
  veh[VEH_NPC] = 0;
  placeleader(4, 5, 1);
  partyframe[0] = 3;
  explore::movenpcs();
  EXPECT_EQ(boat.x, 80);
  EXPECT_EQ(boat.y, 100);
  EXPECT_EQ(boat.dir, 1);
  EXPECT_EQ(boat.frame, 3);
  veh[VEH_PHASE] = 1 << VEHPHASE_BOARDING;  // while boarding the party walks to it
  placeleader(2, 2);
  explore::movenpcs();
  EXPECT_EQ(boat.x, 80);
}

}  // namespace

namespace {

// Values a corrupt save or snapshot may hold never overflow or index past an array.
TEST_F(NpcMove, ExtremeValuesFromASaveStayHarmless) {
  for (int32_t movetype = 0; movetype <= 9; ++movetype) {
    SCOPED_TRACE(movetype);
    makemap(8, 8, movetype % 2 == 0);
    def(0, movetype, INT32_MAX);
    npcdefs[0].fields[NPC_ACTIVATION] = 1;
    NpcSpot& npc = placenpc(0, 0, 1, 1);
    npc.x = INT32_MAX;
    npc.y = INT32_MIN;
    npc.xgo = INT32_MIN;
    npc.ygo = INT32_MAX;
    npc.dir = INT32_MIN;
    npc.frame = INT32_MAX;
    // A negative id marks a hidden NPC. INT32_MIN has no positive counterpart, so the visibility
    // update must leave it alone instead of negating it.
    placenpc(1, 0, 2, 2).id = INT32_MIN;
    partyframe.fill(INT32_MAX);
    traildir.fill(INT32_MAX);
    partymovex[0] = INT32_MIN;
    partyspeed[0] = INT32_MIN;
    for (int32_t tick = 0; tick < 3; ++tick) {
      explore::partystep();
      explore::movenpcs();
      explore::update_npc_visibility();
    }
    activetextbox.talkednpc = -1;
    explore::activatenpc(ACTIVATE_USE_KEY);
    EXPECT_GE(npc.frame, 0);
    EXPECT_LE(npc.frame, 3);
    EXPECT_EQ(npcl[1].id, INT32_MIN);
  }
}

}  // namespace
