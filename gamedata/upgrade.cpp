// The game upgrade: entry, the progress window and the format-version steps.
// The steps for missing lumps, record growth and the one-off fixes are in
// upgrade_lumps.cpp.
#include "gamedata/upgrade.h"

#include <algorithm>
#include <array>
#include <system_error>
#include <vector>

#include "engine/debuglog.h"
#include "engine/files.h"
#include "engine/fonts.h"
#include "engine/input.h"
#include "engine/records.h"
#include "engine/tilemap.h"
#include "engine/video.h"
#include "gamedata/gen.h"
#include "gamedata/lumps.h"
#include "gamedata/maprecords.h"
#include "gamedata/palettes.h"
#include "gamedata/tilesets.h"
#include "gamedata/upgrade_internal.h"

UpgradeHooks upgradehooks;

void set_upgrade_hooks(const UpgradeHooks& hooks) { upgradehooks = hooks; }

// Lump editing ------------------------------------------------------------------------

bool LumpEdit::open(const fs::path& lump, std::string_view who) {
  // Everything is reset first, so one LumpEdit can serve several lumps in turn, and changes not
  // yet finished are dropped. On each early failure usable stays false, which turns set_word and
  // hold_bytes into no-ops and keeps finish from writing.
  path = lump;
  bytes.clear();
  changed = false;
  usable = false;
  if (path.empty()) return false;
  const int64_t length = lump_length(path);
  if (length < 0) {
    // A missing lump holds no records: every word reads 0, and it is created
    // only when something other than 0 is stored.
    std::error_code ec;
    // A negative length does not tell a missing file from an unreadable one. Taking an existing
    // but unreadable lump as empty would let finish overwrite its content.
    if (fs::exists(path, ec)) {
      debuglogline(std::string(who) + ": cannot read " + path.string() + "; skipped");
      return false;
    }
    usable = true;
    return true;
  }
  if (length > UPGRADE_LUMP_MAX_BYTES) {
    debuglogline(std::string(who) + ": " + path.string() + " is " + std::to_string(length) +
                 " bytes, too large to be a lump of this game; skipped");
    return false;
  }
  if (!read_lump_range(path, 0, length, bytes)) {
    debuglogline(std::string(who) + ": cannot read " + path.string() + "; skipped");
    return false;
  }
  usable = true;
  return true;
}

int32_t LumpEdit::word(int64_t byteoffset) const { return lump_word(bytes, byteoffset); }

void LumpEdit::set_word(int64_t byteoffset, int32_t value) {
  if (!usable || byteoffset < 0) return;
  // Only the low 16 bits are stored, read as a signed number, so 65535 and -1 are the same word.
  const auto wanted = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(value)));
  // An equal word lying wholly inside the lump does not count as a change, so an edit that alters
  // nothing leaves the file unwritten.
  if (word(byteoffset) == wanted && byteoffset + 2 <= static_cast<int64_t>(bytes.size())) return;
  // A 0 past the end is what the lump already reads there.
  if (wanted == 0 && byteoffset + 2 > static_cast<int64_t>(bytes.size())) return;
  if (byteoffset + 2 > UPGRADE_LUMP_MAX_BYTES) {
    debuglogline("upgrade: " + path.string() + " would grow past " + std::to_string(UPGRADE_LUMP_MAX_BYTES) +
                 " bytes; the word at byte " + std::to_string(byteoffset) + " is not written");
    return;
  }
  put_lump_word(bytes, byteoffset, wanted);
  changed = true;
}

// Adds zero bytes up to length and never shortens. It is needed where a lump must reach a certain
// size, because set_word does not store a 0 past the end.
void LumpEdit::hold_bytes(int64_t length) {
  if (!usable || length <= static_cast<int64_t>(bytes.size())) return;
  if (length > UPGRADE_LUMP_MAX_BYTES) {
    debuglogline("upgrade: " + path.string() + " would grow past " + std::to_string(UPGRADE_LUMP_MAX_BYTES) +
                 " bytes; left at " + std::to_string(bytes.size()));
    return;
  }
  bytes.resize(static_cast<size_t>(length), '\0');
  changed = true;
}

// The result is false only when the write failed; a lump that was unusable or unchanged gives
// true. After a failed write changed stays set, so another call tries again.
bool LumpEdit::finish(std::string_view who) {
  if (!usable || !changed) return true;
  if (!write_file_atomically(path, bytes)) {
    debuglogline(std::string(who) + ": could not write " + path.string());
    return false;
  }
  changed = false;
  return true;
}

