/*
 * Lets the player browse, move, sort, discard and use inventory stacks with one cursor, whose
 * positions run from the three buttons at -3 up to the last slot. run() sets the limit and builds
 * the per-slot tables, then party_screen_loop is given keys() and draw(). mode sends input to the
 * browsing handler or, once use_selected() has found a target, to the target handler. The tables
 * share the inventory's index, so a stack and its entries have to move together. Leaving stores
 * result and sets ending, which makes keys() return false, and item_screen() returns that result.
 */
#include "menus/itemscreen.h"

#include <algorithm>
#include <string>
#include <utility>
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
#include "gamedata/items.h"
#include "gamedata/names.h"
#include "menus/menulayout.h"
#include "menus/menustack.h"
#include "menus/outsideattacks.h"
#include "menus/screenloop.h"
#include "state/inventory.h"
#include "state/loopstate.h"

namespace {

// Cursor positions before slot 0: the three buttons.
constexpr int32_t POS_DONE = -3;
constexpr int32_t POS_AUTOSORT = -2;
constexpr int32_t POS_TRASH = -1;
// Lies below the buttons, so it never equals a cursor position and slot_ok() rejects it.
constexpr int32_t NO_SELECTION = -4;
constexpr int32_t COLUMNS = 3;
constexpr int32_t PAGE_POSITIONS = 63;     // 21 rows of 3
constexpr int32_t DESCRIPTION_MAX = 35;
constexpr int32_t ITEM_USED_UP = 1;        // word 73: one is used up by each use
// Shares one item word with ITEM_USED_UP, so an item is marked as one or the other, not both.
constexpr int32_t ITEM_CANNOT_TRASH = 2;

// The column of a position, 0..2, with -3 in the first column.
int32_t column_of(int32_t pos) { return ((pos % COLUMNS) + COLUMNS) % COLUMNS; }

// Rounds down where plain division would round towards zero: -3, -2 and -1 all give row -1, while
// 0 to 2 give row 0.
int32_t floor_div3(int32_t n) { return n >= 0 ? n / COLUMNS : -((-n + COLUMNS - 1) / COLUMNS); }

struct ItemScreen {
  PartyStats* st = nullptr;
  int32_t last = 0;
  int32_t cursor = POS_DONE;
  // First position drawn. It moves in steps of 3, so it is always the start of a row.
  int32_t top = POS_DONE;
  int32_t selected = NO_SELECTION;
  int32_t mode = 0;        // 0 browsing, 1 choosing the hero
  int32_t target = 0;
  // 0 acts on the one target; otherwise the count of valid targets, and the whole party is meant.
  int32_t spread = 0;
  // 1 forces the spread, 2 lets left and right switch it on and off.
  int32_t spreadsetting = 0;
  int32_t shownstat = STAT_HP;  // word 18 of the attack read last
  std::string info;
  // Per slot: usable and cannot-trash bits and the item's attack (-1 none).
  std::vector<uint8_t> usable, notrash;
  std::vector<int32_t> slotattack;
  std::array<std::string, 3> buttons;
  std::string learnedcaption;
  int32_t result = 0;
  bool ending = false;
  PartyScreenLoop loop;

  bool slot_ok(int32_t slot) const { return slot >= 0 && slot <= last; }
  bool used(int32_t slot) const { return slot_ok(slot) && inventory[static_cast<size_t>(slot)].used != 0; }
  // Buttons count as usable, which gives them the usable text colour in colours_of().
  bool usable_at(int32_t pos) const { return pos < 0 || (slot_ok(pos) && usable[static_cast<size_t>(pos)] != 0); }
  bool notrash_at(int32_t pos) const { return slot_ok(pos) && notrash[static_cast<size_t>(pos)] != 0; }

  // Does not check the slot, so callers have to pass a valid index. It is static so that
  // item_info_line() can call it without a screen.
  static ItemRecord item_of(int32_t slot) {
    ItemRecord item{};
    loaditemdata(item, inventory[static_cast<size_t>(slot)].item);
    return item;
  }

