// Lump archives, the case-blind name resolver, and the file and folder
// utilities every loader uses.

#include "engine/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "engine/debuglog.h"
#include "engine/util.h"

namespace {

// Lump data is copied through one buffer of this size per archive.
constexpr size_t LUMP_COPY_BUFFER = 16383;
constexpr size_t FILE_COPY_PIECE = 16000;
// The longest lump name the reader accepts; it reads one byte more to tell.
constexpr size_t LUMP_NAME_MAX = 50;

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

FileHandle open_file(const fs::path& name, const char* mode) { return open_file_handle(name, mode); }

// Logs a line about a file that is not a regular file once for that entry of
// the file system, whichever reader refuses it: a loader that tries a refused
// file again and again (a sprite set fetched for every picture drawn, after
// the test that it can be read) adds nothing more to the log. An entry made
// anew under the name (another inode, or the same one at another change
// time) is told of again.
void log_refused_once(const struct stat& info, const std::string& line) {
  static std::mutex guard;
  static std::set<std::string> told;
  std::string key = std::to_string(info.st_dev) + ':' + std::to_string(info.st_ino) + ':' +
                    std::to_string(info.st_ctim.tv_sec) + '.' + std::to_string(info.st_ctim.tv_nsec);
  {
    std::lock_guard<std::mutex> lock(guard);
    // A bound on what is remembered; past it a line may come again.
    if (told.size() >= 4096) told.clear();
    if (!told.insert(std::move(key)).second) return;
  }
  debuglogline(line);
}

// canreadfile's test on a path already resolved.
int32_t canread_exact(const fs::path& resolved) {
  // Without blocking, so that a pipe with no writer does not stop the test;
  // a folder, a pipe or a device is not a readable file.
  const int fd = ::open(resolved.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) {
    struct stat info {};
    const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    ::close(fd);
    if (regular) return -1;
    if (S_ISDIR(info.st_mode))
      log_refused_once(info, "Error " + std::to_string(EISDIR) + " reading " + resolved.string());
    else
      log_refused_once(info, "Error " + std::to_string(EINVAL) + " reading " + resolved.string() + ": not a regular file");
    return 0;
  }
  const int error = errno;
  if (error == ENOENT) return 0;
  debuglogline("Error " + std::to_string(error) + " reading " + resolved.string());
  return 0;
}

// The open-for-reading-and-writing test on the exact path, creating the file
// empty when it is missing.
int32_t canwrite_exact(const fs::path& name) {
  int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) return 0;
  ::close(fd);
  return -1;
}

// Opens a file for writing, created or emptied; -1 when it does not open. A
// new file is made without a truncation: on some file systems truncating a
// file marks it to be flushed to disk when it closes, a disk write per lump.
int open_for_writing(const fs::path& name) {
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd >= 0 || errno != EEXIST) return fd;
  // An existing entry is only ever a file of that folder, never where a
  // link of that name points.
  return ::open(name.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
}

bool write_all(int fd, const char* data, size_t count) {
  while (count > 0) {
    const ssize_t wrote = ::write(fd, data, count);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    data += wrote;
    count -= static_cast<size_t>(wrote);
  }
  return true;
}

// A lump name the reader writes into the destination folder must stay a plain
// file name there: no folder part, no drive, nothing that names the folder
// itself or its parent, no line breaks.
bool lump_name_is_safe(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name) {
    if (c == '/' || c == '\\' || c == ':' || c == '\0' || c == '\r' || c == '\n') return false;
  }
  return true;
}

// Windows-style file mask matching for the folder listings: case-blind, "*"
// any run of characters, "?" any one character, and "*.*" everything.
bool mask_matches(std::string_view name, std::string_view mask) {
  if (mask == "*.*") mask = "*";
  size_t ni = 0, mi = 0, starmask = std::string_view::npos, starname = 0;
  while (ni < name.size()) {
    if (mi < mask.size() && (mask[mi] == '?' || ascii_lower(mask[mi]) == ascii_lower(name[ni]))) {
      ++ni;
      ++mi;
    } else if (mi < mask.size() && mask[mi] == '*') {
      starmask = mi++;
      starname = ni;
    } else if (starmask != std::string_view::npos) {
      mi = starmask + 1;
      ni = ++starname;
    } else {
      return false;
    }
  }
  while (mi < mask.size() && mask[mi] == '*') ++mi;
  return mi == mask.size();
}

