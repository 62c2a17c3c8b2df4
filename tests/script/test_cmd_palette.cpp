// Palette and screen commands on a loaded game: colours in the scripts'
// 0..63 scale and as packed integers, tints and greys, loading palettes and UI
// colour sets, fades, and the full-screen backdrop.
#include <gtest/gtest.h>

#include <string>

#include "engine/video.h"
#include "gamedata/palettes.h"
#include "tests/script/cmd_play_fixture.h"

namespace {

constexpr int32_t SECOND_PALETTE_COLOUR = 5;

bool same_colours(const MasterPalette& a, const MasterPalette& b) {
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].r != b[i].r || a[i].g != b[i].g || a[i].b != b[i].b || a[i].a != b[i].a) return false;
  return true;
}

class PaletteCommands : public CmdPlayTest {
 protected:
  fixture::GameSpec fixture_game() override {
    fixture::GameSpec game = fixture::default_game();
    // Two master palettes (palettes.bin: header size, record size, records)
    // and two UI colour sets, so that palette 1 can be told from palette 0.
    fixture::Bytes palettes;
    palettes.append_word(4);
    palettes.append_word(768);
    for (int32_t number = 0; number < 2; ++number)
      for (int32_t colour = 0; colour < 256; ++colour) {
        const bool marked = number == 1 && colour == SECOND_PALETTE_COLOUR;
        palettes.append_byte(marked ? 40 : game.master_palette[static_cast<size_t>(colour)].r);
        palettes.append_byte(marked ? 80 : game.master_palette[static_cast<size_t>(colour)].g);
        palettes.append_byte(marked ? 120 : game.master_palette[static_cast<size_t>(colour)].b);
      }
    game.raw_lumps.emplace_back("palettes.bin", palettes.data);
    std::array<int, 63> set{};
    for (int32_t i = 0; i < 63; ++i) set[static_cast<size_t>(i)] = i;
    game.uicolors = {set, set};
    game.uicolors[1][0] = 200;
    // Two backdrops of one colour each.
    game.backdrops = {std::vector<uint8_t>(PAGE_BYTES, 11), std::vector<uint8_t>(PAGE_BYTES, 22)};
    return game;
  }
  void SetUp() override {
    CmdPlayTest::SetUp();
    // A few known colours.
    gamemaster[10] = PalEntry{30, 20, 10, 0};   // blue, green, red
    gamemaster[11] = PalEntry{250, 8, 1, 0};
    gamemaster[12] = PalEntry{12, 11, 10, 0};
    gamemaster[13] = PalEntry{1, 1, 0, 0};
  }
};

TEST_F(PaletteCommands, SingleColoursReadAndWriteInEachScale) {
  struct Case {
    const char* what;
    const char* program;  // run first
    const char* value;    // then its value is read
    int32_t expected;
  };
  const Case cases[] = {
      {"red of colour 10 (10 / 4 = 2.5, halves to even)", "(do)", "(cmd 105 10 0)", 2},
      {"green of colour 10 (20 / 4)", "(do)", "(cmd 105 10 1)", 5},
      {"blue of colour 11 (250 / 4 = 62.5)", "(do)", "(cmd 105 11 2)", 62},
      {"component 3", "(do)", "(cmd 105 10 3)", 0},
      {"colour out of range", "(do)", "(cmd 105 256 0)", 0},
      {"63 written reads back as 63", "(cmd 106 10 0 63)", "(cmd 105 10 0)", 63},
      {"above 63 is held at 63", "(cmd 106 10 1 500)", "(cmd 105 10 1)", 63},
      {"0 written reads 0", "(cmd 106 10 2 0)", "(cmd 105 10 2)", 0},
      {"whole entry: fourth byte, red, green, blue", "(do)", "(cmd 263 10)", 0x000A141E},
      {"whole entry out of range", "(do)", "(cmd 263 -1)", 0},
      {"written whole entry gets the top byte 255", "(cmd 264 12 0x00112233)", "(cmd 263 12)",
       static_cast<int32_t>(0xFF112233u)},
      {"rgb clamps each component", "(do)", "(cmd 265 300 -4 7)", static_cast<int32_t>(0xFFFF0007u)},
      {"extract red", "(do)", "(cmd 266 0x00A0B0C0 0)", 0xA0},
      {"extract green", "(do)", "(cmd 266 0x00A0B0C0 1)", 0xB0},
      {"extract blue", "(do)", "(cmd 266 0x00A0B0C0 2)", 0xC0},
      {"extract another component", "(do)", "(cmd 266 0x00A0B0C0 3)", 0},
  };
  const MasterPalette start = gamemaster;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gamemaster = start;
    run_script(c.program);
    EXPECT_EQ(value_of(c.value), c.expected);
  }
  // The stored bytes: 63 as 255, 0 as 0, and out-of-range writes change nothing.
  gamemaster = start;
  run_script("(do (cmd 106 10 0 63) (cmd 106 10 2 0) (cmd 106 10 1 -9) (cmd 106 256 0 5) (cmd 106 11 3 5))");
  EXPECT_EQ(gamemaster[10].r, 255);
  EXPECT_EQ(gamemaster[10].g, 0);
  EXPECT_EQ(gamemaster[10].b, 0);
  EXPECT_EQ(gamemaster[11].r, start[11].r);
  EXPECT_EQ(gamemaster[11].g, start[11].g);
  EXPECT_EQ(gamemaster[11].b, start[11].b);
}

