// The save-slot chooser: one screen for saving, for loading from the in-game
// menu and for the load menu after the title screen. It shows the four save
// slots of the save file with their leading heroes, the leader's name and
// level, the play time and the map name, and returns what was chosen; the
// caller saves or loads.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

#include "engine/sprites.h"

enum SaveSlotsMode : int32_t {
  SAVESLOTS_SAVE = 0,
  SAVESLOTS_LOAD = 1,
  SAVESLOTS_TITLE_LOAD = 2,  // drawn on a blank page, fading in on its second frame
};
constexpr int32_t SAVESLOTS_NEW_GAME = -1;  // also CANCEL when saving
constexpr int32_t SAVESLOTS_EXIT = -2;

// The slot last chosen + 1 (0 none); saving starts with the cursor on it.
extern int32_t lastslotused;

// What the chooser shows of one of the four player slots.
struct SaveSlotSummary {
  bool used = false;
  std::array<int32_t, 4> heroes{};  // hero id + 1 of the four active party slots
  std::array<int32_t, 4> pictures{};
  std::array<int32_t, 4> palettes{};
  std::string leadername;
  std::string leveltext;
  std::string playtime;
  std::string mapname;
};

// The four summaries of a save file (a missing or short file reads as empty slots).
std::array<SaveSlotSummary, 4> read_save_slot_summaries(const std::filesystem::path& savefile);

// 0..3 the chosen slot; -1 New Game (loading) or CANCEL (saving), the cancel
// key when saving, or no used slot when loading (nothing is shown then); -2
// Exit or the cancel key when loading.
int32_t save_slot_chooser(int32_t mode);
