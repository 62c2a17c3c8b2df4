// The debug log g_debug.txt in the current folder, and the fatal-error screen.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// Appends one line (CR LF) to g_debug.txt; safe at any time.
void debuglogline(std::string_view text);
// The fatal-error screen; returns only when the player chooses to continue.
// Escape stops audio and the engine and ends the program with exit code 1.
void fatalprompt(std::string_view message);
void debuglogbox(std::string_view text);
void topmessagebox(std::string_view text);

// The player's notices: a style-2 box of 240 by 100 pixels centred on the
// page, the title edged at (52, 70) in the given colour, and the lines below
// it in UI colour 1 from y 82, 8 pixels apart.
void drawnotice(std::string_view title, int32_t titlecolour, std::span<const std::string> lines, int32_t page);
// Waits for any key or joystick button under a notice; the window-close
// request ends the program cleanly.
void waitnotice();
// A notice drawn on the drawing page, shown, and waited for.
void noticebox(std::string_view title, int32_t titlecolour, std::span<const std::string> lines);

// Where the log goes (default "g_debug.txt" in the current folder); tests may
// point it elsewhere. An empty path keeps no log: lines are dropped unwritten.
void set_debuglog_path(const std::string& path);
const std::string& debuglog_path();

// Hooks that start-up installs so the engine can reach up without knowing the
// game: the audio stop of the fatal screen's Escape, and the process exit.
using ExitHook = void (*)(int exitcode);
void set_fatal_audio_stop_hook(void (*hook)());
void set_fatal_exit_hook(ExitHook hook);
