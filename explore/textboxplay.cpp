/*
 * Runs a text box from opening to closing. opentextbox loads the record, follows its "instead"
 * redirections and sets up music, backdrop, menu and portrait; draw_text_box then reveals one line
 * a call; finishtextbox carries out the box's effects and may open the "after" box. All of them
 * work on activetextbox, while afterchain remembers the boxes shown so that an endless chain can
 * be stopped. Many record fields pair a tag condition with a signed number, whose sign chooses
 * between two actions, such as add or remove, box or script, shop or inn.
 */
#include "explore/textboxplay.h"

#include <algorithm>
#include <vector>

#include "battle/battle.h"
#include "engine/audio.h"
#include "engine/boxes.h"
#include "engine/checked.h"
#include "engine/debuglog.h"
#include "engine/fonts.h"
#include "engine/input.h"
#include "engine/sprites.h"
#include "engine/tilemap.h"
#include "engine/util.h"
#include "engine/video.h"
#include "explore/camera.h"
#include "explore/doors.h"
#include "explore/mapentry.h"
#include "explore/npcuse.h"
#include "explore/partymove.h"
#include "gamedata/gen.h"
#include "gamedata/heroes.h"
#include "gamedata/musiclookup.h"
#include "gamedata/palettes.h"
#include "gamedata/spritetypes.h"
#include "menus/menustack.h"
#include "menus/saveslots.h"
#include "menus/shop.h"
#include "script/interpreter.h"
#include "script/scripterr.h"
#include "script/scripthooks.h"
#include "script/scriptstate.h"
#include "state/inventory.h"
#include "state/loopstate.h"
#include "state/party.h"
#include "state/playstate.h"
#include "state/savegame.h"

TextBoxView activetextbox;

