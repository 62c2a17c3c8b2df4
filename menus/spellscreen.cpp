/*
 * Shows a hero's spell lists and casts the chosen spell outside battle. Input passes through three
 * stages: focus 0 picks a list, focus 1 picks one of its spells, and targetmode picks who is hit;
 * keys sends input to the stage in force. The spells array is a snapshot of the list under the
 * cursor, with costs and usability worked out in advance, so a change of hero, list or party stats
 * has to be followed by a rebuild. Captions and stat names are loaded before the first rebuild
 * because the cost texts use them.
 */
#include "menus/spellscreen.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "engine/boxes.h"
#include "engine/debuglog.h"
#include "engine/draw.h"
#include "engine/fonts.h"
#include "engine/input.h"
#include "engine/records.h"
#include "engine/util.h"
#include "engine/video.h"
#include "gamedata/attacks.h"
#include "gamedata/gen.h"
#include "gamedata/heroes.h"
#include "menus/menulayout.h"
#include "menus/menustack.h"
#include "menus/outsideattacks.h"
#include "menus/screenloop.h"
#include "menus/statusscreen.h"
#include "state/loopstate.h"

namespace {

constexpr int32_t LIST_TYPE_MP = 0;
constexpr int32_t LIST_TYPE_LEVEL_MP = 1;
constexpr int32_t CANCEL_ENTRY = SPELLS_PER_LIST;   // "(CANCEL)" after the 24 spells
// Entries 0-2 belong to level 0, 3-5 to level 1 and so on up to entry 23 in level 7. The three
// spells of a level share one charge counter.
constexpr int32_t SPELLS_A_LEVEL = 3;
constexpr int32_t STAT_FOCUS = 10;
constexpr int32_t CAPTION_WIDTH = 10;
constexpr int32_t DESCRIPTION_MAX = 38;
// Definition bit 26 (word 1, bit 10): lists without spells are not shown.
constexpr int32_t HIDE_EMPTY_LISTS_WORD = 1;
constexpr int32_t HIDE_EMPTY_LISTS_BIT = 10;

std::string abs_text(int32_t value) { return std::to_string(value < 0 ? -int64_t{value} : int64_t{value}); }

struct SpellList {
  int32_t list = 0;
  int32_t type = 0;
  std::string caption;
};

struct SpellEntry {
  int32_t attack = -1;
  int32_t usable = 0;        // 0 not usable, else the attack's target class + 1
  int32_t spreadsetting = 0;
  int32_t stat = 0;
  int32_t cost = 0;
  std::string name, description, costtext;
};

// listcursor may equal listcount(), which is the Exit row and not a list. spread is 0 for a single
// target, else the count of targets. st is the caller's, so casting changes the party directly.
struct SpellScreen {
  int32_t slot = 0;
  PartyStats* st = nullptr;
  StatNames statnames;
  std::string exitcaption, cancelcaption, nospellscaption;
  std::vector<SpellList> lists;
  int32_t listcursor = 0;
  int32_t focus = 0;
  int32_t spellcursor = 0;
  bool targetmode = false;
  int32_t target = -1;
  int32_t spread = 0;
  std::array<SpellEntry, SPELLS_PER_LIST> spells;
  bool ending = false;
  PartyScreenLoop loop;

  int32_t listcount() const { return static_cast<int32_t>(lists.size()); }
  bool on_list() const { return listcursor >= 0 && listcursor < listcount(); }
  const StatRows& rows() const { return (*st)[static_cast<size_t>(slot)]; }

