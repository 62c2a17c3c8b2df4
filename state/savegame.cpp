#include "state/savegame.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "engine/debuglog.h"
#include "engine/files.h"
#include "engine/input.h"
#include "engine/platform.h"
#include "engine/util.h"
#include "gamedata/gen.h"
#include "gamedata/heroes.h"
#include "gamedata/lumps.h"
#include "gamedata/recordwords.h"
#include "gamedata/savepack.h"
#include "script/scriptstate.h"
#include "state/inventory.h"
#include "state/playstate.h"
#include "state/vehicle.h"

fs::path savepath;

namespace {

using SaveRecord = std::array<int32_t, SAVE_RECORD_WORDS>;

constexpr int32_t MONEY_CODES = 25;
constexpr int32_t EXLEV_CODES = 26;
constexpr int32_t NAME_CODES = 17;
constexpr int32_t SAVED_TAG_WORDS = 127;
constexpr int32_t SAVED_STAT_VALUES = 14;     // stats 0..13 in "stats"
constexpr int32_t SPELL_LIST_WORDS = SPELLS_PER_LIST + 1;  // each list followed by a 0 word
constexpr int32_t SAVED_NPCS = 300;
constexpr int32_t INV16_SPLIT = 100;          // slots 0..99 in record A, 100..599 in B
constexpr int32_t TILE = 20;

bool slot_number_ok(int32_t slot, std::string_view where) {
  if (slot >= 0 && slot <= SAVE_LAST_SLOT) return true;
  debuglogline(std::string(where) + ": invalid save slot " + std::to_string(slot));
  return false;
}

int64_t slot_offset(int32_t slot) { return static_cast<int64_t>(slot) * SAVE_SLOT_BYTES; }

// The version word at the start of a slot's bytes (two at least).
int32_t slot_version(std::span<const uint8_t> bytes) {
  std::array<int32_t, 1> word{};
  words_from_bytes(bytes.first(2), word);
  return word[0];
}

std::string short_slot(uintmax_t held) { return " is short (" + std::to_string(held) + " bytes)"; }

// Why the bytes of one slot cannot be loaded into this game, or empty when
// they can: the slot is short, its version is not 2 or 3, or it names a map
// the game does not have. All of it is known before anything of the running
// game is touched.
std::string slot_refusal(std::span<const uint8_t> slotbytes) {
  if (slotbytes.size() < static_cast<size_t>(SAVE_SLOT_BYTES)) return short_slot(slotbytes.size());
  std::array<int32_t, SAVA_MAP + 1> words{};
  words_from_bytes(slotbytes.first(2 * words.size()), words);
  const int32_t version = words[SAVA_VERSION];
  if (version != 2 && version != 3) return ": unknown save version " + std::to_string(version);
  const int32_t map = words[SAVA_MAP];
  if (map < 0 || map > gen[GEN_LAST_MAP]) {
    return ": map " + std::to_string(map) + " is not a map of this game (0.." + std::to_string(gen[GEN_LAST_MAP]) + ")";
  }
  return {};
}

// Text stored one character code per word, 0 after its end.
void put_text_codes(SaveRecord& rec, int32_t at, int32_t codes, std::string_view text) {
  for (int32_t i = 0; i < codes; ++i) {
    rec[at + i] = i < static_cast<int32_t>(text.size()) ? static_cast<unsigned char>(text[i]) : 0;
  }
}

// Codes outside 0..255 count as 0, and zeros are skipped.
std::string text_from_codes(const SaveRecord& rec, int32_t at, int32_t codes) {
  std::string text;
  for (int32_t i = 0; i < codes; ++i) {
    const int32_t code = rec[at + i];
    if (code > 0 && code <= 255) text += static_cast<char>(code);
  }
  return text;
}

// The map's origin from its .map record; positions in the save are relative to it.
void map_origin(int32_t map, int32_t& ox, int32_t& oy) {
  std::vector<int32_t> header(static_cast<size_t>(std::max(record_words_alloc(RS_MAPHEADER), GMAP_ORIGIN_Y + 1)), 0);
  ox = 0;
  oy = 0;
  if (read_map_header(map, header)) {
    ox = header[GMAP_ORIGIN_X];
    oy = header[GMAP_ORIGIN_Y];
  }
}

int32_t tiles_back(int32_t pixels, int32_t origin) { return as_word(static_cast<int64_t>(pixels) - TILE * static_cast<int64_t>(origin)); }
int32_t tiles_on(int32_t word, int32_t origin) { return saturate32(static_cast<int64_t>(word) + TILE * static_cast<int64_t>(origin)); }

// A 32-bit value from its low and high saved words (the high word sign-extended).
int32_t join_halves(int32_t low, int32_t high) {
  return static_cast<int32_t>((static_cast<uint32_t>(low) & 0xFFFFu) | (static_cast<uint32_t>(high) << 16));
}
int32_t high_half(int32_t value) { return as_word(value >> 16); }

// Runs of saved words taken as they stand, as their low halves, as the high
// halves of values already holding their low ones, or as low/high pairs.
// These copies decide nothing on what they copy, so the fuzz build leaves
// their loops untraced.
void take_words(const SaveRecord& rec, int32_t at, std::span<int32_t> to) {
  std::copy_n(rec.begin() + at, to.size(), to.begin());
}
TALEMILL_PLAIN_LOOP void take_low_halves(const SaveRecord& rec, int32_t at, std::span<int32_t> to) {
  const int32_t* from = rec.data() + at;
  for (size_t i = 0; i < to.size(); ++i) to.data()[i] = from[i] & 0xFFFF;
}
TALEMILL_PLAIN_LOOP void take_high_halves(const SaveRecord& rec, int32_t at, std::span<int32_t> to) {
  const int32_t* from = rec.data() + at;
  for (size_t i = 0; i < to.size(); ++i) to.data()[i] = join_halves(to.data()[i], from[i]);
}
TALEMILL_PLAIN_LOOP void take_pairs(const SaveRecord& rec, int32_t at, std::span<int32_t> to) {
  const int32_t* from = rec.data() + at;
  for (size_t i = 0; i < to.size(); ++i) to.data()[i] = join_halves(from[2 * i], from[2 * i + 1]);
}

void fill_record_a(SaveRecord& a, const PartyStats& st, int32_t ox, int32_t oy) {
  a.fill(0);
  a[SAVA_VERSION] = SAVE_FORMAT_VERSION;
  a[SAVA_MAP] = as_word(playstate.map);
  a[SAVA_LEADER_X] = tiles_back(trailx[0], ox);
  a[SAVA_LEADER_Y] = tiles_back(traily[0], oy);
  a[SAVA_LEADER_DIR] = as_word(traildir[0]);
  a[SAVA_BATTLE_COUNTDOWN] = as_word(playstate.battlecountdown);
  a[SAVA_CAMERA_X] = as_word(camerax);
  a[SAVA_CAMERA_Y] = as_word(cameray);
  put_text_codes(a, SAVA_MONEY, MONEY_CODES, numtext(partymoney));
  for (int32_t i = 0; i < GEN_SAVED_WORDS; ++i) a[SAVA_GEN + i] = as_word(gen[i]);
  int32_t cursor = SAVA_NPCL;
  pack_npc_spots(std::span<const NpcSpot>(npcl).first(SAVED_NPCS), cursor, a, SAVED_NPCS, ox, oy);
  for (int32_t i = 0; i < SAVED_TAG_WORDS; ++i) a[SAVA_TAGS + i] = as_word(tags[i]);
  for (int32_t s = 0; s < PARTY_SLOTS; ++s) {
    a[SAVA_HEROES + s] = as_word(heroes[s]);
    for (int32_t row = 0; row < 2; ++row) {
      for (int32_t i = 0; i < SAVED_STAT_VALUES; ++i) {
        a[SAVA_STATS + (s * 2 + row) * SAVED_STAT_VALUES + i] = as_word(st[s][row][i]);
      }
    }
    for (int32_t e = 0; e < BMENU_ENTRIES; ++e) a[SAVA_BMENU + s * BMENU_ENTRIES + e] = as_word(bmenu[s][e]);
    for (int32_t list = 0; list < SPELL_LISTS; ++list) {
      for (int32_t e = 0; e < SPELLS_PER_LIST; ++e) {
        a[SAVA_SPELL + (s * SPELL_LISTS + list) * SPELL_LIST_WORDS + e] = as_word(spell[s][list][e]);
      }
    }
    for (int32_t k = 0; k < LMP_LEVELS; ++k) a[SAVA_LMP + s * LMP_LEVELS + k] = as_word(lmp[s][k]);
    for (int32_t k = 0; k < 2; ++k) {
      put_text_codes(a, SAVA_EXLEV + (s * 2 + k) * EXLEV_CODES, EXLEV_CODES, numtext(exlev[s][k]));
    }
    // Only the first 17 codes of a longer name have a place in the save.
    put_text_codes(a, SAVA_NAMES + s * NAME_CODES, NAME_CODES, names[s]);
    for (int32_t e = 0; e < EQUIP_SLOTS; ++e) a[SAVA_EQSTUFF + s * EQUIP_SLOTS + e] = as_word(eqstuff[s][e]);
  }
  // The 8-bit inventory block begins with its form marker, which is the mode
  // word: 1 says the 16-bit inventory is valid.
  InventoryTable captioned = inventory;
  cursor = SAVA_INV_MODE;
  pack_inventory_8bit(captioned, cursor, a);
  cursor = SAVA_INV16;
  pack_inventory_16bit(inventory, cursor, a, 0, INV16_SPLIT - 1);
}

void fill_record_b(SaveRecord& b, const PartyStats& st, int32_t ox, int32_t oy) {
  b.fill(0);
  for (int32_t i = 0; i < STOCK_WORDS; ++i) b[SAVB_STOCK + i] = as_word(playstate.stock[i]);
  for (int32_t i = 0; i < HMASK_WORDS; ++i) b[SAVB_HMASK + i] = as_word(hmask[i]);
  for (int32_t h = 1; h <= 3; ++h) {
    const int32_t point = 5 * h;
    b[SAVB_CATHERO + (h - 1) * 3] = tiles_back(trailx[point], ox);
    b[SAVB_CATHERO + (h - 1) * 3 + 1] = tiles_back(traily[point], oy);
    b[SAVB_CATHERO + (h - 1) * 3 + 2] = as_word(traildir[point]);
  }
  for (int32_t g = 0; g <= SAVE_LAST_SAVED_GLOBAL; ++g) {
    b[SAVB_GLOBALS_LOW + g] = as_word(global[g]);
    b[SAVB_GLOBALS_HIGH + g] = high_half(global[g]);
  }
  for (int32_t w = 0; w < VEH_WORDS; ++w) b[SAVB_VEH + w] = as_word(veh[w]);
  b[SAVB_PICPAL_MAGIC] = SAVE_SECTION_MAGIC;
  for (int32_t s = 0; s < PARTY_SLOTS; ++s) {
    for (int32_t row = 0; row < 2; ++row) {
      for (int32_t i = 0; i < 3; ++i) b[SAVB_PICPALWEP + (s * 2 + row) * 3 + i] = as_word(st[s][row][STAT_PICTURE + i]);
    }
    for (int32_t k = 0; k < HBIT_WORDS; ++k) b[SAVB_HBITS + s * HBIT_WORDS + k] = as_word(hbits[s][k]);
  }
  b[SAVB_HBIT_MAGIC] = SAVE_SECTION_MAGIC;
  for (int32_t g = SAVE_LAST_SAVED_GLOBAL + 1; g < SCRIPT_GLOBAL_COUNT; ++g) {
    const int32_t at = SAVB_GLOBALS_EXT + (g - SAVE_LAST_SAVED_GLOBAL - 1) * 2;
    b[at] = as_word(global[g]);
    b[at + 1] = high_half(global[g]);
  }
  int32_t cursor = SAVB_INV16_EXT;
  pack_inventory_16bit(inventory, cursor, b, INV16_SPLIT, INVENTORY_LAST);
}

void restore_record_a(const SaveRecord& a, PartyStats& st, int32_t& ox, int32_t& oy, int32_t& invmode) {
  savesectiontrace("gen");
  playstate.map = a[SAVA_MAP];
  map_origin(playstate.map, ox, oy);
  trailx[0] = tiles_on(a[SAVA_LEADER_X], ox);
  traily[0] = tiles_on(a[SAVA_LEADER_Y], oy);
  traildir[0] = a[SAVA_LEADER_DIR];
  playstate.battlecountdown = a[SAVA_BATTLE_COUNTDOWN];
  camerax = a[SAVA_CAMERA_X];
  cameray = a[SAVA_CAMERA_Y];
  partymoney = texttoint(text_from_codes(a, SAVA_MONEY, MONEY_CODES), 0);

  // Only the words that play changes come from the save; the rest keep the
  // values the game's own general data just gave them.
  auto restore_gen = [&](int32_t first, int32_t last) {
    for (int32_t i = first; i <= last; ++i) gen[i] = a[SAVA_GEN + i];
  };
  restore_gen(GEN_DEATH_SCRIPT, GEN_DEATH_SCRIPT);
  restore_gen(GEN_SUSPEND, GEN_PLAY_SECONDS);
  restore_gen(GEN_LOADGAME_SCRIPT, GEN_TEXTBOX_BACKDROP);
  restore_gen(GEN_CALIBRATION_OFF, GEN_STAT_CAP_LAST);

  savesectiontrace("npcl");
  int32_t cursor = SAVA_NPCL;
  unpack_npc_spots(std::span<NpcSpot>(npcl).first(SAVED_NPCS), cursor, a, SAVED_NPCS, ox, oy);
  savesectiontrace("unused");
  savesectiontrace("tags");
  tags.fill(0);
  take_low_halves(a, SAVA_TAGS, std::span<int32_t>(tags).first(SAVED_TAG_WORDS));
  savesectiontrace("heroes");
  take_words(a, SAVA_HEROES, heroes);
  savesectiontrace("unused a");
  savesectiontrace("stats");
  for (int32_t s = 0; s < PARTY_SLOTS; ++s) {
    for (int32_t row = 0; row < 2; ++row) {
      take_words(a, SAVA_STATS + (s * 2 + row) * SAVED_STAT_VALUES, std::span<int32_t>(st[s][row]).first(SAVED_STAT_VALUES));
    }
  }
  savesectiontrace("bmenu");
  for (int32_t s = 0; s < PARTY_SLOTS; ++s) take_words(a, SAVA_BMENU + s * BMENU_ENTRIES, bmenu[s]);
  savesectiontrace("spell");
  for (int32_t s = 0; s < PARTY_SLOTS; ++s) {
    for (int32_t list = 0; list < SPELL_LISTS; ++list) {
      take_words(a, SAVA_SPELL + (s * SPELL_LISTS + list) * SPELL_LIST_WORDS, spell[s][list]);
    }
  }
  savesectiontrace("lmp");
  for (int32_t s = 0; s < PARTY_SLOTS; ++s) take_words(a, SAVA_LMP + s * LMP_LEVELS, lmp[s]);
  savesectiontrace("exlev");
  for (int32_t s = 0; s < PARTY_SLOTS; ++s) {
    for (int32_t k = 0; k < 2; ++k) {
      exlev[s][k] = texttoint(text_from_codes(a, SAVA_EXLEV + (s * 2 + k) * EXLEV_CODES, EXLEV_CODES), 0);
    }
  }
  savesectiontrace("names");
  for (int32_t s = 0; s < PARTY_SLOTS; ++s) names[s] = text_from_codes(a, SAVA_NAMES + s * NAME_CODES, NAME_CODES);
  savesectiontrace("inv_mode");
  invmode = a[SAVA_INV_MODE];
  savesectiontrace("inv 8bit");
  if (invmode == 0) {
    cursor = SAVA_INV_MODE;
    unpack_inventory_8bit(inventory, cursor, a);
  }
  savesectiontrace("eqstuff");
  for (int32_t s = 0; s < PARTY_SLOTS; ++s) take_words(a, SAVA_EQSTUFF + s * EQUIP_SLOTS, eqstuff[s]);
  savesectiontrace("inv 16bit");
  if (invmode == 1) {
    cursor = SAVA_INV16;
    unpack_inventory_16bit(inventory, cursor, a, 0, INV16_SPLIT - 1);
  }
}

void restore_record_b(const SaveRecord& b, PartyStats& st, int32_t ox, int32_t oy, int32_t invmode) {
  savesectiontrace("stock");
  take_words(b, SAVB_STOCK, playstate.stock);
  savesectiontrace("hmask");
  take_low_halves(b, SAVB_HMASK, hmask);
  savesectiontrace("cathero");
  for (int32_t h = 1; h <= 3; ++h) {
    const int32_t point = 5 * h;
    trailx[point] = tiles_on(b[SAVB_CATHERO + (h - 1) * 3], ox);
    traily[point] = tiles_on(b[SAVB_CATHERO + (h - 1) * 3 + 1], oy);
    traildir[point] = b[SAVB_CATHERO + (h - 1) * 3 + 2];
  }
  savesectiontrace("globals low");
  const std::span<int32_t> globals(global);
  take_low_halves(b, SAVB_GLOBALS_LOW, globals.first(SAVE_LAST_SAVED_GLOBAL + 1));
  savesectiontrace("veh");
  take_words(b, SAVB_VEH, veh);

  savesectiontrace("picpal magic");
  const bool picpal_saved = b[SAVB_PICPAL_MAGIC] == SAVE_SECTION_MAGIC;
  savesectiontrace("picpalwep");
  if (picpal_saved) {
    for (int32_t s = 0; s < PARTY_SLOTS; ++s) {
      for (int32_t row = 0; row < 2; ++row) {
        take_words(b, SAVB_PICPALWEP + (s * 2 + row) * 3, std::span<int32_t>(st[s][row]).subspan(STAT_PICTURE, 3));
      }
    }
  }
  savesectiontrace("hbit magic");
  const bool hbits_saved = b[SAVB_HBIT_MAGIC] == SAVE_SECTION_MAGIC;
  savesectiontrace("hbits");
  if (hbits_saved) {
    for (int32_t s = 0; s < PARTY_SLOTS; ++s) take_words(b, SAVB_HBITS + s * HBIT_WORDS, hbits[s]);
  }
  savesectiontrace("global high");
  take_high_halves(b, SAVB_GLOBALS_HIGH, globals.first(SAVE_LAST_SAVED_GLOBAL + 1));
  savesectiontrace("global ext");
  take_pairs(b, SAVB_GLOBALS_EXT, globals.subspan(SAVE_LAST_SAVED_GLOBAL + 1));
  savesectiontrace("inv 16bit ext");
  if (invmode == 1) {
    int32_t cursor = SAVB_INV16_EXT;
    unpack_inventory_16bit(inventory, cursor, b, INV16_SPLIT, INVENTORY_LAST);
  }

  // An older save lacks the pictures, palettes and hero bits: they come from
  // each party hero's definition.
  if (!picpal_saved || !hbits_saved) {
    const fs::path herolump = game_lump("dt0");
    for (int32_t s = 0; s < PARTY_SLOTS; ++s) {
      if (heroes[s] <= 0) continue;
      HeroDef hero;
      DeSerHeroDef(herolump, hero, heroes[s] - 1);
      if (!picpal_saved) {
        st[s][STAT_CUR][STAT_PICTURE] = hero.sprite;
        st[s][STAT_CUR][STAT_PALETTE] = hero.sprite_pal;
        st[s][STAT_MAX][STAT_PICTURE] = hero.walk_sprite;
        st[s][STAT_MAX][STAT_PALETTE] = hero.walk_sprite_pal;
        st[s][STAT_CUR][STAT_DEFAULT_WEAPON] = saturate32(static_cast<int64_t>(hero.def_weapon) + 1);
      }
      if (!hbits_saved) {
        for (int32_t k = 0; k < 3; ++k) hbits[s][k] = hero.bits[k];
      }
    }
  }
}

// How long a save waits for the lock while another process holds it (a
// second player of the game in mid-save, or one stopped there) before it
// gives up as a failed write.
constexpr double SAVE_LOCK_WAIT_SECONDS = 5.0;

// The save file held under an exclusive advisory lock for one
// read-modify-write, so that two players of one game (or a player and a
// script's save) never patch the file from the same old copy. The lock is on
// the file itself; a writer that got it after another replaced the file
// takes it again on the new file. While another process holds it the frame
// goes on (the page stays shown, the window's close request is honoured) up
// to SAVE_LOCK_WAIT_SECONDS.
class SaveFileLock {
 public:
  SaveFileLock(const fs::path& savefile, std::string_view where) : file(savefile) {
    const double giveup = platform().clock_seconds() + SAVE_LOCK_WAIT_SECONDS;
    for (int attempt = 0; attempt < 100; ++attempt) {
      struct stat before {};
      created = ::stat(file.c_str(), &before) != 0 && errno == ENOENT;
      fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
      // A file the player may not write is still replaced by the rename, as
      // before; the lock needs only to read it.
      if (fd < 0 && errno == EACCES) fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) {
        debuglogline(std::string(where) + ": could not write " + file.string() + " (error " + std::to_string(errno) + ")");
        return;
      }
      struct stat held {};
      if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
        debuglogline(std::string(where) + ": " + file.string() + " is not a regular file");
        release();
        return;
      }
      if (!take(where, giveup)) {
        release();
        return;
      }
      struct stat now {};
      if (::stat(file.c_str(), &now) == 0 && now.st_dev == held.st_dev && now.st_ino == held.st_ino) return;
      release();
    }
    debuglogline(std::string(where) + ": cannot lock " + file.string());
  }
  ~SaveFileLock() { release(); }
  SaveFileLock(const SaveFileLock&) = delete;
  SaveFileLock& operator=(const SaveFileLock&) = delete;

  bool held() const { return fd >= 0; }
  // True when the file did not exist before the lock made it.
  bool made_file() const { return created; }
  // The whole file as it is under the lock.
  bool read(std::string& bytes) const {
    bytes.clear();
    struct stat info {};
    if (::fstat(fd, &info) != 0) return false;
    bytes.resize(static_cast<size_t>(info.st_size));
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t got = ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      done += static_cast<size_t>(got);
    }
    return true;
  }

 private:
  // The lock on the open file, waited for until giveup while another process
  // holds it; false (logged) when it is not had.
  bool take(std::string_view where, double giveup) {
    auto trylock = [this] {
      int locked;
      do {
        locked = ::flock(fd, LOCK_EX | LOCK_NB);
      } while (locked != 0 && errno == EINTR);
      return locked == 0;
    };
    if (trylock()) return true;
    if (errno != EWOULDBLOCK) {
      debuglogline(std::string(where) + ": cannot lock " + file.string() + " (error " + std::to_string(errno) + ")");
      return false;
    }
    const double left = giveup - platform().clock_seconds();
    if (left > 0 && wait_frames_until(trylock, left)) return true;
    if (keystate(-1) != 0) {
      debuglogline(std::string(where) + ": the window was closed while waiting for another process to unlock " +
                   file.string() + "; not saved");
    } else {
      debuglogline(std::string(where) + ": " + file.string() + " stayed locked by another process for " +
                   std::to_string(static_cast<int>(SAVE_LOCK_WAIT_SECONDS)) + " seconds; not saved");
    }
    return false;
  }
  void release() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  fs::path file;
  int fd = -1;
  bool created = false;
};

