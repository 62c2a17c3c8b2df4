// Command dispatch: one table of every command id (0..414) with its name, its
// dispatch group and its handler. The dispatcher, the debugger's names and the
// source printer all read it. Each command family lives in its own file
// (commands/cmd_<family>.cpp) and fills in its handlers with
// register_script_command from its register_cmd_<family>() routine, which
// the families' installer (commands/families.h) calls.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

constexpr int32_t SCRIPT_COMMAND_COUNT = 415;  // ids 0..414

// Which handler group an id belongs to.
enum CommandGroup : uint8_t {
  CMDGROUP_NONE = 0,      // ids 14, 36, 149, 156: no handler
  CMDGROUP_INLINE = 1,    // handled inside dispatch_script_command
  CMDGROUP_NPC = 2,
  CMDGROUP_MAIN = 3,
  CMDGROUP_POSITION = 4,
  CMDGROUP_HERO = 5,
};

// A handler reads cmdargs (and the running instance's argc for optional
// trailing arguments) and leaves its value in cmdresult.
using ScriptCommandHandler = void (*)(int32_t id);

struct ScriptCommand {
  const char* name = "";
  CommandGroup group = CMDGROUP_NONE;
  ScriptCommandHandler handler = nullptr;
};

// The table, with every handler the families registered.
std::span<const ScriptCommand> script_command_table();
// The name of a command id; "cmd" + id for ids outside the table.
std::string_view script_command_name(int32_t id);
CommandGroup script_command_group(int32_t id);

// Gives id its name and handler; refused (logged) for ids without a group or
// with a handler already. The name is the text the command's messages use.
bool register_script_command(int32_t id, const char* name, ScriptCommandHandler handler);
struct ScriptCommandBinding {
  int32_t id;
  const char* name;
  ScriptCommandHandler handler;
};
void register_script_commands(std::span<const ScriptCommandBinding> bindings);
// Puts another handler (or none) in place of an id's handler and gives back the
// one it had; for ids without a group nothing changes and null comes back.
ScriptCommandHandler replace_script_command_handler(int32_t id, ScriptCommandHandler handler);
// Registers every family once (done on the first dispatch, and by start-up),
// through the installer the command families' folder sets; without one the
// table keeps no handlers.
void set_script_command_installer(void (*installer)());
void install_script_commands();

// Runs the command of the current node with the arguments in cmdargs: sets
// cmdresult (0 unless the handler sets it). Called only by the step loop.
void dispatch_script_command();
// The argument count of the command being executed (for optional arguments).
int32_t script_command_argc();