namespace {

// The longest chain of "instead" redirections followed before a box that
// leads back into the chain is taken as a loop.
constexpr size_t INSTEAD_CHAIN_MAX = 64;

// Flipped on each draw, so the selected choice alternates between two colours.
int32_t blinktoggle = 0;
// The boxes the running chain of "after" boxes has shown, first to last.
std::vector<int32_t> afterchain;

// An "after" box that always follows and leads back to a box of its own chain
// would never let the party go: the chain stops there.
bool afterloops(const TextBox& box) {
  // A condition other than -1 can change while the boxes run, so such a chain may lead back to an
  // earlier box and still end.
  if (box.after_tag != -1) return false;
  if (std::find(afterchain.begin(), afterchain.end(), box.after) == afterchain.end()) return false;
  debuglogline("text box " + std::to_string(activetextbox.id) + ": \"after\" box " + std::to_string(box.after) +
               " always leads back into its own chain; the chain stops");
  return true;
}

bool holds(int32_t condition) { return tag_condition_true(condition, 0) != 0; }

// Positive n sets tag n, negative n clears tag -n; -1..1 do nothing.
void applytag(int32_t tag) {
  // The negation is done in 64 bits because the lowest 32-bit value has no positive counterpart.
  if (tag > 1) set_tag(tag, 1);
  else if (tag < -1) set_tag(saturate32(-int64_t{tag}), 0);
}

bool blankline(const std::string& line) { return line.find_first_not_of(' ') == std::string::npos; }

// The number of a text code: a whole number that is not negative, or -1.
int64_t codenumber(const std::string& digits) {
  size_t start = 0;
  if (!digits.empty() && digits[0] == '-') start = 1;
  if (start == digits.size()) return -1;
  int64_t value = 0;
  for (size_t i = start; i < digits.size(); ++i) {
    if (digits[i] < '0' || digits[i] > '9') return -1;
    // Clamping after each digit keeps a long run of digits from overflowing.
    value = std::min<int64_t>(value * 10 + (digits[i] - '0'), INT32_MAX);
  }
  // "-5" comes back as -5 and "-0" as -1; expandtextcodes leaves a code with either in the text.
  if (start == 1) return value == 0 ? -1 : -value;  // "-0" reads as 0 but is not all zeros
  return value;
}

std::string partyname(int32_t slot) {
  // Slots hold the hero's number plus 1, so 0 marks an empty slot and gives an empty name.
  if (!party_slot_ok(slot) || heroes[static_cast<size_t>(slot)] <= 0) return {};
  return names[static_cast<size_t>(slot)];
}

// The text of a code, or false when the code stays in the text.
bool codetext(char code, int64_t number, std::string& out) {
  // A true result with empty text removes the code from the line, as for a hero who is not in the
  // party; false leaves it standing as typed.
  out.clear();
  switch (code) {
    case 'H':
      for (int32_t slot = 0; slot < PARTY_SLOTS; ++slot)
        if (heroes[static_cast<size_t>(slot)] == number + 1) {
          out = names[static_cast<size_t>(slot)];
          break;
        }
      return true;
    case 'P':
      if (number >= 40) return false;
      out = partyname(static_cast<int32_t>(number));
      return true;
    case 'C':
      // A rank past the active party inserts nothing, whereas a slot of 40 or more under 'P' keeps
      // its code.
      if (number < ACTIVE_SLOTS) out = partyname(party_slot_of_rank(static_cast<int32_t>(number)));
      return true;
    case 'V':
      if (number < SCRIPT_GLOBAL_COUNT) out = plainnumtext(global[number]);
      return true;
    case 'S':
      if (range_check(static_cast<int32_t>(number), 0, SCRIPT_STRING_COUNT - 1, "${S#} text box insert",
                      "script string"))
        out = scriptstrings[number].text;
      return true;
    default: return false;
  }
}

void releaseportrait() {
  spriterelease(activetextbox.portrait);
  spritepalrelease(activetextbox.portraitpal);
}

void reloadbackdrop() {
  gen[GEN_TEXTBOX_BACKDROP] = 0;
  loadbackdroppage();
}

// count_party_heroes is given the last slot to look at, hence the - 1.
int32_t activeheroes() { return count_party_heroes(ACTIVE_SLOTS - 1); }

void restoremusic() {
  // The map's music word is the song plus 1: 5 brings back song 4, 0 means silence, and a negative
  // word returns to the song that opentextbox noted before starting the box's own.
  const int32_t mapsong = at_or<int32_t>(gmap, GMAP_MUSIC, "text box: map header");
  if (mapsong > 0) explore::ensuresong(mapsong - 1);
  else if (mapsong == 0) explore::forgetsong();
  else if (activetextbox.songtorestore >= 0) explore::ensuresong(activetextbox.songtorestore);
  else explore::forgetsong();
}

void textboxbattle(int32_t formation) {
  // The record counts formations from 0, so the number is checked and used as it stands, unlike
  // the words of a formation set.
  if (formation < 0 || formation > gen[GEN_LAST_FORMATION]) {
    debuglogline("text box " + std::to_string(activetextbox.id) + ": formation " + std::to_string(formation) +
                 " out of range 0.." + std::to_string(gen[GEN_LAST_FORMATION]));
    return;
  }
  gameoverflag = 0;
  playstate.lastbattleresult = fight_formation(formation, gameoverflag, stats);
  entermap(-1, 0);
  // A new countdown keeps a random battle from falling due straight after this one.
  playstate.battlecountdown = randomspread(100, 60);
  fadepending = 1;
}

void textboxshoporinn(int32_t shop) {
  // Positive opens shop number shop - 1, negative is an inn whose price is the value without its
  // sign (-50 asks 50), and 0 restores the party free of charge.
  if (shop > 0) {
    shop_screen(shop - 1, fadepending, stats);
    reloadnpcsprites(stats);
    return;
  }
  int32_t paid = 0;
  if (shop < 0) {
    const int32_t holding = newtemppage();
    // The inn screen gets a copy of the visible page to work with; the page must be released on
    // both the paid and the refused path.
    pagecopyrows(showpage, holding, 0, 0, 199);
    int32_t choice = 0;
    int32_t price = saturate32(-int64_t{shop});
    paid = inn_payment_screen(choice, price, fadepending, stats, holding);
    if (paid) {
      fade_out_to(0, 0, 80);
      fadepending = 1;
    }
    releasetemppage(holding);
  }
  // The inn restores the party only after a payment.
  if (shop == 0 || paid) revivefallen(stats);
}

}  // namespace


