// Attack definitions: 40 words of the .dt6 lump followed by the record of the
// growable attack.bin lump (record-size id 0).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

constexpr int32_t ATTACK_DT6_WORDS = 40;   // 80 bytes a record
constexpr int32_t ATTACK_NAME_MAX = 10;

constexpr int32_t ATKW_PICTURE = 0;
constexpr int32_t ATKW_PALETTE = 1;
constexpr int32_t ATKW_BITS = 20;          // 20..23, bits 0..63
constexpr int32_t ATKW_NAME_LEN = 24;      // name: length 0..10, characters at 26..35
constexpr int32_t ATKW_NAME = 26;
constexpr int32_t ATKW_CAPTION_LEN = 37;   // battle text, packed at 38..56
constexpr int32_t ATKW_BITS2 = 65;         // bits 0..18
constexpr int32_t ATKW_DESCRIPTION_LEN = 73;  // packed at 74..92
constexpr int32_t ATKW_ITEMS = 93;         // 3 pairs (item id + 1, count)
constexpr int32_t ATKW_SOUND = 99;         // sound effect + 1

// Words of the rules of an attack: whom it targets, what it costs, the hit
// and the damage.
constexpr int32_t ATKW_TARGET_CLASS = 3;    // 0 foes .. 12 all who healed the attacker
constexpr int32_t ATKW_TARGET_SETTING = 4;  // 0 one, 1 all, 2 one or all, 3 one at random, 4 the first
constexpr int32_t ATKW_FORMULA = 5;        // 0 normal, 1 weak, 2 strong, 3 no defence, 4 no effect, 5/6 percentages
constexpr int32_t ATKW_HIT_RULE = 6;
constexpr int32_t ATKW_BASE_STAT = 7;
constexpr int32_t ATKW_MP_COST = 8;
constexpr int32_t ATKW_BONUS_PERCENT = 11;
constexpr int32_t ATKW_DELAY = 16;
constexpr int32_t ATKW_TARGET_STAT = 18;
constexpr int32_t ATKW_DEFENCE_STAT = 58;  // 1..16: the target's statistic (word - 1)

// Words 0..39 from .dt6, words 40 onward from attack.bin.
using AttackRecord = std::vector<int32_t>;

// The number of words an attack record needs: 40 + the larger of the stored
// and the current attack.bin record.
int32_t attack_record_words();
// A zeroed record of attack_record_words() words.
AttackRecord new_attack_record();
// Attack a into rec, which is resized to attack_record_words() and cleared
// first; a negative number is logged and reads as zeros.
void read_attack_words(AttackRecord& rec, int32_t a);
void write_attack_words(const AttackRecord& rec, int32_t a);

// An attack spread into separate fields (for tools that show a whole attack).
struct AttackFields {
  std::string name;
  std::string description;        // word 73, packed
  std::array<int32_t, 8> words0_7{};
  int32_t word58 = 0;
  std::array<int32_t, 12> words8_19{};
  int32_t word100 = 0;
  int32_t word36 = 0;
  std::string caption;            // the battle text, word 37, packed
  int32_t word57 = 0;
  std::array<int32_t, 6> groups{};  // words 59..64
  std::array<int32_t, 3> item{};    // item id + 1
  std::array<int32_t, 3> itemcount{};
  int32_t sound = 0;              // sound effect + 1
  std::array<int32_t, 64> bits{};   // truth values -1 / 0
  std::array<int32_t, 19> bits2{};
  bool operator==(const AttackFields&) const = default;
};

void unpack_attack(AttackFields& out, int32_t a);

// Word of an attack record, 0 past its end.
int32_t attack_word(const AttackRecord& attack, int32_t word);
// Bit n of the first bit set (words 20..23) and of the second (from word 65).
bool attack_bit(const AttackRecord& attack, int32_t bit);
bool attack_bit2(const AttackRecord& attack, int32_t bit);
