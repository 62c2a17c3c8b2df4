// The nine sprite types (frame size, frames per record, their lumps) and the
// loading of a sprite record together with its sixteen-colour palette.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "engine/sprites.h"

constexpr int SPRITE_TYPES = 9;
enum SpriteType : int32_t {
  SPRITE_HERO = 0, SPRITE_SMALL_ENEMY = 1, SPRITE_MEDIUM_ENEMY = 2, SPRITE_LARGE_ENEMY = 3,
  SPRITE_WALKABOUT = 4, SPRITE_WEAPON = 5, SPRITE_ATTACK = 6, SPRITE_BOX_BORDER = 7, SPRITE_PORTRAIT = 8,
};

struct SpriteTypeInfo {
  std::string name;
  int32_t w = 0;
  int32_t h = 0;
  int32_t frames = 0;
  int32_t genmax = 0;  // the gen word holding the type's last sprite number
};
extern std::array<SpriteTypeInfo, SPRITE_TYPES> spritetypes;

// Frames and palette loaded and released together.
struct SpritePair {
  SpriteFrame* sprite = nullptr;
  SpritePalette* pal = nullptr;
};

void init_sprite_types();
// The type's info, or null (logged) for a type outside 0..8.
const SpriteTypeInfo* sprite_type_info(int32_t type);
SpriteFrame* load_sprite_frames(int32_t type, int32_t number);
SpritePalette* load_sprite_palette(int32_t palette, int32_t type, int32_t number);
void load_sprite_pair(SpritePair& pair, int32_t type, int32_t number, int32_t palette);
void free_sprite_pair(SpritePair& pair);

// Installs the game-data lookups the engine's sprites and boxes call: the
// default palette of a sprite and the box-border loader.
void install_sprite_hooks();
