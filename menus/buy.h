// What a shop offers: the fifty stock entries of each shop (the .stf lump),
// the shop's stock counts kept in the game state, and the Buy and Hire screen.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "menus/shop.h"
#include "state/party.h"

constexpr int32_t SHOP_ENTRIES = 50;       // entries 0..49 of a shop
constexpr int32_t SHOP_LAST_ENTRY = SHOP_ENTRIES - 1;
constexpr int32_t SHOP_TRADE_INS = 4;

// Words of one stock entry.
enum ShopStuffWord : int32_t {
  STUFF_NAME_LEN = 0,       // then the name, one character a word
  STUFF_NAME_MAX = 16,
  STUFF_KIND = 17,          // 0 item, 1 hero
  STUFF_ID = 18,            // item id or hero id
  STUFF_START_STOCK = 19,   // -1 unlimited, 0 none, n in stock
  STUFF_BUY_CONDITION = 20, // a tag condition
  STUFF_SELL_CONDITION = 21,
  STUFF_BUY_TAG = 22,       // n > 0 sets tag n, n < 0 clears tag -n
  STUFF_SELL_TAG = 23,
  STUFF_PRICE = 24,
  STUFF_TRADE_IN = 25,      // item id + 1, its count - 1 in word 30
  STUFF_RULE = 26,          // a hero's joining level; an item's sell rule
  STUFF_SELL_PRICE = 27,
  STUFF_GIVEN_BACK = 28,    // item id + 1
  STUFF_GIVEN_BACK_COUNT = 29,  // count - 1
  STUFF_TRADE_IN_COUNT = 30,    // then the other three trade-ins, item + 1 and count - 1 in pairs
};
constexpr int32_t STUFF_KIND_ITEM = 0;
constexpr int32_t STUFF_KIND_HERO = 1;

// Sell rules of an item entry.
constexpr int32_t SELL_RULE_UNLIMITED = 1;  // selling gives the shop unlimited stock
constexpr int32_t SELL_RULE_ONE_MORE = 2;   // selling gives the shop one more
constexpr int32_t SELL_RULE_REFUSED = 3;    // the shop does not buy it

constexpr int32_t SHOP_MODE_BUY = 0;
constexpr int32_t SHOP_MODE_HIRE = 1;

// The stock entries of one shop, each `width` words (the size this program
// writes); words an older, narrower entry lacks are 0.
struct ShopStuff {
  int32_t width = 0;
  std::vector<int32_t> words;
  // Word w of entry e; 0 outside the entries.
  int32_t at(int32_t entry, int32_t word) const;
  std::span<const int32_t> entry(int32_t e) const;
};

// The width of an entry in memory.
int32_t shop_stuff_width();
// Reads the shop's record of the .stf lump; a shop id outside 0..99 or a
// missing lump gives all-zero entries (logged).
void load_shop_stuff(ShopStuff& stuff, int32_t shop);
// The stock element of an entry, or null (logged) outside the shops' room.
int32_t* shop_stock_element(int32_t shop, int32_t entry);
// Sets each unset stock element of entries 0..the last in use from the
// entry's starting stock: count + 1, sold out 1, unlimited -1.
void init_shop_stock(int32_t shop, const ShopRecord& record, const ShopStuff& stuff);
// The four trade-ins of an entry as (item id, count); item -1 for none.
std::array<std::pair<int32_t, int32_t>, SHOP_TRADE_INS> shop_trade_ins(const ShopStuff& stuff, int32_t entry);
// The name of an entry (at most 16 characters).
std::string shop_entry_name(const ShopStuff& stuff, int32_t entry);

// The text under the lists that tells what an entry costs, broken in two
// when it runs to 39 characters; tradelabel is the caption that begins a
// line of trade-ins alone.
struct PriceLines {
  std::string first, second;
  bool trades = false;  // some trade-in is asked for
};
PriceLines shop_price_lines(const ShopStuff& stuff, int32_t entry, const std::string& money,
                            const std::string& tradelabel);
// An item's information text split for the details box: at most 18
// characters on the first line, broken after a blank, '-', ',' or '.'.
std::pair<std::string, std::string> split_item_info(const std::string& info);

// The Buy (mode 0) or Hire (mode 1) screen of a shop, until the player leaves.
void shop_buy_screen(int32_t shop, int32_t mode, const ShopRecord& record, PartyStats& st);
