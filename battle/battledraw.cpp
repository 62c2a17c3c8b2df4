/*
 * Draws one battle tick onto the draw page: combatants from back to front with the harm numbers
 * over them, then bars, caption, menus and target pointers. Some drawing also advances display
 * state, such as bar widths and the caption and harm timers, so draw_combatants and draw_battle_ui
 * belong in a tick once each. Blinking comes from state.parity, which picks one of two
 * neighbouring interface colours. Outside the idle victory state the interface is neither drawn
 * nor advanced.
 */
#include "battle/battledraw.h"

#include <algorithm>
#include <string>

#include "engine/boxes.h"
#include "engine/debuglog.h"
#include "engine/draw.h"
#include "engine/fonts.h"
#include "engine/sprites.h"
#include "engine/util.h"
#include "state/loopstate.h"
#include "gamedata/gen.h"
#include "state/inventory.h"
#include "menus/menulayout.h"
#include "state/party.h"

namespace {

constexpr int32_t POINTER_CHAR = 24;
constexpr int32_t OPT_NO_POINTER_OVER_CHOOSER = 14;
// Nine rows of three items.
constexpr int32_t ITEM_PAGE_SLOTS = 27;

int32_t blink(const BattleState& state, int32_t first) { return ui_colour(first + state.parity); }

// Plain text in fg on bg (0 = no background).
void plain(const std::string& text, int32_t x, int32_t y, int32_t fg, int32_t bg) {
  settextcolors(fg, bg);
  printtext(text, x, y, drawpage);
}

// An entry of a menu or list: usable or not, under the cursor or not.
void list_entry(const BattleState& state, const std::string& text, int32_t x, int32_t y, bool usable, bool cursor) {
  // The cursor's entry blinks on a background, with its own colour pair for unusable entries, so
  // the player can rest on one and still see that it is disabled.
  if (cursor)
    plain(text, x, y, blink(state, usable ? 3 : 5), ui_colour(7));
  else
    plain(text, x, y, ui_colour(usable ? 1 : 2), 0);
}

std::string pointer_text() { return std::string(1, static_cast<char>(POINTER_CHAR)); }

void draw_slot(BattleState& state, int32_t s) {
  CombatantSlot& who = state.slots[s];
  // A dying slot is drawn even when no longer visible, so that its dissolve can be seen.
  if (who.sprite == nullptr || (who.visible != 1 && who.dying < 1)) return;
  // A frame number outside the sprite falls back to frame 0.
  const int32_t index = who.frame >= 0 && who.frame < who.frames ? who.frame : 0;
  SpriteFrame* image = spriteframe_at(who.sprite, index);
  if (image == nullptr) return;
  SpriteFrame* copy = nullptr;
  // Mirroring goes into a copy, because the sprite's own frame is used again on later ticks.
  if (who.flip != 0) copy = spritemirrorx(image, 0);
  if (slot_is_enemy(s) != 0 && who.dying >= 1 && who.fleeing == 0) {
    // Without a set length the dissolve takes half the sprite's width in ticks: 32 pixels give 16.
    // As dying falls from 16 to 1, the step passed on rises from 0 to 15.
    const int32_t length = who.dissolveticks != 0 ? who.dissolveticks : round_half_even(image->w / 2.0);
    // The slot stores its style plus one, leaving 0 to mean the game-wide style.
    const int32_t style = who.dissolvestyle != 0 ? who.dissolvestyle - 1 : gen[GEN_ENEMY_FADE];
    if (style >= 0 && style < DISSOLVE_STYLES) {
      // An existing mirrored copy is dissolved in place; otherwise the call yields a new frame,
      // which becomes the copy. Either way the original stays whole.
      if (copy != nullptr)
        framedissolvestep(copy, length, length - who.dying, style, 1);
      else
        copy = framedissolvestep(image, length, length - who.dying, style, 0);
    } else if (who.dissolvelogged == 0) {
      // Drawn whole until it vanishes; said once for this fall, not every tick.
      who.dissolvelogged = 1;
      debuglogline("battle: enemy slot " + std::to_string(s) + " has unknown dissolve style " + std::to_string(style) +
                   "; drawn without dissolving");
    }
  }
  spritedrawscaled(copy != nullptr ? copy : image, who.palette, who.x, who.y - who.z, 1, 1, drawpage);
  // Only the copy is destroyed; image still belongs to the slot's sprite.
  if (copy != nullptr) destroyframe(copy);
}

void draw_hero_bars(BattleState& state) {
  const bool notimebars = genbit(GEN_OPTION_BITS, OPT_BATTLE_HIDE_6) != 0;
  const bool nohpbars = genbit(GEN_OPTION_BITS, OPT_BATTLE_HIDE_7) != 0;
  for (int32_t i = 0; i < HERO_SLOTS; ++i) {
    if (heroes[i] < 1) continue;
    const CombatantSlot& who = state.slots[i];
    const CombatantStats& cs = state.cstats[i];
    const int32_t y = 10 * i + 4;
    if (!notimebars) {
      edgeboxstyle(1, y, 132, 11, 0, drawpage, 1, 1);
      if (cs.cur[CSTAT_HP] >= 1) {
        const bool acting = state.turn.curattack >= 0 && state.turn.actor == i;
        // The bar is full while the hero waits to act or is acting. Otherwise it follows the
        // meter, where 1000 / 7.7 rounds to the full 130 pixels.
        if (state.delay[i] >= 1 || who.queued > 0 || acting)
          fillbox(2, y + 1, 130, 9, ui_colour(9), drawpage);
        else
          fillbox(2, y + 1, round_half_even(state.meter[i] / 7.7), 9, ui_colour(who.ready != 0 ? 10 : 9), drawpage);
      }
    }
    if (!nohpbars) {
      // The max avoids a division by zero when a hero's maximum HP is 0. The shown width moves one
      // pixel per tick towards this goal, so damage and healing slide instead of jumping.
      const int32_t goal = static_cast<int32_t>(HP_BAR_MAX / static_cast<double>(std::max(cs.max[CSTAT_HP], 1)) *
                                                cs.cur[CSTAT_HP]);
      int32_t& width = state.hpbarwidth[i];
      if (width < goal) ++width;
      if (width > goal) --width;
      int32_t colour = ui_colour(11);
      // HP above the maximum puts the goal beyond the bar. The width then steps over the limit
      // every tick and is cut back, which keeps the bar full and blinking.
      if (width > HP_BAR_MAX) {
        width = HP_BAR_MAX;
        colour = blink(state, 11);
      }
      edgeboxstyle(136, y, 89, 11, 0, drawpage, 1, 1);
      fillbox(137, y + 1, width, 9, colour, drawpage);
    }
    const int32_t colour = state.turn.heromenu == i ? blink(state, 3) : ui_colour(1);
    printedged(who.name, 128 - 8 * static_cast<int32_t>(who.name.size()), y + 1, colour, drawpage);
    printedged(std::to_string(cs.cur[CSTAT_HP]) + "/" + std::to_string(cs.max[CSTAT_HP]), 136, y + 1, colour,
               drawpage);
    // Status letters fill from the right end leftwards, 8 pixels each, so an absent status leaves
    // no gap.
    int32_t x = 217;
    const struct {
      bool on;
      int32_t letterword;
    } statuses[] = {{cs.cur[CSTAT_POISON] < cs.max[CSTAT_POISON], GEN_POISON_LETTER},
                    {cs.cur[CSTAT_STUN] != cs.max[CSTAT_STUN], GEN_STUN_LETTER},
                    {cs.cur[CSTAT_MUTE] < cs.max[CSTAT_MUTE], GEN_MUTE_LETTER}};
    for (const auto& status : statuses) {
      if (!status.on) continue;
      printedged(std::string(1, static_cast<char>(gen[status.letterword] & 0xFF)), x, y + 1, colour, drawpage);
      x -= 8;
    }
  }
}

void draw_caption(BattleState& state) {
  BattleCaption& caption = state.caption;
  if (caption.timer < 1) return;
  // The delay runs inside the timer, not before it: timer 10 with delay 3 gives three empty ticks
  // and seven with the caption.
  --caption.timer;
  if (caption.delay >= 1) {
    --caption.delay;
    return;
  }
  centerbox(160, 186, 310, 14, 1, drawpage);
  printedged(caption.text, centertextx(caption.text, 160), 182, ui_colour(13), drawpage);
}

void draw_hero_menu(const BattleState& state) {
  const int32_t hero = state.turn.heromenu;
  const CombatantSlot& who = state.slots[hero];
  // itementry is the index of the last entry, not a count: 3 gives four rows in a box 40 pixels
  // high. The clamp keeps the loop within the captions.
  const int32_t n = std::clamp(who.itementry, 0, BMENU_ENTRIES - 1);
  centerbox(268, 4 * n + 13, 88, 8 * n + 16, 1, drawpage);
  for (int32_t j = 0; j <= n; ++j)
    list_entry(state, state.menucaptions[hero][j], 228, 8 * j + 9, state.menudisabled[j] == 0,
               state.menucursor == j);
  if (state.turn.targetmode == 0 && genbit(GEN_OPTION_BITS, OPT_NO_POINTER_OVER_CHOOSER) == 0)
    printedged(pointer_text(), round_half_even(who.x + who.w / 2.0 - 4), who.y - 5 + 2 * state.parity,
               blink(state, 3), drawpage);
}

void draw_spell_list(const BattleState& state) {
  const int32_t cursor = state.spellcursor;
  // The cursor may stand on the cancel entry, one past the list, or on an empty spell; both leave
  // chosen null, so no description or cost is read.
  const SpellListEntry* chosen = cursor >= 0 && cursor < SPELL_LIST_ENTRIES && state.spells[cursor].attack >= 0
                                     ? &state.spells[cursor]
                                     : nullptr;
  centerbox(160, 52, 310, 94, 1, drawpage);
  if (chosen != nullptr && !chosen->description.empty()) fillbox(5, 74, 311, 1, ui_colour(19), drawpage);
  fillbox(5, 87, 310, 1, ui_colour(19), drawpage);
  // Three columns, filled row by row: entry 7 lands in column 1 of row 2, at x 120 and y 24.
  for (int32_t j = 0; j < SPELL_LIST_ENTRIES; ++j)
    list_entry(state, state.spells[j].name, (j % 3) * 104 + 16, (j / 3) * 8 + 8, state.spells[j].usable != 0,
               cursor == j);
  list_entry(state, state.cancelcaption, 9, 90, true, cursor == SPELL_LIST_ENTRIES);
  if (chosen != nullptr) {
    printedged(chosen->description, 9, 77, ui_colour(15), drawpage);
    printedged(chosen->costtext, 308 - 8 * static_cast<int32_t>(chosen->costtext.size()), 90, ui_colour(15),
               drawpage);
  }
}

void draw_item_list(const BattleState& state) {
  const int32_t last = inventory_last_slot();
  // Whole rows of three plus a margin: a last slot of 8 gives 3 * 8 + 8 = 32, and 26 would give 80
  // but is held at 78.
  const int32_t h = std::min(78, (last + 1) / 3 * 8 + 8);
  edgeboxstyle(8, 4, 304, h, 0, drawpage, 0, 0);
  OpenMenuState rows;
  // The scroll bar counts rows, so slot numbers are divided by three.
  rows.top = state.itemtop / 3;
  rows.pt = state.itemcursor / 3;
  rows.last = last / 3;
  rows.size = 8;
  draw_scrollbar_for(rows, MenuRect{20, 8, 292, h - 10}, rows.last, 0, drawpage);
  const int32_t top = std::clamp(state.itemtop, 0, INVENTORY_LAST);
  const int32_t end = std::min({top + ITEM_PAGE_SLOTS - 1, last, INVENTORY_LAST});
  // The column comes from the slot number but the row from the distance to top, so top must be a
  // multiple of three for rows to line up. With top 3, slot 7 sits in column 1 of row 1.
  for (int32_t i = top; i <= end; ++i)
    list_entry(state, inventory[i].caption, (i % 3) * 96 + 20, (i - top) / 3 * 8 + 8, state.itemusable[i] != 0,
               state.itemcursor == i);
  edgeboxstyle(8, h + 4, 304, 16, 0, drawpage, 1, 0);
  printedged(state.itemdescription, 12, h + 8, ui_colour(15), drawpage);
}

void draw_target_pointers(const BattleState& state) {
  for (int32_t s = 0; s < COMBATANTS; ++s) {
    // Marks the slots already selected as well as the one under the cursor.
    if (state.turn.selected[s] == 0 && state.turn.targetcursor != s) continue;
    const CombatantSlot& who = state.slots[s];
    const int32_t colour = blink(state, 3);
    printedged(pointer_text(), round_half_even(who.x + who.w / 2.0 - 4), who.y - 6, colour, drawpage);
    printedged(who.name, centertextx(who.name, round_half_even(who.x + who.w / 2.0)), who.y - 16, colour, drawpage);
  }
}

}  // namespace

