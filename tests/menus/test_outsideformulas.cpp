// The value of an attack used outside battle from the caster's other
// values: its lost hit points, the last value of its row, the formula that
// counts the whole defence, and the bonus percentage.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/menus/outsidefixture.h"

namespace {

TEST_F(OutsideAttacks, TheBaseFormulaAndBonusFromTheCaster) {
  // The caster: magic 50, defence 10, value 13 at 33, HP 70 of 100. The
  // target's HP starts at 80 of 200; no random spread.
  struct Case {
    const char* what;
    fixture::WordRecord attack;
    int32_t wanthp;
  };
  const Case cases[] = {
      {"the caster's lost HP as the base", attack_record({{5, 3}, {7, 3}}, {61}), 50},
      {"the last entry of the caster's row as the base", attack_record({{5, 3}, {7, 19}}, {61}), 47},
      {"formula 2: 1.3 times the magic less the whole defence, a cure", attack_record({{5, 2}, {7, 1}}, {0, 61}),
       135},
      {"a bonus of half again", attack_record({{5, 3}, {7, 1}, {11, 50}}, {61}), 5},
  };
  use_attacks_of(cases);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    clear_party_arrays();
    hero(0, 70, 100);
    stats[0][STAT_CUR][6] = 50;
    stats[0][STAT_CUR][4] = 10;
    stats[0][STAT_CUR][13] = 33;
    hero(1, 80, 200);
    apply_attack_outside_battle(0, 1, static_cast<int32_t>(i), 0, stats);
    EXPECT_EQ(stats[1][STAT_CUR][STAT_HP], c.wanthp);
  }
}

}  // namespace
