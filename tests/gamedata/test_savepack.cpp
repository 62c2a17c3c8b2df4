/*
 * Packs NPC spots and inventory slots into flat word buffers, unpacks them and checks both the
 * layout and the cursor. The cursor is passed by reference and moves past the block, so it must be
 * set back before reading what was just written. The eight-bit inventory form is a fixed-size
 * block with captions; the sixteen-bit form uses two words a slot over a chosen range.
 */
#include <gtest/gtest.h>

#include <vector>

#include "gamedata/savepack.h"

namespace {

TEST(SavePack, NpcPlanesRoundTripWithOrigins) {
  std::vector<NpcSpot> spots(300);
  spots[0] = {45, 60, 3, -4, 7, 2, 1, {9, 9, 9}};
  spots[299] = {-100, 32767 + 10, 0, 0, 1, 3, 0, {}};
  std::vector<int32_t> buffer(2200, 0);
  int32_t cursor = 50;
  pack_npc_spots(spots, cursor, buffer, 300, 5, 10);
  // Seven planes of 300 words follow the start at 50. Field f of spot i sits at 50 + 300f + i, so
  // the y of spot 299 is at 50 + 599.
  EXPECT_EQ(cursor, 2150);
  EXPECT_EQ(buffer[50], 40);             // x - x origin
  EXPECT_EQ(buffer[50 + 300], 50);       // y - y origin
  EXPECT_EQ(buffer[50 + 600], 7);        // definition id + 1
  EXPECT_EQ(buffer[50 + 900], 2);        // direction
  EXPECT_EQ(buffer[50 + 1200], 1);       // walk frame
  EXPECT_EQ(buffer[50 + 1500], 3);       // x step remainder
  EXPECT_EQ(buffer[50 + 1800], -4);      // y step remainder
  EXPECT_EQ(buffer[50 + 599], 32767);    // stored as a 16-bit word
  std::vector<NpcSpot> back(300);
  cursor = 50;
  unpack_npc_spots(back, cursor, buffer, 300, 5, 10);
  EXPECT_EQ(cursor, 2150);
  EXPECT_EQ(back[0].x, 45);
  EXPECT_EQ(back[0].ygo, -4);
  EXPECT_EQ(back[0].extra[0], 0);  // the further words are not saved
  EXPECT_EQ(back[299].x, -100);

  // A block that runs past the buffer writes and reads only what fits.
  std::vector<int32_t> small(10, 0);
  cursor = 0;
  pack_npc_spots(spots, cursor, small, 300, 0, 0);
  cursor = 0;
  unpack_npc_spots(back, cursor, small, 300, 0, 0);
  // Ten words hold only the start of the x plane. The y of spot 0 was 60 before this call, so 0
  // shows that a value beyond the buffer reads as zero.
  EXPECT_EQ(back[0].x, 45);
  EXPECT_EQ(back[0].y, 0);
}

TEST(SavePack, EightBitInventory) {
  std::vector<InventorySlot> inv(600);
  inv[0] = {-1, 4, 3, "Potion  \x01 3"};
  inv[1] = {0, 9, 5, "stale"};
  inv[197] = {-1, 254, 99, "x"};
  // Slots 0 to 197 fill words 3 to 200 of the block, so this one has no place; word 201 must keep
  // its 77.
  inv[198] = {-1, 1, 1, "past the form"};
  std::vector<int32_t> buffer(INV8_BLOCK_WORDS + 4, 77);
  int32_t cursor = 2;
  pack_inventory_8bit(inv, cursor, buffer);
  EXPECT_EQ(cursor, 2 + INV8_BLOCK_WORDS);
  EXPECT_EQ(buffer[2], 1);                 // form marker
  EXPECT_EQ(buffer[3], 77);                // words 1, 2 skipped
  // Item + 1 in the low byte, count in the high byte: item 4, count 3. A low byte of 0 marks an
  // empty slot, so 254 is the highest item that fits.
  EXPECT_EQ(buffer[5], 0x0305);
  EXPECT_EQ(buffer[6], 0);
  EXPECT_EQ(buffer[5 + 197], as_word((99 << 8) | 255));
  EXPECT_EQ(buffer[2 + 201], 77);          // skipped
  EXPECT_EQ(buffer[2 + 239], 'P');
  EXPECT_EQ(buffer[2 + 239 + 11], 0);      // twelve words, 0 past the caption
  EXPECT_EQ(buffer[2 + 239 + 12], ' ');    // an empty slot's caption is blanked first
  // Packing changes the inventory it is given, not just the buffer.
  EXPECT_EQ(inv[1].caption, std::string(11, ' '));

  struct Case { int32_t word, item, count, used; };
  // An empty slot still reports its count, as 0x0300 shows, and the high byte is signed, so 0xFF
  // reads as -1.
  const Case cases[] = {{0x0305, 4, 3, -1}, {0x0300, -1, 3, 0}, {0, -1, 0, 0}, {as_word(0xFF05), 4, -1, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    buffer[5] = c.word;
    std::vector<InventorySlot> back(600);
    cursor = 2;
    unpack_inventory_8bit(back, cursor, buffer);
    EXPECT_EQ(cursor, 2 + INV8_BLOCK_WORDS);
    EXPECT_EQ(back[0].item, c.item);
    EXPECT_EQ(back[0].count, c.count);
    EXPECT_EQ(back[0].used, c.used);
    EXPECT_EQ(back[0].caption, std::string(11, ' '));  // captions are not taken from the save
  }
}

TEST(SavePack, SixteenBitInventory) {
  std::vector<InventorySlot> inv(600);
  inv[0] = {-1, 7, 12, ""};
  inv[1] = {0, 7, 12, ""};
  inv[599] = {-1, 300, 99, ""};
  std::vector<int32_t> buffer(1300, 0);
  int32_t cursor = 0;
  pack_inventory_16bit(inv, cursor, buffer, 0, 1);
  EXPECT_EQ(cursor, 4);
  EXPECT_EQ((std::vector<int32_t>(buffer.begin(), buffer.begin() + 4)), (std::vector<int32_t>{7, 12, -1, 0}));
  cursor = 100;
  pack_inventory_16bit(inv, cursor, buffer, 500, 9999);  // never past slot 599
  // The range is cut to slots 500 to 599, 100 slots of two words. Slot 599 therefore starts at
  // offset 99 * 2 = 198.
  EXPECT_EQ(cursor, 100 + 200);
  EXPECT_EQ(buffer[100 + 198], 300);

  std::vector<InventorySlot> back(600);
  buffer[0] = 7;
  buffer[1] = 0;
  buffer[2] = -1;
  buffer[3] = 0;
  buffer[4] = 3;
  buffer[5] = -2;
  cursor = 0;
  // A slot counts as used only with a positive count: item 7 with count 0 stays unused, and the
  // count of -2 becomes 0.
  unpack_inventory_16bit(back, cursor, buffer, 0, 2);
  EXPECT_EQ(back[0].used, 0);
  EXPECT_EQ(back[0].item, 7);
  EXPECT_EQ(back[1].used, 0);
  EXPECT_EQ(back[2].used, 0);
  EXPECT_EQ(back[2].count, 0);
  cursor = 100;
  // A last slot of -1 means up to the end, here slot 599.
  unpack_inventory_16bit(back, cursor, buffer, 500, -1);
  EXPECT_EQ(back[599].used, -1);
  EXPECT_EQ(back[599].count, 99);
}

}  // namespace
