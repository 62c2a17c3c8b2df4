// Video pages, the master palette and its fades, the UI colours, the
// frames-per-second counter, presentation, and the engine's start and stop.
#include "engine/video.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "engine/debuglog.h"
#include "engine/display.h"
#include "engine/draw.h"
#include "engine/fonts.h"
#include "engine/input.h"
#include "engine/platform.h"
#include "engine/util.h"
#include "engine/valuestack.h"

// The index into this table is the page number used throughout. Slots 0..3 are the standing pages
// and 4..6 are for temporary ones, and a null entry is a free slot that newtemppage may fill.
VideoPage* pagetable[PAGE_SLOTS] = {};
int32_t currentpage = 0;
MasterPalette masterpal;
UiColorSet uicolors;

namespace {

// True while masterpal holds colours the display has not been given. setmasterpal raises it, and
// the next presentpage or fade clears it.
bool palettepending = false;
bool running = false;
// The page presentpage showed last (-1: none since the engine started).
int32_t lastshownpage = -1;

// Frames-per-second counter.
int32_t fpsframes = 0;
double fpslastupdate = 0.0;
std::string fpstext;
bool fpsshown = false;

// Both built-in colour sets are in place from the start, before any game's.
struct VideoDefaults {
  // masterpal and uicolors are defined earlier in this same source, so they are initialised before
  // this constructor fills them. Moving the object above them would lose that guarantee.
  VideoDefaults() {
    builtin_master_palette(masterpal);
    default_ui_colors_builtin(uicolors);
  }
} video_defaults;

PalEntry rgb(int r, int g, int b) {
  PalEntry e;
  e.r = static_cast<uint8_t>(std::clamp(r, 0, 255));
  e.g = static_cast<uint8_t>(std::clamp(g, 0, 255));
  e.b = static_cast<uint8_t>(std::clamp(b, 0, 255));
  return e;
}

// Hue 0..360, saturation and lightness 0..1, to a palette entry.
PalEntry from_hsl(double hue, double saturation, double lightness) {
  // Example: hue 24, saturation 0.7, lightness 0.08 gives chroma 0.112, sector 0.4 and second
  // 0.0448. Case 0 applies, m is 0.024, and the entry becomes red 35, green 18, blue 6.
  double chroma = (1.0 - std::fabs(2.0 * lightness - 1.0)) * saturation;
  double sector = hue / 60.0;
  double second = chroma * (1.0 - std::fabs(std::fmod(sector, 2.0) - 1.0));
  double r = 0, g = 0, b = 0;
  switch (static_cast<int>(sector) % 6) {
    case 0: r = chroma; g = second; break;
    case 1: r = second; g = chroma; break;
    case 2: g = chroma; b = second; break;
    case 3: g = second; b = chroma; break;
    case 4: r = second; b = chroma; break;
    default: r = chroma; b = second; break;
  }
  double m = lightness - chroma / 2.0;
  auto channel = [m](double c) { return round_half_even((c + m) * 255.0); };
  return rgb(channel(r), channel(g), channel(b));
}

// Moves every channel of the master palette toward its target by at most 8.
int step_toward(int channel, int target) {
  // The difference caps the last step so the channel lands on its target without swinging around
  // it: 200 toward 190 goes to 192, then 190.
  int difference = channel - target;
  if (difference > 0) return channel - std::min(difference, 8);
  if (difference < 0) return channel + std::min(-difference, 8);
  return channel;
}

// Takes inputmutex, so a caller must not hold it already: std::mutex cannot be locked twice by one
// thread. That is why presentpage, which needs the lock for presenting too, sets the palette
// itself.
void apply_masterpal_locked() {
  std::lock_guard<std::mutex> lock(inputmutex);
  display_setpalette(masterpal);
  palettepending = false;
}

// Blocks for the whole fade and edits masterpal in place, so the goal is also the master palette
// afterwards. 32 steps of up to 8 cover 256, more than the largest channel distance of 255, so the
// goal is reached whatever the start. The sleeps alone take 32 * 15 = 480 ms, even when the
// colours already match.
template <class TargetFn>
void fade(TargetFn target_of) {
  // Shows a palette that was set but not yet displayed, so the fade visibly starts from those
  // colours and not one step into them.
  if (palettepending) apply_masterpal_locked();
  for (int step = 0; step < 32; ++step) {
    for (int i = 0; i < 256; ++i) {
      PalEntry goal = target_of(i);
      PalEntry& e = masterpal[static_cast<size_t>(i)];
      e.r = static_cast<uint8_t>(step_toward(e.r, goal.r));
      e.g = static_cast<uint8_t>(step_toward(e.g, goal.g));
      e.b = static_cast<uint8_t>(step_toward(e.b, goal.b));
    }
    apply_masterpal_locked();
    platform().sleep_ms(15);
  }
}

// Works in whole tenths, rounded down, and drops a zero decimal: 50 frames in 1.5 seconds give 333
// and "33.3", 45 frames give 300 and "30". elapsed must not be zero; presentpage passes more than
// 1.0.
std::string fps_value_text(int32_t frames, double elapsed) {
  int64_t tenths = static_cast<int64_t>(std::floor(frames * 10.0 / elapsed));
  char text[32];
  if (tenths % 10 != 0) {
    std::snprintf(text, sizeof text, "%lld.%lld", static_cast<long long>(tenths / 10), static_cast<long long>(tenths % 10));
  } else {
    std::snprintf(text, sizeof text, "%lld", static_cast<long long>(tenths / 10));
  }
  return text;
}

}  // namespace

