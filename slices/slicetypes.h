// The slice types that carry data of their own: Rectangle, Text, Sprite,
// Menu and MenuItem. Each has a data record, a maker, and fills the five
// operation slots of its slices with its own Draw, FreeData, FitContent, Save
// and Load; the Change operations are how scripts set their fields.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/sprites.h"
#include "slices/slices.h"

struct RectangleSliceInfo {
  int32_t fgcol = 0;
  int32_t bgcol = 0;
  int32_t border = -1;  // -1 none, 0 to 14 a border sprite set
  int32_t translucent = 0;
  int32_t style = -1;  // -1 none, 0 to 14 a box style
  int32_t style_loaded = 0;
};

struct TextSliceInfo {
  int32_t col = 0;  // 0 means UI colour 13
  int32_t outline = 0;
  std::string s;  // may hold line breaks
  int32_t wrap = 0;
};

struct SpriteSliceInfo {
  int32_t spritetype = 0;
  int32_t record = 0;
  int32_t pal = -1;  // -1 the default palette
  int32_t frame = 0;
  int32_t flipHoriz = 0;
  int32_t flipVert = 0;
  int32_t loaded = 0;
  // The loaded frames and palette; when flipped, the mirrored copies in
  // flipped take the place of the shared frames, which are released.
  SpriteFrame* img = nullptr;
  SpritePalette* palette = nullptr;
  std::vector<SpriteFrame> flipped;
};

struct MenuSliceInfo {
  int32_t selected = 0;
  int32_t tog = 0;  // the blink, 0 or 1
};

struct MenuItemSliceInfo {
  int32_t ordinal = 0;
  std::string caption;
  int32_t disabled = 0;
};

// Makers: a new slice under parent with a copy of the data.
Slice* MakeRectangleSlice(Slice* parent, const RectangleSliceInfo& dat);
Slice* MakeTextSlice(Slice* parent, const TextSliceInfo& dat);
Slice* MakeSpriteSlice(Slice* parent, const SpriteSliceInfo& dat);
Slice* MakeMenuSlice(Slice* parent, const MenuSliceInfo& dat);
Slice* MakeMenuItemSlice(Slice* parent, const MenuItemSliceInfo& dat);

// The type's data of a slice of that type, else null.
RectangleSliceInfo* RectangleData(Slice* sl);
TextSliceInfo* TextData(Slice* sl);
SpriteSliceInfo* SpriteData(Slice* sl);
MenuSliceInfo* MenuData(Slice* sl);
MenuItemSliceInfo* MenuItemData(Slice* sl);

// Draw operations.
void PaintRectangleSlice(Slice* sl, int32_t page);
void PaintTextSlice(Slice* sl, int32_t page);
void PaintSpriteSlice(Slice* sl, int32_t page);
void PaintMenuSlice(Slice* sl, int32_t page);
void PaintMenuItemSlice(Slice* sl, int32_t page);

void ApplyRectangleStyle(Slice* sl, RectangleSliceInfo& dat);
void FitTextSliceWidth(Slice* sl);
// Width := 8 times the caption's length; kept for menus, installed in no slot.
void FitMenuItemSliceWidth(Slice* sl);

// Change operations: a negative value (below -1 where -1 has a meaning)
// leaves a field as it was.
void ChangeRectangleSlice(Slice* sl, int32_t style, int32_t bgcol, int32_t fgcol, int32_t border,
                          int32_t translucent);
// The one-character text of the zero byte leaves the text as it was.
void ChangeTextSlice(Slice* sl, std::string_view text, int32_t col, int32_t outline, int32_t wrap);
void ChangeSpriteSlice(Slice* sl, int32_t spritetype, int32_t record, int32_t pal, int32_t frame,
                       int32_t fliph, int32_t flipv);

// Sprite types and sprite loading belong to the game data; start-up installs
// these two lookups. Without them sprite slices have no size and draw nothing.
struct SliceSpriteSize {
  std::string name;
  int32_t w = 0;
  int32_t h = 0;
  int32_t frames = 0;
};
// False for a sprite type that does not exist.
using SliceSpriteTypeHook = bool (*)(int32_t spritetype, SliceSpriteSize& size);
// Fetches the shared frames of a record and its palette (either may come back
// null); the slice releases them with spriterelease and spritepalrelease.
using SliceSpriteLoadHook = void (*)(int32_t spritetype, int32_t record, int32_t pal, SpriteFrame*& frames,
                                     SpritePalette*& palette);
void set_slice_sprite_hooks(SliceSpriteTypeHook typehook, SliceSpriteLoadHook loadhook);
