/*
 * Moves colour data between the game's files and memory: master palettes, sixteen-colour palettes,
 * default palettes per sprite and UI colour sets. Most of it goes through readbytes and
 * writebytes, which work on byte ranges, with word16 and putword16 converting little-endian words.
 * Each file is opened afresh per call, so a write is seen by the next read. Two sources have an
 * older form to fall back on, and a missing default palette table is worked out from the game's
 * records. The fade functions at the end share one flag that tells whether the screen was last
 * faded out.
 */
#include "gamedata/palettes.h"

#include <cerrno>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/bmp.h"
#include "engine/debuglog.h"
#include "engine/files.h"
#include "engine/records.h"
#include "gamedata/attacks.h"
#include "gamedata/enemies.h"
#include "gamedata/gen.h"
#include "gamedata/heroes.h"
#include "gamedata/items.h"
#include "gamedata/lumps.h"
#include "gamedata/maprecords.h"

MasterPalette gamemaster;

namespace {

constexpr int32_t PAL16_MAGIC = 4444;
// The same size as the 8 words of a store slot; the file's header also takes up one such record,
// so palette n sits at record n + 1.
constexpr int32_t PAL16_RECORD_BYTES = 16;
constexpr int32_t PAL16_OLD_WORDS = 801;
// 256 colours of three components.
constexpr int32_t MASTER_COLOUR_BYTES = 768;

bool fadedout = false;

// count bytes of a file from offset; what lies past its end reads as 0.
std::vector<uint8_t> readbytes(const fs::path& file, int64_t offset, size_t count) {
  // Zeroed first, so a missing file, a failed seek or a short read leaves zeros in whatever was
  // not filled.
  std::vector<uint8_t> bytes(count, 0);
  std::FILE* f = fopen_regular(file, "rb");
  if (!f) return bytes;
  if (offset >= 0 && std::fseek(f, static_cast<long>(offset), SEEK_SET) == 0)
    (void)std::fread(bytes.data(), 1, count, f);
  std::fclose(f);
  return bytes;
}

// Writes bytes at offset, creating the file when it is missing.
bool writebytes(const fs::path& file, int64_t offset, const std::vector<uint8_t>& bytes) {
  std::FILE* f = fopen_regular(file, "r+b");
  // "w+b" empties an existing file, so it is tried just when the first open failed because nothing
  // is there. After any other failure the file is left as it is.
  if (!f && errno == ENOENT) f = std::fopen(file.c_str(), "w+b");
  if (!f) {
    debuglogline("could not write " + file.string());
    return false;
  }
  // "r+b" keeps the bytes around the range, which lets callers replace a single record in place.
  const bool ok = offset >= 0 && std::fseek(f, static_cast<long>(offset), SEEK_SET) == 0 &&
                  std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  std::fclose(f);
  if (!ok) debuglogline("could not write " + std::to_string(bytes.size()) + " bytes into " + file.string());
  return ok;
}

// Low byte first and sign-extended: bytes FF FF give -1, not 65535. A word that does not fit
// wholly inside bytes reads as 0.
int32_t word16(const std::vector<uint8_t>& bytes, size_t at) {
  return at + 1 < bytes.size() ? static_cast<int16_t>(bytes[at] | (bytes[at + 1] << 8)) : 0;
}

// There is no bounds check here, so the caller must have sized bytes to hold at + 1.
void putword16(std::vector<uint8_t>& bytes, size_t at, int32_t value) {
  bytes[at] = static_cast<uint8_t>(value & 0xFF);
  bytes[at + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

// The palette-store slot's 8 words, or an empty span (logged) when the slot is
// outside the store.
std::span<int32_t> storeslot(std::span<int32_t> store, int32_t slot, const char* where) {
  // Worked out in 64 bits so that a huge slot number cannot overflow and slip past the range
  // check.
  const int64_t start = int64_t{slot} * PAL16_WORDS;
  if (slot < 0 || start + PAL16_WORDS > static_cast<int64_t>(store.size())) {
    debuglogline(std::string(where) + ": palette slot " + std::to_string(slot) + " is outside the store");
    return {};
  }
  return store.subspan(static_cast<size_t>(start), PAL16_WORDS);
}

fs::path defpal_lump(int32_t spritetype) { return work_lump("defpal" + std::to_string(spritetype) + ".bin"); }

// A game without a stored size (or with 0) has records of the current size:
// a size of 0 would put every set on top of set 0.
int32_t uicolor_record_bytes() {
  const int32_t stored = record_bytes_stored(RS_UICOLORS);
  return stored > 0 ? stored : record_bytes_now(RS_UICOLORS);
}

// gen must be loaded before this is asked, since the last valid set number comes from there.
bool uicolor_set_in_range(int32_t k) { return k >= 0 && k <= gen[GEN_LAST_UICOLORS]; }

}  // namespace

// Spreads 0..63 over 0..255: 63 gives 63 * 4 + 3 = 255 and 1 gives 7. Zero is kept apart so that
// black stays black instead of becoming 3.
int32_t sixbit_to_eightbit(int32_t c) { return c == 0 ? 0 : c * 4 + 3; }

// Prefers palettes.bin, which holds many palettes, and turns to the old .mas lump when that file
// is absent. The old lump holds one palette, so n plays no part there. A negative n loads palette
// 0.
void loadpalette(MasterPalette& pal, int32_t n) {
  if (n < 0) {
    debuglogline("loadpalette: invalid palnum " + std::to_string(n));
    n = 0;
  }
  const fs::path bin = work_lump("palettes.bin");
  if (filepresent(bin)) {
    const std::vector<uint8_t> header = readbytes(bin, 0, 4);
    const int32_t headersize = word16(header, 0);
    const int32_t recordsize = word16(header, 2);
    // The header gives its own size and the record size, so neither is assumed. With a header of 4
    // and records of 768, palette 2 starts at byte 4 + 2 * 768 = 1540.
    const std::vector<uint8_t> rgb = readbytes(bin, int64_t{headersize} + int64_t{recordsize} * n, MASTER_COLOUR_BYTES);
    // The file stores red, green, blue, while PalEntry is filled blue first, hence the reversed
    // indices.
    for (size_t i = 0; i < 256; ++i) pal[i] = PalEntry{rgb[3 * i + 2], rgb[3 * i + 1], rgb[3 * i], 0};
    return;
  }
  const fs::path mas = game_lump("mas");
  const std::string message = "master palette missing from " + lumpprefix;
  if (!canreadfile(mas)) {
    fatalprompt(message);
    // Should fatalprompt return, pal keeps the colours it had.
    return;
  }
  std::vector<int32_t> image(MASTER_COLOUR_BYTES, 0);
  loadmemimage(mas, image, message);
  // The mask holds a component to six bits, so the widened value is at most 255 and fits the byte.
  auto component = [&](size_t i) { return static_cast<uint8_t>(sixbit_to_eightbit(image[i] & 63)); };
  for (size_t i = 0; i < 256; ++i) pal[i] = PalEntry{component(3 * i + 2), component(3 * i + 1), component(3 * i), 0};
}

// Writes to palettes.bin alone; a game with just the old .mas lump is left untouched, without a
// log line.
void savepalette(const MasterPalette& pal, int32_t n) {
  const fs::path bin = work_lump("palettes.bin");
  if (!filepresent(bin)) return;
  if (n < 0) {
    debuglogline("savepalette: invalid palnum " + std::to_string(n));
    return;
  }
  const std::vector<uint8_t> header = readbytes(bin, 0, 4);
  const int32_t headersize = word16(header, 0);
  const int32_t recordsize = word16(header, 2);
  // The record size becomes a buffer length and a stride, so zero or a negative value must stop
  // here.
  if (headersize < 0 || recordsize <= 0) {
    debuglogline("savepalette: " + bin.string() + " has a bad header");
    return;
  }
  // Sized by the file's record rather than by 768. A longer record gets zeros after the colours,
  // and a shorter one cuts them off, so the next palette is not overwritten.
  std::vector<uint8_t> record(static_cast<size_t>(recordsize), 0);
  for (size_t i = 0; i < 256; ++i) {
    const PalEntry& e = pal[i];
    const uint8_t rgb[3] = {e.r, e.g, e.b};
    for (size_t k = 0; k < 3; ++k)
      if (3 * i + k < record.size()) record[3 * i + k] = rgb[k];
  }
  writebytes(bin, int64_t{headersize} + int64_t{recordsize} * n, record);
}

// Fills one store slot with palette n. In the current file form, n of -1 asks for the sprite's
// default palette, and other numbers outside the file give zeros. The slot is checked first, so a
// bad one changes nothing.
void read_palette16(std::span<int32_t> store, int32_t slot, int32_t n, int32_t spritetype, int32_t spritenumber) {
  std::span<int32_t> words = storeslot(store, slot, "read_palette16");
  if (words.empty()) return;
  const fs::path file = game_lump("pal");
  const std::vector<uint8_t> header = readbytes(file, 0, 4);
  // The first word tells the two file forms apart; in the current form the second word is the last
  // palette number, not a count.
  if (word16(header, 0) == PAL16_MAGIC) {
    const int32_t last = word16(header, 2);
    if (n >= 0 && n <= last) {
      const std::vector<uint8_t> record = readbytes(file, int64_t{PAL16_RECORD_BYTES} * (n + 1), PAL16_RECORD_BYTES);
      // Joined without sign extension, so store words read here lie in 0..65535.
      for (size_t i = 0; i < PAL16_WORDS; ++i) words[i] = record[2 * i] | (record[2 * i + 1] << 8);
    } else if (n == -1 && spritetype >= 0) {
      // Passing -1 as the sprite type ends the recursion: if the default is itself -1, the inner
      // call matches no branch and the slot keeps its old words.
      read_palette16(store, slot, default_palette_for(spritetype, spritenumber), -1, spritenumber);
    } else if (n != -1) {
      std::fill(words.begin(), words.end(), 0);
    }
    return;
  }
  std::vector<int32_t> image(PAL16_OLD_WORDS, 0);
  loadmemimage(file, image, "16-color palletes missing from " + lumpprefix);
  for (size_t i = 0; i < PAL16_WORDS; ++i) {
    const int64_t at = int64_t{n} * PAL16_WORDS + static_cast<int64_t>(i);
    // The old form has no header, so palette n starts at word n * 8; palette 99 takes words 792 to
    // 799. Here n of -1 gives zeros, with no default looked up.
    words[i] = (n >= 0 && at < PAL16_OLD_WORDS) ? (image[static_cast<size_t>(at)] & 0xFFFF) : 0;
  }
}

void write_palette16(std::span<const int32_t> store, int32_t slot, int32_t n) {
  const int64_t start = int64_t{slot} * PAL16_WORDS;
  if (slot < 0 || start + PAL16_WORDS > static_cast<int64_t>(store.size())) {
    debuglogline("write_palette16: palette slot " + std::to_string(slot) + " is outside the store");
    return;
  }
  const fs::path file = game_lump("pal");
  // -1 stands for a file without palettes, so writing palette 0 already counts as growth and
  // produces a header.
  int32_t last = -1;
  if (filepresent(file)) {
    const std::vector<uint8_t> header = readbytes(file, 0, 4);
    if (word16(header, 0) == PAL16_MAGIC) {
      last = word16(header, 2);
    } else {
      // An old-form file: its records are rewritten in the current form.
      fatalprompt("16-color palette file may be corrupt");
    }
  } else {
    debuglogline("write_palette16: " + file.string() + " is missing; creating it");
  }
  if (n > last) {
    // Palettes between the old last one and n are zeroed. With last 4 and n 7, palettes 5 and 6
    // are blanked from byte 16 * 6 = 96, the header's last number becomes 7, and palette 7 goes to
    // byte 128.
    const int32_t firstblank = std::max(last + 1, 0);
    if (n > firstblank) {
      const std::vector<uint8_t> blanks(static_cast<size_t>(n - firstblank) * PAL16_RECORD_BYTES, 0);
      writebytes(file, int64_t{PAL16_RECORD_BYTES} * (firstblank + 1), blanks);
    }
    std::vector<uint8_t> header(PAL16_RECORD_BYTES, 0);
    putword16(header, 0, PAL16_MAGIC);
    putword16(header, 2, n);
    writebytes(file, 0, header);
  }
  if (n >= 0) {
    std::vector<uint8_t> record(PAL16_RECORD_BYTES, 0);
    for (size_t i = 0; i < PAL16_WORDS; ++i) putword16(record, 2 * i, store[static_cast<size_t>(start) + i]);
    writebytes(file, int64_t{PAL16_RECORD_BYTES} * (n + 1), record);
  }
}

// Returns 0 when the table or the sprite number is unusable, and also for a sprite past the
// table's end. A stored word is signed, so the result can be negative.
int32_t default_palette_for(int32_t spritetype, int32_t spritenumber) {
  const fs::path file = defpal_lump(spritetype);
  if (!filepresent(file)) {
    debuglogline("Default palette file " + file.string() + " does not exist");
    return 0;
  }
  if (spritenumber < 0) {
    debuglogline("default_palette_for: bad sprite number " + std::to_string(spritenumber));
    return 0;
  }
  return word16(readbytes(file, int64_t{2} * spritenumber, 2), 0);
}

void read_default_palettes(int32_t spritetype, std::span<int32_t> table, int32_t last) {
  // Widened before adding 1, so the largest last does not overflow. A last of -1 means no entries,
  // and a table shorter than last + 1 limits the work.
  const int64_t count = std::min<int64_t>(int64_t{last} + 1, static_cast<int64_t>(table.size()));
  if (count <= 0) return;
  const fs::path file = defpal_lump(spritetype);
  if (!filepresent(file)) {
    // Without a stored table the palettes are guessed, and the guess is not written back.
    guess_default_palettes(spritetype, table, last);
    return;
  }
  const std::vector<uint8_t> bytes = readbytes(file, 0, static_cast<size_t>(count) * 2);
  for (int64_t i = 0; i < count; ++i) table[static_cast<size_t>(i)] = word16(bytes, static_cast<size_t>(2 * i));
}

// Builds the table from entry 0 and hands it over whole, without merging in what the file held, so
// last should cover all the entries worth keeping.
void write_default_palettes(int32_t spritetype, std::span<const int32_t> table, int32_t last) {
  const int64_t count = std::min<int64_t>(int64_t{last} + 1, static_cast<int64_t>(table.size()));
  if (count <= 0) return;
  std::string bytes(static_cast<size_t>(count) * 2, '\0');
  for (int64_t i = 0; i < count; ++i) {
    bytes[static_cast<size_t>(2 * i)] = static_cast<char>(table[static_cast<size_t>(i)] & 0xFF);
    bytes[static_cast<size_t>(2 * i + 1)] = static_cast<char>((table[static_cast<size_t>(i)] >> 8) & 0xFF);
  }
  write_file_atomically(defpal_lump(spritetype), bytes);
}

// Walks the records that use sprites of this type and notes which palette goes with which picture.
// Pictures that no record uses keep palette 0.
void guess_default_palettes(int32_t spritetype, std::span<int32_t> table, int32_t last) {
  const int64_t count = std::min<int64_t>(int64_t{last} + 1, static_cast<int64_t>(table.size()));
  if (count <= 0) return;
  std::fill_n(table.begin(), count, 0);
  std::vector<bool> found(static_cast<size_t>(count), false);
  // The first record (or, for heroes' battle pictures, the last) that uses a
  // picture gives its palette.
  auto take = [&](int32_t picture, int32_t palette, bool replace) {
    // Records may name pictures beyond the table or negative ones; these are passed over.
    if (picture < 0 || picture >= count) return;
    const size_t at = static_cast<size_t>(picture);
    // found is needed because 0 is itself a valid palette. If records 0 and 3 use picture 5 with
    // palettes 2 and 9, the entry ends as 2, or as 9 when replace is set.
    if (found[at] && !replace) return;
    table[at] = palette;
    found[at] = true;
  };
  switch (spritetype) {
    case 0:
    case 4: {
      HeroDef hero;
      for (int32_t h = 0; h <= gen[GEN_LAST_HERO]; ++h) {
        read_hero_def(hero, h);
        if (spritetype == 0)
          take(hero.sprite, hero.sprite_pal, true);
        else
          take(hero.walk_sprite, hero.walk_sprite_pal, false);
      }
      // NPCs come after the heroes and do not replace, so a walking picture shared by both keeps
      // the hero's palette.
      if (spritetype == 4) {
        std::vector<NpcDefinition> npcs(NPC_DEFS_PER_MAP);
        for (int32_t map = 0; map <= gen[GEN_LAST_MAP]; ++map) {
          const fs::path lump = map_lump_path(map, 'n');
          if (!filepresent(lump)) {
            debuglogline("npcstat lump " + std::to_string(map) + " is missing");
            continue;
          }
          read_npc_defs_lump(lump, npcs);
          for (const NpcDefinition& npc : npcs) take(npc.fields[NPC_PICTURE], npc.fields[NPC_PALETTE], false);
        }
      }
      break;
    }
    case 1:
    case 2:
    case 3: {
      EnemyRecord enemy;
      for (int32_t e = 0; e <= gen[GEN_LAST_ENEMY]; ++e) {
        read_enemy_words(enemy, e, 0);
        // The three enemy sprite types follow the size field: sizes 0, 1 and 2 belong to types 1,
        // 2 and 3.
        if (enemy[ENEMYW_SIZE] + 1 == spritetype) take(enemy[ENEMYW_PICTURE], enemy[ENEMYW_PALETTE], false);
      }
      break;
    }
    case 5: {
      ItemRecord item;
      for (int32_t i = 0; i <= gen[GEN_LAST_ITEM]; ++i) {
        loaditemdata(item, i);
        // Weapon pictures count just for items whose equip slot field is 1.
        if (item[ITEM_EQUIP_SLOT] == 1) take(item[ITEM_WEAPON_PICTURE], item[ITEM_WEAPON_PALETTE], false);
      }
      break;
    }
    case 6: {
      AttackRecord attack;
      for (int32_t a = 0; a <= gen[GEN_LAST_ATTACK]; ++a) {
        read_attack_words(attack, a);
        if (attack.size() > ATKW_PALETTE) take(attack[ATKW_PICTURE], attack[ATKW_PALETTE], false);
      }
      break;
    }
    default:
      debuglogline("Unknown sprite type: " + std::to_string(spritetype));
      break;
  }
}

// Falls back to the built-in colours when the file is missing or k is outside the game's sets, so
// set is filled either way.
void ReadUIColorSet(UiColorSet& set, int32_t k) {
  const fs::path file = work_lump("uicolors.bin");
  if (!filepresent(file) || !uicolor_set_in_range(k)) {
    default_ui_colors_builtin(set);
    return;
  }
  // A shorter stored record leaves the later colours 0.
  const int32_t recordbytes = uicolor_record_bytes();
  // A record of 40 bytes gives 20 colours; one larger than the set is cut to UI_COLOR_COUNT, while
  // the full record size still sets the stride.
  const size_t words = static_cast<size_t>(std::clamp(recordbytes / 2, 0, UI_COLOR_COUNT));
  const std::vector<uint8_t> bytes = readbytes(file, int64_t{k} * recordbytes, words * 2);
  set.fill(0);
  for (size_t i = 0; i < words; ++i) set[i] = word16(bytes, 2 * i);
}

// Unlike reading, an out-of-range k is refused and logged, since there is no set to store it in.
void SaveUIColors(const UiColorSet& set, int32_t k) {
  if (!uicolor_set_in_range(k)) {
    debuglogline("SaveUIColors: attempt to save colors out of range " + std::to_string(k));
    return;
  }
  // Never more than the stored record, so the next set is left whole.
  const int32_t recordbytes = uicolor_record_bytes();
  const size_t words = static_cast<size_t>(std::clamp(recordbytes / 2, 0, UI_COLOR_COUNT));
  std::vector<uint8_t> bytes(words * 2, 0);
  for (size_t i = 0; i < words; ++i) putword16(bytes, 2 * i, set[i]);
  writebytes(work_lump("uicolors.bin"), int64_t{k} * recordbytes, bytes);
}

void default_ui_colors_old(UiColorSet& set) {
  static constexpr int32_t FIRST[18] = {0, 7, 8, 14, 15, 6, 7, 1, 2, 18, 21, 35, 37, 15, 240, 10, 14, 240};
  set.fill(0);
  std::copy(std::begin(FIRST), std::end(FIRST), set.begin());
  // Fifteen pairs fill entries 18 to 47, a pair for each row of 16 colours: s = 0 gives 18 and 28,
  // s = 14 gives 242 and 252.
  for (int32_t s = 0; s < 15; ++s) {
    set[static_cast<size_t>(18 + 2 * s)] = 16 * s + 18;
    set[static_cast<size_t>(19 + 2 * s)] = 16 * s + 28;
  }
}

void ui_colors_from_rgb(UiColorSet& set, std::span<const int32_t> rgb48) {
  set.fill(0);
  for (size_t i = 0; i < 48 && i < rgb48.size(); ++i) {
    const int32_t rgb = rgb48[i];
    // Matches against masterpal, the palette being shown, not gamemaster, so the wanted palette
    // must be in place first. 0xFF8000 splits into 255, 128 and 0.
    set[i] = nearestmastercolor(masterpal, (rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
  }
}

void log_master_palette(const MasterPalette& pal) {
  std::string line;
  for (size_t i = 0; i < pal.size(); ++i) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%02x%02x%02x", pal[i].r, pal[i].g, pal[i].b);
    line += hex;
    if (i + 1 < pal.size()) line += ",";
    // A colour and its comma take 7 characters, so a line is sent after 13 colours, at 91
    // characters; 256 colours make 19 such lines and a last one of 9.
    if (line.size() > 88) {
      debuglogline(line);
      line.clear();
    }
  }
  if (!line.empty()) debuglogline(line);
}

void fade_in_master() {
  // The flag is set before the fade starts, so it already tells the new state while the fade runs.
  fadedout = false;
  fadetomasterpal(gamemaster);
}

void fade_out_to(int32_t red, int32_t green, int32_t blue) {
  fadedout = true;
  fadetorgb(red, green, blue);
}

bool screen_faded_out() { return fadedout; }
