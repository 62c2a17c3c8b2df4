// Lump names, the record sizes of binsize.bin and the fix bits of fixbits.bin.
#include "gamedata/lumps.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>
#include <system_error>

#include "engine/debuglog.h"
#include "engine/files.h"
#include "engine/util.h"

fs::path workfolder;
std::string lumpprefix;
fs::path tempfolder;

namespace {

UpgradeNoteHook upgrade_note_hook = nullptr;

// The sizes this build writes, and those assumed when binsize.bin lacks an id.
constexpr std::array<int32_t, 9> RECORD_BYTES_NOW = {122, 84, 32, 34, 50, 48, 64, 126, 410};
constexpr std::array<int32_t, 9> RECORD_BYTES_DEFAULT = {0, 64, 0, 0, 40, 0, 0, 0, 400};

// binsize.bin may hold ids this build does not know (a newer editor); only so
// many words are kept, which is far more than any editor has used.
constexpr int32_t BINSIZE_MAX_IDS = 256;

// The words of binsize.bin as last read or written, for the working folder
// they came from.
struct RecordSizeCache {
  bool valid = false;
  fs::path folder;
  std::string words;  // the file's bytes, at most 2 * BINSIZE_MAX_IDS
};
RecordSizeCache sizecache;

void load_record_sizes() {
  if (sizecache.valid && sizecache.folder == workfolder) return;
  sizecache.valid = true;
  sizecache.folder = workfolder;
  sizecache.words.clear();
  read_lump_range(work_lump("binsize.bin"), 0, 2 * BINSIZE_MAX_IDS, sizecache.words);
}

bool known_size_id(int32_t id) { return id >= 0 && id < static_cast<int32_t>(RECORD_BYTES_NOW.size()); }

// The one word of fixbits.bin; 0 when the file is missing or short.
int32_t read_fixbits_word() {
  std::string bytes;
  if (!read_lump_range(work_lump("fixbits.bin"), 0, 2, bytes) || bytes.size() < 2) return 0;
  return lump_word(bytes, 0);
}

}  // namespace

// Names ---------------------------------------------------------------------------

fs::path game_lump(std::string_view ext) { return resolve_path(fs::path(lumpprefix + "." + std::string(ext))); }

fs::path work_lump(std::string_view name) { return resolve_path(workfolder / fs::path(std::string(name))); }

fs::path temp_file(std::string_view name) { return resolve_path(tempfolder / fs::path(std::string(name))); }

fs::path map_lump_path(int32_t map, char letter) {
  if (map < 0) {
    debuglogline("map_lump_path: map " + std::to_string(map) + " is not a map number");
    return {};
  }
  if (map < 100) {
    char digits[3] = {static_cast<char>('0' + map / 10), static_cast<char>('0' + map % 10), '\0'};
    return resolve_path(fs::path(lumpprefix + "." + letter + digits));
  }
  return resolve_path(workfolder / fs::path(std::to_string(map) + "." + letter));
}

// Record sizes ------------------------------------------------------------------------

int32_t record_bytes_now(int32_t id) { return known_size_id(id) ? RECORD_BYTES_NOW[static_cast<size_t>(id)] : 0; }

int32_t record_bytes_default(int32_t id) {
  return known_size_id(id) ? RECORD_BYTES_DEFAULT[static_cast<size_t>(id)] : 0;
}

int32_t record_bytes_stored(int32_t id) {
  if (id < 0 || id >= BINSIZE_MAX_IDS) return record_bytes_default(id);
  load_record_sizes();
  if (static_cast<int64_t>(sizecache.words.size()) < 2 * static_cast<int64_t>(id) + 2) return record_bytes_default(id);
  int32_t stored = lump_word(sizecache.words, 2 * static_cast<int64_t>(id));
  // A size of 0 or less cannot position a record; the current size is the best guess.
  if (stored <= 0) return record_bytes_now(id);
  return stored;
}

int32_t record_words_alloc(int32_t id) {
  int32_t larger = larger_of(record_bytes_now(id), record_bytes_stored(id));
  return round_half_even(larger / 2.0);
}

void store_record_bytes(int32_t id, int32_t size) {
  if (id < 0 || id >= BINSIZE_MAX_IDS) {
    debuglogline("store_record_bytes: record size id " + std::to_string(id) + " out of range");
    return;
  }
  fs::path file = work_lump("binsize.bin");
  std::string bytes;
  read_lump_range(file, 0, 2 * BINSIZE_MAX_IDS, bytes);
  if (bytes.size() % 2 != 0) bytes.pop_back();
  // Ids between the end of a short file and this one get the sizes they had
  // (their defaults), so that a gap is not taken for a stored size.
  for (int32_t gap = static_cast<int32_t>(bytes.size() / 2); gap < id; ++gap)
    put_lump_word(bytes, 2 * static_cast<int64_t>(gap), record_bytes_default(gap));
  put_lump_word(bytes, 2 * static_cast<int64_t>(id), size);
  if (!write_file_atomically(file, bytes)) {
    debuglogline("store_record_bytes: could not write " + file.string());
    forget_record_sizes();
    return;
  }
  sizecache.valid = true;
  sizecache.folder = workfolder;
  sizecache.words = bytes;
}

