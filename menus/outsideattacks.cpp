/*
 * Changes one statistic of active heroes by an amount worked out from the attack's words, the
 * caster's values and, for two formulas, the hero's own. Control runs from
 * use_attack_outside_battle, which tests heroes with valid_target_outside_battle, hands the
 * accepted ones to apply_attack_outside_battle and then moves the target on. The statistics come
 * in by reference and are changed in place, while party membership, known spells and key states
 * are globals. Spell learning and the hero chooser stand apart from that path; the chooser runs
 * its own tick loop and holds its caller until the player answers.
 */
#include "menus/outsideattacks.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <string>

#include "engine/boxes.h"
#include "engine/debuglog.h"
#include "engine/fonts.h"
#include "engine/input.h"
#include "engine/util.h"
#include "engine/video.h"
#include "gamedata/gen.h"
#include "gamedata/heroes.h"
#include "menus/menulayout.h"
#include "menus/menustack.h"
#include "menus/screenloop.h"
#include "state/loopstate.h"
#include "state/playtime.h"

namespace {

constexpr int32_t CASTER_ROW = 14;  // stats indices 0..13
constexpr int32_t CURSOR_GLYPH = 25;

using CasterRow = std::array<std::array<int32_t, 2>, CASTER_ROW>;  // (current, maximum)

// The caster's values: a party slot's, or for -1 the means over the occupied
// active slots (a party with nobody in it gives zeros).
CasterRow caster_row(int32_t caster, const PartyStats& st) {
  CasterRow row{};
  if (caster >= 0) {
    for (int32_t i = 0; i < CASTER_ROW; ++i)
      for (int32_t r = 0; r < 2; ++r)
        row[static_cast<size_t>(i)][static_cast<size_t>(r)] = st[static_cast<size_t>(caster)][static_cast<size_t>(r)][static_cast<size_t>(i)];
    return row;
  }
  int32_t occupied = 0;
  // 64-bit sums cannot overflow over the active slots. Values 10, 20 and 25 in three occupied
  // slots add up to 55 and give a mean of 18.
  std::array<std::array<int64_t, 2>, CASTER_ROW> sums{};
  for (int32_t s = 0; s < ACTIVE_SLOTS; ++s) {
    if (heroes[static_cast<size_t>(s)] <= 0) continue;
    ++occupied;
    for (int32_t i = 0; i < CASTER_ROW; ++i)
      for (int32_t r = 0; r < 2; ++r)
        sums[static_cast<size_t>(i)][static_cast<size_t>(r)] += st[static_cast<size_t>(s)][static_cast<size_t>(r)][static_cast<size_t>(i)];
  }
  // Leaving with zeros here also keeps the division below from dividing by zero.
  if (occupied == 0) return row;
  for (int32_t i = 0; i < CASTER_ROW; ++i)
    for (int32_t r = 0; r < 2; ++r)
      row[static_cast<size_t>(i)][static_cast<size_t>(r)] =
          round_half_even(static_cast<double>(sums[static_cast<size_t>(i)][static_cast<size_t>(r)]) / occupied);
  return row;
}

// Limits a result to the signed 16-bit range, so 40000 becomes 32767. The parameter is 64-bit so
// that a caller can form its difference without overflow before it is limited.
int32_t clamp16(int64_t n) { return static_cast<int32_t>(std::clamp<int64_t>(n, -32768, 32767)); }

// The base value a by word 7; values that name no caster entry take the
// caster's attack, as word 0 does.
int32_t base_value(int32_t word7, const CasterRow& caster) {
  const auto cur = [&](int32_t i) { return caster[static_cast<size_t>(i)][0]; };
  switch (word7) {
    case 1: return cur(6);
    case 2: return cur(STAT_HP);
    // The HP the caster is missing: a maximum of 100 and a current value of 30 give 70.
    case 3: return saturate32(int64_t{caster[STAT_HP][1]} - cur(STAT_HP));
    case 4: return static_cast<int32_t>(std::floor(random_draw() * 999));
    case 5: return 100;
    default:
      // Words 6 to 19 name entries 0 to 13, so word 9 reads entry 3.
      if (word7 >= 6 && word7 - 6 < CASTER_ROW) return cur(word7 - 6);
      return cur(2);
  }
}

// The defence d: word 58 names a caster entry (1..14); a word outside that
// is logged and the defence is taken as though it were 0.
int32_t defence_value(int32_t word58, int32_t stat, const CasterRow& caster, int32_t attack) {
  if (word58 != 0) {
    if (word58 >= 1 && word58 <= CASTER_ROW) return caster[static_cast<size_t>(word58 - 1)][0];
    debuglogline("apply_attack_outside_battle: attack " + std::to_string(attack) + " defence word " +
                 std::to_string(word58) + " names no statistic");
  }
  // With no usable word, the statistic being changed decides: 6 is met by the caster's entry 7,
  // every other one by entry 4.
  return caster[static_cast<size_t>(stat == 6 ? 7 : 4)][0];
}

bool any_active_hero() {
  for (int32_t s = 0; s < ACTIVE_SLOTS; ++s)
    if (heroes[static_cast<size_t>(s)] > 0) return true;
  return false;
}

}  // namespace

