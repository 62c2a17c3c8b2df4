// The elementary drawing operations on a 320 by 200 page: pixels, filled,
// dithered and outlined rectangles, lines, flood fill, sprite frames through an
// optional colour table, the cutting of a page into tiles, and page files
// (whole pages stored as four planes). Everything but single pixels keeps to
// the one process-wide clip rectangle, and nothing writes outside a page.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "engine/sprites.h"

// Inclusive edges; 0, 0, 319, 199 after start-up.
struct ClipRect {
  int32_t left = 0, top = 0, right = 319, bottom = 199;
};

// Sets the clip rectangle, clamped to the page (left past right or top past
// bottom leaves nothing to draw in).
void setclip(int32_t x1 = 0, int32_t y1 = 0, int32_t x2 = 319, int32_t y2 = 199);
ClipRect getclip();

// x beyond 319 continues on the following rows; outside the page is ignored.
void plotpixel(int32_t x, int32_t y, int32_t colour, int32_t page);
// Same wrapping; outside the page logs and gives 0.
int32_t readpixel(int32_t x, int32_t y, int32_t page);
void fillbox(int32_t x, int32_t y, int32_t w, int32_t h, int32_t colour, int32_t page);
// Every other pixel, the pattern anchored on the bottom row.
void ditherbox(int32_t x, int32_t y, int32_t w, int32_t h, int32_t colour, int32_t page);
void drawbox(int32_t x, int32_t y, int32_t w, int32_t h, int32_t colour, int32_t page);
void drawline(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t colour, int32_t page);
// Fills the 4-connected area of the colour at (x, y) within the clip rectangle.
void paintat(int32_t x, int32_t y, int32_t colour, int32_t page);
// Copies a page rectangle into w * h pixel and mask buffers (mask 255 where the
// pixel is not 0); parts outside the page read as 0.
void grabrect(int32_t x, int32_t y, int32_t w, int32_t h, std::span<uint8_t> pixels, std::span<uint8_t> mask,
              int32_t page);

// Draws a frame with its top-left at (x, y); page -1 is the current page. The
// colour table (empty = none) maps pixel values to master-palette indices; a
// value past the end of the table is drawn as itself. scale 0 counts as 1.
void drawspriteframe(const SpriteFrame* frame, std::span<const uint8_t> colours, int32_t x, int32_t y,
                     int32_t scale, int32_t transparent, int32_t page);
void destroyframeptr(SpriteFrame*& frameref);
// The drawing itself onto a page given directly (null draws nothing); the page
// does not become current. A scaled frame without a mask is drawn opaque.
struct VideoPage;
void drawframe_scaled(const SpriteFrame* frame, std::span<const uint8_t> colours, int32_t x, int32_t y,
                      int32_t scale, int32_t transparent, VideoPage* p);
// The same for bare w * h buffers; a null mask draws opaque.
void drawbuffer_scaled(const uint8_t* pixels, const uint8_t* mask, int32_t w, int32_t h,
                       std::span<const uint8_t> colours, int32_t x, int32_t y, int32_t scale, VideoPage* p);

// Tile images: one frame 20 wide and 3200 high, tile t in rows 20t .. 20t + 19.
constexpr int TILE_SIZE = 20;
constexpr int TILES_PER_SET = 160;
void pagetotiles(SpriteFrame*& tileimage, int32_t page);

// Page files: page i is the 64000 bytes from byte i * 64000, as four planes.
void loadpage(const std::filesystem::path& file, int32_t i, int32_t page);
void savepage(const std::filesystem::path& file, int32_t i, int32_t page);
