/*
 * Lets the player change what an active hero wears, moving items between the hero's equipment
 * slots and the inventory. equip_screen checks the slot, then hands one EquipScreen to
 * party_screen_loop, which gets a key handler and a draw function. The key handler switches
 * between choosing a slot and choosing an item for it, and both sides work on the shared eqstuff
 * and inventory through the unequip and equip helpers. The candidate lists hold inventory
 * positions, so build_lists has to run again after a change of hero or equipment. Previews are
 * computed on demand and only read by draw.
 */
#include "menus/equipscreen.h"

#include <algorithm>
#include <string>
#include <vector>

#include "engine/boxes.h"
#include "engine/debuglog.h"
#include "engine/draw.h"
#include "engine/fonts.h"
#include "engine/input.h"
#include "engine/util.h"
#include "gamedata/gen.h"
#include "gamedata/items.h"
#include "gamedata/names.h"
#include "menus/menulayout.h"
#include "menus/menustack.h"
#include "menus/screenloop.h"
#include "menus/statusscreen.h"
#include "state/inventory.h"
#include "state/loopstate.h"

namespace {

// The two command entries follow the equipment slots in the same cursor range, so slotcursor must
// be tested against EQUIP_SLOTS before it indexes candidates, eqstuff or slotnames.
constexpr int32_t ENTRY_REMOVE = EQUIP_SLOTS;      // "-REMOVE-": everything off
constexpr int32_t ENTRY_EXIT = EQUIP_SLOTS + 1;    // "-EXIT-"
constexpr int32_t ITEM_ROWS = 18;
constexpr int32_t WORN_CAPTION_WIDTH = 8;
constexpr int32_t CANDIDATE_CAPTION_WIDTH = 11;
// The stat-name entry that labels each statistic 0..11.
constexpr std::array<int32_t, STAT_COUNT> STAT_LABELS = {0, 1, 2, 3, 5, 6, 29, 30, 8, 7, 31, 4};

// Callers treat a result of 0 or less as no cap.
int32_t cap_of(int32_t stat) { return gen[static_cast<size_t>(GEN_STAT_CAP_FIRST + stat)]; }

// Takes an item id + 1. For 0 the record stays all zeros, so an empty slot compares as an item
// without bonuses.
ItemRecord item_record(int32_t itemid1) {
  ItemRecord item{};
  if (itemid1 > 0) loaditemdata(item, itemid1 - 1);
  return item;
}

// Bit h of an item's words 66..69: hero h may wear it.
bool hero_may_wear(const ItemRecord& item, int32_t heroid) {
  // Four words of 16 bits cover heroes 0..63. Hero 21, for example, is bit 5 of the second word
  // (21 / 16 = 1, 21 % 16 = 5).
  if (heroid < 0 || heroid >= 64) return false;
  return (item[static_cast<size_t>(ITEM_EQUIPPABLE_BITS + heroid / 16)] >> (heroid % 16) & 1) != 0;
}

struct EquipScreen {
  int32_t slot = 0;
  // Borrowed from the caller; must be set before run(), since build_lists reads it at once.
  PartyStats* st = nullptr;
  int32_t mode = 0;  // 0 choosing an equipment slot, 1 choosing an item for it
  int32_t slotcursor = 0;
  int32_t itemcursor = 0;
  int32_t itemtop = 0;
  int32_t defaultweapon = 0;  // item id + 1
  // One list per equipment slot. The values are positions in the inventory, not item ids, and go
  // stale as soon as its slots change.
  std::array<std::vector<int32_t>, EQUIP_SLOTS> candidates;  // inventory slots
  StatPreview preview{};
  std::array<std::string, ENTRY_EXIT + 1> entries;
  std::string defaultcaption, nothingcaption;
  std::array<std::string, EQUIP_SLOTS> slotnames;
  StatNames statnames;
  bool ending = false;
  PartyScreenLoop loop;

