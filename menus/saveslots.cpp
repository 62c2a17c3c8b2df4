/*
 * Reads short summaries out of the save file and runs the screen on which the player picks a slot.
 * save_slot_chooser settles the cases that need no screen, holds a backdrop page, loads the hero
 * sprites and then repeats Chooser::tick until it gives a result. Each tick reads keys, moves the
 * cursor, acts on the use key, and draws over the backdrop. The cursor shares its numbering with
 * the result, so the entry under it can be returned directly. No save data is written here; only
 * lastslotused outlives the call.
 */
#include "menus/saveslots.h"

#include <algorithm>

#include "engine/boxes.h"
#include "engine/checked.h"
#include "engine/draw.h"
#include "engine/fonts.h"
#include "engine/input.h"
#include "engine/util.h"
#include "engine/video.h"
#include "gamedata/gen.h"
#include "gamedata/heroes.h"
#include "gamedata/lumps.h"
#include "gamedata/names.h"
#include "gamedata/palettes.h"
#include "gamedata/spritetypes.h"
#include "menus/menulayout.h"
#include "menus/menustack.h"
#include "state/loopstate.h"
#include "state/party.h"
#include "state/playtime.h"
#include "state/savegame.h"

int32_t lastslotused = 0;

namespace {

// The summaries come back in an array of four and are assigned to Chooser::slots, which compiles
// only while this is 4.
constexpr int32_t SLOTS = SAVE_PLAYER_SLOTS;
constexpr int32_t NAME_CODES = 17;
constexpr int32_t NAME_CODES_SHOWN = 16;
constexpr int32_t SAVED_STAT_VALUES = 14;  // stats 0..13 in record A
constexpr int32_t PICPAL_VALUES = 3;       // stats 14..16 in record B
// Must stay outside the real results, -2..3, because the loop in save_slot_chooser runs for as
// long as it gets this value.
constexpr int32_t STILL_CHOOSING = 100;    // a tick that chose nothing

// A word of one slot's 60000 bytes (record A from 0, record B from 15000); 0
// past what the file holds.
struct SlotWords {
  std::string bytes;
  int32_t a(int64_t word) const { return lump_word(bytes, 2 * word); }
  // Indexes count 16-bit words while the file is addressed in bytes, so word 10 of record B starts
  // at byte 15020 of the slot.
  int32_t b(int64_t word) const { return lump_word(bytes, SAVE_RECORD_BYTES + 2 * word); }
};

SaveSlotSummary summarise_slot(const SlotWords& w) {
  SaveSlotSummary summary;
  // A slot with another format version is shown as empty, because used is still false here.
  if (w.a(SAVA_VERSION) != SAVE_FORMAT_VERSION) return summary;
  summary.used = true;
  const bool picpalsaved = w.b(SAVB_PICPAL_MAGIC) == SAVE_SECTION_MAGIC;
  int32_t leader = -1;
  for (int32_t q = 0; q < ACTIVE_SLOTS; ++q) {
    const int32_t hero = w.a(SAVA_HEROES + q);
    summary.heroes[static_cast<size_t>(q)] = hero;
    if (hero <= 0) continue;
    // The leader is the first occupied slot, not always slot 0; the name and level shown are taken
    // from it alone.
    if (leader < 0) leader = q;
    // Each hero has two rows of 14 values, so the rows of party slot 1 start 28 and 42 words into
    // the stats.
    auto stat = [&](int32_t row, int32_t i) { return w.a(SAVA_STATS + (int64_t{q} * 2 + row) * SAVED_STAT_VALUES + i); };
    if (picpalsaved) {
      // Laid out like the stats but with three values a row; only the first row of each hero is
      // read, so slot 2 starts at word 12.
      auto picpal = [&](int32_t i) { return w.b(SAVB_PICPALWEP + (int64_t{q} * 2) * PICPAL_VALUES + i); };
      summary.pictures[static_cast<size_t>(q)] = picpal(STAT_PICTURE - STAT_PICTURE);
      summary.palettes[static_cast<size_t>(q)] = picpal(STAT_PALETTE - STAT_PICTURE);
    } else {
      // An older save keeps no pictures: the hero's definition gives them.
      HeroDef def;
      // Saved hero numbers are the id plus one, with 0 for an empty slot, hence the minus one.
      read_hero_def(def, hero - 1);
      summary.pictures[static_cast<size_t>(q)] = def.sprite;
      summary.palettes[static_cast<size_t>(q)] = def.sprite_pal;
    }
    if (leader == q) {
      for (int32_t k = 0; k < NAME_CODES_SHOWN; ++k) {
        // Names are 17 words apart though 16 are read, so the name of party slot 2 starts at word
        // 34. Codes outside 1..254 are dropped, which also removes zero padding.
        const int32_t code = w.a(SAVA_NAMES + int64_t{q} * NAME_CODES + k);
        if (code >= 1 && code <= 254) summary.leadername += static_cast<char>(code);
      }
      summary.leveltext = caption_text(43, "Level", 10) + numtext(stat(STAT_CUR, STAT_LEVEL));
    }
  }
  auto savedgen = [&](int32_t word) { return w.a(int64_t{SAVA_GEN} + word); };
  summary.playtime =
      playtimewords(savedgen(GEN_PLAY_DAYS), savedgen(GEN_PLAY_HOURS), savedgen(GEN_PLAY_MINUTES));
  summary.mapname = map_title(w.a(SAVA_MAP));
  return summary;
}

// The state of one run of the screen. The cursor is 0..3 on a slot, -1 on New Game or CANCEL and
// -2 on Exit, the last only when loading. The caller sets mode, slots and heldpage before the
// first tick, and load_sprites must follow the filling of slots, since it reads the pictures from
// there.
struct Chooser {
  int32_t mode = SAVESLOTS_SAVE;
  std::array<SaveSlotSummary, SLOTS> slots{};
  std::array<std::array<SpritePair, ACTIVE_SLOTS>, SLOTS> sprites{};
  int32_t heldpage = -1;
  int32_t cursor = 0;
  int32_t blink = 0;
  int32_t walk = 0;
  int64_t ticks = 0;

