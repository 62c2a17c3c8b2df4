// The general data of the game (gen) and the header of the current map (gmap):
// the arrays, the names of their words, and the inventory size that gen gives.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace fs = std::filesystem;

// General data ------------------------------------------------------------------
constexpr int32_t GEN_WORDS = 361;  // gen 0..360
// The lump is a memory image; the words start after its 7-byte header.
constexpr int32_t GEN_LUMP_HEADER_BYTES = 7;
// The upgrade writes the lump back as a memory image of this many data bytes.
constexpr int32_t GEN_LUMP_DATA_BYTES = 1000;
// Saved games keep words 0..104.
constexpr int32_t GEN_SAVED_WORDS = 105;

extern int32_t gen[GEN_WORDS];

enum GenWord : int32_t {
  GEN_LAST_MAP = 0,
  GEN_TITLE_BACKDROP = 1,  // backdrop + 1
  GEN_TITLE_SONG = 2,      // song + 1
  GEN_VICTORY_SONG = 3,    // song + 1
  GEN_PASSWORD_FORM = 5,   // below 256: the oldest storage form of the edit password
  GEN_PASSWORD_STORE = 6,
  GEN_LAST_SPRITE_FIRST = 26,  // last sprite number of sprite types 0..6: 26 + type
  GEN_LAST_HERO_PICTURE = 26,
  GEN_LAST_SMALL_ENEMY = 27,
  GEN_LAST_MEDIUM_ENEMY = 28,
  GEN_LAST_LARGE_ENEMY = 29,
  GEN_LAST_WALKABOUT = 30,
  GEN_LAST_WEAPON = 31,
  GEN_LAST_ATTACK_PICTURE = 32,
  GEN_LAST_TILESET = 33,
  GEN_LAST_ATTACK = 34,
  GEN_LAST_HERO = 35,
  GEN_LAST_ENEMY = 36,
  GEN_LAST_FORMATION = 37,
  GEN_DEFAULTS_FILLED = 38,  // set to 99 by the upgrade when it fills defaults
  GEN_LAST_TEXTBOX = 39,
  GEN_NEWGAME_SCRIPT = 41,
  GEN_DEATH_SCRIPT = 42,
  GEN_SUSPEND = 44,  // bits: SUSPEND_*
  GEN_CAMERA_MODE = 45,
  GEN_CAMERA_ARG1 = 46,
  GEN_CAMERA_ARG2 = 47,
  GEN_CAMERA_ARG3 = 48,
  GEN_CAMERA_ARG4 = 49,
  GEN_BACKDROP_SHOWN = 50,  // backdrop + 1
  GEN_PLAY_DAYS = 51,
  GEN_PLAY_HOURS = 52,
  GEN_PLAY_MINUTES = 53,
  GEN_PLAY_SECONDS = 54,
  GEN_VEHICLES_ADDED = 55,  // 2 once the upgrade has added the vehicle lump
  GEN_LOADGAME_SCRIPT = 57,
  GEN_TEXTBOX_BACKDROP = 58,  // backdrop + 1 set by text boxes
  GEN_ENEMY_FADE = 59,
  GEN_CALIBRATION_OFF = 60,  // non-zero: the joystick calibration key is off
  GEN_POISON_LETTER = 61,
  GEN_STUN_LETTER = 62,
  GEN_POISON_CAP = 63,  // cap of poison and regeneration
  GEN_MUTE_LETTER = 64,
  GEN_STAT_CAP_FIRST = 65,  // cap of statistic i (0..11) at 65 + i; 0 no cap
  GEN_STAT_CAP_LAST = 76,
  GEN_LAST_SFX = 77,
  GEN_MASTER_PALETTE = 78,
  GEN_LAST_UICOLORS = 79,
  GEN_LAST_MENU = 80,
  GEN_LAST_MENU_ITEM = 81,
  GEN_LAST_ITEM = 82,
  GEN_LAST_BOX_BORDER = 83,  // last sprite of sprite type 7
  GEN_LAST_PORTRAIT = 84,    // last sprite of sprite type 8
  GEN_INVENTORY_SIZE = 85,   // see inventory_last_slot
  GEN_PASSWORD_93 = 93,
  GEN_PASSWORD_94 = 94,
  GEN_FORMAT_VERSION = 95,
  GEN_START_MONEY = 96,
  GEN_LAST_SHOP = 97,
  GEN_PASSWORD_98 = 98,
  GEN_PASSWORD_99 = 99,
  GEN_BACKDROP_COUNT = 100,
  GEN_OPTION_BITS = 101,  // bits: OPT_*
  GEN_START_X = 102,      // tiles
  GEN_START_Y = 103,
  GEN_START_MAP = 104,
  GEN_DEATH_SOUND = 171,  // sound + 1 of a defeated enemy
  GEN_LAST_SONG = 172,
  GEN_SOUND_ACCEPT = 173,
  GEN_SOUND_CANCEL = 174,
  GEN_SOUND_CURSOR = 175,
  GEN_SOUND_TEXTBOX = 176,
  GEN_COMPAT_BITS = 177,  // bits: COMPAT_*
  GEN_SOUND_SPELL_LEARNED = 179,
  GEN_SOUND_CANNOT = 180,
  GEN_SHOP_SOUND_BUY = 181,  // shop sounds are sound + 1
  GEN_SHOP_SOUND_HIRE = 182,
  GEN_SHOP_SOUND_SELL = 183,
  GEN_SHOP_SOUND_REFUSED = 184,
  GEN_SHOP_SOUND_SALE_REFUSED = 185,
  GEN_PASSWORD_199 = 199,
};

