// Presenting a page at zoom 2 (colour lookup, scaling, row copies, hand-over)
// against writing the same 1 MB window once with memset. A platform with a
// plain frame buffer stands in for the window for the engine's own work; the
// summary also gives the portable path alone, the whole presentation through
// the SDL platform (under SDL_VIDEODRIVER=dummy: the window's surface, no
// display) at depths 8 and 32 of a changed page each time, the steps of a
// fade at depth 8 (each shown on the window), and an unchanged page.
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

// The best and the median of several rounds of n calls, in microseconds per call.
struct Timing {
  double best = 0, median = 0;
};
template <class Fn>
Timing time_microseconds(Fn fn, int n) {
  std::vector<double> rounds;
  for (int round = 0; round < 15; ++round) {
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i) fn();
    rounds.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / n);
  }
  std::sort(rounds.begin(), rounds.end());
  return {rounds.front(), rounds[rounds.size() / 2]};
}
template <class Fn>
double best_microseconds(Fn fn, int n) {
  return time_microseconds(fn, n).best;
}

// The SDL platform with the shows counted and the waits of a fade skipped.
class CountingSdlPlatform final : public Platform {
 public:
  Platform& sdl = *sdl_platform();
  int shows = 0;
  double clock_seconds() override { return sdl.clock_seconds(); }
  void sleep_ms(int) override { sdl.pump_events(); }
  void pump_events() override { sdl.pump_events(); }
  bool wants_poll_thread() const override { return false; }
  bool open_window(int w, int h, int d, bool f, bool s) override { return sdl.open_window(w, h, d, f, s); }
  void* lock_framebuffer(int& pitch) override { return sdl.lock_framebuffer(pitch); }
  void unlock_and_show() override {
    ++shows;
    sdl.unlock_and_show();
  }
  void set_palette(const uint32_t colours[256]) override { sdl.set_palette(colours); }
  bool depth8_takes_colours() const override { return sdl.depth8_takes_colours(); }
  void set_title(const std::string& title) override { sdl.set_title(title); }
  void show_cursor(bool visible) override { sdl.show_cursor(visible); }
  bool key_down(int code) override { return sdl.key_down(code); }
  int take_typed_key() override { return sdl.take_typed_key(); }
  bool read_mouse(int& x, int& y, int& w, int& b) override { return sdl.read_mouse(x, y, w, b); }
  void warp_mouse(int x, int y) override { sdl.warp_mouse(x, y); }
  bool read_joystick(int j, double& x, double& y, uint32_t& b) override { return sdl.read_joystick(j, x, y, b); }
  bool picture_kept() override { return sdl.picture_kept(); }
  void shutdown() override { sdl.shutdown(); }
};

void open_sdl_display(CountingSdlPlatform& counting, int depth) {
  display_reset();
  video_reset();
  set_platform(&counting);
  display_setoption("zoom", 2);
  display_setoption("depth", depth);
  display_open();
  MasterPalette pal;
  builtin_master_palette(pal);
  display_setpalette(pal, false);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();

  // The limit the presentation is held to: at most twice a memset of the
  // same 640x400 32-bit window, measured side by side in this run.
  open_display(32, 0);
  int fill = 0;
  auto memset_window = [&] {
    std::memset(framebuffer.frame(), ++fill & 255, framebuffer.frame_bytes());
    benchmark::DoNotOptimize(framebuffer.frame());
  };
  double memset_us = best_microseconds(memset_window, 200);
  double present_us = best_microseconds([] { display_present(testpage.pixels.data()); }, 200);
  std::printf("engine alone (plain frame buffer), zoom 2, 32-bit: %.1f us; memset of the 1 MB window: %.1f us; "
              "ratio %.2f (limit 2)\n",
              present_us, memset_us, present_us / memset_us);
  if (display_vectorpath_available()) {
    display_usevectorpath(false);
    double portable_us = best_microseconds([] { display_present(testpage.pixels.data()); }, 200);
    std::printf("  the portable path alone: %.1f us, ratio %.2f\n", portable_us, portable_us / memset_us);
    display_usevectorpath(true);
  }

  // Through the SDL platform, its hand-over to the window included, at both
  // depths, with a changed page each time (an unchanged page is not handed
  // over again). The rounds alternate between the depths and the memset.
  static VideoPage otherpage;
  for (int i = 0; i < PAGE_BYTES; ++i) otherpage.pixels[static_cast<size_t>(i)] = static_cast<uint8_t>(testpage.pixels[static_cast<size_t>(i)] + 1);
  CountingSdlPlatform counting;
  std::vector<double> memsetrounds, depthrounds[2];
  const int depths[2] = {8, 32};
  bool flip = false;
  auto changed_page = [&flip] {
    flip = !flip;
    display_present((flip ? otherpage : testpage).pixels.data());
  };
  for (int repetition = 0; repetition < 5; ++repetition) {
    for (int d = 0; d < 2; ++d) {
      open_sdl_display(counting, depths[d]);
      Timing t = time_microseconds(changed_page, 100);
      depthrounds[d].push_back(t.best);
      depthrounds[d].push_back(t.median);
    }
    open_display(32, 0);
    Timing m = time_microseconds(memset_window, 100);
    memsetrounds.push_back(m.best);
    memsetrounds.push_back(m.median);
  }
  auto summary = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return Timing{v.front(), v[v.size() / 2]};
  };
  const Timing memsetall = summary(memsetrounds);
  for (int d = 0; d < 2; ++d) {
    const Timing t = summary(depthrounds[d]);
    std::printf("present zoom 2, depth %d, changed page, through the SDL platform: %.1f us min, %.1f us median; "
                "ratio to the memset (%.1f us min, %.1f median): %.2f min, %.2f median (limit 2)\n",
                depths[d], t.best, t.median, memsetall.best, memsetall.median, t.best / memsetall.best,
                t.median / memsetall.median);
  }

  // A fade at depth 8: every one of its 32 steps shows on the window.
  open_sdl_display(counting, 8);
  display_present(testpage.pixels.data());
  counting.shows = 0;
  auto fadestart = std::chrono::steady_clock::now();
  fadetorgb(0, 0, 0);
  double fade_us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - fadestart).count();
  std::printf("fade to black at depth 8: %d of 32 steps shown, %.1f us per step (its 15 ms waits left out)\n",
              counting.shows, fade_us / 32);
  // An unchanged page, which the window still shows.
  double same_us = best_microseconds([] { display_present(testpage.pixels.data()); }, 200);
  std::printf("an unchanged page at depth 8: %.1f us\n", same_us);
  platform().shutdown();
  set_platform(nullptr);
  benchmark::Shutdown();
  return 0;
}
