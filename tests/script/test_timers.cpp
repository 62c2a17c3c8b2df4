// Script timers: counting down on the map and in battle, what a timer does
// when it runs out, re-arming after a random battle, and the timer strings.
#include "script_fixture.h"

namespace {

class TimerTest : public ScriptTest {};

int32_t gameovers = 0;
void count_game_over() { ++gameovers; }

// Map ticks until the script the timer starts has run.
TEST_F(TimerTest, TimerRunsOutAndStartsItsScript) {
  write("script 5 locals 1 args 1 (do (:= &g0 (+ l0 100))) end");
  scripttimers[3] = ScriptTimer{2, 3, 0, 5, 0, 1};
  int32_t tick = 0;
  while (global[0] == 0 && tick < 20) {
    ++tick;
    count_down_timers(0);
    script_scheduler();
  }
  EXPECT_EQ(tick, 9);
  EXPECT_EQ(global[0], 103) << "argument 0 is the timer's index";
  EXPECT_EQ(scripttimers[3].speed, ~3) << "a run-out timer stops";
  EXPECT_EQ(scriptstrings[0].text, " 0: 00");
}

TEST_F(TimerTest, GameOverTriggerStopsTheTick) {
  scripthooks.timer_game_over = count_game_over;
  gameovers = 0;
  scripttimers[0] = ScriptTimer{0, 1, 0, -2, 0, 0};
  scripttimers[1] = ScriptTimer{5, 1, 0, -1, 0, 0};
  count_down_timers(0);
  EXPECT_EQ(gameovers, 1);
  EXPECT_EQ(scripttimers[1].count, 5) << "timers after it are not counted";
  count_down_timers(0);
  EXPECT_EQ(gameovers, 1);
  EXPECT_EQ(scripttimers[1].count, 4);
}

TEST_F(TimerTest, BattleEndsAndTheTriggerWaitsForTheMap) {
  write("script 6 (do (+= &g0 1)) end");
  scripttimers[2] = ScriptTimer{0, 2, 0, 6, TIMER_FLAG_ENDS_BATTLE, 0};
  EXPECT_EQ(count_down_timers_battle(), 0);
  EXPECT_EQ(count_down_timers_battle(), -1);
  EXPECT_EQ(nowscript, -1) << "nothing starts in battle";
  // A battle that was not random leaves it run out.
  count_down_timers(0);
  EXPECT_EQ(nowscript, -1);
  // After a random battle it runs out again at the next map tick.
  rearm_expired_timers();
  EXPECT_EQ(scripttimers[2].speed, 2);
  count_down_timers(0);
  script_scheduler();
  EXPECT_EQ(global[0], 1);
}

TEST_F(TimerTest, ClearedStringGetsTheCountBack) {
  scripttimers[0] = ScriptTimer{75, 10, 0, -1, 0, 4};
  count_down_timers(0);
  EXPECT_EQ(scriptstrings[3].text, " 1: 15");
  scriptstrings[3].text.clear();
  count_down_timers(0);
  EXPECT_EQ(scriptstrings[3].text, " 1: 15");
  // A timer whose speed fell below its ticks still counts.
  scripttimers[0].ticks = 50;
  count_down_timers(0);
  EXPECT_EQ(scripttimers[0].count, 74);
  EXPECT_EQ(scriptstrings[3].text, " 1: 14");
}

}  // namespace
