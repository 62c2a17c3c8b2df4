// The slice tree's per-frame work: laying out and drawing a screen of 400
// slices (20 panels of 10 boxes and 10 one-line texts), and sorting 1000
// children by y as a script that keeps its sprites in depth order would.
#include <benchmark/benchmark.h>

#include <random>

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

}  // namespace

BENCHMARK_MAIN();
