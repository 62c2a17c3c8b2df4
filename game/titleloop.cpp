/*
 * Runs the play-throughs of one chosen game. titleloop resets shared state, uses titlewait and the
 * save slot chooser to settle what to start, lets resumesavedgame or startnewgame fill the play
 * state, then hands control to mainloop. When that returns, clearplaystate empties the play state
 * and leave_title_after_play decides between another pass and returning to the caller. The steps
 * work mostly on globals such as gen, stats and playstate, so gen must already be loaded when
 * titleloop is called.
 */
#include "game/titleloop.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "battle/battle.h"
#include "engine/boxes.h"
#include "engine/draw.h"
#include "engine/files.h"
#include "engine/input.h"
#include "engine/records.h"
#include "engine/video.h"
#include "explore/doors.h"
#include "explore/mapentry.h"
#include "explore/npcmove.h"
#include "explore/npcuse.h"
#include "explore/partymove.h"
#include "explore/randombattle.h"
#include "explore/snapshots.h"
#include "explore/textboxplay.h"
#include "explore/vehicles.h"
#include "game/debugkeys.h"
#include "game/mainloop.h"
#include "game/startup.h"
#include "gamedata/gen.h"
#include "gamedata/lumps.h"
#include "gamedata/palettes.h"
#include "gamedata/upgrade.h"
#include "menus/browser/browser.h"
#include "menus/joystick.h"
#include "menus/menustack.h"
#include "menus/saveslots.h"
#include "script/interpreter.h"
#include "script/scriptstate.h"
#include "script/slicehandles.h"
#include "script/timers.h"
#include "slices/slices.h"
#include "state/inventory.h"
#include "state/party.h"
#include "state/playstate.h"
#include "state/savegame.h"
#include "state/vehicle.h"

namespace {

// resumesavedgame reports this slot to the load-game script as -1 instead of by its number.
constexpr int32_t DEBUG_SAVE_SLOT = 32;

// The test is above 1, not nonzero: a control standing at exactly 1 is not taken as a press.
bool newpress(int32_t control) { return controls[control] > 1; }

}  // namespace

// With the title screen on, play always goes back to it. With it skipped, another pass is
// worthwhile only if the load menu can offer something: three saved slots and leavegame at 1 give
// false, no saved slots give true. It must run before titleloop sets leavegame back to 0.
bool leave_title_after_play() {
  if (genbit(GEN_OPTION_BITS, OPT_SKIP_TITLE) == 0) return false;
  return genbit(GEN_OPTION_BITS, OPT_SKIP_LOAD_MENU) != 0 || leavegame == 2 || countsavedslots(savepath) == 0;
}

int32_t titlewait() {
  loadpage(game_lump("mxs"), gen[GEN_TITLE_BACKDROP], 3);
  int32_t fadecounter = 2;
  if (gen[GEN_TITLE_SONG] > 0) explore::ensuresong(gen[GEN_TITLE_SONG] - 1);
  freshsnapshot();
  while (true) {
    setwait(tickms);
    snapshotkeys();
    update_controls();
    // Tested before the key scan below, which would otherwise take the key bound to this control
    // as a go-on.
    if (newpress(CTL_MENU)) return 0;
    if (newpress(CTL_USE)) return -1;
    for (int32_t code = 2; code <= 88; ++code)
      if (keystate(code) > 1) return -1;
    for (int32_t j = 0; j <= 1; ++j) {
      const int32_t present = readjoystick(joyinput, j);
      if (present && (joyinput[2] == 0 || joyinput[3] == 0)) {
        joyinput[2] = joyinput[3] = -1;
        read_joystick_settings(joyset_path(programfolder));
        joyinput[2] = joyinput[3] = -1;
        return -1;
      }
    }
    swapandpresent();
    // Page 3 keeps the clean backdrop, and each tick copies it to the draw page for the next swap.
    pagecopyrows(3, drawpage, 0, 0, PAGE_HEIGHT - 1);
    // One fade-in, on the second tick, once the backdrop is on the shown page.
    if (fadecounter == 1) {
      fade_in_master();
      fadecounter = 0;
    }
    if (fadecounter > 1) fadecounter -= 1;
    dowait();
  }
}

void inittagtables() { load_hero_and_item_tags(); }

void resumesavedgame(int32_t slot, std::span<const uint8_t> slotbytes) {
  if (load_save_slot_bytes(slotbytes, stats)) playstate.keepnpcs = -1;
  reset_script_string_colours();
  // The slot argument is set only when the script really started, so it cannot land on another
  // script instance.
  if (gen[GEN_LOADGAME_SCRIPT] > 0 &&
      start_script_instance(gen[GEN_LOADGAME_SCRIPT], nowscript + 1, true, "loadgame", 1) == START_STARTED)
    set_script_argument(0, slot == DEBUG_SAVE_SLOT ? -1 : slot);
  playstate.keepveh = -1;
}

