// Sound, input, clock and timer commands: songs and sound effects (by number
// or through the eight sound slots), keys, joystick buttons and axes, the
// mouse, the time of day, the date, the play time, the millisecond counter and
// the sixteen script timers.
#include "commands/cmd_input.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <ctime>
#include <string>

#include "engine/audio.h"
#include "engine/debuglog.h"
#include "engine/display.h"
#include "engine/input.h"
#include "engine/platform.h"
#include "engine/util.h"

#include "explore/textboxplay.h"
#include "gamedata/gen.h"
#include "script/commands.h"
#include "script/scripterr.h"
#include "script/scriptstate.h"
#include "state/loopstate.h"

// Commands take their arguments from the shared cmdargs array and answer through cmdresult; one
// that refuses its arguments returns without touching cmdresult. Loading and freeing change the
// slot array here, and resolve_sound_arg reads it for the play and is-playing commands, while
// pause and stop take a plain sound number. Mouse queries answer from the mouseinput snapshot.
// Clock commands cut their numbers out of formatted text, and timer commands edit the scripttimers
// records in place. The table at the end binds each handler to its command number, and
// register_cmd_input passes it on.
int32_t sfxslots[SFX_SLOT_COUNT] = {};
int32_t sfxslotsused = 0;

int32_t resolve_sound_arg(int32_t arg) {
  // With slots in use and slot 2 holding 41, argument 2 gives sound 40. An empty slot gives 0 - 1
  // = -1, which sound_in_range then refuses.
  if (sfxslotsused == 0) return arg;
  // The slot holds sound + 1 wrapped through 32 bits; unwrap the same way.
  if (arg >= 0 && arg < SFX_SLOT_COUNT) return static_cast<int32_t>(static_cast<uint32_t>(sfxslots[arg]) - 1u);
  return 0;
}

