// A bare map for movement tests: tile layers and passability of the given
// size held in memory, no game files, one hero in the active party and every
// piece of play state the walkers read set to its start value.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/tilemap.h"
#include "engine/util.h"
#include "explore/camera.h"
#include "explore/mapentry.h"
#include "explore/partymove.h"
#include "explore/textboxplay.h"
#include "game/mainloop.h"
#include "gamedata/gen.h"
#include "script/interpreter.h"
#include "state/inventory.h"
#include "state/party.h"
#include "state/playstate.h"
#include "state/vehicle.h"

class GridFixture : public ::testing::Test {
 protected:
  void SetUp() override { makemap(8, 8, false); }
  void TearDown() override { abort_all_scripts(); }

  static void makemap(int32_t width, int32_t height, bool wrap) {
    std::fill(std::begin(gen), std::end(gen), 0);
    gmap.assign(64, 0);
    gmap[GMAP_EDGE_MODE] = wrap ? EDGE_WRAP : EDGE_CROP;
    make_tile_grid(maptiles, width, height, MAP_TILE_LAYERS);
    make_tile_grid(mappass, width, height, 1);
    bindmaparrays(maptiles, mappass, 0, 0);
    playstate = PlayState{};
    playstate.battlecountdown = 100;
    closefoemap();
    npcl.fill(NpcSpot{});
    for (NpcDefinition& def : npcdefs) def = NpcDefinition{};
    heroes.fill(0);
    heroes[0] = 1;
    for (StatRows& rows : stats) rows = StatRows{};
    stats[0][STAT_CUR][STAT_HP] = stats[0][STAT_MAX][STAT_HP] = 30;
    tags.fill(0);
    veh.fill(0);
    trailx.fill(0);
    traily.fill(0);
    trailz.fill(0);
    traildir.fill(2);
    partymovex.fill(0);
    partymovey.fill(0);
    partyspeed.fill(4);
    partyframe.fill(0);
    firststep = 0;
    fadepending = 0;
    gameoverflag = 0;
    activetextbox = TextBoxView{};
    debugstates = DebugStates{};
    empty_inventory(inventory);
  }

  static void pass(int32_t x, int32_t y, int32_t value) { set_tile_grid_byte(mappass, x, y, 0, value); }

  static void placeleader(int32_t tilex, int32_t tiley, int32_t dir = 2) {
    trailx.fill(tilex * 20);
    traily.fill(tiley * 20);
    traildir.fill(dir);
  }

  // An NPC instance of definition `def` (0-based) on a tile.
  static NpcSpot& placenpc(int32_t n, int32_t def, int32_t tilex, int32_t tiley, int32_t dir = 2) {
    npcl[static_cast<size_t>(n)] = NpcSpot{tilex * 20, tiley * 20, 0, 0, def + 1, dir, 0, {}};
    return npcl[static_cast<size_t>(n)];
  }

  // The leader starts a one-tile step as the arrow keys start it.
  static void walk(int32_t dir) {
    traildir[0] = dir;
    steptoward(dir, partymovex[0], partymovey[0]);
  }

  // Party steps until the leader is still (at most `limit` ticks); the ticks taken.
  static int32_t walkout(int32_t limit = 50) {
    int32_t ticks = 0;
    do {
      explore::partystep();
      ++ticks;
    } while ((partymovex[0] != 0 || partymovey[0] != 0) && ticks < limit);
    return ticks;
  }
};
