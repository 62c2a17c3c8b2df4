/*
 * Swaps two party positions that the player picks one after the other. keys moves the cursors,
 * records the first pick and carries out the swap unless swap_refused forbids it, while draw shows
 * the same state and colours the refused entries. Positions 0 to 3 are active slots, but 4 + k
 * means entry k of the reserve list and not a party slot, so slot_of_position must translate it
 * before the swap. After a swap, rebuild makes the list again, because its entries depend on which
 * slots are occupied.
 */
#include "menus/teamscreen.h"

#include <algorithm>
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
#include "menus/menulayout.h"
#include "menus/menustack.h"
#include "menus/screenloop.h"
#include "menus/statusscreen.h"
#include "state/loopstate.h"

namespace {

constexpr int32_t RESERVE_ROWS = 8;
constexpr int32_t REMOVE_WIDTH = 7;       // "-REMOVE-" is laid out as 7 characters
constexpr int32_t UP_ARROW_GLYPH = 24;

struct TeamScreen {
  int32_t mode = TEAM_MODE_ORDER;
  PartyStats* st = nullptr;
  int32_t activecursor = 0;
  int32_t reservecursor = -1;  // -1 while in the active row
  int32_t picked = -1;         // 0..3 an active slot, 4 + k reserve entry k
  std::vector<TeamReserveEntry> reserve;
  int32_t removeentry = -1;    // index of "-REMOVE-", -1 when there is none
  int32_t reservetop = 0;
  int32_t activecount = 0;
  int32_t widest = 0;
  std::string nameline;
  int32_t blink = 0;
  bool ending = false;

  // An empty list gives -1, which is also the cursor value for the active row, so limiting the
  // cursor to this value puts it back there.
  int32_t lastentry() const { return static_cast<int32_t>(reserve.size()) - 1; }
  int32_t rows() const { return std::min<int32_t>(RESERVE_ROWS, static_cast<int32_t>(reserve.size())); }

  // The name appears only while the cursor is in the active row on an occupied slot. Call this
  // after moving a cursor or changing the party, or the old name stays on screen.
  void refresh_name_line() {
    nameline.clear();
    if (reservecursor >= 0) return;
    if (heroes[static_cast<size_t>(activecursor)] > 0) nameline = names[static_cast<size_t>(activecursor)];
  }

  // Recomputes all that is derived from the party: the list, the removal entry, the box width, the
  // scroll limit and the active count. It runs at opening and after each swap; otherwise entries
  // would describe slots whose contents have moved.
  void rebuild() {
    reserve = build_team_reserve_list();
    removeentry = -1;
    widest = 0;
    for (size_t k = 0; k < reserve.size(); ++k) {
      // The removal entry is known by its empty slot, since the other entries stand for occupied
      // ones.
      const bool isremove = heroes[static_cast<size_t>(reserve[k].slot)] == 0;
      if (isremove) removeentry = static_cast<int32_t>(k);
      widest = std::max(widest, isremove ? REMOVE_WIDTH : static_cast<int32_t>(reserve[k].caption.size()));
    }
    // The list shrinks when a reserve hero joins the active party.
    if (reservecursor > lastentry()) reservecursor = lastentry();
    // The last window must still be full: with 12 entries the top is at most 4, showing entries 4
    // to 11.
    reservetop = std::clamp(reservetop, 0, std::max(0, lastentry() - (RESERVE_ROWS - 1)));
    activecount = 0;
    for (int32_t s = 0; s < ACTIVE_SLOTS; ++s)
      if (heroes[static_cast<size_t>(s)] > 0) ++activecount;
    refresh_name_line();
  }

  // Scrolls just far enough: a cursor at 9 with the top at 0 moves the top to 2. A cursor of -1,
  // the active row, puts the top back to 0.
  void keep_cursor_in_view() {
    if (reservecursor < reservetop) reservetop = std::max(reservecursor, 0);
    if (reservecursor > reservetop + RESERVE_ROWS - 1) reservetop = reservecursor - (RESERVE_ROWS - 1);
  }

