/*
 * Moves pictures between page pixels and integer arrays whose first two elements hold width and
 * height. The drawing entry points all pass through drawpacked, which checks the size, unpacks the
 * nibbles into one static frame and hands that to drawframe_scaled; since the frame is shared, two
 * drawings must not run at the same time. The grab routines and putpacked8 work on the page bytes
 * directly. A routine given a page that exists makes it the current page first, even when it then
 * gives up on a bad index or size.
 */
#include "engine/packed.h"

#include <string>
#include <string_view>

#include "engine/debuglog.h"
#include "engine/draw.h"
#include "engine/video.h"

namespace {

// The largest packed picture accepted; a bigger size is corrupt data.
constexpr int64_t MAX_PACKED_PIXELS = int64_t{1} << 24;

// Byte view of the array: two bytes per element, low byte first, so byte 5 is the high byte of
// element 2. The negative test is needed because -1 / 2 is 0 and would pass for element 0. Outside
// the array the byte is 0.
int32_t bytefromview(std::span<const int32_t> array, int64_t byteoffset) {
  const int64_t element = byteoffset / 2;
  if (byteoffset < 0 || element >= static_cast<int64_t>(array.size())) return 0;
  const int32_t word = array[static_cast<size_t>(element)];
  return (byteoffset % 2 ? word >> 8 : word) & 0xFF;
}

// The size elements of a packed sprite at element i, checked against the array.
bool packedsize(std::span<const int32_t> array, int64_t i, int32_t& w, int32_t& h, std::string_view where) {
  if (i < 0 || i + 1 >= static_cast<int64_t>(array.size())) {
    debuglogline(std::string(where) + ": no sprite at element " + std::to_string(i) + " of " +
                 std::to_string(array.size()));
    return false;
  }
  w = array[static_cast<size_t>(i)];
  h = array[static_cast<size_t>(i + 1)];
  // The product is taken in 64 bits, since two large int32_t values from bad data would overflow
  // before the limit could reject them.
  if (w < 0 || h < 0 || int64_t{w} * h > MAX_PACKED_PIXELS) {
    debuglogline(std::string(where) + ": bad sprite size " + std::to_string(w) + "x" + std::to_string(h));
    return false;
  }
  // Four pixels share an element, rounded up: 5x3 is 15 nibbles, so 4 elements after the two
  // sizes. A short array is only logged, as nibbleat gives 0 for what is missing.
  const int64_t needed = i + 2 + (int64_t{w} * h + 3) / 4;
  if (needed > static_cast<int64_t>(array.size()))
    debuglogline(std::string(where) + ": sprite of " + std::to_string(w) + "x" + std::to_string(h) +
                 " reaches past the end of its array; the rest is blank");
  return true;
}

// Nibble n of the picture data that starts at element first.
int32_t nibbleat(std::span<const int32_t> array, int64_t first, int64_t n) {
  // The first nibble is in the top bits: with n = 5 the second data element is shifted right by 8.
  // Only the upper end is tested, so first must not be negative; packedsize has ensured that.
  const int64_t element = first + n / 4;
  if (element >= static_cast<int64_t>(array.size())) return 0;
  return (array[static_cast<size_t>(element)] >> (12 - 4 * (n % 4))) & 15;
}

// The shared drawing of a packed sprite; the frame's buffers keep their
// capacity between calls, so drawing does not allocate each tick.
void drawpacked(std::span<const int32_t> array, int64_t i, std::span<const int32_t> palette, int32_t o, int32_t x,
                int32_t y, int32_t page, int32_t scale, int32_t transparent, bool mirror, std::string_view where) {
  VideoPage* p = page_at(page);
  if (p) currentpage = page;
  int32_t w = 0, h = 0;
  if (!p || !packedsize(array, i, w, h, where)) return;
  static SpriteFrame frame;
  frame.w = w;
  frame.h = h;
  frame.pixels.resize(static_cast<size_t>(w) * h);
  frame.mask.resize(static_cast<size_t>(w) * h);
  int64_t n = 0;
  // The data runs down each column, while the frame is stored row by row, so n counts on in data
  // order and the place in the frame is worked out from row and column. Mirroring changes only the
  // target column: for w = 8, column 0 lands in column 7.
  for (int32_t col = 0; col < w; ++col) {
    const int32_t fx = mirror ? w - 1 - col : col;
    for (int32_t row = 0; row < h; ++row, ++n) {
      const int32_t nibble = nibbleat(array, i + 2, n);
      const size_t at = static_cast<size_t>(row) * w + fx;
      // Nibble 0 is a hole only when transparent is set; otherwise it is drawn with palette byte o
      // like the other colours.
      if (nibble == 0 && transparent) {
        frame.pixels[at] = 0;
        frame.mask[at] = 0;
      } else {
        frame.pixels[at] = static_cast<uint8_t>(bytefromview(palette, int64_t{o} + nibble));
        frame.mask[at] = 255;
      }
    }
  }
  drawframe_scaled(&frame, {}, x, y, scale, 1, p);
}

}  // namespace

