/*
 * Reads and writes 100-word item records one at a time, and loads the front of the lump in one go
 * for callers that need many items.
 */
#include "gamedata/items.h"

#include <algorithm>
#include <filesystem>

#include "engine/debuglog.h"
#include "engine/records.h"
#include "gamedata/gen.h"
#include "gamedata/lumps.h"
#include "gamedata/recordwords.h"

void loaditemdata(ItemRecord& rec, int32_t i) {
  rec.fill(0);
  if (i < 0 || i > gen[GEN_LAST_ITEM]) {
    debuglogline("loaditemdata:" + std::to_string(i) + " out of range");
    return;
  }
  const int32_t got = read_words_at(game_lump("itm"), static_cast<int64_t>(i) * ITEM_RECORD_WORDS * 2, rec);
  if (got < ITEM_RECORD_WORDS) debuglogline("loaditemdata:" + std::to_string(i) + " loadrecord failed");
}

void write_item_words(const ItemRecord& rec, int32_t i) {
  if (i < 0) {
    debuglogline("write_item_words:" + std::to_string(i) + " out of range");
    return;
  }
  // A number above gen(82) is accepted here, though loaditemdata refuses it until that word is
  // raised.
  putrecordto(rec, game_lump("itm"), ITEM_RECORD_WORDS, i);
}

std::vector<int32_t> read_item_lump_words(int32_t lastitem) {
  if (lastitem < 0) return {};
  const std::filesystem::path lump = game_lump("itm");
  std::error_code ec;
  const uintmax_t lumpbytes = std::filesystem::file_size(lump, ec);
  if (ec) return {};
  // Whole records only, capped by lastitem: a 1050-byte lump with lastitem 9 gives min(5, 10) = 5
  // records, so callers must check the size of the result.
  const int64_t records = std::min<int64_t>(static_cast<int64_t>(lumpbytes / (ITEM_RECORD_WORDS * 2)),
                                            static_cast<int64_t>(lastitem) + 1);
  std::vector<int32_t> words(static_cast<size_t>(records) * ITEM_RECORD_WORDS, 0);
  read_words_at(lump, 0, words);
  return words;
}
