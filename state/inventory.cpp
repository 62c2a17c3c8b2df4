/*
 * Keeps the item stacks and the tag bits, and derives the hero and item tags from the party, the
 * stacks and the worn equipment. Adding and taking go through two helpers that work on whichever
 * table they are given, so InventoryTrial rehearses on a copy by the same rules as the real
 * change. Changing stacks does not touch the tags: update_item_tags has to run afterwards, and
 * load_hero_and_item_tags must have filled in the tag numbers before that. Arguments named itemid1
 * are the id plus 1, while the slots store the plain id.
 */
#include "state/inventory.h"

#include <algorithm>
#include <cstring>

#include "engine/debuglog.h"
#include "engine/records.h"
#include "engine/util.h"
#include "gamedata/heroes.h"
#include "gamedata/names.h"

InventoryTable inventory;
std::array<int32_t, TAG_WORDS> tags{};
std::array<std::array<int32_t, 4>, HEROTAG_HEROES> herotags{};
std::array<std::array<int32_t, 4>, ITEMTAG_ITEMS> itemtags{};

namespace {

// The slots play may use, never past the table.
int32_t last_usable_slot() { return std::clamp(inventory_last_slot(), -1, INVENTORY_LAST); }

// The used test matters because a freed slot keeps its old item id; without it an emptied stack
// would still match.
bool holds(const InventorySlot& slot, int32_t itemid) { return slot.used != 0 && slot.item == itemid; }

// Tag numbers 2..2047 are flags; 1 or less means "no tag".
bool tag_number_ok(int32_t tag) { return tag > 1 && tag < TAG_COUNT; }

void set_item_tag(int32_t itemid, int32_t kind) {
  if (itemid < 0 || itemid >= ITEMTAG_ITEMS) return;
  set_tag(itemtags[itemid][kind], 1);
}

}  // namespace

namespace {

// The caption of a used slot from its item's name.
std::string caption_with_name(std::string name, int32_t count) {
  // Padding or cutting the name to a fixed width keeps the count in the same columns. Two
  // characters are enough for it, as add_items lets a stack grow to 99 at most.
  name.resize(ITEM_NAME_MAX, ' ');
  const std::string counttext = numtext(count);
  return name + '\x01' + counttext.substr(counttext.size() - 2);
}

}  // namespace

std::string inventory_caption(const InventorySlot& slot) {
  if (slot.used == 0) return std::string(INVENTORY_CAPTION_LEN, ' ');
  return caption_with_name(item_title(slot.item), slot.count);
}

void refresh_inventory_caption(int32_t slot) {
  if (slot < 0 || slot > INVENTORY_LAST) {
    debuglogline("refresh_inventory_caption: invalid slot " + std::to_string(slot));
    return;
  }
  inventory[slot].caption = inventory_caption(inventory[slot]);
}

void refresh_inventory_captions() {
  // Every name is read in one pass over the item lump.
  int32_t lastitem = -1;
  for (const InventorySlot& slot : inventory) {
    if (slot.used != 0) lastitem = std::max(lastitem, slot.item);
  }
  const std::vector<std::string> titles = item_titles(lastitem);
  for (InventorySlot& slot : inventory) {
    if (slot.used == 0) {
      slot.caption.assign(INVENTORY_CAPTION_LEN, ' ');
    } else {
      const bool named = slot.item >= 0 && static_cast<size_t>(slot.item) < titles.size();
      slot.caption = caption_with_name(named ? titles[static_cast<size_t>(slot.item)] : "", slot.count);
    }
  }
}

void empty_inventory(InventoryTable& inv) {
  for (InventorySlot& slot : inv) {
    slot.used = 0;
    slot.item = 0;
    slot.count = 0;
    slot.caption.assign(INVENTORY_CAPTION_LEN, ' ');
  }
}

bool inventory_item_ok(int32_t itemid, std::string_view where) {
  if (itemid >= 0 && itemid <= gen[GEN_LAST_ITEM]) return true;
  debuglogline(std::string(where) + ": invalid item " + std::to_string(itemid) + " (the game's items are 0 to " +
               std::to_string(gen[GEN_LAST_ITEM]) + ")");
  return false;
}

