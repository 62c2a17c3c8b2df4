// The SDL2 platform: window, texture or window surface, events, keys, pointer
// and joysticks.
//
// SDL's events are pumped only on the main thread (in the snapshot, in every
// sleep and at presentation). What the pump learns goes into atomics that the
// input-poll thread reads: a down flag and a press latch per key, so a key
// pressed and released between two polls still reads down once, and the same
// for the mouse buttons.
#include "engine/backends/sdl_platform.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "engine/debuglog.h"

namespace {

constexpr size_t TYPED_QUEUE_LIMIT = 16;

struct Set1Entry {
  SDL_Scancode sdl;
  int set1;
};

// PC set-1 codes; the keypad and the arrow block share 71..83 as on a PC,
// both Ctrl keys read 29, both Alt keys 56.
constexpr Set1Entry SET1_TABLE[] = {
    {SDL_SCANCODE_ESCAPE, 1},     {SDL_SCANCODE_1, 2},          {SDL_SCANCODE_2, 3},
    {SDL_SCANCODE_3, 4},          {SDL_SCANCODE_4, 5},          {SDL_SCANCODE_5, 6},
    {SDL_SCANCODE_6, 7},          {SDL_SCANCODE_7, 8},          {SDL_SCANCODE_8, 9},
    {SDL_SCANCODE_9, 10},         {SDL_SCANCODE_0, 11},         {SDL_SCANCODE_MINUS, 12},
    {SDL_SCANCODE_EQUALS, 13},    {SDL_SCANCODE_BACKSPACE, 14}, {SDL_SCANCODE_TAB, 15},
    {SDL_SCANCODE_Q, 16},         {SDL_SCANCODE_W, 17},         {SDL_SCANCODE_E, 18},
    {SDL_SCANCODE_R, 19},         {SDL_SCANCODE_T, 20},         {SDL_SCANCODE_Y, 21},
    {SDL_SCANCODE_U, 22},         {SDL_SCANCODE_I, 23},         {SDL_SCANCODE_O, 24},
    {SDL_SCANCODE_P, 25},         {SDL_SCANCODE_LEFTBRACKET, 26}, {SDL_SCANCODE_RIGHTBRACKET, 27},
    {SDL_SCANCODE_RETURN, 28},    {SDL_SCANCODE_KP_ENTER, 28},  {SDL_SCANCODE_LCTRL, 29},
    {SDL_SCANCODE_RCTRL, 29},     {SDL_SCANCODE_A, 30},         {SDL_SCANCODE_S, 31},
    {SDL_SCANCODE_D, 32},         {SDL_SCANCODE_F, 33},         {SDL_SCANCODE_G, 34},
    {SDL_SCANCODE_H, 35},         {SDL_SCANCODE_J, 36},         {SDL_SCANCODE_K, 37},
    {SDL_SCANCODE_L, 38},         {SDL_SCANCODE_SEMICOLON, 39}, {SDL_SCANCODE_APOSTROPHE, 40},
    {SDL_SCANCODE_GRAVE, 41},     {SDL_SCANCODE_LSHIFT, 42},    {SDL_SCANCODE_BACKSLASH, 43},
    {SDL_SCANCODE_Z, 44},         {SDL_SCANCODE_X, 45},         {SDL_SCANCODE_C, 46},
    {SDL_SCANCODE_V, 47},         {SDL_SCANCODE_B, 48},         {SDL_SCANCODE_N, 49},
    {SDL_SCANCODE_M, 50},         {SDL_SCANCODE_COMMA, 51},     {SDL_SCANCODE_PERIOD, 52},
    {SDL_SCANCODE_SLASH, 53},     {SDL_SCANCODE_KP_DIVIDE, 53}, {SDL_SCANCODE_RSHIFT, 54},
    {SDL_SCANCODE_KP_MULTIPLY, 55}, {SDL_SCANCODE_PRINTSCREEN, 55}, {SDL_SCANCODE_LALT, 56},
    {SDL_SCANCODE_RALT, 56},      {SDL_SCANCODE_SPACE, 57},     {SDL_SCANCODE_CAPSLOCK, 58},
    {SDL_SCANCODE_F1, 59},        {SDL_SCANCODE_F2, 60},        {SDL_SCANCODE_F3, 61},
    {SDL_SCANCODE_F4, 62},        {SDL_SCANCODE_F5, 63},        {SDL_SCANCODE_F6, 64},
    {SDL_SCANCODE_F7, 65},        {SDL_SCANCODE_F8, 66},        {SDL_SCANCODE_F9, 67},
    {SDL_SCANCODE_F10, 68},       {SDL_SCANCODE_PAUSE, 69},     {SDL_SCANCODE_NUMLOCKCLEAR, 69},
    {SDL_SCANCODE_SCROLLLOCK, 70}, {SDL_SCANCODE_HOME, 71},     {SDL_SCANCODE_KP_7, 71},
    {SDL_SCANCODE_UP, 72},        {SDL_SCANCODE_KP_8, 72},      {SDL_SCANCODE_PAGEUP, 73},
    {SDL_SCANCODE_KP_9, 73},      {SDL_SCANCODE_KP_MINUS, 74},  {SDL_SCANCODE_LEFT, 75},
    {SDL_SCANCODE_KP_4, 75},      {SDL_SCANCODE_KP_5, 76},      {SDL_SCANCODE_RIGHT, 77},
    {SDL_SCANCODE_KP_6, 77},      {SDL_SCANCODE_KP_PLUS, 78},   {SDL_SCANCODE_END, 79},
    {SDL_SCANCODE_KP_1, 79},      {SDL_SCANCODE_DOWN, 80},      {SDL_SCANCODE_KP_2, 80},
    {SDL_SCANCODE_PAGEDOWN, 81},  {SDL_SCANCODE_KP_3, 81},      {SDL_SCANCODE_INSERT, 82},
    {SDL_SCANCODE_KP_0, 82},      {SDL_SCANCODE_DELETE, 83},    {SDL_SCANCODE_KP_PERIOD, 83},
    {SDL_SCANCODE_NONUSBACKSLASH, 86}, {SDL_SCANCODE_F11, 87},  {SDL_SCANCODE_F12, 88},
    {SDL_SCANCODE_LGUI, 91},      {SDL_SCANCODE_RGUI, 92},      {SDL_SCANCODE_APPLICATION, 93},
};

std::array<uint8_t, SDL_NUM_SCANCODES> build_set1_map() {
  std::array<uint8_t, SDL_NUM_SCANCODES> map{};
  for (const Set1Entry& e : SET1_TABLE) map[static_cast<size_t>(e.sdl)] = static_cast<uint8_t>(e.set1);
  return map;
}

const std::array<uint8_t, SDL_NUM_SCANCODES>& set1_map() {
  static const std::array<uint8_t, SDL_NUM_SCANCODES> map = build_set1_map();
  return map;
}

int mouse_button_bit(uint8_t sdlbutton) {
  switch (sdlbutton) {
    case SDL_BUTTON_LEFT: return 1;
    case SDL_BUTTON_RIGHT: return 2;
    case SDL_BUTTON_MIDDLE: return 4;
    default: return 0;
  }
}

double axis_value(Sint16 raw) {
  return std::clamp(static_cast<double>(raw) / 32767.0, -1.0, 1.0);
}

class SdlPlatform final : public Platform {
 public:
  SdlPlatform() : mainthread_(std::this_thread::get_id()) {}

