// The platform in use, and the null platform that stands in until start-up or
// a test installs a real one: no window, no input, the real clock.
#include "engine/platform.h"

#include <chrono>
#include <thread>

double NullPlatform::clock_seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void NullPlatform::sleep_ms(int ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

namespace {

NullPlatform null_platform;
Platform* installed = nullptr;

}  // namespace

Platform& platform() { return installed ? *installed : null_platform; }

void set_platform(Platform* p) { installed = p; }

bool platform_installed() { return installed != nullptr; }
