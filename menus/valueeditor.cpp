/*
 * Runs a debug editor over a span of integers and writes changes straight into the caller's array.
 * Until Escape is pressed, each tick takes a key snapshot, lets up and down choose the index,
 * value or bit row, applies the other keys to that row and draws the lines built by the three text
 * functions. Nothing is buffered, so leaving does not undo an edit.
 */
#include "menus/valueeditor.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "engine/boxes.h"
#include "engine/debuglog.h"
#include "engine/fonts.h"
#include "engine/input.h"
#include "engine/util.h"
#include "engine/video.h"
#include "menus/menulayout.h"
#include "state/loopstate.h"

namespace {

// The numbers are also the positions in the drawn lines, where k == row picks the highlight, so
// both orders must agree.
enum EditorRow : int32_t { ROW_INDEX = 0, ROW_VALUE = 1, ROW_BITS = 2 };

// The key that toggles each bit: "0" for bit 0, "1".."9" for bits 1..9, A..F
// for bits 10..15.
constexpr std::array<int32_t, 16> BIT_KEYS = {11, 2, 3, 4, 5, 6, 7, 8, 9, 10, 30, 48, 46, 32, 18, 33};

void clearpage(int32_t page) { pagefillrows(page, ui_colour(0), 0, PAGE_HEIGHT - 1); }

void drawcentred(const std::string& text, int32_t y, int32_t colour) {
  printedged(text, 160 - 4 * static_cast<int32_t>(text.size()), y, colour, drawpage);
}

}  // namespace

// The index is widened before its sign is dropped, so even the lowest 32-bit value has a
// magnitude. Index 3 of "x" gives "x(3)".
std::string valueeditor_index_line(std::string_view name, int32_t index) {
  const int64_t magnitude = std::llabs(int64_t{index});
  return std::string(name) + "(" + std::to_string(magnitude) + ")";
}

std::string valueeditor_value_line(int32_t value) { return "value = " + std::to_string(value); }

// The lowest bit comes first: 5 gives "1010000000000000". A negative value shows the low half of
// its two's complement.
std::string valueeditor_bits_line(int32_t value) {
  std::string bits;
  for (int32_t bit = 0; bit < 16; ++bit) bits += ((static_cast<uint32_t>(value) >> bit) & 1U) ? '1' : '0';
  return bits;
}

void debug_value_editor(std::span<int32_t> array, std::string_view name) {
  if (array.empty()) {
    debuglogline("debug_value_editor: " + std::string(name) + " has no elements; nothing to edit");
    return;
  }
  const int32_t lastindex = static_cast<int32_t>(std::min<size_t>(array.size() - 1, INT32_MAX));
  clearpage(drawpage);
  clearpage(showpage);
  int32_t index = 0;
  int32_t row = ROW_INDEX;
  int32_t blink = 0;
  for (;;) {
    setwait(tickms);
    freshsnapshot();
    blink = blink ? 0 : 1;
    if (keystate(SC_ESCAPE) > 1) break;
    if (keystate(SC_UP) > 1) row = std::max(0, row - 1);
    if (keystate(SC_DOWN) > 1) row = std::min(2, row + 1);
    index = keep_in_range(index, 0, lastindex);
    int32_t& element = array[static_cast<size_t>(index)];
    if (row == ROW_INDEX) {
      editintkeys(index, 0, lastindex, SC_LEFT, SC_RIGHT);
      index = keep_in_range(index, 0, lastindex);
    } else if (row == ROW_VALUE) {
      // A value beyond the word range that a script left is only shown: it is
      // not cut to the range until a key really edits it.
      int32_t value = element;
      const int32_t clamped = keep_in_range(element, -32768, 32767);
      // For an element of 40000, clamped is 32767: a result of exactly 32767 counts as the mere
      // cut and is dropped, while a different result is stored.
      if (editintkeys(value, -32768, 32767, SC_LEFT, SC_RIGHT) && !(value == clamped && clamped != element))
        element = value;
    } else {
      // Elements are 32-bit; the bit row reaches only their low sixteen bits.
      for (int32_t bit = 0; bit < 16; ++bit)
        if (keystate(BIT_KEYS[static_cast<size_t>(bit)]) > 1)
          element = static_cast<int32_t>(static_cast<uint32_t>(element) ^ (1U << bit));
    }
    // Read again through index, because the index row may just have moved it while element still
    // refers to the earlier one.
    const int32_t shown = array[static_cast<size_t>(index)];
    const std::array<std::string, 3> lines = {valueeditor_index_line(name, index), valueeditor_value_line(shown),
                                              valueeditor_bits_line(shown)};
    printedged("DEBUG MODE", 120, 50, ui_colour(13), drawpage);
    centerbox(160, 100, 140, 60, 1, drawpage);
    for (int32_t k = 0; k < 3; ++k)
      drawcentred(lines[static_cast<size_t>(k)], 80 + 10 * k, k == row ? ui_colour(3 + blink) : ui_colour(1));
    // The line of 16 bits also starts at 160 - 4 * 16 = 96, so each key label stands directly
    // below its bit.
    printedged("0123456789ABCDEF", 96, 110, ui_colour(5), drawpage);
    swapandpresent();
    // Clears the page that is drawn next, after the swap, so that older text does not show
    // through.
    clearpage(drawpage);
    dowait();
  }
}
