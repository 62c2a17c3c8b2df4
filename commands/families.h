// The script command families: each family's file registers its handlers in
// the command table; start-up installs them all with their hooks.
#pragma once

// The families' registration routines.
void register_cmd_control();
void register_cmd_requests();
void register_cmd_tags();
void register_cmd_party();
void register_cmd_herodata();
void register_cmd_palette();
void register_cmd_map();
void register_cmd_saves();
void register_cmd_globals();
void register_cmd_menus();
void register_cmd_strings();
void register_cmd_input();
void register_cmd_formations();
void register_cmd_sprites();
void register_cmd_slices();
void register_cmd_npc();
void register_cmd_walking();
void register_cmd_suspend();

// Makes the command table's installer register every family, and installs them
// now (once).
void install_command_families();
// Gives the interpreter the NPC references, and the commands and hooks of the
// text-box and saved-game requests (start-up calls it with the other game hooks).
void install_exploration_script_hooks();