  int32_t slot_of_position(int32_t position) const {
    if (position < ACTIVE_SLOTS) return position;
    return reserve[static_cast<size_t>(position - ACTIVE_SLOTS)].slot;
  }

  // Whether an active pick may not be swapped with reserve entry k.
  bool active_pick_refuses(int32_t k) const {
    const int32_t t = picked;
    // Sending away the last active hero would leave the active row empty, so the removal entry
    // needs at least two. A locked active slot refuses each reserve entry.
    return (activecount < 2 && k == removeentry) || party_slot_locked(t) != 0;
  }

  // Needs a pick to be set. Only swaps between the active row and the reserve can be refused; two
  // active slots, or two reserve entries, pass without a lock check. The last test applies the
  // same rule with the reserve entry picked first.
  bool swap_refused() const {
    if (picked < ACTIVE_SLOTS) return reservecursor >= 0 && active_pick_refuses(reservecursor);
    const int32_t k = picked - ACTIVE_SLOTS;
    if (reservecursor >= 0) return false;
    return (k == removeentry && activecount < 2) || party_slot_locked(activecursor) != 0;
  }

  void keys() {
    if (controls[CTL_MENU] > 1) {
      // With a pick pending, menu only drops it, and the screen stays open until menu is pressed
      // again.
      if (picked < 0) {
        ending = true;
        return;
      }
      picked = -1;
      play_menu_sound(gen[GEN_SOUND_CANCEL]);
    }
    if (mode == TEAM_MODE_TEAM && !reserve.empty()) {
      if (controls[CTL_UP] > 1) {
        play_menu_sound(gen[GEN_SOUND_CURSOR]);
        // The cursor moves in a ring of the active row (-1) and the list entries. Up from the
        // active row goes to the last entry, and up from entry 0 gives -1, the active row again.
        reservecursor = reservecursor < 0 ? lastentry() : reservecursor - 1;
        keep_cursor_in_view();
        refresh_name_line();
      }
      if (controls[CTL_DOWN] > 1) {
        play_menu_sound(gen[GEN_SOUND_CURSOR]);
        reservecursor = reservecursor < 0 ? 0 : (reservecursor >= lastentry() ? -1 : reservecursor + 1);
        keep_cursor_in_view();
        refresh_name_line();
      }
    }
    if (reservecursor < 0) {
      // Left and right pressed together cancel out: the sound plays but the cursor stays.
      const int32_t step = (controls[CTL_RIGHT] > 1 ? 1 : 0) - (controls[CTL_LEFT] > 1 ? 1 : 0);
      if (controls[CTL_LEFT] > 1 || controls[CTL_RIGHT] > 1) play_menu_sound(gen[GEN_SOUND_CURSOR]);
      if (step != 0) {
        activecursor = wrap_step(activecursor, 0, ACTIVE_SLOTS - 1, step);
        refresh_name_line();
      }
    }
    if (controls[CTL_USE] > 1) {
      play_menu_sound(gen[GEN_SOUND_ACCEPT]);
      const int32_t here = reservecursor < 0 ? activecursor : ACTIVE_SLOTS + reservecursor;
      // The first use sets the pick and the second tries the swap. A refused swap keeps the pick,
      // so another target can be chosen.
      if (picked < 0) {
        picked = here;
      } else if (!swap_refused()) {
        // Both positions are translated while the list still matches the party. The pick is then
        // dropped, since rebuild may give its number to another entry.
        swap_party_slots(slot_of_position(here), slot_of_position(picked), *st);
        picked = -1;
        rebuild();
      }
    }
  }

