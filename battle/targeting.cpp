/*
 * Turns an attack record into the list of slots it will hit. target_set marks the permitted
 * combatants in an array of twelve flags, pick_target chooses one of them by the attack's
 * preference, and the result goes into the attacker's targets list, packed from the front and
 * padded with -1. auto_target and auto_retarget do this in one call. For a hero with an open menu,
 * targeting_tick runs the choice over several ticks: targetmode 1 asks for targeting_setup, 2
 * moves the cursor until targeting_confirm, 3 targets automatically, and 0 means no choice is
 * open. The hero's queued attack must be set before that begins.
 */
#include "battle/targeting.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "battle/damage.h"
#include "battle/heromenus.h"
#include "engine/debuglog.h"
#include "engine/input.h"
#include "engine/util.h"
#include "state/party.h"

namespace {

// These numbers are compared directly with words of the attack record, as are those of the next
// two enums, so they must not be renumbered.
enum TargetClass : int32_t {
  CLASS_FOES = 0, CLASS_ALLIES = 1, CLASS_SELF = 2, CLASS_EVERYONE = 3, CLASS_ALLIES_AND_FALLEN = 4,
  CLASS_ALLIES_NOT_SELF = 5, CLASS_LAST_DAMAGER = 6, CLASS_ALL_DAMAGERS = 7, CLASS_LAST_TARGETS = 8,
  CLASS_STORED_TARGETS = 9, CLASS_FALLEN_ALLIES = 10, CLASS_LAST_HEALER = 11, CLASS_ALL_HEALERS = 12,
};
enum TargetSetting : int32_t { SETTING_ONE = 0, SETTING_ALL = 1, SETTING_ONE_OR_ALL = 2, SETTING_RANDOM = 3, SETTING_FIRST = 4 };
enum Preference : int32_t {
  PREF_DEFAULT = 0, PREF_FIRST = 1, PREF_CLOSEST = 2, PREF_FARTHEST = 3, PREF_RANDOM = 4, PREF_WEAKEST = 5,
  PREF_STRONGEST = 6, PREF_WEAKEST_PERCENT = 7, PREF_STRONGEST_PERCENT = 8,
};
constexpr int32_t BIT_NEVER_ENEMY = 37;  // 37..44: never enemy slot 4 + n
constexpr int32_t BIT_NEVER_HERO = 45;   // 45..48: never hero slot n
constexpr int32_t BIT_AUTOMATIC = 54;
// In squared pixels: a candidate about 447 pixels away or farther is not picked as closest.
constexpr int64_t CLOSEST_LIMIT = 200000;
// Bounds the random search, which would not end if no candidate were marked.
constexpr int32_t RANDOM_DRAWS = 1000;

// Slots of one side: heroes 0..3 or enemies 4..11.
void mark_side(std::span<int32_t, COMBATANTS> c, bool heroes, std::span<const CombatantSlot> slots) {
  const int32_t first = heroes ? 0 : FIRST_ENEMY_SLOT;
  const int32_t last = heroes ? HERO_SLOTS - 1 : COMBATANTS - 1;
  // Copying visible leaves hidden combatants out. Slots of the other side are not touched, so two
  // calls can be combined to mark everyone.
  for (int32_t i = first; i <= last; ++i) c[i] = slots[i].visible;
}

// The list is indexed by slot and holds -1 as its mark; it does not contain slot numbers.
void mark_listed(std::span<int32_t, COMBATANTS> c, const std::array<int32_t, COMBATANTS>& list,
                 std::span<const CombatantSlot> slots) {
  for (int32_t i = 0; i < COMBATANTS; ++i)
    if (list[i] == -1 && slots[i].visible != 0) c[i] = 1;
}

void mark_one(std::span<int32_t, COMBATANTS> c, int32_t slot, std::span<const CombatantSlot> slots) {
  // A slot of -1, meaning nobody yet, fails the test and marks nothing.
  if (combatant_ok(slot)) c[slot] = slots[slot].visible;
}

// Searches upwards without wrapping, so candidates below from are not found.
int32_t first_candidate(std::span<const int32_t, COMBATANTS> c, int32_t from) {
  for (int32_t i = std::max(from, 0); i < COMBATANTS; ++i)
    if (c[i] != 0) return i;
  return -1;
}

// The statistic the weakest/strongest preferences compare.
int32_t preference_stat(const AttackRecord& attack) {
  // The word holds the statistic + 1: 3 selects statistic 2, while 0 falls back to the statistic
  // the attack works on.
  const int32_t word100 = attack_word(attack, ATKW_PREFERENCE_STAT);
  int32_t k = word100 > 0 ? word100 - 1 : attack_word(attack, ATKW_TARGET_STAT);
  if (k < 0 || k >= CSTAT_COUNT) {
    debuglogline("pick_target: statistic " + std::to_string(k) + " out of range 0..15");
    k = std::clamp(k, 0, CSTAT_COUNT - 1);
  }
  return k;
}

// floor(10000 / maximum * current); a maximum of 0 ranks as full.
int64_t stat_permyriad(const CombatantStats& cs, int32_t k) {
  if (cs.max[k] == 0) return 10000;
  // Current 50 of maximum 200 gives 2500. The clamp keeps the value within what the integer cast
  // can hold.
  const double v = std::floor(10000.0 / cs.max[k] * cs.cur[k]);
  return static_cast<int64_t>(std::clamp(v, -1e15, 1e15));
}

// Cursor move along one axis (axis 0 x, 1 y) in direction dir; -1 when no
// candidate lies further that way.
int32_t nearest_on_side(const BattleState& state, int32_t axis, int32_t dir) {
  const int32_t cursor = state.turn.targetcursor;
  if (!combatant_ok(cursor)) return -1;
  const CombatantSlot& from = state.slots[cursor];
  int32_t best = -1;
  int64_t bestvalue = std::numeric_limits<int64_t>::max();
  for (int32_t i = 0; i < COMBATANTS; ++i) {
    if (state.turn.candidates[i] == 0) continue;
    const CombatantSlot& to = state.slots[i];
    // Multiplying by dir makes steps in the wanted direction positive. With the cursor at x 100
    // and dir -1, a candidate at 60 gives 40 and one at 130 gives -30, which is refused. Distance
    // on the other axis is ignored, a candidate level with the cursor is not reached, and ties go
    // to the lower slot.
    const int64_t value = (axis == 0 ? int64_t{to.x} - from.x : int64_t{to.y} - from.y) * dir;
    if (value > 0 && value < bestvalue) {
      best = i;
      bestvalue = value;
    }
  }
  return best;
}

}  // namespace

