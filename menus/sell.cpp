/*
 * Lets the player sell inventory items to a shop from a scrolling grid of three columns. Opening
 * loads the shop's entries, prepares its stock and prices the inventory; after that each tick
 * handles keys and draws from those cached prices and the cached info line. A sale pays the price,
 * then applies every matching shop entry: tags, items given back and stock. Because it can alter
 * the inventory and the tags on which prices depend, prices and info line are worked out again
 * before the next drawing.
 */
#include "menus/sell.h"

#include <algorithm>
#include <cmath>

#include "engine/boxes.h"
#include "engine/debuglog.h"
#include "engine/fonts.h"
#include "engine/input.h"
#include "engine/util.h"
#include "engine/video.h"
#include "gamedata/gen.h"
#include "gamedata/names.h"
#include "menus/menulayout.h"
#include "menus/menustack.h"
#include "menus/screenloop.h"
#include "menus/statusscreen.h"
#include "state/inventory.h"
#include "state/loopstate.h"
#include "state/playstate.h"

namespace {

constexpr int32_t GRID_COLUMNS = 3;
constexpr int32_t GRID_LAST_OFFSET = 62;  // slots top..top + 62: 21 rows of three
constexpr int32_t MESSAGE_TICKS = 10;
constexpr int32_t SOLD_NAME_LENGTH = 8;   // the item-name part of a slot's caption
constexpr int32_t USE_NEVER_SOLD = 2;

bool newpress(int32_t control) { return controls[control] > 1; }

// The kind is compared as well as the id, since an entry of another kind may carry the same
// number.
bool item_entry_for(const ShopStuff& stuff, int32_t entry, int32_t item) {
  return stuff.at(entry, STUFF_KIND) == STUFF_KIND_ITEM && stuff.at(entry, STUFF_ID) == item;
}

// One visit to the sell screen. The record is borrowed and must outlive run. The first shown slot,
// top, moves in whole rows and so stays a multiple of three, which the row arithmetic in draw
// relies on.
struct SellScreen {
  int32_t shop = 0;
  const ShopRecord* record = nullptr;
  ShopStuff stuff;
  SellPrices prices;
  SellCaptions captions;
  std::string sold;
  int32_t cursor = 0, top = 0;
  std::string info, message;
  int32_t messageticks = 0;
  int32_t blink = 0;
  bool leaving = false;

  // The info line is cached, so every change of cursor, prices or inventory has to be followed by
  // this.
  void describe() { info = sell_info_line(cursor, prices, *record, stuff, captions); }

  // Whether the items the shop gives back for the slot's item fit: in the
  // order of the sale (given back, then the item taken), else with the item
  // taken first, which may free its slot. -1 neither, 0 the first, 1 the second.
  int32_t sale_order(int32_t item) const {
    const int32_t last = shop_last_entry(*record);
    // Adds the same items, with the same count plus one, as the loop in sell, so the trial stays
    // true to the real sale only while the two agree.
    const auto given_back = [&](InventoryTrial& trial) -> InventoryTrial& {
      for (int32_t e = 0; e <= last; ++e) {
        const int32_t givenback = stuff.at(e, STUFF_GIVEN_BACK);
        if (item_entry_for(stuff, e, item) && givenback >= 1)
          trial.add(givenback, stuff.at(e, STUFF_GIVEN_BACK_COUNT) + 1);
      }
      return trial;
    };
    InventoryTrial asgiven;
    if (given_back(asgiven).take_one_from_slot(cursor).fits) return 0;
    InventoryTrial takenfirst;
    if (given_back(takenfirst.take_one_from_slot(cursor)).fits) return 1;
    return -1;
  }

