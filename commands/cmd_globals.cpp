// Globals by a computed index, the saved words of the general data, the death
// script and the random seed.
#include <algorithm>
#include <array>
#include <string>

#include "engine/util.h"
#include "gamedata/gen.h"
#include "script/commands.h"
#include "script/scripterr.h"
#include "script/scriptstate.h"

namespace {

// Script commands for state reached by number: the script globals, the general data words, the
// death script and the random seed. Indexes are checked before any array access. A bad global
// index is reported through scripterr, whereas a bad general data index is ignored silently, and
// neither changes cmdresult.
bool global_in_range(int32_t index) { return index >= 0 && index <= SCRIPT_LAST_GLOBAL; }
// Scripts reach only the general-data words that saved games keep.
bool saved_gen_word(int32_t index) { return index >= 0 && index < GEN_SAVED_WORDS; }

void cmd_read_global(int32_t) {
  const int32_t index = cmdargs[0];
  if (!global_in_range(index)) {
    scripterr("readglobal: Cannot read global " + std::to_string(index) + ". Out of range");
    return;
  }
  cmdresult = global[index];
}

void cmd_write_global(int32_t) {
  const int32_t index = cmdargs[0];
  if (!global_in_range(index)) {
    scripterr("writeglobal: Cannot write global " + std::to_string(index) + ". Out of range");
    return;
  }
  global[index] = cmdargs[1];
}

void cmd_read_general(int32_t) {
  if (saved_gen_word(cmdargs[0])) cmdresult = gen[cmdargs[0]];
}

void cmd_write_general(int32_t) {
  if (saved_gen_word(cmdargs[0])) gen[cmdargs[0]] = cmdargs[1];
}

// Negative ids are stored as 0.
void cmd_set_death_script(int32_t) { gen[GEN_DEATH_SCRIPT] = std::max(cmdargs[0], 0); }

void cmd_seed_random(int32_t) {
  // A seed other than 0 is used as given, with negative values taken as unsigned, so -1 becomes
  // 4294967295. Seed 0 asks for a seed from the clock instead.
  if (cmdargs[0] != 0)
    seed_random(static_cast<uint32_t>(cmdargs[0]));
  else
    seed_random_from_clock();
}

constexpr ScriptCommandBinding GLOBAL_COMMANDS[] = {
    {74, "set death script", cmd_set_death_script},
    {108, "seed random", cmd_seed_random},
    {114, "read global", cmd_read_global},
    {115, "write global", cmd_write_global},
    {147, "read general", cmd_read_general},
    {148, "write general", cmd_write_general},
};

}  // namespace

void register_cmd_globals() { register_script_commands(GLOBAL_COMMANDS); }
