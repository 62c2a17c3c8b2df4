// Shared set-up of the file browser tests: browse.txt records, archives and
// BMP headers written into a folder of the test's own, the list as shown, and
// a home folder away from that tree.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "engine/input.h"
#include "menus/browser/browser.h"
#include "menus/textentry.h"
#include "state/loopstate.h"
#include "tests/harness/scripted_platform.h"
#include "tools/fixture/fixture.h"

namespace browsertest {

namespace fs = std::filesystem;

inline constexpr int SC_F = 33, SC_Z = 44, SC_H = 35;

// A browse.txt: the title and description records.
inline std::string browse_txt(const std::string& title, const std::string& about) {
  std::string bytes(80, '\0');
  for (int record = 0; record < 2; ++record) {
    const std::string& text = record == 0 ? title : about;
    bytes[static_cast<size_t>(40 * record)] = static_cast<char>(text.size());
    bytes.replace(static_cast<size_t>(40 * record + 2), text.size(), text);
  }
  return bytes;
}

inline void write_file(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// An archive holding only the lumps given.
inline void write_archive(const fs::path& path, const std::vector<std::pair<std::string, std::string>>& lumps) {
  write_file(path, fixture::archive_bytes(lumps));
}

// The 54 header bytes of a BMP, which is all the browser reads.
inline std::string bmp_header(int width, int height, int bitcount) {
  std::string bytes(54, '\0');
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  bytes[0] = 'B';
  bytes[1] = 'M';
  put32(2, 54);
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(width));
  put32(22, static_cast<uint32_t>(height));
  bytes[26] = 1;
  bytes[28] = static_cast<char>(bitcount);
  return bytes;
}

struct Shown {
  int32_t kind;
  std::string caption;
  bool operator==(const Shown&) const = default;
};
inline std::ostream& operator<<(std::ostream& out, const Shown& s) { return out << s.kind << ":" << s.caption; }

// The folders, files and rejected files of the list, in order.
inline std::vector<Shown> listed(const BrowseState& st) {
  std::vector<Shown> out;
  for (const BrowseEntry& e : st.entries)
    if (e.kind == ENTRY_FOLDER || e.kind == ENTRY_FILE || e.kind == ENTRY_REJECTED) out.push_back({e.kind, e.caption});
  return out;
}

inline const BrowseEntry* find_entry(const BrowseState& st, const std::string& filename) {
  for (const BrowseEntry& e : st.entries)
    if (e.filename == filename && e.kind != ENTRY_DRIVE) return &e;
  return nullptr;
}

class Browser : public ::testing::Test {
 protected:
  void SetUp() override {
    sp.install();
    build_scancode_chars();
    drawpage = 1;
    showpage = 0;
    browsefolder.clear();
    const char* home = std::getenv("HOME");
    savedhome = home ? home : "";
    hadhome = home != nullptr;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    tree = fs::current_path() / (std::string(info->test_suite_name()) + "." + info->name());
    fs::remove_all(tree);
    fs::create_directories(tree / "scratch");
    // Away from the tree, so the path shows all its parts.
    setenv("HOME", "/nonexistent-home", 1);
  }
  void TearDown() override {
    if (hadhome) {
      setenv("HOME", savedhome.c_str(), 1);
    } else {
      unsetenv("HOME");
    }
    browsefolder.clear();
    fs::remove_all(tree);
  }

  BrowseState state_for(int32_t kind, const fs::path& folder, const std::string& mask = "*.rpg") {
    BrowseState st;
    st.kind = kind;
    st.mask = mask;
    st.scratchfolder = (tree / "scratch").string();
    st.folder = folder.string() + "/";
    st.pagesize = kind == BROWSE_GAMES ? 16 : 17;
    return st;
  }

  // Two games, a game folder, plain folders, a dot-file and a working folder.
  fs::path game_tree() {
    const fs::path games = tree / "games";
    fs::create_directories(games / "Beta");
    fs::create_directories(games / "alpha");
    fs::create_directories(games / "x.tmp");
    fs::create_directories(games / ".dotdir");
    write_archive(games / "zeta.rpg", {{"BROWSE.TXT", browse_txt("Zed Quest", "A long way down")}, {"x.gen", "1"}});
    write_archive(games / "Apple.rpg", {{"x.gen", "1"}});
    write_archive(games / ".hidden.rpg", {{"browse.txt", browse_txt("Hidden Quest", "")}});
    write_file(games / "inplace.rpgdir" / "Browse.TXT", browse_txt("folder game", "Played in place"));
    write_file(games / "notes.txt", "not a game");
    // Names a path or a list line could not carry: never listed, never split.
    write_archive(games / "back\\slash.rpg", {{"browse.txt", browse_txt("Backslash", "")}});
    write_archive(games / "line\nbreak.rpg", {{"browse.txt", browse_txt("Line Break", "")}});
    return games;
  }

  ScriptedPlatform sp;
  fs::path tree;
  std::string savedhome;
  bool hadhome = false;
};

}  // namespace browsertest
