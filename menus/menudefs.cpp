/*
 * Converts menu definitions between two binary lumps of fixed-size records and the in-memory
 * MenuRecord. Loading reads one menu record, scans the items lump for records whose member word
 * names that menu, and sorts what it finds. Saving writes the menu record first, then frees the
 * menu's old item records, refills free records and appends the rest. Both directions go through
 * RecordView, which absorbs differences between stored and current record sizes. The item count
 * comes from the file's length and is written back to gen[GEN_LAST_MENU_ITEM], so even loading
 * items can change gen.
 */
#include "menus/menudefs.h"

#include <algorithm>
#include <cmath>

#include "engine/debuglog.h"
#include "engine/files.h"
#include "engine/util.h"
#include "gamedata/gen.h"
#include "gamedata/lumps.h"

// Both paths are empty until set_menu_definition_paths is called, and read_whole_file yields no
// bytes for an empty path.
MenuFiles menufiles;

void set_menu_definition_paths(const std::string& menusfile, const std::string& itemsfile) {
  menufiles.menus = menusfile;
  menufiles.items = itemsfile;
}

namespace {

// Byte positions in a menus.bin record.
constexpr int32_t MENU_NAME_LEN_AT = 0;
constexpr int32_t MENU_NAME_AT = 2;
// The name's 20 bytes fill 2..21, so the words begin at 22; twelve of them end at byte 46.
constexpr int32_t MENU_WORDS_AT = 22;  // box style, then eleven more words
// Byte positions in a menuitem.bin record.
constexpr int32_t ITEM_MEMBER_AT = 0;
constexpr int32_t ITEM_CAPTION_LEN_AT = 2;
constexpr int32_t ITEM_CAPTION_AT = 4;
// The caption's 38 bytes fill 4..41, so the words begin at 42; eleven of them end at byte 64.
constexpr int32_t ITEM_WORDS_AT = 42;  // sort order, then ten more words

// The stored record size of a menu lump. A game whose binsize.bin lacks the
// word reads as size 0; records are then taken at the current size rather than
// every id landing on byte 0 (and a count divided by zero).
int32_t menu_record_bytes(RecordSizeId id) {
  const int32_t stored = record_bytes_stored(id);
  return stored > 0 ? stored : record_bytes_now(id);
}

// A record of a lump held in memory: words past its size (an older, shorter
// record) read as 0 and are not written.
struct RecordView {
  // The whole lump is held by reference and positions are kept as offsets, so a view stays usable
  // when the string grows and moves its storage.
  std::string& bytes;
  int64_t start;
  int32_t size;