  // Valid only while slotcursor is on an equipment slot; the command entries have no list.
  const std::vector<int32_t>& list() const { return candidates[static_cast<size_t>(slotcursor)]; }
  int32_t count() const { return static_cast<int32_t>(list().size()); }
  int32_t worn(int32_t e) const { return eqstuff[static_cast<size_t>(slot)][static_cast<size_t>(e)]; }

  // Recomputes what depends on the hero in slot or on the inventory: the default weapon, the worn
  // captions and the candidates.
  void build_lists() {
    defaultweapon = (*st)[static_cast<size_t>(slot)][STAT_CUR][STAT_DEFAULT_WEAPON];
    for (int32_t e = 0; e < EQUIP_SLOTS; ++e) {
      const int32_t w = worn(e);
      entries[static_cast<size_t>(e)] = w > 0 ? repeatpad(item_title(w - 1), " ", WORN_CAPTION_WIDTH)
                                              : std::string(WORN_CAPTION_WIDTH, ' ');
    }
    const std::string defaultname = defaultweapon > 0 ? item_title(defaultweapon - 1) : "";
    const bool blank = defaultname.find_first_not_of(' ') == std::string::npos;
    // A default weapon whose name is empty or only blanks is shown as "Nothing", like having none.
    defaultcaption = repeatpad(blank ? caption_text(110, "Nothing", 10) : defaultname, " ", CANDIDATE_CAPTION_WIDTH);
    for (auto& c : candidates) c.clear();
    const int32_t heroid = heroes[static_cast<size_t>(slot)] - 1;
    // An inventory without items may give -1, which leaves the loop below with nothing to do.
    const int32_t last = std::clamp(inventory_last_slot(), -1, INVENTORY_LAST);
    for (int32_t s = 0; s <= last; ++s) {
      const InventorySlot& held = inventory[static_cast<size_t>(s)];
      if (held.used == 0) continue;
      const ItemRecord item = item_record(held.item + 1);
      // The equip word counts from 1: 1 goes to candidates[0], the weapon, and a value outside
      // 1..EQUIP_SLOTS is not listed.
      const int32_t fits = item[ITEM_EQUIP_SLOT];
      if (fits >= 1 && fits <= EQUIP_SLOTS && hero_may_wear(item, heroid))
        candidates[static_cast<size_t>(fits - 1)].push_back(s);
    }
    if (mode == 1) itemcursor = std::min(itemcursor, count());
  }

  // The item (id + 1) under the item cursor: a candidate's, or on the entry
  // after them the default weapon for the weapon slot and nothing otherwise.
  int32_t candidate_item() const {
    // With three candidates, cursors 0..2 name inventory items and cursor 3 is the extra entry.
    if (itemcursor < count()) return inventory[static_cast<size_t>(list()[static_cast<size_t>(itemcursor)])].item + 1;
    return slotcursor == 0 ? defaultweapon : 0;
  }

  void update_preview() { preview = equip_preview(slot, slotcursor, candidate_item()); }

  // What comes off must fit in the inventory: otherwise the refusal sound
  // plays and nothing is taken off.
  static bool refused(const InventoryTrial& trial) {
    if (!trial.fits) play_menu_sound(gen[GEN_SOUND_CANNOT]);
    return !trial.fits;
  }

