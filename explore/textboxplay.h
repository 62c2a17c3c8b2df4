// Text boxes in play: the one box on screen during exploration, opened with
// its "instead" redirections and opening effects, revealed a line a tick,
// with its text codes replaced, and closed by its after-effects in their order.
#pragma once

#include <cstdint>
#include <string>

#include "gamedata/textboxes.h"
#include "state/party.h"

struct SpriteFrame;
struct SpritePalette;

struct TextBoxView {
  int32_t id = -1;            // box on screen, -1 none
  TextBox box;
  int32_t up = 0;             // -1 while a box is up
  int32_t fullyshown = 0;     // -1 once all lines are revealed
  int32_t choice = 0;         // selected choice 0 or 1
  int32_t songtorestore = -1;
  int32_t linesrevealed = 0;  // 0..7, the last line drawn
  int32_t talkednpc = -1;     // NPC instance that opened the box, -1 none
  int32_t oldfacing = -1;     // its direction before it turned, -1 when it did not turn
  SpriteFrame* portrait = nullptr;
  SpritePalette* portraitpal = nullptr;
};
extern TextBoxView activetextbox;

void loadtextboxportrait(const TextBox& box, SpriteFrame*& portrait, SpritePalette*& palette);
int32_t textbox_box_height(const TextBox& box);
void textbox_party_effects(const TextBox& box, PartyStats& st);

namespace explore {
// Replaces the ${H#} ${P#} ${C#} ${V#} ${S#} codes; cuts to maxlength when it is 1 or more.
void expandtextcodes(std::string& text, int32_t maxlength);
void opentextbox(int32_t& box);
void draw_text_box();
void finishtextbox();
bool textbox_up();
bool textbox_fully_shown();
bool textbox_has_choice();
int32_t textbox_choice();
void set_textbox_choice(int32_t choice);
// Not up, not fully shown, choice 0, no lines revealed, talked-to NPC -1, box -1.
void clear_textbox_view();
// Not up and not fully shown.
void take_down_textbox();
void set_talked_to_npc(int32_t npc);
void blank_textbox_record();
void release_textbox_portrait();
// Plays song (0-based) unless it is the current one; forgetsong stops the
// music and forgets it.
void ensuresong(int32_t song);
void forgetsong();
}  // namespace explore
