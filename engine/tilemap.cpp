/*
 * Keeps one bound map at a time in file-level state and serves tile reads, tile writes and layer
 * drawing from it. bindmaparrays comes first: it stores views of the caller's arrays, not copies,
 * so those arrays must outlive the binding. Coordinates and layer then become a byte index, and
 * that index one half of an array element. drawmaplayer walks the tiles in view, filters them,
 * applies the animation offsets and copies their pixels from the tile set to the page.
 */
#include "engine/tilemap.h"

#include <string>

#include "engine/debuglog.h"
#include "engine/draw.h"
#include "engine/util.h"
#include "engine/video.h"

namespace {

// The size is taken once at binding, so a later change to elements 0 and 1 of the map grid has no
// effect until the grids are bound again.
struct BoundMap {
  std::span<int32_t> tiles;
  std::span<int32_t> pass;
  int32_t w = 0;
  int32_t h = 0;
  int32_t viewtop = 0;
  int32_t viewheight = PAGE_HEIGHT;
  int32_t outside = -1;
  int32_t anim1 = 0;
  int32_t anim2 = 0;
};
BoundMap bound;

// A remainder in 0 .. n - 1 for any sign of a (n > 0).
int64_t floormod(int64_t a, int64_t n) {
  const int64_t r = a % n;
  // C++ remainders take the sign of a: -3 % 20 is -3, which becomes 17 here.
  return r < 0 ? r + n : r;
}
// Taking the remainder off first makes the division exact: floordiv(-3, 20) is (-3 - 17) / 20 =
// -1, where plain division gives 0.
int64_t floordiv(int64_t a, int64_t n) { return (a - floormod(a, n)) / n; }

bool inmap(int32_t x, int32_t y) { return x >= 0 && y >= 0 && x < bound.w && y < bound.h; }

// Byte b of a grid's tile bytes: element 2 + b / 2, odd bytes in bits 8..15.
int32_t gridbyte(std::span<const int32_t> grid, int64_t b) {
  const int64_t element = 2 + b / 2;
  if (b < 0 || element >= static_cast<int64_t>(grid.size())) return 0;
  const int32_t word = grid[static_cast<size_t>(element)];
  return (b % 2 ? word >> 8 : word) & 0xFF;
}

bool setgridbyte(std::span<int32_t> grid, int64_t b, int32_t value) {
  const int64_t element = 2 + b / 2;
  if (b < 0 || element >= static_cast<int64_t>(grid.size())) return false;
  int32_t& word = grid[static_cast<size_t>(element)];
  const int32_t byte = value & 0xFF;
  // The neighbouring byte survives; bits 16 and up of the element are cleared.
  word = (b % 2) ? ((word & 0x00FF) | (byte << 8)) : ((word & 0xFF00) | byte);
  return true;
}

// Layers follow one another, each stored row by row. On a 10 by 5 map, tile 3,1 of layer 2 is byte
// 2 * 50 + 10 + 3 = 113, the high byte of element 58.
int64_t tilebyteindex(int32_t x, int32_t y, int32_t layer) {
  return int64_t{layer} * bound.w * bound.h + int64_t{y} * bound.w + x;
}

int64_t gridcapacity(std::span<const int32_t> grid) {
  return grid.size() > 2 ? static_cast<int64_t>(grid.size() - 2) * 2 : 0;
}

std::string position(int32_t x, int32_t y) { return std::to_string(x) + "," + std::to_string(y); }

}  // namespace

