/*
 * Builds fonts as planes of one-byte pixels and draws text from them. A glyph plane uses pixel
 * value 1, and an edge or shadow plane uses the font's new cols value, so drawtext can look up
 * both in one colour table. Derived fonts share the source's glyph plane through frame.refcount
 * and own just the plane they add. installgamefont makes the plain font first and the edged one
 * from it, and printtext and printedged install the built-in font when no plain glyph plane exists
 * yet.
 */
#include "engine/fonts.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/bmp.h"
#include "engine/debuglog.h"
#include "engine/files.h"
#include "engine/draw.h"
#include "engine/util.h"
#include "engine/video.h"

GameFont plainfont;
GameFont edgefont;
int32_t textfg = 0;
int32_t textbg = 0;

namespace {

// The caller receives the first reference, which releaseplane must give back. Fonts with glyphs of
// varying size use a strip of height 1, since glyphs are found by offset and not by frame
// position.
FontPlane* newplane(int32_t w, int32_t h) {
  FontPlane* plane = new FontPlane;
  plane->frame.w = w;
  plane->frame.h = h;
  plane->frame.pixels.assign(static_cast<size_t>(w) * h, 0);
  plane->frame.refcount = 1;
  return plane;
}

// Drops one holder's reference and deletes the plane with the last one. The pointer is cleared
// either way, so freeing the same font twice does nothing the second time.
void releaseplane(FontPlane*& plane) {
  if (!plane) return;
  if (--plane->frame.refcount <= 0) delete plane;
  plane = nullptr;
}

// The glyph's bytes lie within its plane.
bool glyphfits(const FontPlane& plane, const GlyphInfo& glyph) {
  // 64-bit sums keep a large offset from wrapping round and passing the test.
  const int64_t end = int64_t{glyph.offset} + int64_t{glyph.w} * glyph.h;
  return glyph.offset >= 0 && end <= static_cast<int64_t>(plane.frame.pixels.size());
}

void ensurefont() {
  if (!plainfont.planes[1]) installbuiltinfont();
}

int8_t clampoffset(int64_t n) { return static_cast<int8_t>(std::clamp<int64_t>(n, -128, 127)); }

}  // namespace

void fontfree(GameFont& font) {
  releaseplane(font.planes[0]);
  releaseplane(font.planes[1]);
}

void createplainfont(GameFont& font, std::span<const int32_t> fontdata) {
  fontfree(font);
  if (fontdata.size() < FONT_DATA_WORDS)
    debuglogline("createplainfont: font data has " + std::to_string(fontdata.size()) + " of " +
                 std::to_string(FONT_DATA_WORDS) + " elements; the rest is blank");
  FontPlane* plane = newplane(8, 8 * 256);
  for (int32_t c = 0; c < 256; ++c) {
    GlyphInfo& glyph = plane->glyphs[static_cast<size_t>(c)];
    glyph = GlyphInfo{64 * c, 0, 0, 8, 8};
    for (int32_t x = 0; x < 8; ++x) {
      // Two columns share an element. For character 65, pixel x = 3, y = 2 comes from element 261,
      // high byte, bit 2, and goes to byte 64 * 65 + 2 * 8 + 3 = 4179.
      const size_t element = static_cast<size_t>(4 * c + x / 2);
      const int32_t word = element < fontdata.size() ? fontdata[element] : 0;
      const int32_t column = (x % 2 ? word >> 8 : word) & 0xFF;
      for (int32_t y = 0; y < 8; ++y)
        plane->frame.pixels[static_cast<size_t>(64 * c + y * 8 + x)] = (column >> y) & 1;
    }
  }
  font.planes[1] = plane;
  font.widths.fill(8);
  font.h = 8;
  font.offx = 0;
  font.offy = 0;
  font.cols = 1;
}

