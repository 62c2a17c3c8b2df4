// Whole battles played by scripted keys: a win with its victory display, a
// loss, an escape, the F4 exit and a script timer that ends the battle; each
// leaves the value stack, the pages and the sprite caches as it found them and
// writes the party's HP and MP back. The same seed and keys replay the same
// battle tick by tick.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "battle/battle.h"
#include "battle/death.h"
#include "engine/input.h"
#include "engine/sprites.h"
#include "engine/util.h"
#include "engine/valuestack.h"
#include "engine/video.h"
#include "game/startup.h"
#include "state/loopstate.h"
#include "state/playstate.h"
#include "state/inventory.h"
#include "menus/menulayout.h"
#include "script/scriptstate.h"
#include "tests/battle/battlefixture.h"

namespace {

constexpr int KEY_F4 = 62;
constexpr int KEY_F11 = 87;

// SetUp empties the list and record_tick appends one hash a battle tick. A second fight in the
// same test would append to the first one's hashes, so the replay test empties it before each run.
std::vector<uint64_t> trace;
std::vector<int64_t> seenticks;  // the platform tick of each battle tick
int64_t ticks = 0;
int32_t lastdebugview = 0;
// -1 stands for "not begun". record_tick writes it only while it is negative, so the first tick of
// the display is kept and later ones do not overwrite it.
int64_t firstvictorytick = -1;  // the platform tick the victory display began
// The observer receives nothing but the battle state, so the platform's clock reaches it through
// this pointer. SetUp must set it before a fight, as record_tick follows it without a null test.
ScriptedPlatform* platform_of_test = nullptr;

// One hash of the battle's visible course per tick.
void record_tick(const BattleState& state) {
  uint64_t h = 1469598103934665603ull;
  // Each value is xored in before the multiplication, so the hash depends on the order as well as
  // the values: x 1, y 2 and x 2, y 1 give different results. The arithmetic is unsigned, so
  // overflow wraps and is well defined.
  auto mix = [&](int64_t v) { h = (h ^ static_cast<uint64_t>(v)) * 1099511628211ull; };
  for (int32_t s = 0; s < BATTLE_SLOTS; ++s) {
    const CombatantSlot& slot = state.slots[s];
    for (int64_t v : {slot.x, slot.y, slot.z, slot.frame, slot.visible, slot.dying, slot.queued, slot.ready}) mix(v);
  }
  for (int32_t s = 0; s < COMBATANTS; ++s) {
    mix(state.meter[s]);
    mix(state.cstats[s].cur[CSTAT_HP]);
  }
  for (int64_t v : {state.turn.curattack, state.turn.heromenu, state.turn.enemyturn, state.turn.targetmode,
                    state.turn.endstate, state.victory.state, state.fleeing, state.runcounter})
    mix(v);
  trace.push_back(h);
  // Battle ticks and platform ticks are recorded apart because the platform goes on counting while
  // a pause holds the battle. A gap in this list is how the pause test sees that nothing ran.
  seenticks.push_back(platform_of_test->tick());
  // Overwritten on each tick, so after a fight it holds the view as it was on the battle's last
  // tick.
  lastdebugview = state.debugview;
  if (state.victory.state > 0 && firstvictorytick < 0) firstvictorytick = platform_of_test->tick();
  ++ticks;
}

// Words other than 15 and 17 stay 0, so both attacks built from this use hit rule 0 and the normal
// damage formula.
fixture::WordRecord attack(int pattern, int hits) {
  fixture::WordRecord rec(ATTACK_DT6_WORDS + 61, 0);
  rec[15] = pattern;
  rec[17] = hits;
  return rec;
}

using battletest::place;

}  // namespace

