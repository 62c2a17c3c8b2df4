/*
 * Turns experience into levels, and levels into stats and spells. exlev holds, per slot, the
 * experience gathered since the last level and the amount needed to pass the present one.
 * award_hero_exp raises the level and leaves the number of levels gained in the maximum of
 * STAT_LEVEL, which is thus no upper limit; grow_hero_levels reads it there, so it has to run
 * after the award and once per award. set_hero_total_exp runs both to match a given total.
 */
#include "battle/levels.h"

#include <algorithm>
#include <array>
#include <string>

#include "engine/checked.h"
#include "engine/debuglog.h"
#include "engine/records.h"
#include "engine/util.h"
#include "gamedata/gen.h"
#include "gamedata/heroes.h"
#include "gamedata/items.h"

namespace {

bool hero_slot_checked(int32_t slot, const char* where) {
  if (party_slot_ok(slot)) return true;
  debuglogline(std::string(where) + ": bad party slot " + std::to_string(slot));
  return false;
}

// The level of a slot, brought into 0..99 (a saved game may hold anything).
int32_t checked_level(PartyStats& st, int32_t slot, const char* where) {
  // Taken by reference, so a level out of range is corrected in the party's stats as well as in
  // the result.
  int32_t& level = st[slot][STAT_CUR][STAT_LEVEL];
  if (level < 0 || level > MAX_LEVEL) {
    debuglogline(std::string(where) + ": hero in slot " + std::to_string(slot) + " has level " +
                 std::to_string(level) + ", kept in 0..99");
    level = std::clamp(level, 0, MAX_LEVEL);
  }
  return level;
}

void clear_newspellbits(int32_t slot) {
  for (int32_t bit = 0; bit < NEWSPELL_BITS_PER_SLOT; ++bit) setbit(newspellbits, 0, slot * NEWSPELL_BITS_PER_SLOT + bit, 0);
}

int32_t add_saturated(int32_t a, int64_t b) { return saturate32(int64_t{a} + b); }

}  // namespace

// Each level costs a fifth more than the one before plus 5, rounded: 30 at level 0, then 41, 54
// and 70.
int32_t exp_to_pass_level(int32_t level) {
  int64_t e = 30;
  // The curve reaches its ceiling at level 54 and stays there, so the loop
  // ends there whatever level it is asked for.
  for (int32_t k = 1; k <= level && e < EXP_CEILING; ++k)
    e = std::min<int64_t>(round_half_even(static_cast<double>(e) * 1.2 + 5), EXP_CEILING);
  return static_cast<int32_t>(e);
}

void award_hero_exp(int32_t slot, PartyStats& st, int32_t amount) {
  if (!hero_slot_checked(slot, "award_hero_exp")) return;
  // Cleared before the early returns, so that an empty slot or a hero at the top level does not
  // keep the gain of an earlier award.
  st[slot][STAT_MAX][STAT_LEVEL] = 0;
  if (heroes[slot] < 1) return;
  int32_t level = checked_level(st, slot, "award_hero_exp");
  if (level > MAX_LEVEL - 1) return;
  auto& exp = exlev[slot];
  exp[0] = add_saturated(exp[0], amount);
  // A level that needs no experience would pass every level at once.
  if (exp[1] < 1) {
    debuglogline("award_hero_exp: slot " + std::to_string(slot) + " needs " + std::to_string(exp[1]) +
                 " to pass level " + std::to_string(level) + "; using the curve");
    exp[1] = exp_to_pass_level(level);
  }
  // The surplus carries over, so one award can pass several levels. From level 0 with nothing
  // gathered, 80 pays 30 and 41, leaving level 2 with 9 towards 54 and a gain of 2.
  while (exp[0] >= exp[1] && level <= MAX_LEVEL - 1) {
    exp[0] -= exp[1];
    level += 1;
    st[slot][STAT_MAX][STAT_LEVEL] += 1;
    exp[1] = exp_to_pass_level(level);
  }
  st[slot][STAT_CUR][STAT_LEVEL] = level;
}