  // Rows follow the order of the hero's bmenu entries, not the list numbers. A value of -3 gives
  // list 2; unnamed lists and those of other types get no row.
  void build_lists() {
    HeroDef hero;
    read_hero_def(hero, heroes[static_cast<size_t>(slot)] - 1);
    const bool hideempty = (hero.bits[HIDE_EMPTY_LISTS_WORD] >> HIDE_EMPTY_LISTS_BIT & 1) != 0;
    lists.clear();
    for (int32_t i = 0; i < BMENU_ENTRIES; ++i) {
      const int32_t v = bmenu[static_cast<size_t>(slot)][static_cast<size_t>(i)];
      // Only -1..-4 name spell lists; lower values would read past the four.
      if (v < -SPELL_LISTS || v > -1) continue;
      const int32_t list = -v - 1;
      const int32_t type = hero.list_type[static_cast<size_t>(list)];
      if (type != LIST_TYPE_MP && type != LIST_TYPE_LEVEL_MP) continue;
      if (hideempty && count_list_spells(slot, list) == 0) continue;
      const std::string& name = hero.list_name[static_cast<size_t>(list)];
      if (name.empty()) continue;
      lists.push_back({list, type, repeatpad(name, " ", std::max<int32_t>(CAPTION_WIDTH, static_cast<int32_t>(name.size())))});
    }
    // Another hero may have fewer lists: a cursor at 3 with one list drops to 1, the Exit row.
    listcursor = std::min(listcursor, listcount());
    build_spells();
  }

  // Blanks all cells first, so nothing of the previous list remains; on the Exit row they stay
  // blank.
  void build_spells() {
    spells.fill(SpellEntry{});
    if (!on_list()) return;
    const SpellList& current = lists[static_cast<size_t>(listcursor)];
    for (int32_t e = 0; e < SPELLS_PER_LIST; ++e) {
      const int32_t value = spell[static_cast<size_t>(slot)][static_cast<size_t>(current.list)][static_cast<size_t>(e)];
      // Stored values are the attack id plus 1, so 0 or less is an empty cell.
      if (value < 1) continue;
      SpellEntry& entry = spells[static_cast<size_t>(e)];
      AttackRecord rec;
      read_attack_words(rec, value - 1);
      entry.attack = value - 1;
      entry.usable = attack_bit(rec, ATKBIT_OUTSIDE_BATTLE) ? attack_word(rec, ATKW_TARGET_CLASS) + 1 : 0;
      entry.spreadsetting = attack_word(rec, ATKW_TARGET_SETTING);
      entry.stat = attack_word(rec, ATKW_TARGET_STAT);
      entry.cost = focused_mp_cost(attack_word(rec, ATKW_MP_COST), rows()[STAT_CUR][STAT_FOCUS]);
      const int32_t level = e / SPELLS_A_LEVEL;
      const int32_t charges = lmp[static_cast<size_t>(slot)][static_cast<size_t>(level)];
      // Three further reasons clear usable: too little MP for an MP list, no charge left at the
      // spell's level, or a caster at 0 HP.
      if (current.type == LIST_TYPE_MP && rows()[STAT_CUR][STAT_MP] < entry.cost) entry.usable = 0;
      if (current.type == LIST_TYPE_LEVEL_MP && charges == 0) entry.usable = 0;
      if (rows()[STAT_CUR][STAT_HP] == 0) entry.usable = 0;
      entry.name = getwordtext(rec, ATKW_NAME_LEN, ATTACK_NAME_MAX, 1);
      entry.name = repeatpad(entry.name, " ", std::max<int32_t>(CAPTION_WIDTH, static_cast<int32_t>(entry.name.size())));
      entry.description = getpackedtext(rec, ATKW_DESCRIPTION_LEN, DESCRIPTION_MAX);
      entry.costtext = spell_cost_text(slot, current.type, e, entry.cost, statnames[STAT_MP], *st);
    }
  }

  // On the cancel entry this gives a blank spell, so callers can read usable as 0 without a check
  // of their own. Otherwise the reference points into spells, and build_spells changes what it
  // shows.
  const SpellEntry& current_spell() const {
    static const SpellEntry none;
    return spellcursor >= 0 && spellcursor < SPELLS_PER_LIST ? spells[static_cast<size_t>(spellcursor)] : none;
  }
  int32_t target_class() const { return current_spell().usable - 1; }

