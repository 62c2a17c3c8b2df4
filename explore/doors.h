// Doors: the party leaves through the door under the leader, or a door that a
// text box or a script names, to the destination of its first usable link.
#pragma once

#include <cstdint>

// Follows the first link of door `door` whose tag conditions hold; false when none does.
bool lookupdoorlink(int32_t door);

namespace explore {
// Door number + 1; 0 the door under the leader.
void takedoor(int32_t doorplus1);
}  // namespace explore
