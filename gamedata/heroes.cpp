/*
 * Converts heroes between 318-word lump records and HeroDef. Reading checks the number, loads a
 * zeroed word buffer and unpacks it; writing packs a fresh buffer and puts it at the hero's
 * record. The two conversions mirror each other field by field, so a change to one needs the same
 * change in the other. Reads also depend on gen being loaded, since it gives the highest hero
 * number.
 */
#include "gamedata/heroes.h"

#include <algorithm>
#include <vector>

#include "engine/debuglog.h"
#include "engine/records.h"
#include "gamedata/gen.h"
#include "gamedata/lumps.h"
#include "gamedata/recordwords.h"

namespace {

// Twelve consecutive words, or twelve (a, b) pairs into two arrays.
void read_twelve_pairs(std::span<const int32_t> words, int32_t at, std::array<int32_t, HERO_STATS>& a,
                       std::array<int32_t, HERO_STATS>& b) {
  for (int32_t i = 0; i < HERO_STATS; ++i) {
    // The two arrays are interleaved: from word 23, statistic 2 has its a value at 27 and its b
    // value at 28.
    a[i] = words[at + 2 * i];
    b[i] = words[at + 2 * i + 1];
  }
}

void write_twelve_pairs(std::span<int32_t> words, int32_t at, const std::array<int32_t, HERO_STATS>& a,
                        const std::array<int32_t, HERO_STATS>& b) {
  for (int32_t i = 0; i < HERO_STATS; ++i) {
    words[at + 2 * i] = a[i];
    words[at + 2 * i + 1] = b[i];
  }
}

// Cuts the text to its field before packing, so a 12-character list name is stored as its first
// 10.
void put_text(std::span<int32_t> words, int32_t at, int32_t max, const std::string& text) {
  putwordtext(std::string_view(text).substr(0, static_cast<size_t>(max)), words, at, max, 0);
}

bool hero_number_ok(int32_t h) {
  if (h < 0 || h > gen[GEN_LAST_HERO]) {
    debuglogline("DeSerHeroDef: fail on record:" + std::to_string(h));
    return false;
  }
  return true;
}

}  // namespace

void hero_def_from_words(std::span<const int32_t> words, HeroDef& hero) {
  hero = HeroDef{};
  // A span too short for a whole record yields a blank hero rather than a partly filled one.
  if (words.size() < static_cast<size_t>(HERO_RECORD_WORDS)) return;
  hero.name = getwordtext(words, HEROW_NAME, HERO_NAME_MAX, 0);
  hero.sprite = words[HEROW_SPRITE];
  hero.sprite_pal = words[HEROW_SPRITE + 1];
  hero.walk_sprite = words[HEROW_WALK_SPRITE];
  hero.walk_sprite_pal = words[HEROW_WALK_SPRITE + 1];
  hero.def_level = words[HEROW_DEF_LEVEL];
  hero.def_weapon = words[HEROW_DEF_WEAPON];
  read_twelve_pairs(words, HEROW_STAT_PAIRS, hero.lev0, hero.lev99);
  for (int32_t list = 0; list < HERO_SPELL_LISTS; ++list) {
    for (int32_t e = 0; e < HERO_SPELLS_PER_LIST; ++e) {
      // Each entry takes two words, list after list: list 1, entry 3 is at 47 + (24 + 3) * 2 =
      // 101, and the last entry ends at 238, just before the portrait.
      const int32_t at = HEROW_SPELLS + (list * HERO_SPELLS_PER_LIST + e) * 2;
      hero.spell_lists[list][e] = {words[at], words[at + 1]};
    }
  }
  hero.portrait = words[HEROW_PORTRAIT];
  for (int32_t i = 0; i < 3; ++i) hero.bits[i] = words[HEROW_BITS + i];
  for (int32_t list = 0; list < HERO_SPELL_LISTS; ++list) {
    // A name takes 11 words, its length and 10 characters, so list 2 starts at 243 + 22 = 265.
    hero.list_name[list] = getwordtext(words, HEROW_LIST_NAMES + list * 11, HERO_LIST_NAME_MAX, 0);
  }
  hero.portrait_pal = words[HEROW_PORTRAIT_PAL];
  for (int32_t i = 0; i < 4; ++i) {
    hero.list_type[i] = words[HEROW_LIST_TYPES + i];
    hero.tags[i] = words[HEROW_TAGS + i];
    hero.hand_points[i] = words[HEROW_HAND_POINTS + i];
  }
  hero.max_name_len = words[HEROW_MAX_NAME_LEN];
}