// Every test starts from the same small game: one hero, Ann, and four formations of one enemy
// each. A test scripts its keys, seeds the random numbers where the outcome depends on them, calls
// fight() and then reads the party's globals and what record_tick collected.
class Battle : public BattleGameTest {
 protected:
  void SetUp() override {
    BattleGameTest::SetUp();
    trace.clear();
    seenticks.clear();
    ticks = 0;
    firstvictorytick = -1;
    platform_of_test = &sp;
    set_battle_tick_observer(record_tick);
    // The value stack is global and may be left from an earlier test. A negative capacity marks
    // that there is none yet, so it is created only then.
    if (valuestack.capacity < 0) createvaluestack();
    fixture::GameSpec desc = base_game();
    desc.sprites[5] = {battletest::blank_sprite(5)};
    desc.sprites[6] = {battletest::blank_sprite(6)};
    fixture::HeroSpec ann;
    ann.name = "Ann";
    desc.heroes = {ann};
    desc.attacks = {attack(0, 1), attack(10, 1)};
    using battletest::enemy;
    // The first statistic is HP and the third attack. The Ogre's 900 attack meets a hero with 90
    // HP, which makes its formation a loss. Wraith and Hoarder begin at -100 HP, so their
    // formations can be won without the hero doing anything.
    desc.enemies = {
        enemy("Rat", {20, 0, 5, 5, 0, 0, 0, 0, 20, 0, 0, 0},
              {{ENEMYW_GOLD, 3}, {ENEMYW_EXP, 4}, {92, 2}, {ENEMYW_DISSOLVE_STYLE, 1}}),
        enemy("Ogre", {30000, 0, 900, 200, 0, 0, 0, 0, 250, 0, 0, 0}, {{92, 2}}),
        enemy("Wraith", {-100, 0, 0, 0, 0, 0, 0, 0, 20, 0, 0, 0}, {{ENEMYW_GOLD, 5}, {92, 2}}),
        // Drops an item the game does not have (it has none at all).
        enemy("Hoarder", {-100, 0, 0, 0, 0, 0, 0, 0, 20, 0, 0, 0}, {{ENEMYW_ITEM, 40}, {ENEMYW_ITEM + 1, 100}}),
    };
    fixture::WordRecord rats(40, 0), ogre(40, 0), wraith(40, 0), hoarder(40, 0);
    place(wraith, 0, 3, 40, 100);
    place(hoarder, 0, 4, 40, 100);
    place(rats, 0, 1, 40, 100);
    rats[FORMW_SONG] = 3;                    // song 2
    desc.gen_words[GEN_VICTORY_SONG] = 5;    // song 4
    place(ogre, 0, 2, 40, 100);
    // Tests choose a battle by its place in this list, not by the order of the place() calls: 0 is
    // the Rat, 1 the Ogre, 2 the Wraith, 3 the Hoarder. The third argument of place() is one
    // higher than the enemy's index.
    desc.formations = {rats, ogre, wraith, hoarder};
    use_game(desc);
    reset_party();
  }

  void TearDown() override {
    set_battle_tick_observer(nullptr);
    // The timers are global too. One left with TIMER_FLAG_ENDS_BATTLE could end the battle of a
    // later test.
    for (ScriptTimer& timer : scripttimers) timer = {};
    BattleGameTest::TearDown();
  }

  // A battle writes HP, MP, experience and money into these globals, so a test that fights twice
  // under equal conditions has to call this again before the second fight.
  void reset_party() {
    heroes = {};
    heroes[0] = 1;
    names[0] = "Ann";
    for (int32_t k = 0; k < STAT_COUNT; ++k) stats[0][STAT_CUR][k] = stats[0][STAT_MAX][k] = 10;
    // HP starts below its maximum, so a battle that refilled the hero would show up as more than
    // 90.
    stats[0][STAT_CUR][STAT_HP] = 90;
    stats[0][STAT_MAX][STAT_HP] = 100;
    stats[0][STAT_CUR][STAT_MP] = stats[0][STAT_MAX][STAT_MP] = 7;
    stats[0][STAT_CUR][2] = stats[0][STAT_MAX][2] = 80;   // attack
    stats[0][STAT_CUR][3] = stats[0][STAT_MAX][3] = 80;   // aim
    stats[0][STAT_CUR][8] = stats[0][STAT_MAX][8] = 200;  // speed
    exlev[0] = {0, 1000};
    bmenu[0] = {1, BMENU_ITEMS, 0, 0, 0, 0};
    empty_inventory(inventory);
    partymoney = 0;
  }

