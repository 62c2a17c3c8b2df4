// Hero data commands: everything that belongs to the hero in one party slot.
// The changes go through the party code and the level rules, so that a change
// made by a script is the same as one made in battle or on a party screen.
#include "commands/cmd_herodata.h"

#include <algorithm>
#include <array>
#include <span>
#include <string>

#include "battle/levels.h"
#include "engine/debuglog.h"
#include "engine/records.h"
#include "engine/util.h"
#include "gamedata/gen.h"
#include "gamedata/heroes.h"
#include "gamedata/items.h"
#include "script/commands.h"
#include "script/scripterr.h"
#include "script/scriptstate.h"
#include "state/inventory.h"

// Script commands that read and change the statistics, levels, spells and equipment of the hero in
// a party slot. Arguments come from cmdargs and answers go into cmdresult, which many commands
// leave untouched when they refuse an argument. Some commands move a bad slot to the nearest valid
// one and others refuse it, so check which applies before relying on either. Level growth and
// equipment changes are passed on to shared routines working on stats, exlev and eqstuff. Learning
// a spell and using an attack outside battle go through the hooks declared here, and an unset hook
// counts as no effect.
HeroDataHooks herodatahooks;

namespace {

constexpr int32_t LAST_STAT_INDEX = 13;      // get/set hero stat reach the weapon picture at most
constexpr int32_t LAST_PALETTE = 32767;
constexpr int32_t LAST_LMP_LEVEL = LMP_LEVELS - 1;
constexpr int32_t SPELL_BITS_PER_SLOT = SPELL_LISTS * SPELLS_PER_LIST;  // 96
// The curve stays at its ceiling of 1,000,000 from level 54 on, so the total
// passes the 32-bit range before level 2200; a level above this gives the
// saturated total without counting on.
constexpr int32_t EXP_SUM_LEVEL_LIMIT = 4096;

// keep_in_range for bounds that come from the game, which may be below lo.
int32_t clamp_to(int32_t n, int32_t lo, int32_t hi) { return keep_in_range(n, lo, larger_of(lo, hi)); }

// Scripts number the equipment slots 1..5; the arrays 0..4.
int32_t equip_index(int32_t scriptslot) {
  // Slot 1 gives 0 and slot 5 gives 4; numbers below 1 also give 0 and those above 5 give 4. The
  // subtraction is done in 64 bits so that the lowest 32-bit value does not overflow.
  return static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(scriptslot) - 1, 0, EQUIP_SLOTS - 1));
}

// The level routines take a combatant array; scripts give them a fresh,
// zeroed one for each command.
using ScratchCombatants = std::array<CombatantStats, PARTY_SLOTS>;

// Experience needed from level 0 to level (0 for level <= 0), saturated.
int32_t exp_to_reach_level(int32_t level) {
  int64_t total = 0;
  const int32_t last = smaller_of(level, EXP_SUM_LEVEL_LIMIT);
  // Adds the cost of passing each level below the target: for level 3 those of levels 0, 1 and 2.
  // The loop stops once the total reaches the 32-bit limit, as more could not change the saturated
  // result.
  for (int32_t l = 0; l < last && total < INT32_MAX; ++l) total += exp_to_pass_level(l);
  return saturate32(total);
}

// Active slots holding a hero with HP above 0.
int32_t count_standing_heroes() {
  int32_t standing = 0;
  // Reserve heroes are not counted, matching the slots that share in a whole-party award.
  for (int32_t slot = 0; slot < ACTIVE_SLOTS; ++slot)
    if (heroes[static_cast<size_t>(slot)] > 0 && stats[static_cast<size_t>(slot)][STAT_CUR][STAT_HP] > 0) ++standing;
  return standing;
}

// Statistics, pictures, levels and experience --------------------------------

StatRows& rows_of(int32_t slot) { return stats[static_cast<size_t>(slot)]; }

void cmd_get_hero_stat(int32_t) {
  // Out-of-range arguments are moved to the nearest valid value, so this command always gives an
  // answer, if perhaps for another slot or statistic.
  const int32_t slot = keep_in_range(cmdargs[0], 0, LAST_PARTY_SLOT);
  const int32_t stat = keep_in_range(cmdargs[1], 0, LAST_STAT_INDEX);
  const int32_t row = keep_in_range(cmdargs[2], 0, 1);
  cmdresult = rows_of(slot)[static_cast<size_t>(row)][static_cast<size_t>(stat)];
}