  double clock_seconds() override {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
  }

  void sleep_ms(int ms) override {
    pump_events();
    if (ms > 0) SDL_Delay(static_cast<Uint32>(ms));
  }

  void pump_events() override;
  bool wants_poll_thread() const override { return true; }

  bool open_window(int width, int height, int depth, bool fullscreen, bool smooth) override;
  void* lock_framebuffer(int& pitch_bytes) override;
  void unlock_and_show() override;
  // The engine writes colours at every depth (looked up through its colour
  // table), and shows the picture again when an 8-bit palette changes.
  void set_palette(const uint32_t[256]) override {}
  bool depth8_takes_colours() const override { return true; }
  void set_title(const std::string& title) override {
    title_ = title;
    if (window_) SDL_SetWindowTitle(window_, title_.c_str());
  }
  void show_cursor(bool visible) override {
    cursorvisible_ = visible;
    if (videostarted_) SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
  }

  bool key_down(int scancode) override {
    if (scancode < 0 || scancode > 127) return false;
    bool latched = keylatch_[static_cast<size_t>(scancode)].exchange(false);
    return keydown_[static_cast<size_t>(scancode)].load() || latched;
  }
  int take_typed_key() override {
    std::lock_guard<std::mutex> lock(typedmutex_);
    if (typed_.empty()) return TYPED_KEY_NONE;
    int key = typed_.front();
    typed_.pop_front();
    return key;
  }
  bool read_mouse(int& wx, int& wy, int& wheel, int& buttons) override {
    if (!mouseinside_.load()) return false;
    wx = mousex_.load();
    wy = mousey_.load();
    wheel = mousewheel_.load();
    buttons = mousebuttons_.load() | mouselatch_.exchange(0);
    return true;
  }
  void warp_mouse(int wx, int wy) override;
  bool read_joystick(int joystick, double& x, double& y, uint32_t& buttons) override;
  bool picture_kept() override { return pictureshown_ && !redrawall_; }
  void shutdown() override;

