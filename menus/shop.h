// The shop menus and the inn that text boxes, NPCs and scripts open.
#pragma once

#include <cstdint>

#include "state/party.h"

// The shop screen of shop `shop` (0-based).
void shop_screen(int32_t shop, int32_t& fade, PartyStats& st);
// The inn's price box; -1 when the party paid.
int32_t inn_payment_screen(int32_t& choice, int32_t& price, int32_t& fade, PartyStats& st, int32_t holdingpage);
