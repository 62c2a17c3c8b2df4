// BMP files and screenshots.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "engine/bmp.h"
#include "tests/engine/filetest.h"
#include "tests/harness/filesizelimit.h"

namespace {

using filetest::readall;

// Each char goes through uint8_t first, because a signed char of 0x80 or more would sign-extend
// and set the higher bits. The file size 65078 is stored as 36 FE 00 00 and comes back as 0x36 +
// 0xFE00. The caller must make sure that at + 3 is inside the string.
uint32_t le32(const std::string& bytes, size_t at) {
  return static_cast<uint8_t>(bytes[at]) | (static_cast<uint8_t>(bytes[at + 1]) << 8) |
         (static_cast<uint8_t>(bytes[at + 2]) << 16) | (static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 3])) << 24);
}

// What ImageMagick says of a file, or "" when it is not installed.
std::string identify(const fs::path& file) {
  if (std::system("command -v identify >/dev/null 2>&1") != 0) return "";
  const std::string command = "identify -format '%w %h %z' '" + file.string() + "' 2>/dev/null";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return "";
  char line[128] = {};
  const size_t got = std::fread(line, 1, sizeof line - 1, pipe);
  ::pclose(pipe);
  return std::string(line, got);
}

// A sandbox, a temporary page with a pattern, and a master palette to save it with.
class BmpTest : public filetest::SandboxTest {
 protected:
  void SetUp() override {
    SandboxTest::SetUp();
    // The next screenshot number is remembered per game path for the whole
    // process: each run of a test keeps its game in a folder of its own, so
    // a repeated run starts from 0000 as a fresh process does.
    static int32_t runs = 0;
    root /= "run" + std::to_string(++runs);
    std::filesystem::create_directories(root);
    page = newtemppage();
    ASSERT_GE(page, 0);
    VideoPage* p = page_at(page);
    // Rows step by 3 and columns repeat every 7. Since 320 % 7 is 5, row 1 starts 8, 9, 3 where
    // row 0 starts 0, 1, 2, so a shifted or flipped row shows up in the comparison.
    for (int i = 0; i < PAGE_BYTES; ++i) p->pixels[i] = static_cast<uint8_t>((i / PAGE_WIDTH) * 3 + i % 7);
    saved = masterpal;
    for (int i = 0; i < 256; ++i) masterpal[i] = PalEntry{static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), 7, 0};
    // Three different colour values show the byte order in the file, and the 99 shows that the
    // fourth byte is written as 0 and not copied from the entry.
    masterpal[5] = PalEntry{10, 20, 30, 99};
  }
  void TearDown() override {
    masterpal = saved;
    releasetemppage(page);
    SandboxTest::TearDown();
  }
  int32_t page = -1;
  MasterPalette saved{};
};

TEST_F(BmpTest, ScreenshotIsThePageWithTheMasterPalette) {
  const fs::path shot = savescreenbmp(root / "My Game.rpg", page);
  EXPECT_EQ(shot, root / "my game0000.bmp");
  const std::string bytes = readall(shot);
  // 54 bytes of headers, 256 palette entries of 4 bytes and 320 * 200 pixels: 54 + 1024 + 64000 =
  // 65078. The pixels therefore start at 1078.
  ASSERT_EQ(bytes.size(), 65078u);
  EXPECT_EQ(bytes.substr(0, 2), "BM");
  EXPECT_EQ(le32(bytes, 2), 65078u);
  EXPECT_EQ(le32(bytes, 10), 1078u);
  EXPECT_EQ(le32(bytes, 18), 320u);
  EXPECT_EQ(le32(bytes, 22), 200u);
  EXPECT_EQ(le32(bytes, 34), 64000u);
  EXPECT_EQ(le32(bytes, 38), 2834u);
  EXPECT_EQ(le32(bytes, 46), 256u);
  EXPECT_EQ(bytes.substr(54 + 20, 4), std::string("\x0a\x14\x1e\x00", 4));
  const VideoPage* p = page_at(page);
  for (int row = 0; row < PAGE_HEIGHT; ++row) {
    // BMP rows run bottom-up, so page row 0 is the last in the file, at 1078 + 199 * 320 = 64758.
    const std::string filerow = bytes.substr(1078 + static_cast<size_t>(199 - row) * 320, 320);
    ASSERT_EQ(filerow, std::string(p->pixels.begin() + row * 320, p->pixels.begin() + row * 320 + 320)) << row;
  }
  const std::string identified = identify(shot);
  if (!identified.empty()) {
    EXPECT_EQ(identified, "320 200 8");
  }

  BmpHeaderInfo info;
  EXPECT_EQ(readbmpinfo(shot, info), -1);
  EXPECT_EQ(info.bitcount, 8);
  EXPECT_EQ(info.width, 320);
  EXPECT_EQ(info.height, 200);
  EXPECT_EQ(info.compression, 0);
}

