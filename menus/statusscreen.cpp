/*
 * Shows an active hero over three pages and supplies the statistic names and the loop wrapper that
 * other party screens use. status_screen settles on a slot and hands it to a StatusScreen, whose
 * run first loads what stays fixed while the screen is open, then has prepare_hero load what
 * depends on the hero shown. After that each tick passes through keys and then draw, which share
 * the page, scroll and slot members. When the loop ends, the portrait is released and the last
 * slot goes back to the caller.
 */
#include "menus/statusscreen.h"

#include <algorithm>
#include <string>

#include "engine/boxes.h"
#include "engine/debuglog.h"
#include "engine/fonts.h"
#include "engine/input.h"
#include "engine/sprites.h"
#include "engine/util.h"
#include "engine/video.h"
#include "gamedata/gen.h"
#include "gamedata/heroes.h"
#include "gamedata/items.h"
#include "gamedata/lumps.h"
#include "gamedata/spritetypes.h"
#include "menus/menulayout.h"
#include "menus/menustack.h"
#include "menus/screenloop.h"
#include "menus/textentry.h"
#include "state/loopstate.h"
#include "state/playstate.h"
#include "state/playtime.h"

namespace {

// One length byte followed by ten bytes of text, so the record of name n starts at byte 11 * n.
constexpr int64_t STAT_NAME_SLOT_BYTES = 11;
constexpr int32_t STATUS_PAGES = 3;
constexpr int32_t SCROLL_ROWS = 11;       // element lines shown at once
constexpr int32_t BIT_RENAME_ON_STATUS = 25;
constexpr int32_t LIST_TYPE_MP = 0;
constexpr int32_t LIST_TYPE_LEVEL_MP = 1;

// Bits are packed sixteen to a word although each word is 32 bits wide: bit 25 is bit 9 of word 1.
// A bit beyond the last word reads as clear. n must not be negative, because its remainder becomes
// the shift count.
bool bit_set(std::span<const int32_t> bits, int32_t n) {
  const size_t word = static_cast<size_t>(n / 16);
  return word < bits.size() && (bits[word] >> (n % 16) & 1) != 0;
}

// The blank takes the place of a minus sign, so 5 and -5 give texts of equal width.
std::string signed_blank(int32_t value) { return (value >= 0 ? " " : "") + std::to_string(value); }

// Widened before the negation, because the lowest 32-bit value has no positive counterpart in 32
// bits.
std::string abs_text(int32_t value) { return std::to_string(value < 0 ? -int64_t{value} : int64_t{value}); }

struct StatusScreen {
  int32_t slot = 0;
  PartyStats* st = nullptr;
  StatNames statnames;
  std::string experiencecaption, levelcaption, fornextcaption;
  std::array<std::string, 3> elementcaptions;
  int32_t page = 0;
  int32_t scroll = 0;
  std::vector<std::string> lines;
  SpritePair portrait;
  // Filled once in run for all active slots, so a change of hero only selects another row.
  std::array<std::array<int32_t, HBIT_WORDS>, ACTIVE_SLOTS> effectivebits{};
  // The list type behind each battle menu entry, or -1 where the entry is not a spell list of this
  // hero.
  std::array<int32_t, BMENU_ENTRIES> listtypes{};
  // Number of the page that holds the backdrop. It is stored on each tick before draw runs, since
  // draw may have to copy the backdrop back.
  int32_t heldpage = -1;

  // Reloads everything that depends on slot, so it must run after each change of slot and before
  // the next draw. The slot must be occupied: heroes stores the hero number plus one, and an empty
  // slot would ask for record -1.
  void prepare_hero() {
    HeroDef hero;
    read_hero_def(hero, heroes[static_cast<size_t>(slot)] - 1);
    for (int32_t i = 0; i < BMENU_ENTRIES; ++i) {
      const int32_t v = bmenu[static_cast<size_t>(slot)][static_cast<size_t>(i)];
      // Negative menu values name spell lists counted from -1: -1 is list 0 and -4 is list 3.
      const int32_t list = -v - 1;
      listtypes[static_cast<size_t>(i)] = -1;
      // Values -5..-9 name lists a hero does not have.
      if (v >= -9 && v <= -1 && list < HERO_SPELL_LISTS && !hero.list_name[static_cast<size_t>(list)].empty())
        listtypes[static_cast<size_t>(i)] = hero.list_type[static_cast<size_t>(list)];
    }
    lines = status_element_lines(effectivebits[static_cast<size_t>(slot)], statnames);
    // The previous hero's portrait is released before the pair is filled again. A hero with a
    // negative portrait number loads none.
    free_sprite_pair(portrait);
    if (hero.portrait >= 0) load_sprite_pair(portrait, SPRITE_PORTRAIT, hero.portrait, hero.portrait_pal);
  }

