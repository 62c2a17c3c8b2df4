#include "battle/battle.h"

// Battles are not part of the player yet.
int32_t fight_formation(int32_t&, int32_t&, PartyStats&) { return 0; }
