// What the two halves of the game upgrade share: the whole-lump editor, the
// record loops and the groups of steps. Not for use outside the upgrade.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "gamedata/textboxes.h"
#include "gamedata/upgrade.h"

namespace fs = std::filesystem;

extern UpgradeHooks upgradehooks;

// No lump of a game comes near this; a larger file is taken as corrupt.
constexpr int64_t UPGRADE_LUMP_MAX_BYTES = int64_t{64} << 20;

// A lump read whole, changed word by word in memory and written back once,
// through a temporary file renamed over it, and only when a word changed. A
// missing lump reads as empty; every word past the end reads 0, so storing a 0
// there changes nothing.
struct LumpEdit {
  fs::path path;
  std::string bytes;
  bool changed = false;
  bool usable = false;

  // False (logged with who) when the lump exists but cannot be read or is too large.
  bool open(const fs::path& lump, std::string_view who);
  int32_t word(int64_t byteoffset) const;
  void set_word(int64_t byteoffset, int32_t value);
  // Grows the lump with zero bytes to at least length bytes (whole records).
  void hold_bytes(int64_t length);
  // Writes the lump when something changed; false (logged) when that failed.
  bool finish(std::string_view who);
};

// A "last record" count from gen as a loop bound: -1 (no records) to 32767.
int32_t last_record_number(int32_t genvalue);
// Words firstword..lastword := 0 in records 0..last of a lump of fixed-size records.
void clear_record_words(const fs::path& lump, int32_t recordbytes, int32_t last, int32_t firstword,
                        int32_t lastword, std::string_view who);
// Text boxes 0..last of the .say lump read, changed and written back at the
// stored record size, as LoadTextBox and SaveTextBox move them.
void edit_text_boxes(int32_t last, void (*change)(TextBox& box), std::string_view who);

void password_to_second_form();
void password_to_newer_form();

// Missing lumps and record growth, in their order.
void run_lump_steps();
// The one-off fixes 0..11, each once per game.
void run_one_off_fixes();
