// Battle drawing: depth order of the sprites, the fallen and the dissolved,
// mirroring, harm texts, the heroes' bars and the battle caption.
#include <gtest/gtest.h>

#include "battle/battledraw.h"
#include "battle/death.h"
#include "engine/draw.h"
#include "engine/sprites.h"
#include "engine/video.h"
#include "state/loopstate.h"
#include "gamedata/gen.h"
#include "menus/menulayout.h"
#include "tests/battle/battlefixture.h"
#include "tests/harness/logcheck.h"

namespace {

// A frame of one colour, with its left column in another (to see mirroring).
SpriteFrame* block(int32_t w, int32_t h, uint8_t colour, uint8_t leftcolour) {
  // The frame is made with a mask, and each pixel is set to 255 in it, so the whole block is
  // opaque. Pixels are stored row by row, which gives the index y * w + x.
  SpriteFrame* frame = newframe(w, h, true);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      frame->pixels[y * w + x] = x == 0 ? leftcolour : colour;
      frame->mask[y * w + x] = 255;
    }
  return frame;
}

}  // namespace

// Draws a state built by hand, with no battle running, and reads single pixels back from page 1.
// One call of a draw function stands for one tick, since drawing also advances the harm texts, the
// bars and the caption.
class BattleDraw : public BattleGameTest {
 protected:
  void SetUp() override {
    BattleGameTest::SetUp();
    // With every general word at 0 no option is on, so a test sees only the options it sets
    // itself.
    for (int32_t& word : gen) word = 0;
    drawpage = 1;
    pagefillrows(drawpage, 0, 0, 199);
  }
  void TearDown() override {
    // A slot owns the sprite that put() gave it, and whatever is still there is destroyed here. A
    // test that destroys a sprite itself must put a new one in its place, or this would destroy it
    // twice.
    for (CombatantSlot& slot : state.slots)
      if (slot.sprite != nullptr) destroyframe(slot.sprite);
    BattleGameTest::TearDown();
  }

  // Overwrites the sprite pointer without freeing the old frame, so the caller has to destroy that
  // first when it uses a slot again. Dissolve, flip and dying fields are not touched.
  void put(int32_t s, SpriteFrame* frame, int32_t x, int32_t y) {
    CombatantSlot& slot = state.slots[s];
    slot.sprite = frame;
    slot.frames = 1;
    slot.x = x;
    slot.y = y;
    slot.w = frame->w;
    slot.h = frame->h;
    slot.visible = 1;
  }

  int32_t pixel(int32_t x, int32_t y) { return readpixel(x, y, drawpage); }

  BattleState state;
};

TEST_F(BattleDraw, DepthOrderByFeetWithTiesInSlotOrder) {
  put(0, block(10, 10, 20, 20), 50, 50);
  put(4, block(10, 10, 30, 30), 50, 50);
  put(12, block(10, 10, 40, 40), 55, 50);
  draw_combatants(state);
  // All three blocks have their feet at 50 + 10 = 60. Column 52 lies in the hero and the enemy
  // only, while 57 lies in the attack sprite as well, which starts at 55.
  EXPECT_EQ(pixel(52, 55), 30) << "equal feet: the enemy after the hero";
  EXPECT_EQ(pixel(57, 55), 40) << "attack sprites after both";
  state.slots[0].y = 51;
  draw_combatants(state);
  EXPECT_EQ(pixel(52, 55), 20) << "lower feet are drawn later";
}

TEST_F(BattleDraw, FallenHeroesShowDissolvedEnemiesDoNotAndFlipMirrors) {
  put(0, block(6, 6, 20, 21), 10, 10);
  put(4, block(6, 6, 30, 31), 40, 10);
  put(5, block(6, 6, 50, 51), 70, 10);
  state.slots[0].visible = 0;
  state.slots[0].dying = 3;   // a fallen hero lies in its pose
  state.slots[4].visible = 0;
  state.slots[4].dying = 0;   // dissolved away
  state.slots[5].flip = 1;
  state.slots[5].z = 4;       // lifted
  draw_combatants(state);
  EXPECT_EQ(pixel(10, 12), 21);
  EXPECT_EQ(pixel(42, 12), 0);
  // The block covers x 70 to 75 and, lifted by 4, rows 6 to 11. Row 8 would be empty without the
  // lift, and the left column's colour appears at 75 only when mirrored.
  EXPECT_EQ(pixel(75, 8), 51) << "mirrored, drawn at y - z";
  EXPECT_EQ(pixel(70, 8), 50);
}

