// The file browser: the list built for a folder (roots, path, folders, files,
// rejected files), the checks of each file kind, and whole sessions driven by
// scripted keys.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/audio.h"
#include "engine/files.h"
#include "gamedata/palettes.h"
#include "tests/menus/browserfixture.h"

namespace fs = std::filesystem;

namespace {

using namespace browsertest;

// The expected titles are out of step with the file names on purpose: zeta.rpg is listed as "Zed
// Quest" and inplace.rpgdir as "folder game", while Apple.rpg has no title and shows its own name.
// The order ignores case, so "alpha" comes before "Beta" and "folder game" before "Zed Quest".
TEST_F(Browser, GameListShowsFoldersThenGamesByTitle) {
  const fs::path games = game_tree();
  BrowseState st = state_for(BROWSE_GAMES, games);
  build_browse_list(st);

  // Roots first ("/" the first of them), then "/" and each part of the path.
  ASSERT_GT(st.drives, 0);
  EXPECT_EQ(st.entries[0].filename, "/");
  std::string joined;
  // The number of roots is also the index of the first entry of the path. That entry is again "/",
  // of kind ENTRY_ROOT, so the loop has to accept both kinds. It has no bound of its own and stops
  // because a folder or game follows. Each part carries its own closing slash, which is why plain
  // joining gives the folder back.
  int32_t i = st.drives;
  EXPECT_EQ(st.entries[static_cast<size_t>(i)].kind, ENTRY_ROOT);
  for (; st.entries[static_cast<size_t>(i)].kind == ENTRY_ROOT || st.entries[static_cast<size_t>(i)].kind == ENTRY_PATH_PART; ++i)
    joined += st.entries[static_cast<size_t>(i)].filename;
  EXPECT_EQ(joined, st.folder);

  const std::vector<Shown> expected = {{ENTRY_FOLDER, "alpha"},   {ENTRY_FOLDER, "Beta"},
                                       {ENTRY_FILE, "Apple.rpg"}, {ENTRY_FILE, "folder game"},
                                       {ENTRY_FILE, "Zed Quest"}};
  EXPECT_EQ(listed(st), expected);
  // find_entry goes by file name while listed shows captions, so this ties a title to its file.
  // The assertion has to come before the lines that follow the pointer.
  ASSERT_NE(find_entry(st, "zeta.rpg"), nullptr);
  EXPECT_EQ(find_entry(st, "zeta.rpg")->about, "A long way down");
  EXPECT_EQ(find_entry(st, "inplace.rpgdir")->about, "Played in place");
  EXPECT_EQ(find_entry(st, "Apple.rpg")->about, "");
  // The cursor starts on the first game; the fetched browse.txt is gone again.
  EXPECT_EQ(st.entries[static_cast<size_t>(st.cursor)].filename, "Apple.rpg");
  EXPECT_TRUE(fs::is_empty(tree / "scratch"));

  // The same state is built a second time, so the new list has to replace the old one and not add
  // to it. The hidden game is placed by its title, "Hidden Quest", between "folder game" and "Zed
  // Quest", and not by the dot of its file name.
  st.showhidden = true;
  build_browse_list(st);
  const std::vector<Shown> withhidden = {{ENTRY_FOLDER, ".dotdir"},    {ENTRY_FOLDER, "alpha"},
                                         {ENTRY_FOLDER, "Beta"},       {ENTRY_FILE, "Apple.rpg"},
                                         {ENTRY_FILE, "folder game"},  {ENTRY_FILE, "Hidden Quest"},
                                         {ENTRY_FILE, "Zed Quest"}};
  EXPECT_EQ(listed(st), withhidden);
}

TEST_F(Browser, HomeFolderStandsForThePathUpToIt) {
  const fs::path games = game_tree();
  // HOME has to be set before the list is built. With the home folder at tree, the whole path up
  // to it becomes one entry, captioned "~/" but still holding the full path as its file name, and
  // only "games/" is left as a part of its own.
  setenv("HOME", tree.c_str(), 1);
  BrowseState st = state_for(BROWSE_GAMES, games);
  build_browse_list(st);
  const BrowseEntry& first = st.entries[static_cast<size_t>(st.drives)];
  EXPECT_EQ(first.kind, ENTRY_PATH_PART);
  EXPECT_EQ(first.caption, "~/");
  EXPECT_EQ(first.filename, tree.string() + "/");
  EXPECT_EQ(st.entries[static_cast<size_t>(st.drives + 1)].filename, "games/");
  // The home folder is one of the roots too.
  bool homeroot = false;
  // The roots are compared with a closing slash added, the form in which the list stores folders.
  for (int32_t i = 0; i < st.drives; ++i) homeroot |= st.entries[static_cast<size_t>(i)].filename == tree.string() + "/";
  EXPECT_TRUE(homeroot);
}

// The label of a folder is the last part of its path, so "/" has none, and a folder that does not
// exist reads "<not ready>". For drivehasmedia a root that is there gives -1 and a missing one 0.
TEST_F(Browser, RootsAndTheirLabels) {
  setenv("HOME", tree.c_str(), 1);
  EXPECT_EQ(volumelabel(tree.string() + "/"), tree.filename().string());
  EXPECT_EQ(volumelabel("/"), "");
  EXPECT_EQ(volumelabel((tree / "missing/").string()), "<not ready>");
  EXPECT_EQ(drivehasmedia("/"), -1);
  EXPECT_EQ(drivehasmedia((tree / "missing/").string()), 0);
  // F5 lists the roots again with their labels.
  BrowseState st = state_for(BROWSE_GAMES, tree);
  // The flag asks for labels on one build only: build_browse_list clears it, as the last check
  // shows. A label is added after the caption and a blank, and "/", whose label is empty, keeps
  // its bare caption.
  st.labelleddrives = true;
  build_browse_list(st);
  EXPECT_EQ(st.entries[0].caption, "/");
  ASSERT_GE(st.drives, 2);
  EXPECT_EQ(st.entries[1].filename, tree.string() + "/");
  EXPECT_EQ(st.entries[1].caption, tree.string() + "/ " + tree.filename().string());
  EXPECT_FALSE(st.labelleddrives);
}

TEST_F(Browser, FadeFlagStartsBlackAndFadesInAfterTheFirstFrame) {
  const fs::path games = game_tree();
  // The closing frame is compared with the game's palette, so that palette has to hold real
  // colours before the browser runs.
  builtin_master_palette(gamemaster);
  // Both the first and the last frame are looked at, so the platform must keep them all.
  sp.keep_all_frames(true);
  // The fade's key snapshot is a tick of its own.
  sp.tap(SC_ESCAPE, sp.next_tick() + 5);
  int32_t kind = BROWSE_GAMES, fade = 1;
  std::string start = games.string();
  EXPECT_EQ(browse_for_file(kind, start, "*.rpg", (tree / "scratch").string(), fade), "");
  // The flag is passed by reference and is cleared once the fade has been done, so a caller that
  // passes it on does not fade twice.
  EXPECT_EQ(fade, 0);
  // With a single frame, front and back would be the same one and could not show both palettes.
  ASSERT_GE(sp.frames().size(), 2u);
  EXPECT_EQ(sp.frames().front().colours, colours_of(MasterPalette{}));
  EXPECT_EQ(sp.frames().back().colours, colours_of(gamemaster));
}

TEST_F(Browser, FrameShowsEachKindInItsColoursAndTheCursor) {
  const fs::path games = game_tree();
  sp.tap(SC_ESCAPE, sp.next_tick() + 2);
  int32_t kind = BROWSE_GAMES, fade = 0;
  std::string start = games.string();
  browse_for_file(kind, start, "*.rpg", (tree / "scratch").string(), fade);
  // The session hands back only a path, so the same list is built again here to learn the number
  // of roots and the place of the cursor.
  BrowseState st = state_for(BROWSE_GAMES, games);
  build_browse_list(st);
  ASSERT_LE(st.cursor, st.pagesize);  // the whole list from the first root on shows
  const CapturedFrame& frame = sp.last_frame();
  // Rows are 9 pixels apart from 20 down, so entry 3 is drawn at 47. This holds only for a list
  // that has not scrolled, which the assertion above makes sure of.
  auto row_y = [](int32_t index) { return 20 + 9 * index; };
  // Captions with a background are padded to 38 characters: the last cell is filled.
  const int padx = 10 + 37 * 8 + 7;
  EXPECT_EQ(frame.at(padx, row_y(0) + 1), uicolors[7]) << "a root";
  EXPECT_EQ(frame.at(padx, row_y(st.drives) + 1), uicolors[2]) << "the root of the path";
  bool cursorshown = false;
  // The whole cell left of the captions is searched for the cursor's colour, so the check does not
  // depend on the shape of the glyph.
  for (int y = row_y(st.cursor); y < row_y(st.cursor) + 8; ++y)
    for (int x = 0; x < 8; ++x) cursorshown |= frame.at(x, y) == uicolors[13];
  EXPECT_TRUE(cursorshown);
  EXPECT_EQ(frame.at(319, 195), uicolors[2]) << "the bar under the game list";
}

TEST_F(Browser, MoreThan256EntriesAreAllKeptAndScroll) {
  const fs::path songs = tree / "songs";
  // Counting from 1000 gives every name four digits, so the order by text is also the order by
  // number. The files are empty, as a .mod is taken on its extension alone.
  for (int n = 0; n < 300; ++n) write_file(songs / ("s" + std::to_string(1000 + n) + ".mod"), "");
  BrowseState st = state_for(BROWSE_MUSIC, songs);
  build_browse_list(st);
  const std::vector<Shown> shown = listed(st);
  ASSERT_EQ(shown.size(), 300u);
  EXPECT_EQ(shown.front().caption, "s1000.mod");
  EXPECT_EQ(shown.back().caption, "s1299.mod");

  // End goes to the last; the list scrolls to show it on the last row.
  int32_t kind = BROWSE_MUSIC, fade = 0;
  std::string start = songs.string();
  // End and Enter fall on different ticks, so the cursor has already moved when Enter is read.
  sp.tap(SC_END, sp.next_tick() + 1);
  sp.tap(SC_ENTER, sp.next_tick() + 2);
  EXPECT_EQ(browse_for_file(kind, start, "", (tree / "scratch").string(), fade), (songs / "s1299.mod").string());
}

TEST_F(Browser, EachFileKindAcceptsOrRejects) {
  const fs::path f = tree / "files";
  // The TUN, MIDI and XM files are judged by how they begin. Each has a partner with a wrong or
  // cut-off beginning, which also covers files shorter than the text they are checked against.
  write_file(f / "good.tun", "TUNF....");
  write_file(f / "bad.tun", "XXXX....");
  write_file(f / "short.tun", "TU");
  write_file(f / "song.mid", "MThd....");
  write_file(f / "bad.mid", "RIFF....");
  write_file(f / "song.xm", "Extended Module: tune");
  write_file(f / "short.xm", "Extended");
  for (const char* name : {"song.ogg", "song.mod", "song.it", "song.s3m", "song.mp3", "sound.wav"}) write_file(f / name, "x");
  write_file(f / "pic4.bmp", bmp_header(16, 16, 4));
  write_file(f / "big4.bmp", bmp_header(400, 100, 4));
  write_file(f / "pic8.bmp", bmp_header(320, 200, 8));
  write_file(f / "pic24.bmp", bmp_header(320, 200, 24));
  write_file(f / "pal24.bmp", bmp_header(16, 16, 24));
  write_file(f / "notbmp.bmp", "hello");
  // The length is given because the bytes include zeros: built from the bare literal, the string
  // would end at the first of them, after 3 bytes. bad.mas agrees with pal.mas in six bytes and
  // differs in the seventh, so a check of fewer bytes would let it through.
  write_file(f / "pal.mas", std::string("\xFD\x0D\x9E\x00\x00\x00\x06", 7) + "rest");
  write_file(f / "huevane.mas", std::string("\xFD\xD9\x9E\x00\x00\x07\x06", 7));
  write_file(f / "bad.mas", std::string("\xFD\x0D\x9E\x00\x00\x00\x07", 7));
  write_file(f / "tiny.mas", "\xFD");

  // GONE is not the kind of an entry but marks a name that must not be in the list at all.
  constexpr int32_t F = ENTRY_FILE, R = ENTRY_REJECTED, GONE = -1;
  struct Case {
    const char* what;
    int32_t kind;
    // With an empty mask the kind alone picks the extensions: music leaves out sound.wav, and
    // master palettes leave out good.tun.
    std::string mask;
    bool mp3ready;
    std::vector<std::pair<std::string, int32_t>> files;  // name, entry kind or GONE
    std::string reason;                                  // about text of the rejected ones
  };
  // A picture of the wrong size or depth stays in the list as rejected, while notbmp.bmp, which
  // has no BMP header, drops out of it. The same file can go either way: pic8.bmp, 320 by 200 in 8
  // bits, is rejected as a small picture but accepted as a screen or a master palette.
  const Case cases[] = {
      {"TUN songs", BROWSE_TUN_SONGS, "*.tun", false, {{"good.tun", F}, {"bad.tun", R}, {"short.tun", R}},
       "Not a valid music file"},
      {"music without the MP3 programs", BROWSE_MUSIC, "", false,
       {{"good.tun", F}, {"bad.tun", R}, {"short.tun", R}, {"song.mid", F}, {"bad.mid", R}, {"song.xm", F},
        {"short.xm", R}, {"song.ogg", F}, {"song.mod", F}, {"song.it", F}, {"song.s3m", F}, {"song.mp3", R},
        {"sound.wav", GONE}},
       "Not a valid music file"},
      {"music with the MP3 programs", BROWSE_MUSIC, "", true, {{"song.mp3", F}, {"bad.mid", R}}, "Not a valid music file"},
      {"sound effects", BROWSE_SOUND_EFFECTS, "", false,
       {{"sound.wav", F}, {"song.ogg", F}, {"song.mp3", R}, {"song.mod", GONE}}, "Not a valid sound effect file"},
      {"small pictures", BROWSE_SMALL_PICTURES, "*.bmp", false,
       {{"pic4.bmp", F}, {"big4.bmp", R}, {"pic8.bmp", R}, {"pal24.bmp", R}, {"notbmp.bmp", GONE}}, ""},
      {"screen pictures", BROWSE_SCREEN_PICTURES, "*.bmp", false,
       {{"pic8.bmp", F}, {"pic24.bmp", F}, {"pic4.bmp", R}, {"pal24.bmp", R}, {"notbmp.bmp", GONE}}, ""},
      {"master palettes", BROWSE_MASTER_PALETTES, "", false,
       {{"pal.mas", F}, {"huevane.mas", F}, {"bad.mas", R}, {"tiny.mas", R}, {"pic8.bmp", F}, {"pal24.bmp", F},
        {"pic24.bmp", R}, {"pic4.bmp", R}, {"notbmp.bmp", GONE}, {"good.tun", GONE}},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BrowseState st = state_for(c.kind, f, c.mask);
    // Setting this by hand before the build keeps the result independent of the programs installed
    // on the machine that runs the tests.
    st.mp3ready = c.mp3ready;
    build_browse_list(st);
    for (const auto& [name, kind] : c.files) {
      SCOPED_TRACE(name);
      const BrowseEntry* e = find_entry(st, name);
      if (kind == GONE) {
        EXPECT_EQ(e, nullptr);
        continue;
      }
      ASSERT_NE(e, nullptr);
      EXPECT_EQ(e->kind, kind);
      if (kind == R) {
        EXPECT_EQ(e->about, c.reason);
      }
    }
    // Rejected files come after the files.
    const std::vector<Shown> shown = listed(st);
    // This leans on the numeric order of the kinds, in which ENTRY_FILE has to be below
    // ENTRY_REJECTED. Equal neighbours are allowed.
    for (size_t i = 1; i < shown.size(); ++i) EXPECT_LE(shown[i - 1].kind, shown[i].kind);
  }
}

TEST_F(Browser, InfoLineDescribesTheEntryUnderTheCursor) {
  const fs::path f = tree / "files";
  fs::create_directories(f / "sub");
  write_file(f / "bad.tun", "XXXX");
  write_file(f / "song.mp3", "x");
  write_file(f / "pic4.bmp", bmp_header(16, 16, 4));
  write_file(f / "pic8.bmp", bmp_header(320, 200, 8));
  write_file(f / "pal24.bmp", bmp_header(16, 16, 24));
  write_file(f / "pal.mas", std::string("\xFD\x0D\x9E\x00\x00\x00\x06", 7));
  write_file(f / "huevane.mas", std::string("\xFD\xD9\x9E\x00\x00\x07\x06", 7));
  write_file(f / "bad.mas", "nothing");
  struct Case {
    int32_t kind;
    std::string mask;
    bool mp3ready;
    std::string name;
    std::string info;
  };
  // The text depends on more than the file. song.mp3 gets one line without the MP3 programs and
  // another with them, and pal24.bmp is described by size and depth where pic8.bmp, as a master
  // palette, gets only its format.
  const Case cases[] = {
      {BROWSE_TUN_SONGS, "*.tun", false, "bad.tun", "bad.tun is not a valid TUN file"},
      {BROWSE_MUSIC, "", false, "song.mp3", "madplay & oggenc required. See README"},
      {BROWSE_MUSIC, "", true, "song.mp3", "Cannot preview MP3, try importing"},
      {BROWSE_SOUND_EFFECTS, "", false, "song.mp3", "madplay & oggenc required. See README"},
      {BROWSE_SMALL_PICTURES, "*.bmp", false, "pic4.bmp", "16*16 pixels, 4-bit color"},
      {BROWSE_MASTER_PALETTES, "", false, "pal.mas", "MAS format"},
      {BROWSE_MASTER_PALETTES, "", false, "huevane.mas", "MAS format (Huevane)"},
      {BROWSE_MASTER_PALETTES, "", false, "bad.mas", "Not a valid MAS file"},
      {BROWSE_MASTER_PALETTES, "", false, "pic8.bmp", "8-bit color BMP"},
      {BROWSE_MASTER_PALETTES, "", false, "pal24.bmp", "16*16 pixels, 24-bit color"},
      {BROWSE_MUSIC, "", false, "sub", "Subdirectory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " in kind " + std::to_string(c.kind));
    BrowseState st = state_for(c.kind, f, c.mask);
    st.mp3ready = c.mp3ready;
    build_browse_list(st);
    const BrowseEntry* e = find_entry(st, c.name);
    ASSERT_NE(e, nullptr);
    // The cursor is an index, which the distance from the start of the vector gives. It holds only
    // as long as the list is not built again after find_entry.
    st.cursor = static_cast<int32_t>(e - st.entries.data());
    // Building the list may leave a message here, so it is cleared to make sure the text checked
    // comes from describe_browse_entry.
    st.info.clear();
    describe_browse_entry(st);
    EXPECT_EQ(st.info, c.info);
  }
}

// Whole sessions: keys in, a path (or "") out.
TEST_F(Browser, SessionsChooseLeaveAndMove) {
  const fs::path games = game_tree();
  const std::string scratch = (tree / "scratch").string();
  struct Case {
    const char* what;
    std::vector<int> keys;  // one a tick, from the second tick
    std::string start;      // "" uses browsefolder
    std::string result;
    std::string folderafter;
  };
  const std::string g = games.string() + "/";
  // In g the cursor starts on Apple.rpg, with Beta and alpha above it and "folder game" and "Zed
  // Quest" below. So one Up and Enter opens Beta, two Ups open alpha, and the third Down leaves
  // the end of the list for entry 0, "/", which Enter then opens.
  const Case cases[] = {
      {"Enter on the first game", {SC_ENTER}, g, g + "Apple.rpg", g},
      {"Down then Enter", {SC_DOWN, SC_ENTER}, g, g + "inplace.rpgdir", g},
      {"Down past the last wraps to the first root", {SC_DOWN, SC_DOWN, SC_DOWN, SC_ENTER, SC_ESCAPE}, g, "", "/"},
      {"a letter jumps to the next caption that starts with it", {SC_Z, SC_ENTER}, g, g + "zeta.rpg", g},
      {"into a folder and back up", {SC_UP, SC_ENTER, SC_BACKSPACE, SC_ESCAPE}, g, "", g},
      {"a path part goes back to its folder", {SC_UP, SC_ENTER, SC_UP, SC_ENTER, SC_ESCAPE}, g, "", g},
      {"Escape keeps the folder", {SC_UP, SC_UP, SC_ENTER, SC_ESCAPE}, g, "", g + "alpha/"},
      {"Backspace at / does nothing", {SC_BACKSPACE, SC_BACKSPACE, SC_ESCAPE}, "/", "", "/"},
      {"Ctrl+H shows the dot-files", {SC_H, SC_DOWN, SC_DOWN, SC_ENTER}, g, g + ".hidden.rpg", g},
      {"a letter finds a game by its title", {SC_F, SC_ENTER}, g, g + "inplace.rpgdir", g},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The platform is shared by the cases and its ticks run on, so each script is placed from the
    // current tick and not from 0.
    int64_t tick = sp.next_tick() + 1;
    const bool ctrlh = c.keys.front() == SC_H;
    // Ctrl is down only for the tick of the H, so the keys after it are read as plain keys.
    if (ctrlh) sp.hold(SC_CTRL, tick, tick);
    for (int key : c.keys) sp.tap(key, tick++);
    int32_t kind = BROWSE_GAMES, fade = 0;
    std::string start = c.start;
    try {
      EXPECT_EQ(browse_for_file(kind, start, "*.rpg", scratch, fade), c.result);
    } catch (const ScriptExhausted&) {
      ADD_FAILURE() << "the browser did not leave";
    }
    // The start folder is passed by reference and comes back as the folder the browser was in when
    // it left, whether a file was chosen or not.
    EXPECT_EQ(start, c.folderafter);
  }
}

// With an empty start the browser works on the global browsefolder instead: the move into alpha is
// kept there, and the caller's string stays empty. The keys go up from Apple.rpg over Beta to
// alpha, open it and leave.
TEST_F(Browser, EmptyStartFolderUsesAndKeepsBrowsefolder) {
  const fs::path games = game_tree();
  browsefolder = games.string() + "/";
  int64_t tick = sp.next_tick() + 1;
  sp.tap(SC_UP, tick);
  sp.tap(SC_UP, tick + 1);
  sp.tap(SC_ENTER, tick + 2);
  sp.tap(SC_ESCAPE, tick + 3);
  int32_t kind = BROWSE_GAMES, fade = 0;
  std::string start;
  EXPECT_EQ(browse_for_file(kind, start, "*.rpg", (tree / "scratch").string(), fade), "");
  EXPECT_EQ(start, "");
  EXPECT_EQ(browsefolder, games.string() + "/alpha/");
}

// Two levels are missing here, so the browser has to climb twice, past "missing", before a folder
// opens. The message still names the folder first asked for. The five entries are the two folders
// and three games of the normal list.
TEST_F(Browser, FolderThatDoesNotOpenIsLeftForTheOneAbove) {
  const fs::path games = game_tree();
  BrowseState st = state_for(BROWSE_GAMES, games / "missing" / "deeper");
  build_browse_list(st);
  EXPECT_EQ(st.folder, games.string() + "/");
  EXPECT_EQ(st.info, "Cannot open " + (games / "missing" / "deeper").string() + "/");
  EXPECT_EQ(listed(st).size(), 5u);
}

TEST_F(Browser, SoundPreviewSlotIsFreedOnLeaving) {
  const fs::path sounds = tree / "sounds";
  // A short, valid PCM WAV.
  std::string wav = "RIFF";
  // Writes the low byte first, as WAV files need: 22050 is 0x5622 and goes out as 22 56 00 00.
  auto put = [&](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) wav.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  // The RIFF size counts what follows it: 4 bytes for "WAVE", 24 for the format chunk and 8 for
  // the head of the data chunk make 36, and the samples add 200.
  put(36 + 200, 4);
  wav += "WAVEfmt ";
  // These fields have to agree with each other: one channel of 16 bits makes 2 bytes a sample, and
  // 22050 samples a second make 44100 bytes a second.
  put(16, 4), put(1, 2), put(1, 2), put(22050, 4), put(44100, 4), put(2, 2), put(16, 2);
  wav += "data";
  put(200, 4);
  wav += std::string(200, '\0');
  write_file(sounds / "beep.wav", wav);
  startaudio();
  // A slot counts as used when its text starts with "1 ". Counting over all slots also finds one
  // that the browser has lost track of.
  auto used_slots = [] {
    int32_t used = 0;
    for (int32_t slot = 0; slot < SOUND_SLOTS; ++slot) used += fx_slottext(slot).substr(0, 2) == "1 " ? 1 : 0;
    return used;
  };
  // Describing the sound loads it into a slot; the next description frees it first.
  BrowseState st = state_for(BROWSE_SOUND_EFFECTS, sounds);
  build_browse_list(st);
  describe_browse_entry(st);
  ASSERT_GE(st.previewslot, 0);
  // The count has to stay at one here. If the earlier slot were not given back first, it would be
  // two.
  describe_browse_entry(st);
  EXPECT_EQ(used_slots(), 1);
  stop_browse_previews(st);
  EXPECT_EQ(st.previewslot, -1);
  EXPECT_EQ(used_slots(), 0);

  // A session that previews it and leaves with Escape holds no slot afterwards.
  int32_t kind = BROWSE_SOUND_EFFECTS, fade = 0;
  std::string start = sounds.string();
  // Escape waits until the second tick, which gives the session time to describe the sound under
  // the cursor before it leaves.
  sp.tap(SC_ESCAPE, sp.next_tick() + 2);
  EXPECT_EQ(browse_for_file(kind, start, "", (tree / "scratch").string(), fade), "");
  EXPECT_EQ(used_slots(), 0);
  stopaudio();
}

}  // namespace
