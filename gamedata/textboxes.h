// Text box records: the .say lump, record-size id 8 (410 bytes now), box n at
// byte n * stored record size.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

constexpr int32_t TEXTBOX_LINES = 8;
constexpr int32_t TEXTBOX_LINE_BYTES = 38;
constexpr int32_t TEXTBOX_CHOICE_BYTES = 15;
constexpr int32_t TEXTBOX_RECORD_BYTES = 410;

// Byte positions in the stored record.
constexpr int32_t TBB_CONDITIONS = 305;  // 21 words from an odd byte
constexpr int32_t TBB_FLAGS = 348;
constexpr int32_t TBB_CHOICE0 = 349;
constexpr int32_t TBB_CHOICE1 = 367;
// Word positions in the stored record.
constexpr int32_t TBW_CHOICE0_TAG = 182;
constexpr int32_t TBW_CHOICE1_TAG = 191;
constexpr int32_t TBW_MENU_CONDITION = 192;
constexpr int32_t TBW_VERTICAL = 193;
constexpr int32_t TBW_SHRINK = 194;
constexpr int32_t TBW_TEXT_COLOR = 195;
constexpr int32_t TBW_BOX_STYLE = 196;
constexpr int32_t TBW_BACKDROP = 197;
constexpr int32_t TBW_MUSIC = 198;
constexpr int32_t TBW_MENU = 199;
constexpr int32_t TBW_PORTRAIT_KIND = 200;
constexpr int32_t TBW_PORTRAIT_PIC = 201;
constexpr int32_t TBW_PORTRAIT_PAL = 202;
constexpr int32_t TBW_PORTRAIT_X = 203;
constexpr int32_t TBW_PORTRAIT_Y = 204;

// Flag bits of byte 348.
constexpr int32_t TBFLAG_CHOICE = 1;
constexpr int32_t TBFLAG_NO_BOX = 2;
constexpr int32_t TBFLAG_OPAQUE = 4;
constexpr int32_t TBFLAG_RESTORE_MUSIC = 8;
constexpr int32_t TBFLAG_PORTRAIT_BOX = 16;

struct TextBox {
  std::array<std::string, TEXTBOX_LINES> text;
  int32_t instead_tag = 0;
  int32_t instead = 0;         // box, or minus a script
  int32_t settag_tag = 0;
  int32_t settag1 = 0;         // positive on, negative off
  int32_t settag2 = 0;
  int32_t battle_tag = 0;
  int32_t battle = 0;          // formation
  int32_t shop_tag = 0;
  int32_t shop = 0;            // shop + 1, or minus an inn's price
  int32_t hero_tag = 0;
  int32_t hero_addrem = 0;     // hero + 1 to add, minus hero + 1 to remove
  int32_t hero_swap = 0;
  int32_t hero_lock = 0;
  int32_t after_tag = 0;
  int32_t after = 0;           // next box, or minus a script
  int32_t money_tag = 0;
  int32_t money = 0;
  int32_t door_tag = 0;
  int32_t door = 0;
  int32_t item_tag = 0;
  int32_t item = 0;            // item + 1 to give, minus item + 1 to take
  int32_t menu_tag = 0;
  int32_t menu = 0;
  int32_t choice_enabled = 0;  // truth values -1 / 0
  int32_t no_box = 0;
  int32_t opaque = 0;
  int32_t restore_music = 0;
  std::array<std::string, 2> choice;
  std::array<int32_t, 2> choice_tag{};
  int32_t vertical_offset = 0;  // units of 4 pixels
  int32_t shrink = 0;           // -1 automatic
  int32_t textcolor = 0;        // 0: UI colour 13
  int32_t boxstyle = 0;
  int32_t backdrop = 0;         // backdrop + 1
  int32_t music = 0;            // song + 1
  int32_t portrait_box = 0;
  int32_t portrait_type = 0;    // 0 none, 1 picture, 2 active-party rank, 3 party slot
  int32_t portrait_id = 0;
  int32_t portrait_pal = 0;     // -1 default
  int32_t portrait_pos_x = 0;
  int32_t portrait_pos_y = 0;
  bool operator==(const TextBox&) const = default;
};

// Box n of the .say lump. A number outside 0..gen(39) is logged and box 0 is
// loaded instead (when box 0 itself is out of range the box is left as it was).
void LoadTextBox(TextBox& box, int32_t n);
// Writes box n; a number outside 0..gen(39) is logged and nothing is written.
void SaveTextBox(const TextBox& box, int32_t n);
// Everything empty and 0, then shrink -1 and portrait palette -1.
void BlankTextBox(TextBox& box);

// The record bytes (as words) to and from the memory form; the loading clamps
// are applied by the unpacking.
void textbox_from_words(std::span<const int32_t> words, TextBox& box);
void textbox_to_words(const TextBox& box, std::span<int32_t> words);
