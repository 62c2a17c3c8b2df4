/*
 * Makes playstate.map the current map and holds the loaders of its parts. entermap first saves
 * what the map being left wants kept, then reads the new header into gmap, and that header decides
 * the music, where tiles and NPCs come from and which script runs. Each part comes from the "map"
 * snapshot or, through the fetch functions, straight from the lumps. The trail, the vehicle and
 * the tags are settled before the map's script starts.
 */
#include "explore/mapentry.h"

#include <string>

#include "battle/battle.h"
#include "engine/checked.h"
#include "engine/debuglog.h"
#include "engine/draw.h"
#include "engine/files.h"
#include "engine/tilemap.h"
#include "engine/util.h"
#include "explore/camera.h"
#include "explore/doors.h"
#include "explore/npcmove.h"
#include "explore/npcuse.h"
#include "explore/partymove.h"
#include "explore/randombattle.h"
#include "explore/snapshots.h"
#include "explore/textboxplay.h"
#include "explore/vehicles.h"
#include "gamedata/gen.h"
#include "gamedata/lumps.h"
#include "gamedata/names.h"
#include "gamedata/spritetypes.h"
#include "gamedata/tilesets.h"
#include "gamedata/upgrade.h"
#include "menus/joystick.h"
#include "script/interpreter.h"
#include "script/scriptstate.h"
#include "slices/slices.h"
#include "state/inventory.h"
#include "state/loopstate.h"
#include "state/party.h"
#include "state/playstate.h"
#include "state/vehicle.h"

// Elements 0 and 1 are the width and height in tiles. While both are 0 the pixel sizes are 0 and
// passability_at reports walls everywhere.
TileGrid maptiles{0, 0};
TileGrid mappass{0, 0};
std::FILE* foemapfile = nullptr;

namespace {

int32_t mapword(int32_t word) { return at_or<int32_t>(gmap, word, "entermap: map header"); }

// Map words 17 and 18: a part is loaded from the "map" snapshot (falling back
// to the game data) unless the mode says always from the game data.
void loadparts(int32_t map, int32_t mode, int32_t partmask) {
  if (mode >= MAPSTATE_FROM_GAME)
    fetchmapparts(map, partmask);
  else
    explore::loadmapsnapshot(map, partmask, "map", 0);
}

// Starts a map's own script with one argument, when the map names one.
void startmapscript(int32_t script, const char* trigger, int32_t argument) {
  // set_script_argument is not told which script it serves, so it is called only right after a
  // start that succeeded.
  if (script <= 0) return;
  if (start_script_instance(script, nowscript + 1, true, trigger, 1) == START_STARTED)
    set_script_argument(0, argument);
}

int32_t gridside(const TileGrid& grid, size_t i) { return grid.size() > i ? grid[i] : 0; }

}  // namespace

int32_t map_width_pixels() { return saturate32(int64_t{gridside(maptiles, 0)} * 20); }
int32_t map_height_pixels() { return saturate32(int64_t{gridside(maptiles, 1)} * 20); }

void closefoemap() {
  // The pointer is cleared after closing so that a second call does nothing and
  // lowerbattlecountdown sees that there is no file.
  if (foemapfile) std::fclose(foemapfile);
  foemapfile = nullptr;
}

