/*
 * Runs a shop's menu: the shop record is loaded, its menu bits become a list of captions and
 * actions, and a tick loop lets the player pick until a choice or a key ends it. ShopMenu holds
 * that state and hands a choice on to another screen. The inn opens an InnBox over the same held
 * page, takes the money, restores the party and then either starts the shop's script or fades out.
 * Key handlers return false to end their loop, and a false from inn travels through choose to keys
 * and so closes the shop.
 */
#include "menus/shop.h"

#include <algorithm>
#include <utility>

#include "engine/boxes.h"
#include "engine/debuglog.h"
#include "engine/draw.h"
#include "engine/fonts.h"
#include "engine/input.h"
#include "engine/records.h"
#include "engine/util.h"
#include "engine/video.h"
#include "gamedata/gen.h"
#include "gamedata/lumps.h"
#include "gamedata/palettes.h"
#include "menus/buy.h"
#include "menus/equipscreen.h"
#include "menus/menulayout.h"
#include "menus/menustack.h"
#include "menus/outsideattacks.h"
#include "menus/saveslots.h"
#include "menus/screenloop.h"
#include "menus/sell.h"
#include "menus/statusscreen.h"
#include "menus/teamscreen.h"
#include "script/interpreter.h"
#include "script/scriptstate.h"
#include "state/loopstate.h"
#include "state/playstate.h"
#include "state/savegame.h"

namespace {

bool newpress(int32_t control) { return controls[control] > 1; }

// Rows are looked up by action number, so a row's position must match its ShopAction value:
// position 3 is the inn although its index, 72, is below the 73 of position 2.
struct ShopMenuCaption {
  int32_t index;
  const char* text;
};
// Captions of the functions in action order.
constexpr std::array<ShopMenuCaption, SHOP_ACTIONS> SHOP_CAPTIONS = {{
    {70, "Buy"}, {71, "Sell"}, {73, "Hire"}, {72, "Inn"}, {63, "Equip"}, {66, "Save"}, {68, "Map"}, {65, "Team"}}};
constexpr int32_t SHOP_CAPTION_MAX = 10;

int32_t active_hero_count() {
  int32_t count = 0;
  for (int32_t s = 0; s < ACTIVE_SLOTS; ++s)
    if (heroes[static_cast<size_t>(s)] > 0) ++count;
  return count;
}

// Widens to 64 bits before negating, since -2147483648 has no positive counterpart in 32 bits.
std::string abs_text(int32_t value) { return std::to_string(value < 0 ? -int64_t{value} : int64_t{value}); }

void print_centred(const std::string& text, int32_t y, int32_t colour) {
  printedged(text, centertextx(text, 160), y, colour, drawpage);
}

// choice points at the caller's variable, so the last highlighted option outlives the box. result
// stays 0 unless the payment goes through, which sets -1.
struct InnBox {
  int32_t* choice = nullptr;
  int32_t price = 0;
  std::string money, costs, youhave, pay, cancel;
  int32_t blink = 0;
  int32_t result = 0;

  bool keys() {
    if (newpress(CTL_MENU)) {
      *choice = 1;
      play_menu_sound(gen[GEN_SOUND_CANCEL]);
      result = 0;
      return false;
    }
    if (newpress(CTL_UP) || newpress(CTL_DOWN) || newpress(CTL_LEFT) || newpress(CTL_RIGHT)) {
      play_menu_sound(gen[GEN_SOUND_CURSOR]);
      *choice = *choice == 0 ? 1 : 0;
    }
    // Pay with too little money plays the cancel sound and leaves the box open. With a price of 50
    // and 49 in hand nothing is deducted, and the player has to cancel.
    if (newpress(CTL_USE)) {
      if (*choice == 0 && partymoney >= price) {
        add_party_money(-int64_t{price});
        play_menu_sound(gen[GEN_SOUND_ACCEPT]);
        result = -1;
        return false;
      }
      play_menu_sound(gen[GEN_SOUND_CANCEL]);
      if (*choice != 0) {
        result = 0;
        return false;
      }
    }
    return true;
  }

  void draw(const PartyStats& st) {
    edgeboxstyle(0, 3, 218, 10 * active_hero_count() + 4, 0, drawpage, 0, 0);
    int32_t k = 0;
    for (int32_t s = 0; s < ACTIVE_SLOTS; ++s) {
      if (heroes[static_cast<size_t>(s)] <= 0) continue;
      const std::string& name = names[static_cast<size_t>(s)];
      const StatRows& rows = st[static_cast<size_t>(s)];
      // k counts drawn heroes, not slots, so an empty slot leaves no gap: heroes in slots 0 and 2
      // get rows at 5 and 15.
      const int32_t y = 10 * k + 5;
      printedged(name, 128 - 8 * static_cast<int32_t>(name.size()), y, ui_colour(13), drawpage);
      printedged(abs_text(rows[STAT_CUR][STAT_HP]) + "/" + abs_text(rows[STAT_MAX][STAT_HP]), 136, y, ui_colour(13),
                 drawpage);
      ++k;
    }
    centerbox_dithered(160, 90, 200, 60, 1, drawpage);
    fillbox(130, 92, 60, 22, ui_colour(7), drawpage);
    print_centred(costs + numtext(price) + " " + money, 70, ui_colour(13));
    print_centred(youhave + numtext(partymoney) + " " + money, 80, ui_colour(13));
    print_centred(pay, 94, ui_colour(*choice == 0 ? 3 + blink : 1));
    print_centred(cancel, 102, ui_colour(*choice == 1 ? 3 + blink : 1));
  }
};

struct ShopMenu {
  int32_t shop = 0;
  int32_t* fade = nullptr;
  PartyStats* st = nullptr;
  ShopRecord record{};
  std::string name;
  std::vector<ShopMenuEntry> entries;
  int32_t cursor = 0;
  bool autochoose = false;
  int32_t blink = 0;
  int32_t heldpage = -1;

