/*
 * Reads a shop's fifty stock entries and runs the screen that sells its items or hires its heroes.
 * shop_buy_screen fills a BuyScreen and calls run, which loads the captions, pictures and entries,
 * sets the unset stock counts, and hands keys and draw to the tick loop. availability decides
 * which entries are listed and which are refused, and describe then caches the texts and pictures
 * of the cursor entry for drawing. A purchase changes the stock counts in playstate, so they
 * outlast the screen, and then both steps run again. The functions after the class decode the
 * entries and lay out their texts.
 */
#include "menus/buy.h"

#include <algorithm>

#include "engine/boxes.h"
#include "engine/debuglog.h"
#include "engine/fonts.h"
#include "engine/input.h"
#include "engine/records.h"
#include "engine/sprites.h"
#include "engine/video.h"
#include "gamedata/gen.h"
#include "gamedata/heroes.h"
#include "gamedata/items.h"
#include "gamedata/lumps.h"
#include "gamedata/names.h"
#include "gamedata/spritetypes.h"
#include "menus/menulayout.h"
#include "menus/menustack.h"
#include "menus/screenloop.h"
#include "menus/statusscreen.h"
#include "state/inventory.h"
#include "state/loopstate.h"
#include "state/playstate.h"

namespace {

constexpr int32_t LIST_ROWS = 15;
constexpr int32_t HIRE_SEARCH_LAST_SLOT = 37;
constexpr int32_t MESSAGE_TICKS = 10;
constexpr int32_t PRICE_BREAK_LENGTH = 39;
// A text of 17 characters or fewer stays whole; from 18 on split_item_info looks for a place to
// break it.
constexpr int32_t INFO_FIRST_LINE_MAX = 18;
constexpr int32_t ITEM_INFO_MAX = 35;
constexpr std::array<int32_t, 16> WALK_FRAMES = {1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 2, 2, 3, 3, 0};

bool newpress(int32_t control) { return controls[control] > 1; }

// Zero leaves the tags alone. The negation is done in 64 bits because the lowest int32_t has no
// positive counterpart.
void apply_stuff_tag(int32_t tag) {
  if (tag > 0) set_tag(tag, 1);
  if (tag < 0) set_tag(static_cast<int32_t>(-int64_t{tag}), 0);
}

void print_centred(const std::string& text, int32_t centre, int32_t y, int32_t colour) {
  printedged(text, centertextx(text, centre), y, colour, drawpage);
}

// While keys and draw run, the cursor stands on a shown entry: run starts the loop only when
// something is visible, and buy returns false once nothing is. Each change of the cursor has to be
// followed by describe, or the price, texts and pictures would belong to another entry.
struct BuyScreen {
  int32_t shop = 0;
  int32_t mode = SHOP_MODE_BUY;
  const ShopRecord* record = nullptr;
  PartyStats* st = nullptr;
  ShopStuff stuff;
  int32_t lastentry = -1;
  std::array<std::string, SHOP_ENTRIES> entrynames;
  // Hidden entries are skipped by the list and the cursor; unavailable ones can be stood on, but
  // buying them is refused.
  std::array<bool, SHOP_ENTRIES> hidden{}, unavailable{};
  int32_t visible = 0;
  int32_t emptyactive = 0;
  int32_t cursor = 0, top = 0;
  // Kept from describe, since buy and room_for_purchase read its trades flag as well as draw_lines
  // its text.
  PriceLines price;
  std::string info1, info2, detail;
  SpritePair hirepicture;
  bool hireshown = false;
  bool whocanequip = false;
  ItemRecord cursoritem{};
  std::string message;
  int32_t messagestyle = 0, messageticks = 0;
  int32_t blink = 0, walkstep = 0;
  std::array<SpritePair, ACTIVE_SLOTS> party;
  StatNames statnames;
  std::string tradelabel, refusallabel, weaponcaption, purchased, joined, instock, equipcaption, noroom;

