#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/input.h"
#include "menus/statusscreen.h"
#include "state/party.h"
#include "tests/harness/scripted_platform.h"
#include "tests/menus/menufixture.h"

namespace {

class StatusScreen : public MenuGameTest {
 protected:
  void SetUp() override {
    sp.install();
    clear_party_arrays();
  }
  void TearDown() override {
    MenuGameTest::TearDown();
    clear_party_arrays();
  }

  void use(fixture::GameSpec desc) {
    use_game(desc);
    clear_party_arrays();
  }

  // Taps the keys of a string (L R U D arrows, E use) on every other tick from
  // loop tick `first`, then cancels; returns the slot shown last.
  int32_t run(int32_t slot, const std::string& keys, int64_t first = 0) {
    int64_t tick = sp.next_tick() + 1 + first;  // the opening snapshot comes first
    for (char key : keys) {
      const int code = key == 'L' ? SC_LEFT : key == 'R' ? SC_RIGHT : key == 'U' ? SC_UP
                     : key == 'D' ? SC_DOWN : SC_ENTER;
      sp.tap(code, tick);
      tick += 2;
    }
    sp.tap(SC_ESCAPE, tick);
    status_screen(slot, stats);
    sp.run_ticks(2);
    return slot;
  }

  ScriptedPlatform sp;
};

std::string stat_lump(const std::vector<std::pair<int, std::string>>& entries, size_t size) {
  std::string bytes(size, '\0');
  for (const auto& [n, text] : entries) {
    const size_t at = static_cast<size_t>(n) * 11;
    bytes[at] = static_cast<char>(text.size());
    bytes.replace(at + 1, text.size(), text);
  }
  bytes.resize(size);
  return bytes;
}

TEST_F(StatusScreen, StatNamesComeFromTheCaptionLump) {
  fixture::GameSpec desc = fixture::default_game();
  // Entry 3 runs past its 10 bytes; the lump ends inside entry 5, so entry 5
  // is cut short and the entries after it are empty.
  std::string lump = stat_lump({{0, "HP"}, {1, "MP"}, {3, "Long Strength"}, {5, "Speedy"}}, 60);
  desc.raw_lumps = {{"fixture.stt", lump}};
  use(desc);
  StatNames statnames;
  statnames.fill("old");
  load_stat_names(statnames);
  EXPECT_EQ(statnames[0], "HP");
  EXPECT_EQ(statnames[1], "MP");
  EXPECT_EQ(statnames[2], "");
  EXPECT_EQ(statnames[3], "Long Strength");
  EXPECT_EQ(statnames[5], "Spee");
  EXPECT_EQ(statnames[6], "");
  EXPECT_EQ(statnames[32], "");
  EXPECT_EQ(statnames[33], "old") << "entries past 32 are not the lump's";

  // Without the lump nothing changes.
  use(fixture::default_game());
  statnames.fill("kept");
  load_stat_names(statnames);
  EXPECT_EQ(statnames[0], "kept");
}

TEST_F(StatusScreen, ElementLinesFollowTheHeroesBitsAndGear) {
  fixture::GameSpec desc = fixture::default_game();
  fixture::WordRecord ring(100, 0);
  ring[70] = 0x0002;          // weak to element 1
  ring[71] = 0x0001;          // absorbs element 0 (bit 16)
  desc.items = {ring};
  use(desc);
  StatNames statnames;
  for (int32_t e = 0; e < 8; ++e) statnames[static_cast<size_t>(STAT_NAME_ELEMENTS + e)] = "E" + std::to_string(e);

  struct Case {
    const char* what;
    std::vector<int32_t> bits;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"no bits", {0, 0, 0, 0, 0}, {"No Elemental Effects"}},
      {"weak 0 and 3, absorb 0", {0x0009, 0x0001, 0, 0, 0}, {"Weak to E0", "Weak to E3", "Absorbs E0"}},
      {"strong to 7", {0x8000, 0, 0, 0, 0}, {"Strong to E7"}},
      {"bits past 23 add nothing", {0, 0x0300, 0, 0, 0}, {"No Elemental Effects"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(status_element_lines(c.bits, statnames), c.lines);
  }

  heroes[0] = 1;
  hbits[0][0] = 0x0001;
  eqstuff[0][2] = 1;  // the ring
  const std::array<int32_t, HBIT_WORDS> worn = hero_bits_with_gear(0);
  EXPECT_EQ(worn[0], 0x0003);
  EXPECT_EQ(worn[1], 0x0001);
  EXPECT_EQ(status_element_lines(worn, statnames),
            (std::vector<std::string>{"Weak to E0", "Weak to E1", "Absorbs E0"}));
  EXPECT_EQ(hero_bits_with_gear(41), (std::array<int32_t, HBIT_WORDS>{}));
}

TEST_F(StatusScreen, LeftAndRightStepThroughTheActiveHeroes) {
  use(fixture::default_game());
  struct Case {
    const char* what;
    std::vector<int32_t> occupied;
    int32_t slot;
    std::string keys;
    int32_t shown;
  };
  const Case cases[] = {
      {"a single hero stays", {1}, 1, "LR", 1},
      {"right skips empty slots", {0, 2}, 0, "R", 2},
      {"right wraps", {0, 2}, 0, "RR", 0},
      {"left wraps", {0, 2, 3}, 0, "L", 3},
      {"an empty slot opens on the first hero", {2}, 0, "", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clear_party_arrays();
    for (int32_t slot : c.occupied) {
      heroes[slot] = 1;
      names[slot] = "H";
    }
    EXPECT_EQ(run(c.slot, c.keys), c.shown);
    EXPECT_EQ(controls[CTL_USE], 0);
    EXPECT_EQ(controls[CTL_MENU], 0);
  }
  clear_party_arrays();
  int32_t slot = 0;
  status_screen(slot, stats);  // nobody to show: returns at once
  EXPECT_EQ(slot, 0);
}

TEST_F(StatusScreen, UseCyclesThroughThreePages) {
  use(fixture::default_game());
  heroes[0] = 1;
  names[0] = "Hero";
  hbits[0][0] = 0x0001;
  sp.keep_all_frames(true);
  const size_t before = sp.frames().size();
  run(0, "EEE", 1);
  const std::vector<CapturedFrame>& frames = sp.frames();
  ASSERT_GE(frames.size(), before + 6);
  const auto page = [&](size_t n) { return frames[before + n].pixels; };
  EXPECT_NE(page(0), page(1)) << "page 1 shows the element lines";
  EXPECT_NE(page(1), page(3)) << "page 2 is empty";
  EXPECT_NE(page(0), page(3));
  EXPECT_EQ(page(0), page(5)) << "the third press is back on page 0";
}

// Two heroes alike with 16 element lines: scrolled down twice and then moved
// to the other hero, page 1 shows the lines from the same row.
TEST_F(StatusScreen, TheScrollStaysWhenTheHeroChanges) {
  use(fixture::default_game());
  for (int32_t slot : {0, 1}) {
    heroes[slot] = 1;
    names[slot] = "Twin";
    hbits[slot][0] = 0xFFFF;  // weak and strong to all eight elements
  }
  sp.keep_all_frames(true);
  const auto lastpage = [&](const std::string& keys) {
    const size_t before = sp.frames().size();
    run(0, keys, 1);
    EXPECT_GT(sp.frames().size(), before);
    return sp.frames().back().pixels;
  };
  const auto scrolled = lastpage("EDD");
  const auto top = lastpage("E");
  EXPECT_NE(scrolled, top);
  EXPECT_EQ(lastpage("EDDR"), scrolled) << "the scroll went back to the top";
  EXPECT_EQ(lastpage("EDDRL"), scrolled);
}

TEST_F(StatusScreen, AHeroThatMayRenameItselfIsNamedOnTheThirdPage) {
  use(fixture::default_game());
  heroes[0] = 1;
  names[0] = "Hero";
  hbits[0][1] = 1 << (25 - 16);
  const int64_t first = sp.next_tick() + 1;
  sp.tap(SC_ENTER, first);          // page 1
  sp.tap(SC_ENTER, first + 2);      // page 2: the naming screen opens
  sp.tap(SC_BACKSPACE, first + 4);  // typed in the naming screen
  sp.tap(SC_ENTER, first + 6);      // ends the naming, back on page 0
  sp.tap(SC_ESCAPE, first + 8);
  int32_t slot = 0;
  status_screen(slot, stats);
  sp.run_ticks(2);
  EXPECT_EQ(names[0], "Her");
}

}  // namespace