// Changes the save file under its lock: edit gets the bytes read under the
// lock and changes them; the file is then replaced through a temporary file
// beside it (after removing the leftovers of saves that were cut off). A
// symbolic link at the save path is saved through: the file it names is the
// one replaced (and, for a dangling link, made), in that file's folder.
template <class Edit>
bool modify_save_file(std::string_view where, Edit&& edit) {
  if (savepath.empty()) {
    debuglogline(std::string(where) + ": no save file path");
    return false;
  }
  const fs::path savefile = follow_links(savepath, where);
  if (savefile.empty()) return false;
  const SaveFileLock lock(savefile, where);
  if (!lock.held()) return false;
  std::string bytes;
  if (!lock.read(bytes)) {
    debuglogline(std::string(where) + ": cannot read " + savefile.string() + "; not saved");
    return false;
  }
  edit(bytes);
  remove_dead_temporaries(savefile);
  if (!write_file_atomically(savefile, bytes)) {
    debuglogline(std::string(where) + ": could not write " + savefile.string());
    // No empty save file is left where there was none.
    if (lock.made_file()) ::unlink(savefile.c_str());
    return false;
  }
  return true;
}

// Replaces bytes of the save file from `offset` on, keeping every other byte.
// The file grows with zero bytes when it is shorter than offset.
bool patch_save_file(int64_t offset, std::span<const uint8_t> patch, std::string_view where) {
  return modify_save_file(where, [&](std::string& bytes) {
    const size_t end = static_cast<size_t>(offset) + patch.size();
    if (bytes.size() < end) bytes.resize(end, '\0');
    std::copy(patch.begin(), patch.end(), bytes.begin() + offset);
  });
}

