/*
 * Drives team_screen with scripted arrow, use and cancel keys and compares the party before and
 * after. The keys are scheduled before the screen is called, since the call comes back only once
 * the screen has closed; slots, names and locks are then read from the shared party arrays. Order
 * mode is checked for moves inside the active row, team mode for trades with the reserve, and the
 * reserve list is also checked on its own.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/input.h"
#include "menus/teamscreen.h"
#include "state/party.h"
#include "tests/harness/scripted_platform.h"
#include "tests/menus/menufixture.h"

namespace {

class TeamScreen : public MenuGameTest {
 protected:
  void SetUp() override {
    sp.install();
    use_game(fixture::default_game());
    clear_party_arrays();
  }
  void TearDown() override {
    MenuGameTest::TearDown();
    // The party arrays are global, so heroes left here would reach the next test.
    clear_party_arrays();
  }

  // Heroes by party slot; each is named by its hero number.
  static void place(const std::map<int32_t, int32_t>& party, const std::set<int32_t>& locked) {
    // Starting from cleared arrays keeps a table case from inheriting the heroes and locks the
    // previous one ended with.
    clear_party_arrays();
    for (const auto& [slot, hero] : party) {
      heroes[slot] = hero;
      names[slot] = "H" + std::to_string(hero);
    }
    for (int32_t slot : locked) set_party_slot_locked(slot, -1);
  }

  // Runs the screen with the keys of a string tapped on every other tick
  // (L R U D arrows, E use, X cancel), then cancels until it closes.
  void run(int32_t mode, const std::string& keys) {
    int64_t tick = sp.next_tick() + 1;  // the opening snapshot comes first
    for (char key : keys) {
      const int code = key == 'L' ? SC_LEFT : key == 'R' ? SC_RIGHT : key == 'U' ? SC_UP
                     : key == 'D' ? SC_DOWN : key == 'E' ? SC_ENTER : SC_ESCAPE;
      sp.tap(code, tick);
      tick += 2;
    }
    // Two cancels are needed when the keys end with a hero still picked: the first drops the pick,
    // the second closes the screen.
    sp.tap(SC_ESCAPE, tick);
    sp.tap(SC_ESCAPE, tick + 2);
    team_screen(mode, stats);
    // If the first Escape already closed the screen, the second is still due two ticks later;
    // these ticks let it go by before the next run.
    sp.run_ticks(4);
  }

  // Collects the occupied slots, 0 marking an empty one. The name check catches a swap that moves
  // the hero number but leaves the name behind.
  static std::map<int32_t, int32_t> party_now() {
    std::map<int32_t, int32_t> out;
    for (int32_t slot = 0; slot < PARTY_SLOTS; ++slot)
      if (heroes[slot] != 0) {
        out[slot] = heroes[slot];
        EXPECT_EQ(names[slot], "H" + std::to_string(heroes[slot])) << "names move with their heroes";
      }
    return out;
  }

  ScriptedPlatform sp;
};

TEST_F(TeamScreen, PicksAndSwaps) {
  struct Case {
    const char* what;
    int32_t mode;
    std::map<int32_t, int32_t> before;
    std::set<int32_t> locked;
    std::string keys;
    std::map<int32_t, int32_t> after;
    std::set<int32_t> lockedafter;
  };
  // In "DEURE" the cursor goes down to the reserve, picks hero 3 in slot 4, returns up to slot 0,
  // steps right and drops the hero in slot 1. In "EUE" it wraps upwards from the active row onto
  // the remove entry; with slots 4 and 6 taken, hero 1 goes to slot 5.
  const Case cases[] = {
      {"order: up and down do nothing, slot 0 moves to empty slot 3", TEAM_MODE_ORDER, {{0, 1}, {1, 2}}, {},
       "UDERRRE", {{1, 2}, {3, 1}}, {}},
      {"order: left wraps to slot 3 and swaps two heroes", TEAM_MODE_ORDER, {{0, 1}, {3, 2}}, {}, "ELE",
       {{0, 2}, {3, 1}}, {}},
      {"order: a locked hero moves inside the row with its lock", TEAM_MODE_ORDER, {{0, 1}, {1, 2}}, {0}, "ERE",
       {{0, 2}, {1, 1}}, {1}},
      {"team: the only active hero cannot be removed", TEAM_MODE_TEAM, {{0, 1}, {4, 3}}, {}, "EUE",
       {{0, 1}, {4, 3}}, {}},
      {"team: with two active heroes remove sends one to the lowest empty reserve slot", TEAM_MODE_TEAM,
       {{0, 1}, {1, 2}, {4, 3}, {6, 4}}, {}, "EUE", {{1, 2}, {4, 3}, {5, 1}, {6, 4}}, {}},
      {"team: an active hero trades places with a reserve hero", TEAM_MODE_TEAM, {{0, 1}, {4, 3}}, {}, "EDE",
       {{0, 3}, {4, 1}}, {}},
      {"team: a locked active hero stays in the party", TEAM_MODE_TEAM, {{0, 1}, {1, 2}, {4, 3}}, {0}, "EDE",
       {{0, 1}, {1, 2}, {4, 3}}, {0}},
      {"team: a reserve hero cannot replace a locked active hero", TEAM_MODE_TEAM, {{0, 1}, {4, 3}}, {0}, "DEUE",
       {{0, 1}, {4, 3}}, {0}},
      {"team: a reserve hero joins an empty active slot with one hero active", TEAM_MODE_TEAM, {{0, 1}, {4, 3}},
       {}, "DEURE", {{0, 1}, {1, 3}}, {}},
      {"team: picking remove and then an active hero sends that hero away", TEAM_MODE_TEAM,
       {{0, 1}, {1, 2}, {4, 3}}, {}, "UEDRE", {{0, 1}, {4, 3}, {5, 2}}, {}},
      {"team: remove is refused for the last active hero", TEAM_MODE_TEAM, {{2, 1}, {4, 3}}, {}, "UEDRRE",
       {{2, 1}, {4, 3}}, {}},
      {"team: the cursor wraps from the last entry back to the active row", TEAM_MODE_TEAM, {{0, 1}, {4, 3}}, {},
       "EDDDE", {{0, 1}, {4, 3}}, {}},
      {"cancel drops the pick and keeps the screen open", TEAM_MODE_ORDER, {{0, 1}, {1, 2}}, {}, "EXRERE",
       {{0, 1}, {2, 2}}, {}},
      {"cancel with nothing picked leaves at once", TEAM_MODE_ORDER, {{0, 1}, {1, 2}}, {}, "XERE",
       {{0, 1}, {1, 2}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    place(c.before, c.locked);
    run(c.mode, c.keys);
    EXPECT_EQ(party_now(), c.after);
    std::set<int32_t> lockednow;
    for (int32_t slot = 0; slot < PARTY_SLOTS; ++slot)
      if (party_slot_locked(slot) != 0) lockednow.insert(slot);
    // Comparing whole sets means a lock must arrive at the new slot and also be gone from the old
    // one: {0} becomes {1} in the "ERE" case.
    EXPECT_EQ(lockednow, c.lockedafter);
    EXPECT_EQ(controls[CTL_USE], 0);
    EXPECT_EQ(controls[CTL_MENU], 0);
  }
}

TEST_F(TeamScreen, ReserveListLeavesOutLockedHeroesAndEndsWithTheEmptySlot) {
  // Slot 5 is locked and skipped. Slot 6 is the lowest empty reserve slot, so it becomes the
  // remove target and is listed last, even after slot 7.
  place({{0, 1}, {4, 2}, {5, 3}, {7, 4}}, {5});
  const std::vector<TeamReserveEntry> list = build_team_reserve_list();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].slot, 4);
  EXPECT_EQ(list[0].caption, "H2");
  EXPECT_EQ(list[1].slot, 7);
  EXPECT_EQ(list[2].slot, 6);
  EXPECT_EQ(list[2].caption, "-REMOVE-");

  // A full reserve has nowhere to send a hero: no remove entry, and the last
  // active hero can still trade places with a reserve hero.
  std::map<int32_t, int32_t> full = {{0, 1}};
  // Each reserve slot gets hero slot + 1, so the last one holds hero PARTY_SLOTS, the number
  // expected in slot 0 after the trade.
  for (int32_t slot = ACTIVE_SLOTS; slot < PARTY_SLOTS; ++slot) full[slot] = slot + 1;
  place(full, {});
  EXPECT_EQ(build_team_reserve_list().size(), static_cast<size_t>(PARTY_SLOTS - ACTIVE_SLOTS));
  // With no remove entry, up from the active row wraps onto the last reserve hero.
  run(TEAM_MODE_TEAM, "EUE");
  EXPECT_EQ(heroes[0], PARTY_SLOTS);
  EXPECT_EQ(heroes[LAST_PARTY_SLOT], 1);
}

}  // namespace
