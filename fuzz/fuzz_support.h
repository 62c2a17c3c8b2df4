// Shared pieces of the fuzz targets: a private folder per process, the input
// written into a file there, and a quiet debug log.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/debuglog.h"
#include "engine/input.h"
#include "engine/platform.h"

// The harness's own bookkeeping (recording, comparing, restoring) is kept out
// of the coverage the fuzzer steers by: it would only add edges that no input
// can reach differently, and time to every run.
#if defined(__clang__)
#define FUZZ_HARNESS_CODE __attribute__((no_sanitize("coverage")))
#else
#define FUZZ_HARNESS_CODE
#endif

namespace fuzzsupport {

// Made once per process; each target manages what it puts inside. No debug
// log is kept, so millions of bad inputs neither fill the disk nor spend a
// write on each line.
inline const std::filesystem::path& workfolder() {
  static const std::filesystem::path folder = [] {
    const char* base = std::getenv("TMPDIR");
    std::filesystem::path made = std::filesystem::path(base && *base ? base : "/tmp") /
                                 ("talemill-fuzz-" + std::to_string(::getpid()));
    std::filesystem::remove_all(made);
    std::filesystem::create_directories(made);
    set_debuglog_path("");
    return made;
  }();
  return folder;
}

// Writes the fuzz input to a file of that name in the work folder.
inline std::filesystem::path write_input(const std::string& name, const uint8_t* data, size_t size) {
  const std::filesystem::path file = workfolder() / name;
  // Written over the old bytes and cut to length, so the file's pages are
  // reused rather than freed and taken again for each input.
  const int out = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (out < 0) std::abort();
  if (size > 0 && ::pwrite(out, data, size, 0) != static_cast<ssize_t>(size)) std::abort();
  if (::ftruncate(out, static_cast<off_t>(size)) != 0) std::abort();
  ::close(out);
  return file;
}

// A player who presses Escape every other tick, on a clock that moves only
// when the engine sleeps: a screen that waits for the player (a menu, a text
// box, a battle a script opened) ends soon, and no input waits in real time.
class QuickPlayer : public NullPlatform {
 public:
  double clock_seconds() override { return static_cast<double>(clock_ms) / 1000.0; }
  void sleep_ms(int ms) override {
    if (ms > 0) clock_ms += ms;
  }
  void pump_events() override {
    escape = !escape;
    inputpoll_pass();
  }
  bool key_down(int scancode) override { return escape && scancode == SC_ESCAPE; }
  // Back to the clock and keys it started with, so that a run can be repeated.
  void reset() {
    clock_ms = 1000;
    escape = false;
  }

 private:
  int64_t clock_ms = 1000;
  bool escape = false;
};

inline QuickPlayer& quick_player() {
  static QuickPlayer player;
  return player;
}

// Installs the quick player once per process.
inline void use_quick_player() { set_platform(&quick_player()); }

inline void reset_quick_player() { quick_player().reset(); }

}  // namespace fuzzsupport
