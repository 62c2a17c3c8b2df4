// The script loader and the step loop on mutated compiled scripts: the input
// is script 1's file; script 2 is a small well-formed script it may call. A
// few scheduler passes run it with a node budget, so a script that loops
// without waiting ends in a script error instead of a timeout.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "gamedata/gen.h"
#include "gamedata/lumps.h"
#include "script/interpreter.h"
#include "script/scriptcache.h"
#include "script/scripterr.h"
#include "script/scripthooks.h"
#include "script/scriptstate.h"

namespace {

void ignore_scripterr(std::string_view) {}

void prepare() {
  static bool done = false;
  if (done) return;
  done = true;
  // Commands that open a screen wait for the player, who answers at once.
  fuzzsupport::use_quick_player();
  tempfolder = fuzzsupport::workfolder();
  workfolder = fuzzsupport::workfolder();
  scripterr_display = ignore_scripterr;
  // 2000 nodes a pass: a loop of some hundred rounds still runs, and one
  // that never waits ends at the budget soon, which keeps the target fast.
  script_node_budget = 2000;
  // Script 2: header of 12 bytes, two locals, one argument, 32-bit words;
  // exitreturn(l0 + 1).
  const int32_t words[] = {
      2, 14, 1, 4,     // exitreturn, one argument at 4
      5, 6, 2, 7, 10,  // add, arguments at 7 and 10
      4, 0, 0,         // local 0
      1, 1, 0,         // number 1
  };
  uint8_t called[12 + sizeof words] = {12, 0, 2, 0, 1, 0, 1, 0, 0, 0, 0, 0};
  for (size_t i = 0; i < sizeof words / sizeof words[0]; ++i)
    for (int b = 0; b < 4; ++b) called[12 + 4 * i + b] = static_cast<uint8_t>((words[i] >> (8 * b)) & 0xFF);
  fuzzsupport::write_input("2.ksz", called, sizeof called);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  prepare();
  abort_scripts_flush_cache();
  for (int32_t& g : global) g = 0;
  gen[GEN_LAST_FORMATION] = 3;
  gen[GEN_LAST_MAP] = 3;
  fuzzsupport::write_input("1.ksz", data, size);
  if (start_script_instance(1, 0, true, "fuzz", 0) == START_STARTED) {
    set_script_argument(0, 5);
    for (int pass = 0; pass < 8 && nowscript >= 0; ++pass) script_scheduler();
  }
  abort_scripts_flush_cache();
  return 0;
}
