// The built-in font, the plain and edged fonts, and text drawing.
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <vector>

#include <filesystem>

#include "engine/bmp.h"
#include "engine/fonts.h"
#include "engine/video.h"
#include "tests/harness/drawtest.h"

namespace {

using Fonts = DrawTest;

// Checks glyph data and text drawing, mostly against pages computed from the same font words.
// builtin copies the built-in font and fontbit reads single pixels from it, so a test can redraw a
// string itself and compare it with what printtext, printedged or drawtext produced. The installed
// font, the text colours and uicolors are shared state, so they have to be set before the drawing
// call that uses them.
std::array<int32_t, FONT_DATA_WORDS> builtin() {
  std::array<int32_t, FONT_DATA_WORDS> data{};
  copybuiltinfont(data);
  return data;
}

// Pixel (x, y) of character c in font data.
bool fontbit(const std::array<int32_t, FONT_DATA_WORDS>& data, int c, int x, int y) {
  // Each character has four words of two columns: the low byte is the even column, the next byte
  // the odd one, and bit y is row y from the top. Column 5 is the second byte of word 2.
  const int32_t word = data[static_cast<size_t>(4 * c + x / 2)];
  return (((x % 2 ? word >> 8 : word) & 0xFF) >> y) & 1;
}

TEST(BuiltinFont, EveryPrintableCharacterHasItsOwnGlyph) {
  const auto data = builtin();
  std::set<std::vector<int32_t>> seen;
  for (int c = 0; c < 33; ++c)
    for (int k = 0; k < 4; ++k) EXPECT_EQ(data[static_cast<size_t>(4 * c + k)], 0) << "character " << c;
  for (int c = 33; c < 127; ++c) {
    std::vector<int32_t> glyph(data.begin() + 4 * c, data.begin() + 4 * c + 4);
    EXPECT_NE(glyph, std::vector<int32_t>(4, 0)) << "character " << c;
    EXPECT_TRUE(seen.insert(glyph).second) << "character " << c << " repeats another";
    // Column 0 stays clear, so neighbouring characters never touch.
    for (int y = 0; y < 8; ++y) EXPECT_FALSE(fontbit(data, c, 0, y)) << "character " << c;
  }
}

TEST_F(Fonts, PlainTextWithAndWithoutBackground) {
  installbuiltinfont();
  const auto data = builtin();
  fillbox(0, 0, 320, 20, 9, 1);
  // Background 0 leaves the page's 9 showing between the strokes; background 5 fills the rest of
  // each 8 by 8 cell.
  settextcolors(7, 0);
  printtext("Hi", 0, 0, 1);
  settextcolors(7, 5);
  printtext("Hi", 0, 10, 1);

  PagePicture expected;
  expected.rect(0, 0, 320, 20, 9);
  for (int i = 0; i < 2; ++i) {
    const int c = static_cast<unsigned char>("Hi"[i]);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        const bool on = fontbit(data, c, x, y);
        if (on) expected.set(8 * i + x, y, 7);
        expected.set(8 * i + x, 10 + y, on ? 7 : 5);
      }
  }
  EXPECT_TRUE(matches(1, expected, "printtext"));
}

TEST_F(Fonts, EdgedTextOutlinesEveryGlyphBeforeAnyGlyph) {
  installbuiltinfont();
  const auto data = builtin();
  uicolors[14] = 3;
  printedged("AB", 10, 10, 12, 1);
  EXPECT_EQ(textfg, 12);
  EXPECT_EQ(textbg, 0);

  // Reference: outline pixels are the 4-neighbours of glyph pixels, drawn
  // first for both characters, then the glyphs, all moved by (1, 1).
  PagePicture expected;
  // An outline pixel can fall on a glyph pixel beside it, so the glyph pass has to come second to
  // win.
  for (int pass = 0; pass < 2; ++pass)
    for (int i = 0; i < 2; ++i) {
      const int c = 'A' + i;
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
          if (!fontbit(data, c, x, y)) continue;
          const int gx = 11 + 8 * i + x, gy = 11 + y;
          if (pass == 0) {
            expected.set(gx - 1, gy, 3);
            expected.set(gx + 1, gy, 3);
            expected.set(gx, gy - 1, 3);
            expected.set(gx, gy + 1, 3);
          } else {
            expected.set(gx, gy, 12);
          }
        }
    }
  EXPECT_TRUE(matches(1, expected, "printedged"));
  EXPECT_EQ(edgefont.offx, 1);
  EXPECT_EQ(edgefont.offy, 1);
  EXPECT_EQ(edgefont.h, 10);
  EXPECT_EQ(edgefont.cols, 2);
}

