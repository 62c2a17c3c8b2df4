#include "gamedata/recordwords.h"

#include <algorithm>
#include <fstream>
#include <vector>

#include "engine/debuglog.h"

int32_t read_words_at(const fs::path& file, int64_t byteoffset, std::span<int32_t> words) {
  std::fill(words.begin(), words.end(), 0);
  if (byteoffset < 0 || words.empty()) return 0;
  std::ifstream in(file, std::ios::binary);
  if (!in) return 0;
  in.seekg(0, std::ios::end);
  const int64_t filesize = static_cast<int64_t>(in.tellg());
  if (filesize <= byteoffset) return 0;
  const int64_t avail = std::min<int64_t>((filesize - byteoffset) / 2, static_cast<int64_t>(words.size()));
  std::vector<uint8_t> bytes(static_cast<size_t>(avail) * 2);
  in.seekg(byteoffset);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  const int64_t got = static_cast<int64_t>(in.gcount()) / 2;
  words_from_bytes(std::span<const uint8_t>(bytes).first(static_cast<size_t>(got) * 2), words);
  return static_cast<int32_t>(got);
}

bool write_words_at(const fs::path& file, int64_t byteoffset, std::span<const int32_t> words) {
  if (byteoffset < 0) return false;
  std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out);
  if (!out) {
    out.clear();
    out.open(file, std::ios::binary | std::ios::out | std::ios::trunc);
  }
  if (!out) {
    debuglogline("write_words_at: cannot write " + file.string());
    return false;
  }
  std::vector<uint8_t> bytes(words.size() * 2);
  bytes_from_words(words, bytes);
  out.seekp(byteoffset);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.flush();
  if (!out) {
    debuglogline("write_words_at: write failed on " + file.string());
    return false;
  }
  return true;
}

int32_t word_array_byte(std::span<const int32_t> words, int32_t b) {
  if (b < 0 || static_cast<size_t>(b / 2) >= words.size()) return 0;
  return (words[static_cast<size_t>(b / 2)] >> (b % 2 == 0 ? 0 : 8)) & 0xFF;
}

void set_word_array_byte(std::span<int32_t> words, int32_t b, int32_t value) {
  if (b < 0 || static_cast<size_t>(b / 2) >= words.size()) return;
  int32_t& w = words[static_cast<size_t>(b / 2)];
  const int32_t shift = b % 2 == 0 ? 0 : 8;
  const uint16_t word = static_cast<uint16_t>((static_cast<uint16_t>(w) & ~(0xFF << shift)) | ((value & 0xFF) << shift));
  w = static_cast<int16_t>(word);
}

void words_from_bytes(std::span<const uint8_t> bytes, std::span<int32_t> words) {
  const size_t n = std::min(bytes.size() / 2, words.size());
  for (size_t i = 0; i < n; ++i) {
    words[i] = static_cast<int16_t>(static_cast<uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8)));
  }
}

void bytes_from_words(std::span<const int32_t> words, std::span<uint8_t> bytes) {
  const size_t n = std::min(bytes.size() / 2, words.size());
  for (size_t i = 0; i < n; ++i) {
    bytes[2 * i] = static_cast<uint8_t>(words[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<uint8_t>((words[i] >> 8) & 0xFF);
  }
}