// Calls visit(name, type) for each entry of a folder but "." and "..", the
// type as the listing gives it (DT_UNKNOWN when it gives none), until the
// listing ends or fails; nothing when the folder does not open. The entries
// are read in pieces into a buffer on the stack (a directory stream would
// allocate a large one for each listing) and no path is built for an entry.
template <typename Visit>
void for_each_folder_entry(const std::string& folder, Visit visit) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  alignas(dirent64) char piece[4096];
  for (;;) {
    const ssize_t got = ::getdents64(fd, piece, sizeof piece);
    if (got <= 0) break;
    for (ssize_t at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const dirent64*>(piece + at);
      at += entry->d_reclen;
      const std::string_view name(entry->d_name);
      if (name == "." || name == "..") continue;
      visit(name, entry->d_type);
    }
  }
  ::close(fd);
}

// Whether a listed entry is a folder, a link counting as what it points to.
bool entry_is_folder(const std::string& folder, std::string_view name, unsigned char type) {
  if (type != DT_UNKNOWN && type != DT_LNK) return type == DT_DIR;
  std::string path = folder;
  if (path.back() != '/') path += '/';
  path += name;
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Case-blind, then by bytes.
bool listed_before(std::string_view a, std::string_view b) {
  const size_t common = std::min(a.size(), b.size());
  for (size_t i = 0; i < common; ++i) {
    const auto ca = static_cast<unsigned char>(ascii_lower(a[i])), cb = static_cast<unsigned char>(ascii_lower(b[i]));
    if (ca != cb) return ca < cb;
  }
  return a.size() != b.size() ? a.size() < b.size() : a < b;
}

enum class LumpStep { Next, Stop };

// An archive read through one buffer: the headers byte by byte, small lumps
// through the buffer (which also holds the headers that follow them), large
// ones copied within the kernel where it can.
class ArchiveReader {
 public:
  explicit ArchiveReader(const fs::path& archive) {
    // Not blocking on a pipe; anything but a plain file is refused below.
    fd = ::open(archive.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat info;
    if (fd >= 0 && (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))) {
      ::close(fd);
      fd = -1;
    }
    if (fd < 0) return;
    filesize = static_cast<uint64_t>(info.st_size);
    // No larger than the archive: a lump never is, so a smaller buffer
    // changes nothing in how it is read or copied.
    buffer.resize(static_cast<size_t>(std::clamp<uint64_t>(filesize, 1, LUMP_COPY_BUFFER)));
  }
  ~ArchiveReader() {
    if (fd >= 0) ::close(fd);
  }
  ArchiveReader(const ArchiveReader&) = delete;
  ArchiveReader& operator=(const ArchiveReader&) = delete;

  bool opened() const { return fd >= 0; }
  uint64_t size() const { return filesize; }
  uint64_t bytesleft() const { return filesize - std::min(filesize, position); }

  // The next byte, or -1 at the end of the file.
  int getbyte() {
    if (!buffered(position) && !fill(position)) return -1;
    return static_cast<uint8_t>(buffer[static_cast<size_t>(position++ - bufferstart)]);
  }
  void skip(uint64_t count) { position += count; }

  // Copies the next count bytes to an open file.
  bool copy_to(int out, uint64_t count) {
    // A lump larger than the buffer is copied within the kernel from its
    // first byte on, even when the buffer holds its start, so the target is
    // written in whole pages, into space reserved for it at once (where the
    // file system cannot reserve, nothing is lost). Whatever the kernel
    // cannot copy goes through the buffer.
    if (count > buffer.size()) ::fallocate(out, 0, 0, static_cast<off_t>(count));
    while (count > buffer.size()) {
      off_t readat = static_cast<off_t>(position);
      const ssize_t moved = ::copy_file_range(fd, &readat, out, nullptr, static_cast<size_t>(count), 0);
      if (moved <= 0) break;
      position += static_cast<uint64_t>(moved);
      count -= static_cast<uint64_t>(moved);
    }
    while (count > 0) {
      if (!buffered(position) && !fill(position)) return false;
      const uint64_t available = bufferstart + bufferlength - position;
      const size_t piece = static_cast<size_t>(std::min(count, available));
      if (!write_all(out, buffer.data() + (position - bufferstart), piece)) return false;
      position += piece;
      count -= piece;
    }
    return true;
  }

 private:
  bool buffered(uint64_t at) const { return at >= bufferstart && at < bufferstart + bufferlength; }
  bool fill(uint64_t at) {
    bufferstart = at;
    bufferlength = 0;
    ssize_t got;
    do {
      got = ::pread(fd, buffer.data(), buffer.size(), static_cast<off_t>(at));
    } while (got < 0 && errno == EINTR);
    if (got <= 0) return false;
    bufferlength = static_cast<uint64_t>(got);
    return true;
  }

  int fd = -1;
  uint64_t filesize = 0;
  uint64_t position = 0;
  std::vector<char> buffer;
  uint64_t bufferstart = 0, bufferlength = 0;
};

// Walks the lumps of an archive from the start to the end of the file. For
// each lump with a sound header, visit(name, length, reader) is called with
// the reader at the lump's data; it must take exactly the data (copy it or
// skip it) or return Stop. Bad headers are logged and end the walk.
template <class Visit>
void walk_lumps(const fs::path& archive, Visit&& visit) {
  ArchiveReader reader(archive);
  if (!reader.opened()) return;
  int byte = reader.getbyte();
  while (byte >= 0) {
    std::string name;
    while (byte > 0 && name.size() <= LUMP_NAME_MAX) {
      name.push_back(static_cast<char>(byte));
      byte = reader.getbyte();
    }
    if (name.size() > LUMP_NAME_MAX) {
      debuglogline("corrupt lump file: lump name too long");
      return;
    }
    name = lowercase(name);
    if (!lump_name_is_safe(name)) {
      debuglogline("unsafe lump name " + name);
      return;
    }
    int lengthbytes[4] = {-1, -1, -1, -1};
    if (byte == 0) {
      for (int& b : lengthbytes) b = reader.getbyte();
    }
    if (lengthbytes[3] < 0) {
      debuglogline("corrupt lump file: the archive ends inside the header of lump " + name);
      return;
    }
    // The length's bytes hold bits 16-23, 24-31, 0-7 and 8-15, in that order.
    const uint32_t length = (static_cast<uint32_t>(lengthbytes[0]) << 16) |
                            (static_cast<uint32_t>(lengthbytes[1]) << 24) | static_cast<uint32_t>(lengthbytes[2]) |
                            (static_cast<uint32_t>(lengthbytes[3]) << 8);
    if (length > reader.size()) {
      debuglogline("corrupt lump size" + std::to_string(length) + " exceeds source size" +
                   std::to_string(reader.size()));
      return;
    }
    if (length > reader.bytesleft()) {
      debuglogline("corrupt lump file: lump " + name + " is cut off: " + std::to_string(length) +
                   " bytes needed, " + std::to_string(reader.bytesleft()) + " left");
      return;
    }
    if (visit(name, length, reader) == LumpStep::Stop) return;
    byte = reader.getbyte();
  }
}

// Copies a file through the buffer, up to limit bytes.
bool copy_stream(std::FILE* from, std::FILE* to, uint64_t limit, std::vector<char>& buffer) {
  while (limit > 0) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(limit, buffer.size()));
    const size_t got = std::fread(buffer.data(), 1, want, from);
    if (got == 0) return std::ferror(from) == 0;
    if (std::fwrite(buffer.data(), 1, got, to) != got) return false;
    limit -= got;
  }
  return true;
}

