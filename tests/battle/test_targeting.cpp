// Candidate targets by class and side, the automatic choice by preference and
// setting, and the hero's target cursor with its spread.
#include <gtest/gtest.h>

#include <string>

#include "battle/targeting.h"
#include "engine/input.h"
#include "engine/util.h"
#include "tests/battle/battlefixture.h"

namespace {

using battletest::Attack;

// Follows a target from the attack's words to the attacker's target list. target_set flags the
// slots an attack may reach, pick_target chooses one of them by preference, and auto_target writes
// the result into the attacker's slot. targeting_tick does the same for a hero through a cursor,
// driven here one key per tick on the state the fixture prepares. Flags and target lists are
// turned into text such as "4,5,7", so that one comparison covers a whole set and a failure shows
// it.
std::string slots_of(std::span<const int32_t> flags) {
  std::string text;
  for (size_t i = 0; i < flags.size(); ++i) {
    if (flags[i] == 0) continue;
    if (!text.empty()) text += ",";
    text += std::to_string(i);
  }
  return text;
}

// Unlike the flags, these entries hold slot numbers themselves, with -1 for an unused one. They
// are printed in stored order, so the order is checked too.
std::string target_list(const CombatantSlot& slot) {
  std::string text;
  for (int32_t t : slot.targets) {
    if (t < 0) continue;
    if (!text.empty()) text += ",";
    text += std::to_string(t);
  }
  return text;
}

// Clearing every control first means that one key at most is down in a tick and none carries over
// from the tick before; -1 leaves them all up.
void press(int32_t control) {
  for (int32_t& c : controls) c = 0;
  if (control >= 0) controls[control] = 3;
}

}  // namespace

// Heroes 0 and 1 stand, hero 2 has fallen, party slot 3 is empty; enemies 4
// and 5 stand, 6 refuses the heroes' attacks, 7 the enemies', 8 is gone.
class Targeting : public BattleGameTest {
 protected:
  void SetUp() override {
    BattleGameTest::SetUp();
    for (int32_t& c : controls) c = 0;
    // A fixed seed makes the random picks, and the counts taken of them, the same in each run.
    seed_random(7);
    heroes = {};
    heroes[0] = heroes[1] = heroes[2] = 1;
    for (int32_t s = 0; s < COMBATANTS; ++s) {
      CombatantSlot& slot = state.slots[s];
      // Nobody is written as -1, because 0 would name hero 0.
      slot.lastdamager = slot.lasthealer = -1;
      // With equal sizes, the distances between combatants differ only through the positions given
      // below.
      slot.w = slot.h = 34;
      slot.targets.fill(-1);
    }
    // Slots 2, 3 and 8 stay invisible and without HP. Hero 2 differs from the empty slot 3 only by
    // its entry in heroes, which is what lets a class for fallen heroes find it.
    for (int32_t s : {0, 1, 4, 5, 6, 7}) {
      state.slots[s].visible = 1;
      state.cstats[s].cur[CSTAT_HP] = state.cstats[s].max[CSTAT_HP] = 100;
    }
    state.slots[6].notherotarget = -1;
    state.slots[7].notenemytarget = -1;
    place(0, 240, 82);
    place(1, 248, 102);
    place(4, 20, 30);
    place(5, 60, 80);
    place(7, 100, 50);
  }

  void place(int32_t s, int32_t x, int32_t y) {
    state.slots[s].x = x;
    state.slots[s].y = y;
  }

  std::string candidates(int32_t attacker, const Attack& attack) {
    std::array<int32_t, COMBATANTS> c{};
    target_set(c, attacker, attack.words, state.slots, state.cstats);
    return slots_of(c);
  }

  // The same words serve both steps: the target class decides who is flagged, then the preference
  // decides among the flagged.
  int32_t pick(int32_t attacker, const Attack& attack) {
    std::array<int32_t, COMBATANTS> c{};
    target_set(c, attacker, attack.words, state.slots, state.cstats);
    return pick_target(c, attacker, attack.words, state.slots, state.cstats);
  }

  // Hero 0 opens its cursor for attack 3.
  void choose_with(const Attack& attack) {
    state.attackcache[3] = attack.words;
    state.turn.heromenu = 0;
    // The queued attack is stored plus one, so 4 means attack 3, the one just put into the cache.
    state.slots[0].queued = 4;
    state.slots[0].ready = -1;
    state.meter[0] = 1000;
    // Mode 1 asks for a target; the next tick either opens the cursor, which is mode 2, or settles
    // the matter without one.
    state.turn.targetmode = 1;
  }

  void tick(int32_t control = -1) {
    press(control);
    targeting_tick(state);
  }

