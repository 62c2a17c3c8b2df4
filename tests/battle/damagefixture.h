// Shared set-up of the hit and damage tests: an attacker and a target with
// known statistics, and the hit of one attack between them.
#pragma once

#include <gtest/gtest.h>

#include "battle/damage.h"
#include "tests/battle/battlefixture.h"

namespace damagetest {

constexpr int32_t HERO = 0;
constexpr int32_t FOE = 4;

// An attack that always hits, with no random spread.
inline battletest::Attack sure() { return battletest::Attack().word(ATKW_HIT_RULE, 3).bit(61); }

}  // namespace damagetest

class Damage : public BattleGameTest {
 protected:
  void SetUp() override {
    BattleGameTest::SetUp();
    for (int32_t& word : gen) word = 0;
    reset();
  }

  // Attacker: attack 100, aim 100, magic 60, HP 300 of 400. Target: HP 200 of
  // 500, defence 40, dodge 0, will 20, MP 50 of 90.
  void reset() {
    using damagetest::FOE, damagetest::HERO;
    state = BattleState{};
    for (int32_t s : {HERO, FOE}) {
      CombatantStats& cs = state.cstats[s];
      for (int32_t r = CSTAT_POISON; r <= CSTAT_MUTE; ++r) cs.cur[r] = cs.max[r] = 1000;
      state.slots[s].lastdamager = state.slots[s].lasthealer = -1;
      state.slots[s].visible = 1;
    }
    state.slots[FOE].x = 20;
    state.slots[FOE].y = 30;
    state.slots[FOE].w = state.slots[FOE].h = 34;
    CombatantStats& a = state.cstats[HERO];
    a.cur[CSTAT_HP] = 300;
    a.max[CSTAT_HP] = 400;
    a.cur[CSTAT_ATTACK] = 100;
    a.cur[CSTAT_AIM] = 100;
    a.cur[CSTAT_MAGIC] = 60;
    a.cur[CSTAT_SPEED] = 33;
    CombatantStats& t = state.cstats[FOE];
    t.cur[CSTAT_HP] = 200;
    t.max[CSTAT_HP] = 500;
    t.cur[CSTAT_MP] = 50;
    t.max[CSTAT_MP] = 90;
    t.cur[CSTAT_DEFENCE] = 40;
    t.cur[CSTAT_WILL] = 20;
    t.cur[CSTAT_SPEED] = 7;
  }

  int32_t hit(const battletest::Attack& attack, int32_t others = 0, int32_t from = damagetest::HERO,
              int32_t to = damagetest::FOE) {
    return resolve_attack_hit(from, to, state.cstats, state.slots, state.harm, attack.words, others);
  }

  BattleState state;
};
