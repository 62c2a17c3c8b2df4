// The scripted platform of the tests: virtual clock, per-tick input script,
// captured pages, and the BMP helpers.
#include "tests/harness/scripted_platform.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "engine/display.h"
#include "engine/input.h"

namespace {

// Runs the engine against memory and a counter of virtual microseconds. The script calls queue
// closures in script_, ordered by tick; pump_events() moves to the next tick and runs those due,
// and they change the key, mouse, joystick and typed-key state that the Platform read calls
// return. sleep_ms() moves the clock and runs the input poll at the moments it crosses. Both end
// in check_idle(), which throws once the script is empty and a limit has passed. The BMP writers
// build the whole file in a string through put16 and put32, low byte first on any host.
void put16(std::string& out, uint32_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}

// Low half first, so 2835 (0x0B13) goes out as 13 0B 00 00.
void put32(std::string& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

// A bottom-up BMP: 8-bit with a 256-colour table, or 32-bit.
bool write_bmp(const std::string& path, int width, int height, int bits, const uint32_t* colours,
               const std::function<uint32_t(int, int)>& pixel) {
  // BMP rows fill whole 4-byte units: an 8-bit row of 318 pixels takes 320 bytes. 32-bit rows need
  // no padding.
  int rowbytes = bits == 8 ? (width + 3) / 4 * 4 : width * 4;
  uint32_t tablebytes = bits == 8 ? 1024 : 0;
  // Pixels start after the two headers and the table, at 1078 for 8-bit and 54 for 32-bit.
  uint32_t offset = 14 + 40 + tablebytes;
  std::string out;
  out += "BM";
  put32(out, offset + static_cast<uint32_t>(rowbytes * height));
  put32(out, 0);
  put32(out, offset);
  put32(out, 40);
  put32(out, static_cast<uint32_t>(width));
  put32(out, static_cast<uint32_t>(height));
  put16(out, 1);
  put16(out, static_cast<uint32_t>(bits));
  put32(out, 0);
  put32(out, static_cast<uint32_t>(rowbytes * height));
  put32(out, 2835);
  put32(out, 2835);
  put32(out, bits == 8 ? 256 : 0);
  put32(out, 0);
  if (bits == 8) {
    // Low byte first turns ARGB into the blue, green, red order of the table; the mask clears the
    // fourth byte, which the format reserves.
    for (int i = 0; i < 256; ++i) put32(out, colours[i] & 0xFFFFFF);
  }
  // A positive height in the header means the bottom row is stored first.
  for (int y = height - 1; y >= 0; --y) {
    std::string row;
    for (int x = 0; x < width; ++x) {
      uint32_t v = pixel(x, y);
      if (bits == 8) {
        row.push_back(static_cast<char>(v & 0xFF));
      } else {
        put32(row, v);
      }
    }
    row.resize(static_cast<size_t>(rowbytes), '\0');
    out += row;
  }
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(out.data(), static_cast<std::streamsize>(out.size()));
  // If the file did not open, the write does nothing and the result is false.
  return static_cast<bool>(file);
}

}  // namespace

ScriptedPlatform::ScriptedPlatform() = default;

ScriptedPlatform::~ScriptedPlatform() { uninstall(); }

// Leaves the idle limit and keepall_ alone, so both settings last from one install() to the next.
void ScriptedPlatform::reset_state() {
  clock_us_ = 0;
  nextpoll_us_ = 25000;
  // The pump increments before it applies input, so the first one is tick 0.
  tick_ = -1;
  lastinput_us_ = 0;
  lastinput_tick_ = -1;
  script_.clear();
  scheduled_ = 0;
  std::fill(std::begin(down_), std::end(down_), false);
  std::fill(std::begin(latch_), std::end(latch_), false);
  typed_.clear();
  mouseinside_ = false;
  mousex_ = mousey_ = mousebuttons_ = mouselatch_ = mousewheel_ = 0;
  for (auto& j : joysticks_) j = Joystick{};
  framecount_ = 0;
  frames_.clear();
  last_ = CapturedFrame{};
  windowsopened_ = 0;
  winwidth_ = winheight_ = 0;
  windepth_ = 8;
  winfullscreen_ = false;
  shows_ = 0;
  framebuffer_.clear();
  winpalette_.fill(0);
  palettesets_ = 0;
  title_.clear();
  cursorvisible_ = true;
  shutdowns_ = 0;
}

void ScriptedPlatform::install(bool startup) {
  // The engine may still run on another platform from an earlier test.
  video_reset();
  display_reset();
  input_reset();
  reset_state();
  set_platform(this);
  installed_ = true;
  // Starts only after set_platform(), so the engine comes up on this platform.
  if (startup) engine_startup();
}

// A second call returns at once, so the destructor may follow an explicit uninstall().
void ScriptedPlatform::uninstall() {
  if (!installed_) return;
  // The engine stops before the platform pointer is cleared below.
  if (engine_running()) engine_shutdown();
  // Another platform may have been set since install(); that one is left in place.
  if (platform_installed() && &platform() == this) set_platform(nullptr);
  installed_ = false;
}

void ScriptedPlatform::set_idle_limit(double seconds, int64_t ticks) {
  idlelimit_us_ = static_cast<int64_t>(seconds * 1e6);
  idlelimit_ticks_ = ticks;
}

// Script ----------------------------------------------------------------------

void ScriptedPlatform::schedule(int64_t tick, std::function<void()> action, When when) {
  // The running number keeps every key unique, so emplace drops nothing and actions of one tick
  // run in the order they were scheduled.
  script_.emplace(std::make_pair(tick, scheduled_++), std::make_pair(when, std::move(action)));
}

// Walks from the earliest entry up to the current tick, so overdue actions run too. Entries of the
// other stage are stepped over and stay queued.
void ScriptedPlatform::apply_due(When when) {
  for (auto it = script_.begin(); it != script_.end() && it->first.first <= tick_;) {
    if (it->second.first != when) {
      ++it;
      continue;
    }
    // The action is moved out and its entry erased before it runs; erase gives the next entry to
    // look at.
    auto action = std::move(it->second.second);
    it = script_.erase(it);
    action();
    // Both idle counts restart from the input just applied.
    lastinput_us_ = clock_us_;
    lastinput_tick_ = tick_;
  }
}

// Any entry still queued, however far ahead, holds off the exception.
void ScriptedPlatform::check_idle() {
  if (!script_.empty()) return;
  // Passing either limit is enough. With no input at all and a limit of 20000 ticks, tick 19999 is
  // still allowed and tick 20000 throws, because counting starts at -1.
  if (clock_us_ - lastinput_us_ > idlelimit_us_ || tick_ - lastinput_tick_ > idlelimit_ticks_) {
    throw ScriptExhausted("input script exhausted: still waiting at " + std::to_string(now()) +
                          " s (tick " + std::to_string(tick_) + ") after the last scripted input");
  }
}

void ScriptedPlatform::press(int code, int64_t tick) {
  // The key arrays have 128 entries, so other codes are dropped before a closure could index with
  // them.
  if (code < 0 || code > 127) return;
  schedule(tick, [this, code] { down_[code] = true; });
}

void ScriptedPlatform::release(int code, int64_t tick) {
  if (code < 0 || code > 127) return;
  schedule(tick, [this, code] { down_[code] = false; });
}

void ScriptedPlatform::hold(int code, int64_t fromtick, int64_t totick) {
  press(code, fromtick);
  // Input is applied before the tick's poll pass, so the release belongs one tick later:
  // hold(code, 0, 9) releases at tick 10.
  release(code, totick + 1);
}

void ScriptedPlatform::tap(int code, int64_t tick) {
  if (code < 0 || code > 127) return;
  // Sets only the latch, which the next key_down() for this code clears.
  schedule(tick, [this, code] { latch_[code] = true; });
}

void ScriptedPlatform::tap_between(int code, int64_t tick) {
  if (code < 0 || code > 127) return;
  schedule(tick, [this, code] { latch_[code] = true; }, When::AfterPass);
}

void ScriptedPlatform::type_char(int ch, int64_t tick) {
  schedule(tick, [this, ch] { typed_.push_back(ch); });
}

void ScriptedPlatform::close_request(int64_t tick) {
  // The request shares the typed-key queue, so characters queued earlier are taken first.
  schedule(tick, [this] { typed_.push_back(TYPED_KEY_CLOSE); });
}

void ScriptedPlatform::mouse(int64_t tick, int wx, int wy, int buttons, int wheel) {
  schedule(tick, [this, wx, wy, buttons, wheel] {
    mouseinside_ = true;
    mousex_ = wx;
    mousey_ = wy;
    mousebuttons_ = buttons;
    // The wheel is a stored value that repeated reads return unchanged, not a movement that a read
    // uses up.
    mousewheel_ = wheel;
  });
}

void ScriptedPlatform::mouse_page(int64_t tick, int x, int y, int buttons, int wheel) {
  schedule(tick, [this, x, y, buttons, wheel] {
    mouseinside_ = true;
    // Computed when the action runs, not when it is scheduled. At zoom 2 and letterbox 40, page
    // pixel (10, 20) becomes window pixel (20, 80).
    mousex_ = x * display.zoom;
    mousey_ = y * display.zoom + display.letterbox;
    mousebuttons_ = buttons;
    mousewheel_ = wheel;
  });
}

void ScriptedPlatform::mouse_outside(int64_t tick) {
  schedule(tick, [this] { mouseinside_ = false; });
}

void ScriptedPlatform::click(int64_t tick, int buttons) {
  // Clicks that come before the next successful read are merged into one mask.
  schedule(tick, [this, buttons] { mouselatch_ |= buttons; });
}

void ScriptedPlatform::joystick(int64_t tick, int joystick, double x, double y, uint32_t buttons) {
  if (joystick < 0 || joystick > 1) return;
  schedule(tick, [this, joystick, x, y, buttons] { joysticks_[joystick] = Joystick{true, x, y, buttons}; });
}

void ScriptedPlatform::joystick_absent(int64_t tick, int joystick) {
  if (joystick < 0 || joystick > 1) return;
  schedule(tick, [this, joystick] { joysticks_[joystick] = Joystick{}; });
}

void ScriptedPlatform::run_ticks(int n, const std::function<void()>& body, int ms) {
  for (int i = 0; i < n; ++i) {
    setwait(ms);
    snapshotkeys();
    if (body) body();
    dowait();
  }
}

// Platform ----------------------------------------------------------------------

void ScriptedPlatform::sleep_ms(int ms) {
  // A negative time counts as 0, so the clock never runs backwards.
  int64_t target = clock_us_ + int64_t{std::max(ms, 0)} * 1000;
  // Polls fall on multiples of 25 ms however the sleeps are cut. Sleeping 55 ms from 0 polls at 25
  // and 50, ends at 55 and leaves the next poll at 75.
  while (nextpoll_us_ <= target) {
    // The clock stands at the poll's own moment while the pass runs.
    clock_us_ = nextpoll_us_;
    nextpoll_us_ += 25000;
    inputpoll_pass();
  }
  clock_us_ = target;
  check_idle();
}

void ScriptedPlatform::pump_events() {
  ++tick_;
  apply_due(When::AtPump);
  inputpoll_pass();
  apply_due(When::AfterPass);
  // Comes last, so input applied in this tick has already restarted the idle counts.
  check_idle();
}

bool ScriptedPlatform::open_window(int width, int height, int depth, bool fullscreen, bool) {
  ++windowsopened_;
  winwidth_ = width;
  winheight_ = height;
  windepth_ = depth;
  winfullscreen_ = fullscreen;
  int bytes = depth == 8 ? 1 : 4;
  // Rounds up to whole words: a 3 by 3 window at depth 8 needs 9 bytes, so 3 words. The product is
  // taken in 64 bits.
  framebuffer_.assign(static_cast<size_t>((int64_t{width} * height * bytes + 3) / 4), 0);
  winpalette_.fill(0);
  return true;
}

void* ScriptedPlatform::lock_framebuffer(int& pitch_bytes) {
  // Empty until open_window() has run.
  if (framebuffer_.empty()) {
    pitch_bytes = 0;
    return nullptr;
  }
  // Rows follow each other without padding; window_pixel() relies on that.
  pitch_bytes = winwidth_ * (windepth_ == 8 ? 1 : 4);
  return framebuffer_.data();
}

uint32_t ScriptedPlatform::window_pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= winwidth_ || y >= winheight_) return 0;
  size_t i = static_cast<size_t>(y) * static_cast<size_t>(winwidth_) + static_cast<size_t>(x);
  // At depth 8 four pixels share a word, so the buffer is indexed by bytes.
  if (windepth_ == 8) return reinterpret_cast<const uint8_t*>(framebuffer_.data())[i];
  return framebuffer_[i];
}