TEST_F(BmpTest, ScreenshotsTakeTheNextFreeNumber) {
  EXPECT_EQ(savescreenbmp(root / "a.rpg", page).filename(), "a0000.bmp");
  // The upper-case name still occupies number 2, so the search ignores case: the next shots get
  // 0001 and then 0003.
  std::ofstream(root / "A0002.BMP") << "taken";
  EXPECT_EQ(savescreenbmp(root / "a.rpg", page).filename(), "a0001.bmp");
  EXPECT_EQ(savescreenbmp(root / "a.rpg", page).filename(), "a0003.bmp");
  EXPECT_EQ(readall(root / "A0002.BMP"), "taken");

  // All 10,000 names taken: the last one is overwritten.
  for (int n = 0; n <= 9999; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "b%04d.bmp", n);
    std::ofstream(root / name) << "x";
  }
  EXPECT_EQ(savescreenbmp(root / "b.rpg", page).filename(), "b9999.bmp");
  EXPECT_EQ(fs::file_size(root / "b9999.bmp"), 65078u);
  EXPECT_EQ(fs::file_size(root / "b9998.bmp"), 1u);
  EXPECT_EQ(savescreenbmp(root / "b.rpg", page).filename(), "b9999.bmp");
}

TEST_F(BmpTest, RowsOfOddWidthsArePaddedToFourBytes) {
  const uint8_t pixels[] = {1, 2, 3, 4, 5, 6};
  ASSERT_TRUE(writebmp(root / "odd.bmp", 3, 2, pixels, masterpal));
  const std::string bytes = readall(root / "odd.bmp");
  // A row of 3 pixels takes 4 bytes, so two rows take 8. The bottom row 4, 5, 6 comes first, each
  // row ending in a zero.
  ASSERT_EQ(bytes.size(), 1078u + 8u);
  EXPECT_EQ(le32(bytes, 2), 1086u);
  EXPECT_EQ(le32(bytes, 34), 8u);
  EXPECT_EQ(bytes.substr(1078), std::string("\x04\x05\x06\x00\x01\x02\x03\x00", 8));
  const std::string identified = identify(root / "odd.bmp");
  if (!identified.empty()) {
    EXPECT_EQ(identified, "3 2 8");
  }

  // 4 by 2 needs 8 pixels and the array has 6. The size is checked before the file is created, as
  // the missing short.bmp shows below.
  EXPECT_FALSE(writebmp(root / "short.bmp", 4, 2, pixels, masterpal));  // fewer pixels than the size
  EXPECT_FALSE(writebmp(root / "zero.bmp", 0, 2, pixels, masterpal));
  EXPECT_FALSE(writebmp(root / "nofolder/x.bmp", 3, 2, pixels, masterpal));
  EXPECT_FALSE(fs::exists(root / "short.bmp"));
  EXPECT_FALSE(fs::exists(root / "zero.bmp"));
}

TEST_F(BmpTest, HeaderReaderRefusesOtherFiles) {
  std::ofstream(root / "not.bmp") << "MB and more bytes";
  std::ofstream(root / "bm.bmp") << "BM";
  BmpHeaderInfo info;
  EXPECT_EQ(readbmpinfo(root / "not.bmp", info), 0);
  EXPECT_EQ(readbmpinfo(root / "missing.bmp", info), 0);
  // -1 only means that the file starts with "BM", not that a whole header was read. With nothing
  // after the signature the width stays 0, so callers must check the fields too.
  EXPECT_EQ(readbmpinfo(root / "bm.bmp", info), -1);
  EXPECT_EQ(info.width, 0);
}

TEST(NearestColour, LeastSquaredDistanceLowestIndexFirst) {
  MasterPalette pal{};
  for (auto& e : pal) e = PalEntry{255, 255, 255, 0};
  pal[7] = PalEntry{0, 0, 100, 0};
  pal[9] = PalEntry{0, 0, 100, 0};
  pal[12] = PalEntry{3, 2, 1, 0};
  // The arguments are red, green, blue, while PalEntry starts with blue, so entry 7 is a red of
  // 100. Entries 7 and 9 tie at a distance of 10 * 10 = 100 and the lower index wins; entry 12 is
  // at 89 * 89 + 4 + 9 = 7934.
  EXPECT_EQ(nearestmastercolor(pal, 90, 0, 0), 7);
  EXPECT_EQ(nearestmastercolor(pal, 1, 2, 3), 12);
  EXPECT_EQ(nearestmastercolor(pal, 0, 0, 0), 12);
}

// A screenshot that cannot be written is told of once, not at every press
// or every tick F12 is held; a write cut short leaves no picture behind, and
// a screenshot written again brings the line back for the next failure.
TEST_F(BmpTest, AScreenshotThatCannotBeWrittenIsLoggedOnce) {
  auto failures = [&] {
    const std::string text = log();
    int32_t count = 0;
    for (size_t at = text.find("screenshot: could not write"); at != std::string::npos;
         at = text.find("screenshot: could not write", at + 1))
      ++count;
    return count;
  };
  // From a screenshot that was written, as at the start of a run.
  EXPECT_EQ(fs::file_size(savescreenbmp(root / "c.rpg", page)), 65078u);
  for (int i = 0; i < 3; ++i) savescreenbmp(root / "no such folder" / "a.rpg", page);
  EXPECT_EQ(failures(), 1);
  EXPECT_EQ(fs::file_size(savescreenbmp(root / "c.rpg", page)), 65078u);
  {
    const FileSizeLimit limit(30000);
    ASSERT_TRUE(limit.applied());
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(fs::exists(savescreenbmp(root / "d.rpg", page)));
  }
  EXPECT_EQ(failures(), 2);
  EXPECT_NE(log().find("d0000.bmp: File too large"), std::string::npos) << log();
}

}  // namespace
