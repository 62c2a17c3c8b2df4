// A fixture game loaded the way start-up loads one, on the scripted platform:
// the game is written as a folder (played in place) by the fixture builder,
// the temporary folder is the test's own, and the ways out of the program
// (quitprogram, the fatal screen's Escape) throw instead of ending the test.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "battle/battle.h"
#include "engine/debuglog.h"
#include "engine/input.h"
#include "engine/sprites.h"
#include "explore/doors.h"
#include "explore/mapentry.h"
#include "explore/npcmove.h"
#include "explore/npcuse.h"
#include "explore/partymove.h"
#include "explore/randombattle.h"
#include "explore/snapshots.h"
#include "explore/textboxplay.h"
#include "explore/vehicles.h"
#include "fixture.h"
#include "game/debugkeys.h"
#include "game/mainloop.h"
#include "game/startup.h"
#include "game/titleloop.h"
#include "gamedata/gen.h"
#include "gamedata/lumps.h"
#include "gamedata/upgrade.h"
#include "menus/browser/browser.h"
#include "menus/joystick.h"
#include "menus/menustack.h"
#include "script/interpreter.h"
#include "script/scriptstate.h"
#include "slices/slices.h"
#include "state/inventory.h"
#include "state/loopstate.h"
#include "state/party.h"
#include "state/playstate.h"
#include "state/vehicle.h"
#include "tests/harness/logcheck.h"
#include "tests/harness/scripted_platform.h"

struct ProgramEnded : std::runtime_error {
  explicit ProgramEnded(int code) : std::runtime_error("program ended"), exitcode(code) {}
  int exitcode;
};

inline void throw_program_ended(int code) { throw ProgramEnded(code); }

class PlayFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    root = fs::current_path() / (std::string(info->test_suite_name()) + "." + info->name());
    fs::remove_all(root);
    fs::create_directories(root / "temp");
    sp.install();
    set_quitprogram_exit_hook(throw_program_ended);
    set_fatal_exit_hook(throw_program_ended);
    installgamehooks();
    ticktrace = nullptr;
    gameplaygate = top_menu_allows_gameplay;
    tempfolder = root / "temp";
    forget_record_sizes();
    resetgamestate();
  }

  void TearDown() override {
    ticktrace = nullptr;
    gameplaygate = top_menu_allows_gameplay;
    abort_all_scripts();
    releasenpcsprites();
    closefoemap();
    spritecachereport();
    spritepalcacheclear();
    forget_record_sizes();
  }

  static void resetgamestate() {
    playstate = PlayState{};
    veh.fill(0);
    trailx.fill(0);
    traily.fill(0);
    trailz.fill(0);
    traildir.fill(0);
    partymovex.fill(0);
    partymovey.fill(0);
    partyframe.fill(0);
    camerax = cameray = 0;
    leavegame = gameoverflag = pendingload = fadepending = 0;
    harmflash = 0;
    std::fill(std::begin(gen), std::end(gen), 0);
    // What an earlier test left of a game (heroes, tags, items, globals)
    // would carry over into the next, as clearplaystate keeps it from doing in play.
    clear_party_arrays();
    tags.fill(0);
    empty_inventory(inventory);
    for (int32_t& g : global) g = 0;
  }

  // Writes the game as a folder and loads it as a game named on the command line.
  void loadgame(const fixture::GameSpec& desc) {
    std::string error;
    ASSERT_TRUE(fixture::write_game_folder(desc, root / "game", error)) << error;
    preparegamepass();
    usechosengame(GameChoice{root / "game", 1, 1});
    loadchosengame(1);
  }

  // The state a play-through starts with, as the title loop leaves it for a new game.
  void startplay() {
    explore::resetpartyplacement();
    resetmaprecord();
    clear_script_requests();
    startnewgame();
    fadepending = 0;
  }

  fs::path root;
  ScriptedPlatform sp;
};
