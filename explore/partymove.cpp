/*
 * Moves the walking party and supplies the tile, wall and distance rules that NPC movement shares.
 * partystep first lets herocollisions cancel or redirect steps, then shifts the trail, advances
 * the heroes, applies harm tiles and fits each hero to the map; when the leader reaches a tile,
 * leaderarrived runs NPCs, doors, battle countdown and the step script. Positions are pixels, 20
 * to a tile. partymovex and partymovey hold the distance left and are subtracted, so positive
 * means left or up. Followers have no path of their own while the caterpillar runs: they stand at
 * older points of the leader's trail.
 */
#include "explore/partymove.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/checked.h"
#include "engine/records.h"
#include "engine/tilemap.h"
#include "engine/util.h"
#include "explore/camera.h"
#include "explore/doors.h"
#include "explore/mapentry.h"
#include "explore/npcuse.h"
#include "explore/textboxplay.h"
#include "gamedata/gen.h"
#include "menus/saveslots.h"
#include "script/interpreter.h"
#include "script/scriptstate.h"
#include "state/inventory.h"
#include "state/loopstate.h"
#include "state/playstate.h"
#include "state/vehicle.h"

namespace {

constexpr int32_t TILE = 20;
constexpr int32_t PASS_HARM = 64;

int32_t mapword(int32_t word) { return at_or<int32_t>(gmap, word, "party step: map header"); }

// floor(pixels / 20), also for positions left of or above the map.
int32_t tileof(int32_t pixels) {
  // Plain division would put -1 in tile 0. Here -1 and -20 give tile -1, and -21 gives -2.
  return static_cast<int32_t>(pixels >= 0 ? pixels / TILE : -((-int64_t{pixels} + TILE - 1) / TILE));
}

// The four walking heroes stand at every fifth trail point.
size_t heropoint(int32_t k) { return static_cast<size_t>(5 * k); }

bool walkermoving(int32_t k) { return partymovex[static_cast<size_t>(k)] != 0 || partymovey[static_cast<size_t>(k)] != 0; }

const NpcDefinition* shownnpcdef(const NpcSpot& spot) {
  if (spot.id <= 0 || spot.id > NPC_DEFS_PER_MAP) return nullptr;
  return &npcdefs[static_cast<size_t>(spot.id - 1)];
}

bool riding() { return veh[VEH_RIDING] != 0; }

// Pushes a still NPC one tile in the direction the hero walks, when its push
// type allows that direction.
void pushnpc(NpcSpot& spot, int32_t pushtype, int32_t direction) {
  // Type 1 allows every direction, 2 up and down, 3 left and right, and 4 to 7 only up, right,
  // down or left. With no match the NPC keeps its distance of 0 and stays put.
  switch (direction) {
    case 0:
      if (pushtype == 1 || pushtype == 2 || pushtype == 4) spot.ygo = TILE;
      break;
    case 2:
      if (pushtype == 1 || pushtype == 2 || pushtype == 6) spot.ygo = -TILE;
      break;
    case 3:
      if (pushtype == 1 || pushtype == 3 || pushtype == 7) spot.xgo = TILE;
      break;
    case 1:
      if (pushtype == 1 || pushtype == 3 || pushtype == 5) spot.xgo = -TILE;
      break;
    default: break;
  }
}

// A pushed NPC may not end on a tile another shown NPC is bound for.
void cancelblockedpush(int32_t n) {
  NpcSpot& pushed = npcl[static_cast<size_t>(n)];
  for (int32_t other = 0; other < NPC_SPOTS_PER_MAP; ++other) {
    const NpcSpot& spot = npcl[static_cast<size_t>(other)];
    if (other == n || spot.id <= 0) continue;
    // Walls are not tested here; trynpcstep does that when the pushed NPC starts to move.
    if (samewalkertile(pushed.x, pushed.y, pushed.xgo, pushed.ygo, spot.x, spot.y, spot.xgo, spot.ygo)) {
      pushed.xgo = 0;
      pushed.ygo = 0;
      return;
    }
  }
}

// Walls and NPCs in the way of hero k at the start of its step.
void herocollisions(int32_t k) {
  const size_t ks = static_cast<size_t>(k);
  const int32_t tx = tileof(trailx[heropoint(k)]), ty = tileof(traily[heropoint(k)]);
  if (debugstates.walkthroughwalls) return;
  // Only a hero at the start of a tile is tested. One between tiles finishes the step it was
  // granted.
  if (!ontilegrid(partymovex[ks]) && !ontilegrid(partymovey[ks])) return;
  if (readbit(veh, VEH_OPTIONS, VEHOPT_PASS_WALLS)) return;
  if (vehicleterrainok(veh[VEH_PASS_RULE], passability_at(tx, ty), 0)) return;

  // The result is not needed, because walkerblocked clears the refused axis in place. The NPC test
  // below then works with what is left of the step.
  if (!genbit(GEN_SUSPEND, SUSPEND_HERO_WALLS) && veh[VEH_PHASE] == 0)
    walkerblocked(tx, ty, partymovex[ks], partymovey[ks], veh[VEH_RIDING]);

  if (genbit(GEN_SUSPEND, SUSPEND_OBSTRUCTION) || veh[VEH_PHASE] != 0) return;
  for (int32_t n = 0; n < NPC_SPOTS_PER_MAP; ++n) {
    NpcSpot& spot = npcl[static_cast<size_t>(n)];
    const NpcDefinition* def = shownnpcdef(spot);
    if (!def || def->fields[NPC_ACTIVATION] >= 2) continue;
    // Both sides are compared by the tile they are bound for, so an NPC about to leave its tile
    // does not block it, and one about to enter the hero's target does.
    if (!samewalkertile(trailx[heropoint(k)], traily[heropoint(k)], partymovex[ks], partymovey[ks], spot.x, spot.y,
                        spot.xgo, spot.ygo))
      continue;
    partymovex[ks] = 0;
    partymovey[ks] = 0;
    const int32_t pushtype = def->fields[NPC_PUSH_TYPE];
    // An NPC already walking is not pushed, as that would replace its unfinished step and leave it
    // off the grid.
    if (pushtype >= 1 && spot.xgo == 0 && spot.ygo == 0) {
      pushnpc(spot, pushtype, traildir[heropoint(k)]);
      if (!genbit(GEN_COMPAT_BITS, COMPAT_OLD_PUSHABLE_NPCS)) cancelblockedpush(n);
    }
    // Touch belongs to the leader alone; followers are stopped by NPCs and can push them, but do
    // not activate them.
    if (def->fields[NPC_ACTIVATION] == 1 && k == 0 && walkersnear(spot.x, spot.y, trailx[0], traily[0], TILE)) {
      explore::set_talked_to_npc(n);
      explore::activatenpc(ACTIVATE_TOUCH);
    }
  }
}

// Harm tiles: the hero standing on one loses the map's harm damage when its step ends.
void harmtile(int32_t k, int32_t j, const std::array<bool, WALKING_HEROES>& moved) {
  if (k != 0 && !genbit(GEN_OPTION_BITS, OPT_CATERPILLAR)) return;
  // The harm falls once, on the tick in which walker j moved and came to rest. With the
  // caterpillar running j is the leader, so followers are harmed when the leader's step ends.
  if (!moved[static_cast<size_t>(j)] || walkermoving(j)) return;
  if (!(passability_at(tileof(trailx[heropoint(k)]), tileof(traily[heropoint(k)])) & PASS_HARM)) return;
  const int32_t slot = party_slot_of_rank(k);
  if (slot >= 0) {
    int32_t& hp = stats[static_cast<size_t>(slot)][STAT_CUR][STAT_HP];
    hp = static_cast<int32_t>(std::max<int64_t>(int64_t{hp} - mapword(GMAP_HARM_DAMAGE), 0));
  }
  if (mapword(GMAP_HARM_FLASH) != 0) harmflash = -1;
  gameoverflag = partywipedout(stats);
}

// What happens when the leader has just arrived on a tile (or play has just begun).
void leaderarrived(bool leadermoved) {
  // firststep lets partystep call this once without a move; clearing it makes later calls depend
  // on movement.
  firststep = 0;
  if (!genbit(GEN_SUSPEND, SUSPEND_OBSTRUCTION)) {
    for (int32_t n = 0; n < NPC_SPOTS_PER_MAP; ++n) {
      const NpcSpot& spot = npcl[static_cast<size_t>(n)];
      const NpcDefinition* def = shownnpcdef(spot);
      // The positions must match exactly, so an NPC still walking across the leader's tile is not
      // stepped on.
      if (!def || def->fields[NPC_ACTIVATION] != 2 || spot.x != trailx[0] || spot.y != traily[0]) continue;
      if (riding() && (n == veh[VEH_NPC] || !readbit(veh, VEH_OPTIONS, VEHOPT_STEP_ON_NPCS))) continue;
      explore::set_talked_to_npc(n);
      explore::activatenpc(ACTIVATE_TOUCH);
    }
  }
  // Without a move no door is taken, so a party placed on a door when play begins stays there.
  if (leadermoved) explore::takedoor(0);
  if (fadepending == 0) {
    explore::lowerbattlecountdown();
    bindmaparrays(maptiles, mappass, 0, 0);
  }
  const int32_t script = mapword(GMAP_EACHSTEP_SCRIPT);
  if (script >= 1 && start_script_instance(script, nowscript + 1, true, "eachstep", 1) == START_STARTED) {
    // The step script gets the leader's tile and direction, so x 100, y 60 facing down is passed
    // as 5, 3, 2.
    set_script_argument(0, tileof(trailx[0]));
    set_script_argument(1, tileof(traily[0]));
    set_script_argument(2, traildir[0]);
  }
}

}  // namespace