// Works in three steps: the class marks candidates, the attack's never bits remove slots, then
// combatants that refuse the attacker's side are removed. Bad input leaves all flags 0, so callers
// must expect an empty set.
void target_set(std::span<int32_t, COMBATANTS> c, int32_t attacker, const AttackRecord& attack,
                std::span<const CombatantSlot> slots, std::span<const CombatantStats> cstats) {
  std::fill(c.begin(), c.end(), 0);
  if (!combatant_ok(attacker) || slots.size() < COMBATANTS || cstats.size() < COMBATANTS) return;
  const bool hero = slot_is_hero(attacker) != 0;
  const CombatantSlot& a = slots[attacker];
  const int32_t cls = attack_word(attack, ATKW_TARGET_CLASS);
  switch (cls) {
    case CLASS_FOES: mark_side(c, !hero, slots); break;
    case CLASS_ALLIES: mark_side(c, hero, slots); break;
    // Marked without looking at visible.
    case CLASS_SELF: c[attacker] = 1; break;
    case CLASS_EVERYONE:
      mark_side(c, true, slots);
      mark_side(c, false, slots);
      break;
    case CLASS_ALLIES_AND_FALLEN:
      if (hero) {
        // Goes by the party slots instead of visible, because a defeated hero is hidden and would
        // otherwise be missed. For an enemy attacker this class is the same as its visible allies.
        for (int32_t i = 0; i < HERO_SLOTS; ++i)
          if (heroes[i] > 0) c[i] = 1;
      } else {
        mark_side(c, false, slots);
      }
      break;
    case CLASS_ALLIES_NOT_SELF:
      mark_side(c, hero, slots);
      c[attacker] = 0;
      break;
    case CLASS_LAST_DAMAGER: mark_one(c, a.lastdamager, slots); break;
    case CLASS_LAST_HEALER: mark_one(c, a.lasthealer, slots); break;
    case CLASS_ALL_DAMAGERS: mark_listed(c, a.damagedby, slots); break;
    case CLASS_LAST_TARGETS: mark_listed(c, a.targeted, slots); break;
    case CLASS_STORED_TARGETS: mark_listed(c, a.stored, slots); break;
    case CLASS_ALL_HEALERS: mark_listed(c, a.healedby, slots); break;
    case CLASS_FALLEN_ALLIES:
      // An enemy attacker gets no candidates from this class.
      if (hero) {
        for (int32_t i = 0; i < HERO_SLOTS; ++i)
          if (heroes[i] > 0 && cstats[i].cur[CSTAT_HP] == 0) c[i] = 1;
      }
      break;
    default: break;
  }
  // Bit 37 removes slot 4 and bit 44 slot 11. This also applies to an attack on oneself.
  for (int32_t n = 0; n < ENEMY_SLOTS; ++n)
    if (attack_bit(attack, BIT_NEVER_ENEMY + n)) c[FIRST_ENEMY_SLOT + n] = 0;
  for (int32_t n = 0; n < HERO_SLOTS; ++n)
    if (attack_bit(attack, BIT_NEVER_HERO + n)) c[n] = 0;
  // Leaving here lets a combatant that refuses attacks from its own side still act on itself.
  if (cls == CLASS_SELF) return;
  for (int32_t i = 0; i < COMBATANTS; ++i) {
    const int32_t refuses = hero ? slots[i].notherotarget : slots[i].notenemytarget;
    if (refuses != 0) c[i] = 0;
  }
}