  // Both bytes of the word must lie inside the record: with size 44, offset 42 is still read and
  // offset 44 gives 0.
  int32_t word(int32_t at) const { return at + 2 <= size ? lump_word(bytes, start + at) : 0; }
  int32_t byte(int32_t at) const {
    const int64_t pos = start + at;
    // Two limits apply, the record size and the bytes really present, because the last record of a
    // file may be cut short.
    if (at >= size || pos >= static_cast<int64_t>(bytes.size())) return 0;
    return static_cast<unsigned char>(bytes[static_cast<size_t>(pos)]);
  }
  void put_word(int32_t at, int32_t value) {
    if (at + 2 <= size) put_lump_word(bytes, start + at, value);
  }
  void put_byte(int32_t at, int32_t value) {
    if (at >= size) return;
    grow_to(start + at + 1);
    bytes[static_cast<size_t>(start + at)] = static_cast<char>(value & 0xFF);
  }
  // Zeroes the record and also makes it exist in the buffer, which is how a record past the end
  // gets appended.
  void clear() {
    grow_to(start + size);
    std::fill_n(bytes.begin() + start, size, '\0');
  }
  void grow_to(int64_t length) {
    if (static_cast<int64_t>(bytes.size()) < length) bytes.resize(static_cast<size_t>(length), '\0');
  }
  // A counted text: length word at lenat (kept to 0..max and to the record), bytes from textat.
  std::string text(int32_t lenat, int32_t textat, int32_t max) const {
    // A damaged length word cannot run outside the field: 50 with a maximum of 38 reads 38
    // characters, and a negative length reads none.
    const int32_t length = std::clamp(word(lenat), 0, max);
    std::string out;
    for (int32_t i = 0; i < length; ++i) out += static_cast<char>(byte(textat + i));
    return out;
  }
  void put_text(int32_t lenat, int32_t textat, int32_t max, std::string_view value) {
    const int32_t length = static_cast<int32_t>(std::min<size_t>(value.size(), static_cast<size_t>(max)));
    put_word(lenat, length);
    // The whole field is written, not just the text, so a shorter text leaves nothing of a longer
    // one behind: "Save" as a caption fills bytes 4..7 and zeroes 8..41.
    for (int32_t i = 0; i < max; ++i) put_byte(textat + i, i < length ? static_cast<unsigned char>(value[i]) : 0);
  }
};

// On failure the caller may simply go on with no bytes, which counts as a lump without records.
bool read_whole_file(const std::string& path, std::string& bytes) {
  bytes.clear();
  if (path.empty()) return false;
  const int64_t length = lump_length(path);
  if (length < 0) return false;
  return read_lump_range(path, 0, length, bytes);
}

// The number of records menuitem.bin holds, trusted over gen(81): the file's
// length divided by the record size, rounded to the nearest whole record.
int32_t checked_item_record_count(int64_t filebytes, int32_t recordbytes) {
  // With 100-byte records, 249 bytes count as 2 records and 250 as 3; the divisor is kept at 1 or
  // more.
  const int64_t n = static_cast<int64_t>(std::llround(static_cast<double>(filebytes) / std::max(recordbytes, 1)));
  const int32_t count = static_cast<int32_t>(std::min<int64_t>(n, INT32_MAX));
  if (count != static_cast<int64_t>(gen[GEN_LAST_MENU_ITEM]) + 1) {
    debuglogline("menuitem.bin record count sanity check failed " + std::to_string(gen[GEN_LAST_MENU_ITEM]) +
                 "->" + std::to_string(count - 1));
    // gen holds the last index, not the count, so an empty or missing lump leaves -1 here.
    gen[GEN_LAST_MENU_ITEM] = count - 1;
  }
  return count;
}

// Turns a condition or a masked bit into the -1 / 0 form the records use; the bool parameter makes
// bits & 2 give -1 as well.
int32_t flag_word(bool on) { return on ? -1 : 0; }

void read_item(const RecordView& rec, MenuItemRecord& item) {
  item.member = rec.word(ITEM_MEMBER_AT);
  item.exists = -1;
  item.caption = rec.text(ITEM_CAPTION_LEN_AT, ITEM_CAPTION_AT, MENU_ITEM_CAPTION_MAX);
  item.sortorder = rec.word(ITEM_WORDS_AT);
  item.type = rec.word(ITEM_WORDS_AT + 2);
  item.subtype = rec.word(ITEM_WORDS_AT + 4);
  item.tag1 = rec.word(ITEM_WORDS_AT + 6);
  item.tag2 = rec.word(ITEM_WORDS_AT + 8);
  item.settag = rec.word(ITEM_WORDS_AT + 10);
  item.togtag = rec.word(ITEM_WORDS_AT + 12);
  // The two item options share one word, bit 0 for hiding and bit 1 for closing; the three extra
  // words follow it at bytes 58, 60 and 62.
  const int32_t bits = rec.word(ITEM_WORDS_AT + 14);
  item.hide_if_disabled = flag_word(bits & 1);
  item.close_if_selected = flag_word(bits & 2);
  for (int32_t i = 0; i < 3; ++i) item.extra[static_cast<size_t>(i)] = rec.word(ITEM_WORDS_AT + 16 + 2 * i);
}

void write_item(RecordView& rec, const MenuItemRecord& item) {
  // Clearing first leaves member 0, the mark of a free record, if the item does not exist, and
  // wipes bytes beyond the known fields.
  rec.clear();
  if (item.exists == 0) return;  // a free record
  rec.put_word(ITEM_MEMBER_AT, item.member);
  rec.put_text(ITEM_CAPTION_LEN_AT, ITEM_CAPTION_AT, MENU_ITEM_CAPTION_MAX, item.caption);
  // File order, matching read_item. The eighth word is packed by read_menu_item_int at offset 28,
  // so the script view and the file share one bit layout.
  const int32_t words[11] = {item.sortorder, item.type,   item.subtype,  item.tag1,
                             item.tag2,      item.settag, item.togtag,   read_menu_item_int(item, 28),
                             item.extra[0],  item.extra[1], item.extra[2]};
  for (int32_t w = 0; w < 11; ++w) rec.put_word(ITEM_WORDS_AT + 2 * w, words[w]);
}

// Flag f becomes bit f: MENUFLAG_TRANSLUCENT (0) and MENUFLAG_NO_BOX (4) together give 1 + 16 =
// 17.
int32_t pack_flags(const MenuRecord& menu) {
  int32_t bits = 0;
  for (int32_t f = 0; f < MENU_FLAGS; ++f)
    if (menu.flags[static_cast<size_t>(f)]) bits |= 1 << f;
  return bits;
}

// Bits above the ninth are dropped here, so they do not survive a load followed by a save.
void unpack_flags(MenuRecord& menu, int32_t bits) {
  for (int32_t f = 0; f < MENU_FLAGS; ++f) menu.flags[static_cast<size_t>(f)] = flag_word((bits >> f) & 1);
}

// The twelve words of a menus.bin record after the name, in file order; the
// same order as the script view's offsets 12..23. The option bits are packed
// into `bits`.
template <class Menu>
auto menu_words(Menu& menu, int32_t& bits) -> std::array<decltype(&menu.boxstyle), 12> {
  // Returns pointers into the menu and to the caller's bits, so both must outlive the array. A
  // const menu yields pointers to const. After writing through the fourth pointer the caller has
  // to run unpack_flags, since the flags array itself is not reached.
  return {&menu.boxstyle, &menu.textcolor, &menu.maxrows, &bits,          &menu.offsetx,  &menu.offsety,
          &menu.anchorx,  &menu.anchory,   &menu.textalign, &menu.minchars, &menu.maxchars, &menu.border};
}

}  // namespace

