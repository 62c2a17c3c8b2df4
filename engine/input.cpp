// Frame timing and input: the tick clock, the key snapshot with auto-repeat,
// the input-poll thread, the mouse and joystick front-ends, the control array,
// list cursors, the waiting routines and the page viewer.
#include "engine/input.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "engine/checked.h"
#include "engine/debuglog.h"
#include "engine/display.h"
#include "engine/fonts.h"
#include "engine/platform.h"
#include "engine/util.h"
#include "engine/video.h"

int32_t livekeys[128];
int32_t keysnapshot[129];
int32_t keyheldticks[128];
int32_t arrowrepeatphase = -1;
int32_t controls[CONTROL_COUNT];
int32_t controlkeys[CONTROLKEY_COUNT];
int32_t joyinput[15];
int32_t joypresent[3];
MouseState mouseinput;
std::mutex inputmutex;
InputHooks inputhooks;

namespace {

constexpr int32_t DEFAULT_REPEAT_DELAY = 8;
constexpr int32_t DEFAULT_REPEAT_RATE = 1;
constexpr int POLL_INTERVAL_MS = 25;

constexpr int32_t DEFAULT_CONTROLKEYS[CONTROLKEY_COUNT] = {
    SC_UP, SC_DOWN, SC_LEFT, SC_RIGHT, SC_SPACE, SC_ENTER, SC_CTRL,
    SC_ESCAPE, SC_ALT, SC_ESCAPE, SC_TAB, SC_J, SC_COMMA};

// Tick timing.
double tickdeadline = 0.0;
bool setwaitcalled = false;

// Mouse: the clamp rectangle, the buttons seen at the last poll or read, and
// the press edges the poll thread gathered since the last read. The last two
// are shared with the poll thread and live under inputmutex.
int32_t mousexmin = 0, mousexmax = PAGE_WIDTH - 1, mouseymin = 0, mouseymax = PAGE_HEIGHT - 1;
int32_t mouselastbuttons = 0;
int32_t mouseclickedges = 0;

// Joystick button machines (0..3).
int32_t joyusestate = 0;
int32_t joymenustate = 0;

bool pageviewer_open = false;

std::thread pollthread;
std::atomic<bool> pollstop{false};

void set_joystick_defaults() {
  std::fill(std::begin(joyinput), std::end(joyinput), 0);
  joyinput[2] = -1;
  joyinput[3] = -1;
  joyinput[9] = 150;
  joyinput[10] = 650;
  joyinput[11] = 150;
  joyinput[12] = 650;
  joyinput[13] = 2;
  joyinput[14] = 3;
}

// Fills the key tables at static start so that a program that never calls
// input_reset still has the default controls.
struct InputDefaults {
  InputDefaults() {
    std::copy(std::begin(DEFAULT_CONTROLKEYS), std::end(DEFAULT_CONTROLKEYS), controlkeys);
    set_joystick_defaults();
  }
} input_defaults;

// The held counters are read by keystate and written by forgetkey outside the
// input mutex while the poll thread may reset them, so every access is atomic.
int32_t held_ticks(int32_t code) {
  return std::atomic_ref<int32_t>(keyheldticks[code]).load(std::memory_order_relaxed);
}

void set_held_ticks(int32_t code, int32_t value) {
  std::atomic_ref<int32_t>(keyheldticks[code]).store(value, std::memory_order_relaxed);
}

bool is_arrow(int32_t code) {
  return code == SC_UP || code == SC_LEFT || code == SC_RIGHT || code == SC_DOWN;
}

bool is_modifier(int32_t code) {
  return code == SC_CTRL || code == SC_ALT || code == SC_LSHIFT || code == SC_RSHIFT;
}

int32_t joystick_configured() {
  return inputhooks.joystick_configured ? inputhooks.joystick_configured() : 0;
}

// A joystick element chosen by a number that comes from the joystick settings.
int32_t joyinput_element(int32_t index) {
  return at_or<int32_t>(std::span<const int32_t>(joyinput), index, "joystick button index", -1);
}

}  // namespace

// Timing ----------------------------------------------------------------------

void setwait(int32_t ms) {
  double now = platform().clock_seconds();
  // Both bounds are tested on the unclamped sum, lower first: for ticks under
  // about 11 ms the upper bound lies below the lower one and wins only when
  // the sum passes it.
  double sum = tickdeadline + ms / 1000.0;
  double deadline = sum;
  if (sum < now + 0.017) deadline = now + 0.017;
  if (sum > now + ms / 667.0) deadline = now + ms / 667.0;
  tickdeadline = deadline;
  setwaitcalled = true;
}