void cmd_set_hero_stat(int32_t) {
  const int32_t slot = keep_in_range(cmdargs[0], 0, LAST_PARTY_SLOT);
  const int32_t stat = keep_in_range(cmdargs[1], 0, LAST_STAT_INDEX);
  // The row is the fourth argument here because the third is the new value; when reading, the row
  // comes third.
  const int32_t row = keep_in_range(cmdargs[3], 0, 1);
  rows_of(slot)[static_cast<size_t>(row)][static_cast<size_t>(stat)] = cmdargs[2];
}

void cmd_set_hero_picture(int32_t) {
  const int32_t slot = cmdargs[0];
  if (!party_slot_ok(slot)) return;
  const int32_t kind = keep_in_range(cmdargs[2], 0, 1);
  // The kind serves as both the row and the choice of picture set: row 0 takes a hero picture, row
  // 1 a walkabout, each with its own upper limit.
  const int32_t last = kind == 0 ? gen[GEN_LAST_HERO_PICTURE] : gen[GEN_LAST_WALKABOUT];
  rows_of(slot)[static_cast<size_t>(kind)][STAT_PICTURE] = clamp_to(cmdargs[1], 0, last);
  // Only active slots need their walkabouts loaded again; a change to a reserve hero stays in
  // stats.
  if (slot < ACTIVE_SLOTS) load_party_walkabouts(stats);
}

void cmd_set_hero_palette(int32_t) {
  const int32_t slot = cmdargs[0];
  if (!party_slot_ok(slot)) return;
  const int32_t kind = keep_in_range(cmdargs[2], 0, 1);
  // -1 is accepted as a palette value, and anything lower is raised to it.
  rows_of(slot)[static_cast<size_t>(kind)][STAT_PALETTE] = keep_in_range(cmdargs[1], -1, LAST_PALETTE);
  if (slot < ACTIVE_SLOTS) load_party_walkabouts(stats);
}

// Shared by the picture and palette getters; element is the column to read and the kind picks the
// row.
void get_picture_value(int32_t element) {
  const int32_t slot = keep_in_range(cmdargs[0], 0, LAST_PARTY_SLOT);
  const int32_t kind = keep_in_range(cmdargs[1], 0, 1);
  cmdresult = rows_of(slot)[static_cast<size_t>(kind)][static_cast<size_t>(element)];
}
void cmd_get_hero_picture(int32_t) { get_picture_value(STAT_PICTURE); }
void cmd_get_hero_palette(int32_t) { get_picture_value(STAT_PALETTE); }

void cmd_set_hero_level(int32_t) {
  const int32_t slot = cmdargs[0];
  if (!party_slot_ok(slot) || cmdargs[1] < 0) return;
  // Levels stop at 99; a higher level would leave the levels gained out of
  // step with the level the level rules keep.
  const int32_t level = smaller_of(cmdargs[1], MAX_LEVEL);
  StatRows& rows = rows_of(slot);
  // The level column of the maximum row holds the levels gained, not a maximum. It must be worked
  // out before the current level is overwritten: going from 5 to 8 gives 3, and from 8 to 5 gives
  // -3.
  rows[STAT_MAX][STAT_LEVEL] = saturate32(static_cast<int64_t>(level) - rows[STAT_CUR][STAT_LEVEL]);
  rows[STAT_CUR][STAT_LEVEL] = level;
  // Element 1 holds the experience needed to pass the level and element 0 the experience gathered
  // within it, which starts again at 0.
  exlev[static_cast<size_t>(slot)][1] = exp_to_pass_level(level);
  exlev[static_cast<size_t>(slot)][0] = 0;
  ScratchCombatants scratch{};
  // Runs last because the levels gained, the new level and the experience must already be in
  // place.
  grow_hero_levels(slot, stats, scratch, cmdargs[2]);
}

void cmd_give_experience(int32_t) {
  const int32_t who = cmdargs[0];
  int32_t amount = cmdargs[1];
  const bool wholeparty = who == -1;
  if (wholeparty) {
    const int32_t standing = count_standing_heroes();
    // Each standing hero's share is rounded with halves to even: 100 among three gives 33, and 5
    // between two gives 2. With nobody standing the amount is left undivided, which also avoids a
    // division by zero.
    if (standing > 0) amount = round_half_even(static_cast<double>(amount) / standing);
  }
  ScratchCombatants scratch{};
  for (int32_t slot = 0; slot <= LAST_PARTY_SLOT; ++slot) {
    // A party slot number selects just that slot and -1 selects the active slots. Any other number
    // matches nothing, so no hero changes.
    if (slot != who && !(wholeparty && slot < ACTIVE_SLOTS)) continue;
    // Clears the gain left by an earlier award, so that "hero levelled" does not report old levels
    // after this one.
    rows_of(slot)[STAT_MAX][STAT_LEVEL] = 0;
    // A dead hero gets no share of the party's experience.
    if (!wholeparty || rows_of(slot)[STAT_CUR][STAT_HP] != 0) award_hero_exp(slot, stats, amount);
    grow_hero_levels(slot, stats, scratch, 0);
  }
}