  // The next occupied active slot in direction step, with wrap.
  void step_hero(int32_t step) { slot = step_active_hero(slot, step); }

  // Entries without a list hold -1, so they match neither of the two list types.
  bool has_list_type(int32_t type) const {
    return std::find(listtypes.begin(), listtypes.end(), type) != listtypes.end();
  }

  // Keys; false when the screen ends.
  bool keys() {
    if (controls[CTL_MENU] > 1) return false;
    if (controls[CTL_USE] > 1) {
      page = page >= STATUS_PAGES - 1 ? 0 : page + 1;
      play_menu_sound(gen[GEN_SOUND_CURSOR]);
    }
    if (controls[CTL_LEFT] > 1 || controls[CTL_RIGHT] > 1) {
      const int32_t before = slot;
      if (controls[CTL_LEFT] > 1) step_hero(-1);
      if (controls[CTL_RIGHT] > 1) step_hero(1);
      play_menu_sound(gen[GEN_SOUND_CURSOR]);
      // The slot can come back unchanged, for instance when left and right cancel out, and then
      // the record and portrait need not be loaded again.
      if (slot != before) prepare_hero();
    }
    const int32_t linecount = static_cast<int32_t>(lines.size());
    if (controls[CTL_UP] > 1) {
      scroll = std::max(scroll - 1, 0);
      play_menu_sound(gen[GEN_SOUND_CURSOR]);
    }
    if (controls[CTL_DOWN] > 1) {
      scroll = std::min(scroll + 1, std::max(0, linecount - SCROLL_ROWS));
      play_menu_sound(gen[GEN_SOUND_CURSOR]);
    }
    return true;
  }

  void print_centred(const std::string& text, int32_t centre, int32_t y, int32_t colour) {
    printedged(text, centertextx(text, centre), y, colour, drawpage);
  }

  void draw_header() {
    const size_t s = static_cast<size_t>(slot);
    const int32_t colour = ui_colour(13);
    const std::string& name = names[s];
    // A character is 8 pixels wide, so subtracting 4 per character centres the name on x = 142; a
    // name of six characters starts at 118.
    printedged(name, 142 - 4 * static_cast<int32_t>(name.size()), 20, colour, drawpage);
    const std::string level = std::to_string((*st)[s][STAT_CUR][STAT_LEVEL]);
    printedged(levelcaption + " " + level, 142 - 4 * static_cast<int32_t>(levelcaption.size() + level.size()), 30,
               colour, drawpage);
    // The difference is taken in 64 bits and only then brought back to 32, so extreme experience
    // values cannot wrap round.
    const int32_t needed = saturate32(int64_t{exlev[s][1]} - exlev[s][0]);
    const std::string nextline =
        std::to_string(needed) + " " + experiencecaption + " " + fornextcaption + " " + levelcaption;
    printedged(nextline, 142 - 4 * static_cast<int32_t>(nextline.size()), 40, colour, drawpage);
  }

