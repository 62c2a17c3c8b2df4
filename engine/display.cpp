// The graphics back-end: window size and letterbox from the options, the page
// scaled into the window's frame buffer (with the smoothing filter), the colour
// table, and the platform's keys, mouse and joysticks in page terms.
#include "engine/display.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "engine/debuglog.h"
#include "engine/platform.h"
#include "engine/util.h"

DisplaySettings display;
uint32_t display_colourtable[256];

namespace {

struct MouseReading {
  int32_t x = 0, y = 0, wheel = 0, buttons = 0;
};
MouseReading lastmouse;
// A window of the current size is open on the platform.
bool windowopen = false;

// The page and colours of the last picture handed to the window, so that an
// unchanged one (an idle screen, tick after tick) is not built again while
// the window still shows it.
std::array<uint8_t, PAGE_BYTES> lastpage;
uint32_t lastcolours[256];
bool lastpagevalid = false;

// The border setting stays as asked; zoom 3 never has one and zoom 1 in 24/32
// bit always has one, whatever was asked.
void recompute_window_size() {
  bool border = display.border != 0;
  if (display.zoom == 3) border = false;
  if (display.zoom == 1 && display.depth != 8) border = true;
  display.letterbox = border ? display.zoom * 10 : 0;
  display.width = PAGE_WIDTH * display.zoom;
  display.height = PAGE_HEIGHT * display.zoom + 2 * display.letterbox;
  // At zoom 1 in 24/32-bit mode the window is the 320 by 240 mode, with the
  // picture 10 rows down and 30 rows under it.
  if (display.zoom == 1 && display.depth != 8) display.height = 240;
}

// One page row into one window row: each pixel becomes a run of zoom values.
template <class Pixel, class Lookup>
void scale_row(const uint8_t* src, Pixel* dst, int zoom, Lookup colour_of) {
  if (zoom == 1) {
    for (int x = 0; x < PAGE_WIDTH; ++x) dst[x] = colour_of(src[x]);
  } else if (zoom == 2) {
    for (int x = 0; x < PAGE_WIDTH; ++x) {
      Pixel v = colour_of(src[x]);
      dst[2 * x] = v;
      dst[2 * x + 1] = v;
    }
  } else {
    for (int x = 0; x < PAGE_WIDTH; ++x) {
      Pixel v = colour_of(src[x]);
      dst[3 * x] = v;
      dst[3 * x + 1] = v;
      dst[3 * x + 2] = v;
    }
  }
}

template <class Pixel>
Pixel* row_at(uint8_t* base, int pitch, int row) {
  return reinterpret_cast<Pixel*>(base + static_cast<ptrdiff_t>(row) * pitch);
}

// Edge smoothing over the picture rows, in place, top to bottom: a pixel whose
// above-right and below-left neighbours agree takes their value, else one
// whose above-left and below-right agree takes theirs.
template <class Pixel>
void smooth_picture(uint8_t* picture, int pitch, int width, int rows) {
  int step = width <= 640 ? 2 : 1;
  for (int row = 1; row <= rows - 2; row += step) {
    const Pixel* above = row_at<Pixel>(picture, pitch, row - 1);
    Pixel* here = row_at<Pixel>(picture, pitch, row);
    const Pixel* below = row_at<Pixel>(picture, pitch, row + 1);
    for (int x = 1; x <= width - 2; ++x) {
      if (above[x + 1] == below[x - 1]) {
        here[x] = above[x + 1];
      } else if (above[x - 1] == below[x + 1]) {
        here[x] = above[x - 1];
      }
    }
  }
}

template <class Pixel, class Lookup>
void present_into(const uint8_t* pixels, uint8_t* picture, int pitch, Lookup colour_of) {
  int zoom = display.zoom;
  size_t rowbytes = static_cast<size_t>(PAGE_WIDTH) * zoom * sizeof(Pixel);
  for (int y = 0; y < PAGE_HEIGHT; ++y) {
    Pixel* first = row_at<Pixel>(picture, pitch, y * zoom);
    scale_row(pixels + y * PAGE_WIDTH, first, zoom, colour_of);
    for (int copy = 1; copy < zoom; ++copy) std::memcpy(row_at<Pixel>(picture, pitch, y * zoom + copy), first, rowbytes);
  }
}

// Each colour-table value twice, as the two window pixels of one page pixel
// at zoom 2; rebuilt with the table.
uint64_t colourpairs[256];
// The colour table split by byte (blue, green, red, alpha): four 256-byte
// tables that the vector path keeps in registers; rebuilt with the table.
alignas(64) uint8_t colourplanes[4][256];

// 32-bit zoom 2, the common case: eight page pixels are read at once and each
// pair of them is written as 16 bytes into both window rows, so the picture is
// written once and never read back.
void present_zoom2_32_portable(const uint8_t* pixels, uint8_t* picture, int pitch) {
  using Quad = uint64_t __attribute__((vector_size(16)));
  for (int y = 0; y < PAGE_HEIGHT; ++y) {
    const uint8_t* src = pixels + y * PAGE_WIDTH;
    uint8_t* upper = picture + static_cast<ptrdiff_t>(2 * y) * pitch;
    uint8_t* lower = upper + pitch;
    for (int x = 0; x < PAGE_WIDTH; x += 8) {
      uint64_t eight;
      std::memcpy(&eight, src + x, 8);
      for (int pair = 0; pair < 4; ++pair) {
        Quad quad = {colourpairs[eight & 0xFF], colourpairs[(eight >> 8) & 0xFF]};
        eight >>= 16;
        std::memcpy(upper + 8 * x + 16 * pair, &quad, sizeof quad);
        std::memcpy(lower + 8 * x + 16 * pair, &quad, sizeof quad);
      }
    }
  }
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define DISPLAY_HAVE_VECTOR_PATH 1
#define DISPLAY_VECTOR_TARGET __attribute__((target("avx512f,avx512bw,avx512vbmi")))

// The order the 64 page pixels of a block are loaded in, so that after the
// byte, word and doubled-dword interleaves (which work inside each 16-byte
// lane) the eight 64-byte results come out as consecutive window pixels:
// lane L of result m must hold page pixels 8m + 2L and 8m + 2L + 1, and the
// interleaves put loaded byte 16L + 4q + 2h + e into lane L of result 2q + h.
constexpr std::array<uint8_t, 64> vector_load_order() {
  std::array<uint8_t, 64> order{};
  for (int p = 0; p < 64; ++p) {
    int lane = p >> 4, quarter = (p >> 2) & 3, half = (p >> 1) & 1, odd = p & 1;
    order[static_cast<size_t>(p)] = static_cast<uint8_t>(16 * quarter + 8 * half + 2 * lane + odd);
  }
  return order;
}
alignas(64) constexpr std::array<uint8_t, 64> VECTOR_LOAD_ORDER = vector_load_order();

// The same picture as the portable path, 64 page pixels at a time: each byte
// of the colour is looked up in its 256-byte table held in four registers
// (two 128-entry permutes, chosen by the index's top bit), the four bytes are
// interleaved into colours, each colour doubled, and both window rows written
// with full 64-byte stores.
// GCC 12's own intrinsic headers trip -Wuninitialized on their undefined
// pass-through operands; nothing of ours is uninitialised here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
DISPLAY_VECTOR_TARGET void present_zoom2_32_vector(const uint8_t* pixels, uint8_t* picture, int pitch) {
  const __m512i order = _mm512_load_si512(VECTOR_LOAD_ORDER.data());
  __m512i plane[4][4];
  for (int channel = 0; channel < 4; ++channel) {
    for (int part = 0; part < 4; ++part) plane[channel][part] = _mm512_load_si512(colourplanes[channel] + 64 * part);
  }
  for (int y = 0; y < PAGE_HEIGHT; ++y) {
    const uint8_t* src = pixels + y * PAGE_WIDTH;
    uint8_t* upper = picture + static_cast<ptrdiff_t>(2 * y) * pitch;
    uint8_t* lower = upper + pitch;
    for (int x = 0; x < PAGE_WIDTH; x += 64) {
      __m512i index = _mm512_permutexvar_epi8(order, _mm512_loadu_si512(src + x));
      __mmask64 upperhalf = _mm512_movepi8_mask(index);
      __m512i channel[4];
      for (int c = 0; c < 4; ++c) {
        channel[c] = _mm512_mask_blend_epi8(upperhalf, _mm512_permutex2var_epi8(plane[c][0], index, plane[c][1]),
                                            _mm512_permutex2var_epi8(plane[c][2], index, plane[c][3]));
      }
      __m512i bluegreen_lo = _mm512_unpacklo_epi8(channel[0], channel[1]);
      __m512i bluegreen_hi = _mm512_unpackhi_epi8(channel[0], channel[1]);
      __m512i redalpha_lo = _mm512_unpacklo_epi8(channel[2], channel[3]);
      __m512i redalpha_hi = _mm512_unpackhi_epi8(channel[2], channel[3]);
      const __m512i colours[4] = {
          _mm512_unpacklo_epi16(bluegreen_lo, redalpha_lo), _mm512_unpackhi_epi16(bluegreen_lo, redalpha_lo),
          _mm512_unpacklo_epi16(bluegreen_hi, redalpha_hi), _mm512_unpackhi_epi16(bluegreen_hi, redalpha_hi)};
      uint8_t* upperout = upper + 8 * x;
      uint8_t* lowerout = lower + 8 * x;
      for (int quarter = 0; quarter < 4; ++quarter) {
        __m512i first = _mm512_unpacklo_epi32(colours[quarter], colours[quarter]);
        __m512i second = _mm512_unpackhi_epi32(colours[quarter], colours[quarter]);
        _mm512_storeu_si512(upperout + 128 * quarter, first);
        _mm512_storeu_si512(upperout + 128 * quarter + 64, second);
        _mm512_storeu_si512(lowerout + 128 * quarter, first);
        _mm512_storeu_si512(lowerout + 128 * quarter + 64, second);
      }
    }
  }
}
#pragma GCC diagnostic pop

bool vector_path_supported() {
  static const bool supported = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                                __builtin_cpu_supports("avx512vbmi");
  return supported;
}
#else
bool vector_path_supported() { return false; }
#endif

// Whether presentation uses the vector path where the processor has it.
bool vectorpath_wanted = true;

void present_zoom2_32(const uint8_t* pixels, uint8_t* picture, int pitch) {
#ifdef DISPLAY_HAVE_VECTOR_PATH
  if (vectorpath_wanted && vector_path_supported()) {
    present_zoom2_32_vector(pixels, picture, pitch);
    return;
  }
#endif
  present_zoom2_32_portable(pixels, picture, pitch);
}

int32_t axis_percent(double axis) {
  if (!(axis >= -1.0)) axis = -1.0;  // also NaN
  if (axis > 1.0) axis = 1.0;
  return static_cast<int32_t>(std::floor(axis * 100.0));
}

}  // namespace

int display_setoption(std::string_view name, int value) {
  if (display.opened) return 0;
  int known = 1;
  if (name == "zoom") {
    display.zoom = (value == 1 || value == 3) ? value : 2;
  } else if (name == "depth") {
    display.depth = (value == 24 || value == 32) ? value : 8;
  } else if (name == "border") {
    display.border = value == 1 ? 1 : 0;
  } else if (name == "smooth") {
    display.smooth = value == 1 ? 1 : 0;
  } else {
    known = 0;
  }
  recompute_window_size();
  return known;
}

std::string display_optionshelp() {
  return "-z -zoom [1|2|3]    Scale screen to 1x 2x or 3x normal size (2x default)\r\n"
         "-b -border [0|1]    Add a letterbox border (default off)\r\n"
         "-d -depth [8|24|32] Set color bit-depth (default 8-bit)\r\n"
         "-s -smooth          Enable smoothing filter for zoom modes (default off)";
}

void display_open() {
  if (display.opened) return;
  display_openwindow();
  display.opened = 1;
}

void display_openwindow() {
  lastpagevalid = false;
  windowopen = platform().open_window(display.width, display.height, display.depth, display.windowed == 0,
                                      display.smooth != 0);
  if (!windowopen) {
    debuglogline("display: could not open a " + std::to_string(display.width) + "x" +
                 std::to_string(display.height) + " window at depth " + std::to_string(display.depth));
  }
}

void display_close() {}

void display_allocpages(VideoPage* pages[]) {
  for (int slot = 0; slot < STANDING_PAGES; ++slot) {
    if (pages[slot]) {
      pages[slot]->pixels.fill(0);
    } else {
      pages[slot] = new VideoPage();
    }
  }
}

void display_freepages(VideoPage* pages[]) {
  for (int slot = 0; slot < PAGE_SLOTS; ++slot) {
    delete pages[slot];
    pages[slot] = nullptr;
  }
}

namespace {

// The window rows above and below the picture: black in 32-bit colour,
// colour 0 at depth 8 (as index, or in the colour it stands for when the
// platform takes colours). A frame buffer may come back with any contents.
void clear_letterbox(uint8_t* frame, int pitch, bool indices) {
  int picturerows = PAGE_HEIGHT * display.zoom;
  const uint32_t border = display.depth == 8 ? display_colourtable[0] : 0xFF000000u;
  for (int row = 0; row < display.height; ++row) {
    if (row >= display.letterbox && row < display.letterbox + picturerows) continue;
    uint8_t* line = frame + static_cast<ptrdiff_t>(row) * pitch;
    if (indices) {
      std::memset(line, 0, static_cast<size_t>(display.width));
    } else {
      std::fill_n(reinterpret_cast<uint32_t*>(line), display.width, border);
    }
  }
}

// Depth 8 on a platform that takes colours, with smoothing: the filter works
// on the palette indices, as on an 8-bit window, and the result is then
// looked up row by row.
std::vector<uint8_t> smoothedindices;

void present_smoothed_indices(const uint8_t* pixels, uint8_t* picture, int pitch) {
  const int rows = PAGE_HEIGHT * display.zoom;
  const size_t width = static_cast<size_t>(display.width);
  smoothedindices.resize(width * static_cast<size_t>(rows));
  present_into<uint8_t>(pixels, smoothedindices.data(), display.width, [](uint8_t index) { return index; });
  smooth_picture<uint8_t>(smoothedindices.data(), display.width, display.width, rows);
  for (int row = 0; row < rows; ++row) {
    const uint8_t* src = smoothedindices.data() + width * static_cast<size_t>(row);
    auto* dst = row_at<uint32_t>(picture, pitch, row);
    for (size_t x = 0; x < width; ++x) dst[x] = display_colourtable[src[x]];
  }
}

}  // namespace

namespace {

bool picture_unchanged(const uint8_t* pixels) {
  return lastpagevalid && platform().picture_kept() && std::memcmp(pixels, lastpage.data(), lastpage.size()) == 0 &&
         std::memcmp(display_colourtable, lastcolours, sizeof lastcolours) == 0;
}

}  // namespace

void display_present(const uint8_t* pixels) {
  if (windowopen && picture_unchanged(pixels)) {
    platform().page_presented(pixels, display_colourtable);
    return;
  }
  lastpagevalid = false;
  int pitch = 0;
  // At depth 8 a platform either takes the indices and shows them through the
  // window palette, or takes the colours they stand for now.
  const bool indices = display.depth == 8 && !platform().depth8_takes_colours();
  // Only a window this back-end opened, with the size it asked for, is drawn.
  auto* frame = windowopen ? static_cast<uint8_t*>(platform().lock_framebuffer(pitch)) : nullptr;
  if (frame && pitch < display.width * (indices ? 1 : 4)) {
    debuglogline("display: frame buffer rows of " + std::to_string(pitch) + " bytes are too short");
    platform().unlock_and_show();
    frame = nullptr;
  }
  if (frame) {
    clear_letterbox(frame, pitch, indices);
    uint8_t* picture = frame + static_cast<ptrdiff_t>(display.letterbox) * pitch;
    const bool smoothing = display.smooth && display.zoom >= 2;
    if (indices) {
      present_into<uint8_t>(pixels, picture, pitch, [](uint8_t index) { return index; });
      if (smoothing) smooth_picture<uint8_t>(picture, pitch, display.width, PAGE_HEIGHT * display.zoom);
    } else if (display.depth == 8 && smoothing) {
      present_smoothed_indices(pixels, picture, pitch);
    } else {
      if (display.zoom == 2) {
        present_zoom2_32(pixels, picture, pitch);
      } else {
        // A local copy of the table: stores into the frame buffer cannot touch
        // it, so it need not be reloaded after each one.
        uint32_t table[256];
        std::memcpy(table, display_colourtable, sizeof table);
        present_into<uint32_t>(pixels, picture, pitch, [&table](uint8_t index) { return table[index]; });
      }
      if (display.smooth && display.zoom >= 2) smooth_picture<uint32_t>(picture, pitch, display.width, PAGE_HEIGHT * display.zoom);
    }
    platform().unlock_and_show();
    // A platform whose window keeps the picture needs it for comparing, and
    // one that takes colours at depth 8 for showing a new palette at once.
    if (platform().picture_kept() || (display.depth == 8 && !indices)) {
      std::memcpy(lastpage.data(), pixels, lastpage.size());
      std::memcpy(lastcolours, display_colourtable, sizeof lastcolours);
      lastpagevalid = true;
    }
  }
  platform().page_presented(pixels, display_colourtable);
}

void display_setpalette(const MasterPalette& palette, bool showchange) {
  for (int i = 0; i < 256; ++i) {
    const PalEntry& e = palette[static_cast<size_t>(i)];
    display_colourtable[i] = 0xFF000000u | (uint32_t{e.r} << 16) | (uint32_t{e.g} << 8) | e.b;
    colourpairs[i] = uint64_t{display_colourtable[i]} * 0x100000001ull;
    for (int channel = 0; channel < 4; ++channel) {
      colourplanes[channel][i] = static_cast<uint8_t>(display_colourtable[i] >> (8 * channel));
    }
  }
  if (display.depth != 8) return;
  platform().set_palette(display_colourtable);
  // An 8-bit window shows a new palette at once, on the picture it holds: a
  // platform that takes colours gets that picture again in the new colours.
  if (showchange && windowopen && lastpagevalid && platform().depth8_takes_colours()) {
    std::array<uint8_t, PAGE_BYTES> shown = lastpage;
    display_present(shown.data());
  }
}

void display_setwindowed(int flag) {
  int windowed = flag != 0 ? 1 : 0;
  if (windowed == display.windowed) return;
  display.windowed = windowed;
  if (!display.opened) return;
  display_openwindow();
  if (display.depth == 8) platform().set_palette(display_colourtable);
}

void display_togglewindowed() { display_setwindowed(display.windowed ? 0 : 1); }

void display_settitle(const std::string& title) { platform().set_title(title); }

int display_screenshot(const std::string&, int32_t) { return 0; }

void display_hidecursor() { platform().show_cursor(false); }

void display_pollevents() {}

void display_readkeys(int32_t keys[128]) {
  for (int code = 0; code < 128; ++code) {
    if (platform().key_down(code)) keys[code] |= 8;
  }
}

int display_mouseabsent() { return 0; }

void display_readmouse(int32_t& x, int32_t& y, int32_t& wheel, int32_t& buttons) {
  int wx = 0, wy = 0, wwheel = 0, wbuttons = 0;
  if (platform().read_mouse(wx, wy, wwheel, wbuttons)) {
    lastmouse.x = wx / display.zoom;
    lastmouse.y = (wy - display.letterbox) / display.zoom;
    lastmouse.wheel = wwheel;
    lastmouse.buttons = wbuttons;
  }
  x = lastmouse.x;
  y = lastmouse.y;
  wheel = lastmouse.wheel;
  buttons = lastmouse.buttons;
}

void display_warpmouse(int32_t x, int32_t y) {
  platform().warp_mouse(saturate32(int64_t{x} * display.zoom),
                        saturate32(int64_t{y} * display.zoom + display.letterbox));
}

void display_mouserect(int32_t, int32_t, int32_t, int32_t) {}

int display_readjoystick(int32_t state[], int joystick) {
  double x = 0, y = 0;
  uint32_t buttons = 0;
  if (!platform().read_joystick(joystick, x, y, buttons)) return 0;
  state[0] = axis_percent(x);
  state[1] = axis_percent(y);
  state[2] = (buttons & 1u) ? 0 : -1;
  state[3] = (buttons & 2u) ? 0 : -1;
  return 1;
}

int display_readjoybuttons(int joystick, int32_t& buttons, int32_t& x, int32_t& y) {
  double ax = 0, ay = 0;
  uint32_t mask = 0;
  if (!platform().read_joystick(joystick, ax, ay, mask)) return 0;
  buttons = static_cast<int32_t>(mask);
  x = axis_percent(ax);
  y = axis_percent(ay);
  return 1;
}

void display_reset() {
  display = DisplaySettings{};
  std::memset(display_colourtable, 0, sizeof display_colourtable);
  std::memset(colourpairs, 0, sizeof colourpairs);
  std::memset(colourplanes, 0, sizeof colourplanes);
  lastmouse = MouseReading{};
  windowopen = false;
  lastpagevalid = false;
  vectorpath_wanted = true;
}

bool display_vectorpath_available() { return vector_path_supported(); }

void display_usevectorpath(bool use) { vectorpath_wanted = use; }