void grabpacked8(std::span<int32_t> array, int32_t i, int32_t offset, int32_t row, int32_t w, int32_t h,
                 int32_t page) {
  VideoPage* p = page_at(page);
  if (p) currentpage = page;
  if (i < 0 || int64_t{i} + 1 >= static_cast<int64_t>(array.size())) {
    debuglogline("grabpacked8: no room at element " + std::to_string(i) + " of " + std::to_string(array.size()));
    return;
  }
  // The sizes are stored even when there is no page to copy from.
  array[static_cast<size_t>(i)] = w;
  array[static_cast<size_t>(i) + 1] = h;
  if (!p || w < 0 || h < 0) return;
  const int64_t bytes = (int64_t{w} * h + 1) / 2;
  const int64_t start = int64_t{row} * PAGE_WIDTH + offset;
  bool short_array = false;
  for (int64_t b = 0; b < bytes; b += 2) {
    const int64_t element = int64_t{i} + 2 + b / 2;
    if (element >= static_cast<int64_t>(array.size())) {
      short_array = true;
      break;
    }
    auto pagebyte = [&](int64_t at) -> int32_t {
      return at >= 0 && at < PAGE_BYTES ? p->pixels[static_cast<size_t>(at)] : 0;
    };
    const int32_t high = pagebyte(start + b);
    // The first page byte goes into the high half of the element, the reverse of the order in
    // bytefromview; putpacked8 relies on this. An odd last byte is paired with 0.
    const int32_t low = b + 1 < bytes ? pagebyte(start + b + 1) : 0;
    array[static_cast<size_t>(element)] = (high << 8) | low;
  }
  if (short_array) debuglogline("grabpacked8: picture of " + std::to_string(w) + "x" + std::to_string(h) +
                                " does not fit its array; cut short");
}

void putpacked8(std::span<const int32_t> array, int32_t i, int32_t offset, int32_t row, int32_t page) {
  VideoPage* p = page_at(page);
  if (p) currentpage = page;
  if (!p || i < 0 || int64_t{i} + 1 >= static_cast<int64_t>(array.size())) return;
  const int64_t w = array[static_cast<size_t>(i)], h = array[static_cast<size_t>(i) + 1];
  if (w < 0 || h < 0) return;
  const int64_t bytes = (w * h + 1) / 2;
  const int64_t start = int64_t{row} * PAGE_WIDTH + offset;
  for (int64_t b = 0; b < bytes; ++b) {
    const int64_t element = int64_t{i} + 2 + b / 2;
    const int64_t at = start + b;
    if (element >= static_cast<int64_t>(array.size())) break;
    // A byte off the page is passed over rather than ending the copy, because a start before the
    // page can still reach it later.
    if (at < 0 || at >= PAGE_BYTES) continue;
    const int32_t word = array[static_cast<size_t>(element)];
    p->pixels[static_cast<size_t>(at)] = static_cast<uint8_t>(b % 2 ? word : word >> 8);
  }
}

void drawpacked4(std::span<const int32_t> array, int32_t i, std::span<const int32_t> palette,
                 int32_t paletteoffset, int32_t x, int32_t y, int32_t page, int32_t transparent) {
  drawpacked(array, i, palette, paletteoffset, x, y, page, 1, transparent, false, "drawpacked4");
}

void drawpacked4scaled(std::span<const int32_t> array, int32_t i, std::span<const int32_t> palette,
                       int32_t paletteoffset, int32_t x, int32_t y, int32_t page, int32_t scale,
                       int32_t transparent) {
  drawpacked(array, i, palette, paletteoffset, x, y, page, scale, transparent, false, "drawpacked4scaled");
}

