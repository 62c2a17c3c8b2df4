// Moving the NPC instances and the inventory between their arrays and a save
// buffer of 16-bit words. Each packer reads or writes at the cursor and leaves
// it behind its block, so a saved game lays its blocks one after another.
// Words outside the buffer are never touched: a write there is dropped and a
// read gives 0.
#pragma once

#include <cstdint>
#include <span>

#include "gamedata/items.h"
#include "gamedata/maprecords.h"

constexpr int32_t NPC_SPOT_PLANES = 7;
constexpr int32_t INV8_SLOTS = 198;          // the 8-bit form keeps slots 0..197
constexpr int32_t INV8_BLOCK_WORDS = 2639;
constexpr int32_t INV8_FORM_MARKER = 1;
constexpr int32_t INV8_SLOT_WORDS_AT = 3;    // words 3..200
constexpr int32_t INV8_CAPTIONS_AT = 239;    // twelve words a slot
constexpr int32_t INV8_CAPTION_WORDS = 12;

void pack_npc_spots(std::span<const NpcSpot> npcl, int32_t& cursor, std::span<int32_t> buffer, int32_t count,
                    int32_t xorigin, int32_t yorigin);
void unpack_npc_spots(std::span<NpcSpot> npcl, int32_t& cursor, std::span<const int32_t> buffer, int32_t count,
                      int32_t xorigin, int32_t yorigin);

// Empty slots' captions become eleven blanks before the captions are written.
void pack_inventory_8bit(std::span<InventorySlot> inv, int32_t& cursor, std::span<int32_t> buffer);
void unpack_inventory_8bit(std::span<InventorySlot> inv, int32_t& cursor, std::span<const int32_t> buffer);
// Slots first..last (last -1: the last slot of the array; never past 599).
void pack_inventory_16bit(std::span<const InventorySlot> inv, int32_t& cursor, std::span<int32_t> buffer,
                          int32_t first, int32_t last);
void unpack_inventory_16bit(std::span<InventorySlot> inv, int32_t& cursor, std::span<const int32_t> buffer,
                            int32_t first, int32_t last);

// The 16-bit value of a word stored in the buffer.
inline int32_t as_word(int64_t value) { return static_cast<int16_t>(static_cast<uint16_t>(value & 0xFFFF)); }
