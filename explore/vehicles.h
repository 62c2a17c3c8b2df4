// Riding a vehicle: boarding, the ride's ticks and leaving it.
#pragma once

#include <cstdint>

#include "state/vehicle.h"

namespace explore {
// One tick of the ride on the given tile (the leader's, or the one ahead);
// 0 nothing, below 0 run script -result ("vehicle"), 1 the main menu, 2 or
// more text box result - 1.
int32_t vehiclestep(int32_t tilex, int32_t tiley, int32_t offmap);
// Ends the ride at once (a map change).
void leavevehicle(int32_t direction);
}  // namespace explore