// Folder listings of the resolver, by folder: each entry's lower-cased name
// and its spelling (the all-lower-case one when several differ only in case,
// else the first in byte order). A listing is trusted while the folder's
// modification time is unchanged and was already some seconds old when the
// listing was taken, since file times move in coarse steps and a change in
// the same step would not show.
struct FolderListing {
  fs::file_time_type modified;
  fs::file_time_type taken;
  std::unordered_map<std::string, std::string> names;
};
constexpr auto LISTING_SETTLED = std::chrono::seconds(2);
constexpr size_t LISTING_CACHE_FOLDERS = 64;

// Whether what was seen of a folder when its modification time was modified
// still holds, now that it is current.
bool folder_unchanged(fs::file_time_type current, fs::file_time_type modified, fs::file_time_type taken) {
  return current == modified && modified + LISTING_SETTLED < taken;
}

std::mutex listingguard;
std::unordered_map<std::string, FolderListing> listings;

void take_listing(const fs::path& folder, FolderListing& listing) {
  listing.names.clear();
  for_each_folder_entry(folder.string(), [&](std::string_view entry, unsigned char) {
    std::string key = lowercase(entry);
    auto [slot, added] = listing.names.try_emplace(key, entry);
    if (!added && slot->second != key && (entry == key || entry < slot->second)) slot->second = entry;
  });
}