void ScriptedPlatform::set_palette(const uint32_t colours[256]) {
  std::copy(colours, colours + 256, winpalette_.begin());
  ++palettesets_;
}

bool ScriptedPlatform::key_down(int scancode) {
  if (scancode < 0 || scancode > 127) return false;
  bool result = down_[scancode] || latch_[scancode];
  // Reading uses up the latch but not down_, so a tap is seen once and a held key until its
  // release.
  latch_[scancode] = false;
  return result;
}

int ScriptedPlatform::take_typed_key() {
  if (typed_.empty()) return TYPED_KEY_NONE;
  int key = typed_.front();
  typed_.erase(typed_.begin());
  return key;
}

bool ScriptedPlatform::read_mouse(int& wx, int& wy, int& wheel, int& buttons) {
  // The latch is kept while the pointer is outside, so a click waits for the first read inside.
  if (!mouseinside_) return false;
  wx = mousex_;
  wy = mousey_;
  wheel = mousewheel_;
  buttons = mousebuttons_ | mouselatch_;
  mouselatch_ = 0;
  return true;
}

void ScriptedPlatform::warp_mouse(int wx, int wy) {
  mousex_ = wx;
  mousey_ = wy;
  // Warping outside the window makes read_mouse() fail until the pointer is put back inside.
  mouseinside_ = wx >= 0 && wy >= 0 && wx < winwidth_ && wy < winheight_;
}