// Enemies get 0 even with these classes, since target_set offers them no fallen allies.
int32_t can_target_fallen(int32_t attacker, const AttackRecord& attack) {
  const int32_t cls = attack_word(attack, ATKW_TARGET_CLASS);
  return (cls == CLASS_ALLIES_AND_FALLEN || cls == CLASS_FALLEN_ALLIES) && slot_is_hero(attacker) != 0 ? -1 : 0;
}

// Returns a marked slot, or -1 when none is marked. When a preference finds nothing, the first
// candidate is taken, so a non-empty set yields a target.
int32_t pick_target(std::span<const int32_t, COMBATANTS> c, int32_t attacker, const AttackRecord& attack,
                    std::span<const CombatantSlot> slots, std::span<const CombatantStats> cstats) {
  if (!combatant_ok(attacker) || slots.size() < COMBATANTS || cstats.size() < COMBATANTS) return first_candidate(c, 0);
  const bool hero = slot_is_hero(attacker) != 0;
  int32_t pref = attack_word(attack, ATKW_PREFERENCE);
  if (pref == PREF_DEFAULT) pref = hero ? PREF_FIRST : PREF_RANDOM;
  int32_t found = -1;
  switch (pref) {
    case PREF_FIRST:
      // When everyone can be hit, a hero's choice starts at the enemies; with no enemy marked, the
      // fallback at the end finds a hero.
      found = first_candidate(c, hero && attack_word(attack, ATKW_TARGET_CLASS) == CLASS_EVERYONE ? FIRST_ENEMY_SLOT : 0);
      break;
    case PREF_CLOSEST:
    case PREF_FARTHEST: {
      // Starting at -1 lets distance 0 count as farthest. The strict comparisons below keep the
      // lowest slot on a tie.
      int64_t best = pref == PREF_CLOSEST ? CLOSEST_LIMIT : -1;
      for (int32_t i = 0; i < COMBATANTS; ++i) {
        if (c[i] == 0) continue;
        const int64_t d = distance_sq(slots[attacker], slots[i]);
        if (pref == PREF_CLOSEST ? d < best : d > best) {
          best = d;
          found = i;
        }
      }
      break;
    }
    case PREF_RANDOM:
      // Draws over all twelve slots and discards unmarked ones, which gives each candidate the
      // same chance.
      for (int32_t draw = 0; draw < RANDOM_DRAWS && found < 0; ++draw) {
        const int32_t i = random_below(COMBATANTS);
        if (c[i] != 0) found = i;
      }
      break;
    case PREF_WEAKEST:
    case PREF_STRONGEST:
    case PREF_WEAKEST_PERCENT:
    case PREF_STRONGEST_PERCENT: {
      const int32_t k = preference_stat(attack);
      const bool weakest = pref == PREF_WEAKEST || pref == PREF_WEAKEST_PERCENT;
      const bool percent = pref == PREF_WEAKEST_PERCENT || pref == PREF_STRONGEST_PERCENT;
      // The start values are limits too: 10001 lies just above a full 10000, so a statistic raised
      // to 12000 is not picked as weakest, nor is a plain value of 32767 or more. For strongest, 0
      // qualifies and negative values do not.
      int64_t best = weakest ? (percent ? 10001 : 32767) : -1;
      for (int32_t i = 0; i < COMBATANTS; ++i) {
        if (c[i] == 0) continue;
        const int64_t v = percent ? stat_permyriad(cstats[i], k) : cstats[i].cur[k];
        if (weakest ? v < best : v > best) {
          best = v;
          found = i;
        }
      }
      break;
    }
    default: break;
  }
  return found >= 0 ? found : first_candidate(c, 0);
}