double tickdeadline_seconds() { return tickdeadline; }

void dowait() {
  while (platform().clock_seconds() <= tickdeadline) platform().sleep_ms(5);
  if (!setwaitcalled) debuglogline("dowait called without setwait");
  setwaitcalled = false;
}

// Keyboard --------------------------------------------------------------------

int32_t keystate(int32_t code, int32_t delay, int32_t rate) {
  if (code < -1 || code > 127) return 0;
  int32_t r = keysnapshot[code + 1];
  if (code < 0) return r;
  if (delay <= 0) delay = DEFAULT_REPEAT_DELAY;
  if (rate <= 0) rate = DEFAULT_REPEAT_RATE;
  if (is_arrow(code) && arrowrepeatphase != -1) {
    return (r & 5) | (r > 0 ? arrowrepeatphase : 0);
  }
  int32_t held = held_ticks(code);
  if (held < delay) return r;
  if ((static_cast<int64_t>(held) - delay - 1) % rate == 0) r |= 2;
  if (is_arrow(code)) arrowrepeatphase = r & 2;
  return r;
}

void snapshotkeys() {
  platform().pump_events();
  {
    std::lock_guard<std::mutex> lock(inputmutex);
    for (int code = 0; code < 128; ++code) {
      keysnapshot[code + 1] = livekeys[code];
      if (livekeys[code] & KEY_DOWN) set_held_ticks(code, saturate32(int64_t{held_ticks(code)} + 1));
      livekeys[code] &= KEY_DOWN;
    }
    keysnapshot[0] = platform().take_typed_key() == TYPED_KEY_CLOSE ? 1 : 0;
  }
  arrowrepeatphase = -1;

  if (keystate(SC_CTRL) > 0 && (keystate(SC_GRAVE) & KEY_PRESSEDSINCE)) toggle_fps_display();
  // The viewer waits for a key through snapshotkeys itself; keys still held
  // there must not open it again inside itself.
  if (keystate(SC_SCROLLLOCK) > 0 && !pageviewer_open) {
    forgetkey(SC_SCROLLLOCK);
    if (keystate(SC_2) > 1) {
      forgetkey(SC_2);
      pageviewer(2);
    }
    if (keystate(SC_3) > 1) {
      forgetkey(SC_3);
      pageviewer(3);
    }
  }
}

void forgetkey(int32_t code) {
  if (code < -1 || code > 127) return;
  keysnapshot[code + 1] = 0;
  if (code >= 0) set_held_ticks(code, 1);
}

int32_t waitforkey(int32_t allowmodifiers) {
  snapshotkeys();
  while (true) {
    setwait(100);
    snapshotkeys();
    // The window-close request ends the wait as Escape would; it stays in
    // this snapshot for the caller (quit_if_close_requested).
    if (keystate(-1) != 0) return SC_ESCAPE;
    for (int32_t code = 1; code <= 127; ++code) {
      if (is_modifier(code) && allowmodifiers != -1) continue;
      if (keystate(code) > 1) return code;
    }
    dowait();
  }
}

int32_t waitanyinput() {
  int32_t countdown = 3;
  snapshotkeys();
  while (true) {
    snapshotkeys();
    if (keystate(-1) != 0) return SC_ESCAPE;
    for (int32_t code = 1; code <= 127; ++code) {
      if (keystate(code) > 1) return code;
    }
    if (countdown > 0) {
      --countdown;
    } else {
      int32_t buttons = 0, x = 0, y = 0;
      if (display_readjoybuttons(0, buttons, x, y)) {
        for (int32_t n = 1; n <= 16; ++n) {
          if (buttons & (1 << (n - 1))) return 127 + n;
        }
      }
    }
    platform().sleep_ms(50);
  }
}

void quit_if_close_requested() {
  if (keystate(-1) != 0 && inputhooks.clean_exit) inputhooks.clean_exit(0);
}

bool wait_frames_until(const std::function<bool()>& ready, double seconds, int32_t tickms) {
  // The wait runs inside a tick of its caller's loop, whose setwait it must
  // leave standing for that loop's dowait.
  const bool callerset = setwaitcalled;
  const double giveup = platform().clock_seconds() + seconds;
  bool done = ready();
  while (!done && platform().clock_seconds() < giveup) {
    setwait(tickms);
    snapshotkeys();
    if (keystate(-1) != 0) {
      setwaitcalled = callerset;
      quit_if_close_requested();
      return false;
    }
    presentlastpage();
    while (!done && platform().clock_seconds() <= tickdeadline) {
      done = ready();
      if (!done) platform().sleep_ms(5);
    }
    if (!done) dowait();
  }
  setwaitcalled = callerset;
  return done;
}