void grow_hero_levels(int32_t slot, PartyStats& st, std::span<CombatantStats> combatants, int32_t forget) {
  if (!hero_slot_checked(slot, "grow_hero_levels")) return;
  // Done before the test for a gain, so that spells marked as new by an earlier level-up do not
  // show again.
  clear_newspellbits(slot);
  const int32_t gained = st[slot][STAT_MAX][STAT_LEVEL];
  if (gained == 0) return;
  if (heroes[slot] < 1) return;
  const int32_t level = checked_level(st, slot, "grow_hero_levels");
  HeroDef hero;
  read_hero_def(hero, heroes[slot] - 1);

  auto& cur = st[slot][STAT_CUR];
  auto& mx = st[slot][STAT_MAX];
  const bool equipbonus = genbit(GEN_OPTION_BITS, OPT_EQUIP_BONUS_LEVELS) != 0;
  std::array<ItemRecord, EQUIP_SLOTS> gear{};
  std::array<bool, EQUIP_SLOTS> worn{};
  if (equipbonus) {
    for (int32_t e = 0; e < EQUIP_SLOTS; ++e) {
      if (eqstuff[slot][e] > 0) {
        loaditemdata(gear[e], eqstuff[slot][e] - 1);
        worn[e] = true;
      }
    }
  }
  const int32_t before = std::max(level - gained, 0);
  for (int32_t i = 0; i < STAT_COUNT; ++i) {
    // Adds only the difference between the two points of the hero's curve, so increases the
    // maximum got from elsewhere survive.
    const int64_t growth = int64_t{stat_at_level(level, hero.lev0[i], hero.lev99[i])} -
                           stat_at_level(before, hero.lev0[i], hero.lev99[i]);
    mx[i] = add_saturated(mx[i], growth);
    if (equipbonus) {
      // Worn gear gives its bonus once per level gained: a bonus of 2 over 3 levels adds 6.
      for (int32_t e = 0; e < EQUIP_SLOTS; ++e)
        if (worn[e]) mx[i] = add_saturated(mx[i], int64_t{gained} * gear[e][ITEM_STAT_BONUS + i]);
    }
    // Applied last, after curve and gear; a cap of 0 or less means no limit.
    const int32_t cap = gen[GEN_STAT_CAP_FIRST + i];
    if (cap > 0) mx[i] = std::min(mx[i], cap);
  }

  // The span may be shorter than the party; without an entry just the party's stats are changed.
  CombatantStats* entry = at_ptr(combatants, slot, "grow_hero_levels combatant");
  if (genbit(GEN_OPTION_BITS, OPT_LEVELUP_KEEPS_HP) == 0) {
    cur[STAT_HP] = mx[STAT_HP];
    if (entry) entry->cur[CSTAT_HP] = entry->max[CSTAT_HP] = mx[STAT_HP];
  }
  if (genbit(GEN_OPTION_BITS, OPT_LEVELUP_KEEPS_MP) == 0) {
    cur[STAT_MP] = mx[STAT_MP];
    if (entry) entry->cur[CSTAT_MP] = entry->max[CSTAT_MP] = mx[STAT_MP];
    deallevelmp(slot, level);
  }
  for (int32_t i = 2; i < STAT_COUNT; ++i) cur[i] = mx[i];

  for (int32_t l = 0; l < SPELL_LISTS; ++l) {
    for (int32_t j = 0; j < SPELLS_PER_LIST; ++j) {
      const HeroSpellEntry& learn = hero.spell_lists[l][j];
      int32_t& known = spell[slot][l][j];
      // learn.level is the level + 1, so 6 teaches at level 5 and 0 means not learned by level.
      // Only an empty place is filled, so a spell already there is kept.
      if (known == 0 && learn.attack > 0 && learn.level > 0 && level >= learn.level - 1) {
        known = learn.attack;
        setbit(newspellbits, 0, slot * NEWSPELL_BITS_PER_SLOT + l * SPELLS_PER_LIST + j, 1);
      }
      if (forget != 0 && known == learn.attack && level < learn.level - 1) known = 0;
    }
  }
}

void set_hero_total_exp(int32_t slot, int32_t total, int32_t allowforget, PartyStats& st) {
  if (!hero_slot_checked(slot, "set_hero_total_exp")) return;
  const int32_t level = checked_level(st, slot, "set_hero_total_exp");
  int64_t sum = 0;
  // What the hero has paid to reach the present level: 30 + 41 = 71 at level 2.
  for (int32_t k = 0; k < level; ++k) sum += exp_to_pass_level(k);
  int32_t lowered = 0;
  bool reset = false;
  int64_t remaining = total;
  // Below that sum the hero restarts at level 0 and is awarded the whole total; otherwise the
  // level stays and the rest counts towards the next. At level 2, a total of 100 leaves 29, while
  // 50 leads to level 1 with 20 left.
  if (remaining < sum) {
    st[slot][STAT_CUR][STAT_LEVEL] = 0;
    exlev[slot][1] = exp_to_pass_level(0);
    reset = true;
    lowered = level;
  } else {
    remaining -= sum;
  }
  exlev[slot][0] = 0;
  award_hero_exp(slot, st, saturate32(remaining));
  // Scratch entries take the combatant changes, so no battle values are touched.
  std::array<CombatantStats, PARTY_SLOTS> scratch{};
  grow_hero_levels(slot, st, scratch, allowforget);
  // Makes the gain a net change: falling from level 2 and climbing back to 1 gives 1 - 2 = -1.
  st[slot][STAT_MAX][STAT_LEVEL] -= lowered;
  if (reset) clear_newspellbits(slot);
}

void install_level_hooks() { set_exp_to_pass_level_hook(exp_to_pass_level); }
