// The upgrade of games written by older editors: each time a game is loaded
// the unpacked game in its working folder is brought up to the current form,
// in three groups: the format-version steps driven by gen(95), the lumps that
// are missing or too small with the one-off fixes of fixbits.bin, and last the
// general data written back. Every step shows a progress note.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace fs = std::filesystem;

// The newest format version the steps bring a game to (gen(95)).
constexpr int32_t UPGRADE_FORMAT_VERSION = 7;

// What the upgrade needs from start-up, which knows the program and the menus:
// the program's folder (for findbesideprogram), the build tag of the version
// line written into a new archinym.lmp, and the maker of the default main menu
// (saves menu 0 into menus.bin and menuitem.bin of the working folder; false
// when it could not).
struct UpgradeHooks {
  fs::path programfolder;
  std::string buildtag;
  bool (*make_default_menu)() = nullptr;
};
void set_upgrade_hooks(const UpgradeHooks& hooks);

// Runs the whole upgrade on the game in workfolder / lumpprefix, with gen
// already read. font is the game's font array (FONT_DATA_WORDS words), which
// the second version step replaces with the built-in font.
void upgrade_game_data(std::span<int32_t> font);

// One progress note: "rpgfix:" + text in the debug log, and text on a new line
// of the upgrade window (rows 20..199 of the shown page, cleared on the first
// note of an upgrade run, which is "Auto-Updating obsolete RPG file").
void upgrade_note(std::string_view text);

// Starts a new upgrade window: the next note clears it (each upgrade run does this).
void upgrade_window_reset();

// name in the current folder when it exists there; else the program's folder
// + name when that exists; else an empty path.
fs::path findbesideprogram(std::string_view name);

// The storage forms of the game's edit password in gen. The player never asks
// for it; it only carries it from one form to the next.
// The oldest form: gen(94) the length (-1 none), the characters from gen(6).
// The second form (format 3 on): the characters scrambled with a built-in key
// from gen(6), gen(93) the length, gen(94) -1 for none, gen(199) = 2.
// The newer form (gen(5) = 256): gen(93) the length, plain characters from gen(6).
constexpr int32_t PASSWORD_MAX_CHARS = 17;  // gen(6)..gen(22); gen(26) on are record counts
std::string password_text_oldest();
std::string password_text_second();
std::string password_text_newer();