bool valid_target_outside_battle(int32_t slot, int32_t attack, const PartyStats& st) {
  // The slot check has to come first, because heroes is indexed with the slot right after it.
  if (!party_slot_ok(slot) || heroes[static_cast<size_t>(slot)] <= 0) return false;
  if (attack < -1 || attack > gen[GEN_LAST_ATTACK]) return false;
  const int32_t hp = st[static_cast<size_t>(slot)][STAT_CUR][STAT_HP];
  if (attack == -1) return hp != 0;
  AttackRecord rec;
  read_attack_words(rec, attack);
  const int32_t targetclass = attack_word(rec, ATKW_TARGET_CLASS);
  // At 0 HP classes 4 and 10 accept the hero and class 2 does not; at 40 HP class 10 is the one
  // that refuses.
  if (hp == 0 && (targetclass == TARGET_CLASS_ANY || targetclass == TARGET_CLASS_FALLEN)) return true;
  if (hp > 0 && targetclass == TARGET_CLASS_FALLEN) return false;
  return hp != 0;
}

bool next_valid_target(int32_t direction, int32_t& target, int32_t attack, const PartyStats& st, bool stepback) {
  const int32_t step = direction < 0 ? -1 : 1;
  // Going in direction +1, target 2 becomes 1 here and the first step lands on 2 again. Without
  // this the starting slot is tried last, on the fourth step.
  if (stepback) target -= 1;
  // A target outside -1..4 is brought next to the range so one step enters it.
  target = std::clamp(target, -1, ACTIVE_SLOTS);
  for (int32_t tries = 0; tries < ACTIVE_SLOTS; ++tries) {
    target = wrap_step(target, 0, ACTIVE_SLOTS - 1, step);
    if (valid_target_outside_battle(target, attack, st)) return true;
  }
  target = -1;
  return false;
}

int32_t count_valid_targets(int32_t attack, const PartyStats& st) {
  int32_t count = 0;
  for (int32_t s = 0; s < ACTIVE_SLOTS; ++s)
    if (valid_target_outside_battle(s, attack, st)) ++count;
  return count;
}

