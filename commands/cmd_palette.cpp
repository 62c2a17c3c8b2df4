// Palette and screen commands: fades, tints and greys of the game palette,
// single colours, loading another palette, and the full-screen backdrop.
// Every change is made to the game palette in memory (gamemaster); the display
// shows it after "update palette" or a fade in.
#include <algorithm>
#include <array>
#include <cstdint>

#include "engine/video.h"
#include "explore/mapentry.h"
#include "gamedata/gen.h"
#include "gamedata/palettes.h"
#include "script/commands.h"
#include "script/scriptstate.h"

namespace {

constexpr int32_t COMPONENT_RED = 0;
constexpr int32_t COMPONENT_GREEN = 1;
constexpr int32_t COMPONENT_BLUE = 2;

int32_t clampbyte(int64_t value) { return static_cast<int32_t>(std::clamp<int64_t>(value, 0, 255)); }

// A script component 0..63 as a stored byte: v * 4 + 3, but 0 stays 0 so that
// black is black.
int32_t script_to_byte(int64_t value) {
  const int64_t v = std::clamp<int64_t>(value, 0, 63);
  return v == 0 ? 0 : static_cast<int32_t>(v * 4 + 3);
}

// A stored byte in the scripts' 0..63 scale: byte / 4 rounded to the nearest
// (halves to even). 252..255 would round to 64, which is not on the scale, so
// the result is held at 63: a colour written as 63 reads back as 63.
int32_t byte_to_script(int32_t byte) {
  const int32_t quotient = byte / 4;
  const int32_t remainder = byte % 4;
  int32_t rounded = quotient;
  if (remainder > 2 || (remainder == 2 && (quotient & 1) != 0)) ++rounded;
  return std::min(rounded, 63);
}

uint8_t* component_of(PalEntry& entry, int32_t component) {
  switch (component) {
    case COMPONENT_RED: return &entry.r;
    case COMPONENT_GREEN: return &entry.g;
    case COMPONENT_BLUE: return &entry.b;
    default: return nullptr;
  }
}

bool colour_in_range(int32_t colour) { return colour >= 0 && colour <= 255; }

int32_t packed_entry(const PalEntry& entry) {
  const uint32_t packed = uint32_t{entry.a} << 24 | uint32_t{entry.r} << 16 | uint32_t{entry.g} << 8 | entry.b;
  return static_cast<int32_t>(packed);
}

void cmd_fade_out(int32_t) {
  fade_out_to(script_to_byte(cmdargs[0]), script_to_byte(cmdargs[1]), script_to_byte(cmdargs[2]));
}

void cmd_fade_in(int32_t) { fade_in_master(); }

void cmd_update_palette(int32_t) { setmasterpal(gamemaster); }

void load_palette_and_colours(int32_t number) {
  loadpalette(gamemaster, number);
  ReadUIColorSet(uicolors, number);
}

void cmd_reset_palette(int32_t) { load_palette_and_colours(gen[GEN_MASTER_PALETTE]); }

void cmd_load_palette(int32_t) {
  const int32_t number = cmdargs[0];
  if (number >= 0 && number <= gen[GEN_LAST_UICOLORS]) load_palette_and_colours(number);
}

void cmd_tint_palette(int32_t) {
  const std::array<int64_t, 3> amounts = {int64_t{cmdargs[0]} * 4, int64_t{cmdargs[1]} * 4, int64_t{cmdargs[2]} * 4};
  const int32_t first = clampbyte(cmdargs[3]);
  const int32_t last = clampbyte(cmdargs[4]);
  for (int32_t colour = first; colour <= last; ++colour) {
    PalEntry& entry = gamemaster[static_cast<size_t>(colour)];
    entry.r = static_cast<uint8_t>(clampbyte(entry.r + amounts[0]));
    entry.g = static_cast<uint8_t>(clampbyte(entry.g + amounts[1]));
    entry.b = static_cast<uint8_t>(clampbyte(entry.b + amounts[2]));
  }
}

void cmd_greyscale_palette(int32_t) {
  const int32_t first = clampbyte(cmdargs[0]);
  const int32_t last = clampbyte(cmdargs[1]);
  for (int32_t colour = first; colour <= last; ++colour) {
    PalEntry& entry = gamemaster[static_cast<size_t>(colour)];
    // A sum divided by 3 never ends in exactly one half, so plain rounding
    // to the nearest is the rounding of the game.
    const int32_t sum = entry.r + entry.g + entry.b;
    const auto grey = static_cast<uint8_t>(clampbyte((sum + 1) / 3));
    entry.r = entry.g = entry.b = grey;
  }
}

void cmd_read_colour(int32_t) {
  if (!colour_in_range(cmdargs[0])) return;
  const uint8_t* component = component_of(gamemaster[static_cast<size_t>(cmdargs[0])], cmdargs[1]);
  if (component) cmdresult = byte_to_script(*component);
}

void cmd_write_colour(int32_t) {
  if (!colour_in_range(cmdargs[0])) return;
  uint8_t* component = component_of(gamemaster[static_cast<size_t>(cmdargs[0])], cmdargs[1]);
  if (component) *component = static_cast<uint8_t>(script_to_byte(cmdargs[2]));
}

void cmd_read_whole_colour(int32_t) {
  if (colour_in_range(cmdargs[0])) cmdresult = packed_entry(gamemaster[static_cast<size_t>(cmdargs[0])]);
}

void cmd_write_whole_colour(int32_t) {
  if (!colour_in_range(cmdargs[0])) return;
  const auto value = static_cast<uint32_t>(cmdargs[1]);
  gamemaster[static_cast<size_t>(cmdargs[0])] =
      PalEntry{static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16), 255};
}