  // Points into the game state, so a write through it changes the shop's lasting stock. The values
  // are 0 for unset, 1 for sold out, n + 1 for n left, and -1 for unlimited.
  int32_t* stock(int32_t e) const { return shop_stock_element(shop, e); }
  int32_t stock_value(int32_t e) const {
    const int32_t* element = stock(e);
    return element ? *element : 0;
  }
  int32_t word(int32_t e, int32_t w) const { return stuff.at(e, w); }
  bool is_hero(int32_t e) const { return word(e, STUFF_KIND) == STUFF_KIND_HERO; }
  bool is_item(int32_t e) const { return word(e, STUFF_KIND) == STUFF_KIND_ITEM; }

  // Has to run again after anything that changes money, inventory, party, tags or stock, because
  // every flag is worked out from those afresh. It must also come before describe, which reads
  // emptyactive.
  void availability() {
    emptyactive = ACTIVE_SLOTS;
    for (int32_t s = 0; s < ACTIVE_SLOTS; ++s)
      if (heroes[static_cast<size_t>(s)] > 0) --emptyactive;
    hidden.fill(false);
    unavailable.fill(false);
    visible = 0;
    for (int32_t e = 0; e <= lastentry; ++e) {
      const size_t i = static_cast<size_t>(e);
      // With mode 0 the test 1 - mode hides kind 1, the heroes; with mode 1 it hides kind 0, the
      // items. A stock of 1 means sold out, while unlimited stock, -1, passes.
      hidden[i] = stock_value(e) == 1 || word(e, STUFF_KIND) == 1 - mode ||
                  tag_condition_true(word(e, STUFF_BUY_CONDITION), -1) == 0;
      if (partymoney < word(e, STUFF_PRICE)) unavailable[i] = true;
      // Trade-in ids count from 0 with -1 for none, but the inventory functions take id + 1.
      for (const auto& [item, count] : shop_trade_ins(stuff, e))
        if (item >= 0 && count_inventory_item(item + 1) < count) unavailable[i] = true;
      // With no free active slot a hero stays in the list but is refused, and describe shows the
      // reason in info1.
      if (is_hero(e) && emptyactive == 0) unavailable[i] = true;
      if (!hidden[i]) ++visible;
    }
  }

  // The range test comes first, so the searches may pass -1 or an entry past the last without
  // reading outside the array.
  bool shown(int32_t e) const { return e >= 0 && e <= lastentry && !hidden[static_cast<size_t>(e)]; }
  int32_t first_visible_from(int32_t e) const {
    for (; e <= lastentry; ++e)
      if (shown(e)) return e;
    return -1;
  }
  int32_t last_visible_from(int32_t e) const {
    for (; e >= 0; --e)
      if (shown(e)) return e;
    return -1;
  }

  // Frees the picture of the hero described before, so moving along the list holds one picture at
  // a time. A failed load is only logged.
  void load_hire_picture(const HeroDef& hero) {
    free_sprite_pair(hirepicture);
    hirepicture.sprite = load_sprite_frames(SPRITE_HERO, hero.sprite);
    if (!hirepicture.sprite)
      debuglogline("Couldn't load hero sprite: " + lumpprefix + ".pt0#" + std::to_string(hero.sprite));
    hirepicture.pal = load_sprite_palette(hero.sprite_pal, SPRITE_HERO, hero.sprite);
    if (!hirepicture.pal)
      debuglogline("Failed to load palette for hireable hero (#" + std::to_string(hero.sprite_pal) + ")");
    hireshown = true;
  }

  // Everything is cleared first because an item and a hero fill different fields, and what the
  // last entry left would otherwise still be drawn.
  void describe() {
    info1.clear();
    info2.clear();
    detail.clear();
    hireshown = false;
    whocanequip = false;
    price = shop_price_lines(stuff, cursor, statnames[STAT_NAME_MONEY], tradelabel);
    if (is_item(cursor)) {
      loaditemdata(cursoritem, word(cursor, STUFF_ID));
      const int32_t slot = cursoritem[ITEM_EQUIP_SLOT];
      if (slot == 1) detail = equipcaption + " " + weaponcaption;
      // Slots 2 to 5 take their names from statnames 25 to 28; slot 1, the weapon, has a caption
      // of its own.
      if (slot >= 2 && slot <= 5) detail = equipcaption + " " + statnames[static_cast<size_t>(23 + slot)];
      const std::string text = getwordtext(cursoritem, ITEM_DESCRIPTION, ITEM_INFO_MAX, 0);
      std::tie(info1, info2) = split_item_info(text);
      whocanequip = slot >= 1;
    } else if (is_hero(cursor)) {
      HeroDef hero;
      read_hero_def(hero, word(cursor, STUFF_ID));
      // A negative starting level stands for the party's average level.
      const int32_t level = hero.def_level < 0 ? average_party_level(*st) : hero.def_level;
      ItemRecord weapon;
      loaditemdata(weapon, hero.def_weapon);
      // The hit points shown include the bonus of the hero's starting weapon. The sum is made in
      // 64 bits so that two large values can't overflow.
      const int64_t hp = int64_t{stat_at_level(level, hero.lev0[0], hero.lev99[0])} + weapon[ITEM_STAT_BONUS];
      detail = std::to_string(hp) + " " + statnames[STAT_HP];
      load_hire_picture(hero);
      if (emptyactive == 0) info1 = noroom;
    }
  }