 private:
  bool start_video();
  void destroy_window();
  void push_typed(int key) {
    std::lock_guard<std::mutex> lock(typedmutex_);
    if (typed_.size() < TYPED_QUEUE_LIMIT) typed_.push_back(key);
  }
  void handle_event(const SDL_Event& event);
  SDL_Joystick* joystick_handle(int joystick);
  bool renderer_is_software() const;
  bool take_window_surface();
  Uint32 texture_format() const;
  bool picture_fills_output() const;
  void* lock_window_pixels(int& pitch_bytes);

  std::thread::id mainthread_;
  bool videostarted_ = false;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  SDL_Surface* surface_ = nullptr;  // the window's own, when drawn into directly
  int width_ = 0, height_ = 0;
  bool locked_ = false;
  // The window must be drawn whole at the next show (exposed, or just made).
  bool redrawall_ = false;
  // The window shows the picture of the last show (see picture_kept).
  bool pictureshown_ = false;
  std::string title_;
  bool cursorvisible_ = true;

  std::array<std::atomic<bool>, 128> keydown_{};
  std::array<std::atomic<bool>, 128> keylatch_{};
  std::mutex typedmutex_;
  std::deque<int> typed_;
  std::atomic<bool> mouseinside_{false};
  std::atomic<int> mousex_{0}, mousey_{0}, mousewheel_{0}, mousebuttons_{0}, mouselatch_{0};
  SDL_Joystick* joysticks_[2] = {nullptr, nullptr};
};

bool SdlPlatform::start_video() {
  if (videostarted_) return true;
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK | SDL_INIT_EVENTS) != 0) {
    debuglogline(std::string("SDL video could not start: ") + SDL_GetError());
    return false;
  }
  // The picture is scaled and smoothed by the engine; SDL only stretches it
  // to a full screen, without filtering.
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
  // Text is typed from the key table by scan code; the typed-key queue
  // carries only the close request, so characters never hold it back.
  SDL_StopTextInput();
  videostarted_ = true;
  return true;
}

void SdlPlatform::destroy_window() {
  if (texture_ && locked_) SDL_UnlockTexture(texture_);
  if (surface_ && locked_ && SDL_MUSTLOCK(surface_)) SDL_UnlockSurface(surface_);
  locked_ = false;
  if (texture_) SDL_DestroyTexture(texture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);  // also frees the window's surface
  texture_ = nullptr;
  renderer_ = nullptr;
  surface_ = nullptr;
  pictureshown_ = false;
  window_ = nullptr;
}

bool SdlPlatform::open_window(int width, int height, int, bool fullscreen, bool) {
  if (!start_video()) return false;
  destroy_window();
  width_ = width;
  height_ = height;
  Uint32 flags = fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0;
  window_ = SDL_CreateWindow(title_.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
  if (window_) renderer_ = SDL_CreateRenderer(window_, -1, 0);
  if (renderer_ && !fullscreen && renderer_is_software()) {
    SDL_DestroyRenderer(renderer_);
    renderer_ = nullptr;
    if (!take_window_surface()) renderer_ = SDL_CreateRenderer(window_, -1, 0);
  }
  if (renderer_) {
    SDL_RenderSetLogicalSize(renderer_, width, height);
    texture_ = SDL_CreateTexture(renderer_, texture_format(), SDL_TEXTUREACCESS_STREAMING, width, height);
    if (texture_) SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_NONE);
  }
  if (!texture_ && !surface_) {
    debuglogline(std::string("SDL window could not be made: ") + SDL_GetError());
    destroy_window();
    return false;
  }
  pictureshown_ = false;
  SDL_ShowCursor(cursorvisible_ ? SDL_ENABLE : SDL_DISABLE);
  return true;
}

