/*
 * Supplies the tick loop and the drawing helpers that the party screens are built from.
 * party_screen_loop holds the shown page as a backdrop and hands the work to run_screen_ticks,
 * which calls the screen's key handler, then its drawing, once a tick until the handler returns
 * false. Blink and walk are stepped before the handler runs, so keys and drawing see the same
 * values within a tick. The hero helpers read the shared party state and turn a party slot into a
 * walking band before drawing.
 */
#include "menus/screenloop.h"

#include <array>
#include <string>

#include "engine/boxes.h"
#include "engine/debuglog.h"
#include "engine/draw.h"
#include "engine/fonts.h"
#include "engine/input.h"
#include "engine/packed.h"
#include "engine/util.h"
#include "engine/video.h"
#include "gamedata/gen.h"
#include "gamedata/palettes.h"
#include "menus/menulayout.h"
#include "menus/menustack.h"
#include "state/loopstate.h"
#include "state/playtime.h"

namespace {

// Walking hero k's frames lie on this page in rows 5k.., 200 bytes a frame.
constexpr int32_t WALKABOUT_PAGE = 2;
constexpr int32_t WALKABOUT_BAND_ROWS = 5;
constexpr int32_t WALKABOUT_FRAME_BYTES = 200;
constexpr int32_t FRAME_FACING_DOWN = 4;
constexpr int32_t CONTROLS_CLEARED = 8;  // up, down, left, right, use, menu and two more

// Widened before negating, because the lowest 32-bit value has no positive counterpart:
// -2147483648 gives 2147483648.
std::string abs_text(int32_t value) { return std::to_string(value < 0 ? -int64_t{value} : int64_t{value}); }

}  // namespace

int32_t hold_shown_page(std::string_view who) {
  const int32_t heldpage = newtemppage();
  if (heldpage < 0) {
    debuglogline(std::string(who) + ": no free page");
    return -1;
  }
  pagecopyrows(showpage, heldpage, 0, 0, PAGE_HEIGHT - 1);
  // The caller now owns this page and has to give it back with releasetemppage.
  return heldpage;
}

void run_screen_ticks(int32_t heldpage, int32_t* fade, int32_t& blink, const std::function<bool()>& keys,
                      const std::function<void()>& draw) {
  for (;;) {
    setwait(tickms);
    snapshotkeys();
    blink = blink ? 0 : 1;
    tickclock();
    update_controls();
    // Ending here skips the drawing and the wait, so the last picture shown stays up.
    if (!keys()) break;
    draw();
    swapandpresent();
    if (heldpage >= 0) pagecopyrows(heldpage, drawpage, 0, 0, PAGE_HEIGHT - 1);
    if (fade != nullptr) {
      // Handled after the picture is shown, so the fade reveals a finished screen. A count of 3
      // drops to 2 and then 1 on the first two ticks, and the fade comes on the third.
      if (*fade == 1) {
        *fade = 0;
        fade_in_master();
        snapshotkeys();
      } else if (*fade > 1) {
        --*fade;
      }
    }
    dowait();
  }
}

bool party_screen_loop(std::string_view who, PartyScreenLoop& loop, const std::function<bool()>& keys,
                       const std::function<void()>& draw) {
  loop.heldpage = hold_shown_page(who);
  // Nothing has been played, drawn or cleared yet, so the caller can simply give up.
  if (loop.heldpage < 0) return false;
  play_menu_sound(gen[GEN_SOUND_ACCEPT]);
  snapshotkeys();
  // Wraps the screen's handler to step walk first, since run_screen_ticks itself knows only about
  // blink.
  const auto tickkeys = [&] {
    loop.walk = (loop.walk + 1) % 4;
    return keys();
  };
  run_screen_ticks(loop.heldpage, nullptr, loop.blink, tickkeys, draw);
  if (loop.clearall) {
    snapshotkeys();
    for (int32_t c = 0; c < CONTROLS_CLEARED; ++c) controls[static_cast<size_t>(c)] = 0;
  } else {
    controls[CTL_USE] = 0;
    controls[CTL_MENU] = 0;
  }
  // Read after the loop, so the handler can still clear closesound on its last tick.
  if (loop.closesound) play_menu_sound(gen[GEN_SOUND_CANCEL]);
  releasetemppage(loop.heldpage);
  loop.heldpage = -1;
  return true;
}

