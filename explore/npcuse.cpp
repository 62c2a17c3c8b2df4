/*
 * Finds the NPC that the leader faces, carries out what using it does, and keeps track of which
 * instances are shown. activatenpc takes the instance in activetextbox.talkednpc, or searches for
 * one, and then applies its item, facing, one-time tag, script, vehicle and text box in that
 * order. The sign of an instance's id carries its visibility: positive is shown, negative is
 * hidden, 0 is empty. npc_definition_of therefore returns null for a hidden instance, which keeps
 * it out of movement and use alike.
 */
#include "explore/npcuse.h"

#include <array>
#include <cstdlib>

#include "engine/debuglog.h"
#include "engine/records.h"
#include "explore/partymove.h"
#include "explore/textboxplay.h"
#include "gamedata/lumps.h"
#include "script/interpreter.h"
#include "script/scriptstate.h"
#include "state/inventory.h"
#include "state/loopstate.h"
#include "state/playstate.h"
#include "state/vehicle.h"

namespace {

constexpr int32_t TILE = 20;
constexpr int32_t VEHICLE_RECORD_WORDS = 40;
constexpr int32_t ONETIME_TAG_BASE = 1000;

int32_t sign(int32_t n) { return (n > 0) - (n < 0); }

bool isriddenvehicle(int32_t n) { return veh[VEH_RIDING] != 0 && veh[VEH_NPC] == n; }

// Whether instance n stands at, or is walking to or from, the point the leader faces.
bool npcat(int32_t n, int32_t pointx, int32_t pointy) {
  NpcSpot& spot = npcl[static_cast<size_t>(n)];
  if (spot.x == pointx && spot.y == pointy) return true;
  const bool xmid = spot.x % TILE != 0, ymid = spot.y % TILE != 0;
  // Past this line the NPC is between tiles on exactly one axis; one off the grid on both axes or
  // on neither is not matched.
  if (xmid == ymid) return false;
  int32_t destx = saturate32(int64_t{spot.x} - spot.xgo), desty = saturate32(int64_t{spot.y} - spot.ygo);
  explore::fitposition(destx, desty, TILE);
  if (destx == pointx && desty == pointy) return true;
  // An NPC walking right from 100 to 120 and now at 108 has xgo -12. Its destination is 108 + 12 =
  // 120 and its origin 120 - 20 = 100.
  int32_t originx = saturate32(destx + int64_t{TILE} * sign(spot.xgo));
  int32_t originy = saturate32(desty + int64_t{TILE} * sign(spot.ygo));
  if (map_wraps()) wrapposition(originx, originy, map_tiles_wide() * TILE, map_tiles_high() * TILE);
  if (originx != pointx || originy != pointy) return false;
  // Walking away from the tile the player faces: it turns back to it.
  spot.xgo = static_cast<int32_t>(sign(spot.xgo) * (std::llabs(int64_t{spot.xgo}) - TILE));
  // The distance left is replaced by the distance back, with the sign reversed: -12 becomes 8,
  // which leads from 108 to 100. So a successful match can change the step.
  spot.ygo = static_cast<int32_t>(sign(spot.ygo) * (std::llabs(int64_t{spot.ygo}) - TILE));
  return true;
}

int32_t findnpcahead(int32_t cause) {
  int32_t pointx = trailx[0], pointy = traily[0];
  stepahead(pointx, pointy, traildir[0], TILE, TILE);
  // The lowest instance number wins when several stand on the point. NPCs with activation 2 are
  // left to leaderarrived and do not answer the use key.
  for (int32_t n = 0; n < NPC_SPOTS_PER_MAP; ++n) {
    const NpcDefinition* def = npc_definition_of(n);
    if (!def || isriddenvehicle(n)) continue;
    if (cause == ACTIVATE_USE_KEY && def->fields[NPC_ACTIVATION] == 2) continue;
    if (npcat(n, pointx, pointy)) return n;
  }
  return -1;
}

// Starts boarding when the leader's tile meets the vehicle's boarding rule.
void boardvehicle(int32_t n, int32_t vehicle) {
  std::array<int32_t, VEHICLE_RECORD_WORDS> record{};
  loadrecordfrom(record, game_lump("veh"), VEHICLE_RECORD_WORDS, vehicle - 1);
  // Plain division would turn -5 into tile 0, so negative positions are passed as -1, which
  // passability_at treats as outside the map.
  const int32_t tile = passability_at(trailx[0] >= 0 ? trailx[0] / TILE : -1, traily[0] >= 0 ? traily[0] / TILE : -1);
  if (!vehicleterrainok(record[VEH_MOUNT_RULE], tile, -1)) return;
  // Clearing veh wipes what an earlier ride left, so the riding state and the old speed are
  // written after it. The old speed must be saved before partyspeed becomes 10.
  veh.fill(0);
  for (int32_t word = VEH_SPEED; word <= VEH_ELEVATION; ++word)
    veh[static_cast<size_t>(word)] = record[static_cast<size_t>(word)];
  veh[VEH_RIDING] = -1;
  veh[VEH_NPC] = n;
  veh[VEH_OLD_SPEED] = partyspeed[0];
  partyspeed[0] = 10;
  setbit(veh, VEH_PHASE, VEHPHASE_BOARDING, 1);
  if (veh[VEH_RIDING_TAG] >= 2) set_tag(veh[VEH_RIDING_TAG], 1);
}

}  // namespace

