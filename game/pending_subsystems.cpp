// See pending_subsystems.h: each routine belongs to the subsystem named above
// it, which replaces it when it joins the player.
#include "game/pending_subsystems.h"

// The file browser ------------------------------------------------------------------
std::string browse_for_file(int32_t, const std::string&, const std::string&, const std::string&) { return {}; }

// Random battles and battles ---------------------------------------------------------
int32_t fight_formation(int32_t&, int32_t&, PartyStats&) { return 0; }

// Scripts ----------------------------------------------------------------------------------
