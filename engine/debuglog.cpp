// The debug log g_debug.txt.
#include "engine/debuglog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <string>

namespace {

// Never destroyed, so that logging from other objects' destructors at exit
// still works.
std::string& logpath() {
  static std::string* path = new std::string("g_debug.txt");
  return *path;
}

// Whether a log is kept at all (a path is set), read without the lock so
// that a run keeping no log spends nothing on each line.
std::atomic<bool> logkept{true};

std::mutex& logmutex() {
  static std::mutex* m = new std::mutex;
  return *m;
}

// The log stays open between lines. It is opened again when its name no
// longer leads to the open file (it was removed or replaced, or the current
// folder changed under a relative name).
int logfd = -1;
dev_t logdevice = 0;
ino_t loginode = 0;

void close_log() {
  if (logfd >= 0) ::close(logfd);
  logfd = -1;
}

// A log name that leads to anything but a regular file (a pipe, a device, a
// folder) is refused: said once on standard error, and its lines dropped
// until the log is pointed elsewhere. Opening it without blocking keeps a
// pipe that no one reads from stopping the player.
bool logrefused = false;

void refuse_log() {
  logrefused = true;
  const std::string note = logpath() + " is not a regular file; the debug log is not kept\n";
  const ssize_t wrote = ::write(STDERR_FILENO, note.data(), note.size());
  static_cast<void>(wrote);
}

// The open log, or -1 when it cannot be opened (the line is then lost).
int open_log() {
  if (logfd >= 0) {
    struct stat named {};
    if (::stat(logpath().c_str(), &named) != 0 || named.st_dev != logdevice || named.st_ino != loginode) close_log();
  }
  if (logfd >= 0) return logfd;
  if (logrefused) return -1;
  const int fd = ::open(logpath().c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) {
    // A pipe with no reader, or a folder.
    if (errno == ENXIO || errno == EISDIR) refuse_log();
    return -1;
  }
  struct stat opened {};
  if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
    ::close(fd);
    refuse_log();
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  logfd = fd;
  logdevice = opened.st_dev;
  loginode = opened.st_ino;
  return logfd;
}

}  // namespace

void set_debuglog_path(const std::string& path) {
  std::lock_guard<std::mutex> lock(logmutex());
  if (path != logpath()) close_log();
  logrefused = false;
  logpath() = path;
  logkept.store(!path.empty(), std::memory_order_relaxed);
}

const std::string& debuglog_path() { return logpath(); }

// Each line goes out with one write to the file opened for appending, so the
// log holds every line up to a crash and lines of two processes never mix.
void debuglogline(std::string_view text) {
  if (!logkept.load(std::memory_order_relaxed)) return;
  std::lock_guard<std::mutex> lock(logmutex());
  if (logpath().empty()) return;
  const int fd = open_log();
  if (fd < 0) return;
  std::string line;
  line.reserve(text.size() + 2);
  line.append(text);
  line.append("\r\n");
  size_t done = 0;
  while (done < line.size()) {
    const ssize_t wrote = ::write(fd, line.data() + done, line.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      // A log that went away (a full disk, a removed folder) is tried afresh
      // with the next line.
      close_log();
      return;
    }
    done += static_cast<size_t>(wrote);
  }
}