namespace {

// The glyph plane of the font a new font is made from, held once more (the new
// font may be the source itself, which fontfree empties); null, with the log
// line naming the maker, when there is nothing to make it from.
FontPlane* holdsourceglyphs(const char* maker, GameFont* newfont, const GameFont* source) {
  if (!source) {
    debuglogline(std::string(maker) + " wasn't passed a font!");
    return nullptr;
  }
  if (!source->planes[1]) {
    debuglogline(std::string(maker) + " was passed a blank font!");
    return nullptr;
  }
  if (!newfont) return nullptr;
  FontPlane* glyphs = source->planes[1];
  // This reference passes to newfont->planes[1]. It has to be taken before the maker calls
  // fontfree, or the glyphs would be deleted when newfont is also the source.
  glyphs->frame.refcount++;
  return glyphs;
}

}  // namespace

void createedgefont(GameFont* newfont, const GameFont* source) {
  FontPlane* glyphs = holdsourceglyphs("createedgefont", newfont, source);
  if (!glyphs) return;
  // The copy's plane pointers are not counted and may dangle once newfont is freed, so just its
  // measurements are used below.
  const GameFont from = *source;
  fontfree(*newfont);
  newfont->planes[1] = glyphs;
  newfont->widths = from.widths;
  newfont->h = from.h;
  newfont->offx = from.offx;
  newfont->offy = from.offy;
  newfont->cols = from.cols + 1;

  int64_t total = 0;
  for (const GlyphInfo& glyph : glyphs->glyphs) total += int64_t{glyph.w + 2} * (glyph.h + 2);
  FontPlane* edge = newplane(static_cast<int32_t>(total), 1);
  // The plain font has cols 1, so its outline pixels hold 2 and take their colour from colours[2].
  const uint8_t edgecolour = static_cast<uint8_t>(newfont->cols);
  int32_t offset = 0;
  for (size_t c = 0; c < 256; ++c) {
    const GlyphInfo& src = glyphs->glyphs[c];
    GlyphInfo& dst = edge->glyphs[c];
    const int32_t ew = src.w + 2, eh = src.h + 2;
    // The outline adds a pixel on every side, so the glyph record starts one pixel further left
    // and up: an 8 by 8 glyph at (0, 0) gets a 10 by 10 outline at (-1, -1).
    dst = GlyphInfo{offset, clampoffset(src.xoff - 1), clampoffset(src.yoff - 1), static_cast<uint8_t>(std::min(ew, 255)),
                    static_cast<uint8_t>(std::min(eh, 255))};
    // A glyph too large for the byte-sized outline measurements, or lying outside its plane, keeps
    // a blank outline. Its room is still skipped below, which keeps later offsets in step with
    // total.
    if (glyphfits(*glyphs, src) && ew <= 255 && eh <= 255) {
      const uint8_t* pixels = glyphs->frame.pixels.data() + src.offset;
      uint8_t* out = edge->frame.pixels.data() + offset;
      for (int32_t y = 0; y < src.h; ++y)
        for (int32_t x = 0; x < src.w; ++x) {
          if (!pixels[y * src.w + x]) continue;
          // The source pixel sits at (x + 1, y + 1) of the edge glyph.
          out[y * ew + (x + 1)] = edgecolour;
          // The four direct neighbours are marked, not the diagonal ones. Marks that fall inside
          // the letter are covered when the glyph plane is drawn over them.
          out[(y + 1) * ew + x] = edgecolour;
          out[(y + 1) * ew + (x + 2)] = edgecolour;
          out[(y + 2) * ew + (x + 1)] = edgecolour;
        }
    }
    offset += ew * eh;
  }
  newfont->planes[0] = edge;
}

void createshadowfont(GameFont* newfont, const GameFont* source, int32_t dx, int32_t dy) {
  FontPlane* glyphs = holdsourceglyphs("createshadowfont", newfont, source);
  if (!glyphs) return;
  const GameFont from = *source;
  fontfree(*newfont);
  *newfont = from;
  // The assignment above copied source's plane pointers without counting them. Both must be
  // replaced, here and at the end, before newfont can be freed.
  newfont->planes[1] = glyphs;
  newfont->cols = from.cols + 1;
  FontPlane* shadow = new FontPlane(*glyphs);
  // The copied count belongs to the holders of the glyph plane; this new plane has one.
  shadow->frame.refcount = 1;
  shadow->frame.cachekey.clear();
  for (GlyphInfo& glyph : shadow->glyphs) {
    glyph.xoff = clampoffset(int64_t{glyph.xoff} + dx);
    glyph.yoff = clampoffset(int64_t{glyph.yoff} + dy);
  }
  for (uint8_t& pixel : shadow->frame.pixels)
    if (pixel) pixel = static_cast<uint8_t>(newfont->cols);
  newfont->planes[0] = shadow;
}

