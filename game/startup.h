// Program start-up, the outer loop that chooses, unpacks and loads one game at
// a time, the per-run temporary and working folders, and quitprogram, the one
// orderly way out.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "engine/fonts.h"
#include "engine/video.h"

namespace fs = std::filesystem;

// The program file's name without folder and extension, and its folder.
extern std::string progname;
extern fs::path programfolder;
// The chosen game: the .rpg file or the game folder.
extern fs::path gamesource;
// 1 when the game is a folder played in place.
extern int32_t gameisfolder;
// The 8 by 8 font in use: the built-in one, then the game's own.
extern std::array<int32_t, FONT_DATA_WORDS> workingfont;
// The game's master palette (defined with the palette readers).
extern MasterPalette gamemaster;

// The outcome of the game choice.
struct GameChoice {
  fs::path source;        // empty: nothing found (the file browser's turn)
  int32_t isfolder = 0;   // a game folder played in place
  int32_t foundbeside = 0;
};
// The first argument naming an existing .rpg file, or an existing folder (the
// first folder ends the search; it is the game when it holds archinym.lmp);
// else progname.rpg in the program's folder unless the program is "game".
GameChoice choosegame(const std::vector<std::string>& args, const fs::path& currentfolder,
                      const fs::path& progfolder, const std::string& programname);

// Makes a write past the file-size limit of the process fail with EFBIG, as a
// full disk fails, instead of ending the program with SIGXFSZ.
void ignorefilesizesignal();

// Creates the per-run temporary folder in the first candidate that takes one
// and returns it; see the .cpp for the candidates.
fs::path picktempfolder();
// Deletes the working folder's files (for a game folder only those ending in
// "tmp" or "tmd") and every plain file of the temporary folder.
void emptyworkingfolder();
// The orderly end: clean up and end the program with exit code 0.
[[noreturn]] void quitprogram(int32_t fade);
// Where quitprogram ends the program (default std::exit); tests install one
// that throws.
void set_quitprogram_exit_hook(void (*hook)(int exitcode));

// True for an archinym prefix the player will use: 1..8 of a-z, 0-9, _ and -.
bool archinym_prefix_ok(std::string_view prefix);
// Sets lumpprefix from archinym.lmp (or the game's file name) and the window title.
void readarchinym();
std::string readbrowsetitle(const std::string& defaulttext);
void readgeneraldata();
// The notice for a game format this player does not support (versions 5..7 show nothing).
void checkgameformat(int32_t version);
void copyworkingrecords();
void defaultcontrols();
void copyintofolder(const fs::path& source, const std::string& lumpname, const fs::path& destfolder,
                    int32_t onlyifpresent);
// Installs the hooks the engine, the sprite and audio layers and the
// interpreter call up through.
void installgamehooks();
// The steps of one pass of gameselectloop: the working folder and the
// defaults before the choice; taking the choice (gamesource, gameisfolder,
// workfolder, savepath); unpacking and loading what every game needs.
void preparegamepass();
void usechosengame(const GameChoice& choice);
void loadchosengame(int32_t foundbeside);
// One pass per chosen game, until the program ends.
[[noreturn]] void gameselectloop();

int talemill_main(int argc, char** argv);
