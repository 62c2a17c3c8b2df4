// The Sell screen of a shop: the inventory as a grid, what the shop pays for
// the item under the cursor, and the sale of one item of a stack at a time.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "gamedata/items.h"
#include "menus/buy.h"
#include "menus/shop.h"

// What the shop pays for each inventory slot, and whether it refuses it.
struct SellPrices {
  std::array<int32_t, INVENTORY_SLOTS> price{};
  std::array<bool, INVENTORY_SLOTS> refused{};
};
// Prices half the item's value unless an item entry of the shop names its own;
// refusals from the item's use rule, a sell condition or sell rule 3. Refusals
// already set stay set.
void shop_sell_prices(SellPrices& prices, const ShopRecord& record, const ShopStuff& stuff);

struct SellCaptions {
  std::string money, cannotsell, worth, tradefor, anda, andmany, worthnothing;
};
SellCaptions read_sell_captions();
// The line under the grid for an inventory slot.
std::string sell_info_line(int32_t slot, const SellPrices& prices, const ShopRecord& record, const ShopStuff& stuff,
                           const SellCaptions& captions);

// The Sell screen until the player leaves.
void shop_sell_screen(int32_t shop, const ShopRecord& record);
