// The script loader and the step loop on mutated compiled scripts: the input
// is script 1's file; script 2 is a small well-formed script it may call. A
// few scheduler passes run it with a node budget, so a script that loops
// without waiting ends in a script error instead of a timeout.
//
// Each input runs twice from the same starting state, node by node and then
// with the one-go evaluation on, and the two runs must agree: every command
// call (its id, its arguments, every cmdargs value, the value it gave), the
// instances, the value stack, locals and globals after every pass, the script
// errors and the cache's counts. A loop stopped by the node budget may stop at
// another point when it runs in one go, so a run the budget stopped is
// compared only up to where it stopped. A difference that the same input
// repeats, both ways, from the restored state ends the run with both traces.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "commands/families.h"
#include "engine/util.h"
#include "fuzz/fuzz_support.h"
#include "gamedata/gen.h"
#include "gamedata/lumps.h"
#include "menus/menustack.h"
#include "script/commands.h"
#include "script/interpreter.h"
#include "script/scriptcache.h"
#include "script/scripterr.h"
#include "script/scripthooks.h"
#include "script/scriptstate.h"
#include "script/slicehandles.h"
#include "slices/slices.h"
#include "state/inventory.h"
#include "state/loopstate.h"
#include "state/party.h"
#include "state/playstate.h"
#include "state/vehicle.h"

namespace {

constexpr int PASSES = 8;

// What one run did, as words.
struct Trace {
  std::vector<int32_t> words;
  std::vector<std::string> errors;
  bool budgetran = false;  // the node budget ran out, when the words were budgetat long
  size_t budgetat = 0;
  void clear() {
    words.clear();
    errors.clear();
    budgetran = false;
  }
};
Trace* tracing = nullptr;

FUZZ_HARNESS_CODE void put(int32_t w) {
  if (tracing) tracing->words.push_back(w);
}
FUZZ_HARNESS_CODE void put_all(const int32_t* words, size_t n) {
  if (tracing) tracing->words.insert(tracing->words.end(), words, words + n);
}

// Whether a command ran since the state was last restored: only commands
// reach the game's state.
bool commandsran = false;

// The texts of the errors are kept only for the report of a difference.
bool keeperrortexts = false;

FUZZ_HARNESS_CODE void record_scripterr(std::string_view message) {
  if (!tracing) return;
  if (message.find("ran past its node budget") != std::string_view::npos && !tracing->budgetran) {
    tracing->budgetran = true;
    tracing->budgetat = tracing->words.size();
  }
  uint32_t h = 2166136261u;
  for (const char c : message) h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
  put(-1000);
  put(static_cast<int32_t>(h));
  if (keeperrortexts) tracing->errors.emplace_back(message);
}

// Every handler of the command table is called through this one, which
// records the call and the value it gave.
ScriptCommandHandler realhandlers[SCRIPT_COMMAND_COUNT] = {};
FUZZ_HARNESS_CODE void recorded_command(int32_t id) {
  commandsran = true;
  put(-2000);
  put(id);
  put(script_command_argc());
  put_all(cmdargs, CMDARG_COUNT);
  put(cmdresult);
  if (id >= 0 && id < SCRIPT_COMMAND_COUNT && realhandlers[id]) realhandlers[id](id);
  put(cmdresult);
  put(nowscript);
}

// The start count never goes back; a run's starts are counted from here.
int32_t startsbefore = 0;

FUZZ_HARNESS_CODE void record_pass() {
  put(-3000);
  put(nowscript);
  put(cmdresult);
  put(wantimmediate);
  for (int32_t i = 0; i <= nowscript; ++i) {
    const ScriptInstance& inst = runningscripts[i];
    for (int32_t w : {inst.cacheslot, inst.heapbase, inst.state, inst.ptr, inst.retval, inst.argn, inst.depth, inst.id,
                      inst.waitarg, inst.kind, inst.value, inst.argc, inst.locals, inst.args, inst.calledby,
                      inst.stackbase, inst.resumeresult})
      put(w);
  }
  put(scriptstack.used);
  put_all(scriptstack.buffer.data(), static_cast<size_t>(scriptstack.used));
  put_all(global, SCRIPT_GLOBAL_COUNT);
  put_all(scriptheap, SCRIPT_HEAP_SIZE);
  put(cachedscripts);
  put(cachedwords);
  put(scriptstartcount - startsbefore);
  for (const ScriptCacheEntry& entry : scriptcache) {
    if (entry.id == 0) continue;
    for (int32_t w : {entry.id, entry.refcount, entry.totaluse, entry.lastuse - startsbefore}) put(w);
  }
}

// Copies a piece of the game's state into its saved copy, or back.
template <typename T>
FUZZ_HARNESS_CODE void keep(T& live, T& saved, bool restoring) {
  if (restoring) live = saved;
  else saved = live;
}
template <typename T, size_t N>
FUZZ_HARNESS_CODE void keep(T (&live)[N], T (&saved)[N], bool restoring) {
  if (restoring) std::copy(saved, saved + N, live);
  else std::copy(live, live + N, saved);
}

// The state every run starts from: what the commands a script may call read
// and change, taken once when the target starts.
class StartingState {
 public:
  FUZZ_HARNESS_CODE void take() { each(false); }