  void build_bits() {
    const size_t n = static_cast<size_t>(last + 1);
    usable.assign(n, 0);
    notrash.assign(n, 0);
    slotattack.assign(n, -1);
    for (int32_t slot = 0; slot <= last; ++slot) {
      if (!used(slot)) continue;
      const ItemRecord item = item_of(slot);
      const int32_t use = item[ITEM_USE];
      const int32_t teach = item[ITEM_TEACHES_SPELL];
      const size_t s = static_cast<size_t>(slot);
      // A negative use counts too: it asks for a text box instead of an attack.
      usable[s] = use != 0 || teach > 0 ? 1 : 0;
      notrash[s] = item[ITEM_USE_MODE] == ITEM_CANNOT_TRASH ? 1 : 0;
      if (use > 0 || teach > 0) slotattack[s] = use - 1;
    }
  }

  // Exchanges the table entries along with the stacks; otherwise the colours and the attack would
  // belong to the wrong item until the next build_bits().
  void swap_slots(int32_t a, int32_t b) {
    std::swap(inventory[static_cast<size_t>(a)], inventory[static_cast<size_t>(b)]);
    std::swap(usable[static_cast<size_t>(a)], usable[static_cast<size_t>(b)]);
    std::swap(notrash[static_cast<size_t>(a)], notrash[static_cast<size_t>(b)]);
    std::swap(slotattack[static_cast<size_t>(a)], slotattack[static_cast<size_t>(b)]);
  }

  void refresh_info() { info = item_info_line(cursor, selected); }

  // Brings the slots that have the property forward: each slot without it
  // is swapped with the first later one that has it.
  template <class Property>
  bool bring_forward(Property has) {
    bool moved = false;
    // Slots with the property keep their order, those without may not. With A, empty, empty, B, C
    // the first pass swaps slots 1 and 3, then 2 and 4, giving A, B, C, empty, empty.
    for (int32_t i = 0; i < last; ++i) {
      if (has(i)) continue;
      for (int32_t j = i + 1; j <= last; ++j)
        if (has(j)) {
          swap_slots(i, j);
          moved = true;
          break;
        }
    }
    return moved;
  }

  // Used slots first, then, among them, the usable ones first.
  void autosort() {
    const bool packed = bring_forward([this](int32_t slot) { return used(slot); });
    // Only used slots are marked usable, so these swaps stay among the used slots and the packing
    // of the first pass holds.
    const bool sorted = bring_forward([this](int32_t slot) { return usable_at(slot); });
    play_menu_sound(gen[packed || sorted ? GEN_SOUND_ACCEPT : GEN_SOUND_CANCEL]);
    refresh_info();
  }

  void end_screen(int32_t value) {
    result = value;
    ending = true;
  }

  // The first active slot from the target on whose hero's HP is not 0; false
  // when there is none.
  bool first_living_target() {
    // target may still be -1 from an attack item that found nobody, so the search then starts at
    // 0. It wraps round and tries each active slot once.
    const int32_t start = target >= 0 && target < ACTIVE_SLOTS ? target : 0;
    for (int32_t n = 0; n < ACTIVE_SLOTS; ++n) {
      const int32_t s = (start + n) % ACTIVE_SLOTS;
      if (heroes[static_cast<size_t>(s)] > 0 && (*st)[static_cast<size_t>(s)][STAT_CUR][STAT_HP] != 0) {
        target = s;
        return true;
      }
    }
    return false;
  }

  void use_selected(int32_t slot) {
    const ItemRecord item = item_of(slot);
    // Teaching is tested first, so an item that both teaches and has an attack picks its target as
    // a teaching item.
    if (item[ITEM_TEACHES_SPELL] >= 1) {
      // Both are cleared because an earlier attack item may have left them set, which would block
      // up and down or let left and right switch the spread.
      spreadsetting = 0;
      spread = 0;
      if (!first_living_target()) {
        debuglogline("item_screen: nobody in the active party can learn");
        play_menu_sound(gen[GEN_SOUND_CANCEL]);
        return;
      }
      mode = 1;
      play_menu_sound(gen[GEN_SOUND_ACCEPT]);
    } else if (item[ITEM_USE] >= 1) {
      const int32_t attack = item[ITEM_USE] - 1;
      AttackRecord rec;
      read_attack_words(rec, attack);
      shownstat = attack_word(rec, ATKW_TARGET_STAT);
      spreadsetting = attack_word(rec, ATKW_TARGET_SETTING);
      // Starts before slot 0, so that the forward step can reach the first hero.
      target = -1;
      if (!next_valid_target(1, target, attack, *st, false)) {
        play_menu_sound(gen[GEN_SOUND_CANCEL]);
        return;
      }
      mode = 1;
      // With setting 2 the spread starts off and keys_target() can turn it on.
      spread = spreadsetting == 1 ? count_valid_targets(attack, *st) : 0;
      play_menu_sound(gen[GEN_SOUND_ACCEPT]);
    } else if (item[ITEM_USE] < 0) {
      // The item is taken here because the screen closes at once and no target step follows.
      if (item[ITEM_USE_MODE] == ITEM_USED_UP) use_one_from_slot(slot);
      play_menu_sound(gen[GEN_SOUND_ACCEPT]);
      loop.closesound = false;
      // A use of -5 returns 5. The negation is done in 64 bits because the lowest int32 has no
      // positive counterpart.
      end_screen(saturate32(-int64_t{item[ITEM_USE]}));
    }
  }

