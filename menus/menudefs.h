// The game's menu definitions: the lumps menus.bin (one record per menu) and
// menuitem.bin (one record per item, naming the menu it belongs to), the
// in-memory menu and item records, loading a menu with its items, saving one
// back, sorting the items, and the integer views scripts read and change.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

constexpr int32_t MENU_ITEMS = 21;           // items 0..20 of one menu
constexpr int32_t MENU_NAME_MAX = 20;
constexpr int32_t MENU_ITEM_CAPTION_MAX = 38;
constexpr int32_t MENU_SORT_UNSORTED = 32767;  // never chosen by the sort

// Item types and the subtypes of the special (screen) items.
enum MenuItemType : int32_t {
  MENUITEM_CAPTION = 0, MENUITEM_SPECIAL = 1, MENUITEM_MENU = 2, MENUITEM_TEXTBOX = 3, MENUITEM_SCRIPT = 4,
};
enum MenuSpecialSubtype : int32_t {
  SPECIAL_ITEMS = 0, SPECIAL_SPELLS = 1, SPECIAL_STATUS = 2, SPECIAL_EQUIP = 3, SPECIAL_ORDER = 4,
  SPECIAL_TEAM = 5, SPECIAL_ORDER_OR_TEAM = 6, SPECIAL_MAP = 7, SPECIAL_SAVE = 8, SPECIAL_LOAD = 9,
  SPECIAL_QUIT = 10, SPECIAL_VOLUME = 11, SPECIAL_MAP2 = 12, SPECIAL_SAVE2 = 13,
};
constexpr int32_t CAPTION_UNSELECTABLE = 1;  // subtype of a caption item

// The nine option bits of a menu, in the order the file packs them.
enum MenuFlag : int32_t {
  MENUFLAG_TRANSLUCENT = 0, MENUFLAG_NO_SCROLLBAR = 1, MENUFLAG_ALLOW_GAMEPLAY = 2, MENUFLAG_SUSPEND_PLAYER = 3,
  MENUFLAG_NO_BOX = 4, MENUFLAG_NO_CLOSE = 5, MENUFLAG_NO_CONTROLS = 6, MENUFLAG_PREVENT_MAIN_MENU = 7,
  MENUFLAG_ADVANCE_TEXTBOX = 8,
};
constexpr int32_t MENU_FLAGS = 9;

struct MenuItemRecord {
  int32_t handle = 0;
  int32_t exists = 0;    // -1 / 0
  int32_t disabled = 0;  // -1 / 0, computed by the menu stack
  int32_t member = 0;    // menu id + 1; 0 a free record
  std::string caption;
  int32_t sortorder = 0;
  int32_t type = 0;
  int32_t subtype = 0;
  int32_t tag1 = 0;
  int32_t tag2 = 0;
  int32_t settag = 0;
  int32_t togtag = 0;
  std::array<int32_t, 3> extra{};
  int32_t hide_if_disabled = 0;    // -1 / 0
  int32_t close_if_selected = 0;   // -1 / 0
};

struct MenuRecord {
  int32_t record = -1;  // definition id; -1 a blank menu
  int32_t handle = 0;
  std::string name;
  int32_t boxstyle = 0;
  int32_t textcolor = 0;  // 0: the normal item colour
  int32_t maxrows = 0;    // 0: no limit
  int32_t edit_mode = 0;  // -1 only in an editing view
  std::array<MenuItemRecord, MENU_ITEMS> items{};
  std::array<int32_t, MENU_FLAGS> flags{};  // -1 / 0 each
  int32_t rectx = 0, recty = 0, rectw = 0, recth = 0;  // from the layout
  int32_t offsetx = 0, offsety = 0;
  int32_t anchorx = 0, anchory = 0;
  int32_t textalign = 0;
  int32_t minchars = 0, maxchars = 0;
  int32_t border = 0;

  bool flag(int32_t f) const { return f >= 0 && f < MENU_FLAGS && flags[static_cast<size_t>(f)] != 0; }
};

// The two lumps of the game being played; set by start-up for each game.
struct MenuFiles {
  std::string menus;
  std::string items;
};
extern MenuFiles menufiles;
void set_menu_definition_paths(const std::string& menusfile, const std::string& itemsfile);

void clear_menu(MenuRecord& menu);
void clear_menu_item(MenuItemRecord& item);
// Disabled with hide-when-disabled: not shown and not counted.
bool menu_item_hidden(const MenuItemRecord& item);

// An id outside 0..gen(80) gives a blank menu.
void load_menu_record(const std::string& menuspath, MenuRecord& menu, int32_t id, bool skipitems);
// The name of menu definition k from the game's menus lump (empty for a menu
// that does not exist).
std::string menu_title(int32_t k);
// The items whose member word is id + 1, in file order (at most 21), sorted.
void load_menu_items(const std::string& itemspath, std::array<MenuItemRecord, MENU_ITEMS>& items, int32_t id);
// Writes the menu as record id and its items into menuitem.bin (the path in
// menufiles.items); false (logged) when a lump cannot be written.
bool save_menu_record(const std::string& menuspath, MenuRecord& menu, int32_t id);
// The same with the items lump named (before a game's menu paths are set).
bool save_menu_and_items(const std::string& menuspath, const std::string& itemspath, MenuRecord& menu, int32_t id);
// Writes make_default_main_menu's menu as menu 0 (the upgrade of a game without one).
bool save_default_main_menu(const std::string& menuspath, const std::string& itemspath);
bool save_menu_items(const std::string& itemspath, std::array<MenuItemRecord, MENU_ITEMS>& items, int32_t id);
void sort_menu_items(std::array<MenuItemRecord, MENU_ITEMS>& items);

// The integer views scripts use; any other offset is logged (reading gives 0).
int32_t read_menu_int(const MenuRecord& menu, int32_t offset);
void write_menu_int(MenuRecord& menu, int32_t offset, int32_t value);
int32_t read_menu_item_int(const MenuItemRecord& item, int32_t offset);
void write_menu_item_int(MenuItemRecord& item, int32_t offset, int32_t value);

// The first free item slot becomes this item; -1 (logged) when the menu is full.
int32_t append_menu_item(MenuRecord& menu, std::string_view caption, int32_t type, int32_t subtype);
// The main menu of a game that has none.
void make_default_main_menu(MenuRecord& menu);
