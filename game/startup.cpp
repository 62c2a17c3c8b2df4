/*
 * Starts the program, finds a game to play, loads it and cleans up afterwards. talemill_main sets
 * the folders and the hooks that let lower layers call back into the game, then stays in
 * gameselectloop. Each pass there resets the shared state, picks a game from the arguments, the
 * program's folder or the browser, loads it, runs titleloop and tidies up. The passes share
 * workfolder, tempfolder, gamesource, gameisfolder and lumpprefix, and the order in which these
 * are set decides which files are read and which are deleted. Every way out goes through
 * quitprogram, which does not return.
 */
#include "game/startup.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <system_error>

#include "battle/battle.h"
#include "battle/battlestate.h"
#include "battle/levels.h"
#include "commands/cmd_herodata.h"
#include "commands/families.h"
#include "engine/audio.h"
#include "engine/backends/sdl_platform.h"
#include "engine/bmp.h"
#include "engine/boxes.h"
#include "engine/debuglog.h"
#include "engine/draw.h"
#include "engine/files.h"
#include "engine/input.h"
#include "engine/platform.h"
#include "engine/records.h"
#include "engine/sprites.h"
#include "engine/tilemap.h"
#include "engine/util.h"
#include "engine/valuestack.h"
#include "explore/camera.h"
#include "explore/doors.h"
#include "explore/mapentry.h"
#include "explore/npcmove.h"
#include "explore/npcuse.h"
#include "explore/partymove.h"
#include "explore/randombattle.h"
#include "explore/snapshots.h"
#include "explore/textboxplay.h"
#include "explore/vehicles.h"
#include "game/commandline.h"
#include "game/debugkeys.h"
#include "game/mainloop.h"
#include "game/titleloop.h"
#include "game/version.h"
#include "gamedata/gen.h"
#include "gamedata/lumps.h"
#include "gamedata/musiclookup.h"
#include "gamedata/palettes.h"
#include "gamedata/spritetypes.h"
#include "gamedata/tilesets.h"
#include "gamedata/upgrade.h"
#include "menus/browser/browser.h"
#include "menus/joystick.h"
#include "menus/menudefs.h"
#include "menus/menustack.h"
#include "menus/outsideattacks.h"
#include "state/inventory.h"
#include "state/party.h"
#include "menus/textentry.h"
#include "script/commands.h"
#include "script/debugger.h"
#include "script/interpreter.h"
#include "script/scriptcache.h"
#include "script/scripthooks.h"
#include "script/scriptnames.h"
#include "script/scriptstate.h"
#include "slices/slices.h"
#include "state/inventory.h"
#include "state/party.h"
#include "state/playstate.h"
#include "state/savegame.h"
#include "state/vehicle.h"

std::string progname;
fs::path programfolder;
fs::path gamesource;
// Nonzero while workfolder is the player's own game folder instead of a scratch copy.
// emptyworkingfolder goes by it to decide what it may delete, so it has to change together with
// workfolder.
int32_t gameisfolder = 0;
// Holds the built-in font from preparegamepass until loadchosengame reads the game's font over it;
// installgamefont is called after each.
std::array<int32_t, FONT_DATA_WORDS> workingfont{};

namespace {

void default_exit(int exitcode) { std::exit(exitcode); }
// What quitprogram calls last. A null hook passed to set_quitprogram_exit_hook brings default_exit
// back.
void (*quitprogram_exit)(int) = default_exit;

constexpr const char* WORKING_FOLDER_NAME = "playing.tmp";
// A length word of 2 bytes and up to BROWSE_TITLE_MAX (38) bytes of title make 40.
constexpr int32_t BROWSE_RECORD_BYTES = 40;
constexpr int32_t BROWSE_TITLE_MAX = 38;
constexpr int32_t FORMATION_SET_RECORD_BYTES = 50;
constexpr int32_t TEMPFOLDER_TRIES = 100;

// The folder this run created for its temporary files (empty until then).
fs::path createdtempfolder;

// Two digits at least, for dates and times.
std::string two(int n) {
  std::string digits = std::to_string(n);
  if (digits.size() < 2) digits.insert(digits.begin(), '0');
  return digits;
}

std::tm localnow() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  localtime_r(&now, &parts);
  return parts;
}