  void keys_lists() {
    if (controls[CTL_MENU] > 1) {
      ending = true;
      return;
    }
    if (controls[CTL_LEFT] > 1 || controls[CTL_RIGHT] > 1) {
      if (controls[CTL_LEFT] > 1) slot = step_active_hero(slot, -1);
      if (controls[CTL_RIGHT] > 1) slot = step_active_hero(slot, 1);
      play_menu_sound(gen[GEN_SOUND_CURSOR]);
      build_lists();
    }
    if (controls[CTL_UP] > 1) {
      listcursor = std::max(listcursor - 1, 0);
      play_menu_sound(gen[GEN_SOUND_CURSOR]);
      build_spells();
    }
    if (controls[CTL_DOWN] > 1) {
      listcursor = std::min(listcursor + 1, listcount());
      play_menu_sound(gen[GEN_SOUND_CURSOR]);
      build_spells();
    }
    if (controls[CTL_USE] > 1) {
      if (on_list()) {
        play_menu_sound(gen[GEN_SOUND_ACCEPT]);
        focus = 1;
        spellcursor = 0;
      } else {
        ending = true;
      }
    }
  }

  // The 24 spells form a grid of 3 columns and 8 rows with the cancel entry below. Up from 1 gives
  // -2 and so the cancel entry, and Up from there gives 21; Down from 22 is cut to 24, and Down
  // again goes to 0.
  void keys_spells() {
    if (controls[CTL_MENU] > 1) {
      focus = 0;
      play_menu_sound(gen[GEN_SOUND_CANCEL]);
      return;
    }
    if (controls[CTL_UP] > 1) {
      spellcursor -= 3;
      if (spellcursor < 0) spellcursor = CANCEL_ENTRY;
      play_menu_sound(gen[GEN_SOUND_CURSOR]);
    }
    if (controls[CTL_DOWN] > 1) {
      spellcursor = spellcursor == CANCEL_ENTRY ? 0 : std::min(spellcursor + 3, CANCEL_ENTRY);
      play_menu_sound(gen[GEN_SOUND_CURSOR]);
    }
    if (spellcursor < CANCEL_ENTRY) {
      // Adding 2 modulo 3 steps left with a wrap inside the row: from 6 the column goes from 0 to
      // 2 and the cursor to 8. The cancel entry belongs to no row, hence the check above.
      const int32_t rowstart = spellcursor - spellcursor % 3;
      if (controls[CTL_LEFT] > 1) {
        spellcursor = rowstart + (spellcursor - rowstart + 2) % 3;
        play_menu_sound(gen[GEN_SOUND_CURSOR]);
      }
      if (controls[CTL_RIGHT] > 1) {
        spellcursor = rowstart + (spellcursor - rowstart + 1) % 3;
        play_menu_sound(gen[GEN_SOUND_CURSOR]);
      }
    }
    if (controls[CTL_USE] > 1) {
      // On the cancel entry current_spell is blank, so the usable check below plays the cancel
      // sound and returns.
      if (spellcursor == CANCEL_ENTRY) focus = 0;
      const SpellEntry& chosen = current_spell();
      if (chosen.usable == 0) {
        play_menu_sound(gen[GEN_SOUND_CANCEL]);
        return;
      }
      // The search starts at the caster.
      target = slot - 1;
      if (!next_valid_target(1, target, chosen.attack, *st, false)) {
        target = -1;
        play_menu_sound(gen[GEN_SOUND_CANCEL]);
        return;
      }
      targetmode = true;
      spread = 0;
      play_menu_sound(gen[GEN_SOUND_ACCEPT]);
      // Setting 1 aims at all valid targets from the start; setting 2 starts on one target and is
      // switched in keys_target.
      if (chosen.spreadsetting == 1 && target_class() != TARGET_CLASS_SELF)
        spread = count_valid_targets(chosen.attack, *st);
    }
  }

