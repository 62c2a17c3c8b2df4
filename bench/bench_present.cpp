// Presenting a page at zoom 2 in 32-bit colour (colour lookup, scaling, row
// copies, hand-over) against writing the same 1 MB window once with memset.
// A platform with a plain frame buffer stands in for the window, so only the
// engine's own work is measured; the summary also gives the portable path
// alone and the whole presentation through the SDL platform (under
// SDL_VIDEODRIVER=dummy: the window's surface, no display) of a new page each
// time, and of an unchanged page (which the window still shows).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/backends/sdl_platform.h"
#include "engine/display.h"
#include "engine/platform.h"
#include "engine/video.h"

namespace {

class FramebufferPlatform final : public NullPlatform {
 public:
  // The frame buffer starts on a 64-byte boundary, as SDL's window surfaces do.
  bool open_window(int width, int height, int depth, bool, bool) override {
    width_ = width;
    depth_ = depth;
    size_ = static_cast<size_t>(width) * static_cast<size_t>(height);
    storage_.assign(size_ + 16, 0);
    auto address = reinterpret_cast<uintptr_t>(storage_.data());
    frame_ = storage_.data() + (64 - address % 64) % 64 / sizeof(uint32_t);
    return true;
  }
  void* lock_framebuffer(int& pitch_bytes) override {
    pitch_bytes = width_ * (depth_ == 8 ? 1 : 4);
    return frame_;
  }
  void unlock_and_show() override { benchmark::DoNotOptimize(frame_); }
  uint32_t* frame() { return frame_; }
  size_t frame_bytes() const { return size_ * sizeof(uint32_t); }

 private:
  int width_ = 0, depth_ = 8;
  size_t size_ = 0;
  std::vector<uint32_t> storage_;
  uint32_t* frame_ = nullptr;
};

FramebufferPlatform framebuffer;
VideoPage testpage;

void open_display(int depth, int smooth) {
  video_reset();
  display_reset();
  set_platform(&framebuffer);
  display_setoption("zoom", 2);
  display_setoption("depth", depth);
  display_setoption("smooth", smooth);
  display_open();
  MasterPalette pal;
  builtin_master_palette(pal);
  display_setpalette(pal);
  for (int i = 0; i < PAGE_BYTES; ++i) testpage.pixels[static_cast<size_t>(i)] = static_cast<uint8_t>((i * 7 + i / 320 * 13) & 255);
}

void BM_PresentZoom2Depth32(benchmark::State& state) {
  open_display(32, 0);
  for (auto _ : state) display_present(testpage.pixels.data());
  state.SetBytesProcessed(state.iterations() * 640 * 400 * 4);
}
BENCHMARK(BM_PresentZoom2Depth32);

void BM_PresentZoom2Depth32Smooth(benchmark::State& state) {
  open_display(32, 1);
  for (auto _ : state) display_present(testpage.pixels.data());
  state.SetBytesProcessed(state.iterations() * 640 * 400 * 4);
}
BENCHMARK(BM_PresentZoom2Depth32Smooth);

void BM_PresentZoom2Depth8(benchmark::State& state) {
  open_display(8, 0);
  for (auto _ : state) display_present(testpage.pixels.data());
  state.SetBytesProcessed(state.iterations() * 640 * 400);
}
BENCHMARK(BM_PresentZoom2Depth8);

void BM_Memset1MB(benchmark::State& state) {
  open_display(32, 0);
  for (auto _ : state) {
    std::memset(framebuffer.frame(), static_cast<int>(state.iterations() & 255), framebuffer.frame_bytes());
    benchmark::DoNotOptimize(framebuffer.frame());
  }
  state.SetBytesProcessed(state.iterations() * 640 * 400 * 4);
}
BENCHMARK(BM_Memset1MB);

// The best of several rounds of n calls, in microseconds per call.
template <class Fn>
double best_microseconds(Fn fn, int n) {
  double best = 1e30;
  for (int round = 0; round < 15; ++round) {
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i) fn();
    double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / n;
    best = std::min(best, us);
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();

  // The ratio the presentation is held to: at most twice a memset of the
  // same 640x400 32-bit window, measured side by side in this run.
  open_display(32, 0);
  int fill = 0;
  double memset_us = best_microseconds([&] {
    std::memset(framebuffer.frame(), ++fill & 255, framebuffer.frame_bytes());
    benchmark::DoNotOptimize(framebuffer.frame());
  }, 200);
  double present_us = best_microseconds([] { display_present(testpage.pixels.data()); }, 200);
  std::printf("present zoom 2, 32-bit: %.1f us; memset of the 1 MB window: %.1f us; ratio %.2f (limit 2)\n",
              present_us, memset_us, present_us / memset_us);
  if (display_vectorpath_available()) {
    display_usevectorpath(false);
    double portable_us = best_microseconds([] { display_present(testpage.pixels.data()); }, 200);
    std::printf("  the portable path alone: %.1f us, ratio %.2f\n", portable_us, portable_us / memset_us);
    display_usevectorpath(true);
  }

  // The same through the SDL platform, its hand-over to the window included.
  display_reset();
  set_platform(sdl_platform());
  display_setoption("zoom", 2);
  display_setoption("depth", 32);
  display_open();
  MasterPalette pal;
  builtin_master_palette(pal);
  display_setpalette(pal);
  // Two pages in turn: an unchanged page is not handed over again, and the
  // figure is the cost of a new picture.
  static VideoPage otherpage;
  for (int i = 0; i < PAGE_BYTES; ++i) otherpage.pixels[static_cast<size_t>(i)] = static_cast<uint8_t>(testpage.pixels[static_cast<size_t>(i)] + 1);
  bool flip = false;
  double sdl_us = best_microseconds([&flip] {
    flip = !flip;
    display_present((flip ? otherpage : testpage).pixels.data());
  }, 200);
  double same_us = best_microseconds([] { display_present(testpage.pixels.data()); }, 200);
  std::printf("present zoom 2, 32-bit through the SDL platform: %.1f us, ratio %.2f; an unchanged page: %.1f us\n",
              sdl_us, sdl_us / memset_us, same_us);
  platform().shutdown();
  set_platform(nullptr);
  benchmark::Shutdown();
  return 0;
}