// A path with its trailing separators taken off, so that "games/mygame/"
// names the folder mygame.
fs::path withouttrailingslash(const fs::path& p) {
  // filename() of a path that ends in a slash is empty, which would lose the game's name. The size
  // test in the loop keeps the root "/" from becoming an empty path.
  std::string text = p.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return fs::path(text);
}

bool isfolder(const fs::path& p) {
  // With an error code, a missing or unreadable path answers false instead of throwing.
  std::error_code ec;
  return fs::is_directory(p, ec);
}

bool isfile(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

// A plain file or a link (never followed) of a folder; folders are left alone.
bool deletable(const fs::directory_entry& entry) {
  std::error_code ec;
  // symlink_status looks at the link itself. A plain status call would report the target, and a
  // link to a folder would then count as a folder and be left behind.
  const fs::file_status status = entry.symlink_status(ec);
  return !ec && (fs::is_regular_file(status) || fs::is_symlink(status));
}

// Deletes the plain files of a folder for which keep() is false. Nothing is
// followed into: folders and what links point at stay.
template <class Keep>
void deletefilesof(const fs::path& folder, Keep keep) {
  if (folder.empty() || !isfolder(folder)) return;
  std::error_code ec;
  // The names are gathered first and deleted afterwards, because whether a running
  // directory_iterator notices files removed meanwhile is unspecified. An error during the walk
  // ends it, and what was gathered by then is still deleted.
  std::vector<fs::path> doomed;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (deletable(*it) && !keep(it->path())) doomed.push_back(it->path());
  for (const fs::path& file : doomed) fs::remove(file, ec);
}

// rmdir refuses a folder that still holds something, so this can be called without looking inside
// first. The result is ignored: a folder that cannot be removed simply stays.
void removeemptyfolder(const fs::path& folder) {
  if (folder.empty()) return;
  ::rmdir(folder.c_str());
}

// The candidates for the per-run temporary folder, best first. The root
// folder is never one.
std::vector<fs::path> tempcandidates() {
  std::vector<fs::path> list;
  for (const char* name : {"TMPDIR", "TEMP", "TMP"})
    if (const char* value = std::getenv(name); value && *value) list.emplace_back(value);
  list.emplace_back("/tmp");
  if (!programfolder.empty()) list.push_back(programfolder);
  std::vector<fs::path> usable;
  for (const fs::path& candidate : list) {
    const fs::path folder = withouttrailingslash(candidate);
    // The test comes after the slashes are stripped, so a variable set to "/" or "//" is refused
    // too.
    if (folder.empty() || folder == "/") continue;
    usable.push_back(folder);
  }
  return usable;
}

std::string runfoldername() {
  const std::tm t = localnow();
  // tm_year counts from 1900 and tm_mon from 0, so a tm_mon of 2 is written "03". The number from
  // random_below sets apart runs started in the same second, and picktempfolder asks for a new
  // name when one is taken.
  return "talemill" + std::to_string(t.tm_year + 1900) + two(t.tm_mon + 1) + two(t.tm_mday) + two(t.tm_hour) +
         two(t.tm_min) + two(t.tm_sec) + "." + std::to_string(random_below(1000)) + ".tmp";
}

// The NPC definitions in use would point into the caches the finishing empties.
void releasegameassets() {
  explore::release_textbox_portrait();
  releasenpcsprites();
  spritecachereport();
  spritepalcacheclear();
  freeallsfx();
}

// The hooks that reach back up into the game ---------------------------------------

void cleanexit(int code) { quitprogram(0); }

void screenshotkey() { savescreenbmp(gamesource, showpage); }

int32_t joystickconfigured() { return gen[GEN_CALIBRATION_OFF]; }
int32_t drawpagehook() { return drawpage; }
int32_t showpagehook() { return showpage; }

bool herosteppending(int32_t rank) {
  // A rank outside the walking heroes has no step pending; the test also keeps the index inside
  // the two arrays.
  if (rank < 0 || rank >= WALKING_HEROES) return false;
  return partymovex[static_cast<size_t>(rank)] != 0 || partymovey[static_cast<size_t>(rank)] != 0;
}
bool npcsteppending(int32_t npc) {
  if (npc < 0 || npc >= NPC_SPOTS_PER_MAP) return false;
  return npcl[static_cast<size_t>(npc)].xgo != 0 || npcl[static_cast<size_t>(npc)].ygo != 0;
}
bool textboxuphook() { return explore::textbox_up(); }
int32_t lastbattleresulthook() { return playstate.lastbattleresult; }
int32_t fadependinghook() { return fadepending; }
void opentextboxhook(int32_t box) { explore::opentextbox(box); }

// The script's door number is passed on one higher, so door 0 becomes 1 for takedoor. The battle
// countdown and the map arrays are touched here when no fade is waiting after the door; the camera
// follows the leader in either case.
void usedoorhook(int32_t door) {
  explore::takedoor(door + 1);
  if (fadepending == 0) {
    explore::lowerbattlecountdown();
    bindmaparrays(maptiles, mappass, 0, 0);
  }
  followcamera();
}

void fighthook(int32_t formation) {
  gameoverflag = 0;
  // fight_formation takes its first two arguments by reference, so it gets a copy of the formation
  // number and writes its defeat result straight into gameoverflag, which was cleared just before.
  int32_t f = formation;
  playstate.lastbattleresult = fight_formation(f, gameoverflag, stats);
  entermap(-1, 0);
  playstate.battlecountdown = randomspread(100, 60);
  // mainlooptick lowers a value above 1 by one per tick and fades in at 1. From 3 it goes to 2,
  // then to 1, and the screen fades in at the end of the third tick, counting the one the battle
  // ran in.
  fadepending = 3;
  freshsnapshot();
}

void entermaphook() {
  entermap(0, 0);
  playstate.battlecountdown = randomspread(100, 60);
}

// The NPC has to be set before the activation. The use key in the main loop goes the same way but
// sets -1 first.
void usenpchook(int32_t npc) {
  explore::set_talked_to_npc(npc);
  explore::activatenpc(ACTIVATE_SCRIPT);
}

void teleporthook(int32_t map, int32_t tilex, int32_t tiley) {
  playstate.map = map;
  for (int32_t i = 0; i < WALKING_HEROES; ++i) {
    // The leader and all followers land on the same tile, with 20 pixels to a tile: tile 12
    // becomes pixel 240. The product is taken in 64 bits because a script may pass a tile such as
    // 200000000, whose 4000000000 pixels do not fit in 32.
    trailx[static_cast<size_t>(i)] = saturate32(int64_t{tilex} * 20);
    traily[static_cast<size_t>(i)] = saturate32(int64_t{tiley} * 20);
  }
}

void leavegamehook(int32_t mode) { leavegame = mode; }
// Both flags are needed to be sure the loop ends. gameovercheck clears gameoverflag when a death
// script starts, but leavegame above 0 still makes mainlooptick return false.
void timergameoverhook() {
  gameoverflag = 1;
  leavegame = 1;
}
const MasterPalette* gamepalettehook() { return &gamemaster; }

bool makedefaultmenu() {
  return save_default_main_menu(resolve_path(workfolder / "menus.bin").string(),
                                resolve_path(workfolder / "menuitem.bin").string());
}

void fatalaudiostop() { stopaudio(); }

// The lumps of a fresh game read at every pass ------------------------------------------

void readformationsetfrequencies() {
  std::string bytes;
  read_lump_range(game_lump("efs"), 0, int64_t{FORMATION_SETS} * FORMATION_SET_RECORD_BYTES, bytes);
  for (int32_t s = 0; s < FORMATION_SETS; ++s)
    playstate.formsetfreq[static_cast<size_t>(s)] = lump_word(bytes, int64_t{s} * FORMATION_SET_RECORD_BYTES);
}

void showloading(int32_t foundbeside) {
  if (foundbeside) {
    setmasterpal(gamemaster);
  } else {
    edgeboxstyle(4, 3, 312, 14, 0, showpage);
  }
  const std::string text = "Loading...";
  printedged(text, centertextx(text, 160), 6, uicolors[13], showpage);
  presentpage(showpage);
}

// Needs the game's lumps in workfolder, since the browse title is read from there; loadchosengame
// therefore calls it after the extraction.
void logplayinggame() {
  const std::tm t = localnow();
  debuglogline("Playing game " + gamesource.filename().string() + " (" + readbrowsetitle(" ") + ") " +
               two(t.tm_mon + 1) + "-" + two(t.tm_mday) + "-" + std::to_string(t.tm_year + 1900) + " " +
               two(t.tm_hour) + ":" + two(t.tm_min) + ":" + two(t.tm_sec));
}

// Reads the link the Linux kernel keeps to the running program. The path is empty when that fails,
// and talemill_main then uses the current folder.
fs::path ownexecutable() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : exe;
}

