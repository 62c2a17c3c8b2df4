// Menu commands: opening menus by id and blank, walking and reordering the
// stack by handle, adding, removing, captioning, finding and swapping items,
// moving the cursor, the integer views, and the checks on stale handles.
#include "command_fixture.h"

#include "fixture.h"
#include "menus/menustack.h"
#include "tests/harness/logcheck.h"

namespace {

// The tests here drive the menu commands by handle against a small game written to disk, with the
// main menu as ID 0 and a three-item shop as ID 1. SetUp writes the files, fills gen from the same
// description and empties the menu stack; the tests then open menus, pass the returned handles to
// further commands, and compare the answers with the global stack. Handles stay with a menu or
// item when it moves, while its slot changes, so most checks ask for both. A command that finds
// nothing answers 0, which no handle uses.
fixture::MenuSpec menu_of(const std::string& name, std::initializer_list<const char*> captions) {
  fixture::MenuSpec menu;
  menu.name = name;
  int sort = 0;
  for (const char* caption : captions) {
    fixture::MenuItemSpec item;
    item.caption = caption;
    // The sort key follows the order of the captions, so item n of the list lands in slot n.
    item.sort = sort++;
    menu.items.push_back(item);
  }
  return menu;
}

class MenuCommandTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    fixture::GameSpec desc = fixture::default_game();
    desc.menus = {fixture::default_main_menu(), menu_of("Shop", {"A", "B", "C"})};
    std::string error;
    // A failed write is fatal here, so the test body does not run against missing menu files.
    ASSERT_TRUE(fixture::write_game_folder(desc, folder_, error)) << error;
    lumpprefix = (folder_ / desc.archinym).string();
    // The numbers in gen must describe the same game as the files just written, so both come from
    // desc.
    const std::array<int, 361> words = fixture::build_gen(desc);
    std::copy(words.begin(), words.end(), std::begin(gen));
    set_menu_definition_paths((folder_ / "menus.bin").string(), (folder_ / "menuitem.bin").string());
    // The stack is global and the tests count on its exact positions, starting from menustacktop
    // at -1.
    close_all_menus();
  }
  void TearDown() override {
    close_all_menus();
    CommandTest::TearDown();
  }
  // (cmd id args...) with the arguments given as numbers.
  int32_t cmd(int32_t id, std::initializer_list<int32_t> args = {}) {
    std::string expression = "(cmd " + std::to_string(id);
    for (const int32_t a : args) expression += " " + std::to_string(a);
    return value_of(expression + ")");
  }
  struct Case {
    const char* name;
    int32_t id;
    std::vector<int32_t> args;
    int32_t value;
  };
  void expect_values(std::span<const Case> cases) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      std::string expression = "(cmd " + std::to_string(c.id);
      for (const int32_t a : c.args) expression += " " + std::to_string(a);
      EXPECT_EQ(value_of(expression + ")"), c.value);
    }
  }
};

TEST_F(MenuCommandTest, OpeningAndWalkingTheStack) {
  size_t mark = debuglog_mark();
  // Only IDs 0 and 1 exist. The refused call returns 0 and leaves the stack empty.
  EXPECT_EQ(cmd(274, {2, 0}), 0);
  EXPECT_TRUE(logged_since(mark, "open menu: invalid menu ID 2"));
  EXPECT_EQ(menustacktop, -1);
  EXPECT_EQ(cmd(281), 0) << "no menu open";
  EXPECT_EQ(cmd(289), 0);

  const int32_t shop = cmd(274, {1, 0});
  const int32_t blank = cmd(279);
  EXPECT_GT(shop, 0);
  EXPECT_NE(blank, shop);
  // The blank menu was opened second, so it sits at index 1 of the stack.
  EXPECT_NE(menustack[1].flags[MENUFLAG_ALLOW_GAMEPLAY], 0);
  EXPECT_EQ(cmd(274, {1, 0}), shop) << "without duplicates the open one comes to the top";
  // With 1 as the second argument a second copy of the shop is opened, with its own handle,
  // instead of raising the first.
  const int32_t second = cmd(274, {1, 1});
  // The stack is now blank, shop, second.
  const Case cases[] = {
      {"top", 281, {}, second},
      {"bottom", 289, {}, blank},
      {"previous of shop", 290, {shop}, blank},
      {"previous of the bottom", 290, {blank}, 0},
      {"next of shop", 291, {shop}, second},
      {"next of the top", 291, {second}, 0},
      {"id of the blank menu", 298, {blank}, -1},
      {"id of shop", 298, {shop}, 1},
      {"topmost with id 1", 301, {1}, second},
      {"none with id 0", 301, {0}, 0},
      {"is open", 302, {shop}, 1},
  };
  expect_values(cases);

  // Raising the blank menu makes the order shop, second, blank. Closing second then removes the
  // middle one without touching the other two handles.
  cmd(282, {blank});
  EXPECT_EQ(cmd(281), blank);
  cmd(280, {second});
  EXPECT_EQ(cmd(302, {second}), 0) << "handles are never reused";
  mark = debuglog_mark();
  EXPECT_EQ(cmd(290, {second}), 0);
  // The log shows -1, not the stale handle that was passed in.
  EXPECT_TRUE(logged_since(mark, "previous menu: invalid menu handle -1"));
  mark = debuglog_mark();
  // A blank menu is open and reports -1 as its ID, but -1 cannot be used to search for it.
  EXPECT_EQ(cmd(301, {-1}), 0);
  EXPECT_TRUE(logged_since(mark, "find menu ID: invalid menu ID -1"));
  EXPECT_EQ(cmd(267), 0);
  EXPECT_EQ(menustack[static_cast<size_t>(menustacktop)].record, 0);
}

