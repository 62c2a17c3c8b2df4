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
  const int out = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) std::abort();
  if (size > 0 && ::write(out, data, size) != static_cast<ssize_t>(size)) std::abort();
  ::close(out);
  return file;
}

}  // namespace fuzzsupport