// SDL's software renderer would only copy a texture of ours into the window's
// own surface each frame, so a window it serves is drawn into that surface
// directly, when the surface has the window's size and holds 32-bit pixels
// that take 0xFFRRGGBB unchanged. A full screen keeps the renderer, which
// scales the picture to the screen.
bool SdlPlatform::renderer_is_software() const {
  SDL_RendererInfo info;
  return SDL_GetRendererInfo(renderer_, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
}

bool SdlPlatform::take_window_surface() {
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (!surface || surface->w != width_ || surface->h != height_) return false;
  Uint32 format = surface->format->format;
  if (format != SDL_PIXELFORMAT_RGB888 && format != SDL_PIXELFORMAT_ARGB8888) return false;
  surface_ = surface;
  return true;
}

// The picture's colours are 0xFFRRGGBB. When the window itself is
// XRGB8888, a texture of that format takes them unchanged (the top byte is
// not looked at) and the renderer copies it to the window without
// converting each pixel; otherwise ARGB8888.
Uint32 SdlPlatform::texture_format() const {
  if (SDL_GetWindowPixelFormat(window_) != SDL_PIXELFORMAT_RGB888) return SDL_PIXELFORMAT_ARGB8888;
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer_, &info) != 0) return SDL_PIXELFORMAT_ARGB8888;
  for (Uint32 i = 0; i < info.num_texture_formats; ++i) {
    if (info.texture_formats[i] == SDL_PIXELFORMAT_RGB888) return SDL_PIXELFORMAT_RGB888;
  }
  return SDL_PIXELFORMAT_ARGB8888;
}

// The picture covers the whole output (a window of its own size), so the
// output need not be cleared first; a full screen of another shape has bands
// beside the picture that must be black.
bool SdlPlatform::picture_fills_output() const {
  int outwidth = 0, outheight = 0;
  if (SDL_GetRendererOutputSize(renderer_, &outwidth, &outheight) != 0) return false;
  return outwidth == width_ && outheight == height_;
}

// Where the window's 32-bit pixels go: the window's surface or the locked
// streaming texture. Null when neither can be had.
void* SdlPlatform::lock_window_pixels(int& pitch_bytes) {
  pitch_bytes = 0;
  void* pixels = nullptr;
  if (surface_) {
    if (SDL_MUSTLOCK(surface_) && SDL_LockSurface(surface_) != 0) return nullptr;
    pixels = surface_->pixels;
    pitch_bytes = surface_->pitch;
  } else if (texture_) {
    if (SDL_LockTexture(texture_, nullptr, &pixels, &pitch_bytes) != 0) {
      pitch_bytes = 0;
      return nullptr;
    }
  }
  locked_ = pixels != nullptr;
  return pixels;
}

// The engine writes the window's 32-bit pixels straight in, at every depth.
void* SdlPlatform::lock_framebuffer(int& pitch_bytes) {
  pitch_bytes = 0;
  if (!texture_ && !surface_) return nullptr;
  return lock_window_pixels(pitch_bytes);
}

void SdlPlatform::unlock_and_show() {
  if (!texture_ && !surface_) return;
  redrawall_ = false;
  if (surface_) {
    if (locked_ && SDL_MUSTLOCK(surface_)) SDL_UnlockSurface(surface_);
    locked_ = false;
    SDL_UpdateWindowSurface(window_);
  } else {
    if (locked_) SDL_UnlockTexture(texture_);
    locked_ = false;
    if (!picture_fills_output()) {
      SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
      SDL_RenderClear(renderer_);
    }
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_RenderPresent(renderer_);
  }
  pictureshown_ = true;
  pump_events();
}

