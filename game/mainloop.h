// The main loop of exploration: one tick every tickms milliseconds, in a fixed
// order, and the play-through state the main procedure keeps between ticks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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

// Runs ticks until the play-through ends (game over or a request to leave).
void mainloop();
// One tick; false when the loop is left (the frame drawn but not presented).
bool mainlooptick();

// A key snapshot outside the control update that still honours a close
// request arriving in it (the request shows in one snapshot only).
void freshsnapshot();
// Swaps drawpage and showpage and presents the page just drawn.
void swapandpresent();
// Binds the passability grid as both grids, for reading passability.
void bindpassability();

// Called with the name of each step of a tick as it runs; tests record the order.
using TickTraceHook = void (*)(std::string_view step);
extern TickTraceHook ticktrace;
// Whether the top menu lets the game run this tick (-1 yes); the menu stack's
// answer unless a test puts its own here.
extern int32_t (*gameplaygate)();