std::vector<std::string> keptarguments() {
  std::vector<std::string> args;
  for (int32_t n = 1; n <= argcount(); ++n) args.push_back(argitem(n));
  return args;
}

// What ends the play of one chosen game. A game from the command line or
// beside the program ends the program; a browsed game goes back to the browser.
void finishgame(int32_t foundbeside) {
  releasegameassets();
  // quitprogram does not return, so everything below runs for browsed games alone and prepares the
  // next pass of gameselectloop.
  if (foundbeside) quitprogram(1);
  release_map_tilesets(maptilesets);
  abort_scripts_flush_cache();
  // Has to run while workfolder and gameisfolder still describe the game just played;
  // preparegamepass changes both.
  emptyworkingfolder();
  fade_out_to(0, 0, 0);
  explore::forgetsong();
  for (int32_t page = 0; page < STANDING_PAGES; ++page) pagefillrows(page, uicolors[0], 0, PAGE_HEIGHT - 1);
  FreeGameSliceLayers();
}

}  // namespace

// Returns the first argument that names a game, else a game file beside the program, else a choice
// with an empty source, which sends gameselectloop to the browser. An argument counts when it is
// an existing .rpg file in any letter case, or a folder that holds archinym.lmp.
GameChoice choosegame(const std::vector<std::string>& args, const fs::path& currentfolder,
                      const fs::path& progfolder, const std::string& programname) {
  GameChoice choice;
  const size_t limit = std::min<size_t>(args.size(), MAX_KEPT_ARGS);
  for (size_t i = 0; i < limit; ++i) {
    const std::string& arg = args[i];
    // Joined to currentfolder, an empty argument would name the current folder itself.
    if (arg.empty()) continue;
    fs::path candidate = withouttrailingslash(fs::path(arg).is_absolute() ? fs::path(arg) : currentfolder / arg);
    const std::string name = candidate.filename().string();
    // The length is tested first because size() - 4 would wrap around for a shorter name and make
    // substr throw.
    if (name.size() >= 4 && lowercase(name.substr(name.size() - 4)) == ".rpg" && isfile(candidate)) {
      choice.source = candidate;
      choice.foundbeside = 1;
      return choice;
    }
    if (isfolder(candidate)) {
      if (filepresent(candidate / "archinym.lmp")) {
        choice.source = candidate;
        choice.isfolder = 1;
        choice.foundbeside = 1;
        return choice;
      }
      // The first folder that is not a game ends the walk, so later arguments are not looked at.
      // The search beside the program still follows.
      break;
    }
  }
  // A program started as "mygame" looks for mygame.rpg in its folder. Under the plain name "game"
  // nothing is looked for.
  if (lowercase(programname) != "game") {
    const fs::path beside = progfolder / (programname + ".rpg");
    if (isfile(beside)) {
      choice.source = beside;
      choice.foundbeside = 1;
    }
  }
  return choice;
}