  bool loading() const { return mode != SAVESLOTS_SAVE; }
  int32_t selected() const { return ui_colour(3 + blink); }

  void load_sprites() {
    for (int32_t n = 0; n < SLOTS; ++n) {
      const SaveSlotSummary& s = slots[static_cast<size_t>(n)];
      if (!s.used) continue;
      for (int32_t q = 0; q < ACTIVE_SLOTS; ++q)
        if (s.heroes[static_cast<size_t>(q)] > 0)
          load_sprite_pair(sprites[static_cast<size_t>(n)][static_cast<size_t>(q)], SPRITE_HERO,
                           s.pictures[static_cast<size_t>(q)], s.palettes[static_cast<size_t>(q)]);
    }
  }
  void free_sprites() {
    for (auto& row : sprites)
      for (SpritePair& pair : row) free_sprite_pair(pair);
  }

  void draw_text_centred(std::string_view text, int32_t centre, bool chosen) const {
    printedged(text, centertextx(text, centre), 5, chosen ? selected() : ui_colour(1), drawpage);
  }

  void draw() const {
    centerbox(50, 10, 80, 12, 15, drawpage);
    if (loading()) centerbox(270, 10, 80, 12, 15, drawpage);
    for (int32_t n = 0; n < SLOTS; ++n) centerbox(160, 44 * n + 40, 310, 42, 15, drawpage);
    const int32_t cursorstyle = loading() ? 2 : 1;
    // The cursor box is one pixel larger on each side than the slot's own box and goes on before
    // sprites and text, which would otherwise be covered.
    if (cursor >= 0) centerbox(160, 44 * cursor + 40, 312, 44, cursorstyle, drawpage);
    if (cursor == -1) centerbox(50, 10, 82, 14, cursorstyle, drawpage);
    if (cursor == -2) centerbox(270, 10, 82, 14, cursorstyle, drawpage);
    for (int32_t n = 0; n < SLOTS; ++n) {
      const SaveSlotSummary& s = slots[static_cast<size_t>(n)];
      if (!s.used) continue;
      for (int32_t q = 0; q < ACTIVE_SLOTS; ++q) {
        const SpritePair& pair = sprites[static_cast<size_t>(n)][static_cast<size_t>(q)];
        if (s.heroes[static_cast<size_t>(q)] <= 0 || !pair.sprite) continue;
        // Only the heroes of the slot under the cursor walk; the others keep frame 0.
        const int32_t frame = n == cursor ? walk : 0;
        spritedrawscaled(spriteframe_at(pair.sprite, frame), pair.pal, 42 * q + 140, 44 * n + 20, 1, 1, drawpage);
      }
      const int32_t colour = n == cursor ? selected() : ui_colour(1);
      const std::string* lines[4] = {&s.leadername, &s.leveltext, &s.playtime, &s.mapname};
      for (int32_t k = 0; k < 4; ++k) printedged(*lines[k], 14, 44 * n + 21 + 9 * k, colour, drawpage);
    }
    if (loading()) {
      draw_text_centred(caption_text(52, "New Game", 10), 50, cursor == -1);
      draw_text_centred(caption_text(53, "Exit", 10), 270, cursor == -2);
    } else {
      draw_text_centred(caption_text(59, "CANCEL", 10), 50, cursor == -1);
    }
  }