void clear_menu_item(MenuItemRecord& item) {
  // The handle and the disabled state belong to the running menu rather than the definition, so
  // they are carried across the reset.
  const int32_t handle = item.handle;
  const int32_t disabled = item.disabled;
  item = MenuItemRecord{};
  item.handle = handle;
  item.disabled = disabled;
}

// Resets the definition but leaves edit_mode and the layout rectangle alone; the items keep what
// clear_menu_item preserves.
void clear_menu(MenuRecord& menu) {
  menu.record = -1;
  menu.handle = 0;
  menu.name.clear();
  menu.boxstyle = menu.textcolor = menu.maxrows = 0;
  menu.offsetx = menu.offsety = menu.anchorx = menu.anchory = 0;
  menu.textalign = menu.minchars = menu.maxchars = menu.border = 0;
  for (MenuItemRecord& item : menu.items) clear_menu_item(item);
  menu.flags.fill(0);
}

bool menu_item_hidden(const MenuItemRecord& item) { return item.disabled != 0 && item.hide_if_disabled != 0; }

// Fills the menu in three steps: clear it, copy the words, unpack the flags; the items follow from
// menufiles.items whatever folder menuspath names. With skipitems the item slots stay cleared.
void load_menu_record(const std::string& menuspath, MenuRecord& menu, int32_t id, bool skipitems) {
  if (id < 0 || id > gen[GEN_LAST_MENU]) {
    clear_menu(menu);
    return;
  }
  const int32_t size = menu_record_bytes(RS_MENUS);
  std::string bytes;
  const int64_t start = static_cast<int64_t>(id) * size;
  // A record that cannot be read is logged but not treated as an invalid id: the menu still takes
  // the id, and its items are still loaded.
  if (!read_lump_range(menuspath, start, size, bytes) || bytes.empty())
    debuglogline("load_menu_record: menu " + std::to_string(id) + " is not in " + menuspath + "; blank fields");
  RecordView rec{bytes, 0, size};
  clear_menu(menu);
  menu.record = id;
  menu.name = rec.text(MENU_NAME_LEN_AT, MENU_NAME_AT, MENU_NAME_MAX);
  int32_t bits = 0;
  const auto words = menu_words(menu, bits);
  // The packed option word lands in the local bits, which is why unpack_flags must follow this
  // loop.
  for (int32_t w = 0; w < 12; ++w) *words[static_cast<size_t>(w)] = rec.word(MENU_WORDS_AT + 2 * w);
  unpack_flags(menu, bits);
  if (!skipitems) load_menu_items(menufiles.items, menu.items, id);
}