namespace {

constexpr int32_t SCREEN_LAST_X = 319;
constexpr int32_t SCREEN_LAST_Y = 199;
constexpr int32_t JOYSTICK_LAST = 3;
// Inclusive on both sides: an axis reading of exactly 50 or -50 already counts as a pressed
// direction in cmd_keyval.
constexpr int32_t JOY_DIRECTION_THRESHOLD = 50;

// The general data holds the last valid number, not a count, hence <=.
bool sound_in_range(int32_t sound) { return sound >= 0 && sound <= gen[GEN_LAST_SFX]; }

// Music and sound -----------------------------------------------------------

void cmd_play_song(int32_t) { explore::ensuresong(cmdargs[0]); }
void cmd_stop_song(int32_t) { explore::forgetsong(); }
void cmd_current_song(int32_t) { cmdresult = currentsong; }
// Full volume stays full, 15 * 17 = 255, but other values need not come back as they were set: 100
// is stored as 100 / 16 = 6 and reads back as 102.
void cmd_get_music_volume(int32_t) { cmdresult = musicvolume * 17; }

void cmd_set_music_volume(int32_t) {
  // Clamping before the division keeps the stored volume within 0..15.
  musicvolume = keep_in_range(cmdargs[0], 0, 255) / 16;
  setsongvolume(musicvolume);
}

void cmd_load_sound(int32_t) {
  if (cmdargs[0] < 0 || cmdargs[0] >= SFX_SLOT_COUNT) return;
  // Set by the first load and not undone by freeing, so emptying all the slots does not make
  // arguments plain sound numbers again.
  sfxslotsused = -1;
  // The sound number is not checked until it is played. The addition is unsigned because
  // 2147483647 + 1 would overflow a signed int; the wrapped value is undone in resolve_sound_arg.
  sfxslots[cmdargs[0]] = static_cast<int32_t>(static_cast<uint32_t>(cmdargs[1]) + 1u);
}

void cmd_free_sound(int32_t) {
  // Only the slot is emptied; an effect already playing from it is not stopped here.
  if (cmdargs[0] >= 0 && cmdargs[0] < SFX_SLOT_COUNT) sfxslots[cmdargs[0]] = 0;
}

void cmd_play_sound(int32_t) {
  const int32_t sound = resolve_sound_arg(cmdargs[0]);
  if (!sound_in_range(sound)) return;
  // The stop has to come before the play, or it would cut off the effect just started.
  if (cmdargs[2] != 0) stopeffect(sound);
  playeffect(sound, cmdargs[1]);
  cmdresult = -1;
}

void cmd_pause_sound(int32_t) {
  if (!sound_in_range(cmdargs[0])) return;
  pauseeffect(cmdargs[0]);
  cmdresult = -1;
}

void cmd_stop_sound(int32_t) {
  if (!sound_in_range(cmdargs[0])) return;
  stopeffect(cmdargs[0]);
  cmdresult = -1;
}

void cmd_sound_is_playing(int32_t) {
  const int32_t sound = resolve_sound_arg(cmdargs[0]);
  if (sound_in_range(sound)) cmdresult = effectplaying(sound);
}

void cmd_sound_slots(int32_t) { cmdresult = sfxslotsused != 0 ? SFX_SLOT_COUNT : 0; }

// Keyboard, joystick and mouse ----------------------------------------------

void cmd_key_is_pressed(int32_t) {
  const int32_t code = cmdargs[0];
  if (code < 0 || code > 126) {
    debuglogline("invalid scancode keyval(" + std::to_string(code) + ")");
    return;
  }
  // Other bits of the key state are masked out, so a script sees just the held and newly pressed
  // bits.
  cmdresult = keystate(code) & (KEY_DOWN | KEY_NEWPRESS);
}

// Reads joystick clamp(joystick, 0, 3); false when the read fails.
bool read_joy(int32_t joystick, int32_t& buttons, int32_t& x, int32_t& y) {
  return display_readjoybuttons(keep_in_range(joystick, 0, JOYSTICK_LAST), buttons, x, y) != 0;
}

// Codes 1..127 are keys, 128..143 joystick buttons, and 144..147 the low x, high x, low y and high
// y directions. The second argument, the joystick, matters only from 128 up.
void cmd_keyval(int32_t) {
  const int32_t code = cmdargs[0];
  if (code >= 1 && code <= 127) {
    // Any set bit counts and the answer is a plain 0 or 1, unlike the bit mask cmd_key_is_pressed
    // gives.
    cmdresult = keystate(code) != 0 ? 1 : 0;
    return;
  }
  if (code < 128 || code > 147) return;
  int32_t buttons = 0, x = 0, y = 0;
  if (!read_joy(cmdargs[1], buttons, x, y)) return;
  bool pressed = false;
  // Code 130 tests bit 130 - 128 = 2, the third button. The chain relies on the range check above:
  // its last branch takes 147 without testing for it.
  if (code <= 143) pressed = ((static_cast<uint32_t>(buttons) >> (code - 128)) & 1u) != 0;
  else if (code == 144) pressed = x <= -JOY_DIRECTION_THRESHOLD;
  else if (code == 145) pressed = x >= JOY_DIRECTION_THRESHOLD;
  else if (code == 146) pressed = y <= -JOY_DIRECTION_THRESHOLD;
  else pressed = y >= JOY_DIRECTION_THRESHOLD;
  cmdresult = pressed ? 1 : 0;
}

void cmd_joystick_button(int32_t) {
  int32_t buttons = 0, x = 0, y = 0;
  if (!read_joy(cmdargs[1], buttons, x, y)) return;
  // Scripts count buttons from 1, so button 1 is bit 0. Numbers below 1 fall to bit 0 and those
  // above 16 to bit 15; the 64-bit subtraction keeps the most negative argument from overflowing.
  const int32_t bit = static_cast<int32_t>(std::clamp<int64_t>(int64_t{cmdargs[0]} - 1, 0, 15));
  cmdresult = static_cast<int32_t>((static_cast<uint32_t>(buttons) >> bit) & 1u);
}

void cmd_joystick_axis(int32_t) {
  int32_t buttons = 0, x = 0, y = 0;
  if (!read_joy(cmdargs[2], buttons, x, y)) return;
  const int32_t axis = keep_in_range(cmdargs[0], 0, 1) == 0 ? x : y;
  // Scales the axis as a percentage of the second argument, rounding down rather than toward zero:
  // an axis of -33 with a scale of 10 gives -3.3 and so -4.
  const double value = std::floor(static_cast<double>(axis) / 100.0 * static_cast<double>(cmdargs[1]));
  // Even the largest product, about 4.6e16, fits 64 bits, so the cast is defined before the value
  // is brought back to 32 bits.
  cmdresult = saturate32(static_cast<int64_t>(value));
}

// The queries read this snapshot and not the device, so commands that move or confine the pointer
// call this last; otherwise a position read right after them would be stale.
void read_mouse() { readmousestate(mouseinput); }

void cmd_init_mouse(int32_t) {
  setmouserect(0, SCREEN_LAST_X, 0, SCREEN_LAST_Y);
  read_mouse();
  cmdresult = mouseavailable() != 0 ? 1 : 0;
}

void cmd_mouse_x(int32_t) { cmdresult = mouseinput.x; }
void cmd_mouse_y(int32_t) { cmdresult = mouseinput.y; }

void cmd_mouse_button(int32_t) {
  // Buttons other than 0 and 1 leave cmdresult as it was.
  if (cmdargs[0] >= 0 && cmdargs[0] <= 1) cmdresult = (mouseinput.buttons >> cmdargs[0]) & 1;
}

void cmd_put_mouse(int32_t) {
  warpmouse(keep_in_range(cmdargs[0], 0, SCREEN_LAST_X), keep_in_range(cmdargs[1], 0, SCREEN_LAST_Y));
  read_mouse();
}

void cmd_mouse_region(int32_t) {
  // The arguments come as low x, high x, low y, high y, not as two corner points.
  setmouserect(keep_in_range(cmdargs[0], 0, SCREEN_LAST_X), keep_in_range(cmdargs[1], 0, SCREEN_LAST_X),
               keep_in_range(cmdargs[2], 0, SCREEN_LAST_Y), keep_in_range(cmdargs[3], 0, SCREEN_LAST_Y));
  read_mouse();
}

// Clock and timers ----------------------------------------------------------

// The local time as hh:mm:ss and the date as mm-dd-yyyy.
std::tm local_now() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  localtime_r(&now, &parts);
  return parts;
}