// The words of a range of a file (zero past its end). False when the file is
// missing or not a regular file.
bool read_file_words(const fs::path& file, int64_t offset, std::span<int32_t> words, std::string_view where) {
  std::fill(words.begin(), words.end(), 0);
  std::string bytes;
  if (!read_regular_file(file, offset, static_cast<int64_t>(words.size()) * 2, bytes, where)) return false;
  bytes.resize(bytes.size() & ~size_t{1});
  words_from_bytes(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
                   words.first(bytes.size() / 2));
  return true;
}

}  // namespace

void savesectiontrace(std::string_view) {}

void build_save_slot_bytes(std::span<uint8_t> slotbytes, const PartyStats& st) {
  int32_t ox = 0;
  int32_t oy = 0;
  map_origin(playstate.map, ox, oy);
  auto rec = std::make_unique<SaveRecord>();
  fill_record_a(*rec, st, ox, oy);
  bytes_from_words(*rec, slotbytes.first(std::min<size_t>(slotbytes.size(), SAVE_RECORD_BYTES)));
  fill_record_b(*rec, st, ox, oy);
  if (slotbytes.size() > static_cast<size_t>(SAVE_RECORD_BYTES)) bytes_from_words(*rec, slotbytes.subspan(SAVE_RECORD_BYTES));
}

