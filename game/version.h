// The player's version line and the notice lines of the version text.
#pragma once

#include <string>

constexpr const char* PRODUCT_NAME = "TALEMILL";
constexpr const char* BUILD_LABEL = "wip 20090325.2613";
constexpr const char* BUILD_DATE_LABEL = "wip 20090325";
constexpr const char* BUILD_TAG = ".2613";
constexpr const char* GFX_BACKEND_NAME = "gfx_sdl2";
constexpr const char* MUSIC_BACKEND_NAME = "music_sdl2_mixer";
constexpr const char* PLATFORM_NAME = "Linux";

// "TALEMILL wip 20090325.2613 gfx_sdl2 music_sdl2_mixer Linux": the first line
// of every run's log and of the version text.
std::string version_line();
// The short form on the file browser's bottom bar.
std::string short_version_line();
// The version line and the notice lines, each ended by CR LF.
std::string version_text();
