/*
 * Reads and writes attack records that are split over two lumps: a fixed first part in dt6 and a
 * growable rest in attack.bin. Callers see one vector of words; unpack_attack spreads it into
 * fields, and the word and bit getters tolerate numbers past its end.
 */
#include "gamedata/attacks.h"

#include <algorithm>
#include <span>

#include "engine/debuglog.h"
#include "engine/util.h"
#include "engine/records.h"
#include "gamedata/lumps.h"
#include "gamedata/recordwords.h"

// Negative sizes count as 0. With 120 bytes stored and 50 words allocated, the result is 40 +
// max(60, 50) = 100.
int32_t attack_record_words() {
  const int32_t stored = std::max(record_bytes_stored(RS_ATTACK), 0) / 2;
  const int32_t alloc = std::max(record_words_alloc(RS_ATTACK), 0);
  return ATTACK_DT6_WORDS + std::max(stored, alloc);
}

AttackRecord new_attack_record() { return AttackRecord(static_cast<size_t>(attack_record_words()), 0); }

void read_attack_words(AttackRecord& rec, int32_t a) {
  rec.assign(static_cast<size_t>(attack_record_words()), 0);
  if (a < 0) {
    debuglogline("read_attack_words: invalid record: " + std::to_string(a));
    return;
  }
  std::span<int32_t> words(rec);
  read_words_at(game_lump("dt6"), static_cast<int64_t>(a) * ATTACK_DT6_WORDS * 2, words.first(ATTACK_DT6_WORDS));
  // Records are spaced by the stored size, so attack 3 with 60 stored words starts at byte 3 * 60
  // * 2 = 360. Words beyond the stored ones stay 0.
  const int32_t n = record_bytes_stored(RS_ATTACK) / 2;
  if (n > 0) {
    read_words_at(work_lump("attack.bin"), static_cast<int64_t>(a) * n * 2, words.subspan(ATTACK_DT6_WORDS, n));
  }
}

void write_attack_words(const AttackRecord& rec, int32_t a) {
  if (a < 0) {
    debuglogline("write_attack_words: invalid record: " + std::to_string(a));
    return;
  }
  const int32_t n = record_bytes_now(RS_ATTACK) / 2;
  std::vector<int32_t> words(static_cast<size_t>(ATTACK_DT6_WORDS + std::max(n, 0)), 0);
  // A shorter record is padded with zeros and a longer one is cut to the size being written.
  std::copy_n(rec.begin(), std::min(rec.size(), words.size()), words.begin());
  putrecordto(std::span<const int32_t>(words).first(ATTACK_DT6_WORDS), game_lump("dt6"), ATTACK_DT6_WORDS, a);
  if (n > 0) putrecordto(std::span<const int32_t>(words).subspan(ATTACK_DT6_WORDS), work_lump("attack.bin"), n, a);
}

void unpack_attack(AttackFields& out, int32_t a) {
  AttackRecord rec;
  read_attack_words(rec, a);
  // Word 100 is the highest one read below, so at least 101 words must exist even when attack.bin
  // records are short.
  rec.resize(std::max<size_t>(rec.size(), ATTACK_DT6_WORDS + 61), 0);
  out = AttackFields{};
  out.name = getwordtext(rec, ATKW_NAME_LEN, ATTACK_NAME_MAX, 1);
  out.description = getpackedtext(rec, ATKW_DESCRIPTION_LEN, 38);
  for (int32_t i = 0; i < 8; ++i) out.words0_7[i] = rec[i];
  out.word58 = rec[58];
  for (int32_t i = 0; i < 12; ++i) out.words8_19[i] = rec[8 + i];
  out.word100 = rec[100];
  out.word36 = rec[36];
  out.caption = getpackedtext(rec, ATKW_CAPTION_LEN, 38);
  out.word57 = rec[57];
  for (int32_t i = 0; i < 6; ++i) out.groups[i] = rec[59 + i];
  for (int32_t i = 0; i < 3; ++i) {
    out.item[i] = rec[ATKW_ITEMS + 2 * i];
    out.itemcount[i] = rec[ATKW_ITEMS + 2 * i + 1];
  }
  out.sound = rec[ATKW_SOUND];
  for (int32_t b = 0; b < 64; ++b) out.bits[b] = bittest(rec, b, ATKW_BITS);
  for (int32_t b = 0; b < 19; ++b) out.bits2[b] = bittest(rec, b, ATKW_BITS2);
}

int32_t attack_word(const AttackRecord& attack, int32_t word) {
  return word >= 0 && word < static_cast<int32_t>(attack.size()) ? attack[static_cast<size_t>(word)] : 0;
}

// Bit 18 is bit 2 of word 21, since 18 / 16 = 1 and 18 % 16 = 2. Negative numbers are turned away
// first because they would give a negative shift; words past the end read as false.
bool attack_bit(const AttackRecord& attack, int32_t bit) {
  if (bit < 0) return false;
  return ((attack_word(attack, ATKW_BITS + bit / 16) >> (bit % 16)) & 1) != 0;
}

bool attack_bit2(const AttackRecord& attack, int32_t bit) {
  if (bit < 0) return false;
  return ((attack_word(attack, ATKW_BITS2 + bit / 16) >> (bit % 16)) & 1) != 0;
}