  // The end of a tick: the page shown, the next one started from the held
  // picture, the title's fade-in on the second frame, the rest of the tick.
  void finish_tick() {
    swapandpresent();
    // The page to draw on next still carries an old picture, so the backdrop is laid down again
    // before the next draw.
    pagecopyrows(heldpage, drawpage, 0, 0, PAGE_HEIGHT - 1);
    if (mode == SAVESLOTS_TITLE_LOAD && ticks == 1) fade_in_master();
    ++ticks;
    dowait();
  }

  void start_tick() {
    setwait(tickms);
    snapshotkeys();
    update_controls();
    // Play time runs on only while saving; a game about to be replaced by a load gains none.
    if (mode == SAVESLOTS_SAVE) tickclock();
  }

  // The overwrite question over the slot screen: true for Yes.
  bool confirm_overwrite(int32_t slot) {
    play_menu_sound(gen[GEN_SOUND_ACCEPT]);
    const std::string question = caption_text(102, "Replace Old Data?", 20);
    const std::string yes = caption_text(44, "Yes", 10);
    const std::string no = caption_text(45, "No", 10);
    const int32_t answerwidth = 8 * static_cast<int32_t>(std::max(yes.size(), no.size()));
    // The default question has 17 letters and the longer answer 3, which gives 136 + 24 + 40 = 200
    // pixels. The question ends at x 200 and the answers begin at 216.
    const int32_t boxwidth = 8 * static_cast<int32_t>(question.size()) + answerwidth + 40;
    bool answer = false;
    for (;;) {
      start_tick();
      blink = blink ? 0 : 1;
      if (controls[CTL_MENU] > 1) return false;
      if (controls[CTL_UP] > 1 || controls[CTL_DOWN] > 1) {
        answer = !answer;
        play_menu_sound(gen[GEN_SOUND_CURSOR]);
      }
      if (controls[CTL_USE] > 1) return answer;
      draw();
      centerbox(160, 44 * slot + 14, boxwidth, 22, 3, drawpage);
      printedged(question, 200 - 8 * static_cast<int32_t>(question.size()), 44 * slot + 9, ui_colour(13), drawpage);
      printedged(yes, 216, 44 * slot + 5, answer ? selected() : ui_colour(1), drawpage);
      printedged(no, 216, 44 * slot + 14, answer ? ui_colour(1) : selected(), drawpage);
      finish_tick();
    }
  }

  void move_cursor() {
    int32_t moved = cursor;
    // Up and down run round the ring -1, 0, 1, 2, 3. Exit is not on it: leaving -2 upwards gives
    // slot 3, downwards slot 0.
    if (controls[CTL_UP] > 1) moved = cursor == -2 ? SLOTS - 1 : (cursor - 1 < -1 ? SLOTS - 1 : cursor - 1);
    if (controls[CTL_DOWN] > 1) moved = cursor == -2 ? 0 : (cursor + 1 > SLOTS - 1 ? -1 : cursor + 1);
    // Left and right work only on the top row, tested after the vertical move, so up and right
    // together from slot 0 land on Exit.
    if (loading() && moved < 0) {
      if (controls[CTL_LEFT] > 1) moved = -1;
      if (controls[CTL_RIGHT] > 1) moved = -2;
    }
    if (moved != cursor || controls[CTL_UP] > 1 || controls[CTL_DOWN] > 1) play_menu_sound(gen[GEN_SOUND_CURSOR]);
    cursor = moved;
  }