bool writesaveslot(int32_t slot, const PartyStats& st) {
  if (!slot_number_ok(slot, "writesaveslot")) return false;
  std::vector<uint8_t> slotbytes(SAVE_SLOT_BYTES, 0);
  build_save_slot_bytes(slotbytes, st);
  return patch_save_file(slot_offset(slot), slotbytes, "writesaveslot");
}

bool load_save_slot_bytes(std::span<const uint8_t> slotbytes, PartyStats& st) {
  const std::string refusal = slot_refusal(slotbytes);
  if (!refusal.empty()) {
    debuglogline("readsaveslot: save slot" + refusal + "; not loaded");
    return false;
  }
  const int32_t version = slot_version(slotbytes);
  // Every word of both records is taken from the slot, into records kept
  // from load to load (a load never runs inside another), so that loading
  // touches no fresh memory.
  static const auto records = std::make_unique_for_overwrite<std::array<SaveRecord, 2>>();
  SaveRecord& a = (*records)[0];
  SaveRecord& b = (*records)[1];
  words_from_bytes(slotbytes.first(SAVE_RECORD_BYTES), a);
  words_from_bytes(slotbytes.subspan(SAVE_RECORD_BYTES, SAVE_RECORD_BYTES), b);
  if (!read_general_data_lump(game_lump("gen"))) {
    fatalprompt("General data is missing from " + lumpprefix);
    return false;
  }
  int32_t ox = 0;
  int32_t oy = 0;
  int32_t invmode = 0;
  restore_record_a(a, st, ox, oy, invmode);
  restore_record_b(b, st, ox, oy, invmode);
  refresh_inventory_captions();
  if (version == 2) gen[GEN_FORMAT_VERSION] = 3;
  return true;
}

