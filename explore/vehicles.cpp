// The ride on a vehicle: boarding, rising, landing, the dismount test,
// stepping off and leaving, and the vehicle's keys.
#include <algorithm>
#include <cstdlib>

#include "engine/input.h"
#include "engine/records.h"
#include "engine/util.h"
#include "explore/partymove.h"
#include "explore/textboxplay.h"
#include "gamedata/gen.h"
#include "script/interpreter.h"
#include "script/scriptstate.h"
#include "state/inventory.h"
#include "state/party.h"
#include "state/playstate.h"
#include "state/vehicle.h"

namespace {

constexpr int32_t TILE = 20;
constexpr int32_t TERRAIN_A = 16;
constexpr int32_t TERRAIN_B = 32;

// Where the party steps off to (tile position in pixels), kept while bit 5 is set.
int32_t stepoffx = 0;
int32_t stepoffy = 0;

// Phase bits are independent, so several can be set at once; vehiclestep decides the order in
// which they take effect.
bool phase(int32_t bit) { return readbit(veh, VEH_PHASE, bit) != 0; }
void setphase(int32_t bit, int32_t on) { setbit(veh, VEH_PHASE, bit, on); }
bool option(int32_t bit) { return readbit(veh, VEH_OPTIONS, bit) != 0; }
int32_t speedword(int32_t speed) { return speed == 3 ? 10 : speed; }
int32_t sign(int32_t n) { return (n > 0) - (n < 0); }

// 0 nothing, a negative value runs that script, a positive one opens that box.
int32_t actionof(int32_t word) { return word > 0 ? saturate32(int64_t{word} + 1) : word; }

// The height change of a hero rising toward, or sinking from, the vehicle's height.
int32_t heightstep(int32_t height) {
  // Half the remaining gap, held to 1..4, so a hero moves at least one pixel each tick. At
  // elevation 20 a rising hero climbs 4 a tick from height 0 and slows near the top, while a
  // landing one starts with steps of 1 and speeds up.
  const double half = (static_cast<double>(veh[VEH_ELEVATION]) - height) / 2.0;
  return std::max(1, std::min(4, round_half_even(half)));
}

void gathercaterpillar() {
  // Point 0 is the leader's place; copying it over the rest of the trail puts all followers on the
  // leader's spot.
  for (size_t i = 1; i < TRAIL_POINTS; ++i) {
    trailx[i] = trailx[0];
    traily[i] = traily[0];
  }
  trailz.fill(0);
}

void clearridingtag() {
  // Tags 0 and 1 and negative values are left alone.
  if (veh[VEH_RIDING_TAG] > 1) set_tag(veh[VEH_RIDING_TAG], 0);
}

void leaderstepsoff(int32_t direction) {
  if (option(VEHOPT_DISMOUNT_AHEAD) && !option(VEHOPT_TEST_AHEAD)) steptoward(direction, partymovex[0], partymovey[0]);
}

// The heroes walk to the target one tile at a time; when all have arrived the
// phase ends with the vehicle's gathering action.
int32_t gather(int32_t bit, int32_t targetx, int32_t targety, int32_t offmap) {
  const int32_t heroes = count_party_heroes(ACTIVE_SLOTS - 1);
  int32_t arrived = 0;
  for (int32_t k = 0; k < WALKING_HEROES; ++k) {
    const size_t ks = static_cast<size_t>(k), point = static_cast<size_t>(5 * k);
    // Slots without a hero count as arrived, otherwise a small party could never reach the total
    // of WALKING_HEROES.
    if (k >= heroes) {
      ++arrived;
      continue;
    }
    const int32_t s = std::max(partyspeed[ks], 4);
    auto snap = [&](int32_t& position, int32_t target) {
      // A hero closer than one step would overshoot, so it is put exactly on the target: with s 4,
      // 103 becomes 100 for target 100. Both remaining moves are dropped, and walk below restarts
      // the axis that is still off. The 64-bit difference cannot overflow.
      if (std::llabs(int64_t{position} - target) < s && position != target) {
        position = target;
        partymovex[ks] = 0;
        partymovey[ks] = 0;
      }
    };
    snap(trailx[point], targetx);
    snap(traily[point], targety);
    auto walk = [&](int32_t position, int32_t target, int32_t& remaining) {
      if (position == target || remaining != 0) return;
      // A positive remainder moves toward smaller coordinates: from 140 to target 100 it is +20.
      // With offmap set the direction is reversed.
      remaining = TILE * sign(position - target);
      if (offmap) remaining = -remaining;
    };
    walk(trailx[point], targetx, partymovex[ks]);
    walk(traily[point], targety, partymovey[ks]);
    if (trailx[point] == targetx && traily[point] == targety) ++arrived;
  }
  if (arrived < WALKING_HEROES) return 0;
  setphase(bit, 0);
  partyspeed[0] = speedword(veh[VEH_SPEED]);
  partymovex.fill(0);
  partymovey.fill(0);
  // vehiclestep checks leaving before stepping off, so the ride is cleared on the next call, not
  // this one.
  if (bit == VEHPHASE_STEPPING_OFF) setphase(VEHPHASE_LEAVING, 1);
  if (veh[VEH_ELEVATION] != 0) setphase(VEHPHASE_RISING, 1);
  return actionof(veh[VEH_ON_MOUNT]);
}

}  // namespace