void forget_record_sizes() {
  sizecache.valid = false;
  sizecache.words.clear();
}

void set_upgrade_note_hook(UpgradeNoteHook hook) { upgrade_note_hook = hook; }

void grow_lump_records(const fs::path& lump, int32_t id) {
  int32_t oldsize = record_bytes_stored(id);
  int32_t newsize = record_bytes_now(id);
  if (oldsize >= newsize) return;

  std::string note = lump.filename().string() + " record size = " + std::to_string(newsize);
  if (upgrade_note_hook) {
    upgrade_note_hook(note);
  } else {
    debuglogline(note);
  }

  if (oldsize > 0) {
    std::string oldbytes;
    if (read_lump_range(lump, 0, std::numeric_limits<int32_t>::max(), oldbytes)) {
      if (oldbytes.empty()) {
        // An empty lump has no records; none is left behind.
        std::error_code ec;
        fs::remove(lump, ec);
      } else {
        // Every record, a short last one too, is copied into zeroed bytes, so
        // the fields it lacks read 0 and no byte of the lump is dropped.
        int64_t count = (static_cast<int64_t>(oldbytes.size()) + oldsize - 1) / oldsize;
        std::string newbytes(static_cast<size_t>(count * newsize), '\0');
        for (int64_t i = 0; i < count; ++i) {
          size_t from = static_cast<size_t>(i * oldsize);
          size_t take = std::min(static_cast<size_t>(oldsize), oldbytes.size() - from);
          newbytes.replace(static_cast<size_t>(i * newsize), take, oldbytes, from, take);
        }
        // Written beside the old lump and renamed over it: an interruption
        // leaves either the old lump or the new one, never a part.
        if (!write_file_atomically(lump, newbytes)) {
          debuglogline("grow_lump_records: could not rewrite " + lump.string());
          return;
        }
      }
    }
  }
  store_record_bytes(id, newsize);
}

// Fix bits ---------------------------------------------------------------------------

int32_t fixbit_done(int32_t fix) {
  if (fix < 0 || fix > 15) {
    debuglogline("fixbit_done: fix " + std::to_string(fix) + " out of range 0..15");
    return 0;
  }
  return (read_fixbits_word() >> fix) & 1;
}

void mark_fixbit(int32_t fix, int32_t value) {
  if (fix < 0 || fix > 15) {
    debuglogline("mark_fixbit: fix " + std::to_string(fix) + " out of range 0..15");
    return;
  }
  uint32_t word = static_cast<uint16_t>(read_fixbits_word());
  if (value != 0) {
    word |= 1u << fix;
  } else {
    word &= ~(1u << fix);
  }
  std::string bytes;
  put_lump_word(bytes, 0, static_cast<int32_t>(word));
  fs::path file = work_lump("fixbits.bin");
  if (!write_file_atomically(file, bytes)) debuglogline("mark_fixbit: could not write " + file.string());
}

// Byte access ---------------------------------------------------------------------------

bool read_lump_range(const fs::path& path, int64_t offset, int64_t count, std::string& bytes) {
  bytes.clear();
  if (path.empty() || offset < 0 || count < 0) return false;
  return read_regular_file(path, offset, count, bytes, "read_lump_range");
}

int64_t lump_length(const fs::path& path) {
  std::error_code ec;
  if (path.empty() || !fs::is_regular_file(path, ec)) return -1;
  uint64_t size = fs::file_size(path, ec);
  if (ec) return -1;
  return static_cast<int64_t>(size);
}

int32_t lump_word(std::string_view bytes, int64_t offset) {
  if (offset < 0 || offset + 2 > static_cast<int64_t>(bytes.size())) return 0;
  auto lo = static_cast<uint8_t>(bytes[static_cast<size_t>(offset)]);
  auto hi = static_cast<uint8_t>(bytes[static_cast<size_t>(offset) + 1]);
  return static_cast<int16_t>(static_cast<uint16_t>(lo | (hi << 8)));
}

void put_lump_word(std::string& bytes, int64_t offset, int32_t value) {
  if (offset < 0) return;
  size_t at = static_cast<size_t>(offset);
  if (bytes.size() < at + 2) bytes.resize(at + 2, '\0');
  auto word = static_cast<uint16_t>(static_cast<uint32_t>(value));
  bytes[at] = static_cast<char>(word & 0xFF);
  bytes[at + 1] = static_cast<char>(word >> 8);
}

std::string memimage_header_bytes(int32_t databytes) {
  std::string bytes(1, static_cast<char>(0xFD));
  put_lump_word(bytes, 1, 0x9999);
  put_lump_word(bytes, 3, 0);
  put_lump_word(bytes, 5, databytes);
  return bytes;
}
