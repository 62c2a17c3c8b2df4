// The command table and the dispatcher.
#include "script/commands.h"

#include <array>
#include <string>

#include "engine/debuglog.h"
#include "script/scriptstate.h"

namespace {

// Keeps one static table of script commands indexed by id and runs the current node's command
// through it. The id ranges below give entries their group when the table is first built;
// registration then fills in names and handlers and refuses ids whose group is still
// CMDGROUP_NONE. An installer has to be set before a table query, a name lookup or a dispatch can
// fill in the families' handlers. Dispatch clears cmdresult, reads the id from the running
// instance and calls the entry's handler, if it has one.
struct IdRange {
  int16_t first, last;
};

// Which ids each group handles.
constexpr IdRange INLINE_IDS[] = {
    {11, 11},   {15, 16},   {23, 24},   {32, 35},   {37, 37},   {55, 56},   {61, 61},   {63, 63},
    {73, 73},   {77, 80},   {86, 86},   {97, 100},  {144, 144}, {151, 151}, {153, 153}, {155, 155},
    {166, 167}, {169, 170}, {174, 174}, {210, 210}, {234, 234}, {245, 248}, {253, 255}, {258, 259},
    {267, 267}, {274, 306}, {320, 320}};
constexpr IdRange NPC_IDS[] = {{26, 26},   {39, 39},   {45, 46},   {52, 52},   {54, 54},   {88, 88},
                               {101, 101}, {117, 117}, {120, 126}, {165, 165}, {177, 177}, {182, 182},
                               {192, 194}};
constexpr IdRange MAIN_IDS[] = {
    {0, 10},    {12, 13},   {17, 22},   {25, 25},   {27, 31},   {38, 38},   {40, 44},   {47, 51},
    {53, 53},   {57, 60},   {62, 62},   {65, 65},   {70, 72},   {74, 76},   {81, 82},   {84, 85},
    {87, 87},   {90, 96},   {102, 109}, {114, 116}, {118, 119}, {127, 134}, {145, 146}, {168, 168},
    {171, 173}, {175, 176}, {180, 181}, {187, 191}, {195, 209}, {211, 233}, {235, 244}, {249, 252},
    {256, 257}, {260, 266}, {268, 268}, {273, 273}, {307, 319}, {321, 414}};
constexpr IdRange POSITION_IDS[] = {{135, 143}, {147, 148}, {159, 164}, {178, 179}};
constexpr IdRange HERO_IDS[] = {{64, 64},   {66, 69},   {83, 83},   {89, 89},   {110, 113}, {150, 150},
                                {152, 152}, {154, 154}, {157, 158}, {183, 186}, {269, 272}};

// Both ends of a range count, so {77, 80} marks 77, 78, 79 and 80. Ids are not checked against the
// table size here, so the lists must stay within 0..414.
template <size_t N>
void assign_group(std::array<ScriptCommand, SCRIPT_COMMAND_COUNT>& table, const IdRange (&ranges)[N],
                  CommandGroup group) {
  for (const IdRange& range : ranges)
    for (int32_t id = range.first; id <= range.last; ++id) table[static_cast<size_t>(id)].group = group;
}

// Built on the first call, so it is ready whenever the first registration comes. Callers get a
// reference because registration edits the entries in place.
std::array<ScriptCommand, SCRIPT_COMMAND_COUNT>& command_table() {
  static std::array<ScriptCommand, SCRIPT_COMMAND_COUNT> table = [] {
    std::array<ScriptCommand, SCRIPT_COMMAND_COUNT> t{};
    assign_group(t, INLINE_IDS, CMDGROUP_INLINE);
    assign_group(t, NPC_IDS, CMDGROUP_NPC);
    assign_group(t, MAIN_IDS, CMDGROUP_MAIN);
    assign_group(t, POSITION_IDS, CMDGROUP_POSITION);
    assign_group(t, HERO_IDS, CMDGROUP_HERO);
    return t;
  }();
  return table;
}

// "cmd0".."cmd414" and a spare for ids outside the table, made once.
const std::string& fallback_name(int32_t id) {
  static std::array<std::string, SCRIPT_COMMAND_COUNT> names = [] {
    std::array<std::string, SCRIPT_COMMAND_COUNT> n;
    for (int32_t i = 0; i < SCRIPT_COMMAND_COUNT; ++i) n[static_cast<size_t>(i)] = "cmd" + std::to_string(i);
    return n;
  }();
  // The next outside id on the same thread overwrites this text, so a view of such a name must be
  // used or copied before then.
  static thread_local std::string outside;
  if (id >= 0 && id < SCRIPT_COMMAND_COUNT) return names[static_cast<size_t>(id)];
  outside = "cmd" + std::to_string(id);
  return outside;
}

bool commands_installed = false;
void (*commandinstaller)() = nullptr;

}  // namespace

