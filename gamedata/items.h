// Item definitions (the .itm lump) and the shape of one inventory slot, which
// the save-buffer packers move and the inventory operations own.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

constexpr int32_t ITEM_RECORD_WORDS = 100;   // 200 bytes a record
constexpr int32_t ITEM_NAME_MAX = 8;

// Item record words the data layer and the party code rely on.
constexpr int32_t ITEM_NAME_LEN = 0;          // length, then 8 character words
constexpr int32_t ITEM_DESCRIPTION = 9;
constexpr int32_t ITEM_VALUE = 46;            // what the item is worth
constexpr int32_t ITEM_WEAPON_ATTACK = 48;    // attack id + 1
constexpr int32_t ITEM_EQUIP_SLOT = 49;       // 1 = weapon
constexpr int32_t ITEM_TEACHES_SPELL = 50;    // attack id + 1
constexpr int32_t ITEM_USE = 51;              // > 0 attack + 1, < 0 text box
constexpr int32_t ITEM_WEAPON_PICTURE = 52;
constexpr int32_t ITEM_WEAPON_PALETTE = 53;
constexpr int32_t ITEM_STAT_BONUS = 54;       // 54..65, one per statistic
constexpr int32_t ITEM_EQUIPPABLE_BITS = 66;  // 66..69
constexpr int32_t ITEM_HERO_BITS = 70;        // 70..74, ORed into the wearer's bits
constexpr int32_t ITEM_USE_MODE = 73;         // 1 used up, 2 cannot be dropped or sold
constexpr int32_t ITEM_TAGS = 74;             // 74..77

using ItemRecord = std::array<int32_t, ITEM_RECORD_WORDS>;

// Record i of lumpprefix + ".itm" into rec (cleared first); an item number
// outside 0..gen(82) logs and leaves rec all zero.
void loaditemdata(ItemRecord& rec, int32_t i);
void write_item_words(const ItemRecord& rec, int32_t i);
// The words of items 0..lastitem in one read of the lump, as many whole
// records as the lump holds (100 words each).
std::vector<int32_t> read_item_lump_words(int32_t lastitem);

// One slot of the party's inventory.
constexpr int32_t INVENTORY_SLOTS = 600;      // slots 0..599
constexpr int32_t INVENTORY_LAST = INVENTORY_SLOTS - 1;
constexpr int32_t INVENTORY_CAPTION_LEN = 11;

struct InventorySlot {
  int32_t used = 0;       // -1 the slot holds items, 0 free
  int32_t item = 0;       // item id (0-based)
  int32_t count = 0;      // 1..99 while used
  std::string caption = std::string(INVENTORY_CAPTION_LEN, ' ');
  bool operator==(const InventorySlot&) const = default;
};

using InventoryTable = std::array<InventorySlot, INVENTORY_SLOTS>;