  void step_up() {
    int32_t e = cursor - 1;
    while (e >= 0 && !shown(e)) --e;
    // With no shown entry above, the search ends at -1 and the cursor goes to the first shown
    // entry, which is where it already was.
    cursor = e >= 0 ? e : first_visible_from(0);
    top = std::min(top, cursor);
  }

  // Leaves top alone, unlike step_up: draw_list scrolls down by itself when it finds the cursor
  // below its rows.
  void step_down() {
    int32_t e = cursor + 1;
    while (e <= lastentry && !shown(e)) ++e;
    cursor = e <= lastentry ? e : last_visible_from(lastentry);
  }

  // An item the game defines, with room for it once the trade-ins are taken:
  // else nothing is paid.
  bool room_for_purchase() const {
    const int32_t item = word(cursor, STUFF_ID);
    if (!inventory_item_ok(item, "shop " + std::to_string(shop) + " entry " + std::to_string(cursor))) return false;
    // The purchase is tried out on a trial inventory, leaving the real one untouched. Trade-ins
    // are taken before the new item is added, as buy does, so a slot they empty counts as room.
    InventoryTrial trial;
    if (price.trades) {
      for (const auto& [tradein, count] : shop_trade_ins(stuff, cursor))
        if (tradein >= 0) trial.take(tradein + 1, count);
    }
    return trial.add(item + 1, 1).fits;
  }

  // False when the shop has nothing left to offer.
  bool buy() {
    const size_t i = static_cast<size_t>(cursor);
    if (unavailable[i]) {
      play_menu_sound(gen[GEN_SHOP_SOUND_REFUSED]);
      show_message(refusallabel + entrynames[i], 3);
      return true;
    }
    if (is_item(cursor) && !room_for_purchase()) {
      play_menu_sound(gen[GEN_SHOP_SOUND_REFUSED]);
      return true;
    }
    // Selling the last one takes the element from 2 to 1, sold out, and availability then hides
    // the entry. Unlimited stock, -1, fails the test and is never lowered.
    if (int32_t* element = stock(cursor); element && *element > 1) --*element;
    apply_stuff_tag(word(cursor, STUFF_BUY_TAG));
    add_party_money(-int64_t{word(cursor, STUFF_PRICE)});
    if (price.trades) {
      for (auto [item, count] : shop_trade_ins(stuff, cursor))
        if (item >= 0) take_inventory_items(item + 1, count);
    }
    if (is_item(cursor)) {
      play_menu_sound(gen[GEN_SHOP_SOUND_BUY]);
      add_inventory_items(word(cursor, STUFF_ID) + 1, 1);
      show_message(purchased + " " + entrynames[i], 4);
    } else if (is_hero(cursor)) {
      play_menu_sound(gen[GEN_SHOP_SOUND_HIRE]);
      const int32_t slot = find_party_slot(0, 0, HIRE_SEARCH_LAST_SLOT, 1);
      if (slot >= 0) add_hero_to_party(word(cursor, STUFF_ID) + 1, slot, *st, word(cursor, STUFF_RULE));
      show_message(entrynames[i] + " " + joined, 4);
    }
    update_hero_tags(*st);
    update_item_tags();
    availability();
    // The purchase may have hidden its own entry, by selling it out or by changing a tag. The
    // cursor then goes to the nearest shown entry above, else to the first in the list: if entry 4
    // sells out and 3 is hidden, it lands on 2.
    if (!shown(cursor)) {
      const int32_t before = last_visible_from(cursor);
      cursor = before >= 0 ? before : first_visible_from(0);
      if (cursor < 0) return false;
      top = std::min(top, cursor);
    }
    describe();
    return true;
  }