TEST_F(MenuCommandTest, WalkingCaptioningAndSelectingItems) {
  const int32_t shop = cmd(274, {1, 0});
  const int32_t a = cmd(292, {shop, 0, 0});
  const int32_t b = cmd(294, {a, 1});
  const int32_t c = cmd(294, {b, 0});
  EXPECT_GT(a, 0);
  EXPECT_NE(a, b);
  EXPECT_NE(b, c);
  // Walking off either end, or asking for a slot with no item, answers 0 rather than wrapping
  // round.
  const Case cases[] = {
      {"next of the last", 294, {c, 0}, 0},
      {"previous of the first", 293, {a, 0}, 0},
      {"previous of b", 293, {b, 1}, a},
      {"index past the items", 292, {shop, 3, 0}, 0},
      {"index 21", 292, {shop, 21, 0}, 0},
      {"parent", 297, {b}, shop},
      {"slot", 303, {c}, 2},
  };
  expect_values(cases);

  // The caption goes from string 1 into the item and back out into string 0, which shows that both
  // directions work.
  scriptstrings[1].text = "Z";
  cmd(286, {b, 1});
  cmd(285, {b, 0});
  EXPECT_EQ(scriptstrings[0].text, "Z");
  EXPECT_EQ(cmd(300, {shop, 1, 0, 0}), b);
  EXPECT_EQ(cmd(300, {shop, 1, 0, b}), 0) << "the search starts after b";
  scriptstrings[2].text = "A";
  EXPECT_EQ(cmd(300, {shop, 2, 1, 0}), a);
  size_t mark = debuglog_mark();
  EXPECT_EQ(cmd(300, {shop, 40, 0, 0}), 0);
  EXPECT_TRUE(logged_since(mark, "find menu item caption: invalid string ID 40"));

  cmd(296, {c});
  // The cursor is kept in menustackstates, at the same index as the menu in menustack. Item c is
  // in slot 2.
  EXPECT_EQ(menustackstates[0].pt, 2);
  EXPECT_EQ(cmd(295, {shop}), c);

  mark = debuglog_mark();
  EXPECT_EQ(cmd(297, {99999}), 0);
  EXPECT_TRUE(logged_since(mark, "parent menu: invalid menu handle -1"));

  // The integer views go through the menu's own readers.
  cmd(278, {c, 22, 3});
  // Offset 22 of the item view is its type, so the write must show up in the field itself as well
  // as through the reader.
  EXPECT_EQ(cmd(277, {c, 22}), 3);
  EXPECT_EQ(menustack[0].items[2].type, 3);
  mark = debuglog_mark();
  EXPECT_EQ(cmd(275, {shop, 99}), 0);
  EXPECT_TRUE(logged_containing_since(mark, "invalid integer offset"));
}

TEST_F(MenuCommandTest, AddingDeletingAndSwappingItems) {
  cmd(274, {0, 0});  // the main menu below: the shop sits in slot 1
  const int32_t shop = cmd(274, {1, 0});
  // Both handles are fetched before the delete, because b has to be followed from slot 1 to slot
  // 0.
  const int32_t a = cmd(292, {shop, 0, 0});
  const int32_t b = cmd(292, {shop, 1, 0});

  // Deleting re-sorts: the items after it move up one.
  cmd(284, {a});
  EXPECT_EQ(cmd(303, {b}), 0);
  EXPECT_EQ(menustackstates[1].rebuild, -1);
  EXPECT_EQ(cmd(297, {a}), 0) << "a deleted item is gone";

  int32_t added = cmd(283, {shop});
  EXPECT_GT(added, 0);
  // After the delete B and C hold slots 0 and 1, so the new item takes slot 2.
  EXPECT_EQ(cmd(303, {added}), 2) << "the first free record";
  // Three items exist at this point. Adding one for each n from 3 up fills the menu, and the last
  // lands in slot 20.
  for (int32_t n = 3; n < MENU_ITEMS; ++n) added = cmd(283, {shop});
  EXPECT_EQ(cmd(303, {added}), 20);
  const size_t mark = debuglog_mark();
  EXPECT_EQ(cmd(283, {shop}), 0);
  EXPECT_TRUE(logged_since(mark, "add menu item: failed. menu 1 is full"));
  // The mark grows by one for each logged message, so this catches a second message from the same
  // failure.
  EXPECT_EQ(debuglog_mark(), mark + 1) << "only the one message";

  // Swapping between two menus: each item keeps its handle in the other menu.
  const int32_t other = cmd(274, {1, 1});
  // The second copy is read from the definition, so it has its own three items and y is in slot 2,
  // whatever was done to the first shop.
  const int32_t y = cmd(292, {other, 2, 0});
  cmd(299, {b, y});
  // Item b was in slot 0 of the shop and y in slot 2 of the other menu. Each handle now reports
  // the parent and slot the other one had.
  EXPECT_EQ(cmd(297, {b}), other);
  EXPECT_EQ(cmd(303, {b}), 2);
  EXPECT_EQ(cmd(297, {y}), shop);
  EXPECT_EQ(cmd(303, {y}), 0);
}

}  // namespace
