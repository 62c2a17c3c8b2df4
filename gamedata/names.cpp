/*
 * Fetches the display names of game records from their lumps, with nothing kept between calls.
 * Attacks, enemies, items and shops share one helper and differ just in lump, record size and
 * where the name sits. Maps hold a byte-counted name of their own, heroes go through the full hero
 * reader, and the list of item names comes from a single read of the item words.
 */
#include "gamedata/names.h"

#include <algorithm>
#include <array>
#include <vector>

#include "engine/records.h"
#include "gamedata/attacks.h"
#include "gamedata/enemies.h"
#include "gamedata/heroes.h"
#include "gamedata/items.h"
#include "gamedata/lumps.h"
#include "gamedata/recordwords.h"

namespace {

// The word text at `offset` (length word, characters after `skip` more words)
// of record n of a lump of `recordwords` words a record.
std::string record_word_title(std::string_view ext, int32_t n, int32_t recordwords, int32_t offset, int32_t max,
                              int32_t skip) {
  if (n < 0) return "";
  std::vector<int32_t> words(static_cast<size_t>(recordwords), 0);
  // A record past the end of the lump comes back as zeros, so its length word is 0.
  read_words_at(game_lump(ext), static_cast<int64_t>(n) * recordwords * 2, words);
  return getwordtext(words, offset, max, skip);
}

}  // namespace

std::string map_title(int32_t m) {
  if (m < 0) return "";
  constexpr int32_t MAP_NAME_RECORD_BYTES = 80;
  std::array<int32_t, MAP_NAME_RECORD_BYTES / 2> words{};
  read_words_at(game_lump("mn"), static_cast<int64_t>(m) * MAP_NAME_RECORD_BYTES, words);
  // The low byte of word 0 is the length and the characters start at byte 1. A stored length of
  // 200 is cut to 39, which keeps the loop inside the 80-byte record.
  const int32_t length = std::min(std::max(words[0] & 0xFF, 0), MAP_NAME_MAX);
  std::string name;
  for (int32_t b = 1; b <= length; ++b) {
    name += static_cast<char>(arraybyte(words, b) & 0xFF);
  }
  return name;
}

std::string attack_title(int32_t a) {
  return record_word_title("dt6", a, ATTACK_DT6_WORDS, ATKW_NAME_LEN, ATTACK_NAME_MAX, 1);
}

std::string enemy_title(int32_t e) {
  return record_word_title("dt1", e, ENEMY_RECORD_WORDS, ENEMYW_NAME, ENEMY_NAME_MAX, 0);
}

std::string item_title(int32_t i) {
  return record_word_title("itm", i, ITEM_RECORD_WORDS, ITEM_NAME_LEN, ITEM_NAME_MAX, 0);
}

std::vector<std::string> item_titles(int32_t lastitem) {
  const std::vector<int32_t> words = read_item_lump_words(lastitem);
  // Counts whole records, so a partial one at the end gives no title.
  std::vector<std::string> titles(words.size() / ITEM_RECORD_WORDS);
  for (size_t i = 0; i < titles.size(); ++i) {
    titles[i] = getwordtext(words, static_cast<int32_t>(i * ITEM_RECORD_WORDS + ITEM_NAME_LEN), ITEM_NAME_MAX, 0);
  }
  return titles;
}

std::string shop_title(int32_t s) { return record_word_title("sho", s, 20, 0, SHOP_NAME_MAX, 0); }

std::string hero_title(int32_t h) {
  if (h < 0) return "";
  HeroDef hero;
  read_hero_def(hero, h);
  return hero.name;
}