void draw_combatants(BattleState& state) {
  // Depth order by the feet, a stable insertion sort so equal feet keep slot order.
  std::array<int32_t, BATTLE_SLOTS> order{};
  // Lower feet on the screen mean nearer to the viewer and are drawn later. Feet at 100, 80 and 90
  // give the order 1, 2, 0.
  for (int32_t s = 0; s < BATTLE_SLOTS; ++s) {
    int32_t at = s;
    const int32_t feet = state.slots[s].y + state.slots[s].h;
    while (at > 0 && state.slots[order[at - 1]].y + state.slots[order[at - 1]].h > feet) {
      order[at] = order[at - 1];
      --at;
    }
    order[at] = s;
  }
  for (int32_t s : order) draw_slot(state, s);
  for (HarmText& harm : state.harm) {
    if (harm.timer < 1) continue;
    printedged(harm.text, harm.x - 4 * static_cast<int32_t>(harm.text.size()), harm.y, harm.colour, drawpage);
    // Counted after drawing, so a timer of 1 still shows once. The text rises 2 pixels per tick,
    // and its colour returns to 15 at the end so that a special colour does not carry over.
    --harm.timer;
    harm.y -= 2;
    if (harm.timer == 0) harm.colour = 15;
  }
}

void draw_battle_ui(BattleState& state) {
  if (state.victory.state != VICTORY_IDLE) return;
  draw_hero_bars(state);
  draw_caption(state);
  const FightState& turn = state.turn;
  // The upper bound matters because heromenu indexes the slots and captions directly.
  if (turn.heromenu >= 0 && turn.heromenu < HERO_SLOTS) {
    draw_hero_menu(state);
    if (turn.menumode == 1) draw_spell_list(state);
    if (turn.menumode == 2) draw_item_list(state);
  }
  if (turn.targetmode >= 1) draw_target_pointers(state);
}