  // Later tests override earlier ones. With blink at 1 the cursor gives colour 4, or 6 on the
  // picked entry, and an entry that refuses the active pick gives 9, or 8 under the cursor.
  int32_t entry_colour(int32_t e) const {
    const bool undercursor = e == reservecursor;
    const bool ispicked = picked == ACTIVE_SLOTS + e;
    int32_t colour = 1;
    if (ispicked) colour = 5;
    if (undercursor) colour = (ispicked ? 5 : 3) + blink;
    if (picked >= 0 && picked < ACTIVE_SLOTS && active_pick_refuses(e)) colour = undercursor ? 9 - blink : 9;
    return ui_colour(colour);
  }

  void draw() {
    centerbox(160, 66, 130, 38, 1, drawpage);
    int32_t walker = 0;
    for (int32_t s = 0; s < ACTIVE_SLOTS; ++s) {
      const bool occupied = heroes[static_cast<size_t>(s)] > 0;
      const int32_t x = 105 + 30 * s;
      if (s == picked || occupied) fillbox(x, 60, 20, 20, ui_colour(18), drawpage);
      // walker counts occupied slots only: with slots 0 and 2 filled, the hero in slot 2 is walker
      // 1. The picked hero stands 6 pixels higher.
      if (occupied) draw_walking_hero(walker++, 0, x, s == picked ? 54 : 60, drawpage);
    }
    if (reservecursor < 0) {
      settextcolors(ui_colour(3 + blink), 0);
      printtext(std::string(1, static_cast<char>(UP_ARROW_GLYPH)), 111 + 30 * activecursor, 52, drawpage);
    }
    if (mode == TEAM_MODE_TEAM && !reserve.empty()) {
      // The centre moves down with the row count so that the top edge stays at 95: three rows give
      // height 40 around y = 115.
      centerbox(160, 100 + 5 * rows(), 8 * widest + 16, 10 * rows() + 10, 1, drawpage);
      for (int32_t e = reservetop; e <= std::min(reservetop + RESERVE_ROWS - 1, lastentry()); ++e) {
        const std::string& caption = reserve[static_cast<size_t>(e)].caption;
        printedged(caption, centertextx(caption, 160), 100 + 10 * (e - reservetop), entry_colour(e), drawpage);
      }
    }
    if (!nameline.empty()) {
      centerbox(160, 44, 8 * static_cast<int32_t>(nameline.size()) + 16, 14, 1, drawpage);
      printedged(nameline, centertextx(nameline, 160), 39, ui_colour(13), drawpage);
    }
  }

  void run() {
    rebuild();
    const auto handlekeys = [this] {
      keys();
      return !ending;
    };
    const auto drawscreen = [this](int32_t tickblink, int32_t) {
      // Stored before drawing, because entry_colour and the arrow take blink from the member.
      blink = tickblink;
      draw();
    };
    run_party_screen("team_screen", handlekeys, drawscreen);
  }
};

}  // namespace

std::vector<TeamReserveEntry> build_team_reserve_list() {
  std::vector<TeamReserveEntry> list;
  int32_t emptyslot = -1;
  // Runs downwards, so the last match, the lowest empty slot, is the one kept.
  for (int32_t slot = LAST_PARTY_SLOT; slot >= ACTIVE_SLOTS; --slot)
    if (heroes[static_cast<size_t>(slot)] == 0) emptyslot = slot;
  for (int32_t slot = ACTIVE_SLOTS; slot <= LAST_PARTY_SLOT; ++slot) {
    if (heroes[static_cast<size_t>(slot)] > 0 && party_slot_locked(slot) == 0)
      list.push_back({slot, names[static_cast<size_t>(slot)]});
  }
  if (emptyslot >= 0) list.push_back({emptyslot, caption_text(48, "-REMOVE-", 10)});
  return list;
}

void team_screen(int32_t mode, PartyStats& st) {
  if (mode != TEAM_MODE_ORDER && mode != TEAM_MODE_TEAM) {
    debuglogline("team_screen: bad mode " + std::to_string(mode) + ", showing the order screen");
    mode = TEAM_MODE_ORDER;
  }
  TeamScreen screen;
  screen.mode = mode;
  screen.st = &st;
  screen.run();
}
