// NPC movement: new one-tile steps by each definition's move type, and one
// tick of every moving NPC with walls, other NPCs, the party and touch.
#pragma once

#include <cstdint>

// One tick of a moving instance.
void trynpcstep(int32_t instance);
// The turn of a blocked instance, by its move type.
void pickwanderdir(int32_t instance);

namespace explore {
// One tick for all instances.
void movenpcs();
}  // namespace explore
