// Saved-game commands: saving (in a slot or where the player chooses), the
// state of the save slots, and passing script globals between saved games.
// Scripts number the slots 1..32; the file's slot is one less.
#include <cstdint>

#include "menus/saveslots.h"
#include "script/commands.h"
#include "script/scriptstate.h"
#include "state/party.h"
#include "state/savegame.h"

namespace {

constexpr int32_t SCRIPT_LAST_SLOT = 32;

bool script_slot_in_range(int32_t slot) { return slot >= 1 && slot <= SCRIPT_LAST_SLOT; }

// "save menu" and "save menu with flag": the chooser in save mode; the game
// is saved in the chosen slot unless the flag is 0. The value is the chosen
// slot + 1, 0 when the player cancelled.
void cmd_save_menu(int32_t id) {
  const bool save = id == 155 || cmdargs[0] != 0;
  const int32_t chosen = save_slot_chooser(SAVESLOTS_SAVE);
  if (chosen < 0 || chosen >= SAVE_PLAYER_SLOTS) return;
  if (save) writesaveslot(chosen, stats);
  cmdresult = chosen + 1;
}

void cmd_save_in_slot(int32_t) {
  if (script_slot_in_range(cmdargs[0])) writesaveslot(cmdargs[0] - 1, stats);
}

void cmd_last_save_slot(int32_t) { cmdresult = lastslotused; }

void cmd_save_slot_used(int32_t) {
  if (script_slot_in_range(cmdargs[0])) cmdresult = saveslotversion(cmdargs[0] - 1) == SAVE_FORMAT_VERSION ? 1 : 0;
}

void cmd_delete_save(int32_t) {
  if (script_slot_in_range(cmdargs[0])) eraseslot(cmdargs[0] - 1);
}

// Reads globals first..last from a slot; last -1 only peeks at global first
// and gives its saved value, leaving the globals as they were.
void cmd_import_globals(int32_t) {
  const int32_t slot = cmdargs[0];
  int32_t first = cmdargs[1];
  int32_t last = cmdargs[2];
  if (!script_slot_in_range(slot)) return;
  if (first == -1) {
    first = 0;
    last = SAVE_LAST_SAVED_GLOBAL;
  }
  if (first < 0 || first > SAVE_LAST_SAVED_GLOBAL) return;
  if (last == -1) {
    const int32_t kept = global[first];
    readsavedglobals(slot - 1, first, first);
    cmdresult = global[first];
    global[first] = kept;
    return;
  }
  if (last <= SAVE_LAST_SAVED_GLOBAL && first <= last) readsavedglobals(slot - 1, first, last);
}

void cmd_export_globals(int32_t) {
  const int32_t slot = cmdargs[0];
  const int32_t first = cmdargs[1];
  const int32_t last = cmdargs[2];
  if (!script_slot_in_range(slot)) return;
  if (first >= 0 && last <= SAVE_LAST_SAVED_GLOBAL && first <= last) writesavedglobals(slot - 1, first, last);
}

constexpr ScriptCommandBinding SAVE_COMMANDS[] = {
    {155, "save menu", cmd_save_menu},
    {166, "save in slot", cmd_save_in_slot},
    {167, "last save slot", cmd_last_save_slot},
    {170, "save menu with flag", cmd_save_menu},
    {171, "save slot used", cmd_save_slot_used},
    {172, "import globals", cmd_import_globals},
    {173, "export globals", cmd_export_globals},
    {175, "delete save", cmd_delete_save},
};

}  // namespace

void register_cmd_saves() { register_script_commands(SAVE_COMMANDS); }
