// Party movement: the tile-by-tile walk of the four walking heroes with walls,
// pushable NPCs, touch and step-on NPCs, harm tiles and the caterpillar trail,
// and the small position routines that NPC movement, vehicles and scripts share.
#pragma once

#include <cstdint>

#include "state/party.h"

// The current map's size in tiles (0 when no map is loaded) and whether it wraps.
int32_t map_tiles_wide();
int32_t map_tiles_high();
bool map_wraps();
// The passability byte of a tile; 15 (walls on all sides) outside the map.
int32_t passability_at(int32_t tilex, int32_t tiley);

// True when a remaining movement is a non-zero multiple of 20: a step is about to begin.
bool ontilegrid(int32_t remaining);
// Applies the walls around tile (tilex, tiley) to a walker whose step begins
// there; a refused axis loses its remaining movement. 1 when refused.
int32_t walkerblocked(int32_t tilex, int32_t tiley, int32_t& remainingx, int32_t& remainingy, int32_t riding);
// -1 when both walkers end their current steps on the same tile, else 0.
int32_t samewalkertile(int32_t x1, int32_t y1, int32_t rx1, int32_t ry1, int32_t x2, int32_t y2, int32_t rx2,
                       int32_t ry2);
// 1 when the two points are within `distance` pixels on both axes (across the
// edge on a wrapping map).
int32_t walkersnear(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t distance);
void movebydirection(int32_t& x, int32_t& y, int32_t direction, int32_t amount);
// Moves a point and wraps it on a wrapping map (map size in `unit` pixels a tile).
void stepahead(int32_t& x, int32_t& y, int32_t direction, int32_t amount, int32_t unit);
// True modulo into 0..width-1 and 0..height-1; an empty side is left as it is.
void wrapposition(int32_t& x, int32_t& y, int32_t width, int32_t height);
// Keeps a walker on the map: wraps it once on a wrapping map, else clamps it
// and stops the clamped axis. 1 when it had to be clamped.
int32_t wrapwalker(int32_t& x, int32_t& y, int32_t& remainingx, int32_t& remainingy);
// 1 when no hero of the active party is left standing.
int32_t partywipedout(const PartyStats& st);
// The remaining movement of a one-tile step in a direction (0 up .. 3 left).
void steptoward(int32_t direction, int32_t& remainingx, int32_t& remainingy);
// Moves a remaining value one tick toward 0 by speed (never past 0); the
// pixels actually moved, signed as the remaining value was.
int32_t advanceremaining(int32_t& remaining, int32_t speed);

// The party's routines that the main loop, map entry and scripts call.
namespace explore {
// One tick of party movement.
void partystep();
// The party's start position for a play-through.
void resetpartyplacement();
// Spaces the trail points between the leader and the heroes at 5, 10, 15 evenly.
void evenoutcaterpillar();
// Wraps or clamps a point to the map in units of `unit` pixels.
void fitposition(int32_t& x, int32_t& y, int32_t unit);
// Lowers the battle countdown by the formation set under the leader.
void lowerbattlecountdown();
}  // namespace explore