std::span<const ScriptCommand> script_command_table() {
  install_script_commands();
  return command_table();
}

std::string_view script_command_name(int32_t id) {
  install_script_commands();
  if (id >= 0 && id < SCRIPT_COMMAND_COUNT) {
    const char* name = command_table()[static_cast<size_t>(id)].name;
    // The default name is an empty string, not null, so both have to be tested before the "cmd"
    // name takes over.
    if (name && *name) return name;
  }
  return fallback_name(id);
}

// Does not run the installer, because groups come from the id ranges and not from registration.
CommandGroup script_command_group(int32_t id) {
  if (id < 0 || id >= SCRIPT_COMMAND_COUNT) return CMDGROUP_NONE;
  return command_table()[static_cast<size_t>(id)].group;
}

bool register_script_command(int32_t id, const char* name, ScriptCommandHandler handler) {
  // The range test must stand first, since the id is used as an index right after it.
  if (id < 0 || id >= SCRIPT_COMMAND_COUNT || command_table()[static_cast<size_t>(id)].group == CMDGROUP_NONE) {
    debuglogline("register_script_command: command " + std::to_string(id) + " has no dispatch group");
    return false;
  }
  ScriptCommand& entry = command_table()[static_cast<size_t>(id)];
  // Giving an id the handler it already has is accepted and may still change its name.
  if (entry.handler && entry.handler != handler) {
    debuglogline("register_script_command: command " + std::to_string(id) + " already has a handler");
    return false;
  }
  entry.handler = handler;
  // Only the pointer is kept, so the text must live as long as the table is read. Null leaves the
  // earlier name in place.
  if (name) entry.name = name;
  return true;
}

// Unlike registration this overwrites an existing handler, and it leaves the name alone. A null
// result can also mean that the id simply had no handler.
ScriptCommandHandler replace_script_command_handler(int32_t id, ScriptCommandHandler handler) {
  if (id < 0 || id >= SCRIPT_COMMAND_COUNT || command_table()[static_cast<size_t>(id)].group == CMDGROUP_NONE)
    return nullptr;
  ScriptCommand& entry = command_table()[static_cast<size_t>(id)];
  ScriptCommandHandler previous = entry.handler;
  entry.handler = handler;
  return previous;
}

void register_script_commands(std::span<const ScriptCommandBinding> bindings) {
  // A refused binding does not stop the ones after it.
  for (const ScriptCommandBinding& binding : bindings) register_script_command(binding.id, binding.name, binding.handler);
}

void set_script_command_installer(void (*installer)()) { commandinstaller = installer; }

void install_script_commands() {
  if (commands_installed || !commandinstaller) return;
  // Set before the call, so an installer that reads the table does not start itself again. While
  // no installer is set the flag stays false and a later call can still install.
  commands_installed = true;
  commandinstaller();
}

int32_t script_command_argc() { return nowscript >= 0 ? runningscripts[nowscript].argc : 0; }

void dispatch_script_command() {
  // Cleared before the early returns, so a missing script or an id without a handler also yields
  // 0.
  cmdresult = 0;
  if (!commands_installed) install_script_commands();
  if (nowscript < 0) return;
  const int32_t id = runningscripts[nowscript].value;
  if (id < 0 || id >= SCRIPT_COMMAND_COUNT) return;
  // Every id stands in one group only, so the one handler of the table is the
  // one that acts; ids without a handler do nothing.
  const ScriptCommandHandler handler = command_table()[static_cast<size_t>(id)].handler;
  if (handler) handler(id);
}
