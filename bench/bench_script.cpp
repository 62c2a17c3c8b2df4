// The interpreter against the Lua 5.4 interpreter on the same programs, in
// the same run: a for loop over globals, a while loop over globals, a loop
// over locals, 10^6 calls of a two-argument script (one that keeps its sum in
// a global, and ones that hand it back with exitreturn and with return),
// recursive fib(25) written with return and with exitreturn, a loop with
// nested if/else and mod, mul and xor, a while loop with continue and break,
// a switch over four cases in a for loop, and a loop that calls two commands
// of the command table (get money, then party money). Both sides are timed by the
// processor time of the program alone (Lua's os.clock around its loop, our
// std::clock around the scheduler pass), in alternating rounds; the summary
// gives min and median of each and the ratio (the goal is at most 1.0), and
// checks that both computed the same result (modulo 2^32: scripts wrap at 32
// bits, Lua at 64). Also the cost of starting and ending a cached script.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "commands/families.h"
#include "gamedata/lumps.h"
#include "script/interpreter.h"
#include "script/scriptcache.h"
#include "script/scripterr.h"
#include "script/scriptstate.h"
#include "state/playstate.h"
#include "tools/scriptasm/scriptasm.cpp"

namespace {

namespace fs = std::filesystem;

struct Shape {
  const char* name;
  int32_t script;    // the script run; its result is left in global 0
  std::string lua;   // the same program; sets the global g0
};

const std::string N6 = "1000000";
const std::string N7 = "10000000";

// Scripts 20, 23 and 24 are the two-argument scripts of the calls; 21 and 22
// are fib.
const std::string SCRIPTS =
    "script 1 (do (:= &g0 0) (for &g1 1 " + N7 + " 1 (do (:= &g0 (+ g0 g1))))) end\n"
    "script 2 (do (:= &g0 0) (:= &g1 0) (while (< g1 " + N7 + ") (do (+= &g1 1) (:= &g0 (+ g0 g1))))) end\n"
    "script 3 locals 2 (do (while (< l0 " + N7 + ") (do (+= &l0 1) (:= &l1 (+ l1 l0)))) (:= &g0 l1)) end\n"
    "script 4 locals 1 (do (:= &g0 0) (for &l0 1 1000000 1 (do (call 20 l0 l0)))) end\n"
    "script 20 locals 2 args 2 (do (:= &g0 (+ g0 (+ l0 l1)))) end\n"
    "script 5 (do (:= &g0 (call 21 25))) end\n"
    "script 21 locals 1 args 1 (do (if (< l0 2) (then (return l0))"
    " (else (return (+ (call 21 (- l0 1)) (call 21 (- l0 2))))))) end\n"
    "script 6 locals 2 (do (for &l0 1 " + N7 + " 1 (do (if (== (mod l0 3) 0) (then (:= &l1 (xor l1 (* l0 7))))"
    " (else (if (== (mod l0 5) 0) (then (:= &l1 (+ l1 l0))) (else (:= &l1 (- l1 1)))))))) (:= &g0 l1)) end\n"
    "script 8 (do (:= &g0 (call 22 25))) end\n"
    "script 22 locals 1 args 1 (do (if (< l0 2) (then (exitreturn l0)))"
    " (exitreturn (+ (call 22 (- l0 1)) (call 22 (- l0 2))))) end\n"
    "script 9 locals 1 (do (:= &g0 0) (for &l0 1 " + N6 + " 1 (do (+= &g0 (call 23 l0 l0))))) end\n"
    "script 23 locals 2 args 2 (do (exitreturn (+ l0 l1))) end\n"
    "script 10 locals 1 (do (:= &g0 0) (for &l0 1 " + N6 + " 1 (do (+= &g0 (call 24 l0 l0))))) end\n"
    "script 24 locals 2 args 2 (do (return (+ l0 l1))) end\n"
    "script 11 locals 2 (do (while 1 (do (+= &l0 1) (if (> l0 " + N7 + ") (then (break 1)))"
    " (if (== (mod l0 3) 0) (then (continue 1))) (+= &l1 l0))) (:= &g0 l1)) end\n"
    "script 12 locals 2 (do (for &l0 1 " + N7 + " 1 (do (switch (mod l0 4)"
    " 0 (do (+= &l1 1)) 1 (do (+= &l1 l0)) 2 (do (-= &l1 3)) 3 (do (:= &l1 (xor l1 l0))))))"
    " (:= &g0 l1)) end\n"
    // get money 1, then party money.
    "script 13 locals 2 (do (for &l0 1 " + N6 + " 1 (do (cmd 20 1) (+= &l1 (cmd 249)))) (:= &g0 l1)) end\n"
    // Started and ended again and again by BM_StartEndCachedScript.
    "script 7 locals 4 args 2 (do (:= &g2 (+ l0 l1))) end\n";

// Both forms of the script that hands back its sum are the same in Lua.
const std::string CALLS_LUA =
    "function f(a, b) return a + b end g0 = 0 for i = 1, " + N6 + " do g0 = g0 + f(i, i) end";

const std::vector<Shape> SHAPES = {
    {"for loop over globals", 1, "g0 = 0 for i = 1, " + N7 + " do g1 = i g0 = g0 + g1 end"},
    {"while loop over globals", 2, "g0 = 0 g1 = 0 while g1 < " + N7 + " do g1 = g1 + 1 g0 = g0 + g1 end"},
    {"loop over locals", 3, "local i, s = 0, 0 while i < " + N7 + " do i = i + 1 s = s + i end g0 = s"},
    {"10^6 calls of a two-argument script", 4,
     "function f(a, b) g0 = g0 + (a + b) end g0 = 0 for i = 1, 1000000 do f(i, i) end"},
    {"recursive fib(25) written with return", 5,
     "function fib(n) if n < 2 then return n else return fib(n - 1) + fib(n - 2) end end g0 = fib(25)"},
    {"recursive fib(25) written with exitreturn", 8,
     "function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end g0 = fib(25)"},
    {"nested if/else with mod, mul, xor", 6,
     "local s = 0 for i = 1, " + N7 + " do if i % 3 == 0 then s = s ~ (i * 7) elseif i % 5 == 0 then s = s + i"
     " else s = s - 1 end end g0 = s"},
    {"10^6 calls, the script ends with exitreturn", 9,
     CALLS_LUA},
    {"10^6 calls, the script ends with return", 10,
     CALLS_LUA},
    {"while with continue and break", 11,
     "local i, s = 0, 0 while true do i = i + 1 if i > " + N7 + " then break end"
     " if i % 3 == 0 then goto continue end s = s + i ::continue:: end g0 = s"},
    {"switch over four cases in a for loop", 12,
     "local s = 0 for i = 1, " + N7 + " do local k = i % 4 if k == 0 then s = s + 1 elseif k == 1 then s = s + i"
     " elseif k == 2 then s = s - 3 else s = s ~ i end end g0 = s"},
    {"a loop calling two commands (money)", 13,
     "local money = 0 local function getmoney(n) money = money + n end local function partymoney() return money end"
     " local s = 0 for i = 1, " + N6 + " do getmoney(1) s = s + partymoney() end g0 = s"},
};

fs::path bench_folder() { return fs::temp_directory_path() / "talemill_bench_script"; }

void quiet_scripterr(std::string_view message) { std::cerr << "script error: " << message << "\n"; }

void prepare_scripts() {
  static bool done = false;
  if (done) return;
  done = true;
  const fs::path folder = bench_folder();
  fs::create_directories(folder);
  tempfolder = folder;
  workfolder = folder;
  scripterr_display = quiet_scripterr;
  install_command_families();
  const scriptasm::Assembly assembly = scriptasm::assemble(SCRIPTS);
  if (!assembly.ok || !scriptasm::write_script_files(assembly, folder)) {
    std::cerr << "bench_script: cannot assemble: " << assembly.error << "\n";
    std::exit(1);
  }
}

double cpu_seconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

// Runs the script to its end; its processor time in seconds.
double run_script(int32_t id) {
  prepare_scripts();
  global[0] = 0;
  global[1] = 0;
  partymoney = 0;
  start_script_instance(id, nowscript + 1, true, "bench", 0);
  const double begin = cpu_seconds();
  while (nowscript >= 0) script_scheduler();
  return cpu_seconds() - begin;
}

// Lua's own clock around the program, so its start-up is not counted; the
// time, and g0 modulo 2^32. A negative time when lua5.4 cannot be run.
double run_lua(const Shape& shape, uint32_t& result) {
  const fs::path file = bench_folder() / "shape.lua";
  std::ofstream(file) << "local t = os.clock() " << shape.lua << "\nlocal spent = os.clock() - t\n"
                      << "io.write(string.format('%.6f %d', spent, g0 & 0xFFFFFFFF))\n";
  const std::string command = "lua5.4 '" + file.string() + "' 2>/dev/null";
  std::FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return -1;
  char text[128] = {};
  const size_t got = std::fread(text, 1, sizeof text - 1, pipe);
  const int status = pclose(pipe);
  if (status != 0 || got == 0) return -1;
  double seconds = -1;
  unsigned long long value = 0;
  if (std::sscanf(text, "%lf %llu", &seconds, &value) != 2) return -1;
  result = static_cast<uint32_t>(value);
  return seconds;
}

void BM_ForLoopOverGlobals(benchmark::State& state) {
  for (auto _ : state) state.SetIterationTime(run_script(1));
  state.counters["global0"] = global[0];
}
BENCHMARK(BM_ForLoopOverGlobals)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// Starting a cached script with two arguments, running it and ending it.
void BM_StartEndCachedScript(benchmark::State& state) {
  prepare_scripts();
  for (auto _ : state) {
    start_script_instance(7, nowscript + 1, true, "bench", 0);
    set_script_argument(0, 3);
    set_script_argument(1, 4);
    script_scheduler();
  }
  benchmark::DoNotOptimize(global[2]);
}
BENCHMARK(BM_StartEndCachedScript);

struct Times {
  std::vector<double> ours, lua;
};

double min_of(std::vector<double> v) { return *std::min_element(v.begin(), v.end()); }
double median_of(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  // --shape=N runs shape N (1..the number of shapes) of the script side once, for profiling.
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--shape=", 0) == 0) {
      const size_t n = std::stoul(arg.substr(8));
      if (n < 1 || n > SHAPES.size()) return 1;
      std::printf("%s: %.4f s\n", SHAPES[n - 1].name, run_script(SHAPES[n - 1].script));
      return 0;
    }
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  constexpr int ROUNDS = 5;
  std::vector<Times> times(SHAPES.size());
  bool luafound = true;
  for (int round = 0; round < ROUNDS && luafound; ++round) {
    for (size_t i = 0; i < SHAPES.size(); ++i) {
      const Shape& shape = SHAPES[i];
      // Alternate which side goes first.
      uint32_t luaresult = 0;
      double lua = 0;
      if (round % 2 == 1) lua = run_lua(shape, luaresult);
      const double ours = run_script(shape.script);
      const uint32_t ourresult = static_cast<uint32_t>(global[0]);
      if (round % 2 == 0) lua = run_lua(shape, luaresult);
      if (lua < 0) {
        luafound = false;
        break;
      }
      if (ourresult != luaresult) {
        std::printf("%s: the results differ: script %u, lua5.4 %u\n", shape.name, ourresult, luaresult);
      }
      times[i].ours.push_back(ours);
      times[i].lua.push_back(lua);
    }
  }
  if (!luafound) {
    std::printf("lua5.4 not found; run scripts/deps.sh\n");
    return 0;
  }
  std::printf("%d alternating rounds; seconds of processor time, min / median; ratio script / lua5.4 (goal at most "
              "1.0)\n",
              ROUNDS);
  for (size_t i = 0; i < SHAPES.size(); ++i) {
    const Times& t = times[i];
    std::printf("%-44s script %.4f / %.4f   lua5.4 %.4f / %.4f   ratio %.2f min, %.2f median\n", SHAPES[i].name,
                min_of(t.ours), median_of(t.ours), min_of(t.lua), median_of(t.lua), min_of(t.ours) / min_of(t.lua),
                median_of(t.ours) / median_of(t.lua));
  }
  return 0;
}