  int32_t last() const { return static_cast<int32_t>(entries.size()) - 1; }

  // The inn: false when its script took over and the shop ends.
  bool inn() {
    int32_t choice = 0;
    int32_t price = record[SHOP_INN_PRICE];
    if (inn_payment_screen(choice, price, *fade, *st, heldpage) != -1) return true;
    // Restoring comes before the script check, so a paid stay restores the party with or without a
    // script.
    revivefallen(*st);
    if (record[SHOP_INN_SCRIPT] > 0) {
      // Only a script that really starts ends the shop; on another result the menu goes on,
      // without the fade below.
      return start_script_instance(record[SHOP_INN_SCRIPT], nowscript + 1, true, "inn", 1) != START_STARTED;
    }
    fade_out_to(0, 0, 80);
    *fade = 1;
    return true;
  }

  // Runs the function of an entry; false when the shop ends.
  bool choose(int32_t action) {
    switch (action) {
      case SHOP_BUY: shop_buy_screen(shop, SHOP_MODE_BUY, record, *st); break;
      case SHOP_SELL: shop_sell_screen(shop, record); break;
      case SHOP_HIRE: shop_buy_screen(shop, SHOP_MODE_HIRE, record, *st); break;
      case SHOP_MAP:
        if (menuhooks.minimapview) menuhooks.minimapview();
        break;
      case SHOP_TEAM: team_screen(TEAM_MODE_TEAM, *st); break;
      case SHOP_EQUIP: {
        const int32_t slot = choose_party_hero(caption_text(108, "Equip Who?", 20), false);
        if (slot >= 0) equip_screen(slot, *st);
        break;
      }
      case SHOP_SAVE: {
        const int32_t slot = save_slot_chooser(SAVESLOTS_SAVE);
        if (slot >= 0) writesaveslot(slot, *st);
        break;
      }
      case SHOP_INN: return inn();
      default: break;
    }
    return true;
  }

  bool keys() {
    if (newpress(CTL_UP)) {
      cursor = std::max(cursor - 1, 0);
      play_menu_sound(gen[GEN_SOUND_CURSOR]);
    }
    if (newpress(CTL_DOWN)) {
      cursor = std::min(cursor + 1, last());
      play_menu_sound(gen[GEN_SOUND_CURSOR]);
    }
    if (newpress(CTL_MENU)) {
      play_menu_sound(gen[GEN_SOUND_CANCEL]);
      return false;
    }
    // autochoose is set when the menu is one function plus Exit. It acts on the first tick without
    // a key press, and the check after choose then closes the shop, so the player never has to
    // leave a menu with a single choice.
    if (newpress(CTL_USE) || autochoose) {
      const int32_t action = entries[static_cast<size_t>(cursor)].action;
      if (action == SHOP_EXIT) {
        play_menu_sound(gen[GEN_SOUND_CANCEL]);
        return false;
      }
      if (!choose(action)) return false;
      if (autochoose) return false;
    }
    return true;
  }

  void draw() {
    centerbox(160, 90, 8 * static_cast<int32_t>(name.size()) + 8, 16, 1, drawpage);
    print_centred(name, 85, ui_colour(13));
    const int32_t height = 10 * static_cast<int32_t>(entries.size()) + 10;
    // The box is placed by its centre, so adding half the height keeps its top at 104: 3 entries
    // give height 40 and centre 124, with captions at 109, 119 and 129.
    centerbox(160, 104 + height / 2, 96, height, 1, drawpage);
    for (int32_t i = 0; i <= last(); ++i)
      print_centred(entries[static_cast<size_t>(i)].caption, 109 + 10 * i, ui_colour(i == cursor ? 3 + blink : 1));
  }

  // An empty menu or a failed page hold returns before the loop, so there is no page to release on
  // those paths.
  void run() {
    load_shop_record(record, shop);
    name = getwordtext(record, SHOP_NAME_LEN, SHOP_NAME_MAX, 0);
    entries = build_shop_menu(record);
    if (entries.empty()) return;
    autochoose = entries.size() == 2;
    play_menu_sound(gen[GEN_SOUND_ACCEPT]);
    heldpage = hold_shown_page("shop_screen");
    if (heldpage < 0) return;
    run_screen_ticks(heldpage, fade, blink, [this] { return keys(); }, [this] { draw(); });
    // The key that closed the menu is cleared so that the caller does not take it as a fresh
    // press.
    controls[CTL_USE] = 0;
    controls[CTL_MENU] = 0;
    releasetemppage(heldpage);
  }
};

}  // namespace

