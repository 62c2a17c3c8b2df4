#include "gamedata/attacks.h"

#include <algorithm>
#include <span>

#include "engine/debuglog.h"
#include "engine/records.h"
#include "gamedata/lumps.h"
#include "gamedata/recordwords.h"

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
  std::copy_n(rec.begin(), std::min(rec.size(), words.size()), words.begin());
  putrecordto(std::span<const int32_t>(words).first(ATTACK_DT6_WORDS), game_lump("dt6"), ATTACK_DT6_WORDS, a);
  if (n > 0) putrecordto(std::span<const int32_t>(words).subspan(ATTACK_DT6_WORDS), work_lump("attack.bin"), n, a);
}
