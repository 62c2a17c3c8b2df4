/*
 * Holds the party in arrays that share one slot index and carries out what changes a slot:
 * joining, equipping, dealing out spell charges, swapping. The stats are passed in as st, while
 * heroes, equipment and spells are changed directly in the shared arrays, so a caller must pass
 * the table that belongs to them. Equipping adds an item's bonuses to the stats and unequipping
 * subtracts them, and both move the item through the inventory except for the default weapon.
 * Functions that go by rank count the occupied active slots from the front and skip the empty
 * ones.
 */
#include "state/party.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/debuglog.h"
#include "engine/records.h"
#include "engine/util.h"
#include "engine/video.h"
#include "gamedata/gen.h"
#include "gamedata/heroes.h"
#include "gamedata/items.h"
#include "gamedata/lumps.h"
#include "gamedata/palettes.h"
#include "state/inventory.h"

// Hero id plus 1, 0 for an empty slot. A new array indexed by slot has to be added to
// clear_party_arrays, add_hero_to_party and swap_party_slots as well, or a hero would take over or
// leave behind another's data.
std::array<int32_t, PARTY_SLOTS> heroes{};
std::array<std::string, PARTY_SLOTS> names;
PartyStats stats{};
std::array<std::array<int32_t, EQUIP_SLOTS>, PARTY_SLOTS> eqstuff{};
std::array<std::array<int32_t, BMENU_ENTRIES>, PARTY_SLOTS> bmenu{};
std::array<std::array<std::array<int32_t, SPELLS_PER_LIST>, SPELL_LISTS>, PARTY_SLOTS> spell{};
std::array<std::array<int32_t, LMP_LEVELS>, PARTY_SLOTS> lmp{};
std::array<std::array<int32_t, 2>, PARTY_SLOTS> exlev{};
std::array<std::array<int32_t, HBIT_WORDS>, PARTY_SLOTS> hbits{};
std::array<int32_t, HMASK_WORDS> hmask{};
std::array<int32_t, NEWSPELLBIT_WORDS> newspellbits{};
std::array<int32_t, PARTYPALETTE_ELEMENTS> partypalettes{};

namespace {

ExpCurveHook exp_curve_hook = nullptr;
HeroNamingHook hero_naming_hook = nullptr;

constexpr int32_t WALKABOUT_SET_BYTES = 1600;
constexpr int32_t WALKABOUT_PAGE = 2;
constexpr int32_t WALKABOUT_BAND_ROWS = 5;
constexpr int32_t WALKABOUT_BAND_LAST_ROW = 19;
constexpr int32_t WALKABOUT_SPRITE_TYPE = 4;

bool slot_checked(int32_t slot, const char* where) {
  if (party_slot_ok(slot)) return true;
  debuglogline(std::string(where) + ": invalid party slot " + std::to_string(slot));
  return false;
}

// A cap of 0 or less means that the stat has no cap.
int32_t cap_of(int32_t stat) { return gen[GEN_STAT_CAP_FIRST + stat]; }

int32_t add_saturated(int32_t a, int32_t b) { return saturate32(static_cast<int64_t>(a) + b); }

}  // namespace

bool party_slot_ok(int32_t slot) { return slot >= 0 && slot < PARTY_SLOTS; }

std::array<int32_t, HBIT_WORDS> hero_bits_with_gear(int32_t slot) {
  std::array<int32_t, HBIT_WORDS> bits{};
  if (!party_slot_ok(slot)) {
    debuglogline("hero_bits_with_gear: bad party slot " + std::to_string(slot));
    return bits;
  }
  // Works on a copy, so the bits an item lends are gone once it is taken off and hbits keeps the
  // hero's own.
  bits = hbits[static_cast<size_t>(slot)];
  for (int32_t equipped : eqstuff[static_cast<size_t>(slot)]) {
    if (equipped <= 0) continue;
    ItemRecord item;
    loaditemdata(item, equipped - 1);
    for (int32_t i = 0; i < HBIT_WORDS; ++i)
      bits[static_cast<size_t>(i)] |= item[static_cast<size_t>(ITEM_HERO_BITS + i)];
  }
  return bits;
}

void clear_party_arrays() {
  heroes.fill(0);
  for (std::string& name : names) name.clear();
  stats = PartyStats{};
  for (auto& row : eqstuff) row.fill(0);
  for (auto& row : bmenu) row.fill(0);
  for (auto& lists : spell) {
    for (auto& list : lists) list.fill(0);
  }
  for (auto& row : lmp) row.fill(0);
  for (auto& row : exlev) row.fill(0);
  for (auto& row : hbits) row.fill(0);
  hmask.fill(0);
  newspellbits.fill(0);
}

