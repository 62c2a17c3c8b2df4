/*
 * Defines the storage for the map, NPC, trail and camera state, and the one function here that
 * changes the party's money.
 */
#include "state/playstate.h"

#include <algorithm>

PlayState playstate;
std::array<NpcDefinition, NPC_DEFS_PER_MAP> npcdefs{};
std::array<NpcSpot, NPC_INSTANCE_SLOTS> npcl{};
std::array<int32_t, TRAIL_POINTS> trailx{};
std::array<int32_t, TRAIL_POINTS> traily{};
std::array<int32_t, TRAIL_POINTS> trailz{};
std::array<int32_t, TRAIL_POINTS> traildir{};
std::array<int32_t, WALKING_HEROES> partymovex{};
std::array<int32_t, WALKING_HEROES> partymovey{};
std::array<int32_t, WALKING_HEROES> partyspeed{};
std::array<int32_t, WALKING_HEROES> partyframe{};
int32_t camerax = 0;
int32_t cameray = 0;
int32_t partymoney = 0;

void add_party_money(int64_t amount) {
  // Clamped in 64 bits before narrowing: taking 8 from 5 leaves 0, not a debt.
  partymoney = static_cast<int32_t>(std::clamp<int64_t>(int64_t{partymoney} + amount, 0, MONEY_MAX));
}