void draw_debug_view(const BattleState& state) {
  for (int32_t i = 0; i < COMBATANTS; ++i) {
    const int32_t y = 10 * i + 80;
    const int32_t colour = ui_colour(slot_is_hero(i) != 0 ? 3 : 5);
    fillbox(0, y, round_half_even(state.meter[i] / 10.0), 4, colour, drawpage);
    const CombatantSlot& who = state.slots[i];
    std::string line = "v=" + std::to_string(who.visible) + " dly=" + std::to_string(state.delay[i]) +
                       " tm=" + std::to_string(state.turn.candidates[i]) +
                       " hp=" + std::to_string(state.cstats[i].cur[CSTAT_HP]) + " dis=" + std::to_string(who.dying);
    // Each enemy slot has four formation words, and the first is shown here.
    if (slot_is_enemy(i) != 0) line += " fm=" + std::to_string(state.formation[4 * (i - FIRST_ENEMY_SLOT)]);
    printedged(line, 20, y, colour, drawpage);
  }
}

void debug_line(std::string_view text) {
  std::string line(text);
  // Padding to 40 characters lets the background cover what a longer earlier line left behind.
  // Writing to both pages keeps the text from showing on only one of them.
  if (line.size() < 40) line.resize(40, ' ');
  settextcolors(ui_colour(13), ui_colour(14));
  for (int32_t page : {0, 1}) printtext(line, 0, 191, page);
}