void set_exp_to_pass_level_hook(ExpCurveHook hook) { exp_curve_hook = hook; }
void set_hero_naming_hook(HeroNamingHook hook) { hero_naming_hook = hook; }

int32_t stat_at_level(int32_t level, int32_t lo, int32_t hi) {
  if (level < 0) return 0;
  const double l = level;
  // The curve is scaled so that level 0 gives lo and level 99 gives hi: (99 / 50 + 0.8) * 99 is
  // 275.22, almost the divisor, so with lo 10 and hi 100 the value is about 100.1 and rounds to
  // 100.
  const double value = (l / 50.0 + 0.8) * l * ((static_cast<double>(hi) - lo) / 275.222) + lo + 0.1;
  const double rounded = std::nearbyint(value);
  // Limited before the cast, because converting a double outside the 32-bit range is undefined.
  if (!(rounded >= std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  if (rounded > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(rounded);
}

int32_t average_party_level(const PartyStats& st) {
  int64_t total = 0;
  int32_t count = 0;
  for (int32_t slot = 0; slot < ACTIVE_SLOTS; ++slot) {
    if (heroes[slot] <= 0) continue;
    total += st[slot][STAT_CUR][STAT_LEVEL];
    ++count;
  }
  if (count == 0) return 0;
  return round_half_even(static_cast<double>(total) / count);
}

int32_t party_slot_locked(int32_t slot) {
  if (!party_slot_ok(slot)) return 0;
  return readbit(hmask, 0, slot) != 0 ? -1 : 0;
}

void set_party_slot_locked(int32_t slot, int32_t locked) {
  if (!party_slot_ok(slot)) return;
  setbit(hmask, 0, slot, locked != 0 ? 1 : 0);
}

int32_t focused_mp_cost(int32_t cost, int32_t focus) {
  if (focus <= 0) return std::max(cost, 0);
  // cost / (100 / focus) in floating point, as the cost tables of games expect.
  const double saved = std::floor(cost / (100.0 / focus));
  // Cost 10 with focus 25 saves floor(10 / 4) = 2 and costs 8. A focus above 100 would save more
  // than the whole cost, so the result is held at 0 or more.
  return static_cast<int32_t>(std::clamp(cost - saved, 0.0, static_cast<double>(std::max(cost, 0))));
}

void deallevelmp(int32_t slot, int32_t level) {
  if (!slot_checked(slot, "deallevelmp")) return;
  auto& charges = lmp[slot];
  charges.fill(0);
  if (level < 0) return;
  // Charges go to levels 0; 0, 1; 0, 1, 2; ... 0..7 and then start again, so a
  // whole round of 36 charges gives level k eight minus k charges.
  constexpr int64_t ROUND = 36;
  // Level 0 already gives one charge. Level 4 deals five, to 0, 0, 1, 0, 1, which leaves three at
  // level 0 and two at level 1.
  const int64_t total = static_cast<int64_t>(level) + 1;
  const int64_t rounds = total / ROUND;
  for (int32_t k = 0; k < LMP_LEVELS; ++k) charges[k] = saturate32(rounds * (LMP_LEVELS - k));
  int32_t j = 0;
  int32_t m = 0;
  for (int64_t c = 0; c < total % ROUND; ++c) {
    charges[j] += 1;
    j += 1;
    if (j > m) {
      j = 0;
      m += 1;
      if (m > LMP_LEVELS - 1) m = 0;
    }
  }
}

void add_hero_to_party(int32_t heroid1, int32_t slot, PartyStats& st, int32_t level) {
  if (!slot_checked(slot, "add_hero_to_party")) return;
  HeroDef hero;
  read_hero_def(hero, heroid1 - 1);
  ItemRecord weapon;
  loaditemdata(weapon, hero.def_weapon);

  int32_t lev = level >= 0 ? level : hero.def_level;
  // Asked before heroes[slot] is set: a slot that was empty would otherwise add its stale level to
  // the average.
  if (lev < 0) lev = average_party_level(st);

  heroes[slot] = heroid1;
  eqstuff[slot].fill(0);
  eqstuff[slot][0] = add_saturated(hero.def_weapon, 1);

  for (int32_t i = 0; i < STAT_COUNT; ++i) {
    const int32_t value = add_saturated(stat_at_level(lev, hero.lev0[i], hero.lev99[i]), weapon[ITEM_STAT_BONUS + i]);
    st[slot][STAT_CUR][i] = value;
    st[slot][STAT_MAX][i] = value;
  }
  // For the picture entries the two rows are not current and maximum: the weapon's picture goes in
  // one and its palette in the other.
  st[slot][STAT_CUR][STAT_WEAPON_PIC] = weapon[ITEM_WEAPON_PICTURE];
  st[slot][STAT_MAX][STAT_WEAPON_PIC] = weapon[ITEM_WEAPON_PALETTE];

  auto& menu = bmenu[slot];
  menu.fill(0);
  menu[0] = std::max(weapon[ITEM_WEAPON_ATTACK], 1);
  // Named lists close up without gaps: with lists 0 and 2 named the menu reads attack, -1, -3,
  // BMENU_ITEMS.
  int32_t entry = 1;
  for (int32_t list = 0; list < SPELL_LISTS; ++list) {
    if (!hero.list_name[list].empty()) menu[entry++] = -(list + 1);
  }
  menu[entry] = BMENU_ITEMS;

  for (int32_t list = 0; list < SPELL_LISTS; ++list) {
    for (int32_t e = 0; e < SPELLS_PER_LIST; ++e) {
      const HeroSpellEntry& known = hero.spell_lists[list][e];
      // The level is stored plus 1, so 0 means not learned by level and 6 means known from level
      // 5.
      const bool learned = known.attack > 0 && known.level > 0 && lev >= known.level - 1;
      spell[slot][list][e] = learned ? known.attack : 0;
    }
  }
  for (int32_t i = 0; i < 3; ++i) hbits[slot][i] = hero.bits[i];
  deallevelmp(slot, lev);
  st[slot][STAT_CUR][STAT_LEVEL] = lev;
  st[slot][STAT_MAX][STAT_LEVEL] = 0;
  exlev[slot][0] = 0;
  exlev[slot][1] = exp_curve_hook != nullptr ? exp_curve_hook(lev) : 0;
  std::fill_n(newspellbits.begin() + slot * NEWSPELLBITS_PER_SLOT, NEWSPELLBITS_PER_SLOT, 0);
  set_party_slot_locked(slot, 0);
  // The STAT_CUR row takes the hero's sprite and palette, the STAT_MAX row the walkabout ones,
  // which load_party_walkabouts reads.
  st[slot][STAT_CUR][STAT_PICTURE] = hero.sprite;
  st[slot][STAT_CUR][STAT_PALETTE] = hero.sprite_pal;
  st[slot][STAT_MAX][STAT_PICTURE] = hero.walk_sprite;
  st[slot][STAT_MAX][STAT_PALETTE] = hero.walk_sprite_pal;
  st[slot][STAT_CUR][STAT_DEFAULT_WEAPON] = add_saturated(hero.def_weapon, 1);
  // Written before the naming hook runs, so that a name chosen there is not overwritten by the one
  // from the definition.
  names[slot] = hero.name;
  // Hero bit 24 (word 1, bit 8): the player names the hero on joining.
  if ((hero.bits[1] & 0x100) != 0 && hero_naming_hook != nullptr) hero_naming_hook(slot);
}

// Adds the new item's bonuses without taking off those of an item already worn there, so
// unequip_slot has to run first. False means that nothing was changed.
bool wear_item_in_slot(int32_t itemid1, int32_t slot, int32_t equipslot, PartyStats& st) {
  if (!slot_checked(slot, "equip_item_in_slot")) return false;
  if (equipslot < 0 || equipslot >= EQUIP_SLOTS) {
    debuglogline("equip_item_in_slot: invalid equipment slot " + std::to_string(equipslot));
    return false;
  }
  ItemRecord item;
  loaditemdata(item, itemid1 - 1);
  for (int32_t i = 0; i < STAT_COUNT; ++i) {
    int32_t& cur = st[slot][STAT_CUR][i];
    int32_t& max = st[slot][STAT_MAX][i];
    max = add_saturated(max, item[ITEM_STAT_BONUS + i]);
    // Stats after MP follow their maximum, while HP and MP keep the current value: 30 of 50 with a
    // bonus of 20 becomes 30 of 70.
    if (i > STAT_MP) cur = max;
    cur = std::min(cur, max);
    if (cap_of(i) > 0) {
      cur = std::min(cur, cap_of(i));
      max = std::min(max, cap_of(i));
    }
  }
  if (equipslot == 0) {
    st[slot][STAT_CUR][STAT_WEAPON_PIC] = item[ITEM_WEAPON_PICTURE];
    st[slot][STAT_MAX][STAT_WEAPON_PIC] = item[ITEM_WEAPON_PALETTE];
    bmenu[slot][0] = std::max(item[ITEM_WEAPON_ATTACK], 1);
  }
  eqstuff[slot][equipslot] = itemid1;
  return true;
}

bool equip_takes_from_inventory(int32_t itemid1, int32_t equipslot, int32_t defaultweapon1) {
  // The default weapon in equipment slot 0 exists outside the inventory: it is neither taken from
  // it when equipped nor given back when removed. The same item in another equipment slot is
  // treated like any other.
  return !(equipslot == 0 && itemid1 == defaultweapon1);
}

void equip_item_in_slot(int32_t itemid1, int32_t slot, int32_t equipslot, int32_t defaultweapon1, PartyStats& st) {
  if (!wear_item_in_slot(itemid1, slot, equipslot, st)) return;
  if (equip_takes_from_inventory(itemid1, equipslot, defaultweapon1)) {
    int32_t one = 1;
    take_inventory_items(itemid1, one);
  }
}

int32_t unequip_gives_back(int32_t slot, int32_t equipslot, int32_t defaultweapon1) {
  if (!party_slot_ok(slot) || equipslot < 0 || equipslot >= EQUIP_SLOTS) return 0;
  const int32_t worn = eqstuff[slot][equipslot];
  return worn != 0 && equip_takes_from_inventory(worn, equipslot, defaultweapon1) ? worn : 0;
}

void unequip_slot(int32_t slot, int32_t equipslot, int32_t defaultweapon1, PartyStats& st, int32_t reequip) {
  if (!slot_checked(slot, "unequip_slot")) return;
  if (equipslot < 0 || equipslot >= EQUIP_SLOTS) {
    debuglogline("unequip_slot: invalid equipment slot " + std::to_string(equipslot));
    return;
  }
  const int32_t worn = eqstuff[slot][equipslot];
  if (worn == 0) return;
  ItemRecord item;
  loaditemdata(item, worn - 1);
  for (int32_t i = 0; i < STAT_COUNT; ++i) {
    int32_t& cur = st[slot][STAT_CUR][i];
    int32_t& max = st[slot][STAT_MAX][i];
    max = saturate32(static_cast<int64_t>(max) - item[ITEM_STAT_BONUS + i]);
    if (i > STAT_MP) cur = max;
    cur = std::min(cur, max);
  }
  // Has to come before the slot is cleared, since unequip_gives_back reads the worn item from
  // eqstuff.
  if (const int32_t back = unequip_gives_back(slot, equipslot, defaultweapon1); back > 0) add_inventory_items(back, 1);
  eqstuff[slot][equipslot] = 0;
  // Follows the clearing, which would otherwise wipe out the default weapon just put on.
  if (equipslot == 0 && reequip != 0) equip_item_in_slot(defaultweapon1, slot, 0, defaultweapon1, st);
}

void swap_party_slots(int32_t a, int32_t b, PartyStats& st) {
  if (!slot_checked(a, "swap_party_slots") || !slot_checked(b, "swap_party_slots")) return;
  // swap_ranges must not be given overlapping ranges, and a slot swapped with itself would do just
  // that.
  if (a == b) return;
  const int32_t locka = party_slot_locked(a);
  set_party_slot_locked(a, party_slot_locked(b));
  set_party_slot_locked(b, locka);
  std::swap(heroes[a], heroes[b]);
  std::swap(bmenu[a], bmenu[b]);
  std::swap(spell[a], spell[b]);
  std::swap(st[a], st[b]);
  std::swap(lmp[a], lmp[b]);
  std::swap(exlev[a], exlev[b]);
  std::swap_ranges(newspellbits.begin() + a * NEWSPELLBITS_PER_SLOT,
                   newspellbits.begin() + (a + 1) * NEWSPELLBITS_PER_SLOT,
                   newspellbits.begin() + b * NEWSPELLBITS_PER_SLOT);
  std::swap(names[a], names[b]);
  std::swap(eqstuff[a], eqstuff[b]);
  std::swap(hbits[a], hbits[b]);
  load_party_walkabouts(st);
}

// A key of -1 finds any hero, 0 an empty slot, and other keys the hero whose id plus 1 they are.
int32_t find_party_slot(int32_t key, int32_t first, int32_t last, int32_t step) {
  if (step == 0) return -1;
  // Slots first, first + step, ... while not past last; the steps that fall
  // before the table are skipped at once rather than walked.
  int64_t slot = first;
  const int64_t stride = step > 0 ? step : -static_cast<int64_t>(step);
  // From -7 with step 3 the quotient is 3 and the search starts at 2, the first slot it would have
  // reached inside the table.
  if (step > 0 && slot < 0) slot += (-slot + stride - 1) / stride * stride;
  if (step < 0 && slot > LAST_PARTY_SLOT) slot -= (slot - LAST_PARTY_SLOT + stride - 1) / stride * stride;
  for (; step > 0 ? slot <= last : slot >= last; slot += step) {
    if (!party_slot_ok(static_cast<int32_t>(slot))) break;
    const int32_t here = heroes[static_cast<size_t>(slot)];
    if ((key == -1 && here > 0) || (key != -1 && here == key)) return static_cast<int32_t>(slot);
  }
  return -1;
}

int32_t count_party_heroes(int32_t lastslot) {
  int32_t count = 0;
  for (int32_t slot = 0; slot <= std::min(lastslot, LAST_PARTY_SLOT); ++slot) {
    if (heroes[slot] > 0) ++count;
  }
  return count;
}

// Rank 0 is the first occupied active slot, the leader in update_hero_tags. With heroes in slots 1
// and 3, rank 1 gives slot 3.
int32_t party_slot_of_rank(int32_t rank) {
  if (rank < 0 || rank >= ACTIVE_SLOTS) return -1;
  int32_t seen = 0;
  for (int32_t slot = 0; slot < ACTIVE_SLOTS; ++slot) {
    if (heroes[slot] <= 0) continue;
    if (seen == rank) return slot;
    ++seen;
  }
  return -1;
}

int32_t party_rank_of_hero(int32_t heroid) {
  int32_t rank = -1;
  int32_t seen = 0;
  for (int32_t slot = 0; slot < ACTIVE_SLOTS; ++slot) {
    if (heroes[slot] <= 0) continue;
    // Widened so that adding 1 to the highest id does not overflow. If a hero stands in several
    // active slots, the last one decides.
    if (heroes[slot] == static_cast<int64_t>(heroid) + 1) rank = seen;
    ++seen;
  }
  return rank;
}

void fill_empty_active_party(PartyStats& st) {
  const int32_t occupied = find_party_slot(-1, 0, LAST_PARTY_SLOT, 1);
  const int32_t empty = find_party_slot(0, 0, ACTIVE_SLOTS - 1, 1);
  if (occupied < 0 || empty < 0) return;
  swap_party_slots(occupied, empty, st);
}

void load_party_walkabouts(const PartyStats& st) {
  int32_t k = 0;
  VideoPage* page = page_at(WALKABOUT_PAGE);
  for (int32_t slot = 0; slot < ACTIVE_SLOTS; ++slot) {
    if (heroes[slot] <= 0) continue;
    const int32_t picture = st[slot][STAT_MAX][STAT_PICTURE];
    // The palette store packs two colours a word; partypalettes holds one an element.
    std::array<int32_t, PAL16_WORDS> packed{};
    read_palette16(packed, 0, st[slot][STAT_MAX][STAT_PALETTE], WALKABOUT_SPRITE_TYPE, picture);
    for (int32_t c = 0; c < 16; ++c) {
      // Even colours are in the low byte, odd ones in the high byte: a first word of 0x0B0A gives
      // colours 10 and 11.
      partypalettes[k * 16 + c] = (packed[c / 2] >> (c % 2 == 0 ? 0 : 8)) & 0xFF;
    }
    if (page != nullptr && picture >= 0) {
      setrecordbuffer({}, WALKABOUT_SET_BYTES, WALKABOUT_PAGE);
      loadrecordset(game_lump("pt4"), picture, WALKABOUT_BAND_ROWS * k);
    }
    // Counts heroes, not slots, so an empty slot leaves no gap between bands.
    ++k;
  }
  // With two heroes rows 10 to 19 are cleared; with four there is nothing left to clear.
  if (page != nullptr && k * WALKABOUT_BAND_ROWS <= WALKABOUT_BAND_LAST_ROW) {
    pagefillrows(WALKABOUT_PAGE, 0, k * WALKABOUT_BAND_ROWS, WALKABOUT_BAND_LAST_ROW);
  }
}

// add_hero_to_party leaves 0 at the place of a spell not yet known, so a list can have gaps and
// the count is not the position of its last spell.
int32_t count_list_spells(int32_t slot, int32_t list) {
  if (!party_slot_ok(slot) || list < 0 || list >= SPELL_LISTS) return 0;
  return static_cast<int32_t>(std::count_if(spell[slot][list].begin(), spell[slot][list].end(),
                                            [](int32_t s) { return s > 0; }));
}