void loadtextboxportrait(const TextBox& box, SpriteFrame*& portrait, SpritePalette*& palette) {
  // The old pair is released before anything is chosen, so it goes even when the new box has no
  // portrait.
  spriterelease(portrait);
  spritepalrelease(palette);
  int32_t picture = -1, pal = -1;
  auto fromhero = [&](int32_t slot) {
    // An empty or invalid slot leaves picture at -1, and the function then loads nothing.
    if (!party_slot_ok(slot) || heroes[static_cast<size_t>(slot)] <= 0) return;
    HeroDef hero;
    read_hero_def(hero, heroes[static_cast<size_t>(slot)] - 1);
    picture = hero.portrait;
    pal = hero.portrait_pal;
  };
  switch (box.portrait_type) {
    case 1:
      picture = box.portrait_id;
      pal = box.portrait_pal;
      break;
    // Type 2 counts through the active party by rank, while type 3 names a party slot directly.
    case 2: fromhero(party_slot_of_rank(box.portrait_id)); break;
    case 3: fromhero(box.portrait_id); break;
    default: break;
  }
  if (picture < 0) return;
  portrait = load_sprite_frames(SPRITE_PORTRAIT, picture);
  palette = load_sprite_palette(pal, SPRITE_PORTRAIT, picture);
}

int32_t textbox_box_height(const TextBox& box) {
  // A shrink of 5 gives 88 - 20 = 68; the cap of 21 keeps the height at 4 or more. A negative
  // shrink asks for a height that fits the text.
  if (box.shrink >= 0) return 88 - 4 * std::min(box.shrink, 21);
  for (int32_t line = TEXTBOX_LINES - 1; line >= 0; --line) {
    if (blankline(box.text[static_cast<size_t>(line)])) continue;
    const int32_t height = 10 * line + 20;
    if (height <= 24) return 16;
    if (height <= 31) return 32;
    return height;
  }
  return 88;
}

void textbox_party_effects(const TextBox& box, PartyStats& st) {
  // Positive values add, swap in or unlock a hero, and negative ones remove, swap out or lock. The
  // steps run in that order, so a hero added by this box can be swapped and locked by it too.
  const int32_t addrem = box.hero_addrem, swap = box.hero_swap, lock = box.hero_lock;
  if (addrem > 0) {
    // Searching for hero 0 finds the first empty slot; in a full party nobody is added.
    const int32_t slot = find_party_slot(0, 0, LAST_PARTY_SLOT, 1);
    if (slot >= 0) {
      add_hero_to_party(addrem, slot, st, -1);
      load_party_walkabouts(st);
    }
  } else if (addrem < 0 && count_party_heroes(LAST_PARTY_SLOT) > 1) {
    const int32_t slot = find_party_slot(saturate32(-int64_t{addrem}), 0, LAST_PARTY_SLOT, 1);
    if (slot >= 0) heroes[static_cast<size_t>(slot)] = 0;
    // Removing the last active hero would leave nobody to walk or fight, so the active party is
    // filled again, as it is after a swap out below.
    if (activeheroes() == 0) fill_empty_active_party(st);
  }
  load_party_walkabouts(st);
  if (swap > 0) {
    // The hero is sought from the last slot back, and the swap needs an empty active slot; without
    // one nothing changes.
    const int32_t from = find_party_slot(swap, LAST_PARTY_SLOT, 0, -1);
    const int32_t to = find_party_slot(0, 0, ACTIVE_SLOTS - 1, 1);
    if (from >= 0 && to >= 0) swap_party_slots(from, to, st);
  } else if (swap < 0) {
    const int32_t from = find_party_slot(saturate32(-int64_t{swap}), 0, LAST_PARTY_SLOT, 1);
    const int32_t to = find_party_slot(0, LAST_PARTY_SLOT, ACTIVE_SLOTS, -1);
    if (from >= 0 && to >= 0) {
      swap_party_slots(from, to, st);
      if (activeheroes() == 0) fill_empty_active_party(st);
    }
  }
  if (lock != 0) {
    const int32_t slot = find_party_slot(lock > 0 ? lock : saturate32(-int64_t{lock}), 0, LAST_PARTY_SLOT, 1);
    if (slot >= 0) set_party_slot_locked(slot, lock > 0 ? 0 : -1);
  }
}

