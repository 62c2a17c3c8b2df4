/*
 * Keeps the tile sets of the map layers in reference-counted slots and advances their tile
 * animations. load_map_tilesets chooses a set for each layer, and share_layer_tileset points the
 * layer at a slot that already holds that set or has it loaded from the lumps. Each slot carries
 * its patterns and their running state, so layers sharing a set animate together. A set is freed
 * when the last slot pointing at it is released.
 */
#include "gamedata/tilesets.h"

#include <algorithm>
#include <string>

#include "engine/checked.h"
#include "engine/debuglog.h"
#include "engine/draw.h"
#include "engine/records.h"
#include "engine/util.h"
#include "engine/video.h"
#include "gamedata/gen.h"
#include "gamedata/lumps.h"

std::array<TilesetSlot*, 3> maptilesets = {nullptr, nullptr, nullptr};

namespace {

TagConditionHook tagcondition = nullptr;

constexpr int32_t TILE_CYCLE_STEPS = 9;
constexpr int32_t TILE_CYCLE_OPS_PER_TICK = 10;

// The default decides condition 0: the stop condition passes false, so 0 does not stop a pattern,
// and TANIM_IFTAG passes true, so 0 lets it go on.
bool condition_holds(int32_t condition, bool defaultvalue) {
  if (tagcondition) return tagcondition(condition, defaultvalue ? -1 : 0) != 0;
  if (condition == 1) return false;
  if (condition == -1) return true;
  return defaultvalue;
}

// One pattern's tick: up to ten operations while no wait holds.
void run_pattern(TileCycleState& state, std::span<const int32_t, TILE_CYCLE_WORDS> words) {
  // While the stop condition holds, wait, step and offset all stay as they are, and the pattern
  // later resumes from there.
  if (condition_holds(words[1], false)) return;
  // Counting down comes before the operations, so a wait of 3 goes 2, 1, 0 over the next three
  // ticks and the following operation runs on the third.
  state.wait = std::max(state.wait - 1, 0);
  if (state.step < 0 || state.step >= TILE_CYCLE_STEPS) state.step = 0;
  // The cap ends the tick for a pattern without waits, which would otherwise loop here forever.
  for (int32_t op = 0; op < TILE_CYCLE_OPS_PER_TICK && state.wait == 0; ++op) {
    const int32_t code = words[static_cast<size_t>(2 + state.step)];
    const int64_t arg = words[static_cast<size_t>(11 + state.step)];
    bool advance = true;
    switch (code) {
      case TANIM_END:
        if (state.step != 0) state.offset = 0;
        state.step = 0;
        advance = false;
        break;
      // A row counts as 16 tiles, so down 2 adds 32. The 64-bit arg keeps the product from
      // overflowing before saturate32 limits the sum.
      case TANIM_UP: state.offset = saturate32(state.offset - 16 * arg); break;
      case TANIM_DOWN: state.offset = saturate32(state.offset + 16 * arg); break;
      case TANIM_RIGHT: state.offset = saturate32(state.offset + arg); break;
      case TANIM_LEFT: state.offset = saturate32(state.offset - arg); break;
      case TANIM_WAIT: state.wait = static_cast<int32_t>(arg); break;
      case TANIM_IFTAG:
        // A failed test restarts the pattern at offset 0, and the loop carries on from step 0
        // within the same tick's ten operations.
        if (!condition_holds(static_cast<int32_t>(arg), true)) {
          state.step = 0;
          state.offset = 0;
          advance = false;
        }
        break;
      default: break;
    }
    // A pattern using all nine steps wraps to step 0 here and keeps its offset; only an end code
    // or a failed tag test clears it.
    if (advance) state.step = (state.step + 1) % TILE_CYCLE_STEPS;
  }
}

bool layer_ok(std::span<TilesetSlot*> slots, int32_t i, const char* where) {
  if (i >= 0 && i < static_cast<int32_t>(slots.size())) return true;
  debuglogline(std::string(where) + ": no layer slot " + std::to_string(i));
  return false;
}

}  // namespace

void set_tile_anim_tag_hook(TagConditionHook hook) { tagcondition = hook; }

void release_tileset(TilesetSlot*& slot) {
  if (slot) {
    slot->refcount--;
    if (slot->refcount <= 0) {
      destroyframe(slot->tiles);
      delete slot;
    }
  }
  slot = nullptr;
}