void drawpacked4x2(std::span<const int32_t> array, std::span<const int32_t> palette, int32_t paletteoffset,
                   int32_t x, int32_t y, int32_t page, int32_t transparent) {
  drawpacked(array, 0, palette, paletteoffset, x, y, page, 2, transparent, false, "drawpacked4x2");
}

void drawpacked4x4(std::span<const int32_t> array, std::span<const int32_t> palette, int32_t paletteoffset,
                   int32_t x, int32_t y, int32_t page, int32_t transparent) {
  drawpacked(array, 0, palette, paletteoffset, x, y, page, 4, transparent, false, "drawpacked4x4");
}

void drawpacked4mirrored(std::span<const int32_t> array, int32_t i, std::span<const int32_t> palette,
                         int32_t paletteoffset, int32_t x, int32_t y, int32_t page, int32_t transparent) {
  drawpacked(array, i, palette, paletteoffset, x, y, page, 1, transparent, true, "drawpacked4mirrored");
}

void grabpacked4(std::span<int32_t> array, int32_t i, int32_t x, int32_t y, int32_t w, int32_t h, int32_t page) {
  VideoPage* p = page_at(page);
  if (p) currentpage = page;
  if (i < 0 || int64_t{i} + 1 >= static_cast<int64_t>(array.size()) || w < 0 || h < 0 ||
      int64_t{w} * h > MAX_PACKED_PIXELS) {
    debuglogline("grabpacked4: cannot grab " + std::to_string(w) + "x" + std::to_string(h) + " at element " +
                 std::to_string(i));
    return;
  }
  array[static_cast<size_t>(i)] = w;
  array[static_cast<size_t>(i) + 1] = h;
  const int64_t elements = (int64_t{w} * h + 3) / 4;
  // Cleared first because the nibbles are ORed in below. This loop also proves that each data
  // element exists, so the later writes need no bounds test.
  for (int64_t e = 0; e < elements; ++e) {
    const int64_t element = int64_t{i} + 2 + e;
    if (element >= static_cast<int64_t>(array.size())) {
      debuglogline("grabpacked4: picture does not fit its array; cut short");
      return;
    }
    array[static_cast<size_t>(element)] = 0;
  }
  int64_t n = 0;
  for (int32_t col = 0; col < w; ++col) {
    for (int32_t row = 0; row < h; ++row, ++n) {
      const int64_t px = int64_t{x} + col, py = int64_t{y} + row;
      int32_t value = 0;
      if (p && px >= 0 && px < PAGE_WIDTH && py >= 0 && py < PAGE_HEIGHT)
        value = p->pixels[static_cast<size_t>(py * PAGE_WIDTH + px)] & 15;
      array[static_cast<size_t>(int64_t{i} + 2 + n / 4)] |= value << (12 - 4 * (n % 4));
    }
  }
}

void packedblocktosprite(std::span<int32_t> array, int32_t i, int32_t w, int32_t h) {
  if (i < 0 || w < 0 || h < 0 || int64_t{w} * h > MAX_PACKED_PIXELS) {
    debuglogline("packedblocktosprite: bad block " + std::to_string(w) + "x" + std::to_string(h) + " at element " +
                 std::to_string(i));
    return;
  }
  const int64_t elements = (int64_t{w} * h + 3) / 4;
  if (int64_t{i} + 2 + elements > static_cast<int64_t>(array.size())) {
    debuglogline("packedblocktosprite: block of " + std::to_string(w) + "x" + std::to_string(h) +
                 " does not fit its array");
    return;
  }
  // Moved up by the two size elements, last word first so nothing is overwritten early.
  for (int64_t e = elements - 1; e >= 0; --e) {
    // 0x1234 becomes 0x3412. The mask drops the sign bits of a negative element, which would
    // otherwise come down with the shift.
    const int32_t word = array[static_cast<size_t>(i + e)] & 0xFFFF;
    array[static_cast<size_t>(i + 2 + e)] = ((word & 0xFF) << 8) | (word >> 8);
  }
  array[static_cast<size_t>(i)] = w;
  array[static_cast<size_t>(i) + 1] = h;
}
