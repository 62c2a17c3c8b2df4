/*
 * Moves the map's NPCs one tick at a time. movenpcs goes through the instances: one that stands
 * still may get a new step from newstep, and one with distance left is advanced by trynpcstep,
 * which tests walls, NPCs and the party at the start of a tile. The step lives in xgo and ygo as
 * the pixels still to go, positive for left and up, and is subtracted from the position as it is
 * used up. A blocked instance gets its next direction from pickwanderdir, and the step itself
 * follows on a later tick.
 */
#include "explore/npcmove.h"

#include <cmath>

#include "engine/records.h"
#include "engine/tilemap.h"
#include "engine/util.h"
#include "explore/mapentry.h"
#include "explore/npcuse.h"
#include "explore/partymove.h"
#include "explore/textboxplay.h"
#include "gamedata/gen.h"
#include "state/loopstate.h"
#include "state/playstate.h"
#include "state/vehicle.h"

namespace {

constexpr int32_t TILE = 20;

enum MoveType : int32_t {
  MOVE_STAND = 0, MOVE_WANDER = 1, MOVE_PACE = 2, MOVE_RIGHT_TURNS = 3, MOVE_LEFT_TURNS = 4,
  MOVE_RANDOM_TURNS = 5, MOVE_CHASE = 6, MOVE_AVOID = 7, MOVE_IN_PLACE = 8,
};

int32_t randomdirection() { return random_below(4); }

// The direction toward the leader on one axis, the shorter way across the
// edge of a wrapping map; a random one when level with it.
int32_t towardleader(int32_t npcpos, int32_t leaderpos, int32_t tiles, int32_t less, int32_t more) {
  if (map_wraps()) {
    // On a map 30 tiles wide half is 300. An NPC at 20 with the leader at 560 is below 260, so it
    // goes left across the edge, 60 pixels instead of 540.
    const int64_t half = int64_t{tiles} * TILE / 2;
    if (npcpos < leaderpos - half) return less;
    if (npcpos > leaderpos + half) return more;
  }
  if (leaderpos < npcpos) return less;
  if (leaderpos > npcpos) return more;
  return randomdirection();
}

void startnpcstep(NpcSpot& spot, int32_t direction) {
  spot.dir = direction;
  // Direction 1 sets xgo to -20. At speed 4 the position gains 4 each tick while xgo runs -16, -12
  // and so on to 0, five ticks in all.
  steptoward(direction, spot.xgo, spot.ygo);
}

void newstep(int32_t n, NpcSpot& spot, const NpcDefinition& def) {
  switch (def.fields[NPC_MOVE_TYPE]) {
    case MOVE_WANDER: {
      // Within a tile of the leader a wanderer starts to walk less often, 5 ticks in 100 instead
      // of 25.
      const int32_t chance = walkersnear(spot.x, spot.y, trailx[0], traily[0], TILE) ? 5 : 25;
      if (random_below(100) < chance) startnpcstep(spot, randomdirection());
      break;
    }
    case MOVE_PACE:
    case MOVE_RIGHT_TURNS:
    case MOVE_LEFT_TURNS:
    // These types differ only in how pickwanderdir turns them when blocked; until then they walk
    // straight on.
    case MOVE_RANDOM_TURNS: startnpcstep(spot, spot.dir & 3); break;
    case MOVE_CHASE:
    case MOVE_AVOID: {
      int32_t direction;
      // One axis is picked at random for each step, so a chaser nears the leader in a mix of
      // sideways and vertical steps.
      if (random_below(100) >= 50)
        direction = towardleader(spot.x, trailx[0], map_tiles_wide(), 3, 1);
      else
        direction = towardleader(spot.y, traily[0], map_tiles_high(), 0, 2);
      // Adding 2 modulo 4 gives the opposite direction: 3, left, becomes 1, right.
      if (def.fields[NPC_MOVE_TYPE] == MOVE_AVOID) direction = ((direction & 3) + 2) & 3;
      startnpcstep(spot, direction);
      break;
    }
    // Only the frame changes. The distance left stays 0, so trynpcstep is not called for it.
    case MOVE_IN_PLACE: spot.frame = ((spot.frame & 3) + 1) & 3; break;
    default: break;
  }
  (void)n;
}

void touchleader(int32_t n, const NpcSpot& spot, const NpcDefinition& def) {
  if (def.fields[NPC_ACTIVATION] != 1 || explore::textbox_up()) return;
  if (!walkersnear(spot.x, spot.y, trailx[0], traily[0], TILE)) return;
  // With the instance set beforehand, activatenpc uses it and does not search ahead of the leader.
  explore::set_talked_to_npc(n);
  explore::activatenpc(ACTIVATE_TOUCH);
}

}  // namespace

