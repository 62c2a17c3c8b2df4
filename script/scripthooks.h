// What the interpreter needs from the game above it: the world that waits look
// at, the main-loop requests it carries out, and a few game values. Start-up
// fills scripthooks; a hook left empty reads as "nothing there" (a wait on it
// ends, a request is dropped).
#pragma once

#include <cstdint>
#include <string>

#include "engine/video.h"

struct ScriptHooks {
  // Waits.
  bool (*hero_step_pending)(int32_t rank) = nullptr;  // active hero 0..3 has a step on either axis
  bool (*npc_step_pending)(int32_t npc) = nullptr;    // NPC instance 0..299 has a step on either axis
  // The NPC instance an NPC reference names (copy as the NPC commands take it), -1 none.
  int32_t (*npc_reference)(int32_t reference, int32_t copy) = nullptr;
  bool (*textbox_up)() = nullptr;
  int32_t (*lastbattleresult)() = nullptr;
  int32_t (*fadepending)() = nullptr;
  // Requests, in the order the scheduler carries them out. Each is given the
  // request already decoded (box number, door number, formation, NPC instance)
  // and does the whole main-loop step: the door hook also re-prepares the map
  // unless a fade is pending and moves the camera; the battle hook fights,
  // re-enters the map after the battle and draws the next countdown; the map
  // hook enters the current map and draws the next countdown; the NPC hook
  // activates the NPC as if by script.
  void (*open_textbox)(int32_t box) = nullptr;
  void (*use_door)(int32_t door) = nullptr;
  void (*fight_formation)(int32_t formation) = nullptr;
  void (*enter_map)() = nullptr;
  void (*use_npc)(int32_t npc) = nullptr;
  // The teleport command: the current map := map and the party's trail at
  // the tile (x, y); the map request follows.
  void (*teleport)(int32_t map, int32_t tilex, int32_t tiley) = nullptr;
  // leavegame := mode (1 back to the title screen).
  void (*leave_game)(int32_t mode) = nullptr;
  // A timer with the game-over trigger ran out: game over and back to the title.
  void (*timer_game_over)() = nullptr;
  // The game's master palette, applied again by the script error box.
  const MasterPalette* (*game_palette)() = nullptr;
  // The display name of a script in messages (the debugger's names); without
  // it a script is "[id N]".
  std::string (*script_name)(int32_t id) = nullptr;
  // The debugger: node (1), script end (2) and for-loop test (5) events, called
  // while the matching bit of debughookbits is set.
  void (*debug_event)(int32_t event) = nullptr;
};
extern ScriptHooks scripthooks;

// Bits that turn the step loop's debugger events on.
constexpr int32_t DEBUGHOOK_NODES = 8;   // node and script-end events
constexpr int32_t DEBUGHOOK_LOOPS = 64;  // for-loop test events
extern int32_t debughookbits;

// The name of a script for messages.
std::string script_message_name(int32_t id);
