#include <gtest/gtest.h>

#include <vector>

#include "engine/input.h"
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

}  // namespace
