// The debug value editor: any element of an integer array shown and changed
// by index, as a number or bit by bit, until Escape.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// Edits the array in place; name titles the index line.
void debug_value_editor(std::span<int32_t> array, std::string_view name);

// The three lines the editor shows for an element: "name(index)", "value = n"
// and its low sixteen bits as "1" / "0", bit 0 first.
std::string valueeditor_index_line(std::string_view name, int32_t index);
std::string valueeditor_value_line(int32_t value);
std::string valueeditor_bits_line(int32_t value);
