// The debug log and the fatal-error screen.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/debuglog.h"
#include "engine/input.h"
#include "engine/video.h"
#include "tests/harness/scripted_platform.h"

namespace {

// Binary mode keeps the "\r\n" endings as they are in the file. A file that can't be opened reads
// as an empty string.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string last_log_line() {
  std::string log = read_file(debuglog_path());
  // The final "\r\n" has to go first, or rfind would find that one and the result would be empty.
  // "a\r\nb\r\n" becomes "a\r\nb", which gives "b".
  if (log.size() >= 2) log.resize(log.size() - 2);
  size_t start = log.rfind("\r\n");
  return start == std::string::npos ? log : log.substr(start + 2);
}

TEST(DebugLog, AppendsLinesAndNeverTruncates) {
  const std::string path = "log_append.txt";
  // The log is only ever appended to, so lines left by an earlier run would break the exact
  // comparison below.
  std::filesystem::remove(path);
  const std::string saved = debuglog_path();
  set_debuglog_path(path);
  debuglogline("first");
  debuglogline("");
  debuglogline("third line");
  set_debuglog_path(saved);
  EXPECT_EQ(read_file(path), "first\r\n\r\nthird line\r\n");

  set_debuglog_path(path);
  debuglogline("more");
  set_debuglog_path(saved);
  EXPECT_EQ(read_file(path), "first\r\n\r\nthird line\r\nmore\r\n");
}

TEST(DebugLog, UnopenableLogLosesTheLineQuietly) {
  const std::string saved = debuglog_path();
  set_debuglog_path("no_such_folder/deeper/g_debug.txt");
  debuglogline("lost");
  set_debuglog_path(saved);
  EXPECT_FALSE(std::filesystem::exists("no_such_folder"));
}