// Bits of gen(GEN_SUSPEND): what scripts have switched off.
enum SuspendBit : int32_t {
  SUSPEND_NPCS = 0,
  SUSPEND_PLAYER = 1,
  SUSPEND_OBSTRUCTION = 2,  // NPCs and heroes pass through each other; no step-on NPCs
  SUSPEND_HERO_WALLS = 3,   // heroes ignore walls
  SUSPEND_NPC_WALLS = 4,    // NPCs ignore walls
  SUSPEND_CATERPILLAR = 5,
  SUSPEND_RANDOM_BATTLES = 6,
  SUSPEND_TEXTBOX_ADVANCE = 7,
  SUSPEND_OVERHEAD = 8,
  SUSPEND_MAP_MUSIC = 9,
};

// Bits of gen(GEN_OPTION_BITS).
enum OptionBit : int32_t {
  OPT_PAUSE_IN_LISTS = 0,  // battle time meters stop while a list is open
  OPT_CATERPILLAR = 1,
  OPT_LEVELUP_KEEPS_HP = 2,  // no refill of HP on a level gained
  OPT_LEVELUP_KEEPS_MP = 3,  // no refill of MP on a level gained
  OPT_NO_REVIVE = 4,         // set: only the living are restored (no revival)
  OPT_ORDER_TEAM_MENU = 5,
  OPT_BATTLE_HIDE_6 = 6,     // with bit 7: the battle shows only names, HP and status
  OPT_BATTLE_HIDE_7 = 7,
  OPT_NO_DEBUG_KEYS = 8,
  OPT_EQUIP_BONUS_LEVELS = 9,  // equipment bonuses on a level gained; toggled by F7
  OPT_SCRIPT_STACKS_ITSELF = 10,
  OPT_SKIP_TITLE = 11,
  OPT_SKIP_LOAD_MENU = 12,
  OPT_PAUSE_IN_MENUS = 13,  // battle time meters stop while a hero chooses
};

// Bits of gen(GEN_COMPAT_BITS).
enum CompatBit : int32_t {
  COMPAT_OLD_PUSHABLE_NPCS = 0,
  COMPAT_RUN_FROM_BATTLE = 1,
};

// 1 or 0: bit `bit` of general-data word `word` (a word out of range reads 0).
int32_t genbit(int32_t word, int32_t bit);

// The last inventory slot play may use: 599 when gen(85) is 0, else
// max(floor((gen(85) + 1) / 3), 1) * 3 - 1.
int32_t inventory_last_slot();

// Map header ------------------------------------------------------------------
// Sized with record_words_alloc(RS_MAPHEADER) words by size_map_header().
extern std::vector<int32_t> gmap;

enum MapHeaderWord : int32_t {
  GMAP_TILESET = 0,
  GMAP_MUSIC = 1,  // n > 0 song n - 1, -1 keep the current song, 0 silence
  GMAP_MENU_MAP_ALLOWED = 2,
  GMAP_MENU_SAVE_ALLOWED = 3,
  GMAP_NAME_TICKS = 4,
  GMAP_EDGE_MODE = 5,
  GMAP_EDGE_TILE = 6,
  GMAP_AUTORUN_SCRIPT = 7,
  GMAP_AUTORUN_ARG = 8,
  GMAP_HARM_DAMAGE = 9,
  GMAP_HARM_FLASH = 10,
  GMAP_WALKABOUT_YOFFSET = 11,
  GMAP_AFTERBATTLE_SCRIPT = 12,
  GMAP_INSTEAD_SCRIPT = 13,
  GMAP_EACHSTEP_SCRIPT = 14,
  GMAP_ONKEY_SCRIPT = 15,
  GMAP_HEROES_FIRST = 16,  // 1: heroes drawn before NPCs
  GMAP_NPC_STATE_MODE = 17,
  GMAP_TILE_STATE_MODE = 18,
  GMAP_LAYER_FLAGS = 19,  // bits 0 and 1: layer display
  GMAP_ORIGIN_X = 20,
  GMAP_ORIGIN_Y = 21,
  GMAP_LAYER_TILESET_FIRST = 22,  // tileset + 1 of layer i at 22 + i (0: the default)
  GMAP_LAYER0_TILESET = 22,
  GMAP_LAYER1_TILESET = 23,
  GMAP_LAYER2_TILESET = 24,
};

// Sizes gmap to record_words_alloc(RS_MAPHEADER) words, all zero.
void size_map_header();
// Reads map `map`'s record of the .map lump into header: as many words as the
// stored record holds; words past them keep their values. A missing lump, a
// negative map or a record past the end of the lump leaves header unchanged
// (logged) and returns false.
bool read_map_header(int32_t map, std::span<int32_t> header);
// Writes header as record `map` of the .map lump at the stored record size.
void write_map_header(int32_t map, std::span<const int32_t> header);

// Reads the .gen lump into gen (from byte 7, word after word, until the end of
// the lump or gen 360); words the lump lacks are left as they are. Returns
// false when the lump cannot be read.
bool read_general_data_lump(const fs::path& lump);
// Writes gen as a memory image of GEN_LUMP_DATA_BYTES (words past 360 are 0).
void write_general_data_lump(const fs::path& lump);
