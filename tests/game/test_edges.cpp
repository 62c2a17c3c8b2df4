// Exploration at its boundaries: positions on the tile edges left of and
// above the map, NPCs that turn at what blocks them by their move type,
// step-on NPCs that never block, the facing rules of activation, and the
// actions a vehicle gives when the party has gathered on it and when it
// leaves it.
#include <gtest/gtest.h>

#include <set>

#include "engine/input.h"
#include "engine/records.h"
#include "explore/npcmove.h"
#include "explore/npcuse.h"
#include "explore/partymove.h"
#include "explore/vehicles.h"
#include "state/inventory.h"
#include "tests/game/gridfixture.h"

namespace {

using Edges = GridFixture;

// A target tile is the position less the remaining movement (held to one
// tile), divided by 20 toward zero: -19 is still on tile 0, -20 and -39 on
// tile -1.
TEST_F(Edges, SameWalkerTileAtNegativeEdges) {
  struct Case {
    const char* what;
    bool wrap;
    int32_t x1, rx1, x2, rx2;
    int32_t same;
  };
  const Case cases[] = {
      {"19 left of 0 is tile 0", false, 0, 19, 0, 0, -1},
      {"20 left of 0 is tile -1", false, 0, 20, 0, 0, 0},
      {"a step off the edge meets -20", false, 0, 20, -20, 0, -1},
      {"-19 is tile 0", false, -19, 0, 0, 0, -1},
      {"-20 and -39 share tile -1", false, -20, 0, -39, 0, -1},
      {"-40 is tile -2", false, -40, 0, -20, 0, 0},
      {"remaining movement counts one tile at most", false, 0, 40, -20, 0, -1},
      {"and one tile at most the other way", false, 100, -45, 120, 0, -1},
      {"a step off the edge ends on the last column", true, 0, 20, 140, 0, -1},
      {"not on the one before it", true, 0, 20, 120, 0, 0},
      {"held to one tile across the edge", true, 0, 40, 120, 0, 0},
      {"a whole map apart is the same tile", true, -20, 0, 140, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    makemap(8, 8, c.wrap);
    EXPECT_EQ(samewalkertile(c.x1, 0, c.rx1, 0, c.x2, 0, c.rx2, 0), c.same) << "x";
    EXPECT_EQ(samewalkertile(0, c.x1, 0, c.rx1, 0, c.x2, 0, c.rx2), c.same) << "y";
  }
}

// Wrapping, clamping and nearness exactly at the map's edges (an 8-by-8 map,
// 160 pixels a side).
TEST_F(Edges, WrapClampAndNearnessAtTheEdges) {
  struct Wrap {
    int32_t in, out;
  };
  for (const Wrap w : {Wrap{-1, 159}, Wrap{-20, 140}, Wrap{-160, 0}, Wrap{-161, 159}, Wrap{160, 0}, Wrap{159, 159}}) {
    SCOPED_TRACE(w.in);
    int32_t x = w.in, y = w.in;
    wrapposition(x, y, 160, 160);
    EXPECT_EQ(x, w.out);
    EXPECT_EQ(y, w.out);
  }

  // A walker one correction across the edge of a wrapping map keeps its movement.
  makemap(8, 8, true);
  for (const Wrap w : {Wrap{-1, 159}, Wrap{-20, 140}, Wrap{160, 0}, Wrap{159, 159}, Wrap{0, 0}}) {
    SCOPED_TRACE(w.in);
    int32_t x = w.in, y = w.in, rx = 8, ry = -8;
    EXPECT_EQ(wrapwalker(x, y, rx, ry), 0);
    EXPECT_EQ(x, w.out);
    EXPECT_EQ(y, w.out);
    EXPECT_EQ(rx, 8);
    EXPECT_EQ(ry, -8);
  }

  // Without wrapping, a walker is held to 0..140 and a clamped axis stops.
  makemap(8, 8, false);
  struct Clamp {
    int32_t in, out;
    bool clamped;
  };
  for (const Clamp c : {Clamp{-1, 0, true}, Clamp{0, 0, false}, Clamp{140, 140, false}, Clamp{141, 140, true}}) {
    SCOPED_TRACE(c.in);
    int32_t x = c.in, y = 60, rx = 8, ry = 8;
    EXPECT_EQ(wrapwalker(x, y, rx, ry), c.clamped ? 1 : 0);
    EXPECT_EQ(x, c.out);
    EXPECT_EQ(rx, c.clamped ? 0 : 8);
    EXPECT_EQ(ry, 8) << "the other axis goes on";
    x = 60, y = c.in, rx = 8, ry = 8;
    EXPECT_EQ(wrapwalker(x, y, rx, ry), c.clamped ? 1 : 0);
    EXPECT_EQ(y, c.out);
    EXPECT_EQ(ry, c.clamped ? 0 : 8);
    EXPECT_EQ(rx, 8);
    int32_t fx = c.in, fy = c.in;
    explore::fitposition(fx, fy, 20);
    EXPECT_EQ(fx, c.out);
    EXPECT_EQ(fy, c.out);
  }

  // Near is within 20 on both axes; across the edge of a wrapping map by the
  // remainder of the map's size less 20.
  struct Near {
    bool wrap;
    int32_t dx;
    int32_t near;
  };
  const Near nears[] = {{false, 20, 1},  {false, -20, 1},  {false, 21, 0},   {false, -21, 0},  {true, -140, 1},
                        {true, -120, 0}, {true, -160, 1}, {true, -161, 0}, {true, 161, 0}, {true, 20, 1}};
  for (const Near& n : nears) {
    SCOPED_TRACE(std::to_string(n.dx) + (n.wrap ? " wrapping" : ""));
    makemap(8, 8, n.wrap);
    EXPECT_EQ(walkersnear(n.dx, 40, 0, 40, 20), n.near) << "x";
    EXPECT_EQ(walkersnear(40, n.dx, 40, 0, 20), n.near) << "y";
  }
}

// A leader that a script left just left of or above the map stands on tile
// -1, outside the map, walled in on every side; at 0 it stands on tile 0.
TEST_F(Edges, ALeaderJustOffTheMapStandsOnTileMinusOne) {
  struct Case {
    int32_t x, y, dir;
    bool moves;
  };
  const Case cases[] = {{-1, 60, 1, false}, {-20, 60, 1, false}, {0, 60, 1, true},
                        {60, -1, 2, false}, {60, -20, 2, false}, {60, 0, 2, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    makemap(8, 8, false);
    trailx.fill(c.x);
    traily.fill(c.y);
    walk(c.dir);
    explore::partystep();
    const int32_t movedx = c.dir == 1 ? 4 : 0, movedy = c.dir == 2 ? 4 : 0;
    if (c.moves) {
      EXPECT_EQ(trailx[0], c.x + movedx);
      EXPECT_EQ(traily[0], c.y + movedy);
    } else {
      // Refused, then held to the map's edge.
      EXPECT_EQ(trailx[0], std::max(c.x, 0));
      EXPECT_EQ(traily[0], std::max(c.y, 0));
      EXPECT_EQ(partymovex[0], 0);
      EXPECT_EQ(partymovey[0], 0);
    }
  }
}

class NpcTurns : public GridFixture {
 protected:
  void SetUp() override {
    GridFixture::SetUp();
    seed_random(77);
  }
  static NpcSpot& npc(int32_t movetype, int32_t activation, int32_t tilex, int32_t tiley, int32_t dir) {
    npcdefs[0].fields[NPC_MOVE_TYPE] = movetype;
    npcdefs[0].fields[NPC_SPEED] = 4;
    npcdefs[0].fields[NPC_ACTIVATION] = activation;
    npcdefs[0].fields[NPC_FACING] = 2;  // a touch leaves it facing its own way
    return placenpc(0, 0, tilex, tiley, dir);
  }
};

// Blocked at the start of a step, an NPC stays on its tile and turns by its
// move type: pacers turn around, right-turners clockwise, left-turners
// counter-clockwise; the others keep their direction.
TEST_F(NpcTurns, ABlockedNpcTurnsByItsMoveType) {
  struct Case {
    const char* what;
    int32_t movetype;
    int32_t turn;  // added to the direction, modulo 4
  };
  const Case cases[] = {{"pace", 2, 2}, {"right turns", 3, 1}, {"left turns", 4, 3}};
  // Walls of the NPC's own tile, of the neighbour's facing side, and another NPC ahead.
  const char* blockers[] = {"own wall", "neighbour's wall", "another NPC"};
  const int32_t ownwall[4] = {1, 2, 4, 8}, facingwall[4] = {4, 8, 1, 2};
  const int32_t aheadx[4] = {3, 4, 3, 2}, aheady[4] = {2, 3, 4, 3};
  for (const Case& c : cases)
    for (int32_t blocker = 0; blocker < 3; ++blocker)
      for (int32_t dir = 0; dir < 4; ++dir) {
        SCOPED_TRACE(std::string(c.what) + ", " + blockers[blocker] + ", direction " + std::to_string(dir));
        makemap(8, 8, false);
        placeleader(7, 7);
        NpcSpot& spot = npc(c.movetype, 0, 3, 3, dir);
        if (blocker == 0) pass(3, 3, ownwall[dir]);
        if (blocker == 1) pass(aheadx[dir], aheady[dir], facingwall[dir]);
        if (blocker == 2) {
          npcdefs[1] = npcdefs[0];
          npcdefs[1].fields[NPC_MOVE_TYPE] = 0;
          placenpc(1, 1, aheadx[dir], aheady[dir]);
        }
        explore::movenpcs();
        EXPECT_EQ(spot.x, 60);
        EXPECT_EQ(spot.y, 60);
        EXPECT_EQ(spot.xgo, 0);
        EXPECT_EQ(spot.ygo, 0);
        EXPECT_EQ(spot.dir, (dir + c.turn) % 4);
        // The next tick it steps the new way (nothing blocks that way).
        explore::movenpcs();
        const int32_t newdir = (dir + c.turn) % 4;
        EXPECT_EQ(spot.x, 60 + (newdir == 1 ? 4 : newdir == 3 ? -4 : 0));
        EXPECT_EQ(spot.y, 60 + (newdir == 2 ? 4 : newdir == 0 ? -4 : 0));
      }

  // Walled in for 40 ticks: the directions it takes, staying on its tile.
  auto walledin = [&](int32_t movetype) {
    makemap(8, 8, false);
    placeleader(6, 6);
    NpcSpot& spot = npc(movetype, 0, 3, 3, 1);
    pass(3, 3, 15);
    std::set<int32_t> seen;
    for (int32_t tick = 0; tick < 40; ++tick) {
      explore::movenpcs();
      EXPECT_EQ(spot.x, 60);
      EXPECT_EQ(spot.y, 60);
      seen.insert(spot.dir);
    }
    return seen;
  };
  // Chasers and avoiders stay turned the way they chose: toward the leader
  // (or away) on one axis or the other.
  EXPECT_EQ(walledin(6), (std::set<int32_t>{1, 2}));
  EXPECT_EQ(walledin(7), (std::set<int32_t>{0, 3}));
  // Random turns: directions 0..3, more than two of them over many blocks.
  const std::set<int32_t> random = walledin(5);
  EXPECT_GE(random.size(), 3u);
  EXPECT_GE(*random.begin(), 0);
  EXPECT_LE(*random.rbegin(), 3);
}

// Walking into the leader a use-key or touch NPC stops, and turns only on
// the tick its walk frame comes to 3; a step-on NPC walks on onto the
// leader's tile.
TEST_F(NpcTurns, TheLeaderStopsNpcsButNotStepOnNpcs) {
  struct Case {
    const char* what;
    int32_t activation;
    int32_t frame;  // before the tick (the tick advances it first)
    bool stops, turns;
  };
  const Case cases[] = {
      {"use key, frame to 1", 0, 0, true, false},
      {"use key, frame to 3", 0, 2, true, true},
      {"touch, frame to 3", 1, 2, true, true},
      {"step-on", 2, 2, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    makemap(8, 8, false);
    placeleader(4, 3);
    NpcSpot& spot = npc(3, c.activation, 3, 3, 1);
    spot.frame = c.frame;
    spot.xgo = -20;  // a step right, onto the leader
    trynpcstep(0);
    EXPECT_EQ(spot.x, c.stops ? 60 : 64);
    EXPECT_EQ(spot.xgo, c.stops ? 0 : -16);
    EXPECT_EQ(spot.dir, c.turns ? 2 : 1);
  }
}

// A step-on NPC under the leader is used when the leader stops on it; while
// riding only with the vehicle's step-on option, and never the vehicle itself.
TEST_F(Edges, StepOnNpcsWhileRiding) {
  struct Case {
    const char* what;
    bool riding, option, isvehicle;
    bool used;
  };
  const Case cases[] = {
      {"on foot", false, false, false, true},
      {"riding without the option", true, false, false, false},
      {"riding with the option", true, true, false, true},
      {"the vehicle itself", true, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    makemap(8, 8, false);
    npcdefs[0].fields[NPC_ACTIVATION] = 2;
    npcdefs[0].fields[NPC_ITEM] = 1;
    placeleader(3, 3);
    placenpc(0, 0, 4, 3);
    placenpc(1, 1, 7, 7);
    if (c.riding) {
      veh[VEH_RIDING] = -1;
      veh[VEH_NPC] = c.isvehicle ? 0 : 1;
      setbit(veh, VEH_OPTIONS, VEHOPT_STEP_ON_NPCS, c.option ? 1 : 0);
    }
    walk(1);
    walkout();
    EXPECT_EQ(trailx[0], 80) << "step-on NPCs do not block";
    EXPECT_EQ(count_inventory_item(1), c.used ? 1 : 0);
  }
}

// Used by the key or by touch, an NPC of facing type 0 or 1 turns to face
// the leader and its old direction is kept for the box; type 2 and a
// script's use leave it as it was.
TEST_F(Edges, FacingRules) {
  const int32_t aheadx[4] = {3, 4, 3, 2}, aheady[4] = {2, 3, 4, 3};
  for (const int32_t cause : {ACTIVATE_USE_KEY, ACTIVATE_TOUCH, ACTIVATE_SCRIPT})
    for (const int32_t facing : {0, 1, 2})
      for (int32_t leaderdir = 0; leaderdir < 4; ++leaderdir) {
        SCOPED_TRACE("cause " + std::to_string(cause) + ", facing " + std::to_string(facing) + ", leader " +
                     std::to_string(leaderdir));
        makemap(8, 8, false);
        npcdefs[0].fields[NPC_FACING] = facing;
        npcdefs[0].fields[NPC_ITEM] = 1;
        placeleader(3, 3, leaderdir);
        const int32_t before = (leaderdir + 1) % 4;  // never already facing the leader
        placenpc(0, 0, aheadx[leaderdir], aheady[leaderdir], before);
        activetextbox.talkednpc = cause == ACTIVATE_USE_KEY ? -1 : 0;
        activetextbox.oldfacing = 9;
        explore::activatenpc(cause);
        EXPECT_EQ(count_inventory_item(1), 1);
        const bool turns = cause != ACTIVATE_SCRIPT && facing < 2;
        EXPECT_EQ(npcl[0].dir, turns ? (leaderdir + 2) % 4 : before);
        EXPECT_EQ(activetextbox.oldfacing, turns ? before : -1);
      }
}

class VehicleActions : public GridFixture {
 protected:
  // Riding a ground vehicle standing under the leader, boarding.
  static void boarding(int32_t onmount, int32_t ondismount, int32_t speed) {
    placeleader(3, 3, 1);
    placenpc(0, 0, 3, 3);
    veh[VEH_RIDING] = -1;
    veh[VEH_NPC] = 0;
    veh[VEH_OLD_SPEED] = 3;
    veh[VEH_SPEED] = speed;
    veh[VEH_USE_ACTION] = 0;
    veh[VEH_ON_MOUNT] = onmount;
    veh[VEH_ON_DISMOUNT] = ondismount;
    partyspeed[0] = 10;
    veh[VEH_PHASE] = 1 << VEHPHASE_BOARDING;
  }
};

// When the party has gathered on the vehicle and when it leaves it, the
// vehicle's actions come back as the main loop takes them: 0 nothing, a
// script -s as -s, text box n as n + 1.
TEST_F(VehicleActions, MountAndDismountActions) {
  struct Case {
    int32_t word, action;
  };
  const Case cases[] = {{0, 0}, {4, 5}, {1, 2}, {-9, -9}, {-1, -1}};
  for (const Case& mount : cases) {
    SCOPED_TRACE("mount " + std::to_string(mount.word));
    makemap(8, 8, false);
    boarding(mount.word, 0, 3);
    EXPECT_EQ(explore::vehiclestep(3, 3, 0), mount.action);
    EXPECT_EQ(veh[VEH_PHASE], 0);
    EXPECT_EQ(partyspeed[0], 10) << "speed 3 rides at 10";
  }
  for (const Case& dismount : cases) {
    SCOPED_TRACE("dismount " + std::to_string(dismount.word));
    makemap(8, 8, false);
    boarding(0, dismount.word, 5);
    explore::vehiclestep(3, 3, 0);
    ASSERT_EQ(partyspeed[0], 5);
    controls[CTL_USE] = 2;
    EXPECT_EQ(explore::vehiclestep(3, 3, 0), 0) << "the key sets the dismount test";
    controls[CTL_USE] = 0;
    EXPECT_EQ(explore::vehiclestep(3, 3, 0), dismount.action);
    EXPECT_EQ(veh[VEH_RIDING], 0);
    EXPECT_EQ(partyspeed[0], 10) << "the old speed 3 walks at 10";
  }
}

// The landing rule is tested on the dismount tile: where it fails the party
// stays aboard (a flying vehicle rises again) and gives no action.
TEST_F(VehicleActions, TheLandingRuleKeepsThePartyAboard) {
  struct Case {
    const char* what;
    int32_t terrain, elevation;
    bool leaves;
  };
  const Case cases[] = {
      {"rule met", 16, 0, true},
      {"rule failed", 32, 0, false},
      {"rule failed, flying", 32, 20, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    makemap(8, 8, false);
    boarding(0, 6, 4);
    veh[VEH_DISMOUNT_RULE] = 1;  // terrain bit 16
    veh[VEH_ELEVATION] = c.elevation;
    pass(3, 3, c.terrain);
    explore::vehiclestep(3, 3, 0);
    veh[VEH_PHASE] = 1 << VEHPHASE_DISMOUNT_TEST;
    EXPECT_EQ(explore::vehiclestep(3, 3, 0), c.leaves ? 7 : 0);
    EXPECT_EQ(veh[VEH_RIDING] == 0, c.leaves);
    EXPECT_EQ(veh[VEH_PHASE], c.elevation != 0 && !c.leaves ? 1 << VEHPHASE_RISING : 0);
  }
}

}  // namespace