void SdlPlatform::handle_event(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:  // the window's close button, and SIGTERM / SIGINT
      push_typed(TYPED_KEY_CLOSE);
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      int code = sdl_scancode_to_set1(event.key.keysym.scancode);
      if (code <= 0) break;
      bool down = event.type == SDL_KEYDOWN;
      keydown_[static_cast<size_t>(code)] = down;
      if (down) keylatch_[static_cast<size_t>(code)] = true;
      break;
    }
    case SDL_MOUSEMOTION:
      mousex_ = event.motion.x;
      mousey_ = event.motion.y;
      mouseinside_ = true;
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      int bit = mouse_button_bit(event.button.button);
      if (event.type == SDL_MOUSEBUTTONDOWN) {
        mousebuttons_ |= bit;
        mouselatch_ |= bit;
      } else {
        mousebuttons_ &= ~bit;
      }
      mousex_ = event.button.x;
      mousey_ = event.button.y;
      break;
    }
    case SDL_MOUSEWHEEL:
      mousewheel_ += event.wheel.y;
      break;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_ENTER) mouseinside_ = true;
      if (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SHOWN ||
          event.window.event == SDL_WINDOWEVENT_RESTORED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        redrawall_ = true;
      }
      if (event.window.event == SDL_WINDOWEVENT_LEAVE) mouseinside_ = false;
      if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
        // Keys released while another window has the focus never report up.
        for (auto& down : keydown_) down = false;
        mousebuttons_ = 0;
      }
      break;
    case SDL_JOYDEVICEREMOVED:
      for (SDL_Joystick*& handle : joysticks_) {
        if (handle && SDL_JoystickInstanceID(handle) == event.jdevice.which) {
          SDL_JoystickClose(handle);
          handle = nullptr;
        }
      }
      break;
    default:
      break;
  }
}

void SdlPlatform::pump_events() {
  if (!videostarted_ || std::this_thread::get_id() != mainthread_) return;
  SDL_Event event;
  while (SDL_PollEvent(&event)) handle_event(event);
}

void SdlPlatform::warp_mouse(int wx, int wy) {
  if (!window_) return;
  int windowx = wx, windowy = wy;
  // With a logical size (full screen) the window's pixels are not the picture's.
  if (renderer_) {
    SDL_RenderLogicalToWindow(renderer_, static_cast<float>(wx), static_cast<float>(wy), &windowx, &windowy);
  }
  SDL_WarpMouseInWindow(window_, windowx, windowy);
  mousex_ = wx;
  mousey_ = wy;
  mouseinside_ = wx >= 0 && wy >= 0 && wx < width_ && wy < height_;
}

SDL_Joystick* SdlPlatform::joystick_handle(int joystick) {
  if (joystick < 0 || joystick > 1 || !videostarted_) return nullptr;
  SDL_Joystick*& handle = joysticks_[joystick];
  if (handle && !SDL_JoystickGetAttached(handle)) {
    SDL_JoystickClose(handle);
    handle = nullptr;
  }
  if (!handle && joystick < SDL_NumJoysticks()) handle = SDL_JoystickOpen(joystick);
  return handle;
}

bool SdlPlatform::read_joystick(int joystick, double& x, double& y, uint32_t& buttons) {
  SDL_Joystick* handle = joystick_handle(joystick);
  if (!handle) return false;
  x = axis_value(SDL_JoystickGetAxis(handle, 0));
  y = axis_value(SDL_JoystickGetAxis(handle, 1));
  buttons = 0;
  int count = std::min(SDL_JoystickNumButtons(handle), 32);
  for (int b = 0; b < count; ++b) {
    if (SDL_JoystickGetButton(handle, b)) buttons |= 1u << b;
  }
  return true;
}

void SdlPlatform::shutdown() {
  for (SDL_Joystick*& handle : joysticks_) {
    if (handle) SDL_JoystickClose(handle);
    handle = nullptr;
  }
  destroy_window();
  videostarted_ = false;
  // The whole of SDL goes last, after the engine and the audio side have let
  // go of their parts.
  SDL_Quit();
}

}  // namespace

int sdl_scancode_to_set1(int sdlscancode) {
  if (sdlscancode < 0 || sdlscancode >= SDL_NUM_SCANCODES) return 0;
  return set1_map()[static_cast<size_t>(sdlscancode)];
}

Platform* sdl_platform() {
  static SdlPlatform instance;
  return &instance;
}