// The spelling of name in folder, or "" when no entry matches without case.
std::string find_without_case(const fs::path& folder, const std::string& name) {
  std::error_code ec;
  const fs::file_time_type modified = fs::last_write_time(folder, ec);
  if (ec) return "";
  std::lock_guard<std::mutex> lock(listingguard);
  const std::string key = folder.string();
  auto found = listings.find(key);
  const bool trusted =
      found != listings.end() && folder_unchanged(modified, found->second.modified, found->second.taken);
  if (!trusted) {
    if (found == listings.end()) {
      if (listings.size() >= LISTING_CACHE_FOLDERS) listings.clear();
      found = listings.try_emplace(key).first;
    }
    found->second.taken = fs::file_time_type::clock::now();
    found->second.modified = modified;
    take_listing(folder, found->second);
  }
  const auto entry = found->second.names.find(lowercase(name));
  return entry == found->second.names.end() ? "" : entry->second;
}

}  // namespace

void FileCloser::operator()(std::FILE* file) const {
  if (file) std::fclose(file);
}

FileHandle open_file_handle(const fs::path& name, const char* mode) {
  return FileHandle(mode[0] == 'r' ? fopen_regular(name, mode) : std::fopen(name.c_str(), mode));
}

namespace {

// A descriptor of name when it is a regular file, with its status; -1 with
// errno set otherwise (ENOENT for a missing one, logged when it is anything
// else). Opened without blocking, so that a pipe with no writer or a device
// cannot stop the player in the open.
int open_regular_descriptor(const fs::path& name, bool update, std::string_view who, struct stat& info) {
  const int fd = ::open(name.c_str(), (update ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    if (error != ENOENT && error != ENOTDIR) {
      debuglogline(std::string(who) + "error " + std::to_string(error) + " opening " + name.string());
    }
    errno = error == ENOTDIR ? ENOENT : error;
    return -1;
  }
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    log_refused_once(info, std::string(who) + name.string() + " is not a regular file; not read");
    ::close(fd);
    errno = EINVAL;
    return -1;
  }
  return fd;
}

// What a log line of the reader who begins with ("who: ", or nothing).
std::string log_prefix(std::string_view who) { return who.empty() ? std::string() : std::string(who) + ": "; }

std::FILE* open_regular_logged(const fs::path& name, const char* mode, std::string_view who) {
  const bool update = std::string_view(mode).find('+') != std::string_view::npos;
  struct stat info {};
  const int fd = open_regular_descriptor(name, update, who, info);
  if (fd < 0) return nullptr;
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::FILE* file = ::fdopen(fd, mode);
  if (!file) ::close(fd);
  return file;
}

}  // namespace

std::FILE* fopen_regular(const fs::path& name, const char* mode) { return open_regular_logged(name, mode, ""); }

FileHandle open_regular_file(const fs::path& name, const char* mode, std::string_view who) {
  return FileHandle(open_regular_logged(name, mode, log_prefix(who)));
}

