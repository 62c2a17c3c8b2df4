// Video pages, the master palette and its fades, the UI colours, the
// frames-per-second counter, presentation, and the engine's start and stop.
#pragma once

#include <array>
#include <cstdint>
#include <span>

constexpr int PAGE_WIDTH = 320;
constexpr int PAGE_HEIGHT = 200;
constexpr int PAGE_BYTES = PAGE_WIDTH * PAGE_HEIGHT;
constexpr int PAGE_SLOTS = 7;
constexpr int STANDING_PAGES = 4;

// 64000 bytes, row-major, each a master-palette index.
struct VideoPage {
  std::array<uint8_t, PAGE_BYTES> pixels{};
};

// Blue, green, red and an unused fourth byte.
struct PalEntry {
  uint8_t b = 0, g = 0, r = 0, a = 0;
};
using MasterPalette = std::array<PalEntry, 256>;

constexpr int UI_COLOR_COUNT = 63;
using UiColorSet = std::array<int32_t, UI_COLOR_COUNT>;

// The page table (null = empty slot) and the current page.
extern VideoPage* pagetable[PAGE_SLOTS];
extern int32_t currentpage;
// The master palette as last set or faded.
extern MasterPalette masterpal;
// The game's UI colours (the built-in set until a game's are read).
extern UiColorSet uicolors;

// The page in a slot, or null (logged) for an empty or out-of-range slot.
VideoPage* page_at(int32_t page);
// The built-in colours in place before any game is loaded.
void builtin_master_palette(MasterPalette& pal);
void default_ui_colors_builtin(UiColorSet& set);

void engine_startup();
void engine_shutdown();
bool engine_running();

int32_t newtemppage();
// Refuses the standing pages 0..3 and out-of-range slots with the log line.
void releasetemppage(int32_t page);
void pagecopyrows(int32_t src, int32_t dst, int32_t srctop, int32_t dsttop, int32_t dstbottom);
void pagefillrows(int32_t page, int32_t colour, int32_t top, int32_t bottom);
void presentpage(int32_t page);
// Shows the page presentpage showed last once more (nothing before the first,
// or when the engine is not running): a wait keeps the window drawn with it.
void presentlastpage();
void setmasterpal(const MasterPalette& palette);
void fadetorgb(int32_t red, int32_t green, int32_t blue);
void fadetomasterpal(const MasterPalette& palette);

// The frames-per-second display (Ctrl + grave toggles it).
void toggle_fps_display();
bool fps_display_shown();

// Stops the engine when it runs, frees every page and puts back the built-in
// palette, UI colours and an empty fps state (tests).
void video_reset();