// The padding keeps fields at the fixed offsets text_field is given: five past nine is 09:05:00,
// so the minutes begin at position 3.
std::string two_digits(int32_t n) { return (n < 10 ? "0" : "") + std::to_string(n); }

std::string time_text() {
  const std::tm t = local_now();
  return two_digits(t.tm_hour) + ":" + two_digits(t.tm_min) + ":" + two_digits(t.tm_sec);
}

std::string date_text() {
  const std::tm t = local_now();
  // tm_mon counts from 0 and tm_year from 1900, so March 2024 is held as 2 and 124.
  return two_digits(t.tm_mon + 1) + "-" + two_digits(t.tm_mday) + "-" + std::to_string(t.tm_year + 1900);
}

int32_t text_field(const std::string& text, size_t pos, size_t length) {
  // substr throws when pos lies past the end of the text, so offsets must match the layouts of
  // time_text and date_text.
  return texttoint(std::string_view(text).substr(pos, length), 0);
}

void cmd_hours(int32_t) { cmdresult = text_field(time_text(), 0, 2); }
void cmd_minutes(int32_t) { cmdresult = text_field(time_text(), 3, 2); }
void cmd_seconds(int32_t) { cmdresult = text_field(time_text(), 6, 2); }
void cmd_month(int32_t) { cmdresult = text_field(date_text(), 0, 2); }
void cmd_day(int32_t) { cmdresult = text_field(date_text(), 3, 2); }
void cmd_year(int32_t) { cmdresult = text_field(date_text(), 6, 4); }

void cmd_play_days(int32_t) { cmdresult = gen[GEN_PLAY_DAYS]; }
void cmd_play_hours(int32_t) { cmdresult = gen[GEN_PLAY_HOURS]; }
void cmd_play_minutes(int32_t) { cmdresult = gen[GEN_PLAY_MINUTES]; }

