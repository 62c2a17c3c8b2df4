// Hero walking and camera commands on a loaded 16 by 10 walled room: walks and
// the trail points they read and write, ranks out of range, and the camera
// modes with their parameters.
#include <gtest/gtest.h>

#include "explore/camera.h"
#include "explore/partymove.h"
#include "gamedata/gen.h"
#include "state/playstate.h"
#include "tests/script/cmd_play_fixture.h"

namespace {

// Runs hero and camera commands as scripts, then reads the party and camera globals they write.
// Rank r stands at trail point r * 5 and a tile is 20 pixels, which is where most expected numbers
// come from. A walk command stores only the distance still to go; explore::partystep() has to be
// called afterwards to move the hero. Within a test, later scripts build on the state left by
// earlier ones.
class WalkingCommands : public CmdPlayTest {};

TEST_F(WalkingCommands, WalkHeroStartsAStepThatPartyMovementFinishes) {
  run_script("(cmd 10 0 1 0)");  // distance 0: turns only
  EXPECT_EQ(traildir[0], 1);
  EXPECT_EQ(value_of("(cmd 116 0)"), 0);

  const int32_t startx = trailx[0];
  run_script("(do (cmd 81 0 4) (cmd 10 0 1 2))");
  // Two tiles are 40 pixels. The stored distance has the opposite sign to the movement, so walking
  // east gives -40 while trailx grows by 40.
  EXPECT_EQ(partymovex[0], -40);
  EXPECT_EQ(value_of("(cmd 116 0)"), 1);
  // The limit of 100 calls turns a walk that never ends into a failed check instead of a hang.
  for (int32_t tick = 0; tick < 100 && (partymovex[0] != 0 || partymovey[0] != 0); ++tick) explore::partystep();
  EXPECT_EQ(value_of("(cmd 116 0)"), 0);
  EXPECT_EQ(trailx[0], startx + 40);

  // The second walk of rank 2 replaces its first: one tile south leaves -20, not the 60 pixels of
  // the three tiles north.
  run_script("(do (cmd 10 2 0 3) (cmd 10 2 2 1) (cmd 10 1 3 2) (cmd 10 3 4 2) (cmd 10 4 0 2))");
  EXPECT_EQ(partymovey[2], -20);
  EXPECT_EQ(traildir[10], 2);
  EXPECT_EQ(partymovex[1], 40);
  EXPECT_EQ(partymovex[3], 0);  // no such direction
  EXPECT_EQ(partymovey[3], 0);
}

TEST_F(WalkingCommands, TrailPointsFramesSpeedsAndWalls) {
  // Tile 99 is clamped to 15, the last column of the room, giving pixel 300.
  run_script("(cmd 87 3 99 2)");  // rank 3 writes only point 15
  EXPECT_EQ(trailx[15], 15 * 20);
  EXPECT_EQ(traily[15], 40);
  EXPECT_NE(trailx[14], 15 * 20);

  // Rank 0 writes points 0 to 4, and tile row -3 is clamped to 0.
  run_script("(cmd 87 0 4 -3)");
  for (size_t p = 0; p < 5; ++p) {
    EXPECT_EQ(trailx[p], 80) << p;
    EXPECT_EQ(traily[p], 0) << p;
  }

  // Rank 7 is clamped to 3, so its height lands on point 15; direction -6 wraps to 2 and frame -3
  // becomes 0.
  run_script("(do (cmd 135 2 47 51) (cmd 96 7 12) (cmd 53 1 -6) (cmd 25 1 -3) (cmd 81 2 99))");
  EXPECT_EQ(trailz[15], 12);
  EXPECT_EQ(traildir[5], 2);
  EXPECT_EQ(partyframe[1], 0);

  struct Case {
    const char* what;
    const char* expr;
    int32_t expected;
    const char* before = "";  // run first, in the same script
  };
  // The order matters: most cases read what the script above set, and the step into the room
  // relies on the wall case having put rank 0 on tile 1,1. Pixel 47,51 lies in tile 2,2.
  const Case cases[] = {
      {"pixel x of rank 2 is point 10", "(cmd 138 2)", 47},
      {"pixel y", "(cmd 139 2)", 51},
      {"tile x", "(cmd 43 2)", 2},
      {"tile y", "(cmd 44 2)", 2},
      {"direction", "(cmd 102 1)", 2},
      {"speed clamped to 20", "(cmd 321 2)", 20},
      {"frame", "(cmd 191 3)", 1, "(cmd 25 3 1)"},
      {"rank out of range reads 0", "(cmd 138 4)", 0},
      {"negative rank reads 0", "(cmd 321 -1)", 0},
      {"a step into the outer wall", "(cmd 258 0 3)", 1, "(cmd 87 0 1 1)"},
      {"a step into the room", "(cmd 258 0 1)", 0},
      {"no such direction", "(cmd 258 0 7)", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(value_of(c.expr, c.before), c.expected);
  }

  // Out-of-range ranks change nothing.
  const auto before = trailx;
  run_script("(do (cmd 87 4 1 1) (cmd 135 -1 5 5) (cmd 10 9 0 1) (cmd 81 4 3))");
  EXPECT_EQ(trailx, before);
}

TEST_F(WalkingCommands, CameraModes) {
  // Rank 7 is clamped to 3, and the argument stored is its trail point, 3 * 5 = 15.
  run_script("(cmd 38 7)");
  EXPECT_EQ(gen[GEN_CAMERA_MODE], CAMERA_FOLLOW_HERO);
  EXPECT_EQ(gen[GEN_CAMERA_ARG1], 15);

  // The fixture map's NPC of definition 0 stands at instance 0.
  run_script("(cmd 39 0)");
  EXPECT_EQ(gen[GEN_CAMERA_MODE], CAMERA_FOLLOW_NPC);
  EXPECT_EQ(gen[GEN_CAMERA_ARG1], 0);
  run_script("(do (cmd 38 0) (cmd 39 55))");  // names nothing: the mode stays
  EXPECT_EQ(gen[GEN_CAMERA_MODE], CAMERA_FOLLOW_HERO);

  // Direction 9 is clamped to 3. One tile at speed 3 takes 20 / 3 = 6.67 steps, stored as 7.
  run_script("(cmd 40 9 1 3)");
  EXPECT_EQ(gen[GEN_CAMERA_MODE], CAMERA_PAN);
  EXPECT_EQ(gen[GEN_CAMERA_ARG1], 3);
  EXPECT_EQ(gen[GEN_CAMERA_ARG2], 7);
  EXPECT_EQ(gen[GEN_CAMERA_ARG3], 3);
  // Direction -1 is clamped to 0, and two tiles at speed 1 take 40 steps.
  run_script("(cmd 40 -1 2 0)");  // speed 0 is 1
  EXPECT_EQ(gen[GEN_CAMERA_ARG1], 0);
  EXPECT_EQ(gen[GEN_CAMERA_ARG2], 40);
  EXPECT_EQ(gen[GEN_CAMERA_ARG3], 1);

  // Tile 10,6 starts at pixel 200,120; the camera's target lies 150 left of and 90 above that, at
  // 50,30. Speed -4 is stored as 4 for both axes.
  run_script("(cmd 41 10 6 -4)");
  EXPECT_EQ(gen[GEN_CAMERA_MODE], CAMERA_GLIDE);
  EXPECT_EQ(gen[GEN_CAMERA_ARG1], 50);
  EXPECT_EQ(gen[GEN_CAMERA_ARG2], 30);
  EXPECT_EQ(gen[GEN_CAMERA_ARG3], 4);
  EXPECT_EQ(gen[GEN_CAMERA_ARG4], 4);

  run_script("(cmd 137 0 0)");
  EXPECT_EQ(gen[GEN_CAMERA_MODE], CAMERA_STAY);
  camerax = 13;
  cameray = -7;
  EXPECT_EQ(value_of("(cmd 142)"), 13);
  EXPECT_EQ(value_of("(cmd 143)"), -7);
}

}  // namespace
