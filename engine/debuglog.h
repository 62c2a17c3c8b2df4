// The debug log g_debug.txt in the current folder, and the fatal-error screen.
#pragma once

#include <string>
#include <string_view>

// Appends one line (CR LF) to g_debug.txt; safe at any time.
void debuglogline(std::string_view text);
// The fatal-error screen; returns only when the player chooses to continue.
// Escape stops audio and the engine and ends the program with exit code 1.
void fatalprompt(std::string_view message);
void debuglogbox(std::string_view text);
void topmessagebox(std::string_view text);

// Where the log goes (default "g_debug.txt" in the current folder); tests may
// point it elsewhere.
void set_debuglog_path(const std::string& path);
const std::string& debuglog_path();

// Hooks that start-up installs so the engine can reach up without knowing the
// game: the audio stop of the fatal screen's Escape, and the process exit.
using ExitHook = void (*)(int exitcode);
void set_fatal_audio_stop_hook(void (*hook)());
void set_fatal_exit_hook(ExitHook hook);
