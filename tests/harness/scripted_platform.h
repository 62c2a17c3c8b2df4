// The scripted platform: the back-end the tests run the engine on.
//
// It replaces the SDL window with memory and the real clock with a virtual one,
// takes its input from a script given per tick, and keeps the pages the engine
// presents, so a test can drive any loop and look at what it showed. The same
// script always gives the same pages.
//
// Usage:
//
//   ScriptedPlatform sp;
//   sp.install();               // platform set; pages, palette, UI colours,
//                               // display options, key tables, tick clock and
//                               // input hooks reset; engine_startup() run
//                               // (install(false) skips it, to set display
//                               // options before calling engine_startup())
//   sp.tap(SC_ENTER, 3);        // Enter pressed and released at tick 3
//   sp.hold(SC_DOWN, 0, 9);     // Down held during ticks 0..9
//   sp.close_request(20);       // the window-close request at tick 20
//   ... run the code under test ...
//   EXPECT_EQ(sp.frame_count(), 12);
//   const CapturedFrame& f = sp.last_frame();   // page bytes + colour table
//
// Ticks. Tick N is the N-th call of snapshotkeys() since install(), counted
// from 0 (each snapshotkeys calls Platform::pump_events once). Input given for
// tick N is applied at that pump, and a key that goes down there shows in the
// snapshot of that same tick: `tap(SC_ENTER, 0)` makes keystate(SC_ENTER) 7 right
// after the first snapshotkeys(). Input given for a tick already past applies
// at the next pump; `sp.next_tick()` is the tick the next snapshot will be.
// Waiting routines (waitforkey, waitanyinput, the fatal screen) call
// snapshotkeys once on entry and once per pass, so each pass is a tick.
//
// Time. The clock starts at 0 and moves only when the engine sleeps
// (dowait, fades, waitanyinput): setwait/dowait and fades take no real time.
// There is no poll thread: every 25 ms of virtual time, and once at every pump
// after the tick's input is applied, the platform runs inputpoll_pass().
//
// Keys: press/release/hold by PC set-1 scan code. tap() is down for one poll
// only (the latch of a key pressed and released between polls); tap_between()
// presses and releases a key after the snapshot of a tick, so the next
// snapshot sees bits 2 and 4 without bit 1. type_char queues a typed key.
//
// Mouse positions are window pixels (page pixel * zoom, + letterbox on y);
// mouse_page() converts from page pixels with the display settings of the
// moment. click() latches buttons for one read. Joysticks: axes -1.0..1.0 and
// a button bit mask; a joystick is absent until given.
//
// Running out of script: when no scripted input is left and the program keeps
// waiting (by default 60 s of virtual time or 20000 ticks after the last input,
// or after install), the platform throws ScriptExhausted from the sleep or the
// pump, so a test fails instead of hanging. Catch it where waiting forever is
// the behaviour under test; raise the limit with set_idle_limit for long runs
// (the limit stays across install()).
//
// Frames: every presented page is counted and the last one kept
// (`last_frame()`); keep_all_frames(true) keeps every one from then on
// (`frames()`). The window itself (the scaled, letterboxed picture in the
// frame buffer) is there too: window_pixel(x, y), window_palette().
//
// The debug log can be read back with tests/harness/logcheck.h.
//
// BMP helpers: write_page_bmp / write_window_bmp write what a person can look
// at; page_matches() compares a page with a golden one and, on a mismatch,
// writes both as BMP files into the test's working folder.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/platform.h"
#include "engine/video.h"

// Thrown by the scripted platform when the program keeps waiting after the
// input script ran out (see the top of this file).
class ScriptExhausted : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct CapturedFrame {
  std::array<uint8_t, PAGE_BYTES> pixels{};  // the page as presented
  std::array<uint32_t, 256> colours{};       // the colour table it was shown with (ARGB)
  int64_t index = 0;                         // 0 for the first frame after install
  int64_t tick = -1;                         // the tick it was presented in
  double time = 0.0;                         // virtual seconds
  uint8_t at(int x, int y) const { return pixels[static_cast<size_t>(y * PAGE_WIDTH + x)]; }
};

class ScriptedPlatform : public Platform {
 public:
  ScriptedPlatform();
  ~ScriptedPlatform() override;
  ScriptedPlatform(const ScriptedPlatform&) = delete;
  ScriptedPlatform& operator=(const ScriptedPlatform&) = delete;

  // Resets the video, display and input state, makes this the platform, and
  // starts the engine when asked. The destructor stops the engine and
  // uninstalls.
  void install(bool startup = true);
  void uninstall();

  // Clock and ticks.
  double now() const { return static_cast<double>(clock_us_) / 1e6; }
  int64_t tick() const { return tick_; }         // the last pump; -1 before the first
  int64_t next_tick() const { return tick_ + 1; }
  void advance_ms(int ms) { sleep_ms(ms); }       // as if the engine slept
  void set_idle_limit(double seconds, int64_t ticks = 20000);

  // Keys.
  void press(int code, int64_t tick);
  void release(int code, int64_t tick);
  void hold(int code, int64_t fromtick, int64_t totick);
  void tap(int code, int64_t tick);
  void tap(int code) { tap(code, next_tick()); }
  void tap_between(int code, int64_t tick);
  void type_char(int ch, int64_t tick);
  void close_request(int64_t tick);
  void close_request() { close_request(next_tick()); }

