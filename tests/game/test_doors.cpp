#include <gtest/gtest.h>

#include "explore/doors.h"
#include "explore/partymove.h"
#include "explore/textboxplay.h"
#include "state/inventory.h"
#include "tests/game/playfixture.h"
#include "tests/harness/logcheck.h"

namespace {

class Doors : public PlayFixture {
 protected:
  // Map 0 (the default room) has door 0 at (4, 6); map 1 a door 0 at (2, 3)
  // and door 1 at (5, 5). Set 1 of the formation sets lowers the countdown by
  // 1000 a step on the door tile of map 0.
  fixture::GameSpec twomaps() {
    fixture::GameSpec desc = fixture::default_game();
    fixture::MapSpec& room = desc.maps[0];
    room.doors = {fixture::DoorSpec{4, 6, 1}};
    room.foemap.assign(16 * 10, 0);
    room.foemap[6 * 16 + 4] = 1;
    fixture::MapSpec cellar = room;
    cellar.name = "Cellar";
    cellar.npcs.clear();
    cellar.doors = {fixture::DoorSpec{2, 3, 1}, fixture::DoorSpec{5, 5, 1}};
    cellar.links = {fixture::DoorLinkSpec{0, 0, 0, 0, 0}};
    desc.maps.push_back(cellar);
    fixture::WordRecord set(25, 0);
    set[0] = 1000;
    set[1] = 1;
    desc.formation_sets.push_back(set);
    return desc;
  }

  void start(fixture::GameSpec desc) {
    loadgame(desc);
    startplay();
    playstate.battlecountdown = 500;
  }

  static void stepdown() {
    traildir[0] = 2;
    partymovey[0] = -20;
    for (int32_t tick = 0; tick < 5; ++tick) explore::partystep();
  }

  static void leaderat(int32_t tilex, int32_t tiley) {
    trailx.fill(tilex * 20);
    traily.fill(tiley * 20);
  }
};

TEST_F(Doors, AStepOntoADoorTakesItBeforeTheBattleCountdown) {
  fixture::GameSpec desc = twomaps();
  desc.maps[0].links = {fixture::DoorLinkSpec{0, 1, 1, 0, 0}};
  start(desc);
  leaderat(4, 5);
  stepdown();
  EXPECT_EQ(playstate.map, 1);
  EXPECT_EQ(playstate.mapname, "Cellar");
  EXPECT_EQ(trailx[0], 100);
  EXPECT_EQ(traily[0], 100);
  EXPECT_EQ(trailx[15], 100);  // the caterpillar gathers at the landing door
  EXPECT_EQ(fadepending, 2);
  EXPECT_GT(playstate.battlecountdown, 0);  // a new countdown, not lowered by the door tile's set

  // Without a door under it the same tile set lowers the countdown.
  fadepending = 0;
  playstate.map = 0;
  entermap(0, 0);
  playstate.doors[0].flags = 0;
  playstate.battlecountdown = 500;
  leaderat(4, 5);
  stepdown();
  EXPECT_EQ(playstate.map, 0);
  EXPECT_EQ(playstate.battlecountdown, 0);
}

TEST_F(Doors, TheFirstLinkWhoseTagsHoldIsUsed) {
  struct Case {
    const char* what;
    int32_t tag1, tag2;  // conditions of the first link; the second needs tag 9
    bool tag9;
    int32_t destmap;
  };
  const Case cases[] = {
      {"the first link holds", 0, 0, false, 1},
      {"the first fails, the second holds", 7, 0, true, 0},
      {"neither holds", 0, 7, false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fixture::GameSpec desc = twomaps();
    desc.maps[0].links = {fixture::DoorLinkSpec{0, 1, 1, c.tag1, c.tag2}, fixture::DoorLinkSpec{0, 0, 0, 9, 0}};
    start(desc);
    set_tag(9, c.tag9 ? 1 : 0);
    leaderat(4, 6);
    EXPECT_EQ(lookupdoorlink(0), c.destmap >= 0);
    if (c.destmap >= 0) {
      EXPECT_EQ(playstate.map, c.destmap);
    } else {
      EXPECT_EQ(playstate.map, 0);
      EXPECT_EQ(traily[0], 120);
      EXPECT_EQ(fadepending, 0);
    }
    TearDown();
    SetUp();
  }
}

TEST_F(Doors, RidingNeedsTheDoorsOptionButDoorsByNumberAlwaysWork) {
  fixture::GameSpec desc = twomaps();
  desc.maps[0].links = {fixture::DoorLinkSpec{0, 1, 0, 0, 0}};  // to the same map
  start(desc);
  veh[VEH_RIDING] = -1;
  veh[VEH_SPEED] = 10;
  leaderat(4, 6);
  explore::takedoor(0);
  EXPECT_EQ(fadepending, 0);
  EXPECT_EQ(traily[0], 120);
  veh[VEH_OPTIONS] = 1 << VEHOPT_DOORS;
  explore::takedoor(0);
  EXPECT_EQ(fadepending, 2);
  veh[VEH_OPTIONS] = 0;
  fadepending = 0;
  explore::takedoor(1);  // door 0 by number, as a text box or a script takes it
  EXPECT_EQ(fadepending, 2);
  EXPECT_EQ(veh[VEH_RIDING], -1);  // a door to the same map keeps the ride
}

TEST_F(Doors, DoorNumbersAndDestinationsOutOfRangeAreRefused) {
  fixture::GameSpec desc = twomaps();
  desc.maps[0].links = {fixture::DoorLinkSpec{0, 150, 1, 0, 0}, fixture::DoorLinkSpec{1, 0, 7, 0, 0}};
  desc.maps[0].doors.push_back(fixture::DoorSpec{9, 6, 1});
  start(desc);
  leaderat(4, 6);
  const size_t mark = debuglog_mark();
  for (int32_t door : {101, 5000, -4}) explore::takedoor(door);
  EXPECT_TRUE(logged_containing_since(mark, "takedoor: door 100 out of range"));
  EXPECT_FALSE(lookupdoorlink(0));
  EXPECT_TRUE(logged_containing_since(mark, "destination door 150"));
  EXPECT_FALSE(lookupdoorlink(1));
  EXPECT_TRUE(logged_containing_since(mark, "destination map 7"));
  EXPECT_EQ(playstate.map, 0);
  EXPECT_EQ(fadepending, 0);
}

}  // namespace
