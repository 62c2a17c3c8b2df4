// Boxes in the game's fifteen box styles: a fill colour, an edge colour and an
// optional border of sixteen 16 by 16 sprite pieces drawn around the box.
#pragma once

#include <array>
#include <cstdint>

#include "engine/sprites.h"

constexpr int BOX_STYLES = 15;
// UI colours of box style s: fill at UI_BOX_FILL_FIRST + 2s, edge one after;
// border sprite + 1 (0 none) at UI_BOX_BORDER_FIRST + s.
constexpr int UI_BOX_FILL_FIRST = 18;
constexpr int UI_BOX_BORDER_FIRST = 48;

struct BoxBorderSet {
  SpriteFrame* frames = nullptr;  // 16 frames of 16 by 16
  SpritePalette* palette = nullptr;
};
extern std::array<BoxBorderSet, BOX_STYLES> boxborders;
extern bool boxborders_loaded;

// Styles 1 to 15 here.
void centerbox(int32_t cx, int32_t cy, int32_t w, int32_t h, int32_t style, int32_t page);
void centerbox_dithered(int32_t cx, int32_t cy, int32_t w, int32_t h, int32_t style, int32_t page);
// Styles 0 to 14 from here on.
void centeredboxstyle(int32_t cx, int32_t cy, int32_t w, int32_t h, int32_t style, int32_t page,
                      int32_t dithered = 0, int32_t noborder = 0);
void edgeboxstyle(int32_t x, int32_t y, int32_t w, int32_t h, int32_t style, int32_t page, int32_t dithered = 0,
                  int32_t noborder = 0);
// Explicit colours; a borderset outside 0 to 14 means no border pieces.
void drawborderbox(int32_t x, int32_t y, int32_t w, int32_t h, int32_t fill, int32_t edge, int32_t page,
                   int32_t dithered, int32_t borderset);
void loadboxborders();
void freeboxborders();
void outlinebox(int32_t x, int32_t y, int32_t w, int32_t h, int32_t colour, int32_t thickness, int32_t page);

// Loads the 16 border frames of box-border sprite n and its default palette
// (the game's data; start-up installs it). Without it boxes have no borders.
using BoxBorderLoader = void (*)(int32_t spritenumber, SpriteFrame*& frames, SpritePalette*& palette);
void set_box_border_loader(BoxBorderLoader loader);