std::string menu_title(int32_t k) {
  MenuRecord menu;
  // Skipping the items avoids reading the whole items lump, and correcting gen, just for a name.
  load_menu_record(menufiles.menus, menu, k, true);
  return menu.name;
}

void load_menu_items(const std::string& itemspath, std::array<MenuItemRecord, MENU_ITEMS>& items, int32_t id) {
  for (MenuItemRecord& item : items) {
    clear_menu_item(item);
    // clear_menu_item keeps the old disabled state, which would otherwise make the sort below
    // treat a newly loaded item as hidden.
    item.disabled = 0;
  }
  std::string bytes;
  read_whole_file(itemspath, bytes);
  const int32_t size = menu_record_bytes(RS_MENUITEMS);
  const int32_t count = checked_item_record_count(static_cast<int64_t>(bytes.size()), size);
  size_t filled = 0;
  for (int32_t r = 0; r < count && filled < items.size(); ++r) {
    RecordView rec{bytes, static_cast<int64_t>(r) * size, size};
    // The sum is taken in 64 bits so that the largest id cannot overflow. Since member is id + 1,
    // a free record's 0 does not match menu 0.
    if (rec.word(ITEM_MEMBER_AT) != static_cast<int64_t>(id) + 1) continue;
    read_item(rec, items[filled]);
    ++filled;
  }
  sort_menu_items(items);
}

bool save_menu_record(const std::string& menuspath, MenuRecord& menu, int32_t id) {
  return save_menu_and_items(menuspath, menufiles.items, menu, id);
}

bool save_default_main_menu(const std::string& menuspath, const std::string& itemspath) {
  MenuRecord menu;
  make_default_main_menu(menu);
  return save_menu_and_items(menuspath, itemspath, menu, 0);
}

// Updates one menu record inside a copy of the whole lump and replaces the file in one go. The
// items are saved only after the menus lump was written. The menu is not const because
// save_menu_items renumbers its items.
bool save_menu_and_items(const std::string& menuspath, const std::string& itemspath, MenuRecord& menu, int32_t id) {
  if (id < 0) {
    debuglogline("save_menu_record: invalid menu id " + std::to_string(id));
    return false;
  }
  std::string bytes;
  read_whole_file(menuspath, bytes);
  const int32_t size = menu_record_bytes(RS_MENUS);
  RecordView rec{bytes, static_cast<int64_t>(id) * size, size};
  // An id past the end extends the lump with zeros: saving menu 5 into a lump of 3 records also
  // creates blank records 3 and 4. The record is not cleared, so bytes after the known fields of a
  // larger stored record are kept.
  rec.grow_to(rec.start + size);
  rec.put_text(MENU_NAME_LEN_AT, MENU_NAME_AT, MENU_NAME_MAX, menu.name);
  int32_t bits = pack_flags(menu);
  const auto words = menu_words(menu, bits);
  for (int32_t w = 0; w < 12; ++w) rec.put_word(MENU_WORDS_AT + 2 * w, *words[static_cast<size_t>(w)]);
  if (!write_file_atomically(menuspath, bytes)) {
    debuglogline("save_menu_record: could not write " + menuspath);
    return false;
  }
  return save_menu_items(itemspath, menu.items, id);
}