  FUZZ_HARNESS_CODE void restore() {
    abort_scripts_flush_cache();
    std::fill(std::begin(global), std::end(global), 0);
    std::fill(std::begin(scriptheap), std::end(scriptheap), 0);
    std::fill(std::begin(cmdargs), std::end(cmdargs), 0);
    cmdresult = 0;
    wantimmediate = 0;
    clear_script_requests();
    fuzzsupport::reset_quick_player();
    seed_random(20240601);
    if (!commandsran) return;
    commandsran = false;
    // Menus a script opened stay open until something closes them; left
    // from input to input they would pile up, and every menu command would
    // search them all.
    close_all_menus();
    clear_script_strings();
    free_script_slices();
    each(true);
    // Files the commands wrote (map states, slots) would be read by the
    // next run: only the two scripts stay.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(fuzzsupport::workfolder(), ec)) {
      const std::string name = entry.path().filename().string();
      if (name != "1.ksz" && name != "2.ksz") std::filesystem::remove_all(entry.path(), ec);
    }
  }

 private:
  // The slices scripts made, with the handles naming them, as the player
  // drops them when a game starts anew: kept from input to input, they would
  // pile up, and the two runs of an input would get different handles.
  FUZZ_HARNESS_CODE static void free_script_slices() {
    FreeGameSliceLayers();
    for (int32_t handle = 1; handle <= slice_handle_count(); ++handle) {
      Slice* orphan = slice_from_handle(handle);
      if (orphan) DestroySlice(orphan);
    }
    clear_slice_handle_table();
    BuildGameSliceLayers();
  }

  FUZZ_HARNESS_CODE void each(bool restoring) {
    keep(gen, gen_, restoring);
    keep(gmap, gmap_, restoring);
    keep(tags, tags_, restoring);
    keep(herotags, herotags_, restoring);
    keep(itemtags, itemtags_, restoring);
    keep(inventory, inventory_, restoring);
    keep(heroes, heroes_, restoring);
    keep(names, names_, restoring);
    keep(stats, stats_, restoring);
    keep(eqstuff, eqstuff_, restoring);
    keep(bmenu, bmenu_, restoring);
    keep(spell, spell_, restoring);
    keep(lmp, lmp_, restoring);
    keep(exlev, exlev_, restoring);
    keep(hbits, hbits_, restoring);
    keep(hmask, hmask_, restoring);
    keep(newspellbits, newspellbits_, restoring);
    keep(partypalettes, partypalettes_, restoring);
    keep(playstate, playstate_, restoring);
    keep(npcdefs, npcdefs_, restoring);
    keep(npcl, npcl_, restoring);
    keep(trailx, trailx_, restoring);
    keep(traily, traily_, restoring);
    keep(trailz, trailz_, restoring);
    keep(traildir, traildir_, restoring);
    keep(partymovex, partymovex_, restoring);
    keep(partymovey, partymovey_, restoring);
    keep(partyspeed, partyspeed_, restoring);
    keep(partyframe, partyframe_, restoring);
    keep(camerax, camerax_, restoring);
    keep(cameray, cameray_, restoring);
    keep(partymoney, partymoney_, restoring);
    keep(scripttextcolor, scripttextcolor_, restoring);
    keep(veh, veh_, restoring);
    keep(scripttimers, timers_, restoring);
    keep(fadepending, fadepending_, restoring);
    keep(leavegame, leavegame_, restoring);
    keep(gameoverflag, gameoverflag_, restoring);
    keep(lastbattleformation, lastbattleformation_, restoring);
    keep(pendingload, pendingload_, restoring);
    keep(currentsong, currentsong_, restoring);
  }

