// The drawing of one exploration frame on drawpage: the map layers with the
// NPCs and the party between them, the slices, the harm flash or a backdrop,
// then the text box, the map name, the open menus, the value note, the script
// strings and the debug overlays.
#pragma once

#include <cstdint>

#include "state/loopstate.h"

void drawframe();
void drawparty();
void drawmapnpcs();
void drawscriptstrings();
// -1 when a 20 by 20 walkabout at map pixel (x, y) may be seen (trying the
// wrapped copies on a wrapping map), with its screen position; else 0.
int32_t onscreen(int32_t x, int32_t y, int32_t& screenx, int32_t& screeny, int32_t mapw, int32_t maph,
                 int32_t edgemode);
