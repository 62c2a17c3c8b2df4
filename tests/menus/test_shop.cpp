/*
 * Drives the shop's menu, inn, buying, selling and equipping with strings of keys, then compares
 * money, stock, hit points, inventory and worn equipment with a table. A case typically rebuilds
 * the shops from a short text, queues its keys and calls a screen that blocks until those keys
 * have closed it, so the keys must be queued first. Party, money and inventory are globals, which
 * is why cases set again what they depend on. The inventory calls take an item id plus one, so
 * item 0 is passed as 1.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "menus/equipscreen.h"
#include "menus/sell.h"
#include "script/interpreter.h"
#include "script/scriptcache.h"
#include "script/scriptstate.h"
#include "tests/menus/shopfixture.h"
#include "tools/scriptasm/scriptasm.cpp"

namespace {

class ShopMenu : public ShopTest {
 protected:
  // The inn script test ends with a script still waiting, which must be dropped before the next
  // test starts.
  void TearDown() override {
    abort_scripts_flush_cache();
    ShopTest::TearDown();
  }

  // A hero in slot 0 that has lost hit points (or fallen).
  static void hurt(int32_t hp) {
    // A full restore is therefore seen as 40 hit points, and an hp of 0 makes the hero a fallen
    // one.
    stats[0][STAT_MAX][STAT_HP] = 40;
    stats[0][STAT_CUR][STAT_HP] = hp;
  }
};

// Each of the low eight bits adds one entry, in the order of the bits from Buy at 1 to Team at
// 128, so 8 | 128 gives Inn and Team. Exit is added only when there is another entry, and bit
// 0x100 adds nothing.
TEST_F(ShopMenu, EntriesFollowTheMenuBits) {
  struct Case {
    int32_t bits;
    std::vector<std::string> captions;
  };
  const Case cases[] = {
      {0, {}},
      {2, {"Sell", "Exit"}},
      {1 | 4 | 8, {"Buy", "Hire", "Inn", "Exit"}},
      {8 | 128, {"Inn", "Team", "Exit"}},
      {0xFF, {"Buy", "Sell", "Hire", "Inn", "Equip", "Save", "Map", "Team", "Exit"}},
      {0x100 | 16, {"Equip", "Exit"}},
  };
  use_shops("");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    ShopRecord record{};
    record[SHOP_MENU_BITS] = c.bits;
    std::vector<std::string> captions;
    for (const ShopMenuEntry& e : build_shop_menu(record)) captions.push_back(e.caption);
    EXPECT_EQ(captions, c.captions);
  }
}

// The tick count tells which key ended the shop. Keys are two ticks apart, so the fifth key of
// "UDDDE" falls on tick 9, and the shop must end right there.
TEST_F(ShopMenu, OpensAndLeaves) {
  struct Case {
    const char* what;
    int32_t bits;
    std::string keys;
    int64_t ticks;  // ticks the shop ran
  };
  const Case cases[] = {
      {"no function returns at once", 0, "", 0},
      {"one function opens at once and the shop closes with it", 2, "UE", 5},
      {"cancel leaves the menu", 3, "DUD", 7},
      {"Exit leaves the menu, the cursor stopping at the ends", 3, "UDDDE", 9},
      {"a sub-screen returns to the menu", 3, "DEX", 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    use_shops("shop 0 name=Mart bits=" + std::to_string(c.bits) + "\n");
    // One piece of item 1, so that the sell screen has something to offer.
    add_inventory_items(2, 1);
    tap_keys(c.keys);
    const int64_t start = sp.next_tick();
    int32_t fade = 0;
    shop_screen(0, fade, stats);
    EXPECT_EQ(sp.next_tick() - start, c.ticks);
    EXPECT_EQ(controls[CTL_USE], 0);
    EXPECT_EQ(controls[CTL_MENU], 0);
  }
}

// After the leading U the choice stands on Pay: "UE" pays, "UDE" moves to Cancel, and "ULRE" moves
// away and back. A price of -50 would bring 1999999990 to 2000000040, which is held at 2000000000.
TEST_F(ShopMenu, Inn) {
  struct Case {
    const char* what;
    int32_t price;
    int32_t money;
    bool norevive;
    int32_t hp;
    std::string keys;
    int32_t moneyafter;
    int32_t hpafter;
    int32_t fade;
  };
  const Case cases[] = {
      {"paying restores the party and fades", 30, 50, false, 5, "UE", 20, 40, 1},
      {"too little money keeps the box until cancelled", 30, 10, false, 5, "UEEX", 10, 5, 0},
      {"choosing Cancel charges nothing", 30, 50, false, 5, "UDE", 50, 5, 0},
      {"an arrow toggles back to Pay", 30, 50, false, 5, "ULRE", 20, 40, 1},
      {"a fallen hero is revived", 30, 50, false, 0, "UE", 20, 40, 1},
      {"a fallen hero stays fallen when the game does not revive", 30, 50, true, 0, "UE", 20, 0, 1},
      {"the living are restored when the game does not revive", 30, 50, true, 5, "UE", 20, 40, 1},
      {"a negative price keeps the money within its cap", -50, 1999999990, false, 5, "UE", 2000000000, 40, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    use_shops("shop 0 bits=8 innprice=" + std::to_string(c.price) + "\n", c.money);
    // The option is a bit number, hence the shift. Writing 0 otherwise keeps one case's setting
    // from reaching the next.
    gen[GEN_OPTION_BITS] = c.norevive ? 1 << OPT_NO_REVIVE : 0;
    hurt(c.hp);
    tap_keys(c.keys);
    int32_t fade = 0;
    shop_screen(0, fade, stats);
    EXPECT_EQ(partymoney, c.moneyafter);
    EXPECT_EQ(stats[0][STAT_CUR][STAT_HP], c.hpafter);
    // With the inn as the only function there is no menu to return to, so the caller receives the
    // fade still pending. It stays 0 when nothing was paid.
    EXPECT_EQ(fade, c.fade) << "the shop closed with the inn, before the fade-in";
  }
}

// Bits 9 are Buy and Inn, so the menu goes on after the payment, and its next tick fades in and
// clears the flag. The party starts with 100, which leaves 70.
TEST_F(ShopMenu, InnFadesBackInOnTheNextTick) {
  use_shops("shop 0 bits=9 innprice=30\n");
  hurt(5);
  tap_keys("DEE");
  int32_t fade = 0;
  shop_screen(0, fade, stats);
  EXPECT_EQ(fade, 0);
  EXPECT_EQ(partymoney, 70);
  EXPECT_EQ(stats[0][STAT_CUR][STAT_HP], 40);
}

TEST_F(ShopMenu, InnScriptEndsTheShop) {
  use_shops("shop 0 bits=9 innprice=30 innscript=5\n");
  // The script does nothing; it only has to exist under the number the shop names.
  const scriptasm::Assembly assembly = scriptasm::assemble("script 5\n  (do)\nend\n");
  ASSERT_TRUE(assembly.ok) << assembly.error;
  std::string error;
  // The files must be in place before the shop runs, since paying starts the script from them.
  ASSERT_TRUE(scriptasm::write_script_files(assembly, tempfolder, &error)) << error;
  hurt(5);
  tap_keys("DEE");
  const int64_t start = sp.next_tick();
  int32_t fade = 0;
  shop_screen(0, fade, stats);
  // The third key pays on tick 5. The menu would otherwise go on, as in the test before, but a
  // started script needs the main loop to run it.
  EXPECT_EQ(sp.next_tick() - start, 5) << "the shop ends on the tick of the payment";
  EXPECT_GE(nowscript, 0) << "the inn's script waits for the main loop";
  EXPECT_EQ(stats[0][STAT_CUR][STAT_HP], 40);
  EXPECT_EQ(fade, 0);
}

// Over a full inventory of three slots, each screen either refuses before
// anything is paid or taken off, or moves everything: nothing is lost. The
// equip screen's opening key snapshot takes the first tap, so its keys lead
// with L (there is no other hero to step to).
TEST_F(ShopMenu, AFullInventoryLosesNothing) {
  enum Screen { BUY, SELL, EQUIP };
  // The numbers are item ids and must match the item lines given to use_shops below, where Axe is
  // 4 and Cap is 5.
  enum : int32_t { POTION = 0, HERB, SWORD, AXE = 4, CAP };
  struct Case {
    const char* what;
    Screen screen;
    std::string shop;
    std::vector<std::pair<int32_t, int32_t>> stacks;  // (item, count) in slots 0..
    std::vector<std::pair<int32_t, int32_t>> worn;    // (equipment slot, item)
    std::string keys;
    int32_t moneyafter;
    std::vector<std::pair<int32_t, int32_t>> counts;  // (item, count held after)
    std::vector<std::pair<int32_t, int32_t>> wornafter;
    int32_t stockafter = 0;  // of entry 0, when not 0
  };
  // Selling one Potion pays 4 and hands back one Herb, so the sale needs a slot for the Herb
  // unless it empties the Potion's own.
  const std::string sale = "stuff 0 0 id=0 sellprice=4 back=1:1\n";
  // 99 fills a stack, so two stacks of Herb take two slots and accept nothing more. With two Axes,
  // equipping one leaves its slot taken and the Sword has nowhere to go; with a single Axe that
  // slot comes free for it. -REMOVE- needs two slots at once, and with one left it must not take
  // off just one piece.
  const Case cases[] = {
      {"buying with no room takes no money, stock or tag", BUY, "stuff 0 0 id=0 stock=5 price=10 buytag=20\n",
       {{HERB, 99}, {HERB, 99}, {SWORD, 1}}, {}, "E", 100, {{POTION, 0}, {SWORD, 1}}, {}, 6},
      {"a trade-in that empties its slot makes the room", BUY, "stuff 0 0 id=0 stock=-1 price=10 trade=2:1\n",
       {{HERB, 99}, {HERB, 99}, {SWORD, 1}}, {}, "E", 90, {{POTION, 1}, {SWORD, 0}}, {}},
      {"a sale whose items given back find no room is refused", SELL, sale, {{POTION, 2}, {SWORD, 1}, {AXE, 1}}, {},
       "E", 100, {{POTION, 2}, {HERB, 0}}, {}},
      {"selling the last of a stack frees its slot for what is given back", SELL, sale,
       {{POTION, 1}, {SWORD, 1}, {AXE, 1}}, {}, "E", 104, {{POTION, 0}, {HERB, 1}}, {}},
      {"a swap with no room for the weapon taken off is refused", EQUIP, "", {{AXE, 2}, {HERB, 99}, {HERB, 99}},
       {{0, SWORD}}, "LEE", 100, {{AXE, 2}, {SWORD, 0}}, {{0, SWORD}}},
      {"a swap for the last of a stack puts the old weapon in its slot", EQUIP, "",
       {{AXE, 1}, {HERB, 99}, {HERB, 99}}, {{0, SWORD}}, "LEE", 100, {{AXE, 0}, {SWORD, 1}}, {{0, AXE}}},
      {"Nothing with no room keeps the armour on", EQUIP, "", {{HERB, 99}, {HERB, 99}, {AXE, 1}}, {{1, CAP}}, "LDEE",
       100, {{CAP, 0}}, {{1, CAP}}},
      {"-REMOVE- with room for only one of two keeps both on", EQUIP, "", {{HERB, 99}, {HERB, 99}},
       {{0, SWORD}, {1, CAP}}, "LDDDDDE", 100, {{SWORD, 0}, {CAP, 0}}, {{0, SWORD}, {1, CAP}}},
      {"-REMOVE- with room for both takes both off", EQUIP, "", {{HERB, 99}}, {{0, SWORD}, {1, CAP}}, "LDDDDDE", 100,
       {{SWORD, 1}, {CAP, 1}}, {{1, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    use_shops("item 4 name=Axe value=10 slot=1 word66=1\nitem 5 name=Cap value=10 slot=2 word66=1\n" + c.shop);
    gen[GEN_INVENTORY_SIZE] = 2;  // slots 0..2
    // Read before anything is put on, because equipping changes the hero's stats.
    const int32_t defaultweapon = stats[0][STAT_CUR][STAT_DEFAULT_WEAPON];
    for (const auto& [equipslot, item] : c.worn) {
      add_inventory_items(item + 1, 1);
      equip_item_in_slot(item + 1, 0, equipslot, defaultweapon, stats);
    }
    // Clears what equipping left behind, so that the stacks fill the slots from 0. Adding them
    // before the worn items would leave no room to bring those in.
    empty_inventory(inventory);
    for (const auto& [item, count] : c.stacks) add_inventory_items(item + 1, count);
    tap_keys(c.keys);
    if (c.screen == BUY) shop_buy_screen(0, SHOP_MODE_BUY, shop_record(0), stats);
    if (c.screen == SELL) shop_sell_screen(0, shop_record(0));
    if (c.screen == EQUIP) equip_screen(0, stats);
    EXPECT_EQ(partymoney, c.moneyafter);
    for (const auto& [item, count] : c.counts) EXPECT_EQ(count_inventory_item(item + 1), count) << "item " << item;
    // A worn item is stored as its id plus one, so Axe is 5. A 0 in the table means a bare slot,
    // so Potion cannot be expected here.
    for (const auto& [equipslot, item] : c.wornafter)
      EXPECT_EQ(eqstuff[0][static_cast<size_t>(equipslot)], item == 0 ? 0 : item + 1) << "slot " << equipslot;
    if (c.stockafter != 0) {
      // A stock of 5 reads as 6 while nothing has been sold.
      EXPECT_EQ(stock_of(0, 0), c.stockafter);
    }
  }
  // Tag 20 is the buy tag of the refused purchase.
  EXPECT_EQ(tag_is_on(20), 0);
}

}  // namespace
