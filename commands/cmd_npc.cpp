// NPC commands: finding the NPCs of the current map, moving and turning them,
// their walking frame, creating and destroying them, their definitions and the
// three extra words a script keeps on each.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/debuglog.h"
#include "engine/sprites.h"
#include "engine/util.h"
#include "explore/npcuse.h"
#include "explore/partymove.h"
#include "gamedata/gen.h"
#include "gamedata/maprecords.h"
#include "gamedata/spritetypes.h"
#include "script/commands.h"
#include "script/scriptstate.h"
#include "state/playstate.h"

// 1 when a one-tile step from the tile under pixel (x, y) in a direction 0..3
// is refused by the walls; 0 for other directions. The hero commands share it.
int32_t wall_blocks_step(int32_t x, int32_t y, int32_t direction);

namespace {

// NPC positions and remaining steps are kept in pixels; commands that speak in tiles convert with
// this.
constexpr int32_t TILE_PIXELS = 20;
constexpr int32_t NPC_EXTRA_WORDS = 3;

// Unchecked: instance must lie in 0..NPC_SPOTS_PER_MAP - 1.
NpcSpot& spot(int32_t instance) { return npcl[static_cast<size_t>(instance)]; }

// The instance an NPC argument names (copy 0), null when it names nothing.
NpcSpot* npc_arg(int32_t reference) {
  const int32_t instance = resolve_npc_ref(reference, 0);
  // Commands test for the null this gives and, apart from get NPC id, then do nothing, leaving
  // cmdresult as it was.
  if (instance < 0 || instance >= NPC_SPOTS_PER_MAP) return nullptr;
  return &spot(instance);
}

bool is_definition(int32_t id) { return id >= 0 && id < NPC_DEFS_PER_MAP; }

// Instance 0 becomes -1 and instance 299 becomes -300. References are thus below zero and cannot
// be confused with definition ids, nor with the 0 that npc_among gives for no match.
// definition_target reverses this with -1 - target.
int32_t reference_of(int32_t instance) { return -1 - instance; }

// Multiplied in 64 bits, since 200000000 tiles would make 4000000000 pixels, more than 32 bits can
// hold.
int32_t tiles_to_pixels(int32_t tiles) { return saturate32(int64_t{tiles} * TILE_PIXELS); }

// abs(direction) mod 4, safe for the most negative value.
int32_t facing(int32_t direction) { return static_cast<int32_t>(std::llabs(int64_t{direction}) % 4); }

// The definition an instance shows (hidden ones too); -1 for an empty instance.
int32_t definition_of_spot(const NpcSpot& npc) { return static_cast<int32_t>(std::llabs(int64_t{npc.id}) - 1); }

// Fits a tile position to the map and places it in pixels.
void place_on_tile(NpcSpot& npc, int32_t x, int32_t y) {
  // The position is fitted while still in tiles, with unit 1, and only then converted; cmd_put_npc
  // does the same in pixels with unit 20.
  explore::fitposition(x, y, 1);
  npc.x = tiles_to_pixels(x);
  npc.y = tiles_to_pixels(y);
}

void cmd_set_npc_frame(int32_t) {
  // The stored frame is 0 or 2, twice the script's 0 or 1, and cmd_get_npc_frame halves it again.
  // An argument of 5 is clamped to 1 and stored as 2.
  if (NpcSpot* npc = npc_arg(cmdargs[0])) npc->frame = std::clamp(cmdargs[1], 0, 1) * 2;
}

void cmd_npc_x(int32_t) {
  // The division drops the part of a tile: an NPC between tiles at pixel 59 is reported on tile 2.
  if (const NpcSpot* npc = npc_arg(cmdargs[0])) cmdresult = npc->x / TILE_PIXELS;
}

void cmd_npc_y(int32_t) {
  if (const NpcSpot* npc = npc_arg(cmdargs[0])) cmdresult = npc->y / TILE_PIXELS;
}

void cmd_walk_npc(int32_t) {
  NpcSpot* npc = npc_arg(cmdargs[0]);
  if (!npc) return;
  const int32_t direction = cmdargs[1];
  // Walking only records the pixels still to go on one axis; the other axis keeps whatever it had
  // left. Directions 0 and 3 count up, 1 and 2 count down.
  const int32_t distance = tiles_to_pixels(cmdargs[2]);
  switch (direction) {
    case 0: npc->ygo = distance; break;
    // Negated in 64 bits because a saturated distance can be the most negative 32-bit value, which
    // has no positive counterpart.
    case 1: npc->xgo = saturate32(-int64_t{distance}); break;
    case 2: npc->ygo = saturate32(-int64_t{distance}); break;
    case 3: npc->xgo = distance; break;
    // Leaves before dir is set, so an unknown direction neither moves nor turns the NPC.
    default: return;
  }
  npc->dir = direction;
}

void cmd_set_npc_direction(int32_t) {
  // The sign is dropped before the remainder, so -1 faces 1 and not 3, and 5 faces 1 as well.
  if (NpcSpot* npc = npc_arg(cmdargs[0])) npc->dir = facing(cmdargs[1]);
}

void cmd_set_npc_position(int32_t) {
  if (NpcSpot* npc = npc_arg(cmdargs[0])) place_on_tile(*npc, cmdargs[1], cmdargs[2]);
}

void cmd_npc_direction(int32_t) {
  if (const NpcSpot* npc = npc_arg(cmdargs[0])) cmdresult = npc->dir;
}

// Pixels left on either axis count as walking. The two commands below give opposite answers from
// this one test.
bool npc_stepping(const NpcSpot& npc) { return npc.xgo != 0 || npc.ygo != 0; }

void cmd_npc_standing(int32_t) {
  if (const NpcSpot* npc = npc_arg(cmdargs[0])) cmdresult = npc_stepping(*npc) ? 0 : 1;
}

void cmd_npc_is_walking(int32_t) {
  if (const NpcSpot* npc = npc_arg(cmdargs[0])) cmdresult = npc_stepping(*npc) ? 1 : 0;
}

void cmd_npc_reference(int32_t) {
  // Only definition ids are accepted, so a reference passed in gives no answer. The second
  // argument picks the copy.
  if (!is_definition(cmdargs[0])) return;
  const int32_t instance = resolve_npc_ref(cmdargs[0], cmdargs[1]);
  if (instance >= 0) cmdresult = reference_of(instance);
}

// The shown NPCs in instance order for which `matches` holds: the copy-th
// one's reference, or with copy -1 how many there are; 0 when there is no copy-th.
template <class Match>
int32_t npc_among(int32_t copy, Match matches) {
  int32_t seen = 0;
  for (int32_t n = 0; n < NPC_SPOTS_PER_MAP; ++n) {
    const NpcSpot& npc = spot(n);
    // A spot's id is its definition id + 1, 0 when empty and negative when hidden, so this passes
    // over both empty and hidden instances.
    if (npc.id <= 0 || !matches(npc)) continue;
    // With copy 1 and matches at instances 4 and 9, the first raises seen to 1 and the second
    // returns -10. Copy -1 never equals seen, so the loop runs to the end and the count is
    // returned.
    if (seen == copy) return reference_of(n);
    ++seen;
  }
  return copy == -1 ? seen : 0;
}

void cmd_npc_at_spot(int32_t) {
  const int32_t x = cmdargs[0], y = cmdargs[1];
  cmdresult = npc_among(cmdargs[2], [&](const NpcSpot& npc) {
    return npc.x / TILE_PIXELS == x && npc.y / TILE_PIXELS == y;
  });
}

void cmd_npc_at_pixel(int32_t) {
  const int64_t x = cmdargs[0], y = cmdargs[1];
  cmdresult = npc_among(cmdargs[2], [&](const NpcSpot& npc) {
    // The NPC covers a 20 by 20 box with the far edges left out: at x 40 it covers 40..59. The
    // sums are 64-bit so that positions near the upper limit do not overflow.
    return npc.x <= x && x < int64_t{npc.x} + TILE_PIXELS && npc.y <= y && y < int64_t{npc.y} + TILE_PIXELS;
  });
}

void cmd_get_npc_id(int32_t) {
  const NpcSpot* npc = npc_arg(cmdargs[0]);
  // Writes a result even when the argument names no NPC: -1, the same as for an empty instance.
  cmdresult = npc ? definition_of_spot(*npc) : -1;
}

void cmd_npc_copy_count(int32_t) {
  const int32_t id = cmdargs[0];
  if (!is_definition(id)) return;
  // Counts shown copies only; a hidden one holds the negated id and does not match.
  int32_t count = 0;
  for (int32_t n = 0; n < NPC_SPOTS_PER_MAP; ++n)
    if (spot(n).id == id + 1) ++count;
  cmdresult = count;
}

void cmd_change_npc_id(int32_t) {
  NpcSpot* npc = npc_arg(cmdargs[0]);
  // Only the definition changes; position, direction and remaining steps stay. The stored id is
  // positive, so a hidden instance becomes a shown one here.
  if (npc && is_definition(cmdargs[1])) npc->id = cmdargs[1] + 1;
}

// The instance a new NPC takes: the highest free one, else (logged) the
// highest hidden one; -1 when every instance holds a shown NPC.
int32_t instance_for_new_npc(int32_t id, int32_t x, int32_t y) {
  for (int32_t n = NPC_SPOTS_PER_MAP - 1; n >= 0; --n)
    if (spot(n).id == 0) return n;
  debuglogline("create NPC: trying to create NPC id " + std::to_string(id) + " at " +
               std::to_string(int64_t{x} * TILE_PIXELS) + "," + std::to_string(int64_t{y} * TILE_PIXELS));
  for (int32_t n = NPC_SPOTS_PER_MAP - 1; n >= 0; --n) {
    const NpcSpot& npc = spot(n);
    // The first pass found no id of 0, so whatever gets past this test is negative, a hidden NPC.
    if (npc.id > 0) continue;
    debuglogline("create NPC warning: had to overwrite tag-disabled NPC id " + std::to_string(definition_of_spot(npc)) +
                 " at " + std::to_string(npc.x) + "," + std::to_string(npc.y) + ": too many NPCs exist");
    return n;
  }
  debuglogline("create NPC error: couldn't create NPC: too many NPCs exist");
  return -1;
}

void cmd_create_npc(int32_t) {
  const int32_t id = cmdargs[0], x = cmdargs[1], y = cmdargs[2];
  if (!is_definition(id)) return;
  const int32_t instance = instance_for_new_npc(id, x, y);
  // With no instance to take, cmdresult stays as it was; otherwise it receives the new NPC's
  // reference.
  if (instance < 0) return;
  NpcSpot& npc = spot(instance);
  npc.id = id + 1;
  place_on_tile(npc, x, y);
  npc.dir = facing(cmdargs[3]);
  // The instance may still hold steps from its former NPC, since destroying one clears only the
  // id; without this the new NPC would start out with them.
  npc.xgo = 0;
  npc.ygo = 0;
  cmdresult = reference_of(instance);
}

void cmd_destroy_npc(int32_t) {
  // An id of 0 is all that marks an instance as free, and cmd_create_npc can then take it.
  if (NpcSpot* npc = npc_arg(cmdargs[0])) npc->id = 0;
}

// A definition id, or an NPC reference -300..-1 standing for its instance's
// definition; -1 when neither names a definition.
int32_t definition_target(int32_t target) {
  // Reference -1 is instance 0. An empty instance gives -1, which callers refuse as they do an
  // invalid id.
  if (target >= -NPC_SPOTS_PER_MAP && target <= -1) return definition_of_spot(spot(-1 - target));
  return is_definition(target) ? target : -1;
}

bool is_field(int32_t field) { return field >= 0 && field < NPC_FIELDS; }

void cmd_read_npc(int32_t) {
  const int32_t id = definition_target(cmdargs[0]);
  const int32_t field = cmdargs[1];
  if (id >= 0 && is_field(field)) cmdresult = npcdef_get_field(npcdefs[static_cast<size_t>(id)], field);
}

void cmd_alter_npc(int32_t) {
  const int32_t field = cmdargs[1], value = cmdargs[2];
  if (!is_field(field)) return;
  const int32_t id = definition_target(cmdargs[0]);
  if (id < 0) return;
  NpcDefinition& def = npcdefs[static_cast<size_t>(id)];
  if (field == NPC_PICTURE) {
    // Checked before the release, so a refused picture leaves both the loaded sprite and the
    // stored field as they were.
    if (value < 0 || value > gen[GEN_LAST_WALKABOUT]) return;
    // The old frames are given up before the pointer to them is overwritten, or nothing here could
    // release them afterwards.
    spriterelease(def.sprite);
    def.sprite = load_sprite_frames(SPRITE_WALKABOUT, value);
  } else if (field == NPC_PALETTE) {
    spritepalrelease(def.pal);
    // The palette is loaded for the picture the definition has now, so a script changing both
    // should set the picture first.
    def.pal = load_sprite_palette(value, SPRITE_WALKABOUT, def.fields[NPC_PICTURE]);
  }
  // Stored last, once the value has passed and the sprite or palette has been replaced, so that
  // field and loaded graphics agree.
  npcdef_set_field(def, field, value);
}

void cmd_get_npc_frame(int32_t) {
  if (const NpcSpot* npc = npc_arg(cmdargs[0])) cmdresult = npc->frame / 2;
}

bool is_extra(int32_t extra) { return extra >= 0 && extra < NPC_EXTRA_WORDS; }

void cmd_get_npc_extra(int32_t) {
  const NpcSpot* npc = npc_arg(cmdargs[0]);
  if (npc && is_extra(cmdargs[1])) cmdresult = npc->extra[cmdargs[1]];
}

void cmd_set_npc_extra(int32_t) {
  NpcSpot* npc = npc_arg(cmdargs[0]);
  if (npc && is_extra(cmdargs[1])) npc->extra[cmdargs[1]] = cmdargs[2];
}

void cmd_put_npc(int32_t) {
  NpcSpot* npc = npc_arg(cmdargs[0]);
  if (!npc) return;
  int32_t x = cmdargs[1], y = cmdargs[2];
  // Both coordinates are adjusted in place before the NPC is touched.
  explore::fitposition(x, y, TILE_PIXELS);
  npc->x = x;
  npc->y = y;
}

void cmd_npc_pixel_x(int32_t) {
  if (const NpcSpot* npc = npc_arg(cmdargs[0])) cmdresult = npc->x;
}

void cmd_npc_pixel_y(int32_t) {
  if (const NpcSpot* npc = npc_arg(cmdargs[0])) cmdresult = npc->y;
}

void cmd_check_npc_wall(int32_t) {
  const NpcSpot* npc = npc_arg(cmdargs[0]);
  // Passes pixels as they are; wall_blocks_step does the conversion to tiles.
  if (npc) cmdresult = wall_blocks_step(npc->x, npc->y, cmdargs[1]);
}

constexpr ScriptCommandBinding NPC_COMMANDS[] = {
    {26, "set NPC frame", cmd_set_npc_frame},
    {45, "NPC x", cmd_npc_x},
    {46, "NPC y", cmd_npc_y},
    {52, "walk NPC", cmd_walk_npc},
    {54, "set NPC direction", cmd_set_npc_direction},
    {78, "alter NPC", cmd_alter_npc},
    {88, "set NPC position", cmd_set_npc_position},
    {101, "NPC direction", cmd_npc_direction},
    {117, "NPC is not walking", cmd_npc_standing},
    {120, "NPC reference", cmd_npc_reference},
    {121, "NPC at spot", cmd_npc_at_spot},
    {122, "get NPC id", cmd_get_npc_id},
    {123, "NPC copy count", cmd_npc_copy_count},
    {124, "change NPC id", cmd_change_npc_id},
    {125, "create NPC", cmd_create_npc},
    {126, "destroy NPC", cmd_destroy_npc},
    {136, "put NPC", cmd_put_npc},
    {140, "NPC pixel x", cmd_npc_pixel_x},
    {141, "NPC pixel y", cmd_npc_pixel_y},
    {165, "NPC at pixel", cmd_npc_at_pixel},
    {177, "NPC is walking", cmd_npc_is_walking},
    {182, "read NPC", cmd_read_npc},
    {192, "get NPC frame", cmd_get_npc_frame},
    {193, "get NPC extra", cmd_get_npc_extra},
    {194, "set NPC extra", cmd_set_npc_extra},
    {259, "check NPC wall", cmd_check_npc_wall},
};

}  // namespace

int32_t wall_blocks_step(int32_t x, int32_t y, int32_t direction) {
  if (direction < 0 || direction > 3) return 0;
  int32_t remainingx = 0, remainingy = 0;
  // Starts from zero on both axes, so that the walls are tested for this one step and not for any
  // walk the NPC is already making.
  steptoward(direction, remainingx, remainingy);
  // The start tile is found by dropping the part of a tile, so from pixel 59 the step is tested
  // from tile 2. Any nonzero answer becomes 1.
  return walkerblocked(x / TILE_PIXELS, y / TILE_PIXELS, remainingx, remainingy, 0) != 0 ? 1 : 0;
}

void register_cmd_npc() { register_script_commands(NPC_COMMANDS); }