bool read_save_slot(int32_t slot, std::vector<uint8_t>& slotbytes, std::string_view who) {
  slotbytes.clear();
  if (!slot_number_ok(slot, who)) return false;
  const std::string where = std::string(who) + ": save slot " + std::to_string(slot);
  // A file that does not reach the slot's end is refused before anything of
  // it is read.
  const auto start = static_cast<uintmax_t>(slot_offset(slot));
  std::error_code sizeerror;
  const uintmax_t filesize = savepath.empty() ? 0 : fs::file_size(savepath, sizeerror);
  if (!savepath.empty() && !sizeerror && filesize < start + SAVE_SLOT_BYTES) {
    debuglogline(where + short_slot(filesize > start ? filesize - start : 0) + "; not loaded");
    return false;
  }
  std::string bytes;
  if (savepath.empty() || !read_regular_file(savepath, slot_offset(slot), SAVE_SLOT_BYTES, bytes, where)) {
    // Anything but a missing file was logged by the read.
    if (savepath.empty() || errno == ENOENT) debuglogline(where + ": cannot read " + savepath.string() + "; not loaded");
    return false;
  }
  const auto* const slotstart = reinterpret_cast<const uint8_t*>(bytes.data());
  const std::string refusal = slot_refusal(std::span<const uint8_t>(slotstart, bytes.size()));
  if (!refusal.empty()) {
    debuglogline(where + refusal + "; not loaded");
    return false;
  }
  slotbytes.assign(slotstart, slotstart + bytes.size());
  return true;
}