  int32_t gen_[GEN_WORDS];
  std::vector<int32_t> gmap_;
  decltype(tags) tags_;
  decltype(herotags) herotags_;
  decltype(itemtags) itemtags_;
  InventoryTable inventory_;
  decltype(heroes) heroes_;
  decltype(names) names_;
  PartyStats stats_;
  decltype(eqstuff) eqstuff_;
  decltype(bmenu) bmenu_;
  decltype(spell) spell_;
  decltype(lmp) lmp_;
  decltype(exlev) exlev_;
  decltype(hbits) hbits_;
  decltype(hmask) hmask_;
  decltype(newspellbits) newspellbits_;
  decltype(partypalettes) partypalettes_;
  PlayState playstate_;
  decltype(npcdefs) npcdefs_;
  decltype(npcl) npcl_;
  decltype(trailx) trailx_, traily_, trailz_, traildir_;
  decltype(partymovex) partymovex_, partymovey_, partyspeed_, partyframe_;
  int32_t camerax_, cameray_, partymoney_, scripttextcolor_;
  VehicleState veh_;
  ScriptTimer timers_[SCRIPT_TIMER_COUNT];
  int32_t fadepending_, leavegame_, gameoverflag_, lastbattleformation_, pendingload_, currentsong_;
};
StartingState* startingstate = nullptr;

void prepare() {
  static bool done = false;
  if (done) return;
  done = true;
  // Commands that open a screen wait for the player, who answers at once.
  fuzzsupport::use_quick_player();
  tempfolder = fuzzsupport::workfolder();
  workfolder = fuzzsupport::workfolder();
  scripterr_display = record_scripterr;
  // 1000 nodes a pass: a loop of a hundred rounds still runs, and one that
  // never waits ends at the budget soon. Such loops are a large part of a
  // grown corpus, and each input runs twice, so the budget is much of the
  // target's speed; twice this reaches no more edges.
  script_node_budget = 1000;
  install_command_families();
  for (int32_t id = 0; id < SCRIPT_COMMAND_COUNT; ++id)
    realhandlers[id] = replace_script_command_handler(id, recorded_command);
  gen[GEN_LAST_FORMATION] = 3;
  gen[GEN_LAST_MAP] = 3;
  // The map header has its size from the start, as in the player.
  size_map_header();
  // The game's slice layers, which script slices go under.
  BuildGameSliceLayers();
  startingstate = new StartingState;
  startingstate->take();
  // Script 2: header of 12 bytes, two locals, one argument, 32-bit words;
  // exitreturn(l0 + 1).
  const int32_t words[] = {
      2, 14, 1, 4,     // 0: exitreturn, one argument at 4
      5, 6, 2, 9, 12,  // 4: add, arguments at 9 and 12
      4, 0, 0,         // 9: local 0
      1, 1, 0,         // 12: number 1
  };
  uint8_t called[12 + sizeof words] = {12, 0, 2, 0, 1, 0, 1, 0, 0, 0, 0, 0};
  for (size_t i = 0; i < sizeof words / sizeof words[0]; ++i)
    for (int b = 0; b < 4; ++b) called[12 + 4 * i + b] = static_cast<uint8_t>((words[i] >> (8 * b)) & 0xFF);
  fuzzsupport::write_input("2.ksz", called, sizeof called);
}