bool shop_id_ok(int32_t shop, const char* who) {
  if (shop >= 0 && shop < SHOP_COUNT_MAX) return true;
  debuglogline(std::string(who) + ": shop " + std::to_string(shop) + " is outside 0.." +
               std::to_string(SHOP_COUNT_MAX - 1));
  return false;
}

void load_shop_record(ShopRecord& record, int32_t shop) {
  // Zeroing first means that a negative id, or a load that fills nothing, gives a shop with no
  // menu bits, which build_shop_menu turns into an empty menu.
  record.fill(0);
  if (shop < 0) return;
  // The destination is registered here because the load call below is not given one.
  setrecordbuffer(record, SHOP_RECORD_BYTES, -1);
  loadrecordset(game_lump("sho"), shop, 0);
}

int32_t shop_last_entry(const ShopRecord& record) {
  const int32_t last = record[SHOP_LAST_STOCK];
  if (last > SHOP_LAST_ENTRY) {
    debuglogline("shop: last stock entry " + std::to_string(last) + " kept to " + std::to_string(SHOP_LAST_ENTRY));
    return SHOP_LAST_ENTRY;
  }
  return std::max(last, -1);
}

std::vector<ShopMenuEntry> build_shop_menu(const ShopRecord& record) {
  std::vector<ShopMenuEntry> entries;
  for (int32_t action = 0; action < SHOP_ACTIONS; ++action) {
    const ShopMenuCaption& c = SHOP_CAPTIONS[static_cast<size_t>(action)];
    entries.push_back({caption_text(c.index, c.text, SHOP_CAPTION_MAX), action});
  }
  // Each enabled function moves to the next free position, so the enabled
  // ones keep their order.
  size_t enabled = 0;
  for (int32_t bit = 0; bit < SHOP_ACTIONS; ++bit) {
    if ((record[SHOP_MENU_BITS] >> bit & 1) == 0) continue;
    // Positions before enabled are settled and bits only rise, so the wanted entry is still at or
    // after that point and the search finds it. With bits 0 and 3 set, Buy swaps with itself, then
    // Inn swaps with Sell at position 1; the resize keeps those two.
    const auto it = std::find_if(entries.begin() + static_cast<std::ptrdiff_t>(enabled), entries.end(),
                                 [bit](const ShopMenuEntry& e) { return e.action == bit; });
    std::iter_swap(entries.begin() + static_cast<std::ptrdiff_t>(enabled), it);
    ++enabled;
  }
  entries.resize(enabled);
  if (enabled > 0) entries.push_back({caption_text(74, "Exit", SHOP_CAPTION_MAX), SHOP_EXIT});
  return entries;
}

void shop_screen(int32_t shop, int32_t& fade, PartyStats& st) {
  if (!shop_id_ok(shop, "shop_screen")) return;
  ShopMenu menu;
  menu.shop = shop;
  menu.fade = &fade;
  menu.st = &st;
  menu.run();
}

// choice is not reset here, so its incoming value decides which option is highlighted first. The
// loop runs on the caller's held page until keys returns false, and the page stays the caller's to
// release.
int32_t inn_payment_screen(int32_t& choice, int32_t& price, int32_t& fade, PartyStats& st, int32_t holdingpage) {
  StatNames statnames;
  load_stat_names(statnames);
  InnBox box;
  box.choice = &choice;
  box.price = price;
  box.money = statnames[STAT_NAME_MONEY];
  box.costs = caption_text(143, "THE INN COSTS", 20);
  box.youhave = caption_text(145, "You have", 20);
  box.pay = caption_text(49, "Pay", 10);
  box.cancel = caption_text(50, "Cancel", 10);
  play_menu_sound(gen[GEN_SOUND_ACCEPT]);
  run_screen_ticks(holdingpage, &fade, box.blink, [&box] { return box.keys(); }, [&box, &st] { box.draw(st); });
  return box.result;
}

void revivefallen(PartyStats& st) {
  // The option matters only for heroes at 0 HP or below: when it is set they are skipped entirely,
  // so their MP and level charges are not refilled either.
  const bool livingonly = genbit(GEN_OPTION_BITS, OPT_NO_REVIVE) != 0;
  for (int32_t slot = 0; slot < ACTIVE_SLOTS; ++slot) {
    if (heroes[static_cast<size_t>(slot)] <= 0) continue;
    StatRows& rows = st[static_cast<size_t>(slot)];
    if (livingonly && rows[STAT_CUR][STAT_HP] <= 0) continue;
    rows[STAT_CUR][STAT_HP] = rows[STAT_MAX][STAT_HP];
    rows[STAT_CUR][STAT_MP] = rows[STAT_MAX][STAT_MP];
    deallevelmp(slot, rows[STAT_CUR][STAT_LEVEL]);
  }
}