VideoPage* page_at(int32_t page) {
  if (page < 0 || page >= PAGE_SLOTS) {
    debuglogline("page " + std::to_string(page) + " is out of range 0.." + std::to_string(PAGE_SLOTS - 1));
    return nullptr;
  }
  if (!pagetable[page]) {
    debuglogline("page " + std::to_string(page) + " is not allocated");
    return nullptr;
  }
  return pagetable[page];
}

void builtin_master_palette(MasterPalette& pal) {
  // 0..15: black, two warm dark greys, then a grey ramp up to near white.
  pal[0] = rgb(0, 0, 0);
  pal[1] = rgb(35, 34, 34);
  pal[2] = rgb(49, 47, 43);
  for (int i = 3; i < 16; ++i) {
    // Integer division spreads the ramp over 64..255: i = 3 gives 64, i = 4 gives 64 + 191 / 12 =
    // 79, and i = 15 gives 255.
    int level = 64 + (i - 3) * 191 / 12;
    pal[static_cast<size_t>(i)] = rgb(level, level, level);
  }
  // 16..255: fifteen ramps of sixteen shades, dark to light, around the hue
  // circle; the last ramp is a pale blue that ends on colour 255.
  for (int ramp = 0; ramp < 15; ++ramp) {
    double hue = ramp * 24.0;
    for (int shade = 0; shade < 16; ++shade) {
      double lightness = 0.08 + shade * 0.84 / 15.0;
      pal[static_cast<size_t>(16 + ramp * 16 + shade)] = from_hsl(hue, 0.7, lightness);
    }
  }
  // Index 255 is also the lightest shade of the last ramp (16 + 14 * 16 + 15), so this has to
  // follow the loops or they would overwrite it.
  pal[255] = rgb(238, 249, 255);
}

void default_ui_colors_builtin(UiColorSet& set) {
  static constexpr int32_t builtin[48] = {
      0,   144, 80,  110, 240, 102, 144, 244, 215, 242, 67,  212, 215, 240, 0,   220,
      110, 0,   242, 40,  211, 221, 83,  90,  182, 173, 100, 159, 115, 60,  132, 156,
      98,  105, 195, 204, 70,  66,  217, 210, 87,  82,  108, 232, 54,  116, 48,  160};
  // The table covers 48 of the 63 entries. Clearing first leaves 48..62 at 0 and not at values
  // from an earlier set.
  set.fill(0);
  std::copy(std::begin(builtin), std::end(builtin), set.begin());
}

void engine_startup() {
  display_allocpages(pagetable);
  setclip(0, 0, PAGE_WIDTH - 1, PAGE_HEIGHT - 1);
  display_open();
  currentpage = 0;
  lastshownpage = -1;
  releasevaluestack();
  input_clear_tables();
  inputpoll_start();
  display_hidecursor();
  setmouserect(0, PAGE_WIDTH - 1, 0, PAGE_HEIGHT - 1);
  // Starts the first counting interval now. Left at an older time, the first presentpage would
  // average its frame over the whole gap.
  fpslastupdate = platform().clock_seconds();
  fpsframes = 0;
  fpstext.clear();
  running = true;
}

void engine_shutdown() {
  display_close();
  inputpoll_stop();
  display_freepages(pagetable);
  currentpage = 0;
  releasevaluestack();
  running = false;
  // Last: the platform itself (the whole of SDL) once nothing else uses it.
  platform().shutdown();
}

bool engine_running() { return running; }

// Takes the lowest free slot and returns a page filled with colour 0. The caller owns it until
// releasetemppage or shut-down. With the standing pages in place three can exist at once; on
// failure the result is -1, which is no valid page number.
int32_t newtemppage() {
  for (int32_t slot = 0; slot < PAGE_SLOTS; ++slot) {
    if (pagetable[slot]) continue;
    pagetable[slot] = new (std::nothrow) VideoPage();
    if (!pagetable[slot]) {
      fatalprompt("Unable to allocate temp video page");
      return -1;
    }
    return slot;
  }
  fatalprompt("Max number of temp video pages exceeded");
  return -1;
}