// The caller sets playstate.map first. With afterbattle set, the NPCs, the map name, the vehicle
// and the trail are left as they were before the fight. With keep 0 the heroes gather on the
// leader.
void entermap(int32_t afterbattle, int32_t keep) {
  // The header still describes the map being left.
  if (playstate.lastmap >= 0) {
    // This has to run before gmap is overwritten. With NPC mode 1 and tile mode 0 the mask is 4 +
    // 2 = 6, so the tiles and walls are not saved.
    int32_t keepmask = 0;
    if (mapword(GMAP_NPC_STATE_MODE) == MAPSTATE_LOAD_AND_KEEP) keepmask |= MAPPART_NPC_TYPES | MAPPART_NPC_PLACES;
    if (mapword(GMAP_TILE_STATE_MODE) == MAPSTATE_LOAD_AND_KEEP) keepmask |= MAPPART_TILES | MAPPART_WALLS;
    if (keepmask) explore::savemapsnapshot(playstate.lastmap, keepmask, "map");
  }
  playstate.lastmap = playstate.map;
  const int32_t map = playstate.map;

  if (explore::mapsnapshot_has_header(map))
    explore::loadmapsnapshot(map, MAPPART_HEADER, "map", 0);
  else
    fetchmapheader(map);

  if (genbit(GEN_SUSPEND, SUSPEND_MAP_MUSIC) == 0) {
    const int32_t music = mapword(GMAP_MUSIC);
    // Above 0 the word is the song number plus 1, so 5 asks for song 4. On an ordinary entry -1
    // leaves the music alone; after a battle it brings back the song noted before the fight.
    if (music > 0) {
      explore::ensuresong(music - 1);
    } else if (music == 0) {
      explore::forgetsong();
    } else if (music == -1 && afterbattle) {
      if (playstate.songbeforebattle >= 0)
        explore::ensuresong(playstate.songbeforebattle);
      else
        explore::forgetsong();
    }
  }

  playstate.mapname = map_title(map);
  loadparts(map, mapword(GMAP_TILE_STATE_MODE), MAPPART_TILES | MAPPART_WALLS);

  if (afterbattle) {
    load_party_walkabouts(stats);
  } else {
    playstate.mapnametimer = mapword(GMAP_NAME_TICKS);
    // After a loaded game the instances are the ones the save held (walked,
    // turned, pushed); only the definitions and their sprites load.
    const int32_t parts = playstate.keepnpcs == -1 ? MAPPART_NPC_TYPES : MAPPART_NPC_TYPES | MAPPART_NPC_PLACES;
    loadparts(map, mapword(GMAP_NPC_STATE_MODE), parts);
  }

  // A map without a formation-set map plays on with none: every read gives 0
  // rather than the previous map's sets.
  closefoemap();
  const fs::path foemap = resolve_path(map_lump_path(map, 'e'));
  if (filepresent(foemap)) foemapfile = fopen_regular(foemap, "rb");
  if (!foemapfile) fatalprompt("Oh no! Map " + std::to_string(map) + " foemap is missing");

  load_map_doors(map);

  // With keepveh 0 the ride ends here; with -1 veh stays as it is, and the block further down
  // restores its height and speed.
  if (!afterbattle && playstate.keepveh == 0) explore::leavevehicle(traildir[0]);
  if (!afterbattle && !keep) {
    // The followers would otherwise stand at coordinates of the old map. This comes after the
    // tiles are loaded, since fetchmaptiles may move the leader.
    for (int32_t i = 1; i < TRAIL_POINTS; ++i) {
      trailx[i] = trailx[0];
      traily[i] = traily[0];
      traildir[i] = traildir[0];
    }
    trailz.fill(0);
  }
  if (keep == -1) {
    explore::evenoutcaterpillar();
    partymovex[0] = 0;
    partymovey[0] = 0;
    partyspeed[0] = 4;
  }
  if (playstate.keepveh == -1 && veh[VEH_RIDING] != 0) {
    // The heroes stand at every fifth trail point, where the drawing reads heights.
    for (int32_t k = 0; k < WALKING_HEROES; ++k) trailz[5 * k] = veh[VEH_ELEVATION];
    // Speed 3 is walked as 10 pixels a tick, two ticks a tile. This must follow the reset to 4
    // above, which would otherwise win.
    partyspeed[0] = veh[VEH_SPEED] == 3 ? 10 : veh[VEH_SPEED];
  }

  explore::set_talked_to_npc(-1);
  update_hero_tags(stats);
  update_item_tags();

  if (afterbattle)
    startmapscript(mapword(GMAP_AFTERBATTLE_SCRIPT), "afterbattle", playstate.lastbattleresult);
  else
    startmapscript(mapword(GMAP_AUTORUN_SCRIPT), "map", mapword(GMAP_AUTORUN_ARG));

  // Both are requests for one entry only; the next map change starts from 0 again.
  playstate.keepveh = 0;
  playstate.keepnpcs = 0;
}

