// Shared set-up of the menu tests: a fixture game written as a game folder in
// a folder of the test's own, with the working folder, lump prefix, menu lumps
// and general data pointed at it, and an empty menu stack.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "gamedata/gen.h"
#include "gamedata/lumps.h"
#include "menus/menudefs.h"
#include "menus/menustack.h"
#include "state/savegame.h"
#include "engine/input.h"
#include "tests/harness/scripted_platform.h"
#include "tools/fixture/fixture.h"

// Taps the keys of a string on every other tick, from the tick after the next
// (a screen's opening snapshot comes first): U D L R the arrows, E use, X the
// menu key, N Page Down, P Page Up, any other character the space bar. Gives
// the tick after the last key.
inline int64_t tap_keys(ScriptedPlatform& sp, const std::string& keys) {
  int64_t tick = sp.next_tick() + 1;
  for (char key : keys) {
    const int code = key == 'L' ? SC_LEFT : key == 'R' ? SC_RIGHT : key == 'U' ? SC_UP : key == 'D' ? SC_DOWN
                   : key == 'E' ? SC_ENTER : key == 'X' ? SC_ESCAPE : key == 'N' ? SC_PAGEDOWN
                   : key == 'P' ? SC_PAGEUP : SC_SPACE;
    sp.tap(code, tick);
    tick += 2;
  }
  return tick;
}

// Lets the ticks of keys that a screen which ended early did not take go by.
inline void let_keys_pass(ScriptedPlatform& sp, int64_t end) {
  if (sp.next_tick() < end) sp.run_ticks(static_cast<int>(end - sp.next_tick()));
}

class MenuGameTest : public ::testing::Test {
 protected:
  void TearDown() override {
    close_all_menus();
    menuhooks = MenuGameHooks{};
    forget_record_sizes();
  }

  // Writes the game and makes it the one being played.
  void use_game(const fixture::GameSpec& desc) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    folder = std::filesystem::current_path() / (std::string(info->test_suite_name()) + "." + info->name());
    std::filesystem::remove_all(folder);
    std::string error;
    ASSERT_TRUE(fixture::write_game_folder(desc, folder, error)) << error;
    workfolder = folder;
    lumpprefix = (folder / desc.archinym).string();
    tempfolder = folder;
    forget_record_sizes();
    for (int32_t& word : gen) word = 0;
    ASSERT_TRUE(read_general_data_lump(game_lump("gen")));
    set_menu_definition_paths((folder / "menus.bin").string(), (folder / "menuitem.bin").string());
    close_all_menus();
    size_map_header();
    gmap[GMAP_MENU_MAP_ALLOWED] = 1;
    gmap[GMAP_MENU_SAVE_ALLOWED] = 1;
  }

  static std::string file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
  }

  static fixture::MenuItemSpec item(std::string caption, int sort = 0, int type = 0, int subtype = 0) {
    fixture::MenuItemSpec desc;
    desc.caption = std::move(caption);
    desc.sort = sort;
    desc.type = type;
    desc.subtype = subtype;
    return desc;
  }

  // One player slot of a save file as the chooser reads it.
  struct SavedSlot {
    int32_t slot = 0;
    int32_t version = SAVE_FORMAT_VERSION;
    int32_t hero = 1;  // hero id + 1 in party slot 0
    std::string name = "Hero";
    int32_t level = 1;
    int32_t map = 0;
    int32_t days = 0, hours = 0, minutes = 0;
    bool picpal = true;  // pictures and palettes saved in record B
    int32_t picture = 0, palette = 0;
  };
  static void write_save_file(const std::filesystem::path& path, const std::vector<SavedSlot>& slots) {
    std::string bytes;
    auto put = [&](int64_t byte, int32_t value) {
      if (static_cast<int64_t>(bytes.size()) < byte + 2) bytes.resize(static_cast<size_t>(byte + 2), '\0');
      bytes[static_cast<size_t>(byte)] = static_cast<char>(value & 0xFF);
      bytes[static_cast<size_t>(byte + 1)] = static_cast<char>((value >> 8) & 0xFF);
    };
    for (const SavedSlot& s : slots) {
      const int64_t a = int64_t{s.slot} * SAVE_SLOT_BYTES;
      const int64_t b = a + SAVE_RECORD_BYTES;
      put(a + SAVE_SLOT_BYTES - 2, 0);  // the whole slot is there
      put(a + 2 * SAVA_VERSION, s.version);
      put(a + 2 * SAVA_MAP, s.map);
      put(a + 2 * (int64_t{SAVA_GEN} + GEN_PLAY_DAYS), s.days);
      put(a + 2 * (int64_t{SAVA_GEN} + GEN_PLAY_HOURS), s.hours);
      put(a + 2 * (int64_t{SAVA_GEN} + GEN_PLAY_MINUTES), s.minutes);
      put(a + 2 * SAVA_HEROES, s.hero);
      put(a + 2 * (SAVA_STATS + 12), s.level);  // party slot 0, row 0, the level
      for (size_t k = 0; k < s.name.size() && k < 17; ++k)
        put(a + 2 * (SAVA_NAMES + static_cast<int64_t>(k)), static_cast<unsigned char>(s.name[k]));
      if (s.picpal) {
        put(b + 2 * SAVB_PICPAL_MAGIC, SAVE_SECTION_MAGIC);
        put(b + 2 * SAVB_PICPALWEP, s.picture);
        put(b + 2 * (SAVB_PICPALWEP + 1), s.palette);
      }
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

  std::filesystem::path folder;
};
