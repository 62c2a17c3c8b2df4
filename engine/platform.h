// The platform beneath the graphics back-end: window, frame buffer, palette,
// keys by PC set-1 scan code, mouse, joysticks, the clock and sleeping.
// Two implementations: the SDL2 one (engine/backends/) used by the program,
// and the scripted one of the tests (tests/harness/), which has a virtual
// clock and takes its input from a per-tick script.
#pragma once

#include <cstdint>
#include <string>

// What take_typed_key() returns for the window-close request.
constexpr int TYPED_KEY_NONE = 0;
constexpr int TYPED_KEY_CLOSE = -1;

class Platform {
 public:
  virtual ~Platform() = default;

  // Clock in seconds with sub-millisecond resolution, and sleeping. Sleeping
  // pumps the platform's events on the main thread.
  virtual double clock_seconds() = 0;
  virtual void sleep_ms(int ms) = 0;
  // Called once by every snapshotkeys (main thread): take the platform's
  // pending events into the key-down table. The scripted platform counts these
  // calls as ticks and applies the input script here.
  virtual void pump_events() = 0;
  // True when the engine should run the input-poll thread; the scripted
  // platform runs each 25 ms poll pass from its virtual clock instead.
  virtual bool wants_poll_thread() const = 0;

  // Window and frame buffer. depth 8: one byte per pixel through the palette;
  // 24 and 32: 32-bit ARGB values. A fresh call recreates the window.
  virtual bool open_window(int width, int height, int depth, bool fullscreen, bool smooth) = 0;
  // The frame buffer: width*height pixels of bytes (depth 8) or uint32_t values.
  virtual void* lock_framebuffer(int& pitch_bytes) = 0;
  virtual void unlock_and_show() = 0;
  // ARGB colours for depth 8 (the window palette).
  virtual void set_palette(const uint32_t colours[256]) = 0;
  // True when a depth-8 window takes 32-bit colours like depth 32: the
  // engine looks the indices up itself, and shows the picture it holds again
  // whenever the palette changes, as an 8-bit window would at once.
  virtual bool depth8_takes_colours() const { return false; }
  virtual void set_title(const std::string& title) = 0;
  virtual void show_cursor(bool visible) = 0;

  // Input. key_down may be called from the poll thread, under the input mutex;
  // a key pressed and released between two calls still reads down once.
  virtual bool key_down(int scancode) = 0;
  // Next entry of the typed-key queue: TYPED_KEY_NONE, TYPED_KEY_CLOSE, or a
  // character code.
  virtual int take_typed_key() = 0;
  // Pointer in window pixels; false when it is outside the window.
  virtual bool read_mouse(int& wx, int& wy, int& wheel, int& buttons) = 0;
  virtual void warp_mouse(int wx, int wy) = 0;
  // Axes -1.0 .. 1.0 and a button bit mask; false when there is no such joystick.
  virtual bool read_joystick(int joystick, double& x, double& y, uint32_t& buttons) = 0;

  // Told of every page shown, with the colour table it was shown through
  // (ARGB), after the frame buffer was handed over. The SDL platform ignores
  // it; the scripted platform keeps the pages for the tests to look at.
  virtual void page_presented(const uint8_t* pixels, const uint32_t colours[256]) {}
  // True while the window still shows the picture of the last
  // unlock_and_show and nothing since (an expose, a new window) asks for it
  // to be drawn again: an unchanged picture then need not be handed over.
  // The scripted platform takes every picture.
  virtual bool picture_kept() { return false; }
  // The engine has stopped (the poll thread is joined): close the window and
  // release the platform. A later open_window starts it again.
  virtual void shutdown() {}
};

// No window and no input, the real clock: what stands in until start-up or a
// test installs a platform, and a base for platforms that replace only a part.
class NullPlatform : public Platform {
 public:
  double clock_seconds() override;
  void sleep_ms(int ms) override;
  void pump_events() override {}
  bool wants_poll_thread() const override { return false; }
  bool open_window(int, int, int, bool, bool) override { return false; }
  void* lock_framebuffer(int& pitch_bytes) override {
    pitch_bytes = 0;
    return nullptr;
  }
  void unlock_and_show() override {}
  void set_palette(const uint32_t[256]) override {}
  void set_title(const std::string&) override {}
  void show_cursor(bool) override {}
  bool key_down(int) override { return false; }
  int take_typed_key() override { return TYPED_KEY_NONE; }
  bool read_mouse(int&, int&, int&, int&) override { return false; }
  void warp_mouse(int, int) override {}
  bool read_joystick(int, double&, double&, uint32_t&) override { return false; }
};

// The platform in use. Start-up installs the SDL one; tests install theirs.
Platform& platform();
void set_platform(Platform* p);
bool platform_installed();
