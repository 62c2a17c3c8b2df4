// BMP files: the 8-bit writer of pages and pictures, the header reader, the
// nearest master-palette colour, and the screenshot.
#pragma once

#include <cstdint>
#include <span>

#include "engine/files.h"
#include "engine/video.h"

// Taken from the 40-byte info header.
struct BmpHeaderInfo {
  int32_t bitcount = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t reserved = 0;  // always 0
  int32_t compression = 0;
};

// Writes width x height pixel bytes (row-major, top row first) as an
// uncompressed 8-bit BMP with the palette. Nothing is written when the file
// cannot be opened for writing; false then (errno set), on any bad size, and
// on a write that failed (the file is then removed).
bool writebmp(const fs::path& file, int32_t width, int32_t height, std::span<const uint8_t> pixels,
              const MasterPalette& palette);
// A page as a 320 x 200 BMP, after offering it to the graphics back-end.
// False (errno set) when it could not be written.
bool savepagebmp(const fs::path& file, int32_t page, const MasterPalette& palette);
// -1 with the fields filled when the file reads and starts with "BM", else 0.
int32_t readbmpinfo(const fs::path& file, BmpHeaderInfo& info);
// The entry nearest to the colour; the lowest index among equals.
int32_t nearestmastercolor(const MasterPalette& palette, int32_t red, int32_t green, int32_t blue);
// The screenshot: the page under the first free name from 0000 to 9999 after
// the game file's name without its extension (9999 is overwritten when all
// exist), with the master palette. Returns the file written.
fs::path savescreenbmp(const fs::path& gamefile, int32_t page);
