// The SDL platform: the scan-code table, start and stop with the poll thread on
// SDL's dummy driver, SIGTERM as the window-close request, and (only when the
// window end-to-end script runs it under Xvfb) a real window captured pixel
// for pixel.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/backends/sdl_platform.h"
#include "engine/display.h"
#include "engine/input.h"
#include "engine/video.h"

namespace {

// SDL scancodes by their USB HID numbers, which is what SDL uses.
constexpr int HID_A = 4, HID_ENTER = 40, HID_ESCAPE = 41, HID_F12 = 69, HID_PAUSE = 72,
              HID_HOME = 74, HID_PAGEUP = 75, HID_DELETE = 76, HID_RIGHT = 79, HID_LEFT = 80,
              HID_DOWN = 81, HID_UP = 82, HID_KP_ENTER = 88, HID_KP_1 = 89, HID_KP_8 = 96,
              HID_KP_PERIOD = 99, HID_LCTRL = 224, HID_RALT = 230;

TEST(SdlPlatform, ScanCodesMapToPcSet1) {
  struct Case {
    int sdl, set1;
  };
  const Case cases[] = {
      {HID_ESCAPE, 1}, {HID_A, 30},     {HID_ENTER, 28}, {HID_KP_ENTER, 28}, {HID_LCTRL, 29},
      {HID_RALT, 56},  {HID_F12, 88},   {HID_PAUSE, 69}, {HID_HOME, 71},     {HID_UP, 72},
      {HID_KP_8, 72},  {HID_PAGEUP, 73}, {HID_LEFT, 75}, {HID_RIGHT, 77},    {HID_KP_1, 79},
      {HID_DOWN, 80},  {HID_DELETE, 83}, {HID_KP_PERIOD, 83},
      {0, 0},          {-5, 0},          {100000, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(sdl_scancode_to_set1(c.sdl), c.set1) << "SDL scancode " << c.sdl;
}

class SdlEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    video_reset();
    display_reset();
    input_reset();
    set_platform(sdl_platform());
  }
  void TearDown() override {
    if (engine_running()) engine_shutdown();
    set_platform(nullptr);
  }
};

TEST_F(SdlEngine, StartsPresentsAndStopsOnTheDummyDriver) {
  engine_startup();
  ASSERT_TRUE(engine_running());
  pagefillrows(1, 7, 0, 199);
  MasterPalette pal;
  builtin_master_palette(pal);
  setmasterpal(pal);
  presentpage(1);
  snapshotkeys();
  display_togglewindowed();
  display_togglewindowed();
  presentpage(1);
  engine_shutdown();  // joins the poll thread, then SDL goes
  EXPECT_FALSE(engine_running());
  // A second run starts SDL again.
  engine_startup();
  presentpage(0);
  engine_shutdown();
}

TEST_F(SdlEngine, SigtermBecomesTheWindowCloseRequest) {
  engine_startup();
  snapshotkeys();
  ASSERT_EQ(keystate(-1), 0);
  std::raise(SIGTERM);
  snapshotkeys();
  EXPECT_EQ(keystate(-1), 1);
  snapshotkeys();
  EXPECT_EQ(keystate(-1), 0);
}

// Runs a command and gives its standard output.
std::string run(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
    pclose(pipe);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// A binary PPM (P6) as width, height and RGB bytes.
bool read_ppm(const std::string& path, int& width, int& height, std::vector<uint8_t>& rgb) {
  std::ifstream file(path, std::ios::binary);
  std::string magic;
  int maxval = 0;
  file >> magic >> width >> height >> maxval;
  if (magic != "P6" || maxval != 255 || width <= 0 || height <= 0) return false;
  file.get();
  rgb.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
  file.read(reinterpret_cast<char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
  return static_cast<bool>(file);
}

// Run by tests/engine/e2e_window.sh under Xvfb with SDL's X11 driver.
TEST_F(SdlEngine, RealWindowShowsThePageScaledBy2) {
  const char* capture = std::getenv("TALEMILL_E2E_WINDOW");
  if (!capture || !std::getenv("DISPLAY")) GTEST_SKIP() << "only under the window end-to-end script";
  std::string title = "talemill window check " + std::to_string(getpid());
  engine_startup();
  display_settitle(title);
  ASSERT_EQ(display.width, 640);
  ASSERT_EQ(display.height, 400);

  // Every page pixel differs from its neighbours, so any shift or wrong
  // scale shows; the colours are the built-in palette's.
  for (int y = 0; y < PAGE_HEIGHT; ++y) {
    for (int x = 0; x < PAGE_WIDTH; ++x) page_at(1)->pixels[static_cast<size_t>(y * PAGE_WIDTH + x)] = static_cast<uint8_t>((x * 7 + y * 13) & 255);
  }
  MasterPalette pal;
  builtin_master_palette(pal);
  setmasterpal(pal);
  presentpage(1);

  std::string id = run("xdotool search --sync --name '" + title + "' | head -1");
  ASSERT_FALSE(id.empty()) << "window not found";
  // The window is captured until it shows the page (a window just mapped may
  // not show it yet on a busy machine), for at most about 10 s; the last
  // capture's mismatches are reported.
  std::string shot = std::string(capture) + "/window.ppm";
  int mismatches = 0;
  std::vector<std::string> firstmismatches;
  for (int attempt = 0; attempt < 50; ++attempt) {
    for (int i = 0; i < 5; ++i) {
      presentpage(1);
      platform().sleep_ms(20);
    }
    ASSERT_EQ(std::system(("import -window " + id + " -depth 8 ppm:" + shot).c_str()), 0);
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    ASSERT_TRUE(read_ppm(shot, width, height, rgb));
    ASSERT_EQ(width, 640);
    ASSERT_EQ(height, 400);
    mismatches = 0;
    firstmismatches.clear();
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const PalEntry& e = pal[page_at(1)->pixels[static_cast<size_t>(y / 2 * PAGE_WIDTH + x / 2)]];
        const uint8_t* p = &rgb[(static_cast<size_t>(y) * 640 + static_cast<size_t>(x)) * 3];
        if ((p[0] != e.r || p[1] != e.g || p[2] != e.b) && ++mismatches <= 5) {
          firstmismatches.push_back("window (" + std::to_string(x) + ", " + std::to_string(y) + ") is " +
                                    std::to_string(p[0]) + "," + std::to_string(p[1]) + "," +
                                    std::to_string(p[2]) + " instead of " + std::to_string(e.r) + "," +
                                    std::to_string(e.g) + "," + std::to_string(e.b));
        }
      }
    }
    if (mismatches == 0) break;
  }
  for (const std::string& mismatch : firstmismatches) ADD_FAILURE() << mismatch;
  EXPECT_EQ(mismatches, 0);

  // A key sent to the window reaches the key table by its set-1 code.
  ASSERT_EQ(std::system(("xdotool key --window " + id + " Escape").c_str()), 0);
  int32_t escape = 0;
  for (int pass = 0; pass < 200 && escape <= 1; ++pass) {
    setwait(10);
    snapshotkeys();
    escape = keystate(SC_ESCAPE);
    dowait();
  }
  EXPECT_GT(escape, 1);
}

}  // namespace