void set_quitprogram_exit_hook(void (*hook)(int exitcode)) { quitprogram_exit = hook ? hook : default_exit; }

// The candidates are TMPDIR, TEMP, TMP, /tmp and the program's own folder. A
// candidate is taken only when the per-run folder can be made in it; the
// folder is made exclusively, so two players started in the same second each
// get their own.
fs::path picktempfolder() {
  fs::path last;
  for (const fs::path& candidate : tempcandidates()) {
    // A taken name (EEXIST) is worth another try, since the next name has a new random number and
    // perhaps a new time. Any other error would meet each name in this folder, so the next
    // candidate's turn comes at once.
    for (int32_t attempt = 0; attempt < TEMPFOLDER_TRIES; ++attempt) {
      const fs::path folder = candidate / runfoldername();
      last = folder;
      if (::mkdir(folder.c_str(), 0700) == 0) {
        createdtempfolder = folder;
        return folder;
      }
      if (errno != EEXIST) break;
    }
  }
  debuglogline("Unable to find any writable temp dir");
  // The last path tried is returned though it was not made. createdtempfolder stays empty in that
  // case, and emptyworkingfolder and quitprogram then leave tempfolder alone.
  return last;
}

void emptyworkingfolder() {
  if (!workfolder.empty()) {
    deletefilesof(workfolder, [](const fs::path& file) {
      // For an extracted game every plain file goes. For a game played from its own folder the
      // files are the player's, and just those with the extension tmp or tmd are deleted.
      if (!gameisfolder) return false;
      const std::string ext = lowercase(file_extension(file.filename().string()));
      return ext != "tmp" && ext != "tmd";
    });
  }
  if (!createdtempfolder.empty() && tempfolder == createdtempfolder)
    deletefilesof(tempfolder, [](const fs::path&) { return false; });
}