  // A new message replaces the one on show and starts the count again; draw_lines lowers the count
  // once a draw.
  void show_message(std::string text, int32_t style) {
    message = std::move(text);
    messagestyle = style;
    messageticks = MESSAGE_TICKS;
  }

  // Up and down are tested one after the other, so both in one tick move up and then down. The
  // menu key is tested before the use key, so pressing both leaves without buying.
  bool keys() {
    if (newpress(CTL_UP)) {
      play_menu_sound(gen[GEN_SOUND_CURSOR]);
      step_up();
      describe();
    }
    if (newpress(CTL_DOWN)) {
      play_menu_sound(gen[GEN_SOUND_CURSOR]);
      step_down();
      describe();
    }
    if (newpress(CTL_MENU)) return false;
    if (newpress(CTL_USE)) return buy();
    return true;
  }

  void draw_details() {
    centerbox(80, 94, 150, 168, 1, drawpage);
    centerbox(240, 94, 150, 168, 1, drawpage);
    const std::string money = std::to_string(partymoney) + " " + statnames[STAT_NAME_MONEY];
    centerbox(240, 20, 8 * static_cast<int32_t>(money.size()) + 8, 12, 4, drawpage);
    printedged(money, centertextx(money + " ", 240), 15, ui_colour(13), drawpage);
    // y moves on only for lines that are drawn, so the block has no gaps: with info1, a detail and
    // a stock count but no info2, the lines stand at 30, 40, 50 and 60.
    int32_t y = 30;
    print_centred(entrynames[static_cast<size_t>(cursor)], 240, y, ui_colour(1));
    for (const std::string* line : {&info1, &info2}) {
      if (line->empty()) continue;
      y += 10;
      print_centred(*line, 240, y, ui_colour(2));
    }
    if (!detail.empty()) {
      y += 10;
      print_centred(detail, 240, y, ui_colour(1));
    }
    // The element holds the count plus 1, so 4 is shown as 3. Unlimited stock, -1, gets no line.
    if (stock_value(cursor) > 1) {
      y += 10;
      print_centred(std::to_string(stock_value(cursor) - 1) + " " + instock + " ", 240, y, ui_colour(1));
    }
  }

  void draw_pictures() {
    const int32_t frame = WALK_FRAMES[static_cast<size_t>(walkstep)];
    if (hireshown) {
      centerbox(240, 130, 36, 44, 4, drawpage);
      spritedrawscaled(spriteframe_at(hirepicture.sprite, frame), hirepicture.pal, 224, 110, 1, 1, drawpage);
    }
    if (!whocanequip) return;
    // Each active slot gets a box, highlighted when its hero can equip the item. Hero numbers
    // count from 1 and the item's bits from 0, hence hero - 1. Heroes who can equip it walk; the
    // others stay on frame 0.
    for (int32_t k = 0; k < ACTIVE_SLOTS; ++k) {
      const int32_t hero = heroes[static_cast<size_t>(k)];
      const bool able = hero > 0 && readbit(cursoritem, ITEM_EQUIPPABLE_BITS, hero - 1) != 0;
      edgeboxstyle(169 + 36 * k, 128, 34, 44, able ? 3 : 0, drawpage, 0, 1);
      const SpritePair& pair = party[static_cast<size_t>(k)];
      if (hero > 0 && pair.sprite)
        spritedrawscaled(spriteframe_at(pair.sprite, able ? frame : 0), pair.pal, 170 + 36 * k, 130, 1, 1, drawpage);
    }
  }

  // Rows are counted by shown entries, not by entry number, so hidden ones leave no blank lines.
  // With all entries shown, top 0 and the cursor on 15, this draw shows 0 to 14 and sets top to 1,
  // and the next draw reaches the cursor.
  void draw_list() {
    int32_t row = 0;
    bool cursorshown = false;
    for (int32_t e = std::max(top, 0); e <= lastentry && row < LIST_ROWS; ++e) {
      if (!shown(e)) continue;
      const bool here = e == cursor;
      cursorshown = cursorshown || here;
      int32_t colour = here ? 3 + blink : 1;
      if (unavailable[static_cast<size_t>(e)]) colour = here ? 1 + blink : 2;
      printedged(entrynames[static_cast<size_t>(e)], 10, 15 + 10 * row, ui_colour(colour), drawpage);
      ++row;
    }
    // The list catches up with a cursor below it one entry a tick.
    if (!cursorshown) top = std::max(first_visible_from(top + 1), 0);
  }

