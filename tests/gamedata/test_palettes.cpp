// Master palettes, sixteen-colour palettes, default palettes, UI colours and fades.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/video.h"
#include "gamedata/gen.h"
#include "gamedata/lumps.h"
#include "gamedata/palettes.h"
#include "tests/harness/drawtest.h"

namespace {

namespace fs = std::filesystem;

// A missing file gives an empty vector, so the callers' size checks notice it.
std::vector<uint8_t> readall(const fs::path& file) {
  std::vector<uint8_t> bytes(fs::exists(file) ? fs::file_size(file) : 0);
  std::FILE* f = std::fopen(file.c_str(), "rb");
  if (f) {
    (void)std::fread(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  return bytes;
}

void writeall(const fs::path& file, const std::vector<uint8_t>& bytes) {
  std::FILE* f = std::fopen(file.c_str(), "wb");
  // A failed ASSERT returns from this helper only; the calling test carries on.
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// Low byte first. Negative values come out as two's complement, so -3 becomes FD FF.
void putword(std::vector<uint8_t>& bytes, int32_t value) {
  bytes.push_back(static_cast<uint8_t>(value & 0xFF));
  bytes.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
}

// A memory image of the given words.
std::vector<uint8_t> memimage(const std::vector<int32_t>& words) {
  std::vector<uint8_t> bytes = {0xFD, 0x99, 0x99, 0, 0};
  // The length counts bytes, not words: 768 words give 1536, stored as 00 06. As a 16-bit field it
  // would wrap from 32768 words on.
  putword(bytes, static_cast<int32_t>(words.size() * 2));
  for (int32_t w : words) putword(bytes, w);
  return bytes;
}

// A .pal of the current form whose palette n holds colours 16n + i.
std::vector<uint8_t> currentpal(int32_t last) {
  std::vector<uint8_t> bytes;
  putword(bytes, 4444);
  putword(bytes, last);
  // Padding makes the header as long as one record, so palette n starts at byte 16 * (n + 1). The
  // offsets in the writing test rely on this.
  bytes.resize(16, 0);
  for (int32_t n = 0; n <= last; ++n)
    for (int i = 0; i < 16; ++i) bytes.push_back(static_cast<uint8_t>(16 * n + i));
  return bytes;
}

// Gives each test an empty game folder and a zeroed gen, so nothing stored by an earlier test is
// picked up. Files such as palettes.bin sit directly in the folder, while lumps take the prefix,
// as in game/test.pal.
class Palettes : public DrawTest {
 protected:
  void SetUp() override {
    DrawTest::SetUp();
    fs::remove_all("game");
    fs::create_directory("game");
    workfolder = "game";
    lumpprefix = "game/test";
    forget_record_sizes();
    std::fill(std::begin(gen), std::end(gen), 0);
  }
  // uicolors is global and outlives the test, so it is put back for whatever runs next.
  void TearDown() override { default_ui_colors_builtin(uicolors); }
};

TEST(PaletteConversion, SixBitToEightBit) {
  // The pairs fit 4v + 3 for nonzero v (32 gives 131), while 0 stays 0 so that black remains
  // black.
  const int32_t cases[][2] = {{0, 0}, {1, 7}, {2, 11}, {32, 131}, {63, 255}};
  for (const auto& c : cases) EXPECT_EQ(sixbit_to_eightbit(c[0]), c[1]) << c[0];
}

TEST_F(Palettes, MasterPaletteFromBothForms) {
  // palettes.bin: header 4, record 768; palette 1 has colour i = (i, 255 - i, 7).
  std::vector<uint8_t> bin;
  putword(bin, 4);
  putword(bin, 768);
  // Leaves palette 0 all zero, so the bytes pushed next begin record 1 at byte 772.
  bin.resize(4 + 768, 0);
  for (int i = 0; i < 256; ++i) {
    bin.push_back(static_cast<uint8_t>(i));
    bin.push_back(static_cast<uint8_t>(255 - i));
    bin.push_back(7);
  }
  // Three bytes a colour: 30 bytes fewer removes colours 246 to 255, which is why colour 250 is
  // checked below.
  bin.resize(bin.size() - 30);  // the last ten colours run past the end
  writeall("game/palettes.bin", bin);
  MasterPalette pal{};
  loadpalette(pal, 1);
  EXPECT_EQ(pal[200].r, 200);
  EXPECT_EQ(pal[200].g, 55);
  EXPECT_EQ(pal[200].b, 7);
  EXPECT_EQ(pal[200].a, 0);
  EXPECT_EQ(pal[250].r, 0);  // past the end reads 0
  loadpalette(pal, -3);
  EXPECT_TRUE(logged("loadpalette: invalid palnum -3"));
  // Colour 5 had red 5 from palette 1, so 0 shows that a bad number replaces the old contents
  // rather than leaving them.
  EXPECT_EQ(pal[5].r, 0);

  // Writing it back changes only that record.
  pal[3] = PalEntry{1, 2, 3, 0};
  savepalette(pal, 2);
  const std::vector<uint8_t> saved = readall("game/palettes.bin");
  // The file ended partway through record 1, and saving palette 2 must extend it to three whole
  // records.
  ASSERT_EQ(saved.size(), 4u + 3 * 768);
  // PalEntry lists blue first but the file stores red first, so {1, 2, 3, 0} lands as 3, 2, 1 at
  // bytes 9 to 11 of the record.
  EXPECT_EQ(saved[4 + 2 * 768 + 9], 3);  // red of colour 3
  EXPECT_EQ(saved[4 + 2 * 768 + 11], 1);  // blue

  // The old .mas: six-bit components 0, 1 and 63 give 0, 7 and 255.
  fs::remove("game/palettes.bin");
  // One component per word, so words 3 to 5 are the red, green and blue of colour 1. With
  // palettes.bin gone, the load has to use this lump.
  std::vector<int32_t> mas(768, 0);
  mas[3] = 0;
  mas[4] = 1;
  mas[5] = 63;
  writeall("game/test.mas", memimage(mas));
  loadpalette(pal, 0);
  EXPECT_EQ(pal[1].r, 0);
  EXPECT_EQ(pal[1].g, 7);
  EXPECT_EQ(pal[1].b, 255);
}

TEST_F(Palettes, SixteenColourPalettesOfBothForms) {
  writeall("game/test.pal", currentpal(10));
  std::vector<uint8_t> defpal;
  for (int i = 0; i < 10; ++i) putword(defpal, i == 7 ? 9 : -1);
  writeall("game/defpal4.bin", defpal);

  // Three slots of eight words. The filler cannot be mistaken for palette data, because currentpal
  // puts different values in neighbouring bytes, and so untouched words stand out.
  std::vector<int32_t> store(3 * 8, 0x7777);
  struct Case {
    const char* name;
    int32_t n, type, number;
    int32_t first;  // palette whose colours are expected; -1 zeros, -2 unchanged
  };
  // Palette -1 asks for the default of the given type and number: walkabout 7 leads to 9 through
  // defpal4.bin. When that finds nothing the slot keeps its contents, whereas 11 and -5 are
  // outside the file and blank it.
  const Case cases[] = {
      {"in_range", 10, -1, 0, 10},
      {"default_of_walkabout_7", -1, 4, 7, 9},
      {"default_none", -1, 4, 3, -2},  // a stored -1, then type -1: left alone
      {"no_type", -1, -1, 0, -2},
      {"past_last", 11, 0, 0, -1},
      {"below", -5, 0, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::fill(store.begin(), store.end(), 0x7777);
    read_palette16(store, 1, c.n, c.type, c.number);
    for (int w = 0; w < 8; ++w) {
      int32_t expected = 0x7777;
      // Each word packs two colours, the earlier in the low byte: palette 10 starts with 160 |
      // (161 << 8).
      if (c.first >= 0) expected = (16 * c.first + 2 * w) | ((16 * c.first + 2 * w + 1) << 8);
      if (c.first == -1) expected = 0;
      EXPECT_EQ(store[static_cast<size_t>(8 + w)], expected) << w;
    }
    // Slot 0 lies just before the slot being read into and must not be touched.
    EXPECT_EQ(store[0], 0x7777);
  }
  // Slots 0 to 2 exist; slot 3 would start at word 24, right past the end of the store.
  read_palette16(store, 3, 0, 0, 0);  // no such slot
  EXPECT_TRUE(logged("read_palette16: palette slot 3 is outside the store"));

  // The old memory-image form: palette n is words 8n to 8n + 7.
  std::vector<int32_t> old(24);
  for (int i = 0; i < 24; ++i) old[static_cast<size_t>(i)] = 1000 + i;
  writeall("game/test.pal", memimage(old));
  read_palette16(store, 0, 2, 0, 0);
  EXPECT_EQ(store[0], 1016);
  EXPECT_EQ(store[7], 1023);
  read_palette16(store, 0, 200, 0, 0);
  EXPECT_EQ(store[0], 0);
}

TEST_F(Palettes, WritingPastTheLastPaletteBlanksTheGap) {
  writeall("game/test.pal", currentpal(2));
  std::vector<int32_t> store(8);
  // Word w holds the bytes w + 1 and 2w + 2, so the first word gives 1, 2 and the last gives 8,
  // 16.
  for (int w = 0; w < 8; ++w) store[static_cast<size_t>(w)] = 0x0201 * (w + 1);
  write_palette16(store, 0, 5);
  const std::vector<uint8_t> bytes = readall("game/test.pal");
  // One header block plus palettes 0 to 5. The last-palette word in the header must also rise from
  // 2 to 5.
  ASSERT_EQ(bytes.size(), 16u * 7);
  EXPECT_EQ(bytes[0] | bytes[1] << 8, 4444);
  EXPECT_EQ(bytes[2] | bytes[3] << 8, 5);
  EXPECT_EQ(bytes[16 * 3], 32);  // palette 2 kept
  for (int n : {3, 4})
    for (int i = 0; i < 16; ++i) EXPECT_EQ(bytes[static_cast<size_t>(16 * (n + 1) + i)], 0) << n;
  EXPECT_EQ(bytes[16 * 6], 1);
  EXPECT_EQ(bytes[16 * 6 + 1], 2);
  EXPECT_EQ(bytes[16 * 6 + 15], 16);

  // Within the range only that record changes.
  write_palette16(store, 0, 1);
  EXPECT_EQ(readall("game/test.pal").size(), 16u * 7);
  // Byte 2 of palette 1 was 18; it now comes from the low byte of word 1, 0x0402.
  EXPECT_EQ(readall("game/test.pal")[16 * 2 + 2], 2);
}

TEST_F(Palettes, DefaultPaletteLookup) {
  EXPECT_EQ(default_palette_for(4, 2), 0);
  EXPECT_TRUE(logged("Default palette file game/defpal4.bin does not exist"));
  std::vector<uint8_t> defpal;
  for (int32_t v : {5, -1, 300}) putword(defpal, v);
  writeall("game/defpal0.bin", defpal);
  EXPECT_EQ(default_palette_for(0, 0), 5);
  EXPECT_EQ(default_palette_for(0, 1), -1);
  EXPECT_EQ(default_palette_for(0, 2), 300);
  EXPECT_EQ(default_palette_for(0, 3), 0);  // past the end

  std::vector<int32_t> table(5, 99);
  // The last argument is an inclusive index: entries 0 to 3 are filled, entry 3 with 0 because the
  // file ends there, and entry 4 keeps its 99.
  read_default_palettes(0, table, 3);
  EXPECT_EQ(table, (std::vector<int32_t>{5, -1, 300, 0, 99}));
  table = {1, 2, -3};
  write_default_palettes(0, table, 2);
  EXPECT_EQ(readall("game/defpal0.bin"), (std::vector<uint8_t>{1, 0, 2, 0, 0xFD, 0xFF}));
}

TEST_F(Palettes, GuessedDefaultsComeFromTheFirstUser) {
  // Enemies (160 words each): picture at word 53, palette 54, size 55.
  const int32_t enemies[][3] = {{3, 7, 1}, {3, 9, 1}, {1, 4, 0}};
  std::vector<uint8_t> dt1;
  for (const auto& e : enemies)
    for (int w = 0; w < 160; ++w) putword(dt1, w == 53 ? e[0] : w == 54 ? e[1] : w == 55 ? e[2] : 0);
  writeall("game/test.dt1", dt1);
  gen[GEN_LAST_ENEMY] = 2;
  std::vector<int32_t> table(6, 99);
  read_default_palettes(2, table, 4);  // no defpal2.bin: guessed
  EXPECT_EQ(table, (std::vector<int32_t>{0, 0, 0, 7, 0, 99}));
  // Entry 3 still holds 7 from the call above; its return to 0 shows that pictures without a user
  // are reset.
  guess_default_palettes(1, table, 4);
  EXPECT_EQ(table, (std::vector<int32_t>{0, 4, 0, 0, 0, 99}));
  guess_default_palettes(12, table, 1);
  EXPECT_TRUE(logged("Unknown sprite type: 12"));
}

TEST_F(Palettes, UiColourSetsAndTheirFallbacks) {
  UiColorSet builtin{};
  default_ui_colors_builtin(builtin);
  EXPECT_EQ(builtin[13], 240);
  UiColorSet old{};
  default_ui_colors_old(old);
  EXPECT_EQ(old[14], 240);
  EXPECT_EQ(old[18 + 2 * 3], 66);
  EXPECT_EQ(old[19 + 2 * 14], 252);
  EXPECT_EQ(old[48], 0);

  // Two sets of 63 words; set 1 holds 1000 + i.
  std::vector<uint8_t> bytes;
  for (int k = 0; k < 2; ++k)
    for (int i = 0; i < 63; ++i) putword(bytes, k * 1000 + i);
  writeall("game/uicolors.bin", bytes);
  gen[GEN_LAST_UICOLORS] = 1;
  struct Case {
    int32_t k;
    int32_t colour13;
  };
  // Only sets 0 and 1 are in range. Numbers 2 and -1 get the built-in colours, recognisable by 240
  // at index 13.
  const Case cases[] = {{1, 1013}, {0, 13}, {2, 240}, {-1, 240}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.k);
    UiColorSet set{};
    ReadUIColorSet(set, c.k);
    EXPECT_EQ(set[13], c.colour13);
  }
  UiColorSet set{};
  set.fill(7);
  SaveUIColors(set, 2);
  EXPECT_TRUE(logged("SaveUIColors: attempt to save colors out of range 2"));
  SaveUIColors(set, 0);
  UiColorSet back{};
  ReadUIColorSet(back, 0);
  EXPECT_EQ(back, set);
  ReadUIColorSet(back, 1);
  // The last word of set 1 is intact, so saving set 0 did not spill into its neighbour.
  EXPECT_EQ(back[62], 1062);

  fs::remove("game/uicolors.bin");
  // Set 0 is in range, but without the file it too falls back to the built-in colours.
  ReadUIColorSet(back, 0);
  EXPECT_EQ(back, builtin);
}

TEST_F(Palettes, FadeOutAndBackToTheGamePalette) {
  builtin_master_palette(gamemaster);
  // Changes one entry of the built-in palette, so that fading in to the unaltered one would be
  // noticed.
  gamemaster[9] = PalEntry{10, 20, 30, 0};
  setmasterpal(gamemaster);
  fade_out_to(0, 0, 0);
  EXPECT_TRUE(screen_faded_out());
  // The mask drops the top byte, leaving only the three colour components to compare with black.
  for (int i = 0; i < 256; ++i) EXPECT_EQ(sp.window_palette()[static_cast<size_t>(i)] & 0xFFFFFF, 0u) << i;
  fade_in_master();
  EXPECT_FALSE(screen_faded_out());
  EXPECT_EQ(sp.window_palette(), colours_of(gamemaster));
  EXPECT_EQ(masterpal[9].b, 10);
}

}  // namespace