  // Pays the spell's cost; false when it can no longer be paid.
  bool pay() {
    const SpellEntry& chosen = current_spell();
    StatRows& caster = (*st)[static_cast<size_t>(slot)];
    // Affordability is checked at the moment of casting because the target box stays open after a
    // cast, so MP or charges may have run out since the spell was chosen.
    if (lists[static_cast<size_t>(listcursor)].type == LIST_TYPE_MP) {
      if (caster[STAT_CUR][STAT_MP] < chosen.cost) return false;
      // The result is held between 0 and the maximum: 20 MP less 6 is 14, while 50 MP less 5 with
      // a maximum of 30 becomes 30.
      caster[STAT_CUR][STAT_MP] =
          std::min(std::max(saturate32(int64_t{caster[STAT_CUR][STAT_MP]} - chosen.cost), 0), caster[STAT_MAX][STAT_MP]);
      return true;
    }
    // A reference, so the decrement reaches lmp itself. Cursor 4 takes from level 1, which also
    // serves spells 3 and 5.
    int32_t& charges = lmp[static_cast<size_t>(slot)][static_cast<size_t>(spellcursor / SPELLS_A_LEVEL)];
    if (charges == 0) return false;
    charges -= 1;
    return true;
  }

  void keys_target() {
    if (controls[CTL_MENU] > 1) {
      play_menu_sound(gen[GEN_SOUND_CANCEL]);
      targetmode = false;
      return;
    }
    const SpellEntry& chosen = current_spell();
    const bool movable = target_class() != TARGET_CLASS_SELF;
    if (movable && spread == 0) {
      if (controls[CTL_UP] > 1) {
        next_valid_target(-1, target, chosen.attack, *st, false);
        play_menu_sound(gen[GEN_SOUND_CURSOR]);
      }
      if (controls[CTL_DOWN] > 1) {
        next_valid_target(1, target, chosen.attack, *st, false);
        play_menu_sound(gen[GEN_SOUND_CURSOR]);
      }
    }
    // Setting 2 lets Left or Right toggle between one target and the count of all valid ones.
    // While spread is not 0, Up and Down above do nothing.
    if (movable && chosen.spreadsetting == 2 && (controls[CTL_LEFT] > 1 || controls[CTL_RIGHT] > 1))
      spread = spread != 0 ? 0 : count_valid_targets(chosen.attack, *st);
    if (controls[CTL_USE] > 1) {
      if (!pay()) {
        targetmode = false;
        return;
      }
      // The cost is paid whether or not anyone ends up affected.
      const int32_t attack = chosen.attack;
      use_attack_outside_battle(attack, target, slot, *st, spread);
      // MP, charges and HP may have changed, so usability and cost texts are worked out anew.
      // targetmode stays on, so another Use casts again.
      build_spells();
    }
  }

  bool keys() {
    if (focus == 0) {
      keys_lists();
    } else if (!targetmode) {
      keys_spells();
    } else {
      keys_target();
    }
    return !ending;
  }