  // The message is drawn after the price because their boxes overlap, and it has to cover the
  // price while it lasts.
  void draw_lines() {
    if (!price.first.empty()) {
      const bool two = !price.second.empty();
      centerbox(160, 186, 8 * static_cast<int32_t>(price.first.size()) + 8, two ? 22 : 12, 1, drawpage);
      print_centred(price.first, 160, two ? 177 : 182, ui_colour(13));
      if (two) print_centred(price.second, 160, 187, ui_colour(13));
    }
    if (messageticks > 0) {
      --messageticks;
      centerbox(160, 178, 8 * static_cast<int32_t>(message.size()) + 8, 12, messagestyle, drawpage);
      print_centred(message, 160, 173, ui_colour(3 + blink));
    }
  }

  void draw() {
    // The walk advances only on draws where blink is 1, and wraps to the first step after the
    // sixteenth.
    if (blink == 1) walkstep = (walkstep + 1) % static_cast<int32_t>(WALK_FRAMES.size());
    draw_details();
    draw_pictures();
    draw_list();
    draw_lines();
  }

  void load_party_pictures() {
    for (int32_t s = 0; s < ACTIVE_SLOTS; ++s) {
      if (heroes[static_cast<size_t>(s)] <= 0) continue;
      SpritePair& pair = party[static_cast<size_t>(s)];
      const int32_t picture = (*st)[static_cast<size_t>(s)][STAT_CUR][STAT_PICTURE];
      pair.sprite = load_sprite_frames(SPRITE_HERO, picture);
      if (!pair.sprite) debuglogline("Couldn't load hero sprite: " + lumpprefix + ".pt0#" + std::to_string(picture));
      pair.pal = load_sprite_palette((*st)[static_cast<size_t>(s)][STAT_CUR][STAT_PALETTE], SPRITE_HERO, picture);
      if (!pair.pal) debuglogline("Failed to load palette for hero (#" + std::to_string(s) + ")");
    }
  }

  void read_captions() {
    load_stat_names(statnames);
    const bool hire = mode == SHOP_MODE_HIRE;
    // The blank is added here because both labels are put directly in front of a name or a count.
    tradelabel = (hire ? caption_text(87, "Joins for", 20) : caption_text(85, "Trade for", 20)) + " ";
    refusallabel = (hire ? caption_text(91, "Cannot Hire", 20) : caption_text(89, "Cannot Afford", 20)) + " ";
    weaponcaption = caption_text(38, "Weapon", 10);
    purchased = caption_text(93, "Purchased", 20);
    joined = caption_text(95, "Joined!", 20);
    instock = caption_text(97, "in stock", 20);
    equipcaption = caption_text(99, "Equip:", 10);
    noroom = caption_text(100, "No Room in Party", 20);
  }

  void run() {
    const int32_t heldpage = hold_shown_page("shop_buy_screen");
    if (heldpage < 0) return;
    read_captions();
    load_party_pictures();
    load_shop_stuff(stuff, shop);
    // The entries have to be loaded before init_shop_stock, which takes the starting counts from
    // them, and the stock has to be set before availability, which would take an unset 0 for an
    // entry that is not sold out.
    lastentry = shop_last_entry(*record);
    for (int32_t e = 0; e <= lastentry; ++e) entrynames[static_cast<size_t>(e)] = shop_entry_name(stuff, e);
    init_shop_stock(shop, *record, stuff);
    availability();
    // A shop with nothing to show skips the loop but still goes through the clean-up below.
    if (visible > 0) {
      cursor = first_visible_from(0);
      top = 0;
      describe();
      play_menu_sound(gen[GEN_SOUND_ACCEPT]);
      run_screen_ticks(heldpage, nullptr, blink, [this] { return keys(); }, [this] { draw(); });
    }
    for (SpritePair& pair : party) free_sprite_pair(pair);
    free_sprite_pair(hirepicture);
    releasetemppage(heldpage);
    play_menu_sound(gen[GEN_SOUND_CANCEL]);
    load_party_walkabouts(*st);
  }
};

}  // namespace

