// Exploration's share of a tick on the scripted platform: the party step, the
// NPC moves, the NPC visibility and the frame drawing, over 2000 ticks on a
// 64 x 64 wrapping map with 300 NPCs of mixed move types at speed 4 and a
// caterpillar of four heroes. Prints the mean and the worst tick with their
// share of a 55 ms tick. Run a Release build.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "bench/benchgames.h"
#include "engine/sprites.h"
#include "engine/tilemap.h"
#include "engine/util.h"
#include "explore/mapentry.h"
#include "explore/npcmove.h"
#include "explore/npcuse.h"
#include "explore/partymove.h"
#include "fixture.h"
#include "game/framedraw.h"
#include "game/mainloop.h"
#include "game/startup.h"
#include "game/titleloop.h"
#include "gamedata/gen.h"
#include "gamedata/lumps.h"
#include "state/party.h"
#include "state/playstate.h"
#include "tests/harness/scripted_platform.h"

namespace {

namespace fs = std::filesystem;
constexpr double TICK_NS = 55e6;
constexpr int32_t TICKS = 2000;

fs::path scratch() {
  static const fs::path root = benchgames::scratch("bench_explore");
  return root;
}

// The meadow with scattered walls and 300 NPCs of 100 kinds that wander,
// pace, turn, chase, avoid and walk in place.
fixture::GameSpec busygame() {
  fixture::GameSpec desc = benchgames::busy_meadow();
  fixture::MapSpec& map = desc.maps[0];
  for (size_t i = 0; i < map.pass.size(); i += 13) map.pass[i] = 15;
  for (int d = 0; d < 100; ++d) {
    fixture::NpcDefSpec& def = map.npcdefs[static_cast<size_t>(d)];
    def.move = 1 + d % 8;
    def.speed = 4;
    def.tag1 = d % 10 == 0 ? 50 : 0;  // a tenth of the kinds wait for tag 50
  }
  for (int n = 0; n < 300; ++n)
    map.npcs.push_back(fixture::NpcPlaceSpec{(n * 7) % 64, (n * 3 + n / 64) % 64, n % 100, n % 4, 0});
  return desc;
}

template <class F>
double nanoseconds(F work) {
  const auto t0 = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
}

// One tick of exploration: the leader walks a square, the NPCs move, the
// visibility is applied again and the frame is drawn.
void explorationtick(int32_t tick) {
  if (partymovex[0] == 0 && partymovey[0] == 0) {
    traildir[0] = (tick / 40) & 3;
    steptoward(traildir[0], partymovex[0], partymovey[0]);
  }
  bindmaparrays(mappass, mappass, 0, 0);
  explore::partystep();
  explore::movenpcs();
  explore::update_npc_visibility();
  drawframe();
}

void BM_ExplorationTicks(benchmark::State& state) {
  ScriptedPlatform sp;
  sp.install();
  sp.set_idle_limit(1e12, INT64_MAX / 4);
  installgamehooks();
  tempfolder = scratch() / "temp";
  std::string error;
  const fs::path folder = scratch() / "busy";
  fs::remove_all(folder);
  if (!fixture::write_game_folder(busygame(), folder, error)) std::fprintf(stderr, "%s\n", error.c_str());
  preparegamepass();
  usechosengame(GameChoice{folder, 1, 1});
  loadchosengame(1);
  explore::resetpartyplacement();
  resetmaprecord();
  startnewgame();
  for (int32_t slot = 1; slot < 4; ++slot) add_hero_to_party(slot + 1, slot, stats, -1);
  load_party_walkabouts(stats);
  fadepending = 0;
  seed_random(7);

  double total = 0, worst = 0;
  int64_t ticks = 0;
  for (auto _ : state) {
    for (int32_t tick = 0; tick < TICKS; ++tick) {
      const double ns = nanoseconds([tick] { explorationtick(tick); });
      total += ns;
      worst = std::max(worst, ns);
      ++ticks;
    }
  }
  const double mean = total / static_cast<double>(ticks);
  state.counters["mean_ms"] = mean / 1e6;
  state.counters["mean_tick_share_pct"] = 100.0 * mean / TICK_NS;
  state.counters["worst_ms"] = worst / 1e6;
  state.counters["worst_tick_share_pct"] = 100.0 * worst / TICK_NS;
  releasenpcsprites();
  closefoemap();
  spritecachereport();
  spritepalcacheclear();
}
BENCHMARK(BM_ExplorationTicks)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(scratch());
  return 0;
}
