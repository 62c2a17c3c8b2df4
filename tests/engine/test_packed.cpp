// Sprites packed in integer arrays: grabs from page bytes and drawing.
#include <gtest/gtest.h>

#include <vector>

#include "engine/packed.h"
#include "engine/video.h"
#include "tests/harness/drawtest.h"

namespace {

using Packed = DrawTest;

TEST_F(Packed, NibblesRunDownEachColumnThroughThePalette) {
  // A 2 by 2 sprite: column 0 is nibbles 1, 2; column 1 is 3, 0.
  const std::vector<int32_t> sprite = {2, 2, 0x1230};
  // The palette starts at byte 16: colour n is byte 16 + n (element 8 + n / 2).
  std::vector<int32_t> palette(16, 0);
  palette[8] = 0x6050;   // bytes 16, 17: colours 0 and 1
  palette[9] = 0x8070;   // bytes 18, 19: colours 2 and 3
  page_at(1)->pixels.fill(9);
  drawpacked4(sprite, 0, palette, 16, 10, 10, 1, 1);
  drawpacked4(sprite, 0, palette, 16, 20, 10, 1, 0);
  drawpacked4mirrored(sprite, 0, palette, 16, 30, 10, 1, 1);
  drawpacked4scaled(sprite, 0, palette, 16, 40, 10, 1, 2, 0);
  PagePicture expected;
  expected.fill(9);
  for (int base : {10, 20}) {
    expected.set(base, 10, 0x60);
    expected.set(base, 11, 0x70);
    expected.set(base + 1, 10, 0x80);
  }
  expected.set(21, 11, 0x50);  // nibble 0 drawn opaque: palette byte 16
  expected.set(31, 10, 0x60);
  expected.set(31, 11, 0x70);
  expected.set(30, 10, 0x80);
  expected.rect(40, 10, 2, 2, 0x60);
  expected.rect(40, 12, 2, 2, 0x70);
  expected.rect(42, 10, 2, 2, 0x80);
  expected.rect(42, 12, 2, 2, 0x50);
  EXPECT_TRUE(matches(1, expected, "packed"));
  EXPECT_EQ(currentpage, 1);
}

TEST_F(Packed, NeverReadsPastItsArrays) {
  page_at(1)->pixels.fill(9);
  // Claims 8 by 8 but holds one element of pixels: the rest is colour 0.
  const std::vector<int32_t> sprite = {8, 8, 0x1111};
  const std::vector<int32_t> palette = {0x0201};  // colours 0 and 1; the rest read 0
  drawpacked4(sprite, 0, palette, 0, 0, 0, 1, 0);
  EXPECT_TRUE(logged("drawpacked4: sprite of 8x8 reaches past the end of its array"));
  EXPECT_EQ(px(1, 0, 3), 2);
  EXPECT_EQ(px(1, 0, 4), 1);
  EXPECT_EQ(px(1, 7, 7), 1);
  drawpacked4(sprite, 2, palette, 0, 0, 0, 1, 0);
  EXPECT_TRUE(logged("drawpacked4: no sprite at element 2 of 3"));
  const std::vector<int32_t> negative = {-3, 5};
  drawpacked4(negative, 0, palette, 0, 0, 0, 1, 0);
  EXPECT_TRUE(logged("drawpacked4: bad sprite size -3x5"));
  drawpacked4(sprite, 0, palette, -1000, 0, 0, 1, 0);  // palette bytes before the array read 0
}

TEST_F(Packed, GrabCopiesPageBytesTwoAnElement) {
  for (int i = 0; i < 200; ++i) page(2)[5 * 320 + 7 + i] = static_cast<uint8_t>(i);
  std::vector<int32_t> array(2 + 100 + 1, -1);
  grabpacked8(array, 0, 7, 5, 20, 20, 2);
  EXPECT_EQ(array[0], 20);
  EXPECT_EQ(array[1], 20);
  EXPECT_EQ(array[2], 0x0001);
  EXPECT_EQ(array[101], (198 << 8) | 199);
  EXPECT_EQ(array[102], -1);  // 200 bytes fill exactly 100 elements
  EXPECT_EQ(currentpage, 2);

  // The reverse copy puts the same bytes back elsewhere.
  putpacked8(array, 0, 0, 100, 1);
  for (int i : {0, 1, 199}) EXPECT_EQ(page(1)[100 * 320 + i], i);

  // A grab that does not fit its array, or runs off the page, stays inside both.
  std::vector<int32_t> small(5, 0);
  grabpacked8(small, 0, 300, 199, 20, 20, 2);
  EXPECT_TRUE(logged("grabpacked8: picture of 20x20 does not fit its array"));
  grabpacked8(small, 4, 0, 0, 2, 2, 2);
  EXPECT_TRUE(logged("grabpacked8: no room at element 4 of 5"));
}

TEST_F(Packed, GrabOfPageRectangleAndBlockConversion) {
  plotpixel(1, 1, 0x2B, 1);  // low 4 bits: 11
  plotpixel(2, 1, 0x05, 1);
  std::vector<int32_t> array(4, 0);
  grabpacked4(array, 0, 1, 1, 2, 2, 1);
  EXPECT_EQ(array, (std::vector<int32_t>{2, 2, 0xB050, 0}));

  // A bare block (bytes swapped in each word) into the w, h form.
  std::vector<int32_t> block = {0x50B0, 0, 0};
  packedblocktosprite(block, 0, 2, 2);
  EXPECT_EQ(block, (std::vector<int32_t>{2, 2, 0xB050}));
  packedblocktosprite(block, 0, 10, 10);
  EXPECT_TRUE(logged("packedblocktosprite: block of 10x10 does not fit its array"));
}

}  // namespace
