// Script timers and the script string colours.
#include "script/timers.h"

#include "engine/util.h"
#include "engine/video.h"
#include "script/interpreter.h"
#include "script/scripthooks.h"
#include "script/scriptstate.h"

namespace {

// The timer's string shows the count as minutes and seconds (75 is " 1: 15").
void show_timer_count(const ScriptTimer& timer) {
  const int32_t index = timer.string - 1;
  if (index < 0 || index >= SCRIPT_STRING_COUNT) return;
  scriptstrings[index].text = formatseconds(timer.count, " %m: %S");
}

bool timer_string_empty(const ScriptTimer& timer) {
  const int32_t index = timer.string - 1;
  return index >= 0 && index < SCRIPT_STRING_COUNT && scriptstrings[index].text.empty();
}

}  // namespace

void count_down_timers(int32_t mode) {
  for (int32_t i = 0; i < SCRIPT_TIMER_COUNT; ++i) {
    ScriptTimer& timer = scripttimers[i];
    if (timer.speed <= 0) continue;
    if (timer.string && timer_string_empty(timer)) show_timer_count(timer);
    timer.ticks += 1;
    // Reaching or passing the speed counts (a speed lowered by a script
    // below the ticks already counted must not stall the timer).
    if (timer.ticks >= timer.speed) {
      timer.count -= 1;
      timer.ticks = 0;
      if (timer.string && timer.count >= 0) show_timer_count(timer);
    }
    if (timer.count < 0) {
      timer.speed = ~timer.speed;
      if (mode != 0) continue;
      if (timer.trigger == -2) {
        if (scripthooks.timer_game_over) scripthooks.timer_game_over();
        return;
      }
      if (timer.trigger >= 0) {
        if (start_script_instance(timer.trigger, nowscript + 1, true, "timer", 0) == START_STARTED)
          set_script_argument(0, i);
      }
    }
  }
}

int32_t count_down_timers_battle() {
  count_down_timers(1);
  for (const ScriptTimer& timer : scripttimers)
    if (timer.speed < 0 && (timer.flags & TIMER_FLAG_ENDS_BATTLE)) return -1;
  return 0;
}

void rearm_expired_timers() {
  for (ScriptTimer& timer : scripttimers) {
    if (timer.speed >= 0) continue;
    timer.speed = ~timer.speed;
    timer.count = 0;
    timer.ticks = timer.speed;
  }
}

void reset_script_string_colours() {
  scripttextcolor = uicolors[13];
  for (ScriptString& str : scriptstrings) str.color = uicolors[13];
}