// Answers -1 for yes and 0 for no. Rule 3 with passability 48 gives -1, with 16 it gives 0; a rule
// outside 1..8 gives defaultvalue.
int32_t vehicleterrainok(int32_t rule, int32_t passability, int32_t defaultvalue) {
  const bool a = (passability & TERRAIN_A) != 0, b = (passability & TERRAIN_B) != 0;
  switch (rule) {
    case 1: return a ? -1 : 0;
    case 2: return b ? -1 : 0;
    case 3: return a && b ? -1 : 0;
    case 4: return a || b ? -1 : 0;
    case 5: return !a ? -1 : 0;
    case 6: return !b ? -1 : 0;
    case 7: return !a && !b ? -1 : 0;
    case 8: return -1;
    default: return defaultvalue;
  }
}

namespace explore {

// Phases are tested in a fixed order, and one that sets a later phase continues within the same
// call: a finished landing runs the dismount test and may leave at once. A phase set for an
// earlier test waits for the next tick.
int32_t vehiclestep(int32_t tilex, int32_t tiley, int32_t offmap) {
  if (veh[VEH_RIDING] == 0) return 0;
  int32_t action = 0;
  auto take = [&](int32_t a) {
    // A later phase that yields 0 must not erase an action already chosen.
    if (a != 0) action = a;
  };
  const bool npcok = veh[VEH_NPC] >= 0 && veh[VEH_NPC] < NPC_SPOTS_PER_MAP;
  NpcSpot* vehiclenpc = npcok ? &npcl[static_cast<size_t>(veh[VEH_NPC])] : nullptr;

  if (phase(VEHPHASE_BOARDING)) {
    if (!vehiclenpc)
      setphase(VEHPHASE_BOARDING, 0);
    else if (vehiclenpc->xgo == 0 && vehiclenpc->ygo == 0)
      take(gather(VEHPHASE_BOARDING, vehiclenpc->x, vehiclenpc->y, 0));
  }
  if (phase(VEHPHASE_RISING)) {
    int32_t up = 0;
    for (int32_t k = 0; k < WALKING_HEROES; ++k) {
      int32_t& height = trailz[static_cast<size_t>(5 * k)];
      if (height < veh[VEH_ELEVATION]) height = std::min(height + heightstep(height), veh[VEH_ELEVATION]);
      if (height >= veh[VEH_ELEVATION]) ++up;
    }
    if (up == WALKING_HEROES) setphase(VEHPHASE_RISING, 0);
  }
  if (phase(VEHPHASE_LANDING)) {
    int32_t down = 0;
    for (int32_t k = 0; k < WALKING_HEROES; ++k) {
      int32_t& height = trailz[static_cast<size_t>(5 * k)];
      if (height > 0) height -= heightstep(height);
      if (height <= 0) ++down;
    }
    // The last step can take a height below 0, so all heights are reset before the test.
    if (down == WALKING_HEROES) {
      trailz.fill(0);
      setphase(VEHPHASE_LANDING, 0);
      setphase(VEHPHASE_DISMOUNT_TEST, 1);
    }
  }
  if (phase(VEHPHASE_DISMOUNT_TEST)) {
    setphase(VEHPHASE_DISMOUNT_TEST, 0);
    // A tile off a map that does not wrap is no place to land: the party
    // could never walk there.
    const bool inside = tilex >= 0 && tiley >= 0 && tilex < map_tiles_wide() && tiley < map_tiles_high();
    const bool onmap = map_wraps() || (inside && !offmap);
    // The default of -1 lets the party off on any terrain when the rule is outside 1..8.
    if (onmap && vehicleterrainok(veh[VEH_DISMOUNT_RULE], passability_at(tilex, tiley), -1)) {
      gathercaterpillar();
      if (option(VEHOPT_DISMOUNT_AHEAD)) {
        setphase(VEHPHASE_STEPPING_OFF, 1);
        stepoffx = saturate32(int64_t{tilex} * TILE);
        stepoffy = saturate32(int64_t{tiley} * TILE);
      } else {
        setphase(VEHPHASE_LEAVING, 1);
      }
    } else if (veh[VEH_ELEVATION] != 0) {
      // Landing was refused, so the party climbs back; at elevation 0 the ride simply goes on.
      setphase(VEHPHASE_RISING, 1);
    }
  }
  if (phase(VEHPHASE_LEAVING)) {
    // The action, tag, options and old speed all live in veh, so they are used before it is
    // zeroed.
    take(actionof(veh[VEH_ON_DISMOUNT]));
    clearridingtag();
    leaderstepsoff(traildir[0]);
    partyspeed[0] = speedword(veh[VEH_OLD_SPEED]);
    if (vehiclenpc) {
      vehiclenpc->xgo = 0;
      vehiclenpc->ygo = 0;
    }
    veh.fill(0);
    gathercaterpillar();
    playstate.battlecountdown = randomspread(100, 60);
    // Going on would be wrong here: the zeroed record has no phase and key actions of 0, which the
    // key test below reads as a request to dismount.
    return action;
  }
  if (phase(VEHPHASE_STEPPING_OFF)) take(gather(VEHPHASE_STEPPING_OFF, stepoffx, stepoffy, offmap));

  if (veh[VEH_PHASE] == 0 && !explore::textbox_up() && !genbit(GEN_SUSPEND, SUSPEND_PLAYER)) {
    const int32_t keys[2][2] = {{CTL_USE, VEH_USE_ACTION}, {CTL_MENU, VEH_MENU_ACTION}};
    for (const auto& key : keys) {
      // Keys count only while the leader is not between tiles.
      if (controls[key[0]] <= 1 || partymovex[0] != 0 || partymovey[0] != 0) continue;
      const int32_t what = veh[static_cast<size_t>(key[1])];
      // -1 opens the main menu, 0 starts the dismount, a positive n runs script n, and values
      // below -1 do nothing.
      if (what == -1) {
        action = 1;
      } else if (what == 0) {
        partymovex[0] = 0;
        partymovey[0] = 0;
        setphase(veh[VEH_ELEVATION] != 0 ? VEHPHASE_LANDING : VEHPHASE_DISMOUNT_TEST, 1);
      } else if (what > 0) {
        action = -what;
      }
    }
  }
  return action;
}

void leavevehicle(int32_t direction) {
  if (veh[VEH_RIDING] == 0) return;
  leaderstepsoff(direction);
  // The dismount box or script comes while the ride still holds its tag and
  // its state; the ride is cleared after it.
  const int32_t ondismount = veh[VEH_ON_DISMOUNT];
  if (ondismount > 0) {
    int32_t box = ondismount;
    opentextbox(box);
  } else if (ondismount < 0) {
    // The negation is done in 64 bits because the lowest 32-bit value has no positive counterpart.
    start_script_instance(saturate32(-int64_t{ondismount}), nowscript + 1, true, "dismount", 1);
  }
  clearridingtag();
  partyspeed[0] = speedword(veh[VEH_OLD_SPEED]);
  veh.fill(0);
  for (size_t i = 1; i < TRAIL_POINTS; ++i) {
    trailx[i] = trailx[0];
    traily[i] = traily[0];
  }
  playstate.battlecountdown = randomspread(100, 60);
}

}  // namespace explore