void cmd_hero_levelled(int32_t) { cmdresult = rows_of(keep_in_range(cmdargs[0], 0, LAST_PARTY_SLOT))[STAT_MAX][STAT_LEVEL]; }

// The n-th spell (from 0) learnt at the last level-up, or their number for n = -1.
void cmd_spells_learnt(int32_t) {
  const int32_t slot = cmdargs[0];
  const int32_t n = cmdargs[1];
  if (!party_slot_ok(slot)) return;
  int32_t found = 0;
  for (int32_t bit = 0; bit < SPELL_BITS_PER_SLOT; ++bit) {
    // The spell bits of all party slots lie in one row of 96 bits each, so slot 2 starts at bit
    // 192.
    if (readbit(newspellbits, 0, slot * SPELL_BITS_PER_SLOT + bit) == 0) continue;
    // With n = -1 this is never true, so the loop counts all the set bits for the line after it.
    // An n beyond the last learnt spell leaves cmdresult unchanged.
    if (found == n) {
      const int32_t list = (bit / SPELLS_PER_LIST) % SPELL_LISTS;
      // The bit gives the list and the position within it. Spells are stored plus one, so one is
      // taken off for the script.
      cmdresult = spell[static_cast<size_t>(slot)][static_cast<size_t>(list)][static_cast<size_t>(bit % SPELLS_PER_LIST)] - 1;
      return;
    }
    ++found;
  }
  if (n == -1) cmdresult = found;
}

void cmd_total_experience(int32_t) {
  const int32_t slot = cmdargs[0];
  if (!party_slot_ok(slot)) return;
  // Adds the experience gathered within the current level to the cost of the levels already
  // passed. The sum is made in 64 bits and then saturated.
  const int64_t total = static_cast<int64_t>(exp_to_reach_level(rows_of(slot)[STAT_CUR][STAT_LEVEL])) +
                        exlev[static_cast<size_t>(slot)][0];
  cmdresult = saturate32(total);
}

void cmd_experience_to_level(int32_t) { cmdresult = exp_to_reach_level(cmdargs[0]); }

void cmd_experience_to_next_level(int32_t) {
  const int32_t slot = cmdargs[0];
  if (!party_slot_ok(slot)) return;
  const auto& exp = exlev[static_cast<size_t>(slot)];
  // What is still missing is the amount needed for this level less the amount gathered in it.
  cmdresult = saturate32(static_cast<int64_t>(exp[1]) - exp[0]);
}

void cmd_set_experience(int32_t) {
  const int32_t slot = cmdargs[0];
  const int32_t total = cmdargs[1];
  if (!party_slot_ok(slot) || total < 0) return;
  set_hero_total_exp(slot, total, cmdargs[2], stats);
}

// Spells and level-MP --------------------------------------------------------

using SpellLists = std::array<std::array<int32_t, SPELLS_PER_LIST>, SPELL_LISTS>;
// Moves a bad slot to the nearest valid one. Forgetting and knowing a spell rely on this, whereas
// reading and writing a spell check the slot beforehand.
SpellLists& spells_of(int32_t slot) { return spell[static_cast<size_t>(keep_in_range(slot, 0, LAST_PARTY_SLOT))]; }

bool spell_position_ok(int32_t slot, int32_t list, int32_t position) {
  return party_slot_ok(slot) && list >= 0 && list < SPELL_LISTS && position >= 0 && position < SPELLS_PER_LIST;
}

void cmd_teach_spell(int32_t) {
  const int32_t slot = keep_in_range(cmdargs[0], 0, LAST_PARTY_SLOT);
  const int32_t learnt = herodatahooks.trylearn ? herodatahooks.trylearn(slot, cmdargs[1], cmdargs[2]) : 0;
  // Any result other than 0 from the hook is reported as 1.
  cmdresult = learnt != 0 ? 1 : 0;
}

// Empty positions hold 0, so forgetting 0 (or any value below 1) forgets nothing.
void cmd_forget_spell(int32_t) {
  const int32_t value = cmdargs[1];
  if (value < 1) return;
  for (auto& list : spells_of(cmdargs[0]))
    for (int32_t& entry : list)
      if (entry == value) {
        // The search goes on after a match, so every copy of the spell in the hero's lists is
        // removed.
        entry = 0;
        cmdresult = 1;
      }
}