bool read_regular_file(const fs::path& name, int64_t offset, int64_t count, std::string& bytes, std::string_view who) {
  bytes.clear();
  struct stat info {};
  const int fd = open_regular_descriptor(name, false, log_prefix(who), info);
  if (fd < 0) return false;
  const int64_t size = static_cast<int64_t>(info.st_size);
  if (offset < 0 || offset >= size) {
    ::close(fd);
    return offset >= 0;
  }
  const int64_t want = count < 0 ? size - offset : std::min(count, size - offset);
  bytes.resize(static_cast<size_t>(want));
  int64_t done = 0;
  while (done < want) {
    const ssize_t got = ::pread(fd, bytes.data() + done, static_cast<size_t>(want - done), static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += got;
  }
  ::close(fd);
  bytes.resize(static_cast<size_t>(done));
  return true;
}

fs::path resolve_path(const fs::path& path) {
  if (path.empty()) return path;
  std::error_code ec;
  if (fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec) return path;
  const std::string last = path.filename().string();
  if (last.empty() || last == "." || last == "..") return path;
  const fs::path parent = path.parent_path();
  const std::string found = find_without_case(parent.empty() ? fs::path(".") : parent, last);
  return parent / (found.empty() ? lowercase(last) : found);
}

void remember_missing(MissingFile& memory, const fs::path& file) {
  const fs::path parent = file.parent_path();
  memory.folder = parent.empty() ? fs::path(".") : parent;
  // The folder's time is read after the file was found missing: a file made
  // in between leaves a time too recent to be trusted.
  std::error_code ec;
  memory.modified = fs::last_write_time(memory.folder, ec);
  memory.taken = fs::file_time_type::clock::now();
  memory.set = !ec;
}

bool still_missing(const MissingFile& memory) {
  if (!memory.set) return false;
  std::error_code ec;
  const fs::file_time_type modified = fs::last_write_time(memory.folder, ec);
  return !ec && folder_unchanged(modified, memory.modified, memory.taken);
}

void extractlumps(const fs::path& archive, const fs::path& destfolder) { extractlumpsmatching(archive, "", destfolder); }

void extractlumpsmatching(const fs::path& archive, std::string_view filter, const fs::path& destfolder) {
  const fs::path source = resolve_path(archive);
  if (canread_exact(source) != -1) return;
  const std::string pattern = lowercase(filter);
  const bool singlelump = !pattern.empty() && pattern.find_first_of("*?") == std::string::npos;
  walk_lumps(source, [&](const std::string& name, uint32_t length, ArchiveReader& reader) {
    if (!lumpnamematches(name, pattern)) {
      reader.skip(length);
      return LumpStep::Next;
    }
    const fs::path target = destfolder / name;
    const int out = open_for_writing(target);
    if (out < 0) return LumpStep::Stop;
    const bool copied = reader.copy_to(out, length);
    const bool closed = ::close(out) == 0;
    if (!copied || !closed) {
      // Not left behind at a length that looks whole.
      debuglogline("could not write lump " + name + " to " + target.string());
      ::unlink(target.c_str());
      return LumpStep::Stop;
    }
    return singlelump ? LumpStep::Stop : LumpStep::Next;
  });
}

int32_t lumparchivehas(const fs::path& archive, std::string_view lumpname) {
  const fs::path source = resolve_path(archive);
  if (canread_exact(source) != -1) return 0;
  const std::string pattern = lowercase(lumpname);
  int32_t found = 0;
  walk_lumps(source, [&](const std::string& name, uint32_t length, ArchiveReader& reader) {
    if (lumpnamematches(name, pattern)) {
      found = -1;
      return LumpStep::Stop;
    }
    reader.skip(length);
    return LumpStep::Next;
  });
  return found;
}

void writelumparchive(const fs::path& listfile, const fs::path& archive, const fs::path& sourcefolder) {
  FileHandle list = open_file(resolve_path(listfile), "rb");
  if (!list) return;
  FileHandle out = open_file(resolve_path(archive), "wb");
  if (!out) return;
  std::vector<char> buffer(FILE_COPY_PIECE);
  std::string line;
  auto writeone = [&](std::string name) {
    while (!name.empty() && (name.back() == '\r' || name.back() == '\n')) name.pop_back();
    if (name.empty()) return;
    const size_t dot = name.find('.');
    const size_t stemlength = dot == std::string::npos ? name.size() : dot;
    const size_t extlength = dot == std::string::npos ? 0 : name.size() - dot;
    if (stemlength > 8 || extlength > 4) {
      debuglogline("name too long: " + name + " name = " + std::to_string(stemlength) +
                   ", ext = " + std::to_string(extlength));
      return;
    }
    const fs::path sourcename = resolve_path(sourcefolder / name);
    FileHandle in = open_file(sourcename, "rb");
    if (!in) return;
    std::error_code ec;
    const uintmax_t size = fs::file_size(sourcename, ec);
    if (ec || size > 0xFFFFFFFFu) return;
    const uint32_t length = static_cast<uint32_t>(size);
    std::string header = uppercase(name);
    header.push_back('\0');
    header.push_back(static_cast<char>((length >> 16) & 0xFF));
    header.push_back(static_cast<char>((length >> 24) & 0xFF));
    header.push_back(static_cast<char>(length & 0xFF));
    header.push_back(static_cast<char>((length >> 8) & 0xFF));
    std::fwrite(header.data(), 1, header.size(), out.get());
    copy_stream(in.get(), out.get(), length, buffer);
  };
  int c;
  while ((c = std::fgetc(list.get())) != EOF) {
    if (c == '\n') {
      writeone(line);
      line.clear();
    } else {
      line.push_back(static_cast<char>(c));
    }
  }
  writeone(line);
}

int32_t lumpnamematches(std::string_view name, std::string_view pattern) {
  if (pattern.empty()) return 1;
  size_t ni = 0, pi = 0;
  while (ni < name.size() && pi < pattern.size() && pattern[pi] != '*') {
    if (name[ni] != pattern[pi] && pattern[pi] != '?') return 0;
    ++ni;
    ++pi;
  }
  if (pi == pattern.size() && ni < name.size()) return 0;
  // A "*" followed by more pattern always takes at least one name character.
  size_t markpattern = pi, markname = ni;
  while (ni < name.size()) {
    if (pi == pattern.size()) {
      pi = markpattern;
      ni = ++markname;
    } else if (pattern[pi] == '*') {
      ++pi;
      if (pi == pattern.size()) return 1;
      ++ni;
      markpattern = pi;
      markname = ni;
    } else if (name[ni] == pattern[pi] || pattern[pi] == '?') {
      ++ni;
      ++pi;
    } else {
      pi = markpattern;
      ni = ++markname;
    }
  }
  while (pi < pattern.size() && pattern[pi] == '*') ++pi;
  return pi == pattern.size() ? 1 : 0;
}

int32_t canreadfile(const fs::path& name) { return canread_exact(resolve_path(name)); }

int32_t canwritefile(const fs::path& name) {
  if (name.empty()) return 0;
  return canwrite_exact(resolve_path(name));
}

int32_t filepresent(const fs::path& name) {
  if (name.empty()) return 0;
  return canreadfile(name);
}

int32_t folderpresent(const fs::path& path) {
  if (path.empty()) return 0;
  std::error_code ec;
  return fs::is_directory(resolve_path(path), ec) ? -1 : 0;
}

std::vector<ListedName> listnames(const std::string& mask, bool hidden) {
  const size_t cut = mask.find_last_of("/\\");
  const std::string folder = cut == std::string::npos ? std::string(".") : mask.substr(0, cut + 1);
  const std::string_view namemask = std::string_view(mask).substr(cut == std::string::npos ? 0 : cut + 1);
  std::vector<ListedName> names;
  for_each_folder_entry(folder, [&](std::string_view entry, unsigned char type) {
    // A name with a line break would split into two lines of a list.
    if (entry.find_first_of("\r\n") != std::string_view::npos) return;
    if (!hidden && entry.front() == '.') return;
    if (!mask_matches(entry, namemask)) return;
    names.push_back({std::string(entry), entry_is_folder(folder, entry, type)});
  });
  // The same order for every run: case-blind, then by bytes.
  std::sort(names.begin(), names.end(),
            [](const ListedName& a, const ListedName& b) { return listed_before(a.name, b.name); });
  return names;
}

std::vector<std::string> listfilenames(const std::string& mask, bool folders, bool hidden) {
  std::vector<std::string> names;
  for (ListedName& listed : listnames(mask, hidden)) {
    if (listed.folder == folders) names.push_back(std::move(listed.name));
  }
  return names;
}

bool name_matches_mask(std::string_view name, std::string_view mask) { return mask_matches(name, mask); }

void listfiles(const std::string& mask, int32_t attribute, const fs::path& outfile) {
  std::string text;
  for (const std::string& entry : listfilenames(mask, attribute == 16, true)) text += entry + "\r\n";
  FileHandle out = open_file(resolve_path(outfile), "wb");
  if (!out) {
    debuglogline("listfiles: could not write " + outfile.string());
    return;
  }
  std::fwrite(text.data(), 1, text.size(), out.get());
}

void listfilesto(const std::string& mask, int32_t attribute, const fs::path& outfile, int32_t unused) {
  listfiles(mask, attribute, outfile);
}

void copyfilechunked(const fs::path& source, const fs::path& dest) {
  FileHandle in = open_file(resolve_path(source), "rb");
  if (!in) return;
  FileHandle out = open_file(resolve_path(dest), "wb");
  if (!out) return;
  std::vector<char> buffer(FILE_COPY_PIECE);
  if (!copy_stream(in.get(), out.get(), UINT64_MAX, buffer)) {
    debuglogline("copyfilechunked: could not copy " + source.string() + " to " + dest.string());
  }
}

// The roots of this platform: "/", the home folder and the mounted media
// folders of the user (/media/USER/* and /run/media/USER/*) that exist, each
// ending in "/".
int32_t listdrives(std::vector<std::string>& names) {
  names.assign(1, "/");
  auto add = [&](const fs::path& folder) {
    std::error_code ec;
    if (folder.empty() || !fs::is_directory(folder, ec)) return;
    std::string root = folder.lexically_normal().string();
    if (root.empty() || root.front() != '/') return;
    if (root.back() != '/') root += '/';
    if (std::find(names.begin(), names.end(), root) == names.end()) names.push_back(root);
  };
  // The user's entry is looked up once a run: the user database is read
  // through, and the browser lists the roots each time it lists a folder.
  struct User {
    bool known = false;
    std::string name, home;
  };
  static const User user = [] {
    User found;
    if (const struct passwd* entry = ::getpwuid(::getuid())) {
      found.known = true;
      if (entry->pw_name) found.name = entry->pw_name;
      if (entry->pw_dir) found.home = entry->pw_dir;
    }
    return found;
  }();
  const char* home = std::getenv("HOME");
  if (home && *home) {
    add(home);
  } else if (user.known) {
    add(user.home);
  }
  if (!user.name.empty()) {
    for (const char* base : {"/media/", "/run/media/"}) {
      const std::string media = (fs::path(base) / user.name).string();
      std::vector<std::string> mounted;
      for_each_folder_entry(media, [&](std::string_view name, unsigned char type) {
        if (entry_is_folder(media, name, type)) mounted.push_back((fs::path(media) / name).string());
      });
      std::sort(mounted.begin(), mounted.end());
      for (const std::string& folder : mounted) add(folder);
    }
  }
  return static_cast<int32_t>(names.size());
}

// Opened as a folder is opened for listing, without reading it.
bool folder_opens(const std::string& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

// A root's label is its folder name ("" for "/").
std::string volumelabel(const std::string& root) {
  if (!folder_opens(root)) return "<not ready>";
  std::string name = root;
  while (!name.empty() && name.back() == '/') name.pop_back();
  return path_file_name(name);
}

int32_t drivehasmedia(const std::string& root) { return folder_opens(root) ? -1 : 0; }

int32_t driveisremovable(const std::string& root) { return 0; }

void killifexists(const fs::path& name) {
  if (name.empty()) return;
  const fs::path resolved = resolve_path(name);
  std::error_code ec;
  if (fs::is_directory(resolved, ec)) return;
  fs::remove(resolved, ec);
}

fs::path follow_links(const fs::path& path, std::string_view who) {
  constexpr int MAX_LINKS = 40;
  fs::path named = path;
  for (int hop = 0; hop <= MAX_LINKS; ++hop) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(named, ec)) || ec) return named;
    const fs::path target = fs::read_symlink(named, ec);
    if (ec) return named;
    named = target.is_absolute() ? target : named.parent_path() / target;
  }
  debuglogline(std::string(who) + ": " + path.string() + " leads through more than 40 symbolic links");
  return {};
}

