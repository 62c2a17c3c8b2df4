// The joystick settings file joyset.ini beside the program (the four direction
// thresholds and which of the two buttons is use and which is menu), its
// reader and writer, and the modal calibration screen that measures them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace fs = std::filesystem;

// The settings file in the program's own folder.
fs::path joyset_path(const fs::path& programfolder);

// -1 when the line starts with key + "=" (the line's head compared in upper
// case); value then holds what follows the "=" (at most 32 characters), without
// blanks at either end and in upper case. 0 otherwise, value unchanged.
int32_t split_setting(std::string_view line, std::string_view key, std::string& value);

// Reads the thresholds (joyinput 9..12) and the buttons (13, 14) from the
// file, then waits one tick and turns the calibration key off (gen 60 = 1).
// A missing file changes nothing. A file that cannot be read, or whose
// thresholds are not numbers within the stick's reading range, is logged and
// changes nothing either.
void read_joystick_settings(const fs::path& file);
// Creates or replaces the file with the current six settings; false (logged)
// when it could not be written.
bool write_joystick_settings(const fs::path& file);
// The modal calibration. When it completes the file is written and the
// calibration key turned off; Escape leaves the file and gen 60 as they were.
void joystick_calibration_screen(const fs::path& file);

// The calibration key's entry point for the input hooks: the screen with the
// settings file set here (start-up gives the program's folder).
void set_joystick_settings_file(const fs::path& file);
void calibrate_joystick_from_key();
