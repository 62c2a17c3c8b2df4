// The game's colour data: master palettes (palettes.bin or the old .mas), the
// sixteen-colour sprite palettes of the .pal lump, the default palette of each
// sprite (defpal<type>.bin) and the UI colour sets (uicolors.bin).
#pragma once

#include <cstdint>
#include <span>

#include "engine/video.h"

// The game's master palette as loaded: what fade_in_master fades to (the
// shown and faded palette is masterpal).
extern MasterPalette gamemaster;

// A six-bit colour component of the old .mas form as eight bits.
int32_t sixbit_to_eightbit(int32_t c);

void loadpalette(MasterPalette& pal, int32_t n);
void savepalette(const MasterPalette& pal, int32_t n);

// A palette store: 8 words a slot, two indices a word, low byte first.
constexpr int PAL16_WORDS = 8;
void read_palette16(std::span<int32_t> store, int32_t slot, int32_t n, int32_t spritetype, int32_t spritenumber);
void write_palette16(std::span<const int32_t> store, int32_t slot, int32_t n);

int32_t default_palette_for(int32_t spritetype, int32_t spritenumber);
void read_default_palettes(int32_t spritetype, std::span<int32_t> table, int32_t last);
void write_default_palettes(int32_t spritetype, std::span<const int32_t> table, int32_t last);
void guess_default_palettes(int32_t spritetype, std::span<int32_t> table, int32_t last);

void ReadUIColorSet(UiColorSet& set, int32_t k);
void SaveUIColors(const UiColorSet& set, int32_t k);
void default_ui_colors_old(UiColorSet& set);
// Indices 0..47 from 48 red-green-blue values (0xRRGGBB) matched to the
// nearest colour of the current master palette; 48..62 zero.
void ui_colors_from_rgb(UiColorSet& set, std::span<const int32_t> rgb48);
void log_master_palette(const MasterPalette& pal);

void fade_in_master();
void fade_out_to(int32_t red, int32_t green, int32_t blue);
bool screen_faded_out();
