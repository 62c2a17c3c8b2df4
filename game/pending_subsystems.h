// The routines of exploration's neighbours that the start-up, the title loop,
// the main loop, the frame drawing and map entry call. Those of subsystems in
// the player are taken from their owners' headers; for the subsystems not in
// it yet (random battles, battles, the debug keys and views, the script
// debugger and slice handles) each routine here does
// nothing, or answers as an empty subsystem would, until its owner replaces it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "game/debugkeys.h"
#include "game/doors.h"
#include "game/npcmove.h"
#include "game/npcuse.h"
#include "game/partymove.h"
#include "game/randombattle.h"
#include "game/snapshots.h"
#include "game/textboxplay.h"
#include "game/vehicle.h"
#include "gamedata/upgrade.h"
#include "menus/joystick.h"
#include "menus/party.h"
#include "slices/slices.h"

// Text boxes in play, party and NPC movement, NPC activation, vehicles,
// doors and map-state snapshots.
using explore::opentextbox;
using explore::draw_text_box;
using explore::finishtextbox;
using explore::textbox_up;
using explore::textbox_fully_shown;
using explore::textbox_has_choice;
using explore::textbox_choice;
using explore::set_textbox_choice;
using explore::clear_textbox_view;
using explore::take_down_textbox;
using explore::set_talked_to_npc;
using explore::blank_textbox_record;
using explore::release_textbox_portrait;
using explore::ensuresong;
using explore::forgetsong;
using explore::partystep;
using explore::resetpartyplacement;
using explore::evenoutcaterpillar;
using explore::fitposition;
using explore::lowerbattlecountdown;
using explore::activatenpc;
using explore::update_npc_visibility;
using explore::movenpcs;
using explore::vehiclestep;
using explore::leavevehicle;
using explore::takedoor;
using explore::savemapsnapshot;
using explore::loadmapsnapshot;
using explore::mapsnapshot_has_header;
using explore::dropallsnapshots;

// Random battles and battles ---------------------------------------------------------
// A battle; 1 won or ended by a script timer, 0 fled or lost.
int32_t fight_formation(int32_t& formation, int32_t& defeated, PartyStats& st);

// Scripts ------------------------------------------------------------------------------