namespace {

// A glyph picture: an uncompressed 8-bit BMP of at most 255 by 255, its
// non-zero pixels the glyph. False when the file is missing or of another kind.
bool readglyphbmp(const fs::path& file, std::vector<uint8_t>& pixels, int32_t& w, int32_t& h) {
  BmpHeaderInfo info;
  if (readbmpinfo(file, info) != -1) return false;
  // Widened before abs, because the lowest 32-bit height has no positive 32-bit counterpart.
  const int64_t height = std::abs(int64_t{info.height});
  if (info.bitcount != 8 || info.compression != 0 || info.width <= 0 || info.width > 255 || height == 0 ||
      height > 255) {
    debuglogline("font_loadbmps: " + file.string() + " is not an uncompressed 8-bit picture of at most 255x255");
    return false;
  }
  std::FILE* f = fopen_regular(file, "rb");
  if (!f) return false;
  uint8_t header[14] = {};
  const bool gotheader = std::fread(header, 1, sizeof header, f) == sizeof header;
  const long dataoffset = header[10] | (header[11] << 8) | (header[12] << 16) | (long{header[13]} << 24);
  // BMP rows are padded to a multiple of four bytes: width 5 takes 8 bytes, width 8 also takes 8.
  const int64_t stride = (int64_t{info.width} + 3) / 4 * 4;
  std::vector<uint8_t> rows(static_cast<size_t>(stride * height), 0);
  const bool ok = gotheader && std::fseek(f, dataoffset, SEEK_SET) == 0 &&
                  std::fread(rows.data(), 1, rows.size(), f) == rows.size();
  std::fclose(f);
  if (!ok) {
    debuglogline("font_loadbmps: " + file.string() + " is cut short");
    return false;
  }
  // The outputs are set after all checks and reads have passed, so a false return leaves them
  // unchanged.
  w = info.width;
  h = static_cast<int32_t>(height);
  pixels.assign(static_cast<size_t>(w) * h, 0);
  // Rows are stored bottom-up unless the height is negative.
  for (int32_t y = 0; y < h; ++y) {
    const int64_t stored = info.height > 0 ? h - 1 - y : y;
    for (int32_t x = 0; x < w; ++x)
      pixels[static_cast<size_t>(y) * w + x] = rows[static_cast<size_t>(stored * stride + x)] ? 1 : 0;
  }
  return true;
}

}  // namespace

void font_loadbmps(GameFont& font, const GameFont* fallback) {
  fontfree(font);
  font.h = 6;
  font.offx = 0;
  font.offy = 0;
  font.cols = 1;
  // Read after font is freed, so a fallback that is font itself counts as having no glyphs.
  const FontPlane* spare = fallback ? fallback->planes[1] : nullptr;
  std::vector<uint8_t> buffer;
  std::array<GlyphInfo, 256> glyphs{};
  std::vector<uint8_t> pixels;
  for (int32_t c = 0; c < 256; ++c) {
    int32_t w = 0, h = 0;
    GlyphInfo& glyph = glyphs[static_cast<size_t>(c)];
    if (readglyphbmp(resolve_path(fs::path("testfont") / (std::to_string(c) + ".bmp")), pixels, w, h)) {
      glyph = GlyphInfo{static_cast<int32_t>(buffer.size()), 0, 0, static_cast<uint8_t>(w), static_cast<uint8_t>(h)};
      font.widths[static_cast<size_t>(c)] = w;
    } else {
      if (!spare) {
        debuglogline("font_loadbmps: fallback font not provided");
        return;
      }
      const GlyphInfo& from = spare->glyphs[static_cast<size_t>(c)];
      glyph = from;
      // The fallback glyph keeps its size and offsets, but its bytes move to the end of the new
      // buffer, so its start must be the buffer's size before the insert below.
      glyph.offset = static_cast<int32_t>(buffer.size());
      pixels.clear();
      if (glyphfits(*spare, from))
        pixels.assign(spare->frame.pixels.begin() + from.offset,
                      spare->frame.pixels.begin() + from.offset + from.w * from.h);
      else
        pixels.assign(static_cast<size_t>(from.w) * from.h, 0);
      font.widths[static_cast<size_t>(c)] = fallback->widths[static_cast<size_t>(c)];
    }
    buffer.insert(buffer.end(), pixels.begin(), pixels.end());
  }
  // The strip's width is taken from the buffer before the move empties it.
  FontPlane* plane = newplane(static_cast<int32_t>(buffer.size()), 1);
  plane->frame.pixels = std::move(buffer);
  plane->glyphs = glyphs;
  font.planes[1] = plane;
}

