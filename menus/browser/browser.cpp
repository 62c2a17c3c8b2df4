// The browser's list (roots, the parts of the current path, folders, files and
// rejected files), its keys and its drawing.
#include "menus/browser/browser.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string_view>
#include <system_error>

#include "engine/audio.h"
#include "engine/boxes.h"
#include "engine/debuglog.h"
#include "engine/draw.h"
#include "engine/files.h"
#include "engine/fonts.h"
#include "engine/input.h"
#include "engine/util.h"
#include "engine/video.h"
#include "gamedata/musiclookup.h"
#include "gamedata/palettes.h"
#include "menus/browser/filekinds.h"
#include "menus/menulayout.h"
#include "menus/textentry.h"
#include "state/loopstate.h"

namespace fs = std::filesystem;

// Runs a modal file chooser around one BrowseState that the functions here pass along. Building
// the list fills the entries in a fixed order: roots, then the current path, then folders, files
// and rejected files, sorted by caption within each of those three groups. The loop moves the
// cursor, describes the entry under it, acts on keys by changing the folder and rebuilding, and
// then draws a frame. Turning a path entry back into a folder relies on that order, so nothing may
// be put between the roots and the path.
std::string browsefolder;

namespace {

constexpr int32_t BROWSE_TICK_MS = 55;
constexpr int32_t CAPTION_PAD = 38;
constexpr int32_t SC_H = 35;
constexpr int32_t SC_F5 = 63;
// The caption of the home folder, which stands for the path up to it.
constexpr const char* HOME_CAPTION = "~/";

BrowseVersionHook versionhook = nullptr;

// The rows are 9 pixels apart from y 20, so the box starts just under the last one. With pagesize
// 17 the last row is at 20 + 9 * 17 = 173 and the box at 184; with 16 they are at 164 and 175.
int32_t info_box_y(const BrowseState& st) { return 9 * st.pagesize + 31; }

// The home folder, ending in "/", or "" when there is none.
std::string home_folder() {
  // A HOME that is unset or relative counts as none, and so does "/", which would otherwise put
  // the home caption in place of the plain root.
  const char* home = std::getenv("HOME");
  if (!home || home[0] != '/') return {};
  std::string folder = fs::path(home).lexically_normal().string();
  if (folder.back() != '/') folder += '/';
  return folder == "/" ? std::string() : folder;
}

// The folder above: cut after the last "/" before the final character; a root
// stays as it is.
std::string parent_folder(const std::string& folder) {
  // The size test also keeps size() - 2 below from wrapping round on an empty folder. For
  // "/home/u/" the search starts at index 6, finds the "/" at 5 and leaves "/home/"; for "C:/" it
  // finds none and the folder is returned unchanged.
  if (folder.size() < 2) return folder;
  const size_t cut = folder.find_last_of('/', folder.size() - 2);
  return cut == std::string::npos ? folder : folder.substr(0, cut + 1);
}

// Folds ASCII capitals only. Other bytes pass through unsigned, so names that begin with bytes
// above 127 sort after the ASCII ones.
unsigned char lower_byte(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte - 'A' + 'a') : byte;
}

// Byte by byte in lower case; a caption that begins another comes first.
bool entry_less(const BrowseEntry& a, const BrowseEntry& b) {
  const size_t n = std::min(a.caption.size(), b.caption.size());
  for (size_t i = 0; i < n; ++i) {
    const unsigned char ca = lower_byte(a.caption[i]), cb = lower_byte(b.caption[i]);
    if (ca != cb) return ca < cb;
  }
  return a.caption.size() < b.caption.size();
}

int32_t kind_rank(int32_t kind) { return kind == ENTRY_FOLDER ? 0 : kind == ENTRY_FILE ? 1 : 2; }