bool write_file_atomically(const fs::path& name, std::string_view bytes) {
  static std::atomic<uint32_t> serial{0};
  const fs::path target = resolve_path(name);
  const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  // The temporary file sits beside the target so the rename never crosses a
  // file system; it gets the permissions a newly created file would get.
  fs::path temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    std::string tempname = ".";
    tempname += target.filename().string();
    tempname += '.';
    tempname += std::to_string(::getpid());
    tempname += '.';
    tempname += std::to_string(serial.fetch_add(1));
    tempname += ".tmp";
    temporary = folder / tempname;
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    debuglogline("could not create a temporary file to write " + target.string() + ": " + std::strerror(errno));
    return false;
  }
  // The first failure's error is what the log line gives as the reason (a
  // full disk, the file-size limit of the process, a folder made read-only).
  int error = 0;
  auto failed = [&](bool failure) {
    if (failure && error == 0) error = errno != 0 ? errno : EIO;
    return failure;
  };
  size_t done = 0;
  while (error == 0 && done < bytes.size()) {
    errno = 0;
    const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (!failed(wrote <= 0)) done += static_cast<size_t>(wrote);
  }
#ifndef TALEMILL_FUZZING
  // The fuzz build skips the sync: millions of write-backs, nothing to keep.
  if (error == 0) failed(::fsync(fd) != 0);
