// The game's customisable captions: fixed-size slots of the .stt lump, each a
// length byte and its characters.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Caption n of the game's .stt lump, at most maxlength characters; the default
// when the lump does not hold it.
std::string caption_text(int32_t index, std::string_view defaulttext, int32_t maxlength);