void pickwanderdir(int32_t n) {
  NpcSpot* spot = n >= 0 && n < NPC_SPOTS_PER_MAP ? &npcl[static_cast<size_t>(n)] : nullptr;
  const NpcDefinition* def = npc_definition_of(n);
  if (!spot || !def) return;
  switch (def->fields[NPC_MOVE_TYPE]) {
    // Directions run clockwise from 0, up. Adding 2 reverses, 1 turns right and 3 turns left, so 0
    // becomes 3 for a left turn.
    case MOVE_PACE: spot->dir = ((spot->dir & 3) + 2) & 3; break;
    case MOVE_RIGHT_TURNS: spot->dir = ((spot->dir & 3) + 1) & 3; break;
    case MOVE_LEFT_TURNS: spot->dir = ((spot->dir & 3) + 3) & 3; break;
    case MOVE_RANDOM_TURNS: spot->dir = randomdirection(); break;
    default: break;
  }
}

void trynpcstep(int32_t n) {
  const NpcDefinition* def = npc_definition_of(n);
  if (!def) return;
  NpcSpot& spot = npcl[static_cast<size_t>(n)];
  spot.frame = ((spot.frame & 3) + 1) & 3;
  bool blocked = false;
  // Obstacles count only when a whole number of tiles is left. An NPC between two tiles finishes
  // its step, so it cannot stop off the grid here.
  if (ontilegrid(spot.xgo) || ontilegrid(spot.ygo)) {
    const int32_t tilex = spot.x / TILE, tiley = spot.y / TILE;
    if (!genbit(GEN_SUSPEND, SUSPEND_NPC_WALLS) && walkerblocked(tilex, tiley, spot.xgo, spot.ygo, 0)) {
      spot.xgo = 0;
      spot.ygo = 0;
      pickwanderdir(n);
      blocked = true;
    }
    if (!blocked && !genbit(GEN_SUSPEND, SUSPEND_OBSTRUCTION)) {
      for (int32_t other = 0; other < NPC_SPOTS_PER_MAP && !blocked; ++other) {
        const NpcSpot& o = npcl[static_cast<size_t>(other)];
        if (other == n || o.id <= 0) continue;
        if (samewalkertile(spot.x, spot.y, spot.xgo, spot.ygo, o.x, o.y, o.xgo, o.ygo)) {
          spot.xgo = 0;
          spot.ygo = 0;
          pickwanderdir(n);
          blocked = true;
        }
      }
      if (!blocked && def->fields[NPC_ACTIVATION] < 2 &&
          samewalkertile(spot.x, spot.y, spot.xgo, spot.ygo, trailx[0], traily[0], partymovex[0], partymovey[0])) {
        spot.xgo = 0;
        spot.ygo = 0;
        // The frame advances on every call, so an NPC held up by the party turns away on one try
        // in four and otherwise waits facing the same way.
        if (spot.frame == 3) {
          pickwanderdir(n);
          blocked = true;
        }
      }
    }
  }
  if (!blocked) {
    const int32_t speed = def->fields[NPC_SPEED];
    // advanceremaining raises a speed below 1 to 1, so an NPC without speed has to be stopped
    // here, even after a push.
    if (speed <= 0) {
      spot.xgo = 0;
      spot.ygo = 0;
    } else {
      if (spot.xgo != 0) spot.x = saturate32(int64_t{spot.x} - advanceremaining(spot.xgo, speed));
      if (spot.ygo != 0) spot.y = saturate32(int64_t{spot.y} - advanceremaining(spot.ygo, speed));
    }
    // The result is nonzero only when a map that does not wrap held the NPC at its edge.
    if (wrapwalker(spot.x, spot.y, spot.xgo, spot.ygo)) pickwanderdir(n);
  }
  touchleader(n, spot, *def);
}

namespace explore {

void movenpcs() {
  const bool riding = veh[VEH_RIDING] != 0;
  const bool npcssuspended = genbit(GEN_SUSPEND, SUSPEND_NPCS) != 0;
  for (int32_t n = 0; n < NPC_SPOTS_PER_MAP; ++n) {
    NpcSpot& spot = npcl[static_cast<size_t>(n)];
    const NpcDefinition* def = npc_definition_of(n);
    if (!def) continue;
    if (riding && n == veh[VEH_NPC]) {
      const int32_t carried = (1 << VEHPHASE_BOARDING) | (1 << VEHPHASE_LEAVING) | (1 << VEHPHASE_STEPPING_OFF);
      // The ridden vehicle copies the leader's place, except while the party boards or gets off,
      // when the two stand apart.
      if ((veh[VEH_PHASE] & carried) == 0) {
        spot.x = trailx[0];
        spot.y = traily[0];
        spot.dir = traildir[0];
        spot.frame = partyframe[0];
      }
    } else if (n != activetextbox.talkednpc && def->fields[NPC_MOVE_TYPE] >= 1 &&
               (def->fields[NPC_SPEED] >= 1 || def->fields[NPC_MOVE_TYPE] == MOVE_IN_PLACE) && !npcssuspended &&
               spot.xgo == 0 && spot.ygo == 0) {
      newstep(n, spot, *def);
    }
    if (spot.xgo != 0 || spot.ygo != 0) trynpcstep(n);
  }
}

}  // namespace explore
