// Script display names and variable names.
#include "script/scriptnames.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>

#include "engine/files.h"
#include "gamedata/lumps.h"
#include "script/scriptcache.h"

namespace {

constexpr int32_t LAST_PLAIN_SCRIPT_ID = 16383;

struct NameRecord {
  int32_t id = 0;
  std::string name;
};

int32_t record_word(const uint8_t* bytes, size_t length, size_t offset) {
  if (offset + 2 > length) return 0;
  return static_cast<int16_t>(static_cast<uint16_t>(bytes[offset] | (bytes[offset + 1] << 8)));
}

// A name record of `length` bytes (a record cut by the end of the file keeps
// the name bytes it has). The stored length is clamped to the 36 bytes a record
// holds, so a name never takes bytes of the next record.
NameRecord decode_name_record(const uint8_t* bytes, size_t length) {
  NameRecord record;
  record.id = record_word(bytes, length, 0);
  const int32_t stored = std::clamp(record_word(bytes, length, 2), 0, SCRIPT_NAME_MOST);
  const size_t available = length > 4 ? length - 4 : 0;
  const size_t take = std::min(static_cast<size_t>(stored), available);
  record.name.assign(reinterpret_cast<const char*>(bytes + 4), take);
  return record;
}

// Record `index` of a name-record file; none when the file or the record is
// missing (a record needs its id and length words).
std::optional<NameRecord> read_name_record(const fs::path& file, int64_t index) {
  if (index < 0) return std::nullopt;
  const FileHandle handle = open_file_handle(file, "rb");
  if (!handle) return std::nullopt;
  if (std::fseek(handle.get(), static_cast<long>(index * SCRIPT_NAME_RECORD_BYTES), SEEK_SET) != 0)
    return std::nullopt;
  std::array<uint8_t, SCRIPT_NAME_RECORD_BYTES> bytes{};
  const size_t got = std::fread(bytes.data(), 1, bytes.size(), handle.get());
  if (got < 4) return std::nullopt;
  return decode_name_record(bytes.data(), got);
}

// The name plotscr.lst gives a script id, if any.
std::optional<std::string> plotscr_name(int32_t id) {
  const FileHandle handle = open_file_handle(work_lump("plotscr.lst"), "rb");
  if (!handle) return std::nullopt;
  std::array<uint8_t, SCRIPT_NAME_RECORD_BYTES> bytes{};
  for (;;) {
    const size_t got = std::fread(bytes.data(), 1, bytes.size(), handle.get());
    if (got < 4) return std::nullopt;
    NameRecord record = decode_name_record(bytes.data(), got);
    if (record.id == id) return std::move(record.name);
    if (got < bytes.size()) return std::nullopt;
  }
}

std::string uncached_display_name(int32_t id, int32_t lookupset) {
  if (id == 0) return "[none]";
  if (id > LAST_PLAIN_SCRIPT_ID && lookupset > 0) {
    const fs::path table = work_lump("lookup" + std::to_string(lookupset) + ".bin");
    if (std::optional<NameRecord> record = read_name_record(table, int64_t{id} - (LAST_PLAIN_SCRIPT_ID + 1)))
      return record->id == 0 ? "[" + record->name + "]" : record->name;
  }
  if (id > 0)
    if (std::optional<std::string> name = plotscr_name(id)) return *name;
  return "[id " + std::to_string(id) + "]";
}

// The cache: entries are filled in turn, the oldest overwritten first. An
// imported number is kept apart from the same number looked up plainly.
struct CachedName {
  bool used = false;
  int32_t id = 0;
  bool imported = false;
  std::string name;
};
std::array<CachedName, SCRIPT_NAME_CACHE_SIZE> namecache;
int32_t nextcacheentry = 0;

}  // namespace

std::string script_display_name(int32_t id, int32_t lookupset) {
  if (id == 0) return "[none]";
  const bool imported = id > LAST_PLAIN_SCRIPT_ID && lookupset > 0;
  for (const CachedName& entry : namecache)
    if (entry.used && entry.id == id && entry.imported == imported) return entry.name;
  std::string name = uncached_display_name(id, lookupset);
  CachedName& entry = namecache[static_cast<size_t>(nextcacheentry)];
  entry = CachedName{true, id, imported, name};
  nextcacheentry = (nextcacheentry + 1) % SCRIPT_NAME_CACHE_SIZE;
  return name;
}

void clear_script_name_cache() {
  namecache.fill(CachedName{});
  nextcacheentry = 0;
}

std::string local_var_name(int32_t index, int32_t argcount) {
  if (argcount == SCRIPT_ARGS_NOT_GIVEN) return "local" + std::to_string(index);
  if (index < argcount) return "arg" + std::to_string(index);
  return "var" + std::to_string(int64_t{index} - argcount);
}

std::string var_ref_name(int32_t reference, int32_t argcount) {
  if (reference >= 0) return "global" + std::to_string(reference);
  return local_var_name(~reference, argcount);
}