bool apply_attack_outside_battle(int32_t caster, int32_t target, int32_t attack, int32_t targetcount,
                                 PartyStats& st) {
  if (caster < -1 || caster > LAST_PARTY_SLOT || !party_slot_ok(target)) {
    debuglogline("apply_attack_outside_battle: bad caster " + std::to_string(caster) + " or target " +
                 std::to_string(target));
    return false;
  }
  const CasterRow row = caster_row(caster, st);
  AttackRecord rec;
  read_attack_words(rec, attack);
  int32_t stat = attack_word(rec, ATKW_TARGET_STAT);
  // The refusals must stay ahead of the first write to the hero's rows, because false tells the
  // caller that nothing changed.
  if (stat < 0 || stat >= STAT_COUNT) {
    // Past the twelve statistics lie the level and the pictures.
    debuglogline("apply_attack_outside_battle: attack " + std::to_string(attack) + " changes statistic " +
                 std::to_string(stat));
    return false;
  }
  const int32_t a = base_value(attack_word(rec, ATKW_BASE_STAT), row);
  const int32_t d = defence_value(attack_word(rec, ATKW_DEFENCE_STAT), stat, row, attack);
  const int32_t formula = attack_word(rec, ATKW_FORMULA);
  // The factors are floats widened to double, which can decide a rounding: with formula 2, a = 15
  // and d = 16 give about 3.4999993 and so 3, where an exact 1.3 would give 3.5 and round to 4.
  float first = 1.0f, second = 0.5f;
  if (formula == 1) first = 0.8f, second = 0.1f;
  if (formula == 2) first = 1.3f, second = 1.0f;
  if (formula == 3) first = 1.0f, second = 0.0f;

  StatRows& hero = st[static_cast<size_t>(target)];
  // This acts on the statistic the attack names, before any move from HP to MP, and before c is
  // read. Formulas 5 and 6 therefore see the restored value when the statistic stays the same.
  if (attack_bit(rec, ATKBIT_RESET_TO_MAX)) hero[STAT_CUR][static_cast<size_t>(stat)] = hero[STAT_MAX][static_cast<size_t>(stat)];

  const int32_t percent = attack_word(rec, ATKW_BONUS_PERCENT);
  // With the default factors, a = 50 and d = 20 give 50 - 10 = 40, and a bonus of 25 percent then
  // makes it 50.
  int32_t v = round_half_even(a * static_cast<double>(first) - d * static_cast<double>(second));
  v = round_half_even(v + v / 100.0 * percent);
  if (!attack_bit(rec, ATKBIT_NO_SPREAD)) v = randomspread(v, 20);
  // The divisor is the count plus one: an amount of 60 with a target count of 2 becomes 20 for
  // each hero.
  if (attack_bit(rec, ATKBIT_DIVIDE_SPREAD)) v = round_half_even(v / (static_cast<double>(targetcount) + 1));
  // This precedes the change of sign for a cure, so a cure too restores at least 1 unless the bit
  // allows less.
  if (!attack_bit(rec, ATKBIT_ALLOW_BELOW_ONE) && v < 1) v = 1;
  // The amount is subtracted further down, so a negative one raises the statistic.
  if (attack_bit(rec, ATKBIT_CURE)) v = -std::abs(v);
  if (attack_bit(rec, ATKBIT_HP_TO_MP) && stat == STAT_HP) stat = STAT_MP;

  const size_t s = static_cast<size_t>(stat);
  const int64_t c = hero[STAT_CUR][s];
  const int64_t m = hero[STAT_MAX][s];
  const bool percentchange = attack_bit2(rec, ATKBIT2_PERCENT_CHANGE);
  // Formulas 5 and 6 replace everything worked out above, including spread, minimum and cure sign.
  // Without the percent-change bit, formula 5 sets the statistic to a share of its maximum:
  // current 120, maximum 200 and percent -50 give v = 20 and leave 100. With the bit that share is
  // the loss: v = 100 leaves 20.
  if (formula == 5) v = round_half_even(percentchange ? m + percent * m / 100.0 : c - m - percent * m / 100.0);
  // The same on the current value: 120 with percent 50 gives v = -60 and ends at 180 before the
  // cap at the maximum.
  if (formula == 6) v = round_half_even(percentchange ? c + percent * c / 100.0 : -(percent * c) / 100.0);

  hero[STAT_CUR][s] = clamp16(hero[STAT_CUR][s] - int64_t{clamp16(v)});
  play_menu_sound(attack_word(rec, ATKW_SOUND));

  StatRows* casterrows = caster >= 0 ? &st[static_cast<size_t>(caster)] : nullptr;
  hero[STAT_CUR][s] = std::max(hero[STAT_CUR][s], 0);
  // The caster gains and loses nothing by the amount unless it is also the target; its own entry
  // is merely kept from going below 0 and, unless the pass-max bit is set, above its maximum.
  if (casterrows) (*casterrows)[STAT_CUR][s] = std::max((*casterrows)[STAT_CUR][s], 0);
  if (!attack_bit(rec, ATKBIT_PASS_MAX)) {
    hero[STAT_CUR][s] = std::min(hero[STAT_CUR][s], hero[STAT_MAX][s]);
    if (casterrows) (*casterrows)[STAT_CUR][s] = std::min((*casterrows)[STAT_CUR][s], (*casterrows)[STAT_MAX][s]);
  } else if (stat > STAT_MP) {
    // Statistics after MP take their maximum up with them, while HP and MP may stand above an
    // unchanged maximum.
    hero[STAT_MAX][s] = std::max(hero[STAT_MAX][s], hero[STAT_CUR][s]);
    if (casterrows) (*casterrows)[STAT_MAX][s] = std::max((*casterrows)[STAT_MAX][s], (*casterrows)[STAT_CUR][s]);
  }
  return true;
}

bool use_attack_outside_battle(int32_t attack, int32_t& target, int32_t caster, PartyStats& st,
                               int32_t targetcount) {
  bool affected = false;
  if (targetcount == 0) {
    if (valid_target_outside_battle(target, attack, st))
      affected = apply_attack_outside_battle(caster, target, attack, 0, st);
  } else {
    for (int32_t s = 0; s < ACTIVE_SLOTS; ++s) {
      // Validity is tested just before each use, and one hero affected is enough for the result to
      // be true. The target passed in plays no part in this branch.
      if (valid_target_outside_battle(s, attack, st) && apply_attack_outside_battle(caster, s, attack, targetcount, st))
        affected = true;
    }
  }
  // A hero who stopped being a valid target is skipped.
  if (affected) next_valid_target(1, target, attack, st, true);
  return affected;
}