bool save_menu_items(const std::string& itemspath, std::array<MenuItemRecord, MENU_ITEMS>& items, int32_t id) {
  // The member is capped at 32767, the largest value of a signed 16-bit word.
  const int32_t member = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(id) + 1, 32767));
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].exists == 0) continue;
    items[i].member = member;
    // The slot position becomes the stored order, replacing any earlier sortorder, so items must
    // already stand in the wanted order when this is called.
    items[i].sortorder = static_cast<int32_t>(i);
  }
  std::string bytes;
  read_whole_file(itemspath, bytes);
  const int32_t size = menu_record_bytes(RS_MENUITEMS);
  const int32_t count = checked_item_record_count(static_cast<int64_t>(bytes.size()), size);
  // The offset is computed in 64 bits, and the views made here share the one buffer that is
  // written at the end.
  auto record = [&](int32_t r) { return RecordView{bytes, static_cast<int64_t>(r) * size, size}; };

  // The menu's old records are freed first, so that they can be taken again.
  for (int32_t r = 0; r < count; ++r) {
    RecordView rec = record(r);
    if (rec.word(ITEM_MEMBER_AT) == member) rec.clear();
  }
  // Free records, from the first, take the item slots in order.
  size_t slot = 0;
  // Both indexes only move forward, so file order follows slot order. An empty slot uses up a free
  // record too, and leaves it free. With 5 records of which 1 and 3 are free, slots 0 and 1 go
  // there.
  for (int32_t r = 0; r < count && slot < items.size(); ++r) {
    RecordView rec = record(r);
    if (rec.word(ITEM_MEMBER_AT) != 0) continue;
    write_item(rec, items[slot]);
    ++slot;
  }
  // What is left is appended.
  int32_t last = count - 1;
  for (; slot < items.size(); ++slot) {
    // Empty slots are not appended, so the lump grows just by items that exist. In the example
    // above, the next existing item becomes record 5.
    if (items[slot].exists == 0) continue;
    ++last;
    RecordView rec = record(last);
    write_item(rec, items[slot]);
  }
  // Keeps gen in step with the new length: 5 records plus 2 appended give last index 6, which the
  // next count check expects.
  gen[GEN_LAST_MENU_ITEM] = last;
  if (!write_file_atomically(itemspath, bytes)) {
    debuglogline("save_menu_items: could not write " + itemspath);
    return false;
  }
  return true;
}

// Puts existing, visible items first in ascending sortorder; the others end up behind them in
// their old relative order. Drawing relies on this, as it stops at the first slot that is empty or
// hidden.
void sort_menu_items(std::array<MenuItemRecord, MENU_ITEMS>& items) {
  auto qualifies = [](const MenuItemRecord& item) {
    return item.exists != 0 && !menu_item_hidden(item) && item.sortorder < MENU_SORT_UNSORTED;
  };
  // A selection sort that moves the chosen item down into place instead of
  // swapping it there, so that items of equal sort order keep their order.
  for (size_t pos = 0; pos < items.size(); ++pos) {
    size_t best = items.size();
    for (size_t j = pos; j < items.size(); ++j) {
      if (!qualifies(items[j])) continue;
      // The strict comparison keeps the earliest of equal items.
      if (best == items.size() || items[j].sortorder < items[best].sortorder) best = j;
    }
    if (best == items.size()) break;
    // For orders 5, 2, 5, 1 the first pass moves the 1 to the front, giving 1, 5, 2, 5, and the
    // second gives 1, 2, 5, 5 with the two fives still in their first order.
    std::rotate(items.begin() + static_cast<std::ptrdiff_t>(pos), items.begin() + static_cast<std::ptrdiff_t>(best),
                items.begin() + static_cast<std::ptrdiff_t>(best) + 1);
  }
}

int32_t read_menu_int(const MenuRecord& menu, int32_t offset) {
  if (offset < 12 || offset > 23) {
    debuglogline("read_menu_int: " + std::to_string(offset) + " is an invalid integer offset");
    return 0;
  }
  int32_t bits = pack_flags(menu);
  // Offset 12 is the box style and 15 the packed options, which exist as one word only in the
  // local bits.
  return *menu_words(menu, bits)[static_cast<size_t>(offset - 12)];
}

