// The play-time clock: days, hours, minutes and seconds of play kept in
// gen(51..54) and saved with the game, advanced once per tick by every loop
// that paces itself with the frame timer.
#pragma once

#include <cstdint>
#include <string>

constexpr int32_t PLAY_DAYS_MAX = 32767;

// Advances the play time by at most one second.
void tickclock();
// "1 day 2 hours 5 minutes " with the game's captions; parts of 0 are left out.
std::string playtimewords(int32_t days, int32_t hours, int32_t minutes);
// The clock's last whole second, 0 at program start (tests).
double playclock_last();
void set_playclock_last(double seconds);
