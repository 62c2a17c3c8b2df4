// Hero walking and camera commands: the walking state of the four walking
// heroes on the caterpillar trail, leaving the vehicle, and the camera mode
// with its parameters.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "engine/util.h"
#include "explore/camera.h"
#include "explore/npcuse.h"
#include "explore/partymove.h"
#include "explore/vehicles.h"
#include "gamedata/gen.h"
#include "gamedata/maprecords.h"
#include "script/commands.h"
#include "script/scriptstate.h"
#include "state/playstate.h"

// Shared with the NPC commands (commands/cmd_npc.cpp).
int32_t wall_blocks_step(int32_t x, int32_t y, int32_t direction);

namespace {

// Implements script commands that move the walking heroes and steer the camera. A handler takes
// its inputs from cmdargs, changes the shared party, trail, gen or camera state directly, and
// leaves its answer, if it has one, in cmdresult. Position, facing and height are kept at a hero's
// trail point, while frame, speed and remaining walk distance are kept by rank. WALKING_COMMANDS
// ties the handlers to script numbers and names, and register_cmd_walking passes that table to the
// command system.
constexpr int32_t TILE_PIXELS = 20;
constexpr int32_t TRAIL_SPACING = 5;  // walking hero r stands at trail point 5 r
constexpr int32_t MAX_HERO_SPEED = 20;
// Half the view less half a tile: 2 * 150 + 20 gives a view 320 pixels wide, and 2 * 90 + 20 one
// 200 high.
constexpr int32_t VIEW_HALF_WIDTH = 150;   // the camera left edge that centres a tile
constexpr int32_t VIEW_HALF_HEIGHT = 90;

bool is_rank(int32_t rank) { return rank >= 0 && rank < WALKING_HEROES; }
size_t rank_index(int32_t rank) { return static_cast<size_t>(rank); }
size_t trail_point(int32_t rank) { return static_cast<size_t>(rank * TRAIL_SPACING); }

int32_t tiles_to_pixels(int32_t tiles) { return saturate32(int64_t{tiles} * TILE_PIXELS); }

// Turns tiles into a signed pixel distance on one axis; the other axis keeps what it had.
// Directions 0 and 3 store the distance as it is, 1 and 2 negate it, so 3 tiles in direction 1
// store -60 in partymovex. A negative tile count flips the sign but not the facing.
void cmd_walk_hero(int32_t) {
  const int32_t rank = cmdargs[0], direction = cmdargs[1];
  if (!is_rank(rank)) return;
  const int32_t distance = tiles_to_pixels(cmdargs[2]);
  // Negated in 64 bits, because the lowest 32-bit value has no positive counterpart.
  const int32_t back = saturate32(-int64_t{distance});
  const size_t r = rank_index(rank);
  switch (direction) {
    case 0: partymovey[r] = distance; break;
    case 1: partymovex[r] = back; break;
    case 2: partymovey[r] = back; break;
    case 3: partymovex[r] = distance; break;
    // Returns before the facing is written, so an unknown direction changes nothing.
    default: return;
  }
  traildir[trail_point(rank)] = direction;
}

// Scripts see frames 0 and 1, but partyframe holds 0 or 2. An argument of 5 is clamped to 1 and
// stored as 2, which cmd_get_hero_frame halves back to 1.
void cmd_set_hero_frame(int32_t) {
  if (is_rank(cmdargs[0])) partyframe[rank_index(cmdargs[0])] = std::clamp(cmdargs[1], 0, 1) * 2;
}

void cmd_get_hero_frame(int32_t) {
  if (is_rank(cmdargs[0])) cmdresult = partyframe[rank_index(cmdargs[0])] / 2;
}

// Division drops the part of a tile already walked: pixel 59 is tile 2. A bad rank leaves
// cmdresult untouched, as in the other hero queries here.
void cmd_hero_x(int32_t) {
  if (is_rank(cmdargs[0])) cmdresult = trailx[trail_point(cmdargs[0])] / TILE_PIXELS;
}

void cmd_hero_y(int32_t) {
  if (is_rank(cmdargs[0])) cmdresult = traily[trail_point(cmdargs[0])] / TILE_PIXELS;
}

void cmd_hero_pixel_x(int32_t) {
  if (is_rank(cmdargs[0])) cmdresult = trailx[trail_point(cmdargs[0])];
}

void cmd_hero_pixel_y(int32_t) {
  if (is_rank(cmdargs[0])) cmdresult = traily[trail_point(cmdargs[0])];
}

// Takes the size of the argument before the remainder, so 6 becomes 2 and -1 becomes 1, not 3.
// Widening first keeps the lowest 32-bit value from overflowing.
void cmd_set_hero_direction(int32_t) {
  if (is_rank(cmdargs[0]))
    traildir[trail_point(cmdargs[0])] = static_cast<int32_t>(std::llabs(int64_t{cmdargs[1]}) % 4);
}

void cmd_hero_direction(int32_t) {
  if (is_rank(cmdargs[0])) cmdresult = traildir[trail_point(cmdargs[0])];
}

void cmd_set_hero_speed(int32_t) {
  if (is_rank(cmdargs[0])) partyspeed[rank_index(cmdargs[0])] = std::clamp(cmdargs[1], 0, MAX_HERO_SPEED);
}

void cmd_hero_speed(int32_t) {
  if (is_rank(cmdargs[0])) cmdresult = partyspeed[rank_index(cmdargs[0])];
}

// Looks at the distance still to be walked, so it answers 1 as soon as cmd_walk_hero has stored a
// nonzero distance.
void cmd_hero_is_walking(int32_t) {
  if (!is_rank(cmdargs[0])) return;
  const size_t r = rank_index(cmdargs[0]);
  cmdresult = partymovex[r] != 0 || partymovey[r] != 0 ? 1 : 0;
}

// Places a hero by tile and fills the five trail points from his own up to the next hero's, so
// that stretch holds one place. Rank 1 fills points 5 to 9.
void cmd_set_hero_position(int32_t) {
  const int32_t rank = cmdargs[0];
  if (!is_rank(rank)) return;
  int32_t x = cmdargs[1], y = cmdargs[2];
  // The coordinates are still tiles here, hence the unit of 1; cmd_put_hero passes pixels and
  // TILE_PIXELS.
  explore::fitposition(x, y, 1);
  for (size_t p = trail_point(rank); p < trail_point(rank) + TRAIL_SPACING; ++p) {
    // Keeps the last hero's stretch from running past the end of the trail arrays.
    const size_t point = std::min(p, static_cast<size_t>(TRAIL_POINTS - 1));
    trailx[point] = tiles_to_pixels(x);
    traily[point] = tiles_to_pixels(y);
  }
}

// Works in pixels and moves the hero's own trail point alone, unlike cmd_set_hero_position, which
// overwrites the four points after it too.
void cmd_put_hero(int32_t) {
  const int32_t rank = cmdargs[0];
  if (!is_rank(rank)) return;
  int32_t x = cmdargs[1], y = cmdargs[2];
  explore::fitposition(x, y, TILE_PIXELS);
  trailx[trail_point(rank)] = x;
  traily[trail_point(rank)] = y;
}

// A bad rank is clamped here instead of refused: -1 sets the leader's height.
void cmd_set_hero_z(int32_t) { trailz[trail_point(std::clamp(cmdargs[0], 0, WALKING_HEROES - 1))] = cmdargs[1]; }

void cmd_check_hero_wall(int32_t) {
  if (is_rank(cmdargs[0]))
    cmdresult = wall_blocks_step(trailx[trail_point(cmdargs[0])], traily[trail_point(cmdargs[0])], cmdargs[1]);
}

// Trail point 0 is the leader's, so the party gets off the way he faces.
void cmd_dismount_vehicle(int32_t) { explore::leavevehicle(traildir[0]); }

void cmd_camera_follows_hero(int32_t) {
  gen[GEN_CAMERA_MODE] = CAMERA_FOLLOW_HERO;
  // Stores a trail point, not a rank: hero 2 is stored as 10.
  gen[GEN_CAMERA_ARG1] = std::clamp(cmdargs[0], 0, WALKING_HEROES - 1) * TRAIL_SPACING;
}

void cmd_camera_follows_npc(int32_t) {
  // Resolved before anything is written, so a failed reference leaves the camera in its present
  // mode.
  const int32_t instance = resolve_npc_ref(cmdargs[0], 0);
  if (instance < 0) return;
  gen[GEN_CAMERA_MODE] = CAMERA_FOLLOW_NPC;
  gen[GEN_CAMERA_ARG1] = instance;
}

// Stores the pan as a direction, a number of steps and a speed. The speed is at least 1 because it
// divides the tile size.
void cmd_pan_camera(int32_t) {
  const int32_t speed = std::max(cmdargs[2], 1);
  gen[GEN_CAMERA_MODE] = CAMERA_PAN;
  gen[GEN_CAMERA_ARG1] = std::clamp(cmdargs[0], 0, 3);
  // Divides as a double: 2 tiles at speed 8 give 2.5 * 2 = 5 steps, where integer division would
  // give 4.
  gen[GEN_CAMERA_ARG2] = round_half_even(static_cast<double>(TILE_PIXELS) / speed * std::max(cmdargs[1], 0));
  gen[GEN_CAMERA_ARG3] = speed;
}

// Turns a target tile into the camera position that centres it: tile (10, 8) becomes 200 - 150 =
// 50 and 160 - 90 = 70. The sign of the speed is dropped, and both axes start with the same value.
void cmd_focus_camera(int32_t) {
  const int32_t speed = saturate32(std::llabs(int64_t{cmdargs[2]}));
  gen[GEN_CAMERA_MODE] = CAMERA_GLIDE;
  gen[GEN_CAMERA_ARG1] = saturate32(int64_t{cmdargs[0]} * TILE_PIXELS - VIEW_HALF_WIDTH);
  gen[GEN_CAMERA_ARG2] = saturate32(int64_t{cmdargs[1]} * TILE_PIXELS - VIEW_HALF_HEIGHT);
  gen[GEN_CAMERA_ARG3] = speed;
  gen[GEN_CAMERA_ARG4] = speed;
}

void cmd_put_camera(int32_t) {
  gen[GEN_CAMERA_MODE] = CAMERA_STAY;
  camerax = cmdargs[0];
  cameray = cmdargs[1];
  // Runs once both coordinates are in place, since scripts may pass positions outside the map.
  boundcamera();
}

void cmd_camera_x(int32_t) { cmdresult = camerax; }
void cmd_camera_y(int32_t) { cmdresult = cameray; }

// The handlers are local to this file, so a new one can be reached by scripts only through a row
// here.
constexpr ScriptCommandBinding WALKING_COMMANDS[] = {
    {10, "walk hero", cmd_walk_hero},
    {25, "set hero frame", cmd_set_hero_frame},
    {34, "dismount vehicle", cmd_dismount_vehicle},
    {38, "camera follows hero", cmd_camera_follows_hero},
    {39, "camera follows NPC", cmd_camera_follows_npc},
    {40, "pan camera", cmd_pan_camera},
    {41, "focus camera", cmd_focus_camera},
    {43, "hero x", cmd_hero_x},
    {44, "hero y", cmd_hero_y},
    {53, "set hero direction", cmd_set_hero_direction},
    {81, "set hero speed", cmd_set_hero_speed},
    {87, "set hero position", cmd_set_hero_position},
    {96, "set hero z", cmd_set_hero_z},
    {102, "hero direction", cmd_hero_direction},
    {116, "hero is walking", cmd_hero_is_walking},
    {135, "put hero", cmd_put_hero},
    {137, "put camera", cmd_put_camera},
    {138, "hero pixel x", cmd_hero_pixel_x},
    {139, "hero pixel y", cmd_hero_pixel_y},
    {142, "camera pixel x", cmd_camera_x},
    {143, "camera pixel y", cmd_camera_y},
    {191, "get hero frame", cmd_get_hero_frame},
    {258, "check hero wall", cmd_check_hero_wall},
    {321, "get hero speed", cmd_hero_speed},
};

}  // namespace

void register_cmd_walking() { register_script_commands(WALKING_COMMANDS); }
