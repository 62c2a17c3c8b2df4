// Sprite commands: hero, enemy, walkabout, weapon, attack, box-border and
// portrait pictures put on screen as sprite slices, loaded by number with a
// palette, replaced, placed, shown, animated by frame, flipped, cloned and
// freed. Every slice is named by a script slice handle.
#include <array>
#include <string>

#include "engine/debuglog.h"
#include "gamedata/spritetypes.h"
#include "script/commands.h"
#include "script/scriptstate.h"
#include "script/slicehandles.h"
#include "slices/slices.h"
#include "slices/slicetypes.h"

namespace {

// The values ChangeSpriteSlice takes as "leave as it was".
constexpr int32_t KEEP = -1;           // sprite type, number, frame
// Palette and flips need a marker of their own because -1 is a real value for them: flip_sprite
// passes -1 as the palette to ask for the default one, and a flip that is on is written as -1.
constexpr int32_t KEEP_PAL_FLIP = -2;  // palette and flips

// The load and replace commands of each sprite type.
struct SpriteTypeCommands {
  // One row ties a pair of command ids to the sprite type they work on, so a single handler can
  // serve each pair.
  int32_t load, replace, type;
};
// Each load or replace id bound to cmd_load_sprite or cmd_replace_sprite in SPRITE_COMMANDS needs
// its row here, since those handlers learn the type only from this table.
constexpr std::array<SpriteTypeCommands, SPRITE_TYPES> TYPE_COMMANDS = {{
    {322, 327, SPRITE_HERO},
    {333, 334, SPRITE_SMALL_ENEMY},
    {335, 336, SPRITE_MEDIUM_ENEMY},
    {337, 338, SPRITE_LARGE_ENEMY},
    {329, 330, SPRITE_WALKABOUT},
    {331, 332, SPRITE_WEAPON},
    {339, 340, SPRITE_ATTACK},
    {341, 342, SPRITE_BOX_BORDER},
    {343, 344, SPRITE_PORTRAIT},
}};

// Maps a command id back to its sprite type by a linear search that accepts either id of a row:
// 335 and 336 both stop at the third row and give SPRITE_MEDIUM_ENEMY.
int32_t sprite_type_of(int32_t id) {
  for (const SpriteTypeCommands& c : TYPE_COMMANDS)
    if (c.load == id || c.replace == id) return c.type;
  return SPRITE_HERO;  // only reached for an id registered from the table above
}

// The script passes the picture number and then the palette; the new handle goes back as the
// result.
void cmd_load_sprite(int32_t id) { cmdresult = load_sprite_plotslice(sprite_type_of(id), cmdargs[0], cmdargs[1]); }

// Here the handle comes first, so number and palette move up to arguments 1 and 2. Frame and both
// flips are passed as "keep", so the slice holds on to them while its picture changes.
void cmd_replace_sprite(int32_t id) {
  change_sprite_plotslice(cmdargs[0], sprite_type_of(id), cmdargs[1], cmdargs[2], KEEP, KEEP_PAL_FLIP, KEEP_PAL_FLIP);
}

// The slice of a handle that passed check_slice_handle / check_sprite_handle.
Slice* checked_slice(const char* name) {
  return check_slice_handle(cmdargs[0], name) ? slice_from_handle(cmdargs[0]) : nullptr;
}
// Stricter than checked_slice: the handle must pass the sprite check, and the caller gets the
// sprite's data instead of the slice. The name tells the check which command asked.
SpriteSliceInfo* checked_sprite(const char* name) {
  return check_sprite_handle(cmdargs[0], name) ? SpriteData(slice_from_handle(cmdargs[0])) : nullptr;
}

void cmd_free_sprite(int32_t) {
  Slice* sl = checked_slice("free sprite");
  if (!sl) return;
  // The general slice check lets other slice types through, so the type is tested here; a slice
  // that is not a sprite is logged with its type and stays alive.
  if (sl->slicetype != SL_SPRITE) {
    debuglogline("free sprite: slice " + std::to_string(cmdargs[0]) + " is a " + DescribeSliceType(sl));
    return;
  }
  DestroySlice(sl);
}

void cmd_place_sprite(int32_t) {
  if (Slice* sl = checked_slice("place sprite")) {
    // Both coordinates are stored as given, with no clamping, so a sprite may be placed at
    // negative positions.
    sl->x = cmdargs[1];
    sl->y = cmdargs[2];
  }
}

void cmd_set_sprite_visible(int32_t) {
  // Any nonzero argument is normalised to -1, the value these slices use for true; zero hides the
  // slice.
  if (Slice* sl = checked_slice("set sprite visible")) sl->visible = cmdargs[1] != 0 ? -1 : 0;
}

void cmd_set_sprite_palette(int32_t) {
  // Only the palette argument carries a new value. Since -2 means "keep" in that position, a
  // script passing -2 changes nothing.
  if (Slice* sl = checked_slice("set sprite palette"))
    ChangeSpriteSlice(sl, KEEP, KEEP, cmdargs[1], KEEP, KEEP_PAL_FLIP, KEEP_PAL_FLIP);
}

void cmd_set_sprite_frame(int32_t) {
  // Only the frame carries a new value; a frame of -1 reads as KEEP and leaves the current one.
  if (Slice* sl = checked_slice("set sprite frame"))
    ChangeSpriteSlice(sl, KEEP, KEEP, KEEP_PAL_FLIP, cmdargs[1], KEEP_PAL_FLIP, KEEP_PAL_FLIP);
}

// Builds the copy in two steps: a fresh sprite of the same type, number and palette is loaded,
// then frame and flips are carried over. Position and visibility are not copied here.
void cmd_clone_sprite(int32_t) {
  const SpriteSliceInfo* dat = checked_sprite("clone sprite");
  if (!dat) return;
  const int32_t handle = load_sprite_plotslice(dat->spritetype, dat->record, dat->pal);
  // A zero handle means no sprite was made, so there is nothing to adjust and the result stays
  // untouched.
  if (handle == 0) return;
  // The palette is kept because the load above already set it; frame and flips are not part of the
  // load call and have to be applied afterwards.
  ChangeSpriteSlice(slice_from_handle(handle), KEEP, KEEP, KEEP_PAL_FLIP, dat->frame, dat->flipHoriz, dat->flipVert);
  cmdresult = handle;
}

void cmd_get_sprite_frame(int32_t) {
  if (const SpriteSliceInfo* dat = checked_sprite("get sprite frame")) cmdresult = dat->frame;
}

void cmd_sprite_frame_count(int32_t) {
  const SpriteSliceInfo* dat = checked_sprite("sprite frame count");
  if (!dat) return;
  // The count belongs to the sprite type, not to the single picture. A type without an info entry
  // leaves the result as it was.
  if (const SpriteTypeInfo* info = sprite_type_info(dat->spritetype)) cmdresult = info->frames;
}

// Flipping goes back to the sprite's default palette.
void flip_sprite(const char* name, bool horizontal) {
  const SpriteSliceInfo* dat = checked_sprite(name);
  if (!dat) return;
  // Flags are stored as -1 or 0, so a script argument of 1 or 7 both become -1.
  const int32_t flip = cmdargs[1] != 0 ? -1 : 0;
  // The type and number are passed again unchanged, and only the flip of the chosen axis gets a
  // value. A horizontal flip with argument 1 sends -1 for horizontal and -2, meaning keep, for
  // vertical.
  change_sprite_plotslice(cmdargs[0], dat->spritetype, dat->record, -1, KEEP, horizontal ? flip : KEEP_PAL_FLIP,
                          horizontal ? KEEP_PAL_FLIP : flip);
}
void cmd_horiz_flip_sprite(int32_t) { flip_sprite("horiz flip sprite", true); }
void cmd_vert_flip_sprite(int32_t) { flip_sprite("vert flip sprite", false); }

// Scripts see 1 or 0 here, not the stored -1.
void cmd_sprite_is_horiz_flipped(int32_t) {
  if (const SpriteSliceInfo* dat = checked_sprite("sprite is horiz flipped")) cmdresult = dat->flipHoriz != 0 ? 1 : 0;
}
void cmd_sprite_is_vert_flipped(int32_t) {
  if (const SpriteSliceInfo* dat = checked_sprite("sprite is vert flipped")) cmdresult = dat->flipVert != 0 ? 1 : 0;
}
void cmd_get_sprite_type(int32_t) {
  if (const SpriteSliceInfo* dat = checked_sprite("get sprite type")) cmdresult = dat->spritetype;
}
void cmd_get_sprite_set_number(int32_t) {
  if (const SpriteSliceInfo* dat = checked_sprite("get sprite set number")) cmdresult = dat->record;
}
void cmd_get_sprite_palette(int32_t) {
  if (const SpriteSliceInfo* dat = checked_sprite("get sprite palette")) cmdresult = dat->pal;
}

// The array size must match the number of rows: an extra row does not compile, while a missing one
// would leave an empty binding at the end. The name is what each id is registered under.
constexpr std::array<ScriptCommandBinding, 33> SPRITE_COMMANDS = {{
    {322, "load hero sprite", cmd_load_sprite},
    {323, "free sprite", cmd_free_sprite},
    {324, "place sprite", cmd_place_sprite},
    {325, "set sprite visible", cmd_set_sprite_visible},
    {326, "set sprite palette", cmd_set_sprite_palette},
    {327, "replace hero sprite", cmd_replace_sprite},
    {328, "set sprite frame", cmd_set_sprite_frame},
    {329, "load walkabout sprite", cmd_load_sprite},
    {330, "replace walkabout sprite", cmd_replace_sprite},
    {331, "load weapon sprite", cmd_load_sprite},
    {332, "replace weapon sprite", cmd_replace_sprite},
    {333, "load small enemy sprite", cmd_load_sprite},
    {334, "replace small enemy sprite", cmd_replace_sprite},
    {335, "load medium enemy sprite", cmd_load_sprite},
    {336, "replace medium enemy sprite", cmd_replace_sprite},
    {337, "load large enemy sprite", cmd_load_sprite},
    {338, "replace large enemy sprite", cmd_replace_sprite},
    {339, "load attack sprite", cmd_load_sprite},
    {340, "replace attack sprite", cmd_replace_sprite},
    {341, "load border sprite", cmd_load_sprite},
    {342, "replace border sprite", cmd_replace_sprite},
    {343, "load portrait sprite", cmd_load_sprite},
    {344, "replace portrait sprite", cmd_replace_sprite},
    {345, "clone sprite", cmd_clone_sprite},
    {346, "get sprite frame", cmd_get_sprite_frame},
    {347, "sprite frame count", cmd_sprite_frame_count},
    {388, "horiz flip sprite", cmd_horiz_flip_sprite},
    {389, "vert flip sprite", cmd_vert_flip_sprite},
    {390, "sprite is horiz flipped", cmd_sprite_is_horiz_flipped},
    {391, "sprite is vert flipped", cmd_sprite_is_vert_flipped},
    {412, "get sprite type", cmd_get_sprite_type},
    {413, "get sprite set number", cmd_get_sprite_set_number},
    {414, "get sprite palette", cmd_get_sprite_palette},
}};

}  // namespace

void register_cmd_sprites() { register_script_commands(SPRITE_COMMANDS); }
