// The author's debug keys of exploration (quick save and load, value editors,
// the tag view, the NPC id overlay, the whole-map view, teleporting, camera
// panning, walking through walls, the tick length) and the views they open.
#pragma once

#include <cstdint>
#include <span>

#include "engine/tilemap.h"

// The tag view's cursor tag (0..1999) and its top row, kept for the run.
struct TagViewState {
  int32_t cursor = 0;
  int32_t top = 0;
};
extern TagViewState tagviewstate;

constexpr int32_t TAGVIEW_LAST_TAG = 1999;
constexpr int32_t TICKMS_FASTEST = 10;
constexpr int32_t TICKMS_SLOWEST = 160;
// The save slot of the quick save and load keys.
constexpr int32_t QUICK_SAVE_SLOT = 32;

// The debug-key step of the main loop.
void debug_keys();
// Each frame while on (the frame drawer calls them).
void tagdebugview();
void npcidoverlay();
// The whole current map in a box with the party's place blinking, until a key.
void minimapview(int32_t x, int32_t y, std::span<TilesetSlot* const> tilesets);
// The whole-map view at the leader (the shop's and the menus' "Map").
void minimapview_at_party();
// Choose a map and a tile and move the party there: -1 when the chosen map is
// another one (the caller enters it), else 0.
int32_t teleportview(std::span<TilesetSlot*> tilesets);
// A rectangle holding a small menu under the first layer of the slice tree,
// moved by the arrow keys on each use.
void slicedebugtest();
// The NPC definitions and instances of the current map, to the debug log.
void dumpnpcs();