  void keys_browsing() {
    // The first press only drops a selection; with nothing selected it leaves with result 0.
    if (controls[CTL_MENU] > 1) {
      if (selected != NO_SELECTION) {
        selected = NO_SELECTION;
        play_menu_sound(gen[GEN_SOUND_CANCEL]);
      } else {
        end_screen(0);
        return;
      }
    }
    if (controls[CTL_USE] > 1) {
      if (cursor == POS_DONE) {
        end_screen(0);
        return;
      }
      if (cursor == POS_AUTOSORT) autosort();
      // An empty selected slot also passes this test, but makes no sound. A slot that cannot be
      // trashed falls through, and the selection stays.
      if (cursor == POS_TRASH && slot_ok(selected) && !notrash_at(selected)) {
        if (used(selected)) play_menu_sound(gen[GEN_SOUND_ACCEPT]);
        InventorySlot& s = inventory[static_cast<size_t>(selected)];
        s = InventorySlot{};
        // The tables are not rebuilt after a discard, so the bit is cleared by hand.
        usable[static_cast<size_t>(selected)] = 0;
        selected = NO_SELECTION;
        refresh_info();
        return;
      }
      // The target slot may be empty, which turns the swap into a plain move.
      if (slot_ok(selected) && cursor >= 0 && cursor != selected) {
        swap_slots(selected, cursor);
        selected = NO_SELECTION;
        refresh_info();
        play_menu_sound(gen[GEN_SOUND_ACCEPT]);
        return;
      }
      // A second press on the selected slot uses it. The selection is dropped first, so it is gone
      // even when the item cannot be used.
      if (cursor >= 0 && cursor == selected) {
        selected = NO_SELECTION;
        if (!used(cursor) || !usable_at(cursor)) return;
        use_selected(cursor);
        return;
      }
      if (selected == NO_SELECTION && cursor >= 0) {
        selected = cursor;
        play_menu_sound(gen[GEN_SOUND_ACCEPT]);
        return;
      }
    }
    // From the first slot row this reaches the buttons: 4 goes to 1, then to -2. Buttons
    // themselves are excluded, so the cursor never falls below -3.
    if (controls[CTL_UP] > 1 && cursor >= 0) {
      play_menu_sound(gen[GEN_SOUND_CURSOR]);
      cursor -= COLUMNS;
      refresh_info();
      if (cursor < top) top -= COLUMNS;
    }
    if (controls[CTL_DOWN] > 1 && cursor <= last - COLUMNS) {
      play_menu_sound(gen[GEN_SOUND_CURSOR]);
      cursor += COLUMNS;
      refresh_info();
      // With top at -3 the last visible position is 59, so moving to 60 scrolls one row and top
      // becomes 0.
      if (cursor > top + PAGE_POSITIONS - 1) top += COLUMNS;
    }
    if (controls[CTL_LEFT] > 1) {
      play_menu_sound(gen[GEN_SOUND_CURSOR]);
      // Left and right wrap within the row instead of moving to the next one.
      if (column_of(cursor) == 0) {
        cursor += 2;
      } else if (cursor >= POS_AUTOSORT) {
        cursor -= 1;
      }
      refresh_info();
    }
    if (controls[CTL_RIGHT] > 1) {
      play_menu_sound(gen[GEN_SOUND_CURSOR]);
      if (column_of(cursor) != 2) {
        if (cursor < last) cursor += 1;
      } else {
        cursor -= 2;
      }
      refresh_info();
    }
    if (keystate(SC_PAGEUP) > 1) {
      // Steps back by whole rows to keep the column and stops on a slot, never a button: 10
      // becomes -53, then 1.
      cursor -= PAGE_POSITIONS;
      while (cursor < 0) cursor += COLUMNS;
      while (cursor < top) top -= COLUMNS;
    }
    if (keystate(SC_PAGEDOWN) > 1) {
      // Overshoot is taken back by rows, keeping the column: with last at 98, 50 becomes 113 and
      // then 98.
      cursor += PAGE_POSITIONS;
      while (cursor > last) cursor -= COLUMNS;
      while (cursor >= top + PAGE_POSITIONS) top += COLUMNS;
    }
  }

