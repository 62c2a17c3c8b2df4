/*
 * Draws a box in layers: the fill, a one-pixel edge over it, then border pieces that straddle the
 * edge. The styled calls work out a top left corner and look up colours by style, and end in
 * drawborderbox, which does the drawing. Border sets are shared state, loaded at the first
 * bordered box and kept until freed, so the loader and the UI colours must be in place before that
 * box.
 */
#include "engine/boxes.h"

#include <algorithm>
#include <string>

#include "engine/debuglog.h"
#include "engine/draw.h"
#include "engine/util.h"
#include "engine/video.h"

// Indexed by box style, so two styles naming the same border sprite each make their own loader
// call.
std::array<BoxBorderSet, BOX_STYLES> boxborders;
bool boxborders_loaded = false;

namespace {

BoxBorderLoader borderloader = nullptr;

// UI colour n, or 0 for an index the set does not have.
int32_t uicolour(int64_t n) { return n >= 0 && n < UI_COLOR_COUNT ? uicolors[static_cast<size_t>(n)] : 0; }

// The caller must have checked set.frames. A piece the set is too short for is skipped.
void drawpiece(const BoxBorderSet& set, int32_t piece, int64_t x, int64_t y, int32_t page) {
  if (piece >= set.frames->framecount) return;
  std::span<const uint8_t> colours;
  if (set.palette) colours = set.palette->col;
  drawspriteframe(set.frames + piece, colours, saturate32(x), saturate32(y), 1, 1, page);
}

// The first of the pieces start, start + 16, ... that can reach the page (a
// piece of `size` pixels placed left of -size ends before the first column),
// so that the piece loops of a box far wider or taller than the page step
// only across the page.
int64_t first_piece_on_page(int64_t start, int64_t size) {
  // With start -100 and size 16, lowest is -16 and six steps are added, giving -4. Whole steps of
  // 16 keep the pieces in line with the box however much is skipped.
  const int64_t lowest = -std::max<int64_t>(size, 0);
  if (start > lowest) return start;
  return start + ((lowest - start) / 16 + 1) * 16;
}

}  // namespace

void set_box_border_loader(BoxBorderLoader loader) { borderloader = loader; }

// Clearing the flag makes the next bordered box load the sets again, which is how changed border
// numbers in uicolors take effect.
void freeboxborders() {
  for (BoxBorderSet& set : boxborders) {
    spriterelease(set.frames);
    spritepalrelease(set.palette);
  }
  boxborders_loaded = false;
}

void loadboxborders() {
  for (int32_t i = 0; i < BOX_STYLES; ++i) {
    BoxBorderSet& set = boxborders[static_cast<size_t>(i)];
    spriterelease(set.frames);
    spritepalrelease(set.palette);
    // The stored number is one too high so that 0 can mean no border: 1 loads sprite 0.
    const int32_t n = uicolors[static_cast<size_t>(UI_BOX_BORDER_FIRST + i)] - 1;
    if (n >= 0 && borderloader) borderloader(n, set.frames, set.palette);
  }
  // Set even when nothing was loaded, so that borderless styles do not repeat the load at every
  // box.
  boxborders_loaded = true;
}

