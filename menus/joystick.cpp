// The joystick settings file and the calibration screen.
#include "menus/joystick.h"

#include <array>
#include <sstream>

#include "engine/boxes.h"
#include "engine/debuglog.h"
#include "engine/files.h"
#include "engine/fonts.h"
#include "engine/input.h"
#include "engine/util.h"
#include "engine/video.h"
#include "gamedata/gen.h"
#include "state/loopstate.h"

namespace {

// joyinput elements: the readings, the buttons and the six settings.
constexpr int32_t JOY_X = 0;
constexpr int32_t JOY_Y = 1;
constexpr int32_t JOY_BUTTON1 = 2;
constexpr int32_t JOY_BUTTON2 = 3;
constexpr int32_t JOY_UP_THRESHOLD = 9;
constexpr int32_t JOY_USE_BUTTON = 13;
constexpr int32_t JOY_MENU_BUTTON = 14;
// An axis reads floor(axis * 100) for an axis in -1.0 .. 1.0.
constexpr int32_t JOY_READING_MIN = -100;
constexpr int32_t JOY_READING_MAX = 100;

// The file's keys in the order they are tried, each with its joyinput element
// (the four thresholds, then the use and menu buttons).
constexpr std::array<std::string_view, 6> SETTING_KEYS = {"UPTHRESH",    "DOWNTHRESH", "LEFTTHRESH",
                                                          "RIGHTTHRESH", "USEBUTTON",  "MENUBUTTON"};
constexpr int32_t THRESHOLD_KEYS = 4;

constexpr int32_t SETTINGS_MAX_LINES = 100;
constexpr size_t SETTING_VALUE_MAX = 32;
// More of a line than any key and value can use; the rest is skipped unread.
constexpr size_t SETTINGS_LINE_KEEP = 256;

fs::path settingsfile;

bool blank(char ch) { return ch == ' ' || ch == '\t'; }

// An optional minus sign and at least one digit.
bool decimal_text(std::string_view text) {
  size_t pos = (!text.empty() && text[0] == '-') ? 1 : 0;
  if (pos == text.size()) return false;
  for (; pos < text.size(); ++pos)
    if (text[pos] < '0' || text[pos] > '9') return false;
  return true;
}

// One line of at most SETTINGS_LINE_KEEP characters, without its line end;
// false at the end of the file.
bool read_setting_line(std::istream& in, std::string& line) {
  line.clear();
  int ch = in.get();
  if (ch == std::char_traits<char>::eof()) return false;
  while (ch != std::char_traits<char>::eof() && ch != '\n') {
    if (line.size() < SETTINGS_LINE_KEEP) line.push_back(static_cast<char>(ch));
    ch = in.get();
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

// The threshold a third of the way back from the pushed reading to the centre.
int32_t threshold_towards(int32_t pushed, int32_t centre) {
  return round_half_even(pushed + 0.33 * (centre - pushed));
}

void print_centred_row(const std::string& text, int32_t y, int32_t colour) {
  printedged(text, 160 - 4 * static_cast<int32_t>(text.size()), y, colour, drawpage);
}

}  // namespace

fs::path joyset_path(const fs::path& programfolder) { return programfolder / "joyset.ini"; }

int32_t split_setting(std::string_view line, std::string_view key, std::string& value) {
  const size_t headlength = key.size() + 1;
  if (line.size() < headlength) return 0;
  if (uppercase(line.substr(0, headlength)) != std::string(key) + "=") return 0;
  std::string_view rest = line.substr(headlength, SETTING_VALUE_MAX);
  while (!rest.empty() && blank(rest.front())) rest.remove_prefix(1);
  while (!rest.empty() && blank(rest.back())) rest.remove_suffix(1);
  value = uppercase(rest);
  return -1;
}

void read_joystick_settings(const fs::path& file) {
  std::error_code ec;
  if (!fs::exists(file, ec)) return;
  const std::string where = "read_joystick_settings: " + file.string();
  std::string text;
  if (!read_regular_file(file, 0, -1, text, "read_joystick_settings")) {
    debuglogline(where + ": cannot be read; joystick settings left as they were");
    return;
  }
  std::istringstream in(text);

  // Everything is taken into a copy first, so a bad file changes nothing.
  std::array<int32_t, SETTING_KEYS.size()> settings{};
  for (size_t k = 0; k < settings.size(); ++k) settings[k] = joyinput[JOY_UP_THRESHOLD + k];
  bool bad = false;
  std::string line, value;
  for (int32_t lineno = 1; lineno <= SETTINGS_MAX_LINES && read_setting_line(in, line); ++lineno) {
    for (size_t k = 0; k < SETTING_KEYS.size(); ++k) {
      if (split_setting(line, SETTING_KEYS[k], value) == 0) continue;
      const std::string what = where + " line " + std::to_string(lineno) + ": " + std::string(SETTING_KEYS[k]) +
                               "=\"" + value + "\"";
      const int32_t number = texttoint(value, 0);
      if (static_cast<int32_t>(k) < THRESHOLD_KEYS) {
        if (!decimal_text(value) || number < JOY_READING_MIN || number > JOY_READING_MAX) {
          debuglogline(what + " is not a threshold in " + std::to_string(JOY_READING_MIN) + ".." +
                       std::to_string(JOY_READING_MAX));
          bad = true;
        }
        settings[k] = number;
      } else {
        // A button that is not a number is the first one; others are clamped.
        if (!decimal_text(value)) debuglogline(what + " is not a number; the first button is used");
        settings[k] = keep_in_range(saturate32(int64_t{number} + 2), JOY_BUTTON1, JOY_BUTTON2);
      }
    }
  }
  if (bad) {
    debuglogline(where + ": ignored; joystick settings left as they were");
    return;
  }
  for (size_t k = 0; k < settings.size(); ++k) joyinput[JOY_UP_THRESHOLD + k] = settings[k];
  setwait(tickms);
  dowait();
  gen[GEN_CALIBRATION_OFF] = 1;
}

bool write_joystick_settings(const fs::path& file) {
  std::string text = "#Joystick/gamepad configuration\n";
  for (size_t k = 0; k < SETTING_KEYS.size(); ++k) {
    int32_t number = joyinput[JOY_UP_THRESHOLD + k];
    if (static_cast<int32_t>(k) >= THRESHOLD_KEYS) number = saturate32(int64_t{number} - 2);
    text += std::string(SETTING_KEYS[k]) + "=" + plainnumtext(number) + "\n";
  }
  if (write_file_atomically(file, text)) return true;
  debuglogline("write_joystick_settings: could not write " + file.string());
  return false;
}

void joystick_calibration_screen(const fs::path& file) {
  int32_t step = 0, countdown = 10, buttonstate = 0, blink = 0;
  int32_t centrex = 0, centrey = 0, hintx = 0, hinty = 0;
  std::string prompt = "Center Joystick and Press Button";
  pagefillrows(drawpage, uicolors[0], 0, PAGE_HEIGHT - 1);

  while (true) {
    setwait(tickms);
    freshsnapshot();  // closing the window still ends the program from here
    blink = blink ? 0 : 1;
    if (keystate(SC_ESCAPE) > 1) return;
    if (!readjoystick(joyinput, 0)) readjoystick(joyinput, 1);
    const int32_t x = joyinput[JOY_X], y = joyinput[JOY_Y];

    // A click is a press and a release, seen for one tick; the button pressed
    // last becomes the use button.
    switch (buttonstate) {
      case 0:
        if (joyinput[JOY_BUTTON1] == 0) {
          joyinput[JOY_USE_BUTTON] = JOY_BUTTON1;
          joyinput[JOY_MENU_BUTTON] = JOY_BUTTON2;
          buttonstate = 1;
        } else if (joyinput[JOY_BUTTON2] == 0) {
          joyinput[JOY_USE_BUTTON] = JOY_BUTTON2;
          joyinput[JOY_MENU_BUTTON] = JOY_BUTTON1;
          buttonstate = 1;
        }
        break;
      case 1:
        if (joyinput[JOY_BUTTON1] != 0 && joyinput[JOY_BUTTON2] != 0) buttonstate = 2;
        break;
      default:
        buttonstate = 0;
        break;
    }
    const bool click = buttonstate == 2;
    const bool countdownover = countdown <= 1;
    if (countdown > 0) --countdown;

    bool finished = false;
    switch (step) {
      case 0:
        if (click && countdownover) {
          centrex = x;
          centrey = y;
          prompt = "Push UP and Press Button";
          hintx = 160;
          hinty = 45;
          step = 1;
        }
        break;
      case 1:
        if (click) {
          joyinput[JOY_UP_THRESHOLD] = threshold_towards(y, centrey);
          prompt = "Push DOWN and Press Button";
          hintx = 160;
          hinty = 155;
          step = 2;
        }
        break;
      case 2:
        if (click) {
          joyinput[JOY_UP_THRESHOLD + 1] = threshold_towards(y, centrey);
          prompt = "Push LEFT and Press Button";
          hintx = 50;
          hinty = 110;
          step = 3;
        }
        break;
      case 3:
        if (click) {
          joyinput[JOY_UP_THRESHOLD + 2] = threshold_towards(x, centrex);
          prompt = "Push RIGHT and Press Button";
          hintx = 260;
          hinty = 110;
          step = 4;
        }
        break;
      case 4:
        if (click) {
          joyinput[JOY_UP_THRESHOLD + 3] = threshold_towards(x, centrex);
          prompt = "Press the USE button";
          step = 5;
        }
        break;
      case 5:
        // The use button's click starts a short pause before the screen
        // closes, so its release is not taken by the screen underneath.
        if (click) {
          countdown = 4;
          prompt.clear();
          step = 6;
        }
        break;
      default:
        finished = countdownover;
        break;
    }
    if (finished) break;

    centerbox(160, 100, 100, 80, 1, drawpage);
    centerbox(160, 100, 20, 20, 3, drawpage);
    if (step >= 1) {
      centerbox(round_half_even(0.1 * (x - centrex) + 160), round_half_even(0.1 * (y - centrey) + 100), 10, 10, 15,
                drawpage);
    }
    if (step >= 1 && step <= 4) printedged("This way!", hintx - 36, hinty - 5, uicolors[15], drawpage);
    printedged("Calibrate Joystick", 88, 8, uicolors[13], drawpage);
    print_centred_row(prompt, 174, uicolors[3 + blink]);
    print_centred_row("X=" + plainnumtext(x) + " Y=" + plainnumtext(y), 184, uicolors[3 + blink]);

    swapandpresent();
    pagefillrows(drawpage, uicolors[0], 0, PAGE_HEIGHT - 1);
    dowait();
  }
  write_joystick_settings(file);
  gen[GEN_CALIBRATION_OFF] = 1;
}

void set_joystick_settings_file(const fs::path& file) { settingsfile = file; }

void calibrate_joystick_from_key() {
  if (settingsfile.empty()) {
    debuglogline("joystick calibration: no settings file set; the calibration is not saved");
  }
  joystick_calibration_screen(settingsfile);
}