bool ScriptedPlatform::read_joystick(int joystick, double& x, double& y, uint32_t& buttons) {
  if (joystick < 0 || joystick > 1 || !joysticks_[joystick].present) return false;
  x = joysticks_[joystick].x;
  y = joysticks_[joystick].y;
  buttons = joysticks_[joystick].buttons;
  return true;
}

void ScriptedPlatform::page_presented(const uint8_t* pixels, const uint32_t colours[256]) {
  // Overwrites last_ in place, so a reference from last_frame() shows the newest page; frames_
  // gets separate copies.
  CapturedFrame& frame = last_;
  std::memcpy(frame.pixels.data(), pixels, PAGE_BYTES);
  std::copy(colours, colours + 256, frame.colours.begin());
  frame.index = framecount_++;
  frame.tick = tick_;
  frame.time = now();
  if (keepall_) frames_.push_back(frame);
}

const CapturedFrame& ScriptedPlatform::last_frame() const {
  if (framecount_ == 0) throw std::logic_error("no page has been presented");
  return last_;
}

// Helpers -------------------------------------------------------------------------

std::array<uint32_t, 256> colours_of(const MasterPalette& palette) {
  std::array<uint32_t, 256> colours{};
  for (size_t i = 0; i < 256; ++i) {
    // Alpha is always full: r 1, g 2, b 3 gives 0xFF010203.
    colours[i] = 0xFF000000u | (uint32_t{palette[i].r} << 16) | (uint32_t{palette[i].g} << 8) | palette[i].b;
  }
  return colours;
}