void bindmaparrays(std::span<int32_t> mapgrid, std::span<int32_t> passgrid, int32_t top, int32_t bottom) {
  bound.tiles = mapgrid;
  bound.pass = passgrid;
  bound.w = mapgrid.size() >= 2 ? mapgrid[0] : 0;
  bound.h = mapgrid.size() >= 2 ? mapgrid[1] : 0;
  if (bound.w < 0 || bound.h < 0 || int64_t{bound.w} * bound.h > (int64_t{1} << 30)) {
    debuglogline("bindmaparrays: bad map size " + std::to_string(bound.w) + "x" + std::to_string(bound.h) +
                 "; bound as empty");
    bound.w = 0;
    bound.h = 0;
  }
  const int64_t layerbytes = int64_t{bound.w} * bound.h;
  // Only one layer's worth is checked; a grid without layers 1 and 2 binds with no message, and
  // gridbyte reads them as 0.
  if (gridcapacity(mapgrid) < layerbytes)
    debuglogline("bindmaparrays: tile grid of " + std::to_string(mapgrid.size()) + " elements is too small for " +
                 std::to_string(bound.w) + "x" + std::to_string(bound.h) + "; the missing tiles read as 0");
  if (gridcapacity(passgrid) < layerbytes)
    debuglogline("bindmaparrays: passability grid of " + std::to_string(passgrid.size()) +
                 " elements is too small for " + std::to_string(bound.w) + "x" + std::to_string(bound.h) +
                 "; the missing bytes read as 0");
  // top is clamped first because the height is computed from it; the second limit on the height
  // matters when bottom is negative.
  bound.viewtop = keep_in_range(top, 0, PAGE_HEIGHT);
  bound.viewheight = saturate32(std::max<int64_t>(int64_t{PAGE_HEIGHT} - bound.viewtop - bottom, 0));
  bound.viewheight = smaller_of(bound.viewheight, PAGE_HEIGHT - bound.viewtop);
}

// The outside tile survives; the rest returns to its defaults, so reads give 0 and writes are
// logged and ignored.
void unbindmaparrays() {
  const int32_t outside = bound.outside;
  bound = BoundMap{};
  bound.outside = outside;
}

int32_t mapwidth() { return bound.w; }
int32_t mapheight() { return bound.h; }
int32_t mapviewtop() { return bound.viewtop; }
int32_t mapviewheight() { return bound.viewheight; }

int32_t readmaptile(int32_t x, int32_t y, int32_t layer) {
  if (!inmap(x, y) || layer < 0 || layer > 2) return 0;
  return gridbyte(bound.tiles, tilebyteindex(x, y, layer));
}

void writemaptile(int32_t x, int32_t y, int32_t layer, int32_t value) {
  if (!inmap(x, y) || layer < 0 || layer > 2 || !setgridbyte(bound.tiles, tilebyteindex(x, y, layer), value))
    debuglogline("writemaptile: tile " + position(x, y) + " layer " + std::to_string(layer) +
                 " is outside the map; ignored");
}

int32_t readpassbyte(int32_t x, int32_t y) {
  if (!inmap(x, y)) return 0;
  return gridbyte(bound.pass, tilebyteindex(x, y, 0));
}

void writepassbyte(int32_t x, int32_t y, int32_t value) {
  if (!inmap(x, y) || !setgridbyte(bound.pass, tilebyteindex(x, y, 0), value))
    debuglogline("writepassbyte: tile " + position(x, y) + " is outside the map; ignored");
}

void setoutsidetile(int32_t tile) { bound.outside = tile; }
int32_t outsidetile() { return bound.outside; }

namespace {

// maptileat for a position inside the map.
int32_t tileinmap(int32_t x, int32_t y, int32_t layer, int32_t overhead) {
  const int32_t t = readmaptile(x, y, layer);
  // On the upper layers tile 0 means nothing to draw, while on layer 0 it is an ordinary tile.
  if (t == 0 && (layer == 1 || layer == 2)) return -1;
  if (overhead <= 0) return t;
  // The bit belongs to the position, so all layers there pass or fail the filter together.
  const bool over = (readpassbyte(x, y) & PASS_OVERHEAD) != 0;
  if (overhead == 2) return over ? t : -1;
  return over ? -1 : t;
}

}  // namespace

int32_t maptileat(int32_t x, int32_t y, int32_t layer, int32_t overhead) {
  if (bound.outside == -1) {
    // An empty map must leave here, since floormod would divide by zero.
    if (bound.w <= 0 || bound.h <= 0) return -1;
    x = static_cast<int32_t>(floormod(x, bound.w));
    y = static_cast<int32_t>(floormod(y, bound.h));
  } else if (!inmap(x, y)) {
    return (layer == 0 && overhead <= 1) ? bound.outside : -1;
  }
  return tileinmap(x, y, layer, overhead);
}

