// Typing text from the key snapshot: the character of each key by scan code,
// unshifted and shifted (keychars), one tick's key presses applied to a text
// (edittextkeys), and the hero-naming screen.
#pragma once

#include <array>
#include <cstdint>
#include <string>

constexpr int32_t KEYCHAR_SCANCODES = 56;  // scan codes 0..55
constexpr int32_t KEYCHAR_COLUMNS = 4;     // 0 unshifted, 1 shifted, 2 and 3 unused
constexpr int32_t KEYCHAR_UNSHIFTED = 0;
constexpr int32_t KEYCHAR_SHIFTED = 1;
// The typing keys: scan codes 2..53.
constexpr int32_t KEYCHAR_FIRST = 2;
constexpr int32_t KEYCHAR_LAST = 53;
// A name-length limit of 0 in the hero record means this.
constexpr int32_t HERO_NAME_DEFAULT_LIMIT = 16;

// Character codes, 0 for none.
extern std::array<std::array<int32_t, KEYCHAR_COLUMNS>, KEYCHAR_SCANCODES> keychars;

// Fills keychars with the US keyboard layout (start-up).
void build_scancode_chars();
// The character of a scan code in a column (0 none, also for codes or columns
// outside the table).
int32_t keychar_at(int32_t scancode, int32_t column);

// Applies this tick's Backspace, Space and character keys to text, which does
// not grow past maxlength characters. -1 when the text changed, else 0.
int32_t edittextkeys(std::string& text, int32_t maxlength);

// Lets the player edit the name of the hero in a party slot in place.
void rename_hero_screen(int32_t slot);