// Ends the program from any point, even before the engine runs or a working folder is chosen,
// hence the tests along the way. The maps, stacks and audio are let go before the files are
// deleted, and the engine is shut down last because the fade at the top needs it.
void quitprogram(int32_t fade) {
  if (fade && engine_running()) fade_out_to(0, 0, 0);
  closefoemap();
  releasevaluestack();
  intstack_free(scriptstack);
  stopaudio();
  emptyworkingfolder();
  // Only folders this run made are removed, and only when they are empty.
  if (!createdtempfolder.empty() && tempfolder == createdtempfolder) {
    // Inner folders go first, since rmdir on tempfolder fails while playing.tmp is still in it.
    removeemptyfolder(tempfolder / WORKING_FOLDER_NAME);
    if (!gameisfolder && workfolder != tempfolder / WORKING_FOLDER_NAME) removeemptyfolder(workfolder);
    removeemptyfolder(tempfolder);
  }
  if (engine_running()) engine_shutdown();
  quitprogram_exit(0);
  std::abort();  // an exit hook that returns
}

// Capital letters are refused, so callers lowercase the text first. Dots and slashes are refused
// as well: the prefix becomes the start of file names inside workfolder, and a slash could lead
// out of it.
bool archinym_prefix_ok(std::string_view prefix) {
  if (prefix.empty() || prefix.size() > 8) return false;
  for (char c : prefix)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-')) return false;
  return true;
}

void readarchinym() {
  // The name to fall back on comes from the game's own file or folder: MyGame.rpg gives "mygame".
  // It stays in use when archinym.lmp is missing or its first line is refused.
  std::string prefix = lowercase(strip_extension(gamesource.filename().string()));
  const fs::path archinym = resolve_path(workfolder / "archinym.lmp");
  if (isfile(archinym)) {
    std::string text;
    read_regular_file(archinym, 0, -1, text, "readarchinym");
    // Without a newline, find returns npos and the whole text is taken as the line. A carriage
    // return left by a CR LF line end is dropped next, as it would make the prefix fail the check.
    std::string line = text.substr(0, text.find('\n'));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    line = lowercase(line);
    if (archinym_prefix_ok(line))
      prefix = line;
    else
      debuglogline("readarchinym: prefix \"" + line + "\" of " + archinym.string() +
                   " is not 1 to 8 of a-z, 0-9, _ and -; using \"" + prefix + "\"");
  }
  lumpprefix = (workfolder / prefix).string();
  setwindowtitle(readbrowsetitle(gamesource.string()));
}

