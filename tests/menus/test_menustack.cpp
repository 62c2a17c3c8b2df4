/*
 * Drives the stack of open menus the way the main loop does and checks its order, cursor, tags and
 * handles. A test describes menus, loads a game holding them, opens some by id and taps keys
 * through tick_with. Open menus live in menustack with their cursors in menustackstates under the
 * same slot number, and menustacktop is the highest open slot or -1. Handles identify a menu or
 * item while slots shift. The last tests run on the script fixture instead and check what a chosen
 * script item passes to its script.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/audio.h"
#include "engine/input.h"
#include "game/mainloop.h"
#include "menus/menustack.h"
#include "state/inventory.h"
#include "state/party.h"
#include "tests/harness/logcheck.h"
#include "tests/harness/scripted_platform.h"
#include "tests/menus/menufixture.h"
#include "tests/script/script_fixture.h"

namespace {

using fixture::MenuItemSpec;
using fixture::MenuSpec;

class MenuStack : public MenuGameTest {
 protected:
  void SetUp() override {
    sp.install();
    clear_party_arrays();
    tags.fill(0);
    gameoverflag = 0;
    // One living hero, so that closing a menu is not game over.
    heroes[0] = 1;
    stats[0][STAT_CUR][STAT_HP] = 10;
  }
  // Party, tags and the game-over flag are globals that outlive the fixture object, so a test that
  // ends in game over must not hand that on to the next one.
  void TearDown() override {
    MenuGameTest::TearDown();
    gameoverflag = 0;
    clear_party_arrays();
  }

  // A game whose menu n is menus[n].
  void use_menus(std::vector<MenuSpec> menus) {
    fixture::GameSpec desc = fixture::default_game();
    desc.menus = std::move(menus);
    use_game(desc);
  }
  // bits is a mask with bit n for menu flag n, which is why callers pass 1 << MENUFLAG_....
  static MenuSpec menu(std::vector<MenuItemSpec> items, int bits = 0) {
    MenuSpec m;
    m.items = std::move(items);
    m.bits = bits;
    return m;
  }

  // A main-loop tick of the menus with a key tapped, and one without (so that
  // the next tap of the same key is a new press); the text box asked for.
  int32_t tick_with(int code) {
    if (code != 0) sp.tap(code, sp.next_tick());
    int32_t box = 0;
    // The order inside a tick matters: controls are read first, then item states and limits are
    // brought up to date, and only then do the keys act on them. The second tick has no key and
    // asks for no box, so box keeps the number from the first. A code of 0 runs both ticks without
    // a key.
    sp.run_ticks(2, [&] {
      update_controls();
      refresh_menu_states();
      update_requested_menu_limits();
      int32_t asked = 0;
      menu_player_keys(asked, stats);
      if (asked != 0) box = asked;
    });
    return box;
  }

  // Records from bottom to top. The loop stops at menustacktop rather than the array's size,
  // because a blank record stays in the array after the last menu closes.
  std::vector<int32_t> open_records() const {
    std::vector<int32_t> out;
    for (int32_t s = 0; s <= menustacktop; ++s) out.push_back(menustack[s].record);
    return out;
  }
  // Needs an open menu, since the index is -1 otherwise. Call it afresh after each step, because
  // the top slot may have changed.
  OpenMenuState& top_state() { return menustackstates[menustacktop]; }

  ScriptedPlatform sp;
};

// A second argument of 0 reuses an open copy: it moves to the top and keeps its handle. With -1 a
// further copy opens under a new, higher handle, and the lookup by id then finds the upper copy in
// slot 3.
TEST_F(MenuStack, OpeningAnOpenMenuMovesItToTheTop) {
  use_menus({menu({}), menu({}), menu({}), menu({item("x")})});
  const int32_t h1 = open_menu_by_id(1, 0);
  const int32_t h2 = open_menu_by_id(2, 0);
  const int32_t h3 = open_menu_by_id(3, 0);
  EXPECT_TRUE(h1 < h2 && h2 < h3);
  EXPECT_EQ(open_menu_by_id(1, 0), h1);
  EXPECT_EQ(open_records(), (std::vector<int32_t>{2, 3, 1}));
  EXPECT_EQ(find_menu_slot_by_handle(h1), 2);

  const int32_t again = open_menu_by_id(1, -1);
  EXPECT_GT(again, h3);
  EXPECT_EQ(open_records(), (std::vector<int32_t>{2, 3, 1, 1}));
  EXPECT_EQ(find_menu_slot_by_id(1), 3);  // searched from the top

  // Blank menus and ids the game lacks open as blank menus, never shared.
  EXPECT_NE(open_menu_by_id(-1, 0), open_menu_by_id(-1, 0));
  open_menu_by_id(99, 0);
  EXPECT_EQ(menustack[menustacktop].record, -1);
}

TEST_F(MenuStack, ClosingTheBottomOfThreeKeepsTheOrder) {
  use_menus({menu({}), menu({}), menu({}), menu({})});
  open_menu_by_id(1, 0);
  const int32_t h2 = open_menu_by_id(2, 0);
  const int32_t h3 = open_menu_by_id(3, 0);
  // The two menus above move down a slot but keep their handles, so code that holds a menu across
  // a close should keep its handle, not its slot.
  remove_menu(0);
  EXPECT_EQ(open_records(), (std::vector<int32_t>{2, 3}));
  EXPECT_EQ(menustack[0].handle, h2);
  EXPECT_EQ(menustack[1].handle, h3);
  EXPECT_EQ(top_state().active, -1);
  EXPECT_EQ(menustack.size(), 2u);

  // Two menus are open, so 2 is the first slot out of range. The mark limits the log search to
  // lines written from here on.
  const size_t mark = debuglog_mark();
  remove_menu(2);
  bring_menu_forward(-1);
  EXPECT_EQ(open_records(), (std::vector<int32_t>{2, 3}));
  EXPECT_TRUE(logged_since(mark, "remove_menu: invalid slot 2"));
  EXPECT_TRUE(logged_since(mark, "bring_menu_forward: invalid slot -1"));

  // Closing the last menu keeps its blank record in the array; that record is
  // not a menu that can be closed again.
  remove_menu(1);
  remove_menu(0);
  EXPECT_EQ(menustacktop, -1);
  EXPECT_EQ(menustack.size(), 1u);
  remove_menu(0);
  EXPECT_EQ(menustacktop, -1);
  // Handles go on counting after the stack has been emptied, so an old handle is not given to a
  // new menu.
  EXPECT_EQ(open_menu_by_id(2, 0), h3 + 1);
  EXPECT_EQ(menustacktop, 0);
}

TEST_F(MenuStack, ItemDisabledByItsTagIgnoresTheUseKey) {
  MenuItemSpec box = item("Box", 0, 3, 7);
  box.tag1 = 20;  // tag 20 on
  use_menus({menu({box})});
  open_menu_by_id(0, 0);
  // The tag is already checked when the menu opens, before any tick has run.
  EXPECT_EQ(menustack[0].items[0].disabled, -1);
  EXPECT_EQ(tick_with(SC_ENTER), 0);

  // The menu need not be reopened: the next Enter finds the item enabled and reports text box 7.
  set_tag(20, 1);
  EXPECT_EQ(tick_with(SC_ENTER), 7);
  EXPECT_EQ(menustack[0].items[0].disabled, 0);
}

// The no-close flag stops only the cancel key and leaves the cursor free, while the no-controls
// flag stops both.
TEST_F(MenuStack, CancelAndTheFlagsThatStopKeys) {
  struct Case {
    const char* name;
    int bits;
    bool closes;
    bool moves;
  } cases[] = {
      {"plain", 0, true, true},
      {"no close", 1 << MENUFLAG_NO_CLOSE, false, true},
      {"no controls", 1 << MENUFLAG_NO_CONTROLS, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    use_menus({menu({item("a"), item("b", 1)}, c.bits)});
    open_menu_by_id(0, 0);
    tick_with(SC_DOWN);
    EXPECT_EQ(top_state().pt, c.moves ? 1 : 0);
    tick_with(SC_ESCAPE);
    EXPECT_EQ(menustacktop, c.closes ? -1 : 0);
    // Two of the cases leave their menu open, so the stack is cleared before the next game is
    // loaded.
    close_all_menus();
  }
}

TEST_F(MenuStack, CancellingWithNoLivingActiveHeroIsGameOver) {
  use_menus({menu({item("a")})});
  // Slot 0 still holds a hero, but with no HP left. Closing the menu is what raises the flag.
  stats[0][STAT_CUR][STAT_HP] = 0;
  open_menu_by_id(0, 0);
  tick_with(SC_ESCAPE);
  EXPECT_EQ(gameoverflag, 1);
}

// Eight items in three rows give last 7 and size 2. The steps build on each other: up from 0 wraps
// to 7 with top 7 - 2 = 5, down wraps back to 0, and a page key moves the cursor by size, so two
// page downs give 2 and then 4, with top following to 2.
TEST_F(MenuStack, CursorWrapsPagesAndStaysOnAnEmptyMenu) {
  std::vector<MenuItemSpec> items;
  for (int i = 0; i < 8; ++i) items.push_back(item("i" + std::to_string(i), i));
  MenuSpec m = menu(items);
  m.maxrows = 3;
  use_menus({m});
  open_menu_by_id(0, 0);
  struct Step {
    int key;
    int32_t pt, top;
  } steps[] = {
      {SC_UP, 7, 5}, {SC_DOWN, 0, 0}, {SC_PAGEDOWN, 2, 0}, {SC_PAGEDOWN, 4, 2},
      {SC_END, 7, 5}, {SC_PAGEUP, 5, 5}, {SC_HOME, 0, 0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.key);
    tick_with(s.key);
    EXPECT_EQ(top_state().pt, s.pt);
    EXPECT_EQ(top_state().top, s.top);
  }

  // A blank menu has last at -1. Wrapping or jumping to the end must leave the cursor on 0, and
  // Enter must do nothing.
  open_menu_by_id(-1, 0);
  for (int key : {SC_UP, SC_DOWN, SC_END, SC_ENTER}) tick_with(key);
  EXPECT_EQ(top_state().pt, 0);
  EXPECT_EQ(menustacktop, 1);
}

// The range is 0 to 15. Four steps right from 13 would reach 17 and three left from 1 would reach
// -2, so both ends are held.
TEST_F(MenuStack, VolumeStaysWithinItsRange) {
  use_menus({menu({item("", 0, 1, SPECIAL_VOLUME)})});
  open_menu_by_id(0, 0);
  setsongvolume(13);
  for (int i = 0; i < 4; ++i) tick_with(SC_RIGHT);
  EXPECT_EQ(getsongvolume(), 15);
  setsongvolume(1);
  for (int i = 0; i < 3; ++i) tick_with(SC_LEFT);
  EXPECT_EQ(getsongvolume(), 0);
  tick_with(SC_ENTER);  // the volume item does not apply
  EXPECT_EQ(menustacktop, 0);
}

// An item of type 2 opens the menu whose id is its subtype. Only the top menu is active, and
// closing the submenu makes the parent active again.
TEST_F(MenuStack, SubMenuStacksAboveItsParent) {
  use_menus({menu({item("Sub", 0, 2, 1)}), menu({item("inner")})});
  open_menu_by_id(0, 0);
  tick_with(SC_ENTER);
  EXPECT_EQ(open_records(), (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(menustackstates[0].active, 0);
  EXPECT_EQ(menustackstates[1].active, -1);
  tick_with(SC_ESCAPE);
  EXPECT_EQ(open_records(), (std::vector<int32_t>{0}));
  EXPECT_EQ(menustackstates[0].active, -1);
}

// A positive settag turns the tag on and a negative one turns it off, while togtag flips its tag
// at each use. The second Enter therefore clears 31 again, and tag 30 stays on until the second
// item is used.
TEST_F(MenuStack, TagsOfAnItemThatApplies) {
  MenuItemSpec on = item("on", 0);
  on.settag = 30;
  on.togtag = 31;
  MenuItemSpec off = item("off", 1);
  off.settag = -30;
  use_menus({menu({on, off})});
  open_menu_by_id(0, 0);
  tick_with(SC_ENTER);
  EXPECT_EQ(tag_is_on(30), 1);
  EXPECT_EQ(tag_is_on(31), 1);
  tick_with(SC_ENTER);
  EXPECT_EQ(tag_is_on(31), 0);
  tick_with(SC_DOWN);
  tick_with(SC_ENTER);
  EXPECT_EQ(tag_is_on(30), 0);
}

TEST_F(MenuStack, CloseWhenSelected) {
  MenuItemSpec box = item("Box", 0, 3, 4);
  // Bit 1, value 2, closes the menu when the item is used. The text box number must still come
  // back although the menu that held the item is gone.
  box.bits = 2;
  use_menus({menu({item("under")}), menu({box})});
  open_menu_by_id(0, 0);
  open_menu_by_id(1, 0);
  EXPECT_EQ(tick_with(SC_ENTER), 4);
  EXPECT_EQ(open_records(), (std::vector<int32_t>{0}));
  EXPECT_EQ(controls[CTL_USE], 0);
}

// The map screen here closes the menu itself; closing "the menu that holds the
// item" afterwards must not take the menu beneath it as well.
TEST_F(MenuStack, CloseWhenSelectedAfterTheActionClosedTheMenu) {
  MenuItemSpec map = item("Map", 0, 1, SPECIAL_MAP2);
  map.bits = 2;
  use_menus({menu({item("under")}), menu({map})});
  // Static, so that the hook lambda can reach it without a capture. It is reset by hand because a
  // static keeps its value if the test is repeated.
  static int32_t views = 0;
  views = 0;
  menuhooks.minimapview = [] {
    ++views;
    remove_menu(menustacktop);
  };
  open_menu_by_id(0, 0);
  open_menu_by_id(1, 0);
  tick_with(SC_ENTER);
  EXPECT_EQ(views, 1);
  EXPECT_EQ(open_records(), (std::vector<int32_t>{0}));
}

TEST_F(MenuStack, ClosingAdvancesAFullyShownTextBox) {
  use_menus({menu({item("a")}, 1 << MENUFLAG_ADVANCE_TEXTBOX), menu({item("b")})});
  static int32_t advanced = 0;
  static bool shown = true;
  advanced = 0;
  shown = true;
  menuhooks.textbox_fully_shown = [] { return shown; };
  menuhooks.advance_textbox = [] { ++advanced; };
  open_menu_by_id(0, 0);
  open_menu_by_id(1, 0);
  // The flagged menu lies under another one, and the after-effect must still run exactly once for
  // it.
  remove_menu(0);  // brought to the top, then closed
  EXPECT_EQ(advanced, 1);
  EXPECT_EQ(open_records(), (std::vector<int32_t>{1}));

  // With the text box only partly shown, closing the flagged menu leaves the count at 1.
  shown = false;
  open_menu_by_id(0, 0);
  tick_with(SC_ESCAPE);
  EXPECT_EQ(advanced, 1);
  // Clearing the whole stack runs no text box after-effects.
  shown = true;
  open_menu_by_id(0, 0);
  close_all_menus();
  EXPECT_EQ(advanced, 1);
}

// Hiding the first item sorts it behind the visible ones: secret, b, c becomes b, c, secret. The
// cursor stays with "c" and so moves from index 2 to 1, and last drops to 1.
TEST_F(MenuStack, HiddenItemsResortAndTheCursorFollowsItsItem) {
  MenuItemSpec secret = item("secret", 0);
  secret.tag1 = -25;  // shown while tag 25 is off
  secret.bits = 1;    // hidden when disabled
  use_menus({menu({secret, item("b", 1), item("c", 2)})});
  open_menu_by_id(0, 0);
  tick_with(SC_DOWN);
  tick_with(SC_DOWN);
  ASSERT_EQ(menustack[0].items[top_state().pt].caption, "c");
  EXPECT_EQ(top_state().last, 2);

  set_tag(25, 1);
  tick_with(0);
  EXPECT_EQ(menustack[0].items[top_state().pt].caption, "c");
  EXPECT_EQ(top_state().last, 1);
  EXPECT_EQ(top_state().rebuild, 0);
  // The last argument asks for visible items only. The hidden item is still in the record at index
  // 2, but with true it has no handle to give and cannot be found by caption.
  EXPECT_EQ(menu_item_handle_at(0, 2, true), 0);
  EXPECT_NE(menu_item_handle_at(0, 2, false), 0);
  EXPECT_EQ(find_item_by_caption(0, "secret", 0, true), -1);
  EXPECT_EQ(find_item_by_caption(0, "secret", 0, false), 2);
}

TEST_F(MenuStack, MapAndSaveItemsFollowTheMap) {
  use_menus({menu({item("", 0, 1, SPECIAL_MAP), item("", 1, 1, SPECIAL_SAVE), item("", 2, 1, SPECIAL_MAP2),
                   item("", 3, 1, SPECIAL_SAVE2)})});
  // The map's settings rule out only the first kind of map and save item, while the second kind
  // stays usable. They are set before opening because the items are judged at that moment.
  gmap[GMAP_MENU_MAP_ALLOWED] = 0;
  gmap[GMAP_MENU_SAVE_ALLOWED] = 0;
  open_menu_by_id(0, 0);
  const MenuRecord& m = menustack[0];
  EXPECT_EQ(m.items[0].disabled, -1);
  EXPECT_EQ(m.items[1].disabled, -1);
  EXPECT_EQ(m.items[2].disabled, 0);
  EXPECT_EQ(m.items[3].disabled, 0);
  // The items have no caption of their own, so a built-in text for their subtype is shown.
  EXPECT_EQ(menu_item_caption(m.items[0], m), "Map");
  EXPECT_EQ(menu_item_caption(m.items[1], m), "Save");
}

// Answers are -1 for yes and 0 for no, and with no menu open all three are yes. The main menu
// answer does not rest on the prevent flag alone: menu 0 has no flags set and still gives no,
// while menu 2 gives yes.
TEST_F(MenuStack, GameplayAndMainMenuQuestions) {
  use_menus({menu({}), menu({}, 1 << MENUFLAG_ALLOW_GAMEPLAY), menu({}, 1 << MENUFLAG_SUSPEND_PLAYER),
             menu({}, 1 << MENUFLAG_PREVENT_MAIN_MENU)});
  EXPECT_EQ(top_menu_allows_gameplay(), -1);
  EXPECT_EQ(top_menu_lets_player_move(), -1);
  EXPECT_EQ(main_menu_allowed(), -1);
  struct Case {
    int32_t id;
    int32_t gameplay, move, mainmenu;
  } cases[] = {{1, -1, -1, -1}, {2, 0, 0, -1}, {3, 0, -1, 0}, {0, 0, -1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    open_menu_by_id(c.id, 0);
    EXPECT_EQ(top_menu_allows_gameplay(), c.gameplay);
    EXPECT_EQ(top_menu_lets_player_move(), c.move);
    EXPECT_EQ(main_menu_allowed(), c.mainmenu);
    close_all_menus();
  }
}

TEST_F(MenuStack, ItemHandlesAreFoundInAnyOpenMenu) {
  use_menus({menu({item("a"), item("b", 1)}), menu({item("c")})});
  open_menu_by_id(0, 0);
  open_menu_by_id(1, 0);
  const int32_t hb = menu_item_handle_at(0, 1, false);
  const int32_t hc = menu_item_handle_at(1, 0, false);
  EXPECT_NE(hb, hc);
  // Starts at a value the search does not produce, so the checks show that slot is written on
  // success as well as on failure, where it becomes -1.
  int32_t slot = -9;
  EXPECT_EQ(find_item_in_open_menus(hb, slot), 1);
  EXPECT_EQ(slot, 0);
  bring_menu_forward(0);  // handles stay with their items
  EXPECT_EQ(find_item_in_open_menus(hb, slot), 1);
  EXPECT_EQ(slot, 1);
  EXPECT_EQ(find_item_in_open_menus(9999, slot), -1);
  EXPECT_EQ(slot, -1);
  // After the move, the second menu sits in slot 0, so its item is found there. Slot 7 holds no
  // open menu and gives -1.
  EXPECT_EQ(find_item_slot_by_handle(hc, 0), 0);
  EXPECT_EQ(find_item_slot_by_handle(hc, 7), -1);
  // Index 21 and index 5 both name no item of this menu, and 0 stands for no handle.
  EXPECT_EQ(menu_item_handle_at(0, 21, false), 0);
  EXPECT_EQ(menu_item_handle_at(0, 5, false), 0);
}

// Script items: the item's handle as argument 0 on a menu that lets the game
// run, otherwise its three extra words as arguments 0 to 2.
class MenuScripts : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    sp.install();
    // The script copies its three arguments to globals 0 to 2, where the test can read them after
    // the run.
    write("script 5 locals 3 args 3 (do (:= &g0 l0) (:= &g1 l1) (:= &g2 l2)) end");
  }
  void TearDown() override {
    close_all_menus();
    ScriptTest::TearDown();
  }
  ScriptedPlatform sp;
};

TEST_F(MenuScripts, ArgumentsOfAScriptItem) {
  for (bool allowgameplay : {true, false}) {
    SCOPED_TRACE(allowgameplay);
    for (int32_t g = 0; g < 3; ++g) global[g] = 0;
    open_menu_by_id(-1, 0);
    MenuRecord& menu = menustack[menustacktop];
    menu.flags[MENUFLAG_ALLOW_GAMEPLAY] = allowgameplay ? -1 : 0;
    // An item added to an open menu by hand needs a handle and new limits. Without the limits, the
    // state would still describe an empty menu and Enter would have nothing to use.
    const int32_t index = append_menu_item(menu, "Run", MENUITEM_SCRIPT, 5);
    menu.items[index].extra = {7, 8, 9};
    const int32_t handle = assign_item_handle(menu.items[index]);
    update_menu_state_limits(menustackstates[menustacktop], menu);
    sp.tap(SC_ENTER, sp.next_tick());
    int32_t box = 0;
    sp.run_ticks(1, [&] {
      update_controls();
      menu_player_keys(box, stats);
    });
    run();
    if (allowgameplay) {
      EXPECT_EQ(global[0], handle);
      // The extra words 7, 8 and 9 are set in both rounds, so a 0 here shows that they are not
      // passed along with the handle.
      EXPECT_EQ(global[1], 0);
    } else {
      EXPECT_EQ(global[0], 7);
      EXPECT_EQ(global[1], 8);
      EXPECT_EQ(global[2], 9);
    }
    close_all_menus();
    sp.run_ticks(1);
  }
}

}  // namespace
