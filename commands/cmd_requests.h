// The request commands that reach the text box on screen and the saved games:
// advance the text box, load a saved game, the load menu and the number of the
// box on screen. The game above the interpreter fills requesthooks.
#pragma once

#include <cstdint>

struct RequestHooks {
  // Runs the after-effects of the text box that is up and closes it.
  void (*finish_textbox)() = nullptr;
  // The number of the text box that is up, -1 none.
  int32_t (*textbox_number)() = nullptr;
  // The version word of save slot 0..31 (3 a used slot).
  int32_t (*save_slot_version)(int32_t slot) = nullptr;
  // The save-slot chooser in load mode: 0..3 the slot, -1 nothing chosen, -2 Exit.
  int32_t (*load_menu)() = nullptr;
  // Asks the main loop to load save slot + 1 during this tick.
  void (*request_load)(int32_t slotplus1) = nullptr;
};
extern RequestHooks requesthooks;

void register_cmd_requests();