// Sorts from the first folder, file or rejected entry to the end and leaves the roots and path
// entries before it in place. Captions must be filled in by then, since they are what is compared.
void sort_entries(BrowseState& st) {
  auto& e = st.entries;
  size_t first = e.size();
  for (size_t i = 0; i < e.size(); ++i) {
    if (e[i].kind == ENTRY_FOLDER || e[i].kind == ENTRY_FILE || e[i].kind == ENTRY_REJECTED) {
      first = i;
      break;
    }
  }
  // Covers both a list with nothing to sort, where first is still e.size(), and one with a single
  // such entry.
  if (first + 1 >= e.size()) return;
  // An exchange of each entry with any later one that sorts before it, the
  // later ones taken from the end; then by kind, keeping the order within one.
  for (size_t i = first; i + 1 < e.size(); ++i) {
    for (size_t j = e.size() - 1; j > i; --j) {
      if (entry_less(e[j], e[i])) std::swap(e[i], e[j]);
    }
  }
  std::stable_sort(e.begin() + static_cast<std::ptrdiff_t>(first), e.end(),
                   [](const BrowseEntry& a, const BrowseEntry& b) { return kind_rank(a.kind) < kind_rank(b.kind); });
}

// A name that the paths and the list could not carry as it is.
bool unlistable_name(const std::string& name) { return name.find_first_of("\\\r\n") != std::string::npos; }

// Draws straight to the visible page, because no frame is drawn while a list is being built. The
// mark moves when the last index is a multiple of 16, and the cap of 308 keeps it in the box: 308
// + 5 + 2 = 315, the right edge of the cleared area. A first build draws nothing.
void draw_browse_progress(BrowseState& st) {
  if (!st.built || st.last() % 16 != 0) return;
  st.progress = std::min(st.progress + 1, 308);
  fillbox(st.progress + 5, info_box_y(st) + 2, 2, 5, ui_colour(19), showpage);
  presentpage(showpage);
}

// Splits the folder after the root into parts that keep their trailing "/". With home "/home/u/",
// the folder "/home/u/games/" first gives "home/"; at "u/" the prefix equals home, so the root and
// "home/" are dropped for one entry whose filename is the whole "/home/u/"; then "games/" follows.
// Joining the filenames therefore still gives the full path.
void add_path_entries(BrowseState& st, const std::string& root) {
  const std::string home = home_folder();
  std::string prefix = root;
  size_t start = root.size();
  while (start < st.folder.size()) {
    const size_t slash = st.folder.find('/', start);
    const size_t end = slash == std::string::npos ? st.folder.size() : slash + 1;
    const std::string part = st.folder.substr(start, end - start);
    prefix += part;
    if (!home.empty() && prefix == home) {
      // The home folder stands for the whole path up to it.
      st.entries.resize(static_cast<size_t>(st.drives));
      st.entries.push_back({ENTRY_PATH_PART, prefix, HOME_CAPTION, {}});
    } else {
      st.entries.push_back({ENTRY_PATH_PART, part, part, {}});
    }
    start = end;
  }
}

void list_folders(BrowseState& st, const std::vector<ListedName>& listed) {
  for (const ListedName& entry : listed) {
    if (!entry.folder || unlistable_name(entry.name)) continue;
    const std::string lower = lowercase(entry.name);
    // The length test comes first so that the subtraction cannot wrap on names shorter than four
    // characters.
    if (lower.size() >= 4 && lower.compare(lower.size() - 4, 4, ".tmp") == 0) continue;
    // These folders are listed as games by the second pass for that kind, so taking them here too
    // would show them twice.
    if (st.kind == BROWSE_GAMES && lowercase(file_extension(entry.name)) == "rpgdir") continue;
    st.entries.push_back({ENTRY_FOLDER, entry.name, {}, {}});
  }
}