// The lower limit of -1 makes loops of the form n <= last run zero times for a game without such
// records, and the upper one bounds them when the gen word is out of range.
int32_t last_record_number(int32_t genvalue) { return std::clamp(genvalue, -1, 32767); }

// Both word numbers are inclusive and count from the start of the record. With 80-byte records,
// word 34 of record 2 is at byte 2 * 80 + 2 * 34 = 228. Records past the end of the lump are not
// created, since they already read as 0.
void clear_record_words(const fs::path& lump, int32_t recordbytes, int32_t last, int32_t firstword,
                        int32_t lastword, std::string_view who) {
  if (recordbytes <= 0) return;
  LumpEdit edit;
  if (!edit.open(lump, who)) return;
  for (int32_t n = 0; n <= last_record_number(last); ++n)
    for (int32_t w = firstword; w <= lastword; ++w) edit.set_word(int64_t{n} * recordbytes + 2 * int64_t{w}, 0);
  edit.finish(who);
}

// Runs change on boxes 0 to last and stores the result in one write at the end. Each box passes
// through textbox_from_words and back, so the loader's clamps to the gen counts are stored along
// with what change does.
void edit_text_boxes(int32_t last, void (*change)(TextBox& box), std::string_view who) {
  const int32_t stored = record_bytes_stored(RS_TEXTBOX);
  // A size of 0 would place every box at byte 0, and a size of 1 has no whole word to edit.
  if (stored < 2) {
    debuglogline(std::string(who) + ": text-box record size " + std::to_string(stored) + " holds no words; skipped");
    return;
  }
  LumpEdit edit;
  if (!edit.open(game_lump("say"), who)) return;
  const int32_t storedwords = stored / 2;
  const auto bufferwords = static_cast<size_t>(std::max(record_words_alloc(RS_TEXTBOX), storedwords));
  std::vector<int32_t> words(bufferwords);
  TextBox box;
  for (int32_t n = 0; n <= last_record_number(last); ++n) {
    const int64_t start = int64_t{n} * stored;
    // The box's own stored bytes only; a shorter old record leaves the rest 0.
    std::fill(words.begin(), words.end(), 0);
    for (int32_t w = 0; w < storedwords; ++w) words[static_cast<size_t>(w)] = edit.word(start + 2 * int64_t{w});
    textbox_from_words(words, box);
    change(box);
    std::fill(words.begin(), words.end(), 0);
    textbox_to_words(box, words);
    for (int32_t w = 0; w < storedwords; ++w) edit.set_word(start + 2 * int64_t{w}, words[static_cast<size_t>(w)]);
  }
  edit.finish(who);
}

// Finding files ---------------------------------------------------------------------

fs::path findbesideprogram(std::string_view name) {
  const fs::path file{std::string(name)};
  std::error_code ec;
  // The name as given, relative to the current folder, wins over the program folder. Folders of
  // that name do not count, and an empty path means that neither place has the file.
  if (fs::is_regular_file(file, ec)) return file;
  if (!upgradehooks.programfolder.empty()) {
    const fs::path beside = upgradehooks.programfolder / file;
    if (fs::is_regular_file(beside, ec)) return beside;
  }
  return {};
}

// The progress window ----------------------------------------------------------------