int32_t confirmkeyhit() {
  return (keystate(SC_ENTER) > 1 || keystate(SC_SPACE) > 1) ? -1 : 0;
}

// Mouse and joystick ----------------------------------------------------------

int32_t mouseavailable() { return display_mouseabsent() ? 0 : 1; }

int32_t readmousestate(MouseState& m) {
  int32_t x = 0, y = 0, wheel = 0, buttons = 0, clicks = 0;
  {
    // The back-end's remembered reading is shared with the poll thread, so the
    // read and the take of the press edges happen under the one mutex.
    std::lock_guard<std::mutex> lock(inputmutex);
    display_readmouse(x, y, wheel, buttons);
    clicks = (buttons & ~mouselastbuttons) | mouseclickedges;
    mouselastbuttons = buttons;
    mouseclickedges = 0;
  }
  // Upper bound first, lower bound last: a crossed rectangle gives the minimum.
  x = std::max(std::min(x, mousexmax), mousexmin);
  y = std::max(std::min(y, mouseymax), mouseymin);
  m.x = x;
  m.y = y;
  m.buttons = clicks | buttons;
  m.clicks = clicks;
  return clicks;
}

void warpmouse(int32_t x, int32_t y) { display_warpmouse(x, y); }

void setmouserect(int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax) {
  mousexmin = xmin;
  mousexmax = xmax;
  mouseymin = ymin;
  mouseymax = ymax;
  display_mouserect(xmin, xmax, ymin, ymax);
}

int32_t readjoystick(int32_t state[], int32_t joystick) {
  if (joystick < 0 || joystick > 1) return 0;
  return display_readjoystick(state, joystick);
}

// Controls and lists ----------------------------------------------------------

void update_controls() {
  if (keystate(-1) != 0 ||
      (keystate(SC_PAGEUP) > 0 && keystate(SC_PAGEDOWN) > 0 && keystate(SC_ESCAPE) > 1)) {
    if (inputhooks.clean_exit) inputhooks.clean_exit(0);
  }
  if (keystate(SC_ALT) > 0 && keystate(SC_ENTER) > 0) display_togglewindowed();
  for (int slot = CTL_UP; slot <= CTL_UNUSED; ++slot) controls[slot] = 0;
  if (keystate(SC_F12) > 0 && inputhooks.screenshot) inputhooks.screenshot();
  if (keystate(SC_PAUSE) > 0) return;

  for (int slot = CTL_UP; slot <= CTL_RIGHT; ++slot) controls[slot] = keystate(controlkeys[slot]);
  controls[CTL_USE] = keystate(controlkeys[4]) | keystate(controlkeys[5]) | keystate(controlkeys[6]);
  controls[CTL_MENU] = keystate(controlkeys[7]) | keystate(controlkeys[8]);
  controls[CTL_CANCEL2] = keystate(controlkeys[9]) | keystate(controlkeys[10]);
  if (joystick_configured() == 0 && keystate(SC_CTRL) > 0 && keystate(controlkeys[11]) > 1) {
    if (inputhooks.calibrate_joystick) inputhooks.calibrate_joystick();
    for (int32_t j = 0; j <= 1; ++j) joypresent[j] = readjoystick(joyinput, j);
  }
  controls[CTL_EXTRA] = keystate(controlkeys[12]);

  int32_t joystick = -1;
  for (int32_t j = 0; j <= 1 && joystick < 0; ++j) {
    if (joypresent[j]) joystick = j;
  }
  if (joystick < 0) return;
  joypresent[joystick] = readjoystick(joyinput, joystick);
  // A joystick that no longer reads is dropped; its old state is not used.
  if (!joypresent[joystick] || joystick_configured() == 0) return;

  int32_t x = joyinput[0], y = joyinput[1];
  auto first_direction = [](int32_t p) { return p == 3 ? 2 : p == 2 ? 1 : p == 1 ? 2 : 3; };
  auto other_direction = [](int32_t p) { return (p == 3 || p == 2) ? 1 : p == 1 ? 2 : 3; };
  if (y < joyinput[9]) controls[CTL_UP] = first_direction(controls[CTL_JOYPREV_UP]);
  if (y > joyinput[10]) controls[CTL_DOWN] = other_direction(controls[CTL_JOYPREV_DOWN]);
  if (x < joyinput[11]) controls[CTL_LEFT] = other_direction(controls[CTL_JOYPREV_LEFT]);
  if (x > joyinput[12]) controls[CTL_RIGHT] = other_direction(controls[CTL_JOYPREV_RIGHT]);

  int32_t usebutton = joyinput_element(joyinput[13]);
  switch (joyusestate) {
    case 0: if (usebutton == 0) joyusestate = 2; break;
    case 1: if (usebutton != 0) joyusestate = 2; break;
    case 2: controls[CTL_USE] = 2; joyusestate = 3; break;
    default: controls[CTL_USE] = 1; joyusestate = 0; break;
  }
  int32_t menubutton = joyinput_element(joyinput[14]);
  switch (joymenustate) {
    case 0: if (menubutton == 0) joymenustate = 1; break;
    case 1:
      controls[CTL_CANCEL2] = 2;
      if (menubutton != 0) joymenustate = 2;
      break;
    case 2: controls[CTL_MENU] = 2; joymenustate = 3; break;
    default: controls[CTL_MENU] = 1; joymenustate = 0; break;
  }

  for (int slot = CTL_UP; slot <= CTL_RIGHT; ++slot) controls[CTL_JOYPREV_UP + slot] = controls[slot];
}