  void draw() {
    centerbox_dithered(160, 100, 312, 184, 1, drawpage);
    centerbox(206, 36, 200, 16, 2, drawpage);
    centerbox(60, 50, 82, 60, 2, drawpage);
    centerbox(160, 133, 308, 94, 2, drawpage);
    fillbox(6, 168, 308, 1, ui_colour(21), drawpage);
    for (int32_t p = 0; p <= listcount(); ++p) {
      const std::string& caption = p < listcount() ? lists[static_cast<size_t>(p)].caption : exitcaption;
      if (p == listcursor) {
        // The list row blinks only while focus is 0; it keeps a steady colour while a spell is
        // being picked.
        print_in_colours(caption, 21, 25 + 10 * p, focus == 1 ? 1 : 3 + loop.blink, 8, drawpage);
      } else {
        print_in_colours(caption, 21, 25 + 10 * p, 1, -1, drawpage);
      }
    }
    if (on_list()) {
      for (int32_t e = 0; e < SPELLS_PER_LIST; ++e) {
        const SpellEntry& entry = spells[static_cast<size_t>(e)];
        // Entry 7 is column 1, row 2, which gives x 116 and y 106.
        const int32_t x = 12 + 104 * (e % 3);
        const int32_t y = 90 + 8 * (e / 3);
        if (focus == 1 && e == spellcursor) {
          print_in_colours(entry.name, x, y, entry.usable ? 3 + loop.blink : 1, 7, drawpage);
        } else {
          print_in_colours(entry.name, x, y, entry.usable ? 1 : 2, -1, drawpage);
        }
      }
      const bool oncancel = focus == 1 && spellcursor == CANCEL_ENTRY;
      print_in_colours(cancelcaption, 16, 171, oncancel ? 3 + loop.blink : 1, oncancel ? 7 : -1, drawpage);
      if (focus == 1) {
        const SpellEntry& entry = current_spell();
        if (!entry.description.empty()) fillbox(6, 155, 308, 1, ui_colour(21), drawpage);
        // Right-aligned to x 304 at 8 pixels a character: 10 characters start at 224. On the
        // cancel entry both texts are empty.
        const int32_t costx = 304 - 8 * static_cast<int32_t>(entry.costtext.size());
        print_in_colours(entry.costtext, costx, 171, 15, -1, drawpage);
        print_in_colours(entry.description, 9, 158, 1, -1, drawpage);
      }
    }
    const std::string& name = names[static_cast<size_t>(slot)];
    if (lists.empty()) {
      const std::string line = name + " " + nospellscaption;
      printedged(line, centertextx(line, 160), 120, ui_colour(13), drawpage);
    }
    printedged(name, centertextx(name, 206), 31, ui_colour(13), drawpage);
    if (targetmode) draw_target_box(120, target, spread != 0, current_spell().stat, *st, loop, drawpage);
  }

  void run() {
    load_stat_names(statnames);
    exitcaption = repeatpad(caption_text(46, "Exit", 10), " ", CAPTION_WIDTH);
    cancelcaption = caption_text(51, "(CANCEL)", 10);
    nospellscaption = caption_text(133, "has no spells", 20);
    build_lists();
    loop.clearall = true;
    party_screen_loop("spell_screen", loop, [this] { return keys(); }, [this] { draw(); });
  }
};

}  // namespace

// For an MP list, a cost of 5 with 12 of 30 left gives the cost, the stat's name and 12/30.
// Otherwise entry 7 has level index 2, shown as 3 and followed by the charges left there. A slot
// or entry out of range gives an empty string.
std::string spell_cost_text(int32_t slot, int32_t listtype, int32_t entry, int32_t cost, std::string_view mpname,
                            const PartyStats& st) {
  if (!party_slot_ok(slot) || entry < 0 || entry >= SPELLS_PER_LIST) return "";
  const StatRows& rows = st[static_cast<size_t>(slot)];
  if (listtype == LIST_TYPE_MP)
    return numtext(cost) + " " + std::string(mpname) + " " + abs_text(rows[STAT_CUR][STAT_MP]) + "/" +
           abs_text(rows[STAT_MAX][STAT_MP]);
  const int32_t level = entry / SPELLS_A_LEVEL;
  return caption_text(43, "Level", 10) + numtext(level + 1) + ":  " +
         numtext(lmp[static_cast<size_t>(slot)][static_cast<size_t>(level)]);
}

// slot is both input and output: it may be replaced by the hero really shown, and after the screen
// it holds the hero last looked at. With no hero to show it is left unchanged.
void spell_screen(int32_t& slot, PartyStats& st) {
  const int32_t shown = active_hero_or_first("spell_screen", slot);
  if (shown < 0) return;
  slot = shown;
  SpellScreen screen;
  screen.slot = slot;
  screen.st = &st;
  screen.run();
  slot = screen.slot;
}