void write_menu_int(MenuRecord& menu, int32_t offset, int32_t value) {
  if (offset < 12 || offset > 23) {
    debuglogline("write_menu_int: " + std::to_string(offset) + " is an invalid integer offset");
    return;
  }
  // Starts from the current flags so that the array has a valid target for offset 15; for other
  // offsets the value goes straight into the menu.
  int32_t bits = pack_flags(menu);
  *menu_words(menu, bits)[static_cast<size_t>(offset - 12)] = value;
  if (offset == 15) unpack_flags(menu, bits);
}

namespace {

template <class Item>
auto item_word(Item& item, int32_t offset) -> decltype(&item.type) {
  // Offset n stands for the word at byte 2 * n of the file record: 22 is byte 44, the type. Offset
  // 28 is missing because it is a packed pair of flags with no field to point at, so callers
  // handle it first.
  switch (offset) {
    case 22: return &item.type;
    case 23: return &item.subtype;
    case 24: return &item.tag1;
    case 25: return &item.tag2;
    case 26: return &item.settag;
    case 27: return &item.togtag;
    case 29: return &item.extra[0];
    case 30: return &item.extra[1];
    case 31: return &item.extra[2];
    default: return nullptr;
  }
}

}  // namespace

int32_t read_menu_item_int(const MenuItemRecord& item, int32_t offset) {
  if (offset == 28) return (item.hide_if_disabled ? 1 : 0) | (item.close_if_selected ? 2 : 0);
  if (const int32_t* word = item_word(item, offset)) return *word;
  debuglogline("read_menu_item_int: " + std::to_string(offset) + " is an invalid integer offset");
  return 0;
}

void write_menu_item_int(MenuItemRecord& item, int32_t offset, int32_t value) {
  if (offset == 28) {
    // Both flags are replaced together: writing 2 turns closing on and hiding off.
    item.hide_if_disabled = flag_word(value & 1);
    item.close_if_selected = flag_word(value & 2);
    return;
  }
  if (int32_t* word = item_word(item, offset)) {
    *word = value;
    return;
  }
  debuglogline("write_menu_item_int: " + std::to_string(offset) + " is an invalid integer offset");
}

int32_t append_menu_item(MenuRecord& menu, std::string_view caption, int32_t type, int32_t subtype) {
  for (size_t i = 0; i < menu.items.size(); ++i) {
    MenuItemRecord& item = menu.items[i];
    if (item.exists != 0) continue;
    // A free slot may still hold values of an earlier item. Afterwards member and sortorder are 0
    // until save_menu_items sets them.
    clear_menu_item(item);
    item.exists = -1;
    item.caption = std::string(caption.substr(0, MENU_ITEM_CAPTION_MAX));
    item.type = type;
    item.subtype = subtype;
    return static_cast<int32_t>(i);
  }
  debuglogline("No room to append \"" + std::string(caption) + "\" to menu " + menu.name);
  return -1;
}

// Fills slots 0..8 in display order; the caller saves the result, as nothing is written here.
void make_default_main_menu(MenuRecord& menu) {
  clear_menu(menu);
  menu.record = 0;
  const int32_t subtypes[9] = {SPECIAL_ITEMS, SPECIAL_SPELLS, SPECIAL_STATUS, SPECIAL_EQUIP, SPECIAL_ORDER_OR_TEAM,
                               SPECIAL_MAP,   SPECIAL_SAVE,   SPECIAL_QUIT,   SPECIAL_VOLUME};
  for (int32_t i = 0; i < 9; ++i) {
    MenuItemRecord& item = menu.items[static_cast<size_t>(i)];
    item.exists = -1;
    item.type = MENUITEM_SPECIAL;
    item.subtype = subtypes[i];
    item.sortorder = i;
    // Map and Save vanish from the menu while they are disabled instead of being shown greyed.
    item.hide_if_disabled = flag_word(subtypes[i] == SPECIAL_MAP || subtypes[i] == SPECIAL_SAVE);
  }
  menu.flags[MENUFLAG_TRANSLUCENT] = -1;
  // With no border, layout_menu turns this into a width of at least 8 * 14 + 2 * 8 = 128 pixels.
  menu.minchars = 14;
}