void cmd_read_spell(int32_t) {
  if (!spell_position_ok(cmdargs[0], cmdargs[1], cmdargs[2])) return;
  // Gives the stored value, 0 for an empty position, without the subtraction that "spells learnt"
  // makes.
  cmdresult = spells_of(cmdargs[0])[static_cast<size_t>(cmdargs[1])][static_cast<size_t>(cmdargs[2])];
}

void cmd_write_spell(int32_t) {
  if (!spell_position_ok(cmdargs[0], cmdargs[1], cmdargs[2]) || cmdargs[3] < 0) return;
  spells_of(cmdargs[0])[static_cast<size_t>(cmdargs[1])][static_cast<size_t>(cmdargs[2])] = cmdargs[3];
}

void cmd_knows_spell(int32_t) {
  const int32_t value = cmdargs[1];
  // Empty positions hold 0, so without this check a value of 0 would count as a known spell.
  if (value < 1) return;
  for (const auto& list : spells_of(cmdargs[0]))
    for (const int32_t entry : list)
      if (entry == value) cmdresult = 1;
}

void cmd_can_learn_spell(int32_t) {
  const int32_t slot = keep_in_range(cmdargs[0], 0, LAST_PARTY_SLOT);
  const int32_t value = cmdargs[1];
  const int32_t condition = cmdargs[2];
  // Party slots hold the hero id plus one, so 0 means an empty slot and the definition is read
  // with one taken off.
  const int32_t heroid1 = heroes[static_cast<size_t>(slot)];
  if (heroid1 <= 0) {
    debuglogline("can learn spell: fail on empty party slot " + std::to_string(slot));
    return;
  }
  if (value < 1) return;
  HeroDef def;
  read_hero_def(def, heroid1 - 1);
  const SpellLists& known = spells_of(slot);
  for (size_t list = 0; list < SPELL_LISTS; ++list)
    for (size_t position = 0; position < SPELLS_PER_LIST; ++position) {
      const HeroSpellEntry& entry = def.spell_lists[list][position];
      // The position must still be empty in the hero's own lists, and the definition must offer
      // this spell there under exactly the given condition. A spell already learnt at that
      // position therefore does not count.
      if (known[list][position] == 0 && entry.attack == value && entry.level == condition) cmdresult = 1;
    }
}

bool level_mp_args_ok(const char* context) {
  return check_party_slot(cmdargs[0], context) && range_check(cmdargs[1], 0, LAST_LMP_LEVEL, context, "mp level");
}

void cmd_get_level_mp(int32_t) {
  if (level_mp_args_ok("get level mp"))
    cmdresult = lmp[static_cast<size_t>(cmdargs[0])][static_cast<size_t>(cmdargs[1])];
}

void cmd_set_level_mp(int32_t) {
  if (level_mp_args_ok("set level mp")) lmp[static_cast<size_t>(cmdargs[0])][static_cast<size_t>(cmdargs[1])] = cmdargs[2];
}

void cmd_outside_battle_cure(int32_t) {
  const int32_t attack = cmdargs[0];
  int32_t target = cmdargs[1];
  const int32_t caster = cmdargs[2];
  if (!range_check(attack, 0, gen[GEN_LAST_ATTACK], "outside battle cure", "attack ID")) return;
  if (!check_party_slot(target, "outside battle cure")) return;
  if (!check_party_slot(caster, "outside battle cure", -1)) return;
  // The test of the hook comes first, so an unset hook is not called and the result is 0.
  const bool affected = herodatahooks.use_attack_outside_battle &&
                        herodatahooks.use_attack_outside_battle(attack, target, caster, stats, 0);
  cmdresult = affected ? 1 : 0;
}

// Equipment ------------------------------------------------------------------

int32_t default_weapon_of(int32_t slot) { return rows_of(slot)[STAT_CUR][STAT_DEFAULT_WEAPON]; }

void cmd_unequip(int32_t) {
  const int32_t slot = cmdargs[0];
  // A refused slot skips the change, but the item tags are still updated below.
  if (party_slot_ok(slot)) unequip_slot(slot, equip_index(cmdargs[1]), default_weapon_of(slot), stats, 1);
  update_item_tags();
}

void cmd_force_equip(int32_t) {
  const int32_t slot = cmdargs[0];
  const int32_t item = cmdargs[2];
  if (check_party_slot(slot, "force equip") && check_item_id(item, "force equip")) {
    const int32_t equipslot = equip_index(cmdargs[1]);
    // The old item comes off before the new one goes on, and the tags are updated only after both
    // steps. Equipment is stored as item + 1, hence the shift in the next call.
    unequip_slot(slot, equipslot, default_weapon_of(slot), stats, 0);
    equip_item_in_slot(item + 1, slot, equipslot, default_weapon_of(slot), stats);
  }
  update_item_tags();
}