  void sell() {
    const InventorySlot& slot = inventory[static_cast<size_t>(cursor)];
    // The item is copied out because slot refers to the live inventory, which may no longer hold
    // it once one has been taken. The caption is likewise read before anything is taken.
    const int32_t item = slot.item;
    const int32_t order = prices.refused[static_cast<size_t>(cursor)] ? -1 : sale_order(item);
    if (order < 0) {
      play_menu_sound(gen[GEN_SHOP_SOUND_SALE_REFUSED]);
      return;
    }
    play_menu_sound(gen[GEN_SHOP_SOUND_SELL]);
    message = sold + " " + slot.caption.substr(0, SOLD_NAME_LENGTH);
    messageticks = MESSAGE_TICKS;
    add_party_money(prices.price[static_cast<size_t>(cursor)]);
    // The item is taken exactly once, either here or after the loop, in the order that the trial
    // found to fit.
    if (order == 1) use_one_from_slot(cursor);
    const int32_t last = shop_last_entry(*record);
    for (int32_t e = 0; e <= last; ++e) {
      if (!item_entry_for(stuff, e, item)) continue;
      const int32_t tag = stuff.at(e, STUFF_SELL_TAG);
      // A sell tag of 12 turns tag 12 on, -12 turns it off and 0 leaves the tags alone.
      if (tag > 0) set_tag(tag, 1);
      if (tag < 0) set_tag(static_cast<int32_t>(-int64_t{tag}), 0);
      const int32_t givenback = stuff.at(e, STUFF_GIVEN_BACK);
      if (givenback >= 1) add_inventory_items(givenback, stuff.at(e, STUFF_GIVEN_BACK_COUNT) + 1);
      int32_t* element = shop_stock_element(shop, e);
      if (!element) continue;
      const int32_t rule = stuff.at(e, STUFF_RULE);
      // Stock is held as the count plus one, with 0 for unset and -1 for unlimited. Under the
      // one-more rule a sold-out 1 becomes 2, meaning one in stock, while 0 and -1 stay as they
      // are.
      if (rule == SELL_RULE_UNLIMITED) *element = -1;
      // A sold-out entry comes back with one; an unset one stays unset.
      if (rule == SELL_RULE_ONE_MORE && *element > 0 && *element < INT32_MAX) ++*element;
    }
    if (order == 0) use_one_from_slot(cursor);
    // The order matters: sell conditions read tags, so the tags are settled before pricing, and
    // the info line reads the new prices.
    update_item_tags();
    shop_sell_prices(prices, *record, stuff);
    describe();
  }

  bool keys() {
    const int32_t last = inventory_last_slot();
    // Leaving takes effect at the end of the function, so other keys pressed in the same tick are
    // still handled.
    if (newpress(CTL_MENU)) leaving = true;
    if (newpress(CTL_USE) && inventory[static_cast<size_t>(cursor)].used != 0) sell();
    if (newpress(CTL_UP) && cursor >= GRID_COLUMNS) {
      play_menu_sound(gen[GEN_SOUND_CURSOR]);
      cursor -= GRID_COLUMNS;
      describe();
      if (cursor < top) top -= GRID_COLUMNS;
    }
    if (newpress(CTL_DOWN) && cursor <= last - GRID_COLUMNS) {
      play_menu_sound(gen[GEN_SOUND_CURSOR]);
      cursor += GRID_COLUMNS;
      describe();
      // With top at 0, moving down from slot 60 reaches 63, past the last visible slot 62, and top
      // becomes 3.
      if (cursor > top + GRID_LAST_OFFSET) top += GRID_COLUMNS;
    }
    if (newpress(CTL_LEFT)) {
      play_menu_sound(gen[GEN_SOUND_CURSOR]);
      // Left and right wrap within the row: from slot 3 left goes to 5, and from 5 right goes back
      // to 3.
      cursor += cursor % GRID_COLUMNS == 0 ? GRID_COLUMNS - 1 : -1;
      describe();
    }
    if (newpress(CTL_RIGHT)) {
      play_menu_sound(gen[GEN_SOUND_CURSOR]);
      cursor += cursor % GRID_COLUMNS == GRID_COLUMNS - 1 ? -(GRID_COLUMNS - 1) : 1;
      describe();
    }
    return !leaving;
  }

  void draw() {
    centerbox(160, 92, 304, 176, 1, drawpage);
    for (int32_t s = top; s <= top + GRID_LAST_OFFSET && s < INVENTORY_SLOTS; ++s) {
      const bool refused = prices.refused[static_cast<size_t>(s)];
      if (s == cursor) settextcolors(ui_colour(refused ? 16 : 3 + blink), ui_colour(8));
      else settextcolors(ui_colour(refused ? 2 : 1), 0);
      printtext(inventory[static_cast<size_t>(s)].caption, 20 + 96 * (s % GRID_COLUMNS),
                12 + 8 * ((s - top) / GRID_COLUMNS), drawpage);
    }
    centerbox_dithered(160, 180, 312, 20, 4, drawpage);
    printedged(info, centertextx(info, 160), 175, ui_colour(13), drawpage);
    const std::string money = std::to_string(partymoney) + " " + captions.money;
    printedged(money, 310 - 8 * static_cast<int32_t>(money.size()), 1, ui_colour(16), drawpage);
    // The countdown runs here, once per drawn tick, and the message is drawn last so that it lies
    // over the info line.
    if (messageticks > 0) {
      --messageticks;
      centerbox(160, 178, 8 * static_cast<int32_t>(message.size()) + 8, 12, 4, drawpage);
      printedged(message, centertextx(message, 160), 173, ui_colour(3 + blink), drawpage);
    }
  }

  void run() {
    const int32_t heldpage = hold_shown_page("shop_sell_screen");
    if (heldpage < 0) return;
    captions = read_sell_captions();
    sold = caption_text(84, "Sold", 10);
    // The entries have to be loaded before the stock and the prices are prepared from them, and
    // the prices before the first info line.
    load_shop_stuff(stuff, shop);
    init_shop_stock(shop, *record, stuff);
    play_menu_sound(gen[GEN_SOUND_ACCEPT]);
    shop_sell_prices(prices, *record, stuff);
    describe();
    run_screen_ticks(heldpage, nullptr, blink, [this] { return keys(); }, [this] { draw(); });
    releasetemppage(heldpage);
    play_menu_sound(gen[GEN_SOUND_CANCEL]);
  }
};

}  // namespace