std::string readbrowsetitle(const std::string& defaulttext) {
  std::string bytes;
  if (!read_lump_range(resolve_path(workfolder / "browse.txt"), 0, BROWSE_RECORD_BYTES, bytes)) return defaulttext;
  // The stored length comes from the game's data and may be anything, so it is held to 0 to 38. A
  // record cut short gives the characters it has, and an empty title gives the default text.
  const int32_t length = keep_in_range(lump_word(bytes, 0), 0, BROWSE_TITLE_MAX);
  std::string title = bytes.size() > 2 ? bytes.substr(2, static_cast<size_t>(length)) : std::string();
  return title.empty() ? defaulttext : title;
}

void readgeneraldata() {
  const fs::path lump = game_lump("gen");
  if (!filepresent(lump)) {
    fatalprompt("general data missing from " + lumpprefix);
    return;
  }
  read_general_data_lump(lump);
}

// Versions 5 to 7 pass silently. Others get a notice, 4 as obsolete and 8 as unsupported, and
// loading goes on once it is dismissed. The caller has already faded out, so the notice is drawn
// on a dark screen, faded in, and faded out again to leave the screen as it was found.
void checkgameformat(int32_t version) {
  if (version >= 5 && version <= 7) return;
  pagefillrows(0, uicolors[0], 0, PAGE_HEIGHT - 1);
  pagefillrows(1, uicolors[0], 0, PAGE_HEIGHT - 1);
  presentpage(0);
  if (version < 5) {
    const std::string lines[] = {"this game was created with", "an obsolete version of the", "TALEMILL. It may not run",
                                 "as intended."};
    drawnotice("Obsolete RPG File", uicolors[3], lines, 0);
  } else {
    const std::string lines[] = {"this game has features", "that are not supported in", "this version of the",
                                 "TALEMILL. Download the", "latest version at",         "the maker's web site."};
    drawnotice("Unsupported RPG File", uicolors[13], lines, 0);
  }
  fade_in_master();
  presentpage(0);
  waitnotice();
  fade_out_to(0, 0, 0);
}

void copyworkingrecords() {
  copyfilechunked(game_lump("dt1"), temp_file("dt1.tmp"));
  copyfilechunked(game_lump("for"), temp_file("for.tmp"));
}

void defaultcontrols() {
  // The values stand in the order of the control numbers. If CONTROLKEY_COUNT grows without a new
  // entry here, the missing keys become 0; if it shrinks, this no longer compiles.
  constexpr std::array<int32_t, CONTROLKEY_COUNT> keys = {72, 80, 75, 77, 57, 28, 29, 1, 56, 1, 15, 36, 51};
  for (int32_t i = 0; i < CONTROLKEY_COUNT; ++i) controlkeys[i] = keys[static_cast<size_t>(i)];
  joyinput[9] = 150;
  joyinput[10] = 650;
  joyinput[11] = 150;
  joyinput[12] = 650;
}

// Takes one lump from a game folder, or from a packed game file when source is not a folder.
// onlyifpresent counts for folders alone; without it, the copy is tried even when the lump is
// absent.
void copyintofolder(const fs::path& source, const std::string& lumpname, const fs::path& destfolder,
                    int32_t onlyifpresent) {
  if (!isfolder(source)) {
    extractlumpsmatching(source, lumpname, destfolder);
    return;
  }
  // A name with a folder part could leave either folder.
  if (lumpname.find('/') != std::string::npos || lumpname == ".." || lumpname == ".") {
    debuglogline("copyintofolder: refused lump name \"" + lumpname + "\"");
    return;
  }
  const fs::path from = resolve_path(source / lumpname);
  if (onlyifpresent && !filepresent(from)) return;
  copyfilechunked(from, destfolder / lumpname);
}

