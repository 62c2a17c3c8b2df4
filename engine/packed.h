// Sprites packed four pixels to an element of an integer array, drawn through
// a 16-colour palette kept in the byte view of another integer array, and the
// copies between such arrays and page bytes.
#pragma once

#include <cstdint>
#include <span>

// Element i = w, i + 1 = h, then the byte-per-pixel picture's bytes read
// straight on from byte row * 320 + offset of the page, two per element.
void grabpacked8(std::span<int32_t> array, int32_t i, int32_t offset, int32_t row, int32_t w, int32_t h,
                 int32_t page);
// The reverse copy: the bytes after the two size elements back onto the page.
void putpacked8(std::span<const int32_t> array, int32_t i, int32_t offset, int32_t row, int32_t page);

// A packed 4-bit sprite at element i: w, h, then four nibbles an element
// (first in bits 12..15), column-major. Colour n is byte paletteoffset + n of
// the palette array's byte view.
void drawpacked4(std::span<const int32_t> array, int32_t i, std::span<const int32_t> palette,
                 int32_t paletteoffset, int32_t x, int32_t y, int32_t page, int32_t transparent);
void drawpacked4scaled(std::span<const int32_t> array, int32_t i, std::span<const int32_t> palette,
                       int32_t paletteoffset, int32_t x, int32_t y, int32_t page, int32_t scale,
                       int32_t transparent);
void drawpacked4x2(std::span<const int32_t> array, std::span<const int32_t> palette, int32_t paletteoffset,
                   int32_t x, int32_t y, int32_t page, int32_t transparent);
void drawpacked4x4(std::span<const int32_t> array, std::span<const int32_t> palette, int32_t paletteoffset,
                   int32_t x, int32_t y, int32_t page, int32_t transparent);
void drawpacked4mirrored(std::span<const int32_t> array, int32_t i, std::span<const int32_t> palette,
                         int32_t paletteoffset, int32_t x, int32_t y, int32_t page, int32_t transparent);
// A page rectangle into a packed 4-bit sprite at element i (each pixel's low 4 bits).
void grabpacked4(std::span<int32_t> array, int32_t i, int32_t x, int32_t y, int32_t w, int32_t h, int32_t page);
// A bare packed block of w * h nibbles at element i into the w, h form at
// element i, the two bytes of every word swapped.
void packedblocktosprite(std::span<int32_t> array, int32_t i, int32_t w, int32_t h);
