// Frame timing and input: setwait/dowait, the key snapshot with auto-repeat,
// the input-poll thread, mouse and joystick front-ends, the control array,
// list cursors, the waiting routines and the page viewer.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <span>

// Scan codes (PC set 1) named by the engine.
enum ScanCode : int32_t {
  SC_ESCAPE = 1, SC_1 = 2, SC_2 = 3, SC_3 = 4, SC_0 = 11, SC_MINUS = 12, SC_PLUS = 13,
  SC_BACKSPACE = 14, SC_TAB = 15, SC_W = 17, SC_ENTER = 28, SC_CTRL = 29, SC_J = 36,
  SC_GRAVE = 41, SC_LSHIFT = 42, SC_B = 48, SC_N = 49, SC_COMMA = 51, SC_RSHIFT = 54,
  SC_ALT = 56, SC_SPACE = 57, SC_PAUSE = 69, SC_SCROLLLOCK = 70, SC_HOME = 71, SC_UP = 72,
  SC_PAGEUP = 73, SC_LEFT = 75, SC_RIGHT = 77, SC_END = 79, SC_DOWN = 80, SC_PAGEDOWN = 81,
  SC_INSERT = 82, SC_DELETE = 83, SC_F12 = 88,
};

// Key state bits.
constexpr int32_t KEY_DOWN = 1;
constexpr int32_t KEY_NEWPRESS = 2;
constexpr int32_t KEY_PRESSEDSINCE = 4;
constexpr int32_t KEY_POLLDOWN = 8;

enum ControlSlot : int32_t {
  CTL_UP = 0, CTL_DOWN = 1, CTL_LEFT = 2, CTL_RIGHT = 3, CTL_USE = 4, CTL_MENU = 5,
  CTL_CANCEL2 = 6, CTL_UNUSED = 7, CTL_EXTRA = 8,
  CTL_JOYPREV_UP = 10, CTL_JOYPREV_DOWN = 11, CTL_JOYPREV_LEFT = 12, CTL_JOYPREV_RIGHT = 13,
};
constexpr int CONTROL_COUNT = 14;
constexpr int CONTROLKEY_COUNT = 13;

struct MouseState {
  int32_t x = 0, y = 0, buttons = 0, clicks = 0;
};

extern int32_t livekeys[128];        // poll thread, under inputmutex
extern int32_t keysnapshot[129];     // index 0 is the close request (-1); use keystate()
extern int32_t keyheldticks[128];
extern int32_t arrowrepeatphase;
extern int32_t controls[CONTROL_COUNT];
extern int32_t controlkeys[CONTROLKEY_COUNT];
extern int32_t joyinput[15];
extern int32_t joypresent[3];
extern MouseState mouseinput;
extern std::mutex inputmutex;

// Timing.
void setwait(int32_t ms);
void dowait();
// The end of the current tick on the platform clock (tests).
double tickdeadline_seconds();

// Keyboard. Codes outside -1..127 give 0 and are ignored.
int32_t keystate(int32_t code, int32_t delay = 0, int32_t rate = 0);
void snapshotkeys();
void forgetkey(int32_t code);
// The waits end with Escape (1) on the window-close request, which stays in
// the snapshot until the next one.
int32_t waitforkey(int32_t allowmodifiers);
int32_t waitanyinput();
// The clean program exit when the last snapshot holds the window-close
// request: for the screens after a wait where Escape does not end the program.
void quit_if_close_requested();
int32_t confirmkeyhit();
// Waits for ready() to hold, for at most `seconds` on the platform clock,
// without stopping the frame: each tick of `tickms` the keys are snapshotted
// and the page shown last is shown again, and ready() is tried every few
// milliseconds. The window-close request ends the program cleanly, or ends
// the wait where no clean exit is installed. True when ready() held.
bool wait_frames_until(const std::function<bool()>& ready, double seconds, int32_t tickms = 55);

// Mouse and joystick.
int32_t mouseavailable();
int32_t readmousestate(MouseState& m);
void warpmouse(int32_t x, int32_t y);
void setmouserect(int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax);
int32_t readjoystick(int32_t state[], int32_t joystick);

// Controls and lists.
void update_controls();
int32_t listcursor(int32_t& cursor, int32_t& top, int32_t first, int32_t last, int32_t pagesize);
int32_t listcursor_state(std::span<int32_t> state);
int32_t listcursor_enabled(std::span<int32_t> state, std::span<const int32_t> enabled);

// The page viewer (Scroll Lock with 2 or 3).
void pageviewer(int32_t page);

// The poll thread's pass (run every 25 ms by the thread, or by the scripted
// platform's virtual clock), and the thread itself.
void inputpoll_pass();
void inputpoll_start();
void inputpoll_stop();
// Clears the live key table, the snapshot, the held counters and the mouse
// button memory (engine start-up).
void input_clear_tables();
// Back to the state of a fresh run: tables, default controls, joystick
// settings, tick clock, mouse rectangle and hooks (tests).
void input_reset();

// Hooks that start-up installs (engine knows nothing of the game).
struct InputHooks {
  void (*clean_exit)(int code) = nullptr;    // quit request
  void (*screenshot)() = nullptr;            // F12 held
  void (*calibrate_joystick)() = nullptr;    // Ctrl + J
  int32_t (*joystick_configured)() = nullptr;  // gen(60)
  int32_t (*drawpage)() = nullptr;           // the game's drawpage, for the page viewer
  int32_t (*showpage)() = nullptr;
};
extern InputHooks inputhooks;