  void keys_slots() {
    if (controls[CTL_MENU] > 1) {
      ending = true;
      return;
    }
    if (controls[CTL_LEFT] > 1 || controls[CTL_RIGHT] > 1) {
      // The lists belong to the hero shown, so they are rebuilt after the step. The preview needs
      // no update, as it is all zeros while a slot is being chosen.
      if (controls[CTL_LEFT] > 1) slot = step_active_hero(slot, -1);
      if (controls[CTL_RIGHT] > 1) slot = step_active_hero(slot, 1);
      build_lists();
      play_menu_sound(gen[GEN_SOUND_CURSOR]);
    }
    if (controls[CTL_UP] > 1) {
      slotcursor = wrap_step(slotcursor, 0, ENTRY_EXIT, -1);
      play_menu_sound(gen[GEN_SOUND_CURSOR]);
    }
    if (controls[CTL_DOWN] > 1) {
      slotcursor = wrap_step(slotcursor, 0, ENTRY_EXIT, 1);
      play_menu_sound(gen[GEN_SOUND_CURSOR]);
    }
    if (controls[CTL_USE] <= 1) return;
    if (slotcursor < EQUIP_SLOTS) {
      // A slot with no candidates still opens when something is worn there, so that it can be
      // taken off.
      if (count() > 0 || worn(slotcursor) > 0) {
        mode = 1;
        itemcursor = 0;
        itemtop = 0;
        update_preview();
        play_menu_sound(gen[GEN_SOUND_ACCEPT]);
      }
      update_item_tags();
    } else if (slotcursor == ENTRY_REMOVE) {
      // One trial collects what all the slots give back, so stripping is all or nothing: room for
      // just some of the items refuses the whole request.
      InventoryTrial trial;
      for (int32_t e = 0; e < EQUIP_SLOTS; ++e) trial.add(unequip_gives_back(slot, e, defaultweapon), 1);
      if (!refused(trial)) {
        play_menu_sound(gen[GEN_SOUND_CANCEL]);
        for (int32_t e = 0; e < EQUIP_SLOTS; ++e) unequip_slot(slot, e, defaultweapon, *st, 1);
      }
      build_lists();
      update_item_tags();
    } else {
      ending = true;
    }
  }

  void keys_items() {
    if (controls[CTL_MENU] > 1) {
      mode = 0;
      // draw adds the preview to the statistics in both modes, so it must be zeroed on leaving the
      // item list.
      preview.fill(0);
      play_menu_sound(gen[GEN_SOUND_CANCEL]);
      return;
    }
    if (controls[CTL_UP] > 1) {
      itemcursor = std::max(itemcursor - 1, 0);
      if (itemcursor < itemtop) itemtop -= 1;
      update_preview();
      play_menu_sound(gen[GEN_SOUND_CURSOR]);
    }
    if (controls[CTL_DOWN] > 1) {
      // The limit is count(), not count() - 1, because the entry after the candidates can be
      // chosen too.
      itemcursor = std::min(itemcursor + 1, count());
      // The cursor moves one row at a time, so scrolling by one is enough. With 18 rows and
      // itemtop 0, reaching row 18 makes itemtop 1 and shows rows 1..18.
      if (itemcursor > itemtop + ITEM_ROWS - 1) itemtop += 1;
      update_preview();
      play_menu_sound(gen[GEN_SOUND_CURSOR]);
    }
    if (controls[CTL_USE] <= 1) return;
    // Worked out before anything is taken off, because it depends on what the slot holds now.
    const int32_t back = unequip_gives_back(slot, slotcursor, defaultweapon);
    if (itemcursor >= count()) {
      // A refusal returns early and leaves the mode alone, so the player stays in the item list.
      if (refused(InventoryTrial().add(back, 1))) return;
      unequip_slot(slot, slotcursor, defaultweapon, *st, 1);
      play_menu_sound(gen[GEN_SOUND_CANCEL]);
    } else {
      // The item is taken before anything moves: unequipping puts the worn
      // item back into the inventory, which may reorder its slots.
      const int32_t item1 = candidate_item();
      const bool takes = equip_takes_from_inventory(item1, slotcursor, defaultweapon);
      // With room for the worn item as things stand, it comes off first and the new one goes on
      // after. The final argument of unequip_slot is 0 where another item follows, and 1 where the
      // slot is simply cleared.
      if (InventoryTrial().add(back, 1).fits) {
        unequip_slot(slot, slotcursor, defaultweapon, *st, 0);
        equip_item_in_slot(item1, slot, slotcursor, defaultweapon, *st);
      } else {
        // A full inventory has room for what comes off only once the item
        // put on has left it.
        if (refused(InventoryTrial().take(item1, takes ? 1 : 0).add(back, 1))) return;
        int32_t one = takes ? 1 : 0;
        take_inventory_items(item1, one);
        unequip_slot(slot, slotcursor, defaultweapon, *st, 0);
        // The item has already left the inventory here, so it is only put on, not equipped through
        // equip_item_in_slot as above.
        wear_item_in_slot(item1, slot, slotcursor, *st);
      }
      play_menu_sound(gen[GEN_SOUND_ACCEPT]);
    }
    preview.fill(0);
    mode = 0;
    // Must come after the exchange: the old lists may point at inventory slots that now hold
    // something else.
    build_lists();
  }