#endif
  failed(::close(fd) != 0);
  if (error == 0) failed(std::rename(temporary.c_str(), target.c_str()) != 0);
  if (error != 0) {
    debuglogline("could not write " + target.string() + ": " + std::strerror(error));
    ::unlink(temporary.c_str());
  }
  return error == 0;
}

void remove_dead_temporaries(const fs::path& name) {
  const fs::path target = resolve_path(name);
  const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  // write_file_atomically's names: "." + file name + "." + pid + "." + serial + ".tmp".
  const std::string prefix = "." + target.filename().string() + ".";
  std::vector<fs::path> dead;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string entry = it->path().filename().string();
    if (entry.size() <= prefix.size() + 4 || entry.compare(0, prefix.size(), prefix) != 0 ||
        entry.compare(entry.size() - 4, 4, ".tmp") != 0)
      continue;
    const std::string middle = entry.substr(prefix.size(), entry.size() - prefix.size() - 4);
    const size_t dot = middle.find('.');
    if (dot == 0 || dot == std::string::npos || dot > 9) continue;
    if (middle.find_first_not_of("0123456789") != dot ||
        middle.find_first_not_of("0123456789", dot + 1) != std::string::npos || dot + 1 == middle.size())
      continue;
    const pid_t pid = static_cast<pid_t>(std::stol(middle.substr(0, dot)));
    if (pid <= 0 || pid == ::getpid()) continue;
    if (::kill(pid, 0) == 0 || errno != ESRCH) continue;
    std::error_code typeerror;
    if (it->symlink_status(typeerror).type() != fs::file_type::regular) continue;
    dead.push_back(it->path());
  }
  for (const fs::path& file : dead) {
    if (::unlink(file.c_str()) == 0) debuglogline("removed " + file.string() + ", left by a save that was cut off");
  }
}
