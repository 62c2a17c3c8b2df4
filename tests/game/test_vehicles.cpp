#include <gtest/gtest.h>

#include "engine/input.h"
#include "explore/npcmove.h"
#include "explore/partymove.h"
#include "explore/vehicles.h"
#include "state/inventory.h"
#include "tests/game/gridfixture.h"

namespace {

class Vehicles : public GridFixture {
 protected:
  // The state boarding leaves (as NPC activation sets it) for a vehicle NPC
  // standing on tile (tilex, tiley), with the leader next to it.
  static void board(int32_t tilex, int32_t tiley, int32_t elevation) {
    placenpc(0, 0, tilex, tiley);
    veh.fill(0);
    veh[VEH_RIDING] = -1;
    veh[VEH_NPC] = 0;
    veh[VEH_OLD_SPEED] = partyspeed[0];
    veh[VEH_SPEED] = 5;
    veh[VEH_USE_ACTION] = 0;   // dismount
    veh[VEH_MENU_ACTION] = -1; // main menu
    veh[VEH_RIDING_TAG] = 12;
    veh[VEH_ELEVATION] = elevation;
    set_tag(12, 1);
    partyspeed[0] = 10;
    veh[VEH_PHASE] = 1 << VEHPHASE_BOARDING;
  }

  // One main-loop tick of the ride: the vehicle step on the leader's tile, then
  // the party and the NPCs. The action of the step.
  static int32_t ridetick() {
    const int32_t action = explore::vehiclestep(trailx[0] / 20, traily[0] / 20, 0);
    explore::partystep();
    explore::movenpcs();
    for (int32_t& control : controls) control = 0;
    return action;
  }
};

TEST_F(Vehicles, TerrainRules) {
  // Rules 1..8 against the four combinations of the terrain bits 16 and 32.
  const int32_t expected[9][4] = {
      {7, 7, 7, 7},  // rule 0: the default
      {0, -1, 0, -1}, {0, 0, -1, -1}, {0, 0, 0, -1}, {0, -1, -1, -1},
      {-1, 0, -1, 0}, {-1, -1, 0, 0}, {-1, 0, 0, 0}, {-1, -1, -1, -1},
  };
  const int32_t terrain[4] = {0, 16, 32, 48};
  for (int32_t rule = 0; rule <= 8; ++rule)
    for (int32_t t = 0; t < 4; ++t)
      EXPECT_EQ(vehicleterrainok(rule, terrain[t] | 15, 7), expected[rule][t]) << rule << " " << t;
  EXPECT_EQ(vehicleterrainok(9, 0, 0), 0);
  EXPECT_EQ(vehicleterrainok(-1, 0, -1), -1);
}

TEST_F(Vehicles, AFlyingVehicleRisesByHalvesOfAtMostFour) {
  veh[VEH_RIDING] = -1;
  veh[VEH_ELEVATION] = 20;
  veh[VEH_PHASE] = 1 << VEHPHASE_RISING;
  std::vector<int32_t> heights = {trailz[0]};
  while (veh[VEH_PHASE] != 0 && heights.size() < 20) {
    explore::vehiclestep(0, 0, 0);
    heights.push_back(trailz[0]);
  }
  EXPECT_EQ(heights, (std::vector<int32_t>{0, 4, 8, 12, 16, 18, 19, 20}));
  EXPECT_EQ(trailz[15], 20);
}

TEST_F(Vehicles, BoardingRidingAndLeavingReturnsToNoRide) {
  for (int32_t elevation : {0, 20}) {
    SCOPED_TRACE(elevation);
    makemap(8, 8, false);
    placeleader(3, 3);
    board(4, 3, elevation);
    int32_t ticks = 0;
    while (veh[VEH_PHASE] != 0 && ticks++ < 60) ridetick();
    ASSERT_EQ(veh[VEH_PHASE], 0);
    EXPECT_EQ(trailx[0], 80);  // the party gathered on the vehicle
    EXPECT_EQ(partyspeed[0], 5);
    EXPECT_EQ(trailz[0], elevation);

    // Ride one tile right: the vehicle NPC goes along.
    partymovex[0] = -20;
    for (int32_t tick = 0; tick < 4; ++tick) ridetick();
    EXPECT_EQ(trailx[0], 100);
    EXPECT_EQ(npcl[0].x, 100);

    // The use key dismounts: landing, the test, leaving.
    controls[CTL_USE] = 2;
    ticks = 0;
    while (veh[VEH_RIDING] != 0 && ticks++ < 60) ridetick();
    EXPECT_EQ(veh, VehicleState{});
    EXPECT_EQ(partyspeed[0], 4);
    EXPECT_EQ(trailz[0], 0);
    EXPECT_EQ(tag_is_on(12), 0);
    EXPECT_EQ(npcl[0].x, 100);
  }
}

TEST_F(Vehicles, TheMenuKeyAndScriptActions) {
  placeleader(3, 3);
  board(3, 3, 0);
  veh[VEH_PHASE] = 0;
  controls[CTL_MENU] = 2;
  EXPECT_EQ(explore::vehiclestep(3, 3, 0), 1);
  veh[VEH_MENU_ACTION] = 7;
  controls[CTL_MENU] = 2;
  EXPECT_EQ(explore::vehiclestep(3, 3, 0), -7);
  veh[VEH_MENU_ACTION] = -2;
  controls[CTL_MENU] = 2;
  EXPECT_EQ(explore::vehiclestep(3, 3, 0), 0);
  controls[CTL_MENU] = 1;  // held, not newly pressed
  veh[VEH_MENU_ACTION] = 7;
  EXPECT_EQ(explore::vehiclestep(3, 3, 0), 0);
}

TEST_F(Vehicles, DismountingAheadAtTheMapEdge) {
  struct Case {
    const char* what;
    bool wrap;
    bool left;
  };
  const Case cases[] = {{"a map that does not wrap keeps the party aboard", false, false},
                        {"a wrapping map lets it step off across the edge", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    makemap(6, 6, c.wrap);
    placeleader(0, 2, 3);
    board(0, 2, 0);
    veh[VEH_PHASE] = 1 << VEHPHASE_DISMOUNT_TEST;
    veh[VEH_OPTIONS] = (1 << VEHOPT_DISMOUNT_AHEAD) | (1 << VEHOPT_TEST_AHEAD);
    // The main loop gives the tile ahead, wrapped, with the off-map mark.
    explore::vehiclestep(5, 2, 1);
    int32_t ticks = 0;
    while (veh[VEH_RIDING] != 0 && veh[VEH_PHASE] != 0 && ticks++ < 40) {
      explore::vehiclestep(5, 2, 1);
      explore::partystep();
    }
    EXPECT_EQ(veh[VEH_RIDING] == 0, c.left);
    EXPECT_EQ(trailx[0], c.left ? 100 : 0);
    EXPECT_LT(ticks, 40);
  }
}

}  // namespace