namespace {

constexpr int32_t WINDOW_TOP = 20;
constexpr int32_t WINDOW_BOTTOM = PAGE_HEIGHT - 1;
constexpr int32_t GLYPH_WIDTH = 8;
constexpr int32_t LINE_HEIGHT = 8;
// Rows scroll by two lines when the cursor reaches the last full line.
constexpr int32_t SCROLL_AT = WINDOW_BOTTOM - LINE_HEIGHT;
constexpr int32_t SCROLL_ROWS = 2 * LINE_HEIGHT;

struct UpgradeWindow {
  bool opened = false;
  int32_t x = 0;
  int32_t y = WINDOW_TOP;
};
UpgradeWindow window;

int32_t window_page() { return inputhooks.showpage ? inputhooks.showpage() : 0; }

void new_line() {
  window.x = 0;
  window.y += LINE_HEIGHT;
}

void print_in_window(std::string_view text) {
  const int64_t width = static_cast<int64_t>(text.size()) * GLYPH_WIDTH;
  // A text that would run past the right edge starts a new line, but one already at the left edge
  // is printed as it is, even when it is wider than the page.
  if (window.x > 0 && window.x + width > PAGE_WIDTH) new_line();
  const int32_t page = window_page();
  if (window.y >= SCROLL_AT) {
    // The rows move up by 16, the 16 rows left over at the bottom are blanked, and the cursor
    // moves up by the same amount, so the next text still lands right below the previous one.
    pagecopyrows(page, page, WINDOW_TOP + SCROLL_ROWS, WINDOW_TOP, WINDOW_BOTTOM - SCROLL_ROWS);
    pagefillrows(page, 0, WINDOW_BOTTOM - SCROLL_ROWS + 1, WINDOW_BOTTOM);
    window.y -= SCROLL_ROWS;
  }
  printtext(text, window.x, window.y, page);
  // The cap keeps x within the page for a very long text, while x stays above 0 so that
  // upgrade_note knows the line is in use.
  window.x = static_cast<int32_t>(std::min<int64_t>(window.x + width, PAGE_WIDTH));
  presentpage(page);
}

}  // namespace

// The next note clears the window and prints the heading again.
void upgrade_window_reset() { window = UpgradeWindow{}; }

void upgrade_note(std::string_view text) {
  if (!window.opened) {
    // This must be set before the heading is printed, because the heading goes through
    // upgrade_note itself and would otherwise recurse without end. The heading leaves x above 0,
    // so the caller's text starts on the line below.
    window.opened = true;
    pagefillrows(window_page(), 0, WINDOW_TOP, WINDOW_BOTTOM);
    window.x = 0;
    window.y = WINDOW_TOP;
    upgrade_note("Auto-Updating obsolete RPG file");
  }
  debuglogline("rpgfix:" + std::string(text));
  if (window.x > 0) new_line();
  print_in_window(text);
}

// The edit password --------------------------------------------------------------------

namespace {

constexpr int32_t PASSWORD_SECOND_FORM = 2;

// The 18-character key the second form adds to each character, kept
// scrambled (each character one above its value).
constexpr std::string_view PASSWORD_KEY_SCRAMBLED = "UbmfnjmmFejupsLfzt";

// The index wraps at the key's length, so the key starts over after 18 characters. Storing and
// reading must use the same index for a character.
int32_t password_key(int32_t i) {
  const size_t at = static_cast<size_t>(i) % PASSWORD_KEY_SCRAMBLED.size();
  return static_cast<uint8_t>(PASSWORD_KEY_SCRAMBLED[at]) - 1;
}

std::string password_chars(int32_t length, bool scrambled) {
  std::string text;
  // The length comes from a gen word, so it is limited to the size of the store before it is used
  // to index gen.
  const int32_t count = std::clamp(length, 0, PASSWORD_MAX_CHARS);
  for (int32_t i = 0; i < count; ++i) {
    int32_t code = gen[GEN_PASSWORD_STORE + i];
    if (scrambled) code -= password_key(i);
    // Keeping the low 8 bits undoes the addition: with a key value of 100, a character 65 is
    // stored as 165 and comes back as 65.
    text.push_back(static_cast<char>(static_cast<uint8_t>(code & 0xFF)));
  }
  return text;
}

void store_password_chars(std::string_view text, bool scrambled) {
  // The whole store is written, so slots past the text become 0 and nothing of a longer earlier
  // text remains. Those slots get no key added, and the length word alone tells where the text
  // ends.
  for (int32_t i = 0; i < PASSWORD_MAX_CHARS; ++i) {
    int32_t code = i < static_cast<int32_t>(text.size()) ? static_cast<uint8_t>(text[static_cast<size_t>(i)]) : 0;
    if (scrambled && i < static_cast<int32_t>(text.size())) code = (code + password_key(i)) & 0xFFFF;
    gen[GEN_PASSWORD_STORE + i] = code;
  }
}

}  // namespace

std::string password_text_oldest() {
  // In this form the word holds the length itself, and a negative value means there is no
  // password.
  if (gen[GEN_PASSWORD_94] < 0) return {};
  return password_chars(gen[GEN_PASSWORD_94], false);
}

std::string password_text_second() {
  // In this form the word is only a marker, -1 for no password, and the length is in
  // GEN_PASSWORD_93.
  if (gen[GEN_PASSWORD_94] == -1) return {};
  return password_chars(gen[GEN_PASSWORD_93], true);
}

