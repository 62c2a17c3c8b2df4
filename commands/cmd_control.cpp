// Requests, waits and script control: the commands that decide when a script
// runs.
#include <array>

#include "engine/input.h"

#include "gamedata/gen.h"
#include "script/commands.h"
#include "script/interpreter.h"
#include "script/scripterr.h"
#include "script/scripthooks.h"
#include "script/scriptstate.h"

namespace {

// Script commands that hold the running script back or ask the game for something. A request
// stores a value in a pending variable or calls a hook in scripthooks, and many requests then put
// the script into a wait. Door, formation and NPC numbers are stored plus one, so number 0 becomes
// 1. The table near the end ties command numbers to these functions, and register_cmd_control
// hands it to the script system.
void cmd_noop(int32_t) { scripterr("encountered clean noop"); }

void cmd_wait(int32_t) {
  // A count below 1 starts no wait.
  if (cmdargs[0] >= 1) script_start_waiting(cmdargs[0]);
}

void cmd_wait_always(int32_t) { script_start_waiting(cmdargs[0]); }

// Scan codes 0..127 and -1 (the window-close request) are entries of the key
// table; a code outside them could never be pressed, so the script goes on at once.
void cmd_wait_for_scancode(int32_t) {
  if (cmdargs[0] >= -1 && cmdargs[0] <= 127) script_start_waiting(cmdargs[0]);
}

void cmd_wait_for_hero(int32_t) {
  if (cmdargs[0] >= 0 && cmdargs[0] <= 3) script_start_waiting(cmdargs[0]);
}

void cmd_wait_for_npc(int32_t) {
  if (cmdargs[0] >= -300 && cmdargs[0] <= 99) script_start_waiting(cmdargs[0]);
}

void cmd_wait_for_textbox(int32_t) {
  if (!genbit(GEN_SUSPEND, SUSPEND_TEXTBOX_ADVANCE)) script_start_waiting(cmdargs[0]);
}

void cmd_show_textbox(int32_t) {
  if (cmdargs[0] > 0) pendingbox = cmdargs[0];
}

void cmd_use_door(int32_t) {
  // The sum is unsigned because adding one to 2147483647 would overflow a signed value.
  pendingdoor = static_cast<int32_t>(static_cast<uint32_t>(cmdargs[0]) + 1u);
  script_start_waiting(0);
}

void cmd_fight_formation(int32_t) {
  const int32_t formation = cmdargs[0];
  if (formation < 0 || formation > gen[GEN_LAST_FORMATION]) {
    cmdresult = -1;
    return;
  }
  pendingbattle = formation + 1;
  script_start_waiting(0);
}

void cmd_use_npc(int32_t) {
  // Without the hook the result is -1, which ends the command with no request and no wait.
  const int32_t npc = scripthooks.npc_reference ? scripthooks.npc_reference(cmdargs[0], 0) : -1;
  if (npc < 0) return;
  pendingnpcuse = npc + 1;
  script_start_waiting(0);
}

void cmd_teleport(int32_t) {
  const int32_t map = cmdargs[0];
  if (map < 0 || map > gen[GEN_LAST_MAP]) return;
  if (scripthooks.teleport) scripthooks.teleport(map, cmdargs[1], cmdargs[2]);
  pendingmapload = 1;
  script_start_waiting(0);
}

void cmd_game_over(int32_t) {
  if (scripthooks.leave_game) scripthooks.leave_game(1);
  script_start_waiting(cmdargs[0]);
}

void cmd_run_script_by_id(int32_t) {
  // Taken before the start, since nowscript may name the new instance afterwards.
  const int32_t caller = nowscript;
  const int32_t argc = script_command_argc();
  const int32_t started = start_script_instance(cmdargs[0], caller + 1, false, "indirect", 1);
  if (started != START_STARTED) {
    cmdresult = -1;
    return;
  }
  runningscripts[caller].calledby = 176;
  // cmdargs[0] was the script id, so the others move down by one: with argc 3, cmdargs[1] and
  // cmdargs[2] become arguments 0 and 1.
  for (int32_t j = 1; j < argc && j < CMDARG_COUNT; ++j) set_script_argument(j - 1, cmdargs[j]);
}

constexpr std::array<ScriptCommandBinding, 16> CONTROL_COMMANDS = {{
    {0, "noop", cmd_noop},
    {1, "wait", cmd_wait},
    {2, "wait for all", cmd_wait_always},
    {3, "wait for hero", cmd_wait_for_hero},
    {4, "wait for NPC", cmd_wait_for_npc},
    {9, "wait for key", cmd_wait_always},
    {11, "show text box", cmd_show_textbox},
    {15, "use door", cmd_use_door},
    {16, "fight formation", cmd_fight_formation},
    {35, "use NPC", cmd_use_npc},
    {42, "wait for camera", cmd_wait_always},
    {59, "wait for text box", cmd_wait_for_textbox},
    {61, "teleport to map", cmd_teleport},
    {73, "game over", cmd_game_over},
    {176, "run script by id", cmd_run_script_by_id},
    {244, "wait for scancode", cmd_wait_for_scancode},
}};

}  // namespace

void start_onkey_script(int32_t id) {
  bool keydown = false;
  for (int32_t control = 0; control <= 5 && !keydown; ++control) keydown = controls[control] != 0;
  for (int32_t code = 1; code <= 127 && !keydown; ++code) keydown = keystate(code) != 0;
  // 9 is the command number of "wait for key". While the current script waits for a key, the
  // on-key script is not started on top of it.
  if (nowscript >= 0 && runningscripts[nowscript].state == SS_WAIT && runningscripts[nowscript].value == 9) return;
  if (keydown) start_script_instance(id, nowscript + 1, true, "on-key", 1);
}

void register_cmd_control() { register_script_commands(CONTROL_COMMANDS); }
