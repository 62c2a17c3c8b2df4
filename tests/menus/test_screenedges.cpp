// What the party screens show where a formula or a bound decides it: the
// status screen's experience line and its scrolled element page, the team
// screen's reserve list scrolled to keep the cursor in view, the save-slot
// summaries read from a save file laid out by hand, and menu items with two
// tag conditions.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/fonts.h"
#include "engine/input.h"
#include "engine/video.h"
#include "menus/menulayout.h"
#include "menus/menustack.h"
#include "menus/saveslots.h"
#include "menus/statusscreen.h"
#include "menus/teamscreen.h"
#include "state/inventory.h"
#include "state/party.h"
#include "state/savegame.h"
#include "tests/harness/scripted_platform.h"
#include "tests/menus/menufixture.h"

namespace {

// Whether the frame already shows the text at (x, y) in the colour with the
// edged font: printing it again over the frame changes no pixel.
bool frame_shows(const CapturedFrame& frame, const std::string& text, int32_t x, int32_t y, int32_t colour) {
  const int32_t page = newtemppage();
  if (page < 0) return false;
  VideoPage* p = page_at(page);
  std::copy(frame.pixels.begin(), frame.pixels.end(), p->pixels.begin());
  printedged(text, x, y, colour, page);
  const bool same = std::equal(frame.pixels.begin(), frame.pixels.end(), p->pixels.begin());
  releasetemppage(page);
  return same;
}
bool frame_shows_centred(const CapturedFrame& frame, const std::string& text, int32_t centre, int32_t y,
                         int32_t colour) {
  return frame_shows(frame, text, centertextx(text, centre), y, colour);
}

class ScreenEdges : public MenuGameTest {
 protected:
  void SetUp() override {
    sp.install();
    clear_party_arrays();
    tags.fill(0);
  }
  void TearDown() override {
    MenuGameTest::TearDown();
    clear_party_arrays();
  }
  // Taps the keys from the tick after the screen's opening snapshot (L R U D
  // arrows, E use), then the menu key `cancels` times; runs the screen and
  // gives the last frame it showed.
  template <typename Screen>
  CapturedFrame run_screen(const std::string& keys, int cancels, Screen screen) {
    int64_t tick = sp.next_tick() + 1;  // the opening snapshot comes first
    for (char key : keys) {
      const int code = key == 'L' ? SC_LEFT : key == 'R' ? SC_RIGHT : key == 'U' ? SC_UP
                     : key == 'D' ? SC_DOWN : SC_ENTER;
      sp.tap(code, tick);
      tick += 2;
    }
    for (int i = 1; i <= cancels; ++i) sp.tap(SC_ESCAPE, tick + 2 * i);
    screen();
    return sp.last_frame();
  }

