// The SDL2 platform of the program: one window that takes the finished window
// picture (through a streaming texture, or straight into the window's surface
// where SDL's software renderer serves it), keys by PC set-1 scan code, the pointer,
// joysticks, the window-close request (also from SIGTERM), and the clock.
#pragma once

#include "engine/platform.h"

// The one SDL platform, made on first use; start-up installs it with
// set_platform(sdl_platform()). Must first be used on the main thread, which is
// the only one that pumps SDL's events.
Platform* sdl_platform();

// The PC set-1 scan code (1..127) of an SDL scancode, 0 for keys without one.
int sdl_scancode_to_set1(int sdlscancode);
