// The file browser: a keyboard-driven list of the roots, folders and files of
// the machine that returns the full path of one chosen file, with the checks
// and previews of each kind of file it can be asked for (games, songs,
// pictures, master palettes, music and sound effects).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What the browser is asked to choose.
enum BrowseKind : int32_t {
  BROWSE_TUN_SONGS = 1,
  BROWSE_SMALL_PICTURES = 2,  // 16-colour BMPs of at most 320 x 200
  BROWSE_SCREEN_PICTURES = 3, // 8- or 24-bit BMPs of 320 x 200
  BROWSE_MASTER_PALETTES = 4,
  BROWSE_MUSIC = 5,
  BROWSE_SOUND_EFFECTS = 6,
  BROWSE_GAMES = 7,
};

// The kinds of the lines of the list.
enum BrowseEntryKind : int32_t {
  ENTRY_DRIVE = 0,     // a root of the file tree
  ENTRY_PATH_PART = 1, // a folder of the current path
  ENTRY_FOLDER = 2,    // a folder in the current folder
  ENTRY_FILE = 3,
  ENTRY_ROOT = 4,      // the root of the current path
  ENTRY_REJECTED = 6,  // a file that failed its kind's check
};

struct BrowseEntry {
  int32_t kind = ENTRY_DRIVE;
  std::string filename;  // the root, the path part, or the name in the current folder
  std::string caption;   // shown in the list
  std::string about;     // shown in the info line under the cursor
};

// The state of one browser call.
struct BrowseState {
  int32_t kind = BROWSE_GAMES;
  std::string mask;           // listing mask of kinds 1, 2, 3 and 7
  std::string scratchfolder;  // where a game's browse.txt is fetched to
  std::vector<BrowseEntry> entries;
  int32_t drives = 0;          // the drive entries at the start
  std::string folder;          // the current folder, ending in "/", or empty
  int32_t cursor = 0;
  int32_t top = 0;
  int32_t pagesize = 17;       // the list shows pagesize + 1 rows
  std::string info;            // the info line
  bool refresh = false;        // describe the cursor entry on the next tick
  bool labelleddrives = false; // list the roots again with their labels
  bool built = false;          // the list has been built once
  int32_t progress = 0;        // the progress mark's position
  bool showhidden = false;     // dot-files listed
  bool mp3ready = false;       // the MP3 support programs are at hand
  int32_t previewslot = -1;    // the sound slot previewed, -1 none
  int32_t last() const { return static_cast<int32_t>(entries.size()) - 1; }
};

// The folder last browsed; empty at program start.
extern std::string browsefolder;

// Chooses a file of the given kind. An empty start folder means browsefolder
// (the current folder when that is empty too); the folder shown last is
// written back to the start folder when it was not empty, else to
// browsefolder. A fade flag of 1 starts from a black palette and fades in to
// the game's after the first frame. The result is the current folder and the
// chosen name (for games possibly a ".rpgdir" folder), or "" on Escape.
std::string browse_for_file(int32_t& kind, std::string& startfolder, const std::string& mask,
                            const std::string& scratchfolder, int32_t& fadeflag);
// The same without writing anything back and without a fade.
std::string browse_for_file(int32_t kind, const std::string& startfolder, const std::string& mask,
                            const std::string& scratchfolder);

// The pieces of one call, for its loop and for the tests: the list built for
// state.folder (the roots first), and the cursor entry described in state.info.
void build_browse_list(BrowseState& state);
void describe_browse_entry(BrowseState& state);
// Halts the song and the sound being previewed and frees the sound's slot.
void stop_browse_previews(BrowseState& state);

// 1 when the file's song type (by extension) is in the mask and its contents
// look right: TUN files begin with "TUNF", MIDI with "MThd", XM with
// "Extended Module: ", and MP3 files count only with the support programs
// (mp3ready) at hand; else 0.
int32_t valid_music_file(const std::string& path, int32_t mask, bool mp3ready);
int32_t valid_music_file(const std::string& path, int32_t mask);
// The note on previewing MP3 files.
std::string mp3_preview_note(bool mp3ready);
// "W*H pixels, B-bit color" of a BMP, "" for a file that is not one.
std::string bmp_facts_line(const std::string& path);

// The two records of a game's browse.txt (its long title and its description),
// each as many characters as its length word (0..38) says; empty when the file
// does not read.
struct BrowseText {
  std::string title;
  std::string about;
};
BrowseText read_browse_text(const std::string& path);

// The short version line on the game browser's bottom bar comes from start-up.
using BrowseVersionHook = std::string (*)();
void set_browse_version_hook(BrowseVersionHook hook);
