// Whole records of signed 16-bit little-endian words read straight from a
// lump: whatever bytes the lump holds for the record, zero past its end, so a
// short or truncated record reads its missing words as 0.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

namespace fs = std::filesystem;

// Clears words, then reads up to words.size() words from byte offset
// `byteoffset` of the file. Returns the number of whole words read (0 when the
// file cannot be opened or the offset is negative or past its end).
int32_t read_words_at(const fs::path& file, int64_t byteoffset, std::span<int32_t> words);

// Writes words as their low 16 bits at byte offset `byteoffset` of the file,
// creating it when missing and keeping the bytes around the range. Returns
// false (logged) when the file cannot be written.
bool write_words_at(const fs::path& file, int64_t byteoffset, std::span<const int32_t> words);

// Byte b of a word array's byte view (low byte first), 0 past its end.
int32_t word_array_byte(std::span<const int32_t> words, int32_t b);
void set_word_array_byte(std::span<int32_t> words, int32_t b, int32_t value);

// Little-endian 16-bit words to and from bytes (each word sign-extended on the
// way in, its low 16 bits kept on the way out). Converts as many whole words as
// both sides hold.
void words_from_bytes(std::span<const uint8_t> bytes, std::span<int32_t> words);
void bytes_from_words(std::span<const int32_t> words, std::span<uint8_t> bytes);
