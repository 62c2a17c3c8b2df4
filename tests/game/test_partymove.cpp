/*
 * Checks how the party moves over a small tile grid, one tick at a time. Most tests put the leader
 * on a tile, set walls, harm tiles or NPCs around it, ask for a step with walk, then run partystep
 * once or walkout to the end of the step. Results are read from shared globals: trail points for
 * positions, partymovex and partymovey for the pixels still to go, and stats and inventory for
 * side effects. A tile is 20 pixels, so tile (3, 3) is pixel (60, 60), and remaining movement is
 * positive for up or left. The last tests call the position helpers directly, with sizes at the
 * limits.
 */
#include <gtest/gtest.h>

#include "explore/npcuse.h"
#include "explore/partymove.h"
#include "game/framedraw.h"
#include "tests/game/gridfixture.h"

namespace {

using PartyMove = GridFixture;

// Bits of a tile's pass value, so one tile can hold several. An edge belongs to two tiles: the top
// edge of a tile is its own WALL_N and the WALL_S of the tile above, and either one blocks a step
// across it.
enum { WALL_N = 1, WALL_E = 2, WALL_S = 4, WALL_W = 8, HARM = 64 };

TEST_F(PartyMove, WallsOnBothSidesOfAnEdgeAndTheMapEdge) {
  struct Case {
    const char* what;
    int32_t dir;
    int32_t hereflags;   // on the leader's tile (3, 3)
    int32_t thereflags;  // on the tile the step goes to
    bool wrap;
    // Where the step starts. Row 0 or column 0 makes a step up or left leave the 8 by 8 map.
    int32_t tilex, tiley;
    bool refused;
  };
  const Case cases[] = {
      {"open up", 0, 0, 0, false, 3, 3, false},
      {"north wall here", 0, WALL_N, 0, false, 3, 3, true},
      {"south wall above", 0, 0, WALL_S, false, 3, 3, true},
      {"east wall here", 1, WALL_E, 0, false, 3, 3, true},
      {"west wall right", 1, 0, WALL_W, false, 3, 3, true},
      {"south wall here", 2, WALL_S, 0, false, 3, 3, true},
      {"north wall below", 2, 0, WALL_N, false, 3, 3, true},
      {"west wall here", 3, WALL_W, 0, false, 3, 3, true},
      {"east wall left", 3, 0, WALL_E, false, 3, 3, true},
      {"a wall facing away does not block", 0, WALL_S, WALL_N, false, 3, 3, false},
      {"outside the map counts as walls", 0, 0, 0, false, 3, 0, true},
      {"outside the map to the left", 3, 0, 0, false, 0, 3, true},
      {"a wrapping map reads across the edge", 0, 0, 0, true, 3, 0, false},
      {"a wall across the wrap edge", 3, 0, WALL_E, true, 0, 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    makemap(8, 8, c.wrap);
    int32_t tx = c.tilex, ty = c.tiley;
    pass(tx, ty, c.hereflags);
    stepahead(tx, ty, c.dir, 1, 1);
    // On a map that does not wrap, the target can lie outside the grid and has no pass value to
    // set. With wrapping, a step left from (0, 3) lands on (7, 3), which then gets the flags.
    if (tx >= 0 && ty >= 0 && tx < 8 && ty < 8) pass(tx, ty, c.thereflags);
    int32_t rx = 0, ry = 0;
    steptoward(c.dir, rx, ry);
    EXPECT_EQ(walkerblocked(c.tilex, c.tiley, rx, ry, 0), c.refused ? 1 : 0);
    // walkerblocked also cancels the step: it takes rx and ry by reference and zeroes them when it
    // refuses, so callers need not clear the movement themselves.
    EXPECT_EQ(rx == 0 && ry == 0, c.refused);
  }
}

TEST_F(PartyMove, ABlockedLeaderTurnsButStays) {
  placeleader(3, 3);
  pass(3, 3, WALL_N);
  walk(0);
  explore::partystep();
  EXPECT_EQ(traildir[0], 0);
  EXPECT_EQ(traily[0], 60);
  EXPECT_EQ(partymovey[0], 0);
}

TEST_F(PartyMove, AStepTakesFiveTicksAndTheTrailFollows) {
  gen[GEN_OPTION_BITS] = 1 << OPT_CATERPILLAR;
  placeleader(3, 3);
  walk(1);
  // 20 pixels in five ticks is 4 pixels a tick.
  EXPECT_EQ(walkout(), 5);
  EXPECT_EQ(trailx[0], 80);
  EXPECT_EQ(trailx[5], 60);  // five ticks behind: where the leader started
  EXPECT_EQ(traildir[1], 1);
  EXPECT_EQ(partyframe[0], 5 & 3);
}

TEST_F(PartyMove, SpeedsThatDoNotDivideTwentyEndOnTheTile) {
  // At 7 pixels a tick the third tick would reach 21, and 25 would overshoot at once; the step
  // must still end on exactly 20. Speeds of 0 and -4 must also finish, though taken literally they
  // would never bring the remaining distance to 0.
  for (int32_t speed : {3, 6, 7, 15, 25, 0, -4}) {
    SCOPED_TRACE(speed);
    makemap(8, 8, false);
    placeleader(3, 3);
    partyspeed[0] = speed;
    walk(2);
    walkout(40);
    EXPECT_EQ(partymovey[0], 0);
    EXPECT_EQ(traily[0], 80);
  }
}

TEST_F(PartyMove, WalkingOffAWrappingMapComesInOnTheOtherSide) {
  makemap(6, 5, true);
  placeleader(0, 2);
  walk(3);
  walkout();
  // The map is 6 tiles or 120 pixels wide, so x goes from 0 to -20, which wraps to 100. Without
  // wrapping, the same step is refused and x stays 0.
  EXPECT_EQ(trailx[0], 100);
  makemap(6, 5, false);
  placeleader(0, 2);
  walk(3);
  walkout();
  EXPECT_EQ(trailx[0], 0);
}

TEST_F(PartyMove, PushTypesMoveTheNpcOnlyTheirWay) {
  // Push types: 1 any way, 2 up and down, 3 left and right, 4 up, 5 right, 6 down, 7 left.
  const bool allowed[8][4] = {
      {false, false, false, false}, {true, true, true, true},   {true, false, true, false},
      {false, true, false, true},   {true, false, false, false}, {false, true, false, false},
      {false, false, true, false},  {false, false, false, true},
  };
  for (int32_t type = 0; type <= 7; ++type) {
    for (int32_t dir = 0; dir < 4; ++dir) {
      SCOPED_TRACE("push type " + std::to_string(type) + " direction " + std::to_string(dir));
      makemap(8, 8, false);
      placeleader(3, 3);
      npcdefs[0].fields[NPC_PUSH_TYPE] = type;
      int32_t nx = 3, ny = 3;
      movebydirection(nx, ny, dir, 1);
      NpcSpot& npc = placenpc(0, 0, nx, ny);
      walk(dir);
      explore::partystep();
      EXPECT_EQ(partymovex[0] == 0 && partymovey[0] == 0, true) << "the hero never walks into the NPC's tile";
      EXPECT_EQ(trailx[0], 60);
      EXPECT_EQ(traily[0], 60);
      int32_t ex = 0, ey = 0;
      if (allowed[type][dir]) steptoward(dir, ex, ey);
      // The push has only begun after one partystep: the NPC still has its whole step to go, such
      // as ygo 20 for type 2 pushed up, and 0 where the type forbids that direction.
      EXPECT_EQ(npc.xgo, ex);
      EXPECT_EQ(npc.ygo, ey);
    }
  }
}

TEST_F(PartyMove, APushOntoAnotherNpcIsCancelled) {
  placeleader(3, 3);
  npcdefs[0].fields[NPC_PUSH_TYPE] = 1;
  NpcSpot& pushed = placenpc(0, 0, 3, 2);
  placenpc(1, 0, 3, 1);
  walk(0);
  explore::partystep();
  EXPECT_EQ(pushed.ygo, 0);
  // The old pushable rule lets the push go on.
  gen[GEN_COMPAT_BITS] = 1 << COMPAT_OLD_PUSHABLE_NPCS;
  walk(0);
  explore::partystep();
  EXPECT_EQ(pushed.ygo, 20);
}

TEST_F(PartyMove, TouchNpcsActivateOnABumpAndStepOnNpcsOnlyUnderfoot) {
  // Activation shows as the NPC's item arriving in the inventory.
  gen[GEN_LAST_ITEM] = 10;
  npcdefs[0].fields[NPC_ACTIVATION] = 1;  // touch
  npcdefs[0].fields[NPC_ITEM] = 1;
  npcdefs[1].fields[NPC_ACTIVATION] = 2;  // step-on
  npcdefs[1].fields[NPC_ITEM] = 2;
  placeleader(3, 3);
  placenpc(0, 0, 3, 2);
  placenpc(1, 1, 4, 3);
  walk(0);
  explore::partystep();
  EXPECT_EQ(count_inventory_item(1), 1);
  EXPECT_EQ(traily[0], 60);

  // The step-on NPC does not block and is used only once the leader stands on it.
  walk(1);
  // Four ticks bring the leader to x 76, still short of the NPC's tile at 80. The check runs when
  // the step is complete, on the fifth tick.
  for (int32_t tick = 0; tick < 4; ++tick) explore::partystep();
  EXPECT_EQ(count_inventory_item(2), 0);
  explore::partystep();
  EXPECT_EQ(trailx[0], 80);
  EXPECT_EQ(count_inventory_item(2), 1);
}

TEST_F(PartyMove, TheFirstTickRunsTheStepOnCheckWithoutAStep) {
  npcdefs[0].fields[NPC_ACTIVATION] = 2;
  npcdefs[0].fields[NPC_ITEM] = 1;
  placeleader(3, 3);
  placenpc(0, 0, 3, 3);
  explore::partystep();
  EXPECT_EQ(count_inventory_item(1), 0);
  // A nonzero firststep makes one partystep run the step-on check although nobody moved. That tick
  // resets it to 0, so the NPC is not used again on the next.
  firststep = -1;
  explore::partystep();
  EXPECT_EQ(count_inventory_item(1), 1);
  EXPECT_EQ(firststep, 0);
}

TEST_F(PartyMove, HarmTilesHurtTheHeroStandingOnThem) {
  gmap[GMAP_HARM_DAMAGE] = 5;
  gmap[GMAP_HARM_FLASH] = 1;
  harmflash = 0;
  placeleader(3, 3);
  pass(4, 3, HARM);
  walk(1);
  walkout();
  EXPECT_EQ(stats[0][STAT_CUR][STAT_HP], 25);
  EXPECT_EQ(harmflash, -1);
  EXPECT_EQ(gameoverflag, 0);

  // Standing still costs nothing; the last HP lost ends the game and HP stays at 0.
  explore::partystep();
  EXPECT_EQ(stats[0][STAT_CUR][STAT_HP], 25);
  stats[0][STAT_CUR][STAT_HP] = 3;
  // Harm is charged on arrival, so the leader steps back to the plain tile and onto the harmful
  // one again. The 5 damage against 3 HP would give -2, which is held at 0.
  walk(3);
  walkout();
  walk(1);
  walkout();
  EXPECT_EQ(stats[0][STAT_CUR][STAT_HP], 0);
  EXPECT_EQ(gameoverflag, 1);
}

TEST_F(PartyMove, WithTheCaterpillarOffTheSecondHeroIsHurtOnItsOwnStep) {
  gen[GEN_OPTION_BITS] = 1 << OPT_CATERPILLAR;
  gen[GEN_SUSPEND] = 1 << SUSPEND_CATERPILLAR;
  gmap[GMAP_HARM_DAMAGE] = 5;
  heroes[1] = 1;
  stats[1][STAT_CUR][STAT_HP] = stats[1][STAT_MAX][STAT_HP] = 30;
  placeleader(3, 3);
  // Trail point 5 is the second hero's position. It starts at (20, 60), tile (1, 3), and 20 pixels
  // down puts it on the harm tile (1, 4), while the leader stands elsewhere and keeps its 30 HP.
  trailx[5] = 20;
  pass(1, 4, HARM);
  partymovey[1] = -20;  // a script walks the second hero down
  for (int32_t tick = 0; tick < 5; ++tick) explore::partystep();
  EXPECT_EQ(traily[5], 80);
  EXPECT_EQ(stats[1][STAT_CUR][STAT_HP], 25);
  EXPECT_EQ(stats[0][STAT_CUR][STAT_HP], 30);
}

TEST_F(PartyMove, PositionRoutinesOnTinyMaps) {
  // A side of 0 gives a map without any tiles, where wrapping must not divide by the size.
  for (int32_t side : {0, 1}) {
    SCOPED_TRACE(side);
    makemap(side, side, true);
    int32_t x = 37, y = -5;
    explore::fitposition(x, y, 20);
    // One tile wraps around its 20 pixels; no tiles leave the point alone.
    EXPECT_EQ(x, side == 1 ? 17 : 37);
    EXPECT_EQ(y, side == 1 ? 15 : -5);
    wrapposition(x, y, 0, 0);
    EXPECT_EQ(x, side == 1 ? 17 : 37) << "a size of 0 wraps nothing";
    EXPECT_EQ(y, side == 1 ? 15 : -5);
    EXPECT_EQ(walkersnear(0, 0, 500, 500, 20), 1);  // narrower than the distance: every point is near
    EXPECT_EQ(samewalkertile(0, 0, 0, 0, 40, 40, 0, 0), side == 1 ? -1 : 0);
    int32_t rx = 20, ry = 0;
    wrapwalker(x, y, rx, ry);
    makemap(side, side, false);
    rx = 20;
    // Without wrapping, the position is brought back to the edge at 0, the remaining movement is
    // cleared, and the return value 1 reports it.
    EXPECT_EQ(wrapwalker(x, y, rx, ry), 1);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(rx, 0);
  }
}

TEST_F(PartyMove, WalkersNearAcrossTheWrapEdge) {
  makemap(30, 10, true);
  // The map is 600 pixels wide, so 580 is 20 from 0 across the edge, and a distance equal to the
  // limit counts as near. 560 is 40 away.
  EXPECT_EQ(walkersnear(0, 0, 580, 0, 20), 1);
  EXPECT_EQ(walkersnear(0, 0, 560, 0, 20), 0);
  EXPECT_EQ(samewalkertile(0, 0, 20, 0, 580, 0, 0, 0), -1);  // stepping left off the edge
  makemap(30, 10, false);
  EXPECT_EQ(walkersnear(0, 0, 580, 0, 20), 0);
}

TEST_F(PartyMove, EvenOutCaterpillarSpacesTheTrail) {
  trailx.fill(0);
  trailx[5] = 20;
  trailx[10] = 40;
  trailx[15] = 60;
  explore::evenoutcaterpillar();
  // Heroes stand at every fifth point and keep their places. The points between advance by a
  // quarter of the gap, here 5 pixels, so the fourth already coincides with the next hero.
  const int32_t expected[16] = {0, 5, 10, 15, 20, 20, 25, 30, 35, 40, 40, 45, 50, 55, 60, 60};
  for (size_t i = 0; i < 16; ++i) EXPECT_EQ(trailx[i], expected[i]) << i;
}

TEST_F(PartyMove, PartyWipedOut) {
  EXPECT_EQ(partywipedout(stats), 0);
  stats[0][STAT_CUR][STAT_HP] = 0;
  EXPECT_EQ(partywipedout(stats), 1);
  stats[0][STAT_MAX][STAT_HP] = 0;  // a hero without HP at all still stands
  EXPECT_EQ(partywipedout(stats), 0);
}

}  // namespace
