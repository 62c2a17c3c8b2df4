/*
 * Draws pixels, boxes, lines, flood fills and scaled frames into 8-bit pages, and moves whole
 * pages to and from files. Functions taking a page number resolve it through usepage, which also
 * makes that page current, so even reading a pixel can change the current page; those handed a
 * VideoPage pointer leave it alone. One shared clip rectangle bounds boxes, lines, fills and
 * frames, but not single pixels, grabs or whole-page transfers. Frames pass from drawspriteframe
 * to drawframe_scaled, which settles the mask, and on to drawbuffer_scaled, which cuts and copies.
 */
#include "engine/draw.h"

#include <cerrno>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/debuglog.h"
#include "engine/files.h"
#include "engine/util.h"
#include "engine/video.h"

namespace {

// All four edges are inclusive: pixels at right and bottom are still drawn, hence the + 1 in
// cliprect.
ClipRect clip;

// The page for a primitive, made current; null (logged by page_at) when empty.
VideoPage* usepage(int32_t page) {
  VideoPage* p = page_at(page);
  // A number without a page leaves the current page as it was.
  if (p) currentpage = page;
  return p;
}

// A rectangle cut to the clip rectangle: the right (bottom) cut, the left (top)
// cut, then the right (bottom) cut again. False when nothing remains.
bool cliprect(int64_t& x, int64_t& y, int64_t& w, int64_t& h) {
  // With clip columns 10 to 19, x 5 and w 30 become w 15 here, then x 10 and w 10 after the left
  // cut. The 64-bit arguments keep x + w from overflowing for any 32-bit input.
  if (x + w > clip.right + 1) w = clip.right + 1 - x;
  if (x < clip.left) {
    w -= clip.left - x;
    x = clip.left;
  }
  if (x + w > clip.right + 1) w = clip.right + 1 - x;
  if (y + h > clip.bottom + 1) h = clip.bottom + 1 - y;
  if (y < clip.top) {
    h -= clip.top - y;
    y = clip.top;
  }
  if (y + h > clip.bottom + 1) h = clip.bottom + 1 - y;
  // A box wholly outside the clip, or one given a negative size, ends with w or h at 0 or below
  // and is refused here.
  return w > 0 && h > 0;
}

// plotpixel's wrapping: an x past the row continues on the following rows.
bool wrappedoffset(int32_t x, int32_t y, int32_t& offset) {
  // On a 320-pixel row, x 325 with y 2 becomes column 5 of row 3, offset 965. The row is tested
  // only after wrapping, and a negative x is refused rather than wrapped back.
  int64_t wx = x, wy = y;
  if (wx >= PAGE_WIDTH) {
    wy += wx / PAGE_WIDTH;
    wx %= PAGE_WIDTH;
  }
  if (wx < 0 || wy < 0 || wy >= PAGE_HEIGHT) return false;
  offset = static_cast<int32_t>(wy * PAGE_WIDTH + wx);
  return true;
}

// Rows of tiles and sprites are short (mostly 20 pixels), so both row
// routines work in 16-, 8- and 4-byte pieces inline instead of calling out or
// ending in a byte loop.
using Bytes16 = uint8_t __attribute__((vector_size(16)));

// Gives 0xFF for each byte of v that is not 0, and 0 for the others.
inline uint64_t nonzero_bytes(uint64_t v) {
  constexpr uint64_t LOW7 = 0x7F7F7F7F7F7F7F7Full, HIGH = 0x8080808080808080ull;
  // Adding 0x7F to a byte's low seven bits sets its top bit if any of them is set, and at most
  // reaches 0xFE, so nothing carries into the next byte. The OR with v catches a byte such as
  // 0x80, whose low bits are all 0.
  const uint64_t high = (((v & LOW7) + LOW7) | v) & HIGH;
  // Each marked byte is now 1, and the multiplication widens it to 0xFF without touching its
  // neighbours.
  return (high >> 7) * 0xFF;
}

// A 20-pixel row takes one 16-byte piece and one 4-byte piece. Source and destination must not
// overlap.
inline void copyrow(uint8_t* out, const uint8_t* src, size_t n) {
  size_t i = 0;
  for (; i + 16 <= n; i += 16) std::memcpy(out + i, src + i, 16);
  for (; i + 8 <= n; i += 8) std::memcpy(out + i, src + i, 8);
  for (; i + 4 <= n; i += 4) std::memcpy(out + i, src + i, 4);
  for (; i < n; ++i) out[i] = src[i];
}

// Copies the pixels whose mask byte is not 0.
inline void maskedrow(uint8_t* out, const uint8_t* src, const uint8_t* keep, size_t n) {
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    Bytes16 s, k, o;
    std::memcpy(&s, src + i, 16);
    std::memcpy(&k, keep + i, 16);
    std::memcpy(&o, out + i, 16);
    // The comparison gives 0xFF or 0 per byte, so the blend takes src where the mask is set and
    // writes the old output back elsewhere.
    const Bytes16 m = reinterpret_cast<Bytes16>(k != 0);
    o = (s & m) | (o & ~m);
    std::memcpy(out + i, &o, 16);
  }
  for (; i + 8 <= n; i += 8) {
    uint64_t s, k, o;
    std::memcpy(&s, src + i, 8);
    std::memcpy(&k, keep + i, 8);
    std::memcpy(&o, out + i, 8);
    const uint64_t m = nonzero_bytes(k);
    o = (s & m) | (o & ~m);
    std::memcpy(out + i, &o, 8);
  }
  // At most 7 pixels are left here, so one 4-byte piece is enough.
  if (i + 4 <= n) {
    uint32_t s, k, o;
    std::memcpy(&s, src + i, 4);
    std::memcpy(&k, keep + i, 4);
    std::memcpy(&o, out + i, 4);
    // The upper half of the widened mask is 0, so the cast loses nothing.
    const uint32_t m = static_cast<uint32_t>(nonzero_bytes(k));
    o = (s & m) | (o & ~m);
    std::memcpy(out + i, &o, 4);
    i += 4;
  }
  for (; i < n; ++i)
    if (keep[i]) out[i] = src[i];
}