  // Fights formation f; checks what every battle must leave as it found it.
  int32_t fight(int32_t f, int32_t& defeated) {
    // The counts are compared with their own values before the fight rather than with zero, so the
    // checks hold whatever was already on the stack or in the caches.
    const int32_t depth = valuestackdepth();
    const int64_t sprites = spritecache_total_refs();
    const int64_t palettes = spritepalcache_total_refs();
    // A result of 1 is a win. 0 covers a loss, an escape and F4 alike; only a loss sets defeated
    // to 1, which tells it from the other two.
    const int32_t result = fight_formation(f, defeated, stats);
    EXPECT_EQ(valuestackdepth(), depth);
    EXPECT_EQ(spritecache_total_refs(), sprites);
    EXPECT_EQ(spritepalcache_total_refs(), palettes);
    for (int32_t page = 4; page < PAGE_SLOTS; ++page) EXPECT_EQ(pagetable[page], nullptr) << "temporary page " << page;
    for (int32_t page = 0; page < 4; ++page) {
      const VideoPage* p = page_at(page);
      // The null test comes first, so a missing page is reported as a failed expectation instead
      // of being read through.
      const bool cleared = p != nullptr && std::all_of(p->pixels.begin(), p->pixels.end(),
                                                       [](uint8_t pixel) { return pixel == ui_colour(0); });
      EXPECT_TRUE(cleared) << "page " << page;
    }
    EXPECT_EQ(lastbattleformation, f);
    return result;
  }

  // The use key tapped every few ticks for a while.
  void keep_tapping(int key, int64_t from, int64_t to, int every) {
    // The end is exclusive: from 2 to 900 in steps of 4 gives taps at 2, 6 and so on up to 898. A
    // step of 0 would never finish.
    for (int64_t tick = from; tick < to; tick += every) sp.tap(key, tick);
  }
};

TEST_F(Battle, WonByScriptedKeysWithRewards) {
  keep_tapping(SC_ENTER, 2, 900, 4);
  int32_t defeated = 0;
  seed_random(7);
  EXPECT_EQ(fight(0, defeated), 1);
  EXPECT_EQ(defeated, 0);
  EXPECT_EQ(partymoney, 3);
  EXPECT_EQ(exlev[0][0], 4);
  EXPECT_EQ(stats[0][STAT_CUR][STAT_MP], 7);
  // Whether the Rat lands a hit depends on the rolls, so HP is held to a range: no more than the
  // 90 it began with, and above 0 because the hero won.
  EXPECT_LE(stats[0][STAT_CUR][STAT_HP], 90);
  EXPECT_GT(stats[0][STAT_CUR][STAT_HP], 0);
  EXPECT_LT(ticks, 800);
  EXPECT_GT(ticks, 30) << "the attack, the dissolve and the victory display take their ticks";
}

TEST_F(Battle, AnEnemyBelowOneHpFallsAtOnceAndTheVictoryDisplayNeedsNoKey) {
  // No use key comes before tick 300, so a victory display that begins earlier cannot have been
  // brought about by one.
  keep_tapping(SC_ENTER, 300, 900, 4);  // only to close the line of the gold
  sp.tap(KEY_F4, 1000);                 // a battle that never ends fails here
  int32_t defeated = 0;
  seed_random(7);
  EXPECT_EQ(fight(2, defeated), 1);
  EXPECT_GE(firstvictorytick, 0);
  EXPECT_LT(firstvictorytick, 300);
  EXPECT_EQ(partymoney, 5);
}

TEST_F(Battle, AnEnemyThatDropsAnUnknownItemLeavesNoneInTheInventory) {
  sp.tap(KEY_F4, 1000);
  int32_t defeated = 0;
  seed_random(7);
  // F4 at tick 1000 is the only key, and leaving by it gives 0. A line of text would have waited
  // for a key until then, so a result of 1 means none was shown.
  EXPECT_EQ(fight(3, defeated), 1) << "won without a key: no line for an item";
  for (const InventorySlot& slot : inventory) EXPECT_EQ(slot.used, 0);
  // The enemy's word says 40 while the inventory is asked for 41: item numbers there are one
  // higher.
  EXPECT_EQ(count_inventory_item(41), 0);
}

