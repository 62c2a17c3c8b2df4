/*
 * Resolves one attack on one target in a fixed order: range check, hit roll, status conditions,
 * base damage, elements, modifiers, sign, then the change to the statistic. Inside, a positive
 * amount lowers the target's statistic and a negative one raises it. The result goes into the
 * caller's spans: statistics, the floating text and the who-hurt-whom records that later attacks
 * can use as their base value. Formula 4 skips the whole damage part and goes straight to the name
 * and the status cures.
 */
#include "battle/damage.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "engine/debuglog.h"
#include "engine/records.h"
#include "engine/util.h"
#include "gamedata/gen.h"
#include "menus/menulayout.h"

namespace {

// Rounds a value the formulas computed in double, saturating to 32 bits.
int32_t round_sat(double x) { return round_half_even(x); }

// Restarts the text's timer and centres it on the sprite: x 100 with width 24 gives 112. The
// string and colour are left as they are.
void place_harm(HarmText& text, const CombatantSlot& slot) {
  text.timer = 7;
  text.x = round_half_even(slot.x + slot.w * 0.5);
  text.y = round_half_even(slot.y + slot.h * 0.5);
}

std::string magnitude_text(int64_t n) { return std::to_string(std::llabs(n)); }

// BIT_ELEMENT, BIT_TYPE_BONUS, BIT_FAIL_STRONG and BIT_FAIL_TYPE each start a run of eight bits,
// one per element or type, and the code adds 0..7 to them. BIT_ELEMENT therefore covers bits
// 5..12.
enum Bit : int32_t {
  BIT_CURE = 0, BIT_DIVIDE = 1, BIT_DRAIN = 2, BIT_ELEMENT = 5, BIT_TYPE_BONUS = 13, BIT_FAIL_STRONG = 21,
  BIT_FAIL_TYPE = 29, BIT_NO_CHANGE = 51, BIT_STORE_TARGET = 52, BIT_FORGET_TARGETS = 53, BIT_SHOW_NAME = 55,
  BIT_NO_NUMBER = 56, BIT_RESET_FIRST = 57, BIT_ABOVE_MAX = 58, BIT_HP_TO_MP = 60, BIT_NO_SPREAD = 61,
  BIT_ALLOW_ZERO = 62,
};
enum Bit2 : int32_t {
  BIT2_FAIL_POISONED = 1, BIT2_FAIL_REGENERATING = 2, BIT2_FAIL_STUNNED = 3, BIT2_FAIL_MUTED = 4,
  BIT2_PERCENT_DAMAGE = 5, BIT2_CURE_STATUS = 8,
};

}  // namespace

int32_t diff_clamp16(int32_t a, int32_t b) { return clamp16(int64_t{a} - b); }

// NaN is caught before the clamp, because std::clamp would let it through and converting it to an
// integer is undefined.
int32_t scale_clamp16(int32_t a, double f) {
  const double x = std::nearbyint(a * f);
  if (std::isnan(x)) return 0;
  return static_cast<int32_t>(std::clamp(x, -32768.0, 32767.0));
}

