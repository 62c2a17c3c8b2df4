// Sprite sets and palettes, their caches, scaled drawing and frame transformations.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "engine/files.h"
#include "engine/sprites.h"
#include "engine/util.h"
#include "engine/video.h"
#include "tests/harness/drawtest.h"

namespace {

// Checks loading, reference counting, drawing and transforming of sprite frames against values
// computed from simple formulas. The helpers write small sprite and palette files into the current
// directory, so a test can work out the pixel or colour it should get back. Fetched sets belong to
// a shared cache and go back through spriterelease, while frames made by newframe, a copy, a
// mirror or a dissolve step are freed with destroyframe. The fixture installs a default-palette
// hook before a test and afterwards expects no sprite references to be left.
void writefile(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::FILE* f = std::fopen(name.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// A sprite-set file of records of count frames of w by h, in which pixel
// (x, y) of frame f of record r has colour (r + f + x + 2 * y) mod 16.
uint8_t setpixel(int r, int f, int x, int y) { return static_cast<uint8_t>((r + f + x + 2 * y) % 16); }
// The file runs column by column, with two rows to a byte and the upper row in the high four bits.
// In record 0, frame 0, column 0 starts with colours 0 and 2, byte 0x02, and column 1 with 0x13. h
// must be even, or a column's last byte would carry a row beyond the frame.
void writeset(const std::string& name, int records, int count, int w, int h) {
  std::vector<uint8_t> bytes;
  for (int r = 0; r < records; ++r)
    for (int f = 0; f < count; ++f)
      for (int x = 0; x < w; ++x)
        for (int y = 0; y < h; y += 2) bytes.push_back(static_cast<uint8_t>(setpixel(r, f, x, y) << 4 | setpixel(r, f, x, y + 1)));
  writefile(name, bytes);
}

// A new-form .pal: header 4444 and last, then palette n colours 16n + i.
void writepal(const std::string& name, int last) {
  std::vector<uint8_t> bytes(16, 0);
  // Low byte first: 4444 is 0x115C, so the file starts with 0x5C, 0x11. The header fills 16 bytes,
  // which puts palette n at offset 16 + 16 * n.
  bytes[0] = 4444 & 0xFF;
  bytes[1] = 4444 >> 8;
  bytes[2] = static_cast<uint8_t>(last);
  for (int n = 0; n <= last; ++n)
    for (int i = 0; i < 16; ++i) bytes.push_back(static_cast<uint8_t>(16 * n + i));
  writefile(name, bytes);
}

// Adding the type gives sprites of equal number but different type different palettes: type 4,
// number 3 gives 7, type 0 gives 3. The -1 says that a sprite has no default.
int32_t defaultpalette(int32_t type, int32_t number) { return number == 99 ? -1 : type + number; }

class Sprites : public DrawTest {
 protected:
  void SetUp() override {
    DrawTest::SetUp();
    set_default_palette_hook(defaultpalette);
  }
  void TearDown() override {
    // The count must be read before the caches are destroyed, since a forgotten release would no
    // longer show afterwards.
    EXPECT_EQ(spritecache_total_refs(), 0);
    spritecaches_destroy();
    set_default_palette_hook(nullptr);
  }
};

TEST_F(Sprites, FetchSharesOneSetUntilTheLastRelease) {
  writeset("walk.pt4", 5, 8, 20, 20);
  SpriteFrame* a = spritesetfetch("walk.pt4", 3, 8, 20, 20);
  // Another spelling of the same path must reach the same entry, because the key holds just the
  // file name and the record number.
  SpriteFrame* b = spritesetfetch(std::filesystem::path(".") / "walk.pt4", 3, 8, 20, 20);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->refcount, 2);
  EXPECT_EQ(a->cachekey, "walk.pt4#3");
  EXPECT_EQ(a->framecount, 8);
  // Record 3 starts 3 * 8 * 200 bytes in; each byte is two rows of one column.
  for (int f : {0, 7})
    for (int y : {0, 1, 19})
      for (int x : {0, 13}) {
        SCOPED_TRACE(testing::Message() << f << " " << x << "," << y);
        const SpriteFrame* frame = spriteframe_at(a, f);
        ASSERT_NE(frame, nullptr);
        // Pixels in memory run row by row, unlike the columns of the file. The formula weighs x
        // and y differently, so swapped axes would show.
        EXPECT_EQ(frame->pixels[static_cast<size_t>(y * 20 + x)], setpixel(3, f, x, y));
        EXPECT_EQ(frame->mask[static_cast<size_t>(y * 20 + x)], setpixel(3, f, x, y) ? 255 : 0);
      }
  EXPECT_EQ(spriteframe_at(a, 8), nullptr);
  spriterelease(a);
  EXPECT_EQ(a, nullptr);
  EXPECT_EQ(spritecache_refs("walk.pt4#3"), 1);
  spriterelease(b);
  // -1 means the cache has no such entry. A set leaves with its last reference, whereas a released
  // palette stays cached with a count of 0.
  EXPECT_EQ(spritecache_refs("walk.pt4#3"), -1);
  EXPECT_EQ(spritesetfetch("missing.pt4", 0, 8, 20, 20), nullptr);
}

TEST_F(Sprites, RecordPastTheEndIsZeroFilledAndLogged) {
  writeset("short.pt1", 1, 1, 34, 34);
  // One record takes 34 * 34 / 2 = 578 bytes, so record 2 would start at byte 1156 of a 578-byte
  // file. The fetch still succeeds, and its blank set needs a release like any other.
  SpriteFrame* set = spritesetfetch("short.pt1", 2, 1, 34, 34);
  ASSERT_NE(set, nullptr);
  EXPECT_TRUE(logged("spritesetfetch: short.pt1#2 reaches past the end"));
  EXPECT_EQ(std::count(set->pixels.begin(), set->pixels.end(), 0), 34 * 34);
  spriterelease(set);
  EXPECT_EQ(spritesetfetch("short.pt1", -1, 1, 34, 34), nullptr);
  EXPECT_EQ(spritesetfetch("short.pt1", 0, 100000, 1000, 1000), nullptr);
  EXPECT_TRUE(logged("spritesetfetch: bad request"));
}

// A sprite or palette file that is a pipe or a folder is refused at every
// fetch (and at the test that it can be read), but told of once: a game start
// that asks for it a hundred times adds one line per file to the log.
TEST_F(Sprites, RefusedFilesAreLoggedOncePerFile) {
  ASSERT_EQ(::mkfifo("pipe.pt4", 0600), 0);
  std::filesystem::create_directory("folder.pt4");
  ASSERT_EQ(::mkfifo("pipe.pal", 0600), 0);
  const size_t mark = debuglog_mark();
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(spritesetfetch("pipe.pt4", i, 8, 20, 20), nullptr);
    EXPECT_EQ(spritesetfetch("folder.pt4", i, 8, 20, 20), nullptr);
    EXPECT_EQ(spritepalfetch("pipe.pal", i, 0, 0), nullptr);
    EXPECT_EQ(canreadfile("pipe.pt4"), 0);
  }
  const std::vector<std::string> lines = debuglog_lines();
  ASSERT_EQ(lines.size(), mark + 3);
  for (const char* file : {"pipe.pt4", "folder.pt4", "pipe.pal"}) {
    SCOPED_TRACE(file);
    EXPECT_EQ(std::count_if(lines.begin() + static_cast<std::ptrdiff_t>(mark), lines.end(),
                            [&](const std::string& line) {
                              return line.find(file) != std::string::npos && line.find("not a regular file") != std::string::npos;
                            }),
              1);
  }
  // The same name made anew is told of again.
  std::filesystem::remove("pipe.pt4");
  std::filesystem::create_directory("pipe.pt4");
  EXPECT_EQ(spritesetfetch("pipe.pt4", 0, 8, 20, 20), nullptr);
  EXPECT_EQ(debuglog_lines().size(), mark + 4);
}

TEST_F(Sprites, PaletteFormsNumbersAndDefaults) {
  writepal("game.pal", 10);
  // The old form has 7 header bytes, then 16 bytes for each palette, here three. Each byte equals
  // its own offset, so the first two are 0 and 1 and cannot be taken for the 4444 mark.
  std::vector<uint8_t> old(7 + 16 * 3);
  for (size_t i = 0; i < old.size(); ++i) old[i] = static_cast<uint8_t>(i);
  writefile("old.pal", old);
  struct Case {
    const char* file;
    int32_t palette, type, number;
    int first;  // colour 0 expected, -1 for no palette
  };
  const Case cases[] = {
      {"game.pal", 10, 0, 0, 160},  // bytes 176..191
      {"game.pal", 11, 0, 0, -1},   // past the last palette
      {"game.pal", -2, 0, 0, -1},   // below -1: none
      {"game.pal", -1, 4, 3, 112},  // the default palette of walkabout 3 is 7
      {"game.pal", -1, 4, 99, -1},  // a sprite without a default palette
      {"old.pal", 0, 0, 0, 7},      // bytes 7..22
      {"missing.pal", 0, 0, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.file << " " << c.palette);
    SpritePalette* pal = spritepalfetch(c.file, c.palette, c.type, c.number);
    if (c.first < 0) {
      EXPECT_EQ(pal, nullptr);
      continue;
    }
    ASSERT_NE(pal, nullptr);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(pal->col[static_cast<size_t>(i)], c.first + i);
    spritepalrelease(pal);
    EXPECT_EQ(pal, nullptr);
  }
}

TEST_F(Sprites, PalettesStayCachedAndDefaultsAreKeptPerSprite) {
  writepal("game.pal", 20);
  SpritePalette* given = spritepalfetch("game.pal", 7, 0, 0);
  SpritePalette* walk = spritepalfetch("game.pal", -1, 4, 3);
  SpritePalette* hero = spritepalfetch("game.pal", -1, 0, 3);
  // Both hold the colours of palette 7, yet they are separate objects: one was asked for by
  // number, the other found as a sprite's default, and the two are cached apart.
  EXPECT_NE(given, walk);
  EXPECT_NE(walk, hero);  // same sprite number, another type: another default
  EXPECT_EQ(hero->col[0], 3 * 16);
  EXPECT_EQ(spritepalcache_refs("game.pal#7:0"), 1);
  SpritePalette* keep = given;
  spritepalrelease(given);
  EXPECT_EQ(spritepalcache_refs("game.pal#7:0"), 0);
  SpritePalette* again = spritepalfetch("game.pal", 7, 0, 0);
  EXPECT_EQ(again, keep);
  EXPECT_EQ(again->refcount, 1);
  for (SpritePalette** p : {&again, &walk, &hero}) spritepalrelease(*p);
  spritepalcacheclear();
  EXPECT_EQ(spritepalcache_refs("game.pal#7:0"), -1);
}

TEST_F(Sprites, ReferenceCountSoak) {
  writeset("soak.pt0", 80, 2, 8, 8);
  writepal("soak.pal", 100);
  std::mt19937 rng(12345);
  std::vector<SpriteFrame*> sets;
  std::vector<SpritePalette*> pals;
  // More sets at once than the first cache holds, then a random mix.
  for (int32_t record = 0; record < 70; ++record) sets.push_back(spritesetfetch("soak.pt0", record, 2, 8, 8));
  for (int step = 0; step < 3000; ++step) {
    // 0 fetches a set, 1 releases one, 2 fetches a palette and 3 releases one. An empty list turns
    // the step into a fetch, so no index below is taken modulo zero.
    const int op = static_cast<int>(rng() % 4);
    if (op == 0 || sets.empty()) {
      SpriteFrame* set = spritesetfetch("soak.pt0", static_cast<int32_t>(rng() % 80), 2, 8, 8);
      ASSERT_NE(set, nullptr);
      sets.push_back(set);
    } else if (op == 1) {
      const size_t i = rng() % sets.size();
      spriterelease(sets[i]);
      sets.erase(sets.begin() + static_cast<ptrdiff_t>(i));
    } else if (op == 2 || pals.empty()) {
      // Asks for palettes -1 to 98. For -1 the hook gives 4 + number, at most 4 + 89 = 93, which
      // lies within the file's palettes 0 to 100.
      SpritePalette* pal = spritepalfetch("soak.pal", static_cast<int32_t>(rng() % 100) - 1, 4,
                                          static_cast<int32_t>(rng() % 90));
      if (pal) pals.push_back(pal);
    } else {
      const size_t i = rng() % pals.size();
      spritepalrelease(pals[i]);
      pals.erase(pals.begin() + static_cast<ptrdiff_t>(i));
    }
  }
  EXPECT_GT(spritecache_slots(), SPRITE_CACHE_FIRST_SIZE);  // the cache grew
  for (SpriteFrame*& set : sets) spriterelease(set);
  for (SpritePalette*& pal : pals) spritepalrelease(pal);
  EXPECT_EQ(spritecache_total_refs(), 0);
  EXPECT_EQ(spritepalcache_total_refs(), 0);
}

TEST_F(Sprites, CacheReportFreesLeakedSets) {
  writeset("leak.pt5", 2, 2, 24, 24);
  SpriteFrame* leaked = spritesetfetch("leak.pt5", 1, 2, 24, 24);
  spriteaddref(leaked);
  // The report frees the set in spite of its two open references, so leaked dangles from here on
  // and must be neither used nor released.
  spritecachereport();
  EXPECT_TRUE(logged("warning: leaked sprite: leak.pt5#1 with 2 references"));
  EXPECT_EQ(spritecache_refs("leak.pt5#1"), -1);
}

TEST_F(Sprites, ValidityChecks) {
  SpriteFrame* own = newframe(4, 4, false);
  EXPECT_EQ(spritevalid(own), -1);
  own->refcount = 0;
  EXPECT_EQ(spritevalid(own), 0);
  own->refcount = 100001;
  EXPECT_EQ(spritevalid(own), 0);
  // Restoring the count leaves the emptied pixel buffer as the sole reason for the next check to
  // fail.
  own->refcount = NOREFC;
  own->pixels.clear();
  EXPECT_EQ(spritevalidreport(own), 0);
  EXPECT_TRUE(logged("Invalid sprite:  (0x"));
  EXPECT_EQ(spritevalid(nullptr), 0);
  destroyframe(own);
}

// A frame whose pixel (x, y) is 1 + (x + y) mod 15, with a full mask.
SpriteFrame* patterned(int w, int h) {
  SpriteFrame* frame = newframe(w, h, true);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      frame->pixels[static_cast<size_t>(y * w + x)] = static_cast<uint8_t>(1 + (x + y) % 15);
      frame->mask[static_cast<size_t>(y * w + x)] = 255;
    }
  return frame;
}