// An empty colour map, or one too short for the value, leaves the value unchanged.
inline uint8_t mapcolour(uint8_t value, std::span<const uint8_t> colours) {
  return value < colours.size() ? colours[value] : value;
}

}  // namespace

// Each edge is held to the page separately, which is what lets drawline and paintat index pixels
// after testing the clip alone. Corners given in reverse are not swapped; nothing is then drawn
// through the clip.
void setclip(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  clip.left = keep_in_range(x1, 0, PAGE_WIDTH - 1);
  clip.top = keep_in_range(y1, 0, PAGE_HEIGHT - 1);
  clip.right = keep_in_range(x2, 0, PAGE_WIDTH - 1);
  clip.bottom = keep_in_range(y2, 0, PAGE_HEIGHT - 1);
}

ClipRect getclip() { return clip; }

// Ignores the clip rectangle and keeps the low 8 bits of colour.
void plotpixel(int32_t x, int32_t y, int32_t colour, int32_t page) {
  VideoPage* p = usepage(page);
  int32_t offset = 0;
  if (!p || !wrappedoffset(x, y, offset)) return;
  p->pixels[offset] = static_cast<uint8_t>(colour);
}

int32_t readpixel(int32_t x, int32_t y, int32_t page) {
  VideoPage* p = usepage(page);
  int32_t offset = 0;
  // Tested before the page, so an off-screen read is logged even when the page is absent; both
  // cases give 0.
  if (!wrappedoffset(x, y, offset)) {
    debuglogline("attempt to readpixel off-screen " + std::to_string(x) + "," + std::to_string(y) + " on page " +
                 std::to_string(page));
    return 0;
  }
  return p ? p->pixels[offset] : 0;
}

void fillbox(int32_t x, int32_t y, int32_t w, int32_t h, int32_t colour, int32_t page) {
  VideoPage* p = usepage(page);
  int64_t cx = x, cy = y, cw = w, ch = h;
  if (!p || !cliprect(cx, cy, cw, ch)) return;
  for (int64_t row = cy; row < cy + ch; ++row) {
    uint8_t* start = &p->pixels[static_cast<size_t>(row * PAGE_WIDTH + cx)];
    std::fill(start, start + cw, static_cast<uint8_t>(colour));
  }
}

void ditherbox(int32_t x, int32_t y, int32_t w, int32_t h, int32_t colour, int32_t page) {
  VideoPage* p = usepage(page);
  int64_t cx = x, cy = y, cw = w, ch = h;
  if (!p || !cliprect(cx, cy, cw, ch)) return;
  for (int64_t row = cy; row < cy + ch; ++row) {
    // Rows count k = 1 from the bottom row up: odd rows start at offset 1.
    int64_t k = cy + ch - row;
    // Columns count from the left of the box after clipping, as rows do from its cut bottom, so
    // clipping can shift the pattern. In an uncut 4 by 2 box the bottom row paints columns 1 and
    // 3, the top row 0 and 2.
    for (int64_t col = (k % 2 == 1) ? 1 : 0; col < cw; col += 2)
      p->pixels[static_cast<size_t>(row * PAGE_WIDTH + cx + col)] = static_cast<uint8_t>(colour);
  }
}