int32_t trylearn(int32_t slot, int32_t spell1, int32_t condition) {
  if (!party_slot_ok(slot)) {
    debuglogline("trylearn: bad party slot " + std::to_string(slot));
    return 0;
  }
  if (heroes[static_cast<size_t>(slot)] == 0) {
    debuglogline("trylearn fail on empty party slot " + std::to_string(slot));
    return 0;
  }
  // Spell 0 is no spell: the empty entries of a definition would otherwise
  // "teach" it and report success.
  if (spell1 < 1) return 0;
  HeroDef def;
  read_hero_def(def, heroes[static_cast<size_t>(slot)] - 1);
  int32_t learnt = 0;
  for (size_t list = 0; list < SPELL_LISTS; ++list)
    for (size_t e = 0; e < SPELLS_PER_LIST; ++e) {
      // The known spells mirror the definition position by position. The search does not stop at a
      // match, so a spell listed twice for this condition is entered in both places.
      int32_t& known = spell[static_cast<size_t>(slot)][list][e];
      const HeroSpellEntry& entry = def.spell_lists[list][e];
      if (known == 0 && entry.attack == spell1 && entry.level == condition) {
        known = spell1;
        learnt = 1;
      }
    }
  return learnt;
}

int32_t choose_party_hero(std::string_view prompt, bool force) {
  if (!any_active_hero()) {
    // Nobody to choose: the chooser would have nowhere to put its cursor.
    debuglogline("choose_party_hero: no hero in the active party");
    play_menu_sound(gen[GEN_SOUND_CANCEL]);
    return -1;
  }
  // The check above guarantees an occupied slot, so the cursor starts on a real hero and can
  // safely place the pointer glyph.
  int32_t cursor = find_party_slot(-1, 0, ACTIVE_SLOTS - 1, 1);
  if (!force && count_party_heroes(ACTIVE_SLOTS - 1) <= 1) {
    snapshotkeys();
    return cursor;
  }
  play_menu_sound(gen[GEN_SOUND_ACCEPT]);
  // Both pages must show the same screen before the loop, because they are swapped every tick and
  // only the box is drawn anew.
  pagecopyrows(showpage, drawpage, 0, 0, PAGE_HEIGHT - 1);
  presentpage(drawpage);
  const std::string text(prompt);
  int32_t result = -1;
  PartyScreenLoop loop;
  for (;;) {
    setwait(tickms);
    snapshotkeys();
    loop.blink = loop.blink ? 0 : 1;
    tickclock();
    update_controls();
    loop.walk = (loop.walk + 1) % 4;
    // Cancel is tested before use, so it wins when both keys are pressed in the same tick.
    if (controls[CTL_MENU] > 1) {
      result = -1;
      play_menu_sound(gen[GEN_SOUND_CANCEL]);
      break;
    }
    if (controls[CTL_LEFT] > 1) {
      cursor = step_active_hero(cursor, -1);
      play_menu_sound(gen[GEN_SOUND_CURSOR]);
    }
    if (controls[CTL_RIGHT] > 1) {
      cursor = step_active_hero(cursor, 1);
      play_menu_sound(gen[GEN_SOUND_CURSOR]);
    }
    if (controls[CTL_USE] > 1) {
      result = cursor;
      break;
    }
    centerbox(160, 100, 140, 52, 1, drawpage);
    // Empty slots leave a gap: slot 2 stands at x = 160 whether or not slot 1 is occupied. Halving
    // walk holds each step of the chosen hero for two ticks.
    for (int32_t s = 0; s < ACTIVE_SLOTS; ++s)
      if (heroes[static_cast<size_t>(s)] > 0)
        draw_walking_hero(walking_band_of(s), s == cursor ? loop.walk / 2 : 0, 100 + 30 * s, 100, drawpage);
    settextcolors(ui_colour(3 + loop.blink), 0);
    printtext(std::string(1, static_cast<char>(CURSOR_GLYPH)), 106 + 30 * cursor, 90, drawpage);
    printedged(text, centertextx(text, 160), 80, ui_colour(13), drawpage);
    swapandpresent();
    dowait();
  }
  snapshotkeys();
  // Without this the key that answered could still count as a new press in the caller's own key
  // handling.
  for (int32_t c = CTL_UP; c <= CTL_UNUSED; ++c) controls[static_cast<size_t>(c)] = 0;
  return result;
}
