// Shared set-up of the shop tests: the default fixture game with a few items,
// a hero for hire and shops described in mkgame's text form, a party of one,
// and keys tapped on every other tick of the scripted platform.
#pragma once

#include <string>

#include "engine/input.h"
#include "engine/sprites.h"
#include "menus/buy.h"
#include "menus/shop.h"
#include "state/inventory.h"
#include "state/party.h"
#include "state/playstate.h"
#include "tests/harness/scripted_platform.h"
#include "tests/menus/menufixture.h"

class ShopTest : public MenuGameTest {
 protected:
  // Items: 0 Potion (value 20), 1 Herb (7), 2 Sword (60, a weapon), 3 Relic
  // (never sold); hero 1 Ash for hire.
  static constexpr const char* GAME = R"(
item 0 name=Potion info="Heals a little." value=20
item 1 name=Herb value=7
item 2 name=Sword info="A plain blade, light and keen." value=60 slot=1 word66=1
item 3 name=Relic value=100 word73=2
hero 1 name=Ash level=2 stat0=40:800
)";

  void SetUp() override { sp.install(); }
  void TearDown() override {
    MenuGameTest::TearDown();
    spritecaches_destroy();
    clear_party_arrays();
    empty_inventory(inventory);
    tags.fill(0);
    playstate.stock.fill(0);
    partymoney = 0;
  }

  // The game with the shops of `shops` (description lines) added, a party of
  // one hero and some money.
  void use_shops(const std::string& shops, int32_t money = 100) {
    fixture::GameSpec desc;
    std::string error;
    ASSERT_TRUE(fixture::parse_description(std::string(GAME) + shops, desc, error)) << error;
    use_game(desc);
    clear_party_arrays();
    empty_inventory(inventory);
    tags.fill(0);
    playstate.stock.fill(0);
    add_hero_to_party(1, 0, stats, -1);
    names[0] = "Hero";
    partymoney = money;
  }

  // Taps the keys of a string on every other tick from the next one (L R U D
  // arrows, E use, X cancel), then cancel a few times so every screen closes.
  // Taps left over from the last call are used up first.
  int64_t tap_keys(const std::string& keys) {
    while (sp.next_tick() <= lasttap) snapshotkeys();
    int64_t tick = sp.next_tick();
    for (char key : keys + "XXXX") {
      const int code = key == 'L' ? SC_LEFT : key == 'R' ? SC_RIGHT : key == 'U' ? SC_UP
                     : key == 'D' ? SC_DOWN : key == 'E' ? SC_ENTER : SC_ESCAPE;
      sp.tap(code, tick);
      lasttap = tick;
      tick += 2;
    }
    return tick - 8;  // the tick of the first closing cancel
  }

  ShopRecord shop_record(int32_t shop) {
    ShopRecord record;
    load_shop_record(record, shop);
    return record;
  }

  static int32_t stock_of(int32_t shop, int32_t entry) { return *shop_stock_element(shop, entry); }

  ScriptedPlatform sp;
  int64_t lasttap = -1;
};
