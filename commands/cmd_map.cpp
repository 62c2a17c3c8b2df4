// Map, tile and map-state commands: the current map's number and size, its
// tiles and passability, the tile sets shown on its layers and their
// animation, its header words, and the map-state snapshots that keep or
// restore parts of it.
#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

#include "engine/checked.h"
#include "engine/tilemap.h"
#include "explore/mapentry.h"
#include "explore/snapshots.h"
#include "gamedata/gen.h"
#include "gamedata/tilesets.h"
#include "menus/menustack.h"
#include "script/commands.h"
#include "script/scriptstate.h"
#include "state/playstate.h"

namespace {

constexpr int32_t MAP_LAYERS = 3;
constexpr int32_t ANIM_PATTERN_TILES = 48;
constexpr int32_t ANIM_OFFSET_RANGE = 160;
constexpr int32_t SCRIPT_HEADER_WORDS = 20;    // header words 0..19
constexpr int32_t SCRIPT_STATE_SLOTS = 32;     // the scripts' own state slots 0..31
constexpr int32_t CURRENT_MAP_STATE_SLOT = 255;  // the map's remembered state

bool layer_in_range(int32_t layer) { return layer >= 0 && layer < MAP_LAYERS; }

// The trailing layer argument, 0 when the node leaves it out: an old script
// compiled without it must not pick up a layer an earlier command left in
// cmdargs.
int32_t layer_argument(int32_t position) { return script_command_argc() > position ? cmdargs[position] : 0; }

// Binds the map arrays and clamps (x, y) onto the map.
void bind_and_clamp(int32_t& x, int32_t& y) {
  bindmaparrays(maptiles, mappass, 0, 0);
  x = std::max(0, std::min(x, mapwidth() - 1));
  y = std::max(0, std::min(y, mapheight() - 1));
}

int32_t header_word(int32_t index) { return at_or<int32_t>(gmap, index, "map header"); }

TilesetSlot* layer_tileset(int32_t layer) { return layer_in_range(layer) ? maptilesets[static_cast<size_t>(layer)] : nullptr; }

void cmd_current_map(int32_t) { cmdresult = playstate.map; }

void cmd_map_width(int32_t) {
  bindmaparrays(maptiles, mappass, 0, 0);
  cmdresult = mapwidth();
}

void cmd_map_height(int32_t) {
  bindmaparrays(maptiles, mappass, 0, 0);
  cmdresult = mapheight();
}

void cmd_read_map_block(int32_t) {
  int32_t x = cmdargs[0], y = cmdargs[1];
  const int32_t layer = std::clamp(layer_argument(2), 0, MAP_LAYERS - 1);
  bind_and_clamp(x, y);
  cmdresult = readmaptile(x, y, layer);
}

void cmd_write_map_block(int32_t) {
  int32_t x = cmdargs[0], y = cmdargs[1];
  const int32_t tile = std::clamp(cmdargs[2], 0, 255);
  const int32_t layer = std::clamp(layer_argument(3), 0, MAP_LAYERS - 1);
  bind_and_clamp(x, y);
  writemaptile(x, y, layer, tile);
}

void cmd_read_pass_block(int32_t) {
  int32_t x = cmdargs[0], y = cmdargs[1];
  bind_and_clamp(x, y);
  cmdresult = readpassbyte(x, y);
}

void cmd_write_pass_block(int32_t) {
  int32_t x = cmdargs[0], y = cmdargs[1];
  const int32_t value = std::clamp(cmdargs[2], 0, 255);
  bind_and_clamp(x, y);
  writepassbyte(x, y, value);
}

// Shows another tile set on the map's layers without touching the header, so
// the next map entry or reload shows the map's own sets again.
void cmd_change_tileset(int32_t) {
  const int32_t tileset = cmdargs[0];
  if (tileset > gen[GEN_LAST_TILESET]) return;
  const int32_t layer = cmdargs[1];
  if (script_command_argc() >= 2 && layer >= 0) {
    if (layer_in_range(layer) && tileset >= 0) share_layer_tileset(maptilesets, layer, tileset);
    return;
  }
  if (tileset < 0) {
    load_map_tilesets(maptilesets, gmap, 0);
    return;
  }
  // Only the layers that follow the map's default tile set.
  for (int32_t l = 0; l < MAP_LAYERS; ++l)
    if (header_word(GMAP_LAYER_TILESET_FIRST + l) == 0) share_layer_tileset(maptilesets, l, tileset);
}

// Changes the tile sets in the map header itself and shows them.
void cmd_change_map_tileset(int32_t) {
  const int32_t tileset = cmdargs[0];
  if (tileset > gen[GEN_LAST_TILESET]) return;
  const int32_t layer = cmdargs[1];
  if (layer < 0) {
    if (tileset >= 0) put_at<int32_t>(gmap, GMAP_TILESET, tileset, "change map tileset");
  } else if (layer_in_range(layer)) {
    // A negative tile set returns the layer to the map's default.
    put_at<int32_t>(gmap, GMAP_LAYER_TILESET_FIRST + layer, std::max(tileset + 1, 0), "change map tileset");
  }
  load_map_tilesets(maptilesets, gmap, 0);
}

void cmd_layer_tileset(int32_t) {
  if (const TilesetSlot* slot = layer_tileset(cmdargs[0])) cmdresult = slot->num;
}

void cmd_set_tile_animation_offset(int32_t) {
  const int32_t pattern = cmdargs[0];
  TilesetSlot* slot = layer_tileset(layer_argument(2));
  if (pattern < 0 || pattern > 1 || !slot) return;
  // The remainder keeps the sign of the offset.
  slot->anim[static_cast<size_t>(pattern)].offset = cmdargs[1] % ANIM_OFFSET_RANGE;
}

void cmd_tile_animation_offset(int32_t) {
  const int32_t pattern = cmdargs[0];
  const TilesetSlot* slot = layer_tileset(layer_argument(1));
  if (pattern < 0 || pattern > 1 || !slot) return;
  cmdresult = slot->anim[static_cast<size_t>(pattern)].offset;
}

// The tile-set tile where an animated map tile's pattern begins.
void cmd_animation_start_tile(int32_t) {
  const int32_t tile = cmdargs[0];
  if (tile < TILE_ANIM1_FIRST) {
    cmdresult = tile;
    return;
  }
  const TilesetSlot* slot = layer_tileset(layer_argument(1));
  if (tile > 255 || !slot) return;
  const int32_t pattern = (tile - TILE_ANIM1_FIRST) / ANIM_PATTERN_TILES;
  cmdresult = (tile - TILE_ANIM1_FIRST) % ANIM_PATTERN_TILES + slot->tastuf[static_cast<size_t>(pattern * TILE_CYCLE_WORDS)];
}

void cmd_read_map_header(int32_t) {
  const int32_t index = cmdargs[0];
  if (index >= 0 && index < SCRIPT_HEADER_WORDS) cmdresult = header_word(index);
}

void cmd_write_map_header(int32_t) {
  const int32_t index = cmdargs[0];
  const int32_t value = cmdargs[1];
  if (index < 0 || index >= SCRIPT_HEADER_WORDS) return;
  if (!put_at<int32_t>(gmap, index, value, "write map header")) return;
  // Whatever the new edge mode, reads outside the map wrap until the outside
  // tile is written again while the mode is 2.
  if (index == GMAP_EDGE_MODE) setoutsidetile(-1);
  if (index == GMAP_EDGE_TILE && header_word(GMAP_EDGE_MODE) == 2) setoutsidetile(value);
}

void cmd_show_minimap(int32_t) {
  if (menuhooks.minimapview) menuhooks.minimapview();
}

void cmd_save_map_state(int32_t) {
  const int32_t mask = cmdargs[0];
  const int32_t slot = cmdargs[1];
  if (slot >= 0 && slot < SCRIPT_STATE_SLOTS)
    explore::savemapsnapshot(slot, mask, "state");
  else if (slot == CURRENT_MAP_STATE_SLOT)
    explore::savemapsnapshot(playstate.map, mask, "map");
}

void cmd_load_map_state(int32_t) {
  const int32_t mask = cmdargs[0];
  const int32_t slot = cmdargs[1];
  if (slot >= 0 && slot < SCRIPT_STATE_SLOTS)
    explore::loadmapsnapshot(slot, mask, "state", 1);
  else if (slot == CURRENT_MAP_STATE_SLOT)
    explore::loadmapsnapshot(playstate.map, mask, "map", 0);
}

void cmd_reset_map_state(int32_t) { fetchmapparts(playstate.map, cmdargs[0]); }

void cmd_delete_map_state(int32_t) { dropmapsnapshot(playstate.map, cmdargs[0]); }

constexpr ScriptCommandBinding MAP_COMMANDS[] = {
    {80, "current map", cmd_current_map},
    {97, "read map block", cmd_read_map_block},
    {98, "write map block", cmd_write_map_block},
    {99, "read pass block", cmd_read_pass_block},
    {100, "write pass block", cmd_write_pass_block},
    {144, "change tileset", cmd_change_tileset},
    {151, "show mini map", cmd_show_minimap},
    {178, "read general map data", cmd_read_map_header},
    {179, "write general map data", cmd_write_map_header},
    {180, "map width", cmd_map_width},
    {181, "map height", cmd_map_height},
    {245, "save map state", cmd_save_map_state},
    {246, "load map state", cmd_load_map_state},
    {247, "reset map state", cmd_reset_map_state},
    {248, "delete map state", cmd_delete_map_state},
    {253, "set tile animation offset", cmd_set_tile_animation_offset},
    {254, "get tile animation offset", cmd_tile_animation_offset},
    {255, "animation start tile", cmd_animation_start_tile},
    {305, "change map tileset", cmd_change_map_tileset},
    {306, "layer tileset", cmd_layer_tileset},
};

}  // namespace

void register_cmd_map() { register_script_commands(MAP_COMMANDS); }