int32_t walking_band_of(int32_t slot) {
  if (slot < 0 || slot >= ACTIVE_SLOTS || heroes[static_cast<size_t>(slot)] <= 0) return -1;
  // Empty slots take no band: with heroes in slots 0, 2 and 3, slot 3 has band 2.
  int32_t band = 0;
  for (int32_t s = 0; s < slot; ++s)
    if (heroes[static_cast<size_t>(s)] > 0) ++band;
  return band;
}

void draw_walking_hero(int32_t band, int32_t step, int32_t x, int32_t y, int32_t page) {
  if (band < 0 || band >= ACTIVE_SLOTS) return;
  std::array<int32_t, 2 + WALKABOUT_FRAME_BYTES / 2> sprite{};
  const int32_t frame = FRAME_FACING_DOWN + (step != 0 ? 1 : 0);
  grabpacked8(sprite, 0, frame * WALKABOUT_FRAME_BYTES, WALKABOUT_BAND_ROWS * band, 20, 20, WALKABOUT_PAGE);
  std::array<int32_t, 8> palette{};
  // Each band owns 16 palette entries, so band 2 reads 32..47; they are packed two to a word with
  // the even colour low.
  for (int32_t c = 0; c < 16; ++c)
    palette[static_cast<size_t>(c / 2)] |= (partypalettes[static_cast<size_t>(band * 16 + c)] & 0xFF)
                                           << (c % 2 == 0 ? 0 : 8);
  drawpacked4(sprite, 0, palette, 0, x, y, page, 1);
}

int32_t active_hero_or_first(std::string_view who, int32_t slot) {
  if (slot >= 0 && slot < ACTIVE_SLOTS && heroes[static_cast<size_t>(slot)] > 0) return slot;
  debuglogline(std::string(who) + ": no hero in active slot " + std::to_string(slot));
  return find_party_slot(-1, 0, ACTIVE_SLOTS - 1, 1);
}

void print_in_colours(std::string_view text, int32_t x, int32_t y, int32_t fg, int32_t bg, int32_t page) {
  // Without a background the raw colour 0 is passed, not UI colour 0, which is looked up like the
  // others.
  settextcolors(ui_colour(fg), bg < 0 ? 0 : ui_colour(bg));
  printtext(text, x, y, page);
}

int32_t step_active_hero(int32_t slot, int32_t step) {
  // The last try, four steps on, comes back to the starting slot. With heroes in 0 and 3, going up
  // from 0 tries 1 and 2 and stops at 3.
  for (int32_t n = 1; n <= ACTIVE_SLOTS; ++n) {
    const int32_t next = wrap_step(keep_in_range(slot, 0, ACTIVE_SLOTS - 1), 0, ACTIVE_SLOTS - 1, step * n);
    if (heroes[static_cast<size_t>(next)] > 0) return next;
  }
  return slot;
}

void draw_target_box(int32_t x, int32_t target, bool spreading, int32_t stat, const PartyStats& st,
                     const PartyScreenLoop& loop, int32_t page) {
  constexpr int32_t ROW = 20;
  // The border adds four pixels on each side of the 152 wide bar, so x 84 puts the box's centre at
  // 160.
  centerbox(x + 76, 47, 160, 88, 2, page);
  if (spreading) {
    fillbox(x, 8, 152, 4 * ROW, ui_colour(loop.blink ? 8 : 0), page);
  } else if (target >= 0 && target < ACTIVE_SLOTS) {
    fillbox(x, 8 + ROW * target, 152, ROW, ui_colour(8), page);
  }
  // A statistic outside the table falls back to hit points, which keeps the lookups below in
  // range.
  const int32_t shown = stat >= 0 && stat < STAT_COUNT ? stat : STAT_HP;
  for (int32_t s = 0; s < ACTIVE_SLOTS; ++s) {
    if (heroes[static_cast<size_t>(s)] <= 0) continue;
    const bool targeted = s == target;
    draw_walking_hero(walking_band_of(s), targeted ? loop.walk / 2 : 0, x + 5, 8 + ROW * s, page);
    const StatRows& rows = st[static_cast<size_t>(s)];
    std::string value = abs_text(rows[STAT_CUR][static_cast<size_t>(shown)]);
    // Only these two have a maximum worth showing, as in 30/45; the rest show the current value
    // alone.
    if (shown == STAT_HP || shown == STAT_MP) value += "/" + abs_text(rows[STAT_MAX][static_cast<size_t>(shown)]);
    print_in_colours(value, x + 35, 16 + ROW * s, targeted ? 3 + loop.blink : 1, -1, page);
  }
}
