#include "gamedata/spritetypes.h"

#include <string>

#include "engine/boxes.h"
#include "engine/debuglog.h"
#include "engine/files.h"
#include "gamedata/gen.h"
#include "gamedata/lumps.h"
#include "gamedata/palettes.h"
#include "slices/slicetypes.h"

std::array<SpriteTypeInfo, SPRITE_TYPES> spritetypes;

namespace {

// The resolved lump of each sprite type and the palette lump, kept for the
// lump prefix they were resolved under, so fetching a sprite that is already
// cached neither searches the folder nor allocates. A lump the game does not
// have is remembered as missing until its folder changes, since a game
// without it asks for it on every picture.
struct ResolvedLump {
  std::string prefix;
  fs::path path;
  MissingFile missing;
  bool set = false;
};
std::array<ResolvedLump, SPRITE_TYPES + 1> resolvedlumps;
constexpr size_t PALETTE_LUMP = SPRITE_TYPES;

const fs::path& sprite_lump(size_t which) {
  ResolvedLump& lump = resolvedlumps[which];
  std::error_code ec;
  if (lump.set && lump.prefix == lumpprefix &&
      (lump.missing.set ? still_missing(lump.missing) : fs::exists(lump.path, ec)))
    return lump.path;
  lump.prefix = lumpprefix;
  lump.path = game_lump(which == PALETTE_LUMP ? std::string("pal") : "pt" + std::to_string(which));
  lump.set = true;
  if (fs::exists(lump.path, ec)) lump.missing.set = false;
  else remember_missing(lump.missing, lump.path);
  return lump.path;
}

// Box borders: the 16 frames of a border sprite and its default palette.
void load_border_set(int32_t spritenumber, SpriteFrame*& frames, SpritePalette*& palette) {
  frames = load_sprite_frames(SPRITE_BOX_BORDER, spritenumber);
  palette = load_sprite_palette(-1, SPRITE_BOX_BORDER, spritenumber);
}

}  // namespace

// Rows are picked by type number, so their order must match the SpriteType values.
void init_sprite_types() {
  spritetypes = {{
      {"Hero", 32, 40, 8, GEN_LAST_HERO_PICTURE},
      {"Small Enemy", 34, 34, 1, GEN_LAST_SMALL_ENEMY},
      {"Medium Enemy", 50, 50, 1, GEN_LAST_MEDIUM_ENEMY},
      {"Large Enemy", 80, 80, 1, GEN_LAST_LARGE_ENEMY},
      {"Walkabout", 20, 20, 8, GEN_LAST_WALKABOUT},
      {"Weapon", 24, 24, 2, GEN_LAST_WEAPON},
      {"Attack", 50, 50, 3, GEN_LAST_ATTACK_PICTURE},
      {"Box Border", 16, 16, 16, GEN_LAST_BOX_BORDER},
      {"Portrait", 50, 50, 1, GEN_LAST_PORTRAIT},
  }};
}

const SpriteTypeInfo* sprite_type_info(int32_t type) {
  if (type < 0 || type >= SPRITE_TYPES) {
    debuglogline("invalid sprite type " + std::to_string(type));
    return nullptr;
  }
  // A frame count of 0 marks a table not filled yet, since every row has at least 1 frame; callers
  // need no init_sprite_types before this.
  if (spritetypes[static_cast<size_t>(type)].frames == 0) init_sprite_types();
  return &spritetypes[static_cast<size_t>(type)];
}

SpriteFrame* load_sprite_frames(int32_t type, int32_t number) {
  const SpriteTypeInfo* info = sprite_type_info(type);
  if (!info) return nullptr;
  return spritesetfetch(sprite_lump(static_cast<size_t>(type)), number, info->frames, info->w, info->h);
}

SpritePalette* load_sprite_palette(int32_t palette, int32_t type, int32_t number) {
  return spritepalfetch(sprite_lump(PALETTE_LUMP), palette, type, number);
}

void load_sprite_pair(SpritePair& pair, int32_t type, int32_t number, int32_t palette) {
  // Releasing first keeps the old references from being lost, so pair must hold null or owned
  // pointers on entry.
  free_sprite_pair(pair);
  pair.sprite = load_sprite_frames(type, number);
  pair.pal = load_sprite_palette(palette, type, number);
}

void free_sprite_pair(SpritePair& pair) {
  spriterelease(pair.sprite);
  spritepalrelease(pair.pal);
}

namespace {

// Sprite slices reach the sprite types and their loading through these two.
bool slice_sprite_type(int32_t spritetype, SliceSpriteSize& size) {
  const SpriteTypeInfo* info = sprite_type_info(spritetype);
  if (!info) return false;
  size.name = info->name;
  size.w = info->w;
  size.h = info->h;
  size.frames = info->frames;
  return true;
}

void slice_sprite_load(int32_t spritetype, int32_t record, int32_t pal, SpriteFrame*& frames,
                       SpritePalette*& palette) {
  // The pair starts out null, so no earlier sprite is released here: what frames and palette held
  // before is the caller's to release.
  SpritePair pair;
  load_sprite_pair(pair, spritetype, record, pal);
  frames = pair.sprite;
  palette = pair.pal;
}

}  // namespace

void install_sprite_hooks() {
  set_default_palette_hook(default_palette_for);
  set_box_border_loader(load_border_set);
  set_slice_sprite_hooks(slice_sprite_type, slice_sprite_load);
}
