#include "menus/shop.h"

// The shop menus are not part of the player yet.
void shop_screen(int32_t, int32_t&, PartyStats&) {}
int32_t inn_payment_screen(int32_t&, int32_t&, int32_t&, PartyStats&, int32_t) { return 0; }