namespace {

// The list keys of this tick applied to a cursor; step_to moves one entry up
// (-1) or down (+1) with wrapping, jump_to lands on an entry near a target.
template <class StepFn, class JumpFn>
int32_t move_list_cursor(int32_t& cursor, int32_t& top, int32_t first, int32_t last, int32_t pagesize,
                         StepFn step_to, JumpFn jump_to) {
  int32_t oldcursor = cursor, oldtop = top;
  if (keystate(SC_UP) > 1) cursor = step_to(cursor, -1);
  if (keystate(SC_DOWN) > 1) cursor = step_to(cursor, 1);
  if (keystate(SC_PAGEUP) > 1) cursor = jump_to(larger_of(saturate32(int64_t{cursor} - pagesize), first), -1);
  if (keystate(SC_PAGEDOWN) > 1) cursor = jump_to(smaller_of(saturate32(int64_t{cursor} + pagesize), last), 1);
  if (keystate(SC_HOME) > 1) cursor = jump_to(first, 1);
  if (keystate(SC_END) > 1) cursor = jump_to(last, -1);
  top = keep_in_range(top, saturate32(int64_t{cursor} - pagesize), cursor);
  return (cursor != oldcursor || top != oldtop) ? 1 : 0;
}

bool list_state_ok(std::span<int32_t> state, const char* where) {
  if (state.size() >= 6) return true;
  debuglogline(std::string(where) + ": list state has " + std::to_string(state.size()) +
               " elements, needs 6");
  return false;
}

}  // namespace

int32_t listcursor(int32_t& cursor, int32_t& top, int32_t first, int32_t last, int32_t pagesize) {
  return move_list_cursor(
      cursor, top, first, last, pagesize,
      [&](int32_t c, int32_t step) { return wrap_step(c, first, last, step); },
      [](int32_t target, int32_t) { return target; });
}

int32_t listcursor_state(std::span<int32_t> state) {
  if (!list_state_ok(state, "listcursor_state")) return 0;
  return listcursor(state[1], state[2], state[3], state[4], state[5]);
}

int32_t listcursor_enabled(std::span<int32_t> state, std::span<const int32_t> enabled) {
  if (!list_state_ok(state, "listcursor_enabled")) return 0;
  int32_t first = state[3], last = state[4];
  auto usable = [&](int32_t i) { return index_ok(enabled, i) && enabled[static_cast<size_t>(i)] != 0; };
  int64_t span = int64_t{last} - first + 1;
  // One step with wrapping, then on past disabled entries; a list with no
  // enabled entry leaves the cursor where it was.
  auto step_to = [&](int32_t c, int32_t step) {
    int32_t n = c;
    for (int64_t tries = 0; tries < span; ++tries) {
      n = wrap_step(n, first, last, step);
      if (usable(n)) return n;
    }
    return c;
  };
  // The enabled entry nearest the target in the given direction, else the
  // nearest one the other way.
  auto jump_to = [&](int32_t target, int32_t direction) {
    for (int32_t dir : {direction, -direction}) {
      for (int64_t i = target; i >= first && i <= last; i += dir) {
        if (usable(static_cast<int32_t>(i))) return static_cast<int32_t>(i);
      }
    }
    return state[1];
  };
  return move_list_cursor(state[1], state[2], first, last, state[5], step_to, jump_to);
}

