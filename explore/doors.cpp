/*
 * Finds the door the hero stands on, or one named by number, and carries the hero through it to
 * another door, on this map or a different one. takedoor picks the door and lookupdoorlink follows
 * its first link whose tags hold. The position, the map number and the loaded doors are shared
 * state, so the order matters: the destination is checked first, then its doors are loaded, the
 * hero is placed, and the map is entered last.
 */
#include "explore/doors.h"

#include "engine/debuglog.h"
#include "engine/util.h"
#include "explore/mapentry.h"
#include "gamedata/gen.h"
#include "gamedata/lumps.h"
#include "gamedata/palettes.h"
#include "state/inventory.h"
#include "state/loopstate.h"
#include "state/playstate.h"
#include "state/vehicle.h"

namespace {

constexpr int32_t TILE = 20;

bool doorinuse(const MapDoor& door) { return (door.flags & 1) != 0; }

}  // namespace

bool lookupdoorlink(int32_t door) {
  // Cleared first, and set to -1 further down when the door leads back to the same map.
  playstate.keepveh = 0;
  const int32_t frommap = playstate.map;
  // A map without links leads nowhere, not through the previous map's links.
  blank_door_routes(playstate.doorlinks);
  read_door_routes(map_lump_path(frommap, 'd'), playstate.doorlinks);
  const DoorRoute* route = nullptr;
  for (const DoorRoute& link : playstate.doorlinks) {
    if (link.source != door) continue;
    // The first matching link wins, so a link with stricter tags must come before a more general
    // one from the same door.
    if (tag_condition_true(link.tag1, -1) && tag_condition_true(link.tag2, -1)) {
      route = &link;
      break;
    }
  }
  if (!route) return false;
  if (route->destmap < 0 || route->destmap > gen[GEN_LAST_MAP]) {
    debuglogline("door " + std::to_string(door) + " of map " + std::to_string(frommap) + ": destination map " +
                 std::to_string(route->destmap) + " out of range 0.." + std::to_string(gen[GEN_LAST_MAP]));
    return false;
  }
  if (route->dest < 0 || route->dest >= DOORS_PER_MAP) {
    debuglogline("door " + std::to_string(door) + " of map " + std::to_string(frommap) + ": destination door " +
                 std::to_string(route->dest) + " out of range 0.." + std::to_string(DOORS_PER_MAP - 1));
    return false;
  }
  const int32_t destdoor = route->dest;
  // Changed only after both range checks, so a bad link leaves the hero and the map as they were.
  playstate.map = route->destmap;
  // Replaces the doors of the old map, so landing below is read from the destination map's doors.
  load_map_doors(playstate.map);
  const MapDoor& landing = playstate.doors[static_cast<size_t>(destdoor)];
  trailx[0] = saturate32(int64_t{landing.x} * TILE);
  // The hero is placed one tile above the door's y: a door at 5, 7 gives pixels 100, 120. takedoor
  // adds that tile back when it looks for the door underfoot.
  traily[0] = saturate32(int64_t{landing.y} * TILE - TILE);
  fade_out_to(0, 0, 0);
  fadepending = 2;
  if (playstate.map == frommap) playstate.keepveh = -1;
  entermap(0, 0);
  playstate.battlecountdown = randomspread(100, 60);
  return true;
}

namespace explore {

// 0 means the door under the hero, and a positive number n means door n - 1.
void takedoor(int32_t doorplus1) {
  // Riding blocks only doors stepped on, unless the vehicle's door option is set; a door named by
  // number still opens.
  if (doorplus1 == 0 && veh[VEH_RIDING] != 0 && !(veh[VEH_OPTIONS] & (1 << VEHOPT_DOORS))) return;
  int32_t index = -1;
  if (doorplus1 > 0) {
    if (doorplus1 > DOORS_PER_MAP) {
      debuglogline("takedoor: door " + std::to_string(int64_t{doorplus1} - 1) + " out of range 0.." +
                   std::to_string(DOORS_PER_MAP - 1));
      return;
    }
    if (!doorinuse(playstate.doors[static_cast<size_t>(doorplus1 - 1)])) return;
    index = doorplus1 - 1;
  } else if (doorplus1 == 0) {
    const int32_t tilex = trailx[0] / TILE, tiley = traily[0] / TILE + 1;
    // When two doors in use share a tile, the lower-numbered one is taken.
    for (int32_t d = 0; d < DOORS_PER_MAP; ++d) {
      const MapDoor& door = playstate.doors[static_cast<size_t>(d)];
      if (doorinuse(door) && door.x == tilex && door.y == tiley) {
        index = d;
        break;
      }
    }
  } else {
    // Negative numbers end up here; index stays -1, so no door is taken.
    debuglogline("takedoor: door " + std::to_string(int64_t{doorplus1} - 1) + " out of range 0.." +
                 std::to_string(DOORS_PER_MAP - 1));
  }
  if (index >= 0) lookupdoorlink(index);
}

}  // namespace explore