std::string password_text_newer() { return password_chars(gen[GEN_PASSWORD_93], false); }

void password_to_second_form() {
  // The text has to be taken out first: the characters are stored back into the same gen words,
  // and GEN_PASSWORD_94 changes from a length into the marker below.
  const std::string text = password_text_oldest();
  store_password_chars(text, true);
  gen[GEN_PASSWORD_93] = static_cast<int32_t>(text.size());
  gen[GEN_PASSWORD_94] = text.empty() ? -1 : 0;
  gen[GEN_PASSWORD_98] = 0;
  gen[GEN_PASSWORD_99] = 0;
  gen[GEN_PASSWORD_199] = PASSWORD_SECOND_FORM;
}

void password_to_newer_form() {
  // GEN_PASSWORD_199 decides which reader fits the stored characters, so the text is read before
  // that word and the length words are overwritten.
  const std::string text =
      gen[GEN_PASSWORD_199] == PASSWORD_SECOND_FORM ? password_text_second() : password_text_oldest();
  gen[GEN_PASSWORD_FORM] = 256;
  store_password_chars(text, false);
  gen[GEN_PASSWORD_93] = static_cast<int32_t>(text.size());
  gen[GEN_PASSWORD_94] = 0;
  gen[GEN_PASSWORD_98] = 0;
  gen[GEN_PASSWORD_99] = 0;
  gen[GEN_PASSWORD_199] = 0;
}

// The format-version steps ----------------------------------------------------------

