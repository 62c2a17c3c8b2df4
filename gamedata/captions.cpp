#include "gamedata/captions.h"

#include <algorithm>
#include <filesystem>

#include "engine/debuglog.h"
#include "gamedata/lumps.h"

namespace fs = std::filesystem;

namespace {

constexpr int32_t CAPTION_SLOT_BYTES = 11;

// The captions lump is read on every frame that shows a special item, so its
// bytes are kept until the file or its folder changes (a game without the lump
// would otherwise search its folder for the name on each call).
struct CaptionLumpCache {
  bool valid = false;
  std::string prefix;
  fs::file_time_type foldertime{};
  bool present = false;
  fs::path file;
  fs::file_time_type filetime{};
  uintmax_t filesize = 0;
  std::string bytes;
};
CaptionLumpCache captioncache;

constexpr int64_t CAPTION_LUMP_CACHE_LIMIT = 1 << 20;

bool caption_cache_current(const fs::file_time_type& foldertime) {
  const CaptionLumpCache& c = captioncache;
  if (!c.valid || c.prefix != lumpprefix || c.foldertime != foldertime) return false;
  if (!c.present) return true;
  std::error_code timeerror, sizeerror;
  const fs::file_time_type filetime = fs::last_write_time(c.file, timeerror);
  const uintmax_t filesize = fs::file_size(c.file, sizeerror);
  return !timeerror && !sizeerror && filetime == c.filetime && filesize == c.filesize;
}

// The whole lump, or null when it is too large to keep (read from the file then).
const std::string* caption_lump_bytes() {
  std::error_code ec;
  const fs::file_time_type foldertime = fs::last_write_time(fs::path(lumpprefix).parent_path(), ec);
  if (caption_cache_current(foldertime)) return &captioncache.bytes;
  CaptionLumpCache c;
  c.prefix = lumpprefix;
  c.foldertime = foldertime;
  c.file = game_lump("stt");
  const int64_t length = lump_length(c.file);
  c.present = length >= 0;
  if (c.present) {
    if (length > CAPTION_LUMP_CACHE_LIMIT) return nullptr;
    std::error_code timeerror, sizeerror;
    c.filetime = fs::last_write_time(c.file, timeerror);
    c.filesize = fs::file_size(c.file, sizeerror);
    if (!read_lump_range(c.file, 0, length, c.bytes) || timeerror || sizeerror) return nullptr;
  }
  c.valid = true;
  captioncache = std::move(c);
  return &captioncache.bytes;
}

// Up to count bytes of the captions lump from byte start.
std::string caption_lump_range(int64_t start, int64_t count) {
  std::string out;
  if (const std::string* bytes = caption_lump_bytes()) {
    if (start < static_cast<int64_t>(bytes->size()))
      out = bytes->substr(static_cast<size_t>(start), static_cast<size_t>(count));
  } else {
    read_lump_range(game_lump("stt"), start, count, out);
  }
  return out;
}

}  // namespace

std::string caption_text(int32_t index, std::string_view defaulttext, int32_t maxlength) {
  if (index < 0) {
    debuglogline("caption_text: invalid caption " + std::to_string(index));
    return std::string(defaulttext);
  }
  const int64_t start = int64_t{index} * CAPTION_SLOT_BYTES;
  const std::string lengthbyte = caption_lump_range(start, 1);
  int32_t length = lengthbyte.empty() ? 0 : static_cast<unsigned char>(lengthbyte[0]);
  length = std::clamp(length, 0, std::max(maxlength, 0));
  // A lump too short to hold the whole caption (or none at all) gives the default.
  const std::string bytes = caption_lump_range(start, int64_t{length} + 1);
  if (static_cast<int64_t>(bytes.size()) < length + 1) return std::string(defaulttext);
  return bytes.substr(1, static_cast<size_t>(length));
}

