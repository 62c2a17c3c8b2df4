/*
 * Draws a map's tile grid as a small picture in which each tile becomes a square of zoom x zoom
 * pixels. Each pixel samples a randomly shifted point of the 20 x 20 tile art, going from the top
 * layer down until a colour other than 0 is found. The caller's zoom is replaced when it is -1,
 * and an unusable size gives back a default frame.
 */
#include <algorithm>

#include "engine/debuglog.h"
#include "engine/util.h"
#include "gamedata/names.h"

namespace {

constexpr int32_t TILE_SIDE = 20;
constexpr int32_t TILES_IN_SET = 160;
constexpr int64_t MINIMAP_MAX_PIXELS = 16 * 1024 * 1024;

// Pixel (sx, sy) of tile-set tile t, 0 when the set or the tile is missing.
int32_t tileset_pixel(const TilesetSlot* set, int32_t value, int32_t sx, int32_t sy) {
  if (set == nullptr || set->tiles == nullptr) return 0;
  const int32_t t = animatedtile(value, set->anim[0].offset, set->anim[1].offset);
  if (t < 0 || t >= TILES_IN_SET) return 0;
  // Tiles lie one below another in a strip 20 pixels wide: pixel (3, 4) of tile 2 is (40 + 4) * 20
  // + 3 = 883.
  const size_t at = static_cast<size_t>((t * TILE_SIDE + sy) * TILE_SIDE + sx);
  return at < set->tiles->pixels.size() ? set->tiles->pixels[at] : 0;
}

// Picks a point within the pixel's share of the tile; zoom must be positive. At zoom 4, within 3
// and a draw of 0.99 give 19.95, which rounds to 20, so the clamp brings it back to 19.
int32_t sample_offset(int32_t within, int32_t zoom) {
  const double point = (random_draw() + within) * TILE_SIDE / zoom;
  return std::clamp(round_half_even(point), 0, TILE_SIDE - 1);
}

}  // namespace

std::unique_ptr<SpriteFrame> render_minimap(const TileGrid& grid, std::span<TilesetSlot* const> tilesets,
                                            int32_t& zoom) {
  auto frame = std::make_unique<SpriteFrame>();
  const int32_t width = grid.size() >= 2 ? grid[0] : 0;
  const int32_t height = grid.size() >= 2 ? grid[1] : 0;
  if (width <= 0 || height <= 0) return frame;
  // Fits the map into 320 x 200: a 64 x 40 map gets 5. Maps wider than 320 tiles divide to 0 and
  // are raised to 1.
  if (zoom == -1) zoom = std::clamp(std::min(320 / width, 200 / height), 1, TILE_SIDE);
  if (zoom <= 0) return frame;
  const int64_t w = static_cast<int64_t>(width) * zoom;
  const int64_t h = static_cast<int64_t>(height) * zoom;
  if (w * h > MINIMAP_MAX_PIXELS) {
    debuglogline("render_minimap: " + std::to_string(w) + " by " + std::to_string(h) + " is too large");
    return frame;
  }
  // Only the layers the grid really holds are read.
  const int64_t tilebytes = (static_cast<int64_t>(grid.size()) - 2) * 2;
  const int32_t layers = static_cast<int32_t>(
      std::clamp<int64_t>(tilebytes / (static_cast<int64_t>(width) * height), 0, MAP_TILE_LAYERS));
  frame->w = static_cast<int32_t>(w);
  frame->h = static_cast<int32_t>(h);
  frame->pixels.assign(static_cast<size_t>(w * h), 0);
  frame->refcount = NOREFC;
  for (int32_t py = 0; py < frame->h; ++py) {
    for (int32_t px = 0; px < frame->w; ++px) {
      const int32_t sx = sample_offset(px % zoom, zoom);
      const int32_t sy = sample_offset(py % zoom, zoom);
      int32_t colour = 0;
      for (int32_t layer = layers - 1; layer >= 0 && colour == 0; --layer) {
        const int32_t value = tile_grid_byte(grid, px / zoom, py / zoom, layer);
        // Tile 0 means empty on upper layers, but on layer 0 it is a real tile and is drawn.
        if (value == 0 && layer > 0) continue;
        const TilesetSlot* set = static_cast<size_t>(layer) < tilesets.size() ? tilesets[static_cast<size_t>(layer)] : nullptr;
        colour = tileset_pixel(set, value, sx, sy);
      }
      frame->pixels[static_cast<size_t>(py) * static_cast<size_t>(w) + static_cast<size_t>(px)] =
          static_cast<uint8_t>(colour);
    }
  }
  return frame;
}