void cmd_milliseconds(int32_t) {
  const double ms = platform().clock_seconds() * 1000.0;
  // Wraps the count into the signed 32-bit range instead of overflowing the cast: 3000000000 ms
  // becomes -1294967296. Scripts should therefore expect the counter to turn negative after about
  // 24.8 days.
  cmdresult = static_cast<int32_t>(std::llround(std::fmod(ms + 2147483648.0, 4294967296.0) - 2147483648.0));
}

bool timer_in_range(int32_t timer) { return timer >= 0 && timer < SCRIPT_TIMER_COUNT; }

// Any argument -1 leaves its field as it is.
void cmd_set_timer(int32_t) {
  if (!timer_in_range(cmdargs[0])) return;
  ScriptTimer& t = scripttimers[cmdargs[0]];
  const int32_t count = cmdargs[1], speed = cmdargs[2], trigger = cmdargs[3], string = cmdargs[4],
                flags = cmdargs[5];
  if (count >= 0) {
    t.count = count;
    // A new count starts with no ticks carried over from the old one.
    t.ticks = 0;
  }
  // Speed -1 leaves a running timer's speed alone but starts a stopped one at 18; values below -1
  // are ignored. On a run-out timer holding -19, -1 changes nothing here and the last step turns
  // it back into 18.
  if (speed >= 0) t.speed = speed;
  else if (speed == -1 && t.speed == 0) t.speed = 18;
  if (trigger != -1) t.trigger = trigger;
  if (string != -1 && check_string_id(string, "set timer")) {
    t.string = string + 1;
    // Written at once, and after the count was updated above, so the string shows the new time and
    // not the old one.
    scriptstrings[string].text = formatseconds(t.count, " %m: %S");
  }
  if (flags != -1) t.flags = flags;
  // A run-out timer holds NOT speed; setting it again gives it its speed back.
  if (t.speed < -1) t.speed = ~t.speed;
}

void cmd_stop_timer(int32_t) {
  // The count survives, but the speed is lost: a later set timer with speed -1 gives 18, not the
  // former speed.
  if (timer_in_range(cmdargs[0])) scripttimers[cmdargs[0]].speed = 0;
}

void cmd_read_timer(int32_t) {
  if (timer_in_range(cmdargs[0])) cmdresult = scripttimers[cmdargs[0]].count;
}

// The size must follow the rows: too many do not compile, while too few leave zero-filled bindings
// at the end that would be registered too.
constexpr std::array<ScriptCommandBinding, 35> INPUT_COMMANDS = {{
    {28, "play song", cmd_play_song},
    {29, "stop song", cmd_stop_song},
    {203, "current song", cmd_current_song},
    {187, "get music volume", cmd_get_music_volume},
    {188, "set music volume", cmd_set_music_volume},
    {195, "load sound", cmd_load_sound},
    {196, "free sound", cmd_free_sound},
    {197, "play sound", cmd_play_sound},
    {198, "pause sound", cmd_pause_sound},
    {199, "stop sound", cmd_stop_sound},
    {236, "sound is playing", cmd_sound_is_playing},
    {237, "sound slots", cmd_sound_slots},
    {30, "key is pressed", cmd_key_is_pressed},
    {235, "keyval", cmd_keyval},
    {242, "joystick button", cmd_joystick_button},
    {243, "joystick axis", cmd_joystick_axis},
    {159, "init mouse", cmd_init_mouse},
    {160, "mouse pixel x", cmd_mouse_x},
    {161, "mouse pixel y", cmd_mouse_y},
    {162, "mouse button", cmd_mouse_button},
    {163, "put mouse", cmd_put_mouse},
    {164, "mouse region", cmd_mouse_region},
    {200, "system hour", cmd_hours},
    {201, "system minute", cmd_minutes},
    {202, "system second", cmd_seconds},
    {226, "system month", cmd_month},
    {227, "system day", cmd_day},
    {228, "system year", cmd_year},
    {92, "days of play", cmd_play_days},
    {93, "hours of play", cmd_play_hours},
    {94, "minutes of play", cmd_play_minutes},
    {273, "milliseconds", cmd_milliseconds},
    {260, "set timer", cmd_set_timer},
    {261, "stop timer", cmd_stop_timer},
    {262, "read timer", cmd_read_timer},
}};

}  // namespace

void register_cmd_input() { register_script_commands(INPUT_COMMANDS); }
