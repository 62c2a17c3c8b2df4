/*
 * Packs NPC positions and inventories into a flat buffer of words and unpacks them again. Each
 * routine starts at the caller's cursor and moves it past its block, so blocks must be unpacked in
 * the order and with the counts they were packed with. Buffer access goes through put and get,
 * which drop writes outside the buffer and read 0 there, so a short buffer loses data without
 * stopping the work.
 */
#include "gamedata/savepack.h"

#include <algorithm>

#include "engine/util.h"

namespace {

void put(std::span<int32_t> buffer, int64_t at, int64_t value) {
  if (at >= 0 && at < static_cast<int64_t>(buffer.size())) buffer[static_cast<size_t>(at)] = as_word(value);
}

int32_t get(std::span<const int32_t> buffer, int64_t at) {
  return at >= 0 && at < static_cast<int64_t>(buffer.size()) ? buffer[static_cast<size_t>(at)] : 0;
}

// Limits the loop to spots that exist; a negative count gives 0.
int32_t spot_count(size_t available, int32_t count) {
  return static_cast<int32_t>(std::clamp<int64_t>(count, 0, static_cast<int64_t>(available)));
}

// The slot range of the 16-bit form within the array and 0..599.
void slot_range(size_t arraysize, int32_t& first, int32_t& last) {
  // A last of -1 means up to the end: an array of 100 slots gives 99. An empty array makes last
  // -1, so the callers' loops do not run.
  const int32_t top = std::min<int32_t>(static_cast<int32_t>(arraysize) - 1, INVENTORY_LAST);
  if (last == -1 || last > top) last = top;
  first = std::max(first, 0);
}

}  // namespace

void pack_npc_spots(std::span<const NpcSpot> npcl, int32_t& cursor, std::span<int32_t> buffer, int32_t count,
                    int32_t xorigin, int32_t yorigin) {
  const int32_t n = spot_count(npcl.size(), count);
  for (int32_t i = 0; i < n; ++i) {
    const NpcSpot& s = npcl[static_cast<size_t>(i)];
    const int64_t values[NPC_SPOT_PLANES] = {static_cast<int64_t>(s.x) - xorigin, static_cast<int64_t>(s.y) - yorigin,
                                             s.id, s.dir, s.frame, s.xgo, s.ygo};
    for (int32_t plane = 0; plane < NPC_SPOT_PLANES; ++plane) {
      // Fields are stored in planes: all x values, then all y values, and so on. With cursor 10
      // and count 300, the y of spot 2 lands at 10 + 300 + 2 = 312. The stride is count, not n, so
      // the layout holds even when npcl is shorter.
      put(buffer, static_cast<int64_t>(cursor) + static_cast<int64_t>(plane) * count + i, values[plane]);
    }
  }
  cursor += NPC_SPOT_PLANES * std::max(count, 0);
}

TALEMILL_NO_COVERAGE void unpack_npc_spots(std::span<NpcSpot> npcl, int32_t& cursor, std::span<const int32_t> buffer, int32_t count,
                      int32_t xorigin, int32_t yorigin) {
  const int32_t n = spot_count(npcl.size(), count);
  for (int32_t i = 0; i < n; ++i) {
    auto plane = [&](int32_t p) { return get(buffer, static_cast<int64_t>(cursor) + static_cast<int64_t>(p) * count + i); };
    NpcSpot& s = npcl[static_cast<size_t>(i)];
    // Packing took the origin away, so the same origin must be added back here.
    s.x = plane(0) + xorigin;
    s.y = plane(1) + yorigin;
    s.id = plane(2);
    s.dir = plane(3);
    s.frame = plane(4);
    s.xgo = plane(5);
    s.ygo = plane(6);
  }
  cursor += NPC_SPOT_PLANES * std::max(count, 0);
}