namespace {

// Fills the attacker's targets list from candidates c by the attack's setting.
void choose_targets(BattleState& state, int32_t attacker, const AttackRecord& attack,
                    std::span<const int32_t, COMBATANTS> c) {
  auto& targets = state.slots[attacker].targets;
  targets.fill(-1);
  // Packs the candidates in slot order: flags on 4, 5 and 9 give 4, 5, 9 and then -1.
  auto all_candidates = [&] {
    int32_t n = 0;
    for (int32_t i = 0; i < COMBATANTS; ++i)
      if (c[i] != 0) targets[n++] = i;
  };
  switch (attack_word(attack, ATKW_TARGET_SETTING)) {
    case SETTING_ONE:
    // Without a player, the random setting follows the preference like a single target; the draw
    // is random when that preference is.
    case SETTING_RANDOM: targets[0] = pick_target(c, attacker, attack, state.slots, state.cstats); break;
    case SETTING_ONE_OR_ALL:
      // 67 draws in 100 take one target and 33 take all.
      if (random_below(100) >= 33) {
        targets[0] = pick_target(c, attacker, attack, state.slots, state.cstats);
      } else {
        all_candidates();
      }
      break;
    case SETTING_ALL: all_candidates(); break;
    // Ignores the preference.
    case SETTING_FIRST: targets[0] = first_candidate(c, 0); break;
    default: break;
  }
}

bool attacker_ok(int32_t attacker, const char* what) {
  if (combatant_ok(attacker)) return true;
  debuglogline(std::string(what) + ": bad attacker slot " + std::to_string(attacker));
  return false;
}

}  // namespace

// Takes the candidates as target_set gives them, without the test for fallen combatants that
// auto_retarget adds.
void auto_target(BattleState& state, int32_t attacker, const AttackRecord& attack) {
  if (!attacker_ok(attacker, "auto_target")) return;
  std::array<int32_t, COMBATANTS> c{};
  target_set(c, attacker, attack, state.slots, state.cstats);
  choose_targets(state, attacker, attack, c);
}

void auto_retarget(BattleState& state, int32_t attacker, const AttackRecord& attack) {
  if (!attacker_ok(attacker, "auto_retarget")) return;
  std::array<int32_t, COMBATANTS> c{};
  target_set(c, attacker, attack, state.slots, state.cstats);
  // A combatant that fell keeps its place on the field until the end check;
  // it is no new target unless the attack asks for fallen heroes.
  if (can_target_fallen(attacker, attack) == 0) {
    for (int32_t i = 0; i < COMBATANTS; ++i)
      if (state.slots[i].dying > 0 || state.cstats[i].cur[CSTAT_HP] <= 0) c[i] = 0;
  }
  choose_targets(state, attacker, attack, c);
}