// Files by each mask in turn (game folders for kind 7), each checked by the
// browser's kind, from the folder's listing; a mask with a folder part lists
// that folder.
void list_browse_files(BrowseState& st, const std::vector<ListedName>& listed,
                       std::initializer_list<std::string_view> masks, bool folders) {
  for (const std::string_view mask : masks) {
    const std::string asis = mask_as_is(mask);
    // The listing at hand covers the current folder alone, so a mask that names another folder
    // needs a listing of its own.
    const bool elsewhere = asis.find_first_of("/\\") != std::string::npos;
    std::vector<std::string> other;
    if (elsewhere) other = listfilenames(st.folder + asis, folders, st.showhidden);
    auto check = [&](const std::string& name) {
      if (unlistable_name(name)) return;
      BrowseEntry entry{ENTRY_FILE, name, {}, {}};
      // The check may turn the entry into a rejected one or give it a caption; a false result
      // leaves it out of the list. Nothing looks for entries already added, so a name that matched
      // two masks would appear twice.
      if (check_browse_file(st, entry)) st.entries.push_back(std::move(entry));
      draw_browse_progress(st);
    };
    if (elsewhere) {
      for (const std::string& name : other) check(name);
    } else {
      for (const ListedName& entry : listed) {
        if (entry.folder == folders && name_matches_mask(entry.name, asis)) check(entry.name);
      }
    }
  }
}

}  // namespace

void set_browse_version_hook(BrowseVersionHook hook) { versionhook = hook; }

void build_browse_list(BrowseState& st) {
  if (st.built) fillbox(5, info_box_y(st) + 1, 310, 12, ui_colour(18), showpage);
  st.progress = 0;
  if (st.labelleddrives) st.drives = 0;
  // Cuts the list back to the roots, dropping the path and contents of the folder shown before.
  st.entries.resize(static_cast<size_t>(std::max(0, st.drives)));
  if (st.drives == 0) {
    std::vector<std::string> roots;
    listdrives(roots);
    for (const std::string& root : roots) {
      std::string caption = root;
      if (st.labelleddrives) caption += " " + volumelabel(root);
      st.entries.push_back({ENTRY_DRIVE, root, caption, {}});
    }
    st.drives = static_cast<int32_t>(st.entries.size());
    st.labelleddrives = false;
  }
  if (!st.folder.empty()) {
    // Takes the text up to and including the first "/", so "/home/" gives "/" and "C:/x/" gives
    // "C:/". Without a "/", npos + 1 wraps to 0 and the root is empty, which the next test treats
    // as unreadable.
    const std::string root = st.folder.substr(0, st.folder.find('/') + 1);
    if (root.empty() || !drivehasmedia(root)) {
      st.info = "Disk not readable";
      // With refresh off, a rebuild after the confirm key keeps this message on the info line
      // instead of having it replaced by the cursor entry's description on the next tick.
      st.refresh = false;
      st.cursor = st.top = 0;
      st.folder.clear();
      st.built = true;
      return;
    }
    // A folder that does not open is left for the nearest one above that does.
    if (!folder_opens(st.folder)) {
      // The message is made before the folder is shortened, so it names the folder that did not
      // open.
      st.info = "Cannot open " + st.folder;
      st.refresh = false;
      while (st.folder.size() > root.size() && !folder_opens(st.folder)) st.folder = parent_folder(st.folder);
    }
    std::string rootcaption = root;
    for (int32_t i = 0; i < st.drives; ++i) {
      BrowseEntry& drive = st.entries[static_cast<size_t>(i)];
      // The current root gets its volume label even when the roots were listed without labels, and
      // the path's root entry shares that caption.
      if (drive.filename != root) continue;
      const std::string label = volumelabel(root);
      drive.caption = label.empty() ? root : root + " " + label;
      rootcaption = drive.caption;
    }
    st.entries.push_back({ENTRY_ROOT, root, rootcaption, {}});
    add_path_entries(st, root);
    // The folder is listed once for its folders and all the masks.
    const std::vector<ListedName> listed = listnames(st.folder + "*", st.showhidden);
    list_folders(st, listed);
    switch (st.kind) {
      case BROWSE_MASTER_PALETTES:
        list_browse_files(st, listed, {"*.mas", "*.bmp"}, false);
        break;
      case BROWSE_MUSIC:
        list_browse_files(st, listed, {"*.tun", "*.mid", "*.xm", "*.it", "*.mod", "*.s3m", "*.ogg", "*.mp3"}, false);
        break;
      case BROWSE_SOUND_EFFECTS:
        list_browse_files(st, listed, {"*.wav", "*.ogg", "*.mp3"}, false);
        break;
      case BROWSE_GAMES:
        list_browse_files(st, listed, {st.mask}, false);
        list_browse_files(st, listed, {"*.rpgdir"}, true);
        break;
      default:
        list_browse_files(st, listed, {st.mask}, false);
        break;
    }
  }
  // Folders, and files whose check set no caption, show their names. This has to come before
  // sorting; games with a title are thus sorted by title, the others by name.
  for (BrowseEntry& entry : st.entries) {
    if (entry.caption.empty()) entry.caption = entry.filename;
  }
  sort_entries(st);
  st.cursor = 0;
  // The cursor goes to the first accepted file; without one, to the deepest path entry; failing
  // both, to 0. The value -2 marks that a file was found, so the line after the loop leaves the
  // cursor alone.
  int32_t lastpart = -1;
  for (int32_t i = st.drives; i <= st.last(); ++i) {
    const int32_t kind = st.entries[static_cast<size_t>(i)].kind;
    if (kind == ENTRY_FILE) {
      st.cursor = i;
      lastpart = -2;
      break;
    }
    if (kind == ENTRY_PATH_PART || kind == ENTRY_ROOT) lastpart = i;
  }
  if (lastpart >= 0) st.cursor = lastpart;
  // Puts the cursor on the bottom row when it lies beyond the first page: cursor 20 with pagesize
  // 17 gives top 3, showing entries 3 to 20.
  st.top = std::max(0, st.cursor - st.pagesize);
  st.built = true;
}

