/*
 * Each tick moves the camera by the mode and arguments held in gen, then fits the result to the
 * map's edges. followcamera does the moving and always ends in boundcamera, which may in turn stop
 * a pan or a glide that has run into an edge. Both work on the shared camerax and cameray, and
 * pans and glides keep their progress in the gen arguments, so changing those arguments midway
 * redirects the movement.
 */
#include "explore/camera.h"

#include <cstdlib>

#include "engine/checked.h"
#include "engine/util.h"
#include "explore/mapentry.h"
#include "gamedata/gen.h"
#include "state/playstate.h"

namespace {

int32_t mapword(int32_t word) { return at_or<int32_t>(gmap, word, "camera: map header"); }

// Moves value `speed` pixels toward target, or onto it (clearing speed) when
// it is that close.
void glideaxis(int32_t& value, int32_t target, int32_t& speed) {
  const int64_t distance = static_cast<int64_t>(target) - value;
  // With 12 pixels to go and speed 5, the value moves 5, 5 and then the last 2, and the speed
  // becomes 0. That zero is how followcamera knows the axis has finished.
  if (speed < std::llabs(distance)) {
    value = saturate32(value + (distance > 0 ? int64_t{speed} : -int64_t{speed}));
  } else {
    value = target;
    speed = 0;
  }
}

// Into 0..range-1 whatever the sign (range > 0).
int32_t truemod(int64_t n, int64_t range) {
  // The remainder takes the sign of n in C++: -10 over a range of 320 gives -10, which is lifted
  // to 310.
  const int64_t r = n % range;
  return static_cast<int32_t>(r < 0 ? r + range : r);
}

}  // namespace

void boundcamera() {
  const int64_t wpix = map_width_pixels();
  const int64_t hpix = map_height_pixels();
  switch (mapword(GMAP_EDGE_MODE)) {
    case EDGE_CROP: {
      // A map smaller than the view has an upper bound below 0: keep_in_range
      // then gives the upper bound only for a camera above it, else 0.
      const int32_t oldx = camerax, oldy = cameray;
      camerax = keep_in_range(camerax, 0, saturate32(wpix - 320));
      cameray = keep_in_range(cameray, 0, saturate32(hpix - 200));
      // A changed position means that the edge stopped the camera. A pan ends at once; a glide
      // loses only this axis's speed, as a target beyond the edge could never be reached and the
      // glide would not end.
      if (camerax != oldx) {
        if (gen[GEN_CAMERA_MODE] == CAMERA_PAN) gen[GEN_CAMERA_MODE] = CAMERA_STAY;
        if (gen[GEN_CAMERA_MODE] == CAMERA_GLIDE) gen[GEN_CAMERA_ARG3] = 0;
      }
      if (cameray != oldy) {
        if (gen[GEN_CAMERA_MODE] == CAMERA_PAN) gen[GEN_CAMERA_MODE] = CAMERA_STAY;
        if (gen[GEN_CAMERA_MODE] == CAMERA_GLIDE) gen[GEN_CAMERA_ARG4] = 0;
      }
      break;
    }
    case EDGE_WRAP:
      // The centre of the view is wrapped, so the camera itself may run down to -160.
      if (wpix > 0) camerax = saturate32(int64_t{truemod(int64_t{camerax} + 160, wpix)} - 160);
      if (hpix > 0) cameray = saturate32(int64_t{truemod(int64_t{cameray} + 160, hpix)} - 160);
      break;
    default:
      break;
  }
}

void followcamera() {
  switch (gen[GEN_CAMERA_MODE]) {
    case CAMERA_FOLLOW_HERO: {
      const int32_t point = gen[GEN_CAMERA_ARG1];
      // Offsets of 150 and 90 put the middle of a 20-pixel tile at 160, 100, the centre of the
      // view.
      camerax = saturate32(int64_t{at_or<int32_t>(trailx, point, "followcamera: trail point")} - 150);
      cameray = saturate32(int64_t{at_or<int32_t>(traily, point, "followcamera: trail point")} - 90);
      break;
    }
    case CAMERA_FOLLOW_NPC: {
      const int32_t npc = gen[GEN_CAMERA_ARG1];
      // With no such NPC instance the camera stays where it was.
      if (const NpcSpot* spot = at_ptr<NpcSpot>(npcl, npc, "followcamera: NPC instance")) {
        camerax = saturate32(int64_t{spot->x} - 150);
        cameray = saturate32(int64_t{spot->y} - 90);
      }
      break;
    }
    case CAMERA_PAN:
      if (gen[GEN_CAMERA_ARG2] > 0) {
        const int64_t step = gen[GEN_CAMERA_ARG3];
        // Directions run 0 up, 1 right, 2 down, 3 left. Another value moves nothing but still uses
        // up its ticks.
        switch (gen[GEN_CAMERA_ARG1]) {
          case 0: cameray = saturate32(cameray - step); break;
          case 1: camerax = saturate32(camerax + step); break;
          case 2: cameray = saturate32(cameray + step); break;
          case 3: camerax = saturate32(camerax - step); break;
          default: break;
        }
        gen[GEN_CAMERA_ARG2] -= 1;
      }
      if (gen[GEN_CAMERA_ARG2] <= 0) gen[GEN_CAMERA_MODE] = CAMERA_STAY;
      break;
    case CAMERA_GLIDE:
      glideaxis(camerax, gen[GEN_CAMERA_ARG1], gen[GEN_CAMERA_ARG3]);
      glideaxis(cameray, gen[GEN_CAMERA_ARG2], gen[GEN_CAMERA_ARG4]);
      // Bounded before the test below, because cropping can zero a speed and so finish the glide
      // in this same tick.
      boundcamera();
      if (gen[GEN_CAMERA_ARG3] == 0 && gen[GEN_CAMERA_ARG4] == 0) gen[GEN_CAMERA_MODE] = CAMERA_STAY;
      break;
    default:
      break;
  }
  boundcamera();
}

void debugcamerapan() {
  gen[GEN_CAMERA_MODE] = CAMERA_PAN;
  // One tick left, so the next followcamera moves 5 pixels and goes back to CAMERA_STAY.
  gen[GEN_CAMERA_ARG2] = 1;
  gen[GEN_CAMERA_ARG3] = 5;
}