int32_t resolve_attack_hit(int32_t attacker, int32_t target, std::span<CombatantStats> cstats,
                           std::span<CombatantSlot> slots, std::span<HarmText> harm, const AttackRecord& attack,
                           int32_t others) {
  const auto in_range = [](int32_t s, size_t n) { return s >= 0 && s < COMBATANTS && static_cast<size_t>(s) < n; };
  // The shortest of the three spans sets the limit, so both slots index all of them.
  const size_t n = std::min({cstats.size(), slots.size(), harm.size()});
  if (!in_range(attacker, n) || !in_range(target, n)) {
    debuglogline("resolve_attack_hit: bad attacker " + std::to_string(attacker) + " or target " +
                 std::to_string(target));
    return 0;
  }
  CombatantSlot& a = slots[static_cast<size_t>(attacker)];
  CombatantSlot& t = slots[static_cast<size_t>(target)];
  CombatantStats& as = cstats[static_cast<size_t>(attacker)];
  CombatantStats& ts = cstats[static_cast<size_t>(target)];
  HarmText& th = harm[static_cast<size_t>(target)];
  const int32_t formula = attack_word(attack, ATKW_FORMULA);
  const int32_t hitrule = attack_word(attack, ATKW_HIT_RULE);
  const int32_t bonus = attack_word(attack, ATKW_BONUS_PERCENT);
  // The word comes from the attack's data and indexes cur and max below, so it is held to 0..15.
  int32_t m = std::clamp(attack_word(attack, ATKW_TARGET_STAT), 0, CSTAT_COUNT - 1);

  a.tookeffect = 0;
  // Set before the hit roll, so a miss also counts as targeting. With both the store and the
  // forget bit, the list ends up empty.
  a.targeted[target] = -1;
  if (attack_bit(attack, BIT_STORE_TARGET)) a.stored[target] = -1;
  if (attack_bit(attack, BIT_FORGET_TARGETS)) a.stored.fill(0);

  const auto fail = [&]() {
    th.text = caption_text(122, "fail", 20);
    return 0;
  };

  if (formula != 4) {
    th.text.clear();
    place_harm(th, t);

    // The hit roll.
    const bool magical = hitrule == 4 || hitrule == 7 || hitrule == 8;
    const int32_t offence = magical ? as.cur[CSTAT_MAGIC] : as.cur[CSTAT_AIM];
    const int32_t evasion = magical ? ts.cur[CSTAT_WILL] : ts.cur[CSTAT_DODGE];
    bool hit = false;
    if (hitrule == 3) {
      hit = true;
    } else if (hitrule == 5 || hitrule == 7) {
      // Evasion first scales the chance down: offence 90 against evasion 20 gives 80 * 90 / 100, a
      // 72 percent chance.
      hit = random_draw() * 100 < (100.0 - evasion) * offence / 100.0;
    } else if (hitrule == 6 || hitrule == 8) {
      hit = random_draw() * 100 < offence;
    } else {
      // Offence and scaled evasion are each spread at random and then compared; a tie hits.
      // Evasion 40 counts as 20 under rule 1, 50 under rule 4 and 10 under a rule not named here.
      const double f = hitrule == 1 ? 0.5 : hitrule == 2 ? 1.0 : hitrule == 4 ? 1.25 : 0.25;
      const int32_t roll = randomspread(offence, 75);
      hit = roll >= randomspread(round_sat(evasion * f), 75);
    }
    if (!hit) {
      th.text = caption_text(120, "miss", 20);
      return 0;
    }

    // Statuses the attack fails against.
    if (attack_bit2(attack, BIT2_FAIL_POISONED) && ts.cur[CSTAT_POISON] < ts.max[CSTAT_POISON]) return fail();
    // A register at its maximum means the status is absent, so a difference from the maximum marks
    // it as active.
    if (attack_bit2(attack, BIT2_FAIL_REGENERATING) && ts.cur[CSTAT_REGEN] < ts.max[CSTAT_REGEN]) return fail();
    if (attack_bit2(attack, BIT2_FAIL_STUNNED) && ts.cur[CSTAT_STUN] != ts.max[CSTAT_STUN]) return fail();
    if (attack_bit2(attack, BIT2_FAIL_MUTED) && ts.cur[CSTAT_MUTE] != ts.max[CSTAT_MUTE]) return fail();

    // Base and defence statistics.
    int32_t o = as.cur[CSTAT_ATTACK];
    int32_t d = ts.cur[CSTAT_DEFENCE];
    const int32_t base = attack_word(attack, ATKW_BASE_STAT);
    // Values not listed keep attack against defence. 6..17 select the attacker's statistics 0..11,
    // and only case 1 changes the defence side as well.
    switch (base) {
      case 1: o = as.cur[CSTAT_MAGIC]; d = ts.cur[CSTAT_WILL]; break;
      case 2: o = as.cur[CSTAT_HP]; break;
      case 3: o = saturate32(int64_t{as.max[CSTAT_HP]} - as.cur[CSTAT_HP]); break;
      case 4: o = random_below(999); break;
      case 5: o = 100; break;
      case 18: o = a.lastdealt; break;
      case 19: o = a.lasttaken; break;
      case 20: o = t.lasttaken; break;
      case 21: o = a.lasthealed; break;
      case 22: o = t.lasthealed; break;
      default:
        if (base >= 6 && base <= 17) o = as.cur[base - 6];
        break;
    }
    const int32_t defstat = attack_word(attack, ATKW_DEFENCE_STAT);
    // The word is one-based, so 0 keeps the defence chosen above.
    if (defstat >= 1 && defstat <= CSTAT_COUNT) d = ts.cur[defstat - 1];

    // With o 50 and d 20 the default gives 40, formula 1 gives 38, formula 2 gives 45 and formula
    // 3 ignores defence and gives 50.
    double am = 1.0, dm = 0.5;
    if (formula == 1) { am = 0.8; dm = 0.1; }
    else if (formula == 2) { am = 1.3; dm = 1.0; }
    else if (formula == 3) { am = 1.0; dm = 0.0; }

    // The refill comes before the starting value is read below, so it is not recorded as healing.
    // It stays in place even if an element or type check then fails the attack.
    if (attack_bit(attack, BIT_RESET_FIRST)) ts.cur[m] = ts.max[m];
    int32_t damage = round_sat(o * am - d * dm);

    // Elements and enemy types.
    bool absorb = false;
    const bool enemytarget = slot_is_enemy(target) != 0;
    // Effects multiply across elements: 100 against a target both weak and strong to one element
    // becomes 200, then 24. Absorption is only noted here, since the sign is settled later.
    for (int32_t c = 0; c < ELEMENTS; ++c) {
      if (attack_bit(attack, BIT_ELEMENT + c)) {
        if (t.weak[c] != 0) damage = saturate32(int64_t{damage} * 2);
        if (t.strong[c] != 0) damage = round_sat(damage * 0.12);
        if (t.absorbs[c] != 0) absorb = true;
      }
      if (attack_bit(attack, BIT_TYPE_BONUS + c) && enemytarget && t.types[c] != 0) damage = round_sat(damage * 1.8);
      if (attack_bit(attack, BIT_FAIL_STRONG + c) && t.strong[c] != 0) return fail();
      if (attack_bit(attack, BIT_FAIL_TYPE + c) && enemytarget && t.types[c] != 0) return fail();
    }

    damage = round_sat(damage + damage / 100.0 * bonus);
    if (!attack_bit(attack, BIT_NO_SPREAD)) damage = randomspread(damage, 20);
    // Splits the damage over all targets: 90 with others 2 gives 30 each. The minimum of 1 is
    // applied afterwards, so a large group cannot divide it away.
    if (attack_bit(attack, BIT_DIVIDE)) damage = round_sat(damage / (std::max(others, 0) + 1.0));
    if (damage < 1) damage = attack_bit(attack, BIT_ALLOW_ZERO) ? 0 : 1;

    // Redirected before the readings below, so the limits and the records that follow all refer to
    // MP.
    if (attack_bit(attack, BIT_HP_TO_MP) && m == CSTAT_HP) m = CSTAT_MP;
    const int32_t before = ts.cur[m];
    const int32_t attackerbefore = as.cur[m];
    const int32_t cur = ts.cur[m];
    const int32_t mx = ts.max[m];

    int64_t amount = damage;
    // Here formulas 5 and 6 take a share of the maximum or current value as damage: maximum 200
    // with bonus -75 gives 50. Clearing absorb keeps that share from being turned into healing.
    if (attack_bit2(attack, BIT2_PERCENT_DAMAGE)) {
      if (formula == 5) { amount = round_sat(mx + mx * static_cast<double>(bonus) / 100.0); absorb = false; }
      if (formula == 6) { amount = round_sat(cur + cur * static_cast<double>(bonus) / 100.0); absorb = false; }
    }
    if (attack_bit(attack, BIT_CURE)) amount = -std::llabs(amount);
    // Order decides the sign: reversecure overrides a cure, and absorption overrides both.
    if (t.reversecure != 0) amount = std::llabs(amount);
    if (absorb) amount = -std::llabs(amount);
    // Without the percent bit, formulas 5 and 6 set the statistic to a share and ignore the signs
    // chosen above. Current 30, maximum 200 and bonus -50 give amount -70, so the statistic
    // becomes 100.
    if (!attack_bit2(attack, BIT2_PERCENT_DAMAGE)) {
      if (formula == 5) amount = round_sat(cur - mx - mx * static_cast<double>(bonus) / 100.0);
      if (formula == 6) amount = round_sat(-cur * static_cast<double>(bonus) / 100.0);
    }

    if (!attack_bit(attack, BIT_NO_CHANGE)) {
      const int32_t cap = gen[GEN_POISON_CAP];
      // The cap limits healing as well as damage; zero or less means no cap.
      if (cap > 0) amount = std::clamp<int64_t>(amount, -int64_t{cap}, cap);
      ts.cur[m] = clamp16(int64_t{cur} - amount);
      // The attacker gets the opposite change, so the plus sign goes with a positive amount here
      // and with a negative one in the target's text.
      if (attack_bit(attack, BIT_DRAIN)) {
        HarmText& ah = harm[static_cast<size_t>(attacker)];
        if (!attack_bit(attack, BIT_NO_NUMBER)) ah.text = (amount > 0 ? "+" : "") + magnitude_text(amount);
        place_harm(ah, a);
        ah.colour = 12;
        as.cur[m] = clamp16(int64_t{as.cur[m]} + amount);
      }
    }

    ts.cur[m] = std::max(ts.cur[m], 0);
    as.cur[m] = std::max(as.cur[m], 0);
    if (!attack_bit(attack, BIT_ABOVE_MAX)) {
      // A statistic that was already above its maximum may stay there but not rise: maximum 100
      // and starting value 120 make 120 the limit.
      ts.cur[m] = std::min(ts.cur[m], std::max(ts.max[m], before));
      as.cur[m] = std::min(as.cur[m], std::max(as.max[m], attackerbefore));
    }
    if (!attack_bit(attack, BIT_NO_NUMBER)) th.text = (amount < 0 ? "+" : "") + magnitude_text(amount);
    const int32_t after = ts.cur[m];
    // The records hold the real change, while the text shows the full amount: 50 damage on 10 HP
    // shows 50 but stores 10.
    if (after < before) {
      t.damagedby[attacker] = -1;
      t.lastdamager = attacker;
      t.lasttaken = saturate32(int64_t{before} - after);
      a.lastdealt = t.lasttaken;
    } else if (after > before) {
      t.healedby[attacker] = -1;
      t.lasthealer = attacker;
      t.lasthealed = saturate32(int64_t{after} - before);
    }
  }

  if (attack_bit(attack, BIT_SHOW_NAME)) {
    if (!th.text.empty()) th.text += " ";
    th.text += getwordtext(attack, ATKW_NAME_LEN, ATTACK_NAME_MAX, 1);
  }
  // Four bits from 8 on stand for poison, regen, stun and mute; refilling a register ends its
  // status. This also runs for formula 4.
  for (int32_t c = 0; c < 4; ++c)
    if (attack_bit2(attack, BIT2_CURE_STATUS + c)) ts.cur[CSTAT_POISON + c] = ts.max[CSTAT_POISON + c];
  a.tookeffect = 1;
  return 1;
}
