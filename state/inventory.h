// The party's inventory of 600 item stacks, the game's 2048 tag bits and the
// tag test every condition of the game goes through, and the hero and item
// tags that follow the party and the inventory.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "gamedata/gen.h"
#include "gamedata/items.h"
#include "state/party.h"

constexpr int32_t ITEM_STACK_MAX = 99;
constexpr int32_t TAG_WORDS = 128;            // tags 0..127, 16 bits each
constexpr int32_t TAG_COUNT = TAG_WORDS * 16; // tag numbers 0..2047
constexpr int32_t HEROTAG_HEROES = 60;        // hero ids 0..59
constexpr int32_t ITEMTAG_ITEMS = 32001;      // item ids 0..32000

// The four tags of a hero definition, in this order.
enum HeroTagKind : int32_t { HEROTAG_HAVE = 0, HEROTAG_ALIVE = 1, HEROTAG_LEADER = 2, HEROTAG_ACTIVE = 3 };
// The four tags of an item, in this order.
enum ItemTagKind : int32_t {
  ITEMTAG_HAVE = 0, ITEMTAG_IN_INVENTORY = 1, ITEMTAG_EQUIPPED = 2, ITEMTAG_EQUIPPED_ACTIVE = 3,
};

extern InventoryTable inventory;
extern std::array<int32_t, TAG_WORDS> tags;
extern std::array<std::array<int32_t, 4>, HEROTAG_HEROES> herotags;
extern std::array<std::array<int32_t, 4>, ITEMTAG_ITEMS> itemtags;


// True for an item id the game defines (0..gen(82)); any other gets one log
// line naming where it came from.
bool inventory_item_ok(int32_t itemid, std::string_view where);
// Adds count of item (id + 1); what does not fit is dropped. An item the game
// does not define is refused whole, with one log line.
void add_inventory_items(int32_t itemid1, int32_t count);
// Removes up to count of item (id + 1); count is left holding the shortfall.
void take_inventory_items(int32_t itemid1, int32_t& count);

// A change of the inventory tried on a copy before it is made, so that a
// screen takes no money and no item for something that would not fit. The
// steps run in the order given, as the real change will; fits stays true
// while everything added has found room. Items the game does not define are
// passed over here (the real change refuses them with its log line).
struct InventoryTrial {
  InventoryTable table = inventory;
  bool fits = true;

  InventoryTrial& add(int32_t itemid1, int32_t count);
  InventoryTrial& take(int32_t itemid1, int32_t count);
  InventoryTrial& take_one_from_slot(int32_t slot);
};

int32_t count_inventory_item(int32_t itemid1);
// Uses one item of the slot; -1 when the slot became free, else 0.
int32_t use_one_from_slot(int32_t slot);
void refresh_inventory_caption(int32_t slot);
void refresh_inventory_captions();
// All 600 slots free, each caption eleven blanks.
void empty_inventory(InventoryTable& inv);
// The caption text of a slot with these fields (item names from the .itm lump).
std::string inventory_caption(const InventorySlot& slot);

// 0 gives the default; 1 false (0); -1 true (-1); |condition| >= 2048 the
// default; n > 1 true when tag n is on, n < -1 true when tag -n is off.
int32_t tag_condition_true(int32_t condition, int32_t defaultvalue);
// Tag n on (value non-zero) or off; tags 0, 1 and numbers outside the tag
// bits are left alone.
void set_tag(int32_t tag, int32_t value);
int32_t tag_is_on(int32_t tag);

void update_hero_tags(const PartyStats& st);
void update_item_tags();
// Copies the hero and item tag numbers from the definitions (a new game).
void load_hero_and_item_tags();
