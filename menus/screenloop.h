// What the party screens share: their loop over a held backdrop, the walking
// heroes they show, the step between active heroes and the box in which the
// item and spell screens choose the hero to use something on.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "state/party.h"

// The state of one run of the loop, read by the screen's keys and drawing.
struct PartyScreenLoop {
  int32_t blink = 0;     // 0 / 1, toggled every tick
  int32_t walk = 0;      // 0..3, stepped every tick with wrap
  int32_t heldpage = -1; // the screen as it was at opening
  // Leaving: the cancel sound (a screen that ends on a chosen action clears
  // it), and either use and menu cleared or, with clearall, a key snapshot
  // and controls 0..7 cleared.
  bool closesound = true;
  bool clearall = false;
};

// A page holding the screen as last shown (showpage), or -1 (logged for who)
// when no page is free.
int32_t hold_shown_page(std::string_view who);
// The tick loop of the menu screens: each tick blink toggles, the keys run
// (false ends the screen), the screen is drawn over the held page (none when
// it is -1) and shown, then the pending fade is handled (1 fades in now and
// takes a key snapshot, more counts down; null none).
void run_screen_ticks(int32_t heldpage, int32_t* fade, int32_t& blink, const std::function<bool()>& keys,
                      const std::function<void()>& draw);

// The screen as last shown is held as the backdrop; the accept sound plays;
// each tick the keys are handled (keys returns false to end the screen) and
// the screen is drawn over the backdrop and shown. False (logged) when no page
// is free to hold the backdrop.
bool party_screen_loop(std::string_view who, PartyScreenLoop& loop, const std::function<bool()>& keys,
                       const std::function<void()>& draw);

// The walking band of an active slot (its rank among the occupied active
// slots, as the walkabouts are loaded), -1 for an empty or reserve slot.
int32_t walking_band_of(int32_t slot);
// Frame 4 + step (facing down, standing or stepping) of walking band k.
void draw_walking_hero(int32_t band, int32_t step, int32_t x, int32_t y, int32_t page);

// The slot a screen for one active hero opens on: slot when it holds an
// active hero, else (logged under who) the first occupied active slot; -1
// when the active party is empty.
int32_t active_hero_or_first(std::string_view who, int32_t slot);

// Plain text in UI colour fg on UI colour bg (-1: no background).
void print_in_colours(std::string_view text, int32_t x, int32_t y, int32_t fg, int32_t bg, int32_t page);

// The next occupied active slot from slot in direction step (+1 / -1), with
// wrap; slot itself when no other is occupied.
int32_t step_active_hero(int32_t slot, int32_t step);

// The box that lists the active heroes with one statistic beside each: the
// target bar (or the whole area, blinking, when spreading), each occupied
// active slot's walking hero (the target stepping) and the value of stat.
// x is the box's left edge inside its border (84 in the item screen).
void draw_target_box(int32_t x, int32_t target, bool spreading, int32_t stat, const PartyStats& st,
                     const PartyScreenLoop& loop, int32_t page);
