// Script timers (16 count-down timers ticked on the map and in battle) and the
// colours of the script strings.
#pragma once

#include <cstdint>

// One tick of every timer: mode 0 on the map, 1 in battle.
void count_down_timers(int32_t mode);
// One battle tick; -1 when a timer that ran out ends the battle (flag bit 0).
int32_t count_down_timers_battle();
// After a random battle: run-out timers run out again at the next map tick.
void rearm_expired_timers();
// Script strings take UI colour 13 (a game starts or is loaded).
void reset_script_string_colours();
