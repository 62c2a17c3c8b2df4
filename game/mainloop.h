// The main loop of exploration: one tick every tickms milliseconds, in a fixed
// order (the state it keeps between ticks is in state/loopstate.h).
#pragma once

#include <cstdint>
#include <string_view>

#include "state/loopstate.h"

// Runs ticks until the play-through ends (game over or a request to leave).
void mainloop();
// One tick; false when the loop is left (the frame drawn but not presented).
bool mainlooptick();
// Binds the passability grid as both grids, for reading passability.
void bindpassability();

// Called with the name of each step of a tick as it runs; tests record the order.
using TickTraceHook = void (*)(std::string_view step);
extern TickTraceHook ticktrace;
// Whether the top menu lets the game run this tick (-1 yes); the menu stack's
// answer unless a test puts its own here.
extern int32_t (*gameplaygate)();
