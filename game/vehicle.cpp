/*
 * Defines the one shared vehicle state, which starts zeroed.
 */
#include "game/vehicle.h"

VehicleState veh{};
