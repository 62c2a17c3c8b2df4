// Hero definitions: the .dt0 lump, 318 words (636 bytes) a hero.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace fs = std::filesystem;

constexpr int32_t HERO_RECORD_WORDS = 318;
constexpr int32_t HERO_RECORD_BYTES = HERO_RECORD_WORDS * 2;
constexpr int32_t HERO_NAME_MAX = 16;
constexpr int32_t HERO_LIST_NAME_MAX = 10;
constexpr int32_t HERO_SPELL_LISTS = 4;
constexpr int32_t HERO_SPELLS_PER_LIST = 24;
constexpr int32_t HERO_STATS = 12;

// Word positions in the stored record.
constexpr int32_t HEROW_NAME = 0;           // length, then 16 character words
constexpr int32_t HEROW_SPRITE = 17;        // battle picture, 18 its palette
constexpr int32_t HEROW_WALK_SPRITE = 19;   // walkabout picture, 20 its palette
constexpr int32_t HEROW_DEF_LEVEL = 21;
constexpr int32_t HEROW_DEF_WEAPON = 22;
constexpr int32_t HEROW_STAT_PAIRS = 23;    // (level 0, level 99) for statistics 0..11
constexpr int32_t HEROW_SPELLS = 47;        // 4 lists of 24 (attack + 1, level + 1)
constexpr int32_t HEROW_PORTRAIT = 239;
constexpr int32_t HEROW_BITS = 240;         // 3 words
constexpr int32_t HEROW_LIST_NAMES = 243;   // 4 names of 11 words
constexpr int32_t HEROW_PORTRAIT_PAL = 287;
constexpr int32_t HEROW_LIST_TYPES = 288;   // 4 words
constexpr int32_t HEROW_TAGS = 292;         // 4 words
constexpr int32_t HEROW_MAX_NAME_LEN = 296;
constexpr int32_t HEROW_HAND_POINTS = 297;  // 4 words

struct HeroSpellEntry {
  int32_t attack = 0;  // attack id + 1; 0 no attack
  int32_t level = 0;   // learn level + 1; 0 not learned by level
  bool operator==(const HeroSpellEntry&) const = default;
};

struct HeroDef {
  std::string name;
  int32_t sprite = 0;
  int32_t sprite_pal = 0;
  int32_t walk_sprite = 0;
  int32_t walk_sprite_pal = 0;
  int32_t portrait = 0;
  int32_t portrait_pal = 0;
  int32_t def_level = 0;   // < 0: the party's average level
  int32_t def_weapon = 0;  // item id
  std::array<int32_t, HERO_STATS> lev0{};
  std::array<int32_t, HERO_STATS> lev99{};
  std::array<std::array<HeroSpellEntry, HERO_SPELLS_PER_LIST>, HERO_SPELL_LISTS> spell_lists{};
  std::array<int32_t, 3> bits{};
  std::array<std::string, HERO_SPELL_LISTS> list_name;
  std::array<int32_t, HERO_SPELL_LISTS> list_type{};  // 0 MP, 1 level-MP, 2 random, 3+ hidden
  std::array<int32_t, 4> tags{};                      // have, alive, leader, in active party
  int32_t max_name_len = 0;                           // 0 means 16
  std::array<int32_t, 4> hand_points{};
  bool operator==(const HeroDef&) const = default;
};

// Hero h of lumpprefix + ".dt0".
void read_hero_def(HeroDef& hero, int32_t h);
void write_hero_def(const HeroDef& hero, int32_t h);
// Hero h of the given file. A number outside 0..gen(35) is logged
// ("DeSerHeroDef: fail on record:" + h) and gives a blank hero; a missing file
// or a short record reads its missing words as 0.
void DeSerHeroDef(const fs::path& path, HeroDef& hero, int32_t h);
void WriteHeroDef(const fs::path& path, const HeroDef& hero, int32_t h);

// The record words to and from the memory form.
void hero_def_from_words(std::span<const int32_t> words, HeroDef& hero);
void hero_def_to_words(const HeroDef& hero, std::span<int32_t> words);