  ScriptedPlatform sp;
};

// .stt entries laid out 11 bytes apart: a length byte and the text.
std::string stat_lump(const std::map<int, std::string>& entries) {
  std::string bytes(33 * 11, '\0');
  for (const auto& [n, text] : entries) {
    bytes[static_cast<size_t>(n) * 11] = static_cast<char>(text.size());
    bytes.replace(static_cast<size_t>(n) * 11 + 1, text.size(), text);
  }
  return bytes;
}

// The header's third line is the experience still needed (experience to pass
// the level less experience gathered), then "Experience for next Level",
// centred on x 142; the second line is the level after the caption.
TEST_F(ScreenEdges, StatusScreenExperienceLine) {
  use_game(fixture::default_game());
  clear_party_arrays();
  heroes[0] = 1;
  names[0] = "Hero";
  stats[0][STAT_CUR][STAT_LEVEL] = 4;
  struct Case {
    int32_t gathered, topass;
    std::string need;
  };
  for (const Case& c : {Case{30, 100, "70"}, Case{0, 5, "5"}, Case{250, 1250, "1000"}, Case{8, 8, "0"}}) {
    SCOPED_TRACE(c.need);
    exlev[0] = {c.gathered, c.topass};
    const CapturedFrame frame = run_screen("", 1, [] {
      int32_t slot = 0;
      status_screen(slot, stats);
    });
    const std::string line = c.need + " Experience for next Level";
    EXPECT_TRUE(frame_shows(frame, line, 142 - 4 * static_cast<int32_t>(line.size()), 40, ui_colour(13)));
    const std::string wrong = std::to_string(c.topass - c.gathered + 10) + " Experience for next Level";
    EXPECT_FALSE(frame_shows(frame, wrong, 142 - 4 * static_cast<int32_t>(wrong.size()), 40, ui_colour(13)));
    EXPECT_TRUE(frame_shows(frame, "Level 4", 142 - 4 * 6, 30, ui_colour(13)));
  }
}

// Page 1 shows 11 element lines from the scroll on; down stops when the last
// line is on the page's last row.
TEST_F(ScreenEdges, StatusScreenElementPageScrollsToItsLastLine) {
  fixture::GameSpec desc = fixture::default_game();
  const char* elements[8] = {"Fire", "Ice", "Bolt", "Wind", "Rock", "Sea", "Sun", "Moon"};
  std::map<int, std::string> entries;
  for (int e = 0; e < 8; ++e) entries[STAT_NAME_ELEMENTS + e] = elements[e];
  desc.raw_lumps = {{"fixture.stt", stat_lump(entries)}};
  use_game(desc);
  clear_party_arrays();
  heroes[0] = 1;
  names[0] = "Hero";
  hbits[0][0] = 0xFFFF;  // weak and strong to all eight: 16 lines
  std::vector<std::string> lines;
  for (const char* kind : {"Weak to ", "Strong to "})
    for (const char* e : elements) lines.push_back(std::string(kind) + e);
  struct Case {
    std::string keys;
    int32_t scroll;
  };
  for (const Case& c : {Case{"E", 0}, Case{"EDD", 2}, Case{"EDDDDD", 5}, Case{"EDDDDDDDDD", 5}, Case{"EDDDDDDDDU", 4}}) {
    SCOPED_TRACE(c.keys);
    const CapturedFrame frame = run_screen(c.keys, 1, [] {
      int32_t slot = 0;
      status_screen(slot, stats);
    });
    for (int32_t row = 0; row < 11; ++row)
      EXPECT_TRUE(frame_shows(frame, lines[static_cast<size_t>(c.scroll + row)], 20, 62 + 10 * row, ui_colour(13)))
          << "row " << row;
    if (c.scroll > 0) {
      EXPECT_FALSE(frame_shows(frame, lines[static_cast<size_t>(c.scroll - 1)], 20, 62, ui_colour(13)));
    }
  }
}

// Twelve reserve entries (eleven heroes and -REMOVE-) show 8 rows; the top
// follows the cursor down past row 8, jumps to the end from the active row,
// and follows it back up.
TEST_F(ScreenEdges, TeamScreenReserveListKeepsTheCursorInView) {
  use_game(fixture::default_game());
  struct Case {
    std::string keys;
    int32_t top, cursor;
  };
  const Case cases[] = {
      {"DDDDDDDD", 0, 7},    // entry 7, the eighth row: no scroll yet
      {"DDDDDDDDD", 1, 8},   // entry 8
      {"DDDDDDDDDDDD", 4, 11},
      {"U", 4, 11},          // from the active row up to the last entry
      {"UUUUUUUUU", 3, 3},   // and back up past the top
      {"DDDDDDDDDDDDD", 0, -1},  // past the last entry back to the active row: the top returns
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    clear_party_arrays();
    heroes[0] = 1;
    names[0] = "H1";
    for (int32_t slot = 4; slot <= 14; ++slot) {
      heroes[static_cast<size_t>(slot)] = slot - 2;
      names[static_cast<size_t>(slot)] = "H" + std::to_string(slot - 2);
    }
    const std::vector<TeamReserveEntry> list = build_team_reserve_list();
    ASSERT_EQ(list.size(), 12u);
    const CapturedFrame frame = run_screen(c.keys, 1, [] { team_screen(TEAM_MODE_TEAM, stats); });
    for (int32_t row = 0; row < 8; ++row) {
      const int32_t entry = c.top + row;
      if (entry == c.cursor) continue;  // drawn in the blinking cursor colour
      EXPECT_TRUE(frame_shows_centred(frame, list[static_cast<size_t>(entry)].caption, 160, 100 + 10 * row, ui_colour(1)))
          << "entry " << entry << " on row " << row;
    }
    if (c.top > 0) {
      EXPECT_FALSE(frame_shows_centred(frame, list[static_cast<size_t>(c.top - 1)].caption, 160, 100, ui_colour(1)));
    }
  }
}

class SaveSummaries : public MenuGameTest {
 protected:
  void SetUp() override {
    sp.install();
    fixture::GameSpec desc = fixture::default_game();
    desc.maps[0].name = "Meadow";
    desc.maps.push_back(desc.maps[0]);
    desc.maps[1].name = "Harbour";
    desc.heroes.resize(4);
    desc.heroes[2].battle_picture = 6;
    desc.heroes[2].battle_palette = 8;
    desc.heroes[3].battle_picture = 7;
    desc.heroes[3].battle_palette = 9;
    use_game(desc);
  }
  // Word w of record A (b = false) or B of player slot n.
  void put(int32_t n, bool b, int64_t w, int32_t value) {
    const size_t at = static_cast<size_t>(int64_t{n} * SAVE_SLOT_BYTES + (b ? SAVE_RECORD_BYTES : 0) + 2 * w);
    if (bytes.size() < at + 2) bytes.resize(at + 2, '\0');
    bytes[at] = static_cast<char>(value & 0xFF);
    bytes[at + 1] = static_cast<char>((value >> 8) & 0xFF);
  }
  std::array<SaveSlotSummary, 4> summaries() {
    const std::filesystem::path file = folder / "hand.sav";
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return read_save_slot_summaries(file);
  }
  // A used slot of map 1 with heroes 2 and 3 (ids + 1: 3, 4) in party slots
  // 1 and 3 and slot 0 empty.
  void slot_with_two_heroes(int32_t n, bool picpal) {
    put(n, false, SAVA_VERSION, SAVE_FORMAT_VERSION);
    put(n, false, SAVA_MAP, 1);
    put(n, false, SAVA_HEROES + 1, 3);
    put(n, false, SAVA_HEROES + 3, 4);
    put(n, false, SAVA_HEROES + 5, 9);  // a reserve slot: not shown
    // Party slot q, row r, value i of stats at SAVA_STATS + (2q + r) * 14 + i.
    put(n, false, SAVA_STATS + (2 * 1 + 0) * 14 + 12, 9);
    put(n, false, SAVA_STATS + (2 * 1 + 1) * 14 + 12, 2);  // row 1: not the level
    put(n, false, SAVA_STATS + (2 * 3 + 0) * 14 + 12, 5);
    // Names: 17 codes a party slot; codes 0 and 255 are not kept, the 17th not shown.
    const int32_t codes[17] = {'A', 255, 'l', 0, 'i', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'y', 'Z'};
    for (int k = 0; k < 17; ++k) put(n, false, SAVA_NAMES + 17 * 1 + k, codes[k]);
    put(n, false, SAVA_NAMES + 17 * 0, 'Q');  // the empty slot's old name
    put(n, false, int64_t{SAVA_GEN} + GEN_PLAY_DAYS, 1);
    put(n, false, int64_t{SAVA_GEN} + GEN_PLAY_HOURS, 3);
    put(n, false, int64_t{SAVA_GEN} + GEN_PLAY_MINUTES, 1);
    if (picpal) {
      put(n, true, SAVB_PICPAL_MAGIC, SAVE_SECTION_MAGIC);
      // Party slot q, row r, values 14..16 at SAVB_PICPALWEP + (2q + r) * 3.
      put(n, true, SAVB_PICPALWEP + (2 * 1 + 0) * 3 + 0, 21);
      put(n, true, SAVB_PICPALWEP + (2 * 1 + 0) * 3 + 1, 22);
      put(n, true, SAVB_PICPALWEP + (2 * 1 + 1) * 3 + 0, 91);  // walkabout: not shown
      put(n, true, SAVB_PICPALWEP + (2 * 3 + 0) * 3 + 0, 23);
      put(n, true, SAVB_PICPALWEP + (2 * 3 + 0) * 3 + 1, 24);
    }
    put(n, true, SAVE_RECORD_WORDS - 1, 0);  // the whole slot is there
  }