bool readsaveslot(int32_t slot, PartyStats& st) {
  std::vector<uint8_t> slotbytes;
  return read_save_slot(slot, slotbytes, "readsaveslot") && load_save_slot_bytes(slotbytes, st);
}

int32_t saveslotversion_in(const fs::path& file, int32_t slot) {
  if (!slot_number_ok(slot, "saveslotversion")) return 0;
  std::array<int32_t, 1> word{};
  read_file_words(file, slot_offset(slot), word, "saveslotversion");
  return word[0];
}

int32_t saveslotversion(int32_t slot) { return saveslotversion_in(savepath, slot); }

void eraseslot(int32_t slot) {
  if (!slot_number_ok(slot, "eraseslot")) return;
  // Only a file that reaches the slot changes; the size is taken again under
  // the lock.
  std::error_code ec;
  if (!fs::is_regular_file(savepath, ec) || static_cast<int64_t>(fs::file_size(savepath, ec)) < slot_offset(slot) + 2 || ec)
    return;
  modify_save_file("eraseslot", [&](std::string& bytes) {
    const size_t at = static_cast<size_t>(slot_offset(slot));
    if (bytes.size() < at + 2) return;
    bytes[at] = bytes[at + 1] = '\0';
  });
}

int32_t countsavedslots(const fs::path& savefile) {
  // One open for all the slots' version words.
  const FileHandle in = open_regular_file(savefile, "rb", "countsavedslots");
  if (!in) return 0;
  int32_t count = 0;
  for (int32_t slot = 0; slot < SAVE_PLAYER_SLOTS; ++slot) {
    std::array<uint8_t, 2> word{};
    if (::pread(::fileno(in.get()), word.data(), word.size(), static_cast<off_t>(slot_offset(slot))) != 2) break;
    if (slot_version(word) == SAVE_FORMAT_VERSION) ++count;
  }
  return count;
}

