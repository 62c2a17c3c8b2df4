// The main loop's own cost on the scripted platform (virtual clock, so the
// waits take no time): one tick with drawing on a 64 x 64 wrapping map with
// 300 NPCs and a caterpillar of four heroes; entering a map whose 100 NPC
// definitions each have their own walkabout; and start-up of a small game to
// its first presented frame. Each figure is printed with its share of a 55 ms
// tick. Run a Release build.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "battle/battle.h"
#include "bench/benchgames.h"
#include "engine/sprites.h"
#include "explore/doors.h"
#include "explore/mapentry.h"
#include "explore/npcmove.h"
#include "explore/npcuse.h"
#include "explore/partymove.h"
#include "explore/randombattle.h"
#include "explore/snapshots.h"
#include "explore/textboxplay.h"
#include "explore/vehicles.h"
#include "fixture.h"
#include "game/debugkeys.h"
#include "game/framedraw.h"
#include "game/mainloop.h"
#include "game/startup.h"
#include "game/titleloop.h"
#include "gamedata/gen.h"
#include "gamedata/lumps.h"
#include "gamedata/upgrade.h"
#include "menus/browser/browser.h"
#include "menus/joystick.h"
#include "slices/slices.h"
#include "state/party.h"
#include "state/playstate.h"
#include "state/vehicle.h"
#include "tests/harness/scripted_platform.h"

namespace {

namespace fs = std::filesystem;
constexpr double TICK_NS = 55e6;

fs::path scratch() {
  static const fs::path root = benchgames::scratch("bench_mainloop");
  return root;
}

// The meadow with 300 NPCs, most of them near the start, so that many are on screen.
fixture::GameSpec busygame() {
  fixture::GameSpec desc = benchgames::busy_meadow();
  for (int n = 0; n < 300; ++n)
    desc.maps[0].npcs.push_back(fixture::NpcPlaceSpec{(n * 7) % 24, (n * 3) % 16, n % 100, n % 4, 0});
  return desc;
}

struct Session {
  ScriptedPlatform sp;
  Session() {
    sp.install();
    sp.set_idle_limit(1e12, INT64_MAX / 4);
    installgamehooks();
    tempfolder = scratch() / "temp";
  }
  ~Session() {
    releasenpcsprites();
    closefoemap();
    spritecachereport();
    spritepalcacheclear();
  }
};

void loadandstart(const fixture::GameSpec& desc, const fs::path& folder) {
  std::string error;
  fs::remove_all(folder);
  if (!fixture::write_game_folder(desc, folder, error)) std::fprintf(stderr, "%s\n", error.c_str());
  preparegamepass();
  usechosengame(GameChoice{folder, 1, 1});
  loadchosengame(1);
  explore::resetpartyplacement();
  resetmaprecord();
  startnewgame();
  for (int32_t slot = 1; slot < 4; ++slot) add_hero_to_party(slot + 1, slot, stats, -1);
  load_party_walkabouts(stats);
  fadepending = 0;
}

template <class F>
double nanoseconds(F work) {
  const auto t0 = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
}

void report(benchmark::State& state, double totalns) {
  const double mean = totalns / static_cast<double>(state.iterations());
  state.counters["ms"] = mean / 1e6;
  state.counters["tick_share_pct"] = 100.0 * mean / TICK_NS;
}

void BM_TickWithDrawing(benchmark::State& state) {
  Session session;
  loadandstart(busygame(), scratch() / "busy");
  mainlooptick();
  // How many NPCs the first frame drew, to see that the load is real.
  int32_t shown = 0;
  for (int32_t i = 0; i < NPC_SPOTS_PER_MAP; ++i) {
    int32_t sx = 0, sy = 0;
    const NpcSpot& spot = npcl[static_cast<size_t>(i)];
    shown += spot.id > 0 && npcdefs[static_cast<size_t>(spot.id - 1)].sprite &&
             onscreen(spot.x, spot.y, sx, sy, map_width_pixels(), map_height_pixels(), 1);
  }
  state.counters["npcs_on_screen"] = shown;
  double total = 0;
  for (auto _ : state) {
    total += nanoseconds(mainlooptick);
    // Walk the camera round the wrapping map so the wrapped copies are drawn too.
    trailx[0] += 20;
  }
  report(state, total);
}
BENCHMARK(BM_TickWithDrawing)->Unit(benchmark::kMillisecond);

void BM_EnterMapWith100Sprites(benchmark::State& state) {
  Session session;
  loadandstart(busygame(), scratch() / "busy");
  double total = 0;
  for (auto _ : state) total += nanoseconds([] { entermap(0, 0); });
  report(state, total);
}
BENCHMARK(BM_EnterMapWith100Sprites)->Unit(benchmark::kMillisecond);

// Start-up of a game folder played in place (no archive to unpack), on the
// scripted platform (no SDL window), with the fade the new game asks for
// skipped: what the figure leaves out is measured by bench_unpack and
// bench_present.
void BM_StartupToFirstFrame(benchmark::State& state) {
  Session session;
  const fixture::GameSpec desc = fixture::default_game();
  double total = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::string error;
    fs::remove_all(scratch() / "small");
    fixture::write_game_folder(desc, scratch() / "small", error);
    state.ResumeTiming();
    total += nanoseconds([] {
      preparegamepass();
      usechosengame(GameChoice{scratch() / "small", 1, 1});
      loadchosengame(1);
      explore::resetpartyplacement();
      resetmaprecord();
      startnewgame();
      fadepending = 0;
      mainlooptick();
    });
    state.PauseTiming();
    releasenpcsprites();
    state.ResumeTiming();
  }
  report(state, total);
}
BENCHMARK(BM_StartupToFirstFrame)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("StartupToFirstFrame: a game folder played in place, on the scripted platform, without the fade: "
              "no unpacking (see bench_unpack), no SDL window and no fade steps (see bench_present)\n");
  std::filesystem::remove_all(scratch());
  return 0;
}
