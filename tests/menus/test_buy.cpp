/*
 * Runs the shop screens on scripted keys and checks what they leave in the money, inventory,
 * party, tags and stock, and tests the helpers that load stock entries and break text into two
 * lines. A test describes its shops as text for use_shops, queues keys with tap_keys and only then
 * calls a screen, since that call returns only when the screen has closed. Stock is read back as
 * stored elements: 0 is never set, -1 is unlimited, and any other value is one more than the
 * number left, so 1 means sold out.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gamedata/lumps.h"
#include "menus/sell.h"
#include "state/savegame.h"
#include "tests/harness/logcheck.h"
#include "tests/menus/shopfixture.h"

namespace {

class Buying : public ShopTest {};

TEST_F(Buying, PriceLines) {
  struct Case {
    const char* what;
    std::string entry;
    std::string first, second;
  };
  // The further trade-ins are given as raw words, the item plus one and then the count less one:
  // word31=2 word32=0 is one Herb, item 1. In the last case the 34 characters up to "Herb" are
  // followed by a blank at 35, the last one within 38, so the line breaks there and the blank is
  // dropped.
  const Case cases[] = {
      {"a price alone", "price=25", "25 Gold", ""},
      {"no price and nothing to trade", "price=0", "", ""},
      {"one trade-in of one", "trade=1:1", "Trade for Herb", ""},
      {"one trade-in of three", "trade=1:3", "Trade for 3 Herb", ""},
      {"a price and a trade-in", "price=100 trade=0:1", "100 Gold and a Potion", ""},
      {"a price and two trade-ins", "price=5 trade=0:2 word31=2 word32=0", "5 Gold and 2 Potion and a Herb", ""},
      {"a long line breaks at its last blank from 38 down to 20", "price=12345 trade=0:2 word31=2 word32=1 word33=3",
       "12345 Gold and 2 Potion and 2 Herb", "and a Sword"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    use_shops("stuff 0 0 name=Thing " + c.entry + "\n");
    ShopStuff stuff;
    load_shop_stuff(stuff, 0);
    const PriceLines lines = shop_price_lines(stuff, 0, "Gold", "Trade for ");
    EXPECT_EQ(lines.first, c.first);
    EXPECT_EQ(lines.second, c.second);
  }
}

TEST_F(Buying, LongLinesAndItemInfoBreak) {
  // Without a blank between 20 and 38 the break falls at 19 all the same.
  use_shops("stuff 0 0 trade=0:1\nitem 0 name=ABCDEFGH\n");
  ShopStuff stuff;
  load_shop_stuff(stuff, 0);
  const PriceLines lines = shop_price_lines(stuff, 0, "", "Trade-for-an-unbroken-long-label-");
  // The break uses up the character it falls on, as it would a blank: the first line gets
  // characters 1 to 18, the 19th, a "k", is in neither, and the second starts at the 20th.
  EXPECT_EQ(lines.first, "Trade-for-an-unbro");
  EXPECT_EQ(lines.second, "en-long-label-ABCDEFGH");

  struct Case {
    std::string info, first, second;
  };
  // A blank at the break is dropped, but a hyphen stays on the first line. A text with no place to
  // break is cut to 18 characters and leaves the second line empty, and a full stop at the very
  // start is no such place. The last text is exactly 18 characters long and is still broken at its
  // blank.
  const Case cases[] = {
      {"Heals a little.", "Heals a little.", ""},
      {"A plain blade, light and keen.", "A plain blade,", "light and keen."},
      {"Restores-all-health", "Restores-all-", "health"},
      {"Averyveryverylongword", "Averyveryverylongw", ""},
      {".Averyveryverylongword", ".Averyveryverylong", ""},
      {"Eighteen letters x", "Eighteen letters", "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.info);
    const auto [first, second] = split_item_info(c.info);
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(second, c.second);
  }
}

TEST_F(Buying, StoredEntryWidths) {
  struct Case {
    const char* what;
    std::string binsize;
    int32_t word30;  // what entry 1's trade-in count reads as
  };
  // Sizes are in bytes, two to a word. At 60 bytes an entry holds words 0 to 29, so word 30 is not
  // stored and reads 0; the current 42 words take 84 bytes.
  const Case cases[] = {
      {"wider stored entries keep the first 42 words", "100", 4},
      {"narrower stored entries leave the missing words 0", "60", 0},
      {"a stored size of 0 falls back to the current size", "0", 4},
      {"a negative stored size falls back to the current size", "-8", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    use_shops("binsize 122 " + c.binsize + " 32 34 50 48 64 126 410\nstuff 0 1 name=Tonic price=7 word30=4\n" +
              "stuff 0 2 price=3\n");
    ShopStuff stuff;
    load_shop_stuff(stuff, 0);
    EXPECT_EQ(shop_entry_name(stuff, 1), "Tonic");
    EXPECT_EQ(stuff.at(1, STUFF_PRICE), 7);
    EXPECT_EQ(stuff.at(1, STUFF_TRADE_IN_COUNT), c.word30);
    // Entry 2 is found only if the loader steps by the stored size; stepping by the current one
    // would read its price from the wrong place.
    EXPECT_EQ(stuff.at(2, STUFF_PRICE), 3);
    EXPECT_EQ(stuff.at(0, STUFF_PRICE), 0);
  }
}

TEST_F(Buying, BuysAndRunsOutOfStock) {
  struct Case {
    const char* what;
    std::string shop;
    int32_t money;
    std::string keys;
    std::vector<int32_t> counts;  // Potion, Herb, Sword in the inventory
    int32_t moneyafter;
    std::vector<int32_t> stock;   // the stock elements of entries 0..2
  };
  // In the second case Down and Enter buy the one Potion for 10, the cursor goes up to the Herb,
  // and the next Enter buys that for 5, which leaves 85. In the trade-in case the first purchase
  // uses two of the three Herbs, so the other two presses are refused and only 5 is paid. In the
  // last, 1999990000 plus 30000 would pass the cap and is held at 2000000000.
  const Case cases[] = {
      {"stock 0 is sold out from the start and -1 never runs out",
       "stuff 0 0 id=2 stock=0 price=1\nstuff 0 1 id=1 stock=-1 price=5\n", 100, "EEE", {0, 3, 0}, 85, {1, -1, 0}},
      {"buying the last one moves the cursor to the nearest entry above",
       "stuff 0 0 id=1 stock=-1 price=5\nstuff 0 1 id=0 stock=1 price=10\n", 100, "DEE", {1, 1, 0}, 85, {-1, 1, 0}},
      {"with none above the cursor moves to the first entry below",
       "stuff 0 0 id=0 stock=2 price=10\nstuff 0 1 id=1 stock=-1 price=5\n", 100, "EEE", {2, 1, 0}, 75, {1, -1, 0}},
      {"the cursor skips hidden entries both ways",
       "stuff 0 0 id=0 stock=-1 price=1\nstuff 0 1 id=2 stock=0\nstuff 0 2 id=1 stock=-1 price=2\n", 100, "DEUE",
       {1, 1, 0}, 97, {-1, 1, -1}},
      {"too little money refuses the purchase", "stuff 0 0 id=2 stock=-1 price=60\n", 50, "EE", {0, 0, 0}, 50,
       {-1, 0, 0}},
      {"an entry whose buy condition fails is not offered",
       "stuff 0 0 id=2 stock=-1 price=1 buyif=1\nstuff 0 1 id=1 stock=-1 price=1\n", 10, "E", {0, 1, 0}, 9,
       {-1, -1, 0}},
      {"trade-ins are taken with the price", "stuff 0 0 id=2 stock=-1 price=5 trade=1:2\n", 20, "EEE", {0, 1, 1}, 15,
       {-1, 0, 0}},
      {"a negative price keeps the money within its cap", "stuff 0 0 id=0 stock=-1 price=-30000\n", 1999990000, "EE",
       {2, 0, 0}, 2000000000, {-1, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    use_shops(c.shop, c.money);
    // The inventory calls count items from one, while the shop text counts from zero: this adds
    // three Herbs, item 1 in the text.
    if (c.what == std::string("trade-ins are taken with the price")) add_inventory_items(2, 3);
    tap_keys(c.keys);
    shop_buy_screen(0, SHOP_MODE_BUY, shop_record(0), stats);
    EXPECT_EQ(count_inventory_item(1), c.counts[0]);
    EXPECT_EQ(count_inventory_item(2), c.counts[1]);
    EXPECT_EQ(count_inventory_item(3), c.counts[2]);
    EXPECT_EQ(partymoney, c.moneyafter);
    for (int32_t e = 0; e < 3; ++e) EXPECT_EQ(stock_of(0, e), c.stock[static_cast<size_t>(e)]) << "entry " << e;
  }
}

TEST_F(Buying, EmptyOrSoldOutShopsCloseAtOnce) {
  // These are a shop with no entries, one with its only entry sold out, one with only a hero,
  // which the buy screen does not show, and one whose last item is bought by the single key.
  const std::string shops[] = {"shop 0 bits=1\n", "stuff 0 0 id=0 stock=0\n", "stuff 0 0 kind=1 id=1\n",
                               "stuff 0 0 id=0 stock=1 price=1\n"};
  for (const std::string& shop : shops) {
    SCOPED_TRACE(shop);
    use_shops(shop);
    // The screen closes after the first use (the last entry bought) or at once.
    const int64_t closing = tap_keys("E");
    shop_buy_screen(0, SHOP_MODE_BUY, shop_record(0), stats);
    // Returning before the tick that tap_keys gave shows that the screen closed by itself and did
    // not wait for the end of the script.
    EXPECT_LT(sp.next_tick(), closing);
  }
}

TEST_F(Buying, Hiring) {
  const std::string shop =
      "stuff 0 0 name=Ash kind=1 id=1 stock=1 price=30 rule=5 buytag=12\n"
      "stuff 0 1 name=Charm kind=2 id=0 stock=-1 price=4 buytag=-13\n";
  use_shops(shop);
  // A negative buytag turns its tag off, so tag 13 has to be on first for the change to show.
  set_tag(13, 1);
  // Item entries are hidden when hiring; an entry of another kind shows in
  // both screens, and buying it takes the price and sets its tag, adding nothing.
  tap_keys("DE");
  shop_buy_screen(0, SHOP_MODE_HIRE, shop_record(0), stats);
  EXPECT_EQ(partymoney, 96);
  EXPECT_EQ(tag_is_on(13), 0);
  EXPECT_EQ(count_party_heroes(LAST_PARTY_SLOT), 1);

  tap_keys("E");
  shop_buy_screen(0, SHOP_MODE_HIRE, shop_record(0), stats);
  // Heroes are stored plus one, so id 1 in the entry appears as 2 and an empty slot can be 0.
  EXPECT_EQ(heroes[1], 2) << "the hero joins the first empty slot";
  EXPECT_EQ(names[1], "Ash");
  EXPECT_EQ(stats[1][STAT_CUR][STAT_LEVEL], 5) << "at the entry's level";
  EXPECT_EQ(partymoney, 66);
  EXPECT_NE(tag_is_on(12), 0);
  EXPECT_EQ(stock_of(0, 0), 1);

  // A full active party cannot hire.
  use_shops(shop);
  for (int32_t slot = 1; slot < ACTIVE_SLOTS; ++slot) add_hero_to_party(1, slot, stats, -1);
  tap_keys("EE");
  shop_buy_screen(0, SHOP_MODE_HIRE, shop_record(0), stats);
  EXPECT_EQ(partymoney, 100);
  EXPECT_EQ(find_party_slot(2, 0, LAST_PARTY_SLOT, 1), -1);
  // The hire was refused, but opening the screen has already set the stock: one left is stored as
  // 2.
  EXPECT_EQ(stock_of(0, 0), 2);
}

TEST_F(Buying, StockSurvivesSavingAndLoading) {
  use_shops("stuff 0 0 id=0 stock=3 price=1\nstuff 0 1 id=1 stock=0\nstuff 1 0 id=1 stock=-1\n");
  savepath = folder / "game.sav";
  tap_keys("E");
  shop_buy_screen(0, SHOP_MODE_BUY, shop_record(0), stats);
  // Shop 1 is opened without buying, because a shop's stock elements are set when it is first
  // opened.
  tap_keys("");
  shop_buy_screen(1, SHOP_MODE_BUY, shop_record(1), stats);
  ASSERT_TRUE(writesaveslot(0, stats));
  // Clearing the stock first makes sure that the values checked below come from the file and are
  // not left over in memory.
  playstate.stock.fill(0);
  ASSERT_TRUE(readsaveslot(0, stats));
  EXPECT_EQ(stock_of(0, 0), 3) << "two left";
  EXPECT_EQ(stock_of(0, 1), 1) << "sold out";
  EXPECT_EQ(stock_of(1, 0), -1) << "unlimited";
  EXPECT_EQ(stock_of(1, 1), 0) << "never set";
}

TEST_F(Buying, ShopIdsAndLastEntriesOutOfRange) {
  use_shops("shop 0 last=120\nstuff 0 49 id=0 stock=2 price=1\n");
  tap_keys("E");
  shop_buy_screen(0, SHOP_MODE_BUY, shop_record(0), stats);
  EXPECT_EQ(count_inventory_item(1), 1) << "the last entry word is kept to 49";
  EXPECT_EQ(stock_of(0, 49), 2);
  // The shops share one array with fifty elements each, so element 50 is the first entry of shop 1
  // and would be the first to be overwritten.
  EXPECT_EQ(playstate.stock[50], 0) << "nothing is written past the shop's fifty entries";

  const std::array<int32_t, 3> bad = {-1, 100, 40000};
  for (int32_t shop : bad) {
    SCOPED_TRACE(shop);
    // An unchanged tick shows that neither screen waited for a frame or a key before it refused
    // the shop.
    const int64_t before = sp.next_tick();
    shop_buy_screen(shop, SHOP_MODE_BUY, shop_record(0), stats);
    int32_t fade = 0;
    shop_screen(shop, fade, stats);
    EXPECT_EQ(sp.next_tick(), before);
    EXPECT_EQ(shop_stock_element(shop, 0), nullptr);
  }
}

// Stock entries naming an item past the game's last: buying one is refused
// before anything is paid, and selling gives back nothing of it, each press
// logged once.
TEST_F(Buying, EntriesNamingAnItemTheGameLacks) {
  use_shops("stuff 0 0 id=40 stock=2 price=5 buytag=20\nstuff 0 1 id=0 stock=-1 sellprice=3 back=40:1\n");
  // Only lines logged after the mark are counted, so each press is judged on its own. Without a
  // new mark the second count would take in the line from the purchase.
  const auto lines_naming_item_40 = [](size_t mark) {
    const std::vector<std::string> lines = debuglog_lines();
    return std::count_if(lines.begin() + static_cast<std::ptrdiff_t>(mark), lines.end(),
                         [](const std::string& line) { return line.find("invalid item 40") != std::string::npos; });
  };
  size_t mark = debuglog_mark();
  tap_keys("E");
  shop_buy_screen(0, SHOP_MODE_BUY, shop_record(0), stats);
  EXPECT_EQ(partymoney, 100);
  EXPECT_EQ(stock_of(0, 0), 3);
  EXPECT_EQ(tag_is_on(20), 0);
  EXPECT_EQ(count_inventory_item(41), 0);
  EXPECT_EQ(lines_naming_item_40(mark), 1);

  // The sale needs a Potion to offer. It brings in 3, and the item to be given back, 40, is
  // skipped without stopping the sale.
  add_inventory_items(1, 1);
  mark = debuglog_mark();
  tap_keys("E");
  shop_sell_screen(0, shop_record(0));
  EXPECT_EQ(partymoney, 103) << "the sale itself goes through";
  EXPECT_EQ(count_inventory_item(1), 0);
  EXPECT_EQ(count_inventory_item(41), 0);
  EXPECT_EQ(lines_naming_item_40(mark), 1);
}

}  // namespace