  // The chosen entry, or STILL_CHOOSING.
  int32_t tick() {
    start_tick();
    blink = blink ? 0 : 1;
    // The walking frame changes on odd ticks only, half as often as the blink.
    if (ticks % 2 == 1) walk = walk ? 0 : 1;
    if (controls[CTL_MENU] > 1) {
      play_menu_sound(gen[GEN_SOUND_CANCEL]);
      return loading() ? SAVESLOTS_EXIT : SAVESLOTS_NEW_GAME;
    }
    const bool usepressed = controls[CTL_USE] > 1;
    // The move comes first, so a use press in the same tick acts on the entry just reached.
    move_cursor();
    if (usepressed) {
      if (cursor == SAVESLOTS_EXIT) {
        play_menu_sound(gen[GEN_SOUND_CANCEL]);
        return SAVESLOTS_EXIT;
      }
      if (cursor == SAVESLOTS_NEW_GAME) {
        play_menu_sound(gen[GEN_SOUND_ACCEPT]);
        return SAVESLOTS_NEW_GAME;
      }
      const bool used = slots[static_cast<size_t>(cursor)].used;
      // Loading refuses an empty slot. Saving asks only when the slot is used, and an answer of No
      // leaves the chooser open.
      const bool refused = loading() ? !used : (used && !confirm_overwrite(cursor));
      if (refused) {
        play_menu_sound(gen[GEN_SOUND_CANCEL]);
      } else {
        play_menu_sound(gen[GEN_SOUND_ACCEPT]);
        lastslotused = cursor + 1;
        return cursor;
      }
    }
    draw();
    finish_tick();
    return STILL_CHOOSING;
  }
};

}  // namespace

std::array<SaveSlotSummary, 4> read_save_slot_summaries(const std::filesystem::path& savefile) {
  std::array<SaveSlotSummary, 4> out{};
  for (int32_t n = 0; n < SLOTS; ++n) {
    SlotWords words;
    // A slot that cannot be read keeps its default summary, and the slots after it are still
    // tried.
    if (!read_lump_range(savefile, int64_t{n} * SAVE_SLOT_BYTES, SAVE_SLOT_BYTES, words.bytes)) continue;
    out[static_cast<size_t>(n)] = summarise_slot(words);
  }
  return out;
}

int32_t save_slot_chooser(int32_t mode) {
  if (mode < SAVESLOTS_SAVE || mode > SAVESLOTS_TITLE_LOAD) {
    debuglogline("save_slot_chooser: invalid mode " + std::to_string(mode) + "; saving");
    mode = SAVESLOTS_SAVE;
  }
  Chooser chooser;
  chooser.mode = mode;
  chooser.slots = read_save_slot_summaries(savepath);
  const bool anyused = std::any_of(chooser.slots.begin(), chooser.slots.end(), [](const auto& s) { return s.used; });
  // Leaves before any page or sprite is taken, so there is nothing to release.
  if (chooser.loading() && !anyused) return SAVESLOTS_NEW_GAME;

  chooser.heldpage = newtemppage();
  if (chooser.heldpage < 0) {
    debuglogline("save_slot_chooser: no free page");
    // Without a page the answer is Exit or CANCEL, so the caller is not told to load or overwrite
    // anything.
    return chooser.loading() ? SAVESLOTS_EXIT : SAVESLOTS_NEW_GAME;
  }
  if (mode != SAVESLOTS_TITLE_LOAD) pagecopyrows(showpage, chooser.heldpage, 0, 0, PAGE_HEIGHT - 1);
  pagecopyrows(chooser.heldpage, drawpage, 0, 0, PAGE_HEIGHT - 1);
  // lastslotused counts from one: 2 puts the cursor on slot 1, and 0, no slot yet, puts it on
  // CANCEL.
  chooser.cursor = chooser.loading() ? 0 : std::clamp(lastslotused - 1, -1, SLOTS - 1);
  if (mode != SAVESLOTS_TITLE_LOAD) play_menu_sound(gen[GEN_SOUND_ACCEPT]);
  chooser.load_sprites();

  int32_t result = STILL_CHOOSING;
  while (result == STILL_CHOOSING) result = chooser.tick();

  releasetemppage(chooser.heldpage);
  // The key that chose must not act again in the caller's own menu.
  controls[CTL_USE] = 0;
  controls[CTL_MENU] = 0;
  chooser.free_sprites();
  return result;
}
