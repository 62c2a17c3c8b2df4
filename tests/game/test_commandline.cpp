// The command line: options for the display, kept plain arguments, and the
// help and version texts.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/display.h"
#include "game/commandline.h"
#include "game/version.h"

namespace {

// Thrown by the exit hook to unwind out of parsecommandline, so that the test process lives on and
// can look at the exit code.
struct ProgramEnded {
  int exitcode;
};
void throwing_exit(int exitcode) { throw ProgramEnded{exitcode}; }

// The display settings are global. They are reset on both sides of a test so that options parsed
// here do not reach another one.
class CommandLine : public testing::Test {
 protected:
  void SetUp() override { display_reset(); }
  void TearDown() override { display_reset(); }
};

// Collects the plain arguments, which are numbered from 1 up to and including argcount.
std::vector<std::string> kept() {
  std::vector<std::string> out;
  for (int32_t n = 1; n <= argcount(); ++n) out.push_back(argitem(n));
  return out;
}

TEST_F(CommandLine, NumberOptionsAndKeptArguments) {
  struct Case {
    std::vector<std::string> args;
    int zoom, depth, border;
    std::vector<std::string> kept;
  };
  // Zoom 2, depth 8 and border 0 are the defaults. In the case with two depths, 24 is set first
  // and the number that is too large then brings the depth back to 8. A -zoom at the very end has
  // no value and changes nothing. Of nine plain arguments the first eight are kept.
  const Case cases[] = {
      {{"-z", "3", "game.rpg"}, 3, 8, 0, {"game.rpg"}},
      {{"-zoom", "game.rpg"}, 2, 8, 0, {"game.rpg"}},   // not a number: kept as a plain argument
      {{"-zoom", "1x"}, 1, 8, 0, {}},                   // the leading digits are the number
      {{"-q", "5", "x"}, 2, 8, 0, {"x"}},               // unlisted option: its number is consumed
      {{"-", "7", "y"}, 2, 8, 0, {"y"}},                // a dash alone is an unlisted name
      {{"-Z", "3"}, 2, 8, 0, {}},                       // names are case-sensitive
      {{"-d", "24", "-b", "1", "-depth", "99999999999999"}, 2, 8, 1, {}},
      {{"-depth", "32", "-border", "1", "a", "-zoom"}, 2, 32, 1, {"a"}},
      {{"a", "", "b"}, 2, 8, 0, {"a", "b"}},            // an empty argument is passed over
      {{"1", "2", "3", "4", "5", "6", "7", "8", "9"}, 2, 8, 0, {"1", "2", "3", "4", "5", "6", "7", "8"}},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const std::string& a : c.args) joined += "[" + a + "]";
    SCOPED_TRACE(joined);
    // Without the reset, a value set by the case before could pass for this one's result.
    display_reset();
    EXPECT_EQ(parsearguments(c.args), "");
    EXPECT_EQ(display.zoom, c.zoom);
    EXPECT_EQ(display.depth, c.depth);
    EXPECT_EQ(display.border, c.border);
    EXPECT_EQ(kept(), c.kept);
  }
  // The last case left eight arguments, so 9 is just past the end and 0 just before the start.
  // Both give an empty string.
  EXPECT_EQ(argitem(9), "");
  EXPECT_EQ(argitem(0), "");
}

TEST_F(CommandLine, WindowAndSmoothFlags) {
  parsearguments({"-f", "-s"});
  EXPECT_EQ(display.windowed, 0);
  EXPECT_EQ(display.smooth, 1);
  // The two flags contradict each other, and the later one wins.
  parsearguments({"-fullscreen", "-windowed"});
  EXPECT_EQ(display.windowed, 1);
}

TEST_F(CommandLine, SlashIsAnOptionOnlyWhenItNamesNothing) {
  const std::string here = std::filesystem::current_path().string();
  // The current folder exists and is kept as a plain argument. /z names nothing on disk, so it is
  // an option and takes the 3. The last path names nothing either, so it counts as an unlisted
  // option and is not kept.
  parsearguments({here, "/z", "3", "/nonexistent-folder-for-this-test/game.rpg"});
  EXPECT_EQ(display.zoom, 3);
  EXPECT_EQ(kept(), (std::vector<std::string>{here}));
}

TEST_F(CommandLine, VersionThenHelpInTheOrderGiven) {
  const std::string both = parsearguments({"-v", "game.rpg", "-?"});
  EXPECT_EQ(both, version_text() + helptext());
  EXPECT_EQ(kept(), (std::vector<std::string>{"game.rpg"}));
  EXPECT_EQ(parsearguments({"-help", "-version"}), helptext() + version_text());

  // rfind with position 0 can only match at the start, so this is a test for a prefix.
  EXPECT_EQ(version_text().rfind(version_line() + "\r\n", 0), 0u);
  EXPECT_EQ(version_line(), "TALEMILL wip 20090325.2613 gfx_sdl2 music_sdl2_mixer Linux");
  const std::string help = helptext();
  EXPECT_EQ(help.rfind("-? -help            Display this help screen\r\n", 0), 0u);
  EXPECT_NE(help.find("-d -depth [8|24|32] Set color bit-depth (default 8-bit)\r\n"), std::string::npos);
  EXPECT_EQ(help.substr(help.size() - 2), "\r\n");
}

TEST_F(CommandLine, PrintAndEndWritesTheTextAndExitsWithZero) {
  set_printandend_exit_hook(throwing_exit);
  testing::internal::CaptureStdout();
  // Stays -1 if the hook is never called, which fails the check below.
  int exitcode = -1;
  try {
    const char* argv[] = {"talemill", "-v", "-?"};
    parsecommandline(3, const_cast<char**>(argv));
  } catch (const ProgramEnded& ended) {
    exitcode = ended.exitcode;
  }
  // The capture ends and the hook is removed before the checks, so a failure message is not
  // swallowed and later tests do not get an exit that throws.
  const std::string out = testing::internal::GetCapturedStdout();
  set_printandend_exit_hook(nullptr);
  EXPECT_EQ(exitcode, 0);
  EXPECT_EQ(out, version_text() + helptext());
}

}  // namespace