TEST_F(Battle, LostWhenEveryHeroFalls) {
  int32_t defeated = 0;
  seed_random(7);
  // No key is scripted, so the hero never attacks and the Ogre decides the battle. HP must come
  // back as exactly 0, not as the negative remainder of a large hit.
  EXPECT_EQ(fight(1, defeated), 0);
  EXPECT_EQ(defeated, 1);
  EXPECT_EQ(stats[0][STAT_CUR][STAT_HP], 0) << "HP written back";
  EXPECT_EQ(partymoney, 0);
}

TEST_F(Battle, EscapeByHoldingCancel) {
  sp.hold(SC_ESCAPE, 1, 1500);
  int32_t defeated = 0;
  seed_random(7);
  EXPECT_EQ(fight(0, defeated), 0);
  EXPECT_EQ(defeated, 0) << "untouched";
  EXPECT_EQ(partymoney, 0);
  EXPECT_EQ(exlev[0][0], 0);
}

TEST_F(Battle, TappingCancelOnceNeverRuns) {
  sp.tap(SC_ESCAPE, 3);
  sp.tap(KEY_F4, 60);
  int32_t defeated = 0;
  EXPECT_EQ(fight(0, defeated), 0);
  // One tap does not keep the run counter up, so the battle must still be going when F4 arrives at
  // tick 60, and its last tick must be that very one.
  EXPECT_EQ(seenticks.back(), 60) << "ended only by F4";
}

TEST_F(Battle, DebugKeysF4LeavesInTheSameTickF11ShowsTheViewAndBit8TurnsThemOff) {
  sp.tap(KEY_F11, 3);
  sp.tap(KEY_F4, 5);
  int32_t defeated = 0;
  EXPECT_EQ(fight(0, defeated), 0);
  EXPECT_EQ(defeated, 0);
  EXPECT_EQ(seenticks.back(), 5);
  EXPECT_EQ(lastdebugview, 1);
  EXPECT_EQ(stats[0][STAT_CUR][STAT_HP], 90);

  // The second battle scripts its keys at ticks 3 and 5 again, so the platform is installed anew
  // to count from the start. The old ticks are dropped as well, or back() could still show the
  // first battle.
  sp.install();
  seenticks.clear();
  gen[GEN_OPTION_BITS] |= 1 << OPT_NO_DEBUG_KEYS;
  sp.tap(KEY_F11, 3);
  sp.tap(KEY_F4, 5);
  // With the debug keys off, F4 cannot end this battle, so a timer does. The results differ, 0 for
  // F4 and 1 for the timer, which shows which of them was at work.
  scripttimers[0].count = 1;
  scripttimers[0].speed = 30;
  scripttimers[0].flags = TIMER_FLAG_ENDS_BATTLE;
  EXPECT_EQ(fight(0, defeated), 1) << "ended by the timer instead";
  EXPECT_GT(seenticks.back(), 5);
  EXPECT_EQ(lastdebugview, 0);
}

TEST_F(Battle, AScriptTimerEndsTheBattleAsWon) {
  scripttimers[0].count = 2;
  scripttimers[0].speed = 3;
  scripttimers[0].flags = TIMER_FLAG_ENDS_BATTLE;
  // Starts at 1 on purpose, so the 0 expected below proves that a win writes the flag and does not
  // just leave it alone.
  int32_t defeated = 1;
  EXPECT_EQ(fight(0, defeated), 1);
  EXPECT_EQ(defeated, 0);
}

TEST_F(Battle, PauseStopsEverythingUntilAKey) {
  sp.tap(SC_PAUSE, 10);
  sp.tap(SC_SPACE, 40);
  sp.tap(KEY_F4, 45);
  int32_t defeated = 0;
  EXPECT_EQ(fight(0, defeated), 0);
  // Ticks 10 and 40 themselves are not judged, as the keys arrive in them. Only 11 to 39 must be
  // empty.
  for (int64_t tick : seenticks) EXPECT_FALSE(tick > 10 && tick < 40) << "a battle tick at " << tick;
  EXPECT_EQ(seenticks.back(), 45);
}

