// A shop's menu of the functions it offers, the inn's payment box, the
// party's rest at an inn.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "gamedata/names.h"
#include "state/party.h"

constexpr int32_t SHOP_COUNT_MAX = 100;  // shop ids 0..99 have room in the stock counts
constexpr int32_t SHOP_RECORD_BYTES = 40;
constexpr int32_t SHOP_RECORD_ELEMENTS = 41;

// Words of a shop's .sho record.
enum ShopRecordWord : int32_t {
  SHOP_NAME_LEN = 0,   // then the name (SHOP_NAME_MAX characters), one a word
  SHOP_LAST_STOCK = 16,  // the last stock entry in use
  SHOP_MENU_BITS = 17,   // bit n offers function n
  SHOP_INN_PRICE = 18,
  SHOP_INN_SCRIPT = 19,  // 0 or less: none
};
using ShopRecord = std::array<int32_t, SHOP_RECORD_ELEMENTS>;

// The functions of a shop's menu, as its menu bits number them.
enum ShopAction : int32_t {
  SHOP_BUY = 0, SHOP_SELL = 1, SHOP_HIRE = 2, SHOP_INN = 3, SHOP_EQUIP = 4, SHOP_SAVE = 5, SHOP_MAP = 6,
  SHOP_TEAM = 7, SHOP_EXIT = 8,
};
constexpr int32_t SHOP_ACTIONS = 8;

// True for a shop id with room in the stock counts; logs the caller otherwise.
bool shop_id_ok(int32_t shop, const char* who);
// Record shop of the .sho lump (all zero when it cannot be read).
void load_shop_record(ShopRecord& record, int32_t shop);
// The last stock entry in use, kept within the fifty entries (-1 none).
int32_t shop_last_entry(const ShopRecord& record);

struct ShopMenuEntry {
  std::string caption;
  int32_t action = SHOP_EXIT;
};
// The enabled functions in bit order, then Exit; empty when none is enabled.
std::vector<ShopMenuEntry> build_shop_menu(const ShopRecord& record);

// The shop menu until the player leaves. fade is the caller's pending fade-in
// (an inn stay without a script sets it to 1).
void shop_screen(int32_t shop, int32_t& fade, PartyStats& st);
// The inn's payment box over the caller's holding page: -1 when the party
// paid (and money went down by the price), else 0. choice ends 0 Pay, 1 Cancel.
int32_t inn_payment_screen(int32_t& choice, int32_t& price, int32_t& fade, PartyStats& st, int32_t holdingpage);
// Restores the active party (the living only when the game does not revive).
void revivefallen(PartyStats& st);
