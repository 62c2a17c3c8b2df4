// The play-through state that the main loop keeps between ticks and that every
// screen of a play-through reads or sets: the two standing pages, the tick
// length, the requests to leave, to load or to fade, and the debug states.
#pragma once

#include <cstdint>
#include <string>

// The two standing pages that alternate each tick: drawpage is drawn on,
// showpage was presented last.
extern int32_t drawpage;
extern int32_t showpage;
extern int32_t tickms;
// The song playing (0-based), -1 none.
extern int32_t currentsong;
// 0 none; 1 fade in after this tick's page swap; 2 or more counts down.
extern int32_t fadepending;
// 0 playing, 1 leave to the title screen, 2 leave the program.
extern int32_t leavegame;
extern int32_t gameoverflag;
extern int32_t lastbattleformation;
// Save slot + 1 to load during this tick, 0 none.
extern int32_t pendingload;
// -1 at the start of a play-through and after a load; the first party step clears it.
extern int32_t firststep;
// The value note drawn at the bottom left of every frame.
extern std::string valuenote;

// The music volume level 0..15 the back-end had at start-up.
extern int32_t musicvolume;
// Set to -1 by the party step on a harm tile; cleared when the flash is drawn.
extern int32_t harmflash;
// Debug states, all off at program start.
struct DebugStates {
  int32_t scriptdebugmode = 0;  // 0..2
  int32_t tagview = 0;
  int32_t npcidoverlay = 0;
  int32_t walkthroughwalls = 0;
};
extern DebugStates debugstates;

// NPC activation causes.
constexpr int32_t ACTIVATE_USE_KEY = 0;
constexpr int32_t ACTIVATE_TOUCH = 1;
constexpr int32_t ACTIVATE_SCRIPT = 2;

// A key snapshot outside the control update that still honours a close
// request arriving in it (the request shows in one snapshot only).
void freshsnapshot();
// Swaps drawpage and showpage and presents the page just drawn.
void swapandpresent();

