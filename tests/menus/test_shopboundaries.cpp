// Shops and the inn at their boundaries: money exactly the price, trade-ins
// held exactly as many as asked, and the inn restoring MP and level-MP
// charges with hit points, bringing values above their maxima down to them.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "tests/menus/shopfixture.h"

namespace {

class ShopBoundaries : public ShopTest {};

TEST_F(ShopBoundaries, BuyingWithExactlyTheMoneyAndTheTradeIns) {
  struct Case {
    const char* what;
    int32_t money, herbs;
    bool bought;
  };
  // A Sword for 30 Gold and two Herbs.
  const std::string shop = "stuff 0 0 id=2 stock=-1 price=30 trade=1:2\n";
  const Case cases[] = {
      {"exactly the price and the herbs", 30, 2, true},
      {"one Gold short", 29, 2, false},
      {"one Herb short", 30, 1, false},
      {"more of both", 31, 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    use_shops(shop, c.money);
    add_inventory_items(2, c.herbs);
    tap_keys("E");
    shop_buy_screen(0, SHOP_MODE_BUY, shop_record(0), stats);
    EXPECT_EQ(count_inventory_item(3), c.bought ? 1 : 0);
    EXPECT_EQ(partymoney, c.bought ? c.money - 30 : c.money);
    EXPECT_EQ(count_inventory_item(2), c.bought ? c.herbs - 2 : c.herbs);
  }
}

TEST_F(ShopBoundaries, TheInnTakesExactlyItsPrice) {
  struct Case {
    int32_t money;
    bool paid;
  };
  for (const Case& c : {Case{30, true}, Case{29, false}}) {
    SCOPED_TRACE(c.money);
    use_shops("shop 0 bits=8 innprice=30\n", c.money);
    stats[0][STAT_MAX][STAT_HP] = 40;
    stats[0][STAT_CUR][STAT_HP] = 5;
    tap_keys("UE");
    int32_t fade = 0;
    shop_screen(0, fade, stats);
    EXPECT_EQ(partymoney, c.paid ? 0 : c.money);
    EXPECT_EQ(stats[0][STAT_CUR][STAT_HP], c.paid ? 40 : 5);
  }
}

TEST_F(ShopBoundaries, TheInnRestoresMpAndLevelChargesWithHp) {
  struct Case {
    const char* what;
    int32_t hp, mp;
  };
  const Case cases[] = {
      {"below the maxima", 5, 1},
      {"above the maxima", 55, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    use_shops("shop 0 bits=8 innprice=30\n", 100);
    stats[0][STAT_CUR][STAT_LEVEL] = 4;
    stats[0][STAT_MAX][STAT_HP] = 40;
    stats[0][STAT_CUR][STAT_HP] = c.hp;
    stats[0][STAT_MAX][STAT_MP] = 9;
    stats[0][STAT_CUR][STAT_MP] = c.mp;
    lmp[0].fill(0);
    lmp[0][5] = 4;  // a charge this level does not have
    tap_keys("UE");
    int32_t fade = 0;
    shop_screen(0, fade, stats);
    EXPECT_EQ(partymoney, 70);
    EXPECT_EQ(stats[0][STAT_CUR][STAT_HP], 40);
    EXPECT_EQ(stats[0][STAT_CUR][STAT_MP], 9);
    // Level 4 deals five charges: 0; 0, 1; 0, 1.
    EXPECT_EQ(lmp[0], (std::array<int32_t, LMP_LEVELS>{3, 2, 0, 0, 0, 0, 0, 0}));
  }
}

}  // namespace