void cmd_get_default_weapon(int32_t) {
  if (party_slot_ok(cmdargs[0])) cmdresult = default_weapon_of(cmdargs[0]) - 1;
}

void cmd_set_default_weapon(int32_t) {
  const int32_t slot = cmdargs[0];
  const int32_t item = cmdargs[1];
  if (!check_party_slot(slot, "set default weapon") || !check_item_id(item, "set default weapon")) return;
  const int32_t weapon = item + 1;
  // The old default and the weapon in hand are read before anything changes, because the choice at
  // the end compares them. With both at 4 and new item 9, the hero ends up holding 10; with 7 in
  // hand, 7 is put back.
  const int32_t old = default_weapon_of(slot);
  const int32_t held = eqstuff[static_cast<size_t>(slot)][0];
  rows_of(slot)[STAT_CUR][STAT_DEFAULT_WEAPON] = weapon;
  // Takes the old default, since the weapon being removed was equipped under it.
  unequip_slot(slot, 0, old, stats, 0);
  // A hero holding its old default weapon takes up the new one; a hero
  // holding another weapon keeps it in hand. Empty hands are equipped with
  // nothing, which resets the weapon picture and the battle-menu attack.
  equip_item_in_slot(held == old ? weapon : held, slot, 0, weapon, stats);
}

void cmd_equip_where(int32_t) {
  const int32_t item = cmdargs[0];
  const int32_t slot = cmdargs[1];
  if (!check_item_id(item, "equip where") || !check_party_slot(slot, "equip where")) return;
  // An empty party slot gives -1, which the range check below refuses before any bit is read.
  const int32_t heroid = heroes[static_cast<size_t>(slot)] - 1;
  ItemRecord rec{};
  loaditemdata(rec, item);
  // The equip bits hold one bit a hero id, four words from word 66.
  if (heroid < 0 || heroid >= 16 * 4) return;
  // A hero who cannot equip the item leaves cmdresult as it was.
  if (readbit(std::span<const int32_t>(rec).subspan(ITEM_EQUIPPABLE_BITS, 4), 0, heroid) != 0)
    cmdresult = rec[ITEM_EQUIP_SLOT];
}

void cmd_check_equipment(int32_t) {
  const int32_t slot = cmdargs[0];
  // An empty equipment slot holds 0 and gives -1.
  if (party_slot_ok(slot)) cmdresult = eqstuff[static_cast<size_t>(slot)][static_cast<size_t>(equip_index(cmdargs[1]))] - 1;
}

constexpr std::array<ScriptCommandBinding, 29> HERODATA_COMMANDS = {{
    {23, "unequip", cmd_unequip},
    {24, "force equip", cmd_force_equip},
    {55, "get default weapon", cmd_get_default_weapon},
    {56, "set default weapon", cmd_set_default_weapon},
    {60, "equip where", cmd_equip_where},
    {64, "get hero stat", cmd_get_hero_stat},
    {83, "set hero stat", cmd_set_hero_stat},
    {91, "check equipment", cmd_check_equipment},
    {110, "set hero picture", cmd_set_hero_picture},
    {111, "set hero palette", cmd_set_hero_palette},
    {112, "get hero picture", cmd_get_hero_picture},
    {113, "get hero palette", cmd_get_hero_palette},
    {127, "teach spell", cmd_teach_spell},
    {128, "forget spell", cmd_forget_spell},
    {129, "read spell", cmd_read_spell},
    {130, "write spell", cmd_write_spell},
    {131, "knows spell", cmd_knows_spell},
    {132, "can learn spell", cmd_can_learn_spell},
    {183, "set hero level", cmd_set_hero_level},
    {184, "give experience", cmd_give_experience},
    {185, "hero levelled", cmd_hero_levelled},
    {186, "spells learnt", cmd_spells_learnt},
    {269, "total experience", cmd_total_experience},
    {270, "experience to level", cmd_experience_to_level},
    {271, "experience to next level", cmd_experience_to_next_level},
    {272, "set experience", cmd_set_experience},
    {287, "get level mp", cmd_get_level_mp},
    {288, "set level mp", cmd_set_level_mp},
    {304, "outside battle cure", cmd_outside_battle_cure},
}};

}  // namespace

void register_cmd_herodata() { register_script_commands(HERODATA_COMMANDS); }