  // Blocks until there is input, then copies the held page over drawpage to remove the message
  // box.
  void show_learned(int32_t spell1) {
    const std::string text =
        names[static_cast<size_t>(target)] + " " + learnedcaption + " " + attack_title(spell1 - 1);
    // Eight pixels a character plus a margin of 16, at most the screen width: 20 characters give
    // 176.
    const int32_t width = std::min(8 * static_cast<int32_t>(text.size()) + 16, 320);
    centerbox(160, 100, width, 24, 1, drawpage);
    printedged(text, std::max(centertextx(text, 160), 0), 95, ui_colour(13), drawpage);
    presentpage(drawpage);
    waitanyinput();
    pagecopyrows(loop.heldpage, drawpage, 0, 0, PAGE_HEIGHT - 1);
  }

  void keys_target() {
    if (controls[CTL_MENU] > 1) {
      play_menu_sound(gen[GEN_SOUND_CANCEL]);
      mode = 0;
      refresh_info();
      return;
    }
    // The cursor stays on the item throughout this mode, so it still names the stack being used.
    const int32_t attack = slotattack[static_cast<size_t>(cursor)];
    // Choosing a single hero has no meaning while the whole party is the target.
    if (spread == 0) {
      if (controls[CTL_UP] > 1) {
        next_valid_target(-1, target, attack, *st, false);
        play_menu_sound(gen[GEN_SOUND_CURSOR]);
      }
      if (controls[CTL_DOWN] > 1) {
        next_valid_target(1, target, attack, *st, false);
        play_menu_sound(gen[GEN_SOUND_CURSOR]);
      }
    }
    if (spreadsetting == 2 && (controls[CTL_LEFT] > 1 || controls[CTL_RIGHT] > 1)) {
      play_menu_sound(gen[GEN_SOUND_CURSOR]);
      spread = spread != 0 ? 0 : count_valid_targets(attack, *st);
    }
    if (controls[CTL_USE] > 1) {
      const ItemRecord item = item_of(cursor);
      int32_t learned = 0;
      if (item[ITEM_TEACHES_SPELL] >= 1) {
        learned = trylearn(target, item[ITEM_TEACHES_SPELL], 0);
        if (learned == 1) {
          play_menu_sound(gen[GEN_SOUND_SPELL_LEARNED]);
          show_learned(item[ITEM_TEACHES_SPELL]);
        } else {
          play_menu_sound(gen[GEN_SOUND_CANNOT]);
        }
      }
      bool affected = false;
      // Runs whether or not the spell was learned, so one press can both teach and act.
      if (item[ITEM_USE] >= 1) affected = use_attack_outside_battle(attack, target, -1, *st, spread);
      // One item is spent only if something happened, and just one even when it both taught and
      // acted.
      if (item[ITEM_USE_MODE] == ITEM_USED_UP && (learned == 1 || affected)) {
        // A nonzero return ends targeting and marks the slot unusable. Otherwise the mode stays,
        // so the next press can use the item again.
        if (use_one_from_slot(cursor) != 0) {
          usable[static_cast<size_t>(cursor)] = 0;
          mode = 0;
          refresh_info();
        }
      }
    }
  }

  bool keys() {
    if (mode == 0) {
      keys_browsing();
    } else {
      keys_target();
    }
    return !ending;
  }

