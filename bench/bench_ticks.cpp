// Frame timing on the real clock: 200 ticks of 55 ms of an idle player (key
// snapshot, controls, presentation, dowait) on the SDL platform with the poll
// thread running. Reports the mean tick, the spread, the drift of the last
// tick from 200 x 55 ms, and the CPU time (user and system, from getrusage)
// over the wall time of the run. SDL_VIDEODRIVER=dummy runs it without a
// display. Options: --no-present (the timing alone), --changing (a page that
// differs every tick, so each one is handed to the window whole), --depth=32
// (the window in 32-bit colour; the default is the player's 8-bit window at
// zoom 2).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include <sys/resource.h>

#include "engine/backends/sdl_platform.h"
#include "engine/display.h"
#include "engine/input.h"
#include "engine/video.h"

namespace {

double cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& tv) { return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

}  // namespace

int main(int argc, char** argv) {
  bool present = true;
  bool changing = false;
  int depth = 8;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--no-present") == 0) present = false;
    if (std::strcmp(argv[i], "--depth=32") == 0) depth = 32;
    if (std::strcmp(argv[i], "--changing") == 0) changing = true;
  }
  constexpr int TICKS = 200;
  constexpr int TICK_MS = 55;
  set_platform(sdl_platform());
  display_setoption("depth", depth);
  engine_startup();
  MasterPalette pal;
  builtin_master_palette(pal);
  setmasterpal(pal);

  std::vector<double> ends;
  ends.reserve(TICKS + 1);
  // One tick first so the clock is in steady running.
  setwait(TICK_MS);
  dowait();
  double wallstart = platform().clock_seconds();
  double cpustart = cpu_seconds();
  ends.push_back(wallstart);
  for (int tick = 0; tick < TICKS; ++tick) {
    setwait(TICK_MS);
    snapshotkeys();
    update_controls();
    if (changing) pagefillrows(0, tick & 1 ? 1 : 2, 0, 199);
    if (present) presentpage(0);
    dowait();
    ends.push_back(platform().clock_seconds());
  }
  double wall = ends.back() - wallstart;
  double cpu = cpu_seconds() - cpustart;
  engine_shutdown();
  set_platform(nullptr);

  double minms = 1e9, maxms = 0;
  for (size_t i = 1; i < ends.size(); ++i) {
    double ms = (ends[i] - ends[i - 1]) * 1000.0;
    minms = std::min(minms, ms);
    maxms = std::max(maxms, ms);
  }
  double meanms = wall * 1000.0 / TICKS;
  double driftms = wall * 1000.0 - TICKS * TICK_MS;
  std::printf("ticks: %d of %d ms: mean %.3f ms (limit 55 +- 0.5), min %.2f, max %.2f, drift %.2f ms\n", TICKS,
              TICK_MS, meanms, minms, maxms, driftms);
  std::printf("idle CPU (%s, depth %d): %.3f s over %.3f s wall = %.2f%% of one core (limit 2%%)\n",
              !present ? "no presentation" : changing ? "a new page each tick" : "presenting each tick", depth, cpu, wall, cpu / wall * 100.0);
  return 0;
}