TEST_F(PaletteCommands, TintAndGreyChangeOnlyTheirRange) {
  const MasterPalette start = gamemaster;
  run_script("(cmd 104 2 -1 100 10 11)");
  EXPECT_EQ(gamemaster[10].r, 18);
  EXPECT_EQ(gamemaster[10].g, 16);
  EXPECT_EQ(gamemaster[10].b, 255);
  EXPECT_EQ(gamemaster[11].g, 4);
  EXPECT_EQ(gamemaster[12].r, start[12].r);
  EXPECT_EQ(gamemaster[9].r, start[9].r);

  // First after last changes nothing; amounts far past the int range saturate.
  gamemaster = start;
  run_script("(cmd 104 5 5 5 11 10)");
  EXPECT_TRUE(same_colours(gamemaster, start));
  run_script("(cmd 104 1000000000 -1000000000 0 -20 10)");
  EXPECT_EQ(gamemaster[0].r, 255);
  EXPECT_EQ(gamemaster[10].r, 255);
  EXPECT_EQ(gamemaster[10].g, 0);
  EXPECT_EQ(gamemaster[10].b, start[10].b);
  EXPECT_EQ(gamemaster[11].r, start[11].r);

  // Grey: the mean of the three rounded to the nearest.
  gamemaster = start;
  run_script("(cmd 109 12 13)");
  EXPECT_EQ(gamemaster[12].r, 11);  // 33 / 3
  EXPECT_EQ(gamemaster[12].b, 11);
  EXPECT_EQ(gamemaster[13].g, 1);  // 2 / 3 rounds up
  EXPECT_EQ(gamemaster[11].r, start[11].r);
  run_script("(cmd 109 300 -1)");
  EXPECT_EQ(gamemaster[11].r, start[11].r);
}

TEST_F(PaletteCommands, AChangeShowsOnlyAfterUpdateOrAFadeIn) {
  const MasterPalette shown = masterpal;
  run_script("(cmd 106 10 0 40)");
  EXPECT_TRUE(same_colours(masterpal, shown));
  run_script("(cmd 107)");
  EXPECT_TRUE(same_colours(masterpal, gamemaster));

  run_script("(cmd 75 63 0 1)");
  EXPECT_TRUE(screen_faded_out());
  EXPECT_EQ(masterpal[200].r, 255);
  EXPECT_EQ(masterpal[200].g, 0);
  EXPECT_EQ(masterpal[200].b, 7);
  run_script("(do (cmd 106 11 0 20) (cmd 76))");
  EXPECT_FALSE(screen_faded_out());
  EXPECT_TRUE(same_colours(masterpal, gamemaster));
}

TEST_F(PaletteCommands, LoadPaletteTakesOnlyExistingSets) {
  ASSERT_EQ(gen[GEN_LAST_UICOLORS], 1);
  run_script("(cmd 268 1)");
  EXPECT_EQ(gamemaster[SECOND_PALETTE_COLOUR].r, 40);
  EXPECT_EQ(gamemaster[SECOND_PALETTE_COLOUR].b, 120);
  EXPECT_EQ(uicolors[0], 200);

  // Above the last set, or negative: nothing.
  const MasterPalette loaded = gamemaster;
  run_script("(do (cmd 268 2) (cmd 268 -1))");
  EXPECT_TRUE(same_colours(gamemaster, loaded));
  EXPECT_EQ(uicolors[0], 200);

  // Reset goes back to the game's default palette gen(78).
  run_script("(cmd 103)");
  EXPECT_NE(gamemaster[SECOND_PALETTE_COLOUR].r, 40);
  EXPECT_EQ(uicolors[0], 0);
}

TEST_F(PaletteCommands, BackdropIsHeldToTheBackdropsThereAre) {
  struct Case {
    const char* program;
    int32_t shown;      // gen(50) afterwards
    int32_t pagecolour; // page 3, or -1 not looked at
  };
  const Case cases[] = {
      {"(cmd 32 0)", 1, 11},
      {"(cmd 32 1)", 2, 22},
      {"(cmd 32 7)", 2, 22},  // past the last: the last
      {"(cmd 32 2147483647)", 2, 22},
      {"(cmd 32 -5)", 0, -1},
      {"(do (cmd 32 1) (cmd 33))", 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    run_script(c.program);
    EXPECT_EQ(gen[GEN_BACKDROP_SHOWN], c.shown);
    if (c.pagecolour >= 0) {
      EXPECT_EQ(page_at(3)->pixels[1234], c.pagecolour);
    }
  }
}

}  // namespace
