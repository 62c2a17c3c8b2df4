/*
 * Defines the one ride state its includers share.
 */
#include "state/vehicle.h"

// Zeroed at start, so VEH_RIDING reads as not riding.
VehicleState veh{};