void load_tileset_into(TilesetSlot*& slot, int32_t n) {
  // A slot that already holds set n keeps its animation state, and nothing is read again.
  if (slot && slot->num == n) return;
  release_tileset(slot);
  slot = new TilesetSlot;
  slot->num = n;
  slot->refcount = 1;
  const int32_t page = newtemppage();
  if (page >= 0) {
    loadpage(game_lump("til"), n, page);
    pagetotiles(slot->tiles, page);
    releasetemppage(page);
  }
  read_tile_anim(n, slot->tastuf);
  slot->anim = {};
}

void share_layer_tileset(std::span<TilesetSlot*> slots, int32_t i, int32_t n) {
  if (!layer_ok(slots, i, "share_layer_tileset")) return;
  for (size_t j = 0; j < slots.size(); ++j) {
    if (static_cast<int32_t>(j) == i || !slots[j] || slots[j]->num != n) continue;
    TilesetSlot* shared = slots[j];
    // Slot j still holds a reference, so this cannot free the shared set even if slot i already
    // points at it: the count goes from 2 to 1 and back to 2.
    release_tileset(slots[static_cast<size_t>(i)]);
    slots[static_cast<size_t>(i)] = shared;
    shared->refcount++;
    return;
  }
  load_tileset_into(slots[static_cast<size_t>(i)], n);
}

void load_map_tilesets(std::span<TilesetSlot*> slots, std::span<const int32_t> gmap, int32_t reset) {
  for (int32_t layer = 0; layer < 3 && layer < static_cast<int32_t>(slots.size()); ++layer) {
    // While an early layer is set, later slots still hold the previous map's sets, so a set in use
    // there is taken over rather than loaded again.
    const int32_t own = at_or(gmap, GMAP_LAYER_TILESET_FIRST + layer, "load_map_tilesets");
    const int32_t n = own != 0 ? own - 1 : at_or(gmap, GMAP_TILESET, "load_map_tilesets");
    share_layer_tileset(slots, layer, n);
  }
  // Sets carried over from the previous map still have their old animation state, which only this
  // clears.
  if (reset)
    for (TilesetSlot* slot : slots)
      if (slot) slot->anim = {};
}

void release_map_tilesets(std::span<TilesetSlot*> slots) {
  for (TilesetSlot*& slot : slots) release_tileset(slot);
}

void read_tile_anim(int32_t n, std::span<int32_t> words) {
  const size_t count = std::min<size_t>(words.size(), TILE_ANIM_WORDS);
  // Zero words are end codes at step 0, so a missing lump or a bad number gives patterns that do
  // not move.
  std::fill_n(words.begin(), count, 0);
  if (n < 0) {
    debuglogline("read_tile_anim: bad tile set " + std::to_string(n));
    return;
  }
  const fs::path file = game_lump("tap");
  if (!filepresent(file)) return;
  if (!loadrecordfrom(words.first(count), file, TILE_ANIM_WORDS, n)) std::fill_n(words.begin(), count, 0);
}

void write_tile_anim(int32_t n, std::span<const int32_t> words) {
  if (n < 0) {
    debuglogline("write_tile_anim: bad tile set " + std::to_string(n));
    return;
  }
  putrecordto(words, game_lump("tap"), TILE_ANIM_WORDS, n);
}

void run_tile_anim(std::span<TileCycleState, 2> states, std::span<const int32_t> patterns) {
  std::array<int32_t, TILE_ANIM_WORDS> words{};
  std::copy_n(patterns.begin(), std::min<size_t>(patterns.size(), TILE_ANIM_WORDS), words.begin());
  for (size_t p = 0; p < 2; ++p)
    run_pattern(states[p], std::span<const int32_t, TILE_CYCLE_WORDS>(words.data() + p * TILE_CYCLE_WORDS, TILE_CYCLE_WORDS));
}

void step_tile_animations(std::span<TilesetSlot*> slots) {
  for (size_t i = 0; i < slots.size(); ++i) {
    TilesetSlot* slot = slots[i];
    if (!slot) continue;
    // A set shared with an earlier layer has already run this tick.
    if (std::find(slots.begin(), slots.begin() + static_cast<ptrdiff_t>(i), slot) != slots.begin() + static_cast<ptrdiff_t>(i))
      continue;
    run_tile_anim(slot->anim, slot->tastuf);
  }
}

void log_tileset_slots(std::span<TilesetSlot* const> slots) {
  for (size_t i = 0; i < slots.size(); ++i) {
    if (slots[i])
      debuglogline(std::to_string(i) + ": " + std::to_string(slots[i]->num) + "  ref: " + std::to_string(slots[i]->refcount));
    else
      debuglogline(std::to_string(i) + ": NULL");
  }
}