// A missing or negative size word gives 0, which the wrapping and fitting code takes as no size at
// all.
int32_t map_tiles_wide() { return maptiles.size() > 0 ? std::max(maptiles[0], 0) : 0; }
int32_t map_tiles_high() { return maptiles.size() > 1 ? std::max(maptiles[1], 0) : 0; }
bool map_wraps() { return gmap.size() > GMAP_EDGE_MODE && gmap[GMAP_EDGE_MODE] == EDGE_WRAP; }

int32_t passability_at(int32_t tilex, int32_t tiley) {
  const int32_t width = mappass.size() > 0 ? mappass[0] : 0;
  const int32_t height = mappass.size() > 1 ? mappass[1] : 0;
  // 15 sets the wall bits of all four sides (1 up, 2 right, 4 down, 8 left), so everything beyond
  // the grid is closed.
  if (tilex < 0 || tiley < 0 || tilex >= width || tiley >= height) return 15;
  const int64_t byte = int64_t{tiley} * width + tilex;
  // Two tiles share an element after the two size words, the even one in the low byte. On a grid 5
  // wide, tile (2, 1) is byte 7, the high byte of element 5.
  const int64_t element = 2 + byte / 2;
  if (element >= static_cast<int64_t>(mappass.size())) return 15;
  return (mappass[static_cast<size_t>(element)] >> (byte % 2 ? 8 : 0)) & 255;
}