TEST_F(BattleDraw, DissolvesStartWholeAndAZeroLengthDoesNotDivide) {
  for (int32_t style = 0; style < 4; ++style) {
    SCOPED_TRACE(style);
    pagefillrows(drawpage, 0, 0, 199);
    put(4, block(20, 20, 30, 30), 40, 40);
    // The slot keeps the style plus one, so styles 0 to 3 are stored as 1 to 4.
    state.slots[4].dissolvestyle = style + 1;
    state.slots[4].dissolveticks = 10;
    // dying counts down from dissolveticks; with both at 10 the dissolve is at its very start and
    // the centre pixel must still be there.
    state.slots[4].dying = 10;
    draw_combatants(state);
    EXPECT_EQ(pixel(50, 50), 30);
    // The next put() replaces the pointer, so the frame has to be freed here. The last round's
    // frame is replaced by the one put after the loop.
    destroyframe(state.slots[4].sprite);
  }
  put(4, block(1, 1, 30, 30), 40, 40);  // half of 1 pixel rounds to a length of 0
  state.slots[4].dying = 1;
  draw_combatants(state);
  EXPECT_EQ(pixel(40, 40), 30);
}

TEST_F(BattleDraw, AnUnknownDissolveStyleIsDrawnWholeAndLoggedOnceAFall) {
  const size_t mark = debuglog_mark();
  put(4, block(20, 20, 30, 30), 40, 40);
  state.slots[4].dissolvestyle = 9;  // style 8
  state.slots[4].dissolveticks = 10;
  state.cstats[4].cur[CSTAT_HP] = 0;
  start_dying(state, 4);
  for (int32_t tick = 0; tick < 8; ++tick) {
    pagefillrows(drawpage, 0, 0, 199);
    draw_combatants(state);
    EXPECT_EQ(pixel(50, 50), 30) << tick;
    // Nothing else counts the fall down here, so the test does it, giving eight draws at different
    // stages of one fall.
    --state.slots[4].dying;
  }
  EXPECT_EQ(count_logged_containing_since(mark, "unknown dissolve style 8"), 1u);
  // Falling again allows one more message. The count below starts from the same mark, so it is 2
  // in total, however often each fall was drawn.
  start_dying(state, 4);  // a new fall
  draw_combatants(state);
  draw_combatants(state);
  EXPECT_EQ(count_logged_containing_since(mark, "unknown dissolve style 8"), 2u);
}

