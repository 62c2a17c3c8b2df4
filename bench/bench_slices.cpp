// The slice tree's per-frame work: laying out and drawing a screen of 400
// slices (20 panels of 10 boxes and 10 one-line texts), and sorting 1000
// children by y as a script that keeps its sprites in depth order would, and
// sorting 10,000 children against std::stable_sort of the same keys.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#include "engine/video.h"
#include "slices/slices.h"
#include "slices/slicetypes.h"

namespace {

struct Screen {
  VideoPage page;
  Slice* root = NewSliceByType(SL_ROOT, nullptr);

  Screen() {
    pagetable[1] = &page;
    for (int p = 0; p < 20; ++p) {
      Slice* panel = NewSliceByType(SL_CONTAINER, root);
      panel->x = (p % 5) * 64;
      panel->y = (p / 5) * 50;
      panel->width = 60;
      panel->height = 46;
      panel->paddingleft = panel->paddingtop = 2;
      for (int i = 0; i < 10; ++i) {
        Slice* rect = NewSliceByType(SL_RECTANGLE, panel);
        rect->alignhoriz = i % 3;
        rect->anchorhoriz = i % 3;
        rect->y = i * 4;
        rect->width = 20;
        rect->height = 6;
        ChangeRectangleSlice(rect, i % 15, -2, -2, -2, i % 2);
        Slice* text = NewSliceByType(SL_TEXT, panel);
        text->y = i * 4;
        ChangeTextSlice(text, "Item", 0, i % 2, 0);
      }
    }
  }
  ~Screen() {
    DestroySlice(root);
    pagetable[1] = nullptr;
  }
};

void BM_RenderScreenOf400Slices(benchmark::State& state) {
  Screen screen;
  for (auto _ : state) {
    RenderSliceTree(screen.root, 1);
    benchmark::DoNotOptimize(screen.page.pixels[0]);
  }
}
BENCHMARK(BM_RenderScreenOf400Slices);

void BM_YSort1000Children(benchmark::State& state) {
  Slice* parent = NewPlainSlice(nullptr);
  for (int i = 0; i < 1000; ++i) NewPlainSlice(parent);
  std::mt19937 rng(3);
  for (auto _ : state) {
    state.PauseTiming();
    for (Slice* child = parent->firstchild; child; child = child->nextsibling)
      child->y = static_cast<int32_t>(rng() % 200);
    state.ResumeTiming();
    YSortChildSlices(parent);
  }
  DestroySlice(parent);
}
BENCHMARK(BM_YSort1000Children);

// Sorting 10,000 children by y with random keys (many ties) against
// std::stable_sort of the same keys in a plain array, side by side: the
// best of several alternating rounds of each, and the ratio (goal: at most 2).
void report_sort_ratio() {
  constexpr int COUNT = 10000;
  Slice* parent = NewPlainSlice(nullptr);
  for (int i = 0; i < COUNT; ++i) NewPlainSlice(parent);
  std::mt19937 rng(5);
  std::vector<int32_t> keys(COUNT), plain(COUNT);
  auto seconds = [](auto fn) {
    auto start = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  std::vector<double> slicetimes, plaintimes;
  for (int round = 0; round < 21; ++round) {
    for (int32_t& key : keys) key = static_cast<int32_t>(rng() % 2000);
    size_t i = 0;
    for (Slice* child = parent->firstchild; child; child = child->nextsibling) child->y = keys[i++];
    plain = keys;
    slicetimes.push_back(seconds([&] { YSortChildSlices(parent); }));
    plaintimes.push_back(seconds([&] { std::stable_sort(plain.begin(), plain.end()); }));
    benchmark::DoNotOptimize(plain.data());
  }
  DestroySlice(parent);
  std::sort(slicetimes.begin(), slicetimes.end());
  std::sort(plaintimes.begin(), plaintimes.end());
  const double slicemin = slicetimes.front(), plainmin = plaintimes.front();
  const double slicemed = slicetimes[slicetimes.size() / 2], plainmed = plaintimes[plaintimes.size() / 2];
  std::printf("sort of %d children: %.3f ms min, %.3f ms median; std::stable_sort of the keys: %.3f ms min, "
              "%.3f ms median; ratio %.2f min, %.2f median (goal at most 2)\n",
              COUNT, slicemin * 1e3, slicemed * 1e3, plainmin * 1e3, plainmed * 1e3, slicemin / plainmin,
              slicemed / plainmed);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  report_sort_ratio();
  return 0;
}