  ScriptedPlatform sp;
  std::string bytes;
};

// The leader is the first party slot with a hero; its name keeps codes
// 1..254 of the first 16; the pictures come from record B when it carries
// its magic word, else from the heroes' definitions.
TEST_F(SaveSummaries, LeaderPicturesAndTexts) {
  slot_with_two_heroes(1, true);
  slot_with_two_heroes(2, false);
  put(3, false, SAVA_VERSION, 4);  // an unknown version is empty
  put(3, false, SAVA_HEROES, 1);
  put(3, true, SAVE_RECORD_WORDS - 1, 0);
  const auto s = summaries();
  EXPECT_FALSE(s[0].used);
  EXPECT_FALSE(s[3].used);
  for (int n : {1, 2}) {
    SCOPED_TRACE(n);
    const SaveSlotSummary& slot = s[static_cast<size_t>(n)];
    ASSERT_TRUE(slot.used);
    EXPECT_EQ(slot.heroes, (std::array<int32_t, 4>{0, 3, 0, 4}));
    EXPECT_EQ(slot.leadername, "Alixxxxxxxxxxy");
    EXPECT_EQ(slot.leveltext, "Level 9");
    EXPECT_EQ(slot.mapname, "Harbour");
    EXPECT_EQ(slot.playtime, "1 day 3 hours 1 minute ");
  }
  EXPECT_EQ(s[1].pictures, (std::array<int32_t, 4>{0, 21, 0, 23}));
  EXPECT_EQ(s[1].palettes, (std::array<int32_t, 4>{0, 22, 0, 24}));
  EXPECT_EQ(s[2].pictures, (std::array<int32_t, 4>{0, 6, 0, 7}));
  EXPECT_EQ(s[2].palettes, (std::array<int32_t, 4>{0, 8, 0, 9}));
}

// A menu item is enabled only while both of its tag conditions hold: a
// positive one while its tag is on, a negative one while it is off, 0 and
// -1 always, 1 never, one past the last tag always.
TEST_F(ScreenEdges, MenuItemsWithTwoTagConditions) {
  struct Case {
    int tag1, tag2;
    bool enabled;
  };
  // Tags 20 and 22 are on, 21 and 23 off.
  const Case cases[] = {
      {20, 22, true},   {20, 21, false}, {21, 22, false}, {21, 23, false}, {-21, 22, true}, {20, -23, true},
      {-20, 22, false}, {20, -22, false}, {0, 22, true},   {21, 0, false},  {0, 0, true},    {1, 20, false},
      {20, 1, false},   {-1, 22, true},  {22, -1, true},   {2048, 20, true}, {20, -2048, true}, {2047, 20, false},
  };
  std::vector<fixture::MenuItemSpec> items;
  for (size_t i = 0; i < std::size(cases); ++i) {
    fixture::MenuItemSpec menuitem = item("i" + std::to_string(i), static_cast<int>(i), 3, 1);
    menuitem.tag1 = cases[i].tag1;
    menuitem.tag2 = cases[i].tag2;
    items.push_back(menuitem);
  }
  fixture::GameSpec desc = fixture::default_game();
  fixture::MenuSpec menu;
  menu.items = items;
  desc.menus = {menu};
  use_game(desc);
  set_tag(20, 1);
  set_tag(22, 1);
  open_menu_by_id(0, 0);
  refresh_menu_states();
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(std::to_string(cases[i].tag1) + ", " + std::to_string(cases[i].tag2));
    const auto& record = menustack[0].items;
    const auto it = std::find_if(record.begin(), record.end(),
                                 [&](const auto& entry) { return entry.caption == "i" + std::to_string(i); });
    ASSERT_NE(it, record.end());
    EXPECT_EQ(it->disabled, cases[i].enabled ? 0 : -1);
  }
}

}  // namespace
