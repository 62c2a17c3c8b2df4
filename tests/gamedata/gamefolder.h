// A scratch working folder for the game-data tests: sets workfolder,
// lumpprefix and tempfolder for the test and forgets cached record sizes.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "gamedata/lumps.h"

class GameFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    root = fs::current_path() / (std::string(info->test_suite_name()) + "." + info->name());
    fs::remove_all(root);
    fs::create_directories(root / "game");
    fs::create_directories(root / "temp");
    workfolder = root / "game";
    lumpprefix = (root / "game" / "fixture").string();
    tempfolder = root / "temp";
    forget_record_sizes();
  }
  void TearDown() override { forget_record_sizes(); }

  fs::path game(std::string_view name) const { return root / "game" / std::string(name); }

  static void put(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  static std::string get(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
  }
  // Bytes from hex text; blanks are ignored ("fd 99 99").
  static std::string hex(std::string_view text) {
    std::string bytes, digits;
    for (char c : text)
      if (c != ' ' && c != '\n') digits += c;
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
      bytes += static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16));
    return bytes;
  }
  // The files of the working folder, to see that nothing was left behind.
  size_t files_in_game() const {
    size_t count = 0;
    for (const auto& entry : fs::directory_iterator(root / "game")) count += entry.is_regular_file() ? 1 : 0;
    return count;
  }

  fs::path root;
};