// Measures between the middles of the bottom edges, so sprites of different size compare by where
// they stand. A 32 by 40 hero at (240, 82) stands at (256, 122) and a 50 by 50 enemy at (100, 72)
// at (125, 122), giving 131 squared, 17161. The 64-bit sums hold the squares without overflow.
int64_t distance_sq(const CombatantSlot& a, const CombatantSlot& b) {
  const int64_t dx = (int64_t{a.x} + a.w / 2) - (int64_t{b.x} + b.w / 2);
  const int64_t dy = (int64_t{a.y} + a.h) - (int64_t{b.y} + b.h);
  return dx * dx + dy * dy;
}

int32_t distance(const CombatantSlot& a, const CombatantSlot& b) {
  return round_half_even(std::sqrt(static_cast<double>(distance_sq(a, b))));
}

// Compare the result with 0: a hero target gives 1, an open enemy -1, and a refusal or a slot out
// of range 0. HP and visibility are not considered.
int32_t can_target(std::span<const CombatantSlot> slots, int32_t attacker, int32_t target) {
  if (slot_is_hero(target) != 0) return 1;
  if (target < 0 || target >= static_cast<int32_t>(slots.size())) return 0;
  const CombatantSlot& t = slots[static_cast<size_t>(target)];
  const int32_t refuses = slot_is_hero(attacker) != 0 ? t.notherotarget : t.notenemytarget;
  return refuses != 0 ? 0 : -1;
}

int32_t count_flags(std::span<const int32_t> flags) {
  // Counts any non-zero flag, as both 1 and -1 are in use.
  return static_cast<int32_t>(std::count_if(flags.begin(), flags.end(), [](int32_t f) { return f != 0; }));
}

// Starts the choice for the queued attack of the hero whose menu is open and leaves targetmode at
// 0, 2 or 3. What an earlier choice left in the selection, the targets and the flags is cleared
// first.
void targeting_setup(BattleState& state) {
  FightState& turn = state.turn;
  const int32_t h = turn.heromenu;
  if (slot_is_hero(h) == 0) {
    turn.targetmode = 0;
    return;
  }
  state.spread = state.manualtarget = state.randomtarget = state.firsttarget = 0;
  turn.targetcursor = 0;
  turn.selected.fill(0);
  CombatantSlot& hero = state.slots[h];
  hero.targets.fill(-1);
  const AttackRecord& attack = battle_attack(state, hero.queued - 1);
  turn.targetdead = 0;
  hero.maybedead.fill(0);
  target_set(turn.candidates, h, attack, state.slots, state.cstats);
  // Kept for targeting_confirm, which copies it to the chosen slots.
  turn.targetdead = can_target_fallen(h, attack);
  if (attack_word(attack, ATKW_TARGET_CLASS) == CLASS_EVERYONE) turn.targetcursor = FIRST_ENEMY_SLOT;
  if (count_flags(turn.candidates) == 0) {
    // The menu stays open: whatever the hero chooses next spends nothing of this choice.
    release_action_charges(state, h);
    turn.targetmode = 0;
    return;
  }
  // Tested after the candidates are counted, so mode 3 is entered with at least one.
  // targeting_tick then completes it without a cursor.
  if (attack_bit(attack, BIT_AUTOMATIC)) {
    turn.targetmode = 3;
    return;
  }
  // spread is 0 when the attack cannot spread, 1 when it can and 2 while all candidates are
  // selected. With an unknown setting the cursor stays where pick_target puts it.
  switch (attack_word(attack, ATKW_TARGET_SETTING)) {
    case SETTING_ONE: state.manualtarget = 1; break;
    case SETTING_ALL: turn.selected = turn.candidates; break;
    case SETTING_ONE_OR_ALL:
      state.manualtarget = 1;
      state.spread = 1;
      break;
    case SETTING_RANDOM: state.randomtarget = -1; break;
    case SETTING_FIRST: state.firsttarget = -1; break;
    default: break;
  }
  turn.targetcursor = pick_target(turn.candidates, h, attack, state.slots, state.cstats);
  turn.targetmode = turn.targetcursor < 0 ? 0 : 2;
  if (turn.targetmode == 0) release_action_charges(state, h);
}

