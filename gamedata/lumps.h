// How a game's lumps are named, the record sizes of the growable lumps
// (binsize.bin) and the one-off fixes already applied (fixbits.bin).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace fs = std::filesystem;

// Set by start-up: the working folder (the unpacked archive or the game folder
// played in place), the lump prefix (workfolder + "/" + archinym) and the
// per-run temporary folder.
extern fs::path workfolder;
extern std::string lumpprefix;
extern fs::path tempfolder;

// A game-record lump: lumpprefix + "." + ext, through the case-blind resolver.
fs::path game_lump(std::string_view ext);
// A fixed-name lump of the working folder, through the resolver.
fs::path work_lump(std::string_view name);
// A file of the temporary folder.
fs::path temp_file(std::string_view name);
// Per-map lumps: map 0..99 lumpprefix + ".t05"; 100 and above workfolder/"123.t".
fs::path map_lump_path(int32_t map, char letter);

enum RecordSizeId : int32_t {
  RS_ATTACK = 0, RS_SHOPSTOCK = 1, RS_SONGDATA = 2, RS_SFXDATA = 3, RS_MAPHEADER = 4,
  RS_MENUS = 5, RS_MENUITEMS = 6, RS_UICOLORS = 7, RS_TEXTBOX = 8,
};
int32_t record_bytes_now(int32_t id);
int32_t record_bytes_default(int32_t id);
// Cached per game; 0 or negative stored sizes fall back to the current size.
int32_t record_bytes_stored(int32_t id);
int32_t record_words_alloc(int32_t id);
void store_record_bytes(int32_t id, int32_t size);
void grow_lump_records(const fs::path& lump, int32_t id);
// Forget cached record sizes (a new game, or binsize.bin rewritten).
void forget_record_sizes();
int32_t fixbit_done(int32_t fix);
void mark_fixbit(int32_t fix, int32_t value);

// The upgrade's progress note, which grow_lump_records reports through; start-up
// installs it (without one the note goes to the debug log).
using UpgradeNoteHook = void (*)(std::string_view text);
void set_upgrade_note_hook(UpgradeNoteHook hook);

// Byte access for the readers of game lumps ---------------------------------------
// Reads up to count bytes from byte offset (0-based) into bytes; false when the
// file cannot be opened. A short file gives fewer bytes, not an error.
bool read_lump_range(const fs::path& path, int64_t offset, int64_t count, std::string& bytes);
// The length of a file in bytes, -1 when it cannot be read.
int64_t lump_length(const fs::path& path);
// The signed 16-bit little-endian word at byte offset; 0 past the end.
int32_t lump_word(std::string_view bytes, int64_t offset);
// Stores value's low 16 bits little-endian at byte offset, growing bytes with zeros.
void put_lump_word(std::string& bytes, int64_t offset, int32_t value);
// The 7-byte memory-image header: 0xFD, segment 0x9999, offset 0, data length.
std::string memimage_header_bytes(int32_t databytes);