  bool keys() {
    if (mode == 0) {
      keys_slots();
    } else {
      keys_items();
    }
    return !ending;
  }

  void draw() {
    centerbox_dithered(160, 100, 304, 184, 1, drawpage);
    centerbox(84, 18, 140, 16, 4, drawpage);
    centerbox(84, 100, 140, 130, 4, drawpage);
    centerbox(236, 75, 80, 78, 4, drawpage);
    const std::string& name = names[static_cast<size_t>(slot)];
    // Characters are 8 pixels wide, so 4 per character centres the name on x = 84; a name of six
    // starts at 60.
    printedged(name, 84 - 4 * static_cast<int32_t>(name.size()), 12, ui_colour(13), drawpage);
    for (int32_t i = 0; i < STAT_COUNT; ++i) {
      const int32_t change = preview[static_cast<size_t>(i)];
      const EquipStatText text =
          equip_stat_text(slot, i, change, statnames[static_cast<size_t>(STAT_LABELS[static_cast<size_t>(i)])], *st);
      const int32_t y = 42 + 10 * i;
      printedged(text.label, 20, y, ui_colour(1), drawpage);
      // A loss is colour 2, a gain blinks between 3 and 4, and no change is 1.
      const int32_t colour = change < 0 ? 2 : change > 0 ? 3 + loop.blink : 1;
      // Right-aligned to end at x = 148: a value of four characters starts at 116.
      printedged(text.value, 148 - 8 * static_cast<int32_t>(text.value.size()), y, ui_colour(colour), drawpage);
    }
    if (mode == 0) {
      for (int32_t e = 0; e <= ENTRY_EXIT; ++e) {
        const bool equipment = e < EQUIP_SLOTS;
        // Means no candidates, even if something is worn. Only when nothing is worn either does
        // the row get background 18; under the cursor it gets fixed colours instead of blinking
        // ones.
        const bool empty = equipment && candidates[static_cast<size_t>(e)].empty();
        int32_t fg = 1, bg = 7;
        if (empty && worn(e) == 0) bg = 18;
        if (e == slotcursor) {
          fg = 3 + loop.blink;
          bg = 7 + loop.blink;
          if (empty) fg = 3, bg = 8;
        }
        print_in_colours(entries[static_cast<size_t>(e)], 204, 45 + 9 * e, fg, bg, drawpage);
      }
      if (slotcursor < EQUIP_SLOTS) {
        const std::string& slotname = slotnames[static_cast<size_t>(slotcursor)];
        const int32_t length = static_cast<int32_t>(slotname.size());
        // The box grows with the name: "Weapon", six characters, gives a width of 64.
        centerbox(236, 22, 8 * length + 16, 16, 4, drawpage);
        printedged(slotname, 236 - 4 * length, 16, ui_colour(13), drawpage);
      }
    } else {
      centerbox(236, 100, 96, 152, 4, drawpage);
      // The bound includes count(), the row after the last candidate, which shows the default
      // weapon or "Nothing".
      for (int32_t row = itemtop; row <= std::min(itemtop + ITEM_ROWS - 1, count()); ++row) {
        const std::string& caption =
            row < count() ? inventory[static_cast<size_t>(list()[static_cast<size_t>(row)])].caption
                          : (slotcursor == 0 ? defaultcaption : nothingcaption);
        const bool cursor = row == itemcursor;
        const int32_t y = 28 + 8 * (row - itemtop);
        print_in_colours(caption, 192, y, cursor ? 3 + loop.blink : 1, cursor ? 8 : -1, drawpage);
      }
    }
  }