  // Mouse (window pixels) and joysticks.
  void mouse(int64_t tick, int wx, int wy, int buttons = 0, int wheel = 0);
  void mouse_page(int64_t tick, int x, int y, int buttons = 0, int wheel = 0);
  void mouse_outside(int64_t tick);
  void click(int64_t tick, int buttons);
  void joystick(int64_t tick, int joystick, double x, double y, uint32_t buttons);
  void joystick_absent(int64_t tick, int joystick);

  // Runs n ticks of a standard loop: setwait(ms), snapshotkeys(), body(), dowait().
  void run_ticks(int n, const std::function<void()>& body = {}, int ms = 55);

  // Presented pages.
  void keep_all_frames(bool keep) { keepall_ = keep; }
  int64_t frame_count() const { return framecount_; }
  const CapturedFrame& last_frame() const;  // throws std::logic_error when none
  const std::vector<CapturedFrame>& frames() const { return frames_; }

  // The window.
  int windows_opened() const { return windowsopened_; }
  int window_width() const { return winwidth_; }
  int window_height() const { return winheight_; }
  int window_depth() const { return windepth_; }
  bool window_fullscreen() const { return winfullscreen_; }
  int64_t shows() const { return shows_; }
  // The frame-buffer pixel: a palette index at depth 8, else an ARGB value.
  uint32_t window_pixel(int x, int y) const;
  const std::array<uint32_t, 256>& window_palette() const { return winpalette_; }
  int palette_sets() const { return palettesets_; }
  const std::string& title() const { return title_; }
  bool cursor_visible() const { return cursorvisible_; }
  int mouse_window_x() const { return mousex_; }
  int mouse_window_y() const { return mousey_; }
  int shutdowns() const { return shutdowns_; }

  // Platform.
  double clock_seconds() override { return now(); }
  void sleep_ms(int ms) override;
  void pump_events() override;
  bool wants_poll_thread() const override { return false; }
  bool open_window(int width, int height, int depth, bool fullscreen, bool smooth) override;
  void* lock_framebuffer(int& pitch_bytes) override;
  void unlock_and_show() override { ++shows_; }
  void set_palette(const uint32_t colours[256]) override;
  void set_title(const std::string& title) override { title_ = title; }
  void show_cursor(bool visible) override { cursorvisible_ = visible; }
  bool key_down(int scancode) override;
  int take_typed_key() override;
  bool read_mouse(int& wx, int& wy, int& wheel, int& buttons) override;
  void warp_mouse(int wx, int wy) override;
  bool read_joystick(int joystick, double& x, double& y, uint32_t& buttons) override;
  void page_presented(const uint8_t* pixels, const uint32_t colours[256]) override;
  void shutdown() override { ++shutdowns_; }

 private:
  struct Joystick {
    bool present = false;
    double x = 0, y = 0;
    uint32_t buttons = 0;
  };
  enum class When { AtPump, AfterPass };
  void schedule(int64_t tick, std::function<void()> action, When when = When::AtPump);
  void apply_due(When when);
  void check_idle();
  void reset_state();

  int64_t clock_us_ = 0;
  int64_t nextpoll_us_ = 25000;
  int64_t tick_ = -1;
  int64_t lastinput_us_ = 0;
  int64_t lastinput_tick_ = -1;
  int64_t idlelimit_us_ = 60'000'000;
  int64_t idlelimit_ticks_ = 20000;
  uint64_t scheduled_ = 0;
  // Key: (tick, order of scheduling).
  std::map<std::pair<int64_t, uint64_t>, std::pair<When, std::function<void()>>> script_;

  bool down_[128] = {};
  bool latch_[128] = {};
  std::vector<int> typed_;
  bool mouseinside_ = false;
  int mousex_ = 0, mousey_ = 0, mousebuttons_ = 0, mouselatch_ = 0, mousewheel_ = 0;
  Joystick joysticks_[2];

  bool keepall_ = false;
  int64_t framecount_ = 0;
  CapturedFrame last_;
  std::vector<CapturedFrame> frames_;

  int windowsopened_ = 0;
  int winwidth_ = 0, winheight_ = 0, windepth_ = 8;
  bool winfullscreen_ = false;
  int64_t shows_ = 0;
  std::vector<uint32_t> framebuffer_;  // one uint32_t per pixel is enough for every depth
  std::array<uint32_t, 256> winpalette_{};
  int palettesets_ = 0;
  std::string title_;
  bool cursorvisible_ = true;
  int shutdowns_ = 0;
  bool installed_ = false;
};

// The colour table (ARGB) of a master palette, as the back-end builds it.
std::array<uint32_t, 256> colours_of(const MasterPalette& palette);

// BMP files a person can look at: an 8-bit page with its colours, and the
// scripted window (8-bit through its palette, else 32-bit).
bool write_page_bmp(const std::string& path, const uint8_t* pixels, const uint32_t colours[256]);
bool write_frame_bmp(const std::string& path, const CapturedFrame& frame);
bool write_window_bmp(const std::string& path, const ScriptedPlatform& sp);

// A page compared byte for byte with the expected one; on a mismatch writes
// <name>_actual.bmp and <name>_expected.bmp and names the first difference.
::testing::AssertionResult page_matches(const uint8_t* actual, const uint8_t* expected,
                                        const uint32_t colours[256], const std::string& name);