void drawbox(int32_t x, int32_t y, int32_t w, int32_t h, int32_t colour, int32_t page) {
  if (w <= 0 || h <= 0) return;
  fillbox(x, y, w, 1, colour, page);
  // Summed in 64 bits and then saturated, so a far edge beyond the 32-bit range cannot wrap round
  // onto the page.
  fillbox(x, saturate32(int64_t{y} + h - 1), w, 1, colour, page);
  fillbox(x, y, 1, h, colour, page);
  fillbox(saturate32(int64_t{x} + w - 1), y, 1, h, colour, page);
}

void drawline(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t colour, int32_t page) {
  VideoPage* p = usepage(page);
  if (!p) return;
  int64_t x = x1, y = y1;
  const int64_t dx = std::abs(int64_t{x2} - x1), dy = -std::abs(int64_t{y2} - y1);
  const int64_t sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
  // Bresenham's error term. From (0,0) to (3,1) it starts at 3 - 1 = 2 and the loop plots (0,0),
  // (1,0), (2,1) and (3,1), both ends included.
  int64_t err = dx + dy;
  for (;;) {
    // Points outside the clip are skipped but still walked, so clipping never changes the line's
    // slope; this test also keeps the index within the page.
    if (x >= clip.left && x <= clip.right && y >= clip.top && y <= clip.bottom)
      p->pixels[static_cast<size_t>(y * PAGE_WIDTH + x)] = static_cast<uint8_t>(colour);
    if (x == x2 && y == y2) break;
    // Taken once, because the first step changes err and both tests must see the same value.
    const int64_t e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
}

void paintat(int32_t x, int32_t y, int32_t colour, int32_t page) {
  VideoPage* p = usepage(page);
  if (!p || x < clip.left || x > clip.right || y < clip.top || y > clip.bottom) return;
  auto px = [&](int32_t cx, int32_t cy) -> uint8_t& { return p->pixels[static_cast<size_t>(cy * PAGE_WIDTH + cx)]; };
  // A copy, not a reference: the start pixel itself is about to be overwritten.
  const uint8_t target = px(x, y);
  const uint8_t fill = static_cast<uint8_t>(colour);
  // Without this, painted pixels would still match target and the seeds would never run out.
  if (target == fill) return;
  // Scanline fill: each seed paints its whole run, then seeds the rows above and below.
  std::vector<std::pair<int32_t, int32_t>> seeds{{x, y}};
  while (!seeds.empty()) {
    auto [sx, sy] = seeds.back();
    seeds.pop_back();
    // One run can be seeded from several neighbours, so it may already be painted by now.
    if (px(sx, sy) != target) continue;
    int32_t left = sx, right = sx;
    while (left > clip.left && px(left - 1, sy) == target) --left;
    while (right < clip.right && px(right + 1, sy) == target) ++right;
    for (int32_t cx = left; cx <= right; ++cx) px(cx, sy) = fill;
    for (int32_t ny : {sy - 1, sy + 1}) {
      if (ny < clip.top || ny > clip.bottom) continue;
      bool inrun = false;
      for (int32_t cx = left; cx <= right; ++cx) {
        const bool match = px(cx, ny) == target;
        // Only the first pixel of each matching run is seeded: matches at columns 2 to 4 and 6 to
        // 7 give seeds at 2 and 6.
        if (match && !inrun) seeds.emplace_back(cx, ny);
        inrun = match;
      }
    }
  }
}

// Copies a rectangle regardless of the clip, row after row with w values each. Pixels off the
// page, or from an absent page, come out as 0 with mask 0. Either span may be empty or short; what
// does not fit is dropped.
void grabrect(int32_t x, int32_t y, int32_t w, int32_t h, std::span<uint8_t> pixels, std::span<uint8_t> mask,
              int32_t page) {
  VideoPage* p = usepage(page);
  if (w <= 0 || h <= 0) return;
  const int64_t count = int64_t{w} * h;
  for (int64_t row = 0; row < h; ++row) {
    for (int64_t col = 0; col < w; ++col) {
      const int64_t index = row * w + col;
      if (index >= count) break;
      const int64_t px = x + col, py = y + row;
      uint8_t value = 0;
      if (p && px >= 0 && px < PAGE_WIDTH && py >= 0 && py < PAGE_HEIGHT)
        value = p->pixels[static_cast<size_t>(py * PAGE_WIDTH + px)];
      if (index < static_cast<int64_t>(pixels.size())) pixels[static_cast<size_t>(index)] = value;
      if (index < static_cast<int64_t>(mask.size())) mask[static_cast<size_t>(index)] = value ? 255 : 0;
    }
  }
}

// The caller must supply w * h bytes in pixels, and in mask if given; neither is checked here. A
// null mask draws every pixel.
void drawbuffer_scaled(const uint8_t* pixels, const uint8_t* mask, int32_t w, int32_t h,
                       std::span<const uint8_t> colours, int32_t x, int32_t y, int32_t scale, VideoPage* p) {
  if (!p || !pixels || w <= 0 || h <= 0) return;
  if (scale <= 0) scale = 1;
  int64_t cx = x, cy = y, cw = int64_t{w} * scale, ch = int64_t{h} * scale;
  if (!cliprect(cx, cy, cw, ch)) return;
  uint8_t* page = p->pixels.data();
  if (scale == 1) {
    // Row by row without any division: the drawing of every tile and sprite.
    const size_t width = static_cast<size_t>(cw);
    // Skips the source rows and columns that clipping removed: x -5 cut to 0 starts at source
    // column 5.
    const uint8_t* src = pixels + (cy - y) * w + (cx - x);
    const uint8_t* keep = mask ? mask + (cy - y) * w + (cx - x) : nullptr;
    uint8_t* out = page + cy * PAGE_WIDTH + cx;
    // The source advances by its full width w, not by the cut width.
    for (int64_t row = 0; row < ch; ++row, src += w, out += PAGE_WIDTH) {
      if (!colours.empty()) {
        for (size_t i = 0; i < width; ++i)
          if (!keep || keep[i]) out[i] = mapcolour(src[i], colours);
      } else if (keep) {
        maskedrow(out, src, keep, width);
      } else {
        copyrow(out, src, width);
      }
      if (keep) keep += w;
    }
    return;
  }
  for (int64_t py = cy; py < cy + ch; ++py) {
    // Measured from the uncut y, so clipping does not shift the enlarged pixels: at scale 3 and y
    // 10, page rows 10 to 12 show source row 0 and row 13 shows source row 1.
    const int64_t fy = (py - y) / scale;
    uint8_t* dest = page + py * PAGE_WIDTH;
    const uint8_t* srcrow = pixels + fy * w;
    const uint8_t* maskrow = mask ? mask + fy * w : nullptr;
    for (int64_t px = cx; px < cx + cw; ++px) {
      const int64_t fx = (px - x) / scale;
      if (maskrow && maskrow[fx] == 0) continue;
      dest[px] = mapcolour(srcrow[fx], colours);
    }
  }
}

// An unscaled frame without a mask uses its own pixels as the mask when
// transparency is asked for; a scaled one is then drawn opaque.
void drawframe_scaled(const SpriteFrame* frame, std::span<const uint8_t> colours, int32_t x, int32_t y,
                      int32_t scale, int32_t transparent, VideoPage* p) {
  if (!p || !frame) return;
  if (scale <= 0) scale = 1;
  const int64_t size = int64_t{frame->w} * frame->h;
  // Refuses a frame whose stated size exceeds its pixel data, as drawbuffer_scaled trusts the
  // dimensions.
  if (frame->w <= 0 || frame->h <= 0 || static_cast<int64_t>(frame->pixels.size()) < size) return;
  const uint8_t* mask = nullptr;
  if (transparent) {
    // A mask shorter than the picture counts as no mask at all.
    if (static_cast<int64_t>(frame->mask.size()) >= size)
      mask = frame->mask.data();
    else if (scale == 1)
      mask = frame->pixels.data();
  }
  drawbuffer_scaled(frame->pixels.data(), mask, frame->w, frame->h, colours, x, y, scale, p);
}

void drawspriteframe(const SpriteFrame* frame, std::span<const uint8_t> colours, int32_t x, int32_t y,
                     int32_t scale, int32_t transparent, int32_t page) {
  // Page -1 stands for the current page.
  if (page == -1) page = currentpage;
  if (!frame) {
    debuglogline("trying to draw null sprite");
    return;
  }
  VideoPage* p = usepage(page);
  drawframe_scaled(frame, colours, x, y, scale == 0 ? 1 : scale, transparent, p);
}

void destroyframeptr(SpriteFrame*& frameref) { destroyframe(frameref); }

void pagetotiles(SpriteFrame*& tileimage, int32_t page) {
  VideoPage* p = usepage(page);
  // An image of the right shape that has a mask is reused and overwritten; any other is replaced.
  if (tileimage && (tileimage->w != TILE_SIZE || tileimage->h != TILE_SIZE * TILES_PER_SET ||
                    !tileimage->hasmask())) {
    destroyframe(tileimage);
  }
  if (!tileimage) tileimage = newframe(TILE_SIZE, TILE_SIZE * TILES_PER_SET, true);
  if (!p || !tileimage) return;
  for (int32_t t = 0; t < TILES_PER_SET; ++t) {
    // The page holds 16 tiles to a row: tile 35 is at column 3 of tile row 2.
    const int32_t left = (t % 16) * TILE_SIZE, top = (t / 16) * TILE_SIZE;
    for (int32_t row = 0; row < TILE_SIZE; ++row) {
      const uint8_t* src = &p->pixels[static_cast<size_t>((top + row) * PAGE_WIDTH + left)];
      // In the image the tiles are stacked in one column, so tile t starts at row t * TILE_SIZE.
      const size_t dest = static_cast<size_t>((t * TILE_SIZE + row) * TILE_SIZE);
      for (int32_t col = 0; col < TILE_SIZE; ++col) {
        tileimage->pixels[dest + col] = src[col];
        tileimage->mask[dest + col] = src[col] ? 255 : 0;
      }
    }
  }
}

void loadpage(const std::filesystem::path& file, int32_t i, int32_t page) {
  VideoPage* p = usepage(page);
  if (!p || !canreadfile(file)) return;
  std::error_code ec;
  const auto size = std::filesystem::file_size(file, ec);
  const int64_t start = int64_t{i} * PAGE_BYTES;
  // The whole page must lie within the file: page 1 needs at least 2 * PAGE_BYTES.
  if (ec || i < 0 || static_cast<int64_t>(size) < start + PAGE_BYTES) {
    debuglogline("loadpage: wanted page " + std::to_string(i) + "; " + file.string() + " is only " +
                 std::to_string(ec ? 0 : size) + " bytes");
    p->pixels.fill(static_cast<uint8_t>(uicolors[0]));
    return;
  }
  std::FILE* f = fopen_regular(file, "rb");
  if (!f) return;
  // Read into a buffer first, so a short read never leaves a half-loaded picture on the page.
  std::vector<uint8_t> planes(PAGE_BYTES);
  const bool ok = std::fseek(f, static_cast<long>(start), SEEK_SET) == 0 &&
                  std::fread(planes.data(), 1, planes.size(), f) == planes.size();
  std::fclose(f);
  if (!ok) {
    debuglogline("loadpage: could not read page " + std::to_string(i) + " of " + file.string());
    p->pixels.fill(static_cast<uint8_t>(uicolors[0]));
    return;
  }
  constexpr int PLANE_BYTES = PAGE_BYTES / 4;
  // The file keeps four planes one after another, each holding every fourth pixel: byte 2 of plane
  // 1 is pixel 1 + 4 * 2 = 9.
  for (int plane = 0; plane < 4; ++plane)
    for (int j = 0; j < PLANE_BYTES; ++j) p->pixels[static_cast<size_t>(plane + 4 * j)] = planes[plane * PLANE_BYTES + j];
}

void savepage(const std::filesystem::path& file, int32_t i, int32_t page) {
  VideoPage* p = usepage(page);
  if (!p) return;
  if (i < 0) {
    debuglogline("savepage: invalid page number " + std::to_string(i) + " for " + file.string());
    return;
  }
  constexpr int PLANE_BYTES = PAGE_BYTES / 4;
  std::vector<uint8_t> planes(PAGE_BYTES);
  // The inverse of loadpage's plane order.
  for (int plane = 0; plane < 4; ++plane)
    for (int j = 0; j < PLANE_BYTES; ++j) planes[plane * PLANE_BYTES + j] = p->pixels[static_cast<size_t>(plane + 4 * j)];
  // Opened for update so that the file's other pages survive. Only a missing file is created,
  // since "w+b" would empty an existing one.
  std::FILE* f = fopen_regular(file, "r+b");
  if (!f && errno == ENOENT) f = std::fopen(file.c_str(), "w+b");
  if (!f) {
    debuglogline("savepage: could not open " + file.string());
    return;
  }
  // Writing past the end is allowed: saving page 2 to a new file leaves pages 0 and 1 reading as
  // zeros.
  const bool ok = std::fseek(f, static_cast<long>(int64_t{i} * PAGE_BYTES), SEEK_SET) == 0 &&
                  std::fwrite(planes.data(), 1, planes.size(), f) == planes.size();
  std::fclose(f);
  if (!ok) debuglogline("savepage: could not write page " + std::to_string(i) + " of " + file.string());
}