  BattleState state;
};

TEST_F(Targeting, CandidatesByClassAndSide) {
  CombatantSlot& hero = state.slots[0];
  CombatantSlot& enemy = state.slots[4];
  hero.lastdamager = 5;
  hero.lasthealer = 1;
  // Three enemies have hurt the hero, but class 7 must yield only slot 4: 6 refuses heroes'
  // attacks and 8 is gone.
  hero.damagedby[4] = hero.damagedby[6] = hero.damagedby[8] = -1;
  hero.targeted[5] = -1;
  hero.stored[7] = -1;
  hero.healedby[1] = -1;
  enemy.lastdamager = 1;
  enemy.damagedby[0] = -1;
  struct Case {
    int32_t cls;
    const char* hero;   // of hero 0
    const char* enemy;  // of enemy 4
  };
  // Sides are relative to the attacker, so class 0 gives enemies to the hero and heroes to the
  // enemy. Class 4 adds the fallen hero 2 to the hero's own side, class 5 leaves out the attacker,
  // and the unknown class 13 gives nobody.
  const Case cases[] = {
      {0, "4,5,7", "0,1"},        {1, "0,1", "4,5,6"},         {2, "0", "4"},
      {3, "0,1,4,5,7", "0,1,4,5,6"}, {4, "0,1,2", "4,5,6"}, {5, "1", "5,6"},
      {6, "5", "1"},              {7, "4", "0"},               {8, "5", ""},
      {9, "7", ""},               {10, "2", ""},               {11, "1", ""},
      {12, "1", ""},              {13, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("class " + std::to_string(c.cls));
    const Attack attack = Attack().word(ATKW_TARGET_CLASS, c.cls);
    EXPECT_EQ(candidates(0, attack), c.hero);
    EXPECT_EQ(candidates(4, attack), c.enemy);
  }
  // The never-target bits take single slots out.
  EXPECT_EQ(candidates(0, Attack().word(ATKW_TARGET_CLASS, 0).bit(37)), "5,7");
  // Bit 37 stands for the first enemy slot, so bit 40 takes out slot 7, and bit 46 takes out hero
  // 1. From 0,1,4,5,7 that leaves 0,4,5.
  EXPECT_EQ(candidates(0, Attack().word(ATKW_TARGET_CLASS, 3).bit(46).bit(40)), "0,4,5");
  EXPECT_EQ(can_target_fallen(0, Attack().word(ATKW_TARGET_CLASS, 4).words), -1);
  EXPECT_EQ(can_target_fallen(4, Attack().word(ATKW_TARGET_CLASS, 10).words), 0);
}

TEST_F(Targeting, PreferencesAndTiesToTheLowestSlot) {
  // Slots 4, 5 and 7 now have 80 of 100, 30 of 30 and 30 of 60 HP. The lowest HP is a tie between
  // 5 and 7, while in percent they stand at 80, 100 and 50, so the two ways of ranking give
  // different answers.
  state.cstats[4].cur[CSTAT_HP] = 80;
  state.cstats[5].cur[CSTAT_HP] = state.cstats[5].max[CSTAT_HP] = 30;
  state.cstats[7].cur[CSTAT_HP] = 30;
  state.cstats[7].max[CSTAT_HP] = 60;
  state.cstats[4].cur[CSTAT_SPEED] = 10;
  state.cstats[5].cur[CSTAT_SPEED] = 20;
  state.cstats[7].cur[CSTAT_SPEED] = 5;
  // Enemy 7 as far from hero 0 as enemy 5.
  place(5, 100, 80);
  place(7, 100, 80);
  struct Case {
    const char* what;
    Attack attack;
    int32_t want;
  };
  // The statistic word is also stored plus one: 9 is speed, where slot 7 is lowest with 5, and 0
  // is HP. The clamped case must not fall back to HP, which would give slot 5.
  const Case cases[] = {
      {"default of a hero is the first", Attack(), 4},
      {"first", Attack().word(ATKW_PREFERENCE, 1), 4},
      {"first of everyone starts at the enemies", Attack().word(ATKW_TARGET_CLASS, 3).word(ATKW_PREFERENCE, 1), 4},
      {"closest, tie to the lower slot", Attack().word(ATKW_PREFERENCE, 2), 5},
      {"farthest", Attack().word(ATKW_PREFERENCE, 3), 4},
      {"weakest HP, tie to the lower slot", Attack().word(ATKW_PREFERENCE, 5), 5},
      {"strongest HP", Attack().word(ATKW_PREFERENCE, 6), 4},
      {"weakest speed through word 100", Attack().word(ATKW_PREFERENCE, 5).word(ATKW_PREFERENCE_STAT, 9), 7},
      {"weakest in percent", Attack().word(ATKW_PREFERENCE, 7), 7},
      {"strongest in percent", Attack().word(ATKW_PREFERENCE, 8), 5},
      {"unknown preference takes the first", Attack().word(ATKW_PREFERENCE, 40), 4},
      {"statistic out of range is clamped", Attack().word(ATKW_PREFERENCE, 5).word(ATKW_PREFERENCE_STAT, 90), 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(pick(0, c.attack), c.want);
  }
  // A maximum of 0 ranks as full, without dividing by it.
  state.cstats[7].max[CSTAT_HP] = 0;
  // Slot 7 now counts as 100 percent, so the weakest is slot 4 with 80, and the strongest is a tie
  // between 5 and 7 that goes to 5.
  EXPECT_EQ(pick(0, Attack().word(ATKW_PREFERENCE, 7)), 4);
  EXPECT_EQ(pick(0, Attack().word(ATKW_PREFERENCE, 8)), 5);
  // Nothing closer than the limit: the first candidate.
  place(0, 900, 82);
  // Slot 4 is in fact the farthest from here, so getting it shows the fallback and not a
  // comparison of distances.
  EXPECT_EQ(pick(0, Attack().word(ATKW_PREFERENCE, 2)), 4);
  // Random picks (an enemy's default) land on candidates only; none gives -1.
  for (int32_t n = 0; n < 50; ++n) {
    const int32_t t = pick(4, Attack());
    EXPECT_TRUE(t == 0 || t == 1) << t;
  }
  // Class 10 finds only the fallen hero 2, and bit 47 takes that one out, leaving no candidate.
  EXPECT_EQ(pick(0, Attack().word(ATKW_TARGET_CLASS, 10).bit(47)), -1);
}

TEST_F(Targeting, AutomaticTargetsBySetting) {
  struct Case {
    int32_t setting;
    const char* want;
  };
  // Setting 1 takes every candidate and the others shown here a single one. The unknown setting 9
  // picks nothing.
  for (const Case& c : {Case{0, "4"}, Case{1, "4,5,7"}, Case{3, "4"}, Case{4, "4"}, Case{9, ""}}) {
    SCOPED_TRACE("setting " + std::to_string(c.setting));
    auto_target(state, 0, Attack().word(ATKW_TARGET_SETTING, c.setting).word(ATKW_PREFERENCE, 1).words);
    EXPECT_EQ(target_list(state.slots[0]), c.want);
    EXPECT_EQ(state.slots[0].targets[TARGET_ENTRIES - 1], -1);
  }
  auto_target(state, 0, Attack().word(ATKW_TARGET_CLASS, 10).bit(47).word(ATKW_TARGET_SETTING, 4).words);
  EXPECT_EQ(target_list(state.slots[0]), "");
  // One or all: an enemy takes everyone about a third of the time.
  int32_t everyone = 0;
  // A third of 300 tries is 100, and the limits below allow 30 either way. Picks of a single hero
  // give "0" or "1" and are not counted.
  for (int32_t n = 0; n < 300; ++n) {
    auto_target(state, 4, Attack().word(ATKW_TARGET_SETTING, 2).words);
    if (target_list(state.slots[4]) == "0,1") ++everyone;
  }
  EXPECT_GT(everyone, 70);
  EXPECT_LT(everyone, 130);
}

TEST_F(Targeting, CursorMovesSpreadsAndConfirms) {
  // The enemies stand at 20,30 (slot 4), 60,80 (slot 5) and 100,50 (slot 7), so moving right
  // visits them in slot order. Setting 2 allows one target or all, which is why a move with
  // nowhere to go spreads the cursor.
  choose_with(Attack().word(ATKW_TARGET_SETTING, 2).word(ATKW_PREFERENCE, 1));
  // The first tick only opens the cursor on the preferred target; keys act from the next tick on.
  tick();
  ASSERT_EQ(state.turn.targetmode, 2);
  EXPECT_EQ(slots_of(state.turn.candidates), "4,5,7");
  EXPECT_EQ(state.turn.targetcursor, 4);
  tick(CTL_RIGHT);
  EXPECT_EQ(state.turn.targetcursor, 5);
  tick(CTL_RIGHT);
  EXPECT_EQ(state.turn.targetcursor, 7);
  tick(CTL_RIGHT);  // nothing further right: spread to all
  EXPECT_EQ(state.spread, 2);
  EXPECT_EQ(slots_of(state.turn.selected), "4,5,7");
  tick(CTL_LEFT);  // back to one target, the cursor stays
  EXPECT_EQ(state.spread, 1);
  EXPECT_EQ(slots_of(state.turn.selected), "");
  EXPECT_EQ(state.turn.targetcursor, 7);
  tick(CTL_DOWN);
  EXPECT_EQ(state.turn.targetcursor, 5);
  tick(CTL_UP);  // 7 is nearer upwards than 4
  EXPECT_EQ(state.turn.targetcursor, 7);
  // Confirming closes the menu and empties the hero's meter, but the queued attack must stay, as
  // it has yet to be carried out.
  tick(CTL_USE);
  EXPECT_EQ(target_list(state.slots[0]), "7");
  EXPECT_EQ(state.turn.heromenu, -1);
  EXPECT_EQ(state.turn.targetmode, 0);
  EXPECT_EQ(state.slots[0].ready, 0);
  EXPECT_EQ(state.meter[0], 0);
  EXPECT_EQ(state.slots[0].queued, 4);

  choose_with(Attack().word(ATKW_TARGET_SETTING, 2));
  tick();
  tick(CTL_LEFT);  // nothing left of 4: all
  tick(CTL_USE);
  EXPECT_EQ(target_list(state.slots[0]), "4,5,7");
}

TEST_F(Targeting, CancelNoCandidatesAutomaticAndFallen) {
  choose_with(Attack());
  // Leftovers of a spell level and an item in use, which cancelling has to undo along with the
  // queued attack. The hero keeps its turn: the menu stays open and it is still ready.
  state.levelmpuse[0] = 2;
  state.slots[0].iteminuse = 5;
  tick();
  tick(CTL_MENU);
  EXPECT_EQ(state.slots[0].queued, 0);
  EXPECT_EQ(state.levelmpuse[0], 0);
  EXPECT_EQ(state.slots[0].iteminuse, -1);
  EXPECT_EQ(state.turn.targetmode, 0);
  EXPECT_EQ(state.turn.heromenu, 0);
  EXPECT_EQ(state.slots[0].ready, -1);

  // Slot 6 refuses heroes already, so with these three no enemy is left to aim at. They are put
  // back afterwards for the cases that follow.
  for (int32_t s : {4, 5, 7}) state.slots[s].notherotarget = -1;
  choose_with(Attack());
  tick();
  EXPECT_EQ(state.turn.targetmode, 0);  // the cursor never opens, the menu stays
  EXPECT_EQ(state.turn.heromenu, 0);
  for (int32_t s : {4, 5, 7}) state.slots[s].notherotarget = 0;

  // Bit 54 makes the choice automatic: a single tick without a key fills the targets and ends the
  // hero's turn as a confirmation would.
  choose_with(Attack().bit(54).word(ATKW_TARGET_SETTING, 1));
  tick();
  EXPECT_EQ(target_list(state.slots[0]), "4,5,7");
  EXPECT_EQ(state.turn.heromenu, -1);
  EXPECT_EQ(state.turn.targetmode, 0);

  choose_with(Attack().word(ATKW_TARGET_CLASS, 4).word(ATKW_TARGET_SETTING, 1));
  tick();
  tick(CTL_USE);
  EXPECT_EQ(target_list(state.slots[0]), "0,1,2");
  // Each chosen target is marked as one that may be dead, the two living heroes included, because
  // the attack can reach the fallen.
  EXPECT_EQ(slots_of(state.slots[0].maybedead), "0,1,2");
  EXPECT_EQ(state.turn.targetdead, 0);
}

TEST_F(Targeting, RandomAndFirstCursorsFollowTheCandidates) {
  choose_with(Attack().word(ATKW_TARGET_SETTING, 3));
  tick();
  // With setting 3 the cursor moves at random, so only its staying on a candidate can be checked.
  for (int32_t n = 0; n < 20; ++n) {
    tick(CTL_LEFT);
    const int32_t c = state.turn.targetcursor;
    EXPECT_TRUE(c == 4 || c == 5 || c == 7) << c;
  }
  place(0, 0, 0);  // the farthest is 5, the first 4
  choose_with(Attack().word(ATKW_TARGET_SETTING, 4).word(ATKW_PREFERENCE, 3));
  tick();
  // Slot 4 is now the closest enemy, so preference 3 would not choose it. Setting 4 takes the
  // first candidate regardless, and the cursor then does not answer to the arrow keys.
  EXPECT_EQ(state.turn.targetcursor, 4);
  tick(CTL_RIGHT);
  EXPECT_EQ(state.turn.targetcursor, 4);
  tick(CTL_USE);
  EXPECT_EQ(target_list(state.slots[0]), "4");
}