void installgamefont(std::span<const int32_t> fontdata) {
  createplainfont(plainfont, fontdata);
  createedgefont(&edgefont, &plainfont);
  // Shifting the text by one brings the outline's -1 back to 0, so edged text at (0, 0) shows its
  // left and top outline. createedgefont copies h afresh from plainfont, so repeated installs give
  // 10 each time.
  edgefont.offx = 1;
  edgefont.offy = 1;
  edgefont.h += 2;
}

void installbuiltinfont() {
  std::array<int32_t, FONT_DATA_WORDS> data{};
  copybuiltinfont(data);
  installgamefont(data);
}

void settextcolors(int32_t foreground, int32_t background) {
  textfg = foreground;
  textbg = background;
}

void drawtext(std::string_view text, int32_t x, int32_t y, const GameFont& font, std::span<const uint8_t> colours,
              int32_t page) {
  VideoPage* p = page_at(page);
  if (!p) return;
  currentpage = page;
  const int64_t startx = int64_t{x} + font.offx;
  const int64_t starty = int64_t{y} + font.offy;
  const bool transparent = colours.empty() || colours[0] == 0;
  for (const FontPlane* plane : font.planes) {
    if (!plane) continue;
    int64_t cx = startx;
    // Unsigned, so that codes 128 to 255 index the upper half of the glyph table and not negative
    // positions.
    for (unsigned char c : text) {
      const GlyphInfo& glyph = plane->glyphs[c];
      if (glyphfits(*plane, glyph)) {
        const uint8_t* pixels = plane->frame.pixels.data() + glyph.offset;
        // Colour 0 is the background: left alone unless the table gives one.
        drawbuffer_scaled(pixels, transparent ? pixels : nullptr, glyph.w, glyph.h, colours,
                          saturate32(cx + glyph.xoff), saturate32(starty + glyph.yoff), 1, p);
      }
      // Tested after drawing, because an outline glyph with xoff -1 still touches the last column
      // when its pen stands at PAGE_WIDTH.
      if (cx >= PAGE_WIDTH) break;
      // Both planes advance by the font's widths, not the glyph's own, which keeps outline and
      // letter aligned.
      cx += font.widths[c];
    }
  }
}

void printtext(std::string_view text, int32_t x, int32_t y, int32_t page) {
  ensurefont();
  const uint8_t colours[2] = {static_cast<uint8_t>(textbg), static_cast<uint8_t>(textfg)};
  drawtext(text, x, y, plainfont, colours, page);
}

void printedged(std::string_view text, int32_t x, int32_t y, int32_t colour, int32_t page) {
  ensurefont();
  settextcolors(colour, 0);
  const uint8_t colours[3] = {0, static_cast<uint8_t>(colour), static_cast<uint8_t>(uicolors[UI_TEXT_EDGE])};
  drawtext(text, x, y, edgefont, colours, page);
}

// Counts 8 pixels a character: 10 characters around 160 start at 120. The right-hand limit is
// applied last and wins over 0, so 40 characters give -1.
int32_t centertextx(std::string_view text, int32_t centre) {
  const int64_t n = static_cast<int64_t>(text.size());
  return saturate32(std::min<int64_t>(std::max<int64_t>(int64_t{centre} - 4 * n, 0), 319 - 8 * n));
}