// Any word outside the entries or past the width reads as 0, and so does every word before the
// entries are loaded, so callers need no checks of their own.
int32_t ShopStuff::at(int32_t entry, int32_t word) const {
  if (entry < 0 || entry >= SHOP_ENTRIES || word < 0 || word >= width) return 0;
  const size_t i = static_cast<size_t>(entry) * static_cast<size_t>(width) + static_cast<size_t>(word);
  return i < words.size() ? words[i] : 0;
}

// Gives a view, not a copy: it holds only until words is assigned again.
std::span<const int32_t> ShopStuff::entry(int32_t e) const {
  if (e < 0 || e >= SHOP_ENTRIES || words.size() < static_cast<size_t>(SHOP_ENTRIES) * static_cast<size_t>(width))
    return {};
  return std::span<const int32_t>(words).subspan(static_cast<size_t>(e) * static_cast<size_t>(width),
                                                 static_cast<size_t>(width));
}

// Record sizes are in bytes and a word takes two. At least 1 keeps the width usable when the size
// is 0.
int32_t shop_stuff_width() { return std::max(record_bytes_now(RS_SHOPSTOCK) / 2, 1); }

void load_shop_stuff(ShopStuff& stuff, int32_t shop) {
  stuff.width = shop_stuff_width();
  // Zeroed before the shop id is checked, so a refused id leaves empty entries and not those of an
  // earlier load.
  stuff.words.assign(static_cast<size_t>(SHOP_ENTRIES + 1) * static_cast<size_t>(stuff.width), 0);
  if (!shop_id_ok(shop, "load_shop_stuff")) return;
  int32_t stored = record_bytes_stored(RS_SHOPSTOCK) / 2;
  if (stored <= 0) stored = stuff.width;
  std::vector<int32_t> record(static_cast<size_t>(SHOP_ENTRIES) * static_cast<size_t>(stored), 0);
  setrecordbuffer(record, SHOP_ENTRIES * 2 * stored, -1);
  loadrecordset(game_lump("stf"), shop, 0);
  // The stored entries may be narrower or wider than those in memory, so each is copied to its own
  // place and only the words both have are kept. With 30 words stored and 40 in memory, entry 2
  // goes from word 60 to word 80, and its last 10 words stay 0.
  const int32_t kept = std::min(stored, stuff.width);
  for (int32_t e = 0; e < SHOP_ENTRIES; ++e)
    std::copy_n(record.begin() + static_cast<std::ptrdiff_t>(e) * stored, kept,
                stuff.words.begin() + static_cast<std::ptrdiff_t>(e) * stuff.width);
}

int32_t* shop_stock_element(int32_t shop, int32_t entry) {
  if (shop < 0 || shop >= SHOP_COUNT_MAX || entry < 0 || entry >= SHOP_ENTRIES) {
    debuglogline("shop stock: shop " + std::to_string(shop) + " entry " + std::to_string(entry) + " has no room");
    return nullptr;
  }
  // Each shop has fifty elements in a row: entry 7 of shop 2 is element 107.
  return &playstate.stock[static_cast<size_t>(shop * SHOP_ENTRIES + entry)];
}

void init_shop_stock(int32_t shop, const ShopRecord& record, const ShopStuff& stuff) {
  if (!shop_id_ok(shop, "init_shop_stock")) return;
  const int32_t last = shop_last_entry(record);
  for (int32_t e = 0; e <= last; ++e) {
    int32_t* element = shop_stock_element(shop, e);
    // Only 0 counts as unset, so stock already bought down survives the next visit. This is why
    // sold out is stored as 1: a 0 would be filled up again.
    if (!element || *element != 0) continue;
    const int32_t start = stuff.at(e, STUFF_START_STOCK);
    *element = start >= 0 ? start + 1 : start;
  }
}

