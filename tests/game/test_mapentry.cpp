#include <gtest/gtest.h>

#include "tests/game/playfixture.h"

namespace {

class MapEntry : public PlayFixture {
 protected:
  // Two maps: the default room (0) and a second one with a door and music.
  fixture::GameSpec twomaps() {
    fixture::GameSpec desc = fixture::default_game();
    desc.maps[0].header[fixture::HDR_NAME_TICKS] = 12;
    desc.maps[0].doors.push_back(fixture::DoorSpec{4, 6, 1});
    fixture::MapSpec second = desc.maps[0];
    second.name = "Cellar";
    second.width = 30;
    second.height = 20;
    for (auto& layer : second.layers) layer.assign(30 * 20, 1);
    second.pass.assign(30 * 20, 0);
    second.foemap.assign(30 * 20, 0);
    second.doors.clear();
    desc.maps.push_back(second);
    return desc;
  }
};

TEST_F(MapEntry, NewMapLoadsItsPartsAndGathersTheParty) {
  loadgame(twomaps());
  startplay();
  EXPECT_EQ(playstate.lastmap, 0);
  EXPECT_EQ(playstate.mapname, "Room");
  EXPECT_EQ(playstate.mapnametimer, 12);
  EXPECT_EQ(maptiles[0], 16);
  EXPECT_EQ(maptiles[1], 10);
  EXPECT_EQ(mappass[0], 16);
  EXPECT_EQ(npcl[0].id, 1);
  EXPECT_EQ(npcl[0].x, 160);
  EXPECT_NE(npcdefs[0].sprite, nullptr);
  EXPECT_NE(foemapfile, nullptr);
  EXPECT_EQ(playstate.doors[0].x, 4);
  EXPECT_EQ(playstate.doors[0].flags & 1, 1);
  for (int32_t i = 0; i < TRAIL_POINTS; ++i) {
    EXPECT_EQ(trailx[i], 60);
    EXPECT_EQ(traily[i], 100);
    EXPECT_EQ(trailz[i], 0);
  }

  // Through a door to the other map: its header, tiles and name; the party is
  // fitted onto the new map's tiles.
  trailx[0] = 5000;
  playstate.map = 1;
  entermap(0, 0);
  EXPECT_EQ(playstate.lastmap, 1);
  EXPECT_EQ(playstate.mapname, "Cellar");
  EXPECT_EQ(maptiles[0], 30);
  EXPECT_EQ(trailx[0], 580);
  EXPECT_EQ(trailx[15], 580);
  EXPECT_EQ(playstate.doors[0].flags & 1, 0);
}

TEST_F(MapEntry, AfterABattleTheNpcsStayAndALoadedGameKeepsItsRide) {
  loadgame(twomaps());
  startplay();
  npcl[0].x = 33;
  playstate.mapnametimer = 5;
  trailx[5] = 999;
  entermap(-1, 0);
  EXPECT_EQ(npcl[0].x, 33);
  EXPECT_EQ(playstate.mapnametimer, 5);
  EXPECT_EQ(trailx[5], 999);  // the caterpillar is not gathered

  // A loaded game riding a vehicle whose speed word is 3: speed 10, and the
  // heroes (every fifth trail point) keep the vehicle's height.
  veh[VEH_RIDING] = -1;
  veh[VEH_SPEED] = 3;
  veh[VEH_ELEVATION] = 12;
  trailz.fill(7);
  playstate.keepveh = -1;
  entermap(0, -1);
  for (int32_t i = 0; i < TRAIL_POINTS; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(trailz[i], i % 5 == 0 ? 12 : 7);
  }
  EXPECT_EQ(partyspeed[0], 10);
  EXPECT_EQ(playstate.keepveh, 0);
}

TEST_F(MapEntry, MusicByTheMapHeader) {
  loadgame(twomaps());
  startplay();
  struct Case {
    const char* name;
    int32_t music, afterbattle, suspend, songbefore, current, expected;
  };
  const Case cases[] = {
      {"song n + 1", 3, 0, 0, -1, -1, 2},
      {"silence", 0, 0, 0, -1, 4, -1},
      {"keep through a door", -1, 0, 0, 2, 4, 4},
      {"after a battle: the song before it", -1, -1, 0, 2, 4, 2},
      {"after a battle without one: silence", -1, -1, 0, -1, 4, -1},
      {"map music suspended", 3, 0, 1, -1, 4, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int32_t> header(gmap.size(), 0);
    ASSERT_TRUE(read_map_header(0, header));
    header[GMAP_MUSIC] = c.music;
    write_map_header(0, header);
    gen[GEN_SUSPEND] = c.suspend ? 1 << SUSPEND_MAP_MUSIC : 0;
    playstate.songbeforebattle = c.songbefore;
    currentsong = c.current;
    playstate.map = 0;
    entermap(c.afterbattle, 0);
    EXPECT_EQ(currentsong, c.expected);
  }
}

TEST_F(MapEntry, MissingFoemapIsReportedAndReadsNothing) {
  fixture::GameSpec desc = twomaps();
  desc.omit.insert(fixture::map_lump_name(desc, 1, 'e'));
  loadgame(desc);
  startplay();
  ASSERT_NE(foemapfile, nullptr);
  playstate.map = 1;
  sp.tap(SC_SPACE, sp.next_tick() + 1);  // "any other key" on the fatal screen
  const size_t mark = debuglog_mark();
  entermap(0, 0);
  EXPECT_TRUE(logged_containing_since(mark, "Oh no! Map 1 foemap is missing"));
  EXPECT_EQ(foemapfile, nullptr);  // not the previous map's
  EXPECT_EQ(playstate.mapname, "Cellar");
}

TEST_F(MapEntry, OldGamesHaveNoDoorsAndRecordReset) {
  loadgame(twomaps());
  startplay();
  ASSERT_EQ(playstate.doors[0].flags & 1, 1);
  gen[GEN_FORMAT_VERSION] = 1;
  entermap(0, 0);
  EXPECT_EQ(playstate.doors[0].flags & 1, 0);

  gen[GEN_START_MAP] = 1;
  resetmaprecord();
  EXPECT_EQ(playstate.map, 1);
  EXPECT_EQ(playstate.lastmap, -1);
  EXPECT_EQ(playstate.songbeforebattle, -1);
  EXPECT_GE(playstate.battlecountdown, 40);
  EXPECT_LE(playstate.battlecountdown, 160);
}

}  // namespace

namespace {

TEST_F(MapEntry, AMapThatKeepsItsStateStoresItBeforeItIsLeft) {
  fixture::GameSpec desc = twomaps();
  desc.maps[0].header[fixture::HDR_NPC_STATE] = MAPSTATE_LOAD_AND_KEEP;
  desc.maps[0].header[fixture::HDR_TILE_STATE] = MAPSTATE_LOAD_AND_KEEP;
  loadgame(desc);
  startplay();
  npcl[0].x = 200;
  maptiles[2] = 99;  // the first tile byte of layer 0
  // The same map again (a door to itself): kept, not reloaded from the game.
  entermap(0, 0);
  EXPECT_EQ(npcl[0].x, 200);
  EXPECT_EQ(maptiles[2] & 0xFF, 99);
  // Away and back.
  playstate.map = 1;
  entermap(0, 0);
  EXPECT_NE(npcl[0].x, 200);
  playstate.map = 0;
  entermap(0, 0);
  EXPECT_EQ(npcl[0].x, 200);
  EXPECT_EQ(maptiles[2] & 0xFF, 99);
}

}  // namespace
