// One full map view: three layers of 16 by 10 tiles from a 64 by 64 map with
// the overhead pass, and 300 masked 20 by 20 sprites, against copying the
// bytes it writes (three pages and 300 blocks of 400 bytes) with memcpy.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "engine/draw.h"
#include "engine/sprites.h"
#include "engine/tilemap.h"
#include "engine/video.h"

namespace {

constexpr int MAP_SIZE = 64;
constexpr int SPRITES = 300;

// Holds one random map, tileset and sprite set, lent to the drawing code through pagetable[1]. The
// table points at the member page, so a Scene must stay where it was built, and a second one alive
// at the same time would take over the slot.
struct Scene {
  VideoPage page;
  std::vector<int32_t> tiles, pass;
  TilesetSlot tileset;
  std::vector<SpriteFrame*> sprites;
  std::vector<std::pair<int32_t, int32_t>> places;

  Scene() {
    // The fixed seed gives every Scene the same tiles, masks and sprite places, so runs draw the
    // same picture.
    std::mt19937 rng(7);
    pagetable[1] = &page;
    // After two size words, each word packs two one-byte tiles: 64 * 64 * 3 / 2 = 6144 words for
    // three layers.
    tiles.assign(2 + MAP_SIZE * MAP_SIZE * 3 / 2, 0);
    pass.assign(2 + MAP_SIZE * MAP_SIZE / 2, 0);
    tiles[0] = pass[0] = MAP_SIZE;
    tiles[1] = pass[1] = MAP_SIZE;
    for (size_t i = 2; i < tiles.size(); ++i) tiles[i] = static_cast<int32_t>(rng() & 0xFFFF);
    // Keeps only bit 7 of each packed byte, so about half the tiles carry it.
    for (size_t i = 2; i < pass.size(); ++i) pass[i] = static_cast<int32_t>(rng() & 0x8080);
    bindmaparrays(tiles, pass, 0, 0);
    setoutsidetile(-1);
    tileset.tiles = newframe(20, 3200, true);
    for (size_t i = 0; i < tileset.tiles->pixels.size(); ++i) {
      // About a quarter of the pixels become 0, which the mask below makes transparent.
      const uint8_t c = static_cast<uint8_t>(rng() % 4 ? rng() : 0);
      tileset.tiles->pixels[i] = c;
      tileset.tiles->mask[i] = c ? 255 : 0;
    }
    for (int s = 0; s < SPRITES; ++s) {
      SpriteFrame* frame = newframe(20, 20, true);
      for (size_t i = 0; i < 400; ++i) {
        frame->pixels[i] = static_cast<uint8_t>(rng() % 16);
        frame->mask[i] = frame->pixels[i] ? 255 : 0;
      }
      sprites.push_back(frame);
      // The largest place is 299, 179, so a 20 by 20 sprite ends at 319, 199 and is never clipped
      // by the 320 by 200 page.
      places.emplace_back(static_cast<int32_t>(rng() % 300), static_cast<int32_t>(rng() % 180));
    }
  }
  ~Scene() {
    for (SpriteFrame*& frame : sprites) destroyframe(frame);
    destroyframe(tileset.tiles);
    pagetable[1] = nullptr;
  }

  void drawview() {
    // 400 and 300 are multiples of 20; an unaligned view would touch an extra column or row of
    // tiles.
    const int32_t x = 400, y = 300;  // tile-aligned: exactly 16 by 10 tiles a layer
    drawmaplayer(x, y, 0, 1, &tileset, 1, 0);
    drawmaplayer(x, y, 1, 1, &tileset, 1, 1);
    for (int s = 0; s < SPRITES; ++s)
      drawspriteframe(sprites[static_cast<size_t>(s)], {}, places[static_cast<size_t>(s)].first,
                      places[static_cast<size_t>(s)].second, 1, 1, 1);
    // Layer 2 and the second passes over layers 0 and 1 come after the sprites, so they cover
    // them.
    drawmaplayer(x, y, 2, 0, &tileset, 1, 1);
    drawmaplayer(x, y, 0, 2, &tileset, 1, 1);
    drawmaplayer(x, y, 1, 2, &tileset, 1, 1);
  }
};

struct Copies {
  std::vector<uint8_t> source = std::vector<uint8_t>(3 * PAGE_BYTES + SPRITES * 400, 1);
  std::vector<uint8_t> dest = std::vector<uint8_t>(PAGE_BYTES);
  void run() {
    for (int layer = 0; layer < 3; ++layer)
      std::memcpy(dest.data(), source.data() + layer * PAGE_BYTES, PAGE_BYTES);
    // The modulo keeps the writes inside the one-page destination: block 149 ends at byte 60000,
    // and block 150 starts again at 0.
    for (int s = 0; s < SPRITES; ++s)
      std::memcpy(dest.data() + (s % 150) * 400, source.data() + 3 * PAGE_BYTES + s * 400, 400);
    benchmark::DoNotOptimize(dest.data());
  }
};

void BM_FullView(benchmark::State& state) {
  // Built outside the loop, so the set-up is not timed.
  Scene scene;
  for (auto _ : state) {
    scene.drawview();
    benchmark::DoNotOptimize(scene.page.pixels.data());
  }
}
BENCHMARK(BM_FullView);

void BM_CopyBaseline(benchmark::State& state) {
  Copies copies;
  for (auto _ : state) copies.run();
}
BENCHMARK(BM_CopyBaseline);

template <class F>
double seconds_per_run(F&& run, int runs) {
  // The clock is read only around the whole batch, which spreads its cost over all runs; runs must
  // be above zero.
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < runs; ++i) run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / runs;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The ratio asked for, timed side by side in this run.
  Scene scene;
  Copies copies;
  const double view = seconds_per_run([&] { scene.drawview(); }, 500);
  const double copy = seconds_per_run([&] { copies.run(); }, 500);
  // The limit is only printed; the exit code is 0 whatever the ratio.
  std::printf("full view %.1f us, memcpy of its bytes %.1f us, ratio %.2f (limit 10)\n", view * 1e6, copy * 1e6,
              view / copy);
  return 0;
}
