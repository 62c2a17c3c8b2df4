// The general data and the current map's header.
#include "gamedata/gen.h"

#include <algorithm>
#include <string>

#include "engine/debuglog.h"
#include "engine/files.h"
#include "gamedata/lumps.h"

int32_t gen[GEN_WORDS] = {};
std::vector<int32_t> gmap;

int32_t genbit(int32_t word, int32_t bit) {
  if (word < 0 || word >= GEN_WORDS || bit < 0 || bit > 15) {
    debuglogline("genbit: word " + std::to_string(word) + " bit " + std::to_string(bit) + " out of range");
    return 0;
  }
  // Lump words are sign-extended, and the arithmetic shift keeps bit 15 readable: -32768 >> 15 is
  // -1, and & 1 makes that 1.
  return (gen[word] >> bit) & 1;
}

int32_t inventory_last_slot() {
  int32_t size = gen[GEN_INVENTORY_SIZE];
  if (size == 0) return 599;
  int64_t upto = static_cast<int64_t>(size) + 1;
  // The usable slots are whole groups of three, at least one group. Size 100 gives 101 / 3 = 33
  // groups, so the last slot is 98; size 1 and negative sizes still give slot 2.
  int64_t thirds = std::max<int64_t>(upto > 0 ? upto / 3 : 0, 1);
  // The inventory has 600 slots whatever the word says.
  return static_cast<int32_t>(std::min<int64_t>(thirds * 3 - 1, 599));
}

void size_map_header() { gmap.assign(static_cast<size_t>(std::max(record_words_alloc(RS_MAPHEADER), 0)), 0); }

bool read_map_header(int32_t map, std::span<int32_t> header) {
  int32_t recordbytes = record_bytes_stored(RS_MAPHEADER);
  size_t words = std::min(static_cast<size_t>(recordbytes / 2), header.size());
  if (map < 0) {
    debuglogline("read_map_header: map " + std::to_string(map) + " is not a map number");
    // Only a negative map clears these words; the failures below return before header is touched.
    std::fill(header.begin(), header.begin() + static_cast<std::ptrdiff_t>(words), 0);
    return false;
  }
  fs::path lump = game_lump("map");
  std::string bytes;
  if (!read_lump_range(lump, static_cast<int64_t>(map) * recordbytes, recordbytes, bytes)) {
    debuglogline("read_map_header: cannot read " + lump.string());
    return false;
  }
  // A record cut off by the end of the lump is refused whole rather than copied in part.
  if (static_cast<int32_t>(bytes.size()) < recordbytes) {
    debuglogline("read_map_header: no header for map " + std::to_string(map) + " in " + lump.string());
    return false;
  }
  for (size_t i = 0; i < words; ++i) header[i] = lump_word(bytes, static_cast<int64_t>(2 * i));
  return true;
}

void write_map_header(int32_t map, std::span<const int32_t> header) {
  if (map < 0) {
    debuglogline("write_map_header: map " + std::to_string(map) + " is not a map number");
    return;
  }
  int32_t recordbytes = record_bytes_stored(RS_MAPHEADER);
  fs::path lump = game_lump("map");
  std::string bytes;
  // The write below replaces the file, so the records of the other maps must be loaded and written
  // back with this one.
  read_lump_range(lump, 0, std::max<int64_t>(lump_length(lump), 0), bytes);
  int64_t start = static_cast<int64_t>(map) * recordbytes;
  // Writing past the end adds zeroed records for the maps in between.
  if (static_cast<int64_t>(bytes.size()) < start + recordbytes) bytes.resize(static_cast<size_t>(start + recordbytes), '\0');
  for (int32_t i = 0; i < recordbytes / 2; ++i) {
    // Stored words that header lacks become 0, and header words past the stored size are not
    // written.
    int32_t value = static_cast<size_t>(i) < header.size() ? header[static_cast<size_t>(i)] : 0;
    put_lump_word(bytes, start + 2 * i, value);
  }
  if (!write_file_atomically(lump, bytes)) debuglogline("write_map_header: could not write " + lump.string());
}

bool read_general_data_lump(const fs::path& lump) {
  std::string bytes;
  if (!read_lump_range(lump, GEN_LUMP_HEADER_BYTES, 2 * GEN_WORDS, bytes)) return false;
  // At most 722 bytes were asked for, so i stays within gen; an odd last byte is ignored.
  for (int32_t i = 0; 2 * i + 2 <= static_cast<int32_t>(bytes.size()); ++i) gen[i] = lump_word(bytes, 2 * i);
  return true;
}

void write_general_data_lump(const fs::path& lump) {
  std::string bytes = memimage_header_bytes(GEN_LUMP_DATA_BYTES);
  // The 361 words fill 722 of the 1000 data bytes, and the other 278 stay 0.
  bytes.resize(GEN_LUMP_HEADER_BYTES + GEN_LUMP_DATA_BYTES, '\0');
  for (int32_t i = 0; i < GEN_WORDS; ++i) put_lump_word(bytes, GEN_LUMP_HEADER_BYTES + 2 * i, gen[i]);
  if (!write_file_atomically(lump, bytes)) debuglogline("write_general_data_lump: could not write " + lump.string());
}
