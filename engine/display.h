// The graphics back-end: the window at zoom 1, 2 or 3 with the letterbox and the
// smoothing filter, 8-bit or 24/32-bit colour, and the platform's keys, mouse
// and joysticks for the engine library. Talks to the Platform (engine/platform.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/video.h"

struct DisplaySettings {
  int zoom = 2;
  int depth = 8;
  int border = 0;
  int smooth = 0;
  int windowed = 1;
  int width = 640;
  int height = 400;
  int letterbox = 0;
  int opened = 0;
};
extern DisplaySettings display;
// The colour table: alpha 255, red, green, blue in bits 31..0.
extern uint32_t display_colourtable[256];

int display_setoption(std::string_view name, int value);
std::string display_optionshelp();
void display_open();
void display_openwindow();
void display_close();
void display_allocpages(VideoPage* pagetable[]);
void display_freepages(VideoPage* pagetable[]);
void display_present(const uint8_t* pixels);
// At depth 8 the new colours show at once on the picture the window holds,
// unless showchange is false (a presentation follows at once).
void display_setpalette(const MasterPalette& palette, bool showchange = true);
void display_setwindowed(int flag);
void display_togglewindowed();
void display_settitle(const std::string& title);
int display_screenshot(const std::string& file, int32_t page);
void display_hidecursor();
void display_pollevents();
void display_readkeys(int32_t livekeys[128]);
int display_mouseabsent();
void display_readmouse(int32_t& x, int32_t& y, int32_t& wheel, int32_t& buttons);
void display_warpmouse(int32_t x, int32_t y);
void display_mouserect(int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax);
int display_readjoystick(int32_t state[], int joystick);
int display_readjoybuttons(int joystick, int32_t& buttons, int32_t& x, int32_t& y);
// Back to the defaults (tests).
void display_reset();
// The 32-bit zoom 2 presentation has a vector path for processors with the
// AVX-512 byte permutes; it gives the same picture as the portable one.
// Tests and benchmarks switch between the two (the default uses the vector
// path where available).
bool display_vectorpath_available();
void display_usevectorpath(bool use);
