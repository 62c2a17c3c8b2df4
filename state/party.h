// The 41 party slots and the per-hero arrays indexed by party slot (slots 0..3
// are the active party, 4..40 the reserve), and the operations that add heroes,
// level their statistics, equip them and move them between slots with every
// array in step.
#pragma once

#include <array>
#include <cstdint>
#include <string>

constexpr int32_t PARTY_SLOTS = 41;        // party slots 0..40
constexpr int32_t LAST_PARTY_SLOT = PARTY_SLOTS - 1;
constexpr int32_t ACTIVE_SLOTS = 4;        // slots 0..3 walk and fight
constexpr int32_t STAT_VALUES = 17;        // stats indices 0..16
constexpr int32_t STAT_COUNT = 12;         // the twelve statistics 0..11
constexpr int32_t EQUIP_SLOTS = 5;         // 0 weapon, 1..4 armour
constexpr int32_t BMENU_ENTRIES = 6;
constexpr int32_t SPELL_LISTS = 4;
constexpr int32_t SPELLS_PER_LIST = 24;
constexpr int32_t LMP_LEVELS = 8;
constexpr int32_t HBIT_WORDS = 5;
constexpr int32_t HMASK_WORDS = 4;
constexpr int32_t NEWSPELLBIT_WORDS = 246;  // six elements (96 bits) a slot
constexpr int32_t NEWSPELLBITS_PER_SLOT = 6;
constexpr int32_t PARTYPALETTE_ELEMENTS = 449;

// stats rows and the indices past the twelve statistics.
constexpr int32_t STAT_CUR = 0;
constexpr int32_t STAT_MAX = 1;
constexpr int32_t STAT_HP = 0;
constexpr int32_t STAT_MP = 1;
constexpr int32_t STAT_LEVEL = 12;          // row 1: levels gained by the latest award
constexpr int32_t STAT_WEAPON_PIC = 13;     // row 0 picture, row 1 palette
constexpr int32_t STAT_PICTURE = 14;        // row 0 battle, row 1 walkabout
constexpr int32_t STAT_PALETTE = 15;        // row 0 battle, row 1 walkabout
constexpr int32_t STAT_DEFAULT_WEAPON = 16; // row 0: item id + 1

// Battle-menu entries below 0.
constexpr int32_t BMENU_ITEMS = -10;        // -1..-4 are spell lists 0..3

using StatRows = std::array<std::array<int32_t, STAT_VALUES>, 2>;
using PartyStats = std::array<StatRows, PARTY_SLOTS>;

extern std::array<int32_t, PARTY_SLOTS> heroes;          // hero id + 1, 0 empty
extern std::array<std::string, PARTY_SLOTS> names;
extern PartyStats stats;
extern std::array<std::array<int32_t, EQUIP_SLOTS>, PARTY_SLOTS> eqstuff;  // item id + 1
extern std::array<std::array<int32_t, BMENU_ENTRIES>, PARTY_SLOTS> bmenu;
extern std::array<std::array<std::array<int32_t, SPELLS_PER_LIST>, SPELL_LISTS>, PARTY_SLOTS> spell;
extern std::array<std::array<int32_t, LMP_LEVELS>, PARTY_SLOTS> lmp;
extern std::array<std::array<int32_t, 2>, PARTY_SLOTS> exlev;  // experience, to pass the level
extern std::array<std::array<int32_t, HBIT_WORDS>, PARTY_SLOTS> hbits;
extern std::array<int32_t, HMASK_WORDS> hmask;           // lock bit of each slot
extern std::array<int32_t, NEWSPELLBIT_WORDS> newspellbits;
extern std::array<int32_t, PARTYPALETTE_ELEMENTS> partypalettes;  // 16 a walking hero

// True for a slot number 0..40.
bool party_slot_ok(int32_t slot);
// The hero's five bit words with the bits of its equipment ORed in; all zero
// (logged) for a slot outside 0..40. The status screen and battles read them.
std::array<int32_t, HBIT_WORDS> hero_bits_with_gear(int32_t slot);
// Zeroes every party array and empties the names (the start of a game).
void clear_party_arrays();

int32_t stat_at_level(int32_t level, int32_t lo, int32_t hi);
int32_t average_party_level(const PartyStats& st);
void add_hero_to_party(int32_t heroid1, int32_t slot, PartyStats& st, int32_t level);
void equip_item_in_slot(int32_t itemid1, int32_t slot, int32_t equipslot, int32_t defaultweapon1, PartyStats& st);
// Equipping without the inventory: the item has been taken from it already.
// False (logged) for a party or equipment slot out of range.
bool wear_item_in_slot(int32_t itemid1, int32_t slot, int32_t equipslot, PartyStats& st);
// True when equipping the item takes one from the inventory (the default
// weapon in the weapon slot is worn without).
bool equip_takes_from_inventory(int32_t itemid1, int32_t equipslot, int32_t defaultweapon1);
void unequip_slot(int32_t slot, int32_t equipslot, int32_t defaultweapon1, PartyStats& st, int32_t reequip);
// The item (id + 1) that unequipping the slot puts into the inventory, 0 for
// none (nothing worn, or the default weapon in the weapon slot).
int32_t unequip_gives_back(int32_t slot, int32_t equipslot, int32_t defaultweapon1);
void swap_party_slots(int32_t a, int32_t b, PartyStats& st);
// key 0 an empty slot, -1 any occupied slot, n > 0 hero id n - 1.
int32_t find_party_slot(int32_t key, int32_t first, int32_t last, int32_t step);
int32_t count_party_heroes(int32_t lastslot);
int32_t party_slot_of_rank(int32_t rank);
int32_t party_rank_of_hero(int32_t heroid);
void fill_empty_active_party(PartyStats& st);
void load_party_walkabouts(const PartyStats& st);
int32_t count_list_spells(int32_t slot, int32_t list);
void deallevelmp(int32_t slot, int32_t level);
// The MP an attack of this cost takes from a caster of this focus: focus takes
// off its percentage (rounded down in the caster's favour); never below 0.
int32_t focused_mp_cost(int32_t cost, int32_t focus);
// The lock bit of a party slot (hmask), -1 set or 0.
int32_t party_slot_locked(int32_t slot);
void set_party_slot_locked(int32_t slot, int32_t locked);

// Levels: experience needed to pass a level. Installed by the battle code
// (which owns the experience curve); until then a level needs 0.
using ExpCurveHook = int32_t (*)(int32_t level);
void set_exp_to_pass_level_hook(ExpCurveHook hook);
// The hero-naming screen for a slot, installed by the menus that own it.
using HeroNamingHook = void (*)(int32_t slot);
void set_hero_naming_hook(HeroNamingHook hook);
