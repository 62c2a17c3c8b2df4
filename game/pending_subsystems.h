// The routines of exploration's neighbours that the start-up, the title loop,
// the main loop, the frame drawing and map entry call, for the subsystems that
// are not part of the player yet: text boxes in play, NPC activation, party and NPC movement, vehicles, doors, random
// battles, battles, the slice tree, the debug keys and views, map-state
// snapshots, the joystick settings, the file browser and
// the game upgrade. Each does nothing (or answers as an empty subsystem would)
// until the subsystem that owns it replaces it; the few that are small and
// fully described by their callers (the party's start position and the song
// routines) do their whole job.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "menus/party.h"

// Joystick settings and the file browser -------------------------------------------
void read_joystick_settings();
void joystick_calibration_screen();
// The file browser: the chosen file, or "" when cancelled.
std::string browse_for_file(int32_t kind, const std::string& startfolder, const std::string& mask,
                            const std::string& scratchfolder);

// Text boxes in play ---------------------------------------------------------------
void opentextbox(int32_t& box);
void draw_text_box();
void finishtextbox();
bool textbox_up();
bool textbox_fully_shown();
bool textbox_has_choice();
int32_t textbox_choice();
void set_textbox_choice(int32_t choice);
// Not up, not fully shown, choice 0, no lines revealed, talked-to NPC -1, box -1.
void clear_textbox_view();
// Not up and not fully shown.
void take_down_textbox();
void set_talked_to_npc(int32_t npc);
void blank_textbox_record();
void release_textbox_portrait();
// Plays song (0-based) unless it is the current one; forgetsong stops the
// music and forgets it.
void ensuresong(int32_t song);
void forgetsong();

// Party, NPCs, vehicles, doors and random battles ------------------------------
void partystep();
// The party's start position for a play-through.
void resetpartyplacement();
// Spaces the trail points between the leader and the heroes at 5, 10, 15 evenly.
void evenoutcaterpillar();
// Wraps or clamps a point to the map in units of `unit` pixels.
void fitposition(int32_t& x, int32_t& y, int32_t unit);
void activatenpc(int32_t cause);
void update_npc_visibility();
void movenpcs();
int32_t vehiclestep(int32_t tilex, int32_t tiley, int32_t offmap);
void leavevehicle(int32_t direction);
void takedoor(int32_t doorplus1);
// Lowers the battle countdown by the formation set under the leader.
void lowerbattlecountdown();
void random_battle_check();
// A battle; 1 won or ended by a script timer, 0 fled or lost.
int32_t fight_formation(int32_t& formation, int32_t& defeated, PartyStats& st);

// Scripts ------------------------------------------------------------------------------
void debugger_step_check(int32_t mode, int32_t event);
void script_debugger_screen(int32_t mode, int32_t overlay);
void clear_script_slice_handles();

// Slice tree -----------------------------------------------------------------------------
void SliceModuleStart();
void BuildGameSliceLayers();
void FreeGameSliceLayers();
// The script slice layer, then the game's root slice.
void render_game_slices(int32_t page);

// Debug keys and views ------------------------------------------------------------
void debug_keys();
void tagdebugview();
void npcidoverlay();

// Map-state snapshots -------------------------------------------------------------
// Part masks as fetchmapparts takes them.
void savemapsnapshot(int32_t map, int32_t partmask, std::string_view prefix);
// Loads the parts from the snapshot, each missing part from the game data.
void loadmapsnapshot(int32_t map, int32_t partmask, std::string_view prefix, int32_t nofallback);
// True when the "map" snapshot of the map holds its header.
bool mapsnapshot_has_header(int32_t map);
void dropallsnapshots();

// Game upgrade ----------------------------------------------------------------------
void upgrade_game_data(std::span<int32_t> font);