void drawborderbox(int32_t x, int32_t y, int32_t w, int32_t h, int32_t fill, int32_t edge, int32_t page,
                   int32_t dithered, int32_t borderset) {
  if (dithered)
    ditherbox(x, y, w, h, fill, page);
  else
    fillbox(x, y, w, h, fill, page);
  // In 64 bits, since x + w may not fit in 32.
  const int64_t right = int64_t{x} + w, bottom = int64_t{y} + h;
  fillbox(x, y, w, 1, edge, page);
  if (h > 0) fillbox(x, saturate32(bottom - 1), w, 1, edge, page);
  fillbox(x, y, 1, h, edge, page);
  if (w > 0) fillbox(saturate32(right - 1), y, 1, h, edge, page);

  if (borderset < 0 || borderset >= BOX_STYLES) return;
  if (!boxborders_loaded) loadboxborders();
  const BoxBorderSet& set = boxborders[static_cast<size_t>(borderset)];
  if (!set.frames) return;
  // Stops a full piece short of the corner at right - 8. With x 10 and w 50 the pieces start at 18
  // and 34, leaving columns 50 and 51 to the piece placed at 36 below.
  const int64_t lastx = std::min<int64_t>(right - 24, PAGE_WIDTH - 1);
  for (int64_t px = first_piece_on_page(int64_t{x} + 8, set.frames->w); px <= lastx; px += 16) {
    drawpiece(set, 2, px, int64_t{y} - 8, page);
    drawpiece(set, 13, px, bottom - 8, page);
  }
  const int64_t lasty = std::min<int64_t>(bottom - 24, PAGE_HEIGHT - 1);
  for (int64_t py = first_piece_on_page(int64_t{y} + 8, set.frames->h); py <= lasty; py += 16) {
    drawpiece(set, 7, int64_t{x} - 8, py, page);
    drawpiece(set, 8, right - 8, py, page);
  }
  // At a width of 16 the two corner pieces already meet, so nothing is needed between them.
  if (w > 16) {
    drawpiece(set, 3, right - 24, int64_t{y} - 8, page);
    drawpiece(set, 1, int64_t{x} + 8, int64_t{y} - 8, page);
    drawpiece(set, 14, right - 24, bottom - 8, page);
    drawpiece(set, 12, int64_t{x} + 8, bottom - 8, page);
  }
  if (h > 16) {
    drawpiece(set, 9, int64_t{x} - 8, bottom - 24, page);
    drawpiece(set, 5, int64_t{x} - 8, int64_t{y} + 8, page);
    drawpiece(set, 10, right - 8, bottom - 24, page);
    drawpiece(set, 6, right - 8, int64_t{y} + 8, page);
  }
  // Corners go last, over any side pieces that overlap them in a small box.
  drawpiece(set, 0, int64_t{x} - 8, int64_t{y} - 8, page);
  drawpiece(set, 4, right - 8, int64_t{y} - 8, page);
  drawpiece(set, 11, int64_t{x} - 8, bottom - 8, page);
  drawpiece(set, 15, right - 8, bottom - 8, page);
}

void edgeboxstyle(int32_t x, int32_t y, int32_t w, int32_t h, int32_t style, int32_t page, int32_t dithered,
                  int32_t noborder) {
  if (style < 0 || style >= BOX_STYLES) {
    debuglogline("edgeboxstyle: invalid boxstyle " + std::to_string(style));
    return;
  }
  // Style 3 takes its fill from UI colour 24 and its edge from 25.
  const int32_t fill = uicolour(UI_BOX_FILL_FIRST + 2 * style);
  const int32_t edge = uicolour(UI_BOX_FILL_FIRST + 2 * style + 1);
  drawborderbox(x, y, w, h, fill, edge, page, dithered, noborder ? -1 : style);
}

void centeredboxstyle(int32_t cx, int32_t cy, int32_t w, int32_t h, int32_t style, int32_t page, int32_t dithered,
                      int32_t noborder) {
  // Dividing by 2.0 keeps the half of an odd size for the rounding: cx 160 and w 25 give 147.5.
  edgeboxstyle(round_half_even(cx - w / 2.0), round_half_even(cy - h / 2.0), w, h, style, page, dithered, noborder);
}

namespace {

// Shifts styles 1 to 15 down to 0 to 14. The warning does not stop the call; edgeboxstyle turns a
// bad style away.
void centerbox_common(int32_t cx, int32_t cy, int32_t w, int32_t h, int32_t style, int32_t page,
                      int32_t dithered) {
  if (style < 0 || style > BOX_STYLES)
    debuglogline("Warning: invalid box style " + std::to_string(style) + " in centerbox");
  centeredboxstyle(cx, cy, w, h, saturate32(int64_t{style} - 1), page, dithered, 0);
}

}  // namespace

void centerbox(int32_t cx, int32_t cy, int32_t w, int32_t h, int32_t style, int32_t page) {
  centerbox_common(cx, cy, w, h, style, page, 0);
}

void centerbox_dithered(int32_t cx, int32_t cy, int32_t w, int32_t h, int32_t style, int32_t page) {
  centerbox_common(cx, cy, w, h, style, page, 1);
}

// The strips lie inside the box: with x 10, w 20 and thickness 3 the right one covers columns 27
// to 29.
void outlinebox(int32_t x, int32_t y, int32_t w, int32_t h, int32_t colour, int32_t thickness, int32_t page) {
  thickness = std::max(thickness, 0);
  const int64_t right = int64_t{x} + w, bottom = int64_t{y} + h;
  fillbox(x, y, w, thickness, colour, page);
  fillbox(x, saturate32(bottom - thickness), w, thickness, colour, page);
  fillbox(x, y, thickness, h, colour, page);
  fillbox(saturate32(right - thickness), y, thickness, h, colour, page);
}
