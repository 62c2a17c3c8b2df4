// The game's 8 by 8 font of 256 characters in its two forms, plain and edged,
// built from one font data array, and the drawing of text in them.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "engine/sprites.h"

// Font data: character c in elements 4c .. 4c + 3, element 4c + k holding
// column byte 2k (low byte) and 2k + 1 (high byte); bit r of a column byte is
// row r, bit 0 the top row.
constexpr int FONT_DATA_WORDS = 1024;
// The UI colour of the outline of edged text.
constexpr int UI_TEXT_EDGE = 14;

struct GlyphInfo {
  int32_t offset = 0;  // where the glyph's w * h bytes start in the plane
  int8_t xoff = 0;
  int8_t yoff = 0;
  uint8_t w = 0;
  uint8_t h = 0;
};

// A frame holding the glyphs of all 256 characters one after another, with
// its records. Shared by reference between fonts (frame.refcount).
struct FontPlane {
  SpriteFrame frame;
  std::array<GlyphInfo, 256> glyphs{};
};

struct GameFont {
  FontPlane* planes[2] = {nullptr, nullptr};  // 0 edge or shadow (drawn first), 1 glyphs
  std::array<int32_t, 256> widths{};
  int32_t h = 0;
  int32_t offx = 0;
  int32_t offy = 0;
  int32_t cols = 0;  // colours used: 1 plain, one more per added plane
};

extern GameFont plainfont;
extern GameFont edgefont;
// The colours of plain text (background 0 = transparent).
extern int32_t textfg;
extern int32_t textbg;

void installgamefont(std::span<const int32_t> fontdata);
// The built-in font, installed when nothing else is (also done on first use).
void installbuiltinfont();
void copybuiltinfont(std::span<int32_t> array);
void createplainfont(GameFont& font, std::span<const int32_t> fontdata);
void createedgefont(GameFont* newfont, const GameFont* source);
void createshadowfont(GameFont* newfont, const GameFont* source, int32_t dx, int32_t dy);
// Builds a font from the pictures "testfont/<code>.bmp" of the current folder,
// taking the fallback's glyph for each missing picture.
void font_loadbmps(GameFont& font, const GameFont* fallback);
void fontfree(GameFont& font);

void settextcolors(int32_t foreground, int32_t background);
void printtext(std::string_view text, int32_t x, int32_t y, int32_t page);
// Glyphs in colour, outline in UI colour 14; also sets the text colours to (colour, 0).
void printedged(std::string_view text, int32_t x, int32_t y, int32_t colour, int32_t page);
// colours[0] background (0 = not drawn), then one entry per font colour.
void drawtext(std::string_view text, int32_t x, int32_t y, const GameFont& font, std::span<const uint8_t> colours,
              int32_t page);
int32_t centertextx(std::string_view text, int32_t centre);
