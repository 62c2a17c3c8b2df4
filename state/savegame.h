// The saved-game file beside the game: slots of two 30000-byte records (A and
// B) of signed 16-bit little-endian words, slot n at byte 60000 n. Slots 0..3
// are the player's, 32 the quick slot of the debug keys.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

#include "state/party.h"

namespace fs = std::filesystem;

constexpr int32_t SAVE_RECORD_BYTES = 30000;
constexpr int32_t SAVE_RECORD_WORDS = SAVE_RECORD_BYTES / 2;
constexpr int32_t SAVE_SLOT_BYTES = 2 * SAVE_RECORD_BYTES;
constexpr int32_t SAVE_LAST_SLOT = 32;
constexpr int32_t SAVE_PLAYER_SLOTS = 4;  // slots 0..3
constexpr int32_t SAVE_FORMAT_VERSION = 3;
constexpr int32_t SAVE_SECTION_MAGIC = 4444;
constexpr int32_t SAVE_LAST_SAVED_GLOBAL = 1024;

// Record A word positions.
enum SaveWordA : int32_t {
  SAVA_VERSION = 0, SAVA_MAP = 1, SAVA_LEADER_X = 2, SAVA_LEADER_Y = 3, SAVA_LEADER_DIR = 4,
  SAVA_BATTLE_COUNTDOWN = 5, SAVA_CAMERA_X = 7, SAVA_CAMERA_Y = 8, SAVA_MONEY = 9,
  SAVA_GEN = 34, SAVA_NPCL = 535, SAVA_TAGS = 2636, SAVA_HEROES = 2763, SAVA_STATS = 3305,
  SAVA_BMENU = 4453, SAVA_SPELL = 4699, SAVA_LMP = 8799, SAVA_EXLEV = 9127, SAVA_NAMES = 11259,
  SAVA_INV_MODE = 11956, SAVA_EQSTUFF = 14595, SAVA_INV16 = 14800,
};
// Record B word positions.
enum SaveWordB : int32_t {
  SAVB_STOCK = 0, SAVB_HMASK = 5000, SAVB_CATHERO = 5004, SAVB_GLOBALS_LOW = 5013, SAVB_VEH = 6038,
  SAVB_PICPAL_MAGIC = 6060, SAVB_PICPALWEP = 6061, SAVB_HBIT_MAGIC = 6307, SAVB_HBITS = 6308,
  SAVB_GLOBALS_HIGH = 6513, SAVB_GLOBALS_EXT = 7538, SAVB_INV16_EXT = 13680,
};

// The save file of the game being played (the game file's path without its
// extension + ".sav"); set by start-up.
extern fs::path savepath;

// Writes records A and B of the slot. The other slots are kept byte for byte
// and the file is replaced through a temporary file beside it, under an
// advisory lock on the file (as every change of the file is). Returns false
// (logged) for a slot outside 0..32 or a write that failed.
bool writesaveslot(int32_t slot, const PartyStats& st);
// Restores the game from the slot. A slot outside 0..32, a missing or short
// slot, or a version other than 2 or 3 loads nothing (logged) and returns false.
bool readsaveslot(int32_t slot, PartyStats& st);
// Reads the whole slot and checks it as readsaveslot does, changing nothing
// of the game: the 60000 bytes to give load_save_slot_bytes, or false with
// one log line naming `who` and what is wrong (the file missing or not a
// regular file, the slot short, or no saved game in it).
bool read_save_slot(int32_t slot, std::vector<uint8_t>& slotbytes, std::string_view who);
// Restores the game from the 60000 bytes of one slot (what readsaveslot reads).
bool load_save_slot_bytes(std::span<const uint8_t> slotbytes, PartyStats& st);
// The 60000 bytes of one slot for the current game state.
void build_save_slot_bytes(std::span<uint8_t> slotbytes, const PartyStats& st);

// Word 0 of record A: 3 a save, 2 an older save, 0 empty, erased or past the
// end of the file.
int32_t saveslotversion(int32_t slot);
int32_t saveslotversion_in(const fs::path& file, int32_t slot);
// Writes 0 over the version word when the file reaches the slot.
void eraseslot(int32_t slot);
// Slots 0..3 of the file whose version word is 3.
int32_t countsavedslots(const fs::path& savefile);
// Globals first..last (within 0..1024) written into or read from the slot in
// place. Reading from a missing file sets them to 0.
void writesavedglobals(int32_t slot, int32_t first, int32_t last);
void readsavedglobals(int32_t slot, int32_t first, int32_t last);

// Called with each section's label as the reader reaches it; empty.
void savesectiontrace(std::string_view label);
