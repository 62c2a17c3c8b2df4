// Requests of scripts that reach the text box on screen and the saved games.
#include "commands/cmd_requests.h"

#include <array>

#include "gamedata/palettes.h"
#include "script/commands.h"
#include "script/interpreter.h"
#include "script/scripthooks.h"
#include "script/scriptstate.h"

// Each hook starts null, so the commands below test a hook before calling it and do nothing
// through one that is unset.
RequestHooks requesthooks;

namespace {

constexpr int32_t SAVE_SLOT_USED = 3;
constexpr int32_t LAST_LOADABLE_SLOT = 32;

// An unset hook gives -1, the same answer as no box on screen.
int32_t boxonscreen() { return requesthooks.textbox_number ? requesthooks.textbox_number() : -1; }

void cmd_advance_textbox(int32_t) {
  // With no box up there are no after-effects to run.
  if (boxonscreen() >= 0 && requesthooks.finish_textbox) requesthooks.finish_textbox();
}

void cmd_load_from_slot(int32_t) {
  const int32_t slot = cmdargs[0];
  // Scripts count slots from 1 but save_slot_version counts from 0, so script slot 5 is looked up
  // as 4; request_load takes the 5 unchanged.
  if (slot < 1 || slot > LAST_LOADABLE_SLOT || !requesthooks.save_slot_version) return;
  if (requesthooks.save_slot_version(slot - 1) != SAVE_SLOT_USED) return;
  if (requesthooks.request_load) requesthooks.request_load(slot);
  script_start_waiting(0);
}

void cmd_load_menu(int32_t) {
  const int32_t loadnow = cmdargs[0];
  // Adding 1 turns the chooser's 0..3 into 1..4, nothing chosen into 0 and Exit into -1. The
  // script gets this value even when loadnow is 0 and nothing is acted on.
  const int32_t answer = requesthooks.load_menu ? requesthooks.load_menu() + 1 : 0;
  cmdresult = answer;
  if (loadnow == 0) return;
  if (answer == -1) {
    if (scripthooks.leave_game) scripthooks.leave_game(2);
    script_start_waiting(0);
    fade_out_to(0, 0, 0);
  } else if (answer >= 1) {
    if (requesthooks.request_load) requesthooks.request_load(answer);
    script_start_waiting(0);
  }
}

void cmd_current_textbox(int32_t) { cmdresult = boxonscreen(); }

constexpr std::array<ScriptCommandBinding, 4> REQUEST_COMMANDS = {{
    {86, "advance text box", cmd_advance_textbox},
    {174, "load from slot", cmd_load_from_slot},
    {234, "load menu", cmd_load_menu},
    {320, "current textbox", cmd_current_textbox},
}};

}  // namespace

void register_cmd_requests() { register_script_commands(REQUEST_COMMANDS); }
