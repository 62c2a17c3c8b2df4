#include "game/mainloop.h"

#include <cmath>
#include <vector>

#include "battle/battle.h"
#include "engine/checked.h"
#include "engine/input.h"
#include "engine/records.h"
#include "engine/tilemap.h"
#include "engine/util.h"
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
#include "game/framedraw.h"
#include "game/titleloop.h"
#include "gamedata/gen.h"
#include "gamedata/palettes.h"
#include "gamedata/upgrade.h"
#include "menus/browser/browser.h"
#include "menus/joystick.h"
#include "menus/menustack.h"
#include "script/debugger.h"
#include "script/interpreter.h"
#include "script/scriptstate.h"
#include "script/timers.h"
#include "slices/slices.h"
#include "state/party.h"
#include "state/playstate.h"
#include "state/playtime.h"
#include "state/savegame.h"
#include "state/vehicle.h"

TickTraceHook ticktrace = nullptr;
int32_t (*gameplaygate)() = top_menu_allows_gameplay;

namespace {

void trace(std::string_view step) {
  if (ticktrace) ticktrace(step);
}

int32_t mapword(int32_t word) { return at_or<int32_t>(gmap, word, "mainloop: map header"); }

bool newpress(int32_t control) { return controls[control] > 1; }
bool held(int32_t control) { return controls[control] > 0; }
bool leaderstill() { return partymovex[0] == 0 && partymovey[0] == 0; }

// The leader's tile (floor of the pixel position / 20).
int32_t tileof(int32_t pixels) { return static_cast<int32_t>(std::floor(pixels / 20.0)); }

// Steps 9 and 10: the main menu, then a party step or the use key.
void menuandwalking() {
  trace("main menu");
  if (newpress(CTL_MENU) && !explore::textbox_up() && fadepending == 0 && genbit(GEN_SUSPEND, SUSPEND_PLAYER) == 0 &&
      veh[VEH_RIDING] == 0 && leaderstill() && main_menu_allowed() != 0) {
    open_menu_by_id(0, 0);
    play_menu_sound(gen[GEN_SOUND_ACCEPT]);
  }

  trace("walking");
  if (explore::textbox_up() || fadepending != 0 || genbit(GEN_SUSPEND, SUSPEND_PLAYER) != 0 || veh[VEH_PHASE] != 0 ||
      top_menu_lets_player_move() == 0 || !leaderstill())
    return;
  // The remaining movement counts toward zero: positive y is up, positive x left.
  if (held(CTL_UP)) {
    partymovey[0] = 20;
    traildir[0] = 0;
  } else if (held(CTL_DOWN)) {
    partymovey[0] = -20;
    traildir[0] = 2;
  } else if (held(CTL_LEFT)) {
    partymovex[0] = 20;
    traildir[0] = 3;
  } else if (held(CTL_RIGHT)) {
    partymovex[0] = -20;
    traildir[0] = 1;
  } else if (newpress(CTL_USE) && veh[VEH_RIDING] == 0) {
    explore::set_talked_to_npc(-1);
    explore::activatenpc(ACTIVATE_USE_KEY);
  }
}

// Step 12: the vehicle's step on the leader's tile, or on the tile ahead.
void vehicletick() {
  trace("vehicle");
  if (veh[VEH_RIDING] == 0) return;
  bindpassability();
  int32_t tilex = tileof(trailx[0]);
  int32_t tiley = tileof(traily[0]);
  int32_t offmap = 0;
  if (readbit(veh, VEH_OPTIONS, VEHOPT_DISMOUNT_AHEAD) && readbit(veh, VEH_OPTIONS, VEHOPT_TEST_AHEAD)) {
    switch (traildir[0]) {
      case 0: --tiley; break;
      case 1: ++tilex; break;
      case 2: ++tiley; break;
      case 3: --tilex; break;
      default: break;
    }
    const int32_t width = maptiles.size() > 0 ? maptiles[0] : 0;
    const int32_t height = maptiles.size() > 1 ? maptiles[1] : 0;
    if (tilex < 0 || tilex >= width || tiley < 0 || tiley >= height) {
      if (width > 0) tilex = ((tilex % width) + width) % width;
      if (height > 0) tiley = ((tiley % height) + height) % height;
      offmap = 1;
    }
  }
  const int32_t action = explore::vehiclestep(tilex, tiley, offmap);
  if (action < 0) {
    start_script_instance(saturate32(-int64_t{action}), nowscript + 1, true, "vehicle", 1);
  } else if (action == 1) {
    open_menu_by_id(0, 0);
    play_menu_sound(gen[GEN_SOUND_ACCEPT]);
  } else if (action >= 2) {
    int32_t box = action - 1;
    explore::opentextbox(box);
  }
}

// Step 16: a load asked for by a debug key, a menu or a script.
void pendingloadtick() {
  trace("pending load");
  if (pendingload <= 0) return;
  const int32_t slot = pendingload - 1;
  pendingload = 0;
  // The whole slot is read and checked before anything of the game goes:
  // only a slot the reader accepts replaces it. The quick load with no quick
  // save, an erased, short or unreadable slot leaves play as it is.
  std::vector<uint8_t> slotbytes;
  if (!read_save_slot(slot, slotbytes, "pending load")) return;
  clearplaystate(stats, valuenote);
  // The game played so far is gone with its map: the entry that follows must
  // not store the loaded game's NPCs or tiles as the state of that map.
  playstate.lastmap = -1;
  explore::resetpartyplacement();
  explore::forgetsong();
  fade_out_to(0, 0, 0);
  fadepending = 1;
  firststep = -1;
  resumesavedgame(slot, slotbytes);
  entermap(0, -1);
}

// Step 17's second half.
void gameovercheck() {
  trace("game over");
  if (gameoverflag != 1) return;
  explore::take_down_textbox();
  if (gen[GEN_DEATH_SCRIPT] > 0) {
    if (start_script_instance(gen[GEN_DEATH_SCRIPT], nowscript + 1, true, "death", 1) == START_STARTED) {
      gameoverflag = 0;
      fadepending = 2;
    }
  } else {
    fade_out_to(255, 0, 0);
  }
}

// Steps 5 to 17: everything that runs only while the top menu lets the game run.
void gameplaysteps() {
  trace("on-key");
  if (mapword(GMAP_ONKEY_SCRIPT) != 0) start_onkey_script(mapword(GMAP_ONKEY_SCRIPT));
  trace("debugger");
  // The mode word carries the step bits above the mode itself.
  if (debugstates.scriptdebugmode > 1) debugger_step_check(debugstates.scriptdebugmode, 4);
  trace("scheduler");
  script_scheduler();
  trace("timers");
  count_down_timers(0);
  menuandwalking();

  trace("text box advance");
  if (newpress(CTL_USE) && explore::textbox_fully_shown() && genbit(GEN_SUSPEND, SUSPEND_TEXTBOX_ADVANCE) == 0)
    explore::finishtextbox();

  vehicletick();

  trace("text box choice");
  if (explore::textbox_fully_shown() && explore::textbox_has_choice()) {
    if (newpress(CTL_UP) && explore::textbox_choice() == 1) {
      explore::set_textbox_choice(0);
      play_menu_sound(gen[GEN_SOUND_CURSOR]);
    } else if (newpress(CTL_DOWN) && explore::textbox_choice() == 0) {
      explore::set_textbox_choice(1);
      play_menu_sound(gen[GEN_SOUND_CURSOR]);
    }
  }

  bindpassability();
  trace("party step");
  explore::partystep();
  trace("npc moves");
  explore::movenpcs();

  trace("debug keys");
  if (genbit(GEN_OPTION_BITS, OPT_NO_DEBUG_KEYS) == 0) debug_keys();

  pendingloadtick();

  trace("random battle");
  random_battle_check();
  gameovercheck();
}

}  // namespace


void bindpassability() { bindmaparrays(mappass, mappass, 0, 0); }

bool mainlooptick() {
  trace("timer");
  setwait(tickms);
  snapshotkeys();
  readmousestate(mouseinput);
  tickclock();
  update_controls();

  trace("menu states");
  refresh_menu_states();
  update_requested_menu_limits();

  trace("menu keys");
  int32_t menubox = 0;
  menu_player_keys(menubox, stats);
  if (menubox >= 1) explore::opentextbox(menubox);

  if (gameplaygate() != 0) gameplaysteps();

  trace("draw");
  drawframe();

  if (gameoverflag == 1 || leavegame > 0) {
    trace("leave");
    return false;
  }

  trace("present");
  swapandpresent();

  trace("fade");
  if (fadepending == 1) {
    fadepending = 0;
    fade_in_master();
    freshsnapshot();
  }
  if (fadepending > 1) fadepending -= 1;

  trace("wait");
  dowait();
  return true;
}

void mainloop() {
  while (mainlooptick()) {
  }
}