// The page viewer ---------------------------------------------------------------

void pageviewer(int32_t page) {
  VideoPage* viewed = page_at(page);
  if (!viewed) return;
  struct OpenFlag {
    OpenFlag() { pageviewer_open = true; }
    ~OpenFlag() { pageviewer_open = false; }
  } open;
  int32_t showpage = inputhooks.showpage ? inputhooks.showpage() : 0;
  int32_t drawpage = inputhooks.drawpage ? inputhooks.drawpage() : -1;
  pagecopyrows(page, showpage, 0, 0, PAGE_HEIGHT - 1);
  std::string caption = "Screen Page: " + (page == drawpage ? std::string("drawing page") : plainnumtext(page));
  printedged(caption, 0, 0, uicolors[13], showpage);
  printedged("B:blank, W:whiteout, N:Nukepicstuf", 0, 190, uicolors[13], showpage);
  presentpage(showpage);
  int32_t key = waitforkey(0);
  quit_if_close_requested();
  if (key == SC_B) {
    pagefillrows(page, -1, 0, PAGE_HEIGHT - 1);
  } else if (key == SC_W) {
    pagefillrows(page, 15, 0, PAGE_HEIGHT - 1);
  } else if (key == SC_N) {
    int32_t colour = 1;
    for (int x = 2; x < PAGE_WIDTH; ++x) {
      for (int y = 0; y < PAGE_HEIGHT; ++y) viewed->pixels[static_cast<size_t>(y * PAGE_WIDTH + x)] = static_cast<uint8_t>(colour);
      colour = (colour + 1) % 255;
    }
  }
  forgetkey(key);
}

// The poll thread ---------------------------------------------------------------

void inputpoll_pass() {
  std::lock_guard<std::mutex> lock(inputmutex);
  display_readkeys(livekeys);
  for (int code = 0; code < 128; ++code) {
    if (livekeys[code] & KEY_POLLDOWN) {
      livekeys[code] &= KEY_DOWN | KEY_NEWPRESS | KEY_PRESSEDSINCE;
      if (held_ticks(code) == 0) livekeys[code] |= KEY_NEWPRESS | KEY_PRESSEDSINCE;
      livekeys[code] |= KEY_DOWN;
    } else {
      livekeys[code] &= KEY_NEWPRESS | KEY_PRESSEDSINCE;
      set_held_ticks(code, 0);
    }
  }
  int32_t x = 0, y = 0, wheel = 0, buttons = 0;
  display_readmouse(x, y, wheel, buttons);
  mouseclickedges |= buttons & ~mouselastbuttons;
  mouselastbuttons = buttons;
}

void inputpoll_start() {
  if (pollthread.joinable() || !platform().wants_poll_thread()) return;
  pollstop = false;
  pollthread = std::thread([] {
    // A plain sleep: the platform's sleep pumps window events, which only
    // the main thread may do.
    while (!pollstop) {
      inputpoll_pass();
      std::this_thread::sleep_for(std::chrono::milliseconds(POLL_INTERVAL_MS));
    }
  });
}

void inputpoll_stop() {
  pollstop = true;
  if (pollthread.joinable()) pollthread.join();
}

void input_clear_tables() {
  std::lock_guard<std::mutex> lock(inputmutex);
  std::fill(std::begin(livekeys), std::end(livekeys), 0);
  std::fill(std::begin(keysnapshot), std::end(keysnapshot), 0);
  for (int32_t code = 0; code < 128; ++code) set_held_ticks(code, 0);
  mouselastbuttons = 0;
  mouseclickedges = 0;
}

void input_reset() {
  inputpoll_stop();
  input_clear_tables();
  arrowrepeatphase = -1;
  std::fill(std::begin(controls), std::end(controls), 0);
  std::copy(std::begin(DEFAULT_CONTROLKEYS), std::end(DEFAULT_CONTROLKEYS), controlkeys);
  set_joystick_defaults();
  std::fill(std::begin(joypresent), std::end(joypresent), 0);
  mouseinput = MouseState{};
  joyusestate = 0;
  joymenustate = 0;
  tickdeadline = 0.0;
  setwaitcalled = false;
  mousexmin = 0;
  mousexmax = PAGE_WIDTH - 1;
  mouseymin = 0;
  mouseymax = PAGE_HEIGHT - 1;
  inputhooks = InputHooks{};
}