namespace explore {

void expandtextcodes(std::string& text, int32_t maxlength) {
  size_t pos = 0;
  while (pos + 1 < text.size()) {
    const size_t open = text.find("${", pos);
    if (open == std::string::npos) break;
    // The search starts at open + 4 so that at least one character lies between the code letter
    // and the brace. In "${V12}" the brace is at 5 and the number is the two characters from 3.
    const size_t close = text.find('}', open + 4);
    if (close == std::string::npos) break;
    const char code = static_cast<char>(std::toupper(static_cast<unsigned char>(text[open + 2])));
    const int64_t number = codenumber(text.substr(open + 3, close - open - 3));
    std::string insert;
    if (number < 0 || !codetext(code, number, insert)) {
      pos = close + 1;
      continue;
    }
    text.replace(open, close - open + 1, insert);
    // Scanning resumes behind the inserted text, so codes inside a name or script string are not
    // expanded and the loop cannot feed on its own output.
    pos = open + insert.size();
  }
  // A maxlength below 1 means no limit.
  if (maxlength >= 1 && text.size() > static_cast<size_t>(maxlength)) text.resize(static_cast<size_t>(maxlength));
}

// The caller's n is updated along the redirections and ends as the number of the box that is
// shown.
void opentextbox(int32_t& n) {
  std::vector<int32_t> chain;
  for (;;) {
    gen[GEN_TEXTBOX_BACKDROP] = 0;
    activetextbox.choice = 0;
    LoadTextBox(activetextbox.box, n);
    for (std::string& line : activetextbox.box.text) expandtextcodes(line, TEXTBOX_LINE_BYTES);
    const TextBox& box = activetextbox.box;
    if (!holds(box.instead_tag)) break;
    // A negative "instead" starts a script in place of the box, so none of the set-up below takes
    // place.
    if (box.instead < 0) {
      start_script_instance(saturate32(-int64_t{box.instead}), nowscript + 1, true, "instead", 1);
      activetextbox.talkednpc = -1;
      return;
    }
    if (box.instead == n) break;
    chain.push_back(n);
    // With box 3 leading to 7 and 7 back to 3, the chain holds 3 and 7 when 3 turns up again, and
    // box 7 is shown.
    if (std::find(chain.begin(), chain.end(), box.instead) != chain.end() || chain.size() >= INSTEAD_CHAIN_MAX) {
      debuglogline("text box " + std::to_string(n) + ": \"instead\" box " + std::to_string(box.instead) +
                   " leads back into its own chain; showing box " + std::to_string(n));
      break;
    }
    n = box.instead;
  }
  TextBox& box = activetextbox.box;
  activetextbox.id = n;
  // The tags are set before the menu condition is tested, so a box can open its menu through a tag
  // it sets itself.
  if (holds(box.settag_tag)) {
    applytag(box.settag1);
    applytag(box.settag2);
  }
  if (box.choice_enabled) play_menu_sound(gen[GEN_SOUND_ACCEPT]);
  if (box.backdrop > 0) {
    gen[GEN_TEXTBOX_BACKDROP] = box.backdrop;
    loadbackdroppage();
  }
  if (box.music > 0) {
    // The current song must be noted first, because ensuresong overwrites currentsong.
    activetextbox.songtorestore = currentsong;
    ensuresong(box.music - 1);
  }
  if (holds(box.menu_tag)) open_menu_by_id(box.menu, 0);
  loadtextboxportrait(box, activetextbox.portrait, activetextbox.portraitpal);
  activetextbox.up = -1;
  activetextbox.fullyshown = 0;
  activetextbox.linesrevealed = 0;
}

void draw_text_box() {
  const TextBox& box = activetextbox.box;
  const int32_t y0 = box.vertical_offset * 4;
  blinktoggle ^= 1;
  if (!box.no_box)
    edgeboxstyle(4, y0 + 4, 312, textbox_box_height(box), box.boxstyle, drawpage, box.opaque ? 0 : 1);
  const int32_t colour = box.textcolor > 0 ? box.textcolor : uicolors[13];
  for (int32_t line = 0; line <= activetextbox.linesrevealed && line < TEXTBOX_LINES; ++line)
    printedged(box.text[static_cast<size_t>(line)], 8, y0 + 7 + 10 * line, colour, drawpage);
  // The line revealed here is printed by the next call. Blank lines take their turn as well, but
  // make no sound.
  if (activetextbox.linesrevealed < TEXTBOX_LINES - 1) {
    activetextbox.linesrevealed += 1;
    const int32_t line = activetextbox.linesrevealed;
    if (line >= 2 && !blankline(box.text[static_cast<size_t>(line)])) play_menu_sound(gen[GEN_SOUND_TEXTBOX]);
    if (line == TEXTBOX_LINES - 1) activetextbox.fullyshown = -1;
  }
  if (activetextbox.portrait) {
    const int32_t x = box.portrait_pos_x + 4, y = y0 + box.portrait_pos_y + 4;
    if (box.portrait_box) edgeboxstyle(x, y, 50, 50, box.boxstyle, drawpage, 1);
    spritedrawscaled(activetextbox.portrait, activetextbox.portraitpal, x, y, 1, 1, drawpage);
  }
  if (box.choice_enabled) {
    // With no offset and no shrink the choice box starts at 100, under the text box. An offset of
    // 20 gives 80 + 100 = 180, which is too low on the screen, so it moves up to 20.
    int32_t top = y0 - box.shrink * 4 + 100;
    if (top > 160) top = 20;
    const size_t longest = std::max(box.choice[0].size(), box.choice[1].size());
    centerbox(160, top + 12, static_cast<int32_t>(8 * longest + 10), 24, box.boxstyle + 1, drawpage);
    for (int32_t i = 0; i < 2; ++i) {
      const std::string& text = box.choice[static_cast<size_t>(i)];
      const int32_t c = i == activetextbox.choice ? uicolors[blinktoggle ? 3 : 4] : uicolors[1];
      printedged(text, centertextx(text, 160), top + 2 + 10 * i, c, drawpage);
    }
  }
}

void finishtextbox() {
  // A copy is kept because opening the "after" box loads another record over activetextbox.box.
  const TextBox box = activetextbox.box;
  if (box.backdrop > 0) reloadbackdrop();
  if (box.choice_enabled) {
    play_menu_sound(gen[GEN_SOUND_ACCEPT]);
    // The choice's tag is applied before the conditions below are tested, so the player's answer
    // can decide about money, battle, shop, door and the next box.
    applytag(box.choice_tag[static_cast<size_t>(activetextbox.choice & 1)]);
  }
  if (box.restore_music) restoremusic();
  if (holds(box.money_tag)) add_party_money(box.money);
  if (holds(box.battle_tag)) textboxbattle(box.battle);
  if (holds(box.item_tag)) {
    if (box.item > 0) {
      add_inventory_items(box.item, 1);
    } else if (box.item < 0) {
      int32_t count = 1;
      take_inventory_items(saturate32(-int64_t{box.item}), count);
    }
  }
  if (holds(box.shop_tag)) textboxshoporinn(box.shop);
  if (holds(box.hero_tag)) textbox_party_effects(box, stats);
  if (holds(box.door_tag)) {
    // The record counts doors from 0 and takedoor is given that number plus 1.
    takedoor(saturate32(int64_t{box.door} + 1));
    if (fadepending == 0) {
      lowerbattlecountdown();
      bindmaparrays(maptiles, mappass, 0, 0);
      followcamera();
    }
  }
  // The box is recorded before its successor is considered, so a box that names itself as "after"
  // is recognised too.
  if (afterchain.empty() || afterchain.back() != activetextbox.id) afterchain.push_back(activetextbox.id);
  if (holds(box.after_tag) && !(box.after >= 0 && afterloops(box))) {
    if (box.after >= 0) {
      int32_t next = box.after;
      opentextbox(next);
      // An "instead" script may leave no box up: the chain ends there.
      if (activetextbox.up) return;
    } else {
      start_script_instance(saturate32(-int64_t{box.after}), nowscript + 1, true, "textbox", 1);
    }
  }
  // The effects above may have changed heroes and items, so their tags are brought up to date
  // before the NPC visibility that can hang on them.
  update_hero_tags(stats);
  update_item_tags();
  load_party_walkabouts(stats);
  update_npc_visibility();
  const int32_t npc = activetextbox.talkednpc;
  // An oldfacing of -1 means there is no direction to give back; otherwise only an NPC whose
  // facing field is 1 turns back.
  if (npc >= 0 && npc < NPC_SPOTS_PER_MAP && activetextbox.oldfacing != -1) {
    NpcSpot& spot = npcl[static_cast<size_t>(npc)];
    const NpcDefinition* def = npc_definition_of(npc);
    if (def && def->fields[NPC_FACING] == 1) spot.dir = activetextbox.oldfacing;
  }
  if (activetextbox.box.backdrop > 0) reloadbackdrop();
  releaseportrait();
  afterchain.clear();
  activetextbox.up = 0;
  activetextbox.fullyshown = 0;
  activetextbox.talkednpc = -1;
  activetextbox.id = -1;
  freshsnapshot();
  // Controls below CTL_EXTRA are zeroed so that input meant for the box does not also act on what
  // runs next.
  std::fill(controls, controls + CTL_EXTRA, 0);
}

bool textbox_up() { return activetextbox.up != 0; }
bool textbox_fully_shown() { return activetextbox.fullyshown != 0; }
bool textbox_has_choice() { return activetextbox.box.choice_enabled != 0; }
int32_t textbox_choice() { return activetextbox.choice; }
// The mask keeps the choice at 0 or 1, the two entries that the choice texts and tags have.
void set_textbox_choice(int32_t choice) { activetextbox.choice = choice & 1; }

// Resets the state without carrying out any of the box's effects; the portrait is left for
// release_textbox_portrait.
void clear_textbox_view() {
  afterchain.clear();
  activetextbox.up = 0;
  activetextbox.fullyshown = 0;
  activetextbox.choice = 0;
  activetextbox.linesrevealed = 0;
  activetextbox.talkednpc = -1;
  activetextbox.oldfacing = -1;
  activetextbox.id = -1;
}

// Only hides the box: its number, the talked-to NPC and the "after" chain stay as they are, unlike
// in clear_textbox_view.
void take_down_textbox() {
  activetextbox.up = 0;
  activetextbox.fullyshown = 0;
}

void set_talked_to_npc(int32_t npc) { activetextbox.talkednpc = npc; }
void blank_textbox_record() { BlankTextBox(activetextbox.box); }
void release_textbox_portrait() { releaseportrait(); }

void ensuresong(int32_t song) {
  // A song that is already current is continued, not started again from the beginning.
  if (song == currentsong) {
    continuesong();
    return;
  }
  currentsong = song;
  play_song_by_number(song);
}

void forgetsong() {
  haltsong();
  // With -1 as the current song, the next ensuresong starts its song even if it is the one just
  // halted.
  currentsong = -1;
}

}  // namespace explore