// The first hero joins before the new-game script is started and the map is entered, so both find
// a party.
void startnewgame() {
  pagefillrows(0, uicolors[0], 0, PAGE_HEIGHT - 1);
  pagefillrows(1, uicolors[0], 0, PAGE_HEIGHT - 1);
  add_hero_to_party(1, 0, stats, -1);
  if (gen[GEN_NEWGAME_SCRIPT] > 0) start_script_instance(gen[GEN_NEWGAME_SCRIPT], nowscript + 1, true, "newgame", 1);
  entermap(0, 0);
}

void clearplaystate(PartyStats& st, std::string& text) {
  playstate.map = 0;
  trailx[0] = traily[0] = traildir[0] = 0;
  playstate.battlecountdown = 0;
  camerax = cameray = 0;
  partymoney = 0;
  text.clear();
  // Reloading gen from the lump drops changes made during play; leave_title_after_play and the
  // next pass then read the game's own settings.
  loadmemimage(game_lump("gen"), gen, "General data is missing from " + lumpprefix);
  zero_npc_spots(npcl, -1);
  tags.fill(0);
  heroes.fill(0);
  for (StatRows& rows : st) rows = StatRows{};
  for (auto& b : bmenu) b.fill(0);
  for (auto& lists : spell)
    for (auto& list : lists) list.fill(0);
  for (auto& l : lmp) l.fill(0);
  for (auto& e : exlev) e.fill(0);
  for (std::string& name : names) name.clear();
  empty_inventory(inventory);
  for (auto& e : eqstuff) e.fill(0);
  playstate.stock.fill(0);
  hmask.fill(0);
  std::fill(std::begin(global), std::end(global), 0);
  veh.fill(0);
  explore::blank_textbox_record();
  explore::take_down_textbox();
  explore::clear_textbox_view();
  clear_script_strings();
  clear_slice_handle_table();
  close_all_menus();
  explore::dropallsnapshots();
  abort_all_scripts();
  releasenpcsprites();
  freeboxborders();
  FreeGameSliceLayers();
  // The layers are rebuilt at once after being freed, so the next play-through begins with a fresh
  // set.
  BuildGameSliceLayers();
}

void titleloop() {
  while (true) {
    loadpalette(gamemaster, gen[GEN_MASTER_PALETTE]);
    ReadUIColorSet(uicolors, gen[GEN_MASTER_PALETTE]);

    reset_script_string_colours();
    explore::resetpartyplacement();
    resetmaprecord();

    gameoverflag = 0;
    leavegame = 0;
    lastbattleformation = -1;
    debugstates.scriptdebugmode = 0;

    set_menu_definition_paths(resolve_path(workfolder / "menus.bin").string(),
                              resolve_path(workfolder / "menuitem.bin").string());
    copyworkingrecords();

    clear_script_requests();
    pendingload = 0;
    explore::clear_textbox_view();
    // Stays in force when the load menu is skipped, so such a game starts anew.
    int32_t slot = SAVESLOTS_NEW_GAME;

    if (genbit(GEN_OPTION_BITS, OPT_SKIP_TITLE) == 0) {
      if (titlewait() == 0) return;
      if (genbit(GEN_OPTION_BITS, OPT_SKIP_LOAD_MENU) == 0) slot = save_slot_chooser(SAVESLOTS_LOAD);
    } else {
      read_joystick_settings(joyset_path(programfolder));
      if (genbit(GEN_OPTION_BITS, OPT_SKIP_LOAD_MENU) == 0) {
        if (gen[GEN_TITLE_SONG] > 0) explore::ensuresong(gen[GEN_TITLE_SONG] - 1);
        slot = save_slot_chooser(SAVESLOTS_TITLE_LOAD);
      }
    }

    // A slot is read and checked whole before play starts from it; one that
    // cannot be loaded brings the title screen back.
    std::vector<uint8_t> slotbytes;
    // Negative slots are menu results, not files, so the short-circuit keeps read_save_slot from
    // being called for them.
    const bool loadable = slot < 0 || read_save_slot(slot, slotbytes, "load game");

    explore::forgetsong();
    fade_out_to(0, 0, 0);

    // Nothing has been played yet, so this return does not need clearplaystate.
    if (slot == SAVESLOTS_EXIT) return;
    if (!loadable) continue;
    if (slot >= 0) {
      resumesavedgame(slot, slotbytes);
      entermap(0, -1);
    } else {
      startnewgame();
    }

    // Both kinds of start meet here with the map entered and the party filled, which the tag
    // update below relies on.
    inittagtables();
    update_hero_tags(stats);
    fadepending = 1;
    firststep = -1;

    bindpassability();
    explore::partystep();
    freshsnapshot();

    mainloop();
    clearplaystate(stats, valuenote);
    if (leave_title_after_play()) return;
  }
}
