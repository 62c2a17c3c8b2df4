// The game upgrade: the lumps that later editors introduced, created when a
// game lacks them; the growth of the lumps whose record size binsize.bin
// records; and the one-off fixes remembered in fixbits.bin.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "engine/debuglog.h"
#include "engine/files.h"
#include "engine/records.h"
#include "engine/video.h"
#include "gamedata/enemies.h"
#include "gamedata/gen.h"
#include "gamedata/heroes.h"
#include "gamedata/lumps.h"
#include "gamedata/maprecords.h"
#include "gamedata/palettes.h"
#include "gamedata/upgrade_internal.h"

namespace {

constexpr int32_t ENEMY_RECORD_BYTES = 2 * ENEMY_RECORD_WORDS;
// 80 bytes are 40 words, so an attack's words 0 to 39 lie in its dt6 record and word 40 is word 0
// of its attack.bin record. The fixes below rely on this split: attack word 65 is word 65 - 40 =
// 25 there.
constexpr int32_t ATTACK_DT6_BYTES = 80;
constexpr int32_t OLD_SONG_NAMES = 100;
constexpr int32_t SONG_NAME_MAX = 30;
constexpr int32_t SONGDATA_RECORD_BYTES = 32;
constexpr int32_t ATTACK_BIN_RECORD_BYTES = 122;
constexpr int32_t OLD_NPC_DEFS = 36;

// Missing lumps ------------------------------------------------------------------

void add_archinym() {
  // The lump's presence is the only sign that this step was done. A failed write is logged and
  // nothing else, so the next load finds the lump still absent and tries again.
  if (filepresent(work_lump("archinym.lmp"))) return;
  upgrade_note("generate default archinym.lmp");
  // lumpprefix is a path prefix, so only its last component goes into the text: a prefix of
  // "work/mygame" gives the first line "mygame".
  const std::string prefix = fs::path(lumpprefix).filename().string();
  const std::string text = prefix + "\r\n" + "TALEMILL wip 20090325 " + upgradehooks.buildtag + "(previous)\r\n";
  const fs::path lump = work_lump("archinym.lmp");
  if (!write_file_atomically(lump, text)) debuglogline("upgrade: could not write " + lump.string());
}

// The whole of a file, when it is readable and of a sane size.
bool read_whole_file(const fs::path& file, std::string& bytes, std::string_view who) {
  // Opening succeeds on a missing file and gives empty bytes, so the length test is what tells a
  // missing file from an empty one. The editor is dropped without finish, so the file is never
  // written from here.
  LumpEdit edit;
  if (!edit.open(file, who) || lump_length(file) < 0) return false;
  bytes = std::move(edit.bytes);
  return true;
}

// Copies the vehicle lump out of talemill.new by way of the temporary folder. Each failure returns
// before gen is changed and leaves the game without the lump, so the step is tried again at the
// next load. The temporary copy is removed whether or not it could be read.
void add_vehicles() {
  if (filepresent(game_lump("veh"))) return;
  upgrade_note("add vehicle data");
  const fs::path archive = findbesideprogram("talemill.new");
  if (archive.empty()) {
    debuglogline("upgrade: talemill.new not found; the game has no vehicle data");
    return;
  }
  // The archive is read by the same checked reader as a game: a lump name
  // that would leave the temporary folder or a length past the end is refused.
  extractlumpsmatching(archive, "talemill.veh", tempfolder);
  const fs::path extracted = tempfolder / "talemill.veh";
  std::string bytes;
  if (!read_whole_file(extracted, bytes, "add vehicle data")) {
    debuglogline("upgrade: " + archive.string() + " holds no readable talemill.veh");
    killifexists(extracted);
    return;
  }
  killifexists(extracted);
  const fs::path veh = game_lump("veh");
  if (!write_file_atomically(veh, bytes)) {
    debuglogline("upgrade: could not write " + veh.string());
    return;
  }
  gen[GEN_VEHICLES_ADDED] = 2;
}

// binsize.bin holds every id's size explicitly, so that a later change of a
// default does not change how this game's lumps are read. An id the file
// already holds is left as it is: a stored 0 or less already reads as the
// current size.
void store_all_record_sizes() {
  // The file is read once before the loop, so the sizes stored below do not affect which ids count
  // as present. Id n occupies bytes 2n and 2n + 1: in a file of 6 bytes ids 0 to 2 are there, and
  // id 3 is missing because 6 < 8.
  std::string stored;
  read_lump_range(work_lump("binsize.bin"), 0, 2 * (RS_TEXTBOX + 1), stored);
  for (int32_t id = RS_ATTACK; id <= RS_TEXTBOX; ++id)
    if (static_cast<int64_t>(stored.size()) < 2 * int64_t{id} + 2) store_record_bytes(id, record_bytes_stored(id));
}

// A new lump of records, created whole.
void create_lump(const fs::path& lump, const std::string& bytes) {
  if (!write_file_atomically(lump, bytes)) debuglogline("upgrade: could not write " + lump.string());
}

// Gives each attack a zeroed record of 122 bytes: a last attack of 9 makes 10 records or 1220
// bytes, and -1 makes an empty lump. The size is stored first so that readers of attack.bin step
// by the size it is written with, replacing whatever store_all_record_sizes left there. The enemy
// words are cleared only in a game that had no attack.bin, since a later game may hold real values
// in them.
void add_extended_attacks() {
  const fs::path lump = work_lump("attack.bin");
  if (filepresent(lump)) return;
  upgrade_note("Init extended attack data...");
  store_record_bytes(RS_ATTACK, ATTACK_BIN_RECORD_BYTES);
  const int32_t count = last_record_number(gen[GEN_LAST_ATTACK]) + 1;
  create_lump(lump, std::string(static_cast<size_t>(count) * ATTACK_BIN_RECORD_BYTES, '\0'));
  upgrade_note("Re-init recycled enemy data...");
  clear_record_words(game_lump("dt1"), ENEMY_RECORD_BYTES, gen[GEN_LAST_ENEMY], 17, 52, "Re-init recycled enemy data");
}

// The old song list: fields separated by commas or line ends, each optionally
// in double quotes; fields past the end are empty.
std::array<std::string, OLD_SONG_NAMES> parse_old_song_names(std::string_view text) {
  // Each pass takes one field and steps over its separator. For the text "Town, night",Cave with
  // the quotes in place, name 0 is Town, night with its comma kept, and name 1 is Cave. Two
  // separators in a row give an empty name, which still uses up a song number.
  std::array<std::string, OLD_SONG_NAMES> names;
  size_t at = 0;
  for (std::string& name : names) {
    if (at >= text.size()) break;
    if (text[at] == '"') {
      const size_t close = text.find('"', at + 1);
      // A quote that is never closed takes the rest of the text as the name, and the position then
      // stays at the end, so the next pass stops the loop.
      const size_t end = close == std::string_view::npos ? text.size() : close;
      name = std::string(text.substr(at + 1, end - at - 1));
      at = end == text.size() ? end : end + 1;
      // Anything between the closing quote and the separator is not part of the name.
      while (at < text.size() && text[at] != ',' && text[at] != '\n' && text[at] != '\r') ++at;
    } else {
      // With no separator left the search returns npos, the largest size_t, and min turns that
      // into the end of the text.
      const size_t end = std::min(text.find_first_of(",\r\n", at), text.size());
      name = std::string(text.substr(at, end - at));
      at = end;
    }
    if (at < text.size()) {
      // A CR LF pair is one line end.
      if (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n') ++at;
      ++at;
    }
  }
  return names;
}

void add_song_data() {
  const fs::path lump = work_lump("songdata.bin");
  if (filepresent(lump)) return;
  upgrade_note("Upgrading Song Name format...");
  std::array<std::string, OLD_SONG_NAMES> names;
  std::string old;
  if (read_whole_file(game_lump("sng"), old, "Upgrading Song Name format") && !old.empty())
    names = parse_old_song_names(old);
  // Searches downwards for the highest song that has a name or a music file. With names up to song
  // 3 and a file song7.mid, the last song becomes 7. When songs 1 to 99 have neither, gen keeps
  // the number it had.
  for (int32_t n = OLD_SONG_NAMES - 1; n >= 1; --n) {
    if (!names[static_cast<size_t>(n)].empty() || filepresent(game_lump(std::to_string(n))) ||
        filepresent(work_lump("song" + std::to_string(n) + ".mid"))) {
      gen[GEN_LAST_SONG] = n;
      break;
    }
  }
  store_record_bytes(RS_SONGDATA, SONGDATA_RECORD_BYTES);
  std::string bytes;
  std::array<int32_t, SONGDATA_RECORD_BYTES / 2> record{};
  for (int32_t n = 0; n <= last_record_number(gen[GEN_LAST_SONG]); ++n) {
    // The record is reused for each song, so it is cleared first; otherwise a short name could be
    // followed by the tail of a longer one before it.
    record.fill(0);
    const std::string name = n < OLD_SONG_NAMES ? names[static_cast<size_t>(n)] : std::string();
    putpackedtext(name, record, 0, SONG_NAME_MAX);
    for (size_t w = 0; w < record.size(); ++w)
      put_lump_word(bytes, int64_t{n} * SONGDATA_RECORD_BYTES + 2 * static_cast<int64_t>(w), record[w]);
  }
  create_lump(lump, bytes);
}

void add_master_palettes() {
  const fs::path lump = work_lump("palettes.bin");
  if (filepresent(lump)) return;
  upgrade_note("Upgrading Master Palette format...");
  // The palette is in memory before the new lump exists, so the load cannot meet a palettes.bin
  // that holds only its header. The header must be written before savepalette stores palette 0.
  MasterPalette pal{};
  loadpalette(pal, 0);
  std::string header;
  put_lump_word(header, 0, 4);
  put_lump_word(header, 2, 768);
  create_lump(lump, header);
  savepalette(pal, 0);
}

void add_default_menus() {
  if (filepresent(work_lump("menuitem.bin"))) return;
  upgrade_note("Creating default menu file...");
  // The hook is tested for null before it is called. Without a hook, or when it returns false, the
  // upgrade logs the problem and goes on.
  if (!upgradehooks.make_default_menu || !upgradehooks.make_default_menu())
    debuglogline("upgrade: the default main menu could not be made");
}

// Appends default colour sets until sets 0 to the last one in gen exist, leaving the whole sets
// already stored as they are. The last number is raised to at least 0, so there is always one set
// to provide.
void add_ui_color_sets() {
  gen[GEN_LAST_UICOLORS] = std::max(gen[GEN_LAST_UICOLORS], 0);
  const int32_t recordbytes = record_bytes_stored(RS_UICOLORS);
  if (recordbytes <= 0) return;
  const fs::path lump = work_lump("uicolors.bin");
  // The division counts whole records only. With records of 100 bytes, a lump of 250 bytes has 2
  // sets; for a last set of 3, sets 2 and 3 are written, and the partial set 2 is overwritten. The
  // check above keeps the divisor from being 0.
  const int64_t have = std::max<int64_t>(lump_length(lump), 0) / recordbytes;
  const int32_t last = last_record_number(gen[GEN_LAST_UICOLORS]);
  if (have >= int64_t{last} + 1) return;
  upgrade_note("Adding default UI colors...");
  UiColorSet set{};
  default_ui_colors_old(set);
  LumpEdit edit;
  if (!edit.open(lump, "Adding default UI colors")) return;
  // Never more than the stored record, so no set runs into the next.
  const int32_t words = std::min(recordbytes / 2, UI_COLOR_COUNT);
  for (int64_t k = have; k <= last; ++k)
    for (int32_t i = 0; i < words; ++i) edit.set_word(k * recordbytes + 2 * int64_t{i}, set[static_cast<size_t>(i)]);
  // A set of all zeros is stored too, as a whole record.
  edit.hold_bytes((int64_t{last} + 1) * recordbytes);
  edit.finish("Adding default UI colors");
}

}  // namespace

// The order matters. The record sizes are stored before the steps that create lumps, because those
// steps replace some of them. The lumps are created before grow_lump_records goes over them, and
// the colour sets are added after their lump has grown because they are placed by its stored
// record size. The password is converted only when its form is below 256, the newer form, so it is
// not converted twice.
void run_lump_steps() {
  add_archinym();
  add_vehicles();
  store_all_record_sizes();
  add_extended_attacks();
  add_song_data();
  add_master_palettes();
  grow_lump_records(work_lump("attack.bin"), RS_ATTACK);
  grow_lump_records(game_lump("stf"), RS_SHOPSTOCK);
  grow_lump_records(work_lump("songdata.bin"), RS_SONGDATA);
  grow_lump_records(work_lump("sfxdata.bin"), RS_SFXDATA);
  grow_lump_records(game_lump("map"), RS_MAPHEADER);
  grow_lump_records(work_lump("menus.bin"), RS_MENUS);
  grow_lump_records(work_lump("menuitem.bin"), RS_MENUITEMS);
  add_default_menus();
  grow_lump_records(work_lump("uicolors.bin"), RS_UICOLORS);
  grow_lump_records(game_lump("say"), RS_TEXTBOX);
  add_ui_color_sets();
  if (gen[GEN_PASSWORD_FORM] < 256) password_to_newer_form();
}

// One-off fixes --------------------------------------------------------------------

namespace {

// Words 53 to 59 are counted within the attack.bin record, which makes them words 93 to 99 of the
// attack. The stored record size is used because the lump may have grown beyond 122 bytes.
void zero_ammunition() {
  clear_record_words(work_lump("attack.bin"), record_bytes_stored(RS_ATTACK), gen[GEN_LAST_ATTACK], 53, 59,
                     "Zero new ammunition data");
}

void reset_hand_points() {
  LumpEdit edit;
  if (!edit.open(game_lump("dt0"), "Reset hero hand points")) return;
  const int32_t last = last_record_number(gen[GEN_LAST_HERO]);
  auto word_at = [](int32_t hero, int32_t w) { return int64_t{hero} * HERO_RECORD_BYTES + 2 * int64_t{w}; };
  // All heroes are checked before any is changed, so the defaults go to every hero or to none.
  // Past this loop all four hand words are 0, and setting the first to 24 and the third to -20
  // leaves the other two at 0.
  for (int32_t h = 0; h <= last; ++h)
    for (int32_t w = HEROW_HAND_POINTS; w < HEROW_HAND_POINTS + 4; ++w)
      if (edit.word(word_at(h, w)) != 0) return;  // the game has set hand points: keep them all
  for (int32_t h = 0; h <= last; ++h) {
    edit.set_word(word_at(h, HEROW_HAND_POINTS), 24);
    edit.set_word(word_at(h, HEROW_HAND_POINTS + 2), -20);
  }
  edit.finish("Reset hero hand points");
}

// Sets bit 12 of attack word 65 for the attacks that match. The dt6 lump is only read; the change
// goes to attack.bin, so that is the only one finished.
void target_disable_old_stuns() {
  LumpEdit dt6;
  LumpEdit ext;
  if (!dt6.open(game_lump("dt6"), "Target disabling old stun attacks") ||
      !ext.open(work_lump("attack.bin"), "Target disabling old stun attacks"))
    return;
  const int32_t extbytes = record_bytes_stored(RS_ATTACK);
  // Word 65 of an attack is word 25 of its attack.bin record.
  constexpr int32_t bits2word = 65 - 40;
  // Word 25 ends at byte 52. In a shorter record its position would fall inside the next attack's
  // record.
  if (extbytes < 2 * (bits2word + 1)) return;
  for (int32_t a = 0; a <= last_record_number(gen[GEN_LAST_ATTACK]); ++a) {
    const int64_t start = int64_t{a} * ATTACK_DT6_BYTES;
    // Only attacks with 14 in word 18 and bit 0 of word 20 clear go on. Of these, an attack is
    // left alone when word 5 is 5 or 6 and word 11 is not negative.
    if (dt6.word(start + 2 * 18) != 14 || (dt6.word(start + 2 * 20) & 1) != 0) continue;
    const int32_t word5 = dt6.word(start + 2 * 5);
    if ((word5 != 5 && word5 != 6) || dt6.word(start + 2 * 11) < 0) {
      // For attack 2 with records of 122 bytes this is 2 * 122 + 50 = 294. The OR below keeps the
      // other bits of the word.
      const int64_t at = int64_t{a} * extbytes + 2 * bits2word;
      ext.set_word(at, ext.word(at) | (1 << 12));
    }
  }
  ext.finish("Target disabling old stun attacks");
}

void reset_enemy_fade() { gen[GEN_ENEMY_FADE] = 0; }

void reset_enemy_own_fade() {
  clear_record_words(game_lump("dt1"), ENEMY_RECORD_BYTES, gen[GEN_LAST_ENEMY], ENEMYW_FADE, ENEMYW_FADE + 1,
                     "Initializing default enemy fade (per enemy)");
}

void simulate_pushable_npc_bug() { gen[GEN_COMPAT_BITS] |= 1 << COMPAT_OLD_PUSHABLE_NPCS; }

void store_max_item_number() { gen[GEN_LAST_ITEM] = 254; }

// In each map, the first untagged link from door 0 is kept wherever it leads. Later untagged links
// from door 0 that lead to door 0 of map 0 look like unused records and get source -1. A later one
// with another destination is kept, and tagged links neither count as the first nor change.
void disable_blank_door_links() {
  std::array<DoorRoute, DOOR_ROUTES_PER_MAP> routes{};
  for (int32_t map = 0; map <= last_record_number(gen[GEN_LAST_MAP]); ++map) {
    const fs::path lump = map_lump_path(map, 'd');
    if (!filepresent(lump)) continue;
    // The array is shared by all maps, so it is blanked before each read to keep one map's routes
    // from showing up in the next.
    blank_door_routes(routes);
    read_door_routes(lump, routes);
    bool firstseen = false;
    bool changed = false;
    for (DoorRoute& link : routes) {
      if (link.source != 0 || link.tag1 != 0 || link.tag2 != 0) continue;
      if (!firstseen) {
        firstseen = true;
      } else if (link.dest == 0 && link.destmap == 0) {
        link.source = -1;
        changed = true;
      }
    }
    if (changed) write_door_routes(lump, routes, 1);
  }
}

// The new sounds start as copies of the accept and cancel sounds. They are plain values, so
// changing accept or cancel afterwards does not change them.
void default_sound_effects() {
  const int32_t accept = gen[GEN_SOUND_ACCEPT];
  const int32_t cancel = gen[GEN_SOUND_CANCEL];
  gen[GEN_SOUND_SPELL_LEARNED] = accept;
  gen[GEN_SOUND_CANNOT] = cancel;
  gen[GEN_SHOP_SOUND_BUY] = gen[GEN_SHOP_SOUND_HIRE] = gen[GEN_SHOP_SOUND_SELL] = accept;
  gen[GEN_SHOP_SOUND_REFUSED] = gen[GEN_SHOP_SOUND_SALE_REFUSED] = cancel;
}

// Resets definitions 36 and up in every map to the blank definition and leaves 0 to 35 untouched.
// Each is compared first, so a map whose upper definitions are already blank is not rewritten.
void init_extended_npcs() {
  std::array<NpcDefinition, NPC_DEFS_PER_MAP> defs{};
  std::array<NpcDefinition, NPC_DEFS_PER_MAP - OLD_NPC_DEFS> blank{};
  blank_npc_defs(blank);
  for (int32_t map = 0; map <= last_record_number(gen[GEN_LAST_MAP]); ++map) {
    const fs::path lump = map_lump_path(map, 'n');
    if (!filepresent(lump)) continue;
    read_npc_defs_lump(lump, defs);
    bool changed = false;
    for (size_t i = OLD_NPC_DEFS; i < defs.size(); ++i) {
      if (!std::equal(std::begin(defs[i].fields), std::end(defs[i].fields), std::begin(blank[0].fields))) {
        std::copy(std::begin(blank[0].fields), std::end(blank[0].fields), std::begin(defs[i].fields));
        changed = true;
      }
    }
    if (changed) write_npc_defs_lump(lump, defs);
  }
}

// Writes -1 over both portrait words of every hero without looking at what they hold. Running it
// again would erase portraits chosen since, so it depends on its fix bit.
void init_hero_portraits() {
  LumpEdit edit;
  if (!edit.open(game_lump("dt0"), "Initialize hero portrait data")) return;
  for (int32_t h = 0; h <= last_record_number(gen[GEN_LAST_HERO]); ++h) {
    const int64_t start = int64_t{h} * HERO_RECORD_BYTES;
    edit.set_word(start + 2 * HEROW_PORTRAIT, -1);
    edit.set_word(start + 2 * HEROW_PORTRAIT_PAL, -1);
  }
  edit.finish("Initialize hero portrait data");
}

void init_box_portraits() {
  // A box palette of 0 would name palette 0, while -1 asks for the picture's default. The lambda
  // captures nothing, which lets it convert to the plain function pointer that edit_text_boxes
  // takes.
  edit_text_boxes(gen[GEN_LAST_TEXTBOX], [](TextBox& box) { box.portrait_pal = -1; },
                  "Initialize text box portrait data");
}

struct OneOffFix {
  const char* note;
  void (*work)();
};

// A fix's position here is its bit number in fixbits.bin. New fixes belong at the end: moving or
// removing an entry would make existing games skip one fix and repeat another.
constexpr std::array<OneOffFix, 12> FIXES = {{
    {"Zero new ammunition data...", zero_ammunition},
    {"Reset hero hand points...", reset_hand_points},
    {"Target disabling old stun attacks...", target_disable_old_stuns},
    {"Initializing default enemy fade...", reset_enemy_fade},
    {"Initializing default enemy fade (per enemy)...", reset_enemy_own_fade},
    {"Enabling Simulate pushable NPC bug bitset...", simulate_pushable_npc_bug},
    {"Store max item number in GEN...", store_max_item_number},
    {"Disable redundant blank door links...", disable_blank_door_links},
    {"Set default soundeffects...", default_sound_effects},
    {"Initialize extended NPC data...", init_extended_npcs},
    {"Initialize hero portrait data...", init_hero_portraits},
    {"Initialize text box portrait data...", init_box_portraits},
}};

}  // namespace

void run_one_off_fixes() {
  for (size_t n = 0; n < FIXES.size(); ++n) {
    const auto fix = static_cast<int32_t>(n);
    // A bit that is set skips both the note and the work. The bit records that the fix was
    // started, so one that returns early, as reset_hand_points does when hand points exist, is not
    // tried again.
    if (fixbit_done(fix) != 0) continue;
    upgrade_note(FIXES[n].note);
    // Marked before the work, so that a fix that fails part way is not run
    // over its own half-done result at the next load.
    mark_fixbit(fix, 1);
    FIXES[n].work();
  }
}
