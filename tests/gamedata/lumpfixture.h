// A throw-away game folder for the record, name, party and save tests: lumps are
// written word by word at chosen records, and the general data is reset.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/debuglog.h"
#include "gamedata/gen.h"
#include "gamedata/lumps.h"

namespace fs = std::filesystem;

class LumpFixture : public ::testing::Test {
 protected:
  fs::path dir;

  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir = fs::current_path() / (std::string("game_") + info->test_suite_name() + "_" + info->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    workfolder = dir;
    tempfolder = dir;
    lumpprefix = (dir / "game").string();
    forget_record_sizes();
    std::fill(std::begin(gen), std::end(gen), 0);
  }

  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  // The debug log so far; tests look for the lines a refusal must leave.
  static std::string debug_log() {
    std::ifstream in(debuglog_path(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static bool logged(std::string_view line) { return debug_log().find(line) != std::string::npos; }

  fs::path lump(std::string_view ext) const { return fs::path(lumpprefix + "." + std::string(ext)); }

  // Writes words as signed 16-bit little-endian values at a byte offset of a
  // file, growing it with zero bytes as needed.
  static void write_words(const fs::path& file, int64_t byteoffset, const std::vector<int32_t>& words) {
    std::string bytes;
    if (std::ifstream in{file, std::ios::binary}) bytes.assign(std::istreambuf_iterator<char>(in), {});
    const size_t end = static_cast<size_t>(byteoffset) + words.size() * 2;
    if (bytes.size() < end) bytes.resize(end, '\0');
    for (size_t i = 0; i < words.size(); ++i) {
      bytes[static_cast<size_t>(byteoffset) + 2 * i] = static_cast<char>(words[i] & 0xFF);
      bytes[static_cast<size_t>(byteoffset) + 2 * i + 1] = static_cast<char>((words[i] >> 8) & 0xFF);
    }
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

  static std::vector<int32_t> read_words(const fs::path& file, int64_t byteoffset, size_t count) {
    std::ifstream in(file, std::ios::binary);
    std::string bytes(std::istreambuf_iterator<char>(in), {});
    std::vector<int32_t> words(count, 0);
    for (size_t i = 0; i < count && static_cast<size_t>(byteoffset) + 2 * i + 1 < bytes.size(); ++i) {
      const auto lo = static_cast<uint8_t>(bytes[static_cast<size_t>(byteoffset) + 2 * i]);
      const auto hi = static_cast<uint8_t>(bytes[static_cast<size_t>(byteoffset) + 2 * i + 1]);
      words[i] = static_cast<int16_t>(static_cast<uint16_t>(lo | (hi << 8)));
    }
    return words;
  }

  // Text one character per word: the length, then the codes.
  static void put_word_text(std::vector<int32_t>& words, size_t at, std::string_view text) {
    words[at] = static_cast<int32_t>(text.size());
    for (size_t i = 0; i < text.size(); ++i) words[at + 1 + i] = static_cast<unsigned char>(text[i]);
  }

  // An item record (100 words) with a name and chosen words.
  void write_item(int32_t i, std::string_view name, std::vector<std::pair<int, int32_t>> fields = {}) {
    std::vector<int32_t> words(100, 0);
    put_word_text(words, 0, name.substr(0, std::min<size_t>(name.size(), 8)));
    if (name.size() > 8) words[0] = static_cast<int32_t>(name.size());
    for (auto [at, value] : fields) words[static_cast<size_t>(at)] = value;
    write_words(lump("itm"), static_cast<int64_t>(i) * 200, words);
    gen[GEN_LAST_ITEM] = std::max(gen[GEN_LAST_ITEM], i);
  }
};