namespace {
bool global_range_ok(int32_t first, int32_t last, std::string_view where) {
  if (first >= 0 && last <= SAVE_LAST_SAVED_GLOBAL && first <= last) return true;
  debuglogline(std::string(where) + ": invalid global range " + std::to_string(first) + " to " + std::to_string(last));
  return false;
}
int64_t globals_low_offset(int32_t slot, int32_t first) {
  return slot_offset(slot) + SAVE_RECORD_BYTES + 2 * static_cast<int64_t>(SAVB_GLOBALS_LOW + first);
}
int64_t globals_high_offset(int32_t slot, int32_t first) {
  return slot_offset(slot) + SAVE_RECORD_BYTES + 2 * static_cast<int64_t>(SAVB_GLOBALS_HIGH + first);
}
}  // namespace

void writesavedglobals(int32_t slot, int32_t first, int32_t last) {
  if (!slot_number_ok(slot, "writesavedglobals") || !global_range_ok(first, last, "writesavedglobals")) return;
  // Both halves go into one replacement of the file.
  modify_save_file("writesavedglobals", [&](std::string& bytes) {
    const size_t end = static_cast<size_t>(slot_offset(slot) + SAVE_SLOT_BYTES);
    if (bytes.size() < end) bytes.resize(end, '\0');
    for (int32_t g = first; g <= last; ++g) {
      const size_t low = static_cast<size_t>(globals_low_offset(slot, g));
      const size_t high = static_cast<size_t>(globals_high_offset(slot, g));
      bytes[low] = static_cast<char>(global[g] & 0xFF);
      bytes[low + 1] = static_cast<char>((global[g] >> 8) & 0xFF);
      bytes[high] = static_cast<char>((global[g] >> 16) & 0xFF);
      bytes[high + 1] = static_cast<char>((global[g] >> 24) & 0xFF);
    }
  });
}

void readsavedglobals(int32_t slot, int32_t first, int32_t last) {
  if (!slot_number_ok(slot, "readsavedglobals") || !global_range_ok(first, last, "readsavedglobals")) return;
  const size_t count = static_cast<size_t>(last - first + 1);
  std::vector<int32_t> low(count, 0);
  std::vector<int32_t> high(count, 0);
  read_file_words(savepath, globals_low_offset(slot, first), low, "readsavedglobals");
  read_file_words(savepath, globals_high_offset(slot, first), high, "readsavedglobals");
  for (size_t i = 0; i < count; ++i) global[first + static_cast<int32_t>(i)] = join_halves(low[i], high[i]);
}