void cmd_rgb(int32_t) {
  const PalEntry entry{static_cast<uint8_t>(clampbyte(cmdargs[2])), static_cast<uint8_t>(clampbyte(cmdargs[1])),
                       static_cast<uint8_t>(clampbyte(cmdargs[0])), 255};
  cmdresult = packed_entry(entry);
}

void cmd_extract_colour(int32_t) {
  const auto packed = static_cast<uint32_t>(cmdargs[0]);
  switch (cmdargs[1]) {
    case COMPONENT_RED: cmdresult = static_cast<int32_t>((packed >> 16) & 0xFF); break;
    case COMPONENT_GREEN: cmdresult = static_cast<int32_t>((packed >> 8) & 0xFF); break;
    case COMPONENT_BLUE: cmdresult = static_cast<int32_t>(packed & 0xFF); break;
    default: break;
  }
}

void cmd_show_backdrop(int32_t) {
  const int64_t shown = std::min<int64_t>(int64_t{cmdargs[0]} + 1, gen[GEN_BACKDROP_COUNT]);
  gen[GEN_BACKDROP_SHOWN] = static_cast<int32_t>(std::max<int64_t>(shown, 0));
  loadbackdroppage();
}

void cmd_show_map(int32_t) { gen[GEN_BACKDROP_SHOWN] = 0; }

constexpr ScriptCommandBinding PALETTE_COMMANDS[] = {
    {32, "show backdrop", cmd_show_backdrop},
    {33, "show map", cmd_show_map},
    {75, "fade screen out", cmd_fade_out},
    {76, "fade screen in", cmd_fade_in},
    {103, "reset palette", cmd_reset_palette},
    {104, "tweak palette", cmd_tint_palette},
    {105, "read color", cmd_read_colour},
    {106, "write color", cmd_write_colour},
    {107, "update palette", cmd_update_palette},
    {109, "greyscale palette", cmd_greyscale_palette},
    {263, "read whole color", cmd_read_whole_colour},
    {264, "write whole color", cmd_write_whole_colour},
    {265, "rgb", cmd_rgb},
    {266, "extract color", cmd_extract_colour},
    {268, "load palette", cmd_load_palette},
};

}  // namespace

void register_cmd_palette() { register_script_commands(PALETTE_COMMANDS); }