// A log name that leads to a pipe (read by no one, or read) or a folder is
// refused without waiting: one line on standard error, the lines dropped, and
// a log pointed at a plain file again is kept again.
TEST(DebugLog, ALogThatIsNotARegularFileIsRefusedOnceWithoutWaiting) {
  namespace fs = std::filesystem;
  const std::string saved = debuglog_path();
  const fs::path folder = fs::current_path() / "log_refused";
  fs::remove_all(folder);
  fs::create_directories(folder);
  const std::string pipe = (folder / "g_debug.txt").string();
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  struct Case {
    const char* name;
    std::string path;
    bool reader;
  };
  const Case cases[] = {
      {"a pipe no one reads", pipe, false},
      {"a pipe that is read", pipe, true},
      {"a folder", folder.string(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int reader = c.reader ? ::open(c.path.c_str(), O_RDONLY | O_NONBLOCK) : -1;
    testing::internal::CaptureStderr();
    set_debuglog_path(c.path);
    debuglogline("first");
    debuglogline("second");
    set_debuglog_path(saved);
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_EQ(told, c.path + " is not a regular file; the debug log is not kept\n");
    if (reader >= 0) {
      char byte;
      EXPECT_LE(::read(reader, &byte, 1), 0);  // nothing went down the pipe
      ::close(reader);
    }
  }
  const std::string plain = (folder / "plain.txt").string();
  set_debuglog_path(plain);
  debuglogline("kept");
  set_debuglog_path(saved);
  EXPECT_EQ(read_file(plain), "kept\r\n");
  fs::remove_all(folder);
}

struct ProgramEnded {
  int exitcode;
};
// Throwing leaves fatalprompt without ending the test process and carries the exit code up to the
// test's catch.
void throwing_exit(int exitcode) { throw ProgramEnded{exitcode}; }
int audio_stops = 0;
void count_audio_stop() { ++audio_stops; }

class FatalScreen : public testing::Test {
 protected:
  void SetUp() override {
    sp.install();
    audio_stops = 0;
    set_fatal_audio_stop_hook(count_audio_stop);
    set_fatal_exit_hook(throwing_exit);
  }
  void TearDown() override {
    set_fatal_audio_stop_hook(nullptr);
    set_fatal_exit_hook(nullptr);
  }
  ScriptedPlatform sp;
};

// Rows y..y+7 of the frame that hold colour, and the rightmost such x.
struct Band {
  int count = 0;
  int rightmost = -1;
};
// The rightmost x stays -1 when the colour is absent. The caller keeps y + 7 inside the page.
Band band(const CapturedFrame& f, int y, uint8_t colour) {
  Band b;
  for (int row = y; row < y + 8; ++row)
    for (int x = 0; x < PAGE_WIDTH; ++x)
      if (f.at(x, row) == colour) ++b.count, b.rightmost = std::max(b.rightmost, x);
  return b;
}

TEST_F(FatalScreen, EightyCharactersOnThreeLinesThenThePrompt) {
  const std::string message = std::string(38, 'A') + std::string(38, 'B') + "CDEF";
  // The key is queued before the call because fatalprompt doesn't return until it sees one.
  sp.tap(SC_SPACE, sp.next_tick() + 1);  // after the wait's first look
  fatalprompt(message);  // any other key returns
  EXPECT_EQ(last_log_line(), "fatal error:" + message);
  EXPECT_EQ(audio_stops, 0);
  EXPECT_TRUE(engine_running());

  const CapturedFrame& f = sp.last_frame();
  const uint8_t text = static_cast<uint8_t>(uicolors[13]);
  const uint8_t prompt = static_cast<uint8_t>(uicolors[1]);
  // With equal colours the band counts couldn't tell message from prompt.
  ASSERT_NE(text, prompt);
  // Full lines reach the right of the box; the last one holds 4 characters.
  for (int y : {20, 30}) {
    SCOPED_TRACE(y);
    EXPECT_GT(band(f, y, text).count, 0);
    // Characters are 8 pixels wide from x 8, so the 37th starts at 8 + 36 * 8 = 296. Colour beyond
    // that shows that a line holds more than 36 characters.
    EXPECT_GT(band(f, y, text).rightmost, 8 + 36 * 8);
  }
  const Band last = band(f, 40, text);
  EXPECT_GT(last.count, 0);
  // Four characters fill x 8 to 39; the bound leaves two pixels to spare. The next check needs
  // colour from x 32 on, where the fourth one starts.
  EXPECT_LT(last.rightmost, 8 + 4 * 8 + 2);
  EXPECT_GE(last.rightmost, 8 + 3 * 8);
  // The prompt lines in their own colour, 15, 25 and 35 below the last line.
  for (int y : {55, 65, 75}) {
    SCOPED_TRACE(y);
    EXPECT_GT(band(f, y, prompt).count, 0);
    EXPECT_EQ(band(f, y, text).count, 0);
  }
  EXPECT_EQ(band(f, 85, prompt).count, 0);
  // The box: its fill covers the middle of the page, from x 5 to 314.
  EXPECT_EQ(f.at(6, 12), f.at(300, 185));
  EXPECT_NE(f.at(6, 12), f.at(2, 100));
  if (HasFailure()) write_frame_bmp("fatal_screen.bmp", f);
}

TEST_F(FatalScreen, EscapeClosesWithExitCodeOne) {
  const std::string message = "map 7 missing from game";
  sp.tap(SC_ESCAPE, sp.next_tick() + 1);
  testing::internal::CaptureStdout();
  // Stays -1 if fatalprompt returns instead of exiting, which fails the check for 1.
  int exitcode = -1;
  try {
    fatalprompt(message);
  } catch (const ProgramEnded& ended) {
    // ProgramEnded doesn't derive from std::exception, so it needs a handler of its own. Catching
    // both kinds here also lets the test reach the call that ends the stdout capture.
    exitcode = ended.exitcode;
  } catch (const std::exception& e) {
    ADD_FAILURE() << e.what();
  }
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(exitcode, 1);
  EXPECT_EQ(audio_stops, 1);
  EXPECT_FALSE(engine_running());
  EXPECT_EQ(out, message + "\n");
  EXPECT_EQ(last_log_line(), "fatal error:" + message);
}

TEST_F(FatalScreen, LongAndEmptyMessagesReturn) {
  // At 38 characters a line, 5000 make 132 lines, far more than a page of 200 rows can show at 10
  // rows each. The prompt must still return on a key, and the log must hold the message uncut.
  for (const std::string& message : {std::string(), std::string(5000, 'x')}) {
    SCOPED_TRACE(message.size());
    sp.tap(SC_ENTER, sp.next_tick() + 1);
    fatalprompt(message);
    EXPECT_EQ(last_log_line(), "fatal error:" + message);
  }
}

}  // namespace