// Run once, before the engine starts. programfolder is read here for the joystick settings and
// copied into the upgrade hooks, so it must be set by then.
void installgamehooks() {
  inputhooks.clean_exit = cleanexit;
  inputhooks.screenshot = screenshotkey;
  set_joystick_settings_file(joyset_path(programfolder));
  inputhooks.calibrate_joystick = calibrate_joystick_from_key;
  inputhooks.joystick_configured = joystickconfigured;
  inputhooks.drawpage = drawpagehook;
  inputhooks.showpage = showpagehook;
  set_browse_version_hook(short_version_line);
  set_fatal_audio_stop_hook(fatalaudiostop);
  set_upgrade_note_hook(upgrade_note);
  UpgradeHooks upgrade;
  upgrade.programfolder = programfolder;
  upgrade.buildtag = BUILD_TAG;
  upgrade.make_default_menu = makedefaultmenu;
  set_upgrade_hooks(upgrade);
  set_tile_anim_tag_hook(tag_condition_true);
  // Battles play the formation's song and the victory song through exploration's song choice.
  BattleRuleHooks battlehooks;
  battlehooks.ensuresong = explore::ensuresong;
  set_battle_rule_hooks(battlehooks);

  scripthooks.hero_step_pending = herosteppending;
  scripthooks.npc_step_pending = npcsteppending;
  scripthooks.textbox_up = textboxuphook;
  scripthooks.lastbattleresult = lastbattleresulthook;
  scripthooks.fadepending = fadependinghook;
  scripthooks.open_textbox = opentextboxhook;
  scripthooks.use_door = usedoorhook;
  scripthooks.fight_formation = fighthook;
  scripthooks.enter_map = entermaphook;
  scripthooks.use_npc = usenpchook;
  scripthooks.teleport = teleporthook;
  scripthooks.leave_game = leavegamehook;
  scripthooks.timer_game_over = timergameoverhook;
  scripthooks.game_palette = gamepalettehook;

  menuhooks.textbox_fully_shown = explore::textbox_fully_shown;
  menuhooks.advance_textbox = explore::finishtextbox;
  menuhooks.update_npc_visibility = explore::update_npc_visibility;
  set_hero_naming_hook(rename_hero_screen);
  menuhooks.minimapview = minimapview_at_party;
  herodatahooks.trylearn = trylearn;
  herodatahooks.use_attack_outside_battle = use_attack_outside_battle;

  install_music_lookup_hooks();
  install_sprite_hooks();
  init_sprite_types();
  install_command_families();
  // The debugger gets the address of the mode word, the same one gameplaysteps tests in each tick.
  install_script_debugger(&debugstates.scriptdebugmode);
  install_exploration_script_hooks();
  install_level_hooks();
}

// Brings back the state a previous game may have changed, so that each pass starts alike. The
// built-in palette, colours and font let the browser and the loading text be drawn before any game
// is read.
void preparegamepass() {
  if (!isfolder(tempfolder)) makefolder(tempfolder.string());
  // Both of these have to be set before emptyworkingfolder is called below. With gameisfolder
  // cleared but workfolder still on a game played from its folder, the player's own files would be
  // deleted.
  workfolder = tempfolder / WORKING_FOLDER_NAME;
  gameisfolder = 0;
  if (isfolder(workfolder))
    emptyworkingfolder();
  else
    makefolder(workfolder.string());

  for (int32_t j = 0; j <= 1; ++j) joypresent[j] = readjoystick(joyinput, j);

  drawpage = 1;
  showpage = 0;
  tickms = 55;
  currentsong = -1;
  // The joystick hook reads this word, so the last game's setting would otherwise carry over into
  // the browser.
  gen[GEN_CALIBRATION_OFF] = 0;

  builtin_master_palette(gamemaster);
  default_ui_colors_builtin(uicolors);
  copybuiltinfont(workingfont);
  setwindowtitle("T.A.L.E.M.I.L.L");
  installgamefont(workingfont);
  build_scancode_chars();
  defaultcontrols();
}

// For "games/mygame/" the slash is stripped first, so the parent is "games" and the saves go to
// games/mygame.sav; games/mygame.rpg gives the same path.
void usechosengame(const GameChoice& choice) {
  gamesource = withouttrailingslash(choice.source);
  gameisfolder = choice.isfolder;
  // A game folder is read in place, and loadchosengame extracts nothing for it.
  if (gameisfolder) workfolder = gamesource;
  // The saved games sit beside the game, named after its last path component.
  savepath = gamesource.parent_path() / (strip_extension(gamesource.filename().string()) + ".sav");
}

