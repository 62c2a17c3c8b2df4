/*
 * Checks selling in shops at two levels: the prices, refusals and info lines worked out for an
 * inventory, and whole sales made with scripted keys on the sell screen. Shops are described in
 * short text lines handed to use_shops, and inventory slots are filled directly. A stock entry can
 * set an item's price, goods given back, a tag and a stock rule, and the tests read the results
 * from the party's money, the inventory and the shop's stock. Item ids in those lines count from
 * 0, but count_inventory_item takes the id plus one.
 */
#include <gtest/gtest.h>

#include <vector>

#include "menus/sell.h"
#include "tests/menus/shopfixture.h"

namespace {

class Selling : public ShopTest {
 protected:
  // One stack of item id in each of the slots given.
  static void fill_slots(int32_t item, int32_t count, std::initializer_list<int32_t> slots) {
    // Writing the slots directly lets one item fill several slots as separate stacks, which the
    // cursor test needs to tell the slots apart. The caption has to be refreshed by hand after
    // such a write.
    for (int32_t s : slots) {
      inventory[static_cast<size_t>(s)].used = -1;
      inventory[static_cast<size_t>(s)].item = item;
      inventory[static_cast<size_t>(s)].count = count;
      refresh_inventory_caption(s);
    }
  }
};

TEST_F(Selling, PricesRefusalsAndInfoLines) {
  struct Case {
    const char* what;
    std::string shop;
    int32_t item;           // in slot 0, -1 none
    int32_t price;
    bool refused;
    std::string info;       // with $ for the money caption
  };
  // An entry sets a price only when it is for an item; a hero entry with id 0 leaves the default
  // of 10. A sell condition counts for an entry of either kind. When entries for the same item
  // disagree, the last one wins.
  const Case cases[] = {
      {"an item the shop does not stock sells for half its value, rounded down", "", 1, 3, false, "Worth 3 $"},
      {"an item entry names its own price", "stuff 0 0 id=0 sellprice=4\n", 0, 4, false, "Worth 4 $"},
      {"a later entry for the same item overrides", "stuff 0 0 id=0 sellprice=4\nstuff 0 1 id=0 sellprice=6\n", 0, 6,
       false, "Worth 6 $"},
      {"a hero entry with the item's id sets no price", "stuff 0 0 kind=1 id=0 sellprice=9\n", 0, 10, false,
       "Worth 10 $"},
      {"a price of 0 is worth nothing", "stuff 0 0 id=0 sellprice=0\n", 0, 0, false, "Worth Nothing"},
      {"an item given back alone", "stuff 0 0 id=0 back=1:1\n", 0, 0, false, "Trade for Herb"},
      {"a price and one item given back", "stuff 0 0 id=0 sellprice=5 back=1:1\n", 0, 5, false,
       "Worth 5 $ and a Herb"},
      {"a price and three given back", "stuff 0 0 id=0 sellprice=5 back=1:3\n", 0, 5, false, "Worth 5 $ and 3 Herb"},
      {"sell rule 3 refuses the item", "stuff 0 0 id=2 rule=3 sellprice=8\n", 2, 8, true, "CANNOT SELL"},
      {"an item that can never be sold", "", 3, 50, true, "CANNOT SELL"},
      {"a sell condition on a tag that is off", "stuff 0 0 id=0 sellif=20 sellprice=4\n", 0, 4, true, "CANNOT SELL"},
      {"a sell condition on a tag that must be off", "stuff 0 0 id=0 sellif=-20 sellprice=4\n", 0, 4, false,
       "Worth 4 $"},
      {"the sell condition of an entry of any kind", "stuff 0 0 kind=1 id=0 sellif=20\n", 0, 10, true,
       "CANNOT SELL"},
      {"an empty slot says nothing", "", -1, 0, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    use_shops(c.shop.empty() ? "shop 0 bits=2\n" : c.shop);
    if (c.item >= 0) fill_slots(c.item, 1, {0});
    const ShopRecord record = shop_record(0);
    ShopStuff stuff;
    load_shop_stuff(stuff, 0);
    SellPrices prices;
    shop_sell_prices(prices, record, stuff);
    // The price is worked out even for a refused item, so the refusal has to be looked up
    // separately.
    EXPECT_EQ(prices.price[0], c.price);
    EXPECT_EQ(prices.refused[0], c.refused);
    const SellCaptions captions = read_sell_captions();
    std::string info = c.info;
    if (const size_t at = info.find('$'); at != std::string::npos) info.replace(at, 1, captions.money);
    EXPECT_EQ(sell_info_line(0, prices, record, stuff, captions), info);
  }
}

// The grid has three columns. Left and right wrap within a row, as LE reaches slot 2 and RRRE
// returns to 0, while up and down stop at the edges. DRRUE goes 3, 4, 5 and up to 2.
TEST_F(Selling, TheCursorWalksTheGrid) {
  struct Case {
    std::string keys;
    int32_t sold;  // the slot sold from
  };
  // Six usable slots: the grid's two rows.
  const Case cases[] = {{"E", 0}, {"LE", 2}, {"LRE", 0}, {"RE", 1}, {"RRRE", 0}, {"DE", 3},
                        {"UE", 0}, {"DDE", 3}, {"DLE", 5}, {"DRRUE", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    use_shops("shop 0 bits=2\ngen 85 5\n");
    // Slot 6 lies outside the six usable slots and must keep its item in each case.
    fill_slots(1, 1, {0, 1, 2, 3, 4, 5, 6});
    tap_keys(c.keys);
    shop_sell_screen(0, shop_record(0));
    for (int32_t s = 0; s <= 6; ++s) EXPECT_EQ(inventory[static_cast<size_t>(s)].used == 0, s == c.sold) << s;
    // The party starts with 100, and item 1 sells for 3.
    EXPECT_EQ(partymoney, 103);
  }
}

TEST_F(Selling, SalesChangeMoneyTagsItemsAndStock) {
  use_shops(
      "stuff 0 0 id=0 stock=3 sellprice=4 selltag=15 back=1:2 rule=1\n"
      "stuff 0 1 id=1 stock=0 rule=2\n"
      "stuff 0 2 id=2 rule=3\n",
      1999999990);
  fill_slots(0, 2, {0});
  fill_slots(1, 1, {1});
  fill_slots(2, 1, {2});
  // Both potions, then the herb, then the refused sword.
  tap_keys("EERERE");
  shop_sell_screen(0, shop_record(0));
  // Two potions at 4 add 8. The herb adds nothing, because its entry names no sell price and that
  // counts as 0.
  EXPECT_EQ(partymoney, 1999999998);
  EXPECT_EQ(inventory[0].used, 0) << "the last of a stack leaves its slot empty";
  EXPECT_EQ(count_inventory_item(3), 1) << "a refused item stays";
  EXPECT_EQ(count_inventory_item(2), 4) << "two herbs given back per potion, one sold";
  EXPECT_NE(tag_is_on(15), 0);
  EXPECT_EQ(stock_of(0, 0), -1) << "sell rule 1 makes the stock unlimited";
  // Stock is kept as the number left plus one, so 2 means one for sale and the 1 after buying it
  // means sold out; -1 is unlimited.
  EXPECT_EQ(stock_of(0, 1), 2) << "sell rule 2 brings a sold-out entry back with one";

  // The herb sold back can be bought again.
  tap_keys("DE");
  shop_buy_screen(0, SHOP_MODE_BUY, shop_record(0), stats);
  EXPECT_EQ(stock_of(0, 1), 1);

  // Money never passes its cap.
  fill_slots(0, 5, {0});
  // One more potion would bring 1999999999 + 4, which is past the cap.
  partymoney = 1999999999;
  tap_keys("E");
  shop_sell_screen(0, shop_record(0));
  EXPECT_EQ(partymoney, 2000000000);
}

}  // namespace