// Whether the state is as restored, with nothing run since.
bool restored = false;

// Runs the input one way; false when script 1 could not even start (then
// nothing the evaluation does came into it).
FUZZ_HARNESS_CODE bool run_once(bool fast, Trace& trace) {
  trace.clear();
  if (!restored) startingstate->restore();
  restored = false;
  script_fast_paths = fast;
  tracing = &trace;
  startsbefore = scriptstartcount;
  const bool started = start_script_instance(1, 0, true, "fuzz", 0) == START_STARTED;
  if (started) {
    set_script_argument(0, 5);
    for (int pass = 0; pass < PASSES && nowscript >= 0; ++pass) {
      script_scheduler();
      record_pass();
    }
  }
  put(-4000);
  put_all(global, SCRIPT_GLOBAL_COUNT);
  put(partymoney);
  tracing = nullptr;
  return started;
}

// Both runs did the same. A run stopped by the budget did the same as the
// other up to that point (the other may have stopped sooner, or gone on).
FUZZ_HARNESS_CODE bool same_runs(const Trace& one, const Trace& other) {
  if (!one.budgetran && !other.budgetran) return one.words == other.words;
  const bool onefirst = one.budgetran && (!other.budgetran || one.budgetat <= other.budgetat);
  const Trace& first = onefirst ? one : other;
  const Trace& second = onefirst ? other : one;
  const auto n = static_cast<ptrdiff_t>(first.budgetat);
  return second.words.size() >= first.budgetat &&
         std::equal(first.words.begin(), first.words.begin() + n, second.words.begin());
}

// The first word where the two runs part, with the words around it (marks:
// -1000 an error, -2000 a command call, -3000 the end of a pass, -4000 the
// end of the run), and the errors of each.
void print_difference(const Trace& slow, const Trace& fast) {
  size_t at = 0;
  while (at < slow.words.size() && at < fast.words.size() && slow.words[at] == fast.words[at]) ++at;
  std::fprintf(stderr, "the runs part at word %zu of %zu / %zu\n", at, slow.words.size(), fast.words.size());
  for (const auto& [title, trace] : {std::pair{"node by node", &slow}, std::pair{"in one go", &fast}}) {
    std::fprintf(stderr, "%s:", title);
    for (size_t i = at > 40 ? at - 40 : 0; i < trace->words.size() && i < at + 40; ++i)
      std::fprintf(stderr, " %d", trace->words[i]);
    std::fprintf(stderr, "\n");
    if (trace->budgetran) std::fprintf(stderr, "  the budget ran out at word %zu\n", trace->budgetat);
    for (const std::string& e : trace->errors) std::fprintf(stderr, "  error: %s\n", e.c_str());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  prepare();
  fuzzsupport::write_input("1.ksz", data, size);
  static Trace slow, fast, slow2, fast2;
  if (run_once(false, slow)) {
    run_once(true, fast);
    if (!same_runs(slow, fast)) {
      // State outside what is restored can make a run differ from the one
      // before it; only a difference that repeats is the evaluation's.
      keeperrortexts = true;
      run_once(false, slow2);
      run_once(true, fast2);
      keeperrortexts = false;
      if (same_runs(slow, slow2) && same_runs(fast, fast2)) {
        std::fprintf(stderr, "fuzz_script: the one-go evaluation differs from node by node\n");
        print_difference(slow2, fast2);
        std::abort();
      }
    }
  }
  // Nothing of the input outlives it: what is left would be counted as a
  // leak, and the input run again to look for one.
  startingstate->restore();
  restored = true;
  for (Trace* trace : {&slow, &fast, &slow2, &fast2}) trace->clear();
  return 0;
}
