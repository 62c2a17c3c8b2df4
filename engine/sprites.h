// Sprite frames (one byte per pixel with an optional mask), the sprite-set and
// 16-colour palette readers, the two reference-counted caches that share them,
// scaled drawing and the frame transformations (mirror, dissolve, copy, clear).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

// The reference count of a frame that belongs to its creator and is never cached.
constexpr int32_t NOREFC = -1234;
constexpr int32_t SPRITE_CACHE_FIRST_SIZE = 51;

struct SpriteFrame {
  int32_t w = 0;
  int32_t h = 0;
  std::vector<uint8_t> pixels;  // w * h colour numbers, row-major
  std::vector<uint8_t> mask;    // w * h bytes, 0 transparent, 255 opaque; empty = no mask
  int32_t refcount = NOREFC;
  std::string cachekey;         // only on the first frame of a cached set
  int32_t framecount = 1;       // frames in the set (kept on the first frame)

  bool hasmask() const { return !mask.empty(); }
};

struct SpritePalette {
  std::array<uint8_t, 16> col{};
  int32_t refcount = 0;
};

struct FrameCacheSlot {
  std::string key;  // "" = free
  SpriteFrame* frame = nullptr;
};
struct PaletteCacheSlot {
  std::string key;
  SpritePalette* pal = nullptr;
};

// Frame i of a set, or null (logged) when the set is null or i is out of range.
SpriteFrame* spriteframe_at(SpriteFrame* set, int32_t i);

// The shared frames of one record of a sprite-set file, or null when the file
// is missing. Release with spriterelease.
SpriteFrame* spritesetfetch(const std::filesystem::path& file, int32_t record, int32_t count, int32_t w,
                            int32_t h);
void spriterelease(SpriteFrame*& frameref);
void spriteaddref(SpriteFrame* frame);
// Frees a frame (or a whole set when given its first frame), removing a
// counted set's key from the cache; clears the pointer.
void destroyframe(SpriteFrame*& frameref);
// -1 when the frame looks sound, else 0.
int32_t spritevalid(const SpriteFrame* frame);
int32_t spritevalidreport(const SpriteFrame* frame);

// Uncounted frames the caller owns (free with destroyframe).
SpriteFrame* newframe(int32_t w, int32_t h, bool withmask);
SpriteFrame* framecopy(const SpriteFrame* frame, int32_t blank);
void frameclear(SpriteFrame* frame);
SpriteFrame* spritemirrorx(SpriteFrame* frame, int32_t inplace);
SpriteFrame* spritemirrory(SpriteFrame* frame, int32_t inplace);
// The frame elapsed ticks into a dissolve of total ticks; styles 0 scatter,
// 1 checkerboard, 2 diagonal wipe, 3 sinking.
constexpr int32_t DISSOLVE_STYLES = 4;
SpriteFrame* framedissolvestep(SpriteFrame* frame, int32_t total, int32_t elapsed, int32_t style,
                               int32_t inplace);

// Draws at an integer scale through an optional palette (null = raw colour numbers).
void spritedrawscaled(const SpriteFrame* frame, const SpritePalette* palette, int32_t x, int32_t y,
                      int32_t scale, int32_t transparent, int32_t page);

// A shared palette of a .pal lump; palette -1 is the default palette of that
// sprite (null when it has none). Release with spritepalrelease.
SpritePalette* spritepalfetch(const std::filesystem::path& file, int32_t palette, int32_t spritetype,
                              int32_t spritenumber);
void spritepalrelease(SpritePalette*& paletteref);

// Game end: logs and frees leaked sets and clears every key; frees every
// cached palette.
void spritecachereport();
void spritepalcacheclear();
// Program exit: both caches destroyed (they are re-created on next use).
void spritecaches_destroy();

// How many references the cache holds under a key (-1 = not cached); for
// reports and tests.
int32_t spritecache_refs(const std::string& key);
int32_t spritepalcache_refs(const std::string& key);
// Sum of the counts of every cached set and palette.
int64_t spritecache_total_refs();
int64_t spritepalcache_total_refs();
int32_t spritecache_slots();

// The default-palette lookup (sprite type and number to palette number, -1 for
// none), which belongs to the game data; start-up installs it.
using DefaultPaletteHook = int32_t (*)(int32_t spritetype, int32_t spritenumber);
void set_default_palette_hook(DefaultPaletteHook hook);