void releasetemppage(int32_t page) {
  // The standing pages live until shut-down; only slots 4..6 are released.
  if (page < STANDING_PAGES || page >= PAGE_SLOTS || !pagetable[page]) {
    debuglogline("Tried to free unallocated page " + std::to_string(page));
    return;
  }
  delete pagetable[page];
  pagetable[page] = nullptr;
  // currentpage must not be left naming an empty slot, so it falls back to standing page 0.
  if (currentpage == page) currentpage = 0;
}

void pagecopyrows(int32_t src, int32_t dst, int32_t srctop, int32_t dsttop, int32_t dstbottom) {
  VideoPage* from = page_at(src);
  VideoPage* to = page_at(dst);
  if (!from || !to) return;
  srctop = keep_in_range(srctop, 0, PAGE_HEIGHT - 1);
  dsttop = keep_in_range(dsttop, 0, PAGE_HEIGHT - 1);
  // dstbottom is inclusive, and the count is cut to what fits below both top rows: srctop 190 with
  // rows 0..199 copies 10. A bottom above the top gives 0 rows. The 64-bit sum keeps an extreme
  // dstbottom from overflowing.
  int32_t rows = keep_in_range(saturate32(int64_t{dstbottom} - dsttop + 1), 0,
                               smaller_of(PAGE_HEIGHT - srctop, PAGE_HEIGHT - dsttop));
  // memmove, because src and dst may be the same page with overlapping rows.
  std::memmove(to->pixels.data() + dsttop * PAGE_WIDTH, from->pixels.data() + srctop * PAGE_WIDTH,
               static_cast<size_t>(rows) * PAGE_WIDTH);
}

void pagefillrows(int32_t page, int32_t colour, int32_t top, int32_t bottom) {
  VideoPage* p = page_at(page);
  if (!p) return;
  currentpage = page;
  if (colour == -1) colour = uicolors[0];
  top = keep_in_range(top, 0, PAGE_HEIGHT - 1);
  // bottom is raised to at least top, so one row or more is filled: top 50 with bottom 10 fills
  // row 50. pagecopyrows copies nothing in the same case.
  bottom = keep_in_range(bottom, top, PAGE_HEIGHT - 1);
  std::memset(p->pixels.data() + top * PAGE_WIDTH, static_cast<uint8_t>(colour),
              static_cast<size_t>(bottom - top + 1) * PAGE_WIDTH);
}

void presentpage(int32_t page) {
  VideoPage* p = page_at(page);
  if (!p) return;
  ++fpsframes;
  double now = platform().clock_seconds();
  double elapsed = now - fpslastupdate;
  if (elapsed > 1.0) {
    fpstext = "fps:" + fps_value_text(fpsframes, elapsed);
    fpslastupdate = now;
    fpsframes = 0;
  }
  // Drawn before the pixels go to the display, so the text appears with this very frame.
  if (fpsshown) printedged(fpstext, 255, 190, uicolors[13], page);
  lastshownpage = page;
  std::lock_guard<std::mutex> lock(inputmutex);
  // The new palette goes out under the same lock and ahead of the page, so a page drawn for it is
  // not presented with the old colours.
  if (palettepending) {
    display_setpalette(masterpal, false);
    palettepending = false;
  }
  display_present(p->pixels.data());
}

void presentlastpage() {
  // The last page may have been a temporary one released since. Testing its slot here skips it
  // quietly, where page_at would write a log line on each call.
  if (running && lastshownpage >= 0 && pagetable[lastshownpage]) presentpage(lastshownpage);
}

// Changes nothing on screen by itself; the colours show with the next presentpage or at the start
// of a fade.
void setmasterpal(const MasterPalette& palette) {
  masterpal = palette;
  palettepending = true;
}

void fadetorgb(int32_t red, int32_t green, int32_t blue) {
  // A script may pass any number; the channels are bytes.
  PalEntry goal = rgb(red, green, blue);
  fade([&](int) { return goal; });
}

void fadetomasterpal(const MasterPalette& palette) {
  // A copy, since the caller may pass the master palette itself.
  MasterPalette target = palette;
  fade([&](int i) { return target[static_cast<size_t>(i)]; });
}

void toggle_fps_display() { fpsshown = !fpsshown; }

bool fps_display_shown() { return fpsshown; }

void video_reset() {
  if (running) engine_shutdown();
  // Needed even when the engine never ran, since newtemppage can fill slots without
  // engine_startup.
  display_freepages(pagetable);
  currentpage = 0;
  palettepending = false;
  lastshownpage = -1;
  builtin_master_palette(masterpal);
  default_ui_colors_builtin(uicolors);
  fpsframes = 0;
  fpslastupdate = 0.0;
  fpstext.clear();
  fpsshown = false;
}
