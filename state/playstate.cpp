#include "state/playstate.h"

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
