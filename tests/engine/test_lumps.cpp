// Lump archives, the name resolver and the file and folder utilities.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "engine/debuglog.h"
#include "engine/files.h"
#include "tests/engine/filetest.h"

namespace {

using filetest::readall;
using filetest::writeall;

// The length's bytes hold bits 16-23, 24-31, 0-7 and 8-15, in that order.
std::string lengthbytes(uint32_t length) {
  // A length of 1000 (0x3E8) becomes 00 00 E8 03: the high 16-bit half comes first, each half with
  // its low byte first.
  std::string out;
  out.push_back(static_cast<char>((length >> 16) & 0xFF));
  out.push_back(static_cast<char>((length >> 24) & 0xFF));
  out.push_back(static_cast<char>(length & 0xFF));
  out.push_back(static_cast<char>((length >> 8) & 0xFF));
  return out;
}

// Builds one archive entry: name, a zero byte, four length bytes, data. So lump("first.txt", "ok")
// takes 9 + 1 + 4 + 2 = 16 bytes, a sum the sizes in the expected log lines depend on. The zero is
// added as a char, since a "\0" literal would add nothing.
std::string lump(std::string_view name, std::string_view data) {
  return std::string(name) + '\0' + lengthbytes(static_cast<uint32_t>(data.size())) + std::string(data);
}

// The sandbox with a destination folder, and every file below it.
class FilesTest : public filetest::SandboxTest {
 protected:
  void SetUp() override {
    SandboxTest::SetUp();
    fs::create_directories(root / "dest");
  }
  // Every file below the sandbox, relative to it, except the log.
  std::set<std::string> allfiles() const {
    std::set<std::string> names;
    // The walk yields folders as well as files, so "dest" itself belongs in every expected set
    // that is compared with this one while the folder exists.
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      const std::string rel = fs::relative(entry.path(), root).string();
      if (rel != "log.txt") names.insert(rel);
    }
    return names;
  }
};

TEST_F(FilesTest, UnpacksEveryLumpLowerCasedUpToTheEndOfTheFile) {
  const std::string big(40000, 'x');  // larger than the copy buffer
  // The four lumps cover mixed-case names, a length of zero, and data whose last byte is also the
  // last byte of the archive, with no end marker after it.
  writeall(root / "game.rpg", lump("ARCHINYM.LMP", "game\r\n") + lump("Game.GEN", big) + lump("empty.bin", "") +
                                  lump("last.txt", "ends exactly at the end"));
  extractlumps(root / "game.rpg", root / "dest");
  EXPECT_EQ(readall(root / "dest/archinym.lmp"), "game\r\n");
  EXPECT_EQ(readall(root / "dest/game.gen"), big);
  EXPECT_TRUE(fs::exists(root / "dest/empty.bin"));
  EXPECT_EQ(readall(root / "dest/last.txt"), "ends exactly at the end");
  // Comparing the whole listing also shows that no stray or temporary file is left behind.
  EXPECT_EQ(allfiles(), (std::set<std::string>{"game.rpg", "dest", "dest/archinym.lmp", "dest/game.gen",
                                               "dest/empty.bin", "dest/last.txt"}));
  EXPECT_EQ(log(), "");

  // Unpacking again replaces longer files of the same names whole.
  writeall(root / "dest/game.gen", std::string(50000, 'y'));
  // The new contents are 23 bytes long, so a write that did not cut the old 100 bytes would leave
  // a tail of y's.
  writeall(root / "dest/last.txt", std::string(100, 'y'));
  extractlumps(root / "game.rpg", root / "dest");
  EXPECT_EQ(readall(root / "dest/game.gen"), big);
  EXPECT_EQ(readall(root / "dest/last.txt"), "ends exactly at the end");

  // An archive of zero bytes holds no lumps and counts as valid: nothing is unpacked and nothing
  // is logged. The destination is made anew first, or the earlier files would hide the result.
  writeall(root / "empty.rpg", "");
  fs::remove_all(root / "dest");
  fs::create_directories(root / "dest");
  extractlumps(root / "empty.rpg", root / "dest");
  EXPECT_TRUE(fs::is_empty(root / "dest"));
  EXPECT_EQ(log(), "");
}

