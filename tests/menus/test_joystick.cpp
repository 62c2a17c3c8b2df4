/*
 * Checks how joystick thresholds and button numbers are parsed, loaded, saved and measured. The
 * settings live in the global array joyinput, so tests put known values there first and compare a
 * copy of six entries afterwards. File tests write a settings file into a folder of their own and
 * read it back through the menu code. Calibration tests script stick positions and clicks by tick,
 * run the whole screen, then look at the settings, the file, the tick count and the drawn frames.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/boxes.h"
#include "engine/input.h"
#include "engine/video.h"
#include "game/mainloop.h"
#include "gamedata/gen.h"
#include "menus/joystick.h"
#include "tests/harness/logcheck.h"
#include "tests/harness/scripted_platform.h"

namespace fs = std::filesystem;

namespace {

using Settings = std::array<int32_t, 6>;  // joyinput 9..14
// Order: up, down, left, right, use button, menu button. A button is stored as its number in the
// file plus 2, so these are buttons 0 and 1.
constexpr Settings DEFAULTS = {150, 650, 150, 650, 2, 3};

Settings current_settings() {
  Settings s{};
  std::copy(joyinput + 9, joyinput + 15, s.begin());
  return s;
}

// Each test gets a folder named after itself, emptied before and removed after, so no file carries
// over from an earlier run. The log mark is taken last, which keeps the log checks to lines
// written by the test body.
class JoystickSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    sp.install();
    std::fill(std::begin(gen), std::end(gen), 0);
    drawpage = 1;
    showpage = 0;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir = fs::current_path() / (std::string("prog_") + info->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    file = joyset_path(dir);
    mark = debuglog_mark();
  }
  void TearDown() override { fs::remove_all(dir); }

  // Binary mode keeps CR LF and odd bytes exactly as given, and the temporary stream closes at the
  // end of the statement, so the text is on disk before anything reads it.
  void write(const std::string& text) const { std::ofstream(file, std::ios::binary) << text; }
  std::string contents() const {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  ScriptedPlatform sp;
  fs::path dir, file;
  size_t mark = 0;
};

TEST(JoystickSplitSetting, KeysMatchOnlyAtTheStartWithoutRegardToCase) {
  struct Case {
    const char* line;
    int32_t result;
    const char* value;
  };
  // A match returns -1 and stores the value trimmed and in capitals; a miss returns 0 and leaves
  // the old value alone. In the last row 3 blanks and 29 digits make up the 32 characters, so the
  // thirtieth digit is lost.
  const Case cases[] = {
      {"UPTHRESH=-40", -1, "-40"},
      {"upthresh=12", -1, "12"},
      {"UpThresh=  7  ", -1, "7"},
      {"UPTHRESH =5", 0, "old"},            // a blank before "=" does not match
      {" UPTHRESH=5", 0, "old"},
      {"#UPTHRESH=5", 0, "old"},
      {"UPTHRESH", 0, "old"},
      {"UPTHRESH=", -1, ""},
      {"UPTHRESH=abc", -1, "ABC"},
      // At most 32 characters after "=" are taken, before the blanks go.
      {"UPTHRESH=   123456789012345678901234567890", -1, "12345678901234567890123456789"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::string value = "old";
    EXPECT_EQ(split_setting(c.line, "UPTHRESH", value), c.result);
    EXPECT_EQ(value, c.value);
  }
}

TEST_F(JoystickSettings, FilesAsRead) {
  const std::string longline(1 << 20, 'A');
  std::string pastlimit;
  for (int n = 0; n < 100; ++n) pastlimit += "# line\n";
  pastlimit += "UPTHRESH=-1\n";
  struct Case {
    std::string name;
    std::string text;
    Settings expected;
    bool accepted;
  };
  // Buttons are forgiving: 7 is clamped to 1 and stored as 3, -3 to 0 and stored as 2. Thresholds
  // are all or nothing: one bad value discards the good -40 read before it. The binary row passes
  // its length of 14 because the text starts with a zero byte; its key is not at the start of the
  // line, so the bad value is not looked at.
  const Case cases[] = {
      {"all six", "#Joystick/gamepad configuration\nUPTHRESH=-40\nDOWNTHRESH=41\nLEFTTHRESH=-42\n"
                  "RIGHTTHRESH=43\nUSEBUTTON=1\nMENUBUTTON=0\n",
       {-40, 41, -42, 43, 3, 2}, true},
      {"lower case, CR LF", "usebutton=1\r\nmenubutton=0\r\n", {150, 650, 150, 650, 3, 2}, true},
      {"blank before =", "USEBUTTON =1\n", DEFAULTS, true},
      {"last value wins", "UPTHRESH=-10\nUPTHRESH=-20\n", {-20, 650, 150, 650, 2, 3}, true},
      {"buttons clamped", "USEBUTTON=7\nMENUBUTTON=-3\n", {150, 650, 150, 650, 3, 2}, true},
      {"huge button saturates and clamps", "USEBUTTON=99999999999999999999\n", {150, 650, 150, 650, 3, 3}, true},
      {"button not a number is the first", "USEBUTTON=x\n", DEFAULTS, true},
      {"long line skipped", longline + "\nLEFTTHRESH=-33\n", {150, 650, -33, 650, 2, 3}, true},
      {"only 100 lines read", pastlimit, DEFAULTS, true},
      {"empty file", "", DEFAULTS, true},
      {"threshold not a number", "UPTHRESH=-40\nDOWNTHRESH=fast\n", DEFAULTS, false},
      {"threshold empty", "RIGHTTHRESH=\n", DEFAULTS, false},
      {"threshold past the stick's range", "UPTHRESH=-101\n", DEFAULTS, false},
      {"threshold saturating", "DOWNTHRESH=99999999999999999999\n", DEFAULTS, false},
      {"binary", std::string("\0\xff\x01UPTHRESH=\xfe\n", 14), DEFAULTS, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::copy(DEFAULTS.begin(), DEFAULTS.end(), joyinput + 9);
    gen[GEN_CALIBRATION_OFF] = 0;
    write(c.text);
    // A fresh mark for each row, since the message of an earlier rejected row would otherwise
    // satisfy this one.
    const size_t before = debuglog_mark();
    read_joystick_settings(file);
    EXPECT_EQ(current_settings(), c.expected);
    EXPECT_EQ(gen[GEN_CALIBRATION_OFF], c.accepted ? 1 : 0);
    if (!c.accepted) {
      EXPECT_TRUE(logged_containing_since(before, "ignored; joystick settings left as they were"));
    }
  }
}

TEST_F(JoystickSettings, MissingOrUnreadableFileChangesNothing) {
  std::copy(DEFAULTS.begin(), DEFAULTS.end(), joyinput + 9);
  read_joystick_settings(file);
  EXPECT_EQ(current_settings(), DEFAULTS);
  EXPECT_EQ(gen[GEN_CALIBRATION_OFF], 0);

  // A folder now stands at the file's path: the path exists but cannot be read as a file, which is
  // logged.
  fs::create_directories(file);
  read_joystick_settings(file);
  EXPECT_EQ(current_settings(), DEFAULTS);
  EXPECT_EQ(gen[GEN_CALIBRATION_OFF], 0);
  EXPECT_TRUE(logged_containing_since(mark, "cannot be read"));
}

TEST_F(JoystickSettings, WrittenFileReadsBackTheSameSettings) {
  const Settings measured = {-5, 48, -30, 100, 3, 2};
  std::copy(measured.begin(), measured.end(), joyinput + 9);
  write("old contents that are replaced\nUPTHRESH=1\nUPTHRESH=2\nUPTHRESH=3\nUPTHRESH=4\nUPTHRESH=5\n");
  ASSERT_TRUE(write_joystick_settings(file));
  EXPECT_EQ(contents(),
            "#Joystick/gamepad configuration\nUPTHRESH=-5\nDOWNTHRESH=48\nLEFTTHRESH=-30\nRIGHTTHRESH=100\n"
            "USEBUTTON=1\nMENUBUTTON=0\n");
  // Put other values back first, so that a match can only come from the file.
  std::copy(DEFAULTS.begin(), DEFAULTS.end(), joyinput + 9);
  read_joystick_settings(file);
  EXPECT_EQ(current_settings(), measured);

  // The missing folder is not created; the write reports failure and logs it.
  EXPECT_FALSE(write_joystick_settings(dir / "no such folder" / "joyset.ini"));
  EXPECT_TRUE(logged_containing_since(mark, "write_joystick_settings: could not write"));
}

// Axis values chosen so that axis * 100 is exact: the readings are whole.
struct Stick {
  ScriptedPlatform& sp;
  int joystick = 0;
  // The stick at (x, y) from tick on, a button pressed at tick and released at the next.
  void click(int64_t tick, double x, double y, uint32_t button) {
    sp.joystick(tick, joystick, x, y, button);
    sp.joystick(tick + 1, joystick, x, y, 0);
  }
};

TEST_F(JoystickSettings, CalibrationMeasuresThresholdsAndButtons) {
  Stick stick{sp};
  // Readings are rounded down: 12.5 becomes 12 and -6.25 becomes -7.
  sp.joystick(0, 0, 0.125, -0.0625, 0);        // centre reads (12, -7)
  stick.click(2, 0.5, 0.5, 1);                 // too early: the countdown is not over
  stick.click(10, 0.125, -0.0625, 1);          // centre
  // Up lies 68 from the centre, and 68 * 0.33 = 22.44, so -75 comes back to -52.56, rounded to
  // -53. Likewise down is 75 - 27.06 = 48, left -50 + 20.46 = -30 and right 87 - 24.75 = 62.
  stick.click(14, 0.125, -0.75, 1);            // up: y -75
  stick.click(18, 0.125, 0.75, 1);             // down: y 75
  stick.click(22, -0.5, -0.0625, 1);           // left: x -50
  stick.click(26, 0.875, -0.0625, 1);          // right: x 87
  // The button argument is a bit mask: 2 is button number 1, stored as 3, and the menu action gets
  // the other button, stored as 2.
  stick.click(30, 0.125, -0.0625, 2);          // the second button becomes use
  sp.keep_all_frames(true);
  joystick_calibration_screen(file);

  // Each a third of the way (0.33) back from the pushed reading to the centre.
  EXPECT_EQ(current_settings(), (Settings{-53, 48, -30, 62, 3, 2}));
  EXPECT_EQ(gen[GEN_CALIBRATION_OFF], 1);
  EXPECT_EQ(contents(),
            "#Joystick/gamepad configuration\nUPTHRESH=-53\nDOWNTHRESH=48\nLEFTTHRESH=-30\nRIGHTTHRESH=62\n"
            "USEBUTTON=1\nMENUBUTTON=0\n");
  // After the use click the screen stays four more ticks, then leaves.
  EXPECT_EQ(sp.tick(), 35);
  ASSERT_EQ(sp.frame_count(), 35);

  // The stick's box (style 15) shows the reading relative to the centre: at
  // tick 14 the stick is up by 68, so the box sits 7 pixels above the middle.
  const int32_t stickfill = uicolors[UI_BOX_FILL_FIRST + 2 * 14];
  // The pixel checks below mean something only if the stick's box differs in colour from this
  // other box style.
  ASSERT_NE(stickfill, uicolors[UI_BOX_FILL_FIRST + 2 * 2]);
  EXPECT_NE(sp.frames()[5].at(160, 91), stickfill);  // step 0: no stick box yet
  EXPECT_EQ(sp.frames()[14].at(160, 91), stickfill);
  EXPECT_NE(sp.frames()[14].at(160, 99), stickfill);
  EXPECT_EQ(sp.frames()[18].at(160, 109), stickfill);  // pushed down by 82
}

TEST_F(JoystickSettings, EscapeKeepsFileAndKeyButNotWhatWasMeasured) {
  write("UPTHRESH=-1\n");
  Stick stick{sp, 1};  // joystick 0 is absent: joystick 1 is read
  sp.joystick(0, 1, 0.125, -0.0625, 0);
  stick.click(10, 0.125, -0.0625, 2);
  stick.click(14, 0.125, -0.75, 2);
  sp.tap(SC_ESCAPE, 18);
  std::copy(DEFAULTS.begin(), DEFAULTS.end(), joyinput + 9);
  joystick_calibration_screen(file);

  EXPECT_EQ(sp.tick(), 18);
  // Only up was measured, so the other thresholds keep their defaults. The buttons are already
  // swapped although the use step was not reached, because the clicks were made with the second
  // button.
  EXPECT_EQ(current_settings(), (Settings{-53, 650, 150, 650, 3, 2}));
  EXPECT_EQ(gen[GEN_CALIBRATION_OFF], 0);
  EXPECT_EQ(contents(), "UPTHRESH=-1\n");
}

}  // namespace