std::array<std::pair<int32_t, int32_t>, SHOP_TRADE_INS> shop_trade_ins(const ShopStuff& stuff, int32_t entry) {
  std::array<std::pair<int32_t, int32_t>, SHOP_TRADE_INS> pairs;
  pairs[0] = {stuff.at(entry, STUFF_TRADE_IN) - 1, stuff.at(entry, STUFF_TRADE_IN_COUNT) + 1};
  // The later trade-ins lie in pairs after the first one's count: the items in words 31, 33 and
  // 35, the counts in 32, 34 and 36. A pair of zero words becomes item -1 with count 1, so the
  // item has to be tested before the count is used.
  for (int32_t k = 1; k < SHOP_TRADE_INS; ++k)
    pairs[static_cast<size_t>(k)] = {stuff.at(entry, STUFF_GIVEN_BACK_COUNT + 2 * k) - 1,
                                     stuff.at(entry, STUFF_TRADE_IN_COUNT + 2 * k) + 1};
  return pairs;
}

std::string shop_entry_name(const ShopStuff& stuff, int32_t entry) {
  const std::span<const int32_t> words = stuff.entry(entry);
  if (words.empty()) return "";
  return getwordtext(words, STUFF_NAME_LEN, STUFF_NAME_MAX, 0);
}

// Joins the price and the trade-ins into one line, such as "100 Gold and a Potion and 3 Herb".
// Without a price of at least 1 the line begins with tradelabel instead, as in "Trade for Potion
// and 3 Herb".
PriceLines shop_price_lines(const ShopStuff& stuff, int32_t entry, const std::string& money,
                            const std::string& tradelabel) {
  PriceLines lines;
  std::string& line = lines.first;
  const int32_t price = stuff.at(entry, STUFF_PRICE);
  if (price >= 1) line = std::to_string(price) + " " + money;
  for (const auto& [item, count] : shop_trade_ins(stuff, entry)) {
    if (item < 0) continue;
    if (line.empty()) line = tradelabel;
    else line += std::string(" ") + (count == 1 ? caption_text(81, "and a", 10) : caption_text(153, "and", 10)) + " ";
    if (count != 1) line += std::to_string(count) + " ";
    line += item_title(item);
    lines.trades = true;
  }
  if (static_cast<int32_t>(line.size()) >= PRICE_BREAK_LENGTH) {
    // Positions count from 1: the last blank from 38 down to 20, else 19.
    size_t at = 19;
    // The blank itself is dropped: found at position 30, it leaves 29 characters on the first
    // line, and the second begins with the 31st.
    for (size_t p = 38; p >= 20; --p) {
      if (line[p - 1] == ' ') {
        at = p;
        break;
      }
    }
    lines.second = line.substr(at);
    line.resize(at - 1);
  }
  return lines;
}

std::pair<std::string, std::string> split_item_info(const std::string& info) {
  std::string first = info, second;
  if (static_cast<int32_t>(info.size()) < INFO_FIRST_LINE_MAX) return {first, second};
  // Searches back from the 18th character for the last place to break. "Restores fifty hit points"
  // breaks at the blank in position 15, giving "Restores fifty" and "hit points". A '-', ',' or
  // '.' stays at the end of the first line; only a blank is removed.
  for (size_t p = INFO_FIRST_LINE_MAX; p >= 1; --p) {
    const char c = info[p - 1];
    if (c != ' ' && c != '-' && c != ',' && c != '.') continue;
    if (p >= 2) {
      first = info.substr(0, p);
      second = info.substr(p);
    }
    break;
  }
  if (!first.empty() && first.back() == ' ') first.pop_back();
  if (first.size() > static_cast<size_t>(INFO_FIRST_LINE_MAX)) first.resize(INFO_FIRST_LINE_MAX);
  return {first, second};
}

void shop_buy_screen(int32_t shop, int32_t mode, const ShopRecord& record, PartyStats& st) {
  if (!shop_id_ok(shop, "shop_buy_screen")) return;
  BuyScreen screen;
  screen.shop = shop;
  // Any mode other than hire becomes buy, because availability works out the kind to hide as 1 -
  // mode and needs 0 or 1.
  screen.mode = mode == SHOP_MODE_HIRE ? SHOP_MODE_HIRE : SHOP_MODE_BUY;
  // The screen keeps only pointers to the caller's record and stats, which is enough because it is
  // gone before this function returns.
  screen.record = &record;
  screen.st = &st;
  screen.run();
}