// True for 20 or -40, false for 12 and also for 0, so a walker that stands still is not taken for
// one starting a step.
bool ontilegrid(int32_t remaining) { return remaining != 0 && remaining % TILE == 0; }

void movebydirection(int32_t& x, int32_t& y, int32_t direction, int32_t amount) {
  switch (direction) {
    case 0: y = saturate32(int64_t{y} - amount); break;
    case 1: x = saturate32(int64_t{x} + amount); break;
    case 2: y = saturate32(int64_t{y} + amount); break;
    case 3: x = saturate32(int64_t{x} - amount); break;
    default: break;
  }
}

// The unit is the size of a tile in the caller's coordinates: 20 for pixel positions, 1 for tile
// numbers. It scales the map size used for wrapping.
void stepahead(int32_t& x, int32_t& y, int32_t direction, int32_t amount, int32_t unit) {
  movebydirection(x, y, direction, amount);
  if (map_wraps())
    wrapposition(x, y, saturate32(int64_t{unit} * map_tiles_wide()), saturate32(int64_t{unit} * map_tiles_high()));
}

void wrapposition(int32_t& x, int32_t& y, int32_t width, int32_t height) {
  // The remainder of a negative number is negative in C++, so the width is added and the remainder
  // taken again: on 600 pixels, -20 becomes 580. A size of 0 is skipped to avoid dividing by it.
  if (width > 0) x = static_cast<int32_t>(((int64_t{x} % width) + width) % width);
  if (height > 0) y = static_cast<int32_t>(((int64_t{y} % height) + height) % height);
}