// The file description runs first for folders and roots as well, because it also stops the preview
// of the entry left behind. The fixed words then replace whatever it wrote for those kinds, while
// files and rejected files keep theirs.
void describe_browse_entry(BrowseState& st) {
  if (st.cursor < 0 || st.cursor > st.last()) return;
  describe_browse_file(st);
  switch (st.entries[static_cast<size_t>(st.cursor)].kind) {
    case ENTRY_DRIVE: st.info = "Drive"; break;
    case ENTRY_PATH_PART: st.info = "Directory"; break;
    case ENTRY_FOLDER: st.info = "Subdirectory"; break;
    case ENTRY_ROOT: st.info = "Root"; break;
    default: break;
  }
}

namespace {

struct EntryColours {
  int32_t foreground, background;
};

EntryColours entry_colours(int32_t kind) {
  switch (kind) {
    case ENTRY_DRIVE: return {ui_colour(1), ui_colour(7)};
    case ENTRY_PATH_PART:
    case ENTRY_ROOT: return {ui_colour(19), ui_colour(2)};
    case ENTRY_FOLDER: return {ui_colour(19), ui_colour(0)};
    case ENTRY_REJECTED: return {ui_colour(2), ui_colour(0)};
    default: return {ui_colour(1), ui_colour(0)};
  }
}

void draw_browser(const BrowseState& st) {
  edgeboxstyle(4, 3, 312, 14, 0, drawpage, 0, 0);
  printedged(st.folder, 8, 6, ui_colour(13), drawpage);
  edgeboxstyle(4, info_box_y(st), 312, 14, 0, drawpage, 0, 0);
  printedged(st.info, 8, info_box_y(st) + 3, ui_colour(13), drawpage);
  if (st.kind == BROWSE_GAMES) {
    fillbox(0, 190, 320, 10, ui_colour(2), drawpage);
    settextcolors(ui_colour(1), 0);
    printtext(versionhook ? versionhook() : std::string(), 8, 190, drawpage);
  }
  settextcolors(ui_colour(13), 0);
  printtext(">", 0, 20 + 9 * (st.cursor - st.top), drawpage);
  // The last row is inclusive, which is why pagesize + 1 entries are shown; a short list ends at
  // its last entry.
  const int32_t lastrow = std::min(st.top + st.pagesize, st.last());
  for (int32_t i = st.top; i <= lastrow; ++i) {
    const BrowseEntry& entry = st.entries[static_cast<size_t>(i)];
    const EntryColours colours = entry_colours(entry.kind);
    settextcolors(colours.foreground, colours.background);
    std::string caption = entry.caption;
    // Blanks extend the coloured background to an even bar. Longer captions are not cut.
    if (colours.background > 0 && caption.size() < CAPTION_PAD) caption.resize(CAPTION_PAD, ' ');
    printtext(caption, 10, 20 + 9 * (i - st.top), drawpage);
  }
}

// Goes to the visible page at once, since the drive test and rebuild that follow run before the
// next frame is drawn.
void show_reading(const BrowseState& st) {
  fillbox(5, info_box_y(st) + 1, 310, 12, ui_colour(18), showpage);
  printedged("Reading...", 8, info_box_y(st) + 3, ui_colour(13), showpage);
  presentpage(showpage);
}

// The folder of the path entries from the first after the roots to the cursor.
std::string joined_path(const BrowseState& st) {
  // Works only with the cursor on a root or path entry, whose filenames end in "/". With the
  // cursor on "~/" the result is the full home folder, as that entry stores it whole.
  std::string folder;
  for (int32_t i = st.drives; i <= st.cursor; ++i) folder += st.entries[static_cast<size_t>(i)].filename;
  return folder;
}

// The first folder, file or path part after the cursor, cyclically, whose
// caption begins with the character; the cursor when there is none.
int32_t letter_jump(const BrowseState& st, int32_t character) {
  const int32_t count = st.last() + 1;
  if (count <= 0) return st.cursor;
  const unsigned char wanted = lower_byte(static_cast<char>(character));
  // Steps 1 to last() visit every other entry once and wrap past the end, so pressing the same
  // letter again walks through the matches. Roots and rejected files are passed over.
  for (int32_t step = 1; step <= st.last(); ++step) {
    const int32_t i = (st.cursor + step) % count;
    const BrowseEntry& entry = st.entries[static_cast<size_t>(i)];
    if (entry.kind != ENTRY_PATH_PART && entry.kind != ENTRY_FOLDER && entry.kind != ENTRY_FILE) continue;
    if (!entry.caption.empty() && lower_byte(entry.caption[0]) == wanted) return i;
  }
  return st.cursor;
}

std::string with_separator(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

}  // namespace

// Loops until Escape or a chosen file, and writes the folder back in both cases. An unknown kind
// returns "" before the start folder or fade flag is touched.
std::string browse_for_file(int32_t& kind, std::string& startfolder, const std::string& mask,
                            const std::string& scratchfolder, int32_t& fadeflag) {
  if (kind < BROWSE_TUN_SONGS || kind > BROWSE_GAMES) {
    debuglogline("browse_for_file: unknown kind " + std::to_string(kind));
    return {};
  }
  BrowseState st;
  st.kind = kind;
  st.mask = mask;
  st.scratchfolder = scratchfolder;
  // Asked once here and kept, so that checking a long list does not repeat the question for each
  // file.
  st.mp3ready = music_convert_ready();
  if (fadeflag == 1) setmasterpal(MasterPalette{});
  if (startfolder.empty()) {
    std::error_code ec;
    if (browsefolder.empty()) browsefolder = with_separator(fs::current_path(ec).string());
    st.folder = browsefolder;
  } else {
    st.folder = startfolder;
  }
  if (!st.folder.empty()) {
    std::error_code ec;
    // The rest of the code appends names directly to the folder, so it is made absolute, freed of
    // ".." parts and ended with "/": "/home/u/../v" becomes "/home/v/". The error code overload
    // keeps a failure from throwing.
    st.folder = with_separator(fs::absolute(fs::path(st.folder), ec).lexically_normal().string());
  }
  // Games give up one row for the version bar at y 190: with 16 the info box covers 175 to 188,
  // with 17 it would reach 197.
  st.pagesize = kind == BROWSE_GAMES ? 16 : 17;
  build_browse_list(st);
  st.refresh = true;
  freshsnapshot();

  std::string result;
  for (;;) {
    setwait(BROWSE_TICK_MS);
    freshsnapshot();
    if (keystate(SC_ESCAPE) > 1) break;
    // The upper limit is held at 0 or more, so an empty list still gives the cursor a valid range.
    if (listcursor(st.cursor, st.top, 0, std::max(0, st.last()), st.pagesize) || st.refresh) {
      st.info.clear();
      st.refresh = false;
      describe_browse_entry(st);
    }
    if (confirmkeyhit() && st.cursor >= 0 && st.cursor <= st.last()) {
      st.info.clear();
      // Set before the branches below, so that a failed drive or folder can switch it off again
      // and keep its message. A rejected file matches no branch and is merely described anew.
      st.refresh = true;
      if (kind == BROWSE_TUN_SONGS || kind == BROWSE_MUSIC) haltsong();
      const BrowseEntry entry = st.entries[static_cast<size_t>(st.cursor)];
      if (entry.kind == ENTRY_DRIVE) {
        show_reading(st);
        if (drivehasmedia(entry.filename)) {
          st.folder = entry.filename;
          build_browse_list(st);
        } else {
          st.info = "No media";
          st.refresh = false;
        }
      } else if (entry.kind == ENTRY_PATH_PART || entry.kind == ENTRY_ROOT) {
        st.folder = joined_path(st);
        build_browse_list(st);
      } else if (entry.kind == ENTRY_FOLDER) {
        // Folder entries hold the bare name, unlike path entries, so the "/" is added here.
        st.folder += entry.filename + "/";
        build_browse_list(st);
      } else if (entry.kind == ENTRY_FILE) {
        result = st.folder + entry.filename;
        break;
      }
    }
    // Letters jump only while Ctrl is up, which leaves Ctrl+H free to switch hidden files. At most
    // one letter key is handled per tick.
    if (keystate(SC_CTRL) == 0) {
      for (int32_t code = KEYCHAR_FIRST; code <= KEYCHAR_LAST; ++code) {
        const int32_t character = keychar_at(code, KEYCHAR_UNSHIFTED);
        if (keystate(code) <= 1 || character == 0) continue;
        const int32_t target = letter_jump(st, character);
        if (target != st.cursor) {
          st.cursor = target;
          // Scrolls just far enough to bring the cursor into the rows top to top + pagesize.
          if (st.cursor < st.top) st.top = st.cursor;
          if (st.cursor > st.top + st.pagesize) st.top = st.cursor - st.pagesize;
          st.info.clear();
          describe_browse_entry(st);
        }
        break;
      }
    } else if (keystate(SC_H) > 1) {
      st.showhidden = !st.showhidden;
      build_browse_list(st);
    }
    if (keystate(SC_F5) > 1) {
      // Zero drives makes the rebuild list the roots afresh, which picks up ones that have come or
      // gone.
      st.drives = 0;
      st.labelleddrives = true;
      build_browse_list(st);
      st.refresh = true;
    }
    if (keystate(SC_BACKSPACE) > 1) {
      st.folder = parent_folder(st.folder);
      build_browse_list(st);
      st.refresh = true;
    }
    draw_browser(st);
    // The finished frame becomes the visible page, and the old one is blanked for the next frame
    // to be drawn on.
    std::swap(drawpage, showpage);
    presentpage(showpage);
    pagefillrows(drawpage, ui_colour(0), 0, PAGE_HEIGHT - 1);
    // The fade waits until the first frame is up. The flag then drops to 0, so the fade is not
    // repeated.
    if (fadeflag == 1) {
      fade_in_master();
      freshsnapshot();
    }
    if (fadeflag != 0) fadeflag -= 1;
    dowait();
  }
  // After an unreadable disk the folder is empty; stored in browsefolder, that makes the next call
  // with no start folder begin at the current folder.
  if (startfolder.empty()) {
    browsefolder = st.folder;
  } else {
    startfolder = st.folder;
  }
  stop_browse_previews(st);
  return result;
}

// Works on a local copy, so the caller's start folder stays as it was. When that is empty,
// browsefolder is still updated by the call.
std::string browse_for_file(int32_t kind, const std::string& startfolder, const std::string& mask,
                            const std::string& scratchfolder) {
  std::string folder = startfolder;
  int32_t fade = 0;
  return browse_for_file(kind, folder, mask, scratchfolder, fade);
}
