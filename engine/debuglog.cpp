// The debug log g_debug.txt.
#include "engine/debuglog.h"

#include <cstdio>
#include <mutex>

namespace {

// Never destroyed, so that logging from other objects' destructors at exit
// still works.
std::string& logpath() {
  static std::string* path = new std::string("g_debug.txt");
  return *path;
}

std::mutex& logmutex() {
  static std::mutex* m = new std::mutex;
  return *m;
}

}  // namespace

void set_debuglog_path(const std::string& path) {
  std::lock_guard<std::mutex> lock(logmutex());
  logpath() = path;
}

const std::string& debuglog_path() { return logpath(); }

// Opened and closed for every line, so the log survives a crash up to the last
// line written; a log that cannot be opened loses the line.
void debuglogline(std::string_view text) {
  std::lock_guard<std::mutex> lock(logmutex());
  std::FILE* f = std::fopen(logpath().c_str(), "ab");
  if (!f) return;
  if (!text.empty()) std::fwrite(text.data(), 1, text.size(), f);
  std::fwrite("\r\n", 1, 2, f);
  std::fclose(f);
}
