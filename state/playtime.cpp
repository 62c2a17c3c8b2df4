#include "state/playtime.h"

#include <algorithm>
#include <cmath>

#include "engine/platform.h"
#include "engine/util.h"
#include "gamedata/captions.h"
#include "gamedata/gen.h"

namespace {

double lastsecond = 0.0;

// n, a blank, the singular or plural caption and a blank; nothing for n <= 0.
std::string timepart(int32_t n, int32_t singularcaption, const char* singular, int32_t pluralcaption,
                     const char* plural) {
  if (n < 1) return {};
  const std::string word =
      n == 1 ? caption_text(singularcaption, singular, 10) : caption_text(pluralcaption, plural, 10);
  return std::to_string(n) + " " + word + " ";
}

}  // namespace

void tickclock() {
  const double now = platform_installed() ? platform().clock_seconds() : 0.0;
  // A clock that fell back by more than an hour (midnight) counts as a new second.
  if (!(now >= lastsecond + 1.0 || lastsecond - now > 3600.0)) return;
  lastsecond = std::floor(now);
  int32_t& seconds = gen[GEN_PLAY_SECONDS];
  int32_t& minutes = gen[GEN_PLAY_MINUTES];
  int32_t& hours = gen[GEN_PLAY_HOURS];
  int32_t& days = gen[GEN_PLAY_DAYS];
  seconds += 1;
  if (seconds >= 60) {
    seconds -= 60;
    minutes += 1;
  }
  // Words from a saved game may hold anything; the loops below only ever
  // bring them down.
  if (minutes >= 60) {
    hours = static_cast<int32_t>(std::min<int64_t>(int64_t{hours} + minutes / 60, INT32_MAX));
    minutes %= 60;
  }
  if (hours >= 24) {
    const int64_t newdays = hours / 24;
    hours %= 24;
    if (days < PLAY_DAYS_MAX) days = static_cast<int32_t>(std::min<int64_t>(days + newdays, PLAY_DAYS_MAX));
  }
}

std::string playtimewords(int32_t days, int32_t hours, int32_t minutes) {
  return timepart(days, 154, "day", 155, "days") + timepart(hours, 156, "hour", 157, "hours") +
         timepart(minutes, 158, "minute", 159, "minutes");
}

double playclock_last() { return lastsecond; }
void set_playclock_last(double seconds) { lastsecond = seconds; }
