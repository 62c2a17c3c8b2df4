#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "engine/input.h"
#include "engine/video.h"
#include "game/mainloop.h"
#include "menus/quitbox.h"
#include "tests/harness/scripted_platform.h"

namespace {

class QuitBox : public ::testing::Test {
 protected:
  void SetUp() override { sp.install(); }
  ScriptedPlatform sp;
};

TEST_F(QuitBox, WalkingTheLeaderAnswers) {
  struct Hold {
    int code;
    int from, to;
  };
  struct Case {
    const char* what;
    std::vector<Hold> holds;
    std::vector<int> usetaps;
    int32_t leavegameafter;
    int endtick;  // the tick the box answers on, counted from the first
  };
  // leavegame starts at 2 so that "left as it was" shows. No key is held past
  // the tick a case ends on.
  const Case cases[] = {
      {"cancel", {}, {}, 0, 0},
      {"use at the centre does nothing", {{SC_LEFT, 0, 4}}, {3, 6}, 1, 6},
      {"more than 50 pixels left answers Yes at once", {{SC_LEFT, 0, 11}}, {}, 1, 11},
      {"more than 50 pixels right answers No at once", {{SC_RIGHT, 0, 11}}, {}, 2, 11},
      {"use on the No side", {{SC_RIGHT, 0, 4}}, {5}, 2, 5},
      {"both arrows held stand still", {{SC_LEFT, 0, 25}, {SC_RIGHT, 0, 25}}, {20}, 0, 25},
      {"walking back to the centre", {{SC_LEFT, 0, 4}, {SC_RIGHT, 5, 9}}, {10}, 0, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    leavegame = 2;
    const int64_t first = sp.next_tick();
    for (const Hold& h : c.holds) sp.hold(h.code, first + h.from, first + h.to);
    for (int t : c.usetaps) sp.tap(SC_ENTER, first + t);
    // Cases that end in a cancel press Escape on their end tick; the others
    // get one after it, which cancels a box that failed to answer.
    sp.tap(SC_ESCAPE, first + c.endtick + (c.leavegameafter == 0 ? 0 : 1));
    quit_playing_box();
    EXPECT_EQ(leavegame, c.leavegameafter);
    // The answer's own tick, then the closing snapshot.
    EXPECT_EQ(sp.tick(), first + c.endtick + 1);
    for (int n = 0; n <= CTL_UNUSED; ++n) EXPECT_EQ(controls[n], 0) << n;
    sp.run_ticks(1);
  }
}

// The colours of a rectangle of a frame.
std::set<uint8_t> coloursin(const CapturedFrame& frame, int x0, int y0, int x1, int y1) {
  std::set<uint8_t> found;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) found.insert(frame.at(x, y));
  return found;
}

// The answer the leader stands beyond 20 pixels toward is drawn in the
// selected colour (UI colour 3 or 4, blinking) on its own side, Yes at the
// left and No at the right; the other answer, and both at 20 pixels, in UI
// colour 1.
TEST_F(QuitBox, TheAnswerTowardTheLeaderIsDrawnSelected) {
  const auto saved = uicolors;
  uicolors[1] = 201;
  uicolors[3] = 203;
  uicolors[4] = 204;
  struct Case {
    const char* what;
    int code, lasttick;  // held from the first tick to this one
    bool yeschosen, nochosen;
  };
  const Case cases[] = {
      {"25 pixels left", SC_LEFT, 4, true, false},
      {"25 pixels right", SC_RIGHT, 4, false, true},
      {"20 pixels left", SC_LEFT, 3, false, false},
      {"20 pixels right", SC_RIGHT, 3, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int64_t first = sp.next_tick();
    sp.hold(c.code, first, first + c.lasttick);
    sp.tap(SC_ESCAPE, first + c.lasttick + 2);
    quit_playing_box();
    const CapturedFrame& frame = sp.last_frame();
    // "Yes" at x 70, "No" ending at x 256, both at y 96, 8 by 8 a character.
    const std::set<uint8_t> yes = coloursin(frame, 70, 96, 70 + 3 * 8 - 1, 103);
    const std::set<uint8_t> no = coloursin(frame, 256 - 2 * 8, 96, 255, 103);
    const auto selected = [](const std::set<uint8_t>& colours) { return colours.count(203) + colours.count(204) > 0; };
    EXPECT_EQ(selected(yes), c.yeschosen);
    EXPECT_EQ(yes.count(201) > 0, !c.yeschosen);
    EXPECT_EQ(selected(no), c.nochosen);
    EXPECT_EQ(no.count(201) > 0, !c.nochosen);
    sp.run_ticks(1);
  }
  uicolors = saved;
}

}  // namespace
