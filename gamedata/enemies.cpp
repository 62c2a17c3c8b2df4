/*
 * Reads and writes enemy records by number, choosing the file through one shared helper so both
 * directions agree on what usecopy means.
 */
#include "gamedata/enemies.h"

#include "engine/debuglog.h"
#include "engine/records.h"
#include "gamedata/lumps.h"
#include "gamedata/recordwords.h"

namespace {
fs::path enemy_file(int32_t usecopy) { return usecopy != 0 ? temp_file("dt1.tmp") : game_lump("dt1"); }
}  // namespace

int32_t read_enemy_words(EnemyRecord& rec, int32_t e, int32_t usecopy) {
  rec.fill(0);
  if (e < 0) {
    debuglogline("read_enemy_words: invalid record: " + std::to_string(e));
    return 0;
  }
  // Two bytes a word: enemy 3 starts at byte 3 * 160 * 2 = 960, multiplied in 64 bits so a large e
  // cannot overflow.
  return read_words_at(enemy_file(usecopy), static_cast<int64_t>(e) * ENEMY_RECORD_WORDS * 2, rec);
}

void write_enemy_words(const EnemyRecord& rec, int32_t e, int32_t usecopy) {
  if (e < 0) {
    debuglogline("write_enemy_words: invalid record: " + std::to_string(e));
    return;
  }
  // Takes the record number itself, not a byte offset as the read does.
  putrecordto(rec, enemy_file(usecopy), ENEMY_RECORD_WORDS, e);
}