  void draw_statistics() {
    const size_t s = static_cast<size_t>(slot);
    const StatRows& rows = (*st)[s];
    const int32_t colour = ui_colour(13);
    // Row i shows statistic 2 + i, but the names are stored in another order and need the table:
    // row 2 shows statistic 4 under name entry 5.
    for (int32_t i = 0; i < 10; ++i) {
      const int32_t y = 62 + 10 * i;
      printedged(statnames[static_cast<size_t>(STAT_NAME_OF_STAT[static_cast<size_t>(i)])], 20, y, colour, drawpage);
      const std::string value = signed_blank(rows[STAT_CUR][static_cast<size_t>(2 + i)]);
      // Values are right-aligned to end at x = 148, so a text of three characters starts at 124.
      printedged(value, 148 - 8 * static_cast<int32_t>(value.size()), y, colour, drawpage);
    }
    print_centred(statnames[STAT_HP], 236, 65, colour);
    print_centred(abs_text(rows[STAT_CUR][STAT_HP]) + "/" + abs_text(rows[STAT_MAX][STAT_HP]), 236, 75, colour);
    if (has_list_type(LIST_TYPE_MP)) {
      print_centred(statnames[STAT_MP], 236, 95, colour);
      print_centred(abs_text(rows[STAT_CUR][STAT_MP]) + "/" + abs_text(rows[STAT_MAX][STAT_MP]), 236, 105, colour);
    }
    if (has_list_type(LIST_TYPE_LEVEL_MP)) {
      print_centred(levelcaption + " " + statnames[STAT_MP], 236, 125, colour);
      // The eight level charges go in two rows, levels 0 to 3 and then 4 to 7, each joined by
      // slashes as in "3/2/0/0".
      for (int32_t row = 0; row < 2; ++row) {
        std::string charges;
        for (int32_t level = 4 * row; level < 4 * row + 4; ++level)
          charges += (level == 4 * row ? "" : "/") + std::to_string(lmp[s][static_cast<size_t>(level)]);
        print_centred(charges, 236, 135 + 10 * row, colour);
      }
    }
    print_centred(std::to_string(partymoney) + " " + statnames[STAT_NAME_MONEY], 236, 167, ui_colour(16));
  }

  // The boxes come before the rename check because the naming screen uses whatever is on drawpage
  // as the picture behind its own box.
  void draw() {
    centerbox_dithered(160, 100, 304, 184, 1, drawpage);
    centerbox(160, 36, 292, 40, 4, drawpage);
    if (page == 2 && bit_set(effectivebits[static_cast<size_t>(slot)], BIT_RENAME_ON_STATUS)) {
      // The hero may rename itself instead of showing an empty page.
      rename_hero_screen(slot);
      // Going back to page 0 keeps the naming screen from opening again on the next tick. That
      // screen has drawn over drawpage, so the backdrop and both boxes are laid down afresh.
      page = 0;
      pagecopyrows(heldpage, drawpage, 0, 0, PAGE_HEIGHT - 1);
      centerbox_dithered(160, 100, 304, 184, 1, drawpage);
      centerbox(160, 36, 292, 40, 4, drawpage);
    }
    if (page == 0) {
      centerbox(84, 120, 140, 120, 4, drawpage);
      centerbox(236, 120, 140, 120, 4, drawpage);
    } else {
      centerbox(160, 120, 292, 120, 4, drawpage);
    }
    if (portrait.sprite != nullptr) {
      edgeboxstyle(262, 8, 50, 50, 3, drawpage);
      spritedrawscaled(spriteframe_at(portrait.sprite, 0), portrait.pal, 262, 8, 1, 1, drawpage);
    }
    draw_header();
    if (page == 0) draw_statistics();
    if (page == 1) {
      // The end is bounded by the list as well as by the window, so a scroll kept from a hero with
      // more lines draws fewer rows, or none, instead of reading past the end.
      const int32_t last = std::min<int32_t>(scroll + SCROLL_ROWS - 1, static_cast<int32_t>(lines.size()) - 1);
      for (int32_t row = scroll; row <= last; ++row)
        printedged(lines[static_cast<size_t>(row)], 20, 62 + 10 * (row - scroll), ui_colour(13), drawpage);
    }
  }

  // The names and effective bits must be loaded before prepare_hero, which builds the element
  // lines from both.
  void run() {
    load_stat_names(statnames);
    experiencecaption = caption_text(33, "Experience", 10);
    levelcaption = caption_text(43, "Level", 10);
    fornextcaption = caption_text(47, "for next", 10);
    for (int32_t s = 0; s < ACTIVE_SLOTS; ++s) effectivebits[static_cast<size_t>(s)] = hero_bits_with_gear(s);
    // The scroll starts at the top when the screen opens and stays where it
    // is when the hero changes.
    page = 0;
    scroll = 0;
    prepare_hero();
    run_party_screen("status_screen", [this] { return keys(); },
                     [this](int32_t, int32_t held) {
                       heldpage = held;
                       draw();
                     });
    // prepare_hero releases a portrait only when it replaces it, so the last one is released here.
    free_sprite_pair(portrait);
  }
};

}  // namespace

