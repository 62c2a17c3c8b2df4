#include "commands/families.h"

#include "commands/cmd_requests.h"
#include "explore/npcuse.h"
#include "explore/textboxplay.h"
#include "menus/saveslots.h"
#include "script/commands.h"
#include "script/scripthooks.h"
#include "state/loopstate.h"
#include "state/savegame.h"

namespace {

void register_every_family() {
  register_cmd_control();
  register_cmd_requests();
  register_cmd_tags();
  register_cmd_party();
  register_cmd_herodata();
  register_cmd_palette();
  register_cmd_map();
  register_cmd_saves();
  register_cmd_globals();
  register_cmd_menus();
  register_cmd_strings();
  register_cmd_input();
  register_cmd_formations();
  register_cmd_sprites();
  register_cmd_slices();
  register_cmd_npc();
  register_cmd_walking();
  register_cmd_suspend();
}

// The command table installs the families on its first use (a dispatch, a name
// the debugger asks for); the program links this folder whole, so the installer
// is in place before main runs.
const bool installer_set = (set_script_command_installer(register_every_family), true);

}  // namespace

void install_command_families() {
  set_script_command_installer(register_every_family);
  install_script_commands();
}

void install_exploration_script_hooks() {
  register_cmd_requests();
  scripthooks.npc_reference = resolve_npc_ref;
  requesthooks.finish_textbox = explore::finishtextbox;
  requesthooks.textbox_number = [] { return activetextbox.up ? activetextbox.id : -1; };
  requesthooks.save_slot_version = saveslotversion;
  requesthooks.load_menu = [] { return save_slot_chooser(SAVESLOTS_LOAD); };
  requesthooks.request_load = [](int32_t slotplus1) { pendingload = slotplus1; };
}