namespace {

constexpr int32_t OLD_TEXTBOX_COUNT = 1000;
constexpr int32_t OLD_DOOR_MAPS = 20;
constexpr int32_t OLD_DOOR_WORDS = OLD_DOOR_MAPS * 3 * DOORS_PER_MAP;
constexpr int32_t OLD_TILESETS = 15;
constexpr int32_t ATTACK_DT6_BYTES = 80;
constexpr int32_t FORMATION_BYTES = 80;
constexpr int32_t OLD_PALETTES = 100;
constexpr int32_t PALETTE_RECORD_BYTES = 2 * PAL16_WORDS;
constexpr int32_t PALETTE_HEADER_MAGIC = 4444;

// The box text, the portrait and the instead, settag, battle, shop, hero and after conditions are
// kept. Note that shrink becomes 0 here, not the automatic -1 of BlankTextBox.
void clear_fields_of_oldest_boxes(TextBox& box) {
  box.money_tag = box.money = 0;
  box.door_tag = box.door = 0;
  box.item_tag = box.item = 0;
  box.menu_tag = box.menu = 0;
  box.choice_enabled = box.no_box = box.opaque = box.restore_music = 0;
  box.choice = {};
  box.choice_tag = {};
  box.vertical_offset = box.shrink = box.textcolor = box.boxstyle = box.backdrop = box.music = 0;
}

void step_oldest_format() {
  upgrade_note("Ancient Pre-1999 format (1)");
  gen[GEN_FORMAT_VERSION] = 1;
  upgrade_note("Flushing New Text Data...");
  // At most boxes 0 to 999 are changed. With a last box of 499, boxes 0 to 499 are changed and the
  // log names 500 to 999 as left out.
  const int32_t last = std::min(OLD_TEXTBOX_COUNT - 1, gen[GEN_LAST_TEXTBOX]);
  if (last < OLD_TEXTBOX_COUNT - 1)
    debuglogline("upgrade: text boxes " + std::to_string(std::max(last + 1, 0)) + " to 999 are past gen(39) = " +
                 std::to_string(gen[GEN_LAST_TEXTBOX]) + "; not flushed");
  edit_text_boxes(last, clear_fields_of_oldest_boxes, "Flushing New Text Data");
}

void convert_old_doors() {
  const fs::path dor = game_lump("dor");
  if (!filepresent(dor)) return;
  // The buffer lies in the shared scratchbuf, so nothing called before the last map is written may
  // use it. It is cleared first so that doors missing from the lump come out as 0.
  std::span<int32_t> buffer(scratchbuf, OLD_DOOR_WORDS);
  std::fill(buffer.begin(), buffer.end(), 0);
  loadmemimage(dor, buffer, "No doors");
  std::array<MapDoor, DOORS_PER_MAP> doors{};
  for (int32_t m = 0; m < OLD_DOOR_MAPS; ++m) {
    for (int32_t i = 0; i < DOORS_PER_MAP; ++i) {
      // Each map has three runs of DOORS_PER_MAP words, one run for each door value. Door i of map
      // m takes word i of all three runs, and the runs of map m start at m * 3 * DOORS_PER_MAP.
      const size_t at = static_cast<size_t>(m * 3 * DOORS_PER_MAP + i);
      doors[static_cast<size_t>(i)] = MapDoor{buffer[at], buffer[at + DOORS_PER_MAP], buffer[at + 2 * DOORS_PER_MAP]};
    }
    write_map_doors(game_lump("dox"), doors, m);
  }
}

void enforce_default_font(std::span<int32_t> font) {
  upgrade_note("Enforcing default font");
  std::array<int32_t, FONT_DATA_WORDS> builtin{};
  copybuiltinfont(builtin);
  // The caller's array takes as many words as it has room for, while the lump and the installed
  // font get the full built-in font.
  std::copy_n(builtin.begin(), std::min(font.size(), builtin.size()), font.begin());
  savememimage(game_lump("fnt"), builtin, 2 * FONT_DATA_WORDS);
  installgamefont(builtin);
}

void default_tile_animations() {
  // The text carries its own prefix, so the log shows it twice.
  upgrade_note("rpgfix:Making AniMaptiles Backward Compatible");
  std::array<int32_t, TILE_ANIM_WORDS> words{};
  for (int32_t pattern = 0; pattern < 2; ++pattern) {
    std::span<int32_t> p = std::span<int32_t>(words).subspan(static_cast<size_t>(pattern * TILE_CYCLE_WORDS),
                                                             TILE_CYCLE_WORDS);
    p[0] = 112;
    p[1] = 0;
    // Both patterns wait 3 ticks, step one tile right, wait 3 ticks and step back. Steps 4 to 8
    // stay 0, which is the end code, so the pattern then starts over.
    const int32_t ops[4][2] = {{TANIM_WAIT, 3}, {TANIM_RIGHT, 1}, {TANIM_WAIT, 3}, {TANIM_LEFT, 1}};
    for (size_t k = 0; k < 4; ++k) {
      p[2 + k] = ops[k][0];
      p[11 + k] = ops[k][1];
    }
  }
  // The patterns of the sets are records of TILE_ANIM_WORDS words; the lump is
  // rewritten whole, like every other lump the upgrade changes.
  LumpEdit edit;
  if (!edit.open(game_lump("tap"), "Making AniMaptiles Backward Compatible")) return;
  for (int32_t set = 0; set < OLD_TILESETS; ++set)
    for (size_t w = 0; w < words.size(); ++w)
      edit.set_word(int64_t{set} * 2 * TILE_ANIM_WORDS + 2 * static_cast<int64_t>(w), words[w]);
  // The last five words of the last record are 0, and set_word does not add those past the end, so
  // a lump that was shorter is filled up to 15 whole records here.
  edit.hold_bytes(int64_t{OLD_TILESETS} * 2 * TILE_ANIM_WORDS);
  edit.finish("Making AniMaptiles Backward Compatible");
}

// Tile 158 of the oldest tile sets moved to 206; only layer 0 existed then.
void move_tile_158(int32_t map) {
  const fs::path lump = map_lump_path(map, 't');
  // LumpEdit::open takes a missing lump for an empty one, so a missing map has to be caught before
  // it.
  if (!filepresent(lump)) {
    fatalprompt("Map not loaded");
    return;
  }
  LumpEdit edit;
  if (!edit.open(lump, "Map not loaded")) {
    fatalprompt("Map not loaded");
    return;
  }
  // The tiles follow the lump header and two words of two bytes each, the width and the height.
  constexpr int64_t tilestart = GEN_LUMP_HEADER_BYTES + 4;
  const int32_t width = edit.word(GEN_LUMP_HEADER_BYTES);
  const int32_t height = edit.word(GEN_LUMP_HEADER_BYTES + 2);
  if (width <= 0 || height <= 0) {
    debuglogline("upgrade: " + lump.string() + " has a size of " + std::to_string(width) + " x " +
                 std::to_string(height) + "; no tiles changed");
    return;
  }
  // The count is the smaller of width times height and the bytes really present after the size
  // words. The product is taken in 64 bits so that it cannot overflow.
  const int64_t tiles = std::min<int64_t>(int64_t{width} * height,
                                          std::max<int64_t>(static_cast<int64_t>(edit.bytes.size()) - tilestart, 0));
  if (tiles < int64_t{width} * height)
    debuglogline("upgrade: " + lump.string() + " is short; only its first " + std::to_string(tiles) +
                 " tiles are looked at");
  for (int64_t i = 0; i < tiles; ++i) {
    char& tile = edit.bytes[static_cast<size_t>(tilestart + i)];
    if (static_cast<uint8_t>(tile) == 158) {
      tile = static_cast<char>(206);
      // Tiles are single bytes and are changed directly in the buffer, past set_word, so the flag
      // must be set by hand or finish would not write the lump.
      edit.changed = true;
    }
  }
  edit.finish("upgrade tiles");
}

void step_june_1999_format(std::span<int32_t> font) {
  upgrade_note("June 18 1999 format (2)");
  gen[GEN_FORMAT_VERSION] = 2;
  upgrade_note("Updating Door Format...");
  convert_old_doors();
  enforce_default_font(font);
  default_tile_animations();
  for (int32_t map = 0; map <= last_record_number(gen[GEN_LAST_MAP]); ++map) {
    upgrade_note(" map " + std::to_string(map));
    move_tile_158(map);
  }
}

void step_july_1999_format() {
  upgrade_note("July 8 1999 format (3)");
  gen[GEN_FORMAT_VERSION] = 3;
  password_to_second_form();
  upgrade_note("Put record count defaults in GEN...");
  constexpr int32_t defaults[] = {40, 149, 79, 29, 119, 149, 99, 14, 200, 59, 500, 1000, 99, 999};
  // The 14 values go to consecutive gen words from GEN_LAST_SPRITE_FIRST on and replace what was
  // there, so their order must match the order of those words.
  std::copy(std::begin(defaults), std::end(defaults), gen + GEN_LAST_SPRITE_FIRST);
}

void step_sept_2000_format() {
  upgrade_note("Sept 15 2000 format (4)");
  gen[GEN_FORMAT_VERSION] = 4;
  upgrade_note("Clearing New Attack Bitsets...");
  LumpEdit edit;
  if (edit.open(game_lump("dt6"), "Clearing New Attack Bitsets")) {
    for (int32_t a = 0; a <= last_record_number(gen[GEN_LAST_ATTACK]); ++a) {
      const int64_t start = int64_t{a} * ATTACK_DT6_BYTES;
      std::array<int32_t, 4> bits{};
      // Words 20 to 23 of the 80-byte record hold 64 bits, numbered from the low bit of word 20.
      // Bit 60, for example, is in word 60 / 16 = 3 of the four, at position 12. The mask removes
      // the sign extension of a negative word.
      for (size_t w = 0; w < bits.size(); ++w)
        bits[w] = edit.word(start + 2 * (20 + static_cast<int64_t>(w))) & 0xFFFF;
      auto bit = [&](int32_t b) { return (bits[static_cast<size_t>(b / 16)] >> (b % 16)) & 1; };
      auto clear = [&](int32_t b) { bits[static_cast<size_t>(b / 16)] &= ~(1 << (b % 16)); };
      // Bit 60 moves to word 18 as 0 or 1, which must happen before it is cleared with bits 60 to
      // 63 below. Bit 59 falls between the two cleared ranges and is kept.
      edit.set_word(start + 2 * 18, bit(60));
      clear(2);
      for (int32_t b = 21; b <= 58; ++b) clear(b);
      for (int32_t b = 60; b <= 63; ++b) clear(b);
      for (size_t w = 0; w < bits.size(); ++w) edit.set_word(start + 2 * (20 + static_cast<int64_t>(w)), bits[w]);
    }
    edit.finish("Clearing New Attack Bitsets");
  }
  gen[GEN_OPTION_BITS] &= ~((1 << OPT_BATTLE_HIDE_6) | (1 << OPT_BATTLE_HIDE_7));
}

void step_march_2001_format() {
  upgrade_note("March 31 2001 format (5)");
  gen[GEN_FORMAT_VERSION] = 5;
  upgrade_note("Upgrading 16-color Palette Format...");
  const fs::path pal = game_lump("pal");
  std::span<int32_t> buffer(scratchbuf, OLD_PALETTES * PAL16_WORDS);
  std::fill(buffer.begin(), buffer.end(), 0);
  loadmemimage(pal, buffer, "16-color palletes missing from " + lumpprefix);
  killifexists(pal);
  // The search runs back from palette 99 to the last one with a word other than 0 and stops at
  // palette 0 without looking at it.
  int32_t last = OLD_PALETTES - 1;
  while (last > 0 && std::all_of(buffer.begin() + last * PAL16_WORDS, buffer.begin() + (last + 1) * PAL16_WORDS,
                                 [](int32_t w) { return w == 0; }))
    --last;
  // Reaching 0 can mean that only palette 0 is used or that none is. If palette 0 is empty too,
  // the number goes back to 99 and all 100 palettes are written.
  if (last == 0 && std::all_of(buffer.begin(), buffer.begin() + PAL16_WORDS, [](int32_t w) { return w == 0; }))
    last = OLD_PALETTES - 1;
  upgrade_note("Last used palette is " + std::to_string(last));
  std::string bytes;
  put_lump_word(bytes, 0, PALETTE_HEADER_MAGIC);
  put_lump_word(bytes, 2, last);
  // The header takes up one whole palette record, so palette i starts at (i + 1) *
  // PALETTE_RECORD_BYTES.
  bytes.resize(PALETTE_RECORD_BYTES, '\0');
  for (int32_t i = 0; i < (last + 1) * PAL16_WORDS; ++i)
    put_lump_word(bytes, PALETTE_RECORD_BYTES + 2 * int64_t{i}, buffer[static_cast<size_t>(i)]);
  if (!write_file_atomically(pal, bytes)) debuglogline("upgrade: could not write " + pal.string());
}

void step_quandrel_format() {
  upgrade_note("Quandrel format (6)");
  clear_record_words(game_lump("for"), FORMATION_BYTES, gen[GEN_LAST_FORMATION], 34, 35, "Quandrel format");
  gen[GEN_FORMAT_VERSION] = 6;
}

// Each step raises the version by one, so an old game passes through all the later steps in a
// single call: version 4 gets the palette step, then the Quandrel step, then the final version
// number. The tests must stay in rising order, and a version above 6 passes unchanged.
void run_format_steps(std::span<int32_t> font) {
  if (gen[GEN_FORMAT_VERSION] == 0) step_oldest_format();
  if (gen[GEN_FORMAT_VERSION] == 1) step_june_1999_format(font);
  if (gen[GEN_FORMAT_VERSION] == 2) step_july_1999_format();
  if (gen[GEN_FORMAT_VERSION] == 3) step_sept_2000_format();
  if (gen[GEN_FORMAT_VERSION] == 4) step_march_2001_format();
  if (gen[GEN_FORMAT_VERSION] == 5) step_quandrel_format();
  if (gen[GEN_FORMAT_VERSION] == 6) gen[GEN_FORMAT_VERSION] = UPGRADE_FORMAT_VERSION;
}

// Creates writetest.tmp in the working folder and removes it again. A file of
// that name left from before (or a link a game folder brought along) is
// removed first and the test file made new, so that nothing it may point at
// is written.
bool working_folder_writable() {
  const fs::path test = workfolder / "writetest.tmp";
  std::error_code ec;
  // symlink_status looks at the link itself, so a link whose target does not exist is found and
  // removed as well.
  if (fs::symlink_status(test, ec).type() != fs::file_type::not_found) fs::remove(test, ec);
  {
    // The x in the mode makes opening fail if the name exists again by now. The inner block closes
    // the file before it is removed, which Windows needs for deleting it.
    FileHandle file = open_file_handle(test, "wbx");
    if (!file) return false;
  }
  fs::remove(test, ec);
  return true;
}

}  // namespace

// A working folder that cannot be written ends the upgrade before anything in the game is changed.
// Otherwise the version steps run before the lump steps and the one-off fixes, and gen, which the
// version steps change in memory, is written to its lump last.
void upgrade_game_data(std::span<int32_t> font) {
  upgrade_window_reset();
  set_upgrade_note_hook(upgrade_note);
  if (!working_folder_writable()) {
    upgrade_note(workfolder.string() + " not writable");
    upgrade_note("Making no attempt to upgrade");
    return;
  }
  run_format_steps(font);
  run_lump_steps();
  run_one_off_fixes();
  write_general_data_lump(game_lump("gen"));
}