void hero_def_to_words(const HeroDef& hero, std::span<int32_t> words) {
  // No field covers words 301 to 317, so clearing first stores them as 0 whatever the lump held
  // there.
  std::fill(words.begin(), words.end(), 0);
  if (words.size() < static_cast<size_t>(HERO_RECORD_WORDS)) return;
  put_text(words, HEROW_NAME, HERO_NAME_MAX, hero.name);
  words[HEROW_SPRITE] = hero.sprite;
  words[HEROW_SPRITE + 1] = hero.sprite_pal;
  words[HEROW_WALK_SPRITE] = hero.walk_sprite;
  words[HEROW_WALK_SPRITE + 1] = hero.walk_sprite_pal;
  words[HEROW_DEF_LEVEL] = hero.def_level;
  words[HEROW_DEF_WEAPON] = hero.def_weapon;
  write_twelve_pairs(words, HEROW_STAT_PAIRS, hero.lev0, hero.lev99);
  for (int32_t list = 0; list < HERO_SPELL_LISTS; ++list) {
    for (int32_t e = 0; e < HERO_SPELLS_PER_LIST; ++e) {
      const int32_t at = HEROW_SPELLS + (list * HERO_SPELLS_PER_LIST + e) * 2;
      words[at] = hero.spell_lists[list][e].attack;
      words[at + 1] = hero.spell_lists[list][e].level;
    }
  }
  words[HEROW_PORTRAIT] = hero.portrait;
  for (int32_t i = 0; i < 3; ++i) words[HEROW_BITS + i] = hero.bits[i];
  for (int32_t list = 0; list < HERO_SPELL_LISTS; ++list) {
    put_text(words, HEROW_LIST_NAMES + list * 11, HERO_LIST_NAME_MAX, hero.list_name[list]);
  }
  words[HEROW_PORTRAIT_PAL] = hero.portrait_pal;
  for (int32_t i = 0; i < 4; ++i) {
    words[HEROW_LIST_TYPES + i] = hero.list_type[i];
    words[HEROW_TAGS + i] = hero.tags[i];
    words[HEROW_HAND_POINTS + i] = hero.hand_points[i];
  }
  words[HEROW_MAX_NAME_LEN] = hero.max_name_len;
}

void DeSerHeroDef(const fs::path& path, HeroDef& hero, int32_t h) {
  hero = HeroDef{};
  if (!hero_number_ok(h)) return;
  std::array<int32_t, HERO_RECORD_WORDS> words{};
  // The buffer is always 318 words, so the size check in hero_def_from_words passes even when the
  // file held less.
  read_words_at(path, static_cast<int64_t>(h) * HERO_RECORD_BYTES, words);
  hero_def_from_words(words, hero);
}

// Takes numbers above gen(35) too, so a new hero can be added; gen is not updated here, and
// DeSerHeroDef refuses the hero until the caller raises that word.
void WriteHeroDef(const fs::path& path, const HeroDef& hero, int32_t h) {
  if (h < 0) {
    debuglogline("WriteHeroDef: fail on record:" + std::to_string(h));
    return;
  }
  std::array<int32_t, HERO_RECORD_WORDS> words{};
  hero_def_to_words(hero, words);
  putrecordto(words, path, HERO_RECORD_WORDS, h);
}

void read_hero_def(HeroDef& hero, int32_t h) { DeSerHeroDef(game_lump("dt0"), hero, h); }
void write_hero_def(const HeroDef& hero, int32_t h) { WriteHeroDef(game_lump("dt0"), hero, h); }