int32_t animatedtile(int32_t t, int32_t offset1, int32_t offset2) {
  if (t < TILE_ANIM1_FIRST) return t;
  if (t < TILE_ANIM2_FIRST) return static_cast<int32_t>(floormod(int64_t{offset1} + t, TILES_PER_SET));
  // Minus 48 brings 208..255 onto 160..207, so both patterns count from the same start: with 160
  // tiles per set, tile 210 at offset 0 shows tile 2.
  return static_cast<int32_t>(floormod(int64_t{offset2} + t - 48, TILES_PER_SET));
}

void setanimoffsets(int32_t offset1, int32_t offset2) {
  bound.anim1 = offset1;
  bound.anim2 = offset2;
}

void drawmaplayer(int32_t x, int32_t y, int32_t layer, int32_t overhead, const TilesetSlot* tileset, int32_t page,
                  int32_t transparent) {
  if (tileset) {
    setanimoffsets(saturate32(int64_t{tileset->anim[0].offset} + tileset->tastuf[0]),
                   saturate32(int64_t{tileset->anim[1].offset} + tileset->tastuf[20]));
  }
  VideoPage* p = page_at(page);
  if (!p) return;
  currentpage = page;
  const SpriteFrame* image = tileset ? tileset->tiles : nullptr;
  constexpr int64_t TILE_PIXELS = TILE_SIZE * TILE_SIZE;
  // The size test guarantees that every tile number below TILES_PER_SET has all its pixels in the
  // buffer, so the loop can index without further checks.
  if (!image || bound.viewheight <= 0 || image->w != TILE_SIZE ||
      static_cast<int64_t>(image->pixels.size()) < TILE_PIXELS * TILES_PER_SET)
    return;
  const bool masked = transparent && static_cast<int64_t>(image->mask.size()) >= TILE_PIXELS * TILES_PER_SET;
  setclip(0, bound.viewtop, PAGE_WIDTH - 1, bound.viewtop + bound.viewheight - 1);
  // Flooring matters left of and above the map: with x = -3 and 20-pixel tiles the first column is
  // tile -1, drawn from pixel -17.
  const int64_t firstx = floordiv(x, TILE_SIZE), firsty = floordiv(y, TILE_SIZE);
  const int32_t startx = -static_cast<int32_t>(floormod(x, TILE_SIZE));
  const int32_t starty = -static_cast<int32_t>(floormod(y, TILE_SIZE));
  // When wrapping, the tile position is brought into the map once and then
  // stepped, instead of a division for every tile.
  const bool wrap = bound.outside == -1 && bound.w > 0 && bound.h > 0;
  int64_t ty = wrap ? floormod(firsty, bound.h) : firsty;
  for (int32_t py = starty; py < PAGE_HEIGHT; py += TILE_SIZE) {
    const bool inview = py + TILE_SIZE > bound.viewtop && py < bound.viewtop + bound.viewheight;
    int64_t tx = wrap ? floormod(firstx, bound.w) : firstx;
    for (int32_t px = startx; inview && px < PAGE_WIDTH; px += TILE_SIZE) {
      int32_t t = wrap ? tileinmap(static_cast<int32_t>(tx), static_cast<int32_t>(ty), layer, overhead)
                       : maptileat(saturate32(tx), saturate32(ty), layer, overhead);
      // Stepped before the continue below, so that a tile with nothing to draw still moves the map
      // position along with px.
      if (++tx == bound.w && wrap) tx = 0;
      if (t >= TILE_ANIM1_FIRST) t = animatedtile(t, bound.anim1, bound.anim2);
      if (t < 0 || t >= TILES_PER_SET) continue;
      // The image is one tile wide, so each tile's pixels are contiguous and tile t begins t whole
      // tiles into the buffer.
      const size_t start = static_cast<size_t>(t * TILE_PIXELS);
      drawbuffer_scaled(image->pixels.data() + start, masked ? image->mask.data() + start : nullptr, TILE_SIZE,
                        TILE_SIZE, {}, px, py, 1, p);
    }
    if (++ty == bound.h && wrap) ty = 0;
  }
  // The clip was narrowed to the view above; nothing returns in between, so the full page is
  // restored for later drawing.
  setclip(0, 0, PAGE_WIDTH - 1, PAGE_HEIGHT - 1);
}
