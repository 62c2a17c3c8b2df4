// A battle tick's share of a 55 ms tick: four heroes against eight large
// enemies on the scripted platform, the heroes striking all enemies eight
// times an attack and the enemies answering with four-hit projectiles, the
// defeated enemies dissolving, battle after battle until 2000 ticks were
// measured. A tick is the battle's logic and drawing (the frame loop without
// its pacing); entry and exit are not counted. Prints the mean and the worst
// tick with their share of a 55 ms tick. Run a Release build.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "battle/battle.h"
#include "battle/battlestate.h"
#include "battle/death.h"
#include "battle/targeting.h"
#include "bench/benchgames.h"
#include "engine/input.h"
#include "engine/sprites.h"
#include "engine/util.h"
#include "engine/valuestack.h"
#include "fixture.h"
#include "gamedata/attacks.h"
#include "gamedata/enemies.h"
#include "gamedata/gen.h"
#include "gamedata/lumps.h"
#include "state/inventory.h"
#include "state/loopstate.h"
#include "state/party.h"
#include "tests/harness/scripted_platform.h"

namespace {

namespace fs = std::filesystem;
constexpr double TICK_NS = 55e6;
constexpr int32_t TICKS = 2000;

fs::path scratch() {
  static const fs::path root = benchgames::scratch("bench_battle");
  return root;
}

fixture::SpriteSpec filled_sprite(int type) {
  const auto& size = fixture::SPRITE_TYPE_SIZES[type];
  fixture::SpriteSpec sprite;
  for (int f = 0; f < size.frames; ++f) {
    std::vector<uint8_t> pixels(static_cast<size_t>(size.width * size.height));
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(1 + (i + f) % 15);
    sprite.frames.push_back(pixels);
  }
  return sprite;
}

fixture::WordRecord attack(int pattern, int hits, int setting) {
  fixture::WordRecord rec(ATTACK_DT6_WORDS + 61, 0);
  rec[ATKW_TARGET_SETTING] = setting;
  rec[15] = pattern;
  rec[17] = hits;
  rec[ATKW_BITS + 3] = 1 << (49 - 48);  // exactly that many hits
  return rec;
}

// Eight large enemies that dissolve by scattering; four sturdy heroes.
fixture::GameSpec battlegame() {
  fixture::GameSpec desc = fixture::default_game();
  for (int type : {0, 3, 5, 6}) desc.sprites[type] = {filled_sprite(type)};
  desc.backdrops.assign(1, std::vector<uint8_t>(320 * 200, 3));
  desc.attacks = {attack(0, 8, 1), attack(1, 4, 1)};
  fixture::WordRecord ogre(ENEMY_RECORD_WORDS, 0);
  ogre[0] = 4;
  for (int c = 0; c < 4; ++c) ogre[1 + c] = "Ogre"[c];
  ogre[ENEMYW_DISSOLVE_STYLE] = 1;
  ogre[ENEMYW_SIZE] = 2;
  ogre[ENEMYW_GOLD] = 5;
  ogre[ENEMYW_EXP] = 5;
  const int stats[12] = {2400, 0, 20, 50, 0, 0, 0, 0, 90, 0, 0, 0};
  for (int i = 0; i < 12; ++i) ogre[ENEMYW_STATS + i] = stats[i];
  ogre[92] = 2;
  desc.enemies = {ogre};
  fixture::WordRecord formation(40, 0);
  for (int k = 0; k < 8; ++k) {
    formation[4 * k] = 1;
    formation[4 * k + 1] = 10 + (k % 4) * 50;
    formation[4 * k + 2] = 20 + (k / 4) * 80;
  }
  desc.formations = {formation};
  fixture::HeroSpec hero = desc.heroes[0];
  desc.heroes.assign(4, hero);
  return desc;
}

void make_party() {
  for (int32_t i = 0; i < 4; ++i) {
    heroes[i] = 1;
    names[i] = "Hero" + std::to_string(i);
    for (int32_t k = 0; k < STAT_COUNT; ++k) stats[i][STAT_CUR][k] = stats[i][STAT_MAX][k] = 50;
    stats[i][STAT_CUR][STAT_HP] = stats[i][STAT_MAX][STAT_HP] = 30000;
    stats[i][STAT_CUR][2] = stats[i][STAT_MAX][2] = 200;  // attack
    stats[i][STAT_CUR][8] = stats[i][STAT_MAX][8] = 150;  // speed
    exlev[i] = {0, 1000000};
    bmenu[i] = {1, BMENU_ITEMS, 0, 0, 0, 0};
  }
}

template <class F>
double nanoseconds(F work) {
  const auto t0 = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
}

void BM_BattleTicks(benchmark::State& state) {
  ScriptedPlatform sp;
  sp.install();
  sp.set_idle_limit(1e12, INT64_MAX / 4);
  if (valuestack.capacity < 0) createvaluestack();
  const fs::path folder = scratch() / "battle";
  fs::remove_all(folder);
  std::string error;
  const fixture::GameSpec desc = battlegame();
  if (!fixture::write_game_folder(desc, folder, error)) std::fprintf(stderr, "%s\n", error.c_str());
  workfolder = folder;
  lumpprefix = (folder / desc.archinym).string();
  tempfolder = scratch() / "temp";
  for (int32_t& word : gen) word = 0;
  read_general_data_lump(game_lump("gen"));
  fs::copy_file(game_lump("for"), tempfolder / "for.tmp", fs::copy_options::overwrite_existing);
  fs::copy_file(game_lump("dt1"), tempfolder / "dt1.tmp", fs::copy_options::overwrite_existing);
  clear_party_arrays();
  make_party();
  empty_inventory(inventory);
  drawpage = 1;
  showpage = 0;
  seed_random(7);
  // The use key every other tick: each ready hero attacks, every target is
  // confirmed, and the victory display moves on.
  for (int64_t tick = 0; tick < 40 * TICKS; tick += 2) sp.tap(SC_ENTER, tick);

  double total = 0, worst = 0;
  int64_t ticks = 0, battles = 0, dissolvingticks = 0, worstat = 0, battletick = 0;
  for (auto _ : state) {
    while (ticks < TICKS) {
      BattleState battle;
      int32_t defeated = 0;
      battle_enter(battle, 0, stats);
      ++battles;
      bool going = true;
      battletick = 0;
      while (going && ticks < TICKS) {
        const double ns = nanoseconds([&] { going = battle_tick_body(battle, stats, defeated); });
        total += ns;
        if (ns > worst) worstat = battletick;
        worst = std::max(worst, ns);
        ++ticks;
        ++battletick;
        if (count_dying_enemies(battle.slots) > 0) ++dissolvingticks;
      }
      battle_exit(battle, stats, defeated);
      make_party();
    }
  }
  const double mean = total / static_cast<double>(ticks);
  state.counters["mean_ms"] = mean / 1e6;
  state.counters["mean_tick_share_pct"] = 100.0 * mean / TICK_NS;
  state.counters["worst_ms"] = worst / 1e6;
  state.counters["worst_tick_share_pct"] = 100.0 * worst / TICK_NS;
  state.counters["worst_at_battle_tick"] = static_cast<double>(worstat);
  state.counters["battles"] = static_cast<double>(battles);
  state.counters["dissolving_ticks"] = static_cast<double>(dissolvingticks);
  spritecachereport();
  spritepalcacheclear();
}
BENCHMARK(BM_BattleTicks)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(scratch());
  return 0;
}