// The order matters: the lumps must be in workfolder before archinym.lmp can be read, and that
// file settles the lump prefix for the reads after it. The general data must be in gen before the
// upgrade and the format check.
void loadchosengame(int32_t foundbeside) {
  showloading(foundbeside);
  if (!gameisfolder) extractlumps(gamesource, workfolder);
  logplayinggame();
  size_map_header();
  readarchinym();
  loadmemimage(game_lump("fnt"), workingfont, "font missing from " + lumpprefix);
  readgeneraldata();
  upgrade_game_data(workingfont);
  reset_script_debugger();
  clear_script_name_cache();
  if (filepresent(game_lump("ksp"))) extractlumps(game_lump("ksp"), tempfolder);
  fade_out_to(0, 0, 0);
  fadepending = 1;
  checkgameformat(gen[GEN_FORMAT_VERSION]);
  // Installed this late because the upgrade is also handed workingfont; until here the built-in
  // font is on screen.
  installgamefont(workingfont);
  readformationsetfrequencies();

  // No script is running. The main loop starts its scripts at nowscript + 1, so the first one
  // takes place 0.
  nowscript = -1;
  cachedscripts = 0;
  cachedwords = 0;
  abort_scripts_flush_cache();
  releasevaluestack();
  createvaluestack();
  BuildGameSliceLayers();
}

// Has no way out of its own: a cancelled browser, or the end of a game named by an argument or
// found beside the program, leaves through quitprogram. Only browsed games come round again.
void gameselectloop() {
  while (true) {
    preparegamepass();
    GameChoice choice = choosegame(keptarguments(), fs::current_path(), programfolder, progname);
    if (choice.source.empty()) {
      // The file browser's turn; a cancelled browser ends the program.
      // The browser fades in from black: after a browsed game the screen was faded out.
      int32_t kind = BROWSE_GAMES;
      int32_t fade = 1;
      std::string startfolder = fs::current_path().string();
      const std::string picked = browse_for_file(kind, startfolder, "*.rpg", tempfolder.string(), fade);
      if (picked.empty()) {
        debuglogline("No game was named on the command line or found beside the program; nothing to play");
        quitprogram(0);
      }
      choice.source = picked;
      choice.isfolder = isfolder(withouttrailingslash(fs::path(picked))) ? 1 : 0;
    }
    usechosengame(choice);
    loadchosengame(choice.foundbeside);
    titleloop();
    finishgame(choice.foundbeside);
  }
}

// By default SIGXFSZ kills a process that writes past its file size limit. Ignored, the write
// fails with an error the caller can handle.
void ignorefilesizesignal() { ::signal(SIGXFSZ, SIG_IGN); }

int talemill_main(int argc, char** argv) {
  // Before anything is written: the log, the save, the working folder.
  ignorefilesizesignal();
  debuglogline(version_line());
  // Must come before picktempfolder, whose folder names use a random number.
  seed_random_from_clock();
  // A help or version option ends the program here, before a temporary folder exists that would
  // have to be removed.
  parsecommandline(argc, argv);

  const fs::path exe = ownexecutable();
  programfolder = exe.empty() ? fs::current_path() : exe.parent_path();
  // The name the program was called by wins over that of the executable. Through a link named
  // "mygame", mygame.rpg is looked for, but in the folder of the real executable.
  const std::string invoked = argc > 0 && argv[0] ? path_file_name(argv[0]) : exe.filename().string();
  progname = strip_extension(invoked.empty() ? exe.filename().string() : invoked);

  // A platform installed earlier is kept, so a caller can put its own in place of SDL.
  if (!platform_installed()) set_platform(sdl_platform());
  tempfolder = picktempfolder();
  installgamehooks();
  engine_startup();
  startaudio();
  musicvolume = getsongvolume();
  SliceModuleStart();

  gameselectloop();
}
