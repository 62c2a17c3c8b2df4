// Shared set-up of the tests of attacks used outside battle: attack records
// word by word and a game whose hero definition teaches one spell.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "gamedata/heroes.h"
#include "menus/outsideattacks.h"
#include "state/party.h"
#include "tests/harness/scripted_platform.h"
#include "tests/menus/menufixture.h"

inline constexpr int ATTACK_WORDS = 101;

// An attack record with words set; bits are given as bit numbers of the first set.
inline fixture::WordRecord attack_record(const std::map<int, int>& words, const std::vector<int>& bits = {}) {
  fixture::WordRecord rec(ATTACK_WORDS, 0);
  for (const auto& [w, v] : words) rec[static_cast<size_t>(w)] = v;
  for (int b : bits) rec[static_cast<size_t>(20 + b / 16)] |= 1 << (b % 16);
  return rec;
}

class OutsideAttacks : public MenuGameTest {
 protected:
  void SetUp() override {
    sp.install();
    clear_party_arrays();
  }
  void TearDown() override {
    MenuGameTest::TearDown();
    clear_party_arrays();
  }

  // A game with the given attacks and one hero definition whose list 0 holds
  // spell 3 (attack 2) at entries 0 and 5, entry 0 not learned by level.
  void use(const std::vector<fixture::WordRecord>& attacks) {
    fixture::GameSpec desc = fixture::default_game();
    desc.attacks = attacks;
    desc.heroes[0].words[HEROW_SPELLS] = 3;
    desc.heroes[0].words[HEROW_SPELLS + 10] = 3;
    desc.heroes[0].words[HEROW_SPELLS + 11] = 4;  // entry 5 learned at level 3
    use_game(desc);
    clear_party_arrays();
  }

  // The game with the attack of each case, attack i for case i.
  template <class Case, size_t N>
  void use_attacks_of(const Case (&cases)[N]) {
    std::vector<fixture::WordRecord> attacks;
    for (const Case& c : cases) attacks.push_back(c.attack);
    use(attacks);
  }

  static void hero(int32_t slot, int32_t hp, int32_t maxhp) {
    heroes[static_cast<size_t>(slot)] = 1;
    names[static_cast<size_t>(slot)] = "H" + std::to_string(slot);
    stats[static_cast<size_t>(slot)][STAT_CUR][STAT_HP] = hp;
    stats[static_cast<size_t>(slot)][STAT_MAX][STAT_HP] = maxhp;
  }

  ScriptedPlatform sp;
};