int erased(const SpriteFrame* frame) { return static_cast<int>(std::count(frame->mask.begin(), frame->mask.end(), 0)); }

TEST_F(Sprites, DissolveStyles) {
  SpriteFrame* frame = patterned(20, 20);
  struct Case {
    int32_t total, elapsed, style, erased;
  };
  // Style 2 drops the pixels with x + y <= s, where s = 20 / total * elapsed * 2. At 0 ticks only
  // (0, 0) meets that; at 10 of 10, s is 40 and exceeds the far corner's 38.
  const Case cases[] = {
      {10, 10, 2, 400},  // the diagonal wipe has passed every pixel
      {10, 0, 0, 0},     {10, 0, 2, 1},  // the wipe starts with the corner pixel   {10, 5, 1, 200},  // half the checkerboard
      {10, 10, 1, 400},  {0, 5, 2, 0},    {-3, 5, 0, 0},    // no length: drawn whole
      {10, 10, 3, 400},  {10, 1, 2, 15},  // s = 4: rows 0..4 lose 5, 4, 3, 2 and 1 pixels
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "style " << c.style << " " << c.elapsed << "/" << c.total);
    SpriteFrame* step = framedissolvestep(frame, c.total, c.elapsed, c.style, 0);
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(step->refcount, NOREFC);
    EXPECT_EQ(erased(step), c.erased);
    destroyframe(step);
  }
  // The scatter erases the same pixels each step, plus more.
  SpriteFrame* early = framedissolvestep(frame, 10, 3, 0, 0);
  SpriteFrame* later = framedissolvestep(frame, 10, 6, 0, 0);
  EXPECT_GT(erased(later), erased(early));
  for (size_t i = 0; i < early->mask.size(); ++i)
    if (early->mask[i] == 0) {
      EXPECT_EQ(later->mask[i], 0) << i;
    }
  destroyframe(early);
  destroyframe(later);
  // A huge elapsed count finishes at once.
  SpriteFrame* huge = framedissolvestep(frame, 1, INT32_MAX, 0, 0);
  EXPECT_EQ(erased(huge), 400);
  destroyframe(huge);
  destroyframe(frame);
}

