// BMP files: the 8-bit writer of pages and pictures, the header reader, the
// nearest master-palette colour, and the screenshot.

#include "engine/bmp.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "engine/debuglog.h"
#include "engine/display.h"
#include "engine/files.h"

namespace {

constexpr int BMP_FILE_HEADER = 14;
constexpr int BMP_INFO_HEADER = 40;
constexpr int BMP_PALETTE_BYTES = 256 * 4;
// The file header, the info header and the palette lie in front of the pixels; writebmp appends
// exactly this many bytes before the first row, so the sum must follow any change to its header
// fields.
constexpr int BMP_DATA_OFFSET = BMP_FILE_HEADER + BMP_INFO_HEADER + BMP_PALETTE_BYTES;  // 1078
constexpr int BMP_PIXELS_PER_METRE = 2834;                                              // 72 dots per inch
constexpr int SCREENSHOT_LAST = 9999;

// BMP fields are little-endian, so the low byte goes first whatever the host's own order; bits
// above 16 are dropped.
void put16(std::string& out, uint32_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

// Low half first, so 1078 (0x436) is stored as 36 04 00 00.
void put32(std::string& out, uint32_t value) {
  put16(out, value & 0xFFFF);
  put16(out, value >> 16);
}

// Each byte is widened to unsigned before its shift, so a high top byte reaches bit 31 without
// overflowing a signed int; the result may be negative.
int32_t get32(const uint8_t* bytes) {
  return static_cast<int32_t>(uint32_t{bytes[0]} | (uint32_t{bytes[1]} << 8) | (uint32_t{bytes[2]} << 16) |
                              (uint32_t{bytes[3]} << 24));
}

}  // namespace

bool writebmp(const fs::path& file, int32_t width, int32_t height, std::span<const uint8_t> pixels,
              const MasterPalette& palette) {
  // Rows are padded to whole 4-byte units; a page (320 wide) needs none.
  const int64_t stride = (int64_t{width} + 3) / 4 * 4;
  const int64_t imagebytes = stride * height;
  if (width <= 0 || height <= 0 || int64_t{width} * height > static_cast<int64_t>(pixels.size()) ||
      imagebytes > 0x7FFFFFFF - BMP_DATA_OFFSET) {
    debuglogline("writebmp: bad picture size " + std::to_string(width) + "x" + std::to_string(height) + " for " +
                 file.string());
    return false;
  }
  if (canwritefile(file) != -1) return false;
  std::string bytes;
  bytes.reserve(static_cast<size_t>(BMP_DATA_OFFSET + imagebytes));
  bytes += "BM";
  put32(bytes, static_cast<uint32_t>(BMP_DATA_OFFSET + imagebytes));
  put32(bytes, 0);
  put32(bytes, BMP_DATA_OFFSET);
  put32(bytes, BMP_INFO_HEADER);
  put32(bytes, static_cast<uint32_t>(width));
  put32(bytes, static_cast<uint32_t>(height));
  put16(bytes, 1);  // planes
  put16(bytes, 8);  // bits per pixel
  put32(bytes, 0);  // no compression
  put32(bytes, static_cast<uint32_t>(imagebytes));
  put32(bytes, BMP_PIXELS_PER_METRE);
  put32(bytes, BMP_PIXELS_PER_METRE);
  put32(bytes, 256);
  put32(bytes, 256);
  for (const PalEntry& entry : palette) {
    bytes.push_back(static_cast<char>(entry.b));
    bytes.push_back(static_cast<char>(entry.g));
    bytes.push_back(static_cast<char>(entry.r));
    bytes.push_back('\0');
  }
  // Bottom row first.
  for (int64_t y = height - 1; y >= 0; --y) {
    const uint8_t* row = pixels.data() + y * width;
    bytes.append(reinterpret_cast<const char*>(row), static_cast<size_t>(width));
    bytes.append(static_cast<size_t>(stride - width), '\0');
  }
  const fs::path target = resolve_path(file);
  std::FILE* out = std::fopen(target.c_str(), "wb");
  if (!out) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  const int error = errno;
  ok = std::fclose(out) == 0 && ok;
  if (!ok) {
    // No picture cut short is left under the name.
    ::unlink(target.c_str());
    errno = error;
  }
  return ok;
}

bool savepagebmp(const fs::path& file, int32_t page, const MasterPalette& palette) {
  if (display_screenshot(file.string(), page) != 0) return true;
  const VideoPage* source = page_at(page);
  if (!source) return false;
  return writebmp(file, PAGE_WIDTH, PAGE_HEIGHT, source->pixels, palette);
}

// On a 0 return info is left as it was. Sizes are passed on as stored, so a top-down file gives a
// negative height.
int32_t readbmpinfo(const fs::path& file, BmpHeaderInfo& info) {
  std::string bytes;
  if (!read_regular_file(resolve_path(file), 0, BMP_FILE_HEADER + BMP_INFO_HEADER, bytes, "")) return 0;
  uint8_t header[BMP_FILE_HEADER + BMP_INFO_HEADER] = {};
  // The zeroed array supplies the missing bytes of a short file; the copy relies on the read
  // giving no more than the 54 bytes asked for.
  std::copy(bytes.begin(), bytes.end(), header);
  if (bytes.size() < 2 || header[0] != 'B' || header[1] != 'M') return 0;
  // A header cut short reads its missing fields as 0.
  const uint8_t* infoheader = header + BMP_FILE_HEADER;
  info.width = get32(infoheader + 4);
  info.height = get32(infoheader + 8);
  info.bitcount = infoheader[14] | (infoheader[15] << 8);
  info.compression = get32(infoheader + 16);
  info.reserved = 0;
  return -1;
}

int32_t nearestmastercolor(const MasterPalette& palette, int32_t red, int32_t green, int32_t blue) {
  int32_t best = 0;
  // -1 marks that no entry has been measured yet, since a squared distance can't be negative.
  int64_t bestdistance = -1;
  for (int32_t i = 0; i < 256; ++i) {
    const PalEntry& entry = palette[static_cast<size_t>(i)];
    const int64_t dr = int64_t{entry.r} - red, dg = int64_t{entry.g} - green, db = int64_t{entry.b} - blue;
    const int64_t distance = dr * dr + dg * dg + db * db;
    if (distance == 0) return i;
    // The strict comparison keeps the first of equals: for red 10, entries with red 8 and then 12
    // both measure 4, and the earlier one stays.
    if (bestdistance < 0 || distance < bestdistance) {
      best = i;
      bestdistance = distance;
    }
  }
  return best;
}

fs::path savescreenbmp(const fs::path& gamefile, int32_t page) {
  // The next number to try, per game, so that F12 held down tests one or two
  // names a tick rather than every name taken so far.
  static std::mutex guard;
  static std::map<std::string, int32_t> nextnumber;
  std::lock_guard<std::mutex> lock(guard);
  const std::string base = fs::path(gamefile).replace_extension().string();
  int32_t& next = nextnumber[base];
  fs::path target;
  for (int32_t n = next; n <= SCREENSHOT_LAST; ++n) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%04d", static_cast<int>(n));
    target = resolve_path(base + digits + ".bmp");
    next = n;
    std::error_code ec;
    if (!fs::exists(target, ec)) break;
  }
  // A screenshot that cannot be written (a read-only folder, a full disk) is
  // logged once, not at every press or every tick that F12 is held; one that
  // is written again brings the line back for the next failure.
  static bool failurelogged = false;
  errno = 0;
  if (savepagebmp(target, page, masterpal)) {
    failurelogged = false;
  } else if (!failurelogged) {
    failurelogged = true;
    debuglogline("screenshot: could not write " + target.string() + (errno != 0 ? std::string(": ") + std::strerror(errno) : "") +
                 "; further screenshots that fail are not logged");
  }
  if (next < SCREENSHOT_LAST) ++next;
  return target;
}
