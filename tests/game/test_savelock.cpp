// What a save leaves in the save file's folder when things go wrong: a save
// whose write fails removes the empty file its lock made, but never a save
// file that was there before; the clean-up of cut-off saves removes only
// plain files of dead processes, never a link or a folder named like one.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "gamedata/gen.h"
#include "state/party.h"
#include "state/playstate.h"
#include "state/savegame.h"
#include "tests/gamedata/lumpfixture.h"

namespace {

class SaveLock : public LumpFixture {
 protected:
  void SetUp() override {
    LumpFixture::SetUp();
    savepath = dir / "game.sav";
    write_general_data_lump(lump("gen"));
    playstate.map = 0;
  }

  // Runs body with writes past `bytes` failing (the size limit's signal
  // ignored, so a write past it fails instead of ending the test).
  template <class Body>
  static void with_file_size_limit(rlim_t bytes, Body&& body) {
    rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    void (*oldhandler)(int) = ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = old;
    limit.rlim_cur = bytes;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    body();
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, oldhandler);
  }

  // Temporary files of saves left in the folder.
  int32_t leftovers() const {
    int32_t n = 0;
    for (const auto& entry : fs::directory_iterator(dir)) n += entry.path().filename().string().ends_with(".tmp") ? 1 : 0;
    return n;
  }

  // The pid of a process that has ended and been reaped.
  static pid_t dead_pid() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
  }
};

TEST_F(SaveLock, AFailedFirstSaveLeavesNoEmptySaveFile) {
  with_file_size_limit(1000, [&] { EXPECT_FALSE(writesaveslot(0, stats)); });
  EXPECT_FALSE(fs::exists(savepath)) << "the empty file the lock made is gone";
  EXPECT_EQ(leftovers(), 0);
  // With room the same save goes through.
  EXPECT_TRUE(writesaveslot(0, stats));
  EXPECT_EQ(fs::file_size(savepath), static_cast<uintmax_t>(SAVE_SLOT_BYTES));
}

TEST_F(SaveLock, AFailedSaveKeepsTheSaveFileThatWasThere) {
  partymoney = 41;
  ASSERT_TRUE(writesaveslot(0, stats));
  partymoney = 99;
  // Slot 1 would take the file past the limit.
  with_file_size_limit(SAVE_SLOT_BYTES + 1000, [&] { EXPECT_FALSE(writesaveslot(1, stats)); });
  ASSERT_TRUE(fs::exists(savepath));
  EXPECT_EQ(fs::file_size(savepath), static_cast<uintmax_t>(SAVE_SLOT_BYTES));
  EXPECT_EQ(leftovers(), 0);
  ASSERT_TRUE(readsaveslot(0, stats));
  EXPECT_EQ(partymoney, 41);
}

TEST_F(SaveLock, OnlyPlainFilesOfDeadProcessesAreCleanedUp) {
  const std::string dead = ".game.sav." + std::to_string(dead_pid()) + ".";
  const fs::path target = dir / "keep.txt";
  std::ofstream(target) << "someone else's";
  struct Case {
    const char* what;
    std::string name;
    int kind;  // 0 a plain file, 1 a link to keep.txt, 2 a dangling link, 3 a folder
    bool removed;
  };
  const Case cases[] = {
      {"a plain file of a dead process", dead + "0.tmp", 0, true},
      {"a link named like one", dead + "1.tmp", 1, false},
      {"a dangling link named like one", dead + "2.tmp", 2, false},
      {"a folder named like one", dead + "3.tmp", 3, false},
      {"a plain file of a running process", ".game.sav.1.0.tmp", 0, false},
      {"a plain file of this process", ".game.sav." + std::to_string(::getpid()) + ".999999.tmp", 0, false},
      {"another file's leftover", ".other.sav." + std::to_string(dead_pid()) + ".0.tmp", 0, false},
  };
  for (const Case& c : cases) {
    const fs::path path = dir / c.name;
    switch (c.kind) {
      case 0: std::ofstream(path) << "leftover"; break;
      case 1: fs::create_symlink(target, path); break;
      case 2: fs::create_symlink(dir / "gone", path); break;
      default: fs::create_directory(path); break;
    }
  }
  ASSERT_TRUE(writesaveslot(0, stats));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(!fs::exists(fs::symlink_status(dir / c.name)), c.removed);
  }
  std::ifstream in(target);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "someone else's");
}

}  // namespace