TEST_F(Battle, StartUpsHooksPlayTheFormationSongAndTheVictorySong) {
  installgamehooks();
  currentsong = 7;
  sp.tap(KEY_F4, 5);
  int32_t defeated = 0;
  fight(0, defeated);
  EXPECT_EQ(playstate.songbeforebattle, 7);
  EXPECT_EQ(currentsong, 2) << "the formation's song, left playing for the map entry to change";

  // The first battle was left by F4 and so had no victory song. This one is won by taps; its song
  // word of 5 plays song 4, as the formation's word of 3 played song 2.
  sp.install();
  keep_tapping(SC_ENTER, 2, 900, 4);
  EXPECT_EQ(fight(0, defeated), 1);
  EXPECT_EQ(currentsong, 4);
}

TEST_F(Battle, SameSeedAndKeysReplayTheSameBattle) {
  // Keys, party, trace and seed all influence or record the course of a battle, so each is set
  // back before a run. Leaving one out would make the second run differ for a reason other than
  // the code under test.
  auto run = [&]() {
    sp.install();
    reset_party();
    trace.clear();
    keep_tapping(SC_ENTER, 2, 900, 4);
    seed_random(99);
    int32_t defeated = 0;
    fight(0, defeated);
    return trace;
  };
  const std::vector<uint64_t> first = run();
  const std::vector<uint64_t> second = run();
  // Two empty traces would compare equal, so the test stops here if nothing was recorded.
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first, second);
}

// Calls battle_run_away directly on a bare state, without the game fixture or a battle loop. The
// table covers counters up to 4, where nothing escapes; the trials below start at 5.
TEST(RunAway, TheCounterTheCannotRunCaptionAndTheChance) {
  struct Case {
    const char* what;
    int32_t runs, cancelheld, cannotrun;
    int32_t wantruns, wantcaption;
  };
  const Case cases[] = {
      {"a tap without the second cancel group falls back", 2, 0, 0, 0, 0},
      {"held, the counter stays", 2, 1, 0, 2, 0},
      {"four presses against a cannot-run enemy", 4, 1, -1, 0, 10},
      {"four presses otherwise only wait", 4, 1, 0, 4, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BattleState state;
    state.formation[0] = 1;
    state.cstats[4].cur[CSTAT_HP] = 10;
    state.slots[4].visible = 1;
    state.slots[4].cannotrun = c.cannotrun;
    state.runcounter = c.runs;
    controls[CTL_CANCEL2] = c.cancelheld;
    battle_run_away(state);
    EXPECT_EQ(state.runcounter, c.wantruns);
    EXPECT_EQ(state.cannotruntimer, c.wantcaption);
    EXPECT_EQ(state.fleeing, 0);
  }
  // Enemies whose speeds add up to 100: a counter of R escapes with chance R / 500.
  seed_random(11);
  // Expected chances are 5 / 500 = 0.01, 50 / 500 = 0.1 and 250 / 500 = 0.5, or about 40, 400 and
  // 2000 escapes in 4000 trials.
  for (int32_t runs : {5, 50, 250}) {
    SCOPED_TRACE(runs);
    int32_t escapes = 0;
    for (int trial = 0; trial < 4000; ++trial) {
      // An escape changes both fleeing and the counter, so every trial needs a state of its own.
      BattleState state;
      // Formation entries lie four words apart: word 0 belongs to combatant 4 and word 4 to
      // combatant 5. Nothing is set for combatant 6, so its speed of 1000 must stay out of the sum
      // of 60 + 40.
      state.formation[0] = state.formation[4] = 1;
      state.cstats[4].cur[CSTAT_SPEED] = 60;
      state.cstats[5].cur[CSTAT_SPEED] = 40;
      state.cstats[6].cur[CSTAT_SPEED] = 1000;  // an empty formation slot counts nothing
      state.runcounter = runs;
      controls[CTL_CANCEL2] = 1;
      battle_run_away(state);
      if (state.fleeing == 1) {
        ++escapes;
        EXPECT_EQ(state.runcounter, 2);
      }
    }
    EXPECT_NEAR(escapes / 4000.0, runs / 500.0, 0.02);
  }
  // The controls are global; a cancel key left held would carry over into later tests.
  controls[CTL_CANCEL2] = 0;
}