// Prices each occupied slot by going through all the shop's entries. When several item entries
// match, the last one sets the price, but a refusal by any of them stands.
void shop_sell_prices(SellPrices& prices, const ShopRecord& record, const ShopStuff& stuff) {
  const int32_t last = shop_last_entry(record);
  const int32_t lastslot = std::min(inventory_last_slot(), INVENTORY_LAST);
  for (int32_t s = 0; s <= lastslot; ++s) {
    const InventorySlot& slot = inventory[static_cast<size_t>(s)];
    if (slot.used == 0) continue;
    ItemRecord item;
    loaditemdata(item, slot.item);
    bool refused = item[ITEM_USE_MODE] == USE_NEVER_SOLD;
    // The price when no item entry of the shop matches: half the item's value rounded down, so 25
    // gives 12.
    int32_t price = static_cast<int32_t>(std::floor(item[ITEM_VALUE] * 0.5));
    for (int32_t e = 0; e <= last; ++e) {
      if (stuff.at(e, STUFF_ID) != slot.item) continue;
      // The sell condition holds for an entry of any kind.
      const int32_t condition = stuff.at(e, STUFF_SELL_CONDITION);
      if (condition != 0) {
        const bool on = tag_is_on(static_cast<int32_t>(std::abs(int64_t{condition}))) != 0;
        // A condition of 5 refuses the sale while tag 5 is off, and -5 refuses it while tag 5 is
        // on.
        if (condition > 0 ? !on : on) refused = true;
      }
      if (stuff.at(e, STUFF_KIND) != STUFF_KIND_ITEM) continue;
      price = stuff.at(e, STUFF_SELL_PRICE);
      if (stuff.at(e, STUFF_RULE) == SELL_RULE_REFUSED) refused = true;
    }
    prices.price[static_cast<size_t>(s)] = price;
    if (refused) prices.refused[static_cast<size_t>(s)] = true;
  }
}

SellCaptions read_sell_captions() {
  StatNames statnames;
  load_stat_names(statnames);
  SellCaptions c;
  c.money = statnames[STAT_NAME_MONEY];
  c.cannotsell = caption_text(75, "CANNOT SELL", 20);
  c.worth = caption_text(77, "Worth", 20);
  c.tradefor = caption_text(79, "Trade for", 20);
  c.anda = caption_text(81, "and a", 10);
  c.andmany = caption_text(153, "and", 10);
  c.worthnothing = caption_text(82, "Worth Nothing", 20);
  return c;
}

// Builds the line from the price and then each matching entry that gives something back. An empty
// slot gives an empty text and a refusal hides price and trade alike.
std::string sell_info_line(int32_t slot, const SellPrices& prices, const ShopRecord& record, const ShopStuff& stuff,
                           const SellCaptions& captions) {
  if (slot < 0 || slot > INVENTORY_LAST || inventory[static_cast<size_t>(slot)].used == 0) return "";
  if (prices.refused[static_cast<size_t>(slot)]) return captions.cannotsell;
  std::string line;
  const int32_t price = prices.price[static_cast<size_t>(slot)];
  if (price >= 1) line = captions.worth + numtext(price) + " " + captions.money;
  const int32_t item = inventory[static_cast<size_t>(slot)].item;
  const int32_t last = shop_last_entry(record);
  for (int32_t e = 0; e <= last; ++e) {
    if (!item_entry_for(stuff, e, item) || stuff.at(e, STUFF_GIVEN_BACK) < 1) continue;
    const int32_t more = stuff.at(e, STUFF_GIVEN_BACK_COUNT);
    // An empty line means there was no price, so the trade opens it. Without a price, one Potion
    // and then a stored count of 2 for Herb read "Trade for Potion and 3 Herb" in the default
    // captions.
    if (line.empty()) line = captions.tradefor + " ";
    else line += " " + (more < 1 ? captions.anda : captions.andmany) + " ";
    if (more >= 1) line += std::to_string(int64_t{more} + 1) + " ";
    line += item_title(stuff.at(e, STUFF_GIVEN_BACK) - 1);
  }
  return line.empty() ? captions.worthnothing : line;
}

// The id is checked before any shop data is loaded with it. The screen lives only for this call,
// so its pointer to the caller's record stays valid throughout.
void shop_sell_screen(int32_t shop, const ShopRecord& record) {
  if (!shop_id_ok(shop, "shop_sell_screen")) return;
  SellScreen screen;
  screen.shop = shop;
  screen.record = &record;
  screen.run();
}
