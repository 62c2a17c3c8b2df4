// What the SDL platform hands to the window on SDL's dummy driver, which can
// save every picture it is given as a BMP file: the window is handed a
// picture only when it changed (a new page, new colours, a new window), and
// then shows all of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/backends/sdl_platform.h"
#include "engine/display.h"
#include "engine/input.h"
#include "engine/video.h"

namespace {

namespace fs = std::filesystem;

// The dummy driver's saved pictures in the working folder, oldest first: the
// names are "SDL_window<window id>-<zero-padded frame number>.bmp", and the
// frame number counts on across windows.
std::vector<fs::path> saved_frames() {
  std::vector<fs::path> frames;
  for (const fs::directory_entry& entry : fs::directory_iterator(fs::current_path())) {
    std::string name = entry.path().filename().string();
    if (name.rfind("SDL_window", 0) == 0 && entry.path().extension() == ".bmp") frames.push_back(entry.path());
  }
  auto frame_number = [](const fs::path& path) {
    std::string name = path.stem().string();
    return name.substr(name.rfind('-') + 1);
  };
  std::sort(frames.begin(), frames.end(),
            [&](const fs::path& a, const fs::path& b) { return frame_number(a) < frame_number(b); });
  return frames;
}

struct Picture {
  int width = 0, height = 0;
  std::vector<uint32_t> rgb;  // 0xRRGGBB, top row first
};

uint32_t little_endian(const std::vector<char>& bytes, size_t at, int count) {
  uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = (value << 8) | static_cast<uint8_t>(bytes[at + static_cast<size_t>(i)]);
  return value;
}

// An uncompressed 24- or 32-bit BMP as SDL saves it.
bool read_bmp(const fs::path& path, Picture& picture) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M') return false;
  size_t offset = little_endian(bytes, 10, 4);
  picture.width = static_cast<int>(little_endian(bytes, 18, 4));
  auto rows = static_cast<int32_t>(little_endian(bytes, 22, 4));
  int bpp = static_cast<int>(little_endian(bytes, 28, 2));
  if ((bpp != 24 && bpp != 32) || picture.width <= 0 || rows == 0) return false;
  bool bottomup = rows > 0;
  picture.height = bottomup ? rows : -rows;
  size_t stride = (static_cast<size_t>(picture.width) * static_cast<size_t>(bpp / 8) + 3) / 4 * 4;
  if (offset + stride * static_cast<size_t>(picture.height) > bytes.size()) return false;
  picture.rgb.assign(static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height), 0);
  for (int y = 0; y < picture.height; ++y) {
    size_t row = offset + stride * static_cast<size_t>(bottomup ? picture.height - 1 - y : y);
    for (int x = 0; x < picture.width; ++x) {
      picture.rgb[static_cast<size_t>(y * picture.width + x)] =
          little_endian(bytes, row + static_cast<size_t>(x) * static_cast<size_t>(bpp / 8), 3);
    }
  }
  return true;
}

class SdlPresent : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (!driver || std::string(driver) != "dummy") GTEST_SKIP() << "needs SDL's dummy video driver";
    for (const fs::path& old : saved_frames()) fs::remove(old);
    setenv("SDL_VIDEO_DUMMY_SAVE_FRAMES", "1", 1);
    video_reset();
    display_reset();
    input_reset();
    set_platform(sdl_platform());
  }
  void TearDown() override {
    if (engine_running()) engine_shutdown();
    set_platform(nullptr);
    unsetenv("SDL_VIDEO_DUMMY_SAVE_FRAMES");
    for (const fs::path& old : saved_frames()) fs::remove(old);
  }
  // The newest saved picture is page 1 doubled through the palette.
  void expect_last_frame_shows_page(const MasterPalette& pal) {
    std::vector<fs::path> frames = saved_frames();
    ASSERT_FALSE(frames.empty());
    Picture picture;
    ASSERT_TRUE(read_bmp(frames.back(), picture)) << frames.back();
    ASSERT_EQ(picture.width, 640);
    ASSERT_EQ(picture.height, 400);
    int mismatches = 0;
    for (int y = 0; y < 400 && mismatches < 5; ++y) {
      for (int x = 0; x < 640 && mismatches < 5; ++x) {
        const PalEntry& e = pal[page_at(1)->pixels[static_cast<size_t>(y / 2 * PAGE_WIDTH + x / 2)]];
        uint32_t expected = (uint32_t{e.r} << 16) | (uint32_t{e.g} << 8) | e.b;
        uint32_t got = picture.rgb[static_cast<size_t>(y * 640 + x)];
        if (got != expected) {
          ++mismatches;
          ADD_FAILURE() << "window (" << x << ", " << y << ") is " << std::hex << got << " instead of " << expected;
        }
      }
    }
  }
};

void fill_pattern(int shift) {
  VideoPage* page = page_at(1);
  for (int y = 0; y < PAGE_HEIGHT; ++y) {
    for (int x = 0; x < PAGE_WIDTH; ++x) {
      page->pixels[static_cast<size_t>(y * PAGE_WIDTH + x)] = static_cast<uint8_t>((x * 7 + y * 13 + shift) & 255);
    }
  }
}

TEST_F(SdlPresent, WindowIsHandedOverOnlyWhenItsPictureChanges) {
  for (int depth : {8, 32}) {
    SCOPED_TRACE(testing::Message() << "depth " << depth);
    display_reset();
    display_setoption("depth", depth);
    engine_startup();
    MasterPalette pal;
    builtin_master_palette(pal);
    setmasterpal(pal);
    fill_pattern(depth);
    size_t frames = saved_frames().size();
    presentpage(1);
    ASSERT_EQ(saved_frames().size(), frames + 1);
    expect_last_frame_shows_page(pal);
    // The window's first events (shown, exposed) may ask for one more whole
    // picture; after that an unchanged picture is not handed over again.
    snapshotkeys();
    presentpage(1);
    frames = saved_frames().size();
    presentpage(1);
    presentpage(1);
    EXPECT_EQ(saved_frames().size(), frames);

    // A few changed rows: the window shows the new rows and keeps the others.
    pagefillrows(1, 3, 120, 125);
    presentpage(1);
    ASSERT_EQ(saved_frames().size(), frames + 1);
    expect_last_frame_shows_page(pal);

    // New colours for the same indices.
    for (PalEntry& e : pal) e.r = static_cast<uint8_t>(255 - e.r);
    setmasterpal(pal);
    presentpage(1);
    ASSERT_EQ(saved_frames().size(), frames + 2);
    expect_last_frame_shows_page(pal);

    // A recreated window gets the whole picture again.
    display_togglewindowed();
    display_togglewindowed();
    presentpage(1);
    ASSERT_EQ(saved_frames().size(), frames + 3);
    expect_last_frame_shows_page(pal);
    engine_shutdown();
  }
}

}  // namespace
