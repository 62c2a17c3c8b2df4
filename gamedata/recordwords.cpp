/*
 * Reads and writes runs of 16-bit words at byte offsets in a file, and converts between such words
 * and bytes. In memory a word takes an int32_t, so the file calls pass through a byte buffer and
 * the two conversion loops. The byte accessors treat the same array as packed bytes, two to a
 * word, and ignore positions outside it.
 */
#include "gamedata/recordwords.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/debuglog.h"
#include "engine/files.h"
#include "engine/util.h"

int32_t read_words_at(const fs::path& file, int64_t byteoffset, std::span<int32_t> words) {
  std::fill(words.begin(), words.end(), 0);
  if (byteoffset < 0 || words.empty()) return 0;
  std::string bytes;
  if (!read_regular_file(file, byteoffset, static_cast<int64_t>(words.size()) * 2, bytes, "read_words_at")) return 0;
  // An odd byte at the end is dropped; 7 bytes give 3 words, and the rest keep the zeros set
  // above.
  const size_t got = bytes.size() / 2;
  words_from_bytes(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), got * 2), words.first(got));
  return static_cast<int32_t>(got);
}

bool write_words_at(const fs::path& file, int64_t byteoffset, std::span<const int32_t> words) {
  if (byteoffset < 0) return false;
  FileHandle out = open_file_handle(file, "r+b");
  // Creating with "w+b" empties a file, so it is kept for the case where none exists.
  if (!out && errno == ENOENT) out = open_file_handle(file, "w+b");
  if (!out) {
    debuglogline("write_words_at: cannot write " + file.string());
    return false;
  }
  std::vector<uint8_t> bytes(words.size() * 2);
  bytes_from_words(words, bytes);
  // The flush is part of the test because buffered data may fail to reach the file only then.
  const bool written = std::fseek(out.get(), static_cast<long>(byteoffset), SEEK_SET) == 0 &&
                       std::fwrite(bytes.data(), 1, bytes.size(), out.get()) == bytes.size() &&
                       std::fflush(out.get()) == 0;
  if (!written) {
    debuglogline("write_words_at: write failed on " + file.string());
    return false;
  }
  return true;
}

int32_t word_array_byte(std::span<const int32_t> words, int32_t b) {
  if (b < 0 || static_cast<size_t>(b / 2) >= words.size()) return 0;
  // Even bytes are the low halves: in 0x1234, byte 0 is 0x34 and byte 1 is 0x12.
  return (words[static_cast<size_t>(b / 2)] >> (b % 2 == 0 ? 0 : 8)) & 0xFF;
}

void set_word_array_byte(std::span<int32_t> words, int32_t b, int32_t value) {
  if (b < 0 || static_cast<size_t>(b / 2) >= words.size()) return;
  int32_t& w = words[static_cast<size_t>(b / 2)];
  const int32_t shift = b % 2 == 0 ? 0 : 8;
  // Clears one half and puts the new byte there. Setting byte 1 of 0x1234 to 0xFF gives 0xFF34,
  // kept as -204 so the word stays sign-extended like those read from a file.
  const uint16_t word = static_cast<uint16_t>((static_cast<uint16_t>(w) & ~(0xFF << shift)) | ((value & 0xFF) << shift));
  w = static_cast<int16_t>(word);
}

TALEMILL_PLAIN_LOOP void words_from_bytes(std::span<const uint8_t> bytes, std::span<int32_t> words) {
  const size_t n = std::min(bytes.size() / 2, words.size());
  const uint8_t* from = bytes.data();
  int32_t* to = words.data();
  for (size_t i = 0; i < n; ++i) {
    // The cast through int16_t carries the sign: bytes FE FF become -2.
    to[i] = static_cast<int16_t>(static_cast<uint16_t>(from[2 * i] | (from[2 * i + 1] << 8)));
  }
}

TALEMILL_PLAIN_LOOP void bytes_from_words(std::span<const int32_t> words, std::span<uint8_t> bytes) {
  const size_t n = std::min(bytes.size() / 2, words.size());
  const int32_t* from = words.data();
  uint8_t* to = bytes.data();
  for (size_t i = 0; i < n; ++i) {
    to[2 * i] = static_cast<uint8_t>(from[i] & 0xFF);
    to[2 * i + 1] = static_cast<uint8_t>((from[i] >> 8) & 0xFF);
  }
}
