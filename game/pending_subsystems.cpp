// See pending_subsystems.h: each routine belongs to the subsystem named above
// it, which replaces it when it joins the player.
#include "game/pending_subsystems.h"

#include <algorithm>

#include "engine/audio.h"
#include "game/camera.h"
#include "game/mainloop.h"
#include "game/mapentry.h"
#include "game/playstate.h"
#include "gamedata/gen.h"
#include "gamedata/musiclookup.h"
#include "menus/inventory.h"

// Joystick settings and the file browser -------------------------------------------
void read_joystick_settings() {}
void joystick_calibration_screen() {}
std::string browse_for_file(int32_t, const std::string&, const std::string&, const std::string&) { return {}; }

// Text boxes in play -------------------------------------------------------------------
void opentextbox(int32_t&) {}
void draw_text_box() {}
void finishtextbox() {}
bool textbox_up() { return false; }
bool textbox_fully_shown() { return false; }
bool textbox_has_choice() { return false; }
int32_t textbox_choice() { return 0; }
void set_textbox_choice(int32_t) {}
void clear_textbox_view() {}
void take_down_textbox() {}
void set_talked_to_npc(int32_t) {}
void blank_textbox_record() {}
void release_textbox_portrait() {}

void ensuresong(int32_t song) {
  if (song == currentsong) {
    continuesong();
    return;
  }
  currentsong = song;
  play_song_by_number(song);
}

void forgetsong() {
  haltsong();
  currentsong = -1;
}

// Party, NPCs, vehicles, doors and random battles ------------------------------
// Of the party step only its last act, the camera.
void partystep() { followcamera(); }

void resetpartyplacement() {
  empty_inventory(inventory);
  partymoney = gen[GEN_START_MONEY];
  partyspeed.fill(4);
  partymovex.fill(0);
  partymovey.fill(0);
  trailx.fill(gen[GEN_START_X] * 20);
  traily.fill(gen[GEN_START_Y] * 20);
  traildir.fill(2);
  trailz.fill(0);
}

void evenoutcaterpillar() {}

void fitposition(int32_t& x, int32_t& y, int32_t unit) {
  const int32_t width = maptiles.size() > 0 ? maptiles[0] : 0;
  const int32_t height = maptiles.size() > 1 ? maptiles[1] : 0;
  if (unit <= 0 || width <= 0 || height <= 0) return;
  const int64_t w = int64_t{width} * unit, h = int64_t{height} * unit;
  if (gmap.size() > GMAP_EDGE_MODE && gmap[GMAP_EDGE_MODE] == EDGE_WRAP) {
    x = static_cast<int32_t>(((x % w) + w) % w);
    y = static_cast<int32_t>(((y % h) + h) % h);
  } else {
    x = static_cast<int32_t>(std::clamp<int64_t>(x, 0, w - unit));
    y = static_cast<int32_t>(std::clamp<int64_t>(y, 0, h - unit));
  }
}

void activatenpc(int32_t) {}
void update_npc_visibility() {}
void movenpcs() {}
int32_t vehiclestep(int32_t, int32_t, int32_t) { return 0; }
void leavevehicle(int32_t) {}
void takedoor(int32_t) {}
void lowerbattlecountdown() {}
void random_battle_check() {}
int32_t fight_formation(int32_t&, int32_t&, PartyStats&) { return 0; }

// Scripts ----------------------------------------------------------------------------------
void debugger_step_check(int32_t, int32_t) {}
void script_debugger_screen(int32_t, int32_t) {}
void clear_script_slice_handles() {}

// Slice tree -------------------------------------------------------------------------------
void SliceModuleStart() {}
void BuildGameSliceLayers() {}
void FreeGameSliceLayers() {}
void render_game_slices(int32_t) {}

// Debug keys and views ------------------------------------------------------------------
void debug_keys() {}
void tagdebugview() {}
void npcidoverlay() {}

// Map-state snapshots -------------------------------------------------------------------
// No snapshot is ever written, so every part comes from the game data.
void savemapsnapshot(int32_t, int32_t, std::string_view) {}
void loadmapsnapshot(int32_t map, int32_t partmask, std::string_view, int32_t nofallback) {
  if (!nofallback) fetchmapparts(map, partmask);
}
bool mapsnapshot_has_header(int32_t) { return false; }
void dropallsnapshots() {}

// Game upgrade ----------------------------------------------------------------------------
void upgrade_game_data(std::span<int32_t>) {}