namespace {

// Adding and taking on a table: the party's own keeps its captions up.
int32_t add_items(InventoryTable& inv, int32_t itemid, int32_t count) {
  // Told by address, not by content. On a trial copy a refresh would rebuild a caption of the
  // party's table, which has not changed.
  const bool captions = &inv == &inventory;
  const int32_t last = last_usable_slot();
  // Adding 150 where one stack holds 95 puts 4 there, 99 in the first free slot and 47 in the
  // next, and returns 0; what is returned is the part that found no room.
  int32_t left = count;
  // First top up the stacks already held, then start new stacks in free slots.
  for (int32_t slot = 0; slot <= last && left > 0; ++slot) {
    InventorySlot& s = inv[slot];
    if (!holds(s, itemid)) continue;
    const int32_t added = std::min(ITEM_STACK_MAX - s.count, left);
    // A stack already above 99 gives a negative number here, and adding that would shrink it.
    if (added <= 0) continue;
    s.count += added;
    left -= added;
    if (captions) refresh_inventory_caption(slot);
  }
  for (int32_t slot = 0; slot <= last && left > 0; ++slot) {
    InventorySlot& s = inv[slot];
    if (s.used != 0) continue;
    s.used = -1;
    s.item = itemid;
    s.count = std::min(left, ITEM_STACK_MAX);
    left -= s.count;
    if (captions) refresh_inventory_caption(slot);
  }
  return left;
}

// Works from the lowest slot up: taking 5 from stacks of 3 and 4 frees the first, leaves 2 in the
// second and brings count to 0. A freed slot keeps its item and count, so used alone tells that it
// is free.
void take_items(InventoryTable& inv, int32_t itemid, int32_t& count) {
  const bool captions = &inv == &inventory;
  const int32_t last = last_usable_slot();
  for (int32_t slot = 0; slot <= last && count > 0; ++slot) {
    InventorySlot& s = inv[slot];
    if (!holds(s, itemid)) continue;
    if (count < s.count) {
      s.count -= count;
      count = 0;
    } else {
      count -= s.count;
      s.used = 0;
    }
    if (captions) refresh_inventory_caption(slot);
  }
}

}  // namespace

void add_inventory_items(int32_t itemid1, int32_t count) {
  if (count <= 0 || !inventory_item_ok(itemid1 - 1, "add_inventory_items")) return;
  add_items(inventory, itemid1 - 1, count);
}

void take_inventory_items(int32_t itemid1, int32_t& count) { take_items(inventory, itemid1 - 1, count); }

InventoryTrial& InventoryTrial::add(int32_t itemid1, int32_t count) {
  const int32_t itemid = itemid1 - 1;
  // A leftover above 0 means that something found no room. No later step sets fits back to true,
  // and the table keeps what did go in for the steps that follow.
  if (count > 0 && itemid >= 0 && itemid <= gen[GEN_LAST_ITEM] && add_items(table, itemid, count) > 0) fits = false;
  return *this;
}

InventoryTrial& InventoryTrial::take(int32_t itemid1, int32_t count) {
  take_items(table, itemid1 - 1, count);
  return *this;
}

InventoryTrial& InventoryTrial::take_one_from_slot(int32_t slot) {
  if (slot < 0 || slot > INVENTORY_LAST) return *this;
  InventorySlot& s = table[static_cast<size_t>(slot)];
  if (s.used != 0 && --s.count <= 0) s.used = 0;
  return *this;
}

int32_t count_inventory_item(int32_t itemid1) {
  int64_t total = 0;
  const int32_t last = last_usable_slot();
  for (int32_t slot = 0; slot <= last; ++slot) {
    if (holds(inventory[slot], itemid1 - 1)) total += inventory[slot].count;
  }
  return saturate32(total);
}

int32_t use_one_from_slot(int32_t slot) {
  if (slot < 0 || slot > INVENTORY_LAST) {
    debuglogline("use_one_from_slot: invalid slot " + std::to_string(slot));
    return 0;
  }
  InventorySlot& s = inventory[slot];
  s.count -= 1;
  const bool emptied = s.count <= 0;
  if (emptied) s.used = 0;
  // Has to follow the change of used, since a freed slot's caption is blanks.
  refresh_inventory_caption(slot);
  return emptied ? -1 : 0;
}

int32_t tag_condition_true(int32_t condition, int32_t defaultvalue) {
  if (condition == 0) return defaultvalue;
  if (condition == 1) return 0;
  if (condition == -1) return -1;
  // Widened first, because the lowest 32-bit number has no positive counterpart in 32 bits.
  const int64_t tag = condition < 0 ? -static_cast<int64_t>(condition) : condition;
  if (tag >= TAG_COUNT) return defaultvalue;
  const bool on = readbit(tags, 0, static_cast<int32_t>(tag)) != 0;
  // True when the wanted state equals the actual one: condition -5 with tag 5 off compares false
  // with false and gives -1.
  return (condition > 0) == on ? -1 : 0;
}

