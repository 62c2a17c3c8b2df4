/*
 * Loads 4-bit sprite frame sets and 16-colour palettes from files, shares them through two
 * reference-counted caches, and offers mirroring, dissolving and scaled drawing of single frames.
 * A fetch builds a text key, scans the cache, and on a miss reads the file and inserts the result
 * with one reference, which the caller gives back through the matching release. The two caches
 * treat the last release differently: a sprite set is freed at once and its slot emptied, while a
 * palette stays cached until its slot is needed. Frames made by copying or by newframe are never
 * entered in the cache and belong to the caller. The caches, the key buffer and the
 * default-palette hook are plain shared state without locking, so calls must not overlap between
 * threads.
 */
#include "engine/sprites.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string_view>

#include "engine/boxes.h"
#include "engine/debuglog.h"
#include "engine/draw.h"
#include "engine/files.h"
#include "engine/util.h"
#include "engine/video.h"

namespace {

// An empty key marks a free slot. The cache owns the sets it points to, so a slot must be emptied
// whenever its set is freed elsewhere.
std::vector<FrameCacheSlot> framecache;
std::vector<PaletteCacheSlot> palcache;
// Maps a sprite type and number to a palette number, negative for none. It runs while
// spritepalfetch still holds the shared key buffer, so a hook must not fetch sprites or palettes
// itself.
DefaultPaletteHook defaultpalettehook = nullptr;

// The largest frame set read from a file; anything bigger is a corrupt request.
constexpr int64_t MAX_SET_PIXELS = int64_t{1} << 26;

// Has to run before growcache, which subtracts 1 from the size and would wrap around on an empty
// vector.
void ensurecache(auto& cache) {
  if (cache.empty()) cache.resize(SPRITE_CACHE_FIRST_SIZE);
}

// A full cache grows to a new upper bound of old * 1.3 + 5.
template <class Slot>
size_t growcache(std::vector<Slot>& cache) {
  const size_t firstnew = cache.size();
  // The formula works on the highest index, not the count: 51 slots have upper bound 50, giving 50
  // * 1.3 + 5 = 70 and so 71 slots. The returned 51 is the first of the new, empty ones.
  const double upper = static_cast<double>(cache.size() - 1) * 1.3 + 5;
  cache.resize(static_cast<size_t>(round_half_even(upper)) + 1);
  return firstnew;
}

// The last component of a path, without allocating.
std::string_view filenamepart(const std::filesystem::path& file) {
  // The view points into the path's own string, so it is valid only while the path lives. Both
  // kinds of slash count as separators.
  std::string_view name = file.native();
  const size_t cut = name.find_last_of("/\\");
  return cut == std::string_view::npos ? name : name.substr(cut + 1);
}

// Key text built in a buffer that keeps its capacity, so a lookup of an
// already cached key does not allocate.
std::string& keybuffer() {
  // One buffer serves both fetch functions. The returned reference is overwritten by the next
  // call, so a key still in use must not be followed by another keybuffer call.
  static std::string buffer;
  buffer.clear();
  return buffer;
}

void appendnumber(std::string& text, int64_t n) {
  char digits[24];
  const int len = std::snprintf(digits, sizeof digits, "%" PRId64, n);
  text.append(digits, static_cast<size_t>(std::max(len, 0)));
}

// Uses the array form even for a single frame, because frames are freed with delete[]. Running out
// of memory comes back as null instead of an exception.
SpriteFrame* allocframes(int32_t count) {
  try {
    return new SpriteFrame[static_cast<size_t>(count)];
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// Stores a set with one reference. The first empty slot or slot with the same key wins; failing
// that, the last slot whose set has no references left is recycled, and only then does the cache
// grow.
void framecacheinsert(const std::string& key, SpriteFrame* frame) {
  ensurecache(framecache);
  int64_t reusable = -1;
  for (size_t i = 0; i < framecache.size(); ++i) {
    FrameCacheSlot& slot = framecache[i];
    if (slot.key.empty()) {
      slot.key = key;
      slot.frame = frame;
      frame->refcount = 1;
      return;
    }
    if (slot.key == key) {
      // A stale set under the same key leaves the cache; its holders keep it.
      if (slot.frame) {
        slot.frame->refcount = 0;
        slot.frame->cachekey.clear();
      }
      slot.frame = frame;
      frame->refcount = 1;
      return;
    }
    // Only remembered, not taken at once, since a later slot may still be empty or carry the same
    // key.
    if (slot.frame && slot.frame->refcount <= 0) reusable = static_cast<int64_t>(i);
  }
  size_t place;
  if (reusable >= 0) {
    place = static_cast<size_t>(reusable);
    SpriteFrame* old = framecache[place].frame;
    // The slot is emptied before the old set is deleted, so the cache at no point refers to freed
    // memory.
    framecache[place] = FrameCacheSlot{};
    if (old) {
      old->cachekey.clear();
      delete[] old;
    }
  } else {
    // Growing may move the whole vector, which is why the slot is addressed by index from here on
    // and not by reference.
    place = growcache(framecache);
  }
  framecache[place].key = key;
  framecache[place].frame = frame;
  frame->refcount = 1;
}

// Called before a counted set is deleted; without it a later lookup would read a dangling pointer.
void forgetframe(const SpriteFrame* frame) {
  for (FrameCacheSlot& slot : framecache) {
    if (slot.frame == frame) slot = FrameCacheSlot{};
  }
}

// Fills one frame from a record's bytes: column by column, two rows a byte,
// the high nibble the upper pixel.
void decodeframe(SpriteFrame& frame, const uint8_t* bytes, int64_t count) {
  // With w = 2 and h = 4, bytes 0 and 1 fill column 0 and bytes 2 and 3 fill column 1; a byte 0x5A
  // puts 5 above 10. Bytes past count read as 0, and the last row of an odd height is not written.
  // The caller must have sized pixels and mask to w * h.
  int64_t k = 0;
  for (int32_t x = 0; x < frame.w; ++x) {
    for (int32_t y = 0; y + 1 < frame.h; y += 2) {
      const uint8_t b = k < count ? bytes[k] : 0;
      ++k;
      frame.pixels[static_cast<size_t>(y * frame.w + x)] = b >> 4;
      frame.pixels[static_cast<size_t>((y + 1) * frame.w + x)] = b & 15;
    }
  }
  // Colour index 0 is the transparent one, so the mask is 255 exactly where a pixel is non-zero.
  for (size_t i = 0; i < frame.pixels.size(); ++i) frame.mask[i] = frame.pixels[i] ? 255 : 0;
}

// Clamps to a range that fits 32 bits before rounding, so extreme dissolve times cannot overflow;
// infinities and NaN become 0.
int32_t round_ratio(double value) {
  if (!std::isfinite(value)) return 0;
  return round_half_even(std::clamp(value, -2.0e9, 2.0e9));
}

// Clears only the mask and leaves the colour in place. Indices outside the mask are ignored, so
// the dissolve walks need no bounds checks of their own.
void erase(SpriteFrame& frame, int64_t index) {
  if (index >= 0 && index < static_cast<int64_t>(frame.mask.size())) frame.mask[static_cast<size_t>(index)] = 0;
}

// The checkerboard walk over the first n pixel indices.
void checkerwalk(SpriteFrame& frame, int64_t n, bool toggle) {
  // In a frame 4 wide, starting with toggle false erases x = 0, 2 and 3 of the first row and x = 1
  // of the second. Starting with true inverts every decision, so it erases exactly what the other
  // walk leaves.
  n = std::min<int64_t>(n, int64_t{frame.w} * frame.h);
  int64_t column = 0;
  for (int64_t index = 0; index < n; ++index) {
    ++column;
    toggle = !toggle;
    if (column == frame.w) {
      column = 0;
      toggle = !toggle;
    }
    if (toggle) erase(frame, index);
  }
}

// A palette is a single object and is freed with plain delete, unlike the frame arrays.
SpritePalette* newpalette() {
  try {
    return new SpritePalette;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// Expects that the caller has already looked for the key, as duplicates are not checked here.
// Empty slots are used first, then a palette without references, searched from the top down, and
// last a grown cache.
void palcacheinsert(const std::string& key, SpritePalette* pal) {
  ensurecache(palcache);
  pal->refcount = 1;
  for (PaletteCacheSlot& slot : palcache) {
    if (slot.key.empty()) {
      slot.key = key;
      slot.pal = pal;
      return;
    }
  }
  // Slot 0 is never reused.
  for (size_t i = palcache.size() - 1; i >= 1; --i) {
    if (palcache[i].pal && palcache[i].pal->refcount <= 0) {
      delete palcache[i].pal;
      palcache[i].key = key;
      palcache[i].pal = pal;
      return;
    }
  }
  const size_t place = growcache(palcache);
  palcache[place].key = key;
  palcache[place].pal = pal;
}

}  // namespace

// The set must be the pointer to its first frame, which alone receives the frame count and key on
// loading. The result points into the same array, so it must not be released or destroyed by
// itself.
SpriteFrame* spriteframe_at(SpriteFrame* set, int32_t i) {
  if (!set) {
    debuglogline("spriteframe_at: no sprite");
    return nullptr;
  }
  if (i < 0 || i >= set->framecount) {
    debuglogline("spriteframe_at: frame " + std::to_string(i) + " out of range 0.." +
                 std::to_string(set->framecount - 1) + " of " + set->cachekey);
    return nullptr;
  }
  return set + i;
}

// The key is the bare file name plus the record, such as "name#3", so the folder, count and size
// play no part in a hit. Callers asking for the same name and record must therefore agree on the
// frame layout.
SpriteFrame* spritesetfetch(const std::filesystem::path& file, int32_t record, int32_t count, int32_t w,
                            int32_t h) {
  std::string& key = keybuffer();
  key.append(filenamepart(file));
  key.push_back('#');
  appendnumber(key, record);
  ensurecache(framecache);
  for (FrameCacheSlot& slot : framecache) {
    // spritevalid also checks the reference count, so a set left in its slot with no references is
    // not handed out again.
    if (slot.frame && slot.key == key && spritevalid(slot.frame) == -1) {
      slot.frame->refcount++;
      return slot.frame;
    }
  }
  // Checked before the file is opened or memory is reserved, so a bad request costs only a log
  // line.
  if (count <= 0 || w <= 0 || h <= 0 || record < 0 || int64_t{count} * w * h > MAX_SET_PIXELS) {
    debuglogline("spritesetfetch: bad request " + key + " (" + std::to_string(count) + " frames of " +
                 std::to_string(w) + "x" + std::to_string(h) + ")");
    return nullptr;
  }
  std::FILE* f = fopen_regular(file, "rb");
  if (!f) return nullptr;
  SpriteFrame* frames = allocframes(count);
  if (!frames) {
    std::fclose(f);
    debuglogline("Could not create sprite frames, no memory");
    return nullptr;
  }
  frames[0].cachekey = key;
  frames[0].framecount = count;
  // Two pixels share a byte, and a record is one whole set of this shape: 8 frames of 32x40 take
  // 640 bytes each, 5120 together, so record 3 starts at byte 15360.
  const int64_t framebytes = int64_t{w} * h / 2;
  const int64_t start = int64_t{record} * count * framebytes;
  // Starts zeroed, so a failed seek or a short read leaves the missing part as transparent pixels
  // and the set is still returned.
  std::vector<uint8_t> bytes(static_cast<size_t>(framebytes * count), 0);
  size_t got = 0;
  // fseek takes a long, which has only 32 bits on some platforms, so the 64-bit offset is tested
  // before the cast.
  if (start <= std::numeric_limits<long>::max() && std::fseek(f, static_cast<long>(start), SEEK_SET) == 0)
    got = std::fread(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  if (got < bytes.size()) {
    debuglogline("spritesetfetch: " + key + " reaches past the end of " + file.string() + "; " +
                 std::to_string(bytes.size() - got) + " bytes read as 0");
  }
  for (int32_t i = 0; i < count; ++i) {
    SpriteFrame& frame = frames[i];
    frame.w = w;
    frame.h = h;
    frame.pixels.assign(static_cast<size_t>(w) * h, 0);
    frame.mask.assign(static_cast<size_t>(w) * h, 0);
    decodeframe(frame, bytes.data() + i * framebytes, framebytes);
  }
  // Insertion sets the count to 1, which is the caller's reference.
  framecacheinsert(frames[0].cachekey, frames);
  return frames;
}

// When the last reference goes, the set is destroyed and its slot emptied, so the next fetch reads
// the file again. The caller's pointer becomes null in either case.
void spriterelease(SpriteFrame*& frameref) {
  if (!frameref) return;
  if (frameref->refcount != NOREFC) frameref->refcount--;
  if (frameref->refcount <= 0) destroyframe(frameref);
  frameref = nullptr;
}

void spriteaddref(SpriteFrame* frame) {
  if (frame && frame->refcount != NOREFC) frame->refcount++;
}

// Frees the array whatever its count says, so other holders are left with dangling pointers. Pass
// the pointer to the first frame, since delete[] needs the start of the array.
void destroyframe(SpriteFrame*& frameref) {
  if (!frameref) return;
  if (frameref->refcount != NOREFC) forgetframe(frameref);
  delete[] frameref;
  frameref = nullptr;
}

// Returns -1 for usable and 0 for not. A counted frame needs 1 to 100000 references, and a frame
// with no pixels, such as one of zero width, is invalid. The size of the mask is not tested.
int32_t spritevalid(const SpriteFrame* frame) {
  if (!frame) return 0;
  if (frame->refcount != NOREFC && (frame->refcount < 1 || frame->refcount >= 100001)) return 0;
  if (frame->w < 0 || frame->h < 0) return 0;
  if (frame->pixels.empty() || frame->pixels.size() < static_cast<size_t>(frame->w) * frame->h) return 0;
  // The fill patterns a debugging heap writes into fresh and freed memory.
  for (const void* p : {static_cast<const void*>(frame->pixels.data()), static_cast<const void*>(frame->mask.data())}) {
    const auto address = reinterpret_cast<uintptr_t>(p);
    if (address == 0xBAADF00Du || address == 0xFEEEFEEEu) return 0;
  }
  return -1;
}

int32_t spritevalidreport(const SpriteFrame* frame) {
  const int32_t valid = spritevalid(frame);
  if (!valid) {
    char address[32];
    std::snprintf(address, sizeof address, "%" PRIXPTR, reinterpret_cast<uintptr_t>(frame));
    debuglogline("Invalid sprite: " + (frame ? frame->cachekey : std::string()) + " (0x" + address + ")");
  }
  return valid;
}

// Negative sizes become 0. The pixels start at colour 0 and a requested mask starts fully erased;
// without withmask the mask stays empty, which the dissolve code recognises and fills in from the
// pixels.
SpriteFrame* newframe(int32_t w, int32_t h, bool withmask) {
  w = std::max(w, 0);
  h = std::max(h, 0);
  if (int64_t{w} * h > MAX_SET_PIXELS) {
    debuglogline("newframe: frame " + std::to_string(w) + "x" + std::to_string(h) + " too large");
    return nullptr;
  }
  SpriteFrame* frame = allocframes(1);
  if (!frame) return nullptr;
  frame->w = w;
  frame->h = h;
  frame->pixels.assign(static_cast<size_t>(w) * h, 0);
  if (withmask) frame->mask.assign(static_cast<size_t>(w) * h, 0);
  return frame;
}

// Copies this one frame, not the rest of its set. The reference and frame counts are not carried
// over, and the copied key is only a label: the copy has no cache slot. A blank copy keeps the
// size but is wholly transparent.
SpriteFrame* framecopy(const SpriteFrame* frame, int32_t blank) {
  if (!frame) return nullptr;
  SpriteFrame* copy = allocframes(1);
  if (!copy) return nullptr;
  copy->w = frame->w;
  copy->h = frame->h;
  copy->cachekey = frame->cachekey;
  copy->pixels = frame->pixels;
  copy->mask = frame->mask;
  if (blank) {
    std::fill(copy->pixels.begin(), copy->pixels.end(), 0);
    std::fill(copy->mask.begin(), copy->mask.end(), 0);
  }
  return copy;
}

// Works in place, so every holder of a shared frame sees it cleared.
void frameclear(SpriteFrame* frame) {
  if (!frame) return;
  std::fill(frame->pixels.begin(), frame->pixels.end(), 0);
  std::fill(frame->mask.begin(), frame->mask.end(), 0);
}

namespace {

// A mirror image: pixel (x, y) goes to (mapx(x), mapy(y)).
SpriteFrame* mirrored(SpriteFrame* frame, int32_t inplace, bool flipx) {
  if (!frame) return nullptr;
  const int32_t w = frame->w, h = frame->h;
  auto flip = [&](const std::vector<uint8_t>& src) {
    std::vector<uint8_t> out(src.size());
    // An array smaller than the frame, typically an absent mask, is handed back unchanged, as
    // indexing it would run past its end.
    if (src.size() < static_cast<size_t>(w) * h) return src;
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        // In a row 4 wide, x = 0 lands on 3 and x = 1 on 2. Writing to a separate array keeps
        // source pixels from being overwritten before they are read.
        const int32_t dx = flipx ? w - 1 - x : x, dy = flipx ? y : h - 1 - y;
        out[static_cast<size_t>(dy) * w + dx] = src[static_cast<size_t>(y) * w + x];
      }
    return out;
  };
  if (inplace) {
    frame->pixels = flip(frame->pixels);
    frame->mask = flip(frame->mask);
    return frame;
  }
  SpriteFrame* copy = framecopy(frame, 0);
  if (!copy) return nullptr;
  copy->pixels = flip(frame->pixels);
  copy->mask = flip(frame->mask);
  return copy;
}

}  // namespace

// With inplace non-zero the same pointer comes back and all holders of the frame see the change;
// otherwise the result is a new frame that the caller must destroy.
SpriteFrame* spritemirrorx(SpriteFrame* frame, int32_t inplace) { return mirrored(frame, inplace, true); }
SpriteFrame* spritemirrory(SpriteFrame* frame, int32_t inplace) { return mirrored(frame, inplace, false); }

// Computes the look at time elapsed out of total from the undissolved frame, so an animation
// should pass the original each time. Passing an already dissolved frame back in adds the effects
// up. The work is done on a copy even for inplace, and null is returned if that copy cannot be
// made.
SpriteFrame* framedissolvestep(SpriteFrame* frame, int32_t total, int32_t elapsed, int32_t style,
                               int32_t inplace) {
  if (!frame) return nullptr;
  SpriteFrame* copy = framecopy(frame, 0);
  if (!copy) return nullptr;
  const int32_t w = copy->w, h = copy->h;
  const size_t size = static_cast<size_t>(w) * h;
  if (copy->pixels.size() < size) copy->pixels.resize(size, 0);
  // Erasing works on the mask; a frame without one gets one from its pixels.
  if (copy->mask.size() < size) {
    copy->mask.assign(size, 0);
    for (size_t i = 0; i < size; ++i) copy->mask[i] = copy->pixels[i] ? 255 : 0;
  }
  // A dissolve of no length shows the frame whole.
  if (total > 0 && w > 0 && h > 0) {
    const double dtotal = total, delapsed = elapsed;
    switch (style) {
      case 0: {
        // Scatter: a private generator seeded 1 makes each step erase the
        // previous step's pixels plus more, and leaves the shared generator
        // (and so a battle's course) untouched. Past w * h passes every row
        // is long since gone.
        const int64_t passes = std::min<int64_t>(round_ratio(w / dtotal * delapsed), int64_t{w} * h);
        // Each pass erases one random pixel in every row, possibly one already gone. A frame 32
        // wide with total 16 and elapsed 4 gets 8 passes, so a row loses at most 8 pixels.
        uint32_t scatter = 1;
        for (int64_t s = 0; s < passes; ++s)
          for (int32_t y = 0; y < h; ++y) erase(*copy, int64_t{y} * w + random_below_from(scatter, w));
        break;
      }
      case 1: {
        // Pixels walked per time unit, doubled below because each half of the time covers the
        // whole frame once. For 4x4 and total 8 this is 2: elapsed 2 walks the first 8 indices,
        // while elapsed 6 does the full first walk and then 8 indices of the complementary one.
        const double perstep = double(h) * w / dtotal;
        if (delapsed <= dtotal / 2) {
          checkerwalk(*copy, round_ratio(2 * delapsed * perstep), false);
        } else {
          checkerwalk(*copy, int64_t{w} * h, false);
          checkerwalk(*copy, round_ratio(2 * (perstep * (delapsed - dtotal / 2))), true);
        }
        break;
      }
      case 2: {
        // A diagonal wipe from the top left corner that erases where x + y <= s. With w = 4, total
        // 8 and elapsed 2, s is 2, so the first three rows lose 3, 2 and 1 pixels.
        const int64_t s = round_ratio(w / dtotal * delapsed * 2);
        for (int64_t y = 0; y <= s && y < h; ++y)
          for (int64_t x = 0; x <= s - y && x < w; ++x) erase(*copy, y * w + x);
        break;
      }
      case 3: {
        // The picture slides down by s rows: with h = 40, total 20 and elapsed 5, s is 10, so row
        // 10 shows source row 0 and the rows above it are masked out.
        const int64_t s = std::clamp<int64_t>(round_ratio(delapsed * (double(h) / dtotal)), -int64_t{h}, h);
        bool logged = false;
        for (int64_t row = std::max<int64_t>(s, 0); row < h; ++row) {
          const int64_t srcrow = row - s;
          // Reached only when elapsed is negative, which makes s negative and the source row run
          // past the bottom. Such rows keep their content, and one log line covers them all.
          if (srcrow < 0 || srcrow >= h) {
            if (!logged) debuglogline("!!! " + std::to_string(srcrow * w));
            logged = true;
            continue;
          }
          // Reads from frame and not from copy, whose upper rows have already been overwritten by
          // the slide.
          std::copy_n(frame->pixels.begin() + srcrow * w, w, copy->pixels.begin() + row * w);
          if (frame->mask.size() >= size)
            std::copy_n(frame->mask.begin() + srcrow * w, w, copy->mask.begin() + row * w);
          else
            for (int64_t x = 0; x < w; ++x) copy->mask[row * w + x] = frame->pixels[srcrow * w + x] ? 255 : 0;
        }
        for (int64_t row = 0; row < std::min<int64_t>(s, h); ++row)
          std::fill_n(copy->mask.begin() + row * w, w, 0);
        break;
      }
      default:
        debuglogline("framedissolvestep: unknown dissolve style " + std::to_string(style));
        break;
    }
  }
  if (inplace) {
    // Moving the buffers keeps the frame's address, reference count and cache slot as they were;
    // only the emptied copy is destroyed.
    frame->pixels = std::move(copy->pixels);
    frame->mask = std::move(copy->mask);
    destroyframe(copy);
    return frame;
  }
  return copy;
}

void spritedrawscaled(const SpriteFrame* frame, const SpritePalette* palette, int32_t x, int32_t y,
                      int32_t scale, int32_t transparent, int32_t page) {
  if (!frame) {
    debuglogline("trying to draw null sprite");
    return;
  }
  // Without a palette the span stays empty and is passed on that way.
  std::span<const uint8_t> colours;
  if (palette) colours = palette->col;
  if (scale == 0) scale = 1;
  if (scale == 1) {
    drawspriteframe(frame, colours, x, y, 1, transparent, page);
    return;
  }
  // The scaled routine takes a page object, so -1 has to be resolved to the current page here; at
  // scale 1 the number is passed on as it is.
  if (page == -1) page = currentpage;
  drawframe_scaled(frame, colours, x, y, scale, transparent, page_at(page));
}

// Keys look like "name#3:0" for a numbered palette and "name#-1:2:7" for the default of type 2,
// sprite 7. The cache is searched before the hook is asked, so a default already cached is not
// affected by a later change of hook.
SpritePalette* spritepalfetch(const std::filesystem::path& file, int32_t palette, int32_t spritetype,
                              int32_t spritenumber) {
  if (palette < -1) return nullptr;
  std::string& key = keybuffer();
  key.append(filenamepart(file));
  key.push_back('#');
  appendnumber(key, palette);
  key.push_back(':');
  if (palette == -1) {
    // A default palette is cached once per sprite of each type.
    appendnumber(key, spritetype);
    key.push_back(':');
    appendnumber(key, spritenumber);
  } else {
    key.push_back('0');
  }
  ensurecache(palcache);
  for (PaletteCacheSlot& slot : palcache) {
    // The count is not tested, so a palette released down to 0 but still cached is taken up again
    // without reading the file.
    if (slot.pal && slot.key == key) {
      slot.pal->refcount++;
      return slot.pal;
    }
  }
  int32_t number = palette;
  if (number == -1) {
    if (!defaultpalettehook) {
      debuglogline("spritepalfetch: no default-palette lookup for " + key);
      return nullptr;
    }
    number = defaultpalettehook(spritetype, spritenumber);
    if (number < 0) return nullptr;
  }
  std::FILE* f = fopen_regular(file, "rb");
  if (!f) return nullptr;
  // Reads a signed little-endian word, so the bytes 0x5C 0x11 give 4444. A failed seek or short
  // read gives 0.
  auto readword = [&](long at) -> int32_t {
    uint8_t b[2] = {0, 0};
    if (std::fseek(f, at, SEEK_SET) != 0 || std::fread(b, 1, 2, f) != 2) return 0;
    return static_cast<int16_t>(b[0] | (b[1] << 8));
  };
  int64_t offset;
  // The first word selects the layout. After 4444 the word at byte 2 is the highest palette
  // number, and the colours follow a 16-byte header; otherwise they follow 7 bytes, the length of
  // a memory-image header. Palette 3 thus starts at byte 64 or 55.
  if (readword(0) == 4444) {
    if (readword(2) < number) {
      std::fclose(f);
      return nullptr;
    }
    offset = 16 + int64_t{16} * number;
  } else {
    offset = 7 + int64_t{16} * number;
  }
  SpritePalette* pal = newpalette();
  if (!pal) {
    std::fclose(f);
    debuglogline("Could not create palette, no memory");
    return nullptr;
  }
  size_t got = 0;
  if (std::fseek(f, static_cast<long>(offset), SEEK_SET) == 0) got = std::fread(pal->col.data(), 1, 16, f);
  std::fclose(f);
  if (got < 16) {
    // Colours that could not be read become 0, and the palette is still cached and returned.
    std::fill(pal->col.begin() + static_cast<ptrdiff_t>(got), pal->col.end(), 0);
    debuglogline("spritepalfetch: palette " + std::to_string(number) + " reaches past the end of " + file.string());
  }
  palcacheinsert(key, pal);
  return pal;
}

// Only gives up the reference; the memory stays until palcacheinsert reuses the slot or the cache
// is cleared.
void spritepalrelease(SpritePalette*& paletteref) {
  if (!paletteref) return;
  paletteref->refcount--;
  paletteref = nullptr;
}

// Frees every cached set, even those with references, so it may run only once nobody will use or
// release a fetched sprite any more. The slots themselves remain for later fetches.
void spritecachereport() {
  // The box borders are the engine's own holders of cached sets and
  // palettes: they let go first, so the purge leaves them nothing to free twice.
  freeboxborders();
  for (FrameCacheSlot& slot : framecache) {
    if (slot.frame) {
      debuglogline("warning: leaked sprite: " + slot.key + " with " + std::to_string(slot.frame->refcount) +
                   " references");
      // The pointer is saved first so that the slot is already empty when the set is deleted.
      SpriteFrame* frame = slot.frame;
      slot = FrameCacheSlot{};
      delete[] frame;
    } else if (!slot.key.empty()) {
      debuglogline("warning: phantom cached sprite " + slot.key);
    }
    slot.key.clear();
  }
}

// Deletes palettes whatever their counts, so pointers obtained earlier become invalid. Deleting
// the null pointer of an empty slot does nothing.
void spritepalcacheclear() {
  freeboxborders();
  for (PaletteCacheSlot& slot : palcache) {
    delete slot.pal;
    slot = PaletteCacheSlot{};
  }
}

void spritecaches_destroy() {
  freeboxborders();
  // The slots keep stale pointers for a moment, which is why the vector is cleared below before
  // anything can look at them.
  for (FrameCacheSlot& slot : framecache) delete[] slot.frame;
  spritepalcacheclear();
  framecache.clear();
  framecache.shrink_to_fit();
  palcache.clear();
  palcache.shrink_to_fit();
}

// Takes the full key as built by spritesetfetch; -1 means that no set is cached under it.
int32_t spritecache_refs(const std::string& key) {
  for (const FrameCacheSlot& slot : framecache)
    if (slot.frame && slot.key == key) return slot.frame->refcount;
  return -1;
}

// Here 0 is a normal answer, for a palette that is released but still cached, while -1 means not
// cached.
int32_t spritepalcache_refs(const std::string& key) {
  for (const PaletteCacheSlot& slot : palcache)
    if (slot.pal && slot.key == key) return slot.pal->refcount;
  return -1;
}

int64_t spritecache_total_refs() {
  int64_t total = 0;
  for (const FrameCacheSlot& slot : framecache)
    if (slot.frame) total += slot.frame->refcount;
  return total;
}

int64_t spritepalcache_total_refs() {
  int64_t total = 0;
  for (const PaletteCacheSlot& slot : palcache)
    if (slot.pal) total += slot.pal->refcount;
  return total;
}

// Counts all slots, empty ones included, so it shows how far the cache has grown and not how many
// sets it holds.
int32_t spritecache_slots() { return static_cast<int32_t>(framecache.size()); }

// Null is allowed; a default palette that is not yet cached then cannot be fetched.
void set_default_palette_hook(DefaultPaletteHook hook) { defaultpalettehook = hook; }