bool write_page_bmp(const std::string& path, const uint8_t* pixels, const uint32_t colours[256]) {
  return write_bmp(path, PAGE_WIDTH, PAGE_HEIGHT, 8, colours,
                   [pixels](int x, int y) { return uint32_t{pixels[y * PAGE_WIDTH + x]}; });
}

bool write_frame_bmp(const std::string& path, const CapturedFrame& frame) {
  return write_page_bmp(path, frame.pixels.data(), frame.colours.data());
}

bool write_window_bmp(const std::string& path, const ScriptedPlatform& sp) {
  // Any depth other than 8 is written as 32-bit, and the palette passed below is then not read.
  int bits = sp.window_depth() == 8 ? 8 : 32;
  return write_bmp(path, sp.window_width(), sp.window_height(), bits, sp.window_palette().data(),
                   [&sp](int x, int y) { return sp.window_pixel(x, y); });
}

::testing::AssertionResult page_matches(const uint8_t* actual, const uint8_t* expected,
                                        const uint32_t colours[256], const std::string& name) {
  int differing = 0, firstdiff = -1;
  for (int i = 0; i < PAGE_BYTES; ++i) {
    if (actual[i] != expected[i]) {
      if (firstdiff < 0) firstdiff = i;
      ++differing;
    }
  }
  // A match returns before any file is written.
  if (differing == 0) return ::testing::AssertionSuccess();
  write_page_bmp(name + "_actual.bmp", actual, colours);
  write_page_bmp(name + "_expected.bmp", expected, colours);
  // Turns the byte offset into page coordinates: offset PAGE_WIDTH + 5 is (5, 1).
  int x = firstdiff % PAGE_WIDTH, y = firstdiff / PAGE_WIDTH;
  return ::testing::AssertionFailure()
         << name << ": " << differing << " pixels differ; first at (" << x << ", " << y << "): "
         << int{actual[firstdiff]} << " instead of " << int{expected[firstdiff]} << " (written "
         << name << "_actual.bmp and " << name << "_expected.bmp)";
}
