#include <gtest/gtest.h>

#include "gamedata/gen.h"
#include "state/playtime.h"
#include "tests/harness/scripted_platform.h"

namespace {

class PlayTime : public ::testing::Test {
 protected:
  void SetUp() override {
    sp.install(false);
    set_playclock_last(0);
    settime(0, 0, 0, 0);
  }
  static void settime(int32_t d, int32_t h, int32_t m, int32_t s) {
    gen[GEN_PLAY_DAYS] = d;
    gen[GEN_PLAY_HOURS] = h;
    gen[GEN_PLAY_MINUTES] = m;
    gen[GEN_PLAY_SECONDS] = s;
  }
  static void expecttime(int32_t d, int32_t h, int32_t m, int32_t s) {
    EXPECT_EQ(gen[GEN_PLAY_DAYS], d);
    EXPECT_EQ(gen[GEN_PLAY_HOURS], h);
    EXPECT_EQ(gen[GEN_PLAY_MINUTES], m);
    EXPECT_EQ(gen[GEN_PLAY_SECONDS], s);
  }
  ScriptedPlatform sp;
};

TEST_F(PlayTime, AtMostOneSecondPerCallAndOnlyOnWholeSeconds) {
  sp.advance_ms(900);
  tickclock();
  expecttime(0, 0, 0, 0);
  sp.advance_ms(150);  // 1.05 s
  tickclock();
  tickclock();  // the same second: nothing more
  expecttime(0, 0, 0, 1);
  // A long blocking wait counts as one second only.
  sp.advance_ms(10000);
  tickclock();
  expecttime(0, 0, 0, 2);
  EXPECT_EQ(playclock_last(), 11.0);
}

TEST_F(PlayTime, CarriesIntoMinutesHoursAndDays) {
  settime(0, 23, 59, 59);
  sp.advance_ms(1000);
  tickclock();
  expecttime(1, 0, 0, 0);
}

TEST_F(PlayTime, AcrossMidnightTheClockKeepsRunning) {
  // The seconds clock fell back by a day: that counts as a new second.
  set_playclock_last(86399);
  sp.advance_ms(2000);
  tickclock();
  expecttime(0, 0, 0, 1);
  EXPECT_EQ(playclock_last(), 2.0);
  // A clock that went back by less than an hour waits for it to catch up.
  set_playclock_last(1000);
  tickclock();
  expecttime(0, 0, 0, 1);
}

TEST_F(PlayTime, DayCountStopsAtTheCapWhileHoursWrap) {
  settime(PLAY_DAYS_MAX, 23, 59, 59);
  sp.advance_ms(1000);
  tickclock();
  expecttime(PLAY_DAYS_MAX, 0, 0, 0);
}

TEST(PlayTimeWords, PartsAndCaptions) {
  struct Case {
    int32_t d, h, m;
    const char* text;
  };
  const Case cases[] = {
      {1, 0, 1, "1 day 1 minute "},
      {2, 1, 0, "2 days 1 hour "},
      {0, 5, 30, "5 hours 30 minutes "},
      {0, 0, 0, ""},
      {-3, -1, 1, "1 minute "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(playtimewords(c.d, c.h, c.m), c.text);
  }
}

}  // namespace
