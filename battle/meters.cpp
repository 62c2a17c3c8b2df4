/*
 * Moves battle time forward one step: delays run down, poison and regeneration build towards
 * pulses, and speed fills the meters until a slot becomes ready. battle_time_step first asks
 * whether time stands still, then takes the slots in order, and last runs the slower mute and stun
 * step by the seconds clock. Pulses change HP through apply_status_harm, which also sets the harm
 * text; status_pulse then starts the fall of a combatant whose HP has just reached 0.
 */
#include "battle/meters.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "engine/checked.h"
#include "engine/platform.h"
#include "engine/util.h"
#include "gamedata/gen.h"

namespace {

// Enemies the heroes may still attack; time never stands still once they are gone.
bool targetable_enemy_left(const BattleState& state) {
  for (int32_t s = FIRST_ENEMY_SLOT; s < COMBATANTS; ++s) {
    const CombatantSlot& slot = state.slots[s];
    if (state.cstats[s].cur[CSTAT_HP] > 0 && slot.visible == 1 && slot.notherotarget == 0) return true;
  }
  return false;
}

bool meters_frozen(const BattleState& state) {
  // Tested first, so the pause options have no effect once no visible, living enemy is open to the
  // heroes.
  if (!targetable_enemy_left(state)) return false;
  const FightState& turn = state.turn;
  if (turn.menumode > 0 && genbit(GEN_OPTION_BITS, OPT_PAUSE_IN_LISTS) != 0) return true;
  return turn.heromenu >= 0 && genbit(GEN_OPTION_BITS, OPT_PAUSE_IN_MENUS) != 0;
}

// One poison or regeneration accumulator; strength > 0 hurts, < 0 heals.
void status_pulse(BattleState& state, int32_t s, int32_t& accumulator, int32_t strength) {
  const int32_t speed = state.cstats[s].cur[CSTAT_SPEED];
  // From 0, a speed of 50 reaches the pulse level in 30 steps; a speed of 3 counts as 7 and needs
  // 215.
  accumulator = saturate32(int64_t{accumulator} + std::max(speed, STATUS_MIN_RATE));
  if (accumulator < STATUS_PULSE) return;
  accumulator = 0;
  // Kept from before the pulse, so that only a drop from above 0 to 0 starts a fall.
  const int32_t hp = state.cstats[s].cur[CSTAT_HP];
  apply_status_harm(randomspread(strength, 20), s, state.harm, state.slots, state.cstats);
  if (hp > 0 && state.cstats[s].cur[CSTAT_HP] == 0) battle_start_dying(state, s);
  battle_end_check(state, -1);
}

}  // namespace

double battle_clock_seconds() { return platform_installed() ? platform().clock_seconds() : 0.0; }

void apply_status_harm(int32_t amount, int32_t slot, std::span<HarmText> harm, std::span<const CombatantSlot> slots,
                       std::span<CombatantStats> cstats) {
  HarmText* text = at_ptr(harm, slot, "apply_status_harm harm");
  const CombatantSlot* who = at_ptr(slots, slot, "apply_status_harm slot");
  CombatantStats* cs = at_ptr(cstats, slot, "apply_status_harm stats");
  if (text == nullptr || who == nullptr || cs == nullptr) return;
  text->timer = 7;
  text->x = round_half_even(who->x + who->w * 0.5);
  text->y = round_half_even(who->y + who->h * 0.5);
  // The text shows the pulse before the cap.
  const int64_t magnitude = std::llabs(int64_t{amount});
  text->text = (amount < 0 ? "+" : "") + std::to_string(magnitude);
  int64_t n = amount;
  // Healing is negative and passes any cap. With a cap of 50, a pulse of 80 shows 80 but takes 50.
  if (gen[GEN_POISON_CAP] > 0) n = std::min<int64_t>(n, gen[GEN_POISON_CAP]);
  const int32_t hp = cs->cur[CSTAT_HP];
  // HP already above the maximum is kept: healing at 120 of 100 leaves 120.
  const int64_t ceiling = std::max(hp, cs->max[CSTAT_HP]);
  cs->cur[CSTAT_HP] = static_cast<int32_t>(std::clamp<int64_t>(int64_t{hp} - n, 0, std::max<int64_t>(ceiling, 0)));
}

void battle_time_step(BattleState& state) {
  if (state.fleeing == 1) return;
  if (meters_frozen(state)) return;
  FightState& turn = state.turn;
  for (int32_t s = 0; s < COMBATANTS; ++s) {
    CombatantSlot& slot = state.slots[s];
    CombatantStats& cs = state.cstats[s];
    if (s != turn.heromenu) state.delay[s] = std::max(state.delay[s] - 1, 0);
    if (cs.cur[CSTAT_POISON] < cs.max[CSTAT_POISON])
      status_pulse(state, s, state.poisonacc[s], saturate32(int64_t{cs.max[CSTAT_POISON]} - cs.cur[CSTAT_POISON]));
    // The operands are swapped against poison, so a register 20 below its maximum gives strength
    // -20 and heals.
    if (cs.cur[CSTAT_REGEN] < cs.max[CSTAT_REGEN])
      status_pulse(state, s, state.regenacc[s], saturate32(int64_t{cs.cur[CSTAT_REGEN]} - cs.max[CSTAT_REGEN]));
    if (slot.queued == 0 && slot.dying == 0 && slot.ready == 0 && cs.cur[CSTAT_STUN] == cs.max[CSTAT_STUN]) {
      state.meter[s] = static_cast<int32_t>(std::clamp<int64_t>(int64_t{state.meter[s]} + cs.cur[CSTAT_SPEED], 0, METER_FULL));
      // While animwait is set, a full meter stays at its limit and a later step makes the slot
      // ready.
      if (state.meter[s] == METER_FULL && state.animwait == 0) slot.ready = -1;
    }
  }
  const double now = battle_clock_seconds();
  // However long the gap, the registers rise by one point, because statustick jumps to now.
  if (now - state.statustick > 1.0) {
    for (int32_t s = 0; s < COMBATANTS; ++s) {
      CombatantStats& cs = state.cstats[s];
      cs.cur[CSTAT_MUTE] = std::min(saturate32(int64_t{cs.cur[CSTAT_MUTE]} + 1), cs.max[CSTAT_MUTE]);
      cs.cur[CSTAT_STUN] = std::min(saturate32(int64_t{cs.cur[CSTAT_STUN]} + 1), cs.max[CSTAT_STUN]);
      if (cs.cur[CSTAT_STUN] < cs.max[CSTAT_STUN]) {
        state.slots[s].ready = 0;
        if (turn.heromenu == s) turn.heromenu = -1;
        if (turn.enemyturn == s) turn.enemyturn = -1;
      }
    }
    state.statustick = now;
  }
}
