// The fatal-error screen and the two message boxes. Kept apart from the log
// itself so that code which only logs needs nothing of the drawing library.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine/boxes.h"
#include "engine/debuglog.h"
#include "engine/fonts.h"
#include "engine/input.h"
#include "engine/util.h"
#include "engine/video.h"

namespace {

void (*fatal_audio_stop_hook)() = nullptr;
void default_exit(int exitcode) { std::exit(exitcode); }
ExitHook fatal_exit_hook = default_exit;

}  // namespace

void set_fatal_audio_stop_hook(void (*hook)()) { fatal_audio_stop_hook = hook; }

void set_fatal_exit_hook(ExitHook hook) { fatal_exit_hook = hook ? hook : default_exit; }

namespace {

constexpr int32_t FATAL_WRAP = 38;

// The page a tick is drawn on, when start-up has said which; else the current page.
int32_t drawing_page() { return inputhooks.drawpage ? inputhooks.drawpage() : currentpage; }

}  // namespace

void fatalprompt(std::string_view message) {
  debuglogline("fatal error:" + std::string(message));
  if (!engine_running()) {
    // No screen to ask on (only before start-up or after the engine stopped):
    // the log has the message; play goes on as after any other key.
    std::fprintf(stderr, "fatal error: %.*s\n", static_cast<int>(message.size()), message.data());
    return;
  }

  // A fault met while drawing this screen is logged only: showing the screen
  // again from inside itself would never end.
  static bool showing = false;
  if (showing) return;
  showing = true;
  struct Done {
    ~Done() { showing = false; }
  } done;

  presentpage(0);
  centerbox(160, 100, 310, 180, 3, 0);
  int64_t y = 20;
  std::string_view rest = message;
  while (rest.size() > FATAL_WRAP) {
    // Lines below the page are not drawn; a long message still ends.
    if (y < PAGE_HEIGHT) printedged(rest.substr(0, FATAL_WRAP), 8, static_cast<int32_t>(y), uicolors[13], 0);
    rest.remove_prefix(FATAL_WRAP);
    y += 10;
  }
  const int32_t last = static_cast<int32_t>(std::min<int64_t>(y, PAGE_HEIGHT));
  printedged(rest, 8, last, uicolors[13], 0);
  printedged("Press ESC to cleanly close the program", 8, last + 15, uicolors[1], 0);
  printedged("or any other key to ignore the", 8, last + 25, uicolors[1], 0);
  printedged("error and try to continue playing.", 8, last + 35, uicolors[1], 0);
  presentpage(0);

  // Escape, or the window-close request, which ends the wait as Escape.
  if (waitanyinput() != SC_ESCAPE) return;

  // Closing: the working and temporary folders stay where they are.
  if (fatal_audio_stop_hook) fatal_audio_stop_hook();
  engine_shutdown();
  std::fwrite(message.data(), 1, message.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
  fatal_exit_hook(1);
}

void debuglogbox(std::string_view text) {
  debuglogline(text);
  if (!engine_running()) return;
  const int32_t page = drawing_page();
  centerbox(160, 100, 300, 36, 3, page);
  printedged(text, 15, 90, uicolors[13], page);
  printedged("Press any key...", 15, 100, uicolors[1], page);
  presentpage(page);
  waitanyinput();
  quit_if_close_requested();
}

void drawnotice(std::string_view title, int32_t titlecolour, std::span<const std::string> lines, int32_t page) {
  centerbox(160, 100, 240, 100, 3, page);
  printedged(title, 52, 70, titlecolour, page);
  settextcolors(uicolors[1], 0);
  for (size_t i = 0; i < lines.size(); ++i) printtext(lines[i], 52, 82 + 8 * static_cast<int32_t>(i), page);
}

void waitnotice() {
  waitanyinput();
  quit_if_close_requested();
}

void noticebox(std::string_view title, int32_t titlecolour, std::span<const std::string> lines) {
  if (!engine_running()) return;
  const int32_t page = drawing_page();
  drawnotice(title, titlecolour, lines, page);
  presentpage(page);
  waitnotice();
}

void topmessagebox(std::string_view text) {
  if (!engine_running()) return;
  const int32_t page = drawing_page();
  const std::vector<std::string> lines = split_text(wrap_text_lines(text, FATAL_WRAP, '\n'), '\n');
  const int32_t shown = static_cast<int32_t>(std::min<size_t>(lines.size(), 18));
  const int32_t height = shown * 10 + 8;
  centerbox(160, 2 + height / 2, 8 * FATAL_WRAP + 12, height, 3, page);
  for (int32_t i = 0; i < shown; ++i) {
    printedged(lines[static_cast<size_t>(i)], 160 - 4 * FATAL_WRAP, 6 + 10 * i, uicolors[13], page);
  }
  presentpage(page);
  waitforkey(1);
  quit_if_close_requested();
}