void resetmaprecord() {
  playstate.map = gen[GEN_START_MAP];
  // With -1 the next entermap saves nothing, because gmap does not yet describe a map of this run.
  playstate.lastmap = -1;
  playstate.keepveh = 0;
  playstate.keepnpcs = 0;
  playstate.mapnametimer = 0;
  playstate.mapname.clear();
  playstate.lastbattleresult = 0;
  playstate.songbeforebattle = -1;
  playstate.battlecountdown = randomspread(100, 60);
}

void fetchmapheader(int32_t map) {
  // Words the stored record lacks read as 0, not as the previous map's.
  std::fill(gmap.begin(), gmap.end(), 0);
  // The record is read first because the tilesets and the outside tile are both taken from gmap.
  read_map_header(map, gmap);
  load_map_tilesets(maptilesets, gmap, 1);
  loadbackdroppage();
  setoutsidetile(mapword(GMAP_EDGE_MODE) == EDGE_DEFAULT_TILE ? mapword(GMAP_EDGE_TILE) : -1);
}

void fetchmapnpcplaces(int32_t map) {
  read_npc_spots_lump(map_lump_path(map, 'l'), npcl);
  explore::update_npc_visibility();
}

void fetchmapnpctypes(int32_t map) {
  read_npc_defs_lump(map_lump_path(map, 'n'), npcdefs);
  explore::update_npc_visibility();
  reloadnpcsprites(stats);
}

void fetchmaptiles(int32_t map) {
  int32_t width = 0, height = 0;
  read_tile_grid(map_lump_path(map, 't'), maptiles, MAP_TILE_LAYERS, width, height);
  // The leader may stand outside the new map. On one 30 tiles wide, x 700 becomes 580 at a hard
  // edge, or 100 when the map wraps.
  explore::fitposition(trailx[0], traily[0], 20);
}

void fetchmapwalls(int32_t map) {
  int32_t width = 0, height = 0;
  read_tile_grid(map_lump_path(map, 'p'), mappass, 1, width, height);
}

void fetchmapparts(int32_t map, int32_t partmask) {
  // The header goes first because fetchmaptiles fits the leader by the edge mode in gmap.
  if (partmask & MAPPART_HEADER) fetchmapheader(map);
  if (partmask & MAPPART_NPC_TYPES) fetchmapnpctypes(map);
  if (partmask & MAPPART_NPC_PLACES) fetchmapnpcplaces(map);
  if (partmask & MAPPART_TILES) fetchmaptiles(map);
  if (partmask & MAPPART_WALLS) fetchmapwalls(map);
}

void loadbackdroppage() {
  // Both words hold a page number plus 1, and the text box one wins. When both are 0, page 3 keeps
  // its picture.
  const int32_t backdrop = gen[GEN_TEXTBOX_BACKDROP] != 0 ? gen[GEN_TEXTBOX_BACKDROP] : gen[GEN_BACKDROP_SHOWN];
  if (backdrop != 0) loadpage(game_lump("mxs"), backdrop - 1, 3);
}

void load_map_doors(int32_t map) {
  // Games of format version below 2 have no doors.
  if (gen[GEN_FORMAT_VERSION] < 2) {
    blank_map_doors(playstate.doors);
    return;
  }
  read_map_doors(game_lump("dox"), playstate.doors, map);
}

void releasenpcsprites() {
  for (NpcDefinition& def : npcdefs) {
    spriterelease(def.sprite);
    spritepalrelease(def.pal);
  }
}

void reloadnpcsprites(const PartyStats& st) {
  load_party_walkabouts(st);
  // The old sprites are released before the loop overwrites the fields that refer to them.
  releasenpcsprites();
  for (NpcDefinition& def : npcdefs) {
    const int32_t picture = def.fields[NPC_PICTURE];
    def.sprite = load_sprite_frames(SPRITE_WALKABOUT, picture);
    def.pal = load_sprite_palette(def.fields[NPC_PALETTE], SPRITE_WALKABOUT, picture);
  }
}
