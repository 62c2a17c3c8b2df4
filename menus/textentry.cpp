// Typing text by scan code, and the hero-naming screen.
#include "menus/textentry.h"

#include <string_view>

#include "engine/boxes.h"
#include "engine/debuglog.h"
#include "engine/fonts.h"
#include "engine/input.h"
#include "engine/util.h"
#include "engine/video.h"
#include "gamedata/gen.h"
#include "gamedata/heroes.h"
#include "gamedata/palettes.h"
#include "menus/menulayout.h"
#include "menus/menustack.h"
#include "state/loopstate.h"
#include "state/party.h"
#include "state/playtime.h"

namespace {

// One run of neighbouring scan codes of the US layout, unshifted and shifted
// characters in step.
struct KeyRow {
  // Later characters take the codes that follow: in the row starting at 16, "e" is scan code 18.
  int32_t firstscancode;
  std::string_view unshifted;
  // Must be at least as long as unshifted, whose length alone controls the loop in us_layout.
  std::string_view shifted;
};
constexpr KeyRow KEY_ROWS[] = {
    {2, "1234567890-=", "!@#$%^&*()_+"},
    {16, "qwertyuiop[]", "QWERTYUIOP{}"},
    {30, "asdfghjkl;'`", "ASDFGHJKL:\"~"},
    {43, "\\", "|"},
    {44, "zxcvbnm,./", "ZXCVBNM<>?"},
};

constexpr int32_t CAPTION_NAME_THE_HERO = 137;
constexpr int32_t CAPTION_NAME_THE_HERO_MAX = 20;

using KeyCharTable = std::array<std::array<int32_t, KEYCHAR_COLUMNS>, KEYCHAR_SCANCODES>;

// Going through unsigned char keeps codes in 0 to 255 even where char is signed.
constexpr int32_t charcode(char ch) { return static_cast<unsigned char>(ch); }

// The table starts zeroed, so codes in the gaps between rows, such as 28, 29 and 42, have no
// character, and columns 2 and 3 stay 0.
constexpr KeyCharTable us_layout() {
  KeyCharTable table{};
  for (const KeyRow& row : KEY_ROWS) {
    for (size_t i = 0; i < row.unshifted.size(); ++i) {
      auto& entry = table[static_cast<size_t>(row.firstscancode) + i];
      entry[KEYCHAR_UNSHIFTED] = charcode(row.unshifted[i]);
      entry[KEYCHAR_SHIFTED] = charcode(row.shifted[i]);
    }
  }
  return table;
}

}  // namespace

// Filled from the start, so that typing works whatever runs first.
KeyCharTable keychars = us_layout();

// Replaces the whole table, so changes made to keychars at run time are lost.
void build_scancode_chars() { keychars = us_layout(); }

int32_t keychar_at(int32_t scancode, int32_t column) {
  if (scancode < 0 || scancode >= KEYCHAR_SCANCODES || column < 0 || column >= KEYCHAR_COLUMNS) return 0;
  return keychars[static_cast<size_t>(scancode)][static_cast<size_t>(column)];
}

// Works on the current key snapshot, so call it once per snapshot or a single press is applied
// twice. A text already longer than maxlength is not cut; it can only be shortened with Backspace.
int32_t edittextkeys(std::string& text, int32_t maxlength) {
  bool changed = false;
  // Backspace comes before the length check, so in a full text it makes room for a character typed
  // in the same tick.
  if (keystate(SC_BACKSPACE) > 1 && !text.empty()) {
    text.pop_back();
    changed = true;
  }
  const int32_t column = (keystate(SC_RSHIFT) > 0 || keystate(SC_LSHIFT) > 0) ? KEYCHAR_SHIFTED : KEYCHAR_UNSHIFTED;
  if (static_cast<int64_t>(text.size()) < maxlength) {
    if (keystate(SC_SPACE) > 1) {
      text.push_back(' ');
      changed = true;
    } else {
      // At most one character a tick: the lowest key newly pressed.
      for (int32_t scancode = KEYCHAR_FIRST; scancode <= KEYCHAR_LAST; ++scancode) {
        const int32_t ch = keychar_at(scancode, column);
        if (ch != 0 && keystate(scancode) > 1) {
          text.push_back(static_cast<char>(ch));
          changed = true;
          break;
        }
      }
    }
  }
  return changed ? -1 : 0;
}

// Edits the stored name through a reference, so each key changes the party at once. Menu puts back
// the name from the start but does not close the screen; only a use key does.
void rename_hero_screen(int32_t slot) {
  if (!party_slot_ok(slot) || heroes[static_cast<size_t>(slot)] <= 0) {
    debuglogline("rename_hero_screen: party slot " + std::to_string(slot) + " holds no hero");
    return;
  }
  std::string& name = names[static_cast<size_t>(slot)];
  HeroDef hero;
  read_hero_def(hero, heroes[static_cast<size_t>(slot)] - 1);
  int32_t limit = hero.max_name_len;
  if (limit < 0) {
    debuglogline("rename_hero_screen: hero " + std::to_string(heroes[static_cast<size_t>(slot)] - 1) +
                 " has the name-length limit " + std::to_string(limit) + "; " +
                 std::to_string(HERO_NAME_DEFAULT_LIMIT) + " used");
  }
  // Zero asks for the default without a message, while a negative limit has been logged above
  // before it is replaced.
  if (limit <= 0) limit = HERO_NAME_DEFAULT_LIMIT;

  const std::string prompt = caption_text(CAPTION_NAME_THE_HERO, "Name the Hero", CAPTION_NAME_THE_HERO_MAX);
  // The strip of blanks drawn behind the name takes the longer of the two lengths, so it also
  // covers a name that already exceeds the limit.
  const std::string field(static_cast<size_t>(larger_of(limit, static_cast<int32_t>(name.size()))), ' ');
  const std::string oldname = name;

  // The calibration key would take the letter J while typing.
  const int32_t calibrationoff = gen[GEN_CALIBRATION_OFF];
  gen[GEN_CALIBRATION_OFF] = 1;

  // Each tick draws its box over the last picture, so both pages start alike.
  pagecopyrows(drawpage, showpage, 0, 0, PAGE_HEIGHT - 1);
  presentpage(showpage);
  // Remembers that the screen was dark on entry, so that it is lit for typing and faded out again
  // at the end.
  const bool fadedin = screen_faded_out();
  if (fadedin) fade_in_master();

  while (true) {
    setwait(tickms);
    snapshotkeys();
    tickclock();
    update_controls();
    centerbox(160, 100, 168, 32, 1, drawpage);
    // Space is a use key too, but here it types a blank.
    if (controls[CTL_USE] > 1 && keystate(SC_SPACE) == 0) break;
    // The old name is restored before this tick's typing, so a character pressed together with
    // menu is added to the restored name.
    if (controls[CTL_MENU] > 1) name = oldname;
    edittextkeys(name, limit);

    printedged(prompt, centertextx(prompt, 160), 90, uicolors[13], drawpage);
    settextcolors(uicolors[7], uicolors[7]);
    printtext(field, centertextx(field, 161), 101, drawpage);
    printedged(name, centertextx(name, 160), 100, uicolors[1], drawpage);

    swapandpresent();
    dowait();
  }

  play_menu_sound(gen[GEN_SOUND_ACCEPT]);
  // The loop has this one way out. Another exit would also have to restore the setting, or it
  // would stay at 1 after the screen closes.
  gen[GEN_CALIBRATION_OFF] = calibrationoff;
  if (fadedin) fade_out_to(0, 0, 0);
}
