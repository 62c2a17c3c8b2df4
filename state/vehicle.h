// The ride in progress (veh): 22 words, saved with the game.
#pragma once

#include <array>
#include <cstdint>

constexpr int32_t VEH_WORDS = 22;
using VehicleState = std::array<int32_t, VEH_WORDS>;

enum VehicleWord : int32_t {
  VEH_RIDING = 0,          // -1 while a vehicle is in use
  VEH_NPC = 5,             // NPC instance of the vehicle
  VEH_PHASE = 6,           // bits: VEHPHASE_*
  VEH_OLD_SPEED = 7,       // the leader's walking speed before boarding
  VEH_SPEED = 8,           // pixels per tick (3 means 10)
  VEH_OPTIONS = 9,         // bits: VEHOPT_*
  VEH_WORD10 = 10,
  VEH_BATTLES = 11,        // -1 none, 0 the map's foemap, n > 0 formation set n
  VEH_USE_ACTION = 12,     // -2 nothing, -1 main menu, 0 dismount, n > 0 script n
  VEH_MENU_ACTION = 13,
  VEH_RIDING_TAG = 14,
  VEH_ON_MOUNT = 15,       // 0 nothing, -s script s, n > 0 text box n
  VEH_ON_DISMOUNT = 16,
  VEH_PASS_RULE = 17,      // free-passage terrain rule
  VEH_BLOCK_RULE = 18,     // blocking terrain rule
  VEH_MOUNT_RULE = 19,     // boarding terrain rule
  VEH_DISMOUNT_RULE = 20,  // landing terrain rule
  VEH_ELEVATION = 21,      // height the party rises to, 0 a ground vehicle
};

enum VehiclePhaseBit : int32_t {
  VEHPHASE_BOARDING = 0, VEHPHASE_RISING = 1, VEHPHASE_LANDING = 2,
  VEHPHASE_DISMOUNT_TEST = 3, VEHPHASE_LEAVING = 4, VEHPHASE_STEPPING_OFF = 5,
};

enum VehicleOptionBit : int32_t {
  VEHOPT_PASS_WALLS = 0, VEHOPT_STEP_ON_NPCS = 2, VEHOPT_DOORS = 3, VEHOPT_ONLY_LEADER = 4,
  VEHOPT_PARTY_DRAWN = 5, VEHOPT_DISMOUNT_AHEAD = 6, VEHOPT_TEST_AHEAD = 7, VEHOPT_NO_SHADOW = 8,
};

extern VehicleState veh;

// Terrain rules on the two terrain bits (16, 32) of a passability byte:
// 1 bit 4 set, 2 bit 5 set, 3 both, 4 either, 5 bit 4 clear, 6 bit 5 clear,
// 7 neither, 8 always; any other rule gives defaultvalue. -1 or 0.
int32_t vehicleterrainok(int32_t rule, int32_t passability, int32_t defaultvalue);
