// Writing a save slot (the whole file replaced through a temporary file beside
// it) and reading it back, against writing and reading the same file's bytes
// with plain stream I/O. Prints both and their ratio.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>

#include "engine/debuglog.h"
#include "gamedata/gen.h"
#include "gamedata/lumps.h"
#include "script/scriptstate.h"
#include "state/inventory.h"
#include "state/party.h"
#include "state/playstate.h"
#include "state/savegame.h"

namespace fs = std::filesystem;

namespace {

// Builds the fixture once: the static local runs the lambda on the first call, and later calls
// only return the same path. The call also points the engine's global paths at this folder and
// fills the state to be saved, so it must come before any use of savepath. The process id in the
// name keeps simultaneous runs apart, and remove_all clears leftovers from an earlier process with
// the same id.
fs::path bench_folder() {
  static const fs::path folder = [] {
    fs::path made = fs::temp_directory_path() / ("talemill-bench-save-" + std::to_string(::getpid()));
    fs::remove_all(made);
    fs::create_directories(made);
    workfolder = made;
    tempfolder = made;
    lumpprefix = (made / "game").string();
    savepath = made / "game.sav";
    set_debuglog_path((made / "g_debug.txt").string());
    gen[GEN_LAST_ITEM] = 10;
    write_general_data_lump(game_lump("gen"));
    // A full file of 33 slots, and a party, inventory and globals worth saving.
    std::ofstream(savepath, std::ios::binary).write(std::string(33 * SAVE_SLOT_BYTES, '\0').data(), 33 * SAVE_SLOT_BYTES);
    for (int32_t s = 0; s < PARTY_SLOTS; ++s) {
      heroes[s] = s % 5;
      names[s] = "Hero" + std::to_string(s);
      exlev[s][0] = s * 1000;
    }
    // Fills every third slot and leaves the others as they are; slot 12, for example, gets item 2
    // with a count of 13.
    for (int32_t i = 0; i < INVENTORY_SLOTS; i += 3) inventory[i] = {-1, i % 10, 1 + i % 99, ""};
    // Gives a mix of signs: global 12 is -4972 and global 13 is 2947.
    for (int32_t g = 0; g < SCRIPT_GLOBAL_COUNT; ++g) global[g] = g * 7919 - 100000;
    return made;
  }();
  return folder;
}

void BM_SaveSlotWriteRead(benchmark::State& state) {
  // Called outside the loop so that the setup is not timed.
  bench_folder();
  for (auto _ : state) {
    benchmark::DoNotOptimize(writesaveslot(2, stats));
    benchmark::DoNotOptimize(readsaveslot(2, stats));
  }
}
BENCHMARK(BM_SaveSlotWriteRead)->Unit(benchmark::kMicrosecond);

void BM_PlainStreamWriteRead(benchmark::State& state) {
  // The bench_folder call must come before the read below, because it sets savepath.
  const fs::path file = bench_folder() / "plain.sav";
  std::string bytes;
  {
    std::ifstream in(savepath, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  for (auto _ : state) {
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the next line opens it for reading.
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    std::ifstream in(file, std::ios::binary);
    std::string back(bytes.size(), '\0');
    in.read(back.data(), static_cast<std::streamsize>(back.size()));
    benchmark::DoNotOptimize(back.data());
  }
}
BENCHMARK(BM_PlainStreamWriteRead)->Unit(benchmark::kMicrosecond);

// Keeps each run's time per iteration for the ratio printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> times;
  void ReportRuns(const std::vector<Run>& runs) override {
    // The time is in the benchmark's own unit, microseconds for both, which the printed summary
    // relies on. A later run with the same name replaces the earlier one.
    for (const Run& run : runs) times[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // A benchmark left out by a filter has no entry, so the lookup yields 0 and the summary is
  // skipped.
  const double save = reporter.times["BM_SaveSlotWriteRead"];
  const double plain = reporter.times["BM_PlainStreamWriteRead"];
  if (save > 0 && plain > 0) {
    std::cout << "save slot write+read: " << save << " us, plain stream write+read: " << plain
              << " us, ratio " << save / plain << " (target at most 3)\n";
  }
  std::error_code ec;
  fs::remove_all(bench_folder(), ec);
  benchmark::Shutdown();
  return 0;
}