TEST_F(Sprites, SinkingMovesRowsDown) {
  SpriteFrame* frame = patterned(3, 40);
  // The final 1 works in place and returns the same frame, so there is just one to destroy. At 5
  // of 10 ticks the 40 rows have sunk by 40 * 5 / 10 = 20.
  SpriteFrame* same = framedissolvestep(frame, 10, 5, 3, 1);
  EXPECT_EQ(same, frame);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 3; ++x) {
      const size_t at = static_cast<size_t>(y * 3 + x);
      if (y < 20) {
        EXPECT_EQ(frame->mask[at], 0);
      } else {
        EXPECT_EQ(frame->mask[at], 255);
        EXPECT_EQ(frame->pixels[at], 1 + (x + y - 20) % 15);
      }
    }
  destroyframe(frame);
}

TEST_F(Sprites, ScaledMirroredAndDissolvedFramesOnAPage) {
  SpriteFrame* frame = patterned(10, 10);
  // One transparent corner shows where a mirror carries the mask: spritemirrorx takes it to (9,
  // 0), spritemirrory to (0, 9).
  frame->mask[0] = 0;
  SpritePalette pal;
  for (int i = 0; i < 16; ++i) pal.col[static_cast<size_t>(i)] = static_cast<uint8_t>(100 + i);

  // Scale 2 at x = -5, opaque: page column 0 shows frame column 2.
  spritedrawscaled(frame, &pal, -5, 0, 2, 0, 1);
  SpriteFrame* mirror = spritemirrorx(frame, 0);
  spritedrawscaled(mirror, nullptr, 40, 0, 1, 1, 1);
  SpriteFrame* flipped = spritemirrory(frame, 0);
  spritedrawscaled(flipped, &pal, 60, 0, 3, 1, 1);
  // 10 / 4 has to keep its fraction: rounded down to 2 it would give s = 4 and leave the diagonal
  // x + y = 5 standing.
  SpriteFrame* wiped = framedissolvestep(frame, 4, 1, 2, 0);
  spritedrawscaled(wiped, &pal, 100, 0, 1, 1, 1);

  PagePicture expected;
  auto colour = [](int x, int y) { return 1 + (x + y) % 15; };
  for (int py = 0; py < 20; ++py)
    for (int px = 0; px < 15; ++px) expected.set(px, py, static_cast<uint8_t>(100 + colour((px + 5) / 2, py / 2)));
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) {
      if (!(x == 9 && y == 0)) expected.set(40 + x, y, static_cast<uint8_t>(colour(9 - x, y)));
      // k walks the 3 by 3 block of one enlarged pixel, k % 3 across and k / 3 down. The
      // transparent corner leaves its entire block unset.
      if (!(x == 0 && y == 9))
        for (int k = 0; k < 9; ++k) expected.set(60 + 3 * x + k % 3, 3 * y + k / 3, static_cast<uint8_t>(100 + colour(x, 9 - y)));
      // Wipe at 1 of 4 ticks: s = 10 / 4 * 1 * 2 = 5, so x <= 5 - y is gone.
      if (x > 5 - y) expected.set(100 + x, y, static_cast<uint8_t>(100 + colour(x, y)));
    }
  EXPECT_TRUE(matches(1, expected, "sprites"));

  // In place mirroring keeps the frame and turns its buffers.
  EXPECT_EQ(spritemirrorx(mirror, 1), mirror);
  EXPECT_EQ(mirror->pixels, frame->pixels);
  EXPECT_EQ(mirror->mask, frame->mask);
  spritedrawscaled(nullptr, &pal, 0, 0, 2, 0, 1);
  EXPECT_TRUE(logged("trying to draw null sprite"));
  SpriteFrame* blank = framecopy(frame, 1);
  EXPECT_EQ(erased(blank), 100);
  EXPECT_EQ(std::count(blank->pixels.begin(), blank->pixels.end(), 0), 100);
  for (SpriteFrame** f : {&frame, &mirror, &flipped, &wiped, &blank}) destroyframe(*f);
}

}  // namespace