NpcDefinition* npc_definition_of(int32_t instance) {
  if (instance < 0 || instance >= NPC_SPOTS_PER_MAP) return nullptr;
  const int32_t id = npcl[static_cast<size_t>(instance)].id;
  if (id < 1 || id > NPC_DEFS_PER_MAP) return nullptr;
  return &npcdefs[static_cast<size_t>(id - 1)];
}

int32_t resolve_npc_ref(int32_t reference, int32_t copy) {
  // References -1 to -300 become instances 0 to 299, hidden ones included.
  if (reference >= -NPC_SPOTS_PER_MAP && reference <= -1) return -1 - reference;
  if (reference < 0 || reference >= NPC_DEFS_PER_MAP) return -1;
  int32_t seen = 0;
  for (int32_t n = 0; n < NPC_SPOTS_PER_MAP; ++n) {
    // Hidden instances have negative ids and are not counted. Reference 4 with copy 1 gives the
    // second instance whose id is 5.
    if (npcl[static_cast<size_t>(n)].id != reference + 1) continue;
    if (seen == copy) return n;
    ++seen;
  }
  return -1;
}

namespace explore {

void activatenpc(int32_t cause) {
  TextBoxView& view = activetextbox;
  // A script has to name its instance beforehand; only the other causes search ahead of the
  // leader.
  if (view.talkednpc < 0 && cause != ACTIVATE_SCRIPT) view.talkednpc = findnpcahead(cause);
  const int32_t n = view.talkednpc;
  NpcDefinition* def = npc_definition_of(n);
  if (!def) {
    if (n >= 0) debuglogline("activatenpc: instance " + std::to_string(n) + " has no NPC to use");
    view.talkednpc = -1;
    return;
  }
  NpcSpot& spot = npcl[static_cast<size_t>(n)];
  // The fields are copied: the script or the box below may change the definitions.
  const std::array<int32_t, NPC_FIELDS> fields = std::to_array(def->fields);

  if (fields[NPC_ITEM] != 0) add_inventory_items(fields[NPC_ITEM], 1);
  // -1 records that the NPC was not turned; otherwise its former direction is kept here before it
  // faces the leader.
  view.oldfacing = -1;
  if (cause != ACTIVATE_SCRIPT && fields[NPC_FACING] < 2) {
    view.oldfacing = spot.dir;
    spot.dir = ((traildir[0] & 3) + 2) & 3;
  }
  if (fields[NPC_ONETIME_TAG] >= 1) {
    // One-time tags lie above 1000, so field value 3 sets tag 1003, which update_npc_visibility
    // then reads to hide the NPC.
    const int64_t onetime = int64_t{ONETIME_TAG_BASE} + fields[NPC_ONETIME_TAG];
    if (onetime < TAG_COUNT)
      set_tag(static_cast<int32_t>(onetime), 1);
    else
      debuglogline("activatenpc: one-time tag " + std::to_string(onetime) + " of NPC instance " + std::to_string(n) +
                   " is past the last tag " + std::to_string(TAG_COUNT - 1));
  }
  if (fields[NPC_SCRIPT] >= 1 &&
      start_script_instance(fields[NPC_SCRIPT], nowscript + 1, true, "NPC", 1) == START_STARTED) {
    set_script_argument(0, fields[NPC_SCRIPT_ARG]);
    // This is the form resolve_npc_ref reads back: instance 7 is passed as -8, and -1 - -8 is 7
    // again.
    set_script_argument(1, -1 - n);
  }
  if (fields[NPC_VEHICLE] > 0) boardvehicle(n, fields[NPC_VEHICLE]);
  if (fields[NPC_TEXTBOX] >= 1) {
    int32_t box = fields[NPC_TEXTBOX];
    opentextbox(box);
  } else {
    // When a box was opened talkednpc stays set, and movenpcs starts no new step for that NPC.
    view.talkednpc = -1;
  }
  update_hero_tags(stats);
  update_item_tags();
  if (view.id == -1) update_npc_visibility();
}

void update_npc_visibility() {
  for (NpcSpot& spot : npcl) {
    if (spot.id == 0 || spot.id < -NPC_DEFS_PER_MAP || spot.id > NPC_DEFS_PER_MAP) continue;
    const int32_t magnitude = spot.id < 0 ? -spot.id : spot.id;
    const NpcDefinition& def = npcdefs[static_cast<size_t>(magnitude - 1)];
    const int32_t onetime = def.fields[NPC_ONETIME_TAG];
    const bool onetimeused = onetime > 0 && tag_is_on(saturate32(int64_t{ONETIME_TAG_BASE} + onetime));
    const bool show = tag_condition_true(def.fields[NPC_APPEAR_TAG1], -1) && tag_condition_true(def.fields[NPC_APPEAR_TAG2], -1) &&
                      !onetimeused;
    // The magnitude keeps the definition number while hidden, so -5 can become 5 again once the
    // tags allow it.
    spot.id = show ? magnitude : -magnitude;
  }
}

}  // namespace explore
