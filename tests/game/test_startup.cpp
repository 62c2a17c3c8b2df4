/*
 * Checks the way from the command line to a running game and out again: choosing a game, finding
 * its lump prefix and title, loading it, showing format notices, making the temporary folder and
 * cleaning up on exit. Files are laid out under the fixture's root, and the code under test then
 * works on globals such as workfolder, tempfolder, lumpprefix and savepath. Leaving the program
 * arrives here as a ProgramEnded exception that carries the exit code, so a test can go on and
 * look at what was left on disk. Key presses and close requests are queued before the call that
 * waits for them.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>

#include "commands/cmd_herodata.h"
#include "engine/video.h"
#include "game/commandline.h"
#include "menus/outsideattacks.h"
#include "state/savegame.h"
#include "tests/game/playfixture.h"

namespace {

// Makes the missing parent folders first, so a test can name a file inside a folder that does not
// exist yet.
void put(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

class Startup : public PlayFixture {};

// The hero-data commands that teach a spell and use an attack outside battle
// reach the menus' own code in play.
TEST_F(Startup, HeroDataCommandsReachTheOutsideBattleCode) {
  // The hooks are compared by address: being set is not enough, they must point at the menus' own
  // functions.
  EXPECT_EQ(herodatahooks.trylearn, &trylearn);
  EXPECT_EQ(herodatahooks.use_attack_outside_battle, &use_attack_outside_battle);
}

TEST_F(Startup, GameChoiceTable) {
  const fs::path games = root / "games";
  const fs::path prog = root / "prog";
  put(games / "valid.rpg", "x");
  put(games / "UPPER.RPG", "x");
  put(games / "readme.txt", "x");
  put(games / "folder" / "archinym.lmp", "fixture\n");
  fs::create_directories(games / "nogame");
  put(prog / "talemill.rpg", "x");
  // A trap for the case with the program named "Game": this file would be found beside it if that
  // name were not left out, whatever its capitals.
  put(prog / "game.rpg", "x");

  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string progname;
    fs::path source;
    int32_t isfolder;
  };
  // Eight useless names come before a good one, so the ninth argument must have no effect and the
  // search goes on beside the program.
  std::vector<std::string> nine(8, "bogus");
  nine.push_back("valid.rpg");
  // Arguments are tried in order and relative ones are looked up in the games folder. Missing
  // files and files of another kind are passed over, but a folder without archinym.lmp stops the
  // search, so the valid.rpg after it is not taken. After that comes the .rpg beside the program
  // that bears its name, and last an empty source.
  const Case cases[] = {
      {"relative .rpg", {"valid.rpg"}, "talemill", games / "valid.rpg", 0},
      {"absolute .rpg", {(games / "valid.rpg").string()}, "talemill", games / "valid.rpg", 0},
      {"extension in any case", {"UPPER.RPG"}, "talemill", games / "UPPER.RPG", 0},
      {"missing and other files are skipped", {"missing.rpg", "readme.txt", "valid.rpg"}, "talemill",
       games / "valid.rpg", 0},
      {"game folder with a trailing slash", {"folder/"}, "talemill", games / "folder", 1},
      {"a folder without archinym.lmp ends the search", {"nogame", "valid.rpg"}, "talemill",
       prog / "talemill.rpg", 0},
      {"a program named game never looks beside itself", {"nogame", "valid.rpg"}, "Game", fs::path(), 0},
      {"nothing named: beside the program", {}, "talemill", prog / "talemill.rpg", 0},
      {"nothing at all: the browser", {}, "other", fs::path(), 0},
      {"only eight arguments count", nine, "talemill", prog / "talemill.rpg", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const GameChoice choice = choosegame(c.args, games, prog, c.progname);
    EXPECT_EQ(choice.source, c.source);
    EXPECT_EQ(choice.isfolder, c.isfolder);
    // The flag is 1 whenever a game was chosen, also when an argument named it, and 0 just for the
    // empty choice.
    EXPECT_EQ(choice.foundbeside, c.source.empty() ? 0 : 1);
  }

  // The command line keeps the first eight plain arguments for the choice.
  parsearguments(nine);
  EXPECT_EQ(argcount(), 8);
  EXPECT_EQ(argitem(8), "bogus");
}

TEST_F(Startup, ReadArchinymUsesOnlySafePrefixes) {
  struct Case {
    const char* content;
    const char* prefix;
    bool logged;
  };
  // The first line of archinym.lmp is used in lower case and without its line end, up to eight
  // characters long: "abcdefgh" passes, and "abcdefghi" with nine does not. Dots, slashes and an
  // empty line are refused as well, since the prefix becomes part of a path. A refused prefix is
  // logged and replaced by the game's file name in lower case.
  const Case cases[] = {
      {"abcdefgh\n", "abcdefgh", false},
      {"abcdefghi\n", "mygame", true},
      {"MixedCase\r\nsecond line\n", "mygame", true},
      {"Mixed\r\nsecond line\n", "mixed", false},
      {"ok_1-2", "ok_1-2", false},
      {"../evil\n", "mygame", true},
      {"a/b\n", "mygame", true},
      {"\n", "mygame", true},
  };
  const fs::path folder = root / "MyGame";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    put(folder / "archinym.lmp", c.content);
    workfolder = folder;
    gamesource = root / "MyGame.rpg";
    // Marking the log for each case keeps a line logged by an earlier case from counting for this
    // one.
    const size_t mark = debuglog_mark();
    readarchinym();
    EXPECT_EQ(lumpprefix, (folder / c.prefix).string());
    EXPECT_EQ(logged_containing_since(mark, "readarchinym: prefix"), c.logged);
  }
  // No archinym.lmp: the game's file name, in lower case; the title from browse.txt.
  fs::remove(folder / "archinym.lmp");
  // The title starts after a two-byte length with the low byte first, here 5 for "Quest". The
  // string is built with an explicit size because a plain literal would end at the zero byte.
  std::string browse = std::string("\x05\x00", 2) + "Quest";
  browse.resize(80, '\0');
  put(folder / "browse.txt", browse);
  readarchinym();
  EXPECT_EQ(lumpprefix, (folder / "mygame").string());
  EXPECT_EQ(sp.title(), "Quest");
  EXPECT_EQ(readbrowsetitle("dflt"), "Quest");
  // A length of 0 means there is no title, so the caller's default is returned.
  put(folder / "browse.txt", std::string("\x00\x00", 2));
  EXPECT_EQ(readbrowsetitle("dflt"), "dflt");
}

TEST_F(Startup, LoadsAGameAndLogsIt) {
  const size_t mark = debuglog_mark();
  fixture::GameSpec desc = fixture::default_game();
  desc.title = "Small Quest";
  loadgame(desc);
  EXPECT_EQ(workfolder, root / "game");
  EXPECT_EQ(lumpprefix, (root / "game" / "fixture").string());
  EXPECT_EQ(savepath, root / "game.sav");
  EXPECT_GT(gen[GEN_FORMAT_VERSION], 0);
  // The second "game" is the name of the game folder and the brackets hold the title. The digits
  // are matched by shape, since date and time differ from run to run.
  const std::regex line(R"(Playing game game \(Small Quest\) \d\d-\d\d-\d{4} \d\d:\d\d:\d\d)");
  bool found = false;
  for (size_t i = mark; i < debuglog_lines().size(); ++i) found = found || std::regex_match(debuglog_lines()[i], line);
  EXPECT_TRUE(found);
  EXPECT_EQ(sp.title(), "Small Quest");
  EXPECT_EQ(drawpage, 1);
  EXPECT_EQ(showpage, 0);
  EXPECT_EQ(tickms, 55);
  EXPECT_EQ(fadepending, 1);
  EXPECT_EQ(controlkeys[7], 1);
  EXPECT_EQ(joyinput[12], 650);
}

// The first line of the notice on the page last shown, in its UI colour.
bool noticetitleshown(const ScriptedPlatform& sp, int32_t uicolour) {
  for (int y = 70; y < 78; ++y)
    for (int x = 52; x < 200; ++x)
      if (sp.last_frame().at(x, y) == uicolors[uicolour]) return true;
  return false;
}

TEST_F(Startup, FormatNoticesShowAndLoadingGoesOn) {
  // A game newer than the player: the notice, a key, and the game loads on.
  fixture::GameSpec desc = fixture::default_game();
  desc.gen_words[GEN_FORMAT_VERSION] = 8;
  // waitanyinput takes one snapshot on entry, then one per pass.
  sp.tap(SC_SPACE, sp.next_tick() + 1);
  loadgame(desc);
  EXPECT_EQ(gen[GEN_FORMAT_VERSION], 8);
  EXPECT_TRUE(noticetitleshown(sp, 13));
  startplay();
  EXPECT_TRUE(mainlooptick());
  EXPECT_EQ(playstate.mapname, "Room");

  // The upgrade brings older games to the current version before the check,
  // so the obsolete notice shows for whatever it could not bring up.
  sp.tap(SC_SPACE, sp.next_tick() + 1);
  checkgameformat(4);
  EXPECT_TRUE(noticetitleshown(sp, 3));

  // A supported version shows nothing and waits for nothing.
  const int64_t tick = sp.next_tick();
  checkgameformat(6);
  EXPECT_EQ(sp.next_tick(), tick);
}

TEST_F(Startup, TempFolderIsCreatedExclusivelyInAWritableCandidate) {
  const char* saved[3] = {std::getenv("TMPDIR"), std::getenv("TEMP"), std::getenv("TMP")};
  // The values are copied because setenv may invalidate the pointers getenv returned. Below,
  // saved[] serves just to tell an unset variable from an empty one.
  const std::string keep[3] = {saved[0] ? saved[0] : "", saved[1] ? saved[1] : "", saved[2] ? saved[2] : ""};
  put(root / "notafolder", "x");
  fs::create_directories(root / "second");
  // The first candidate is a file and the second does not exist, so both must be passed over for
  // the third.
  setenv("TMPDIR", (root / "notafolder").c_str(), 1);
  setenv("TEMP", (root / "missing").c_str(), 1);
  setenv("TMP", (root / "second").c_str(), 1);
  const fs::path a = picktempfolder();
  // A second pick right after the first must give another folder, even if both fall at the same
  // moment.
  const fs::path b = picktempfolder();
  EXPECT_EQ(a.parent_path(), root / "second");
  EXPECT_EQ(b.parent_path(), root / "second");
  EXPECT_NE(a, b);
  EXPECT_TRUE(fs::is_directory(a));
  EXPECT_TRUE(fs::is_directory(b));
  EXPECT_TRUE(std::regex_match(a.filename().string(), std::regex(R"(talemill\d{14}\.\d{1,3}\.tmp)")));
  const char* names[3] = {"TMPDIR", "TEMP", "TMP"};
  for (int i = 0; i < 3; ++i) {
    // A variable that was unset is removed again, because setting it to an empty string would not
    // be the same for later tests.
    if (saved[i])
      setenv(names[i], keep[i].c_str(), 1);
    else
      unsetenv(names[i]);
  }
  fs::remove(a);
  fs::remove(b);
}

TEST_F(Startup, QuitRemovesOnlyWhatThePlayerMade) {
  // A game folder played in place keeps all but its "tmp" and "tmd" files.
  setenv("TMPDIR", (root / "temp").c_str(), 1);
  // Picked after TMPDIR points below the test's root, so that the files the quit deletes belong to
  // this test.
  tempfolder = picktempfolder();
  fixture::GameSpec desc = fixture::default_game();
  loadgame(desc);
  put(root / "game" / "scratch.tmp", "x");
  put(root / "game" / "SONG.TMD", "x");
  put(root / "game" / "notes.txt", "x");
  put(tempfolder / "dt1.tmp", "x");
  fs::create_directories(tempfolder / "keepme");
  // Counted after the three extra files were added, so the expected count afterwards is two lower:
  // scratch.tmp and SONG.TMD go, notes.txt and the game's own files stay.
  const size_t gamefiles = static_cast<size_t>(std::distance(fs::directory_iterator(root / "game"), {}));
  try {
    quitprogram(0);
    // Reached just if no exception came; without it a quitprogram() that returned would go
    // unnoticed.
    ADD_FAILURE() << "quitprogram returned";
  } catch (const ProgramEnded& e) {
    EXPECT_EQ(e.exitcode, 0);
  }
  EXPECT_FALSE(fs::exists(root / "game" / "scratch.tmp"));
  EXPECT_FALSE(fs::exists(root / "game" / "SONG.TMD"));
  EXPECT_TRUE(fs::exists(root / "game" / "notes.txt"));
  EXPECT_TRUE(fs::exists(root / "game" / "archinym.lmp"));
  EXPECT_EQ(static_cast<size_t>(std::distance(fs::directory_iterator(root / "game"), {})), gamefiles - 2);
  // The temporary folder lost its files; a folder inside it is not ours to
  // delete, so the temporary folder stays with it.
  EXPECT_FALSE(fs::exists(tempfolder / "dt1.tmp"));
  EXPECT_FALSE(fs::exists(tempfolder / "playing.tmp"));
  EXPECT_TRUE(fs::exists(tempfolder / "keepme"));
}

TEST_F(Startup, QuitAfterAnArchiveLeavesNoFolders) {
  setenv("TMPDIR", (root / "temp").c_str(), 1);
  tempfolder = picktempfolder();
  std::string error;
  ASSERT_TRUE(fixture::write_game_archive(fixture::default_game(), root / "quest.rpg", error)) << error;
  // The three calls follow one another: prepare, take the choice, load it. The choice is an
  // archive, so isfolder is 0 and the lumps are unpacked into playing.tmp in the temporary folder.
  preparegamepass();
  usechosengame(GameChoice{root / "quest.rpg", 0, 1});
  loadchosengame(1);
  EXPECT_TRUE(fs::exists(tempfolder / "playing.tmp" / "archinym.lmp"));
  // The save file lies beside the archive and takes its name, not inside the temporary folder,
  // which is deleted on exit.
  EXPECT_EQ(savepath, root / "quest.sav");
  put(tempfolder / "dt1.tmp", "x");
  EXPECT_THROW(quitprogram(1), ProgramEnded);
  // An empty parent means that the temporary folder itself is gone and not just its files.
  EXPECT_TRUE(fs::is_empty(root / "temp"));
  EXPECT_TRUE(fs::exists(root / "quest.rpg"));
}

TEST_F(Startup, CloseRequestEndsTheFatalScreenAndTheFormatNotices) {
  setenv("TMPDIR", (root / "temp").c_str(), 1);
  tempfolder = picktempfolder();
  fixture::GameSpec desc = fixture::default_game();
  loadgame(desc);

  // The fatal screen: as Escape, the exit with code 1 after its log line,
  // the folders left where they are.
  sp.close_request(sp.next_tick() + 1);
  // -1 is not an exit code expected here, so a call that returned without ending the program fails
  // the check below.
  int exitcode = -1;
  try {
    fatalprompt("the map is missing");
  } catch (const ProgramEnded& e) {
    exitcode = e.exitcode;
  }
  EXPECT_EQ(exitcode, 1);
  EXPECT_EQ(debuglog_lines().back(), "fatal error:the map is missing");
  EXPECT_TRUE(fs::exists(tempfolder / "playing.tmp"));

  // A format notice: the clean quit, which removes the temporary folder.
  for (int32_t version : {4, 8}) {
    SCOPED_TRACE(version);
    // The clean quit of the first pass removes the folder, so the second pass has to make it again
    // for its own check to mean something.
    fs::create_directories(tempfolder);
    sp.close_request(sp.next_tick() + 1);
    exitcode = -1;
    try {
      checkgameformat(version);
    } catch (const ProgramEnded& e) {
      exitcode = e.exitcode;
    }
    EXPECT_EQ(exitcode, 0);
    EXPECT_FALSE(fs::exists(tempfolder));
    EXPECT_TRUE(fs::exists(root / "game" / "archinym.lmp"));
  }
}

}  // namespace