int32_t wrapwalker(int32_t& x, int32_t& y, int32_t& remainingx, int32_t& remainingy) {
  const int64_t width = int64_t{map_tiles_wide()} * TILE, height = int64_t{map_tiles_high()} * TILE;
  if (map_wraps()) {
    // Only one map width is added or taken off, which is enough for a walker that was on the map
    // before its tick. The distance left is kept, so the step goes on across the edge.
    if (x < 0) x = saturate32(x + width);
    else if (x >= width && width > 0) x = saturate32(x - width);
    if (y < 0) y = saturate32(y + height);
    else if (y >= height && height > 0) y = saturate32(y - height);
    return 0;
  }
  int32_t clamped = 0;
  const int64_t lastx = std::max<int64_t>(width - TILE, 0), lasty = std::max<int64_t>(height - TILE, 0);
  // The last position is a tile short of the edge: 580 on 600 pixels. Only the axis that ran over
  // loses its step, and the 1 tells trynpcstep to turn the NPC.
  if (x < 0 || x > lastx) {
    x = static_cast<int32_t>(std::clamp<int64_t>(x, 0, lastx));
    remainingx = 0;
    clamped = 1;
  }
  if (y < 0 || y > lasty) {
    y = static_cast<int32_t>(std::clamp<int64_t>(y, 0, lasty));
    remainingy = 0;
    clamped = 1;
  }
  return clamped;
}

// Clears the distance on each axis that a wall or the ridden vehicle's block rule refuses, and
// returns 1 if either was. Each axis is tested from the same starting tile, so a diagonal walker
// can lose one axis and keep the other.
int32_t walkerblocked(int32_t tilex, int32_t tiley, int32_t& remainingx, int32_t& remainingy, int32_t riding) {
  const int32_t here = passability_at(tilex, tiley);
  auto neighbour = [&](int32_t direction) {
    int32_t x = tilex, y = tiley;
    stepahead(x, y, direction, 1, 1);
    return passability_at(x, y);
  };
  auto blocks = [&](int32_t pass) { return riding != 0 && vehicleterrainok(veh[VEH_BLOCK_RULE], pass, 0) != 0; };
  int32_t refused = 0;
  if (ontilegrid(remainingy)) {
    const bool up = remainingy > 0;
    const int32_t next = neighbour(up ? 0 : 2);
    // A wall between two tiles may be stored on either of them. Going up is refused by the upper
    // side of this tile (1) or the lower side of the next (4).
    if ((up ? (here & 1) || (next & 4) : (here & 4) || (next & 1)) || blocks(next)) {
      remainingy = 0;
      refused = 1;
    }
  }
  if (ontilegrid(remainingx)) {
    const bool left = remainingx > 0;
    const int32_t next = neighbour(left ? 3 : 1);
    if ((left ? (here & 8) || (next & 2) : (here & 2) || (next & 8)) || blocks(next)) {
      remainingx = 0;
      refused = 1;
    }
  }
  return refused;
}

// Returns -1 when two walkers are bound for the same tile, else 0. A walker standing still counts
// with its own tile, so it can be passed with distances of 0.
int32_t samewalkertile(int32_t x1, int32_t y1, int32_t rx1, int32_t ry1, int32_t x2, int32_t y2, int32_t rx2,
                       int32_t ry2) {
  auto target = [](int32_t position, int32_t remaining) {
    // The clamp looks at most one tile ahead. A walker at 108 with -12 left is bound for 120, tile
    // 6, just as it was at 100 with -20 left.
    return static_cast<int32_t>((int64_t{position} - std::clamp(remaining, -TILE, TILE)) / TILE);
  };
  const int64_t dx = int64_t{target(x1, rx1)} - target(x2, rx2);
  const int64_t dy = int64_t{target(y1, ry1)} - target(y2, ry2);
  if (!map_wraps()) return dx == 0 && dy == 0 ? -1 : 0;
  const int64_t width = map_tiles_wide(), height = map_tiles_high();
  // Tiles a whole map width apart are the same place: on 30 tiles, 30 and 0 match.
  const bool xsame = width > 0 ? dx % width == 0 : dx == 0;
  const bool ysame = height > 0 ? dy % height == 0 : dy == 0;
  return xsame && ysame ? -1 : 0;
}