// The loop state lives here for the whole run, and the lambda reads it by reference at each call,
// so draw gets the current blink and backdrop page and not their starting values.
bool run_party_screen(std::string_view who, const std::function<bool()>& keys,
                      const std::function<void(int32_t blink, int32_t heldpage)>& draw) {
  PartyScreenLoop loop;
  return party_screen_loop(who, loop, keys, [&] { draw(loop.blink, loop.heldpage); });
}

// A lump that is missing or cannot be read leaves the names as they were. After a successful read
// each stored name is replaced, and one whose record starts beyond the end of a short lump becomes
// empty.
void load_stat_names(std::span<std::string> statnames) {
  const fs::path file = game_lump("stt");
  const int64_t length = lump_length(file);
  if (length < 0) return;
  std::string bytes;
  // The 33 records take 363 bytes; the 255 more leave room for the longest text that the length
  // byte of the last record can announce.
  const int64_t wanted = std::min<int64_t>(length, STAT_NAME_SLOT_BYTES * STAT_NAMES_STORED + 255);
  if (!read_lump_range(file, 0, wanted, bytes)) {
    debuglogline("load_stat_names: could not read " + file.string());
    return;
  }
  const int64_t have = static_cast<int64_t>(bytes.size());
  for (int32_t n = 0; n < STAT_NAMES_STORED && n < static_cast<int32_t>(statnames.size()); ++n) {
    const int64_t start = STAT_NAME_SLOT_BYTES * n;
    std::string& name = statnames[static_cast<size_t>(n)];
    name.clear();
    if (start >= have) continue;
    // A name longer than 10 runs on into the next entry's bytes and is read whole.
    const int64_t count = std::min<int64_t>(static_cast<unsigned char>(bytes[static_cast<size_t>(start)]),
                                            have - start - 1);
    // count is also limited to the bytes that follow the length byte: in a lump of 360 bytes the
    // record at 352 yields at most 7 characters.
    name = bytes.substr(static_cast<size_t>(start + 1), static_cast<size_t>(count));
  }
}

// Each kind owns eight bits in a row: 0 to 7 weak, 8 to 15 strong, 16 to 23 absorbs. Bit 10
// therefore gives "Strong to" with the third element, name entry 19.
std::vector<std::string> status_element_lines(std::span<const int32_t> bits, std::span<const std::string> statnames) {
  static const std::array<std::pair<int32_t, const char*>, 3> kinds = {
      {{127, "Weak to"}, {128, "Strong to"}, {129, "Absorbs"}}};
  std::vector<std::string> lines;
  for (int32_t w = 0; w < 3; ++w) {
    const auto& [captionindex, defaulttext] = kinds[static_cast<size_t>(w)];
    const std::string caption = caption_text(captionindex, defaulttext, 10);
    for (int32_t e = 0; e < 8; ++e) {
      if (!bit_set(bits, 8 * w + e)) continue;
      const size_t nameindex = static_cast<size_t>(STAT_NAME_ELEMENTS + e);
      lines.push_back(caption + " " + (nameindex < statnames.size() ? statnames[nameindex] : std::string()));
    }
  }
  // The result always has at least one line, even for a hero without elemental bits.
  if (lines.empty()) lines.push_back(caption_text(130, "No Elemental Effects", 30));
  if (lines.size() > STATUS_ELEMENT_LINES) lines.resize(STATUS_ELEMENT_LINES);
  return lines;
}

// When active_hero_or_first gives a negative result the screen does not open and the caller's slot
// stays untouched; otherwise slot may change even before a key is pressed.
void status_screen(int32_t& slot, PartyStats& st) {
  const int32_t shown = active_hero_or_first("status_screen", slot);
  if (shown < 0) return;
  slot = shown;
  StatusScreen screen;
  screen.slot = slot;
  screen.st = &st;
  screen.run();
  slot = screen.slot;
}