TEST_F(BattleDraw, StatusLettersShowWhileAStatusDiffersFromItsMaximum) {
  heroes = {};
  heroes[0] = 1;
  // With both parts hidden nothing else paints the small area checked below, so a pixel set there
  // comes from the letter.
  gen[GEN_OPTION_BITS] = (1 << OPT_BATTLE_HIDE_6) | (1 << OPT_BATTLE_HIDE_7);
  gen[GEN_STUN_LETTER] = 'S';
  struct Case { const char* what; int32_t stun; bool letter; };
  const Case cases[] = {
      {"stunned below the maximum", 990, true},
      {"stunned above the maximum", 1010, true},
      {"not stunned", 1000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every status starts equal to its maximum, so the stun value set next is the only one that
    // can bring up a letter, whether it is below or above 1000.
    for (int32_t r = CSTAT_POISON; r <= CSTAT_MUTE; ++r) state.cstats[0].cur[r] = state.cstats[0].max[r] = 1000;
    state.cstats[0].cur[CSTAT_STUN] = c.stun;
    pagefillrows(drawpage, 0, 0, 199);
    draw_battle_ui(state);
    int32_t drawn = 0;
    for (int32_t y = 4; y < 14; ++y)
      for (int32_t x = 217; x < 225; ++x) drawn += pixel(x, y) != 0;
    EXPECT_EQ(drawn > 0, c.letter);
  }
}

TEST_F(BattleDraw, HarmTextRisesTwoPixelsATickForSevenTicks) {
  state.harm[4] = {"12", 7, 12, 100, 50};
  draw_combatants(state);
  bool drawn = false;
  for (int32_t y = 50; y < 58; ++y)
    for (int32_t x = 92; x < 108; ++x) drawn = drawn || pixel(x, y) == 12;
  EXPECT_TRUE(drawn);
  // Together with the first draw this makes eight. Seven of them use up the timer and lift the
  // text 7 * 2 = 14 pixels; the eighth shows that it then stays where it is.
  for (int32_t tick = 2; tick <= 8; ++tick) draw_combatants(state);
  EXPECT_EQ(state.harm[4].timer, 0);
  EXPECT_EQ(state.harm[4].y, 50 - 14);
  EXPECT_EQ(state.harm[4].colour, 15);
}

TEST_F(BattleDraw, BarsFollowHpAndCanBeHidden) {
  heroes = {};
  heroes[0] = 1;
  state.slots[0].name = "Ann";
  state.cstats[0].cur[CSTAT_HP] = 50;
  state.cstats[0].max[CSTAT_HP] = 100;
  for (int32_t r = CSTAT_POISON; r <= CSTAT_MUTE; ++r) state.cstats[0].cur[r] = state.cstats[0].max[r] = 1000;
  state.meter[0] = 770;  // 100 pixels
  state.hpbarwidth[0] = 40;
  draw_battle_ui(state);
  // A solid bar of 100 pixels (x 2 to 101) over the dithered box.
  auto solid = [&](int32_t x) {
    for (int32_t y = 5; y < 14; ++y)
      if (pixel(x, y) != ui_colour(9)) return false;
    return true;
  };
  EXPECT_TRUE(solid(101));
  EXPECT_FALSE(solid(102));
  // Six draws in all, though going from 40 to 43 takes three, so this also shows that the bar
  // stops at its goal.
  for (int i = 0; i < 5; ++i) draw_battle_ui(state);
  EXPECT_EQ(state.hpbarwidth[0], 43) << "one pixel a tick toward floor(87 / 100 * 50)";
  state.slots[0].queued = 3;
  draw_battle_ui(state);
  // The meter still stands at 770, which alone would end the bar at x 101.
  EXPECT_TRUE(solid(131)) << "a hero with an attack waiting has a full bar";

  // 87 / 100 * 150 would be 130 pixels, so without the limit the bar would start to grow past 87.
  state.cstats[0].cur[CSTAT_HP] = 150;
  state.hpbarwidth[0] = 87;
  draw_battle_ui(state);
  EXPECT_EQ(state.hpbarwidth[0], 87) << "above the maximum the bar stays at 87";

  gen[GEN_OPTION_BITS] = (1 << OPT_BATTLE_HIDE_6) | (1 << OPT_BATTLE_HIDE_7);
  pagefillrows(drawpage, 0, 0, 199);
  draw_battle_ui(state);
  EXPECT_EQ(pixel(100, 8), 0);
  EXPECT_EQ(pixel(222, 10), 0);
  int32_t text = 0;
  for (int32_t y = 5; y < 14; ++y)
    for (int32_t x = 100; x < 200; ++x) text += pixel(x, y) != 0;
  EXPECT_GT(text, 0) << "name and HP stay";
}

TEST_F(BattleDraw, CaptionWaitsOutItsDelayThenShowsForTheRest) {
  heroes = {};
  // The delay is part of the 13 ticks: 3 without the box, 10 with it, and the last 2 of the 15
  // draws after it has run out.
  set_battle_caption(state, "Fire", 13, 3);
  std::string shown;
  for (int tick = 0; tick < 15; ++tick) {
    pagefillrows(drawpage, 0, 0, 199);
    draw_battle_ui(state);
    shown += pixel(20, 186) != 0 ? '#' : '.';
  }
  EXPECT_EQ(shown, "...##########..");
  state.victory.state = VICTORY_GOLD_EXP;
  // With no delay this caption would show in the very next draw, so an empty pixel can only be due
  // to the victory display.
  set_battle_caption(state, "Fire", 5, 0);
  pagefillrows(drawpage, 0, 0, 199);
  draw_battle_ui(state);
  EXPECT_EQ(pixel(20, 186), 0) << "nothing while the victory display runs";
}