TEST_F(FilesTest, HostileArchivesStopWithALogLineAndWriteNothingOutside) {
  // Placed ahead of the bad lump in most cases, it shows that lumps unpacked before the stop are
  // kept.
  const std::string good = lump("first.txt", "ok");
  const std::string name50(50, 'n');
  struct Case {
    const char* what;
    std::string archive;
    std::string logline;             // "" = nothing logged
    std::vector<std::string> files;  // what the destination holds afterwards
  };
  // Names are lowered before they are logged, as the backslash case shows. The sizes in the
  // messages are whole archives: 3 + 1 + 4 + 4 = 12 bytes, and 16 + 3 + 1 + 4 + 4 = 28. The
  // cut-off lump asks for 20 bytes of a 38-byte archive, so it passes the comparison with the
  // whole size and is caught only by the 10 bytes that remain.
  const std::vector<Case> cases = {
      {"empty name", good + lump("", "data"), "unsafe lump name \r\n", {"first.txt"}},
      {"dot", good + lump(".", "data"), "unsafe lump name .\r\n", {"first.txt"}},
      {"dot dot", good + lump("..", "data"), "unsafe lump name ..\r\n", {"first.txt"}},
      {"parent folder", good + lump("../evil.txt", "data"), "unsafe lump name ../evil.txt\r\n", {"first.txt"}},
      {"absolute", lump("/tmp/evil.txt", "data"), "unsafe lump name /tmp/evil.txt\r\n", {}},
      {"backslash", good + lump("..\\EVIL.TXT", "data"), "unsafe lump name ..\\evil.txt\r\n", {"first.txt"}},
      {"drive", good + lump("c:evil.txt", "data"), "unsafe lump name c:evil.txt\r\n", {"first.txt"}},
      {"carriage return", good + lump("a\rb", "data"), "unsafe lump name a\rb\r\n", {"first.txt"}},
      {"line feed", good + lump("a\nb", "data"), "unsafe lump name a\nb\r\n", {"first.txt"}},
      {"name of 51", good + lump(std::string(51, 'n'), "data"), "corrupt lump file: lump name too long\r\n",
       {"first.txt"}},
      {"name of 50 is fine", lump(name50, "data"), "", {name50}},
      {"name without terminator", good + std::string(70, 'n'), "corrupt lump file: lump name too long\r\n",
       {"first.txt"}},
      {"length 0xFFFFFFFF first", std::string("big") + '\0' + lengthbytes(0xFFFFFFFFu) + "data",
       "corrupt lump size4294967295 exceeds source size12\r\n", {}},
      {"length past the whole file", good + "big" + '\0' + lengthbytes(1000) + "data",
       "corrupt lump size1000 exceeds source size28\r\n", {"first.txt"}},
      {"cut-off last lump", good + "cut.txt" + '\0' + lengthbytes(20) + "only ten b",
       "corrupt lump file: lump cut.txt is cut off: 20 bytes needed, 10 left\r\n", {"first.txt"}},
      {"cut inside the length", good + "cut.txt" + '\0' + "\x01\x02",
       "corrupt lump file: the archive ends inside the header of lump cut.txt\r\n", {"first.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Destination and log are both cleared for each case, so files or lines of an earlier case
    // cannot satisfy or spoil the next one.
    fs::remove_all(root / "dest");
    fs::create_directories(root / "dest");
    fs::remove(logfile);
    writeall(root / "hostile.rpg", c.archive);
    extractlumps(root / "hostile.rpg", root / "dest");
    // The whole log is compared, so a second message, or unpacking that goes on after the bad lump
    // and complains again, fails the case.
    EXPECT_EQ(log(), c.logline);
    std::set<std::string> expected{"hostile.rpg", "dest"};
    for (const std::string& f : c.files) expected.insert("dest/" + f);
    EXPECT_EQ(allfiles(), expected);
    // allfiles() sees only the sandbox, so the target of the absolute name is checked here. A file
    // of that name with other contents is allowed, since something else may have put it there.
    EXPECT_FALSE(fs::exists("/tmp/evil.txt") && readall("/tmp/evil.txt") == "data");
  }
}

TEST_F(FilesTest, FilterPicksTheFirstMatchOrEveryWildcardMatch) {
  writeall(root / "a.rpg", lump("A.TXT", "one") + lump("s1.KSZ", "k1") + lump("a.txt", "two") + lump("s2.ksz", "k2"));
  // A pattern without a wildcard ends at the first match: A.TXT gives "one", and the later a.txt
  // with "two" must not replace it.
  extractlumpsmatching(root / "a.rpg", "A.txt", root / "dest");
  EXPECT_EQ(allfiles(), (std::set<std::string>{"a.rpg", "dest", "dest/a.txt"}));
  EXPECT_EQ(readall(root / "dest/a.txt"), "one");

  // With a wildcard the search goes on past the first match, so both .ksz lumps arrive although
  // a.txt lies between them.
  extractlumpsmatching(root / "a.rpg", "*.ksz", root / "dest");
  EXPECT_EQ(readall(root / "dest/s1.ksz"), "k1");
  EXPECT_EQ(readall(root / "dest/s2.ksz"), "k2");

  // The answer is -1 for found and 0 for not found; a missing archive also gives 0.
  EXPECT_EQ(lumparchivehas(root / "a.rpg", "S2.KSZ"), -1);
  EXPECT_EQ(lumparchivehas(root / "a.rpg", "*.gen"), 0);
  EXPECT_EQ(lumparchivehas(root / "missing.rpg", "a.txt"), 0);

  // A link in the destination is not followed out of it.
  writeall(root / "outside.txt", "keep");
  fs::create_symlink(root / "outside.txt", root / "dest/link.txt");
  writeall(root / "b.rpg", lump("link.txt", "overwritten"));
  extractlumps(root / "b.rpg", root / "dest");
  EXPECT_EQ(readall(root / "outside.txt"), "keep");

  // A destination folder that does not exist ends the unpacking silently.
  extractlumps(root / "a.rpg", root / "nowhere");
  EXPECT_FALSE(fs::exists(root / "nowhere"));
  EXPECT_EQ(log(), "");
}

TEST(LumpNames, MatchesAsTheArchiveReaderDoes) {
  struct Case {
    const char* name;
    const char* pattern;
    int32_t result;
  };
  // An empty pattern matches any name. A star inside a pattern needs at least one character ("ab"
  // fails "a*b"), while one at the end may stand for none ("abc" passes "abc*"). A star may also
  // run past an earlier candidate, as in "abcb" against "*b". Case counts here, although
  // extractlumpsmatching and lumparchivehas find names in either case.
  const Case cases[] = {
      {"anything", "", 1},   {"ab", "a*b", 0},       {"axb", "a*b", 1},     {"abc", "abc*", 1},
      {"a", "a*", 1},        {"abc", "abc", 1},      {"abcd", "abc", 0},    {"ab", "abc", 0},
      {"abc", "a?c", 1},     {"abc", "?", 0},        {"x.ksz", "*.ksz", 1}, {"x.ksz2", "*.ksz", 0},
      {"abcb", "*b", 1},     {"aXbXb", "a*b*b", 1},  {"ABC", "abc", 0},     {"ab.c.d", "*.d", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " / " + c.pattern);
    EXPECT_EQ(lumpnamematches(c.name, c.pattern), c.result);
  }
}

TEST_F(FilesTest, WrittenArchiveReadsBackAndRefusesLongNames) {
  writeall(root / "one.txt", "first file");
  // 33000 is 0x80E8, which sets the top bit of the low 16-bit half, so treating that half as
  // signed on either side would break the round trip.
  writeall(root / "two.bin", std::string(33000, '\x7f'));
  writeall(root / "toolongname.txt", "x");
  writeall(root / "list.txt", "one.txt\r\ntoolongname.txt\r\ntwo.bin\r\nmissing.txt\r\n");
  writelumparchive(root / "list.txt", root / "out.rpg", root);
  // The extension's count includes its dot: "toolongname" is 11 and ".txt" is 4. The file listed
  // but absent, missing.txt, is passed over without a log line.
  EXPECT_EQ(log(), "name too long: toolongname.txt name = 11, ext = 4\r\n");
  const std::string archive = readall(root / "out.rpg");
  // Names are stored in upper case. The explicit count of 8 keeps the terminating zero in the
  // string, which a plain literal would lose.
  EXPECT_EQ(archive.substr(0, 8 + 4 + 10), std::string("ONE.TXT\0", 8) + lengthbytes(10) + "first file");
  extractlumps(root / "out.rpg", root / "dest");
  EXPECT_EQ(readall(root / "dest/one.txt"), "first file");
  EXPECT_EQ(readall(root / "dest/two.bin"), std::string(33000, '\x7f'));
}

TEST_F(FilesTest, AccessTests) {
  writeall(root / "Mixed.TXT", "x");
  fs::create_directories(root / "Folder");
  EXPECT_EQ(canreadfile(root / "Mixed.TXT"), -1);
  EXPECT_EQ(canreadfile(root / "mixed.txt"), -1);  // names are matched without case
  EXPECT_EQ(canreadfile(root / "missing.txt"), 0);
  // A missing file is an ordinary answer and logs nothing, unlike the folder tried further down.
  EXPECT_EQ(log(), "");
  EXPECT_EQ(filepresent(""), 0);
  EXPECT_EQ(filepresent(root / "MIXED.txt"), -1);
  EXPECT_EQ(folderpresent(root / "folder"), -1);
  EXPECT_EQ(folderpresent(root / "mixed.txt"), 0);
  EXPECT_EQ(folderpresent(root / "missing"), 0);
  // A folder is not a readable file.
  EXPECT_EQ(canreadfile(root / "Folder"), 0);
  EXPECT_NE(log().find("reading"), std::string::npos);

  // The write test creates a file that is not there, so callers get an empty file as a side
  // effect.
  EXPECT_EQ(canwritefile(root / "new.dat"), -1);
  EXPECT_TRUE(fs::exists(root / "new.dat"));
  EXPECT_EQ(fs::file_size(root / "new.dat"), 0u);
  EXPECT_EQ(canwritefile(root / "Mixed.txt"), -1);
  EXPECT_EQ(readall(root / "Mixed.TXT"), "x");  // kept, not truncated
  EXPECT_EQ(canwritefile(root / "nofolder/new.dat"), 0);
  EXPECT_EQ(canwritefile(root / "Folder"), 0);
  // A file that cannot be opened for writing is reported as such (the
  // permission bits do not bind the superuser).
  writeall(root / "locked.dat", "keep");
  fs::permissions(root / "locked.dat", fs::perms::owner_read);
  if (::geteuid() != 0) {
    EXPECT_EQ(canwritefile(root / "locked.dat"), 0);
  }
  fs::permissions(root / "locked.dat", fs::perms::owner_all);
}

TEST_F(FilesTest, ReadsByNameRefusePipesDevicesAndFoldersWithoutWaiting) {
  // Opening a pipe for reading normally waits until a writer appears, and none ever does here, so
  // a reader that opened it plainly would hang the test.
  ASSERT_EQ(::mkfifo((root / "pipe.sav").c_str(), 0600), 0);
  fs::create_directories(root / "folder.lmp");
  writeall(root / "plain.lmp", "abcdef");
  struct Case {
    fs::path name;
    bool readable;
  };
  const Case cases[] = {
      {root / "pipe.sav", false}, {root / "folder.lmp", false}, {"/dev/zero", false},
      {root / "missing.lmp", false}, {root / "plain.lmp", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.string());
    EXPECT_EQ(canreadfile(c.name), c.readable ? -1 : 0);
    // The old contents show that a refused read empties the buffer instead of leaving stale bytes
    // in it.
    std::string bytes = "old";
    // Offset 2 and count 3 pick "cde" out of "abcdef".
    EXPECT_EQ(read_regular_file(c.name, 2, 3, bytes, "test"), c.readable);
    EXPECT_EQ(bytes, c.readable ? "cde" : "");
    // On Linux fopen accepts a folder for reading and fails only at the first read, so the refusal
    // has to come from a check of the file's type.
    EXPECT_EQ(open_file_handle(c.name, "rb") != nullptr, c.readable);
    EXPECT_EQ(open_file_handle(c.name, "r+b") != nullptr, c.readable);
  }
  // Told of once, by the first reader that refuses it.
  const std::string text = log();
  // Four calls above refuse the pipe, yet its name may appear in the log only once.
  const size_t told = text.find("pipe.sav: not a regular file");
  EXPECT_NE(told, std::string::npos) << text;
  EXPECT_EQ(text.find("pipe.sav", told + 1), std::string::npos) << text;
  EXPECT_EQ(log().find("missing.lmp"), std::string::npos);  // a missing file is not an error
}

TEST_F(FilesTest, ResolverMatchesTheLastComponentWithoutCase) {
  fs::create_directories(root / "Sub");
  writeall(root / "Sub/Data.LMP", "x");
  writeall(root / "Sub/both.txt", "lower");
  writeall(root / "Sub/BOTH.txt", "upper");
  EXPECT_EQ(resolve_path(root / "Sub/Data.LMP"), root / "Sub/Data.LMP");
  EXPECT_EQ(resolve_path(root / "Sub/data.lmp"), root / "Sub/Data.LMP");
  // Neither spelling on disk equals the one asked for, so the all-lower-case file wins. An exact
  // match would come first.
  EXPECT_EQ(resolve_path(root / "Sub/Both.TXT"), root / "Sub/both.txt");
  EXPECT_EQ(resolve_path(root / "Sub/New.SAV"), root / "Sub/new.sav");
  // Only the last component is lowered when nothing matches; "Missing" keeps its case.
  EXPECT_EQ(resolve_path(root / "Missing/New.SAV"), root / "Missing/new.sav");
  EXPECT_EQ(resolve_path("Relative.TXT"), fs::path("relative.txt"));

  // Folder listings are kept between lookups; a change to the folder, however
  // soon, is seen at the next lookup.
  const fs::path settled = root / "Settled";
  fs::create_directories(settled);
  writeall(settled / "Old.DAT", "x");
  // An old folder time lets the listing be kept, so the lookups below test whether a kept listing
  // is dropped on change.
  fs::last_write_time(settled, fs::file_time_type::clock::now() - std::chrono::hours(1));
  EXPECT_EQ(resolve_path(settled / "old.dat"), settled / "Old.DAT");
  EXPECT_EQ(resolve_path(settled / "NEW.DAT"), settled / "new.dat");
  writeall(settled / "New.Dat", "x");
  EXPECT_EQ(resolve_path(settled / "NEW.DAT"), settled / "New.Dat");
  fs::remove(settled / "Old.DAT");
  EXPECT_EQ(resolve_path(settled / "old.dat"), settled / "old.dat");
  writeall(settled / "OLD.dat", "x");
  EXPECT_EQ(resolve_path(settled / "old.dat"), settled / "OLD.dat");
}

TEST_F(FilesTest, AMissingFileIsRememberedUntilItsFolderChanges) {
  const fs::path folder = root / "Quiet";
  fs::create_directories(folder);
  // Moves the folder's time an hour back, so that it no longer counts as just changed.
  const auto settle = [&] { fs::last_write_time(folder, fs::file_time_type::clock::now() - std::chrono::hours(1)); };
  settle();
  MissingFile memory;
  EXPECT_FALSE(still_missing(memory));  // nothing remembered yet
  remember_missing(memory, folder / "game.pt4");
  EXPECT_TRUE(still_missing(memory));
  // Asked twice because asking must not use up the memory.
  EXPECT_TRUE(still_missing(memory));
  writeall(folder / "GAME.PT4", "x");
  EXPECT_FALSE(still_missing(memory));

  // A folder changed just now may change again within its time's step.
  fs::remove(folder / "GAME.PT4");
  remember_missing(memory, folder / "game.pt4");
  EXPECT_FALSE(still_missing(memory));
  // The time has to be moved before remembering; moving it afterwards would itself look like a
  // change to the folder.
  settle();
  remember_missing(memory, folder / "game.pt4");
  EXPECT_TRUE(still_missing(memory));
  fs::remove_all(folder);
  EXPECT_FALSE(still_missing(memory));  // the folder went: look again
  // With no folder there is no time to compare, so the missing file is not remembered and each
  // call looks again.
  remember_missing(memory, folder / "game.pt4");
  EXPECT_FALSE(still_missing(memory));
}

TEST_F(FilesTest, ListsFilesOrFoldersOneNamePerLine) {
  fs::create_directories(root / "list/Zeta");
  fs::create_directories(root / "list/alpha.rpgdir");
  writeall(root / "list/b.RPG", "");
  writeall(root / "list/a.rpg", "");
  writeall(root / "list/notes.txt", "");
  // A line feed in a name would split it over two lines of the listing, so such a name is left
  // out.
  writeall(root / "list/bad\nname.rpg", "");
  const std::string folder = (root / "list").string() + "/";
  listfiles(folder + "*.rpg", 0, root / "files.txt");
  EXPECT_EQ(readall(root / "files.txt"), "a.rpg\r\nb.RPG\r\n");
  // 16 asks for folders and 0 for files. "*.*" also takes names without a dot, such as Zeta, and
  // sorting ignores case, since byte order would put Zeta before alpha.
  listfiles(folder + "*.*", 16, root / "folders.txt");
  EXPECT_EQ(readall(root / "folders.txt"), "alpha.rpgdir\r\nZeta\r\n");
  listfiles(folder + "*.xyz", 0, root / "none.txt");
  EXPECT_TRUE(fs::exists(root / "none.txt"));
  EXPECT_EQ(readall(root / "none.txt"), "");

  // A link counts as what it points to; one that points nowhere is a file.
  fs::create_directory_symlink(root / "list/Zeta", root / "list/linked");
  fs::create_symlink(root / "list/gone", root / "list/dangling.rpg");
  writeall(root / "list/.dot.rpg", "");
  std::vector<std::pair<std::string, bool>> both;
  // The last argument decides whether names starting with a dot are listed: false drops .dot.rpg
  // here, true brings it back in the listfilenames call below.
  for (const ListedName& listed : listnames(folder + "*", false)) both.emplace_back(listed.name, listed.folder);
  const std::vector<std::pair<std::string, bool>> expected = {
      {"a.rpg", false},  {"alpha.rpgdir", true}, {"b.RPG", false},
      {"dangling.rpg", false}, {"linked", true}, {"notes.txt", false}, {"Zeta", true}};
  EXPECT_EQ(both, expected);
  EXPECT_EQ(listfilenames(folder + "*", true, true), (std::vector<std::string>{"alpha.rpgdir", "linked", "Zeta"}));
  EXPECT_EQ(listfilenames(folder + "*.RPG", false, true),
            (std::vector<std::string>{".dot.rpg", "a.rpg", "b.RPG", "dangling.rpg"}));
}

TEST_F(FilesTest, CopiesAndReplacesFiles) {
  // The sizes take in an empty file, both sides of the 16000 boundary, and a length that is no
  // multiple of it.
  for (size_t size : {size_t{0}, size_t{15999}, size_t{16000}, size_t{40001}}) {
    SCOPED_TRACE(size);
    std::string data(size, '\0');
    // The pattern repeats every 256 bytes, and 16000 is not a multiple of 256, so a block of that
    // size copied twice or out of place would differ.
    for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>(i * 7);
    writeall(root / "src.bin", data);
    // The old file is longer than any source, so a copy that did not shorten it would show.
    writeall(root / "dst.bin", std::string(50000, 'z'));
    copyfilechunked(root / "src.bin", root / "dst.bin");
    EXPECT_EQ(readall(root / "dst.bin"), data);
  }
  copyfilechunked(root / "missing.bin", root / "never.bin");
  EXPECT_FALSE(fs::exists(root / "never.bin"));

  writeall(root / "game.sav", "old contents");
  // The name resolves to the existing game.sav, which is replaced; the listing below shows that
  // neither a second spelling nor a temporary file remains, even after the failed write.
  EXPECT_TRUE(write_file_atomically(root / "GAME.SAV", "new"));
  EXPECT_EQ(readall(root / "game.sav"), "new");
  EXPECT_FALSE(write_file_atomically(root / "nofolder/x.sav", "new"));
  EXPECT_EQ(allfiles(), (std::set<std::string>{"dest", "src.bin", "dst.bin", "game.sav"}));

  killifexists(root / "Game.sav");
  EXPECT_FALSE(fs::exists(root / "game.sav"));
  // Removing a file that is already gone must pass quietly.
  killifexists(root / "game.sav");
}

}  // namespace
