// The interpreter against the Lua 5.4 interpreter on one tight loop:
//   for(global1, 1, N, 1) do (global0 := global0 + global1)
//   for i = 1, N do g = g + i end           (g a global)
// with N = 10^7, each once; prints both times and the ratio. Also the cost of
// starting and ending a cached script.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>

#include "gamedata/lumps.h"
#include "script/interpreter.h"
#include "script/scriptcache.h"
#include "script/scripterr.h"
#include "script/scriptstate.h"
#include "tools/scriptasm/scriptasm.cpp"

namespace {

constexpr int32_t LOOP_COUNT = 10000000;

void quiet_scripterr(std::string_view message) { std::cerr << "script error: " << message << "\n"; }

void prepare_scripts() {
  static bool done = false;
  if (done) return;
  done = true;
  const auto folder = std::filesystem::temp_directory_path() / "talemill_bench_script";
  std::filesystem::create_directories(folder);
  tempfolder = folder;
  workfolder = folder;
  scripterr_display = quiet_scripterr;
  const std::string source = "script 1 (do (for &g1 1 " + std::to_string(LOOP_COUNT) +
                             " 1 (do (:= &g0 (+ g0 g1))))) end\n"
                             "script 2 locals 4 args 2 (do (:= &g2 (+ l0 l1))) end\n";
  const scriptasm::Assembly assembly = scriptasm::assemble(source);
  if (!assembly.ok || !scriptasm::write_script_files(assembly, folder)) {
    std::cerr << "bench_script: cannot assemble: " << assembly.error << "\n";
    std::exit(1);
  }
}

double run_script_loop() {
  prepare_scripts();
  global[0] = 0;
  global[1] = 0;
  start_script_instance(1, nowscript + 1, true, "bench", 0);
  const auto begin = std::chrono::steady_clock::now();
  script_scheduler();
  const auto end = std::chrono::steady_clock::now();
  return std::chrono::duration<double>(end - begin).count();
}

// Lua's own clock around the loop, so start-up is not counted.
double run_lua_loop() {
  const std::string command = "lua5.4 -e 'g = 0; local t = os.clock(); for i = 1, " + std::to_string(LOOP_COUNT) +
                              " do g = g + i end; io.write(os.clock() - t)' 2>/dev/null";
  std::FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return -1;
  char text[64] = {};
  const size_t got = std::fread(text, 1, sizeof text - 1, pipe);
  const int status = pclose(pipe);
  if (status != 0 || got == 0) return -1;
  return std::stod(text);
}

void BM_TightLoop(benchmark::State& state) {
  for (auto _ : state) state.SetIterationTime(run_script_loop());
  state.counters["global0"] = global[0];
}
BENCHMARK(BM_TightLoop)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// Starting a cached script with two arguments, running it and ending it.
void BM_StartEndCachedScript(benchmark::State& state) {
  prepare_scripts();
  for (auto _ : state) {
    start_script_instance(2, nowscript + 1, true, "bench", 0);
    set_script_argument(0, 3);
    set_script_argument(1, 4);
    script_scheduler();
  }
  benchmark::DoNotOptimize(global[2]);
}
BENCHMARK(BM_StartEndCachedScript);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const double ours = run_script_loop();
  const double lua = run_lua_loop();
  std::printf("tight loop N=%d: script %.3f s, lua5.4 %.3f s", LOOP_COUNT, ours, lua);
  if (lua > 0) std::printf(", ratio %.2f\n", ours / lua);
  else std::printf(" (lua5.4 not found; run scripts/deps.sh)\n");
  return 0;
}