void set_tag(int32_t tag, int32_t value) {
  if (!tag_number_ok(tag)) return;
  setbit(tags, 0, tag, value != 0 ? 1 : 0);
}

int32_t tag_is_on(int32_t tag) {
  if (tag < 0 || tag >= TAG_COUNT) return 0;
  return readbit(tags, 0, tag);
}

void update_hero_tags(const PartyStats& st) {
  const int32_t leader = party_slot_of_rank(0);
  // With no hero in the active slots this is -1, which no h equals, so no leader tag is set.
  const int32_t leaderhero = leader >= 0 ? heroes[leader] - 1 : -1;
  const int32_t lasthero = std::min(gen[GEN_LAST_HERO], HEROTAG_HEROES - 1);
  for (int32_t h = 0; h <= lasthero; ++h) {
    for (int32_t kind = 0; kind < 4; ++kind) set_tag(herotags[h][kind], 0);
    // There is no stop at the first match: a hero standing in several slots gets the tags that any
    // of those slots earns.
    for (int32_t slot = 0; slot < PARTY_SLOTS; ++slot) {
      if (heroes[slot] != h + 1) continue;
      set_tag(herotags[h][HEROTAG_HAVE], 1);
      if (st[slot][STAT_CUR][STAT_HP] != 0) set_tag(herotags[h][HEROTAG_ALIVE], 1);
      if (h == leaderhero) set_tag(herotags[h][HEROTAG_LEADER], 1);
      if (slot < ACTIVE_SLOTS) set_tag(herotags[h][HEROTAG_ACTIVE], 1);
    }
  }
}

void update_item_tags() {
  // Most of the item ids have no tags: a run of them is passed over with one
  // comparison against a run of zeros.
  constexpr size_t RUN = 64;
  static const std::array<std::array<int32_t, 4>, RUN> notags{};
  // 32001 items make 500 full runs and a last one of a single item, hence the count taken with
  // min.
  for (size_t first = 0; first < itemtags.size(); first += RUN) {
    const size_t count = std::min(RUN, itemtags.size() - first);
    if (std::memcmp(&itemtags[first], notags.data(), count * sizeof notags[0]) == 0) continue;
    for (size_t item = first; item < first + count; ++item)
      for (int32_t tag : itemtags[item]) set_tag(tag, 0);
  }
  // Setting starts after all the clearing is done, so a tag shared by two items stays on when just
  // one of them is held.
  const int32_t last = last_usable_slot();
  for (int32_t slot = 0; slot <= last; ++slot) {
    if (inventory[slot].used == 0) continue;
    set_item_tag(inventory[slot].item, ITEMTAG_HAVE);
    set_item_tag(inventory[slot].item, ITEMTAG_IN_INVENTORY);
  }
  // Worn equipment counts whether or not a hero is still in the slot.
  for (int32_t slot = 0; slot < PARTY_SLOTS; ++slot) {
    for (int32_t e = 0; e < EQUIP_SLOTS; ++e) {
      const int32_t itemid = eqstuff[slot][e] - 1;
      if (itemid < 0) continue;
      set_item_tag(itemid, ITEMTAG_HAVE);
      set_item_tag(itemid, ITEMTAG_EQUIPPED);
      if (slot < ACTIVE_SLOTS) set_item_tag(itemid, ITEMTAG_EQUIPPED_ACTIVE);
    }
  }
}

void load_hero_and_item_tags() {
  for (auto& four : herotags) four.fill(0);
  for (auto& four : itemtags) four.fill(0);
  const int32_t lasthero = std::min(gen[GEN_LAST_HERO], HEROTAG_HEROES - 1);
  for (int32_t h = 0; h <= lasthero; ++h) {
    HeroDef hero;
    read_hero_def(hero, h);
    herotags[h] = hero.tags;
  }
  // The last id is capped to what itemtags can hold. A lump with fewer records fills fewer rows,
  // and the rest keep the zeros set above, which mean no tag.
  const std::vector<int32_t> items = read_item_lump_words(std::min(gen[GEN_LAST_ITEM], ITEMTAG_ITEMS - 1));
  for (size_t i = 0; i < items.size() / ITEM_RECORD_WORDS; ++i) {
    for (int32_t k = 0; k < 4; ++k) itemtags[i][k] = items[i * ITEM_RECORD_WORDS + ITEM_TAGS + k];
  }
}
