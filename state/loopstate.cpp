/*
 * Holds the loop's shared state and two helpers, one taking an extra key snapshot and one flipping
 * the two pages.
 */
#include "state/loopstate.h"

#include <utility>

#include "engine/input.h"
#include "engine/video.h"

int32_t drawpage = 1;
int32_t showpage = 0;
int32_t tickms = 55;
int32_t currentsong = -1;
int32_t fadepending = 0;
int32_t leavegame = 0;
int32_t gameoverflag = 0;
int32_t lastbattleformation = -1;
int32_t pendingload = 0;
int32_t firststep = 0;
std::string valuenote;
DebugStates debugstates;
int32_t musicvolume = 0;
int32_t harmflash = 0;

void freshsnapshot() {
  snapshotkeys();
  // Without a clean_exit hook the close request is ignored here.
  if (keystate(-1) != 0 && inputhooks.clean_exit) inputhooks.clean_exit(0);
}

void swapandpresent() {
  std::swap(drawpage, showpage);
  presentpage(showpage);
}
