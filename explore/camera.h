// The camera: the map pixel at the top-left of the 320 by 200 view, placed each
// tick by the camera mode of the general data and kept on the map by the
// map's edge mode.
#pragma once

#include <cstdint>

// Camera modes in gen(GEN_CAMERA_MODE); the arguments are gen(46..49).
enum CameraMode : int32_t {
  CAMERA_STAY = -1,
  CAMERA_FOLLOW_HERO = 0,  // arg 1: trail point
  CAMERA_FOLLOW_NPC = 1,   // arg 1: NPC instance
  CAMERA_PAN = 2,          // arg 1 direction, arg 2 ticks left, arg 3 pixels per tick
  CAMERA_GLIDE = 3,        // arg 1, 2 target x, y; arg 3, 4 pixels per tick on x, y
};

// Map edge modes (gmap(GMAP_EDGE_MODE)).
constexpr int32_t EDGE_CROP = 0;
constexpr int32_t EDGE_WRAP = 1;
constexpr int32_t EDGE_DEFAULT_TILE = 2;

// Places the camera for this tick, then keeps it on the map.
void followcamera();
void boundcamera();
// One tick of the debug pan in the direction already in gen(46).
void debugcamerapan();