void pack_inventory_8bit(std::span<InventorySlot> inv, int32_t& cursor, std::span<int32_t> buffer) {
  const int32_t slots = std::min<int32_t>(INV8_SLOTS, static_cast<int32_t>(inv.size()));
  put(buffer, cursor, INV8_FORM_MARKER);
  for (int32_t i = 0; i < slots; ++i) {
    InventorySlot& slot = inv[static_cast<size_t>(i)];
    // The count sits above the low byte and the item number plus one within it, so that 0 can mean
    // empty. Item 4 with count 3 gives 3 * 256 + 5 = 773. The low byte has room for items 0 to
    // 254.
    const int64_t word = slot.used != 0 ? (static_cast<int64_t>(slot.count) << 8) | ((slot.item + 1) & 255) : 0;
    put(buffer, static_cast<int64_t>(cursor) + INV8_SLOT_WORDS_AT + i, word);
  }
  for (int32_t i = 0; i < slots; ++i) {
    InventorySlot& slot = inv[static_cast<size_t>(i)];
    // This changes the caller's inventory too: an unused slot gets a blank caption, which is why
    // inv is not const.
    if (slot.used == 0) slot.caption.assign(INVENTORY_CAPTION_LEN, ' ');
    const int64_t at = static_cast<int64_t>(cursor) + INV8_CAPTIONS_AT + static_cast<int64_t>(i) * INV8_CAPTION_WORDS;
    for (int32_t c = 0; c < INV8_CAPTION_WORDS; ++c) {
      const int32_t code = c < static_cast<int32_t>(slot.caption.size()) ? static_cast<unsigned char>(slot.caption[c]) : 0;
      put(buffer, at + c, code);
    }
  }
  cursor += INV8_BLOCK_WORDS;
}

void unpack_inventory_8bit(std::span<InventorySlot> inv, int32_t& cursor, std::span<const int32_t> buffer) {
  const int32_t slots = std::min<int32_t>(INV8_SLOTS, static_cast<int32_t>(inv.size()));
  for (int32_t i = 0; i < slots; ++i) {
    const int32_t word = get(buffer, static_cast<int64_t>(cursor) + INV8_SLOT_WORDS_AT + i);
    InventorySlot& slot = inv[static_cast<size_t>(i)];
    slot.count = word >> 8;
    // Undoes the packing: 773 gives count 3 and item 4, and a low byte of 0 gives item -1, an
    // unused slot.
    slot.item = (word & 255) - 1;
    slot.used = slot.item >= 0 ? -1 : 0;
  }
  // Steps over the whole block, captions included; those are not read, and the slots' own captions
  // stay as they were.
  cursor += INV8_BLOCK_WORDS;
}

void pack_inventory_16bit(std::span<const InventorySlot> inv, int32_t& cursor, std::span<int32_t> buffer,
                          int32_t first, int32_t last) {
  slot_range(inv.size(), first, last);
  for (int32_t i = first; i <= last; ++i) {
    const InventorySlot& slot = inv[static_cast<size_t>(i)];
    // An unused slot is written as item -1 and count 0, whatever values it still holds.
    put(buffer, cursor, slot.used != 0 ? slot.item : -1);
    put(buffer, static_cast<int64_t>(cursor) + 1, slot.used != 0 ? slot.count : 0);
    // The cursor moves by two words per slot in the limited range, so unpacking needs the same
    // range and array size to stay in step.
    cursor += 2;
  }
}

void unpack_inventory_16bit(std::span<InventorySlot> inv, int32_t& cursor, std::span<const int32_t> buffer,
                            int32_t first, int32_t last) {
  slot_range(inv.size(), first, last);
  for (int32_t i = first; i <= last; ++i) {
    InventorySlot& slot = inv[static_cast<size_t>(i)];
    slot.item = get(buffer, cursor);
    const int32_t count = get(buffer, static_cast<int64_t>(cursor) + 1);
    // The count decides whether a slot is in use, not the item number; a negative count is stored
    // as 0.
    slot.used = count > 0 ? -1 : 0;
    slot.count = std::max(count, 0);
    cursor += 2;
  }
}
