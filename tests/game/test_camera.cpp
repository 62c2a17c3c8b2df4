#include <gtest/gtest.h>

#include <string>

#include "explore/camera.h"
#include "explore/mapentry.h"
#include "game/framedraw.h"
#include "gamedata/gen.h"
#include "state/playstate.h"

namespace {

// A map of the size in tiles with the edge mode; everything the camera reads.
void usemap(int32_t widthtiles, int32_t heighttiles, int32_t edgemode) {
  maptiles.assign(2 + static_cast<size_t>(widthtiles) * heighttiles * 3, 0);
  maptiles[0] = widthtiles;
  maptiles[1] = heighttiles;
  gmap.assign(25, 0);
  gmap[GMAP_EDGE_MODE] = edgemode;
}

void setcamera(int32_t mode, int32_t a1 = 0, int32_t a2 = 0, int32_t a3 = 0, int32_t a4 = 0) {
  gen[GEN_CAMERA_MODE] = mode;
  gen[GEN_CAMERA_ARG1] = a1;
  gen[GEN_CAMERA_ARG2] = a2;
  gen[GEN_CAMERA_ARG3] = a3;
  gen[GEN_CAMERA_ARG4] = a4;
}

TEST(Camera, FollowAndBoundByEdgeMode) {
  struct Case {
    const char* name;
    int32_t w, h, edge;
    int32_t point, x, y;  // the followed trail point and its position
    int32_t camx, camy;
  };
  const Case cases[] = {
      {"cropped 20 wide stays within 0..80", 20, 10, EDGE_CROP, 0, 390, 100, 80, 0},
      {"cropped, inside", 40, 40, EDGE_CROP, 0, 400, 300, 250, 210},
      {"cropped, left and top edges", 40, 40, EDGE_CROP, 0, 10, 10, 0, 0},
      {"smaller than the view: the upper bound", 10, 5, EDGE_CROP, 0, 200, 150, -120, -100},
      {"smaller than the view, far left: 0", 10, 5, EDGE_CROP, 0, -200, -200, 0, 0},
      {"fourth hero's point with the caterpillar off", 40, 40, EDGE_CROP, 15, 500, 400, 350, 310},
      {"wrap keeps negatives down to -160", 20, 20, EDGE_WRAP, 0, 0, 0, -150, -90},
      {"wrap past the right edge", 20, 20, EDGE_WRAP, 0, 390, 200, -160, 110},
      {"wrap past the left edge", 20, 20, EDGE_WRAP, 0, -40, 0, 210, -90},
      {"default tile: unlimited", 10, 10, EDGE_DEFAULT_TILE, 0, -1000, 5000, -1150, 4910},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    usemap(c.w, c.h, c.edge);
    trailx.fill(0);
    traily.fill(0);
    trailx[static_cast<size_t>(c.point)] = c.x;
    traily[static_cast<size_t>(c.point)] = c.y;
    setcamera(CAMERA_FOLLOW_HERO, c.point);
    followcamera();
    EXPECT_EQ(camerax, c.camx);
    EXPECT_EQ(cameray, c.camy);
  }
}

TEST(Camera, FollowNpcAndBadArguments) {
  usemap(100, 100, EDGE_CROP);
  npcl[7].x = 600;
  npcl[7].y = 500;
  setcamera(CAMERA_FOLLOW_NPC, 7);
  followcamera();
  EXPECT_EQ(camerax, 450);
  EXPECT_EQ(cameray, 410);
  // A script's out-of-range instance or trail point leaves the camera where it is.
  setcamera(CAMERA_FOLLOW_NPC, 5000);
  followcamera();
  EXPECT_EQ(camerax, 450);
  setcamera(CAMERA_FOLLOW_HERO, -3);
  followcamera();
  EXPECT_EQ(camerax, 0);  // a neutral trail point 0 - 150, bounded
}

TEST(Camera, PanEndsAfterItsTicksOrAtTheEdge) {
  usemap(40, 40, EDGE_CROP);
  camerax = 100;
  cameray = 100;
  setcamera(CAMERA_PAN, 1, 2, 7);
  followcamera();
  EXPECT_EQ(camerax, 107);
  EXPECT_EQ(gen[GEN_CAMERA_MODE], CAMERA_PAN);
  followcamera();
  EXPECT_EQ(camerax, 114);
  EXPECT_EQ(gen[GEN_CAMERA_MODE], CAMERA_STAY);
  followcamera();
  EXPECT_EQ(camerax, 114);

  // Panning up into the top edge ends the pan at once.
  cameray = 3;
  setcamera(CAMERA_PAN, 0, 10, 5);
  followcamera();
  EXPECT_EQ(cameray, 0);
  EXPECT_EQ(gen[GEN_CAMERA_MODE], CAMERA_STAY);

  // The debug pan is one tick of 5 pixels in the direction already set.
  camerax = 100;
  gen[GEN_CAMERA_ARG1] = 3;
  debugcamerapan();
  followcamera();
  EXPECT_EQ(camerax, 95);
  EXPECT_EQ(gen[GEN_CAMERA_MODE], CAMERA_STAY);
}

TEST(Camera, GlideStopsOnItsTargetOrAtTheEdge) {
  usemap(40, 40, EDGE_CROP);
  camerax = 100;
  cameray = 100;
  setcamera(CAMERA_GLIDE, 130, 90, 20, 20);
  followcamera();
  EXPECT_EQ(camerax, 120);
  EXPECT_EQ(cameray, 90);  // within one step: on the target, its speed cleared
  EXPECT_EQ(gen[GEN_CAMERA_ARG4], 0);
  EXPECT_EQ(gen[GEN_CAMERA_MODE], CAMERA_GLIDE);
  followcamera();
  EXPECT_EQ(camerax, 130);
  EXPECT_EQ(gen[GEN_CAMERA_MODE], CAMERA_STAY);

  // A distance of exactly one step: on the target in that tick, and the glide ends.
  camerax = 100;
  cameray = 100;
  setcamera(CAMERA_GLIDE, 120, 80, 20, 20);
  followcamera();
  EXPECT_EQ(camerax, 120);
  EXPECT_EQ(cameray, 80);
  EXPECT_EQ(gen[GEN_CAMERA_MODE], CAMERA_STAY);

  // A target beyond the edge of a cropped map: the glide stops at the edge and ends.
  camerax = 450;
  cameray = 0;
  setcamera(CAMERA_GLIDE, 2000, 0, 100, 0);
  followcamera();
  EXPECT_EQ(camerax, 480);
  EXPECT_EQ(gen[GEN_CAMERA_MODE], CAMERA_STAY);
}

TEST(Onscreen, VisibleRangeAndWrappedCopies) {
  struct Case {
    const char* name;
    int32_t camx, camy, x, y, edge;
    int32_t visible, sx, sy;
  };
  constexpr int32_t W = 800, H = 600;
  const Case cases[] = {
      {"inside", 100, 100, 150, 120, EDGE_CROP, -1, 50, 20},
      {"left limit", 100, 100, 80, 100, EDGE_CROP, -1, -20, 0},
      {"past the left limit", 100, 100, 79, 100, EDGE_CROP, 0, 0, 0},
      {"right and bottom limits", 100, 100, 440, 300, EDGE_CROP, -1, 340, 200},
      {"past the bottom limit", 100, 100, 200, 301, EDGE_CROP, 0, 0, 0},
      {"wrap: NPC at 5 with the camera at W - 300", W - 300, 0, 5, 50, EDGE_WRAP, -1, 305, 50},
      {"no copies without wrap", W - 300, 0, 5, 50, EDGE_CROP, 0, 0, 0},
      {"wrap: copy x - W", -100, 0, W - 50, 10, EDGE_WRAP, -1, 50, 10},
      {"wrap: copy y + H", 0, H - 150, 30, 20, EDGE_WRAP, -1, 30, 170},
      {"wrap: diagonal copy", W - 300, H - 150, 5, 20, EDGE_WRAP, -1, 305, 170},
      {"wrap: nowhere near", 0, 0, 400, 300, EDGE_WRAP, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    camerax = c.camx;
    cameray = c.camy;
    int32_t sx = 0, sy = 0;
    EXPECT_EQ(onscreen(c.x, c.y, sx, sy, W, H, c.edge), c.visible);
    if (c.visible) {
      EXPECT_EQ(sx, c.sx);
      EXPECT_EQ(sy, c.sy);
    }
  }
}

}  // namespace