  // The text colours of a position (foreground, background or -1).
  std::pair<int32_t, int32_t> colours_of(int32_t pos) const {
    // Later tests override earlier ones: a usable item that cannot be trashed gets 5, not 1. The
    // cursor replaces both colours, and a selected slot replaces them again with blinking ones.
    int32_t fg = 2, bg = -1;
    if (usable_at(pos)) fg = 1;
    if (notrash_at(pos)) fg = 5;
    if (pos == cursor) {
      fg = notrash_at(pos) ? 16 : usable_at(pos) ? 13 : 1;
      bg = 8;
    }
    if (pos >= 0 && pos == selected) {
      fg = pos == cursor ? 3 + loop.blink : 1;
      bg = 7 + loop.blink;
    }
    return {fg, bg};
  }

  void draw() {
    // Eight pixels for each full row of slots plus 20, capped at 180: last at 29 gives 100.
    edgeboxstyle(8, 5, 304, std::min(180, (last + 1) / COLUMNS * 8 + 20), 0, drawpage);
    for (int32_t pos = top; pos <= std::min(top + PAGE_POSITIONS - 1, last); ++pos) {
      const auto [fg, bg] = colours_of(pos);
      // Adding 3 turns positions -3 to -1 into button indexes 0 to 2.
      const std::string& text = pos < 0 ? buttons[static_cast<size_t>(pos + COLUMNS)]
                                        : inventory[static_cast<size_t>(pos)].caption;
      // With top at -3, position 4 is in column 1 and two rows down, so it is printed at 116, 28.
      print_in_colours(text, 20 + 96 * column_of(pos), 12 + 8 * ((pos - top) / COLUMNS), fg, bg, drawpage);
    }
    // Read again at each draw, so it follows the stack as it is used; refresh_info() brings the
    // description back when targeting ends.
    if (mode == 1) info = inventory[static_cast<size_t>(cursor)].caption;
    centerbox_dithered(160, 192, 312, 16, 4, drawpage);
    printedged(info, centertextx(info, 160), 187, ui_colour(13), drawpage);
    if (mode == 1) draw_target_box(84, target, spread != 0, shownstat, *st, loop, drawpage);
    OpenMenuState rows;
    // The row of buttons counts as row -1, ahead of slot row 0.
    rows.first = -1;
    rows.last = floor_div3(last);
    rows.top = floor_div3(top);
    rows.pt = floor_div3(cursor);
    // One less than the 21 rows shown, so top plus size is the last visible row.
    rows.size = 20;
    draw_list_scrollbar(rows, MenuRect{20, 12, 287, 168}, 0, drawpage);
  }

  void run() {
    last = std::clamp(inventory_last_slot(), 0, INVENTORY_LAST);
    buttons = {repeatpad(caption_text(35, "DONE", 10), " ", 11), repeatpad(caption_text(36, "AUTOSORT", 10), " ", 11),
               repeatpad(caption_text(37, "TRASH", 10), " ", 11)};
    learnedcaption = caption_text(124, "learned", 10);
    // Needs last, which sizes the tables, and must come before the loop, whose callbacks index
    // them.
    build_bits();
    refresh_info();
    party_screen_loop("item_screen", loop, [this] { return keys(); }, [this] { draw(); });
  }
};

// Accepts any cursor or selection value, since buttons and NO_SELECTION are negative and give
// false.
bool slot_holds_items(int32_t slot) {
  return slot >= 0 && slot <= INVENTORY_LAST && inventory[static_cast<size_t>(slot)].used != 0;
}

}  // namespace

std::string item_info_line(int32_t cursor, int32_t selected) {
  std::string info;
  // Cannot hold together with the slot test below, because TRASH is negative. Other buttons and
  // empty slots leave the line empty.
  if (slot_holds_items(selected) && cursor == POS_TRASH) {
    info = caption_text(41, "Discard", 10) + " " + inventory[static_cast<size_t>(selected)].caption;
    if (ItemScreen::item_of(selected)[ITEM_USE_MODE] == ITEM_CANNOT_TRASH)
      info = caption_text(42, "Cannot", 10) + " " + info + "!";
  }
  if (slot_holds_items(cursor))
    info = getwordtext(ItemScreen::item_of(cursor), ITEM_DESCRIPTION, DESCRIPTION_MAX, 0);
  return info;
}

int32_t item_screen(PartyStats& st) {
  ItemScreen screen;
  screen.st = &st;
  screen.run();
  // Runs after every way of leaving, as stacks may have been moved, discarded or used up.
  update_item_tags();
  return screen.result;
}
