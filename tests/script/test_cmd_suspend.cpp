// Suspend switches: each command sets or clears its own bit of the suspend
// word and no other; turning the caterpillar back on spaces the trail out, and
// turning random battles back on draws a new countdown.
#include <gtest/gtest.h>

#include <string>

#include "engine/records.h"
#include "gamedata/gen.h"
#include "state/playstate.h"
#include "tests/script/cmd_play_fixture.h"

namespace {

class SuspendCommands : public CmdPlayTest {};

TEST_F(SuspendCommands, EachPairSetsAndClearsItsBit) {
  struct Case {
    int32_t suspend, resume, bit;
  };
  const Case cases[] = {
      {5, 7, SUSPEND_NPCS},
      {6, 8, SUSPEND_PLAYER},
      {47, 48, SUSPEND_OBSTRUCTION},
      {49, 51, SUSPEND_HERO_WALLS},
      {50, 95, SUSPEND_NPC_WALLS},
      {57, 58, SUSPEND_CATERPILLAR},
      {118, 119, SUSPEND_CATERPILLAR},
      {62, 63, SUSPEND_RANDOM_BATTLES},
      {168, 169, SUSPEND_RANDOM_BATTLES},
      {84, 85, SUSPEND_TEXTBOX_ADVANCE},
      {27, 65, SUSPEND_OVERHEAD},
      {256, 257, SUSPEND_MAP_MUSIC},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.suspend);
    gen[GEN_SUSPEND] = 0;
    run_script("(cmd " + std::to_string(c.suspend) + ")");
    EXPECT_EQ(gen[GEN_SUSPEND], 1 << c.bit);
    gen[GEN_SUSPEND] = 0x3ff;
    run_script("(cmd " + std::to_string(c.resume) + ")");
    EXPECT_EQ(gen[GEN_SUSPEND], 0x3ff & ~(1 << c.bit));
  }
}

TEST_F(SuspendCommands, CaterpillarOnSpacesTheTrail) {
  for (size_t p = 0; p < TRAIL_POINTS; ++p) {
    trailx[p] = 100;
    traily[p] = 60;
    traildir[p] = 0;
  }
  // The leader walked alone three tiles east and one tile south.
  trailx[0] = 161;
  traily[0] = 80;
  traildir[0] = 1;
  run_script("(do (cmd 57) (cmd 58))");
  EXPECT_EQ(readbit(gen, GEN_SUSPEND, SUSPEND_CATERPILLAR), 0);
  const int32_t expectx[] = {161, 146, 131, 116, 101, 100};
  const int32_t expecty[] = {80, 75, 70, 65, 60, 60};
  for (size_t p = 0; p <= 5; ++p) {
    SCOPED_TRACE(p);
    EXPECT_EQ(trailx[p], expectx[p]);
    EXPECT_EQ(traily[p], expecty[p]);
    EXPECT_EQ(traildir[p], p < 5 ? 1 : 0);
  }
}

TEST_F(SuspendCommands, RandomBattlesOnDrawsANewCountdown) {
  for (const char* resume : {"(cmd 63)", "(cmd 169)"}) {
    SCOPED_TRACE(resume);
    gen[GEN_SUSPEND] = 0;  // not suspended: a countdown is drawn all the same
    playstate.battlecountdown = -1;
    run_script(resume);
    EXPECT_GE(playstate.battlecountdown, 40);
    EXPECT_LE(playstate.battlecountdown, 160);
  }
}

}  // namespace
