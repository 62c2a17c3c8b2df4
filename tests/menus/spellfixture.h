// Shared set-up of the spell screen tests: a game with cure spells of each
// target class, a spell for battle only, and two heroes with three spell lists.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "engine/input.h"
#include "gamedata/heroes.h"
#include "menus/spellscreen.h"
#include "state/party.h"
#include "tests/harness/scripted_platform.h"
#include "tests/menus/menufixture.h"

// Attacks of the fixture game.
enum : int32_t {
  ATTACK_CURE = 0,   // cure of 30 on one hero, 5 MP, usable outside battle
  ATTACK_RAISE,      // cure of 30 on the fallen only (class 10), 5 MP
  ATTACK_BOLT,       // battle only
  ATTACK_SELF,       // cure of 30 on the caster only (class 2), 5 MP
  ATTACK_CURE_ALL,   // Cure spread over all valid targets
  ATTACK_SELF_ALL,   // Mend with the same setting
  ATTACK_CURE_CHOICE,  // Cure that left and right spread or gather
  ATTACK_SELF_CHOICE,  // Mend with the same setting
  ATTACK_COUNT,
};

// A cure of 30 for 5 MP; spread is its target setting (0 one target, 1 all,
// 2 the player's choice).
inline fixture::WordRecord spell_attack(int targetclass, bool outside, const std::string& name, int spread = 0) {
  fixture::WordRecord rec(101, 0);
  rec[3] = targetclass;
  rec[4] = spread;
  rec[5] = 3;
  rec[7] = 5;
  rec[8] = 5;
  rec[11] = -70;
  rec[20] = 1;                                        // a cure
  rec[23] = (1 << (61 - 48)) | (outside ? 1 << (59 - 48) : 0);  // no spread; outside battle
  rec[24] = static_cast<int>(name.size());
  for (size_t k = 0; k < name.size(); ++k) rec[26 + k] = static_cast<unsigned char>(name[k]);
  return rec;
}

inline void name_list(fixture::HeroSpec& hero, int list, const std::string& name, int type) {
  hero.words[HEROW_LIST_NAMES + 11 * list] = static_cast<int>(name.size());
  for (size_t k = 0; k < name.size(); ++k) hero.words[HEROW_LIST_NAMES + 11 * list + 1 + static_cast<int>(k)] = name[k];
  hero.words[HEROW_LIST_TYPES + list] = type;
}

class SpellScreenTest : public MenuGameTest {
 protected:
  void SetUp() override {
    sp.install();
    fixture::GameSpec desc = fixture::default_game();
    desc.attacks.resize(ATTACK_COUNT);
    desc.attacks[ATTACK_CURE] = spell_attack(0, true, "Cure");
    desc.attacks[ATTACK_RAISE] = spell_attack(10, true, "Raise");
    desc.attacks[ATTACK_BOLT] = spell_attack(0, false, "Bolt");
    desc.attacks[ATTACK_SELF] = spell_attack(2, true, "Mend");
    desc.attacks[ATTACK_CURE_ALL] = spell_attack(0, true, "Cure", 1);
    desc.attacks[ATTACK_SELF_ALL] = spell_attack(2, true, "Mend", 1);
    desc.attacks[ATTACK_CURE_CHOICE] = spell_attack(0, true, "Cure", 2);
    desc.attacks[ATTACK_SELF_CHOICE] = spell_attack(2, true, "Mend", 2);
    fixture::HeroSpec& hero = desc.heroes[0];
    name_list(hero, 0, "Magic", 0);
    name_list(hero, 1, "Arcana", 1);
    name_list(hero, 2, "Empty", 0);
    use_game(desc);
    clear_party_arrays();
    for (int32_t s = 0; s < 2; ++s) {
      heroes[static_cast<size_t>(s)] = 1;
      names[static_cast<size_t>(s)] = "H" + std::to_string(s);
      stats[static_cast<size_t>(s)][STAT_CUR][STAT_HP] = 10;
      stats[static_cast<size_t>(s)][STAT_MAX][STAT_HP] = 100;
      stats[static_cast<size_t>(s)][STAT_CUR][STAT_MP] = 20;
      stats[static_cast<size_t>(s)][STAT_MAX][STAT_MP] = 20;
      bmenu[static_cast<size_t>(s)] = {0, -1, -2, -3, 0, 0};
    }
  }
  void TearDown() override {
    MenuGameTest::TearDown();
    clear_party_arrays();
  }

  // Runs the screen on the keys of tap_keys and lets the ticks of keys it
  // did not take go by.
  int32_t run(int32_t slot, const std::string& keys) {
    const int64_t end = tap_keys(sp, keys);
    spell_screen(slot, stats);
    let_keys_pass(sp, end);
    return slot;
  }

  ScriptedPlatform sp;
};
