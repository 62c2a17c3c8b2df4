// The platform in use, and the null platform that stands in until start-up or
// a test installs a real one: no window, no input, the real clock.
#include "engine/platform.h"

#include <chrono>
#include <thread>

namespace {

class NullPlatform final : public Platform {
 public:
  double clock_seconds() override {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
  }
  void sleep_ms(int ms) override {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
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

NullPlatform null_platform;
Platform* installed = nullptr;

}  // namespace

Platform& platform() { return installed ? *installed : null_platform; }

void set_platform(Platform* p) { installed = p; }

bool platform_installed() { return installed != nullptr; }
