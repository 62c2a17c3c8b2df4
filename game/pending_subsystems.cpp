// See pending_subsystems.h: each routine belongs to the subsystem named above
// it, which replaces it when it joins the player.
#include "game/pending_subsystems.h"

// Random battles and battles ---------------------------------------------------------
int32_t fight_formation(int32_t&, int32_t&, PartyStats&) { return 0; }

// Scripts ----------------------------------------------------------------------------------