  // The order matters: the armour slot names are copied from statnames, which must be loaded
  // first, and the lists must exist before the loop first handles keys or draws.
  void run() {
    load_stat_names(statnames);
    entries[ENTRY_REMOVE] = repeatpad(caption_text(39, "-REMOVE-", 8), " ", WORN_CAPTION_WIDTH);
    entries[ENTRY_EXIT] = repeatpad(caption_text(40, "-EXIT-", 8), " ", WORN_CAPTION_WIDTH);
    nothingcaption = repeatpad(caption_text(110, "Nothing", 10), " ", CANDIDATE_CAPTION_WIDTH);
    slotnames[0] = caption_text(38, "Weapon", 10);
    for (int32_t e = 1; e < EQUIP_SLOTS; ++e)
      slotnames[static_cast<size_t>(e)] = statnames[static_cast<size_t>(STAT_NAME_ARMOUR + e - 1)];
    build_lists();
    party_screen_loop("equip_screen", loop, [this] { return keys(); }, [this] { draw(); });
  }
};

}  // namespace

// Subtracts the worn item's bonuses from the candidate's. Bonuses of 12 against 5 give +7, or +5
// under a cap of 5; losses are never cut. An invalid slot gives all zeros.
StatPreview equip_preview(int32_t slot, int32_t equipslot, int32_t candidate1) {
  StatPreview change{};
  if (!party_slot_ok(slot) || equipslot < 0 || equipslot >= EQUIP_SLOTS) return change;
  const ItemRecord candidate = item_record(candidate1);
  const ItemRecord current = item_record(eqstuff[static_cast<size_t>(slot)][static_cast<size_t>(equipslot)]);
  for (int32_t i = 0; i < STAT_COUNT; ++i) {
    const size_t word = static_cast<size_t>(ITEM_STAT_BONUS + i);
    // Subtracting in 64 bits keeps extreme bonuses from overflowing before the result is
    // saturated.
    int32_t value = saturate32(int64_t{candidate[word]} - current[word]);
    if (cap_of(i) > 0) value = std::min(value, cap_of(i));
    change[static_cast<size_t>(i)] = value;
  }
  return change;
}

EquipStatText equip_stat_text(int32_t slot, int32_t stat, int32_t preview, const std::string& name,
                              const PartyStats& st) {
  EquipStatText text;
  if (!party_slot_ok(slot) || stat < 0 || stat >= STAT_COUNT) return text;
  text.label = name;
  if (preview > 0) text.label += "+" + std::to_string(preview);
  // to_string already writes the minus sign, so only gains need one added.
  if (preview < 0) text.label += std::to_string(preview);
  int32_t value = saturate32(int64_t{st[static_cast<size_t>(slot)][STAT_MAX][static_cast<size_t>(stat)]} + preview);
  // Only the value is cut: a maximum of 95 with a preview of 10 and a cap of 99 shows 99, while
  // the label still says +10.
  if (cap_of(stat) >= 1) value = std::min(value, cap_of(stat));
  text.value = numtext(value);
  return text;
}

void equip_screen(int32_t slot, PartyStats& st) {
  // heroes holds hero id + 1, so 0 or less is an empty slot. The range test comes first to keep
  // the index valid.
  if (slot < 0 || slot >= ACTIVE_SLOTS || heroes[static_cast<size_t>(slot)] <= 0) {
    debuglogline("equip_screen: no hero in active slot " + std::to_string(slot));
    return;
  }
  EquipScreen screen;
  screen.slot = slot;
  screen.st = &st;
  screen.run();
}