int32_t walkersnear(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t distance) {
  const int64_t dx = int64_t{x1} - x2, dy = int64_t{y1} - y2;
  if (!map_wraps()) return std::llabs(dx) <= TILE && std::llabs(dy) <= TILE ? 1 : 0;
  // On a map narrower than the distance every column is near every other.
  const int64_t xmod = int64_t{map_tiles_wide()} * TILE - distance;
  const int64_t ymod = int64_t{map_tiles_high()} * TILE - distance;
  const int64_t a = xmod > 0 ? dx % xmod : 0;
  const int64_t b = ymod > 0 ? dy % ymod : 0;
  return std::llabs(a) <= distance && std::llabs(b) <= distance ? 1 : 0;
}

int32_t partywipedout(const PartyStats& st) {
  int32_t standing = 0;
  for (int32_t slot = 0; slot < ACTIVE_SLOTS; ++slot) {
    if (heroes[static_cast<size_t>(slot)] <= 0) continue;
    const StatRows& rows = st[static_cast<size_t>(slot)];
    // A hero whose maximum HP is 0 or less counts as standing even without HP. Empty slots do not
    // count, so a party without heroes is reported as wiped out.
    if (rows[STAT_CUR][STAT_HP] <= 0 && rows[STAT_MAX][STAT_HP] > 0) continue;
    ++standing;
  }
  return standing == 0 ? 1 : 0;
}

// Only the axis of the direction is written; the other keeps its distance, and an unknown
// direction changes neither.
void steptoward(int32_t direction, int32_t& remainingx, int32_t& remainingy) {
  switch (direction) {
    case 0: remainingy = TILE; break;
    case 1: remainingx = -TILE; break;
    case 2: remainingy = -TILE; break;
    case 3: remainingx = TILE; break;
    default: break;
  }
}

int32_t advanceremaining(int32_t& remaining, int32_t speed) {
  // A speed that does not divide 20 still ends the step exactly on the tile.
  const int32_t amount = std::min<int64_t>(std::max(speed, 1), std::llabs(int64_t{remaining}));
  const int32_t moved = remaining > 0 ? amount : -amount;
  // The amount returned has the sign of the distance, so callers subtract it from the position
  // whichever way the walker goes. With nothing left it is 0.
  remaining -= moved;
  return moved;
}

