// Enemy definitions: the .dt1 lump (or the working copy that scripts change),
// 160 words (320 bytes) an enemy.
#pragma once

#include <array>
#include <cstdint>

constexpr int32_t ENEMY_RECORD_WORDS = 160;
constexpr int32_t ENEMY_NAME_MAX = 16;

constexpr int32_t ENEMYW_NAME = 0;         // length, then 16 character words
constexpr int32_t ENEMYW_FADE = 22;        // 22, 23: the enemy's own fade
constexpr int32_t ENEMYW_PICTURE = 53;
constexpr int32_t ENEMYW_PALETTE = 54;
constexpr int32_t ENEMYW_SIZE = 55;        // 0, 1, 2: small, medium, large

using EnemyRecord = std::array<int32_t, ENEMY_RECORD_WORDS>;

// Enemy e of the working copy (usecopy non-zero) or of the lump; rec is
// cleared first, so a negative number or a missing record reads as zeros.
// Returns the words the file held (less than a record past its end).
int32_t read_enemy_words(EnemyRecord& rec, int32_t e, int32_t usecopy);
void write_enemy_words(const EnemyRecord& rec, int32_t e, int32_t usecopy);
