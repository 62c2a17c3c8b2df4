// The command line: display options for the graphics back-end, up to eight
// plain arguments kept for the game choice, and the help and version texts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

constexpr int32_t MAX_KEPT_ARGS = 8;

// Walks the program's arguments (argv[1] onward); a help or version option
// shows its text and ends the program with exit code 0.
void parsecommandline(int argc, char** argv);
// The same walk over arguments without the program name; returns the text a
// help or version option asked for (empty when none) instead of showing it.
std::string parsearguments(const std::vector<std::string>& args);

int32_t argcount();
// The n-th kept argument counting from 1, or "" when there is none.
std::string argitem(int32_t n);

std::string helptext();
// Writes the text to standard output and ends the program with exit code 0.
void printandend(std::string_view text);
// Where printandend ends the program (default std::exit); tests install one
// that throws.
void set_printandend_exit_hook(void (*hook)(int exitcode));

void togglefullscreen();
// Creates one folder; false when it could not be made.
bool makefolder(const std::string& path);
void setwindowtitle(const std::string& text);