namespace explore {

void partystep() {
  // Collisions for all four heroes are settled before anyone moves, so each is tested against the
  // positions at the start of the tick.
  for (int32_t k = 0; k < WALKING_HEROES; ++k) herocollisions(k);

  const bool caterpillaroff = genbit(GEN_SUSPEND, SUSPEND_CATERPILLAR) != 0;
  if (caterpillaroff) {
    for (int32_t k = 0; k < WALKING_HEROES; ++k)
      if (walkermoving(k)) partyframe[static_cast<size_t>(k)] = ((partyframe[static_cast<size_t>(k)] & 3) + 1) & 3;
  } else if (walkermoving(0)) {
    // The shift runs from the end so that no point is overwritten before it is copied. A follower
    // is five ticks behind the hero in front: at speed 4 that is 20 pixels, one tile.
    for (size_t i = TRAIL_POINTS - 1; i >= 1; --i) {
      trailx[i] = trailx[i - 1];
      traily[i] = traily[i - 1];
      traildir[i] = traildir[i - 1];
    }
    for (int32_t& frame : partyframe) frame = ((frame & 3) + 1) & 3;
  }

  std::array<bool, WALKING_HEROES> moved{};
  for (int32_t k = 0; k < WALKING_HEROES; ++k) {
    const size_t ks = static_cast<size_t>(k);
    const size_t point = heropoint(k);
    if (walkermoving(k)) {
      const int32_t speed = partyspeed[ks];
      if (partymovex[ks] != 0) trailx[point] = saturate32(int64_t{trailx[point]} - advanceremaining(partymovex[ks], speed));
      if (partymovey[ks] != 0) traily[point] = saturate32(int64_t{traily[point]} - advanceremaining(partymovey[ks], speed));
      moved[ks] = true;
    }
    // The leader comes first in this loop, so moved[0] is already known when followers are checked
    // against it.
    harmtile(k, caterpillaroff ? k : 0, moved);
    wrapwalker(trailx[point], traily[point], partymovex[ks], partymovey[ks]);
  }

  // A longer step also counts on each tile it crosses: with 40 to go, the leader arrives once at
  // 20 and again at 0.
  if (partymovex[0] % TILE == 0 && partymovey[0] % TILE == 0 && (moved[0] || firststep == -1))
    leaderarrived(moved[0]);
  // The camera follows last, after the leader has been wrapped or clamped and any arrival effects
  // have run.
  followcamera();
}

void resetpartyplacement() {
  lastslotused = 0;
  empty_inventory(inventory);
  partymoney = gen[GEN_START_MONEY];
  partyspeed.fill(4);
  partymovex.fill(0);
  partymovey.fill(0);
  // The start position is given in tiles, so 5 becomes pixel 100. The whole trail gets it, and the
  // party starts on one spot, facing down.
  trailx.fill(saturate32(int64_t{gen[GEN_START_X]} * TILE));
  traily.fill(saturate32(int64_t{gen[GEN_START_Y]} * TILE));
  traildir.fill(2);
  trailz.fill(0);
}

void evenoutcaterpillar() {
  // The heroes' own points 0, 5, 10 and 15 stay where they are; only the points between them are
  // laid out anew on a straight line and take the direction of the hero in front.
  for (size_t a = 0; a < 15; a += 5) {
    const size_t b = a + 5 < TRAIL_POINTS ? a + 5 : TRAIL_POINTS - 1;
    const double stepx = (static_cast<double>(trailx[b]) - trailx[a]) / 4.0;
    const double stepy = (static_cast<double>(traily[b]) - traily[a]) / 4.0;
    for (size_t j = a + 1; j <= a + 4; ++j) {
      trailx[j] = round_half_even(trailx[j - 1] + stepx);
      traily[j] = round_half_even(traily[j - 1] + stepy);
      traildir[j] = traildir[a];
    }
  }
}

void fitposition(int32_t& x, int32_t& y, int32_t unit) {
  const int32_t width = map_tiles_wide(), height = map_tiles_high();
  // Without a map size there is nothing to fit to, and the clamp below would get an upper limit
  // under 0.
  if (unit <= 0 || width <= 0 || height <= 0) return;
  const int64_t w = int64_t{width} * unit, h = int64_t{height} * unit;
  if (map_wraps()) {
    wrapposition(x, y, saturate32(w), saturate32(h));
  } else {
    x = static_cast<int32_t>(std::clamp<int64_t>(x, 0, w - unit));
    y = static_cast<int32_t>(std::clamp<int64_t>(y, 0, h - unit));
  }
}

void lowerbattlecountdown() {
  int32_t set = 0;
  if (foemapfile) {
    const int32_t tx = tileof(trailx[0]), ty = tileof(traily[0]);
    const int32_t width = map_tiles_wide();
    // The width is checked because a tile beyond it would read a byte of the next row. Below the
    // last row the read meets the end of the file and set stays 0.
    if (tx >= 0 && ty >= 0 && tx < width) {
      // The foemap is a memory image (7 bytes), the width and height words, then one byte a tile.
      const int64_t offset = int64_t{ty} * width + tx + 11;
      if (std::fseek(foemapfile, static_cast<long>(offset), SEEK_SET) == 0) {
        const int byte = std::fgetc(foemapfile);
        if (byte != EOF) set = byte;
      }
    }
  }
  // A vehicle with its own formation set replaces the one of the tile, even on a map without a
  // foemap.
  if (riding() && veh[VEH_BATTLES] > 0) set = veh[VEH_BATTLES];
  if (set < 1 || set > FORMATION_SETS) return;
  // Sets count from 1, and 0 means that the tile has none and the countdown stands still. With 50
  // left and a frequency of 8 the next value is 42; it stops at 0.
  const int64_t next = int64_t{playstate.battlecountdown} - playstate.formsetfreq[static_cast<size_t>(set - 1)];
  playstate.battlecountdown = static_cast<int32_t>(std::clamp<int64_t>(next, 0, INT32_MAX));
}

}  // namespace explore