void targeting_tick(BattleState& state) {
  FightState& turn = state.turn;
  const int32_t h = turn.heromenu;
  if (slot_is_hero(h) == 0) {
    turn.targetmode = 0;
    return;
  }
  CombatantSlot& hero = state.slots[h];
  // Handled before the modes, so the cancel key ends a choice in any of them. Clearing the
  // controls keeps the same press from also closing the menu below in this tick.
  if (controls[CTL_MENU] > 1) {
    // The item of a cancelled item use stays in the inventory: an attack
    // chosen next must not consume it.
    hero.queued = 0;
    release_action_charges(state, h);
    turn.targetmode = 0;
    clear_menu_controls();
    return;
  }
  // The mode this leaves behind is handled further down in the same tick.
  if (turn.targetmode == 1) targeting_setup(state);
  if (turn.targetmode == 3) {
    auto_target(state, h, battle_attack(state, hero.queued - 1));
    // Same ending as targeting_confirm: the meter empties and the menu closes, while queued keeps
    // the attack to be played.
    state.meter[h] = 0;
    hero.ready = 0;
    turn.heromenu = -1;
    turn.targetmode = 0;
    return;
  }
  if (turn.targetmode == 0 || count_flags(turn.candidates) == 0) return;
  if (state.randomtarget != 0) {
    // The cursor runs on by one or two candidates a tick until the use key stops it.
    const int32_t moves = random_below(2) + 1;
    for (int32_t m = 0; m < moves; ++m) {
      int32_t next = turn.targetcursor;
      // Steps upwards and wraps from slot 11 to 0, at most twelve steps. With candidates 4, 5 and
      // 9 and the cursor on 9, one move lands on 4 and two on 5.
      for (int32_t step = 0; step < COMBATANTS; ++step) {
        next = next >= COMBATANTS - 1 || next < 0 ? 0 : next + 1;
        if (turn.candidates[next] != 0) break;
      }
      turn.targetcursor = next;
    }
  } else if (state.firsttarget != 0) {
    turn.targetcursor = first_candidate(turn.candidates, 0);
  } else {
    // Left or right takes a spread attack back to one target. The controls are cleared because the
    // moves below would read the same press and could spread it again.
    if (state.spread == 2 && (controls[CTL_LEFT] > 1 || controls[CTL_RIGHT] > 1)) {
      turn.selected.fill(0);
      state.spread = 1;
      clear_menu_controls();
    }
    if (state.manualtarget != 0 && state.spread < 2) {
      struct Move {
        int32_t control, axis, dir;
        bool spreads;
      };
      const Move moves[] = {{CTL_UP, 1, -1, false}, {CTL_DOWN, 1, 1, false}, {CTL_LEFT, 0, -1, true},
                            {CTL_RIGHT, 0, 1, true}};
      for (const Move& move : moves) {
        // Testing spread inside the loop stops the remaining moves once one of them has spread the
        // attack.
        if (controls[move.control] <= 1 || state.spread >= 2) continue;
        const int32_t next = nearest_on_side(state, move.axis, move.dir);
        if (next >= 0) {
          turn.targetcursor = next;
        } else if (move.spreads && state.spread == 1) {
          turn.selected = turn.candidates;
          state.spread = 2;
        }
      }
    }
  }
  // Comes last so that the cursor position reached in this tick is the one confirmed.
  if (controls[CTL_USE] > 1) targeting_confirm(state);
}

void targeting_confirm(BattleState& state) {
  FightState& turn = state.turn;
  const int32_t h = turn.heromenu;
  if (slot_is_hero(h) == 0) return;
  CombatantSlot& hero = state.slots[h];
  // Adds the cursor's slot to the selection. When all candidates are selected it is already among
  // them, and as these are flags it is not listed twice.
  if (combatant_ok(turn.targetcursor)) turn.selected[turn.targetcursor] = 1;
  hero.targets.fill(-1);
  int32_t n = 0;
  for (int32_t i = 0; i < COMBATANTS; ++i) {
    if (turn.selected[i] == 0) continue;
    hero.targets[n++] = i;
    // Marks the chosen slots as ones that may have fallen, for attacks that can reach fallen
    // heroes.
    if (turn.targetdead != 0) hero.maybedead[i] = -1;
  }
  // The turn is spent here: the meter starts again from 0 and the menu is freed for another hero.
  // queued is left set.
  state.meter[h] = 0;
  hero.ready = 0;
  turn.heromenu = -1;
  turn.targetmode = 0;
  turn.targetdead = 0;
}
