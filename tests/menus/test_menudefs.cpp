/*
 * Checks loading, saving, sorting and editing of menu definitions, which are spread over a menu
 * file and an item file. Tests build a small game from a description, load a menu into a
 * MenuRecord, change it in memory and save it again. Saving can change the item file and the
 * global number of the last item record, so several tests watch file length, bytes and gen
 * together. The captions helper reduces a menu to its existing items in their current order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gamedata/gen.h"
#include "menus/menudefs.h"
#include "tests/harness/logcheck.h"
#include "tests/menus/menufixture.h"

namespace {

using fixture::MenuSpec;

// Items whose exists is 0 are passed over, so the result can be shorter than the menu's item
// array.
std::vector<std::string> captions(const MenuRecord& menu) {
  std::vector<std::string> out;
  for (const MenuItemRecord& it : menu.items)
    if (it.exists) out.push_back(it.caption);
  return out;
}

// The three menus hold 3 + 2 + 2 items, so the item file has records 0 to 6. The tests on reuse
// and on the record count rely on these numbers.
class MenuDefs : public MenuGameTest {
 protected:
  // Menu 0 with three items, menu 1 with two, menu 2 with every field set.
  static fixture::GameSpec three_menus() {
    fixture::GameSpec desc = fixture::default_game();
    desc.menus.clear();
    MenuSpec m0;
    m0.name = "Main";
    m0.items = {item("A", 0), item("B", 1), item("C", 2)};
    MenuSpec m1;
    m1.name = "Second";
    m1.items = {item("D", 0), item("E", 1)};
    MenuSpec m2;
    m2.name = "Twenty characters!!!";
    m2.boxstyle = 3;
    m2.textcolor = 17;
    m2.maxrows = 4;
    // The nine lowest bits, so nine flags are on.
    m2.bits = 0x1FF;
    m2.offset_x = -30;
    m2.offset_y = 12;
    m2.anchor_x = 1;
    m2.anchor_y = -1;
    m2.align = 1;
    m2.min_chars = 9;
    m2.max_chars = 12;
    m2.border = -2;
    // Tags of both signs, a long caption and a large extra value go through the file, so that a
    // field lost or cut on the way shows up in the byte comparison.
    fixture::MenuItemSpec full = item(std::string(38, 'x'), 0, 4, 321);
    full.tag1 = 7;
    full.tag2 = -9;
    full.settag = 11;
    full.togtag = -12;
    full.bits = 3;
    full.extra = {-1, 2, 32767};
    m2.items = {full, item("", 1, 1, 11)};
    desc.menus = {m0, m1, m2};
    return desc;
  }
};

TEST_F(MenuDefs, LoadThenSaveGivesIdenticalBytes) {
  use_game(three_menus());
  const std::string menusbefore = file_bytes(menufiles.menus);
  const std::string itemsbefore = file_bytes(menufiles.items);
  // The files are compared after each save, so a change is reported under the id that caused it.
  for (int32_t id = 0; id < 3; ++id) {
    SCOPED_TRACE(id);
    MenuRecord menu;
    load_menu_record(menufiles.menus, menu, id, false);
    ASSERT_TRUE(save_menu_record(menufiles.menus, menu, id));
    EXPECT_EQ(file_bytes(menufiles.menus), menusbefore);
    EXPECT_EQ(file_bytes(menufiles.items), itemsbefore);
  }
  MenuRecord menu;
  load_menu_record(menufiles.menus, menu, 2, false);
  EXPECT_EQ(menu.name, "Twenty characters!!!");
  EXPECT_EQ(read_menu_int(menu, 15), 0x1FF);
  EXPECT_EQ(menu.border, -2);
  EXPECT_EQ(menu.items[0].extra[2], 32767);
  // The bits value 3 sets bits 0 and 1; close_if_selected is bit 1, and a set flag reads as -1.
  EXPECT_EQ(menu.items[0].close_if_selected, -1);
}

TEST_F(MenuDefs, FreedRecordsAreReusedBeforeAppending) {
  use_game(three_menus());
  const size_t length = file_bytes(menufiles.items).size();
  MenuRecord main;
  load_menu_record(menufiles.menus, main, 0, false);
  // Clearing exists only marks the items in memory; the save below is what frees their two records
  // in the file.
  main.items[1].exists = 0;
  main.items[2].exists = 0;
  ASSERT_TRUE(save_menu_record(menufiles.menus, main, 0));

  MenuRecord second;
  load_menu_record(menufiles.menus, second, 1, false);
  // The result is the position within the menu: D and E hold 0 and 1, so F gets 2.
  EXPECT_EQ(append_menu_item(second, "F", 0, 0), 2);
  EXPECT_EQ(append_menu_item(second, "G", 0, 0), 3);
  ASSERT_TRUE(save_menu_record(menufiles.menus, second, 1));
  // F and G went into the two freed records, so the file did not grow and the last record is still
  // 6.
  EXPECT_EQ(file_bytes(menufiles.items).size(), length);
  EXPECT_EQ(gen[GEN_LAST_MENU_ITEM], 6);

  load_menu_record(menufiles.menus, second, 1, false);
  EXPECT_EQ(captions(second), (std::vector<std::string>{"D", "E", "F", "G"}));
  // Main must not pick up F and G, although they now occupy records that used to be its own.
  load_menu_record(menufiles.menus, main, 0, false);
  EXPECT_EQ(captions(main), (std::vector<std::string>{"A"}));

  // With no free record left, a new item is appended.
  EXPECT_EQ(append_menu_item(main, "H", 0, 0), 1);
  ASSERT_TRUE(save_menu_record(menufiles.menus, main, 0));
  // One more record of 64 bytes, numbered 7.
  EXPECT_EQ(file_bytes(menufiles.items).size(), length + 64);
  EXPECT_EQ(gen[GEN_LAST_MENU_ITEM], 7);
}

TEST_F(MenuDefs, SortKeepsFileOrderForTiesAndPutsUnsortedLast) {
  fixture::GameSpec desc = fixture::default_game();
  MenuSpec menu;
  // A selection sort that swaps would move "a" behind "c".
  menu.items = {item("a", 1), item("c", 1), item("last", 32767), item("b", 0)};
  desc.menus = {menu};
  use_game(desc);
  MenuRecord loaded;
  load_menu_record(menufiles.menus, loaded, 0, false);
  EXPECT_EQ(captions(loaded), (std::vector<std::string>{"b", "a", "c", "last"}));

  // Hidden items go after every shown one.
  loaded.items[0].disabled = -1;
  loaded.items[0].hide_if_disabled = -1;
  sort_menu_items(loaded.items);
  // The hidden b drops behind a and c despite its order of 0, but stays ahead of the item with
  // order 32767.
  EXPECT_EQ(captions(loaded), (std::vector<std::string>{"a", "c", "b", "last"}));
}

TEST_F(MenuDefs, TwentySecondItemIsIgnored) {
  fixture::GameSpec desc = fixture::default_game();
  MenuSpec menu;
  // Orders fall from 30 to 9, so i21 would sort to the front if it were let in. That i20 (order
  // 10) comes first shows the surplus item is dropped by its place in the file, before sorting.
  for (int i = 0; i < 22; ++i) menu.items.push_back(item("i" + std::to_string(i), 30 - i));
  desc.menus = {menu};
  use_game(desc);
  MenuRecord loaded;
  load_menu_record(menufiles.menus, loaded, 0, false);
  const std::vector<std::string> shown = captions(loaded);
  ASSERT_EQ(shown.size(), 21u);
  EXPECT_EQ(shown.front(), "i20");
  EXPECT_EQ(shown.back(), "i0");
}

TEST_F(MenuDefs, ItemCountFromTheFileCorrectsGen81) {
  use_game(three_menus());
  // Too high on purpose: the file holds 7 records, so loading has to bring this back to 6.
  gen[GEN_LAST_MENU_ITEM] = 50;
  const size_t mark = debuglog_mark();
  MenuRecord menu;
  load_menu_record(menufiles.menus, menu, 1, false);
  EXPECT_TRUE(logged_since(mark, "menuitem.bin record count sanity check failed 50->6"));
  EXPECT_EQ(gen[GEN_LAST_MENU_ITEM], 6);
  EXPECT_EQ(captions(menu), (std::vector<std::string>{"D", "E"}));
}

TEST_F(MenuDefs, MissingRecordSizeFallsBackToTheCurrentSize) {
  fixture::GameSpec desc = three_menus();
  // A size of 0 stands for a game that does not state its record sizes.
  desc.binsize[RS_MENUS] = 0;
  desc.binsize[RS_MENUITEMS] = 0;
  use_game(desc);
  MenuRecord menu;
  load_menu_record(menufiles.menus, menu, 1, false);
  EXPECT_EQ(menu.name, "Second");
  EXPECT_EQ(captions(menu), (std::vector<std::string>{"D", "E"}));
}

TEST_F(MenuDefs, OutOfRangeIdsGiveBlankMenus) {
  use_game(three_menus());
  // The ids are one below the first menu, one past the last and a far larger one.
  for (int32_t id : {-1, 3, 32767}) {
    SCOPED_TRACE(id);
    MenuRecord menu;
    // An old value, to show that loading blanks the record even when there is nothing to read.
    menu.name = "stale";
    load_menu_record(menufiles.menus, menu, id, false);
    EXPECT_EQ(menu.record, -1);
    EXPECT_TRUE(menu.name.empty());
    EXPECT_TRUE(captions(menu).empty());
  }
}

TEST_F(MenuDefs, MenuTitleIsTheDefinitionsName) {
  use_game(three_menus());
  EXPECT_EQ(menu_title(0), "Main");
  EXPECT_EQ(menu_title(2), "Twenty characters!!!");
  EXPECT_EQ(menu_title(3), "");
  EXPECT_EQ(menu_title(-1), "");
}

TEST_F(MenuDefs, IntegerViews) {
  MenuRecord menu;
  // 260 is 256 + 4, so bits 8 and 2 are set.
  write_menu_int(menu, 15, 260);
  for (int32_t f = 0; f < MENU_FLAGS; ++f) EXPECT_EQ(menu.flags[f], (f == 2 || f == 8) ? -1 : 0) << f;
  write_menu_int(menu, 23, 5);
  EXPECT_EQ(menu.border, 5);

  MenuItemRecord it;
  write_menu_item_int(it, 28, 2);
  EXPECT_EQ(it.hide_if_disabled, 0);
  EXPECT_EQ(it.close_if_selected, -1);
  write_menu_item_int(it, 31, -4);
  EXPECT_EQ(read_menu_item_int(it, 31), -4);

  // Offsets that belong to no integer field: reads give 0 and both directions log the offset. 24
  // and 32 lie just past the last valid ones used above, 23 for a menu and 31 for an item.
  const size_t mark = debuglog_mark();
  EXPECT_EQ(read_menu_int(menu, 11), 0);
  write_menu_int(menu, 24, 1);
  EXPECT_EQ(read_menu_item_int(it, 21), 0);
  write_menu_item_int(it, 32, 1);
  EXPECT_TRUE(logged_since(mark, "read_menu_int: 11 is an invalid integer offset"));
  EXPECT_TRUE(logged_since(mark, "write_menu_int: 24 is an invalid integer offset"));
  EXPECT_TRUE(logged_since(mark, "read_menu_item_int: 21 is an invalid integer offset"));
  EXPECT_TRUE(logged_since(mark, "write_menu_item_int: 32 is an invalid integer offset"));
}

TEST_F(MenuDefs, AppendToAFullMenuIsRefused) {
  MenuRecord menu;
  menu.name = "Full";
  // Each append returns the next index, up to MENU_ITEMS - 1; the one after that gets -1 and a log
  // line.
  for (int32_t i = 0; i < MENU_ITEMS; ++i) ASSERT_EQ(append_menu_item(menu, "x", 0, 0), i);
  const size_t mark = debuglog_mark();
  EXPECT_EQ(append_menu_item(menu, "extra", 0, 0), -1);
  EXPECT_TRUE(logged_since(mark, "No room to append \"extra\" to menu Full"));
}

// The default main menu written by the player is the one the fixture builder
// lays out byte by byte.
TEST_F(MenuDefs, DefaultMainMenuMatchesTheBuildersLayout) {
  fixture::GameSpec desc = fixture::default_game();
  desc.menus = {fixture::default_main_menu()};
  use_game(desc);
  // The builder's bytes have to be read before the files are removed, as they are what the new
  // files are compared with.
  const std::string menusbefore = file_bytes(menufiles.menus);
  const std::string itemsbefore = file_bytes(menufiles.items);
  std::filesystem::remove(menufiles.menus);
  std::filesystem::remove(menufiles.items);
  // With both files gone no item record exists, so the last record number is -1 and numbering
  // starts again at 0.
  gen[GEN_LAST_MENU_ITEM] = -1;
  ASSERT_TRUE(save_default_main_menu(menufiles.menus, menufiles.items));
  EXPECT_EQ(file_bytes(menufiles.menus), menusbefore);
  EXPECT_EQ(file_bytes(menufiles.items), itemsbefore);
}

}  // namespace
