/*
 * Asks whether to quit by letting the player walk the leader's sprite sideways across a small box.
 * One loop runs per tick: it reads the keys, tests for an answer against the offset drawn last
 * tick, then moves the sprite and repaints the box. The sign of the offset is the answer, negative
 * for Yes and positive for No. Every way out of the loop ends in the same clearing of keys.
 */
#include "menus/quitbox.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>

#include "engine/boxes.h"
#include "engine/fonts.h"
#include "engine/input.h"
#include "engine/packed.h"
#include "engine/util.h"
#include "engine/video.h"
#include "gamedata/palettes.h"
#include "menus/menulayout.h"
#include "state/loopstate.h"
#include "state/party.h"
#include "state/playstate.h"
#include "state/playtime.h"

namespace {

// The walking heroes' walkabout sets lie on this page, walking hero k's in
// rows 5k.. as raw record bytes (20 by 20 frames, two pixels a byte).
constexpr int32_t WALKABOUT_PAGE = 2;
constexpr int32_t WALKABOUT_FRAME_BYTES = 200;

constexpr int32_t FACE_RIGHT = 1;
constexpr int32_t FACE_DOWN = 2;
constexpr int32_t FACE_LEFT = 3;

void drawleader(int32_t frame, int32_t x, int32_t y) {
  std::array<int32_t, 2 + WALKABOUT_FRAME_BYTES / 2> sprite{};
  grabpacked8(sprite, 0, frame * WALKABOUT_FRAME_BYTES, 0, 20, 20, WALKABOUT_PAGE);
  // Two colours share a word, the even one in the low byte: colours 4 and 5 fill word 2.
  std::array<int32_t, 8> palette{};
  for (int32_t c = 0; c < 16; ++c)
    palette[static_cast<size_t>(c / 2)] |= (partypalettes[static_cast<size_t>(c)] & 0xFF) << (c % 2 == 0 ? 0 : 8);
  drawpacked4(sprite, 0, palette, 0, x, y, drawpage, 1);
}

void finish() {
  freshsnapshot();
  for (int32_t n = 0; n <= CTL_UNUSED; ++n) controls[n] = 0;
}

}  // namespace

void quit_playing_box() {
  const std::string question = caption_text(55, "Quit Playing?", 20);
  const std::string yes = caption_text(57, "Yes", 10);
  const std::string no = caption_text(58, "No", 10);
  pagecopyrows(drawpage, showpage, 0, 0, PAGE_HEIGHT - 1);
  int32_t offset = 0;
  int32_t facing = FACE_DOWN;
  int32_t blink = 0;
  for (;;) {
    setwait(tickms);
    freshsnapshot();
    blink = blink ? 0 : 1;
    tickclock();
    update_controls();
    partyframe[0] = wrap_step(keep_in_range(partyframe[0], 0, 3), 0, 3, 1);
    if (controls[CTL_MENU] > 1) {
      leavegame = 0;
      break;
    }
    const int32_t distance = std::abs(offset);
    // The offset moves in fives, so the use key answers from 25 on, where a word also lights up,
    // and at 55 the box answers without a key.
    if ((controls[CTL_USE] > 1 && distance > 20) || distance > 50) {
      if (offset < 0) {
        leavegame = 1;
        fade_out_to(0, 0, 0);
      }
      break;
    }
    // With both keys held the offset stays as it is and the sprite only turns right.
    if (controls[CTL_LEFT] > 0 && controls[CTL_RIGHT] > 0) {
      facing = FACE_RIGHT;
    } else if (controls[CTL_LEFT] > 0) {
      offset -= 5;
      facing = FACE_LEFT;
    } else if (controls[CTL_RIGHT] > 0) {
      offset += 5;
      facing = FACE_RIGHT;
    }
    centerbox(160, 95, 200, 42, 15, drawpage);
    // partyframe[0] runs 0..3 and its half picks the picture, so each one lasts two ticks; facing
    // left gives frames 6 and 7.
    drawleader(2 * facing + partyframe[0] / 2, 150 + offset, 90);
    printedged(question, centertextx(question, 160), 80, ui_colour(13), drawpage);
    const int32_t chosen = ui_colour(3 + blink);
    printedged(yes, 70, 96, offset < -20 ? chosen : ui_colour(1), drawpage);
    printedged(no, 256 - 8 * static_cast<int32_t>(no.size()), 96, offset > 20 ? chosen : ui_colour(1), drawpage);
    swapandpresent();
    dowait();
  }
  finish();
}