TEST_F(Fonts, GameFontDataReplacesTheBuiltInOne) {
  std::vector<int32_t> data(FONT_DATA_WORDS, 0);
  // Character 'x': a full block, given as 16-bit words with the high bit set.
  for (int k = 0; k < 4; ++k) data[static_cast<size_t>(4 * 'x' + k)] = static_cast<int16_t>(0xFFFF);
  installgamefont(data);
  settextcolors(4, 0);
  // The first character covers columns 312 to 319; the second starts at 320 and must vanish, not
  // wrap to the next row as plotpixel does.
  printtext("xx", 312, 0, 1);  // the second character is clipped away
  PagePicture expected;
  expected.rect(312, 0, 8, 8, 4);
  EXPECT_TRUE(matches(1, expected, "gamefont"));

  // A short font array reads as blank past its end.
  installgamefont(std::span<const int32_t>(data.data(), 10));
  // Ten words cover characters 0 and 1 and half of 2, while 'x' starts at word 4 * 120 = 480, so
  // it draws as blank.
  EXPECT_TRUE(logged("createplainfont: font data has 10 of 1024 elements"));
  page_at(1)->pixels.fill(0);
  printtext("x", 0, 0, 1);
  EXPECT_TRUE(matches(1, PagePicture{}, "shortfont"));
  installbuiltinfont();
}

TEST_F(Fonts, EdgeAndShadowFontErrorsAndSharing) {
  createedgefont(nullptr, nullptr);
  EXPECT_TRUE(logged("createedgefont wasn't passed a font!"));
  GameFont blank, made;
  createedgefont(&made, &blank);
  EXPECT_TRUE(logged("createedgefont was passed a blank font!"));
  createshadowfont(&made, &blank, 1, 1);
  EXPECT_TRUE(logged("createshadowfont was passed a blank font!"));

  GameFont plain, shadow;
  createplainfont(plain, builtin());
  createshadowfont(&shadow, &plain, 1, 1);
  ASSERT_NE(shadow.planes[0], nullptr);
  // The shadow font shares the plain font's glyph plane by reference count; its own shadow plane
  // has the glyphs moved by the 1, 1 passed in.
  EXPECT_EQ(shadow.planes[1], plain.planes[1]);
  EXPECT_EQ(plain.planes[1]->frame.refcount, 2);
  EXPECT_EQ(shadow.planes[0]->glyphs['A'].xoff, 1);
  uicolors[14] = 0;
  const uint8_t colours[3] = {0, 7, 2};
  drawtext(".", 0, 0, shadow, colours, 1);
  // The shadow of the full stop's lower-right pixel lies one step right and down.
  EXPECT_EQ(px(1, 3, 6), 7);
  EXPECT_EQ(px(1, 4, 7), 2);
  fontfree(plain);
  EXPECT_EQ(shadow.planes[1]->frame.refcount, 1);
  // An edged font made from itself keeps its glyphs.
  createedgefont(&shadow, &shadow);
  EXPECT_NE(shadow.planes[1], nullptr);
  fontfree(shadow);
}

TEST_F(Fonts, FontFromPicturesFallsBackGlyphByGlyph) {
  std::filesystem::create_directories("testfont");
  // "A" becomes a 3 by 2 picture with its top-right and bottom-left pixels set.
  const std::vector<uint8_t> picture = {0, 0, 9, 4, 0, 0};
  // The file name is the character code: 65 is 'A'. The picture's colours 9 and 4 both come out as
  // 7, since a nonzero pixel only marks the glyph's shape.
  ASSERT_TRUE(writebmp("testfont/65.bmp", 3, 2, picture, masterpal));
  GameFont fallback, font;
  createplainfont(fallback, builtin());
  font_loadbmps(font, &fallback);
  ASSERT_NE(font.planes[1], nullptr);
  EXPECT_EQ(font.widths['A'], 3);
  EXPECT_EQ(font.widths['B'], 8);
  EXPECT_EQ(font.h, 6);
  const uint8_t colours[2] = {0, 7};
  drawtext("AB", 0, 0, font, colours, 1);
  PagePicture expected;
  expected.set(2, 0, 7);
  expected.set(0, 1, 7);
  const auto data = builtin();
  // 'B' comes from the fallback and starts at x 3, right after the 3-pixel 'A'.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      if (fontbit(data, 'B', x, y)) expected.set(3 + x, y, 7);
  EXPECT_TRUE(matches(1, expected, "bmpfont"));

  GameFont lonely;
  std::filesystem::remove("testfont/65.bmp");
  font_loadbmps(lonely, nullptr);
  EXPECT_TRUE(logged("font_loadbmps: fallback font not provided"));
  std::filesystem::remove_all("testfont");
  fontfree(font);
  fontfree(lonely);
  fontfree(fallback);
}

TEST(CenterText, Table) {
  struct Case {
    int length, centre, expected;
  };
  // Characters are 8 wide, so the start is centre - 4 * length: 160 - 16 = 144. A start below 0
  // becomes 0, but the text must also end by 319, and that limit wins: ten characters at 300 give
  // 319 - 80 = 239, and sixty give 319 - 480 = -161.
  const Case cases[] = {{10, 300, 239}, {60, 160, -161}, {4, 160, 144}, {0, 5, 5}, {2, 3, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    EXPECT_EQ(centertextx(std::string(static_cast<size_t>(c.length), 'a'), c.centre), c.expected);
  }
}

}  // namespace
